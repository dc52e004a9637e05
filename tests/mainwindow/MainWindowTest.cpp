// The main window as the program builds it: its form, the registration of its actions,
// the action states, the title, the code-window decision, the preferences it applies,
// the core support plug-in and program analysis services and the close sequence.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "base/AppPaths.h"
#include "base/InstInfoStore.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/DockWindow.h"
#include "gui/ProjectWizard.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "mainwindow/MainWindow.h"
#include "project/Project.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceEventWorker.h"

#include "MainWindowFixture.h"

using namespace MainWindowTesting;

namespace {

// The numbers here are exact, apart from the lower bound on icons: an action, menu, dock or debug
// window added to or taken from the main window must be matched by a new count below.
TEST_F(MainWindowTest, FormHoldsItsActionsMenusToolbarsDocksAndStatusBar) {
  Ui_MainWindow& u = m_pMain->Form();
  int NumFormActions = 0;
  // Direct children only, so an action owned by a menu or a toolbar rather than by the main window
  // itself is left out of the count.
  for (QAction* pAction : m_pMain->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QString sName = pAction->objectName();
    // Each match adds 1. A name that starts with "actionWin" counts only if it goes on as
    // "actionWindow": actionWindowShowConsole is counted, an action named actionWinX would not be.
    NumFormActions += sName.startsWith("action") && !(sName.startsWith("actionWin") && !sName.startsWith("actionWindow"));
  }
  EXPECT_EQ(NumFormActions, MAINWIN_FORM_ACTION_COUNT);
  int NumWithIcon = 0;
  for (QAction* pAction : m_pMain->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    NumWithIcon += pAction->objectName().startsWith("action") && !pAction->icon().isNull();
  }
  // A lower bound: further icons pass, while icons that fail to load pull the number below it.
  EXPECT_GE(NumWithIcon, 131);

  QStringList MenuBar;
  for (QAction* pAction : u.menubar->actions()) {
    MenuBar << pAction->text();
  }
  EXPECT_EQ(MenuBar, QStringList({"&File", "&View", "Fi&nd", "&Debug", "&Tools", "&Window", "&Help"}));
  int NumMenus = 0;
  // This search goes through the whole tree, so submenus count too. The name prefix leaves out
  // menus that were given no such object name.
  for (QMenu* pMenu : m_pMain->findChildren<QMenu*>()) {
    NumMenus += pMenu->objectName().startsWith("menu");
  }
  EXPECT_EQ(NumMenus, 14);
  EXPECT_EQ(m_pMain->GetToolBarList().size(), 4);
  QStringList Toolbars;
  for (CToolBar* pBar : m_pMain->GetToolBarList()) {
    Toolbars << pBar->windowTitle();
    EXPECT_EQ(m_pMain->toolBarArea(pBar), Qt::TopToolBarArea);
  }
  EXPECT_EQ(Toolbars, QStringList({"File", "View", "Debug", "Breakpoints"}));

  // The form's 19 docks and one each for the first register and memory windows.
  EXPECT_EQ(m_pMain->GetDockList().size(), 21);
  const struct {
    const char* sName;
    Qt::DockWidgetArea Area;
  } aDocks[] = {{"Disassembly", Qt::RightDockWidgetArea}, {"Console", Qt::BottomDockWidgetArea},
                {"Break & Tracepoints", Qt::LeftDockWidgetArea}, {"RTOS", Qt::RightDockWidgetArea},
                {"Power Graph", Qt::BottomDockWidgetArea}, {"Memory Usage", Qt::LeftDockWidgetArea}};
  for (const auto& d : aDocks) {
    // Docks are found by object name, which holds a plain ampersand, unlike the window title
    // checked further down.
    auto* pDock = m_pMain->findChild<CDockWindow*>(QLatin1String(d.sName));
    ASSERT_NE(pDock, nullptr) << d.sName;
    EXPECT_EQ(m_pMain->dockWidgetArea(pDock), d.Area) << d.sName;
    // The default layout shows the console among these docks.
    EXPECT_EQ(pDock->isVisible(), QLatin1String(d.sName) == QLatin1String("Console")) << d.sName;
    EXPECT_FALSE(pDock->isAreaAllowed(Qt::TopDockWidgetArea));
  }
  // The console docks inside a debug window of its own, which the window list holds.
  auto* pConsoleHost = qobject_cast<CWindow*>(u.dockWidgetConsole->widget());
  // Fatal on failure, since the lines below dereference the pointer; the cast gives null when the
  // dock's widget is not a CWindow.
  ASSERT_NE(pConsoleHost, nullptr);
  EXPECT_EQ(pConsoleHost->centralWidget(), m_pMain->GetConsoleWindow());
  EXPECT_EQ(pConsoleHost->GetName(), "Console");
  EXPECT_TRUE(m_pMain->GetWindowList().contains(pConsoleHost));
  EXPECT_EQ(m_pMain->GetWindowActions().value(u.actionWindowShowConsole), pConsoleHost);
  // The console must be an embedded child and not a top-level window of its own.
  EXPECT_FALSE(m_pMain->GetConsoleWindow()->isWindow());
  // Qt takes a single ampersand in a title for a mnemonic, so the title doubles it to show one.
  EXPECT_EQ(u.dockWidgetBreakpoints->windowTitle(), "Break && Tracepoints");
  EXPECT_EQ(m_pMain->centralWidget(), m_pMain->GetSourceWindow());
  EXPECT_EQ(m_pMain->statusBar(), CStatusBar::GetInstance());
  // Every debug window in creation order, the main window last.
  ASSERT_EQ(m_pMain->GetWindowList().size(), 23);
  EXPECT_EQ(m_pMain->GetWindowList().first()->GetName(), "Call Stack");
  EXPECT_EQ(m_pMain->GetWindowList().last(), m_pMain);
  // The map is keyed by action, so with 20 entries at least three of the 23 listed windows have no
  // entry of their own.
  EXPECT_EQ(m_pMain->GetWindowActions().size(), 20);
}

// Reads the toolbar from left to right and names each place, so both a missing item and a changed
// order fail the comparison.
TEST_F(MainWindowTest, DebugToolbarHoldsThePanelsAndTheirMenusOpenAtOnce) {
  Ui_MainWindow& u = m_pMain->Form();
  QStringList Items;
  for (QAction* pAction : u.toolBarDebug->actions()) {
    QWidget* pWidget = u.toolBarDebug->widgetForAction(pAction);
    // The panels are recognised by the button they contain, because their actions are only
    // carriers for a widget. The tool button that Qt makes for a plain action has no such child,
    // so the action's object name is taken. The null check comes first because an action may have
    // no widget in the toolbar.
    Items << (pWidget && pWidget->findChild<QToolButton*>("buttonConnect")  ? QString("connect panel")
              : pWidget && pWidget->findChild<QToolButton*>("buttonReset") ? QString("reset panel")
                                                                            : pAction->objectName());
  }
  EXPECT_EQ(Items, QStringList({"connect panel", "actionDebugStop", "actionDebugContinue", "actionDebugHalt",
                                "reset panel", "actionDebugStepOver", "actionDebugStepInto", "actionDebugStepOut"}));
  // The arrow button opens the form's own menu object, not a copy, so a state change made to the
  // menu's entries shows in both places. InstantPopup opens it on the press, without a delay.
  EXPECT_EQ(m_pMain->ConnectPanel().buttonConnectMenu->menu(), u.menuConnect);
  EXPECT_EQ(m_pMain->ConnectPanel().buttonConnectMenu->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(m_pMain->ResetPanel().buttonResetMenu->menu(), u.menuReset);
  // The menus' own actions bear these names, so looking up actionDebugStart yields the action of
  // the Connect submenu, the one that also holds the F5 shortcut.
  EXPECT_EQ(u.menuConnect->menuAction()->objectName(), "actionDebugStart");
  EXPECT_EQ(u.menuReset->menuAction()->objectName(), "actionDebugReset");
}

// Paste has no command on purpose: it is passed over without a warning at start-up.
TEST_F(MainWindowTest, RegistrationBindsRecordsAndPassesOverPaste) {
  EXPECT_TRUE(ACTION_GetUnlinkedActionNames().isEmpty()) << ACTION_GetUnlinkedActionNames().join(' ').toStdString();
  QAction* pExit = Action("actionFileExit");
  EXPECT_EQ(pExit->text(), "E&xit");
  EXPECT_EQ(pExit->shortcut(), QKeySequence("Alt+F4"));
  // The action's tip ends with its shortcut in brackets. Paste below has no shortcut, so its tip
  // is the bare text.
  EXPECT_EQ(pExit->toolTip(), "Close application (Alt+F4)");
  EXPECT_EQ(pExit->statusTip(), "Closes the application");
  QAction* pPaste = Action("actionEditPaste");
  EXPECT_TRUE(pPaste->shortcut().isEmpty());
  EXPECT_EQ(pPaste->toolTip(), "Pastes the current clipboard contents at the cursor position");
  // Being a child of the main window is not enough to be in this list: an action gets here only
  // when it is added to the widget, which is also what lets its shortcut work there.
  EXPECT_FALSE(m_pMain->actions().contains(pPaste));
  EXPECT_FALSE(m_pMain->actions().contains(Action("actionEditCopy")));
  // Attached, so their shortcuts work without a menu place.
  EXPECT_TRUE(m_pMain->actions().contains(Action("actionShowDefinition")));
  EXPECT_TRUE(m_pMain->actions().contains(m_pMain->Form().menuConnect->menuAction()));
  EXPECT_EQ(m_pMain->Form().menuConnect->menuAction()->shortcut(), QKeySequence("F5"));
  // Counted over all actions below the main window, because Qt treats a shortcut shared by two
  // enabled actions in the same context as ambiguous and triggers neither.
  int NumF1 = 0;
  for (QAction* pAction : m_pMain->findChildren<QAction*>()) {
    NumF1 += pAction->shortcut() == QKeySequence("F1");
  }
  EXPECT_EQ(NumF1, 1);
  EXPECT_EQ(Action("actionHelpManual")->shortcut(), QKeySequence("F1"));
}

// Command flag, widget flag and visibility of the debug controls over the state.
TEST_F(MainWindowTest, ActionStatesFollowTheDebuggerState) {
  // Ids as the ACTION functions take them. They must agree with the registered commands: a shifted
  // id would make a row check another command's state.
  enum { START = 39, STOP = 40, CONNECT = 41, CONTINUE = 44, HALT = 45, RESET = 46, STEP_OVER = 48,
         SET_RESET_MODE = 53, SAVE_PROJECT_AS = 13, SAVE_ALL = 14, EDIT_PROJECT = 3, SET_DEVICE = 123,
         CLEAR_ALL = 192, CLEAR_ALL_DATA = 193, CLEAR_TRACE = 172, SAVE_SNAPSHOT = 58 };
  // Command is the flag that ACTION_IsEnabled gives, Widget and Visible are those of the QAction.
  // They are kept apart because they may differ: with the state "ready", Stop is enabled as a
  // command while its action is disabled and hidden.
  struct ROW {
    const char* sCase;
    MAINWIN_STATE State;
    int Id;
    bool Command, Widget, Visible;
  };
  // Each state starts as a copy of an earlier one, so Running is ready and connected, and Halted
  // is all that and halted. A flag has to be set before the copy is taken, or the later states
  // lack it.
  MAINWIN_STATE NotReady;
  MAINWIN_STATE Ready;
  Ready.IsReady = true;
  MAINWIN_STATE Running = Ready;
  Running.IsConnected = true;
  MAINWIN_STATE Halted = Running;
  Halted.IsHalted = true;
  MAINWIN_STATE Modified = Ready;
  Modified.IsProjectOpen = Modified.IsModified = Modified.HasPath = true;
  MAINWIN_STATE Breakpoints = Ready;
  Breakpoints.HasBreakpoints = true;
  // Start, Continue and Halt take turns on screen: ready shows Start, running shows Halt, halted
  // shows Continue. The command flags do not follow that: Continue stays enabled as a command
  // while running, though its action is disabled and hidden. Step Over is only disabled while
  // running and keeps its place.
  const ROW aRows[] = {
      {"not ready", NotReady, START, false, false, true},
      {"not ready", NotReady, STOP, false, false, false},
      {"not ready", NotReady, CONNECT, false, false, true},
      {"not ready", NotReady, STEP_OVER, false, false, true},
      {"not ready", NotReady, SET_RESET_MODE, true, true, true},
      {"ready", Ready, START, true, true, true},
      {"ready", Ready, STOP, true, false, false},
      {"ready", Ready, RESET, false, false, true},
      {"ready", Ready, SAVE_PROJECT_AS, false, false, true},
      {"running", Running, START, false, false, false},
      {"running", Running, STOP, true, true, true},
      {"running", Running, HALT, true, true, true},
      {"running", Running, CONTINUE, true, false, false},
      {"running", Running, STEP_OVER, true, false, true},
      {"running", Running, RESET, true, true, true},
      {"running", Running, SET_DEVICE, false, false, true},
      {"running", Running, SAVE_SNAPSHOT, true, true, true},
      {"halted", Halted, CONTINUE, true, true, true},
      {"halted", Halted, HALT, true, false, false},
      {"halted", Halted, STEP_OVER, true, true, true},
      {"modified", Modified, SAVE_ALL, true, true, true},
      {"modified", Modified, SAVE_PROJECT_AS, true, true, true},
      {"modified", Modified, EDIT_PROJECT, true, true, true},
      {"ready", Ready, SAVE_ALL, false, false, true},
      {"breakpoints", Breakpoints, CLEAR_ALL, true, true, true},
      {"breakpoints", Breakpoints, CLEAR_ALL_DATA, false, false, true},
      {"breakpoints", Breakpoints, CLEAR_TRACE, false, false, true},
      {"ready", Ready, SET_DEVICE, true, true, true},
  };
  // All rows act on the same window, so a row also proves that an earlier state is taken back:
  // "modified" switches Save All on, and the later "ready" row expects it off again.
  for (const ROW& r : aRows) {
    m_pMain->ApplyActionStates(r.State);
    QAction* pAction = ACTION_GetQAction(r.Id);
    ASSERT_NE(pAction, nullptr) << r.Id;
    EXPECT_EQ(ACTION_IsEnabled(r.Id), r.Command) << r.sCase << " " << r.Id;
    EXPECT_EQ(pAction->isEnabled(), r.Widget) << r.sCase << " " << r.Id;
    EXPECT_EQ(pAction->isVisible(), r.Visible) << r.sCase << " " << r.Id;
  }
  // The panel buttons are widgets without a row in the table, so they are checked on their own.
  // isVisibleTo asks whether the button would show if the toolbar did, which does not depend on
  // the toolbar being on screen.
  m_pMain->ApplyActionStates(Running);
  EXPECT_FALSE(m_pMain->ConnectPanel().buttonConnect->isVisibleTo(m_pMain->Form().toolBarDebug));
  EXPECT_TRUE(m_pMain->ResetPanel().buttonReset->isEnabled());
  EXPECT_TRUE(m_pMain->Form().menuReset->isEnabled());
  // Going back to the first state must bring the connect button back, though disabled, since
  // nothing is ready to connect with.
  m_pMain->ApplyActionStates(NotReady);
  EXPECT_TRUE(m_pMain->ConnectPanel().buttonConnect->isVisibleTo(m_pMain->Form().toolBarDebug));
  EXPECT_FALSE(m_pMain->ConnectPanel().buttonConnect->isEnabled());
  EXPECT_FALSE(m_pMain->Form().menuReset->isEnabled());
}

// A disabled command's line is information, not an error: typed, and performed as the
// Break & Tracepoints window's Clear All performs it while no breakpoint is set.
TEST_F(MainWindowTest, ADisabledCommandIsShownInTheInfoColour) {
  // Works out the action states from the real state of the program, in which no breakpoint is set;
  // the assertion below makes sure of that before the refusal is tested.
  m_pMain->UpdateActions();
  CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
  const QTextDocument* pDoc = pConsole->findChild<QPlainTextEdit*>(QStringLiteral("textEditor"))->document();
  ASSERT_FALSE(ACTION_IsEnabled(ACTION_FindIdByCommandName(QStringLiteral("Break.ClearAll"))));
  for (bool IsTyped : {true, false}) {
    // Called for its waiting, not for its result: lines still on their way are shown now and then
    // cleared, so none can turn up after Clear and spoil the exact comparison.
    ConsoleLines();
    pConsole->Clear();
    if (IsTyped) {
      pConsole->ExecuteCommand(QStringLiteral("Break.ClearAll"));
    } else {
      ACTION_Perform(ACTION_FindIdByCommandName(QStringLiteral("Break.ClearAll")));
    }
    // Exactly one line: a refused command is not echoed. Fatal on failure, because the colour
    // check below reads the first block and needs it to be this line.
    ASSERT_EQ(ConsoleLines(), QStringList{"Break.ClearAll: Command disabled"});
    const QTextBlock Line = pDoc->firstBlock();
    // The colour is read from the first piece of text in the line, as the document stores it, and
    // compared with the console's colour for information.
    EXPECT_EQ(Line.begin().fragment().charFormat().foreground().color(), pConsole->GetRoleColor(CONSOLE_COLOR_INFO))
        << (IsTyped ? "typed" : "performed");
  }
}

TEST_F(MainWindowTest, ConsoleRefusesStartBeforeThePluginAndSetsTheResetMode) {
  m_pMain->UpdateActions();  // no core plug-in: not ready
  CConsoleWindow* pConsole = m_pMain->GetConsoleWindow();
  ConsoleLines();
  pConsole->Clear();
  // In this test ExecuteCommand gives 2 for the refused command and 1 for those that are carried
  // out.
  EXPECT_EQ(pConsole->ExecuteCommand("Debug.Start"), 2);
  // The argument is typed after a space, but the echo checked below shows it in brackets and with
  // a semicolon.
  EXPECT_EQ(pConsole->ExecuteCommand("Debug.SetResetMode 2"), 1);
  const QStringList Lines = ConsoleLines();
  EXPECT_TRUE(Lines.contains("Debug.Start: Command disabled")) << Lines.join('|').toStdString();
  // Echoed before it runs, as typed.
  EXPECT_TRUE(Lines.contains("Debug.SetResetMode (2);")) << Lines.join('|').toStdString();
  // The mode is kept as a number: 2 is the same mode that the name RM_RESET_AND_RUN selects
  // further down, and RM_RESET_HALT is 0.
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_RESET_MODE), 2);
  // The reset menu's actions perform it by the constant's name, which the echo shows.
  EXPECT_EQ(ACTION_Perform(53, "RM_RESET_HALT"), 0);
  EXPECT_TRUE(ConsoleLines().contains("Debug.SetResetMode (RM_RESET_HALT);"));
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_RESET_MODE), 0);
  // Goes from 0 back to 2 by name, so the value found next cannot be left over from the numeric
  // command.
  EXPECT_EQ(pConsole->ExecuteCommand("Debug.SetResetMode RM_RESET_AND_RUN"), 1);
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_RESET_MODE), 2);
  // The reset button takes the icon and tips of its mode's action.
  QAction* pRun = Action("actionDebugResetRun");
  // The key belongs to the reset button and not to the mode's action, so it is added to the
  // action's tip.
  EXPECT_EQ(m_pMain->ResetPanel().buttonReset->toolTip(), pRun->toolTip() + " (F4)");
  EXPECT_EQ(m_pMain->ResetPanel().buttonReset->statusTip(), pRun->statusTip());
  // A value outside the modes passes and changes nothing.
  EXPECT_EQ(pConsole->ExecuteCommand("Debug.SetResetMode 7"), 1);
  // The command still reports 1, so only the unchanged variable shows that 7 was not taken over.
  EXPECT_EQ(MAINWIN_GetVarValue(VAR_RESET_MODE), 2);
}

