// Tracepoints through the device's jobs: on the emulated target a start tracepoint at
// a function's entry and a stop tracepoint at its return instruction bound the
// instruction trace to one call, which holds exactly the addresses that single steps
// through that call halt at; on QEMU the probe has no trace events, so both stay listed
// and the device says they are not supported.
#include <gtest/gtest.h>

#include <vector>

#include "TargetSession.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "target/DeviceJobs.h"

using namespace DeviceTest;

namespace {

class CTraceRecorder : public CDeviceEventListener {
public:
  int NumSteps = 0;
  int NumTraceStarts = 0;
  int NumReads = 0;
  int NumTpReports = 0;
  std::vector<U64> PCs;
  void OnDeviceStepInstDone(U64) override { ++NumSteps; }
  void OnDeviceStepInstFailed(U64) override { ++NumSteps; }
  void OnDeviceStartInstTraceDone() override { ++NumTraceStarts; }
  void OnDeviceStartInstTraceFailed() override { ++NumTraceStarts; }
  void OnDeviceReadInstTraceDone(U32, I32 n, I32, I32, void* paPCs, void*, I32) override {
    const auto* p = static_cast<const U64*>(paPCs);
    PCs.assign(p, p + (n > 0 ? n : 0));
    ++NumReads;
  }
  void OnDeviceReadInstTraceFailed(U32) override { ++NumReads; }
  void OnDeviceTPStateChanged() override { ++NumTpReports; }
};

TP MakeTp(U8 Op, U64 Addr) {
  TP t{};
  t.Op = Op;
  t.Addr = Addr;
  t.Set = BP_STATE_ON;
  return t;
}

void PostTracepoints(CDevice* pDevice, const std::vector<TP>& aTps) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_TPS);
  Job.aParam[0] = aTps.size();
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(aTps.size() * sizeof(TP)), aTps.data());
  pDevice->PostJob(&Job);
}

class DeviceTracepoints : public ::testing::TestWithParam<CoreTarget> {
protected:
  void SetUp() override {
    if (GetParam().Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) {
      GTEST_SKIP() << "QEMU is not installed";
    }
    ASSERT_TRUE(m_S.Open("condhalts", GetParam()));
    ASSERT_TRUE(m_S.ConnectDownloadReset());
  }
  void TearDown() override {
    m_S.pDevice->PostSimpleJob(JT_CLEAR_ALL_TPS);
    m_S.pDevice->DisableSimpleInstTraceAsync();
    PumpUntil([&] { return m_S.pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
    SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 0, false);
    m_S.Close();
  }

  CTargetSession m_S;
  CTraceRecorder m_Trace;
};

TEST_P(DeviceTracepoints, StartAndStopPointsBoundTheTraceToOneCall) {
  CDevice* pDevice = m_S.pDevice;
  const U64 Entry = CTargetSession::Sym("Traced") & ~1ull;
  const ELF_SYM_HANDLE Func = ELFWRAP_GetFuncAtAddr(Entry, true);
  const U64 End = Entry + ELFWRAP_GetSymSize(Func);
  ASSERT_GT(End, Entry);

  // The first call, instruction by instruction: its addresses and its return
  // instruction (the last one inside the function).
  ASSERT_TRUE(m_S.RunTo(Entry));
  std::vector<U64> aSteps;
  while (pDevice->GetPC() >= Entry && pDevice->GetPC() < End && aSteps.size() < 200) {
    aSteps.push_back(pDevice->GetPC());
    const int Before = m_Trace.NumSteps;
    ASSERT_EQ(pDevice->StepInstAsync(), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Trace.NumSteps > Before; }));
  }
  ASSERT_GE(aSteps.size(), 4u);
  const U64 Return = pDevice->GetPC();  // in main, after the call
  const U64 Stop = aSteps.back();

  PostTracepoints(pDevice, {MakeTp(TP_OP_START_TRACE, Entry), MakeTp(TP_OP_STOP_TRACE, Stop)});
  ASSERT_TRUE(PumpUntil([&] { return m_Trace.NumTpReports > 0; }));
  EXPECT_EQ(pDevice->TpListCount(), 2);
  if (GetParam().Qemu) {
    EXPECT_TRUE(PumpUntil([&] { return HasText(m_S.Rec.LogTexts, "Tracepoints: not supported by the probe"); }, 2000));
    return;
  }

  // The next call runs with the trace on; the trace holds that call alone.
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  pDevice->PostSimpleJob(JT_ENABLE_SIMPLE_TRACE);
  ASSERT_TRUE(PumpUntil([&] { return m_Trace.NumTraceStarts > 0; }));
  ASSERT_TRUE(m_S.RunTo(Return));
  pDevice->ReadSimpleInstTraceAsync(false);
  ASSERT_TRUE(PumpUntil([&] { return m_Trace.NumReads > 0; }));
  ASSERT_FALSE(m_Trace.PCs.empty());
  EXPECT_EQ(m_Trace.PCs.front(), Entry);
  EXPECT_EQ(m_Trace.PCs.back(), Stop);
  EXPECT_EQ(m_Trace.PCs, aSteps);

  // Without tracepoints the trace records everything again.
  pDevice->PostSimpleJob(JT_CLEAR_ALL_TPS);
  ASSERT_TRUE(m_S.RunTo(Return));
  m_Trace.NumReads = 0;
  pDevice->ReadSimpleInstTraceAsync(false);
  ASSERT_TRUE(PumpUntil([&] { return m_Trace.NumReads > 0; }));
  EXPECT_GT(m_Trace.PCs.size(), aSteps.size());
}

INSTANTIATE_TEST_SUITE_P(Targets, DeviceTracepoints, ::testing::Values(kArmTarget, kArmQemuTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& Info) {
                           return std::string(Info.param.Core) + (Info.param.Qemu ? "_Qemu" : "");
                         });

}  // namespace
