#include "base/InstInfoStore.h"

#include "base/PagedArray.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr U32 FLAT_NUM_PAGES = 65536;
constexpr U32 FLAT_RECORDS_PER_PAGE = 32768;
constexpr size_t FLAT_PAGE_SIZE = FLAT_RECORDS_PER_PAGE * STORE_INST_INFO_SIZE;  // 786,432 bytes
constexpr U64 PAGED_RANGE = 1ull << 63;
constexpr U64 PAGED_ITEMS_PER_PAGE = 1ull << 21;

STORE_INST_INFO_OPS g_Ops = {};
std::unique_ptr<std::unique_ptr<U8[]>[]> g_paFlatPages;
U8 g_PagedSlot = PAGEDARR_NO_SLOT;

int LengthOf(const void* pRecord) {
  U32 Length;
  std::memcpy(&Length, static_cast<const U8*>(pRecord) + 4, sizeof(Length));
  return (int)Length;
}

// --- Flat form ----------------------------------------------------------------

void FlatFree() { g_paFlatPages.reset(); }

int FlatPut(U64 Addr, const void* pRecord) {
  if (!pRecord) {
    return -1;
  }
  if (!g_paFlatPages) {
    g_paFlatPages.reset(new (std::nothrow) std::unique_ptr<U8[]>[FLAT_NUM_PAGES]);
    if (!g_paFlatPages) {
      return -1;
    }
  }
  const U32 a = (U32)Addr;
  std::unique_ptr<U8[]>& pPage = g_paFlatPages[a >> 16];
  if (!pPage) {
    pPage.reset(new (std::nothrow) U8[FLAT_PAGE_SIZE]());
    if (!pPage) {
      return -1;
    }
  }
  std::memcpy(&pPage[((a >> 1) & 0x7FFF) * STORE_INST_INFO_SIZE], pRecord, STORE_INST_INFO_SIZE);
  return 0;
}

int FlatGet(void* pOut, U64 Addr) {
  if (!pOut) {
    return -1;
  }
  const U32 a = (U32)Addr;
  if (!g_paFlatPages || !g_paFlatPages[a >> 16]) {
    return -2;
  }
  std::memcpy(pOut, &g_paFlatPages[a >> 16][((a >> 1) & 0x7FFF) * STORE_INST_INFO_SIZE], STORE_INST_INFO_SIZE);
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

U8 STORE_GetInstInfoSlot() { return g_PagedSlot; }
