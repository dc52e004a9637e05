// The call-trace engine on a trace recorded on the emulated target: the
// callers test program (main -> First -> Leaf, then main -> Second -> Leaf)
// runs from main to the return of Second with instruction trace on, and the
// engine, fed as the timeline feeds it, nests exactly like that call tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/SysVars.h"
#include "debuginfo/ElfSymbols.h"
#include "target/TargetSession.h"
#include "views/trace/CallTrace.h"

using namespace DeviceTest;

namespace {

// The trace read results, oldest first as the emulated probe hands them out.
class CTraceReader : public CDeviceEventListener {
 public:
  void OnDeviceStartInstTraceDone() override { IsStarted = true; }
  void OnDeviceStartInstTraceFailed() override { IsFailed = true; }
  void OnDeviceReadInstTraceDone(U32, I32 n, I32 IsEnd, I32, void* p, void*, I32) override {
    const U64* pc = static_cast<const U64*>(p);
    if (n > 0 && pc) aPCs.insert(aPCs.end(), pc, pc + n);
    IsDone = IsEnd != 0 || n <= 0;
    NumReads++;
  }
  void OnDeviceReadInstTraceFailed(U32) override {
    IsDone = true;
    NumReads++;
  }
  std::vector<U64> aPCs;
  bool IsStarted = false;
  bool IsFailed = false;
  bool IsDone = false;
  int NumReads = 0;
};

class CallTraceOnTarget : public ::testing::TestWithParam<CoreTarget> {
 protected:
  void TearDown() override {
    CALLTRACE_Free();
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 0, false);
    S.Close();
  }
  // The address after the call in main that reaches the function.
  static U64 ReturnAddressOfCall(const char* sCallee) {
    const U64 Main = CTargetSession::Sym("main");
    const U64 Callee = CTargetSession::Sym(sCallee);
    for (U64 a = Main; a < Main + 0x200;) {
      INST_INFO Info{};
      if (CORE_GetInstInfoEx(a, &Info) < 0 || Info.Length == 0) return 0;
      if ((Info.Flags & INST_FLAG_CALL) && (Info.Target & ~1ull) == Callee) return a + Info.Length;
      a += Info.Length;
    }
    return 0;
  }
  std::string NameOf(I32 FuncIdx) const {
    if (FuncIdx < 0 || static_cast<size_t>(FuncIdx) >= CALLTRACE_Results.aFuncs.size()) return "?";
    const char* s = ELF_GetElfSymName(S.pFile, static_cast<U32>(CALLTRACE_Results.aFuncs[FuncIdx].SymIndex));
    return s ? s : "?";
  }
  CTargetSession S;
};

TEST_P(CallTraceOnTarget, RecordedTraceNestsLikeTheProgramsCallTree) {
  ASSERT_TRUE(S.Open("callers", GetParam(), "O0", 5));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(CTargetSession::Sym("main")));
  const U64 End = ReturnAddressOfCall("Second");
  ASSERT_NE(End, 0u);

  CTraceReader Reader;
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);  // the trace buffer
  S.pDevice->PostSimpleJob(JT_ENABLE_SIMPLE_TRACE);
  ASSERT_TRUE(PumpUntil([&] { return Reader.IsStarted || Reader.IsFailed; }));
  ASSERT_TRUE(Reader.IsStarted) << S.pDevice->GetErrorMsg(DEVICE_ERR_ITRACE);
  ASSERT_TRUE(S.RunTo(End));
  while (!Reader.IsDone) {
    const int Before = Reader.NumReads;
    S.pDevice->ReadSimpleInstTraceAsync(false);
    ASSERT_TRUE(PumpUntil([&] { return Reader.NumReads > Before; }));
  }
  ASSERT_GT(Reader.aPCs.size(), 20u);
  EXPECT_EQ(Reader.aPCs.front(), CTargetSession::Sym("main"));

  // As the timeline feeds it: the current PC, then the trace newest first.
  CALLTRACE_SetCore(nullptr);
  CALLTRACE_Init(S.pFile);
  std::vector<U64> aFeed = {S.pDevice->GetPC()};
  aFeed.insert(aFeed.end(), Reader.aPCs.rbegin(), Reader.aPCs.rend());
  ASSERT_EQ(CALLTRACE_AddPCs(1, aFeed.data()), 1);
  ASSERT_EQ(CALLTRACE_AddPCs(static_cast<U32>(aFeed.size() - 1), aFeed.data() + 1),
            static_cast<I32>(aFeed.size() - 1));
  EXPECT_EQ(CALLTRACE_Results.TotalPositions, aFeed.size());

  std::vector<std::vector<std::string>> aLevels;
  std::vector<std::vector<CALLTRACE_FRAME>> aRecs;
  for (int l = 0; l <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l++) {
    aLevels.emplace_back();
    aRecs.emplace_back();
    for (U64 i = 0; i < CALLTRACE_GetRecordCount(l); i++) {
      CALLTRACE_FRAME r{};
      ASSERT_EQ(CALLTRACE_GetRecord(l, i, &r), 0);
      aLevels.back().push_back(NameOf(r.FuncIdx));
      aRecs.back().push_back(r);
    }
  }
  const std::vector<std::vector<std::string>> Expected = {{"main"}, {"First", "Second"}, {"Leaf", "Leaf"}};
  ASSERT_EQ(aLevels, Expected);
  // main spans everything; each Leaf lies inside its caller.
  EXPECT_EQ(aRecs[0][0].Start, 0u);
  EXPECT_EQ(aRecs[0][0].End, aFeed.size());
  for (int i = 0; i < 2; i++) {
    EXPECT_GT(aRecs[2][i].Start, aRecs[1][i].Start) << i;
    EXPECT_LT(aRecs[2][i].End, aRecs[1][i].End) << i;
  }
  // A call's first position holds the callee's entry.
  const U64 Oldest = aFeed.size() - 1;
  EXPECT_EQ(aFeed[Oldest - aRecs[1][0].Start], CTargetSession::Sym("First"));
  EXPECT_EQ(aFeed[Oldest - aRecs[2][1].Start], CTargetSession::Sym("Leaf"));
}

INSTANTIATE_TEST_SUITE_P(Targets, CallTraceOnTarget, ::testing::Values(kArmTarget, kRiscvTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& Info) {
                           return std::string(Info.param.Core);
                         });

}  // namespace
