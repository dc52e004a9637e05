/*
 * Keeps the debugger's own record of code breakpoints, data breakpoints and tracepoints beside the
 * tables the device holds. Lookups first compare the device's table generation with the one last
 * merged, and BREAK_UpdateLists rebuilds the lists when they differ. Requests mostly travel the
 * other way: they post device jobs, and the outcome shows up in the lists with a later merge. A
 * source breakpoint exists only in this store; it is resolved to the statement addresses of its
 * line, and the address breakpoints found there count as derived from it. All functions work on
 * the one BREAK_LISTS object.
 */
#include "views/breakpoints/BreakpointLists.h"

#include <algorithm>

#include <QMap>

#include <memory>
#include <vector>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "commands/ScriptConstants.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "views/profile/CodeAnalysis.h"

namespace {

constexpr int MSG_NO_BEST_FIT_LINE = 130;
constexpr int MSG_TOO_MANY_DERIVED_BPS = 123;
constexpr int MSG_EDIT_BP_NOT_SET = 124;
constexpr I32 BP_STATE_HIDDEN_2 = 3;  // the unnamed state the device also keeps hidden

// A merge rebuilds HiddenBps, AddrBps, Wps and Tps from the device's tables. SrcBps and WpSymbols
// have no counterpart there, so a merge must carry them over; once dropped they cannot be read
// back.
struct BREAK_LISTS {
  QMap<U64, BP_RECORD> HiddenBps;  // the debugger's own breakpoints (run-to, steps)
  QMap<U64, BP_RECORD> AddrBps;    // visible address breakpoints, derived ones included
  QMap<U32, BP_RECORD> SrcBps;     // by BREAK_SrcKey
  QList<WP_RECORD> Wps;            // in the device's table order
  QList<WP_RECORD> WpSymbols;      // the expressions data breakpoints were set by
  QList<TP_RECORD> Tps;
  // The start value makes the first lookup merge, as long as the device's own count is a different
  // number.
  U64 Generation = ~0ull;  // of the device's tables last merged
  U64 NumDisasmRequests = 0;
};

// Built on first use. BREAK_ResetLists assigns over the object, so a reference to the store itself
// stays good while iterators and references into its maps do not.
BREAK_LISTS& Lists() {
  static BREAK_LISTS s_Lists;
  return s_Lists;
}

QString MsgText(int Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(Id, acText, sizeof(acText)));
}

CDevice* Device() { return CDevice::GetInstance(); }

// The device identifies a data breakpoint by these fields together.
bool IsSameWatchpoint(const WP& a, const WP& b) {
  // State and Result take no part, so a data breakpoint still finds its remembered expression
  // after the device has changed either of them.
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.Data == b.Data && a.DataMask == b.DataMask &&
         a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
}

// Goes before reads of the device-fed lists. It may replace AddrBps as a whole, so iterators into
// that map have to be taken after this call, as UpdateAddrBreakpoint does.
void EnsureCurrent() {
  if (Lists().Generation != Device()->GetBreakpointTablesGeneration()) {
    BREAK_UpdateLists();
  }
}

// The records go out as raw bytes, so T must be a plain device structure without pointers or Qt
// members. Three records give a count of 3 and a block of 3 * sizeof(T) bytes. An empty list posts
// no job.
template <typename T>
void PostRecordsJob(I32 Type, const std::vector<T>& aRecords) {
  if (aRecords.empty()) {
    return;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(Type);
  Job.aParam[0] = aRecords.size();
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(aRecords.size() * sizeof(T)), aRecords.data());
  Device()->PostJob(&Job);
}

// The instruction texts of breakpoint addresses: the whole function at once where there
// is one, else the one instruction.
void CacheDisasmText(U64 Addr) {
  if (ANALYSIS_HasDisasmText(Addr)) {
    return;
  }
  ++Lists().NumDisasmRequests;
  // The single instruction is the fallback both when the function call returns nonzero and when it
  // returns 0 but left no text for this address. The size is not used; the call is made for the
  // text.
  if (ANALYSIS_DisasmFunctionAt(Addr) != 0 || !ANALYSIS_HasDisasmText(Addr)) {
    ANALYSIS_GetInstSize(Addr);
  }
}

