/*
 * Runs the ACTION_ functions against real QActions held by a test form: linking by object name,
 * performing, argument storage, results, errors and echo marks. The fixture owns one form at a
 * time and gathers the names of refused commands in Disabled. A run goes from ACTION_Perform
 * through the form's triggered connections, which first set the result to 0 and then call the
 * handler stored for that ID. What a handler reports comes back as the return value of
 * ACTION_Perform. Arguments and error text stay with the action between calls, so tests clear them
 * where a leftover would blur the next check.
 */
#include "commands/ActionRegistry.h"

#include "CommandTestForm.h"
#include "support/QtPrinters.h"
#include "commands/EditActionIds.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>

#include <memory>

namespace {

using namespace EditCommandIds;

constexpr int ID_FILE_OPEN = 2;
constexpr int ID_STEP_OVER = 48;
constexpr int ID_LOAD = 5;  // File.Load (const char*, __int64)
constexpr int ID_SHOW_SOURCE = 156;
constexpr int ID_READ_MEMORY = 211;

class ActionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The printer captures the fixture, so it must be taken out again before the fixture object
    // goes away; TearDown does that.
    ACTION_SetDisabledCommandPrinter([this](const QString& sName) { Disabled << sName; });
  }
  void TearDown() override {
    pForm.reset();
    ACTION_SetDisabledCommandPrinter(nullptr);
  }
  // The new form is constructed while the old one still exists, but the assignment destroys the
  // old one before Link runs, so the old form cannot hold on to the links. The returned reference
  // dies with the next MakeForm or pForm.reset().
  CCommandTestForm& MakeForm(const QList<int>& Ids, bool IsEnabled = true) {
    pForm = std::make_unique<CCommandTestForm>(Ids, IsEnabled);
    pForm->Link();
    return *pForm;
  }
  std::unique_ptr<CCommandTestForm> pForm;
  // Command names in the order they were refused, for example "Debug.StepOver". It stays empty
  // when a run succeeds or the ID has no record.
  QStringList Disabled;
};

}  // namespace

TEST_F(ActionRegistryTest, LinksByObjectNameIgnoringCaseAndSetsTips) {
  CCommandTestForm Form({ID_FILE_OPEN, ID_STEP_OVER}, true, /*Upper=*/true);
  // ID -1 only feeds the form's own connections, which never fire here. Linking goes by object
  // name, and no record carries this one.
  QAction* pUnknown = Form.AddAction(QStringLiteral("actionNoSuchThing"), -1);
  Form.AddAction(QString(), -1);  // no name: passed over silently
  Form.Link();
  QAction* pStep = ACTION_GetQAction(ID_STEP_OVER);
  ASSERT_NE(pStep, nullptr);
  EXPECT_EQ(ACTION_GetIdOfQAction(pStep), ID_STEP_OVER);
  EXPECT_NE(ACTION_GetQAction(ID_FILE_OPEN), nullptr);
  // The tip is put together from two record fields, ToolTip "Step over current subroutine" and
  // Shortcut "F10", the latter in parentheses.
  EXPECT_EQ(pStep->toolTip(), QStringLiteral("Step over current subroutine (F10)"));
  EXPECT_EQ(pStep->shortcut(), QKeySequence(QStringLiteral("F10")));
  EXPECT_EQ(pStep->statusTip(), QString::fromUtf8(ActionTable[ID_STEP_OVER].Description));
  EXPECT_EQ(ACTION_GetShortcut(ID_STEP_OVER), QStringLiteral("F10"));
  EXPECT_EQ(ACTION_GetIdOfQAction(pUnknown), -1);
  EXPECT_TRUE(ACTION_GetUnlinkedActionNames().contains(QStringLiteral("actionNoSuchThing")));
  EXPECT_FALSE(ACTION_GetUnlinkedActionNames().contains(QString()));
  Form.Link();  // linking again lists the name once
  EXPECT_EQ(ACTION_GetUnlinkedActionNames().count(QStringLiteral("actionNoSuchThing")), 1);
}

