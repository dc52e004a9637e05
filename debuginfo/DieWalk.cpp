#include "debuginfo/DieWalk.h"

#include "debuginfo/AbbrevAttrs.h"

#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/FuncFacts.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/UnitScanner.h"

#include <cstring>
#include <unordered_set>
#include <utility>

namespace {

struct ANCESTOR {
  Dwarf_Die Die;
  bool Owned;   // freed by the walk (not in the cache)
  U64 Offset;
  U16 Tag;
};

bool _IsAggregate(U16 t) {
  return t == DW_TAG_class_type || t == DW_TAG_enumeration_type || t == DW_TAG_structure_type ||
         t == DW_TAG_union_type;
}

bool _NameIndexTag(U16 t) {
  switch (t) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type:
    case DW_TAG_reference_type: case DW_TAG_subroutine_type: case DW_TAG_structure_type: case DW_TAG_union_type:
    case DW_TAG_ptr_to_member_type: case DW_TAG_base_type: case DW_TAG_subprogram: case DW_TAG_unspecified_type:
    case DW_TAG_formal_parameter: case DW_TAG_member: case DW_TAG_inlined_subroutine: case DW_TAG_constant:
    case DW_TAG_variable:
      return true;
    default:
      return false;
  }
}

void _Append(ELF_FILE* f, U64 OwnerKey, int Kind, U64 Key) {
  ELF_AppendToDieList(f, OwnerKey, Kind, Key);
}

// Keeps the own facts of a function or inlined copy just listed.
void _KeepFacts(ELF_FILE* f, Dwarf_Die d, Dwarf_Die unit, U64 key) {
  const U8 own = ELF_FuncOwnAttrs([f, d](U16 Code) { return ELF_HasOwnAttr(f, d, Code); });
  ELF_FUNC_FACTS facts;
  std::vector<U64> pairs;
  if (ELF_ReadFuncFacts(f->Dbg, d, unit, own, &facts, &pairs)) ELF_KeepFuncFacts(f, key, facts, pairs);
}

// Offers one DIE to the collectors; answers whether one of them wants it kept.
bool _Collect(ELF_FILE* f, Dwarf_Die d, Dwarf_Die unit, U16 tag, bool isInfo, bool isTypeUnit, U64 parent, U64 func) {
  U64 key = ELF_GetDieKey(d);
  bool keep = false;
  // Only the tags that some collector looks at need the two flags read.
  bool flagged = tag == DW_TAG_variable || tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine ||
                 tag == DW_TAG_formal_parameter || tag == DW_TAG_member || tag == DW_TAG_enumerator ||
                 _IsAggregate(tag);
  bool decl = flagged && ELF_GetOwnFlag(f, d, DW_AT_declaration);
  bool artificial = flagged && tag != DW_TAG_formal_parameter && ELF_GetOwnFlag(f, d, DW_AT_artificial);
  if (!isTypeUnit) {
    if (tag == DW_TAG_variable && !decl && !artificial && (func == 0 || ELF_DieHasFixedAddress(f, d))) {
      f->GlobalVars.push_back(key);
      f->GlobalVarNames.push_back(0);
      keep = true;
    }
    // A function the compiler made (a lambda's operator(), an implicit member) is one
    // where it has code of its own.
    if (tag == DW_TAG_subprogram && !decl &&
        (!artificial || ELF_HasOwnAttr(f, d, DW_AT_low_pc) || ELF_HasOwnAttr(f, d, DW_AT_ranges))) {
      f->Funcs.push_back(key);
      f->FuncNames.push_back(0);
      _KeepFacts(f, d, unit, key);
      keep = true;
    }
    if (tag == DW_TAG_inlined_subroutine && !decl && !artificial) {
      f->Inlines.push_back(key);
      _KeepFacts(f, d, unit, key);
      keep = true;
    }
    if (tag == DW_TAG_namespace) {
      f->Namespaces.push_back(key);
      if (ELF_HasOwnAttr(f, d, DW_AT_extension)) f->NamespaceExts.push_back(key);
      keep = true;
    }
    if ((tag == DW_TAG_variable || tag == DW_TAG_formal_parameter) && func != 0 && !decl) {
      _Append(f, ELF_MakeDieKey(func, isInfo), DIE_LIST_LOCALS, key);
      ++f->NumLocals;
      keep = true;
    }
  }
  if ((_IsAggregate(tag) && !decl && !artificial && ELF_GetDieByteSize(f, d) != 0) || tag == DW_TAG_typedef) {
    f->Types.push_back(key);
    keep = true;
  }
  if ((tag == DW_TAG_member || tag == DW_TAG_enumerator || tag == DW_TAG_subprogram) && parent != 0 && !artificial &&
      _IsAggregate(ELF_GetDieTagByOffset(f, parent, isInfo))) {
    Dwarf_Die def = ELF_GetDefinition(f, d);
    U64 memberKey = def ? ELF_GetDieKey(def) : key;
    _Append(f, ELF_MakeDieKey(parent, isInfo), DIE_LIST_MEMBERS, memberKey);
    ++f->NumMembers;
    keep |= memberKey == key;
  }
  if (tag == DW_TAG_inheritance && parent != 0) {
    bool found = false;
    U64 art = ELF_GetDieAttrUnsigned(f, d, DW_AT_artificial, &found);
    if (!found || art == 0) {
      _Append(f, ELF_MakeDieKey(parent, isInfo), DIE_LIST_BASES, key);
      keep = true;
    }
  }
  return keep;
}

