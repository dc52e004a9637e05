// The sample stores of the graph windows: a graph's series with its run
// compression and range searches, the high-speed sample ring with its time
// stamps and snapshot section, and the power sample store.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "base/CompressedStreamFile.h"
#include "base/SysVars.h"
#include "views/graphs/DataGraphModels.h"
#include "views/graphs/GraphSeries.h"
#include "views/graphs/HssBuffer.h"
#include "views/graphs/PowerStore.h"

namespace {

struct SERIES_FIXTURE {
  SERIES_FIXTURE() { GRAPH_ConstructSeries(&s); }
  ~SERIES_FIXTURE() { GRAPH_ResetSeries(&s); }
  std::vector<std::pair<U64, double>> Samples() const {
    std::vector<std::pair<U64, double>> v;
    for (I64 i = 0; i < GRAPH_GetSampleCount(&s); ++i) v.emplace_back(GRAPH_GetTimeAt(&s, i), GRAPH_GetValueAt(&s, i));
    return v;
  }
  GRAPH_SERIES s;
};

using SAMPLES = std::vector<std::pair<U64, double>>;

}  // namespace

TEST(GraphSeriesTest, RunsOfEqualValuesKeepTheirFirstAndLastSample) {
  SERIES_FIXTURE f;
  EXPECT_TRUE(GRAPH_AddSample(&f.s, 10, 1.0));
  EXPECT_TRUE(GRAPH_AddSample(&f.s, 20, 1.0));
  EXPECT_TRUE(GRAPH_AddSample(&f.s, 30, 1.0));
  EXPECT_EQ(f.Samples(), (SAMPLES{{10, 1.0}, {30, 1.0}}));
  EXPECT_TRUE(GRAPH_AddSample(&f.s, 40, 2.0));
  EXPECT_EQ(f.Samples(), (SAMPLES{{10, 1.0}, {40, 2.0}}));
  EXPECT_EQ(f.s.NumChanges, 1u);
  EXPECT_FALSE(GRAPH_AddSample(&f.s, 40, 3.0));  // not later than the last one
  EXPECT_EQ(f.Samples(), (SAMPLES{{10, 1.0}, {40, 2.0}}));
}

TEST(GraphSeriesTest, AFirstSampleOfZeroStaysWhenTheValueChanges) {
  SERIES_FIXTURE f;
  GRAPH_AddSample(&f.s, 10, 0.0);
  GRAPH_AddSample(&f.s, 20, 5.0);
  EXPECT_EQ(f.Samples(), (SAMPLES{{10, 0.0}, {20, 5.0}}));
  EXPECT_EQ(f.s.Min, 0.0);
  EXPECT_EQ(f.s.Max, 5.0);
  EXPECT_EQ(f.s.FirstTime, 10u);
  EXPECT_EQ(f.s.NumChanges, 1u);
}

TEST(GraphSeriesTest, ValuesCloserThanTheEpsilonCountAsEqual) {
  SERIES_FIXTURE f;
  GRAPH_AddSample(&f.s, 1, 1.0);
  GRAPH_AddSample(&f.s, 2, 1.0 + 1e-16);
  GRAPH_AddSample(&f.s, 3, 1.0 + 1e-16);
  EXPECT_EQ(GRAPH_GetSampleCount(&f.s), 2);  // a run: the third sample extends it
  GRAPH_AddSample(&f.s, 4, 1.0 + 1e-12);
  EXPECT_EQ(f.s.NumChanges, 1u);
}