TEST_F(ActionRegistryTest, FirstWindowKeepsTheLinkAndDestructionUnlinks) {
  CCommandTestForm& First = MakeForm({ID_STEP_OVER});
  QAction* pFirst = ACTION_GetQAction(ID_STEP_OVER);
  {
    // This local form is destroyed at the end of the block, so the check after unlinking must run
    // inside it, while both windows are alive.
    CCommandTestForm Second({ID_STEP_OVER});
    Second.Link();
    EXPECT_EQ(ACTION_GetQAction(ID_STEP_OVER), pFirst);
    // Unlinking the second window leaves the first window's link alone.
    ACTION_UnlinkWidgetActions(&Second);
    EXPECT_EQ(ACTION_GetQAction(ID_STEP_OVER), pFirst);
  }
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER), 0);
  // The single entry shows that the trigger reached the first form's handler.
  EXPECT_EQ(First.Calls, QList<int>({ID_STEP_OVER}));
  // A window destroyed without unlinking leaves no dangling link.
  pForm.reset();
  EXPECT_EQ(ACTION_GetQAction(ID_STEP_OVER), nullptr);
  // pFirst points to a destroyed QAction by now, so it serves only as a key to look up and must
  // not be dereferenced.
  EXPECT_EQ(ACTION_GetIdOfQAction(pFirst), -1);
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER), -1);
  // One entry: the successful run above added nothing, and only the run after the window's end was
  // refused.
  EXPECT_EQ(Disabled, QStringList({"Debug.StepOver"}));
  // A new window can take the record again.
  MakeForm({ID_STEP_OVER});
  EXPECT_NE(ACTION_GetQAction(ID_STEP_OVER), nullptr);
  // Here the window is still alive, so the link goes through the explicit call and not through
  // destruction.
  ACTION_UnlinkWidgetActions(pForm.get());
  EXPECT_EQ(ACTION_GetQAction(ID_STEP_OVER), nullptr);
}

TEST_F(ActionRegistryTest, PerformRunsTheHandlerWithArgumentsAndResult) {
  CCommandTestForm& Form = MakeForm({ID_LOAD, ID_STEP_OVER, ID_SHOW_SOURCE});
  // A handler that stores nothing gives 0, even after an earlier result.
  ACTION_SetResult(ID_STEP_OVER, 55);
  // The 55 is lost because the form's first triggered connection stores 0 before the handler runs.
  // Qt calls slots in the order they were connected.
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER), 0);
  // An invalid variant is skipped wherever it stands.
  Form.Handlers[ID_LOAD] = []() { ACTION_SetResult(ID_LOAD, 0x1234); };
  // The invalid first variant takes no position, so "a" becomes argument 0 and not argument 1.
  EXPECT_EQ(ACTION_Perform(ID_LOAD, QVariant(), QStringLiteral("a")), 0x1234);
  EXPECT_EQ(Form.ArgsSeen.last(), QStringList({"a"}));
  // New arguments replace the old ones. The outer quotes are dropped and the integer 0x100 is
  // stored as decimal text, "256".
  EXPECT_EQ(ACTION_Perform(ID_LOAD, QStringLiteral("\"f.bin\""), 0x100), 0x1234);
  EXPECT_EQ(Form.ArgsSeen.last(), QStringList({"f.bin", "256"}));
  // Without arguments the data stays: a command that keeps its arguments sees them again.
  ACTION_Perform(ID_SHOW_SOURCE, QStringLiteral("main"));
  ACTION_Perform(ID_SHOW_SOURCE);
  EXPECT_EQ(Form.ArgsSeen.last(), QStringList({"main"}));
  // Errors: -1 from the report, with the text kept on the action.
  Form.Handlers[ID_LOAD] = []() {
    // A minimum of -1 demands the full count from the prototype, two for File.Load. With "only"
    // the check fails and sets -1, and the handler must not overwrite that with its own result.
    if (ACTION_CheckArgCount(ID_LOAD, -1)) {
      ACTION_SetResult(ID_LOAD, 1);
    }
  };
  ACTION_ClearArgs(ID_LOAD);
  EXPECT_EQ(ACTION_Perform(ID_LOAD, QStringLiteral("only")), -1);
  EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QStringLiteral("Wrong parameter count."));
  // Clearing the arguments wipes the error text too, which the next check relies on.
  ACTION_ClearArgs(ID_LOAD);
  EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QString());
  EXPECT_EQ(ACTION_Perform(ID_LOAD, QStringLiteral("f"), QStringLiteral("0")), 1);
  EXPECT_TRUE(Disabled.isEmpty());
}

