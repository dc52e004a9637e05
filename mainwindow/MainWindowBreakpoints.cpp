// The main window's breakpoint window: created docked with the other debug windows,
// with the project's script functions for the breakpoints' extra actions.
#include "gui/DockWindow.h"
#include "mainwindow/MainWindow.h"
#include "views/breakpoints/BreakpointWindow.h"

void CMainWindow::AddBreakpointWindow() {
  CBreakpointWindow::SetScriptRunner(
      [](const QString& sName) { return CMainWindow::GetInstance()->RunScriptFunction(sName); });
  m_pBreakpointWindow = AddDockedWindow(m_Ui.dockWidgetBreakpoints, new CBreakpointWindow(m_Ui.dockWidgetBreakpoints),
                                        m_Ui.actionWindowShowBreakpoints, QStringLiteral("Break & Tracepoints"));
}
