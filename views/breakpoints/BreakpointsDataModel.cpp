/*
 * Turns the stored breakpoints, watchpoints and tracepoints into a two-level tree for a Qt view.
 * Update() refreshes the store's lists first and then lets BuildRows() make new items from them,
 * all within a model reset because index() hands out raw item pointers that a rebuild frees. Items
 * carry an id computed from their record, and the record getters recompute that id over the
 * store's lists to get from an index back to the record. A click on a check box reaches setData(),
 * which sends a command and leaves the items alone, so a new state appears with a later Update().
 */
#include "views/breakpoints/BreakpointsDataModel.h"

#include <QSize>

#include <algorithm>

#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "gui/Theme.h"
#include "views/breakpoints/BreakpointLists.h"

using namespace BreakCommandIds;

namespace {

// The title array in headerData() is indexed by any section below this count, so the two must
// change together.
constexpr int NUM_BREAK_COLUMNS = 4;

QString BreakTypeText(I32 Kind) {
  switch (Kind) {
    case BIK_SRC_BP:
    case BIK_ADDR_BP: return QStringLiteral("Code");
    case BIK_WP: return QStringLiteral("Data");
    case BIK_TP_START: return QStringLiteral("Trace Start");
    case BIK_TP_STOP: return QStringLiteral("Trace Stop");
    default: return QString();
  }
}

QIcon KindIcon(I32 Kind) {
  switch (Kind) {
    case BIK_SRC_BP:
    case BIK_ADDR_BP: return GUI_GetIcon(QStringLiteral("breakpoint-small.png"));
    case BIK_WP: return GUI_GetIcon(QStringLiteral("watchpoint-small.png"));
    case BIK_TP_START: return GUI_GetIcon(QStringLiteral("tracepoint-12-start.png"));
    case BIK_TP_STOP: return GUI_GetIcon(QStringLiteral("tracepoint-12-stop.png"));
    default: return QIcon();
  }
}

// The source location alone decides the kind, and the kind decides the id: file and line for a
// source breakpoint, the plain address otherwise. GetBreakpoint() repeats this choice, so both
// must stay in step.
std::unique_ptr<BREAK_ITEM> BreakItemOf(const BP_RECORD& b) {
  auto p = std::make_unique<BREAK_ITEM>();
  p->Kind = b.SrcLoc.IsValid() ? BIK_SRC_BP : BIK_ADDR_BP;
  p->Id = p->Kind == BIK_SRC_BP ? BREAK_GetItemId(BIK_SRC_BP, b.SrcLoc.File, b.SrcLoc.Line) : b.Addr;
  p->State = static_cast<U32>(b.State);
  p->Location = b.GetLocationDisplayText();
  p->Extras = b.GetExtrasText(&p->ColorRuns);
  return p;
}

std::unique_ptr<BREAK_ITEM> BreakItemOf(const WP_RECORD& w) {
  auto p = std::make_unique<BREAK_ITEM>();
  p->Kind = BIK_WP;
  p->Id = BREAK_GetItemId(BIK_WP, w.Wp.Addr, w.Wp.AddrMask);
  p->State = static_cast<U32>(w.Wp.State);
  p->Location = w.GetLocationDisplayText();
  p->Extras = w.GetDescription();
  return p;
}

std::unique_ptr<BREAK_ITEM> BreakItemOf(const TP_RECORD& t) {
  auto p = std::make_unique<BREAK_ITEM>();
  p->Kind = t.Tp.Op == TP_OP_STOP_TRACE ? BIK_TP_STOP : BIK_TP_START;
  p->Id = BREAK_GetItemId(p->Kind, t.Tp.Op, t.Tp.Addr);
  p->State = t.Tp.Set;
  p->Location = t.GetLocationDisplayText();
  p->Extras = t.GetExtrasText();
  return p;
}

// Relies on the numeric order of BREAK_ITEM_KINDS: 1 and 2 give group 0, 3 gives 1, 4 and 5 give
// 2. A new kind needs a number that fits these comparisons.
int GroupOf(I32 Kind) { return Kind <= BIK_ADDR_BP ? 0 : (Kind == BIK_WP ? 1 : 2); }

}  // namespace

