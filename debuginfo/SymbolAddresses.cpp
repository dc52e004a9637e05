/*
 * Answers where symbols live and turns user-typed location text into addresses. A symbol's address
 * comes from its address range if it has one, else from its data location, which for a local is
 * evaluated in the selected call frame through the frame hooks. Where relocations exist, the
 * translated ELF queries replace the plain ones. The public queries share the database state and
 * its caches under the symbol lock, and all ones stands for "no address".
 */
#include "debuginfo/SymbolAddresses.h"

#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolRelocation.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"

namespace {

// Only the pointer is kept, so the hook table must outlive its use here.
const ELFWRAP_FRAME_HOOKS* g_pFrameHooks = nullptr;

U64 _SelectedFramePc() { return g_pFrameHooks && g_pFrameHooks->GetSelectedFramePc ? g_pFrameHooks->GetSelectedFramePc() : ~0ull; }

bool _ReadyProgram() {
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  return f && ELF_IsInTable(f) && ELF_IsFileReady(f);
}

// Digits only, at least one; with or without the "0x" prefix.
bool _ParseHex(const QString& s, bool WithPrefix, U64* pValue) {
  QString t = s.trimmed();
  const bool HasPrefix = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  // The prefix must be present exactly when asked for, so that ELFWRAP_ResolveLocation can try
  // "0x20" before symbols and "20" after them.
  if (HasPrefix != WithPrefix) return false;
  if (HasPrefix) t = t.mid(2);
  if (t.isEmpty() || t.size() > 16) return false;
  bool Ok = false;
  *pValue = t.toULongLong(&Ok, 16);
  return Ok;
}

}  // namespace

void ELFWRAP_SetFrameHooks(const ELFWRAP_FRAME_HOOKS* p) { g_pFrameHooks = p; }

CAddrRange ELFWRAP_GetSymAddrRange(ELF_SYM_HANDLE h) {
  if (!h) return {};
  ELFWRAP_LOCK();
  CAddrRange Kept;
  // A range the database already keeps wins; others are worked out once and cached per handle.
  if (ELFWRAP_GetKeptSymRange(h, &Kept)) return Kept;
  return ELFWRAP_Cached(ELFWRAP_State().SymRangeCache, h, [h] { return ELFWRAP_GetSymRange(h); });
}

U64 ELFWRAP_GetSymAddr(ELF_SYM_HANDLE h, bool StaticOnly) {
  if (!h) return ~0ull;
  ELFWRAP_LOCK();
  const CAddrRange r = ELFWRAP_GetSymAddrRange(h);
  // Covers functions and whatever else has a real range; only data symbols go on to the location
  // lookup.
  if (r.Start != ~0ull && !r.IsEmpty()) return r.Start;
  if (!ELFWRAP_IsDataSymbol(h)) return ~0ull;
  ELF_SYM_LOC Loc;
  if (StaticOnly || !ELFWRAP_IsLocalSymbol(h)) {
    // Passes 0 and not all ones, because ELFWRAP_GetSymDataLoc replaces all ones with the selected
    // frame's program counter.
    Loc = ELFWRAP_GetSymDataLoc(h, 0);
  } else {
    // A local lives relative to its call frame: without a call stack to
    // evaluate it in there is no address.
    if (!g_pFrameHooks || !g_pFrameHooks->EvalPieceInSelectedFrame) return ~0ull;
    Loc = ELFWRAP_GetSymDataLoc(h, _SelectedFramePc());
    // The hook turns frame-relative pieces into evaluated ones; at most the first two are handled.
    for (U32 i = 0; i < Loc.NumPieces && i < 2; ++i) Loc.Pieces[i] = g_pFrameHooks->EvalPieceInSelectedFrame(Loc.Pieces[i]);
  }
  // A value held in a register has no address and falls through to all ones. For a value in
  // several pieces, the address of the first one counts.
  if (Loc.NumPieces >= 1 && ELF_SymLocIsInMemory(Loc)) return Loc.Pieces[0].Address;
  return ~0ull;
}

U64 ELFWRAP_GetMainFuncAddr() {
  ELFWRAP_LOCK();
  if (!_ReadyProgram()) return ~0ull;
  const ELF_SYM_HANDLE m = ELF_GetMainFunc();
  if (!m) return ~0ull;
  const CAddrRange r = ELFWRAP_GetSymAddrRange(m);
  return r.IsEmpty() ? ~0ull : r.Start;
}

U64 ELFWRAP_GetEntryPoint() {
  ELFWRAP_LOCK();
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  if (ELF_GetNumRelocations() > 0) return ELF_GetEntryPointTranslated(f);
  return _ReadyProgram() ? ELF_GetEntryPoint(f) : ~0ull;
}

