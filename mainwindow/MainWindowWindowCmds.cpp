// Window management: finding a debug window by name, showing and closing it, the
// numbered register and memory windows, the focus cycle, the dock tab bars and the
// commands of the Window group.

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QLayout>
#include <QTabBar>

#include <algorithm>

#include "base/NumberParse.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"
#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/CommandSlotArgs.h"
#include "gui/GuiUtil.h"
#include "mainwindow/MainWindow.h"
#include "views/memory/MemoryWindow.h"
#include "views/registers/RegisterWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"

using namespace MainWindowIds;

namespace {

// Finds, opens, closes and numbers the debug windows and keeps menus, tab bars and focus in step
// with them. Menu entries mostly go through the Window.Show command, which picks or creates a
// window and passes it to the common show path; closing runs through one routine that hides the
// dock and announces it. Register and memory windows live in numbered lists, and closing one
// beyond the last removes it and renumbers the rest. The remembered previous focus, the clicked
// tab and the map from menu actions to windows hold plain pointers, so a window has to be taken
// out of them before it is deleted.
enum : int {
  MSG_UNKNOWN_WINDOW = 49,
  MSG_UNKNOWN_SYMBOL = 51,
};

const QString& ControlPanelName() {
  static const QString s_sName = QStringLiteral("Trilo Control Panel");
  return s_sName;
}

// Truth value of a command argument: true, on, 1, 0x1, enabled, active, yes.
bool IsTrueText(const QString& sText) {
  bool IsOk = false;
  // A text that cannot be parsed counts as false, so a mistyped flag does not switch anything on.
  return TEXT_ParseBool(sText, &IsOk) && IsOk;
}

// The gate for numbers that come from a command: a value outside these five is refused before it
// is narrowed to int and handed to a window.
bool IsDisplayFormat(I64 Value) {
  return Value == DISPLAY_FORMAT_DEFAULT || Value == DISPLAY_FORMAT_BINARY || Value == DISPLAY_FORMAT_CHAR ||
         Value == DISPLAY_FORMAT_DEC || Value == DISPLAY_FORMAT_HEX;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Finding, showing and closing

CWindow* CMainWindow::FindWindowByName(const QString& sName, bool IsVisibleOnly) {
  const QString sPlain = TEXT_Unquote(sName);
  QList<CWindow*> aCandidates = m_aWindows;
  // Windows that are children of the main window but not in its list are searched as well, behind
  // the listed ones.
  for (CWindow* pWindow : findChildren<CWindow*>()) {
    if (!aCandidates.contains(pWindow)) {
      aCandidates << pWindow;
    }
  }
  QList<CWindow*> aFound;
  for (CWindow* pWindow : aCandidates) {
    if (pWindow == nullptr || (IsVisibleOnly && !pWindow->IsVisible()) || !pWindow->IsMatched(sPlain)) {
      continue;
    }
    // When hidden windows are allowed, hidden matches go to the front and visible ones to the
    // back. With matches A visible, B hidden and C hidden, the list becomes C, B, A and C is
    // returned. When just visible windows are wanted, each match is prepended, so the last one
    // found wins.
    if (pWindow->IsVisible() == IsVisibleOnly) {
      aFound.prepend(pWindow);
    } else {
      aFound.append(pWindow);
    }
  }
  return aFound.value(0, nullptr);
}

// The menu bar takes the focus while the menus are used from the keyboard and gives it
// back as a menu closes, before the chosen entry's command runs; a widget that cannot
// take it back (the memory window's editor is disabled while no target is connected, or
// while the target runs) leaves it with the menu bar. The window that has the focus is
// then the one that the menu bar took it from.
CWindow* MAINWIN_GetFocusedWindow() {
  QWidget* pFocus = QApplication::focusWidget();
  if (qobject_cast<QMenuBar*>(pFocus) != nullptr && CMainWindow::Exists()) {
    pFocus = CMainWindow::GetInstance()->GetMenuBarFocusSource();
  }
  // The result can be nullptr, or the main window itself, which is a CWindow too; callers have to
  // expect both.
  return CWindow::FindEnclosingWindow(pFocus);
}

// Common path for bringing a window to the front. A hidden dock is shown and announced with
// WindowOpened; a dock that is already shown is raised without that signal. A window placed
// directly in the main window has no dock to show, so just the focus part applies to it.
void CMainWindow::ShowDebugWindow(CWindow* pWindow, bool IsFocusGiven) {
  if (pWindow == nullptr) {
    return;
  }
  QWidget* pParent = pWindow->parentWidget();
  if (pParent != nullptr && pParent != this) {
    if (pParent->isHidden()) {
      auto* pDock = qobject_cast<CDockWindow*>(pParent);
      // Has to be asked before show() below, since the question is whether the dock was on screen
      // before this call.
      const bool IsFirstShow = pDock != nullptr && !pDock->WasShown();
      pParent->show();
      if (IsFirstShow) {
        GiveRoomToNewDock(pDock);
      }
      emit WindowOpened(pWindow);
    }
    pParent->raise();
  }
  if (IsFocusGiven) {
    pWindow->setFocus(Qt::OtherFocusReason);
    if (pWindow->IsFloating()) {
      // A floating window is a top-level window of its own and needs activating itself; for a
      // docked one the main window is activated if it is not active already.
      pWindow->activateWindow();
    } else if (!isActiveWindow()) {
      activateWindow();
    }
  }
  UpdateTabBars();
}

// A dock that has never been on screen gets a fair share of the area it joins: the column
// (side areas) or row (top and bottom) of docks it shares is split evenly, and a side
// column is made at least two fifths of the main window wide (a bottom row a third of its
// height), so that a window opened for the first time shows its rows and columns. Docks
// opened again come back where and as large as they were.
void CMainWindow::GiveRoomToNewDock(QDockWidget* pDock) {
  if (pDock->isFloating() || !isVisible()) {
    return;
  }
  const Qt::DockWidgetArea Area = dockWidgetArea(pDock);
  if (Area == Qt::NoDockWidgetArea) {
    return;
  }
  // The layout places the dock it has just been given.
  layout()->activate();
  // The side areas stack their docks in columns, so there the width is the size across and the
  // height is shared out; for top and bottom it is the other way round.
  const bool IsSide = Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea;
  const QRect Own = pDock->geometry();
  QList<QDockWidget*> aLine;
  int Total = 0;
  for (QDockWidget* pOther : findChildren<QDockWidget*>()) {
    if (!pOther->isVisible() || pOther->isFloating() || dockWidgetArea(pOther) != Area) {
      continue;
    }
    const QRect r = pOther->geometry();
    // Two docks share a line when their extents across overlap by at least one pixel. QRect edges
    // are inclusive: docks spanning 0 to 299 and 300 to 599 are in different columns, while 0 to
    // 300 and 300 to 599 would count as one. The new dock overlaps itself and so is part of the
    // line.
    const bool IsSameLine = IsSide ? (r.left() <= Own.right() && r.right() >= Own.left())
                                   : (r.top() <= Own.bottom() && r.bottom() >= Own.top());
    if (IsSameLine) {
      aLine << pOther;
      Total += IsSide ? r.height() : r.width();
    }
  }
  // Multiplying before dividing keeps the integer result exact to the pixel: a main window 1500
  // wide gives 600, and one 900 high gives 300.
  const int MinAcross = IsSide ? width() * 2 / 5 : height() / 3;
  if ((IsSide ? Own.width() : Own.height()) < MinAcross) {
    resizeDocks({pDock}, {MinAcross}, IsSide ? Qt::Horizontal : Qt::Vertical);
  }
  // Example for a side column with heights 500, 300 and 100 for the new dock: 900 / 3 = 300. As
  // 100 is below 300, the three docks are resized to 300. A new dock that already has its share
  // leaves the line as it is.
  const int Share = aLine.isEmpty() ? 0 : Total / static_cast<int>(aLine.size());
  if (aLine.size() > 1 && (IsSide ? Own.height() : Own.width()) < Share) {
    resizeDocks(aLine, QList<int>(aLine.size(), Share), IsSide ? Qt::Vertical : Qt::Horizontal);
  }
}

void CMainWindow::CloseDebugWindow(CWindow* pWindow, bool IsFocusMoved) {
  if (pWindow == nullptr) {
    return;
  }
  // The focus moves on while the window is still shown, because a hidden window can no longer tell
  // that it had the focus. The window used before is preferred; without one, the next in the focus
  // cycle takes over.
  if (IsFocusMoved && pWindow->HasFocus()) {
    if (m_pPrevFocusWindow != nullptr && m_pPrevFocusWindow != pWindow) {
      m_pPrevFocusWindow->setFocus(Qt::OtherFocusReason);
    } else {
      FocusNextWindow();
    }
  }
  if (!HideWindowDock(pWindow)) {
    return;
  }
  UpdateTabBars();
}

// Docks, hides and announces the dock of a window; false when it was hidden already.
bool CMainWindow::HideWindowDock(CWindow* pWindow) {
  // A window without a dock has nothing to hide and reports true, so the caller goes on as after a
  // successful close.
  CDockWindow* pDock = pWindow->GetDock();
  if (pDock == nullptr) {
    return true;
  }
  if (pDock->isHidden()) {
    return false;
  }
  // Docked again before hiding, so that the next show brings the window up inside the main window
  // and not as a floating one.
  pDock->setFloating(false);
  pDock->hide();
  // Sent after the dock is hidden. Handling a close can remove a numbered window from the lists,
  // so callers must not assume that the window is still listed afterwards.
  emit WindowClosed(pWindow);
  return true;
}

void CMainWindow::CloseAllWindows() {
  // The loop runs over a copy, because closing a register or memory window can shrink m_aWindows
  // and rename the rest. The contains test below skips windows that left the list in the meantime.
  const QList<CWindow*> aWindows = m_aWindows;
  for (CWindow* pWindow : aWindows) {
    if (pWindow != this && pWindow != m_pSourceWindow && m_aWindows.contains(pWindow) && HideWindowDock(pWindow)) {
      UpdateTabBars();
    }
  }
}

void CMainWindow::DockWindow(CWindow* pWindow) {
  if (pWindow == nullptr || pWindow->GetDock() == nullptr) {
    return;
  }
  // If no window floats, there is nothing to dock and the call ends without touching the dock.
  const bool IsAnyFloating =
      std::any_of(m_aWindows.cbegin(), m_aWindows.cend(), [](CWindow* w) { return w != nullptr && w->IsFloating(); });
  if (IsAnyFloating) {
    pWindow->GetDock()->setFloating(false);
  }
}

void CMainWindow::ShowConsole(bool IsFocusGiven) { ShowDebugWindow(m_pConsoleHost, IsFocusGiven); }

// ---------------------------------------------------------------------------------------
// Register and memory windows

void CMainWindow::AddRegisterWindow() {
  // The list size before the append is the count passed on, so the first window becomes "Registers
  // 1" and the next "Registers 2".
  m_aRegisterWindows.append(AddNumberedWindow(QStringLiteral("Registers"), QStringLiteral("CRegisterWindow"),
                                              Qt::RightDockWidgetArea, m_aRegisterWindows.size()));
  // The first window of the kind is left out here; from the second on, a window may arrive after
  // the general wiring and has to be connected separately.
  if (m_aRegisterWindows.size() >= 2) {
    WireAddedWindow(m_aRegisterWindows.last());
  }
}

void CMainWindow::UpdateRegisterSvdFiles() {
  // A window initialised while no device was selected holds no registers: with the device
  // known it loads the project's files, whether or not the device changes them below, and
  // then tells which peripheral files it holds.
  for (CWindow* pWindow : m_aRegisterWindows) {
    auto* pRegisters = qobject_cast<CRegisterWindow*>(pWindow);
    if (pRegisters && !pRegisters->HasRegisters()) pRegisters->Init();
  }
  auto* pFirst = qobject_cast<CRegisterWindow*>(GetRegisterWindow(0));
  // While the script's project-load function runs, the project's list of peripheral files is left
  // alone. The initialisation above has still been done by then.
  if (pFirst == nullptr || SCRIPT_GetRunningFunctionId() == HOOK_ON_PROJECT_LOAD) {
    return;
  }
  QStringList Files;
  // False leaves the project's list as it stands. On true the list is cleared and rebuilt from the
  // file names received, with empty names dropped; without the clearing, files would be added to
  // the old entries.
  if (!pFirst->UpdateSVDFiles(Files)) {
    return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->ClearSvdFiles();
  for (const QString& sFile : Files) {
    if (!sFile.isEmpty()) {
      pProject->AddSvdFile(sFile);
    }
  }
}

void CMainWindow::AddMemoryWindow() {
  m_aMemoryWindows.append(AddNumberedWindow(QStringLiteral("Memory"), QStringLiteral("CMemoryWindow"),
                                            Qt::BottomDockWidgetArea, m_aMemoryWindows.size()));
  if (m_aMemoryWindows.size() >= 2) {
    WireAddedWindow(m_aMemoryWindows.last());
  }
}

// Builds the dock first, then the window inside it, then registers both under the numbered name:
// kind "Memory" with a count of 1 gives "Memory 2". The caller appends the returned window to its
// own list, which is why the count has to be taken before that. A class name other than
// CMemoryWindow yields a register window.
CWindow* CMainWindow::AddNumberedWindow(const QString& sKind, const QString& sClass, Qt::DockWidgetArea Area,
                                        int Count) {
  auto* pDock = new CDockWindow(this, Qt::SubWindow);
  const QString sName = sKind + QStringLiteral(" %1").arg(Count + 1);
  pDock->setObjectName(sName);
  // The top area is left out, so the user cannot drop these windows there.
  pDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  addDockWidget(Area, pDock);
  CWindow* pWindow = sClass == QLatin1String("CMemoryWindow")
                         ? static_cast<CWindow*>(new CMemoryWindow(pDock, sName))
                         : static_cast<CWindow*>(new CRegisterWindow(pDock));
  AddDockedWindow(pDock, pWindow, nullptr, sName);
  if (auto* pRegisters = qobject_cast<CRegisterWindow*>(pWindow)) {
    pRegisters->Init();
  }
  // The dock is added when it is not listed yet, which avoids a second entry, and an empty dock
  // list is left empty.
  if (!m_aDocks.contains(pDock) && !m_aDocks.isEmpty()) {
    m_aDocks.append(pDock);
  }
  return pWindow;
}

// A window added once the windows have been wired takes part in the wiring as well.
void CMainWindow::WireAddedWindow(CWindow* pWindow) {
  // Before the first paint nothing is connected here, since connecting now and again in the
  // general wiring would make handlers run twice.
  if (!m_IsFirstPaintSeen) {
    return;
  }
  ConnectWindowSignals(pWindow);
  ConnectSelectionSignalsOf(pWindow);
  connect(this, &CMainWindow::ProgramFileOpened, pWindow, &CWindow::OnProgramFileOpened);
  connect(this, &CMainWindow::ProgramFileAboutToDownload, pWindow, &CWindow::OnProgramFileAboutToDownload);
  connect(this, &CMainWindow::ProgramFileDownloaded, pWindow, &CWindow::OnProgramFileDownloaded);
  ApplyGUIFontsToDebugWindow(pWindow);
}

void CMainWindow::RemoveRegisterWindow(CWindow* pWindow) {
  // The last register window is kept, merely hidden, so that the kind has a window to open again.
  if (pWindow == nullptr || !m_aRegisterWindows.contains(pWindow) || m_aRegisterWindows.size() == 1) {
    return;
  }
  RemoveNumberedWindow(pWindow, m_aRegisterWindows, QStringLiteral("Registers"));
}

void CMainWindow::RemoveMemoryWindow(CWindow* pWindow) {
  if (pWindow == nullptr || !m_aMemoryWindows.contains(pWindow)) {
    return;
  }
  // The last memory window also stays in the list, and the current memory window goes back to
  // index 0. This is also the difference from the register windows, which keep no such index here.
  if (m_aMemoryWindows.size() == 1) {
    m_CurrentMemoryWindow = 0;
    return;
  }
  RemoveNumberedWindow(pWindow, m_aMemoryWindows, QStringLiteral("Memory"));
}

// Takes a window out of the lists and pointers that could still reach it, schedules its deletion
// and numbers the remaining windows again. aList is the main window's own list, changed in place,
// so the caller must not be iterating over it.
void CMainWindow::RemoveNumberedWindow(CWindow* pWindow, QList<CWindow*>& aList, const QString& sKind) {
  // The remembered widget may be a child deep inside the window, so its enclosing window is
  // compared and not the widget itself.
  if (m_pPrevFocusWidget != nullptr && CWindow::FindEnclosingWindow(m_pPrevFocusWidget) == pWindow) {
    m_pPrevFocusWidget = nullptr;
  }
  if (m_pPrevFocusWindow == pWindow) {
    m_pPrevFocusWindow = nullptr;
  }
  aList.removeAll(pWindow);
  m_aWindows.removeAll(pWindow);
  const QList<QAction*> aKeys = m_WindowActions.keys(pWindow);
  if (!aKeys.isEmpty()) {
    m_WindowActions.remove(aKeys.first());
  }
  if (m_pConsoleWindow != nullptr) {
    m_pConsoleWindow->RemoveCommandListener(pWindow);
  }
  // The dock is fetched while the window is still whole; it owns the later deletion, and both
  // leave the lists before that happens.
  CDockWindow* pDock = pWindow->GetDock();
  m_aDocks.removeAll(pDock);
  pWindow->SetName(QString());  // no longer found by name while its deletion is pending
  if (pDock != nullptr) {
    removeDockWidget(pDock);
    pDock->deleteLater();  // the window goes with its dock, once the closing signal is through
  }
  // Closes the gap in the numbering: with "Memory 1", "Memory 2" and "Memory 3", removing the
  // second turns the third into "Memory 2". A name held from before the removal may therefore mean
  // another window afterwards.
  for (int i = 0; i < aList.size(); ++i) {
    aList.at(i)->SetName(sKind + QStringLiteral(" %1").arg(i + 1));
    if (CDockWindow* pListDock = aList.at(i)->GetDock()) {
      // Qt reads a single & in a tab's text as the mark of a shortcut letter, so it is doubled to
      // be shown as a character.
      pListDock->setWindowTitle(aList.at(i)->GetWindowTitle().replace(QLatin1Char('&'), QLatin1String("&&")));
    }
  }
}

// The base class and the side bar react first, while the window is still in its list. Closing a
// numbered window then removes it for good, unless it is the last of its kind.
void CMainWindow::OnWindowClosed(CWindow* pWindow) {
  CWindow::OnWindowClosed(pWindow);
  OnSideBarStateChanged();
  if (m_aRegisterWindows.contains(pWindow)) {
    RemoveRegisterWindow(pWindow);
  } else if (m_aMemoryWindows.contains(pWindow)) {
    RemoveMemoryWindow(pWindow);
  }
}

void CMainWindow::OnWindowOpened(CWindow* pWindow) {
  CWindow::OnWindowOpened(pWindow);
  OnSideBarStateChanged();
}

// The bare kind without a number makes Window.Show open a closed memory window, or add a new one
// when none is closed.
void CMainWindow::OnActionNewMemoryWindowTriggered() { ACTION_Perform(ID_WINDOW_SHOW, QStringLiteral("Memory")); }

void CMainWindow::OnActionNewRegisterWindowTriggered() { ACTION_Perform(ID_WINDOW_SHOW, QStringLiteral("Registers")); }

// ---------------------------------------------------------------------------------------
// View sub-menus and the Window menu

QString MAINWIN_GetViewMenuSectionTitle(int Section) {
  static const char* const s_asTitles[] = {"General", "Advanced", "Static", "Information"};
  // The bound 4 is the number of titles in the array and must follow it; an index outside gives an
  // empty string, which the caller takes as no title.
  return Section >= 0 && Section < 4 ? QLatin1String(s_asTitles[Section]) : QString();
}

// The View menu's plain separators become titled sections, as many as have a title.
void CMainWindow::SetupMenuViewSections() {
  if (m_Ui.menuView == nullptr) {
    return;
  }
  int Section = 0;
  // actions() returns a copy of the list, so removing separators in the loop does not disturb it.
  for (QAction* pAction : m_Ui.menuView->actions()) {
    if (!pAction->isSeparator()) {
      continue;
    }
    // The counter moves on with each separator, so the first four get the four titles and a fifth
    // would stay a plain line.
    const QString sTitle = MAINWIN_GetViewMenuSectionTitle(Section++);
    if (!sTitle.isEmpty()) {
      // The separator marks the place of the title, so it is removed only after the title has been
      // added.
      GUI_AddMenuTitle(m_Ui.menuView, pAction, sTitle);
      m_Ui.menuView->removeAction(pAction);
    }
  }
}

void CMainWindow::SetupMenuViewWindows() {
  SetupMenuViewSections();
  for (QAction* pAction : {m_Ui.actionWindowShowMemory, m_Ui.actionWindowShowRegisters}) {
    if (pAction == nullptr) {
      continue;
    }
    auto* pMenu = new QMenu(this);
    pAction->setMenu(pMenu);
    const bool IsMemory = pAction == m_Ui.actionWindowShowMemory;
    connect(pMenu, &QMenu::aboutToShow, this,
            IsMemory ? &CMainWindow::UpdateMenuViewMemory : &CMainWindow::UpdateMenuViewRegisters);
  }
  // Both sub-menus are filled once at setup as well, so they have their entries before they are
  // opened for the first time.
  UpdateMenuViewMemory();
  UpdateMenuViewRegisters();
  if (m_Ui.menuWindow != nullptr) {
    connect(m_Ui.menuWindow, &QMenu::aboutToShow, this, &CMainWindow::UpdateWindowMenu);
    // One connection on the menu covers its entries, those of commands included; the handler tells
    // its own entries by their property.
    connect(m_Ui.menuWindow, &QMenu::triggered, this, &CMainWindow::OnWindowMenuActionTriggered);
  }
}

void CMainWindow::UpdateMenuViewMemory() {
  FillNumberedWindowMenu(m_Ui.actionWindowShowMemory, m_Ui.actionWindowNewMemoryWindow, m_aMemoryWindows);
}

void CMainWindow::UpdateMenuViewRegisters() {
  FillNumberedWindowMenu(m_Ui.actionWindowShowRegisters, m_Ui.actionWindowNewRegistersWindow, m_aRegisterWindows);
}

void CMainWindow::FillNumberedWindowMenu(QAction* pShowAction, QAction* pNewAction, const QList<CWindow*>& aWindows) {
  QMenu* pMenu = pShowAction != nullptr ? pShowAction->menu() : nullptr;
  if (pMenu == nullptr) {
    return;
  }
  // The map entries go first: clear() deletes the actions that the menu owns, and the map would
  // otherwise keep pointers to them. The action for a new window belongs to another parent, so it
  // survives and can be added again.
  for (QAction* pAction : pMenu->actions()) {
    m_WindowActions.remove(pAction);
  }
  pMenu->clear();
  pMenu->addAction(pNewAction);
  pMenu->addSeparator();
  for (CWindow* pWindow : aWindows) {
    if (!pWindow->IsOpen()) {
      continue;
    }
    auto* pAction = new QAction(pWindow->GetDisplayName(), pMenu);
    m_WindowActions.insert(pAction, pWindow);
    connect(pAction, &QAction::triggered, this, &CMainWindow::OnActionViewWindowTriggered);
    pMenu->addAction(pAction);
  }
}

void CMainWindow::UpdateWindowMenu() {
  QMenu* pMenu = m_Ui.menuWindow;
  if (pMenu == nullptr) {
    return;
  }
  UpdateActions();
  // Window entries have the main window as parent, so the menu's clear() does not delete them and
  // they would pile up with each opening. The property keeps the command actions from being
  // deleted along with them.
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->parent() == this && pAction->property("WindowMenuEntry").toBool()) {
      pAction->deleteLater();
    }
  }
  pMenu->clear();
  for (const int Id : {ID_WINDOW_CLOSE, ID_WINDOW_CLOSE_ALL, ID_WINDOW_UNDOCK}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      pMenu->addAction(pAction);
    }
  }
  pMenu->addSeparator();
  // The map sorts the entries by display name. Two windows with the same display name share one
  // key, and the later one takes the entry.
  QMap<QString, CWindow*> Open;
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != nullptr && pWindow != this && pWindow != m_pSourceWindow && pWindow->IsOpen()) {
      Open.insert(pWindow->GetDisplayName(), pWindow);
    }
  }
  for (auto it = Open.cbegin(); it != Open.cend(); ++it) {
    QAction* pAction = CreateWindowMenuAction(it.value(), GetWindowMnemonic(it.value()));
    pMenu->addAction(pAction);
  }
  pMenu->addSeparator();
  for (const int Id : {ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, ID_FILE_CLOSE_ALL_UNEDITED}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) {
      pMenu->addAction(pAction);
    }
  }
  pMenu->addSeparator();
  AddDocGroupToWindowMenu(pMenu);
}