// Overwrites just the fields the device or the disassembly knows; condition, task filter,
// permitted type and actions stay as they are in the record. The text comes from the cache, so
// CacheDisasmText has to run first.
void ReadDeviceState(BP_RECORD* pBp, const BP& Entry) {
  pBp->State = Entry.State;
  pBp->ActualImpl = static_cast<U32>(Entry.ActualType);
  pBp->HitCount = Entry.HitCnt;
  pBp->CodeText = ANALYSIS_GetDisasmText(Entry.Addr).simplified();
}

// The state and type of a source breakpoint summed up from its derived breakpoints.
void MergeDerivedStates(BP_RECORD* pBp) {
  const QList<BP_RECORD> Derived = BREAK_GetDerivedBreakpoints(*pBp);
  // With no breakpoint on the line's addresses the record keeps the state and type it already had,
  // which is how a source breakpoint on a line without code stays listed.
  if (Derived.isEmpty()) {
    return;
  }
  for (const BP_RECORD& d : Derived) {
    // Derived holds copies, so the flag is set in the store. The address was just found in
    // AddrBps, so the index operator adds no entry.
    Lists().AddrBps[d.Addr].IsDerived = true;
  }
  pBp->State = Derived[0].State;
  pBp->ActualImpl = Derived[0].ActualImpl;
  for (int i = 1; i < Derived.size(); ++i) {
    if (Derived[i].State != pBp->State) {
      pBp->State = BP_STATE_MIXED;
      break;
    }
    if (Derived[i].ActualImpl != pBp->ActualImpl) {
      pBp->ActualImpl = BP_TYPE_MIXED;
      break;
    }
  }
}

// The text of a source breakpoint's line.
void ReadSrcLineText(BP_RECORD* pBp) {
  const QString s = pBp->SrcLoc.GetLineText().simplified();
  // An empty line text, for example when the source can't be read, leaves the previous text in
  // place.
  if (!s.isEmpty()) {
    pBp->CodeText = s;
  }
}

// One of the three is enough: skip count 0 and no task but the condition "x > 3" still sets the
// flag. An address the device does not list is passed over.
void SetHasCondition(const BP_RECORD& Bp) {
  const int Idx = Device()->BpListFind(Bp.Addr);
  if (Idx >= 0) {
    Device()->BpListSetHasCondition(
        Idx, Bp.Cond.SkipCount > 0 || !Bp.Cond.TaskName.isEmpty() || !Bp.Cond.Condition.isEmpty());
  }
}

void UpdateAddrBreakpoint(const BP_RECORD& Bp) {
  EnsureCurrent();
  auto it = Lists().AddrBps.find(Bp.Addr);
  if (it == Lists().AddrBps.end()) {
    LogWarning(MsgText(MSG_EDIT_BP_NOT_SET));
    return;
  }
  BP_RECORD r = Bp;
  // The edited record may stem from a source breakpoint, whose flag says nothing about this
  // address, so the stored flag wins.
  r.IsDerived = it->IsDerived;
  *it = r;
  SetHasCondition(r);
}

}  // namespace

U32 BREAK_SrcKey(const CSrcLoc& Loc) { return 22103u + 31u * Loc.File + Loc.Line; }

// ---------------------------------------------------------------------------------------
// Locations

U64 BREAK_EvalAddress(const QString& sText) {
  // The expression evaluator goes first, and ~0 stands for "no address"; only then is the text
  // tried as a location. The result is ~0 if neither knows it.
  const U64 Addr = EXPR_Evaluate(sText).GetAddress();
  if (Addr != ~0ull) {
    return Addr;
  }
  return ELFWRAP_ResolveLocationAddr(sText);
}

