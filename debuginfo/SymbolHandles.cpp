/*
 * Turns symbol handles into facts about ELF symbols and DWARF entries, and DWARF entries back into
 * handles. A handle packs a tag, the slot of its file and either a symbol-table index or a DIE
 * key, so a query first checks and unpacks it and then branches on the kind. Names, function
 * ranges and declaration flags noted at load are tried first, and libdwarf is read where they give
 * no answer. The lower half works on DIEs directly and follows their links to origins,
 * specifications, types and parents. Several text and block results live in buffers that a later
 * call overwrites, so callers copy what they keep.
 */
#include "debuginfo/SymbolHandles.h"

#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/FuncFacts.h"
#include "debuginfo/TypeNames.h"

#include "base/FormatEngine.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One buffer per thread: a name returned from here lasts until the next name is copied on the same
// thread.
thread_local char tNameBuf[2048];
thread_local char tFileBuf[2048];
// Holds the bytes handed out by ELF_GetDieAttrBlock after libdwarf's own block has been freed.
thread_local std::vector<U8> tConstBlock;

// Cuts a name to 2,047 bytes plus the terminator. Null stays null, so callers can still tell a
// missing name from an empty one.
const char* _CopyName(const char* s) {
  if (!s) return nullptr;
  const size_t n = strnlen(s, sizeof(tNameBuf) - 1);
  std::memcpy(tNameBuf, s, n);
  tNameBuf[n] = 0;
  return tNameBuf;
}

// The own name of a listed function or global variable as the load read it
// (ELF_FILE::FuncNames), cut as _CopyName cuts it; null where it read none.
const char* _NotedOwnName(const ELF_FILE* f, U64 Key) {
  // Keys and names are parallel arrays, functions first and then global variables; the position
  // found in one indexes the other.
  for (const auto& [pKeys, pNames] :
       {std::pair{&f->Funcs, &f->FuncNames}, std::pair{&f->GlobalVars, &f->GlobalVarNames}}) {
    // Names that do not pair one to one with the keys cannot be indexed by position, so that list
    // is passed over.
    if (pNames->size() != pKeys->size()) continue;
    // The lists are in the order of the entries' offsets.
    const auto It = std::lower_bound(pKeys->begin(), pKeys->end(), Key);
    if (It == pKeys->end() || *It != Key) continue;
    const U32 Name = (*pNames)[static_cast<size_t>(It - pKeys->begin())];
    // The noted name is an offset into the file image. Zero, the no-name mark and an offset past
    // the file's end give null, and the caller may then search the DIE itself.
    if (Name == 0 || Name == ELF_NO_OWN_NAME || Name >= f->FileSize) return nullptr;
    const char* s = reinterpret_cast<const char*>(f->Image + Name);
    // A name that fits is returned as a pointer into the image, without a copy, and so lives as
    // long as the image does. One of 2,047 bytes or more goes through the thread's buffer and is
    // cut there.
    return strnlen(s, sizeof(tNameBuf) - 1) < sizeof(tNameBuf) - 1 ? s : _CopyName(s);
  }
  return nullptr;
}

// Looks for a name on the DIE itself, then through its abstract origin, its specification and last
// its definition. Depth bounds the recursion: origin and specification steps cost 1 and a
// definition step costs 2, so from depth 0 at most four of the former or two of the latter (0, 2,
// 4) are followed.
const char* _DieName(ELF_FILE* f, Dwarf_Die d, int depth) {
  if (!d || depth > 4) return nullptr;
  if (const char* n = ELF_GetOwnName(d)) return n;
  Dwarf_Die o = ELF_GetAttrDie(f, d, DW_AT_abstract_origin);
  if (o && o != d) {
    if (const char* n = _DieName(f, o, depth + 1)) return n;  // a cycle ends by depth
  }
  Dwarf_Die s = ELF_GetAttrDie(f, d, DW_AT_specification);
  if (s && s != d) {
    if (const char* n = _DieName(f, s, depth + 1)) return n;
  }
  Dwarf_Die def = ELF_GetDefinition(f, d);
  if (def && def != d) return _DieName(f, def, depth + 2);
  return nullptr;
}

}  // namespace

// ---- Handles ----

bool ELF_IsValidHandle(ELF_SYM_HANDLE h) {
  // Bit 50 must be clear in a handle; bit 49 is the file's slot, 0 or 1, and the 49 bits below it
  // hold the DIE key.
  if (!h || (h & ELF_HANDLE_TAG_MASK) != ELF_HANDLE_TAG || (h & (1ull << 50))) return false;
  ELF_FILE* f = ELF_GetSlotFile(static_cast<int>((h >> 49) & 1));
  if (!ELF_IsFileReady(f)) return false;
  // An ELF symbol handle keeps its table index in the low 32 bits. The signed test rejects indexes
  // from 0x80000000 up before the comparison with the table's size.
  if (h & ELF_HANDLE_ELF_SYM) return static_cast<I32>(h & 0xFFFFFFFF) >= 0 && (h & 0xFFFFFFFF) < f->NumSyms;
  return ELF_GetCachedDie(f, h & ((1ull << 49) - 1)) != nullptr;
}

// Tests the kind bit alone; it does not show that the handle is valid.
bool ELF_IsElfSymHandle(ELF_SYM_HANDLE h) { return (h & ELF_HANDLE_ELF_SYM) != 0; }

