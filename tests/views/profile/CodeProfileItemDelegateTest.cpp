// The Code Profile window's cells: a source line's first cell (text colour RGB (0, 0, 1))
// shows its line number lighter than the source text; a cell without a blank in its
// first 10 characters is drawn in one part.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>

#include "views/profile/CodeProfileItemDelegate.h"

namespace {

// The darkest pixel's lightness in the columns [x0, x1) of a row of the picture.
int DarkestIn(const QImage& Image, const QRect& Row, int x0, int x1) {
  int Darkest = 255;
  for (int y = Row.top() + 2; y <= Row.bottom() - 2; ++y) {  // inside the grid lines
    for (int x = std::max(x0, 0); x < std::min(x1, Image.width()); ++x) {
      Darkest = std::min(Darkest, QColor(Image.pixel(x, y)).lightness());
    }
  }
  return Darkest;
}

}  // namespace

TEST(CodeProfileItemDelegate, LineNumbersAreLighterThanTheSourceText) {
  QStandardItemModel Model;
  const QColor Mark(0, 0, 1);
  const QStringList Texts = {QStringLiteral("12: x = 1;"), QStringLiteral("12345678901 x")};
  for (const QString& s : Texts) {
    auto* pItem = new QStandardItem(s);
    pItem->setForeground(Mark);
    Model.appendRow(pItem);
  }
  QTreeView View;
  View.setModel(&Model);
  View.setItemDelegate(new CCodeProfileItemDelegate(&View));
  View.resize(400, 200);
  View.show();
  QApplication::processEvents();
  const QImage Image = View.viewport()->grab().toImage();
  const int Number = View.fontMetrics().horizontalAdvance(QStringLiteral("12:"));
  const int Dark = 80;
  const QRect Row0 = View.visualRect(Model.index(0, 0));
  EXPECT_GT(DarkestIn(Image, Row0, Row0.left() + 4, Row0.left() + 4 + Number), Dark);
  EXPECT_LT(DarkestIn(Image, Row0, Row0.left() + 8 + Number, Row0.right()), Dark);
  const QRect Row1 = View.visualRect(Model.index(1, 0));
  EXPECT_LT(DarkestIn(Image, Row1, Row1.left() + 4, Row1.left() + 4 + Number), Dark);
}
