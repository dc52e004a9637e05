#pragma once
// The register cache: one 64-bit value and one state byte (CACHE_STATES) per
// probe register index of the loaded core, and a ring of the last 1,000
// named (system) register values, told apart by the djb2 hash of the name.
// No lock: used on the GUI thread only.

#include "base/Types.h"

constexpr U32 REGCACHE_RING_SIZE = 1000;

// Values 0, states CS_INVALID for NumRegs registers; turns the cache on. 0.
int REGCACHE_Init(U32 NumRegs);
// Turns the cache off and frees its arrays; the ring stays.
void REGCACHE_Free();
// Every register and ring entry CS_INVALID, the ring emptied (when on).
void REGCACHE_Invalidate();
// Values and states of Cnt registers by index (index NumRegs or above: value
// 0, state CS_FAILED) in the cache's answer buffers, valid until the next
// call. The merged state, or CS_FAILED without output when the cache is off,
// Cnt is 0 or the index list is missing.
int REGCACHE_Read(U32 Cnt, const U32* paIdx, U64** ppaValues, U8** ppaStates);
// Stores one value with state CS_VALID. 0, or -1 (off, null, index out of range).
int REGCACHE_Write(const U32* pIdx, const U64* pValue);
// Sets the state of one register, keeping its value. 0, or -1 (off, out of range).
int REGCACHE_SetState(U32 Idx, U8 State);
// Named values: the newest store of a name (or of another name with the same
// hash) answers. StoreNamed: 0, or -1 when off. ReadNamed: CS_VALID with the
// value, CS_INVALID when not found, CS_FAILED when off.
int REGCACHE_StoreNamed(const char* sName, U64 Value);
int REGCACHE_ReadNamed(const char* sName, U64* pValue);
// djb2 over the name's bytes as signed characters; 0 for null.
I32 REGCACHE_HashName(const char* sName);
bool REGCACHE_IsEnabled();
U32 REGCACHE_GetNumRegs();