// Checks the tag and bit 50 only, not whether the file is ready or the entry exists. Callers that
// go on to read the entry check ELF_IsValidHandle first or make their own tests.
ELF_FILE* ELF_GetHandleFile(ELF_SYM_HANDLE h) {
  if ((h & ELF_HANDLE_TAG_MASK) != ELF_HANDLE_TAG || (h & (1ull << 50))) return nullptr;
  return ELF_GetSlotFile(static_cast<int>((h >> 49) & 1));
}

// The inverse of ELF_GetSymDie. A null DIE, or a file that holds no slot, gives 0, the handle that
// stands for no symbol.
ELF_SYM_HANDLE ELF_GetDieHandle(const ELF_FILE* f, Dwarf_Die d) {
  int slot = ELF_GetFileSlot(f);
  if (!d || slot < 0) return 0;
  return ELF_HANDLE_TAG | (U64(slot) << 49) | (ELF_GetDieKey(d) & 0x1FFFFFFFFFFFFull);
}

// Null for an ELF symbol handle as well as for an invalid one, which lets DIE queries pass any
// handle through here and test the result once.
Dwarf_Die ELF_GetSymDie(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h) || ELF_IsElfSymHandle(h)) return nullptr;
  return ELF_GetCachedDie(ELF_GetHandleFile(h), h & 0x1FFFFFFFFFFFFull);
}

// ---- Queries by handle ----

U32 ELF_GetSymTag(ELF_SYM_HANDLE h) {
  // A loaded DIE's tag is kept in its record: no look at the DIE itself.
  if (h && (h & ELF_HANDLE_TAG_MASK) == ELF_HANDLE_TAG && !(h & (1ull << 50)) && !(h & ELF_HANDLE_ELF_SYM)) {
    const ELF_FILE* f = ELF_GetSlotFile(static_cast<int>((h >> 49) & 1));
    if (ELF_IsFileReady(f) && f->Dbg) {
      // A tag of 0 means that no record answers for this key; the full check and the DIE read
      // below then decide.
      if (const U16 Tag = ELF_GetLoadedDieTag(f, h & ((1ull << 49) - 1))) return Tag;
    }
  }
  if (!ELF_IsValidHandle(h)) return 0xFFFF;
  ELF_FILE* f = ELF_GetHandleFile(h);
  // For an ELF symbol the answer is its symbol type, not a DWARF tag. The two number ranges
  // overlap, so a caller comparing with DW_TAG values must know which kind of handle it holds.
  if (ELF_IsElfSymHandle(h)) return ELF_GetElfSymType(f, static_cast<U32>(h));
  return f->Dbg ? ELF_GetDieTag(ELF_GetCachedDie(f, h & 0x1FFFFFFFFFFFFull)) : 0xFFFF;
}

const char* ELF_GetSymName(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h)) return nullptr;
  ELF_FILE* f = ELF_GetHandleFile(h);
  if (ELF_IsElfSymHandle(h)) return ELF_GetElfSymName(f, static_cast<U32>(h));
  const U64 Key = h & 0x1FFFFFFFFFFFFull;
  // The noted name is the entry's own one, which the DIE search would also try first. Only where
  // none was noted are the links to origin, specification and definition followed.
  if (const char* s = _NotedOwnName(f, Key)) return s;
  return ELF_GetDieName(f, ELF_GetCachedDie(f, Key));
}

// Answers from the names noted at load without reading a DIE. Null means that none was noted;
// ELF_GetSymName may still find one.
const char* ELF_GetNotedSymName(ELF_SYM_HANDLE h) {
  if (ELF_IsElfSymHandle(h)) return nullptr;
  ELF_FILE* f = ELF_GetHandleFile(h);
  const U64 Key = h & 0x1FFFFFFFFFFFFull;
  // A loaded entry of a ready file is a valid handle's (ELF_IsValidHandle);
  // the module's flags are not asked, another file may be opened meanwhile.
  if (!f || !f->Ready || !ELF_IsDieLoaded(f, Key)) return nullptr;
  return _NotedOwnName(f, Key);
}

// Only ELF symbols have a value. All ones marks its absence, since 0 can be a real symbol value.
U64 ELF_GetSymValue(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h) || !ELF_IsElfSymHandle(h)) return ~0ull;
  return ELF_GetElfSymValue(ELF_GetHandleFile(h), static_cast<U32>(h));
}

U64 ELF_GetSymSize(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h)) return 0;
  ELF_FILE* f = ELF_GetHandleFile(h);
  if (ELF_IsElfSymHandle(h)) return ELF_GetClippedSymSize(ELF_GetElfSymRecord(f, static_cast<U32>(h)));
  return ELF_GetDieSize(f, ELF_GetSymDie(h));
}