// The mnemonic the window's entry of the View menu has.
char CMainWindow::GetWindowMnemonic(CWindow* pWindow) {
  // Names are compared without their & marks, so "Call &Stack" in the View menu matches a window
  // shown as "Call Stack" and gives S.
  const QString sName = pWindow->GetDisplayName().remove(QLatin1Char('&'));
  for (QAction* pAction : m_Ui.menuView != nullptr ? m_Ui.menuView->actions() : QList<QAction*>()) {
    const QString sText = pAction->text();
    if (QString(sText).remove(QLatin1Char('&')) == sName && sText.contains(QLatin1Char('&'))) {
      const int Pos = sText.indexOf(QLatin1Char('&'));
      // A & at the very end of the text has no letter after it and gives 0, meaning no mnemonic.
      return Pos + 1 < sText.size() ? sText.at(Pos + 1).toLatin1() : 0;
    }
  }
  return 0;
}

// The caller adds the new action to a menu; the main window owns it until UpdateWindowMenu
// discards it.
QAction* CMainWindow::CreateWindowMenuAction(CWindow* pWindow, char Mnemonic) {
  if (pWindow == nullptr) {
    return nullptr;
  }
  // Real & characters are doubled before the mnemonic mark is inserted; in the other order the
  // mark itself would be doubled and shown.
  QString sText = pWindow->GetDisplayName().replace(QLatin1Char('&'), QLatin1String("&&"));
  if (Mnemonic > 0) {
    // The search is case-sensitive and takes the first hit: "Call Stack" with S gives "Call
    // &Stack". A letter that does not occur leaves the text without a mark.
    const int Pos = sText.indexOf(QLatin1Char(Mnemonic));
    if (Pos >= 0) {
      sText.insert(Pos, QLatin1Char('&'));
    }
  }
  auto* pAction = new QAction(sText, this);
  pAction->setProperty("WindowMenuEntry", true);
  pAction->setCheckable(true);
  pAction->setChecked(pWindow->HasFocus());
  pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return pAction;
}

