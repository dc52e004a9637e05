/*
 * Answers the views by asking the owning window and keeps per-item attributes in hash tables under
 * a key hashed from the item's texts. Reads and writes of an attribute first turn the index into
 * its key, so attributes are found again after a reset as long as the texts are the same. Keys are
 * cached per item, and the caches have to be dropped whenever rows change: signals do this for
 * inserts, removals, moves and layout changes, while the reset methods do it themselves. Storing
 * an attribute tells no view, so whoever changes one also has to call NotifyDataChanged().
 */
#include "gui/TableModel.h"

#include <QColor>
#include <QFont>

#include "base/TextUtils.h"
#include "gui/ModelViewWindow.h"
#include "gui/ToolTip.h"
#include "target/Device.h"

namespace {

// Ends the walk up the parents in ComputeItemPathHash(). Ancestors beyond this depth do not enter
// the key, so paths that differ only there share one.
constexpr int MAX_KEY_DEPTH = 100;

// QHash shares its data implicitly, so the copy costs little until one of the two tables is
// written.
template <typename T>
void CopyTable(QHash<U32, T>& Dst, const QHash<U32, T>& Src) {
  Dst = Src;
}

}  // namespace

CTableModel::CTableModel(CModelViewWindow* pWindow) : QAbstractTableModel(pWindow), Window(pWindow) {
  if (Window) {
    connect(Window, &CWindow::VisibilityChanged, this, &CTableModel::OnVisibilityChanged);
  }
  // Connected in the constructor, these slots run before those of views that connect later, so a
  // view reacting to the same signal already gets fresh keys. A reset is not among the signals,
  // which is why each reset method calls DropItemKeys() itself.
  connect(this, &QAbstractItemModel::rowsInserted, this, &CTableModel::DropItemKeys);
  connect(this, &QAbstractItemModel::rowsRemoved, this, &CTableModel::DropItemKeys);
  connect(this, &QAbstractItemModel::rowsMoved, this, &CTableModel::DropItemKeys);
  connect(this, &QAbstractItemModel::layoutChanged, this, &CTableModel::DropItemKeys);
}

// ---- Resets ----

void CTableModel::FollowItemRows(const std::function<int(const QModelIndex&)>& RowOf) {
  // Only the row of an index is replaced; its column and internal pointer stay, so it still names
  // the same item. All indexes are handed over in one call, so that rows trading places cannot be
  // mixed up: with rows 0 and 1 swapped, the old list 0, 1 becomes 1, 0.
  const QModelIndexList Old = persistentIndexList();
  if (Old.isEmpty()) return;
  QModelIndexList New;
  New.reserve(Old.size());
  for (const QModelIndex& p : Old) {
    const int Row = RowOf(p);
    New.append(Row >= 0 ? createIndex(Row, p.column(), p.internalPointer()) : p);
  }
  changePersistentIndexList(Old, New);
}

// Only the cached keys go. The attribute tables stay and are reached again once the key is
// recomputed from the same texts.
void CTableModel::DropItemKeys() {
  ItemKeys.clear();
  RowKeys.clear();
}

void CTableModel::Clear() {
  DropItemKeys();
  beginResetModel();
  removeRows(0, rowCount(QModelIndex()), QModelIndex());
  endResetModel();
  // Besides the attributes this drops the keys once more, since views may have asked for some
  // while the reset was being announced.
  ClearCaches(0);
}

void CTableModel::Refresh() {
  ResetModel();
  if (Window) {
    Window->Sort(-1, -1);
  }
}

void CTableModel::ResetModel() {
  DropItemKeys();
  beginResetModel();
  endResetModel();
}

// The caller exchanges its data after this call and then has to call endResetModel() itself.
void CTableModel::BeginResetModel() {
  DropItemKeys();
  beginResetModel();
}

void CTableModel::OnVisibilityChanged(bool Visible) {
  if (Visible && ResetPending) {
    // The flag is cleared before the reset, so a request made while the reset runs stays pending
    // for the next time the window is shown.
    ResetPending = false;
    ResetModel();
    if (Window) {
      Window->Sort(-1, -1);
    }
  }
}

// ---- Attribute tables ----

