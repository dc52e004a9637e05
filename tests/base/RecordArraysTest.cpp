/*
 * Exercises arrays that keep fixed-length records in equally sized chunks, from appending and
 * reading to removal, nearest-below search and saving, then the simpler sorted value arrays and
 * pointer containers. Arrays live on the stack and start out zeroed by a helper, while a guard
 * frees their chunks when the scope ends. The file tests write sections to a compressed stream,
 * close it and reopen it for reading, and the sections come back in the order in which they were
 * written.
 */
#include <gtest/gtest.h>

#include "base/CompressedStreamFile.h"
#include "base/RecordArrays.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Zeroing gives an empty array without chunks, so it can be returned by value before memory is
// attached. Both sizes are in bytes: 1000000 and 8 make 125000 records per chunk. Tests with other
// element types replace the comparator and the candidate slot together.
ChunkedRecordArray MakeArray(U32 ChunkSize, U32 RecordLength) {
  ChunkedRecordArray a;
  std::memset(&a, 0, sizeof(a));
  a.ChunkSize = ChunkSize;
  a.RecordLength = RecordLength;
  a.pfCompare = RECARR_CompareU64;
  a.ppCandidate = RECARR_CandidateU64();
  return a;
}

// Declared after its array, so it is destroyed first and frees the chunks while the array still
// exists, also when a failed ASSERT returns early.
struct RECARR_GUARD {
  ChunkedRecordArray* p;
  ~RECARR_GUARD() { RECARR_Free(p); }
};

}  // namespace

TEST(RecordArrays, ChunksGrowAsRecordsArrive) {
  ChunkedRecordArray a = MakeArray(1000000, 8);
  RECARR_GUARD g{&a};
  for (U64 i = 0; i < 125000; i++) ASSERT_EQ(RECARR_AppendU64(&a, i), 0);
  EXPECT_EQ(a.NumChunks, 1u);
  EXPECT_EQ(a.Capacity, 125000u);
  ASSERT_EQ(RECARR_AppendU64(&a, 125000), 0);
  EXPECT_EQ(a.NumChunks, 2u);
  EXPECT_EQ(RECARR_GetU64At(&a, 125000), 125000u);
  EXPECT_EQ(RECARR_GetU64At(&a, 124999), 124999u);
  EXPECT_EQ(RECARR_GetAt(&a, 125001), nullptr);
  EXPECT_EQ(RECARR_GetU64At(&a, -1), 0u);

  ChunkedRecordArray b = MakeArray(1000, 0);
  EXPECT_EQ(RECARR_AddChunks(&b, 1), -1);
  EXPECT_EQ(RECARR_Append(&b, "x"), -1);
}

TEST(RecordArrays, TwelveByteRecordsLeaveChunkTailsEmpty) {
  ChunkedRecordArray a = MakeArray(1000, 12);
  RECARR_GUARD g{&a};
  std::vector<U8> Recs(12 * 200);
  for (size_t i = 0; i < Recs.size(); i++) Recs[i] = (U8)(i + 1);
  ASSERT_EQ(RECARR_AppendMany(&a, 200, Recs.data()), 0);
  EXPECT_EQ(a.NumChunks, 3u);  // 83 records per chunk
  EXPECT_EQ(a.Capacity, 249u);
  // 1000 / 12 gives 83 records and a rest of 4 bytes. Records do not straddle chunks, so bytes 996
  // to 999 stay zero; the source bytes at those offsets are not zero, so a plain copy would show.
  for (int k = 996; k < 1000; k++) EXPECT_EQ(a.paChunks[0][k], 0) << k;
  EXPECT_EQ(std::memcmp(RECARR_GetAt(&a, 83), &Recs[83 * 12], 12), 0);
  std::vector<U8> Out(12 * 100);
  // Records 50 to 149 come from two chunks: 33 from chunk 0 and 67 from chunk 1.
  EXPECT_EQ(RECARR_ReadRun(&a, 50, 100, Out.data()), 100u);
  EXPECT_EQ(std::memcmp(Out.data(), &Recs[50 * 12], Out.size()), 0);
  EXPECT_EQ(RECARR_ReadRun(&a, 240, 20, Out.data()), 0u);  // past the allocated chunks
  EXPECT_EQ(RECARR_ReadRun(&a, 0, 0, Out.data()), 0u);

  // Record 82 is the last in chunk 0, so closing the gap pulls record 83 over from chunk 1.
  ASSERT_EQ(RECARR_RemoveAt(&a, 82), 0);  // across the chunk border
  EXPECT_EQ(a.Count, 199);
  EXPECT_EQ(std::memcmp(RECARR_GetAt(&a, 82), &Recs[83 * 12], 12), 0);
  EXPECT_EQ(RECARR_RemoveAt(&a, 199), -1);
  const U8 Zero[12] = {};
  // Slot 199, which the shift vacated, is cleared. Chunk 2 starts at record 166, so it is slot 33
  // there.
  EXPECT_EQ(std::memcmp(a.paChunks[2] + (199 - 166) * 12, Zero, 12), 0);
}

