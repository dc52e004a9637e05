// The column and presentation side of the model-view window: per-column settings,
// column measuring, the header's column menu, sorting, fonts and row height, display
// formats, item colours and value-change tracking.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "gui/FilterBar.h"
#include "gui/ItemDelegate.h"
#include "gui/Menus.h"
#include "gui/ModelViewWindow.h"

#include "gui/KeptTexts.h"
#include "gui/SortFilter.h"
#include "gui/TableHeader.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"

namespace {

using namespace EditCommandIds;

constexpr int MIN_COLUMN_WIDTH = 27;
// Lists of up to this many rows are measured row by row; a longer one by the rows on
// screen and about SAMPLED_ROWS others spread evenly over it.
constexpr int MAX_ROWS_MEASURED_WHOLE = 512;
constexpr int SAMPLED_ROWS = 256;
constexpr int LEVEL_NOT_HIGHLIGHTED = 4;

QString FormatConstantName(I64 Value) {
  switch (Value) {
    case 0: return "DISPLAY_FORMAT_DEFAULT";
    case 2: return "DISPLAY_FORMAT_BINARY";
    case 8: return "DISPLAY_FORMAT_CHAR";
    case 10: return "DISPLAY_FORMAT_DEC";
    case 16: return "DISPLAY_FORMAT_HEX";
    default: return QString();
  }
}

}  // namespace

// ---- Per-column settings ----

void CModelViewWindow::SetColumnFlags(int Col, U8 Flags) {
  if (Flags & 0x02) Flags |= 0x01;
  if (Flags & (0x08 | 0x10 | 0x20 | 0x40)) Flags |= 0x04;
  ColumnFlags[Col] = Flags;
}

U8 CModelViewWindow::GetColumnFlags(int Col) { return ColumnFlags.value(Col, 0x01); }

void CModelViewWindow::SetColumnTitle(int Col, const QString& sTitle) { ColumnTitles[Col] = sTitle; }
QString CModelViewWindow::GetColumnTitle(int Col) { return ColumnTitles.value(Col); }

QString CModelViewWindow::GetHeaderText(int Col) {
  const QString s = GetColumnTitle(Col);
  if (!s.isEmpty()) return s;
  return DataModel ? DataModel->headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void CModelViewWindow::SetColumnEditable(int Col, bool Editable) { EditableColumns[Col] = Editable; }
bool CModelViewWindow::IsColumnEditable(int Col) { return EditableColumns.value(Col, false); }

void CModelViewWindow::SetColumnHideable(int Col, bool Hideable) {
  if (Hideable) {
    MenuExcludedColumns.remove(Col);
  } else {
    MenuExcludedColumns[Col] = true;
  }
}

bool CModelViewWindow::IsColumnHideable(int Col) {
  auto it = MenuExcludedColumns.constFind(Col);
  return it == MenuExcludedColumns.constEnd() || !it.value();
}

void CModelViewWindow::SetColumnChangeHighlight(int Col, bool Enable) { ChangeHighlightColumns[Col] = Enable; }
bool CModelViewWindow::HasColumnChangeHighlight(int Col) { return ChangeHighlightColumns.value(Col, false); }

void CModelViewWindow::SetGridLines(bool Horizontal, bool Vertical) {
  if (auto* p = View ? qobject_cast<CItemDelegate*>(View->itemDelegate()) : nullptr) {
    p->HorizontalGridLines = Horizontal;
    p->VerticalGridLines = Vertical;
  }
}

void CModelViewWindow::SetSyntaxColoring(bool Enable) {
  if (auto* p = View ? qobject_cast<CItemDelegate*>(View->itemDelegate()) : nullptr) p->SyntaxColoring = Enable;
}

void CModelViewWindow::SetColumnSyntax(int Col, int Kind) {
  if (auto* p = View ? qobject_cast<CItemDelegate*>(View->itemDelegate()) : nullptr) p->SetColumnSyntax(Col, Kind);
}

// ---- Columns and header ----

int CModelViewWindow::GetColumnWidth(int Col) { return Header ? Header->sectionSize(Col) : 0; }

int CModelViewWindow::GetLastVisibleColumn() {
  if (!Header) return 0;
  const int n = GetVisibleColumnCount();
  if (n <= 0) return -1;
  auto* pHeader = qobject_cast<CTableHeader*>(Header);
  return pHeader ? pHeader->VisibleToLogical(n - 1) : Header->logicalIndex(n - 1);
}

QByteArray CModelViewWindow::SaveHeaderState() { return Header ? Header->saveState() : QByteArray(); }

bool CModelViewWindow::RestoreHeaderState(const QByteArray& State) {
  if (!Header) return false;
  if (!State.isEmpty()) Header->restoreState(State);
  return true;
}

void CModelViewWindow::OnColumnResized(int) {
  if (Header && !Header->stretchLastSection()) Header->setStretchLastSection(true);
}

void CModelViewWindow::ResizeColumn(int Col) { MeasureColumns({Col}); }

// What a column needs for its title alone.
int CModelViewWindow::GetTitleWidth(int Col) {
  if (!Header || !DataModel) return MIN_COLUMN_WIDTH;
  QStyle* pStyle = QApplication::style();
  const QString sTitle = DataModel->headerData(Col, Qt::Horizontal, Qt::DisplayRole).toString();
  return QFontMetrics(Header->font()).horizontalAdvance(sTitle) +
         2 * pStyle->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) +
         (IsSortingEnabled() ? pStyle->pixelMetric(QStyle::PM_IndicatorWidth) : 0);
}

