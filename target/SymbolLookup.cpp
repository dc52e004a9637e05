/*
 * Answers two questions from the program's symbols: where a named symbol lies, and which function
 * range holds an address. The range query tries the function record first and falls back to the
 * ELF symbol, and one helper vets both candidates the same way.
 */
#include "target/SymbolLookup.h"

#include <QString>

#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"

namespace {

// Writes the outputs only on success, so a rejected first candidate leaves them untouched for the
// second.
bool _RangeHolding(ELF_SYM_HANDLE Sym, U64 Addr, U64* pStart, U64* pEnd) {
  if (Sym == 0) {
    return false;
  }
  const CAddrRange r = ELFWRAP_GetSymAddrRange(Sym);
  if (r.Size == 0 || !r.Contains(Addr)) {
    return false;
  }
  *pStart = r.Start;
  *pEnd = r.End();
  return true;
}

}  // namespace

U64 TARGET_FindSymbolAddr(const char* sName) {
  if (!sName || !*sName) {
    return ~0ull;
  }
  const ELF_SYM_LIST Syms = ELFWRAP_FindSymsByName(QString::fromUtf8(sName), true, false, false, true, false);
  for (ELF_SYM_HANDLE Sym : Syms) {
    const U64 Addr = ELFWRAP_GetSymAddr(Sym, true);
    if (Addr != ~0ull) {
      return Addr;
    }
  }
  return ~0ull;
}

bool TARGET_FindFunctionRange(U64 Addr, U64* pStart, U64* pEnd) {
  if (!pStart || !pEnd || !ELFWRAP_IsProgramOpen()) {
    return false;
  }
  return _RangeHolding(ELFWRAP_GetFuncAtAddr(Addr, true), Addr, pStart, pEnd) ||
         _RangeHolding(ELFWRAP_GetElfSymAtAddr(Addr), Addr, pStart, pEnd);
}
