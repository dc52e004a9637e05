// The Break commands typed into the console of the main window, on the emulated
// LM3S6965 with the basic test program's debug information open.

#include "CommandFixture.h"

#include <QMutexLocker>

#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "target/CoreProgram.h"
#include "views/breakpoints/BreakpointLists.h"

namespace {

using namespace CommandTest;

// Drives the Break commands end to end: a test types a command line, waits for the device to
// finish its jobs, then compares the console text, the command's return value and the breakpoint
// lists with what it expects. SetUp() opens the test program and connects with empty lists, and
// TearDown() empties both the device and the lists. Within a test the commands build on each
// other, so their order matters.
class BreakCommandsTest : public CommandFixture {
protected:
  // A failed ASSERT_TRUE returns from SetUp() at once. GoogleTest then skips the test body but
  // still runs TearDown(), which can therefore meet a closed program or an unconnected device.
  void SetUp() override {
    CommandFixture::SetUp();
    ASSERT_TRUE(OpenTestProgram());
    BREAK_ResetLists();
    ASSERT_TRUE(Connect()) << m_Log.m_aTexts.join('|').toStdString();
  }

  void TearDown() override {
    // Both clear calls only queue work, so WaitForDevice() has to come before the lists are reset
    // and the base fixture is torn down.
    CDevice::GetInstance()->PostSimpleJob(JT_CLEAR_ALL_BPS);
    CDevice::GetInstance()->ClearAllWatchpointsAsync();
    WaitForDevice();
    BREAK_ResetLists();
    CommandFixture::TearDown();
    CloseTestProgram();
  }

  // Runs a line, lets the device carry its jobs out, and gives the console's lines.
  QString Do(const QString& sLine) {
    // The console text is taken before the wait, so the result holds only what Run() returned. The
    // lines are joined with '|', which lets one contains() call search them all.
    const QString sLines = Run(sLine).join('|');
    WaitForDevice();
    return sLines;
  }

  // The state of the device's breakpoint at an address, -1 when it has none.
  int DeviceBPState(U64 Addr) {
    // The lookup goes to the device's own list, not the BREAK_ lists, so it shows whether a
    // command really reached the device. Call it after Do(), whose wait lets queued jobs finish
    // first.
    const CDevice* pDevice = CDevice::GetInstance();
    const int Idx = pDevice->BpListFind(Addr);
    return Idx < 0 ? -1 : pDevice->BpListGet(Idx)->State;
  }

