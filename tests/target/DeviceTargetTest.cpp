// The device on the emulated target and on QEMU through its GDB server, for
// an ARM and a RISC-V test program: connect, download, reset, run, halt, run
// to main, a breakpoint, a dropped connection.
#include <ostream>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>

#include "DeviceTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/ElfReader.h"
#include "platform/probe/ProbeApi.h"
#include "support/QemuServer.h"
#include "support/TestSupport.h"
#include "base/SysVars.h"
#include "target/CorePluginHost.h"
#include "target/ProbeInfo.h"
#include "target/ProbeLock.h"
#include "target/SymbolLookup.h"

using namespace DeviceTest;

namespace {

// The probe backends: the emulated target on USB, QEMU's GDB server on IP.
enum class Backend { Emulated, Qemu };

struct CoreCase {
  const char* Core;
  const char* Device;
  int TargetIF;
  const char* ResetSymbol;
  Backend Probe = Backend::Emulated;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const CoreCase& c, std::ostream* pOs) {
  *pOs << "{" << (c.Core ? c.Core : "-") << ", " << (c.Device ? c.Device : "-") << ", " << c.TargetIF
       << ", " << (c.ResetSymbol ? c.ResetSymbol : "-")
       << ", " << (c.Probe == Backend::Qemu ? "QEMU" : "emulated") << "}";
}

const CoreCase kCores[] = {
    {"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "Reset_Handler"},
    {"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, "_start"},
    {"cm3", "LM3S6965", VEZOVUZE_TIF_SWD, "Reset_Handler", Backend::Qemu},
    {"rv32", "FE310-G000", VEZOVUZE_TIF_JTAG, "_start", Backend::Qemu},
};

constexpr int kHostIfUSB = 1;
constexpr int kHostIfIP = 2;

constexpr U32 kPtLoad = 1;

class DeviceTarget : public ::testing::TestWithParam<CoreCase> {
protected:
  void SetUp() override {
    m_pDevice = CDevice::GetInstance();
    const bool OnQemu = IsQemu();
    if (OnQemu) {
      if (!TestSupport::CQemuServer::IsAvailable(GetParam().Core)) GTEST_SKIP() << "QEMU is not installed";
      std::string Error;
      ASSERT_TRUE(m_Qemu.Start(GetParam().Core, Error)) << Error;
    }
    const QByteArray Path = TestSupport::ProgramPath("basic", GetParam().Core, "O0", 5).toUtf8();
    m_pFile = ELFWRAP_Open(QString::fromUtf8(Path)) == 0 ? ELF_GetLastOpenedFile() : nullptr;
    ASSERT_NE(m_pFile, nullptr);
    ASSERT_EQ(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, GetParam().Device), 0);
    ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_TARGET_IF, GetParam().TargetIF), 0);
    ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_HOST_IF, OnQemu ? kHostIfIP : kHostIfUSB), 0);
    ASSERT_EQ(m_pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, OnQemu ? m_Qemu.Address().c_str() : ""), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SetConfigParamDone") == 2; }));
  }
  void TearDown() override {
    if (!m_pFile) return;  // skipped
    // The breakpoint table outlives connections: leave it empty.
    m_pDevice->PostSimpleJob(JT_CLEAR_ALL_BPS);
    if (m_pDevice->IsConnected()) {
      m_pDevice->DisconnectAsync();
      EXPECT_TRUE(PumpUntil([&] { return !m_pDevice->IsConnected() && m_Rec.Count("DisconnectDone") > 0; }));
    }
    m_pDevice->CancelAllJobs();
    PumpFor(20);
    ELFWRAP_Close();
    m_Qemu.Kill();
  }

  bool IsQemu() const { return GetParam().Probe == Backend::Qemu; }
  // Accesses that may meet a running target: the emulated probe reads beside
  // the core, a GDB server in all-stop mode only from a halted core, so its
  // callers let the access halt the target (as the default flags do).
  U32 RunningReadFlags() const { return IsQemu() ? static_cast<U32>(MAF_HALT) : 0u; }

  U64 Sym(const char* sName) {
    const U64 Addr = TARGET_FindSymbolAddr(sName);
    EXPECT_NE(Addr, ~0ull) << sName;
    return Addr;
  }

  // Connect, download the program in flash-download brackets, reset halted.
  void ConnectDownloadReset() {
    ASSERT_EQ(m_pDevice->ConnectAsync(CM_DOWNLOAD_RESET), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectDone") + m_Rec.Count("ConnectFailed") > 0; }));
    ASSERT_EQ(m_Rec.Count("ConnectDone"), 1);
    ASSERT_TRUE(m_pDevice->IsConnected());
    int NumWrites = 0;
    for (U32 i = 0; i < ELF_GetNumSegments(m_pFile); ++i) {
      const U64 Size = ELF_GetSegmentFileSize(m_pFile, i);
      if (ELF_GetSegmentType(m_pFile, i) != kPtLoad || Size == 0) {
        continue;
      }
      ASSERT_EQ(m_pDevice->WriteMemAsync(ELF_GetSegmentPhysAddr(m_pFile, i), static_cast<U32>(Size),
                                         ELF_GetSegmentData(m_pFile, i), 0, AW_ANY,
                                         MAF_PRE_SESSION | MAF_FLASH_DL | RunningReadFlags(),
                                         nullptr),
                0);
      ++NumWrites;
    }
    ASSERT_GT(NumWrites, 0);
    ASSERT_EQ(m_pDevice->EndDownloadAsync("basic.elf", DL_PROGRAM_FILE), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("EndDownloadDone") + m_Rec.Count("EndDownloadFailed") > 0; }));
    EXPECT_EQ(m_Rec.Count("WriteMemDone"), NumWrites);
    EXPECT_EQ(m_Rec.Count("EndDownloadDone"), 1);

    Reset();
  }

  void Reset() {
    m_Rec.Clear();
    ASSERT_EQ(m_pDevice->ResetAsync(RM_RESET_HALT), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResetDone") + m_Rec.Count("ResetFailed") > 0; }));
    ASSERT_EQ(m_Rec.Count("ResetDone"), 1);
    EXPECT_EQ(m_Rec.Last("ResetDone")->a, Sym(GetParam().ResetSymbol));
    EXPECT_TRUE(m_pDevice->IsHaltedPublished());
    EXPECT_TRUE(m_pDevice->IsStartStateReached());
  }

  // Resumes the target. Towards a near breakpoint it may have halted again
  // by the time the resume is reported.
  void Run(bool MayHaltAtOnce = false) {
    m_Rec.Clear();
    ASSERT_EQ(m_pDevice->ContinueAsync(GO_USER), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResumeDone") > 0; }));
    EXPECT_EQ(m_Rec.Count("AboutToResume"), 1);
    if (!MayHaltAtOnce) {
      EXPECT_FALSE(m_pDevice->IsHaltedPublished());
    }
  }

  // The probe program open and its core's support plug-in loaded.
  void OpenProbeProgramWithPlugin() {
  ELFWRAP_Close();
  const QByteArray Path = TestSupport::ProgramPath("probe", GetParam().Core, "O0", 5).toUtf8();
  m_pFile = ELFWRAP_Open(QString::fromUtf8(Path)) == 0 ? ELF_GetLastOpenedFile() : nullptr;
  ASSERT_NE(m_pFile, nullptr);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  U32 CoreId = 0;
  ASSERT_EQ(GetDeviceInfo(GetParam().Device, &CoreId), 0);
  {
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());
    ASSERT_EQ(COREHOST_Init(static_cast<I32>(CoreId)), 0);
  }
  }

  bool WaitHalt() {
    return PumpUntil([&] { return m_Rec.Count("HaltDone") > 0; });
  }

  CDevice* m_pDevice = nullptr;
  ELF_FILE* m_pFile = nullptr;
  CRecorder m_Rec;
  TestSupport::CQemuServer m_Qemu;
};