// Visits one DIE; answers whether the cache took it over.
bool _Visit(ELF_FILE* f, Dwarf_Die d, Dwarf_Die unit, bool isInfo, bool isTypeUnit, U64 parent, U64 func, U16* pTag) {
  U16 tag = ELF_GetDieTag(d);
  *pTag = tag;
  ELF_DIE_INFO* info = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  if (!info) return false;
  info->Tag = tag;
  info->ParentOffset = static_cast<U32>(parent);
  bool keep = false;
  if (!info->Visited) {
    keep = _Collect(f, d, unit, tag, isInfo, isTypeUnit, parent, func);
    info->Visited = 1;
  }
  // Data objects and functions carry no size of their own; only their types
  // do. Reading the size through their origins for each of them would cost
  // the bulk of the walk for nothing.
  bool sizeless = (tag == DW_TAG_variable || tag == DW_TAG_formal_parameter || tag == DW_TAG_subprogram ||
                   tag == DW_TAG_inlined_subroutine || tag == DW_TAG_constant) &&
                  !ELF_HasOwnAttr(f, d, DW_AT_byte_size) && !ELF_HasOwnAttr(f, d, DW_AT_bit_size);
  if (f->NameIndex && _NameIndexTag(tag) && !sizeless && ELF_GetOwnName(d)) {
    if (ELF_GetDieOwnSize(f, d) != 0) {
      HASH_Insert(*f->NameIndex, ELF_GetDieKey(d), ELF_GetDieNameHash(d, 0xFF));
    }
  }
  return keep && ELF_CacheDie(f, d);
}

// Walks the entries below a unit DIE in section order. Visit(DIE, parent,
// enclosing function offset, depth, out tag) answers whether it took the DIE
// over; otherwise the DIE is freed once its subtree is done. Fail(error,
// counts) hears of every libdwarf failure (counts is false for the unit's
// first child) and of entries that point back, and answers whether to go on.
template <typename VISIT, typename FAIL>
void _WalkBelow(Dwarf_Debug Dbg, Dwarf_Die unit, bool isInfo, VISIT Visit, FAIL Fail) {
  std::vector<ANCESTOR> stack;
  stack.push_back({unit, false, ELF_GetDieOffset(unit), ELF_GetDieTag(unit)});
  Dwarf_Error e = nullptr;
  Dwarf_Die cur = nullptr;
  bool goOn = true;
  const int first = dwarf_child(unit, &cur, &e);
  if (first != DW_DLV_OK) {
    if (first == DW_DLV_ERROR && !Fail(&e, false)) goOn = false;
    cur = nullptr;
  }
  while (cur && goOn) {
    U64 func = 0;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (it->Tag == DW_TAG_subprogram || it->Tag == DW_TAG_inlined_subroutine) {
        func = it->Offset;
        break;
      }
    }
    U16 tag = 0;
    const bool held = Visit(cur, stack.back(), func, stack.size(), &tag);
    Dwarf_Die child = nullptr;
    int r = dwarf_child(cur, &child, &e);
    if (r == DW_DLV_ERROR && !Fail(&e, true)) goOn = false;
    // Entries only ever move forward in the section; a corrupt sibling
    // reference that points back would make the walk go round for ever.
    const U64 curOffset = ELF_GetDieOffset(cur);
    if (r == DW_DLV_OK && ELF_GetDieOffset(child) <= curOffset) {
      dwarf_dealloc_die(child);
      r = DW_DLV_NO_ENTRY;
      if (!Fail(&e, true)) goOn = false;
    }
    if (r == DW_DLV_OK) {
      stack.push_back({cur, !held, curOffset, tag});
      cur = child;
      continue;
    }
    // No children: go on with the next sibling, climbing up as lists end.
    bool owned = !held;
    for (;;) {
      Dwarf_Die sib = nullptr;
      r = dwarf_siblingof_b(Dbg, cur, isInfo, &sib, &e);
      if (r == DW_DLV_ERROR && !Fail(&e, true)) goOn = false;
      if (r == DW_DLV_OK && ELF_GetDieOffset(sib) <= ELF_GetDieOffset(cur)) {
        dwarf_dealloc_die(sib);
        r = DW_DLV_NO_ENTRY;
        if (!Fail(&e, true)) goOn = false;
      }
      if (owned) dwarf_dealloc_die(cur);
      if (r == DW_DLV_OK) {
        cur = sib;
        break;
      }
      if (stack.size() <= 1) {
        cur = nullptr;
        break;
      }
      cur = stack.back().Die;
      owned = stack.back().Owned;
      stack.pop_back();
    }
  }
  // Stopped early: the next sibling, not visited yet, and the ancestors that
  // nobody took over are freed.
  if (cur) dwarf_dealloc_die(cur);
  for (size_t i = stack.size(); i-- > 1;) {
    if (stack[i].Owned) dwarf_dealloc_die(stack[i].Die);
  }
}

}  // namespace

int ELF_WalkUnitDies(ELF_FILE* f, Dwarf_Die unit) {
  if (!f || !f->Dbg || !unit) return -1;
  bool isInfo = ELF_DieIsInfo(unit);
  // Type units (.debug_types, or DWARF 5 type units in .debug_info) only
  // contribute types, members and base classes.
  bool isTypeUnit = !isInfo || ELF_GetDieTag(unit) == DW_TAG_type_unit;
  ELF_DIE_INFO* uinfo = ELF_GetDieInfo(f, ELF_GetDieKey(unit));
  if (uinfo) {
    uinfo->Tag = ELF_GetDieTag(unit);
    uinfo->Visited = 1;
  }
  int result = 0;
  _WalkBelow(
      f->Dbg, unit, isInfo,
      [&](Dwarf_Die d, const ANCESTOR& parent, U64 func, size_t depth, U16* pTag) {
        const bool cached = _Visit(f, d, unit, isInfo, isTypeUnit, parent.Offset, func, pTag);
        if (depth > f->MaxDepth) f->MaxDepth = static_cast<U32>(depth);
        return cached;
      },
      [&](Dwarf_Error* pError, bool Counts) {
        ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, pError);
        if (Counts) result = -1;
        return true;
      });
  if (ELF_GetUnitLanguage(unit) == 2) f->SrcLang = 2;
  return result;
}

