// Memory for large tables: zero-filled, on huge-page boundaries when large,
// and usable by containers on both sides of the size where it switches.

#include "base/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(LargePages, ZeroFilledAndAlignedWhenLarge) {
  for (size_t Bytes : {size_t{1}, size_t{4096}, LARGE_PAGE_BYTES - 1, LARGE_PAGE_BYTES, 3 * LARGE_PAGE_BYTES + 5}) {
    CLargeBlock b(Bytes);
    ASSERT_TRUE(b) << Bytes;
    EXPECT_EQ(b.Size(), Bytes);
    if (Bytes >= LARGE_PAGE_BYTES) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Get()) % LARGE_PAGE_BYTES, 0u) << Bytes;
    }
    for (size_t i = 0; i < Bytes; i += 997) ASSERT_EQ(b.Get()[i], 0) << Bytes << " at " << i;
    EXPECT_EQ(b.Get()[Bytes - 1], 0);
    b.Get()[Bytes - 1] = 1;  // the whole size is writable
  }
  CLargeBlock Moved{CLargeBlock(LARGE_PAGE_BYTES)};
  EXPECT_EQ(Moved.Size(), LARGE_PAGE_BYTES);
  EXPECT_FALSE(CLargeBlock());
}

TEST(LargePages, VectorGrowsAcrossTheSwitch) {
  std::vector<uint64_t, CLargePageAllocator<uint64_t>> v;
  const size_t n = 3 * LARGE_PAGE_BYTES / sizeof(uint64_t);
  for (size_t i = 0; i < n; ++i) v.push_back(i * 7);
  for (size_t i = 0; i < n; i += 4093) ASSERT_EQ(v[i], i * 7);
  v.resize(10);
  v.shrink_to_fit();
  EXPECT_EQ(v[9], 63u);
}
