#pragma once
// Helpers shared by every test binary.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <ostream>

#include <sys/resource.h>

namespace TestSupport {

// Folder of the target programs built from tests/programs.
QString ProgramsDir();
// Path of one built target program, e.g. ProgramPath("basic", "cm3", "O0", 5).
QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion);
// Folder of the checked-in test data (tests/data).
QString DataDir();
// The build folder (for tools built next to the tests).
QString BinaryDir();

// Writes the contents of a gzip file (tests/data keeps large fixtures compressed) to
// sOutPath with the system's gzip; false when it cannot.
bool GunzipFile(const QString& sGzPath, const QString& sOutPath);

// How many of the pages of the Bytes bytes at p are in memory (all ones when the
// system cannot say): what a table or an image really holds.
size_t ResidentPages(const void* p, size_t Bytes);

// A minimal CSV reader after RFC 4180: records of fields, quotes doubled inside quoted fields.
QList<QStringList> ReadCsv(const QString& sText);

// While it lives, no file of the process may grow past the given size: a write beyond
// it is cut short (the signal that would end the process is ignored), as on a full disk.
class CFileSizeLimit {
public:
  explicit CFileSizeLimit(rlim_t MaxBytes);
  ~CFileSizeLimit();
  CFileSizeLimit(const CFileSizeLimit&) = delete;
  CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
  rlimit m_Old{};
  void (*m_pfOldHandler)(int) = nullptr;
};

// A text among the parameters of a test (an element of a tuple): it prints as the text,
// where a bare pointer prints its address, which changes with every build and run (and
// ctest names the tests by what the parameter prints).
struct CParamText {
  CParamText(const char* p) : s(p) {}  // NOLINT(google-explicit-constructor): taken from a literal
  operator const char*() const { return s; }
  operator QString() const { return QString::fromLatin1(s); }
  const char* s;
};
inline void PrintTo(const CParamText& t, std::ostream* pOs) { *pOs << (t.s ? t.s : "-"); }

}  // namespace TestSupport
