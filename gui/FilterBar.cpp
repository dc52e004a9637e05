/*
 * Frames a tree view with its header on top, a one-row table of filter cells beneath it, the rows
 * below and the vertical scroll bar in a column at the right. Text typed into a cell goes to the
 * proxy's column filter, and the cells are rewritten from the proxy, so the proxy holds the
 * filters and the cells mirror them. Layout, scroll bar and dialog work is deferred to one
 * single-shot timer, driven by two countdowns and two request flags. SetView() has to supply the
 * view before filters have any effect. The modal dialog edits one column's filter, as a pair of
 * bounds or as a text.
 */
#include "gui/FilterBar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "base/Timer.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/TableHeader.h"
#include "gui/Theme.h"

namespace {

// Milliseconds between timer passes; a layout countdown of 5 thus spreads its passes over roughly
// 50 ms.
constexpr int TICK_MS = 10;
const QString LESS_EQUAL = QString(QChar(0x2264));
const QString GREATER_EQUAL = QString(QChar(0x2265));

QFrame* MakeFrame(QWidget* pParent, const char* sName, QFrame::Shadow Shadow) {
  auto* f = new QFrame(pParent);
  f->setObjectName(sName);
  f->setFrameShape(QFrame::NoFrame);
  f->setFrameShadow(Shadow);
  return f;
}

// Passing the parent to the constructor installs the layout on it. Margins and spacing are zero so
// that header sections, filter cells and view columns line up to the pixel.
QVBoxLayout* MakeBox(QWidget* pParent, const char* sName) {
  auto* l = new QVBoxLayout(pParent);
  l->setObjectName(sName);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// Holds the tree view under the header and filter frames. A tree view keeps room for its
// header at the top of its viewport even when that header is placed elsewhere, so with the
// header in its own frame above, the view is made taller by that room and lifted by as
// much: the empty room lies above this frame, clipped away, and the first row starts at the
// frame's top. The scroll ranges stay right, since the viewport has the frame's height.
class CViewBelowHeaderLayout : public QLayout {
public:
  explicit CViewBelowHeaderLayout(QWidget* pParent) : QLayout(pParent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
  }
  // Holds one item: adding another deletes the former layout item, though not the widget it stood
  // for.
  void addItem(QLayoutItem* pItem) override { Item.reset(pItem); }
  int count() const override { return Item ? 1 : 0; }
  // Qt walks a layout's items by index until it gets null, so any index but 0 has to return null.
  QLayoutItem* itemAt(int i) const override { return i == 0 ? Item.get() : nullptr; }
  // Ownership passes to the caller, as QLayout expects, and count() drops to 0.
  QLayoutItem* takeAt(int i) override { return i == 0 ? Item.release() : nullptr; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  // The view's own hint includes the room hidden above the frame, so that room is taken off: a
  // hint 300 high with a room of 24 asks for 276.
  QSize sizeHint() const override { return Item ? WithoutRoom(Item->sizeHint()) : QSize(); }
  QSize minimumSize() const override { return Item ? WithoutRoom(Item->minimumSize()) : QSize(); }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    // Set on the widget itself: the widget item keeps a widget inside the given rectangle.
    QWidget* pWidget = Item ? Item->widget() : nullptr;
    if (pWidget) {
      // Moving just the top edge up makes the view taller by the same amount. With a frame 200
      // high and a room of 24, the view lies at y = -24 with height 224, and its viewport begins
      // at the frame's top. A hidden view keeps its geometry.
      if (!pWidget->isHidden()) pWidget->setGeometry(r.adjusted(0, -HeaderRoom(), 0, 0));
    } else if (Item) {
      Item->setGeometry(r);
    }
  }

private:
  // The distance from the view's top to its viewport's top.
  int HeaderRoom() const {
    // Read from the live viewport on each call, as the room follows the header's height; the event
    // filter of CFilterHeaderView invalidates this layout when the viewport moves. An item that is
    // no scroll area has no such room.
    auto* pView = Item ? qobject_cast<QAbstractScrollArea*>(Item->widget()) : nullptr;
    return pView ? std::max(0, pView->viewport()->y()) : 0;
  }
  QSize WithoutRoom(QSize s) const { return QSize(s.width(), std::max(0, s.height() - HeaderRoom())); }

  // QLayout does not free the items of a subclass, so the layout has to own its item itself.
  std::unique_ptr<QLayoutItem> Item;
};

}  // namespace

// Searches all descendants of the dialog and returns the first button box found, or null when
// there is none or the dialog is null.
QDialogButtonBox* GUI_FindButtonBox(QObject* pDialog) {
  return pDialog ? pDialog->findChild<QDialogButtonBox*>() : nullptr;
}

// ---------------------------------------------------------------------------------------

CFilterHeaderItemDelegate::CFilterHeaderItemDelegate(QAbstractItemView* pTable) : CItemDelegate(pTable) {
  GridColor = QColor(60, 60, 60);
}

void CFilterHeaderItemDelegate::updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                                                     const QModelIndex& Index) const {
  CItemDelegate::updateEditorGeometry(pEditor, Option, Index);
  // Leaves a one-pixel strip free at the cell's right and bottom: a cell of 80 x 20 gets an editor
  // of at most 79 x 19. The cap comes after the base call because setting a maximum shrinks a
  // widget that is already larger.
  pEditor->setMaximumSize(Option.rect.width() - 1, Option.rect.height() - 1);
}

