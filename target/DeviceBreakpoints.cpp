// The device's code-breakpoint table and its mirror in the probe: user and
// hidden breakpoints, the breakpoint jobs, vector catch and the
// flash-download bracket.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/probe/ProbeApi.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "target/ProbeLock.h"

// Keeps the list of code breakpoints and brings the probe into line with it. A job enters at
// ExecuteBreakpointJob, which calls the set and clear methods; these change the probe under
// CProbeLock first and the list m_aBPs after it, so a refused clear leaves its record listed.
// UpdateBPImplTypes reads back how the probe realised the breakpoints, and PublishBreakpointTables
// copies the list under m_BpTablesMutex for GetBreakpointTables. Records in use stay packed at the
// front of m_aBPs, because the scans stop at the first free one. ClearBreakpointsBeforeFlashDL and
// RestoreBreakpointsAfterFlashDL work as a pair around a download.
U32 DEVICE_GetBPMode(U64 Addr, BP_TYPES Type) {
  U32 Mode;
  switch (Type) {
    case BP_TYPE_ANY: Mode = VEZOVUZE_BP_IMP_ANY; break;
    case BP_TYPE_HARD: Mode = VEZOVUZE_BP_IMP_HW; break;
    default: Mode = VEZOVUZE_BP_IMP_SW; break;
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  const U32 Machine = CORE_GetMachineAt(Addr);
  if (pApi && pApi->pfGetBPMode && Machine != 0) {
    Mode |= pApi->pfGetBPMode(Machine, Addr, 0, 0);
  }
  return Mode;
}

bool CDevice::BpListOccupied(int Idx) const { return BpListGet(Idx) != nullptr; }

// The first free slot is the one at index m_NumBPs, because the records are packed; -1 means the
// list is full.
int CDevice::BpListGetInsertPos() const { return m_NumBPs < DEVICE_MAX_BPS ? m_NumBPs : -1; }

int CDevice::BpListFind(U64 Addr) const {
  for (int i = 0; i < DEVICE_MAX_BPS && m_aBPs[i].InUse; ++i) {
    if (m_aBPs[i].Addr == Addr) {
      return i;
    }
  }
  return -1;
}

const BP* CDevice::BpListGet(int Idx) const {
  return (Idx >= 0 && Idx < DEVICE_MAX_BPS && m_aBPs[Idx].InUse) ? &m_aBPs[Idx] : nullptr;
}

void CDevice::BpListSetHasCondition(int Idx, bool HasCondition) {
  if (Idx >= 0 && Idx < DEVICE_MAX_BPS && m_aBPs[Idx].InUse) {
    std::atomic_ref<U8>(m_aBPs[Idx].HasCondition).store(HasCondition ? 1 : 0);
  }
}

// An address is listed once: a second insert for it updates the record in place and leaves HitCnt
// and HasCondition alone. ActualType goes back to 0 until UpdateBPImplTypes fills it in.
int CDevice::BpListInsert(U64 Addr, BP_STATES State, BP_TYPES Type) {
  int Idx = BpListFind(Addr);
  if (Idx < 0) {
    if (m_NumBPs >= DEVICE_MAX_BPS) {
      LogErrorMsg("breakpoint list full.");
      return -1;
    }
    Idx = m_NumBPs++;
  }
  BP& b = m_aBPs[Idx];
  b.Addr = Addr;
  b.State = State;
  b.Type = Type;
  b.ActualType = 0;
  b.InUse = 1;
  return Idx;
}

int CDevice::BpListRemove(int Idx) {
  if (Idx < 0 || Idx >= DEVICE_MAX_BPS || !m_aBPs[Idx].InUse) {
    return -1;
  }
  // Closes the gap so that the records stay packed: removing index 1 of three moves record 2 to
  // index 1. Indices above Idx are therefore stale afterwards. For the last slot the length is 0
  // and only the memset acts.
  std::memmove(&m_aBPs[Idx], &m_aBPs[Idx + 1], sizeof(BP) * static_cast<size_t>(DEVICE_MAX_BPS - 1 - Idx));
  std::memset(&m_aBPs[DEVICE_MAX_BPS - 1], 0, sizeof(BP));
  if (m_NumBPs > 0) {
    --m_NumBPs;
  }
  return 0;
}

int CDevice::SetBreakpoint(U64 Addr, BP_STATES State, BP_TYPES Type) {
  if (State == BP_STATE_OFF) {
    return ClearBreakpoint(Addr);
  }
  bool WasCleared = false;
  const bool IsConnected = m_IsConnected.load();
  CProbeLock Probe;
  // With the same type already set in the probe, only the list needs the new state. Another type
  // or a disabled state has to take the old breakpoint out of the probe first. ClearBreakpoint
  // takes the probe lock again while this method holds it, so the lock has to nest.
  if (IsConnected && VEZOVUZE_FindBP(static_cast<U32>(Addr)) != 0) {
    const int Idx = BpListFind(Addr);
    if (Idx >= 0 && m_aBPs[Idx].Type == Type && State != BP_STATE_DISABLED) {
      BpListInsert(Addr, State, Type);
      return 0;
    }
    if (ClearBreakpoint(Addr) < 0) {
      LogErrorMsg("SetBreakpoint: TRILO API call failed");
      return -1;
    }
    WasCleared = true;
  }
  BP_STATES ListedState = State;
  if (IsConnected && State >= BP_STATE_ON && State <= 3) {
    if (TRILO_SetBPEx_64(Addr, DEVICE_GetBPMode(Addr, Type)) == 0) {
      LogErrorMsg("SetBreakpoint: TRILO API call failed");
      // If the old breakpoint is already gone from the probe, the address is kept in the list as
      // disabled instead of being lost. Without a previous one the list stays as it was and the
      // call fails.
      if (!WasCleared) {
        return -1;
      }
      ListedState = BP_STATE_DISABLED;
    }
  }
  return BpListInsert(Addr, ListedState, Type) < 0 ? -1 : 0;
}

int CDevice::ClearBreakpoint(U64 Addr) {
  if (m_IsConnected.load()) {
    CProbeLock Probe;
    const int Handle = VEZOVUZE_FindBP(static_cast<U32>(Addr));
    // Handle 0 means the probe has no breakpoint there, which is no error. When the probe refuses
    // the clear, the method returns before the list changes, so the record still stands for what
    // is set.
    if (Handle != 0 && VEZOVUZE_ClrBPEx(Handle) != 0) {
      LogWarnMsg("ClearBreakpoint: TRILO API call failed");
      return -1;
    }
  }
  const int Idx = BpListFind(Addr);
  if (Idx >= 0) {
    BpListRemove(Idx);
  }
  return 0;
}

int CDevice::ClearAllBreakpoints() {
  if (m_IsConnected.load()) {
    CProbeLock Probe;
    if (VEZOVUZE_ClrBPEx(static_cast<int>(VEZOVUZE_HANDLE_ALL)) != 0) {
      LogWarnMsg("ClearAllBreakpoints: TRILO API call failed");
      return -1;
    }
  }
  std::memset(m_aBPs, 0, sizeof(m_aBPs));
  m_NumBPs = 0;
  return 0;
}

// Returns how many were cleared, or -1 at the first failure, with the earlier ones already gone.
// For the states A, A, B and State A, index 0 is cleared twice, then holds B and the loop moves
// on; the result is 2.
int CDevice::ClearAllBreakpoints(BP_STATES State) {
  int Cnt = 0;
  for (int i = 0; i < DEVICE_MAX_BPS && m_aBPs[i].InUse;) {
    if (m_aBPs[i].State == State) {
      if (ClearBreakpoint(m_aBPs[i].Addr) < 0) {
        return -1;
      }
      ++Cnt;
      continue;  // the next record moved into this slot
    }
    ++i;
  }
  return Cnt;
}

void CDevice::UpdateBPImplTypes() {
  // Hard is the default that remains when there is no connection, no handle or no information from
  // the probe.
  for (int i = 0; i < m_NumBPs; ++i) {
    m_aBPs[i].ActualType = BP_TYPE_HARD;
  }
  if (!m_IsConnected.load()) {
    return;
  }
  CProbeLock Probe;
  for (int i = 0; i < m_NumBPs; ++i) {
    const int Handle = VEZOVUZE_FindBP(static_cast<U32>(m_aBPs[i].Addr));
    if (Handle == 0) {
      continue;
    }
    VEZOVUZE_BREAKPOINT_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    Info.SizeOfStruct = sizeof(Info);
    Info.Handle = static_cast<U32>(Handle);
    if (VEZOVUZE_GetBPInfoEx(-1, &Info) < 0) {
      continue;
    }
    // The first matching flag decides, so flash goes before RAM, RAM before hardware, and pending
    // counts only when none of the others is set.
    if (Info.ImpFlags & VEZOVUZE_BP_FLAG_SW_FLASH) {
      m_aBPs[i].ActualType = BP_TYPE_FLASH;
    } else if (Info.ImpFlags & VEZOVUZE_BP_FLAG_SW_RAM) {
      m_aBPs[i].ActualType = BP_TYPE_RAM;
    } else if (Info.ImpFlags & VEZOVUZE_BP_FLAG_HW) {
      m_aBPs[i].ActualType = BP_TYPE_HARD;
    } else if (Info.ImpFlags & VEZOVUZE_BP_FLAG_PENDING) {
      m_aBPs[i].ActualType = BP_TYPE_PENDING;
    }
  }
}

int CDevice::ClearBreakpointsBeforeFlashDL() {
  m_NumBPsBeforeFlashDL = m_NumBPs;
  if (m_NumBPs > 0) {
    // ClearAllBreakpoints wipes the list along with the probe, so the list is saved and copied
    // back. During the download the records are still listed although the probe holds none, and
    // the restore works from them.
    BP aSaved[DEVICE_MAX_BPS];
    std::memcpy(aSaved, m_aBPs, sizeof(aSaved));
    const int Num = m_NumBPs;
    ClearAllBreakpoints();
    std::memcpy(m_aBPs, aSaved, sizeof(aSaved));
    m_NumBPs = Num;
  }
  return 0;
}

int CDevice::RestoreBreakpointsAfterFlashDL() {
  if (m_NumBPsBeforeFlashDL > 0) {
    // Works on a copy because SetBreakpoint can change or remove records in m_aBPs during the
    // loop. An address that cannot be set is logged and the loop goes on to the next.
    BP aSaved[DEVICE_MAX_BPS];
    const int Num = m_NumBPsBeforeFlashDL;
    std::memcpy(aSaved, m_aBPs, sizeof(BP) * static_cast<size_t>(Num));
    for (int i = 0; i < Num; ++i) {
      if (SetBreakpoint(aSaved[i].Addr, static_cast<BP_STATES>(aSaved[i].State),
                        static_cast<BP_TYPES>(aSaved[i].Type)) < 0) {
        LogWarnMsg("Failed to restore breakpoint following flash download at address %llX",
                   static_cast<unsigned long long>(aSaved[i].Addr));
      }
    }
  }
  m_NumBPsBeforeFlashDL = 0;
  // Set again, each record's type is unknown until read back from the probe.
  UpdateBPImplTypes();
  PublishBreakpointTables();
  return 0;
}

void CDevice::RestoreReplacedBP() {
  if (m_ReplacedBP.State == BP_STATE_OFF) {
    return;
  }
  const BP Saved = m_ReplacedBP;
  std::memset(&m_ReplacedBP, 0, sizeof(m_ReplacedBP));
  SetBreakpoint(Saved.Addr, static_cast<BP_STATES>(Saved.State), static_cast<BP_TYPES>(Saved.Type));
  // SetBreakpoint takes only address, state and type, so the hit count and the condition mark are
  // put back into the record afterwards.
  const int Idx = BpListFind(Saved.Addr);
  if (Idx >= 0) {
    m_aBPs[Idx].HitCnt = Saved.HitCnt;
    m_aBPs[Idx].HasCondition = Saved.HasCondition;
  }
  UpdateBPImplTypes();
}

int CDevice::SetBreakpoint(const BP& bp) {
  SetBreakpoint(bp.Addr, static_cast<BP_STATES>(bp.State), static_cast<BP_TYPES>(bp.Type));
  const int Idx = BpListFind(bp.Addr);
  if (Idx >= 0) {
    // The whole record replaces the listed one, hit count and condition mark included. InUse is
    // then forced to 1, because a 0 in the middle would end the scans early and hide the records
    // behind it.
    m_aBPs[Idx] = bp;
    m_aBPs[Idx].InUse = 1;
  }
  return 0;
}

int CDevice::SetBreakpoints(U32 Cnt, const U64* paAddrs, BP_STATES State, BP_TYPES Type) {
  if (!paAddrs) {
    return 0;
  }
  int NumDone = 0;
  for (U32 i = 0; i < Cnt; ++i) {
    // Counts the successes and carries on after a failure: three addresses with the second refused
    // give 2.
    NumDone += SetBreakpoint(paAddrs[i], State, Type) == 0;
  }
  return NumDone;
}

int CDevice::ClearBreakpoints(U32 Cnt, const U64* paAddrs) {
  if (!paAddrs) {
    return 0;
  }
  int NumDone = 0;
  for (U32 i = 0; i < Cnt; ++i) {
    NumDone += ClearBreakpoint(paAddrs[i]) == 0;
  }
  return NumDone;
}

int CDevice::ResetBreakpoints() {
  for (BP& b : m_aBPs) {
    b.HitCnt = 0;
  }
  return 0;
}

int CDevice::WriteVectorCatch(U32 IndexMask) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  // Both functions have to be present although only one is called; a plugin without either ends in
  // the warning and -1.
  if (pApi && pApi->pfGetVectorCatchInfo && pApi->pfSetVectorCatch) {
    CProbeLock Probe;
    if (pApi->pfSetVectorCatch(IndexMask) == 0) {
      return 0;
    }
  }
  LogWarnMsg("SetVectorCatch: CORE API call failed");
  return -1;
}

