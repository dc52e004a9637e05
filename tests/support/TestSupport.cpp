#include "support/TestSupport.h"

namespace TestSupport {

QString ProgramsDir() { return QStringLiteral(TAVRO_TEST_PROGRAMS_DIR); }

QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion) {
  return QStringLiteral("%1/%2-%3-%4-dwarf%5.elf").arg(ProgramsDir(), name, core, opt).arg(dwarfVersion);
}

QString DataDir() { return QStringLiteral(TAVRO_TEST_DATA_DIR); }

QString BinaryDir() { return QStringLiteral(TAVRO_BINARY_DIR); }

}  // namespace TestSupport
