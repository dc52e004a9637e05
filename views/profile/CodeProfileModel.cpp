/*
 * Keeps the tree of code items behind a table and fills it with fetch counts, loads, coverage and
 * filter states. Rebuild makes the tree from the program's symbols and may leave the lines of
 * functions to ExpandItem. Figures are computed from the leaves up by ComputeStats and the loads
 * after that by ComputeLoad, since a load divides by the complete fetch count of the root or the
 * parent. Instruction and line counts have to stand before both, as the percentages divide by
 * them. RefreshStatistics asks the counters' change log what changed, tries the plan of rows left
 * by an earlier refresh and otherwise walks the whole tree. Filters fill two sets of excluded
 * keys, which act on statistics block 1 and leave block 0 as it is.
 */
#include "views/profile/CodeProfileModel.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolAddresses.h"
#include "base/FilesAndPaths.h"
#include "gui/GuiUtil.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/Device.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CounterQueries.h"

namespace {

constexpr int kRoleCheckIndicatorWidth = 37;  // QStyle::PM_IndicatorWidth

// One shared item answers for invalid indexes, so callers hold a reference without a null check
// and test IsValid() instead. Nothing that belongs to a single item may be stored in it.
CP_ITEM& EmptyItem() {
  static CP_ITEM s_Empty;
  return s_Empty;
}

// The text is read as hexadecimal with or without 0x: "10" gives 16, and letters from a to f alone
// also read as a number. Empty text, other characters and values beyond 64 bits fail.
bool ReadHex(const QString& s, U64* pValue) {
  QString t = s.trimmed();
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  if (t.isEmpty()) return false;
  bool Ok = false;
  *pValue = t.toULongLong(&Ok, 16);
  return Ok;
}

// Stars count at the two ends of the pattern only; one in the middle is compared as a character.
// Case matters. Without stars, two hexadecimal texts are compared by value, so "0x0100" matches
// "100".
bool Matches(const QString& t, const QString& p) {
  if (p == QLatin1String("*")) return true;
  const bool Head = p.startsWith(QLatin1Char('*'));
  const bool Tail = p.endsWith(QLatin1Char('*'));
  if (Head && Tail && p.size() >= 2) return t.contains(p.mid(1, p.size() - 2));
  if (Head) return t.endsWith(p.mid(1));
  if (Tail) return t.startsWith(p.left(p.size() - 1));
  U64 a = 0;
  U64 b = 0;
  if (ReadHex(t, &a) && ReadHex(p, &b)) return a == b;
  return t == p;
}

// Whole must not be 0; the callers test that first. 3 of 8 gives 37.5.
float Percent(U64 Part, U32 Whole) { return static_cast<float>(Part) * 100.0f / static_cast<float>(Whole); }

// Covers the top-level rows in all columns. The time of the last notice is shared by all models,
// and a call within 200 ms of it is dropped, not made up for later.
void NotifyAllChanged(CCodeProfileDataModel* pModel) {
  static qint64 s_Last = 0;
  const qint64 Now = QDateTime::currentMSecsSinceEpoch();
  if (Now - s_Last <= 200) return;
  s_Last = Now;
  const int n = pModel->rowCount();
  if (n > 0) {
    emit pModel->dataChanged(pModel->index(0, 0), pModel->index(n - 1, CPCOL_COUNT - 1));
  }
}

// The empty child that stands for a function's lines not built yet: its figures are 0 from
// the first walk on and stay so, and a refresh passes over it.
bool IsPlaceholder(const CP_ITEM& Item) { return Item.Type == CPI_NONE && Item.Children.empty(); }

// Used where a walk skips a whole subtree, so that the skipped items still count in WalkItems,
// against which RefreshStatistics weighs the changed rows.
size_t CountDescendants(const CP_ITEM& Item) {
  size_t n = Item.Children.size();
  for (const auto& c : Item.Children) n += CountDescendants(*c);
  return n;
}

// The children of an item in the order they were built.
std::vector<CP_ITEM*> InBuildOrder(const CP_ITEM& Item) {
  std::vector<CP_ITEM*> Children;
  Children.reserve(Item.Children.size());
  for (const auto& c : Item.Children) Children.push_back(c.get());
  std::stable_sort(Children.begin(), Children.end(), [](const CP_ITEM* a, const CP_ITEM* b) { return a->Seq < b->Seq; });
  return Children;
}

// Deep copy of what identifies an item and of both statistics blocks. Kept counter figures, data
// verdicts, name ranks and the cached key stay at their defaults, so the copy reads its counters
// afresh. Parent and Row are not copied either: ExpandItem sets them itself.
std::unique_ptr<CP_ITEM> CopyItem(const CP_ITEM& Item) {
  auto p = std::make_unique<CP_ITEM>();
  p->Stats[0] = Item.Stats[0];
  p->Stats[1] = Item.Stats[1];
  p->DataRanges = Item.DataRanges;
  p->Ranges = Item.Ranges;
  p->Start = Item.Start;
  p->Size = Item.Size;
  p->SrcLoc = Item.SrcLoc;
  p->Type = Item.Type;
  p->Sym = Item.Sym;
  p->FileId = Item.FileId;
  p->TextResolved = Item.TextResolved;
  p->Seq = Item.Seq;
  p->Name = Item.Name;
  // In the order they were built, whatever order the window shows them in.
  for (const CP_ITEM* c : InBuildOrder(Item)) p->Children.push_back(CopyItem(*c));
  p->UpdateChildLinks();
  return p;
}

// Group ranks for GetExcludedItems, which sorts ranks 0 and 1 by name and keeps ranks from 2 up in
// the order found. Renumbering a group therefore means changing the comparisons there too.
int ExcludedOrder(I32 Type) {
  switch (Type) {
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE: return 0;
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION:
    case CPI_NO_FUNCTION: return 1;
    case CPI_LINE:
    case CPI_NO_LINE_INFO: return 2;
    case CPI_INST: return 3;
    default: return 4;
  }
}

}  // namespace

// The argument is stored under the command's id and the trigger passes the id alone, so the
// argument has to be set first.
void CP_RunCommand(int Id, const QString& sText) {
  ACTION_SetArgValues(Id, sText);
  ACTION_Trigger(Id);
}

CCodeProfileDataModel::CCodeProfileDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {
  setObjectName(QStringLiteral("CodeProfileDataModel"));
  // The refresh plan points at the rows: any change of them drops it (kept in memory until
  // the next one is made: a refresh under way may still be walking it).
  // The model's own moves keep it: the plan reads the rows from the items.
  GUI_ConnectRowChanges(this, this, [this] {
    if (!IsMovingRows) RefreshPlan.IsValid = false;
  });
}

// ---------------------------------------------------------------------------------------
// Qt item model

CP_ITEM* CCodeProfileDataModel::ItemOf(const QModelIndex& Index) {
  // Indexes carry the item's address, not a path. An index is thus dead once its item is
  // destroyed, and items may go only inside a reset or a row removal that the views are told of.
  return Index.isValid() ? static_cast<CP_ITEM*>(Index.internalPointer()) : nullptr;
}

CP_ITEM& CCodeProfileDataModel::ItemOrEmpty(const QModelIndex& Index) {
  CP_ITEM* p = ItemOf(Index);
  return p ? *p : EmptyItem();
}

QModelIndex CCodeProfileDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  const CP_ITEM* pParent = Parent.isValid() ? ItemOf(Parent) : &Root;
  if (!pParent || Row < 0 || Column < 0 || Column >= CPCOL_COUNT || size_t(Row) >= pParent->Children.size()) {
    return QModelIndex();
  }
  return createIndex(Row, Column, pParent->Children[size_t(Row)].get());
}

// Root has no index of its own, so its children answer an invalid parent. The answer rests on the
// Parent and Row links alone: they have to be right before a view asks, hence the UpdateChildLinks
// calls after children were moved.
QModelIndex CCodeProfileDataModel::parent(const QModelIndex& Index) const {
  const CP_ITEM* p = ItemOf(Index);
  if (!p || !p->Parent || p->Parent == &Root) return QModelIndex();
  return createIndex(p->Parent->Row, 0, p->Parent);
}

// Takes the stored Row instead of searching the siblings, so it is cheap but as good as the links
// are at that moment. Root and items without a parent give an invalid index.
QModelIndex CCodeProfileDataModel::IndexOf(const CP_ITEM* pItem, int Column) const {
  if (!pItem || pItem == &Root || !pItem->Parent) return QModelIndex();
  return createIndex(pItem->Row, Column, const_cast<CP_ITEM*>(pItem));
}

int CCodeProfileDataModel::rowCount(const QModelIndex& Parent) const {
  // Children hang on column 0 alone, the usual rule of Qt tree models; other columns answer 0
  // rows.
  if (Parent.isValid() && Parent.column() != 0) return 0;
  const CP_ITEM* p = Parent.isValid() ? ItemOf(Parent) : &Root;
  return p ? static_cast<int>(p->Children.size()) : 0;
}

int CCodeProfileDataModel::columnCount(const QModelIndex&) const { return CPCOL_COUNT; }

bool CCodeProfileDataModel::hasChildren(const QModelIndex& Parent) const { return rowCount(Parent) > 0; }

void CCodeProfileDataModel::Clear() {
  BeginResetModel();
  Root = CP_ITEM();
  LoadMax = InstCoverageMax = SrcCoverageMax = 0;
  endResetModel();
  ClearCaches(0);
}

// Looks at the plain child lists and not at validity: a function whose lines are not built yet has
// a child as soon as it holds the placeholder.
bool CCodeProfileDataModel::HasNoChildItems() const {
  for (const auto& c : Root.Children) {
    if (!c->Children.empty()) return false;
  }
  return true;
}

void CCodeProfileDataModel::SetRootItem(const CP_ITEM& Item) {
  BeginResetModel();
  // While this is set, UpdateStatistics neither reorders nor tells of changed rows, which must not
  // happen between the beginning and the end of a model reset.
  IsResetting = true;
  Root.TakeContents(std::move(*CopyItem(Item)));
  UpdateStatistics(Root);
  IsResetting = false;
  endResetModel();
}

// A window's new ranges replace its former ones. The merged list is only marked out of date;
// GetProfiledRanges makes it again when next asked.
void CCodeProfileDataModel::SetSourceWindowRanges(U32 WindowKey, const QAddrRanges& Ranges) {
  SourceWindowRanges.insert(WindowKey, Ranges);
  CollectAddressRanges();
}

// ---------------------------------------------------------------------------------------
// Building

bool CCodeProfileDataModel::BuildsLinesLazily() const { return LazyBuild && GetWindow() != nullptr; }

