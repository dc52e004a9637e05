// The device data manager: pending requests, answers from the caches, read
// jobs for what is missing, synchronous reads and the writes.
#include "target/DeviceDataManager.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceMemAccess.h"
#include "target/MemCache.h"
#include "target/RegCache.h"

namespace {

// Answers reads of memory, registers, named registers and symbol data from the caches, and starts
// device jobs for what they lack. A read that cannot be answered at once is kept in m_Requests as
// a kind plus packed payload. When a job ends, its handler updates the cache and
// _AnswerPendingRequests tries the waiting requests again. Events that move the target empty the
// caches first and then settle requests whose jobs were cancelled. Synchronous reads bypass the
// request list. Callers of ReadRegsAsync put their register indices into this shared array
// beforehand, through GetRegRequestList.
U32 g_aRegRequestList[DATAMGR_MAX_REG_REQUEST];

bool IsConnected() { return CDevice::GetInstance()->IsConnected(); }
bool IsHalted() { return CDevice::GetInstance()->IsHaltedPublished(); }
bool IsRunning() { return IsConnected() && !IsHalted(); }
bool IsBigEndian() { return CDevice::GetInstance()->GetDataEndian() == 1; }

bool IsFinal(int State) { return DEVICE_IsReadSettled(State); }

// A zone name as the text of a payload (nothing for no zone) and back.
QByteArray ZoneBytes(const char* sZone) { return sZone ? QByteArray(sZone) : QByteArray(); }

// The pointer leads into the array's own buffer, so it is good only while that array lives
// unchanged. An empty array comes back as null, the form in which "no zone" is passed around.
const char* ZoneOf(const QByteArray& Zone) { return Zone.isEmpty() ? nullptr : Zone.constData(); }

// Layout: 8 bytes address, 4 bytes length, then the zone name to the end, so a two-letter zone
// makes 14 bytes. Equal requests give equal bytes, which is how duplicates are recognised.
QByteArray MakeMemPayload(U64 Addr, U32 NumBytes, const char* sZone) {
  QByteArray P;
  P.append(reinterpret_cast<const char*>(&Addr), 8);
  P.append(reinterpret_cast<const char*>(&NumBytes), 4);
  P.append(ZoneBytes(sZone));
  return P;
}

// The register payload keeps its count as a full U32, so that requests of
// 128 registers or more are served like smaller ones.
QByteArray MakeRegsPayload(U32 Cnt, const U32* paIdx) {
  QByteArray P;
  P.append(reinterpret_cast<const char*>(&Cnt), 4);
  P.append(reinterpret_cast<const char*>(paIdx), static_cast<qsizetype>(Cnt) * 4);
  return P;
}

// Copies with memcpy because the offset need not be aligned for T. It checks no bounds; the
// callers compare the payload size first.
template <typename T>
T ReadAt(const QByteArray& P, qsizetype Offset) {
  T v;
  std::memcpy(&v, P.constData() + Offset, sizeof(T));
  return v;
}

// A request's payload taken apart; false when it is too short for its kind.
struct MEM_PAYLOAD {
  U64 Addr = 0;
  U32 NumBytes = 0;
  QByteArray Zone;
};
bool ReadMemPayload(const QByteArray& P, MEM_PAYLOAD* p) {
  // Exactly 12 bytes is valid and means that no zone was given.
  if (P.size() < 12) {
    return false;
  }
  p->Addr = ReadAt<U64>(P, 0);
  p->NumBytes = ReadAt<U32>(P, 8);
  p->Zone = P.mid(12);
  return true;
}

bool ReadRegsPayload(const QByteArray& P, std::vector<U32>* paIdx) {
  // The size has to match the count exactly: three registers take 4 + 12 = 16 bytes. The product
  // is formed in 64 bits, so a huge count cannot wrap round to a small size.
  if (P.size() < 4 || static_cast<U64>(P.size()) != 4 + 4ull * ReadAt<U32>(P, 0)) {
    return false;
  }
  paIdx->resize(ReadAt<U32>(P, 0));
  for (size_t i = 0; i < paIdx->size(); ++i) {
    (*paIdx)[i] = ReadAt<U32>(P, 4 + 4 * static_cast<qsizetype>(i));
  }
  return true;
}

struct SYM_PAYLOAD {
  U32 NumBytes = 0;
  ELF_SYM_LOC Loc{};
  QByteArray Zone;
};
// The length comes first and the location follows at offset 4 as raw bytes, so whoever builds this
// payload must use the same layout and the same ELF_SYM_LOC.
bool ReadSymPayload(const QByteArray& P, SYM_PAYLOAD* p) {
  if (P.size() < static_cast<qsizetype>(4 + sizeof(ELF_SYM_LOC))) {
    return false;
  }
  p->NumBytes = ReadAt<U32>(P, 0);
  p->Loc = ReadAt<ELF_SYM_LOC>(P, 4);
  p->Zone = P.mid(4 + sizeof(ELF_SYM_LOC));
  return true;
}

// What a request's kind does with its payload taken apart.
struct PAYLOAD_HANDLERS {
  std::function<void(const MEM_PAYLOAD&)> OnMem;
  std::function<void(const std::vector<U32>&)> OnRegs;
  std::function<void(const char*)> OnSysReg;
  std::function<void(const SYM_PAYLOAD&)> OnSym;
};

// Calls the handler of the request's kind; false when its payload does not fit the kind.
bool ForPayload(const DATA_REQUEST& Req, const PAYLOAD_HANDLERS& h) {
  MEM_PAYLOAD Mem;
  SYM_PAYLOAD Sym;
  std::vector<U32> aIdx;
  switch (Req.Kind) {
    case DRK_MEM:
      if (!ReadMemPayload(Req.Payload, &Mem)) return false;
      if (h.OnMem) h.OnMem(Mem);
      return true;
    case DRK_REGS:
      if (!ReadRegsPayload(Req.Payload, &aIdx)) return false;
      if (h.OnRegs) h.OnRegs(aIdx);
      return true;
    case DRK_SYS_REG:
      // The payload is the bare register name; QByteArray keeps a terminating zero behind its
      // data, so it can be passed on as a C string. A missing handler still counts as a match and
      // returns true.
      if (h.OnSysReg) h.OnSysReg(Req.Payload.constData());
      return true;
    case DRK_SYM_DATA:
      if (!ReadSymPayload(Req.Payload, &Sym)) return false;
      if (h.OnSym) h.OnSym(Sym);
      return true;
    default: return false;
  }
}

bool IsRegInCache(U32 Idx) { return REGCACHE_IsEnabled() && Idx < REGCACHE_GetNumRegs(); }

}  // namespace

