// The instruction-trace store: adding a read batch's timestamps, time
// look-ups in every unit, time references, span conversion, the back-trace
// PC and the snapshot section.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/BacktraceSelection.h"
#include "project/SnapshotFile.h"
#include "views/trace/InstrTraceStore.h"

namespace {

// Messages the store reported during the current test, oldest first, each as "kind:text". SetUp
// empties it, so a count checked in a test covers that test alone.
std::vector<std::string> g_aMessages;

// Joins kind and text so that one string comparison checks both: a message of kind 1 reads
// "1:...".
void Sink(const char* sText, int Kind) { g_aMessages.push_back(std::to_string(Kind) + ":" + sText); }

// The store is one global object shared by the tests, so the fixture sets it up before each test
// and clears it afterwards.
class InstrTraceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument is the core clock: 100 MHz makes a cycle 10 ns, which the expected
    // values in time units rest on.
    ITRACE_Init(10000000, 100000000);
    ITRACE_SetMessageSink(Sink);
    g_aMessages.clear();
  }
  void TearDown() override {
    ITRACE_SetMessageSink(nullptr);
    ITRACE_Clear();
    // A failed ASSERT leaves the test before its own CSTREAM_Close, so every slot is closed here
    // and no stream stays open for the next test.
    for (int i = 0; i < CSTREAM_MAX_FILES; i++) CSTREAM_CloseSlot(i);
  }
  // One read batch as the reader adds it: timestamps first, then the PCs.
  static void AddBatch(std::vector<TRILO_STRACE_TIMESTAMP_INFO> Stamps, U64 NumPCs, U64 FirstPC = 0x1000) {
    // The store rebases a batch's indexes onto the PCs already stored, so the timestamps must go
    // in before the batch's own PCs. The other way round, index 0 of a 10-PC batch would land 10
    // too high.
    ITRACE_AddTimestamps(static_cast<I64>(Stamps.size()), Stamps.data());
    std::vector<U64> PCs(NumPCs);
    // PCs rise by 2 from FirstPC, so with the default the PC at index i of a first batch is 0x1000
    // + 2 * i.
    for (U64 i = 0; i < NumPCs; i++) PCs[i] = FirstPC + 2 * i;
    ITRACE_AppendPCs(PCs.size(), PCs.data());
    // The rates depend on both the timestamps and the PC count, so they are worked out last.
    ITRACE_UpdateRates();
  }
  // The record is dereferenced without a check, so a test asserts the number of timestamps before
  // it calls this.
  static const TRILO_STRACE_TIMESTAMP_INFO& StampAt(I64 i) {
    return *static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(RECARR_GetAt(&ITRACE_Store.Timestamps, i));
  }
  QTemporaryDir m_Dir;
};

TEST_F(InstrTraceStoreTest, EmptyTimestampsGiveZeroCyclesAndNoIndex) {
  AddBatch({}, 10);
  bool IsInterpolated = false;
  EXPECT_EQ(ITRACE_GetCyclesAtIndex(3, &IsInterpolated), 0);
  EXPECT_EQ(ITRACE_TimeToIndex(100, ITRACE_UNIT_CYCLES), -1);
  // With no timestamps to measure from, the average rate is 1 cycle an instruction.
  EXPECT_EQ(ITRACE_Store.AvgCyclesPerInst, 1);
  double v = -1;
  EXPECT_EQ(ITRACE_GetTimestamp(3, ITRACE_UNIT_INST_CNT, &v, nullptr), 0);
  EXPECT_EQ(v, 6);  // count - 1 - index
  // Index 10 is one past the last of 10 instructions: the call fails and sets the value to 0
  // instead of leaving the 6 from before.
  EXPECT_EQ(ITRACE_GetTimestamp(10, ITRACE_UNIT_INST_CNT, &v, nullptr), -1);
  EXPECT_EQ(v, 0);
}

