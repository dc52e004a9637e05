#pragma once
// A compact table from section offsets to plain records that it owns:
// open addressing with linear probing over one flat array of 8-byte slots
// (the offset and the record's number), growing by doubling, each offset's
// home slot being the offset modulo the table size. The records lie in
// chunks that never move, so a record's address stays valid until Clear.
// Costs a few bytes per entry instead of one slot per byte of the section;
// absent offsets answer null. Entries are never removed one by one, only
// all at once. Large slot arrays and record chunks lie on huge pages and
// start zero-filled by the system. Offsets from 2^32 - 1 up have no entry.

#include "base/LargePages.h"
#include "base/Types.h"

#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class COffsetMap {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "records start as zero bytes");

 public:
  COffsetMap() = default;
  ~COffsetMap() { Clear(); }
  COffsetMap(COffsetMap&& o) noexcept
      : m_Slots(std::exchange(o.m_Slots, nullptr)),
        m_Mask(std::exchange(o.m_Mask, 0)),
        m_Count(std::exchange(o.m_Count, 0)),
        m_Chunks(std::move(o.m_Chunks)) {
    o.m_Chunks.clear();
  }
  COffsetMap& operator=(COffsetMap&& o) noexcept {
    if (this != &o) {
      Clear();
      m_Slots = std::exchange(o.m_Slots, nullptr);
      m_Mask = std::exchange(o.m_Mask, 0);
      m_Count = std::exchange(o.m_Count, 0);
      m_Chunks = std::move(o.m_Chunks);
      o.m_Chunks.clear();
    }
    return *this;
  }
  COffsetMap(const COffsetMap&) = delete;
  COffsetMap& operator=(const COffsetMap&) = delete;

  // The record of an offset, null when there is none.
  T* Find(U64 Offset) const {
    if (!m_Slots || Offset >= kNoKey) return nullptr;
    const U32 Key = static_cast<U32>(Offset + 1);
    for (size_t i = Key & m_Mask;; i = (i + 1) & m_Mask) {
      const SLOT& s = m_Slots[i];
      if (s.Key == Key) return Record(s.Index);
      if (s.Key == 0) return nullptr;
    }
  }
  // The record of an offset, made (zero-filled) when missing; null for an
  // offset the table cannot hold. Throws std::bad_alloc when memory runs out.
  T* FindOrAdd(U64 Offset) {
    if (Offset >= kNoKey) return nullptr;
    if ((m_Count + 1) * 4 > Capacity() * 3) Resize(Capacity() ? 2 * Capacity() : 1024);
    const U32 Key = static_cast<U32>(Offset + 1);
    for (size_t i = Key & m_Mask;; i = (i + 1) & m_Mask) {
      SLOT& s = m_Slots[i];
      if (s.Key == Key) return Record(s.Index);
      if (s.Key == 0) {
        T* r = NewRecord();  // before the slot is taken: a failure leaves no entry
        s.Key = Key;
        s.Index = static_cast<U32>(m_Count++);
        return r;
      }
    }
  }
  size_t Size() const { return m_Count; }
  // Calls Fn(offset, record) for every entry, in no particular order.
  template <typename F>
  void ForEach(F Fn) const {
    for (size_t i = 0; m_Slots && i < Capacity(); ++i) {
      if (m_Slots[i].Key) Fn(U64{m_Slots[i].Key} - 1, Record(m_Slots[i].Index));
    }
  }
  void Clear() {
    LARGE_Free(m_Slots, Capacity() * sizeof(SLOT));
    m_Slots = nullptr;
    m_Mask = 0;
    m_Count = 0;
    m_Chunks.clear();
  }
  // Makes room for about n entries without growing on the way, in one step.
  void Reserve(size_t n) {
    size_t Cap = Capacity() ? Capacity() : 1024;
    while ((n + 1) * 4 > Cap * 3) Cap *= 2;
    if (Cap != Capacity()) Resize(Cap);
  }
  // Once the entries are in: shrinks the slot array to the least size that
  // holds them, where a Reserve guessed too many.
  void Fit() {
    size_t Cap = 1024;
    while ((m_Count + 1) * 4 > Cap * 3) Cap *= 2;
    if (Cap < Capacity()) Resize(Cap);
  }

 private:
  struct SLOT {
    U32 Key;    // offset + 1; 0 for a free slot
    U32 Index;  // the record's number
  };
  static constexpr U64 kNoKey = 0xFFFFFFFFull;
  // A small first chunk, so that a small program's records take little;
  // then chunks of two whole huge pages.
  static constexpr size_t kFirstChunk = (size_t{256} << 10) / sizeof(T);
  static constexpr size_t kChunk = 2 * LARGE_PAGE_BYTES / sizeof(T);

  size_t Capacity() const { return m_Slots ? m_Mask + 1 : 0; }
  T* Record(U32 Index) const {
    if (Index < kFirstChunk) return reinterpret_cast<T*>(m_Chunks[0].Get()) + Index;
    const size_t j = Index - kFirstChunk;
    return reinterpret_cast<T*>(m_Chunks[1 + j / kChunk].Get()) + j % kChunk;
  }
  // The next record (number m_Count), zero-filled; its chunk is made on first use.
  T* NewRecord() {
    const size_t Index = m_Count;
    const bool First = Index < kFirstChunk;
    const size_t Chunk = First ? 0 : 1 + (Index - kFirstChunk) / kChunk;
    if (Chunk >= m_Chunks.size()) {
      CLargeBlock b((First ? kFirstChunk : kChunk) * sizeof(T));
      if (!b) throw std::bad_alloc();
      m_Chunks.push_back(std::move(b));
    }
    return Record(static_cast<U32>(Index));
  }
  void Resize(size_t NewCap) {
    const size_t OldCap = Capacity();
    SLOT* Old = m_Slots;
    SLOT* New = static_cast<SLOT*>(LARGE_Alloc(NewCap * sizeof(SLOT)));  // zero: every slot free
    if (!New) throw std::bad_alloc();
    m_Slots = New;
    m_Mask = NewCap - 1;
    for (size_t j = 0; Old && j < OldCap; ++j) {
      if (!Old[j].Key) continue;
      size_t i = Old[j].Key & m_Mask;
      while (m_Slots[i].Key) i = (i + 1) & m_Mask;
      m_Slots[i] = Old[j];
    }
    LARGE_Free(Old, OldCap * sizeof(SLOT));
  }

  SLOT* m_Slots = nullptr;
  size_t m_Mask = 0;
  size_t m_Count = 0;
  std::vector<CLargeBlock> m_Chunks;
};