ELF_SYM_LOC ELFWRAP_GetSymDataLoc(ELF_SYM_HANDLE h, U64 Pc) {
  ELFWRAP_LOCK();
  const bool IsFunc = ELFWRAP_IsFunction(h);
  if (!h || (!ELFWRAP_IsDataSymbol(h) && !IsFunc)) return ELF_SYM_LOC{};
  if (Pc == ~0ull) Pc = _SelectedFramePc();
  auto& c = ELFWRAP_State().SymLocCache;
  auto it = c.find(h);
  // The kept location is reused only for data that is not local. Locations of locals and functions
  // can depend on Pc, so they are looked up anew each time.
  if (it != c.end() && !IsFunc && !ELFWRAP_IsLocalSymbol(h)) return it->second;
  ELF_SYM_LOC Loc{};
  if (ELF_GetNumRelocations() > 0) {
    Loc = ELF_GetSymDataLocTranslated(h, Pc);
  } else if ((h & ELF_HANDLE_TAG_MASK) == ELF_HANDLE_TAG) {
    Loc = ELF_GetSymDataLoc(h, Pc);
  }
  c[h] = Loc;
  return Loc;
}

U32 ELFWRAP_GetRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paOut) {
  ELFWRAP_LOCK();
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  if (!f || !paOut) return 0;
  if (ELF_GetNumRelocations() > 0) return ELF_GetCfiRegRulesTranslated(Pc, Count, paOut);
  return ELF_GetCfiRegRules(f, Pc, Count, paOut);
}

// The order of the attempts decides ambiguous texts: "0x" address, symbol with an address, symbol
// whose declaration line has code, bare hexadecimal number, then file and line. A symbol named
// "abc" therefore hides the address 0xABC, which stays reachable as "0xabc".
CAddrRange ELFWRAP_ResolveLocation(const QString& sText, I32* pKind) {
  ELFWRAP_LOCK();
  I32 Dummy = LOCATION_NONE;
  I32& Kind = pKind ? *pKind : Dummy;
  Kind = LOCATION_NONE;
  U64 Number = 0;
  if (_ParseHex(sText, true, &Number)) {
    Kind = LOCATION_ADDRESS;
    return {Number, 0};
  }
  const QString Name = sText.trimmed();
  const ELF_SYM_LIST Syms = ELFWRAP_FindSymsByName(Name, true, true, false, true, true);
  for (ELF_SYM_HANDLE h : Syms) {
    const U64 a = ELFWRAP_GetSymAddr(h, false);
    // Symbols of the same name without an address are passed over, so a later one can still match.
    if (a == ~0ull) continue;
    U64 Size = ELFWRAP_GetSymSize(h);
    // Drops a size that would wrap around the address space: 0xFFFFFFFFFFFFFFF0 + 0x20 is 0x10,
    // which is below the start.
    if (a + Size < a) Size = 0;
    Kind = LOCATION_SYMBOL;
    return {a, Size};
  }
  // Runs only after no symbol of the name had an address, so a declaration never beats a real
  // address.
  for (ELF_SYM_HANDLE h : Syms) {
    const CSrcLoc d = ELFWRAP_GetSymDeclSrcLoc(h);
    if (d.IsValid() && ELFWRAP_SrcLineHasCode(d)) {
      Kind = LOCATION_SYMBOL_DECL;
      return {ELFWRAP_GetSrcLocAddr(d), 0};
    }
  }
  if (_ParseHex(sText, false, &Number)) {
    Kind = LOCATION_ADDRESS;
    return {Number, 0};
  }
  U32 Status = SLS_OK;
  const CSrcLoc l = CSrcLoc::ParseFileLineColumn(sText, &Status);
  // The parser's status is not passed on; a bad line or file just ends in LOCATION_NONE.
  if (l.IsValid() && ELFWRAP_SrcLineHasCode(l)) {
    Kind = LOCATION_SRC_LINE;
    return {ELFWRAP_GetSrcLocAddr(l), 0};
  }
  return {};
}

U64 ELFWRAP_ResolveLocationAddr(const QString& sText) {
  ELFWRAP_LOCK();
  I32 Kind = LOCATION_NONE;
  const CAddrRange r = ELFWRAP_ResolveLocation(sText, &Kind);
  // Failure is read from the kind, not from the start of the range, so LOCATION_NONE has to be
  // negative and the other kinds must not be.
  return Kind < 0 ? ~0ull : r.Start;
}

QString ELFWRAP_GetMacroValue(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Macros are loaded on the first query. While the table stays empty, each further query calls
  // the loader again.
  if (s.MacroTable.empty()) ELFWRAP_LoadMacros();
  auto it = s.MacroTable.find(sName.toUtf8().toStdString());
  // A null string means an unknown macro.
  return it == s.MacroTable.end() ? QString() : it->second;
}
