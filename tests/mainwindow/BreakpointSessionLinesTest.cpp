// Breakpoints in the session file of a project, as the main window writes it when the
// project closes and reads it when it opens again: code breakpoints on a line and an
// address with conditions and messages that hold commas, a data breakpoint on a
// variable that moved when the program was rebuilt, a tracepoint, damaged lines, and
// the "do not save" preference. The readers' value rules are checked on their own.

#include "SessionFixture.h"

#include <QProcess>
#include <QStandardPaths>

#include "base/SysVars.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "project/UserFile.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointSession.h"
#include "views/breakpoints/BreakpointWindow.h"

namespace MainWindowTesting {
namespace {

// Line 5 has the loop's first statement, line 6 its second; the padding before g_Half
// gives a rebuild that moves the variable.
const char* const kProgram =
    "volatile int g_Pad[%1];\n"
    "volatile short g_Half;\n"
    "volatile int g_Pass;\n"
    "int main(void) {\n"
    "  for (;;) { g_Pass = g_Pass + 1;\n"
    "    g_Half = 2; }\n"
    "}\n";

class BreakpointSessionLinesTest : public SessionTest {
protected:
  void TearDown() override {
    SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], 0, false);
    CProject::GetInstance()->Close();
    BREAK_ResetLists();
    SessionTest::TearDown();
  }