// Reports through both results: a parse failure returns the parsed location with its error code
// still in Fourth, a line with nothing to stop at returns an invalid location, and both fill
// psError. On success psError is empty. It must not be null.
CSrcLoc BREAK_ParseSrcLoc(const QString& sText, QString* psError) {
  psError->clear();
  const CSrcLoc Parsed = CSrcLoc::FromDescriptor(sText, true);
  if (Parsed.Fourth != SLS_OK) {
    *psError = Parsed.GetParseErrorText();
    return Parsed;
  }
  CSrcLoc Loc = Parsed;
  // Up to here Fourth carried the parse status; the location used for the search has it cleared.
  Loc.Fourth = 0;
  const CSrcLoc BestFit = BREAK_GetBestFitSrcLoc(Loc);
  if (!BestFit.IsValid()) {
    *psError = MsgText(MSG_NO_BEST_FIT_LINE);
  }
  return BestFit;
}

// A line without code moves to the next line of the same file that has code; the
// stop location of that line's first address (the last location mapped to it), unless
// that is only the call of the inlined code that begins there (a line of the caller,
// often in another file): then the line itself.
// A line whose code starts no statement (optimised code of the line inside other lines'
// statements) moves on to the next line of the file whose code does, and so does the
// line found for a line without code.
CSrcLoc BREAK_GetBestFitSrcLoc(const CSrcLoc& Loc) {
  // Held across the whole search so that its queries see the same symbol data.
  // BREAK_GetSrcLineAddrs takes the lock again inside, so it has to allow nesting.
  ELFWRAP_LOCK();
  const bool HasCode = ELFWRAP_SrcLineHasCode(Loc);
  if (HasCode && !BREAK_GetSrcLineAddrs(Loc).isEmpty()) {
    return Loc;
  }
  CSrcLoc Next = ELFWRAP_GetNextSrcLocWithCode(Loc);
  if (!Next.IsValid()) {
    return CSrcLoc();
  }
  // A line that has code but starts no statement skips this step and goes straight to the walk
  // below.
  if (!HasCode) {
    const U64 Addr = ELFWRAP_GetSrcLocAddr(Next);
    if (Addr == ~0ull) {
      return CSrcLoc();
    }
    const CSrcLoc Stop = ELFWRAP_GetAddrLastSrcLoc(Addr);
    const CSrcLoc Found = ELFWRAP_IsSrcLocRowAddr(Stop, Addr) ? Stop : Next;
    if (!BREAK_GetSrcLineAddrs(Found).isEmpty()) {
      return Found;
    }
  }
  for (int i = 0; i < 100000 && Next.IsValid() && BREAK_GetSrcLineAddrs(Next).isEmpty(); ++i) {
    const CSrcLoc After = ELFWRAP_GetNextSrcLocWithCode(Next);
    Next = After.Line > Next.Line ? After : CSrcLoc();
  }
  return Next.IsValid() ? Next : CSrcLoc();
}

QList<U64> BREAK_GetSrcLineAddrs(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  QList<U64> aAddrs;
  // Each run of the line gets the address of its first row that starts a statement, as a
  // debugger stops there; rows inside a statement would halt the target in its middle.
  // A run begins where the instruction before is no code of the line, or where an inlined
  // copy of code begins (each copy is a run of its own).
  QList<U64> aRows;
  for (const U64 Addr : ELFWRAP_GetSrcLocAddrs(Loc)) {
    if (ELFWRAP_IsSrcLocRowAddr(Loc, Addr)) aRows << Addr;
  }
  // The run detection below takes the rows in rising address order; unsorted rows would split or
  // join runs at random.
  std::sort(aRows.begin(), aRows.end());
  bool IsRunTaken = false;
  // Take adjoining rows 0x100, 0x104 and 0x108, of which the last two start statements, and a
  // separate statement row 0x200. 0x100 opens a run but is not taken, 0x104 is, 0x108 is skipped
  // because its run has its address, and 0x200 opens a new run: the result is 0x104 and 0x200.
  for (const U64 Addr : aRows) {
    if (!ELFWRAP_IsSrcLocCodeBefore(Loc, Addr) || ELFWRAP_GetInlinedEntryCallSrcLoc(Addr).IsValid()) {
      IsRunTaken = false;
    }
    if (!IsRunTaken && ELFWRAP_IsSrcLocStmtAddr(Loc, Addr) && !aAddrs.contains(Addr)) {
      aAddrs << Addr;
      IsRunTaken = true;
    }
  }
  return aAddrs;
}

