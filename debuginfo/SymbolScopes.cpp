/*
 * Answers what a symbol handle is, what it is called and what encloses it. A handle stands either
 * for an ELF symbol or for a DWARF DIE, and ELFWRAP_IsElfSymbol tells them apart; questions that
 * need a DIE give an empty or zero answer for ELF symbols. Most other checks build on
 * ELFWRAP_GetSymTag, whose numbers mean ELF symbol types for one kind and DWARF tags for the
 * other. Sizes, access codes, plain names and parent functions are cached by handle in the shared
 * state.
 */
#include "debuginfo/SymbolScopes.h"

#include "debuginfo/DieWalk.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/TypeNames.h"

namespace {

U32 _ElfType(ELF_SYM_HANDLE h) { return ELFWRAP_GetSymTag(h); }
// Type 2 is a function in ELF, and 13, from the processor-specific range, is counted as one too.
// Use this on ELF symbols alone: as DWARF tags the same numbers are a class type and a member.
bool _IsScopeFuncType(U32 t) { return t == 2 || t == 13; }

}  // namespace

U32 ELFWRAP_GetSymTag(ELF_SYM_HANDLE h) {
  // 0xFFFF equals none of the tags or types tested here, so a null handle falls through those
  // comparisons.
  if (!h) return 0xFFFF;
  ELFWRAP_LOCK();
  // Not cached: the reader answers from the record it keeps of each entry.
  return ELF_GetSymTag(h);
}

U64 ELFWRAP_GetSymSize(ELF_SYM_HANDLE h) {
  if (!h) return 0;
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(ELFWRAP_State().SymSizeCache, h, [h] { return ELF_GetSymSize(h); });
}

U32 ELFWRAP_GetSymAccess(ELF_SYM_HANDLE h) {
  if (!h) return 0;
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(ELFWRAP_State().SymAccessCache, h, [h] {
    // An ELF symbol has no DIE to read, so it gets code 0, for which ELFWRAP_AccessText returns an
    // empty text.
    Dwarf_Die d = ELFWRAP_IsElfSymbol(h) ? nullptr : ELF_GetSymDie(h);
    return d ? ELF_GetAccessibility(ELF_GetHandleFile(h), d) : 0u;
  });
}

QString ELFWRAP_AccessText(U32 Code) {
  switch (Code) {
    case 1: return QStringLiteral("public");
    case 2: return QStringLiteral("protected");
    case 3: return QStringLiteral("private");
    default: return {};
  }
}

bool ELFWRAP_IsElfSymbol(ELF_SYM_HANDLE h) {
  return h && (h & ELF_HANDLE_TAG_MASK) == ELF_HANDLE_TAG && (h & ELF_HANDLE_ELF_SYM);
}

bool ELFWRAP_IsFunction(ELF_SYM_HANDLE h) {
  if (!h) return false;
  const U32 t = ELFWRAP_GetSymTag(h);
  // The kind of handle has to be settled before the number is compared, since ELF types and DWARF
  // tags overlap.
  if (ELFWRAP_IsElfSymbol(h)) return _IsScopeFuncType(t);
  return t == DW_TAG_subprogram || t == DW_TAG_inlined_subroutine;
}

bool ELFWRAP_IsDataSymbol(ELF_SYM_HANDLE h) {
  if (!h) return false;
  switch (ELFWRAP_GetSymTag(h)) {
    case 0x05: case 0x0d: case 0x1a: case 0x1f: case 0x22: case 0x34: return true;
    default: return false;
  }
}

bool ELFWRAP_IsFunctionType(ELF_SYM_HANDLE h) {
  if (!h) return false;
  // Accepts a function, a function type, or a pointer to either. A variable declared as void
  // (*p)(int) resolves to a pointer, and one more step reaches the subroutine type. Just one
  // pointer is looked through, and a pointer that leads to no type, such as void*, gives false.
  ELF_SYM_HANDLE t = ELF_NavigateSym(ELF_NavResolvedType, h);
  if (!t) t = h;
  if (ELFWRAP_GetSymTag(t) == DW_TAG_pointer_type) t = ELF_NavigateSym(ELF_NavResolvedType, t);
  if (!t) return false;
  const U32 Tag = ELFWRAP_GetSymTag(t);
  return ELFWRAP_IsFunction(t) || Tag == DW_TAG_subroutine_type || Tag == DW_TAG_ptr_to_member_type;
}

bool ELFWRAP_IsLocalSymbol(ELF_SYM_HANDLE h) { return h && ELFWRAP_GetParentFunc(h) != 0; }

QString ELFWRAP_GetSymName(ELF_SYM_HANDLE h, I32 Mode) {
  if (!h) return {};
  ELFWRAP_LOCK();
  // The cache holds the plain name; scope text for modes 1 and 2 is added to this copy afterwards,
  // so the modes can share one cache entry.
  QString Name = ELFWRAP_Cached(ELFWRAP_State().SymNameCache, h, [h] { return ELFWRAP_GetSymNameText(h); });
  if (Mode == 1 || Mode == 2) ELFWRAP_QualifyName(Name, h, Mode);
  return Name;
}