TEST_P(DeviceTarget, ConnectDownloadResetRunHalt) {
  ConnectDownloadReset();
  EXPECT_EQ(m_pDevice->GetPC(), Sym(GetParam().ResetSymbol));
  EXPECT_STRNE(m_pDevice->GetCoreName(), "");
  EXPECT_GT(m_pDevice->GetNumRamAreas(), 0);

  // The session starts: the halted target is reported once.
  m_pDevice->SetSessionStarted();
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_OTHER));

  Run();
  QThread::msleep(30);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->HaltAsync(), 0);
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Count("HaltDone"), 1);
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, m_pDevice->GetPC());
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_OTHER));
  EXPECT_TRUE(m_pDevice->IsHaltedPublished());
  EXPECT_EQ(m_pDevice->GetDebugState(), DEBUG_STATE_HALTED);

  // A synchronous read of the GUI thread while the device thread works.
  U32 Counter = 0;
  U8 aStatus[4] = {1, 1, 1, 1};
  EXPECT_EQ(m_pDevice->ReadMemSync(Sym("g_counter"), nullptr, 4, AW_ANY, 0, reinterpret_cast<U8*>(&Counter), aStatus), 4);
  EXPECT_EQ(aStatus[0], 0);
}

TEST_P(DeviceTarget, RunToMainThenBreakpointAtAFunction) {
  ConnectDownloadReset();
  const U64 Main = Sym("main");
  m_pDevice->SetSessionStarted();
  ASSERT_TRUE(WaitHalt());

  ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_BREAK_SYMBOL_ADDR, static_cast<I64>(Main)), 0);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->RunToAsync(Main), 0);
  ASSERT_TRUE(WaitHalt());
  ASSERT_EQ(m_Rec.Count("RunToSymbolDone"), 1);
  // The run-to-symbol event first, then the halt with reason 3.
  size_t RunToPos = 0;
  size_t HaltPos = 0;
  for (size_t i = 0; i < m_Rec.Events.size(); ++i) {
    if (m_Rec.Events[i].What == "RunToSymbolDone") RunToPos = i;
    if (m_Rec.Events[i].What == "HaltDone") HaltPos = i;
  }
  EXPECT_LT(RunToPos, HaltPos);
  EXPECT_EQ(m_Rec.Last("RunToSymbolDone")->a, Main);
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, Main);
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_RUN_TO));
  EXPECT_EQ(m_pDevice->BpListFind(Main), -1);  // the hidden breakpoint is gone
  EXPECT_EQ(m_pDevice->GetFuncStart(), Main);

  const U64 Add = Sym("Add");
  ASSERT_EQ(m_pDevice->SetBreakpointAsync(Add, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SetBPDone") > 0; }));
  Run(true);
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, Add);
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_USER_BP));
  ASSERT_GE(m_pDevice->BpListFind(Add), 0);
  EXPECT_EQ(m_pDevice->BpListGet(m_pDevice->BpListFind(Add))->HitCnt, 1u);
}

