#pragma once
// An array that grows only at its end and never moves what it holds: its
// elements lie in chunks of a fixed size, found through a directory of a
// fixed size that is made once. A thread may read the elements it learned
// of while another appends. Appends are not locked: callers serialise them.

#include "base/Types.h"

#include <memory>
#include <new>

template <typename T, size_t kChunkBits = 14, size_t kMaxChunks = size_t{1} << 14>
class CStableArray {
 public:
  size_t Size() const { return m_Size; }
  T& operator[](size_t i) { return m_pChunks[i >> kChunkBits][i & kMask]; }
  const T& operator[](size_t i) const { return m_pChunks[i >> kChunkBits][i & kMask]; }
  // Appends a value-initialised element and answers its index. Throws
  // std::bad_alloc when memory runs out or the array is full.
  size_t Append() {
    const size_t i = m_Size;
    if ((i & kMask) == 0) {
      if ((i >> kChunkBits) >= kMaxChunks) throw std::bad_alloc();
      if (!m_pChunks) m_pChunks = std::make_unique<std::unique_ptr<T[]>[]>(kMaxChunks);
      m_pChunks[i >> kChunkBits] = std::make_unique<T[]>(kChunk);
    }
    ++m_Size;
    return i;
  }
  void Clear() {
    m_pChunks.reset();
    m_Size = 0;
  }

 private:
  static constexpr size_t kChunk = size_t{1} << kChunkBits;
  static constexpr size_t kMask = kChunk - 1;
  std::unique_ptr<std::unique_ptr<T[]>[]> m_pChunks;
  size_t m_Size = 0;
};
