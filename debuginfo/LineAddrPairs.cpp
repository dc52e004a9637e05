/*
 * Joins the pairs gathered from neighbouring stretches of line records and fills the table of line
 * addresses from them. Seal turns the line bounds kept per path into bounds per file, then hands
 * the table a callback that runs Replay, which rebuilds keys and addresses from the records whose
 * bits are set. The records must keep their indexes until the last replay has read them.
 */
#include "debuginfo/LineAddrPairs.h"

#include <bit>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineDecoders.h"

namespace {

U32 FileOf(const LINEMAP_INPUT& In, U32 PathIndex) {
  return PathIndex < In.FileOfPath.size() ? In.FileOfPath[PathIndex] : In.FileOfNoPath;
}

}  // namespace

void CLineAddrPairs::Absorb(const CLineAddrPairs& Later) {
  // Later must not start before this stretch, or the unsigned differences below would wrap.
  const size_t Need = Later.m_FirstWord + Later.m_Bits.size();
  if (m_FirstWord + m_Bits.size() < Need) m_Bits.resize(Need - m_FirstWord, 0);
  // Neighbours can share a word, hence the OR: split at record 100, the earlier stretch ends in
  // word 1 and the later one begins there.
  for (size_t w = 0; w < Later.m_Bits.size(); ++w) m_Bits[Later.m_FirstWord + w - m_FirstWord] |= Later.m_Bits[w];
  // Appending keeps the records ascending, which the single forward pass in Replay needs.
  m_TakenLines.insert(m_TakenLines.end(), Later.m_TakenLines.begin(), Later.m_TakenLines.end());
  if (m_Paths.size() < Later.m_Paths.size()) m_Paths.resize(Later.m_Paths.size());
  for (size_t k = 0; k < Later.m_Paths.size(); ++k) {
    const PATH_LINES& From = Later.m_Paths[k];
    if (!From.Used) continue;
    PATH_LINES& p = m_Paths[k];
    // An unused slot has Min 0, which would win the comparison, so it is overwritten instead.
    if (!p.Used) {
      p = From;
    } else {
      p.Min = std::min(p.Min, From.Min);
      p.Max = std::max(p.Max, From.Max);
    }
  }
  m_Count += Later.m_Count;
  m_MaxAddr = std::max(m_MaxAddr, Later.m_MaxAddr);
}

void CLineAddrPairs::Seal(ELF_FILE& f, const LINEMAP_INPUT& In, CLineAddrMap<SRCLINE_KEY_HASH>& Out) const {
  using SPAN = CLineAddrMap<SRCLINE_KEY_HASH>::KEY_SPAN;
  std::vector<SPAN> Spans;
  for (size_t k = 0; k < m_Paths.size(); ++k) {
    if (m_Paths[k].Used) Spans.push_back({FileOf(In, static_cast<U32>(k)), m_Paths[k].Min, m_Paths[k].Max});
  }
  std::sort(Spans.begin(), Spans.end(), [](const SPAN& a, const SPAN& b) { return a.High < b.High; });
  // One span per file: the paths of a file are many spellings of it.
  size_t Kept = 0;
  for (size_t k = 0; k < Spans.size(); ++k) {
    if (Kept != 0 && Spans[Kept - 1].High == Spans[k].High) {
      Spans[Kept - 1].MinLow = std::min(Spans[Kept - 1].MinLow, Spans[k].MinLow);
      Spans[Kept - 1].MaxLow = std::max(Spans[Kept - 1].MaxLow, Spans[k].MaxLow);
    } else {
      Spans[Kept++] = Spans[k];
    }
  }
  Spans.resize(Kept);
  Out.SealReplayed(Spans, m_Count, m_MaxAddr, [&](auto Fn, bool IsLast) { Replay(f, In, Fn, IsLast); });
}

template <typename F>
void CLineAddrPairs::Replay(ELF_FILE& f, const LINEMAP_INPUT& In, F Fn, bool DiscardBehind) const {
  ELF_LINE_CURSOR c;
  size_t Taken = 0;
  // A discard is tried every 4,096 records (it hands back whole huge pages).
  constexpr size_t kWordsPerDiscard = 64;
  for (size_t w = 0; w < m_Bits.size(); ++w) {
    // The bound is the first record of word w, so no record still to be replayed goes back.
    if (DiscardBehind && w % kWordsPerDiscard == 0) ELF_DiscardLineEntries(&f, static_cast<U32>((m_FirstWord + w) * 64));
    for (U64 Word = m_Bits[w]; Word != 0; Word &= Word - 1) {
      const U32 i = static_cast<U32>((m_FirstWord + w) * 64 + static_cast<size_t>(std::countr_zero(Word)));
      const ELF_LINE_ENTRY& e = f.Lines[i];
      const U64 a = (static_cast<U64>(f.LineAddrHigh.AtNext(i, &c.AddrRun)) << 32) | e.AddrLow;
      const U32 File = FileOf(In, f.LinePathRuns.AtNext(i, &c.PathRun));
      U32 Line = 0;
      if (Taken < m_TakenLines.size() && m_TakenLines[Taken].first == i) {
        Line = m_TakenLines[Taken++].second;
      } else {
        Line = ELF_GetLinePos(e, f.LineWide).LineNo;
      }
      Fn(SRCLINE_Key(CSrcLoc{File, Line, 0, 0}), a);
    }
  }
}
