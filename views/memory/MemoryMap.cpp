// The memory map's regions: lists per kind, memory-map files, the program
// file's sections and symbols, nesting levels, the display axis and lookups.
#include "views/memory/MemoryMap.h"

#include <QByteArrayList>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/MemoryMapReader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"
#include "gui/Theme.h"

namespace {

// Collects address regions in three lists, one per kind, inside a single process-wide store, then
// derives from them what a drawing of the map needs. Regions enter at the end of a list through
// MEMMAP_AddRegion, from map files or the program file; the loaders then sort, merge duplicates
// and recompute in a fixed order: levels, gaps, list positions, summary. That order matters
// because gap cutting reads the levels and the summary reads the display addresses. Lookups run on
// the sorted lists and return copies, and names are fetched separately by index.
constexpr MSG_FLAGS kMemMapErrorFlags = MSG_FLAG_WARNING | MSG_FLAG_STDOUT | MSG_FLAG_LOGFILE;  // 0x1A
constexpr int kMaxLevelScan = 9999;
// Tested with "greater than" after counting, so a search towards shallower levels can report up to
// 11 regions.
constexpr int kMaxShallowFound = 10;

// The lists are indexed directly by REGION_TYPES values 0 to 2. REGION_ANY is 4 and has no list,
// so a kind has to pass IsListKind before it is used as an index.
struct MEMMAP_STORE {
  std::vector<MEMORY_REGION> aLists[3];
  // Segments refer to entries here by position, so single names are not removed, even when their
  // region is merged away; the list is emptied only together with the segment regions.
  QByteArrayList aSegmentNames;
  // Borrowed: the store drops the pointer without closing the file. Section and symbol regions
  // hold only numbers into this file, so their names can be read only while it is set and open.
  ELF_FILE* pProgram = nullptr;
  // Until the memory-usage window resets the store, errors go to the log too.
  LOG_FUNC pfError = LogToConsoleCallback;
  MEMMAP_SUMMARY Summary = {~0ull, 0, 0, 0};
  int aDeepestLevel[3] = {};
};

MEMMAP_STORE& Map() {
  static MEMMAP_STORE s_Map;
  return s_Map;
}

bool IsListKind(int Kind) { return Kind >= REGION_SEGMENT && Kind <= REGION_SYMBOL; }

// Without an error sink, as after MEMMAP_Free, messages are dropped silently until MEMMAP_Reset
// sets the sink again.
void ReportMapError(const QString& sText) {
  if (Map().pfError) {
    Map().pfError(sText.toUtf8().constData(), kMemMapErrorFlags);
  }
}

// The end is exclusive: a region at 0x100 of size 0x10 ends at 0x110, and a neighbour starting
// there does not overlap it. The sum must not wrap, since the level sweep compares ends with
// starts.
U64 RegionEnd(const MEMORY_REGION& r) { return r.Start + r.Size; }

U64 RegionKey(const MEMORY_REGION& r, int Order) {
  return Order == REGION_ORDER_END ? RegionEnd(r) : Order == REGION_ORDER_DISPLAY ? r.DisplayAddr : r.Start;
}

// The orders' comparison: the key ascending, the larger region first.
bool IsRegionBefore(const MEMORY_REGION& a, const MEMORY_REGION& b, int Order) {
  const U64 ka = RegionKey(a, Order);
  const U64 kb = RegionKey(b, Order);
  // Putting the larger region first on a tie makes a container come before contents that share its
  // start, so the container gets the lower level.
  return ka != kb ? ka < kb : a.Size > b.Size;
}

// The order 0 is REGION_ORDER_START. Stability matters for regions equal in start and size: they
// stay in the order they were added, which decides which of them survives MEMMAP_RemoveDuplicates.
void SortList(std::vector<MEMORY_REGION>& List) {
  std::stable_sort(List.begin(), List.end(),
                   [](const MEMORY_REGION& a, const MEMORY_REGION& b) { return IsRegionBefore(a, b, 0); });
}

// Decimal digits, or "0x" and hexadecimal digits, up to the first other
// character; 0 when the text does not begin with a digit; 32 bits kept.
U64 ParseSegmentNumber(const char* s) {
  // Examples: "0x1000" gives 4096, "64K" gives 64 because parsing stops at the K, and "-1" gives
  // 0.
  int Base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    Base = 16;
    s += 2;
  }
  U64 Value = 0;
  for (; *s; ++s) {
    int Digit = -1;
    if (*s >= '0' && *s <= '9') {
      Digit = *s - '0';
    } else if (Base == 16 && *s >= 'a' && *s <= 'f') {
      Digit = *s - 'a' + 10;
    } else if (Base == 16 && *s >= 'A' && *s <= 'F') {
      Digit = *s - 'A' + 10;
    }
    if (Digit < 0) {
      break;
    }
    Value = Value * static_cast<U64>(Base) + static_cast<U64>(Digit);
  }
  // Only the low 32 bits survive, so "0x100000000" becomes 0; as a size, that makes
  // MEMMAP_AddRegion refuse the segment.
  return Value & 0xFFFFFFFFull;
}

