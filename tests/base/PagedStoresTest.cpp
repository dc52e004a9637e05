/*
 * Checks three containers: a sparse paged array with a fixed set of slots, an instruction info
 * store that is either flat or built on such a slot, and an AVL tree of intervals. Slots and the
 * selected store are global, so each test gives back what it took, partly through small guard
 * objects that also work when an assertion ends the test early. The tree is checked by its
 * structure as well as by comparing its queries with a linear search.
 */
#include <gtest/gtest.h>

#include "base/InstInfoStore.h"
#include "base/IntervalTree.h"
#include "base/PagedArray.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// In items, not bytes: 2^63 items in pages of 2^21, which is far too much to allocate in full.
constexpr U64 RANGE = 1ull << 63;
constexpr U64 PER_PAGE = 1ull << 21;

// Frees the slot when the test is left, also by a failed ASSERT. It is created after the check
// that a slot was obtained.
struct SLOT_GUARD {
  U8 Slot;
  ~SLOT_GUARD() { PAGEDARR_FreeSlot(Slot); }
};

}  // namespace

TEST(PagedArray, SparseWritesAndReads) {
  const U8 Slot = PAGEDARR_TakeSlot(RANGE, PER_PAGE, 8, 0);
  ASSERT_NE(Slot, PAGEDARR_NO_SLOT);
  SLOT_GUARD g{Slot};
  PAGED_ARRAY* a = PAGEDARR_GetSlot(Slot);
  U64 v = 0xABCD;
  // Index 5000000 lies in page 2, which covers 4194304 to 6291455. The reads below rely on pages 0
  // and 1 staying unwritten.
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 5000000, 1, &v), 1u);
  ASSERT_NE(a->pRoot, nullptr);
  std::vector<U64> Out(11, 7);
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 0, 11, Out.data()), 0u);  // that page was never written
  U64 Back = 0;
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 5000000, 1, &Back), 1u);
  EXPECT_EQ(Back, 0xABCDu);
  EXPECT_EQ(a->Mode, PAGEDARR_READ);

  // A read across two pages of which only the second was written.
  std::vector<U64> Two(10);
  // The first five items belong to page 1, which does not exist. The read is all or nothing, so it
  // returns 0 rather than the five items available in page 2.
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 2 * PER_PAGE - 5, 10, Two.data()), 0u);
  // A write across a page border, and far apart at the top of the range.
  std::vector<U64> Run(10);
  for (U64 i = 0; i < 10; i++) Run[i] = 100 + i;
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 3 * PER_PAGE - 5, 10, Run.data()), 10u);
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, RANGE - 10, 10, Run.data()), 10u);
  // The whole write is refused, not shortened. Had its first five items been stored, they would
  // have replaced 105 to 109 at the top of the range, and the comparison below would fail.
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, RANGE - 5, 10, Run.data()), 0u);  // past the range
  for (U64 First : {3 * PER_PAGE - 5, RANGE - 10}) {
    std::vector<U64> R(10);
    EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, First, 10, R.data()), 10u);
    EXPECT_TRUE(R == Run);
  }
  // A zero count, a null buffer and a null array each copy nothing.
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 5000000, 0, &Back), 0u);
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 5000000, 1, nullptr), 0u);
  EXPECT_EQ(PAGEDARR_CopyItems(nullptr, PAGEDARR_READ, 0, 1, &Back), 0u);
}

TEST(PagedArray, SmallPagesWithUnevenRange) {
  // 100 items over pages of 8: children spans are rounded up so that every
  // index has a place.
  const U8 Slot = PAGEDARR_TakeSlot(100, 8, 4, 0);
  SLOT_GUARD g{Slot};
  PAGED_ARRAY* a = PAGEDARR_GetSlot(Slot);
  std::vector<U32> In(100);
  for (U32 i = 0; i < 100; i++) In[i] = i * 3;
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 0, 100, In.data()), 100u);
  std::vector<U32> Out(100);
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 0, 100, Out.data()), 100u);
  EXPECT_TRUE(In == Out);
}

