#pragma once
// A pool of equal-sized blocks for the many small records of one large
// structure (the items of a register tree): blocks come from large chunks,
// which the kernel may back with huge pages, so that building a tree of a
// hundred megabytes costs a few dozen page faults rather than tens of
// thousands. Freed blocks are reused; when the last block is freed the chunks
// go back to the system. Thread-safe.

#include <cstddef>
#include <mutex>
#include <vector>

class CBlockPool {
public:
  explicit CBlockPool(size_t BlockSize);
  ~CBlockPool();
  CBlockPool(const CBlockPool&) = delete;
  CBlockPool& operator=(const CBlockPool&) = delete;

  // A block of the pool's size; throws std::bad_alloc when memory is out.
  void* Allocate();
  void Free(void* p) noexcept;
  size_t GetNumLive() const;
  size_t GetNumChunks() const;

private:
  void AddChunk();
  void ReleaseChunks() noexcept;

  mutable std::mutex m_Lock;
  const size_t m_BlockSize;
  std::vector<void*> m_Chunks;
  unsigned char* m_pNext = nullptr;
  unsigned char* m_pEnd = nullptr;
  void* m_pFreeList = nullptr;
  size_t m_NumLive = 0;
};
