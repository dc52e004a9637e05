#pragma once
// The source locations of code addresses: one or more locations per address,
// answered newest first like CMultiMap, but laid out for a million addresses
// that mostly come in ascending order with one location each.
//
// The first location of each address lies in two sorted parallel arrays
// (address, location): 12 bytes an address where addresses fit in 32 bits
// (16 otherwise) and no hash slots. The arrays keep a location as the slot
// of its file in a table of the files met, its line and its column, packed in
// 8 bytes, or in 4 where the map was told lines, columns and a number of
// files that fit in 32 bits together (8 bytes an address in all). Later
// locations of an address, addresses that arrive below the highest one
// entered, and locations that do not pack (a fourth word, a line or column
// too large for the shape, from 2^24 and 2^20 on at most, a file past the
// slots) wait in a small CMultiMap; Seal()
// merges the addresses below into the arrays. An address whose first
// location does not pack still stands in the address array, marked as
// having its locations in the CMultiMap, so that after Seal() the address
// array lists every address (Keys()). Seal() also indexes the arrays by
// address page, so that a lookup searches a handful of addresses.

#include <QList>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/LargePages.h"
#include "base/Types.h"
#include "debuginfo/AddrArray.h"
#include "debuginfo/AddrPages.h"
#include "debuginfo/MultiMap.h"
#include "debuginfo/SrcLoc.h"

