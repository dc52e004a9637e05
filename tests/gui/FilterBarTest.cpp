// The filter bar: typing in a cell filters at once and the cell shows the operators as
// single characters; Escape puts back the filter in force before the edit; the row
// hides for an empty table and every change of its visibility clears the filters; the
// Set Filter dialog builds range filters from bounds.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>

#include "TableFixture.h"
#include "gui/FilterBar.h"

using namespace TableTest;

namespace {

class FilterBarTest : public Fixture {
protected:
  void SetUpBar() {
    Show(true);
    Window->Fill([](NODE& r) {
      for (int i = 0; i < 20; ++i) r.Add(QString("n%1").arg(i), i);
    });
    Window->ShowFilterBar(true);
    Bar = Window->GetFilterBar();
    ASSERT_TRUE(Bar);
    WAIT_TRUE(Bar->GetFilterRowFrame()->isVisible());
    WAIT_TRUE((Bar->GetTable()->columnCount()) == (3));
  }
  // The open cell editor (a closed one may wait for its deletion).
  QLineEdit* Editor() {
    for (QLineEdit* p : Bar->GetTable()->findChildren<QLineEdit*>()) {
      if (p->isVisible()) return p;
    }
    return nullptr;
  }
  int Shown() { return Window->GetView()->model()->rowCount(); }
  CFilterHeaderView* Bar = nullptr;
};

TEST_F(FilterBarTest, TypingFiltersAtOnceAndTheCellShowsTheOperatorSign) {
  SetUpBar();
  Bar->EditCell(1);
  WAIT_TRUE(Editor() != nullptr);
  Editor()->selectAll();
  QTest::keyClicks(Editor(), ">=15");
  EXPECT_EQ(Shown(), 5);
  EXPECT_EQ(Window->GetProxyModel()->GetColumnFilter(1), ">=15");
  QTest::keyClick(Editor(), Qt::Key_Return);
  WAIT_TRUE((Bar->GetTable()->item(0, 1)->text()) == (QString(QChar(0x2265)) + "15"));
  EXPECT_EQ(Shown(), 5);
}

TEST_F(FilterBarTest, EscapePutsBackTheFilterInForce) {
  SetUpBar();
  Bar->EditCell(1);
  WAIT_TRUE(Editor() != nullptr);
  Editor()->selectAll();
  QTest::keyClicks(Editor(), "<=3");
  QTest::keyClick(Editor(), Qt::Key_Return);
  WAIT_TRUE(Window->GetView()->hasFocus());  // Enter went on to the view
  QTest::qWait(30);
  EXPECT_EQ(Shown(), 4);
  Bar->EditCell(1);
  WAIT_TRUE(Editor() != nullptr);
  Editor()->selectAll();
  QTest::keyClicks(Editor(), "1");
  EXPECT_EQ(Shown(), 1) << "live filtering while typing";
  QTest::keyClick(Editor(), Qt::Key_Escape);
  WAIT_TRUE((Shown()) == (4));
  EXPECT_EQ(Window->GetProxyModel()->GetColumnFilter(1), "<=3");
}

// The cells are refreshed from the filter in force while the user types (here a resize
// relays the bar out), so a cell shows the typed filter; Escape must still put back the
// filter from before the edit, a range from the dialog with its exact bounds.
TEST_F(FilterBarTest, EscapeAfterTheCellsRefreshedWhileTyping) {
  SetUpBar();
  COLUMN_FILTER Range = Bar->GetFilter(1);
  Range.Active = true;
  Range.Text = "2-5";
  Range.Minimum = 2;
  Range.Maximum = 5;
  Bar->SetFilter(1, Range);
  ASSERT_EQ(Shown(), 4);
  Bar->EditCell(1);
  WAIT_TRUE(Editor() != nullptr);
  Editor()->selectAll();
  QTest::keyClicks(Editor(), "1");
  ASSERT_EQ(Shown(), 1);
  Bar->resize(Bar->width() + 40, Bar->height());
  WAIT_TRUE((Bar->GetTable()->item(0, 1)->text()) == (QString("1")));
  QTest::keyClick(Editor(), Qt::Key_Escape);
  EXPECT_EQ(Shown(), 4) << "Escape puts the filter back at once";
  const COLUMN_FILTER Back = Window->GetProxyModel()->GetColumnFilterItem(1);
  EXPECT_EQ(Back.Text, "2-5");
  EXPECT_EQ(Back.Minimum, 2);
  EXPECT_EQ(Back.Maximum, 5);
  EXPECT_EQ(Bar->GetTable()->item(0, 1)->text(), "2-5");
  EXPECT_TRUE(Window->GetView()->hasFocus());
  QTest::qWait(30);
  EXPECT_EQ(Shown(), 4) << "no later tick applies the typed text";
}

// An editor closed by Escape writes nothing back; the bar must not go on believing an
// editor is open and stop following the header.
TEST_F(FilterBarTest, TheCellsFollowTheHeaderAfterAnEscape) {
  SetUpBar();
  Bar->EditCell(1);
  WAIT_TRUE(Editor() != nullptr);
  QTest::keyClick(Editor(), Qt::Key_Escape);
  WAIT_TRUE(Editor() == nullptr);
  QTest::qWait(100);  // the relayout started by showing the bar has run out
  const int Width = Bar->GetTable()->columnWidth(1) + 37;
  Window->GetView()->header()->resizeSection(1, Width);
  WAIT_TRUE((Bar->GetTable()->columnWidth(1)) == (Width));
}

TEST_F(FilterBarTest, TheRowHidesForAnEmptyTableAndItsVisibilityClearsTheFilters) {
  SetUpBar();
  Bar->SetFilterText(0, "nothing matches");
  EXPECT_EQ(Shown(), 0);
  QTest::qWait(30);
  EXPECT_TRUE(Bar->GetFilterRowFrame()->isVisible()) << "a filter that hides all rows keeps the row";
  Window->ShowFilterBar(false);
  WAIT_TRUE(!Bar->GetFilterRowFrame()->isVisible());
  EXPECT_EQ(Shown(), 20) << "hiding the row cleared the filters";
  Window->ShowFilterBar(true);
  Window->Fill([](NODE&) {});
  QTest::qWait(30);
  EXPECT_FALSE(Bar->GetFilterRowFrame()->isVisible());
}

// The header sits in a frame of its own above the filter row; the view must keep no room
// for it, so the rows start right under the header or the filter row, the last row can be
// scrolled into view, and the header and the cells follow the rows sideways.
TEST_F(FilterBarTest, TheRowsStartRightUnderTheHeaderAndTheFilterRow) {
  SetUpBar();
  Window->Fill([](NODE& r) {
    for (int i = 0; i < 200; ++i) r.Add(QString("n%1").arg(i), i);
  });
  QTreeView* pView = Window->GetView();
  QWidget* pHeaderFrame = Bar->GetHeaderFrame();
  QWidget* pRowFrame = Bar->GetFilterRowFrame();
  auto Bottom = [&](QWidget* w) { return w->mapTo(Bar, QPoint(0, w->height())).y(); };
  auto Top = [&](QWidget* w) { return w->mapTo(Bar, QPoint(0, 0)).y(); };
  auto First = [&] { return pView->indexAt(QPoint(1, 1)); };
  auto Check = [&](const char* sWhen) {
    SCOPED_TRACE(sWhen);
    QWidget* pAbove = pRowFrame->isVisible() ? pRowFrame : pHeaderFrame;
    WAIT_TRUE(Top(pView->viewport()) == Bottom(pAbove));
    ASSERT_TRUE(First().isValid());
    EXPECT_EQ(pView->visualRect(First()).top(), 0);
    EXPECT_EQ(pView->header()->geometry(), pHeaderFrame->rect()) << "the header fills its frame";
    EXPECT_TRUE(pView->header()->isVisible());
  };
  Check("filter row shown");
  Window->ShowFilterBar(false);
  WAIT_TRUE(!pRowFrame->isVisible());
  Check("filter row hidden");
  Window->ShowFilterBar(true);
  WAIT_TRUE(pRowFrame->isVisible());
  Check("filter row shown again");
  const int OldHeight = pView->viewport()->height();
  Main->resize(Main->width() + 40, Main->height() - 60);
  WAIT_TRUE(pView->viewport()->height() != OldHeight);
  Check("after a resize");

  // Scrolled to the end, the last row is whole and no more than a row is left blank.
  QScrollBar* pV = pView->verticalScrollBar();
  WAIT_TRUE(pV->maximum() > 0);
  pV->setValue(pV->maximum());
  const QModelIndex Last = pView->model()->index(199, 0);
  const QRect r = pView->visualRect(Last);
  EXPECT_LT(r.bottom(), pView->viewport()->height());
  EXPECT_GT(r.bottom() + r.height(), pView->viewport()->height() - 1);
  Check("scrolled to the end");
  EXPECT_EQ(First().row(), pV->value());

  pView->header()->resizeSection(0, pView->viewport()->width() + 200);
  QScrollBar* pH = pView->horizontalScrollBar();
  WAIT_TRUE(pH->maximum() > 0);
  pH->setValue(pH->maximum());  // at once, before the cells have their new widths
  Check("scrolled sideways");
  EXPECT_EQ(pView->header()->offset(), pH->value());
  EXPECT_EQ(pView->header()->sectionViewportPosition(1), pView->columnViewportPosition(1));
  QTableWidget* pCells = Bar->GetTable();
  const int ColumnX = pView->viewport()->mapTo(Bar, QPoint(pView->columnViewportPosition(1), 0)).x();
  WAIT_TRUE(pCells->mapTo(Bar, QPoint(pCells->columnViewportPosition(1), 0)).x() == ColumnX);
}

TEST_F(FilterBarTest, TheDialogBuildsRangesFromBounds) {
  CFilterHeaderDialog Dialog(nullptr);
  COLUMN_FILTER f;
  f.Kind = 1;
  f.Radix = 10;
  f.ColumnFlags = 0x14;
  Dialog.SetFilter(f);
  auto* pMin = Dialog.findChild<QLineEdit*>("lineEditMin");
  auto* pMax = Dialog.findChild<QLineEdit*>("lineEditMax");
  pMin->setText("0x10");
  pMax->setText("0x20");
  COLUMN_FILTER r = Dialog.GetFilter();
  EXPECT_TRUE(r.Active);
  EXPECT_EQ(r.Text, "0x10-0x20");
  EXPECT_EQ(r.Minimum, 16);
  EXPECT_EQ(r.Maximum, 32);
  pMin->clear();
  pMax->setText("5");
  EXPECT_EQ(Dialog.GetFilter().Text, "<=5");
  pMax->clear();
  EXPECT_FALSE(Dialog.GetFilter().Active) << "both bounds empty remove the filter";
  pMin->setText("12a");
  EXPECT_FALSE(Dialog.IsInputValid());
  f.Radix = 16;
  Dialog.SetFilter(f);
  pMin->setText("10");
  pMax->setText("20");
  EXPECT_EQ(Dialog.GetFilter().Minimum, 16);
  EXPECT_EQ(Dialog.GetFilter().Text, "10-20");
}

}  // namespace