TEST_F(InstrTraceStoreTest, FirstBatchGainsAnExtrapolatedRecordAtIndexZero) {
  AddBatch({{1000, 5, 7}, {900, 10, 0}, {800, 15, 0}}, 20);
  // Three records delivered and one added in front, because the first delivered one stands at
  // index 5 and leaves indexes 0 to 4 without a start.
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 4u);
  EXPECT_EQ(StampAt(0).InstIndex, 0u);
  EXPECT_EQ(StampAt(0).Cycles, 1100u);  // 1000 + (1000 - 800) / 10 * 5
  EXPECT_EQ(StampAt(1).Reserved, 7u);   // kept as delivered
  // A second batch is rebased onto the PCs already stored and gains nothing.
  AddBatch({{700, 0, 0}, {600, 5, 0}}, 10);
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 6u);
  EXPECT_EQ(StampAt(4).InstIndex, 20u);
  EXPECT_EQ(StampAt(5).InstIndex, 25u);
  // From the added record, 1100 cycles at index 0, to the last, 600 at index 25: 500 cycles over
  // 25 instructions.
  EXPECT_DOUBLE_EQ(ITRACE_Store.AvgCyclesPerInst, 500.0 / 25);
}

// An extrapolated cycle value from 2^64 up is the largest U64, not a value wrapped around.
TEST_F(InstrTraceStoreTest, AnExtrapolatedRecordBeyondTheLargestU64GetsTheLargest) {
  // The amount added to First still fits a U64 in both cases, only the sum does not. Wrapped
  // around, the second case would give about 0x8000000000000000, which is below First and breaks
  // the rule that cycles fall as the index grows.
  for (const U64 First : {0xFFFFFFFFFFFFF000ull, 0xC000000000000000ull}) {
    // Only the first batch in an empty store gains a record 0, so each round starts from a cleared
    // store.
    ITRACE_Clear();
    AddBatch({{First, 10, 0}, {1000, 20, 0}}, 30);  // record 0 at twice First
    ASSERT_EQ(ITRACE_GetNumTimestamps(), 3u);
    EXPECT_EQ(StampAt(0).Cycles, ~0ull) << std::hex << First;
  }
}

TEST_F(InstrTraceStoreTest, FirstRecordAtIndexZeroGainsNothing) {
  AddBatch({{1000, 0, 0}, {900, 10, 0}}, 20);
  EXPECT_EQ(ITRACE_GetNumTimestamps(), 2u);
}

TEST_F(InstrTraceStoreTest, InvalidTimestampsAreDroppedAndReportedOnce) {
  // The warning is once per process: this is the only test that may see it.
  AddBatch({{1000, 0, 0}, {1200, 4, 0}, {900, 6, 0}, {950, 8, 0}, {800, 8, 0}}, 10);
  // Cycles must not rise with the index, and each record is compared with the last one kept: 1200
  // is above 1000 and goes, 900 stays, 950 is above 900 and goes, 800 stays.
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 3u);
  EXPECT_EQ(StampAt(1).Cycles, 900u);
  EXPECT_EQ(StampAt(2).Cycles, 800u);
  // Two records were dropped, but only the first of them is reported.
  ASSERT_EQ(g_aMessages.size(), 1u);
  EXPECT_EQ(g_aMessages[0], "1:Invalid trace timestamp detected at cycle 1200, buffer index 4.");
  // 200 after 100 is invalid again, in a later batch, and still adds no message.
  AddBatch({{100, 0, 0}, {200, 3, 0}}, 5);
  EXPECT_EQ(g_aMessages.size(), 1u);
}