QWidget* CFilterHeaderItemDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& Option,
                                                 const QModelIndex& Index) const {
  // Emitted before the editor exists, so OnFilterCellEditorOpening() can save the column's filter
  // before any typing changes it. The cast is needed because createEditor() is const while the
  // signal is not.
  emit const_cast<CFilterHeaderItemDelegate*>(this)->EditorOpening(Index.column());
  return CItemDelegate::createEditor(pParent, Option, Index);
}

// ---------------------------------------------------------------------------------------

CFilterHeaderView::CFilterHeaderView(QWidget* pParent) : QWidget(pParent) {
  if (objectName().isEmpty()) setObjectName("FilterHeaderView");
  resize(670, 485);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName("gridLayout");
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setSpacing(0);

  frameTableHeader = MakeFrame(this, "frameTableHeader", QFrame::Raised);
  frameTableHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  frameTableHeader->setMinimumHeight(20);
  layoutTableHeader = MakeBox(frameTableHeader, "verticalLayout_4");
  pGrid->addWidget(frameTableHeader, 0, 0);

  frameFilterBar = MakeFrame(this, "frameFilterBar", QFrame::Sunken);
  frameFilterBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  QVBoxLayout* pBarLayout = MakeBox(frameFilterBar, "verticalLayout_2");
  scrollAreaFilterBar = new QScrollArea(frameFilterBar);
  scrollAreaFilterBar->setObjectName("scrollAreaFilterBar");
  scrollAreaFilterBar->setFocusPolicy(Qt::NoFocus);
  scrollAreaFilterBar->setFrameShape(QFrame::NoFrame);
  scrollAreaFilterBar->setWidgetResizable(true);
  scrollAreaFilterBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollAreaFilterBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollAreaFilterBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pBarLayout->addWidget(scrollAreaFilterBar);
  pGrid->addWidget(frameFilterBar, 1, 0);

  // Starts without columns; OnSectionCountChanged() gives it one per shown section. The scroll
  // area becomes its owner in setWidget().
  filterBarWidget = new QTableWidget(1, 0);
  filterBarWidget->setObjectName("filterBarWidget");
  filterBarWidget->setFocusPolicy(Qt::TabFocus);
  filterBarWidget->setFrameShape(QFrame::NoFrame);
  filterBarWidget->setLineWidth(0);
  filterBarWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterBarWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterBarWidget->setAutoScroll(false);
  // CurrentChanged makes a cell open its editor as soon as it becomes the current one, which
  // EditCell() relies on.
  filterBarWidget->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  filterBarWidget->setSelectionMode(QAbstractItemView::NoSelection);
  filterBarWidget->setShowGrid(false);
  filterBarWidget->setWordWrap(false);
  filterBarWidget->setCornerButtonEnabled(false);
  filterBarWidget->horizontalHeader()->hide();
  filterBarWidget->verticalHeader()->hide();
  filterBarWidget->horizontalHeader()->setStretchLastSection(true);
  filterBarWidget->setContextMenuPolicy(Qt::NoContextMenu);
  scrollAreaFilterBar->setWidget(filterBarWidget);

  frameTableView = MakeFrame(this, "frameTableView", QFrame::Plain);
  layoutTableView = new CViewBelowHeaderLayout(frameTableView);
  layoutTableView->setObjectName("layout");
  pGrid->addWidget(frameTableView, 2, 0);

  frameVerticalScrollBar = MakeFrame(this, "frameVerticalScrollBar", QFrame::Raised);
  frameVerticalScrollBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  frameVerticalScrollBar->setMinimumWidth(20);
  verticalLayoutScrollBar = MakeBox(frameVerticalScrollBar, "verticalLayout");
  // Spans all three grid rows, so the bar runs beside the header and the filter row too.
  pGrid->addWidget(frameVerticalScrollBar, 0, 1, 3, 1);

  Delegate = new CFilterHeaderItemDelegate(filterBarWidget);
  filterBarWidget->setItemDelegateForRow(0, Delegate);
  connect(Delegate, &CItemDelegate::editorTextChanged, this, &CFilterHeaderView::OnFilterBarTextChanged);
  connect(Delegate, &CFilterHeaderItemDelegate::EditorOpening, this, &CFilterHeaderView::OnFilterCellEditorOpening);
  // Qt calls slots in the order of connection, and setItemDelegateForRow() has already connected
  // the table's own closeEditor slot, so the table puts the editor away before this handler runs.
  connect(Delegate, &QAbstractItemDelegate::closeEditor, this, &CFilterHeaderView::OnFilterCellEditorClosed);
  connect(filterBarWidget, &QTableWidget::cellPressed, this, &CFilterHeaderView::OnFilterCellClicked);
  ApplyFont();
  setAcceptDrops(true);
  // The row stays hidden until OnDataModelReset() finds rows in the source model.
  frameFilterBar->hide();
  // Keys and context menu requests are watched on the table itself, wheel events on its viewport,
  // which is where Qt delivers them first.
  filterBarWidget->installEventFilter(this);
  filterBarWidget->viewport()->installEventFilter(this);
  Timer = new CTimer(this);
  // Single shot: OnTimerTimeout() restarts it for as long as there is work left.
  Timer->setSingleShot(true);
  Timer->setInterval(TICK_MS);
  connect(Timer, &QTimer::timeout, this, &CFilterHeaderView::OnTimerTimeout);
}

