// Variables of at most 8 bytes read and written piece by piece through their
// data location: constants, registers and memory. Pieces are taken first to
// last on a little-endian program and last to first on a big-endian one, so
// that the value comes out in host order with its least significant piece
// first.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "base/SysVars.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/SymbolDatabase.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceMemAccess.h"
#include "target/MemCache.h"
#include "target/RegCache.h"

namespace {

// Static storage starts zeroed, so no hook is set until DATAMGR_SetTaskHooks runs. Each use in
// this file therefore tests the pointer before calling it.
DATAMGR_TASK_HOOKS g_TaskHooks;

bool IsRegKind(U32 Kind) { return Kind == LK_REGISTER || Kind == LK_REG_OFFSET; }
bool IsMemPiece(const ELF_SYM_LOC_PIECE& p) { return ELF_SymLocIsMemKind(p); }

// The system variable is read at each access instead of being kept, so a changed setting applies
// from the next request on.
I8 AccessWidth() { return static_cast<I8>(SYSVAR_GetValue(&SysVarTable[VAR_ACCESS_WIDTH])); }

void LogFile(const char* sText) { LogToFileOnly(QString::fromUtf8(sText)); }

// The location with the first-piece size rule applied: a one-piece location,
// or one whose first piece has no size, takes the requested length.
ELF_SYM_LOC SizedLoc(const ELF_SYM_LOC* pLoc, U32 NumBytes) {
  // Works on a copy: the caller's location stays as it was, and ReadSymDataAsync still needs it
  // unchanged for its request payload.
  ELF_SYM_LOC Loc = *pLoc;
  // A single piece takes NumBytes even if it has a size of its own. With two pieces and an unsized
  // first one, the first takes all of NumBytes, for example 8 of 8.
  if (Loc.NumPieces == 1 || (Loc.NumPieces > 0 && Loc.Pieces[0].Size == 0)) {
    Loc.Pieces[0].Size = NumBytes;
  }
  return Loc;
}

// The pieces in the order their bytes fill the value.
std::vector<const ELF_SYM_LOC_PIECE*> PieceOrder(const ELF_SYM_LOC& Loc) {
  std::vector<const ELF_SYM_LOC_PIECE*> a;
  // At most two pieces are used. The returned pointers refer into Loc, so it must outlive the
  // vector; the callers loop over a named local for that reason.
  const U32 n = std::min<U32>(Loc.NumPieces, 2);
  for (U32 i = 0; i < n; ++i) {
    a.push_back(&Loc.Pieces[i]);
  }
  // Reversed, a value of two 4-byte pieces gets bytes 0 to 3 from Pieces[1] and bytes 4 to 7 from
  // Pieces[0].
  if (ELFWRAP_GetDataEncoding() == 1) {
    std::reverse(a.begin(), a.end());
  }
  return a;
}

I32 ProbeIndexOf(const ELF_SYM_LOC_PIECE& p) {
  // The range test comes before the cast, which would otherwise turn register 0x100000001 into
  // register 1. A result of -1 means that there is no such register.
  return p.Reg > 0xFFFFFFFFull ? -1 : CORE_GetTriloRegIndex(static_cast<U32>(p.Reg));
}

bool IsRegInCache(I32 Idx) {
  // A valid probe index alone is not enough: the cache may be disabled or hold fewer registers.
  return Idx >= 0 && REGCACHE_IsEnabled() && static_cast<U32>(Idx) < REGCACHE_GetNumRegs();
}

// A task ID of 0 counts as no selection, as does a hook that was not set.
bool IsTaskSelected() { return g_TaskHooks.pfSelectedTaskId && g_TaskHooks.pfSelectedTaskId() != 0; }

// A register of a variable from the cache (or the selected task): its state.
int ReadRegFromCache(const ELF_SYM_LOC_PIECE& p, U64* pValue) {
  U8 State = CS_INVALID;
  // While a task is selected its registers come from the hook alone. If that fails the state is
  // invalid, and the core's cached register is not used in its place, since it may belong to
  // another context.
  if (IsTaskSelected()) {
    if (!g_TaskHooks.pfReadTaskReg || p.Reg > 0xFFFFFFFFull ||
        g_TaskHooks.pfReadTaskReg(static_cast<U32>(p.Reg), pValue, &State) != 0) {
      return CS_INVALID;
    }
    return State;
  }
  const I32 Idx = ProbeIndexOf(p);
  if (!IsRegInCache(Idx)) {
    return CS_INVALID;
  }
  const U32 uIdx = static_cast<U32>(Idx);
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  const int r = REGCACHE_Read(1, &uIdx, &paValues, &paStates);
  if (paValues) {
    *pValue = paValues[0];
  }
  return r;
}

}  // namespace