TEST(GraphSeriesTest, StatisticsAndLookupsByTime) {
  SERIES_FIXTURE f;
  for (auto [t, v] : SAMPLES{{100, -5}, {200, 3}, {300, 7}, {400, -1}}) GRAPH_AddSample(&f.s, t, v);
  EXPECT_EQ(f.s.Min, -5);
  EXPECT_EQ(f.s.Max, 7);
  EXPECT_EQ(f.s.LargestChange, 8);
  EXPECT_EQ(f.s.SmallestChange, -8);
  EXPECT_EQ(GRAPH_GetValueAtTime(&f.s, 250), 3);
  EXPECT_EQ(GRAPH_GetValueAtTime(&f.s, 50), 0);  // before the first sample
  EXPECT_EQ(GRAPH_GetPeakInRange(&f.s, 100, 200), -5);
  EXPECT_EQ(GRAPH_GetPeakInRange(&f.s, 200, 400), 7);
  EXPECT_EQ(GRAPH_GetPreviousValue(&f.s), 7);
  EXPECT_EQ(GRAPH_GetPreviousTime(&f.s), 300u);
  // The average holds each value until the next sample, 0 before the first.
  EXPECT_NEAR(f.s.Average, (0 * 100 + -5 * 100 + 3 * 100 + 7 * 100) / 400.0, 1e-9);
  GRAPH_ResetSeries(&f.s);
  EXPECT_EQ(GRAPH_GetSampleCount(&f.s), 0);
  EXPECT_EQ(f.s.SmallestChange, GRAPH_FLOAT_MAX);
  EXPECT_EQ(f.s.Times.NumChunks, 0u);
}

TEST(GraphSeriesTest, MinMaxSearchOverLongRangesMatchesAPlainScan) {
  SERIES_FIXTURE f;
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Value(-1000, 1000);
  for (U64 t = 1; t <= 300000; ++t) GRAPH_AddSample(&f.s, t * 3, Value(Rng));
  const I64 n = GRAPH_GetSampleCount(&f.s);
  for (auto [a, b] : std::vector<std::pair<I64, I64>>{{0, n - 1}, {17, 70000}, {255, 256}, {1000, 1000}, {5, 131071}}) {
    I64 Lo = a, Hi = a;
    for (I64 i = a + 1; i <= b; ++i) {
      if (GRAPH_GetValueAt(&f.s, i) < GRAPH_GetValueAt(&f.s, Lo)) Lo = i;
      else if (GRAPH_GetValueAt(&f.s, i) > GRAPH_GetValueAt(&f.s, Hi)) Hi = i;
    }
    const GRAPH_MINMAX m = GRAPH_FindMinMaxInIndexes(&f.s, a, b);
    EXPECT_EQ(m.MinIndex, Lo) << a << ".." << b;
    EXPECT_EQ(m.MaxIndex, Hi) << a << ".." << b;
  }
}