// Takes the view apart: adding the header, the view and the scroll bar to the layouts reparents
// each into its own frame. The view stays the one that drives them. A null view is ignored.
void CFilterHeaderView::SetView(QTreeView* pView) {
  if (!pView) return;
  View = pView;
  auto* pBar = new CFilterHeaderViewVerticalScrollBar(pView);
  // A temporary bar gives the style's natural width; the bar and its frame share it, so the column
  // fits exactly.
  const int BarWidth = QScrollBar(Qt::Vertical).sizeHint().width();
  pBar->setFixedWidth(BarWidth);
  // This deletes the view's former bar, so connections for the vertical bar have to be made to the
  // new one.
  pView->setVerticalScrollBar(pBar);
  frameVerticalScrollBar->setFixedWidth(BarWidth);
  layoutTableView->addWidget(pView);
  QHeaderView* pHeader = pView->header();
  layoutTableHeader->addWidget(pHeader);
  verticalLayoutScrollBar->addWidget(pBar);
  frameTableHeader->setFixedHeight(pHeader->height());
  connect(pHeader, &QHeaderView::sectionResized, this, &CFilterHeaderView::OnSectionLayoutChanged);
  connect(pHeader, &QHeaderView::sectionMoved, this, &CFilterHeaderView::OnSectionLayoutChanged);
  connect(pHeader, &QHeaderView::sectionCountChanged, this, &CFilterHeaderView::OnSectionCountChanged);
  if (auto* pTable = qobject_cast<CTableHeader*>(pHeader)) {
    connect(pTable, &CTableHeader::SectionVisibilityChanged, this, &CFilterHeaderView::OnSectionVisibilityChanged);
  }
  connect(pView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CFilterHeaderView::OnHScrollBarValueChanged);
  connect(pView->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnHScrollBarRangeChanged);
  // The cells' own range grows only once they have their widths (after the view may have
  // scrolled sideways, or while the row was hidden): then they take the view's offset.
  connect(scrollAreaFilterBar->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
          [this] { OnHScrollBarValueChanged(View->horizontalScrollBar()->value()); });
  connect(pBar, &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnVScrollBarRangeChanged);
  pView->installEventFilter(this);
  pView->viewport()->installEventFilter(this);
  // Each pass reads the section sizes afresh, so sizes that settle a few event loop turns later
  // are still picked up.
  StartLayoutCountdown(5);
}

// The constructor calls this before there is a view, and then just the filter row is set; the
// header gets its font and height from a call made after SetView(). With a line height of 14 the
// filter row is 20 high and the header 21.
void CFilterHeaderView::ApplyFont() {
  const QFont& Font = GUI_GetFont(FONT_TABLE_HEADER);
  const int RowH = GUI_GetLineHeight(FONT_TABLE_HEADER) + 6;
  filterBarWidget->setFont(Font);
  filterBarWidget->verticalHeader()->setDefaultSectionSize(RowH);
  filterBarWidget->setRowHeight(0, RowH);
  frameFilterBar->setFixedHeight(RowH);
  scrollAreaFilterBar->setFixedHeight(RowH);
  if (View) {
    View->header()->setFont(Font);
    View->header()->setFixedHeight(GUI_GetLineHeight(FONT_TABLE_HEADER) + 7);
    frameTableHeader->setFixedHeight(View->header()->height());
  }
}

// The model beneath the proxy, or the view's own model when there is no proxy or the proxy has no
// source. Null without a view or a model.
QAbstractItemModel* CFilterHeaderView::GetSourceModel() const {
  if (!View) return nullptr;
  auto* pProxy = qobject_cast<QSortFilterProxyModel*>(View->model());
  if (pProxy && pProxy->sourceModel()) return pProxy->sourceModel();
  return View->model();
}

CSortFilter* CFilterHeaderView::GetProxy() const { return View ? qobject_cast<CSortFilter*>(View->model()) : nullptr; }

// Cells count the shown columns, while the proxy is addressed by logical column, so each filter
// call converts here first. With a header that is no CTableHeader the two numbers are taken as
// equal.
int CFilterHeaderView::CellToLogical(int Cell) const {
  auto* pHeader = View ? qobject_cast<CTableHeader*>(View->header()) : nullptr;
  return pHeader ? pHeader->VisibleToLogical(Cell) : Cell;
}

