// The static call graph of the large generated program (2,000 compile units of 25
// functions): the program opened with its core plug-in and analysed as the debugger
// does after opening it, then the graph built from its code with the Call Graph
// window's callbacks (goal: under 1 s), and the window's whole Init (graph and
// top-level tree of the root functions, then of every function). Wall-clock figures,
// best of three.
// The program's path is the first argument, else the one the build generated.

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "BenchSupport.h"
#include "CoreProgramBench.h"

#include "base/SysVars.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "target/CoreProgram.h"
#include "views/profile/CallGraph.h"
#include "views/profile/CallGraphWindow.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  const QString sPath = QString::fromStdString(BENCH_LargeProgramPath("CallGraphBench", argc, argv, 1));
  if (sPath.isEmpty()) {
    return 0;
  }
  if (!BENCH_OpenWithCorePlugin("CallGraphBench", sPath, BENCH_CORE_ID_CM3)) {
    return 1;
  }
  std::printf("program: %s (load %.2f)\n", qPrintable(sPath), BENCH_LoadAverage());

  const double Build = BENCH_BestOfThree([] { CALLGRAPH_Build(ELF_GetProgramFile(), CCallGraphWindow::GetBuilderCallbacks()); });
  std::printf("%-40s %8.3f s  (%d functions, %u calls, %u roots; goal under 1 s)\n", "call graph built", Build,
              CALLGRAPH_GetNumRows(), CALLGRAPH_GetNumCalls(), CALLGRAPH_GetNumRoots());

  CCallGraphWindow Window(nullptr);
  Window.resize(800, 600);
  Window.show();
  const double Init = BENCH_BestOfThree([&] { Window.Init(); });
  std::printf("%-40s %8.3f s  (%d top-level items)\n", "Call Graph window Init", Init,
              Window.GetCallGraphModel()->GetNumTopLevelItems());
  // Every function at the top level, each with its tree computed.
  SYSVAR_SetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS], 0, false);
  const double InitAll = BENCH_BestOfThree([&] { Window.Init(); });
  std::printf("%-40s %8.3f s  (%d top-level items)\n", "Init, every function at the top level", InitAll,
              Window.GetCallGraphModel()->GetNumTopLevelItems());
  SYSVAR_SetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS], 1, false);
  std::printf("load average after: %.2f\n", BENCH_LoadAverage());
  Window.hide();
  CALLGRAPH_Free();
  ELFWRAP_Close();
  COREHOST_Deinit();
  return Build < 1.0 ? 0 : 2;
}
