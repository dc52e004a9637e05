// Halt detection and the four stages that decide what a halt means: a user
// breakpoint with hit count and condition, the end of a run-to or source
// step at a hidden breakpoint, a semihosting request, a plain halt.
#include <QThread>

#include <cstring>

#include "platform/coreplugins/CorePluginApi.h"
#include "platform/probe/ProbeApi.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

namespace {
constexpr U32 kHaltPollMs = 50;
constexpr U32 kRunStatePollMs = 5000;
}

bool CDevice::IsTargetHalted() {
  if (!m_IsConnected.load()) {
    return false;
  }
  if (m_IsHaltedDevice.load()) {
    return true;
  }
  if (!IsDeviceThread()) {
    return m_IsHaltedPublished.load();
  }
  const I64 Now = static_cast<I64>(DEVICE_NowMs());
  if (Now - m_LastHaltQueryMs <= static_cast<I64>(kHaltPollMs)) {
    return false;
  }
  m_LastHaltQueryMs = Now;
  CProbeLock Probe;
  return VEZOVUZE_IsHalted() > 0;
}

I32 CDevice::PollTargetHaltStatus(U32 MinQueryIntervalMS) {
  if (!m_IsConnected.load()) {
    return 0;
  }
  const I64 Now = static_cast<I64>(DEVICE_NowMs());
  if (MinQueryIntervalMS > 0 && Now - m_LastHaltQueryMs <= static_cast<I64>(MinQueryIntervalMS)) {
    return -2;
  }
  m_LastHaltQueryMs = Now;
  CProbeLock Probe;
  const int r = VEZOVUZE_IsHalted();
  return r > 0 ? 1 : (r == 0 ? 0 : -1);
}

void CDevice::CheckHandleHalt() {
  // A lost connection ends the polling: only what the user asks for queries the probe
  // again (and logs its failure once per query).
  if (!m_IsRunning.load() || !m_IsConnected.load() || m_IsConnectionLost.load()) {
    return;
  }
  if (m_IsHaltProcessing.load() && !m_IsHaltRequested.load()) {
    return;
  }
  // Probes that tell when the core stops are asked at once; the others at
  // the poll interval.
  const bool IsNoticed = m_IsHaltNoticed.exchange(false);
  const I32 State = PollTargetHaltStatus(IsNoticed ? 0 : kHaltPollMs);
  if (State == -1) {
    OnInvalidHaltStatus();
    m_IsHaltProcessing.store(false);
    return;
  }
  if (State != 1) {
    return;
  }
  m_IsHaltProcessing.store(true);
  m_IsRunning.store(false);
  m_IsHaltedDevice.store(true);
  LogInfoMsg("Target has halted. Evaluating halt conditions...");
  OnStepped();
  if (m_IsHaltRequested.load()) {
    HandleHalt_Step3_SemihostingIRQ(GetPC(), true);
  } else {
    HandleHalt_Step1_EvalBP(GetPC());
  }
}

void CDevice::OnProbeHaltNotice(void* pContext) {
  CDevice* pDevice = static_cast<CDevice*>(pContext);
  pDevice->m_IsHaltNoticed.store(true);
  pDevice->WakeUp();
}

void CDevice::CheckHandleResume(int TargetHaltState) {
  if (!m_IsConnected.load() || m_IsRunning.load() || m_IsHaltProcessing.load()) {
    return;
  }
  if (TargetHaltState == -1) {
    TargetHaltState = PollTargetHaltStatus(kRunStatePollMs);
  }
  if (TargetHaltState == -1) {
    OnInvalidHaltStatus();
  } else if (TargetHaltState == 0) {
    MarkRunning();
  }
}

void CDevice::MarkRunning() {
  m_IsRunning.store(true);
  m_IsHaltedDevice.store(false);
  m_IsHaltedPublished.store(false);
  Notify(JT_CONTINUE, JOB_STATUS_DONE, GO_USER, 0, 0);
}

bool CDevice::TestConnectionLost() {
  if (!m_IsConnected.load()) {
    return false;
  }
  int r;
  {
    CProbeLock Probe;
    r = VEZOVUZE_IsHalted();
  }
  if (r < 0) {
    OnInvalidHaltStatus();
    return true;
  }
  if (r == 0 && !m_IsRunning.load() && !m_IsHaltProcessing.load()) {
    MarkRunning();
  }
  return false;
}

void CDevice::OnInvalidHaltStatus() {
  if (!m_IsConnected.load()) {
    return;
  }
  LogWarnMsg("Invalid connection status received");
  if (m_IsConnectionLost.exchange(true)) {
    return;
  }
  m_IsHaltedPublished.store(false);
  CancelAllJobs();
  DEVEVT_GetPostFunc(DEVEVT_CONNECTION_LOST)(0, 0);
}

void CDevice::HandleHalt_Step1_EvalBP(U64 PC) {
  const int Idx = BpListFind(PC);
  if (Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON) {
    ++m_aBPs[Idx].HitCnt;
    PublishBreakpointTables();
    if (m_aBPs[Idx].HasCondition) {
      DEVEVT_GetPostFunc(DEVEVT_EVAL_BP_CONDITION)(PC, 0);
      return;
    }
    HandleHalt_Step4_Halted();
    return;
  }
  if (Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON_HIDDEN) {
    HandleHalt_Step2_CompleteSrcStep(PC);
    return;
  }
  HandleHalt_Step3_SemihostingIRQ(PC, true);
}