// Display form for the cells: "<=10" becomes three characters, the sign and the digits.
// FromDisplayText() has to stay its exact inverse, since the cell's text is what goes back to the
// proxy.
QString CFilterHeaderView::ToDisplayText(QString s) {
  return s.replace("<=", LESS_EQUAL).replace(">=", GREATER_EQUAL);
}

QString CFilterHeaderView::FromDisplayText(QString s) {
  return s.replace(LESS_EQUAL, "<=").replace(GREATER_EQUAL, ">=");
}

void CFilterHeaderView::EditCell(int Cell) {
  if (Cell < 0 || Cell >= filterBarWidget->columnCount()) return;
  filterBarWidget->setFocus();
  const bool Changed = filterBarWidget->currentRow() != 0 || filterBarWidget->currentColumn() != Cell;
  filterBarWidget->setCurrentCell(0, Cell);  // a new current cell opens its editor itself
  // Setting the same cell again raises no change of the current cell, so the editor has to be
  // opened by hand.
  if (!Changed) {
    filterBarWidget->editItem(filterBarWidget->item(0, Cell));
  }
}

// ---- Filters ----

void CFilterHeaderView::MoveCurrentToViewportTop() {
  if (!View) return;
  const QModelIndex Current = View->currentIndex();
  // A filter change can remove the current row or push it out of sight; the row at the viewport's
  // top then takes over. With no rows left, indexAt() is invalid and nothing is changed.
  if (!Current.isValid() || !View->visualRect(Current).intersects(View->viewport()->rect())) {
    const QModelIndex Top = View->indexAt(QPoint(0, 0));
    if (Top.isValid()) View->setCurrentIndex(Top);
  }
}

void CFilterHeaderView::SetFilterText(int Cell, const QString& sText) {
  if (CSortFilter* pProxy = GetProxy()) {
    pProxy->SetColumnFilter(CellToLogical(Cell), FromDisplayText(sText));
    MoveCurrentToViewportTop();
  }
  // Fewer or more rows can make the scroll bars come and go, so their frame is checked again on
  // the next passes.
  StartScrollCountdown(2);
}

// An inactive filter stands for none and is removed from the proxy rather than stored. Without a
// CSortFilter as the view's model nothing is filtered.
void CFilterHeaderView::SetFilter(int Cell, const COLUMN_FILTER& Filter) {
  if (CSortFilter* pProxy = GetProxy()) {
    if (Filter.Active) {
      pProxy->SetColumnFilterItem(CellToLogical(Cell), Filter);
    } else {
      pProxy->RemoveColumnFilter(CellToLogical(Cell));
    }
    pProxy->Refilter();
  }
  StartScrollCountdown(2);
}

COLUMN_FILTER CFilterHeaderView::GetFilter(int Cell) const {
  CSortFilter* pProxy = GetProxy();
  return pProxy ? pProxy->GetColumnFilterItem(CellToLogical(Cell)) : COLUMN_FILTER();
}

QString CFilterHeaderView::GetFilterText(int Cell) const {
  CSortFilter* pProxy = GetProxy();
  return pProxy ? pProxy->GetColumnFilter(CellToLogical(Cell)) : QString("*");
}

void CFilterHeaderView::ClearAllFilters() {
  if (CSortFilter* pProxy = GetProxy()) {
    pProxy->ClearColumnFilters();
    pProxy->Refilter();
  }
  // The cells still show the old texts until they are rewritten from the proxy.
  RefreshCells();
  StartScrollCountdown(2);
}

void CFilterHeaderView::ApplyCurrentCell() {
  // Focus moves before the text is read: an editor that commits on losing focus has then already
  // written its text into the item.
  if (View) View->setFocus();
  const int Cell = filterBarWidget->currentColumn();
  if (Cell >= 0) {
    QTableWidgetItem* pItem = filterBarWidget->item(0, Cell);
    SetFilterText(Cell, pItem ? pItem->text() : QString());
  }
  RefreshCells();
  StartScrollCountdown(2);
}

// ---- Layout ----

void CFilterHeaderView::StartLayoutCountdown(int n) {
  LayoutCountdown = n;
  if (!Timer->isActive()) Timer->start();
}

void CFilterHeaderView::StartScrollCountdown(int n) {
  ScrollCountdown = n;
  if (!Timer->isActive()) Timer->start();
}

void CFilterHeaderView::OnSectionLayoutChanged() {
  // A layout pass also rewrites the cells, so a section change starts none while an editor is
  // open.
  if (!CItemDelegate::IsEditorOpen) StartLayoutCountdown(5);
}

void CFilterHeaderView::OnSectionCountChanged() {
  // One cell per shown section: 6 sections with 2 hidden give 4 cells.
  if (View) filterBarWidget->setColumnCount(View->header()->count() - View->header()->hiddenSectionCount());
  if (!CItemDelegate::IsEditorOpen) StartLayoutCountdown(5);
}

