#pragma once
// A compact table from section offsets to pointers: open addressing with
// linear probing over one flat array, growing by doubling, each offset's
// home slot being the offset modulo the table size. Costs a few bytes
// per entry instead of one slot per byte of the section; absent offsets
// answer null. Entries are never removed one by one, only all at once. The
// slots of a large table lie on huge pages and start zero-filled by the
// system.

#include "base/LargePages.h"
#include "base/Types.h"

#include <new>
#include <utility>

template <typename T>
class COffsetMap {
 public:
  COffsetMap() = default;
  ~COffsetMap() { Clear(); }
  COffsetMap(COffsetMap&& o) noexcept
      : m_Slots(std::exchange(o.m_Slots, nullptr)), m_Mask(std::exchange(o.m_Mask, 0)), m_Count(std::exchange(o.m_Count, 0)) {}
  COffsetMap& operator=(COffsetMap&& o) noexcept {
    if (this != &o) {
      Clear();
      m_Slots = std::exchange(o.m_Slots, nullptr);
      m_Mask = std::exchange(o.m_Mask, 0);
      m_Count = std::exchange(o.m_Count, 0);
    }
    return *this;
  }
  COffsetMap(const COffsetMap&) = delete;
  COffsetMap& operator=(const COffsetMap&) = delete;

  // The entry of an offset, null when there is none.
  T* Find(U64 Offset) const {
    if (!m_Slots) return nullptr;
    const U64 Key = Offset + 1;
    for (size_t i = Hash(Key) & m_Mask;; i = (i + 1) & m_Mask) {
      const SLOT& s = m_Slots[i];
      if (s.Key == Key) return s.Value;
      if (s.Key == 0) return nullptr;
    }
  }
  // The place of an offset's entry, made (null) when missing; valid until
  // the next insertion.
  T*& Slot(U64 Offset) {
    if ((m_Count + 1) * 4 > Capacity() * 3) Resize(Capacity() ? 2 * Capacity() : 1024);
    const U64 Key = Offset + 1;
    for (size_t i = Hash(Key) & m_Mask;; i = (i + 1) & m_Mask) {
      SLOT& s = m_Slots[i];
      if (s.Key == Key) return s.Value;
      if (s.Key == 0) {
        s.Key = Key;
        ++m_Count;
        return s.Value;
      }
    }
  }
  size_t Size() const { return m_Count; }
  // Calls Fn(offset, value) for every entry, in no particular order.
  template <typename F>
  void ForEach(F Fn) const {
    for (size_t i = 0; m_Slots && i < Capacity(); ++i) {
      if (m_Slots[i].Key) Fn(m_Slots[i].Key - 1, m_Slots[i].Value);
    }
  }
  void Clear() {
    LARGE_Free(m_Slots, Capacity() * sizeof(SLOT));
    m_Slots = nullptr;
    m_Mask = 0;
    m_Count = 0;
  }
  // Makes room for about n entries without growing on the way, in one step.
  void Reserve(size_t n) {
    size_t Cap = Capacity() ? Capacity() : 1024;
    while ((n + 1) * 4 > Cap * 3) Cap *= 2;
    if (Cap != Capacity()) Resize(Cap);
  }

 private:
  struct SLOT {
    U64 Key;   // offset + 1; 0 for a free slot
    T* Value;
  };
  size_t Capacity() const { return m_Slots ? m_Mask + 1 : 0; }
  // The offset itself: entries are mostly met in offset order, so
  // neighbouring entries share cache lines and pages instead of landing all
  // over a table of many megabytes. Distinct offsets never share a home
  // slot, so densely packed entries build no long runs.
  static size_t Hash(U64 k) { return static_cast<size_t>(k); }
  void Resize(size_t NewCap) {
    const size_t OldCap = Capacity();
    SLOT* Old = m_Slots;
    SLOT* New = static_cast<SLOT*>(LARGE_Alloc(NewCap * sizeof(SLOT)));  // zero: every slot free
    if (!New) throw std::bad_alloc();
    m_Slots = New;
    m_Mask = NewCap - 1;
    for (size_t j = 0; Old && j < OldCap; ++j) {
      if (!Old[j].Key) continue;
      size_t i = Hash(Old[j].Key) & m_Mask;
      while (m_Slots[i].Key) i = (i + 1) & m_Mask;
      m_Slots[i] = Old[j];
    }
    LARGE_Free(Old, OldCap * sizeof(SLOT));
  }

  SLOT* m_Slots = nullptr;
  size_t m_Mask = 0;
  size_t m_Count = 0;
};
