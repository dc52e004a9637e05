#pragma once
// Helpers shared by every test binary.

#include <QString>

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

}  // namespace TestSupport