void CMainWindow::OnWindowMenuActionTriggered(QAction* pAction) {
  if (pAction == nullptr || !pAction->property("WindowMenuEntry").toBool()) {
    return;
  }
  QString sText = pAction->text();
  // Turns the entry's text back into the display name: "Call &Stack" loses its mark and becomes
  // "Call Stack", which is then looked up.
  const int Pos = sText.indexOf(QLatin1Char('&'));
  if (Pos >= 0) {
    sText.remove(Pos, 1);
  }
  sText.replace(QLatin1String("&&"), QLatin1String("&"));
  // A text that matches no window is taken for one of the open documents listed at the end of the
  // same menu.
  if (CWindow* pWindow = FindWindowByName(sText, false)) {
    ACTION_Perform(ID_WINDOW_SHOW, pWindow->GetName());
  } else {
    ShowDocumentOfWindowMenuEntry(pAction);
  }
}

// ---------------------------------------------------------------------------------------
// Focus cycle and tab bars

void CMainWindow::FocusNextWindow() {
  // Lists the open docked windows in the order of their place on screen and shows the one after
  // the window that has the focus. The source window and the main window take no part.
  struct PLACE {
    CWindow* pWindow;
    int Group;
    int Pos;
    int ListIndex;
  };
  QList<PLACE> aPlaces;
  for (int i = 0; i < m_aWindows.size(); ++i) {
    CWindow* pWindow = m_aWindows.at(i);
    if (pWindow == nullptr || pWindow == this || pWindow == m_pSourceWindow || !pWindow->IsOpen() ||
        pWindow->GetDock() == nullptr) {
      continue;
    }
    // A tab in the background is placed where its visible neighbour stands, so the tabs of one
    // group get the same position and stay together in the cycle.
    QDockWidget* pShown = DOCK_GetVisibleTabSibling(pWindow->GetDock());
    QWidget* pAt = pShown != nullptr ? pShown : pWindow->GetDock();
    const int Area = DOCK_GetArea(pWindow->GetDock());
    // The cycle: left top to bottom, bottom left to right, right bottom to top, then the rest.
    switch (Area) {
      case Qt::LeftDockWidgetArea: aPlaces.append({pWindow, 0, DOCK_GetY(pAt), i}); break;
      case Qt::BottomDockWidgetArea: aPlaces.append({pWindow, 1, DOCK_GetX(pAt), i}); break;
      // The negated height turns the order round: docks at 0 and 400 get 0 and -400, and the lower
      // one, at -400, is sorted first.
      case Qt::RightDockWidgetArea: aPlaces.append({pWindow, 2, -DOCK_GetY(pAt), i}); break;
      default: aPlaces.append({pWindow, 3, DOCK_GetX(pAt), i}); break;
    }
  }
  if (aPlaces.isEmpty()) {
    return;
  }
  std::stable_sort(aPlaces.begin(), aPlaces.end(), [](const PLACE& a, const PLACE& b) {
    if (a.Group != b.Group) return a.Group < b.Group;
    if (a.Pos != b.Pos) return a.Pos < b.Pos;
    // Windows at the same position, such as tabs of one group, follow in reverse order of the
    // window list.
    return a.ListIndex > b.ListIndex;
  });
  // Without a focused window in the list the cycle starts at the first place. With three places,
  // the focus at index 2 gives (2 + 1) % 3 = 0 and so wraps round.
  int Next = 0;
  for (int i = 0; i < aPlaces.size(); ++i) {
    if (aPlaces.at(i).pWindow->HasFocus()) {
      Next = (i + 1) % aPlaces.size();
      break;
    }
  }
  ShowDebugWindow(aPlaces.at(Next).pWindow, true);
}

