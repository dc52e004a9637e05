/*
 * Answers symbol queries by taking the ELFWRAP lock and then either reading the state behind
 * ELFWRAP_State() or joining the results of finders in other modules. Some functions here call
 * others while they hold the lock, so it has to allow nested taking on one thread.
 * ELFWRAP_SetLocalScope chooses the function whose symbols ELFWRAP_GetLocalSyms hands out, so it
 * has to run before that list means anything for a given Pc.
 */
#include "debuginfo/SymbolLookup.h"

#include "debuginfo/FunctionStretches.h"
#include "debuginfo/Functions.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLists.h"
#include "debuginfo/SymbolScopes.h"

ELF_SYM_LIST ELFWRAP_GetFuncs() {
  ELFWRAP_LOCK();
  return ELFWRAP_State().FuncList;
}

ELF_SYM_LIST ELFWRAP_GetGlobalVars() {
  ELFWRAP_LOCK();
  return ELFWRAP_State().GlobalVarList;
}

ELF_SYM_LIST ELFWRAP_GetInlineInstances(ELF_SYM_HANDLE f) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().InlineInstances.Values(f);
}

ELF_SYM_LIST ELFWRAP_GetLocalSyms(bool All) {
  ELFWRAP_LOCK();
  const ELF_SYM_LIST& l = ELFWRAP_State().LocalScopeSyms;
  if (All) return l;
  ELF_SYM_LIST Out;
  for (ELF_SYM_HANDLE h : l) {
    // An address of ~0ull means that the symbol has none at present.
    if (ELFWRAP_GetSymAddr(h, false) != ~0ull) Out.append(h);
  }
  return Out;
}

ELF_SYM_LIST ELFWRAP_FindSymsByName(const QString& sName, bool Globals, bool Locals, bool Types, bool ElfSyms,
                                    bool SortByKind) {
  if (sName.isEmpty()) return {};
  ELFWRAP_LOCK();
  ELF_SYM_LIST Out;
  // Without SortByKind the result keeps this order: locals, globals, types, ELF symbols.
  if (Locals) Out += ELFWRAP_FindLocalsByName(sName);
  if (Globals) Out += ELFWRAP_FindSymsByNameHash(sName);
  if (Types) Out += ELFWRAP_FindTypesByName(sName);
  if (ElfSyms) Out += ELFWRAP_FindElfSymsByName(sName);
  if (SortByKind) ELFWRAP_SortSymsByKind(Out);
  return Out;
}

ELF_SYM_LIST ELFWRAP_GetSymsAtSrcLoc(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  return ELFWRAP_GetSymsDeclaredNear(Loc);
}

ELF_SYM_LIST ELFWRAP_GetSymsAtAddr(U64 a, bool Globals, bool Locals, bool ElfSyms) {
  ELFWRAP_LOCK();
  ELF_SYM_LIST Out;
  if (Locals) {
    const ELF_SYM_HANDLE l = ELFWRAP_FindLocalAtAddr(a);
    if (l) Out.append(l);
  }
  if (Globals) Out += ELFWRAP_FindSymsAtAddr(a);
  if (ElfSyms) Out += ELFWRAP_FindElfSymsAtAddr(a);
  ELFWRAP_SortSymsByKind(Out);
  return Out;
}

ELF_SYM_HANDLE ELFWRAP_GetElfSymAtAddr(U64 a) {
  ELFWRAP_LOCK();
  const ELF_SYM_LIST l = ELFWRAP_FindElfSymsAtAddr(a);
  return l.isEmpty() ? 0 : l.first();
}

ELF_SYM_HANDLE ELFWRAP_GetFuncAtAddr(U64 a, bool Outermost) {
  ELFWRAP_LOCK();
  return ELFWRAP_FindFuncInStretches(a, Outermost);
}

ELF_SYM_HANDLE CSrcLoc::GetFunction(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  CSrcLoc Line = Loc;
  // A line without code, such as a comment inside a body, is answered by the nearest earlier line
  // that has some.
  if (!ELFWRAP_SrcLineHasCode(Line)) Line = ELFWRAP_GetPrevSrcLocWithCode(Line);
  const U64 a = ELFWRAP_GetSrcLocAddr(Line);
  return a == ~0ull ? 0 : ELFWRAP_GetFuncAtAddr(a, false);
}

QString ELFWRAP_GetAddrLabel(U64 a, bool Exact) {
  ELFWRAP_LOCK();
  PROGIMG_DATA_ITEM Item;
  if (!PROGIMG_Get().FindDataItem(a, &Item) || Item.Name.isEmpty()) return {};
  // Without Exact an address inside the item gets the label too, not just its first byte.
  if (Exact && Item.Address != a) return {};
  return PROGIMG_Get().GetMappingSymbolText(Item.Name);
}

void ELFWRAP_SetLocalScope(U64 Pc) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  const ELF_SYM_HANDLE f = ELFWRAP_GetFuncAtAddr(Pc, false);
  if (!s.ProgramFile) return;
  // Within the same function the symbol list and the name index stay valid, but a local's address
  // can differ from one Pc to the next, so the address index is dropped.
  if (f == s.LocalScopeFunc) {
    s.LocalSymsByAddr.clear();
    return;
  }
  s.LocalScopeSyms = ELFWRAP_GetLocalList(f);
  s.LocalSymsByName.Clear();
  s.LocalSymsByAddr.clear();
  s.LocalScopeFunc = f;
}