TEST_F(MainWindowTest, TitleFollowsTheProjectAndItsModifiedState) {
  const QString P = "Tavro";
  // The rows show an order of precedence: without an open project the path and the modified mark
  // are ignored, an empty path gives "New Project", and a connected session shortens the path to
  // its base name. So /p/demo.tdebug reads in full when disconnected and as "demo" when connected.
  // In /p/a.b/demo the dot belongs to the directory and must not cut the name.
  struct ROW {
    bool IsOpen, IsModified;
    const char* sPath;
    bool IsConnected;
    const char* sTitle;
  } aRows[] = {
      {false, true, "/p/demo.tdebug", true, "Tavro"},
      {true, false, "", false, "Tavro - New Project"},
      {true, true, "", true, "Tavro - *New Project"},
      {true, false, "/p/demo.tdebug", false, "Tavro - /p/demo.tdebug"},
      {true, true, "/p/demo.tdebug", true, "Tavro - *demo"},
      {true, false, "/p/a.b/demo", true, "Tavro - demo"},
  };
  for (const ROW& r : aRows) {
    EXPECT_EQ(MAINWIN_FormatTitle(P, r.IsOpen, r.IsModified, r.sPath, r.IsConnected), r.sTitle) << r.sTitle;
  }
  // The first show made a new project (the wizard was cancelled).
  EXPECT_EQ(m_pMain->windowTitle(), MAINWIN_FormatTitle(APP_GetTitle(true, true), true, false, QString(), false));
}

