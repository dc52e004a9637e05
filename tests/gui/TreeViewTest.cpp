// The tree view: a change of many rows at once (a whole table's figures) paints again every
// changed cell on screen, wherever the view is scrolled to, as a change of a few rows does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include "gui/Views.h"

namespace {

constexpr int kRows = 1000;

// The parts of a widget painted since the last Clear.
class CPaintRecorder : public QObject {
public:
  explicit CPaintRecorder(QWidget* pWidget) { pWidget->installEventFilter(this); }
  QRegion Painted;

protected:
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(pEvent)->region();
    return false;
  }
};

}  // namespace

TEST(TreeView, AChangeOfManyRowsPaintsEveryChangedCellOnScreen) {
  QStandardItemModel Model(kRows, 2);
  for (int r = 0; r < kRows; ++r) {
    Model.setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r)));
    Model.setItem(r, 1, new QStandardItem(QString::number(r)));
  }
  CTreeView View(nullptr, false);
  View.setModel(&Model);
  View.resize(400, 300);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  CPaintRecorder Recorder(View.viewport());
  struct CASE {
    int Scroll;  // the vertical scroll bar's value as a share of its range, in percent
    int First, Last;  // the rows told
    int Column;  // the first column told (the last is 1)
  };
  const CASE aCases[] = {
      {0, 0, kRows - 1, 0}, {50, 0, kRows - 1, 1}, {100, 0, kRows - 1, 0},
      {50, 300, 900, 0},    {50, 501, 900, 1},     {0, 10, 600, 1},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.Scroll << "% rows " << c.First << "-" << c.Last);
    View.verticalScrollBar()->setValue(View.verticalScrollBar()->maximum() * c.Scroll / 100);
    QApplication::processEvents();
    Recorder.Painted = QRegion();
    emit Model.dataChanged(Model.index(c.First, c.Column), Model.index(c.Last, 1));
    QApplication::processEvents();
    // Every told cell with a part on screen was painted again.
    int Shown = 0;
    for (int r = c.First; r <= c.Last; ++r) {
      for (int Col = c.Column; Col <= 1; ++Col) {
        const QRect Cell = View.visualRect(Model.index(r, Col)) & View.viewport()->rect();
        if (Cell.isEmpty()) continue;
        ++Shown;
        EXPECT_TRUE((QRegion(Cell) - Recorder.Painted).isEmpty()) << "row " << r << " column " << Col;
      }
    }
    EXPECT_GT(Shown, 0);
  }
}