// A layout in which every column is only as wide as its title was saved before the
// window showed rows: its first rows fit the columns all the same.
void CModelViewWindow::KeepColumnWidths() {
  if (!Header) return;
  for (int c = 0; c < Header->count() && !AreColumnsFitted; ++c) {
    AreColumnsFitted = !Header->isSectionHidden(c) && c != GetLastVisibleColumn() && Header->sectionSize(c) > GetTitleWidth(c);
  }
}

// The width of one character of a column's texts: the digit width of the value font, or
// the average letter width of the name font.
int CModelViewWindow::GetColumnCharWidth(int Col) {
  const U8 Flags = GetColumnFlags(Col);
  return ((Flags & 0x02) || !(Flags & 0x01)) ? GUI_GetTextWidth(FONT_ITEM_VALUE, "0") : GUI_GetAverageCharWidth();
}

// What one cell needs (an index of the model that holds it): its text, its icon, pixmap or
// check box, and its indent from the column's left edge. The text's width is its length in
// characters of the given width, or, with the metrics of its font, at least its real width.
int CModelViewWindow::GetCellWidthNeeded(const QModelIndex& Cell, int CharWidth, int Indent, const QFont* pFont) {
  const QAbstractItemModel* pModel = Cell.model();
  QStyle* pStyle = View ? View->style() : nullptr;
  if (!pModel) return 0;
  int Deco = 0;
  const QVariant d = pModel->data(Cell, Qt::DecorationRole);
  const int Spacing = pStyle ? pStyle->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) : 0;
  if (!d.isValid()) {
    // Most cells have no decoration: no conversion asked.
  } else if (d.canConvert<QIcon>() && !d.value<QIcon>().isNull()) {
    Deco = d.value<QIcon>().actualSize(QSize(16, 16)).width() + Spacing;
  } else if (d.canConvert<QPixmap>() && !d.value<QPixmap>().isNull()) {
    Deco = d.value<QPixmap>().width() + Spacing;
  }
  if (pModel->data(Cell, Qt::CheckStateRole).isValid() && pStyle) Deco = pStyle->pixelMetric(QStyle::PM_IndicatorWidth);
  const QString sText = pModel->data(Cell, Qt::DisplayRole).toString();
  int TextWidth = static_cast<int>(sText.size()) * CharWidth;
  if (pFont) {
    // The cells painted next draw the same texts: their widths are kept for them.
    const int Width = GUI_IsKeptTextKind(sText) ? GUI_GetKeptTextWidth(*pFont, sText) : QFontMetrics(*pFont).horizontalAdvance(sText);
    TextWidth = std::max(TextWidth, Width);
  }
  return TextWidth + Deco + (Indent == 0 ? 0 : Indent + 14) + 14;
}

