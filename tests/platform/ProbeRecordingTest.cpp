// The probe library's recording features on the emulated target: ZYM channel
// both ways, SWO from ITM writes, instruction trace with time stamps and
// statistics, high-speed sampling and the power trace.
#include <ostream>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ProbeSession.h"
#include "TestElf.h"
#include "platform/probe/ProbeApi.h"
#include "platform/probe/ProbeRecording.h"
#include "support/TestSupport.h"

using namespace probe;

namespace {

struct RecordingCore {
  const char* core;
  const char* device;
  bool arm;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const RecordingCore& c, std::ostream* pOs) {
  *pOs << "{" << (c.core ? c.core : "-") << ", " << (c.device ? c.device : "-") << "}";
}

const RecordingCore kRecordingCores[] = {{"cm3", "LM3S6965", true}, {"rv32", "FE310-G000", false}};

template <typename F>
bool WaitFor(F done, int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ProbeRecording : public ::testing::TestWithParam<RecordingCore> {
 protected:
  void SetUp() override {
    ASSERT_EQ(PROBE_Connect(GetParam().device, GetParam().arm ? VEZOVUZE_TIF_SWD : VEZOVUZE_TIF_JTAG), "");
    VEZOVUZE_EnableSoftBPs(1);
    m_elf = TestElf::Load(TestSupport::ProgramPath("channels", GetParam().core, "O0", 5));
    ASSERT_TRUE(m_elf.ok);
    ASSERT_EQ(PROBE_Download(m_elf), "");
  }
  void TearDown() override { VEZOVUZE_Close(); }

  VZ_U32 ReadU32(const char* symbol) {
    VZ_U32 v = 0;
    VZ_U8 status = 1;
    VEZOVUZE_ReadMemU32(m_elf.Addr(symbol), 1, &v, &status);
    return v;
  }
  void RunTo(const char* symbol) {
    const int handle = TRILO_SetBPEx_64(m_elf.Addr(symbol), VEZOVUZE_BP_IMP_ANY);
    ASSERT_NE(handle, 0);
    VEZOVUZE_GoEx(0, 1);
    ASSERT_TRUE(WaitFor([] { return VEZOVUZE_IsHalted() > 0; }));
    VEZOVUZE_ClrBPEx(handle);
  }
  VZ_U32 Pc() {
    return VEZOVUZE_ReadReg(GetParam().arm ? VZ_U32{VEZOVUZE_ARM_REG_PC} : VZ_U32{VEZOVUZE_RV_REG_PC});
  }
  U32 Clock() { return static_cast<U32>(VEZOVUZE_MeasureCPUSpeedEx(0x20000000, 1, 1)); }
  // Runs the program for Ms milliseconds and halts it. On a busy machine the run thread
  // may get no processor in that time: the run goes on until the core has run MinCycles.
  void RunFor(int Ms, VZ_U64 MinCycles) {
    const VZ_U64 Before = VEZOVUZE_GetCycleCount();
    VEZOVUZE_GoEx(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
    ASSERT_TRUE(WaitFor([&] { return VEZOVUZE_GetCycleCount() - Before >= MinCycles; }));
    ASSERT_EQ(VEZOVUZE_Halt(), 0);
  }
  // Samples g_counter every 10 microseconds while the program's trace loop runs for Ms
  // milliseconds, and at least 20 sampling periods of the core's time, then halts.
  void SampleCounterWhileRunning(int Ms) {
    RunTo("TraceLoop");
    const VZ_U64 MinCycles = 20 * 10 * static_cast<VZ_U64>(Clock()) / 1000000u;
    TRILO_HSS_MEM_BLOCK_DESC block{m_elf.Addr("g_counter"), 4, 0, 0};
    ASSERT_EQ(TRILO_HSS_Start(&block, 1, 10, 0), 0);
    RunFor(Ms, MinCycles);
  }

  TestElf m_elf;
};

TEST_P(ProbeRecording, ZymAndItmDeliverTheTextAndHostInputReachesTheProgram) {
  ASSERT_EQ(TRILO_ZYMERMINAL_Control(0, nullptr), 0);
  if (GetParam().arm) {
    EXPECT_EQ(VEZOVUZE_EMU_HasCapEx(VEZOVUZE_EMU_CAP_EX_SWO), 1);
    ASSERT_EQ(VEZOVUZE_SWO_EnableTarget(72000000, 6000000, 0, 1), 0);
  } else {
    EXPECT_EQ(VEZOVUZE_EMU_HasCapEx(VEZOVUZE_EMU_CAP_EX_SWO), 0);  // no ITM on RISC-V
  }
  VEZOVUZE_GoEx(0, 1);
  std::string zym, itm;
  ASSERT_TRUE(WaitFor([&] {
    char buf[64];
    const int n = TRILO_ZYMERMINAL_Read(0, buf, sizeof(buf));
    if (n > 0) zym.append(buf, static_cast<size_t>(n));
    if (GetParam().arm) {
      VZ_U8 b[64];
      const int m = VEZOVUZE_SWO_ReadStimulus(0, b, sizeof(b));
      if (m > 0) itm.append(reinterpret_cast<char*>(b), static_cast<size_t>(m));
    }
    return zym.size() >= 18 && (!GetParam().arm || itm.size() >= 18);
  }));
  EXPECT_EQ(zym, "Hello through ZYM\n");
  if (GetParam().arm) {
    EXPECT_EQ(itm, "Hello through ITM\n");
  }
  EXPECT_EQ(TRILO_ZYMERMINAL_Write(0, "abc", 3), 3);
  ASSERT_TRUE(WaitFor([&] { return ReadU32("g_rxCount") == 3; }));
  VZ_U8 rx[3] = {};
  VZ_U8 status[3] = {};
  VEZOVUZE_ReadMemU8(m_elf.Addr("g_rx"), 3, rx, status);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rx), 3), "abc");
  EXPECT_EQ(TRILO_ZYMERMINAL_Control(1, nullptr), 0);
  EXPECT_EQ(TRILO_ZYMERMINAL_Read(0, rx, 3), -1);  // stopped
}

