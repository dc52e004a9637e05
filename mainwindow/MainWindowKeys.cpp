// The keys, Escape and context menus that belong to no single debug window: the main
// window sees every event of the application and dispatches the alternative keys of
// the command table, Alt+Shift+S, Ctrl+Tab and Escape, routes a context-menu event to
// the window under the pointer, and checks the project and program files when the
// application regains the focus.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ScriptHost.h"
#include "gui/Dialog.h"
#include "gui/GuiUtil.h"
#include "gui/ToolTip.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "project/Project.h"
#include "views/source/SourceWindow.h"

namespace {

// A context-menu event on its way from the widget under the pointer up its parents (Qt
// hands each parent a copy while the widgets below ignore it): its global position, that
// of the last event handled here and that of the event during which a menu opened.
struct CONTEXT_MENU_DELIVERY {
  QPoint Pos{-1, -1};
  QPoint LastPos{-1, -1};
  QPoint MenuPos{-1, -1};
};

CONTEXT_MENU_DELIVERY& Delivery() {
  static CONTEXT_MENU_DELIVERY s_Delivery;
  return s_Delivery;
}

bool IsMenuShownFor(const QContextMenuEvent* pEvent) { return Delivery().MenuPos == pEvent->globalPos(); }

// The first debug window up a widget's parents, none past a top-level widget.
CWindow* WindowContaining(QWidget* pWidget) { return CWindow::FindEnclosingWindow(pWidget); }

void FocusSourceViewer(CWindow* pSource) {
  auto* pViewer = qobject_cast<CSourceWindow*>(pSource);
  if (pViewer == nullptr) {
    return;
  }
  if (QWidget* pEditor = pViewer->GetEditor()) {
    pEditor->setFocus(Qt::ShortcutFocusReason);
  } else {
    pViewer->setFocus(Qt::ShortcutFocusReason);
  }
}

// A visible top-level popup, dialog or tool window (a floating dock among them).
bool IsPopupOrDialogShown() {
  for (QWidget* pWidget : QApplication::topLevelWidgets()) {
    if (!pWidget->isVisible()) {
      continue;
    }
    const int Flags = static_cast<int>(pWidget->windowFlags());
    if ((Flags & 0x9) == 0x9 || (Flags & 0x3) == 0x3) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool MAINWIN_IsActionOwnerFocused(CMainWindow* pMain, QAction* pAction) {
  if (pMain == nullptr || pAction == nullptr) {
    return false;
  }
  QObject* pOwner = pAction->parent();
  while (pOwner != nullptr && qobject_cast<QMainWindow*>(pOwner) == nullptr) {
    pOwner = pOwner->parent();
  }
  auto* pWindow = qobject_cast<QMainWindow*>(pOwner);
  if (pWindow == nullptr) {
    return false;
  }
  if (pWindow == pMain || pWindow == pMain->GetSourceWindow()) {
    return true;
  }
  auto* pDebugWindow = qobject_cast<CWindow*>(pWindow);
  return pDebugWindow != nullptr ? pDebugWindow->HasFocus() : pWindow->hasFocus();
}

bool CMainWindow::OnKeyPressed(QObject* pSource, QKeyEvent* pEvent) {
  (void)pSource;
  if (pEvent == nullptr) {
    return false;
  }
  CToolTip::GetInstance()->Dismiss();
  // Alt+Shift+S gives the source viewer the focus and lets the key go on. (While the
  // View menu's Memory Usage entry has the same key, its shortcut takes the key first.)
  const Qt::KeyboardModifiers Mods = pEvent->modifiers();
  if (pEvent->key() == Qt::Key_S && (Mods & Qt::AltModifier) != 0 && (Mods & Qt::ShiftModifier) != 0) {
    FocusSourceViewer(m_pSourceWindow);
    SetActiveCodeWindow(m_pSourceWindow);
  }
  if (pEvent->key() == Qt::Key_Escape) {
    return OnEscapeKeyPressed();
  }
  if (pEvent->key() == Qt::Key_Tab && (Mods & Qt::ControlModifier) != 0) {
    FocusNextWindow();
    return true;
  }
  const QString sKey = QKeySequence(QKeyCombination(Mods, static_cast<Qt::Key>(pEvent->key())))
                           .toString(QKeySequence::PortableText);
  if (sKey.isEmpty()) {
    return false;
  }
  // A step key while a step is under way (its menu entry, and so its shortcut, may be
  // disabled meanwhile) waits for that step's end.
  const QKeySequence Key(QKeyCombination(Mods, static_cast<Qt::Key>(pEvent->key())));
  for (const int Id : {MainWindowIds::ID_STEP_INTO, MainWindowIds::ID_STEP_OVER, MainWindowIds::ID_STEP_OUT}) {
    const QAction* pAction = ACTION_GetQAction(Id);
    if (pAction != nullptr && pAction->shortcuts().contains(Key) && KeepStepPress(Id)) {
      return true;
    }
  }
  for (const ACTION_DESC& Desc : ACTION_FindByShortcut(sKey)) {
    if (MAINWIN_IsActionOwnerFocused(this, Desc.Action)) {
      ACTION_Trigger(Desc.Id);
      return true;
    }
  }
  return false;
}

bool CMainWindow::OnEscapeKeyPressed() {
  CToolTip::GetInstance()->Dismiss();
  if (CComboBox::IsPopupClosed) {
    CComboBox::IsPopupClosed = false;
    return true;
  }
  // While a project script function runs long (the status bar says so), Escape stops it,
  // wherever the focus is; a dialog or menu that is open takes the key first.
  if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr &&
      SCRIPT_IsRunningLong() && SCRIPT_StopRunningFunction(SCRIPT_STOP_USER)) {
    return true;
  }
  if (QWidget* pFocus = focusWidget()) {
    if (pFocus->inputMethodQuery(Qt::ImMaximumTextLength).toInt() > 0) {
      return false;
    }
  }
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
      IsPopupOrDialogShown()) {
    return false;
  }
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != this && pWindow->HasFocus() && pWindow->IsEscapeKeyOpActive()) {
      pWindow->CancelOperation();
      return true;
    }
  }
  FocusSourceViewer(m_pSourceWindow);
  return true;
}

