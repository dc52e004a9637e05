// The device's breakpoint, data-breakpoint and tracepoint tables: the full
// table refuses the 257th entry, breakpoints survive a download, data
// breakpoints reach the probe and one the core has no unit for stays listed
// disabled with the probe's error.
#include <gtest/gtest.h>

#include <cstring>

#include "TargetSession.h"
#include "target/DeviceJobs.h"

using namespace DeviceTest;

namespace {

// Drives the shared CDevice through its asynchronous calls, pumps events until a listener has
// counted the answers, then reads the device's tables to see what the job left behind. The plain
// tests run without a connection and clear the tables at their end, because the same device object
// serves the tests after them. DeviceBreakpointsOnTarget opens a connected, downloaded and reset
// session for each target and waits on that session's own recorder.
class CBpRecorder : public CDeviceEventListener {
public:
  int NumSetBPDone = 0;
  int NumSetBPFailed = 0;
  int NumClearBPsDone = 0;
  U64 LastClearBPsCount = 0;
  int NumWPsDone = 0;
  int NumTPsDone = 0;
  std::vector<std::string> LogTexts;
  void OnDeviceSetBPDone(U64) override { ++NumSetBPDone; }
  void OnDeviceSetBPFailed(U64) override { ++NumSetBPFailed; }
  void OnDeviceClearBPsDone(U32, U64*) override { ++NumClearBPsDone; }
  void OnDeviceSetWPsDone(U32, void*) override { ++NumWPsDone; }
  // Counts into the same counter as success, so a wait on NumWPsDone ends with either outcome; the
  // Result of each entry tells which were refused.
  void OnDeviceSetWPsFailed(U32, void*) override { ++NumWPsDone; }
  void OnDeviceWPStateChanged() override {}
  // The state change is what the test waits on after posting JT_SET_TPS, so it counts as the job's
  // completion.
  void OnDeviceTPStateChanged() override { ++NumTPsDone; }
  void OnDeviceLogMsg(const char* s, MSG_FLAGS) override { LogTexts.emplace_back(s); }
  bool Logged(const std::string& s) const { return HasText(LogTexts, s); }
};

// Serves setting and clearing alike: the count goes in aParam[0] and the entries themselves as
// data block 0. The return value only says whether the job was accepted; its outcome comes later
// through the listener.
I32 PostWatchpoints(CDevice* pDevice, I32 Type, const WP* paWPs, U32 Cnt) {
  DEVICE_JOB Job = DEVICE_MakeJob(Type);
  Job.aParam[0] = Cnt;
  DEVICE_SetJobParam(&Job, 0, Cnt * sizeof(WP), paWPs);
  return pDevice->PostJob(&Job);
}

WP WatchWrite(U64 Addr) {
  WP w;
  // Fields not set below, such as Listed and Result, start at 0, so a Listed of 1 read back later
  // was filled in by the device.
  std::memset(&w, 0, sizeof(w));
  w.Addr = Addr;
  w.State = 1;
  w.AccessType = AT_WRITE_ONLY;
  w.AccessSize = AW_WORD;
  w.DataMask = 0xFFFFFFFF;  // any value: a GDB server cannot match values
  return w;
}

TEST(DeviceBreakpoints, TheFullTableRefusesThe257thBreakpoint) {
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_FALSE(pDevice->IsConnected());
  CBpRecorder Rec;
  // The addresses run from 0x1000 to 0x1200 in steps of 2. Each post returns 0, even the one too
  // many, since the table is checked only when the job runs.
  for (U64 i = 0; i < DEVICE_MAX_BPS + 1; ++i) {
    ASSERT_EQ(pDevice->SetBreakpointAsync(0x1000 + 2 * i, BP_STATE_ON, BP_TYPE_ANY), 0);
  }
  // Waiting for the sum lets a wrong split between done and failed show up in the expectations
  // below instead of as a timeout.
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumSetBPDone + Rec.NumSetBPFailed == DEVICE_MAX_BPS + 1; }));
  EXPECT_EQ(Rec.NumSetBPDone, DEVICE_MAX_BPS);
  EXPECT_EQ(Rec.NumSetBPFailed, 1);
  EXPECT_TRUE(Rec.Logged("breakpoint list full."));
  EXPECT_EQ(pDevice->BpListCount(), DEVICE_MAX_BPS);
  // 0x1200 was posted last, so it is the one that found no free slot.
  EXPECT_EQ(pDevice->BpListFind(0x1000 + 2 * DEVICE_MAX_BPS), -1);
  // Setting a listed address again reuses its slot even in a full table.
  ASSERT_EQ(pDevice->SetBreakpointAsync(0x1000, BP_STATE_DISABLED, BP_TYPE_ANY), 0);
  // The 256 successes from the loop plus this one make 257.
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumSetBPDone == DEVICE_MAX_BPS + 1; }));
  EXPECT_EQ(pDevice->BpListGet(0)->State, BP_STATE_DISABLED);

  // Clearing a list of addresses counts what it cleared; the table stays compact.
  const U64 aAddrs[3] = {0x1000, 0x1004, 0x9999};
  // 0x9999 is odd and was never set, so two of the three addresses are cleared and 254 entries
  // remain.
  ASSERT_EQ(pDevice->ClearBreakpointsAsync(3, aAddrs), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumClearBPsDone == 1; }));
  EXPECT_EQ(pDevice->BpListCount(), DEVICE_MAX_BPS - 2);
  // Of 0x1000, 0x1002, 0x1004 and 0x1006 the first and third are gone, so the survivors move down
  // in order to slots 0 and 1.
  EXPECT_EQ(pDevice->BpListGet(0)->Addr, 0x1002u);
  EXPECT_EQ(pDevice->BpListGet(1)->Addr, 0x1006u);
  pDevice->PostSimpleJob(JT_CLEAR_ALL_BPS);
  ASSERT_TRUE(PumpUntil([&] { return pDevice->BpListCount() == 0; }));
}

