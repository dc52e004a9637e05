/*
 * Keeps 64-bit counters, one per halfword address, in sets that are either flat (a page table over
 * the low 4 GB) or sparse (a paged array over the whole 64-bit space). The EXECCNT_ functions take
 * a null set as empty and pass the work to the set's implementation through its table of
 * operations; the helpers under them need a valid set. Pages come into being on a write, and a
 * missing page reads as zeros. A registry keeps the sets in creation order, each with a total that
 * counter writes, merges and clears leave alone. Saving and loading stream the counters of the
 * program's image segments and that total.
 */
#include "views/profile/ExecCounters.h"

#include "project/SnapshotFile.h"
#include "target/CoreProgram.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/PagedArray.h"

namespace {

// Flat sets (address size of 4 bytes or less): a table of 4,096 pages of 1 MB of addresses
// (524,288 counters, 4 MB), by the low 32 bits of an address; tables come from a fixed
// pool of eight.
constexpr U64 kFlatPageCounters = 0x80000;
constexpr U64 kFlatPages = 0x1000;
// 4,096 pages of 524,288 counters are 2^31 counters; at two addresses per counter they span 2^32
// addresses.
constexpr U64 kFlatCounters = kFlatPages * kFlatPageCounters;  // the 4 GB space
constexpr int kFlatTables = 8;

// Sparse sets (wider addresses): one slot of the paged arrays, 2^63 counters of 8 bytes in
// pages of 2,097,152.
constexpr U64 kSparseCounters = 0x8000000000000000ull;
constexpr U64 kSparsePageCounters = 0x200000;
// One handle per slot number, because a sparse handle is found by the slot it was given.
constexpr int kSparseSets = PAGEDARR_NUM_SLOTS;

// A loaded file may add at most this many bytes of pages (1 GiB); a program's counters
// need far fewer.
constexpr U64 kMaxLoadedPageBytes = 0x40000000;

}  // namespace

typedef void (*EXECCNT_PAGE_FN)(U64 FirstIndex, U64 n, const U64* pCounts, void* pContext);

// The operations of one implementation, in their slot order.
struct EXECCNT_OPS {
  void (*Clear)(EXECCNT_SET Set);
  // Gives null when no table or slot is free.
  EXECCNT_SET (*Create)();
  void (*Destroy)(EXECCNT_SET Set);
  void (*SetCount)(EXECCNT_SET Set, U64 Addr, U64 Value);
  void (*IncCount)(EXECCNT_SET Set, U64 Addr);
  void (*AddCount)(EXECCNT_SET Set, U64 Addr, U64 Value);
  void (*MergeSet)(EXECCNT_SET Dest, EXECCNT_SET Src);
  U64 (*GetCount)(EXECCNT_SET Set, U64 Addr);
  void (*WriteCounts)(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues);
  void (*ReadCounts)(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut);
};

// What the store needs of an implementation beside its operations.
struct EXECCNT_IMPL {
  EXECCNT_OPS Ops;
  // EXECCNT_LoadAll also takes this as the highest address a run may reach.
  U64 AddrMask;      // the address bits that count
  U64 NumCounters;   // counters of the address space
  U64 PageCounters;  // counters per page
  bool (*HasPage)(EXECCNT_SET Set, U64 PageNo);
  bool (*IsEmpty)(EXECCNT_SET Set);
  void (*ForEachPage)(EXECCNT_SET Set, EXECCNT_PAGE_FN pfPage, void* pContext);
};

// A set's handle: its implementation and its table (flat) or slot (sparse).
struct EXECCNT_SET_DATA {
  const EXECCNT_IMPL* pImpl = nullptr;
  U32 Index = 0;
};

