// The device thread: one pass after another, each looking after the target
// (hand-overs, halt detection, run-state poll) and then running queued jobs.
#include <QCoreApplication>

#include <cstring>

#include "platform/probe/ProbeApi.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeInfo.h"
#include "target/ProbeLock.h"

namespace {
// Runs the device thread: it repeats passes under m_DeviceMutex and sleeps between them until
// woken or timed out. A pass first takes in hand-overs and target state, then picks one job from
// the rings, runs it and completes it, and starts over with the state checks. The upper limit on
// jobs per pass makes the thread release the mutex regularly even when the queue stays full.
// Stopping sets a flag and wakes the thread, which closes the connection itself before it ends.
constexpr int kMaxJobsPerPass = 100;
// Bounds the sleep while connected, because halts and resumes of the target are looked for only
// during a pass.
constexpr int kIdleWaitConnectedMs = 10;
}  // namespace

// The flag keeps a signal that arrives while the thread is busy: the next WaitForWakeUp returns at
// once instead of losing it.
void CDevice::WakeUp() {
  QMutexLocker Lock(&m_WakeMutex);
  m_IsWakeSignaled = true;
  m_WakeCond.wakeOne();
}

bool CDevice::WaitForWakeUp(int TimeoutMs) {
  QMutexLocker Lock(&m_WakeMutex);
  if (!m_IsWakeSignaled) {
    // A negative timeout waits without limit.
    if (TimeoutMs < 0) {
      m_WakeCond.wait(&m_WakeMutex);
    } else {
      m_WakeCond.wait(&m_WakeMutex, static_cast<unsigned long>(TimeoutMs));
    }
  }
  const bool WasSignaled = m_IsWakeSignaled;
  m_IsWakeSignaled = false;  // auto-reset
  return WasSignaled;
}

void CDevice::Stop() {
  // The flag is set before the wake-up, so the woken thread finds it when it tests its loop
  // condition.
  m_Stop.store(true);
  WakeUp();
}

