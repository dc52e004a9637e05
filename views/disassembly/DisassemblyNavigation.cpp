// The disassembly window's navigation and run control: the selected row, showing an
// address, following the program counter, keys, mouse and side bar, the device events,
// and the actions that step, run to the cursor and set the next PC.

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "base/Log.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ShowActionIds.h"
#include "gui/BacktraceSelection.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SideBar.h"
#include "views/source/SourceServices.h"

namespace {

using namespace ShowCommandIds;

// Keeps the selected row, the top row and the program counter in step with the device, and turns
// clicks, keys and actions into commands. A stop enters through OnDeviceHaltDone, which stores the
// aligned address in m_PcLineAddr and lets GotoPC scroll to it or decode around it. m_SelectedRow
// is an index into the line store, where -100 stands for "the row of the PC"; an address of ~0
// means none. Breakpoint, next PC and run-to requests leave as command text through
// SRCVIEW_PerformCommand, while instruction steps call CDevice directly.
enum : int {
  ID_SET_NEXT_PC = 50,
  ID_RUN_TO = 52,
};

using namespace BreakCommandIds;

// "0x" and two digits per address byte, upper case.
QString AddrArg(U64 Addr) {
  // At least eight digits, even for a core with shorter addresses: 0x8000 with an AddrSize of 4 or
  // less becomes "0x00008000".
  const int Digits = 2 * static_cast<int>(std::max<U32>(CORE_GetStaticInfo().AddrSize, 4));
  return QStringLiteral("0x") + QString::number(Addr, 16).toUpper().rightJustified(Digits, QLatin1Char('0'));
}

}  // namespace

void CDisassemblyWindow::ConnectNavigation() {
  ACTION_LinkWidgetActions(this);
  connect(m_pActionGotoPC, &QAction::triggered, this, &CDisassemblyWindow::OnActionShowPCTriggered);
  connect(m_pActionSetNextPC, &QAction::triggered, this, &CDisassemblyWindow::OnActionSetNextPCTriggered);
  connect(m_pActionRunToCursor, &QAction::triggered, this, &CDisassemblyWindow::OnActionRunToCursorTriggered);
  connect(m_pSideBar, &CSideBar::MouseClicked, this, &CDisassemblyWindow::OnSidebarClicked);
  connect(m_pSideBar, &CSideBar::StateChanged, this, &CDisassemblyWindow::ScheduleRepaintAll);
}

// A line outside the store, which includes the markers -1 and -100, gives ~0. The callers rely on
// this to recognise "no address" without checking the index themselves.
U64 CDisassemblyWindow::GetLineAddr(I32 Line) const {
  const std::vector<DASM_LINE>& L = GetLineStore().Lines;
  return Line >= 0 && Line < static_cast<I32>(L.size()) ? L[static_cast<size_t>(Line)].Addr : ~0ull;
}

U64 CDisassemblyWindow::GetSelectedAddr() const { return GetLineAddr(m_SelectedRow); }

bool CDisassemblyWindow::IsInView(I32 Line) const {
  return Line >= m_TopRow && Line < m_TopRow + GetVisibleRowCount() - 1;
}

// Before a font is set the line height can be 0, so the division is guarded. The result can lie
// past the last line; GetLineAddr and SelectLine cope with that.
I32 CDisassemblyWindow::LineAtY(int y) const { return m_LineHeight > 0 ? y / m_LineHeight + m_TopRow : m_TopRow; }

