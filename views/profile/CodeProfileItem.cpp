/*
 * Builds the item tree of the code profile from debug information and gives its items keys, texts,
 * counts, an order and an exclusion state. The builders nest: function and [NoFunction] items get
 * their lines from CP_BuildLineItems, and each line gets its instructions from CP_BuildInstItems.
 * What cannot be built comes back as an unnamed item, which IsValid rejects. A parent owns its
 * children, but Parent is a bare pointer, so UpdateChildLinks has to follow a change of Children.
 * Symbol queries run under ELFWRAP_LOCK, in blocks kept short.
 */
#include "views/profile/CodeProfileItem.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/TextUtils.h"
#include "debuginfo/CodeRanges.h"
#include "debuginfo/LineBlocks.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CounterQueries.h"

namespace {

constexpr U32 kTagSubprogram = 0x2E;
constexpr U32 kTagCompileUnit = 0x11;

// ~0 marks an item without an address, which has no counter to read.
U64 FetchAt(U64 Addr) { return Addr == ~0ull ? 0 : ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, Addr); }

bool IsNamedKind(const CP_ITEM& Item) { return !Item.Name.isEmpty() && Item.Type != CPI_NONE; }

bool NeedsValidChildren(I32 Type) { return Type == CPI_LINE || Type == CPI_NO_FUNCTION || Type == CPI_NO_LINE_INFO; }

// Whether a data range may hold a fetched address. Ranges with a size whose fetch sums
// (cached) are all 0 cannot; others are left to the full walk.
bool MayHaveDataFetches(const QAddrRanges& Ranges, const U64* pKnownSum) {
  for (const CAddrRange& r : Ranges) {
    // Tested before the known sum, since a sum of 0 proves nothing for a range without a usable
    // start or size.
    if (r.Start == ~0ull || r.Size == 0 || r.Size > ANALYSIS_MAX_PROFILE_SIZE) return true;
  }
  if (pKnownSum) return *pKnownSum != 0;
  for (const CAddrRange& r : Ranges) {
    if (ANALYSIS_GetFetchCount(r.Start, r.End()) != 0) return true;
  }
  return false;
}

void WarnDataFetches(const QString& sName) {
  // The name goes in as an argument, so a percent sign in a symbol name is not taken for a format.
  qWarning("%s", qPrintable(QStringLiteral("Detected fetches from incorrectly determined data address: ") + sName));
}

// The kind of a symbol's item (under the symbol lock).
I32 SymItemType(ELF_SYM_HANDLE h, bool HasRange) {
  ELFWRAP_LOCK();
  // A symbol from the ELF table is taken as a function without a look at its tag. Of the tagged
  // ones, a subprogram without an address range exists only inlined in others.
  if (ELF_IsElfSymHandle(h)) return CPI_FUNCTION;
  switch (ELF_GetSymTag(h)) {
    case kTagSubprogram: return HasRange ? CPI_FUNCTION : CPI_INLINED_FUNCTION;
    case kTagCompileUnit: return CPI_SOURCE_FILE;
    default: return CPI_NONE;
  }
}

std::unique_ptr<CP_ITEM> BuildInstItem(U64 Start, U64 Size, const CSrcLoc& Loc) {
  auto p = std::make_unique<CP_ITEM>();
  if (Size == 0 || Start == ~0ull || Size > CP_MAX_ITEM_SIZE) return p;
  p->Type = CPI_INST;
  p->Start = Start;
  p->Size = Size;
  p->SrcLoc = Loc;
  // The name has digit groups and no prefix; GetText formats the address again with a prefix and
  // without groups.
  p->Name = QLatin1Char(' ') + CP_FormatAddr(Start, false, true);
  return p;
}