void CModelViewWindow::MeasureColumns(const QList<int>& Cols) {
  if (!Header || !View) return;
  // One column's measure: the text width of its title to start with.
  struct MEASURE {
    int Col = 0;
    int ViewCol = 0;  // the column whose items the view shows at the column's place, -1 none
    int x = 0;
    int CharWidth = 0;
    int Indent = 0;
    int Width = MIN_COLUMN_WIDTH;
  };
  std::vector<MEASURE> aMeasures;
  for (int Col : Cols) {
    // A hidden column has no items in the view (the view's items at its place are those of
    // the next column): it keeps its width until it is shown.
    if (Header->isSectionHidden(Col)) continue;
    MEASURE m;
    m.Col = Col;
    m.x = Header->sectionViewportPosition(Col);
    m.ViewCol = Header->logicalIndexAt(m.x);
    m.Width = GetTitleWidth(Col);
    m.CharWidth = GetColumnCharWidth(Col);
    aMeasures.push_back(m);
  }
  if (aMeasures.empty()) return;
  // A column of no width (only below the header's minimum section size) shows the next
  // one's items at its place, which may be one measured before it: such columns are
  // measured one after the other.
  bool IsOneWalk = true;
  for (const MEASURE& m : aMeasures) IsOneWalk = IsOneWalk && Header->sectionSize(m.Col) > 0;
  if (!IsOneWalk && aMeasures.size() > 1) {
    for (const MEASURE& m : aMeasures) MeasureColumns({m.Col});
    return;
  }
  // The cells are read from the data model itself when the view shows it through the
  // window's proxy, which hands these roles through unchanged: one mapping for each row.
  const bool IsDirect = ProxyModel && DataModel && View->model() == ProxyModel && ProxyModel->sourceModel() == DataModel;
  const int y0 = -(View->verticalScrollBar()->value() * RowHeight);
  // The rows of one parent share their level and with it their indent: it is read once for
  // each run of siblings (a long list pays for one place instead of one for each row).
  const auto Shown = std::find_if(aMeasures.begin(), aMeasures.end(), [](const MEASURE& m) { return m.ViewCol >= 0; });
  QModelIndex IndentParent;
  bool IsRunStarted = false;
  const int FirstOnScreen = View->verticalScrollBar()->value();
  const int NumOnScreen = View->viewport()->height() / std::max(1, RowHeight) + 1;
  int Stride = 1;
  for (int n = 0; Shown != aMeasures.end();) {
    const QModelIndex i = View->indexAt(QPoint(Shown->x, y0 + n * RowHeight));
    if (!i.isValid()) break;
    if (n == 0) Stride = GetMeasureStride();
    // The next row: the one below on screen and in a short list, else the next of the sample.
    const int Below = n + 1;
    n = (Stride == 1 || (Below >= FirstOnScreen && Below < FirstOnScreen + NumOnScreen)) ? Below : n + Stride;
    if (Below <= FirstOnScreen && n > FirstOnScreen) n = FirstOnScreen;
    // A row the proxy cannot map (its rows lag behind a change of the model) is read
    // through the proxy, which answers nothing for it.
    const QModelIndex Source = IsDirect ? ProxyModel->mapToSource(i) : QModelIndex();
    const QModelIndex Cell = Source.isValid() ? Source : i;
    // A message drawn across the row in place of its cells fits no column.
    if (IsMessageRow(Cell)) continue;
    const QAbstractItemModel* pModel = Cell.model();
    const QModelIndex Parent = Cell.parent();
    const bool IsNewRun = !IsRunStarted || Parent != IndentParent;
    IsRunStarted = true;
    IndentParent = Parent;
    for (MEASURE& m : aMeasures) {
      if (m.ViewCol < 0) continue;
      const QModelIndex c = m.ViewCol == Cell.column() ? Cell : pModel->index(Cell.row(), m.ViewCol, Parent);
      if (IsNewRun) m.Indent = View->visualRect(i.siblingAtColumn(m.ViewCol)).left() - m.x;
      m.Width = std::max(m.Width, GetCellWidthNeeded(c, m.CharWidth, m.Indent));
    }
  }
  for (const MEASURE& m : aMeasures) {
    ContentWidths[m.Col] = m.Width;
    Header->resizeSection(m.Col, m.Width);
  }
  AreWidthsSampled = Stride > 1;
}

