#pragma once
// The interface of every object that hears the device: one handler per
// device event, all empty by default. A listener registers itself when it
// is constructed and unregisters when it is destroyed; handlers run on the
// GUI thread. A finished job reaches OnJobEvent, which calls the done or
// failed handler of its type.

#include "base/Log.h"
#include "debuginfo/ElfTypes.h"
#include "target/DeviceTypes.h"

class CDeviceEventListener {
public:
  CDeviceEventListener();
  virtual ~CDeviceEventListener();
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;

  virtual void OnDeviceJobPosted(U32 Type) { (void)Type; }
  virtual void OnJobEvent(DEVICE_JOB* pJob);

  virtual void OnDeviceConnectDone(CONNECT_MODES Mode) { (void)Mode; }
  virtual void OnDeviceConnectFailed(CONNECT_MODES Mode) { (void)Mode; }
  virtual void OnDeviceConnectCanceled(CONNECT_MODES Mode) { (void)Mode; }
  virtual void OnDeviceDisconnectDone() {}
  virtual void OnDeviceDisconnectFailed() {}
  virtual void OnDeviceResumeDone(RESUME_MODES Mode) { (void)Mode; }
  virtual void OnDeviceResumeFailed(RESUME_MODES Mode) { (void)Mode; }
  virtual void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) { (void)NewPC; (void)Reason; }
  virtual void OnDeviceHaltFailed() {}
  virtual void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) { (void)NewPC; (void)Mode; }
  virtual void OnDeviceResetFailed(U64 NewPC, RESET_MODES Mode) { (void)NewPC; (void)Mode; }
  virtual void OnDeviceRunToSymbolDone(U64 PC) { (void)PC; }
  virtual void OnDeviceRunToSymbolFailed(U64 PC) { (void)PC; }
  virtual void OnDeviceStepInstDone(U64 PC) { (void)PC; }
  virtual void OnDeviceStepInstFailed(U64 PC) { (void)PC; }
  virtual void OnDeviceStepIntoDone(U64 PC) { (void)PC; }
  virtual void OnDeviceStepIntoFailed(U64 PC) { (void)PC; }
  virtual void OnDeviceStepOverDone(U64 PC) { (void)PC; }
  virtual void OnDeviceStepOverFailed(U64 PC) { (void)PC; }
  virtual void OnDeviceStepOutDone(U64 PC) { (void)PC; }
  virtual void OnDeviceStepOutFailed(U64 PC) { (void)PC; }
  virtual void OnDeviceStepped(U64 NewPC) { (void)NewPC; }
  virtual void OnDeviceEndDownloadDone(const char* sFile, DOWNLOAD_MODES Mode) { (void)sFile; (void)Mode; }
  virtual void OnDeviceEndDownloadFailed(const char* sFile, DOWNLOAD_MODES Mode, int Error) {
    (void)sFile; (void)Mode; (void)Error;
  }
  virtual void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) {
    (void)Addr; (void)Size; (void)sZone; (void)paData; (void)paStatus;
  }
  virtual void OnDeviceReadMemFailed(U64 Addr, U32 Size, const char* sZone) { (void)Addr; (void)Size; (void)sZone; }
  virtual void OnDeviceWriteMemDone(U64 Addr, U32 Size, U8* paData) { (void)Addr; (void)Size; (void)paData; }
  virtual void OnDeviceWriteMemFailed(U64 Addr, U32 Size, U8* paData) { (void)Addr; (void)Size; (void)paData; }
  virtual void OnDeviceWriteMemMultipleDone(U32 Cnt, U64* paRanges, U8* paData) {
    (void)Cnt; (void)paRanges; (void)paData;
  }
  virtual void OnDeviceWriteMemMultipleFailed(U32 Cnt, U64* paRanges, U8* paData) {
    (void)Cnt; (void)paRanges; (void)paData;
  }
  virtual void OnDeviceReadSysRegDone(const char* sReg, U64 Value) { (void)sReg; (void)Value; }
  virtual void OnDeviceReadSysRegFailed(const char* sReg) { (void)sReg; }
  virtual void OnDeviceWriteRegsDone(U32 Cnt, U32* paIdx, U64* paValues) { (void)Cnt; (void)paIdx; (void)paValues; }
  virtual void OnDeviceWriteRegsFailed(U32 Cnt, U32* paIdx, U64* paValues) { (void)Cnt; (void)paIdx; (void)paValues; }
  virtual void OnDeviceWriteSysRegDone(const char* sReg, U64 Value) { (void)sReg; (void)Value; }
  virtual void OnDeviceWriteSysRegFailed(const char* sReg) { (void)sReg; }
  virtual void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) {
    (void)Cnt; (void)paIdx; (void)paValues; (void)paStatus;
  }
  virtual void OnDeviceReadRegsFailed(U32 Cnt, U32* paIdx) { (void)Cnt; (void)paIdx; }
  virtual void OnDeviceReadLocDone(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* paData) {
    (void)Loc; (void)NumBytes; (void)sZone; (void)paData;
  }
  virtual void OnDeviceReadLocFailed(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone) {
    (void)Loc; (void)NumBytes; (void)sZone;
  }
  virtual void OnDeviceWriteVectorCatchDone(U32 IndexMask) { (void)IndexMask; }
  virtual void OnDeviceWriteVectorCatchFailed(U32 IndexMask) { (void)IndexMask; }
  virtual void OnDeviceEnableInstTraceDone() {}
  virtual void OnDeviceEnableInstTraceFailed() {}
  virtual void OnDeviceDisableInstTraceDone() {}
  virtual void OnDeviceDisableInstTraceFailed() {}
  virtual void OnDeviceStartInstTraceDone() {}
  virtual void OnDeviceStartInstTraceFailed() {}
  virtual void OnDeviceStopInstTraceDone() {}
  virtual void OnDeviceStopInstTraceFailed() {}
  virtual void OnDeviceFlushInstTraceDone() {}
  virtual void OnDeviceFlushInstTraceFailed() {}
  virtual void OnDeviceReadInstStatsDone(U32 Cnt, U64* paRanges, I32 Result, U64 Total0, U64 Total1, void* pFetch,
                                         void* pSkip) {
    (void)Cnt; (void)paRanges; (void)Result; (void)Total0; (void)Total1; (void)pFetch; (void)pSkip;
  }
  virtual void OnDeviceReadInstStatsFailed(U32 Cnt, U64* paRanges) { (void)Cnt; (void)paRanges; }
  virtual void OnDeviceReadInstTraceDone(U32 Param, I32 r0, I32 r1, I32 r2, void* paPCs, void* paTimestamps, I32 r3) {
    (void)Param; (void)r0; (void)r1; (void)r2; (void)paPCs; (void)paTimestamps; (void)r3;
  }
  virtual void OnDeviceReadInstTraceFailed(U32 Param) { (void)Param; }
  virtual void OnDeviceStartSWOTraceDone(U32 CpuHz, U32 SwoHz, U32 PortMask) { (void)CpuHz; (void)SwoHz; (void)PortMask; }
  virtual void OnDeviceStartSWOTraceFailed(U32 CpuHz, U32 SwoHz, U32 PortMask) {
    (void)CpuHz; (void)SwoHz; (void)PortMask;
  }
  virtual void OnDeviceStopSWOTraceDone(U32 PortMask) { (void)PortMask; }
  virtual void OnDeviceStopSWOTraceFailed(U32 PortMask) { (void)PortMask; }
  virtual void OnDeviceReadSWOTraceDone(U32 Port, U32 NumBytes, I32 NumRead, U8* paData) {
    (void)Port; (void)NumBytes; (void)NumRead; (void)paData;
  }
  virtual void OnDeviceReadSWOTraceFailed(U32 Port, U32 NumBytes) { (void)Port; (void)NumBytes; }
  virtual void OnDeviceGetSWOSpeedsDone(U32 CpuHz, U32 NumItems, U32* paItems) { (void)CpuHz; (void)NumItems; (void)paItems; }
  virtual void OnDeviceGetSWOSpeedsFailed(U32 CpuHz, U32 NumItems, U32* paItems) {
    (void)CpuHz; (void)NumItems; (void)paItems;
  }
  virtual void OnDeviceStartHSSDone(U32 Cnt, U64* paRanges, I32 Interval) { (void)Cnt; (void)paRanges; (void)Interval; }
  virtual void OnDeviceStartHSSFailed(U32 Cnt, U64* paRanges, I32 Interval) { (void)Cnt; (void)paRanges; (void)Interval; }
  virtual void OnDeviceStopHSSDone() {}
  virtual void OnDeviceStopHSSFailed() {}
  virtual void OnDeviceReadHSSDone(U32 Cnt, I32 Result, U8* paData) { (void)Cnt; (void)Result; (void)paData; }
  virtual void OnDeviceReadHSSFailed(U32 Cnt) { (void)Cnt; }
  virtual void OnDeviceStartPowerTraceDone(U32 ChannelMask, I32 Result, U32 RefSelect, U32 EnableCond) {
    (void)ChannelMask; (void)Result; (void)RefSelect; (void)EnableCond;
  }
  virtual void OnDeviceStartPowerTraceFailed(U32 ChannelMask, U32 Frequency, U32 RefSelect, U32 EnableCond) {
    (void)ChannelMask; (void)Frequency; (void)RefSelect; (void)EnableCond;
  }
  virtual void OnDeviceStopPowerTraceDone() {}
  virtual void OnDeviceStopPowerTraceFailed() {}
  virtual void OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) {
    (void)NumSamples; (void)NumRead; (void)paSamples;
  }
  virtual void OnDeviceReadPowerTraceFailed(U32 NumSamples) { (void)NumSamples; }
  virtual void OnDeviceFlushPowerTraceDone() {}
  virtual void OnDeviceFlushPowerTraceFailed() {}
  virtual void OnDeviceStartZYMDone() {}
  virtual void OnDeviceStartZYMFailed() {}
  virtual void OnDeviceStopZYMDone() {}
  virtual void OnDeviceStopZYMFailed() {}
  virtual void OnDeviceWriteZYMDone(U32 BuffIdx, U32 NumBytes, U8* paData) { (void)BuffIdx; (void)NumBytes; (void)paData; }
  virtual void OnDeviceWriteZYMFailed(U32 BuffIdx, U32 NumBytes, I32 NumWritten, U8* paData) {
    (void)BuffIdx; (void)NumBytes; (void)NumWritten; (void)paData;
  }
  virtual void OnDeviceReadZYMDone(U32 BuffIdx, U32 NumBytes, I32 NumRead, U8* paData) {
    (void)BuffIdx; (void)NumBytes; (void)NumRead; (void)paData;
  }
  virtual void OnDeviceReadZYMFailed(U32 BuffIdx, U32 NumBytes) { (void)BuffIdx; (void)NumBytes; }
  virtual void OnDeviceSetBPDone(U64 Addr) { (void)Addr; }
  virtual void OnDeviceSetBPFailed(U64 Addr) { (void)Addr; }
  virtual void OnDeviceSetBPsDone(U32 Cnt, U64* paAddrs) { (void)Cnt; (void)paAddrs; }
  virtual void OnDeviceSetBPsFailed(U32 Cnt, U64* paAddrs) { (void)Cnt; (void)paAddrs; }
  virtual void OnDeviceClearBPDone(U64 Addr) { (void)Addr; }
  virtual void OnDeviceClearBPFailed(U64 Addr) { (void)Addr; }
  virtual void OnDeviceClearBPsDone(U32 Cnt, U64* paAddrs) { (void)Cnt; (void)paAddrs; }
  virtual void OnDeviceClearBPsFailed(U32 Cnt, U64* paAddrs) { (void)Cnt; (void)paAddrs; }
  virtual void OnDeviceClearAllBPsDone() {}
  virtual void OnDeviceClearAllBPsFailed() {}
  virtual void OnDeviceResetBPsDone() {}
  virtual void OnDeviceResetBPsFailed() {}
  virtual void OnDeviceSetWPsDone(U32 Cnt, void* paWPs) { (void)Cnt; (void)paWPs; }
  virtual void OnDeviceSetWPsFailed(U32 Cnt, void* paWPs) { (void)Cnt; (void)paWPs; }
  virtual void OnDeviceClearWPsDone(U32 Cnt, void* paWPs) { (void)Cnt; (void)paWPs; }
  virtual void OnDeviceClearWPsFailed(U32 Cnt, void* paWPs) { (void)Cnt; (void)paWPs; }
  virtual void OnDeviceClearAllWPsDone() {}
  virtual void OnDeviceClearAllWPsFailed() {}
  virtual void OnDeviceConfigureDone(const char* sSettings) { (void)sSettings; }
  virtual void OnDeviceConfigureFailed(const char* sSettings) { (void)sSettings; }
  virtual void OnDeviceSetConfigParamStrDone(int ParamID, const char* sValue) { (void)ParamID; (void)sValue; }
  virtual void OnDeviceSetConfigParamDone(int ParamID, int Value) { (void)ParamID; (void)Value; }
  virtual void OnDeviceSetConfigParamStrFailed(int ParamID, const char* sValue) { (void)ParamID; (void)sValue; }
  virtual void OnDeviceSetConfigParamFailed(int ParamID, int Value) { (void)ParamID; (void)Value; }
  virtual void OnDeviceExecTriloCmdDone(const char* sCmd) { (void)sCmd; }
  virtual void OnDeviceExecTriloCmdFailed(const char* sCmd, char* sReply) { (void)sCmd; (void)sReply; }
  virtual void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
    (void)PC; (void)StatusPC; (void)SP; (void)StatusSP;
  }
  virtual void OnDeviceSetExecStateFailed(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
    (void)PC; (void)StatusPC; (void)SP; (void)StatusSP;
  }
  virtual void OnDeviceResetExecStateDone() {}
  virtual void OnDeviceResetExecStateFailed() {}
  virtual void OnDeviceGetDeviceInfoDone(const char* sDevice, U32 CoreId) { (void)sDevice; (void)CoreId; }
  virtual void OnDeviceGetDeviceInfoFailed(const char* sDevice) { (void)sDevice; }
  virtual void OnDeviceMeasureCoreSpeedDone(int Speed) { (void)Speed; }
  virtual void OnDeviceMeasureCoreSpeedFailed() {}
  virtual void OnDeviceEvalBPCondition(U64 Addr) { (void)Addr; }
  virtual void OnDeviceConfigParamChanged(int ParamID, int Value) { (void)ParamID; (void)Value; }
  virtual void OnDeviceCapabilityChanged(int Capability, int Value) { (void)Capability; (void)Value; }
  virtual void OnDeviceConnectionLost() {}
  virtual void OnDeviceAboutToDisconnect() {}
  virtual void OnDeviceAboutToStep() {}
  virtual void OnDeviceAboutToResume(RESUME_MODES Mode) { (void)Mode; }
  virtual void OnDeviceEndianessChanged(int OldDataEndian, int OldInstEndian) { (void)OldDataEndian; (void)OldInstEndian; }
  virtual void OnDeviceLogMsg(const char* sMsg, MSG_FLAGS Flags) { (void)sMsg; (void)Flags; }
  virtual void OnDeviceSetStatusMsg(const char* sMsg) { (void)sMsg; }
  virtual void OnDeviceSetProgressMsg(const char* sMsg) { (void)sMsg; }
  virtual void OnDeviceStartProgress(int Min, int Max) { (void)Min; (void)Max; }
  virtual void OnDeviceEndProgress() {}
  virtual void OnDeviceSetProgressValue(int Value) { (void)Value; }
  virtual void OnDeviceSemihostingRequest(U64 a, U64 b) { (void)a; (void)b; }
  virtual void OnDeviceWPStateChanged() {}
  virtual void OnDeviceBPStateChanged() {}
  virtual void OnDeviceTPStateChanged() {}
  virtual void OnDeviceWriteAccess(bool IsRegAccess) { (void)IsRegAccess; }

  // The registered listeners in registration order (empty slots skipped).
  template <typename F>
  static void ForEach(F&& Fn);
  static int GetCount();

private:
  void _CallJobHandler(DEVICE_JOB* pJob);
};

// The listener list: a singly linked list whose first node is static and
// whose last node always has an empty listener pointer.
struct DEVICE_LISTENER_NODE {
  CDeviceEventListener* pListener;
  DEVICE_LISTENER_NODE* pNext;
};
DEVICE_LISTENER_NODE* DEVEVT_GetListenerList();
// Called first when a listener unregisters: the device data manager drops the
// listener's pending requests (registered by the data manager).
void DEVEVT_SetListenerGoneHook(void (*pfHook)(CDeviceEventListener* pListener));

template <typename F>
void CDeviceEventListener::ForEach(F&& Fn) {
  for (DEVICE_LISTENER_NODE* p = DEVEVT_GetListenerList(); p;) {
    DEVICE_LISTENER_NODE* pNext = p->pNext;
    if (p->pListener) {
      Fn(p->pListener);
    }
    p = pNext;
  }
}
