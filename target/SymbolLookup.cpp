#include "target/SymbolLookup.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LastFileLookups.h"

namespace {

constexpr U32 kSttFunc = 2;

U64 SymAddr(ELF_FILE* pFile, U32 N) {
  U64 v = ELF_GetElfSymValue(pFile, N);
  if (ELF_GetElfSymType(pFile, N) == kSttFunc) {
    v &= ~1ull;
  }
  return v;
}

}  // namespace

U64 TARGET_FindSymbolAddr(const char* sName) {
  I32 N = ELF_FindElfSymIndexByName(sName);
  ELF_FILE* pFile = ELF_GetLastOpenedFile();
  if (N < 0 || !pFile) {
    return ~0ull;
  }
  return SymAddr(pFile, static_cast<U32>(N));
}

bool TARGET_FindFunctionRange(U64 Addr, U64* pStart, U64* pEnd) {
  ELF_FILE* pFile = ELF_GetLastOpenedFile();
  if (!pFile || !ELF_IsFileReady(pFile)) {
    return false;
  }
  const U32 Cnt = ELF_GetSymCount(pFile);
  for (U32 i = 0; i < Cnt; ++i) {
    if (ELF_GetElfSymType(pFile, i) != kSttFunc) {
      continue;
    }
    const ELF_SYM_RECORD* pRec = ELF_GetElfSymRecord(pFile, i);
    U64 Start = SymAddr(pFile, i);
    U64 Size = pRec ? ELF_GetClippedSymSize(pRec) : 0;
    if (Size && Addr >= Start && Addr - Start < Size) {
      *pStart = Start;
      *pEnd = (Start + Size < Start) ? ~0ull : Start + Size;
      return true;
    }
  }
  return false;
}