// Returns the number of ranges and writes start and end pairs, the end being the first address
// past the code. paPairs needs room for 2 * Max values; null asks for the count alone. The sources
// are tried in order: the kept pair, the DIE's low and high addresses, the kept range list, then
// the list read through libdwarf.
U32 ELF_GetSymRanges(ELF_SYM_HANDLE h, U32 Max, U64* paPairs) {
  if (!ELF_IsValidHandle(h)) return 0;
  ELF_FILE* f = ELF_GetHandleFile(h);
  if (ELF_IsElfSymHandle(h)) {
    const ELF_SYM_RECORD* r = ELF_GetElfSymRecord(f, static_cast<U32>(h));
    if (paPairs && Max > 0) {
      paPairs[0] = ELF_GetElfSymStart(r);
      paPairs[1] = paPairs[0] + ELF_GetClippedSymSize(r);
    }
    return 1;
  }
  const ELF_FUNC_FACTS* k = ELF_GetSymFuncFacts(h);
  // A pair of its own decides without libdwarf.
  if (k && (k->Flags & FUNC_FACT_RANGE)) return ELF_GetKeptRanges(f, *k, Max, paPairs);
  Dwarf_Die d = ELF_GetSymDie(h);
  U64 lh[2];
  if (ELF_GetDieLowHigh(f, d, lh)) {
    if (paPairs && Max > 0) {
      paPairs[0] = lh[0];
      paPairs[1] = lh[1];
    }
    return 1;
  }
  // Its own range list, read at load.
  if (k && (k->Flags & FUNC_FACT_RANGE_LIST)) return ELF_GetKeptRanges(f, *k, Max, paPairs);
  return ELF_GetDieRanges(f, d, Max, paPairs);
}

// Null says only that the load kept no facts for this symbol, not that it is no function; callers
// then read the DIE.
const ELF_FUNC_FACTS* ELF_GetSymFuncFacts(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h) || ELF_IsElfSymHandle(h)) return nullptr;
  const ELF_FILE* f = ELF_GetHandleFile(h);
  const U64 Key = h & 0x1FFFFFFFFFFFFull;
  if (f->FuncFacts.empty() || !ELF_IsDieKept(f, Key)) return nullptr;
  return ELF_FindFuncFacts(f, Key);
}

// False means that no single pair was kept at load, not that the symbol has no code;
// ELF_GetSymRanges may still find some.
bool ELF_GetKeptSymRange(ELF_SYM_HANDLE h, U64* pPair) {
  const ELF_FUNC_FACTS* k = ELF_GetSymFuncFacts(h);
  if (!k || !(k->Flags & FUNC_FACT_RANGE)) return false;
  ELF_GetKeptRanges(ELF_GetHandleFile(h), *k, 1, pPair);
  return true;
}

bool ELF_IsSymDeclaration(ELF_SYM_HANDLE h) {
  if (const ELF_FUNC_FACTS* k = ELF_GetSymFuncFacts(h)) {
    // An entry linked to a definition elsewhere counts as a declaration even without the flag.
    return (k->Flags & FUNC_FACT_DECLARATION) || ELF_HasDefinitionLink(ELF_GetHandleFile(h), h & 0x1FFFFFFFFFFFFull);
  }
  return ELF_IsDeclaration(ELF_GetHandleFile(h), ELF_GetSymDie(h));
}

I64 ELF_GetSymSectionIndex(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h)) return -1;
  ELF_FILE* f = ELF_GetHandleFile(h);
  // This is the raw section field of the symbol, so it may be a reserved value such as SHN_ABS
  // rather than an index into the section table.
  if (ELF_IsElfSymHandle(h)) return ELF_GetElfSymRecord(f, static_cast<U32>(h))->st_shndx;
  // For a DIE the answer is the section holding the debug entry, not the one holding the code or
  // data it describes.
  return ELF_FindSectionByName(f, (h & ELF_DIE_INFO_FLAG) ? ".debug_info" : ".debug_types");
}

U32 ELF_GetSymBinding(ELF_SYM_HANDLE h) {
  // A binding fills four bits of the symbol's info byte, 0 to 15, so 16 cannot be mistaken for a
  // real one.
  if (!ELF_IsValidHandle(h) || !ELF_IsElfSymHandle(h)) return 16;
  return ELF_GetElfSymBinding(ELF_GetHandleFile(h), static_cast<U32>(h));
}

ELF_SYM_HANDLE ELF_GetSymParent(ELF_SYM_HANDLE h) {
  if (!ELF_IsValidHandle(h)) return 0;
  ELF_FILE* f = ELF_GetHandleFile(h);
  if (ELF_IsElfSymHandle(h)) {
    // A FILE symbol owns the local symbols after it; a global or weak symbol belongs to no
    // file, though the table lists the globals after the last file's locals.
    if (ELF_GetElfSymBinding(f, static_cast<U32>(h)) != 0) return 0;
    I64 p = ELF_FindOwningFileSym(f, static_cast<U32>(h));
    if (p < 0 || static_cast<U64>(p) >= f->NumFileSyms) return 0;
    return ELF_MakeElfSymHandle(f, f->FileSyms[p]);
  }
  // The parent of a DIE symbol is its unit here, not the scope around it; ELF_NavParent gives the
  // directly enclosing entry.
  return ELF_GetDieHandle(f, ELF_GetUnitDie(f, ELF_GetSymDie(h)));
}

// Finds the nearest function or inlined copy around an inlined call. When inlined code B lies in
// inlined code A inside function F, B answers A, and a second call with A answers F.
ELF_SYM_HANDLE ELF_GetInlineCaller(ELF_SYM_HANDLE h) {
  constexpr U32 kSubprogram = 0x2e;
  constexpr U32 kInlined = 0x1d;
  if (!ELF_IsValidHandle(h) || ELF_IsElfSymHandle(h) || ELF_GetSymTag(h) != kInlined) return 0;
  // Lexical blocks lie between; the depth is bounded against corrupt files.
  ELF_SYM_HANDLE p = ELF_NavigateSym(ELF_NavParent, h);
  for (int Depth = 0; p && Depth < 256; ++Depth) {
    const U32 Tag = ELF_GetSymTag(p);
    if (Tag == kSubprogram || Tag == kInlined) return p;
    p = ELF_NavigateSym(ELF_NavParent, p);
  }
  return 0;
}

