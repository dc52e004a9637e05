// The device's data-breakpoint and tracepoint tables and their mirrors in the
// probe: data events through the probe library, tracepoints as trace events
// of the probe's simple trace. Every listed record carries its listed flag;
// a slot without it is empty.
#include <cstring>

#include "platform/probe/ProbeApi.h"
#include "platform/probe/ProbeRecording.h"
#include "target/Device.h"
#include "target/ProbeLock.h"

namespace {

// Holds data breakpoints and tracepoints in fixed tables and carries changes over to the probe
// while one is connected; without a connection only the tables change. A data breakpoint goes to
// the probe first and into the table afterwards, and it is found again there by comparing its
// settings, since no probe handle is stored. Tracepoints work the other way round: the table
// changes first, then the probe's whole event set is rebuilt from it. Slots are freed in place and
// never compacted, so an index stays valid until its own record is removed.
constexpr U32 kDataEventTypeAddr = 1;

// The probe record of a data breakpoint.
VEZOVUZE_DATA_EVENT MakeDataEvent(const WP& wp) {
  // Access holds the wanted size and direction bits, AccessMask the bits left out of the
  // comparison. A word-sized write-only breakpoint gives Access 4 | 1 = 5 and mask 0x10; a
  // half-word read/write one gives Access 2 and mask 0x10 | 1 = 0x11. AW_ANY masks both size bits
  // (6), while AW_BYTE leaves them zero but compared. FindProbeDataEvent matches on these same
  // values, so a change here also changes which probe events are recognised.
  VEZOVUZE_DATA_EVENT Ev;
  std::memset(&Ev, 0, sizeof(Ev));
  Ev.SizeOfStruct = sizeof(Ev);
  Ev.Type = kDataEventTypeAddr;
  Ev.Addr = static_cast<U32>(wp.Addr);
  Ev.AddrMask = static_cast<U32>(wp.AddrMask);
  Ev.Data = static_cast<U32>(wp.Data);
  Ev.DataMask = static_cast<U32>(wp.DataMask);
  U8 Access = (wp.AccessSize == AW_HALF_WORD || wp.AccessSize == AW_WORD) ? static_cast<U8>(wp.AccessSize) : 0;
  if (wp.AccessType == AT_WRITE_ONLY) {
    Access |= 1;
  }
  U8 AccessMask = 0x10;
  if (wp.AccessType == AT_READ_WRITE) {
    AccessMask |= 1;
  }
  if (wp.AccessSize == AW_ANY) {
    AccessMask |= 6;
  }
  Ev.Access = Access;
  Ev.AccessMask = AccessMask;
  return Ev;
}

}  // namespace

// ---------------------------------------------------------------------------
// Data breakpoints

bool CDevice::WpListOccupied(int Idx) const {
  return Idx >= 0 && Idx < DEVICE_MAX_WPS && m_aWPs[Idx].Listed != 0;
}

// Identity is the address, data, masks, access type and access size. State, Result and the window
// data are left out, so setting a listed breakpoint with a new state replaces its record instead
// of adding a second one.
int CDevice::WpListFind(const WP& wp) const {
  for (int i = 0; i < DEVICE_MAX_WPS; ++i) {
    const WP& w = m_aWPs[i];
    if (WpListOccupied(i) && w.Addr == wp.Addr && w.AddrMask == wp.AddrMask && w.Data == wp.Data &&
        w.DataMask == wp.DataMask && w.AccessType == wp.AccessType && w.AccessSize == wp.AccessSize) {
      return i;
    }
  }
  return -1;
}

int CDevice::WpListGetInsertPos() const {
  for (int i = 0; i < DEVICE_MAX_WPS; ++i) {
    if (!WpListOccupied(i)) {
      return i;
    }
  }
  return -1;
}

