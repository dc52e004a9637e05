// What the main window keeps across runs (its settings, the recent lists and the Debug
// perspective) and what a project's user file restores, driven the way the program
// drives them: construction, an accepted close, a project closed and opened again.

#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <functional>

#include "base/SettingsStore.h"
#include "gui/DockWindow.h"
#include "gui/InputDialog.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableHeader.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "commands/ActionRegistry.h"
#include "MainWindowFixture.h"
#include "SessionFixture.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"

using namespace MainWindowTesting;
using namespace MainWindowIds;

namespace {

const QStringList MainGroups = {"AppData", "MainWindow"};

class LayoutTest : public MainWindowTest {
protected:
  QStringList ShownDocks() {
    QStringList aNames;
    for (QDockWidget* pDock : m_pMain->findChildren<QDockWidget*>()) {
      if (!pDock->isHidden()) {
        aNames << pDock->objectName();
      }
    }
    aNames.sort();
    return aNames;
  }
  QStringList ShownToolbars() {
    QStringList aNames;
    for (QToolBar* pBar : m_pMain->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!pBar->isHidden()) {
        aNames << pBar->windowTitle();
      }
    }
    return aNames;
  }
  // Closes the window as the user does and starts the next run; Between runs while
  // no main window exists.
  void Restart(const std::function<void()>& Between = {}) {
    m_pMain->close();
    ASSERT_FALSE(m_pMain->isVisible());
    CMainWindow::DeleteInstance();
    if (Between) {
      Between();
    }
    SaveSettingsStore();
    LoadSettingsStore();
    Start();
  }
  // Runs a typed console line; the console's new text.
  QString Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    QTest::qWait(CConsoleWindow::UPDATE_DELAY_MS + 30);
    return ConsoleLines().join('\n');
  }
  static QString Quoted(const QString& s) { return '"' + s + '"'; }
  QString MakeFile(const QString& sName, const QByteArray& Content = "x") {
    const QString sPath = m_Dir.filePath(sName);
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Content);
    return sPath;
  }
  QString MakeProject(const QString& sName) {
    return MakeFile(sName, "void OnProjectLoad (void) {\n}\n");
  }
  void OpenProject(const QString& sPath) {
    ASSERT_EQ(ACTION_Perform(ID_FILE_OPEN, sPath), 0) << ACTION_GetErrorText(ID_FILE_OPEN).toStdString();
    ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == sPath; }, 5000));
    QTest::qWait(50);
  }
};

}  // namespace

TEST_F(LayoutTest, FirstStartShowsTheDebugToolbarAndFourDocks) {
  EXPECT_EQ(ShownToolbars(), QStringList{"Debug"});
  EXPECT_EQ(ShownDocks(), (QStringList{"Console", "Functions", "Memory 1", "Registers 1"}))
      << ShownDocks().join(',').toStdString();
  EXPECT_TRUE(m_pMain->RecentProjects().isEmpty());
  EXPECT_EQ(GetSettingValue(MainGroups, "DefaultDirOpen", "none").toString(), "none");  // nothing stored yet
}