void DATAMGR_SetTaskHooks(const DATAMGR_TASK_HOOKS& Hooks) { g_TaskHooks = Hooks; }

int DATAMGR_ReadTaskReg(U32 RegNo, U64* pValue, U8* pState) {
  if (!IsTaskSelected() || !g_TaskHooks.pfReadTaskReg) {
    return -1;
  }
  // The hook's own return code is passed on; -1 from here means no selected task or no hook.
  return g_TaskHooks.pfReadTaskReg(RegNo, pValue, pState);
}

// Layout: 4 bytes of length, the raw location structure, then the zone text without a terminator.
// The zone is thus whatever follows the first 4 + sizeof(ELF_SYM_LOC) bytes, and a null zone gives
// the same payload as an empty one.
QByteArray DATAMGR_MakeSymDataPayload(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone) {
  QByteArray P;
  P.append(reinterpret_cast<const char*>(&NumBytes), 4);
  P.append(reinterpret_cast<const char*>(pLoc), sizeof(ELF_SYM_LOC));
  if (sZone) {
    P.append(sZone);
  }
  return P;
}

// Returns 1 without calling the listener if the location is no constant, and 0 once served. No
// target access and no zone are involved, so the listener gets a null zone.
int CDeviceDataManager::_ServeConstSymData(const ELF_SYM_LOC* pLoc, U32 NumBytes, U8* pValue,
                                           CDeviceEventListener* pListener) {
  if (!ELF_SymLocIsValue(*pLoc)) {
    return 1;
  }
  U8 aValue[8] = {};
  std::memcpy(aValue, &pLoc->Pieces[0].Value, std::min<U32>(NumBytes, 8));
  if (pValue) {
    std::memcpy(pValue, aValue, std::min<U32>(NumBytes, 8));
  }
  if (pListener) {
    pListener->OnDeviceReadLocDone(*pLoc, NumBytes, nullptr, aValue);
  }
  return 0;
}

// Returns the merged cache state of the pieces, or 1 if a piece cannot be evaluated. pValue needs
// room for the bytes copied, at most 8, and may be partly filled when the result is not 0.
int CDeviceDataManager::_ReadSymDataFromCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue) {
  if (pLoc->NumPieces == 0) {
    return 1;
  }
  const ELF_SYM_LOC Loc = SizedLoc(pLoc, NumBytes);
  const bool IsDirect = ELF_SymLocIsDirect(Loc);
  // This start value survives only if no piece supplies a byte, as with NumBytes 0.
  int Result = CS_INVALID;
  U32 Done = 0;
  bool IsFirst = true;
  for (const ELF_SYM_LOC_PIECE* p : PieceOrder(Loc)) {
    if (p->Size > 8) {
      LogFile("CDeviceDataManager::_ReadSymDataFromCache: data location pieces of size > 8 bytes are not yet "
              "supported.");
      return 1;
    }
    // Signed 64-bit arithmetic keeps the remainder from wrapping. Two 4-byte pieces read for
    // NumBytes 6 give 4 and then 2; the last limit keeps the copy inside an 8-byte value.
    const I64 n = std::min<I64>({static_cast<I64>(p->Size), static_cast<I64>(NumBytes) - Done, 8 - Done});
    if (n <= 0) {
      break;
    }
    U64 PieceValue = 0;
    int State;
    // The kind is asked of the whole location here, whereas _InvalidateCache and _UpdateCache
    // decide piece by piece.
    if (IsDirect && ELF_SymLocIsInMemory(Loc)) {
      State = MEMCACHE_ReadValue(sZone, p->Address, static_cast<U32>(p->Size), &PieceValue);
    } else if (IsDirect && ELF_SymLocIsRegister(Loc)) {
      State = ReadRegFromCache(*p, &PieceValue);
    } else {
      LogFile("CDeviceDataManager::_ReadSymDataFromCache: data location piece could not be evaluated.");
      return 1;
    }
    std::memcpy(pValue + Done, &PieceValue, static_cast<size_t>(n));
    Done += static_cast<U32>(n);
    // The first state is taken as it is, because merging it with the start value would mix in a
    // state that no piece has.
    Result = IsFirst ? State : MEMCACHE_MergeState(static_cast<U8>(State), static_cast<U8>(Result));
    IsFirst = false;
  }
  return Result;
}

