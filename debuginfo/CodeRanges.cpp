/*
 * Sorts program addresses into data and code and gathers them into blocks and runs by source line.
 * SplitCodeRanges asks ClassifyAddr at symbol addresses only, while GetLineBlocks and GetLineRuns
 * hand WalkLines a callback that opens and closes ranges as the line changes. What counts as data,
 * and whether a core runs, comes from the hook table behind g_pHooks; symbols and lines come from
 * the shared state under ELFWRAP_LOCK. Functions here take that lock while their caller already
 * holds it, so it has to allow re-entry on one thread.
 */
#include "debuginfo/CodeRanges.h"

#include <algorithm>
#include <functional>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"

namespace {

constexpr U32 kElfTypeObject = 1;

bool StandInIsCoreRunning() { return false; }
bool StandInIsDataAddr(U64) { return false; }
bool StandInIsInstAddr(U64) { return true; }
U32 StandInGetMaxInstLen() { return 4; }
bool StandInIsInImage(U64) { return true; }

// With this table in place pfIsCoreRunning answers false, so WalkLines refuses and the line blocks
// and runs come out empty until other hooks are set.
const ELFWRAP_CODE_HOOKS kStandIn = {StandInIsCoreRunning, StandInIsDataAddr, StandInIsInstAddr,
                                     StandInGetMaxInstLen, StandInIsInImage};
const ELFWRAP_CODE_HOOKS* g_pHooks = &kStandIn;

void WarnSize(const char* sWhat, U64 Start, const char* sAnalysis) {
  LogWarning(QStringLiteral("Size of %1 @ %2 exceeds limit for %3 analysis")
                 .arg(QString::fromLatin1(sWhat), TEXT_FormatHex(Start), QString::fromLatin1(sAnalysis)));
}

// The location of a walk position: empty for data, the location entered last
// for the address when it is valid, else the previous position's location.
// Only the line map's addresses (IsMapped) have locations entered.
CSrcLoc WalkLoc(U64 A, bool IsMapped, const CSrcLoc& Prev) {
  if (g_pHooks->pfIsDataAddr(A)) {
    return CSrcLoc{};
  }
  if (!IsMapped) {
    return Prev;
  }
  const CSrcLoc L = ELFWRAP_GetAddrLastRecordedSrcLoc(A);
  return L.IsValid() ? L : Prev;
}

// Walks the aligned addresses of [S, E) and then E, and calls OnChange(A, P, L)
// where the location changes and at E (with L = P there).
bool WalkLines(const CAddrRange& Range, const char* sAnalysis,
               const std::function<void(U64, const CSrcLoc&, const CSrcLoc&)>& OnChange) {
  // All ones as a start means no address. On false OnChange has not been called, so the callers'
  // lists stay empty.
  if (Range.Start == ~0ull || Range.Size == 0 || !g_pHooks->pfIsCoreRunning()) {
    return false;
  }
  if (Range.Size > ELFWRAP_MAX_ANALYSIS_SIZE) {
    WarnSize("function", Range.Start, sAnalysis);
    return false;
  }
  ELFWRAP_LOCK();
  const U64 E = Range.End();
  const U64 Step = ELFWRAP_GetInstAlign();
  // The line map's addresses are walked alongside, so that only they are looked up.
  const CAddrArray& Mapped = ELFWRAP_State().MappedAddrs();
  // Starting at the first mapped address not below the walk's start lets Next move only forwards,
  // with no search per step.
  auto Next = Mapped.begin() + static_cast<std::ptrdiff_t>(Mapped.LowerBound(0, Mapped.size(), ELFWRAP_AlignDown(Range.Start)));
  CSrcLoc P;
  for (U64 A = ELFWRAP_AlignDown(Range.Start);; A = UTIL_StepAddr(A, Step, E)) {
    // Mapped addresses that lie between two steps are passed over here, so Next never falls behind
    // A.
    while (Next != Mapped.end() && *Next < A) {
      ++Next;
    }
    const CSrcLoc L = WalkLoc(A, Next != Mapped.end() && *Next == A, P);
    // A change that falls exactly on E arrives with the new location in L, which is why the
    // callbacks test A < E before they open a range.
    if (!L.IsSameLine(P)) {
      OnChange(A, P, L);
    } else if (A == E) {
      OnChange(A, P, P);
    }
    P = L;
    if (A >= E) {
      break;
    }
  }
  return true;
}

}  // namespace

void ELFWRAP_SetCodeHooks(const ELFWRAP_CODE_HOOKS* pHooks) { g_pHooks = pHooks ? pHooks : &kStandIn; }

const ELFWRAP_CODE_HOOKS& ELFWRAP_GetCodeHooks() { return *g_pHooks; }

// An alignment of 0 is raised to 1, since ELFWRAP_AlignDown divides by it.
U64 ELFWRAP_GetInstAlign() { return std::max<U32>(1, PROGIMG_Get().GetMinInstAlignment()); }