// The envelope of a pixel column comes from the block summaries: it must be
// what a scan of the column's samples in order gives, while samples arrive,
// runs drop their closing samples and NaNs come in.
TEST(GraphSeriesTest, BlockSummariesGiveTheValuesAndIndexesOfAScanInOrder) {
  SERIES_FIXTURE f;
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int> Value(-1000, 1000);
  std::uniform_int_distribution<int> Kind(0, 99);
  const auto Scan = [&](I64 a, I64 b) {
    double Lo = GRAPH_GetValueAt(&f.s, a), Hi = Lo;
    I64 iLo = a, iHi = a;
    for (I64 i = a + 1; i <= b; ++i) {
      const double v = GRAPH_GetValueAt(&f.s, i);
      if (v < Lo) {
        Lo = v;
        iLo = i;
      } else if (v > Hi) {
        Hi = v;
        iHi = i;
      }
    }
    return std::make_tuple(Lo, Hi, iLo, iHi);
  };
  const auto Check = [&](I64 a, I64 b) {
    const auto [Lo, Hi, iLo, iHi] = Scan(a, b);
    double l = 0, h = 0;
    ASSERT_TRUE(GRAPH_FindMinMaxValues(&f.s, a, b, &l, &h)) << a << ".." << b << " of " << GRAPH_GetSampleCount(&f.s);
    const GRAPH_MINMAX m = GRAPH_FindMinMaxInIndexes(&f.s, a, b);
    EXPECT_TRUE(l == Lo || (std::isnan(l) && std::isnan(Lo))) << a << ".." << b;
    EXPECT_TRUE(h == Hi || (std::isnan(h) && std::isnan(Hi))) << a << ".." << b;
    EXPECT_EQ(m.MinIndex, iLo) << a << ".." << b;
    EXPECT_EQ(m.MaxIndex, iHi) << a << ".." << b;
  };
  // Runs of equal values (a run's closing sample goes when the value
  // changes), a rare NaN and a few wide swings that only a long range sees.
  U64 t = 0;
  double Last = 0;
  for (int Round = 0; Round < 40; ++Round) {
    for (int i = 0; i < 2000; ++i) {
      const int k = Kind(Rng);
      const double v = k < 30 ? Last : k == 30 ? std::nan("") : k == 31 ? Value(Rng) * 1000.0 : Value(Rng);
      GRAPH_AddSample(&f.s, t += 1 + static_cast<U64>(k % 7), v);
      Last = v;
    }
    const I64 n = GRAPH_GetSampleCount(&f.s);
    std::uniform_int_distribution<I64> Index(0, n - 1);
    for (int q = 0; q < 20; ++q) {
      const I64 a = Index(Rng), b = Index(Rng);
      Check(std::min(a, b), std::max(a, b));
    }
    Check(0, n - 1);
    Check(n - 1, n - 1);
    Check(std::max<I64>(0, n - 300), n - 1);
  }
  // Around block edges of every size.
  for (I64 Edge : {16, 256, 4096, 65536}) {
    for (auto [a, b] : std::vector<std::pair<I64, I64>>{{Edge - 1, Edge}, {Edge, 2 * Edge - 1}, {1, Edge}, {Edge - 15, Edge + 17}}) {
      if (b < GRAPH_GetSampleCount(&f.s)) Check(a, b);
    }
  }
  double l = 0, h = 0;
  EXPECT_FALSE(GRAPH_FindMinMaxValues(&f.s, 5, 4, &l, &h));
  EXPECT_FALSE(GRAPH_FindMinMaxValues(&f.s, 0, GRAPH_GetSampleCount(&f.s), &l, &h));
}

// Painting walks the columns with a guess of where each one ends; any guess
// finds the sample that a search from scratch finds.
TEST(GraphSeriesTest, ASearchFromAnyHintFindsTheSampleOfASearchFromScratch) {
  SERIES_FIXTURE f;
  EXPECT_EQ(GRAPH_FindIndexNear(&f.s, 5, 0), -1);
  std::mt19937 Rng(5);
  std::uniform_int_distribution<U64> Gap(1, 40);
  U64 t = 100;
  for (int i = 0; i < 50000; ++i) GRAPH_AddSample(&f.s, t += Gap(Rng), i % 3);
  const I64 n = GRAPH_GetSampleCount(&f.s);
  std::uniform_int_distribution<U64> Time(0, t + 100);
  std::uniform_int_distribution<I64> Index(0, n - 1);
  std::uniform_int_distribution<I64> Hint(-10, n + 10);
  for (int q = 0; q < 3000; ++q) {
    // Sample times exactly, one after them and times anywhere, from hints
    // a few samples either side and from anywhere.
    const I64 i = Index(Rng);
    const U64 x = q % 3 == 0 ? GRAPH_GetTimeAt(&f.s, i) : q % 3 == 1 ? GRAPH_GetTimeAt(&f.s, i) + 1 : Time(Rng);
    for (I64 h : {i - 8, i - 7, i - 3, i - 1, i, i + 1, i + 2, i + 3, i + 7, i + 8, Hint(Rng)}) {
      ASSERT_EQ(GRAPH_FindIndexNear(&f.s, x, h), GRAPH_FindIndex(&f.s, x)) << x << " from " << h;
    }
  }
  for (U64 x : {U64{0}, U64{100}, GRAPH_GetTimeAt(&f.s, 0), t, t + 1}) {
    for (I64 h : {I64{0}, n / 2, n - 1}) EXPECT_EQ(GRAPH_FindIndexNear(&f.s, x, h), GRAPH_FindIndex(&f.s, x)) << x;
  }
}