void CTableModel::ClearCaches(int Code) {
  // A bare role number passed here hits the wrong table: 36 clears the previous values (role 35
  // plus one), although 36 is also the number of the change level role, whose code is 37.
  switch (Code) {
    case 0:
      DropItemKeys();
      ReadStates.clear();
      PrevValues.clear();
      ChangeLevels.clear();
      DisplayFormats.clear();
      ExpandedMarks.clear();
      RefreshRates.clear();
      MemZones.clear();
      break;
    case ITEM_ROLE_PREV_VALUE + 1: PrevValues.clear(); break;
    case ITEM_ROLE_CHANGE_LEVEL + 1: ChangeLevels.clear(); break;
    case ITEM_ROLE_KEY + 1: DropItemKeys(); break;
    case ITEM_ROLE_DISPLAY_FORMAT + 1: DisplayFormats.clear(); break;
    case ITEM_ROLE_READ_STATE + 1: ReadStates.clear(); break;
    case ITEM_ROLE_REFRESH_RATE + 1: RefreshRates.clear(); break;
    case ITEM_ROLE_MEM_ZONE + 1: MemZones.clear(); break;
    case ITEM_ROLE_EXPANDED + 1: ExpandedMarks.clear(); break;
    default: break;
  }
}

// There is one backup of these three tables, so a second call overwrites the first. Read states,
// previous values, change levels and expanded marks are not included.
void CTableModel::BackupItemAttribs() {
  CopyTable(RefreshRatesBackup, RefreshRates);
  CopyTable(DisplayFormatsBackup, DisplayFormats);
  CopyTable(MemZonesBackup, MemZones);
}

// Replaces the three tables as a whole: entries added since the backup are lost. The backup itself
// stays and can be restored again. No view is notified.
void CTableModel::RestoreItemAttribs() {
  CopyTable(RefreshRates, RefreshRatesBackup);
  CopyTable(DisplayFormats, DisplayFormatsBackup);
  CopyTable(MemZones, MemZonesBackup);
}

void CTableModel::DropPendingReads() {
  for (auto it = ReadStates.begin(); it != ReadStates.end();) {
    // erase() returns the next entry, so the iterator is advanced only where nothing is removed.
    it = it.value() == 2 ? ReadStates.erase(it) : std::next(it);
  }
}

void CTableModel::AdvanceChangeLevels(int Steps) {
  for (auto it = ChangeLevels.begin(); it != ChangeLevels.end(); ++it) {
    // The sum is formed as int and held at 255 before it goes back into a byte: 250 plus 10 gives
    // 255, where a plain byte would wrap to 4. Only the upper end is limited, so Steps should not
    // be negative.
    it.value() = static_cast<U8>(std::min(255, it.value() + Steps));
  }
}

void CTableModel::SetItemDataRecursive(const QModelIndex& Index, int Role, U32 Value, bool Recursive, bool Self) {
  if (!Index.isValid()) {
    return;
  }
  if (Self) {
    if (Role == ITEM_ROLE_EXPANDED) {
      // An expanded mark is stored without comparing and without notifying the views.
      setData(Index, Value, Role);
    } else {
      // An attribute without an entry reads as 0 here, so setting 0 on it stores nothing. For the
      // refresh rate the current value may be inherited from a parent, and setting the same rate
      // then adds no entry of the item's own.
      const U32 Current = data(Index, Role).toUInt();
      if (Current != Value) {
        setData(Index, Value, Role);
        NotifyDataChanged(Index, Index);
      } else if (Role == ITEM_ROLE_READ_STATE && Value == 1) {
        // A read state of 1 is announced even when it is unchanged, so the views ask for the item
        // again.
        NotifyDataChanged(Index, Index);
      }
    }
  }
  // Only items marked as expanded are descended into, so children of collapsed items keep their
  // values. Children always get Self = true: passing false spares just the item the call started
  // with.
  if (Recursive && data(Index, ITEM_ROLE_EXPANDED).toBool()) {
    const int n = rowCount(Index);
    for (int r = 0; r < n; ++r) {
      SetItemDataRecursive(index(r, Index.column(), Index), Role, Value, Recursive, true);
    }
  }
}