// A symbol without a name is not skipped here; it enters the map and MEMMAP_GetRegionName later
// fails for it.
bool IsSkippedSymbolName(const char* sName) {
  return sName && (std::strncmp(sName, ".L", 2) == 0 || sName[0] == '$' || sName[0] == '?');
}

}  // namespace

// ---------------------------------------------------------------------------
// The store

int MEMMAP_Reset() {
  // Has to come first: MEMMAP_Free also clears the error sink, which is set again below.
  MEMMAP_Free();
  for (std::vector<MEMORY_REGION>& List : Map().aLists) {
    List.reserve(4);
  }
  Map().aSegmentNames.reserve(4);
  Map().pfError = LogToConsoleCallback;
  return 0;
}

void MEMMAP_Free() {
  for (std::vector<MEMORY_REGION>& List : Map().aLists) {
    // Swapping with an empty temporary releases the list's memory, which clear() would keep
    // allocated.
    std::vector<MEMORY_REGION>().swap(List);
  }
  Map().aSegmentNames.clear();
  Map().pProgram = nullptr;
  Map().pfError = nullptr;
  Map().Summary = {~0ull, 0, 0, 0};
  std::fill(std::begin(Map().aDeepestLevel), std::end(Map().aDeepestLevel), 0);
}

// Any kind without a list, REGION_ANY included, is ignored and still returns 0. Segment names go
// with their regions because new segments number their names from the start of an empty name list.
int MEMMAP_Clear(int Kind) {
  if (IsListKind(Kind)) {
    Map().aLists[Kind].clear();
    if (Kind == REGION_SEGMENT) {
      Map().aSegmentNames.clear();
    }
  }
  return 0;
}

// Appends without sorting or recomputing, so the caller must finish with a rebuild before lookups
// and derived values can be used. A size of 0 is refused without a message, an unknown kind with
// one.
int MEMMAP_AddRegion(const MEMORY_REGION* pRegion, const char* sName) {
  if (pRegion == nullptr || pRegion->Size == 0) {
    return -1;
  }
  if (!IsListKind(pRegion->Kind)) {
    ReportMapError(QStringLiteral("cannot add region %1 to the memory map: unknown region type")
                       .arg(sName ? QString::fromUtf8(sName) : QStringLiteral("<?>")));
    return -1;
  }
  MEMORY_REGION Copy = *pRegion;
  // The caller's NameIndex is overwritten for segments only. Sections and symbols keep theirs, and
  // their sName serves just the error message above.
  if (Copy.Kind == REGION_SEGMENT) {
    Map().aSegmentNames.append(sName ? QByteArray(sName) : QByteArray());
    Copy.NameIndex = static_cast<I32>(Map().aSegmentNames.size() - 1);
  }
  Map().aLists[Copy.Kind].push_back(Copy);
  return 0;
}

// ---------------------------------------------------------------------------
// Memory-map files

int MEMMAP_ParseAccess(const char* sText, I32* pCode) {
  if (!sText || !pCode) {
    return -1;
  }
  const QByteArray s(sText);
  *pCode = s.compare("ReadOnly", Qt::CaseInsensitive) == 0    ? 1
           : s.compare("WriteOnly", Qt::CaseInsensitive) == 0 ? 4
           : s.compare("Read/Write", Qt::CaseInsensitive) == 0 ? 2
                                                                : 0;
  // An unrecognised text still counts as success, with code 0, so a segment with an unknown access
  // value is loaded all the same.
  return 0;
}