// The new tree is built aside in Fresh and then moved into Root within the reset. LazyBuild holds
// for the time of BuildTree only. Exclusions and filter patterns outlast the old tree.
void CCodeProfileDataModel::Rebuild(bool Lazy, bool Sort) {
  LazyBuild = Lazy;
  BeginResetModel();
  IsResetting = true;
  Root = CP_ITEM();
  LoadMax = InstCoverageMax = SrcCoverageMax = 0;
  ClearCaches(0);
  CP_ITEM Fresh;
  BuildTree(Fresh, Sort);
  Root.TakeContents(std::move(Fresh));
  LazyBuild = false;
  CollectAddressRanges();
  // BuildTree's own statistics cannot be final: loads divide by Root's fetches and [Unaccounted]
  // adds up Root's children, and Root was still empty then. Now that the items are in place both
  // come out right.
  UpdateStatistics(Root);
  OrderSubtree(Root);
  IsResetting = false;
  endResetModel();
  // New items may match patterns that found nothing before, so the stored filters run again over
  // the new tree. They run after the reset has ended, as events may be processed meanwhile.
  ApplyFilters(LoadFilters);
  ApplyFilters(CoverageFilters);
  if (!LoadFilters.Filters.isEmpty() || !CoverageFilters.Filters.isEmpty()) RecomputeAfterFilters(true);
}

void CCodeProfileDataModel::BuildTree(CP_ITEM& Top, bool Sort) {
  Top = CP_ITEM();
  Top.Type = CPI_ROOT;
  if (Options & CPMF_GROUP_BY_FILE) {
    BuildFileItems(Top);
  } else {
    ELF_SYM_LIST Funcs;
    {
      ELFWRAP_LOCK();
      Funcs = ELFWRAP_GetFuncs();
    }
    BuildFunctionItems(Top, -1, QList<ELF_SYM_HANDLE>(Funcs.begin(), Funcs.end()));
  }
  // [Unaccounted] is the remainder beside other rows, so an empty tree does not get it.
  if (!Top.Children.empty()) {
    auto p = std::make_unique<CP_ITEM>();
    p->Type = CPI_UNACCOUNTED;
    p->Name = QStringLiteral("[Unaccounted]");
    p->Sym = 6;
    Top.Children.push_back(std::move(p));
  }
  if (Sort) Top.SortChildren();
  Top.UpdateChildLinks();
  // Numbering follows the sort, so Seq records the order after it: this is what CopyItem and the
  // list of excluded items go by later, however the window has sorted the rows.
  Top.NumberChildren();
  // Counts come before the statistics: ComputeItemStats carries them over and divides by them.
  ComputeCounts(Top, 0, 0);
  ComputeCounts(Top, 1, 0);
  UpdateStatistics(Top);
}

void CCodeProfileDataModel::BuildFileItems(CP_ITEM& Top) {
  QList<U32> Ids;
  {
    ELFWRAP_LOCK();
    Ids = ELFWRAP_GetSrcFileIds();
  }
  std::sort(Ids.begin(), Ids.end());
  // std::unique drops equal neighbours only, so the sort has to come first. An id listed twice
  // would otherwise give two rows for one file.
  Ids.erase(std::unique(Ids.begin(), Ids.end()), Ids.end());
  for (U32 Id : Ids) {
    auto p = BuildFileItem(Id);
    if (p->IsValid()) Top.Children.push_back(std::move(p));
  }
  // Without a single usable file no [NoSource] row is made either, and BuildTree then leaves out
  // [Unaccounted] too.
  if (Top.Children.empty()) return;
  auto p = std::make_unique<CP_ITEM>();
  p->Type = CPI_NO_SOURCE;
  p->Name = QStringLiteral("[NoSource]");
  p->FileId = -1;
  QList<ELF_SYM_HANDLE> Funcs;
  {
    ELFWRAP_LOCK();
    Funcs = ELFWRAP_GetFuncsWithoutSrcFile();
  }
  BuildFunctionItems(*p, -1, Funcs);
  if (p->IsValid()) Top.Children.push_back(std::move(p));
}

std::unique_ptr<CP_ITEM> CCodeProfileDataModel::BuildFileItem(U32 FileId) {
  auto p = std::make_unique<CP_ITEM>();
  QList<ELF_SYM_HANDLE> Funcs;
  {
    ELFWRAP_LOCK();
    const CAddrRange r = ELFWRAP_GetSrcFileAddrRange(FileId);
    // The item is returned with type CPI_NONE, which BuildFileItems drops through IsValid. This
    // meets files without code, without an address or above CP_MAX_ITEM_SIZE.
    if (r.Size == 0 || r.Start == ~0ull || r.Size > CP_MAX_ITEM_SIZE) return p;
    const QString sPath = ELFWRAP_GetSrcFilePath(FileId);
    p->Name = (Options & CPMF_FULL_FILE_PATHS) ? sPath : FILE_GetFileName(sPath);
    p->Start = r.Start;
    p->Size = r.Size;
    p->Ranges = ELFWRAP_GetSrcFileAddrRanges(FileId);
    Funcs = ELFWRAP_GetSrcFileFuncs(FileId);
  }
  p->SrcLoc = CSrcLoc{FileId, 0, 0, 0};
  p->Type = CPI_SOURCE_FILE;
  p->FileId = static_cast<I32>(FileId);
  BuildFunctionItems(*p, static_cast<I32>(FileId), Funcs);
  return p;
}

void CCodeProfileDataModel::BuildFunctionItems(CP_ITEM& Parent, I32 FileId, const QList<ELF_SYM_HANDLE>& Funcs) {
  const bool WithLines = !BuildsLinesLazily();
  for (ELF_SYM_HANDLE h : Funcs) {
    auto p = CP_BuildFunctionItem(h, WithLines);
    // A lazy build without a window gets its functions built in full, because BuildsLinesLazily
    // answers no. Their children are then dropped, while whatever else the full build set on the
    // item stays.
    if (LazyBuild && GetWindow() == nullptr && p->Type == CPI_FUNCTION) p->Children.clear();
    if (p->IsValid()) Parent.Children.push_back(std::move(p));
  }
  auto p = CP_BuildNoFunctionItem(FileId, WithLines);
  if (p->IsValid()) Parent.Children.push_back(std::move(p));
}

// Builds the missing lines and instructions of a function or no-function item; for other types it
// goes down to the children. The result tells whether anything was built.
bool CCodeProfileDataModel::CompleteItem(CP_ITEM& Item) {
  std::unique_ptr<CP_ITEM> p;
  if (Item.Type == CPI_FUNCTION) {
    p = CP_BuildFunctionItem(Item.Sym, true);
  } else if (Item.Type == CPI_NO_FUNCTION) {
    const I32 FileId = Item.Parent ? Item.Parent->FileId : Item.FileId;
    p = CP_BuildNoFunctionItem(FileId, true);
  } else {
    bool Any = false;
    // The call stands before the ||, since the other way round the first success would keep the
    // remaining children from being completed.
    for (auto& c : Item.Children) Any = CompleteItem(*c) || Any;
    return Any;
  }
  // A failed build leaves the item with the children and data ranges it had.
  if (!p->IsValid()) return false;
  Item.Children = std::move(p->Children);
  Item.DataRanges = p->DataRanges;
  Item.UpdateChildLinks();
  return true;
}

// Everything is worked out on a copy: lines, filters, counts, statistics and order. The model is
// touched after that, so the views meet finished rows. The item itself stays at its address and
// only its children are exchanged, which keeps indexes to it good.
bool CCodeProfileDataModel::ExpandItem(const QModelIndex& Index, bool Relink) {
  CP_ITEM* pItem = ItemOf(Index);
  if (!pItem || !pItem->IsValid()) return false;
  bool Needed = false;
  switch (pItem->Type) {
    case CPI_FUNCTION:
    case CPI_NO_FUNCTION: Needed = !pItem->HasValidChildren(); break;
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE:
      Needed = pItem->Children.empty() || !pItem->Children.front()->HasValidChildren();
      break;
    default: break;
  }
  if (!Needed) return false;
  CP_ITEM Copy;
  Copy.TakeContents(std::move(*CopyItem(*pItem)));
  // The copy needs the original's place in the tree: CompleteItem reads the parent's FileId
  // through this link, and ComputeItemLoad the parent's fetches when loads are relative to the
  // parent.
  Copy.Parent = pItem->Parent;
  Copy.Row = pItem->Row;
  LazyBuild = false;
  CompleteItem(Copy);
  Copy.UpdateChildLinks();
  Copy.NumberChildren();
  // The lines and instructions built now take the filters given before they existed, as
  // the rest of the tree did (an excluded item's new children are excluded with it).
  for (CP_FILTER_SET* pSet : {&LoadFilters, &CoverageFilters}) {
    if (Copy.IsInSet(pSet->Excluded)) Copy.AddToSet(pSet->Excluded, 0);
    ApplyFilters(Copy, *pSet);
  }
  ComputeCounts(Copy, 1, 0);
  ComputeCounts(Copy, 0, 0);
  for (int Block : {0, 1}) {
    ComputeStats(Copy, Block);
    for (auto& c : Copy.Children) ComputeLoad(*c, Block);
    Copy.Stats[Block].RunCount = Copy.GetRunCount();
    ComputeItemLoad(Copy, Block);
  }
  // The new rows come in the order the window shows.
  OrderSubtree(Copy);
  const QModelIndex First = Index.sibling(Index.row(), 0);
  const int OldCount = static_cast<int>(pItem->Children.size());
  // Old children, such as the placeholder, leave as rows of their own before the new ones come in,
  // so that each begin and end pair matches what happens to the list.
  if (OldCount > 0) {
    beginRemoveRows(First, 0, OldCount - 1);
    pItem->Children.clear();
    endRemoveRows();
  }
  const int NewCount = static_cast<int>(Copy.Children.size());
  if (NewCount > 0) beginInsertRows(First, 0, NewCount - 1);
  pItem->Children = std::move(Copy.Children);
  pItem->DataRanges = Copy.DataRanges;
  pItem->Stats[0] = Copy.Stats[0];
  pItem->Stats[1] = Copy.Stats[1];
  // The ranks by name belonged to the old children.
  pItem->HasNameRanks = false;
  pItem->UpdateChildLinks();
  if (Relink) Root.UpdateChildLinks();
  if (NewCount > 0) endInsertRows();
  // The bars of the expanded subtree are scaled on the whole tree again.
  LoadMax = InstCoverageMax = SrcCoverageMax = 0;
  UpdateMaxima(Root);
  return true;
}

void CCodeProfileDataModel::CollectAddressRanges() {
  AreRangesCollected = false;
  ProfiledRanges.clear();
}