// Line may be -100 for the PC row or any index outside the store, which then stands for no
// selection. Emit sends InstSelected, with ~0 when no row is selected. With EnsureVisible false
// the view is not scrolled.
void CDisassemblyWindow::SelectLine(I32 Line, bool Emit, bool EnsureVisible) {
  if (Line == -100) Line = FindLineByAddr(m_PcLineAddr);
  // Marks the old row before m_SelectedRow is overwritten; otherwise it would keep its selection
  // colour.
  ScheduleRepaintLine(m_SelectedRow);
  m_SelectedRow = Line;
  const I32 n = static_cast<I32>(GetLineStore().Lines.size());
  if (Line < 0 || Line >= n) {
    Repaint();
  } else {
    // A row with annotations above it is shown together with them, so the head of the group has to
    // be in view as well as the line itself.
    const I32 Above = FindAnnotationAbove(Line);
    const I32 Head = GetGroupHead(Above >= 0 ? Above : Line);
    if (EnsureVisible && !(IsInView(Head) && IsInView(Line))) {
      EnsureLineVisible(Line);
    } else {
      ScheduleRepaintLine(Line);
      StartWorkTimer();
      m_pTextEditor->viewport()->update();
    }
  }
  if (m_Focused) {
    m_pTextEditor->setFocus();
    Repaint();
  }
  UpdateActions();
  if (Emit) emit InstSelected(GetSelectedAddr());
}

// Scrolls so that the line is seen along with the annotations above it, and leaves the view alone
// when both already are.
void CDisassemblyWindow::EnsureLineVisible(I32 Line) {
  const I32 Above = FindAnnotationAbove(Line);
  const I32 Head = GetGroupHead(Above >= 0 ? Above : Line);
  const I32 v = GetVisibleRowCount();
  if (IsInView(Head) && IsInView(Line)) return;
  if (IsInView(Head)) {
    m_TopRow = Line - Head >= v - 2 ? Line : Head;
  } else {
    m_TopRow = Head;
  }
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
}

// Selects the row of an address, decoding around it when it is not in the store or when Force is
// set. Emit governs the signal SelectLine sends; the InstSelected at the end goes out in either
// case. Without any lines the call does nothing.
void CDisassemblyWindow::ShowAddress(U64 Addr, bool Emit, bool Force, bool Readjust) {
  if (IsEmpty()) return;
  if (Readjust && Addr != ~0ull) {
    // An address inside an instruction has no row of its own, so it is moved down to the start of
    // the item and the change is logged.
    const U64 Aligned = DASM_AlignDown(Addr);
    if (Aligned != Addr) {
      const int Digits = 2 * static_cast<int>(std::max<U32>(CORE_GetStaticInfo().AddrSize, 4));
      LogWarning(QStringLiteral("Disassembly: input address 0x%1 does not point to start of an instruction or data "
                                "item. Readjusted to 0x%2.")
                     .arg(QString::number(Addr, 16).toUpper().rightJustified(Digits, QLatin1Char('0')),
                          QString::number(Aligned, 16).toUpper()));
      Addr = Aligned;
    }
  }
  DASM_CurrentAddr = Addr;
  const I32 Line = FindLineByAddr(Addr);
  if (Line == -1 || Force) {
    // The address stays pending until a row for it is found; once GotoAddress has brought one into
    // the store, the pending value goes back to ~0.
    m_PendingSelection = Addr;
    GotoAddress(Addr, true);
    m_SelectedRow = FindLineByAddr(Addr);
    m_PendingSelection = m_SelectedRow >= 0 ? ~0ull : Addr;
  } else {
    // The scrolling is done here, so SelectLine is told not to ensure visibility a second time.
    EnsureLineVisible(Line);
    SelectLine(Line, Emit, false);
  }
  if (m_Focused) {
    m_pTextEditor->setFocus();
    Repaint();
  }
  UpdateActions();
  emit InstSelected(Addr);
}

// The instruction selected in the instruction trace while it is the back-trace position:
// selected here as Show.Disassembly would show it, decoded around it when needed.
void CDisassemblyWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  U64 Addr = ~0ull;
  // Without a back-trace position there is nothing to go to, but the repaint is still needed:
  // GetLineBackground gives the selected row its back-trace colour only while such a position is
  // selected.
  if (InstIdx < 0 || !GUI_GetSelectedBacktracePC(&Addr)) {
    Repaint();
    return;
  }
  ShowAddress(Addr, false, false, false);
}

