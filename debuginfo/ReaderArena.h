#pragma once
// The program-file reader's allocator and its name hash table.
//
// An arena hands out zero-filled memory from blocks of 1,000,000 bytes and
// frees nothing singly: the whole arena goes at once when the file that owns
// it is closed. Each open file owns its own arena, so closing one file never
// releases memory another open file still uses.

#include "base/LargePages.h"
#include "base/Types.h"

#include <memory>
#include <vector>

constexpr U64 ARENA_BLOCK_SIZE = 1000000;
constexpr U64 ARENA_LARGE_SIZE = 500000;
// Blocks of the packed records: a small first one, then a few huge pages each.
constexpr U64 ARENA_PACKED_FIRST_BLOCK_SIZE = 256u << 10;
constexpr U64 ARENA_PACKED_BLOCK_SIZE = 4u << 20;
// Every allocation starts at a multiple of this, whatever size came before.
constexpr U64 ARENA_ALIGN = 8;

struct READER_ARENA {
  std::vector<std::unique_ptr<U8[]>> Blocks;  // blocks 0 .. current
  I64 CurBlock = -1;
  U64 Used = ARENA_BLOCK_SIZE;                // so the first request opens a block
  std::vector<std::unique_ptr<U8[]>> Large;   // requests of 500,000 bytes or more
  U64 TotalBytes = 0;                         // bytes held (blocks and large)
  std::vector<CLargeBlock> Packed;            // blocks of the many small records
  U64 PackedUsed = ARENA_PACKED_BLOCK_SIZE;
};

// Zero-filled memory of Size bytes; null when it cannot be had.
void* ARENA_Alloc(READER_ARENA& Arena, U64 Size);
// Typed form for arrays of plain records.
template <typename T>
T* ARENA_AllocArray(READER_ARENA& Arena, U64 Count) {
  static_assert(alignof(T) <= ARENA_ALIGN, "the arena's alignment is too small for this record");
  if (Count > ~0ull / sizeof(T)) {
    return nullptr;
  }
  return static_cast<T*>(ARENA_Alloc(Arena, Count * sizeof(T)));
}
// Zero-filled memory for one of very many small records (below 4,096
// bytes): from blocks of their own that the system hands over zero-filled on
// huge pages, so a million records cost a few page faults and no clearing.
void* ARENA_AllocPacked(READER_ARENA& Arena, U64 Size);
template <typename T>
T* ARENA_AllocPackedRecord(READER_ARENA& Arena) {
  static_assert(alignof(T) <= ARENA_ALIGN && sizeof(T) < 4096, "not a small plain record");
  return static_cast<T*>(ARENA_AllocPacked(Arena, sizeof(T)));
}
// Frees every block and large allocation and returns to the start state.
void ARENA_Reset(READER_ARENA& Arena);

// Hash table from 64-bit keys to 64-bit values: open addressing over buckets
// that hold up to M entries each, double hashing between buckets.
constexpr U64 HASH_REMOVED_KEY = 0xFE3FF3FF21FF0F9Full;

struct HASH_ENTRY {
  U64 Key;
  U64 Value;
};

struct HASH_BUCKET {
  std::vector<HASH_ENTRY> Entries;
};

struct HASH_TABLE {
  U64 NumBuckets = 0;
  U64 MaxPerBucket = 0;
  U64 Count = 0;
  // Grows once half its room is taken instead of when it is full.
  bool GrowsHalfFull = false;
  std::vector<HASH_BUCKET> Buckets;
};

std::unique_ptr<HASH_TABLE> HASH_Create(U64 NumBuckets, U64 MaxPerBucket);
// A table for about Entries entries, a guess that may be far off either way:
// it starts with room for twice as many and grows by the same steps as any
// table, but as soon as half its room is taken, so that a large guess costs
// no empty buckets and a small one no crowded probing.
std::unique_ptr<HASH_TABLE> HASH_CreateGrowing(U64 Entries, U64 MaxPerBucket);
void HASH_Insert(HASH_TABLE& Table, U64 Value, U64 Key);
U64 HASH_Find(const HASH_TABLE& Table, U64 Key);
U64 HASH_NextSize(U64 NumEntries);
