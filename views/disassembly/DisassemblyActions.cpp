// The disassembly window's actions that are not run control: the go-to dialog, the
// display switches, the export, the two context menus, the hover tooltips over operands
// and comments, the drag selection, Escape, focus and visibility, the device events that
// only repaint, and the window's two user settings in the session file.

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/EditActionIds.h"
#include "commands/ShowActionIds.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/ToolTip.h"
#include "gui/GuiUtil.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SideBar.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace BreakCommandIds;
using namespace EditCommandIds;
using namespace ShowCommandIds;

enum : int {
  ID_FILE_EXPORT_DISASSEMBLY = 17,
};

// These ids must differ from those of CWindow, because the overrides at the end of the file test
// for them before they pass a setting on to the base class.
enum : int {
  USER_SETTING_EXEC_COUNTERS_SHOWN = 7,
  USER_SETTING_INST_ENCODINGS_SHOWN = 24,
};

// GetUserSettingName gives these keys out, and GetUserSetting and SetUserSetting compare against
// them exactly, so a setting stored under a renamed key would no longer be recognized here.
const char* const kExecCountersKey = "ExecCountersShown";
const char* const kInstEncodingsKey = "InstEncodingsShown";

// The breakpoint and tracepoint entries of both menus, in menu order.
const int kBreakEntries[] = {ID_BP_CLEAR, ID_TP_CLEAR_START, ID_TP_CLEAR_STOP, ID_BP_SET,
                             ID_BP_EDIT,  ID_TP_SET_START,   ID_TP_SET_STOP};

constexpr int kTooltipDelayMs = 450;

// The width of the mnemonic column. The hover code takes a column of the instruction text below
// this value as mnemonic and from it on as operands.
int MaxMnemonicLen() { return static_cast<int>(CORE_GetStaticInfo().MaxMnemonicLen); }

// Entries whose actions are hidden or missing stay out of the menu.
void AddEntry(QMenu* pMenu, QAction* pAction) {
  if (pAction != nullptr && pAction->isVisible()) pMenu->addAction(pAction);
}

// Adds nothing to an empty menu or after another separator, so the callers can ask for one after
// each group even when AddEntry has left the whole group out.
void AddSeparator(QMenu* pMenu) {
  const QList<QAction*> aActions = pMenu->actions();
  if (!aActions.isEmpty() && !aActions.last()->isSeparator()) pMenu->addSeparator();
}