namespace {

// What a worker found out about one entry: collectors decided from the
// entry's own bytes, and questions left to the merge.
enum ELF_WALK_FLAGS : U32 {
  WALK_GLOBAL = 1 << 0,
  WALK_GLOBAL_ASK = 1 << 1,   // a variable in a function: is its address fixed?
  WALK_FUNC = 1 << 2,
  WALK_INLINE = 1 << 3,
  WALK_NAMESPACE = 1 << 4,
  WALK_NS_EXT = 1 << 5,
  WALK_LOCAL = 1 << 6,
  WALK_TYPE = 1 << 7,
  WALK_TYPE_ASK = 1 << 8,     // an aggregate whose size comes from elsewhere
  WALK_MEMBER_ASK = 1 << 9,
  WALK_BASE_ASK = 1 << 10,
  WALK_NAME = 1 << 11,        // enters the name index with NameHash
  WALK_NAME_ASK = 1 << 12,    // enters it when its size, read elsewhere, is not 0
  WALK_LOCAL_ONLY = 1 << 13,  // a local that nothing else keeps or asks about: loaded on first use
  WALK_NO_LINKS = 1 << 14,    // has no DW_AT_declaration or DW_AT_specification of its own
  WALK_SIZE_BY_NAME = 1 << 15,  // WALK_NAME_ASK whose size only a declaration found by name could give
  WALK_SPECIFIES = 1 << 16,   // has a DW_AT_specification of its own
  WALK_MAIN_MARK = 1 << 17,   // a function with a DW_AT_main_subprogram of its own
};
// The entries whose own name the walk reads (ELF_UNIT_WALK::OwnNames).
constexpr U32 kWalkNamed = WALK_GLOBAL | WALK_GLOBAL_ASK | WALK_FUNC;
constexpr U32 kWalkKeeps = WALK_GLOBAL | WALK_FUNC | WALK_INLINE | WALK_NAMESPACE | WALK_LOCAL | WALK_TYPE;
constexpr U32 kWalkAsks = WALK_GLOBAL_ASK | WALK_TYPE_ASK | WALK_MEMBER_ASK | WALK_BASE_ASK | WALK_NAME_ASK;

// The DIE's own DW_AT_byte_size when it is a plain constant.
bool _OwnByteSize(Dwarf_Debug Dbg, CUnitAbbrevAttrs& Abbrevs, Dwarf_Die d, U64* pSize) {
  if (!Abbrevs.HasOwnAttr(d, DW_AT_byte_size)) return false;
  CDwarfAttr a = ELF_GetOwnAttr(d, DW_AT_byte_size);
  const Dwarf_Half form = a.Form();
  if (form != DW_FORM_data1 && form != DW_FORM_data2 && form != DW_FORM_data4 && form != DW_FORM_data8 &&
      form != DW_FORM_udata) {
    return false;
  }
  Dwarf_Unsigned v = 0;
  Dwarf_Error e = nullptr;
  if (dwarf_formudata(a.Get(), &v, &e) != DW_DLV_OK) {
    if (e) dwarf_dealloc_error(Dbg, e);
    return false;
  }
  *pSize = v;
  return true;
}

// Where a name read by a worker lies in the image (ELF_FILE::FuncNames).
U32 _NameInImage(const ELF_FILE* pFile, const char* s) {
  if (!s) return ELF_NO_OWN_NAME;
  const U8* p = reinterpret_cast<const U8*>(s);
  if (!pFile->Image || p <= pFile->Image || p >= pFile->Image + pFile->FileSize) return 0;
  const U64 Offset = static_cast<U64>(p - pFile->Image);
  return Offset < ELF_NO_OWN_NAME ? static_cast<U32>(Offset) : 0;
}

// What _PreCollect asks of an entry, answered through libdwarf.
struct DWARF_ENTRY {
  const ELF_FILE* pFile;
  Dwarf_Debug Dbg;
  CUnitAbbrevAttrs& Abbrevs;
  Dwarf_Die d;
  bool Has(U16 Code) { return Abbrevs.HasOwnAttr(d, Code); }
  bool Flag(U16 Code) { return Abbrevs.GetOwnFlag(d, Code); }
  bool ByteSize(U64* pSize) { return _OwnByteSize(Dbg, Abbrevs, d, pSize); }
  bool MayHaveFixedAddress() { return Has(DW_AT_location) && ELF_DieMayHaveFixedAddress(d); }
  const char* Name() { return ELF_GetOwnName(d); }
  U32 OwnName() { return _NameInImage(pFile, Name()); }
};

// The same questions answered from the entry's bytes (a form the scanner
// does not read marks it unsure).
struct SCANNED_ENTRY {
  const ELF_FILE* pFile;
  CUnitScanner& s;
  bool Has(U16 Code) { return s.Has(Code); }
  bool Flag(U16 Code) { return s.Flag(Code); }
  bool ByteSize(U64* pSize) { return s.Constant(DW_AT_byte_size, pSize); }
  bool MayHaveFixedAddress() {
    const U8* p = nullptr;
    U64 Length = 0;
    return Has(DW_AT_location) && !(s.ExprLoc(DW_AT_location, &p, &Length) && ELF_ExprIsOnlyFrameOffset(p, Length));
  }
  const char* Name() { return s.Name(); }
  // Left open (0) where the name is in a form this reader does not take.
  U32 OwnName() {
    const U16 F = s.Form(DW_AT_name);
    if (F == 0) return ELF_NO_OWN_NAME;
    if (F != DW_FORM_string && F != DW_FORM_strp && F != DW_FORM_line_strp) return 0;
    const char* n = s.Name();
    return n ? _NameInImage(pFile, n) : 0;
  }
};

// The facts of _Collect and _Visit that the entry's own bytes decide.
template <typename ENTRY>
U32 _PreCollect(ENTRY& E, U16 tag, U16 parentTag, U64 parent, U64 func, U16 AddrSize, U64* pNameHash, U32* pOwnName) {
  U32 fl = 0;
  const bool flagged = tag == DW_TAG_variable || tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine ||
                       tag == DW_TAG_formal_parameter || tag == DW_TAG_member || tag == DW_TAG_enumerator ||
                       _IsAggregate(tag);
  const bool decl = flagged && E.Flag(DW_AT_declaration);
  const bool artificial = flagged && tag != DW_TAG_formal_parameter && E.Flag(DW_AT_artificial);
  if (tag == DW_TAG_variable && !decl && !artificial) {
    if (func == 0) {
      fl |= WALK_GLOBAL;
    } else if (E.MayHaveFixedAddress()) {
      fl |= WALK_GLOBAL_ASK;
    }
  }
  if (tag == DW_TAG_subprogram && !decl &&
      (!artificial || E.Has(DW_AT_low_pc) || E.Has(DW_AT_ranges))) {
    fl |= WALK_FUNC;
    // The loader looks for the program's main function by this mark first.
    if (E.Has(DW_AT_main_subprogram)) fl |= WALK_MAIN_MARK;
  }
  if (tag == DW_TAG_inlined_subroutine && !decl && !artificial) fl |= WALK_INLINE;
  if (tag == DW_TAG_namespace) {
    fl |= WALK_NAMESPACE;
    if (E.Has(DW_AT_extension)) fl |= WALK_NS_EXT;
  }
  if ((tag == DW_TAG_variable || tag == DW_TAG_formal_parameter) && func != 0 && !decl) fl |= WALK_LOCAL;
  // Caching a DIE with DW_AT_specification links it to its declaration at
  // once, so such a local is cached at load like the rest.
  const bool local = (fl & WALK_LOCAL) && !(fl & WALK_GLOBAL_ASK) && !E.Has(DW_AT_specification);
  U64 size = 0;
  if (tag == DW_TAG_typedef) {
    fl |= WALK_TYPE;
  } else if (_IsAggregate(tag) && !decl && !artificial) {
    if (!E.ByteSize(&size)) {
      fl |= WALK_TYPE_ASK;
    } else if (size != 0) {
      fl |= WALK_TYPE;
    }
  }
  if ((tag == DW_TAG_member || tag == DW_TAG_enumerator || tag == DW_TAG_subprogram) && parent != 0 && !artificial &&
      _IsAggregate(parentTag)) {
    fl |= WALK_MEMBER_ASK;
  }
  if (tag == DW_TAG_inheritance && parent != 0) fl |= WALK_BASE_ASK;
  const bool sizeless = (tag == DW_TAG_variable || tag == DW_TAG_formal_parameter || tag == DW_TAG_subprogram ||
                         tag == DW_TAG_inlined_subroutine || tag == DW_TAG_constant) &&
                        !E.Has(DW_AT_byte_size) && !E.Has(DW_AT_bit_size);
  const char* name = _NameIndexTag(tag) && !sizeless ? E.Name() : nullptr;
  if (name) {
    // The own size of ELF_GetDieOwnSize where the DIE's bytes give it.
    bool known = tag != DW_TAG_array_type && E.ByteSize(&size);
    if (known && tag == DW_TAG_pointer_type && size == 0) {
      size = AddrSize;
      known = AddrSize != 0;
    }
    if (!known) {
      fl |= WALK_NAME_ASK;
      // Without a size, an origin or links of its own, the entry's size
      // could come only from a declaration of its name in the name index or
      // from an entry that names it in its DW_AT_specification (ELF_GetAttr): the
      // merge looks for those two with NameHash.
      if (tag != DW_TAG_array_type && tag != DW_TAG_pointer_type && !E.Has(DW_AT_byte_size) &&
          !E.Has(DW_AT_bit_size) && !E.Has(DW_AT_abstract_origin) && !E.Has(DW_AT_declaration) &&
          !E.Has(DW_AT_specification)) {
        fl |= WALK_SIZE_BY_NAME;
        *pNameHash = ELF_NameHashKey(name, tag, true);
      }
    } else if (size != 0) {
      fl |= WALK_NAME;
      *pNameHash = ELF_NameHashKey(name, tag, E.Flag(DW_AT_declaration));
    }
  }
  if (local && !(fl & WALK_NAME_ASK)) fl |= WALK_LOCAL_ONLY;
  if ((fl & (kWalkKeeps | kWalkAsks)) && E.Has(DW_AT_specification)) fl |= WALK_SPECIFIES;
  if ((fl & (WALK_MEMBER_ASK | WALK_NAME_ASK)) && !E.Has(DW_AT_declaration) && !(fl & WALK_SPECIFIES)) {
    fl |= WALK_NO_LINKS;
  }
  // The name index of the top-level symbols and the search for the main
  // function read these names: read here, they are not asked of libdwarf.
  if (fl & kWalkNamed) *pOwnName = E.OwnName();
  return fl;
}

// One entry walked ahead through libdwarf: its walk record, name key and
// facts.
void _PreWalkEntry(const ELF_FILE* pFile, Dwarf_Debug Dbg, CUnitAbbrevAttrs& Abbrevs, Dwarf_Die d, Dwarf_Die unit,
                   U16 parentTag, U64 parent, U64 func, U16 AddrSize, ELF_UNIT_WALK* pOut) {
  const U16 tag = ELF_GetDieTag(d);
  U64 nameHash = 0;
  U32 ownName = 0;
  DWARF_ENTRY E{pFile, Dbg, Abbrevs, d};
  const U32 flags = _PreCollect(E, tag, parentTag, parent, func, AddrSize, &nameHash, &ownName);
  pOut->Entries.push_back({static_cast<U32>(ELF_GetDieOffset(d)), static_cast<U32>(parent), static_cast<U32>(func),
                           tag, flags});
  if (flags & (WALK_NAME | WALK_SIZE_BY_NAME)) pOut->NameHashes.push_back(nameHash);
  if (flags & kWalkNamed) pOut->OwnNames.push_back(ownName);
  if (flags & (WALK_FUNC | WALK_INLINE)) {
    const U8 own = ELF_FuncOwnAttrs([&Abbrevs, d](U16 Code) { return Abbrevs.HasOwnAttr(d, Code); });
    ELF_FUNC_FACTS facts;
    if (ELF_ReadFuncFacts(Dbg, d, unit, own, &facts, &pOut->RangePairs)) pOut->Facts.push_back(facts);
  }
}

// ELF_ReadFuncFacts from the entry's bytes: false when a fact needs libdwarf
// (a range list, a value in another form); else *pKept tells whether the
// entry has facts to keep.
bool _ScanFuncFacts(CUnitScanner& s, U8 Own, ELF_FUNC_FACTS* p, bool* pKept) {
  *p = ELF_FUNC_FACTS{};
  p->Key = ELF_MakeDieKey(s.Offset(), true);
  if ((Own & FUNC_OWN_LOW_PC) && (Own & FUNC_OWN_HIGH_PC)) {
    U64 Low = 0, High = 0;
    if (!s.Address(DW_AT_low_pc, &Low)) return false;
    if (s.Form(DW_AT_high_pc) == DW_FORM_addr) {
      s.Address(DW_AT_high_pc, &High);
    } else if (s.Constant(DW_AT_high_pc, &High)) {
      High += Low;
    } else {
      return false;
    }
    ELF_SetFuncRange(Low, High, p);
  } else if (Own & FUNC_OWN_RANGES) {
    return false;
  }
  for (const auto& [Bit, Code] : {std::pair{FUNC_OWN_DECL_LINE, DW_AT_decl_line},
                                  std::pair{FUNC_OWN_DECL_COLUMN, DW_AT_decl_column},
                                  std::pair{FUNC_OWN_DECL_FILE, DW_AT_decl_file}}) {
    U64 v = 0;
    I64 Implicit = 0;
    if (!(Own & Bit)) continue;
    // An implicit constant reads as its value, signed or not (ELF_AttrValue).
    if (s.Implicit(static_cast<U16>(Code), &Implicit)) {
      v = static_cast<U64>(Implicit);
    } else if (!s.Constant(static_cast<U16>(Code), &v)) {
      return false;
    }
    ELF_SetFuncDecl(static_cast<U16>(Code), v, p);
  }
  *pKept = ELF_EndFuncFacts(Own, p);
  return true;
}

}  // namespace

