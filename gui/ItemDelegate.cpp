#include "gui/ItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QtMath>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/KeptTexts.h"
#include "gui/SortFilter.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/Views.h"

bool CItemDelegate::IsEditorOpen = false;

namespace {

// The image a painter draws on and where the painter's coordinates lie on it.
struct RASTER_TARGET {
  QImage* pImage = nullptr;
  QPoint Offset;  // from logical to image coordinates
};

// Whether the painter draws straight into a raster image of 32 bits per pixel at a pixel
// ratio of 1, moved by whole pixels only, over what lies there at full opacity: then what
// it draws at a place depends only on what it draws and the pixels already there.
bool GetRasterTarget(QPainter* pPainter, RASTER_TARGET* pTarget) {
  QPaintEngine* pEngine = pPainter ? pPainter->paintEngine() : nullptr;
  if (!pEngine || pEngine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* pDevice = pEngine->paintDevice();
  if (!pDevice || pDevice->devType() != QInternal::Image) return false;
  auto* pImage = static_cast<QImage*>(pDevice);
  if ((pImage->format() != QImage::Format_ARGB32_Premultiplied && pImage->format() != QImage::Format_RGB32) ||
      pImage->devicePixelRatio() != 1.0) {
    return false;
  }
  const QTransform& m = pPainter->deviceTransform();
  if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()) ||
      pPainter->compositionMode() != QPainter::CompositionMode_SourceOver || pPainter->opacity() != 1.0) {
    return false;
  }
  pTarget->pImage = pImage;
  pTarget->Offset = QPoint(static_cast<int>(m.dx()), static_cast<int>(m.dy()));
  return true;
}

// The image rectangle of the part of a logical rectangle that the painter's clips let
// through, where that part is one rectangle (it may be empty); false where it is not.
bool GetDrawnRect(QPainter* pPainter, const RASTER_TARGET& Target, const QRect& Rect, QRect* pDrawn) {
  QRect r = Rect.translated(Target.Offset) & Target.pImage->rect();
  if (pPainter->hasClipping()) {
    const QRegion Clip = pPainter->clipRegion();
    if (Clip.rectCount() > 1) return false;
    r &= Clip.boundingRect().translated(Target.Offset);
  }
  const QRegion System = pPainter->paintEngine()->systemClip();
  if (!System.isEmpty() && !r.isEmpty()) {
    bool IsInside = false;
    for (const QRect& s : System) IsInside = IsInside || s.contains(r);
    if (!IsInside && System.rectCount() > 1) return false;
    if (!IsInside) r &= System.boundingRect();
  }
  *pDrawn = r.isEmpty() ? QRect() : r;
  return true;
}

// The pixels of a rectangle of a 32-bit image, line after line.
void ReadPixels(const QImage& Image, const QRect& r, std::vector<QRgb>* pPixels) {
  pPixels->resize(size_t(r.width()) * size_t(r.height()));
  for (int y = 0; y < r.height(); ++y) {
    std::memcpy(pPixels->data() + size_t(y) * size_t(r.width()),
                Image.constScanLine(r.top() + y) + size_t(r.left()) * sizeof(QRgb), size_t(r.width()) * sizeof(QRgb));
  }
}

// Writes into the image the painter draws on. The raster engine draws at once into the
// image's own memory, which a painter keeps from being shared, so the pixels are written
// there without a copy of the image.
void WritePixels(QImage* pImage, const QRect& r, const QRgb* pPixels, qsizetype Stride) {
  uchar* pBits = const_cast<uchar*>(pImage->constBits());
  for (int y = 0; y < r.height(); ++y) {
    std::memcpy(pBits + (r.top() + y) * pImage->bytesPerLine() + size_t(r.left()) * sizeof(QRgb),
                pPixels + y * Stride, size_t(r.width()) * sizeof(QRgb));
  }
}

}  // namespace

// Check boxes as the style drew them, by what they were drawn from: the place, the look
// (state, size, palette, style, resolution, the painter's hints and brush origin) and the
// pixels under the part that shows.
struct CItemDelegate::KEPT_CHECKS {
  struct ENTRY {
    std::vector<quint64> Key;
    std::vector<QRgb> Under;
    QImage Image;  // the box drawn over those pixels
  };
  QHash<quint64, ENTRY> Entries;
  std::vector<quint64> Key;  // of the box being drawn
  std::vector<QRgb> Under;
};

CItemDelegate::CItemDelegate(QAbstractItemView* pView)
    : QItemDelegate(pView), View(pView), KeptChecks(std::make_unique<KEPT_CHECKS>()) {
  ProxyModel = pView ? qobject_cast<QSortFilterProxyModel*>(pView->model()) : nullptr;
}

