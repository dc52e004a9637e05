// The source window's routing of mouse events, its four context menus (tab bar, side
// bar, header bar, editor), the cursor position published to the other windows, and
// the states, texts, shortcuts and arguments of the actions that follow the cursor,
// the program counter and the target.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/EditActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "gui/Menus.h"
#include "gui/ToolTip.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/source/SideBar.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace BreakCommandIds;
using namespace EditCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;

// Ids passed to the ACTION_ functions and used as keys in HiddenEntries(). They have to agree with
// the ids the action registry uses. A mismatch shows up as a missing menu entry rather than an
// error, because AddEntry silently skips a null action.
enum : int {
  ID_FILE_CLOSE = 6,
  ID_FILE_CLOSE_ALL_BUT_THIS = 8,
  ID_FILE_CLOSE_ALL_UNEDITED = 9,
  ID_FILE_SELECT_IN_EXPLORER = 10,
  ID_FILE_LOCATE = 11,
  ID_FIND_TEXT = 29,
  ID_SRC_OPEN_INCLUDE_FILE = 280,
  ID_SRC_BREAK_ON_CHANGE = 279,
  ID_SRC_GOTO_HEADER_FILE = 264,
  ID_SRC_SET_NEXT_STATEMENT = 266,
  ID_SRC_SET_NEXT_PC = 267,
  ID_SRC_EXPAND_LINE = 269,
  ID_SRC_COLLAPSE_LINE = 271,
};

// The symbol commands whose entries the word under the cursor shows or hides.
const int kWordActions[] = {ID_SHOW_DEFINITION, ID_SHOW_DECLARATION, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP,
                            ID_SHOW_CALL_GRAPH, ID_WATCH_ADD, ID_WATCH_QUICK, ID_SRC_BREAK_ON_CHANGE};

// Entries that the action-state update hid stay out of the window's menus. The shared
// actions of the main window keep their menu items: their visibility stays as it is.
QHash<int, bool>& HiddenEntries() {
  // One table serves every source window, keyed by command id. UpdateActions and UpdateFileActions
  // rewrite their keys from the current cursor, and a key keeps its value until the next such
  // update, so a menu must refresh the actions before it adds entries.
  static QHash<int, bool> s_Hidden;
  return s_Hidden;
}

// An action without a registry id is judged by its own visibility alone. With an id, the hidden
// table is consulted as well, and an id that was not recorded there counts as shown. A null action
// is skipped, so callers can pass the result of a lookup unchecked.
void AddEntry(QMenu* pMenu, QAction* pAction) {
  if (pAction == nullptr) return;
  const int Id = ACTION_GetIdOfQAction(pAction);
  if (!pAction->isVisible() || (Id >= 0 && HiddenEntries().value(Id, false))) return;
  pMenu->addAction(pAction);
}

void AddEntry(QMenu* pMenu, int Id) { AddEntry(pMenu, ACTION_GetQAction(Id)); }

// A separator only between entries.
void AddSeparator(QMenu* pMenu) {
  // Skipping a separator at the top or directly after another one means a group whose entries were
  // all dropped leaves no double line. It also means that a menu without any entry stays truly
  // empty, which RunMenu relies on to suppress it.
  const QList<QAction*> aActions = pMenu->actions();
  if (!aActions.isEmpty() && !aActions.last()->isSeparator()) pMenu->addSeparator();
}

// An empty key sequence takes the shortcut away from the action without disabling it.
// UpdateActions uses this to let just one action of a pair own a key at a time.
void SetShortcutOf(QAction* pAction, int Id, bool Has) {
  if (pAction != nullptr) pAction->setShortcut(Has ? QKeySequence(ACTION_GetShortcut(Id)) : QKeySequence());
}

