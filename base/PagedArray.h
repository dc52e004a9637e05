#pragma once
// Paged arrays: ten process-wide slots, each a sparse array of fixed-size
// items over a huge index range. Pages appear on first write; reads never
// allocate. Inner nodes split their span into items-per-page children.

#include "base/Types.h"

constexpr int PAGEDARR_NUM_SLOTS = 10;
constexpr U8 PAGEDARR_NO_SLOT = 255;

enum PAGEDARR_MODES { PAGEDARR_WRITE = 0, PAGEDARR_READ = 1 };

// A slot whose index range is 0 is free.
struct PAGED_ARRAY {
  U64 Range;         // item indexes 0 to Range - 1
  U64 ItemsPerPage;  // also the number of children of an inner node
  U64 ItemSize;      // bytes
  U64 NumWritten;    // kept by the users: they add what each write returns
  U8 OwnsItems;      // every item is a pointer to a heap block of the array
  void* pRoot;
  U8 Mode;           // of the copy in progress
};

// The record of a slot (0 to 9), null for other numbers.
PAGED_ARRAY* PAGEDARR_GetSlot(U8 Slot);
// Takes the first free slot with this set-up: its number, or PAGEDARR_NO_SLOT.
// Counts the slot as in use and records it as the slot taken last.
U8 PAGEDARR_TakeSlot(U64 Range, U64 ItemsPerPage, U64 ItemSize, U8 OwnsItems);
// The number of slots in use.
int PAGEDARR_GetNumSlotsInUse();
// The slot the last PAGEDARR_TakeSlot gave (PAGEDARR_NO_SLOT when none was free).
U8 PAGEDARR_GetLastTakenSlot();
// Copies n items from (PAGEDARR_WRITE) or into (PAGEDARR_READ) the buffer;
// the number of items copied. A read stops at the first page never written.
U64 PAGEDARR_CopyItems(PAGED_ARRAY* pArray, int Mode, U64 First, U64 n, void* pBuffer);
// Calls pfPage(first item index, item count, items, context) for every page that
// exists, in ascending order of item index.
void PAGEDARR_ForEachPage(PAGED_ARRAY* pArray, void (*pfPage)(U64 First, U64 n, void* pItems, void* pContext),
                          void* pContext);
// Frees the pages and makes the slot free.
void PAGEDARR_FreeSlot(U8 Slot);
// Frees the pages but keeps the set-up; the written count becomes 0.
void PAGEDARR_ClearSlot(U8 Slot);