TEST_P(ProbeRecording, TraceHoldsEveryExecutedInstruction) {
  RunTo("TraceLoop");
  ASSERT_EQ(TRILO_STRACE_Start(), 0);
  // Stepping: the trace holds exactly the stepped addresses.
  std::vector<VZ_U32> stepped;
  for (int i = 0; i < 40; ++i) {
    stepped.push_back(Pc());
    ASSERT_EQ(VEZOVUZE_Step(), 0);
  }
  std::vector<VZ_U32> pcs(100);
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> ts(100);
  int numTS = 0;
  ASSERT_EQ(TRILO_STRACE_ReadEx(pcs.data(), 100, ts.data(), &numTS, 0), 40);
  EXPECT_EQ(numTS, 40);
  pcs.resize(40);
  EXPECT_EQ(pcs, stepped);
  for (int i = 1; i < 40; ++i) EXPECT_EQ(ts[i].Cycles, ts[i - 1].Cycles + 1);
  // The loop's first instruction ran once; its statistics say so.
  std::vector<VZ_U64> stats(2 * 4 + 2);
  ASSERT_EQ(TRILO_STRACE_GetInstStats(stats.data(), m_elf.Addr("TraceLoop"), 10, 8, 9), 10);
  EXPECT_EQ(stats[0], 1u);
  // Running: one entry per cycle between the halts.
  const VZ_U64 before = VEZOVUZE_GetCycleCount();
  VEZOVUZE_GoEx(0, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  VEZOVUZE_Halt();
  const VZ_U64 ran = VEZOVUZE_GetCycleCount() - before;
  std::vector<VZ_U32> all(ran + 10);
  EXPECT_EQ(static_cast<VZ_U64>(TRILO_STRACE_Read(all.data(), static_cast<VZ_U32>(all.size()))), ran);
  EXPECT_EQ(TRILO_STRACE_Stop(0), 0);
}

// A reader that falls behind gets the newest instructions, in order, and the
// statistics still count every instruction that ran.
TEST_P(ProbeRecording, TraceKeepsTheNewestWhenTheReaderFallsBehind) {
  RunTo("TraceLoop");
  ASSERT_EQ(TRILO_STRACE_Start(), 0);
  const VZ_U64 before = VEZOVUZE_GetCycleCount();
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(WaitFor([&] { return VEZOVUZE_GetCycleCount() - before > kTraceCapacity + kTraceCapacity / 2; }, 60000));
  ASSERT_EQ(VEZOVUZE_Halt(), 0);
  const VZ_U64 ran = VEZOVUZE_GetCycleCount() - before;
  std::vector<VZ_U32> pcs(kTraceCapacity + 10);
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> ts(pcs.size());
  int numTS = 0;
  ASSERT_EQ(TRILO_STRACE_ReadEx(pcs.data(), static_cast<VZ_U32>(pcs.size()), ts.data(), &numTS, 0),
            static_cast<int>(kTraceCapacity));
  EXPECT_EQ(ts[kTraceCapacity - 1].Cycles, before + ran);
  for (size_t i = 1; i < kTraceCapacity; ++i) ASSERT_EQ(ts[i].Cycles, ts[i - 1].Cycles + 1) << i;
  // The whole program's fetch counts add up to every instruction since the start.
  const VZ_U32 code = GetParam().arm ? 0u : 0x20400000u;  // the program's code: 32 KiB from here
  const VZ_U32 halfwords = 0x4000;
  std::vector<VZ_U64> stats(2 * halfwords + 2);
  ASSERT_EQ(TRILO_STRACE_GetInstStats(stats.data(), code, 2 * halfwords + 2, 8, 0), static_cast<int>(2 * halfwords + 2));
  EXPECT_EQ(stats[halfwords], ran);
  EXPECT_EQ(TRILO_STRACE_Read(pcs.data(), 10), 0);
  EXPECT_EQ(TRILO_STRACE_Stop(0), 0);
}

TEST_P(ProbeRecording, SamplingOfACounterIsMonotonicAtThePeriod) {
  SampleCounterWhileRunning(30);
  if (HasFatalFailure()) return;
  // Samples of a 32-bit microsecond stamp and the block's bytes.
  std::vector<VZ_U8> data(8 * 10000);
  const int n = TRILO_HSS_Read(data.data(), static_cast<VZ_U32>(data.size()));
  ASSERT_GT(n, 8 * 10);
  ASSERT_EQ(n % 8, 0);
  U32 lastStamp = 0;
  U32 lastValue = 0;
  for (int i = 0; i < n / 8; ++i) {
    U32 stamp;
    U32 value;
    std::memcpy(&stamp, &data[static_cast<size_t>(i) * 8], 4);
    std::memcpy(&value, &data[static_cast<size_t>(i) * 8 + 4], 4);
    if (i > 0 && i < n / 8 - 1) {
      EXPECT_NEAR(static_cast<double>(stamp - lastStamp), 10.0, 1.0) << i;
    } else if (i > 0) {  // the sample taken at the halt: within the period after the one before
      EXPECT_GE(stamp - lastStamp, 1u);
      EXPECT_LE(stamp - lastStamp, 11u);
    }
    if (i > 0) {
      EXPECT_GE(value, lastValue) << i;
    }
    lastStamp = stamp;
    lastValue = value;
  }
  EXPECT_GT(lastValue, 0u);
  EXPECT_EQ(lastValue, ReadU32("g_counter"));  // the newest sample is the counter at the halt
  // Halted, the probe has nothing new to give.
  EXPECT_EQ(TRILO_HSS_Read(data.data(), static_cast<VZ_U32>(data.size())), 0);
  EXPECT_EQ(TRILO_HSS_Stop(), 0);
}

// Single steps after a halt, each taken within the microsecond of the sample before: every
// sample still comes at least a microsecond after the one before, also the one of each step's
// halt, so that the host never sees its stamp go back (which reads as a wrap of the counter).
TEST_P(ProbeRecording, SamplesOfStepsAfterAHaltKeepRising) {
  SampleCounterWhileRunning(5);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VEZOVUZE_Step(), 0) << i;
  std::vector<VZ_U8> data(8 * 10000);
  const int n = TRILO_HSS_Read(data.data(), static_cast<VZ_U32>(data.size()));
  ASSERT_GT(n, 8 * 5);
  for (int i = 1; i < n / 8; ++i) {
    U32 Before;
    U32 Stamp;
    std::memcpy(&Before, &data[static_cast<size_t>(i - 1) * 8], 4);
    std::memcpy(&Stamp, &data[static_cast<size_t>(i) * 8], 4);
    const U32 Step = Stamp - Before;
    EXPECT_TRUE(Step >= 1 && Step < 0x80000000u) << i << ": " << Before << " then " << Stamp;
  }
  EXPECT_EQ(TRILO_HSS_Stop(), 0);
}