U32* CDeviceDataManager::GetRegRequestList() { return g_aRegRequestList; }

CDeviceDataManager* CDeviceDataManager::GetInstance() {
  // Created on first use and never deleted here, so the object is still there for listeners that
  // go away while the program ends.
  static CDeviceDataManager* s_pInstance = new CDeviceDataManager();
  return s_pInstance;
}

CDeviceDataManager::CDeviceDataManager() {
  m_Requests.clear();
  DEVEVT_SetDataManager(this);
  // When a listener goes away, its waiting requests have to go too, or a later answer would call
  // through a dangling pointer.
  DEVEVT_SetListenerGoneHook(
      [](CDeviceEventListener* p) { CDeviceDataManager::GetInstance()->_DropListenerRequests(p); });
}

CDeviceDataManager::~CDeviceDataManager() {
  DEVEVT_SetListenerGoneHook(nullptr);
  DEVEVT_SetDataManager(nullptr);
}

// ---------------------------------------------------------------------------
// Pending requests

void CDeviceDataManager::_AddRequest(I32 Kind, const QByteArray& Payload, CDeviceEventListener* pListener) {
  // The same question from the same listener waits only once, so it is also answered only once.
  for (const DATA_REQUEST& r : m_Requests) {
    if (r.pListener == pListener && r.Kind == Kind && r.Payload == Payload) {
      return;
    }
  }
  m_Requests.append(DATA_REQUEST{Kind, Payload, pListener});
}

void CDeviceDataManager::_AnswerPendingRequests(I32 Kind) {
  // Serving calls listeners, which may ask again: work on a copy.
  const QList<DATA_REQUEST> Old = m_Requests;
  m_Requests.clear();
  QList<DATA_REQUEST> Kept;
  for (const DATA_REQUEST& r : Old) {
    // A request in the manager's own name only served to fill the cache. Serving it would call
    // this object's own done handler again, from within the answering, so it is dropped.
    if (r.pListener == this) {
      continue;
    }
    if (r.Kind == Kind && _ServeRequest(r)) {
      continue;
    }
    Kept.append(r);
  }
  // Requests added by listeners while being answered come after the kept ones.
  for (const DATA_REQUEST& r : m_Requests) {
    // m_Requests was empty while the listeners ran, so _AddRequest could not see the requests in
    // Kept. The comparison is made up for here.
    bool IsDup = false;
    for (const DATA_REQUEST& k : Kept) {
      IsDup = IsDup || (k.pListener == r.pListener && k.Kind == r.Kind && k.Payload == r.Payload);
    }
    if (!IsDup) {
      Kept.append(r);
    }
  }
  m_Requests = Kept;
}

bool CDeviceDataManager::_ServeRequest(const DATA_REQUEST& Req) {
  // Stays -1 when the payload does not fit its kind; the request then remains in the list.
  int r = -1;
  CDeviceEventListener* pListener = Req.pListener;
  ForPayload(Req, {[&](const MEM_PAYLOAD& m) { r = _ServeMemFromCache(m.Addr, m.NumBytes, ZoneOf(m.Zone), pListener); },
                   [&](const std::vector<U32>& aIdx) {
                     r = _ServeRegsFromCache(static_cast<U32>(aIdx.size()), aIdx.data(), pListener);
                   },
                   [&](const char* sName) { r = _ServeSysRegFromCache(sName, pListener); },
                   [&](const SYM_PAYLOAD& y) {
                     r = y.NumBytes == 0 ? 1 : _ServeSymDataFromCache(&y.Loc, y.NumBytes, ZoneOf(y.Zone), nullptr, pListener);
                   }});
  if (r < 0) {
    return false;
  }
  // 0 and 1 are settled results. Anything else keeps the request waiting while connected, and ends
  // it without a connection, where no job could bring the data.
  return r == 0 || r == 1 || !IsConnected();
}

