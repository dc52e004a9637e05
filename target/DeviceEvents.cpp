#include "target/DeviceEvents.h"

#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <new>
#include <cstring>

#include "base/GuiThread.h"
#include "base/LargePages.h"
#include "base/Util.h"
#include "target/Device.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEventWorker.h"
#include "target/DeviceJobs.h"

namespace {

struct EVENT_SLOT {
  std::atomic<I32> Kind{0};
  U64 a = 0;
  U64 b = 0;
};

struct EVENT_RING {
  EVENT_SLOT aSlots[DEVEVT_RING_SIZE];
  U32 ReadIdx = 0;
  U32 WriteIdx = 0;
  QMutex PushMutex;
  QMutex PopMutex;
  std::atomic<U64> NumPushed{0};
  std::atomic<U64> NumPopped{0};
  // The texts (DEVEVT_TEXT_RING_SIZE of DEVEVT_TEXT_LEN + 1 bytes, empty until written) lie
  // in a zero-filled block from the system: a text's page is resident once a text reaches it.
  CLargeBlock TextBlock{size_t{DEVEVT_TEXT_RING_SIZE} * (DEVEVT_TEXT_LEN + 1)};
  char* Text(U32 Slot) { return reinterpret_cast<char*>(TextBlock.Get()) + size_t{Slot} * (DEVEVT_TEXT_LEN + 1); }
  std::atomic<U32> TextIdx{0};
  std::atomic<CDeviceEventWorker*> pWorker{nullptr};
  CDeviceEventListener* pDataManager = nullptr;
};

EVENT_RING& Ring() {
  static EVENT_RING* s_pRing = [] {
    auto* p = new EVENT_RING();  // lives for the process
    if (!p->TextBlock) throw std::bad_alloc();
    return p;
  }();
  return *s_pRing;
}

int PostKind(I32 Kind, U64 a, U64 b) { return DEVEVT_Post(Kind, a, b); }

template <I32 Kind>
int PostFunc(U64 a, U64 b) {
  return PostKind(Kind, a, b);
}

// Kinds 7 to 9 are delivered at once when raised on the GUI thread.
template <I32 Kind>
int PostImmediateFunc(U64 a, U64 b) {
  if (APP_IsGuiThread()) {
    DEVICE_EVENT Event{Kind, a, b};
    DEVEVT_DispatchEvent(&Event);
    return 0;
  }
  return PostKind(Kind, a, b);
}

const DEVEVT_POST_FUNC kPostFuncs[DEVEVT_NUM_KINDS] = {
    nullptr,         PostFunc<1>,  PostFunc<2>,  PostFunc<3>,  PostFunc<4>,  PostFunc<5>,  PostFunc<6>,
    PostImmediateFunc<7>, PostImmediateFunc<8>, PostImmediateFunc<9>, PostFunc<10>, nullptr,
    PostFunc<12>,    PostFunc<13>, PostFunc<14>, PostFunc<15>, PostFunc<16>, PostFunc<17>, PostFunc<18>,
};

bool IsHaltedForEvents(const CDevice* pDevice) {
  return !pDevice->IsConnected() || pDevice->IsHaltedPublished();
}

// Log lines and notices of posted jobs never take the last slots of the ring: a flood of
// them (a target halted and resumed without end logs two lines each time) leaves room for
// the events that tell the windows what the target does, such as the halt that ends it.
// Such a line is dropped without a word (a warning would be one more line).
bool IsRoomFor(const EVENT_RING& R, I32 Kind) {
  if (Kind != DEVEVT_LOG_MSG && Kind != DEVEVT_JOB_POSTED) {
    return true;
  }
  return R.NumPushed.load() - R.NumPopped.load() < DEVEVT_RING_SIZE - DEVEVT_RESERVED_SLOTS;
}

}  // namespace

int DEVEVT_Post(I32 Kind, U64 a, U64 b) {
  EVENT_RING& R = Ring();
  EVENT_SLOT* pSlot;
  {
    QMutexLocker Lock(&R.PushMutex);
    pSlot = &R.aSlots[R.WriteIdx];
    if (!IsRoomFor(R, Kind)) {
      return -1;
    }
    if (pSlot->Kind.load(std::memory_order_acquire) != 0) {
      Lock.unlock();
      qWarning("Target event queue full. job not inserted");
      return -1;
    }
    R.WriteIdx = (R.WriteIdx + 1) % DEVEVT_RING_SIZE;
    pSlot->a = a;
    pSlot->b = b;
    pSlot->Kind.store(Kind, std::memory_order_release);
  }
  R.NumPushed.fetch_add(1);
  if (CDeviceEventWorker* pWorker = R.pWorker.load()) {
    pWorker->RequestStart();
  }
  return 0;
}