// The list is made on the first call after it was marked out of date and then kept. Files,
// functions and source windows all add to it, so code of functions without a source file is
// covered as well.
const QAddrRanges& CCodeProfileDataModel::GetProfiledRanges() const {
  if (AreRangesCollected) return ProfiledRanges;
  AreRangesCollected = true;
  QAddrRanges List;
  {
    ELFWRAP_LOCK();
    for (U32 Id : ELFWRAP_GetSrcFileIds()) List.append(ELFWRAP_GetSrcFileAddrRanges(Id));
    for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) List.append(ELFWRAP_GetSymAddrRange(h));
  }
  for (const QAddrRanges& r : SourceWindowRanges) List.append(r);
  // The same limits as in BuildFileItem: empty ranges, ranges without an address (~0) and ranges
  // above CP_MAX_ITEM_SIZE do not reach the merge.
  List.erase(std::remove_if(List.begin(), List.end(),
                            [](const CAddrRange& r) { return r.Size == 0 || r.Size > CP_MAX_ITEM_SIZE || r.Start == ~0ull; }),
             List.end());
  UTIL_MergeAddressRanges(List, 512);
  ProfiledRanges = List;
  return ProfiledRanges;
}

// Clears the counters alone: items, built lines and filters stay, and their figures are read
// again.
void CCodeProfileDataModel::ClearData() {
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) pDevice->FlushSimpleInstTraceBufferAsync();
  ANALYSIS_ResetCounters();
  UpdateStatistics(Root);
  NotifyAllChanged(this);
}

// The flags differ in cost. Grouping decides which items exist, so the tree is rebuilt with the
// lines left to expansion; the reference of the load changes figures, so they are computed again;
// the other flags reorder and redraw the rows there are.
void CCodeProfileDataModel::SetFlag(U32 Bit, bool On) {
  Options = On ? (Options | Bit) : (Options & ~Bit);
  if (Bit == CPMF_GROUP_BY_FILE) {
    Rebuild(true, false);
  } else if (Bit == CPMF_PARENT_RELATIVE_LOAD) {
    UpdateStatistics(Root);
    NotifyDataChanged(QModelIndex(), QModelIndex());
  } else {
    KeepOrder();
    NotifyDataChanged(QModelIndex(), QModelIndex());
  }
}

// ---------------------------------------------------------------------------------------
// Statistics

bool CCodeProfileDataModel::IsExcluded(CP_ITEM& Item, int Kind) const {
  const CP_KEY_SET& Set = GetFilterSet(Kind).Excluded;
  // The key is asked for only if the set holds something, which saves the work for the whole tree
  // while no filter is in use.
  return !Set.isEmpty() && Set.contains(Item.GetKey());
}

// Works from the leaves up, one block at a time. Counts depend on the tree and on the coverage
// exclusions, not on the counters, so a refresh does not repeat this.
void CCodeProfileDataModel::ComputeCounts(CP_ITEM& Item, int Block, U64 Depth) {
  if (Depth > CP_MAX_DEPTH) return;
  RefreshPlan.IsValid = false;
  const bool HasChildren = Item.HasValidChildren();
  if (HasChildren) {
    // The sibling's position adds to the depth: the third child of the top gets 0 + 2 + 1 = 3. The
    // limit is therefore no plain measure of nesting.
    for (size_t k = 0; k < Item.Children.size(); ++k) ComputeCounts(*Item.Children[k], Block, Depth + k + 1);
  }
  CP_STATS& s = Item.Stats[Block];
  s.InstCount = 0;
  s.LineCount = 0;
  // An excluded item counts 0 in the filtered block, which lowers the totals above it. A file of
  // 50 instructions with an excluded function of 10 shows 40. The children were counted before
  // this return.
  if (Block == 1 && IsExcluded(Item, CPFK_COVERAGE)) return;
  if (HasChildren) {
    for (const auto& c : Item.Children) {
      s.InstCount += c->Stats[Block].InstCount;
      s.LineCount += c->Stats[Block].LineCount;
    }
    // A source line is one line however many instructions it has, so the sum over the children is
    // replaced.
    if (Item.Type == CPI_LINE) s.LineCount = 1;
  } else {
    ComputeItemCounts(Item, Block);
  }
}

void CCodeProfileDataModel::ComputeItemCounts(CP_ITEM& Item, int Block) {
  CP_STATS& s = Item.Stats[Block];
  s.InstCount = static_cast<U32>(Item.GetInstCount());
  s.LineCount = Item.GetLineCount();
}

// Children are computed before the item, because files, the root and functions with built lines
// add them up. Block is 0, 1 or kBothBlocks; only the last of these can leave out an item whose
// figures still stand.
void CCodeProfileDataModel::ComputeStats(CP_ITEM& Item, int Block) {
  // The walk changes no counter: their total is read once, where it starts.
  if (StatsWalkDepth++ == 0) WalkFetchTotal = ANALYSIS_GetTotalFetchCount();
  NoteStatsBefore(Item);
  // A whole refresh sums the data ranges' fetches of each item before its figures (their
  // checks take the sum).
  if (IsTellingInWalk) WalkDataFetches += CP_GetDataRangeFetchesOf(Item, AreDataRangesTouched(Item), IsZeroOutsideChanges);
  // Figures computed outside a refresh are not those the refresh plan was made with.
  if (!IsRefreshing) RefreshPlan.IsValid = false;
  if (Block == kBothBlocks && KeepsFigures(Item)) {
    Item.IsIdle = true;
    if (IsTellingInWalk) {
      // The walk ends at this item, so the data fetches of what lies below it are added now;
      // otherwise the total of the refresh would miss them.
      for (auto& c : Item.Children) WalkDataFetches += CP_SumDataRangeFetches(*c, &Changes, IsZeroOutsideChanges);
    }
    // Each way out has to take the depth back. Left above 0, the next walk would go on with the
    // old fetch total.
    --StatsWalkDepth;
    return;
  }
  // [Unaccounted] counts what the other top-level rows leave: it comes after them, wherever
  // the order puts it.
  CP_ITEM* pUnaccounted = nullptr;
  for (auto& c : Item.Children) {
    if (c->Type == CPI_UNACCOUNTED && !pUnaccounted) {
      pUnaccounted = c.get();
    } else if (!IsRefreshing || !IsPlaceholder(*c)) {
      ComputeStats(*c, Block);
    }
  }
  if (pUnaccounted) ComputeStats(*pUnaccounted, Block);
  if (Block == kBothBlocks) {
    ComputeOwnStats(Item);
  } else {
    Item.IsIdle = false;
    ComputeItemStats(Item, Block);
  }
  --StatsWalkDepth;
}

void CCodeProfileDataModel::ComputeOwnStats(CP_ITEM& Item) {
  // Each item's unfiltered block, then its filtered one: a block depends only on the
  // children's figures, which are complete in both blocks by then.
  Item.IsIdle = false;
  ComputeItemStats(Item, 0);
  // Tells ComputeFunctionStats that the figures were read for this very item a moment ago. Left
  // set, the next item would take its old figures for current ones.
  IsSecondBlock = true;
  ComputeItemStats(Item, 1);
  IsSecondBlock = false;
}

// Bit 7 marks the value as computed, so it differs from the 0 of an item never computed. No
// exclusion gives 0x80, load alone 0x81, coverage alone 0x82, both 0x83.
U8 CCodeProfileDataModel::GetExclusionBits(CP_ITEM& Item) const {
  return static_cast<U8>(0x80 | (IsExcluded(Item, CPFK_LOAD) ? 1 : 0) | (IsExcluded(Item, CPFK_COVERAGE) ? 2 : 0));
}

bool CCodeProfileDataModel::KeepsFigures(CP_ITEM& Item) const {
  // After a reset of the counters the old figures do not stand even where nothing changed since:
  // they have to become 0. A fetch total of 0 relaxes the test of the data ranges, as their checks
  // then do nothing.
  if (!IsUsingChanges || IsZeroOutsideChanges || !MayKeepFigures(Item, WalkFetchTotal != 0)) return false;
  // The figures and the run count (the count at Start) read only counters of [Start, End),
  // the checks of the data ranges those of the data ranges.
  return !Changes.Overlaps(Item.Start, Item.GetEnd()) && (Item.DataRanges.isEmpty() || !AreDataRangesTouched(Item));
}

bool CCodeProfileDataModel::AreDataRangesTouched(CP_ITEM& Item) const {
  // The answer is kept under the number of the change list. Whoever fills Changes anew has to
  // raise ChangesSerial, or items answer for the former list.
  if (Item.DataTouchSerial != ChangesSerial) {
    Item.IsDataTouched = Changes.OverlapsAny(Item.DataRanges);
    Item.DataTouchSerial = ChangesSerial;
  }
  return Item.IsDataTouched;
}

// Tests all that does not depend on the latest changes, so a plan entry can store the answer;
// KeepsFigures adds the changes. ExclusionBits of -1 means they are to be worked out. Items with
// built children do not qualify, since their children need the walk.
bool CCodeProfileDataModel::MayKeepFigures(CP_ITEM& Item, bool StrictData, int ExclusionBits) const {
  if (!Item.HasFigures) return false;
  if (Item.Type != CPI_FUNCTION && Item.Type != CPI_NO_FUNCTION) return false;
  if (Item.Start >= Item.GetEnd() || Item.HasValidChildren()) return false;
  // The filtered block follows the exclusions.
  if (Item.FigureExclusions != (ExclusionBits >= 0 ? ExclusionBits : GetExclusionBits(Item))) return false;
  if (Item.DataRanges.isEmpty()) return true;
  // The checks of the data ranges would keep their verdicts of no fetches, warn of nothing
  // and cut no covered count down to the count of the item.
  if (StrictData && (Item.DataInstVerdict != 0 || Item.DataLineVerdict != 0)) return false;
  for (const CP_STATS& s : Item.Stats) {
    if (Item.Figures.CoveredInstCount > s.InstCount || Item.Figures.CoveredLineCount > s.LineCount) return false;
  }
  return true;
}

void CCodeProfileDataModel::ComputeItemStats(CP_ITEM& Item, int Block) {
  if (Block == 1) Item.FigureExclusions = GetExclusionBits(Item);
  CP_STATS& s = Item.Stats[Block];
  // The two counts survive the clearing below; the rest starts at 0, load and run count included,
  // which ComputeLoad fills in later.
  const U32 Insts = s.InstCount;
  const U32 Lines = s.LineCount;
  s = CP_STATS();
  s.InstCount = Insts;
  s.LineCount = Lines;
  switch (Item.Type) {
    case CPI_FUNCTION:
    case CPI_NO_FUNCTION: ComputeFunctionStats(Item, Block); break;
    case CPI_LINE:
    case CPI_NO_LINE_INFO: ComputeLineStats(Item, Block); break;
    case CPI_INST: ComputeInstStats(Item, Block); break;
    case CPI_UNACCOUNTED: ComputeUnaccountedStats(Item, Block); break;
    case CPI_SOURCE_FILE:
    case CPI_NO_SOURCE:
    case CPI_ROOT: SumChildStats(Item, Block); break;
    default: break;
  }
  // With a count of 0 the percentage stays 0, and GetCellText shows N/A by the count.
  if (s.InstCount != 0) s.InstCoveragePercent = Percent(s.CoveredInstCount, s.InstCount);
  if (s.LineCount != 0) s.SrcCoveragePercent = Percent(s.CoveredLineCount, s.LineCount);
}

