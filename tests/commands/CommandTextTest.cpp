/*
 * Checks the command text layer in both directions: a typed line is parsed into an action id, its
 * arguments are stored in the data of that action's QAction, and the stored arguments are written
 * back as a command line. The fixture links a form that supplies QActions for a chosen set of ids,
 * and tests that need other ids link a form of their own. Further tests look up old names,
 * shortcuts, window names and folders, perform the preference and system variable commands, and
 * check the filtered and exported command lists.
 */
#include "commands/CommandText.h"

#include "CommandTestForm.h"
#include "support/QtPrinters.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace EditCommandIds;

// These ids also index ActionTable, as the export test does for the description, so they must
// follow a change of the table's order.
constexpr int ID_FILE_OPEN = 2;
constexpr int ID_LOAD = 5;
constexpr int ID_STEP_OVER = 48;
constexpr int ID_SET_RESET_MODE = 53;
constexpr int ID_UTIL_LOG = 75;
constexpr int ID_SET_TIF_SPEED = 129;
constexpr int ID_SET_BP_TYPE = 144;
constexpr int ID_SHOW_INST_TRACE = 161;
constexpr int ID_BREAK_EDIT = 194;
constexpr int ID_READ_U32 = 208;
constexpr int ID_WIN_HEX = 404;

// Links QActions for a fixed list of ids before each test and destroys them afterwards. The list
// matters in both directions: the parse test dereferences the QAction of each command it expects,
// so a new table row needs its id here, while Debug.Halt is used below as a command that has no
// QAction.
class CommandTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<CCommandTestForm>(QList<int>{ID_FILE_OPEN, ID_LOAD, ID_EDIT_COPY, ID_STEP_OVER,
                                                         ID_SET_RESET_MODE, ID_UTIL_LOG, ID_SHOW_INST_TRACE,
                                                         ID_BREAK_EDIT, ID_READ_U32, ID_SET_BP_TYPE, ID_WIN_HEX});
    Form->Link();
  }
  void TearDown() override { Form.reset(); }
  std::unique_ptr<CCommandTestForm> Form;
};

// One row of the parse table. For an Id of -1 the loop stops after checking the failure, so Args
// and sText are not looked at.
struct LINE_CASE {
  const char* sLine;
  int Id;  // -1: no command
  QStringList Args;
  const char* sText;  // command text written back from the stored arguments
};

}  // namespace

