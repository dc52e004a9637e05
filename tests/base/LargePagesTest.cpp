// Memory for large tables: zero-filled, on huge-page boundaries when large,
// usable by containers on both sides of the size where it switches, and, for
// tables sized first and written afterwards, resident only where written.

#include "base/LargePages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/TestSupport.h"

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

// A table sized first and then written in place (the line map's addresses of
// the lines, sized while the line records it is filled from go back) takes
// memory only for the part written so far, and the rest reads as zeros.
TEST(LargePages, UnfilledTableIsResidentOnlyWhereWritten) {
  std::vector<uint32_t, CUnfilledLargeAllocator<uint32_t>> v;
  const size_t n = 8 * LARGE_PAGE_BYTES / sizeof(uint32_t);
  v.resize(n);
  const size_t Bytes = n * sizeof(uint32_t);
  const size_t Pages = Bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_LT(TestSupport::ResidentPages(v.data(), Bytes), Pages / 8);
  for (size_t i = 0; i < n / 2; ++i) v[i] = static_cast<uint32_t>(i);
  const size_t Half = TestSupport::ResidentPages(v.data(), Bytes);
  EXPECT_GE(Half, Pages / 2);
  EXPECT_LE(Half, Pages / 2 + Pages / 8);
  for (size_t i = n / 2; i < n; i += 1021) ASSERT_EQ(v[i], 0u);
  for (size_t i = 0; i < n / 2; i += 1021) ASSERT_EQ(v[i], i);
  // Values handed over are written as with any allocator.
  std::vector<uint64_t, CUnfilledLargeAllocator<uint64_t>> w(5, 7);
  w.push_back(9);
  w.insert(w.begin(), 3);
  EXPECT_EQ(w, (std::vector<uint64_t, CUnfilledLargeAllocator<uint64_t>>{3, 7, 7, 7, 7, 7, 9}));
}