TEST(RecordArrays, BinarySearchFindsNearestBelow) {
  ChunkedRecordArray a = MakeArray(16, 8);  // two records per chunk
  RECARR_GUARD g{&a};
  for (U64 v : {10, 20, 30}) ASSERT_EQ(RECARR_AppendU64(&a, v), 0);
  struct CASE {
    U64 Key;
    I64 Index;
  };
  // A missing key yields the index of the largest element below it: 25 gives 1 (20), 99 gives 2
  // (30), and 5 gives -1 because nothing lies below.
  for (const CASE& c : {CASE{20, 1}, CASE{25, 1}, CASE{5, -1}, CASE{10, 0}, CASE{30, 2}, CASE{99, 2}, CASE{15, 0}}) {
    EXPECT_EQ(RECARR_BinarySearch(&a, &c.Key, RECARR_CompareU64), c.Index) << c.Key;
  }
  ChunkedRecordArray Empty = MakeArray(16, 8);
  U64 k = 1;
  EXPECT_EQ(RECARR_BinarySearch(&Empty, &k, RECARR_CompareU64), -1);

  // Doubles: a NaN key counts as greater than everything.
  ChunkedRecordArray d = MakeArray(64, 8);
  // The comparator and the slot in which it reports the nearest lower element must match, so both
  // change together.
  d.pfCompare = RECARR_CompareDouble;
  d.ppCandidate = RECARR_CandidateDouble();
  RECARR_GUARD gd{&d};
  for (double v : {1.0, 2.5, 4.0}) ASSERT_EQ(RECARR_Append(&d, &v), 0);
  double Key = 3.0;
  EXPECT_EQ(RECARR_BinarySearch(&d, &Key, RECARR_CompareDouble), 1);
  Key = NAN;
  EXPECT_EQ(RECARR_BinarySearch(&d, &Key, RECARR_CompareDouble), 2);
}