  U64 Addr(const char* sSymbol) { return EXPR_Evaluate(QLatin1String(sSymbol)).GetAddress(); }
};

// The rows of aSteps form one sequence: each starts from the state the row before left. A second
// Break.Disable, for example, answers "Breakpoint not set" although the device still holds the
// breakpoint as disabled.
TEST_F(BreakCommandsTest, AddressBreakpointsReportEachStateMessage) {
  const U64 Add = Addr("Add");
  ASSERT_NE(Add, ~0ull);
  EXPECT_TRUE(IsQuiet(Do("Break.Set Add")));
  EXPECT_EQ(Result("Break.Set"), 0);  // a set breakpoint returns 0, not -1
  EXPECT_EQ(DeviceBPState(Add), BP_STATE_ON);
  struct {
    const char* sLine;
    const char* sError;  // "" for none
    int State;           // of the device's breakpoint afterwards
  } aSteps[] = {
      {"Break.Set Add", "Breakpoint already set", BP_STATE_ON},
      {"Break.SetEx Add 7", "Invalid parameter: 7", BP_STATE_ON},
      {"Break.SetEx Add NO_SUCH_TYPE", "Invalid parameter: NO_SUCH_TYPE", BP_STATE_ON},
      {"Break.Enable Add", "Breakpoint not disabled", BP_STATE_ON},
      {"Break.Disable Add", "", BP_STATE_DISABLED},
      {"Break.Disable Add", "Breakpoint not set", BP_STATE_DISABLED},
      {"Break.Enable Add", "", BP_STATE_ON},
      {"Break.Clear Add", "", -1},
      {"Break.Clear Add", "Breakpoint not set", -1},
      {"Break.Set no_such_symbol", "Invalid parameter", -1},
  };
  for (const auto& s : aSteps) {
    const QString sLines = Do(s.sLine);
    if (s.sError[0] == 0) {
      EXPECT_TRUE(IsQuiet(sLines)) << s.sLine << ": " << sLines.toStdString();
    } else {
      EXPECT_TRUE(sLines.contains(s.sError)) << s.sLine << ": " << sLines.toStdString();
    }
    // The state is read at Add for every row, including the no_such_symbol one, where -1 shows
    // that the earlier clear still holds.
    EXPECT_EQ(DeviceBPState(Add), s.State) << s.sLine;
  }
  // An address past the 32-bit core's address space is refused, and nothing is set.
  for (const char* sLine : {"Break.Set 0x100000000", "Break.SetEx 0x1FFFFFFFE BP_TYPE_SOFT"}) {
    const QString sLines = Do(QLatin1String(sLine));
    EXPECT_TRUE(sLines.contains("Invalid parameter")) << sLine << ": " << sLines.toStdString();
    // Result() is asked by command name, so section() cuts the line at its first space: "Break.Set
    // 0x100000000" gives "Break.Set".
    EXPECT_EQ(Result(QString::fromLatin1(sLine).section(' ', 0, 0).toLatin1().constData()), -1) << sLine;
  }
  EXPECT_EQ(DeviceBPState(0x100000000ull), -1);
  EXPECT_EQ(DeviceBPState(0x1FFFFFFFEull), -1);
  // 0x100000000 is 2^32, so keeping only its low 32 bits would have put a breakpoint at 0.
  EXPECT_EQ(CDevice::GetInstance()->BpListFind(0), -1);  // not cut to 32 bits either
  // The same with the type given: a set breakpoint returns 0.
  Do("Break.SetEx Add BP_TYPE_HARD");
  // The table ended with Add cleared, so this is a fresh set, and the 0 replaces the -1 left by
  // the refused Break.SetEx above.
  EXPECT_EQ(Result("Break.SetEx"), 0);
  EXPECT_EQ(DeviceBPState(Add), BP_STATE_ON);
}

TEST_F(BreakCommandsTest, SourceBreakpointsSetOneBreakpointPerRunOfTheLine) {
  const QString sLine = QStringLiteral("basic.c:121");
  QString sError;
  const CSrcLoc Loc = BREAK_ParseSrcLoc(sLine, &sError);
  ASSERT_TRUE(Loc.IsValid()) << sError.toStdString();
  const QList<U64> aAddrs = BREAK_GetSrcLineAddrs(Loc);
  // Fatal on purpose, because aAddrs[0] is indexed further down.
  ASSERT_FALSE(aAddrs.isEmpty());
  EXPECT_TRUE(IsQuiet(Do("Break.SetOnSrc " + sLine)));
  EXPECT_EQ(Result("Break.SetOnSrc"), 0);
  for (const U64 a : aAddrs) {
    EXPECT_EQ(DeviceBPState(a), BP_STATE_ON);
  }
  EXPECT_TRUE(Do("Break.SetOnSrc " + sLine).contains("Breakpoint already set"));
  // A derived breakpoint is cleared with its line only.
  const QString sAddr = QStringLiteral("0x") + QString::number(aAddrs[0], 16);
  EXPECT_TRUE(Do("Break.Clear " + sAddr).contains("Derived instruction breakpoints cannot be cleared"));
  // This succeeding also shows that the refused Break.Clear left the source breakpoint in place.
  EXPECT_TRUE(IsQuiet(Do("Break.DisableOnSrc " + sLine)));
  EXPECT_EQ(DeviceBPState(aAddrs[0]), BP_STATE_DISABLED);
  EXPECT_TRUE(Do("Break.DisableOnSrc " + sLine).contains("Breakpoint not set"));
  EXPECT_TRUE(IsQuiet(Do("Break.EnableOnSrc " + sLine)));
  EXPECT_EQ(DeviceBPState(aAddrs[0]), BP_STATE_ON);
  EXPECT_TRUE(IsQuiet(Do("Break.ClearOnSrc " + sLine)));
  EXPECT_EQ(DeviceBPState(aAddrs[0]), -1);
  EXPECT_TRUE(Do("Break.ClearOnSrc " + sLine).contains("Breakpoint not set"));
  // An unparsable location: the state message replaces the parse error.
  EXPECT_TRUE(Do("Break.EnableOnSrc nosuchfile.c:3").contains("Breakpoint not disabled"));
  // Unlike Break.EnableOnSrc, Break.SetOnSrc passes the parse error on to the console.
  EXPECT_TRUE(Do("Break.SetOnSrc nosuchfile.c:3").contains("Invalid file number or not an ELF source file path"));
  EXPECT_EQ(Result("Break.SetOnSrc"), -1);
}

TEST_F(BreakCommandsTest, LineWithoutCodeMovesToTheNextLineWithCode) {
  QString sError;
  const CSrcLoc Moved = BREAK_ParseSrcLoc(QStringLiteral("basic.c:116"), &sError);  // blank line
  EXPECT_TRUE(sError.isEmpty()) << sError.toStdString();
  EXPECT_GT(Moved.Line, 116u);
  EXPECT_FALSE(BREAK_GetSrcLineAddrs(Moved).isEmpty());
  EXPECT_TRUE(Do("Break.SetOnSrc basic.c:5000")
                  .contains("Not an executable source line and a best fit location could not be found"));
}

TEST_F(BreakCommandsTest, DataBreakpointsOnAddressesAndSymbols) {
  // The address is read as hexadecimal even without a 0x prefix. With no further arguments the
  // data breakpoint gets write-only access and any access size.
  EXPECT_TRUE(IsQuiet(Do("Break.SetOnData 20000000")));
  QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Wp.Addr, 0x20000000u);
  EXPECT_EQ(Wps[0].Wp.AccessType, AT_WRITE_ONLY);
  EXPECT_EQ(Wps[0].Wp.AccessSize, AW_ANY);
  EXPECT_EQ(CDevice::GetInstance()->WpListCount(), 1);
  EXPECT_TRUE(Do("Break.DisableOnData 20000004").contains("No breakpoint matches the given parameters"));
  EXPECT_TRUE(Do("Break.SetOnData 20000000 0 AT_READ_ONLY xyz").contains("Invalid parameter: xyz"));
  // An edit with a refused setting leaves the data breakpoint in place.
  EXPECT_TRUE(Do("Break.EditOnData 20000000 0 AT_READ_ONLY bad").contains("Invalid parameter: bad"));
  // One entry here covers both refused commands: Break.SetOnData added nothing and
  // Break.EditOnData removed nothing.
  EXPECT_EQ(BREAK_GetWatchpoints().size(), 1);
  EXPECT_EQ(CDevice::GetInstance()->WpListCount(), 1);
  // An accepted edit replaces it.
  Do("Break.EditOnData 20000000 0 AT_READ_ONLY AW_WORD");
  // Wps is a copy, so it has to be fetched again after each command that changes the list.
  Wps = BREAK_GetWatchpoints();
  ASSERT_EQ(Wps.size(), 1);
  EXPECT_EQ(Wps[0].Wp.AccessType, AT_READ_ONLY);
  EXPECT_EQ(Wps[0].Wp.AccessSize, AW_WORD);
  // By symbol.
  EXPECT_TRUE(IsQuiet(Do("Break.SetOnSymbol g_int AT_READ_WRITE")));
  Wps = BREAK_GetWatchpoints();
  // The symbol's entry comes after the one set by address, hence index 1 below. Clearing by symbol
  // then removes just that entry.
  ASSERT_EQ(Wps.size(), 2);
  EXPECT_EQ(Wps[1].Symbol, "g_int");
  EXPECT_EQ(Wps[1].Wp.Addr, Addr("g_int"));
  Do("Break.ClearOnSymbol g_int");
  EXPECT_EQ(BREAK_GetWatchpoints().size(), 1);
  Do("Break.ClearAllOnData");
  EXPECT_TRUE(BREAK_GetWatchpoints().isEmpty());
  EXPECT_EQ(CDevice::GetInstance()->WpListCount(), 0);
}