// BIK_ADDR_BP returns the full 64-bit address and ignores b. For other kinds only the low 32 bits
// of a and b enter the sum, which wraps modulo 2^32, and Kind itself does not change it: a = 2 and
// b = 10 give 22103 + 62 + 10 = 22175.
U64 BREAK_GetItemId(I32 Kind, U64 a, U64 b) {
  if (Kind == BIK_ADDR_BP) {
    return a;
  }
  return static_cast<U32>(22103u + 31u * static_cast<U32>(a) + static_cast<U32>(b));
}

CBreakpointsDataModel::CBreakpointsDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}

CBreakpointsDataModel::~CBreakpointsDataModel() = default;

void CBreakpointsDataModel::Update() {
  BeginResetModel();
  BREAK_UpdateLists();
  BuildRows();
  endResetModel();
}

// Dropping the rows also drops their order, which BuildRows() takes from Rows, so the next
// Update() starts from the store's order.
void CBreakpointsDataModel::Clear() {
  beginResetModel();
  BREAK_ResetLists();
  Rows.clear();
  endResetModel();
}

bool CBreakpointsDataModel::IsFlat() const {
  for (const auto& p : Rows) {
    if (!p->Children.empty()) {
      return false;
    }
  }
  return true;
}

// Makes new items in store order, rearranges them to follow the old rows and numbers them last.
// Must run inside a model reset, since replacing Rows destroys the items that existing indexes
// point to.
void CBreakpointsDataModel::BuildRows() {
  std::vector<std::unique_ptr<BREAK_ITEM>> New;
  const QList<BP_RECORD> Bps = BREAK_GetBreakpoints(false);
  for (const BP_RECORD& b : Bps) {
    if (b.SrcLoc.IsValid()) {
      auto p = BreakItemOf(b);
      for (const BP_RECORD& d : BREAK_GetDerivedBreakpoints(b)) {
        p->Children.push_back(BreakItemOf(d));
      }
      New.push_back(std::move(p));
    }
  }
  // Derived breakpoints are left out here because they are shown as children of their source
  // breakpoint.
  for (const BP_RECORD& b : Bps) {
    if (!b.SrcLoc.IsValid() && !b.IsDerived) {
      New.push_back(BreakItemOf(b));
    }
  }
  for (const WP_RECORD& w : BREAK_GetWatchpoints()) {
    New.push_back(BreakItemOf(w));
  }
  for (const TP_RECORD& t : BREAK_GetTracepoints()) {
    New.push_back(BreakItemOf(t));
  }
  // Rows stay where the user last saw them; new rows come at the end of their group.
  std::vector<std::unique_ptr<BREAK_ITEM>> Merged;
  // With old rows A, B, C and new items C, D, A this yields A, C; the next loop appends D, and B
  // is gone. A moved-out item leaves a null pointer in New, so the check on pNew keeps it from
  // being used twice.
  for (const auto& pOld : Rows) {
    for (auto& pNew : New) {
      if (pNew && pNew->Id == pOld->Id) {
        Merged.push_back(std::move(pNew));
        break;
      }
    }
  }
  for (auto& pNew : New) {
    if (pNew) {
      Merged.push_back(std::move(pNew));
    }
  }
  // The sort must be stable, as items of one group compare equal and have to keep their merged
  // order. A new code breakpoint appended behind the tracepoints moves up to the end of the code
  // group.
  std::stable_sort(Merged.begin(), Merged.end(),
                   [](const auto& a, const auto& b) { return GroupOf(a->Kind) < GroupOf(b->Kind); });
  Rows = std::move(Merged);
  // Positions are final only after the sort, and IndexOf() builds indexes from them. The parent
  // pointers stay valid when the vector moves, because the items themselves live on the heap.
  for (size_t i = 0; i < Rows.size(); ++i) {
    Rows[i]->Row = static_cast<int>(i);
    Rows[i]->pParent = nullptr;
    for (size_t j = 0; j < Rows[i]->Children.size(); ++j) {
      Rows[i]->Children[j]->Row = static_cast<int>(j);
      Rows[i]->Children[j]->pParent = Rows[i].get();
    }
  }
}

