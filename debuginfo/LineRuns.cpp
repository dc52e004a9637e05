#include "debuginfo/LineRuns.h"

#include <libdwarf/dwarf.h>

#include <QSet>

#include <algorithm>

#include "debuginfo/CodeRanges.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"

namespace {

constexpr U64 kRunWindow = 256;
constexpr U64 kNextLineWindow = 1000;

// Whether the instruction at the address shows under the line: the code after an address
// with rows goes with the lines of those rows.
bool IsShownUnderLine(const CSrcLoc& Line, U64 Address) {
  if (ELFWRAP_GetAddrSrcLocsNear(Address).isEmpty()) {
    return false;
  }
  const U64 Rows = ELFWRAP_State().AddrSrcLocs.Contains(Address) ? Address : ELFWRAP_GetPrevMappedAddr(Address);
  return Rows != ~0ull && ELFWRAP_IsLineInEffectAt(Line, Rows);
}

}  // namespace

QList<U64> ELFWRAP_GetLineRunAddrs(const CSrcLoc& Line, U64 Start) {
  ELFWRAP_LOCK();
  const ELFWRAP_CODE_HOOKS& Core = ELFWRAP_GetCodeHooks();
  QList<U64> Out;
  if (Start == ~0ull || !Core.pfIsCoreRunning()) {
    return Out;
  }
  const U64 End = CAddrRange{Start, kRunWindow}.End();
  const U64 Align = ELFWRAP_GetInstAlign();
  for (U64 e = ELFWRAP_AlignDown(Start); e < End; e = UTIL_StepAddr(e, Align, End)) {
    if (!Core.pfIsInstAddr(e)) {
      continue;
    }
    if (!IsShownUnderLine(Line, e)) {
      break;
    }
    Out.append(e);
  }
  return Out;
}

// Every address at which the line starts opens a block unless an earlier block
// of the line holds it already: at -O2 the line's code may resume a few bytes
// after an instruction of another line, and that code is the line's too.
QList<U64> ELFWRAP_GetSrcLocBlockAddrs(const CSrcLoc& Line) {
  ELFWRAP_LOCK();
  QList<U64> Addrs = ELFWRAP_GetSrcLocAddrs(Line);
  std::sort(Addrs.begin(), Addrs.end());
  QList<U64> Out;
  QSet<U64> Shown;
  for (const U64 a : std::as_const(Addrs)) {
    if (Shown.contains(a)) {
      continue;
    }
    QList<U64> Block = ELFWRAP_GetLineRunAddrs(Line, a);
    if (!Block.isEmpty() && ELFWRAP_ClassifyAddr(Block.last()) == 1) {
      Block.removeLast();
    }
    for (const U64 b : std::as_const(Block)) {
      Shown.insert(b);
    }
    Out.append(Block);
  }
  return Out;
}

QList<U64> ELFWRAP_GetSrcLocFirstBlockAddrs(const CSrcLoc& Line) {
  ELFWRAP_LOCK();
  const U64 a = ELFWRAP_GetSrcLocAddr(Line);
  return a == ~0ull ? QList<U64>{} : ELFWRAP_GetLineRunAddrs(Line, a);
}

bool ELFWRAP_RangeHasSrcInfo(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  if (ELFWRAP_AddrHasSrcInfo(Range.Start)) {
    return true;
  }
  const U64 Next = ELFWRAP_GetNextMappedAddr(Range.Start);
  return Next != ~0ull && Next < Range.End();
}

bool ELFWRAP_IsStmtAddr(U64 Address) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  return s.AddrSrcLocs.Contains(Address) && !s.NonStmtAddrs.count(Address);
}

CSrcLoc ELFWRAP_GetAddrStmtSrcLoc(U64 Address) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const auto It = s.StmtSrcLocs.find(Address);
  return It != s.StmtSrcLocs.end() ? It->second : ELFWRAP_GetAddrLastRecordedSrcLoc(Address);
}

bool ELFWRAP_IsInlinedEntry(ELF_SYM_HANDLE Inlined, U64 Address) {
  ELFWRAP_LOCK();
  if (!Inlined || ELFWRAP_GetSymTag(Inlined) != DW_TAG_inlined_subroutine) return false;
  QAddrRanges Pieces = ELFWRAP_GetSymCodePieces(Inlined);
  if (Pieces.isEmpty()) Pieces = {ELFWRAP_GetSymAddrRange(Inlined)};
  bool Starts = false;
  for (const CAddrRange& p : Pieces) {
    if (p.Size != 0 && p.Start == Address) Starts = true;
    if (Address != 0 && p.Size != 0 && Address - 1 >= p.Start && Address - 1 < p.End()) return false;
  }
  return Starts;
}

CSrcLoc ELFWRAP_GetInlinedEntryCallSrcLoc(U64 Address) {
  ELFWRAP_LOCK();
  ELF_SYM_HANDLE Inlined = ELFWRAP_GetFuncAtAddr(Address, false);
  if (!ELFWRAP_IsInlinedEntry(Inlined, Address)) {
    return CSrcLoc{};
  }
  // Of nested instances that all begin at the address, the outermost one's
  // call counts (the instances the code was inlined into, not the scopes of
  // their declarations).
  for (ELF_SYM_HANDLE h = ELFWRAP_GetInlineCaller(Inlined);
       h && ELFWRAP_IsInlinedEntry(h, Address);
       h = ELFWRAP_GetInlineCaller(h)) {
    Inlined = h;
  }
  return ELFWRAP_GetInlineCallSrcLoc(Inlined);
}

CSrcLoc ELFWRAP_GetAddrStopSrcLoc(U64 Address) {
  ELFWRAP_LOCK();
  const CSrcLoc Call = ELFWRAP_GetInlinedEntryCallSrcLoc(Address);
  return Call.IsValid() ? Call : ELFWRAP_GetAddrStmtSrcLoc(Address);
}

