// The model-view window: lazy reading of the stale visible rows, the run-control guard,
// the watchdog that asks pending rows again, expand and collapse with their marks, the
// keys of the view, and the column widths.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>

#include "TableFixture.h"
#include "base/Timer.h"

using namespace TableTest;

namespace {

class ModelViewWindowTest : public Fixture {
protected:
  void FillRows(int n) {
    Window->Fill([n](NODE& r) {
      for (int i = 0; i < n; ++i) r.Add(QString("r%1").arg(i, 4, 10, QChar('0')), i);
    });
  }
  QStringList VisibleNames() {
    QStringList l;
    for (const QModelIndex& i : Window->GetViewportItems(0)) l << i.data().toString();
    return l;
  }
  // Every row read so far, each exactly Times times.
  void ExpectReadOnly(const QStringList& Names, int Times) {
    EXPECT_EQ(Window->Model->Reads.keys(), Names);
    for (auto it = Window->Model->Reads.begin(); it != Window->Model->Reads.end(); ++it) {
      EXPECT_EQ(it.value(), Times) << it.key().toStdString();
    }
  }
};

TEST_F(ModelViewWindowTest, ABurstOfUpdatesReadsTheStaleVisibleRowsOnce) {
  Show();
  FillRows(500);
  QTest::qWait(20);
  const QStringList Visible = VisibleNames();
  ASSERT_GT(Visible.size(), 5);
  ASSERT_LT(Visible.size(), 100);
  Window->Model->Reads.clear();
  Window->OnDeviceHaltDone(0x1000, HALT_OTHER);  // every item stale
  for (int i = 0; i < 5; ++i) Window->Update(0x1000, 0);
  WAIT_TRUE((Window->Model->Reads.size()) == (Visible.size()));
  QTest::qWait(50);
  ExpectReadOnly(Visible, 1);
  EXPECT_FALSE(Window->GetUpdateTimer()->isActive());
}

TEST_F(ModelViewWindowTest, NothingIsReadWhileARunControlJobIsQueued) {
  Show();
  FillRows(200);
  QTest::qWait(20);
  Window->Model->Reads.clear();
  JobQueued = true;
  Window->OnDeviceHaltDone(0x1000, HALT_OTHER);
  Window->Update(0x1000, 0);
  QTest::qWait(60);
  EXPECT_TRUE(Window->Model->Reads.isEmpty());
  JobQueued = false;
  Window->Update(0x1000, 0);
  WAIT_TRUE((Window->Model->Reads.size()) == (VisibleNames().size()));
}

TEST_F(ModelViewWindowTest, RowsLeftPendingAreAskedAgainAfterTheWatchdogTime) {
  Show();
  FillRows(200);
  QTest::qWait(20);
  Window->Model->Reads.clear();
  Window->OnDeviceHaltDone(0x1000, HALT_OTHER);
  Window->Update(0x1000, 0);
  const QStringList Visible = VisibleNames();
  WAIT_TRUE((Window->Model->Reads.size()) == (Visible.size()));
  // The model never answers: the reads stay pending until the watchdog drops them.
  Window->OnScrollBarValueChanged();
  QTest::qWait(300);
  ExpectReadOnly(Visible, 1);
  WAIT_TRUE(Window->Model->Reads.value(Visible.first()) == 2);
  QTest::qWait(20);
  ExpectReadOnly(Visible, 2);
}

TEST_F(ModelViewWindowTest, ExpandMarksTheItemAndMakesItsChildrenStale) {
  Show();
  Window->Model->AnswerReads = true;
  Window->Fill([](NODE& r) {
    NODE* p = r.Add("parent");
    p->Add("c1");
    p->Add("c2")->Add("g1");
    r.Add("leaf");
  });
  CFakeModel* m = Window->Model;
  const QModelIndex Parent = Window->MapFromSource(m->index(0, 0));
  EXPECT_TRUE(Window->IsAllCollapsed());
  Window->ExpandItem(Parent);
  EXPECT_TRUE(Window->IsItemExpanded(Parent));
  EXPECT_TRUE(Window->IsAllExpanded());
  WAIT_TRUE((m->Reads.value("c1")) == (1));
  m->Reads.clear();
  Window->GetView()->collapse(Parent);
  EXPECT_FALSE(Window->IsItemExpanded(Parent));
  Window->ExpandItem(Parent);
  WAIT_TRUE((m->Reads.value("c2")) == (1));  // the children were stale again

  // A veto keeps the item collapsed.
  Window->GetView()->collapse(Parent);
  auto* pTree = qobject_cast<CTreeView*>(Window->GetView());
  auto Veto = QObject::connect(pTree, &CTreeView::AboutToExpand, [](const QModelIndex&, bool& Go) { Go = false; });
  Window->ExpandItem(Parent);
  EXPECT_FALSE(Window->GetView()->isExpanded(Parent));
  QObject::disconnect(Veto);
  Window->CollapseAll();
  EXPECT_TRUE(Window->IsAllCollapsed());
}

TEST_F(ModelViewWindowTest, ExpandAllWorksForAtMostNineteenRows) {
  Show();
  for (int n : {19, 20}) {
    Window->Fill([n](NODE& r) {
      for (int i = 0; i < n; ++i) r.Add(QString::number(i))->Add("child");
    });
    Window->ExpandAll();
    EXPECT_EQ(Window->IsAllExpanded(), n == 19) << n;
    QMenu Menu;
    Window->CollapseAll();
    Window->AddExpandCollapseActions(&Menu);
    EXPECT_EQ(Menu.actions().size(), n == 19 ? 1 : 0) << n;
  }
}

TEST_F(ModelViewWindowTest, KeysExpandCollapseActivateAndPage) {
  Show();
  Window->Fill([](NODE& r) {
    r.Add("parent")->Add("child");
    for (int i = 0; i < 100; ++i) r.Add(QString("row%1").arg(i));
  });
  QTreeView* v = Window->GetView();
  const QModelIndex Parent = v->model()->index(0, 0);
  Window->SetCurrentItem(Parent);
  QTest::keyClick(v->viewport(), Qt::Key_Plus);
  EXPECT_TRUE(v->isExpanded(Parent));
  const QModelIndex Child = v->model()->index(0, 0, Parent);
  Window->SetCurrentItem(Child);
  QTest::keyClick(v->viewport(), Qt::Key_Minus);
  EXPECT_FALSE(v->isExpanded(Parent)) << "'-' on a leaf closes its parent";
  EXPECT_EQ(v->currentIndex(), Parent);
  QTest::keyClick(v->viewport(), Qt::Key_Return);
  ASSERT_EQ(Window->Activated.size(), 1);
  EXPECT_EQ(Window->Activated[0].data().toString(), "parent");
  const int Page = Window->GetVisibleRowCount();
  ASSERT_GT(Page, 2);
  QTest::keyClick(v->viewport(), Qt::Key_PageDown);
  EXPECT_EQ(v->verticalScrollBar()->value(), Page);
  QTest::keyClick(v->viewport(), Qt::Key_PageUp);
  EXPECT_EQ(v->verticalScrollBar()->value(), 0);
}

}  // namespace

