// RTOS awareness scripts loaded as the project's commands load them: the time limit,
// failed loads, the form of script errors, the host objects' argument checks and task
// registers, and the task window that the View menu opens.

#include "CommandFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>

#include "base/SysVars.h"
#include "gui/Views.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/windows/RTOSWindow.h"
#include "views/trace/TimelineWindow.h"

namespace {

using namespace CommandTest;

class ScriptPluginTest : public CommandFixture {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT], 60000, false);
    CJavaScriptManager::GetInstance()->UnloadAll();
    CommandFixture::TearDown();
  }

  QString WriteScript(const QString& sName, const QByteArray& Text) {
    const QString sPath = m_Dir.filePath(sName);
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Text);
    return sPath;
  }

  // Loads a script as Project.SetOSScript does; the console's lines.
  QString Load(const QString& sName, const QByteArray& Text) {
    return Run("Project.SetOSScript " + WriteScript(sName, Text)).join('\n');
  }

  // Runs a text in the loaded script; the console's lines.
  QString Eval(const QString& sText, ES_COMPLETION* pDone = nullptr) {
    m_pMain->GetConsoleWindow()->Clear();
    CJavaScriptManager::GetInstance()->RunSource(CJavaScriptManager::SCRIPT_RTOS, sText, pDone);
    return ConsoleLines().join('\n');
  }

  static CJavaScriptManager* Manager() { return CJavaScriptManager::GetInstance(); }
};

// The reproducers of a script that hangs the program: at its top level and in init.
TEST_F(ScriptPluginTest, ALoopingScriptIsStoppedByTheTimeLimitAndReportedAsAFailure) {
  SYSVAR_SetValue(&SysVarTable[PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT], 200, false);
  QElapsedTimer Clock;
  Clock.start();
  QString sLines = Load("endless-loop.js", "var i = 0; while (true) { i++; }\n");
  EXPECT_LT(Clock.elapsed(), 5000);
  EXPECT_TRUE(sLines.contains("endless-loop.js:1: time limit exceeded", Qt::CaseInsensitive)) << sLines.toStdString();
  EXPECT_FALSE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));

  Clock.restart();
  sLines = Load("endless-loop-in-init.js", "function init() { for (;;) {} }\n");
  EXPECT_LT(Clock.elapsed(), 5000);
  EXPECT_TRUE(sLines.contains("endless-loop-in-init.js:", Qt::CaseInsensitive) && sLines.contains(": time limit exceeded")) << sLines.toStdString();
  EXPECT_EQ(Manager()->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_INIT, QString(), nullptr),
            -1);

  // A call back into the script does not give the running call more time.
  Load("nested.js",
       "function getregs(h) { for (;;) {} }\n"
       "function update() { Threads.add(\"t\", 5); Threads.setActiveTask(0); for (;;) {} }\n");
  Clock.restart();
  EXPECT_EQ(Manager()->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_UPDATE, QString(), nullptr),
            -1);
  EXPECT_LT(Clock.elapsed(), 2000);
}

// Values whose text runs the script's own code, turned into text for the log after a
// load or a call: each failure ends as a script error, and the program goes on.
TEST_F(ScriptPluginTest, AResultWhoseTextFailsIsAScriptError) {
  SYSVAR_SetValue(&SysVarTable[PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT], 300, false);
  const struct {
    const char* sScript;
    const char* sMessage;
  } aCases[] = {
      {"({ toString: function () { throw 1; } });\n", "throws.js:1: 1"},
      {"var o = {toString: function(){throw 1;}};\no\n", "throws.js:1: 1"},
      {"new Array(4294967295);\n", "length 4294967295 is above the limit"},
      {"({ toString: function () {\n  for (;;) {}\n} });\n", "throws.js:2: time limit exceeded"},
      {"function init() { var o = {}; o.toString = function () { return String(o); }; return o; }\n",
       "throws.js:1: virtual machine stack too small"},
      {"function init() { return [{ valueOf: function () { throw new Error(\"no value\"); } }]; }\n",
       "throws.js:1: no value"},
  };
  for (const auto& c : aCases) {
    QElapsedTimer Clock;
    Clock.start();
    const QString sLines = Load("throws.js", c.sScript);
    EXPECT_LT(Clock.elapsed(), 5000) << c.sScript;
    EXPECT_TRUE(sLines.contains(QLatin1String(c.sMessage), Qt::CaseInsensitive)) << c.sScript << sLines.toStdString();
    // The program still answers, and the next script loads.
    const QString sNext = Load("next.js", "function getOSName() { return \"Next\"; }\n");
    EXPECT_FALSE(sNext.contains("next.js:")) << sNext.toStdString();
    EXPECT_EQ(Manager()->GetOSName(), QStringLiteral("Next"));
  }
}