TEST_P(ProbeRecording, PowerSamplesArriveAtTheSetRate) {
  VZ_U32 caps[3] = {12, 0, 0};
  ASSERT_EQ(TRILO_POWERTRACE_Control(4, nullptr, caps), 0);
  EXPECT_EQ(caps[1], 1u);
  const VZ_U32 setup[6] = {24, 1, 20000, 2, 1, 2};
  ASSERT_EQ(TRILO_POWERTRACE_Control(0, const_cast<VZ_U32*>(setup), nullptr), 20000);
  ASSERT_EQ(TRILO_POWERTRACE_Control(1, nullptr, nullptr), 0);
  const U64 period = Clock() / 20000;
  const VZ_U64 before = VEZOVUZE_GetCycleCount();
  RunFor(30, 10 * period);
  if (HasFatalFailure()) return;
  const VZ_U64 ran = VEZOVUZE_GetCycleCount() - before;
  std::vector<TRILO_POWERTRACE_DATA_ITEM> s(100000);
  const int n = TRILO_POWERTRACE_Read(s.data(), static_cast<VZ_U32>(s.size()));
  EXPECT_EQ(static_cast<U64>(n), ran / period);
  ASSERT_GT(n, 2);
  for (int i = 1; i < n; ++i) {
    EXPECT_EQ(s[i].RefValue - s[i - 1].RefValue, 50u) << i;  // microseconds at 20 kHz
    EXPECT_GE(s[i].Data, kPowerSleep_uA);
    EXPECT_LE(s[i].Data, kPowerRun_uA + 100 * kPowerPeriph_uA);
  }
  EXPECT_EQ(TRILO_POWERTRACE_Control(2, nullptr, nullptr), 0);
  EXPECT_EQ(TRILO_POWERTRACE_Read(s.data(), 1), -1);  // stopped
}

