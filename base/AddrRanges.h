#pragma once
// Target address ranges {start, size} and the operations that several
// subsystems share on lists of them: merging, subtracting, intersecting and
// converting to plain arrays; plus small value helpers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QVariant>

#include "base/Types.h"

// Covers start <= a < end, where end is start + size saturated at all ones.
// {0, 0} means no range.
struct CAddrRange {
  U64 Start = 0;
  U64 Size = 0;

  U64 End() const { return Start + Size < Start ? ~0ull : Start + Size; }
  bool Contains(U64 a) const { return a >= Start && a < End(); }
  bool IsEmpty() const { return Start == 0 && Size == 0; }
  bool operator==(const CAddrRange& r) const { return Start == r.Start && Size == r.Size; }
  bool operator!=(const CAddrRange& r) const { return !(*this == r); }
  // Ordered by start, then by size.
  bool operator<(const CAddrRange& r) const { return Start != r.Start ? Start < r.Start : Size < r.Size; }
};
using QAddrRanges = QList<CAddrRange>;

// The address after Addr in a walk up to End (exclusive) by steps of Step: Addr + Step, or
// End where that step would reach or pass End, also where it would pass the top of the
// address space (an end there is kept as all ones). A walk
// "for (a = Start; a < End; a = UTIL_StepAddr(a, Step, End))" thus ends after the last
// address before End instead of starting again at 0.
inline U64 UTIL_StepAddr(U64 Addr, U64 Step, U64 End) { return Addr < End && Step < End - Addr ? Addr + Step : End; }

Q_DECLARE_METATYPE(CAddrRange)
Q_DECLARE_METATYPE(QAddrRanges)

// Registers both with the meta-type system under their names.
void UTIL_RegisterAddrRangeTypes();

struct ADDR_PAIR {
  U64 Start;
  U64 End;
};

// Pairs {start, saturated end} in list order, allocated with malloc (the
// caller frees); the count of pairs.
int UTIL_RangesToArray(const QAddrRanges& Ranges, ADDR_PAIR** ppArray);
// Overlap of two ranges (a size of 0 counts as 1); false when they do not overlap.
bool UTIL_IntersectRanges(U64 StartA, U64 SizeA, U64 StartB, U64 SizeB, U64* pOffsetInA, U64* pOffsetInB,
                          U64* pLength);
// Sorts and joins ranges whose start lies at most Gap behind the current end.
void UTIL_MergeAddressRanges(QAddrRanges& Ranges, U64 Gap);
// The parts of the ranges of A that no range of B covers.
QAddrRanges UTIL_SubtractAddressRanges(const QAddrRanges& A, const QAddrRanges& B);
// Adds Addend to the little-endian number in the first Size bytes (1 to 8).
void UTIL_AddToBytes(QByteArray& Value, U64 Addend, int Size);
QList<U64> UTIL_VariantsToU64List(const QList<QVariant>& Values);

template <typename K>
void UTIL_IncrementHashValues(QHash<K, int>& Hash) {
  for (auto it = Hash.begin(); it != Hash.end(); ++it) ++it.value();
}