// Hiding or showing a section leaves the header's count as it is but changes the hidden count, so
// the cells are counted again.
void CFilterHeaderView::OnSectionVisibilityChanged(int, bool) { OnSectionCountChanged(); }

void CFilterHeaderView::OnHScrollBarValueChanged(int Value) {
  scrollAreaFilterBar->horizontalScrollBar()->setValue(Value);
}

void CFilterHeaderView::OnHScrollBarRangeChanged() { StartScrollCountdown(2); }
void CFilterHeaderView::OnVScrollBarRangeChanged() { StartScrollCountdown(2); }

void CFilterHeaderView::resizeEvent(QResizeEvent* pEvent) {
  QWidget::resizeEvent(pEvent);
  StartLayoutCountdown(5);
}

// Copies the section widths to the cells; a cell without a logical column gets width 0. Sections
// of 100, 60 and 40 make the table 200 wide.
void CFilterHeaderView::SyncColumnWidths() {
  if (!View) return;
  auto* pHeader = qobject_cast<CTableHeader*>(View->header());
  int Total = 0;
  for (int i = 0; i < filterBarWidget->columnCount(); ++i) {
    const int Logical = pHeader ? pHeader->VisibleToLogical(i) : i;
    const int w = Logical >= 0 ? View->header()->sectionSize(Logical) : 0;
    filterBarWidget->setColumnWidth(i, w);
    Total += w;
  }
  // The exact sum keeps the stretched last section at its own width and leaves sideways scrolling
  // to the surrounding scroll area, which follows the view's offset.
  filterBarWidget->setFixedWidth(Total);
  // An empty range keeps the single row from being scrolled up or down.
  scrollAreaFilterBar->verticalScrollBar()->setRange(0, 0);
  scrollAreaFilterBar->setFixedHeight(filterBarWidget->height());
}

void CFilterHeaderView::UpdateScrollBarFrame() {
  if (!View) return;
  QScrollBar* pV = View->verticalScrollBar();
  QScrollBar* pH = View->horizontalScrollBar();
  // Comes before the isVisible() test below: the bar is a child of this frame and cannot be
  // visible while the frame is hidden.
  frameVerticalScrollBar->setVisible(pV->minimum() < pV->maximum());
  const bool Both = pV->isVisible() && pH->isVisible();
  QMargins m = verticalLayoutScrollBar->contentsMargins();
  // When both bars show, the vertical one ends above the horizontal one, level with the end of the
  // rows.
  m.setBottom(Both ? pH->height() : 0);
  verticalLayoutScrollBar->setContentsMargins(m);
}

void CFilterHeaderView::RefreshCells() {
  // While this is set, OnFilterBarTextChanged() ignores changes, so text written here is not sent
  // back to the proxy as if it had been typed.
  Refreshing = true;
  for (int c = 0; c < filterBarWidget->columnCount(); ++c) {
    QTableWidgetItem* pItem = filterBarWidget->item(0, c);
    if (!pItem) {
      pItem = new QTableWidgetItem;
      filterBarWidget->setItem(0, c, pItem);
    }
    pItem->setText(ToDisplayText(GetFilterText(c)));
    // Enabled and editable but not selectable.
    pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
  }
  Refreshing = false;
}

// Shows the filter row when the feature is enabled and the source model has rows. Counting the
// source's rows, not the proxy's, keeps the row up when a filter matches nothing, so the user can
// still change that filter.
void CFilterHeaderView::OnDataModelReset() {
  QAbstractItemModel* pModel = GetSourceModel();
  const bool Show = Enabled && pModel && !isHidden() && pModel->rowCount() > 0;
  // Acts on a change alone. The timer calls this on each pass, and without the test the filters
  // would be cleared every time. isHidden() tells the row's own state, even while the whole window
  // is not on screen.
  if (Show != !frameFilterBar->isHidden()) {
    ClearAllFilters();
    frameFilterBar->setVisible(Show);
    StartLayoutCountdown(1);
  }
}

// Runs the pending work and restarts the timer while there is some. After StartLayoutCountdown(5),
// five passes each sync the cells and use up the scroll count of 1 they set; a sixth finds nothing
// to do and stops, unless something else has asked for work.
void CFilterHeaderView::OnTimerTimeout() {
  OnDataModelReset();
  bool Busy = false;
  if (LayoutCountdown > 0) {
    --LayoutCountdown;
    SyncColumnWidths();
    RefreshCells();
    ScrollCountdown = 1;
    Busy = true;
  }
  if (ScrollCountdown > 0) {
    --ScrollCountdown;
    UpdateScrollBarFrame();
    Busy = true;
  }
  if (OpenDialogRequest) {
    // Cleared before the dialog runs: its modal loop can deliver further timer passes, and a flag
    // still set would open a second dialog.
    OpenDialogRequest = false;
    RunFilterDialog();
    Busy = true;
  }
  if (SendEnterRequest) {
    SendEnterRequest = false;
    // The filter is applied first, so that Enter reaches the view with the current row already
    // chosen among the filtered ones.
    ApplyCurrentCell();
    if (View) {
      QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
      // sendEvent() delivers synchronously, so an event on the stack is enough. It passes this
      // object's event filter, which lets Enter through to the view.
      QApplication::sendEvent(View, &Enter);
    }
  }
  if (Busy) {
    Timer->start(TICK_MS);
  } else {
    Timer->stop();
  }
}

