#pragma once
// Helpers shared by every test binary.

#include <QString>

namespace TestSupport {

// Folder of the target programs built from tests/programs.
QString ProgramsDir();
// Path of one built target program, e.g. ProgramPath("basic", "cm3", "O0", 5).
QString ProgramPath(const QString& name, const QString& core, const QString& opt, int dwarfVersion);
// Folder of the checked-in test data (tests/data).
QString DataDir();
// The build folder (for tools built next to the tests).
QString BinaryDir();

}  // namespace TestSupport
