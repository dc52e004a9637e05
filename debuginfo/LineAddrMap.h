#pragma once
// The code addresses of source lines: several addresses per line key, for a
// million pairs built at once. The line map hands its pairs over in bulk
// (AddBulk) and then calls Seal(), which groups them by key into three flat
// arrays: the sorted keys, where each key's addresses start, and the
// addresses (4 bytes a pair where addresses fit in 32 bits, 8 otherwise,
// and about 12 bytes a key; no hash slots). Pairs entered one by one
// afterwards (Insert) go to a small CMultiMap and are answered at once.
//
// While they wait for Seal(), pairs take 8 bytes each where the caller
// said how large the keys' upper halves (the files) get and the pair fits:
// the key's two halves and the address packed into one number that sorts
// as the pair does. From the first pair that does not fit on, they take 16.
//
// The addresses of a key come in no particular order.

#include <QList>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "base/LargePages.h"
#include "base/Types.h"
#include "debuginfo/AddrArray.h"
#include "debuginfo/MultiMap.h"

template <typename H = std::hash<U64>>
class CLineAddrMap {
 public:
  // A pair that is answered only after the next Seal().
  void AddBulk(U64 Key, U64 Value) {
    if (m_PackLowBits != 0) {
      const U32 High = static_cast<U32>(Key >> 32);
      const U64 Low = Key & 0xFFFFFFFFull;
      if (High != m_LastHigh) {
        const auto It = std::lower_bound(m_PackHighs.begin(), m_PackHighs.end(), High);
        m_LastHigh = High;
        m_LastRank = It != m_PackHighs.end() && *It == High ? static_cast<U64>(It - m_PackHighs.begin()) : NONE;
      }
      if (m_LastRank != NONE && (Low >> m_PackLowBits) == 0 && Value <= 0xFFFFFFFFull) {
        m_Packed.push_back((((m_LastRank << m_PackLowBits) | Low) << 32) | Value);
        return;
      }
      UnpackBulk();
    }
    m_Bulk.push_back({Key, Value});
  }
  // Makes room for about n pairs handed over in bulk. KeyHighs, when
  // given, are the upper halves that the keys to come may have, ascending
  // and each once: pairs then wait in 8 bytes while they fit, the upper half
  // kept as its rank among these.
  void ReserveValues(size_t n, std::vector<U32> KeyHighs = {}) {
    const unsigned RankBits = KeyHighs.empty() ? 32 : static_cast<unsigned>(std::bit_width(KeyHighs.size() - 1));
    if (m_Bulk.empty() && m_Packed.empty() && m_Keys.empty() && RankBits <= 32 - kMinPackedLowBits) {
      m_PackLowBits = 32 - RankBits;
      m_PackHighs = std::move(KeyHighs);
      m_LastHigh = m_PackHighs.front();
      m_LastRank = 0;
      m_Packed.reserve(n);
    } else {
      UnpackBulk();
      m_Bulk.reserve(n);
    }
  }
  // Groups the pairs handed over in bulk with those sealed before.
  void Seal() {
    if (!m_Packed.empty() && m_Keys.empty()) {
      SealPacked();
      return;
    }
    UnpackBulk();
    if (m_Bulk.empty()) return;
    for (size_t k = 0; k < m_Keys.size(); ++k) {
      for (U32 i = m_Start[k]; i < m_Start[k + 1]; ++i) m_Bulk.push_back({m_Keys[k], m_Values[i]});
    }
    std::sort(m_Bulk.begin(), m_Bulk.end(),
              [](const PAIR& a, const PAIR& b) { return a.Key != b.Key ? a.Key < b.Key : a.Value < b.Value; });
    Group(
        m_Bulk.size(), [&](size_t i) { return m_Bulk[i].Key; }, [&](size_t i) { return m_Bulk[i].Key; },
        [&](size_t i) { return m_Bulk[i].Value; }, [&](size_t i) { Discard(m_Bulk, i); });
    BULK().swap(m_Bulk);
  }

