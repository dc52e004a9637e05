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

// The status text of the window that has the focus; while none has one of its own, the
// source viewer's (its cursor position). Worked out afresh on every change, so that the
// source viewer's cursor moved while another window or a dialog had the focus (a project
// or program opened, a stop shown) reaches the bar too.
void CMainWindow::OnWindowStatusTextChanged() {
  QString sText;
  for (CWindow* pWindow : CWindow::GetAllWindows()) {
    if (pWindow->HasFocus()) {
      sText = pWindow->GetStatusText();
      break;
    }
  }
  if (sText.isEmpty() && m_pSourceWindow != nullptr) {
    sText = m_pSourceWindow->GetStatusText();
  }
  CStatusBar::GetInstance()->SetActiveWindowStatus(sText);
}
