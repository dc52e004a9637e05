/*
 * Shows a model as a table whose cells are painted by hand, so just the rows on screen are
 * fetched. The inner table widget has columns but no rows: it supplies the header, the horizontal
 * scrolling and the viewport, whose paint, mouse and wheel events the event filter takes over. The
 * vertical scroll bar's value is the first visible row, and the selection is an offset from it, so
 * scrolling by hand changes the selected row and reports it through RowSelected. Painting first
 * refreshes the scroll range, which is how new rows reach the bar. Further parts jump to a time
 * and write CSV.
 */
#include "views/graphs/SampleTable.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/Units.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/TableHeader.h"
#include "gui/Theme.h"

namespace {

// The kRole numbers are a contract with the model, which has to answer the same values. They lie
// below Qt::UserRole, so they must not be replaced by roles counted from there on one side alone.
constexpr int kRoleTimeToEnd = 33;
constexpr int kRoleRowAtTime = 54;
constexpr int kRoleExportText = 55;
constexpr int kIdExportDataGraphs = 18;
constexpr int kIdExportPowerGraphs = 19;
constexpr int kMsgInvalidFilename = 35;

// A model may give a cell a separate export text; where that is empty, the text shown on screen is
// exported.
QString CellExportText(QAbstractItemModel* m, int Row, int Col) {
  const QModelIndex i = m->index(Row, Col);
  const QString s = m->data(i, kRoleExportText).toString();
  return s.isEmpty() ? m->data(i, Qt::DisplayRole).toString() : s;
}

QString HeaderExportText(QAbstractItemModel* m, int Col) {
  // Trimming comes before the test, so an export title of blanks also falls back to the displayed
  // title.
  const QString s = m->headerData(Col, Qt::Horizontal, kRoleExportText).toString().trimmed();
  return s.isEmpty() ? m->headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString().trimmed() : s;
}

}  // namespace

// Puts the table on the left and a frame with a separate vertical scroll bar on the right, with no
// gap between them. The objects get pForm or a child of it as parent, so Qt deletes them with the
// form. The texts are set last because retranslateUi needs the actions to exist.
void Ui_TableWidget::setupUi(QWidget* pForm) {
  // A name set earlier is kept, which matters because OnActionExportTriggered chooses its action
  // by the object name.
  if (pForm->objectName().isEmpty()) pForm->setObjectName(QStringLiteral("tableWidget"));
  pForm->resize(400, 300);
  pForm->setFocusPolicy(Qt::WheelFocus);
  actionGotoTime = new QAction(pForm);
  actionGotoTime->setObjectName(QStringLiteral("actionGotoTime"));
  actionGotoTime->setIcon(QIcon(QStringLiteral(":/Resources/Icons/clock-frame.png")));
  actionExport = new QAction(pForm);
  actionExport->setObjectName(QStringLiteral("actionExport"));
  actionExport->setIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
  horizontalLayout = new QHBoxLayout(pForm);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  table = new QTableWidget(pForm);
  table->setObjectName(QStringLiteral("table"));
  horizontalLayout->addWidget(table);
  frameScrollbar = new QFrame(pForm);
  frameScrollbar->setObjectName(QStringLiteral("frameScrollbar"));
  frameScrollbar->setFocusPolicy(Qt::WheelFocus);
  frameScrollbar->setFrameShape(QFrame::NoFrame);
  frameScrollbar->setFrameShadow(QFrame::Raised);
  verticalLayout = new QVBoxLayout(frameScrollbar);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  verticalScrollBar = new QScrollBar(Qt::Vertical, frameScrollbar);
  verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  verticalLayout->addWidget(verticalScrollBar);
  horizontalLayout->addWidget(frameScrollbar);
  retranslateUi(pForm);
}

void Ui_TableWidget::retranslateUi(QWidget* pForm) {
  pForm->setWindowTitle(QCoreApplication::translate("tableWidget", "Table Widget"));
  actionGotoTime->setText(QCoreApplication::translate("tableWidget", "&Go To Time..."));
  actionGotoTime->setToolTip(QCoreApplication::translate("tableWidget", "Go To Time"));
  actionGotoTime->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
  actionExport->setText(QCoreApplication::translate("tableWidget", "&Export..."));
  actionExport->setToolTip(QCoreApplication::translate("tableWidget", "Export"));
}