TEST_F(InstrTraceStoreTest, CycleLookupsAreExactInterpolatedAndFallByTheTailRate) {
  AddBatch({{1000, 0, 0}, {900, 10, 0}, {500, 20, 0}}, 40);
  // Average 25 cycles an instruction; the tail 500 / (40 - 20) = 25.
  EXPECT_DOUBLE_EQ(ITRACE_Store.AvgCyclesPerInst, 25);
  // The last record has 500 cycles left for the 20 instructions after it.
  EXPECT_DOUBLE_EQ(ITRACE_Store.TailCyclesPerInst, 25);
  // Indexes 0 and 10 hit records. 5 and 15 lie halfway between two records, so 15 gives (900 +
  // 500) / 2 = 700. 30 and 39 lie past the last record: 500 - 10 * 25 = 250 and 500 - 19 * 25 =
  // 25.
  struct CASE {
    double Idx;
    double Cycles;
    bool IsInterpolated;
  } aCases[] = {{0, 1000, false}, {10, 900, false}, {5, 950, true}, {15, 700, true}, {30, 250, true}, {39, 25, true}};
  for (const CASE& c : aCases) {
    // Starts as the opposite of the expected value, so the check fails if the call does not write
    // it.
    bool IsInterpolated = !c.IsInterpolated;
    EXPECT_DOUBLE_EQ(ITRACE_GetCyclesAtIndex(c.Idx, &IsInterpolated), c.Cycles) << c.Idx;
    EXPECT_EQ(IsInterpolated, c.IsInterpolated) << c.Idx;
  }
  // Past the last record values never go below 0.
  ITRACE_Store.TailCyclesPerInst = 100;
  // 500 - 19 * 100 would be -1400.
  EXPECT_EQ(ITRACE_GetCyclesAtIndex(39, nullptr), 0);
  U32 Flags = 0;
  double v = 0;
  ITRACE_Store.TailCyclesPerInst = 25;
  ASSERT_EQ(ITRACE_GetTimestamp(10, ITRACE_UNIT_CYCLES, &v, &Flags), 0);
  // The flag is 1 for an index that has a record of its own and 0 for an interpolated one, such as
  // 11 below.
  EXPECT_EQ(Flags, 1u);
  ASSERT_EQ(ITRACE_GetTimestamp(11, ITRACE_UNIT_CYCLES, &v, &Flags), 0);
  EXPECT_EQ(Flags, 0u);
}

TEST_F(InstrTraceStoreTest, ValuesMapBackToIndexes) {
  AddBatch({{1000, 0, 0}, {900, 10, 0}, {500, 20, 0}}, 40);
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(900, ITRACE_UNIT_CYCLES), 10);
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(950, ITRACE_UNIT_CYCLES), 5);
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(700, ITRACE_UNIT_CYCLES), 15);
  // 250 is 250 cycles below the last record, or 10 instructions at 25 each, so the index is 20 +
  // 10.
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(250, ITRACE_UNIT_CYCLES), 30);  // by the tail rate
  // The tail rate alone would give index 40, one past the end of the trace.
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(0, ITRACE_UNIT_CYCLES), 39);    // at most the oldest
  // 100 MHz: 7000 ns are 700 cycles.
  EXPECT_DOUBLE_EQ(ITRACE_TimeToIndex(7000, ITRACE_UNIT_TIME), 15);
  EXPECT_EQ(ITRACE_TimeToIndex(12, ITRACE_UNIT_INST_CNT), 12);
  EXPECT_EQ(ITRACE_TimeToIndex(12, ITRACE_UNIT_INDEX), -1);
  EXPECT_EQ(ITRACE_GetIndexAtCycles(100, 3), -1);
}

