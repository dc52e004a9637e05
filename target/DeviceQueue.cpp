// The job rings of the device object: posting, finding, waiting, cancelling,
// releasing, notifications and the posting wrappers.
#include <QCoreApplication>
#include <QString>

#include <cstring>

#include "base/Log.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceMemAccess.h"

namespace {

// The acquire load pairs with the release store in StoreType: whoever sees a type other than
// JT_NONE also sees the rest of the record written before it. The const_cast is there because the
// atomic_ref needs a non-const object; nothing is written.
inline I32 LoadType(const DEVICE_JOB* pJob) {
  return std::atomic_ref<I32>(const_cast<DEVICE_JOB*>(pJob)->Type).load(std::memory_order_acquire);
}
// Has to be the last write to a record, both when a slot is filled and when it is freed, since
// other threads judge the slot by its type word.
inline void StoreType(DEVICE_JOB* pJob, I32 Type) {
  std::atomic_ref<I32>(pJob->Type).store(Type, std::memory_order_release);
}
inline U32 LoadFlags(const DEVICE_JOB* pJob) {
  return std::atomic_ref<U32>(const_cast<DEVICE_JOB*>(pJob)->Flags).load(std::memory_order_acquire);
}
// Clears the one bit atomically and keeps the other flags, such as JOB_FLAG_POSTED_HALTED.
// WaitForJob polls this bit, so clearing it ends the wait for the job.
inline void ClearPending(DEVICE_JOB* pJob) {
  std::atomic_ref<U32>(pJob->Flags).fetch_and(~JOB_FLAG_PENDING, std::memory_order_acq_rel);
}

}  // namespace

bool DEVICE_IsJobPending(const DEVICE_JOB* pJob) { return (LoadFlags(pJob) & JOB_FLAG_PENDING) != 0; }
void DEVICE_ClearJobPending(DEVICE_JOB* pJob) { ClearPending(pJob); }

// Takes over the job's buffers in any case: on success they move into the ring slot with the
// copied record, on refusal they are freed here. The caller must not free them after the call.
// Returns 0 or -1; pRing and pSlot are written on success only and give WaitForJob its arguments.
I32 CDevice::PostJob(const DEVICE_JOB* pJob, int* pRing, U32* pSlot) {
  if (!pJob || pJob->Type <= JT_NONE || pJob->Type >= JT_LAST) {
    if (pJob) {
      DEVICE_FreeJobBuffers(const_cast<DEVICE_JOB*>(pJob));
    }
    return -1;
  }
  const I32 Type = pJob->Type;
  // A job that cannot run without its buffer would block its ring: refuse it now.
  if (DEVICE_JobNeedsBuffer0(Type) && !pJob->apBuf[0]) {
    DEVICE_FreeJobBuffers(const_cast<DEVICE_JOB*>(pJob));
    LogWarning(QString::asprintf("Job %s not scheduled. Required parameter missing.", DEVICE_GetJobName(Type)));
    return -1;
  }
  const int Ring = DEVICE_GetJobQueue(Type);
  JOB_RING& R = m_aRings[Ring];
  // A reset or the end of the connection abandons the semihosting request the core
  // waits at: no answer reaches the core from now on. The flag is cleared again once
  // the job is in its ring, so that a request the worker raises meanwhile, without
  // seeing the job yet, is abandoned too (the worker sets the flag before it looks).
  const bool EndsRequest = Type == JT_DISCONNECT || Type == JT_RESET;
  if (EndsRequest) {
    m_IsSemihosting.store(false);
  }
  U32 Slot;
  {
    // Stamp and copy under the mutex; the type word is written last, so the
    // worker never sees a half-written record.
    QMutexLocker Lock(&m_PostMutex);
    Slot = R.WriteIdx;
    DEVICE_JOB* pDest = &R.aSlots[Slot];
    // An occupied slot at the write index means that the ring is full. The mutex is released
    // first, so that freeing the buffers and logging do not hold up other posting threads.
    if (LoadType(pDest) != JT_NONE) {
      Lock.unlock();
      DEVICE_FreeJobBuffers(const_cast<DEVICE_JOB*>(pJob));
      LogWarning(QString::asprintf("Job %s not scheduled. Queue is full.", DEVICE_GetJobName(Type)));
      return -1;
    }
    DEVICE_JOB Copy = *pJob;
    // The type goes in as JT_NONE with the bulk copy, which keeps the slot looking free until
    // StoreType publishes it.
    Copy.Type = JT_NONE;
    Copy.Queue = Ring;
    // The number lets WaitForJob tell this job from a later one of the same type in the same slot.
    Copy.SeqNo = m_SeqCounter.fetch_add(1);
    Copy.Flags |= JOB_FLAG_PENDING;
    std::memcpy(static_cast<void*>(pDest), &Copy, sizeof(Copy));
    StoreType(pDest, Type);
    R.WriteIdx = (Slot + 1) % DEVICE_JOB_RING_SIZE;
  }
  if (DEVICE_IsStepJob(Type)) {
    m_NumStepJobsPosted.fetch_add(1);
  }
  if (EndsRequest) {
    m_IsSemihosting.store(false);
  }
  if (pRing) {
    *pRing = Ring;
  }
  if (pSlot) {
    *pSlot = Slot;
  }
  DEVEVT_PostJobPosted(Type);
  // Comes after the job is in its ring; a worker woken earlier could find nothing and go back to
  // sleep.
  WakeUp();
  return 0;
}

