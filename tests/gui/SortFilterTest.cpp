// The filter grammar of the sort and filter proxy in integer, floating-point,
// hexadecimal and text columns, its highlight ranges, the new-item row, and the orders.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "TableFixture.h"
#include "gui/ItemDelegate.h"

using namespace TableTest;

namespace {

class SortFilterTest : public Fixture {
protected:
  // Rows named after their value; the value column gets the flags given.
  void FillValues(const QList<QVariant>& Values, U8 ValueFlags) {
    Window->SetColumnFlags(1, ValueFlags);
    Window->Fill([&](NODE& r) {
      for (const QVariant& v : Values) r.Add(v.toString(), v);
      r.Add("new item");
    });
  }
  QStringList Shown() {
    QStringList l;
    QAbstractItemModel* p = Window->GetView()->model();
    for (int r = 0; r < p->rowCount(); ++r) l << p->index(r, 0).data().toString();
    return l;
  }
};

TEST_F(SortFilterTest, FilterGrammarInNumericColumns) {
  Show();
  Window->Model->NewItemRow = true;
  const QList<QVariant> Ints{-7, 4, 5, 9, 10, 16, 20, 32, 2000, 2001};
  const QList<QVariant> Doubles{-1.5, 0.0, 2.5, 4.9999999, 5.0, 5.5};
  const struct {
    const char* sFilter;
    U8 Flags;
    const char* sKept;
  } aCases[] = {
      {"5", 0x10, "5"},
      {"10-20", 0x10, "10 16 20"},
      {"0x10-0x20", 0x10, "16 20 32"},
      {"10-20", 0x08, "16 20 32"},
      {"<5", 0x10, "-7 4"},
      {"<=5", 0x10, "-7 4 5"},
      {">2k", 0x10, "2001"},
      {">=2k", 0x10, "2000 2001"},
      {"-5", 0x10, ""},
      {">=-5", 0x10, ""},
      {"abc", 0x10, ""},
      {"5", 0x40, "0 2.5 4.9999999 5"},
      {"<5", 0x40, "-1.5 0 2.5"},
      {">5", 0x40, "5.5"},
      {"1-3", 0x40, "2.5"},
  };
  for (const auto& c : aCases) {
    FillValues((c.Flags & 0x40) ? Doubles : Ints, c.Flags);
    Window->GetProxyModel()->SetColumnFilter(1, c.sFilter);
    QStringList Expected = QString(c.sKept).split(' ', Qt::SkipEmptyParts);
    Expected << "new item";
    EXPECT_EQ(Shown(), Expected) << c.sFilter << " flags " << int(c.Flags);
    Window->GetProxyModel()->SetColumnFilter(1, "");
  }
}

TEST_F(SortFilterTest, OpenRangesSaturateAtTheSigned64BitBounds) {
  double Min = 0, Max = 0;
  ASSERT_TRUE(CSortFilter::ParseIntegerRange(">9223372036854775807", 10, &Min, &Max));
  EXPECT_EQ(Min, 9223372036854775807.0);
  EXPECT_EQ(Max, 9223372036854775807.0);
  ASSERT_TRUE(CSortFilter::ParseIntegerRange("<8000000000000000", 16, &Min, &Max));
  EXPECT_EQ(Min, -9223372036854775808.0);
  EXPECT_EQ(Max, -9223372036854775808.0);
  ASSERT_TRUE(CSortFilter::ParseDoubleRange(">=1", &Min, &Max));
  EXPECT_EQ(Max, DBL_MAX);
}

TEST_F(SortFilterTest, TextFiltersMatchCaseInsensitivelyAndMarkTheMatch) {
  Show();
  Window->SetSortingEnabled(false);
  Window->Model->NewItemRow = true;
  Window->Fill([](NODE& r) {
    for (const char* s : {"xxABCxx", "abcdef", "zzabc", "a*c", "other"}) r.Add(s);
    r.Add("new item");
  });
  auto* pDelegate = qobject_cast<CItemDelegate*>(Window->GetView()->itemDelegate());
  ASSERT_TRUE(pDelegate);
  const struct {
    const char* sFilter;
    const char* sKept;
    int Pos;  // of the match in the first row kept
    int Len;
  } aCases[] = {
      {"abc", "xxABCxx abcdef zzabc", 2, 3},
      {"*abc*", "xxABCxx abcdef zzabc", 2, 3},
      {"abc*", "abcdef", 0, 3},
      {"*abc", "zzabc", 2, 3},
      {"a*c", "a*c", 0, 3},
      {"*", "xxABCxx abcdef zzabc a*c other", -1, 0},
  };
  for (const auto& c : aCases) {
    Window->GetProxyModel()->SetColumnFilter(0, c.sFilter);
    QStringList Kept = QString(c.sKept).split(' ');
    Kept << "new item";
    EXPECT_EQ(Shown(), Kept) << c.sFilter;
    if (c.Pos >= 0) {
      const QModelIndex First = Window->MapToSource(Window->GetView()->model()->index(0, 0));
      const QList<HIGHLIGHT_RANGE> Ranges = pDelegate->GetHighlights(First);
      ASSERT_EQ(Ranges.size(), 1) << c.sFilter;
      EXPECT_EQ(Ranges[0].Start, c.Pos) << c.sFilter;
      EXPECT_EQ(Ranges[0].Length, c.Len) << c.sFilter;
    } else {
      EXPECT_EQ(pDelegate->GetHighlightCount(), 0) << "no filter, no highlights";
    }
  }
}

TEST_F(SortFilterTest, SameTextFiltersOnceAndChildRowsAreNeverFiltered) {
  Show();
  Window->Fill([](NODE& r) {
    NODE* p = r.Add("parent");
    p->Add("zzz");
    r.Add("other");
  });
  CSortFilter* pProxy = Window->GetProxyModel();
  int Resets = 0;
  QObject::connect(pProxy, &QAbstractItemModel::layoutChanged, [&] { ++Resets; });
  pProxy->SetColumnFilter(0, "par");
  const int After = Resets;
  pProxy->SetColumnFilter(0, "par");
  EXPECT_EQ(Resets, After) << "setting the same text does not filter again";
  const QModelIndex Parent = pProxy->index(0, 0);
  EXPECT_EQ(pProxy->rowCount(), 1);
  EXPECT_EQ(pProxy->rowCount(Parent), 1) << "child rows pass without test";
}

TEST_F(SortFilterTest, NumbersSortAsNumbersAndTheNewItemRowStaysLast) {
  Show();
  Window->Model->NewItemRow = true;
  Window->SetColumnFlags(2, 0x04);
  Window->Fill([](NODE& r) {
    for (const char* s : {"9", "10", "1k", "900"}) r.Add(s, QString(s));
    r.Add("new item");
  });
  QTreeView* v = Window->GetView();
  auto Column = [&](int c) {
    QStringList l;
    for (int r = 0; r < v->model()->rowCount(); ++r) l << v->model()->index(r, c).data().toString();
    return l;
  };
  v->sortByColumn(2, Qt::AscendingOrder);
  EXPECT_EQ(Column(0), QStringList({"9", "10", "900", "1k", "new item"})) << "texts parse as numbers with units";
  v->sortByColumn(2, Qt::DescendingOrder);
  EXPECT_EQ(Column(0), QStringList({"1k", "900", "10", "9", "new item"}));
  v->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(Column(0), QStringList({"10", "1k", "9", "900", "new item"})) << "a text column sorts as text";
  Window->SetSortingEnabled(false);
  EXPECT_EQ(Column(0), QStringList({"9", "10", "1k", "900", "new item"})) << "without sorting the model's order";
}


// Filter changes that show or hide thousands of rows at once keep the shown rows in the
// sort order, numbers and texts alike, with the new-item row last.
TEST_F(SortFilterTest, LargeFilterChangesKeepTheSortOrder) {
  Show();
  Window->Model->NewItemRow = true;
  Window->SetColumnFlags(1, 0x14);
  Window->Fill([](NODE& r) {
    for (int i = 0; i < 5000; ++i) {
      const int Value = (i * 7919) % 5000;
      r.Add(QString("%1_%2").arg(i % 2 ? "Odd" : "even").arg(Value), Value);
    }
    r.Add("new item");
  });
  QTreeView* v = Window->GetView();
  CSortFilter* pProxy = Window->GetProxyModel();
  auto IsSorted = [&](int Column) {
    const int n = v->model()->rowCount();
    for (int r = 1; r + 1 < n; ++r) {
      const QModelIndex a = v->model()->index(r - 1, Column), b = v->model()->index(r, Column);
      const bool InOrder = Column == 1 ? a.data(ITEM_ROLE_VALUE).toInt() <= b.data(ITEM_ROLE_VALUE).toInt()
                                       : a.data().toString().compare(b.data().toString(), Qt::CaseInsensitive) <= 0;
      if (!InOrder) return false;
    }
    return n > 0 && v->model()->index(n - 1, 0).data().toString() == "new item";
  };
  for (int Column : {1, 0}) {
    v->sortByColumn(Column, Qt::AscendingOrder);
    for (const char* sFilter : {"odd", "", "EVEN_1*", "*"}) {
      pProxy->SetColumnFilter(0, sFilter);
      const int Expected = QString(sFilter) == "odd" ? 2501 : QString(sFilter) == "EVEN_1*" ? 556 : 5001;
      EXPECT_EQ(v->model()->rowCount(), Expected) << Column << sFilter;
      EXPECT_TRUE(IsSorted(Column)) << Column << sFilter;
    }
  }
}

// The order of one refilter is kept for the next; rows whose texts or values changed in
// between (the model tells the proxy nothing until the next filter change) take their
// new places.
TEST_F(SortFilterTest, RowsChangedSinceTheLastFilterTakeTheirNewPlaces) {
  Show();
  Window->SetColumnFlags(1, 0x14);
  Window->Fill([](NODE& r) {
    for (int i = 0; i < 3000; ++i) r.Add(QString("%1_%2").arg(i % 2 ? "Odd" : "even").arg(i), i);
  });
  QTreeView* v = Window->GetView();
  CSortFilter* pProxy = Window->GetProxyModel();
  auto IsSorted = [&](int Column) {
    const int n = v->model()->rowCount();
    for (int r = 1; r < n; ++r) {
      const QModelIndex a = v->model()->index(r - 1, Column), b = v->model()->index(r, Column);
      const bool InOrder = Column == 1 ? a.data(ITEM_ROLE_VALUE).toInt() <= b.data(ITEM_ROLE_VALUE).toInt()
                                       : a.data().toString().compare(b.data().toString(), Qt::CaseInsensitive) <= 0;
      if (!InOrder) return false;
    }
    return n > 0;
  };
  int Round = 0;
  for (int Column : {1, 0}) {
    v->sortByColumn(Column, Qt::AscendingOrder);
    for (const char* sFilter : {"odd", "", "even_1*", "*"}) {
      // Every seventh row gets a new value and name, reversed against the others.
      ++Round;
      for (size_t i = 0; i < Window->Model->Root.Children.size(); i += 7) {
        NODE& n = *Window->Model->Root.Children[i];
        const int Value = 100000 * Round - static_cast<int>(i);
        n.Value = Value;
        n.Name = QString("%1_%2").arg(i % 2 ? "Odd" : "even").arg(Value);
      }
      pProxy->SetColumnFilter(0, sFilter);
      EXPECT_TRUE(IsSorted(Column)) << Column << sFilter;
    }
  }
}

// Bringing back most rows places them exactly where sorting the same rows afresh puts them
// (equal keys in the model's order, the new-item row last), also where values changed
// meanwhile without a word to the proxy, and keeps the current item (the rows of these
// windows are not selectable: the current item is the selection).
TEST_F(SortFilterTest, WideningShowsTheOrderOfAFreshSortAndKeepsTheCurrentItem) {
  Show();
  Window->Model->NewItemRow = true;
  Window->SetColumnFlags(1, 0x14);
  QTreeView* v = Window->GetView();
  CSortFilter* pProxy = Window->GetProxyModel();
  struct ROW {
    QString Name;
    int Value;
  };
  std::vector<ROW> Rows;
  for (int i = 0; i < 3000; ++i) {
    // Many equal values, and names equal but for their case.
    const char* sKind = i % 3 == 0 ? "even" : i % 3 == 1 ? "Odd" : "ODD";
    Rows.push_back({QString("%1_%2").arg(sKind).arg(i % 40), (i * 7919) % 97});
  }
  auto FillRows = [&] {
    Window->Fill([&](NODE& r) {
      for (const ROW& Row : Rows) r.Add(Row.Name, Row.Value);
      r.Add("new item");
    });
  };
  auto ShownSourceRows = [&] {
    std::vector<int> l;
    for (int r = 0; r < v->model()->rowCount(); ++r) l.push_back(Window->MapToSource(v->model()->index(r, 0)).row());
    return l;
  };
  int Round = 0;
  for (int Column : {1, 0}) {
    for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      FillRows();
      v->sortByColumn(Column, Order);
      pProxy->SetColumnFilter(0, "even");
      const QModelIndex Pick = v->model()->index(7, 0);
      v->setCurrentIndex(Pick);
      const int PickRow = Window->MapToSource(Pick).row();
      // Every seventh row changes its value and name in the model alone.
      ++Round;
      for (size_t i = 0; i < Rows.size(); i += 7) {
        Rows[i] = {QString("%1_%2").arg(i % 2 ? "odd" : "EVEN").arg(Round * 10 + int(i % 5)), (Round * 31 + int(i)) % 97};
        Window->Model->Root.Children[i]->Name = Rows[i].Name;
        Window->Model->Root.Children[i]->Value = Rows[i].Value;
      }
      pProxy->SetColumnFilter(0, "");
      const std::vector<int> Widened = ShownSourceRows();
      ASSERT_EQ(Widened.size(), Rows.size() + 1) << Column << Order;
      EXPECT_EQ(Widened.back(), int(Rows.size())) << "the new-item row last";
      EXPECT_EQ(Window->MapToSource(v->currentIndex()).row(), PickRow) << Column << Order;
      FillRows();
      EXPECT_EQ(ShownSourceRows(), Widened) << Column << Order;
    }
  }
}

// A refilter that brings back the rows of a flat table answers for their children while
// the view lays them out; a row that gains a child has it as soon as the model says so or
// the event loop has run.
TEST_F(SortFilterTest, ARowThatGainsAChildAfterARefilterHasIt) {
  Show();
  Window->Fill([](NODE& r) {
    for (int i = 0; i < 3000; ++i) r.Add(QString("row_%1").arg(i));
  });
  QTreeView* v = Window->GetView();
  CSortFilter* pProxy = Window->GetProxyModel();
  v->sortByColumn(0, Qt::AscendingOrder);
  for (int Row : {5, 6}) {
    pProxy->SetColumnFilter(0, "row_1");
    pProxy->SetColumnFilter(0, "");
    const QModelIndex Source = Window->Model->index(Row, 0);
    EXPECT_FALSE(pProxy->hasChildren(pProxy->mapFromSource(Source)));
    Window->Model->Root.Children[size_t(Row)]->Add("child");
    if (Row == 5) {
      emit Window->Model->dataChanged(Source, Source);
    } else {
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(pProxy->hasChildren(pProxy->mapFromSource(Source))) << Row;
  }
}

}  // namespace