TEST_F(LayoutTest, RestartRestoresGeometryRecentListsAndPerspective) {
  QStringList aProjects;
  for (int i = 0; i < 4; ++i) {
    aProjects << MakeFile(QString("p%1.tdebug").arg(i));
  }
  QStringList aPrograms;
  for (int i = 0; i < 10; ++i) {
    aPrograms << MakeFile(QString("prog%1.elf").arg(i), "\x7f" "ELF");
  }
  // Entries that are no longer usable are dropped when the lists are read.
  const QString sNotes = MakeFile("notes.txt");
  Restart([&] {
    SetSettingValue(MainGroups, "RecentProjects", aProjects + QStringList{m_Dir.filePath("gone.tdebug"), sNotes});
    SetSettingValue(MainGroups, "RecentPrograms", aPrograms);
  });
  EXPECT_EQ(m_pMain->RecentProjects(), aProjects);
  EXPECT_EQ(m_pMain->RecentPrograms(), aPrograms);
  EXPECT_EQ(m_pMain->Form().menuFileRecentProjects->actions().size(), 4);

  m_pMain->resize(900, 700);
  Action("actionWindowShowDisassembly")->trigger();
  m_pMain->Form().toolBarFile->show();
  m_pMain->Form().dockWidgetFunctions->hide();
  QTest::qWait(50);
  Restart();
  EXPECT_EQ(m_pMain->size(), QSize(900, 700));
  EXPECT_EQ(m_pMain->RecentProjects(), aProjects);
  EXPECT_EQ(m_pMain->RecentPrograms(), aPrograms);
  EXPECT_EQ(ShownToolbars(), (QStringList{"File", "Debug"}));
  EXPECT_TRUE(Action("actionToolbarShowFile")->isChecked());
  EXPECT_EQ(ShownDocks(), (QStringList{"Console", "Disassembly", "Memory 1", "Registers 1"}));
}

// Two docks tabbed together in the last session come back tabbed; their tab bar, made
// while the main window is built, can be dragged and shows whole titles from the start.
TEST_F(LayoutTest, DocksTabbedAtStartHaveAMovableTabBarWithWholeTitles) {
  m_pMain->tabifyDockWidget(m_pMain->GetMemoryWindow(0)->GetDock(), m_pMain->GetRegisterWindow(0)->GetDock());
  QTest::qWait(50);
  m_pMain->close();
  CMainWindow::DeleteInstance();
  SaveSettingsStore();
  LoadSettingsStore();
  CMainWindow* pMain = CMainWindow::GetInstance();  // built, not yet shown
  QTabBar* pTabBar = nullptr;
  for (QTabBar* p : pMain->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (p->count() == 2 && p->tabText(0) == QLatin1String("Memory 1")) pTabBar = p;
  }
  ASSERT_NE(pTabBar, nullptr);
  EXPECT_EQ(pTabBar->tabText(1), QStringLiteral("Registers 1"));
  EXPECT_TRUE(pTabBar->isMovable());
  EXPECT_EQ(pTabBar->elideMode(), Qt::ElideNone);
  Start();
}

TEST_F(LayoutTest, OpeningAFifthProjectDropsTheOldestAndSaveAsReplacesThePath) {
  QStringList aProjects;
  for (int i = 0; i < 5; ++i) {
    aProjects << MakeProject(QString("p%1.tdebug").arg(i));
    OpenProject(aProjects.last());
  }
  EXPECT_EQ(m_pMain->RecentProjects(), (QStringList{aProjects[4], aProjects[3], aProjects[2], aProjects[1]}));
  OpenProject(aProjects[2]);
  EXPECT_EQ(m_pMain->RecentProjects(), (QStringList{aProjects[2], aProjects[4], aProjects[3], aProjects[1]}));

  // Saved under another name: the new path takes the old one's place.
  const QString sNew = m_Dir.filePath("renamed");
  EXPECT_EQ(ACTION_Perform(ID_FILE_SAVE_PROJECT_AS, sNew), 1);
  EXPECT_EQ(m_pMain->RecentProjects().first(), sNew + ".tdebug");
  EXPECT_EQ(m_pMain->RecentProjects().size(), 4);
  EXPECT_FALSE(m_pMain->RecentProjects().contains(aProjects[2]));
}

