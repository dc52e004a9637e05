#pragma once
// The code addresses of source lines: several addresses per line key, for a
// million pairs built at once. The line map hands its pairs over in bulk
// (AddBulk) and then calls Seal(), which groups them by key into three flat
// arrays: the sorted keys, where each key's addresses start, and the
// addresses (4 bytes a pair where addresses fit in 32 bits, 8 otherwise,
// and about 12 bytes a key; no hash slots). Pairs entered one by one
// afterwards (Insert) go to a small CMultiMap and are answered at once.
//
// The addresses of a key come in no particular order.

#include <QList>

#include <algorithm>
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
  void AddBulk(U64 Key, U64 Value) { m_Bulk.push_back({Key, Value}); }
  // Makes room for about n pairs handed over in bulk.
  void ReserveValues(size_t n) { m_Bulk.reserve(n); }
  // Groups the pairs handed over in bulk with those sealed before.
  void Seal() {
    if (m_Bulk.empty()) return;
    for (size_t k = 0; k < m_Keys.size(); ++k) {
      for (U32 i = m_Start[k]; i < m_Start[k + 1]; ++i) m_Bulk.push_back({m_Keys[k], m_Values[i]});
    }
    std::sort(m_Bulk.begin(), m_Bulk.end(),
              [](const PAIR& a, const PAIR& b) { return a.Key != b.Key ? a.Key < b.Key : a.Value < b.Value; });
    size_t NumKeys = 0;
    for (size_t i = 0; i < m_Bulk.size(); ++i) NumKeys += (i == 0 || m_Bulk[i].Key != m_Bulk[i - 1].Key) ? 1 : 0;
    KEYS Keys;
    STARTS Start;
    CAddrArray Values;
    Keys.reserve(NumKeys);
    Start.reserve(NumKeys + 1);
    Values.reserve(m_Bulk.size());
    for (size_t i = 0; i < m_Bulk.size(); ++i) {
      if (i == 0 || m_Bulk[i].Key != m_Bulk[i - 1].Key) {
        Keys.push_back(m_Bulk[i].Key);
        Start.push_back(static_cast<U32>(i));
      }
      Values.push_back(m_Bulk[i].Value);
    }
    Start.push_back(static_cast<U32>(m_Bulk.size()));
    BULK().swap(m_Bulk);
    m_Keys = std::move(Keys);
    m_Start = std::move(Start);
    m_Values = std::move(Values);
    m_NumKeys = m_Keys.size();
    m_More.ForEachKey([&](U64 Key) { m_NumKeys += Find(Key) == NONE ? 1 : 0; });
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

  size_t Find(U64 Key) const {
    const auto It = std::lower_bound(m_Keys.begin(), m_Keys.end(), Key);
    return It != m_Keys.end() && *It == Key ? static_cast<size_t>(It - m_Keys.begin()) : NONE;
  }

  BULK m_Bulk;
  KEYS m_Keys;      // ascending
  STARTS m_Start;   // where each key's addresses start in m_Values, and the end
  CAddrArray m_Values;
  CMultiMap<U64, U64, H> m_More;
  size_t m_NumKeys = 0;
};
