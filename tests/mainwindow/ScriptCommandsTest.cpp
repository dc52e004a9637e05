// The Tools, Find, Elf, Trace, Toolbar, Util, Script and OS commands typed into the
// console of the main window.

#include "CommandFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>

#include "base/SysVars.h"
#include "gui/ToolBar.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "debuginfo/SymbolAddresses.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/QuickFind.h"

namespace {

using namespace CommandTest;

// Each test types a command line into the main window's console and then checks the text it
// printed, the number it left as its result, or the window, toolbar or list it changed. Result is
// read by command name after the run, so a command has to be typed again before a new answer can
// be expected from it.
class ScriptCommandsTest : public CommandFixture {
protected:
  void TearDown() override {
    // The parsed script is not a member of the fixture, so an empty text replaces it here;
    // otherwise functions such as Add would still be there for the next test.
    SCRIPT_ParseText(QString());
    CommandFixture::TearDown();
  }
  // One string for all lines lets a single contains() search the whole output, but a searched text
  // must not span two lines, since a '|' stands between them.
  QString Do(const QString& sLine) { return Run(sLine).join('|'); }
};

TEST_F(ScriptCommandsTest, ElfAnswersWithAndWithoutAProgram) {
  Do("Elf.GetEntryFuncPC");
  EXPECT_EQ(Result("Elf.GetEntryFuncPC"), -1);
  Do("Elf.GetEndianess");
  EXPECT_EQ(Result("Elf.GetEndianess"), 0);
  m_pMain->OpenProgramFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  // Asked again now that a program is open: the -1 from the first run must give way to the address
  // of main.
  Do("Elf.GetEntryFuncPC");
  EXPECT_EQ(Result("Elf.GetEntryFuncPC"), static_cast<I64>(ELFWRAP_GetMainFuncAddr()));
  Do("Elf.GetBaseAddr");
  EXPECT_EQ(Result("Elf.GetBaseAddr"), 0);  // flash at 0
  EXPECT_TRUE(Do("Elf.GetBaseAddr 1").contains("Wrong parameter count"));
  // The quotes keep the spaces inside one parameter. 20 + 22 gives 42, which the report shows as
  // 42 and as hex 2a.
  const QString sReport = Do("Elf.GetExprValue \"20 + 22\"");
  EXPECT_EQ(Result("Elf.GetExprValue"), 42);
  EXPECT_TRUE(sReport.contains("value as dec int: 42")) << sReport.toStdString();
  EXPECT_TRUE(sReport.contains("value as hex int: 2a")) << sReport.toStdString();
  const QString sNone = Do("Elf.GetExprValue no_such_thing_here");
  EXPECT_TRUE(sNone.contains("Error parsing expression")) << sNone.toStdString();
  EXPECT_FALSE(sNone.contains("value as dec int"));
  // The failed expression must replace the 42 of the run before, so a caller cannot take the old
  // value for an answer.
  EXPECT_EQ(Result("Elf.GetExprValue"), -1);
}

// The Find commands typed into the console open the source viewer's pop-up and dialog
// that the program wires.
TEST_F(ScriptCommandsTest, FindCommandsOpenTheSourceViewersSearches) {
  const QList<QPair<QString, int>> aCases = {{"Find.Text needle", QF_MODE_TEXT},
                                             {"Find.Function main", QF_MODE_FUNCTIONS},
                                             {"Find.SourceFile main.c", QF_MODE_SOURCE_FILES},
                                             {"Find.GlobalData g_Counter", QF_MODE_GLOBAL_DATA}};
  for (const auto& [sLine, Mode] : aCases) {
    // The part before the first space is the command and the rest is the search text: "Find.Text
    // needle" splits into "Find.Text", expected in the console, and "needle", expected in the
    // pop-up's input line.
    EXPECT_TRUE(Do(sLine).contains(sLine.section(' ', 0, 0))) << sLine.toStdString();
    CQuickFindWidget* pQuick = QFIND_GetState().ActiveQuickFind;
    ASSERT_NE(pQuick, nullptr) << sLine.toStdString();
    EXPECT_EQ(QFIND_GetState().SearchMode, Mode) << sLine.toStdString();
    EXPECT_EQ(pQuick->GetLineEdit()->text(), sLine.section(' ', 1)) << sLine.toStdString();
    // Closing the pop-up and letting its events run keeps the next case from finding this one
    // still active.
    pQuick->close();
    QCoreApplication::processEvents();
  }
  // With a text the search runs at once into the results; without one the dialog shows.
  Do("Find.TextInFiles needle");
  ASSERT_NE(CFindResultsWindow::GetExisting(), nullptr);
  EXPECT_TRUE(CFindResultsWindow::GetExisting()->GetTextEditor()->toPlainText().contains("needle"));
  Do("Find.TextInFiles");
  ASSERT_NE(CFindReplaceDialog::GetExisting(), nullptr);
  EXPECT_TRUE(CFindReplaceDialog::GetExisting()->isVisible());
  EXPECT_EQ(CFindReplaceDialog::GetExisting()->GetLookIn(), 2);
  // The dialog is reached through a static getter and not owned by the test, so it is closed here
  // and does not stay on screen.
  CFindReplaceDialog::GetExisting()->close();
}

TEST_F(ScriptCommandsTest, SleepLogAndToolbars) {
  EXPECT_TRUE(Do("Util.Sleep -5").contains("Not a number"));
  EXPECT_TRUE(Do("Util.Sleep abc").contains("Not a number"));
  QElapsedTimer Timer;
  Timer.start();
  // 0x10 is read as hex, so the pause is 16 ms. Only the lower bound is checked, because a busy
  // machine may stretch any pause.
  EXPECT_TRUE(IsQuiet(Do("Util.Sleep 0x10")));
  EXPECT_GE(Timer.elapsed(), 16);
  // Never shorter than asked, wherever in a millisecond the pause begins.
  for (int i = 0; i < 20; ++i) {
    Timer.start();
    m_pMain->GetConsoleWindow()->ExecuteCommand(QStringLiteral("Util.Sleep 1"));
    // Nanoseconds are needed here: elapsed() cuts to whole milliseconds and could not show by how
    // much a 1 ms pause fell short of 1,000,000 ns.
    EXPECT_GE(Timer.nsecsElapsed(), 1000000) << i;
  }
  const QString sHex = Do("Util.LogHex \"value: \" 0x1F");
  EXPECT_TRUE(sHex.contains("value: 0x1F")) << sHex.toStdString();
  // The logged text stands alone, without an echo of the command that wrote it.
  EXPECT_FALSE(sHex.contains("Util.LogHex")) << sHex.toStdString();
  const QString sLog = Do("Util.Log \"plain text\"");
  EXPECT_TRUE(sLog.contains("plain text"));
  EXPECT_FALSE(sLog.contains("Util.Log"));

  EXPECT_TRUE(Do("Toolbar.Show debug").contains("Unknown toolbar"));
  QToolBar* pFile = m_pMain->Form().toolBarFile;
  EXPECT_TRUE(IsQuiet(Do("Toolbar.Show \"File\"")));
  EXPECT_TRUE(pFile->isVisible());
  // Unchecking View > Toolbars > File performs Toolbar.Close with "File".
  QAction* pToggle = Action("actionToolbarShowFile");
  // setChecked does not emit triggered, so no command runs yet. It fixes the starting state, so
  // that trigger() below unchecks the action. The console is cleared in between, which leaves only
  // the output of the click.
  pToggle->setChecked(true);
  m_pMain->GetConsoleWindow()->Clear();
  pToggle->trigger();
  const QString sToggle = ConsoleLines().join('|');
  EXPECT_TRUE(sToggle.contains("Toolbar.Close")) << sToggle.toStdString();
  EXPECT_FALSE(pFile->isVisible());
  EXPECT_TRUE(IsQuiet(Do("Toolbar.Close Breakpoints")));
  EXPECT_FALSE(m_pMain->Form().toolBarBreakpoints->isVisible());
}

TEST_F(ScriptCommandsTest, ScriptFunctionsConstantsAndContextSwitchSymbols) {
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "int Add (int a, int b) { return a + b; }\n")),
            0);
  // Decimal and hex arguments may be mixed: 2 and 0x3 reach Add as 2 + 3.
  Do("Script.Exec Add 2 0x3");
  EXPECT_EQ(Result("Script.Exec"), 5);
  const QString sUnknown = Do("Script.Exec Subtract 2 3");
  EXPECT_TRUE(sUnknown.contains("first parameter not a function name or function unknown")) << sUnknown.toStdString();
  EXPECT_EQ(Result("Script.Exec"), -1);  // a failure is reported, not passed off as 0
  // The message may appear once only, and the next check makes sure that the command's name is not
  // repeated between the echo and the message.
  EXPECT_EQ(sUnknown.count("first parameter not a function name"), 1) << sUnknown.toStdString();
  EXPECT_FALSE(sUnknown.contains("Script.Exec (\"Subtract\", 2, 3): Script.Exec")) << sUnknown.toStdString();
  const QString sNoName = Do("Script.Exec");
  EXPECT_EQ(sNoName.count("Script.Exec: no function name given"), 1) << sNoName.toStdString();
  EXPECT_EQ(Result("Script.Exec"), -1);

  // The value is an expression that is worked out when the constant is defined, so 42 is stored.
  // From then on the name can stand where a number is parsed.
  EXPECT_TRUE(IsQuiet(Do("Script.DefineConst ANSWER_CONST \"6 * 7\"")));
  ASSERT_NE(CONST_Find("ANSWER_CONST"), nullptr);
  EXPECT_EQ(CONST_Find("ANSWER_CONST")->Value, 42);
  EXPECT_EQ(CONST_ParseValue(QStringLiteral("ANSWER_CONST")), 42);
  EXPECT_TRUE(Do("Script.DefineConst OTHER_CONST no_such_symbol").contains("Invalid parameter"));

  Do("OS.AddContextSwitchSymbol OS_Switch");
  Do("OS.AddContextSwitchSymbol OS_Switch");
  // The list keeps duplicates: adding the same symbol twice leaves two entries.
  EXPECT_EQ(MAINWIN_GetContextSwitchSymbols().count(QStringLiteral("OS_Switch")), 2);
}