std::unique_ptr<CP_ITEM> BuildLineItem(const CAddrRange& Block) {
  auto p = std::make_unique<CP_ITEM>();
  if (Block.Size == 0 || Block.Start == ~0ull || Block.Size > CP_MAX_ITEM_SIZE) return p;
  p->Type = CPI_LINE;
  {
    ELFWRAP_LOCK();
    p->SrcLoc = ELFWRAP_GetAddrSrcLoc(Block.Start);
    p->Ranges = ELFWRAP_QueryLineRuns(p->SrcLoc, Block);
  }
  p->Name = p->SrcLoc.Line == 0 ? QStringLiteral("[NoLine]") : TEXT_FormatUInt(p->SrcLoc.Line, true);
  // Runs after the lock is released; walking the instructions needs no symbol data.
  p->Children = CP_BuildInstItems(p->Ranges, p->SrcLoc);
  return p;
}

std::unique_ptr<CP_ITEM> BuildNoLineInfoItem(const QAddrRanges& Ranges) {
  auto p = std::make_unique<CP_ITEM>();
  if (Ranges.isEmpty()) return p;
  p->Type = CPI_NO_LINE_INFO;
  p->Name = QStringLiteral("[NoSource]");
  p->Ranges = Ranges;
  p->SrcLoc = CSrcLoc{~0u, 0, 0, 0};
  p->Children = CP_BuildInstItems(Ranges, p->SrcLoc);
  return p;
}

void AddChildren(CP_ITEM& Item, bool WithLines, const QAddrRanges& Ranges, const QAddrRanges& DataRanges) {
  if (WithLines) {
    Item.Children = CP_BuildLineItems(Ranges, DataRanges);
  } else {
    // The placeholder has no name, so HasValidChildren stays false until real lines take its
    // place.
    Item.Children.push_back(CP_MakePlaceholder());
  }
}

}  // namespace

QString CP_FormatAddr(U64 Addr, bool Prefix, bool Group) {
  // An address size of 0 counts as 4 bytes, so there are 8 digits then and 16 with 8-byte
  // addresses.
  const U32 AddrSize = CORE_GetStaticInfo().AddrSize ? CORE_GetStaticInfo().AddrSize : 4;
  return TEXT_FormatHex(Addr, static_cast<int>(AddrSize * 2), Prefix, Group);
}

// ---------------------------------------------------------------------------------------
// Identity and texts

U32 CP_ITEM::GetKey() {
  if (Key != 0) return Key;
  U32 k = 0;
  if (Sym != 0) {
    k = static_cast<U32>((Sym >> 31) ^ Sym);
  } else if (Size != 0) {
    k = (static_cast<U32>(Start) + 713u) * 31u + static_cast<U32>(CAddrRange{Start, Size}.End());
  } else if (!Ranges.isEmpty()) {
    k = UTIL_HashAddressRanges(Ranges);
  } else if (Parent) {
    k = UTIL_HashString(Name) + (Parent->GetKey() + 713u) * 31u;
  } else {
    k = UTIL_HashString(Name);
  }
  Key = k;
  return k;
}

QString CP_ITEM::GetText() const {
  switch (Type) {
    case CPI_LINE:
    case CPI_NO_LINE_INFO: return SrcLoc.ToString();
    case CPI_INST: return CP_FormatAddr(Start, true, false);
    default: return Name;
  }
}

bool CP_ITEM::IsValid() const {
  if (!IsNamedKind(*this)) return false;
  return !NeedsValidChildren(Type) || HasValidChildren();
}

// Only the first child is examined, and below it again only the first, so the cost grows with the
// depth and not with the number of items.
bool CP_ITEM::HasValidChildren() const {
  if (Children.empty()) return false;
  const CP_ITEM& First = *Children.front();
  if (!IsNamedKind(First)) return false;
  return !NeedsValidChildren(First.Type) || First.HasValidChildren();
}

U64 CP_ITEM::GetFirstAddress() const {
  if (HasAddress()) return Start;
  return Ranges.isEmpty() ? 0 : Ranges.first().Start;
}

// Has to run after children are added, sorted or moved: Row must equal the index in Children, and
// Parent would otherwise point to the item's former place.
void CP_ITEM::UpdateChildLinks() {
  for (size_t i = 0; i < Children.size(); ++i) {
    Children[i]->Row = static_cast<I32>(i);
    Children[i]->Parent = this;
    Children[i]->UpdateChildLinks();
  }
}

