/*
 * Hands out fixed-size blocks, first from the list of freed ones, then from the unused rest of the
 * newest chunk, adding a chunk when that rest is too short. One mutex guards the list, the chunk
 * pointers and the live count.
 */
#include "base/BlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The first chunk is small (a program with only the core's registers needs
// little); later chunks are a few huge pages each.
constexpr size_t kFirstChunkSize = 256u << 10;
constexpr size_t kChunkSize = 8u << 20;
constexpr size_t kHugePageSize = 2u << 20;

}  // namespace

// Each block must hold a free-list pointer and keep the strictest standard alignment; with an
// alignment of 16, a size of 40 becomes 48.
CBlockPool::CBlockPool(size_t BlockSize)
    : m_BlockSize((std::max(BlockSize, sizeof(void*)) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1)) {}

CBlockPool::~CBlockPool() { ReleaseChunks(); }

void CBlockPool::AddChunk() {
  const size_t Size = m_Chunks.empty() ? kFirstChunkSize : kChunkSize;
  void* p = nullptr;
  // Large chunks start on a huge page boundary so that whole huge pages can back them.
  if (posix_memalign(&p, Size >= kHugePageSize ? kHugePageSize : alignof(std::max_align_t), Size) != 0 || !p) {
    throw std::bad_alloc();
  }
  if (Size >= kHugePageSize) {
    madvise(p, Size, MADV_HUGEPAGE);  // a hint: without huge pages the chunk works as well
  }
  m_Chunks.push_back(p);
  m_pNext = static_cast<unsigned char*>(p);
  m_pEnd = m_pNext + Size;
}

void* CBlockPool::Allocate() {
  std::lock_guard<std::mutex> Hold(m_Lock);
  void* p = m_pFreeList;
  if (p) {
    m_pFreeList = *static_cast<void**>(p);
  } else {
    if (m_pNext == nullptr || static_cast<size_t>(m_pEnd - m_pNext) < m_BlockSize) {
      AddChunk();
    }
    p = m_pNext;
    m_pNext += m_BlockSize;
  }
  m_NumLive++;
  return p;
}

void CBlockPool::Free(void* p) noexcept {
  if (!p) {
    return;
  }
  std::lock_guard<std::mutex> Hold(m_Lock);
  *static_cast<void**>(p) = m_pFreeList;
  // The link to the next free block lives in the freed block's first bytes, overwriting its old
  // content.
  m_pFreeList = p;
  if (--m_NumLive == 0) {
    ReleaseChunks();
  }
}

// Takes no lock itself: Free calls it with m_Lock held, and locking again would deadlock. The free
// list points into the chunks, so it has to be reset with them.
void CBlockPool::ReleaseChunks() noexcept {
  for (void* p : m_Chunks) {
    free(p);
  }
  m_Chunks.clear();
  m_pNext = m_pEnd = nullptr;
  m_pFreeList = nullptr;
}

size_t CBlockPool::GetNumLive() const {
  std::lock_guard<std::mutex> Hold(m_Lock);
  return m_NumLive;
}

size_t CBlockPool::GetNumChunks() const {
  std::lock_guard<std::mutex> Hold(m_Lock);
  return m_Chunks.size();
}
