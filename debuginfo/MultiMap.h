#pragma once
// A table mapping one key to several values, flat: the keys lie in one
// open-addressed array (linear probing, deletion by shifting back), the
// values in one pool where each value links to the one entered before it
// under the same key. No allocation per key or per value, so that tables of
// a million entries build fast and stay small; large tables lie on huge
// pages.
//
// Values() answers the values of a key newest first: the value inserted last
// comes first.

#include <QList>

#include "base/LargePages.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <typename K, typename V, typename H = std::hash<K>>
class CMultiMap {
 public:
  void Insert(const K& Key, const V& Value) {
    SLOT& s = FindOrAdd(Key);
    m_Pool.push_back({Value, s.Head});
    s.Head = static_cast<uint32_t>(m_Pool.size());
    ++s.Count;
  }
  bool Contains(const K& Key) const { return Find(Key) != nullptr; }
  QList<V> Values(const K& Key) const {
    QList<V> Out;
    const SLOT* s = Find(Key);
    if (!s) return Out;
    Out.reserve(static_cast<qsizetype>(s->Count));
    for (uint32_t i = s->Head; i; i = m_Pool[i - 1].Older) Out.append(m_Pool[i - 1].Value);
    return Out;
  }
  // Calls Fn(value) for each value of a key, newest first; false when the
  // key is absent.
  template <typename F>
  bool ForEachValue(const K& Key, F Fn) const {
    const SLOT* s = Find(Key);
    if (!s) return false;
    for (uint32_t i = s->Head; i; i = m_Pool[i - 1].Older) Fn(m_Pool[i - 1].Value);
    return true;
  }
  // The value inserted last / first; Fallback when the key is absent.
  V Newest(const K& Key, const V& Fallback) const {
    const SLOT* s = Find(Key);
    return s ? m_Pool[s->Head - 1].Value : Fallback;
  }
  V Oldest(const K& Key, const V& Fallback) const {
    const SLOT* s = Find(Key);
    if (!s) return Fallback;
    uint32_t i = s->Head;
    while (m_Pool[i - 1].Older) i = m_Pool[i - 1].Older;
    return m_Pool[i - 1].Value;
  }
  size_t Count(const K& Key) const {
    const SLOT* s = Find(Key);
    return s ? s->Count : 0;
  }
  // All values in insertion order, key by key.
  template <typename F>
  void ForEach(F Fn) const {
    std::vector<uint32_t> Chain;
    for (const SLOT& s : m_Slots) {
      if (!s.Count) continue;
      Chain.clear();
      for (uint32_t i = s.Head; i; i = m_Pool[i - 1].Older) Chain.push_back(i);
      for (auto i = Chain.rbegin(); i != Chain.rend(); ++i) Fn(s.Key, m_Pool[*i - 1].Value);
    }
  }
  // Calls Fn(key) for each key.
  template <typename F>
  void ForEachKey(F Fn) const {
    for (const SLOT& s : m_Slots) {
      if (s.Count) Fn(s.Key);
    }
  }
  void Erase(const K& Key) {
    SLOT* s = Find(Key);
    if (s) RemoveSlot(static_cast<size_t>(s - m_Slots.data()));
  }
  // Removes the newest occurrence of a value under a key.
  void Remove(const K& Key, const V& Value) {
    SLOT* s = Find(Key);
    if (!s) return;
    uint32_t* pLink = &s->Head;
    for (uint32_t i = s->Head; i; pLink = &m_Pool[i - 1].Older, i = *pLink) {
      if (m_Pool[i - 1].Value == Value) {
        *pLink = m_Pool[i - 1].Older;
        if (--s->Count == 0) RemoveSlot(static_cast<size_t>(s - m_Slots.data()));
        return;
      }
    }
  }
  bool IsEmpty() const { return m_NumKeys == 0; }
  size_t NumKeys() const { return m_NumKeys; }
  // Values entered since the table was cleared (removed ones included).
  size_t NumValues() const { return m_Pool.size(); }
  void Clear() {
    SLOTS().swap(m_Slots);
    POOL().swap(m_Pool);
    m_NumKeys = 0;
  }
  // Makes room for about n keys and n values.
  void Reserve(size_t n) {
    size_t Cap = m_Slots.empty() ? 16 : m_Slots.size();
    while (n * 4 >= Cap * 3) Cap *= 2;
    if (Cap != m_Slots.size()) Rehash(Cap);
    m_Pool.reserve(n);
  }
  // Makes room for about n values (however many keys they have).
  void ReserveValues(size_t n) { m_Pool.reserve(n); }

 private:
  struct SLOT {
    K Key{};
    uint32_t Head = 0;   // newest value in the pool, 1-based
    uint32_t Count = 0;  // 0 for a free slot
  };
  struct ENTRY {
    V Value;
    uint32_t Older;  // the value entered before it under the same key, 1-based; 0 none
  };

  size_t Home(const K& Key) const {
    uint64_t h = static_cast<uint64_t>(H()(Key));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<size_t>(h) & (m_Slots.size() - 1);
  }
  const SLOT* Find(const K& Key) const {
    if (m_NumKeys == 0) return nullptr;
    const size_t Mask = m_Slots.size() - 1;
    for (size_t i = Home(Key);; i = (i + 1) & Mask) {
      const SLOT& s = m_Slots[i];
      if (!s.Count) return nullptr;
      if (s.Key == Key) return &s;
    }
  }
  SLOT* Find(const K& Key) { return const_cast<SLOT*>(static_cast<const CMultiMap*>(this)->Find(Key)); }
  SLOT& FindOrAdd(const K& Key) {
    if (SLOT* s = Find(Key)) return *s;
    if ((m_NumKeys + 1) * 4 >= m_Slots.size() * 3) Rehash(m_Slots.empty() ? 16 : 2 * m_Slots.size());
    const size_t Mask = m_Slots.size() - 1;
    size_t i = Home(Key);
    while (m_Slots[i].Count) i = (i + 1) & Mask;
    ++m_NumKeys;
    m_Slots[i].Key = Key;
    return m_Slots[i];
  }
  void Rehash(size_t Cap) {
    SLOTS Old(Cap);
    Old.swap(m_Slots);
    const size_t Mask = Cap - 1;
    for (SLOT& s : Old) {
      if (!s.Count) continue;
      size_t i = Home(s.Key);
      while (m_Slots[i].Count) i = (i + 1) & Mask;
      m_Slots[i] = std::move(s);
    }
  }
  // Frees a slot and shifts the slots that follow into place; the key's
  // values stay in the pool unreferenced until the table is cleared.
  void RemoveSlot(size_t i) {
    const size_t Mask = m_Slots.size() - 1;
    for (size_t j = (i + 1) & Mask; m_Slots[j].Count; j = (j + 1) & Mask) {
      const size_t h = Home(m_Slots[j].Key);
      if (((j - h) & Mask) >= ((j - i) & Mask)) {
        m_Slots[i] = std::move(m_Slots[j]);
        i = j;
      }
    }
    m_Slots[i] = SLOT{};
    --m_NumKeys;
  }

  using SLOTS = std::vector<SLOT, CLargePageAllocator<SLOT>>;
  using POOL = std::vector<ENTRY, CLargePageAllocator<ENTRY>>;
  SLOTS m_Slots;  // a power of two in size, or empty
  POOL m_Pool;
  size_t m_NumKeys = 0;
};