TEST(GraphSeriesTest, AnIndexOutsideTheWidgetGivesTheInvalidFallback) {
  EXPECT_FALSE(GRAPH_GetSeries(9999, 0)->IsValid);
  EXPECT_FALSE(GRAPH_GetSeries(-1, -1)->IsValid);
}

// ---------------------------------------------------------------------------
// High-speed sample buffer

namespace {

class HssBufferTest : public ::testing::Test {
protected:
  void SetUp() override { HSS_Free(); }
  void TearDown() override { HSS_Free(); }

  // Two ranges of 4 and 2 bytes: records of 14 bytes, probe samples of 10.
  void SetUpTwoRanges(U64 Capacity) {
    ASSERT_EQ(HSS_SetCapacity(Capacity), 0);
    const HSS_RANGE a[2] = {{0x20000000, 0x20000004}, {0x20000010, 0x20000012}};
    HSS_SetRanges(2, a);
  }
  static std::vector<U8> ProbeSamples(const std::vector<U32>& Stamps, U32 FirstValue = 0) {
    std::vector<U8> v;
    U32 Value = FirstValue;
    for (U32 s : Stamps) {
      for (int k = 0; k < 4; ++k) v.push_back(static_cast<U8>(s >> (8 * k)));
      for (int k = 0; k < 4; ++k) v.push_back(static_cast<U8>(Value >> (8 * k)));
      v.push_back(0xAB);
      v.push_back(0xCD);
      ++Value;
    }
    return v;
  }
  static void Store(const std::vector<U32>& Stamps, U32 FirstValue = 0) {
    const std::vector<U8> v = ProbeSamples(Stamps, FirstValue);
    HSS_Store(v.data(), v.size());
  }
  static U32 ValueOf(U64 i) {
    U32 v = 0;
    std::memcpy(&v, HSS_GetRecordData(i), 4);
    return v;
  }
  QTemporaryDir m_Dir;
};

}  // namespace

TEST_F(HssBufferTest, RangesTrimTheCapacityToWholeRecords) {
  SetUpTwoRanges(1000);
  EXPECT_EQ(HSS_Buffer.RecordSize, 14u);
  EXPECT_EQ(HSS_Buffer.Capacity, 994u);
  EXPECT_EQ(HSS_GetNumSlots(), 71u);
  Store({1, 2, 3});
  EXPECT_EQ(HSS_SetCapacity(994), 0);  // the same capacity keeps the records
  EXPECT_EQ(HSS_GetNumWritten(), 3u);
  EXPECT_EQ(HSS_SetCapacity(2000), 0);  // another empties the buffer
  EXPECT_EQ(HSS_GetNumWritten(), 0u);
}

TEST_F(HssBufferTest, TheRingKeepsTheNewestRecordsAndTheReaderFollows) {
  SetUpTwoRanges(1000);
  std::vector<U32> Stamps;
  for (U32 i = 1; i <= 100; ++i) Stamps.push_back(i * 10);
  Store(Stamps);
  EXPECT_EQ(HSS_GetNewestIndex(), 70u);
  EXPECT_EQ(ValueOf(0), 29u);  // the 30th record written
  EXPECT_EQ(HSS_GetTimestamp(0), 300u);
  EXPECT_EQ(HSS_GetTimestamp(70), 1000u);
  EXPECT_EQ(HSS_Buffer.Unread, HSS_Buffer.Capacity);
  EXPECT_EQ(HSS_Buffer.ReadOffset, HSS_Buffer.WriteOffset);  // at the oldest record left
  EXPECT_EQ(HSS_Consume(80), 71u);
  EXPECT_EQ(HSS_Consume(5), 0u);
}

