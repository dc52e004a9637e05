/*
 * Keeps the unwinder's registered target, symbol database and active-task query, and hands out
 * neutral objects while nothing is registered. Registered objects are borrowed and not deleted
 * here, so they must outlive their registration. Symbols can also come from a maker that runs at
 * the first request. UNWIND_ReadLocation uses none of this state: it assembles a value of up to 8
 * bytes from the caller's register and memory callbacks.
 */
#include "expr/UnwindHost.h"

#include <cstring>

namespace {

IUnwindTarget* s_pTarget = nullptr;
IUnwindSymbols* s_pSymbols = nullptr;
UNWIND_SYMBOLS_MAKER s_MakeSymbols;
UNWIND_ACTIVE_TASK_QUERY s_pfActiveTask = nullptr;

class CNoTarget : public IUnwindTarget {};
class CNoSymbols : public IUnwindSymbols {};

bool _ReadPiece(const ELF_SYM_LOC_PIECE& p, U32 NumBytes, U8* pOut, UNWIND_READ_REG pfReadReg,
                UNWIND_READ_MEM pfReadMem, void* pCtx) {
  U64 v = 0;
  switch (p.Kind) {
    case 1: v = p.Value; break;
    case 2:
    case 3: return pfReadMem && pfReadMem(pCtx, p.Address, NumBytes, pOut);
    case 4:
    case 5:
      // A register whose rule is undefined or same-value has no number to read, so the piece
      // fails.
      if (p.Reg == ELF_REG_UNDEFINED || p.Reg == ELF_REG_SAME_VALUE || !pfReadReg || !pfReadReg(pCtx, p.Reg, &v)) {
        return false;
      }
      break;
    default: return false;
  }
  for (U32 i = 0; i < NumBytes; ++i) {
    // The value has only 8 bytes; shifting by 64 or more would be undefined, so further bytes are
    // zero.
    pOut[i] = i < 8 ? static_cast<U8>(v >> (8 * i)) : 0;
  }
  return true;
}

}  // namespace

const CORE_STATIC_INFO& IUnwindTarget::GetStaticInfo() {
  static const CORE_STATIC_INFO s_None{};
  return s_None;
}

void IUnwindTarget::ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes) {
  U64 v = 0;
  // The listener is answered before this call returns, with a failure for anything wider than 8
  // bytes.
  if (NumBytes > 8 || ReadSymData(Loc, NumBytes, &v) != 0) {
    pListener->OnDeviceReadLocFailed(Loc, NumBytes, nullptr);
    return;
  }
  U8 ab[8];
  for (int i = 0; i < 8; ++i) {
    ab[i] = static_cast<U8>(v >> (8 * i));
  }
  pListener->OnDeviceReadLocDone(Loc, NumBytes, nullptr, ab);
}

void UNWIND_SetTarget(IUnwindTarget* pTarget) { s_pTarget = pTarget; }

IUnwindTarget& UNWIND_Target() {
  static CNoTarget s_None;
  return s_pTarget ? *s_pTarget : s_None;
}

void UNWIND_SetSymbols(IUnwindSymbols* pSymbols) {
  s_pSymbols = pSymbols;
  s_MakeSymbols = nullptr;
}

void UNWIND_SetSymbolsMaker(UNWIND_SYMBOLS_MAKER Make) {
  s_pSymbols = nullptr;
  s_MakeSymbols = std::move(Make);
}

IUnwindSymbols& UNWIND_Symbols() {
  static CNoSymbols s_None;
  if (!s_pSymbols && s_MakeSymbols) {
    // The maker is taken out before it runs, so a nested request during the build gets the neutral
    // object instead of starting it again.
    const UNWIND_SYMBOLS_MAKER Make = std::move(s_MakeSymbols);
    s_MakeSymbols = nullptr;
    s_pSymbols = Make();
  }
  return s_pSymbols ? *s_pSymbols : s_None;
}

void UNWIND_SetActiveTaskQuery(UNWIND_ACTIVE_TASK_QUERY pfQuery) { s_pfActiveTask = pfQuery; }

U32 UNWIND_GetActiveTaskId() { return s_pfActiveTask ? s_pfActiveTask() : 0; }

int UNWIND_ReadLocation(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue, UNWIND_READ_REG pfReadReg,
                        UNWIND_READ_MEM pfReadMem, void* pCtx) {
  if (Loc.NumPieces == 0 || Loc.NumPieces > 2 || NumBytes == 0 || NumBytes > 8) {
    return -1;
  }
  U8 ab[8] = {0};
  if (Loc.NumPieces == 1) {
    if (!_ReadPiece(Loc.Pieces[0], NumBytes, ab, pfReadReg, pfReadMem, pCtx)) {
      return -1;
    }
  } else {
    // Two pieces: the first piece's size in bytes, the rest from the second.
    const U64 First = Loc.Pieces[0].Size;
    // For 8 bytes and a first size of 4, bytes 0 to 3 come from the first piece and 4 to 7 from
    // the second. Both pieces must supply something.
    if (First == 0 || First >= NumBytes) {
      return -1;
    }
    const U32 n0 = static_cast<U32>(First);
    if (!_ReadPiece(Loc.Pieces[0], n0, ab, pfReadReg, pfReadMem, pCtx) ||
        !_ReadPiece(Loc.Pieces[1], NumBytes - n0, ab + n0, pfReadReg, pfReadMem, pCtx)) {
      return -1;
    }
  }
  U64 v = 0;
  for (U32 i = 0; i < NumBytes; ++i) {
    v |= static_cast<U64>(ab[i]) << (8 * i);
  }
  *pValue = v;
  return 0;
}
