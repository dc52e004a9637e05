/*
 * Turns type DIEs into C-like text, resolves a DIE to the type behind it and works out array
 * dimensions and sizes. The text is built by following DW_AT_type from the outside inwards and
 * putting each part in front of what is already there, with parameter lists handled by recursion.
 * ELF_GetDieTypeName keeps finished texts per DIE in the file's arena. Debug data may contain
 * cycles, so the walks along type references are bounded by step or depth limits.
 */
#include "debuginfo/TypeNames.h"

#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolHandles.h"

#include "base/FormatEngine.h"

#include <cstring>
#include <string>

namespace {

// Prepends text to a bounded type text (at most 511 characters).
void _Prepend(std::string& s, const std::string& t) {
  s.insert(0, t);
  // The cut takes characters from the end, and it is this bound that lets ELF_PrintTypeName copy
  // the text without checking its length.
  if (s.size() > ELF_TYPE_NAME_SIZE - 1) s.resize(ELF_TYPE_NAME_SIZE - 1);
}

// Typedefs and the const, volatile and restrict qualifiers are not in this list, which makes
// ELF_ResolveType step through them to the type beneath.
bool _IsTypeTag(U16 t) {
  switch (t) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_pointer_type:
    case DW_TAG_reference_type: case DW_TAG_structure_type: case DW_TAG_subroutine_type: case DW_TAG_union_type:
    case DW_TAG_ptr_to_member_type: case DW_TAG_base_type: case DW_TAG_subprogram: case DW_TAG_unspecified_type:
      return true;
    default:
      return false;
  }
}

std::string _TypeText(ELF_FILE* f, Dwarf_Die start, int depth);

std::string _Params(ELF_FILE* f, Dwarf_Die d, int depth) {
  std::string out = "(";
  bool first = true;
  Dwarf_Die c = ELF_GetFirstChild(f, d);
  while (c) {
    // Artificial parameters, such as the implicit this of a member function, are not part of the
    // written signature and are left out.
    if (ELF_GetDieTag(c) == DW_TAG_formal_parameter && !ELF_GetOwnFlag(c, DW_AT_artificial)) {
      if (!first) out += ", ";
      first = false;
      // The depth limit ends the recursion for function types that take themselves as a parameter;
      // beyond it a parameter adds empty text, though its comma remains.
      out += depth < 4 ? _TypeText(f, c, depth + 1) : std::string();
    }
    c = ELF_NextSiblingFree(f, c, ELF_DieIsInfo(d));
  }
  return out + ")";
}