CItemDelegate::~CItemDelegate() = default;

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
    const QBrush Brush = qvariant_cast<QBrush>(PaintedBackground);
    if (!FillBarRows(pPainter, Option.rect, Brush)) {
      const QPointF Origin = pPainter->brushOrigin();
      pPainter->setBrushOrigin(Option.rect.topLeft());
      pPainter->fillRect(Option.rect, Brush);
      pPainter->setBrushOrigin(Origin);
    }
  }
}

bool CItemDelegate::FillBarRows(QPainter* pPainter, const QRect& Rect, const QBrush& Brush) const {
  if (!KeptPixels || Rect.height() < 2 || Rect.width() < 1 || Brush.style() != Qt::LinearGradientPattern ||
      !Brush.transform().isIdentity()) {
    return false;
  }
  const auto* pGradient = static_cast<const QLinearGradient*>(Brush.gradient());
  if (pGradient->coordinateMode() != QGradient::LogicalMode || pGradient->start().y() != pGradient->finalStop().y()) {
    return false;
  }
  for (const QGradientStop& Stop : pGradient->stops()) {
    if (Stop.second.alpha() != 255) return false;
  }
  // The gradient's colour at a pixel depends on its distance from the brush origin (the
  // cell's corner) along the line alone, and each line's colours are worked out from the
  // cell's left edge when the clips cut nothing of the cell: every line is the first one.
  RASTER_TARGET Target;
  QRect Drawn;
  if (!GetRasterTarget(pPainter, &Target) || !GetDrawnRect(pPainter, Target, Rect, &Drawn) ||
      Drawn != Rect.translated(Target.Offset)) {
    return false;
  }
  const QPointF Origin = pPainter->brushOrigin();
  pPainter->setBrushOrigin(Rect.topLeft());
  pPainter->fillRect(QRect(Rect.left(), Rect.top(), Rect.width(), 1), Brush);
  pPainter->setBrushOrigin(Origin);
  const QImage& Image = *Target.pImage;
  const auto* pFirst = reinterpret_cast<const QRgb*>(Image.constScanLine(Drawn.top())) + Drawn.left();
  for (int y = 1; y < Drawn.height(); ++y) {
    WritePixels(Target.pImage, QRect(Drawn.left(), Drawn.top() + y, Drawn.width(), 1), pFirst, 0);
  }
  return true;
}

QVariant CItemDelegate::GetBackground(const QModelIndex& Index) const {
  if (Index.isValid() && Index == PaintedIndex) {
    return PaintedBackground;
  }
  return Index.data(Qt::BackgroundRole);
}

const CItemDelegate::FONT_FACTS& CItemDelegate::GetFontFacts(const QFont& Font) const {
  for (const FONT_FACTS& f : FontFacts) {
    if (f.Font == Font) return f;
  }
  if (FontFacts.size() >= 8) FontFacts.erase(FontFacts.begin());
  const QFontMetricsF fm(Font);
  FONT_FACTS f{Font, true, qCeil(fm.height())};
  for (char16_t c = 0x20; c < 0x7F && f.HasAllAscii; ++c) {
    f.HasAllAscii = fm.inFont(QChar(c));
  }
  FontFacts.push_back(f);
  return FontFacts.back();
}

bool CItemDelegate::HasAllPrintableAscii(const QFont& Font) const { return GetFontFacts(Font).HasAllAscii; }

int CItemDelegate::LineHeight(const QFont& Font) const { return GetFontFacts(Font).LineHeight; }

QStyleOptionViewItem CItemDelegate::CellOptions(const QModelIndex& Index, const QStyleOptionViewItem& Option) const {
  QStyleOptionViewItem Opt = Option;
  QVariant Value = Index.data(Qt::FontRole);
  if (Value.isValid()) {
    Opt.font = qvariant_cast<QFont>(Value).resolve(Opt.font);
    Opt.fontMetrics = QFontMetrics(Opt.font);
  }
  Value = Index.data(Qt::TextAlignmentRole);
  if (Value.isValid()) {
    Opt.displayAlignment = Qt::Alignment(Value.toInt());
  }
  Value = Index.data(Qt::ForegroundRole);
  if (Value.canConvert<QBrush>()) {
    const QBrush Text = qvariant_cast<QBrush>(Value);
    const qint64 Key = Opt.palette.cacheKey();
    if (!HasTextPalette || Key != TextPaletteKey || !(Text == TextPaletteBrush)) {
      HasTextPalette = true;
      TextPalette = Opt.palette;
      TextPalette.setBrush(QPalette::Text, Text);
      TextPaletteKey = Key;
      TextPaletteBrush = Text;
    }
    const QPalette::ColorGroup Group = Opt.palette.currentColorGroup();
    Opt.palette = TextPalette;
    Opt.palette.setCurrentColorGroup(Group);
  }
  Opt.styleObject = nullptr;
  return Opt;
}