  // The lines of one file that pairs handed to SealReplayed may have.
  struct KEY_SPAN {
    U32 High;    // the keys' upper half
    U32 MinLow;  // the least and the greatest lower half among its keys
    U32 MaxLow;
  };
  // Seals, when nothing was handed over before, the pairs that Replay(Fn)
  // hands to Fn(Key, Value): the same NumPairs pairs in the same order each
  // time it is called, every key's upper half among Spans (ascending by High)
  // and its lower half within that span, no value above MaxValue. The pairs
  // need not wait in memory: one call counts the pairs of each key and a
  // second puts each value in its place. Replay(Fn, IsLast) hands Fn every
  // pair; IsLast tells the call after which the pairs are not asked again. Where the spans cover far more lines
  // than there are pairs, or pairs were handed over before, the pairs are
  // handed over in bulk and sealed.
  template <typename R>
  void SealReplayed(const std::vector<KEY_SPAN>& Spans, size_t NumPairs, U64 MaxValue, R Replay) {
    U64 Slots = 0;
    for (const KEY_SPAN& k : Spans) Slots += U64{k.MaxLow} - k.MinLow + 1;
    const bool Fresh = m_Bulk.empty() && m_Packed.empty() && m_Keys.empty();
    if (!Fresh || NumPairs == 0 || NumPairs >= (U64{1} << 32) || Slots > 2 * U64{NumPairs} + kSpareSlots) {
      std::vector<U32> Highs;
      Highs.reserve(Spans.size());
      for (const KEY_SPAN& k : Spans) Highs.push_back(k.High);
      if (Fresh) ReserveValues(NumPairs, std::move(Highs));
      Replay([this](U64 Key, U64 Value) { AddBulk(Key, Value); }, true);
      Seal();
      return;
    }
    // Slot of a key: Base[span] + its lower half - MinLow, spans in key order.
    std::vector<U64> Base(Spans.size());
    U64 Next = 0;
    for (size_t k = 0; k < Spans.size(); ++k) {
      Base[k] = Next - Spans[k].MinLow;
      Next += U64{Spans[k].MaxLow} - Spans[k].MinLow + 1;
    }
    size_t LastSpan = 0;
    auto SlotOf = [&](U64 Key) {
      const U32 High = static_cast<U32>(Key >> 32);
      if (Spans[LastSpan].High != High) {
        const auto It = std::lower_bound(Spans.begin(), Spans.end(), High,
                                         [](const KEY_SPAN& k, U32 h) { return k.High < h; });
        LastSpan = static_cast<size_t>(It - Spans.begin());
      }
      return static_cast<size_t>(Base[LastSpan] + static_cast<U32>(Key));
    };
    // Counts, then where each slot's values start.
    std::vector<U32, CLargePageAllocator<U32>> Place(static_cast<size_t>(Slots), 0);
    Replay([&](U64 Key, U64) { ++Place[SlotOf(Key)]; }, false);
    KEYS Keys;
    STARTS Start;
    size_t NumKeys = 0;
    for (const U32 c : Place) NumKeys += c != 0 ? 1 : 0;
    Keys.reserve(NumKeys);
    Start.reserve(NumKeys + 1);
    U32 At = 0;
    size_t Slot = 0;
    for (size_t k = 0; k < Spans.size(); ++k) {
      for (U64 Low = Spans[k].MinLow; Low <= Spans[k].MaxLow; ++Low, ++Slot) {
        const U32 Count = Place[Slot];
        if (Count == 0) continue;
        Keys.push_back((static_cast<U64>(Spans[k].High) << 32) | Low);
        Start.push_back(At);
        Place[Slot] = At;
        At += Count;
      }
    }
    Start.push_back(At);
    CAddrArray Values;
    Values.Resize(At, MaxValue > 0xFFFFFFFFull);
    Replay([&](U64 Key, U64 Value) { Values.Set(Place[SlotOf(Key)]++, Value); }, true);
    decltype(Place)().swap(Place);
    // Each key's addresses in ascending order, as Seal() leaves them.
    for (size_t k = 0; k < Keys.size(); ++k) Values.SortRange(Start[k], Start[k + 1]);
    Adopt(std::move(Keys), std::move(Start), std::move(Values));
  }

