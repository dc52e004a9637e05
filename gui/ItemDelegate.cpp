#include "gui/ItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QtMath>
#include <QTreeView>

#include "gui/SortFilter.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/Views.h"

bool CItemDelegate::IsEditorOpen = false;

CItemDelegate::CItemDelegate(QAbstractItemView* pView) : QItemDelegate(pView), View(pView) {
  ProxyModel = pView ? qobject_cast<QSortFilterProxyModel*>(pView->model()) : nullptr;
}

I64 CItemDelegate::GetHighlightKey(const QModelIndex& SourceIndex) {
  const U32 Key = SourceIndex.data(ITEM_ROLE_KEY).toUInt();
  const U32 h = (Key + 713u) * 31u + static_cast<U32>(SourceIndex.column());
  return static_cast<I64>(static_cast<I32>(h));
}

void CItemDelegate::AddHighlight(const QModelIndex& Index, const HIGHLIGHT_RANGE& Range) {
  if (!Index.isValid()) {
    return;
  }
  Highlights.insert(GetHighlightKey(Index), Range);
}

void CItemDelegate::AddHighlights(const QModelIndex& Index, const QList<HIGHLIGHT_RANGE>& Ranges) {
  for (const HIGHLIGHT_RANGE& r : Ranges) {
    AddHighlight(Index, r);
  }
}

void CItemDelegate::ClearHighlights() { Highlights.clear(); }

I64 CItemDelegate::GetColorRunKey(const QModelIndex& SourceIndex) {
  const I32 ItemId = static_cast<I32>(SourceIndex.data(ITEM_ROLE_KEY).toLongLong());
  return static_cast<I64>(ItemId) * 31 + SourceIndex.column() + 22103;
}

void CItemDelegate::AddItemColorRuns(const QModelIndex& Index, const QList<COLOR_RUN>& Runs) {
  if (Index.isValid() && !Runs.isEmpty()) {
    ColorRuns[GetColorRunKey(Index)] += Runs;
  }
}

QList<HIGHLIGHT_RANGE> CItemDelegate::GetHighlights(const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return {};
  }
  QList<HIGHLIGHT_RANGE> l;
  if (!Highlights.isEmpty()) {
    l = Highlights.values(GetHighlightKey(Index));
    std::reverse(l.begin(), l.end());  // in the order they were added
  }
  if (!ColorRuns.isEmpty()) {
    for (const COLOR_RUN& r : ColorRuns.value(GetColorRunKey(Index))) {
      l.append(HIGHLIGHT_RANGE{r.Start, r.Length, r.Rgb});
    }
  }
  // The filter's matches are found when the cell is painted, not kept for every row.
  HIGHLIGHT_RANGE Match;
  if (auto* pFilter = qobject_cast<CSortFilter*>(GetProxyModel()); pFilter && pFilter->FindFilterMatch(Index, &Match)) {
    l.prepend(Match);
  }
  return l;
}

QSortFilterProxyModel* CItemDelegate::GetProxyModel() const {
  ProxyModel = View ? qobject_cast<QSortFilterProxyModel*>(View->model()) : nullptr;
  return ProxyModel;
}

QModelIndex CItemDelegate::MapToSource(const QModelIndex& Index) const {
  QSortFilterProxyModel* pProxy = GetProxyModel();
  return pProxy ? pProxy->mapToSource(Index) : Index;
}

bool CItemDelegate::HandleEditorContextMenu(QLineEdit* pEditor, const QPoint& Pos) {
  if (!pEditor) {
    return false;
  }
  QMenu* pMenu = pEditor->createStandardContextMenu();
  if (pMenu && !pMenu->actions().isEmpty()) {
    pMenu->exec(pEditor->mapToGlobal(Pos));
  }
  delete pMenu;
  return true;
}

void CItemDelegate::OnEditorContextMenuRequested(QPoint Pos) {
  auto* pEditor = qobject_cast<QLineEdit*>(sender());
  if (!HandleEditorContextMenu(pEditor, Pos)) {
    emit editorContextMenuRequested(pEditor, Pos);
  }
}

