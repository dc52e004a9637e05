// The device's recording sources through their jobs on the emulated target:
// ZYM channel and SWO of the channels program, high-speed sampling, power
// trace, instruction trace, core clock, and the refusal texts where a
// source is not supported.
#include <ostream>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "base/SysVars.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/ElfReader.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/SymbolLookup.h"

using namespace DeviceTest;

namespace {

// Runs the recording sources through device jobs and checks both the data they deliver and the way
// unsupported requests are refused. The fixture loads the channels program, configures and
// connects the device, downloads the segments and leaves the target reset and halted. Each test
// then posts jobs and pumps until the callbacks in CSources have appended the data and logged an
// event. Waits usually accept the done or the failed event, so a refusal ends them at once and the
// following check reports it. The tests run for an ARM target over SWD and a RISC-V target over
// JTAG, and SWO text is expected only on ARM.
class CSources : public CRecorder {
public:
  std::string Zym, Swo;
  std::vector<U8> Hss;
  std::vector<U64> Power;
  // Minus one marks a value that was never reported, here and in the two fields below.
  I32 PowerFreq = -1;
  int TraceCount = -1;
  int Hz = -1;
  void OnDeviceStartZYMDone() override { Events.push_back({"StartZYMDone"}); }
  void OnDeviceStartZYMFailed() override { Events.push_back({"StartZYMFailed"}); }
  void OnDeviceReadZYMDone(U32, U32, I32 n, U8* p) override {
    // The length comes from n, not from a terminator, and chunks are appended because the text may
    // arrive over several reads.
    Zym.append(reinterpret_cast<char*>(p), static_cast<size_t>(n));
    Events.push_back({"ReadZYMDone"});
  }
  void OnDeviceReadZYMFailed(U32, U32) override { Events.push_back({"ReadZYMFailed"}); }
  void OnDeviceWriteZYMDone(U32, U32 n, U8*) override { Events.push_back({"WriteZYMDone", n}); }
  void OnDeviceStartSWOTraceDone(U32, U32, U32) override { Events.push_back({"StartSWODone"}); }
  void OnDeviceStartSWOTraceFailed(U32, U32, U32) override { Events.push_back({"StartSWOFailed"}); }
  void OnDeviceReadSWOTraceDone(U32, U32, I32 n, U8* p) override {
    Swo.append(reinterpret_cast<char*>(p), static_cast<size_t>(n));
    Events.push_back({"ReadSWODone"});
  }
  void OnDeviceReadSWOTraceFailed(U32, U32) override { Events.push_back({"ReadSWOFailed"}); }
  void OnDeviceStartHSSDone(U32, U64*, I32) override { Events.push_back({"StartHSSDone"}); }
  void OnDeviceStartHSSFailed(U32, U64*, I32) override { Events.push_back({"StartHSSFailed"}); }
  void OnDeviceReadHSSDone(U32, I32 n, U8* p) override {
    Hss.insert(Hss.end(), p, p + n);
    Events.push_back({"ReadHSSDone"});
  }
  void OnDeviceStartPowerTraceDone(U32, I32 f, U32, U32) override {
    PowerFreq = f;
    Events.push_back({"StartPowerDone"});
  }
  void OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) override { Events.push_back({"StartPowerFailed"}); }
  void OnDeviceReadPowerTraceDone(U32, I32 n, U64* p) override {
    // Here n counts 64-bit items, whereas in the callbacks above it counts bytes.
    Power.insert(Power.end(), p, p + n);
    Events.push_back({"ReadPowerDone"});
  }
  void OnDeviceStartInstTraceDone() override { Events.push_back({"StartTraceDone"}); }
  void OnDeviceStartInstTraceFailed() override { Events.push_back({"StartTraceFailed"}); }
  void OnDeviceReadInstTraceDone(U32, I32 n, I32, I32, void*, void*, I32) override {
    TraceCount = n;
    Events.push_back({"ReadTraceDone"});
  }
  void OnDeviceReadInstTraceFailed(U32) override { Events.push_back({"ReadTraceFailed"}); }
  void OnDeviceMeasureCoreSpeedDone(int s) override {
    Hz = s;
    Events.push_back({"SpeedDone"});
  }
  void OnDeviceMeasureCoreSpeedFailed() override { Events.push_back({"SpeedFailed"}); }
};

