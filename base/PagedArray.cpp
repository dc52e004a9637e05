/*
 * Keeps sparse arrays as trees whose leaves are pages of items, held in a fixed table of slots. A
 * slot is taken with its range and page size, filled and read through the copy function, then
 * cleared or freed. Nodes carry no type mark: finding, walking and freeing each start at the full
 * range and derive the child span by the same rule, and a span of at most ItemsPerPage means a
 * page. That rule and the set-up must therefore not change while a tree exists.
 */
#include "base/PagedArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// An inner node: this header, followed by ItemsPerPage child pointers.
struct INNER_NODE {
  U64 Base;
  U64 Span;
};

void** Children(INNER_NODE* p) { return reinterpret_cast<void**>(p + 1); }

PAGED_ARRAY g_aSlots[PAGEDARR_NUM_SLOTS];
int g_NumSlotsInUse = 0;
U8 g_LastTakenSlot = PAGEDARR_NO_SLOT;

// The span of each child of a node, rounded up so that the children cover
// the whole span.
U64 ChildSpan(U64 Span, U64 PerPage) { return Span / PerPage + (Span % PerPage != 0 ? 1 : 0); }

INNER_NODE* NewInner(U64 Base, U64 Span, U64 PerPage) {
  const size_t Size = sizeof(INNER_NODE) + PerPage * sizeof(void*);
  // Zeroed memory makes the child pointers null, which is how a part not yet written is
  // recognised.
  INNER_NODE* p = static_cast<INNER_NODE*>(std::calloc(1, Size));
  if (p) {
    p->Base = Base;
    p->Span = Span;
  }
  return p;
}

void FreeNode(const PAGED_ARRAY& A, void* pNode, U64 Span) {
  if (!pNode) {
    return;
  }
  if (Span > A.ItemsPerPage) {
    INNER_NODE* pInner = static_cast<INNER_NODE*>(pNode);
    const U64 Child = ChildSpan(Span, A.ItemsPerPage);
    for (U64 i = 0; i < A.ItemsPerPage; i++) {
      FreeNode(A, Children(pInner)[i], Child);
    }
  } else if (A.OwnsItems && A.ItemSize >= sizeof(void*)) {
    U8* pPage = static_cast<U8*>(pNode);
    for (U64 i = 0; i < A.ItemsPerPage; i++) {
      void* pItem;
      // Items are raw bytes, so the pointer is copied out rather than read in place. The blocks
      // must come from the malloc family; items not yet written are null, which free ignores.
      std::memcpy(&pItem, pPage + i * A.ItemSize, sizeof(pItem));
      std::free(pItem);
    }
  }
  std::free(pNode);
}

void FreePages(PAGED_ARRAY& A) {
  // Freed also with a written count of 0: a user that did not count its
  // writes must not leak its pages.
  FreeNode(A, A.pRoot, A.Range);
  A.pRoot = nullptr;
  A.NumWritten = 0;
}

// The page holding Index, with the first index and span of that page; null
// when it is missing and not to be made (or cannot be).
U8* FindPage(PAGED_ARRAY& A, U64 Index, bool Create, U64* pPageBase, U64* pPageSpan) {
  void** ppNode = &A.pRoot;
  U64 Base = 0;
  U64 Span = A.Range;
  while (Span > A.ItemsPerPage) {
    if (!*ppNode) {
      if (!Create || !(*ppNode = NewInner(Base, Span, A.ItemsPerPage))) {
        return nullptr;
      }
    }
    INNER_NODE* pInner = static_cast<INNER_NODE*>(*ppNode);
    const U64 Child = ChildSpan(Span, A.ItemsPerPage);
    // With Range 1000 and 10 items per page, index 437 takes child 4 (base 400, span 100), then
    // child 3 (base 430, span 10), and is item 7 of that page.
    const U64 c = (Index - Base) / Child;
    ppNode = &Children(pInner)[c];
    Base += c * Child;
    Span = Child;
  }
  if (!*ppNode) {
    // A new page is zeroed, so unwritten items on an existing page read as zero.
    if (!Create || !(*ppNode = std::calloc(A.ItemsPerPage, A.ItemSize))) {
      return nullptr;
    }
  }
  *pPageBase = Base;
  *pPageSpan = Span;
  return static_cast<U8*>(*ppNode);
}