TEST_F(MainWindowTest, CodeWindowForAStopFollowsItsDecisionTable) {
  struct ROW {
    // Filled by position: inside an expanded line, at a line start, state of the breakpoint at the
    // PC (-1 for none), disassembly focused, source available. A field inserted into the struct
    // would shift the values of every row.
    CODE_WINDOW_FACTS Facts;
    CODE_WINDOWS Expected;
  } aRows[] = {
      // inside a line, no breakpoint, with source, source focused
      {{false, false, -1, false, true}, CODE_WINDOW_SOURCE},
      // enabled breakpoint inside a line
      {{false, false, BP_STATE_ON, false, true}, CODE_WINDOW_DISASSEMBLY},
      // disabled breakpoint inside a line
      {{false, false, BP_STATE_DISABLED, false, true}, CODE_WINDOW_SOURCE},
      // enabled breakpoint at a line start
      {{false, true, BP_STATE_ON, false, true}, CODE_WINDOW_SOURCE},
      // inside an expanded line
      {{true, false, BP_STATE_ON, false, true}, CODE_WINDOW_SOURCE},
      // no source
      {{false, true, -1, false, false}, CODE_WINDOW_DISASSEMBLY},
      // the disassembly has the focus
      {{false, true, -1, true, true}, CODE_WINDOW_DISASSEMBLY},
  };
  // The disassembly wins without source, when it has the focus, or when an enabled breakpoint lies
  // inside a line that is not expanded; otherwise the source window is chosen. A failure prints
  // the row's index, taken from its address in the array.
  for (const ROW& r : aRows) {
    EXPECT_EQ(MAINWIN_ChooseCodeWindow(r.Facts), r.Expected) << int(&r - aRows);
  }
  // Without a program no PC has source: the disassembly shows it and becomes active.
  m_pMain->ActivateCodeWindowForPC(0x1000);
  EXPECT_TRUE(m_pMain->GetDisassemblyWindow()->IsActive());
  EXPECT_FALSE(m_pMain->GetSourceWindow()->IsActive());
  // The default layout hides this dock, so the call must have opened it as well as made the window
  // active.
  EXPECT_TRUE(m_pMain->GetDisassemblyWindow()->GetDock()->isVisible());
}

