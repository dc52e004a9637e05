// The call-trace engine on a small made-up program whose instructions a fake
// core describes: calls, returns, tail calls, exception entries and exits,
// mutual recursion, task switches, and the same records whatever pieces the
// PCs are fed in.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "views/trace/CallTrace.h"

namespace {

enum FUNCS { kMain, kFoo, kBar, kHandler, kOdd, kEven, kSwitch, kNumFuncs };

const U32 kCall = INST_FLAG_CALL | INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
const U32 kReturn = INST_FLAG_RETURN | INST_FLAG_TRANSFER;
const U32 kJump = INST_FLAG_BRANCH | INST_FLAG_TRANSFER | INST_FLAG_TARGET_KNOWN;

// The fake program's control-transfer instructions; every other address is a plain instruction.
const std::map<U64, INST_INFO>& Instructions() {
  static const std::map<U64, INST_INFO> m = {
      {0x110, {INST_SET_THUMB, 4, 0x200, 0, kCall}},   // main: bl foo
      {0x120, {INST_SET_THUMB, 4, 0x800, 0, kCall}},   // main: bl even
      {0x130, {INST_SET_THUMB, 4, 0x300, 0, kCall}},   // main: bl bar
      {0x210, {INST_SET_THUMB, 2, 0, 0, kReturn}},     // foo: bx lr
      {0x220, {INST_SET_THUMB, 2, 0x300, 0, kJump}},   // foo: b bar (tail call)
      {0x310, {INST_SET_THUMB, 2, 0, 0, kReturn}},     // bar: bx lr
      {0x410, {INST_SET_THUMB, 2, 0, 0, kReturn}},     // handler: bx lr (exception return)
      {0x412, {INST_SET_THUMB, 2, 0, 0, INST_FLAG_CALL | INST_FLAG_TRANSFER}},  // handler: blx r3
      {0x1002, {INST_SET_THUMB, 2, 0, 0, kReturn}},    // code of no function: bx lr
      {0x710, {INST_SET_THUMB, 4, 0x800, 0, kCall}},   // odd: bl even
      {0x720, {INST_SET_THUMB, 2, 0, 0, kReturn}},     // odd: bx lr
      {0x810, {INST_SET_THUMB, 4, 0x700, 0, kCall}},   // even: bl odd
      {0x820, {INST_SET_THUMB, 2, 0, 0, kReturn}},     // even: bx lr
  };
  return m;
}

int FakeInstInfo(U64 Addr, INST_INFO* pOut, I32, I32) {
  auto it = Instructions().find(Addr);
  *pOut = it != Instructions().end() ? it->second : INST_INFO{INST_SET_THUMB, 2, 0, 0, 0};
  return 0;
}

int FakeIsVectorEntry(U64 Addr, U64, U8* pIsEntry) {
  *pIsEntry = Addr == 0x400;
  return 0;
}

int FakeReadPointer(U64, U64*) { return -1; }

U64 s_SwitchAddr = 0;
void FakeSwitches(CALLTRACE_SWITCH_ADDRS* p) {
  if (s_SwitchAddr != 0) {
    p->NumFuncAddrs = 1;
    p->aFuncAddrs[0] = s_SwitchAddr;
  }
}

typedef std::tuple<int, I32, U64, U64> REC;  // relative level, function, absolute start, end

std::vector<REC> AllRecords() {
  std::vector<REC> v;
  for (int Level = 0; Level <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; Level++) {
    for (U64 i = 0; i < CALLTRACE_GetRecordCount(Level); i++) {
      CALLTRACE_FRAME r{};
      EXPECT_EQ(CALLTRACE_GetRecord(Level, i, &r), 0);
      v.emplace_back(r.Level, r.FuncIdx, r.Start, r.End);
    }
  }
  return v;
}

class CallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CALLTRACE_CORE Core{};
    Core.pfGetInstInfo = FakeInstInfo;
    Core.pfIsVectorEntry = FakeIsVectorEntry;
    Core.pfReadPointer = FakeReadPointer;
    Core.InstAlign = 2;
    Core.SeqDistance = 4;
    Core.ScanStep = 2;
    CALLTRACE_SetCore(&Core);
    s_SwitchAddr = 0;
    CALLTRACE_RegisterSwitchProvider(FakeSwitches);
    CALLTRACE_Init(nullptr);
    const U64 aStarts[kNumFuncs] = {0x100, 0x200, 0x300, 0x400, 0x700, 0x800, 0x900};
    for (U64 Start : aStarts) {
      CALLTRACE_Results.aFuncs.push_back(CALLTRACE_FUNC{-1, Start, Start + 0x100, 0});
    }
    CALLTRACE_MarkExceptionHandlers();
    CALLTRACE_BuildCalleeLists();
  }
  void TearDown() override {
    CALLTRACE_Free();
    CALLTRACE_SetCore(nullptr);
    CALLTRACE_RegisterSwitchProvider(nullptr);
  }
  // Feeds a trace given forward in time as the timeline does: newest first, in pieces.
  static void Feed(std::vector<U64> Forward, size_t Piece = 0) {
    std::reverse(Forward.begin(), Forward.end());
    if (Piece == 0) Piece = Forward.size();
    for (size_t i = 0; i < Forward.size(); i += Piece) {
      const U32 n = static_cast<U32>(std::min(Piece, Forward.size() - i));
      EXPECT_EQ(CALLTRACE_AddPCs(n, Forward.data() + i), static_cast<I32>(n));
    }
  }
};

