#include "base/InstInfoStore.h"

#include "base/PagedArray.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr U32 FLAT_NUM_PAGES = 65536;
constexpr U32 FLAT_RECORDS_PER_PAGE = 32768;
constexpr size_t FLAT_PAGE_SIZE = FLAT_RECORDS_PER_PAGE * STORE_INST_INFO_SIZE;  // 786,432 bytes
constexpr U64 PAGED_RANGE = 1ull << 63;
constexpr U64 PAGED_ITEMS_PER_PAGE = 1ull << 21;

STORE_INST_INFO_OPS g_Ops = {};
U8 g_PagedSlot = PAGEDARR_NO_SLOT;

int LengthOf(const void* pRecord) {
  U32 Length;
  std::memcpy(&Length, static_cast<const U8*>(pRecord) + 4, sizeof(Length));
  return (int)Length;
}

// --- Flat form ----------------------------------------------------------------

// The flat form's pages, made when a record first goes into them. Threads may
// put records for different addresses at once: a page is installed with a
// compare-and-swap. A new page's bytes are zero without being written (fresh
// memory from calloc), so that only the parts that receive records are touched.
class CFlatPages {
 public:
  ~CFlatPages() { Free(); }
  void Free() {
    std::atomic<U8*>* paPages = m_paPages.exchange(nullptr);
    if (!paPages) {
      return;
    }
    for (U32 i = 0; i < FLAT_NUM_PAGES; ++i) {
      std::free(paPages[i].load());
    }
    delete[] paPages;
  }
  // The page of an address, made when Create is set; null when there is none.
  U8* Page(U32 Addr, bool Create) {
    std::atomic<U8*>* paPages = m_paPages.load(std::memory_order_acquire);
    if (!paPages) {
      if (!Create) {
        return nullptr;
      }
      std::atomic<U8*>* paNew = new (std::nothrow) std::atomic<U8*>[FLAT_NUM_PAGES]();
      if (!paNew) {
        return nullptr;
      }
      if (m_paPages.compare_exchange_strong(paPages, paNew, std::memory_order_acq_rel)) {
        paPages = paNew;
      } else {
        delete[] paNew;
      }
    }
    std::atomic<U8*>& Slot = paPages[Addr >> 16];
    U8* pPage = Slot.load(std::memory_order_acquire);
    if (pPage || !Create) {
      return pPage;
    }
    U8* pNew = static_cast<U8*>(std::calloc(1, FLAT_PAGE_SIZE));
    if (!pNew) {
      return nullptr;
    }
    if (Slot.compare_exchange_strong(pPage, pNew, std::memory_order_acq_rel)) {
      return pNew;
    }
    std::free(pNew);
    return pPage;
  }

 private:
  std::atomic<std::atomic<U8*>*> m_paPages{nullptr};
};

CFlatPages g_FlatPages;

void FlatFree() { g_FlatPages.Free(); }

// The flat form's keys are 32-bit addresses: a wider one has no place in it (its low
// bits would name another address).
bool FlatHolds(U64 Addr) { return Addr <= 0xFFFFFFFFull; }

int FlatPut(U64 Addr, const void* pRecord) {
  if (!pRecord || !FlatHolds(Addr)) {
    return -1;
  }
  const U32 a = (U32)Addr;
  U8* pPage = g_FlatPages.Page(a, true);
  if (!pPage) {
    return -1;
  }
  std::memcpy(pPage + ((a >> 1) & 0x7FFF) * STORE_INST_INFO_SIZE, pRecord, STORE_INST_INFO_SIZE);
  return 0;
}

int FlatGet(void* pOut, U64 Addr) {
  if (!pOut) {
    return -1;
  }
  const U32 a = (U32)Addr;
  const U8* pPage = FlatHolds(Addr) ? g_FlatPages.Page(a, false) : nullptr;
  if (!pPage) {
    return -2;
  }
  std::memcpy(pOut, pPage + ((a >> 1) & 0x7FFF) * STORE_INST_INFO_SIZE, STORE_INST_INFO_SIZE);
  return LengthOf(pOut);
}

// --- Paged form ---------------------------------------------------------------

void PagedInit() { g_PagedSlot = PAGEDARR_TakeSlot(PAGED_RANGE, PAGED_ITEMS_PER_PAGE, sizeof(void*), 1); }

void PagedFree() {
  PAGEDARR_FreeSlot(g_PagedSlot);
  g_PagedSlot = PAGEDARR_NO_SLOT;
}

void PagedClear() { PAGEDARR_ClearSlot(g_PagedSlot); }

int PagedPut(U64 Addr, const void* pRecord) {
  PAGED_ARRAY* pArray = PAGEDARR_GetSlot(g_PagedSlot);
  if (!pRecord || !pArray) {
    return -1;
  }
  void* pBlock = std::malloc(STORE_INST_INFO_SIZE);
  if (!pBlock) {
    return -1;
  }
  std::memcpy(pBlock, pRecord, STORE_INST_INFO_SIZE);
  const U64 Item = Addr / 2;
  void* pOld = nullptr;
  PAGEDARR_CopyItems(pArray, PAGEDARR_READ, Item, 1, &pOld);
  const U64 Written = PAGEDARR_CopyItems(pArray, PAGEDARR_WRITE, Item, 1, &pBlock);
  pArray->NumWritten += Written;
  if (Written == 0) {
    std::free(pBlock);
    return -1;
  }
  std::free(pOld);
  return LengthOf(pBlock);
}

int PagedGet(void* pOut, U64 Addr) {
  if (!pOut) {
    return -1;
  }
  std::memset(static_cast<U8*>(pOut) + 4, 0, 4);
  PAGED_ARRAY* pArray = PAGEDARR_GetSlot(g_PagedSlot);
  if (!pArray) {
    return -1;
  }
  void* pBlock = nullptr;
  if (PAGEDARR_CopyItems(pArray, PAGEDARR_READ, Addr / 2, 1, &pBlock) == 0) {
    return -1;
  }
  if (!pBlock || LengthOf(pBlock) == 0) {
    return -2;
  }
  std::memcpy(pOut, pBlock, STORE_INST_INFO_SIZE);
  return LengthOf(pBlock);
}

constexpr STORE_INST_INFO_OPS FLAT_OPS = {[] {}, FlatFree, FlatFree, FlatPut, FlatGet};
constexpr STORE_INST_INFO_OPS PAGED_OPS = {PagedInit, PagedFree, PagedClear, PagedPut, PagedGet};

}  // namespace

void STORE_SelectInstInfoStore(U32 AddrWidth) {
  // A new selection (a core started again) first releases the store in use,
  // so that repeated starts do not use up the paged-array slots.
  if (g_Ops.pfFree) {
    g_Ops.pfFree();
  }
  g_Ops = AddrWidth <= 4 ? FLAT_OPS : PAGED_OPS;
  g_Ops.pfInit();
}

const STORE_INST_INFO_OPS& STORE_GetInstInfoStore() { return g_Ops; }

bool STORE_IsPutConcurrent() { return g_Ops.pfPut == FLAT_OPS.pfPut; }

U8 STORE_GetInstInfoSlot() { return g_PagedSlot; }