// Takes one step from a DIE to a related one. N picks the member, base class or local and acts as
// a flag for the resolved type; the other steps ignore it. An ELF symbol, an unknown step or a
// missing relation gives 0.
ELF_SYM_HANDLE ELF_GetRelatedSym(int Step, ELF_SYM_HANDLE h, U32 N) {
  Dwarf_Die d = ELF_GetSymDie(h);
  if (!d) return 0;
  ELF_FILE* f = ELF_GetHandleFile(h);
  Dwarf_Die r = nullptr;
  switch (Step) {
    case ELF_NavParent: r = ELF_GetParentDie(f, d); break;
    case ELF_NavDefinition: r = ELF_GetDefinition(f, d); break;
    case ELF_NavSpecification: r = ELF_GetSpecification(f, d); break;
    case ELF_NavAbstractOrigin: r = ELF_GetAttrDie(f, d, DW_AT_abstract_origin); break;
    case ELF_NavObjectPointer: r = ELF_GetAttrDie(f, d, DW_AT_object_pointer); break;
    // With N not 0 a DIE that already is a type stays itself (a structure asked for by its tag).
    case ELF_NavResolvedType: r = ELF_ResolveType(f, d, N != 0 ? 1 : 0); break;
    case ELF_NavMember: r = ELF_GetMemberDie(f, d, N); break;
    case ELF_NavBaseClass: r = ELF_GetBaseClassDie(f, d, N); break;
    case ELF_NavLocal: r = ELF_GetLocalDie(f, ELF_GetDieKey(d), N); break;
    default: break;
  }
  return r ? ELF_GetDieHandle(f, r) : 0;
}

ELF_SYM_HANDLE ELF_NavigateSym(int Step, ELF_SYM_HANDLE h) { return ELF_GetRelatedSym(Step, h, 0); }

// Lists the enclosing scopes, nearest first, into paOut, which needs room for 64 handles. For a
// method defined outside its class the definition's own parent chain may hold just the unit
// (length 1), while its specification leads to class, namespace and unit (length 3); the longer
// chain wins.
U32 ELF_GetSymScopes(ELF_FILE* f, Dwarf_Die d, ELF_SYM_HANDLE* paOut) {
  if (!f || !d) return 0;
  // Longest chain of counted parent steps; DW_AT_specification and DW_AT_abstract_origin
  // steps move sideways without counting. The chains share their beginnings: each is kept
  // as its last entry, which links to the one before it.
  struct LINK {
    Dwarf_Die Die;
    int Prev;  // -1 at the start of a chain
  };
  struct ITEM {
    Dwarf_Die Die;
    int Chain;  // its last link, -1 for an empty chain
    U32 Length;
    U32 Steps;
  };
  // Kept per thread to reuse their memory between calls. They are emptied at the start of each
  // call, so nothing called from the loop may enter this function again on the same thread.
  thread_local std::vector<LINK> Links;
  thread_local std::vector<ITEM> Stack;
  Links.clear();
  Stack.assign(1, ITEM{d, -1, 0, 0});
  int Best = -1;
  U32 BestLength = 0;
  // A bounded number of steps: corrupt references may form cycles.
  for (int budget = 4096; !Stack.empty() && budget > 0; --budget) {
    // Copied rather than referenced, because the pushes below may move the stack's storage.
    const ITEM it = Stack.back();
    Stack.pop_back();
    // Only a strictly longer chain replaces the best, so among equals the first one found stays.
    // The stack is last in, first out: origins are followed before specifications, and both before
    // the plain parent.
    if (it.Length > BestLength) {
      Best = it.Chain;
      BestLength = it.Length;
    }
    // Length bounds the result and Steps also counts the sideways moves, so a ring of references
    // that never climbs ends here too.
    if (it.Steps >= 64 || it.Length >= 64) continue;
    if (Dwarf_Die p = ELF_GetParentDie(f, it.Die)) {
      Links.push_back({p, it.Chain});
      Stack.push_back({p, static_cast<int>(Links.size()) - 1, it.Length + 1, it.Steps + 1});
    }
    Dwarf_Die s = ELF_GetAttrDie(f, it.Die, DW_AT_specification);
    if (s && s != it.Die) Stack.push_back({s, it.Chain, it.Length, it.Steps + 1});
    Dwarf_Die o = ELF_GetAttrDie(f, it.Die, DW_AT_abstract_origin);
    if (o && o != it.Die) Stack.push_back({o, it.Chain, it.Length, it.Steps + 1});
  }
  // The chain runs from its first entry (the nearest parent) to its last.
  const U32 n = std::min<U32>(BestLength, 64);
  int l = Best;
  // The links lead from the outermost scope back to the nearest, so the output is filled from its
  // end: with a length of 3, index 2 gets the last scope reached and index 0 the nearest parent.
  for (U32 i = BestLength; i-- > 0; l = Links[static_cast<size_t>(l)].Prev) {
    if (i < n) paOut[i] = ELF_GetDieHandle(f, Links[static_cast<size_t>(l)].Die);
  }
  return n;
}

