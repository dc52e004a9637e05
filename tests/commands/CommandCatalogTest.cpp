// Self-test of the command table: its counts and telling rows guard the transcription.

#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. The loop stops before
// index ACTION_COUNT, which keeps the default record out of the counts.
int CountRecords(bool (*pfTest)(const ACTION_DESC&)) {
  int n = 0;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    n += pfTest(ActionTable[i]) ? 1 : 0;
  }
  return n;
}

// Gives an empty string for a record without a prototype, which callers use to tell actions from
// commands.
QString NameOf(const ACTION_DESC& d) { return ACTION_ParseFunctionName(QString::fromLatin1(d.Prototype)); }

}  // namespace

// Any added, removed or changed record can shift these totals, so an intended change to the table
// means updating the numbers here as well.
TEST(CommandCatalog, CountsOfRecordsPrototypesHandlersAndFlags) {
  // The bound is inclusive because the default record sits at index ACTION_COUNT and carries that
  // number as its ID. Other code indexes the table by ID, so a row out of place would hand out the
  // wrong record; the test stops at the first one.
  for (int i = 0; i <= ACTION_COUNT; ++i) {
    ASSERT_EQ(ActionTable[i].Id, i);
  }
  // Absent texts are empty strings and not null pointers, since the test reads the first character
  // without checking the pointer.
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return *d.Prototype != 0; }), 210);
  // Ten fewer than the prototypes, which fits the ten console-only commands listed in TellingRows.
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.Handler != nullptr; }), 200);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return *d.Shortcut != 0; }), 167);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.DoEcho == 1; }), 238);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.IsRepeatable == 1; }), 111);
  // Of the 111 repeatable records, 105 have a prototype, so six are plain actions without a
  // command.
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return *d.Prototype && d.IsRepeatable; }), 105);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.IsRawArgs == 1; }), 1);
  // These twelve keep their arguments after a run, so the flag is counted by its 0 and not by its
  // 1.
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.DoClearArgs == 0; }), 12);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.DoEchoResult == 1; }), 15);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.DoEchoAfterRun == 1; }), 52);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.SysVarIdx != ACTION_SYSVAR_NONE; }), 6);
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return *d.Description != 0 && *d.ToolTip != 0; }),
            ACTION_COUNT);
  // Every DoEchoResult command is echoed after its run.
  EXPECT_EQ(CountRecords([](const ACTION_DESC& d) { return d.DoEchoResult && !d.DoEchoAfterRun; }), 0);

  int StringParams = 0;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    // Splitting a prototype yields its parameter declarations, so the prefix tells the type.
    // Profile.Export, with (const char*, int, const char*), adds 2 to the sum.
    for (const QString& p : ACTION_SplitArgs(QString::fromLatin1(ActionTable[i].Prototype))) {
      StringParams += p.startsWith(QLatin1String("const char*")) ? 1 : 0;
    }
  }
  EXPECT_EQ(StringParams, 130);
}

TEST(CommandCatalog, NamesAreUniqueAndGroupsMatch) {
  QSet<QString> ActionNames;
  QSet<QString> CommandNames;
  QMap<QString, int> CommandsPerGroup;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    const ACTION_DESC& d = ActionTable[i];
    EXPECT_TRUE(QString::fromLatin1(d.ActionName).startsWith(QLatin1String("action"))) << i;
    // Actions are linked by object name, so two records with the same name could not be told
    // apart.
    EXPECT_FALSE(ActionNames.contains(QLatin1String(d.ActionName))) << d.ActionName;
    ActionNames.insert(QLatin1String(d.ActionName));
    const QString sName = NameOf(d);
    // An empty name is accepted only together with an empty prototype. A prototype that fails to
    // parse is caught here and not silently skipped.
    if (sName.isEmpty()) {
      EXPECT_EQ(*d.Prototype, 0) << i;
      continue;
    }
    // Checks the exact spacing up to the name; what follows the name may vary, as with the extra
    // blanks in Profile.Export.
    EXPECT_TRUE(QString::fromLatin1(d.Prototype).startsWith(QLatin1String("__api__ int ") + sName)) << i;
    EXPECT_FALSE(CommandNames.contains(sName)) << sName.toStdString();
    CommandNames.insert(sName);
    // The group is the part before the first dot: "File.Open" counts for "File". The operator
    // creates a missing entry with 0 before adding.
    CommandsPerGroup[sName.section(QLatin1Char('.'), 0, 0)]++;
  }
  // The numbers add up to 210, the count of prototypes checked above, so a new command changes
  // both places.
  const QMap<QString, int> Expected = {
      {"File", 19},     {"Edit", 8},      {"Find", 5},     {"Tools", 5},    {"Debug", 20},
      {"Snapshot", 6},  {"Help", 3},      {"Util", 3},     {"Script", 2},   {"OS", 1},
      {"Window", 11},   {"Toolbar", 2},   {"Project", 31}, {"Show", 14},    {"Trace", 6},
      {"Break", 28},    {"Target", 19},   {"Register", 1}, {"Exec", 4},     {"Elf", 5},
      {"Profile", 4},   {"Coverage", 3},  {"Watch", 4},    {"Source", 1},   {"DataGraph", 3},
      {"PowerGraph", 2}};
  // Map equality needs the same keys on both sides, so an unexpected new group fails as well as a
  // wrong count.
  EXPECT_EQ(CommandsPerGroup, Expected);
}