// One row per target. sCore selects the program build and names the test, and TargetIF also
// decides what IsArm returns.
struct RECORDING_TARGET {
  const char* sCore;
  const char* sDevice;
  int TargetIF;
  I32 CoreId;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const RECORDING_TARGET& c, std::ostream* pOs) {
  *pOs << "{" << (c.sCore ? c.sCore : "-") << ", " << (c.sDevice ? c.sDevice : "-") << ", " << c.TargetIF
       << ", " << c.CoreId << "}";
}

// Prepares a connected, halted target for each test. The recorder is a member, so it already
// listens during SetUp, which waits on its events, and still does in TearDown. GoogleTest builds a
// new fixture for each test, so the counts start at zero.
class DeviceRecording : public ::testing::TestWithParam<RECORDING_TARGET> {
protected:
  // Device name and interface are set before connecting, and the plug-in directory before
  // COREHOST_Init. If an ASSERT fails here, GoogleTest skips the test body but still calls
  // TearDown, which therefore checks whether a connection exists.
  void SetUp() override {
    m_pDevice = CDevice::GetInstance();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    const QByteArray Path = TestSupport::ProgramPath("channels", GetParam().sCore, "O0", 4).toUtf8();
    m_pFile = ELFWRAP_Open(QString::fromUtf8(Path)) == 0 ? ELF_GetLastOpenedFile() : nullptr;
    ASSERT_NE(m_pFile, nullptr);
    ASSERT_EQ(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, GetParam().sDevice), 0);
    ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_TARGET_IF, GetParam().TargetIF), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SetConfigParamDone") == 1; }));
    ASSERT_EQ(COREHOST_Init(GetParam().CoreId), 0);
    ASSERT_EQ(m_pDevice->ConnectAsync(CM_DOWNLOAD_RESET), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectDone") + m_Rec.Count("ConnectFailed") > 0; }));
    ASSERT_TRUE(m_pDevice->IsConnected());
    for (U32 i = 0; i < ELF_GetNumSegments(m_pFile); ++i) {
      const U64 Size = ELF_GetSegmentFileSize(m_pFile, i);
      // Only loadable segments (type 1) that have bytes in the file are written, so one that
      // merely reserves zeroed memory is passed over.
      if (ELF_GetSegmentType(m_pFile, i) == 1 && Size) {
        // Writes go to the physical address, where the image is stored, which for initialised data
        // can differ from the address used at run time.
        m_pDevice->WriteMemAsync(ELF_GetSegmentPhysAddr(m_pFile, i), static_cast<U32>(Size),
                                 ELF_GetSegmentData(m_pFile, i), 0, 0, MAF_PRE_SESSION | MAF_FLASH_DL, nullptr);
      }
    }
    // Posted after the writes into the same ring 0, so the target restarts with the downloaded
    // program.
    ASSERT_EQ(m_pDevice->ResetAsync(RM_RESET_HALT), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResetDone") > 0; }));
    m_pDevice->SetSessionStarted();
    // Reading the channel is refused while this variable is 0.
    SYSVAR_SetValue(&SysVarTable[VAR_ZYM_ENABLED], 1, false);
  }
  // Waits for the disconnect before cancelling, since CancelAllJobs would also drop a disconnect
  // that is still queued. The short pump then delivers what is left while the recorder exists.
  void TearDown() override {
    if (m_pDevice->IsConnected()) {
      m_pDevice->DisconnectAsync();
      EXPECT_TRUE(PumpUntil([&] { return !m_pDevice->IsConnected(); }));
    }
    m_pDevice->CancelAllJobs();
    PumpFor(20);
    COREHOST_Deinit();
    ELFWRAP_Close();
  }
  bool IsArm() const { return GetParam().TargetIF == VEZOVUZE_TIF_SWD; }
  // Waits until the published state has changed. Otherwise a Halt called straight afterwards could
  // see the old halted state and return before the target had run.
  void Run() {
    m_pDevice->ContinueAsync(GO_USER);
    ASSERT_TRUE(PumpUntil([&] { return !m_pDevice->IsHaltedPublished(); }));
  }
  void Halt() {
    m_pDevice->HaltAsync();
    ASSERT_TRUE(PumpUntil([&] { return m_pDevice->IsHaltedPublished(); }));
  }

  CSources m_Rec;
  CDevice* m_pDevice = nullptr;
  ELF_FILE* m_pFile = nullptr;
};

