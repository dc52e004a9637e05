#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTableView>
#include <QTreeView>

#include "gui/ItemDelegate.h"
#include "gui/Theme.h"

namespace {

class CGridDelegate : public CItemDelegate {
public:
  using CItemDelegate::CItemDelegate;
  using CItemDelegate::DrawGridLines;
};

class COptionsDelegate : public CItemDelegate {
public:
  using CItemDelegate::CItemDelegate;
  using CItemDelegate::CellOptions;
  using QItemDelegate::setOptions;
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

// A row of cells for the plain-cell comparison: the text, and how its cells differ.
struct CELL_ROW {
  QString sText;
  int Height;  // the row's size hint; 0: the view's
  bool Selected;
  bool Enabled;
};

// How the view's rows are painted for the comparison.
enum PAINT_WAY { PAINT_GRAB, PAINT_IMAGE, PAINT_SCREEN };

// The view's rows as the delegate paints them, with or without its shortcuts (plain cells,
// kept check boxes, bars copied line by line): grabbed, rendered into an image at an
// offset, or painted on the window's backing store as on the screen.
QImage PaintCells(QAbstractItemView& View, CItemDelegate& Delegate, bool Shortcut, PAINT_WAY Way) {
  Delegate.PlainCellShortcut = Shortcut;
  Delegate.KeptPixels = Shortcut;
  Delegate.KeptTexts = Shortcut;
  QWidget* pViewport = View.viewport();
  if (Way == PAINT_GRAB) return pViewport->grab().toImage();
  if (Way == PAINT_IMAGE) {
    QImage Image(pViewport->size() + QSize(7, 5), QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::gray);
    pViewport->render(&Image, QPoint(7, 5));
    return Image;
  }
  pViewport->repaint();
  QBackingStore* pStore = View.window()->backingStore();
  QPaintDevice* pDevice = pStore ? pStore->paintDevice() : nullptr;
  if (!pDevice || pDevice->devType() != QInternal::Image) return QImage();
  const QPoint At = pViewport->mapTo(View.window(), QPoint(0, 0));
  return static_cast<QImage*>(pDevice)->copy(QRect(At, pViewport->size()));
}

// Cells of every kind: texts that fit and do not, with blanks at either end, a text with
// characters outside printable ASCII, a tab, an empty text, a number; left, right and centred
// alignment; check boxes in all three states (on plain, coloured and bar cells); another
// font; text and background colours, gradient bars (one that leaves room for a check box,
// one see-through); icons and a pixmap; disabled, selected, tall and short rows; indented
// tree rows.
void FillCells(QStandardItemModel& Model) {
  const CELL_ROW aRows[] = {
      {QStringLiteral("main"), 0, false, true},
      {QStringLiteral("1,234,567"), 0, true, true},
      {QStringLiteral("a_function_name_far_too_long_for_its_cell(int, char**)"), 0, false, true},
      {QStringLiteral("  blanks at both ends  "), 0, false, true},
      {QStringLiteral("  0.00% (0/18)"), 0, false, true},
      {QStringLiteral("Wj{|}~ _gq@"), 40, false, true},
      {QStringLiteral("squeezed"), 7, false, true},
      {QStringLiteral("disabled"), 0, false, false},
      {QStringLiteral("disabled selected"), 0, true, false},
      {QString::fromUtf8("caf\xc3\xa9 \xe2\x86\x92 \xe6\xbc\xa2"), 0, false, true},
      {QStringLiteral("tab\there"), 0, false, true},
      {QString(), 0, false, true},
  };
  QFont Big(QStringLiteral("DejaVu Serif"), 15);
  Big.setBold(true);
  QLinearGradient Bar(0, 0, 90, 0);
  Bar.setColorAt(0, Qt::white);
  Bar.setColorAt(0.4, Qt::white);
  Bar.setColorAt(0.4001, QColor(80, 160, 240));
  Bar.setColorAt(0.7, QColor(80, 160, 240));
  Bar.setColorAt(0.7001, Qt::white);
  // As the code profile draws its bars: plain where the check box stands, then the bar.
  QLinearGradient CheckBar(0, 0, 90, 0);
  CheckBar.setColorAt(0, QColor(250, 250, 250));
  CheckBar.setColorAt(0.1556, QColor(250, 250, 250));
  CheckBar.setColorAt(0.1557, QColor(60, 200, 90));
  CheckBar.setColorAt(0.63, QColor(60, 200, 90));
  CheckBar.setColorAt(0.6301, QColor(220, 220, 220));
  CheckBar.setColorAt(0.9999, QColor(250, 250, 250));
  QLinearGradient SeeThrough(0, 0, 90, 0);
  SeeThrough.setColorAt(0, QColor(255, 0, 0, 60));
  SeeThrough.setColorAt(1, QColor(0, 0, 255, 200));
  const int kColumns = 11;
  int RowNumber = 0;
  // Icons: one of one size (drawn in the selected and disabled modes too), one of two
  // sizes; a plain pixmap takes Qt's path.
  QPixmap Square(12, 12);
  Square.fill(QColor(30, 140, 60));
  QPixmap Large(20, 20);
  Large.fill(QColor(200, 90, 20));
  QIcon TwoSizes(Square);
  TwoSizes.addPixmap(Large);
  QPixmap Plain(9, 9);
  Plain.fill(QColor(120, 0, 160));
  Model.setColumnCount(kColumns);
  for (const CELL_ROW& r : aRows) {
    QList<QStandardItem*> Items;
    for (int Col = 0; Col < kColumns; ++Col) {
      auto* pItem = new QStandardItem(r.sText);
      pItem->setEnabled(r.Enabled);
      pItem->setData(r.Selected, Qt::UserRole);
      if (r.Height > 0) pItem->setSizeHint(QSize(60, r.Height));
      switch (Col) {
        case 1: pItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter); break;
        case 2: pItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter); break;
        case 3:
          pItem->setCheckable(true);
          pItem->setCheckState(r.Selected ? Qt::Checked : Qt::Unchecked);
          break;
        case 4: pItem->setFont(Big); break;
        case 5:
          pItem->setForeground(QColor(200, 30, 30));
          // A row marked in the selection colour is drawn in the selection's text colour.
          pItem->setBackground(r.Selected ? GUI_GetSelectionColor(true) : QColor(250, 240, 200));
          break;
        case 6:
          pItem->setBackground(QBrush(Bar));
          pItem->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
          break;
        case 7:
          pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
          pItem->setForeground(QColor(20, 20, 160));
          break;
        case 8:
          if (!r.sText.isEmpty()) pItem->setData(r.sText.size() * 1000, Qt::DisplayRole);
          break;
        case 9: pItem->setBackground(QBrush(CheckBar)); break;
        case 10: pItem->setBackground(QBrush(SeeThrough)); break;
        default: break;
      }
      if (Col == 0) pItem->setIcon(QIcon(Square));
      if (Col == 4) pItem->setIcon(TwoSizes);
      if (Col == 7) pItem->setData(Plain, Qt::DecorationRole);
      // Check boxes in all states on plain, coloured and bar cells.
      if (Col == 5 || Col == 6 || Col == 9 || Col == 10) {
        pItem->setCheckable(true);
        pItem->setCheckState(Qt::CheckState((RowNumber + Col) % 3));
      }
      Items << pItem;
    }
    Model.appendRow(Items);
    ++RowNumber;
    // A child row, indented under its parent in the tree.
    QList<QStandardItem*> Child;
    for (int Col = 0; Col < kColumns; ++Col) Child << new QStandardItem(r.sText);
    Items.first()->appendRow(Child);
  }
}