  // Builds the program with that much padding before g_Half; false without a compiler.
  bool Build(int Padding) {
    const QString sGcc = QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc"));
    if (sGcc.isEmpty()) return false;
    QFile Source(m_Dir.filePath("prog.c"));
    if (!Source.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    Source.write(QString::fromLatin1(kProgram).arg(Padding).toUtf8());
    Source.close();
    QProcess Gcc;
    Gcc.setWorkingDirectory(m_Dir.path());
    Gcc.start(sGcc, {"-mcpu=cortex-m3", "-mthumb", "-O0", "-g", "-ffreestanding", "-nostdlib", "-fno-common",
                     "-fno-toplevel-reorder", "-Wl,-e,main", "-Wl,-Ttext=0", "prog.c", "-o", "prog.elf"});
    return Gcc.waitForFinished(60000) && Gcc.exitCode() == 0;
  }

  // Runs a typed line; the console runs it from its event loop.
  void Type(const QString& sLine) {
    const QString sCommand = sLine.section(QLatin1Char(' '), 0, 0);
    const qsizetype Before = ConsoleText().count(sCommand);
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([&] { return ConsoleText().count(sCommand) > Before; }, 3000);
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
  }

  void WaitForDevice() {
    CDevice* pDevice = CDevice::GetInstance();
    const U64 Posted = pDevice->GetNumJobsPosted();
    PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
  }

  static U64 Addr(const char* s) { return EXPR_Evaluate(QLatin1String(s)).GetAddress() & ~1ull; }
  static QString Hex8(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(8, '0'); }
  QString UserFile() const { return PROJECT_GetUserFileName(m_Dir.filePath("Session.tdebug")); }
  QStringList UserLines(const QString& sKind) const {
    return USERFILE_FindLines(USERFILE_Read(UserFile()), sKind + QLatin1Char('='));
  }
};

TEST_F(BreakpointSessionLinesTest, BreakpointsSurviveClosingTheProject) {
  if (!Build(1)) GTEST_SKIP() << "no arm-none-eabi-gcc";
  const QString sProject = WriteProject(m_Dir.filePath("prog.elf"));
  ASSERT_TRUE(OpenProject(sProject));
  const U64 Main = Addr("main");
  const U64 OldHalf = Addr("g_Half");
  QString sError;
  const CSrcLoc Line5 = BREAK_ParseSrcLoc(QStringLiteral("prog.c:5"), &sError);
  ASSERT_TRUE(Line5.IsValid()) << sError.toStdString();

  Type("Break.SetOnSrc prog.c:5");
  Type(R"(Break.Edit ("prog.c:5", "g_Pass > 1, 2", 1, 3, "T 1", "hit, now", "pop"))");
  Type("Break.Set " + Hex8(Main));
  BP_RECORD AtMain = BREAK_GetBreakpointByAddr(Main);
  AtMain.Cond.SkipCount = 2;
  BREAK_EditBreakpoint(AtMain);
  Type("Break.SetOnSymbol g_Half");
  TP_RECORD Tp = BREAK_ParseTracepoint(TP_OP_STOP_TRACE, QStringLiteral("prog.c:6"));
  Tp.Tp.Set = BP_STATE_ON;
  BREAK_SetTracepoints({Tp});
  WaitForDevice();
  ASSERT_EQ(BREAK_GetWatchpoints().size(), 1);
  ASSERT_EQ(BREAK_GetTracepoints().size(), 1);

  // Closing writes one line per record.
  CProject::GetInstance()->Close();
  WaitForDevice();
  const QStringList aBps = UserLines("Breakpoint");
  EXPECT_TRUE(aBps.contains(QStringLiteral("Breakpoint=%1, State=BP_STATE_ON, SkipCount=2").arg(Hex8(Main))))
      << aBps.join('\n').toStdString();
  EXPECT_EQ(aBps.size(), 2);
  EXPECT_EQ(UserLines("DataBreakpoint").value(0).left(22), "DataBreakpoint=g_Half,");
  EXPECT_EQ(UserLines("Tracepoint"), QStringList({"Tracepoint=prog.c:6, Type=Stop, State=On"}));

  // The program is rebuilt with g_Half elsewhere; the file gains a line with a piece
  // that is no item and a quoted line with a bad state.
  ASSERT_TRUE(Build(16));
  USER_FILE_LINES File = USERFILE_Read(UserFile());
  File.lines << QStringLiteral("Breakpoint=0x00001000, junk, State=BP_STATE_ON")
             << QStringLiteral("\"Breakpoint=0x00001004, State=BP_STATE_ON, Permitted Impl.=9\"")
             << QStringLiteral("Breakpoint=0x00001008, State=9");
  ASSERT_TRUE(USERFILE_Write(UserFile(), File.lines));
  ASSERT_TRUE(OpenProject(sProject));
  WaitForDevice();
  const U64 NewHalf = Addr("g_Half");
  ASSERT_NE(NewHalf, OldHalf);

  const BP_RECORD Src = BREAK_GetBreakpointBySrcLoc(Line5);
  EXPECT_EQ(Src.State, BP_STATE_ON);
  EXPECT_EQ(Src.Cond.Condition, "g_Pass > 1, 2");
  EXPECT_TRUE(Src.Cond.DoTriggerOnChange);
  EXPECT_EQ(Src.Cond.SkipCount, 3u);
  EXPECT_EQ(Src.Cond.TaskName, "T 1");
  EXPECT_EQ(Src.Actions.ConsoleMsg, "hit, now");
  EXPECT_EQ(Src.Actions.PopupMsg, "pop");
  EXPECT_EQ(BREAK_GetBreakpointByAddr(Main).Cond.SkipCount, 2u);
  EXPECT_EQ(BREAK_GetBreakpointByAddr(0x1000).State, BP_STATE_ON);
  EXPECT_EQ(BREAK_GetBreakpointByAddr(0x1004).State, BP_STATE_ON);  // the quoted line
  EXPECT_TRUE(PumpUntil(
      [&] { return ConsoleText().contains("Syntax error in user preference file (.tdebug.user): junk"); }, 3000));
  EXPECT_FALSE(BREAK_GetBreakpointByAddr(0x1008).IsValid());  // state 9 reads as off
  // (The console writes the first letter of a message in upper case.)
  EXPECT_TRUE(ConsoleText().contains("configuration error. not a valid breakpoint state 9", Qt::CaseInsensitive));
  EXPECT_TRUE(ConsoleText().contains("configuration error. not a valid breakpoint type 9", Qt::CaseInsensitive));
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Symbol, "g_Half");
  EXPECT_EQ(Wps[0].Wp.Addr, NewHalf);
  const QList<TP_RECORD> Tps = BREAK_GetTracepoints();
  ASSERT_EQ(Tps.size(), 1);
  EXPECT_EQ(Tps[0].Tp.Op, TP_OP_STOP_TRACE);
  EXPECT_EQ(Tps[0].SrcLoc.Line, 6u);

  // "Do not save breakpoints": the file keeps the lines it had, whatever changed.
  const QStringList aBefore = UserLines("Breakpoint");
  SYSVAR_SetValue(&SysVarTable[PREF_SESSION_SAVE_FLAGS], DISABLE_SAVE_BREAKPOINTS, false);
  Type("Break.ClearAll");
  CProject::GetInstance()->Close();
  EXPECT_EQ(UserLines("Breakpoint"), aBefore);
}