namespace {

// Total is whatever EXECCNT_SetTotal stored last; it is not computed from the counters.
struct REGISTRY_ENTRY {
  EXECCNT_SET Set;
  U64 Total;
};

// The registry: its entries in creation order.
REGISTRY_ENTRY g_aRegistry[EXECCNT_MAX_SETS];
int g_NumRegistered = 0;

// The returned pointer holds only until EXECCNT_DeleteSet closes the gap in the array.
REGISTRY_ENTRY* Find(EXECCNT_SET Set) {
  for (int i = 0; i < g_NumRegistered; i++) {
    if (g_aRegistry[i].Set == Set) {
      return &g_aRegistry[i];
    }
  }
  return nullptr;
}

// A full registry leaves the set out without a report, so EXECCNT_CreateSet checks for room
// beforehand.
void Register(EXECCNT_SET Set, U64 Total) {
  if (g_NumRegistered < EXECCNT_MAX_SETS) {
    g_aRegistry[g_NumRegistered++] = REGISTRY_ENTRY{Set, Total};
  }
}

// Calls f(page number, offset in page, count) for the runs of counters [Index, Index + n)
// on pages of PageCounters counters.
template <typename F>
void ForRuns(U64 PageCounters, U64 Index, U64 n, F f) {
  // With 524,288 counters per page, Index 524,286 and n 5 give f(0, 524286, 2) and then f(1, 0,
  // 3). Each page is visited once, in ascending order, and n of 0 calls nothing.
  while (n > 0) {
    const U64 Off = Index % PageCounters;
    const U64 Run = std::min(n, PageCounters - Off);
    f(Index / PageCounters, Off, Run);
    Index += Run;
    n -= Run;
  }
}

// Adds every counter of the source into the destination, whatever their implementations.
void MergeAny(EXECCNT_SET Dest, EXECCNT_SET Src) {
  // Merging a set into itself would double its counters, so it does nothing.
  if (!Dest || !Src || Dest == Src) {
    return;
  }
  // The page callback is a plain function pointer and can't capture, so the destination and a
  // reusable buffer travel through the context pointer.
  struct MERGE {
    EXECCNT_SET Dest;
    std::vector<U64> Buf;
  } m{Dest, {}};
  Src->pImpl->ForEachPage(
      Src,
      [](U64 First, U64 n, const U64* pCounts, void* pContext) {
        MERGE& m = *static_cast<MERGE*>(pContext);
        // Only the counters that the destination's address space holds.
        if (First >= m.Dest->pImpl->NumCounters) {
          // This happens when a sparse set goes into a flat one: counters of addresses from 4 GB
          // up are left out rather than wrapped onto low addresses.
          return;
        }
        n = std::min(n, m.Dest->pImpl->NumCounters - First);
        // Piece by piece, skipping pieces of zeros; the first piece always goes in, so that
        // the destination gets a page wherever the source has one.
        constexpr U64 kPiece = 0x1000;
        for (U64 k = 0; k < n; k += kPiece) {
          const U64 Run = std::min(kPiece, n - k);
          const U64* p = pCounts + k;
          if (k > 0 && std::all_of(p, p + Run, [](U64 v) { return v == 0; })) {
            continue;
          }
          // Counter index back to address: index 0x1000 stands for address 0x2000.
          const U64 Addr = (First + k) << 1;
          m.Buf.resize(Run);
          // Reading, adding and writing back through the destination's own operations lets flat
          // and sparse sets mix. Sums wrap at 64 bits.
          m.Dest->pImpl->Ops.ReadCounts(m.Dest, Addr, Run, m.Buf.data());
          for (U64 i = 0; i < Run; i++) {
            m.Buf[i] += p[i];
          }
          m.Dest->pImpl->Ops.WriteCounts(m.Dest, Addr, Run, m.Buf.data());
        }
      },
      &m);
}

// ---------------------------------------------------------------------------------------
// Flat sets

struct FLAT_TABLE {
  bool InUse = false;
  // Equals the number of non-null entries in apPages; FlatClear and FlatIsEmpty rely on it, so
  // whoever adds or frees a page must adjust it.
  U32 NumPages = 0;
  U64* apPages[kFlatPages] = {};
};

FLAT_TABLE g_aFlatTables[kFlatTables];
// Handle i belongs to table i for good. After a set is destroyed, the next FlatCreate may return
// the same address, so a handle kept beyond deletion would then mean another set.
EXECCNT_SET_DATA g_aFlatHandles[kFlatTables];

FLAT_TABLE& FlatTable(EXECCNT_SET Set) { return g_aFlatTables[Set->Index]; }

// Drops the bits above 32 and the lowest bit: 0x100000005 becomes 5 and then index 2, the same
// counter as address 4.
U64 FlatIndex(U64 Addr) { return (Addr & 0xFFFFFFFFull) >> 1; }

// calloc makes a new page start at zero. Returns null when the page is missing and not wanted, or
// when memory runs out; the writers then drop the values for that page.
U64* FlatPage(EXECCNT_SET Set, U64 PageNo, bool Create) {
  U64*& p = FlatTable(Set).apPages[PageNo];
  if (!p && Create) {
    p = static_cast<U64*>(std::calloc(kFlatPageCounters, sizeof(U64)));
    FlatTable(Set).NumPages += p ? 1 : 0;
  }
  return p;
}

// Stops at the last existing page instead of walking all 4,096 entries. Pointers from
// EXECCNT_PeekCounts are dangling afterwards.
void FlatClear(EXECCNT_SET Set) {
  FLAT_TABLE& t = FlatTable(Set);
  for (U32 i = 0; i < kFlatPages && t.NumPages > 0; i++) {
    if (t.apPages[i]) {
      std::free(t.apPages[i]);
      t.apPages[i] = nullptr;
      t.NumPages--;
    }
  }
}

// Declared ahead because FlatCreate stores the table's address while the table itself names
// FlatCreate.
extern const EXECCNT_IMPL g_FlatImpl;

EXECCNT_SET FlatCreate() {
  for (int i = 0; i < kFlatTables; i++) {
    if (!g_aFlatTables[i].InUse) {
      g_aFlatTables[i].InUse = true;
      g_aFlatHandles[i] = EXECCNT_SET_DATA{&g_FlatImpl, static_cast<U32>(i)};
      return &g_aFlatHandles[i];
    }
  }
  return nullptr;
}

void FlatDestroy(EXECCNT_SET Set) {
  // FlatCreate doesn't clear the table it hands out, so the pages must go before the table is
  // marked free.
  FlatClear(Set);
  FlatTable(Set).InUse = false;
}

// Creates the page even for a Value of 0, after which the set no longer counts as empty.
void FlatAddCount(EXECCNT_SET Set, U64 Addr, U64 Value) {
  const U64 i = FlatIndex(Addr);
  if (U64* p = FlatPage(Set, i / kFlatPageCounters, true)) {
    p[i % kFlatPageCounters] += Value;
  }
}

void FlatIncCount(EXECCNT_SET Set, U64 Addr) { FlatAddCount(Set, Addr, 1); }

U64 FlatGetCount(EXECCNT_SET Set, U64 Addr) {
  const U64 i = FlatIndex(Addr);
  // Looks into the table directly, so a query doesn't allocate a page.
  const U64* p = FlatTable(Set).apPages[i / kFlatPageCounters];
  return p ? p[i % kFlatPageCounters] : 0;
}

void FlatWriteCounts(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues) {
  // The index has 31 bits, so it is below kFlatCounters and the subtraction can't go under zero.
  // Address 0xFFFFFFFE with n 3 gives index 0x7FFFFFFF and stores one value.
  const U64 First = FlatIndex(Addr);
  // A run ends with the 4 GB space.
  n = std::min(n, kFlatCounters - First);
  ForRuns(kFlatPageCounters, First, n, [&](U64 PageNo, U64 Off, U64 Run) {
    if (U64* p = FlatPage(Set, PageNo, true)) {
      std::copy(paValues, paValues + Run, p + Off);
    }
    // Advances also when the page could not be allocated, so that later pages still get their own
    // values.
    paValues += Run;
  });
}

void FlatReadCounts(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut) {
  const U64 First = FlatIndex(Addr);
  const U64 Inside = std::min(n, kFlatCounters - First);
  // Counters past the end of the 4 GB space read as 0, so the caller's buffer is filled
  // completely.
  std::fill(paOut + Inside, paOut + n, 0);
  ForRuns(kFlatPageCounters, First, Inside, [&](U64 PageNo, U64 Off, U64 Run) {
    const U64* p = FlatTable(Set).apPages[PageNo];
    if (p) {
      std::copy(p + Off, p + Off + Run, paOut);
    } else {
      std::fill(paOut, paOut + Run, 0);
    }
    paOut += Run;
  });
}

void FlatSetCount(EXECCNT_SET Set, U64 Addr, U64 Value) { FlatWriteCounts(Set, Addr, 1, &Value); }

bool FlatHasPage(EXECCNT_SET Set, U64 PageNo) {
  return PageNo < kFlatPages && FlatTable(Set).apPages[PageNo] != nullptr;
}

// Empty means without pages: a set whose counters were all written as 0 still has pages and is not
// empty.
bool FlatIsEmpty(EXECCNT_SET Set) { return FlatTable(Set).NumPages == 0; }

// Pages come in ascending order, and a page holding only zeros is passed on too.
void FlatForEachPage(EXECCNT_SET Set, EXECCNT_PAGE_FN pfPage, void* pContext) {
  for (U64 i = 0; i < kFlatPages; i++) {
    if (const U64* p = FlatTable(Set).apPages[i]) {
      pfPage(i * kFlatPageCounters, kFlatPageCounters, p, pContext);
    }
  }
}

// The operations are given by position and must follow the order of EXECCNT_OPS. Both
// implementations share MergeAny.
const EXECCNT_IMPL g_FlatImpl = {
    {FlatClear, FlatCreate, FlatDestroy, FlatSetCount, FlatIncCount, FlatAddCount, MergeAny, FlatGetCount,
     FlatWriteCounts, FlatReadCounts},
    0xFFFFFFFFull,
    kFlatCounters,
    kFlatPageCounters,
    FlatHasPage,
    FlatIsEmpty,
    FlatForEachPage,
};

// ---------------------------------------------------------------------------------------
// Sparse sets

EXECCNT_SET_DATA g_aSparseHandles[kSparseSets];

PAGED_ARRAY* SparseArray(EXECCNT_SET Set) { return PAGEDARR_GetSlot(static_cast<U8>(Set->Index)); }

extern const EXECCNT_IMPL g_SparseImpl;

EXECCNT_SET SparseCreate() {
  const U8 Slot = PAGEDARR_TakeSlot(kSparseCounters, kSparsePageCounters, sizeof(U64), 0);
  if (Slot == PAGEDARR_NO_SLOT) {
    return nullptr;
  }
  g_aSparseHandles[Slot] = EXECCNT_SET_DATA{&g_SparseImpl, Slot};
  return &g_aSparseHandles[Slot];
}

void SparseClear(EXECCNT_SET Set) { PAGEDARR_ClearSlot(static_cast<U8>(Set->Index)); }

void SparseDestroy(EXECCNT_SET Set) { PAGEDARR_FreeSlot(static_cast<U8>(Set->Index)); }

void SparseWriteCounts(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues) {
  PAGED_ARRAY* pArray = SparseArray(Set);
  const U64 First = Addr >> 1;
  // The index is below 2^63, so at least one counter remains and only a given n of 0 leaves
  // nothing to copy.
  n = std::min(n, kSparseCounters - First);
  if (n > 0) {
    // The same copy function serves reads and writes through a non-const pointer, hence the cast.
    // The array's NumWritten is kept up here from the returned count.
    pArray->NumWritten += PAGEDARR_CopyItems(pArray, PAGEDARR_WRITE, First, n, const_cast<U64*>(paValues));
  }
}

void SparseReadCounts(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut) {
  // A read of the paged array stops at a page never written: page by page, the counters
  // of missing pages stay 0.
  std::fill(paOut, paOut + n, 0);
  PAGED_ARRAY* pArray = SparseArray(Set);
  const U64 First = Addr >> 1;
  U64 Index = First;
  U64* pOut = paOut;
  // The lambda ignores the page arguments and moves Index and pOut by the full run, so a missing
  // page leaves its zeros in place and the next page still lands at the right offset.
  ForRuns(kSparsePageCounters, First, std::min(n, kSparseCounters - First), [&](U64, U64, U64 Run) {
    PAGEDARR_CopyItems(pArray, PAGEDARR_READ, Index, Run, pOut);
    Index += Run;
    pOut += Run;
  });
}

void SparseSetCount(EXECCNT_SET Set, U64 Addr, U64 Value) { SparseWriteCounts(Set, Addr, 1, &Value); }

U64 SparseGetCount(EXECCNT_SET Set, U64 Addr) {
  U64 v = 0;
  SparseReadCounts(Set, Addr, 1, &v);
  return v;
}

// Done as a read followed by a write, so the sum wraps at 64 bits as in the flat sets.
void SparseAddCount(EXECCNT_SET Set, U64 Addr, U64 Value) { SparseSetCount(Set, Addr, SparseGetCount(Set, Addr) + Value); }

void SparseIncCount(EXECCNT_SET Set, U64 Addr) { SparseAddCount(Set, Addr, 1); }

bool SparseHasPage(EXECCNT_SET Set, U64 PageNo) {
  U64 v = 0;
  // Probes with a read of the page's first counter, which yields one item only when the page
  // exists. The bound is 2^63 / 2^21 = 2^42 pages.
  return PageNo < kSparseCounters / kSparsePageCounters &&
         PAGEDARR_CopyItems(SparseArray(Set), PAGEDARR_READ, PageNo * kSparsePageCounters, 1, &v) == 1;
}

bool SparseIsEmpty(EXECCNT_SET Set) { return SparseArray(Set)->pRoot == nullptr; }

void SparseForEachPage(EXECCNT_SET Set, EXECCNT_PAGE_FN pfPage, void* pContext) {
  // Carries the caller's callback and context through the paged array's walk, whose callback has a
  // different signature.
  struct WALK {
    EXECCNT_PAGE_FN pfPage;
    void* pContext;
  } w{pfPage, pContext};
  PAGEDARR_ForEachPage(
      SparseArray(Set),
      [](U64 First, U64 n, void* pItems, void* p) {
        const WALK& w = *static_cast<WALK*>(p);
        w.pfPage(First, n, static_cast<const U64*>(pItems), w.pContext);
      },
      &w);
}

const EXECCNT_IMPL g_SparseImpl = {
    {SparseClear, SparseCreate, SparseDestroy, SparseSetCount, SparseIncCount, SparseAddCount, MergeAny,
     SparseGetCount, SparseWriteCounts, SparseReadCounts},
    ~0ull,
    kSparseCounters,
    kSparsePageCounters,
    SparseHasPage,
    SparseIsEmpty,
    SparseForEachPage,
};

// The number of pages that counters [Index, Index + n) would add to the set.
U64 NewPages(EXECCNT_SET Set, U64 Index, U64 n) {
  U64 Count = 0;
  // ForRuns calls once per page, so no page is counted twice: two counters from index 524,287 of a
  // flat set touch two pages and give 2 if neither exists.
  ForRuns(Set->pImpl->PageCounters, Index, n, [&](U64 PageNo, U64, U64) {
    if (!Set->pImpl->HasPage(Set, PageNo)) {
      Count++;
    }
  });
  return Count;
}

// Low byte first whatever the host's byte order, matching ReadU64.
int WriteU64(int Slot, U64 v) {
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    a[i] = static_cast<U8>(v >> (8 * i));
  }
  return CSTREAM_Write(Slot, a, 8);
}