void CDeviceDataManager::_DropListenerRequests(CDeviceEventListener* pListener) {
  QList<DATA_REQUEST> Kept;
  for (const DATA_REQUEST& r : m_Requests) {
    if (r.pListener != pListener) {
      Kept.append(r);
      continue;
    }
    // What this listener waited for may be marked as pending. Marked invalid instead, it is read
    // again when somebody else asks, rather than being waited for. Named registers have no handler
    // here because no such mark is set for them in this class.
    ForPayload(r, {[](const MEM_PAYLOAD& m) { MEMCACHE_SetState(ZoneOf(m.Zone), m.Addr, m.NumBytes, CS_INVALID); },
                   [](const std::vector<U32>& aIdx) {
                     for (const U32 Idx : aIdx) {
                       REGCACHE_SetState(Idx, CS_INVALID);
                     }
                   },
                   nullptr, [this](const SYM_PAYLOAD& y) { _InvalidateCache(&y.Loc, y.NumBytes, ZoneOf(y.Zone)); }});
  }
  m_Requests = Kept;
}

// Every request gets an answer, a failed one included: a caller waiting for one (an unwind,
// say) would otherwise wait for good.
void CDeviceDataManager::_AnswerFailed(const DATA_REQUEST& Req) {
  CDeviceEventListener* pListener = Req.pListener;
  ForPayload(Req, {[&](const MEM_PAYLOAD& m) {
                     // The listener gets buffers of the full length, zeros for data and CS_FAILED
                     // for each byte, so it can treat this like a read that did take place.
                     std::vector<U8> aData(m.NumBytes, 0);
                     std::vector<U8> aStates(m.NumBytes, CS_FAILED);
                     pListener->OnDeviceReadMemDone(m.Addr, m.NumBytes, ZoneOf(m.Zone), aData.data(), aStates.data());
                   },
                   [&](const std::vector<U32>& aIdx) {
                     std::vector<U32> aCopy = aIdx;
                     std::vector<U64> aValues(aIdx.size(), 0);
                     std::vector<U8> aStates(aIdx.size(), CS_FAILED);
                     pListener->OnDeviceReadRegsDone(static_cast<U32>(aCopy.size()), aCopy.data(), aValues.data(),
                                                     aStates.data());
                   },
                   [&](const char* sName) { pListener->OnDeviceReadSysRegFailed(sName); },
                   [&](const SYM_PAYLOAD& y) { pListener->OnDeviceReadLocFailed(y.Loc, y.NumBytes, ZoneOf(y.Zone)); }});
}

// The requests as they stand are answered as failed; those that the answers make wait.
void CDeviceDataManager::_FailPendingRequests() {
  const QList<DATA_REQUEST> Old = m_Requests;
  m_Requests.clear();
  for (const DATA_REQUEST& r : Old) {
    if (r.pListener != this) {
      _AnswerFailed(r);
    }
  }
}

// Reads what a request waits for again; the caches were invalidated before.
void CDeviceDataManager::_ReadAgain(const DATA_REQUEST& Req) {
  const U32 Flags = DEVICE_GetDefaultMemAccessFlags();
  ForPayload(Req, {[&](const MEM_PAYLOAD& m) { _RequestMemRanges(m.Addr, m.NumBytes, ZoneOf(m.Zone), 0, 0, Flags); },
                   [&](const std::vector<U32>& aIdx) {
                     // A list longer than the core's number of registers starts no job, the same
                     // limit as in ReadRegsAsync.
                     if (aIdx.size() <= CORE_GetNumRegs()) {
                       _RequestRegs(static_cast<U32>(aIdx.size()), aIdx.data());
                     }
                   },
                   [](const char* sName) { CDevice::GetInstance()->ReadSysRegAsync(sName); },
                   [&](const SYM_PAYLOAD& y) { ReadInvalidatedSymDataAsync(&y.Loc, y.NumBytes, ZoneOf(y.Zone), Flags); }});
}

// A step, run, halt or reset takes the read jobs still queued off the device's queue, and the
// target never answers them. Where the target has moved on, what the requests wait for
// belongs to a halt that is over: they are answered as failed, and their callers ask the new
// halt. Where the job failed and the target stayed, they are read again.
void CDeviceDataManager::_AnswerCanceledReads(bool HasTargetMoved) {
  // The device counts cancelled jobs and the manager remembers the count it last dealt with. With
  // 5 on both sides nothing was lost and the requests go on waiting; 7 against 5 means that jobs
  // are gone.
  const U64 NumCanceled = CDevice::GetInstance()->GetNumJobsCanceled();
  if (NumCanceled == m_NumJobsCanceledSeen) {
    return;
  }
  m_NumJobsCanceledSeen = NumCanceled;
  if (HasTargetMoved || !IsHalted()) {
    _FailPendingRequests();
    return;
  }
  // The cancelled jobs left their ranges marked as pending. Without this, _RequestMemRanges and
  // _RequestRegs would find nothing invalid and start no new job, and the requests would wait for
  // an answer that is not coming.
  _InvalidateCaches();
  m_Requests.removeIf([this](const DATA_REQUEST& r) { return r.pListener == this; });
  // Iterates over a copy, so the loop does not depend on m_Requests staying unchanged during the
  // reads.
  const QList<DATA_REQUEST> Waiting = m_Requests;
  for (const DATA_REQUEST& r : Waiting) {
    _ReadAgain(r);
  }
}

