// The Source Files window's initialisation over the large generated program (2,000
// compile units; the goal is under 1 s): the time the window fills its list from the
// program's file table, first and again, and the time of the same after the symbol
// database's caches were emptied. Offscreen; wall-clock figures. The program's path is
// the first argument, else the one the build generated.

#include <QApplication>

#include <cstdio>

#include "BenchSupport.h"

#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "views/source/SourceFilesWindow.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  const QString sPath = QString::fromStdString(BENCH_LargeProgramPath("SourceFilesBench", argc, argv, 1));
  if (sPath.isEmpty()) {
    return 0;
  }
  if (ELFWRAP_Open(sPath) != 0) {
    std::printf("SourceFilesBench: %s could not be opened\n", qPrintable(sPath));
    return 1;
  }
  CSourceFilesWindow* pWindow = CSourceFilesWindow::GetInstance();
  pWindow->resize(600, 400);
  pWindow->show();
  CSourceFilesDataModel* pModel = pWindow->GetModel();
  const qint64 First = pModel->Init();
  const qint64 Again = pModel->Init();
  ELFWRAP_ClearCaches();
  const qint64 Cleared = pModel->Init();
  App.processEvents();
  std::printf("program: %s\n", qPrintable(sPath));
  std::printf("source files listed: %d\n", pModel->rowCount());
  std::printf("Source Files window initialised in %.1f ms (first), %.1f ms (again), %.1f ms (after the caches "
              "were emptied); goal under 1000 ms\n",
              First / 1000.0, Again / 1000.0, Cleared / 1000.0);
  delete pWindow;
  ELFWRAP_Close();
  return 0;
}
