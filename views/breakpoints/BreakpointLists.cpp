#include "views/breakpoints/BreakpointLists.h"

#include <QHash>
#include <QMap>

#include <vector>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "commands/ScriptConstants.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"

namespace {

constexpr int MSG_NO_BEST_FIT_LINE = 130;
constexpr int MSG_TOO_MANY_DERIVED_BPS = 123;
constexpr int MSG_EDIT_BP_NOT_SET = 124;
constexpr int MAX_SYMBOL_TEXT = 255;

// A source breakpoint with the addresses of its derived breakpoints.
struct SRC_BP {
  BP_RECORD Bp;
  QList<U64> aDerived;
};

struct BREAK_LISTS {
  QMap<U32, SRC_BP> SrcBps;          // by file and line
  QHash<U64, BP_RECORD> AddrEdits;   // what an edit stored for an address breakpoint
  QList<WP_RECORD> Wps;
};

BREAK_LISTS& Lists() {
  static BREAK_LISTS s_Lists;
  return s_Lists;
}

// The key of a source breakpoint: 31 x (file + 713) + line.
U32 SrcKey(const CSrcLoc& Loc) { return 31u * (Loc.File + 713u) + Loc.Line; }

QString MsgText(int Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(Id, acText, sizeof(acText)));
}

bool ParseHex(const QString& sText, U64* pValue) {
  const QString s = sText.trimmed();
  if (s.isEmpty() || s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
    return false;
  }
  bool Ok = false;
  const qulonglong v = s.toULongLong(&Ok, 16);
  if (Ok) {
    *pValue = v;
  }
  return Ok;
}

bool IsSameWatchpoint(const WP_RECORD& a, const WP_RECORD& b) {
  return a.Wp.Addr == b.Wp.Addr && a.Wp.AddrMask == b.Wp.AddrMask && a.Wp.Data == b.Wp.Data &&
         a.Wp.DataMask == b.Wp.DataMask && a.Wp.AccessType == b.Wp.AccessType &&
         a.Wp.AccessSize == b.Wp.AccessSize && a.Symbol == b.Symbol;
}

void PostWatchpointJob(I32 Type, const QList<WP_RECORD>& List) {
  if (List.isEmpty()) {
    return;
  }
  std::vector<WP> aRecords;
  aRecords.reserve(static_cast<size_t>(List.size()));
  for (const WP_RECORD& r : List) {
    aRecords.push_back(r.Wp);
  }
  DEVICE_JOB Job = DEVICE_MakeJob(Type);
  Job.aParam[0] = aRecords.size();
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(aRecords.size() * sizeof(WP)), aRecords.data());
  CDevice::GetInstance()->PostJob(&Job);
}