int MEMMAP_ParseSegment(const MXML_NODE* pNode, MEMORY_REGION* pRegion, QString* psName) {
  static const char* const s_asAttrs[] = {"start", "size", "access", "name"};
  const char* asValues[4] = {};
  // All four attributes are required, and only the first missing one is reported. The outputs are
  // written after this loop, so a failure leaves them untouched; a null node is reported as a
  // missing "start".
  for (int i = 0; i < 4; ++i) {
    asValues[i] = pNode ? MXML_GetAttribute(pNode, s_asAttrs[i]) : nullptr;
    if (!asValues[i]) {
      ReportMapError(QStringLiteral("Cannot parse segment description. '%1' attribute expected but missing.")
                         .arg(QLatin1String(s_asAttrs[i])));
      return -1;
    }
  }
  *pRegion = MEMORY_REGION{};
  pRegion->Kind = REGION_SEGMENT;
  pRegion->Start = ParseSegmentNumber(asValues[0]);
  pRegion->DisplayAddr = pRegion->Start;
  pRegion->Size = ParseSegmentNumber(asValues[1]);
  MEMMAP_ParseAccess(asValues[2], &pRegion->Access);
  *psName = QString::fromUtf8(asValues[3]);
  return 0;
}

// Adds to the segments already present instead of replacing them. A file that cannot be read
// yields 0, not -1, and the derived values are recomputed anyway.
int MEMMAP_LoadFile(const char* sPath) {
  if (sPath == nullptr || sPath[0] == 0) {
    return -1;
  }
  std::vector<MEMORY_REGION>& Segments = Map().aLists[REGION_SEGMENT];
  const size_t NumBefore = Segments.size();
  if (MXML_DOCUMENT* pDoc = MXML_ReadFile(sPath)) {
    for (const MXML_NODE* p = pDoc->pRoot ? pDoc->pRoot->pFirstChild : nullptr; p; p = p->pNext) {
      MEMORY_REGION Region;
      QString sName;
      // Only direct children of the root are examined, and the element name needs merely to
      // contain "MemorySegment". An element that fails to parse is skipped while the rest still
      // load.
      if (std::strstr(p->acName, "MemorySegment") && MEMMAP_ParseSegment(p, &Region, &sName) == 0) {
        MEMMAP_AddRegion(&Region, sName.toUtf8().constData());
      }
    }
    MXML_FreeDocument(pDoc);
  }
  // Counted before duplicates are merged: a file with three segments, two of them equal, returns 3
  // although the list grows by two.
  const int NumAdded = static_cast<int>(Segments.size() - NumBefore);
  // Sorting comes before merging because duplicates are only recognised as neighbours.
  SortList(Segments);
  MEMMAP_RemoveDuplicates(REGION_SEGMENT);
  MEMMAP_ComputeLevels();
  MEMMAP_CompressGaps();
  MEMMAP_RenumberRegions();
  MEMMAP_UpdateSummary();
  return NumAdded;
}

// ---------------------------------------------------------------------------
// The program file

int MEMMAP_AddElfSections() {
  const ELF_FILE* pFile = Map().pProgram;
  if (!pFile || ELF_IsLoading() || ELF_IsClosing()) {
    return 0;
  }
  int n = 0;
  for (U32 i = 0; i < ELF_GetNumSections(pFile); ++i) {
    const U64 Start = ELF_GetSectionAddr(pFile, i);
    // Clips the size so that start plus size cannot wrap: a start of 0xFFFFFFFFFFFFFFF0 with size
    // 0x100 is cut to 0xF.
    const U64 Size = std::min<U64>(ELF_GetSectionSize(pFile, i), ~0ull - Start);
    if ((ELF_GetSectionFlags(pFile, i) & 0x6) == 0 || Size == 0) {
      continue;
    }
    MEMORY_REGION r{};
    r.Start = Start;
    r.Size = Size;
    r.DisplayAddr = Start;
    // The section's number in the file, not its position in the list, so it stays valid through
    // sorting and merging.
    r.NameIndex = static_cast<I32>(i);
    r.Kind = REGION_SECTION;
    n += MEMMAP_AddRegion(&r, nullptr) == 0 ? 1 : 0;
  }
  return n;
}