// Does two jobs: it sets up tab bars that have appeared since the last call, and it carries out a
// tab move that the user made, as recorded by OnTabBarClicked and OnTabMoved. It is called after
// changes that can create tab bars.
void CMainWindow::UpdateTabBars() {
  static const char* const kIsTabBarTaken = "IsTabBarTaken";
  for (QTabBar* pTabBar : findChildren<QTabBar*>()) {
    // The tab bars of tabbed docks are the main window's own children, which Qt makes
    // movable already: each of them is taken once, as is any other tab bar not yet movable.
    const bool IsDockTabBar = pTabBar->parentWidget() == this;
    if (pTabBar->property(kIsTabBarTaken).toBool() || (pTabBar->isMovable() && !IsDockTabBar)) {
      continue;
    }
    // The mark on the tab bar itself keeps a later call from connecting the signal a second time.
    pTabBar->setProperty(kIsTabBarTaken, true);
    pTabBar->setMovable(true);
    connect(pTabBar, &QTabBar::tabMoved, this, &CMainWindow::OnTabMoved);
    pTabBar->installEventFilter(this);
    pTabBar->setElideMode(Qt::ElideNone);
  }
  if (m_pClickedDock == nullptr) {
    return;
  }
  // Qt returns the other docks of the group without the given one, so the clicked dock is inserted
  // at its new index. Clamping to 0 up to the size keeps that insertion valid when the group has
  // changed since the click.
  QList<QDockWidget*> aGroup = tabifiedDockWidgets(m_pClickedDock);
  m_MovedTabIndex = std::clamp(m_MovedTabIndex, 0, static_cast<int>(aGroup.size()));
  aGroup.insert(m_MovedTabIndex, m_pClickedDock);
  // Example with tabs A, B, C and A dragged from 0 to 2: the others are B and C, inserting A at 2
  // gives B, C, A, and the docks are tabbed again in that order with A raised. Equal indices mean
  // a click without a move, and nothing is rearranged.
  if (aGroup.size() > 1 && m_ShownTabIndex != m_MovedTabIndex && m_ShownTabIndex < aGroup.size() &&
      m_MovedTabIndex < aGroup.size()) {
    for (int i = 1; i < aGroup.size(); ++i) {
      tabifyDockWidget(aGroup.at(i - 1), aGroup.at(i));
    }
    aGroup.at(m_MovedTabIndex)->raise();
    m_ShownTabIndex = m_MovedTabIndex;
    // The move is done; forgetting the dock keeps later calls from arranging the group again.
    m_pClickedDock = nullptr;
  }
}