// Number of jobs between the read and the write index. Adding the ring size before the subtraction
// keeps the unsigned value from wrapping: with the read index on the last slot and the write index
// at 2 the result is 3.
U32 CDevice::QueuedCount(int Ring) {
  JOB_RING& R = m_aRings[Ring];
  QMutexLocker Lock(&m_PostMutex);
  const U32 ReadIdx = R.ReadIdx.load();
  const U32 Cnt = (R.WriteIdx + DEVICE_JOB_RING_SIZE - ReadIdx) % DEVICE_JOB_RING_SIZE;
  // Equal indexes with an occupied slot under them: the ring is full.
  if (Cnt == 0 && LoadType(&R.aSlots[ReadIdx]) != JT_NONE) {
    return DEVICE_JOB_RING_SIZE;
  }
  return Cnt;
}

// Returns the slot index of the first match in ring order, or -1. The filter selects the rings: 0
// to 2 name one ring, 3 means the ring that the type belongs to, and 4 or a null pointer searches
// them all. On a match the filter variable is overwritten with the ring found, so it has to be set
// again before another search.
I32 CDevice::FindQueuedJob(I32 Type, I32* pRingFilter) {
  const I32 Filter = pRingFilter ? *pRingFilter : 4;
  for (int Ring = 0; Ring < DEVICE_NUM_JOB_RINGS; ++Ring) {
    if ((Filter == 3 && Ring != DEVICE_GetJobQueue(Type)) || (Filter >= 0 && Filter <= 2 && Ring != Filter)) {
      continue;
    }
    JOB_RING& R = m_aRings[Ring];
    const U32 Cnt = QueuedCount(Ring);
    // The walk runs without the mutex. A slot that is released meanwhile reads as JT_NONE and is
    // skipped.
    for (U32 n = 0, i = R.ReadIdx.load(); n < Cnt; ++n, i = (i + 1) % DEVICE_JOB_RING_SIZE) {
      const I32 t = LoadType(&R.aSlots[i]);
      if (t != JT_NONE && (t == Type || Type == JT_ANY)) {
        if (pRingFilter) {
          *pRingFilter = Ring;
        }
        return static_cast<I32>(i);
      }
    }
  }
  return -1;
}

bool CDevice::IsSessionEndQueued() {
  return FindQueuedJob(JT_DISCONNECT, nullptr) >= 0 || FindQueuedJob(JT_RESET, nullptr) >= 0;
}

bool CDevice::IsRunControlJobQueued(I32 Type) {
  if (Type == JT_ANY_STEP) {
    // Relies on the step types being consecutive in the enumeration, from JT_STEP_INST to
    // JT_STEP_OUT.
    for (I32 t = JT_STEP_INST; t <= JT_STEP_OUT; ++t) {
      I32 Ring = 0;
      if (FindQueuedJob(t, &Ring) >= 0) {
        return true;
      }
    }
    return false;
  }
  I32 Ring = 3;
  return FindQueuedJob(Type, &Ring) >= 0;
}