TEST_F(ActionRegistryTest, PerformRefusesBadIdsDisabledAndUnlinkedActions) {
  CCommandTestForm& Form = MakeForm({ID_STEP_OVER, ID_FILE_OPEN});
  // Valid IDs run from 0 to 404, so 405 is the first one past the end. Such IDs have no command
  // name to print, and Disabled stays empty.
  EXPECT_EQ(ACTION_Perform(405), -1);
  EXPECT_EQ(ACTION_Perform(-1), -1);
  EXPECT_EQ(ACTION_PerformWithArgs(405, {"x"}), -1);
  EXPECT_TRUE(Disabled.isEmpty());

  // Sets both the registry's mark and the QAction's state, as the next two checks show.
  ACTION_SetEnabled(ID_STEP_OVER, false);
  EXPECT_FALSE(ACTION_GetQAction(ID_STEP_OVER)->isEnabled());
  EXPECT_FALSE(ACTION_IsEnabled(ID_STEP_OVER));
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER), -1);
  EXPECT_EQ(Disabled, QStringList({"Debug.StepOver"}));
  // Arguments given to a refused run stay on the action.
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER, QStringLiteral("x")), -1);
  EXPECT_EQ(ACTION_GetArgs(ID_STEP_OVER), QStringList({"x"}));
  EXPECT_TRUE(Form.Calls.isEmpty());

  // The mark decides, not the QAction's own state: a QAction enabled behind the
  // registry's back still counts as disabled.
  ACTION_GetQAction(ID_STEP_OVER)->setEnabled(true);
  EXPECT_FALSE(ACTION_IsEnabled(ID_STEP_OVER));
  ACTION_SetEnabled(ID_STEP_OVER, true);
  // The unknown ID 999 leaves no entry in the result list: three IDs give two results. Results
  // therefore can't be matched to IDs by position when a bad ID is in the list.
  EXPECT_EQ(ACTION_PerformList({ID_STEP_OVER, 999, ID_FILE_OPEN}), QList<I64>({0, 0}));

  // Unlinked action.
  EXPECT_EQ(ACTION_Perform(ID_EDIT_COPY), -1);
  EXPECT_EQ(Disabled.last(), QStringLiteral("Edit.Copy"));
  // With no linked action there are no arguments to count, and the check passes.
  EXPECT_TRUE(ACTION_CheckArgCount(ID_EDIT_COPY, -1));
  EXPECT_EQ(ACTION_GetSingleArg(ID_EDIT_COPY), QString());
  EXPECT_EQ(ACTION_SuppressEcho(ID_EDIT_COPY), nullptr);
  // An unlinked command answers true even for index 5, while the linked File.Load answers false
  // past its last parameter.
  EXPECT_TRUE(ACTION_IsStringParam(ID_EDIT_COPY, 5));
}