int CDevice::WpListInsert(const WP& wp) {
  int Idx = WpListFind(wp);
  if (Idx < 0) {
    Idx = WpListGetInsertPos();
    if (Idx < 0) {
      LogWarnMsg("data breakpoint list full");
      return -1;
    }
    // Only a newly taken slot raises the count; replacing a match leaves it alone.
    ++m_NumWPs;
  }
  m_aWPs[Idx] = wp;
  m_aWPs[Idx].Listed = 1;
  return Idx;
}

int CDevice::WpListRemove(int Idx) {
  if (!WpListOccupied(Idx)) {
    return -1;
  }
  std::memset(&m_aWPs[Idx], 0, sizeof(WP));
  if (m_NumWPs > 0) {
    --m_NumWPs;
  }
  return 0;
}

// Returns the handle of the probe event that matches the record, or -1. The lock is held over the
// count and the whole scan, so the indexes cannot shift through another holder of the lock in
// between.
int CDevice::FindProbeDataEvent(const WP& wp) {
  const VEZOVUZE_DATA_EVENT Ev = MakeDataEvent(wp);
  // The address mask is compared with the low bits of the access size set: a word breakpoint with
  // AddrMask 0 is looked up as 3, a half-word one as 1. MakeDataEvent sends the mask without these
  // bits, so its value cannot be used for the comparison.
  U32 AddrMask = static_cast<U32>(wp.AddrMask);
  if (wp.AccessSize == AW_HALF_WORD) {
    AddrMask |= 1;
  } else if (wp.AccessSize == AW_WORD) {
    AddrMask |= 3;
  }
  CProbeLock Probe;
  VEZOVUZE_WP_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  Info.SizeOfStruct = sizeof(Info);
  // Index -1 asks for the number of events; the loop then queries each one by index.
  const int Num = VEZOVUZE_GetWPInfoEx(-1, &Info);
  for (int i = 0; i < Num; ++i) {
    std::memset(&Info, 0, sizeof(Info));
    Info.SizeOfStruct = sizeof(Info);
    if (VEZOVUZE_GetWPInfoEx(i, &Info) < 0) {
      continue;
    }
    if (Info.Addr == Ev.Addr && Info.Data == Ev.Data && Info.DataMask == Ev.DataMask &&
        static_cast<U8>(Info.Ctrl) == Ev.Access && static_cast<U8>(Info.CtrlMask) == Ev.AccessMask &&
        Info.AddrMask == AddrMask) {
      return static_cast<int>(Info.Handle);
    }
  }
  return -1;
}

// State 0 means clear. States 1 and 2 add a probe event unless a matching one exists, and the
// disabled state removes that event but keeps the record listed. Returns -1 when the table is
// full, otherwise the record's Result, so 0 stands for success.
int CDevice::SetWatchpoint(const WP& wp) {
  if (wp.State == 0) {
    return ClearWatchpoint(wp);
  }
  WP Copy = wp;
  if (m_IsConnected.load()) {
    const int Handle = FindProbeDataEvent(Copy);
    if (Handle < 0 && (Copy.State == 1 || Copy.State == 2)) {
      VEZOVUZE_DATA_EVENT Ev = MakeDataEvent(Copy);
      U32 NewHandle = 0;
      int r;
      {
        CProbeLock Probe;
        r = VEZOVUZE_SetDataEvent(&Ev, &NewHandle);
      }
      // A refused breakpoint is still listed, now as disabled and with the error code in Result,
      // so the windows can show why it is not active.
      if (r < 0) {
        Copy.State = BP_STATE_DISABLED;
        Copy.Result = r;
        LogWarnMsg("SetWatchpoint: TRILO API call failed with error code %d", r);
      } else {
        Copy.Result = 0;
      }
    } else if (Handle >= 0 && Copy.State == BP_STATE_DISABLED) {
      int r;
      {
        CProbeLock Probe;
        r = VEZOVUZE_ClrDataEvent(static_cast<U32>(Handle));
      }
      if (r != 0) {
        Copy.Result = r;
        LogWarnMsg("SetWatchpoint: TRILO API call failed");
      }
    }
  }
  if (WpListInsert(Copy) < 0) {
    return -1;
  }
  return Copy.Result;
}