TEST_F(BreakCommandsTest, EditKeepsTheScriptFunctionAndSetTypeRefusesUnknownTypes) {
  const U64 Add = Addr("Add");
  const QString sAddr = QString::number(Add, 16);
  Do("Break.Set Add");
  Do("Break.SetCmdOnAddr " + sAddr + " OnAddHit");
  // Break.Edit is given no script function here, so OnAddHit can only come from the
  // Break.SetCmdOnAddr before it. The 3 becomes the skip count and "hit Add" the console message.
  Do("Break.Edit " + sAddr + " \"\" 0 3 \"\" \"hit Add\" \"\"");
  const BP_RECORD Bp = BREAK_GetBreakpointByAddr(Add);
  EXPECT_EQ(Bp.Actions.ScriptCallback, "OnAddHit");
  EXPECT_EQ(Bp.Actions.ConsoleMsg, "hit Add");
  EXPECT_EQ(Bp.Cond.SkipCount, 3u);
  EXPECT_TRUE(Do("Break.SetType " + sAddr + " 9").contains("Invalid parameter: 9"));
  // Nothing was set at 0x10, so the message names the address, whereas the line above, with a
  // valid address, names the type.
  EXPECT_TRUE(Do("Break.SetType 0x10 1").contains("Invalid parameter: 0x10"));
  EXPECT_TRUE(Do("Break.SetVectorCatch nonumber").contains("Invalid parameter"));
}

}  // namespace