TEST_F(CallTraceTest, OneFunctionGivesOneRecordOverTheRun) {
  Feed({0x100, 0x102, 0x104, 0x106});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 4}}));
  EXPECT_EQ(CALLTRACE_Results.TotalPositions, 4u);
}

TEST_F(CallTraceTest, CallAndReturnNestTheCalleeInTheCaller) {
  Feed({0x100, 0x110, 0x200, 0x202, 0x210, 0x114, 0x116});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 7}, {1, kFoo, 2, 5}}));
}

TEST_F(CallTraceTest, TraceBeginningInACalleeOpensTheCallerAtTheStart) {
  Feed({0x202, 0x210, 0x114, 0x116});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 4}, {1, kFoo, 0, 2}}));
}

TEST_F(CallTraceTest, ReturnIntoAnotherFunctionEndsTheCallerToo) {
  Feed({0x100, 0x110, 0x200, 0x210, 0x302, 0x304});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 4}, {0, kBar, 4, 6}, {1, kFoo, 2, 4}}));
}

TEST_F(CallTraceTest, TailCallReplacesTheCalleeAtItsLevel) {
  Feed({0x100, 0x110, 0x200, 0x220, 0x300, 0x310, 0x114});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 7}, {1, kFoo, 2, 4}, {1, kBar, 4, 6}}));
}

TEST_F(CallTraceTest, ExceptionEntryAndReturnRestoreTheInterruptedLevels) {
  // An interrupt arrives in foo, called from main; foo then returns to main.
  Feed({0x100, 0x110, 0x200, 0x202, 0x400, 0x402, 0x410, 0x204, 0x210, 0x114});
  EXPECT_EQ(AllRecords(),
            (std::vector<REC>{{0, kMain, 0, 10}, {1, kFoo, 2, 9}, {2, kHandler, 4, 7}}));
}

TEST_F(CallTraceTest, HandlerCallingCodeOfNoFunctionKeepsItsLevelAcrossTheCall) {
  // The handler calls code that belongs to no function through a register and returns
  // from the interrupt afterwards, in every piece size.
  for (size_t Piece : {0, 1, 3, 5}) {
    CALLTRACE_Reset();
    Feed({0x100, 0x102, 0x400, 0x402, 0x404, 0x412, 0x1000, 0x1002, 0x414, 0x416, 0x410, 0x104, 0x106}, Piece);
    EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 13}, {1, kHandler, 2, 11}, {2, -1, 6, 8}})) << Piece;
  }
}

TEST_F(CallTraceTest, TraceBeginningInAHandlerPutsItAboveTheInterruptedFunction) {
  Feed({0x402, 0x410, 0x104, 0x106});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 4}, {1, kHandler, 0, 2}}));
}

TEST_F(CallTraceTest, MutualRecursionNestsEveryCall) {
  Feed({0x100, 0x120, 0x800, 0x810, 0x700, 0x710, 0x800, 0x820, 0x712, 0x720, 0x812, 0x820, 0x124});
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kMain, 0, 13},
                                            {1, kEven, 2, 12},
                                            {2, kOdd, 4, 10},
                                            {3, kEven, 6, 8}}));
}