// ---------------------------------------------------------------------------
// Serving from the caches

int CDeviceDataManager::_ServeMemFromCache(U64 Addr, U32 NumBytes, const char* sZone,
                                           CDeviceEventListener* pListener) {
  // An empty range counts as settled and the listener is not called.
  if (NumBytes == 0) {
    return 1;
  }
  std::vector<U8> aData(NumBytes, 0);
  std::vector<U8> aStates(NumBytes, CS_INVALID);
  const int r = MEMCACHE_Read(sZone, Addr, NumBytes, aData.data(), aStates.data());
  // The listener hears only a settled result. In the other cases the caller learns from the return
  // value whether to wait or to start a read.
  if (IsFinal(r) && pListener) {
    pListener->OnDeviceReadMemDone(Addr, NumBytes, sZone, aData.data(), aStates.data());
  }
  return r;
}

int CDeviceDataManager::_ServeRegsFromCache(U32 Cnt, const U32* paIdx, CDeviceEventListener* pListener) {
  if (Cnt == 0) {
    return 1;
  }
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  const int r = REGCACHE_Read(Cnt, paIdx, &paValues, &paStates);
  if (IsFinal(r) && pListener && paValues && paStates) {
    // The listener gets copies: the cache's answer buffers change with the next read.
    std::vector<U32> aIdx(paIdx, paIdx + Cnt);
    std::vector<U64> aValues(paValues, paValues + Cnt);
    std::vector<U8> aStates(paStates, paStates + Cnt);
    pListener->OnDeviceReadRegsDone(Cnt, aIdx.data(), aValues.data(), aStates.data());
  }
  return r;
}

int CDeviceDataManager::_ServeSysRegFromCache(const char* sName, CDeviceEventListener* pListener) {
  U64 Value = 0;
  const int r = REGCACHE_ReadNamed(sName, &Value);
  // Without a connection the listener is answered even if the name is not cached, since no job
  // could deliver it later; Value starts at 0 for that case.
  if ((r == 0 || r == 1 || !IsConnected()) && pListener) {
    pListener->OnDeviceReadSysRegDone(sName, Value);
  }
  return r;
}

// ---------------------------------------------------------------------------
// Asynchronous reads

I32 CDeviceDataManager::ReadMemAsync(CDeviceEventListener* pListener, U64 Addr, U32 NumBytes, const char* sZone,
                                     U32 ChunkSize, I8 AW, U32 Flags) {
  if (NumBytes == 0 || !pListener) {
    return 1;
  }
  // Offline, the cache is all there is: its result is returned and no request is left waiting.
  if (!IsConnected()) {
    return _ServeMemFromCache(Addr, NumBytes, sZone, pListener);
  }
  int r;
  // While the target runs, or when the caller wants no cache, old bytes must not be served.
  // Marking the range invalid makes _RequestMemRanges read it completely.
  if (!IsHalted() || (Flags & MAF_NO_CACHE)) {
    MEMCACHE_SetState(sZone, Addr, NumBytes, CS_INVALID);
    r = CS_INVALID;
  } else {
    r = _ServeMemFromCache(Addr, NumBytes, sZone, pListener);
  }
  if (r == 0 || r == 1) {
    return r;
  }
  // Entered before the job is posted, so the request is already in the list when the answer comes.
  _AddRequest(DRK_MEM, MakeMemPayload(Addr, NumBytes, sZone), pListener);
  // A pending result means that a job for these bytes is already on its way, so the request only
  // waits for it. The return value 2 says that the answer comes later through the listener.
  if (r == CS_INVALID) {
    _RequestMemRanges(Addr, NumBytes, sZone, ChunkSize, AW, Flags);
  }
  return 2;
}