int CModelViewWindow::GetMeasureStride() {
  // The view's scroll bar counts its rows: they scroll one by one, so its range and page
  // are numbers of rows.
  const QScrollBar* pBar = View->verticalScrollBar();
  const int NumRows = pBar->maximum() + pBar->pageStep();
  return NumRows <= MAX_ROWS_MEASURED_WHOLE ? 1 : (NumRows + SAMPLED_ROWS - 1) / SAMPLED_ROWS;
}

bool CModelViewWindow::IsSizedByUser(int Col) const {
  const auto* pHeader = qobject_cast<const CTableHeader*>(Header);
  return pHeader && pHeader->IsSizedByUser(Col);
}

int CModelViewWindow::GetUnfittedWidth() {
  return Header ? std::max(MIN_COLUMN_WIDTH - 1, Header->minimumSectionSize()) : MIN_COLUMN_WIDTH - 1;
}

// A shown column widens to the changed cells on screen whose texts no longer fit it: the
// values, types and locations of rows are read after the rows come, and values grow while
// the target runs. A column the user sized by dragging its divider keeps its width, and no
// column is narrowed; a text that still does not fit is drawn shortened with an ellipsis.
// The width a cell needs is measured from its text here, not only estimated from its
// length: only the few cells on screen that changed are measured.
void CModelViewWindow::FitChangedCells(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  if (!View || !Header || !TopLeft.isValid() || !BottomRight.isValid() || !IsVisible()) return;
  const int PortHeight = View->viewport()->height();
  // Changed rows above the viewport are not walked: the walk starts at the top row on screen.
  // Rows of the parent of the top row on screen are placed by their row numbers (cheaper than
  // the rectangle of a row far off screen); a range below the viewport has nothing to fit.
  QModelIndex First = TopLeft;
  const QModelIndex Top = View->indexAt(QPoint(0, 0));
  const QModelIndex Bottom = View->indexAt(QPoint(0, PortHeight - 1));
  const QModelIndex Parent = TopLeft.parent();
  if (Bottom.isValid() && Bottom.parent() == Parent && TopLeft.row() > Bottom.row()) return;
  if (Top.isValid() && Top.parent() == Parent) {
    if (TopLeft.row() < Top.row()) First = Top;
  } else if (View->visualRect(First).bottom() < 0) {
    First = Top;
    if (!First.isValid()) return;
  }
  bool IsWidened = false;
  const int Last = GetLastVisibleColumn();
  for (int Col = TopLeft.column(); Col <= BottomRight.column(); ++Col) {
    if (Header->isSectionHidden(Col) || Header->sectionSize(Col) <= 0 || IsSizedByUser(Col)) continue;
    const int x = Header->sectionViewportPosition(Col);
    const int CharWidth = GetColumnCharWidth(Col);
    const QFont Font = GetColumnFont(Col);
    int Needed = 0;
    for (QModelIndex i = First.siblingAtColumn(Col); i.isValid(); i = View->indexBelow(i).siblingAtColumn(Col)) {
      const QRect Rect = View->visualRect(i);
      if (Rect.top() > PortHeight) break;
      const QModelIndex Source = MapToSource(i);
      if (Rect.bottom() >= 0 && !IsMessageRow(Source)) {
        Needed = std::max(Needed, GetCellWidthNeeded(Source.isValid() ? Source : i, CharWidth, Rect.left() - x, &Font));
      }
      if (i.row() >= BottomRight.row() && i.parent() == BottomRight.parent()) break;
    }
    // The stretched last column is wider than its texts: what they need is kept apart from
    // its width, for the room it gives up below.
    if (Col == Last && ContentWidths.contains(Col)) ContentWidths[Col] = std::max(ContentWidths[Col], Needed);
    if (Needed > Header->sectionSize(Col)) {
      ContentWidths[Col] = Needed;
      Header->resizeSection(Col, Needed);
      IsWidened = true;
    }
  }
  // The header keeps a stretched last column at least as wide as the width last given to
  // it: given the width its texts need, it gives up the room the widened columns take. Its
  // texts were measured when it was fitted, and the changed ones since against that width;
  // a column never fitted is measured.
  if (IsWidened && Last >= 0 && !IsSizedByUser(Last)) {
    if (ContentWidths.contains(Last)) {
      Header->resizeSection(Last, ContentWidths[Last]);
    } else {
      ResizeColumn(Last);
    }
  }
}