// ---- Editing ----

void CFilterHeaderView::OnFilterBarTextChanged(const QString& sText) {
  if (!Refreshing) SetFilterText(filterBarWidget->currentColumn(), sText);
}

void CFilterHeaderView::OnFilterCellEditorOpening(int Cell) {
  EditedCell = Cell;
  // Copy of the filter as it was before typing, for RestoreFilterInForce().
  FilterInForce = GetFilter(Cell);
}

// Escape puts back the filter saved when the editor opened, at once: the cell's own text
// is no record of it, since every refresh of the cells writes the filter typed so far.
void CFilterHeaderView::RestoreFilterInForce() {
  const int Cell = EditedCell;
  // Cleared before the focus moves, so a nested call during the focus change finds no cell to
  // restore.
  EditedCell = -1;
  if (View) View->setFocus();
  if (Cell < 0) return;
  SetFilter(Cell, FilterInForce);
  MoveCurrentToViewportTop();
  RefreshCells();
}

void CFilterHeaderView::OnFilterCellEditorClosed(QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
  // Revert is Qt's hint for Escape, submit the one for Enter. With other hints, such as on a loss
  // of focus, the filter typed so far stays in force.
  if (Hint == QAbstractItemDelegate::RevertModelCache) {
    RestoreFilterInForce();
    return;
  }
  EditedCell = -1;
  if (Hint == QAbstractItemDelegate::SubmitModelCache) {
    QTableWidgetItem* pItem = filterBarWidget->currentItem();
    // Enter is passed on to the view just for a cell with text. The request waits for the timer,
    // so the editor has finished closing by then.
    SendEnterRequest = pItem && !pItem->text().isEmpty();
    Timer->start(TICK_MS);
  }
}

void CFilterHeaderView::OnFilterCellClicked(int Row, int Col) {
  // Qt makes the pressed cell current before it emits cellPressed, so EditCell() finds no change
  // and opens the editor directly.
  if (Row == filterBarWidget->currentRow() && Col == filterBarWidget->currentColumn()) EditCell(Col);
}

// True means the key is consumed and the view does not see it. With the filter row hidden, all
// keys go to the view.
bool CFilterHeaderView::OnTreeViewKeyPressed(QKeyEvent* pEvent) {
  const bool RowShown = !frameFilterBar->isHidden();
  if (!RowShown || !View) return false;
  const QModelIndex Current = View->currentIndex();
  // Up on the first top-level row moves to the cell above the current column; the first child of a
  // branch is also row 0, hence the parent test. The focus test lets through an Up forwarded by
  // OnFilterBarKeyPressed() while the table has the focus, which would otherwise bounce straight
  // back into a cell.
  if (pEvent->key() == Qt::Key_Up && !filterBarWidget->hasFocus() && Current.isValid() && Current.row() == 0 &&
      !Current.parent().isValid()) {
    auto* pHeader = qobject_cast<CTableHeader*>(View->header());
    EditCell(pHeader ? pHeader->LogicalToVisible(Current.column()) : Current.column());
    return true;
  }
  if (pEvent->key() == Qt::Key_Tab) {
    EditCell(0);
    return true;
  }
  return false;
}

// Up and Down leave the filter row: the view gets a copy of the key, then ApplyCurrentCell() gives
// it the focus and applies the cell's text.
bool CFilterHeaderView::OnFilterBarKeyPressed(QKeyEvent* pEvent) {
  if ((pEvent->key() == Qt::Key_Up || pEvent->key() == Qt::Key_Down) && View) {
    QKeyEvent Copy(QEvent::KeyPress, pEvent->key(), pEvent->modifiers());
    QApplication::sendEvent(View, &Copy);
    ApplyCurrentCell();
    return true;
  }
  return false;
}

bool CFilterHeaderView::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::KeyPress) {
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    if (pWatched == View) return OnTreeViewKeyPressed(pKey);
    if (pWatched == filterBarWidget) return OnFilterBarKeyPressed(pKey);
  } else if (pEvent->type() == QEvent::Move && View && pWatched == View->viewport()) {
    layoutTableView->invalidate();  // the room kept for the header changed
  } else if (pEvent->type() == QEvent::Wheel && pWatched == filterBarWidget->viewport() && View) {
    // Lets the wheel scroll the rows while the pointer is over the filter cells.
    QApplication::sendEvent(View->viewport(), pEvent);
  } else if (pEvent->type() == QEvent::ContextMenu && pWatched == filterBarWidget) {
    OnFilterBarContextMenuRequested(static_cast<QContextMenuEvent*>(pEvent)->pos());
    pEvent->accept();
    return true;
  }
  return QWidget::eventFilter(pWatched, pEvent);
}