void CMainWindow::OnTabMoved(int From, int To) {
  (void)From;
  // Qt sends this signal for each place the tab passes during a drag, so the last value is where
  // it was dropped.
  m_MovedTabIndex = To;
}

void CMainWindow::OnTabBarClicked(QTabBar* pTabBar, QPoint Pos) {
  if (pTabBar == nullptr) {
    return;
  }
  // Cleared before the hit test, so a click beside the tabs also ends an earlier, unfinished
  // choice.
  m_pClickedDock = nullptr;
  const int Index = pTabBar->tabAt(Pos);
  if (Index < 0) {
    return;
  }
  // Both indices start equal; they differ only once the tab has been moved, which is what
  // UpdateTabBars looks for.
  m_MovedTabIndex = Index;
  m_ShownTabIndex = Index;
  const QString sTitle = pTabBar->tabText(Index);
  for (CDockWindow* pDock : m_aDocks) {
    // The dock is found by its title, the one thing the tab tells about it here. With equal titles
    // the last dock in the list is taken.
    if (pDock->windowTitle() == sTitle) {
      pDock->setFocus(Qt::MouseFocusReason);
      m_pClickedDock = pDock;
    }
  }
}

void CMainWindow::OnWindowFloatingStateChanged() { UpdateTabBars(); }