bool CDevice::IsDisconnectPending() {
  const DEVICE_JOB* pRunning = m_pRunningJob.load();
  // The worker takes a job off its ring before running it, so the queue alone would miss a
  // disconnect that is under way.
  return IsRunControlJobQueued(JT_DISCONNECT) || (pRunning != nullptr && LoadType(pRunning) == JT_DISCONNECT);
}

// Polls until the job is done and returns its sequence number. Returns 0 for a ring or slot out of
// range, and -1 when the worker has stopped or the time is up. A timeout of -1 selects the default
// for the job type.
I64 CDevice::WaitForJob(int Ring, U32 Slot, bool ProcessEvents, I32 TimeoutMs) {
  if (Slot >= DEVICE_JOB_RING_SIZE || Ring < 0 || Ring >= DEVICE_NUM_JOB_RINGS) {
    LogWarning("Job not scheduled. Queue is full.");
    return 0;
  }
  DEVICE_JOB* pJob = &m_aRings[Ring].aSlots[Slot];
  // Type and sequence number identify the job from here on; the slot itself may be freed and
  // filled again during the wait.
  const I32 Type = LoadType(pJob);
  const I64 SeqNo = static_cast<I64>(pJob->SeqNo);
  const U64 Start = DEVICE_NowMs();
  const I64 Timeout = TimeoutMs == -1 ? DEVICE_GetJobTimeout(Type) : TimeoutMs;
  for (;;) {
    // A slot that was released or reused holds no longer our job.
    const bool IsOurs = LoadType(pJob) == Type && static_cast<I64>(pJob->SeqNo) == SeqNo;
    // For a step job the wait goes on while m_IsSrcStep is set, even if the slot is already done:
    // a source step is finished only when that flag falls.
    if ((!IsOurs || !DEVICE_IsJobPending(pJob)) && !(DEVICE_IsStepJob(Type) && m_IsSrcStep.load())) {
      return SeqNo;
    }
    // Without a running worker nobody would clear the pending bit, and the loop would only end by
    // its timeout.
    if (!isRunning() || m_Stop.load()) {
      return -1;
    }
    if (static_cast<I64>(DEVICE_NowMs() - Start) > Timeout) {
      LogWarning(QString::asprintf("Timeout while waiting for Job %s", DEVICE_GetJobName(Type)));
      return -1;
    }
    // Event handlers run inside this call, so state that the caller looked at before the wait may
    // have changed afterwards.
    if (ProcessEvents) {
      QCoreApplication::processEvents();
    }
    QThread::yieldCurrentThread();
  }
}

I64 CDevice::WaitForJobOfType(I32 Type, bool ProcessEvents, I32 TimeoutMs) {
  I32 Ring = 4;
  const I32 Slot = FindQueuedJob(Type, &Ring);
  if (Slot < 0) {
    return WaitForRunningJobOfType(Type, ProcessEvents, TimeoutMs);
  }
  const DEVICE_JOB* pJob = &m_aRings[Ring].aSlots[Slot];
  // The slot was found without a lock, so it is checked again; the job may have finished since. A
  // result of 1 means that there is nothing to wait for.
  if (!IsValidJob(pJob) || LoadType(pJob) != Type || !DEVICE_IsJobPending(pJob)) {
    return 1;
  }
  return WaitForJob(Ring, static_cast<U32>(Slot), ProcessEvents, TimeoutMs);
}

// The worker takes a job off its ring before running it: a job of the type that it is
// running now was posted before any still queued and is waited for in the same way (a
// register write, say, whose caller then reads the PC it set). 1 when none is running.
I64 CDevice::WaitForRunningJobOfType(I32 Type, bool ProcessEvents, I32 TimeoutMs) {
  DEVICE_JOB* pJob = m_pRunningJob.load();
  // The device thread must not wait for the job it is running itself: the job could not finish
  // before the wait ended.
  if (pJob == nullptr || IsDeviceThread() || LoadType(pJob) != Type || !DEVICE_IsJobPending(pJob)) {
    return 1;
  }
  for (int Ring = 0; Ring < DEVICE_NUM_JOB_RINGS; ++Ring) {
    const DEVICE_JOB* pBase = m_aRings[Ring].aSlots;
    // Turns the pointer back into ring and slot index. A pointer five records past the start of a
    // ring gives slot 5.
    if (pJob >= pBase && pJob < pBase + DEVICE_JOB_RING_SIZE) {
      return WaitForJob(Ring, static_cast<U32>(pJob - pBase), ProcessEvents, TimeoutMs);
    }
  }
  return 1;
}

