#pragma once
// The register names of the loaded core: read from the CPU register set file
// that the core support plug-in names and that is installed beside it. Names
// and alias names of registers with a register number count; case is ignored.
// Kept until another plug-in or core is loaded.

#include <QString>

bool GUI_IsCoreRegisterName(const QString& sName);
// The register index (the probe's) of a core register name or alias, -1 when the
// name is none of the loaded core's.
int GUI_GetCoreRegisterIndex(const QString& sName);