void CDisassemblyWindow::GotoPC(U64 PC) {
  PC = DASM_AlignDown(PC);
  // Set even when the window is hidden or disabled, so that the next arrow key starts from the PC
  // and not from an old row.
  m_SelectedRow = -100;
  if (!IsEnabled() || !isVisible()) return;
  const DASM_BLOCK& Store = GetLineStore();
  // Subtracting the start before comparing avoids the overflow that Start + Size could have for a
  // block at the top of the address space.
  if (!Store.Lines.empty() && PC >= Store.Start && PC - Store.Start < Store.Size) {
    const I32 Line = FindLineByAddr(PC);
    if (!IsInView(Line)) EnsureLineVisible(Line);
    ScheduleRepaintAll();
    StartWorkTimer();
    m_pTextEditor->viewport()->update();
    // Needed even when nothing scrolled, since the PC icon has moved to another row.
    UpdateSidebar();
    UpdateActions();
  } else {
    GotoAddress(PC, true);
    UpdateActions();
  }
}

void CDisassemblyWindow::Update(U64 NewPC, U8) {
  if (!isVisible() || !IsEnabled()) return;
  // Equal corners mean no text selection; cell positions marked in the old contents would no
  // longer fit.
  SetTextSelection(QPoint(0, 0), QPoint(0, 0));
  Repaint();
  CheckCoreState();
  OnDeviceHaltDone(NewPC, HALT_REASONS(0));
}

// ---------------------------------------------------------------------------------------
// Device events

void CDisassemblyWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS) {
  if (PC == ~0ull) return;
  // A report that is no longer current, or that comes while the target runs again, must not move
  // the PC row.
  if (IsCurrentPC(PC) && IsTargetStopped()) {
    m_PcLineAddr = DASM_AlignDown(PC);
    GotoPC(PC);
  }
}

void CDisassemblyWindow::OnDeviceResetDone(U64 PC, RESET_MODES) { OnDeviceHaltDone(PC, HALT_REASONS(0)); }

void CDisassemblyWindow::OnDeviceStepped(U64 PC) {
  UpdateActions();
  CWindow::OnDeviceStepped(PC);
  // Only the active window announces the new position. ~0 is passed on as it is, because it is a
  // marker and not an address to align.
  if (IsActive()) emit InstSelected(PC == ~0ull ? PC : DASM_AlignDown(PC));
}

