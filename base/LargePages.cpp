#include "base/LargePages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The heap's documented start values of the thresholds changed while a heap is
// held. Setting either one also ends the heap's sliding mapping threshold for the
// rest of the process: from the first held heap on, blocks of 128 KiB and more
// are always mapped on their own and handed back when freed.
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kDefaultTopPad = 128 * 1024;
// While held: a heap is trimmed only when its free top reaches 1 GiB (never,
// in practice), and grows by 16 MiB more than asked, so that the worker
// threads' heaps grow in few steps.
constexpr int kHeldTrimThreshold = 1 << 30;
constexpr int kHeldTopPad = 16 << 20;
int g_HeldHeaps = 0;

size_t _RoundUp(size_t Bytes) { return (Bytes + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1); }

}  // namespace

void* LARGE_Alloc(size_t Bytes) noexcept {
  if (Bytes < LARGE_PAGE_BYTES) return std::calloc(Bytes ? Bytes : 1, 1);
  if (Bytes > SIZE_MAX - 2 * LARGE_PAGE_BYTES) return nullptr;
  // Mapped one huge page larger than needed, then trimmed to a start on a
  // huge-page boundary: only aligned 2 MiB ranges can be huge pages.
  const size_t Size = _RoundUp(Bytes);
  const size_t Mapped = Size + LARGE_PAGE_BYTES;
  void* m = mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(m);
  const uintptr_t Aligned = (Begin + LARGE_PAGE_BYTES - 1) & ~(uintptr_t{LARGE_PAGE_BYTES} - 1);
  if (Aligned > Begin) munmap(m, Aligned - Begin);
  const uintptr_t End = Begin + Mapped;
  if (End > Aligned + Size) munmap(reinterpret_cast<void*>(Aligned + Size), End - Aligned - Size);
  void* p = reinterpret_cast<void*>(Aligned);
  // A hint: without huge pages the memory works as well. Only the whole huge pages that the
  // request fills are advised: a huge page begun at the end of the request would make the
  // rest of its 2 MiB resident as soon as the table's last bytes are written.
  const size_t Whole = Bytes & ~(LARGE_PAGE_BYTES - 1);
  if (Whole != 0) madvise(p, Whole, MADV_HUGEPAGE);
  return p;
}

void LARGE_AdviseHugePages(void* p, size_t Bytes) noexcept {
  const uintptr_t Begin = (reinterpret_cast<uintptr_t>(p) + LARGE_PAGE_BYTES - 1) & ~(uintptr_t{LARGE_PAGE_BYTES} - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(p) + Bytes) & ~(uintptr_t{LARGE_PAGE_BYTES} - 1);
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
}

void LARGE_PrefaultWrite(void* p, size_t Bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t Begin = (reinterpret_cast<uintptr_t>(p) + Page - 1) & ~(Page - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(p) + Bytes) & ~(Page - 1);
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)Bytes;
#endif
}

void LARGE_Discard(void* p, size_t Bytes) noexcept {
  const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t Begin = (reinterpret_cast<uintptr_t>(p) + Page - 1) & ~(Page - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(p) + Bytes) & ~(Page - 1);
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_DONTNEED);
}

void LARGE_ReleaseFreeHeap() noexcept { malloc_trim(0); }

CHeldHeap::CHeldHeap() noexcept {
  if (g_HeldHeaps++ != 0) return;
  mallopt(M_TRIM_THRESHOLD, kHeldTrimThreshold);
  mallopt(M_TOP_PAD, kHeldTopPad);
}

CHeldHeap::~CHeldHeap() {
  if (--g_HeldHeaps != 0) return;
  mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  LARGE_ReleaseFreeHeap();
}

void LARGE_Free(void* p, size_t Bytes) noexcept {
  if (!p) return;
  if (Bytes < LARGE_PAGE_BYTES) {
    std::free(p);
  } else {
    munmap(p, _RoundUp(Bytes));
  }
}