QWidget* CItemDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const {
  QWidget* pEditor = QItemDelegate::createEditor(pParent, Option, Index);
  if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) {
    pLine->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pLine, &QLineEdit::customContextMenuRequested, this, &CItemDelegate::OnEditorContextMenuRequested);
    connect(pLine, &QLineEdit::textChanged, this, &CItemDelegate::editorTextChanged);
  }
  return pEditor;
}

void CItemDelegate::setEditorData(QWidget* pEditor, const QModelIndex& Index) const {
  IsEditorOpen = true;
  QItemDelegate::setEditorData(pEditor, Index);
}

void CItemDelegate::setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& Index) const {
  QItemDelegate::setModelData(pEditor, pModel, Index);
  IsEditorOpen = false;
}

void CItemDelegate::destroyEditor(QWidget* pEditor, const QModelIndex& Index) const {
  IsEditorOpen = false;
  QItemDelegate::destroyEditor(pEditor, Index);
}

bool CItemDelegate::editorEvent(QEvent* pEvent, QAbstractItemModel* pModel, const QStyleOptionViewItem& Option,
                                const QModelIndex& Index) {
  if (Index.flags() & Qt::ItemIsUserCheckable) {
    QStyleOptionViewItem Moved(Option);
    Moved.rect.translate(-5, 0);
    return QItemDelegate::editorEvent(pEvent, pModel, Moved, Index);
  }
  return QItemDelegate::editorEvent(pEvent, pModel, Option, Index);
}

void CItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  if (!View || !View->model()) {
    return;
  }
  QStyleOptionViewItem Opt(Option);
  Opt.state &= ~QStyle::State_HasFocus;
  Opt.showDecorationSelected = false;
  Opt.decorationPosition = QStyleOptionViewItem::Left;
  Opt.decorationAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
  if (!PaintPlainCell(pPainter, Opt, Index)) {
    QItemDelegate::paint(pPainter, Opt, Index);
  }
  PaintedIndex = QModelIndex();
  PaintedBackground.clear();
  const QRect Grid = View->visualRect(Index).adjusted(0, -1, 0, -1);
  pPainter->save();
  pPainter->setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
  pPainter->setBrush(Qt::transparent);
  DrawGridLines(pPainter, Grid);
  auto* pTree = qobject_cast<CTreeView*>(View);
  if (pTree && !Index.parent().isValid() && Index.row() == pTree->DropMarkerRow) {
    pPainter->setPen(Qt::green);
    pPainter->drawLine(Grid.left(), Grid.top(), Grid.right(), Grid.top());
    pPainter->drawLine(Grid.left(), Grid.top() + 1, Grid.right(), Grid.top() + 1);
  }
  pPainter->restore();
}

void CItemDelegate::DrawBackground(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
  if (Option.showDecorationSelected && (Option.state & QStyle::State_Selected)) {
    QItemDelegate::drawBackground(pPainter, Option, Index);
    return;
  }
  PaintedIndex = Index;
  PaintedBackground = Index.data(Qt::BackgroundRole);
  if (PaintedBackground.canConvert<QBrush>()) {
    const QPointF Origin = pPainter->brushOrigin();
    pPainter->setBrushOrigin(Option.rect.topLeft());
    pPainter->fillRect(Option.rect, qvariant_cast<QBrush>(PaintedBackground));
    pPainter->setBrushOrigin(Origin);
  }
}

QVariant CItemDelegate::GetBackground(const QModelIndex& Index) const {
  if (Index.isValid() && Index == PaintedIndex) {
    return PaintedBackground;
  }
  return Index.data(Qt::BackgroundRole);
}