TEST_F(LayoutTest, SaveProjectAsChecksTheNameAndReportsAFailedSave) {
  OpenProject(MakeProject("a.tdebug"));
  Type("File.SaveProjectAs " + Quoted(m_Dir.filePath("proj")));
  EXPECT_EQ(ACTION_GetResult(ID_FILE_SAVE_PROJECT_AS), 1);
  EXPECT_TRUE(QFile::exists(m_Dir.filePath("proj.tdebug")));

  EXPECT_TRUE(Type("File.SaveProjectAs " + Quoted(m_Dir.filePath("proj.txt"))).contains("Invalid project filename"));
  EXPECT_EQ(ACTION_GetResult(ID_FILE_SAVE_PROJECT_AS), -1);
  const QString sNoFolder = m_Dir.filePath("no/such/p.tdebug");
  EXPECT_TRUE(Type("File.SaveProjectAs " + Quoted(sNoFolder)).contains("Invalid project filename"));
  EXPECT_EQ(ACTION_GetResult(ID_FILE_SAVE_PROJECT_AS), -1);

  // A name that exists but cannot be written (here a folder): the save's own reason.
  ASSERT_TRUE(QDir(m_Dir.path()).mkdir("folder.tdebug"));
  QString sBox;
  AnswerNextBox(QDialogButtonBox::Ok, &sBox);
  const QString sFailed = Type("File.SaveProjectAs " + Quoted(m_Dir.filePath("folder.tdebug")));
  EXPECT_EQ(ACTION_GetResult(ID_FILE_SAVE_PROJECT_AS), -1);
  EXPECT_TRUE(sFailed.contains("could not write file")) << sFailed.toStdString();
}

TEST_F(LayoutTest, FileAndHelpCommandsReportWhatIsMissing) {
  const QString sImage = MakeFile("image.BIN", QByteArray(16, '\0'));
  EXPECT_TRUE(Type("File.Load " + Quoted(sImage)).contains("Invalid Address Parameter"));
  EXPECT_TRUE(Type("File.Load " + Quoted(m_Dir.filePath("none.hex"))).contains("File not found"));
  EXPECT_TRUE(Type("Help.UserGuide").contains("file not found: Virdu_Tavro.pdf"));

  m_pMain->Form().dockWidgetConsole->hide();
  const QString sHelp = Type("Help.Commands");
  EXPECT_FALSE(m_pMain->Form().dockWidgetConsole->isHidden());
  EXPECT_TRUE(sHelp.contains("Window.Show")) << sHelp.right(400).toStdString();
  EXPECT_TRUE(sHelp.contains("File.SaveProjectAs"));

  // A successful open returns 0.
  Type("File.Open " + Quoted(MakeProject("ok.tdebug")));
  EXPECT_EQ(ACTION_GetResult(ID_FILE_OPEN), 0);
}

TEST_F(LayoutTest, ClosingAProjectWritesItsSessionAndOpeningRestoresIt) {
  const QString sProject = MakeProject("s.tdebug");
  OpenProject(sProject);
  ACTION_Perform(ID_WINDOW_SHOW, "Memory");  // Memory 1 is open: a second one
  ACTION_Perform(ID_WINDOW_SHOW, "Disassembly");
  ACTION_Perform(ID_WINDOW_CLOSE, "Functions");
  m_pMain->Form().toolBarBreakpoints->show();
  QTest::qWait(50);
  ASSERT_EQ(m_pMain->GetMemoryWindows().size(), 2);
  CProject::GetInstance()->Close();
  const QString sUserFile = m_Dir.filePath("s.tdebug.user");
  QFile File(sUserFile);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Text = File.readAll();
  EXPECT_TRUE(Text.contains("\r\n"));
  const QStringList aLines = QString::fromUtf8(Text).split("\r\n");
  QStringList aKinds;
  for (const QString& sLine : aLines) {
    aKinds << sLine.section('=', 0, 0);
  }
  QStringList aSorted = aKinds;
  std::stable_sort(aSorted.begin(), aSorted.end());
  EXPECT_EQ(aKinds, aSorted);
  EXPECT_TRUE(Text.contains("OpenWindow=\"Memory 2\""));
  EXPECT_TRUE(Text.contains("OpenWindow=\"Console\""));
  EXPECT_TRUE(Text.contains("OpenToolbar=\"Breakpoints\""));
  EXPECT_FALSE(Text.contains("OpenWindow=\"Functions\""));

  // Another layout in between; the project's own comes back with it.
  ACTION_Perform(ID_WINDOW_CLOSE_ALL);
  m_pMain->Form().toolBarBreakpoints->hide();
  ACTION_Perform(ID_WINDOW_SHOW, "Functions");
  ASSERT_EQ(m_pMain->GetMemoryWindows().size(), 1);
  OpenProject(sProject);
  EXPECT_EQ(m_pMain->GetMemoryWindows().size(), 2);
  EXPECT_TRUE(ShownDocks().contains("Memory 2")) << ShownDocks().join(',').toStdString();
  EXPECT_TRUE(ShownDocks().contains("Disassembly"));
  EXPECT_TRUE(ShownDocks().contains("Console"));
  EXPECT_FALSE(ShownDocks().contains("Functions"));
  EXPECT_TRUE(ShownToolbars().contains("Breakpoints"));
}