// ---- Menu and dialog ----

void CFilterHeaderView::OnFilterBarContextMenuRequested(QPoint Pos) {
  // The cell under the pointer is kept for the dialog, which opens later. If the pointer is over
  // no column, as can happen with the menu key, the event's own position is used.
  DialogCell = filterBarWidget->columnAt(filterBarWidget->viewport()->mapFromGlobal(QCursor::pos()).x());
  if (DialogCell < 0) DialogCell = filterBarWidget->columnAt(Pos.x());
  CPopupMenu Menu(QApplication::widgetAt(QCursor::pos()));
  Menu.addAction("Clear &All Filters", this, &CFilterHeaderView::OnActionClearAllFiltersTriggered);
  Menu.addAction("&Set Filter...", this, &CFilterHeaderView::OnActionSetFilterTriggered);
  Menu.exec(filterBarWidget->mapToGlobal(Pos));
  filterBarWidget->setFocus();
}

void CFilterHeaderView::OnActionClearAllFiltersTriggered() {
  ClearAllFilters();
  if (View) {
    // Looked up after clearing, when the proxy's rows have changed and another row may stand at
    // the top.
    const QModelIndex Top = View->indexAt(QPoint(0, 0));
    if (Top.isValid()) View->setCurrentIndex(Top);
    View->setFocus();
  }
}

void CFilterHeaderView::OnActionSetFilterTriggered() {
  // The slot runs while the menu is still executing, so the dialog is left to the next timer pass.
  OpenDialogRequest = true;
  if (!Timer->isActive()) Timer->start();
}

void CFilterHeaderView::RunFilterDialog() {
  CFilterHeaderDialog Dialog(this);
  Dialog.setWindowTitle("Set Filter");
  Dialog.setWindowIcon(GUI_GetIcon("funnel-small.png"));
  Dialog.SetFilter(GetFilter(DialogCell));
  if (Dialog.exec() == QDialog::Accepted) {
    SetFilter(DialogCell, Dialog.GetFilter());
    RefreshCells();
    StartScrollCountdown(2);
  }
  // Done after Cancel as well. If this changes the current cell, that cell opens its editor.
  if (DialogCell >= 0) filterBarWidget->setCurrentCell(0, DialogCell);
}

// ---------------------------------------------------------------------------------------

CFilterHeaderDialog::CFilterHeaderDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName("FilterHeaderDialog");
  resize(197, 102);
  setWindowTitle("Set Filter");
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName("gridLayout_2");
  stackedWidget = new QStackedWidget(this);
  stackedWidget->setObjectName("stackedWidget");
  auto* pMinMax = new QWidget;
  pMinMax->setObjectName("pageMinMax");
  auto* pMinMaxLayout = MakeBox(pMinMax, "verticalLayout");
  auto* pFrame = new QFrame(pMinMax);
  pFrame->setObjectName("frame");
  auto* pFrameGrid = new QGridLayout(pFrame);
  pFrameGrid->setContentsMargins(0, 0, 0, 0);
  pFrameGrid->setHorizontalSpacing(9);
  pFrameGrid->addWidget(new QLabel("Min:", pFrame), 0, 0);
  pFrameGrid->addWidget(new QLabel("Max:", pFrame), 0, 1);
  lineEditMin = new QLineEdit(pFrame);
  lineEditMin->setObjectName("lineEditMin");
  lineEditMax = new QLineEdit(pFrame);
  lineEditMax->setObjectName("lineEditMax");
  pFrameGrid->addWidget(lineEditMin, 1, 0);
  pFrameGrid->addWidget(lineEditMax, 1, 1);
  pMinMaxLayout->addWidget(pFrame);
  auto* pTextPage = new QWidget;
  pTextPage->setObjectName("pageFilterText");
  auto* pTextLayout = MakeBox(pTextPage, "verticalLayout_2");
  pTextLayout->addWidget(new QLabel("Filter substring (case-insensitive):", pTextPage));
  lineEditFilterText = new QLineEdit(pTextPage);
  lineEditFilterText->setObjectName("lineEditFilterText");
  pTextLayout->addWidget(lineEditFilterText);
  // Page 0 holds the bounds and page 1 the text; SetFilter(), IsInputValid() and GetFilter()
  // depend on this order.
  stackedWidget->addWidget(pMinMax);
  stackedWidget->addWidget(pTextPage);
  stackedWidget->setCurrentIndex(0);
  pGrid->addWidget(stackedWidget, 0, 0);
  pGrid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
  pGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setCenterButtons(true);
  pGrid->addWidget(buttonBox, 3, 0);
  GUI_SetupTableView(this);
  connect(lineEditMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(lineEditMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CFilterHeaderDialog::OnButtonOkClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CFilterHeaderDialog::OnButtonCancelClicked);
}

