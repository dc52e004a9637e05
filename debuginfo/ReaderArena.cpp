/*
 * Hands out zero-filled arena memory and keeps a hash table of 64-bit pairs. Large requests get an
 * allocation of their own, while the others advance a position through the newest ordinary or
 * packed block. HASH_Insert and HASH_Find follow the same bucket sequence for a key, and _Rebuild
 * moves the entries into a larger table when an insertion finds too little room.
 */
#include "debuginfo/ReaderArena.h"

#include <new>

void* ARENA_Alloc(READER_ARENA& Arena, U64 Size) {
  if (Size >= ARENA_LARGE_SIZE) {
    std::unique_ptr<U8[]> p(new (std::nothrow) U8[Size]());
    if (!p) {
      return nullptr;
    }
    void* r = p.get();
    Arena.Large.push_back(std::move(p));
    Arena.TotalBytes += Size;
    return r;
  }
  Size = (Size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);  // below ARENA_LARGE_SIZE: cannot wrap
  // The rest of the old block stays unused; a rounded size is at most 500,000, so it fits a new
  // block.
  if (Arena.CurBlock < 0 || Arena.Used + Size > ARENA_BLOCK_SIZE) {
    std::unique_ptr<U8[]> b(new (std::nothrow) U8[ARENA_BLOCK_SIZE]());
    if (!b) {
      return nullptr;
    }
    Arena.Blocks.push_back(std::move(b));
    Arena.CurBlock = static_cast<I64>(Arena.Blocks.size()) - 1;
    Arena.Used = 0;
    Arena.TotalBytes += ARENA_BLOCK_SIZE;
  }
  void* r = Arena.Blocks[static_cast<size_t>(Arena.CurBlock)].get() + Arena.Used;
  Arena.Used += Size;
  return r;
}

void* ARENA_AllocPacked(READER_ARENA& Arena, U64 Size) {
  if (Size == 0 || Size >= 4096) return ARENA_Alloc(Arena, Size);
  Size = (Size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
  const U64 Room = Arena.Packed.empty() ? 0 : Arena.Packed.back().Size();
  if (Arena.PackedUsed + Size > Room) {
    // A small first block: a small program's records fit in it whole.
    const U64 Bytes = Arena.Packed.empty() ? ARENA_PACKED_FIRST_BLOCK_SIZE : ARENA_PACKED_BLOCK_SIZE;
    CLargeBlock b(Bytes);
    if (!b) return nullptr;
    Arena.Packed.push_back(std::move(b));
    Arena.PackedUsed = 0;
    Arena.TotalBytes += Bytes;
  }
  void* r = Arena.Packed.back().Get() + Arena.PackedUsed;
  Arena.PackedUsed += Size;
  return r;
}

void ARENA_Reset(READER_ARENA& Arena) {
  Arena.Packed.clear();
  Arena.PackedUsed = ARENA_PACKED_BLOCK_SIZE;
  Arena.Blocks.clear();
  Arena.Large.clear();
  Arena.CurBlock = -1;
  Arena.Used = ARENA_BLOCK_SIZE;
  Arena.TotalBytes = 0;
}

U64 HASH_NextSize(U64 x) {
  if (x < 100) return 97;
  if (x < 1000) return 997;
  if (x < 10000) return 9967;
  if (x < 100000) return 99991;
  if (x < 1000000) return 999983;
  // Splitting x keeps the products from overflowing early: 2,050,000 gives 20 * 133333 + 66666 =
  // 2,733,326.
  return x / 100000 * 133333 + (x % 100000) * 133333 / 100000;  // x * 1.33333, truncated
}

std::unique_ptr<HASH_TABLE> HASH_Create(U64 n, U64 m) {
  auto t = std::make_unique<HASH_TABLE>();
  // At least 4 buckets, because the probe step is taken modulo NumBuckets - 2.
  t->NumBuckets = n == 0 ? 1021 : (n < 4 ? 4 : n);
  t->MaxPerBucket = m == 0 ? 10 : m;
  t->Buckets.resize(t->NumBuckets);
  return t;
}

std::unique_ptr<HASH_TABLE> HASH_CreateGrowing(U64 Entries, U64 m) {
  const U64 PerBucket = m == 0 ? 10 : m;
  // For 1,000 entries at 10 a bucket, 200 becomes 997 buckets with room for 9,970, and the table
  // grows at 4,985.
  auto t = HASH_Create(HASH_NextSize(2 * Entries / PerBucket), PerBucket);
  t->GrowsHalfFull = true;
  return t;
}

static void _Rebuild(HASH_TABLE& t) {
  HASH_TABLE n;
  n.NumBuckets = HASH_NextSize(2 * t.NumBuckets);
  n.MaxPerBucket = t.MaxPerBucket;
  n.GrowsHalfFull = t.GrowsHalfFull;
  n.Buckets.resize(n.NumBuckets);
  for (const HASH_BUCKET& b : t.Buckets) {
    for (const HASH_ENTRY& e : b.Entries) {
      if (e.Key != HASH_REMOVED_KEY) {
        // Inserted afresh, since a key's first bucket and step both depend on the number of
        // buckets.
        HASH_Insert(n, e.Value, e.Key);
      }
    }
  }
  t = std::move(n);
}

void HASH_Insert(HASH_TABLE& t, U64 Value, U64 Key) {
  for (;;) {
    const U64 Room = t.NumBuckets * t.MaxPerBucket;
    if (t.Count >= (t.GrowsHalfFull ? Room / 2 : Room)) {
      _Rebuild(t);
    }
    U64 n = t.NumBuckets;
    U64 b = Key % n;
    // The step is never 0 but may share a factor with n: with 4 buckets, key 5 visits 1, 3, 1, 3.
    // The loop can therefore end while other buckets have room, and the table is then rebuilt.
    U64 step = (Key % (n - 2)) + 1;
    for (U64 visited = 0; visited < n; ++visited) {
      HASH_BUCKET& bk = t.Buckets[b];
      for (HASH_ENTRY& e : bk.Entries) {
        if (e.Key == Key) {
          e.Value = Value;
          return;
        }
      }
      if (bk.Entries.size() < t.MaxPerBucket) {
        bk.Entries.push_back({Key, Value});
        ++t.Count;
        return;
      }
      b = (b + step) % n;
    }
    _Rebuild(t);
  }
}

U64 HASH_Find(const HASH_TABLE& t, U64 Key) {
  if (t.Count == 0 || t.NumBuckets == 0) {
    return 0;
  }
  U64 n = t.NumBuckets;
  U64 b = Key % n;
  U64 step = (Key % (n - 2)) + 1;
  for (U64 visited = 0; visited < n; ++visited) {
    const HASH_BUCKET& bk = t.Buckets[b];
    // An insertion would have used this empty bucket, so the key is not further on. A missing key
    // and a stored value of 0 give the same answer.
    if (bk.Entries.empty()) {
      return 0;
    }
    for (const HASH_ENTRY& e : bk.Entries) {
      if (e.Key == Key) {
        return e.Value;
      }
    }
    b = (b + step) % n;
  }
  return 0;
}
