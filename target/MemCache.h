#pragma once
// The target memory cache: what the debugger last learned of target memory,
// per memory zone, with one state byte per byte (CACHE_STATES). Pages of
// 64 KiB are allocated on first touch. Two page directories exist behind one
// table of operations: a flat one for 32-bit targets and a tree for 64-bit
// targets; STORE_SelectMemoryCache picks one when a core starts.
//
// No lock: only the GUI thread uses the cache (the device data manager, the
// windows and the core plug-in host's memory callback off the device thread).

#include "base/Types.h"

// State of a cached byte or register; two states merge to the larger one.
enum CACHE_STATES : U8 {
  CS_VALID = 0,    // came from the target (or was written to it) and is current
  CS_FAILED = 1,   // a read was tried and failed: a final answer
  CS_PENDING = 2,  // a read job is queued
  CS_INVALID = 3,  // nothing known
};

constexpr int MEMCACHE_MAX_ZONES = 16;
constexpr int MEMCACHE_ZONE_NAME_SIZE = 128;
constexpr U32 MEMCACHE_PAGE_SIZE = 0x10000;

// The twelve operations of one implementation, in this order.
struct MEMCACHE_OPS {
  void (*pfInit)(int BigEndian);
  void (*pfFree)();
  void (*pfInvalidateAll)();
  void (*pfInvalidateZone)(const char* sZone);
  int (*pfWrite)(const char* sZone, U64 Addr, U32 NumBytes, const U8* paData, const U8* paStates);
  int (*pfWriteValue)(const char* sZone, U64 Addr, U32 Size, const void* pValue);
  int (*pfSetState)(const char* sZone, U64 Addr, U32 NumBytes, U8 State);
  int (*pfRead)(const char* sZone, U64 Addr, U32 NumBytes, U8* paData, U8* paStates);
  int (*pfReadValue)(const char* sZone, U64 Addr, U32 Size, void* pValue);
  int (*pfGetState)(const char* sZone, U64 Addr, U32 NumBytes);
  int (*pfFindState)(const char* sZone, U64 Addr, U32 NumBytes, U8 State, U64* pAddr);
  U8 (*pfMergeState)(U8 State0, U8 State1);
};

// Copies the implementation for an address width in bytes (below 5: 32-bit,
// else 64-bit) into the global table and initialises it with the byte order.
// The previous contents are not freed: call MEMCACHE_Free first.
void STORE_SelectMemoryCache(U32 AddrWidth, int BigEndian);
// The table in use (the 32-bit implementation before the first selection).
const MEMCACHE_OPS& STORE_GetMemoryCache();

// The operations through the global table. A null zone is the default zone.
// Sets the byte order, empties the zone table and creates the default zone.
void MEMCACHE_Init(int BigEndian);
// Frees every page of every zone and empties the zone table.
void MEMCACHE_Free();
void MEMCACHE_InvalidateAll();
void MEMCACHE_InvalidateZone(const char* sZone);
// Bytes written, -1 without data or for a length of 0 (or a refused range).
// States: copied from paStates, or CS_VALID without them.
int MEMCACHE_Write(const char* sZone, U64 Addr, U32 NumBytes, const U8* paData, const U8* paStates);
// A 1/2/4/8-byte value in host order, stored in the target's byte order with
// state CS_VALID. 0, or -1.
int MEMCACHE_WriteValue(const char* sZone, U64 Addr, U32 Size, const void* pValue);
// Number of state bytes set.
int MEMCACHE_SetState(const char* sZone, U64 Addr, U32 NumBytes, U8 State);
// Copies data and states out (either may be null); the merged state of the range.
int MEMCACHE_Read(const char* sZone, U64 Addr, U32 NumBytes, U8* paData, U8* paStates);
// A 1/2/4/8-byte value in host order when the merged state is CS_VALID (0);
// otherwise that state, the output untouched.
int MEMCACHE_ReadValue(const char* sZone, U64 Addr, U32 Size, void* pValue);
int MEMCACHE_GetState(const char* sZone, U64 Addr, U32 NumBytes);
// Address of the first byte in the range whose state is State, else all ones.
int MEMCACHE_FindState(const char* sZone, U64 Addr, U32 NumBytes, U8 State, U64* pAddr);
U8 MEMCACHE_MergeState(U8 State0, U8 State1);