void CTableModel::RemoveItemData(const QModelIndex& Index, int Role) {
  if (!Index.isValid()) {
    return;
  }
  const U32 Key = KeyOf(Index);
  switch (Role) {
    case ITEM_ROLE_PREV_VALUE: PrevValues.remove(Key); break;
    case ITEM_ROLE_CHANGE_LEVEL: ChangeLevels.remove(Key); break;
    case ITEM_ROLE_DISPLAY_FORMAT: DisplayFormats.remove(Key); break;
    case ITEM_ROLE_READ_STATE: ReadStates.remove(Key); break;
    // Without its own entry the item shows the refresh rate of its nearest ancestor that has one;
    // the same holds for the memory zone.
    case ITEM_ROLE_REFRESH_RATE: RefreshRates.remove(Key); break;
    case ITEM_ROLE_MEM_ZONE: MemZones.remove(Key); break;
    case ITEM_ROLE_EXPANDED: ExpandedMarks.remove(Key); break;
    case ITEM_ROLE_KEY: ForgetCachedKey(Index); break;
    // Role -1 stands for all attributes of the item together.
    case -1: RemoveItemAttribs(Index); break;
    default: break;
  }
}

void CTableModel::RemoveItemDataRecursive(const QModelIndex& Index, int Role, bool Recursive) {
  if (!Index.isValid()) {
    return;
  }
  RemoveItemData(Index, Role);
  if (Recursive && data(Index, ITEM_ROLE_EXPANDED).toBool()) {
    const int n = rowCount(Index);
    for (int r = 0; r < n; ++r) {
      RemoveItemDataRecursive(index(r, Index.column(), Index), Role, Recursive);
    }
  }
}

void CTableModel::RemoveItemAttribs(const QModelIndex& Index) {
  const U32 Key = KeyOf(Index);
  ReadStates.remove(Key);
  PrevValues.remove(Key);
  ChangeLevels.remove(Key);
  DisplayFormats.remove(Key);
  ExpandedMarks.remove(Key);
  RefreshRates.remove(Key);
  MemZones.remove(Key);
  // This has to come last: KeyOf() above may have put the key into the cache again.
  ForgetCachedKey(Index);
}

void CTableModel::ClearItemAttribs(const QModelIndex& Index, bool Recursive, bool Self) {
  if (!Index.isValid()) {
    return;
  }
  // Read before the attributes are removed, because the expanded mark is one of them and decides
  // whether the children are visited.
  const bool Expanded = data(Index, ITEM_ROLE_EXPANDED).toBool();
  if (Self) {
    RemoveItemAttribs(Index);
  }
  if (Recursive && Expanded) {
    const int n = rowCount(Index);
    for (int r = 0; r < n; ++r) {
      ClearItemAttribs(index(r, Index.column(), Index), Recursive, true);
    }
  }
}

// ---- Keys ----

U32 CTableModel::KeyOf(const QModelIndex& Index) const { return data(Index, ITEM_ROLE_KEY).toUInt(); }

// Expects the cell of column 0, as GetItemPathHash() passes it: the row cache knows nothing of
// columns, and the key is hashed from the text of the given cell.
U32 CTableModel::CachedKey(const QModelIndex& Index) const {
  const quintptr Id = Index.internalId();
  if (Id != 0) {
    auto it = ItemKeys.constFind(Id);
    if (it != ItemKeys.constEnd()) {
      return it.value();
    }
  } else if (!Index.parent().isValid()) {
    auto it = RowKeys.constFind(Index.row());
    if (it != RowKeys.constEnd()) {
      return it.value();
    }
  }
  const bool CountSameNames = Window && Window->TestFlag(WF_IDENTIFY_BY_PREVIOUS_ROW);
  const U32 Key = ComputeItemPathHash(Index, CountSameNames);
  if (Id != 0) {
    ItemKeys.insert(Id, Key);
  } else if (!Index.parent().isValid()) {
    RowKeys.insert(Index.row(), Key);
  }
  return Key;
}

// Has to choose the cache by the same rule as CachedKey(), or a stale key would stay behind.
void CTableModel::ForgetCachedKey(const QModelIndex& Index) {
  const QModelIndex Cell = Index.column() == 0 ? Index : Index.siblingAtColumn(0);
  if (Cell.internalId() != 0) {
    ItemKeys.remove(Cell.internalId());
  } else if (!Cell.parent().isValid()) {
    RowKeys.remove(Cell.row());
  }
}

U32 CTableModel::GetItemPathHash(const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return 0;
  }
  // All cells of a row share the key of column 0, so an attribute stored through one cell holds
  // for the whole row.
  const QModelIndex Cell = Index.column() == 0 ? Index : Index.siblingAtColumn(0);
  return CachedKey(Cell);
}