// The console is one of the debug windows: the Window menu lists it with the mnemonic of
// its View entry and shows it from there, and Ctrl+Tab takes it in its place on screen
// (the left side top to bottom, the bottom row, then the right side).
TEST_F(LayoutTest, TheWindowMenuAndCtrlTabReachTheConsole) {
  Ui_MainWindow& u = m_pMain->Form();
  ACTION_Perform(ID_WINDOW_CLOSE_ALL);
  for (const char* sName : {"Breakpoints", "Functions", "Console", "Disassembly"}) {
    ACTION_Perform(ID_WINDOW_SHOW, QLatin1String(sName));
  }
  m_pMain->splitDockWidget(u.dockWidgetBreakpoints, u.dockWidgetFunctions, Qt::Vertical);
  QApplication::setActiveWindow(m_pMain);
  QTest::qWait(50);
  ASSERT_EQ(ShownDocks(), (QStringList{"Break & Tracepoints", "Console", "Disassembly", "Functions"}));

  QMenu* pMenu = u.menuWindow;
  emit pMenu->aboutToShow();
  QAction* pEntry = nullptr;
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->text() == QStringLiteral("&Console")) pEntry = pAction;
  }
  ASSERT_NE(pEntry, nullptr);
  m_pMain->ShowDebugWindow(m_pMain->FindWindowByName("Functions", false), true);
  emit pMenu->triggered(pEntry);
  ASSERT_NE(MAINWIN_GetFocusedWindow(), nullptr);
  EXPECT_EQ(MAINWIN_GetFocusedWindow()->GetName(), "Console");

  m_pMain->ShowDebugWindow(m_pMain->FindWindowByName("Breakpoints", false), true);
  QStringList aCycle;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    CWindow* pFocused = MAINWIN_GetFocusedWindow();
    aCycle << (pFocused != nullptr ? pFocused->GetName() : QString());
  }
  EXPECT_EQ(aCycle, (QStringList{"Functions", "Console", "Disassembly", "Break & Tracepoints"}));
}

TEST_F(LayoutTest, ManyMemoryWindowLinesAreCappedAndADamagedLineIsSkipped) {
  const QString sProject = MakeProject("m.tdebug");
  QStringList aLines;
  for (int i = 1; i <= 40; ++i) {
    aLines << QString("OpenWindow=\"Memory %1\", DockArea=BOTTOM, x=%2, y=0, w=300, h=200").arg(i).arg(i - 1);
  }
  aLines << "garbage without any value" << "OpenWindow=\"Disassembly\", DockArea=RIGHT, x=0, y=0, w=300, h=300";
  MakeFile("m.tdebug.user", aLines.join("\r\n").toUtf8());
  OpenProject(sProject);
  EXPECT_EQ(m_pMain->GetMemoryWindows().size(), MAINWIN_MAX_SESSION_WINDOWS);
  EXPECT_TRUE(ShownDocks().contains("Disassembly"));
  EXPECT_TRUE(ShownDocks().contains(QString("Memory %1").arg(MAINWIN_MAX_SESSION_WINDOWS)));
  const QString sLog = ConsoleLines().join('\n');
  EXPECT_EQ(sLog.count("memory windows"), 1) << sLog.right(600).toStdString();
  EXPECT_TRUE(sLog.contains("garbage without any value"));
}

