// What the user triggers in the breakpoint window: the actions on the current code
// breakpoint, data breakpoint, tracepoint and vector catch, the three set dialogs and
// the properties dialog, the context menus, drops and the dock's title. Almost every
// action performs a Break, Trace or Show command with the current record's location,
// so that a click here has the effect, echo and error reporting of the typed command.

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ScriptConstants.h"
#include "commands/ShowActionIds.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointDialog.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/TracepointDialog.h"
#include "views/breakpoints/VectorCatchDataModel.h"
#include "views/breakpoints/WatchpointDialog.h"

using namespace BreakCommandIds;

namespace {

using namespace ShowCommandIds;

// The actions offered for a table row, in menu order (the set-data-breakpoint action
// is not among them).
const char* const s_aRowMenuActions[] = {
    "actionBPSet",           "actionBPClear",          "actionBPEnable",        "actionBPDisable",
    "actionBPEditDialog",    "actionBPClearWP",        "actionBPEnableWP",      "actionBPDisableWP",
    "actionBPEditDialogWP",  "actionBPSetStartTP",     "actionBPClearStartTP",  "actionBPEnableStartTP",
    "actionBPDisableStartTP", "actionBPSetStopTP",     "actionBPClearStopTP",   "actionBPEnableStopTP",
    "actionBPDisableStopTP",
};

QString Hex0x(U64 v, int Digits) { return TEXT_FormatHex(v, Digits, true, false, false); }

// Every value other than TP_OP_STOP_TRACE gives the start name, so the trace command always
// receives one of these two constants by name and never a bare number.
QString OpName(U8 Op) {
  return Op == TP_OP_STOP_TRACE ? QStringLiteral("TP_OP_STOP_TRACE") : QStringLiteral("TP_OP_START_TRACE");
}

// The source-line command when the breakpoint has a source location, else the
// address command.
int ByKind(const BP_RECORD& Bp, int SrcId, int AddrId) { return Bp.SrcLoc.IsValid() ? SrcId : AddrId; }

// The static is built on the first call and handed out by reference: the setter assigns through
// it, and a caller that holds the reference sees later changes. OnSrcLocSelected stores the
// location here as it was asked for, before the best-fit search moves it to a line with code.
CSrcLoc& LastRequestedSrcLoc() {
  static CSrcLoc s_Loc{0, 0, 0, 0};
  return s_Loc;
}

}  // namespace

CSrcLoc CBreakpointWindow::GetLastRequestedSrcLoc() { return LastRequestedSrcLoc(); }

void CBreakpointWindow::SetLastRequestedSrcLoc(const CSrcLoc& Loc) { LastRequestedSrcLoc() = Loc; }

// To be called once, after FormActions is filled. QObject::connect does not merge repeated
// connections, so a second call would make each click run its slot twice.
void CBreakpointWindow::ConnectActions() {
  using SLOT_FN = void (CBreakpointWindow::*)();
  // The position in this table is the link between action and slot: entry i belongs to action id
  // 340 + i. Entry 7, OnActionSetTriggeredWP, serves action 347, and the 24 entries cover 340 to
  // 363. An action inserted in the middle of the ids needs its slot at the same place here, or all
  // later actions run the wrong slot. The clear, enable and disable slots for tracepoints appear
  // twice, since the start and the stop actions both act on CurTp.
  const SLOT_FN aSlots[] = {
      &CBreakpointWindow::OnActionSetTriggeredBP,       &CBreakpointWindow::OnActionClearTriggeredBP,
      &CBreakpointWindow::OnActionEnableTriggeredBP,    &CBreakpointWindow::OnActionDisableTriggeredBP,
      &CBreakpointWindow::OnActionEditDialogTriggeredBP, &CBreakpointWindow::OnActionSetDialogTriggeredBP,
      &CBreakpointWindow::OnActionClearAllTriggeredBP,  &CBreakpointWindow::OnActionSetTriggeredWP,
      &CBreakpointWindow::OnActionClearTriggeredWP,     &CBreakpointWindow::OnActionEnableTriggeredWP,
      &CBreakpointWindow::OnActionDisableTriggeredWP,   &CBreakpointWindow::OnActionEditDialogTriggeredWP,
      &CBreakpointWindow::OnActionSetDialogTriggeredWP, &CBreakpointWindow::OnActionClearAllTriggeredWP,
      &CBreakpointWindow::OnActionSetStartTriggeredTP,  &CBreakpointWindow::OnActionClearTriggeredTP,
      &CBreakpointWindow::OnActionEnableTriggeredTP,    &CBreakpointWindow::OnActionDisableTriggeredTP,
      &CBreakpointWindow::OnActionSetStopTriggeredTP,   &CBreakpointWindow::OnActionClearTriggeredTP,
      &CBreakpointWindow::OnActionEnableTriggeredTP,    &CBreakpointWindow::OnActionDisableTriggeredTP,
      &CBreakpointWindow::OnActionSetDialogTriggeredTP, &CBreakpointWindow::OnActionClearAllTriggeredTP,
  };
  for (size_t i = 0; i < std::size(aSlots); ++i) {
    connect(FormActions[static_cast<int>(i)], &QAction::triggered, this, aSlots[i]);
  }
}

