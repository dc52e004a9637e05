#pragma once
// The items of the code profile tree: files, functions, source lines and
// instructions with the special rows for code of no function, no source file
// or no line, each with an unfiltered and a filtered statistics block; the
// identity key that filters recognise an item by across rebuilds, the
// exclusion sets, and the building of an item's lines and instructions from
// the program's symbols and line map. GUI thread only.

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"
#include "views/profile/CounterQueries.h"

enum CP_ITEM_TYPES : I32 {
  CPI_NONE = 0,
  CPI_FUNCTION = 1,
  CPI_INLINED_FUNCTION = 2,
  CPI_SOURCE_FILE = 3,
  CPI_LINE = 4,
  CPI_INST = 5,
  CPI_UNACCOUNTED = 6,
  CPI_NO_SOURCE = 7,
  CPI_NO_FUNCTION = 8,
  CPI_NO_LINE_INFO = 9,
  CPI_ROOT = 10,
};

struct CP_STATS {
  U32 InstCount = 0;
  U32 LineCount = 0;
  U64 FetchCount = 0;
  U64 ExecCount = 0;
  U64 CoveredInstCount = 0;
  U64 CoveredLineCount = 0;
  U64 RunCount = 0;
  float LoadPercent = 0;
  float SrcCoveragePercent = 0;
  float InstCoveragePercent = 0;
};

// The keys an exclusion set holds.
typedef QSet<U32> CP_KEY_SET;

// Items larger than this are left out of the tree.
constexpr U64 CP_MAX_ITEM_SIZE = 1000000;
// The recursive walks stop beyond this depth.
constexpr U64 CP_MAX_DEPTH = 100000000;

struct CP_ITEM {
  CP_STATS Stats[2];  // [0] unfiltered, [1] filtered
  QAddrRanges DataRanges;
  QAddrRanges Ranges;
  U64 Start = 0;
  U64 Size = 0;
  CSrcLoc SrcLoc;
  I32 Type = CPI_NONE;
  ELF_SYM_HANDLE Sym = 0;
  I32 FileId = 0;
  U32 Key = 0;
  I32 Row = 0;
  // The item's place among its siblings as they were built (the order without sorting),
  // and by name without regard to case (equal names share one; valid while the parent's
  // HasNameRanks holds).
  U32 Seq = 0;
  I32 NameRank = 0;
  bool HasNameRanks = false;
  U8 TextResolved = 0;
  // The exclusions the filtered figures were last computed with (bit 0 load, bit 1
  // coverage; bit 7 once computed), and whether the refresh under way kept every figure.
  U8 FigureExclusions = 0;
  bool IsIdle = false;
  QString Name;
  std::vector<std::unique_ptr<CP_ITEM>> Children;
  CP_ITEM* Parent = nullptr;
  // What the last statistics read of the counters, kept for a refresh in which none of
  // the counters they depend on changed: the figures of [Start, End), whether the data
  // ranges had fetched instructions and lines (-1 not read), their fetch count.
  ANALYSIS_RANGE_FIGURES Figures;
  ANALYSIS_RESULTS_LINK FiguresLink;  // to the kept results of [Start, End)
  // A whole refresh: the statistics before it, kept where the walk first comes to the item
  // (valid while BeforeSerial is the refresh's number), to tell the rows that changed.
  CP_STATS StatsBefore[2];
  U32 BeforeSerial = 0;
  bool HasFigures = false;
  I8 DataInstVerdict = -1;
  I8 DataLineVerdict = -1;
  bool HasDataFetchSum = false;
  U64 DataFetchSum = 0;
  // Whether the counter changes a refresh works with touch the data ranges, for the changes
  // of the number DataTouchSerial (asked once per refresh).
  U32 DataTouchSerial = 0;
  bool IsDataTouched = false;

  U32 GetKey();
  QString GetText() const;
  bool IsValid() const;
  bool HasValidChildren() const;
  bool HasAddress() const { return !(Start == ~0ull || (Start == 0 && Size == 0)); }
  U64 GetEnd() const { return Start + Size < Start ? ~0ull : Start + Size; }
  // Start, else the start of the first range, else 0.
  U64 GetFirstAddress() const;
  void UpdateChildLinks();
  // Numbers the children of the item and all below it in the order they stand (Seq).
  void NumberChildren();
  void ResetTexts();
  U64 GetRunCount() const;
  U64 GetInstCount() const;
  U32 GetLineCount() const;
  // TotalFetches is ANALYSIS_GetTotalFetchCount(): nothing is checked while it is 0. With
  // Reuse, the data ranges' verdict of the last check stands (their counters did not
  // change since). With SumIsCurrent, DataFetchSum holds the data ranges' fetch count of
  // the counters as they are (none fetched where it is 0).
  void CheckInstCounts(U64 TotalFetches, bool Reuse = false, bool SumIsCurrent = false);
  void CheckLineCounts(U64 TotalFetches, bool Reuse = false, bool SumIsCurrent = false);
  void SortChildren();
  // Moves the other item's contents (children included) into this one; keeps Parent and Row.
  void TakeContents(CP_ITEM&& Other);

  void AddToSet(CP_KEY_SET& Set, U64 Depth);
  void RemoveFromSet(CP_KEY_SET& Set, U64 Depth);
  bool IsInSet(const CP_KEY_SET& Set) { return Set.contains(GetKey()); }
  bool AllLeavesInSet(const CP_KEY_SET& Set);
  bool NoLeafInSet(const CP_KEY_SET& Set);
  // 0 excluded, 1 partly, 2 included.
  int GetCheckState(const CP_KEY_SET& Set);
};

// The fetch count of the fetch counters over the data ranges of the item and its descendants;
// with changes, items whose data ranges none of them touch keep the count they had (or, with
// UntouchedZero, the changes since the counters were reset, count 0).
U64 CP_SumDataRangeFetches(CP_ITEM& Item, const ANALYSIS_CHANGES* pChanges = nullptr, bool UntouchedZero = false);
// The same for the item's own data ranges alone.
U64 CP_GetDataRangeFetches(CP_ITEM& Item, const ANALYSIS_CHANGES* pChanges, bool UntouchedZero = false);
// The same where the caller knows whether the changes touch them.
U64 CP_GetDataRangeFetchesOf(CP_ITEM& Item, bool Touched, bool UntouchedZero);
// The instruction address text: twice the address size in hexadecimal digits; with
// Group, the digits are grouped when the hexadecimal block separator is not None.
QString CP_FormatAddr(U64 Addr, bool Prefix, bool Group);

// Building. A builder that gives up returns an empty item (never valid).
std::unique_ptr<CP_ITEM> CP_BuildFunctionItem(ELF_SYM_HANDLE hSym, bool WithLines);
std::unique_ptr<CP_ITEM> CP_BuildNoFunctionItem(I32 FileId, bool WithLines);
std::vector<std::unique_ptr<CP_ITEM>> CP_BuildLineItems(const QAddrRanges& Ranges, const QAddrRanges& DataRanges);
std::vector<std::unique_ptr<CP_ITEM>> CP_BuildInstItems(const QAddrRanges& Ranges, const CSrcLoc& Loc);
// The empty child that stands for lines not built yet.
std::unique_ptr<CP_ITEM> CP_MakePlaceholder();
