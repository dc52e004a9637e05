// The device spine: jobs per second from posting through the device thread
// to delivery of the finished-job event, halt-detection latency on the
// emulated target, and the emulated target's instructions per second with
// and without a breakpoint set.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/ElfReader.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/Device.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEventWorker.h"
#include "target/DeviceEvents.h"
#include "target/SymbolLookup.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tallies finished jobs by kind. The overrides run inside DEVEVT_Drain, which Pump calls on the
// benchmark's own thread, so plain ints do there. The counts only grow; waiters therefore compare
// them with a target computed from an earlier reading.
struct CCounter : CDeviceEventListener {
  int NumDone = 0;
  int NumHalts = 0;
  int NumResumed = 0;
  int NumOther = 0;
  void OnDeviceResetExecStateDone() override { ++NumDone; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumHalts; }
  void OnDeviceResumeDone(RESUME_MODES) override { ++NumResumed; }
  void OnDeviceConnectDone(CONNECT_MODES) override { ++NumOther; }
  void OnDeviceResetDone(U64, RESET_MODES) override { ++NumOther; }
  void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) override { ++NumOther; }
  void OnDeviceSetBPDone(U64) override { ++NumOther; }
  void OnDeviceClearBPDone(U64) override { ++NumOther; }
  void OnDeviceSetConfigParamStrDone(int, const char*) override { ++NumOther; }
};

// Delivers events on this thread (as the script API's synchronous wait does).
bool Pump(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  // The deadline is tested after each drain, even when events keep coming, so a busy queue cannot
  // hold the loop for ever. A condition that already holds returns true without draining anything.
  const auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (DEVEVT_Drain(1000) == 0) {
      QThread::yieldCurrentThread();
    }
    if (Clock::now() > End) {
      return false;
    }
  }
  return true;
}

