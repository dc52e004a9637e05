#pragma once
// The item delegate of the table and tree views: grid lines, cell texts drawn plainly or
// syntax-coloured per column or with coloured sub-ranges (filter matches and other
// highlighted parts), check boxes moved left, and line-edit editors whose context menu
// an owner can take over.

#include <QColor>
#include <QFont>
#include <QItemDelegate>
#include <QMap>
#include <QHash>
#include <QList>
#include <QImage>
#include <QMultiHash>

#include <memory>
#include <vector>

#include "base/Types.h"

class QAbstractItemView;
class QFontMetrics;
class QLineEdit;
class QSortFilterProxyModel;
class QStyle;

// A coloured sub-range of a cell's text.
struct COLOR_RUN {
  I32 Start;
  I32 Length;
  U32 Rgb;
};

struct HIGHLIGHT_RANGE {
  int Start = 0;
  int Length = 0;
  QRgb Color = 0;
};

class CItemDelegate : public QItemDelegate {
  Q_OBJECT

public:
  explicit CItemDelegate(QAbstractItemView* pView);
  ~CItemDelegate() override;

  // True between an editor receiving its data and its data being written back or the
  // editor going away unwritten (Escape).
  static bool IsEditorOpen;

  void AddHighlight(const QModelIndex& Index, const HIGHLIGHT_RANGE& Range);
  void AddHighlights(const QModelIndex& Index, const QList<HIGHLIGHT_RANGE>& Ranges);
  void ClearHighlights();
  // Colour runs of a cell, kept under the cell's item id (role 38) and column, so that
  // they stay with the item while the rows are sorted or filtered.
  void AddItemColorRuns(const QModelIndex& Index, const QList<COLOR_RUN>& Runs);
  void ClearItemColorRuns() { ColorRuns.clear(); }
  static I64 GetColorRunKey(const QModelIndex& SourceIndex);
  // The ranges of a source cell: the filter's match first, then those added, then the
  // cell's colour runs.
  QList<HIGHLIGHT_RANGE> GetHighlights(const QModelIndex& Index) const;
  int GetHighlightCount() const { return Highlights.size(); }
  void SetColumnSyntax(int Column, int Kind) { ColumnSyntaxKinds[Column] = Kind; }
  QModelIndex MapToSource(const QModelIndex& Index) const;
  // The view's proxy model, null when it has none.
  QSortFilterProxyModel* GetProxyModel() const;
  static I64 GetHighlightKey(const QModelIndex& SourceIndex);

  virtual bool HandleEditorContextMenu(QLineEdit* pEditor, const QPoint& Pos);

  void paint(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* pEditor, const QModelIndex& Index) const override;
  void setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& Index) const override;
  void destroyEditor(QWidget* pEditor, const QModelIndex& Index) const override;
  bool editorEvent(QEvent* pEvent, QAbstractItemModel* pModel, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

  // Plain text cells (no decoration other than an icon, text of printable ASCII in a font
  // that has all of it, not centred, not wrapped, left to right) skip Qt's measuring layout
  // of the text: the pixels are the same, since where such a text is drawn depends only on
  // the cell's rectangles and the font's height. Off: every cell takes Qt's general path.
  bool PlainCellShortcut = true;
  // Check boxes drawn once per look and place and copied from then on, and gradient bars
  // filled one line and copied down (see DrawKeptCheck, FillBarRows); off: Qt draws them.
  bool KeptPixels = true;
  // Plain texts (printable ASCII) measured and laid out once while they are drawn again and
  // again (see KeptTexts.h): the pixels are those of the style's drawing. Off: the style
  // lays every text out each time it draws it.
  bool KeptTexts = true;
  bool VerticalGridLines = true;
  bool HorizontalGridLines = true;
  bool SyntaxColoring = false;
  int TextMargin = 4;
  QColor GridColor;

signals:
  void editorTextChanged(const QString& sText);
  void editorContextMenuRequested(QLineEdit* pEditor, QPoint Pos);

public slots:
  void OnEditorContextMenuRequested(QPoint Pos);

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& sText) const override;
  void drawDecoration(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                      const QPixmap& Pixmap) const override;
  void drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const override {}
  void drawCheck(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                 Qt::CheckState State) const override;
  void DrawGridLines(QPainter* pPainter, const QRect& R) const;
  // Qt's painting of an item with the text's rectangle found without laying the text out;
  // false (nothing drawn) when the cell is not a plain text cell.
  bool PaintPlainCell(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  bool HasAllPrintableAscii(const QFont& Font) const;
  // The height of a line of the font.
  int LineHeight(const QFont& Font) const;
  // Qt's setOptions, the palette with the cell's text brush shared by cells that set the
  // same brush on the same palette (setting it copies the palette's colours each time).
  QStyleOptionViewItem CellOptions(const QModelIndex& Index, const QStyleOptionViewItem& Option) const;
  // A check box as the style draws it over the pixels under it, copied from the one drawn
  // at the same place over the same pixels in the same look before; false (nothing drawn)
  // where the painter does not draw on a raster image or the box's clipped part is not one
  // rectangle.
  bool DrawKeptCheck(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                     Qt::CheckState State) const;
  // Fills a cell with an opaque gradient that changes only from left to right: the first
  // line through the painter, the others copied from it. False (nothing drawn) for other
  // brushes or where the painter's clips do not let it draw the whole cell.
  bool FillBarRows(QPainter* pPainter, const QRect& Rect, const QBrush& Brush) const;
  // Qt's background of a cell, keeping the cell's background value for the text drawn next.
  void DrawBackground(QPainter* pPainter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
  // The cell's background value: the one kept while the cell is painted, else asked anew.
  QVariant GetBackground(const QModelIndex& Index) const;
  // The text as it is drawn in a width: whole where it fits, else shortened to end in an
  // ellipsis.
  static QString GetShownText(const QFontMetrics& Metrics, const QString& sText, int Width);
  // Whether the application's style draws item texts as the painter draws texts.
  bool IsPlainStyle() const;
  // The text in the colours of its tokens in the column's syntax language.
  void DrawSyntaxColored(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                         const QString& sText, int Kind) const;

  QAbstractItemView* View = nullptr;
  mutable QSortFilterProxyModel* ProxyModel = nullptr;
  QMap<int, int> ColumnSyntaxKinds;
  QMultiHash<I64, HIGHLIGHT_RANGE> Highlights;
  QHash<I64, QList<COLOR_RUN>> ColorRuns;
  struct FONT_FACTS {
    QFont Font;
    bool HasAllAscii = false;
    int LineHeight = 0;
  };
  // What HasAllPrintableAscii found of the last fonts asked about (a few: the columns' fonts).
  mutable std::vector<FONT_FACTS> FontFacts;
  const FONT_FACTS& GetFontFacts(const QFont& Font) const;
  struct KEPT_CHECKS;
  std::unique_ptr<KEPT_CHECKS> KeptChecks;
  // The palette CellOptions made last: from the palette of this key with this text brush.
  mutable bool HasTextPalette = false;
  mutable qint64 TextPaletteKey = 0;
  mutable QBrush TextPaletteBrush;
  mutable QPalette TextPalette;
  // The plain cell being painted and its background value (asked once per paint).
  mutable const QStyle* CheckedStyle = nullptr;
  mutable bool IsFusionStyle = false;
  mutable QModelIndex PaintedIndex;
  mutable QVariant PaintedBackground;
};
