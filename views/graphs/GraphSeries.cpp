#include "views/graphs/GraphSeries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr U32 kSeriesChunkSize = 1000000;

bool IsSameValue(double a, double b) { return std::fabs(a - b) < GRAPH_SERIES_EPSILON; }

void SetupArray(ChunkedRecordArray* pArray, RECORD_COMPARE pfCompare, const void** ppCandidate) {
  *pArray = ChunkedRecordArray{};
  pArray->ChunkSize = kSeriesChunkSize;
  pArray->RecordLength = 8;
  pArray->pfCompare = pfCompare;
  pArray->ppCandidate = ppCandidate;
}

// Samples per block of pyramid level k: 1 << BlockShift(k).
constexpr int BlockShift(int k) { return GRAPH_BLOCK_BITS * (k + 1); }
constexpr I64 BlockSize(int k) { return I64{1} << BlockShift(k); }

// Widens a range by another; a NaN bound counts only while the range has no
// other value. True when the range changed.
inline bool Merge(GRAPH_VALUE_RANGE* r, const GRAPH_VALUE_RANGE& b) {
  const GRAPH_VALUE_RANGE Old = *r;
  if (b.Min < r->Min || std::isnan(r->Min)) r->Min = b.Min;
  if (b.Max > r->Max || std::isnan(r->Max)) r->Max = b.Max;
  return r->Min != Old.Min || r->Max != Old.Max;
}

inline bool Widen(GRAPH_VALUE_RANGE* r, double v) { return Merge(r, GRAPH_VALUE_RANGE{v, v}); }

// Recomputes the summaries of the blocks that hold sample i from the level
// below, from level 0 up; blocks left without samples go.
void RebuildBlocks(GRAPH_SERIES* p, I64 i) {
  const I64 Count = p->Values.Count;
  for (int k = 0; k < GRAPH_BLOCK_LEVELS; ++k) {
    const I64 Block = i >> BlockShift(k);
    std::vector<GRAPH_VALUE_RANGE>& Level = p->aBlocks[k];
    const I64 First = Block << BlockShift(k);
    Level.resize(static_cast<size_t>(Block));
    if (First >= Count) continue;
    const I64 Last = std::min(Count, First + BlockSize(k)) - 1;
    GRAPH_VALUE_RANGE r;
    if (k == 0) {
      r = GRAPH_VALUE_RANGE{GRAPH_GetValueAt(p, First), GRAPH_GetValueAt(p, First)};
      for (I64 x = First + 1; x <= Last; ++x) Widen(&r, GRAPH_GetValueAt(p, x));
    } else {
      const std::vector<GRAPH_VALUE_RANGE>& Below = p->aBlocks[k - 1];
      const int Sub = BlockShift(k - 1);
      r = Below[static_cast<size_t>(First >> Sub)];
      for (I64 c = (First >> Sub) + 1; c <= Last >> Sub; ++c) Merge(&r, Below[static_cast<size_t>(c)]);
    }
    Level.push_back(r);
  }
}

bool Append(GRAPH_SERIES* p, U64 t, double v) {
  if (RECARR_AppendU64(&p->Times, t) != 0) return false;
  U64 Bits = 0;
  std::memcpy(&Bits, &v, sizeof(Bits));
  if (RECARR_AppendU64(&p->Values, Bits) != 0) {
    RECARR_RemoveAt(&p->Times, p->Times.Count - 1);
    return false;
  }
  // A block that the value leaves as it was leaves the levels above alone.
  const I64 i = p->Values.Count - 1;
  for (int k = 0; k < GRAPH_BLOCK_LEVELS; ++k) {
    std::vector<GRAPH_VALUE_RANGE>& Level = p->aBlocks[k];
    const size_t Block = static_cast<size_t>(i >> BlockShift(k));
    if (Block >= Level.size()) {
      Level.push_back(GRAPH_VALUE_RANGE{v, v});
    } else if (!Widen(&Level[Block], v)) {
      break;
    }
  }
  return true;
}

void RemoveLast(GRAPH_SERIES* p) {
  const I64 Last = p->Values.Count - 1;
  RECARR_RemoveAt(&p->Times, Last);
  RECARR_RemoveAt(&p->Values, Last);
  RebuildBlocks(p, Last);
}