// A script function that runs another one through Script.Exec: each run's echo names
// its own function, the outer one's too, after the inner run has ended.
TEST_F(ScriptCommandsTest, ANestedScriptExecLeavesTheOuterEchoItsOwnName) {
  ASSERT_EQ(SCRIPT_ParseText(QStringLiteral("void OnProjectLoad (void) {}\n"
                                            "int Inner (void) { return 7; }\n"
                                            "int Outer (void) { Script.Exec (\"Inner\"); return 1; }\n")),
            0);
  // Run keeps the lines apart, which the counts of whole lines below need. Each of the two runs
  // shows its echo twice, and the last line belongs to Outer because Inner has ended by then.
  const QStringList aLines = Run("Script.Exec (\"Outer\")");
  EXPECT_EQ(aLines.count(QStringLiteral("Script.Exec (\"Outer\");")), 2) << aLines.join('\n').toStdString();
  EXPECT_EQ(aLines.count(QStringLiteral("Script.Exec (\"Inner\");")), 2) << aLines.join('\n').toStdString();
  EXPECT_FALSE(aLines.contains(QStringLiteral("Script.Exec();"))) << aLines.join('\n').toStdString();
  EXPECT_EQ(aLines.last(), QStringLiteral("Script.Exec (\"Outer\");")) << aLines.join('\n').toStdString();
}

