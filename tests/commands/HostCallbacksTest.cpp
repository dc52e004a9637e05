/*
 * Checks the comparison functions handed out as callbacks, directly and inside qsort and bsearch,
 * and then the snapshot callbacks for errors and progress.
 */
#include "commands/HostCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

TEST(HostCallbacks, CompareNamesByUnsignedBytes) {
  EXPECT_EQ(CDASM::CompareNames("abc", "abd"), -1);
  EXPECT_EQ(CDASM::CompareNames("abc", "ab"), 1);
  EXPECT_EQ(CDASM::CompareNames("", ""), 0);
  // As an unsigned byte 0xC4 is 196 and sorts after 'Z' (90); as a signed char it would be
  // negative and sort before it.
  EXPECT_EQ(CDASM::CompareNames("\xC4x", "Zx"), 1);
}

TEST(HostCallbacks, CompareKeysUnsignedAndBinarySearch) {
  const U64 Big = ~U64(0);
  const U64 One = 1;
  EXPECT_EQ(CDASM::CompareU64(&Big, &One), 1);
  const U64 a = 0x00000001'12345678;
  const U64 b = 0x00000002'12345678;
  // Only the low 32 bits are compared, and these are equal here.
  EXPECT_EQ(CDASM::CompareU32(&a, &b), 0);

  // The value with the top bit set must sort last, and the double 3 is removed before the search.
  std::vector<U64> Sorted = {9, 3, 0x8000000000000000, 3, 7};
  std::qsort(Sorted.data(), Sorted.size(), sizeof(U64), [](const void* x, const void* y) {
    return int(CDASM::CompareU64(x, y));
  });
  Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
  auto Find = [&](U64 Key) {
    const void* p = std::bsearch(&Key, Sorted.data(), Sorted.size(), sizeof(U64), [](const void* x, const void* y) {
      return int(CDASM::CompareU64(x, y));
    });
    return p != nullptr;
  };
  for (const U64 v : Sorted) {
    EXPECT_TRUE(Find(v));
  }
  EXPECT_FALSE(Find(5));
  EXPECT_FALSE(Find(10));
}

TEST(HostCallbacks, SnapshotLogAndProgress) {
  EXPECT_EQ(SNAPSHOT_HostLogError(""), -1);
  EXPECT_EQ(SNAPSHOT_HostLogError("snapshot failed"), 0);
  // Static, because a lambda without captures can still write to it.
  static int s_Progress = -1;
  SNAPSHOT_SetProgressSink([](int Value) { s_Progress = Value; });
  EXPECT_EQ(SNAPSHOT_HostSetProgress(42), 0);
  EXPECT_EQ(s_Progress, 42);
  SNAPSHOT_SetProgressSink(nullptr);
  EXPECT_EQ(SNAPSHOT_HostSetProgress(100), 0);
}

}  // namespace
