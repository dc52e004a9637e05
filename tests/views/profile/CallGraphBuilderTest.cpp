// The call-graph builder and its tree model on synthetic code: functions laid
// out at fixed addresses whose instructions the callbacks describe from a
// table (direct calls, tail jumps, branches inside and into the middle of
// functions, calls through registers), so that recursion, unknown targets,
// unknown stack, the level and evaluation limits, the size limit and the
// paths can be set up exactly.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "views/profile/CallGraph.h"
#include "views/profile/CallGraphModel.h"

namespace {

struct SYNTH_INST {
  bool IsCall = false;
  U64 Target = ~0ull;  // all ones: no direct target
};

std::map<U64, SYNTH_INST> s_Code;
std::map<I32, I32> s_StackUsage;
std::vector<std::string> s_Messages;

int SynthDirectTarget(U64 Addr, U64* pTarget) {
  const auto it = s_Code.find(Addr);
  if (it == s_Code.end() || it->second.Target == ~0ull) return -1;
  *pTarget = it->second.Target;
  return 0;
}
// 4-byte instructions at 2-byte alignment; nothing of interest in the huge function at 0x20000000.
bool SynthIsInst(U64 Addr) { return Addr % 4 == 0 && Addr < 0x20000000; }
bool SynthIsCall(U64 Addr) {
  const auto it = s_Code.find(Addr);
  return it != s_Code.end() && it->second.IsCall;
}
I32 SynthStackUsage(I32 Sym) {
  const auto it = s_StackUsage.find(Sym);
  return it == s_StackUsage.end() ? 0 : it->second;
}
void SynthMessage(const char* sText, U32) { s_Messages.emplace_back(sText); }

constexpr U64 kSynthBase = 0x10000;
constexpr U64 kSynthFuncSize = 0x100;

// Function k lives at kSynthBase + k * 0x1000 with symbol number 10 + k.
U64 FuncAddr(int k) { return kSynthBase + static_cast<U64>(k) * 0x1000; }
I32 FuncSym(int k) { return 10 + k; }

class CallGraphBuilder : public ::testing::Test {
protected:
  void SetUp() override {
    s_Code.clear();
    s_StackUsage.clear();
    s_Messages.clear();
    CALLGRAPH_SetMessageFunc(SynthMessage);
  }
  void TearDown() override {
    CALLGRAPH_Free();
    CALLGRAPH_SetMessageFunc(nullptr);
  }
  // Functions 0..n-1 with the given frame sizes (-1 unknown; default 8 each).
  void AddFuncs(int n, I32 Frame = 8) {
    for (int k = 0; k < n; ++k) {
      CALLGRAPH_FUNC_SYM f;
      f.Sym = FuncSym(k);
      f.Value = f.Start = FuncAddr(k);
      f.End = f.Start + kSynthFuncSize;
      f.FrameSize = Frame;
      Program.Funcs.push_back(f);
    }
    Program.NumSyms = static_cast<U32>(FuncSym(n) + 5);
  }
  // A call from function k (at offset Off) to the start of function j (or to Target).
  static void Call(int k, U64 Off, int j) { s_Code[FuncAddr(k) + Off] = {true, FuncAddr(j)}; }
  static void Jump(int k, U64 Off, U64 Target) { s_Code[FuncAddr(k) + Off] = {false, Target}; }
  static void RegisterCall(int k, U64 Off) { s_Code[FuncAddr(k) + Off] = {true, ~0ull}; }
  void Build() {
    CALLGRAPH_CALLBACKS cb;
    cb.pfGetDirectTarget = SynthDirectTarget;
    cb.pfIsInstAddress = SynthIsInst;
    cb.pfIsCall = SynthIsCall;
    cb.pfGetStackUsage = SynthStackUsage;
    ASSERT_EQ(CALLGRAPH_BuildFrom(Program, cb), 0);
  }
  static const CALLGRAPH_ROW& Row(int k) { return *CALLGRAPH_GetRow(CALLGRAPH_GetSymRow(FuncSym(k))); }
  static I32 RowNo(int k) { return CALLGRAPH_GetSymRow(FuncSym(k)); }

