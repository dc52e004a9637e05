// Keyboard, mouse, drag and context menus of the model-view window.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QTreeView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "gui/FilterBar.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "gui/Views.h"

namespace {

// AddExpandCollapseActions offers Expand All only below this limit: 19 rows still get the entry,
// 20 do not. ExpandAll in ModelViewWindow.cpp refuses more than 19 rows, so the two limits have to
// change together.
constexpr int MAX_EXPAND_ALL_MENU_ROWS = 20;

}  // namespace

// Runs before the watched widget handles the event, so ScrollHint and PressPos are already set
// when the view moves its current item. The handlers consume nothing themselves; the return value
// comes from the base class.
bool CModelViewWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const bool OnView = View && (pWatched == View || pWatched == View->viewport());
  const bool OnPort = View && pWatched == View->viewport();
  switch (pEvent->type()) {
    case QEvent::KeyPress:
      // A key the viewport leaves travels on to the view: handle it once.
      if (OnView && pEvent != LastKeyEvent) {
        LastKeyEvent = pEvent;
        OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
      }
      break;
    case QEvent::KeyRelease:
      // Forgets the handled press, so that a later event object at the same address is not
      // mistaken for it.
      LastKeyEvent = nullptr;
      break;
    case QEvent::MouseMove:
      if (OnPort) OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonPress:
      if (OnPort) OnContentAreaClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonDblClick:
      if (OnPort) OnTableAreaDoubleClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    default: break;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

void CModelViewWindow::OnKeyPressed(QKeyEvent* pEvent) {
  if (!pEvent) return;
  switch (pEvent->key()) {
    case Qt::Key_Plus: OnKeyPlusPressed(); break;
    case Qt::Key_Minus: OnKeyMinusPressed(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnItemActivated(MapToSource(GetCurrentIndex(-1))); break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: ScrollHint = QAbstractItemView::EnsureVisible; break;
    case Qt::Key_PageUp: ScrollBy(0, -(GetVisibleRowCount() + 1)); break;
    case Qt::Key_PageDown: ScrollBy(0, GetVisibleRowCount()); break;
    default: ScrollHint = QAbstractItemView::PositionAtTop; break;
  }
  RepaintView();
}

// Acts only on an item that has a first child. The item is already current, so SetCurrentItem
// raises no currentChanged and OnItemClicked has to be called by hand.
void CModelViewWindow::OnKeyPlusPressed() {
  const QModelIndex i = GetCurrentIndex(-1);
  if (!View || !i.isValid() || !i.model()->index(0, 0, i).isValid()) return;
  ExpandItem(i);
  SetCurrentItem(i);
  OnItemClicked(MapToSource(i));
}

void CModelViewWindow::OnKeyMinusPressed() {
  const QModelIndex i = GetCurrentIndex(-1);
  if (!i.isValid()) return;
  const bool Open = i.model()->rowCount(i) > 0 && IsItemExpanded(i);
  // An open item closes itself; a closed item or a leaf closes its parent, which then becomes
  // current. A closed top-level item has no valid parent, so nothing happens.
  const QModelIndex Target = Open ? i : i.parent();
  if (!Target.isValid() || !View) return;
  if (CTreeView* pTree = GetTreeView()) {
    pTree->collapse(Target);
  } else {
    View->collapse(Target);
  }
  SetCurrentItem(Target);
  OnItemClicked(MapToSource(Target));
}

void CModelViewWindow::OnContentAreaClicked(QMouseEvent* pEvent) {
  if (!View || !pEvent) return;
  CToolTip::GetInstance()->Dismiss();
  // Drops a hint left by an earlier key, so that a mouse press does not scroll the row under the
  // pointer.
  ScrollHint = -1;
  PressPos = pEvent->position().toPoint();
  const QModelIndex i = View->indexAt(PressPos);
  // Pressing the current item again raises no currentChanged, so the click is reported here. For
  // another item, SetCurrentItem leads to OnSelectionChanged, which reports it.
  if (i.isValid() && i == View->currentIndex()) {
    OnItemClicked(MapToSource(i));
  } else if (i.isValid()) {
    SetCurrentItem(i);
  } else {
    // A press on empty space leaves no row current: a context menu there is not a row's.
    View->setCurrentIndex(QModelIndex());
    View->viewport()->update();
  }
}

void CModelViewWindow::OnTableAreaDoubleClicked(QMouseEvent* pEvent) {
  if (!View || !pEvent) return;
  const QPoint Pos = pEvent->position().toPoint();
  const QModelIndex i = View->indexAt(Pos);
  // The item's rectangle starts after its indentation, so a double click left of it, on the branch
  // area, is ignored. With the root at 0 and the item's left edge at 40, x = 30 is dropped and x =
  // 45 goes through.
  const int Left = View->visualRect(i).left() - View->visualRect(View->rootIndex()).left();
  if (Pos.x() >= Left) OnItemDoubleClicked(GetIndexAt(Pos));
}

void CModelViewWindow::OnSelectionChanged(const QModelIndex& Current, const QModelIndex&) {
  // -1 means do not scroll. A hint set by a key serves one change of the current item and is then
  // reset.
  if (ScrollHint != -1) {
    ScrollToItem(Current, static_cast<QAbstractItemView::ScrollHint>(ScrollHint));
    ScrollHint = -1;
  }
  OnItemClicked(MapToSource(Current));
}

// ---- Drag ----

void CModelViewWindow::OnMouseMoved(QMouseEvent* pEvent) {
  if (pEvent) StartDrag(pEvent->position().toPoint());
}

void CModelViewWindow::StartDrag(const QPoint& Pos) {
  if (!View || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
  // Drags the item under the original press, since the pointer may be over another row once the
  // start distance is reached.
  const QModelIndex i = View->indexAt(PressPos);
  if (!i.isValid() || (Pos - PressPos).manhattanLength() < QApplication::startDragDistance()) return;
  if (QDrag* pDrag = CreateDrag(i)) pDrag->exec(Qt::CopyAction);
}

QDrag* CModelViewWindow::CreateDrag(const QModelIndex& Index) {
  if (!View || !View->model()) return nullptr;
  const QString sText = Index.data(Qt::DisplayRole).toString();
  const QVariant Deco = Index.data(Qt::DecorationRole);
  QPixmap Icon = Deco.value<QPixmap>();
  if (Icon.isNull()) Icon = Deco.value<QIcon>().pixmap(16, 16);
  const QFont Font = Index.data(Qt::FontRole).value<QFont>();
  const int IconWidth = Icon.width();
  // With 40 pixels of text and a 16 pixel icon this gives 40 + 22 + 12 = 74, and the text starts
  // at x = 22. Without an icon it is 52, with the text at x = 6.
  const int Width = QFontMetrics(Font).horizontalAdvance(sText) + (IconWidth ? IconWidth + 6 : 0) + 12;
  const QRect Item = View->visualRect(Index);
  QPixmap Picture(std::max(Width, 1), std::max(Item.height(), 1));
  Picture.fill(GUI_GetBaseColor());
  {
    QPainter p(&Picture);
    p.setPen(GUI_GetTextColor(true));
    p.drawRect(0, 0, Picture.width() - 1, Picture.height() - 1);
    if (!Icon.isNull()) p.drawPixmap(0, 0, Icon);
    p.setFont(Font);
    p.drawText(QRect(IconWidth + 6, 1, Picture.width() - IconWidth - 6, Picture.height() - 1), sText);
  }
  // The drag takes ownership of the mime data, and Qt disposes of the drag object after exec, so
  // StartDrag does not delete it.
  auto* pDrag = new QDrag(View);
  auto* pMime = new QMimeData;
  pMime->setText(sText);
  pDrag->setMimeData(pMime);
  pDrag->setHotSpot(PressPos - Item.topLeft());
  pDrag->setPixmap(Picture);
  return pDrag;
}

// ---- Context menus ----

void CModelViewWindow::ShowContextMenu(QPoint Pos) {
  CTreeView* pTree = GetTreeView();
  if (pTree && pTree->IsEditingItem()) return;
  const QRect HeaderRect = GetHeaderRect();
  if (HeaderRect.contains(Pos)) {
    OnHeaderContextMenuRequested(Pos - HeaderRect.topLeft());
    return;
  }
  const QRect Content = GetContentRect();
  if (Content.contains(Pos)) OnContextMenuRequested(Pos - Content.topLeft());
}

// Returns window coordinates, which ShowContextMenu expects. A menu opened by keyboard has no
// useful pointer position, so it goes below the current row, 5 pixels from the window's left edge.
QPoint CModelViewWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (!pEvent) return QPoint();
  if (pEvent->reason() == QContextMenuEvent::Keyboard && View && View->currentIndex().isValid()) {
    const QRect r = View->visualRect(View->currentIndex());
    QPoint p = View->viewport()->mapTo(this, r.bottomLeft());
    p.setX(5);
    return p;
  }
  return mapFromGlobal(pEvent->globalPos());
}

void CModelViewWindow::AddExpandCollapseActions(QMenu* pMenu) {
  if (!pMenu) return;
  if (!IsAllExpanded() && !IsFlat() && GetRowCount(true) < MAX_EXPAND_ALL_MENU_ROWS) pMenu->addAction(actionExpandAll);
  if (!IsAllCollapsed() && !IsFlat()) pMenu->addAction(actionCollapseAll);
}
