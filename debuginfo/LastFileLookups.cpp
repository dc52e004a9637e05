/*
 * Answers lookups on the file opened last: sections, ELF symbols, relocation entries and the bytes
 * of its image. Most functions fetch that file anew and check it, giving -1, 0 or null when they
 * have no answer; the member search instead works in the file its type handle belongs to. A small
 * static state holds the segment table and the highest symbol end. Both are filled by their own
 * build calls, so image reads and record queries find nothing until the table is built.
 */
#include "debuginfo/LastFileLookups.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"
#include "debuginfo/TypeNames.h"

#include <cstring>
#include <vector>

namespace {

struct LOOKUP_STATE {
  std::vector<SEGMENT_RECORD> Segments;
  // Goes with Segments: set and cleared together with it, since reading image bytes needs both.
  const ELF_FILE* SegmentFile = nullptr;  // whose image the records' data lies in
  U64 HighEnd = 0;
};

LOOKUP_STATE& Lookups() {
  static LOOKUP_STATE s;
  return s;
}

ELF_FILE* _Last() { return ELF_GetLastOpenedFile(); }

}  // namespace

I32 ELF_FindSectionIndexByName(const char* sName) {
  ELF_FILE* f = _Last();
  if (!ELF_IsInTable(f)) return -1;
  return ELF_FindSectionByName(f, sName);
}

// Linear scan in table order, so the first of several symbols with one name wins. Unnamed symbols
// are passed over, so an empty name gives -1.
I32 ELF_FindElfSymIndexByName(const char* sName) {
  ELF_FILE* f = _Last();
  if (!ELF_IsInTable(f) || !sName) return -1;
  for (U32 i = 0; i < f->NumSyms; ++i) {
    const char* n = ELF_GetElfSymName(f, i);
    if (n && *n && std::strcmp(n, sName) == 0) return static_cast<I32>(i);
  }
  return -1;
}

I32 ELF_FindSectionOfAddr(U64 Address, I32 Type) {
  ELF_FILE* f = _Last();
  if (!ELF_IsFileReady(f)) return -1;
  U32 n = ELF_GetNumSections(f);
  for (U32 i = 0; i < n; ++i) {
    U64 a = f->Sections[i].sh_addr;
    // Compared as a distance from the section's start, so a section that ends at the top of the
    // address space cannot wrap. An empty section never matches.
    if (a <= Address && Address - a < ELF_GetSectionSize(f, i) &&
        (Type == -1 || f->Sections[i].sh_type == static_cast<U32>(Type))) {
      return static_cast<I32>(i);
    }
  }
  return -1;
}