// Takes over the menu and deletes it whether or not it was shown, so the caller must not use it
// afterwards. A separator left at the end by an empty last group is removed first, and a menu
// without entries does not open.
void RunMenu(QMenu* pMenu, const QPoint& GlobalPos) {
  while (!pMenu->actions().isEmpty() && pMenu->actions().last()->isSeparator()) {
    pMenu->removeAction(pMenu->actions().last());
  }
  if (!pMenu->actions().isEmpty()) MENU_Exec(pMenu, GlobalPos);
  delete pMenu;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Actions

void CDisassemblyWindow::ConnectActions() {
  // Qt emits triggered when the user activates an action but not on setChecked, so code that only
  // updates a check mark does not write the preference again.
  connect(m_pActionGotoAddress, &QAction::triggered, this, &CDisassemblyWindow::OnActionGotoAddressTriggered);
  connect(m_pActionShowSource, &QAction::triggered, this, &CDisassemblyWindow::OnActionShowSourceTriggered);
  connect(m_pActionShowLabels, &QAction::triggered, this, &CDisassemblyWindow::OnActionShowLabelsTriggered);
  connect(m_pActionShowCodeProfile, &QAction::triggered, this, &CDisassemblyWindow::OnActionShowCodeProfileTriggered);
  connect(m_pActionShowInstEncodings, &QAction::triggered, this,
          &CDisassemblyWindow::OnActionShowInstEncodingsTriggered);
  connect(m_pActionExport, &QAction::triggered, this, &CDisassemblyWindow::OnActionExportTriggered);
}

// The "Disassembly Location" dialog: the selected text or the last input to start with,
// the forms that Show.Disassembly resolves as the hint. Empty when cancelled.
QString CDisassemblyWindow::RunGotoDialog() {
  const QString sSelected = GetSelectedText();
  CInputDialog Dialog(this);
  Dialog.SetTitle(m_pActionGotoAddress->text());
  Dialog.setWindowIcon(m_pActionGotoAddress->icon());
  Dialog.groupBox->setTitle(QStringLiteral("Disassembly Location:"));
  Dialog.lineEdit->setText(sSelected.isEmpty() ? m_sLastInput : sSelected);
  Dialog.textEdit->setPlainText(QStringLiteral("Address: \t\t e.g.  0x80000000\nFunction:\t\t e.g.  main\n"
                                               "Label:   \t\t e.g.  $vectors\nRegister:\t\t e.g.  LR"));
  Dialog.textEdit->setReadOnly(true);
  Dialog.frameTextEdit->show();
  return Dialog.GetText();
}

void CDisassemblyWindow::OnActionGotoAddressTriggered() {
  const QString sText = RunGotoDialog();
  // A cancelled dialog leaves m_sLastInput as it was, so the earlier input is offered again the
  // next time.
  if (sText.isEmpty()) {
    m_pActionGotoAddress->setData(0);
    return;
  }
  m_sLastInput = sText;
  ACTION_Perform(ID_SHOW_DISASSEMBLY, sText);
}

// The preference goes through Edit.Preference, whose reaction reaches every window.
void CDisassemblyWindow::OnActionShowSourceTriggered() {
  // Qt switches a checkable action before it emits triggered, so isChecked() is already the new
  // state and is stored as it is. The three handlers below rely on the same order.
  SRCVIEW_EditPreference(this, PREF_SHOW_ASM_SOURCE, m_pActionShowSource->isChecked() ? 1 : 0);
}

void CDisassemblyWindow::OnActionShowLabelsTriggered() {
  SRCVIEW_EditPreference(this, PREF_SHOW_ASM_LABELS, m_pActionShowLabels->isChecked() ? 1 : 0);
}

void CDisassemblyWindow::OnActionShowInstEncodingsTriggered() {
  SRCVIEW_EditPreference(this, PREF_SHOW_ENCODINGS_ASM, m_pActionShowInstEncodings->isChecked() ? 1 : 0);
}

void CDisassemblyWindow::OnActionShowCodeProfileTriggered() {
  SRCVIEW_EditPreference(this, PREF_SHOW_EXEC_COUNTERS_ASM, m_pActionShowCodeProfile->isChecked() ? 1 : 0);
}

void CDisassemblyWindow::OnActionExportTriggered() { ACTION_Trigger(ID_FILE_EXPORT_DISASSEMBLY); }

void CDisassemblyWindow::OnGuiInitComplete() {
  const int aIds[] = {ID_EDIT_COPY, ID_SHOW_SOURCE, ID_BP_SET, ID_BP_CLEAR, ID_BP_ENABLE, ID_BP_DISABLE, ID_BP_EDIT};
  for (int Id : aIds) {
    // An id for which the registry has no action is passed over. Adding an action to a widget ties
    // its shortcut to that widget and does not hand over ownership.
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  }
  addActions({m_pActionSetNextPC, m_pActionRunToCursor, m_pActionShowCodeProfile, m_pActionShowInstEncodings,
              m_pActionGotoPC, m_pActionGotoAddress, m_pActionShowSource, m_pActionShowLabels,
              m_pActionResetCodeProfile, m_pActionExport});
}

// ---------------------------------------------------------------------------------------
// Context menus

void CDisassemblyWindow::contextMenuEvent(QContextMenuEvent* pEvent) {
  ShowContextMenu(GetContextMenuPos(pEvent));
  // An accepted event is not passed on to the parent widget, which could otherwise open a menu of
  // its own.
  pEvent->accept();
}

// Takes a position in window coordinates and hands it to the visible part under it, converted to
// that part's own coordinates. A position outside both parts opens no menu.
void CDisassemblyWindow::ShowContextMenu(QPoint Pos) {
  const auto Contains = [&](QWidget* pPart) {
    return pPart->isVisible() && QRect(pPart->mapTo(this, QPoint(0, 0)), pPart->size()).contains(Pos);
  };
  if (Contains(m_pSideBar)) {
    OnSideBarContextMenuRequested(Pos - m_pSideBar->mapTo(this, QPoint(0, 0)));
  } else if (Contains(m_pTextEditor)) {
    OnContextMenuRequested(Pos - m_pTextEditor->mapTo(this, QPoint(0, 0)));
  }
}

// A menu from the keyboard opens below the selected row, five pixels into the text.
QPoint CDisassemblyWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() != QContextMenuEvent::Mouse && m_SelectedRow >= 0) {
    // With row 12 selected, row 10 at the top and lines of 16 pixels, y is 3 * 16 + 5 = 53, five
    // pixels into the line below the selected one.
    return QPoint(m_pTextEditor->mapTo(this, QPoint(0, 0)).x() + 5,
                  (m_SelectedRow - m_TopRow + 1) * m_LineHeight + 5);
  }
  return mapFromGlobal(pEvent->globalPos());
}

