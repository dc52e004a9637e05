#include "target/DeviceEventListener.h"

#include "target/Device.h"

namespace {

DEVICE_LISTENER_NODE g_FirstNode{nullptr, nullptr};
int g_NumListeners = 0;
void (*g_pfListenerGone)(CDeviceEventListener*) = nullptr;

const char* Text(const DEVICE_JOB* pJob, int i) { return static_cast<const char*>(pJob->apBuf[i]); }
template <typename T>
T* Buf(const DEVICE_JOB* pJob, int i) {
  return static_cast<T*>(pJob->apBuf[i]);
}
U32 P32(const DEVICE_JOB* pJob, int i) { return static_cast<U32>(pJob->aParam[i]); }
I32 R32(const DEVICE_JOB* pJob, int i) { return static_cast<I32>(pJob->aResult[i]); }

}  // namespace

DEVICE_LISTENER_NODE* DEVEVT_GetListenerList() { return &g_FirstNode; }
void DEVEVT_SetListenerGoneHook(void (*pfHook)(CDeviceEventListener*)) { g_pfListenerGone = pfHook; }
int CDeviceEventListener::GetCount() { return g_NumListeners; }

CDeviceEventListener::CDeviceEventListener() {
  DEVICE_LISTENER_NODE* p = &g_FirstNode;
  while (p->pListener) {
    p = p->pNext;
  }
  p->pListener = this;
  ++g_NumListeners;
  if (!p->pNext) {
    p->pNext = new DEVICE_LISTENER_NODE{nullptr, nullptr};
  }
}

CDeviceEventListener::~CDeviceEventListener() {
  if (g_pfListenerGone) {
    g_pfListenerGone(this);
  }
  if (g_FirstNode.pListener == this) {
    g_FirstNode.pListener = nullptr;
    --g_NumListeners;
    return;
  }
  for (DEVICE_LISTENER_NODE* pPrev = &g_FirstNode; pPrev->pNext; pPrev = pPrev->pNext) {
    DEVICE_LISTENER_NODE* p = pPrev->pNext;
    if (p->pListener == this) {
      pPrev->pNext = p->pNext;
      delete p;
      --g_NumListeners;
      return;
    }
  }
}

void CDeviceEventListener::OnJobEvent(DEVICE_JOB* pJob) {
  CDevice* pDevice = CDevice::GetInstance();
  const I32 Type = pJob->Type;
  switch (Type) {
    case JT_WRITE_VECTOR_CATCH: case JT_WRITE_REGS: case JT_WRITE_SYS_REG: case JT_WRITE_MEM:
    case JT_WRITE_MEM_MULTIPLE: case JT_WRITE_BYTE:
      if (pDevice->IsSessionStarted()) {
        OnDeviceWriteAccess(Type == JT_WRITE_REGS || Type == JT_WRITE_SYS_REG);
      }
      break;
    default:
      break;
  }
  _CallJobHandler(pJob);
  if (DEVICE_IsStepJob(Type)) {
    OnDeviceStepped(pJob->aResult[0]);
  } else if (Type >= JT_SET_BP && Type <= JT_CLEAR_ALL_BPS) {
    OnDeviceBPStateChanged();
  } else if (Type >= JT_SET_WPS && Type <= JT_CLEAR_ALL_WPS) {
    OnDeviceWPStateChanged();
  } else if (Type >= JT_SET_TPS && Type <= JT_CLEAR_ALL_TPS) {
    OnDeviceTPStateChanged();
  } else if (Type == JT_RESET) {
    if (pJob->aResult[0] == pDevice->GetPC() && pDevice->IsSessionStarted()) {
      OnDeviceHaltDone(pJob->aResult[0], HALT_OTHER);
    }
  } else if (Type == JT_WRITE_REGS) {
    const U32* paIdx = Buf<U32>(pJob, 0);
    const U64* paValues = Buf<U64>(pJob, 1);
    if (paIdx && paValues && paIdx[0] == pDevice->GetPCRegIndex() && pDevice->IsSessionStarted()) {
      OnDeviceHaltDone(paValues[0], HALT_PC_WRITTEN);
    }
  }
}