// The model is compared before the cast because the internal pointer of a foreign index is no
// BREAK_ITEM. For an invalid index the result is null, which index() takes as the top level.
const BREAK_ITEM* CBreakpointsDataModel::GetItem(const QModelIndex& Index) const {
  return Index.isValid() && Index.model() == this ? static_cast<const BREAK_ITEM*>(Index.internalPointer()) : nullptr;
}

QModelIndex CBreakpointsDataModel::IndexOf(const BREAK_ITEM* pItem, int Column) const {
  return pItem ? createIndex(pItem->Row, Column, const_cast<BREAK_ITEM*>(pItem)) : QModelIndex();
}

// Searches the store anew, so the caller gets a copy of the current record, or a default record if
// the index has no item or the entry has gone since the rows were built.
BP_RECORD CBreakpointsDataModel::GetBreakpoint(const QModelIndex& Index) const {
  const BREAK_ITEM* p = GetItem(Index);
  if (!p) {
    return BP_RECORD();
  }
  for (const BP_RECORD& b : BREAK_GetBreakpoints(false)) {
    if (b.SrcLoc.IsValid() ? BREAK_GetItemId(BIK_SRC_BP, b.SrcLoc.File, b.SrcLoc.Line) == p->Id : b.Addr == p->Id) {
      return b;
    }
  }
  return BP_RECORD();
}

WP_RECORD CBreakpointsDataModel::GetWatchpoint(const QModelIndex& Index) const {
  const BREAK_ITEM* p = GetItem(Index);
  // Without an item the loop runs over an empty list, so p->Id is not read through a null pointer.
  for (const WP_RECORD& w : p ? BREAK_GetWatchpoints() : QList<WP_RECORD>()) {
    if (BREAK_GetItemId(BIK_WP, w.Wp.Addr, w.Wp.AddrMask) == p->Id) {
      return w;
    }
  }
  return WP_RECORD();
}

TP_RECORD CBreakpointsDataModel::GetTracepoint(const QModelIndex& Index) const {
  const BREAK_ITEM* p = GetItem(Index);
  for (const TP_RECORD& t : p ? BREAK_GetTracepoints() : QList<TP_RECORD>()) {
    // BIK_TP_START also finds stop points: BREAK_GetItemId() ignores the kind here, and the op in
    // the sum tells the two apart.
    if (BREAK_GetItemId(BIK_TP_START, t.Tp.Op, t.Tp.Addr) == p->Id) {
      return t;
    }
  }
  return TP_RECORD();
}

QModelIndex CBreakpointsDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  const BREAK_ITEM* pParent = GetItem(Parent);
  const auto& List = pParent ? pParent->Children : Rows;
  if (Row < 0 || Row >= static_cast<int>(List.size()) || Column < 0 || Column >= NUM_BREAK_COLUMNS) {
    return QModelIndex();
  }
  return createIndex(Row, Column, List[static_cast<size_t>(Row)].get());
}

QModelIndex CBreakpointsDataModel::parent(const QModelIndex& Index) const {
  const BREAK_ITEM* p = GetItem(Index);
  return p && p->pParent ? IndexOf(p->pParent) : QModelIndex();
}

int CBreakpointsDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) {
    return static_cast<int>(Rows.size());
  }
  const BREAK_ITEM* p = GetItem(Parent);
  // Children hang under column 0 only, matching the column 0 indexes that parent() returns.
  return p && Parent.column() == 0 ? static_cast<int>(p->Children.size()) : 0;
}

int CBreakpointsDataModel::columnCount(const QModelIndex&) const { return NUM_BREAK_COLUMNS; }