TEST(CommandCatalog, TellingRows) {
  // The ten console-only commands have a prototype but no script handler.
  for (const char* sName : {"File.SelectInExplorer", "File.Locate", "Edit.Copy", "Watch.Quick", "Watch.Add",
                            "Watch.Insert", "Watch.Remove", "Break.OnChange", "Source.OpenIncludeFile",
                            "DataGraph.Add"}) {
    const int Id = ACTION_FindIdByCommandName(QLatin1String(sName));
    // Must stop the test here, because a failed lookup gives a negative ID that would index before
    // the table.
    ASSERT_GE(Id, 0) << sName;
    EXPECT_EQ(ActionTable[Id].Handler, nullptr) << sName;
  }
  // Not echoed: exactly four commands.
  QStringList Silent;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    // The prototype test leaves out plain actions, which have no command to echo.
    if (*ActionTable[i].Prototype && !ActionTable[i].DoEcho) {
      Silent << NameOf(ActionTable[i]);
    }
  }
  // The order of the list is the order of IDs in the table, so moving a row changes it too.
  EXPECT_EQ(Silent, QStringList({"Edit.Copy", "Break.OnChange", "Source.OpenIncludeFile", "DataGraph.Add"}));
  // Records naming system variables.
  const QMap<QString, int> SysVars = {{"Target.SetAccessWidth", 0}, {"Project.SetBPType", 3},
                                      {"Debug.SetConnectMode", 4}, {"Project.SetMemZoneRunning", 5},
                                      {"Debug.SetResetMode", 8},   {"Project.SetZYM", 9}};
  for (auto it = SysVars.begin(); it != SysVars.end(); ++it) {
    // The numbers are indexes, and 0 is a real one; records without a variable hold
    // ACTION_SYSVAR_NONE instead.
    EXPECT_EQ(ActionTable[ACTION_FindIdByCommandName(it.key())].SysVarIdx, it.value()) << it.key().toStdString();
  }
  // Irregular prototypes are kept as they stand.
  EXPECT_STREQ(ActionTable[280].Prototype, "__api__ int Source.OpenIncludeFile(const char* sFileName)");
  EXPECT_STREQ(ActionTable[230].Prototype,
               "__api__ int Profile.Export   (const char* sFilterStr, int Options, const char* sItemsToExport);");
  EXPECT_STREQ(ActionTable[206].Prototype, "__api__ int Target.WriteU8 (__int64 Addr,  __int8 Value);");
  EXPECT_STREQ(ActionTable[48].ToolTip, "Step over current subroutine");
  EXPECT_STREQ(ActionTable[48].Shortcut, "F10");
  EXPECT_STREQ(ActionTable[2].Description, "Opens a document");
  EXPECT_STREQ(ActionTable[334].ToolTip, "Show command help");
  EXPECT_STREQ(ActionTable[335].Description, "Show Sidebar");
  EXPECT_STREQ(ActionTable[279].ActionName, "actionSrcBreakOnChange");
  EXPECT_STREQ(ActionTable[404].ActionName, "actionWinSetDisplayFormatHex");
  EXPECT_STREQ(ActionTable[404].Shortcut, "Alt+2");
}