bool CDevice::IsJobSlot(const DEVICE_JOB* pJob) const {
  // Compares addresses as integers, because ordering pointers into different arrays is not defined
  // in C++. The remainder test rejects addresses inside a record; the job is dereferenced only
  // after its address has passed.
  auto InArray = [pJob](const DEVICE_JOB* pBase) {
    const auto p = reinterpret_cast<uintptr_t>(pJob);
    const auto b = reinterpret_cast<uintptr_t>(pBase);
    return p >= b && p < b + sizeof(DEVICE_JOB) * DEVICE_JOB_RING_SIZE && (p - b) % sizeof(DEVICE_JOB) == 0;
  };
  if (!pJob) {
    return false;
  }
  bool IsSlot = InArray(m_aNotifications);
  for (int i = 0; i < DEVICE_NUM_JOB_RINGS && !IsSlot; ++i) {
    IsSlot = InArray(m_aRings[i].aSlots);
  }
  return IsSlot && LoadType(pJob) != JT_NONE;
}

// On top of being an occupied slot, the job must have its buffer 0 if its type needs one.
bool CDevice::IsValidJob(const DEVICE_JOB* pJob) const {
  return IsJobSlot(pJob) && (!DEVICE_JobNeedsBuffer0(LoadType(pJob)) || pJob->apBuf[0] != nullptr);
}

void CDevice::FreeJobParams(DEVICE_JOB* pJob) {
  if (IsValidJob(pJob)) {
    DEVICE_FreeJobBuffers(pJob);
  }
}

// Accepts ring slots and notification slots alike; a pointer to anything else, or to a slot
// already free, is ignored.
void CDevice::FreeJob(DEVICE_JOB* pJob) {
  if (!IsJobSlot(pJob)) {
    return;
  }
  DEVICE_FreeJobBuffers(pJob);
  DEVICE_JOB Zero;
  std::memset(&Zero, 0, sizeof(Zero));
  // Clears the record from behind the type word, which must therefore be its first member. The
  // type follows last: as soon as it reads JT_NONE, PostJob may fill the slot again.
  std::memcpy(reinterpret_cast<char*>(pJob) + sizeof(I32), reinterpret_cast<const char*>(&Zero) + sizeof(I32),
              sizeof(DEVICE_JOB) - sizeof(I32));
  StoreType(pJob, JT_NONE);
  m_NumJobsReleased.fetch_add(1);
}

void CDevice::Notify(I32 Type, I32 Status, U64 Param0, U64 Result0, U64 Result1) {
  DEVICE_JOB Job = DEVICE_MakeJob(Type);
  Job.Status = Status;
  Job.aParam[0] = Param0;
  Job.aResult[0] = Result0;
  Job.aResult[1] = Result1;
  PostNotification(&Job);
}

// Copies the record into the next notification slot and posts a pointer to that slot. The copy is
// shallow, so buffer pointers go along with it. Muted types and types out of range are dropped
// silently.
void CDevice::PostNotification(const DEVICE_JOB* pJob) {
  if (!pJob || pJob->Type <= JT_NONE || pJob->Type >= JT_LAST || IsJobMuted(pJob->Type)) {
    return;
  }
  DEVICE_JOB* pDest;
  {
    QMutexLocker Lock(&m_NotifyMutex);
    pDest = &m_aNotifications[m_NotifyWriteIdx];
    // Advancing the index under the mutex gives concurrent notifiers different slots; the copy
    // itself happens outside the lock.
    m_NotifyWriteIdx = (m_NotifyWriteIdx + 1) % DEVICE_JOB_RING_SIZE;
  }
  DEVICE_JOB Copy = *pJob;
  const I32 Type = Copy.Type;
  Copy.Type = JT_NONE;
  std::memcpy(static_cast<void*>(pDest), &Copy, sizeof(Copy));
  StoreType(pDest, Type);
  m_NumNotifications.fetch_add(1);
  DEVEVT_PostJobDone(pDest);
}