// ---- Facts of a DIE ----

const char* ELF_GetDieName(ELF_FILE* f, Dwarf_Die d) { return _CopyName(_DieName(f, d, 0)); }

// Falls back to the bit size in whole bytes, rounded down: 12 bits give 1 and a single bit gives
// 0. Zero is also the answer when neither attribute is there.
U64 ELF_GetDieByteSize(ELF_FILE* f, Dwarf_Die d) {
  bool ok = false;
  U64 v = ELF_GetDieAttrUnsigned(f, d, DW_AT_byte_size, &ok);
  if (ok) return v;
  v = ELF_GetDieAttrUnsigned(f, d, DW_AT_bit_size, &ok);
  return ok ? v / 8 : 0;
}

// The size the entry itself states, without following its type. A pointer with no size of its own
// takes the file's address size, and an array's size comes from its layout.
U64 ELF_GetDieOwnSize(ELF_FILE* f, Dwarf_Die d) {
  U16 tag = ELF_GetDieTag(d);
  if (tag == DW_TAG_pointer_type) {
    U64 b = ELF_GetDieByteSize(f, d);
    return b ? b : f->AddrSize;
  }
  if (tag == DW_TAG_array_type) return ELF_GetArrayLayout(f, d).TotalSize;
  return ELF_GetDieByteSize(f, d);
}

U64 ELF_GetDieSize(ELF_FILE* f, Dwarf_Die d) {
  if (!d) return 0;
  // A function's DW_AT_type is its return type: its size is its code's.
  const U16 Tag = ELF_GetDieTag(d);
  const bool IsCode = Tag == DW_TAG_subprogram || Tag == DW_TAG_inlined_subroutine || Tag == DW_TAG_entry_point;
  Dwarf_Die cur = IsCode ? nullptr : d;
  // Follows DW_AT_type until an entry has a size: a variable of a typedef of a 4-byte int passes
  // two entries without one and answers 4. The bound ends cycles longer than the self-reference
  // tested below.
  for (int i = 0; cur && i < 64; ++i) {
    if (U64 s = ELF_GetDieOwnSize(f, cur)) return s;
    Dwarf_Die next = ELF_GetAttrDie(f, cur, DW_AT_type);
    if (next == cur) break;
    cur = next;
  }
  U64 lh[2];
  U64 size = 0;
  // Reached by functions and by entries whose types gave no size. Code split over several ranges
  // is measured by its first range alone.
  if (ELF_GetDieLowHigh(f, d, lh)) {
    size = lh[1] - lh[0];
  } else if (ELF_GetDieRanges(f, d, 1, lh)) {
    size = lh[1] - lh[0];
  } else {
    return 0;
  }
  // A compile unit may span very large code, so it is exempt from the limit; for other entries a
  // size beyond it is reported and answered as 0.
  if (size > ELF_MAX_SANE_SIZE && ELF_GetDieTag(d) != DW_TAG_compile_unit) {
    ELF_ReportSizeWarning(lh[0]);
    return 0;
  }
  return size;
}

bool ELF_LowHighOfAttrs(ELF_FILE* f, const CDwarfAttr& LowA, const CDwarfAttr& HighA, U64* pLowHigh) {
  bool ok = false;
  U64 low = ELF_AttrValue(f, nullptr, LowA, &ok);
  // All ones is the highest address, so with an unreadable low address the test below fails
  // whatever the high one is.
  if (!ok) low = ~0ull;
  Dwarf_Half hf = HighA.Form();
  U64 hv = ELF_AttrValue(f, nullptr, HighA, &ok);
  U64 high = 0;
  if (ok) {
    // DW_AT_high_pc is either an address or, in a constant form, a length. Low 0x1000 with the
    // constant 0x20 gives the end 0x1020; the same value in an address form would be the end
    // itself.
    bool isAddr = hf == DW_FORM_addr || (hf >= DW_FORM_addrx1 && hf <= DW_FORM_addrx4) || hf == DW_FORM_addrx ||
                  hf == DW_FORM_GNU_addr_index;
    high = isAddr ? hv : low + hv;
  }
  // Also rejects an empty range, and an unreadable high address, which is still 0 here.
  if (low >= high) return false;
  if (pLowHigh) {
    pLowHigh[0] = low;
    pLowHigh[1] = high;
  }
  return true;
}

int ELF_GetDieLowHigh(ELF_FILE* f, Dwarf_Die d, U64* pLowHigh) {
  if (!d) return 0;
  CDwarfAttr lowA = ELF_GetAttr(f, d, DW_AT_low_pc);
  CDwarfAttr highA = ELF_GetAttr(f, d, DW_AT_high_pc);
  // Both attributes are needed; an entry with only a low address, or with a range list instead,
  // answers 0.
  if (!lowA || !highA) return 0;
  return ELF_LowHighOfAttrs(f, lowA, highA, pLowHigh) ? 1 : 0;
}