bool CItemDelegate::HasAllPrintableAscii(const QFont& Font) const {
  if (AsciiFontAnswer < 0 || !(Font == AsciiFont)) {
    const QFontMetricsF fm(Font);
    AsciiFont = Font;
    AsciiFontAnswer = 1;
    for (char16_t c = 0x20; c < 0x7F && AsciiFontAnswer; ++c) {
      AsciiFontAnswer = fm.inFont(QChar(c)) ? 1 : 0;
    }
  }
  return AsciiFontAnswer == 1;
}

bool CItemDelegate::PaintPlainCell(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  if (!PlainCellShortcut || !pPainter || !Index.isValid() || Index.data(Qt::DecorationRole).isValid()) {
    return false;
  }
  const QVariant Display = Index.data(Qt::DisplayRole);
  if (Display.userType() != QMetaType::QString) {
    return false;
  }
  const QString sText = Display.toString();
  if (sText.isEmpty()) {
    return false;
  }
  for (const QChar c : sText) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
      return false;
    }
  }
  QStyleOptionViewItem Opt = setOptions(Index, Option);
  // A centred text is placed by its width, a wrapped one may take several lines.
  if (Opt.direction != Qt::LeftToRight || (Opt.features & QStyleOptionViewItem::WrapText) ||
      (Opt.displayAlignment & Qt::AlignHCenter) || Opt.decorationPosition != QStyleOptionViewItem::Left ||
      !HasAllPrintableAscii(Opt.font)) {
    return false;
  }
  pPainter->save();
  if (hasClipping()) {
    pPainter->setClipRect(Opt.rect);
  }
  QRect CheckRect;
  Qt::CheckState CheckState = Qt::Unchecked;
  const QVariant Check = Index.data(Qt::CheckStateRole);
  if (Check.isValid()) {
    CheckState = static_cast<Qt::CheckState>(Check.toInt());
    CheckRect = doCheck(Opt, Opt.rect, Check);
  }
  // One line of the font's height, as wide as the cell lets it be: the text is drawn from
  // the left or right edge of that rectangle and, where it does not fit, clipped there.
  QRect DecorationRect;
  QRect DisplayRect(0, 0, QWIDGETSIZE_MAX / 4, qCeil(QFontMetricsF(Opt.font).height()));
  doLayout(Opt, &CheckRect, &DecorationRect, &DisplayRect, false);
  DrawBackground(pPainter, Opt, Index);
  drawCheck(pPainter, Opt, CheckRect, CheckState);
  drawDisplay(pPainter, Opt, DisplayRect, sText);
  drawFocus(pPainter, Opt, DisplayRect);
  pPainter->restore();
  return true;
}

void CItemDelegate::DrawGridLines(QPainter* pPainter, const QRect& R) const {
  // On a painter that only moves (no scaling, no smoothing) a solid pen one pixel wide
  // colours exactly the pixels of a filled rectangle one pixel wide, which the raster
  // engine draws many times faster than a line.
  const bool Aligned = R.width() > 0 && R.height() > 0 && pPainter->deviceTransform().type() <= QTransform::TxTranslate &&
                       !pPainter->testRenderHint(QPainter::Antialiasing);
  const auto Line = [&](int x1, int y1, int x2, int y2) {
    const QPen& Pen = pPainter->pen();
    if (Aligned && Pen.style() == Qt::SolidLine && Pen.brush().style() == Qt::SolidPattern &&
        (Pen.widthF() == 1.0 || Pen.widthF() == 0.0)) {
      pPainter->fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized(), Pen.color());
    } else {
      pPainter->drawLine(x1, y1, x2, y2);
    }
  };
  if (VerticalGridLines) {
    if (GridColor.isValid()) pPainter->setPen(GridColor.lighter(210));
    if (View && View->viewport()) Line(R.right(), R.top(), R.right(), R.bottom());
  }
  if (HorizontalGridLines) {
    if (GridColor.isValid()) pPainter->setPen(GridColor);
    Line(R.left(), R.top(), R.right(), R.top());
    Line(R.left(), R.bottom() + 1, R.right(), R.bottom() + 1);
  }
}