U32 DEVEVT_PutText(const char* sText) {
  EVENT_RING& R = Ring();
  const U32 Slot = R.TextIdx.fetch_add(1) % DEVEVT_TEXT_RING_SIZE;
  UTIL_CopyString(R.Text(Slot), sText ? sText : "", DEVEVT_TEXT_LEN + 1);
  return Slot;
}

const char* DEVEVT_GetText(U32 Slot) { return Ring().Text(Slot % DEVEVT_TEXT_RING_SIZE); }

void DEVEVT_Pop(DEVICE_EVENT* pEvent) {
  EVENT_RING& R = Ring();
  pEvent->Kind = 0;
  if (R.aSlots[R.ReadIdx % DEVEVT_RING_SIZE].Kind.load(std::memory_order_acquire) == 0) {
    return;
  }
  QMutexLocker Lock(&R.PopMutex);
  EVENT_SLOT& Slot = R.aSlots[R.ReadIdx];
  const I32 Kind = Slot.Kind.load(std::memory_order_acquire);
  if (Kind == 0) {
    return;
  }
  pEvent->a = Slot.a;
  pEvent->b = Slot.b;
  pEvent->Kind = Kind;
  Slot.Kind.store(0, std::memory_order_release);
  R.ReadIdx = (R.ReadIdx + 1) % DEVEVT_RING_SIZE;
  R.NumPopped.fetch_add(1);
}

int DEVEVT_Drain(int MaxEvents) {
  int Num = 0;
  while (Num < MaxEvents) {
    DEVICE_EVENT Event;
    DEVEVT_Pop(&Event);
    if (Event.Kind == 0) {
      break;
    }
    DEVEVT_DispatchEvent(&Event);
    ++Num;
  }
  return Num;
}

void DEVEVT_Reset() {
  EVENT_RING& R = Ring();
  QMutexLocker PushLock(&R.PushMutex);
  QMutexLocker PopLock(&R.PopMutex);
  for (auto& s : R.aSlots) {
    s.Kind.store(0);
  }
  R.ReadIdx = 0;
  R.WriteIdx = 0;
  R.TextIdx.store(0);
  R.NumPushed.store(0);
  R.NumPopped.store(0);
}

U64 DEVEVT_GetNumPushed() { return Ring().NumPushed.load(); }
U64 DEVEVT_GetNumPopped() { return Ring().NumPopped.load(); }

void DEVEVT_SetWorker(CDeviceEventWorker* pWorker) { Ring().pWorker.store(pWorker); }
void DEVEVT_SetDataManager(CDeviceEventListener* pListener) { Ring().pDataManager = pListener; }

DEVEVT_POST_FUNC DEVEVT_GetPostFunc(I32 Kind) {
  return (Kind > 0 && Kind < DEVEVT_NUM_KINDS) ? kPostFuncs[Kind] : nullptr;
}

int DEVEVT_PostJobPosted(I32 Type) { return kPostFuncs[DEVEVT_JOB_POSTED](static_cast<U64>(Type), 0); }

int DEVEVT_PostJobDone(DEVICE_JOB* pJob) {
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsValidJob(pJob)) {
    return -1;
  }
  if (kPostFuncs[DEVEVT_JOB_DONE](reinterpret_cast<U64>(pJob), 0) < 0) {
    pDevice->FreeJob(pJob);
    return -1;
  }
  return 0;
}

int DEVEVT_PostLogMsg(const char* sText, MSG_FLAGS Flags) {
  return kPostFuncs[DEVEVT_LOG_MSG](DEVEVT_PutText(sText), Flags);
}
int DEVEVT_PostStatusMsg(const char* sText) { return kPostFuncs[DEVEVT_STATUS_MSG](DEVEVT_PutText(sText), 0); }
int DEVEVT_PostProgressMsg(const char* sText) { return kPostFuncs[DEVEVT_PROGRESS_MSG](DEVEVT_PutText(sText), 0); }
int DEVEVT_PostAboutToDisconnect() { return kPostFuncs[DEVEVT_ABOUT_TO_DISCONNECT](0, 0); }
int DEVEVT_PostAboutToResume(RESUME_MODES Mode) {
  return kPostFuncs[DEVEVT_ABOUT_TO_RESUME](static_cast<U64>(Mode), 0);
}
int DEVEVT_PostAboutToStep() { return kPostFuncs[DEVEVT_ABOUT_TO_STEP](0, 0); }