// Success does not mean an exact hit: without an entry at Address, the nearest one below it is
// returned. The binary search needs the entries in ascending offset order.
I32 ELF_FindRelocEntryAtAddr(U64 Address, I32* pSection, U32* pEntry) {
  I32 s = ELF_FindSectionOfAddr(Address, -1);
  ELF_FILE* f = _Last();
  if (!ELF_IsFileReady(f) || s < 0) return -1;
  I32 r = ELF_FindSectionByInfo(f, static_cast<U32>(s));
  if (r < 0) return -1;
  U64 size = ELF_GetSectionSize(f, static_cast<U32>(r));
  U64 es = ELF_GetSectionEntSize(f, static_cast<U32>(r));
  const U8* data = ELF_GetSectionData(f, static_cast<U32>(r));
  if (!size || !es || !data) return -1;
  bool is64 = ELF_GetFileClass(f) == 2;
  // An entry begins with its offset, 8 or 4 bytes wide by file class; a smaller entry size would
  // let the read run past the entry.
  if (es < (is64 ? 8u : 4u)) return -1;
  U64 count = size / es;
  auto offsetOf = [&](U64 i) -> U64 {
    const U8* p = data + i * es;
    if (is64) {
      U64 v;
      std::memcpy(&v, p, 8);
      return v;
    }
    U32 v;
    std::memcpy(&v, p, 4);
    return v;
  };
  I64 lo = 0, hi = static_cast<I64>(count) - 1, below = -1, found = -1;
  while (lo <= hi) {
    I64 mid = lo + (hi - lo) / 2;
    U64 v = offsetOf(static_cast<U64>(mid));
    if (v == Address) {
      found = mid;
      break;
    }
    if (v < Address) {
      below = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // With offsets 0x10, 0x20, 0x30 and address 0x24, the search ends with below = 1, the entry at
  // 0x20. An address under the first offset leaves -1.
  if (found < 0) found = below;
  if (found < 0) return -1;
  if (pSection) *pSection = r;
  if (pEntry) *pEntry = static_cast<U32>(found);
  return 0;
}

I32 ELF_GetRelocTargetSym(U64 Address, const char** psName, U64* pValue) {
  I32 s = -1;
  U32 e = 0;
  if (ELF_FindRelocEntryAtAddr(Address, &s, &e) != 0) return -1;
  ELF_FILE* f = _Last();
  ELF_RELOCATION rel;
  // Turns away the nearest-below answer of the search: only an entry at exactly Address counts.
  // The outputs are written only on success.
  if (ELF_ReadRelocation(f, static_cast<U32>(s), e, &rel) != 0 || rel.Offset != Address) return -1;
  ELF_SYM_HANDLE h = ELF_GetElfSymHandle(f, rel.Sym);
  if (!h) return -1;
  if (pValue) *pValue = ELF_GetSymValue(h);
  if (psName) *psName = ELF_GetSymName(h);
  return static_cast<I32>(rel.Sym);
}

// Searches the type's own members first, then its base classes, then the members of unnamed ones,
// so a direct member hides an inherited one. The depth limit also ends the recursion on types that
// contain themselves.
ELF_SYM_HANDLE ELF_FindMemberByName(ELF_SYM_HANDLE Type, const char* sName, U32 MaxDepth, U32* paPath, I32 Depth) {
  if (Depth >= 10 || !sName) return 0;
  Dwarf_Die t = ELF_GetSymDie(Type);
  if (!t) return 0;
  ELF_FILE* f = ELF_GetHandleFile(Type);
  auto record = [&](U32 i) {
    // Each level writes its index only once the member is found, so a failed search leaves paPath
    // untouched. Levels from MaxDepth on are not recorded, though the member is still returned.
    if (paPath && static_cast<U32>(Depth) < MaxDepth) paPath[Depth] = i;
  };
  U32 nm = ELF_GetNumMembers(f, t);
  for (U32 i = 0; i < nm; ++i) {
    ELF_SYM_HANDLE m = ELF_GetRelatedSym(ELF_NavMember, Type, i);
    const char* n = m ? ELF_GetSymName(m) : nullptr;
    if (n && std::strcmp(n, sName) == 0) {
      record(i);
      return m;
    }
  }
  U32 nb = ELF_GetNumBaseClasses(f, t);
  for (U32 i = 0; i < nb; ++i) {
    ELF_SYM_HANDLE b = ELF_GetRelatedSym(ELF_NavBaseClass, Type, i);
    ELF_SYM_HANDLE bt = b ? ELF_NavigateSym(ELF_NavResolvedType, b) : 0;
    if (ELF_SYM_HANDLE r = bt ? ELF_FindMemberByName(bt, sName, MaxDepth, paPath, Depth + 1) : 0) {
      // With 3 members, a hit at member 1 of the second base gives the path 4, 1.
      record(nm + i);  // a value object's base-class entries follow its members
      return r;
    }
  }
  for (U32 j = 0; j < nm; ++j) {
    ELF_SYM_HANDLE m = ELF_GetRelatedSym(ELF_NavMember, Type, j);
    if (!m || ELF_GetSymName(m)) continue;
    ELF_SYM_HANDLE mt = ELF_NavigateSym(ELF_NavResolvedType, m);
    U32 tag = mt ? ELF_GetSymTag(mt) : 0;
    if (tag != 0x02 && tag != 0x04 && tag != 0x13 && tag != 0x17) continue;
    if (ELF_SYM_HANDLE r = ELF_FindMemberByName(mt, sName, MaxDepth, paPath, Depth + 1)) {
      record(j);
      return r;
    }
  }
  return 0;
}

const U8* ELF_ReadImage(U64 Start, U64 End) {
  auto& segs = Lookups().Segments;
  if (segs.empty() || Start >= End) return nullptr;
  for (const SEGMENT_RECORD& r : segs) {
    // The whole range must lie in the file bytes of one segment, End being exclusive. With
    // VirtAddr 0x1000 and FileSize 0x200, an End of 0x1200 fits and 0x1201 does not.
    if (r.Data && r.VirtAddr <= Start && End - r.VirtAddr <= r.FileSize && End >= r.VirtAddr) {
      const U8* p = r.Data + (Start - r.VirtAddr);
      return ELF_EnsureImageBytes(Lookups().SegmentFile, p, End - Start) ? p : nullptr;
    }
  }
  return nullptr;
}

U64 ELF_GetMaxElfSymSize(U32 Type) {
  ELF_FILE* f = _Last();
  if (!ELF_IsFileReady(f)) return 0;
  U64 best = 0;
  for (U32 i = 0; i < f->NumSyms; ++i) {
    ELF_SYM_HANDLE h = ELF_GetElfSymHandle(f, i);
    if (ELF_GetSymTag(h) == Type) {
      U64 s = ELF_GetSymSize(h);
      if (s > best) best = s;
    }
  }
  return best;
}

void ELF_BuildSegmentTable() {
  ELF_FILE* f = _Last();
  U32 count = ELF_IsFileReady(f) ? ELF_GetNumSegments(f) : 0;
  if (count == 0) return;
  std::vector<SEGMENT_RECORD> t(count);
  for (U32 i = 0; i < count; ++i) {
    const ELF_PROGRAM_HEADER& p = f->Segments[i];
    // The slot is kept, though not filled, so that record N still belongs to program header N.
    if (p.p_vaddr == ~0ull || p.p_paddr == ~0ull) continue;
    // The bytes are read again on first use where the open handed them back.
    t[i] = {p.p_vaddr, p.p_paddr, p.p_filesz, p.p_type, ELF_GetSegmentImage(f, i)};
  }
  Lookups().Segments = std::move(t);
  Lookups().SegmentFile = f;
}

void ELF_DropSegmentTable() {
  Lookups().Segments.clear();
  Lookups().SegmentFile = nullptr;
}

void ELF_ComputeElfSymExtent() {
  ELF_FILE* f = _Last();
  U64 high = 0;
  if (ELF_IsFileReady(f)) {
    bool reloc = ELF_GetNumRelocations() > 0;
    // Straight from the records of the ready file: asking each symbol's
    // value and size through its handle checked the file twice a symbol.
    for (U32 i = 0; i < f->NumSyms; ++i) {
      const ELF_SYM_RECORD* r = &f->Syms[i];
      U64 v = ELF_GetElfSymStart(r);
      // An all-ones start is no usable address, and adding a size to it would wrap.
      if (v == ~0ull) continue;
      if (reloc) v = ELF_TranslateAddr(v, 1, 0);
      U64 end = v + ELF_GetClippedSymSize(r);
      if (end > high) high = end;
    }
  }
  Lookups().HighEnd = high;
}

U64 ELF_GetElfSymHighEnd() { return Lookups().HighEnd; }

U32 ELF_GetNumSegmentRecords() { return static_cast<U32>(Lookups().Segments.size()); }

// The pointer leads into the table itself and is valid only until the table is next built or
// dropped.
const SEGMENT_RECORD* ELF_GetSegmentRecord(U32 N) {
  return N < Lookups().Segments.size() ? &Lookups().Segments[N] : nullptr;
}