U32 ELF_ReadRangeList(ELF_FILE* f, Dwarf_Debug Dbg, Dwarf_Die d, const CDwarfAttr& a, const std::function<U64()>& Base,
                      U32 Max, U64* paPairs, bool* pFailed) {
  // With f, libdwarf's errors are reported; without, they only mark the read failed.
  auto Check = [&](int Result, Dwarf_Error* pErr) {
    if (Result == DW_DLV_OK) return true;
    if (f) {
      ELF_DwarfCheck(Dbg, Result, pErr);
    } else {
      if (*pErr) dwarf_dealloc_error(Dbg, *pErr);
      *pErr = nullptr;
      if (pFailed) *pFailed = true;
    }
    return false;
  };
  Dwarf_Half form = a.Form();
  U32 n = 0;
  auto add = [&](U64 s, U64 e) {
    // Reversed entries and those starting or ending at 0 are dropped; linkers commonly leave zero
    // addresses for code they discarded.
    if (e < s || s == 0 || e == 0) return;
    if (paPairs && n < Max) {
      paPairs[2 * n] = s;
      paPairs[2 * n + 1] = e;
    }
    // Counts past Max as well: three ranges with Max 1 store one pair and return 3, so a caller
    // must not read more than Max pairs.
    ++n;
  };
  Dwarf_Error err = nullptr;
  // Version 5 units keep their ranges in the range lists section, whose entries differ from the
  // older format read further down.
  if (ELF_GetUnitVersion(d) >= 5 || form == DW_FORM_rnglistx) {
    Dwarf_Unsigned value = 0;
    if (form == DW_FORM_rnglistx) {
      if (!Check(dwarf_formudata(a.Get(), &value, &err) == DW_DLV_OK ? DW_DLV_OK : DW_DLV_ERROR, &err)) return 0;
    } else {
      Dwarf_Off off = 0;
      if (!Check(dwarf_global_formref(a.Get(), &off, &err) == DW_DLV_OK ? DW_DLV_OK : DW_DLV_ERROR, &err)) return 0;
      value = off;
    }
    Dwarf_Rnglists_Head head = nullptr;
    Dwarf_Unsigned count = 0, global = 0;
    if (!Check(dwarf_rnglists_get_rle_head(a.Get(), form, value, &head, &count, &global, &err), &err)) return 0;
    for (Dwarf_Unsigned i = 0; i < count; ++i) {
      unsigned len = 0, code = 0;
      Dwarf_Unsigned r1 = 0, r2 = 0, c1 = 0, c2 = 0;
      Dwarf_Bool unavail = 0;
      if (dwarf_get_rnglists_entry_fields_a(head, i, &len, &code, &r1, &r2, &unavail, &c1, &c2, &err) != DW_DLV_OK) {
        Check(DW_DLV_ERROR, &err);
        // The ranges read before the bad entry stay counted, and the head is still freed below.
        break;
      }
      if (code == DW_RLE_end_of_list || code == DW_RLE_base_address || code == DW_RLE_base_addressx || unavail) {
        continue;
      }
      // These are libdwarf's cooked values, with the base address already applied; the entries
      // that only set a base were skipped above.
      add(c1, c2);
    }
    dwarf_dealloc_rnglists_head(head);
    return n;
  }
  bool ok = false;
  U64 off = ELF_AttrValue(f, d, a, &ok);
  if (!ok) {
    if (pFailed) *pFailed = true;
    return 0;
  }
  Dwarf_Ranges* ranges = nullptr;
  Dwarf_Signed count = 0;
  Dwarf_Unsigned bytes = 0;
  Dwarf_Off real = 0;
  if (!Check(dwarf_get_ranges_b(Dbg, off, d, &real, &ranges, &count, &bytes, &err), &err)) return 0;
  U64 base = Base();
  // A unit without a base address has its offsets taken as absolute addresses.
  if (base == ~0ull) base = 0;
  for (Dwarf_Signed i = 0; i < count; ++i) {
    const Dwarf_Ranges& r = ranges[i];
    if (r.dwr_type == DW_RANGES_ADDRESS_SELECTION) {
      // A selection entry replaces the base for the entries after it: with base 0x400000 the entry
      // 0x10, 0x30 becomes 0x400010 to 0x400030.
      base = r.dwr_addr2;
    } else if (r.dwr_type == DW_RANGES_ENTRY) {
      add(base + r.dwr_addr1, base + r.dwr_addr2);
    }
  }
  dwarf_ranges_dealloc(Dbg, ranges, count);
  return n;
}

U32 ELF_GetDieRanges(ELF_FILE* f, Dwarf_Die d, U32 Max, U64* paPairs) {
  if (!d) return 0;
  if (!f || !f->Dbg) {
    ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_get_ranges");
    return 0;
  }
  CDwarfAttr a = ELF_GetAttr(f, d, DW_AT_ranges);
  if (!a) return 0;
  return ELF_ReadRangeList(f, f->Dbg, d, a, [f, d] { return ELF_GetUnitBase(f, d); }, Max, paPairs, nullptr);
}

// What counts as static depends on the tag: a member by its external flag, a function by having no
// object pointer (so free functions count), a variable inside a function by its fixed address.
// Anything else, a global variable included, answers false.
bool ELF_IsStaticDie(ELF_FILE* f, Dwarf_Die d) {
  U16 tag = ELF_GetDieTag(d);
  if (tag == DW_TAG_member || tag == DW_TAG_enumerator) return ELF_GetOwnFlag(d, DW_AT_external);
  if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
    CDwarfAttr a = ELF_GetAttr(f, d, DW_AT_object_pointer);
    return !a;
  }
  if (ELF_IsInFunction(f, d)) return ELF_DieHasFixedAddress(f, d);
  return false;
}

