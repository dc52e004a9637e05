/*
 * Answers questions about line blocks and line runs from process-wide caches, and works out which
 * parts of a range no code piece covers. A question becomes a byte key; on a miss Query runs the
 * walk, then stores the list and, where asked, its length. Count tries the stored length first and
 * falls back on the list query, which fills both. The caches keep their answers until they are
 * cleared, so that must happen when the program file changes.
 */
#include "debuginfo/LineBlocks.h"

#include <QByteArray>
#include <QHash>

#include "debuginfo/CodeRanges.h"
#include "debuginfo/SymbolDatabase.h"

namespace {

struct LINE_BLOCK_CACHES {
  QHash<QByteArray, QAddrRanges> Blocks;
  QHash<QByteArray, U64> Counts;
  U64 NumWalks = 0;
};

LINE_BLOCK_CACHES& Caches() {
  static LINE_BLOCK_CACHES c;
  return c;
}

// Keys are the question itself: a kind letter, then the numbers asked about.
void AddRange(QByteArray& Key, const CAddrRange& r) {
  Key.append(reinterpret_cast<const char*>(&r.Start), sizeof(r.Start));
  Key.append(reinterpret_cast<const char*>(&r.Size), sizeof(r.Size));
}

QByteArray RangeKey(const CAddrRange& r) {
  QByteArray Key("R");
  AddRange(Key, r);
  return Key;
}

// The order of the ranges is part of the key, so the same ranges in another order are walked
// again. The letter keeps a list of one range apart from that range alone.
QByteArray RangesKey(const QAddrRanges& Ranges) {
  QByteArray Key("L");
  for (const CAddrRange& r : Ranges) {
    AddRange(Key, r);
  }
  return Key;
}

template <typename F>
QAddrRanges Query(const QByteArray& Key, bool KeepCount, F Walk) {
  LINE_BLOCK_CACHES& c = Caches();
  const auto It = c.Blocks.constFind(Key);
  if (It != c.Blocks.constEnd()) {
    return It.value();
  }
  ++c.NumWalks;
  const QAddrRanges Blocks = Walk();
  // An empty list is stored too, so a range without blocks is not walked at each question.
  c.Blocks.insert(Key, Blocks);
  if (KeepCount) {
    c.Counts.insert(Key, static_cast<U64>(Blocks.size()));
  }
  return Blocks;
}

template <typename F>
U64 Count(const QByteArray& Key, F QueryFn) {
  const auto It = Caches().Counts.constFind(Key);
  return It != Caches().Counts.constEnd() ? It.value() : static_cast<U64>(QueryFn().size());
}

}  // namespace

QAddrRanges ELFWRAP_QueryLineBlocks(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  return Query(RangeKey(Range), true, [&] { return ELFWRAP_GetLineBlocks(Range); });
}

QAddrRanges ELFWRAP_QueryLineBlocksOfRanges(const QAddrRanges& Ranges) {
  ELFWRAP_LOCK();
  return Query(RangesKey(Ranges), true, [&] { return ELFWRAP_GetLineBlocksOfRanges(Ranges); });
}

QAddrRanges ELFWRAP_QueryLineRuns(const CSrcLoc& Line, const CAddrRange& Range) {
  ELFWRAP_LOCK();
  QByteArray Key("X");
  Key.append(reinterpret_cast<const char*>(&Line.File), sizeof(Line.File));
  Key.append(reinterpret_cast<const char*>(&Line.Line), sizeof(Line.Line));
  AddRange(Key, Range);
  return Query(Key, false, [&] { return ELFWRAP_GetLineRuns(Line, Range); });
}

U64 ELFWRAP_CountLineBlocks(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  // On a miss the query takes the lock again while it is held here, so the lock must allow that on
  // one thread.
  return Count(RangeKey(Range), [&] { return ELFWRAP_QueryLineBlocks(Range); });
}

U64 ELFWRAP_CountLineBlocksOfRanges(const QAddrRanges& Ranges) {
  ELFWRAP_LOCK();
  return Count(RangesKey(Ranges), [&] { return ELFWRAP_QueryLineBlocksOfRanges(Ranges); });
}

QAddrRanges ELFWRAP_GetNonCodeSubRanges(const CAddrRange& Range) {
  ELFWRAP_LOCK();
  QAddrRanges Pieces = ELFWRAP_SplitCodeRanges(Range);
  std::sort(Pieces.begin(), Pieces.end());
  if (Pieces.isEmpty()) {
    return {Range};
  }
  if (Pieces.first() == Range) {
    return {};
  }
  QAddrRanges Out;
  auto AddGap = [&Out](U64 From, U64 To) {
    // Touching or overlapping pieces leave no gap, and the test keeps the unsigned size from
    // wrapping. For 100 to 200 with pieces 110 to 120 and 150 to 200, the gaps are 100 to 110 and
    // 120 to 150.
    if (To > From) {
      Out.append(CAddrRange{From, To - From});
    }
  };
  AddGap(Range.Start, Pieces.first().Start);
  for (qsizetype i = 1; i < Pieces.size(); ++i) {
    AddGap(Pieces[i - 1].End(), Pieces[i].Start);
  }
  AddGap(Pieces.last().End(), Range.End());
  return Out;
}

void ELFWRAP_ClearLineBlockCaches() {
  ELFWRAP_LOCK();
  // NumWalks is left alone, so it counts on across clears.
  Caches().Blocks.clear();
  Caches().Counts.clear();
}

U64 ELFWRAP_GetNumLineBlockWalks() {
  ELFWRAP_LOCK();
  return Caches().NumWalks;
}