void CDeviceDataManager::_RequestMemRanges(U64 Addr, U32 NumBytes, const char* sZone, U32 ChunkSize, I8 AW,
                                           U32 Flags) {
  CDevice* pDevice = CDevice::GetInstance();
  // The cache is addressed with the zone the caller gave, the device job with the zone this
  // function maps it to.
  const char* sRunZone = DEVICE_GetRunningMemZone(sZone);
  const U64 End = Addr + NumBytes;
  U64 Start = Addr;
  // Each pass finds one run of invalid bytes and posts one job for it. With 16 bytes at 0x100 of
  // which 0x104 to 0x107 are valid, the first job reads 4 bytes at 0x100 and the second 8 bytes at
  // 0x108. Five passes limit the jobs for a badly fragmented range.
  for (int Pass = 0; Pass < 5; ++Pass) {
    U64 RunStart = ~0ull;
    if (Start >= End) {
      return;
    }
    MEMCACHE_FindState(sZone, Start, static_cast<U32>(End - Start), CS_INVALID, &RunStart);
    if (RunStart == ~0ull) {
      return;
    }
    // The run ends at the first valid byte after it, else the first pending
    // one, else the first failed one, else at the range's end.
    U64 RunEnd = End;
    const U32 Rest = static_cast<U32>(End - RunStart);
    for (U8 State : {static_cast<U8>(CS_VALID), static_cast<U8>(CS_PENDING), static_cast<U8>(CS_FAILED)}) {
      U64 Found = ~0ull;
      MEMCACHE_FindState(sZone, RunStart, Rest, State, &Found);
      if (Found != ~0ull) {
        RunEnd = Found;
        break;
      }
    }
    // Reads of one item keep its natural alignment.
    const U64 RunLen = RunEnd - RunStart;
    // A run of 2 bytes at 0x1003 is moved to 0x1002; up to 0x1005 that makes 3 bytes, so the end
    // grows to 0x1006 and 4 bytes are read. Neighbours taken in this way are marked pending with
    // the rest.
    if ((RunLen == 2 || RunLen == 4 || RunLen == 8) && RunStart % RunLen != 0) {
      RunStart -= RunStart % RunLen;
      if ((RunEnd - RunStart) % 2 != 0) {
        ++RunEnd;
      }
    }
    const U32 Len = static_cast<U32>(RunEnd - RunStart);
    // Marked before the job is posted, so a second request for the same bytes waits for this job
    // instead of posting its own.
    MEMCACHE_SetState(sZone, RunStart, Len, CS_PENDING);
    pDevice->ReadMemAsync(RunStart, Len, ChunkSize, AW, Flags, sRunZone);
    if (RunEnd >= End) {
      return;
    }
    Start = RunEnd;
  }
  // If invalid bytes remain after five passes, the whole original range is read in one further
  // job, parts already requested included.
  U64 Left = ~0ull;
  MEMCACHE_FindState(sZone, Start, static_cast<U32>(End - Start), CS_INVALID, &Left);
  if (Left != ~0ull) {
    MEMCACHE_SetState(sZone, Addr, NumBytes, CS_PENDING);
    pDevice->ReadMemAsync(Addr, NumBytes, ChunkSize, AW, Flags, sRunZone);
  }
}

I32 CDeviceDataManager::ReadRegsAsync(CDeviceEventListener* pListener, U32 Cnt) {
  const U32* paIdx = g_aRegRequestList;
  // Limits the count to the size of the shared list, so that a larger number cannot read past its
  // end.
  Cnt = std::min(Cnt, DATAMGR_MAX_REG_REQUEST);
  if (!IsConnected()) {
    return _ServeRegsFromCache(Cnt, paIdx, pListener);
  }
  // Registers are not read while the target runs: the call returns 1 without calling the listener
  // or leaving a request.
  if (!IsHalted()) {
    return 1;
  }
  const int r = _ServeRegsFromCache(Cnt, paIdx, pListener);
  if (r == 2 || r == 3) {
    // The payload takes a copy of the indices, so the shared list is free for the next caller
    // while this request waits.
    _AddRequest(DRK_REGS, MakeRegsPayload(Cnt, paIdx), pListener);
    // Result 3 needs a new job, while 2 means that one is under way and only the waiting remains.
    if (r == 3 && Cnt <= CORE_GetNumRegs()) {
      _RequestRegs(Cnt, paIdx);
    }
    return 2;
  }
  return r;
}

void CDeviceDataManager::_RequestRegs(U32 Cnt, const U32* paIdx) {
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  // Collects the registers that need a job. With register 0 valid, 1 invalid and 200 outside the
  // cache, the job reads 1 and 200. Registers the cache does not cover have no state to consult,
  // so they are read each time.
  std::vector<U32> aMap;
  for (U32 i = 0; i < Cnt; ++i) {
    const U32 Idx = paIdx[i];
    int State = CS_INVALID;
    if (IsRegInCache(Idx)) {
      State = REGCACHE_Read(1, &Idx, &paValues, &paStates);
    }
    if (!IsRegInCache(Idx) || State == CS_INVALID) {
      aMap.push_back(Idx);
      if (IsRegInCache(Idx)) {
        REGCACHE_SetState(Idx, CS_PENDING);
      }
    }
  }
  if (!aMap.empty()) {
    CDevice::GetInstance()->ReadRegsByIndexAsync(static_cast<U32>(aMap.size()), aMap.data());
  }
}