  CALLGRAPH_PROGRAM Program;
};

}  // namespace

TEST_F(CallGraphBuilder, DirectCallsTailJumpsAndBranchesAreTold) {
  AddFuncs(4);
  Call(0, 0x10, 1);                      // a call
  Jump(0, 0x20, FuncAddr(2));            // a tail jump to a function's start: a call too
  Jump(0, 0x30, FuncAddr(3) + 0x40);     // into the middle of another function: nothing
  Jump(0, 0x40, FuncAddr(0) + 0x08);     // a branch inside the function: nothing
  Call(1, 0x04, 1);                      // a call to itself: nothing
  Call(0, 0x12, 3);                      // not where an instruction starts: nothing
  Build();
  const CALLGRAPH_ROW& r0 = Row(0);
  ASSERT_EQ(r0.GetNumCalls(), 2u);
  EXPECT_EQ(r0.Callees[0], FuncSym(1));
  EXPECT_EQ(r0.CallSites[0], FuncAddr(0) + 0x10);
  EXPECT_EQ(r0.Callees[1], FuncSym(2));
  EXPECT_EQ(Row(1).GetNumCalls(), 0u);
  EXPECT_EQ(CALLGRAPH_GetNumCalls(), 2u);
  // Roots: 0 and 3 (1 is called, 2 is jumped to, 3 only entered in the middle).
  EXPECT_EQ(CALLGRAPH_GetNumRoots(), 2u);
  EXPECT_TRUE(Row(0).IsRoot);
  EXPECT_FALSE(Row(1).IsRoot);
  EXPECT_FALSE(Row(2).IsRoot);
  EXPECT_TRUE(Row(3).IsRoot);

  // Totals: 8 + max(8, 8) of stack; code 0x100 + 0x100; depth 1, no flags.
  ASSERT_EQ(CALLGRAPH_ComputeRoot(RowNo(0)), 0);
  EXPECT_EQ(Row(0).StackTotal, 16);
  EXPECT_EQ(Row(0).CodeTotal, 2 * kSynthFuncSize);
  EXPECT_EQ(Row(0).Depth, 1);
  EXPECT_EQ(Row(0).Flags, 0u);
  // The same root again does nothing.
  EXPECT_EQ(CALLGRAPH_ComputeRoot(RowNo(0)), -1);
  EXPECT_EQ(CALLGRAPH_ComputeRoot(RowNo(3)), 0);
}

TEST_F(CallGraphBuilder, MutualRecursionIsFlaggedWhereTheCycleCloses) {
  AddFuncs(3);
  Call(0, 0x00, 1);  // main -> a
  Call(1, 0x00, 2);  // a -> b
  Call(2, 0x00, 1);  // b -> a
  s_StackUsage[FuncSym(2)] = 24;  // larger than its frame description
  Build();
  EXPECT_EQ(CALLGRAPH_GetNumRoots(), 1u);
  ASSERT_EQ(CALLGRAPH_ComputeRoot(RowNo(0)), 0);
  EXPECT_EQ(Row(0).Flags, static_cast<U32>(CALLGRAPH_FLAG_RECURSION));
  EXPECT_EQ(Row(2).Flags, static_cast<U32>(CALLGRAPH_FLAG_RECURSION));
  EXPECT_EQ(Row(2).LocalStack, 24);
  // The cut call counts for the depth, not for the totals.
  EXPECT_EQ(Row(0).Depth, 3);
  EXPECT_EQ(Row(0).StackTotal, 8 + 8 + 24);
  EXPECT_EQ(Row(0).CodeTotal, 3 * kSynthFuncSize);
}