TEST(RecordArrays, SaveAndLoadThroughCompressedFile) {
  QTemporaryDir Dir;
  const std::string Path = Dir.filePath("rec").toStdString();
  ChunkedRecordArray Empty = MakeArray(1000, 12);
  ChunkedRecordArray Full = MakeArray(1000, 12);
  RECARR_GUARD g1{&Full};
  std::vector<U8> Recs(12 * 5000);
  for (size_t i = 0; i < Recs.size(); i++) Recs[i] = (U8)(i * 31 + (i >> 8));
  ASSERT_EQ(RECARR_AppendMany(&Full, 5000, Recs.data()), 0);

  static U64 s_Progress = 0;
  RECARR_SetProgressFunc([](U64 n) { s_Progress += n; return 0; });
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_EQ(RECARR_Save(&Empty, h), 0);
  ASSERT_EQ(RECARR_Save(&Full, h), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  // Record bytes are what is counted: 5000 * 12 = 60000, with nothing for headers or the empty
  // array.
  EXPECT_EQ(s_Progress, Recs.size());
  EXPECT_EQ(RECARR_Save(&Full, h), -1);  // closed

  // The empty array's section: tag, 12, 0, record length (28 bytes).
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  // The first 12 is the number of bytes that follow it: 8 for the count, 4 for the record length,
  // and no records.
  U8 aHead[28];
  ASSERT_EQ(CSTREAM_Read(h, aHead, sizeof(aHead)), 0);
  const U8 aExpected[28] = {0xaa, 0xeb, 0x6d, 0x35, 0x36, 0x72, 0x34, 0xfa, 12, 0, 0, 0, 0, 0, 0, 0,
                            0,    0,    0,    0,    0,    0,    0,    0,    12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(aHead, aExpected, sizeof(aHead)), 0);
  // Loading into an array of another record length fails and leaves it as it was.
  ChunkedRecordArray Other = MakeArray(1000, 8);
  RECARR_GUARD g2{&Other};
  ASSERT_EQ(RECARR_AppendU64(&Other, 7), 0);
  EXPECT_EQ(RECARR_Load(&Other, h), -1);
  EXPECT_EQ(Other.Count, 1);
  EXPECT_EQ(RECARR_GetU64At(&Other, 0), 7u);
  ASSERT_EQ(CSTREAM_Close(h), 0);

  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ChunkedRecordArray Back = MakeArray(1000, 12);
  RECARR_GUARD g3{&Back};
  ASSERT_EQ(RECARR_Load(&Back, h), 0);
  EXPECT_EQ(Back.Count, 0);
  ASSERT_EQ(RECARR_Append(&Back, aHead), 0);  // replaced by the load
  ASSERT_EQ(RECARR_Load(&Back, h), 0);
  ASSERT_EQ(Back.Count, 5000);
  std::vector<U8> Out(Recs.size());
  ASSERT_EQ(RECARR_ReadRun(&Back, 0, 5000, Out.data()), 5000u);
  EXPECT_TRUE(Out == Recs);
  // At the end of the stream: fewer than 8 bytes remain.
  EXPECT_EQ(RECARR_Load(&Back, h), -1);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  RECARR_SetProgressFunc(nullptr);
}

TEST(RecordArrays, LoadAtAnotherTagConsumesNothing) {
  QTemporaryDir Dir;
  const std::string Path = Dir.filePath("other").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_EQ(CSTREAM_WriteTag(CSTREAM_GetSlot(h), 0x1234), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ChunkedRecordArray a = MakeArray(1000, 8);
  // -2 means another tag and leaves the stream where it was, so a caller can try a different
  // reader; -1 stands for a section that failed to load.
  EXPECT_EQ(RECARR_Load(&a, h), -2);
  EXPECT_EQ(CSTREAM_CheckTag(h, 0x1234), 0);
  CSTREAM_Close(h);

  // A section whose count claims more records than the stream holds.
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  int Slot = CSTREAM_GetSlot(h);
  // The length agrees with the count, so the header looks consistent; just 16 bytes of records
  // follow it.
  const U64 aHead[3] = {RECARR_TAG, 12 + 8 * 1000000000ull, 1000000000ull};
  const U32 Len = 8;
  ASSERT_EQ(CSTREAM_Write(Slot, aHead, sizeof(aHead)), 0);
  ASSERT_EQ(CSTREAM_Write(Slot, &Len, 4), 0);
  ASSERT_EQ(CSTREAM_Write(Slot, aHead, 16), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  RECARR_GUARD g{&a};
  EXPECT_EQ(RECARR_Load(&a, h), -1);
  // At 125 records per chunk the claimed count would need 8000000 chunks, so chunks must be added
  // as data arrives and not from the count.
  EXPECT_LE(a.NumChunks, 1u);
  CSTREAM_Close(h);
}

TEST(SortedArrays, InsertRemoveAndCapacity) {
  SORTED_U64_ARRAY a = {};
  const U64 v1 = 1, v3 = 3, v5 = 5;
  ASSERT_EQ(SORTARR_InsertSorted(&a, &v1), 0);
  ASSERT_EQ(SORTARR_InsertSorted(&a, &v5), 0);
  ASSERT_EQ(SORTARR_InsertSorted(&a, &v3), 0);
  ASSERT_EQ(SORTARR_InsertSorted(&a, &v5), 0);
  EXPECT_EQ(SORTARR_InsertSorted(&a, nullptr), -1);
  ASSERT_EQ(a.Count, 4u);
  EXPECT_EQ(a.Capacity, 4u);  // grows one by one
  EXPECT_EQ(std::vector<U64>(a.paValues, a.paValues + 4), (std::vector<U64>{1, 3, 5, 5}));
  SORTARR_Free(&a);

  ASSERT_EQ(SORTARR_SetCapacity(&a, 8), 0);
  const U64 Vals[3] = {9, 2, 4};
  ASSERT_EQ(SORTARR_AppendN(&a, 3, Vals), 0);
  EXPECT_EQ(a.paValues[0], 9u);  // appended as given
  EXPECT_EQ(SORTARR_RemoveAt(&a, 0), 9u);
  EXPECT_EQ(a.Count, 2u);
  // The removal also shrinks the reserved 8 slots to 4, so a capacity set beforehand does not
  // last.
  EXPECT_EQ(a.Capacity, 4u);
  EXPECT_EQ(a.paValues[0], 2u);
  EXPECT_EQ(SORTARR_RemoveAt(&a, 5), 0u);
  SORTARR_Free(&a);
}

TEST(SortedArrays, PointerStackAndList) {
  int x[4];
  PTR_STACK s = {};
  SORTARR_PushPointer(&s, &x[0]);
  EXPECT_EQ(s.Top, 0u);  // a stack without a first capacity never grows
  ASSERT_EQ(SORTARR_GrowPointers(&s, 1), 0);
  for (int& r : x) SORTARR_PushPointer(&s, &r);
  EXPECT_EQ(s.Top, 4u);
  EXPECT_EQ(s.Capacity, 4u);
  EXPECT_EQ(SORTARR_RemovePointerAt(&s, 1), &x[1]);
  EXPECT_EQ(SORTARR_RemovePointerAt(&s, 3), nullptr);
  EXPECT_EQ(s.paItems[1], &x[2]);
  SORTARR_FreePointers(&s);

  // Without a comparator a pointer is found by identity only.
  PTR_LIST l = {};
  void* const aP[2] = {&x[2], &x[3]};
  ASSERT_EQ(SORTARR_PrependPointers(&l, 2, aP), 0);
  void* const aQ[1] = {&x[0]};
  // Prepending puts the block in front in its given order: x[0], x[2], x[3].
  ASSERT_EQ(SORTARR_PrependPointers(&l, 1, aQ), 0);
  EXPECT_EQ(SORTARR_FindPointer(&l, &x[3]), 2);
  EXPECT_EQ(SORTARR_FindPointer(&l, &x[1]), -1);
  int Same = x[0];
  EXPECT_EQ(SORTARR_FindPointer(&l, &Same), -1);
  SORTARR_FreePointers(&l);

  // With a comparator over the pointed-to U64 values: nearest below.
  U64 Vals[3] = {10, 20, 30};
  PTR_LIST o = {};
  // The element argument points to the list slot, hence the double dereference. When the key is
  // larger, the element is noted as candidate before returning 1; the last one noted is the
  // nearest below.
  o.pfCompare = [](const void* pKey, const void* pElement) -> int {
    const U64 Key = *static_cast<const U64*>(pKey);
    const U64 Value = **static_cast<U64* const*>(pElement);
    if (Key < Value) return -1;
    if (Key == Value) return 0;
    *RECARR_CandidateU64() = pElement;
    return 1;
  };
  o.ppCandidate = RECARR_CandidateU64();
  void* const aV[3] = {&Vals[0], &Vals[1], &Vals[2]};
  ASSERT_EQ(SORTARR_PrependPointers(&o, 3, aV), 0);
  U64 Key = 25;
  EXPECT_EQ(SORTARR_FindPointer(&o, &Key), 1);
  Key = 30;
  EXPECT_EQ(SORTARR_FindPointer(&o, &Key), 2);
  Key = 5;
  EXPECT_EQ(SORTARR_FindPointer(&o, &Key), -1);
  SORTARR_FreePointers(&o);
}