I32 CDeviceDataManager::ReadSysRegAsync(CDeviceEventListener* pListener, const char* sName) {
  if (!IsConnected()) {
    return _ServeSysRegFromCache(sName, pListener);
  }
  if (!IsHalted()) {
    return 1;
  }
  const int r = _ServeSysRegFromCache(sName, pListener);
  if (r == 2 || r == 3) {
    // The name itself is the payload, which ForPayload hands back as the string for the retry from
    // the cache.
    _AddRequest(DRK_SYS_REG, ZoneBytes(sName), pListener);
    if (r == 3) {
      CDevice::GetInstance()->ReadSysRegAsync(sName);
    }
    return 2;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Synchronous reads

int CDeviceDataManager::ReadMem(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
                                U8* paData, U8* paStatus) {
  if (!paData || NumBytes == 0) {
    return 0;
  }
  // Connected, the cache counts only while the target is halted and the caller allows it. Offline
  // it is consulted in any case.
  const bool UseCache = !IsConnected() || (IsHalted() && !(Flags & MAF_NO_CACHE));
  std::vector<U8> aOwnStatus;
  if (!paStatus) {
    // The cache needs a status for each byte when the result is stored, so a buffer is made if the
    // caller gives none.
    aOwnStatus.assign(NumBytes, CS_INVALID);
    paStatus = aOwnStatus.data();
  }
  if (UseCache) {
    const int r = MEMCACHE_Read(sZone, Addr, NumBytes, paData, paStatus);
    // Failed bytes are settled too, so a full return value does not mean that all data is valid;
    // paStatus tells which bytes are.
    if (IsFinal(r)) {
      return static_cast<int>(NumBytes);
    }
  }
  const int n = DEVICE_ReadMem(CDevice::GetInstance(), Addr, DEVICE_GetRunningMemZone(sZone), NumBytes, ChunkSize, AW,
                               Flags, paData, paStatus);
  if (UseCache && n > 0) {
    // Stores the full range with its statuses, so that bytes that could not be read do not enter
    // the cache as valid data.
    MEMCACHE_Write(sZone, Addr, NumBytes, paData, paStatus);
  }
  return n;
}

int CDeviceDataManager::ReadValue(U64 Addr, U32 Size, U32 Flags, void* pValue) {
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) {
    return 0;
  }
  if (!pValue) {
    return -1;
  }
  const bool UseCache = !IsConnected() || (IsHalted() && !(Flags & MAF_NO_CACHE));
  if (UseCache) {
    const int r = MEMCACHE_ReadValue(nullptr, Addr, Size, pValue);
    if (r == CS_VALID) {
      return static_cast<int>(Size);
    }
    // A cached failure is final too, and it is a failure.
    if (IsFinal(r)) {
      return -1;
    }
  }
  U8 aBytes[8] = {};
  const int n = DEVICE_ReadMem(CDevice::GetInstance(), Addr, DEVICE_GetRunningMemZone(nullptr), Size, 0, 0, Flags,
                               aBytes, nullptr);
  // A partial value is of no use, so fewer bytes than Size count as a failure and nothing is
  // cached.
  if (n != static_cast<int>(Size)) {
    return -1;
  }
  // Target memory order is turned into host order here: the bytes 12 34 56 78 of a big-endian
  // target become 78 56 34 12, which a little-endian host reads as 0x12345678. The cache is given
  // the value in this host order as well.
  if (IsBigEndian()) {
    CORE_SwapBytes(Size, aBytes, aBytes);
  }
  std::memcpy(pValue, aBytes, Size);
  if (UseCache) {
    MEMCACHE_WriteValue(nullptr, Addr, Size, aBytes);
  }
  return 0;
}

int CDeviceDataManager::ReadString(U64 Addr, QByteArray* pOut) {
  if (!pOut) {
    return -1;
  }
  pOut->clear();
  if (Addr == 0) {
    return -1;
  }
  // Where the device lacks the capability asked for here, the read carries the additional flag
  // MAF_HALT.
  U32 Flags = MAF_FLASH_DL;
  if (!CDevice::GetInstance()->HasBMACapability()) {
    Flags |= MAF_HALT;
  }
  U8 aData[64] = {};
  U8 aStatus[64] = {};
  const I8 AW = static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH]));
  if (ReadMem(Addr, nullptr, sizeof(aData), 0, AW, Flags, aData, aStatus) <= 0) {
    return -1;
  }
  // One read of 64 bytes is made and cut at the first zero. Without a zero, 63 characters are
  // kept, so that the text and its terminator stay within 64.
  const void* pZero = std::memchr(aData, 0, sizeof(aData));
  const qsizetype Len = pZero ? static_cast<const U8*>(pZero) - aData : 63;
  pOut->append(reinterpret_cast<const char*>(aData), Len);
  // The terminator is stored as part of the array, so "abc" gives a size of 4, not 3.
  pOut->append('\0');
  return 0;
}

int CDeviceDataManager::ReadRegs(const U32* pIdx, U64* pValue, U8* pStatus) {
  if (!pValue || !pIdx) {
    return -1;
  }
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  // Only a valid entry ends the search. A register whose last read failed is tried on the device
  // again, whereas ReadMem and ReadValue accept a cached failure as final.
  if (REGCACHE_Read(1, pIdx, &paValues, &paStates) == CS_VALID) {
    *pValue = paValues[0];
    if (pStatus) {
      *pStatus = paStates[0];
    }
    return 0;
  }
  if (CDevice::GetInstance()->ReadRegs(1, pIdx, pValue, pStatus) != 0) {
    return -1;
  }
  // Kept for the next reader, so it needs no further access to the device until the caches are
  // invalidated.
  REGCACHE_Write(pIdx, pValue);
  return 0;
}