void CDisassemblyWindow::OnSideBarContextMenuRequested(QPoint SidebarPos) {
  // The breakpoint entries act on the row's address; a label or source row gives that of
  // its instruction.
  const I32 Row = m_LineHeight > 0 ? SidebarPos.y() / m_LineHeight : 0;
  // An address of ~0 marks a row that has none; the signal is then not sent, and the menu still
  // opens.
  if (const U64 Addr = GetLineAddr(Row + m_TopRow); Addr != ~0ull) {
    emit InstSelected(Addr);
  }
  // Comes after the signal, so that whatever its receivers change is taken into account, and
  // before the entries are added, because AddEntry leaves out actions that are hidden at that
  // moment.
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  for (int Id : kBreakEntries) AddEntry(pMenu, ACTION_GetQAction(Id));
  AddSeparator(pMenu);
  AddEntry(pMenu, m_pActionShowCodeProfile);
  AddEntry(pMenu, m_pActionResetCodeProfile);
  MENU_SetCheckIcons(pMenu);
  RunMenu(pMenu, m_pSideBar->mapToGlobal(SidebarPos));
}

void CDisassemblyWindow::OnContextMenuRequested(QPoint EditorPos) {
  if (IsEmpty()) return;
  const QString sSelected = GetSelectedText();
  // Has to run before the first AddEntry, which reads the visibility of each action.
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  if (!sSelected.isEmpty()) {
    AddEntry(pMenu, ACTION_GetQAction(ID_EDIT_COPY));
    AddSeparator(pMenu);
  }
  for (int Id : kBreakEntries) AddEntry(pMenu, ACTION_GetQAction(Id));
  AddSeparator(pMenu);
  AddEntry(pMenu, m_pActionSetNextPC);
  AddEntry(pMenu, m_pActionRunToCursor);
  AddSeparator(pMenu);
  AddEntry(pMenu, ACTION_GetQAction(ID_SHOW_SOURCE));
  AddEntry(pMenu, ACTION_GetQAction(ID_SHOW_DATA));
  AddSeparator(pMenu);
  AddEntry(pMenu, m_pActionGotoPC);
  AddEntry(pMenu, m_pActionGotoAddress);
  AddSeparator(pMenu);
  for (QAction* pAction : {m_pActionShowSource, m_pActionShowLabels, m_pActionShowCodeProfile,
                           m_pActionShowInstEncodings}) {
    AddEntry(pMenu, pAction);
  }
  AddSeparator(pMenu);
  AddEntry(pMenu, m_pActionExport);
  RunMenu(pMenu, m_pTextEditor->mapToGlobal(EditorPos));
}

// ---------------------------------------------------------------------------------------
// Pointer: drag selection and tooltips

bool CDisassemblyWindow::IsEscapeKeyOpActive() { return HasTextSelection(); }

// Two equal corners enclose no cells, so setting them ends the text selection that
// IsEscapeKeyOpActive reports.
void CDisassemblyWindow::CancelOperation() {
  SetTextSelection(QPoint(0, 0), QPoint(0, 0));
  Repaint();
}

QPoint CDisassemblyWindow::CellAt(QPoint Pos) const {
  // Adding half a character picks the cell boundary nearest to the pointer: with characters of 8
  // pixels and no scrolling, x = 11 gives (11 + 4) / 8 = 1 and x = 12 gives 2. A width of 0 gives
  // column 0 instead of a division by zero.
  return QPoint(m_CharWidth > 0 ? (Pos.x() + m_pScrollBarH->value() + m_CharWidth / 2) / m_CharWidth : 0,
                LineAtY(Pos.y()));
}