// Post, run on the device thread, deliver: batches of 1,000 jobs.
void BM_JobRoundTrip(benchmark::State& State) {
  CDevice* pDevice = CDevice::GetInstance();
  CCounter Counter;
  constexpr int kBatch = 1000;
  for (auto _ : State) {
    // NumDone is not cleared between iterations, so the target is relative: the second iteration
    // starts at 1000 and waits for 2000.
    const int Target = Counter.NumDone + kBatch;
    for (int i = 0; i < kBatch; ++i) {
      pDevice->ResetExecStateAsync();
    }
    if (!Pump([&] { return Counter.NumDone >= Target; })) {
      State.SkipWithError("jobs were not delivered");
      break;
    }
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}
BENCHMARK(BM_JobRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the GUI thread's event worker (10 events per 1 ms tick).
void BM_JobRoundTripThroughEventWorker(benchmark::State& State) {
  CDevice* pDevice = CDevice::GetInstance();
  CCounter Counter;
  // Nothing here calls DEVEVT_Drain; the worker delivers the events, and it gets to run only while
  // processEvents below is being called on this thread.
  CDeviceEventWorker Worker;
  // At 10 events a tick, 200 jobs need at least 20 ticks, so the tick pace bounds this figure and
  // not just the device thread.
  constexpr int kBatch = 200;
  for (auto _ : State) {
    const int Target = Counter.NumDone + kBatch;
    for (int i = 0; i < kBatch; ++i) {
      pDevice->ResetExecStateAsync();
    }
    const auto End = Clock::now() + std::chrono::seconds(10);
    while (Counter.NumDone < Target && Clock::now() < End) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}
BENCHMARK(BM_JobRoundTripThroughEventWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connected emulated Cortex-M3 with the basic program, halted at main.
class CTargetSession {
public:
  // Posts the whole start-up sequence as jobs and then waits once for all of it. When the program
  // file does not open it returns early with IsReady false, which callers must check before using
  // the session.
  CTargetSession() {
    m_pDevice = CDevice::GetInstance();
    const QByteArray Path = TestSupport::ProgramPath("basic", "cm3", "O2", 5).toUtf8();
    m_pFile = ELFWRAP_Open(QString::fromUtf8(Path)) == 0 ? ELF_GetLastOpenedFile() : nullptr;
    if (!m_pFile) {
      return;
    }
    m_pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
    m_pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
    m_pDevice->ConnectAsync(CM_DOWNLOAD_RESET);
    for (U32 i = 0; i < ELF_GetNumSegments(m_pFile); ++i) {
      const U64 Size = ELF_GetSegmentFileSize(m_pFile, i);
      // Type 1 is a loadable segment in ELF. Segments with no bytes in the file, such as
      // zero-initialised data alone, have nothing to write. The physical address is used because
      // initialised data is stored at its load address, not where it lives at run time.
      if (ELF_GetSegmentType(m_pFile, i) == 1 && Size) {
        m_pDevice->WriteMemAsync(ELF_GetSegmentPhysAddr(m_pFile, i), static_cast<U32>(Size),
                                 ELF_GetSegmentData(m_pFile, i), 0, AW_ANY, MAF_PRE_SESSION | MAF_FLASH_DL, nullptr);
      }
    }
    m_pDevice->EndDownloadAsync("basic", DL_PROGRAM_FILE);
    m_pDevice->ResetAsync(RM_RESET_HALT);
    // Both conditions matter: an empty queue alone does not say the core has stopped, and a
    // published halt alone could be seen while later jobs still wait.
    Pump([&] { return m_pDevice->FindQueuedJob(JT_ANY, nullptr) < 0 && m_pDevice->IsHaltedPublished(); });
    m_pDevice->SetSessionStarted();
    Main = TARGET_FindSymbolAddr("main");
    Add = TARGET_FindSymbolAddr("Add");
    Unused = TARGET_FindSymbolAddr("Default_Handler");
    // An address of all ones means the symbol has none. Only main is required here.
    IsReady = m_pDevice->IsConnected() && Main != ~0ull;
  }
  // Also runs after an early return from the constructor, which sets m_pDevice first. The program
  // file is closed only after the wait for the disconnect.
  ~CTargetSession() {
    m_pDevice->PostSimpleJob(JT_CLEAR_ALL_BPS);
    m_pDevice->DisconnectAsync();
    Pump([&] { return !m_pDevice->IsConnected(); });
    ELFWRAP_Close();
  }
  bool Resume() {
    // The target is read before the job is posted, so the resume event cannot slip in before the
    // count is taken.
    const int Target = m_Counter.NumResumed + 1;
    m_pDevice->ContinueAsync(GO_USER);
    return Pump([&] { return m_Counter.NumResumed >= Target; });
  }
  // Target is an absolute count that the caller must take before posting the job that causes the
  // halt, usually NumHalts + 1.
  bool WaitHalt(int Target) { return Pump([&] { return m_Counter.NumHalts >= Target; }); }

  CDevice* m_pDevice = nullptr;
  ELF_FILE* m_pFile = nullptr;
  // Built before the constructor body and destroyed after the destructor body, so it is there for
  // the events that both of them pump.
  CCounter m_Counter;
  bool IsReady = false;
  U64 Main = ~0ull;
  U64 Add = ~0ull;
  U64 Unused = ~0ull;
};

// From the halt request to the halt event on this thread.
void BM_HaltRequestToHaltEvent(benchmark::State& State) {
  CTargetSession Session;
  if (!Session.IsReady) {
    State.SkipWithError("no target");
    return;
  }
  for (auto _ : State) {
    // Resuming and the 5 ms of free running stay outside the measured time; only the halt request,
    // its job and the event's delivery are timed.
    State.PauseTiming();
    Session.Resume();
    QThread::msleep(5);
    const int Target = Session.m_Counter.NumHalts + 1;
    State.ResumeTiming();
    Session.m_pDevice->HaltAsync();
    if (!Session.WaitHalt(Target)) {
      State.SkipWithError("no halt event");
      break;
    }
  }
}
BENCHMARK(BM_HaltRequestToHaltEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// A breakpoint hit: from the target halting at it to the halt event. The
// target reaches the breakpoint a few instructions after it resumed, so the
// time from the resume event on is the detection latency.
void BM_BreakpointHitToHaltEvent(benchmark::State& State) {
  CTargetSession Session;
  if (!Session.IsReady) {
    State.SkipWithError("no target");
    return;
  }
  CDevice* pDevice = Session.m_pDevice;
  // Set once for all iterations; each one resets the core and runs it into the same breakpoint
  // again.
  pDevice->SetBreakpointAsync(Session.Main, BP_STATE_ON, BP_TYPE_ANY);
  for (auto _ : State) {
    State.PauseTiming();
    pDevice->ResetAsync(RM_RESET_HALT);
    // The reset job must have left the queue before the halt count is read and timing starts,
    // otherwise its cost would fall into the measured part.
    Pump([&] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
    const int Target = Session.m_Counter.NumHalts + 1;
    State.ResumeTiming();
    // Timing starts at the post of the resume, so the resume job itself is part of the figure.
    pDevice->ContinueAsync(GO_USER);
    if (!Session.WaitHalt(Target)) {
      State.SkipWithError("no halt event");
      break;
    }
  }
}
BENCHMARK(BM_BreakpointHitToHaltEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// Instructions per second of the emulated core while the device polls it.
void RunFree(benchmark::State& State, bool WithBreakpoint) {
  CTargetSession Session;
  if (!Session.IsReady) {
    State.SkipWithError("no target");
    return;
  }
  if (WithBreakpoint) {
    Session.m_pDevice->SetBreakpointAsync(Session.Unused, BP_STATE_ON, BP_TYPE_ANY);
  }
  Session.Resume();
  QThread::msleep(50);
  // A halted core would add no cycles and give a meaningless rate, so the run is given up if the
  // target stopped within the first 50 ms.
  if (Session.m_pDevice->IsHaltedPublished()) {
    State.SkipWithError("the target halted");
    return;
  }
  U64 Instructions = 0;
  for (auto _ : State) {
    const U64 Before = VEZOVUZE_GetCycleCount();
    QThread::msleep(100);
    // Sums the growth of the cycle counter over each 100 ms sleep and takes one cycle as one
    // instruction. kIsRate then divides by the elapsed time: 50,000,000 over ten iterations, about
    // one second, gives roughly 50,000,000 per second.
    Instructions += VEZOVUZE_GetCycleCount() - Before;
  }
  State.counters["inst_per_s"] = benchmark::Counter(static_cast<double>(Instructions), benchmark::Counter::kIsRate);
}
void BM_EmulatedRunNoBreakpoint(benchmark::State& State) { RunFree(State, false); }
void BM_EmulatedRunWithBreakpoint(benchmark::State& State) { RunFree(State, true); }
BENCHMARK(BM_EmulatedRunNoBreakpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_EmulatedRunWithBreakpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // The event worker benchmark needs an application object for its event processing, so this must
  // exist before the benchmarks run.
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The device thread is stopped after the last benchmark and while App still exists.
  CDevice::GetInstance()->StopAndWait(5000);
  return 0;
}