int CDeviceDataManager::ReadSysReg(const char* sName, U64* pValue) {
  if (!sName || !pValue) {
    return -1;
  }
  if (REGCACHE_ReadNamed(sName, pValue) == CS_VALID) {
    return 0;
  }
  // The cache may answer in any state of the target, but the device is asked only when it is
  // connected and halted.
  if (!IsConnected() || !IsHalted()) {
    return -1;
  }
  if (CDevice::GetInstance()->ReadSysReg(sName, pValue) != 0) {
    return -1;
  }
  REGCACHE_StoreNamed(sName, *pValue);
  return 0;
}

// ---------------------------------------------------------------------------
// Writes

I32 CDeviceDataManager::WriteRegsAsync(const U32* pIdx, const U64* pValue) {
  if (!pIdx || !pValue) {
    return -1;
  }
  // Connected, the write goes to the device and the cache is left alone here; OnDeviceWriteAccess
  // invalidates it. Offline, the cache itself takes the new value, provided it covers the
  // register.
  if (IsConnected()) {
    return CDevice::GetInstance()->WriteRegsAsync(pIdx, pValue) < 0 ? -1 : 0;
  }
  if (IsRegInCache(*pIdx)) {
    return REGCACHE_Write(pIdx, pValue) < 0 ? -1 : 0;
  }
  return -1;
}

I32 CDeviceDataManager::WriteMemAsync(U64 Addr, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW, U32 Flags,
                                      const char* sZone) {
  if (IsConnected()) {
    return CDevice::GetInstance()->WriteMemAsync(Addr, NumBytes, paData, ChunkSize, AW, Flags,
                                                 DEVICE_GetRunningMemZone(sZone)) < 0
               ? -1
               : 0;
  }
  // Offline, the cached memory is edited directly, and a later offline read returns the new bytes.
  return MEMCACHE_Write(sZone, Addr, NumBytes, paData, nullptr) < 0 ? -1 : 0;
}

int CDeviceDataManager::WriteValueAsync(U64 Addr, U32 Size, const void* pValue, U32 Flags) {
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) {
    return -1;
  }
  if (!pValue) {
    return -1;
  }
  if (!IsConnected()) {
    return MEMCACHE_WriteValue(nullptr, Addr, Size, pValue);
  }
  // The value is swapped in a local copy, so the caller's own stays as it is. The cache path above
  // passes host order, while the device needs target order.
  U8 aBytes[8];
  std::memcpy(aBytes, pValue, Size);
  if (IsBigEndian()) {
    CORE_SwapBytes(Size, aBytes, aBytes);
  }
  CDevice::GetInstance()->WriteMemAsync(Addr, Size, aBytes, 0, AW_ANY, Flags, DEVICE_GetRunningMemZone(nullptr));
  return 0;
}

void CDeviceDataManager::WriteMemBlocksAsync(const QMemBlocks& Blocks, U32 ChunkSize, U32 Flags,
                                             const QString& sFileName) {
  if (Blocks.isEmpty()) {
    return;
  }
  std::vector<U64> aRanges;
  QByteArray Data;
  for (const CMemBlock& b : Blocks) {
    // Each block adds its start and its exclusive end: 0x20 bytes at 0x1000 give 0x1000 and
    // 0x1020. An end that wraps past the top of the address space is held at the highest 64-bit
    // value.
    const U64 End = b.Address + b.Size < b.Address ? ~0ull : b.Address + b.Size;
    aRanges.push_back(b.Address);
    aRanges.push_back(End);
    // The data of the blocks is joined without gaps, in the order of the ranges. A block holding
    // more data than its Size is cut, or the bytes of the blocks after it would shift.
    Data.append(b.Data.left(static_cast<qsizetype>(b.Size)));
  }
  // Held in a variable because the pointer passed below leads into its buffer and has to last
  // until the call is over.
  const QByteArray File = sFileName.toUtf8();
  CDevice::GetInstance()->WriteMemMultipleAsync(static_cast<U32>(Blocks.size()), aRanges.data(),
                                                static_cast<U32>(Data.size()),
                                                reinterpret_cast<const U8*>(Data.constData()), ChunkSize, Flags,
                                                File.isEmpty() ? nullptr : File.constData());
}

// ---------------------------------------------------------------------------
// Handlers

void CDeviceDataManager::_InvalidateCaches() {
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
}

