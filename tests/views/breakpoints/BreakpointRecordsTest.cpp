// The breakpoint records' texts and builders on the basic test program: data
// breakpoint locations and descriptions, the Extras text of a code breakpoint with its
// coloured pieces, location texts, the data command parser's forms and error codes
// and tracepoints from location texts.
#include <gtest/gtest.h>

#include "base/NumberFormat.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "support/TestSupport.h"
#include "views/breakpoints/BreakpointRecords.h"
#include "views/source/SourceServices.h"

namespace {

class BreakpointRecordsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCVIEW_RegisterServices();
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)), 0);
    m_Sep = TEXT_GetHexBlockSeparator();
    TEXT_SetHexBlockSeparator(QChar());
  }
  void TearDown() override {
    TEXT_SetHexBlockSeparator(m_Sep);
    ELFWRAP_Close();
  }
  QChar m_Sep;
};

WP_RECORD MakeWp(U64 Addr, U64 AddrMask, I32 Type, I32 Width, U64 Match, U64 ValueMask) {
  WP_RECORD r;
  r.Wp.Addr = Addr;
  r.Wp.AddrMask = AddrMask;
  r.Wp.AccessType = Type;
  r.Wp.AccessSize = Width;
  r.Wp.Data = Match;
  r.Wp.DataMask = ValueMask;
  r.Wp.State = BP_STATE_ON;
  return r;
}

TEST_F(BreakpointRecordsTest, DataBreakpointTexts) {
  struct {
    WP_RECORD Wp;
    const char* sLocation;
    const char* sDescription;
  } aCases[] = {
      {MakeWp(0x20000010, 0, AT_READ_WRITE, AW_WORD, 0x12, 0), "0x20000010", "Read/Write, 4 Bytes, Value = 0x12"},
      {MakeWp(0x20000010, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ull), "0x20000010", "Write, Automatic"},
      // Whole masked digits show as X and need no address piece.
      {MakeWp(0x20001234, 0xFF, AT_READ_ONLY, AW_BYTE, 0, ~0ull), "200012XX", "Read, 1 Byte"},
      // A partly masked digit: the plain address, the mask in the description.
      {MakeWp(0x20001234, 3, AT_NO_ACCESS, AW_HALF_WORD, 0, ~0ull), "20001234",
       "No Access, 2 Bytes, Addr & 0xFFFFFFFC = 0x20001234"},
      {MakeWp(0x20000000, 0, AT_WRITE_ONLY, AW_ANY, 0x1234, 0xFF00), "0x20000000", "Write, Automatic, Value = 0xXX34"},
  };
  for (const auto& c : aCases) {
    EXPECT_EQ(c.Wp.GetLocationDisplayText(), QLatin1String(c.sLocation)) << c.sDescription;
    EXPECT_EQ(c.Wp.GetDescription(), QLatin1String(c.sDescription));
  }
  // The command arguments name the record: six for an address, five for a symbol.
  const WP_RECORD Wp = aCases[0].Wp;
  EXPECT_EQ(Wp.GetCommandArgs(), QStringList({"0x20000010", "0x0", "AT_READ_WRITE", "AW_WORD", "0x12", "0x0"}));
  EXPECT_TRUE(Wp.MatchesArgs(Wp.GetCommandArgs()));
  EXPECT_TRUE(Wp.MatchesArgs({"20000010"}));  // the address alone matches whatever the rest
  EXPECT_FALSE(Wp.MatchesArgs({"20000010", "0", "AT_READ_ONLY"}));
  WP_RECORD OnSymbol = BREAK_BuildWatchpoint("g_int", BP_STATE_ON, AT_READ_ONLY, AW_WORD, 0, ~0ull);
  EXPECT_EQ(OnSymbol.GetLocationDisplayText(), "g_int");
  EXPECT_EQ(OnSymbol.GetCommandArgs().size(), 5);
  EXPECT_TRUE(OnSymbol.MatchesArgs({"g_int"}));
}

TEST_F(BreakpointRecordsTest, ExtrasTextAndItsColouredPieces) {
  BP_RECORD Bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
  Bp.Cond.Condition = "x > 1";
  Bp.Cond.SkipCount = 2;
  Bp.Actions.PopupMsg = "hello";
  QList<COLOR_RUN> Runs;
  const QString sText = Bp.GetExtrasText(&Runs);
  EXPECT_EQ(sText, "When x > 1 and 2 skipped, show message");
  // A run for every piece but the separator.
  QStringList Pieces;
  for (const COLOR_RUN& r : Runs) {
    Pieces << sText.mid(r.Start, r.Length);
  }
  EXPECT_EQ(Pieces, QStringList({"When", " x > 1", " and ", "2 skipped", "show ", "message"}));
  BP_RECORD Plain(0x100, BP_STATE_ON, BP_TYPE_SOFT);
  Plain.Cond.SkipCount = 3;
  Plain.Cond.DoReloadSkip = true;
  Plain.Cond.TaskName = "idle";
  EXPECT_EQ(Plain.GetExtrasText(nullptr), "Task idle and 3 skipped (reload), Type=Software");
}