void ELF_PreWalkUnit(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die unit, U16 AddrSize, ELF_UNIT_WALK* pOut) {
  ELF_FreeUnitWalk(*pOut);
  if (!Dbg || !unit || !ELF_DieIsInfo(unit) || ELF_GetDieTag(unit) == DW_TAG_type_unit) return;
  bool ok = true;
  CUnitAbbrevAttrs Abbrevs(pFile);
  _WalkBelow(
      Dbg, unit, true,
      [&](Dwarf_Die d, const ANCESTOR& parent, U64 func, size_t depth, U16* pTag) {
        *pTag = ELF_GetDieTag(d);
        _PreWalkEntry(pFile, Dbg, Abbrevs, d, unit, parent.Tag, parent.Offset, func, AddrSize, pOut);
        if (depth > pOut->MaxDepth) pOut->MaxDepth = static_cast<U32>(depth);
        return false;
      },
      [&](Dwarf_Error* pError, bool) {
        if (*pError) dwarf_dealloc_error(Dbg, *pError);
        *pError = nullptr;
        ok = false;
        return false;
      });
  // After a failure the loading thread walks the unit again by itself, with
  // the reports that go with it.
  if (!ok) {
    ELF_FreeUnitWalk(*pOut);
    return;
  }
  pOut->Ok = true;
}