bool CBreakpointsDataModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) {
    return true;
  }
  const BREAK_ITEM* p = GetItem(Parent);
  return p && !p->Children.empty();
}

QVariant CBreakpointsDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
    static const char* const s_asTitles[] = {"", "Type", "Location", "Extras"};
    return Section >= 0 && Section < NUM_BREAK_COLUMNS ? QString::fromLatin1(s_asTitles[Section]) : QString();
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

Qt::ItemFlags CBreakpointsDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if (Index.column() == 0) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

QVariant CBreakpointsDataModel::data(const QModelIndex& Index, int Role) const {
  const BREAK_ITEM* p = GetItem(Index);
  if (!p) {
    return QVariant();
  }
  const int Col = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      switch (Col) {
        case 1: return BreakTypeText(p->Kind);
        case 2: return p->Location;
        case 3: return p->Extras;
        default: return QString();
      }
    case Qt::DecorationRole: return Col == 1 ? QVariant(KindIcon(p->Kind)) : QVariant();
    case Qt::ForegroundRole:
      if (Col == 2 && p->pParent) {
        return GUI_ShiftColor(GUI_GetTextColor(true), 115);
      }
      return CTableModel::data(Index, Role);
    case Qt::CheckStateRole:
      if (Col != 0) {
        return QVariant();
      }
      return static_cast<int>(p->State == BP_STATE_ON      ? Qt::Checked
                              : p->State == BP_STATE_MIXED ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
    case Qt::SizeHintRole: return Col == 0 ? QVariant(QSize(30, 0)) : CTableModel::data(Index, Role);
    case ITEM_ROLE_VALUE: return p->Row;
    case ITEM_ROLE_KEY: return QVariant::fromValue<qulonglong>(p->Id);
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 2;
    default: return CTableModel::data(Index, Role);
  }
}

bool CBreakpointsDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  const BREAK_ITEM* p = GetItem(Index);
  if (!p || Index.column() != 0 || (Role != Qt::EditRole && Role != Qt::CheckStateRole)) {
    return CTableModel::setData(Index, Value, Role);
  }
  // Qt::PartiallyChecked counts as enabling, since only Qt::Unchecked disables in this role.
  const bool DoEnable = Role == Qt::CheckStateRole ? Value.toInt() != Qt::Unchecked : Value.toBool();
  switch (p->Kind) {
    case BIK_SRC_BP:
    case BIK_ADDR_BP: {
      const BP_RECORD b = GetBreakpoint(Index);
      if (b.SrcLoc.IsValid()) {
        ACTION_Perform(DoEnable ? ID_BREAK_ENABLE_ON_SRC : ID_BREAK_DISABLE_ON_SRC, b.GetLocationText());
      } else if (b.Addr != ~0ull) {
        // An address of all ones means there is no breakpoint to act on, so no command goes out;
        // the edit still counts as handled.
        ACTION_Perform(DoEnable ? ID_BREAK_ENABLE : ID_BREAK_DISABLE, b.GetLocationText());
      }
      return true;
    }
    case BIK_WP: {
      const WP_RECORD w = GetWatchpoint(Index);
      if (w.IsValid()) {
        // The symbol decides which pair of commands applies; the arguments come from the record in
        // both cases.
        const int Id = w.GetSymbol().isEmpty() ? (DoEnable ? ID_BREAK_ENABLE_ON_DATA : ID_BREAK_DISABLE_ON_DATA)
                                               : (DoEnable ? ID_BREAK_ENABLE_ON_SYMBOL : ID_BREAK_DISABLE_ON_SYMBOL);
        ACTION_PerformWithArgs(Id, w.GetCommandArgs());
      }
      return true;
    }
    case BIK_TP_START:
    case BIK_TP_STOP: {
      const TP_RECORD t = GetTracepoint(Index);
      if (t.IsValid()) {
        ACTION_Perform(DoEnable ? ID_TRACE_ENABLE_POINT : ID_TRACE_DISABLE_POINT, t.GetLocationText());
      }
      return true;
    }
    default: return false;
  }
}
