// Address-range operations: intersection, merging, subtraction, arrays and
// the small value helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "base/AddrRanges.h"

TEST(AddrRanges, IntersectRanges) {
  U64 OffA = 0, OffB = 0, Len = 0;
  // A covers 0x100 to 0x200 and B covers 0x180 to 0x280, so the overlap starts 0x80 into A and 0
  // into B and runs 0x80 bytes.
  EXPECT_TRUE(UTIL_IntersectRanges(0x100, 0x100, 0x180, 0x100, &OffA, &OffB, &Len));
  EXPECT_EQ(OffA, 0x80u);
  EXPECT_EQ(OffB, 0u);
  EXPECT_EQ(Len, 0x80u);
  // A marker value: a failed intersection must leave the outputs as they were.
  OffA = 7;
  EXPECT_FALSE(UTIL_IntersectRanges(0x100, 0x10, 0x110, 0x10, &OffA, &OffB, &Len));  // touching
  EXPECT_EQ(OffA, 7u);
  // A size of 0 counts as 1; ranges at the top of the address space saturate.
  EXPECT_TRUE(UTIL_IntersectRanges(0x105, 0, 0x100, 0x10, &OffA, &OffB, &Len));
  EXPECT_EQ(Len, 1u);
  // The first range is cut off at ~0, and the second starts 3 addresses after it, hence the offset
  // of 3.
  EXPECT_TRUE(UTIL_IntersectRanges(~0ull - 4, 100, ~0ull - 1, 1, &OffA, &OffB, &Len));
  EXPECT_EQ(OffA, 3u);
  EXPECT_EQ(Len, 1u);
}

TEST(AddrRanges, MergeAddressRanges) {
  struct CASE {
    QAddrRanges In;
    U64 Gap;
    QAddrRanges Out;
  };
  // Input may be unsorted. With Gap 8, the hole from 0x110 to 0x118 is just small enough to close,
  // giving 0x128 - 0x100 = 0x28. In the top-of-memory case the end saturates at ~0, so the merged
  // size is 0x1F and not 0x20.
  const CASE Cases[] = {
      {{{0x110, 0x10}, {0x100, 0x10}}, 0, {{0x100, 0x20}}},
      {{{0x100, 0x10}, {0x118, 0x10}}, 0, {{0x100, 0x10}, {0x118, 0x10}}},
      {{{0x100, 0x10}, {0x118, 0x10}}, 8, {{0x100, 0x28}}},
      {{{0x100, 0x100}, {0x120, 0x10}}, 0, {{0x100, 0x100}}},
      {{{~0ull - 0xF, 0x20}, {~0ull - 0x1F, 0x10}}, 0, {{~0ull - 0x1F, 0x1F}}},
      {{}, 0, {}},
  };
  for (const CASE& c : Cases) {
    QAddrRanges r = c.In;
    UTIL_MergeAddressRanges(r, c.Gap);
    EXPECT_EQ(r, c.Out);
  }
}

TEST(AddrRanges, SubtractAddressRanges) {
  EXPECT_EQ(UTIL_SubtractAddressRanges({{0x1000, 0x1000}}, {{0x1400, 0x100}}),
            (QAddrRanges{{0x1000, 0x400}, {0x1500, 0xB00}}));
  EXPECT_TRUE(UTIL_SubtractAddressRanges({{0x1000, 0x1000}}, {{0x800, 0x2000}}).isEmpty());
  EXPECT_TRUE(UTIL_SubtractAddressRanges({{0x1000, 0x1000}}, {{0x1000, 0x1000}}).isEmpty());
  EXPECT_EQ(UTIL_SubtractAddressRanges({{0x1000, 0x100}}, {}), (QAddrRanges{{0x1000, 0x100}}));
  // Against a byte map of random ranges.
  std::mt19937 Rng(5);
  // The seed is fixed, so a failing round repeats. Want holds the bytes in A but not in B.
  // Comparing sets checks which bytes are covered, not how the result is split into ranges.
  for (int Round = 0; Round < 50; ++Round) {
    QAddrRanges A, B;
    std::set<U64> Want;
    std::set<U64> InB;
    for (int i = 0; i < 4; ++i) B.append({Rng() % 200, Rng() % 40});
    for (const CAddrRange& r : B)
      for (U64 a = r.Start; a < r.End(); ++a) InB.insert(a);
    for (int i = 0; i < 4; ++i) A.append({Rng() % 200, Rng() % 40});
    for (const CAddrRange& r : A)
      for (U64 a = r.Start; a < r.End(); ++a)
        if (!InB.count(a)) Want.insert(a);
    std::set<U64> Got;
    for (const CAddrRange& r : UTIL_SubtractAddressRanges(A, B)) {
      // An empty range would add nothing to Got and go unnoticed there, so it is ruled out here.
      EXPECT_GT(r.Size, 0u);
      for (U64 a = r.Start; a < r.End(); ++a) Got.insert(a);
    }
    EXPECT_EQ(Got, Want) << Round;
  }
}

TEST(AddrRanges, ArraysBytesAndVariants) {
  ADDR_PAIR* p = nullptr;
  // The function allocates the array and the caller releases it with free().
  ASSERT_EQ(UTIL_RangesToArray({{0x10, 0x10}, {~0ull - 1, 8}}, &p), 2);
  EXPECT_EQ(p[0].End, 0x20u);
  EXPECT_EQ(p[1].End, ~0ull);
  std::free(p);
  QByteArray v = QByteArray::fromHex("FF00");
  // The bytes are a little-endian number of the given width: FF 00 is 0x00FF, plus 1 is 0x0100,
  // stored as 00 01.
  UTIL_AddToBytes(v, 1, 2);
  EXPECT_EQ(v, QByteArray::fromHex("0001"));
  // A width of 9 exceeds a U64 and empties the array.
  UTIL_AddToBytes(v, 1, 9);
  EXPECT_TRUE(v.isEmpty());
  QByteArray w = QByteArray::fromHex("01");
  // The single byte is first widened with zeros to 01 00 00.
  UTIL_AddToBytes(w, 0x100, 3);
  EXPECT_EQ(w, QByteArray::fromHex("010100"));
  // Text that is no number becomes 0 and keeps its place in the list.
  EXPECT_EQ(UTIL_VariantsToU64List({QVariant(5), QVariant("x"), QVariant(QStringLiteral("7"))}), (QList<U64>{5, 0, 7}));
  QHash<QString, int> h{{"a", 1}, {"b", 5}};
  UTIL_IncrementHashValues(h);
  EXPECT_EQ(h["a"], 2);
  EXPECT_EQ(h["b"], 6);
  // Start + Size would wrap to 0x10. The end stays at ~0 instead and is exclusive, so the very
  // last address is not contained.
  const CAddrRange Top{0xFFFFFFFFFFFFFFF0ull, 0x20};
  EXPECT_EQ(Top.End(), ~0ull);
  EXPECT_TRUE(Top.Contains(~0ull - 1));
  EXPECT_FALSE(Top.Contains(~0ull));
}