// The Break & Tracepoints table keeps its columns with the project: order, hidden
// columns and widths come back when the project opens again.
TEST_F(LayoutTest, TableHeadersComeBackWithTheProject) {
  const QString sProject = MakeProject("t.tdebug");
  OpenProject(sProject);
  ACTION_Perform(ID_WINDOW_SHOW, "Break & Tracepoints");
  CWindow* pTable = m_pMain->FindWindowByName("Break & Tracepoints", false);
  ASSERT_NE(pTable, nullptr);
  // The window holds two tables: breakpoints and vector catches.
  CTableHeader* pHeader = nullptr;
  QStringList aNames;
  for (CTableHeader* pCandidate : pTable->findChildren<CTableHeader*>()) {
    aNames << pCandidate->GetName();
    if (pCandidate->GetName() == "Break & Tracepoints") {
      pHeader = pCandidate;
    }
  }
  ASSERT_NE(pHeader, nullptr);
  aNames.sort();
  EXPECT_EQ(aNames, QStringList({"Break & Tracepoints", "Vector Catches"}));
  ASSERT_GE(pHeader->count(), 3);
  ASSERT_TRUE(PumpUntil([&] { return pTable->IsOpen(); }, 3000));
  const QString sHidden = pHeader->GetColumnName(2);
  pHeader->SetColumnHidden(2, true);
  pHeader->resizeSection(1, 177);
  pHeader->moveSection(pHeader->visualIndex(1), 0);
  CProject::GetInstance()->Close();

  QFile File(m_Dir.filePath("t.tdebug.user"));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString sText = QString::fromUtf8(File.readAll());
  EXPECT_TRUE(sText.contains("TableHeader=\"" + pHeader->GetName() + "\"")) << sText.toStdString();

  // Another layout in between.
  pHeader->SetColumnHidden(2, false);
  pHeader->resizeSection(1, 60);
  pHeader->moveSection(pHeader->visualIndex(1), 1);
  OpenProject(sProject);
  EXPECT_TRUE(pHeader->isSectionHidden(2)) << sHidden.toStdString() << "\n" << sText.toStdString();
  EXPECT_EQ(pHeader->sectionSize(1), 177);
  EXPECT_EQ(pHeader->visualIndex(1), 0);
}