int CDevice::SetWatchpoints(U32 Cnt, const WP* paWPs) {
  if (!paWPs) {
    return 0;
  }
  int NumDone = 0;
  for (U32 i = 0; i < Cnt && i < DEVICE_MAX_WPS; ++i) {
    NumDone += SetWatchpoint(paWPs[i]) == 0;
  }
  return NumDone;
}

// The probe event goes first. If the probe refuses, the record stays listed, so table and probe
// still agree and the call can be repeated. A record that is not listed counts as cleared and
// returns 0.
int CDevice::ClearWatchpoint(const WP& wp) {
  if (m_IsConnected.load()) {
    const int Handle = FindProbeDataEvent(wp);
    if (Handle >= 0) {
      CProbeLock Probe;
      if (VEZOVUZE_ClrDataEvent(static_cast<U32>(Handle)) != 0) {
        LogWarnMsg("ClearWatchpoint: TRILO API call failed");
        return -1;
      }
    }
  }
  const int Idx = WpListFind(wp);
  if (Idx >= 0) {
    WpListRemove(Idx);
  }
  return 0;
}

int CDevice::ClearWatchpoints(U32 Cnt, const WP* paWPs) {
  if (!paWPs) {
    return 0;
  }
  int NumDone = 0;
  for (U32 i = 0; i < Cnt; ++i) {
    NumDone += ClearWatchpoint(paWPs[i]) == 0;
  }
  return NumDone;
}

// The table is emptied only after the probe has accepted the removal of all its data events.
int CDevice::ClearAllWatchpoints() {
  if (m_IsConnected.load()) {
    CProbeLock Probe;
    if (VEZOVUZE_ClrDataEvent(VEZOVUZE_HANDLE_ALL) != 0) {
      LogWarnMsg("ClearAllWatchpoints: TRILO API call failed");
      return -1;
    }
  }
  std::memset(m_aWPs, 0, sizeof(m_aWPs));
  m_NumWPs = 0;
  return 0;
}

int CDevice::ClearAllWatchpoints(BP_STATES State) {
  int Cnt = 0;
  for (int i = 0; i < DEVICE_MAX_WPS; ++i) {
    if (WpListOccupied(i) && m_aWPs[i].State == State) {
      // ClearWatchpoint zeroes this slot, so it is handed a copy rather than a reference into the
      // table.
      const WP Copy = m_aWPs[i];
      Cnt += ClearWatchpoint(Copy) == 0;
    }
  }
  return Cnt;
}

// Packs the occupied slots in table order. The caller's array needs room for every listed record,
// up to DEVICE_MAX_WPS.
int CDevice::GetWatchpoints(WP* paOut) const {
  int n = 0;
  for (int i = 0; i < DEVICE_MAX_WPS; ++i) {
    if (WpListOccupied(i)) {
      paOut[n++] = m_aWPs[i];
    }
  }
  return n;
}

// ---------------------------------------------------------------------------
// Tracepoints

bool CDevice::TpListOccupied(int Idx) const {
  return Idx >= 0 && Idx < DEVICE_MAX_TPS && m_aTPs[Idx].Listed != 0;
}

// The address alone identifies a tracepoint, so a stop tracepoint set where a start tracepoint is
// listed replaces it.
int CDevice::TpListFind(const TP& tp) const {
  for (int i = 0; i < DEVICE_MAX_TPS; ++i) {
    if (TpListOccupied(i) && m_aTPs[i].Addr == tp.Addr) {
      return i;
    }
  }
  return -1;
}

int CDevice::TpListGetInsertPos() const {
  for (int i = 0; i < DEVICE_MAX_TPS; ++i) {
    if (!TpListOccupied(i)) {
      return i;
    }
  }
  return -1;
}