// A context-menu event seen by the event filter: handled here when it reached the main
// window, or arose in a floating window or a dialog; otherwise it travels on to the
// parents and reaches the main window in the end.
bool CMainWindow::RouteContextMenuEvent(QObject* pWatched, QContextMenuEvent* pEvent) {
  // Only the first delivery of an event from the window system is spontaneous: a new
  // click, even at the place of the last one.
  if (pEvent->spontaneous()) {
    Delivery() = CONTEXT_MENU_DELIVERY{};
  }
  Delivery().Pos = pEvent->globalPos();
  auto* pWidget = qobject_cast<QWidget*>(pWatched);
  CWindow* pWindow = WindowContaining(pWidget);
  if (pWatched == this || (pWindow != nullptr && pWindow->IsFloating()) ||
      (pWidget != nullptr && GUI_FindParentDialog(pWidget) != nullptr)) {
    const bool WasMenuShown = IsMenuShownFor(pEvent);
    OnContextMenuEvent(pEvent);
    if (!WasMenuShown && IsMenuShownFor(pEvent)) {
      pEvent->accept();  // the widget's own handler opens no second menu
      return true;
    }
  } else {
    pEvent->ignore();
  }
  return false;
}

void CMainWindow::NoteMenuShown() { Delivery().MenuPos = Delivery().Pos; }

// A mouse click opens one menu: none when the click was handled here before (a copy of
// the event seen again) or a widget on its way already opened its own menu.
void CMainWindow::OnContextMenuEvent(QContextMenuEvent* pEvent) {
  if (pEvent->reason() == QContextMenuEvent::Mouse &&
      (pEvent->globalPos() == Delivery().LastPos || IsMenuShownFor(pEvent))) {
    return;
  }
  CWindow* pWindow = WindowContaining(QApplication::widgetAt(pEvent->globalPos()));
  Delivery().LastPos = pEvent->globalPos();
  if (pWindow == nullptr || pWindow == this) {
    return;
  }
  const QPoint Pos = pWindow->GetContextMenuPos(pEvent);
  if (!Pos.isNull()) {
    pWindow->ShowContextMenu(Pos);
  }
}

// The application has the focus again: a project file changed on disk is read again
// (its script errors are reported anew), a changed program file offered for reload.
void CMainWindow::OnFocusChanged(bool HasFocus) {
  CWindow::OnFocusChanged(HasFocus);
  if (!HasFocus) {
    return;
  }
  // A project file changed while a script function of it runs is read again at a later
  // focus change: a new text cannot be parsed under the running function.
  if (SCRIPT_GetCallLevel() == 0 && SCRIPT_ReloadProjectIfChanged() > 0) {
    CProject::GetInstance()->ClearReportedTexts();
    if (SCRIPT_IsScriptFailed()) {
      CProject::GetInstance()->ReportScriptError();
    }
  }
  CheckProgramFileModified();
  UpdateActions();
}