int CDeviceDataManager::_ServeSymDataFromCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue,
                                               CDeviceEventListener* pListener) {
  if (NumBytes > 8) {
    return 1;
  }
  if (ELF_SymLocIsValue(*pLoc)) {
    return _ServeConstSymData(pLoc, NumBytes, pValue, pListener);
  }
  U8 aValue[8] = {};
  const int r = _ReadSymDataFromCache(pLoc, NumBytes, sZone, aValue);
  // An unsettled state goes back with pValue untouched and the listener not called, so that the
  // caller can still start or join a read.
  if (!DEVICE_IsReadSettled(r)) {
    return r;
  }
  // One piece may have been read before another failed; clearing the value keeps such a
  // half-filled result from being handed out.
  if (r != 0) {
    std::memset(aValue, 0, sizeof(aValue));
  }
  if (pValue) {
    std::memcpy(pValue, aValue, NumBytes);
  }
  if (pListener) {
    if (r != 0) {
      pListener->OnDeviceReadLocFailed(*pLoc, NumBytes, sZone);
    } else {
      pListener->OnDeviceReadLocDone(*pLoc, NumBytes, sZone, aValue);
    }
  }
  return r;
}

// Changes cache states only and starts no read. Registers that the cache does not hold are passed
// over.
void CDeviceDataManager::_InvalidateCache(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone) {
  const ELF_SYM_LOC Loc = pLoc->NumPieces == 1 ? SizedLoc(pLoc, NumBytes) : *pLoc;
  if (!ELF_SymLocIsDirect(Loc)) {
    LogFile("CDeviceDataManager::_InvalidateCache: not all data location parts have been evaluated");
    return;
  }
  for (U32 i = 0; i < std::min<U32>(Loc.NumPieces, 2); ++i) {
    const ELF_SYM_LOC_PIECE& p = Loc.Pieces[i];
    if (IsMemPiece(p)) {
      MEMCACHE_SetState(sZone, p.Address, static_cast<U32>(p.Size), CS_INVALID);
    } else if (IsRegKind(p.Kind)) {
      const I32 Idx = ProbeIndexOf(p);
      if (IsRegInCache(Idx)) {
        REGCACHE_SetState(static_cast<U32>(Idx), CS_INVALID);
      }
    }
  }
}

// Starts the reads and returns without waiting. Memory pieces are requested one at a time inside
// the loop, registers together after it, so a -1 for a later piece leaves an earlier memory
// request in place.
int CDeviceDataManager::ReadInvalidatedSymDataAsync(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone,
                                                    U32 Flags) {
  const ELF_SYM_LOC Loc = SizedLoc(pLoc, NumBytes);
  if (!ELF_SymLocIsDirect(Loc)) {
    LogFile("CDeviceDataManager::_UpdateCache: not all data location parts have been evaluated");
    return -1;
  }
  std::vector<U32> aRegs;
  for (U32 i = 0; i < std::min<U32>(Loc.NumPieces, 2); ++i) {
    const ELF_SYM_LOC_PIECE& p = Loc.Pieces[i];
    if (IsMemPiece(p)) {
      _RequestMemRanges(p.Address, static_cast<U32>(p.Size), sZone, 0, AccessWidth(), Flags);
    } else if (IsRegKind(p.Kind)) {
      aRegs.push_back(static_cast<U32>(ProbeIndexOf(p)));
    } else {
      LogFile("CDeviceDataManager::ReadInvalidatedSymDataAsync: unsupported data piece encountered");
      return -1;
    }
  }
  if (!aRegs.empty() && aRegs.size() <= CORE_GetNumRegs()) {
    _RequestRegs(static_cast<U32>(aRegs.size()), aRegs.data());
  }
  return 0;
}