class CAddrLocMap {
 public:
  void Insert(U64 Key, const CSrcLoc& Value) {
    const size_t i = FindFirst(Key);
    LOC Packed = 0;
    if (i != NONE) {
      const bool Erased = IsDead(i) && !m_More.Contains(Key);
      if (Erased) {
        // An erased address entered again: its new first location.
        ++m_NumKeys;
        m_Dead.erase(Key);
        const bool Packs = Pack(Value, &Packed);
        m_Locs.Set(i, Packs ? Packed : m_InMore);
        if (Packs) return;
      }
      m_More.Insert(Key, Value);
      return;
    }
    if (!m_More.Contains(Key)) {
      ++m_NumKeys;
      if (m_Keys.empty() || Key > m_Keys.back()) {
        const bool Packs = Pack(Value, &Packed);
        m_Keys.push_back(Key);
        m_Locs.push_back(Packs ? Packed : m_InMore);
        if (Packs) return;
      }
    }
    m_More.Insert(Key, Value);
  }
  // Insert of an address above every address the map holds or held.
  void Append(U64 Key, const CSrcLoc& Value) {
    ++m_NumKeys;
    LOC Packed = 0;
    const bool Packs = Pack(Value, &Packed);
    m_Keys.push_back(Key);
    m_Locs.push_back(Packs ? Packed : m_InMore);
    if (!Packs) m_More.Insert(Key, Value);
  }
  bool Contains(U64 Key) const { return IsAlive(FindFirst(Key)) || m_More.Contains(Key); }
  size_t Count(U64 Key) const { return (HasFirst(FindFirst(Key)) ? 1 : 0) + m_More.Count(Key); }
  // Calls Fn(location) for each location of an address, newest first; false
  // when the address has none.
  template <typename F>
  bool ForEachValue(U64 Key, F Fn) const {
    const bool Later = m_More.ForEachValue(Key, Fn);
    const size_t i = FindFirst(Key);
    if (!HasFirst(i)) return Later;
    Fn(Unpack(m_Locs[i]));
    return true;
  }
  QList<CSrcLoc> Values(U64 Key) const {
    QList<CSrcLoc> Out;
    ForEachValue(Key, [&](const CSrcLoc& l) { Out.append(l); });
    return Out;
  }
  // The location entered last / first; Fallback when the address has none.
  CSrcLoc Newest(U64 Key, const CSrcLoc& Fallback) const {
    if (m_More.Contains(Key)) return m_More.Newest(Key, Fallback);
    const size_t i = FindFirst(Key);
    return HasFirst(i) ? Unpack(m_Locs[i]) : Fallback;
  }
  CSrcLoc Oldest(U64 Key, const CSrcLoc& Fallback) const {
    const size_t i = FindFirst(Key);
    return HasFirst(i) ? Unpack(m_Locs[i]) : m_More.Oldest(Key, Fallback);
  }
  void Erase(U64 Key) {
    const size_t i = FindFirst(Key);
    const bool Had = IsAlive(i) || m_More.Contains(Key);
    m_More.Erase(Key);
    if (IsAlive(i)) {
      if (i + 1 == m_Keys.size()) {
        m_Keys.pop_back();
        m_Locs.pop_back();
        m_Indexed = std::min(m_Indexed, m_Keys.size());
      } else {
        m_Dead.insert(Key);
      }
    }
    if (Had) --m_NumKeys;
  }
  bool IsEmpty() const { return m_NumKeys == 0; }
  size_t NumKeys() const { return m_NumKeys; }
  // Every address, ascending, right after Seal() (until an address is
  // entered or erased again).
  const CAddrArray& Keys() const { return m_Keys; }
  void Clear() { *this = CAddrLocMap{}; }
  // Makes room for about n addresses. Given, while the map is empty, the
  // greatest line and column and the number of files its locations will
  // have, locations take 4 bytes each where those fit in 32 bits together
  // (any location that does not fit then waits in the CMultiMap).
  void Reserve(size_t n, U32 MaxLine = ~0u, U32 MaxColumn = ~0u, size_t NumFiles = 0) {
    if (m_Keys.empty() && m_More.IsEmpty() && NumFiles != 0) {
      const unsigned Line = std::max(1u, static_cast<unsigned>(std::bit_width(MaxLine)));
      const unsigned Column = std::max(1u, static_cast<unsigned>(std::bit_width(MaxColumn)));
      const unsigned Slot = std::max(1u, static_cast<unsigned>(std::bit_width(NumFiles - 1)));
      if (Line + Column + Slot <= 32) SetShape(Line, Column, 32 - Line - Column);
    }
    m_Keys.reserve(n);
    m_Locs.reserve(n);
  }
  // Gives the files their slots in this order, right after Reserve() while
  // the map is empty, so that maps given the same files pack their locations
  // alike; false when the slots do not hold them all.
  bool SetFiles(const std::vector<U32>& Files) {
    for (const U32 File : Files) {
      if (m_FileSlots.count(File)) continue;
      if ((m_Files.size() >> m_SlotBits) != 0) return false;
      m_FileSlots.emplace(File, static_cast<U32>(m_Files.size()));
      m_Files.push_back(File);
    }
    return true;
  }
  // Takes in what a map given the same shape and files holds, all of whose
  // addresses, held or erased, lie above every address this one holds or
  // held: as though its entries had been made here after this one's. Later
  // is left empty.
  void AppendAbove(CAddrLocMap&& Later) {
    m_Keys.Append(Later.m_Keys);
    m_Locs.Append(Later.m_Locs);
    Later.m_More.ForEach([this](U64 Key, const CSrcLoc& l) { m_More.Insert(Key, l); });
    m_Dead.merge(Later.m_Dead);
    m_NumKeys += Later.m_NumKeys;
    Later.Clear();
  }
  // Moves the addresses that came out of order into the sorted arrays, drops
  // erased ones and indexes the arrays; the answers stay the same.
  void Seal() {
    if (!m_Dead.empty() || m_More.NumKeys() > CountLaterOfFirsts()) Merge();
    Index();
  }