TEST_F(CommandTextTest, ParsesAndPrintsCommandLines) {
  // Names match without regard to case, and an empty list or "void" means no arguments. A comma
  // inside quotes does not split: ("a, b", c) gives two arguments, while a trailing comma adds an
  // empty one. Constants are stored as typed and only normalized when written: rm_reset_halt stays
  // so in Args but prints as RM_RESET_HALT, and the display text "Reset & Run" prints as
  // RM_RESET_AND_RUN. The old name View.InstrTrace is accepted, but the current name is written
  // back.
  const LINE_CASE Cases[] = {
      {"Debug.StepOver", ID_STEP_OVER, {}, "Debug.StepOver();"},
      {"debug.stepover()", ID_STEP_OVER, {}, "Debug.StepOver();"},
      {"DEBUG.STEPOVER (void);", ID_STEP_OVER, {}, "Debug.StepOver();"},
      {"  Debug.StepOver (Void)", ID_STEP_OVER, {}, "Debug.StepOver();"},
      {"Debug.StepOver;", -1, {}, ""},
      {"Util.Log (\"a, b\", c)", ID_UTIL_LOG, {"a, b", "c"}, "Util.Log (\"a, b\", c);"},
      {"Util.Log \"two words\"", ID_UTIL_LOG, {"two words"}, "Util.Log (\"two words\");"},
      {"Util.Log word", ID_UTIL_LOG, {"word"}, "Util.Log (\"word\");"},
      {"Util.Log (  )", ID_UTIL_LOG, {""}, "Util.Log (\"\");"},
      {"File.Open (\"x.elf\",)", ID_FILE_OPEN, {"x.elf", ""}, "File.Open (\"x.elf\", );"},
      {"File.Load (\"f.bin\", 0x20000000)", ID_LOAD, {"f.bin", "0x20000000"}, "File.Load (\"f.bin\", 0x20000000);"},
      {"Debug.SetResetMode (rm_reset_halt)", ID_SET_RESET_MODE, {"rm_reset_halt"},
       "Debug.SetResetMode (RM_RESET_HALT);"},
      {"Debug.SetResetMode \"Reset & Run\"", ID_SET_RESET_MODE, {"Reset & Run"}, "Debug.SetResetMode (RM_RESET_AND_RUN);"},
      {"Debug.SetResetMode (RM_BREAK_AT_MAIN)", ID_SET_RESET_MODE, {"RM_BREAK_AT_MAIN"},
       "Debug.SetResetMode (RM_BREAK_AT_SYMBOL);"},
      {"Project.SetBPType (4)", ID_SET_BP_TYPE, {"4"}, "Project.SetBPType (4);"},
      {"Target.ReadU32 (0x20000000)", ID_READ_U32, {"0x20000000"}, "Target.ReadU32 (0x20000000);"},
      {"View.InstrTrace (1)", ID_SHOW_INST_TRACE, {"1"}, "Show.InstTrace (1);"},
      {"View.InstTrace (1)", -1, {}, ""},
      {"Trace (x)", -1, {}, ""},
      {"Edit.Copy (\"a\"b\")", ID_EDIT_COPY, {"a\"b"}, "Edit.Copy (\"a\\\"b\");"},
      // Double quotes and backslashes of a text are escaped, so that the text reads back whole;
      // a value with a double quote or a comma is quoted.
      {"Util.Log (\"say \\\"hi\\\" \\\\o/\")", ID_UTIL_LOG, {"say \"hi\" \\o/"},
       "Util.Log (\"say \\\"hi\\\" \\\\o/\");"},
      {"Project.SetBPType (\"x,y\")", ID_SET_BP_TYPE, {"x,y"}, "Project.SetBPType (\"x,y\");"},
      {"No.Such (1)", -1, {}, ""},
      {"", -1, {}, ""},
  };
  for (const LINE_CASE& c : Cases) {
    bool Ok = false;
    const ACTION_DESC Desc = ACTION_ParseCommandLine(QString::fromLatin1(c.sLine), &Ok);
    EXPECT_EQ(Ok, c.Id >= 0) << c.sLine;
    // A line without a command yields ACTION_COUNT as its id, not the -1 used in the table.
    EXPECT_EQ(Desc.Id, c.Id >= 0 ? c.Id : ACTION_COUNT) << c.sLine;
    if (c.Id < 0) {
      continue;
    }
    const QVariant Data = ACTION_GetQAction(c.Id)->data();
    // No arguments leave the data invalid instead of holding an empty list. This keeps
    // "Debug.StepOver", with none, apart from "Util.Log (  )", which stores one empty string.
    EXPECT_EQ(Data.isValid(), !c.Args.isEmpty()) << c.sLine;
    EXPECT_EQ(Data.toStringList(), c.Args) << c.sLine;
    EXPECT_EQ(ACTION_GetCommandText(c.Id), QString::fromLatin1(c.sText)) << c.sLine;
    // The written text reads back to the same command.
    bool Again = false;
    EXPECT_EQ(ACTION_ParseCommandLine(ACTION_GetCommandText(c.Id), &Again).Id, c.Id) << c.sLine;
    // Has to come after the second parse, because that parse stores arguments on the QAction
    // again.
    ACTION_ClearArgs(c.Id);
  }
}

TEST_F(CommandTextTest, ChoosesTheRecordByArgumentCountAndLeavesOthersAlone) {
  // Break.Edit has an old name; a failed line touches no QAction.
  ACTION_SetArgs(ID_STEP_OVER, {"keep"});
  // Starts as true, so the false expected below can only come from the parser writing it.
  bool Ok = true;
  ACTION_ParseCommandLine(QStringLiteral("Debug.StepOverX"), &Ok);
  EXPECT_FALSE(Ok);
  EXPECT_EQ(ACTION_GetArgs(ID_STEP_OVER), QStringList({"keep"}));
  EXPECT_EQ(ACTION_ParseCommandLine(QStringLiteral("Edit.Break (\"main.c:12\")"), &Ok).Id, ID_BREAK_EDIT);
  // Commands without a QAction are found all the same; no arguments are stored then.
  EXPECT_EQ(ACTION_ParseCommandLine(QStringLiteral("Debug.Halt"), &Ok).Id, 45);
  EXPECT_TRUE(Ok);
  // An action without a command name writes nothing.
  EXPECT_EQ(ACTION_GetCommandText(ID_WIN_HEX), QString());
  // The text is empty both for an action the fixture links and for id 405, which it does not.
  EXPECT_EQ(ACTION_GetCommandText(405), QString());
}