TEST_F(CallTraceTest, PiecesOfAnySizeGiveTheRecordsOfOneFeed) {
  const std::vector<std::vector<U64>> aTraces = {
      {0x100, 0x110, 0x200, 0x202, 0x210, 0x114, 0x116},
      {0x100, 0x110, 0x200, 0x220, 0x300, 0x310, 0x114, 0x116, 0x130, 0x300, 0x310, 0x134},
      {0x202, 0x210, 0x114, 0x116, 0x120, 0x800, 0x810, 0x700, 0x720, 0x812, 0x820, 0x124},
      {0x100, 0x110, 0x200, 0x202, 0x400, 0x402, 0x410, 0x204, 0x210, 0x114},
  };
  for (size_t t = 0; t < aTraces.size(); t++) {
    CALLTRACE_Reset();
    Feed(aTraces[t]);
    const std::vector<REC> Whole = AllRecords();
    for (size_t Piece = 1; Piece < aTraces[t].size(); Piece++) {
      CALLTRACE_Reset();
      Feed(aTraces[t], Piece);
      EXPECT_EQ(AllRecords(), Whole) << "trace " << t << ", pieces of " << Piece;
    }
  }
}

TEST_F(CallTraceTest, TaskSwitchEndsAContext) {
  s_SwitchAddr = 0x900;
  // Task A runs foo, the switch code runs, then task B runs bar.
  Feed({0x200, 0x202, 0x900, 0x902, 0x300, 0x302, 0x304});
  ASSERT_EQ(CALLTRACE_Results.aContexts.size(), 1u);
  EXPECT_TRUE(CALLTRACE_Results.HasContexts);
  EXPECT_EQ(CALLTRACE_GetContextPos(0), 2u);  // where the switch address ran
  EXPECT_EQ(CALLTRACE_FindContext(5), 0);
  EXPECT_EQ(CALLTRACE_FindContext(1), -1);
  // The newer context (the switch code and task B) is finished; task A is the current one.
  EXPECT_EQ(AllRecords(), (std::vector<REC>{{0, kFoo, 0, 2}, {0, kSwitch, 2, 7}, {1, kBar, 4, 7}}));
}

TEST_F(CallTraceTest, QueriesFindRecordsByPosition) {
  Feed({0x100, 0x110, 0x200, 0x210, 0x114, 0x130, 0x300, 0x310, 0x134, 0x136});
  const U8 Low = CALLTRACE_Results.LowestLevel;
  EXPECT_EQ(CALLTRACE_FindRecord(Low + 1, 1), -1);
  EXPECT_EQ(CALLTRACE_FindRecord(Low + 1, 3), 0);
  EXPECT_EQ(CALLTRACE_FindRecord(Low + 1, 5), 0);  // the greatest start at or below
  EXPECT_EQ(CALLTRACE_FindRecord(Low + 1, 6), 1);
  U64 First = 0;
  U64 Last = 0;
  ASSERT_EQ(CALLTRACE_GetRecordRange(Low + 1, 0, 9, &First, &Last), 0);
  EXPECT_EQ(First, 0u);
  EXPECT_EQ(Last, 1u);
  ASSERT_EQ(CALLTRACE_GetRecordRange(Low + 1, 4, 9, &First, &Last), 0);
  EXPECT_EQ(First, 1u);  // foo ends at 4
  EXPECT_EQ(CALLTRACE_GetRecordRange(Low + 1, 0, 1, &First, &Last), -1);
  CALLTRACE_FRAME Main{};
  ASSERT_EQ(CALLTRACE_GetRecord(0, 0, &Main), 0);
  U64 Count = 0;
  I64 Sum = 0;
  ASSERT_EQ(CALLTRACE_GetChildStats(&Main, &Count, &Sum), 0);
  EXPECT_EQ(Count, 2u);
  EXPECT_EQ(Sum, 4);
  EXPECT_EQ(CALLTRACE_GetChildStats(nullptr, &Count, &Sum), -1);
  EXPECT_EQ(CALLTRACE_GetRecord(5, 0, &Main), -1);
  EXPECT_EQ(CALLTRACE_GetRecordAt(255, 0), nullptr);
}

TEST_F(CallTraceTest, FunctionLookupsAndCallees) {
  EXPECT_EQ(CALLTRACE_FindFunction(0x2fe), kFoo);
  EXPECT_EQ(CALLTRACE_FindFunction(0xa00), -1);
  EXPECT_EQ(CALLTRACE_FindFunction(0x50), -1);
  EXPECT_TRUE(CALLTRACE_IsExceptionHandler(kHandler));
  EXPECT_FALSE(CALLTRACE_IsExceptionHandler(kMain));
  EXPECT_FALSE(CALLTRACE_IsExceptionHandler(-1));
  EXPECT_FALSE(CALLTRACE_CallsFunction(kMain, kFoo));  // only handlers keep callee lists
  EXPECT_FALSE(CALLTRACE_CallsFunction(99, kFoo));
}

}  // namespace