// Adds up the children's figures of the same block, so an excluded child already brings 0.
// Children with 300 and 200 fetches, the second excluded from the load, give 500 unfiltered and
// 300 filtered. An item that is itself excluded gets nothing in block 1.
void CCodeProfileDataModel::SumChildStats(CP_ITEM& Item, int Block) {
  const bool NoLoad = Block == 1 && IsExcluded(Item, CPFK_LOAD);
  const bool NoCov = Block == 1 && IsExcluded(Item, CPFK_COVERAGE);
  CP_STATS& s = Item.Stats[Block];
  for (const auto& c : Item.Children) {
    const CP_STATS& cs = c->Stats[Block];
    if (!NoLoad) {
      s.FetchCount += cs.FetchCount;
      s.ExecCount += cs.ExecCount;
    }
    if (!NoCov) {
      s.CoveredInstCount += cs.CoveredInstCount;
      s.CoveredLineCount += cs.CoveredLineCount;
    }
  }
}

// Once lines are built the figures come from the children; before that, one read of the counters
// over [Start, End) gives them. Exclusions are applied when the figures are copied into the block,
// so Figures itself stays unfiltered and serves both blocks.
void CCodeProfileDataModel::ComputeFunctionStats(CP_ITEM& Item, int Block) {
  if (Item.HasValidChildren()) {
    SumChildStats(Item, Block);
  } else {
    CP_STATS& s = Item.Stats[Block];
    // The filtered block right after the unfiltered one of the same item takes the same
    // figures. A refresh keeps the figures whose counters did not change, and after a reset
    // of the counters knows those that no change touched since to be 0.
    if (!IsSecondBlock) {
      const bool Touched = !IsUsingChanges || Changes.Overlaps(Item.Start, Item.GetEnd());
      if (IsZeroOutsideChanges && !Touched && Item.Start < Item.GetEnd()) {
        Item.Figures = ANALYSIS_RANGE_FIGURES();
        Item.HasFigures = true;
      } else if (Touched || !Item.HasFigures || IsZeroOutsideChanges) {
        ANALYSIS_GetRangeFigures(Item.Start, Item.GetEnd(), &Item.Figures, &Item.FiguresLink);
        Item.HasFigures = true;
      }
    }
    const ANALYSIS_RANGE_FIGURES& f = Item.Figures;
    if (!(Block == 1 && IsExcluded(Item, CPFK_LOAD))) {
      s.FetchCount = f.FetchCount;
      s.ExecCount = f.ExecCount;
    }
    if (!(Block == 1 && IsExcluded(Item, CPFK_COVERAGE))) {
      s.CoveredInstCount = f.CoveredInstCount;
      s.CoveredLineCount = f.CoveredLineCount;
    }
  }
  const bool Reuse = IsUsingChanges && !AreDataRangesTouched(Item);
  if (Reuse && IsZeroOutsideChanges && !Item.DataRanges.isEmpty() && WalkFetchTotal != 0) {
    // The data's counters were reset and did not change since: no data was fetched.
    Item.DataInstVerdict = 0;
    Item.DataLineVerdict = 0;
  }
  // A refresh sums the data ranges' fetches of every item it walks before the walk.
  const bool SumIsCurrent = IsRefreshing && IsUsingChanges && Item.HasDataFetchSum;
  Item.CheckInstCounts(WalkFetchTotal, Reuse, SumIsCurrent);
  Item.CheckLineCounts(WalkFetchTotal, Reuse, SumIsCurrent);
}

void CCodeProfileDataModel::ComputeLineStats(CP_ITEM& Item, int Block) {
  CP_STATS& s = Item.Stats[Block];
  s.CoveredInstCount = 0;
  s.CoveredLineCount = 0;
  SumChildStats(Item, Block);
  if (Block == 1 && IsExcluded(Item, CPFK_COVERAGE)) return;
  if (s.LineCount == 0) return;
  // A line counts as covered when each of its instructions does, leaving out the excluded ones in
  // the filtered block. With two covered instructions and an uncovered third that is excluded,
  // block 0 gets 0 and block 1 gets 1. If all are excluded, the line is not covered.
  bool Any = false;
  bool All = true;
  for (const auto& c : Item.Children) {
    if (Block == 1 && IsExcluded(*c, CPFK_COVERAGE)) continue;
    Any = true;
    if (c->Stats[0].CoveredInstCount == 0) All = false;
  }
  s.CoveredLineCount = Any && All ? 1 : 0;
}

// The leaves of the tree: figures are read at the single address Start. An excluded instruction
// keeps the zeros that ComputeItemStats has just written to the block.
void CCodeProfileDataModel::ComputeInstStats(CP_ITEM& Item, int Block) {
  CP_STATS& s = Item.Stats[Block];
  if (!(Block == 1 && IsExcluded(Item, CPFK_LOAD))) {
    s.FetchCount = Item.Start == ~0ull ? 0 : ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, Item.Start);
    s.ExecCount = ANALYSIS_GetExecCount(Item.Start);
  }
  if (Block == 1 && IsExcluded(Item, CPFK_COVERAGE)) return;
  s.CoveredInstCount = ANALYSIS_IsInstCovered(Item.Start) ? 1 : 0;
}

void CCodeProfileDataModel::ComputeUnaccountedStats(CP_ITEM& Item, int Block) {
  const U64 Total = ANALYSIS_GetTotalFetchCount();
  const U64 Listed = GetTopLevelFetchCount();
  CP_STATS& s = Item.Stats[Block];
  // A total of 1000 with 940 in the other top rows leaves 60. The rows can list more than the
  // total, for example where ranges overlap, and the unsigned difference would then wrap to a huge
  // number.
  s.FetchCount = Total > Listed ? Total - Listed : 0;
  // Its filtered fetches follow the load exclusions, as every other item's.
  if (Block == 1 && IsExcluded(Item, CPFK_LOAD)) s.FetchCount = 0;
}

U64 CCodeProfileDataModel::GetTopLevelFetchCount() const {
  U64 n = 0;
  for (const auto& c : Root.Children) {
    if (c->Type != CPI_UNACCOUNTED) n += c->Stats[0].FetchCount;
  }
  return n;
}

// The reference comes from the same block, so in block 1 the shares refer to the filtered fetches:
// 250 of 1000 is 25, and with 500 excluded elsewhere it is 50. With a reference of 0 the load is
// left as ComputeItemStats set it.
void CCodeProfileDataModel::ComputeItemLoad(CP_ITEM& Item, int Block) {
  const CP_ITEM* pRef = ((Options & CPMF_PARENT_RELATIVE_LOAD) && Item.Parent) ? Item.Parent : &Root;
  const U64 RefFetch = pRef->Stats[Block].FetchCount;
  if (RefFetch == 0) return;
  Item.Stats[Block].LoadPercent =
      static_cast<float>(Item.Stats[Block].FetchCount) / static_cast<float>(RefFetch) * 100.0f;
}

// Runs after ComputeStats has finished with the whole tree, because the reference is the root's or
// the parent's complete fetch count.
void CCodeProfileDataModel::ComputeLoad(CP_ITEM& Item, int Block) {
  if (!IsRefreshing) RefreshPlan.IsValid = false;
  NoteStatsBefore(Item);
  if (Block == kBothBlocks && Item.IsIdle && Item.Stats[0].FetchCount == 0 && Item.Stats[1].FetchCount == 0) {
    // Kept figures without fetches: no load, the same run count; only the maxima are new.
    // Nothing below changed.
    NoteCoverageMaxima(Item, true);
    if (IsTellingInWalk) WalkItems += CountDescendants(Item);
    return;
  }
  for (auto& c : Item.Children) {
    if (!IsRefreshing || !IsPlaceholder(*c)) ComputeLoad(*c, Block);
  }
  // The children's figures are complete: the changed ones are told.
  if (IsTellingInWalk) TellChangedChildren(Item);
  if (Block == kBothBlocks) {
    ComputeOwnLoad(Item);
    return;
  }
  // Filters do not touch the run count, so both blocks get the same one; ComputeItemStats had
  // cleared it.
  const U64 Run = Item.GetRunCount();
  Item.Stats[0].RunCount = Run;
  Item.Stats[1].RunCount = Run;
  ComputeItemLoad(Item, Block);
}

void CCodeProfileDataModel::ComputeOwnLoad(CP_ITEM& Item) {
  // The last step of the walk over both blocks: the item's figures are complete.
  const U64 Run = Item.GetRunCount();
  Item.Stats[0].RunCount = Run;
  Item.Stats[1].RunCount = Run;
  ComputeItemLoad(Item, 0);
  ComputeItemLoad(Item, 1);
  NoteCoverageMaxima(Item, true);
}

void CCodeProfileDataModel::UpdateStatistics(CP_ITEM& Item) {
  // Taken before the counters are read: a change that arrives during the walk then lies behind
  // this position and is looked at again by the next refresh, where a later position would lose
  // it.
  const U64 LogPos = ANALYSIS_GetChangeLogPos();
  // Both blocks in one walk each: the same figures as block 0 then block 1. The load's
  // walk also finds the coverage maxima.
  ComputeStats(Item, kBothBlocks);
  // Only a walk of the whole tree has read all the counters up to LogPos; one of a subtree must
  // not move the position on.
  if (&Item == &Root) {
    ChangeLogPos = LogPos;
    IsChangeLogPosValid = true;
  }
  LoadMax = InstCoverageMax = SrcCoverageMax = 0;
  ComputeLoad(Item, kBothBlocks);
  NoteLoadMaximum(Item);
  // During a reset or a refresh the caller does the telling: a reset covers all rows, and a
  // refresh names the changed ones.
  if (&Item == &Root && !IsResetting && !IsRefreshing) {
    KeepOrder();
    NotifyDataChanged(QModelIndex(), QModelIndex());
  }
}

namespace {

// The floating-point values are compared exactly, which works because both sides come from the
// same calculation: equal input gives equal values.
bool SameStats(const CP_STATS& a, const CP_STATS& b) {
  return a.InstCount == b.InstCount && a.LineCount == b.LineCount && a.FetchCount == b.FetchCount &&
         a.ExecCount == b.ExecCount && a.CoveredInstCount == b.CoveredInstCount &&
         a.CoveredLineCount == b.CoveredLineCount && a.RunCount == b.RunCount && a.LoadPercent == b.LoadPercent &&
         a.SrcCoveragePercent == b.SrcCoveragePercent && a.InstCoveragePercent == b.InstCoveragePercent;
}

// The statistics of every item below the item, parents before their children.
void CollectStats(const CP_ITEM& Item, std::vector<CP_STATS>* pOut) {
  // Two entries for each item, placeholders included. NotifyChangedRows reads them back by
  // position, so both have to go through the children in the same order, and the rows must not be
  // moved in between.
  for (const auto& c : Item.Children) {
    pOut->push_back(c->Stats[0]);
    pOut->push_back(c->Stats[1]);
    CollectStats(*c, pOut);
  }
}

}  // namespace