bool CDevice::ExecuteBreakpointJob(DEVICE_JOB* j, I32* pResult) {
  const U64* p = j->aParam;
  // In the batch jobs the first parameter is the count; in the single jobs the same slot holds the
  // address. Batch jobs report their number of successes in aResult[0] and leave r at 0.
  const U32 Cnt = static_cast<U32>(p[0]);
  I32 r = 0;
  switch (j->Type) {
    case JT_SET_BP:
      r = SetBreakpoint(p[0], static_cast<BP_STATES>(p[1]), static_cast<BP_TYPES>(p[2]));
      UpdateBPImplTypes();
      break;
    case JT_SET_BPS:
      j->aResult[0] = static_cast<U64>(SetBreakpoints(Cnt, static_cast<const U64*>(j->apBuf[0]),
                                                      static_cast<BP_STATES>(p[1]), static_cast<BP_TYPES>(p[2])));
      UpdateBPImplTypes();
      break;
    case JT_CLEAR_BP:
      r = ClearBreakpoint(p[0]);
      UpdateBPImplTypes();
      break;
    case JT_CLEAR_BPS:
      j->aResult[0] = static_cast<U64>(ClearBreakpoints(Cnt, static_cast<const U64*>(j->apBuf[0])));
      UpdateBPImplTypes();
      break;
    case JT_CLEAR_ALL_BPS: r = ClearAllBreakpoints(); break;
    case JT_RESET_BPS: r = ResetBreakpoints(); break;
    case JT_SET_WPS:
      j->aResult[0] = static_cast<U64>(SetWatchpoints(Cnt, static_cast<const WP*>(j->apBuf[0])));
      break;
    case JT_CLEAR_WPS:
      j->aResult[0] = static_cast<U64>(ClearWatchpoints(Cnt, static_cast<const WP*>(j->apBuf[0])));
      break;
    case JT_CLEAR_ALL_WPS: r = ClearAllWatchpoints(); break;
    case JT_SET_TPS:
      j->aResult[0] = static_cast<U64>(SetTracepoints(Cnt, static_cast<const TP*>(j->apBuf[0])));
      break;
    case JT_CLEAR_TPS:
      j->aResult[0] = static_cast<U64>(ClearTracepoints(Cnt, static_cast<const TP*>(j->apBuf[0])));
      break;
    case JT_CLEAR_ALL_TPS: r = ClearAllTracepoints(); break;
    case JT_WRITE_VECTOR_CATCH: r = WriteVectorCatch(static_cast<U32>(p[0])); break;
    default: return false;
  }
  // Published after failures too, since a batch may have changed part of the list. An unknown job
  // type has already returned false, with nothing published and *pResult untouched.
  PublishBreakpointTables();
  *pResult = r < 0 ? -1 : 0;
  return true;
}