TEST_F(CallGraphBuilder, CallsThroughRegistersAndUnknownStackMarkTheCaller) {
  AddFuncs(3);
  Call(0, 0x00, 1);
  RegisterCall(0, 0x04);
  Call(0, 0x08, 2);
  Program.Funcs[2].FrameSize = -1;
  s_StackUsage[FuncSym(2)] = -1;
  Build();
  const CALLGRAPH_ROW& r0 = Row(0);
  ASSERT_EQ(r0.GetNumCalls(), 3u);
  EXPECT_EQ(r0.Callees[1], -1);
  CALLGRAPH_ComputeRoot(RowNo(0));
  EXPECT_EQ(Row(0).Flags, static_cast<U32>(CALLGRAPH_FLAG_UNKNOWN_CALL | CALLGRAPH_FLAG_UNKNOWN_STACK));
  EXPECT_EQ(Row(0).StackTotal, 16);  // the unknown leaf adds nothing
  EXPECT_EQ(Row(2).StackTotal, -1);
}

TEST_F(CallGraphBuilder, TheLevelLimitCutsAChainOfEighteen) {
  AddFuncs(18);
  for (int k = 0; k < 17; ++k) Call(k, 0x00, k + 1);
  Build();
  CALLGRAPH_ComputeRoot(RowNo(0));
  EXPECT_EQ(Row(0).Flags, static_cast<U32>(CALLGRAPH_FLAG_DEPTH_LIMIT));
  EXPECT_EQ(Row(0).Depth, 17);
  // Levels 0 to 16 are evaluated: 17 frames of 8 bytes.
  EXPECT_EQ(Row(0).StackTotal, 17 * 8);
  EXPECT_EQ(Row(0).EvalCount, 18u);
  // From level 1 the chain fits.
  CALLGRAPH_ComputeRoot(RowNo(1));
  EXPECT_EQ(Row(1).Flags, 0u);
  EXPECT_EQ(Row(1).StackTotal, 17 * 8);
  // The deepest-stack path from the root: at most depth + 1 entries.
  I32 aPath[CALLGRAPH_MAX_PATH];
  CALLGRAPH_ComputeRoot(RowNo(0));
  const int n = CALLGRAPH_GetMaxStackPath(RowNo(0), aPath);
  ASSERT_EQ(n, 18);
  for (int k = 0; k < n; ++k) EXPECT_EQ(aPath[k], RowNo(k));
  // A path search from the root reaches the last function.
  U64 Counter = 0;
  EXPECT_EQ(CALLGRAPH_FindPath(RowNo(0), RowNo(17), 0, &Counter, CALLGRAPH_MAX_PATH, aPath), 18);
  EXPECT_EQ(aPath[17], RowNo(17));
  Counter = 0;
  EXPECT_EQ(CALLGRAPH_FindPath(RowNo(5), RowNo(2), 0, &Counter, CALLGRAPH_MAX_PATH, aPath), 0);
}

TEST_F(CallGraphBuilder, TheEvaluationLimitStopsASharedSubtreeExplosion) {
  // Each of 14 levels calls the next three times: 3^13 node visits without a limit.
  AddFuncs(14);
  for (int k = 0; k < 13; ++k) {
    for (U64 Off : {0x00, 0x04, 0x08}) Call(k, Off, k + 1);
  }
  Build();
  CALLGRAPH_ComputeRoot(RowNo(0));
  EXPECT_GT(Row(0).EvalCount, CALLGRAPH_MAX_EVALUATIONS);
  EXPECT_EQ(Row(0).Flags, 0u);  // cut without a flag
}

TEST_F(CallGraphBuilder, TheMaxStackPathFollowsTheLargestCallee) {
  AddFuncs(5);
  Call(0, 0x00, 1);
  Call(0, 0x04, 2);
  Call(2, 0x00, 3);
  Call(1, 0x00, 4);
  s_StackUsage[FuncSym(3)] = 100;
  s_StackUsage[FuncSym(4)] = 40;
  Build();
  CALLGRAPH_ComputeRoot(RowNo(0));
  EXPECT_EQ(Row(0).StackTotal, 8 + 8 + 100);
  I32 aPath[CALLGRAPH_MAX_PATH];
  ASSERT_EQ(CALLGRAPH_GetMaxStackPath(RowNo(0), aPath), 3);
  EXPECT_EQ(aPath[1], RowNo(2));
  EXPECT_EQ(aPath[2], RowNo(3));
  EXPECT_EQ(CALLGRAPH_GetMaxStackPath(-1, aPath), 0);
  EXPECT_EQ(CALLGRAPH_GetMaxStackPath(RowNo(3), aPath), 1);  // a leaf
}