bool CItemDelegate::PaintPlainCell(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  if (!PlainCellShortcut || !pPainter || !Index.isValid()) {
    return false;
  }
  // An icon is placed by its size alone; other decorations take Qt's path.
  const QVariant Decoration = Index.data(Qt::DecorationRole);
  QIcon Icon;
  if (Decoration.isValid()) {
    if (Decoration.userType() != QMetaType::QIcon) return false;
    Icon = qvariant_cast<QIcon>(Decoration);
    if (Icon.isNull()) return false;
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
  QStyleOptionViewItem Opt = CellOptions(Index, Option);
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
  QIcon::Mode IconMode = QIcon::Normal;
  const QIcon::State IconState = (Option.state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
  if (!Icon.isNull()) {
    // Qt's choice of the icon's mode and size: from the cell's state before its colours are set.
    if (!(Option.state & QStyle::State_Enabled)) {
      IconMode = QIcon::Disabled;
    } else if (Option.state & QStyle::State_Selected) {
      IconMode = QIcon::Selected;
    }
    DecorationRect = QRect(QPoint(0, 0), Icon.actualSize(Option.decorationSize, IconMode, IconState));
  }
  QRect DisplayRect(0, 0, QWIDGETSIZE_MAX / 4, LineHeight(Opt.font));
  doLayout(Opt, &CheckRect, &DecorationRect, &DisplayRect, false);
  DrawBackground(pPainter, Opt, Index);
  drawCheck(pPainter, Opt, CheckRect, CheckState);
  // As drawDecoration draws an icon (the mode chosen above).
  if (!Icon.isNull()) Icon.paint(pPainter, DecorationRect, Opt.decorationAlignment, IconMode, IconState);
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
  // A text wider than its cell ends in an ellipsis: cut off at the cell's edge, a number
  // would read as another number. Plain texts are measured and drawn from those kept.
  const bool IsKept = KeptTexts && GUI_IsKeptTextKind(sText) && IsPlainStyle();
  const QString sShown = IsKept && GUI_GetKeptTextWidth(Option.font, sText) <= r.width() ? sText
                                                                                       : GetShownText(fm, sText, r.width());
  const int ShownLength = sShown.size() == sText.size() ? int(sText.size()) : int(sShown.size()) - 1;
  QStyle* pStyle = QApplication::style();
  const int Kind = ViewIndex.isValid() ? ColumnSyntaxKinds.value(ViewIndex.column(), 0) : 0;
  const bool IsBlackText = TextColor.red() < 10 && TextColor.green() < 10 && TextColor.blue() < 10;
  if (SyntaxColoring && Kind != 0 && IsBlackText && !Marked) {
    DrawSyntaxColored(pPainter, Option, Rect, sShown, Kind);
  } else {
    pPainter->setPen(Marked ? GUI_GetSelectionTextColor(true) : TextColor);
    if (IsKept && sShown.size() == sText.size()) {
      GUI_DrawKeptText(pPainter, r, Flags, sShown);
    } else {
      pStyle->drawItemText(pPainter, r, Flags, Option.palette, true, sShown);
    }
  }
  if (Marked || !Source.isValid()) {
    return;
  }
  for (const HIGHLIGHT_RANGE& h : GetHighlights(Source)) {
    // Only the part of the range that is shown before the ellipsis.
    const int Length = std::min(h.Start + h.Length, ShownLength) - h.Start;
    if (Length <= 0) continue;
    const int w1 = fm.horizontalAdvance(sText.left(h.Start));
    const int w2 = fm.horizontalAdvance(sText.mid(h.Start, Length));
    const QRect Part(Rect.left() + w1 + 4, Rect.top(), w2, Rect.height());
    pPainter->fillRect(Part, Back);
    pPainter->setPen(QColor::fromRgb(h.Color));
    pStyle->drawItemText(pPainter, Part, Qt::AlignLeft | Qt::AlignVCenter, Option.palette, true,
                         sText.mid(h.Start, Length));
  }
}

bool CItemDelegate::IsPlainStyle() const {
  // The style that draws the cells' texts: the Fusion style draws them as the painter does.
  const QStyle* pStyle = QApplication::style();
  if (pStyle != CheckedStyle) {
    CheckedStyle = pStyle;
    IsFusionStyle = pStyle && pStyle->inherits("QFusionStyle");
  }
  return IsFusionStyle;
}

QString CItemDelegate::GetShownText(const QFontMetrics& Metrics, const QString& sText, int Width) {
  if (Metrics.horizontalAdvance(sText) <= Width) return sText;
  return Metrics.elidedText(sText, Qt::ElideRight, Width);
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
  if (!DrawKeptCheck(pPainter, Option, Rect.translated(-5, 0), State)) {
    QItemDelegate::drawCheck(pPainter, Option, Rect.translated(-5, 0), State);
  }
}

bool CItemDelegate::DrawKeptCheck(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                                  Qt::CheckState State) const {
  RASTER_TARGET Target;
  QRect Drawn;
  if (!KeptPixels || !Rect.isValid() || !GetRasterTarget(pPainter, &Target) ||
      !GetDrawnRect(pPainter, Target, Rect, &Drawn)) {
    return false;
  }
  if (Drawn.isEmpty()) return true;  // nothing of it shows
  // The option as Qt's drawCheck gives it to the style.
  QStyleOptionViewItem Opt(Option);
  Opt.rect = Rect;
  Opt.state &= ~QStyle::State_HasFocus;
  switch (State) {
    case Qt::Unchecked: Opt.state |= QStyle::State_Off; break;
    case Qt::PartiallyChecked: Opt.state |= QStyle::State_NoChange; break;
    case Qt::Checked: Opt.state |= QStyle::State_On; break;
  }
  const QWidget* pWidget = Option.widget;
  QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
  KEPT_CHECKS& Kept = *KeptChecks;
  std::vector<quint64>& Key = Kept.Key;
  Key.clear();
  const QRect Shown = Drawn.translated(-Target.Offset - Rect.topLeft());  // in the box
  const QPointF BrushOrigin = pPainter->brushOrigin() - QPointF(Rect.topLeft());
  const double Dpi = Opt.fontMetrics.fontDpi();
  const double OriginX = BrushOrigin.x();
  const double OriginY = BrushOrigin.y();
  quint64 BrushX = 0, BrushY = 0, DpiBits = 0;
  std::memcpy(&BrushX, &OriginX, sizeof BrushX);
  std::memcpy(&BrushY, &OriginY, sizeof BrushY);
  std::memcpy(&DpiBits, &Dpi, sizeof DpiBits);
  const auto Pack = [](int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); };
  Key.insert(Key.end(), {Pack(Rect.x(), Rect.y()), Pack(Rect.width(), Rect.height()), Pack(Shown.x(), Shown.y()),
                         Pack(Shown.width(), Shown.height()), quint64(Opt.state.toInt()), quint64(Opt.direction),
                         quint64(quintptr(pStyle)), quint64(quintptr(pWidget)), DpiBits, quint64(pPainter->renderHints().toInt()),
                         BrushX, BrushY, quint64(Target.pImage->format()), quint64(Opt.palette.currentColorGroup())});
  for (int Group = 0; Group < QPalette::NColorGroups; ++Group) {
    for (int Role = 0; Role < QPalette::NColorRoles; ++Role) {
      const QBrush& b = Opt.palette.brush(QPalette::ColorGroup(Group), QPalette::ColorRole(Role));
      Key.push_back((quint64(b.style()) << 56) ^ b.color().rgba64());
    }
  }
  ReadPixels(*Target.pImage, Drawn, &Kept.Under);
  quint64 Hash = 14695981039346656037ull;
  for (const quint64 v : Key) Hash = (Hash ^ v) * 1099511628211ull;
  for (const QRgb v : Kept.Under) Hash = (Hash ^ v) * 1099511628211ull;
  auto It = Kept.Entries.find(Hash);
  if (It == Kept.Entries.end() || It->Key != Key || It->Under != Kept.Under) {
    // Drawn once over the same pixels at the same place: the style's coordinates, and so
    // what its lines and gradients cover of each pixel, are the same as on the target.
    QImage Image(Rect.size(), Target.pImage->format());
    Image.fill(0);
    WritePixels(&Image, Shown, Kept.Under.data(), Drawn.width());
    {
      QPainter Painter(&Image);
      Painter.setRenderHints(Painter.renderHints(), false);
      Painter.setRenderHints(pPainter->renderHints(), true);
      Painter.translate(-Rect.topLeft());
      Painter.setBrushOrigin(pPainter->brushOrigin());
      pStyle->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Opt, &Painter, pWidget);
    }
    if (Kept.Entries.size() >= 4096) Kept.Entries.clear();
    It = Kept.Entries.insert(Hash, KEPT_CHECKS::ENTRY{Key, Kept.Under, Image});
  }
  const QImage& Image = It->Image;
  const auto* pShown = reinterpret_cast<const QRgb*>(Image.constScanLine(Shown.top())) + Shown.left();
  WritePixels(Target.pImage, Drawn, pShown, Image.bytesPerLine() / qsizetype(sizeof(QRgb)));
  return true;
}

#include "moc_ItemDelegate.cpp"