// A stop by the time limit names the line of the script where it stopped.
TEST_F(ScriptPluginTest, TheTimeLimitNamesTheLineWhereTheScriptStopped) {
  SYSVAR_SetValue(&SysVarTable[PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT], 200, false);
  QString sLines = Load("init-loop.js", "function init() { for (;;) {} }\n");
  EXPECT_TRUE(sLines.contains("init-loop.js:1: time limit exceeded", Qt::CaseInsensitive)) << sLines.toStdString();
  Load("update-loop.js",
       "function update() {\n"
       "  Threads.newqueue(\"Task List\");\n"
       "  var i = 0;\n"
       "\n"
       "  while (true) { i++; }\n"
       "}\n");
  ASSERT_NE(RTOS_Window, nullptr);
  m_pMain->GetConsoleWindow()->Clear();
  RTOS_Window->RefreshFromPlugin(true);
  sLines = ConsoleLines().join('\n');
  EXPECT_TRUE(sLines.contains("update-loop.js:5: time limit exceeded", Qt::CaseInsensitive)) << sLines.toStdString();
}

// A script whose jumps reach past the code the instruction set can address is refused
// with the limit it exceeds.
TEST_F(ScriptPluginTest, AScriptTooLargeForItsJumpsNamesTheLimit) {
  const struct {
    const char* sStatement;
    int Count;
  } aCases[] = {
      {"if (x > 1) { x = x + 1; } else { x = x - 1; }\n", 4000},
      {"x = x > 1 ? x + 1 : x - 1;\n", 5000},
      {"x = x && y;\n", 10000},
      {"x = x || y;\n", 10000},
      {"switch (x) { case 1: x = 2; break; default: x = 3; }\n", 5000},
      {"function f() {\n", 1},
  };
  for (const auto& c : aCases) {
    QByteArray Text = "var x = 0, y = 1;\n";
    for (int i = 0; i < c.Count; i++) Text += c.sStatement;
    if (c.Count == 1) {
      // The same inside a function.
      for (int i = 0; i < 4000; i++) Text += aCases[0].sStatement;
      Text += "}\n";
    }
    const QString sLines = Load("large.js", Text);
    EXPECT_TRUE(sLines.contains("script too large: more than 65,535 bytes of code in one function or program"))
        << c.sStatement << sLines.toStdString();
    EXPECT_FALSE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
  }
  // Below the limit the same statements load.
  QByteArray Text = "var x = 0, y = 1;\n";
  for (int i = 0; i < 2000; i++) Text += aCases[0].sStatement;
  EXPECT_FALSE(Load("large.js", Text).contains("large.js:"));
  EXPECT_TRUE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
}

TEST_F(ScriptPluginTest, FailedLoadsUnloadAndCallsWithoutAScriptFail) {
  EXPECT_EQ(Manager()->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_INIT, QString(), nullptr),
            -1);
  EXPECT_TRUE(ConsoleLines().join('\n').contains("script error: failed to execute function init: script not loaded", Qt::CaseInsensitive));
  EXPECT_TRUE(Load("empty.js", "").contains("script file is empty"));
  EXPECT_FALSE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
  const QString sLines = Load("fails.js", "var a = 1;\n\na.b.c = 2;\n");
  EXPECT_TRUE(sLines.contains("fails.js:3: ", Qt::CaseInsensitive)) << sLines.toStdString();
  EXPECT_FALSE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
  // Nothing is left behind: the next load is not refused as already loaded.
  const QString sGood = Load("good.js", "function getOSName() { return \"Kernel\"; }\nfunction f() { return g(); }\n");
  EXPECT_FALSE(sGood.contains("already loaded")) << sGood.toStdString();
  EXPECT_EQ(Manager()->GetOSName(), QStringLiteral("Kernel"));
  EXPECT_EQ(m_pMain->Form().actionWindowShowOS->text(), QStringLiteral("&Kernel"));
  EXPECT_TRUE(Eval("f()\n").contains("good.js:2: ", Qt::CaseInsensitive));
}