void CDevice::PublishBreakpointTables() {
  QMutexLocker Lock(&m_BpTablesMutex);
  DEVICE_BP_TABLES& t = *m_pPublishedTables;
  t.NumBPs = 0;
  for (int i = 0; i < DEVICE_MAX_BPS && m_aBPs[i].InUse; ++i) {
    t.aBPs[t.NumBPs++] = m_aBPs[i];
  }
  t.NumWPs = GetWatchpoints(t.aWPs);
  t.NumTPs = GetTracepoints(t.aTPs);
  // Raised while the mutex is still held and the tables are complete, so a reader that sees the
  // new number and then takes the lock gets tables at least that new.
  m_BpTablesGeneration.fetch_add(1);
}

void CDevice::GetBreakpointTables(DEVICE_BP_TABLES* pOut) const {
  QMutexLocker Lock(&m_BpTablesMutex);
  const DEVICE_BP_TABLES& t = *m_pPublishedTables;
  pOut->NumBPs = t.NumBPs;
  pOut->NumWPs = t.NumWPs;
  pOut->NumTPs = t.NumTPs;
  // Copies only the entries in use; those in pOut beyond the counts keep their old content.
  std::copy_n(t.aBPs, t.NumBPs, pOut->aBPs);
  std::copy_n(t.aWPs, t.NumWPs, pOut->aWPs);
  std::copy_n(t.aTPs, t.NumTPs, pOut->aTPs);
}

I32 CDevice::ClearBreakpointsAsync(U32 Cnt, const U64* paAddrs) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_CLEAR_BPS);
  Job.aParam[0] = Cnt;
  if (Cnt > 0 && paAddrs) {
    // Multiplied in 64 bits, since 0x20000000 addresses of 8 bytes make 0x100000000, which would
    // wrap to 0 in a U32.
    const U64 NumBytes = static_cast<U64>(Cnt) * sizeof(U64);
    // Above the limit the job goes without its addresses, after the message.
    DEVICE_SetJobParam(&Job, 0, NumBytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<U32>(NumBytes), paAddrs);
  }
  return PostJob(&Job);
}

I32 CDevice::ClearAllWatchpointsAsync() { return PostSimpleJob(JT_CLEAR_ALL_WPS); }