void CDisassemblyWindow::OnEditorMouseMoved(QPoint Pos, Qt::MouseButtons Buttons) {
  if (Buttons & Qt::LeftButton) {
    // Only the moving end follows the pointer; m_SelAnchor stays where it is and has to be set
    // before the drag begins.
    SetTextSelection(m_SelAnchor, CellAt(Pos));
    Repaint();
  }
  // The buttons are passed on so that the tooltip of the selected text can be held back during a
  // drag.
  ShowHoverTooltip(Pos, Buttons);
}

// The text column where the instruction text begins, counting the encodings' column.
int CDisassemblyWindow::GetInstTextColumn(bool WithEncodings) const {
  // Two digits for each byte of the longest instruction and four more columns: with a MaxInstLen
  // of 4 the text moves 2 * 4 + 4 = 12 columns to the right.
  return m_TextColumn + (WithEncodings ? 2 * static_cast<int>(CORE_GetStaticInfo().MaxInstLen) + 4 : 0);
}

// Finds the word under the pointer by the kind of row and the column, then has ShowSymbolTooltip
// look it up. Rows for which no disassembly text can be had are left at once.
void CDisassemblyWindow::ShowHoverTooltip(QPoint Pos, Qt::MouseButtons Buttons) {
  const I32 Line = m_LineHeight > 0 ? Pos.y() / m_LineHeight + m_TopRow : -1;
  const U64 Addr = GetLineAddr(Line);
  const QString sText = Addr != ~0ull ? ANALYSIS_GetDisasmText(Addr) : QString();
  if (sText.isEmpty()) return;
  const int x = Pos.x() + m_pScrollBarH->value();
  const bool WithEncodings = GUI_Pref(PREF_SHOW_ENCODINGS_ASM) != 0;
  const int T = GetInstTextColumn(WithEncodings);
  // Every request passes the column test of ShowSymbolTooltip: the column was checked here.
  const QPoint Far(2147483647, Pos.y());
  const QString sSelected = GetSelectedText();
  // Over the selection, when nothing is being dragged, the selected text's tooltip.
  const auto ShowSelectionTooltip = [&] {
    // Eight pixels around the selection still count as being over it. ShowSymbolTooltip has to
    // come last in the condition, since calling it already schedules a tooltip.
    return Buttons == Qt::NoButton && GetSelectionRect().adjusted(-8, -8, 8, 8).contains(Pos) &&
           ShowSymbolTooltip(Far, sSelected, WithEncodings, kTooltipDelayMs);
  };
  bool IsScheduled = false;
  // Counts from the start of the instruction text, which lies one character further right than T:
  // with T = 20, characters of 8 pixels and x = 240, the column is (240 - 8 - 160) / 8 = 9. An
  // unknown character width gives -1, which no branch below accepts.
  const int OperandCol = m_CharWidth > 0 ? (x - m_CharWidth - T * m_CharWidth) / m_CharWidth : -1;
  if (m_CharWidth > 0 && IsAnnotationLine(Line)) {
    // A label or source row shows its own text from column 0, without the address and
    // mnemonic columns of an instruction: its word under the pointer, or the selection.
    if (!sSelected.isEmpty()) {
      IsScheduled = ShowSelectionTooltip();
    } else {
      // The index has no range check here and relies on IsAnnotationLine having accepted the row.
      // The reference points into the line store, so the store must not be rebuilt while it is in
      // use.
      const QString& sRow = GetLineStore().Lines[static_cast<size_t>(Line)].Text;
      if (const int Col = x / m_CharWidth; Col < sRow.size()) {
        int Start = 0, Length = 0;
        CTOK_GetWordAt(sRow, Col, &Start, &Length);
        IsScheduled = ShowSymbolTooltip(Far, sRow.mid(Start, Length), WithEncodings, kTooltipDelayMs);
      }
    }
  } else if (m_CharWidth > 0 && OperandCol >= MaxMnemonicLen()) {
    if (!sSelected.isEmpty()) {
      IsScheduled = ShowSelectionTooltip();
    } else {
      // Over the comment (from its column on) its word; before it the operand under the
      // pointer, as in an instruction without a comment.
      const int Semicolon = static_cast<int>(sText.indexOf(QLatin1Char(';')));
      // The 45 is the column to which DASM_AlignComment moves a comment, so the two have to change
      // together. A negative result means that the pointer is still before the comment.
      const int CommentCol = x / m_CharWidth - T - 45;
      if (Semicolon >= 0 && CommentCol >= 0) {
        const QString sComment = sText.mid(Semicolon + 1);
        int Start = 0, Length = 0;
        TEXT_FindWordAt(sComment, CommentCol, &Start, &Length);
        ShowSymbolTooltip(Far, sComment.mid(Start, Length), WithEncodings, kTooltipDelayMs);
        return;
      }
      // In the text itself the comment may follow the operands more closely than on screen.
      // Without this cut, a pointer in the blanks before the comment column could pick up a word
      // of the comment.
      const QString sOperands = Semicolon >= 0 ? sText.left(Semicolon) : sText;
      int Start = 0, Length = 0;
      CTOK_GetWordAt(sOperands, OperandCol, &Start, &Length);
      IsScheduled = ShowSymbolTooltip(Far, sOperands.mid(Start, Length), WithEncodings, kTooltipDelayMs);
    }
  }
  // When nothing new was scheduled, a tooltip from an earlier pointer position would otherwise
  // stay.
  if (!IsScheduled) CToolTip::GetInstance()->Dismiss();
}