// Leaves *p untouched when the read fails.
int ReadU64(CSTREAM_HANDLE h, U64* p) {
  U8 a[8];
  if (CSTREAM_Read(h, a, 8) != 0) {
    return -1;
  }
  *p = 0;
  for (int i = 0; i < 8; i++) {
    *p |= static_cast<U64>(a[i]) << (8 * i);
  }
  return 0;
}

}  // namespace

EXECCNT_SET EXECCNT_CreateSet(U32 AddrSize) {
  // Checked before a table or slot is taken, so that a created set is sure to get its registry
  // entry.
  if (g_NumRegistered >= EXECCNT_MAX_SETS) {
    return nullptr;
  }
  const EXECCNT_IMPL& Impl = AddrSize <= 4 ? g_FlatImpl : g_SparseImpl;
  EXECCNT_SET Set = Impl.Ops.Create();
  if (Set) {
    Register(Set, 0);
  }
  return Set;
}

// Later sets move down one position: deleting position 1 of four turns 2 and 3 into 1 and 2. Code
// that uses fixed registry positions, such as EXECCNT_STANDING_SETS, depends on no earlier set
// being deleted.
void EXECCNT_DeleteSet(EXECCNT_SET Set) {
  int To = 0;
  for (int i = 0; i < g_NumRegistered; i++) {
    if (g_aRegistry[i].Set != Set) {
      g_aRegistry[To++] = g_aRegistry[i];
    }
  }
  g_NumRegistered = To;
  if (Set) {
    Set->pImpl->Ops.Destroy(Set);
  }
}