void CCodeProfileDataModel::NoteStatsBefore(CP_ITEM& Item) {
  // Both walks of a refresh call this and the first call counts. By the second the blocks have
  // been cleared and filled again, and the figures from before would be lost.
  if (!IsTellingInWalk || Item.BeforeSerial == RefreshSerial) return;
  Item.StatsBefore[0] = Item.Stats[0];
  Item.StatsBefore[1] = Item.Stats[1];
  Item.BeforeSerial = RefreshSerial;
}

void CCodeProfileDataModel::TellChangedChildren(CP_ITEM& Parent) {
  std::vector<int> Rows;
  for (const auto& c : Parent.Children) {
    // A row the walk did not come to kept its statistics.
    if (c->BeforeSerial == RefreshSerial &&
        !(SameStats(c->StatsBefore[0], c->Stats[0]) && SameStats(c->StatsBefore[1], c->Stats[1]))) {
      Rows.push_back(c->Row);
    }
  }
  // These two sums let RefreshStatistics judge whether so few rows changed that a plan pays.
  WalkItems += Parent.Children.size();
  RowsChanged += Rows.size();
  if (!Rows.empty()) TellChangedRows(Parent, Rows);
}

// Tries the cheapest way first: the planned rows alone if the changes are known and the plan still
// fits. Otherwise the whole tree is walked, where functions keep figures whose counters did not
// change or, after a reset of the counters, take 0 without a read.
void CCodeProfileDataModel::RefreshStatistics() {
  ANALYSIS_GetChangesSince(ChangeLogPos, &Changes);
  // A list of changes since a position that was never set says nothing about the figures in the
  // tree.
  Changes.IsKnown = Changes.IsKnown && IsChangeLogPosValid;
  ++ChangesSerial;
  if (RefreshChangedRows()) return;
  // Counters reset since the last refresh: what no change since the reset touched reads 0
  // and is not read.
  IsZeroOutsideChanges = !Changes.IsKnown && ANALYSIS_GetChangesSinceReset(&Changes);
  // Changes may have been filled anew, so the answers that items keep under the former number must
  // not be used.
  ++ChangesSerial;
  // The rows whose statistics changed are told, and the data ranges' fetches summed, as the
  // walk goes (no pass of their own over the whole tree before or after it).
  ++RefreshSerial;
  IsTellingInWalk = true;
  RowsChanged = 0;
  WalkItems = 0;
  WalkDataFetches = 0;
  IsRefreshing = true;
  IsUsingChanges = true;
  UpdateStatistics(Root);
  IsUsingChanges = false;
  IsZeroOutsideChanges = false;
  IsRefreshing = false;
  IsTellingInWalk = false;
  DataRangeFetches = WalkDataFetches;
  // At most a quarter may have changed: of 1000 items walked, 250 still lead to a plan and 251 do
  // not.
  if (RowsChanged * 4 <= WalkItems) MakeRefreshPlan();
  TellChanges();
}

// Lists the top-level rows and the rows inside files in one flat array, with what each needs to be
// left out of later refreshes. It gives up without a valid plan when a file lies inside another.
void CCodeProfileDataModel::MakeRefreshPlan() {
  CP_REFRESH_PLAN& Plan = RefreshPlan;
  Plan.Clear();
  // The data ranges' fetch counts were all summed by this refresh: they are taken as they are.
  ANALYSIS_CHANGES NoChanges;
  NoChanges.IsKnown = true;
  // Rows below files are planned one by one; a file (or anything else) further down walks
  // as a whole, which the plan does not take.
  for (const auto& c : Root.Children) {
    if (c->Type == CPI_SOURCE_FILE || c->Type == CPI_NO_SOURCE) {
      for (const auto& f : c->Children) {
        if (f->Type == CPI_SOURCE_FILE || f->Type == CPI_NO_SOURCE) return;
      }
    }
  }
  const auto AddRow = [&](CP_ITEM& Item) {
    CP_PLAN_ENTRY e;
    e.pItem = &Item;
    e.HasProperData = CP_GetCounterSpan(Item, &e.Low, &e.High);
    e.ExclusionBits = GetExclusionBits(Item);
    e.CoverageExcluded = (e.ExclusionBits & 2) != 0;
    NoteRefreshedEntry(e);
    e.DataSum = CP_SumDataRangeFetches(Item, &NoChanges);
    // The running total of all rows' data fetches. Later refreshes correct it by the rows they
    // walk instead of adding up everything again.
    Plan.RowDataSum += e.DataSum;
    Plan.Entries.push_back(e);
  };
  // [Unaccounted] comes last, as in the whole walk.
  std::vector<CP_ITEM*> TopRows;
  for (const auto& c : Root.Children) {
    if (c->Type != CPI_UNACCOUNTED) TopRows.push_back(c.get());
  }
  for (const auto& c : Root.Children) {
    if (c->Type == CPI_UNACCOUNTED) TopRows.push_back(c.get());
  }
  for (CP_ITEM* pRow : TopRows) {
    CP_ITEM& c = *pRow;
    if (c.Type != CPI_SOURCE_FILE && c.Type != CPI_NO_SOURCE) {
      AddRow(c);
      continue;
    }
    // A file's entry stands right before those of its rows, and ChildEnd is one past the last of
    // them. A file at entry 4 with three rows has them at 5 to 7 and ChildEnd 8. Without rows
    // ChildEnd is the next entry.
    const size_t FileEntry = Plan.Entries.size();
    Plan.Files.push_back(FileEntry);
    CP_PLAN_ENTRY e;
    e.pItem = &c;
    e.IsFile = true;
    e.CoverageExcluded = IsExcluded(c, CPFK_COVERAGE);
    NoteRefreshedEntry(e);
    e.DataSum = CP_GetDataRangeFetches(c, &NoChanges);
    Plan.Entries.push_back(e);
    for (const auto& f : c.Children) AddRow(*f);
    Plan.Entries[FileEntry].ChildEnd = Plan.Entries.size();
  }
  Plan.Index();
  // Options and exclusions enter into the stored answers, so a copy of each is kept to compare
  // with. QSet shares its data until one side changes, which makes the copies cheap.
  Plan.Options = Options;
  Plan.LoadExcluded = LoadFilters.Excluded;
  Plan.CoverageExcluded = CoverageFilters.Excluded;
  Plan.IsValid = true;
}

void CCodeProfileDataModel::NoteRefreshedEntry(CP_PLAN_ENTRY& e) {
  const CP_ITEM& Item = *e.pItem;
  e.InstCoverage = Item.Stats[1].InstCoveragePercent;
  e.SrcCoverage = Item.Stats[1].SrcCoveragePercent;
  e.HasFetches = Item.Stats[0].FetchCount != 0 || Item.Stats[1].FetchCount != 0;
  // Whether a file changed is worked out from its rows in RefreshChangedRows.
  if (e.IsFile) return;
  // A row that cannot keep its figures is walked again on every refresh.
  e.MayKeep = e.HasProperData && MayKeepFigures(*e.pItem, true, e.ExclusionBits);
  e.Changed = !e.MayKeep;
}