U32 ELF_GetVirtuality(ELF_FILE* f, Dwarf_Die d) {
  bool ok = false;
  U64 v = ELF_GetDieAttrUnsigned(f, d, DW_AT_virtuality, &ok);
  // DWARF uses 1 for virtual and 2 for pure virtual; other values are answered like a missing
  // attribute.
  return (ok && (v == 1 || v == 2)) ? static_cast<U32>(v) : 0;
}

U32 ELF_GetAccessibility(ELF_FILE* f, Dwarf_Die d) {
  bool ok = false;
  U64 v = ELF_GetDieAttrUnsigned(f, d, DW_AT_accessibility, &ok);
  if (ok) return static_cast<U32>(v);
  static const U16 kTags[] = {DW_TAG_structure_type, DW_TAG_union_type, DW_TAG_class_type};
  U64 off = ELF_GetDieOffset(d);
  U64 enc = ELF_FindEnclosing(f, off, ELF_DieIsInfo(d), 0, 3, kTags);
  if (!enc) return 0;
  U16 tag = ELF_GetDieTagByOffset(f, enc, ELF_DieIsInfo(d));
  // Without the attribute the language's default holds: 3, private, in a class and 1, public, in a
  // structure or union.
  return tag == DW_TAG_class_type ? 3 : 1;
}

const std::vector<std::string>* ELF_GetUnitFileNames(ELF_FILE* f, Dwarf_Die u) {
  if (!f || !f->Dbg || !u || !ELF_HasOwnAttr(u, DW_AT_stmt_list)) return nullptr;
  U64 off = ELF_GetDieOffset(u);
  auto it = f->UnitFiles.find(off);
  if (it != f->UnitFiles.end()) return &it->second;
  // libdwarf reads the line tables where the image held them when it first asked.
  if (!ELF_EnsureSectionImage(f, ".debug_line")) return nullptr;
  std::vector<std::string>& names = f->UnitFiles[off];
  // The line table's own version decides how its files are numbered (a
  // DWARF 5 unit may come with an older line table).
  // The loader noted the version when it read the unit's line table.
  if (!f->UnitLineVersions.count(off)) {
    Dwarf_Unsigned lineVersion = 0;
    Dwarf_Small tables = 0;
    Dwarf_Line_Context ctx = nullptr;
    Dwarf_Error le = nullptr;
    if (dwarf_srclines_b(u, &lineVersion, &tables, &ctx, &le) == DW_DLV_OK) {
      dwarf_srclines_dealloc_b(ctx);
    } else if (le) {
      dwarf_dealloc_error(f->Dbg, le);
    }
    // A version that could not be read is noted as 0, which numbers the files from 1.
    f->UnitLineVersions[off] = static_cast<U16>(lineVersion);
  }
  char** files = nullptr;
  Dwarf_Signed count = 0;
  Dwarf_Error e = nullptr;
  if (ELF_DwarfCheck(f->Dbg, dwarf_srcfiles(u, &files, &count, &e), &e) == DW_DLV_OK) {
    for (Dwarf_Signed i = 0; i < count; ++i) {
      names.emplace_back(files[i] ? files[i] : "");
      dwarf_dealloc(f->Dbg, files[i], DW_DLA_STRING);
    }
    dwarf_dealloc(f->Dbg, files, DW_DLA_LIST);
  }
  return &names;
}

// Accepts a leading slash or backslash, or a drive prefix such as "C:" after optional blanks. A
// leading dot makes the path relative.
bool ELF_IsAbsolutePath(const char* s) {
  if (!s || !*s || s[0] == '.') return false;
  if (s[0] == '\\' || s[0] == '/') return true;
  const char* p = s;
  while (*p == ' ') ++p;
  return ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '_') && p[1] == ':';
}

const char* ELF_GetDieFileName(ELF_FILE* f, Dwarf_Die d, U16 Attribute) {
  if (!d) return "";
  Dwarf_Die u = ELF_GetUnitDie(f, d);
  bool found = false;
  U64 value = ELF_GetDieAttrUnsigned(f, d, Attribute, &found);
  const std::vector<std::string>* files = ELF_GetUnitFileNames(f, u);
  // Line tables before version 5 number their files from 1, version 5
  // tables from 0.
  I64 index = -1;
  if (found && files) {
    bool fromZero = f->UnitLineVersions[ELF_GetDieOffset(u)] >= 5;
    // Value 1 is index 0 in a version 4 table but index 1 in a version 5 one. Value 0 in an older
    // table gives -1, and the unit's own name is used instead.
    index = fromZero ? static_cast<I64>(value) : static_cast<I64>(value) - 1;
  }
  const char* name = nullptr;
  if (files && index >= 0 && static_cast<U64>(index) < files->size()) {
    name = (*files)[static_cast<size_t>(index)].c_str();
  } else {
    name = ELF_GetOwnName(u);
  }
  if (!name) return "";
  std::strncpy(tFileBuf, name, 2046);
  // strncpy writes no terminator when the name fills the count.
  tFileBuf[2046] = 0;
  if (ELF_IsAbsolutePath(tFileBuf)) return tFileBuf;
  bool hasDir = ELF_HasOwnAttr(u, DW_AT_comp_dir);
  const char* dir = hasDir ? ELF_GetAttrString(f, u, DW_AT_comp_dir) : "";
  if (hasDir && !dir) return tFileBuf;
  // The reader joins a file list entry's relative directory to a relative
  // compilation directory already: such a name starts with the directory.
  const size_t dirLen = std::strlen(dir);
  if (dirLen > 0 && std::strncmp(tFileBuf, dir, dirLen) == 0 && tFileBuf[dirLen] == '/') return tFileBuf;
  // The joined path lies in the reader's message buffer, not in the thread's file buffer, so the
  // caller must copy it before that buffer is written again.
  FormatToBuffer(ELF_GetMessageBuffer(), ELF_MSG_BUFFER_SIZE, "%s/%s", dir, tFileBuf);
  return ELF_GetMessageBuffer();
}