TEST_P(DeviceTarget, DroppedConnectionIsReportedOnce) {
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  Run();
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ExecProbeCmdAsync("EmuDropConnection"), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectionLost") > 0; }));
  PumpFor(200);  // further failing polls raise nothing more
  EXPECT_EQ(m_Rec.Count("ConnectionLost"), 1);
  EXPECT_TRUE(m_pDevice->IsConnectionLost());
  EXPECT_FALSE(m_pDevice->IsHaltedPublished());

  // Resuming is refused; disconnecting works and leaves a clean state.
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ContinueAsync(GO_USER), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResumeFailed") > 0; }));
  ASSERT_EQ(m_pDevice->DisconnectAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("DisconnectDone") > 0; }));
  EXPECT_FALSE(m_pDevice->IsConnected());
  EXPECT_FALSE(m_pDevice->IsConnectionLost());

  // A new connection works again.
  m_Rec.Clear();
  ConnectDownloadReset();
}

// A GDB server that dies while the target runs: the connection is lost,
// reported once.
TEST_P(DeviceTarget, KilledServerIsReportedOnce) {
  if (!IsQemu()) GTEST_SKIP() << "a GDB server only";
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  Run();
  m_Rec.Clear();
  m_Qemu.Kill();
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectionLost") > 0; }));
  PumpFor(200);
  EXPECT_EQ(m_Rec.Count("ConnectionLost"), 1);
  EXPECT_TRUE(m_pDevice->IsConnectionLost());
  ASSERT_EQ(m_pDevice->DisconnectAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("DisconnectDone") > 0; }));
  EXPECT_FALSE(m_pDevice->IsConnected());
}

