#include "debuginfo/LineQueries.h"

#include <algorithm>

#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"

QList<CSrcLoc> ELFWRAP_GetAddrSrcLocs(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.AddrSrcLocs.IsEmpty() || a == ~0ull) return {};
  QList<CSrcLoc> l = s.AddrSrcLocs.Values(a);
  if (l.isEmpty() || s.SeqEndAddrs.count(a)) return ELFWRAP_GetAddrSrcLocsNear(a);
  if (l.size() > 1) std::sort(l.begin(), l.end());
  return l;
}

namespace {

// Indexes the mapped addresses by page.
void _IndexMappedPages(ELFWRAP_STATE& s) {
  const CAddrArray& m = s.MappedAddrs();
  MAPPED_PAGE_INDEX& x = s.MappedPages;
  x.pData = m.Storage();
  x.Count = m.size();
  x.High = m.empty() ? 0 : m.back();
  x.Pages.Build(m, m.size());
}

// The position of the first mapped address above a (as std::upper_bound
// gives it), searched only within a's page of the index.
size_t _FirstMappedAbove(ELFWRAP_STATE& s, U64 a) {
  const CAddrArray& m = s.MappedAddrs();
  const MAPPED_PAGE_INDEX& x = s.MappedPages;
  if (x.pData != m.Storage() || x.Count != m.size() || (!m.empty() && (x.Pages.Low != m.front() || x.High != m.back()))) {
    _IndexMappedPages(s);
  }
  if (m.empty() || a < x.Pages.Low) return 0;
  if (a >= x.High) return m.size();
  const size_t k = x.Pages.PageOf(a);
  return m.UpperBound(x.Pages.First[k], x.Pages.First[k + 1], a);
}

}  // namespace

CSrcLoc ELFWRAP_GetAddrSrcLoc(U64 a) {
  ELFWRAP_LOCK();
  // The line-table row in effect at the address: that of the address itself
  // when it is mapped, else that of the mapped address below it, unless a
  // sequence ends at the one taken. Of the locations of a mapped address the
  // row comes first; the call lines of inlined copies that cover the
  // instruction follow it and are no answer here (the inlined code's own line
  // is, as in addr2line and gdb).
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.AddrSrcLocs.IsEmpty() || a == ~0ull) return CSrcLoc{};
  const size_t Above = _FirstMappedAbove(s, a);
  if (Above == 0) return CSrcLoc{};
  const U64 At = s.MappedAddrs()[Above - 1];
  if (s.SeqEndAddrs.count(At)) return CSrcLoc{};
  return s.AddrSrcLocs.Oldest(At, CSrcLoc{});
}

CSrcLoc ELFWRAP_GetAddrLastSrcLoc(U64 a) {
  ELFWRAP_LOCK();
  const QList<CSrcLoc> l = ELFWRAP_GetAddrSrcLocs(a);
  return l.isEmpty() ? CSrcLoc{} : l.last();
}

CSrcLoc ELFWRAP_GetAddrLastRecordedSrcLoc(U64 a) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().AddrSrcLocs.Newest(a, CSrcLoc{});
}

CSrcLoc ELFWRAP_GetAddrFirstRecordedSrcLoc(U64 a) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().AddrSrcLocs.Oldest(a, CSrcLoc{});
}

bool ELFWRAP_AddrHasSrcInfo(U64 a) {
  ELFWRAP_LOCK();
  const ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.AddrSrcLocs.Contains(a) && !s.SeqEndAddrs.count(a)) return true;
  return !ELFWRAP_GetAddrSrcLocsNear(a).isEmpty();
}

U32 ELFWRAP_GetAddrSrcFileId(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.AddrSrcLocs.Contains(a)) {
    a = ELFWRAP_GetPrevMappedAddr(a);
    if (a == ~0ull) return 0xFFFFFFFFu;
  }
  const U32 File = s.AddrSrcLocs.Newest(a, CSrcLoc{}).File;
  auto Low = s.FileLowAddr.find(File);
  auto High = s.FileHighAddr.find(File);
  const U64 Lo = Low == s.FileLowAddr.end() ? 0 : Low->second;
  const U64 Hi = High == s.FileHighAddr.end() ? 0 : High->second;
  return (Lo <= a && a < Hi) ? File : 0xFFFFFFFFu;
}