void CMainWindow::OnFocusChanged(QWidget* pOld, QWidget* pNew) {
  CWindow::OnFocusChanged(pOld, pNew);
  const auto WindowOf = [](QWidget* pWidget) -> CWindow* { return CWindow::FindEnclosingWindow(pWidget); };
  CWindow* pNewWindow = WindowOf(pNew);
  CWindow* pOldWindow = WindowOf(pOld);
  // Recorded just on the way in from outside. Moving from one menu bar to another must not replace
  // the source, or the menu bar would be remembered as its own origin.
  if (qobject_cast<QMenuBar*>(pNew) != nullptr && qobject_cast<QMenuBar*>(pOld) == nullptr) {
    m_pMenuBarFocusSource = pOld;
  }
  // Leaving a widget that belongs directly to the main window, such as a bar, keeps the window
  // remembered before. CloseDebugWindow relies on this to give the focus back.
  if (pOldWindow != this) {
    m_pPrevFocusWidget = pOld;
    m_pPrevFocusWindow = pOldWindow;
  }
  if (pOld == nullptr && pNew != nullptr) {
    OnFocusChanged(true);
  }
  // The steps below are for a change between two windows; when the focus comes from or goes to a
  // place outside them, they are skipped.
  if (pOldWindow == nullptr || pNewWindow == nullptr) {
    return;
  }
  SetActiveCodeWindow(pNewWindow);
  if (m_aMemoryWindows.contains(pNewWindow)) {
    UpdateMemoryWindowListeners(pNewWindow);
  }
  const QList<CWindow*> aTraceWindows = {m_pInstrTraceWindow, m_pCodeProfileWindow, m_pTimelineWindow};
  // Leaving the group of trace windows sends -1, and so does entering the source window from
  // elsewhere. Moving between two of the three trace windows sends nothing.
  if (aTraceWindows.contains(pOldWindow) && !aTraceWindows.contains(pNewWindow)) {
    emit BacktraceSelected(-1);
  } else if (pNewWindow == m_pSourceWindow) {
    emit BacktraceSelected(-1);
  }
}