TEST_P(DeviceRecording, ZymAndSwoCarryTheProgramsText) {
  ASSERT_EQ(m_pDevice->PostSimpleJob(JT_START_ZYM), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StartZYMDone") + m_Rec.Count("StartZYMFailed") > 0; }));
  ASSERT_EQ(m_Rec.Count("StartZYMDone"), 1);
  // Requested on both targets on purpose: on RISC-V the start has to fail and leave the reason in
  // the error text.
  m_pDevice->StartSWOTraceAsync(72000000, 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StartSWODone") + m_Rec.Count("StartSWOFailed") > 0; }));
  if (IsArm()) {
    ASSERT_EQ(m_Rec.Count("StartSWODone"), 1) << m_pDevice->GetErrorMsg(DEVICE_ERR_SWO);
  } else {
    EXPECT_STREQ(m_pDevice->GetErrorMsg(DEVICE_ERR_SWO), "target interface not set to SWD");
  }
  Run();
  ASSERT_TRUE(PumpUntil([&] {
    // The condition is evaluated again and again, so new reads are posted only when QueuedCount(1)
    // is 0; otherwise they would pile up.
    if (m_pDevice->QueuedCount(1) == 0) {
      m_pDevice->ReadZYMAsync();
      if (IsArm()) m_pDevice->ReadSWOTraceAsync();
    }
    // Each text is 18 characters long with its newline, so the wait ends only when the whole line
    // has arrived.
    return m_Rec.Zym.size() >= 18 && (!IsArm() || m_Rec.Swo.size() >= 18);
  }));
  // Comparing the full string also catches lost, repeated or surplus bytes.
  EXPECT_EQ(m_Rec.Zym, "Hello through ZYM\n");
  if (IsArm()) {
    EXPECT_EQ(m_Rec.Swo, "Hello through ITM\n");
  }
  const U8 acKeys[] = {'o', 'k'};
  // Sends two bytes without a terminator. The loop below polls the program's own counter until it
  // reads 2, which shows that the target consumed them and not merely that the probe took them.
  m_pDevice->WriteZYMAsync(2, acKeys);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("WriteZYMDone") > 0; }));
  U32 RxCount = 0;
  ASSERT_TRUE(PumpUntil([&] {
    U8 Status[4];
    m_pDevice->ReadMemSync(TARGET_FindSymbolAddr("g_rxCount"), nullptr, 4, 4, 0, reinterpret_cast<U8*>(&RxCount),
                           Status);
    return RxCount == 2;
  }));
  // Reading is refused while the channel is switched off.
  SYSVAR_SetValue(&SysVarTable[VAR_ZYM_ENABLED], 0, false);
  m_pDevice->ReadZYMAsync();
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadZYMFailed") > 0; }));
  Halt();
}