// Does the same for a single text whose left edge and character width the caller supplies, without
// using the rows, scroll position or selection of this window.
void CDisassemblyWindow::ShowTooltipDelayed(QPoint Pos, int LineX, int CharWidth, bool WithEncodings,
                                            const QString& sText) {
  // With LineX = 40, characters of 8 pixels and the instruction text at column 20, x = 280 gives
  // 240 / 8 - 20 = 10. A pointer left of the line gives -1 and so finds no word.
  const int Col = CharWidth > 0 && Pos.x() >= LineX ? (Pos.x() - LineX) / CharWidth - GetInstTextColumn(WithEncodings) : -1;
  bool IsScheduled = false;
  if (Col >= MaxMnemonicLen() && Col < sText.size()) {
    int Start = 0, Length = 0;
    CTOK_GetWordAt(sText, Col, &Start, &Length);
    // The column was checked here: the request passes the column test of ShowSymbolTooltip.
    IsScheduled = ShowSymbolTooltip(QPoint(2147483647, Pos.y()), sText.mid(Start, Length), WithEncodings,
                                    kTooltipDelayMs);
  }
  if (!IsScheduled) CToolTip::GetInstance()->Dismiss();
}

// Returns true once a tooltip has been requested; the callers use false to dismiss the current
// one. Registers are tried before symbols, so a name that is both gets the register's tooltip.
bool CDisassemblyWindow::ShowSymbolTooltip(QPoint Pos, const QString& sName, bool WithEncodings, int DelayMs) {
  if (sName.isEmpty()) return false;
  if (CSourceWindow::ShowRegisterTooltip(sName, DelayMs)) return true;
  // Applies to symbols only, since register names have been dealt with above. With the instruction
  // text at column 20, 8 mnemonic columns and characters of 8 pixels, symbols are looked up from x
  // = 224 on.
  if (Pos.x() < (GetInstTextColumn(WithEncodings) + MaxMnemonicLen()) * m_CharWidth) return false;
  CSymbol Symbol = EXPR_Evaluate(sName, CSrcLoc());
  // A symbol that is out of scope is recognized by its value text; replacing it with an empty
  // symbol lets the validity test below turn it away.
  if (Symbol.GetValueText(1, false) == QLatin1String("<outofscope>")) Symbol = CSymbol();
  if (!Symbol.IsValid()) return false;
  // The tooltip goes to the cursor and not to Pos, because callers that have checked the column
  // themselves pass the largest int as x.
  CSourceWindow::ShowSymbolTooltip(Symbol, QCursor::pos(), DelayMs);
  return true;
}

// ---------------------------------------------------------------------------------------
// Focus, visibility and device events