void UpdateStatistics(GRAPH_SERIES* p, U64 t, double v) {
  const I64 n = p->Values.Count;
  if (n == 1) {
    p->FirstTime = p->LastTime = t;
    p->Min = p->Max = v;
  } else {
    if (!(v > p->Min)) p->Min = v;
    if (!(p->Max > v)) p->Max = v;
    p->FirstTime = std::min(p->FirstTime, t);
    p->LastTime = std::max(p->LastTime, t);
  }
  if (n >= 2) {
    const double Before = GRAPH_GetValueAt(p, n - 2);
    const double Step = GRAPH_GetValueAt(p, n - 1) - Before;
    if (Step > p->LargestChange) p->LargestChange = Step;
    if (Step < p->SmallestChange) p->SmallestChange = Step;
    const U64 Prev = GRAPH_GetPreviousTime(p);
    if (t != 0) {
      p->Average += (Before - p->Average) * static_cast<double>(t - Prev) / static_cast<double>(t);
    }
  }
}

GRAPH_SERIES& FallbackSeries() {
  static GRAPH_SERIES s_Fallback;
  return s_Fallback;
}

}  // namespace

void GRAPH_ConstructSeries(GRAPH_SERIES* p) {
  if (!p) return;
  *p = GRAPH_SERIES();
  GRAPH_InitSeriesArrays(p);
}

void GRAPH_InitSeriesArrays(GRAPH_SERIES* p) {
  if (!p) return;
  SetupArray(&p->Times, RECARR_CompareU64, RECARR_CandidateU64());
  SetupArray(&p->Values, RECARR_CompareDouble, RECARR_CandidateDouble());
  GRAPH_ResetSeries(p);
}

void GRAPH_ResetSeries(GRAPH_SERIES* p) {
  if (!p) return;
  RECARR_Free(&p->Times);
  RECARR_Free(&p->Values);
  for (std::vector<GRAPH_VALUE_RANGE>& Level : p->aBlocks) Level.clear();
  p->Min = p->Max = 0;
  p->SmallestChange = GRAPH_FLOAT_MAX;
  p->LargestChange = -GRAPH_FLOAT_MAX;
  p->FirstTime = p->LastTime = 0;
  p->Average = 0;
  p->NumChanges = 0;
  p->IsValid = true;
}

void GRAPH_CopySeries(GRAPH_SERIES* pTo, const GRAPH_SERIES* pFrom) {
  if (pTo && pFrom && pTo != pFrom) *pTo = *pFrom;
}

void GRAPH_DestroySeries(GRAPH_SERIES* p) {
  if (!p) return;
  p->Name.clear();
  p->Unit.clear();
  p->BoxLines.clear();
}

GRAPH_SERIES* GRAPH_GetFallbackSeries() {
  GRAPH_SERIES& s = FallbackSeries();
  GRAPH_ResetSeries(&s);
  GRAPH_ConstructSeries(&s);
  s.IsValid = false;
  return &s;
}

I64 GRAPH_GetSampleCount(const GRAPH_SERIES* p) { return p ? p->Times.Count : 0; }

namespace {

// Record i of an array of 8-byte records, read straight from its chunk: the
// searches of painting read millions of them.
inline const U8* RecordPtr(const ChunkedRecordArray& a, I64 i) {
  const U64 PerChunk = a.ChunkSize / 8;
  return a.paChunks[static_cast<U64>(i) / PerChunk] + (static_cast<U64>(i) % PerChunk) * 8;
}

inline U64 RecordAt(const ChunkedRecordArray& a, I64 i) {
  U64 v;
  std::memcpy(&v, RecordPtr(a, i), 8);
  return v;
}

}  // namespace

void GRAPH_PrefetchNear(const GRAPH_SERIES* p, I64 i) {
  if (!p || i < 0 || i >= p->Values.Count) return;
  // The time and value records at i, the values from i's block start, and the
  // block summaries of the two lowest levels from their group's start to i.
  __builtin_prefetch(RecordPtr(p->Times, i));
  __builtin_prefetch(RecordPtr(p->Values, i));
  __builtin_prefetch(RecordPtr(p->Values, i & ~(GRAPH_BLOCK_FANOUT - 1)));
  for (int k = 0; k < 2; ++k) {
    const std::vector<GRAPH_VALUE_RANGE>& Level = p->aBlocks[k];
    const I64 b = i >> BlockShift(k);
    if (static_cast<size_t>(b) >= Level.size()) break;
    for (I64 x = b & ~(GRAPH_BLOCK_FANOUT - 1); x < b; x += 4) __builtin_prefetch(&Level[static_cast<size_t>(x)]);
    __builtin_prefetch(&Level[static_cast<size_t>(b)]);
  }
}

U64 GRAPH_GetTimeAt(const GRAPH_SERIES* p, I64 i) {
  if (!p || i < 0 || i >= p->Times.Count) return 0;
  return RecordAt(p->Times, i);
}