CTableWidget::CTableWidget(QWidget* pParent) : QWidget(pParent) {
  m_Ui.setupUi(this);
  QTableWidget* t = m_Ui.table;
  CTableHeader* pHeader = new CTableHeader(this);
  // The new header has to be in place before the settings below, which would otherwise go to the
  // header it replaces.
  t->setHorizontalHeader(pHeader);
  pHeader->setSectionsMovable(true);
  pHeader->setStretchLastSection(true);
  t->setSortingEnabled(true);
  // GetCellRect subtracts the horizontal scroll value from pixel positions, so the bar has to
  // count pixels and not columns.
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  t->setFrameShape(QFrame::NoFrame);
  t->setFrameShadow(QFrame::Sunken);
  t->setLineWidth(1);
  t->setAutoScroll(false);
  t->setAutoFillBackground(false);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->verticalHeader()->hide();
  // The inner table has no rows to scroll; the bar in the frame beside it does this work.
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Adding the actions to the widget itself lets their shortcuts work without the context menu
  // being open.
  addAction(m_Ui.actionGotoTime);
  addAction(m_Ui.actionExport);
  connect(m_Ui.actionGotoTime, &QAction::triggered, this, &CTableWidget::OnActionGotoTimeTriggered);
  connect(m_Ui.actionExport, &QAction::triggered, this, &CTableWidget::OnActionExportTriggered);
  connect(m_Ui.verticalScrollBar, &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  connect(t->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CTableWidget::OnScrollbarValueChanged);
  // Two filters are needed: the viewport receives painting, mouse and wheel, while keys and
  // context menu requests are handled on this widget.
  t->viewport()->installEventFilter(this);
  installEventFilter(this);
}

QScrollBar* CTableWidget::GetScrollBar() const { return m_Ui.verticalScrollBar; }

// Export calls Start once, Value for each cell and End once; an empty function is skipped.
void CTableWidget::SetProgressFunctions(TABLE_PROGRESS_START_FN Start, TABLE_PROGRESS_END_FN End,
                                        TABLE_PROGRESS_VALUE_FN Value) {
  m_pfStart = std::move(Start);
  m_pfEnd = std::move(End);
  m_pfValue = std::move(Value);
}

// A null model is allowed and leaves a table without columns. Changed data and a full reset take
// the same path, as OnDataChanged finds out itself whether the columns have to be rebuilt.
void CTableWidget::SetModel(QAbstractItemModel* pModel) {
  m_pModel = pModel;
  RebuildColumns();
  if (pModel) {
    connect(pModel, &QAbstractItemModel::dataChanged, this, &CTableWidget::OnDataChanged);
    connect(pModel, &QAbstractItemModel::modelReset, this, &CTableWidget::OnDataChanged);
  }
}

void CTableWidget::SetRowFont(const QFont& Font) {
  // The row height drives the whole geometry: painting, hit testing and the visible row count
  // divide or multiply by it. A font 14 pixels high gives rows of 17.
  m_RowHeight = QFontMetrics(Font).height() + 3;
  m_Ui.table->viewport()->setFont(Font);
  ResizeColumns();
  m_Ui.table->viewport()->update();
}

void CTableWidget::SetHeaderFont() {
  QHeaderView* h = m_Ui.table->horizontalHeader();
  h->setFont(GUI_GetFont(FONT_TABLE_HEADER));
  h->setFixedHeight(GUI_GetLineHeight(FONT_TABLE_HEADER) + 7);
  ResizeColumns();
  m_Ui.table->viewport()->update();
}

QString CTableWidget::GetColumnName(int Column) const {
  return m_pModel ? m_pModel->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// Creates columns only. The row count stays 0 because OnPaint draws the rows straight from the
// model.
void CTableWidget::RebuildColumns() {
  QTableWidget* t = m_Ui.table;
  t->setColumnCount(0);
  t->setRowCount(0);
  t->clear();
  if (!m_pModel) return;
  const int n = m_pModel->columnCount();
  t->setColumnCount(n);
  QStringList Titles;
  for (int c = 0; c < n; ++c) Titles << GetColumnName(c);
  t->setHorizontalHeaderLabels(Titles);
  t->horizontalHeader()->setStretchLastSection(true);
  ResizeColumns();
}

void CTableWidget::ResizeColumns() {
  if (!m_pModel) return;
  for (int c = 0; c < m_Ui.table->columnCount(); ++c) {
    const QSize s = m_pModel->headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize();
    // A model without a size hint yields an invalid size, and the column then keeps its width.
    if (s.isValid()) m_Ui.table->horizontalHeader()->resizeSection(c, s.width());
  }
}

void CTableWidget::OnDataChanged() {
  // Rebuilding just on a changed column count keeps the widths the user has set through ordinary
  // data updates.
  if (m_pModel && m_pModel->columnCount() != m_Ui.table->columnCount()) RebuildColumns();
  m_Ui.table->viewport()->update();
}

I64 CTableWidget::GetRowCount() const { return m_pModel ? m_pModel->rowCount() : 0; }
int CTableWidget::GetColumnCount() const { return m_pModel ? m_pModel->columnCount() : 0; }
I64 CTableWidget::GetFirstVisibleRow() const { return m_Ui.verticalScrollBar->value(); }
// With offset 3 and first visible row 100 the selected row is 103; a negative offset means that
// nothing is selected.
I64 CTableWidget::GetSelectedRow() const { return m_SelectedOffset < 0 ? -1 : m_SelectedOffset + GetFirstVisibleRow(); }

// Counts whole rows: a viewport of 205 pixels and rows of 17 give 12, or fewer if the model has
// fewer. The fallback height stands in while the viewport has no height, and a row height of 0
// gives 0 before the division.
int CTableWidget::GetVisibleRowCount() const {
  if (!m_pModel || m_RowHeight == 0) return 0;
  int h = m_Ui.table->viewport()->height();
  if (h == 0) h = m_FallbackHeight;
  return static_cast<int>(std::min<I64>(h / m_RowHeight, GetRowCount()));
}

// Here r counts from the top of the viewport, not from the start of the model, and a negative c
// asks for the whole row. Corners are inclusive, hence the -1: with rows of 17 pixels, row 2
// covers 34 to 50. The last column reaches to the viewport's right edge.
QRect CTableWidget::GetCellRect(int r, int c) const {
  const QHeaderView* h = m_Ui.table->horizontalHeader();
  const QScrollBar* hb = m_Ui.table->horizontalScrollBar();
  const int Shift = hb->isVisible() ? hb->value() : 0;
  const int W = m_Ui.table->viewport()->width();
  const int Top = r * m_RowHeight;
  const int Bottom = (r + 1) * m_RowHeight - 1;
  if (c < 0) return QRect(QPoint(-1, Top), QPoint(W - 1, Bottom));
  const int Left = h->sectionPosition(c) - Shift;
  const int Right = c == GetColumnCount() - 1 ? W - 1 : h->sectionPosition(c + 1) - 1 - Shift;
  return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
}

// Fits the bar to the current row count and keeps a view that stood at the end there. With 20
// visible rows, growth from 1000 to 1010 moves the maximum from 980 to 990, and a value of 980
// follows to 990 while 500 stays. A bar still at 0 of 0 counts as being at the end too.
void CTableWidget::UpdateScrollRange() {
  QScrollBar* b = m_Ui.verticalScrollBar;
  const I64 R = GetRowCount();
  const I64 V = GetVisibleRowCount();
  const int Max = static_cast<int>(std::clamp<I64>(R - V, 0, 0x7fffffff));
  // Switched off updates double as a signal to OnScrollbarValueChanged not to emit RowSelected for
  // changes made here.
  b->setUpdatesEnabled(false);
  if (b->maximum() != Max) {
    // Both values are read before setRange, which may itself change the bar's value.
    const bool WasAtEnd = b->value() == b->maximum();
    const int Value = b->value();
    b->setRange(0, Max);
    b->setValue(WasAtEnd ? Max : std::min(Value, Max));
  }
  const QScrollBar* hb = m_Ui.table->horizontalScrollBar();
  // The bottom margin makes the vertical bar end above the horizontal one when that is shown.
  m_Ui.verticalLayout->setContentsMargins(0, 1, 0, hb->isVisible() ? hb->sizeHint().height() + 1 : 1);
  m_Ui.frameScrollbar->setVisible(R != V);
  b->setUpdatesEnabled(true);
}

void CTableWidget::OnPaint() {
  QWidget* vp = m_Ui.table->viewport();
  QPainter p(vp);
  p.fillRect(vp->rect(), GUI_GetBaseColor());
  p.setFont(GUI_GetFont(FONT_ITEM_VALUE));
  // Has to come before the first row is read below, since it may move the scroll bar.
  UpdateScrollRange();
  p.setBrush(Qt::NoBrush);
  m_PaintedRows = 0;
  if (m_RowHeight == 0) return;
  const I64 First = GetFirstVisibleRow();
  const int V = GetVisibleRowCount();
  const I64 Rows = GetRowCount();
  const I64 Selected = GetSelectedRow();
  const bool HasFocus = hasFocus() || m_Ui.table->hasFocus() || vp->hasFocus();
  const QColor Grid = GUI_GetColor(COLOR_TABLE_GRID_LINES);
  const int Cols = GetColumnCount();
  QList<Qt::Alignment> aAlign;
  // Without a model Cols is 0, so the null pointer is not touched here.
  for (int c = 0; c < Cols; ++c) {
    aAlign << Qt::Alignment(m_pModel->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
  }
  // Goes one row past the whole ones to fill the partly visible strip at the bottom: 12 whole rows
  // make up to 13 passes.
  for (I64 Row = First; Row <= First + std::max(V, 0); ++Row) {
    ++m_PaintedRows;
    const int vr = static_cast<int>(Row - First);
    const QRect RowRect = GetCellRect(vr, -1);
    const bool IsSelected = Row == Selected;
    if (IsSelected) {
      // Leaves the lowest pixel line free for the grid line drawn next.
      p.fillRect(RowRect.adjusted(0, 0, 0, -1),
                 HasFocus ? GUI_GetSelectionColor(true) : QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
    }
    p.setPen(Grid);
    p.drawLine(RowRect.bottomLeft(), RowRect.bottomRight());
    // Leaves after the grid line, so the row past the end of the data still gets its line but no
    // cells.
    if (!m_pModel || Row >= Rows) break;
    for (int c = 0; c < Cols; ++c) {
      const QRect Cell = GetCellRect(vr, c);
      p.setPen(IsSelected ? GUI_GetWindowColor() : Grid);
      p.drawLine(Cell.topRight(), Cell.bottomRight());
      p.setPen(IsSelected && HasFocus ? GUI_GetSelectionTextColor(true) : GUI_GetTextColor(true));
      const QString s = m_pModel->data(m_pModel->index(static_cast<int>(Row), c), Qt::DisplayRole).toString();
      // A model that gives no alignment yields 0, which is replaced by left and vertically
      // centred.
      const Qt::Alignment a = aAlign.at(c) ? aAlign.at(c) : (Qt::AlignLeft | Qt::AlignVCenter);
      p.drawText(Cell.adjusted(kCellTextInset, 0, 0, 0), static_cast<int>(a | Qt::TextSingleLine), s);
    }
  }
}

void CTableWidget::SelectRow(I64 Row, bool Emit) {
  // The offset refers to the scroll position of this moment, so a caller that also scrolls has to
  // do that first.
  m_SelectedOffset = Row - GetFirstVisibleRow();
  if (Emit) emit RowSelected(static_cast<U64>(Row));
  m_Ui.table->viewport()->update();
}

void CTableWidget::OnViewportRowClicked(int ViewportRow) {
  m_SelectedOffset = ViewportRow;
  emit RowSelected(static_cast<U64>(GetFirstVisibleRow() + ViewportRow));
  m_Ui.table->viewport()->update();
}

void CTableWidget::OnScrollbarValueChanged() {
  m_Ui.table->viewport()->update();
  // The selection stays at its place in the view while the rows move, so a scroll selects another
  // row and listeners must hear of it. Changes made under disabled updates stay silent.
  if (m_Ui.verticalScrollBar->updatesEnabled() && m_SelectedOffset >= 0) {
    emit RowSelected(static_cast<U64>(m_SelectedOffset + GetFirstVisibleRow()));
  }
}

// Passes the row on to listeners and repaints, but leaves this table's own selection alone.
void CTableWidget::OnRowSelected(U64 Row) {
  m_Ui.table->viewport()->update();
  emit RowSelected(Row);
}

// The selection walks to the middle of the view, then stays there while the rows scroll, and walks
// on once the bar reaches its end. With 20 visible rows, offset 10 at first row 100 and d 1, the
// offset stays 10 and the first row becomes 101. No selection counts as offset 0.
void CTableWidget::MoveSelection(I64 d) {
  QScrollBar* b = m_Ui.verticalScrollBar;
  const I64 V = GetVisibleRowCount();
  const I64 s = std::max<I64>(m_SelectedOffset, 0);
  const I64 f = b->value();
  const auto Select = [&](I64 Offset) {
    m_SelectedOffset = Offset;
    emit RowSelected(static_cast<U64>(GetFirstVisibleRow() + Offset));
  };
  if (d < 0) {
    if (s + d >= V / 2) {
      Select(s + d);
    } else if (f + d >= 0) {
      m_SelectedOffset = s;
      // No signal is emitted here because the changed bar value makes OnScrollbarValueChanged emit
      // it.
      b->setValue(static_cast<int>(f + d));
    } else {
      b->setValue(0);
      Select(std::max<I64>(s + d, 0));
    }
  } else if (d > 0) {
    if (s + d <= V / 2) {
      Select(s + d);
    } else if (f + d <= b->maximum()) {
      m_SelectedOffset = s;
      b->setValue(static_cast<int>(f + d));
    } else {
      // Scrolling comes first, as Select adds the first visible row to the offset it reports.
      b->setValue(b->maximum());
      Select(std::min<I64>(s + d, V - 1));
    }
  }
  m_Ui.table->viewport()->update();
}

void CTableWidget::OnKeyPressed(QKeyEvent* e) {
  if (!m_pModel || GetRowCount() == 0) return;
  const I64 V = GetVisibleRowCount();
  switch (e->key()) {
    case Qt::Key_Up: MoveSelection(-1); break;
    case Qt::Key_Down: MoveSelection(1); break;
    case Qt::Key_PageUp: MoveSelection(-V); break;
    case Qt::Key_PageDown: MoveSelection(V); break;
    // A step as long as the whole table overshoots from any row, so MoveSelection ends in its
    // clamping branch at the first row, or for End at the last.
    case Qt::Key_Home: MoveSelection(-GetRowCount()); break;
    case Qt::Key_End: MoveSelection(GetRowCount()); break;
    default: break;
  }
}

void CTableWidget::OnMouseButtonPressed(QMouseEvent* e) {
  if (m_RowHeight == 0) return;
  OnViewportRowClicked(static_cast<int>(e->position().y()) / m_RowHeight);
}

// Purely horizontal movement goes to the horizontal bar. At either end the vertical bar can't move
// further, so the selection does: a usual notch of 120 is taken as 120 rows, which in views of
// ordinary height brings it to the first or last row.
void CTableWidget::OnMouseWheelScrolled(QWheelEvent* e) {
  const QPoint a = e->angleDelta();
  QScrollBar* b = m_Ui.verticalScrollBar;
  if (a.x() != 0 && a.y() == 0) {
    QApplication::sendEvent(m_Ui.table->horizontalScrollBar(), e);
    return;
  }
  const int Delta = a.y();
  if ((b->value() == b->maximum() && Delta < 0) || (b->value() == 0 && Delta > 0)) {
    MoveSelection(-Delta);
  } else {
    QApplication::sendEvent(b, e);
  }
}

// Centres the row where possible without reporting a selection. With 1000 rows and 20 visible, row
// 500 gives first row 490, row 5 gives 0 and row 995 gives 980.
void CTableWidget::ScrollToRow(I64 r) {
  // The range may lag behind the model until the next paint, and setValue would clamp to the old
  // maximum.
  UpdateScrollRange();
  const I64 Rows = GetRowCount();
  if (Rows == 0) return;
  r = std::clamp<I64>(r, 0, Rows - 1);
  const I64 V = GetVisibleRowCount();
  const I64 Target = std::min(std::max<I64>(r - V / 2, 0), std::max<I64>(Rows - V, 0));
  QScrollBar* b = m_Ui.verticalScrollBar;
  // Makes up for the scroll so that the same model row stays selected: offset 5 at first row 100
  // becomes 15 at first row 90.
  if (m_SelectedOffset >= 0) m_SelectedOffset += b->value() - Target;
  b->setUpdatesEnabled(false);
  b->setValue(static_cast<int>(Target));
  b->setUpdatesEnabled(true);
  m_Ui.table->viewport()->update();
}

// Returning true keeps the event from the inner table, whose own painting and selection would get
// in the way. Key presses return false and so also reach the normal handling.
bool CTableWidget::eventFilter(QObject* pWatched, QEvent* e) {
  if (pWatched == m_Ui.table->viewport()) {
    switch (e->type()) {
      case QEvent::MouseButtonPress: OnMouseButtonPressed(static_cast<QMouseEvent*>(e)); return true;
      case QEvent::Paint: OnPaint(); return true;
      case QEvent::Wheel: OnMouseWheelScrolled(static_cast<QWheelEvent*>(e)); return true;
      default: return false;
    }
  }
  if (pWatched == this) {
    if (e->type() == QEvent::KeyPress) {
      OnKeyPressed(static_cast<QKeyEvent*>(e));
      return false;
    }
    if (e->type() == QEvent::ContextMenu) {
      OnContextMenuRequested(static_cast<QContextMenuEvent*>(e));
      return true;
    }
  }
  return QWidget::eventFilter(pWatched, e);
}

void CTableWidget::OnContextMenuRequested(QContextMenuEvent* e) {
  // The menu lives just for this call; the actions belong to the form and outlast it.
  CPopupMenu Menu(this);
  Menu.addAction(m_Ui.actionGotoTime);
  Menu.addAction(m_Ui.actionExport);
  MENU_Exec(&Menu, GetRowCount() > 0 ? e->globalPos() : QCursor::pos());
}

I64 CTableWidget::GotoTimeText(const QString& sText) {
  if (!m_pModel) return -1;
  bool IsNumber = false;
  const double Seconds = sText.trimmed().toDouble(&IsNumber);
  // A bare number means seconds, so "2.5" becomes 2500000 microseconds; text with a unit goes
  // through the parser, whose result is divided by 1000 to reach the same unit.
  double t = IsNumber ? Seconds * 1000000.0 : static_cast<double>(TEXT_ParseTime(sText, nullptr)) / 1000.0;
  // A negative time counts back from the value the model reports: -1 s with 10000000 gives
  // 9000000. If it is still negative, the input is refused.
  if (t < 0) t += m_pModel->data(m_pModel->index(0, 1), kRoleTimeToEnd).toDouble();
  if (t < 0) {
    LogError(QStringLiteral("Go To Time: input value out of bounds: ") + sText);
    return -1;
  }
  // The time travels with all its bits: the lookup interface when the model
  // has it, else the row argument of the index.
  I64 Row;
  if (const auto* pLookup = dynamic_cast<const CSampleRowLookup*>(m_pModel)) {
    Row = static_cast<I64>(pLookup->GetRowAtTime(static_cast<U64>(t)));
  } else {
    // A model without it takes times that fit the row argument.
    const int Arg = static_cast<int>(std::min(t, 2147483647.0));
    // The index serves as a carrier, with the time in its row and the role number in its column.
    Row = m_pModel->data(m_pModel->index(Arg, kRoleRowAtTime), kRoleRowAtTime).toLongLong();
  }
  // The bar may stop at its maximum, so the selection is worked out afterwards: row 995 with a
  // maximum of 980 ends at offset 15.
  m_Ui.verticalScrollBar->setValue(static_cast<int>(std::min<I64>(Row, 0x7fffffff)));
  m_Ui.table->horizontalScrollBar()->setValue(0);
  SelectRow(Row, true);
  return Row;
}

void CTableWidget::OnActionGotoTimeTriggered() {
  CInputDialog Dialog(this);
  Dialog.SetTitle(QStringLiteral(" ") + m_Ui.actionGotoTime->text());
  if (Dialog.groupBox) Dialog.groupBox->setTitle(QStringLiteral("Time:"));
  if (Dialog.textEdit) Dialog.textEdit->setPlainText(QStringLiteral("e.g:    100s,      200.2ms,     106us,..."));
  Dialog.setWindowIcon(m_Ui.actionGotoTime->icon());
  const QString s = Dialog.GetText();
  // Just a null text is ignored; an empty one still goes to GotoTimeText.
  if (!s.isNull()) GotoTimeText(s);
}

void CTableWidget::OnActionExportTriggered() {
  // The object name decides which export runs, so renaming the widget changes what this does; with
  // other names nothing happens.
  if (objectName().contains(QStringLiteral("Power Graph"))) {
    ACTION_Perform(kIdExportPowerGraphs);
  } else if (objectName().contains(QStringLiteral("Data Graph"))) {
    ACTION_Perform(kIdExportDataGraphs);
  }
}

QString TABLE_CsvField(const QString& sText) {
  if (!sText.contains(QLatin1Char(',')) && !sText.contains(QLatin1Char('"')) && !sText.contains(QLatin1Char('\n')) &&
      !sText.contains(QLatin1Char('\r'))) {
    return sText;
  }
  QString s = sText;
  // Inner quotes are doubled before the outer ones are added, so a"b,c becomes "a""b,c".
  s.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

bool TABLE_WriteCsv(QAbstractItemModel* m, const QString& sPath, const std::function<void(U64)>& Progress) {
  // Written beside the target and renamed over it, so that a failed write
  // keeps the file that was there.
  const QString sTemp = sPath + QStringLiteral(".part");
  QFile f(sTemp);
  if (!m || !f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  const int C = m->columnCount();
  const int R = m->rowCount();
  bool Ok = true;
  if (C > 0) {
    QStringList Line;
    for (int c = 0; c < C; ++c) Line << TABLE_CsvField(HeaderExportText(m, c));
    Ok = f.write(Line.join(QLatin1Char(',')).toLatin1() + '\n') >= 0;
    for (int r = 0; Ok && r < R; ++r) {
      Line.clear();
      for (int c = 0; c < C; ++c) {
        Line << TABLE_CsvField(CellExportText(m, r, c));
        // Reports the running cell number: row 2, column 1 of 3 columns gives 7.
        if (Progress) Progress(static_cast<U64>(r) * static_cast<U64>(C) + static_cast<U64>(c));
      }
      Ok = f.write(Line.join(QLatin1Char(',')).toLatin1() + '\n') >= 0;
    }
  }
  // Buffered data may fail to reach the disk as late as here, so the flush stands first and runs
  // even after an earlier error.
  Ok = f.flush() && Ok;
  f.close();
  if (!Ok) {
    QFile::remove(sTemp);
    return false;
  }
  // QFile::rename does not replace an existing file, so the old one has to go first.
  QFile::remove(sPath);
  return QFile::rename(sTemp, sPath);
}

// An empty sPath asks the user and hands the chosen path back to the caller; cancelling returns
// false without an error message.
bool CTableWidget::Export(QString& sPath, const QString& sCaption) {
  if (!m_pModel) return false;
  if (sPath.isEmpty()) {
    sPath = GUI_GetSaveFileName(this, GUI_GetMainWindow(), sCaption, m_sExportPath,
                                FILE_GetCsvFileFilter() + QStringLiteral(";;") + FILE_GetAllFilesFilter(), false);
    if (sPath.isNull()) return false;
  }
  {
    // Tries the temporary file early, so a bad path is reported before any progress display
    // starts. The block closes it again before TABLE_WriteCsv opens the same name.
    QFile Probe(sPath + QStringLiteral(".part"));
    if (!Probe.open(QIODevice::WriteOnly)) {
      char acMsg[512];
      LogError(QString::fromUtf8(MSG_Format(kMsgInvalidFilename, acMsg, sizeof(acMsg), sPath.toUtf8().constData())));
      return false;
    }
  }
  m_sExportPath = sPath;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const I64 Total = static_cast<I64>(m_pModel->rowCount()) * m_pModel->columnCount();
  if (m_pfStart) m_pfStart(0, Total, &m_sProgressText);
  const bool Ok = TABLE_WriteCsv(m_pModel, sPath, [this](U64 v) {
    if (m_pfValue) {
      m_pfValue(static_cast<I64>(static_cast<U32>(v)));
      // Lets the window repaint every 4096 cells, while user input is held back so that no other
      // command starts in the middle of the export.
      if ((v & 0xfff) == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  });
  // Runs after a failed write too, so the progress display and the wait cursor are ended either
  // way.
  if (m_pfEnd) m_pfEnd();
  QApplication::restoreOverrideCursor();
  if (!Ok) {
    char acMsg[512];
    LogError(QString::fromUtf8(MSG_Format(kMsgInvalidFilename, acMsg, sizeof(acMsg), sPath.toUtf8().constData())));
  }
  return Ok;
}

#include "moc_SampleTable.cpp"