TEST(DeviceBreakpoints, WatchpointsAndTracepointsAreListedWhileNotConnected) {
  CDevice* pDevice = CDevice::GetInstance();
  CBpRecorder Rec;
  const WP aWPs[2] = {WatchWrite(0x20000000), WatchWrite(0x20000010)};
  ASSERT_EQ(PostWatchpoints(pDevice, JT_SET_WPS, aWPs, 2), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumWPsDone == 1; }));
  // GetWatchpoints takes no length, so the buffer has room for a full table.
  WP aOut[DEVICE_MAX_WPS];
  ASSERT_EQ(pDevice->GetWatchpoints(aOut), 2);
  EXPECT_EQ(aOut[1].Addr, 0x20000010u);
  EXPECT_EQ(aOut[1].Listed, 1);
  // Clearing the first leaves a hole; the second stays where it was.
  ASSERT_EQ(PostWatchpoints(pDevice, JT_CLEAR_WPS, aWPs, 1), 0);
  // The recorder has no counter for cleared watchpoints, so the table itself is polled.
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetWatchpoints(aOut) == 1; }));
  // GetWatchpoints leaves out the hole and packs its output, so the second watch comes out at
  // index 0.
  EXPECT_EQ(aOut[0].Addr, 0x20000010u);

  TP aTPs[2];
  std::memset(aTPs, 0, sizeof(aTPs));
  aTPs[0].Addr = 0x100;
  aTPs[0].Set = 1;
  aTPs[1].Addr = 0x200;
  aTPs[1].Set = 1;
  // Only the second entry gets an operation, so finding it at index 1 shows that the field and the
  // order were both kept.
  aTPs[1].Op = TP_OP_STOP_TRACE;
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_TPS);
  Job.aParam[0] = 2;
  DEVICE_SetJobParam(&Job, 0, sizeof(aTPs), aTPs);
  ASSERT_EQ(pDevice->PostJob(&Job), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumTPsDone == 1; }));
  TP aTPOut[DEVICE_MAX_TPS];
  ASSERT_EQ(pDevice->GetTracepoints(aTPOut), 2);
  EXPECT_EQ(aTPOut[1].Op, TP_OP_STOP_TRACE);
  EXPECT_EQ(aTPOut[1].Listed, 1);
  pDevice->PostSimpleJob(JT_CLEAR_ALL_TPS);
  pDevice->ClearAllWatchpointsAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTracepoints(aTPOut) == 0 && pDevice->GetWatchpoints(aOut) == 0; }));
}

class DeviceBreakpointsOnTarget : public ::testing::TestWithParam<CoreTarget> {
protected:
  void SetUp() override {
    if (GetParam().Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) GTEST_SKIP() << "QEMU is not installed";
    ASSERT_TRUE(m_S.Open("basic", GetParam()));
    ASSERT_TRUE(m_S.ConnectDownloadReset());
  }
  // GoogleTest runs TearDown even after SetUp skipped or failed, so Close() must also cope with a
  // session that was never opened.
  void TearDown() override { m_S.Close(); }
  CTargetSession m_S;
};