// ---------------------------------------------------------------------------------------
// The store

void BREAK_UpdateLists() {
  BREAK_LISTS& l = Lists();
  const auto pTables = std::make_unique<DEVICE_BP_TABLES>();
  // Read before the tables: if they change between the two calls, the older number is stored and
  // the next lookup merges again. In the reverse order that change would go unnoticed.
  l.Generation = Device()->GetBreakpointTablesGeneration();
  Device()->GetBreakpointTables(pTables.get());
  // Address breakpoints: the debugger-side fields survive for addresses that stay.
  QMap<U64, BP_RECORD> Hidden;
  QMap<U64, BP_RECORD> Visible;
  for (int i = 0; i < pTables->NumBPs; ++i) {
    const BP& e = pTables->aBPs[i];
    // Both old maps are searched, so a breakpoint that turns from hidden to visible or back keeps
    // its condition and actions.
    BP_RECORD r = l.AddrBps.contains(e.Addr)    ? l.AddrBps.value(e.Addr)
                  : l.HiddenBps.contains(e.Addr) ? l.HiddenBps.value(e.Addr)
                                                 : BP_RECORD(e.Addr, e.State, static_cast<U32>(e.Type));
    // Cleared on each merge and set again by MergeDerivedStates. An address whose source
    // breakpoint is gone thereby becomes a breakpoint in its own right.
    r.IsDerived = false;
    CacheDisasmText(e.Addr);
    ReadDeviceState(&r, e);
    (e.State == BP_STATE_ON_HIDDEN || e.State == BP_STATE_HIDDEN_2 ? Hidden : Visible).insert(e.Addr, r);
  }
  l.HiddenBps = Hidden;
  l.AddrBps = Visible;
  for (BP_RECORD& s : l.SrcBps) {
    MergeDerivedStates(&s);
  }
  l.Wps.clear();
  for (int i = 0; i < pTables->NumWPs; ++i) {
    WP_RECORD r = WP_RECORD::FromDevice(pTables->aWPs[i]);
    // The device's entry has no expression, so it is looked up among the remembered ones by the
    // identifying fields. Without a match the symbol stays as FromDevice left it.
    for (const WP_RECORD& Known : l.WpSymbols) {
      if (IsSameWatchpoint(Known.Wp, r.Wp)) {
        r.Symbol = Known.Symbol;
        break;
      }
    }
    l.Wps << r;
  }
  l.Tps.clear();
  for (int i = 0; i < pTables->NumTPs; ++i) {
    l.Tps << TP_RECORD::FromDevice(pTables->aTPs[i]);
  }
}

// Source breakpoints and remembered expressions are lost, the debugger's own breakpoints survive.
// Generation falls back to its start value, so the next lookup reads the device's tables anew.
void BREAK_ResetLists() {
  const QMap<U64, BP_RECORD> Hidden = Lists().HiddenBps;
  Lists() = BREAK_LISTS();
  Lists().HiddenBps = Hidden;
}

U64 BREAK_GetNumDisasmRequests() { return Lists().NumDisasmRequests; }

// ---------------------------------------------------------------------------------------
// Lookups

BP_RECORD BREAK_GetBreakpointByAddr(U64 Addr) {
  EnsureCurrent();
  // An address without a visible breakpoint yields a default record; hidden breakpoints are not
  // found here.
  return Lists().AddrBps.value(Addr);
}

BP_RECORD BREAK_GetBreakpointBySrcLoc(const CSrcLoc& Loc) {
  EnsureCurrent();
  const auto it = Lists().SrcBps.constFind(BREAK_SrcKey(Loc));
  return it == Lists().SrcBps.constEnd() || !it->SrcLoc.IsSameLine(Loc) ? BP_RECORD() : *it;
}

