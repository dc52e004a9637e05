#pragma once
// A page index over an ascending list of addresses: the span from the lowest to
// the highest address is cut into pages holding about eight addresses each, and
// First[k] is the position of the first address at or above page k's start
// (First has one more entry at the end), so that a lookup searches one page.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/Types.h"

struct ADDR_PAGES {
  U64 Low = 0;
  unsigned Shift = 0;
  std::vector<U32> First;  // positions: the lists index fewer than 2^32 addresses

  // Indexes the n ascending addresses p[0] to p[n - 1] (none when n is 0).
  template <typename ADDRS>
  void Build(const ADDRS& p, size_t n) {
    *this = ADDR_PAGES{};
    if (n == 0) return;
    Low = p[0];
    const U64 Span = p[n - 1] - Low;
    const U64 Pages = std::max<U64>(1, n / 8);
    while (Shift < 63 && (Span >> Shift) >= Pages) ++Shift;
    const size_t Count = static_cast<size_t>(Span >> Shift) + 1;
    First.resize(Count + 1);
    size_t i = 0;
    for (size_t k = 0; k < Count; ++k) {
      const U64 PageStart = Low + (static_cast<U64>(k) << Shift);
      while (i < n && p[i] < PageStart) ++i;
      First[k] = static_cast<U32>(i);
    }
    First[Count] = static_cast<U32>(n);
  }
  // The page of an address from Low to the highest indexed one.
  size_t PageOf(U64 a) const { return static_cast<size_t>((a - Low) >> Shift); }
};
