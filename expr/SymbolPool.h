#pragma once
// Value objects of long lists (the pending globals of a program) made in a pool of
// equal-sized blocks taken from large chunks (CBlockPool): one allocation per chunk
// instead of one per object, and few page faults. CSymbolPtr owns a value object made
// either way and destroys it as it was made.

#include <memory>

#include "expr/Symbol.h"

struct SYM_DELETER {
  bool IsPooled = false;
  void operator()(CSymbol* p) const;
};
using CSymbolPtr = std::unique_ptr<CSymbol, SYM_DELETER>;

// A pending symbol (CSymbol::SetPending) made in the pool.
CSymbolPtr SYM_MakePooledPending(ELF_SYM_HANDLE H, int Index);
// The value objects alive in the pool (diagnostics).
size_t SYM_GetNumPooled();