// ---------------------------------------------------------------------------------------
// Code breakpoints

void CBreakpointWindow::OnActionSetTriggeredBP() {
  if (!ACTION_IsEnabled(ID_BP_SET)) {
    return;
  }
  if (CurBp.SrcLoc.IsValid()) {
    const CSrcLoc& Requested = LastRequestedSrcLoc();
    if (Requested.File != CurBp.SrcLoc.File || Requested.Line != CurBp.SrcLoc.Line) {
      LogInfo(QStringLiteral("Cannot set breakpoint on source location ") + TEXT_Quote(Requested.ToString()) +
              QStringLiteral(". Setting breakpoint on next code line ") + TEXT_Quote(CurBp.SrcLoc.ToString()) +
              QStringLiteral(" instead."));
    }
  }
  // Both commands get the same location text; the id decides whether it is taken as a source line
  // or as an address. The clear, enable and disable slots choose their command in the same way.
  ACTION_Perform(ByKind(CurBp, ID_BREAK_SET_ON_SRC, ID_BREAK_SET), CurBp.GetLocationText());
}

void CBreakpointWindow::OnActionClearTriggeredBP() {
  if (!ACTION_IsEnabled(ID_BP_CLEAR)) {
    return;
  }
  ACTION_Perform(ByKind(CurBp, ID_BREAK_CLEAR_ON_SRC, ID_BREAK_CLEAR), CurBp.GetLocationText());
  UpdateActionStates();
}

void CBreakpointWindow::OnActionEnableTriggeredBP() {
  ACTION_Perform(ByKind(CurBp, ID_BREAK_ENABLE_ON_SRC, ID_BREAK_ENABLE), CurBp.GetLocationText());
  UpdateActionStates();
}

void CBreakpointWindow::OnActionDisableTriggeredBP() {
  ACTION_Perform(ByKind(CurBp, ID_BREAK_DISABLE_ON_SRC, ID_BREAK_DISABLE), CurBp.GetLocationText());
  UpdateActionStates();
}

void CBreakpointWindow::OnActionClearAllTriggeredBP() {
  ACTION_Perform(ID_BREAK_CLEAR_ALL);
  UpdateActionStates();
}

void CBreakpointWindow::OnActionEditDialogTriggeredBP() {
  auto* pDialog = new CBreakpointDialog(GUI_GetMainWindow());
  pDialog->SetBreakpoint(CurBp);
  pDialog->exec();
  // A copy by value, so the edited record outlives the dialog, which is deleted at the end.
  const BP_RECORD b = pDialog->GetBreakpoint();
  if (pDialog->GetResult() == QDialog::Accepted) {
    const I32 Type = static_cast<I32>(b.PermittedImpl);
    if (b.SrcLoc.IsValid()) {
      // The state is set only if the location does not already have this state and implementation
      // type. An edit of nothing but the condition or the messages therefore skips the call.
      if (!BREAK_IsBreakpointStateOnSrcLoc(b.SrcLoc, b.State, Type)) {
        BREAK_SetBreakpointStateOnSrcLoc(b.SrcLoc, b.State, Type);
      }
    } else if (!BREAK_IsBreakpointStateOnAddr(b.Addr, b.State, Type)) {
      BREAK_SetBreakpointState(b.Addr, b.State, Type);
    }
    const QString sLocation = b.GetLocationText();
    // The arguments are stored on the action first, as ACTION_Trigger passes none itself. The
    // order must be the one the edit command expects: location, condition, trigger-on-change as 1
    // or 0, skip count, task, console message, popup message.
    ACTION_SetArgValues(ID_BREAK_EDIT, sLocation, b.Cond.Condition, b.Cond.DoTriggerOnChange ? 1 : 0,
                        b.Cond.SkipCount, b.Cond.TaskName, b.Actions.ConsoleMsg, b.Actions.PopupMsg);
    ACTION_Trigger(ID_BREAK_EDIT);
    // The script function is not an argument of the edit command and goes out with its own. No
    // command is sent for an emptied name; that change reaches the store only through
    // EditBreakpoint below.
    if (!b.Actions.ScriptCallback.isEmpty()) {
      ACTION_Perform(ID_BREAK_SET_COMMAND, sLocation, b.Actions.ScriptCallback);
    }
    // Stores the whole record, including what the commands above do not carry, such as whether the
    // skip count reloads (DoReloadSkip).
    EditBreakpoint(b);
  }
  delete pDialog;
}

