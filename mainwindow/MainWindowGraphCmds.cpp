// The sample exports of the graph windows: File.ExportDataGraphs and
// File.ExportPowerGraphs write the window's sample table as CSV, to the named
// file or to one chosen in the save dialog.

#include "commands/ActionRegistry.h"
#include "mainwindow/MainWindow.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/PowerGraphWindow.h"

namespace {

enum : int {
  ID_FILE_EXPORT_DATA_GRAPHS = 18,
  ID_FILE_EXPORT_POWER_GRAPHS = 19,
};

// Performs one export command; a cancelled dialog is not echoed.
template <typename WINDOW>
void ExportGraphSamples(int Id, WINDOW* pWindow, const QString& sCaption) {
  QString sPath;
  if (!ACTION_ReadSingleArg(Id, &sPath)) {
    return;
  }
  const bool IsAsked = sPath.isEmpty();
  const bool Ok = pWindow != nullptr && pWindow->ExportCSV(sPath, sCaption);
  if (IsAsked && sPath.isEmpty()) {
    ACTION_SuppressEcho(Id);
    return;
  }
  ACTION_SetArgValues(Id, sPath);
  ACTION_SetResult(Id, Ok ? 0 : -1);
}

}  // namespace

void CMainWindow::OnActionFileExportDataGraphsTriggered() {
  ExportGraphSamples(ID_FILE_EXPORT_DATA_GRAPHS, CDataGraphWindow::FindInstance(), QStringLiteral("Export Data Graph Data"));
}

void CMainWindow::OnActionFileExportPowerGraphsTriggered() {
  ExportGraphSamples(ID_FILE_EXPORT_POWER_GRAPHS, CPowerGraphWindow::FindInstance(),
                     QStringLiteral("Export Power Graph Data"));
}