TEST(PagedArray, ClearKeepsSetUpAndFreeReleasesSlot) {
  const U8 Slot = PAGEDARR_TakeSlot(RANGE, PER_PAGE, 8, 0);
  PAGED_ARRAY* a = PAGEDARR_GetSlot(Slot);
  U64 v = 1;
  // Adds the returned count to NumWritten here, so that clearing has a nonzero value to reset.
  a->NumWritten += PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 42, 1, &v);
  PAGEDARR_ClearSlot(Slot);
  EXPECT_EQ(a->pRoot, nullptr);
  EXPECT_EQ(a->NumWritten, 0u);
  EXPECT_EQ(a->Range, RANGE);
  // Clearing drops the pages but keeps the range and page size, so the old item is gone and the
  // next write works without taking the slot again.
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_READ, 42, 1, &v), 0u);
  EXPECT_EQ(PAGEDARR_CopyItems(a, PAGEDARR_WRITE, 42, 1, &v), 1u);
  PAGEDARR_FreeSlot(Slot);
  // The slot's record can still be read after freeing; it is reset, not released.
  EXPECT_EQ(a->Range, 0u);
  EXPECT_EQ(a->pRoot, nullptr);
  PAGEDARR_FreeSlot(12);  // nothing happens
  PAGEDARR_ClearSlot(12);
  EXPECT_EQ(PAGEDARR_GetSlot(12), nullptr);
}