void CP_ITEM::NumberChildren() {
  for (size_t i = 0; i < Children.size(); ++i) {
    Children[i]->Seq = static_cast<U32>(i);
    Children[i]->NumberChildren();
  }
  HasNameRanks = false;
}

void CP_ITEM::ResetTexts() {
  TextResolved = 0;
  // Stops where the children are only a placeholder, which has no text to reset.
  if (!HasValidChildren()) return;
  for (auto& c : Children) c->ResetTexts();
}

void CP_ITEM::TakeContents(CP_ITEM&& Other) {
  // The assignment overwrites Parent and Row with those of Other, yet this item keeps its place in
  // the tree. The cached key belonged to Other's place and is worked out anew, and the children
  // still point to Other until they are relinked.
  CP_ITEM* pParent = Parent;
  const I32 KeepRow = Row;
  *this = std::move(Other);
  Parent = pParent;
  Row = KeepRow;
  Key = 0;
  UpdateChildLinks();
}

// ---------------------------------------------------------------------------------------
// Counts

U64 CP_ITEM::GetInstCount() const {
  switch (Type) {
    case CPI_LINE:
    case CPI_NO_LINE_INFO: {
      // A line's code can lie in several separate ranges, so start and end alone would also count
      // the code between them.
      QList<QPair<U64, U64>> Pairs;
      for (const CAddrRange& r : Ranges) Pairs.append({r.Start, r.End()});
      return ANALYSIS_GetInstCountOfRanges(Pairs);
    }
    case CPI_INST: return 1;
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION:
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE:
    case CPI_NO_FUNCTION:
    case CPI_ROOT: return ANALYSIS_GetInstCount(Start, GetEnd());
    default: return 0;
  }
}

U32 CP_ITEM::GetLineCount() const {
  switch (Type) {
    case CPI_LINE: return 1;
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION:
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE:
    case CPI_NO_FUNCTION:
    case CPI_ROOT: {
      if (Size == 0) return 0;
      ELFWRAP_LOCK();
      return static_cast<U32>(ELFWRAP_CountLineBlocks(CAddrRange{Start, Size}));
    }
    default: return 0;
  }
}

// Runs are read at a single address, the entry: a line with ranges at 0x100 and 0x200 reports the
// fetches at 0x100 only. Groups add up their children's stored counts, so the children's Stats[0]
// must be up to date before the parent asks.
U64 CP_ITEM::GetRunCount() const {
  switch (Type) {
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION:
    case CPI_NO_FUNCTION: return FetchAt(Start);
    case CPI_LINE: return Ranges.isEmpty() ? 0 : FetchAt(Ranges.first().Start);
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE:
    case CPI_ROOT: {
      U64 n = 0;
      for (const auto& c : Children) n += c->Stats[0].RunCount;
      return n;
    }
    case CPI_INST: return ANALYSIS_GetExecCount(Start);
    default: return 0;
  }
}

// Looks for fetches from the ranges that count as data within the item. DataInstVerdict caches the
// answer: below 0 is not known yet, 0 is no, 1 is yes. SumIsCurrent may be set only after
// CP_GetDataRangeFetchesOf has refreshed DataFetchSum, because a sum of 0 there skips the costly
// walk.
void CP_ITEM::CheckInstCounts(U64 TotalFetches, bool Reuse, bool SumIsCurrent) {
  if (DataRanges.isEmpty() || TotalFetches == 0) return;
  if (!Reuse || DataInstVerdict < 0) {
    DataInstVerdict =
        MayHaveDataFetches(DataRanges, SumIsCurrent ? &DataFetchSum : nullptr) && ANALYSIS_GetFetchedInstCountOfRanges(DataRanges) != 0 ? 1 : 0;
  }
  if (DataInstVerdict) WarnDataFetches(Name);
  for (CP_STATS& s : Stats) {
    // Covered data can push the covered count above the total: 12 of 10 is cut to 10, so coverage
    // stays within 100 percent.
    if (s.CoveredInstCount > s.InstCount) {
      WarnDataFetches(Name);
      s.CoveredInstCount = s.InstCount;
    }
  }
}