int EXECCNT_GetNumSets() { return g_NumRegistered; }

EXECCNT_SET EXECCNT_GetSet(int Pos) { return Pos >= 0 && Pos < g_NumRegistered ? g_aRegistry[Pos].Set : nullptr; }

// A set not yet in the registry is added to it with this total, if there is room.
void EXECCNT_SetTotal(EXECCNT_SET Set, U64 Total) {
  if (REGISTRY_ENTRY* e = Find(Set)) {
    e->Total = Total;
  } else if (Set) {
    Register(Set, Total);
  }
}

U64 EXECCNT_GetTotal(EXECCNT_SET Set) {
  const REGISTRY_ENTRY* e = Find(Set);
  return e ? e->Total : 0;
}

bool EXECCNT_IsSparse(EXECCNT_SET Set) { return Set && Set->pImpl == &g_SparseImpl; }

bool EXECCNT_IsEmpty(EXECCNT_SET Set) { return !Set || Set->pImpl->IsEmpty(Set); }

// The total stays; a caller who wants it at 0 must set it separately.
void EXECCNT_Clear(EXECCNT_SET Set) {
  if (Set) {
    Set->pImpl->Ops.Clear(Set);
  }
}

void EXECCNT_SetCount(EXECCNT_SET Set, U64 Addr, U64 Value) {
  if (Set) {
    Set->pImpl->Ops.SetCount(Set, Addr, Value);
  }
}