void CModelViewWindow::FitCellsOnScreen() {
  if (!View || !View->model() || GetColumnCount() == 0) return;
  const QModelIndex Top = View->indexAt(QPoint(0, 0));
  if (!Top.isValid()) return;
  // The last row the view holds: the walk ends below the viewport before it gets there.
  QModelIndex Last = View->model()->index(View->model()->rowCount() - 1, 0);
  while (View->isExpanded(Last) && View->model()->rowCount(Last) > 0) {
    Last = View->model()->index(View->model()->rowCount(Last) - 1, 0, Last);
  }
  FitChangedCells(Top.siblingAtColumn(0), Last.siblingAtColumn(GetColumnCount() - 1));
}

void CModelViewWindow::AdjustColumnWidths() {
  if (centralWidget() && centralWidget()->isVisible() && View && Header) {
    // A shown column no wider than a new one was never fitted: one that was hidden from
    // the start may have no width at all, and a header whose minimum width (its font's
    // widest character and the style's margins) exceeds the default width gives new
    // columns that minimum instead. A column the user sized keeps its width.
    const int Unfitted = GetUnfittedWidth();
    bool Narrow = false;
    QList<int> Cols;
    for (int c = 0; c < Header->count(); ++c) {
      if (IsSizedByUser(c)) continue;
      Narrow = Narrow || (!Header->isSectionHidden(c) && Header->sectionSize(c) <= Unfitted);
      Cols << c;
    }
    const bool HasRows = GetRowCount(false) > 0;
    if (Narrow || (HasRows && !AreColumnsFitted)) {
      // Every column measured, the last visible one among them: measuring it again at the
      // end would give the same width.
      MeasureColumns(Cols);
      AreColumnsFitted = AreColumnsFitted || HasRows;
      return;
    }
  }
  const int Last = GetLastVisibleColumn();
  if (Last >= 0 && !IsSizedByUser(Last)) ResizeColumn(Last);
}

QSize CModelViewWindow::GetColumnSizeHint(int Col, Qt::Orientation) {
  const int w = ContentWidths.value(Col, 0);
  const int h = Header ? Header->sizeHint().height() : GUI_GetLineHeight(FONT_TABLE_HEADER);
  return QSize(w ? w : MIN_COLUMN_WIDTH, h);
}

QVariant CModelViewWindow::GetItemSizeHint(const QModelIndex& Index) {
  const int w = ContentWidths.value(Index.column(), 0);
  return w ? QVariant(QSize(w, RowHeight)) : QVariant();
}

