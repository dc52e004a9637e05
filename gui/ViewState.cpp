// Saved view states of the model-view window: expanded items, current item, column
// widths, sort order and scroll positions, kept across a rebuild of the contents and
// found again by the items' keys.
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"

namespace {

// Bounds both the recursion into the tree and the length of a stored path.
constexpr int MAX_STATE_DEPTH = 100;

U32 ItemKey(const QModelIndex& Index) {
  const U32 Key = Index.data(ITEM_ROLE_KEY).toUInt();
  // A key of 0 counts as no key. Items found by their text share one entry with other items of the
  // same text.
  return Key ? Key : UTIL_HashString(Index.data(Qt::DisplayRole).toString());
}

}  // namespace

void CModelViewWindow::BackupExpanded(VIEW_STATE_BACKUP* pState, const QModelIndex& Index, int Depth) {
  if (Depth > MAX_STATE_DEPTH) return;
  const QAbstractItemModel* pModel = View->model();
  if (Index.isValid()) {
    const U32 Key = ItemKey(Index);
    if (!IsItemExpanded(Index)) {
      // A collapsed item loses its entry, but the items below it are not visited and keep theirs
      // from earlier backups.
      pState->ExpandedItems.remove(Key);
      return;
    }
    pState->ExpandedItems[Key] = true;
  }
  const int n = pModel->rowCount(Index);
  for (int r = 0; r < n; ++r) BackupExpanded(pState, pModel->index(r, 0, Index), Depth + 1);
}

void CModelViewWindow::BackupState(int StateID) {
  if (!View || !IsOpen()) return;
  // A reference into StateBackups, so that the object created below is stored there. Later backups
  // with the same ID reuse it, and its ExpandedItems carry over.
  VIEW_STATE_BACKUP*& pState = StateBackups[StateID];
  if (!pState) pState = new VIEW_STATE_BACKUP;
  pState->ColumnWidths.clear();
  // -1 tells RestoreState to leave that scroll bar alone.
  pState->ScrollX = -1;
  pState->ScrollY = -1;
  if (View->model()) BackupExpanded(pState, QModelIndex(), 0);
  pState->CurrentColumn = -1;
  pState->CurrentPath.clear();
  const QModelIndex Current = View->currentIndex();
  if (Current.isValid()) {
    pState->CurrentColumn = Current.column();
    for (QModelIndex i = Current; i.isValid() && pState->CurrentPath.size() < MAX_STATE_DEPTH; i = i.parent()) {
      // Walking up from the item while prepending gives the path from the top: the third child of
      // the second top-level item is stored as 1, 2.
      pState->CurrentPath.prepend(i.row());
    }
  }
  if (Header && !IsEmpty() && GetColumnCount() > 0) {
    for (int c = 0; c < GetColumnCount(); ++c) pState->ColumnWidths << Header->sectionSize(c);
  }
  if (IsSortingEnabled() && Header) {
    pState->SortColumn = Header->sortIndicatorSection();
    pState->SortAscending = Header->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : 0;
  }
  if (View->horizontalScrollBar()->isVisible()) pState->ScrollX = View->horizontalScrollBar()->value();
  if (View->verticalScrollBar()->isVisible()) pState->ScrollY = View->verticalScrollBar()->value();
  if (DataModel) DataModel->BackupItemAttribs();
}

void CModelViewWindow::RestoreExpanded(VIEW_STATE_BACKUP* pState, const QModelIndex& Index, int Depth) {
  if (Depth > MAX_STATE_DEPTH) return;
  const QAbstractItemModel* pModel = View->model();
  int MaxChildren = pModel->rowCount(Index);
  if (Index.isValid()) {
    if (!pState->ExpandedItems.value(ItemKey(Index), false)) return;
    // Expanding comes before the loop, so that children it may add are found. From here on the
    // preference caps how many are visited, and the first invalid index ends the loop earlier.
    ExpandItem(Index);
    MaxChildren = static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_MAX_SYMBOL_MEMBERS]));
  }
  for (int r = 0; r < MaxChildren; ++r) {
    const QModelIndex Child = pModel->index(r, 0, Index);
    if (!Child.isValid()) break;
    RestoreExpanded(pState, Child, Depth + 1);
  }
}

void CModelViewWindow::RestoreState(int StateID, U32 DoNotRestoreFlags) {
  VIEW_STATE_BACKUP* pState = StateBackups.value(StateID, nullptr);
  if (!View || !pState || !IsOpen()) return;
  if (DataModel) DataModel->RestoreItemAttribs();
  if (!(DoNotRestoreFlags & RF_EXPANDED_ITEMS) && View->model() && IsVisible()) {
    // Keeps the view from repainting for each item expanded.
    View->setUpdatesEnabled(false);
    RestoreExpanded(pState, QModelIndex(), 0);
    View->setUpdatesEnabled(true);
  }
  if (!(DoNotRestoreFlags & RF_COLUMN_WIDTHS) && Header) {
    for (int c = 0; c < GetColumnCount() && c < pState->ColumnWidths.size(); ++c) {
      Header->resizeSection(c, pState->ColumnWidths[c]);
    }
  }
  if (!(DoNotRestoreFlags & RF_SORT_ORDER) && IsSortingEnabled()) Sort(pState->SortColumn, pState->SortAscending);
  // A scroll bar clamps its value to its range, so the expanded rows have to be back before the
  // positions are set.
  if (!(DoNotRestoreFlags & RF_SCROLL_POS)) {
    if (pState->ScrollX != -1) View->horizontalScrollBar()->setValue(pState->ScrollX);
    if (pState->ScrollY != -1) View->verticalScrollBar()->setValue(pState->ScrollY);
  }
  if (!(DoNotRestoreFlags & RF_CURRENT_ITEM)) {
    const QModelIndex i = FindItemByPath(pState->CurrentColumn, pState->CurrentPath);
    if (i.isValid()) SetCurrentItem(i);
  }
  // The widths are those of the rows before: the rows that came or changed since and show
  // now are fitted.
  if (!(DoNotRestoreFlags & RF_COLUMN_WIDTHS)) FitCellsOnScreen();
}

void CModelViewWindow::ClearStateBackup() {
  // The map owns the backups, so they are deleted before it lets go of the pointers.
  qDeleteAll(StateBackups);
  StateBackups.clear();
}

QModelIndex CModelViewWindow::FindItemByPath(int Col, const QList<int>& Path) {
  if (Path.isEmpty() || !View) return QModelIndex();
  if (Col == -1) Col = View->currentIndex().column();
  if (Col < 0) Col = 0;
  const int n = GetRowCount(false);
  // A top-level row beyond the end falls back to the last one: row 7 of 5 rows becomes 4. With no
  // rows the result is -1, which gives an invalid index.
  const int Row = Path[0] < n - 1 ? Path[0] : n - 1;
  QModelIndex Item = View->model() ? View->model()->index(Row, 0) : QModelIndex();
  // Stops at the first item outside the viewport and returns that one instead of going deeper.
  // Children hang off column 0, hence siblingAtColumn.
  for (int i = 1; i < Path.size() && Item.isValid() && IsInViewport(Item); ++i) {
    Item = View->model()->index(Path[i], Col, Item.siblingAtColumn(0));
  }
  return Item;
}
