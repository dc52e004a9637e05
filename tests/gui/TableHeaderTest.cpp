// The table header's session line: written from the layout, read back with its limits
// (minimum and default widths, unknown columns, other tables) and applied with the sort
// indicator and the columns added since.
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "base/SettingsStore.h"
#include "gui/TableHeader.h"

using namespace TableTest;

namespace {

class TableHeaderTest : public Fixture {
protected:
  CTableHeader* Header() { return qobject_cast<CTableHeader*>(Window->GetHeader()); }
  void SetUpTable() {
    Show();
    Window->Fill([](NODE& r) { r.Add("a", 1); });
    SetSettingValue({"AppData", "FakeTable"}, "ColNames", QStringList{"Name", "Value", "Text"});
  }
};

TEST_F(TableHeaderTest, WritesTheLayoutAndReadsItBack) {
  SetUpTable();
  CTableHeader* h = Header();
  ASSERT_TRUE(h);
  h->resizeSection(0, 120);
  h->resizeSection(1, 80);
  h->moveSection(2, 0);  // Text, Name, Value
  h->setSortIndicator(1, Qt::DescendingOrder);
  const QString sLine = h->WriteState();
  EXPECT_EQ(sLine.left(sLine.indexOf(", ColWidths")),
            "TableHeader=\"FakeTable\", SortCol=\"Value\", SortOrder=\"DESCENDING\", "
            "VisibleCols=[\"Text\";\"Name\";\"Value\"]");
  EXPECT_TRUE(sLine.contains("ColWidths=[") && sLine.contains(";120;"));

  // Another layout, then the line applied again.
  h->moveSection(0, 2);
  h->resizeSection(0, 50);
  h->setSortIndicator(0, Qt::AscendingOrder);
  ASSERT_TRUE(h->ReadState(sLine));
  h->ApplyState();
  EXPECT_EQ(h->VisibleToLogical(0), 2);
  EXPECT_EQ(h->VisibleToLogical(1), 0);
  EXPECT_EQ(h->VisibleToLogical(2), 1);
  EXPECT_EQ(h->sectionSize(0), 120);
  EXPECT_EQ(h->sortIndicatorSection(), 1);
  EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(TableHeaderTest, ReadingKeepsWidthsInBoundsAndSkipsUnknownColumns) {
  SetUpTable();
  CTableHeader* h = Header();
  EXPECT_FALSE(h->ReadState("TableHeader=\"Other\", VisibleCols=[\"Name\"], ColWidths=[50]"));
  EXPECT_FALSE(h->ReadState("OpenWindow=\"FakeTable\""));
  EXPECT_FALSE(h->ReadState("TableHeader=\"FakeTable\", VisibleCols=[\"Gone\"], ColWidths=[50]"))
      << "no visible column resolves";
  EXPECT_FALSE(h->HasValidState());

  h->SetColumnHidden(2, true);
  ASSERT_TRUE(h->ReadState("TableHeader=\"FakeTable\", SortCol=\"None\", SortOrder=\"ascending\", "
                           "VisibleCols=[\"Value\";\"Gone\";\"Name\"], ColWidths=[10;x;200]"));
  h->ApplyState();
  EXPECT_TRUE(h->isSectionHidden(2)) << "Text is neither restored nor new";
  EXPECT_EQ(h->VisibleToLogical(0), 1);
  EXPECT_EQ(h->VisibleToLogical(1), 0);
  EXPECT_EQ(h->sectionSize(1), 27) << "widths below 27 read as 27";
  EXPECT_EQ(h->sortIndicatorSection(), 0);
  EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);

  // The last visible column stretches; the widths of the others are checked.
  ASSERT_TRUE(h->ReadState("TableHeader=\"FakeTable\", VisibleCols=[\"Value\";\"Name\";\"Text\"], "
                           "ColWidths=[x;60] // note"));
  h->ApplyState();
  EXPECT_EQ(h->sectionSize(1), 60) << "the unreadable width is skipped";
  EXPECT_EQ(h->sectionSize(0), 100) << "a missing width gives 100";
}

TEST_F(TableHeaderTest, ColumnsAddedSinceTheLineWasWrittenAreShown) {
  SetUpTable();
  SetSettingValue({"AppData", "FakeTable"}, "ColNames", QStringList{"Name", "Value"});
  CTableHeader* h = Header();
  ASSERT_TRUE(h->ReadState("TableHeader=\"FakeTable\", VisibleCols=[\"Value\";\"Name\"], ColWidths=[50;60]"));
  h->ApplyState();
  EXPECT_FALSE(h->isSectionHidden(2)) << "Text is new";
  EXPECT_EQ(h->VisibleToLogical(0), 1);
  EXPECT_EQ(h->VisibleToLogical(1), 0);
  EXPECT_EQ(h->VisibleToLogical(2), 2) << "a new column right of the restored ones keeps its place";
  // A window that does not sort hides the indicator.
  Window->SetSortingEnabled(false);
  h->setSortIndicatorShown(true);
  h->ApplyState();
  EXPECT_FALSE(h->isSortIndicatorShown());
  // Writing stores every column title for the next session.
  h->WriteState();
  EXPECT_EQ(GetSettingValue({"AppData", "FakeTable"}, "ColNames").toStringList(),
            QStringList({"Name", "Value", "Text"}));
}

}  // namespace