// Text that parses as an address is looked up only as one. A source location is taken literally,
// without moving to the best-fit line, so naming a line next to the breakpoint finds nothing.
BP_RECORD BREAK_GetBreakpointByLocation(const QString& sLocation) {
  U64 Addr = 0;
  if (BREAK_ParseAddrText(sLocation, &Addr)) {
    return BREAK_GetBreakpointByAddr(Addr);
  }
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sLocation, true);
  return Loc.IsValid() ? BREAK_GetBreakpointBySrcLoc(Loc) : BP_RECORD();
}

QList<BP_RECORD> BREAK_GetBreakpoints(bool DoOmitDerived) {
  EnsureCurrent();
  QList<BP_RECORD> List = Lists().SrcBps.values();
  List << Lists().AddrBps.values();
  return DoOmitDerived ? BREAK_RemoveDerivedBreakpoints(List) : List;
}

QList<BP_RECORD> BREAK_RemoveDerivedBreakpoints(const QList<BP_RECORD>& List) {
  QList<BP_RECORD> r;
  for (const BP_RECORD& b : List) {
    if (!b.IsDerived) {
      r << b;
    }
  }
  return r;
}

// Works on AddrBps as it stands and does not call EnsureCurrent, because a merge in progress comes
// through here. Other callers see the state of the last merge.
QList<BP_RECORD> BREAK_GetDerivedBreakpoints(const BP_RECORD& Bp) {
  QList<BP_RECORD> r;
  if (!Bp.SrcLoc.IsValid()) {
    return r;
  }
  for (const U64 Addr : BREAK_GetSrcLineAddrs(Bp.SrcLoc)) {
    const auto it = Lists().AddrBps.constFind(Addr);
    if (it != Lists().AddrBps.constEnd()) {
      r << *it;
    }
  }
  return r;
}

bool BREAK_HasAddrBreakpointOnSrcLoc(const CSrcLoc& Loc) {
  for (const BP_RECORD& b : BREAK_GetBreakpoints(false)) {
    // Records without an address and derived ones are passed over, so what counts is a breakpoint
    // set by address.
    if (b.Addr == ~0ull || b.IsDerived) {
      continue;
    }
    for (const CSrcLoc& s : ELFWRAP_GetAddrSrcLocs(b.Addr)) {
      if (s.IsSameLine(Loc)) {
        return true;
      }
    }
  }
  return false;
}

// Compares the type the device reports in ActualImpl, not the permitted one. For an address
// without a breakpoint the default record's state is compared.
bool BREAK_IsBreakpointStateOnAddr(U64 Addr, I32 State, I32 Type) {
  const BP_RECORD r = BREAK_GetBreakpointByAddr(Addr);
  return r.State == State && (Type == BP_TYPE_ANY || r.ActualImpl == static_cast<U32>(Type));
}

bool BREAK_IsBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) {
  const BP_RECORD r = BREAK_GetBreakpointBySrcLoc(Loc);
  return r.State == State && (Type == BP_TYPE_ANY || r.ActualImpl == static_cast<U32>(Type));
}

QList<WP_RECORD> BREAK_GetWatchpoints() {
  EnsureCurrent();
  return Lists().Wps;
}

QList<WP_RECORD> BREAK_FindWatchpoints(const QStringList& Args) {
  QList<WP_RECORD> Found;
  for (const WP_RECORD& r : BREAK_GetWatchpoints()) {
    if (r.MatchesArgs(Args)) {
      Found << r;
    }
  }
  return Found;
}

QList<WP_RECORD> BREAK_FindWatchpointsByAddr(U64 Addr) {
  if (Addr == ~0ull) {
    return {};
  }
  // Goes through the text form so that an address follows the same matching rules as a typed
  // argument.
  return BREAK_FindWatchpoints({BREAK_FormatLocation(CSrcLoc(), Addr, false)});
}

QList<TP_RECORD> BREAK_GetTracepoints() {
  EnsureCurrent();
  return Lists().Tps;
}

TP_RECORD BREAK_GetTracepointBySrcLoc(const CSrcLoc& Loc) {
  for (const TP_RECORD& t : BREAK_GetTracepoints()) {
    if (t.SrcLoc.IsSameLine(Loc)) {
      return t;
    }
  }
  return TP_RECORD();
}