void EXECCNT_IncCount(EXECCNT_SET Set, U64 Addr) {
  if (Set) {
    Set->pImpl->Ops.IncCount(Set, Addr);
  }
}

void EXECCNT_AddCount(EXECCNT_SET Set, U64 Addr, U64 Value) {
  if (Set) {
    Set->pImpl->Ops.AddCount(Set, Addr, Value);
  }
}

U64 EXECCNT_GetCount(EXECCNT_SET Set, U64 Addr) { return Set ? Set->pImpl->Ops.GetCount(Set, Addr) : 0; }

void EXECCNT_MergeSet(EXECCNT_SET Dest, EXECCNT_SET Src) {
  if (Dest && Src) {
    Dest->pImpl->Ops.MergeSet(Dest, Src);
  }
}

void EXECCNT_WriteCounts(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues) {
  if (Set && paValues && n > 0) {
    Set->pImpl->Ops.WriteCounts(Set, Addr, n, paValues);
  }
}

void EXECCNT_ReadCounts(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut) {
  if (!paOut || n == 0) {
    return;
  }
  if (Set) {
    Set->pImpl->Ops.ReadCounts(Set, Addr, n, paOut);
  } else {
    std::fill(paOut, paOut + n, 0);
  }
}

// Gives direct access only when all n counters lie on one existing page of a flat set: from offset
// 524,280 at most 8. On null the caller has to use the read or write functions. No page is
// created, and the pointer dies when the set is cleared or deleted.
U64* EXECCNT_PeekCountsToWrite(EXECCNT_SET Set, U64 Addr, U64 n) {
  if (!Set || Set->pImpl != &g_FlatImpl || n == 0) return nullptr;
  const U64 First = FlatIndex(Addr);
  const U64 Off = First % kFlatPageCounters;
  if (First >= kFlatCounters || n > kFlatPageCounters - Off) return nullptr;
  U64* p = FlatTable(Set).apPages[First / kFlatPageCounters];
  return p ? p + Off : nullptr;
}