// Returns false on timeout, with the stop still requested and the thread possibly still running.
// Events of the calling thread are processed meanwhile, so handlers may run inside this call.
bool CDevice::StopAndWait(int TimeoutMs) {
  Stop();
  const U64 Start = DEVICE_NowMs();
  while (isRunning()) {
    if (static_cast<int>(DEVICE_NowMs() - Start) > TimeoutMs) {
      return false;
    }
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  return true;
}

void CDevice::StartIfStopped() {
  if (isRunning() && !m_Stop.load()) {
    return;
  }
  // Clearing m_Stop earlier could let the old run() carry on. The caller must not hold
  // m_DeviceMutex here, since run() takes it for its shutdown and wait() would then never return.
  wait();  // a stop on its way ends first
  m_Stop.store(false);
  start(QThread::InheritPriority);
}

void CDevice::InitWorker() {
  m_WorkerThreadId.store(QThread::currentThreadId());
  setPriority(QThread::LowestPriority);
  UpdateTriloLibVersion();
  UpdateTriloLibPath();
  UpdateTriloNumDevices();
  UpdateTriloFuncPtrs();
  VEZOVUZE_SetHaltNotification(&CDevice::OnProbeHaltNotice, this);
}

void CDevice::run() {
  InitWorker();
  while (!m_Stop.load()) {
    int Num;
    {
      QMutexLocker Lock(&m_DeviceMutex);
      Num = ProcessJobs();
    }
    // A full pass may have left jobs queued, so the next one follows without sleeping. While
    // disconnected the sleep has no time limit, and only WakeUp ends it.
    if (Num < kMaxJobsPerPass && !m_Stop.load()) {
      WaitForWakeUp(m_IsConnected.load() ? kIdleWaitConnectedMs : -1);
    }
  }
  QMutexLocker Lock(&m_DeviceMutex);
  ShutDownConnection();
  VEZOVUZE_SetHaltNotification(nullptr, nullptr);
}

void CDevice::ShutDownConnection() {
  if (!m_IsConnected.load()) {
    return;
  }
  StopRecordingsOnExit();
  CProbeLock Probe;
  VEZOVUZE_SWO_DisableTarget(0xFFFFFFFF);
  TRILO_STRACE_Stop(0);
  // With the connection lost, breakpoints and data events are not cleared on the target; trace is
  // still stopped and the library closed.
  if (!m_IsConnectionLost.load()) {
    VEZOVUZE_ClrBPEx(static_cast<int>(VEZOVUZE_HANDLE_ALL));
    VEZOVUZE_ClrDataEvent(VEZOVUZE_HANDLE_ALL);
  }
  InitState();
  VEZOVUZE_Close();
}

int CDevice::ProcessJobs() {
  int Num = 0;
  while (Num < kMaxJobsPerPass && !m_Stop.load()) {
    // These checks run before every job, not once per pass, so a job sees the target state as left
    // by the job before it.
    CheckHandleNotifications();
    CheckHandleHalt();
    PollRunState();
    DEVICE_JOB* pJob = nullptr;
    // The search starts at ring 0 each time, so a job waiting in a lower ring runs before those in
    // higher ones.
    for (int Ring = 0; Ring < DEVICE_NUM_JOB_RINGS && !pJob; ++Ring) {
      JOB_RING& R = m_aRings[Ring];
      DEVICE_JOB* p = &R.aSlots[R.ReadIdx.load()];
      if (IsJobSlot(p)) {
        pJob = p;
        // Marked running before it leaves the ring: a waiter that no longer finds it
        // queued finds it running (WaitForJobOfType).
        m_pRunningJob.store(p);
        R.ReadIdx.store((R.ReadIdx.load() + 1) % DEVICE_JOB_RING_SIZE);
      }
    }
    if (!pJob) {
      break;
    }
    RunJob(pJob);
    m_pRunningJob.store(nullptr);
    ++Num;
  }
  return Num;
}

// Looks for a resume only while the target counts as halted and no halt is being processed.
void CDevice::PollRunState() {
  if (!m_IsConnected.load() || m_IsConnectionLost.load() || m_IsRunning.load() || m_IsHaltProcessing.load()) {
    return;
  }
  CheckHandleResume(-1);
}

void CDevice::RunJob(DEVICE_JOB* pJob) {
  if (!DEVICE_IsJobPending(pJob)) {
    FreeJob(pJob);  // cancelled
    return;
  }
  m_NumJobsRun.fetch_add(1);
  I32 rc;
  if (!IsValidJob(pJob)) {
    rc = -1;  // never run without its required buffer
  } else {
    const int Pre = PrepareJob(pJob);
    // A result of 1 from PrepareJob means the job is done without being executed; any other
    // nonzero value fails it.
    rc = Pre == 1 ? 0 : (Pre != 0 ? -1 : ExecuteJob(pJob));
  }
  CompleteJob(pJob, rc);
  DEVICE_ClearJobPending(pJob);
}

int CDevice::PrepareJob(DEVICE_JOB* pJob) {
  const I32 Type = pJob->Type;
  if (Type == JT_HALT && IsTargetHalted()) {
    // Nothing to halt: the next halt is not the user's.
    m_IsHaltRequested.store(false);
    return 1;
  }
  // Run control changes the target state, so what is still queued in rings 2 and 1 is cancelled;
  // ring 0 is kept. A halt of an already halted target has returned above and cancels nothing.
  if (Type == JT_RESET || Type == JT_HALT || Type == JT_CONTINUE || DEVICE_IsStepJob(Type)) {
    CancelQueuedJobs(2, JT_ANY);
    CancelQueuedJobs(1, JT_ANY);
  } else if (Type == JT_START_HSS) {
    CancelQueuedJobs(1, JT_READ_HSS);
  } else if (Type == JT_START_POWER_TRACE) {
    CancelQueuedJobs(1, JT_READ_POWER_TRACE);
  }
  return 0;
}

I32 CDevice::ExecuteJob(DEVICE_JOB* j) {
  U64* p = j->aParam;
  switch (j->Type) {
    case JT_CONNECT: {
      return Connect(static_cast<CONNECT_MODES>(p[0])) < 0 ? -1 : 0;
    }
    case JT_DISCONNECT: return Disconnect();
    case JT_RESET: return Reset(static_cast<RESET_MODES>(p[0]));
    case JT_HALT: return Halt();
    case JT_CONTINUE: return Continue();
    case JT_RUN_TO: return RunTo(p[0]);
    case JT_EXEC_TRILO_CMD: {
      const int r = ExecTriloCmd(static_cast<const char*>(j->apBuf[0]), j->aBufSize[1],
                                 static_cast<char*>(j->apBuf[1]), 1);
      j->aResult[0] = static_cast<U64>(static_cast<I64>(r));
      return r < 0 ? -1 : 0;
    }
    case JT_END_DOWNLOAD: {
      int r = EndDownload(p[1] != 0);
      if (r >= 0 && m_IsDownloadWriteShort) {
        // The detailed code goes to aResult[0], sign-extended to 64 bits, while the job itself
        // returns -1. Returning -3 directly would make CompleteJob drop the job without a done
        // event.
        r = -3;  // the program/erase phase failed: the target took less than the download gave
        m_LastDownloadResult = r;
        LogWarnMsg("EndDownload: a write of the download stopped short");
      }
      m_IsDownloadWriteShort = false;
      j->aResult[0] = static_cast<U64>(static_cast<I64>(r));
      return r < 0 ? -1 : 0;
    }
    case JT_READ_MEM: case JT_WRITE_MEM: case JT_WRITE_MEM_MULTIPLE: case JT_READ_REGS: case JT_WRITE_REGS:
    case JT_READ_SYS_REG: case JT_WRITE_SYS_REG:
      return ExecuteMemAccessJob(j);
    case JT_CONFIGURE: return Configure(static_cast<const char*>(j->apBuf[0]));
    case JT_SET_CONFIG_PARAM:
      // A text buffer takes precedence; without one the number in the second parameter is used.
      if (j->apBuf[0] && j->aBufSize[0] > 0) {
        return SetConfigParamStr(static_cast<I32>(p[0]), static_cast<const char*>(j->apBuf[0]));
      }
      return SetConfigParam(static_cast<I32>(p[0]), static_cast<I64>(p[1]));
    case JT_GET_DEVICE_INFO: {
      U32 CoreId = 0;
      const int r = GetDeviceInfo(static_cast<const char*>(j->apBuf[0]), &CoreId);
      j->aResult[1] = CoreId;
      return r;
    }
    case JT_RESET_EXEC_STATE: ResetExecState(); return 0;
    case JT_SET_EXEC_STATE: {
      // SetExecState takes byte pointers for these two, so they pass through locals and are
      // written back to the 64-bit parameters afterwards.
      U8 s1 = static_cast<U8>(p[1]);
      U8 s3 = static_cast<U8>(p[3]);
      const int r = SetExecState(&p[0], &s1, &p[2], &s3);
      p[1] = s1;
      p[3] = s3;
      return r;
    }
    default: {
      I32 r = -1;
      // Each helper returns true if the job type is its own and leaves the outcome in r; the first
      // match ends the search.
      if (ExecuteBreakpointJob(j, &r) || ExecuteStepJob(j, &r) || ExecuteRecordingJob(j, &r)) {
        return r;
      }
      LogDebugMsg("%s: not available on this device", DEVICE_GetJobName(j->Type));
      return -1;
    }
  }
}

void CDevice::CompleteJob(DEVICE_JOB* pJob, I32 rc) {
  const I32 Type = pJob->Type;
  // Exactly -1 is a failure, anything lower is dropped, and zero or above is done: -1 is counted
  // and may be reported, -2 is freed silently.
  pJob->Status = rc == -1 ? JOB_STATUS_FAILED : (rc < 0 ? JOB_STATUS_DROPPED : JOB_STATUS_DONE);
  if (pJob->Status == JOB_STATUS_FAILED && Type >= 0 && Type < JT_LAST) {
    m_aNumFailed[Type].fetch_add(1);
  }
  if (pJob->Status == JOB_STATUS_DROPPED) {
    FreeJob(pJob);
    return;
  }
  if (Type == JT_RESET || DEVICE_IsStepJob(Type)) {
    pJob->aResult[0] = GetPC();
  }
  // A step that goes on at a hidden breakpoint, or waits at a semihosting trap, ends later.
  const bool EndsLater = DEVICE_IsStepJob(Type) && rc == 1;
  if (Type == JT_HALT || Type == JT_RUN_TO || EndsLater || IsJobMuted(Type)) {
    FreeJob(pJob);
    return;
  }
  if (Type == JT_WRITE_REGS) {
    OnStepped();
  }
  // The record is not freed here, because the event carries it on with its status and results.
  DEVEVT_PostJobDone(pJob);
}

void CDevice::CheckHandleNotifications() {
  // The exchange takes the value and empties the mailbox in one step, so a hand-over is processed
  // once even if another is posted meanwhile.
  const I64 ConnectMode = m_MbConnect.exchange(-1);
  if (ConnectMode != -1) {
    FinishConnect(static_cast<CONNECT_MODES>(ConnectMode));
    CProbeLock Probe;
    const bool IsConnected = VEZOVUZE_IsConnected() != 0;
    Notify(JT_CONNECT, IsConnected ? JOB_STATUS_DONE : JOB_STATUS_FAILED, static_cast<U64>(ConnectMode), GetPC(), 0);
  }
  const I64 ResetMode = m_MbReset.exchange(-1);
  if (ResetMode != -1) {
    FinishReset(static_cast<RESET_MODES>(ResetMode));
    Notify(JT_RESET, JOB_STATUS_DONE, static_cast<U64>(ResetMode), GetPC(), 0);
  }
  const U64 Cond = m_MbBPCond.exchange(DEVICE_MAILBOX_EMPTY);
  if (Cond != DEVICE_MAILBOX_EMPTY) {
    // Bit 0 carries the outcome of the condition and the other bits the address: 0x08000101 means
    // address 0x08000100 with the condition true.
    OnDeviceBPConditionEvaluated(Cond & ~1ull, (Cond & 1) != 0);
  }
  const U64 Result = m_MbSemihosting.exchange(DEVICE_SEMIHOSTING_EMPTY);
  if (Result != DEVICE_SEMIHOSTING_EMPTY) {
    OnSemihostingOperationCompleted(Result);
  }
}