// Collects the declarator in n, a qualifier in q and the latest typedef name in t. For a variable
// of type const char*, the variable itself adds nothing, the pointer makes n "*", const sets q to
// "const ", the base type makes n "char*", and q goes in front at the end: "const char*". At most
// 25 links are followed.
std::string _TypeText(ELF_FILE* f, Dwarf_Die start, int depth) {
  std::string n, q, t;
  Dwarf_Die cur = start;
  for (int i = 0; cur && i < 25; ++i) {
    U16 tag = ELF_GetDieTag(cur);
    bool stop = false;
    switch (tag) {
      case DW_TAG_array_type: {
        std::string dims = "[";
        bool first = true;
        Dwarf_Die c = ELF_GetFirstChild(f, cur);
        while (c) {
          if (ELF_GetDieTag(c) == DW_TAG_subrange_type) {
            if (!first) dims += "][";
            // Dimensions share one bracket run: subranges of 3 and 4 give "[3][4]", to which the
            // element type is later prepended.
            first = false;
            char num[32];
            FormatToBuffer(num, sizeof(num), "%u", static_cast<U32>(ELF_GetSubrangeCount(f, c)));
            dims += num;
          }
          c = ELF_NextSiblingFree(f, c, ELF_DieIsInfo(cur));
        }
        _Prepend(n, dims + "]");
        break;
      }
      case DW_TAG_class_type:
      case DW_TAG_enumeration_type:
      case DW_TAG_structure_type:
      case DW_TAG_union_type: {
        const char* name = ELF_GetDieName(f, cur);
        // A type without a name borrows that of the typedef passed on the way, so typedef struct
        // {...} Point gives "struct Point". With neither, the keyword stands alone, without a
        // trailing space.
        std::string nm = name ? name : (t.empty() ? std::string() : t);
        if (!nm.empty()) _Prepend(n, nm);
        const char* kw = ELF_TypeTagKeyword(cur);
        _Prepend(n, std::string(kw) + (n.empty() ? "" : " "));
        // The DW_AT_type of an enumeration is its underlying integer type; following it would put
        // that type's name in front of the enum.
        stop = tag == DW_TAG_enumeration_type;
        break;
      }
      case DW_TAG_pointer_type:
        _Prepend(n, "*");
        break;
      case DW_TAG_reference_type:
        _Prepend(n, "&");
        break;
      case DW_TAG_subroutine_type:
      case DW_TAG_subprogram:
      case DW_TAG_inlined_subroutine:
        _Prepend(n, _Params(f, cur, depth));
        // DWARF leaves out the return type of a function that returns nothing, so "(int)" becomes
        // "void(int)" here.
        if (!ELF_HasOwnAttr(cur, DW_AT_type) && !ELF_GetAttr(f, cur, DW_AT_type)) _Prepend(n, "void");
        break;
      case DW_TAG_typedef: {
        const char* name = ELF_GetDieName(f, cur);
        t = name ? name : "";
        break;
      }
      case DW_TAG_base_type:
      case DW_TAG_unspecified_type: {
        const char* name = ELF_GetDieName(f, cur);
        if (name) _Prepend(n, name);
        break;
      }
      case DW_TAG_const_type:
      case DW_TAG_volatile_type:
      case DW_TAG_restrict_type:
        q = std::string(ELF_TypeTagKeyword(cur)) + " ";
        break;
      default:
        break;
    }
    if (stop) break;
    Dwarf_Die next = ELF_GetAttrDie(f, cur, DW_AT_type);
    // A DIE that names itself as its type would otherwise repeat its text until the step limit.
    if (next == cur) break;
    cur = next;
  }
  // A leading "*" means that the chain ended without a pointee, which is how DWARF describes
  // void*. With q holding "const " the result is "const void*".
  if (!n.empty() && n[0] == '*') q += "void";
  if (!q.empty()) _Prepend(n, q);
  // Applies to the DIE asked about, not to the parameters inside its text, which are built at
  // depth 1 or more.
  if (depth == 0) {
    if (ELF_IsStaticDie(f, start)) _Prepend(n, "static ");
    if (ELF_GetVirtuality(f, start) != 0) _Prepend(n, "virtual ");
  }
  return n;
}

}  // namespace

const char* ELF_TypeTagKeyword(Dwarf_Die d) {
  switch (ELF_GetDieTag(d)) {
    case DW_TAG_class_type: return "class";
    case DW_TAG_enumeration_type: return "enum";
    case DW_TAG_pointer_type: return "*";
    case DW_TAG_reference_type: return "&";
    case DW_TAG_structure_type: return "struct";
    case DW_TAG_union_type: return "union";
    case DW_TAG_const_type: return "const";
    case DW_TAG_volatile_type: return "volatile";
    case DW_TAG_restrict_type: return "restrict";
    default: return "";
  }
}

// pBuf has to hold ELF_TYPE_NAME_SIZE bytes, the longest text plus its terminator. The last
// argument has no effect.
int ELF_PrintTypeName(ELF_FILE* f, Dwarf_Die d, char* pBuf, bool) {
  if (!d || !pBuf) return -1;
  std::string s = _TypeText(f, d, 0);
  std::memcpy(pBuf, s.c_str(), s.size() + 1);
  return 0;
}

const char* ELF_GetDieTypeName(ELF_FILE* f, Dwarf_Die d) {
  if (!f || !f->Dbg || !d) return nullptr;
  const U64 key = ELF_GetDieKey(d);
  if (!ELF_GetDieInfo(f, key)) return "";
  // A reference to the cache slot, null on first use and filled below. If the arena runs out, the
  // slot stays null and the next call tries again.
  const char*& name = f->DieTypeNames[key];
  if (!name) {
    char buf[ELF_TYPE_NAME_SIZE];
    ELF_PrintTypeName(f, d, buf, ELF_IsInFunction(f, d));
    size_t len = std::strlen(buf) + 1;
    char* copy = static_cast<char*>(ARENA_Alloc(f->Arena, len));
    if (!copy) {
      ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
      return "";
    }
    std::memcpy(copy, buf, len);
    name = copy;
  }
  return name;
}