  void Insert(U64 Key, U64 Value) {
    if (!Contains(Key)) ++m_NumKeys;
    m_More.Insert(Key, Value);
  }
  bool Contains(U64 Key) const { return Find(Key) != NONE || m_More.Contains(Key); }
  size_t Count(U64 Key) const {
    const size_t k = Find(Key);
    return (k == NONE ? 0 : m_Start[k + 1] - m_Start[k]) + m_More.Count(Key);
  }
  // Calls Fn(address) for each address of a key; false when it has none.
  template <typename F>
  bool ForEachValue(U64 Key, F Fn) const {
    const size_t k = Find(Key);
    if (k != NONE) {
      for (U32 i = m_Start[k]; i < m_Start[k + 1]; ++i) Fn(m_Values[i]);
    }
    return m_More.ForEachValue(Key, Fn) || k != NONE;
  }
  QList<U64> Values(U64 Key) const {
    QList<U64> Out;
    Out.reserve(static_cast<qsizetype>(Count(Key)));
    ForEachValue(Key, [&](U64 a) { Out.append(a); });
    return Out;
  }
  // All pairs, key by key.
  template <typename F>
  void ForEach(F Fn) const {
    for (size_t k = 0; k < m_Keys.size(); ++k) {
      for (U32 i = m_Start[k]; i < m_Start[k + 1]; ++i) Fn(m_Keys[k], m_Values[i]);
    }
    m_More.ForEach(Fn);
  }
  bool IsEmpty() const { return m_NumKeys == 0; }
  size_t NumKeys() const { return m_NumKeys; }
  void Clear() { *this = CLineAddrMap{}; }

 private:
  static constexpr size_t NONE = ~size_t{0};
  struct PAIR {
    U64 Key;
    U64 Value;
  };
  using BULK = std::vector<PAIR, CLargePageAllocator<PAIR>>;
  using KEYS = std::vector<U64, CLargePageAllocator<U64>>;
  using STARTS = std::vector<U32, CLargePageAllocator<U32>>;

  // Fewer bits than this for the lower half of the keys (the lines) leave
  // the pairs unpacked.
  static constexpr unsigned kMinPackedLowBits = 16;
  // Slots of SealReplayed's counts beyond two for each pair: lines that no
  // pair names cost little up to this many.
  static constexpr U64 kSpareSlots = U64{1} << 16;

  // Moves the packed pairs over to the 16-byte ones; packs no more pairs.
  void UnpackBulk() {
    if (m_PackLowBits == 0) return;
    m_Bulk.reserve(std::max(m_Bulk.size() + m_Packed.size(), m_Packed.capacity()));
    for (const U64 p : m_Packed) m_Bulk.push_back({UnpackKey(p), p & 0xFFFFFFFFull});
    PACKED().swap(m_Packed);
    m_PackLowBits = 0;
    std::vector<U32>().swap(m_PackHighs);
  }
  U64 UnpackKey(U64 p) const {
    const U64 Key = p >> 32;
    return (static_cast<U64>(m_PackHighs[Key >> m_PackLowBits]) << 32) | (Key & ((U64{1} << m_PackLowBits) - 1));
  }
  // Seal() of packed pairs when nothing was sealed before: they sort as
  // plain numbers, by key and then by address.
  void SealPacked() {
    std::sort(m_Packed.begin(), m_Packed.end());
    Group(
        m_Packed.size(), [&](size_t i) { return m_Packed[i] >> 32; }, [&](size_t i) { return UnpackKey(m_Packed[i]); },
        [&](size_t i) { return m_Packed[i] & 0xFFFFFFFFull; }, [&](size_t i) { Discard(m_Packed, i); });
    PACKED().swap(m_Packed);
    m_PackLowBits = 0;
    std::vector<U32>().swap(m_PackHighs);
  }
  // Pairs read between two hand-backs of a waiting list's pages.
  static constexpr size_t kDiscardStride = size_t{1} << 18;
  // Hands back the pages of the kDiscardStride pairs before pair n of a large
  // waiting list, which have been read: the sealed arrays grow as the list
  // shrinks, so that sealing needs little more memory than the list itself.
  template <typename LIST>
  static void Discard(LIST& List, size_t n) {
    using T = typename LIST::value_type;
    if (List.capacity() * sizeof(T) < LARGE_PAGE_BYTES || n < kDiscardStride) return;
    LARGE_Discard(List.data() + (n - kDiscardStride), kDiscardStride * sizeof(T));
  }