U32 CTableModel::ComputeItemPathHash(const QModelIndex& Index, bool CountSameNames) const {
  if (!Index.isValid()) {
    return 0;
  }
  // The texts hashed here must not depend on a keyed attribute of the same item: looking that up
  // would ask for the key again and recurse without end.
  auto Hash = [this](const QModelIndex& i) { return UTIL_HashString(data(i, ITEM_ROLE_FULL_NAME).toString()); };
  if (!Index.parent().isValid()) {
    U32 Key = Hash(Index);
    // Tells top-level rows of the same text apart by adding the number of equal texts above. For
    // rows "a", "b", "a" the third key is the hash of "a" plus 1, the first the hash alone. Such
    // keys depend on the row order.
    if (CountSameNames && Index.row() > 0) {
      const QModelIndex Above = index(Index.row() - 1, 0, QModelIndex());
      Key += static_cast<U32>(CountSameTextAbove(Above, data(Index.siblingAtColumn(0), Qt::DisplayRole).toString()));
    }
    return Key;
  }
  // A nested key sums the hashes from the item up to the root, each weighted by its distance,
  // modulo 2^32. For "x" below "p" it is 23 + 31 * hash(x) + 62 * hash(p), so "p" below "x" gives
  // another key. Siblings with the same name share one.
  U32 Key = 23;
  QModelIndex Node = Index;
  for (U32 i = 1; Node.isValid() && i <= MAX_KEY_DEPTH; ++i) {
    Key += i * Hash(Node) * 31u;
    Node = Node.parent();
  }
  return Key;
}

int CTableModel::CountSameTextAbove(const QModelIndex& Index, const QString& sText) const {
  if (!Index.isValid()) {
    return 0;
  }
  int n = 0;
  const QModelIndex Parent = Index.parent();
  // Counts Index itself too, so a caller that wants only the rows above passes the row above. Each
  // call reads every row up to the first, a cost the key cache keeps from recurring.
  for (int r = Index.row(); r >= 0; --r) {
    if (data(index(r, Index.column(), Parent), Qt::DisplayRole).toString() == sText) {
      ++n;
    }
  }
  return n;
}

// ---- Answers ----

QVariant CTableModel::TableValue(const QModelIndex& Index, int Role) const {
  const U32 Key = KeyOf(Index);
  // A missing entry gives an invalid value, which keeps "never set" distinct from a stored 0.
  auto Byte = [Key](const QHash<U32, U8>& t) -> QVariant {
    auto it = t.constFind(Key);
    return it == t.constEnd() ? QVariant() : QVariant(static_cast<int>(it.value()));
  };
  switch (Role) {
    case ITEM_ROLE_PREV_VALUE: {
      auto it = PrevValues.constFind(Key);
      return it == PrevValues.constEnd() ? QVariant() : QVariant(static_cast<qulonglong>(it.value()));
    }
    case ITEM_ROLE_CHANGE_LEVEL: return Byte(ChangeLevels);
    case ITEM_ROLE_DISPLAY_FORMAT: return Byte(DisplayFormats);
    case ITEM_ROLE_READ_STATE: return Byte(ReadStates);
    case ITEM_ROLE_EXPANDED: return Byte(ExpandedMarks);
    case ITEM_ROLE_REFRESH_RATE: {
      auto it = RefreshRates.constFind(Key);
      if (it != RefreshRates.constEnd()) return it.value();
      // The parent is asked through data(), so the search climbs until an ancestor has an entry or
      // the top level is reached. With 500 on the parent and nothing on the child, the child
      // answers 500; a stored 0 on the child counts as its own entry and wins.
      return Index.parent().isValid() ? data(Index.parent(), Role) : QVariant();
    }
    case ITEM_ROLE_MEM_ZONE: {
      auto it = MemZones.constFind(Key);
      if (it != MemZones.constEnd()) return it.value();
      return Index.parent().isValid() ? data(Index.parent(), Role) : QVariant();
    }
    default: return QVariant();
  }
}