int MEMMAP_AddElfSymbols() {
  const ELF_FILE* pFile = Map().pProgram;
  if (!pFile) {
    return 0;
  }
  int n = 0;
  for (U32 i = 0; i < ELF_GetSymCount(pFile); ++i) {
    const ELF_SYM_RECORD* pRecord = ELF_GetElfSymRecord(pFile, i);
    const U32 Type = ELF_GetElfSymType(pFile, i);
    const U64 Start = ELF_GetElfSymStart(pRecord);
    const U64 Size = ELF_GetClippedSymSize(pRecord);
    if (!pRecord || Start == ~0ull || Size == 0 || (Type != 1 && Type != 2 && Type != 13) ||
        IsSkippedSymbolName(ELF_GetElfSymName(pFile, i))) {
      continue;
    }
    MEMORY_REGION r{};
    r.Start = Start;
    r.Size = Size;
    r.DisplayAddr = Start;
    r.NameIndex = static_cast<I32>(i);
    r.Kind = REGION_SYMBOL;
    n += MEMMAP_AddRegion(&r, ELF_GetElfSymName(pFile, i)) == 0 ? 1 : 0;
  }
  return n;
}

int MEMMAP_BuildFromProgram(ELF_FILE* pFile) {
  // Set before the two calls below, since both read the file from the store. With a null file they
  // add nothing, and the recomputation still runs.
  Map().pProgram = pFile;
  MEMMAP_AddElfSections();
  MEMMAP_AddElfSymbols();
  // Only these two lists received regions here, so the segments are neither sorted nor merged
  // again; the steps after the loop cover all three kinds.
  for (int Kind : {REGION_SECTION, REGION_SYMBOL}) {
    SortList(Map().aLists[Kind]);
    MEMMAP_RemoveDuplicates(Kind);
  }
  MEMMAP_ComputeLevels();
  MEMMAP_CompressGaps();
  MEMMAP_RenumberRegions();
  MEMMAP_UpdateSummary();
  return 0;
}

// ---------------------------------------------------------------------------
// Derived values

void MEMMAP_RemoveDuplicates(int Kind) {
  if (!IsListKind(Kind)) {
    return;
  }
  std::vector<MEMORY_REGION>& List = Map().aLists[Kind];
  std::vector<MEMORY_REGION> Kept;
  Kept.reserve(List.size());
  // A run of equal regions collapses into its last member, which keeps the
  // name of the one before it.
  for (size_t i = 0; i < List.size(); ++i) {
    // Expects the list sorted by start and size. With equal regions named 5, 6 and 7, the second
    // notes 5 and is dropped in turn, so the third remains with its own name 7 and merged name 6.
    if (i + 1 < List.size() && List[i].Start == List[i + 1].Start && List[i].Size == List[i + 1].Size) {
      if (List[i + 1].MergedNameIndex == 0) {
        List[i + 1].MergedNameIndex = List[i].NameIndex;
      }
      continue;
    }
    Kept.push_back(List[i]);
  }
  List.swap(Kept);
}

// Sweeps each kind separately, opening regions in start order and closing them in end order; a
// region's level is the number still open when it starts. With [0,100), [0,40) and [40,60) the
// levels are 0, 1 and 1, because the second closes before the third opens. A partial overlap
// counts as nesting too. A symbol inside a section still has level 0, since kinds do not mix.
void MEMMAP_ComputeLevels() {
  for (int Kind = 0; Kind < 3; ++Kind) {
    std::vector<MEMORY_REGION>& List = Map().aLists[Kind];
    int Deepest = 0;
    // Sorting indexes instead of regions leaves the list itself in its own order.
    std::vector<size_t> ByStart(List.size());
    for (size_t i = 0; i < List.size(); ++i) {
      ByStart[i] = i;
      List[i].Level = 0;
      List[i].DepthBelow = 0;
    }
    std::vector<size_t> ByEnd = ByStart;
    auto Order = [&List](int o) {
      return [&List, o](size_t a, size_t b) { return IsRegionBefore(List[a], List[b], o); };
    };
    std::stable_sort(ByStart.begin(), ByStart.end(), Order(REGION_ORDER_START));
    std::stable_sort(ByEnd.begin(), ByEnd.end(), Order(REGION_ORDER_END));
    std::vector<size_t> Open;
    size_t s = 0;
    size_t e = 0;
    while (s < ByStart.size()) {
      MEMORY_REGION& r = List[ByStart[s]];
      // The index e stays in range because r's own end lies above its start, so an entry that
      // stops the closing is left in ByEnd. This rests on sizes not being 0 and ends not wrapping.
      const size_t Closing = ByEnd[e];
      if (r.Start < RegionEnd(List[Closing])) {
        const size_t Before = Open.size();
        r.Level = static_cast<U8>(std::min<size_t>(Before, 255));
        // Each open region learns how far below it the new one lies: with two open, the outer one
        // gets at least 2 and the inner one at least 1. Values are capped at 255 to fit the byte
        // fields.
        for (size_t m = 0; m < Before; ++m) {
          U8& Depth = List[Open[m]].DepthBelow;
          Depth = static_cast<U8>(std::max<size_t>(Depth, std::min<size_t>(Before - m, 255)));
        }
        Open.push_back(ByStart[s]);
        Deepest = std::max<int>(Deepest, r.Level);
        ++s;
      } else {
        // Removed by value because the region that ends first need not be the last one opened: of
        // [0,10) and [5,15), the earlier one closes while the later stays open.
        Open.erase(std::remove(Open.begin(), Open.end(), Closing), Open.end());
        ++e;
      }
    }
    Map().aDeepestLevel[Kind] = Deepest;
  }
}