// Only withdraws the pending bit. The jobs keep their slots and the ring indexes do not move, so
// the order in the ring stays intact, while a thread in WaitForJob sees its job as done. The
// running job is not looked for here.
int CDevice::CancelQueuedJobs(int Ring, I32 Type) {
  JOB_RING& R = m_aRings[Ring];
  const U32 Num = QueuedCount(Ring);
  int Cnt = 0;
  for (U32 n = 0, i = R.ReadIdx.load(); n < Num; ++n, i = (i + 1) % DEVICE_JOB_RING_SIZE) {
    DEVICE_JOB* pJob = &R.aSlots[i];
    const I32 t = LoadType(pJob);
    // Testing the bit keeps a job that was cancelled before from being counted twice.
    if (t != JT_NONE && (Type == JT_ANY || t == Type) && DEVICE_IsJobPending(pJob)) {
      ClearPending(pJob);
      ++Cnt;
    }
  }
  m_NumJobsCanceled.fetch_add(static_cast<U64>(Cnt));
  return Cnt;
}

int CDevice::CancelAllJobs() {
  int Cnt = 0;
  for (int Ring = 0; Ring < DEVICE_NUM_JOB_RINGS; ++Ring) {
    Cnt += CancelQueuedJobs(Ring, JT_ANY);
  }
  return Cnt;
}

void CDevice::SetJobMuted(I32 Type, bool IsMuted) {
  if (Type >= 0 && Type < JT_LAST) {
    m_abMuted[Type].store(IsMuted ? 1 : 0);
  }
}

bool CDevice::IsJobMuted(I32 Type) const { return Type >= 0 && Type < JT_LAST && m_abMuted[Type].load() != 0; }

U32 CDevice::GetNumJobsFailed(I32 Type) const {
  return Type >= 0 && Type < JT_LAST ? m_aNumFailed[Type].load() : 0;
}

// ---------------------------------------------------------------------------
// Posting wrappers

I32 CDevice::PostSimpleJob(I32 Type) {
  DEVICE_JOB Job = DEVICE_MakeJob(Type);
  return PostJob(&Job);
}

I32 CDevice::ConnectAsync(CONNECT_MODES Mode) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CONNECT);
  Job.aParam[0] = static_cast<U64>(Mode);
  return PostJob(&Job);
}

I32 CDevice::DisconnectAsync() { return PostSimpleJob(JT_DISCONNECT); }

I32 CDevice::ResetAsync(RESET_MODES Mode) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_RESET);
  Job.aParam[0] = static_cast<U64>(Mode);
  return PostJob(&Job);
}

I32 CDevice::ContinueAsync(RESUME_MODES Mode) {
  // Announced before the job is posted, so the announcement precedes anything the worker does for
  // it.
  DEVEVT_PostAboutToResume(Mode);
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CONTINUE);
  Job.aParam[0] = static_cast<U64>(Mode);
  return PostJob(&Job);
}

I32 CDevice::HaltAsync() {
  // Set before posting, so the request is visible no later than the job itself.
  m_IsHaltRequested.store(true);
  return PostSimpleJob(JT_HALT);
}

I32 CDevice::RunToAsync(U64 Addr) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_RUN_TO);
  Job.aParam[0] = Addr;
  return PostJob(&Job);
}

I32 CDevice::StepInstAsync() {
  DEVEVT_PostAboutToStep();
  return PostSimpleJob(JT_STEP_INST);
}

I32 CDevice::StepOutAsync() {
  DEVEVT_PostAboutToStep();
  return PostSimpleJob(JT_STEP_OUT);
}

I32 CDevice::ExecProbeCmdAsync(const char* sCmd) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_EXEC_TRILO_CMD);
  if (sCmd && *sCmd) {
    DEVICE_SetJobParam(&Job, 0, static_cast<U32>(std::strlen(sCmd)), sCmd);
  }
  DEVICE_AllocJobParam(&Job, 1, 512);
  return PostJob(&Job);
}

I32 CDevice::ResetExecStateAsync() { return PostSimpleJob(JT_RESET_EXEC_STATE); }

I32 CDevice::SetExecStateAsync(U64 PC, U8 PCKnown, U64 SP, U8 SPKnown) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_EXEC_STATE);
  Job.aParam[0] = PC;
  Job.aParam[1] = PCKnown;
  Job.aParam[2] = SP;
  Job.aParam[3] = SPKnown;
  return PostJob(&Job);
}

