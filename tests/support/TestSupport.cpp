#include "support/TestSupport.h"

#include <signal.h>

namespace TestSupport {

QString ProgramsDir() { return QStringLiteral(TAVRO_TEST_PROGRAMS_DIR); }

QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion) {
  return QStringLiteral("%1/%2-%3-%4-dwarf%5.elf").arg(ProgramsDir(), name, core, opt).arg(dwarfVersion);
}

QString DataDir() { return QStringLiteral(TAVRO_TEST_DATA_DIR); }

QString BinaryDir() { return QStringLiteral(TAVRO_BINARY_DIR); }

CFileSizeLimit::CFileSizeLimit(rlim_t MaxBytes) {
  m_pfOldHandler = signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &m_Old);
  const rlimit Limit{MaxBytes, m_Old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &Limit);
}

CFileSizeLimit::~CFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &m_Old);
  signal(SIGXFSZ, m_pfOldHandler);
}

}  // namespace TestSupport
