// The commands that show code in the source and disassembly windows and close source
// documents, and the status bar's text of the window whose cursor moved.

#include "commands/ShowActionIds.h"
#include "gui/StatusBar.h"

#include "commands/ActionRegistry.h"
#include "expr/ExprEval.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "target/Device.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceWindow.h"

using namespace ShowCommandIds;

void CMainWindow::OnActionShowDisassemblyTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_DISASSEMBLY, 1)) {
    return;
  }
  const QString sArg = ACTION_GetSingleArg(ID_SHOW_DISASSEMBLY);
  U64 Addr = ~0ull;
  U32 Size = 0;
  if (!EXPR_ResolveAddr(sArg, &Addr, &Size)) {
    MAINWIN_ReportMsg(ID_SHOW_DISASSEMBLY, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  CDisassemblyWindow* pWindow = CDisassemblyWindow::GetInstance();
  ShowDebugWindow(pWindow, false);
  DASM_CurrentAddr = Addr;
  pWindow->ShowAddress(Addr, true, true, true);
  ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, sArg);
}

void CMainWindow::OnActionShowPCTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_PC, -1)) {
    return;
  }
  CDisassemblyWindow* pWindow = CDisassemblyWindow::GetInstance();
  ShowDebugWindow(pWindow, false);
  CDevice* pDevice = CDevice::GetInstance();
  if (pWindow->IsEmpty() || pDevice->GetPCStatus() != 0) {
    return;
  }
  const U64 PC = pDevice->GetPC();
  DASM_CurrentAddr = PC;
  pWindow->ShowAddress(PC, true, false, false);
}

void CMainWindow::OnActionShowPCLineTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_PC_LINE, -1)) {
    return;
  }
  CSourceWindow::GetInstance()->SelectPcLine();
}

// The focused window's status text; a window without one shows the source viewer's
// (its cursor position).
void CMainWindow::OnWindowStatusTextChanged() {
  auto* pWindow = qobject_cast<CWindow*>(sender());
  if (pWindow == nullptr || !pWindow->HasFocus()) {
    return;
  }
  QString sText = pWindow->GetStatusText();
  if (sText.isEmpty() && m_pSourceWindow != nullptr) {
    sText = m_pSourceWindow->GetStatusText();
  }
  CStatusBar::GetInstance()->SetActiveWindowStatus(sText);
}