TEST_F(CallGraphBuilder, TheSizeLimitEmptiesTheCodeRangeOfAHugeFunction) {
  AddFuncs(3);
  Program.Funcs[1].End = Program.Funcs[1].Start + CALLGRAPH_MAX_FUNC_SIZE + 2;  // aligned down: one unit over
  Program.Funcs[2].Start = Program.Funcs[2].Value = 0x20000000;
  Program.Funcs[2].End = Program.Funcs[2].Start + CALLGRAPH_MAX_FUNC_SIZE;  // exactly at the limit: kept
  Build();
  EXPECT_EQ(Row(1).Start, 0u);
  EXPECT_EQ(Row(1).End, 0u);
  EXPECT_EQ(Row(2).End - Row(2).Start, CALLGRAPH_MAX_FUNC_SIZE);
  ASSERT_EQ(s_Messages.size(), 1u);
  EXPECT_EQ(s_Messages[0], "function size invalid or exceeding limit for call graph analysis");
}

TEST_F(CallGraphBuilder, SymbolsWithoutARowMapToNone) {
  AddFuncs(2);
  Build();
  EXPECT_EQ(CALLGRAPH_GetSymRow(0), -1);
  EXPECT_EQ(CALLGRAPH_GetSymRow(FuncSym(1) + 1), -1);
  EXPECT_EQ(CALLGRAPH_GetSymRow(100000), -1);
  EXPECT_EQ(CALLGRAPH_GetSymRow(FuncSym(1)), 1);
}

TEST_F(CallGraphBuilder, ManyCallsOfOneFunctionAreAllKept) {
  AddFuncs(2);
  Program.Funcs[0].End = Program.Funcs[0].Start + 0x40000;
  for (U64 Off = 0; Off < 0x40000; Off += 4) Call(0, Off, 1);
  Build();
  EXPECT_EQ(Row(0).GetNumCalls(), 0x10000u);
  EXPECT_EQ(CALLGRAPH_GetNumCalls(), 0x10000u);
}

TEST_F(CallGraphBuilder, TheModelGroupsCalleesAndMarksRecursion) {
  AddFuncs(4);
  for (U64 Off : {0x00, 0x10, 0x20}) Call(0, Off, 1);  // three call sites of one callee
  Call(0, 0x30, 2);
  Call(2, 0x00, 0);   // back to the root: a recursion marker below 2
  Call(3, 0x00, 1);   // 3 is a second root
  RegisterCall(3, 0x04);
  Build();
  CCallGraphDataModel Model(nullptr);
  const U64 OldPref = SYSVAR_GetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS]);
  for (const bool Grouped : {true, false}) {
    CALLGRAPH_SetGroupCallees(Grouped);
    SYSVAR_SetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS], 1, false);
    Model.BuildTopLevel();
    // Only function 3 is a root: 0 is called back by 2.
    ASSERT_EQ(Model.rowCount(), 1);
    CALLGRAPH_ITEM* pTop = Model.GetTopLevelItem(0);
    EXPECT_EQ(CCallGraphDataModel::RowOf(pTop), RowNo(3));
    ASSERT_EQ(pTop->Children.size(), 2u);
    EXPECT_EQ(pTop->Children[1]->Name, QStringLiteral("<fp-call>"));
    EXPECT_EQ(CCallGraphDataModel::StackText(*pTop->Children[1], true), QStringLiteral("N/A"));
    EXPECT_EQ(CCallGraphDataModel::DepthText(*pTop), QStringLiteral("1 + FP"));
    EXPECT_EQ(CCallGraphDataModel::StackText(*pTop, true), QStringLiteral("16+"));
    // The sort key of a Stack Total shown as "N/A" is -1.
    EXPECT_EQ(Model.data(Model.index(1, CGCOL_STACK_TOTAL, Model.index(0, 0)), ITEM_ROLE_VALUE).toInt(), -1);

    SYSVAR_SetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS], 0, false);
    Model.BuildTopLevel();
    ASSERT_EQ(Model.rowCount(), 4);
    CALLGRAPH_ITEM* p0 = Model.GetTopLevelItem(0);
    ASSERT_EQ(p0->Children.size(), Grouped ? 2u : 4u);
    EXPECT_EQ(p0->Children[0]->CallSites.size(), Grouped ? 3 : 1);
    // Below 2, the call back to 0 is a recursion marker without children.
    CALLGRAPH_ITEM* p2 = p0->Children.back().get();
    Model.BuildGrandchildren(p0);
    ASSERT_EQ(p2->Children.size(), 1u);
    const CALLGRAPH_ITEM& Marker = *p2->Children[0];
    EXPECT_TRUE(Marker.Name.endsWith(QStringLiteral(" <recursion>")));
    EXPECT_EQ(Marker.Row.Depth, 0);
    EXPECT_EQ(CCallGraphDataModel::StackText(Marker, false), QStringLiteral("N/A"));
    EXPECT_EQ(CCallGraphDataModel::CodeText(Marker, true), QStringLiteral("N/A"));
    EXPECT_EQ(Model.rowCount(Model.index(0, 0, Model.index(p0->Children.size() - 1, 0, Model.index(0, 0)))), 0);
    EXPECT_EQ(CCallGraphDataModel::DepthText(*p0), QStringLiteral("2 + R"));
  }
  CALLGRAPH_SetGroupCallees(true);
  SYSVAR_SetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS], OldPref, false);
}