// The argument checks of the host objects, with the texts they log.
TEST_F(ScriptPluginTest, HostObjectsReportTheirArgumentErrors) {
  Load("args.js", "function getregs(h) { return 5; }\n");
  const struct {
    const char* sCall;
    const char* sMessage;
    const char* sResult;  // the call's value as text, or null
  } aCases[] = {
      {"Threads.setColor(\"State\")", "invalid number of function argument(s)", nullptr},
      {"Threads.newqueue(\"\")", "empty function argument", nullptr},
      {"Threads.newqueue(\"a\", \"b\")", "invalid number of function argument(s)", nullptr},
      {"Threads.add2(\"None\", 1)", "invalid function argument None", nullptr},
      {"Threads.add({}, 5)", "function argument 0 has invalid type OBJECT", nullptr},
      {"Debug.getfunction(\"main\")", "function argument 0 has invalid type STRING", "?"},
      {"TargetInterface.peekBytes(0x20000000, 0)", "invalid function argument(s). Positive size expected.", "undefined"},
      {"TargetInterface.peekBytes(0x20000000, \"4\")",
       "invalid function argument(s). All arguments must have numeric type", "undefined"},
      {"TargetInterface.peekBytes(0x20000000, 0x10000000)", "invalid function argument(s). Size exceeds", "undefined"},
      {"TargetInterface.findByte(0x20000000, 0, 1)", "expected a positive function argument at position 1", "0"},
      {"TargetInterface.message(5)", "function argument 0 has invalid type NUMBER", "0"},
  };
  for (const auto& c : aCases) {
    ES_COMPLETION Done;
    const QString sLines = Eval(QLatin1String(c.sCall) + "\n", &Done);
    EXPECT_TRUE(sLines.contains(QStringLiteral("args.js:1: ") + QLatin1String(c.sMessage), Qt::CaseInsensitive)) << c.sCall << ": "
                                                                                          << sLines.toStdString();
    if (c.sResult != nullptr) {
      EXPECT_EQ(Manager()->GetContext(0)->ToText(Done.Value), QLatin1String(c.sResult)) << c.sCall;
    }
  }
}

// Rows of the task list and the registers that activating them delivers.
TEST_F(ScriptPluginTest, ThreadsRecordsHandlesAndRegisterListsByRow) {
  Load("tasks.js",
       "var asked = \"\";\n"
       "function getregs(h) { asked = asked + h; return h == 4096 ? [7, 8] : 5; }\n"
       "function update() {\n"
       "  Threads.clear();\n"
       "  Threads.newqueue(\"Task List\");\n"
       "  Threads.add(\"a\", 1, \"Ready\", [1, 2, 3]);\n"
       "  Threads.add(\"b\", 2, \"Ready\", 4096);\n"
       "  Threads.add(\"c\", 3, \"Running\", null);\n"
       "  Threads.add(\"d\", 4, \"Waiting\", 8192);\n"
       "}\n");
  CRTOSWindow* w = RTOS_Window;
  ASSERT_NE(w, nullptr);
  w->RefreshFromPlugin(true);
  ASSERT_EQ(w->GetRowCount(), 4);
  EXPECT_EQ(w->GetColumnCount(), 3);
  EXPECT_EQ(w->GetCellText(1, 0), QStringLiteral("b"));
  EXPECT_EQ(w->GetCellText(3, 2), QStringLiteral("Waiting"));
  // No handle 0 or -1: the running row comes from the state text.
  EXPECT_EQ(w->GetRunningRow(), 2);
  const auto Activate = [&](int Row) {
    m_pMain->GetConsoleWindow()->Clear();
    Manager()->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_SETACTIVETASK,
                            QString::number(Row), nullptr);
    return ConsoleLines().join('\n');
  };
  Activate(0);
  EXPECT_EQ(w->GetTaskRegs(), (QList<U32>{1, 2, 3}));
  Activate(1);
  EXPECT_EQ(w->GetTaskRegs(), (QList<U32>{7, 8}));
  EXPECT_TRUE(Activate(2).contains("cannot activate task with undefined handle"));
  EXPECT_TRUE(w->GetTaskRegs().isEmpty());
  EXPECT_TRUE(Activate(3).contains("function return value must be a register list"));
  ES_COMPLETION Done;
  Eval("asked\n", &Done);
  EXPECT_EQ(Manager()->GetContext(0)->ToText(Done.Value), QStringLiteral("40968192"));
}

// The window opens from the View menu as the running program offers it.
TEST_F(ScriptPluginTest, TheTaskWindowOpensFromTheViewMenu) {
  Load("view.js", "function update() { Threads.newqueue(\"Task List\"); Threads.add(\"only\", 1, \"Running\", null); }\n");
  ASSERT_NE(RTOS_Window, nullptr);
  QAction* pShow = m_pMain->Form().actionWindowShowOS;
  ASSERT_TRUE(pShow->isVisible());
  ASSERT_TRUE(pShow->isEnabled());
  pShow->trigger();
  ASSERT_TRUE(MainWindowTesting::PumpUntil([] { return RTOS_Window->IsVisible(); }, 5000));
  EXPECT_TRUE(MainWindowTesting::PumpUntil([] { return RTOS_Window->GetRowCount() == 1; }, 5000));
  EXPECT_EQ(RTOS_Window->GetCellText(0, 0), QStringLiteral("only"));
  EXPECT_EQ(RTOS_Window->GetUserSettingValueStr(CPluginWindow::USER_SETTING_SHOWING), QStringLiteral("\"Task List\""));
}