QStringList ELFWRAP_GetSymNames(const ELF_SYM_LIST& List) {
  ELFWRAP_LOCK();
  QStringList Out;
  for (ELF_SYM_HANDLE h : List) {
    // Null handles are left out, so the names need not line up by index with List.
    if (!h) continue;
    QString n = ELFWRAP_GetSymName(h, 2);
    if (n.isEmpty()) n = QString::fromUtf8(ELF_GetSymName(h));
    Out.append(n);
  }
  return Out;
}

QString ELFWRAP_GetSymScope(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  return ELFWRAP_GetScopeText(h);
}

U32 ELFWRAP_GetNumBaseClasses(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  Dwarf_Die d = (h && !ELFWRAP_IsElfSymbol(h)) ? ELF_GetSymDie(h) : nullptr;
  return d ? ELF_GetNumBaseClasses(ELF_GetHandleFile(h), d) : 0;
}

QString ELFWRAP_GetBaseClassesText(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  // The count is 0 for a null handle and for an ELF symbol, so the loop below uses the DIE only
  // where there is one.
  const U32 n = ELFWRAP_GetNumBaseClasses(h);
  QStringList Names;
  ELF_FILE* f = ELF_GetHandleFile(h);
  for (U32 i = 0; i < n; ++i) {
    Dwarf_Die b = ELF_GetBaseClassDie(f, ELF_GetSymDie(h), i);
    const char* s = b ? ELF_GetDieTypeName(f, b) : nullptr;
    if (s && *s) Names.append(QString::fromUtf8(s));
  }
  return Names.join(QStringLiteral(", "));
}

ELF_SYM_LIST ELFWRAP_GetEnclosingDies(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  ELF_SYM_LIST Out;
  if (!h || ELFWRAP_IsElfSymbol(h)) return Out;
  Dwarf_Die d = ELF_GetSymDie(h);
  if (!d) return Out;
  ELF_SYM_HANDLE a[64];
  const U32 n = ELF_GetSymScopes(ELF_GetHandleFile(h), d, a);
  // The buffer bounds the answer: scopes beyond the 64th are dropped.
  for (U32 i = 0; i < n && i < 64; ++i) Out.append(a[i]);
  return Out;
}

ELF_SYM_LIST ELFWRAP_GetEnclosingScopes(ELF_SYM_HANDLE h) {
  // DWARF tags for lexical block, subprogram, class, structure, namespace and compile unit. The
  // filter groups its result in this order, so the list does not follow nesting.
  static const U32 kTags[] = {0x0b, 0x2e, 0x02, 0x13, 0x39, 0x11};
  ELFWRAP_LOCK();
  return ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingDies(h), 6, kTags);
}

ELF_SYM_HANDLE ELFWRAP_GetParentFunc(ELF_SYM_HANDLE h) {
  static const U32 kTags[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  ELFWRAP_LOCK();
  return ELFWRAP_FindEnclosingSym(h, 2, kTags, ELFWRAP_State().ParentFuncCache);
}

ELF_SYM_HANDLE ELFWRAP_GetInlineCaller(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  return ELF_GetInlineCaller(h);
}

// Goes through the list once per tag, so the result is grouped by the order of paTags and keeps
// the order of List within each group. With no tags the list comes back unchanged, null handles
// included.
ELF_SYM_LIST ELFWRAP_FilterSymsByTag(const ELF_SYM_LIST& List, U32 n, const U32* paTags) {
  if (n == 0 || !paTags) return List;
  ELFWRAP_LOCK();
  ELF_SYM_LIST Out;
  for (U32 t = 0; t < n; ++t) {
    const U32 Tag = paTags[t];
    for (ELF_SYM_HANDLE h : List) {
      if (!h) continue;
      if (ELFWRAP_IsElfSymbol(h)) {
        const U32 Type = _ElfType(h);
        // ELF symbols carry no DWARF tag, so their type is matched to tags: function types answer
        // to subprogram (0x2e) and inlined subroutine (0x1d), data objects (type 1) to parameter
        // (0x05), member (0x0d), constant (0x27) and variable (0x34).
        const bool Match = (_IsScopeFuncType(Type) && (Tag == 0x2e || Tag == 0x1d)) ||
                           (Type == 1 && (Tag == 0x05 || Tag == 0x0d || Tag == 0x27 || Tag == 0x34));
        if (Match) Out.append(h);
      } else if (ELFWRAP_GetSymTag(h) == Tag) {
        Out.append(h);
      }
    }
  }
  return Out;
}

ELF_SYM_LIST ELFWRAP_FilterSymsByScopeName(const ELF_SYM_LIST& List, ELF_SYM_HANDLE Scope) {
  if (!Scope) return List;
  ELFWRAP_LOCK();
  const QString ScopeName = ELFWRAP_GetSymName(Scope, 0);
  ELF_SYM_LIST Out;
  for (ELF_SYM_HANDLE h : List) {
    for (ELF_SYM_HANDLE d : ELFWRAP_GetEnclosingDies(h)) {
      // Scopes are compared by plain name, not by handle, so another scope of the same name
      // matches as well. The break keeps a symbol from being added once for each matching level.
      if (ELFWRAP_GetSymName(d, 0) == ScopeName) {
        Out.append(h);
        break;
      }
    }
  }
  return Out;
}