void CBreakpointWindow::OnActionSetDialogTriggeredBP() {
  auto* pDialog = new CInputDialog(this);
  connect(pDialog, &CInputDialog::TextValueChanged, this, &CBreakpointWindow::OnInputDialogValueChanged);
  pDialog->SetTitle(QStringLiteral("Set/Clear Breakpoint"));
  pDialog->groupBox->setTitle(QStringLiteral("Location:"));
  pDialog->lineEdit->setText(LastDialogInput);
  pDialog->textEdit->setPlainText(
      QStringLiteral("Address:      \t\te.g.  0x80000000\nSource Line:  \t\te.g.  main.cpp:20\nSymbol Name:  \te.g.  main\n"));
  pDialog->textEdit->setReadOnly(true);
  pDialog->groupBox->show();
  pDialog->frameTextEdit->show();
  pDialog->setWindowIcon(GUI_GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
  GUI_CenterOnParent(pDialog);
  const QString sText = pDialog->GetText();
  disconnect(pDialog, nullptr, this, nullptr);
  delete pDialog;
  const U64 a = BREAK_EvalAddress(sText);
  // ~0 is the mark for a text that gives no address. Returning before LastDialogInput is written
  // keeps the last usable location as the text offered next time.
  if (a == ~0ull) {
    return;
  }
  LastDialogInput = sText;
  emit InstSelected(a);
  CDevice* pDevice = CDevice::GetInstance();
  const int Idx = pDevice->BpListFind(a);
  const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
  // The dialog works as a switch: a location with no entry, or with an entry in state OFF, gets a
  // breakpoint, and an entry in another state is cleared.
  const bool DoSet = pEntry == nullptr || pEntry->State == BP_STATE_OFF;
  bool IsHex = false;
  // Only the success flag is used, not the parsed number. "main.cpp:20" and "main" are no
  // hexadecimal numbers and go to the source command as typed, while "100" parses and is replaced
  // by the address that BREAK_EvalAddress gave for it.
  TEXT_ParseInteger(sText.trimmed(), 16, &IsHex);
  if (IsHex) {
    // A text that reads as a number (a symbol named "a", "face") goes as the address it
    // evaluated to, so that the command cannot read it as another number.
    ACTION_Perform(DoSet ? ID_BREAK_SET : ID_BREAK_CLEAR, Hex0x(a, 0));
  } else {
    ACTION_Perform(DoSet ? ID_BREAK_SET_ON_SRC : ID_BREAK_CLEAR_ON_SRC, sText);
  }
}

void CBreakpointWindow::OnInputDialogValueChanged(const QString& sText) {
  // The dialog is found through sender(), so this slot works only when a CInputDialog's signal
  // calls it; called directly it returns here.
  auto* pDialog = qobject_cast<CInputDialog*>(sender());
  if (pDialog == nullptr) {
    return;
  }
  const U64 a = BREAK_EvalAddress(sText);
  QDialogButtonBox* pBox = GUI_FindButtonBox(pDialog);
  QPushButton* pOk = pBox ? pBox->button(QDialogButtonBox::Ok) : nullptr;
  if (pOk == nullptr) {
    return;
  }
  // OK stays disabled while the text gives no address, so a half-typed location cannot be
  // confirmed with the button.
  pOk->setEnabled(a != ~0ull);
  pOk->setText(BREAK_GetBreakpointByAddr(a).State == BP_STATE_ON ? QStringLiteral("Clear") : QStringLiteral("Set"));
}

// ---------------------------------------------------------------------------------------
// Data breakpoints

void CBreakpointWindow::RunWatchpointDialog(int Mode) {
  // The dialog gets a copy because exec runs an event loop: device reports still arrive while it
  // is open and can refresh CurWp.
  const WP_RECORD Copy = CurWp;
  auto* pDialog = new CWatchpointDialog(GUI_GetMainWindow());
  pDialog->SetWatchpoint(Copy);
  pDialog->SetMode(Mode);
  pDialog->exec();
  if (pDialog->GetResult() == QDialog::Accepted) {
    const WP_RECORD w = pDialog->GetWatchpoint();
    const int Digits = BREAK_GetAddrDigits();
    const QString sType = QString::fromLatin1(CONST_GetAccessTypeName(w.Wp.AccessType));
    const QString sSize = QString::fromLatin1(CONST_GetAccessWidthName(w.Wp.AccessSize));
    const QString sMatch = Hex0x(w.Wp.Data, 0);
    const QString sMask = Hex0x(w.Wp.DataMask, 0);
    // A manual entry is sent as address and address mask (six arguments), the other kind as its
    // expression (five, with no address mask). The choice matters later too: ReapplyAll moves a
    // data breakpoint on an expression to its new address but does not set one again that has only
    // an address.
    if (pDialog->radioButtonManual->isChecked()) {
      ACTION_PerformWithArgs(Mode == 1 ? ID_BREAK_EDIT_ON_DATA : ID_BREAK_SET_ON_DATA,
                             {Hex0x(w.Wp.Addr, Digits), Hex0x(w.Wp.AddrMask, Digits), sType, sSize, sMatch, sMask});
    } else {
      ACTION_PerformWithArgs(Mode == 1 ? ID_BREAK_EDIT_ON_SYMBOL : ID_BREAK_SET_ON_SYMBOL,
                             {w.Symbol, sType, sSize, sMatch, sMask});
    }
  }
  delete pDialog;
}

void CBreakpointWindow::OnActionSetTriggeredWP() { RunWatchpointDialog(0); }

void CBreakpointWindow::OnActionSetDialogTriggeredWP() { RunWatchpointDialog(0); }

void CBreakpointWindow::OnActionEditDialogTriggeredWP() { RunWatchpointDialog(1); }

// An empty Symbol means the record was given by address and needs the data command. Clicking a
// code breakpoint or tracepoint row resets CurWp, after which the clear, enable and disable slots
// do nothing.
void CBreakpointWindow::PerformOnWatchpoint(int SymbolId, int DataId) {
  if (!CurWp.IsValid()) {
    return;
  }
  ACTION_PerformWithArgs(CurWp.Symbol.isEmpty() ? DataId : SymbolId, CurWp.GetCommandArgs());
}

void CBreakpointWindow::OnActionClearTriggeredWP() { PerformOnWatchpoint(ID_BREAK_CLEAR_ON_SYMBOL, ID_BREAK_CLEAR_ON_DATA); }

void CBreakpointWindow::OnActionEnableTriggeredWP() {
  PerformOnWatchpoint(ID_BREAK_ENABLE_ON_SYMBOL, ID_BREAK_ENABLE_ON_DATA);
}

void CBreakpointWindow::OnActionDisableTriggeredWP() {
  PerformOnWatchpoint(ID_BREAK_DISABLE_ON_SYMBOL, ID_BREAK_DISABLE_ON_DATA);
}

void CBreakpointWindow::OnActionClearAllTriggeredWP() {
  ACTION_Perform(ID_BREAK_CLEAR_ALL_ON_DATA);
  UpdateActionStates();
}

// ---------------------------------------------------------------------------------------
// Tracepoints

void CBreakpointWindow::PerformOnTracepoint(int Id) {
  if (CurTp.IsValid()) {
    ACTION_Perform(Id, CurTp.GetLocationText());
  }
}

// The operation comes from the action, not from CurTp.Tp.Op, so only the location of the current
// record is used.
void CBreakpointWindow::OnActionSetStartTriggeredTP() {
  if (CurTp.IsValid()) {
    ACTION_Perform(ID_TRACE_SET_POINT, OpName(TP_OP_START_TRACE), CurTp.GetLocationText());
  }
}

void CBreakpointWindow::OnActionSetStopTriggeredTP() {
  if (CurTp.IsValid()) {
    ACTION_Perform(ID_TRACE_SET_POINT, OpName(TP_OP_STOP_TRACE), CurTp.GetLocationText());
  }
}

void CBreakpointWindow::OnActionClearTriggeredTP() { PerformOnTracepoint(ID_TRACE_CLEAR_POINT); }

void CBreakpointWindow::OnActionEnableTriggeredTP() { PerformOnTracepoint(ID_TRACE_ENABLE_POINT); }

void CBreakpointWindow::OnActionDisableTriggeredTP() { PerformOnTracepoint(ID_TRACE_DISABLE_POINT); }

void CBreakpointWindow::OnActionClearAllTriggeredTP() {
  if (CurTp.IsValid()) {
    ACTION_Perform(ID_TRACE_CLEAR_ALL_POINTS);
  }
}

void CBreakpointWindow::OnActionSetDialogTriggeredTP() {
  auto* pDialog = new CTracepointDialog(GUI_GetMainWindow());
  // The two conditions are exact opposites, so one button is always checked; any operation other
  // than start shows as stop.
  pDialog->radioButtonStart->setChecked(CurTp.Tp.Op == TP_OP_START_TRACE);
  pDialog->radioButtonStop->setChecked(CurTp.Tp.Op != TP_OP_START_TRACE);
  pDialog->lineEditLocation->setText(CurTp.IsValid() ? CurTp.GetLocationText() : QString());
  GUI_CenterOnParent(pDialog);
  const int Result = pDialog->exec();
  disconnect(pDialog, nullptr, this, nullptr);
  const TP_RECORD t = pDialog->GetTracepoint();
  // Read before the dialog is deleted, and kept beside the record because an unresolved location
  // leaves nothing usable in the record to report.
  const QString sTyped = pDialog->lineEditLocation->text();
  delete pDialog;
  if (Result != QDialog::Accepted) {
    return;
  }
  if (!t.IsValid()) {
    // No address, line or symbol: the command reports the text as the user typed it.
    ACTION_Perform(ID_TRACE_SET_POINT, OpName(t.Tp.Op), sTyped);
    return;
  }
  LastDialogInput = t.GetLocationText();
  emit InstSelected(t.Tp.Addr);
  const TP_RECORD Listed = BREAK_GetTracepointByAddr(t.Tp.Addr);
  // The lookup returns a record in any case, so both the address and the Set flag are checked
  // before it counts as a hit. A tracepoint already set at the address is cleared whichever
  // operation was chosen in the dialog; otherwise the chosen one is set.
  if (Listed.Tp.Addr == t.Tp.Addr && Listed.Tp.Set != 0) {
    ACTION_Perform(ID_TRACE_CLEAR_POINT, t.GetLocationText());
  } else {
    ACTION_Perform(ID_TRACE_SET_POINT, OpName(t.Tp.Op), t.GetLocationText());
  }
}

// ---------------------------------------------------------------------------------------
// Vector catch (the toggle and the set and clear actions are in the window's file)

void CBreakpointWindow::OnActionClearAllTriggeredVC() {
  if (MSGBOX_ConfirmClear(findChild<QAction*>(QStringLiteral("actionBPClearAllVC"))) == 1) {
    // The command takes the whole mask, so 0 switches off all vector catches at once.
    ACTION_Perform(ID_BREAK_SET_VECTOR_CATCH, QStringLiteral("0"));
  }
}

// ---------------------------------------------------------------------------------------
// Menus, drops, title

void CBreakpointWindow::OnContextMenuRequested(QPoint TablePos) {
  if (View == nullptr || !View->hasFocus()) {
    return;
  }
  CPopupMenu Menu(this);
  // EndSelection turns the short texts off when the selection came from another window. They must
  // be on again before UpdateActionTexts runs, or this menu would show the long texts.
  IsShortActionTexts = true;
  UpdateActionTexts();
  UpdateActionStates();
  if (View->currentIndex().isValid()) {
    // The whole list is added whatever the kind of row; nothing here picks the fitting actions, so
    // the menu relies on the two update calls above having run first.
    for (const char* sName : s_aRowMenuActions) {
      if (QAction* pAction = findChild<QAction*>(QLatin1String(sName))) {
        Menu.addAction(pAction);
      }
    }
    CWindow::AddMenuSeparator(&Menu, QString());
    for (const int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY}) {
      if (QAction* pAction = ACTION_GetQAction(Id)) {
        Menu.addAction(pAction);
      }
    }
  }
  GUI_AddMenuSeparator(&Menu, QString());
  for (const char* sName : {"actionBPSetDialog", "actionBPSetDialogWP", "actionBPSetDialogTP"}) {
    Menu.addAction(findChild<QAction*>(QLatin1String(sName)));
  }
  if (GetActionClear() != nullptr) {
    Menu.addAction(GetActionClear());
  }
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0 && actionToggleFilterBar != nullptr) {
    if (!Menu.isEmpty()) {
      GUI_AddMenuSeparator(&Menu, QString());
    }
    Menu.addAction(actionToggleFilterBar);
  }
  Menu.addAction(findChild<QAction*>(QStringLiteral("actionBPToggleViewVC")));
  MENU_SetClipboardIcons(&Menu);
  if (!Menu.isEmpty()) {
    // TablePos counts from the viewport, not from the view; mapping it through the view would
    // shift the menu by the height of the header.
    MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
  }
}

