/*
 * Presents the rows of the call graph builder as a tree that Qt views can walk. BuildTopLevel
 * computes a row, copies its figures into an item and adds that item's direct callees; deeper
 * levels follow when BuildGrandchildren or PreparePath runs. Items refer to their function by ELF
 * symbol and find the row again through the builder, so they hold no pointers into the graph.
 * Their figures are copies, which means a row has to be computed before its item is made. Display
 * text and sort keys are derived from those copies on request.
 */
#include "views/profile/CallGraphModel.h"

#include <QSet>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolRelocation.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/Theme.h"
#include "target/CoreProgram.h"

namespace {

// Has the same value as CALLGRAPH_MAX_EVALUATIONS in the builder's header. A row whose evaluation
// count reaches it is reported as aborted, so the two numbers belong together.
constexpr U64 kComputationLimit = 1000000;
// Indexed by CALLGRAPH_COLUMNS, so the order here has to follow the enum.
const char* const aCallGraphHeaders[CGCOL_COUNT] = {"Name",  "Stack Total", "Stack Local", "Code Total",
                                                    "Code Local", "Depth",  "Called From", "Call Site PC"};

// Shared by the whole process and read while children are being built. Items that already exist
// keep their shape until the tree is rebuilt.
bool s_GroupCallees = true;

bool GroupByRootFuncs() { return SYSVAR_GetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS]) != 0; }

// NumCalls counts call sites and not distinct callees: a function that calls one other function
// three times gets 3.
CALLGRAPH_ROW_VALUES ValuesOf(const CALLGRAPH_ROW& r) {
  CALLGRAPH_ROW_VALUES v;
  v.FuncSym = r.FuncSym;
  v.Start = r.Start;
  v.End = r.End;
  v.CodeTotal = r.CodeTotal;
  v.LocalStack = r.LocalStack;
  v.StackTotal = r.StackTotal;
  v.EvalCount = r.EvalCount;
  v.Depth = r.Depth;
  v.Flags = r.Flags;
  v.NumCalls = r.GetNumCalls();
  return v;
}

// Negative means unknown, while 0 is a real result and is printed as a number.
QString StackNumber(I32 Value) { return Value < 0 ? QStringLiteral("N/A") : TEXT_FormatInt(Value, true); }

bool HasLimitMark(const CALLGRAPH_ITEM& Item) { return Item.Row.EvalCount >= kComputationLimit; }

}  // namespace

void CALLGRAPH_SetGroupCallees(bool On) { s_GroupCallees = On; }

bool CALLGRAPH_GetGroupCallees() { return s_GroupCallees; }

CCallGraphDataModel::CCallGraphDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {
  setObjectName(QStringLiteral("CallGraphDataModel"));
}

CCallGraphDataModel::~CCallGraphDataModel() = default;

// The pointer is the one index() and parent() put in, so this takes indexes of this model and not
// those of a proxy on top of it. It dangles once the tree has been reset.
CALLGRAPH_ITEM* CCallGraphDataModel::ItemOf(const QModelIndex& Index) {
  return Index.isValid() ? static_cast<CALLGRAPH_ITEM*>(Index.internalPointer()) : nullptr;
}

// Looks the row up again on each call. Recursion items and unknown targets carry symbol -1 and so
// have no row.
I32 CCallGraphDataModel::RowOf(const CALLGRAPH_ITEM* pItem) {
  return pItem ? CALLGRAPH_GetSymRow(pItem->Row.FuncSym) : -1;
}

CALLGRAPH_ITEM* CCallGraphDataModel::GetTopLevelItem(int Pos) const {
  return Pos >= 0 && Pos < GetNumTopLevelItems() ? TopLevel[static_cast<size_t>(Pos)].get() : nullptr;
}