CSrcLoc ELFWRAP_GetAddrStopSrcLocNear(U64 Address) {
  ELFWRAP_LOCK();
  const CSrcLoc Loc = ELFWRAP_GetAddrStopSrcLoc(Address);
  if (Loc.IsValid() || !ELFWRAP_AddrHasSrcInfo(Address)) {
    return Loc;
  }
  const U64 Prev = ELFWRAP_GetPrevMappedAddr(Address);
  return Prev == ~0ull ? CSrcLoc{} : ELFWRAP_GetAddrStmtSrcLoc(Prev);
}

U64 ELFWRAP_GetFuncBodyAddr(ELF_SYM_HANDLE Func) {
  ELFWRAP_LOCK();
  const CAddrRange Range = ELFWRAP_GetSymAddrRange(Func);
  if (!Func || Range.Size == 0) return ~0ull;
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const U64 Start = Range.Start;
  // Without a description in the debug information (assembler routines)
  // there is no prologue to skip.
  if (ELFWRAP_IsElfSymbol(Func)) return Start;
  // Optimised code starts the body at once: a second row of the first row's
  // file at the same address ends an empty prologue.
  if (!s.AddrSrcLocs.Contains(Start) || s.SecondRowAddrs.count(Start)) return Start;
  const U32 FirstLine = ELFWRAP_GetAddrStmtSrcLoc(Start).Line;
  U64 Body = ELFWRAP_GetNextMappedAddr(Start);
  if (Body == ~0ull || Body >= Range.End()) return Start;
  // Rows of lower lines right after the first are code moved up into the
  // prologue, unless they belong to an inlined call.
  for (;;) {
    const CSrcLoc l = ELFWRAP_GetAddrStmtSrcLoc(Body);
    if (l.Line == 0 || l.Line >= FirstLine) break;
    const ELF_SYM_HANDLE Inner = ELFWRAP_GetFuncAtAddr(Body, false);
    if (Inner && ELFWRAP_GetSymTag(Inner) == DW_TAG_inlined_subroutine) break;
    const U64 Next = ELFWRAP_GetNextMappedAddr(Body);
    if (Next == ~0ull || Next >= Range.End()) break;
    Body = Next;
  }
  return Body;
}

U64 ELFWRAP_GetSrcLocStmtAddr(const CSrcLoc& Line) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const U64 Key = SRCLINE_Key(Line);
  for (const U64 a : ELFWRAP_GetSrcLocAddrs(Line)) {
    if (!s.NonStmtLineAddrs.count({Key, a})) {
      return a;
    }
  }
  return ~0ull;
}

bool ELFWRAP_IsSrcLocRowAddr(const CSrcLoc& Line, U64 Address) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const U64 Key = SRCLINE_Key(Line);
  if (s.InlineCallLineAddrs.count({Key, Address})) return false;
  bool Found = false;
  s.SrcLocAddrs.ForEachValue(Key, [&](U64 a) { Found = Found || a == Address; });
  return Found;
}

bool ELFWRAP_IsLineInEffectAt(const CSrcLoc& Line, U64 Address) {
  ELFWRAP_LOCK();
  if (ELFWRAP_GetAddrStmtSrcLoc(Address).IsSameLine(Line)) {
    return true;
  }
  if (ELFWRAP_IsSrcLocRowAddr(Line, Address)) {
    return false;
  }
  bool IsCallLine = false;
  ELFWRAP_State().AddrSrcLocs.ForEachValue(Address, [&](const CSrcLoc& l) { IsCallLine = IsCallLine || l.IsSameLine(Line); });
  return IsCallLine;
}

bool ELFWRAP_IsSrcLocCodeBefore(const CSrcLoc& Line, U64 Address) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const U64 Prev = ELFWRAP_GetPrevMappedAddr(Address);
  if (Prev == ~0ull || s.InlineCallLineAddrs.count({SRCLINE_Key(Line), Prev})) return false;
  for (const CSrcLoc& l : s.AddrSrcLocs.Values(Prev)) {
    if (l.IsSameLine(Line)) return true;
  }
  return false;
}

bool ELFWRAP_IsSrcLocStmtAddr(const CSrcLoc& Line, U64 Address) {
  ELFWRAP_LOCK();
  return !ELFWRAP_State().NonStmtLineAddrs.count({SRCLINE_Key(Line), Address}) && ELFWRAP_IsSrcLocRowAddr(Line, Address);
}

I32 ELFWRAP_FindNextLineAddr(U64 Start, U64* pOut) {
  ELFWRAP_LOCK();
  const ELFWRAP_CODE_HOOKS& Core = ELFWRAP_GetCodeHooks();
  // The line of Start as a stop there shows it: its statement, where it has records.
  const CSrcLoc Loc = ELFWRAP_IsStmtAddr(Start) ? ELFWRAP_GetAddrStmtSrcLoc(Start) : ELFWRAP_GetAddrSrcLoc(Start);
  const U64 End = CAddrRange{Start, kNextLineWindow}.End();
  const U64 Align = ELFWRAP_GetInstAlign();
  for (U64 e = ELFWRAP_AlignDown(Start); e < End && Core.pfIsInImage(e); e = UTIL_StepAddr(e, Align, End)) {
    if (!ELFWRAP_IsStmtAddr(e)) {
      continue;
    }
    const CSrcLoc Last = ELFWRAP_GetAddrStmtSrcLoc(e);
    if (Last.IsValid() && !Last.IsSameLine(Loc) && pOut) {
      *pOut = e;
      return 0;
    }
  }
  return -1;
}