// Returns 0 if the listener was already given the value, 1 if the read failed or is not possible,
// and 2 if a request was added for it. Without a connection the cache result is returned as it is
// and no request is added.
I32 CDeviceDataManager::ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC* pLoc, U32 NumBytes,
                                         U32 Flags, const char* sZone) {
  if (NumBytes > 8 || !pListener || !pLoc || pLoc->NumPieces == 0 || !ELF_SymLocIsDirect(*pLoc)) {
    return 1;
  }
  if (ELF_SymLocIsValue(*pLoc)) {
    _ServeConstSymData(pLoc, NumBytes, nullptr, pListener);
    return 0;
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsConnected()) {
    return _ServeSymDataFromCache(pLoc, NumBytes, sZone, nullptr, pListener);
  }
  int r;
  if (pDevice->IsHaltedPublished()) {
    r = _ServeSymDataFromCache(pLoc, NumBytes, sZone, nullptr, pListener);
  } else {
    if (!ELF_SymLocIsInMemory(*pLoc)) {
      return 1;  // registers cannot be read while the target runs
    }
    // Cached memory may be outdated while the target runs, so the cache is not asked and a new
    // read is forced.
    r = CS_INVALID;
  }
  if (r == 0 || r == 1) {
    return r;
  }
  const QByteArray Payload = DATAMGR_MakeSymDataPayload(pLoc, NumBytes, sZone);
  // A read of this data is already under way: the listener is added to wait for it, and no second
  // read is started.
  if (r == CS_PENDING) {
    _AddRequest(DRK_SYM_DATA, Payload, pListener);
    return 2;
  }
  // The order matters: the old state is dropped first, and the request is entered before the read
  // starts, so that a quick answer finds it waiting.
  _InvalidateCache(pLoc, NumBytes, sZone);
  _AddRequest(DRK_SYM_DATA, Payload, pListener);
  ReadInvalidatedSymDataAsync(pLoc, NumBytes, sZone, Flags);
  return 2;
}

// Returns 0 or 1. pValue must hold NumBytes, which are cleared first, so a short memory read
// leaves zeros and not part of a value.
int CDeviceDataManager::_ReadPieceFromTarget(const ELF_SYM_LOC_PIECE& p, U32 NumBytes, const char* sZone,
                                             U8* pValue) {
  if (!ELF_SymLocPieceIsDirect(p)) {
    return 1;
  }
  std::memset(pValue, 0, NumBytes);
  const U32 n8 = std::min<U32>(NumBytes, 8);
  if (p.Kind == LK_VALUE) {
    std::memcpy(pValue, &p.Value, n8);
    return 0;
  }
  if (!IsRegKind(p.Kind)) {
    std::vector<U8> aStatus(NumBytes, 0);
    const int Read = DEVICE_ReadMem(CDevice::GetInstance(), p.Address, DEVICE_GetRunningMemZone(sZone), NumBytes, 0,
                                    AccessWidth(), 0, pValue, aStatus.data());
    if (Read != static_cast<int>(NumBytes)) {
      std::memset(pValue, 0, NumBytes);
      return 1;
    }
    // Brings the bytes into host order, for example 12 34 to 34 12. Other lengths, such as 3, keep
    // the order they have in memory.
    if (CDevice::GetInstance()->GetDataEndian() == 1 && (NumBytes == 2 || NumBytes == 4 || NumBytes == 8)) {
      CORE_SwapBytes(NumBytes, pValue, pValue);
    }
    return 0;
  }
  const I32 Idx = ProbeIndexOf(p);
  if (Idx < 0) {
    return 1;
  }
  const U32 uIdx = static_cast<U32>(Idx);
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  // Only a valid cached register is used; any other state leads to a read from the device, whose
  // value is cached only if it succeeded.
  if (REGCACHE_Read(1, &uIdx, &paValues, &paStates) == CS_VALID && paValues) {
    std::memcpy(pValue, &paValues[0], n8);
    return 0;
  }
  U64 Value = 0;
  U8 Status = 0;
  if (CDevice::GetInstance()->ReadRegs(1, &uIdx, &Value, &Status) != 0 || Status != 0) {
    return 1;
  }
  REGCACHE_Write(&uIdx, &Value);
  std::memcpy(pValue, &Value, n8);
  return 0;
}