QVariant CTableModel::data(const QModelIndex& Index, int Role) const {
  if (!Window) {
    return QVariant();
  }
  // Qt::DisplayRole is not answered here. A derived model has to supply it, since the full name,
  // the key, the edit text and the tooltip are all built from it.
  switch (Role) {
    case Qt::EditRole: return GetEditText(Index);
    case Qt::ToolTipRole: return GetItemToolTip(Index);
    case Qt::FontRole: return Window->GetColumnFont(Index.column());
    case Qt::TextAlignmentRole: return headerData(Index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
    case Qt::BackgroundRole: return GetBackground(Index);
    case Qt::ForegroundRole: return GetForeground(Index);
    case Qt::SizeHintRole: return Window->GetItemSizeHint(Index);
    case ITEM_ROLE_KEY: return GetItemPathHash(Index);
    case ITEM_ROLE_PREV_VALUE:
    case ITEM_ROLE_CHANGE_LEVEL:
    case ITEM_ROLE_DISPLAY_FORMAT:
    case ITEM_ROLE_READ_STATE:
    case ITEM_ROLE_EXPANDED:
    case ITEM_ROLE_REFRESH_RATE:
    case ITEM_ROLE_MEM_ZONE: return Index.isValid() ? TableValue(Index, Role) : QVariant();
    case ITEM_ROLE_FULL_NAME: return data(Index, Qt::DisplayRole).toString();
    case ITEM_ROLE_DIMMED: return (flags(Index) & ITEM_FLAGS_DIMMED) ? 1 : 0;
    default: return QVariant();
  }
}

bool CTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid()) {
    return false;
  }
  // The attribute roles return false although the value is stored, and emit no dataChanged, so the
  // result does not tell success. Byte-sized attributes keep only the low eight bits: 256 is
  // stored as 0.
  const U32 Key = KeyOf(Index);
  const U8 Low = static_cast<U8>(Value.toUInt() & 0xFF);
  switch (Role) {
    case ITEM_ROLE_PREV_VALUE: PrevValues[Key] = Value.toULongLong(); return false;
    case ITEM_ROLE_CHANGE_LEVEL: ChangeLevels[Key] = Low; return false;
    case ITEM_ROLE_DISPLAY_FORMAT: DisplayFormats[Key] = Low; return false;
    case ITEM_ROLE_READ_STATE: ReadStates[Key] = Low; return false;
    case ITEM_ROLE_EXPANDED: ExpandedMarks[Key] = Low; return false;
    case ITEM_ROLE_REFRESH_RATE: RefreshRates[Key] = Value.toInt(); return false;
    case ITEM_ROLE_MEM_ZONE: MemZones[Key] = Value.toString(); return false;
    default: return QAbstractTableModel::setData(Index, Value, Role);
  }
}

QVariant CTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::InitialSortOrderRole) {
    // 0 is Qt::AscendingOrder, so the first click on a column sorts it ascending.
    return 0;
  }
  if (Window) {
    switch (Role) {
      case Qt::TextAlignmentRole:
        // data() takes the alignment of the cells from here as well, so a column and its title
        // line up.
        if (Window->GetColumnFlags(Section) & 0x10) return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        break;
      case Qt::SizeHintRole:
        if (Orientation == Qt::Horizontal) return Window->GetColumnSizeHint(Section);
        break;
      case ITEM_ROLE_COLUMN_FLAGS: return static_cast<int>(Window->GetColumnFlags(Section));
      case ITEM_ROLE_DISPLAY_FORMAT: return static_cast<int>(Window->GetColumnDisplayFormat(Section) & 0xFF);
      default: break;
    }
  }
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

bool CTableModel::canFetchMore(const QModelIndex&) const { return true; }

QModelIndex CTableModel::sibling(int Row, int Column, const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return QModelIndex();
  }
  return (Row == Index.row() && Column == Index.column()) ? Index : index(Row, Column, Index.parent());
}

Qt::ItemFlags CTableModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid() || !Window) {
    return Qt::ItemIsEnabled;
  }
  const bool Live =
      Window->IsActive() || ((Window->GetFlags() & WF_LIVE_ACCESS) && CDevice::GetInstance()->HasBMACapability());
  // In a window with a new-item row the last row can be edited in every column, even those that
  // are otherwise read-only, but still only while the window is live.
  const bool NewItemRow = Window->TestFlag(WF_NEW_ITEM_ROW) && Index.row() == rowCount(QModelIndex()) - 1;
  const bool Editable = Live && (Window->IsColumnEditable(Index.column()) || NewItemRow);
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  if (Editable) f |= Qt::ItemIsEditable;
  if (!Live) f |= Qt::ItemFlags(ITEM_FLAGS_DIMMED);
  return f;
}

QVariant CTableModel::GetBackground(const QModelIndex& Index) const {
  // A callback replaces the window's colours entirely: its answer is returned even if it is
  // invalid.
  if (ColorCallback) return ColorCallback(Index, true);
  return Window ? QVariant(Window->GetItemBackgroundColor(Index)) : QVariant();
}