const U64* EXECCNT_PeekCounts(EXECCNT_SET Set, U64 Addr, U64 n) { return EXECCNT_PeekCountsToWrite(Set, Addr, n); }

// The section is the tag, a length, the total and the segment count, then for each segment its
// counter count, link address and counters. EXECCNT_LoadAll reads the fields in the same order, so
// both must change together.
int EXECCNT_SaveAll(EXECCNT_SET Set, CSTREAM_HANDLE hFile) {
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return -1;
  }
  const U32 NumSegments = CORE_GetNumProgramImageSegments();
  U8 aCount[4];
  for (int i = 0; i < 4; i++) {
    aCount[i] = static_cast<U8>(NumSegments >> (8 * i));
  }
  if (WriteU64(Slot, EXECCNT_SECTION_TAG) != 0 || WriteU64(Slot, NumSegments ? 80ull * NumSegments + 12 : 12) != 0 ||
      WriteU64(Slot, EXECCNT_GetTotal(Set)) != 0 || CSTREAM_Write(Slot, aCount, 4) != 0) {
    return -1;
  }
  std::vector<U64> Counts;
  for (U32 i = 0; i < NumSegments; i++) {
    CORE_IMAGE_SEGMENT Seg{};
    CORE_GetProgramImageSegment(i, &Seg);
    // An odd last byte gets no counter; a 1-byte segment gives n of 0 but still writes its count
    // and address.
    const U64 n = Seg.Size >> 1;
    try {
      Counts.assign(n, 0);
    } catch (const std::bad_alloc&) {
      SNAPSHOT_SetLastError("out of memory");
      return -1;
    }
    EXECCNT_ReadCounts(Set, Seg.LinkAddr, n, Counts.data());
    if (WriteU64(Slot, n) != 0 || WriteU64(Slot, Seg.LinkAddr) != 0) {
      return -1;
    }
    // The counters go out little-endian, in pieces the stream takes at once.
    constexpr U64 kPiece = 1250;
    // At most 10,000 bytes per piece: 3,000 counters go out as 1,250, 1,250 and 500.
    for (U64 k = 0; k < n; k += kPiece) {
      U8 aBuf[kPiece * 8];
      const U64 Run = std::min(kPiece, n - k);
      for (U64 j = 0; j < Run; j++) {
        for (int b = 0; b < 8; b++) {
          aBuf[j * 8 + static_cast<U64>(b)] = static_cast<U8>(Counts[k + j] >> (8 * b));
        }
      }
      if (CSTREAM_WriteChunk(Slot, aBuf, static_cast<U32>(Run * 8)) != 0) {
        return -1;
      }
    }
  }
  return 0;
}