TEST(InstInfoStore, FlatForm) {
  STORE_SelectInstInfoStore(4);
  const STORE_INST_INFO_OPS& s = STORE_GetInstInfoStore();
  // The byte at offset 4 holds the instruction length, which pfGet returns on success.
  U8 Rec[STORE_INST_INFO_SIZE] = {1, 0, 0, 0, 4, 0, 0, 0, 9};
  U8 Out[STORE_INST_INFO_SIZE] = {};
  // The flat form returns -2 for a page that was never written, 0 for an empty place in a written
  // page, and -1 for a null pointer. The paged form below uses other codes.
  EXPECT_EQ(s.pfGet(Out, 0x1000), -2);  // page never written
  EXPECT_EQ(s.pfPut(0x1000, Rec), 0);
  // Two neighbouring addresses share a place, as 0x1000 and 0x1001 both halve to 0x800.
  EXPECT_EQ(s.pfGet(Out, 0x1001), 4);   // same 2-byte step
  EXPECT_EQ(std::memcmp(Out, Rec, sizeof(Rec)), 0);
  EXPECT_EQ(s.pfGet(Out, 0x1002), 0);   // written page, empty place
  EXPECT_EQ(s.pfPut(0x1000, nullptr), -1);
  EXPECT_EQ(s.pfGet(nullptr, 0x1000), -1);
  // The last place of the 32-bit space; an address above it is no other address's alias.
  EXPECT_EQ(s.pfPut(0xFFFF'FFFEull, Rec), 0);
  EXPECT_EQ(s.pfGet(Out, 0xFFFF'FFFFull), 4);
  // Cut to 32 bits this address would be 0x1002, so the next line checks that nothing was stored
  // there. In the same way the read after it must not find the record at 0x1000.
  EXPECT_EQ(s.pfPut(0x1'0000'1002ull, Rec), -1);
  EXPECT_EQ(s.pfGet(Out, 0x1002), 0);
  EXPECT_EQ(s.pfGet(Out, 0x1'0000'1000ull), -2);
  s.pfClear();
  EXPECT_EQ(s.pfGet(Out, 0x1000), -2);
  s.pfFree();
}

TEST(InstInfoStore, PagedForm) {
  STORE_SelectInstInfoStore(8);
  const STORE_INST_INFO_OPS& s = STORE_GetInstInfoStore();
  const U8 Slot = STORE_GetInstInfoSlot();
  ASSERT_NE(Slot, PAGEDARR_NO_SLOT);
  U8 Rec[STORE_INST_INFO_SIZE] = {1, 0, 0, 0, 2, 0, 0, 0};
  U8 Out[STORE_INST_INFO_SIZE];
  // The fill pattern makes the cleared length visible; with a zeroed buffer the check would pass
  // without pfGet doing anything.
  std::memset(Out, 0xEE, sizeof(Out));
  EXPECT_EQ(s.pfGet(Out, 0xFFFF'0000'0000'1000ull), -1);  // page never written
  EXPECT_EQ(Out[4], 0);                                    // length cleared
  // pfPut returns the stored length here, while the flat form returns 0.
  EXPECT_EQ(s.pfPut(0xFFFF'0000'0000'1000ull, Rec), 2);
  Rec[4] = 4;
  EXPECT_EQ(s.pfPut(0xFFFF'0000'0000'1000ull, Rec), 4);  // replaces the block
  // NumWritten counts writes, not occupied places: the second write replaced the first and still
  // adds one.
  EXPECT_EQ(PAGEDARR_GetSlot(Slot)->NumWritten, 2u);
  EXPECT_EQ(s.pfGet(Out, 0xFFFF'0000'0000'1001ull), 4);
  EXPECT_EQ(std::memcmp(Out, Rec, sizeof(Rec)), 0);
  EXPECT_EQ(s.pfGet(Out, 0xFFFF'0000'0000'1002ull), -2);  // no block there
  Rec[4] = 0;
  EXPECT_EQ(s.pfPut(0x2000, Rec), 0);
  EXPECT_EQ(s.pfGet(Out, 0x2000), -2);  // a block of length 0 is no information
  s.pfClear();
  EXPECT_EQ(s.pfGet(Out, 0xFFFF'0000'0000'1000ull), -1);
  s.pfFree();
  EXPECT_EQ(STORE_GetInstInfoSlot(), PAGEDARR_NO_SLOT);

  // Selecting again releases the store in use: no slot is used up.
  for (int i = 0; i < 12; i++) STORE_SelectInstInfoStore(8);
  EXPECT_NE(STORE_GetInstInfoSlot(), PAGEDARR_NO_SLOT);
  STORE_SelectInstInfoStore(4);
  EXPECT_EQ(STORE_GetInstInfoSlot(), PAGEDARR_NO_SLOT);

  // With all ten slots taken the paged form has none and refuses to store.
  std::vector<U8> Taken;
  // Takes slots until none is left. The flat form was selected just before, so the store holds no
  // slot at this point.
  for (U8 t; (t = PAGEDARR_TakeSlot(RANGE, PER_PAGE, 8, 0)) != PAGEDARR_NO_SLOT;) Taken.push_back(t);
  STORE_SelectInstInfoStore(8);
  EXPECT_EQ(STORE_GetInstInfoSlot(), PAGEDARR_NO_SLOT);
  EXPECT_EQ(STORE_GetInstInfoStore().pfPut(0x1000, Rec), -1);
  EXPECT_EQ(STORE_GetInstInfoStore().pfGet(Out, 0x1000), -1);
  for (U8 t : Taken) PAGEDARR_FreeSlot(t);
}

namespace {

struct TREE_GUARD {
  INTERVAL_TREE* p;
  ~TREE_GUARD() { AVL_FreeAll(p); }
};

// Collects the overlaps in the order the tree reports them and frees the tree's result array
// before returning a copy.
std::vector<std::pair<U64, U64>> Query(const INTERVAL_TREE& t, U64 a, U64 b) {
  INTERVAL_ARRAY Out = {};
  AVL_FindOverlaps(t.pRoot, a, b, &Out);
  std::vector<std::pair<U64, U64>> v;
  for (U64 i = 0; i < Out.Count; i++) v.push_back({Out.paItems[i].Start, Out.paItems[i].End});
  AVL_FreeIntervals(&Out);
  return v;
}

// Height of a subtree; checks balances and largest ends on the way.
int CheckNode(const INTERVAL_NODE* n) {
  if (!n) return 0;
  const int l = CheckNode(n->pLeft);
  const int r = CheckNode(n->pRight);
  EXPECT_EQ(n->Balance, r - l);
  // The heights of two sibling subtrees may differ by one at most, which is what keeps the tree's
  // depth logarithmic.
  EXPECT_LE(std::abs(r - l), 1);
  // MaxEnd is the largest end in the subtree. The node's own interval is enough for its part,
  // because it is the longest of those with the same start.
  U64 m = n->Interval.End;
  if (n->pLeft) m = std::max(m, n->pLeft->MaxEnd);
  if (n->pRight) m = std::max(m, n->pRight->MaxEnd);
  EXPECT_EQ(n->MaxEnd, m);
  return 1 + std::max(l, r);
}

}  // namespace

TEST(IntervalTree, SameStartSharesNode) {
  INTERVAL_TREE t = {};
  TREE_GUARD g{&t};
  ASSERT_EQ(AVL_Insert(&t, 10, 20), 0);
  ASSERT_EQ(AVL_Insert(&t, 10, 30), 0);
  ASSERT_EQ(AVL_Insert(&t, 10, 15), 0);
  EXPECT_EQ(t.NumIntervals, 3u);
  ASSERT_NE(t.pRoot, nullptr);
  // The node keeps the longest interval. Inserting [10, 30] pushes [10, 20] into the list, and
  // [10, 15] is then appended behind it.
  EXPECT_EQ(t.pRoot->Interval.End, 30u);
  ASSERT_NE(t.pRoot->pSameStart, nullptr);
  ASSERT_EQ(t.pRoot->pSameStart->Count, 2u);
  EXPECT_EQ(t.pRoot->pSameStart->paItems[0].End, 20u);
  EXPECT_EQ(t.pRoot->pSameStart->paItems[1].End, 15u);
  const std::vector<std::pair<U64, U64>> Expected = {{10, 30}, {10, 20}, {10, 15}};
  EXPECT_EQ(Query(t, 12, 12), Expected);
  EXPECT_EQ(Query(t, 16, 16), (std::vector<std::pair<U64, U64>>{{10, 30}, {10, 20}}));
  EXPECT_EQ(AVL_Insert(nullptr, 1, 2), -1);
  EXPECT_EQ(AVL_FreeTree(nullptr), -1);
}

TEST(IntervalTree, RotationsAndLeftEdgeRule) {
  INTERVAL_TREE t = {};
  TREE_GUARD g{&t};
  for (U64 s : {1, 2, 3}) ASSERT_EQ(AVL_Insert(&t, s, s + 1), 0);
  EXPECT_EQ(t.pRoot->Interval.Start, 2u);  // one left rotation
  AVL_FreeAll(&t);
  // The middle key comes last, so a single rotation cannot balance the tree. The starts must still
  // end up with 2 at the root.
  for (U64 s : {3, 1, 2}) ASSERT_EQ(AVL_Insert(&t, s, s), 0);
  EXPECT_EQ(t.pRoot->Interval.Start, 2u);  // a double rotation
  CheckNode(t.pRoot);
  AVL_FreeAll(&t);

  // [1, 5] as the left child of [6, 9]: a query [5, 5] passes it over.
  ASSERT_EQ(AVL_Insert(&t, 6, 9), 0);
  ASSERT_EQ(AVL_Insert(&t, 1, 5), 0);
  // A left subtree is entered only if its largest end lies beyond the query's start, and 5 is not
  // greater than 5. The same interval is found when it is the root, so the result at this edge
  // depends on the tree's shape.
  EXPECT_TRUE(Query(t, 5, 5).empty());
  AVL_FreeAll(&t);
  ASSERT_EQ(AVL_Insert(&t, 1, 5), 0);
  EXPECT_EQ(Query(t, 5, 5), (std::vector<std::pair<U64, U64>>{{1, 5}}));
}

TEST(IntervalTree, RandomAgainstBruteForce) {
  // A fixed seed repeats the same intervals in each run. With 3000 starts drawn from 5000 values,
  // many intervals share a start and exercise the lists too.
  std::mt19937 Rng(4);
  INTERVAL_TREE t = {};
  TREE_GUARD g{&t};
  std::vector<std::pair<U64, U64>> All;
  for (int i = 0; i < 3000; i++) {
    const U64 s = Rng() % 5000;
    const U64 e = s + Rng() % 200;
    ASSERT_EQ(AVL_Insert(&t, s, e), 0);
    All.push_back({s, e});
  }
  EXPECT_EQ(t.NumIntervals, All.size());
  CheckNode(t.pRoot);
  for (int q = 0; q < 200; q++) {
    const U64 a = Rng() % 5300;
    const U64 b = a + Rng() % 20;
    auto Got = Query(t, a, b);
    std::sort(Got.begin(), Got.end());
    // Everything reported overlaps; everything ending after a is reported.
    for (const auto& It : Got) EXPECT_TRUE(It.second >= a && It.first <= b);
    for (const auto& It : All) {
      // Strictly greater, unlike the check above: an interval ending exactly at a may be reported
      // or passed over, depending on its place in the tree.
      if (It.second > a && It.first <= b) {
        EXPECT_TRUE(std::binary_search(Got.begin(), Got.end(), It)) << It.first << "," << It.second;
      }
    }
  }
}