TP_RECORD BREAK_GetTracepointByAddr(U64 Addr) {
  for (const TP_RECORD& t : BREAK_GetTracepoints()) {
    if (t.Tp.Addr == Addr) {
      return t;
    }
  }
  return TP_RECORD();
}

TP_RECORD BREAK_GetTracepointByLocation(const QString& sLocation) {
  U64 Addr = 0;
  if (BREAK_ParseAddrText(sLocation, &Addr)) {
    return BREAK_GetTracepointByAddr(Addr);
  }
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sLocation, true);
  return Loc.IsValid() ? BREAK_GetTracepointBySrcLoc(Loc) : TP_RECORD();
}

// ---------------------------------------------------------------------------------------
// Requests

void BREAK_SetBreakpointState(U64 Addr, I32 State, I32 Type) {
  // Hidden and mixed states post nothing. The store is not touched either; the new state arrives
  // with a merge.
  if (State == BP_STATE_OFF || State == BP_STATE_ON || State == BP_STATE_DISABLED) {
    Device()->SetBreakpointAsync(Addr, static_cast<BP_STATES>(State), static_cast<BP_TYPES>(Type));
  }
}

void BREAK_SetBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) {
  if (!Loc.IsValid()) {
    return;
  }
  const QList<U64> aAddrs = BREAK_GetSrcLineAddrs(Loc);
  // Checked before the record is created or changed, so a refused request leaves both the store
  // and the device as they were.
  if (aAddrs.size() > BREAK_MAX_DERIVED_BPS) {
    LogWarning(MsgText(MSG_TOO_MANY_DERIVED_BPS));
    return;
  }
  EnsureCurrent();
  // Creates the record or reuses the one there; a reused one keeps its condition, skip count and
  // actions, as only the fields below are set.
  BP_RECORD& s = Lists().SrcBps[BREAK_SrcKey(Loc)];
  s.SrcLoc = Loc;
  s.State = State;
  s.PermittedImpl = static_cast<U32>(Type);
  ReadSrcLineText(&s);
  // A line without code keeps its record and posts nothing: there is no address to set.
  if (aAddrs.isEmpty()) {
    return;
  }
  CDevice* pDevice = Device();
  if (State != BP_STATE_MIXED) {
    if (aAddrs.size() == 1) {
      pDevice->SetBreakpointAsync(aAddrs[0], static_cast<BP_STATES>(State), static_cast<BP_TYPES>(Type));
    } else {
      // Several addresses travel in one job: for three, the count is 3 and the address block 24
      // bytes.
      DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_BPS);
      Job.aParam[0] = static_cast<U64>(aAddrs.size());
      Job.aParam[1] = static_cast<U64>(State);
      Job.aParam[2] = static_cast<U64>(Type);
      DEVICE_SetJobParam(&Job, 0, static_cast<U32>(aAddrs.size() * sizeof(U64)), aAddrs.constData());
      pDevice->PostJob(&Job);
    }
    return;
  }
  // Each derived breakpoint keeps its own state and takes the new type; an address the
  // device does not list stays off.
  for (const U64 Addr : aAddrs) {
    const int Idx = pDevice->BpListFind(Addr);
    const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
    pDevice->SetBreakpointAsync(Addr, static_cast<BP_STATES>(pEntry ? pEntry->State : BP_STATE_OFF),
                                static_cast<BP_TYPES>(Type));
  }
}

void BREAK_ClearBreakpointOnSrcLoc(const CSrcLoc& Loc) {
  if (!Loc.IsValid()) {
    return;
  }
  const QList<U64> aAddrs = BREAK_GetSrcLineAddrs(Loc);
  if (aAddrs.size() > BREAK_MAX_DERIVED_BPS) {
    LogWarning(MsgText(MSG_TOO_MANY_DERIVED_BPS));
    return;
  }
  // The source record goes at once, while the address records stay until a merge finds them gone
  // from the device's tables.
  Lists().SrcBps.remove(BREAK_SrcKey(Loc));
  if (aAddrs.isEmpty()) {
    Device()->ClearBreakpointAsync(0xFFFFFFFFull);
  } else {
    Device()->ClearBreakpointsAsync(static_cast<U32>(aAddrs.size()), aAddrs.constData());
  }
}