TEST_F(CommandTextTest, StringArgumentsWithSourceLocationsAndSpeeds) {
  ACTION_SetSrcLocFormatter([](const QString& s) {
    return s == QLatin1String("/src/main.c:12:0") ? QStringLiteral("main.c:12") : QString();
  });
  ACTION_SetArgs(ID_BREAK_EDIT, {"/src/main.c:12:0", "x > 1", "0"});
  EXPECT_EQ(ACTION_GetCommandText(ID_BREAK_EDIT), QStringLiteral("Break.Edit (\"main.c:12\", \"x > 1\", 0);"));
  ACTION_SetArgs(ID_BREAK_EDIT, {"a:b:c"});
  EXPECT_EQ(ACTION_GetCommandText(ID_BREAK_EDIT), QStringLiteral("Break.Edit (\"a:b:c\");"));
  // The formatter is set through a free function and not on the form, so it would stay in force
  // for later tests if it were not removed here.
  ACTION_SetSrcLocFormatter(nullptr);
  ACTION_ClearArgs(ID_BREAK_EDIT);

  // A value argument that is a speed is written as its number of hertz.
  CCommandTestForm Speeds({ID_SET_TIF_SPEED, 130});
  Speeds.Link();
  // 4000 kHz is 4000 * 1000 = 4000000 hertz, and "Adaptive" becomes its constant.
  ACTION_SetArgs(130, {"4000 kHz", "Adaptive"});
  EXPECT_EQ(ACTION_GetCommandText(130), QStringLiteral("Project.SetJTAGConfig (4000000, FREQ_ADAPTIVE);"));
  // Here the text matches the display text of a constant, so FREQ_4_MHZ is written and not
  // 4000000; "auto" becomes 0.
  ACTION_SetArgs(130, {"4 MHz", "auto"});  // display text of a constant, old speed word
  EXPECT_EQ(ACTION_GetCommandText(130), QStringLiteral("Project.SetJTAGConfig (FREQ_4_MHZ, 0);"));
  ACTION_SetArgs(ID_SET_TIF_SPEED, {"4 MHz"});  // a string parameter stays text
  EXPECT_EQ(ACTION_GetCommandText(ID_SET_TIF_SPEED), QStringLiteral("Project.SetTIFSpeed (\"4 MHz\");"));
  // Text that is neither a speed nor a constant is passed through as it stands, without quotes.
  ACTION_SetArgs(130, {"abc"});
  EXPECT_EQ(ACTION_GetCommandText(130), QStringLiteral("Project.SetJTAGConfig (abc);"));
}

// Needs no linked form: these lookups give their answers without any QAction.
TEST(CommandTextAliases, OldNamesShortcutsAndWindowNames) {
  EXPECT_EQ(ACTION_GetAliasName(ID_SHOW_INST_TRACE), QStringLiteral("View.InstrTrace"));
  EXPECT_EQ(ACTION_GetAliasName(ID_STEP_OVER), QString());
  EXPECT_EQ(ACTION_GetAliasName(ID_BREAK_EDIT), QStringLiteral("Edit.Break"));
  EXPECT_EQ(ACTION_GetAliasPrototype(ID_SHOW_INST_TRACE),
            QStringLiteral("__api__ int View.InstrTrace (int StackPos);"));
  EXPECT_EQ(ACTION_GetAliasPrototype(ID_STEP_OVER), QString());

  // The match is exact, including case: "Ctrl++" has an alternative spelling, "ctrl++" has none.
  EXPECT_EQ(ACTION_GetShortcutAlias(QStringLiteral("Ctrl++")), QStringLiteral("Ctrl+="));
  EXPECT_EQ(ACTION_GetShortcutAlias(QStringLiteral("ctrl++")), QString());
  QList<int> Ids;
  for (const ACTION_DESC& d : ACTION_FindByShortcut(QStringLiteral("Ctrl+="))) {
    Ids << d.Id;
  }
  EXPECT_EQ(Ids, QList<int>({269}));
  // Id 45 is the one Debug.Halt parses to. Taking value(0) gives a default record on an empty
  // list, so a missing shortcut fails the check instead of reading out of bounds.
  EXPECT_EQ(ACTION_FindByShortcut(QStringLiteral("F6")).value(0).Id, 45);
  // Two actions share this key, which is why the search returns a list.
  EXPECT_EQ(ACTION_FindByShortcut(QStringLiteral("=")).size(), 2);
  EXPECT_TRUE(ACTION_FindByShortcut(QStringLiteral("Ctrl+N")).isEmpty());

  // The number at the end of an old window name is carried over to the new name; a name without a
  // newer form comes back unchanged.
  EXPECT_EQ(ACTION_GetCurrentWindowName(QStringLiteral("Memory Content2")), QStringLiteral("Memory 2"));
  EXPECT_EQ(ACTION_GetCurrentWindowName(QStringLiteral("Console")), QStringLiteral("Console"));
  EXPECT_EQ(ACTION_GetOldWindowNames(QStringLiteral("Memory 1")), QStringList({"Memory Content1", "Memory1"}));
  EXPECT_EQ(ACTION_GetOldWindowNames(QStringLiteral("Break & Tracepoints")).size(), 5);
}