// With several tables the window's menu offers each of them with the hollow check box.
TEST_F(ScriptPluginTest, TheTaskWindowsMenuOffersItsTablesWithHollowCheckBoxes) {
  Load("tables.js", "function update() { Threads.newqueue(\"Queues\"); Threads.newqueue(\"Task List\");"
                    " Threads.add(\"only\", 1, \"Running\", null); }\n");
  m_pMain->Form().actionWindowShowOS->trigger();
  ASSERT_TRUE(MainWindowTesting::PumpUntil([] { return RTOS_Window && RTOS_Window->IsVisible(); }, 5000));
  RTOS_Window->RefreshFromPlugin(true);
  ASSERT_EQ(RTOS_Window->GetTableCount(), 2);
  QWidget* pView = RTOS_Window->GetMainView()->viewport();
  const QPoint Pos = pView->rect().center();
  // Once the layout has placed the table, a click there reaches it.
  ASSERT_TRUE(MainWindowTesting::PumpUntil([&] { return QApplication::widgetAt(pView->mapToGlobal(Pos)) == pView; }));
  QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pView->mapToGlobal(Pos));
  QStringList aChecks;
  EXPECT_TRUE(MainWindowTesting::ReadPopupMenu(pView, &Event, [&](QMenu* pMenu) {
    aChecks = MainWindowTesting::CheckableMenuEntries(pMenu);
  }));
  EXPECT_EQ(aChecks, (QStringList{"Queues", "Task List"}));
}

// A script whose init or update throws before it made its task list: the window shows its
// empty text, and its context menu still offers the refresh, the reload and the edit of
// the script.
TEST_F(ScriptPluginTest, TheTaskWindowsMenuStaysForAScriptThatThrows) {
  struct SCRIPT_CASE {
    const char* sName;
    const char* sText;
    const char* sError;
  };
  const SCRIPT_CASE aCases[] = {
      {"init-throws.js", "function init() { throw new Error(\"no kernel\"); }\nfunction update() {}\n", "no kernel"},
      {"update-throws.js", "function update() { throw new Error(\"no tasks\"); }\n", "no tasks"},
  };
  m_pMain->Form().actionWindowShowOS->trigger();
  ASSERT_TRUE(MainWindowTesting::PumpUntil([] { return RTOS_Window && RTOS_Window->IsVisible(); }, 5000));
  for (const SCRIPT_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    const QString sLines = Load(QLatin1String(c.sName), c.sText);
    EXPECT_TRUE(sLines.contains(QLatin1String(c.sError))) << sLines.toStdString();
    ASSERT_TRUE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
    RTOS_Window->RefreshFromPlugin(true);
    ASSERT_EQ(RTOS_Window->GetTableCount(), 0);
    // The menu as a right click inside the window opens it.
    QStringList aEntries;
    const QPoint Pos = RTOS_Window->rect().center() + QPoint(static_cast<int>(&c - aCases), 0);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, RTOS_Window->mapToGlobal(Pos));
    EXPECT_TRUE(MainWindowTesting::ReadPopupMenu(RTOS_Window, &Event, [&](QMenu* pMenu) {
      for (QAction* pAction : pMenu->actions()) {
        if (!pAction->isSeparator()) aEntries << pAction->text();
      }
    }));
    EXPECT_EQ(aEntries, (QStringList{"&Refresh", "Reload &Plugin", "&Edit Script"}));
  }
}

// The timeline takes the task-switch addresses from the loaded awareness script, and none
// without one.
TEST_F(ScriptPluginTest, TheTimelineTakesTheTaskSwitchAddressesOfTheScript) {
  CALLTRACE_SWITCH_ADDRS Addrs;
  TIMELINE_FillSwitchAddrs(QStringList(), &Addrs);
  EXPECT_EQ(Addrs.NumFuncAddrs, 0u);
  Load("switches.js", "function getContextSwitchAddrs() { return [0x1234, 0x5678]; }\n");
  ASSERT_TRUE(Manager()->IsLoaded(CJavaScriptManager::SCRIPT_RTOS));
  TIMELINE_FillSwitchAddrs(QStringList(), &Addrs);
  ASSERT_EQ(Addrs.NumFuncAddrs, 2u);
  EXPECT_EQ(Addrs.aFuncAddrs[0], 0x1234u);
  EXPECT_EQ(Addrs.aFuncAddrs[1], 0x5678u);
  // The user's symbols come first.
  TIMELINE_FillSwitchAddrs(QStringList{QStringLiteral("0x40")}, &Addrs);
  EXPECT_EQ(Addrs.NumFuncAddrs, 0u);
  ASSERT_EQ(Addrs.NumOtherAddrs, 1u);
  EXPECT_EQ(Addrs.aOtherAddrs[0], 0x40u);
}

}  // namespace