// Linear search. When the top level holds just the root functions, a function that others call is
// not found here.
CALLGRAPH_ITEM* CCallGraphDataModel::FindTopLevelRow(I32 Row) const {
  for (const auto& p : TopLevel) {
    if (RowOf(p.get()) == Row) return p.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Qt model

QModelIndex CCallGraphDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= CGCOL_COUNT) return QModelIndex();
  if (!Parent.isValid()) {
    CALLGRAPH_ITEM* p = GetTopLevelItem(Row);
    return p ? createIndex(Row, Column, p) : QModelIndex();
  }
  CALLGRAPH_ITEM* pParent = ItemOf(Parent);
  if (!pParent || Row >= static_cast<int>(pParent->Children.size())) return QModelIndex();
  // The index carries the item's address. Items are owned through unique_ptr, so moving or growing
  // the vector that holds them does not change that address.
  return createIndex(Row, Column, pParent->Children[static_cast<size_t>(Row)].get());
}

QModelIndex CCallGraphDataModel::parent(const QModelIndex& Index) const {
  const CALLGRAPH_ITEM* pItem = ItemOf(Index);
  if (!pItem || !pItem->pParent) return QModelIndex();
  // Uses the position stored in the parent instead of searching for it, so Position must equal the
  // item's place in its list. The column is 0 because children hang below the first column.
  return createIndex(pItem->pParent->Position, 0, pItem->pParent);
}

int CCallGraphDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return GetNumTopLevelItems();
  const CALLGRAPH_ITEM* pItem = ItemOf(Parent);
  return (pItem && Parent.column() == 0) ? static_cast<int>(pItem->Children.size()) : 0;
}

int CCallGraphDataModel::columnCount(const QModelIndex&) const { return CGCOL_COUNT; }

// For an item this reports children that have been built, not calls that exist. A visible item
// whose children were not built yet would show no expand arrow, which is why building runs a level
// ahead.
bool CCallGraphDataModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return true;
  const CALLGRAPH_ITEM* pItem = ItemOf(Parent);
  return pItem && Parent.column() == 0 && !pItem->Children.empty();
}

// A function without calls has its local stack as total. A flag makes the total a lower bound: 48
// with an unknown call below shows as "48+", and 0 with a flag shows as "N/A" because nothing is
// known.
QString CCallGraphDataModel::StackText(const CALLGRAPH_ITEM& Item, bool Total) {
  const CALLGRAPH_ROW_VALUES& r = Item.Row;
  if (!Total || r.NumCalls == 0) return StackNumber(r.LocalStack);
  if (r.Flags == 0) return TEXT_FormatInt64(r.StackTotal, true);
  return r.StackTotal >= 1 ? TEXT_FormatInt64(r.StackTotal, true) + QLatin1Char('+') : QStringLiteral("N/A");
}

// Same scheme as StackText, with the size of the code range as local value: start 0x100 and end
// 0x140 give 64. A total of 200 with any flag set becomes "200+".
QString CCallGraphDataModel::CodeText(const CALLGRAPH_ITEM& Item, bool Total) {
  const CALLGRAPH_ROW_VALUES& r = Item.Row;
  if (!Total || r.NumCalls == 0) return TEXT_FormatUInt64(r.End - r.Start, true);
  if (r.Flags == 0) return TEXT_FormatUInt64(r.CodeTotal, true);
  return r.CodeTotal != 0 ? TEXT_FormatUInt64(r.CodeTotal, true) + QLatin1Char('+') : QStringLiteral("N/A");
}

// Depth 3 with a cut cycle and an unknown call gives "3 + R + FP". At depth 0 the marks are
// dropped, and an unknown local stack has no mark at any depth.
QString CCallGraphDataModel::DepthText(const CALLGRAPH_ITEM& Item) {
  const CALLGRAPH_ROW_VALUES& r = Item.Row;
  QString s = QString::number(r.Depth);
  if (r.Depth != 0) {
    if (r.Flags & CALLGRAPH_FLAG_RECURSION) s += QStringLiteral(" + R");
    if (r.Flags & CALLGRAPH_FLAG_UNKNOWN_CALL) s += QStringLiteral(" + FP");
    if (r.Flags & CALLGRAPH_FLAG_DEPTH_LIMIT) s += QStringLiteral(" + ?");
  }
  return s;
}