QString CFilterHeaderDialog::FormatBound(double Value, bool IsMin) const {
  if (!Filter.Active) return QString();
  // Bounds at or beyond the ends of the signed 64-bit range count as open and give an empty box.
  // This also keeps the casts below within range, since converting a larger double to I64 is
  // undefined.
  if (IsMin ? Value <= -9223372036854775808.0 : Value >= 9223372036854775808.0) return QString();
  // Columns with this flag show floating point with six significant digits: 1234567 reads
  // "1.23457e+06".
  if (Filter.ColumnFlags & 0x40) return QString::number(Value, 'g', 6);
  // Hexadecimal shows the two's complement bits, so -1 reads "ffffffffffffffff"; ParseBound()
  // turns that back into -1.
  if (Filter.Radix == 16) return QString::number(static_cast<qulonglong>(static_cast<I64>(Value)), 16);
  return QString::number(static_cast<qlonglong>(Value));
}

// An empty box means no bound and yields the lowest or highest double. Decimal columns are read
// with base 0, which takes C prefixes: "0x10" is 16 and "010" is 8.
bool CFilterHeaderDialog::ParseBound(const QString& sText, bool IsMin, double* pValue) const {
  if (sText.trimmed().isEmpty()) {
    *pValue = IsMin ? -DBL_MAX : DBL_MAX;
    return true;
  }
  bool Ok = false;
  if (Filter.ColumnFlags & 0x40) {
    *pValue = sText.trimmed().toDouble(&Ok);
  } else if (Filter.Radix == 16) {
    *pValue = static_cast<double>(static_cast<I64>(sText.trimmed().toULongLong(&Ok, 16)));
  } else {
    *pValue = static_cast<double>(sText.trimmed().toLongLong(&Ok, 0));
  }
  // False for text that is not a number; the value is then 0 and not meant for use.
  return Ok;
}

void CFilterHeaderDialog::SetFilter(const COLUMN_FILTER& f) {
  // Stored before the boxes are filled, because FormatBound() and the check run by textChanged
  // read the flags and radix from it.
  Filter = f;
  if (f.Kind == 1) {
    stackedWidget->setCurrentIndex(0);
    lineEditMin->setText(FormatBound(f.Minimum, true));
    lineEditMax->setText(FormatBound(f.Maximum, false));
  } else {
    stackedWidget->setCurrentIndex(1);
    lineEditFilterText->setText(f.Text);
  }
}

// Any text is valid on the text page. On the bounds page both boxes have to parse, and an empty
// one does.
bool CFilterHeaderDialog::IsInputValid() const {
  if (stackedWidget->currentIndex() != 0) return true;
  double v = 0;
  return ParseBound(lineEditMin->text(), true, &v) && ParseBound(lineEditMax->text(), false, &v);
}

COLUMN_FILTER CFilterHeaderDialog::GetFilter() const {
  COLUMN_FILTER f;
  // Kind, radix and flags are carried over from the filter being edited, so the result still
  // describes the same column.
  f.Kind = Filter.Kind;
  f.Radix = Filter.Radix;
  f.ColumnFlags = Filter.ColumnFlags;
  if (stackedWidget->currentIndex() == 1) {
    f.Text = lineEditFilterText->text();
    f.Active = true;
    return f;
  }
  ParseBound(lineEditMin->text(), true, &f.Minimum);
  ParseBound(lineEditMax->text(), false, &f.Maximum);
  const QString sMin = lineEditMin->text().trimmed(), sMax = lineEditMax->text().trimmed();
  // Two empty boxes return an inactive filter, which CFilterHeaderView::SetFilter() takes as a
  // removal.
  if (sMin.isEmpty() && sMax.isEmpty()) return f;
  f.Active = true;
  // The text the cell is to show: 5 and 10 give "5-10", a lone maximum of 10 gives "<=10" and a
  // lone minimum of 5 gives ">=5".
  f.Text = sMin.isEmpty() ? "<=" + sMax : sMax.isEmpty() ? ">=" + sMin : sMin + "-" + sMax;
  return f;
}

void CFilterHeaderDialog::OnEditBoxTextChanged() {
  // OK is disabled while a bound does not parse, so the button cannot accept such input.
  if (QPushButton* pOk = buttonBox->button(QDialogButtonBox::Ok)) pOk->setEnabled(IsInputValid());
}

void CFilterHeaderDialog::OnButtonOkClicked() { accept(); }
void CFilterHeaderDialog::OnButtonCancelClicked() { reject(); }

void CFilterHeaderDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Shrinks to fit before the move, as the position is worked out for the dialog itself.
  resize(minimumSizeHint());
  move(GUI_GetDialogPosAtCursor(this));
  // Sets the OK button's first state, even when filling the boxes changed no text and so raised no
  // signal.
  OnEditBoxTextChanged();
  QLineEdit* pFirst = stackedWidget->currentIndex() == 0 ? lineEditMin : lineEditFilterText;
  pFirst->setFocus();
  // With the old value selected, typing replaces it.
  pFirst->selectAll();
}

#include "moc_FilterBar.cpp"