TEST_F(HssBufferTest, TimeStampsContinueAcrossWrapsOfTheProbeCounter) {
  SetUpTwoRanges(1000);
  Store({0xFFFFFD00u, 0xFFFFFE00u});
  Store({0xFFFFFF00u});           // across calls: the step from the last raw stamp
  Store({0x00000100u, 0x300u});  // the 32-bit counter wrapped
  EXPECT_EQ(HSS_GetTimestamp(0), 0xFFFFFD00ull);
  EXPECT_EQ(HSS_GetTimestamp(1), 0xFFFFFE00ull);
  EXPECT_EQ(HSS_GetTimestamp(2), 0xFFFFFF00ull);
  EXPECT_EQ(HSS_GetTimestamp(3), 0x100000100ull);
  EXPECT_EQ(HSS_GetTimestamp(4), 0x100000300ull);
}

// A stamp a microsecond below the one before (in one read and across reads) is no wrap
// of the counter: it adds no time, and the steps after it count from it.
TEST_F(HssBufferTest, AStampThatGoesBackAddsNoTime) {
  SetUpTwoRanges(1000);
  Store({1000, 1001});
  Store({1000, 1500, 1499, 1600});
  const std::vector<U64> aExpected = {1000, 1001, 1001, 1501, 1501, 1602};
  for (size_t i = 0; i < aExpected.size(); ++i) EXPECT_EQ(HSS_GetTimestamp(i), aExpected[i]) << i;
}

TEST_F(HssBufferTest, FindingATimeGivesTheRecordAtOrBeforeIt) {
  SetUpTwoRanges(1000);
  Store({100, 200, 300});
  U64 t = 250;
  EXPECT_EQ(HSS_FindTimestamp(&t), 1u);
  EXPECT_EQ(t, 200u);
  t = 300;
  EXPECT_EQ(HSS_FindTimestamp(&t), 2u);
  t = 50;
  EXPECT_EQ(HSS_FindTimestamp(&t), 0u);
  EXPECT_EQ(t, 0u);
}

TEST_F(HssBufferTest, SnapshotSectionRoundTripsAndMarksEveryRecordUnread) {
  SetUpTwoRanges(1000);
  Store({10, 20, 30, 40});
  HSS_Consume(4);
  const std::string Path = m_Dir.filePath("hss.bin").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_EQ(HSS_Save(h), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  HSS_Free();
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_EQ(HSS_Load(h), 0);
  CSTREAM_Close(h);
  EXPECT_EQ(HSS_Buffer.Capacity, 994u);
  EXPECT_EQ(HSS_Buffer.NumRanges, 2u);
  EXPECT_EQ(HSS_Buffer.paRanges[1].End, 0x20000012u);
  EXPECT_EQ(HSS_GetNumWritten(), 4u);
  EXPECT_EQ(HSS_Buffer.Unread, 4u * 14);
  EXPECT_EQ(HSS_GetTimestamp(3), 40u);
  EXPECT_EQ(ValueOf(2), 2u);
}

namespace {

// A section as HSS_Save writes it, with the given header fields and ranges.
std::vector<U8> Section(U64 Capacity, U64 Written, U64 RecordSize, U32 NumRanges, std::vector<U64> Ranges) {
  std::vector<U8> v;
  const auto Put = [&](U64 x, int n) {
    for (int k = 0; k < n; ++k) v.push_back(static_cast<U8>(x >> (8 * k)));
  };
  Put(HSS_SECTION_TAG, 8);
  Put(0, 8);
  Put(Capacity, 8);
  Put(Written, 8);
  Put(RecordSize, 8);
  Put(NumRanges, 4);
  for (U64 r : Ranges) Put(r, 8);
  return v;
}

}  // namespace

TEST_F(HssBufferTest, DamagedSectionsAreRefusedBeforeAnythingIsAllocated) {
  struct CASE {
    const char* sWhat;
    std::vector<U8> Bytes;
  };
  const std::vector<CASE> Cases = {
      {"capacity above the data limit", Section(1ull << 60, 0, 14, 1, {0, 6})},
      {"capacity below the record size", Section(10, 0, 14, 1, {0, 6})},
      {"capacity not whole records", Section(100, 0, 14, 1, {0, 6})},
      {"record size not the ranges' bytes", Section(98, 0, 14, 1, {0, 4})},
      {"huge range count", Section(98, 0, 14, 0xFFFFFFFFu, {0, 6})},
      {"ranges cut short", Section(98, 0, 14, 2, {0, 6})},
      {"records cut short", Section(98, 98, 14, 1, {0, 6})},
  };
  for (const CASE& c : Cases) {
    SetUpTwoRanges(1000);
    const std::string Path = m_Dir.filePath("bad.bin").toStdString();
    CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
    CSTREAM_Write(CSTREAM_GetSlot(h), c.Bytes.data(), static_cast<U32>(c.Bytes.size()));
    CSTREAM_Close(h);
    h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
    EXPECT_EQ(HSS_Load(h), -1) << c.sWhat;
    CSTREAM_Close(h);
    EXPECT_EQ(HSS_Buffer.Capacity, 0u) << c.sWhat;
    EXPECT_EQ(HSS_Buffer.RecordSize, 0u) << c.sWhat;
  }
}

// ---------------------------------------------------------------------------
// Power sample store

namespace {

U64 Sample(U32 Time, U32 Value) { return (static_cast<U64>(Value) << 32) | Time; }

class PowerStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    POWERDATA_Init(10000000);
    POWERDATA_Store.IsUniformSpacing = false;
    POWERDATA_Store.SampleFrequency = 0;
  }
  void TearDown() override { POWERDATA_Reset(); }
  QTemporaryDir m_Dir;
};

}  // namespace