TEST_P(DeviceTarget, ConnectToAnUnknownDeviceFailsOnce) {
  ASSERT_EQ(m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "NoSuchDevice"), 0);
  ASSERT_EQ(m_pDevice->ConnectAsync(CM_DOWNLOAD_RESET), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectFailed") > 0; }));
  PumpFor(50);
  EXPECT_EQ(m_Rec.Count("ConnectFailed"), 1);
  EXPECT_EQ(m_Rec.Count("ConnectDone"), 0);
  EXPECT_FALSE(m_pDevice->IsConnected());
  EXPECT_FALSE(VEZOVUZE_IsOpen());  // closed again for the next attempt
}

// A breakpoint with a condition is evaluated by the listeners: a false
// answer runs the target on (the hit still counted), a true one reports the
// halt.
TEST_P(DeviceTarget, ConditionalBreakpoint) {
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  ASSERT_TRUE(WaitHalt());
  const U64 Add = Sym("Add");
  ASSERT_EQ(m_pDevice->SetBreakpointAsync(Add, BP_STATE_ON, BP_TYPE_ANY), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("SetBPDone") > 0; }));
  m_pDevice->BpListSetHasCondition(m_pDevice->BpListFind(Add), true);
  struct CCondition : CDeviceEventListener {
    int Num = 0;
    U64 PC = 0;
    void OnDeviceEvalBPCondition(U64 Addr) override {
      ++Num;
      PC = Addr;
    }
  } Cond;
  Run();
  ASSERT_TRUE(PumpUntil([&] { return Cond.Num == 1; }));
  EXPECT_EQ(Cond.PC, Add);
  m_pDevice->SetBPConditionAnswer(Add, false);
  // main reaches Add a second time through Apply.
  ASSERT_TRUE(PumpUntil([&] { return Cond.Num == 2; }));
  EXPECT_EQ(m_Rec.Count("HaltDone"), 0);
  EXPECT_EQ(m_pDevice->BpListGet(m_pDevice->BpListFind(Add))->HitCnt, 2u);
  m_pDevice->SetBPConditionAnswer(Add, true);
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, Add);
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_USER_BP));
}

// A halt before the session has started is not reported; starting the
// session reports the halted target once.
TEST_P(DeviceTarget, HaltBeforeTheSessionStartsIsReportedOnStart) {
  ConnectDownloadReset();
  EXPECT_FALSE(m_pDevice->IsSessionStarted());
  const U64 Add = Sym("Add");
  ASSERT_EQ(m_pDevice->SetBreakpointAsync(Add, BP_STATE_ON, BP_TYPE_ANY), 0);
  Run(true);
  ASSERT_TRUE(PumpUntil([&] { return m_pDevice->IsHaltedPublished(); }));
  PumpFor(30);
  EXPECT_EQ(m_Rec.Count("HaltDone"), 0);
  EXPECT_EQ(m_pDevice->GetPC(), Add);
  m_pDevice->SetSessionStarted();
  ASSERT_TRUE(WaitHalt());
  PumpFor(30);
  EXPECT_EQ(m_Rec.Count("HaltDone"), 1);
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, Add);

  // A halt notification whose PC is no longer the target's is skipped.
  m_Rec.Clear();
  m_pDevice->Notify(JT_HALT, JOB_STATUS_DONE, 0, Add + 2, HALT_OTHER);
  PumpFor(20);
  EXPECT_EQ(m_Rec.Count("HaltDone"), 0);

  // A run-to onto a user breakpoint puts the breakpoint back afterwards.
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->ResetAsync(RM_RESET_HALT), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ResetDone") > 0; }));
  PumpFor(20);
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->RunToAsync(Add), 0);  // the run-to keeps the user breakpoint
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_RUN_TO));
  const int Idx = m_pDevice->BpListFind(Add);
  ASSERT_GE(Idx, 0);
  EXPECT_EQ(m_pDevice->BpListGet(Idx)->State, BP_STATE_ON);
  EXPECT_EQ(m_pDevice->BpListGet(Idx)->HitCnt, 1u);  // its count from before is kept
  // A halt requested on a halted target is done at once without an event,
  // and the next breakpoint hit is still counted as one.
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->HaltAsync(), 0);
  PumpFor(30);
  EXPECT_EQ(m_Rec.Count("HaltDone"), 0);
  const U64 Multiply = Sym("Multiply");
  ASSERT_EQ(m_pDevice->ClearBreakpointAsync(Add), 0);  // main calls Add once more
  ASSERT_EQ(m_pDevice->SetBreakpointAsync(Multiply, BP_STATE_ON, BP_TYPE_ANY), 0);
  Run(true);
  ASSERT_TRUE(WaitHalt());
  EXPECT_EQ(m_Rec.Last("HaltDone")->a, Multiply);
  EXPECT_EQ(m_Rec.Last("HaltDone")->b, static_cast<U64>(HALT_USER_BP));
  EXPECT_EQ(m_pDevice->BpListGet(m_pDevice->BpListFind(Multiply))->HitCnt, 1u);
}

