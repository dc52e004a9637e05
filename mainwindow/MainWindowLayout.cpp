// What the main window keeps from one run to the next: its own settings (start folders
// of the file dialogs, geometry, the recent projects and program files) and the "Debug"
// perspective (the arrangement of docks and toolbars and the table headers), plus the
// recent-file menus built from the two lists.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "gui/ToolBar.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"

using namespace MainWindowIds;

namespace {

// The limits count whole menu entries and apply only when a path is added: a list read from the
// settings passes through SetRecentProjects or SetRecentPrograms, which filter it but do not
// shorten it.
constexpr int NUM_RECENT_PROJECTS = 4;
constexpr int NUM_RECENT_PROGRAMS = 10;

const QStringList& MainWindowGroups() {
  static const QStringList s_aGroups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
  return s_aGroups;
}

const QStringList& PerspectiveGroups() {
  static const QStringList s_aGroups = {QStringLiteral("AppData"), QStringLiteral("Perspectives/Debug")};
  return s_aGroups;
}

// Header states sit one level below the perspective's own keys, so a table name cannot collide
// with a key such as WindowState.
QStringList HeaderStateGroups() { return PerspectiveGroups() + QStringList{QStringLiteral("TableHeaderState")}; }

// Puts a path first; an old path (a project saved under another name) is replaced where
// it stands. A list already at its limit drops its last entry for a new path.
QStringList WithRecentPath(QStringList aList, const QString& sOld, const QString& sNew, int Limit) {
  // A rename puts the new path in the old one's place, so the list does not grow and the limit
  // needs no check. With A, B, C and B saved as D, the list becomes A, D, C here and D, A, C after
  // the last two steps.
  if (!sOld.isEmpty() && aList.contains(sOld)) {
    for (QString& sEntry : aList) {
      sEntry.replace(sOld, sNew);
    }
  } else if (!aList.contains(sNew) && aList.size() > Limit - 1) {
    aList.removeLast();
  }
  // Removing before prepending keeps the path unique, also when a rename has just produced a
  // second copy of it.
  aList.removeAll(sNew);
  aList.prepend(sNew);
  return aList;
}

void FillRecentMenu(QMenu* pMenu, const QStringList& aPaths, QObject* pReceiver, const char* sSlot) {
  if (pMenu == nullptr) {
    return;
  }
  // Clearing deletes the entries the menu owns, and their connections go with them, so a refill
  // leaves no entry connected twice.
  pMenu->clear();
  for (const QString& sPath : aPaths) {
    QAction* pAction = pMenu->addAction(sPath);
    // The slots read the path from the action's data, not from its text, which Qt treats as a
    // label where an ampersand marks a mnemonic.
    pAction->setData(sPath);
    QObject::connect(pAction, SIGNAL(triggered()), pReceiver, sSlot);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Application settings

void CMainWindow::LoadAppSettings() {
  m_sDefaultOpenDir = GetSettingValue(MainWindowGroups(), QStringLiteral("DefaultDirOpen"), QDir::homePath()).toString();
  m_sDefaultSaveDir = GetSettingValue(MainWindowGroups(), QStringLiteral("DefaultDirSave"), QDir::homePath()).toString();
  // Without a saved geometry the byte array is empty; restoreGeometry then fails and the window
  // keeps its present geometry.
  restoreGeometry(GetSettingValue(MainWindowGroups(), QStringLiteral("Geometry")).toByteArray());
  // Going through the setters drops files that have vanished since the last run and fills the
  // menus as well.
  SetRecentProjects(GetSettingValue(MainWindowGroups(), QStringLiteral("RecentProjects")).toStringList());
  SetRecentPrograms(GetSettingValue(MainWindowGroups(), QStringLiteral("RecentPrograms")).toStringList());
}

void CMainWindow::SaveAppSettings() {
  SetSettingValue(MainWindowGroups(), QStringLiteral("DefaultDirOpen"), m_sDefaultOpenDir);
  SetSettingValue(MainWindowGroups(), QStringLiteral("DefaultDirSave"), m_sDefaultSaveDir);
  SetSettingValue(MainWindowGroups(), QStringLiteral("Geometry"), saveGeometry());
  SetSettingValue(MainWindowGroups(), QStringLiteral("RecentProjects"), m_aRecentProjects);
  SetSettingValue(MainWindowGroups(), QStringLiteral("RecentPrograms"), m_aRecentPrograms);
  SetSettingValue(MainWindowGroups(), QStringLiteral("Version"), APP_GetVersionText());
}

// ---------------------------------------------------------------------------------------
// Recent lists

void CMainWindow::AddRecentProject(const QString& sOldPath, const QString& sNewPath) {
  if (!sNewPath.isEmpty()) {
    // The setter checks the whole list again, so a project must already exist on disk when it is
    // added, or it is dropped at once.
    SetRecentProjects(WithRecentPath(m_aRecentProjects, sOldPath, sNewPath, NUM_RECENT_PROJECTS));
  }
}

void CMainWindow::AddRecentProgram(const QString& sOldPath, const QString& sNewPath) {
  if (!sNewPath.isEmpty()) {
    SetRecentPrograms(WithRecentPath(m_aRecentPrograms, sOldPath, sNewPath, NUM_RECENT_PROGRAMS));
  }
}

// Replaces the list and rebuilds its menu, keeping the order of the paths that pass. The argument
// must not be m_aRecentProjects itself, because that list is cleared before the argument is read.
void CMainWindow::SetRecentProjects(const QStringList& aPaths) {
  m_aRecentProjects.clear();
  for (const QString& sPath : aPaths) {
    if (FILE_MatchesPatterns(sPath, QStringLiteral("*.tdebug")) && QFileInfo(sPath).isFile()) {
      m_aRecentProjects << sPath;
    }
  }
  FillRecentMenu(m_Ui.menuFileRecentProjects, m_aRecentProjects, this, SLOT(OnActionFileOpenRecentProjectTriggered()));
}

// Works as SetRecentProjects does, with the same ban on passing the member list, but judges an
// entry by FILE_IsProgramFile instead of a name pattern.
void CMainWindow::SetRecentPrograms(const QStringList& aPaths) {
  m_aRecentPrograms.clear();
  for (const QString& sPath : aPaths) {
    if (QFileInfo(sPath).isFile() && FILE_IsProgramFile(sPath)) {
      m_aRecentPrograms << sPath;
    }
  }
  FillRecentMenu(m_Ui.menuFileRecentPrograms, m_aRecentPrograms, this, SLOT(OnActionFileOpenRecentProgramTriggered()));
}

void CMainWindow::OnActionFileOpenRecentProjectTriggered() {
  if (auto* pAction = qobject_cast<QAction*>(sender())) {
    ACTION_Perform(ID_FILE_OPEN, pAction->data().toString());
  }
}

// File.OpenRecent: by index into the recent programs, or the menu entry that sent it.
void CMainWindow::OnActionFileOpenRecentProgramTriggered() {
  auto* pEntry = qobject_cast<QAction*>(sender());
  // FillRecentMenu creates its entries as children of the menu, so the parent tells a click on an
  // entry from a trigger of the command itself. Only the click sets PROGRAM_OPEN_BY_USER, and it
  // does so before the open command runs.
  if (pEntry != nullptr && pEntry->parent() == m_Ui.menuFileRecentPrograms) {
    m_ProgramOpenFlags |= PROGRAM_OPEN_BY_USER;
    ACTION_Perform(ID_FILE_OPEN, pEntry->data().toString());
    return;
  }
  if (!ACTION_CheckArgCount(ID_FILE_OPEN_RECENT, -1)) {
    return;
  }
  bool IsNumber = false;
  // A missing argument, a negative number or other text fails the conversion and opens nothing.
  // Index 0 is the latest program; with three in the list, 2 is the last valid index and 3 is
  // ignored.
  const uint Index = ACTION_GetArgs(ID_FILE_OPEN_RECENT).value(0).toUInt(&IsNumber, 10);
  if (IsNumber && Index < static_cast<uint>(m_aRecentPrograms.size())) {
    ACTION_Perform(ID_FILE_OPEN, m_aRecentPrograms.at(static_cast<int>(Index)));
  }
}

// ---------------------------------------------------------------------------------------
// Perspective

// Only the Debug toolbar and the docks of the first memory and register windows, the
// console and the functions window are shown.
void CMainWindow::ApplyDefaultLayout() {
  for (QToolBar* pToolBar : {m_Ui.toolBarFile, m_Ui.toolBarView, m_Ui.toolBarDebug, m_Ui.toolBarBreakpoints}) {
    if (pToolBar != nullptr) {
      pToolBar->hide();
    }
  }
  // Everything is hidden first, so the result does not depend on which docks were open before.
  for (CDockWindow* pDock : DOCK_FindDockWindows(this)) {
    pDock->hide();
  }
  for (CWindow* pWindow : {GetMemoryWindow(0), GetRegisterWindow(0)}) {
    if (pWindow != nullptr && pWindow->GetDock() != nullptr) {
      pWindow->GetDock()->show();
    }
  }
  for (QDockWidget* pDock : {static_cast<QDockWidget*>(m_Ui.dockWidgetConsole),
                             static_cast<QDockWidget*>(m_Ui.dockWidgetFunctions)}) {
    if (pDock != nullptr) {
      pDock->show();
    }
  }
  if (m_Ui.toolBarDebug != nullptr) {
    m_Ui.toolBarDebug->setVisible(true);
  }
}

// Builds the layout in layers, each overriding the one before: the defaults, the saved window
// state, then the separately saved toolbar flags. The defaults stay in force where nothing was
// saved or the saved state is rejected.
void CMainWindow::RestorePerspective() {
  // Hiding docks can move the focus, so it is noted first and given back at the end; the QPointer
  // turns null if the widget is deleted meanwhile.
  QPointer<QWidget> pFocus = QApplication::focusWidget();
  ApplyDefaultLayout();
  if (HasSetting(PerspectiveGroups(), QStringLiteral("WindowState"))) {
    // The version 0 must equal the one SavePerspective passes to saveState, or Qt refuses the
    // state.
    restoreState(GetSettingValue(PerspectiveGroups(), QStringLiteral("WindowState")).toByteArray(), 0);
  }
  struct TOOLBAR_KEY {
    QToolBar* pToolBar;
    QAction* pToggle;
    const char* sKey;
    bool IsShownByDefault;
  };
  const TOOLBAR_KEY aKeys[] = {
      {m_Ui.toolBarFile, m_Ui.actionToolbarShowFile, "ToolbarFileState", false},
      {m_Ui.toolBarView, m_Ui.actionToolbarShowViews, "ToolbarWindowState", false},
      {m_Ui.toolBarDebug, m_Ui.actionToolbarShowDebug, "ToolbarDebugState", true},
      {m_Ui.toolBarBreakpoints, m_Ui.actionToolbarShowBreakpoints, "ToolbarBreakpointState", false},
  };
  for (const TOOLBAR_KEY& Key : aKeys) {
    // restoreState also sets toolbar visibility, so these flags must be applied after it to win.
    // The defaults match ApplyDefaultLayout: only the Debug toolbar is shown.
    const bool IsShown =
        GetSettingValue(PerspectiveGroups(), QLatin1String(Key.sKey), Key.IsShownByDefault).toBool();
    if (Key.pToolBar != nullptr) {
      Key.pToolBar->setVisible(IsShown);
    }
    if (Key.pToggle != nullptr) {
      Key.pToggle->setChecked(IsShown);
    }
  }
  RestoreHeaderStates();
  if (pFocus != nullptr && pFocus->isVisible()) {
    pFocus->setFocus(Qt::OtherFocusReason);
  }
  m_Perspective = 1;
}

void CMainWindow::RestoreHeaderStates() {
  for (CWindow* pWindow : m_aWindows) {
    if (auto* pTable = qobject_cast<CModelViewWindow*>(pWindow)) {
      // The table's name is the settings key, so it must be the same when saving and restoring. A
      // table with nothing saved is handed an empty array.
      pTable->RestoreHeaderState(GetSettingValue(HeaderStateGroups(), pTable->GetName(), QByteArray()).toByteArray());
    }
  }
}

void CMainWindow::SavePerspective() {
  SetSettingValue(PerspectiveGroups(), QStringLiteral("WindowState"), saveState(0));
  // isVisible is also false for a toolbar whose main window is hidden, so the perspective has to
  // be saved while the main window is still shown. A missing toolbar is stored as hidden.
  const auto IsShown = [](QToolBar* pToolBar) { return pToolBar != nullptr && pToolBar->isVisible(); };
  SetSettingValue(PerspectiveGroups(), QStringLiteral("ToolbarFileState"), IsShown(m_Ui.toolBarFile));
  SetSettingValue(PerspectiveGroups(), QStringLiteral("ToolbarWindowState"), IsShown(m_Ui.toolBarView));
  SetSettingValue(PerspectiveGroups(), QStringLiteral("ToolbarDebugState"), IsShown(m_Ui.toolBarDebug));
  SetSettingValue(PerspectiveGroups(), QStringLiteral("ToolbarBreakpointState"), IsShown(m_Ui.toolBarBreakpoints));
  SaveHeaderStates(m_Perspective);
}

void CMainWindow::SaveHeaderStates(int Perspective) {
  (void)Perspective;  // only the Debug perspective exists
  for (CWindow* pWindow : m_aWindows) {
    if (auto* pTable = qobject_cast<CModelViewWindow*>(pWindow)) {
      SetSettingValue(HeaderStateGroups(), pTable->GetName(), pTable->SaveHeaderState());
    }
  }
}