void CItemDelegate::drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                const QString& sText) const {
  if (!pPainter) {
    return;
  }
  pPainter->setFont(Option.font);
  const QFontMetrics fm(Option.font);
  const QModelIndex ViewIndex = View ? View->indexAt(Rect.topLeft()) : QModelIndex();
  const QModelIndex Source = MapToSource(ViewIndex);
  const QColor TextColor = Option.palette.color(QPalette::Text);
  const QColor Back = ViewIndex.isValid() ? GetBackground(ViewIndex).value<QColor>() : QColor();
  const bool Marked = ViewIndex.isValid() && Back == GUI_GetSelectionColor(true);
  int Flags = Qt::AlignLeft | Qt::AlignVCenter;
  QRect r = Rect.adjusted(TextMargin, 0, 0, 0);
  if (Option.displayAlignment & Qt::AlignRight) {
    Flags = Qt::AlignRight | Qt::AlignVCenter;
    r = Rect.adjusted(0, 0, -TextMargin, 0);
  }
  QStyle* pStyle = QApplication::style();
  const int Kind = ViewIndex.isValid() ? ColumnSyntaxKinds.value(ViewIndex.column(), 0) : 0;
  const bool IsBlackText = TextColor.red() < 10 && TextColor.green() < 10 && TextColor.blue() < 10;
  if (SyntaxColoring && Kind != 0 && IsBlackText && !Marked) {
    DrawSyntaxColored(pPainter, Option, Rect, sText, Kind);
  } else {
    pPainter->setPen(Marked ? GUI_GetSelectionTextColor(true) : TextColor);
    pStyle->drawItemText(pPainter, r, Flags, Option.palette, true, sText);
  }
  if (Marked || !Source.isValid()) {
    return;
  }
  for (const HIGHLIGHT_RANGE& h : GetHighlights(Source)) {
    const int w1 = fm.horizontalAdvance(sText.left(h.Start));
    const int w2 = fm.horizontalAdvance(sText.mid(h.Start, h.Length));
    const QRect Part(Rect.left() + w1 + 4, Rect.top(), w2, Rect.height());
    pPainter->fillRect(Part, Back);
    pPainter->setPen(QColor::fromRgb(h.Color));
    pStyle->drawItemText(pPainter, Part, Qt::AlignLeft | Qt::AlignVCenter, Option.palette, true,
                         sText.mid(h.Start, h.Length));
  }
}

void CItemDelegate::DrawSyntaxColored(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                      const QString& sText, int Kind) const {
  CTOK_SPANS Spans;
  CTOK_KIND_LIST Kinds;
  I32 State = CTOK_ST_NONE;
  CTOK_TokenizeLine(Kind, 0, sText, Spans, Kinds, &State);
  CTOK_FillPlainSpans(Spans, Kinds, static_cast<int>(sText.size()));
  const QFontMetrics fm(Option.font);
  QStyle* pStyle = QApplication::style();
  for (qsizetype i = 0; i < Spans.size(); ++i) {
    const QString sPart = sText.mid(Spans[i].Start, Spans[i].Length);
    if (sPart.isEmpty()) continue;
    const QRect Part = Rect.adjusted(fm.horizontalAdvance(sText.left(Spans[i].Start)) + TextMargin, 0, 0, 0);
    pPainter->setPen(CTOK_GetTokenColor(Kinds[i]));
    pStyle->drawItemText(pPainter, Part, Qt::AlignLeft | Qt::AlignVCenter, Option.palette, true, sPart);
  }
}

void CItemDelegate::drawDecoration(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                   const QPixmap& Pixmap) const {
  QStyleOptionViewItem Opt(Option);
  Opt.state &= ~QStyle::State_Selected;
  Opt.showDecorationSelected = false;
  QItemDelegate::drawDecoration(pPainter, Opt, Rect, Pixmap);
}

void CItemDelegate::drawCheck(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                              Qt::CheckState State) const {
  QItemDelegate::drawCheck(pPainter, Option, Rect.translated(-5, 0), State);
}

#include "moc_ItemDelegate.cpp"