TEST_F(ActionRegistryTest, ArgumentsCleaningQuotesAndCounts) {
  MakeForm({ID_FILE_OPEN, ID_EDIT_COPY, ID_STEP_OVER, ID_LOAD});
  // Reading gives the arguments as they were stored: every double quote stays.
  ACTION_SetArgs(ID_FILE_OPEN, {"\"a\"b\""});
  EXPECT_EQ(ACTION_GetArgs(ID_FILE_OPEN), QStringList({"\"a\"b\""}));
  ACTION_SetArgs(ID_EDIT_COPY, {"\"a\"b\""});
  EXPECT_EQ(ACTION_GetArgs(ID_EDIT_COPY), QStringList({"\"a\"b\""}));
  // Storing cleans: U+2008 separators and one pair of outer quotes.
  EXPECT_EQ(ACTION_CleanArgText(QStringLiteral("\"0x1234\u20085678\"")), QStringLiteral("0x12345678"));
  // A lone quote is removed as an opening quote and leaves nothing; the next case shows that an
  // opening quote goes even without a closing one.
  EXPECT_EQ(ACTION_CleanArgText(QStringLiteral("\"")), QString());
  EXPECT_EQ(ACTION_CleanArgText(QStringLiteral("\"abc")), QStringLiteral("abc"));
  ACTION_SetArgValues(ID_LOAD, QVariant(), QStringLiteral("\"x\u2008y\""), 5);
  EXPECT_EQ(ACTION_GetArgs(ID_LOAD), QStringList({"xy", "5"}));
  // Edit.Copy keeps the same text untouched, quotes and separator included, where File.Load above
  // stored "xy".
  ACTION_SetArgValues(ID_EDIT_COPY, QStringLiteral("\"x\u2008y\""));
  EXPECT_EQ(ACTION_GetArgs(ID_EDIT_COPY), QStringList({"\"x\u2008y\""}));

  // Min -1 asks for exactly the prototype's count; otherwise Min up to that count is accepted.
  // File.Load takes two, so with Min 1 one or two arguments pass, and none or three fail.
  struct COUNT_CASE {
    int Id;
    QStringList Args;
    int Min;
    bool Ok;
  } const Cases[] = {
      {ID_STEP_OVER, {}, -1, true},        {ID_STEP_OVER, {"1"}, -1, false},
      {ID_LOAD, {"f"}, 1, true},           {ID_LOAD, {"f", "1"}, 1, true},
      {ID_LOAD, {}, 1, false},             {ID_LOAD, {"f", "1", "2"}, 1, false},
  };
  for (const COUNT_CASE& c : Cases) {
    // File.Load appears in several cases, and an error text left by one would break the check that
    // passing cases have none.
    ACTION_ClearArgs(c.Id);
    ACTION_SetArgs(c.Id, c.Args);
    EXPECT_EQ(ACTION_CheckArgCount(c.Id, c.Min), c.Ok) << c.Id << " " << c.Args.size();
    EXPECT_EQ(ACTION_GetErrorText(c.Id).isEmpty(), c.Ok);
  }

  // Single argument.
  ACTION_ClearArgs(ID_FILE_OPEN);
  // No argument is not an error, but two arguments are. Both return an empty string, so only the
  // error text tells them apart.
  EXPECT_EQ(ACTION_GetSingleArg(ID_FILE_OPEN), QString());
  EXPECT_EQ(ACTION_GetErrorText(ID_FILE_OPEN), QString());
  ACTION_SetArgs(ID_FILE_OPEN, {"f.elf"});
  EXPECT_EQ(ACTION_GetSingleArg(ID_FILE_OPEN), QStringLiteral("f.elf"));
  ACTION_SetArgs(ID_FILE_OPEN, {"a", "b"});
  EXPECT_EQ(ACTION_GetSingleArg(ID_FILE_OPEN), QString());
  EXPECT_EQ(ACTION_GetErrorText(ID_FILE_OPEN), QStringLiteral("Wrong parameter count."));

  // String parameters and counts from the prototype.
  EXPECT_TRUE(ACTION_IsStringParam(ID_LOAD, 0));
  // Parameter 1 of File.Load is an __int64, and index 2 lies past the end.
  EXPECT_FALSE(ACTION_IsStringParam(ID_LOAD, 1));
  EXPECT_FALSE(ACTION_IsStringParam(ID_LOAD, 2));
  EXPECT_TRUE(ACTION_IsStringParam(405, 0));
  EXPECT_EQ(ACTION_GetMaxArgCount(ID_LOAD), 2);
  EXPECT_EQ(ACTION_GetMaxArgCount(ID_STEP_OVER), 0);
  EXPECT_EQ(ACTION_GetMaxArgCount(15), 0);
}