 private:
  static constexpr size_t NONE = ~size_t{0};
  // A location in the arrays: file slot, line and column, from the top bits
  // down, in 64 bits or, where the map was given a shape that fits, 32.
  using LOC = U64;
  class LOCS {
   public:
    bool IsNarrow() const { return m_IsNarrow; }
    void MakeNarrow() { m_IsNarrow = true; }
    LOC operator[](size_t i) const { return m_IsNarrow ? m_Narrow[i] : m_Wide[i]; }
    void Set(size_t i, LOC l) {
      if (m_IsNarrow) {
        m_Narrow[i] = static_cast<U32>(l);
      } else {
        m_Wide[i] = l;
      }
    }
    void push_back(LOC l) {
      if (m_IsNarrow) {
        m_Narrow.push_back(static_cast<U32>(l));
      } else {
        m_Wide.push_back(l);
      }
    }
    void pop_back() {
      if (m_IsNarrow) {
        m_Narrow.pop_back();
      } else {
        m_Wide.pop_back();
      }
    }
    // Appends the locations of another table of the same width.
    void Append(const LOCS& Other) {
      if (m_IsNarrow) {
        m_Narrow.insert(m_Narrow.end(), Other.m_Narrow.begin(), Other.m_Narrow.end());
      } else {
        m_Wide.insert(m_Wide.end(), Other.m_Wide.begin(), Other.m_Wide.end());
      }
    }
    void reserve(size_t n) {
      if (m_IsNarrow) {
        m_Narrow.reserve(n);
      } else {
        m_Wide.reserve(n);
      }
    }

   private:
    bool m_IsNarrow = false;
    std::vector<U32, CLargePageAllocator<U32>> m_Narrow;
    std::vector<U64, CLargePageAllocator<U64>> m_Wide;
  };

  // Locations of 32 bits: the bits of the line and the column, the rest for the file slot.
  void SetShape(unsigned LineBits, unsigned ColumnBits, unsigned SlotBits) {
    m_LineBits = LineBits;
    m_ColumnBits = ColumnBits;
    m_SlotBits = SlotBits;
    m_InMore = 0xFFFFFFFFull;
    m_Locs.MakeNarrow();
  }

  // Packs a location, giving its file a slot when it has none; false when
  // the location does not pack.
  bool Pack(const CSrcLoc& l, LOC* pOut) {
    if (l.Fourth != 0 || (static_cast<U64>(l.Line) >> m_LineBits) != 0 || (static_cast<U64>(l.Column) >> m_ColumnBits) != 0) {
      return false;
    }
    if (m_LastSlot >= m_Files.size() || m_Files[m_LastSlot] != l.File) {
      if (!FindSlot(l.File)) return false;
    }
    *pOut = (static_cast<U64>(m_LastSlot) << (m_LineBits + m_ColumnBits)) | (static_cast<U64>(l.Line) << m_ColumnBits) |
            l.Column;
    return *pOut != m_InMore;
  }
  // Makes the file's slot, given one if it has none, the last slot; false
  // when the slots are all taken.
  bool FindSlot(U32 File) {
    const auto It = m_FileSlots.find(File);
    if (It != m_FileSlots.end()) {
      m_LastSlot = It->second;
      return true;
    }
    if ((m_Files.size() >> m_SlotBits) != 0) return false;
    m_LastSlot = static_cast<U32>(m_Files.size());
    m_Files.push_back(File);
    m_FileSlots.emplace(File, m_LastSlot);
    return true;
  }
  CSrcLoc Unpack(LOC l) const {
    return {m_Files[static_cast<size_t>(l >> (m_LineBits + m_ColumnBits))],
            static_cast<U32>((l >> m_ColumnBits) & ((U64{1} << m_LineBits) - 1)),
            static_cast<U32>(l & ((U64{1} << m_ColumnBits) - 1)), 0};
  }

  bool IsDead(size_t i) const { return !m_Dead.empty() && m_Dead.count(m_Keys[i]) != 0; }
  bool IsAlive(size_t i) const { return i != NONE && !IsDead(i); }
  // Whether the arrays hold the address's first location.
  bool HasFirst(size_t i) const { return IsAlive(i) && m_Locs[i] != m_InMore; }

