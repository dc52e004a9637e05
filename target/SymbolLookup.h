#pragma once
// The few symbol facts the device needs, answered from the ELF symbols of
// the last opened program file until the symbol database takes this over.

#include "base/Types.h"

// Address of a named symbol (the Thumb bit cleared for functions); all ones
// when there is none.
U64 TARGET_FindSymbolAddr(const char* sName);
// The function symbol containing an address: its start and end (end =
// start + size, saturated); false when none.
bool TARGET_FindFunctionRange(U64 Addr, U64* pStart, U64* pEnd);
