#pragma once
// The function at an address from a flat table: the code cut into stretches
// that the same functions hold, each with its innermost and its outermost
// function, found by one binary search. The table is built on the first
// question from the function interval tree, and each stretch answers what
// the tree visit (ELFWRAP_FindFuncsAtAddr) and ELFWRAP_PickFuncAtAddr give
// at every address of it.

#include <cstddef>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// The function at an address chosen from the functions that hold it, as
// ELFWRAP_FindFuncsAtAddr lists them: without Outermost the innermost
// inlined instance, else (or without one) the enclosing subprogram, else the
// first entry (an ELF function symbol, or 0).
ELF_SYM_HANDLE ELFWRAP_PickFuncAtAddr(const ELF_SYM_HANDLE* pFuncs, size_t Count, bool Outermost);

// ELFWRAP_GetFuncAtAddr's answer from the stretch table, which it builds
// first when the open program has none yet; callers hold the lock.
ELF_SYM_HANDLE ELFWRAP_FindFuncInStretches(U64 Address, bool Outermost);