// Runs overwrite the counters they cover and leave the others as they were. On a failure the runs
// already written stay, while the total is stored only after the last run. With a null set the
// section is read past and its values dropped.
int EXECCNT_LoadAll(EXECCNT_SET Set, CSTREAM_HANDLE hFile) {
  const int Tag = CSTREAM_CheckTag(hFile, EXECCNT_SECTION_TAG);
  if (Tag != 0) {
    return Tag;
  }
  // Length is read only to get past it; the segment count and each run's own count steer the
  // loading.
  U64 Length = 0, Total = 0;
  U8 aCount[4];
  if (ReadU64(hFile, &Length) != 0 || ReadU64(hFile, &Total) != 0 || CSTREAM_Read(hFile, aCount, 4) != 0) {
    return -1;
  }
  // The top byte is widened to U32 first, because shifting it as an int could run into the sign
  // bit.
  const U32 NumSegments = aCount[0] | (aCount[1] << 8) | (aCount[2] << 16) | (static_cast<U32>(aCount[3]) << 24);
  // Each run takes at least its count and start address.
  if (NumSegments > CSTREAM_GetNumBytesLeft(hFile) / 16) {
    SNAPSHOT_SetLastError("invalid execution counter section");
    return -1;
  }
  std::vector<U64> Counts;
  std::vector<U8> Raw;
  U64 LoadedPageBytes = 0;
  for (U32 i = 0; i < NumSegments; i++) {
    U64 n = 0, Addr = 0;
    // Every run has its start address, also a run of no counters (a 1-byte segment).
    if (ReadU64(hFile, &n) != 0 || ReadU64(hFile, &Addr) != 0) {
      return -1;
    }
    // Leaving here also keeps n - 1 in the check below from wrapping.
    if (n == 0) {
      continue;
    }
    // A count is believed only as far as the stream still holds counters and the
    // halfwords from the start address stay inside the address space.
    const U64 Space = Set ? Set->pImpl->AddrMask : ~0ull;
    // Dividing instead of multiplying keeps the check itself from overflowing, and the first test
    // makes n * 8 fit. In a flat set, address 0xFFFFFFFC allows n - 1 up to 3 / 2 = 1, so two
    // counters.
    if (n > CSTREAM_GetNumBytesLeft(hFile) / 8 || Addr > Space || n - 1 > (Space - Addr) / 2) {
      SNAPSHOT_SetLastError("invalid execution counter section");
      return -1;
    }
    try {
      Counts.assign(n, 0);
      Raw.resize(n * 8);
    } catch (const std::bad_alloc&) {
      SNAPSHOT_SetLastError("out of memory");
      return -1;
    }
    if (Set) {
      // Charged before the run is written, and earlier runs are already stored, so a shared page
      // counts once. A flat page takes 4 MB, so 256 new ones just fit the limit; a sparse page
      // takes 16 MB, so 64 do.
      LoadedPageBytes += NewPages(Set, Addr >> 1, n) * Set->pImpl->PageCounters * sizeof(U64);
      if (LoadedPageBytes > kMaxLoadedPageBytes) {
        SNAPSHOT_SetLastError("execution counters are spread over too much memory");
        return -1;
      }
    }
    for (U64 k = 0; k < n * 8;) {
      // The read length is passed as a signed 32-bit value, so a piece stays at 2^30 bytes or
      // less.
      const U64 Piece = std::min<U64>(n * 8 - k, 1u << 30);
      if (CSTREAM_Read(hFile, Raw.data() + k, static_cast<I32>(Piece)) != 0) {
        return -1;
      }
      k += Piece;
    }
    for (U64 j = 0; j < n; j++) {
      U64 v = 0;
      for (int b = 0; b < 8; b++) {
        v |= static_cast<U64>(Raw[j * 8 + static_cast<U64>(b)]) << (8 * b);
      }
      Counts[j] = v;
    }
    EXECCNT_WriteCounts(Set, Addr, n, Counts.data());
  }
  EXECCNT_SetTotal(Set, Total);
  return 0;
}
