// The download bracket and the probe's own register reads of run control;
// the rest of target memory and register access is in DeviceMemAccess.cpp.
#include <cstring>
#include <vector>

#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

// Returns -1 for an empty request or a failed probe call. A register that could not be read gets
// all ones as its value and 1 as its status, so no stale value stays in the caller's array. The
// status array is optional; the probe always fills the local one.
int CDevice::ReadRegsProbe(U32 Cnt, const U32* paIdx, U64* paValues, U8* paStatus) {
  if (Cnt == 0 || !paIdx || !paValues) {
    return -1;
  }
  std::vector<U8> aStatus(Cnt, 0xFF);  // per call: never shared between threads
  CProbeLock Probe;
  const int r = VEZOVUZE_ReadRegs_64(paIdx, paValues, aStatus.data(), Cnt);
  for (U32 i = 0; i < Cnt; ++i) {
    if (r < 0 || aStatus[i] != 0) {
      paValues[i] = ~0ull;
      aStatus[i] = 1;
    } else if (paIdx[i] == GetPCRegIndex()) {
      // Clears the address bits below the instruction alignment: with an alignment of 2 the mask
      // is ~1, and 0x1001 becomes 0x1000.
      paValues[i] &= ~static_cast<U64>(CORE_GetInstAlign() - 1);
    }
    if (paStatus) {
      paStatus[i] = aStatus[i];
    }
  }
  return r < 0 ? -1 : 0;
}

int CDevice::BeginDownload() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("BeginDL: not connected");
    return -1;
  }
  ClearBreakpointsBeforeFlashDL();
  CProbeLock Probe;
  VEZOVUZE_BeginDownload(0);
  return 0;
}

int CDevice::EndDownload(bool DoHalt) {
  if (!m_IsConnected.load()) {
    LogDebugMsg("EndDL: not connected");
    return -1;
  }
  CProbeLock Probe;
  // Remembers that this call did the halt, so that a core which was already halted is not set
  // running further down.
  bool DidHalt = false;
  if (DoHalt && VEZOVUZE_IsHalted() == 0) {
    VEZOVUZE_Halt();
    DidHalt = true;
  }
  DEVEVT_PostProgressMsg("Writing Memory...");
  DEVEVT_GetPostFunc(DEVEVT_START_PROGRESS)(0, 0);
  const int r = VEZOVUZE_EndDownload();
  DEVEVT_GetPostFunc(DEVEVT_END_PROGRESS)(0, 0);
  RestoreBreakpointsAfterFlashDL();
  if (DidHalt && m_IsRunning.load()) {
    VEZOVUZE_GoEx(0, 1);
  }
  // Asks the probe again, because the halt and the restart above may have changed the state.
  const int State = VEZOVUZE_IsHalted();
  if (State < 0) {
    OnInvalidHaltStatus();
  } else if (State == 0 && !m_IsRunning.load() && !m_IsHaltProcessing.load()) {
    MarkRunning();
  }
  if (r < 0) {
    m_LastDownloadResult = r;
    LogWarnMsg("VEZOVUZE_EndDownload: Trilo API call returned error code %d", r);
  } else {
    m_LastDownloadResult = 0;
  }
  return r;
}
