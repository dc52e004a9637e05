#include "views/profile/ExecCounters.h"

#include "project/SnapshotFile.h"
#include "target/CoreProgram.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

// Pages of 4,096 counters (8 KB of addresses, 32 KB of memory): a program's segments
// fill them densely, and scattered counters cost little each.
constexpr U64 kPageCounters = 0x1000;
// A loaded file may create at most this many pages (1 GiB); a program's counters need
// far fewer.
constexpr size_t kMaxLoadedPages = 0x8000;

struct EXECCNT_SET_DATA {
  std::map<U64, std::unique_ptr<U64[]>> Pages;  // by counter index / kPageCounters
  U64 AddrMask = ~0ull;  // a set for 32-bit targets counts by the low 32 bits of an address

  U64* Page(U64 PageNo, bool Create) {
    auto it = Pages.find(PageNo);
    if (it != Pages.end()) {
      return it->second.get();
    }
    if (!Create) {
      return nullptr;
    }
    U64* p = new U64[kPageCounters]();
    Pages.emplace(PageNo, std::unique_ptr<U64[]>(p));
    return p;
  }
};

namespace {

struct REGISTRY_ENTRY {
  EXECCNT_SET Set;
  U64 Total;
};

std::vector<REGISTRY_ENTRY>& Registry() {
  static std::vector<REGISTRY_ENTRY> s_Registry;
  return s_Registry;
}

REGISTRY_ENTRY* Find(EXECCNT_SET Set) {
  for (REGISTRY_ENTRY& e : Registry()) {
    if (e.Set == Set) {
      return &e;
    }
  }
  return nullptr;
}

// Calls f(page, offset in page, count) for the runs of [Index, Index + n).
template <typename F>
void ForRuns(U64 Index, U64 n, F f) {
  while (n > 0) {
    const U64 Off = Index % kPageCounters;
    const U64 Run = std::min(n, kPageCounters - Off);
    f(Index / kPageCounters, Off, Run);
    Index += Run;
    n -= Run;
  }
}

// The number of pages that counters [Index, Index + n) would add to the set.
size_t NewPages(EXECCNT_SET Set, U64 Index, U64 n) {
  size_t Count = 0;
  ForRuns(Index, n, [&](U64 PageNo, U64, U64) {
    if (!Set || Set->Pages.find(PageNo) == Set->Pages.end()) {
      Count++;
    }
  });
  return Count;
}

int WriteU64(int Slot, U64 v) {
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    a[i] = static_cast<U8>(v >> (8 * i));
  }
  return CSTREAM_Write(Slot, a, 8);
}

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
  if (Registry().size() >= EXECCNT_MAX_SETS) {
    return nullptr;
  }
  EXECCNT_SET Set = new (std::nothrow) EXECCNT_SET_DATA();
  if (Set) {
    Set->AddrMask = AddrSize <= 4 ? 0xFFFFFFFFull : ~0ull;
    Registry().push_back({Set, 0});
  }
  return Set;
}

void EXECCNT_DeleteSet(EXECCNT_SET Set) {
  auto& r = Registry();
  r.erase(std::remove_if(r.begin(), r.end(), [Set](const REGISTRY_ENTRY& e) { return e.Set == Set; }), r.end());
  delete Set;
}

int EXECCNT_GetNumSets() { return static_cast<int>(Registry().size()); }

EXECCNT_SET EXECCNT_GetSet(int Pos) {
  return Pos >= 0 && Pos < EXECCNT_GetNumSets() ? Registry()[static_cast<size_t>(Pos)].Set : nullptr;
}

void EXECCNT_SetTotal(EXECCNT_SET Set, U64 Total) {
  if (REGISTRY_ENTRY* e = Find(Set)) {
    e->Total = Total;
  } else if (Set && Registry().size() < EXECCNT_MAX_SETS) {
    Registry().push_back({Set, Total});
  }
}

U64 EXECCNT_GetTotal(EXECCNT_SET Set) {
  const REGISTRY_ENTRY* e = Find(Set);
  return e ? e->Total : 0;
}

void EXECCNT_Clear(EXECCNT_SET Set) {
  if (Set) {
    Set->Pages.clear();
  }
}