QString CCallGraphDataModel::CalledFromText(const CALLGRAPH_ITEM& Item) {
  QStringList Texts;
  for (const CSrcLoc& Loc : Item.CalledFrom) Texts << Loc.ToString();
  return Texts.join(QStringLiteral(", "));
}

QString CCallGraphDataModel::CallSitePCText(const CALLGRAPH_ITEM& Item) {
  QStringList Texts;
  // Two hex digits per address byte, so a 4-byte address is padded to 8 digits.
  for (U64 a : Item.CallSites) Texts << TEXT_FormatHex(a, static_cast<int>(CORE_GetAddressSize(a) * 2));
  return Texts.join(QStringLiteral(", "));
}

// Gives numbers where the cells show text, so that 9 sorts before 10. Totals shown as "N/A" get -1
// and sort below a true 0.
QVariant CCallGraphDataModel::SortKey(const CALLGRAPH_ITEM& Item, int Column) const {
  const CALLGRAPH_ROW_VALUES& r = Item.Row;
  const bool WithCalls = r.NumCalls != 0;
  switch (Column) {
    case CGCOL_STACK_TOTAL:
      if (WithCalls) return static_cast<qlonglong>((r.StackTotal < 1 && r.Flags != 0) ? -1 : r.StackTotal);
      return static_cast<qlonglong>(r.LocalStack < 0 ? -1 : r.LocalStack);
    case CGCOL_STACK_LOCAL: return r.LocalStack;
    case CGCOL_CODE_TOTAL:
      if (WithCalls) return (r.CodeTotal == 0 && r.Flags != 0) ? QVariant(-1) : QVariant(static_cast<qulonglong>(r.CodeTotal));
      return static_cast<I32>(r.End - r.Start);
    case CGCOL_CODE_LOCAL: return static_cast<qulonglong>(r.End - r.Start);
    case CGCOL_DEPTH: return static_cast<int>(r.Depth);
    // A grouped item has several call sites and sorts by its first. Top-level items have none and
    // use 0.
    case CGCOL_CALL_SITE_PC: return static_cast<qulonglong>(Item.CallSites.isEmpty() ? 0 : Item.CallSites.first());
    default: return QVariant();
  }
}

QVariant CCallGraphDataModel::data(const QModelIndex& Index, int Role) const {
  const CALLGRAPH_ITEM* pItem = ItemOf(Index);
  if (!pItem) return QVariant();
  const int Col = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      switch (Col) {
        case CGCOL_NAME: return pItem->Name;
        case CGCOL_STACK_TOTAL: return StackText(*pItem, true);
        case CGCOL_STACK_LOCAL: return StackText(*pItem, false);
        case CGCOL_CODE_TOTAL: return CodeText(*pItem, true);
        case CGCOL_CODE_LOCAL: return CodeText(*pItem, false);
        case CGCOL_DEPTH: return DepthText(*pItem);
        case CGCOL_CALLED_FROM: return CalledFromText(*pItem);
        case CGCOL_CALL_SITE_PC: return CallSitePCText(*pItem);
        default: return QVariant();
      }
    case ITEM_ROLE_VALUE:
      if (Col == CGCOL_NAME || Col == CGCOL_CALLED_FROM) return CTableModel::data(Index, Role);
      return SortKey(*pItem, Col);
    case Qt::DecorationRole:
      if (Col == CGCOL_DEPTH && HasLimitMark(*pItem)) {
        // Loaded once on first use, since data() runs again for each cell a view paints.
        static const QIcon s_Icon = GUI_GetIcon(QStringLiteral("exclamation-small.png"));
        return s_Icon;
      }
      return CTableModel::data(Index, Role);
    case Qt::ToolTipRole:
      if (Col != CGCOL_DEPTH) return QString();
      if (HasLimitMark(*pItem)) {
        return QStringLiteral("Stack usage analysis for this function exceeded the computation limit and was aborted "
                              "prematurely");
      }
      return CTableModel::data(Index, Role);
    default: return CTableModel::data(Index, Role);
  }
}