TEST_F(InstrTraceStoreTest, RelativeTimestampsMeasureFromTheLastReferenceBelow) {
  // Cycles at index i are 10000 - 100 * i, and the valid indexes are 0 to 100.
  AddBatch({{10000, 0, 0}, {0, 100, 0}}, 101);  // 100 cycles an instruction
  ASSERT_TRUE(ITRACE_ToggleTimeReference(10));
  // The reference at 50 lies above index 30 and must not be picked for it; if it were, the
  // instruction count would come out as 20 instead of -20.
  ASSERT_TRUE(ITRACE_ToggleTimeReference(50));
  EXPECT_TRUE(ITRACE_IsTimeReference(10));
  EXPECT_FALSE(ITRACE_IsTimeReference(11));
  EXPECT_FALSE(ITRACE_IsTimeReference(500));
  double v = 0;
  ASSERT_EQ(ITRACE_GetRelativeTimestamp(30, ITRACE_UNIT_INST_CNT, true, &v, nullptr), 0);
  EXPECT_EQ(v, -20);  // (100 - 30) - (100 - 10)
  ASSERT_EQ(ITRACE_GetRelativeTimestamp(30, ITRACE_UNIT_CYCLES, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, 7000 - 9000);
  ASSERT_EQ(ITRACE_GetRelativeTimestamp(30, ITRACE_UNIT_TIME, true, &v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v, -20000);  // 100 MHz
  ASSERT_EQ(ITRACE_GetRelativeTimestamp(5, ITRACE_UNIT_INST_CNT, true, &v, nullptr), 0);
  // Without a reference the absolute value is given, 100 - 5.
  EXPECT_EQ(v, 95);  // no reference at or below 5
  ASSERT_EQ(ITRACE_GetRelativeTimestamp(60, ITRACE_UNIT_INDEX, true, &v, nullptr), 0);
  // Both references are below 60 and the nearer one, 50, counts.
  EXPECT_EQ(v, 10);
  EXPECT_EQ(ITRACE_GetRelativeTimestamp(-1, ITRACE_UNIT_INST_CNT, true, &v, nullptr), -1);
  EXPECT_EQ(ITRACE_GetRelativeTimestamp(101, ITRACE_UNIT_INST_CNT, true, &v, nullptr), -1);
  // Toggling returns the new state: true when the reference was set, false now that it is removed.
  EXPECT_FALSE(ITRACE_ToggleTimeReference(10));
  EXPECT_FALSE(ITRACE_IsTimeReference(10));
  ITRACE_Clear();
  EXPECT_EQ(ITRACE_Store.TimeRefs.Count, 0u);
}

TEST_F(InstrTraceStoreTest, SpansConvertWithTheAverageRateAndClock) {
  EXPECT_EQ(ITRACE_ConvertInstSpan(0, ITRACE_UNIT_TIME), 0);
  ITRACE_SetCoreClock(100000000);
  // The rate is set directly, as there is no trace here to compute it from.
  ITRACE_Store.AvgCyclesPerInst = 2;
  // 10 instructions * 2 cycles * 10 ns.
  EXPECT_DOUBLE_EQ(ITRACE_ConvertInstSpan(10, ITRACE_UNIT_TIME), 200);
  EXPECT_DOUBLE_EQ(ITRACE_ConvertInstSpan(10, ITRACE_UNIT_CYCLES), 20);
  EXPECT_DOUBLE_EQ(ITRACE_ConvertInstSpan(10, ITRACE_UNIT_INST_CNT), 10);
  EXPECT_EQ(ITRACE_ConvertInstSpan(10, ITRACE_UNIT_INDEX), 0);
  // A clock of 0 is stored as 1 Hz, so a division by the clock stays defined.
  ITRACE_SetCoreClock(0);
  EXPECT_EQ(ITRACE_Store.CoreClockHz, 1u);
}

TEST_F(InstrTraceStoreTest, AppendStopsAtTheMaximum) {
  ITRACE_SetMaxInstCount(25);
  AddBatch({}, 20);
  // Only 5 of these 20 PCs still fit under the maximum of 25; the batch after it adds none.
  AddBatch({}, 20);
  EXPECT_EQ(ITRACE_GetNumPCs(), 25u);
  AddBatch({}, 5);
  EXPECT_EQ(ITRACE_GetNumPCs(), 25u);
}

// The reader's batches fill chunk after chunk; PCs that the record-array module appends
// itself follow them; a clear frees the chunks and the store fills again.
TEST_F(InstrTraceStoreTest, BatchesSpanChunksAndRefillAfterAClear) {
  constexpr U64 kPerChunk = ITRACE_CHUNK_SIZE / sizeof(U64);
  const U64 n = 65 * kPerChunk;  // full chunks: the next PC needs a new chunk
  // The second round stores values one higher, so a value left from the first round would show up
  // as a mismatch.
  for (int Round = 0; Round < 2; Round++) {
    std::vector<U64> PCs(n);
    for (U64 i = 0; i < n; i++) PCs[i] = 0x1000 + i + Round;
    for (U64 Done = 0; Done < n; Done += 500000) {
      ASSERT_EQ(ITRACE_AppendPCs(std::min<U64>(500000, n - Done), PCs.data() + Done), std::min<U64>(500000, n - Done));
    }
    const U64 Extra[2] = {7, 9};
    // Goes past the store's own append function. The last chunk is exactly full, so this append
    // has to open a new one.
    ASSERT_EQ(RECARR_AppendMany(&ITRACE_Store.PCs, 2, Extra), 0);
    ASSERT_EQ(ITRACE_GetNumPCs(), n + 2);
    // The first and last PC, both sides of the first chunk boundary, and the first PC of the 65th
    // chunk.
    for (U64 i : {U64{0}, kPerChunk - 1, kPerChunk, 64 * kPerChunk, n - 1}) {
      EXPECT_EQ(ITRACE_GetPC(i), 0x1000 + i + Round) << i;
    }
    EXPECT_EQ(ITRACE_GetPC(n + 1), 9u);
    ITRACE_Clear();
    EXPECT_EQ(ITRACE_GetNumPCs(), 0u);
  }
}

TEST_F(InstrTraceStoreTest, BacktraceIndexOneIsTheNewestTracedInstruction) {
  // The trace is stored newest first, so back-trace index n stands for trace index n - 1.
  const U64 PCs[] = {0x2000, ITRACE_MARKER_PC, 0x1ffe};
  ITRACE_AppendPCs(3, PCs);
  U64 PC = 0;
  GUI_SetSelectedBacktrace(1);
  ASSERT_TRUE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_EQ(PC, 0x2000u);
  GUI_SetSelectedBacktrace(3);
  ASSERT_TRUE(GUI_GetSelectedBacktracePC(&PC));
  EXPECT_EQ(PC, 0x1ffeu);
  GUI_SetSelectedBacktrace(2);  // a marker
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  GUI_SetSelectedBacktrace(4);  // beyond the count
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
  GUI_SetSelectedBacktrace(-1);
  EXPECT_FALSE(GUI_GetSelectedBacktracePC(&PC));
}

TEST_F(InstrTraceStoreTest, SnapshotSectionRoundTripsWithItsTagAndTrueLength) {
  AddBatch({{5000, 0, 0}, {4000, 100, 3}}, 300000);
  const std::string Path = m_Dir.filePath("trace.bin").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ITRACE_Save(h), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  ITRACE_Clear();
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_NE(h, nullptr);
  // The section head: 8 bytes of tag, then 8 bytes of length.
  U8 aHead[16];
  ASSERT_EQ(CSTREAM_Read(h, aHead, sizeof(aHead)), 0);
  U64 Tag = 0;
  U64 Length = 0;
  std::memcpy(&Tag, aHead, 8);
  std::memcpy(&Length, aHead + 8, 8);
  EXPECT_EQ(Tag, SNAPSHOT_TAG_TRACE);
  EXPECT_EQ(Length, CSTREAM_GetNumBytesLeft(h));  // what follows the length field
  // Each array is saved as a 28-byte head and its records: 300000 PCs of 8 bytes and 2 timestamps
  // of 16 bytes, 2400088 bytes in all.
  EXPECT_EQ(Length, 28 + 8 * 300000u + 28 + 16 * 2u);
  CSTREAM_Close(h);
  // Opened again because the head has been read from the first handle, and the load reads the tag
  // itself.
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_EQ(ITRACE_Load(h), 0);
  CSTREAM_Close(h);
  ASSERT_EQ(ITRACE_GetNumPCs(), 300000u);
  EXPECT_EQ(ITRACE_GetPC(299999), 0x1000u + 2 * 299999);
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 2u);
  EXPECT_EQ(StampAt(1).Reserved, 3u);
  EXPECT_DOUBLE_EQ(ITRACE_Store.AvgCyclesPerInst, 10);  // recomputed
}

// A saved trace longer than the maximum: the newest instructions up to it are loaded with
// their timestamps, the rest is read past (the next section follows), and a warning says so.
TEST_F(InstrTraceStoreTest, LoadKeepsTheNewestInstructionsUpToTheMaximum) {
  AddBatch({{5000, 0, 0}, {4000, 100, 0}, {3000, 200, 0}, {2000, 250000, 0}}, 300000);
  const std::string Path = m_Dir.filePath("long.bin").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ITRACE_Save(h), 0);
  // A tag right after the section shows later whether the load stopped exactly at the section's
  // end.
  CSTREAM_WriteTag(CSTREAM_GetSlot(h), 0x1234);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  ITRACE_Clear();
  // Lowered only now, so that the save above wrote all 300000 instructions.
  ITRACE_SetMaxInstCount(150);
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_EQ(ITRACE_Load(h), 0);
  U64 Tag = 0;
  EXPECT_EQ(CSTREAM_Read(h, &Tag, 8), 0);
  EXPECT_EQ(Tag, 0x1234u);
  CSTREAM_Close(h);
  ASSERT_EQ(ITRACE_GetNumPCs(), 150u);
  EXPECT_EQ(ITRACE_GetPC(0), 0x1000u);
  EXPECT_EQ(ITRACE_GetPC(149), 0x1000u + 2 * 149);
  // The records at 0 and 100 belong to loaded instructions; those at 200 and 250000 lie beyond the
  // 150 kept.
  ASSERT_EQ(ITRACE_GetNumTimestamps(), 2u);
  EXPECT_EQ(StampAt(1).InstIndex, 100u);
  EXPECT_DOUBLE_EQ(ITRACE_Store.AvgCyclesPerInst, 10);
  ASSERT_EQ(g_aMessages.size(), 1u);
  EXPECT_EQ(g_aMessages[0], "1:The snapshot's instruction trace holds 300000 instructions: the newest 150 are loaded");
}