void ELF_FreeUnitWalk(ELF_UNIT_WALK& Walk) { Walk = ELF_UNIT_WALK{}; }

bool ELF_ScanUnit(const ELF_FILE* pFile, Dwarf_Debug Dbg, Dwarf_Die unit, U64 HeaderOffset, ELF_UNIT_WALK* pOut) {
  ELF_FreeUnitWalk(*pOut);
  CUnitScanner s;
  if (!Dbg || !unit || !ELF_DieIsInfo(unit) || ELF_GetDieTag(unit) == DW_TAG_type_unit ||
      !s.Open(pFile, HeaderOffset) || s.UnitDieOffset() != ELF_GetDieOffset(unit)) {
    return false;
  }
  CUnitAbbrevAttrs Abbrevs(pFile);
  const U16 AddrSize = s.AddrSize();
  bool ok = true;
  const bool walked = s.Walk([&](U64 parent, U16 parentTag, U64 func, U32 depth) {
    if (!ok) return;
    if (depth > pOut->MaxDepth) pOut->MaxDepth = depth;
    const U16 tag = s.Tag();
    U64 nameHash = 0;
    U32 ownName = 0;
    SCANNED_ENTRY E{pFile, s};
    const U32 flags = _PreCollect(E, tag, parentTag, parent, func, AddrSize, &nameHash, &ownName);
    ELF_FUNC_FACTS facts;
    bool kept = false;
    bool sure = !s.Unsure();
    if (sure && (flags & (WALK_FUNC | WALK_INLINE))) {
      const U8 own = ELF_FuncOwnAttrs([&s](U16 Code) { return s.Has(Code); });
      sure = _ScanFuncFacts(s, own, &facts, &kept);
    }
    if (!sure) {
      // An entry whose bytes this reader does not take whole: libdwarf reads it.
      s.ClearUnsure();
      Dwarf_Die d = nullptr;
      Dwarf_Error e = nullptr;
      if (dwarf_offdie_b(Dbg, s.Offset(), true, &d, &e) != DW_DLV_OK) {
        if (e) dwarf_dealloc_error(Dbg, e);
        ok = false;
        return;
      }
      _PreWalkEntry(pFile, Dbg, Abbrevs, d, unit, parentTag, parent, func, AddrSize, pOut);
      dwarf_dealloc_die(d);
      return;
    }
    pOut->Entries.push_back({static_cast<U32>(s.Offset()), static_cast<U32>(parent), static_cast<U32>(func), tag, flags});
    if (flags & (WALK_NAME | WALK_SIZE_BY_NAME)) pOut->NameHashes.push_back(nameHash);
    if (flags & kWalkNamed) pOut->OwnNames.push_back(ownName);
    if (kept) pOut->Facts.push_back(facts);
  });
  if (!walked || !ok) {
    ELF_FreeUnitWalk(*pOut);
    return false;
  }
  pOut->Ok = true;
  return true;
}