I32 CDevice::GetDeviceInfoAsync(const char* sDeviceName) {
  if (!sDeviceName || !*sDeviceName) {
    LogWarning("Invalid device name supplied to function GetDeviceInfo.");
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_GET_DEVICE_INFO);
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(std::strlen(sDeviceName)), sDeviceName);
  return PostJob(&Job);
}

// Numeric form of the parameter job: the value travels in aParam[1] and no buffer is attached.
// SetConfigParamStrAsync posts the same type with the text in buffer 0 instead.
I32 CDevice::SetConfigParamAsync(I32 Id, I64 Value) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_CONFIG_PARAM);
  Job.aParam[0] = static_cast<U64>(Id);
  Job.aParam[1] = static_cast<U64>(Value);
  return PostJob(&Job);
}

I32 CDevice::SetConfigParamStrAsync(I32 Id, const char* sValue) {
  if (!sValue) {
    LogWarning("Invalid configuration parameter string value");
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_CONFIG_PARAM);
  Job.aParam[0] = static_cast<U64>(Id);
  // The length counts the terminating zero, so even an empty string yields a buffer of one byte.
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(std::strlen(sValue)) + 1, sValue);
  return PostJob(&Job);
}

I32 CDevice::ConfigureAsync(const char* sXml) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CONFIGURE);
  if (sXml && *sXml) {
    DEVICE_SetJobParam(&Job, 0, static_cast<U32>(std::strlen(sXml)), sXml);
  }
  return PostJob(&Job);
}

I32 CDevice::SetBreakpointAsync(U64 Addr, BP_STATES State, BP_TYPES Type) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_BP);
  Job.aParam[0] = Addr;
  Job.aParam[1] = static_cast<U64>(State);
  Job.aParam[2] = static_cast<U64>(Type);
  return PostJob(&Job);
}

I32 CDevice::ClearBreakpointAsync(U64 Addr) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CLEAR_BP);
  Job.aParam[0] = Addr;
  return PostJob(&Job);
}

I32 CDevice::WriteMemAsync(U64 Addr, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW, U32 Flags,
                           const char* sZone) {
  if (!paData || NumBytes == 0) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_MEM);
  Job.aParam[0] = Addr;
  Job.aParam[1] = NumBytes;
  Job.aParam[2] = ChunkSize;
  // The access width is resolved here, on the posting thread. Widening through I64 keeps the sign
  // of a negative value.
  Job.aParam[3] = static_cast<U64>(static_cast<I64>(DEVICE_ResolveAccessWidth(AW)));
  Job.aParam[4] = Flags;
  DEVICE_SetJobParam(&Job, 0, NumBytes, paData);
  if (sZone && *sZone) {
    DEVICE_SetJobParam(&Job, 1, static_cast<U32>(std::strlen(sZone)), sZone);
  }
  return PostJob(&Job);
}

I32 CDevice::ReadMemAsync(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone) {
  if (NumBytes == 0) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_MEM);
  Job.aParam[0] = Addr;
  Job.aParam[1] = NumBytes;
  Job.aParam[2] = ChunkSize;
  Job.aParam[3] = static_cast<U64>(static_cast<I64>(DEVICE_ResolveAccessWidth(AW)));
  Job.aParam[4] = Flags;
  // Records the halt state at the time of posting; it may be different when the worker gets to the
  // job.
  if (IsHaltedPublished()) Job.Flags |= JOB_FLAG_POSTED_HALTED;
  DEVICE_AllocJobParam(&Job, 0, NumBytes);
  if (DEVICE_AllocJobParam(&Job, 1, NumBytes) == 0) {
    // Every status byte starts as 1, so a byte whose status is not updated by the read does not
    // pass for a status of 0.
    std::memset(Job.apBuf[1], 1, NumBytes);
  }
  if (sZone && *sZone) {
    DEVICE_SetJobParam(&Job, 2, static_cast<U32>(std::strlen(sZone)), sZone);
  }
  return PostJob(&Job);
}

I32 CDevice::EndDownloadAsync(const char* sFileName, DOWNLOAD_MODES Mode) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_END_DOWNLOAD);
  Job.aParam[0] = static_cast<U64>(Mode);
  if (sFileName && *sFileName) {
    DEVICE_SetJobParam(&Job, 0, static_cast<U32>(std::strlen(sFileName)), sFileName);
  }
  return PostJob(&Job);
}
