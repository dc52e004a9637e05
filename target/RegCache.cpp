/*
 * Keeps register values in one process-wide object with two independent stores: arrays indexed by
 * register number and a ring of values found by name hash. Init sizes the arrays and switches both
 * stores on; until then, and after Free, reads and writes are refused. Reads by index copy into
 * shared answer buffers whose addresses are handed out, so results must be used before the next
 * read. Named stores append to the ring, and named reads search it backwards from the newest
 * entry.
 */
#include "target/RegCache.h"

#include <algorithm>
#include <vector>

#include "target/MemCache.h"

namespace {

struct NAMED_ENTRY {
  U64 Value = 0;
  // Holds a value only after a store; the hash alone identifies the name, which is not kept.
  U8 State = CS_INVALID;
  I32 Hash = 0;
};

struct REGISTER_CACHE {
  bool IsEnabled = false;
  U32 NumRegs = 0;
  std::vector<U64> aValues;
  std::vector<U8> aStates;
  std::vector<U64> aAnswerValues;
  std::vector<U8> aAnswerStates;
  NAMED_ENTRY aRing[REGCACHE_RING_SIZE];
  // RingPos is the slot written next, and RingCount the number of filled slots, which stops
  // growing at the ring size.
  U32 RingPos = 0;
  U32 RingCount = 0;
};

REGISTER_CACHE& Cache() {
  static REGISTER_CACHE s_Cache;
  return s_Cache;
}

}  // namespace

I32 REGCACHE_HashName(const char* sName) {
  if (!sName) {
    return 0;
  }
  U32 Hash = 5381;
  for (const signed char* p = reinterpret_cast<const signed char*>(sName); *p; ++p) {
    // The signed step matters for bytes from 0x80 up: 0xFF adds -1, not 255. Unsigned arithmetic
    // lets the hash wrap safely. The name "a" gives 5381 * 33 + 97 = 177670.
    Hash = Hash * 33 + static_cast<U32>(static_cast<I32>(*p));
  }
  return static_cast<I32>(Hash);
}

int REGCACHE_Init(U32 NumRegs) {
  REGISTER_CACHE& c = Cache();
  c.NumRegs = NumRegs;
  c.aValues.assign(NumRegs, 0);
  c.aStates.assign(NumRegs, CS_INVALID);
  c.aAnswerValues.assign(NumRegs, 0);
  c.aAnswerStates.assign(NumRegs, CS_INVALID);
  c.IsEnabled = true;
  return 0;
}

void REGCACHE_Free() {
  REGISTER_CACHE& c = Cache();
  c.IsEnabled = false;
  c.NumRegs = 0;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<U64>().swap(c.aValues);
  std::vector<U8>().swap(c.aStates);
  std::vector<U64>().swap(c.aAnswerValues);
  std::vector<U8>().swap(c.aAnswerStates);
}

void REGCACHE_Invalidate() {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled) {
    return;
  }
  std::fill(c.aStates.begin(), c.aStates.end(), CS_INVALID);
  for (NAMED_ENTRY& e : c.aRing) {
    e.State = CS_INVALID;
    e.Hash = 0;
  }
  c.RingPos = 0;
  c.RingCount = 0;
}

int REGCACHE_Read(U32 Cnt, const U32* paIdx, U64** ppaValues, U8** ppaStates) {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled || Cnt == 0 || !paIdx) {
    return CS_FAILED;
  }
  // The buffers start at NumRegs entries and only grow here, as when a request repeats indexes.
  if (c.aAnswerValues.size() < Cnt) {
    try {
      c.aAnswerValues.resize(Cnt);
      c.aAnswerStates.resize(Cnt);
    } catch (const std::bad_alloc&) {
      // Both buffers are dropped together so that their sizes stay equal for the next attempt.
      std::vector<U64>().swap(c.aAnswerValues);
      std::vector<U8>().swap(c.aAnswerStates);
      return CS_FAILED;
    }
  }
  U8 Merged = CS_VALID;
  for (U32 i = 0; i < Cnt; ++i) {
    const U32 Idx = paIdx[i];
    const bool Known = Idx < c.NumRegs;
    c.aAnswerValues[i] = Known ? c.aValues[Idx] : 0;
    c.aAnswerStates[i] = Known ? c.aStates[Idx] : U8{CS_FAILED};
    // The first state is taken as it is and later ones are merged into it.
    Merged = i == 0 ? c.aAnswerStates[i] : MEMCACHE_MergeState(Merged, c.aAnswerStates[i]);
  }
  if (ppaValues) {
    *ppaValues = c.aAnswerValues.data();
  }
  if (ppaStates) {
    *ppaStates = c.aAnswerStates.data();
  }
  return Merged;
}

int REGCACHE_Write(const U32* pIdx, const U64* pValue) {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled || !pIdx || !pValue || *pIdx >= c.NumRegs) {
    return -1;
  }
  c.aValues[*pIdx] = *pValue;
  c.aStates[*pIdx] = CS_VALID;
  return 0;
}

int REGCACHE_SetState(U32 Idx, U8 State) {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled || Idx >= c.NumRegs) {
    return -1;
  }
  c.aStates[Idx] = State;
  return 0;
}

int REGCACHE_StoreNamed(const char* sName, U64 Value) {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled) {
    return -1;
  }
  // A name stored before is not looked up; it simply takes a new slot. Once the ring is full, this
  // overwrites the oldest entry.
  c.aRing[c.RingPos] = {Value, CS_VALID, REGCACHE_HashName(sName)};
  c.RingPos = (c.RingPos + 1) % REGCACHE_RING_SIZE;
  c.RingCount = std::min(c.RingCount + 1, REGCACHE_RING_SIZE);
  return 0;
}

int REGCACHE_ReadNamed(const char* sName, U64* pValue) {
  REGISTER_CACHE& c = Cache();
  if (!c.IsEnabled) {
    return CS_FAILED;
  }
  const I32 Hash = REGCACHE_HashName(sName);
  auto Match = [&](U32 i) {
    if (c.aRing[i].Hash != Hash) {
      return false;
    }
    if (pValue) {
      *pValue = c.aRing[i].Value;
    }
    return true;
  };
  // Searches from the newest entry down to slot 0. Testing before decrementing keeps the unsigned
  // index from running below zero.
  for (U32 i = c.RingPos; i-- > 0;) {
    if (Match(i)) {
      return c.aRing[i].State;
    }
  }
  // True only after the ring has wrapped; the older entries then lie from RingPos up. After 1003
  // stores RingPos is 3, so slots 2 to 0 are searched first and then 999 down to 3.
  if (c.RingCount > c.RingPos) {
    for (U32 i = c.RingCount; i-- > c.RingPos;) {
      if (Match(i)) {
        return c.aRing[i].State;
      }
    }
  }
  return CS_INVALID;
}

bool REGCACHE_IsEnabled() { return Cache().IsEnabled; }
U32 REGCACHE_GetNumRegs() { return Cache().NumRegs; }
