#pragma once
// The execution-counter store: one unsigned 64-bit counter per halfword of the
// target's address space, in counter sets kept in a registry of at most 8 in
// creation order, each with a running total that its writer records. A set for
// addresses of 4 bytes or less is flat (a page table of 1 MB pages over the low 32
// bits of an address, from a pool of eight tables); a wider one is sparse (one slot
// of the paged arrays over the whole 64-bit space). Pages of counters are allocated
// on the first write into them. Plain functions, GUI thread only.

#include "base/CompressedStreamFile.h"
#include "base/Types.h"

struct EXECCNT_SET_DATA;
typedef EXECCNT_SET_DATA* EXECCNT_SET;

constexpr int EXECCNT_MAX_SETS = 8;
constexpr U64 EXECCNT_SECTION_TAG = 0xcbc123cda32102abull;

// Null with 8 sets registered or when the implementation has no table or slot left.
// A set for an address size of 4 bytes or less counts by the low 32 bits of an address.
EXECCNT_SET EXECCNT_CreateSet(U32 AddrSize);
// Unregisters (later sets move down) and destroys the set.
void EXECCNT_DeleteSet(EXECCNT_SET Set);
int EXECCNT_GetNumSets();
// The set at a registry position, null when none.
EXECCNT_SET EXECCNT_GetSet(int Pos);
void EXECCNT_SetTotal(EXECCNT_SET Set, U64 Total);
U64 EXECCNT_GetTotal(EXECCNT_SET Set);
// Whether the set is of the sparse implementation.
bool EXECCNT_IsSparse(EXECCNT_SET Set);
// True when no counter of the set has been written since it was made or cleared (it
// has no page).
bool EXECCNT_IsEmpty(EXECCNT_SET Set);

void EXECCNT_Clear(EXECCNT_SET Set);
void EXECCNT_SetCount(EXECCNT_SET Set, U64 Addr, U64 Value);
void EXECCNT_IncCount(EXECCNT_SET Set, U64 Addr);
void EXECCNT_AddCount(EXECCNT_SET Set, U64 Addr, U64 Value);
U64 EXECCNT_GetCount(EXECCNT_SET Set, U64 Addr);
void EXECCNT_MergeSet(EXECCNT_SET Dest, EXECCNT_SET Src);
void EXECCNT_WriteCounts(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues);
void EXECCNT_ReadCounts(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut);
// The n counters from the halfword of Addr on, read in place where they lie together in
// the set's memory (a flat set's page that exists); else null (read them with
// EXECCNT_ReadCounts). Valid until the set changes.
const U64* EXECCNT_PeekCounts(EXECCNT_SET Set, U64 Addr, U64 n);
// The same counters to be written in place (the set's total is not changed); null where
// EXECCNT_PeekCounts gives null.
U64* EXECCNT_PeekCountsToWrite(EXECCNT_SET Set, U64 Addr, U64 n);

// One counter section of a debug snapshot over the program image's loadable
// segments: 0 or -1; the load gives the tag check's result (not 0, not -1)
// when the next section is not a counter section, nothing consumed.
int EXECCNT_SaveAll(EXECCNT_SET Set, CSTREAM_HANDLE hFile);
int EXECCNT_LoadAll(EXECCNT_SET Set, CSTREAM_HANDLE hFile);