int CDevice::TpListInsert(const TP& tp) {
  int Idx = TpListFind(tp);
  if (Idx < 0) {
    Idx = TpListGetInsertPos();
    if (Idx < 0) {
      LogWarnMsg("tracepoint list full");
      return -1;
    }
    ++m_NumTPs;
  }
  m_aTPs[Idx] = tp;
  m_aTPs[Idx].Listed = 1;
  return Idx;
}

int CDevice::TpListRemove(int Idx) {
  if (!TpListOccupied(Idx)) {
    return -1;
  }
  std::memset(&m_aTPs[Idx], 0, sizeof(TP));
  if (m_NumTPs > 0) {
    --m_NumTPs;
  }
  return 0;
}

// Removes all trace events and adds the set tracepoints again, so no handles need to be tracked.
// One refused event does not end the loop: the rest are still added and the result is -1.
int CDevice::UpdateTraceEventsTrilo() {
  if (!m_IsConnected.load()) {
    return -1;
  }
  CProbeLock Probe;
  if (TRILO_STRACE_Control(probe::kTraceCmdRemoveAll, nullptr) != 0) {
    // The tracepoints stay listed; the probe cannot act on them.
    if (m_NumTPs > 0) {
      LogInfoMsg("Tracepoints: not supported by the probe");
    }
    return -1;
  }
  int r = 0;
  for (int i = 0; i < DEVICE_MAX_TPS; ++i) {
    if (!TpListOccupied(i) || m_aTPs[i].Set != 1) {
      continue;
    }
    probe::TRACE_EVENT Ev;
    std::memset(&Ev, 0, sizeof(Ev));
    Ev.SizeOfStruct = sizeof(Ev);
    Ev.IsStop = m_aTPs[i].Op == TP_OP_STOP_TRACE ? 1 : 0;
    Ev.Addr = m_aTPs[i].Addr;
    if (TRILO_STRACE_Control(probe::kTraceCmdAddEvent, &Ev) != 0) {
      r = -1;
    }
  }
  return r;
}

int CDevice::SetTracepoint(const TP& tp) {
  if (!tp.Set) {
    return ClearTracepoint(tp);
  }
  // The return value reports only the listing. A probe without trace events, or no connection,
  // does not make the call fail.
  if (TpListInsert(tp) < 0) {
    return -1;
  }
  UpdateTraceEventsTrilo();
  return 0;
}

int CDevice::SetTracepoints(U32 Cnt, const TP* paTps) {
  if (!paTps) {
    return 0;
  }
  int NumDone = 0;
  for (U32 i = 0; i < Cnt && i < DEVICE_MAX_TPS; ++i) {
    SetTracepoint(paTps[i]);
    ++NumDone;
  }
  return NumDone;
}

int CDevice::ClearTracepoint(const TP& tp) {
  const int Idx = TpListFind(tp);
  if (Idx >= 0) {
    TpListRemove(Idx);
  }
  // The removed tracepoint leaves the probe through the rebuild, which adds back only what is
  // still listed.
  UpdateTraceEventsTrilo();
  return 0;
}

int CDevice::ClearTracepoints(U32 Cnt, const TP* paTps) {
  for (U32 i = 0; paTps && i < Cnt; ++i) {
    ClearTracepoint(paTps[i]);
  }
  return static_cast<int>(Cnt);
}

int CDevice::ClearAllTracepoints() {
  if (m_IsConnected.load()) {
    CProbeLock Probe;
    if (TRILO_STRACE_Control(probe::kTraceCmdRemoveAll, nullptr) != 0) {
      LogWarnMsg("ClearAllTracepoints: TRILO API call failed");
      return -1;
    }
  }
  std::memset(m_aTPs, 0, sizeof(m_aTPs));
  m_NumTPs = 0;
  return 0;
}

int CDevice::GetTracepoints(TP* paOut) const {
  int n = 0;
  for (int i = 0; i < DEVICE_MAX_TPS; ++i) {
    if (TpListOccupied(i)) {
      paOut[n++] = m_aTPs[i];
    }
  }
  return n;
}