// Computes just the rows that need it and answers false if the plan cannot be used. Up to the last
// such return the items are untouched, so the caller can go on with the whole walk.
bool CCodeProfileDataModel::RefreshChangedRows() {
  CP_REFRESH_PLAN& Plan = RefreshPlan;
  if (!Plan.IsValid || !Changes.IsKnown || Plan.Options != Options || !(Plan.LoadExcluded == LoadFilters.Excluded) ||
      !(Plan.CoverageExcluded == CoverageFilters.Excluded)) {
    return false;
  }
  const U64 FetchTotal = ANALYSIS_GetTotalFetchCount();
  // MayKeep was judged with the checks of the data ranges at work, and these do nothing at a total
  // of 0, so the stored answers do not fit this case.
  if (FetchTotal == 0) return false;
  const U64 LogPos = ANALYSIS_GetChangeLogPos();
  std::vector<CP_PLAN_ENTRY>& Entries = Plan.Entries;
  // The rows whose figures are computed again: those that cannot keep their figures (marked
  // so since the last refresh) and those whose counters changed. Their load and that of
  // every row with fetches follow the total: all these are visited, in the order of the
  // tree, with the files that hold them. The rest keep everything; their coverage still
  // counts for the maxima.
  Plan.MarkChanged(Changes);
  float KeptInstCoverage = 0;
  float KeptSrcCoverage = 0;
  const auto Keep = [&](const CP_PLAN_ENTRY& e) {
    if (e.CoverageExcluded) return;
    KeptInstCoverage = std::max(KeptInstCoverage, e.InstCoverage);
    KeptSrcCoverage = std::max(KeptSrcCoverage, e.SrcCoverage);
  };
  std::vector<size_t>& Visits = RefreshVisits;
  Visits.clear();
  for (size_t i = 0; i < Entries.size();) {
    CP_PLAN_ENTRY& e = Entries[i];
    if (!e.IsFile) {
      e.Visited = e.Changed || e.HasFetches;
      e.Visited ? Visits.push_back(i) : Keep(e);
      ++i;
      continue;
    }
    // The file goes in ahead of its rows, before it is known whether any is visited, because the
    // later steps expect that order. If it turns out not to be needed it is the last entry and is
    // taken back below.
    Visits.push_back(i);
    const size_t FirstChild = Visits.size();
    e.Changed = false;
    for (size_t k = i + 1; k < e.ChildEnd; ++k) {
      CP_PLAN_ENTRY& c = Entries[k];
      c.Visited = c.Changed || c.HasFetches;
      c.Visited ? Visits.push_back(k) : Keep(c);
      e.Changed = e.Changed || c.Changed;
    }
    e.Visited = e.HasFetches || Visits.size() > FirstChild;
    if (!e.Visited) {
      Visits.pop_back();
      Keep(e);
    }
    i = e.ChildEnd;
  }
  // Where most rows are visited the whole walk costs less; the plan is made again once a
  // whole walk finds few rows changed.
  if (Visits.size() * 4 > Entries.size() * 3) {
    // More than three quarters are visited: of 100 entries, 75 still go by the plan and 76 do not.
    Plan.IsValid = false;
    return false;
  }
  // The figures before of the rows visited, each followed by those of its descendants.
  RefreshBefore.clear();
  for (size_t i : Visits) {
    CP_PLAN_ENTRY& e = Entries[i];
    // Positions count statistics blocks, two for each item. A file stores only its own two, since
    // its visited rows are entries with positions of their own.
    e.BeforePos = RefreshBefore.size();
    RefreshBefore.push_back(e.pItem->Stats[0]);
    RefreshBefore.push_back(e.pItem->Stats[1]);
    if (!e.IsFile) CollectStats(*e.pItem, &RefreshBefore);
  }
  // The data ranges' fetches: the rows not walked again did not change theirs.
  U64 DataSum = CP_GetDataRangeFetches(Root, &Changes);
  for (size_t i : Plan.Files) {
    CP_PLAN_ENTRY& e = Entries[i];
    e.DataSum = CP_GetDataRangeFetches(*e.pItem, &Changes);
    DataSum += e.DataSum;
  }
  for (size_t i : Visits) {
    CP_PLAN_ENTRY& e = Entries[i];
    if (e.IsFile || !e.Changed) continue;
    const U64 n = CP_SumDataRangeFetches(*e.pItem, &Changes);
    // The difference is unsigned and may wrap, yet the sum comes out right: a total of 500 and a
    // row going from 80 to 50 give 470.
    Plan.RowDataSum += n - e.DataSum;
    e.DataSum = n;
  }
  DataRangeFetches = DataSum + Plan.RowDataSum;
  // Calls Row for each row visited and File for each file after its rows, in the order of
  // the visits.
  const auto Walk = [&](const auto& Row, const auto& File) {
    for (size_t v = 0; v < Visits.size();) {
      CP_PLAN_ENTRY& e = Entries[Visits[v++]];
      if (!e.IsFile) {
        Row(e);
        continue;
      }
      while (v < Visits.size() && Visits[v] < e.ChildEnd) Row(Entries[Visits[v++]]);
      File(e);
    }
  };
  // The figures in the order of the whole walk (a file after its rows, the root last); a
  // row walked again may still keep its figures, as in the whole walk.
  IsRefreshing = true;
  IsUsingChanges = true;
  // Makes each ComputeStats call below look like a part of one larger walk. At depth 0 each row
  // would read the fetch total again and could work with a different one.
  StatsWalkDepth = 1;
  WalkFetchTotal = FetchTotal;
  Walk(
      [&](CP_PLAN_ENTRY& e) {
        if (e.Changed) {
          ComputeStats(*e.pItem, kBothBlocks);
        } else {
          // Its counters did not change; it is visited because its load follows the total. The
          // mark lets ComputeLoad take its short way if the row has no fetches.
          e.pItem->IsIdle = true;
        }
      },
      [&](CP_PLAN_ENTRY& e) {
        if (e.Changed) ComputeOwnStats(*e.pItem);
      });
  // The root adds up kept and newly computed rows alike, so it comes after all of them, and its
  // new fetch count is what the loads below divide by.
  ComputeOwnStats(Root);
  StatsWalkDepth = 0;
  ChangeLogPos = LogPos;
  IsChangeLogPosValid = true;
  // The load of the rows visited; the rest keep theirs.
  LoadMax = 0;
  InstCoverageMax = KeptInstCoverage;
  SrcCoverageMax = KeptSrcCoverage;
  Walk(
      [&](CP_PLAN_ENTRY& e) {
        ComputeLoad(*e.pItem, kBothBlocks);
        NoteRefreshedEntry(e);
      },
      [&](CP_PLAN_ENTRY& e) {
        ComputeOwnLoad(*e.pItem);
        NoteRefreshedEntry(e);
      });
  ComputeOwnLoad(Root);
  NoteLoadMaximum(Root);
  IsUsingChanges = false;
  IsRefreshing = false;
  // The notices in the order of the whole walk: below each row, then the rows of its
  // parent, the root's rows last.
  std::vector<int> RootRows;
  std::vector<int> FileRows;
  // Telling the views runs code that may change the rows and thereby drop the plan; the loop then
  // ends instead of following its pointers further.
  for (size_t v = 0; v < Visits.size() && Plan.IsValid;) {
    const CP_PLAN_ENTRY& e = Entries[Visits[v++]];
    TellChangedEntry(e, &RootRows);
    if (!e.IsFile) continue;
    FileRows.clear();
    while (v < Visits.size() && Visits[v] < e.ChildEnd) TellChangedEntry(Entries[Visits[v++]], &FileRows);
    if (!FileRows.empty()) TellChangedRows(*e.pItem, FileRows);
  }
  if (!RootRows.empty()) TellChangedRows(Root, RootRows);
  TellChanges();
  return true;
}

void CCodeProfileDataModel::TellChangedEntry(const CP_PLAN_ENTRY& e, std::vector<int>* pRows) {
  if (!e.Visited) return;
  // The item's own two blocks, then those of its descendants. With BeforePos 10 and two children
  // without children of their own, 10 and 11 are the item's and 12 to 15 the children's.
  size_t Pos = e.BeforePos;
  const CP_ITEM& Item = *e.pItem;
  if (!SameStats(RefreshBefore[Pos], Item.Stats[0]) || !SameStats(RefreshBefore[Pos + 1], Item.Stats[1])) {
    pRows->push_back(Item.Row);
  }
  Pos += 2;
  if (!e.IsFile) NotifyChangedRows(*e.pItem, RefreshBefore, &Pos);
}

void CCodeProfileDataModel::NotifyChangedRows(CP_ITEM& Parent, const std::vector<CP_STATS>& Before, size_t* pPos) {
  // In the order of the collection: an item, then the items below it.
  std::vector<int> Rows;
  const int n = static_cast<int>(Parent.Children.size());
  for (int Row = 0; Row < n; ++Row) {
    CP_ITEM& c = *Parent.Children[static_cast<size_t>(Row)];
    const size_t k = *pPos;
    *pPos += 2;
    // An item for which no earlier figures were stored counts as changed.
    if (k + 1 >= Before.size() || !SameStats(Before[k], c.Stats[0]) || !SameStats(Before[k + 1], c.Stats[1])) {
      Rows.push_back(Row);
      ++RowsChanged;
    }
    NotifyChangedRows(c, Before, pPos);
  }
  if (!Rows.empty()) TellChangedRows(Parent, Rows);
}

void CCodeProfileDataModel::UpdateMaxima(CP_ITEM& Item) {
  UpdateCoverageMaxima(Item, true);
  NoteLoadMaximum(Item);
}

// Looks at the given item and not below it. For Root with filtered fetches the value is 100, so
// the load bars are then scaled on 100 percent.
void CCodeProfileDataModel::NoteLoadMaximum(CP_ITEM& Item) {
  if (!IsExcluded(Item, CPFK_LOAD)) LoadMax = std::max(LoadMax, Item.Stats[1].LoadPercent);
}

// Takes in items of every depth, so one fully covered line is enough to bring the maximum for
// source coverage to 100.
void CCodeProfileDataModel::UpdateCoverageMaxima(CP_ITEM& Item, bool SkipExcluded) {
  for (auto& c : Item.Children) UpdateCoverageMaxima(*c, SkipExcluded);
  NoteCoverageMaxima(Item, SkipExcluded);
}

void CCodeProfileDataModel::NoteCoverageMaxima(CP_ITEM& Item, bool SkipExcluded) {
  if (SkipExcluded && IsExcluded(Item, CPFK_COVERAGE)) return;
  InstCoverageMax = std::max(InstCoverageMax, Item.Stats[1].InstCoveragePercent);
  SrcCoverageMax = std::max(SrcCoverageMax, Item.Stats[1].SrcCoveragePercent);
}

// ---------------------------------------------------------------------------------------
// Filters