// Measuring every column (some were narrow) measures the visible ones to their texts; a
// hidden column keeps the width it had, and has it again when shown, instead of the width
// of the next column's texts, which the view shows at its place.
TEST_F(ModelViewWindowTest, AHiddenColumnKeepsItsWidthWhenAllColumnsAreMeasured) {
  Show();
  const QString sLong(40, QLatin1Char('x'));
  Window->Fill([&](NODE& r) {
    for (int i = 0; i < 30; ++i) r.Add(QString("r%1").arg(i), sLong);
  });
  QHeaderView* pHeader = Window->GetHeader();
  pHeader->resizeSection(1, 60);
  Window->ShowColumn(1, false, false);
  pHeader->resizeSection(0, 20);  // narrow: every column is measured
  Window->AdjustColumnWidths();
  EXPECT_GT(pHeader->sectionSize(0), 20);
  EXPECT_GE(Window->GetColumnWidth(2), 40 * QFontMetrics(Window->GetView()->font()).averageCharWidth() / 2);
  Window->ShowColumn(1, true, false);
  EXPECT_EQ(pHeader->sectionSize(1), 60);
}

// A column as narrow as a header gives a new one is fitted again: the default width, or
// the header's minimum width where that is larger (a larger header font or another
// style), which a new column gets in place of the default.
TEST_F(ModelViewWindowTest, AColumnAtTheWidthOfANewOneIsFittedAgain) {
  Show();
  const QString sLong(30, QLatin1Char('x'));
  Window->Fill([&](NODE& r) {
    for (int i = 0; i < 5; ++i) r.Add(sLong, sLong);
  });
  Window->AdjustColumnWidths();
  QHeaderView* pHeader = Window->GetHeader();
  const int Fitted = pHeader->sectionSize(0);
  ASSERT_GT(Fitted, 100);
  for (int Minimum : {20, 34}) {
    SCOPED_TRACE(Minimum);
    pHeader->setMinimumSectionSize(Minimum);
    pHeader->resizeSection(0, std::max(Minimum, 26));
    Window->AdjustColumnWidths();
    EXPECT_EQ(pHeader->sectionSize(0), Fitted);
  }
  pHeader->resizeSection(0, 60);  // wider than a new column: the user's width stays
  Window->AdjustColumnWidths();
  EXPECT_EQ(pHeader->sectionSize(0), 60);
}