TEST_F(InstrTraceStoreTest, LoadRefusesOtherSectionsAndDamagedArrays) {
  const std::string Other = m_Dir.filePath("other.bin").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Other.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  CSTREAM_WriteTag(CSTREAM_GetSlot(h), 0x1234);
  CSTREAM_WriteTag(CSTREAM_GetSlot(h), 0x5678);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  h = CSTREAM_Open(Other.c_str(), CSTREAM_FLAGS_READ);
  // The tag is given back to the stream, so the caller can offer the section to another loader;
  // the read below gets the same tag again.
  EXPECT_EQ(ITRACE_Load(h), -2);  // not ours, nothing consumed
  U64 Tag = 0;
  EXPECT_EQ(CSTREAM_Read(h, &Tag, 8), 0);
  EXPECT_EQ(Tag, 0x1234u);
  CSTREAM_Close(h);
  // A trace section whose PC array holds 16-byte records.
  const std::string Bad = m_Dir.filePath("bad.bin").toStdString();
  h = CSTREAM_Open(Bad.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  const int Slot = CSTREAM_GetSlot(h);
  CSTREAM_WriteTag(Slot, SNAPSHOT_TAG_TRACE);
  CSTREAM_WriteTag(Slot, 0);
  ChunkedRecordArray Wrong{};
  Wrong.ChunkSize = 1600;
  // PCs are 8-byte records, so a record length of 16 cannot be a PC array.
  Wrong.RecordLength = 16;
  TRILO_STRACE_TIMESTAMP_INFO r{1, 2, 3};
  RECARR_Append(&Wrong, &r);
  RECARR_Save(&Wrong, h);
  RECARR_Free(&Wrong);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  // One PC is stored beforehand, so that the count of 0 at the end proves the store was cleared.
  const U64 PCs[] = {0x10};
  ITRACE_AppendPCs(1, PCs);
  h = CSTREAM_Open(Bad.c_str(), CSTREAM_FLAGS_READ);
  EXPECT_EQ(ITRACE_Load(h), -1);
  CSTREAM_Close(h);
  SNAPSHOT_GetLastError();
  EXPECT_STREQ(SNAPSHOT_GetMessageBuffer(), "error loading instruction trace data");
  EXPECT_EQ(ITRACE_GetNumPCs(), 0u);  // cleared before the arrays were read
}

}  // namespace