double GRAPH_GetValueAt(const GRAPH_SERIES* p, I64 i) {
  if (!p || i < 0 || i >= p->Values.Count) return 0;
  const U64 Bits = RecordAt(p->Values, i);
  double v = 0;
  std::memcpy(&v, &Bits, sizeof(v));
  return v;
}

U64 GRAPH_GetNewestTime(const GRAPH_SERIES* p) { return p ? GRAPH_GetTimeAt(p, p->Times.Count - 1) : 0; }

namespace {

// The last index in Lo .. Hi - 1 whose time is at most Time, given that Lo's
// is (or Lo is -1) and Hi's is not (or Hi is the count): the times strictly
// increase.
I64 Bisect(const GRAPH_SERIES* p, U64 Time, I64 Lo, I64 Hi) {
  while (Hi - Lo > 1) {
    const I64 Mid = Lo + (Hi - Lo) / 2;
    if (RecordAt(p->Times, Mid) <= Time) {
      Lo = Mid;
    } else {
      Hi = Mid;
    }
  }
  return Lo;
}

}  // namespace

I64 GRAPH_FindIndex(const GRAPH_SERIES* p, U64 Time) {
  if (!p || p->Times.Count <= 0) return -1;
  return Bisect(p, Time, -1, p->Times.Count);
}

I64 GRAPH_FindIndexNear(const GRAPH_SERIES* p, U64 Time, I64 Hint) {
  if (!p || p->Times.Count <= 0) return -1;
  const I64 n = p->Times.Count;
  I64 Lo = std::clamp<I64>(Hint, 0, n - 1);
  I64 Hi = Lo;
  // Steps of growing length from the hint bracket the index.
  if (RecordAt(p->Times, Lo) <= Time) {
    for (I64 Step = 1;; Step *= 2) {
      Hi = Lo + Step;
      if (Hi >= n) {
        Hi = n;
        break;
      }
      if (RecordAt(p->Times, Hi) > Time) break;
      Lo = Hi;
    }
  } else {
    for (I64 Step = 1;; Step *= 2) {
      Lo = Hi - Step;
      if (Lo < 0) {
        Lo = -1;
        break;
      }
      if (RecordAt(p->Times, Lo) <= Time) break;
      Hi = Lo;
    }
  }
  return Bisect(p, Time, Lo, Hi);
}

bool GRAPH_AddSample(GRAPH_SERIES* p, U64 t, double v) {
  if (!p) return false;
  const I64 n = p->Times.Count;
  if (n == 0) {
    if (!Append(p, t, v)) return false;
    UpdateStatistics(p, t, v);
    return true;
  }
  if (t <= GRAPH_GetTimeAt(p, n - 1)) return false;
  const double Last = GRAPH_GetValueAt(p, n - 1);
  if (IsSameValue(v, Last)) {
    if (n >= 2 && IsSameValue(v, GRAPH_GetPreviousValue(p))) {
      // The run goes on: its last sample moves to the new time.
      U64* pTime = static_cast<U64*>(RECARR_GetAt(&p->Times, n - 1));
      *pTime = t;
      return true;
    }
    if (!Append(p, t, v)) return false;
  } else {
    // A run's closing sample is dropped once the value changes; a single
    // first sample has no run behind it and stays.
    if (n >= 2 && Last == GRAPH_GetPreviousValue(p)) RemoveLast(p);
    if (!Append(p, t, v)) return false;
    p->NumChanges++;
  }
  UpdateStatistics(p, t, v);
  return true;
}

double GRAPH_GetValueAtTime(const GRAPH_SERIES* p, U64 Time) {
  const I64 i = GRAPH_FindIndex(p, Time);
  return i < 0 ? 0 : GRAPH_GetValueAt(p, i);
}

namespace {

// The first index in First .. Last whose value passes Test, reading the
// summary of every whole block on the way and descending only into the blocks
// whose summary passes TestBlock; -1 when there is none.
template <typename VALUE_TEST, typename BLOCK_TEST>
I64 FindFirst(const GRAPH_SERIES* p, I64 First, I64 Last, VALUE_TEST Test, BLOCK_TEST TestBlock) {
  I64 i = First;
  int Top = GRAPH_BLOCK_LEVELS - 1;
  while (i <= Last) {
    int k = Top;
    while (k >= 0 && ((i & (BlockSize(k) - 1)) != 0 || i + BlockSize(k) - 1 > Last)) --k;
    Top = GRAPH_BLOCK_LEVELS - 1;
    if (k < 0) {
      if (Test(GRAPH_GetValueAt(p, i))) return i;
      ++i;
    } else if (TestBlock(p->aBlocks[k][static_cast<size_t>(i >> BlockShift(k))])) {
      Top = k - 1;
    } else {
      i += BlockSize(k);
    }
  }
  return -1;
}

}  // namespace