// Works like CheckInstCounts but keeps a verdict of its own, as the two counts can be checked at
// different times.
void CP_ITEM::CheckLineCounts(U64 TotalFetches, bool Reuse, bool SumIsCurrent) {
  if (DataRanges.isEmpty() || TotalFetches == 0) return;
  if (!Reuse || DataLineVerdict < 0) {
    DataLineVerdict =
        MayHaveDataFetches(DataRanges, SumIsCurrent ? &DataFetchSum : nullptr) && ANALYSIS_GetFetchedLineCountOfRanges(DataRanges) != 0 ? 1 : 0;
  }
  if (DataLineVerdict) WarnDataFetches(Name);
  for (CP_STATS& s : Stats) {
    if (s.CoveredLineCount > s.LineCount) {
      WarnDataFetches(Name);
      s.CoveredLineCount = s.LineCount;
    }
  }
}

U64 CP_GetDataRangeFetches(CP_ITEM& Item, const ANALYSIS_CHANGES* pChanges, bool UntouchedZero) {
  // Without a list of changes every range counts as touched and is read again.
  return CP_GetDataRangeFetchesOf(Item, !pChanges || pChanges->OverlapsAny(Item.DataRanges), UntouchedZero);
}

// Touched ranges are read again, and untouched ones keep the cached sum if there is one. With
// UntouchedZero the caller vouches that untouched ranges have no fetches, so the sum becomes 0
// without a query, even over an older cached value.
U64 CP_GetDataRangeFetchesOf(CP_ITEM& Item, bool Touched, bool UntouchedZero) {
  if (!Touched && UntouchedZero) {
    Item.DataFetchSum = 0;
  } else if (Touched || !Item.HasDataFetchSum) {
    Item.DataFetchSum = Item.DataRanges.isEmpty() ? 0 : ANALYSIS_GetFetchCountOfRanges(Item.DataRanges);
  }
  Item.HasDataFetchSum = true;
  return Item.DataFetchSum;
}

// Refreshes the cached sum of each item it passes, which later checks can then use as current.
U64 CP_SumDataRangeFetches(CP_ITEM& Item, const ANALYSIS_CHANGES* pChanges, bool UntouchedZero) {
  U64 n = CP_GetDataRangeFetches(Item, pChanges, UntouchedZero);
  for (const auto& c : Item.Children) n += CP_SumDataRangeFetches(*c, pChanges, UntouchedZero);
  return n;
}

// ---------------------------------------------------------------------------------------
// Order

void CP_ITEM::SortChildren() {
  switch (Type) {
    case CPI_FUNCTION:
    case CPI_SOURCE_FILE:
    case CPI_UNACCOUNTED:
    case CPI_NO_SOURCE:
    case CPI_NO_FUNCTION:
    case CPI_ROOT: {
      // Of equal texts the later one comes first.
      std::reverse(Children.begin(), Children.end());
      std::stable_sort(Children.begin(), Children.end(), [](const auto& a, const auto& b) {
        // Compared in lower case, so Main.c and main.c count as equal and keep their reversed
        // order.
        return a->GetText().toLower() < b->GetText().toLower();
      });
      // The bracket sorts before lower-case letters, so both groups would lead the list. Each is
      // moved to the end in turn: [NoSource], [Unaccounted], a.c, b.c becomes a.c, b.c,
      // [NoSource], [Unaccounted]. Swapping the two kinds would swap the last two rows.
      for (I32 Kind : {CPI_NO_SOURCE, CPI_UNACCOUNTED}) {
        auto it = std::find_if(Children.begin(), Children.end(), [Kind](const auto& c) { return c->Type == Kind; });
        if (it != Children.end()) std::rotate(it, it + 1, Children.end());
      }
      break;
    }
    default: break;
  }
  // Row and Seq still hold the old positions after this; UpdateChildLinks and NumberChildren set
  // them again.
  for (auto& c : Children) c->SortChildren();
}

// ---------------------------------------------------------------------------------------
// Exclusion sets

void CP_ITEM::AddToSet(CP_KEY_SET& Set, U64 Depth) {
  if (Depth > CP_MAX_DEPTH) return;
  Set.insert(GetKey());
  for (size_t k = 0; k < Children.size(); ++k) Children[k]->AddToSet(Set, Depth + k + 1);
}