QList<U64> ELFWRAP_GetSrcLocAddrs(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  QList<U64> l = ELFWRAP_State().SrcLocAddrs.Values(SRCLINE_Key(Loc));
  std::sort(l.begin(), l.end());
  return l;
}

U64 ELFWRAP_GetSrcLocAddr(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  // The lowest of the line's addresses.
  U64 Lowest = ~0ull;
  ELFWRAP_State().SrcLocAddrs.ForEachValue(SRCLINE_Key(Loc), [&](U64 a) { Lowest = std::min(Lowest, a); });
  return Lowest;
}

bool ELFWRAP_SrcLineHasCode(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  return ELFWRAP_State().SrcLocAddrs.Contains(SRCLINE_Key(Loc));
}

CSrcLoc ELFWRAP_GetNextSrcLocWithCode(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  for (U64 d = 1; d <= 1000; ++d) {
    const U64 Line = static_cast<U64>(Loc.Line) + d;
    if (Line > 0xFFFFFFFFull) break;
    const CSrcLoc Probe{Loc.File, static_cast<U32>(Line), 0, 0};
    if (s.SrcLocAddrs.Contains(SRCLINE_Key(Probe))) return Probe;
  }
  return CSrcLoc{};
}

CSrcLoc ELFWRAP_GetPrevSrcLocWithCode(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  for (I64 Line = static_cast<I64>(Loc.Line) - 1; Line >= 0; --Line) {
    const CSrcLoc Probe{Loc.File, static_cast<U32>(Line), 0, 0};
    if (s.SrcLocAddrs.Contains(SRCLINE_Key(Probe))) return Probe;
  }
  return CSrcLoc{};
}

namespace {

// The addresses at which the line's row is in effect: where several lines start at one
// instruction (-O2), only the line a stop there shows has it.
QList<U64> _AddrsInEffect(const CSrcLoc& Loc) {
  QList<U64> Out;
  for (U64 a : ELFWRAP_GetSrcLocAddrs(Loc)) {
    if (ELFWRAP_IsLineInEffectAt(Loc, a)) Out.append(a);
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

}  // namespace

bool CSrcLoc::HasOwnCode(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  if (!Loc.IsValid()) return false;
  const QList<U64> Mine = _AddrsInEffect(Loc);
  if (Mine.isEmpty()) return false;
  const CSrcLoc Next = ELFWRAP_GetNextSrcLocWithCode(Loc);
  if (Next.Line == 0 && Next.File == 0) return true;
  const QList<U64> Theirs = _AddrsInEffect(Next);
  for (U64 a : Mine) {
    if (std::binary_search(Theirs.begin(), Theirs.end(), a)) return false;
  }
  return true;
}

bool ELFWRAP_IsSrcLineStart(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.AddrSrcLocs.Contains(a)) return false;
  const CSrcLoc Loc = s.AddrSrcLocs.Newest(a, CSrcLoc{});
  if (s.SrcLocAddrs.Count(SRCLINE_Key(Loc)) == 1) return true;
  const U64 Prev = ELFWRAP_GetPrevMappedAddr(a);
  if (Prev == ~0ull) return true;
  for (const CSrcLoc& l : s.AddrSrcLocs.Values(Prev)) {
    if (l.IsSameLine(Loc)) return false;
  }
  return true;
}

U64 ELFWRAP_GetPrevMappedAddr(U64 a) {
  ELFWRAP_LOCK();
  const CAddrArray& m = ELFWRAP_State().MappedAddrs();
  const size_t i = m.LowerBound(0, m.size(), a);
  return i == 0 ? ~0ull : m[i - 1];
}

U64 ELFWRAP_GetNextMappedAddr(U64 a) {
  ELFWRAP_LOCK();
  const CAddrArray& m = ELFWRAP_State().MappedAddrs();
  const size_t i = m.UpperBound(0, m.size(), a);
  return i == m.size() ? ~0ull : m[i];
}
