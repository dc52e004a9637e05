#pragma once
// Opening a program as the debugger does for the benchmarks that need its code: the
// program image and code-analysis hooks installed, the program opened with the core
// plug-in of the core and its code analysed. Also the load average to report beside
// wall-clock figures.

#include <QString>

#include <cstdio>
#include <cstdlib>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"

inline constexpr I32 BENCH_CORE_ID_CM3 = 0x030000FF;

inline double BENCH_LoadAverage() {
  double aLoad[3] = {};
  return getloadavg(aLoad, 3) > 0 ? aLoad[0] : 0.0;
}

// False, with a message naming the benchmark, when the program or plug-in cannot be opened.
inline bool BENCH_OpenWithCorePlugin(const char* sBench, const QString& sPath, I32 CoreId) {
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  if (ELFWRAP_Open(sPath) != 0 || COREHOST_Init(CoreId) != 0) {
    std::printf("%s: %s could not be opened with its core plug-in\n", sBench, qPrintable(sPath));
    return false;
  }
  CORE_AnalyzeProgram();
  return true;
}