void BREAK_ClearAllBreakpoints() {
  // No merge removes source breakpoints, so they have to be dropped here; the address breakpoints
  // follow from the device's tables.
  Lists().SrcBps.clear();
  Device()->PostSimpleJob(JT_CLEAR_ALL_BPS);
}

// Replaces the stored record and updates the device's has-condition flag, but posts no state or
// type; those go through the state functions. A valid source location takes precedence over an
// address, and the breakpoint has to exist already, otherwise a warning is logged.
void BREAK_EditBreakpoint(const BP_RECORD& Bp) {
  if (Bp.SrcLoc.IsValid()) {
    EnsureCurrent();
    const auto it = Lists().SrcBps.find(BREAK_SrcKey(Bp.SrcLoc));
    if (it == Lists().SrcBps.end()) {
      LogWarning(MsgText(MSG_EDIT_BP_NOT_SET));
      return;
    }
    BP_RECORD r = Bp;
    ReadSrcLineText(&r);
    *it = r;
    // The condition and actions are copied to each address of the line, since a halt is found by
    // its address. An address without a breakpoint logs the warning and the others are still
    // updated.
    for (const U64 Addr : BREAK_GetSrcLineAddrs(Bp.SrcLoc)) {
      UpdateAddrBreakpoint(r.WithAddress(Addr));
    }
    return;
  }
  if (Bp.Addr != ~0ull) {
    UpdateAddrBreakpoint(Bp);
  }
}

void BREAK_ShiftBreakpointLines(const CSrcLoc& Pos, int Delta) {
  QList<BP_RECORD> Affected;
  for (const BP_RECORD& b : BREAK_GetBreakpoints(false)) {
    if (b.SrcLoc.IsValid() && b.SrcLoc.File == Pos.File && b.SrcLoc.Line >= Pos.Line) {
      Affected << b;
    }
  }
  for (const BP_RECORD& b : Affected) {
    BREAK_ClearBreakpointOnSrcLoc(b.SrcLoc);
  }
  for (BP_RECORD b : Affected) {
    // After a removal the position is the first line behind the removed block, so no
    // moved breakpoint goes above the block's first line.
    b.SrcLoc.Line = static_cast<U32>(std::max<I64>(1, static_cast<I64>(b.SrcLoc.Line) + Delta));
    BREAK_SetBreakpointStateOnSrcLoc(b.SrcLoc, b.State, static_cast<I32>(b.PermittedImpl));
    // The whole record moves: condition, task, skip count, actions.
    Lists().SrcBps[BREAK_SrcKey(b.SrcLoc)] = b;
    // The record just stored still has the text of its old line, so it is read again for the new
    // one.
    ReadSrcLineText(&Lists().SrcBps[BREAK_SrcKey(b.SrcLoc)]);
  }
}

namespace {
// Derived breakpoints are left out because setting their source breakpoint sets them too. The loop
// runs over a copy of the lists, so the store may change under it. For a source breakpoint the
// type used here also becomes its permitted type.
void SetBreakpointsAgain(bool UseOwnType, I32 Type) {
  for (const BP_RECORD& b : BREAK_GetBreakpoints(true)) {
    const I32 t = UseOwnType ? static_cast<I32>(b.PermittedImpl) : Type;
    if (b.SrcLoc.IsValid()) {
      BREAK_SetBreakpointStateOnSrcLoc(b.SrcLoc, b.State, t);
    } else {
      BREAK_SetBreakpointState(b.Addr, b.State, t);
    }
  }
}
}  // namespace

void BREAK_ReapplyBreakpoints() { SetBreakpointsAgain(true, BP_TYPE_ANY); }

void BREAK_SetBreakpointType(I32 Type) { SetBreakpointsAgain(false, Type); }