bool IsDerivedAddr(U64 Addr) {
  for (const SRC_BP& s : Lists().SrcBps) {
    if (s.aDerived.contains(Addr)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Locations

U64 BREAK_EvalAddress(const QString& sText) {
  const U64 Addr = EXPR_Evaluate(sText).GetAddress();
  if (Addr != ~0ull) {
    return Addr;
  }
  return ELFWRAP_ResolveLocationAddr(sText);
}

CSrcLoc BREAK_ParseSrcLoc(const QString& sText, QString* psError) {
  psError->clear();
  const CSrcLoc Parsed = CSrcLoc::FromDescriptor(sText, true);
  if (Parsed.Fourth != SLS_OK) {
    *psError = Parsed.GetParseErrorText();
    return Parsed;
  }
  CSrcLoc Loc = Parsed;
  Loc.Fourth = 0;
  const CSrcLoc BestFit = BREAK_GetBestFitSrcLoc(Loc);
  if (!BestFit.IsValid()) {
    *psError = MsgText(MSG_NO_BEST_FIT_LINE);
  }
  return BestFit;
}

// A line without code moves to the next line of the same file that has code; the
// stop location of that line's first address (the last location mapped to it).
CSrcLoc BREAK_GetBestFitSrcLoc(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  if (ELFWRAP_SrcLineHasCode(Loc)) {
    return Loc;
  }
  const CSrcLoc Next = ELFWRAP_GetNextSrcLocWithCode(Loc);
  if (!Next.IsValid()) {
    return CSrcLoc();
  }
  const U64 Addr = ELFWRAP_GetSrcLocAddr(Next);
  return Addr == ~0ull ? CSrcLoc() : ELFWRAP_GetAddrLastSrcLoc(Addr);
}

QList<U64> BREAK_GetSrcLineAddrs(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  QList<U64> aAddrs;
  for (const U64 Addr : ELFWRAP_GetSrcLocAddrs(Loc)) {
    if (ELFWRAP_IsSrcLineStart(Addr) && !aAddrs.contains(Addr)) {
      aAddrs << Addr;
    }
  }
  return aAddrs;
}

int BREAK_ParseWatchpointArgs(WP_RECORD* pOut, const QStringList& Args) {
  WP_RECORD r;
  r.Wp.State = BP_STATE_UNKNOWN;
  r.Wp.AccessType = AT_WRITE_ONLY;
  r.Wp.AccessSize = AW_ANY;
  r.Wp.DataMask = ~0ull;
  if (Args.isEmpty()) {
    return -1;
  }
  U64 Value = 0;
  int Form = 0;
  int Next = 1;
  if (ParseHex(Args[0], &Value)) {
    r.Wp.Addr = Value & 0xFFFFFFFFull;
    if (Args.size() > 1) {
      if (!ParseHex(Args[1], &Value)) {
        return -2;
      }
      r.Wp.AddrMask = Value & 0xFFFFFFFFull;
    }
    Next = 2;
  } else {
    const U64 Addr = EXPR_Evaluate(Args[0]).GetAddress();
    if (Addr == ~0ull) {
      return -1;
    }
    Form = 1;
    r.Wp.Addr = Addr;
    r.Symbol = Args[0].left(MAX_SYMBOL_TEXT);
  }
  // Access type and size: script constants or numbers.
  for (int i = Next; i < Next + 2 && i < Args.size(); ++i) {
    const I64 v = CONST_ParseValue(Args[i]);
    if (v < 0) {
      return -1 - i;
    }
    (i == Next ? r.Wp.AccessType : r.Wp.AccessSize) = static_cast<I32>(v);
  }
  // Match value and value mask: hexadecimal.
  for (int i = Next + 2; i < Next + 4 && i < Args.size(); ++i) {
    if (!ParseHex(Args[i], &Value)) {
      return -1 - i;
    }
    if (i == Next + 2) {
      r.Wp.Data = Form == 0 ? (Value & 0xFFFFFFFFull) : Value;
    } else {
      r.Wp.DataMask = Value;
    }
  }
  *pOut = r;
  return Form;
}

// ---------------------------------------------------------------------------------------
// Lookups

BP_RECORD BREAK_GetBreakpointByAddr(U64 Addr) {
  const CDevice* pDevice = CDevice::GetInstance();
  const int Idx = pDevice->BpListFind(Addr);
  const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
  if (pEntry == nullptr || pEntry->State == BP_STATE_ON_HIDDEN) {
    return BP_RECORD();
  }
  BP_RECORD r = Lists().AddrEdits.value(Addr);
  r.Addr = Addr;
  r.SrcLoc = CSrcLoc();
  r.State = pEntry->State;
  r.PermittedImpl = static_cast<U32>(pEntry->Type);
  r.ActualImpl = static_cast<U32>(pEntry->ActualType);
  r.IsDerived = IsDerivedAddr(Addr);
  return r;
}

BP_RECORD BREAK_GetBreakpointBySrcLoc(const CSrcLoc& Loc) {
  const auto it = Lists().SrcBps.constFind(SrcKey(Loc));
  if (it == Lists().SrcBps.constEnd() || !it->Bp.SrcLoc.IsSameLine(Loc)) {
    return BP_RECORD();
  }
  BP_RECORD r = it->Bp;
  // The type the probe used for the first derived breakpoint.
  const CDevice* pDevice = CDevice::GetInstance();
  const int Idx = it->aDerived.isEmpty() ? -1 : pDevice->BpListFind(it->aDerived.first());
  if (const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx)) {
    r.ActualImpl = static_cast<U32>(pEntry->ActualType);
  }
  return r;
}

BP_RECORD BREAK_GetBreakpointByLocation(const QString& sLocation) {
  U64 Addr = 0;
  if (ParseHex(sLocation, &Addr)) {
    return BREAK_GetBreakpointByAddr(Addr);
  }
  return BREAK_GetBreakpointBySrcLoc(CSrcLoc::FromDescriptor(sLocation, true));
}

bool BREAK_IsBreakpointStateOnAddr(U64 Addr, I32 State, I32 Type) {
  const BP_RECORD r = BREAK_GetBreakpointByAddr(Addr);
  return r.State == State && (Type == BP_TYPE_ANY || r.ActualImpl == static_cast<U32>(Type));
}

bool BREAK_IsBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) {
  const BP_RECORD r = BREAK_GetBreakpointBySrcLoc(Loc);
  return r.State == State && (Type == BP_TYPE_ANY || r.ActualImpl == static_cast<U32>(Type));
}

QList<WP_RECORD> BREAK_FindWatchpoints(const QStringList& Args) {
  WP_RECORD Wanted;
  const int Form = BREAK_ParseWatchpointArgs(&Wanted, Args);
  if (Form < 0) {
    return {};
  }
  const int First = Form == 0 ? 2 : 1;  // index of the access type
  QList<WP_RECORD> Found;
  for (const WP_RECORD& r : Lists().Wps) {
    const bool IsSamePlace = Form == 0 ? (r.Symbol.isEmpty() && r.Wp.Addr == Wanted.Wp.Addr) : r.Symbol == Wanted.Symbol;
    if (!IsSamePlace || (Form == 0 && Args.size() > 1 && r.Wp.AddrMask != Wanted.Wp.AddrMask)) {
      continue;
    }
    const int n = static_cast<int>(Args.size());
    if ((n > First && r.Wp.AccessType != Wanted.Wp.AccessType) ||
        (n > First + 1 && r.Wp.AccessSize != Wanted.Wp.AccessSize) ||
        (n > First + 2 && r.Wp.Data != Wanted.Wp.Data) || (n > First + 3 && r.Wp.DataMask != Wanted.Wp.DataMask)) {
      continue;
    }
    Found << r;
  }
  return Found;
}

QList<WP_RECORD> BREAK_GetWatchpoints() { return Lists().Wps; }

// ---------------------------------------------------------------------------------------
// Requests

void BREAK_SetBreakpointState(U64 Addr, I32 State, I32 Type) {
  if (State == BP_STATE_OFF || State == BP_STATE_ON || State == BP_STATE_DISABLED) {
    CDevice::GetInstance()->SetBreakpointAsync(Addr, static_cast<BP_STATES>(State), static_cast<BP_TYPES>(Type));
  }
}

void BREAK_SetBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) {
  if (!Loc.IsValid()) {
    return;
  }
  const QList<U64> aAddrs = BREAK_GetSrcLineAddrs(Loc);
  if (aAddrs.size() > BREAK_MAX_DERIVED_BPS) {
    LogWarning(MsgText(MSG_TOO_MANY_DERIVED_BPS));
    return;
  }
  SRC_BP& s = Lists().SrcBps[SrcKey(Loc)];
  s.Bp.SrcLoc = Loc;
  s.Bp.State = State;
  s.Bp.PermittedImpl = static_cast<U32>(Type);
  s.Bp.ActualImpl = static_cast<U32>(Type == BP_TYPE_ANY ? BP_TYPE_HARD : Type);
  s.aDerived = aAddrs;
  CDevice* pDevice = CDevice::GetInstance();
  if (aAddrs.isEmpty()) {
    pDevice->SetBreakpointAsync(0, BP_STATE_OFF, BP_TYPE_ANY);
  } else if (State != BP_STATE_MIXED) {
    if (aAddrs.size() == 1) {
      pDevice->SetBreakpointAsync(aAddrs[0], static_cast<BP_STATES>(State), static_cast<BP_TYPES>(Type));
    } else {
      DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_BPS);
      Job.aParam[0] = static_cast<U64>(aAddrs.size());
      Job.aParam[1] = static_cast<U64>(State);
      Job.aParam[2] = static_cast<U64>(Type);
      DEVICE_SetJobParam(&Job, 0, static_cast<U32>(aAddrs.size() * sizeof(U64)), aAddrs.constData());
      pDevice->PostJob(&Job);
    }
  } else {
    // Each derived breakpoint keeps its own state and takes the new type; an address
    // the device does not list stays off.
    for (const U64 Addr : aAddrs) {
      const int Idx = pDevice->BpListFind(Addr);
      const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
      pDevice->SetBreakpointAsync(Addr, static_cast<BP_STATES>(pEntry ? pEntry->State : BP_STATE_OFF),
                                  static_cast<BP_TYPES>(Type));
    }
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
  Lists().SrcBps.remove(SrcKey(Loc));
  CDevice* pDevice = CDevice::GetInstance();
  if (aAddrs.isEmpty()) {
    pDevice->ClearBreakpointAsync(0xFFFFFFFFull);
  } else {
    pDevice->ClearBreakpointsAsync(static_cast<U32>(aAddrs.size()), aAddrs.constData());
  }
}