TEST_F(CallGraphBuilder, TextsAndSortKeysOfTheColumns) {
  CALLGRAPH_ITEM Item;
  Item.Row.NumCalls = 2;
  Item.Row.StackTotal = 1234;
  Item.Row.LocalStack = 16;
  Item.Row.Start = 0x1000;
  Item.Row.End = 0x1040;
  Item.Row.CodeTotal = 0;
  Item.Row.Depth = 2;
  struct CASE {
    U32 Flags;
    const char* sStack;
    const char* sCode;
    const char* sDepth;
  };
  const CASE aCases[] = {
      {0, "1,234", "0", "2"},
      {CALLGRAPH_FLAG_UNKNOWN_CALL, "1,234+", "N/A", "2 + FP"},
      {CALLGRAPH_FLAG_RECURSION | CALLGRAPH_FLAG_DEPTH_LIMIT, "1,234+", "N/A", "2 + R + ?"},
      {CALLGRAPH_FLAG_UNKNOWN_STACK, "1,234+", "N/A", "2"},
  };
  const QString Group = TEXT_FormatInt(1234, true).mid(1, 1);  // the thousands separator of the settings
  for (const CASE& c : aCases) {
    Item.Row.Flags = c.Flags;
    EXPECT_EQ(CCallGraphDataModel::StackText(Item, true), QString(QLatin1String(c.sStack)).replace(',', Group)) << c.Flags;
    EXPECT_EQ(CCallGraphDataModel::CodeText(Item, true), QLatin1String(c.sCode)) << c.Flags;
    EXPECT_EQ(CCallGraphDataModel::DepthText(Item), QLatin1String(c.sDepth)) << c.Flags;
  }
  EXPECT_EQ(CCallGraphDataModel::CodeText(Item, false), QStringLiteral("64"));
  // A leaf shows its own figures; an unknown local stack reads N/A in both columns.
  Item.Row.NumCalls = 0;
  Item.Row.LocalStack = -1;
  EXPECT_EQ(CCallGraphDataModel::StackText(Item, true), QStringLiteral("N/A"));
  EXPECT_EQ(CCallGraphDataModel::StackText(Item, false), QStringLiteral("N/A"));
  EXPECT_EQ(CCallGraphDataModel::CodeText(Item, true), QStringLiteral("64"));
  Item.Row.Depth = 0;
  Item.Row.Flags = CALLGRAPH_FLAG_UNKNOWN_CALL;
  EXPECT_EQ(CCallGraphDataModel::DepthText(Item), QStringLiteral("0"));
}