// A column that a table's saved layout shows anew (one added to the table since the
// layout was saved: its title is not among those stored with it) is fitted as the
// project's layout is applied, not only at some later change of the window, and so is
// the last column. Watched Data's Type column, hidden until then, plays the new column.
TEST_F(LayoutTest, AColumnShownByARestoredLayoutIsFitted) {
  const QString sProject = MakeFile(
      "w.tdebug", "void OnProjectLoad (void) {\n  File.Open (\"" + DemoProgram().toUtf8() + "\");\n}\n");
  OpenProject(sProject);
  ACTION_Perform(ID_WINDOW_SHOW, "Watched Data");
  Type("Watch.Add (\"g_Motor\");");
  auto* pTable = qobject_cast<CModelViewWindow*>(m_pMain->FindWindowByName("Watched Data", false));
  ASSERT_NE(pTable, nullptr);
  auto* pHeader = qobject_cast<CTableHeader*>(pTable->GetHeader());
  ASSERT_NE(pHeader, nullptr);
  const int TypeCol = pHeader->FindColumn("Type");
  ASSERT_GE(TypeCol, 0);
  ASSERT_TRUE(pHeader->isSectionHidden(TypeCol));
  CProject::GetInstance()->Close();
  // The layout was saved before the table had its Type column.
  QStringList aTitles = GetSettingValue({"AppData", "Watched Data"}, "ColNames").toStringList();
  ASSERT_TRUE(aTitles.removeOne("Type"));
  SetSettingValue({"AppData", "Watched Data"}, "ColNames", aTitles);

  // The widths as the project's layout leaves them, before anything else happens.
  int TypeWidth = -1;
  int LastWidth = -1;
  int LastNeeds = -1;
  const QMetaObject::Connection Restored = QObject::connect(CProject::GetInstance(), &CProject::Opened, [&] {
    TypeWidth = pHeader->isSectionHidden(TypeCol) ? 0 : pHeader->sectionSize(TypeCol);
    const int Last = pTable->GetLastVisibleColumn();
    LastWidth = pHeader->sectionSize(Last);
    const QModelIndex i = pTable->GetView()->model()->index(0, Last);
    LastNeeds = QFontMetrics(i.data(Qt::FontRole).value<QFont>()).horizontalAdvance(i.data().toString());
  });
  OpenProject(sProject);
  QObject::disconnect(Restored);
  ASSERT_GT(pTable->GetRowCount(false), 0);
  // Fitted: as wide as the type of g_Motor, "struct MOTOR", needs.
  const QModelIndex Type = pTable->GetView()->model()->index(0, TypeCol);
  ASSERT_EQ(Type.data().toString(), "struct MOTOR");
  EXPECT_GE(TypeWidth, QFontMetrics(Type.data(Qt::FontRole).value<QFont>()).horizontalAdvance(Type.data().toString()));
  EXPECT_GE(LastWidth, LastNeeds);
}

// The data windows fit their columns to the rows they show first: Global Data, shown for
// the first time with the demo program open, and Watched Data, given its first
// expressions, show the names, types and locations whole.
TEST_F(LayoutTest, TheDataWindowsFitTheRowsTheyShowFirst) {
  OpenProject(
      MakeFile("d.tdebug", "void OnProjectLoad (void) {\n  File.Open (\"" + DemoProgram().toUtf8() + "\");\n}\n"));
  ACTION_Perform(ID_WINDOW_SHOW, "Global Data");
  Type("Watch.Add (\"g_Motor\");");
  Type("Watch.Add (\"s_aStateTicks\");");
  for (const char* sName : {"Global Data", "Watched Data"}) {
    SCOPED_TRACE(sName);
    auto* pTable = qobject_cast<CModelViewWindow*>(m_pMain->FindWindowByName(sName, false));
    ASSERT_NE(pTable, nullptr);
    const QTreeView* pView = pTable->GetView();
    // The rows' locations are read once they show.
    ASSERT_TRUE(PumpUntil([&] { return pTable->IsVisible() && pTable->GetRowCount(false) >= 2 && !pView->model()->index(1, 2).data().toString().isEmpty(); }, 5000));
    int Checked = 0;
    for (int Row = 0; Row < pTable->GetRowCount(false); ++Row) {
      for (int Col = 0; Col < pView->model()->columnCount(); ++Col) {
        const QModelIndex i = pView->model()->index(Row, Col);
        const QString sText = i.data().toString();
        if (pView->isColumnHidden(Col) || sText.isEmpty()) continue;
        EXPECT_GE(pView->visualRect(i).width(), QFontMetrics(i.data(Qt::FontRole).value<QFont>()).horizontalAdvance(sText))
            << pView->model()->headerData(Col, Qt::Horizontal).toString().toStdString() << ": " << sText.toStdString();
        ++Checked;
      }
    }
    EXPECT_GE(Checked, 4);
  }
}

