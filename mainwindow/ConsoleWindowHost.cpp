// The console docked as a debug window.

#include "mainwindow/ConsoleWindowHost.h"

#include "commands/ConsoleWindow.h"
#include "gui/DockWindow.h"

CConsoleWindowHost::CConsoleWindowHost(CDockWindow* pDock, CConsoleWindow* pConsole)
    : CWindow(pDock, QStringLiteral("Console")), m_pConsole(pConsole) {
  // The console's text stays when its dock is hidden or the target disconnects.
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  m_pConsole->setWindowFlags(Qt::Widget);  // a main window of its own is a top-level window by default
  setCentralWidget(m_pConsole);
  setFocusProxy(m_pConsole);
}

void CConsoleWindowHost::CancelOperation() { m_pConsole->CancelOperation(); }

bool CConsoleWindowHost::IsEscapeKeyOpActive() { return m_pConsole->IsEscapeKeyOpActive(); }

QPoint CConsoleWindowHost::GetContextMenuPos(QContextMenuEvent* pEvent) {
  (void)pEvent;
  return QPoint(0, 0);
}

void CConsoleWindowHost::SetFont(int FontID, QFont& Font) {
  CWindow::SetFont(FontID, Font);
  m_pConsole->SetFont(FontID, Font);
}

void CConsoleWindowHost::SetPreference(int SysVarID, I64 Value) { m_pConsole->SetPreference(SysVarID, Value); }