void DEVEVT_DispatchEvent(const DEVICE_EVENT* pEvent) {
  const U64 a = pEvent->a;
  const U64 b = pEvent->b;
  if (pEvent->Kind == DEVEVT_JOB_DONE) {
    DEVICE_JOB* pJob = reinterpret_cast<DEVICE_JOB*>(a);
    DEVEVT_DispatchJob(pJob);
    CDevice::GetInstance()->FreeJob(pJob);
    return;
  }
  CDeviceEventListener::ForEach([&](CDeviceEventListener* p) {
    switch (pEvent->Kind) {
      case DEVEVT_JOB_POSTED: p->OnDeviceJobPosted(static_cast<U32>(a)); break;
      case DEVEVT_EVAL_BP_CONDITION: p->OnDeviceEvalBPCondition(a); break;
      case DEVEVT_CONFIG_PARAM_CHANGED: p->OnDeviceConfigParamChanged(static_cast<int>(a), static_cast<int>(b)); break;
      case DEVEVT_CAPABILITY_CHANGED: p->OnDeviceCapabilityChanged(static_cast<int>(a), static_cast<int>(b)); break;
      case DEVEVT_CONNECTION_LOST: p->OnDeviceConnectionLost(); break;
      case DEVEVT_ABOUT_TO_DISCONNECT: p->OnDeviceAboutToDisconnect(); break;
      case DEVEVT_ABOUT_TO_RESUME: p->OnDeviceAboutToResume(static_cast<RESUME_MODES>(a)); break;
      case DEVEVT_ABOUT_TO_STEP: p->OnDeviceAboutToStep(); break;
      case DEVEVT_ENDIANESS_CHANGED: p->OnDeviceEndianessChanged(static_cast<int>(a), static_cast<int>(b)); break;
      case DEVEVT_LOG_MSG: p->OnDeviceLogMsg(DEVEVT_GetText(static_cast<U32>(a)), static_cast<MSG_FLAGS>(b)); break;
      case DEVEVT_STATUS_MSG: p->OnDeviceSetStatusMsg(DEVEVT_GetText(static_cast<U32>(a))); break;
      case DEVEVT_PROGRESS_MSG: p->OnDeviceSetProgressMsg(DEVEVT_GetText(static_cast<U32>(a))); break;
      case DEVEVT_START_PROGRESS: p->OnDeviceStartProgress(static_cast<int>(a), static_cast<int>(b)); break;
      case DEVEVT_END_PROGRESS: p->OnDeviceEndProgress(); break;
      case DEVEVT_PROGRESS_VALUE: p->OnDeviceSetProgressValue(static_cast<int>(a)); break;
      case DEVEVT_SEMIHOSTING_REQUEST: p->OnDeviceSemihostingRequest(a, b); break;
      default: break;
    }
  });
}

bool DEVEVT_IsStaleJob(const DEVICE_JOB* pJob) {
  const CDevice* pDevice = CDevice::GetInstance();
  const bool IsHalted = IsHaltedForEvents(pDevice);
  const U64 PC = pDevice->GetPC();
  switch (pJob->Type) {
    case JT_CONNECT: return pJob->aParam[0] == CM_PROBE_ONLY;
    case JT_RESET: return pJob->aParam[0] == RM_HARDWARE_ONLY;
    case JT_HALT: return !(IsHalted && pJob->aResult[0] == PC);
    case JT_STEP_INST: case JT_STEP_INTO: case JT_STEP_OVER: case JT_STEP_OUT: {
      if (!(IsHalted && pJob->aResult[0] == PC) || pDevice->IsSrcStepInProgress()) {
        return true;
      }
      // A later step job already in the ring supersedes this one.
      EVENT_RING& R = Ring();
      for (U32 i = 0; i < 10; ++i) {
        const EVENT_SLOT& Slot = R.aSlots[(R.ReadIdx + i) % DEVEVT_RING_SIZE];
        if (Slot.Kind.load(std::memory_order_acquire) != DEVEVT_JOB_DONE) {
          continue;
        }
        const DEVICE_JOB* pOther = reinterpret_cast<const DEVICE_JOB*>(Slot.a);
        if (pOther && (DEVICE_IsStepJob(pOther->Type) || pOther->Type == JT_ANY_STEP)) {
          return true;
        }
      }
      return false;
    }
    default: return pJob->Type >= JT_LAST;
  }
}

void DEVEVT_DispatchJob(DEVICE_JOB* pJob) {
  if (!CDevice::GetInstance()->IsValidJob(pJob)) {
    return;
  }
  if (DEVEVT_IsStaleJob(pJob)) {
    qDebug("Skipping job event %s", DEVICE_GetJobName(pJob->Type));
    return;
  }
  if (pJob->Type == JT_READ_REGS || pJob->Type == JT_READ_MEM) {
    if (CDeviceEventListener* pManager = Ring().pDataManager) {
      pManager->OnJobEvent(pJob);
    }
    return;
  }
  // The data manager hears of a job first: a step, halt or write makes it forget the
  // registers and memory it cached, before any other listener reads the new state.
  CDeviceEventListener* pManager = Ring().pDataManager;
  if (pManager) {
    pManager->OnJobEvent(pJob);
  }
  CDeviceEventListener::ForEach([pJob, pManager](CDeviceEventListener* p) {
    if (p != pManager) p->OnJobEvent(pJob);
  });
}