void BREAK_SetWatchpoints(const QList<WP_RECORD>& List) {
  std::vector<WP> aRecords;
  for (const WP_RECORD& r : List) {
    aRecords.push_back(r.Wp);
    if (!r.Symbol.isEmpty()) {
      // An older entry for the same data breakpoint is removed first, so the latest expression is
      // the one a merge finds. Records without an expression leave the remembered ones alone.
      Lists().WpSymbols.removeIf([&r](const WP_RECORD& k) { return IsSameWatchpoint(k.Wp, r.Wp); });
      Lists().WpSymbols << r;
    }
  }
  PostRecordsJob(JT_SET_WPS, aRecords);
}

void BREAK_ClearWatchpoints(const QList<WP_RECORD>& List) {
  std::vector<WP> aRecords;
  for (const WP_RECORD& r : List) {
    aRecords.push_back(r.Wp);
    // Forgotten together with the breakpoint; otherwise a later one with the same fields, set by
    // plain address, would show the old expression.
    Lists().WpSymbols.removeIf([&r](const WP_RECORD& k) { return IsSameWatchpoint(k.Wp, r.Wp); });
  }
  PostRecordsJob(JT_CLEAR_WPS, aRecords);
}

void BREAK_ClearAllWatchpoints() {
  Lists().WpSymbols.clear();
  Device()->ClearAllWatchpointsAsync();
}

void BREAK_SetTracepoints(const QList<TP_RECORD>& List) {
  std::vector<TP> aRecords;
  for (const TP_RECORD& r : List) {
    aRecords.push_back(r.ToDevice());
  }
  PostRecordsJob(JT_SET_TPS, aRecords);
}

void BREAK_ClearTracepoints(const QList<TP_RECORD>& List) {
  std::vector<TP> aRecords;
  for (const TP_RECORD& r : List) {
    aRecords.push_back(r.ToDevice());
  }
  PostRecordsJob(JT_CLEAR_TPS, aRecords);
}

void BREAK_ClearAllTracepoints() { Device()->PostSimpleJob(JT_CLEAR_ALL_TPS); }

void BREAK_WaitForBreakpointJobs() {
  constexpr I32 WAIT_MS = 5000;
  CDevice* pDevice = Device();
  // Waits for one job type after another, and only while a job of that type is queued. A negative
  // result gives up on that type alone and goes on to the next. WAIT_MS applies to each single
  // wait, so the total can be longer. Data breakpoint and tracepoint jobs are not waited for.
  for (const I32 Type : {JT_CLEAR_ALL_BPS, JT_CLEAR_BPS, JT_SET_BP, JT_SET_BPS}) {
    for (int i = 0; i < BREAK_MAX_DERIVED_BPS && pDevice->FindQueuedJob(Type, nullptr) >= 0; ++i) {
      if (pDevice->WaitForJobOfType(Type, false, WAIT_MS) < 0) {
        break;
      }
    }
  }
}

void BREAK_LogWatchpointErrors(const WP* paWPs, U32 Cnt) {
  if (!paWPs || Cnt == 0) {
    return;
  }
  const auto pTables = std::make_unique<DEVICE_BP_TABLES>();
  // Takes a fresh copy of the device's tables, because the outcome is read from each entry's
  // Result, and leaves the store unmerged.
  Device()->GetBreakpointTables(pTables.get());
  for (U32 k = 0; k < Cnt; ++k) {
    if (paWPs[k].State != BP_STATE_ON && paWPs[k].State != BP_STATE_ON_HIDDEN) {
      continue;  // nothing was asked of the probe
    }
    // Goes over all slots and lets Listed tell which are in use. The first listed entry with the
    // same fields answers for the request.
    for (int i = 0; i < DEVICE_MAX_WPS; ++i) {
      const WP& w = pTables->aWPs[i];
      if (!w.Listed || !IsSameWatchpoint(w, paWPs[k])) {
        continue;
      }
      // Result 0 means there is nothing to report, and a code without a text is passed over
      // silently.
      const char* sText = w.Result != 0 ? CONST_GetWatchpointErrorText(w.Result) : nullptr;
      if (sText && *sText) {
        LogError(QStringLiteral("Error setting data breakpoint @ ") + TEXT_FormatHex(w.Addr, 0, false, false, false) +
                 QStringLiteral(": ") + QString::fromLatin1(sText));
      }
      break;
    }
  }
}