TEST_P(DeviceTarget, RunningMemoryZone) {
  SYSVAR* pZone = &SysVarTable[VAR_MEM_ZONE_RUNNING];
  SYSVAR_SetFromText(pZone, "AHB-AP", false);
  EXPECT_EQ(DEVICE_GetRunningMemZone(nullptr), nullptr);  // not connected
  EXPECT_STREQ(DEVICE_GetRunningMemZone("Zone"), "Zone");
  ConnectDownloadReset();
  EXPECT_EQ(DEVICE_GetRunningMemZone(nullptr), nullptr);  // halted
  m_pDevice->SetSessionStarted();
  Run();
  EXPECT_STREQ(DEVICE_GetRunningMemZone(nullptr), "AHB-AP");
  SYSVAR_SetFromText(pZone, "Default", false);
  EXPECT_EQ(DEVICE_GetRunningMemZone(nullptr), nullptr);
}

// A connect completed by a project hook while no probe is open fails with
// the hook's mode.
TEST_P(DeviceTarget, ConnectCompletionWithoutAProbe) {
  m_pDevice->SetPendingConnectCompletion(CM_ATTACH);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("ConnectFailed") > 0; }));
  EXPECT_EQ(m_Rec.Last("ConnectFailed")->a, static_cast<U64>(CM_ATTACH));
  EXPECT_FALSE(m_pDevice->IsConnected());
}

// Synchronous reads of this thread while the device thread drives the probe
// with its own reads and halt polls: every read is whole and in order.
TEST_P(DeviceTarget, SynchronousReadsBesideTheDeviceThread) {
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  Run();
  const U64 Counter = Sym("g_counter");
  U32 Last = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) {
      ASSERT_EQ(m_pDevice->ReadMemAsync(Counter, 4, 0, AW_ANY, RunningReadFlags(), nullptr), 0);
    }
    U32 Value = 0;
    U8 aStatus[4] = {1, 1, 1, 1};
    ASSERT_EQ(m_pDevice->ReadMemSync(Counter, nullptr, 4, AW_ANY, RunningReadFlags(), reinterpret_cast<U8*>(&Value),
                                     aStatus),
              4);
    ASSERT_EQ(aStatus[0] | aStatus[1] | aStatus[2] | aStatus[3], 0);
    EXPECT_GE(Value, Last);
    Last = Value;
    // Without a status array of the caller's the call uses one of its own.
    ASSERT_EQ(m_pDevice->ReadMemSync(Counter, nullptr, 4, AW_ANY, RunningReadFlags(), reinterpret_cast<U8*>(&Value),
                                     nullptr),
              4);
  }
  // The running program reaches its counting loop.
  EXPECT_TRUE(PumpUntil([&] {
    U32 Value = 0;
    U8 aStatus[4];
    return m_pDevice->ReadMemSync(Counter, nullptr, 4, AW_ANY, RunningReadFlags(), reinterpret_cast<U8*>(&Value),
                                  aStatus) == 4 &&
           Value > Last;
  }));
  EXPECT_FALSE(m_pDevice->IsHaltedPublished());
}