// Merges all kinds into one walk by start address and closes the holes between top-level regions.
// Example: regions at 0x08000000 (size 0x10000) and 0x20000000 get display addresses 0 and
// 0x10000, the removed totals being 0x08000000 and 0x1FFF0000. Needs current levels and lists
// sorted by start; it resets its own results first, so it can be repeated.
void MEMMAP_CompressGaps() {
  struct REF {
    int Kind;
    size_t Index;
  };
  std::vector<REF> Sequence;
  for (int Kind = 0; Kind < 3; ++Kind) {
    for (size_t i = 0; i < Map().aLists[Kind].size(); ++i) {
      MEMORY_REGION& r = Map().aLists[Kind][i];
      r.DisplayAddr = r.Start;
      r.GapMarker = 0;
      Sequence.push_back({Kind, i});
    }
  }
  auto At = [](const REF& Ref) -> MEMORY_REGION& { return Map().aLists[Ref.Kind][Ref.Index]; };
  std::stable_sort(Sequence.begin(), Sequence.end(),
                   [&](const REF& a, const REF& b) { return IsRegionBefore(At(a), At(b), REGION_ORDER_START); });
  // The gaps cut out: each lowers every region starting at or above its start.
  std::vector<U64> aGapStarts;
  std::vector<U64> aShiftAfter;  // total removed up to and including the gap
  U64 End = 0;
  for (size_t k = 0; k < Sequence.size(); ++k) {
    const MEMORY_REGION& r = At(Sequence[k]);
    if (r.Level != 0) {
      continue;
    }
    // End starts at 0, so the space below the lowest region is cut out as well and the display
    // axis begins at 0.
    if (r.Start > End) {
      aGapStarts.push_back(r.Start);
      aShiftAfter.push_back((aShiftAfter.empty() ? 0 : aShiftAfter.back()) + (r.Start - End));
      // In each list the first region at or above the gap carries the marker,
      // unless the gap lies before the first region of all.
      if (k != 0) {
        for (std::vector<MEMORY_REGION>& List : Map().aLists) {
          // The first match is the nearest region only because each list is sorted by start.
          auto it = std::find_if(List.begin(), List.end(), [&](const MEMORY_REGION& x) { return x.Start >= r.Start; });
          if (it != List.end()) {
            it->GapMarker = 1;
          }
        }
      }
    }
    End = std::max(End, RegionEnd(r));
  }
  for (const REF& Ref : Sequence) {
    MEMORY_REGION& r = At(Ref);
    // Finds the last gap starting at or below the region; its running total is the whole shift.
    // Nested regions are looked up the same way, so they move along with their container.
    const auto it = std::upper_bound(aGapStarts.begin(), aGapStarts.end(), r.Start);
    if (it != aGapStarts.begin()) {
      r.DisplayAddr = r.Start - aShiftAfter[static_cast<size_t>(it - aGapStarts.begin()) - 1];
    }
  }
}