void EXECCNT_SetCount(EXECCNT_SET Set, U64 Addr, U64 Value) { EXECCNT_WriteCounts(Set, Addr, 1, &Value); }

void EXECCNT_IncCount(EXECCNT_SET Set, U64 Addr) { EXECCNT_AddCount(Set, Addr, 1); }

void EXECCNT_AddCount(EXECCNT_SET Set, U64 Addr, U64 Value) {
  if (Set) {
    const U64 i = (Addr & Set->AddrMask) >> 1;
    Set->Page(i / kPageCounters, true)[i % kPageCounters] += Value;
  }
}

U64 EXECCNT_GetCount(EXECCNT_SET Set, U64 Addr) {
  U64 v = 0;
  EXECCNT_ReadCounts(Set, Addr, 1, &v);
  return v;
}

void EXECCNT_MergeSet(EXECCNT_SET Dest, EXECCNT_SET Src) {
  if (!Dest || !Src || Dest == Src) {
    return;
  }
  for (const auto& [PageNo, pSrc] : Src->Pages) {
    U64* pDest = Dest->Page(PageNo, true);
    for (U64 i = 0; i < kPageCounters; i++) {
      pDest[i] += pSrc[i];
    }
  }
}

void EXECCNT_WriteCounts(EXECCNT_SET Set, U64 Addr, U64 n, const U64* paValues) {
  if (!Set || !paValues) {
    return;
  }
  ForRuns((Addr & Set->AddrMask) >> 1, n, [&](U64 PageNo, U64 Off, U64 Run) {
    std::copy(paValues, paValues + Run, Set->Page(PageNo, true) + Off);
    paValues += Run;
  });
}

void EXECCNT_ReadCounts(EXECCNT_SET Set, U64 Addr, U64 n, U64* paOut) {
  if (!paOut) {
    return;
  }
  ForRuns((Set ? Addr & Set->AddrMask : Addr) >> 1, n, [&](U64 PageNo, U64 Off, U64 Run) {
    const U64* p = Set ? Set->Page(PageNo, false) : nullptr;
    if (p) {
      std::copy(p + Off, p + Off + Run, paOut);
    } else {
      std::fill(paOut, paOut + Run, 0);
    }
    paOut += Run;
  });
}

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

int EXECCNT_LoadAll(EXECCNT_SET Set, CSTREAM_HANDLE hFile) {
  const int Tag = CSTREAM_CheckTag(hFile, EXECCNT_SECTION_TAG);
  if (Tag != 0) {
    return Tag;
  }
  U64 Length = 0, Total = 0;
  U8 aCount[4];
  if (ReadU64(hFile, &Length) != 0 || ReadU64(hFile, &Total) != 0 || CSTREAM_Read(hFile, aCount, 4) != 0) {
    return -1;
  }
  const U32 NumSegments = aCount[0] | (aCount[1] << 8) | (aCount[2] << 16) | (static_cast<U32>(aCount[3]) << 24);
  // Each run takes at least its count and start address.
  if (NumSegments > CSTREAM_GetNumBytesLeft(hFile) / 16) {
    SNAPSHOT_SetLastError("invalid execution counter section");
    return -1;
  }
  std::vector<U64> Counts;
  std::vector<U8> Raw;
  for (U32 i = 0; i < NumSegments; i++) {
    U64 n = 0, Addr = 0;
    // Every run has its start address, also a run of no counters (a 1-byte segment).
    if (ReadU64(hFile, &n) != 0 || ReadU64(hFile, &Addr) != 0) {
      return -1;
    }
    if (n == 0) {
      continue;
    }
    // A count is believed only as far as the stream still holds counters and the
    // halfwords from the start address stay inside the address space.
    const U64 Space = Set ? Set->AddrMask : ~0ull;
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
    if (NewPages(Set, Addr >> 1, n) > kMaxLoadedPages - std::min(kMaxLoadedPages, Set ? Set->Pages.size() : 0)) {
      SNAPSHOT_SetLastError("execution counters are spread over too much memory");
      return -1;
    }
    for (U64 k = 0; k < n * 8;) {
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