// A table's layout saved while the window was still empty (every column as wide as its
// title) does not keep the columns from being fitted to the rows the window shows
// first in the next session: Watched Data, empty when its project closed, is given an
// expression in the next.
TEST_F(LayoutTest, ALayoutSavedWhileEmptyGivesWayToTheFirstRows) {
  const QString sProject = MakeFile(
      "e.tdebug", "void OnProjectLoad (void) {\n  File.Open (\"" + DemoProgram().toUtf8() + "\");\n}\n");
  OpenProject(sProject);
  ACTION_Perform(ID_WINDOW_SHOW, "Watched Data");
  auto* pTable = qobject_cast<CModelViewWindow*>(m_pMain->FindWindowByName("Watched Data", false));
  ASSERT_NE(pTable, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pTable->IsVisible(); }, 3000));
  ASSERT_EQ(pTable->GetRowCount(false), 0);
  CProject::GetInstance()->Close();
  QFile File(m_Dir.filePath("e.tdebug.user"));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  ASSERT_TRUE(File.readAll().contains("TableHeader=\"Watched Data\""));

  OpenProject(sProject);
  Type("Watch.Add (\"s_aStateTicks\");");
  ASSERT_EQ(pTable->GetRowCount(false), 1);
  const QTreeView* pView = pTable->GetView();
  for (int Col = 0; Col < pView->model()->columnCount(); ++Col) {
    const QModelIndex i = pView->model()->index(0, Col);
    const QString sText = i.data().toString();
    if (pView->isColumnHidden(Col) || sText.isEmpty()) continue;
    EXPECT_GE(pView->visualRect(i).width(), QFontMetrics(i.data(Qt::FontRole).value<QFont>()).horizontalAdvance(sText))
        << pView->model()->headerData(Col, Qt::Horizontal).toString().toStdString() << ": " << sText.toStdString();
  }
}

// After a larger application font a dock still cannot be made narrower than its title:
// Edit.Font (FONT_APP, ...) gives the docks, the open ones included, the minimum size of
// their titles in the new font.
TEST_F(LayoutTest, AnOpenDockStaysAsWideAsItsTitleAfterALargerApplicationFont) {
  CWindow* pFunctions = m_pMain->FindWindowByName("Functions", false);
  ASSERT_NE(pFunctions, nullptr);
  QDockWidget* pDock = pFunctions->GetDock();
  ASSERT_NE(pDock, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pDock->isVisible(); }, 3000));
  const QFont Before = GUI_GetFont(FONT_APP);
  Type("Edit.Font (FONT_APP, \"DejaVu Sans, 24pt, Normal\");");
  QFont Title = GUI_GetFont(FONT_APP);
  ASSERT_EQ(Title.pointSize(), 24);
  Title.setBold(true);
  const int TitleWidth = QFontMetrics(Title).horizontalAdvance(pDock->windowTitle());
  EXPECT_GE(pDock->minimumWidth(), TitleWidth);
  m_pMain->resizeDocks({pDock}, {10}, Qt::Horizontal);
  QTest::qWait(50);
  EXPECT_GE(pDock->width(), TitleWidth);
  GUI_ApplyFonts(FONT_APP, Before, false);
}