// A nonzero Flag keeps d when it is a type already; Flag 0 takes at least one step along
// DW_AT_type, which is how ELF_GetArrayLayout gets from an array to its element type. Returns null
// when no type is reached.
Dwarf_Die ELF_ResolveType(ELF_FILE* f, Dwarf_Die d, int Flag) {
  if (!d) return nullptr;
  Dwarf_Die cur = d;
  if (Flag == 0 || !_IsTypeTag(ELF_GetDieTag(d))) {
    cur = ELF_GetAttrDie(f, d, DW_AT_type);
    for (int i = 0; cur && i < 64 && !_IsTypeTag(ELF_GetDieTag(cur)); ++i) {
      Dwarf_Die next = ELF_GetAttrDie(f, cur, DW_AT_type);
      if (next == cur) break;
      cur = next;
    }
  }
  if (!cur) return nullptr;
  // A bare declaration has no layout, so its definition is preferred. If the size is still 0, a
  // lookup by name may find a full type; when neither search succeeds, the type found so far is
  // kept.
  if (ELF_GetOwnFlag(cur, DW_AT_declaration)) {
    if (Dwarf_Die def = ELF_GetDefinition(f, cur)) cur = def;
  }
  if (ELF_GetDieOwnSize(f, cur) == 0) {
    if (Dwarf_Die byName = ELF_FindByNameHash(f, cur)) cur = byName;
  }
  return cur;
}

// An explicit count takes precedence over the bounds. Otherwise both bounds are inclusive, hence
// the + 1: 0 to 9 gives 10. A bound that is absent counts as 0.
U64 ELF_GetSubrangeCount(ELF_FILE* f, Dwarf_Die s) {
  bool found = false;
  if (ELF_HasOwnAttr(s, DW_AT_count)) {
    I64 c = ELF_GetAttrBound(f, s, DW_AT_count, &found);
    return static_cast<U64>(c);
  }
  I64 upper = 0, lower = 0;
  if (ELF_HasOwnAttr(s, DW_AT_upper_bound)) upper = ELF_GetAttrBound(f, s, DW_AT_upper_bound, &found);
  if (ELF_HasOwnAttr(s, DW_AT_lower_bound)) lower = ELF_GetAttrBound(f, s, DW_AT_lower_bound, &found);
  return static_cast<U64>(upper - lower + 1);
}

ELF_ARRAY_INFO ELF_GetArrayLayout(ELF_FILE* f, Dwarf_Die d) {
  ELF_ARRAY_INFO r{};
  if (!d || ELF_GetDieTag(d) != DW_TAG_array_type) return r;
  // Element sizes of nested arrays come back here; a corrupt file whose
  // array types name each other in a cycle must not recurse without end.
  thread_local int tDepth = 0;
  if (tDepth >= 16) return r;
  // Lowers the depth again on every way out, so that the limit counts nested calls on this thread
  // and not calls in total.
  struct Guard {
    Guard() { ++tDepth; }
    ~Guard() { --tDepth; }
  } guard;
  U64 count = 1;
  Dwarf_Die c = ELF_GetFirstChild(f, d);
  while (c) {
    // Dims takes ten entries; further dimensions are neither stored nor multiplied in.
    if (ELF_GetDieTag(c) == DW_TAG_subrange_type && r.NumDims < 10) {
      U64 dim = static_cast<U32>(ELF_GetSubrangeCount(f, c));
      r.Dims[r.NumDims++] = dim;
      count = count == 0 ? dim : count * dim;
    }
    c = ELF_NextSiblingFree(f, c, ELF_DieIsInfo(d));
  }
  // For int[3][4] the count is 12, and with elements of 4 bytes the total is 48. An array without
  // subranges has 0 elements and so a total of 0.
  r.ElemCount = r.NumDims ? count : 0;
  Dwarf_Die elem = ELF_ResolveType(f, d, 0);
  r.ElemSize = elem ? ELF_GetDieSize(f, elem) : 0;
  r.TotalSize = r.ElemCount * r.ElemSize;
  return r;
}

ELF_ARRAY_INFO ELF_GetArrayInfo(ELF_SYM_HANDLE h) {
  Dwarf_Die d = ELF_GetSymDie(h);
  if (!d) return ELF_ARRAY_INFO{};
  return ELF_GetArrayLayout(ELF_GetHandleFile(h), d);
}
