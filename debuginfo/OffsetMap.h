#pragma once
// A compact table from section offsets to pointers: open addressing with
// linear probing over one flat array, growing by doubling. Costs a few bytes
// per entry instead of one slot per byte of the section; absent offsets
// answer null. Entries are never removed one by one, only all at once.

#include "base/Types.h"

#include <memory>
#include <utility>

template <typename T>
class COffsetMap {
 public:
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
    if ((m_Count + 1) * 4 > Capacity() * 3) Grow();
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
    m_Slots.reset();
    m_Mask = 0;
    m_Count = 0;
  }
  // Makes room for about n entries without growing on the way.
  void Reserve(size_t n) {
    while ((n + 1) * 4 > Capacity() * 3) Grow();
  }

 private:
  struct SLOT {
    U64 Key;   // offset + 1; 0 for a free slot
    T* Value;
  };
  size_t Capacity() const { return m_Slots ? m_Mask + 1 : 0; }
  static size_t Hash(U64 k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<size_t>(k);
  }
  void Grow() {
    const size_t OldCap = Capacity();
    const size_t NewCap = OldCap ? 2 * OldCap : 1024;
    std::unique_ptr<SLOT[]> Old = std::move(m_Slots);
    m_Slots.reset(new SLOT[NewCap]());
    m_Mask = NewCap - 1;
    for (size_t j = 0; Old && j < OldCap; ++j) {
      if (!Old[j].Key) continue;
      size_t i = Hash(Old[j].Key) & m_Mask;
      while (m_Slots[i].Key) i = (i + 1) & m_Mask;
      m_Slots[i] = Old[j];
    }
  }

  std::unique_ptr<SLOT[]> m_Slots;
  size_t m_Mask = 0;
  size_t m_Count = 0;
};