void CModelViewWindow::ShowColumn(int Col, bool Show, bool Resize) {
  if (!View || !Header || GetColumnCount() == 0) return;
  if (!Show && GetVisibleColumnCount() <= 1) return;
  Header->setSectionResizeMode(QHeaderView::Interactive);
  if (auto* pHeader = qobject_cast<CTableHeader*>(Header)) {
    pHeader->SetColumnHidden(Col, !Show);
  } else {
    Header->setSectionHidden(Col, !Show);
  }
  if (Resize) {
    ResizeColumn(Col);
    ResizeColumn(GetLastVisibleColumn());
  }
}

void CModelViewWindow::OnHeaderContextMenuRequested(QPoint Pos) {
  CPopupMenu Menu(this);
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (!IsColumnHideable(c)) continue;
    QAction* pAction = Menu.addAction(DataModel ? DataModel->headerData(c, Qt::Horizontal).toString() : QString());
    pAction->setCheckable(true);
    pAction->setChecked(Header && !Header->isSectionHidden(c));
    connect(pAction, &QAction::triggered, this, &CModelViewWindow::OnHeaderContextMenuActionTriggered);
  }
  if (!Menu.actions().isEmpty() && Header) MENU_Exec(&Menu, Header->mapToGlobal(Pos));
}

void CModelViewWindow::OnHeaderContextMenuActionTriggered() {
  auto* pAction = qobject_cast<QAction*>(sender());
  if (!pAction || !DataModel) return;
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (DataModel->headerData(c, Qt::Horizontal).toString() == pAction->text()) {
      ShowColumn(c, pAction->isChecked(), true);
      return;
    }
  }
}

// ---- Sorting ----

void CModelViewWindow::SetSortingEnabled(bool Enable) {
  if (View) View->setSortingEnabled(Enable);
  if (Header) Header->setSortIndicatorShown(Enable);
  if (!Enable && ProxyModel) ProxyModel->Unsort();  // back to the model's order
}

bool CModelViewWindow::IsSortingEnabled() { return View && View->isSortingEnabled(); }
bool CModelViewWindow::IsSortable() { return IsSortingEnabled() && !IsEmpty(); }
int CModelViewWindow::GetSortColumn() { return Header ? Header->sortIndicatorSection() : 0; }
Qt::SortOrder CModelViewWindow::GetSortOrder() { return Header ? Header->sortIndicatorOrder() : Qt::AscendingOrder; }

void CModelViewWindow::Sort(int Col, int Ascending) {
  if (!IsOpen() || !Header || !IsSortable()) return;
  const Qt::SortOrder Order = Ascending == -1 ? Header->sortIndicatorOrder()
                              : Ascending     ? Qt::AscendingOrder
                                              : Qt::DescendingOrder;
  if (Col < 0 || Col >= GetColumnCount()) Col = Header->sortIndicatorSection();
  if (Col == Header->sortIndicatorSection() && Order == Header->sortIndicatorOrder()) {
    View->sortByColumn(Col, Order);  // the indicator does not change: sort all the same
  } else {
    Header->setSortIndicator(Col, Order);
  }
}

// ---- Fonts ----

QFont CModelViewWindow::GetColumnFont(int Col) {
  const U8 Flags = GetColumnFlags(Col);
  return GUI_GetFont(((Flags & 0x01) && !(Flags & 0x02)) ? FONT_ITEM_NAME : FONT_ITEM_VALUE);
}