TEST_F(PowerStoreTest, TheMaximumCountCapsTheStore) {
  POWERDATA_Init(3);
  const U64 a[5] = {Sample(1, 1), Sample(2, 2), Sample(3, 3), Sample(4, 4), Sample(5, 5)};
  EXPECT_EQ(POWERDATA_AddSamples(5, a, false), 3u);
  EXPECT_EQ(POWERDATA_GetSampleCount(), 3);
  EXPECT_EQ(POWERDATA_AddSamples(5, a, false), 0u);
}

TEST_F(PowerStoreTest, OnlyLaterSamplesAreKeptAndRestartsContinueTheTime) {
  const U64 a[4] = {Sample(1000, 1), Sample(900, 2), Sample(5000, 3), Sample(5000, 4)};
  POWERDATA_AddSamples(4, a, true);
  ASSERT_EQ(POWERDATA_GetSampleCount(), 2);
  EXPECT_EQ(POWERDATA_GetTime(0), 0);  // the first sample of a restart on an empty store
  EXPECT_EQ(POWERDATA_GetTime(1), 4000);
  // A new probe run whose clock starts again: it continues at the last stored time.
  const U64 b[2] = {Sample(9000, 5), Sample(9100, 6)};
  POWERDATA_AddSamples(2, b, true);
  ASSERT_EQ(POWERDATA_GetSampleCount(), 4);
  EXPECT_EQ(POWERDATA_GetTime(2), 4000);
  EXPECT_EQ(POWERDATA_GetTime(3), 4100);
  EXPECT_EQ(POWERDATA_GetValue(3), 6u);
  EXPECT_DOUBLE_EQ(POWERDATA_GetAverage(1, 10), 2.0);  // samples 0 and 1
}

TEST_F(PowerStoreTest, TimesStayGrowingPastThe32BitMicrosecondWrap) {
  const U64 a[5] = {Sample(0, 1), Sample(0x70000000u, 2), Sample(0xE0000000u, 3), Sample(0xFFFFFF00u, 4),
                    Sample(0x100, 5)};
  POWERDATA_AddSamples(5, a, true);
  ASSERT_EQ(POWERDATA_GetSampleCount(), 5);
  EXPECT_EQ(POWERDATA_GetTime(3), 0xFFFFFF00ll);
  EXPECT_EQ(POWERDATA_GetTime(4), 0x100000100ll);  // 71.6 minutes are not lost
  EXPECT_EQ(POWERDATA_FindIndex(0x100000000ull), 3u);
  EXPECT_EQ(POWERDATA_FindIndex(0x100000100ull), 4u);
}

