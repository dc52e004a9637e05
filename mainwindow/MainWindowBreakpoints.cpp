// The main window's breakpoint window: created docked with the other debug windows,
// with the project's script functions for the breakpoints' extra actions; the side bars
// of the source and disassembly windows follow its tables.
#include "expr/Symbol.h"
#include "gui/DockWindow.h"
#include "mainwindow/MainWindow.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceWindow.h"

void CMainWindow::AddBreakpointWindow() {
  CBreakpointWindow::SetScriptRunner(
      [](const QString& sName) { return CMainWindow::GetInstance()->RunScriptFunction(sName); });
  // A data window's row becomes the current data breakpoint by its expression.
  CBreakpointWindow::SetSymbolExprQuery([](U64 SymID) {
    CSymbol* pSym = CMainWindow::GetInstance()->FindSymbolInSymbolWindows(SymID);
    return pSym ? pSym->GetExpression() : QString();
  });
  m_pBreakpointWindow = AddDockedWindow(m_Ui.dockWidgetBreakpoints, new CBreakpointWindow(m_Ui.dockWidgetBreakpoints),
                                        m_Ui.actionWindowShowBreakpoints, QStringLiteral("Break & Tracepoints"));
  // Each refresh of the tables (a changed condition, a hit, a reapplied program) shows
  // in the side bars, also where the device reports no change of its own tables.
  connect(m_pBreakpointWindow, &CWindow::ContentChanged, this, [this] {
    if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) {
      pSource->UpdateSidebar();
    }
    if (auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow)) {
      pDisassembly->UpdateSidebar();
    }
  });
}