TEST_F(MainWindowTest, DigitGroupSeparatorsFollowThePreferences) {
  const struct {
    I64 Value;
    // A null QChar means no separator, and 0x2008 is the punctuation space. The 9 is outside the
    // listed choices and comes right after the underscore of 5, so its result shows a fall back to
    // the space of 1 and not a value left as it was.
    QChar Separator;
  } aRows[] = {{0, QChar()}, {1, QChar(0x2008)}, {2, ' '}, {3, ','}, {4, ':'}, {5, '_'}, {9, QChar(0x2008)}};
  for (const auto& r : aRows) {
    m_pMain->SetPreference(PREF_HEX_BLOCK_SEPARATOR, r.Value);
    m_pMain->SetPreference(PREF_DEC_BLOCK_SEPARATOR, r.Value);
    m_pMain->SetPreference(PREF_BIN_BLOCK_SEPARATOR, r.Value);
    EXPECT_EQ(TEXT_GetHexBlockSeparator(), r.Separator) << r.Value;
    EXPECT_EQ(TEXT_GetDecBlockSeparator(), r.Separator) << r.Value;
    EXPECT_EQ(TEXT_GetBinBlockSeparator(), r.Separator) << r.Value;
  }
}

TEST_F(MainWindowTest, CorePluginSignalsFollowTheResult) {
  // The spies are created before the first call because they record only what is emitted from then
  // on; their counts run over the whole test.
  QSignalSpy Loaded(m_pMain, &CMainWindow::PluginLoaded);
  QSignalSpy Reconfigured(m_pMain, &CMainWindow::PluginReconfigured);
  QSignalSpy Unloaded(m_pMain, &CMainWindow::PluginUnloaded);
  ASSERT_EQ(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  ASSERT_EQ(Loaded.size(), 1);
  // The signal carries the path of the plug-in first and its type second. Only the end of the path
  // is compared, as the directory depends on where the build lies.
  EXPECT_TRUE(Loaded.at(0).at(0).toString().endsWith("/CoralinARM.so")) << Loaded.at(0).at(0).toString().toStdString();
  EXPECT_EQ(Loaded.at(0).at(1).value<PLUGIN_TYPES>(), PLUGIN_TYPE_CORE);
  // The action states do not follow from the call above by themselves here: they are worked out
  // anew before Debug.Start is asked for.
  m_pMain->UpdateActions();
  EXPECT_TRUE(ACTION_IsEnabled(39));  // ready: Debug.Start is allowed
  // The same core again: the loaded plug-in is reconfigured or kept.
  const int Again = m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false);
  // The result decides which signal is due: 2 means reconfigured, 0 means loaded once more, which
  // makes two loads in all. With other results neither count may change.
  EXPECT_EQ(Reconfigured.size(), Again == 2 ? 1 : 0);
  EXPECT_EQ(Loaded.size(), Again == 0 ? 2 : 1);
  // A core without a plug-in.
  EXPECT_LT(m_pMain->InitCoreSupportPlugin(0x10000001, false), 0);
  // The failed request has unloaded the plug-in that was there. As the count runs from the start
  // of the test, it also shows that the second request signalled no unload.
  EXPECT_EQ(Unloaded.size(), 1);
}