// The device thread stops in order while it is connected and the target
// runs: it clears the probe's breakpoints, closes the probe and ends.
TEST_P(DeviceTarget, ThreadStopsInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ConnectDownloadReset();
        m_pDevice->SetSessionStarted();
        m_pDevice->SetBreakpointAsync(Sym("Multiply"), BP_STATE_ON, BP_TYPE_ANY);
        Run();
        const bool Stopped = m_pDevice->StopAndWait(5000);
        std::exit(Stopped && !VEZOVUZE_IsOpen() && !m_pDevice->IsConnected() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With the core support plug-in loaded, a semihosting request of the
// program goes to the listeners; the answer goes back into the program,
// which runs on past its breakpoint instruction. A GDB server does not stop
// at the program's trap: there the semihosting halt breakpoint stands on the
// function that holds it, and the answer returns from the function.
TEST_P(DeviceTarget, SemihostingRequestIsServedAndTheProgramGoesOn) {
  OpenProbeProgramWithPlugin();
  if (HasFatalFailure()) return;
  struct CSemihosting : CDeviceEventListener {
    int Num = 0;
    U64 Op = 0;
    U64 Arg = 0;
    void OnDeviceSemihostingRequest(U64 a, U64 b) override {
      ++Num;
      Op = a;
      Arg = b;
    }
  } Semihosting;
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  ASSERT_TRUE(WaitHalt());
  if (IsQemu()) {
    const U64 Function = Sym("Semihost");
    ASSERT_EQ(m_pDevice->SetConfigParamAsync(DCP_SEMIHOSTING_BP_ADDR, static_cast<I64>(Function)), 0);
    ASSERT_EQ(m_pDevice->SetBreakpointAsync(Function, static_cast<BP_STATES>(3), BP_TYPE_ANY), 0);
  }
  Run();
  ASSERT_TRUE(PumpUntil([&] { return Semihosting.Num > 0; }));
  EXPECT_EQ(Semihosting.Op, 0x18u);
  EXPECT_EQ(Semihosting.Arg, 0x20026u);
  EXPECT_EQ(m_Rec.Count("HaltDone"), 0);  // a service request is no halt for the windows

  m_pDevice->SetSemihostingResult(7);
  const U64 Result = Sym("g_semihostResult");
  U32 Value = 0;
  ASSERT_TRUE(PumpUntil([&] {
    U8 aStatus[4];
    return m_pDevice->ReadMemSync(Result, nullptr, 4, AW_ANY, RunningReadFlags(),
                                  reinterpret_cast<U8*>(&Value), aStatus) == 4 &&
           Value == 7;
  }));
  EXPECT_FALSE(m_pDevice->IsHaltedPublished());
  EXPECT_EQ(Semihosting.Num, 1);
  {
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());
    COREHOST_Deinit();
  }
}

// An instruction step at the program's semihosting trap does not run the trap into a
// fault: the request goes to the listeners as at a halt there, the step ends once the
// answer is in the program, past the trap, and the target stays halted.
TEST_P(DeviceTarget, AnInstructionStepAtATrapServesItsRequest) {
  if (IsQemu()) GTEST_SKIP() << "a GDB server does not stop at the program's trap";
  OpenProbeProgramWithPlugin();
  if (HasFatalFailure()) return;
  struct CSemihosting : CDeviceEventListener {
    int Num = 0;
    U64 Op = 0;
    void OnDeviceSemihostingRequest(U64 a, U64) override {
      ++Num;
      Op = a;
    }
  } Semihosting;
  ConnectDownloadReset();
  m_pDevice->SetSessionStarted();
  // The trap instruction inside the program's request function.
  const bool IsRiscV = QByteArray(GetParam().Core).startsWith("rv");
  const U64 Func = Sym("Semihost");
  U8 aCode[64] = {};
  ASSERT_EQ(m_pDevice->ReadMemSync(Func & ~1ull, nullptr, sizeof(aCode), AW_ANY, MAF_NO_CACHE, aCode, nullptr),
            static_cast<int>(sizeof(aCode)));
  const QByteArray Code(reinterpret_cast<const char*>(aCode), sizeof(aCode));
  const int At = Code.indexOf(IsRiscV ? QByteArray::fromHex("73001000") : QByteArray::fromHex("abbe"));
  ASSERT_GE(At, 0);
  const U64 Trap = (Func & ~1ull) + static_cast<U64>(At);
  const U32 aIdx[2] = {static_cast<U32>(CORE_GetPCTriloIndex()), IsRiscV ? 10u : 0u};  // PC, then a0 / R0
  const U64 aValues[2] = {Trap, 0x18};
  ASSERT_EQ(m_pDevice->WriteRegsAsync(&aIdx[0], &aValues[0]), 0);
  ASSERT_EQ(m_pDevice->WriteRegsAsync(&aIdx[1], &aValues[1]), 0);
  ASSERT_TRUE(PumpUntil([&] { return m_pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; }));
  m_Rec.Clear();
  ASSERT_EQ(m_pDevice->StepInstAsync(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Semihosting.Num > 0; }));
  EXPECT_EQ(Semihosting.Op, 0x18u);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(m_Rec.Count("StepInstDone"), 0);  // the step waits for the answer
  EXPECT_EQ(m_pDevice->GetPC(), Trap);

  m_pDevice->SetSemihostingResult(7);
  ASSERT_TRUE(PumpUntil([&] { return m_Rec.Count("StepInstDone") > 0; }));
  // Past the trap: ARM's BKPT has 2 bytes, RISC-V's EBREAK 4 (the sequence is not compressed).
  const U64 After = Trap + (IsRiscV ? 4 : 2);
  EXPECT_EQ(m_Rec.Last("StepInstDone")->a, After);
  EXPECT_EQ(m_pDevice->GetPC(), After);
  EXPECT_TRUE(m_pDevice->IsHaltedPublished());
  EXPECT_EQ(m_Rec.Count("ResumeDone"), 0);
  U64 Result = 0;
  {
    CProbeLock Probe;
    Result = VEZOVUZE_ReadReg(aIdx[1]);
  }
  EXPECT_EQ(Result, 7u);
  EXPECT_EQ(Semihosting.Num, 1);
  {
    QMutexLocker Hold(m_pDevice->GetDeviceMutex());
    COREHOST_Deinit();
  }
}