void CP_ITEM::RemoveFromSet(CP_KEY_SET& Set, U64 Depth) {
  if (Depth > CP_MAX_DEPTH) return;
  Set.remove(GetKey());
  // The parent cannot stay excluded as a whole once something below it is back, since
  // GetCheckState answers 0 for an item in the set without looking at its children.
  if (Parent) Set.remove(Parent->GetKey());
  for (size_t k = 0; k < Children.size(); ++k) Children[k]->RemoveFromSet(Set, Depth + k + 1);
}

bool CP_ITEM::AllLeavesInSet(const CP_KEY_SET& Set) {
  // A placeholder is not a real leaf: it makes this test fail and NoLeafInSet succeed, so a
  // function whose lines are not built yet reads as checked unless its own key is in the set.
  if (Children.empty()) return Type != CPI_NONE && IsInSet(Set);
  for (auto& c : Children) {
    if (!c->AllLeavesInSet(Set)) return false;
  }
  return true;
}

bool CP_ITEM::NoLeafInSet(const CP_KEY_SET& Set) {
  if (Children.empty()) return Type == CPI_NONE || !IsInSet(Set);
  for (auto& c : Children) {
    if (!c->NoLeafInSet(Set)) return false;
  }
  return true;
}

// 0 is unchecked, 1 partly checked, 2 checked. With one of three lines in the set a function gives
// 1. It also gives 1 with all three in the set, as only its own key makes it 0.
int CP_ITEM::GetCheckState(const CP_KEY_SET& Set) {
  if (IsInSet(Set)) return 0;
  if (Children.empty()) return 2;
  if (AllLeavesInSet(Set)) return 1;
  return NoLeafInSet(Set) ? 2 : 1;
}

// ---------------------------------------------------------------------------------------
// Building

std::unique_ptr<CP_ITEM> CP_MakePlaceholder() { return std::make_unique<CP_ITEM>(); }

std::unique_ptr<CP_ITEM> CP_BuildFunctionItem(ELF_SYM_HANDLE hSym, bool WithLines) {
  auto p = std::make_unique<CP_ITEM>();
  if (hSym == 0) return p;
  {
    ELFWRAP_LOCK();
    const CAddrRange r = ELFWRAP_GetSymAddrRange(hSym);
    p->Start = r.Start;
    p->Size = r.Size;
    p->SrcLoc = ELFWRAP_GetFuncSrcLoc(hSym);
    p->Name = ELFWRAP_GetSymName(hSym, 0);
  }
  p->Sym = hSym;
  p->Type = SymItemType(hSym, p->HasAddress());
  if (p->Type == CPI_NONE) return std::make_unique<CP_ITEM>();
  // Returns before the size test below, which an inlined function without a range of its own would
  // not pass.
  if (p->Type == CPI_INLINED_FUNCTION) {
    p->Name += QStringLiteral(" (always inlined)");
    return p;
  }
  if (p->Size == 0 || p->Start == ~0ull || p->Size > CP_MAX_ITEM_SIZE) return std::make_unique<CP_ITEM>();
  {
    ELFWRAP_LOCK();
    // Needed before the children are made: CP_BuildLineItems takes the data out of the code that
    // has no line.
    p->DataRanges = ELFWRAP_GetNonCodeSubRanges(CAddrRange{p->Start, p->Size});
  }
  AddChildren(*p, WithLines, {CAddrRange{p->Start, p->Size}}, p->DataRanges);
  return p;
}

std::unique_ptr<CP_ITEM> CP_BuildNoFunctionItem(I32 FileId, bool WithLines) {
  auto p = std::make_unique<CP_ITEM>();
  if (FileId == -1) {
    // Code of no source file outside every function is not looked for. (A file's number
    // is a hash of its path: any other value, negative ones included, is a file.)
    return p;
  }
  QAddrRanges Ranges;
  {
    ELFWRAP_LOCK();
    Ranges = ELFWRAP_GetSrcFileNonFuncRanges(static_cast<U32>(FileId));
  }
  // Instructions are found by stepping through a range, so an oversized one from bad debug data
  // would take very long.
  Ranges.erase(std::remove_if(Ranges.begin(), Ranges.end(),
                              [](const CAddrRange& r) { return r.Size == 0 || r.Size > CP_MAX_ITEM_SIZE; }),
               Ranges.end());
  if (Ranges.isEmpty()) return p;
  p->Type = CPI_NO_FUNCTION;
  p->Name = QStringLiteral("[NoFunction]");
  p->FileId = -1;
  p->Ranges = Ranges;
  AddChildren(*p, WithLines, Ranges, {});
  return p;
}