namespace {

// _Collect for an entry walked ahead: the same lists in the same order, with
// the questions that depend on entries met before asked here.
// The locals list that the last local of a merge went to: the locals of a
// function come one after another.
struct LOCALS_CURSOR {
  U64 Owner = 0;
  U32 List = 0;  // the list's number (ELF_DIE_LIST_SET), 0 for none
};

bool _MergeCollect(ELF_FILE* f, const ELF_WALK_ENTRY& w, Dwarf_Die d, U64 key, U32 ownName, LOCALS_CURSOR& Locals) {
  const U32 fl = w.Flags;
  bool keep = false;
  if ((fl & WALK_GLOBAL) || ((fl & WALK_GLOBAL_ASK) && ELF_DieHasFixedAddress(f, d))) {
    f->GlobalVars.push_back(key);
    f->GlobalVarNames.push_back(ownName);
    keep = true;
  }
  if (fl & WALK_FUNC) {
    f->Funcs.push_back(key);
    f->FuncNames.push_back(ownName);
    if (ownName && (fl & WALK_MAIN_MARK)) f->MainMarkedFuncs.push_back(static_cast<U32>(f->Funcs.size() - 1));
    keep = true;
  }
  if (fl & WALK_INLINE) {
    f->Inlines.push_back(key);
    keep = true;
  }
  if (fl & WALK_NAMESPACE) {
    f->Namespaces.push_back(key);
    if (fl & WALK_NS_EXT) f->NamespaceExts.push_back(key);
    keep = true;
  }
  if (fl & WALK_LOCAL) {
    const U64 owner = ELF_MakeDieKey(w.Func, true);
    if (Locals.Owner != owner || !Locals.List) Locals = {owner, ELF_MakeDieList(f, owner, DIE_LIST_LOCALS)};
    if (Locals.List) ELF_AppendToDieListNumber(f, Locals.List, key);
    ++f->NumLocals;
    keep = true;
  }
  if ((fl & WALK_TYPE) || ((fl & WALK_TYPE_ASK) && ELF_GetDieByteSize(f, d) != 0)) {
    f->Types.push_back(key);
    keep = true;
  }
  if (fl & WALK_MEMBER_ASK) {
    Dwarf_Die def = ELF_GetDefinition(f, d);
    U64 memberKey = def ? ELF_GetDieKey(def) : key;
    _Append(f, ELF_MakeDieKey(w.Parent, true), DIE_LIST_MEMBERS, memberKey);
    ++f->NumMembers;
    keep |= memberKey == key;
  }
  if (fl & WALK_BASE_ASK) {
    bool found = false;
    U64 art = ELF_GetDieAttrUnsigned(f, d, DW_AT_artificial, &found);
    if (!found || art == 0) {
      _Append(f, ELF_MakeDieKey(w.Parent, true), DIE_LIST_BASES, key);
      keep = true;
    }
  }
  return keep;
}

}  // namespace

int ELF_MergeUnitWalk(ELF_FILE* f, Dwarf_Die unit, ELF_UNIT_WALK& Walk) {
  if (!f || !f->Dbg || !unit || !Walk.Ok) {
    ELF_FreeUnitWalk(Walk);
    return ELF_WalkUnitDies(f, unit);
  }
  if (ELF_DIE_INFO* uinfo = ELF_GetDieInfo(f, ELF_GetDieKey(unit))) {
    uinfo->Tag = ELF_GetDieTag(unit);
    uinfo->Visited = 1;
  }
  size_t nextName = 0;
  size_t nextOwnName = 0;
  size_t nextFacts = 0;
  LOCALS_CURSOR locals;
  for (const ELF_WALK_ENTRY& w : Walk.Entries) {
    const U64 key = ELF_MakeDieKey(w.Offset, true);
    const U64 nameHash = (w.Flags & (WALK_NAME | WALK_SIZE_BY_NAME)) ? Walk.NameHashes[nextName++] : 0;
    const U32 ownName = (w.Flags & kWalkNamed) ? Walk.OwnNames[nextOwnName++] : 0;
    ELF_DIE_INFO* info = ELF_GetDieInfo(f, key);
    if (!info) continue;
    // What the worker's notes answer needs no entry: an entry without links
    // that no entry names in its DW_AT_specification is no declaration (a member
    // is its own definition), and its size is 0 while the name index holds
    // no declaration of its name.
    U32 asks = w.Flags & kWalkAsks;
    const bool plain = (w.Flags & WALK_NO_LINKS) && !ELF_GetDieDefinition(f, info);
    if (plain) asks &= ~U32{WALK_MEMBER_ASK};
    const bool sizeNone =
        plain && (w.Flags & WALK_SIZE_BY_NAME) && f->NameIndex && !HASH_Find(*f->NameIndex, nameHash);
    if (sizeNone || !f->NameIndex) asks &= ~U32{WALK_NAME_ASK};
    // Entries the merge may keep or must ask about are read again through
    // the file's own handle, so that no DIE of a worker's handle outlives
    // the load. One that nothing asks about and that links to no other (a
    // local, a member) is kept without being loaded: the first question
    // about it loads it (ELF_GetCachedDie).
    const bool loadOnUse = (w.Flags & WALK_LOCAL_ONLY) || (plain && !asks);
    Dwarf_Die d = nullptr;
    if (((w.Flags & kWalkKeeps) || asks) && !loadOnUse) d = ELF_LoadDieAt(f, w.Offset, true, nullptr);
    bool cached = false;
    {
      info->Tag = w.Tag;
      info->ParentOffset = w.Parent;
      bool keep = false;
      if (!info->Visited) {
        keep = _MergeCollect(f, w, d, key, ownName, locals);
        info->Visited = 1;
        if (w.Flags & (WALK_FUNC | WALK_INLINE)) {
          while (nextFacts < Walk.Facts.size() && Walk.Facts[nextFacts].Key < key) ++nextFacts;
          if (nextFacts < Walk.Facts.size() && Walk.Facts[nextFacts].Key == key) {
            ELF_KeepFuncFacts(f, key, Walk.Facts[nextFacts], Walk.RangePairs);
          }
        }
      }
      if (f->NameIndex) {
        if (w.Flags & WALK_NAME) {
          HASH_Insert(*f->NameIndex, key, nameHash);
        } else if ((w.Flags & WALK_NAME_ASK) && !sizeNone && ELF_GetDieOwnSize(f, d) != 0) {
          HASH_Insert(*f->NameIndex, key, ELF_GetDieNameHash(d, 0xFF));
        }
      }
      if (keep && loadOnUse) {
        ELF_KeepWalkedDieForUse(f, info);
      } else {
        cached = keep && ELF_CacheWalkedDie(f, info, d, (w.Flags & WALK_SPECIFIES) != 0);
      }
    }
    if (!cached && d) dwarf_dealloc_die(d);
  }
  if (Walk.MaxDepth > f->MaxDepth) f->MaxDepth = Walk.MaxDepth;
  Walk = ELF_UNIT_WALK{};
  if (ELF_GetUnitLanguage(unit) == 2) f->SrcLang = 2;
  return 0;
}