TEST(DeviceProbeList, ProbeInfosAndDeviceInfo) {
  PROBE_LIST_ENTRY aProbes[4];
  std::memset(aProbes, 0, sizeof(aProbes));
  const int Cnt = VEZOVUZE_EMU_GetList(1, aProbes, 4);
  ASSERT_GT(Cnt, 0);
  EXPECT_EQ(DEVICE_ReadProbeInfos(aProbes, Cnt), Cnt);
  EXPECT_STRNE(aProbes[0].acProduct, "");
  EXPECT_EQ(std::strstr(aProbes[0].acFWString, " compiled"), nullptr);
  U32 CoreId = 0;
  EXPECT_EQ(GetDeviceInfo("FE310-G000", &CoreId), 0);
  EXPECT_EQ(CoreId, VEZOVUZE_CORE_RV32);
  EXPECT_EQ(GetDeviceInfo("NoSuchDevice", &CoreId), -1);
  EXPECT_EQ(GetDeviceInfo(nullptr, &CoreId), -1);
  EXPECT_TRUE(DEVICE_IsTraceSampleAdjustDefault());
}

INSTANTIATE_TEST_SUITE_P(Cores, DeviceTarget, ::testing::ValuesIn(kCores),
                         [](const ::testing::TestParamInfo<CoreCase>& Info) {
                           return std::string(Info.param.Core) + (Info.param.Probe == Backend::Qemu ? "_Qemu" : "");
                         });

}  // namespace