void CCodeProfileDataModel::RecomputeAfterFilters(bool Counts) {
  if (Counts) {
    // The counts come first because the percentages and the checks that follow use them.
    ComputeCounts(Root, 1, 0);
    ComputeCounts(Root, 0, 0);
  }
  for (int Block : {0, 1}) ComputeStats(Root, Block);
  for (int Block : {0, 1}) {
    for (auto& c : Root.Children) ComputeLoad(*c, Block);
    Root.Stats[Block].RunCount = Root.GetRunCount();
    ComputeItemLoad(Root, Block);
  }
  LoadMax = InstCoverageMax = SrcCoverageMax = 0;
  UpdateMaxima(Root);
  KeepOrder();
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

void CCodeProfileDataModel::AddFilters(const QStringList& Patterns, int Include, int Kind) {
  CP_FILTER_SET& Set = Kind == CPFK_LOAD ? LoadFilters : CoverageFilters;
  for (const QString& p : Patterns) {
    // "*" matches all items, so what the earlier patterns decided no longer matters and they are
    // dropped.
    if (p == QLatin1String("*")) Set.Filters.clear();
    Set.Filters.append(CP_FILTER{p, ~0ull, Include});
  }
  // The whole list runs again in its order, so for an item that two patterns match the later one
  // decides: excluding "*" and then including "main" leaves main in.
  ApplyFilters(Set);
  // Only the coverage exclusions enter into the filtered counts, so load filters leave the counts
  // as they are.
  RecomputeAfterFilters(Kind == CPFK_COVERAGE);
}

void CCodeProfileDataModel::ApplyFilters(CP_ITEM& Top, CP_FILTER_SET& Set) {
  // Events processed between filters may come back here (a command typed meanwhile):
  // the tree is not walked twice at once.
  if (IsApplyingFilters || Set.Filters.isEmpty()) return;
  IsApplyingFilters = true;
  CStatusBar* pBar = CStatusBar::GetInstance();
  if (pBar) {
    pBar->SetProgressMessage(QStringLiteral("Applying code profile filters..."));
    pBar->StartProgress(0, static_cast<int>(Set.Filters.size()));
  }
  // A copy, because the set's own list may change while events are processed between two filters.
  const QList<CP_FILTER> Filters = Set.Filters;
  for (qsizetype i = 0; i < Filters.size(); ++i) {
    CP_FILTER f = Filters[i];
    if (pBar) pBar->SetProgressValue(static_cast<int>(i + 1));
    U64 a = ~0ull;
    if (!ReadHex(f.Pattern, &a)) {
      // A failed ReadHex may have written 0, which would pass for an address; ~0 means that the
      // pattern has none.
      a = ~0ull;
      const CSrcLoc Loc = CSrcLoc::FromDescriptor(f.Pattern, false);
      if (Loc.IsValid() && Loc.Fourth == 0) {
        ELFWRAP_LOCK();
        a = ELFWRAP_GetSrcLocAddr(Loc);
      }
    }
    f.Address = a;
    // The list may have become shorter than the copy that the loop runs over.
    if (i < Set.Filters.size()) Set.Filters[i].Address = a;
    ApplyFilter(Top, f, Set, 0);
  }
  if (pBar) pBar->EndProgress();
  Top.UpdateChildLinks();
  IsApplyingFilters = false;
  // An ordering put off during the walk is made up for now that no loop runs over the children any
  // longer.
  if (IsOrderPending) {
    IsOrderPending = false;
    KeepOrder();
  }
}

void CCodeProfileDataModel::ApplyFilter(CP_ITEM& Item, const CP_FILTER& Filter, CP_FILTER_SET& Set, U64 Depth) {
  if (Depth > CP_MAX_DEPTH) return;
  // With an address known, functions that do not contain it are left out together with everything
  // below them. For 0x1000 a function from 0x800 to 0xFFF is skipped. Other types are still looked
  // through.
  if (Filter.Address != ~0ull && Item.Type == CPI_FUNCTION &&
      !(Filter.Address >= Item.Start && Filter.Address < Item.GetEnd())) {
    return;
  }
  if (Item.Type != CPI_ROOT && Item.Type != CPI_NONE && Matches(Item.GetText(), Filter.Pattern)) {
    if (Filter.Include) {
      Item.RemoveFromSet(Set.Excluded, 0);
    } else {
      Item.AddToSet(Set.Excluded, 0);
    }
  }
  // The children are tried whether the item matched or not, since a line can match where its
  // function does not.
  for (size_t k = 0; k < Item.Children.size(); ++k) ApplyFilter(*Item.Children[k], Filter, Set, Depth + k + 1);
}

// Patterns and excluded keys both go. The filtered counts have to be taken again before the
// statistics, as excluded items stood at 0 in them.
void CCodeProfileDataModel::RemoveAllFilters() {
  LoadFilters = CP_FILTER_SET();
  CoverageFilters = CP_FILTER_SET();
  ComputeCounts(Root, 1, 0);
  ComputeCounts(Root, 0, 0);
  UpdateStatistics(Root);
}

// The sets bring their excluded keys along, so the patterns are not run again; only the figures
// follow the new exclusions.
void CCodeProfileDataModel::SetFilterSets(const CP_FILTER_SET& Load, const CP_FILTER_SET& Coverage) {
  LoadFilters = Load;
  CoverageFilters = Coverage;
  RecomputeAfterFilters(true);
}

// Returns copies under a root of their own, independent of this tree. The search stops at the
// topmost excluded item, whose copy already holds everything below it.
std::unique_ptr<CP_ITEM> CCodeProfileDataModel::GetExcludedItems(int Kind) {
  auto pTop = std::make_unique<CP_ITEM>();
  pTop->Type = CPI_ROOT;
  const CP_KEY_SET& Set = GetFilterSet(Kind).Excluded;
  std::vector<std::unique_ptr<CP_ITEM>> Found;
  std::function<void(CP_ITEM&)> Collect = [&](CP_ITEM& Item) {
    if (Item.Type != CPI_ROOT && Item.Type != CPI_UNACCOUNTED && Item.Type != CPI_NONE && Item.IsInSet(Set)) {
      Found.push_back(CopyItem(Item));
      return;
    }
    if (Item.Type == CPI_ROOT || Item.HasValidChildren()) {
      for (CP_ITEM* c : InBuildOrder(Item)) Collect(*c);
    }
  };
  Collect(Root);
  // The reversal together with the stable sort puts files and functions of equal name in the
  // opposite of the order found. Lines and instructions are turned back further down: 1, 2, 3
  // becomes 3, 2, 1 and then 1, 2, 3 again.
  std::reverse(Found.begin(), Found.end());
  std::stable_sort(Found.begin(), Found.end(), [](const auto& a, const auto& b) {
    const int oa = ExcludedOrder(a->Type);
    const int ob = ExcludedOrder(b->Type);
    if (oa != ob) return oa < ob;
    if (oa <= 1) return a->Name.toLower() < b->Name.toLower();
    return false;
  });
  // Lines and instructions keep the order in which they were found.
  auto Mid = std::find_if(Found.begin(), Found.end(), [](const auto& p) { return ExcludedOrder(p->Type) >= 2; });
  for (auto It = Mid; It != Found.end();) {
    // Each group is turned by itself; one reversal over the whole rest would put instructions
    // before lines.
    auto Next = std::find_if(It, Found.end(), [&](const auto& p) { return ExcludedOrder(p->Type) != ExcludedOrder((*It)->Type); });
    std::reverse(It, Next);
    It = Next;
  }
  pTop->Children = std::move(Found);
  pTop->UpdateChildLinks();
  pTop->NumberChildren();
  return pTop;
}

// Excludes the item from whatever still includes it, and includes it again only if both load and
// coverage had excluded it. A mixed state thus becomes excluded in both. The text and both states
// are read before the first command runs, as that changes them.
void CCodeProfileDataModel::ToggleCurrentItemExclusion() {
  CP_ITEM& Item = ItemOrEmpty(GetCurrentIndex());
  if (!Item.IsValid()) return;
  const QString sText = Item.GetText();
  const bool InLoad = !IsExcluded(Item, CPFK_LOAD);
  const bool InCov = !IsExcluded(Item, CPFK_COVERAGE);
  if (InLoad) CP_RunCommand(ID_CP_PROFILE_EXCLUDE, sText);
  if (InCov) CP_RunCommand(ID_CP_COVERAGE_EXCLUDE, sText);
  if (InLoad || InCov) return;
  CP_RunCommand(ID_CP_PROFILE_INCLUDE, sText);
  CP_RunCommand(ID_CP_COVERAGE_INCLUDE, sText);
}

// The change is made by a command with the item's text as pattern, so other items with a matching
// text change with it. The load column acts on the load exclusions, any other column on those of
// the coverage.
void CCodeProfileDataModel::ToggleColumnExclusion(const QModelIndex& Index) {
  CP_ITEM& Item = ItemOrEmpty(Index);
  const QString sText = Item.GetText();
  if (Index.column() == CPCOL_LOAD) {
    CP_RunCommand(IsExcluded(Item, CPFK_LOAD) ? ID_CP_PROFILE_INCLUDE : ID_CP_PROFILE_EXCLUDE, sText);
  } else {
    CP_RunCommand(IsExcluded(Item, CPFK_COVERAGE) ? ID_CP_COVERAGE_INCLUDE : ID_CP_COVERAGE_EXCLUDE, sText);
  }
}

// ---------------------------------------------------------------------------------------
// Columns

QString CCodeProfileDataModel::GetNameText(CP_ITEM& Item) {
  if (Item.Type == CPI_INST && !Item.TextResolved) {
    QString sText = ANALYSIS_GetDisasmText(Item.Start);
    // An empty text may just mean that the instruction was not disassembled yet, so its function
    // is disassembled and the text asked for once more.
    if (sText.isEmpty() && !ANALYSIS_HasDisasmText(Item.Start)) {
      if (ANALYSIS_DisasmFunctionAt(Item.Start) != 0) ANALYSIS_GetInstSize(Item.Start);
      sText = ANALYSIS_GetDisasmText(Item.Start);
    }
    if (!sText.isEmpty()) {
      sText.replace(QLatin1Char('\t'), QLatin1Char(' '));
      // Longest runs first, so that they shrink to one blank: seven become three at n = 5 and one
      // at n = 3.
      for (int n = 5; n >= 2; --n) sText.replace(QString(n, QLatin1Char(' ')), QStringLiteral(" "));
      Item.Name = CP_FormatAddr(Item.Start, false, true) + QStringLiteral("  ") + sText.trimmed();
      // Set only with a text in hand; until then the item keeps its former name and later calls
      // try again. The new name makes the parent's ranks by name out of date.
      Item.TextResolved = 1;
      if (Item.Parent) Item.Parent->HasNameRanks = false;
    }
  } else if (Item.Type == CPI_LINE && !Item.TextResolved) {
    Item.SrcLoc.GetDocumentLines(true);
    QString sLine = Item.SrcLoc.GetLineText();
    sLine.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    sLine = sLine.trimmed();
    if (!sLine.isEmpty()) {
      // The blank after the colon is where the cell's delegate splits number and text, so it has
      // to stay the first blank.
      Item.Name = TEXT_FormatUInt(Item.SrcLoc.Line, true) + QStringLiteral(": ") + sLine;
      Item.TextResolved = 1;
      if (Item.Parent) Item.Parent->HasNameRanks = false;
    }
  }
  return Item.Name;
}

QString CCodeProfileDataModel::GetRunCountText(const CP_ITEM& Item) {
  // A row without address and ranges has no place to count at; the row for code without source is
  // exempt and shows its count.
  if (!Item.HasAddress() && Item.Ranges.isEmpty() && Item.Type != CPI_NO_SOURCE) return QStringLiteral("N/A");
  return TEXT_FormatUInt64(Item.Stats[0].RunCount, true);
}

// Coverage and load come from the filtered block and are left empty for excluded items. Run count
// and fetch count are unfiltered and stay visible whatever is excluded. N/A stands for nothing to
// count, as against 0 percent of something.
QString CCodeProfileDataModel::GetCellText(CP_ITEM& Item, int Column) const {
  const CP_STATS& f = Item.Stats[1];
  switch (Column) {
    case CPCOL_FUNCTION: return GetNameText(Item);
    case CPCOL_SRC_COVERAGE:
      if (IsExcluded(Item, CPFK_COVERAGE)) return QString();
      if (f.LineCount == 0) return QStringLiteral("  N/A");
      return TEXT_FormatPercent(f.SrcCoveragePercent, 1) + QStringLiteral(" (") +
             TEXT_FormatUInt64(f.CoveredLineCount, true) + QLatin1Char('/') + TEXT_FormatUInt(f.LineCount, true) +
             QLatin1Char(')');
    case CPCOL_INST_COVERAGE:
      if (IsExcluded(Item, CPFK_COVERAGE)) return QString();
      if (f.InstCount == 0) return QStringLiteral("  N/A");
      return TEXT_FormatPercent(f.InstCoveragePercent, 1) + QStringLiteral(" (") +
             TEXT_FormatUInt64(f.CoveredInstCount, true) + QLatin1Char('/') + TEXT_FormatUInt(f.InstCount, true) +
             QLatin1Char(')');
    case CPCOL_RUN_COUNT: return GetRunCountText(Item);
    case CPCOL_FETCH_COUNT: return TEXT_FormatUInt64(Item.Stats[0].FetchCount, true);
    case CPCOL_LOAD:
      if (IsExcluded(Item, CPFK_LOAD)) return QString();
      return TEXT_FormatPercent(f.LoadPercent, 2);
    default: return QString();
  }
}

QVariant CCodeProfileDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
    static const char* const s_aHeaders[CPCOL_COUNT] = {"Function",    "Source Coverage", "Inst. Coverage",
                                                        "Run Count",   "Fetch Count",     "Load"};
    if (Section >= 0 && Section < CPCOL_COUNT) return QLatin1String(s_aHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CCodeProfileDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if ((Index.column() == CPCOL_INST_COVERAGE || Index.column() == CPCOL_LOAD) && ItemOrEmpty(Index).IsValid()) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

// Value is not read: the new state is the opposite of what the exclusion sets say, and the command
// run by the toggle carries it out.
bool CCodeProfileDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if ((flags(Index) & Qt::ItemIsUserCheckable) && ItemOrEmpty(Index).IsValid()) {
    ToggleColumnExclusion(Index);
    return true;
  }
  return CTableModel::setData(Index, Value, Role);
}

// The bar's length is relative to the largest value of the column, or to 100 while there is none:
// 20 percent coverage with a maximum of 40 fills half the cell. Excluded items get no bar.
QVariant CCodeProfileDataModel::BarBrush(const QModelIndex& Index, CP_ITEM& Item, int Column) const {
  CModelViewWindow* pWindow = GetWindow();
  if (!pWindow) return QVariant();
  const CP_STATS& f = Item.Stats[1];
  float Frac = 0;
  if (Column == CPCOL_INST_COVERAGE) {
    if (!IsExcluded(Item, CPFK_COVERAGE)) Frac = f.InstCoveragePercent / (InstCoverageMax != 0 ? InstCoverageMax : 100.0f);
  } else if (Column == CPCOL_SRC_COVERAGE) {
    if (!IsExcluded(Item, CPFK_COVERAGE)) Frac = f.SrcCoveragePercent / (SrcCoverageMax > 0 ? SrcCoverageMax : 100.0f);
  } else {
    if (!IsExcluded(Item, CPFK_LOAD)) Frac = f.LoadPercent / (LoadMax > 0 ? LoadMax : 100.0f);
  }
  Frac = Frac <= 0 ? 0 : std::min(Frac, 1.0f);
  QColor Bar = GUI_GetColor(COLOR_PROGRESS_BAR_PROGRESS);
  QColor Back = GUI_GetBaseColor();
  const bool Checkable = Column == CPCOL_INST_COVERAGE || Column == CPCOL_LOAD;
  // The two columns with a check box pass its width along, the others 0.
  const int Indicator = (Checkable && QApplication::style()) ? QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth) : 0;
  (void)kRoleCheckIndicatorWidth;
  // In the coverage columns the items that reach the maximum stand out by a stronger colour: a
  // saturation of 100 becomes 250, and values above 102 end at 255.
  if (Column != CPCOL_LOAD && std::fabs(Frac - 1.0f) < 1e-15f) {
    int h = 0, s = 0, v = 0;
    Bar.getHsv(&h, &s, &v);
    Bar.setHsv(h, std::min(255, static_cast<int>(s * 2.5)), v, 255);
  }
  // A selected row keeps its selection colours: the bar a shade of the selection colour
  // that the selected text reads on, whatever the style's colours.
  if (pWindow->IsItemSelected(pWindow->MapFromSource(Index))) {
    Back = GetBackground(Index).value<QColor>();
    Bar = GUI_GetBarColorUnderText(Back, GetForeground(Index).value<QColor>());
  }
  return GUI_MakeGradientBrush(Indicator, pWindow->GetColumnWidth(Column), Frac, Bar.rgba(), Back.rgba(), Back.rgba());
}