TEST_F(PowerStoreTest, AZeroRecordAloneCountsAsEmptyAndUniformSpacingUsesTheIndex) {
  const U64 Zero = 0;
  POWERDATA_AddSamples(1, &Zero, false);
  EXPECT_EQ(POWERDATA_GetSampleCount(), 0);
  EXPECT_EQ(POWERDATA_GetIndexAtTime(5), ~0ull);
  std::vector<U64> v;
  for (U32 i = 1; i <= 30; ++i) v.push_back(Sample(i * 7, i));
  POWERDATA_AddSamples(v.size(), v.data(), false);
  // The zero record is a sample like any other once others follow it.
  ASSERT_EQ(POWERDATA_GetSampleCount(), 31);
  EXPECT_EQ(POWERDATA_GetValue(0), 0u);
  EXPECT_EQ(POWERDATA_GetTime(1), 7);
  POWERDATA_Store.IsUniformSpacing = true;
  POWERDATA_Store.SampleFrequency = 10000;
  EXPECT_EQ(POWERDATA_GetTime(25), 2500);
  EXPECT_EQ(POWERDATA_GetIndexAtTime(2500), 25u);
  EXPECT_EQ(POWERDATA_GetIndexAtTime(1000000), 30u);  // clamped to the last sample
}

TEST_F(PowerStoreTest, SnapshotSectionRoundTripsAndAnAbsentSectionChangesNothing) {
  const U64 a[3] = {Sample(100, 7), Sample(200, 8), Sample(300, 9)};
  POWERDATA_AddSamples(3, a, true);
  const std::string Path = m_Dir.filePath("power.bin").toStdString();
  CSTREAM_HANDLE h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  ASSERT_EQ(POWERDATA_Save(h), 0);
  ASSERT_EQ(CSTREAM_Close(h), 0);
  POWERDATA_Reset();
  h = CSTREAM_Open(Path.c_str(), CSTREAM_FLAGS_READ);
  ASSERT_EQ(POWERDATA_Load(h), 0);
  CSTREAM_Close(h);
  ASSERT_EQ(POWERDATA_GetSampleCount(), 3);
  EXPECT_EQ(POWERDATA_GetTime(2), 200);
  EXPECT_EQ(POWERDATA_GetValue(2), 9u);
  EXPECT_EQ(POWERDATA_Store.TimeBase, 100);
  // A file whose next section is another's leaves the store as it is.
  const std::string Other = m_Dir.filePath("other.bin").toStdString();
  h = CSTREAM_Open(Other.c_str(), CSTREAM_FLAGS_WRITE_NEW);
  HSS_Free();
  HSS_Save(h);
  CSTREAM_Close(h);
  h = CSTREAM_Open(Other.c_str(), CSTREAM_FLAGS_READ);
  EXPECT_NE(POWERDATA_Load(h), 0);
  CSTREAM_Close(h);
  EXPECT_EQ(POWERDATA_GetSampleCount(), 3);
}

// With uniform spacing a record's time comes from its number counted from the
// first record ever written, so times keep growing after the ring wraps.
TEST_F(HssBufferTest, UniformSpacingCountsRecordsFromTheFirstEverWritten) {
  SYSVAR_SetValue(&SysVarTable[VAR_HSS_SPEED], 1000, false);  // 1000 us per record
  ASSERT_EQ(HSS_SetCapacity(42), 0);                          // three records of 14 bytes
  const HSS_RANGE a[2] = {{0x20000000, 0x20000004}, {0x20000010, 0x20000012}};
  HSS_SetRanges(2, a);
  CDataGraphSetupDataModel Model(nullptr);
  Model.IsUniformSpacing = true;
  Model.Refresh();
  Store({1, 2, 3, 4, 5});  // two records dropped by the ring
  EXPECT_EQ(Model.GetSampleTime(0), 2000u);
  EXPECT_EQ(Model.GetSampleTime(2), 4000u);
  EXPECT_EQ(Model.FindSample(3000), 1);
  Store({6});
  EXPECT_EQ(Model.GetSampleTime(2), 5000u);
}