void MEMMAP_RenumberRegions() {
  for (std::vector<MEMORY_REGION>& List : Map().aLists) {
    for (size_t i = 0; i < List.size(); ++i) {
      List[i].ListPos = static_cast<I32>(i);
    }
  }
}

// Reads the display addresses, so it has to run after MEMMAP_CompressGaps. Starting the minimum at
// all ones lets the first region replace it.
void MEMMAP_UpdateSummary() {
  MEMMAP_SUMMARY s = {~0ull, 0, 0, 0};
  for (const std::vector<MEMORY_REGION>& List : Map().aLists) {
    for (const MEMORY_REGION& r : List) {
      s.LowestStart = std::min(s.LowestStart, r.Start);
      s.HighestStart = std::max(s.HighestStart, r.Start);
      s.HighestDisplayEnd = std::max(s.HighestDisplayEnd, r.DisplayAddr + r.Size);
      ++s.NumRegions;
    }
  }
  Map().Summary = s;
}

// Sorts only the segments, relying on the section and symbol lists still being in order from
// MEMMAP_BuildFromProgram; the derived values are recomputed for all kinds.
void MEMMAP_RebuildRegions() {
  SortList(Map().aLists[REGION_SEGMENT]);
  MEMMAP_ComputeLevels();
  MEMMAP_CompressGaps();
  MEMMAP_RenumberRegions();
  MEMMAP_UpdateSummary();
}

// ---------------------------------------------------------------------------
// Lookups

int MEMMAP_GetRegionCount(int Kind) {
  if (Kind == REGION_ANY) {
    return MEMMAP_GetRegionCount(REGION_SEGMENT) + MEMMAP_GetRegionCount(REGION_SECTION) +
           MEMMAP_GetRegionCount(REGION_SYMBOL);
  }
  return IsListKind(Kind) ? static_cast<int>(Map().aLists[Kind].size()) : 0;
}

// A failed lookup can be told by a Size of 0, which no stored region has.
MEMORY_REGION MEMMAP_RegionAt(int Kind, int Index) {
  MEMORY_REGION r{};
  MEMMAP_GetRegion(Kind, Index, &r);
  return r;
}

int MEMMAP_GetRegion(int Kind, int Index, MEMORY_REGION* pOut) {
  if (Kind == REGION_ANY) {
    for (int k : {REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT}) {
      const int n = MEMMAP_GetRegionCount(k);
      if (Index >= 0 && Index < n) {
        return MEMMAP_GetRegion(k, Index, pOut);
      }
      // Turns the combined index into one for the next list: with 10 symbols and 3 sections, index
      // 11 becomes section 1. A negative index stays negative and ends in -1.
      Index -= n;
    }
    return -1;
  }
  if (!IsListKind(Kind) || Index < 0 || static_cast<size_t>(Index) >= Map().aLists[Kind].size()) {
    return -1;
  }
  *pOut = Map().aLists[Kind][static_cast<size_t>(Index)];
  return 0;
}

int MEMMAP_FindRegion(int Kind, int Order, U64 Key) {
  if (Order < REGION_ORDER_START || Order > REGION_ORDER_DISPLAY) {
    return -1;
  }
  if (Kind == REGION_ANY) {
    for (int k : {REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT}) {
      const int r = MEMMAP_FindRegion(k, Order, Key);
      // A list that is not empty always answers, so the first such list decides and later kinds
      // are not asked. The lists before it are empty, so the result is also a valid REGION_ANY
      // index for MEMMAP_GetRegion.
      if (r != -1) {
        return r;
      }
    }
    return -1;
  }
  if (!IsListKind(Kind) || Map().aLists[Kind].empty()) {
    return -1;
  }
  // The key as a region of size 0: a region whose key field equals it counts as lower.
  const std::vector<MEMORY_REGION>& List = Map().aLists[Kind];
  int Lo = 0;
  int Hi = static_cast<int>(List.size()) - 1;
  int Best = 0;
  while (Lo <= Hi) {
    const int Mid = Lo + (Hi - Lo) / 2;
    // With starts 0x10, 0x20, 0x30 and key 0x25, Best becomes 1, then 0x30 is rejected and 1 is
    // returned. The key may still lie beyond that region's end or below the first region, so
    // callers that need containment must check it.
    if (RegionKey(List[static_cast<size_t>(Mid)], Order) <= Key) {
      Best = Mid;
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
    }
  }
  return Best;
}