TEST(CommandCatalog, DefaultRecordAndLookup) {
  // One past the end, far past the end and negative: all three give the default record, so callers
  // can read the description without checking the ID first.
  for (int Id : {405, 1000, -1}) {
    const ACTION_DESC& d = ACTION_LookupDesc(Id);
    EXPECT_EQ(d.Id, ACTION_COUNT);
    EXPECT_EQ(d.DoClearArgs, 1);
    // Adding up the five flags checks them in one go, as the sum is 0 when none is set.
    EXPECT_EQ(d.DoEcho + d.IsRepeatable + d.IsRawArgs + d.DoEchoResult + d.DoEchoAfterRun, 0);
    EXPECT_EQ(d.Handler, nullptr);
    EXPECT_STREQ(d.ActionName, "");
    EXPECT_EQ(d.SysVarIdx, ACTION_SYSVAR_NONE);
  }
  EXPECT_EQ(ACTION_LookupDesc(48).Id, 48);
  EXPECT_EQ(ACTION_FindIdByCommandName(QStringLiteral("Break.OnChange")), 279);
  EXPECT_EQ(ACTION_ScriptHandler(48, nullptr, 0), -1);  // no binding registered
  // The binding returns 7 plus the number of arguments, so the 7 below shows both that it was
  // reached and that a count of 0 was passed on.
  ACTION_SetScriptBinding(48, [](const I64*, int NumArgs) -> I64 { return 7 + NumArgs; });
  // Calls through the table's own function pointer, which takes the ID and finds the binding set
  // for it.
  EXPECT_EQ(ActionTable[48].Handler(48, nullptr, 0), 7);
  // The binding is not tied to this test, so it is removed to leave command 48 unbound for others.
  ACTION_SetScriptBinding(48, nullptr);
}

// One text goes through both parsers. A null sName means that the name parser must report failure
// and return an empty name; Args is still expected in that case.
struct PROTO_CASE {
  const char* sText;
  const char* sName;  // nullptr: no name
  QStringList Args;
};

TEST(CommandTable, ParseFunctionNameAndSplitArgs) {
  // Some pairs differ only slightly: "()" and "(void)" in any letter case give no arguments, but
  // "( )" gives one empty argument, and so does a trailing comma. Without parentheses blanks
  // separate the arguments, and a quote left open runs to the end of the text.
  const PROTO_CASE Cases[] = {
      {"__api__ int File.Open (const char* sFileName);", "File.Open", {"const char* sFileName"}},
      {"__api__ int Source.OpenIncludeFile(const char* sFileName)", "Source.OpenIncludeFile",
       {"const char* sFileName"}},
      {"__api__ int File.OpenProjectInEditor ();", "File.OpenProjectInEditor", {}},
      {"__api__ int File.NewProject (void);", "File.NewProject", {}},
      {"__api__ int Target.WriteU8 (__int64 Addr,  __int8 Value);", "Target.WriteU8", {"__int64 Addr", "__int8 Value"}},
      {"   Debug.StepOver ( )", "Debug.StepOver", {""}},
      {"Util.Log (\"a, b\", 2,)", "Util.Log", {"a, b", "2", ""}},
      {"Util.Log \"two words\" x", "Util.Log", {"two words", "x"}},
      {"Util.Log \"open to the end", "Util.Log", {"open to the end"}},
      // Inside double quotes a backslash keeps a double quote or a backslash in the argument.
      {"Util.Log (\"x\\\"); Util.Log (\\\"y\", \"a\\\\\\\"\")", "Util.Log", {"x\"); Util.Log (\"y", "a\\\""}},
      {"Util.Log \"C:\\dir\\f.c\" \"\\\"\"", "Util.Log", {"C:\\dir\\f.c", "\""}},
      {"Debug.StepOver (VOID);", "Debug.StepOver", {}},
      {"Debug.StepOver", "Debug.StepOver", {}},
      {"x (1)", nullptr, {"1"}},
      {"(1)", nullptr, {"1"}},
      {"   (1)", nullptr, {"1"}},
      {"", nullptr, {}},
  };
  for (const PROTO_CASE& c : Cases) {
    // Starts as true, so the cases without a name prove that the parser writes false itself.
    bool Ok = true;
    const QString sName = ACTION_ParseFunctionName(QString::fromLatin1(c.sText), &Ok);
    EXPECT_EQ(Ok, c.sName != nullptr) << c.sText;
    EXPECT_EQ(sName, c.sName ? QString::fromLatin1(c.sName) : QString()) << c.sText;
    // Splitting doesn't depend on a valid name: "x (1)" has none, yet still yields "1".
    EXPECT_EQ(ACTION_SplitArgs(QString::fromLatin1(c.sText)), c.Args) << c.sText;
  }
}
