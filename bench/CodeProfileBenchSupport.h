// The probe's statistics of one Code Profile refresh while trace streams, for the benchmark
// and the instruction-count guard.
#pragma once

#include <vector>

#include "base/AddrRanges.h"
#include "target/CoreProgram.h"
#include "views/profile/CounterQueries.h"

// Per profiled range, one fetch value per halfword: the counters as they stand, one
// instruction in 16 of the code that ran fetched once more (Round shifts which), where the
// code that ran is the first HotShare-th of each range (1: every function ran; 100: one in
// a hundred). *pTotal counts the fetches added.
inline std::vector<std::vector<U64>> BENCH_ProfileStatistics(const QAddrRanges& Ranges, U64 HotShare, int Round,
                                                            U64* pTotal) {
  std::vector<std::vector<U64>> aaFetch;
  for (const CAddrRange& r : Ranges) {
    const U32 n = static_cast<U32>(r.Size / 2);
    const U32 Hot = static_cast<U32>(n / HotShare);
    aaFetch.emplace_back(n);
    for (U32 i = 0; i < n; ++i) {
      const bool Ran = i < Hot && (i + static_cast<U32>(Round)) % 16 == 0 && CORE_IsInstAddress(r.Start + 2ull * i);
      aaFetch.back()[i] = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, r.Start + 2ull * i) + (Ran ? 1 : 0);
      *pTotal += Ran ? 1 : 0;
    }
  }
  return aaFetch;
}
