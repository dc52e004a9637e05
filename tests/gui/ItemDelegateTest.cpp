#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include "gui/ItemDelegate.h"

namespace {

class CGridDelegate : public CItemDelegate {
public:
  using CItemDelegate::CItemDelegate;
  using CItemDelegate::DrawGridLines;
};

struct GRID_CASE {
  QRect Cell;
  QPoint Offset;  // the painter's translation
  int PixelRatio;
  QColor Pen;
  QColor Grid;  // invalid: the painter's pen draws all lines
};

// The image with the cell's grid lines as the delegate draws them, or as plain lines of the
// same pens from the same points.
QImage DrawGrid(const GRID_CASE& c, CGridDelegate* pDelegate) {
  QImage Image(80 * c.PixelRatio, 40 * c.PixelRatio, QImage::Format_ARGB32_Premultiplied);
  Image.setDevicePixelRatio(c.PixelRatio);
  Image.fill(Qt::white);
  QPainter Painter(&Image);
  Painter.translate(c.Offset);
  Painter.setClipRect(QRect(2, 2, 60, 30));
  Painter.setPen(c.Pen);
  const QRect& R = c.Cell;
  if (pDelegate) {
    pDelegate->GridColor = c.Grid;
    pDelegate->DrawGridLines(&Painter, R);
    return Image;
  }
  if (c.Grid.isValid()) Painter.setPen(c.Grid.lighter(210));
  Painter.drawLine(R.right(), R.top(), R.right(), R.bottom());
  if (c.Grid.isValid()) Painter.setPen(c.Grid);
  Painter.drawLine(R.left(), R.top(), R.right(), R.top());
  Painter.drawLine(R.left(), R.bottom() + 1, R.right(), R.bottom() + 1);
  return Image;
}

}  // namespace

// Grid lines colour the pixels of lines drawn with the painter's pen: cells of any size,
// clipped at the edges, on a moved painter, with a see-through colour, at twice the
// pixel density and for empty cells.
TEST(ItemDelegate, GridLinesColourThePixelsOfTheirLines) {
  QStandardItemModel Model(1, 1);
  QTableView View;
  View.setModel(&Model);
  auto* pDelegate = new CGridDelegate(&View);
  View.setItemDelegate(pDelegate);
  const QColor Pen(90, 90, 90);
  const GRID_CASE aCases[] = {
      {QRect(10, 8, 30, 18), QPoint(0, 0), 1, Pen, QColor()},
      {QRect(10, 8, 30, 18), QPoint(0, 0), 1, Pen, QColor(40, 120, 200)},
      {QRect(-5, 0, 50, 40), QPoint(0, 0), 1, Pen, QColor()},  // beyond the clip on three sides
      {QRect(10, 8, 1, 1), QPoint(0, 0), 1, Pen, QColor()},
      {QRect(10, 8, 30, 18), QPoint(3, 7), 1, Pen, QColor()},
      {QRect(10, 8, 30, 18), QPoint(0, 0), 1, QColor(200, 0, 0, 100), QColor()},
      {QRect(10, 8, 30, 18), QPoint(1, 2), 2, Pen, QColor()},
      {QRect(10, 8, 0, 18), QPoint(0, 0), 1, Pen, QColor()},
      {QRect(10, 8, 30, 0), QPoint(0, 0), 1, Pen, QColor()},
  };
  for (const GRID_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.Cell.x() << "," << c.Cell.y() << " " << c.Cell.width() << "x"
                                    << c.Cell.height() << " ratio " << c.PixelRatio);
    const QImage Lines = DrawGrid(c, nullptr);
    EXPECT_NE(Lines, DrawGrid(GRID_CASE{QRect(), {}, c.PixelRatio, c.Pen, c.Grid}, nullptr));  // lines show
    EXPECT_EQ(DrawGrid(c, pDelegate), Lines);
  }
}