void CModelViewWindow::SetFont(int FontID, QFont& Font) {
  if (View) {
    if ((FontID == FONT_APP || FontID == FONT_TABLE_HEADER) && FilterBar) FilterBar->ApplyFont();
    if (FontID == FONT_ITEM_NAME || FontID == FONT_ITEM_VALUE) {
      RowHeight = std::max(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3;
    }
    Repaint();
  }
  CWindow::SetFont(FontID, Font);
}

// ---- Display formats ----

U8 CModelViewWindow::GetItemDisplayFormat(const QModelIndex& Index) {
  const QVariant v = Index.data(ITEM_ROLE_DISPLAY_FORMAT);
  return v.isValid() ? static_cast<U8>(v.toUInt()) : GetDisplayFormat();
}

U8 CModelViewWindow::GetColumnDisplayFormat(int Col) {
  const U8 Flags = GetColumnFlags(Col);
  if (Flags & 0x08) return 16;
  if (Flags & 0x10) return 10;
  if (Flags & 0x20) return 2;
  return GetDisplayFormat();
}

void CModelViewWindow::SetDisplayFormat(int DisplayFormat) {
  if (DataModel) DataModel->ClearCaches(ITEM_ROLE_DISPLAY_FORMAT + 1);
  CWindow::SetDisplayFormat(DisplayFormat);
  Repaint();
}

void CModelViewWindow::AddDisplayAsMenu(QPoint, QMenu* pMenu) {
  if (!pMenu) return;
  QMenu* pSub = pMenu->addMenu("Displa&y As");
  pSub->addActions({actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary, actionDisplayAsChar});
}

void CModelViewWindow::AddDisplayAllAsMenu(QPoint Pos, QMenu* pMenu) {
  if (!pMenu) return;
  AddDisplayAsMenu(Pos, pMenu);
  CWindow::AddDisplayAllAsMenu(Pos, pMenu);
}

void CModelViewWindow::AddDisplayMenus(QPoint Pos, QMenu* pMenu, bool HasCurrentItem) {
  if (HasCurrentItem) {
    AddDisplayAllAsMenu(Pos, pMenu);
  } else {
    CWindow::AddDisplayAllAsMenu(Pos, pMenu);
  }
}

void CModelViewWindow::OnItemDisplayFormatActionTriggered() {
  auto* pAction = qobject_cast<QAction*>(sender());
  if (!pAction) return;
  const QModelIndex Current = GetCurrentIndex(0);
  QString sText = pAction->text();
  sText.remove('&');
  const QString sFormat = FormatConstantName(CONST_ParseValue(sText));
  QString sSymbol = Current.data(ITEM_ROLE_FULL_NAME).toString();
  if (sSymbol.isEmpty()) sSymbol = Current.data(Qt::DisplayRole).toString();
  ACTION_SetArgValues(ID_EDIT_DISPLAY_FORMAT, sSymbol, sFormat, QVariant(), QVariant(), QVariant(), QVariant(),
                      QVariant(), QVariant());
  ACTION_Trigger(ID_EDIT_DISPLAY_FORMAT);
  OnDocStateChanged();
}

void CModelViewWindow::OnDocStateChanged() {
  const U8 f = GetItemDisplayFormat(MapToSource(GetCurrentIndex(-1)));
  actionDisplayAsHex->setChecked(f == 16);
  actionDisplayAsDec->setChecked(f == 10);
  actionDisplayAsBinary->setChecked(f == 2);
  actionDisplayAsChar->setChecked(f == 8);
  actionToggleFilterBar->setChecked(IsFilterBarShown());
  CWindow::OnDocStateChanged();
}

// ---- Colours ----

bool CModelViewWindow::IsDeviceConnected() const { return WINDOW_GetDevice().IsConnected(); }

U8 CModelViewWindow::GetItemChangeLevel(const QModelIndex& Index) {
  return static_cast<U8>(Index.data(ITEM_ROLE_CHANGE_LEVEL).toUInt() & 0xFF);
}

QColor CModelViewWindow::GetChangeColor(const QModelIndex& Index, bool Foreground, const QColor& Fallback) {
  const QColor c = GUI_GetChangeLevelColor(GetItemChangeLevel(Index), Foreground);
  return (!c.isValid() || c == QColor(Qt::transparent)) ? Fallback : c;
}

QColor CModelViewWindow::GetItemTextColor(const QModelIndex& Index) {
  if (!Index.isValid()) return GUI_GetTextColor(true);
  const bool Focus = View ? View->hasFocus() : HasFocus();
  const bool Dimmed = Index.data(ITEM_ROLE_DIMMED).toInt() != 0;
  if (Dimmed && !Focus) return GUI_GetTextColor(false);
  if (IsItemSelected(MapFromSource(Index))) return GUI_GetSelectionTextColor(Focus);
  if (Dimmed) return GUI_GetTextColor(false);
  if (IsDeviceConnected() && HasColumnChangeHighlight(Index.column())) {
    return GetChangeColor(Index, true, GUI_GetTextColor(true));
  }
  return GUI_GetTextColor(true);
}

QColor CModelViewWindow::GetItemBackgroundColor(const QModelIndex& Index) {
  if (!Index.isValid()) return GUI_GetBaseColor();
  const bool Focus = View ? View->hasFocus() : HasFocus();
  if (IsItemSelected(MapFromSource(Index))) return GUI_GetSelectionColor(Focus);
  if (IsDeviceConnected() && Index.data(ITEM_ROLE_DIMMED).toInt() == 0 && HasColumnChangeHighlight(Index.column())) {
    return GetChangeColor(Index, false, GUI_GetBaseColor());
  }
  return GUI_GetBaseColor();
}

// ---- Value-change tracking ----

void CModelViewWindow::UpdateChangeLevel(const QModelIndex& Source) {
  if (DataModel->data(Source, ITEM_ROLE_READ_STATE).toInt() != 1) return;
  const QVariant Raw = DataModel->data(Source, ITEM_ROLE_VALUE);
  if (!Raw.isValid()) return;
  const U64 Value = Raw.toULongLong();
  const QVariant Prev = DataModel->data(Source, ITEM_ROLE_PREV_VALUE);
  if (!Prev.isValid()) {
    DataModel->setData(Source, LEVEL_NOT_HIGHLIGHTED, ITEM_ROLE_CHANGE_LEVEL);
    DataModel->setData(Source, static_cast<qulonglong>(Value), ITEM_ROLE_PREV_VALUE);
  } else if (DataModel->data(Source, ITEM_ROLE_CHANGE_LEVEL).toInt() == 0) {
    DataModel->setData(Source, LEVEL_NOT_HIGHLIGHTED, ITEM_ROLE_CHANGE_LEVEL);
  } else if (Prev.toULongLong() != Value) {
    DataModel->setData(Source, 1, ITEM_ROLE_CHANGE_LEVEL);
    DataModel->setData(Source, static_cast<qulonglong>(Value), ITEM_ROLE_PREV_VALUE);
  }
}

void CModelViewWindow::OnDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  if (!DataModel || !View) return;
  // The row's value is the first cell of the changed range that holds one.
  auto ValueCell = [&](const QModelIndex& Row) {
    for (int c = TopLeft.column(); c <= BottomRight.column(); ++c) {
      const QModelIndex Cell = MapToSource(Row.siblingAtColumn(c));
      if (DataModel->data(Cell, ITEM_ROLE_VALUE).isValid()) return Cell;
    }
    return MapToSource(Row);
  };
  // Only the rows in the viewport are read in the viewport scope: a change announced for
  // a long range (a repaint of the whole window) is tracked for those rows alone.
  const bool ViewportOnly = RefreshScope == RS_VIEWPORT_ROWS;
  const int PortHeight = View->viewport()->height();
  QModelIndex i = TopLeft.siblingAtColumn(0);
  if (ViewportOnly && View->visualRect(i).bottom() < 0) {
    const QModelIndex Top = View->indexAt(QPoint(1, 1));
    if (!Top.isValid()) return;
    i = Top.siblingAtColumn(0);
    if (i.parent() == BottomRight.parent() && i.row() > BottomRight.row()) return;
  }
  for (; i.isValid();) {
    if (ViewportOnly && View->visualRect(i).top() > PortHeight) break;
    UpdateChangeLevel(ValueCell(i));
    if (i.row() >= BottomRight.row() && i.parent() == BottomRight.parent()) break;
    const QModelIndex Next = View->indexBelow(i);
    if (!Next.isValid() || (Next.parent() == BottomRight.parent() && Next.row() > BottomRight.row())) break;
    i = Next;
  }
}