void CDeviceDataManager::OnDeviceConnectDone(CONNECT_MODES) {
  // Emptied before the requests are answered, here and in the handlers below, so a listener that
  // asks again from its callback does not get values from before the event.
  _InvalidateCaches();
  _FailPendingRequests();
  // Connecting has already failed all requests, so earlier cancellations are marked as dealt with
  // and do not trigger a second round later.
  m_NumJobsCanceledSeen = CDevice::GetInstance()->GetNumJobsCanceled();
}
void CDeviceDataManager::OnDeviceDisconnectDone() {
  _InvalidateCaches();
  _FailPendingRequests();
}
void CDeviceDataManager::OnDeviceResetExecStateDone() {
  _InvalidateCaches();
  _FailPendingRequests();
}
void CDeviceDataManager::OnDeviceEndianessChanged(int, int) {
  _InvalidateCaches();
  _FailPendingRequests();
}
void CDeviceDataManager::OnDeviceResumeDone(RESUME_MODES) {
  _InvalidateCaches();
  // The target has moved, so cancelled reads are answered as failed. If no job was cancelled, the
  // requests stay and wait for their jobs.
  _AnswerCanceledReads(true);
}
void CDeviceDataManager::OnDeviceHaltDone(U64, HALT_REASONS) {
  _InvalidateCaches();
  _AnswerCanceledReads(true);
}
void CDeviceDataManager::OnDeviceResetDone(U64, RESET_MODES) {
  _InvalidateCaches();
  _AnswerCanceledReads(true);
}
void CDeviceDataManager::OnDeviceStepped(U64) {
  _InvalidateCaches();
  _AnswerCanceledReads(true);
}
// After a failed command the target may still be at the same halt. If it is halted, cancelled
// reads are posted again; otherwise their requests are answered as failed.
void CDeviceDataManager::OnDeviceResumeFailed(RESUME_MODES) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceHaltFailed() { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceResetFailed(U64, RESET_MODES) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceRunToSymbolFailed(U64) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceStepInstFailed(U64) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceStepIntoFailed(U64) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceStepOverFailed(U64) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceStepOutFailed(U64) { _AnswerCanceledReads(false); }
void CDeviceDataManager::OnDeviceEvalBPCondition(U64) { _InvalidateCaches(); }
void CDeviceDataManager::OnDeviceWriteAccess(bool) { _InvalidateCaches(); }

void CDeviceDataManager::OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) {
  // A result that arrives after the connection ended must not overwrite the cache. Memory results
  // are accepted while the target runs, unlike register results.
  if (!IsConnected()) {
    return;
  }
  MEMCACHE_Write(sZone, Addr, Size, paData, paStatus);
  _AnswerPendingRequests(DRK_MEM);
  // Symbol data is tried again after memory and after register results, since either may supply
  // the part that was missing.
  _AnswerPendingRequests(DRK_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadMemFailed(U64 Addr, U32 Size, const char* sZone) {
  if (!IsConnected()) {
    return;
  }
  // Two hex digits per address byte: 4 bytes give 8 digits and 8 bytes give 16. An unknown size of
  // 0 counts as 4 bytes.
  const int Digits = 2 * static_cast<int>(CORE_GetStaticInfo().AddrSize ? CORE_GetStaticInfo().AddrSize : 4);
  LogToFileOnly(QStringLiteral("Target memory readout of %1 bytes @ %2 failed or not possible.")
                    .arg(Size)
                    .arg(TEXT_FormatHex(Addr, Digits, true, false)));
  // Failed is a settled state, so the requests tried next are answered instead of waiting on a
  // pending mark.
  MEMCACHE_SetState(sZone, Addr, Size, CS_FAILED);
  _AnswerPendingRequests(DRK_MEM);
  _AnswerPendingRequests(DRK_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) {
  // Register values that arrive while the target runs belong to a halt that is over, so they are
  // not stored.
  if (IsRunning() || !paIdx) {
    return;
  }
  for (U32 i = 0; i < Cnt; ++i) {
    if (!IsRegInCache(paIdx[i])) {
      continue;
    }
    // Each register is judged on its own: a nonzero status marks that one as failed while the
    // others of the same job are stored.
    if (paStatus && paStatus[i] != 0) {
      REGCACHE_SetState(paIdx[i], CS_FAILED);
    } else if (paValues) {
      REGCACHE_Write(&paIdx[i], &paValues[i]);
    }
  }
  _AnswerPendingRequests(DRK_REGS);
  _AnswerPendingRequests(DRK_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadRegsFailed(U32 Cnt, U32* paIdx) {
  if (IsRunning()) {
    return;
  }
  for (U32 i = 0; paIdx && i < Cnt; ++i) {
    if (IsRegInCache(paIdx[i])) {
      REGCACHE_SetState(paIdx[i], CS_FAILED);
    }
  }
  _AnswerPendingRequests(DRK_REGS);
  _AnswerPendingRequests(DRK_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadSysRegDone(const char* sReg, U64 Value) {
  if (IsRunning()) {
    return;
  }
  // Has to be stored before the requests are tried, because they are answered from the cache and
  // not from the arguments here.
  REGCACHE_StoreNamed(sReg, Value);
  _AnswerPendingRequests(DRK_SYS_REG);
}

void CDeviceDataManager::OnDeviceReadSysRegFailed(const char*) {
  if (IsRunning()) {
    return;
  }
  _AnswerPendingRequests(DRK_SYS_REG);
}