// ---------------------------------------------------------------------------------------
// Window commands

void CMainWindow::OnActionWindowShowTriggered() {
  const QStringList aArgs = ACTION_GetArgs(ID_WINDOW_SHOW);
  if (aArgs.isEmpty() || aArgs.size() > 2) {
    MAINWIN_ReportMsg(ID_WINDOW_SHOW, CMDMSG_WRONG_PARAM_COUNT);
    return;
  }
  const QString sName = aArgs.at(0);
  const bool IsEditFocused = IsTrueText(aArgs.value(1));
  CWindow* pWindow = nullptr;
  // The bare kind stands for a further window: the first closed one of the list is opened again,
  // and if none is closed a new one is added. A numbered name such as "Memory 2" takes the search
  // by name below instead.
  if (sName == QLatin1String("Memory") || sName == QLatin1String("Registers")) {
    const bool IsMemory = sName == QLatin1String("Memory");
    const QList<CWindow*>& aList = IsMemory ? m_aMemoryWindows : m_aRegisterWindows;
    for (CWindow* pCandidate : aList) {
      if (!pCandidate->IsOpen()) {
        pWindow = pCandidate;
        break;
      }
    }
    if (pWindow == nullptr) {
      if (IsMemory) {
        AddMemoryWindow();
      } else {
        AddRegisterWindow();
      }
      // The add functions append to the list, so its last entry is the window just made.
      pWindow = (IsMemory ? m_aMemoryWindows : m_aRegisterWindows).last();
    }
  } else if (sName == ControlPanelName()) {
    // The probe layer here serves no control panel: there is no address to open.
    return;
  } else {
    pWindow = FindWindowByName(sName, false);
  }
  if (pWindow == nullptr) {
    MAINWIN_ReportMsg(ID_WINDOW_SHOW, MSG_UNKNOWN_WINDOW, TEXT_QuoteIfNeeded(sName));
    return;
  }
  // The window's real name replaces the argument, so "Memory" that led to a second window is
  // recorded as "Memory 2".
  ACTION_SetArgValues(ID_WINDOW_SHOW, pWindow->GetName());
  ShowDebugWindow(pWindow, true);
  // Comes after the window has been shown and given the focus, so the edit focus has the last word
  // on where the cursor goes.
  if (IsEditFocused) {
    pWindow->ApplyEditFocus();
  }
}

void CMainWindow::OnActionWindowCloseTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_CLOSE, 0)) {
    return;
  }
  const QString sName = ACTION_GetSingleArg(ID_WINDOW_CLOSE);
  // A given name is searched among visible windows only, as a hidden one is closed already;
  // without a name the focused window is meant.
  CWindow* pWindow = sName.isEmpty() ? MAINWIN_GetFocusedWindow() : FindWindowByName(sName, true);
  // The source window and the main window cannot be closed this way. The command ends quietly,
  // without an echo and without an error.
  if (pWindow == m_pSourceWindow || pWindow == this) {
    ACTION_SuppressEcho(ID_WINDOW_CLOSE);
    return;
  }
  if (pWindow == nullptr) {
    MAINWIN_ReportMsg(ID_WINDOW_CLOSE, MSG_UNKNOWN_WINDOW, TEXT_QuoteIfNeeded(sName));
    return;
  }
  // The name is taken before closing, because the removal of a numbered window empties its name.
  ACTION_SetArgValues(ID_WINDOW_CLOSE, pWindow->GetName());
  CloseDebugWindow(pWindow, true);
}

void CMainWindow::OnActionWindowCloseAllTriggered() {
  if (ACTION_CheckArgCount(ID_WINDOW_CLOSE_ALL, -1)) {
    CloseAllWindows();
  }
}

void CMainWindow::OnActionWindowDockTriggered() {
  if (ACTION_CheckArgCount(ID_WINDOW_DOCK, -1)) {
    DockWindow(MAINWIN_GetFocusedWindow());
  }
}

void CMainWindow::OnActionWindowUndockTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_UNDOCK, -1)) {
    return;
  }
  CWindow* pWindow = MAINWIN_GetFocusedWindow();
  if (pWindow != nullptr && pWindow->GetDock() != nullptr) {
    pWindow->GetDock()->setFloating(true);
  }
}

// The window named by the command's first argument; reports "Unknown window" when none.
CWindow* CMainWindow::WindowOfCommand(int ActionId) {
  const QString sName = ACTION_GetArgs(ActionId).value(0);
  CWindow* pWindow = FindWindowByName(sName, false);
  // The error is reported here, so a caller that receives nullptr has just to return.
  if (pWindow == nullptr) {
    MAINWIN_ReportMsg(ActionId, MSG_UNKNOWN_WINDOW, TEXT_QuoteIfNeeded(sName));
  }
  return pWindow;
}

void CMainWindow::OnActionWindowSetDisplayFormatTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_SET_DISPLAY_FORMAT, -1)) {
    return;
  }
  CWindow* pWindow = WindowOfCommand(ID_WINDOW_SET_DISPLAY_FORMAT);
  if (pWindow == nullptr) {
    return;
  }
  const QString sFormat = ACTION_GetArgs(ID_WINDOW_SET_DISPLAY_FORMAT).value(1);
  I64 Format = 0;
  // The format may be given as a constant's name or as a number, and both have to pass the check
  // for known formats before the cast to int below.
  if (!CONST_TryParseValue(sFormat, &Format) || !IsDisplayFormat(Format)) {
    MAINWIN_ReportMsg(ID_WINDOW_SET_DISPLAY_FORMAT, CMDMSG_INVALID_PARAM, TEXT_QuoteIfNeeded(sFormat));
    return;
  }
  pWindow->SetDisplayFormat(static_cast<int>(Format));
}