void CDisassemblyWindow::OnFocusChanged(bool HasFocus) {
  if (HasFocus) {
    m_pTextEditor->setFocus();
    Repaint();
  }
  const U64 Selected = GetSelectedAddr();
  // Sent when focus is gained and also when it is lost. With no address selected, m_PcLineAddr
  // takes its place.
  emit InstSelected(Selected != ~0ull ? Selected : m_PcLineAddr);
  CWindow::OnFocusChanged(HasFocus);
}

void CDisassemblyWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) Repaint();
  CWindow::OnVisibilityChanged(Visible);
}

void CDisassemblyWindow::OnDeviceConfigParamChanged(int ParamID, int) {
  if (ParamID == 9) {  // byte order
    StartWorkTimer();
    m_pTextEditor->viewport()->update();
  }
}

void CDisassemblyWindow::OnDeviceTPStateChanged() { UpdateSidebar(); }

// Memory or registers written: the code shown may have changed.
void CDisassemblyWindow::OnDeviceWriteAccess(bool) {
  CheckCoreState();
  // An empty window shows no code that the write could have made out of date.
  if (!IsEmpty()) Reload();
}

void CDisassemblyWindow::OnDeviceStartInstTraceDone() {
  // The timer started here runs until OnDeviceStopInstTraceDone stops it; a side bar without a
  // timer is left alone.
  if (m_pSideBar->pUpdateTimer != nullptr) m_pSideBar->pUpdateTimer->start();
}

void CDisassemblyWindow::OnDeviceStopInstTraceDone() {
  if (m_pSideBar->pUpdateTimer != nullptr) m_pSideBar->pUpdateTimer->stop();
}

// ---------------------------------------------------------------------------------------
// User settings

QList<int> CDisassemblyWindow::GetUserSettings() {
  // The list starts with the base class's ids, since this override would otherwise hide the
  // settings that CWindow handles.
  QList<int> aIds = CWindow::GetUserSettings();
  aIds << USER_SETTING_EXEC_COUNTERS_SHOWN << USER_SETTING_INST_ENCODINGS_SHOWN;
  return aIds;
}

int CDisassemblyWindow::GetUserSetting(const QString& sName) {
  if (sName == QLatin1String(kExecCountersKey)) return USER_SETTING_EXEC_COUNTERS_SHOWN;
  if (sName == QLatin1String(kInstEncodingsKey)) return USER_SETTING_INST_ENCODINGS_SHOWN;
  return CWindow::GetUserSetting(sName);
}

// The reverse of GetUserSetting: both have to pair the same ids and keys, and both leave anything
// else to CWindow.
QString CDisassemblyWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_EXEC_COUNTERS_SHOWN) return QLatin1String(kExecCountersKey);
  if (Setting == USER_SETTING_INST_ENCODINGS_SHOWN) return QLatin1String(kInstEncodingsKey);
  return CWindow::GetUserSettingName(Setting);
}

QString CDisassemblyWindow::GetUserSettingValueStr(int Setting) {
  // The value is read from the preference, so the window keeps no copy that could differ. It is
  // written as a number, such as "1", which SetUserSetting has to be able to read back as a
  // boolean.
  if (Setting == USER_SETTING_EXEC_COUNTERS_SHOWN) return QString::number(GUI_Pref(PREF_SHOW_EXEC_COUNTERS_ASM));
  if (Setting == USER_SETTING_INST_ENCODINGS_SHOWN) return QString::number(GUI_Pref(PREF_SHOW_ENCODINGS_ASM));
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CDisassemblyWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  const bool IsCounters = sName == QLatin1String(kExecCountersKey);
  // Past this line the name is one of the two keys, so IsCounters being false means the encodings.
  if (!IsCounters && sName != QLatin1String(kInstEncodingsKey)) return CWindow::SetUserSetting(sName, sValue);
  bool Ok = false;
  const bool IsOn = TEXT_ParseBool(sValue.trimmed(), &Ok);
  // A text that is not a boolean is refused before the preference is touched, so the current
  // setting stays.
  if (!Ok) return false;
  // Uses the same route as the menu actions, so a value set by name reaches the other windows as a
  // click does.
  SRCVIEW_EditPreference(this, IsCounters ? PREF_SHOW_EXEC_COUNTERS_ASM : PREF_SHOW_ENCODINGS_ASM, IsOn ? 1 : 0);
  return true;
}