QVariant CCallGraphDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < CGCOL_COUNT) {
    return QString::fromLatin1(aCallGraphHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

void CCallGraphDataModel::Clear() {
  BeginResetModel();
  DropItemKeys();
  // Frees the items inside the reset, when views have been told to drop the indexes that point to
  // them.
  TopLevel.clear();
  endResetModel();
}

// ---------------------------------------------------------------------------------------
// Building

QString CCallGraphDataModel::GetRowName(const CALLGRAPH_ROW& Row) const {
  QString sName;
  if (Row.Start != 0) {
    // The function found there names the row only when it starts within the row: one whose
    // symbol claims a size past its code seems to hold the functions after it.
    const ELF_SYM_HANDLE h = ELFWRAP_GetFuncAtAddr(Row.Start, true);
    // The start is preset to all ones, which lies outside a row's range. For a row from 0x100 to
    // 0x140, a found function that starts at 0x80 is rejected and the ELF symbol name below is
    // used.
    U64 aRange[2] = {~0ull, ~0ull};
    if (h && ELF_GetSymRanges(h, 1, aRange) == 1 && aRange[0] >= Row.Start && aRange[0] < Row.End) {
      sName = ELFWRAP_GetSymName(h, 0);
    }
  }
  if (sName.isEmpty() && Row.FuncSym >= 0) {
    // Functions without debug information (or without code) keep their symbol's name.
    if (const char* s = ELF_GetElfSymName(CALLGRAPH_GetProgramFile(), static_cast<U32>(Row.FuncSym))) {
      sName = QString::fromUtf8(s);
    }
  }
  // May still be empty; MakeItem then supplies a placeholder.
  return sName;
}

// Copies the figures as they are at this moment. A symbol without a row, such as -1 for an unknown
// target, keeps the default values, so its stack shows as "N/A". Position, level and parent are
// left to the caller.
std::unique_ptr<CALLGRAPH_ITEM> CCallGraphDataModel::MakeItem(I32 Sym) const {
  auto pItem = std::make_unique<CALLGRAPH_ITEM>();
  const CALLGRAPH_ROW* pRow = CALLGRAPH_GetRow(CALLGRAPH_GetSymRow(Sym));
  if (pRow) {
    pItem->Row = ValuesOf(*pRow);
    pItem->Loc = ELFWRAP_GetAddrSrcLoc(pRow->Start);
    pItem->Name = GetRowName(*pRow);
  }
  if (pItem->Name.isEmpty()) pItem->Name = QStringLiteral("<fp-call>");
  return pItem;
}

// Stands for a call back to a function that is already on the path. Symbol -1 gives the item no
// row, so BuildChildren stops here and the tree stays finite. The cleared code total and the
// negative local stack show as "N/A".
std::unique_ptr<CALLGRAPH_ITEM> CCallGraphDataModel::MakeRecursionItem(I32 Sym) const {
  std::unique_ptr<CALLGRAPH_ITEM> pItem = MakeItem(Sym);
  pItem->Name += QStringLiteral(" <recursion>");
  pItem->Row.Depth = 0;
  pItem->Row.Flags = CALLGRAPH_FLAG_RECURSION;
  pItem->Row.CodeTotal = 0;
  pItem->Row.LocalStack = -1;
  pItem->Row.FuncSym = -1;
  return pItem;
}

void CCallGraphDataModel::FreeTopLevel() { TopLevel.clear(); }

void CCallGraphDataModel::BuildTopLevel() {
  DropItemKeys();
  BeginResetModel();
  FreeTopLevel();
  const bool RootsOnly = GroupByRootFuncs();
  int NumAborted = 0;
  const I32 NumRows = CALLGRAPH_GetNumRows();
  for (I32 j = 0; j < NumRows; ++j) {
    const CALLGRAPH_ROW* pRow = CALLGRAPH_GetRow(j);
    // In this mode a cycle that no root function reaches does not appear, because each function in
    // it is called by another.
    if (RootsOnly && !pRow->IsRoot) continue;
    // Has to run before MakeItem, which copies the results. The return value can be ignored: -1
    // means the row was the last one computed and its figures are current.
    CALLGRAPH_ComputeRoot(j);
    std::unique_ptr<CALLGRAPH_ITEM> pItem = MakeItem(pRow->FuncSym);
    pItem->Position = static_cast<I32>(TopLevel.size());
    pItem->Level = 0;
    // Children are added without row announcements because the whole model is being reset. They
    // point to the item itself, which does not move when its unique_ptr goes into the list.
    BuildChildren(pItem.get());
    TopLevel.push_back(std::move(pItem));
    if (pRow->EvalCount > kComputationLimit - 1) ++NumAborted;
  }
  if (NumAborted != 0) {
    LogWarning(QStringLiteral("Call Graph analysis of ") + QString::number(NumAborted) +
               QStringLiteral(" function(s) was aborted prematurely at computation limit."));
  }
  endResetModel();
}

namespace {

// Starts with the item itself, so a function that calls itself directly is found too. Relies on
// the parent pointers that SetParents has filled in.
bool IsSymOnPath(const CALLGRAPH_ITEM* pItem, I32 Sym) {
  for (; pItem; pItem = pItem->pParent) {
    if (pItem->Row.FuncSym == Sym) return true;
  }
  return false;
}

// Positions are renumbered together with the parents because parent() builds its indexes from
// both.
void SetParents(CALLGRAPH_ITEM* pItem) {
  for (size_t i = 0; i < pItem->Children.size(); ++i) {
    CALLGRAPH_ITEM* pChild = pItem->Children[i].get();
    pChild->pParent = pItem;
    pChild->Position = static_cast<I32>(i);
    SetParents(pChild);
  }
}

}  // namespace

// For items no view knows yet, as during a reset.
bool CCallGraphDataModel::BuildChildren(CALLGRAPH_ITEM* pItem) { return BuildChildren(pItem, false); }

bool CCallGraphDataModel::BuildChildren(CALLGRAPH_ITEM* pItem, bool InModel) {
  const CALLGRAPH_ROW* pRow = CALLGRAPH_GetRow(RowOf(pItem));
  // Existing children are kept, so repeated calls for the same item are harmless.
  if (!pItem->Children.empty() || !pRow || pRow->Callees.empty()) return false;
  std::vector<std::unique_ptr<CALLGRAPH_ITEM>> Children;
  // With grouping on, callees 5, 7, 5 at sites 0x10, 0x14, 0x18 give two children, the first
  // holding sites 0x10 and 0x18; with grouping off they give three. Unknown targets share the key
  // -1 and are merged into one child as well.
  QHash<I32, CALLGRAPH_ITEM*> Seen;
  for (size_t i = 0; i < pRow->Callees.size(); ++i) {
    const I32 Sym = pRow->Callees[i];
    const U64 Site = pRow->CallSites[i];
    CALLGRAPH_ITEM* pSeen = s_GroupCallees ? Seen.value(Sym, nullptr) : nullptr;
    if (pSeen) {
      pSeen->CallSites << Site;
      pSeen->CalledFrom << ELFWRAP_GetAddrSrcLoc(Site);
      continue;
    }
    // An unknown target is not searched for on the path, so it does not become a recursion item.
    std::unique_ptr<CALLGRAPH_ITEM> pChild = (Sym >= 0 && IsSymOnPath(pItem, Sym)) ? MakeRecursionItem(Sym) : MakeItem(Sym);
    pChild->CallSites << Site;
    pChild->CalledFrom << ELFWRAP_GetAddrSrcLoc(Site);
    pChild->Position = static_cast<I32>(Children.size());
    pChild->Level = pItem->Level + 1;
    Seen.insert(Sym, pChild.get());
    Children.push_back(std::move(pChild));
  }
  // An item the view knows gets its rows announced.
  if (InModel) beginInsertRows(createIndex(pItem->Position, 0, pItem), 0, static_cast<int>(Children.size()) - 1);
  // The list was completed aside, so the children appear in one step between the begin and end
  // calls. It has at least one entry here because a row without calls returned earlier.
  pItem->Children = std::move(Children);
  SetParents(pItem);
  if (InModel) endInsertRows();
  return true;
}

// Gives each child of an opened item its own children, so that hasChildren answers correctly for
// the rows that have just become visible.
void CCallGraphDataModel::BuildGrandchildren(CALLGRAPH_ITEM* pItem) {
  if (!pItem) return;
  pItem->Expanded = 1;
  for (const auto& pChild : pItem->Children) BuildChildren(pChild.get(), true);
}

// ---------------------------------------------------------------------------------------
// Paths

QList<I32> CCallGraphDataModel::FindFunctionPath(const QString& sText) const {
  U64 Addr = EXPR_Evaluate(sText).GetAddress();
  if (Addr == ~0ull) return {};
  // The graph holds addresses of the program file, so with relocations in use the evaluated
  // address is mapped back before the symbol lookup.
  if (ELF_GetNumRelocations() != 0) Addr = ELF_UntranslateAddr(Addr, 1, 0);
  const I64 Sym = ELF_FindElfSymIndexAtAddr(CALLGRAPH_GetProgramFile(), Addr);
  const I32 Target = Sym < 0 ? -1 : CALLGRAPH_GetSymRow(static_cast<I32>(Sym));
  if (Target < 0) return {};
  for (const auto& p : TopLevel) {
    I32 aPath[CALLGRAPH_MAX_PATH];
    U64 Counter = 0;
    // The counter starts anew for each top-level item. The first item with a path wins, even when
    // a later one would give a shorter path.
    const int n = CALLGRAPH_FindPath(RowOf(p.get()), Target, 0, &Counter, CALLGRAPH_MAX_PATH, aPath);
    if (n > 0) return QList<I32>(aPath, aPath + n);
  }
  return {};
}

// Joins the ancestors of the item to the path of maximum stack use that starts with the item. For
// C below A and B, with D as its costliest callee, the result is A, B, C, D.
QList<I32> CCallGraphDataModel::GetStackUsagePath(const QModelIndex& Index) const {
  const CALLGRAPH_ITEM* pItem = ItemOf(Index);
  if (!pItem) return {};
  QList<I32> Path;
  for (const CALLGRAPH_ITEM* p = pItem->pParent; p; p = p->pParent) Path.prepend(RowOf(p));
  I32 aPath[CALLGRAPH_MAX_PATH];
  const int n = CALLGRAPH_GetMaxStackPath(RowOf(pItem), aPath);
  for (int i = 0; i < n; ++i) Path << aPath[i];
  return Path;
}

void CCallGraphDataModel::PreparePath(const QList<I32>& Path) {
  if (Path.isEmpty()) return;
  CALLGRAPH_ITEM* pItem = FindTopLevelRow(Path.first());
  if (!pItem) return;
  // The items made below copy their figures, so the tree of this top-level function is computed
  // first.
  CALLGRAPH_ComputeRoot(Path.first());
  // For path 3, 8, 9 this builds below 3, finds 8 among its children, builds below 8 and so on.
  // The last item also gets its grandchildren, so it can be expanded. A row that is missing on the
  // way ends the loop.
  for (qsizetype i = 1; pItem; ++i) {
    BuildGrandchildren(pItem);
    if (i >= Path.size()) break;
    CALLGRAPH_ITEM* pNext = nullptr;
    for (const auto& pChild : pItem->Children) {
      if (RowOf(pChild.get()) == Path[i]) {
        pNext = pChild.get();
        break;
      }
    }
    pItem = pNext;
  }
}

#include "moc_CallGraphModel.cpp"