// Returns how many regions were found, which can exceed Max; only the first Max are stored, so
// callers must limit their reading to the smaller of the two. A null paIndexes just counts.
int MEMMAP_FindRegionsAtLevel(int Kind, int Index, int Level, int Max, int* paIndexes) {
  MEMORY_REGION R;
  if (MEMMAP_GetRegion(Kind, Index, &R) != 0) {
    return 0;
  }
  if (R.Level == Level) {
    if (Max > 0 && paIndexes) {
      paIndexes[0] = Index;
    }
    return 1;
  }
  const bool IsDeeper = Level > R.Level;
  // Contents follow their container in start order, so deeper levels are searched forwards and
  // shallower ones backwards, nearest first.
  const int Step = IsDeeper ? 1 : -1;
  int Found = 0;
  for (int n = 1, i = Index + Step; n <= kMaxLevelScan; ++n, i += Step) {
    if (!IsDeeper && Found > kMaxShallowFound) {
      break;
    }
    MEMORY_REGION x;
    if (i < 0 || i >= MEMMAP_GetRegionCount(Kind)) {
      break;
    }
    if (MEMMAP_GetRegion(Kind, i, &x) != 0) {
      continue;
    }
    // Starts ascend within a list, so the first region starting outside R ends the search.
    if (IsDeeper && (x.Start < R.Start || x.Start >= RegionEnd(R))) {
      break;
    }
    if (x.Level == Level) {
      if (Found < Max && paIndexes) {
        paIndexes[Found] = i;
      }
      ++Found;
    }
  }
  return Found;
}

const char* MEMMAP_GetSectionName(int Section) {
  const ELF_FILE* pFile = Map().pProgram;
  if (!pFile || !ELF_IsInTable(pFile) || Section < 0) {
    return nullptr;
  }
  return ELF_GetSectionName(pFile, static_cast<U32>(Section));
}

int MEMMAP_GetRegionName(const MEMORY_REGION& Region, QString* psName) {
  const char* sName = nullptr;
  switch (Region.Kind) {
    case REGION_SEGMENT:
      *psName = QString::fromUtf8(Map().aSegmentNames.value(Region.NameIndex));
      // Segments succeed even with an empty name, and an index outside the name list gives an
      // empty name too. A merged region answers with its own name, not with MergedNameIndex.
      return 0;
    case REGION_SECTION:
      sName = MEMMAP_GetSectionName(Region.NameIndex);
      break;
    case REGION_SYMBOL:
      if (Map().pProgram && ELF_IsInTable(Map().pProgram) && Region.NameIndex >= 0) {
        sName = ELF_GetElfSymName(Map().pProgram, static_cast<U32>(Region.NameIndex));
      }
      break;
    default:
      return -1;
  }
  if (!sName || !sName[0]) {
    return -1;
  }
  *psName = QString::fromUtf8(sName);
  return 0;
}

// Does not check the kind, so pass segments only: a section's number would be taken as an index
// into the segment names.
QString MEMMAP_GetSegmentName(const MEMORY_REGION& Region) {
  return QString::fromUtf8(Map().aSegmentNames.value(Region.NameIndex));
}

// Refers to the store itself, so the values change with the next MEMMAP_UpdateSummary; copy them
// to compare before and after.
const MEMMAP_SUMMARY& MEMMAP_GetSummary() { return Map().Summary; }

int MEMMAP_GetDeepestLevel(int Kind) { return IsListKind(Kind) ? Map().aDeepestLevel[Kind] : 0; }

void GUI_DrawTranslucentRect(QPainter* pPainter, const QRect& Rect, bool IsOutlined) {
  if (!pPainter || Rect.width() <= 0 || Rect.height() <= 0) {
    return;
  }
  // Saved and restored so that the pen and brush set here do not leak into the caller's later
  // drawing.
  pPainter->save();
  QColor Fill(Qt::gray);
  // Alpha 80 of 255 is about 31 percent opaque, so overlapping rectangles grow darker where they
  // cover each other.
  Fill.setAlpha(80);
  pPainter->setBrush(QBrush(Fill, Qt::SolidPattern));
  pPainter->setPen(IsOutlined ? QPen(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)) : QPen(Qt::transparent));
  pPainter->drawRect(Rect);
  pPainter->restore();
}
