// Saved view states: a backup, a rebuild of the same contents and a restore re-expand
// the same nodes and bring back the current item and the scroll positions; collapsing
// all forgets the expanded nodes.
#include <gtest/gtest.h>

#include "TableFixture.h"

using namespace TableTest;

namespace {

class ViewStateTest : public Fixture {
protected:
  static void Tree(NODE& r) {
    NODE* a = r.Add("A");
    a->Add("A1")->Add("A1x");
    a->Add("A2");
    r.Add("B")->Add("B1");
    for (int i = 0; i < 150; ++i) r.Add(QString("row%1").arg(i))->Add("child");
  }
  QModelIndex Proxy(const QString& sPath) {
    QModelIndex i;
    QAbstractItemModel* p = Window->GetView()->model();
    for (const QString& sName : sPath.split('/')) {
      QModelIndex Found;
      for (int r = 0; r < p->rowCount(i) && !Found.isValid(); ++r) {
        if (p->index(r, 0, i).data().toString() == sName) Found = p->index(r, 0, i);
      }
      i = Found;
    }
    return i;
  }
  bool Expanded(const QString& sPath) { return Window->GetView()->isExpanded(Proxy(sPath)); }
};

TEST_F(ViewStateTest, BackupRebuildAndRestoreBringBackExpansionCurrentItemAndScroll) {
  Show();
  Window->SetSortingEnabled(false);
  Window->Fill(Tree);
  Window->ExpandItem(Proxy("A"));
  Window->ExpandItem(Proxy("A/A1"));
  Window->ExpandItem(Proxy("row120"));
  Window->SetCurrentItem(Proxy("row120/child"));
  Window->GetView()->scrollTo(Proxy("row120"), QAbstractItemView::PositionAtTop);
  QTest::qWait(20);
  const int ScrollY = Window->GetView()->verticalScrollBar()->value();
  ASSERT_GT(ScrollY, 0);
  Window->BackupState(0);

  Window->Fill(Tree);  // rebuilt: new nodes, nothing expanded, scrolled to the top
  Window->GetView()->verticalScrollBar()->setValue(0);
  ASSERT_FALSE(Expanded("A"));
  Window->RestoreState(0);
  EXPECT_TRUE(Expanded("A"));
  EXPECT_TRUE(Expanded("A/A1"));
  EXPECT_TRUE(Expanded("row120"));
  EXPECT_FALSE(Expanded("B"));
  EXPECT_EQ(Window->GetView()->verticalScrollBar()->value(), ScrollY);
  EXPECT_EQ(Window->GetView()->currentIndex(), Proxy("row120/child"));
}

TEST_F(ViewStateTest, LaterBackupsUpdateTheRecordAndCollapseAllForgetsIt) {
  Show();
  Window->Fill(Tree);
  Window->ExpandItem(Proxy("A"));
  Window->ExpandItem(Proxy("A/A1"));
  Window->BackupState(7);
  // A collapsed before the second backup: its entry goes, A1's entry stays.
  Window->GetView()->collapse(Proxy("A"));
  Window->BackupState(7);
  Window->Fill(Tree);
  Window->RestoreState(7);
  EXPECT_FALSE(Expanded("A"));
  Window->ExpandItem(Proxy("A"));
  Window->BackupState(7);
  Window->Fill(Tree);
  Window->RestoreState(7);
  EXPECT_TRUE(Expanded("A"));
  EXPECT_TRUE(Expanded("A/A1")) << "the child's entry survived while its parent was collapsed";

  Window->CollapseAll();
  Window->Fill(Tree);
  Window->RestoreState(7);
  EXPECT_FALSE(Expanded("A"));
  Window->RestoreState(99);  // unknown id: nothing happens
  Window->ClearStateBackup();
  EXPECT_TRUE(Window->GetStateBackups().isEmpty());
}

TEST_F(ViewStateTest, FlagsLeavePartsUnchangedAndAPathBeyondTheRowsEndsAtTheLastRow) {
  Show();
  Window->SetSortingEnabled(false);
  Window->Fill(Tree);
  Window->ExpandItem(Proxy("B"));
  Window->SetCurrentItem(Proxy("B"));
  Window->BackupState(1);
  Window->Fill(Tree);
  Window->RestoreState(1, RF_COLUMN_WIDTHS | RF_EXPANDED_ITEMS | RF_SCROLL_POS | RF_SORT_ORDER | RF_CURRENT_ITEM);
  EXPECT_FALSE(Expanded("B"));
  EXPECT_NE(Window->GetView()->currentIndex(), Proxy("B"));
  // Fewer rows now: the saved first row lies beyond the last one.
  Window->Fill([](NODE& r) { r.Add("only"); });
  Window->RestoreState(1, RF_EXPANDED_ITEMS);
  EXPECT_EQ(Window->GetView()->currentIndex().data().toString(), "only");
}

}  // namespace