// A connection makes the target's memory readable: a window that was empty
// without a program file may have contents now, whether or not a halt follows.
void CDisassemblyWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  emit ContentChanged();
  CWindow::OnDeviceConnectDone(Mode);
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceDisconnectDone() {
  // IsTargetStopped also holds without a connection, so a remembered address would keep its row
  // painted as the PC line after the disconnect.
  m_PcLineAddr = ~0ull;
  emit ContentChanged();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  update();
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceResumeDone(RESUME_MODES) {
  if (IsEnabled() && isVisible()) {
    // The PC and call site colours apply only to a stopped target, so the rows are painted again
    // to drop them.
    Repaint();
    UpdateSidebar();
  }
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceBPStateChanged() { UpdateSidebar(); }
void CDisassemblyWindow::OnDeviceSetBPsDone(U32, U64*) { UpdateSidebar(); m_pSideBar->update(); }
void CDisassemblyWindow::OnDeviceClearBPsDone(U32, U64*) { UpdateSidebar(); m_pSideBar->update(); }

// ---------------------------------------------------------------------------------------
// Mouse, keys and side bar

void CDisassemblyWindow::OnEditorClicked(QPoint Pos, int Button) {
  if (Button == Qt::LeftButton) {
    const QPoint Cell = CellAt(Pos);
    // Anchor and end on the same cell clear the old text selection and start a new one. Other
    // buttons leave the marked text alone but still move the selected row.
    SetTextSelection(Cell, Cell);
    Repaint();
  }
  SelectLine(LineAtY(Pos.y()), true, false);
}

void CDisassemblyWindow::OnEditorDoubleClicked(QPoint Pos, int Button) {
  // OnSidebarClicked adds the top row itself, so it gets the offset on screen: y 45 with a line
  // height of 15 is row 3.
  OnSidebarClicked(m_LineHeight > 0 ? Pos.y() / m_LineHeight : 0, Button);
}

void CDisassemblyWindow::ToggleBreakpointAt(U64 Addr, int Button) {
  if (Addr == ~0ull || Button == Qt::RightButton) return;
  // The commands behind the breakpoint window's set, clear, enable and disable, with the
  // address: an instruction of a source breakpoint is enabled or disabled, not cleared.
  const BP_RECORD Bp = BREAK_GetBreakpointByAddr(Addr);
  // The state is tested before IsDerived, so a record that is off leads to a set command in either
  // case; clearing is left for a breakpoint that is present and not derived.
  int Id = ID_BREAK_CLEAR;
  if (Bp.State == BP_STATE_OFF) {
    Id = ID_BREAK_SET;
  } else if (Bp.IsDerived) {
    Id = Bp.State == BP_STATE_ON ? ID_BREAK_DISABLE : ID_BREAK_ENABLE;
  }
  SRCVIEW_PerformCommand(Id, QStringLiteral("0x") + QString::number(Addr, 16).toUpper());
}

// A label or source row stands for its instruction: the click acts on that address.
void CDisassemblyWindow::OnSidebarClicked(int Row, int Button) {
  const U64 Addr = GetLineAddr(Row + m_TopRow);
  if (Addr == ~0ull) return;
  // Sent for every button, including the right one, which ToggleBreakpointAt then ignores.
  emit InstSelected(Addr);
  ToggleBreakpointAt(Addr, Button);
}

// Gives the keys a row to start from when none is selected: the device's PC when connected,
// otherwise the last known PC line, and the top row when neither has a line in the store.
void CDisassemblyWindow::StartSelectionFromPC() {
  if (m_SelectedRow == -100 || m_SelectedRow < 0) {
    CDevice* pDevice = CDevice::GetInstance();
    const I32 Line = FindLineByAddr(pDevice->IsConnected() ? pDevice->GetPC() : m_PcLineAddr);
    m_SelectedRow = Line >= 0 ? Line : m_TopRow;
  }
}

void CDisassemblyWindow::OnArrowKeyPressed(QKeyEvent* pEvent) {
  StartSelectionFromPC();
  // The offset is taken before SelectLine moves the row, and it decides how to scroll: a row that
  // was out of view is brought back, one at the edge scrolls by a single line. With 20 visible
  // rows, Down scrolls from offset 17 on, which keeps the row where it is on screen.
  const I32 d = m_SelectedRow - m_TopRow;
  const I32 v = GetVisibleRowCount();
  const bool Outside = d < 0 || d >= v - 1;
  if (pEvent->key() == Qt::Key_Up) {
    SelectLine(m_SelectedRow - 1, true, false);
    if (Outside) EnsureLineVisible(m_SelectedRow);
    else if (d == 0) --m_TopRow;
  } else if (pEvent->key() == Qt::Key_Down) {
    SelectLine(m_SelectedRow + 1, true, false);
    if (Outside) EnsureLineVisible(m_SelectedRow);
    else if (d >= v - 3) ++m_TopRow;
  }
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
}

void CDisassemblyWindow::OnHomeEndKeyPressed(QKeyEvent* pEvent) {
  const I32 n = static_cast<I32>(GetLineStore().Lines.size());
  if (pEvent->key() == Qt::Key_Home) {
    m_TopRow = 0;
  } else {
    m_TopRow = std::max(0, n - GetVisibleRowCount());
  }
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
  SelectLine(pEvent->key() == Qt::Key_Home ? 0 : n - 2, true, true);
}

// The result goes back through eventFilter: true keeps the key from the text editor, false lets
// the editor handle it. Return and Enter are swallowed without touching the text selection; the
// other handled keys clear it.
bool CDisassemblyWindow::OnKeyPressed(QKeyEvent* pEvent) {
  switch (pEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: pEvent->accept(); return true;
    case Qt::Key_Home:
    case Qt::Key_End: OnHomeEndKeyPressed(pEvent); break;
    case Qt::Key_Up:
    case Qt::Key_Down: OnArrowKeyPressed(pEvent); break;
    case Qt::Key_Left:
    case Qt::Key_Right: StartSelectionFromPC(); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: OnPageKeyPressed(pEvent); break;
    default: return false;
  }
  SetTextSelection(QPoint(0, 0), QPoint(0, 0));
  Repaint();
  return true;
}

// ---------------------------------------------------------------------------------------
// Actions and run control

void CDisassemblyWindow::OnDocStateChanged() {
  CWindow::OnDocStateChanged();
  UpdateActions();
}

// Set Next PC and Run To Cursor act on the selected row's address, which a label or
// source row shares with its instruction; without a selected row they stay disabled
// rather than write all ones to the PC.
void CDisassemblyWindow::UpdateActions() {
  // Device and document events can arrive before the actions have been created.
  if (m_pActionGotoAddress == nullptr) return;
  CDevice* pDevice = CDevice::GetInstance();
  const bool Halted = pDevice->IsConnected() && pDevice->IsHaltedPublished();
  const bool HasRow = GetSelectedAddr() != ~0ull;
  m_pActionGotoAddress->setEnabled(true);
  // Without a connection IsTargetStopped holds too, so there a known PC line decides. The two
  // actions below need a connected, halted target.
  m_pActionGotoPC->setEnabled(IsTargetStopped() && m_PcLineAddr != ~0ull);
  m_pActionSetNextPC->setEnabled(Halted && HasRow);
  m_pActionRunToCursor->setEnabled(Halted && HasRow);
  // The execution counters need the trace source that VAR_TRACE_SOURCE chooses.
  const I64 TraceSource = static_cast<I64>(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]));
  const bool HasTrace = pDevice->GetCapability(TraceSource == 1 ? 3 : (TraceSource == 2 ? 4 : 5)) != 0;
  for (QAction* pAction : {m_pActionShowCodeProfile, m_pActionResetCodeProfile}) {
    pAction->setVisible(HasTrace);
    pAction->setEnabled(HasTrace);
  }
  m_pActionExport->setVisible(true);
  m_pActionExport->setEnabled(true);
  m_pActionShowInstEncodings->setVisible(true);
  m_pActionShowInstEncodings->setEnabled(true);
  m_pActionShowInstEncodings->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ASM]) != 0);
  m_pActionShowCodeProfile->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_ASM]) != 0);
  const QString sSel = GetSelectedText();
  // The marked text becomes the argument of these actions. eventFilter calls this method on mouse
  // release, when the marking is complete. Actions 154 and 156 are not given an empty text.
  if (HasTextSelection()) ACTION_SetArgValues(21, sSel);
  if (!sSel.isEmpty()) {
    ACTION_SetArgValues(154, sSel);
    ACTION_SetArgValues(156, sSel);
  }
}