void BREAK_ClearAllBreakpoints() {
  Lists().SrcBps.clear();
  Lists().AddrEdits.clear();
  CDevice::GetInstance()->PostSimpleJob(JT_CLEAR_ALL_BPS);
}

void BREAK_EditBreakpoint(const BP_RECORD& Bp) {
  if (Bp.SrcLoc.IsValid()) {
    const auto it = Lists().SrcBps.find(SrcKey(Bp.SrcLoc));
    if (it != Lists().SrcBps.end()) {
      const I32 State = it->Bp.State;
      const U32 Permitted = it->Bp.PermittedImpl;
      const U32 Actual = it->Bp.ActualImpl;
      const CSrcLoc Loc = it->Bp.SrcLoc;
      it->Bp = Bp;
      it->Bp.SrcLoc = Loc;
      it->Bp.State = State;
      it->Bp.PermittedImpl = Permitted;
      it->Bp.ActualImpl = Actual;
      return;
    }
  }
  CDevice* pDevice = CDevice::GetInstance();
  const int Idx = Bp.Addr == ~0ull ? -1 : pDevice->BpListFind(Bp.Addr);
  if (Idx < 0) {
    LogWarning(MsgText(MSG_EDIT_BP_NOT_SET));
    return;
  }
  Lists().AddrEdits.insert(Bp.Addr, Bp);
  pDevice->BpListSetHasCondition(Idx, !Bp.Condition.isEmpty());
}

void BREAK_SetWatchpoints(const QList<WP_RECORD>& List) {
  PostWatchpointJob(JT_SET_WPS, List);
  for (const WP_RECORD& r : List) {
    bool IsKnown = false;
    for (WP_RECORD& Known : Lists().Wps) {
      if (IsSameWatchpoint(Known, r)) {
        Known.Wp.State = r.Wp.State;
        IsKnown = true;
      }
    }
    if (!IsKnown) {
      Lists().Wps << r;
    }
  }
}

void BREAK_ClearWatchpoints(const QList<WP_RECORD>& List) {
  PostWatchpointJob(JT_CLEAR_WPS, List);
  for (const WP_RECORD& r : List) {
    Lists().Wps.removeIf([&r](const WP_RECORD& Known) { return IsSameWatchpoint(Known, r); });
  }
}

void BREAK_ClearAllWatchpoints() {
  Lists().Wps.clear();
  CDevice::GetInstance()->ClearAllWatchpointsAsync();
}

void BREAK_WriteVectorCatch(U32 IndexMask) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_VECTOR_CATCH);
  Job.aParam[0] = IndexMask;
  CDevice::GetInstance()->PostJob(&Job);
}

void BREAK_ResetLists() { Lists() = BREAK_LISTS(); }