INSTANTIATE_TEST_SUITE_P(Cores, ProbeRecording, ::testing::ValuesIn(kRecordingCores),
                         [](const auto& info) { return std::string(info.param.core); });

TEST(ProbeRecordingRefusals, WithoutATargetNothingIsSupported) {
  EXPECT_EQ(VEZOVUZE_EMU_HasCapEx(VEZOVUZE_EMU_CAP_EX_SWO), 0);
  TRILO_HSS_MEM_BLOCK_DESC block{0x20000000, 4, 0, 0};
  EXPECT_EQ(TRILO_HSS_Start(&block, 1, 10, 0), TRILO_HSS_ERR_NOT_SUPPORTED);
  EXPECT_EQ(TRILO_ZYMERMINAL_Control(0, nullptr), -1);
  EXPECT_EQ(TRILO_STRACE_Start(), -1);
  EXPECT_LT(TRILO_POWERTRACE_Control(1, nullptr, nullptr), 0);
  char reply[128];
  EXPECT_EQ(VEZOVUZE_ExecCommand("SetZYMSearchRanges 0x20000000 0x1000, 0x20008000 0x100", reply, sizeof(reply)), 0);
  EXPECT_EQ(VEZOVUZE_ExecCommand("SetZYMSearchRanges 0x20000000", reply, sizeof(reply)), -1);
  EXPECT_EQ(VEZOVUZE_ExecCommand("SetZYMAddr 0xFFFFFFFFFFFFFFFF", reply, sizeof(reply)), 0);
  EXPECT_EQ(VEZOVUZE_ExecCommand("SetZYMSearchRanges 0x0 0x0", reply, sizeof(reply)), -1);
  EXPECT_EQ(VEZOVUZE_ExecCommand("SetZYMSearchRanges", reply, sizeof(reply)), 0);  // back to the RAM
}

}  // namespace