void CDevice::OnDeviceBPConditionEvaluated(U64 PC, bool CondMet) {
  if (!m_IsHaltProcessing.load() || !IsTargetHalted()) {
    return;
  }
  if (CondMet) {
    HandleHalt_Step2_CompleteSrcStep(PC);
    return;
  }
  Continue();
  m_IsHaltProcessing.store(false);
}

void CDevice::HandleHalt_Step2_CompleteSrcStep(U64 PC) {
  const int Idx = BpListFind(PC);
  if (m_IsHaltProcessing.load() && Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON_HIDDEN) {
    CompleteSrcStepOnHiddenBP(PC);
    return;
  }
  HandleHalt_Step3_SemihostingIRQ(PC, true);
}

void CDevice::HandleHalt_Step3_SemihostingIRQ(U64 PC, bool WasRunning) {
  int Code = SEMIHOST_HALT_NONE;
  U64 Value0 = 0;
  U64 Value1 = 0;
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // Requests come also before the session has started: a C library's start-up makes them before main.
  if (PC != ~0ull && pApi && pApi->pfClassifySemihostingHalt) {
    const U64 Where = PC == m_Config.SemihostingBPAddr ? ~0ull : PC;
    Code = pApi->pfClassifySemihostingHalt(Where, &Value0, &Value1, nullptr);
  }
  if (Code == SEMIHOST_HALT_REQUEST || Code == SEMIHOST_HALT_STOPPED) {
    // A reset or a disconnect on its way abandons the request: it stays a plain halt.
    // The flag is set before the queue is looked at (see PostJob).
    m_IsSemihosting.store(true);
    if (IsSessionEndQueued()) {
      m_IsSemihosting.store(false);
      Code = SEMIHOST_HALT_NONE;
    }
  }
  switch (Code) {
    case SEMIHOST_HALT_REQUEST:
      m_WasRunningBeforeSemihosting.store(WasRunning);
      DEVEVT_GetPostFunc(DEVEVT_SEMIHOSTING_REQUEST)(Value0, Value1);
      QThread::yieldCurrentThread();
      m_IsHaltProcessing.store(false);
      return;
    case SEMIHOST_HALT_CONTINUE:
      if (WasRunning) {
        ContinueAsync(GO_USER);
        m_IsHaltProcessing.store(false);
        return;
      }
      break;
    case SEMIHOST_HALT_STOPPED:
      m_WasRunningBeforeSemihosting.store(WasRunning);
      DEVEVT_GetPostFunc(DEVEVT_SEMIHOSTING_REQUEST)(~0ull, 0);
      QThread::yieldCurrentThread();
      break;
    default:
      break;
  }
  HandleHalt_Step4_Halted();
}

void CDevice::OnSemihostingOperationCompleted(U64 ResultCode) {
  // An answer to a request the core no longer waits at (it went on, was reset, or the
  // connection ended) changes nothing: the plug-in would write it into the core's
  // registers wherever the core now stands.
  if (!m_IsSemihosting.exchange(false)) {
    return;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (pApi && pApi->pfOnSemihostingCompleted) {
    pApi->pfOnSemihostingCompleted(static_cast<I32>(ResultCode), static_cast<I32>(ResultCode >> 32));
  }
  if (m_IsInstStepAtSemihosting) {
    FinishInstStepAtSemihosting();
    return;
  }
  if (!m_IsHaltRequested.load()) {
    ContinueAsync(GO_USER);
    return;
  }
  OnStepped();
  HandleHalt_Step4_Halted();
}

void CDevice::OnSemihostingOperationCanceled() { OnSemihostingOperationCompleted(~0ull); }

void CDevice::HandleHalt_Step4_Halted() {
  const U64 PC = GetPC();
  const int Idx = BpListFind(PC);
  const bool IsUserBP = Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON;
  const bool IsHiddenBP = (Idx >= 0 && m_aBPs[Idx].State == BP_STATE_ON_HIDDEN) || m_IsSrcStepEnding;
  const I32 Owner = m_HiddenStopOwner;
  m_IsHaltedDevice.store(true);
  m_IsHaltedPublished.store(true);
  m_IsSteppedSinceTraceRead.store(true);
  LogInfoMsg("Target has halted and all halt conditions were passed");
  ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
  m_HiddenStopOwner = 0;
  // The step is over before its end is told: the GUI thread may take the event at once,
  // and drops a step's end as stale while a step is still in progress.
  m_IsSrcStep.store(false);
  m_IsSrcStepEnding = false;
  if (!IsHiddenBP) {
    if (m_IsSessionStarted.load()) {
      Notify(JT_HALT, JOB_STATUS_DONE, 0, PC, IsUserBP ? HALT_USER_BP : HALT_OTHER);
    }
  } else {
    RestoreReplacedBP();
    if (Owner == JT_STEP_OVER || Owner == JT_STEP_OUT) {
      Notify(Owner, JOB_STATUS_DONE, 0, PC, 0);
    } else if (Owner == JT_RUN_TO) {
      if (PC == m_Config.BreakSymbolAddr) {
        m_IsStartStateReached.store(true);
        m_IsSessionStarted.store(true);
        Notify(JT_RUN_TO, JOB_STATUS_DONE, 0, PC, 0);
      }
      Notify(JT_HALT, JOB_STATUS_DONE, 0, PC, HALT_RUN_TO);
    }
  }
  m_IsHaltProcessing.store(false);
  m_IsHaltRequested.store(false);
}