GRAPH_MINMAX GRAPH_FindMinMaxInIndexes(const GRAPH_SERIES* p, I64 First, I64 Last) {
  double Lo = 0, Hi = 0;
  if (!GRAPH_FindMinMaxValues(p, First, Last, &Lo, &Hi)) return {-1, -1};
  // A scan in order keeps the first index of the smallest and of the largest
  // value; a first NaN stays both.
  if (std::isnan(Lo)) return {First, First};
  const I64 MinIndex = FindFirst(
      p, First, Last, [Lo](double v) { return v <= Lo; }, [Lo](const GRAPH_VALUE_RANGE& r) { return r.Min <= Lo; });
  const I64 MaxIndex = FindFirst(
      p, First, Last, [Hi](double v) { return v >= Hi; }, [Hi](const GRAPH_VALUE_RANGE& r) { return r.Max >= Hi; });
  return {MinIndex, MaxIndex};
}

bool GRAPH_FindMinMaxValues(const GRAPH_SERIES* p, I64 First, I64 Last, double* pMin, double* pMax) {
  if (!p || First < 0 || Last < First || Last >= p->Values.Count) return false;
  const double v0 = GRAPH_GetValueAt(p, First);
  GRAPH_VALUE_RANGE r{v0, v0};
  if (!std::isnan(v0)) {
    // Units of one sample, then of each level's block size: from both ends
    // until they sit on the next size's block edges; at the top level every
    // block left.
    I64 i = First + 1;
    I64 e = Last + 1;
    const auto Take = [&](int k, I64 Unit) {
      if (k < 0) {
        Widen(&r, GRAPH_GetValueAt(p, Unit));
      } else {
        Merge(&r, p->aBlocks[k][static_cast<size_t>(Unit)]);
      }
    };
    for (int k = -1; i < e; ++k) {
      const int Shift = k < 0 ? 0 : BlockShift(k);
      const I64 Size = I64{1} << Shift;
      if (k == GRAPH_BLOCK_LEVELS - 1) {
        for (; i < e; i += Size) Take(k, i >> Shift);
        break;
      }
      const I64 Edge = (Size << GRAPH_BLOCK_BITS) - 1;
      for (; i < e && (i & Edge) != 0; i += Size) Take(k, i >> Shift);
      for (; i < e && (e & Edge) != 0; e -= Size) Take(k, (e >> Shift) - 1);
    }
  }
  *pMin = r.Min;
  *pMax = r.Max;
  return true;
}

GRAPH_MINMAX GRAPH_FindMinMaxInRange(const GRAPH_SERIES* p, U64 t1, U64 t2) {
  if (!p || p->Times.Count <= 0) return {0, 0};
  const I64 a = GRAPH_FindIndex(p, t1);
  const I64 b = GRAPH_FindIndex(p, t2);
  if (a < 0 || b < 0) return {-1, -1};
  if (b < a) return {b, b};
  return GRAPH_FindMinMaxInIndexes(p, a, b);
}

double GRAPH_GetPeakInRange(const GRAPH_SERIES* p, U64 t1, U64 t2) {
  const GRAPH_MINMAX m = GRAPH_FindMinMaxInRange(p, t1, t2);
  const I64 n = GRAPH_GetSampleCount(p);
  if (m.MinIndex < 0 || m.MaxIndex < 0 || m.MinIndex >= n || m.MaxIndex >= n) return 0;
  const double Lo = GRAPH_GetValueAt(p, m.MinIndex);
  const double Hi = GRAPH_GetValueAt(p, m.MaxIndex);
  return std::fabs(Lo) > std::fabs(Hi) ? Lo : Hi;
}

double GRAPH_GetPreviousValue(const GRAPH_SERIES* p) {
  const I64 n = GRAPH_GetSampleCount(p);
  return n < 2 ? 0 : GRAPH_GetValueAt(p, n - 2);
}

U64 GRAPH_GetPreviousTime(const GRAPH_SERIES* p) {
  const I64 n = GRAPH_GetSampleCount(p);
  if (n < 2) return 0;
  const U64 t = GRAPH_GetTimeAt(p, n - 2);
  if (t == GRAPH_GetTimeAt(p, n - 1)) return n >= 3 ? GRAPH_GetTimeAt(p, n - 3) : 0;
  return t;
}
