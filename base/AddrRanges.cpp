/*
 * Merges, subtracts and intersects 64-bit target address ranges and converts them to plain arrays.
 * Merging and subtracting work on the exclusive ends that CAddrRange saturates at all ones, while
 * the overlap test works on inclusive last addresses, so that the top address still counts. The
 * merge replaces its list in place; the subtraction builds a new one.
 */
#include "base/AddrRanges.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

void UTIL_RegisterAddrRangeTypes() {
  qRegisterMetaType<CAddrRange>("CAddrRange");
  qRegisterMetaType<QAddrRanges>("QAddrRanges");
}

int UTIL_RangesToArray(const QAddrRanges& Ranges, ADDR_PAIR** ppArray) {
  if (!ppArray) return 0;
  *ppArray = nullptr;
  // An empty list and a failed allocation both give 0 with a null array.
  if (Ranges.isEmpty()) return 0;
  auto* p = static_cast<ADDR_PAIR*>(std::malloc(sizeof(ADDR_PAIR) * Ranges.size()));
  if (!p) return 0;
  for (int i = 0; i < Ranges.size(); ++i) {
    p[i] = {Ranges[i].Start, Ranges[i].End()};
  }
  *ppArray = p;
  return static_cast<int>(Ranges.size());
}

// Inclusive end, clamped where it would wrap: Start ~0 with Size 2 gives ~0, not 0.
static U64 _LastAddr(U64 Start, U64 Size) {
  if (Size == 0) Size = 1;
  const U64 Last = Start + Size - 1;
  return Last < Start ? ~0ull : Last;
}

bool UTIL_IntersectRanges(U64 StartA, U64 SizeA, U64 StartB, U64 SizeB, U64* pOffsetInA, U64* pOffsetInB,
                          U64* pLength) {
  const U64 LastA = _LastAddr(StartA, SizeA);
  const U64 LastB = _LastAddr(StartB, SizeB);
  if (LastA < StartB || LastB < StartA) return false;
  const U64 First = std::max(StartA, StartB);
  const U64 Last = std::min(LastA, LastB);
  if (pOffsetInA) *pOffsetInA = First - StartA;
  if (pOffsetInB) *pOffsetInB = First - StartB;
  if (pLength) *pLength = Last - First + 1;
  return true;
}

void UTIL_MergeAddressRanges(QAddrRanges& Ranges, U64 Gap) {
  if (Ranges.isEmpty()) return;
  if (Ranges.size() > 1) std::sort(Ranges.begin(), Ranges.end());
  QAddrRanges Out;
  U64 Start = Ranges[0].Start;
  U64 End = Ranges[0].End();
  auto Flush = [&] { Out.append({Start, End > Start ? End - Start : 0}); };
  for (int i = 1; i < Ranges.size(); ++i) {
    // Saturated, so that a large Gap cannot wrap. With Gap 8, {0x100, 0x10} reaches 0x118 and
    // joins {0x118, 8} to {0x100, 0x20}.
    const U64 Reach = End + Gap < End ? ~0ull : End + Gap;
    if (Ranges[i].Start <= Reach) {
      End = std::max(End, Ranges[i].End());
    } else {
      Flush();
      Start = Ranges[i].Start;
      End = Ranges[i].End();
    }
  }
  Flush();
  Ranges = Out;
}

QAddrRanges UTIL_SubtractAddressRanges(const QAddrRanges& A, const QAddrRanges& B) {
  // Sweep over the boundaries; at equal positions: start of a, end of a,
  // start of b, end of b.
  struct EDGE {
    U64 Pos;
    int Kind;  // 0 start a, 1 end a, 2 start b, 3 end b
  };
  std::vector<EDGE> Edges;
  Edges.reserve((A.size() + B.size()) * 2);
  for (const CAddrRange& r : A) {
    Edges.push_back({r.Start, 0});
    Edges.push_back({r.End(), 1});
  }
  for (const CAddrRange& r : B) {
    Edges.push_back({r.Start, 2});
    Edges.push_back({r.End(), 3});
  }
  std::stable_sort(Edges.begin(), Edges.end(),
                   [](const EDGE& x, const EDGE& y) { return x.Pos != y.Pos ? x.Pos < y.Pos : x.Kind < y.Kind; });
  QAddrRanges Out;
  // Depths count the ranges open at the sweep position, so overlaps within A or within B need no
  // merge first. A {0x100, 0x100} minus B {0x140, 0x40} leaves {0x100, 0x40} and {0x180, 0x80}.
  int DepthA = 0;
  int DepthB = 0;
  bool Inside = false;
  U64 OpenStart = 0;
  for (const EDGE& e : Edges) {
    switch (e.Kind) {
      case 0: ++DepthA; break;
      case 1: --DepthA; break;
      case 2: ++DepthB; break;
      default: --DepthB; break;
    }
    const bool Now = DepthA > 0 && DepthB == 0;
    if (Now && !Inside) {
      OpenStart = e.Pos;
    } else if (!Now && Inside && e.Pos > OpenStart) {
      Out.append({OpenStart, e.Pos - OpenStart});
    }
    Inside = Now;
  }
  return Out;
}

void UTIL_AddToBytes(QByteArray& Value, U64 Addend, int Size) {
  if (Size < 1 || Size > 8) {
    Value.clear();
    return;
  }
  // Missing bytes count as 0, and the result has exactly Size bytes. A carry out of the last byte
  // is dropped: FF FF plus 1 gives 00 00.
  U64 v = 0;
  for (int i = 0; i < Size; ++i) {
    const U64 b = i < Value.size() ? static_cast<U8>(Value[i]) : 0;
    v |= b << (8 * i);
  }
  v += Addend;
  QByteArray Out(Size, '\0');
  for (int i = 0; i < Size; ++i) Out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  Value = Out;
}

QList<U64> UTIL_VariantsToU64List(const QList<QVariant>& Values) {
  QList<U64> Out;
  Out.reserve(Values.size());
  for (const QVariant& v : Values) {
    bool Ok = false;
    const U64 x = v.toULongLong(&Ok);
    // A value that does not convert becomes 0, which keeps the indexes in step with the input.
    Out.append(Ok ? x : 0);
  }
  return Out;
}
