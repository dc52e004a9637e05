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

// Recomputes the summary of the block that holds sample i from its samples.
void RebuildBlock(GRAPH_SERIES* p, I64 i) {
  const U64 Block = static_cast<U64>(i) / GRAPH_BLOCK_SIZE;
  const I64 Count = p->Values.Count;
  const I64 First = static_cast<I64>(Block * GRAPH_BLOCK_SIZE);
  if (First >= Count) {
    p->BlockMin.resize(Block);
    p->BlockMax.resize(Block);
    return;
  }
  double Lo = GRAPH_GetValueAt(p, First);
  double Hi = Lo;
  for (I64 k = First + 1; k < Count && k < First + static_cast<I64>(GRAPH_BLOCK_SIZE); ++k) {
    const double v = GRAPH_GetValueAt(p, k);
    Lo = std::min(Lo, v);
    Hi = std::max(Hi, v);
  }
  p->BlockMin.resize(Block + 1);
  p->BlockMax.resize(Block + 1);
  p->BlockMin[Block] = Lo;
  p->BlockMax[Block] = Hi;
}

bool Append(GRAPH_SERIES* p, U64 t, double v) {
  if (RECARR_AppendU64(&p->Times, t) != 0) return false;
  U64 Bits = 0;
  std::memcpy(&Bits, &v, sizeof(Bits));
  if (RECARR_AppendU64(&p->Values, Bits) != 0) {
    RECARR_RemoveAt(&p->Times, p->Times.Count - 1);
    return false;
  }
  const U64 Block = static_cast<U64>(p->Values.Count - 1) / GRAPH_BLOCK_SIZE;
  if (Block >= p->BlockMin.size()) {
    p->BlockMin.push_back(v);
    p->BlockMax.push_back(v);
  } else {
    p->BlockMin[Block] = std::min(p->BlockMin[Block], v);
    p->BlockMax[Block] = std::max(p->BlockMax[Block], v);
  }
  return true;
}

void RemoveLast(GRAPH_SERIES* p) {
  const I64 Last = p->Values.Count - 1;
  RECARR_RemoveAt(&p->Times, Last);
  RECARR_RemoveAt(&p->Values, Last);
  RebuildBlock(p, Last);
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
  p->BlockMin.clear();
  p->BlockMax.clear();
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
inline U64 RecordAt(const ChunkedRecordArray& a, I64 i) {
  const U64 PerChunk = a.ChunkSize / 8;
  U64 v;
  std::memcpy(&v, a.paChunks[static_cast<U64>(i) / PerChunk] + (static_cast<U64>(i) % PerChunk) * 8, 8);
  return v;
}

}  // namespace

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

I64 GRAPH_FindIndex(const GRAPH_SERIES* p, U64 Time) {
  if (!p || p->Times.Count <= 0) return -1;
  // The times strictly increase: a plain binary search over the records.
  I64 Lo = 0;
  I64 Hi = p->Times.Count - 1;
  if (GRAPH_GetTimeAt(p, 0) > Time) return -1;
  while (Lo < Hi) {
    const I64 Mid = Lo + (Hi - Lo + 1) / 2;
    if (GRAPH_GetTimeAt(p, Mid) <= Time) {
      Lo = Mid;
    } else {
      Hi = Mid - 1;
    }
  }
  return Lo;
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

GRAPH_MINMAX GRAPH_FindMinMaxInIndexes(const GRAPH_SERIES* p, I64 First, I64 Last) {
  if (!p || First < 0 || Last < First || Last >= p->Values.Count) return {-1, -1};
  GRAPH_MINMAX r{First, First};
  double Lo = GRAPH_GetValueAt(p, First);
  double Hi = Lo;
  const auto Visit = [&](I64 i) {
    const double v = GRAPH_GetValueAt(p, i);
    if (v < Lo) {
      Lo = v;
      r.MinIndex = i;
    } else if (v > Hi) {
      Hi = v;
      r.MaxIndex = i;
    }
  };
  const I64 B = static_cast<I64>(GRAPH_BLOCK_SIZE);
  I64 i = First + 1;
  while (i <= Last) {
    // Whole blocks whose summary cannot change the result are passed over;
    // a block that can is read sample by sample.
    if (i % B == 0 && i + B - 1 <= Last) {
      const U64 k = static_cast<U64>(i / B);
      if (k < p->BlockMin.size() && !(p->BlockMin[k] < Lo) && !(p->BlockMax[k] > Hi)) {
        i += B;
        continue;
      }
    }
    Visit(i);
    ++i;
  }
  return r;
}

bool GRAPH_FindMinMaxValues(const GRAPH_SERIES* p, I64 First, I64 Last, double* pMin, double* pMax) {
  if (!p || First < 0 || Last < First || Last >= p->Values.Count) return false;
  double Lo = GRAPH_GetValueAt(p, First);
  double Hi = Lo;
  const I64 B = static_cast<I64>(GRAPH_BLOCK_SIZE);
  for (I64 i = First + 1; i <= Last;) {
    const U64 k = static_cast<U64>(i / B);
    if (i % B == 0 && i + B - 1 <= Last && k < p->BlockMin.size()) {
      Lo = std::min(Lo, p->BlockMin[k]);
      Hi = std::max(Hi, p->BlockMax[k]);
      i += B;
      continue;
    }
    const double v = GRAPH_GetValueAt(p, i);
    Lo = std::min(Lo, v);
    Hi = std::max(Hi, v);
    ++i;
  }
  *pMin = Lo;
  *pMax = Hi;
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