void CBreakpointWindow::OnContextMenuVectorCatchRequested(QPoint TablePos) {
  CPopupMenu Menu(this);
  UpdateActionStates();
  // Set and clear act on the current vector and need a row; clearing all and the view toggle are
  // offered without one.
  if (VectorCatchView->currentIndex().isValid()) {
    Menu.addAction(findChild<QAction*>(QStringLiteral("actionBPSetVC")));
    Menu.addAction(findChild<QAction*>(QStringLiteral("actionBPClearVC")));
  }
  Menu.addAction(findChild<QAction*>(QStringLiteral("actionBPClearAllVC")));
  Menu.addAction(findChild<QAction*>(QStringLiteral("actionBPToggleViewVC")));
  MENU_SetClipboardIcons(&Menu);
  if (!Menu.isEmpty()) {
    MENU_Exec(&Menu, VectorCatchView->viewport()->mapToGlobal(TablePos));
  }
}

void CBreakpointWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  // Qt delivers no drop to a widget that has not accepted the drag on entry, so a format missing
  // here never reaches OnDragDrop.
  if (pData && (pData->hasFormat(QStringLiteral("text/plain")) || pData->hasFormat(QStringLiteral(".symbol"))) &&
      View && View->dragDropMode() != QAbstractItemView::NoDragDrop) {
    pEvent->acceptProposedAction();
  }
}