// A measured column counts each row's indent: a nested row's text needs its indent more
// than the same text at the top, and a top-level row after nested ones needs none.
TEST_F(ModelViewWindowTest, AMeasuredColumnCountsTheIndentOfEachRow) {
  Show();
  const QString sLong(30, QLatin1Char('x'));
  QTreeView* v = Window->GetView();
  const auto Width = [&](const std::function<void(NODE&)>& Rows) {
    Window->Fill(Rows);
    v->expandAll();
    Window->ResizeColumn(0);
    return Window->GetHeader()->sectionSize(0);
  };
  const int Top = Width([&](NODE& r) {
    r.Add("a");
    r.Add(sLong);
  });
  const int Nested = Width([&](NODE& r) {
    r.Add("a")->Add(sLong);
    for (int i = 0; i < 5; ++i) r.Add(QString("r%1").arg(i));
  });
  // A row's indent and its margin add to its text's width.
  const auto Extra = [&](const QModelIndex& i) {
    const int Indent = v->visualRect(i).left() - Window->GetHeader()->sectionViewportPosition(0);
    return Indent == 0 ? 0 : Indent + 14;
  };
  const QModelIndex Parent = v->model()->index(0, 0);
  const QModelIndex Child = v->model()->index(0, 0, Parent);
  ASSERT_GT(Extra(Child), Extra(Parent));
  EXPECT_EQ(Nested - Extra(Child), Top - Extra(Parent));
  const int TopAfterNested = Width([&](NODE& r) {
    r.Add("a")->Add("b");
    r.Add(sLong);
  });
  EXPECT_EQ(TopAfterNested, Top);
}

// A long list is measured on the rows on screen and a sample of the others, not row by
// row: a column fits the texts it shows, and widens to a longer text as soon as the view
// scrolls that row into view.
TEST_F(ModelViewWindowTest, ALongListIsMeasuredOnASampleAndWidensToRowsScrolledIntoView) {
  Show();
  const int NumRows = 20000;
  const QString sLong(60, QLatin1Char('w'));
  Window->Fill([&](NODE& r) {
    for (int i = 0; i < NumRows; ++i) r.Add(QString("r%1").arg(i, 5, 10, QChar('0')), i == 14321 ? QVariant(sLong) : QVariant(i));
  });
  QHeaderView* pHeader = Window->GetHeader();
  pHeader->resizeSection(2, 20);  // narrow: every column is measured
  Window->Model->TextReads = 0;
  Window->AdjustColumnWidths();
  EXPECT_GT(pHeader->sectionSize(2), 20);
  EXPECT_LT(Window->Model->TextReads, NumRows / 4);
  QTreeView* v = Window->GetView();
  const QModelIndex Long = v->model()->index(14321, 2);
  // At once, before the rows shown are read again or repainted.
  v->scrollTo(Long, QAbstractItemView::PositionAtTop);
  const int Needed = QFontMetrics(Window->GetColumnFont(2)).horizontalAdvance(sLong);
  EXPECT_GE(pHeader->sectionSize(2), Needed);
}