void CDisassemblyWindow::OnActionShowPCTriggered() { ACTION_Trigger(ID_SHOW_PC); }

void CDisassemblyWindow::OnActionSetNextPCTriggered() {
  const U64 Addr = GetSelectedAddr();
  // Checked again when triggered, since the row can move without the actions being updated, as
  // OnPageKeyPressed does.
  if (Addr == ~0ull) return;
  SRCVIEW_PerformCommand(ID_SET_NEXT_PC, AddrArg(Addr));
}

void CDisassemblyWindow::OnActionRunToCursorTriggered() {
  const U64 Addr = GetSelectedAddr();
  if (Addr == ~0ull) return;
  SRCVIEW_PerformCommand(ID_RUN_TO, AddrArg(Addr));
}

void CDisassemblyWindow::StepIntoInstruction() { CDevice::GetInstance()->StepInstAsync(); }

// Steps over a call by running to the instruction behind it: a 4-byte call at 0x1000 runs to
// 0x1004. An unreadable PC, failed decoding or an instruction that is no call leads to a plain
// step.
void CDisassemblyWindow::StepOverInstruction() {
  CDevice* pDevice = CDevice::GetInstance();
  const U64 PC = pDevice->GetPCStatus() == 0 ? pDevice->GetPC() : ~0ull;
  INST_INFO Info{};
  // A length of 0 would make the PC itself the destination, so it counts as not decoded.
  if (PC != ~0ull && CORE_GetInstInfoEx(PC, &Info) == 0 && (Info.Flags & INST_FLAG_CALL) != 0 && Info.Length != 0) {
    pDevice->RunToAsync(PC + Info.Length);
    return;
  }
  pDevice->StepInstAsync();
}