TEST_F(BreakpointRecordsTest, LocationTexts) {
  // No location: all ones in twice the address size in digits.
  EXPECT_EQ(BP_RECORD().GetLocationText(), "0xFFFFFFFF");
  EXPECT_EQ(BP_RECORD(0x1A2, BP_STATE_ON, BP_TYPE_ANY).GetLocationDisplayText(), "000001A2");
  // The first line of a function shows the function's name; the descriptor stays numeric.
  const U64 Add = EXPR_Evaluate("Add").GetAddress();
  ASSERT_NE(Add, ~0ull);
  const BP_RECORD OnFunc(ELFWRAP_GetAddrSrcLocs(Add).value(0));
  ASSERT_TRUE(OnFunc.SrcLoc.IsValid());
  EXPECT_EQ(OnFunc.GetLocationDisplayText(), "basic.c::Add");  // a static function, with its file
  EXPECT_EQ(OnFunc.GetLocationText(), OnFunc.SrcLoc.ToDescriptor());
}

TEST_F(BreakpointRecordsTest, DataCommandArgumentsAndTheirErrorCodes) {
  const U64 Int = EXPR_Evaluate("g_int").GetAddress();
  struct {
    QStringList Args;
    int Result;
  } aCases[] = {
      {{"20000000"}, 0},
      {{"0x20000000", "zz"}, -2},
      {{"20000000", "0", "AT_BAD"}, -3},
      {{"20000000", "0", "4"}, -3},  // access types end at 3
      {{"20000000", "0", "AT_READ_ONLY", "3"}, -4},  // widths are 0, 1, 2 and 4
      {{"20000000", "0", "1", "4", "zz"}, -5},
      {{"20000000", "0", "1", "4", "12", "zz"}, -6},
      {{"g_int", "7"}, -2},
      {{"g_int", "1", "AW_HUGE"}, -3},
      {{"g_int", "1", "4", "zz"}, -4},
      {{"g_int", "1", "4", "1", "zz"}, -5},
      {{"no_such_symbol"}, -1},
      {{"1FFFFFFFF"}, -1},                         // beyond the core's 32-bit addresses
      {{"20000000", "1FFFFFFFF"}, -2},             // the same for the mask
      {{"20000000", "0", "1", "4", "100000000"}, -5},  // and the match value
      {{"g_int", "AT_READ_ONLY", "AW_WORD"}, 1},
      {{"basic.c:121"}, 2},
      {{"Add"}, 1},     // a symbol first, although its name is hexadecimal
      {{"0xAdd"}, 0},   // "0x" is always an address
  };
  for (const auto& c : aCases) {
    WP_RECORD Out;
    Out.Wp.Addr = 0x5555;
    EXPECT_EQ(BREAK_ParseWatchpointArgs(&Out, c.Args), c.Result) << c.Args.join(' ').toStdString();
    if (c.Result < 0) {
      EXPECT_EQ(Out.Wp.Addr, 0x5555u) << "untouched on an error";
    }
  }
  WP_RECORD Out;
  ASSERT_EQ(BREAK_ParseWatchpointArgs(&Out, {"20000000"}), 0);
  EXPECT_EQ(Out.Wp.AccessType, AT_WRITE_ONLY);
  EXPECT_EQ(Out.Wp.AccessSize, AW_ANY);
  EXPECT_EQ(Out.Wp.DataMask, ~0ull);
  EXPECT_EQ(Out.Wp.State, BP_STATE_UNKNOWN);
  ASSERT_EQ(BREAK_ParseWatchpointArgs(&Out, {"g_int", "AT_READ_ONLY", "AW_WORD", "5", "FFFFFFFFFFFFFF00"}), 1);
  EXPECT_EQ(Out.Wp.Addr, Int);
  EXPECT_EQ(Out.Symbol, "g_int");
  EXPECT_EQ(Out.Wp.DataMask, 0xFFFFFFFFFFFFFF00ull);  // all 64 bits
  ASSERT_EQ(BREAK_ParseWatchpointArgs(&Out, {"0xAdd"}), 0);
  EXPECT_EQ(Out.Wp.Addr, 0xADDu);
  // A function is no data location: the empty record.
  ASSERT_EQ(BREAK_ParseWatchpointArgs(&Out, {"Add"}), 1);
  EXPECT_EQ(Out.Wp.State, BP_STATE_UNKNOWN);
  EXPECT_FALSE(Out.IsValidRecord);
  // An expression is kept to its first 255 characters.
  const QString sLong = QStringLiteral("g_int") + QString(295, QLatin1Char(' '));
  EXPECT_EQ(BREAK_BuildWatchpoint(sLong, BP_STATE_OFF, 1, 0, 0, ~0ull).Symbol.size(), 255);
}

TEST_F(BreakpointRecordsTest, TracepointsFromLocationTexts) {
  const TP_RECORD ByAddr = BREAK_ParseTracepoint(TP_OP_STOP_TRACE, "0x1A0");
  EXPECT_EQ(ByAddr.Tp.Addr, 0x1A0u);
  EXPECT_EQ(ByAddr.Tp.Op, TP_OP_STOP_TRACE);
  EXPECT_EQ(ByAddr.GetLocationText(), "0x000001A0");
  const TP_RECORD ByLine = BREAK_ParseTracepoint(TP_OP_START_TRACE, "basic.c:121");
  EXPECT_TRUE(ByLine.SrcLoc.IsValid());
  EXPECT_NE(ByLine.Tp.Addr, ~0ull);
  // The location survives the trip through the device's record.
  EXPECT_TRUE(TP_RECORD::FromDevice(ByLine.ToDevice()).SrcLoc.IsSameLine(ByLine.SrcLoc));
  EXPECT_EQ(BREAK_ParseTracepoint(TP_OP_START_TRACE, "basic.c:116").Tp.Addr, ~0ull);  // a blank line
}

}  // namespace