TEST(CommandTextSysVars, EditPreferenceAndSysVarPerformTheirCommands) {
  SYSVAR_Init();
  CCommandTestForm Form({22, 23});
  Form.Link();
  EXPECT_TRUE(ACTION_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 20, true, false));
  // The form records the arguments as text: the preference by its constant's name, the number in
  // decimal and the flags as true or false.
  EXPECT_EQ(Form.ArgsSeen.last(), QStringList({"PREF_CALLSTACK_DEPTH_LIMIT", "20", "true", "false"}));
  EXPECT_TRUE(ACTION_EditSysVar(VAR_RESET_MODE, 2, true));
  // Stops the test here on a wrong count, since the next lines index the list.
  ASSERT_EQ(Form.ArgsSeen.last().size(), 3);
  EXPECT_EQ(Form.ArgsSeen.last()[0], QStringLiteral("VAR_RESET_MODE"));
  // The value is passed as the variable's own text for 2, so the expectation is built with the
  // same function.
  EXPECT_EQ(Form.ArgsSeen.last()[1], SYSVAR_GetValueText(&SysVarTable[VAR_RESET_MODE], 2));
  EXPECT_EQ(Form.ArgsSeen.last()[2], QStringLiteral("true"));
  EXPECT_EQ(Form.Calls.size(), 2);
  // Rejected ids return false before any action is triggered, so the number of recorded calls
  // stays at 2.
  EXPECT_FALSE(ACTION_EditPreference(88, 1, false, true));
  EXPECT_FALSE(ACTION_EditSysVar(-1, 1, true));
  EXPECT_EQ(Form.Calls.size(), 2);
}

TEST(CommandTextExplorer, FolderOfAFileOrFolder) {
  QTemporaryDir TempDir;
  ASSERT_TRUE(TempDir.isValid());
  const QString sDir = TempDir.path();
  EXPECT_EQ(ACTION_GetFolderToShow(sDir), QDir(sDir).absolutePath());
  // The file is never created: a path that does not exist falls back to the folder it would be in.
  EXPECT_EQ(ACTION_GetFolderToShow(sDir + QStringLiteral("/no-such-file.txt")), QDir(sDir).absolutePath());
}

TEST(CommandTextList, FilterKnownCommands) {
  // Unlike the parser, the filter is exact: the lower-case spelling, the old name Edit.Break and
  // the unknown command are dropped. The empty line is kept, and repeated commands are not merged,
  // so six lines become three.
  const QStringList Lines = {"Project.SetDevice (\"X\");", "project.setdevice (\"X\");", "Edit.Break (1);",
                             "", "Project.SetDevice \"Y\"", "Nothing.Here ();"};
  EXPECT_EQ(ACTION_FilterKnownCommands(Lines),
            QStringList({"Project.SetDevice", "", "Project.SetDevice"}));
}

TEST(CommandTextList, ExportLayout) {
  CCommandTestForm Form({ID_STEP_OVER, ID_EDIT_COPY, ID_LOAD, ID_WIN_HEX, 102});
  Form.Link();
  const QStringList Lines = CommandListExport();
  // Four heading lines (rule, blank, column titles, rule) plus three commands: of the five linked
  // actions, two are left out.
  ASSERT_EQ(Lines.size(), 7);
  EXPECT_EQ(Lines[0], QString(150, QLatin1Char('-')));
  EXPECT_EQ(Lines[1], QString());
  // The columns start at 0, 29, 56 and 76, which makes them 29, 27 and 20 characters wide before
  // the description.
  EXPECT_EQ(Lines[2].indexOf(QLatin1String("Arguments")), 29);
  EXPECT_EQ(Lines[2].indexOf(QLatin1String("Hotkey")), 56);
  EXPECT_EQ(Lines[2].indexOf(QLatin1String("Description")), 76);
  EXPECT_TRUE(Lines[2].startsWith(QLatin1String("Command ")));
  EXPECT_EQ(Lines[3], Lines[0]);
  // Sorted by name; Edit.Copy (not echoed) and the action without prototype are left out.
  const QString sStep = QStringLiteral("Debug.StepOver").leftJustified(56) + QStringLiteral("F10").leftJustified(20) +
                        QString::fromUtf8(ActionTable[ID_STEP_OVER].Description);
  EXPECT_EQ(Lines[4], sStep);
  EXPECT_TRUE(Lines[5].startsWith(QLatin1String("File.Load                    File, Address              Ctrl+Shift+L")));
  EXPECT_TRUE(Lines[6].startsWith(QLatin1String("Window.Show                  Window")));
}
