// Reader arena and name hash table.

#include "debuginfo/ReaderArena.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ReaderArena, BlocksAndLargeAllocations) {
  READER_ARENA a;
  // Two large requests get their own allocations.
  U8* l1 = static_cast<U8*>(ARENA_Alloc(a, 600000));
  U8* l2 = static_cast<U8*>(ARENA_Alloc(a, 600000));
  ASSERT_NE(l1, nullptr);
  ASSERT_NE(l2, nullptr);
  EXPECT_EQ(a.Large.size(), 2u);
  EXPECT_EQ(a.Blocks.size(), 0u);
  // 700,000 bytes used, then 400,000 more opens a new block.
  U8* s1 = static_cast<U8*>(ARENA_Alloc(a, 400000));
  U8* s2 = static_cast<U8*>(ARENA_Alloc(a, 300000));
  EXPECT_EQ(s2, s1 + 400000);
  EXPECT_EQ(a.Used, 700000u);
  U8* s3 = static_cast<U8*>(ARENA_Alloc(a, 400000));
  EXPECT_EQ(a.Blocks.size(), 2u);
  EXPECT_EQ(a.Used, 400000u);
  // Memory comes zero-filled.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(s3[i * 400], 0);
  ARENA_Reset(a);
  EXPECT_EQ(a.Blocks.size(), 0u);
  EXPECT_EQ(a.Large.size(), 0u);
  EXPECT_EQ(a.CurBlock, -1);
  EXPECT_EQ(a.Used, ARENA_BLOCK_SIZE);
  EXPECT_EQ(ARENA_AllocArray<U64>(a, ~0ull / 4), nullptr);
}

// Odd-sized strings between records: each record still starts aligned.
TEST(ReaderArena, RecordsAfterOddSizedStringsAreAligned) {
  READER_ARENA a;
  for (U64 len : {1, 3, 7, 8, 13, 499999}) {
    ARENA_Alloc(a, len);
    const U64* p = ARENA_AllocArray<U64>(a, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(U64), 0u) << "after " << len << " bytes";
  }
}

TEST(NameHash, SizesInsertFindAndGrowth) {
  EXPECT_EQ(HASH_NextSize(0), 97u);
  EXPECT_EQ(HASH_NextSize(999), 997u);
  EXPECT_EQ(HASH_NextSize(5000), 9967u);
  EXPECT_EQ(HASH_NextSize(99999), 99991u);
  EXPECT_EQ(HASH_NextSize(500000), 999983u);
  EXPECT_EQ(HASH_NextSize(3000000), 3999990u);
  auto t = HASH_Create(0, 0);
  EXPECT_EQ(t->NumBuckets, 1021u);
  EXPECT_EQ(t->MaxPerBucket, 10u);
  EXPECT_EQ(HASH_Find(*t, 42), 0u);
  EXPECT_EQ(HASH_Create(2, 1)->NumBuckets, 4u);
  for (U64 k = 1; k <= 10210; ++k) HASH_Insert(*t, k * 3, k * 7919);
  EXPECT_EQ(t->NumBuckets, 1021u);
  HASH_Insert(*t, 1, 10211ull * 7919);  // the 10,211th entry grows the table
  EXPECT_EQ(t->NumBuckets, 9967u);
  EXPECT_EQ(t->Count, 10211u);
  for (U64 k = 1; k <= 10210; ++k) ASSERT_EQ(HASH_Find(*t, k * 7919), k * 3) << k;
  // Replacing keeps the count.
  HASH_Insert(*t, 99, 7919);
  EXPECT_EQ(HASH_Find(*t, 7919), 99u);
  EXPECT_EQ(t->Count, 10211u);
  EXPECT_EQ(HASH_Find(*t, 5), 0u);
}

// A table sized from a guess grows once half its room is taken, by the same
// steps, and keeps every entry through its growths.
TEST(NameHash, GrowingTableGrowsHalfFull) {
  auto t = HASH_CreateGrowing(0, 1);
  EXPECT_EQ(t->NumBuckets, 97u);
  EXPECT_EQ(HASH_CreateGrowing(3000, 1)->NumBuckets, 9967u);
  for (U64 k = 1; k <= 48; ++k) HASH_Insert(*t, k, k * 7919);
  EXPECT_EQ(t->NumBuckets, 97u);
  HASH_Insert(*t, 49, 49ull * 7919);  // the 49th entry takes half the room
  EXPECT_EQ(t->NumBuckets, 997u);
  for (U64 k = 50; k <= 600; ++k) HASH_Insert(*t, k, k * 7919);
  EXPECT_EQ(t->NumBuckets, 9967u);
  EXPECT_EQ(t->Count, 600u);
  for (U64 k = 1; k <= 600; ++k) ASSERT_EQ(HASH_Find(*t, k * 7919), k) << k;
  HASH_Insert(*t, 7, 7919);
  EXPECT_EQ(HASH_Find(*t, 7919), 7u);
  EXPECT_EQ(t->Count, 600u);
  EXPECT_EQ(HASH_Find(*t, 5), 0u);
}

// Packed records: zero-filled, aligned, apart from each other across the
// small first block and the large ones after it; a reset frees them.
TEST(ReaderArena, PackedRecordsAcrossBlocks) {
  struct RECORD {
    U64 a, b, c;
    U32 d;
  };
  READER_ARENA a;
  const U64 n = (ARENA_PACKED_FIRST_BLOCK_SIZE + ARENA_PACKED_BLOCK_SIZE) / sizeof(RECORD) + 10;
  std::vector<RECORD*> Records;
  for (U64 i = 0; i < n; ++i) {
    RECORD* r = ARENA_AllocPackedRecord<RECORD>(a);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % ARENA_ALIGN, 0u);
    ASSERT_EQ(r->a | r->b | r->c | r->d, 0u) << i;
    r->a = r->b = r->c = ~0ull;
    r->d = static_cast<U32>(i);
    Records.push_back(r);
  }
  EXPECT_EQ(a.Packed.size(), 3u);
  EXPECT_EQ(a.Packed[0].Size(), ARENA_PACKED_FIRST_BLOCK_SIZE);
  for (U64 i = 0; i < n; ++i) ASSERT_EQ(Records[i]->d, i);
  ARENA_Reset(a);
  EXPECT_TRUE(a.Packed.empty());
  EXPECT_EQ(a.TotalBytes, 0u);
}