int ELF_LanguageOfCode(U64 lang) {
  switch (lang) {
    case 0x0001:  // C89
    case 0x0002:  // C
    case 0x000c:  // C99
    case 0x001d:  // C11
    case 0x002c:  // C17
      return 1;
    case 0x0004:  // C++
    case 0x0019:  // C++03
    case 0x001a:  // C++11
    case 0x0021:  // C++14
    case 0x002a:  // C++17
    case 0x002b:  // C++20
      return 2;
    default:
      return 0;
  }
}

int ELF_GetUnitLanguage(Dwarf_Die u) {
  if (!u) return 0;
  if (ELF_HasOwnAttr(u, DW_AT_language)) {
    CDwarfAttr a = ELF_GetOwnAttr(u, DW_AT_language);
    Dwarf_Unsigned v = 0;
    Dwarf_Error e = nullptr;
    if (dwarf_formudata(a.Get(), &v, &e) == DW_DLV_OK) return ELF_LanguageOfCode(v);
    if (e) dwarf_dealloc_error(nullptr, e);
    return 0;
  }
  const char* name = ELF_GetOwnName(u);
  if (!name) return 0;
  if (std::strstr(name, ".cpp")) return 2;
  if (std::strstr(name, ".c")) return 1;
  return 0;
}

int ELF_ReadUnitLines(ELF_FILE* f, Dwarf_Die u, U32 UnitIndex) {
  if (!f || !f->Dbg || !u || !ELF_HasOwnAttr(u, DW_AT_stmt_list)) return 0;
  ELF_UNIT_LINE_TABLE Table;
  const int r = ELF_DecodeUnitLines(f, f->Dbg, u, &Table, false);
  if (r == -1) return -1;
  ELF_AppendUnitLines(f, Table, UnitIndex, ELF_GetDieOffset(u));
  return r == -2 ? -1 : 0;
}

namespace {

void _AddMacro(ELF_FILE* f, const char* s) {
  if (!s) return;
  size_t len = std::strlen(s) + 1;
  char* copy = static_cast<char*>(ARENA_Alloc(f->Arena, len));
  if (!copy) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return;
  }
  std::memcpy(copy, s, len);
  f->Macros.push_back({copy});
}

int _ReadMacroSet(ELF_FILE* f, Dwarf_Die u, bool ByOffset, U64 Offset, std::unordered_set<U64>& Seen, int Depth) {
  Dwarf_Unsigned version = 0, unitOff = Offset, opCount = 0, dataLen = 0;
  Dwarf_Macro_Context ctx = nullptr;
  Dwarf_Error e = nullptr;
  int r = ByOffset ? dwarf_get_macro_context_by_offset(u, Offset, &version, &ctx, &opCount, &dataLen, &e)
                   : dwarf_get_macro_context(u, &version, &ctx, &unitOff, &opCount, &dataLen, &e);
  if (r == DW_DLV_NO_ENTRY) return 0;
  if (r != DW_DLV_OK) {
    ELF_DwarfCheck(f->Dbg, r, &e);
    return -1;
  }
  Seen.insert(unitOff);
  int result = 0;
  std::vector<U64> imports;
  for (Dwarf_Unsigned i = 0; i < opCount; ++i) {
    Dwarf_Unsigned start = 0;
    Dwarf_Half op = 0, formsCount = 0;
    const Dwarf_Small* forms = nullptr;
    if (dwarf_get_macro_op(ctx, i, &start, &op, &formsCount, &forms, &e) != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      result = -1;
      break;
    }
    if (op == 1 || op == 5 || op == 8 || op == 11) {
      Dwarf_Unsigned line = 0, index = 0, off = 0;
      Dwarf_Half fc = 0;
      const char* text = nullptr;
      if (dwarf_get_macro_defundef(ctx, i, &line, &index, &off, &fc, &text, &e) == DW_DLV_OK) {
        _AddMacro(f, text);
      } else {
        ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      }
    } else if (op == DW_MACRO_import) {
      Dwarf_Unsigned target = 0;
      if (dwarf_get_macro_import(ctx, i, &target, &e) == DW_DLV_OK) {
        imports.push_back(target);
      } else {
        ELF_DwarfCheck(f->Dbg, DW_DLV_ERROR, &e);
      }
    }
  }
  dwarf_dealloc_macro_context(ctx);
  for (U64 t : imports) {
    if (Depth < 32 && !Seen.count(t) && _ReadMacroSet(f, u, true, t, Seen, Depth + 1) != 0) result = -1;
  }
  return result;
}