// A dropped variable gets a data breakpoint on every access; any other text a code
// breakpoint on the location it names.
void CBreakpointWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  // A missing view counts as NoDragDrop, so one test covers both cases.
  const QAbstractItemView::DragDropMode Mode = View ? View->dragDropMode() : QAbstractItemView::NoDragDrop;
  if (pData == nullptr || (Mode != QAbstractItemView::DropOnly && Mode != QAbstractItemView::DragDrop) ||
      !pData->hasText()) {
    return;
  }
  const QString sText = pData->text();
  // A data object of the program (not a function, not a mere value).
  if (BREAK_BuildWatchpoint(sText, BP_STATE_ON, AT_READ_WRITE, AW_ANY, 0, ~0ull).IsValidRecord) {
    // Only text, access type and size are given; no match value or mask is passed, as the
    // breakpoint is to react to every access.
    ACTION_SetArgValues(ID_BREAK_SET_ON_SYMBOL, sText, static_cast<int>(AT_READ_WRITE), static_cast<int>(AW_ANY));
    ACTION_Trigger(ID_BREAK_SET_ON_SYMBOL);
  } else {
    ACTION_SetArgValues(ID_BREAK_SET_ON_SRC, sText);
    ACTION_Trigger(ID_BREAK_SET_ON_SRC);
  }
  pEvent->acceptProposedAction();
}

void CBreakpointWindow::OnFloatingStateChanged(bool IsFloating) {
  QWidget* pParent = parentWidget();
  if (pParent == nullptr) {
    return;
  }
  const QString sTitle = QStringLiteral("Break & Tracepoints");
  // Docked, the title can appear on a tab, where Qt takes a single & as a shortcut mark and would
  // swallow it, so it becomes "Break && Tracepoints". A floating window shows its title unchanged
  // and needs the single &. The replacement works on a copy because QString::replace changes the
  // string itself.
  pParent->setWindowTitle(IsFloating ? sTitle : QString(sTitle).replace(QLatin1String("&"), QLatin1String("&&")));
}
