/*
 * Gives the tree, list and table views their own handling of mouse, keys, editors and size. The
 * tree view switches off Qt's expanding by the user and does it itself: clicks left of an item and
 * the arrow keys end in expand and collapse, where a connected slot can refuse. It also tracks the
 * open editor in edit, closeEditor and editorDestroyed, and dataChanged reads that state before it
 * narrows a range. The list view derives its size hint from its rows, and the table view sets the
 * mouse cursor by cell and can start a new edit when one closes.
 */
#include "gui/Views.h"

#include <algorithm>

#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "gui/GuiUtil.h"
#include "gui/ItemDelegate.h"
#include "gui/SortFilter.h"
#include "gui/TableHeader.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"

// ---- CTreeView ----

CTreeView::CTreeView(QWidget* pParent, bool SortingEnabled) : QTreeView(pParent) {
  auto* pHeader = new CTableHeader(this);
  pHeader->setSectionsMovable(true);
  setHeader(pHeader);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setSortingEnabled(SortingEnabled);
  // Qt then measures one row and takes its height for all, which spares large models a query per
  // row; rows of differing height would not fit.
  setUniformRowHeights(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
  setLineWidth(1);
  setAutoScroll(false);
  setAcceptDrops(true);
  setAutoFillBackground(false);
  setIndentation(14);
  setExpandsOnDoubleClick(false);
  setFocusPolicy(Qt::StrongFocus);
  setItemDelegate(new CItemDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  // Stops QTreeView from expanding items on its own, which would bypass AboutToExpand;
  // viewportEvent and keyPressEvent take over.
  setItemsExpandable(false);
}

// A connected slot runs inside the emit and may clear Continue to refuse. QTreeView::expand is not
// virtual, so calls made through a QTreeView pointer skip the signal.
void CTreeView::expand(const QModelIndex& Index) {
  bool Continue = true;
  emit AboutToExpand(Index, Continue);
  if (Continue) {
    QTreeView::expand(Index);
  }
}

void CTreeView::collapse(const QModelIndex& Index) {
  bool Continue = true;
  emit AboutToCollapse(Index, Continue);
  if (Continue) {
    QTreeView::collapse(Index);
  }
}

// Goes one level deep and uses the class's own expand, so each row can still be refused. Rows
// flagged with ITEM_ROLE_NEW_ITEM_ROW are left out.
void CTreeView::ExpandToLevel() {
  if (!model()) {
    return;
  }
  const int n = model()->rowCount();
  for (int r = 0; r < n; ++r) {
    const QModelIndex i = model()->index(r, 0);
    if (!i.data(ITEM_ROLE_NEW_ITEM_ROW).toBool()) {
      expand(i);
    }
  }
}

void CTreeView::SetTopLevelChecked(bool Checked) {
  if (!model()) {
    return;
  }
  const int n = model()->rowCount();
  for (int r = 0; r < n; ++r) {
    if (!model()->index(r, 0).data(ITEM_ROLE_NEW_ITEM_ROW).toBool()) {
      model()->setData(model()->index(r, 1), Checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
  }
}

bool CTreeView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* pEvent) {
  const bool Opened = QTreeView::edit(Index, Trigger, pEvent);
  EditIndex = Opened ? QModelIndex(Index) : QModelIndex();
  Editor = Opened ? indexWidget(Index) : nullptr;
  IsEditing = Opened;
  return Opened;
}

void CTreeView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) {
  // A commit whose model change resets the model (an expression entered in a list's entry
  // row) has already taken the editor from the view: there is nothing left to close.
  const bool IsTaken = pEditor != nullptr && pEditor == Editor && !EditIndex.isValid();
  // Cleared before the base call, because a hint such as EditNextItem makes the base open another
  // editor, and the values edit stores for that one must survive.
  EditIndex = QModelIndex();
  Editor = nullptr;
  IsEditing = false;
  if (!IsTaken) {
    QTreeView::closeEditor(pEditor, Hint);
  }
}

void CTreeView::editorDestroyed(QObject* pEditor) {
  EditIndex = QModelIndex();
  IsEditing = false;
  QTreeView::editorDestroyed(pEditor);
}

void CTreeView::ToggleCheck(const QModelIndex& Index, bool FromCheckRole) {
  const int State = Index.data(Qt::CheckStateRole).toInt();
  // A partially checked cell, state 1, becomes unchecked; a cell without check data reads as 0 and
  // becomes checked.
  const bool Check = FromCheckRole ? State == 0 : State == Qt::Unchecked;
  model()->setData(Index, Check ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void CTreeView::keyPressEvent(QKeyEvent* pEvent) {
  const QModelIndex Current = currentIndex();
  if (!model()) {
    QTreeView::keyPressEvent(pEvent);
    return;
  }
  switch (pEvent->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select: {
      if (!Current.isValid()) return;
      const int n = model()->columnCount(Current.parent());
      // The first checkable cell of the row wins; a row without one opens an editor in its first
      // editable cell.
      for (int c = 0; c < n; ++c) {
        const QModelIndex Cell = Current.siblingAtColumn(c);
        if (Cell.flags() & Qt::ItemIsUserCheckable) {
          ToggleCheck(Cell, false);
          return;
        }
      }
      for (int c = 0; c < n; ++c) {
        const QModelIndex Cell = Current.siblingAtColumn(c);
        if (Cell.flags() & Qt::ItemIsEditable) {
          edit(Cell, QAbstractItemView::AllEditTriggers, nullptr);
          return;
        }
      }
      return;
    }
    case Qt::Key_Left: {
      QScrollBar* pBar = horizontalScrollBar();
      // Left first scrolls back step by step, then collapses the current item, and then collapses
      // its parent and moves there. One press does just one of these.
      if (pBar && pBar->value() > 0) {
        pBar->setValue(pBar->value() - pBar->singleStep());
      } else if (Current.isValid() && isExpanded(Current) && model()->index(0, 0, Current).isValid()) {
        collapse(Current);
        scrollTo(Current);
      } else if (Current.parent().isValid()) {
        const QModelIndex Parent = Current.parent();
        collapse(Parent);
        setCurrentIndex(Parent);
        scrollTo(Parent);
      }
      return;
    }
    case Qt::Key_Right:
      // Expanded here because the base is barred from it, then passed on so that the base can move
      // or scroll.
      if (Current.isValid()) expand(Current);
      QTreeView::keyPressEvent(pEvent);
      return;
    default: QTreeView::keyPressEvent(pEvent); return;
  }
}

// Positions left of this edge lie in the indentation, where drawBranches puts the box.
int CTreeView::ItemLeftEdge(const QModelIndex& Index) const {
  return visualRect(Index).left() - visualRect(rootIndex()).left();
}

void CTreeView::Toggle(const QModelIndex& Index) {
  if (isExpanded(Index)) {
    collapse(Index);
  } else {
    expand(Index);
  }
}

bool CTreeView::viewportEvent(QEvent* pEvent) {
  if (!pEvent) {
    return false;
  }
  switch (pEvent->type()) {
    case QEvent::ToolTip: {
      auto* pHelp = static_cast<QHelpEvent*>(pEvent);
      const QModelIndex i = indexAt(pHelp->pos());
      if (i.isValid() && pHelp->pos().x() <= ItemLeftEdge(i)) {
        CToolTip::GetInstance()->hide();
        return true;
      }
      if (i.isValid()) {
        const QString sTitle = i.data(Qt::ToolTipRole).toString();
        if (!sTitle.isEmpty()) {
          CToolTip::GetInstance()->Title = sTitle;
          // No extra delay, since Qt sends a ToolTip event only after the mouse has rested.
          CToolTip::GetInstance()->ShowAt(pHelp->globalPos(), 0);
          return true;
        }
      }
      CToolTip::GetInstance()->Dismiss();
      break;
    }
    case QEvent::Leave:
      CToolTip::GetInstance()->Dismiss();
      DropMarkerRow = -1;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* pMouse = static_cast<QMouseEvent*>(pEvent);
      const QModelIndex i = indexAt(pMouse->position().toPoint());
      // A quick second click arrives as a double-click, so both events toggle. Returning true
      // keeps the click from also selecting the item.
      if (pMouse->button() == Qt::LeftButton && i.isValid() && pMouse->position().x() < ItemLeftEdge(i)) {
        Toggle(i);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* pMouse = static_cast<QMouseEvent*>(pEvent);
      const QModelIndex i = indexAt(pMouse->position().toPoint());
      const int x = static_cast<int>(pMouse->position().x());
      const int Left = ItemLeftEdge(i);
      // Only the width of the check box reacts: with the item starting at 28 and an indicator 13
      // wide, x from 29 to 40 toggles.
      if (i.isValid() && (i.flags() & Qt::ItemIsUserCheckable) && x > Left &&
          x < Left + style()->pixelMetric(QStyle::PM_IndicatorWidth)) {
        ToggleCheck(i, true);
        return true;
      }
      break;
    }
    default: break;
  }
  return QTreeView::viewportEvent(pEvent);
}

// The layout of all rows asks the proxy about each row three times.
void CTreeView::doItemsLayout() {
  auto* pProxy = qobject_cast<CSortFilter*>(model());
  if (pProxy) pProxy->SetLayoutPass(true);
  QTreeView::doItemsLayout();
  if (pProxy) pProxy->SetLayoutPass(false);
}

// A change of many rows of one parent (a whole table's figures) is handed on for the rows
// on screen only: the base looks at each row of the range for the part of the viewport to
// paint again, and the rows off screen have nothing to paint. Not while an editor is open,
// which takes the new data whether on screen or not.
void CTreeView::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight, const QList<int>& Roles) {
  constexpr int kManyRows = 256;
  const QModelIndex Parent = TopLeft.parent();
  if (!IsEditing && !Editor && model() && TopLeft.isValid() && BottomRight.isValid() &&
      BottomRight.row() - TopLeft.row() >= kManyRows && BottomRight.parent() == Parent) {
    const QModelIndex Top = indexAt(QPoint(0, 0));
    const QModelIndex Bottom = indexAt(QPoint(0, viewport()->height() - 1));
    // Row numbers compare only among siblings, so the range is narrowed just when the first
    // visible row, and the last one if rows reach the bottom, have the same parent as the changed
    // rows. Otherwise the whole range is passed on.
    if (Top.isValid() && Top.parent() == Parent && (!Bottom.isValid() || Bottom.parent() == Parent)) {
      // For a change of rows 0 to 9999 with 500 to 540 on screen, just those 41 are passed on. A
      // change ending at row 300 leaves First above Last and passes on nothing.
      const int First = std::max(TopLeft.row(), Top.row());
      const int Last = Bottom.isValid() ? std::min(BottomRight.row(), Bottom.row()) : BottomRight.row();
      if (First <= Last) {
        QTreeView::dataChanged(model()->index(First, TopLeft.column(), Parent),
                               model()->index(Last, BottomRight.column(), Parent), Roles);
      }
      return;
    }
  }
  QTreeView::dataChanged(TopLeft, BottomRight, Roles);
}

void CTreeView::drawBranches(QPainter* pPainter, const QRect& Rect, const QModelIndex& Index) const {
  if (indentation() == 0) {
    return;
  }
  const QVariant Back = Index.data(Qt::BackgroundRole);
  if (Back.isValid()) {
    pPainter->fillRect(Rect, Back.value<QBrush>());
  }
  auto* pDelegate = qobject_cast<CItemDelegate*>(itemDelegate());
  if (!pDelegate || pDelegate->HorizontalGridLines) {
    pPainter->setPen(QPen(GUI_GetColor(COLOR_TABLE_GRID_LINES), 1));
    pPainter->drawLine(Rect.right(), Rect.bottom(), Rect.left(), Rect.bottom());
  }
  const QVariant Pixmap = Index.data(ITEM_ROLE_BRANCH_PIXMAP);
  if (Pixmap.isValid()) {
    const QPoint c(Rect.right() - 7, (Rect.top() + Rect.bottom()) / 2);
    pPainter->drawPixmap(QRect(c.x() - 5, c.y() - 5, 11, 11), Pixmap.value<QPixmap>());
    return;
  }
  if (!model() || model()->rowCount(Index) <= 0) {
    return;
  }
  const int H = Rect.bottom() - Rect.top() + 1;
  const int g = static_cast<int>(0.3 * H);
  QRect Box;
  // Both branches give an even side: rows 21 and 22 pixels high both have g = 6 and get a box of
  // 10 by 10.
  if ((H - 2 * g) % 2 == 0) {
    Box.setCoords(Rect.right() - H + g + 1, Rect.top() + g, Rect.right() - g, Rect.bottom() - g);
  } else {
    Box.setCoords(Rect.right() - H + g + 1, Rect.top() + g - 1, Rect.right() - g + 1, Rect.bottom() - g);
  }
  // In a narrow column the box would start left of the view, so it is moved to 0 with its width
  // kept: -2 to 7 becomes 0 to 9.
  if (Rect.right() - H + g < 0) {
    const int Shift = -Box.left();
    Box.setLeft(0);
    Box.setRight(Box.right() + Shift);
  }
  GUI_DrawFrame(Box, pPainter, isExpanded(Index));
}

// ---- CListView ----

CListView::CListView(QWidget* pParent) : QListView(pParent) {
  setMinimumSize(0, 0);
  UpdateSizeHint();
}

void CListView::setModel(QAbstractItemModel* pModel) {
  QAbstractItemView::setModel(pModel);
  if (pModel) {
    connect(pModel, &QAbstractItemModel::layoutChanged, this, &CListView::OnLayoutChanged);
  }
}

void CListView::OnLayoutChanged() {
  UpdateSizeHint();
  updateGeometry();
}

// Asks for at most MaxRows rows, and for exactly that many without a model. With MaxRows at 8,
// three rows of 16 and a scroll bar of 14 give a height of 14 + 3 * 16 = 62.
void CListView::UpdateSizeHint() {
  int Rows = MaxRows;
  if (model()) {
    Rows = std::min(Rows, model()->rowCount());
  }
  int RowHeight = model() && model()->rowCount() > 0 ? sizeHintForRow(0) : 0;
  if (RowHeight <= 0) {
    RowHeight = fontMetrics().lineSpacing();
  }
  const int Extra =
      horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  SizeHint = QSize(0, Extra + Rows * RowHeight);
}

// ---- CTableView ----

CTableView::CTableView(QWidget* pParent) : QTableView(pParent) { setAttribute(Qt::WA_MouseTracking); }

void CTableView::mouseMoveEvent(QMouseEvent* pEvent) {
  if (model()) {
    const QModelIndex i = indexAt(pEvent->position().toPoint());
    // Past the last cell the index is invalid and has no flags, which gives the arrow. A cell
    // holding a combo box gets the arrow too.
    const bool Edit = (i.flags() & Qt::ItemIsEditable) && !qobject_cast<QComboBox*>(indexWidget(i));
    const Qt::CursorShape Shape = Edit ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (viewport()->cursor().shape() != Shape) {
      viewport()->setCursor(Shape);
    }
  }
  QTableView::mouseMoveEvent(pEvent);
}

void CTableView::closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) {
  // Read before the base call, since closing the editor takes the focus away from it.
  const bool HadFocus = pEditor && pEditor->hasFocus();
  if (Hint != QAbstractItemDelegate::SubmitModelCache) {
    QTableView::closeEditor(pEditor, Hint);
  }
  // Editing goes on at row 0, column 1 only if the user was still in the editor; when the focus
  // had already moved elsewhere, no new editor pulls it back.
  if (HadFocus && model()) {
    edit(model()->index(0, 1));
  }
}

#include "moc_Views.cpp"