TEST_F(MainWindowTest, ProgramAnalysisFillsEveryCodeSection) {
  // The plug-in of the core comes first, then the image provider and the hooks, then the program,
  // and the analysis last, when all that it draws on is in place.
  ASSERT_EQ(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  {
    // The device thread holds this mutex while it works through its jobs, so the program cannot
    // change under a running job. The block ends the hold before the analysis starts.
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
  }
  MAINWIN_AnalyzeProgramCode();
  ELF_FILE* pFile = ELF_GetProgramFile();
  ASSERT_NE(pFile, nullptr);
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  // The store is a table of function pointers; it is checked before the loop calls through it.
  ASSERT_NE(Store.pfGet, nullptr);
  int NumCodeSections = 0;
  for (U32 n = 0; n < ELF_GetNumSections(pFile); ++n) {
    // In the ELF format, section flag 0x4 marks executable instructions. Sections without it, and
    // empty ones, have no instruction to look up.
    if (!(ELF_GetSectionFlags(pFile, n) & 0x4) || ELF_GetSectionSize(pFile, n) == 0) {
      continue;
    }
    ++NumCodeSections;
    const U64 Addr = ELF_GetSectionAddr(pFile, n);
    U8 aRecord[STORE_INST_INFO_SIZE];
    // One lookup per section, at its first address; a result above 0 means that the analysis
    // stored a record there.
    EXPECT_GT(Store.pfGet(aRecord, Addr), 0) << std::hex << Addr;
  }
  // Without this the test would pass for a program in which the loop found no code section at all.
  EXPECT_GT(NumCodeSections, 0);
  // Closing changes the program just as opening does, so it takes the same mutex. The lock goes
  // when the test body returns, before TearDown runs.
  QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
  ELFWRAP_Close();
}

TEST_F(MainWindowTest, ClosingWhileConnectedAsksAndStaysOnNo) {
  CDeviceLog Log;
  ASSERT_TRUE(ConnectToEmulatedTarget(Log)) << Log.m_aTexts.join('|').toStdString();
  QString sBox;
  // Has to be set up before close(), which does not return while its question is open: the timer
  // fires inside the box's own event loop and clicks the button from there.
  AnswerNextBox(QDialogButtonBox::No, &sBox);
  m_pMain->close();
  EXPECT_TRUE(sBox.contains("Close this Session?")) << sBox.toStdString();
  EXPECT_TRUE(m_pMain->isVisible());
  EXPECT_TRUE(CDevice::GetInstance()->IsConnected());
  // After No the window must not count as closing any more, or the session that goes on would be
  // treated as one that ends.
  EXPECT_FALSE(m_pMain->IsClosing());
  // Yes stops the session; the window closes by itself once the disconnect completes.
  sBox.clear();
  // The box's text is appended to the string, which is why the string was emptied first.
  AnswerNextBox(QDialogButtonBox::Yes, &sBox);
  m_pMain->close();
  // The disconnect runs in the device thread, so close() returns with the window still open and
  // only the intention noted. Pumping events below lets the end of the session arrive and close
  // the window.
  EXPECT_EQ(m_pMain->GetAfterDisconnectAction(), AFTER_DISCONNECT_CLOSE);
  ASSERT_TRUE(PumpUntil([&] { return !m_pMain->isVisible(); }));
  EXPECT_TRUE(m_pMain->IsClosing());
  // By the time the window is hidden, the device thread has ended and the window's geometry is in
  // the settings.
  EXPECT_FALSE(CDevice::GetInstance()->isRunning());
  EXPECT_TRUE(HasSetting({"AppData", "MainWindow"}, "Geometry"));
}

// A colour, a font and a separator preference changed in one run are in force after a
// restart: the close sequence writes them, the next construction applies them.
TEST_F(MainWindowTest, AppearanceAndPreferencesSurviveARestart) {
  GUI_SetColor(CONSOLE_COLOR_ERROR, QColor("#123456"), true);
  QFont Font = GUI_GetFont(FONT_CONSOLE);
  // Set relative to the default size, so the changed font differs from the default on any
  // platform.
  Font.setPointSize(Font.pointSize() + 3);
  GUI_ApplyFonts(FONT_CONSOLE, Font, true);
  // Value 4 stands for the colon, which is what the last line of the test expects.
  SYSVAR_SetValue(&SysVarTable[PREF_HEX_BLOCK_SEPARATOR], 4, true);
  m_pMain->close();
  // With no session connected, close() asks nothing and is complete when it returns.
  ASSERT_FALSE(m_pMain->isVisible());
  CMainWindow::DeleteInstance();
  SaveSettingsStore();
  GUI_Init();  // the next process starts with the defaults
  // The separator is a global of this process, so it is cleared by hand. Left at the colon, the
  // last check would hold even if nothing had been restored.
  TEXT_SetHexBlockSeparator(QChar());
  Start();
  EXPECT_EQ(GUI_GetColor(CONSOLE_COLOR_ERROR), QColor("#123456"));
  EXPECT_EQ(GUI_GetFont(FONT_CONSOLE).pointSize(), Font.pointSize());
  EXPECT_EQ(TEXT_GetHexBlockSeparator(), QChar(':'));
}

// The close sequence stops the device thread; a main window built after that (the next
// window of the same process) has it running again, and its session connects.
TEST_F(MainWindowTest, AMainWindowBuiltAfterAClosedOneConnects) {
  m_pMain->close();
  ASSERT_FALSE(m_pMain->isVisible());
  EXPECT_FALSE(CDevice::GetInstance()->isRunning());
  // The closed window has to be deleted, or Start would be handed the same instance again instead
  // of building a new one.
  CMainWindow::DeleteInstance();
  Start();
  EXPECT_TRUE(CDevice::GetInstance()->isRunning());
  // Listens before the connection is requested, so a failure ends the wait at once and its
  // messages can be printed.
  CDeviceLog Log;
  EXPECT_TRUE(ConnectToEmulatedTarget(Log)) << Log.m_aTexts.join('|').toStdString();
  CDevice::GetInstance()->DisconnectAsync();
  // The disconnect is only requested by the line above; waiting for it lets TearDown delete the
  // window without a session open.
  EXPECT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
}

}  // namespace
