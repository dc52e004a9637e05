/*
 * Finds source locations for symbol handles, first from what their DIEs record and, where that is
 * lacking, from enclosing functions or the line map. Declaration, function and call-site locations
 * each have a cache keyed by handle, and ELFWRAP_GetSymSrcLoc chooses among the first two by the
 * kind of symbol. A default CSrcLoc stands for "not found".
 */
#include "debuginfo/SymbolSrcLocs.h"

#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"

CSrcLoc ELFWRAP_GetSymDeclSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return {};
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(ELFWRAP_State().DeclLocCache, h, [h] {
    // A definition written apart from its declaration points to it by a specification; the
    // location is then taken from there.
    const ELF_SYM_HANDLE Spec = ELF_NavigateSym(ELF_NavSpecification, h);
    return ELFWRAP_GetDieSrcLoc(Spec ? Spec : h, DIE_LOC_DECLARATION);
  });
}

CSrcLoc ELFWRAP_GetFuncSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return {};
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(ELFWRAP_State().FuncLocCache, h, [h] { return ELFWRAP_ComputeFuncSrcLoc(h); });
}

CSrcLoc ELFWRAP_GetInlineCallSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return {};
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(ELFWRAP_State().CallLocCache, h, [h] {
    const CSrcLoc c = ELFWRAP_GetDieSrcLoc(h, DIE_LOC_CALL_SITE);
    return c.Line != 0 ? c : ELFWRAP_DeriveInlineCallSrcLoc(h);
  });
}

CSrcLoc ELFWRAP_GetSymSrcLoc(ELF_SYM_HANDLE h) {
  if (!h) return {};
  if (ELFWRAP_IsFunction(h)) return ELFWRAP_GetFuncSrcLoc(h);
  const CSrcLoc d = ELFWRAP_GetSymDeclSrcLoc(h);
  if (d.IsValid()) return d;
  static const U32 kTags[] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
  // A symbol without a declaration line of its own is shown at the function that encloses it.
  const ELF_SYM_LIST l = ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingScopes(h), 2, kTags);
  return l.isEmpty() ? CSrcLoc{} : ELFWRAP_GetFuncSrcLoc(l.first());
}

QString ELFWRAP_GetSymSrcFileName(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  const CSrcLoc l = ELFWRAP_GetFuncSrcLoc(h);
  if (l.IsValid()) return ELFWRAP_GetFileNameOf(ELFWRAP_GetSrcFilePath(l.File));
  // Without a function location the parent symbol's name is treated as a path and reduced to its
  // file name.
  const char* s = ELF_GetSymName(ELF_GetSymParent(h));
  return ELFWRAP_GetFileNameOf(QString::fromUtf8(s ? s : ""));
}

QString ELFWRAP_GetSymSrcLocText(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  const QString s = ELFWRAP_GetSymSrcLoc(h).ToString();
  return s.isEmpty() ? ELFWRAP_GetScopeText(h) : s;
}

SRCLOC_SPAN ELFWRAP_GetFuncLineSpan(ELF_SYM_HANDLE h) {
  ELFWRAP_LOCK();
  if (!ELFWRAP_IsFunction(h)) return {};
  const CAddrRange r = ELFWRAP_GetSymAddrRange(h);
  CSrcLoc First = ELFWRAP_GetSymDeclSrcLoc(h);
  if (!First.IsValid()) {
    // The first address may lack line information, so the search moves on to the next mapped one.
    const U64 a = ELFWRAP_AddrHasSrcInfo(r.Start) ? r.Start : ELFWRAP_GetNextMappedAddr(r.Start);
    First = ELFWRAP_GetAddrSrcLoc(a);
  }
  if (!First.IsValid()) return {};
  const U64 g = ELFWRAP_GetPrevMappedAddr(r.End());
  const U64 p = ELFWRAP_GetPrevMappedAddr(g);
  // The last code of a function can belong to an earlier line than the code before it, so the
  // higher line of the last two mapped addresses wins: with 40 at g and 52 at p, p is chosen. On a
  // tie g is kept.
  const U64 Chosen = ELFWRAP_GetAddrLastSrcLoc(g).Line >= ELFWRAP_GetAddrLastSrcLoc(p).Line ? g : p;
  CSrcLoc Last = First;
  if (Chosen != ~0ull) {
    Last = ELFWRAP_GetAddrLastSrcLoc(Chosen);
    // Both ends are put in one file, even when the last code is attributed to another.
    Last.File = First.File;
  }
  return {First, Last};
}