// All ones stays as it is, so the "no address" mark survives. With an alignment of 4, 0x1007
// becomes 0x1004.
U64 ELFWRAP_AlignDown(U64 Address) {
  if (Address == ~0ull) {
    return Address;
  }
  return Address - Address % ELFWRAP_GetInstAlign();
}

// The data tests come first, so a data object that also has a line recorded still yields 1. An
// address inside a line, but not its first, yields -1.
int ELFWRAP_ClassifyAddr(U64 Address) {
  ELFWRAP_LOCK();
  if (g_pHooks->pfIsDataAddr(Address)) {
    return 1;
  }
  const ELF_SYM_HANDLE Sym = ELFWRAP_GetElfSymAtAddr(Address);
  if (Sym && ELFWRAP_GetSymTag(Sym) == kElfTypeObject) {
    return 1;
  }
  const CSrcLoc L = ELFWRAP_GetAddrLastRecordedSrcLoc(Address);
  if (L.IsValid() && ELFWRAP_GetSrcLocAddr(L) == Address) {
    return 0;
  }
  return -1;
}

// With symbols at 0x100 and 0x200, address 0x180 gives 0, 0x200 gives 1, and 0x201 gives -1.
int ELFWRAP_FindElfSymAddrIndex(U64 Address) {
  ELFWRAP_LOCK();
  const std::vector<U64>& v = ELFWRAP_State().ElfSymAddrs;
  if (v.empty() || Address < v.front() || Address > v.back()) {
    return -1;
  }
  const auto It = std::upper_bound(v.begin(), v.end(), Address);
  return static_cast<int>(It - v.begin()) - 1;
}

QAddrRanges ELFWRAP_SplitCodeRanges(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  const U64 S = Range.Start;
  const U64 E = Range.End();
  if (s.ElfSymList.isEmpty()) {
    return {Range};
  }
  if (Range.Size > ELFWRAP_MAX_ANALYSIS_SIZE) {
    WarnSize("symbol", S, "source line count");
    return {Range};
  }
  const int K = ELFWRAP_FindElfSymAddrIndex(S);
  if (K < 0) {
    return {Range};
  }
  QAddrRanges Out;
  U64 Start = S;
  // The range starts in the state of the symbol that governs S, which may lie below S.
  bool IsData = ELFWRAP_ClassifyAddr(s.ElfSymAddrs[static_cast<size_t>(K)]) == 1;
  // Aligning a boundary down can put it below an unaligned Start; the size is then 0 instead of
  // wrapping round.
  auto CloseAt = [&](U64 End) { Out.append(CAddrRange{Start, End > Start ? End - Start : 0}); };
  for (size_t i = static_cast<size_t>(K) + 1; i < s.ElfSymAddrs.size(); ++i) {
    const U64 B = ELFWRAP_AlignDown(s.ElfSymAddrs[i]);
    if (B >= E) {
      if (!IsData) {
        CloseAt(E);
      }
      return Out;
    }
    const bool IsDataAtB = ELFWRAP_ClassifyAddr(B) == 1;
    if (IsData && !IsDataAtB) {
      Start = B;
      IsData = false;
    } else if (!IsData && IsDataAtB) {
      CloseAt(B);
      IsData = true;
    }
  }
  if (!IsData) {
    CloseAt(E);
  }
  return Out;
}

QAddrRanges ELFWRAP_GetLineBlocks(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  QAddrRanges Blocks;
  QHash<U64, qsizetype> Index;  // line key -> block
  const U64 E = Range.End();
  WalkLines(Range, "source line count", [&](U64 A, const CSrcLoc& P, const CSrcLoc& L) {
    const auto It = Index.constFind(SRCLINE_Key(P));
    if (P.IsValid() && It != Index.constEnd()) {
      CAddrRange& b = Blocks[It.value()];
      b.Size = A - b.Start;
    }
    if (L.IsValid() && A < E && !Index.contains(SRCLINE_Key(L))) {
      Index.insert(SRCLINE_Key(L), Blocks.size());
      Blocks.append(CAddrRange{A, 0});
    }
  });
  return Blocks;
}

QAddrRanges ELFWRAP_GetLineRuns(const CSrcLoc& Line, const CAddrRange& Range) {
  ELFWRAP_LOCK();
  QAddrRanges Runs;
  const U64 E = Range.End();
  WalkLines(Range, "instruction count", [&](U64 A, const CSrcLoc& P, const CSrcLoc& L) {
    if (P.IsSameLine(Line) && !Runs.isEmpty()) {
      Runs.last().Size = A - Runs.last().Start;
    }
    if ((L.IsSameLine(Line) || !Line.IsValid()) && A < E) {
      Runs.append(CAddrRange{A, 0});
    }
  });
  return Runs;
}

// A line met in two of the ranges keeps one block for each; they are sorted, not merged.
QAddrRanges ELFWRAP_GetLineBlocksOfRanges(const QAddrRanges& Ranges) {
  ELFWRAP_LOCK();
  QAddrRanges Out;
  for (const CAddrRange& r : Ranges) {
    Out.append(ELFWRAP_GetLineBlocks(r));
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}