  // Makes the sealed arrays of n pairs sorted by key and then address: pair i
  // is (KeyOf(i), ValueOf(i)), and its key is the one of the pair before it
  // when their Tokens are equal. Read(i) is told, every kDiscardStride pairs,
  // that the pairs before i have been read.
  template <typename T, typename K, typename V, typename R>
  void Group(size_t n, T TokenOf, K KeyOf, V ValueOf, R Read) {
    size_t NumKeys = 0;
    for (size_t i = 0; i < n; ++i) NumKeys += (i == 0 || TokenOf(i) != TokenOf(i - 1)) ? 1 : 0;
    KEYS Keys;
    STARTS Start;
    CAddrArray Values;
    Keys.reserve(NumKeys);
    Start.reserve(NumKeys + 1);
    Values.reserve(n);
    U64 Token = 0;
    for (size_t i = 0; i < n; ++i) {
      const U64 t = TokenOf(i);
      if (i == 0 || t != Token) {
        Token = t;
        Keys.push_back(KeyOf(i));
        Start.push_back(static_cast<U32>(i));
      }
      Values.push_back(ValueOf(i));
      if ((i + 1) % kDiscardStride == 0) Read(i + 1);
    }
    Start.push_back(static_cast<U32>(n));
    Adopt(std::move(Keys), std::move(Start), std::move(Values));
  }

  // Takes sealed arrays as the table's, with the count of keys among them and
  // the pairs held beside them.
  void Adopt(KEYS&& Keys, STARTS&& Start, CAddrArray&& Values) {
    m_Keys = std::move(Keys);
    m_Start = std::move(Start);
    m_Values = std::move(Values);
    m_NumKeys = m_Keys.size();
    m_More.ForEachKey([&](U64 Key) { m_NumKeys += Find(Key) == NONE ? 1 : 0; });
  }

  size_t Find(U64 Key) const {
    const auto It = std::lower_bound(m_Keys.begin(), m_Keys.end(), Key);
    return It != m_Keys.end() && *It == Key ? static_cast<size_t>(It - m_Keys.begin()) : NONE;
  }

  using PACKED = std::vector<U64, CLargePageAllocator<U64>>;

  BULK m_Bulk;
  PACKED m_Packed;           // pairs packed while they fit
  unsigned m_PackLowBits = 0;  // bits of a packed key's lower half; 0 while not packing
  std::vector<U32> m_PackHighs;  // the upper halves that pack, ascending
  U32 m_LastHigh = 0;            // the upper half packed last, and its rank (NONE: none)
  U64 m_LastRank = 0;
  KEYS m_Keys;      // ascending
  STARTS m_Start;   // where each key's addresses start in m_Values, and the end
  CAddrArray m_Values;
  CMultiMap<U64, U64, H> m_More;
  size_t m_NumKeys = 0;
};
