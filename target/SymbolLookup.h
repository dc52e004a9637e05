#pragma once
// The few symbol facts the device needs, asked of the symbol database.

#include "base/Types.h"

// Address of a named global symbol (functions without the Thumb bit); all
// ones when there is none.
U64 TARGET_FindSymbolAddr(const char* sName);
// The function containing an address (the subprogram, else the ELF symbol):
// its start and end (end = start + size, saturated); false when none.
bool TARGET_FindFunctionRange(U64 Addr, U64* pStart, U64* pEnd);