std::vector<std::unique_ptr<CP_ITEM>> CP_BuildLineItems(const QAddrRanges& Ranges, const QAddrRanges& DataRanges) {
  QAddrRanges Blocks;
  {
    ELFWRAP_LOCK();
    for (const CAddrRange& r : Ranges) Blocks.append(ELFWRAP_QueryLineBlocks(r));
  }
  typedef std::tuple<U32, U32, U32> LOC_KEY;  // line, column, file
  // The map puts the lines in order of line, column and file. Blocks with the same three values
  // share one entry, and the later item replaces the earlier.
  std::map<LOC_KEY, std::unique_ptr<CP_ITEM>> Map;
  for (const CAddrRange& b : Blocks) {
    auto p = BuildLineItem(b);
    if (!p->IsValid()) continue;
    Map[LOC_KEY{p->SrcLoc.Line, p->SrcLoc.Column, p->SrcLoc.File}] = std::move(p);
  }
  // What neither a line block nor data covers becomes [NoSource]. With code 0x100 to 0x140, data
  // from 0x130 and a block 0x100 to 0x120, 0x120 to 0x130 is left. Without any block the ranges
  // are taken whole, data included.
  const QAddrRanges Unmapped =
      Blocks.isEmpty() ? Ranges : UTIL_SubtractAddressRanges(UTIL_SubtractAddressRanges(Ranges, DataRanges), Blocks);
  if (!Unmapped.isEmpty()) {
    auto p = BuildNoLineInfoItem(Unmapped);
    // The key of zeros puts [NoSource] ahead of the numbered lines.
    if (p->IsValid()) Map[LOC_KEY{0, 0, 0}] = std::move(p);
  }
  std::vector<std::unique_ptr<CP_ITEM>> Out;
  Out.reserve(Map.size());
  for (auto& e : Map) Out.push_back(std::move(e.second));
  return Out;
}

std::vector<std::unique_ptr<CP_ITEM>> CP_BuildInstItems(const QAddrRanges& Ranges, const CSrcLoc& Loc) {
  std::vector<std::unique_ptr<CP_ITEM>> Out;
  if (!CORE_IsInitialized()) return Out;
  // At least 1 for both: an alignment of 0 would divide by zero, and a step of 0 would never reach
  // the end.
  const U64 Align = std::max<U32>(1, ANALYSIS_GetInstAlignment());
  const U64 Step = std::max<U32>(1, CORE_GetStaticInfo().MinInstLen);
  for (const CAddrRange& r : Ranges) {
    std::map<U32, std::unique_ptr<CP_ITEM>> Map;
    // Rounds down to an instruction boundary, 0x103 to 0x102 with an alignment of 2. The mark for
    // no address is left as it is, so that BuildInstItem still recognises it.
    U64 a = r.Start == ~0ull ? r.Start : r.Start - r.Start % Align;
    const U64 End = r.End();
    for (U64 c = a;; c = UTIL_StepAddr(c, Step, End)) {
      // Each instruction address closes the item begun at the one before, and the end closes the
      // last. With step 2, instructions at 0x100, 0x102 and 0x106 and the end at 0x10A, the sizes
      // are 2, 4 and 4.
      if (CORE_IsInstAddress(c) || c == End) {
        if (a < c) {
          auto p = BuildInstItem(a, c - a, Loc);
          if (p->IsValid()) Map[static_cast<U32>(a)] = std::move(p);
        }
        a = c;
      }
      if (c >= End) break;
    }
    for (auto& e : Map) Out.push_back(std::move(e.second));
  }
  return Out;
}