// A breakpoint that the project script sets with a condition before the session file is
// read keeps that condition; the file's line fills in what the script left unset.
TEST_F(BreakpointSessionLinesTest, TheProjectScriptsConditionSurvivesTheSessionFile) {
  if (!Build(1)) GTEST_SKIP() << "no arm-none-eabi-gcc";
  const QString sProject = m_Dir.filePath("Script.tdebug");
  QFile Project(sProject);
  ASSERT_TRUE(Project.open(QIODevice::WriteOnly));
  Project.write("void OnProjectLoad (void) {\n"
                "  File.Open (\"$(ProjectDir)/prog.elf\");\n"
                "  Break.SetOnSrc (\"prog.c:5\");\n"
                "  Break.Edit (\"prog.c:5\", \"g_Pass > 7\", 0, 0, \"\", \"\", \"\");\n"
                "}\n");
  Project.close();
  ASSERT_TRUE(USERFILE_Write(PROJECT_GetUserFileName(sProject),
                             {"Breakpoint=prog.c:5, State=BP_STATE_ON, Condition=\"g_Pass > 1\", SkipCount=4, "
                              "ConsoleMsg=restored"}));
  ASSERT_TRUE(OpenProject(sProject));
  WaitForDevice();
  QString sError;
  const BP_RECORD Bp = BREAK_GetBreakpointBySrcLoc(BREAK_ParseSrcLoc(QStringLiteral("prog.c:5"), &sError));
  ASSERT_TRUE(Bp.IsValid()) << sError.toStdString() << ConsoleText().toStdString();
  EXPECT_EQ(Bp.State, BP_STATE_ON);
  EXPECT_EQ(Bp.Cond.Condition.toStdString(), "g_Pass > 7");
  EXPECT_EQ(Bp.Cond.SkipCount, 4u);
  EXPECT_EQ(Bp.Actions.ConsoleMsg.toStdString(), "restored");
}

TEST(BreakpointSessionLineReaders, ValuesAndFallbacks) {
  struct {
    const char* sLine;
    I32 State;
    U32 Type;
    U32 Skip;
  } aCases[] = {
      {"Breakpoint=0x08000400, State=BP_STATE_ON, SkipCount=2", BP_STATE_ON, BP_TYPE_ANY, 2},
      {"Breakpoint=0x08000400, State=9", BP_STATE_OFF, BP_TYPE_ANY, 0},
      {"Breakpoint=0x08000400, State=259", 3, BP_TYPE_ANY, 0},
      {"Breakpoint=0x08000400, Permitted Impl.=bp_type_soft, State=Disabled", BP_STATE_DISABLED, BP_TYPE_SOFT, 0},
      {"Breakpoint=0x08000400, Actual Impl.=Hardware, SkipCount=x", BP_STATE_OFF, BP_TYPE_HARD, 0},
  };
  for (const auto& c : aCases) {
    const BP_RECORD b = BREAK_ParseBreakpointLine(QLatin1String(c.sLine));
    EXPECT_EQ(b.Addr, 0x08000400u) << c.sLine;
    EXPECT_EQ(b.State, c.State) << c.sLine;
    EXPECT_EQ(b.PermittedImpl, c.Type) << c.sLine;
    EXPECT_EQ(b.Cond.SkipCount, c.Skip) << c.sLine;
  }
  // A record writes only what differs from the empty one, the location always.
  BP_RECORD b(0x08000400, BP_STATE_ON, BP_TYPE_ANY);
  b.Cond.SkipCount = 2;
  EXPECT_EQ(BREAK_GetSessionLine(b), "Breakpoint=0x08000400, State=BP_STATE_ON, SkipCount=2");
  EXPECT_EQ(BREAK_GetSessionLine(BP_RECORD(0xFFFFFFFFull, BP_STATE_OFF, BP_TYPE_ANY)), "Breakpoint=0xFFFFFFFF");
  // Access sizes are 0, 1, 2 and 4; there is no 3-byte access.
  EXPECT_EQ(BREAK_ParseDataBreakpointLine("DataBreakpoint=0x20000000, AccessSize=3, State=On").Wp.AccessSize, AW_ANY);
  EXPECT_EQ(BREAK_ParseDataBreakpointLine("DataBreakpoint=0x20000000, AccessSize=2 Bytes, State=On").Wp.AccessSize,
            AW_HALF_WORD);
}

}  // namespace
}  // namespace MainWindowTesting