void SelectMarkedRows(QAbstractItemView& View, QStandardItemModel& Model) {
  for (int Row = 0; Row < Model.rowCount(); ++Row) {
    if (Model.item(Row, 0)->data(Qt::UserRole).toBool()) {
      View.selectionModel()->select(Model.index(Row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
}

}  // namespace

// Plain text cells drawn by the shortcut (their background value asked once) with texts laid
// out once and kept, check boxes kept and copied, and bars copied line by line have exactly
// the pixels of Qt's general
// path, in a table and in a tree (expanded rows, indentation, alternate row colours), with
// the default and another grid colour, scrolled so that cells are cut at the left edge,
// grabbed, rendered at an offset and painted on the backing store; the second paint copies
// the kept check boxes.
TEST(ItemDelegate, PlainCellsHaveThePixelsOfQtsPath) {
  QStandardItemModel Model;
  FillCells(Model);
  QTableView Table;
  QTreeView Tree;
  for (QAbstractItemView* pView : {static_cast<QAbstractItemView*>(&Table), static_cast<QAbstractItemView*>(&Tree)}) {
    pView->setModel(&Model);
    pView->setAlternatingRowColors(true);
    pView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto* pDelegate = new CItemDelegate(pView);
    pView->setItemDelegate(pDelegate);
    pView->resize(900, 560);
    SelectMarkedRows(*pView, Model);
    for (int Col = 0; Col < Model.columnCount(); ++Col) {
      if (auto* pTable = qobject_cast<QTableView*>(pView)) pTable->setColumnWidth(Col, Col == 2 ? 40 : 95);
      if (auto* pTreeView = qobject_cast<QTreeView*>(pView)) pTreeView->setColumnWidth(Col, Col == 0 ? 160 : 90);
    }
    if (auto* pTable = qobject_cast<QTableView*>(pView)) pTable->resizeRowsToContents();
    if (auto* pTreeView = qobject_cast<QTreeView*>(pView)) pTreeView->expandAll();
    pView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pView));
    for (const int Scroll : {0, 37}) {
      pView->horizontalScrollBar()->setValue(Scroll);
      for (const QColor& Grid : {QColor(), QColor(40, 120, 200)}) {
        for (const PAINT_WAY Way : {PAINT_GRAB, PAINT_IMAGE, PAINT_SCREEN}) {
          SCOPED_TRACE(testing::Message() << pView->metaObject()->className() << " grid " << Grid.isValid()
                                          << " scrolled " << Scroll << " way " << Way);
          pDelegate->GridColor = Grid;
          const QImage Qt = PaintCells(*pView, *pDelegate, false, Way);
          ASSERT_FALSE(Qt.isNull());
          EXPECT_NE(Qt, QImage(Qt.size(), Qt.format()));
          EXPECT_EQ(PaintCells(*pView, *pDelegate, true, Way), Qt);
          EXPECT_EQ(PaintCells(*pView, *pDelegate, true, Way), Qt) << "kept check boxes";
        }
      }
    }
    pView->hide();
  }
}

// The plain cells' options are the ones Qt's setOptions gives (font, alignment, every brush
// of the palette and its colour group), for cells with and without their own font,
// alignment and text colour, in each colour group, when the palette with the text brush is
// made and when it is shared.
TEST(ItemDelegate, CellOptionsAreQtsOptions) {
  QStandardItemModel Model;
  FillCells(Model);
  QTreeView View;
  View.setModel(&Model);
  COptionsDelegate Delegate(&View);
  int Checked = 0;
  for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    QStyleOptionViewItem Base;
    Base.palette = View.palette();
    Base.palette.setCurrentColorGroup(Group);
    Base.font = View.font();
    Base.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
      for (int Col = 0; Col < Model.columnCount(); ++Col) {
        for (int Pass = 0; Pass < 2; ++Pass) {
          SCOPED_TRACE(testing::Message() << "group " << Group << " row " << Row << " column " << Col);
          const QModelIndex Index = Model.index(Row, Col);
          const QStyleOptionViewItem Qt = Delegate.setOptions(Index, Base);
          const QStyleOptionViewItem Ours = Delegate.CellOptions(Index, Base);
          EXPECT_EQ(Ours.font, Qt.font);
          EXPECT_EQ(Ours.fontMetrics.height(), Qt.fontMetrics.height());
          EXPECT_EQ(Ours.displayAlignment, Qt.displayAlignment);
          EXPECT_EQ(Ours.palette.currentColorGroup(), Qt.palette.currentColorGroup());
          EXPECT_EQ(Ours.palette.resolveMask(), Qt.palette.resolveMask());
          EXPECT_EQ(Ours.styleObject, nullptr);
          for (int g = 0; g < QPalette::NColorGroups; ++g) {
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
              EXPECT_EQ(Ours.palette.brush(QPalette::ColorGroup(g), QPalette::ColorRole(r)),
                        Qt.palette.brush(QPalette::ColorGroup(g), QPalette::ColorRole(r)));
            }
          }
          ++Checked;
        }
      }
    }
  }
  EXPECT_GT(Checked, 100);
}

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