  // The position of an address in the sorted arrays, NONE when absent.
  size_t FindFirst(U64 Key) const {
    const size_t n = m_Keys.size();
    if (n == 0 || Key > m_Keys[n - 1]) return NONE;
    if (Key == m_Keys[n - 1]) return n - 1;
    size_t Begin = 0;
    size_t End = n;
    const size_t P = std::min(m_Indexed, n);
    if (P != 0 && Key <= m_Keys[P - 1]) {
      if (Key < m_Pages.Low) return NONE;
      const size_t k = m_Pages.PageOf(Key);
      Begin = m_Pages.First[k];
      End = std::min<size_t>(m_Pages.First[k + 1], P);
    } else {
      Begin = P;
    }
    const size_t i = m_Keys.LowerBound(Begin, End, Key);
    return i != End && m_Keys[i] == Key ? i : NONE;
  }

  // How many addresses of the later-locations table also lie in the arrays.
  size_t CountLaterOfFirsts() const {
    size_t n = 0;
    m_More.ForEachKey([&](U64 Key) { n += FindFirst(Key) != NONE ? 1 : 0; });
    return n;
  }

  void Merge() {
    // The later-locations table, oldest first per address, in address order.
    std::vector<std::pair<U64, CSrcLoc>> Later;
    Later.reserve(m_More.NumValues());
    m_More.ForEach([&](U64 Key, const CSrcLoc& l) { Later.emplace_back(Key, l); });
    std::stable_sort(Later.begin(), Later.end(),
                     [](const std::pair<U64, CSrcLoc>& a, const std::pair<U64, CSrcLoc>& b) { return a.first < b.first; });
    CAddrArray Keys;
    LOCS Locs;
    if (m_Locs.IsNarrow()) Locs.MakeNarrow();
    Keys.reserve(m_NumKeys);
    Locs.reserve(m_NumKeys);
    CMultiMap<U64, CSrcLoc> More;
    size_t i = 0;
    size_t j = 0;
    while (i < m_Keys.size() || j < Later.size()) {
      const U64 Key = j == Later.size() || (i < m_Keys.size() && m_Keys[i] <= Later[j].first) ? m_Keys[i] : Later[j].first;
      bool Listed = false;  // the address stands in the new arrays
      if (i < m_Keys.size() && m_Keys[i] == Key) {
        if (!IsDead(i)) {
          Keys.push_back(Key);
          Locs.push_back(m_Locs[i]);
          Listed = true;
        }
        ++i;
      }
      for (; j < Later.size() && Later[j].first == Key; ++j) {
        LOC Packed = 0;
        if (Listed || !Pack(Later[j].second, &Packed)) {
          // A location that the arrays cannot hold came first: the address's
          // locations all stay in m_More.
          More.Insert(Key, Later[j].second);
          if (!Listed) {
            Keys.push_back(Key);
            Locs.push_back(m_InMore);
            Listed = true;
          }
        } else {
          Keys.push_back(Key);
          Locs.push_back(Packed);
          Listed = true;
        }
      }
    }
    m_Keys = std::move(Keys);
    m_Locs = std::move(Locs);
    m_More = std::move(More);
    m_Dead.clear();
    m_Indexed = 0;
  }

  // Indexes the sorted arrays by address page.
  void Index() {
    m_Pages.Build(m_Keys, m_Keys.size());
    m_Indexed = m_Keys.size();
  }

  CAddrArray m_Keys;               // ascending
  LOCS m_Locs;                     // the first location of each
  unsigned m_LineBits = 24;        // the shape of a location in m_Locs
  unsigned m_ColumnBits = 20;
  unsigned m_SlotBits = 20;
  LOC m_InMore = ~LOC{0};          // in m_Locs: the address's locations all wait in m_More
  std::vector<U32> m_Files;        // the file of each slot
  std::unordered_map<U32, U32> m_FileSlots;
  U32 m_LastSlot = 0;              // the slot packed last
  std::unordered_set<U64> m_Dead;  // erased addresses still in the arrays
  CMultiMap<U64, CSrcLoc> m_More;  // later locations, and addresses not in the arrays
  size_t m_NumKeys = 0;
  // The page index of the first m_Indexed addresses.
  size_t m_Indexed = 0;
  ADDR_PAGES m_Pages;
};