int CDeviceDataManager::_ReadSymDataFromTarget(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone,
                                               U8* pValue) {
  if (pLoc->NumPieces == 0) {
    return 1;
  }
  if (pLoc->NumPieces == 1) {
    // A single piece is read with NumBytes, whatever its own size, and so skips the size limit of
    // the loop below.
    return NumBytes == 0 ? 1 : _ReadPieceFromTarget(pLoc->Pieces[0], NumBytes, sZone, pValue);
  }
  const ELF_SYM_LOC Loc = SizedLoc(pLoc, NumBytes);
  // Starts as failed, so a request for which no piece supplies a byte does not pass as read.
  int Result = 1;
  U32 Done = 0;
  bool IsFirst = true;
  for (const ELF_SYM_LOC_PIECE* p : PieceOrder(Loc)) {
    if (p->Size > 8) {
      LogFile("CDeviceDataManager::_ReadSymDataFromTarget: data location pieces of size > 8 bytes are not yet "
              "supported.");
      return 1;
    }
    const I64 n = std::min<I64>(static_cast<I64>(p->Size), static_cast<I64>(NumBytes) - Done);
    if (n <= 0) {
      break;
    }
    // Large enough because pieces over 8 bytes were refused above. It starts zeroed, so a failed
    // piece adds zeros to the value.
    U8 aTemp[8] = {};
    const int r = _ReadPieceFromTarget(*p, static_cast<U32>(n), sZone, aTemp);
    std::memcpy(pValue + Done, aTemp, static_cast<size_t>(n));
    Done += static_cast<U32>(n);
    Result = IsFirst ? r : MEMCACHE_MergeState(static_cast<U8>(r), static_cast<U8>(Result));
    IsFirst = false;
  }
  return Result;
}

// Records the outcome of a read. With Failed set the pieces are marked as failed and pValue is not
// looked at. The pieces must be walked in the order used for reading, since Done selects each
// one's bytes in pValue.
void CDeviceDataManager::_UpdateCache(bool Failed, const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone,
                                      const U8* pValue) {
  const ELF_SYM_LOC Loc = pLoc->NumPieces == 1 ? SizedLoc(pLoc, NumBytes) : *pLoc;
  if (!ELF_SymLocIsDirect(Loc)) {
    LogFile("CDeviceDataManager::_UpdateCache: not all data location parts have been evaluated");
    return;
  }
  U32 Done = 0;
  for (const ELF_SYM_LOC_PIECE* p : PieceOrder(Loc)) {
    if (p->Size > 8) {
      LogFile("CDeviceDataManager::_UpdateCache: data location pieces of size > 8 bytes are not yet supported.");
      return;
    }
    const I64 n = std::min<I64>(static_cast<I64>(p->Size), static_cast<I64>(NumBytes) - Done);
    if (n < 1) {
      return;
    }
    const U32 un = static_cast<U32>(n);
    if (IsMemPiece(*p)) {
      if (Failed) {
        MEMCACHE_SetState(sZone, p->Address, un, CS_FAILED);
      } else if (un == 2 || un == 4 || un == 8) {
        MEMCACHE_WriteValue(sZone, p->Address, un, pValue + Done);
      } else {
        MEMCACHE_Write(sZone, p->Address, un, pValue + Done, nullptr);
      }
      Done += un;
    } else if (IsRegKind(p->Kind)) {
      const I32 Idx = ProbeIndexOf(*p);
      if (IsRegInCache(Idx)) {
        const U32 uIdx = static_cast<U32>(Idx);
        if (Failed) {
          REGCACHE_SetState(uIdx, CS_FAILED);
        } else {
          U64 Value = 0;
          std::memcpy(&Value, pValue + Done, un);
          REGCACHE_Write(&uIdx, &Value);
        }
      }
      // Advances even if the cache does not hold this register, or the next piece would take the
      // wrong bytes.
      Done += un;
    }
  }
}