bool IsConnectedAndHalted() {
  CDevice* pDevice = CDevice::GetInstance();
  return pDevice->IsConnected() && pDevice->IsHaltedPublished();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pointer routing

bool CSourceWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The filter sees an event before the watched widget does. During a press the editor therefore
  // still holds the old cursor and selection, which OnEditorClicked depends on to recognise a
  // press on text that was already selected.
  QWidget* pCanvas = m_pEditor->GetCanvas();
  const bool IsEditor = pWatched == m_pEditor || pWatched == pCanvas;
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
      if (IsEditor || pWatched == m_pTabWidget->tabBar() || pWatched == this) {
        OnMouseButtonClicked(pWatched, static_cast<QMouseEvent*>(pEvent));
      }
      break;
    case QEvent::MouseButtonRelease:
      if (IsEditor || pWatched == this) {
        OnMouseButtonReleased(pWatched, static_cast<QMouseEvent*>(pEvent));
        // The side bar is refreshed for releases on the canvas, not for those on the editor frame
        // or the window itself.
        if (pWatched == pCanvas) UpdateSidebar();
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (IsEditor || pWatched == this) OnMouseButtonDoubleClicked(pWatched, static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseMove:
      if (IsEditor) OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::Leave:
      if (pWatched == this) CToolTip::GetInstance()->Dismiss();
      break;
    case QEvent::Wheel:
      // The result decides whether the canvas sees the wheel. True means Ctrl zoomed the font and
      // the event ends here; false lets the canvas scroll as usual. Either way the base class
      // filter is bypassed.
      if (pWatched == pCanvas) return OnMouseWheelScrolled(pWatched, static_cast<QWheelEvent*>(pEvent));
      break;
    default: break;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

void CSourceWindow::OnMouseButtonClicked(QObject* pSource, QMouseEvent* pEvent) {
  // A press ends both the tip on screen and the one still waiting for its delay, so nothing pops
  // up over the click. The press position is kept because ShowTooltipDelayed holds tips back near
  // it and StartDrag measures the drag distance from it.
  m_pTooltipDelayTimer->stop();
  CToolTip::GetInstance()->Dismiss();
  m_LastPressPos = pEvent->position().toPoint();
  if (pSource == m_pEditor->GetCanvas()) {
    OnEditorClicked(m_LastPressPos, static_cast<int>(pEvent->button()));
  } else if (pSource == m_pTabWidget->tabBar()) {
    OnTabBarClicked(m_LastPressPos, static_cast<int>(pEvent->button()));
  }
  // Presses on the tab bar end here too, so after choosing a tab the keyboard goes straight to the
  // text.
  if (m_pEditor != nullptr) {
    m_pEditor->GetCanvas()->setFocus();
  } else {
    setFocus();
  }
}

void CSourceWindow::OnMouseButtonReleased(QObject*, QMouseEvent*) {
  // A drag that did not start before the button came up is given up. With a selection present the
  // tooltip timer is started as well, so that its value can appear without a further pointer move;
  // an interval of 0 is replaced by 200 ms.
  m_IsDragArmed = false;
  if (m_pEditor->HasSelection()) {
    m_pTooltipDelayTimer->start(m_pTooltipDelayTimer->interval() > 0 ? m_pTooltipDelayTimer->interval() : 200);
  }
}

// ---------------------------------------------------------------------------------------
// Context menus

void CSourceWindow::contextMenuEvent(QContextMenuEvent* pEvent) {
  // The position is in window coordinates, which is what ShowContextMenu needs for its hit tests.
  ShowContextMenu(GetContextMenuPos(pEvent));
  pEvent->accept();
}

void CSourceWindow::ShowContextMenu(QPoint Pos) {
  // Both helpers map a part's origin into the window. For a part at (0, 30) of size 200 x 20, the
  // window position (10, 45) is inside, and Local turns it into (10, 15). Hidden parts do not
  // match, whatever geometry they still have.
  const auto Contains = [&](QWidget* pPart) {
    return pPart->isVisible() && QRect(pPart->mapTo(this, QPoint(0, 0)), pPart->size()).contains(Pos);
  };
  const auto Local = [&](QWidget* pPart) { return Pos - pPart->mapTo(this, QPoint(0, 0)); };
  QTabBar* pTabBar = m_pTabWidget->tabBar();
  // The parts are tested in this order and the first hit wins. A position outside all four opens
  // no menu.
  if (Contains(pTabBar)) {
    OnTabBarContextMenuRequested(Local(pTabBar));
  } else if (Contains(m_pSideBar)) {
    OnSideBarContextMenuRequested(Local(m_pSideBar));
  } else if (Contains(m_pHeaderBar)) {
    OnHeaderBarContextMenuRequested(Local(m_pHeaderBar));
  } else if (Contains(m_pEditor)) {
    OnContextMenuRequested(Local(m_pEditor));
  }
}

QPoint CSourceWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  const QPoint Cursor = m_pEditor->GetCursorTextPos();
  // A menu asked for from the keyboard opens at the text cursor instead of the mouse pointer.
  // GetWindowPos yields the top of the cursor's row, and adding one row height puts the menu below
  // it so the line stays readable. With the cursor at (0, 0) or on a negative row, the event's own
  // position is used.
  if (pEvent->reason() != QContextMenuEvent::Mouse && Cursor != QPoint(0, 0) && Cursor.y() >= 0) {
    return GetWindowPos(Cursor) + QPoint(0, m_pEditor->GetRowHeight());
  }
  return mapFromGlobal(pEvent->globalPos());
}

void CSourceWindow::RunMenu(QMenu* pMenu, const QPoint& GlobalPos) {
  // The menu is owned by this function from here on: it is deleted even when it was empty and not
  // shown, so callers must not touch it after the call.
  if (!pMenu->actions().isEmpty()) MENU_Exec(pMenu, GlobalPos);
  delete pMenu;
}

void CSourceWindow::OnTabBarContextMenuRequested(QPoint Pos) {
  // This has to come before the entries are added, because AddEntry reads the visibility and the
  // hidden table that the update writes.
  UpdateActions();
  QTabBar* pTabBar = m_pTabWidget->tabBar();
  auto* pMenu = new CPopupMenu(this);
  AddEntry(pMenu, ID_FILE_CLOSE);
  AddEntry(pMenu, ID_FILE_CLOSE_ALL_BUT_THIS);
  const SRC_DOCUMENT& Doc = GetFile(pTabBar->tabAt(Pos));
  // A document whose path is a file on disk can be shown in the file manager; otherwise the user
  // is offered to locate it. The argument of both commands is the active document's path, set by
  // UpdateFileActions. A right press on a tab makes that tab current first, in OnTabBarClicked, so
  // the command and the tab agree.
  AddEntry(pMenu, QFileInfo(Doc.sFilePath).isFile() ? ID_FILE_SELECT_IN_EXPLORER : ID_FILE_LOCATE);
  AddSeparator(pMenu);
  AddEntry(pMenu, ID_FILE_CLOSE_ALL_UNEDITED);
  MENU_SetCheckIcons(pMenu);
  RunMenu(pMenu, pTabBar->mapToGlobal(Pos));
}

void CSourceWindow::OnSideBarContextMenuRequested(QPoint Pos) {
  // While this flag is set, OnTooltipDelayTimerTimeout returns at once, so no tooltip covers the
  // open menu. It has to be cleared again on the way out or tooltips would stay off.
  m_IsContextMenuOpen = true;
  // The row follows from the height: with rows of 18 pixels, y = 45 gives row 2. A height of 0
  // would divide by zero and gives -1 instead, which leads to a menu without breakpoint entries.
  const int Row = m_pSideBar->RowHeight > 0 ? Pos.y() / m_pSideBar->RowHeight : -1;
  // An address of all ones stands for a row without code. Such rows, and rows missing from the
  // table, get the code profile entries alone.
  const bool HasAddr = Row >= 0 && m_pSideBar->RowAddrRanges.contains(Row) &&
                       m_pSideBar->RowAddrRanges.value(Row).Addr != ~0ull;
  m_pSideBar->pToolTipDelayTimer->stop();
  CToolTip::GetInstance()->Dismiss();
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  if (HasAddr) {
    // Set and clear commands are all offered to AddEntry, and the current visibility of each
    // action decides which of them appear.
    for (int Id : {ID_BP_CLEAR, ID_TP_CLEAR_START, ID_TP_CLEAR_STOP, ID_BP_SET, ID_BP_EDIT, ID_TP_SET_START,
                   ID_TP_SET_STOP}) {
      AddEntry(pMenu, Id);
    }
    AddSeparator(pMenu);
  }
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcShowCodeProfile")));
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcResetCodeProfile")));
  MENU_SetCheckIcons(pMenu);
  RunMenu(pMenu, m_pSideBar->mapToGlobal(Pos));
  m_IsContextMenuOpen = false;
}

void CSourceWindow::OnHeaderBarContextMenuRequested(QPoint Pos) {
  m_IsContextMenuOpen = true;
  // The one menu of the window whose check box is the style's own.
  CPopupMenu Menu(this);
  Menu.addAction(GetAction(QStringLiteral("actionSrcLockHeaderBar")));
  Menu.exec(m_pHeaderBar->mapToGlobal(Pos));
  m_IsContextMenuOpen = false;
}

void CSourceWindow::OnContextMenuRequested(QPoint EditorPos) {
  UpdateActions();
  m_IsContextMenuOpen = true;
  // Forgetting the press position lets tooltips appear again where the menu was opened, since
  // ShowTooltipDelayed holds them back close to the last press.
  m_LastPressPos = QPoint(0, 0);
  // The menu acts on the row of the text cursor, not on the row under the position it was opened
  // at.
  const int R = m_pEditor->GetCursorTextPos().y();
  const EDITOR_ROW& Row = m_pEditor->GetRow(R);
  // An instruction row stores its distance to the source line that owns it. An instruction at row
  // 14 with an OwnerOffset of 3 belongs to the line at row 11, and expanding or collapsing applies
  // to that row.
  const int L = Row.IsSrcLine ? R : R - Row.OwnerOffset;
  const EDITOR_ROW& Line = m_pEditor->GetRow(L);
  auto* pMenu = new CPopupMenu(this);
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcOpenIncludeFile")));
  AddSeparator(pMenu);
  const int aBreakIds[] = {ID_BP_CLEAR, ID_TP_CLEAR_START, ID_TP_CLEAR_STOP, ID_BP_SET,
                           ID_BP_EDIT,  ID_SRC_BREAK_ON_CHANGE, ID_TP_SET_START, ID_TP_SET_STOP};
  for (int Id : aBreakIds) {
    AddEntry(pMenu, Id);
  }
  AddSeparator(pMenu);
  // A source row offers the next statement, an instruction row the next program counter.
  // UpdateActions hides both unless the target is halted and the line has code.
  AddEntry(pMenu, GetAction(Row.IsSrcLine ? QStringLiteral("actionSrcSetNextStmnt") : QStringLiteral("actionSrcSetNextPC")));
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcRunToCursor")));
  AddSeparator(pMenu);
  for (int Id : {ID_SHOW_DEFINITION, ID_SHOW_DECLARATION, ID_SHOW_DISASSEMBLY, ID_SHOW_DATA, ID_SHOW_CALL_GRAPH,
                 ID_SHOW_MEMORY_MAP}) {
    AddEntry(pMenu, Id);
  }
  AddSeparator(pMenu);
  for (int Id : {ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD}) AddEntry(pMenu, Id);
  AddSeparator(pMenu);
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcShowPC")));
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcShowLine")));
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcGotoHeaderFile")));
  AddEntry(pMenu, ID_FIND_TEXT);
  AddSeparator(pMenu);
  // Expansion entries need a line that has something to expand. Single-line expand and collapse
  // exclude each other, while the two commands for all lines can appear together when some lines
  // are open and others closed.
  if (m_pEditor->IsRowExpandable(L)) {
    AddEntry(pMenu, GetAction(Line.IsExpanded ? QStringLiteral("actionSrcCollapseLine") : QStringLiteral("actionSrcExpandLine")));
    if (!m_pEditor->AreAllLinesExpanded()) AddEntry(pMenu, GetAction(QStringLiteral("actionSrcExpandAllLines")));
    if (!m_pEditor->AreAllLinesCollapsed()) AddEntry(pMenu, GetAction(QStringLiteral("actionSrcCollapseAllLines")));
    AddSeparator(pMenu);
  }
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcCut")));
  AddEntry(pMenu, ID_EDIT_COPY);
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcPaste")));
  AddSeparator(pMenu);
  QMenu* pLineNumbers = CreateLineNumberMenu(pMenu);
  MENU_SetCheckIcons(pLineNumbers);
  pMenu->addMenu(pLineNumbers);
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcShowCodeProfile")));
  AddEntry(pMenu, GetAction(QStringLiteral("actionSrcShowInstEncodings")));
  MENU_SetCheckIcons(pMenu);
  RunMenu(pMenu, m_pEditor->mapToGlobal(EditorPos));
  m_IsContextMenuOpen = false;
}

// ---------------------------------------------------------------------------------------
// Cursor and action states

void CSourceWindow::OnCursorPositionChanged() {
  const QPoint P = m_pEditor->GetCursorTextPos();
  const EDITOR_ROW& Row = m_pEditor->GetRow(P.y());
  // The location is published to other windows when the focus is in this window. A cursor moved
  // while the user works elsewhere still refreshes the status text, side bar and actions below,
  // but does not make other windows follow it.
  if (Row.TextOffset >= 0 && (hasFocus() || isAncestorOf(QApplication::focusWidget()))) {
    if (Row.IsSrcLine) {
      // The column is clamped before the cast, since a negative value would turn into a huge
      // unsigned number.
      emit SrcLocSelected(CSrcLoc{m_pEditor->GetShownFileNo(), static_cast<U32>(Row.DocLine),
                                  static_cast<U32>(std::max(0, P.x())), 0},
                          0);
    } else {
      emit InstSelected(Row.Addr);
    }
  }
  emit StatusTextChanged();
  UpdateSidebar();
  UpdateActions();
}

void CSourceWindow::OnEditorCursorMoved() {
  emit StatusTextChanged();
  SelectCursorFunction();
}

void CSourceWindow::OnGuiInitComplete() {
  // A shortcut works through the widgets its action was added to, so the window's own actions and
  // the shared ones listed here are attached to it. Ids without an action are skipped.
  for (QAction* pAction : std::as_const(m_aActions)) addAction(pAction);
  const int aIds[] = {ID_EDIT_COPY, ID_FIND_TEXT,  ID_SHOW_CALL_GRAPH, ID_DATA_GRAPH_ADD, ID_BP_SET,
                      ID_BP_CLEAR,  ID_BP_ENABLE, ID_BP_DISABLE,      ID_BP_EDIT};
  for (int Id : aIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  }
}

void CSourceWindow::UpdateActions() {
  // Runs before the menus built with AddEntry and after changes of cursor, selection or tab. It
  // brings visibility, check marks, shortcuts and stored arguments in line with the current state.
  // Commands run later with the arguments stored here, so a state change that does not lead to
  // this call leaves them outdated.
  QAction* pLock = GetAction(QStringLiteral("actionSrcLockHeaderBar"));
  QAction* pEncodings = GetAction(QStringLiteral("actionSrcShowInstEncodings"));
  for (QAction* pAction : {pLock, pEncodings}) {
    pAction->setVisible(true);
    pAction->setEnabled(true);
  }
  pLock->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_LOCK_HEADER_BAR]) != 0);
  pEncodings->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_SRC]) != 0);

  // Run control.
  const QPoint Cursor = m_pEditor->GetCursorTextPos();
  const EDITOR_ROW& CursorRow = m_pEditor->GetRow(Cursor.y());
  const U32 F = m_pEditor->GetShownFileNo();
  bool HasCode = false;
  // Rows without a document line skip the query and count as having no code. The query reads the
  // debug information, so it runs in a block of its own together with the lock.
  if (CursorRow.DocLine > 0) {
    ELFWRAP_LOCK();
    HasCode = ELFWRAP_SrcLineHasCode(CSrcLoc{F, static_cast<U32>(CursorRow.DocLine), 0, 0});
  }
  CDevice* pDevice = CDevice::GetInstance();
  // A disconnected target does not count as running. Showing the program counter therefore stays
  // available offline while m_PcLoc is valid, whereas the run commands below need a connected and
  // halted target.
  const bool IsRunning = pDevice->IsConnected() && !pDevice->IsHaltedPublished();
  QAction* pShowPC = GetAction(QStringLiteral("actionSrcShowPC"));
  pShowPC->setVisible(!IsRunning && m_PcLoc.IsValid());
  pShowPC->setEnabled(!IsRunning && m_PcLoc.IsValid());
  const bool CanRun = IsConnectedAndHalted() && HasCode;
  QAction* pSetNextStmnt = GetAction(QStringLiteral("actionSrcSetNextStmnt"));
  QAction* pSetNextPC = GetAction(QStringLiteral("actionSrcSetNextPC"));
  for (QAction* pAction : {pSetNextStmnt, pSetNextPC, GetAction(QStringLiteral("actionSrcRunToCursor"))}) {
    pAction->setVisible(CanRun);
    pAction->setEnabled(CanRun);
  }
  const int FocusRow = m_pEditor->GetFocusRow();
  const EDITOR_ROW& Focus = m_pEditor->GetRow(FocusRow);
  // The focused row decides which of the two actions holds its shortcut. If both ids are bound to
  // the same key, Qt would find it ambiguous and trigger neither action, so one of them has to
  // give it up.
  SetShortcutOf(pSetNextStmnt, ID_SRC_SET_NEXT_STATEMENT, Focus.IsSrcLine != 0);
  SetShortcutOf(pSetNextPC, ID_SRC_SET_NEXT_PC, Focus.IsSrcLine == 0);

  // Expansion.
  const bool E = SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXP_IDNICATORS]) != 0;
  // As in the editor's menu, an instruction row is traced back to its owning source line, whose
  // expansion state counts.
  const int LineRow = Focus.IsSrcLine ? FocusRow : FocusRow - Focus.OwnerOffset;
  const EDITOR_ROW& Line = m_pEditor->GetRow(LineRow);
  const bool OwnCode = m_pEditor->IsRowExpandable(LineRow);
  QAction* pExpand = GetAction(QStringLiteral("actionSrcExpandLine"));
  QAction* pCollapse = GetAction(QStringLiteral("actionSrcCollapseLine"));
  pExpand->setEnabled(OwnCode && E);
  pCollapse->setEnabled(OwnCode && E);
  for (const char* sName : {"actionSrcExpandAllLines", "actionSrcCollapseAllLines"}) {
    GetAction(QString::fromLatin1(sName))->setEnabled(E);
  }
  for (const char* sName : {"actionSrcExpandLine", "actionSrcCollapseLine", "actionSrcExpandAllLines",
                            "actionSrcCollapseAllLines"}) {
    GetAction(QString::fromLatin1(sName))->setVisible(E);
  }
  // Expand holds its shortcut on a closed line and collapse on an open one. On a line that cannot
  // be expanded neither does.
  SetShortcutOf(pExpand, ID_SRC_EXPAND_LINE, OwnCode && !Line.IsExpanded);
  SetShortcutOf(pCollapse, ID_SRC_COLLAPSE_LINE, OwnCode && Line.IsExpanded);

  // Symbol actions.
  const QString sWord = GetSelectedTextOrWordUnderCursor();
  // The word is resolved in the scope of the cursor position, so that the same identifier in
  // another function can lead to another symbol. An empty result hides and disables the word
  // commands and clears their arguments, so they cannot run on the previous word.
  const QString W = sWord.isEmpty() ? QString()
                                    : EXPR_ResolveScopedName(sWord, CSrcLoc{F, static_cast<U32>(std::max(0, CursorRow.DocLine)),
                                                                            static_cast<U32>(std::max(0, Cursor.x())), 0});
  for (int Id : kWordActions) {
    HiddenEntries()[Id] = W.isEmpty();
    if (W.isEmpty()) {
      ACTION_ClearArgs(Id);
    } else {
      ACTION_SetArgValues(Id, W);
    }
    if (QAction* pAction = ACTION_GetQAction(Id)) pAction->setEnabled(!W.isEmpty());
  }
  const U64 FocusAddr = m_pEditor->GetRowAddr(FocusRow);
  HiddenEntries()[ID_SHOW_DISASSEMBLY] = FocusAddr == ~0ull;
  if (FocusAddr == ~0ull) {
    ACTION_ClearArgs(ID_SHOW_DISASSEMBLY);
  } else {
    // The address is padded to the core's width, two digits per byte: an AddrSize of 8 gives 16
    // digits. A size of 0 is treated as 4 bytes, giving 8 digits.
    const U32 Bytes = CORE_GetStaticInfo().AddrSize != 0 ? CORE_GetStaticInfo().AddrSize : 4;
    ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, TEXT_FormatHex(FocusAddr, static_cast<int>(Bytes * 2), true));
  }
  if (QAction* pAction = ACTION_GetQAction(ID_SHOW_DISASSEMBLY)) pAction->setEnabled(FocusAddr != ~0ull);

  // The header switch depends on the active document rather than on the cursor, so it is left out
  // of this frequent update.
  UpdateFileActions(false);

  // Code profile.
  const I64 Source = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]);
  // Trace source 1 asks for capability 3, source 2 for capability 4, and any other value for
  // capability 5. A result of 0 removes both code profile entries.
  const bool HasTrace = pDevice->GetCapability(Source == 1 ? 3 : (Source == 2 ? 4 : 5)) != 0;
  for (const char* sName : {"actionSrcShowCodeProfile", "actionSrcResetCodeProfile"}) {
    GetAction(QString::fromLatin1(sName))->setVisible(HasTrace);
    GetAction(QString::fromLatin1(sName))->setEnabled(HasTrace);
  }
  GetAction(QStringLiteral("actionSrcShowCodeProfile"))
      ->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]) != 0);

  // Copy.
  ACTION_SetArgValues(ID_EDIT_COPY, m_pEditor->GetSelectedText());
}