TEST_P(DeviceBreakpointsOnTarget, BreakpointsSurviveADownload) {
  const U64 Add = CTargetSession::Sym("Add");
  ASSERT_EQ(m_S.pDevice->SetBreakpointAsync(Add, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("SetBPDone") > 0; }));
  ASSERT_TRUE(m_S.Download());
  ASSERT_TRUE(m_S.Reset());
  ASSERT_GE(m_S.pDevice->BpListFind(Add), 0);
  // Drops the events of the download and reset, so the HaltDone waited for below can only come
  // from this run.
  m_S.Rec.Clear();
  ASSERT_EQ(m_S.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("HaltDone") > 0; }));
  EXPECT_EQ(m_S.Rec.Last("HaltDone")->a, Add);
  EXPECT_EQ(m_S.Rec.Last("HaltDone")->b, static_cast<U64>(HALT_USER_BP));
}

// A breakpoint set again after a download, or after a run-to's hidden breakpoint took its
// place, has the type the probe reports (not the unknown "any").
TEST_P(DeviceBreakpointsOnTarget, BreakpointsSetAgainKeepAKnownType) {
  const U64 Add = CTargetSession::Sym("Add");
  ASSERT_EQ(m_S.pDevice->SetBreakpointAsync(Add, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("SetBPDone") > 0; }));
  // Looks the entry up afresh on each call instead of holding a pointer, so it reports what the
  // table contains after the download and the run.
  const auto ActualType = [&] {
    const BP* p = m_S.pDevice->BpListGet(m_S.pDevice->BpListFind(Add));
    return p != nullptr ? p->ActualType : -1;
  };
  const I32 Type = ActualType();
  // Without a known type to start from, the comparisons below would also pass if the type stayed
  // "any" throughout.
  ASSERT_NE(Type, BP_TYPE_ANY);
  ASSERT_TRUE(m_S.Download());
  EXPECT_EQ(ActualType(), Type);
  ASSERT_TRUE(m_S.Reset());
  ASSERT_TRUE(m_S.RunTo(Add));
  EXPECT_EQ(m_S.pDevice->BpListGet(m_S.pDevice->BpListFind(Add))->State, BP_STATE_ON);
  EXPECT_EQ(ActualType(), Type);
}

TEST_P(DeviceBreakpointsOnTarget, DataBreakpointsBeyondTheCoresUnitsStayDisabled) {
  CBpRecorder Rec;
  // More watches than any emulated core has units for.
  WP aWPs[8];
  // The watches lie 0x100 bytes apart, from g_counter to g_counter + 0x700, so no two of these
  // word watches overlap.
  for (U64 i = 0; i < 8; ++i) {
    aWPs[i] = WatchWrite(CTargetSession::Sym("g_counter") + 0x100 * i);
  }
  ASSERT_EQ(PostWatchpoints(m_S.pDevice, JT_SET_WPS, aWPs, 8), 0);
  ASSERT_TRUE(PumpUntil([&] { return Rec.NumWPsDone == 1; }));
  WP aOut[DEVICE_MAX_WPS];
  ASSERT_EQ(m_S.pDevice->GetWatchpoints(aOut), 8);
  int NumSet = 0;
  for (int i = 0; i < 8; ++i) {
    if (aOut[i].Result == 0) {
      ++NumSet;
      EXPECT_EQ(aOut[i].State, 1);
    } else {
      EXPECT_EQ(aOut[i].State, BP_STATE_DISABLED);
      EXPECT_EQ(aOut[i].Result, VEZOVUZE_DE_ERR_NO_ADDR_UNITS);
    }
  }
  // Both outcomes must occur, otherwise one branch of the loop above would have checked nothing.
  EXPECT_GT(NumSet, 0);
  EXPECT_LT(NumSet, 8);

  // The first watch (on g_counter) halts the running program.
  m_S.Rec.Clear();
  ASSERT_EQ(m_S.pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("HaltDone") > 0; }));
  EXPECT_EQ(m_S.Rec.Count("HaltDone"), 1);
}

// The suffix keeps the names apart where one core runs both with and without QEMU; GoogleTest
// needs unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, DeviceBreakpointsOnTarget, ::testing::Values(kArmTarget, kRiscvTarget, kArmQemuTarget, kRiscvQemuTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& Info) {
                           return std::string(Info.param.Core) + (Info.param.Qemu ? "_Qemu" : "");
                         });

}  // namespace