// Waits for the value and returns 0 or -1. Without a connection only the cache can answer. On a
// halted target the cache is tried first, and any result but 0, a recorded failure included, leads
// to a new read from the target.
int CDeviceDataManager::ReadSymData(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U8* pValue) {
  if (!pLoc || !pValue || NumBytes > 8) {
    return -1;
  }
  if (ELF_SymLocIsValue(*pLoc)) {
    std::memcpy(pValue, &pLoc->Pieces[0].Value, std::min<U32>(NumBytes, 8));
    return 0;
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsConnected()) {
    return _ServeSymDataFromCache(pLoc, NumBytes, sZone, pValue, nullptr) == 0 ? 0 : -1;
  }
  if (pDevice->IsHaltedPublished()) {
    if (_ServeSymDataFromCache(pLoc, NumBytes, sZone, pValue, nullptr) == 0) {
      return 0;
    }
  } else {
    if (ELF_SymLocIsInMemory(*pLoc)) {
      _InvalidateCache(pLoc, NumBytes, sZone);
    } else if (!ELF_SymLocIsRegister(*pLoc)) {
      return -1;
    }
  }
  const int a = _ReadSymDataFromTarget(pLoc, NumBytes, sZone, pValue);
  // A failure is recorded too, so that the cache does not go on showing an older value.
  _UpdateCache(a != 0, pLoc, NumBytes, sZone, pValue);
  return a != 0 ? -1 : 0;
}

// Queues the writes and does not wait for them. A -1 does not mean that nothing was written:
// pieces before the failing one are already queued.
int CDeviceDataManager::WriteSymDataAsync(const ELF_SYM_LOC* pLoc, U32 NumBytes, const char* sZone, U32 Flags,
                                          U8* pValue) {
  if (!pLoc || !pValue || NumBytes > 8) {
    return -1;
  }
  const ELF_SYM_LOC Loc = SizedLoc(pLoc, NumBytes);
  if (!ELF_SymLocIsDirect(Loc)) {
    LogFile("CDeviceDataManager::WriteSymDataAsync: not all data location parts have been evaluated");
    return -1;
  }
  CDevice* pDevice = CDevice::GetInstance();
  U32 Done = 0;
  for (const ELF_SYM_LOC_PIECE* p : PieceOrder(Loc)) {
    if (p->Size > 8) {
      LogFile("WriteSymDataAsync::WriteSymDataAsync: data location pieces of size > 8 bytes are not yet supported.");
      return -1;
    }
    const I64 n = std::min<I64>(static_cast<I64>(p->Size), static_cast<I64>(NumBytes) - Done);
    if (n <= 0) {
      break;
    }
    const U32 un = static_cast<U32>(n);
    if (IsMemPiece(*p)) {
      if (pDevice->GetDataEndian() == 1 && (un == 2 || un == 4 || un == 8)) {
        // Swaps in the caller's own buffer, so pValue no longer holds the value in host order
        // afterwards.
        CORE_SwapBytes(un, pValue + Done, pValue + Done);
      }
      pDevice->WriteMemAsync(p->Address, un, pValue + Done, 0, AccessWidth(), Flags,
                             DEVICE_GetRunningMemZone(sZone));
    } else if (IsRegKind(p->Kind)) {
      const I32 Idx = ProbeIndexOf(*p);
      if (Idx < 0) {
        return -1;
      }
      const U32 uIdx = static_cast<U32>(Idx);
      U64 Value = 0;
      std::memcpy(&Value, pValue + Done, un);
      pDevice->WriteRegsAsync(&uIdx, &Value);
    } else {
      return -1;
    }
    Done += un;
  }
  // Pieces that cover too little count as a failure: two 2-byte pieces for NumBytes 8 end with
  // Done at 4 and return -1, with both writes queued.
  return Done == NumBytes ? 0 : -1;
}