void WalkPages(const PAGED_ARRAY& A, void* pNode, U64 Base, U64 Span,
               void (*pfPage)(U64 First, U64 n, void* pItems, void* pContext), void* pContext) {
  if (!pNode) {
    return;
  }
  if (Span > A.ItemsPerPage) {
    INNER_NODE* pInner = static_cast<INNER_NODE*>(pNode);
    const U64 Child = ChildSpan(Span, A.ItemsPerPage);
    // Rounding up can leave children beyond the span: span 11 with 10 children gives a child span
    // of 2, and children 6 to 9 stay unused.
    for (U64 i = 0; i < A.ItemsPerPage && i * Child < Span; i++) {
      WalkPages(A, Children(pInner)[i], Base + i * Child, Child, pfPage, pContext);
    }
  } else if (Base < A.Range) {
    // The last page may reach past the range; in the same example it starts at 10 with span 2 and
    // is reported with one item.
    pfPage(Base, std::min(Span, A.Range - Base), pNode, pContext);
  }
}

}  // namespace

PAGED_ARRAY* PAGEDARR_GetSlot(U8 Slot) { return Slot < PAGEDARR_NUM_SLOTS ? &g_aSlots[Slot] : nullptr; }

U8 PAGEDARR_TakeSlot(U64 Range, U64 ItemsPerPage, U64 ItemSize, U8 OwnsItems) {
  // At least two items per page are needed because with one the child span would equal its
  // parent's and the descent would not end. Owned items need room for a pointer.
  if (Range == 0 || ItemsPerPage < 2 || ItemSize == 0 || (OwnsItems && ItemSize < sizeof(void*))) {
    return PAGEDARR_NO_SLOT;
  }
  for (U8 i = 0; i < PAGEDARR_NUM_SLOTS; i++) {
    PAGED_ARRAY& A = g_aSlots[i];
    if (A.Range == 0) {
      A = PAGED_ARRAY{Range, ItemsPerPage, ItemSize, 0, OwnsItems, nullptr, 0};
      g_NumSlotsInUse++;
      g_LastTakenSlot = i;
      return i;
    }
  }
  g_LastTakenSlot = PAGEDARR_NO_SLOT;
  return PAGEDARR_NO_SLOT;
}

int PAGEDARR_GetNumSlotsInUse() { return g_NumSlotsInUse; }

U8 PAGEDARR_GetLastTakenSlot() { return g_LastTakenSlot; }

void PAGEDARR_ForEachPage(PAGED_ARRAY* pArray, void (*pfPage)(U64 First, U64 n, void* pItems, void* pContext),
                          void* pContext) {
  if (pArray && pArray->Range != 0 && pfPage) {
    WalkPages(*pArray, pArray->pRoot, 0, pArray->Range, pfPage, pContext);
  }
}

U64 PAGEDARR_CopyItems(PAGED_ARRAY* pArray, int Mode, U64 First, U64 n, void* pBuffer) {
  // A request that does not fit the range is refused whole. Subtracting First, already known to be
  // below Range, avoids the overflow that First + n could have.
  if (!pArray || !pBuffer || n == 0 || pArray->ItemsPerPage < 2 || pArray->ItemSize == 0 || First >= pArray->Range ||
      n > pArray->Range - First) {
    return 0;
  }
  pArray->Mode = (U8)Mode;
  const bool IsWrite = Mode == PAGEDARR_WRITE;
  U8* pBuf = static_cast<U8*>(pBuffer);
  U64 Copied = 0;
  while (Copied < n) {
    const U64 Index = First + Copied;
    U64 PageBase = 0;
    U64 PageSpan = 0;
    U8* pPage = FindPage(*pArray, Index, IsWrite, &PageBase, &PageSpan);
    // A missing page ends a read, a failed allocation ends a write; items copied before that stay
    // counted.
    if (!pPage) {
      break;
    }
    // The page's span sets the limit, not ItemsPerPage: range 25 with 10 items per page gives
    // pages that cover 3 indexes each.
    const U64 Run = std::min(n - Copied, PageBase + PageSpan - Index);
    U8* pItems = pPage + (Index - PageBase) * pArray->ItemSize;
    const size_t Bytes = (size_t)(Run * pArray->ItemSize);
    if (IsWrite) {
      std::memcpy(pItems, pBuf, Bytes);
    } else {
      std::memcpy(pBuf, pItems, Bytes);
    }
    pBuf += Bytes;
    Copied += Run;
  }
  return Copied;
}

void PAGEDARR_FreeSlot(U8 Slot) {
  PAGED_ARRAY* p = PAGEDARR_GetSlot(Slot);
  if (!p || p->Range == 0) {
    return;
  }
  // The pages must go before the record is reset, since freeing them needs its root, range and
  // item set-up.
  FreePages(*p);
  *p = PAGED_ARRAY{};
  g_NumSlotsInUse--;
}

void PAGEDARR_ClearSlot(U8 Slot) {
  PAGED_ARRAY* p = PAGEDARR_GetSlot(Slot);
  if (!p || p->Range == 0) {
    return;
  }
  FreePages(*p);
}