QVariant CTableModel::GetForeground(const QModelIndex& Index) const {
  if (ColorCallback) return ColorCallback(Index, false);
  return Window ? QVariant(Window->GetItemTextColor(Index)) : QVariant();
}

QString CTableModel::GetEditText(const QModelIndex& Index) const {
  QString s = data(Index, Qt::DisplayRole).toString();
  if (s.contains("('")) {
    s = TEXT_RemoveDelimited(s, "()");
    s.remove('(');
    s.remove(')');
    s = s.trimmed();
  }
  // Text that still holds a quoted part is not offered for editing: 'a' has two quotes and gives
  // an empty string, while a single apostrophe as in it's passes.
  if (s.count('\'') > 1 || s.count('"') > 1) {
    return QString();
  }
  return s;
}

// Returns only the title; the lines go into the shared CToolTip object, which each call
// overwrites. Without a title column T is -1, which equals no column, so every column may supply a
// line.
QString CTableModel::GetItemToolTip(const QModelIndex& Index) const {
  const QVariant TitleVar = data(Index, ITEM_ROLE_TOOLTIP_TITLE_COLUMN);
  const int T = TitleVar.isValid() ? TitleVar.toInt() : -1;
  const QModelIndex Parent = Index.parent();
  const QString sTitle = T >= 0 ? data(index(Index.row(), T, Parent), Qt::DisplayRole).toString() : QString();
  QStringList Names, Values;
  const int nCols = columnCount(QModelIndex());
  for (int Col = 0; Col < nCols; ++Col) {
    if (Col == T) continue;
    const QModelIndex Cell = index(Index.row(), Col, Parent);
    if (data(Cell, ITEM_ROLE_NOT_IN_TOOLTIP).toInt() > 0) continue;
    const QString sText = data(Cell, Qt::DisplayRole).toString().trimmed();
    if (sText.isEmpty()) continue;
    // Names and Values grow together, so that each title keeps the same position as its text.
    Names << headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
    Values << sText;
  }
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->Title = sTitle;
  pTip->SetLines(Names, Values);
  return sTitle;
}

// ---- Changes ----

void CTableModel::NotifyDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  if (TopLeft.isValid() || BottomRight.isValid()) {
    EmitDataChanged(TopLeft, BottomRight);
  } else {
    // Two invalid indexes stand for the whole top level. Nested rows are not covered by this
    // range.
    EmitDataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
  }
}

void CTableModel::EmitDataChanged(const QModelIndex& A, const QModelIndex& B) {
  // A single cell is widened to its whole row, because the attributes belong to the row and may
  // change how every cell looks. The row is looked up in the window's own order and mapped back to
  // the model. If that yields nothing, only the cell itself is announced.
  if (Window && A == B) {
    const QModelIndexList Row = Window->GetRowIndexes(Window->MapFromSource(A));
    if (!Row.isEmpty()) {
      const QModelIndex First = Window->MapToSource(Row.first());
      const QModelIndex Last = Window->MapToSource(Row.last());
      if (First.isValid() && Last.isValid()) {
        emit dataChanged(First, Last);
        return;
      }
    }
  }
  emit dataChanged(A, B);
}

QModelIndex CTableModel::GetCurrentIndex() const {
  return Window ? Window->MapToSource(Window->GetCurrentIndex(0)) : QModelIndex();
}

bool CTableModel::IsLastTopLevelRow(const QModelIndex& Index) const {
  return !Index.parent().isValid() && rowCount(QModelIndex()) == Index.row() + 1;
}

// Fn takes no arguments and therefore fits signals of any signature; the loop holds the four that
// share one type. A single change calls Fn twice, first with the old rows still in place. The
// returned connections let the caller disconnect early.
std::vector<QMetaObject::Connection> GUI_ConnectRowChanges(const QAbstractItemModel* pModel, const QObject* pContext,
                                                          const std::function<void()>& Fn) {
  std::vector<QMetaObject::Connection> Connections;
  for (const auto pSignal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
                             &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved}) {
    Connections.push_back(QObject::connect(pModel, pSignal, pContext, Fn));
  }
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::rowsAboutToBeMoved, pContext, Fn));
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::rowsMoved, pContext, Fn));
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::layoutAboutToBeChanged, pContext, Fn));
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::layoutChanged, pContext, Fn));
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::modelAboutToBeReset, pContext, Fn));
  Connections.push_back(QObject::connect(pModel, &QAbstractItemModel::modelReset, pContext, Fn));
  return Connections;
}

#include "moc_TableModel.cpp"