TEST_F(ActionRegistryTest, ErrorsResultsAndEchoSuppression) {
  MakeForm({ID_LOAD, ID_STEP_OVER, ID_READ_MEMORY});
  // The detail is appended only when the action has more than one argument and the detail isn't
  // empty: {"1", "2"} with "A" gives "T: A", but {"1"} gives plain "T".
  struct ERROR_CASE {
    QStringList Args;
    const char* sArg;
    const char* sExpected;
  } const Cases[] = {
      {{}, "A", "T"}, {{"1"}, "A", "T"}, {{"1", "2"}, "A", "T: A"}, {{"1", "2"}, "", "T"}};
  for (const ERROR_CASE& c : Cases) {
    ACTION_SetArgs(ID_LOAD, c.Args);
    // Starts from a result other than -1, so the -1 below must come from the report.
    ACTION_SetResult(ID_LOAD, 3);
    ACTION_ReportError(ID_LOAD, QStringLiteral("T"), QLatin1String(c.sArg));
    EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QLatin1String(c.sExpected));
    EXPECT_EQ(ACTION_GetResult(ID_LOAD), -1);
  }
  ACTION_ClearArgs(ID_LOAD);

  EXPECT_EQ(ACTION_GetResult(404), 0);
  ACTION_SetResultData(ID_READ_MEMORY, QByteArray("\x01\x02", 2));
  // Takes no ID: it returns the data stored just before under ID_READ_MEMORY.
  EXPECT_EQ(ACTION_GetReadMemoryData(), QByteArray("\x01\x02", 2));

  pForm->Handlers[ID_STEP_OVER] = []() {
    ACTION_SuppressEcho(ID_STEP_OVER);
    ACTION_ReportError(ID_STEP_OVER, QStringLiteral("Program is running"));
  };
  // The reported -1 survives because the reset to 0 happens before the handler, not after it.
  EXPECT_EQ(ACTION_Perform(ID_STEP_OVER), -1);
  EXPECT_TRUE(ACTION_IsEchoSuppressed(ID_STEP_OVER));
  EXPECT_EQ(ACTION_GetErrorText(ID_STEP_OVER), QStringLiteral("Program is running"));
  // Clearing the arguments lifts the echo mark as well; without it the mark outlasts the run.
  ACTION_ClearArgs(ID_STEP_OVER);
  EXPECT_FALSE(ACTION_IsEchoSuppressed(ID_STEP_OVER));
}

TEST_F(ActionRegistryTest, ValueArgumentsByNumberOrConstant) {
  MakeForm({ID_LOAD});
  ACTION_SetArgs(ID_LOAD, {"f", "0x20"});
  I64 Value = 0;
  EXPECT_TRUE(ACTION_GetValueArg(ID_LOAD, 1, &Value));
  EXPECT_EQ(Value, 0x20);
  // ACTION_SetArgs keeps the quotes, so the lookup has to see past them to find the constant,
  // whose value is 2.
  ACTION_SetArgs(ID_LOAD, {"f", "\"Reset & Run\""});
  EXPECT_TRUE(ACTION_GetValueArg(ID_LOAD, 1, &Value));
  EXPECT_EQ(Value, 2);
  ACTION_SetArgs(ID_LOAD, {"f", "-1"});
  EXPECT_TRUE(ACTION_GetValueArg(ID_LOAD, 1, &Value));
  EXPECT_EQ(Value, -1);
  EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QString());
  // Not a number: the error names the argument, the value is left alone.
  ACTION_SetArgs(ID_LOAD, {"f", "12abc"});
  // A known value shows that a failed conversion does not write through the pointer.
  Value = 5;
  EXPECT_FALSE(ACTION_GetValueArg(ID_LOAD, 1, &Value));
  EXPECT_EQ(Value, 5);
  EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QStringLiteral("Invalid parameter: 12abc"));
  EXPECT_EQ(ACTION_GetResult(ID_LOAD), -1);
  ACTION_ClearArgs(ID_LOAD);
  // A missing argument has no text to name, so the message ends without the ": 12abc" part.
  EXPECT_FALSE(ACTION_GetValueArg(ID_LOAD, 0, &Value));
  EXPECT_EQ(ACTION_GetErrorText(ID_LOAD), QStringLiteral("Invalid parameter."));
}

// Needs no form, since the state follows from the ID alone. Neighbouring IDs may differ: 188 is
// unknown, 189 off and 190 on.
TEST(ActionRegistry, BreakpointStatesOfActions) {
  EXPECT_EQ(ACTION_GetBPStateOfAction(174), BP_STATE_ON);
  EXPECT_EQ(ACTION_GetBPStateOfAction(190), BP_STATE_ON);
  EXPECT_EQ(ACTION_GetBPStateOfAction(189), BP_STATE_OFF);
  EXPECT_EQ(ACTION_GetBPStateOfAction(186), BP_STATE_DISABLED);
  EXPECT_EQ(ACTION_GetBPStateOfAction(175), BP_STATE_UNKNOWN);
  EXPECT_EQ(ACTION_GetBPStateOfAction(188), BP_STATE_UNKNOWN);
  EXPECT_EQ(ACTION_GetBPStateOfAction(-1), BP_STATE_UNKNOWN);
}