// Successful tracepoint commands return 0; a second one at the same address is refused.
TEST_F(ScriptCommandsTest, TracepointsOnTheEmulatedTarget) {
  m_pMain->OpenProgramFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  ASSERT_TRUE(Connect());
  const QString sAddr = QStringLiteral("0x%1").arg(ELFWRAP_GetMainFuncAddr(), 0, 16);
  EXPECT_TRUE(Do("Trace.SetPoint SOMETHING " + sAddr).contains("Invalid parameter"));
  EXPECT_TRUE(IsQuiet(Do("Trace.SetPoint TP_OP_START_TRACE " + sAddr)));
  EXPECT_EQ(Result("Trace.SetPoint"), 0);
  // The tracepoint commands work on the connected target, so each change is given time to arrive
  // before the next command depends on it.
  WaitForDevice();
  EXPECT_TRUE(Do("Trace.SetPoint 1 " + sAddr).contains("Tracepoint already set"));
  EXPECT_TRUE(IsQuiet(Do("Trace.DisablePoint " + sAddr)));
  WaitForDevice();
  // A disabled tracepoint counts as not set for a second disable, yet ClearPoint below still
  // accepts its address.
  EXPECT_TRUE(Do("Trace.DisablePoint " + sAddr).contains("Tracepoint not set"));
  EXPECT_TRUE(IsQuiet(Do("Trace.ClearPoint " + sAddr)));
  WaitForDevice();
  EXPECT_TRUE(BREAK_GetTracepoints().isEmpty());
  EXPECT_TRUE(Do("Trace.EnablePoint " + sAddr).contains("Tracepoint already set"));
  // No tracepoint is left at this point, and clearing all of them still succeeds with 0.
  Do("Trace.ClearAllPoints");
  EXPECT_EQ(Result("Trace.ClearAllPoints"), 0);
}

}  // namespace