// Reads DW_AT_const_value in its block forms and returns the length. The pointer stays good until
// the next successful call on the same thread; on a failure *ppOut is left as it was.
U64 ELF_GetDieAttrBlock(ELF_FILE* f, Dwarf_Die d, const U8** ppOut) {
  CDwarfAttr a = d ? ELF_GetAttr(f, d, DW_AT_const_value) : CDwarfAttr();
  if (!a) return 0;
  Dwarf_Half form = a.Form();
  if (form != DW_FORM_block1 && form != DW_FORM_block2 && form != DW_FORM_block4 && form != DW_FORM_block) {
    ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_formblock");
    return 0;
  }
  Dwarf_Block* b = nullptr;
  Dwarf_Error e = nullptr;
  if (ELF_DwarfCheck(f->Dbg, dwarf_formblock(a.Get(), &b, &e), &e) != DW_DLV_OK) return 0;
  U64 len = b->bl_len;
  if (len > ELF_MAX_SANE_SIZE) {
    dwarf_dealloc(f->Dbg, b, DW_DLA_BLOCK);
    ELF_ReportWarning(ELF_ERR_CONST_TOO_LARGE);
    return 0;
  }
  // Copied before the block is freed, since the caller gets a pointer to the bytes.
  tConstBlock.assign(static_cast<const U8*>(b->bl_data), static_cast<const U8*>(b->bl_data) + len);
  dwarf_dealloc(f->Dbg, b, DW_DLA_BLOCK);
  if (ppOut) *ppOut = tConstBlock.data();
  return len;
}

U64 ELF_GetBitSize(ELF_FILE* f, Dwarf_Die d) {
  bool ok = false;
  U64 v = ELF_GetDieAttrUnsigned(f, d, DW_AT_bit_size, &ok);
  return ok ? v : 0;
}

U64 ELF_GetBitOffset(ELF_FILE* f, Dwarf_Die m) {
  bool little = ELF_GetDataEncoding(f) == 0;
  bool ok = false;
  U64 v = ELF_GetDieAttrUnsigned(f, m, DW_AT_data_bit_offset, &ok);
  U64 x = 0;
  if (!ok) {
    v = ELF_GetDieAttrUnsigned(f, m, DW_AT_bit_offset, &ok);
    if (!ok) return 0;
    x = little ? 1 : 0;
  }
  U64 w = 1;
  Dwarf_Die p = ELF_GetParentDie(f, m);
  if (p) {
    if (Dwarf_Die first = ELF_GetFirstChild(f, p)) {
      bool fo = false;
      U64 fx = ELF_GetDieAttrUnsigned(f, first, DW_AT_data_bit_offset, &fo);
      if (!fo) fx = ELF_GetDieAttrUnsigned(f, first, DW_AT_bit_offset, &fo);
      U64 fw = ELF_GetBitSize(f, first);
      // The first child is freed here, after its offset and size have been read; x and w are plain
      // numbers by then.
      ELF_FreeDie(f, first);
      if (!fo) return 0;
      x = fx;
      w = fw;
    }
  }
  U64 s = ELF_GetDieByteSize(f, m);
  if (!s && p) s = ELF_GetDieOwnSize(f, p);
  if ((x != 0 && !little) || (x == 0 && little)) return v + 8 * s - w - x;
  U64 b = ELF_GetBitSize(f, m);
  if (b == 0) return v;
  // DW_AT_bit_offset counts from the most significant bit, so this turns it round. In a 4-byte
  // unit a first field of 3 bits at offset 29 gives 32 - 3 - 29 = 0, and the next one, 5 bits at
  // 24, gives 32 - 5 - 24 = 3.
  if (8 * s >= b + v) return 8 * s - b - v;
  return 32 - b - v;
}

I64 ELF_GetMemberOffset(ELF_FILE* f, Dwarf_Die d) {
  U16 tag = ELF_GetDieTag(d);
  if (tag != DW_TAG_member && tag != DW_TAG_enumerator && tag != DW_TAG_subprogram) return -1;
  // A bit-field placed by its bit offset alone has no byte offset of its own: its data
  // location (offset 0 and the bit position) serves the value reads, not this answer.
  if (tag == DW_TAG_member && !ELF_HasOwnAttr(d, DW_AT_data_member_location) &&
      ELF_HasOwnAttr(d, DW_AT_data_bit_offset)) {
    return -1;
  }
  ELF_SYM_LOC l = ELF_GetDieDataLoc(f, d, 0);
  // Only a single piece with a plain, non-negative offset counts. The absence value is -1 because
  // 0 is the offset of a first member.
  if (l.NumPieces == 1 && l.Pieces[0].Kind == LK_OFFSET && l.Pieces[0].Offset >= 0) return l.Pieces[0].Offset;
  return -1;
}