void CDeviceEventListener::_CallJobHandler(DEVICE_JOB* j) {
  const bool Ok = j->Status == JOB_STATUS_DONE;
  const U64 p0 = j->aParam[0];
  const U64 r0 = j->aResult[0];
  switch (j->Type) {
    case JT_CONNECT: Ok ? OnDeviceConnectDone(static_cast<CONNECT_MODES>(p0)) : OnDeviceConnectFailed(static_cast<CONNECT_MODES>(p0)); break;
    case JT_DISCONNECT: Ok ? OnDeviceDisconnectDone() : OnDeviceDisconnectFailed(); break;
    case JT_CONTINUE: Ok ? OnDeviceResumeDone(static_cast<RESUME_MODES>(p0)) : OnDeviceResumeFailed(static_cast<RESUME_MODES>(p0)); break;
    case JT_HALT: Ok ? OnDeviceHaltDone(r0, static_cast<HALT_REASONS>(j->aResult[1])) : OnDeviceHaltFailed(); break;
    case JT_RESET: Ok ? OnDeviceResetDone(r0, static_cast<RESET_MODES>(p0)) : OnDeviceResetFailed(r0, static_cast<RESET_MODES>(p0)); break;
    case JT_RUN_TO: Ok ? OnDeviceRunToSymbolDone(r0) : OnDeviceRunToSymbolFailed(r0); break;
    case JT_STEP_INST: Ok ? OnDeviceStepInstDone(r0) : OnDeviceStepInstFailed(r0); break;
    case JT_STEP_INTO: Ok ? OnDeviceStepIntoDone(r0) : OnDeviceStepIntoFailed(r0); break;
    case JT_STEP_OVER: Ok ? OnDeviceStepOverDone(r0) : OnDeviceStepOverFailed(r0); break;
    case JT_STEP_OUT: Ok ? OnDeviceStepOutDone(r0) : OnDeviceStepOutFailed(r0); break;
    case JT_END_DOWNLOAD:
      Ok ? OnDeviceEndDownloadDone(Text(j, 0), static_cast<DOWNLOAD_MODES>(p0))
         : OnDeviceEndDownloadFailed(Text(j, 0), static_cast<DOWNLOAD_MODES>(p0), R32(j, 0));
      break;
    case JT_READ_MEM:
      Ok ? OnDeviceReadMemDone(p0, P32(j, 1), Text(j, 2), Buf<U8>(j, 0), Buf<U8>(j, 1))
         : OnDeviceReadMemFailed(p0, P32(j, 1), Text(j, 2));
      break;
    case JT_WRITE_MEM:
      Ok ? OnDeviceWriteMemDone(p0, P32(j, 1), Buf<U8>(j, 0)) : OnDeviceWriteMemFailed(p0, P32(j, 1), Buf<U8>(j, 0));
      break;
    case JT_WRITE_MEM_MULTIPLE:
      Ok ? OnDeviceWriteMemMultipleDone(P32(j, 0), Buf<U64>(j, 0), Buf<U8>(j, 1))
         : OnDeviceWriteMemMultipleFailed(P32(j, 0), Buf<U64>(j, 0), Buf<U8>(j, 1));
      break;
    case JT_READ_SYS_REG: Ok ? OnDeviceReadSysRegDone(Text(j, 0), r0) : OnDeviceReadSysRegFailed(Text(j, 0)); break;
    case JT_WRITE_REGS:
      Ok ? OnDeviceWriteRegsDone(P32(j, 0), Buf<U32>(j, 0), Buf<U64>(j, 1))
         : OnDeviceWriteRegsFailed(P32(j, 0), Buf<U32>(j, 0), Buf<U64>(j, 1));
      break;
    case JT_WRITE_SYS_REG: Ok ? OnDeviceWriteSysRegDone(Text(j, 0), p0) : OnDeviceWriteSysRegFailed(Text(j, 0)); break;
    case JT_READ_REGS:
      Ok ? OnDeviceReadRegsDone(P32(j, 0), Buf<U32>(j, 0), Buf<U64>(j, 1), Buf<U8>(j, 2))
         : OnDeviceReadRegsFailed(P32(j, 0), Buf<U32>(j, 0));
      break;
    case JT_WRITE_VECTOR_CATCH: Ok ? OnDeviceWriteVectorCatchDone(P32(j, 0)) : OnDeviceWriteVectorCatchFailed(P32(j, 0)); break;
    case JT_ENABLE_SIMPLE_TRACE: Ok ? OnDeviceEnableInstTraceDone() : OnDeviceEnableInstTraceFailed(); break;
    case JT_DISABLE_SIMPLE_TRACE: Ok ? OnDeviceDisableInstTraceDone() : OnDeviceDisableInstTraceFailed(); break;
    case JT_START_SIMPLE_TRACE: Ok ? OnDeviceStartInstTraceDone() : OnDeviceStartInstTraceFailed(); break;
    case JT_STOP_SIMPLE_TRACE: Ok ? OnDeviceStopInstTraceDone() : OnDeviceStopInstTraceFailed(); break;
    case JT_FLUSH_STRACE_BUFFER: Ok ? OnDeviceFlushInstTraceDone() : OnDeviceFlushInstTraceFailed(); break;
    case JT_READ_INST_STATS:
      Ok ? OnDeviceReadInstStatsDone(P32(j, 0), Buf<U64>(j, 0), R32(j, 0), j->aResult[1], j->aResult[2], j->apBuf[1], j->apBuf[2])
         : OnDeviceReadInstStatsFailed(P32(j, 0), Buf<U64>(j, 0));
      break;
    case JT_READ_SIMPLE_TRACE:
      Ok ? OnDeviceReadInstTraceDone(P32(j, 0), R32(j, 0), R32(j, 1), R32(j, 2), j->apBuf[0], j->apBuf[1], R32(j, 3))
         : OnDeviceReadInstTraceFailed(P32(j, 0));
      break;
    case JT_START_SWO_TRACE:
      Ok ? OnDeviceStartSWOTraceDone(P32(j, 0), P32(j, 1), P32(j, 2)) : OnDeviceStartSWOTraceFailed(P32(j, 0), P32(j, 1), P32(j, 2));
      break;
    case JT_STOP_SWO_TRACE: Ok ? OnDeviceStopSWOTraceDone(P32(j, 0)) : OnDeviceStopSWOTraceFailed(P32(j, 0)); break;
    case JT_READ_SWO_TRACE:
      Ok ? OnDeviceReadSWOTraceDone(P32(j, 0), P32(j, 1), R32(j, 0), Buf<U8>(j, 0)) : OnDeviceReadSWOTraceFailed(P32(j, 0), P32(j, 1));
      break;
    case JT_SWO_GET_COMPAT_SPEEDS:
      Ok ? OnDeviceGetSWOSpeedsDone(P32(j, 0), P32(j, 1), Buf<U32>(j, 0)) : OnDeviceGetSWOSpeedsFailed(P32(j, 0), P32(j, 1), Buf<U32>(j, 0));
      break;
    case JT_START_HSS:
      Ok ? OnDeviceStartHSSDone(P32(j, 0), Buf<U64>(j, 0), static_cast<I32>(j->aParam[1]))
         : OnDeviceStartHSSFailed(P32(j, 0), Buf<U64>(j, 0), static_cast<I32>(j->aParam[1]));
      break;
    case JT_STOP_HSS: Ok ? OnDeviceStopHSSDone() : OnDeviceStopHSSFailed(); break;
    case JT_READ_HSS: Ok ? OnDeviceReadHSSDone(P32(j, 0), R32(j, 0), Buf<U8>(j, 0)) : OnDeviceReadHSSFailed(P32(j, 0)); break;
    case JT_START_POWER_TRACE:
      Ok ? OnDeviceStartPowerTraceDone(P32(j, 0), R32(j, 1), P32(j, 2), P32(j, 3))
         : OnDeviceStartPowerTraceFailed(P32(j, 0), P32(j, 1), P32(j, 2), P32(j, 3));
      break;
    case JT_STOP_POWER_TRACE: Ok ? OnDeviceStopPowerTraceDone() : OnDeviceStopPowerTraceFailed(); break;
    case JT_READ_POWER_TRACE:
      Ok ? OnDeviceReadPowerTraceDone(P32(j, 0), R32(j, 0), Buf<U64>(j, 0)) : OnDeviceReadPowerTraceFailed(P32(j, 0));
      break;
    case JT_FLUSH_POWER_TRACE: Ok ? OnDeviceFlushPowerTraceDone() : OnDeviceFlushPowerTraceFailed(); break;
    case JT_START_ZYM: Ok ? OnDeviceStartZYMDone() : OnDeviceStartZYMFailed(); break;
    case JT_STOP_ZYM: Ok ? OnDeviceStopZYMDone() : OnDeviceStopZYMFailed(); break;
    case JT_WRITE_ZYM:
      Ok ? OnDeviceWriteZYMDone(P32(j, 0), P32(j, 1), Buf<U8>(j, 0)) : OnDeviceWriteZYMFailed(P32(j, 0), P32(j, 1), R32(j, 1), Buf<U8>(j, 0));
      break;
    case JT_READ_ZYM:
      Ok ? OnDeviceReadZYMDone(P32(j, 0), P32(j, 1), R32(j, 0), Buf<U8>(j, 0)) : OnDeviceReadZYMFailed(P32(j, 0), P32(j, 1));
      break;
    case JT_SET_BP: Ok ? OnDeviceSetBPDone(p0) : OnDeviceSetBPFailed(p0); break;
    case JT_SET_BPS: Ok ? OnDeviceSetBPsDone(P32(j, 0), Buf<U64>(j, 0)) : OnDeviceSetBPsFailed(P32(j, 0), Buf<U64>(j, 0)); break;
    case JT_CLEAR_BP: Ok ? OnDeviceClearBPDone(p0) : OnDeviceClearBPFailed(p0); break;
    case JT_CLEAR_BPS: Ok ? OnDeviceClearBPsDone(P32(j, 0), Buf<U64>(j, 0)) : OnDeviceClearBPsFailed(P32(j, 0), Buf<U64>(j, 0)); break;
    case JT_CLEAR_ALL_BPS: Ok ? OnDeviceClearAllBPsDone() : OnDeviceClearAllBPsFailed(); break;
    case JT_RESET_BPS: Ok ? OnDeviceResetBPsDone() : OnDeviceResetBPsFailed(); break;
    case JT_SET_WPS: Ok ? OnDeviceSetWPsDone(P32(j, 0), j->apBuf[0]) : OnDeviceSetWPsFailed(P32(j, 0), j->apBuf[0]); break;
    case JT_CLEAR_WPS: Ok ? OnDeviceClearWPsDone(P32(j, 0), j->apBuf[0]) : OnDeviceClearWPsFailed(P32(j, 0), j->apBuf[0]); break;
    case JT_CLEAR_ALL_WPS: Ok ? OnDeviceClearAllWPsDone() : OnDeviceClearAllWPsFailed(); break;
    case JT_CONFIGURE: Ok ? OnDeviceConfigureDone(Text(j, 0)) : OnDeviceConfigureFailed(Text(j, 0)); break;
    case JT_SET_CONFIG_PARAM:
      if (j->apBuf[0] && j->aBufSize[0] > 0) {
        Ok ? OnDeviceSetConfigParamStrDone(static_cast<int>(p0), Text(j, 0)) : OnDeviceSetConfigParamStrFailed(static_cast<int>(p0), Text(j, 0));
      } else {
        Ok ? OnDeviceSetConfigParamDone(static_cast<int>(p0), static_cast<int>(j->aParam[1]))
           : OnDeviceSetConfigParamFailed(static_cast<int>(p0), static_cast<int>(j->aParam[1]));
      }
      break;
    case JT_EXEC_TRILO_CMD: Ok ? OnDeviceExecTriloCmdDone(Text(j, 0)) : OnDeviceExecTriloCmdFailed(Text(j, 0), Buf<char>(j, 1)); break;
    case JT_SET_EXEC_STATE: {
      const U8 s1 = static_cast<U8>(j->aParam[1]);
      const U8 s3 = static_cast<U8>(j->aParam[3]);
      Ok ? OnDeviceSetExecStateDone(p0, s1, j->aParam[2], s3) : OnDeviceSetExecStateFailed(p0, s1, j->aParam[2], s3);
      break;
    }
    case JT_RESET_EXEC_STATE: Ok ? OnDeviceResetExecStateDone() : OnDeviceResetExecStateFailed(); break;
    case JT_GET_DEVICE_INFO:
      Ok ? OnDeviceGetDeviceInfoDone(Text(j, 0), static_cast<U32>(j->aResult[1])) : OnDeviceGetDeviceInfoFailed(Text(j, 0));
      break;
    case JT_MEASURE_CORE_SPEED: Ok ? OnDeviceMeasureCoreSpeedDone(R32(j, 0)) : OnDeviceMeasureCoreSpeedFailed(); break;
    default: break;
  }
}
