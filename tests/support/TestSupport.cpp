/*
 * Takes the build's paths from compile-time macros, parses CSV text and wraps system facilities: a
 * gzip child process, page residency and the file size limit. CFileSizeLimit changes the whole
 * process until its destructor runs, so nested objects must end in reverse order. The other
 * functions keep no state.
 */
#include "support/TestSupport.h"

#include <QProcess>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace TestSupport {

QString ProgramsDir() { return QStringLiteral(TAVRO_TEST_PROGRAMS_DIR); }

QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion) {
  return QStringLiteral("%1/%2-%3-%4-dwarf%5.elf").arg(ProgramsDir(), name, core, opt).arg(dwarfVersion);
}

QString DataDir() { return QStringLiteral(TAVRO_TEST_DATA_DIR); }

QString BinaryDir() { return QStringLiteral(TAVRO_BINARY_DIR); }

size_t ResidentPages(const void* p, size_t Bytes) {
  const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // mincore needs a page-aligned start, so the range grows to whole pages: with 4096-byte pages,
  // 0x20 bytes at 0x1FF0 become 0x1000 to 0x3000, two pages.
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(p) & ~(Page - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(p) + Bytes + Page - 1) & ~(Page - 1);
  std::vector<unsigned char> In((End - Begin) / Page);
  if (mincore(reinterpret_cast<void*>(Begin), End - Begin, In.data()) != 0) return ~size_t{0};
  return static_cast<size_t>(std::count_if(In.begin(), In.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

bool GunzipFile(const QString& sGzPath, const QString& sOutPath) {
  QProcess Gzip;
  Gzip.setStandardOutputFile(sOutPath);
  Gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), sGzPath});
  return Gzip.waitForFinished(60000) && Gzip.exitStatus() == QProcess::NormalExit && Gzip.exitCode() == 0;
}

CFileSizeLimit::CFileSizeLimit(rlim_t MaxBytes) {
  // Set before the limit drops, so that no write can meet the limit while the signal still ends
  // the process.
  m_pfOldHandler = signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &m_Old);
  // Only the soft limit changes; the kept hard limit lets the destructor raise it again without
  // privileges.
  const rlimit Limit{MaxBytes, m_Old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &Limit);
}

CFileSizeLimit::~CFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &m_Old);
  signal(SIGXFSZ, m_pfOldHandler);
}

QList<QStringList> ReadCsv(const QString& sText) {
  QList<QStringList> aRows;
  QStringList Row;
  QString Field;
  bool InQuotes = false;
  for (qsizetype i = 0; i < sText.size(); i++) {
    const QChar c = sText[i];
    if (InQuotes) {
      // Looks one character ahead, so a""b inside quotes gives a"b and the field stays open.
      if (c == QLatin1Char('"') && i + 1 < sText.size() && sText[i + 1] == QLatin1Char('"')) {
        Field += c;
        i++;
      } else if (c == QLatin1Char('"')) {
        InQuotes = false;
      } else {
        Field += c;
      }
    } else if (c == QLatin1Char('"')) {
      InQuotes = true;
    } else if (c == QLatin1Char(',')) {
      Row << Field;
      Field.clear();
    } else if (c == QLatin1Char('\n')) {
      // Only a line feed outside quotes completes a row; one inside quotes belongs to the field.
      Row << Field;
      aRows << Row;
      Row.clear();
      Field.clear();
    } else {
      Field += c;
    }
  }
  return aRows;
}

}  // namespace TestSupport