TEST_P(DeviceRecording, SamplingPowerAndTraceThroughJobs) {
  const U64 Counter = TARGET_FindSymbolAddr("g_counter");
  // A range is a start and an exclusive end, so this one covers the four bytes of the counter.
  const U64 aRange[2] = {Counter, Counter + 4};
  m_pDevice->StartHSSAsync(1, aRange, 10, 0);
  m_pDevice->StartPowerTraceAsync(1, 200000);  // above the emulated probe's limit
  // Both recordings have started before the target runs, so the samples cover the run from its
  // beginning.
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StartHSSDone") && m_Rec.Count("StartPowerDone"); }));
  // 200000 was requested and 100000 is reported: the rate is lowered to the limit, and the start
  // still succeeds.
  EXPECT_EQ(m_Rec.PowerFreq, 100000);
  EXPECT_EQ(m_pDevice->GetPowerTimeBase(), 1000000u);
  Run();
  PumpFor(30);
  Halt();
  m_pDevice->ReadHSSAsync();
  m_pDevice->ReadPowerTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadHSSDone") && m_Rec.Count("ReadPowerDone"); }));
  // At least three samples of 8 bytes each, so 24 bytes.
  ASSERT_GE(m_Rec.Hss.size(), 8u * 3);
  U32 Last = 0;
  // Stepping stops before an incomplete sample at the end, so the copy below stays inside the
  // buffer.
  for (size_t i = 0; i + 8 <= m_Rec.Hss.size(); i += 8) {  // a 32-bit stamp, then the value
    U32 v;
    std::memcpy(&v, &m_Rec.Hss[i + 4], 4);
    // Equal neighbours are allowed because two samples can fall between two steps of the counter;
    // only a step back is an error.
    EXPECT_GE(v, Last);
    Last = v;
  }
  EXPECT_GT(m_Rec.Power.size(), 10u);

  // The instruction trace through the trace buffer.
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 2, false);
  m_pDevice->PostSimpleJob(JT_ENABLE_SIMPLE_TRACE);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StartTraceDone") + m_Rec.Count("StartTraceFailed") > 0; }));
  ASSERT_EQ(m_Rec.Count("StartTraceDone"), 1) << m_pDevice->GetErrorMsg(DEVICE_ERR_ITRACE);
  // The target runs until its counter has moved, however busy the machine is.
  const auto CounterValue = [&] {
    // Reads the counter directly from the target, whether it is halted or running.
    U32 v = 0;
    U8 Status[4];
    m_pDevice->ReadMemSync(Counter, nullptr, 4, 4, 0, reinterpret_cast<U8*>(&v), Status);
    return v;
  };
  // Taken while the target is halted, so a different value later proves that instructions ran with
  // the trace on.
  const U32 Before = CounterValue();
  Run();
  ASSERT_TRUE(PumpUntil([&] { return CounterValue() != Before; }));
  Halt();
  m_pDevice->ReadSimpleInstTraceAsync(true);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ReadTraceDone") + m_Rec.Count("ReadTraceFailed") > 0; }));
  EXPECT_GT(m_Rec.TraceCount, 0);
  m_pDevice->DisableSimpleInstTraceAsync();
  m_pDevice->MeasureCoreSpeedAsync();
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SpeedDone") + m_Rec.Count("SpeedFailed") > 0; }));
  EXPECT_GT(m_Rec.Hz, 0);
  // The device keeps the measured clock, and it has to agree with the value passed to the
  // callback.
  EXPECT_EQ(m_pDevice->GetMeasuredCoreHz(), static_cast<U32>(m_Rec.Hz));
  // System variables are global, so the trace source is set back to 0 for the tests that follow.
  SYSVAR_SetValue(&SysVarTable[VAR_TRACE_SOURCE], 0, false);
}

TEST_P(DeviceRecording, RefusalTexts) {
  if (!IsArm()) {
    EXPECT_EQ(m_pDevice->GetCapability(DEVICE_CAP_SWO), 0);
    // The reason can be read although this test never tries to start SWO.
    EXPECT_STREQ(m_pDevice->GetErrorMsg(DEVICE_ERR_SWO), "SWO trace: not a Cortex-M target device");
  }
  // 1024 values form 512 start and end pairs, matching the count passed below.
  std::vector<U64> aRanges(2 * 512, 0x20000000);
  m_pDevice->StartHSSAsync(512, aRanges.data(), 10, 0);
  // The first argument is a bit mask: 1 selects channel 0, as in the sampling test, and 2 selects
  // channel 1.
  m_pDevice->StartPowerTraceAsync(2, 1000);  // channel 1 is not offered
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StartHSSFailed") && m_Rec.Count("StartPowerFailed"); }));
  // The log line is awaited on its own because it need not arrive together with the failure
  // events. It is matched as a part of the text, so words around it do not matter.
  EXPECT_TRUE(PumpUntil([&] {
    for (const auto& t : m_Rec.LogTexts) {
      if (t.find("StartPowerTrace: not all of the selected channels are supported.") != std::string::npos) return true;
    }
    return false;
  }, 500));
}

const RECORDING_TARGET s_aRecordingTargets[] = {
    {"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, static_cast<I32>(VEZOVUZE_CORE_CORTEX_M3)},
    {"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, static_cast<I32>(VEZOVUZE_CORE_RV32)},
};
// The core name becomes the last part of the test name, for example
// Cores/DeviceRecording.RefusalTexts/cm3. It therefore has to be unique among the rows and made of
// characters GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Cores, DeviceRecording, ::testing::ValuesIn(s_aRecordingTargets),
                         [](const auto& Info) { return std::string(Info.param.sCore); });

}  // namespace