// The breakpoint window's panes as the user left them and the last location typed into its
// Set/Clear Breakpoint dialog come back at the next start.
TEST_F(LayoutTest, TheBreakpointWindowKeepsItsPanesAndLastLocationAcrossARestart) {
  const auto ShowBreakpointWindow = [&] {
    CWindow* pWindow = m_pMain->FindWindowByName(QStringLiteral("Break & Tracepoints"), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    return pWindow;
  };
  // Opens the dialog with the window's action; its location when it showed. With sNew the
  // location typed and accepted, without it the dialog cancelled.
  const auto RunSetDialog = [&](CWindow* pWindow, const QString& sNew) {
    QString sShown;
    QString sTexts;
    AnswerNextBox(sNew.isEmpty() ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok, &sTexts, [&] {
      auto* pDialog = qobject_cast<CInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(pDialog, nullptr);
      sShown = pDialog->lineEdit->text();
      if (!sNew.isEmpty()) pDialog->lineEdit->setText(sNew);
    });
    pWindow->findChild<QAction*>(QStringLiteral("actionBPSetDialog"))->trigger();
    return sShown;
  };
  CWindow* pWindow = ShowBreakpointWindow();
  ASSERT_NE(pWindow, nullptr);
  auto* pSplitter = pWindow->findChild<QSplitter*>(QStringLiteral("splitter"));
  ASSERT_NE(pSplitter, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pSplitter->sizes().value(1) > 2; }, 5000));
  EXPECT_EQ(RunSetDialog(pWindow, QStringLiteral("0x2000")), QStringLiteral("0"));  // the first start's
  pWindow->findChild<QAction*>(QStringLiteral("actionBPToggleViewVC"))->trigger();
  ASSERT_EQ(pSplitter->sizes().value(1), 0);

  Restart();
  pWindow = ShowBreakpointWindow();
  ASSERT_NE(pWindow, nullptr);
  pSplitter = pWindow->findChild<QSplitter*>(QStringLiteral("splitter"));
  ASSERT_TRUE(PumpUntil([&] { return pSplitter->sizes().value(0) > 2; }, 5000));
  EXPECT_EQ(pSplitter->sizes().value(1), 0);
  EXPECT_FALSE(pWindow->findChild<QAction*>(QStringLiteral("actionBPToggleViewVC"))->isChecked());
  EXPECT_EQ(RunSetDialog(pWindow, QString()), QStringLiteral("0x2000"));
}

// Two docks tabbed together in a project come back after the program's exit and start
// with their tabs in the same order and the same tab in front, whichever it was: the
// project's user file, read after the start, lays the docks out anew.
TEST_F(LayoutTest, ATabGroupKeepsItsOrderAndFrontTabAcrossARestart) {
  const QString sProject = MakeProject("front.tdebug");
  OpenProject(sProject);
  CWindow* pWatches = m_pMain->FindWindowByName("Watched Data", false);
  ASSERT_NE(pWatches, nullptr);
  m_pMain->ShowDebugWindow(pWatches, false);
  m_pMain->ShowDebugWindow(m_pMain->GetDisassemblyWindow(), false);
  m_pMain->tabifyDockWidget(m_pMain->GetDisassemblyWindow()->GetDock(), pWatches->GetDock());
  const auto GroupTabs = [this]() -> QTabBar* {
    for (QTabBar* p : m_pMain->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (p->isVisible() && p->count() == 2 && (p->tabText(0) + p->tabText(1)).contains("Watched Data")) return p;
    }
    return nullptr;
  };
  const auto Texts = [](QTabBar* p) { return (p->tabText(0) + '|' + p->tabText(1)).toStdString(); };
  ASSERT_TRUE(PumpUntil([&] { return GroupTabs() != nullptr; }, 5000));
  const std::string sOrder = Texts(GroupTabs());
  ASSERT_EQ(sOrder, "Disassembly|Watched Data");
  for (const char* sFront : {"Watched Data", "Disassembly"}) {
    QTabBar* pTabs = GroupTabs();
    const int Index = pTabs->tabText(0) == QLatin1String(sFront) ? 0 : 1;
    QTest::mouseClick(pTabs, Qt::LeftButton, Qt::NoModifier, pTabs->tabRect(Index).center());
    ASSERT_EQ(pTabs->tabText(pTabs->currentIndex()).toStdString(), sFront);
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ASSERT_TRUE(ExitAndStart({sProject}));
    ASSERT_TRUE(Opened.wait(10000));
    ASSERT_TRUE(PumpUntil([&] { return GroupTabs() != nullptr; }, 5000)) << sFront;
    pTabs = GroupTabs();
    EXPECT_EQ(Texts(pTabs), sOrder) << sFront;
    EXPECT_EQ(pTabs->tabText(pTabs->currentIndex()).toStdString(), sFront);
    CWindow* pFront = m_pMain->FindWindowByName(QLatin1String(sFront), false);
    ASSERT_NE(pFront, nullptr);
    EXPECT_GE(pFront->GetDock()->x(), 0) << sFront << ": the dock of the front tab is shown";
  }
}