// The include file under the cursor and, with the header switch, the header or
// implementation file of the shown document.
void CSourceWindow::UpdateFileActions(bool WithHeaderSwitch) {
  QString sInclude;
  const QString sUnderCursor = GetFileNameUnderCursor();
  if (!sUnderCursor.isEmpty()) {
    // A name that the source file table does not know yields an id of all ones and is treated like
    // no name at all. For a known file, the argument and the menu text carry the file name without
    // its directory.
    const U32 Id = ELFWRAP_GetSrcFileId(sUnderCursor);
    if (Id != ~0u) sInclude = FILE_GetFileName(ELFWRAP_GetSrcFilePath(Id));
  }
  // Without an include name the entry leaves the menu; the action stays enabled so that its
  // shortcut reports that no include file is named.
  QAction* pInclude = GetAction(QStringLiteral("actionSrcOpenIncludeFile"));
  HiddenEntries()[ID_SRC_OPEN_INCLUDE_FILE] = sInclude.isEmpty();
  if (!sInclude.isEmpty()) {
    ACTION_SetArgValues(ID_SRC_OPEN_INCLUDE_FILE, sInclude);
    pInclude->setText(QStringLiteral("Open ") + sInclude);
  } else {
    ACTION_ClearArgs(ID_SRC_OPEN_INCLUDE_FILE);
    pInclude->setText(QStringLiteral("Open Incl&ude File"));
  }
  if (WithHeaderSwitch) {
    const bool IsHeader = FILE_IsHeaderFile(GetActiveFile().sFileName);
    // The target is the counterpart of the active document: the implementation file for a header,
    // the header for anything else. An empty path means that no counterpart was found; the
    // argument is then cleared and the action hidden.
    const QString T = IsHeader ? GetImplFilePath() : GetHeaderFilePath();
    QAction* pHeader = GetAction(QStringLiteral("actionSrcGotoHeaderFile"));
    pHeader->setText(IsHeader ? QStringLiteral("Go To &Implementation File") : QStringLiteral("Go To &Header File"));
    if (T.isEmpty()) {
      ACTION_ClearArgs(ID_SRC_GOTO_HEADER_FILE);
    } else {
      ACTION_SetArgValues(ID_SRC_GOTO_HEADER_FILE, T);
    }
    pHeader->setVisible(!T.isEmpty());
  }
  // Both commands act on the active document, so the path is renewed on each call.
  const QString sPath = GetActiveFile().sFilePath;
  ACTION_SetArgValues(ID_FILE_SELECT_IN_EXPLORER, sPath);
  ACTION_SetArgValues(ID_FILE_LOCATE, sPath);
}
