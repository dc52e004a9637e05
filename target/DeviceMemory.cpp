// Target memory and registers as far as connection, download and run
// control need them: block reads and writes, the download bracket, register
// reads, and the synchronous read of other threads.
#include <cstring>
#include <vector>

#include "platform/probe/ProbeApi.h"
#include "target/CoreRegIndex.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/ProbeLock.h"

namespace {

const char* ZoneOrNull(const char* sZone) { return (sZone && *sZone) ? sZone : nullptr; }

}  // namespace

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
    } else if (paIdx[i] == CORE_GetPCRegIndex(m_CoreId)) {
      paValues[i] &= ~static_cast<U64>(CORE_GetInstAlignment(m_CoreId) - 1);
    }
    if (paStatus) {
      paStatus[i] = aStatus[i];
    }
  }
  return r < 0 ? -1 : 0;
}

int CDevice::ValidateMemoryAccessParams(bool IsRead, U32 NumBytes, U32 Flags, const U8* paData, const U8* paStatus) {
  const char* sWhat = nullptr;
  if (!m_IsConnected.load()) {
    sWhat = "not connected to target";
  } else if (!paData) {
    sWhat = "invalid data buffer";
  } else if (IsRead && !paStatus) {
    sWhat = "invalid status buffer";
  } else if (NumBytes == 0) {
    sWhat = "byte count is 0";
  } else if (!(Flags & MAF_PRE_SESSION) && !m_IsSessionStarted.load()) {
    sWhat = "cannot access memory during debug session startup";
  } else if (!(Flags & MAF_HALT) && !IsMemoryAccessible()) {
    sWhat = "cannot access memory while target is running";
  }
  if (sWhat) {
    LogWarnMsg("%s: %s", IsRead ? "ReadMem" : "WriteMem", sWhat);
    return -1;
  }
  return 0;
}

int CDevice::ReadMem(U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const char* sZone, U8* paData, U8* paStatus) {
  if (!paData || !paStatus) {
    return 0;
  }
  std::memset(paStatus, 1, NumBytes);
  if (ValidateMemoryAccessParams(true, NumBytes, Flags, paData, paStatus) < 0) {
    return 0;
  }
  CProbeLock Probe;  // halt, read and resume as one sequence
  const bool DoHalt = (Flags & MAF_HALT) && VEZOVUZE_IsHalted() == 0;
  if (DoHalt) {
    VEZOVUZE_Halt();
  }
  std::memset(paData, 0, NumBytes);
  int r = VEZOVUZE_ReadMemZonedEx(Addr, NumBytes, paData, static_cast<U32>(AW < 0 ? 0 : AW), ZoneOrNull(sZone));
  if (r < 0) {
    r = 0;
  }
  std::memset(paStatus, 0, static_cast<size_t>(r));
  if (DoHalt && VEZOVUZE_IsConnected()) {
    VEZOVUZE_GoEx(0, 1);
  }
  return r;
}

int CDevice::ReadMemSync(U64 Addr, const char* sZone, U32 NumBytes, I8 AW, U32 Flags, U8* paData, U8* paStatus) {
  if (!paData || NumBytes == 0) {
    return -1;
  }
  // A status array of the call's own when the caller gives none.
  std::vector<U8> aOwnStatus;
  if (!paStatus) {
    aOwnStatus.resize(NumBytes);
    paStatus = aOwnStatus.data();
  }
  return ReadMem(Addr, NumBytes, AW, Flags, sZone, paData, paStatus);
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

int CDevice::WriteMem(U64 Addr, U32 NumBytes, U32 Flags, const char* sZone, const U8* paData) {
  if (ValidateMemoryAccessParams(false, NumBytes, Flags, paData, nullptr) < 0) {
    return -1;
  }
  CProbeLock Probe;
  const bool DoHalt = (Flags & MAF_HALT) && VEZOVUZE_IsHalted() == 0;
  if (DoHalt) {
    VEZOVUZE_Halt();
  }
  const bool IsFlashDL = (Flags & MAF_FLASH_DL) != 0;
  if (IsFlashDL) {
    BeginDownload();
  }
  int r = VEZOVUZE_WriteMemZonedEx(Addr, NumBytes, paData, 0, ZoneOrNull(sZone));
  if (r < 0) {
    r = 0;
  }
  if (IsFlashDL) {
    EndDownload(false);
  }
  if (DoHalt && VEZOVUZE_IsConnected()) {
    VEZOVUZE_GoEx(0, 1);
  }
  return r;
}