bool CCodeProfileDataModel::IsSortedDescending() const {
  return GetWindow() && GetWindow()->GetSortOrder() == Qt::DescendingOrder;
}

bool CCodeProfileDataModel::ReadSortValue(CP_ITEM& Item, int Column, bool Descending, double* pValue) const {
  if (Column == CPCOL_FUNCTION) {
    if (Item.Type == CPI_LINE) {
      *pValue = Descending ? 2147483647.0 - Item.SrcLoc.Line : static_cast<double>(Item.SrcLoc.Line);
      return true;
    }
    if (Item.Type == CPI_INST) {
      *pValue = static_cast<double>(Descending ? ~Item.Start : Item.Start);
      return true;
    }
    return false;
  }
  const CP_STATS& s = Item.Stats[(Options & CPMF_USE_FILTERED) ? 1 : 0];
  switch (Column) {
    case CPCOL_SRC_COVERAGE: *pValue = static_cast<double>(s.SrcCoveragePercent); return true;
    case CPCOL_INST_COVERAGE: *pValue = static_cast<double>(s.InstCoveragePercent); return true;
    case CPCOL_RUN_COUNT: *pValue = static_cast<double>(s.RunCount); return true;
    case CPCOL_FETCH_COUNT: *pValue = static_cast<double>(s.FetchCount); return true;
    case CPCOL_LOAD: *pValue = static_cast<double>(s.LoadPercent); return true;
    default: return false;
  }
}

bool CCodeProfileDataModel::ReadSortValue2(const CP_ITEM& Item, int Column, double* pValue) const {
  const bool NoLineInfoRow = Item.Type == CPI_NO_LINE_INFO;
  // Negative values lie below any count, so with equal first values the special rows fall into a
  // fixed order among themselves. The instruction coverage column uses the instruction count for
  // them as well.
  const int Special = Item.Type == CPI_UNACCOUNTED ? -4 : Item.Type == CPI_NO_SOURCE ? -3 : NoLineInfoRow ? -2 : 0;
  const CP_STATS& s = Item.Stats[(Options & CPMF_USE_FILTERED) ? 1 : 0];
  if (Column == CPCOL_INST_COVERAGE) {
    *pValue = static_cast<double>(s.InstCount);
  } else if (Special != 0) {
    *pValue = static_cast<double>(Special);
  } else if (Column == CPCOL_SRC_COVERAGE) {
    *pValue = static_cast<double>(s.LineCount);
  } else {
    return false;
  }
  return true;
}

// With sorting by filtered figures, excluded items stay out in the columns where their cell is
// empty. Lines and instructions take part all the same.
bool CCodeProfileDataModel::TakesPartInSorting(CP_ITEM& Item, int Column) const {
  if (!Item.IsValid()) return false;
  if (Column == CPCOL_FUNCTION && (Item.Type == CPI_UNACCOUNTED || Item.Type == CPI_NO_SOURCE)) return false;
  if ((Options & CPMF_USE_FILTERED) && Item.Type != CPI_LINE && Item.Type != CPI_INST) {
    if (Column == CPCOL_LOAD && IsExcluded(Item, CPFK_LOAD)) return false;
    if ((Column == CPCOL_SRC_COVERAGE || Column == CPCOL_INST_COVERAGE) && IsExcluded(Item, CPFK_COVERAGE)) return false;
  }
  return true;
}

// The first switch answers roles that need no valid item. After the validity test the second one
// fills v, and whatever is still unset at the end goes to the base model.
QVariant CCodeProfileDataModel::data(const QModelIndex& Index, int Role) const {
  CP_ITEM& Item = ItemOrEmpty(Index);
  const int Column = Index.column();
  QVariant v;
  switch (Role) {
    case Qt::TextAlignmentRole:
      return static_cast<int>(Qt::AlignVCenter |
                              ((Column == CPCOL_RUN_COUNT || Column == CPCOL_FETCH_COUNT) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
      if (GetWindow()) return GetWindow()->GetColumnFont(Item.Type == CPI_INST ? CPCOL_LOAD : Column);
      return GUI_GetFont(FONT_ITEM_NAME);
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    case ITEM_ROLE_RESIZE_ON_EXPAND:
    case ITEM_ROLE_RESIZE_ON_COLLAPSE: return false;
    case ITEM_ROLE_SORT_FIRST: return TakesPartInSorting(Item, Column);
    default: break;
  }
  if (!Item.IsValid()) return CTableModel::data(Index, Role);
  switch (Role) {
    case Qt::DisplayRole: v = GetCellText(Item, Column); break;
    case Qt::DecorationRole:
      if (Column == CPCOL_FUNCTION) {
        QString sIcon;
        switch (Item.Type) {
          case CPI_FUNCTION:
          case CPI_INLINED_FUNCTION: sIcon = QStringLiteral("function-single.png"); break;
          case CPI_SOURCE_FILE: {
            ELFWRAP_LOCK();
            sIcon = ELFWRAP_GetSrcFileAddrRange(static_cast<U32>(Item.FileId)).Size ? QStringLiteral("document-binary.png")
                                                                                     : QStringLiteral("document-empty.png");
            break;
          }
          case CPI_LINE:
            sIcon = Item.SrcLoc.Line ? QStringLiteral("document-attribute-c.png") : QStringLiteral("document-empty.png");
            break;
          case CPI_INST:
            if (!Item.Parent || !Item.Parent->IsValid()) sIcon = QStringLiteral("document-block.png");
            break;
          case CPI_NO_SOURCE:
          case CPI_NO_LINE_INFO: sIcon = QStringLiteral("document-empty.png"); break;
          default: break;
        }
        if (!sIcon.isEmpty()) v = GUI_GetIcon(sIcon);
      }
      break;
    case Qt::ToolTipRole:
      // The tooltip is one shared object, so what the last item left in it is cleared before the
      // title is set.
      CToolTip::GetInstance()->Clear();
      CToolTip::GetInstance()->Title = Item.GetText();
      v = GetItemToolTip(Index);
      break;
    case Qt::BackgroundRole:
      if (Column == CPCOL_SRC_COVERAGE || Column == CPCOL_INST_COVERAGE || Column == CPCOL_LOAD) v = BarBrush(Index, Item, Column);
      break;
    case Qt::ForegroundRole:
      if (Column == CPCOL_FUNCTION && Item.Type == CPI_INST) {
        v = GUI_ShiftColor(GUI_GetTextColor(true), 80);
      } else if (Column == CPCOL_FUNCTION && Item.Type == CPI_LINE) {
        // A mark for the item delegate, which recognises this exact colour and draws the line
        // number apart from the source text in the theme's colours.
        v = QColor(0, 0, 1);
      }
      break;
    case Qt::CheckStateRole:
      // The states 0, 1 and 2 agree with Qt's unchecked, partially checked and checked, so a
      // ticked box means included.
      if (Column == CPCOL_LOAD) v = Item.GetCheckState(const_cast<CP_FILTER_SET&>(LoadFilters).Excluded);
      if (Column == CPCOL_INST_COVERAGE) v = Item.GetCheckState(const_cast<CP_FILTER_SET&>(CoverageFilters).Excluded);
      break;
    case ITEM_ROLE_VALUE:
    case ITEM_ROLE_VALUE_2: {
      double Value = 0;
      if (Role == ITEM_ROLE_VALUE ? ReadSortValue(Item, Column, IsSortedDescending(), &Value)
                                  : ReadSortValue2(Item, Column, &Value)) {
        v = Value;
      }
      break;
    }
    default: break;
  }
  // An invalid v means that this model has nothing special to say for the cell, such as the
  // foreground of an ordinary one.
  return v.isValid() ? v : CTableModel::data(Index, Role);
}