// The table or tree window of an item command, when its contents may be modified.
CModelViewWindow* CMainWindow::ItemWindowOfCommand(int ActionId) {
  if (!ACTION_CheckArgCount(ActionId, -1)) {
    return nullptr;
  }
  CWindow* pWindow = WindowOfCommand(ActionId);
  if (pWindow == nullptr) {
    return nullptr;
  }
  auto* pTable = qobject_cast<CModelViewWindow*>(pWindow);
  if (pTable == nullptr || !pTable->IsContentsModifiable()) {
    MAINWIN_ReportMsg(ActionId, CMDMSG_INVALID_PARAM, TEXT_QuoteIfNeeded(ACTION_GetArgs(ActionId).value(0)));
    return nullptr;
  }
  if (ACTION_GetArgs(ActionId).value(1).isEmpty()) {
    MAINWIN_ReportMsg(ActionId, MSG_UNKNOWN_SYMBOL);
    return nullptr;
  }
  return pTable;
}

void CMainWindow::OnActionWindowAddTriggered() {
  if (CModelViewWindow* pTable = ItemWindowOfCommand(ID_WINDOW_ADD)) {
    pTable->AddItem(ACTION_GetArgs(ID_WINDOW_ADD).value(1));
    // A closed window is opened to show the new item but does not take the focus, so a script can
    // add items without disturbing the user.
    if (!pTable->IsOpen()) {
      ShowDebugWindow(pTable, false);
    }
  }
}

void CMainWindow::OnActionWindowInsertTriggered() {
  if (CModelViewWindow* pTable = ItemWindowOfCommand(ID_WINDOW_INSERT)) {
    const QStringList aArgs = ACTION_GetArgs(ID_WINDOW_INSERT);
    // A missing or non-numeric position becomes 0, because toInt() returns 0 when it fails.
    pTable->InsertItem(aArgs.value(1), aArgs.value(2).toInt());
    if (!pTable->IsOpen()) {
      ShowDebugWindow(pTable, false);
    }
  }
}

void CMainWindow::OnActionWindowRemoveTriggered() {
  if (CModelViewWindow* pTable = ItemWindowOfCommand(ID_WINDOW_REMOVE)) {
    pTable->RemoveItem(ACTION_GetArgs(ID_WINDOW_REMOVE).value(1));
  }
}

void CMainWindow::OnActionWindowClearTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_CLEAR, -1)) {
    return;
  }
  if (CWindow* pWindow = WindowOfCommand(ID_WINDOW_CLEAR)) {
    // Clearing is not limited to tables, so the window itself is asked whether its contents may
    // change.
    if (pWindow->IsContentsModifiable()) {
      pWindow->Clear();
    } else {
      MAINWIN_ReportMsg(ID_WINDOW_CLEAR, CMDMSG_INVALID_PARAM,
                        TEXT_QuoteIfNeeded(ACTION_GetArgs(ID_WINDOW_CLEAR).value(0)));
    }
  }
}

void CMainWindow::OnActionWindowExpandAllTriggered() {
  if (ACTION_CheckArgCount(ID_WINDOW_EXPAND_ALL, -1)) {
    if (CWindow* pWindow = WindowOfCommand(ID_WINDOW_EXPAND_ALL)) {
      pWindow->ExpandAll();
    }
  }
}

void CMainWindow::OnActionWindowCollapseAllTriggered() {
  if (ACTION_CheckArgCount(ID_WINDOW_COLLAPSE_ALL, -1)) {
    if (CWindow* pWindow = WindowOfCommand(ID_WINDOW_COLLAPSE_ALL)) {
      pWindow->CollapseAll();
    }
  }
}

void CMainWindow::OnActionWindowShowFullScreenTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_SHOW_FULL_SCREEN, 0)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(ID_WINDOW_SHOW_FULL_SCREEN);
  // Without an argument the command toggles the present state; an argument sets it outright, and
  // one that is no truth value is refused before the window changes.
  bool IsFullScreen = !isFullScreen();
  if (!sText.isEmpty()) {
    bool IsOk = false;
    IsFullScreen = TEXT_ParseBool(sText, &IsOk);
    if (!IsOk) {
      MAINWIN_ReportMsg(ID_WINDOW_SHOW_FULL_SCREEN, CMDMSG_INVALID_PARAM);
      return;
    }
  }
  // The state is replaced as a whole, so leaving full screen gives a normal window, even if it was
  // maximised before.
  setWindowState(IsFullScreen ? (Qt::WindowFullScreen | Qt::WindowActive) : Qt::WindowActive);
  // Records the state reached, so a toggle is noted as a definite 1 or 0 and gives the same
  // outcome when it is repeated.
  ACTION_SetArgValues(ID_WINDOW_SHOW_FULL_SCREEN, IsFullScreen ? QStringLiteral("1") : QStringLiteral("0"));
  UpdateActions();
}

// The entries of the View menu and its sub-menus show their window through Window.Show,
// so that the console echoes them.
void CMainWindow::OnActionViewWindowTriggered() {
  // sender() is set only while a signal is being delivered, so a direct call of this slot finds no
  // action and does nothing.
  auto* pAction = qobject_cast<QAction*>(sender());
  if (pAction == nullptr) {
    return;
  }
  // Arguments left on the action from an earlier call are dropped, since the name is passed to
  // Window.Show instead.
  ACTION_ClearArgs(ACTION_GetIdOfQAction(pAction));
  if (QString(pAction->text()).remove(QLatin1Char('&')) == ControlPanelName()) {
    ACTION_Perform(ID_WINDOW_SHOW, ControlPanelName());
    return;
  }
  // An action that is not in the map, such as one whose window has been removed, leads to no
  // command.
  if (CWindow* pWindow = m_WindowActions.value(pAction, nullptr)) {
    ACTION_Perform(ID_WINDOW_SHOW, pWindow->GetName());
  }
}