int _ReadMacinfo(ELF_FILE* f, U64 Offset) {
  Dwarf_Off off = Offset;
  for (;;) {
    Dwarf_Signed count = 0;
    Dwarf_Macro_Details* details = nullptr;
    Dwarf_Error e = nullptr;
    int r = dwarf_get_macro_details(f->Dbg, off, 0, &count, &details, &e);
    if (r == DW_DLV_NO_ENTRY) return 0;
    if (r != DW_DLV_OK) {
      ELF_DwarfCheck(f->Dbg, r, &e);
      return -1;
    }
    bool end = false;
    for (Dwarf_Signed i = 0; i < count; ++i) {
      if (details[i].dmd_type == DW_MACINFO_define) _AddMacro(f, details[i].dmd_macro);
      if (details[i].dmd_type == 0) end = true;
    }
    off = details[count - 1].dmd_offset + 1;
    dwarf_dealloc(f->Dbg, details, DW_DLA_STRING);
    if (end || count == 0) return 0;
  }
}

}  // namespace

int ELF_ReadMacros(ELF_FILE* f) {
  if (!f || !f->Dbg) {
    ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_get_macro_details");
    return 0;
  }
  std::unordered_set<U64> seen;
  int result = 0;
  for (U64 key : f->CompUnits) {
    Dwarf_Die u = ELF_GetCachedDie(f, key);
    if (!u) continue;
    if (ELF_HasOwnAttr(u, DW_AT_macros) || ELF_HasOwnAttr(u, DW_AT_GNU_macros)) {
      if (_ReadMacroSet(f, u, false, 0, seen, 0) != 0) result = -1;
    } else if (ELF_HasOwnAttr(u, DW_AT_macro_info)) {
      bool ok = false;
      U64 off = ELF_GetDieAttrUnsigned(f, u, DW_AT_macro_info, &ok);
      if (ok && _ReadMacinfo(f, off) != 0) result = -1;
    }
  }
  return result;
}

U32 ELF_GetNumFuncs(const ELF_FILE* f) { return ELF_IsInTable(f) ? static_cast<U32>(f->Funcs.size()) : 0; }

Dwarf_Die ELF_GetFuncDie(const ELF_FILE* f, U32 N) {
  return (ELF_IsInTable(f) && N < f->Funcs.size()) ? ELF_GetCachedDie(f, f->Funcs[N]) : nullptr;
}

Dwarf_Die ELF_GetInlineDie(const ELF_FILE* f, U32 N) {
  return (ELF_IsInTable(f) && N < f->Inlines.size()) ? ELF_GetCachedDie(f, f->Inlines[N]) : nullptr;
}

static Dwarf_Die _ListEntry(ELF_FILE* f, U64 Key, int Kind, U32 N) {
  const ELF_DIE_LIST l = ELF_GetDieList(f, Key, Kind);
  return N < l.Count ? ELF_GetCachedDie(f, l.Keys[N]) : nullptr;
}

// The DIE that holds a list (members, base classes) of a class: itself, else its
// definition or the declaration it specifies, as the counts find them.
static Dwarf_Die _ListHolder(ELF_FILE* f, Dwarf_Die d, int Kind) {
  if (!d) return nullptr;
  if (ELF_GetDieList(f, ELF_GetDieKey(d), Kind).Count) return d;
  for (Dwarf_Die Other : {ELF_GetDefinition(f, d), ELF_GetAttrDie(f, d, DW_AT_specification)}) {
    if (!Other || Other == d) continue;
    if (ELF_GetDieList(f, ELF_GetDieKey(Other), Kind).Count) return Other;
  }
  return d;
}

Dwarf_Die ELF_GetMemberDie(ELF_FILE* f, Dwarf_Die d, U32 N) {
  d = _ListHolder(f, d, DIE_LIST_MEMBERS);
  return d ? _ListEntry(f, ELF_GetDieKey(d), DIE_LIST_MEMBERS, N) : nullptr;
}


Dwarf_Die ELF_GetBaseClassDie(ELF_FILE* f, Dwarf_Die d, U32 N) {
  d = _ListHolder(f, d, DIE_LIST_BASES);
  return d ? _ListEntry(f, ELF_GetDieKey(d), DIE_LIST_BASES, N) : nullptr;
}

Dwarf_Die ELF_GetLocalDie(ELF_FILE* f, U64 FuncKey, U32 N) { return _ListEntry(f, FuncKey, DIE_LIST_LOCALS, N); }

static U32 _NumMembers(ELF_FILE* f, Dwarf_Die d, int depth) {
  if (!d || depth > 20) return 0;
  if (const U32 n = ELF_GetDieList(f, ELF_GetDieKey(d), DIE_LIST_MEMBERS).Count) return n;
  Dwarf_Die def = ELF_GetDefinition(f, d);
  if (def && def != d) {
    if (U32 n = _NumMembers(f, def, depth + 1)) return n;
  }
  Dwarf_Die spec = ELF_GetAttrDie(f, d, DW_AT_specification);
  if (spec && spec != d) {
    return ELF_GetDieList(f, ELF_GetDieKey(spec), DIE_LIST_MEMBERS).Count;
  }
  return 0;
}

U32 ELF_GetNumMembers(ELF_FILE* f, Dwarf_Die d) { return _NumMembers(f, d, 0); }

U32 ELF_GetNumBaseClasses(ELF_FILE* f, Dwarf_Die d) {
  d = _ListHolder(f, d, DIE_LIST_BASES);
  return d ? ELF_GetDieList(f, ELF_GetDieKey(d), DIE_LIST_BASES).Count : 0;
}

U32 ELF_GetNumLocals(ELF_FILE* f, U64 FuncKey) {
  return ELF_GetDieList(f, FuncKey, DIE_LIST_LOCALS).Count;
}
