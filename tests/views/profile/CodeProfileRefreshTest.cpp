// The Code Profile window's refresh while trace streams (flow program, Thumb -O2, with its
// core plug-in): new statistics go into the counters as the window stores them and its
// work timer updates the figures; the model tells the view of the rows from the first to
// the last whose figures changed, and the rows shown, sorted by fetch count, follow the
// new counts whether one, two or all functions ran.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "debuginfo/SymbolDatabase.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileModel.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"
#include "FlowProgram.h"

namespace {

class CodeProfileRefresh : public ::testing::Test {
protected:
  void SetUp() override {
    GUI_Init();
    PROFILE_OpenFlowProgram();
    ANALYSIS_ClearCaches();
  }
  void TearDown() override {
    PROFILE_CloseProgram();
    ANALYSIS_ClearCaches();
  }

  // The probe's statistics of every profiled range: the counters as they are, plus the
  // given fetches; stored as the window stores them, then the window's update.
  void Refresh(CCodeProfileWindow& Window, const std::vector<std::pair<U64, U64>>& Fetches) {
    CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
    for (const auto& f : Fetches) Total += f.second;
    for (const CAddrRange& r : pModel->GetProfiledRanges()) {
      const U32 n = static_cast<U32>(r.Size / 2);
      std::vector<U64> aFetch(n), aSkip(n, 0);
      for (U32 i = 0; i < n; ++i) {
        const U64 a = r.Start + 2ull * i;
        aFetch[i] = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a);
        for (const auto& f : Fetches) aFetch[i] += f.first == a ? f.second : 0;
      }
      ANALYSIS_StoreInstStats(r.Start, n, Total, 0, aFetch.data(), aSkip.data());
    }
    Window.OnWorkTimerTimeout();
    QApplication::processEvents();
  }

  // The rows as the view shows them: name and fetch count, of the rows sorted by value.
  static std::vector<std::pair<QString, double>> Shown(CCodeProfileWindow& Window) {
    const QAbstractItemModel* pProxy = Window.findChild<QTreeView*>()->model();
    std::vector<std::pair<QString, double>> Rows;
    for (int Row = 0; Row < pProxy->rowCount(); ++Row) {
      const QModelIndex Cell = pProxy->index(Row, CPCOL_FETCH_COUNT);
      if (!Cell.data(ITEM_ROLE_SORT_FIRST).toBool()) continue;
      Rows.push_back({pProxy->index(Row, 0).data().toString(), Cell.data(ITEM_ROLE_VALUE).toDouble()});
    }
    return Rows;
  }

  static bool IsDescending(const std::vector<std::pair<QString, double>>& Rows) {
    for (size_t i = 1; i < Rows.size(); ++i) {
      if (Rows[i - 1].second < Rows[i].second) return false;
    }
    return true;
  }

  // The top-level rows that a dataChanged signal names.
  static std::set<int> TopRowsOf(const QSignalSpy& Spy) {
    std::set<int> Rows;
    for (const QList<QVariant>& Args : Spy) {
      const QModelIndex a = Args[0].value<QModelIndex>(), b = Args[1].value<QModelIndex>();
      if (a.parent().isValid()) continue;
      for (int r = a.row(); r <= b.row(); ++r) Rows.insert(r);
    }
    return Rows;
  }

  // The window shown offscreen at the size the tests read it in.
  static void Show(CCodeProfileWindow& Window) {
    Window.resize(900, 600);
    Window.show();
    QApplication::processEvents();
  }

  U64 Total = 0;
};

}  // namespace

TEST_F(CodeProfileRefresh, ChangedRowsAreToldAndTheShownOrderFollowsTheCounts) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
  CP_ITEM& Root = pModel->GetRoot();
  ASSERT_GT(Root.Children.size(), 20u);
  Window.Sort(CPCOL_FETCH_COUNT, 0);  // largest first
  std::vector<const CP_ITEM*> Funcs;
  for (const auto& c : Root.Children) {
    if (c->Type == CPI_FUNCTION && c->Size >= 8) Funcs.push_back(c.get());
  }
  ASSERT_GE(Funcs.size(), 10u);
  const CP_ITEM& A = *Funcs[3];
  const CP_ITEM& B = *Funcs[7];

  // One function runs: its row is told, and the rows it passed on its way to the top, which
  // now show other functions (with those whose figures follow the total, which did not
  // change here), no other.
  QSignalSpy Spy(pModel, &QAbstractItemModel::dataChanged);
  const int RowBefore = A.Row;
  Refresh(Window, {{A.Start, 10}});
  std::set<int> Told = TopRowsOf(Spy);
  EXPECT_TRUE(Told.count(A.Row)) << A.Name.toStdString();
  EXPECT_EQ(A.Row, 0);
  for (int Row = 0; Row <= RowBefore; ++Row) EXPECT_TRUE(Told.count(Row)) << Row;
  EXPECT_LE(Told.size(), size_t(RowBefore) + 3);
  auto Rows = Shown(Window);
  ASSERT_FALSE(Rows.empty());
  EXPECT_EQ(Rows.front().first, A.Name);
  EXPECT_EQ(Rows.front().second, 10.0);
  EXPECT_TRUE(IsDescending(Rows));

  // Another one overtakes it.
  Spy.clear();
  Refresh(Window, {{B.Start, 15}, {B.Start + 2, 15}});
  Told = TopRowsOf(Spy);
  EXPECT_TRUE(Told.count(B.Row));
  EXPECT_TRUE(Told.count(A.Row));  // its load changed
  EXPECT_FALSE(Told.count(Funcs[9]->Row));  // after both, never ran: nothing changed
  Rows = Shown(Window);
  ASSERT_GE(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].first, B.Name);
  EXPECT_EQ(Rows[0].second, 30.0);
  EXPECT_EQ(Rows[1].first, A.Name);
  EXPECT_TRUE(IsDescending(Rows));

  // Every function runs, each a different number of times: every row shows its own figure
  // in the order of the counts.
  std::vector<std::pair<U64, U64>> Many;
  for (size_t i = 0; i < Funcs.size(); ++i) Many.push_back({Funcs[i]->Start, 1 + (i * 7) % 50});
  Spy.clear();
  Refresh(Window, Many);
  Told = TopRowsOf(Spy);
  for (const CP_ITEM* p : Funcs) EXPECT_TRUE(Told.count(p->Row));
  Rows = Shown(Window);
  EXPECT_TRUE(IsDescending(Rows));
  for (const auto& Row : Rows) {
    const auto It = std::find_if(Root.Children.begin(), Root.Children.end(),
                                 [&](const auto& c) { return c->Name == Row.first; });
    ASSERT_NE(It, Root.Children.end());
    if ((*It)->Type != CPI_FUNCTION) continue;
    EXPECT_EQ(Row.second, static_cast<double>(ANALYSIS_GetFetchCount((*It)->Start, (*It)->GetEnd())))
        << Row.first.toStdString();
  }
  Window.hide();
}

// Refreshes that change the order of the sort column (many rows at once, one row from last
// to first, every row) and ones that change every row's figures but keep every place, by
// count both ways, by load and by name: after each the rows shown stand in order (rows of the same
// figure by name) and show their ranges' counts, the current row and an expanded function
// (with its lines' figures) stay as they were, and the refresh that keeps the order moves
// no row.
TEST_F(CodeProfileRefresh, RefreshesKeepTheOrderTheCurrentRowAndExpandedRows) {
  struct SORT_CASE {
    int Column;
    int Ascending;
  };
  for (const SORT_CASE& Case : {SORT_CASE{CPCOL_FETCH_COUNT, 0}, SORT_CASE{CPCOL_FETCH_COUNT, 1},
                                SORT_CASE{CPCOL_LOAD, 0}, SORT_CASE{CPCOL_FUNCTION, 1}}) {
    SCOPED_TRACE(testing::Message() << "column " << Case.Column << " ascending " << Case.Ascending);
    ANALYSIS_ResetCounters();
    Total = 0;
    CCodeProfileWindow Window(nullptr);
    Show(Window);
    CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
    QTreeView* pView = Window.findChild<QTreeView*>();
    const QAbstractItemModel* pProxy = pView->model();
    Window.Sort(Case.Column, Case.Ascending);
    std::vector<const CP_ITEM*> Funcs;
    for (const auto& c : pModel->GetRoot().Children) {
      if (c->Type == CPI_FUNCTION && c->Size >= 8) Funcs.push_back(c.get());
    }
    ASSERT_GE(Funcs.size(), 10u);
    const auto ProxyOf = [&](const CP_ITEM* p) {
      return qobject_cast<const QSortFilterProxyModel*>(pProxy)->mapFromSource(pModel->IndexOf(p));
    };
    // An expanded function and the current row.
    const CP_ITEM* pExpanded = Funcs[2];
    Window.ExpandItem(ProxyOf(pExpanded));
    QApplication::processEvents();
    ASSERT_GT(pModel->rowCount(pModel->IndexOf(pExpanded)), 1);
    const CP_ITEM* pCurrent = Funcs[5];
    pView->setCurrentIndex(ProxyOf(pCurrent));

    int Ties = 0;
    const auto Check = [&](const char* sStep) {
      SCOPED_TRACE(sStep);
      // The order of the column's values (names without regard to case).
      std::vector<QModelIndex> Rows;
      for (int r = 0; r < pProxy->rowCount(); ++r) {
        const QModelIndex Cell = pProxy->index(r, Case.Column);
        if (Cell.data(ITEM_ROLE_SORT_FIRST).toBool()) Rows.push_back(Cell);
      }
      for (size_t i = 1; i < Rows.size(); ++i) {
        const QModelIndex& Above = Case.Ascending ? Rows[i - 1] : Rows[i];
        const QModelIndex& Below = Case.Ascending ? Rows[i] : Rows[i - 1];
        if (Case.Column == CPCOL_FUNCTION) {
          EXPECT_LE(QString::compare(Above.data().toString(), Below.data().toString(), Qt::CaseInsensitive), 0);
        } else {
          const QString sAbove = Above.siblingAtColumn(0).data().toString();
          const QString sBelow = Below.siblingAtColumn(0).data().toString();
          EXPECT_LE(Above.data(ITEM_ROLE_VALUE).toDouble(), Below.data(ITEM_ROLE_VALUE).toDouble())
              << sAbove.toStdString() << " / " << sBelow.toStdString();
          // Rows of the same figure follow their names, without regard to case.
          if (Above.data(ITEM_ROLE_VALUE).toDouble() == Below.data(ITEM_ROLE_VALUE).toDouble()) {
            EXPECT_LE(QString::compare(sAbove, sBelow, Qt::CaseInsensitive), 0)
                << sAbove.toStdString() << " / " << sBelow.toStdString();
            ++Ties;
          }
        }
      }
      // Each function's fetch count, summed here address by address.
      for (const CP_ITEM* p : Funcs) {
        U64 n = 0;
        for (U64 a = p->Start; a < p->GetEnd(); a += 2) n += ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a);
        EXPECT_EQ(ProxyOf(p).siblingAtColumn(CPCOL_FETCH_COUNT).data(ITEM_ROLE_VALUE).toULongLong(), n)
            << p->Name.toStdString();
      }
      EXPECT_EQ(pView->currentIndex().siblingAtColumn(0), ProxyOf(pCurrent));
      const QModelIndex Expanded = ProxyOf(pExpanded);
      EXPECT_TRUE(pView->isExpanded(Expanded));
      U64 LinesSum = 0;
      for (int r = 0; r < pProxy->rowCount(Expanded); ++r) {
        LinesSum += pProxy->index(r, CPCOL_FETCH_COUNT, Expanded).data(ITEM_ROLE_VALUE).toULongLong();
      }
      EXPECT_EQ(LinesSum, Expanded.siblingAtColumn(CPCOL_FETCH_COUNT).data(ITEM_ROLE_VALUE).toULongLong());
    };

    // Many rows at once, each function a different count (the expanded one too).
    std::vector<std::pair<U64, U64>> Fetches;
    for (size_t i = 0; i < Funcs.size(); ++i) Fetches.push_back({Funcs[i]->Start, 1 + (i * 7) % 13});
    Refresh(Window, Fetches);
    Check("many rows");
    // The function with the fewest fetches overtakes all others.
    const auto Fewest = std::min_element(Funcs.begin(), Funcs.end(), [](const CP_ITEM* a, const CP_ITEM* b) {
      return ANALYSIS_GetFetchCount(a->Start, a->GetEnd()) < ANALYSIS_GetFetchCount(b->Start, b->GetEnd());
    });
    Refresh(Window, {{(*Fewest)->Start + 2, 100}});
    Check("one row from last to first");
    // Every address twice as many fetches (functions share code): every row's figures
    // change, no place does.
    std::set<U64> Addrs;
    for (const CP_ITEM* p : Funcs) {
      for (U64 a = p->Start; a < p->GetEnd(); a += 2) Addrs.insert(a);
    }
    Fetches.clear();
    for (U64 a : Addrs) {
      if (const U64 n = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a)) Fetches.push_back({a, n});
    }
    QSignalSpy Moves(pProxy, &QAbstractItemModel::layoutChanged);
    Refresh(Window, Fetches);
    Check("order kept");
    if (Case.Column == CPCOL_FETCH_COUNT) {
      EXPECT_EQ(Moves.count(), 0);
    }
    // A few more rounds, a different share of the functions each.
    for (U64 Round = 1; Round <= 4; ++Round) {
      Fetches.clear();
      for (size_t i = 0; i < Funcs.size(); ++i) {
        if ((i + Round) % 3 != 0) Fetches.push_back({Funcs[i]->Start, (i * Round * 5) % 17 + 1});
      }
      Refresh(Window, Fetches);
      Check("rounds");
    }
    // Every function at once, many of the same count: the rows are all placed again.
    Fetches.clear();
    for (const auto& c : pModel->GetRoot().Children) {
      if (c->Type == CPI_FUNCTION) Fetches.push_back({c->Start, (Fetches.size() * 11) % 7 + 1});
    }
    Refresh(Window, Fetches);
    Check("every row");
    // Every address of every function twice its count: every row changes, no place does.
    Addrs.clear();
    for (const auto& c : pModel->GetRoot().Children) {
      for (U64 a = c->Start; c->Type == CPI_FUNCTION && a < c->GetEnd(); a += 2) Addrs.insert(a);
    }
    Fetches.clear();
    for (U64 a : Addrs) {
      if (const U64 n = ANALYSIS_GetFetchCountAt(EXECCNT_FETCH, a)) Fetches.push_back({a, n});
    }
    Moves.clear();
    Refresh(Window, Fetches);
    Check("every row, order kept");
    if (Case.Column == CPCOL_FETCH_COUNT) {
      EXPECT_EQ(Moves.count(), 0);
    }
    // Counters reset behind the window's back (no address told): every figure is read again.
    ANALYSIS_ResetCounters();
    Total = 0;
    Refresh(Window, {{Funcs[1]->Start, 3}, {pExpanded->Start, 2}});
    Check("after a reset");
    // Most functions never ran: the ties by name were checked many times over.
    if (Case.Column != CPCOL_FUNCTION) {
      EXPECT_GT(Ties, 100);
    }
    Window.hide();
  }
}

// Rows that overtake others while no row is expanded move without a layout change: the
// current row and indexes that a window keeps on the model and on the view's
// model still name their functions after the move, and every row shows the function that
// the model holds there.
TEST_F(CodeProfileRefresh, RowsMovedWithoutALayoutChangeKeepTheCurrentRowAndKeptIndexes) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
  QTreeView* pView = Window.findChild<QTreeView*>();
  auto* pProxy = qobject_cast<QSortFilterProxyModel*>(pView->model());
  ASSERT_NE(pProxy, nullptr);
  Window.Sort(CPCOL_FETCH_COUNT, 0);
  // Three functions the view shows, one below the other; the lowest clicked.
  const auto ItemAt = [&](int Row) { return CCodeProfileDataModel::ItemOf(pProxy->mapToSource(pProxy->index(Row, 0))); };
  const CP_ITEM* pRunner = ItemAt(3);
  const CP_ITEM* pKept = ItemAt(4);
  const CP_ITEM* pCurrent = ItemAt(5);
  for (const CP_ITEM* p : {pRunner, pKept, pCurrent}) ASSERT_EQ(p->Type, CPI_FUNCTION);
  const auto ProxyOf = [&](const CP_ITEM* p, int Column = 0) { return pProxy->mapFromSource(pModel->IndexOf(p, Column)); };
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(ProxyOf(pCurrent)).center());
  ASSERT_EQ(CCodeProfileDataModel::ItemOf(pProxy->mapToSource(pView->currentIndex())), pCurrent);
  const QPersistentModelIndex Kept(pModel->IndexOf(pKept, CPCOL_LOAD));
  const QPersistentModelIndex KeptByProxy(ProxyOf(pKept, CPCOL_RUN_COUNT));
  QSignalSpy Layouts(pProxy, &QAbstractItemModel::layoutChanged);
  // Each of the three in turn runs more than all others: it moves to the top.
  U64 Runs = 0;
  for (const CP_ITEM* p : {pRunner, pKept, pCurrent}) {
    Runs += 1000000;
    Refresh(Window, {{p->Start, Runs}});
    SCOPED_TRACE(p->Name.toStdString());
    EXPECT_EQ(pProxy->index(0, 0).data().toString(), p->Name);
    EXPECT_EQ(CCodeProfileDataModel::ItemOf(pProxy->mapToSource(pView->currentIndex())), pCurrent);
    EXPECT_EQ(CCodeProfileDataModel::ItemOf(Kept), pKept);
    EXPECT_EQ(Kept.row(), pKept->Row);
    EXPECT_EQ(Kept.column(), int(CPCOL_LOAD));
    EXPECT_EQ(KeptByProxy, ProxyOf(pKept, CPCOL_RUN_COUNT));
    EXPECT_TRUE(IsDescending(Shown(Window)));
    for (int Row = 0; Row < pProxy->rowCount(); ++Row) {
      EXPECT_EQ(pProxy->index(Row, 0).data().toString(), pModel->index(Row, 0).data().toString());
    }
  }
  EXPECT_EQ(Layouts.count(), 0);
  Window.hide();
}

namespace {

QStringList& WarningLines() {
  static QStringList s_Lines;
  return s_Lines;
}

void CollectWarnings(QtMsgType Type, const QMessageLogContext&, const QString& sText) {
  if (Type == QtWarningMsg) WarningLines().append(sText);
}

}  // namespace

// A function whose data (its literal pool) was fetched as code is warned about on every
// refresh from then on, not while only its code ran.
TEST_F(CodeProfileRefresh, FetchedDataOfAFunctionIsWarnedAboutOnEveryRefresh) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CP_ITEM& Root = Window.GetCodeProfileModel()->GetRoot();
  const auto It = std::find_if(Root.Children.begin(), Root.Children.end(), [](const auto& c) {
    return c->Type == CPI_FUNCTION && !c->DataRanges.isEmpty() && c->DataRanges.front().Size >= 2;
  });
  ASSERT_NE(It, Root.Children.end());
  const CP_ITEM& Func = **It;
  const QString sWarning = QStringLiteral("Detected fetches from incorrectly determined data address: ") + Func.Name;
  const auto WarnedAfter = [&](const std::vector<std::pair<U64, U64>>& Fetches) {
    WarningLines().clear();
    const QtMessageHandler pOld = qInstallMessageHandler(CollectWarnings);
    Refresh(Window, Fetches);
    qInstallMessageHandler(pOld);
    return WarningLines().contains(sWarning);
  };
  EXPECT_FALSE(WarnedAfter({{Func.Start, 4}}));
  EXPECT_TRUE(WarnedAfter({{Func.DataRanges.front().Start, 1}}));
  EXPECT_TRUE(WarnedAfter({{Func.Start, 1}}));  // the data's counters did not change
  const auto Other = std::find_if(Root.Children.begin(), Root.Children.end(),
                                  [&](const auto& c) { return c->Type == CPI_FUNCTION && c.get() != &Func; });
  ASSERT_NE(Other, Root.Children.end());
  EXPECT_TRUE(WarnedAfter({{(*Other)->Start, 1}}));  // another function ran
}

namespace {

// Every item of the tree below the item, parents before their children, the children of
// each in the order they were built (whatever order the window shows them in).
void CollectItems(const CP_ITEM& Item, std::vector<const CP_ITEM*>* pOut) {
  std::vector<const CP_ITEM*> Children;
  for (const auto& c : Item.Children) Children.push_back(c.get());
  std::stable_sort(Children.begin(), Children.end(), [](const CP_ITEM* a, const CP_ITEM* b) { return a->Seq < b->Seq; });
  for (const CP_ITEM* c : Children) {
    pOut->push_back(c);
    CollectItems(*c, pOut);
  }
}

bool SameFigures(const CP_STATS& a, const CP_STATS& b) {
  return a.InstCount == b.InstCount && a.LineCount == b.LineCount && a.FetchCount == b.FetchCount &&
         a.ExecCount == b.ExecCount && a.CoveredInstCount == b.CoveredInstCount &&
         a.CoveredLineCount == b.CoveredLineCount && a.RunCount == b.RunCount && a.LoadPercent == b.LoadPercent &&
         a.SrcCoveragePercent == b.SrcCoveragePercent && a.InstCoveragePercent == b.InstCoveragePercent;
}

std::string FiguresText(const CP_STATS& s) {
  return QStringLiteral("fetch %1 exec %2 run %3 covered %4/%5 lines %6/%7 load %8 cov %9/%10")
      .arg(s.FetchCount)
      .arg(s.ExecCount)
      .arg(s.RunCount)
      .arg(s.CoveredInstCount)
      .arg(s.InstCount)
      .arg(s.CoveredLineCount)
      .arg(s.LineCount)
      .arg(static_cast<double>(s.LoadPercent))
      .arg(static_cast<double>(s.InstCoveragePercent))
      .arg(static_cast<double>(s.SrcCoveragePercent))
      .toStdString();
}

}  // namespace

// Refreshes in which a few functions run, between which exclusions from the load and the
// coverage come and go, the counters are reset, a function is expanded, the load is taken
// relative to the parent and the rows are grouped by file: after each, every figure of
// every row (both blocks), the maxima of the bars and the data ranges' fetch count equal
// those a fresh walk of the whole tree computes from the counters, the same functions are
// warned of for fetched data, and every row whose figures changed was told.
TEST_F(CodeProfileRefresh, RefreshesOfAFewFunctionsGiveTheFiguresOfTheWholeWalk) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
  QTreeView* pView = Window.findChild<QTreeView*>();
  const auto* pProxy = qobject_cast<const QSortFilterProxyModel*>(pView->model());
  ASSERT_NE(pProxy, nullptr);
  Window.Sort(CPCOL_LOAD, 0);
  QSignalSpy Told(pModel, &QAbstractItemModel::dataChanged);

  // The functions as they stand now (the rows are built again when grouped by file).
  const auto Functions = [&] {
    std::vector<const CP_ITEM*> Items, Funcs;
    CollectItems(pModel->GetRoot(), &Items);
    for (const CP_ITEM* p : Items) {
      if (p->Type == CPI_FUNCTION && p->Size >= 8) Funcs.push_back(p);
    }
    return Funcs;
  };
  const auto Find = [&](const QString& sName) {
    for (const CP_ITEM* p : Functions()) {
      if (p->Name == sName) return p;
    }
    return static_cast<const CP_ITEM*>(nullptr);
  };
  const std::vector<const CP_ITEM*> Funcs = Functions();
  ASSERT_GE(Funcs.size(), 8u);
  std::vector<QString> Names;
  for (const CP_ITEM* p : Funcs) Names.push_back(p->Name);
  // One with data (a literal pool) stands sixth.
  const auto WithData = std::find_if(Funcs.begin(), Funcs.end(), [](const CP_ITEM* p) { return !p->DataRanges.isEmpty(); });
  ASSERT_NE(WithData, Funcs.end());
  std::swap(Names[6], Names[static_cast<size_t>(WithData - Funcs.begin())]);

  int Step = 0;
  // Runs: functions that ran (two instructions each, that many times); DataFetches: their
  // data fetched as often; Outside: fetches of code in no profiled range (the unaccounted row).
  const auto RefreshAndCheck = [&](const std::vector<std::pair<QString, U64>>& Runs, U64 DataFetches = 0,
                                   U64 Outside = 0) {
    SCOPED_TRACE(testing::Message() << "refresh " << ++Step);
    std::vector<const CP_ITEM*> Items;
    CollectItems(pModel->GetRoot(), &Items);
    std::vector<std::pair<CP_STATS, CP_STATS>> Before;
    for (const CP_ITEM* p : Items) Before.push_back({p->Stats[0], p->Stats[1]});
    std::vector<std::pair<U64, U64>> Fetches;
    for (const auto& r : Runs) {
      const CP_ITEM* p = Find(r.first);
      ASSERT_NE(p, nullptr) << r.first.toStdString();
      Fetches.push_back({p->Start, r.second});
      Fetches.push_back({p->Start + 4, r.second});
      if (DataFetches && !p->DataRanges.isEmpty()) Fetches.push_back({p->DataRanges.front().Start, DataFetches});
    }
    Told.clear();
    Total += Outside;
    // The functions warned of for fetched data.
    const auto Warned = [] {
      std::set<QString> Lines;
      for (const QString& sLine : WarningLines()) {
        if (sLine.startsWith(QStringLiteral("Detected fetches"))) Lines.insert(sLine);
      }
      WarningLines().clear();
      return Lines;
    };
    WarningLines().clear();
    const QtMessageHandler pOld = qInstallMessageHandler(CollectWarnings);
    Refresh(Window, Fetches);
    qInstallMessageHandler(pOld);
    const std::set<QString> WindowWarned = Warned();

    // The rows told of.
    std::set<const CP_ITEM*> TellOf;
    for (const QList<QVariant>& Args : Told) {
      const QModelIndex a = Args[0].value<QModelIndex>(), b = Args[1].value<QModelIndex>();
      for (int r = a.row(); r <= b.row(); ++r) TellOf.insert(CCodeProfileDataModel::ItemOf(pModel->index(r, 0, a.parent())));
    }
    std::vector<const CP_ITEM*> After;
    CollectItems(pModel->GetRoot(), &After);
    ASSERT_EQ(After, Items);
    for (size_t i = 0; i < Items.size(); ++i) {
      const bool Changed = !SameFigures(Before[i].first, Items[i]->Stats[0]) || !SameFigures(Before[i].second, Items[i]->Stats[1]);
      if (Changed) {
        EXPECT_TRUE(TellOf.count(Items[i])) << Items[i]->Name.toStdString();
      }
    }

    // A walk of the whole tree, copied into a model of its own with the same filters.
    // It warns of the same functions.
    const QtMessageHandler pQuiet = qInstallMessageHandler(CollectWarnings);
    CCodeProfileDataModel Fresh(nullptr);
    Fresh.SetFlag(CPMF_PARENT_RELATIVE_LOAD, (pModel->GetFlags() & CPMF_PARENT_RELATIVE_LOAD) != 0);
    Fresh.SetFilterSets(pModel->GetFilterSet(CPFK_LOAD), pModel->GetFilterSet(CPFK_COVERAGE));
    Fresh.SetRootItem(pModel->GetRoot());
    qInstallMessageHandler(pQuiet);
    EXPECT_EQ(WindowWarned, Warned());
    std::vector<const CP_ITEM*> Walked;
    CollectItems(Fresh.GetRoot(), &Walked);
    ASSERT_EQ(Walked.size(), Items.size());
    for (size_t i = 0; i < Items.size(); ++i) {
      for (int Block : {0, 1}) {
        EXPECT_TRUE(SameFigures(Items[i]->Stats[Block], Walked[i]->Stats[Block]))
            << Items[i]->Name.toStdString() << " block " << Block << ": " << FiguresText(Items[i]->Stats[Block])
            << " / whole walk " << FiguresText(Walked[i]->Stats[Block]);
      }
    }
    for (int Block : {0, 1}) {
      EXPECT_TRUE(SameFigures(pModel->GetRoot().Stats[Block], Fresh.GetRoot().Stats[Block])) << "root block " << Block;
    }
    EXPECT_EQ(pModel->GetLoadMax(), Fresh.GetLoadMax());
    EXPECT_EQ(pModel->GetInstCoverageMax(), Fresh.GetInstCoverageMax());
    EXPECT_EQ(pModel->GetSrcCoverageMax(), Fresh.GetSrcCoverageMax());
    EXPECT_EQ(pModel->GetDataRangeFetches(), CP_SumDataRangeFetches(Fresh.GetRoot()));
  };
  const auto Command = [&](int Id, const QString& sName) {
    CP_RunCommand(Id, sName);
    QApplication::processEvents();
  };

  RefreshAndCheck({{Names[0], 3}});
  RefreshAndCheck({{Names[1], 5}});
  RefreshAndCheck({{Names[1], 2}, {Names[2], 7}});
  RefreshAndCheck({}, 0, 4);  // only code outside the functions ran
  RefreshAndCheck({{Names[0], 1}}, 0, 2);
  // Exclusions come and go between refreshes.
  Command(ID_CP_PROFILE_EXCLUDE, Names[1]);
  ASSERT_TRUE(pModel->IsExcluded(const_cast<CP_ITEM&>(*Find(Names[1])), CPFK_LOAD));
  RefreshAndCheck({{Names[1], 4}, {Names[3], 1}});
  RefreshAndCheck({{Names[3], 2}});
  Command(ID_CP_COVERAGE_EXCLUDE, Names[2]);
  RefreshAndCheck({{Names[2], 1}, {Names[4], 6}});
  Command(ID_CP_PROFILE_INCLUDE, Names[1]);
  RefreshAndCheck({{Names[4], 1}});
  RefreshAndCheck({{Names[5], 9}});
  // A function's data (its literal pool) fetched: warned of and counted from then on.
  RefreshAndCheck({{Names[6], 1}}, 2);
  RefreshAndCheck({{Names[0], 1}});
  // The counters reset: the figures of every function that ran before and not since are 0.
  const auto Reset = [&] {
    ANALYSIS_ResetCounters();
    Total = 0;
  };
  Reset();
  RefreshAndCheck({{Names[1], 1}});
  RefreshAndCheck({{Names[6], 1}}, 1);
  Reset();
  RefreshAndCheck({{Names[0], 3}}, 0, 1);
  // An expanded function: its lines and instructions are walked with it.
  pView->expand(pProxy->mapFromSource(pModel->IndexOf(Find(Names[0]))));
  QApplication::processEvents();
  RefreshAndCheck({{Names[0], 2}, {Names[7], 1}});
  RefreshAndCheck({{Names[7], 3}});
  // The load relative to the parent, then the rows grouped by file.
  Window.findChild<QAction*>(QStringLiteral("actionCPParentRelativeLoad"))->trigger();
  RefreshAndCheck({{Names[3], 1}});
  RefreshAndCheck({{Names[4], 2}});
  Window.findChild<QAction*>(QStringLiteral("actionCPGroupBySrcFile"))->trigger();
  QApplication::processEvents();
  ASSERT_EQ(pModel->GetRoot().Children.front()->Type, CPI_SOURCE_FILE);
  RefreshAndCheck({{Names[5], 1}});
  RefreshAndCheck({{Names[2], 2}, {Names[6], 1}});
  Command(ID_CP_COVERAGE_INCLUDE, Names[2]);
  RefreshAndCheck({{Names[2], 1}});
  RefreshAndCheck({{Names[1], 1}, {Names[7], 2}});
  Reset();
  RefreshAndCheck({{Names[3], 1}});
  RefreshAndCheck({{Names[4], 1}});
  Window.hide();
}

namespace {

// How the table windows' sort proxy compares two rows of the code profile (the sort column's
// cells), from the item roles: rows that take part in sorting first in either direction;
// then by value (values less than 1e-15 apart by the second value where both have one,
// then by name without regard to case); rows without a value by text. Less than 0 where
// Left comes first in the ascending order, 0 where neither comes first.
int CompareByRoles(const QModelIndex& Left, const QModelIndex& Right) {
  const auto Texts = [](const QModelIndex& L, const QModelIndex& R) {
    const int c = QString::compare(L.data().toString(), R.data().toString(), Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  if (!Left.data(ITEM_ROLE_SORT_FIRST).toBool()) return Texts(Left, Right);
  const QVariant L = Left.data(ITEM_ROLE_VALUE), R = Right.data(ITEM_ROLE_VALUE);
  if (!L.isValid() || !R.isValid()) return Texts(Left, Right);
  if (std::abs(L.toDouble() - R.toDouble()) >= 1e-15) return L.toDouble() < R.toDouble() ? -1 : 1;
  const QVariant L2 = Left.data(ITEM_ROLE_VALUE_2), R2 = Right.data(ITEM_ROLE_VALUE_2);
  if (L2.isValid() && R2.isValid() && std::abs(L2.toDouble() - R2.toDouble()) > 1e-15) {
    return L2.toDouble() < R2.toDouble() ? -1 : 1;
  }
  return Texts(Left.siblingAtColumn(0), Right.siblingAtColumn(0));
}

}  // namespace

// The model keeps its rows in the order the window sorts by: for every sort column, both
// directions and the filtered figures, the rows of every level (functions, the lines of an
// expanded function and their instructions, [NoFunction], [Unaccounted]) stand in the order
// that their item roles give, rows of equal place in the order they were built, and the
// view shows them as the model holds them.
TEST_F(CodeProfileRefresh, RowsOfEveryLevelStandInTheOrderOfTheirItemRoles) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
  std::vector<std::pair<U64, U64>> Fetches;
  const CP_ITEM* pExpanded = nullptr;
  for (const auto& c : pModel->GetRoot().Children) {
    if (c->Type != CPI_FUNCTION) continue;
    Fetches.push_back({c->Start, Fetches.size() % 3});
    if (c->Size >= 8) Fetches.push_back({c->Start + 2, Fetches.size() % 2});
    if (!pExpanded && c->Size >= 24) pExpanded = c.get();
  }
  ASSERT_NE(pExpanded, nullptr);
  Refresh(Window, Fetches);
  const auto* pProxy = qobject_cast<const QSortFilterProxyModel*>(Window.findChild<QTreeView*>()->model());
  Window.ExpandItem(pProxy->mapFromSource(pModel->IndexOf(pExpanded)));
  QApplication::processEvents();
  pModel->AddFilters({pExpanded->Name}, 0, CPFK_LOAD);
  int Pairs = 0;
  int Ties = 0;  // rows of the same value, placed by their names
  const auto CheckBelow = [&](const auto& Self, const QModelIndex& Parent, int Column, bool Ascending) -> void {
    const int n = pModel->rowCount(Parent);
    const QModelIndex ProxyParent = pProxy->mapFromSource(Parent);
    ASSERT_EQ(pProxy->rowCount(ProxyParent), n);
    for (int Row = 0; Row < n; ++Row) {
      const QModelIndex Cell = pModel->index(Row, Column, Parent);
      ASSERT_EQ(pProxy->mapToSource(pProxy->index(Row, Column, ProxyParent)), Cell);
      if (Row > 0) {
        const QModelIndex Above = pModel->index(Row - 1, Column, Parent);
        SCOPED_TRACE(Above.siblingAtColumn(0).data().toString().toStdString() + " / " +
                     Cell.siblingAtColumn(0).data().toString().toStdString());
        const bool FirstAbove = Above.data(ITEM_ROLE_SORT_FIRST).toBool();
        if (FirstAbove != Cell.data(ITEM_ROLE_SORT_FIRST).toBool()) {
          EXPECT_TRUE(FirstAbove);
        } else {
          const int c = CompareByRoles(Above, Cell);
          if (c == 0) {
            EXPECT_LT(CCodeProfileDataModel::ItemOf(Above)->Seq, CCodeProfileDataModel::ItemOf(Cell)->Seq);
          } else {
            EXPECT_EQ(c < 0, Ascending);
          }
          if (Column != CPCOL_FUNCTION && Above.data(ITEM_ROLE_VALUE) == Cell.data(ITEM_ROLE_VALUE)) ++Ties;
        }
        ++Pairs;
      }
      Self(Self, pModel->index(Row, 0, Parent), Column, Ascending);
    }
  };
  for (const bool Filtered : {false, true}) {
    pModel->SetFlag(CPMF_USE_FILTERED, Filtered);
    for (int Column = 0; Column < CPCOL_COUNT; ++Column) {
      for (const bool Ascending : {false, true}) {
        SCOPED_TRACE(testing::Message() << "column " << Column << (Ascending ? " ascending" : " descending")
                                        << (Filtered ? " filtered" : ""));
        Window.Sort(Column, Ascending ? 1 : 0);
        CheckBelow(CheckBelow, QModelIndex(), Column, Ascending);
      }
    }
  }
  // Most functions ran as often as many others: their names and places as built decided.
  EXPECT_GT(Ties, 100);
  EXPECT_GT(Pairs, 4 * CPCOL_COUNT * pModel->rowCount());
  // Without sorting the rows stand as they were built.
  Window.SetSortingEnabled(false);
  for (int Row = 0; Row < pModel->rowCount(); ++Row) {
    EXPECT_EQ(CCodeProfileDataModel::ItemOf(pModel->index(Row, 0))->Seq, U32(Row));
  }
  Window.hide();
}

// A refresh paints again only what changed: the rows whose figures changed, and the bars of a
// column whose maximum changed on every row. A function's conditional instructions run both
// ways (skips alone change, not a fetch): its instruction coverage becomes the largest, and
// the coverage bar of a function whose figures stayed the same shrinks. What the window
// shows after each refresh is what a full paint of it shows.
TEST_F(CodeProfileRefresh, TheWindowShowsWhatAFullPaintShowsAfterEveryRefresh) {
  CCodeProfileWindow Window(nullptr);
  Show(Window);
  CCodeProfileDataModel* pModel = Window.GetCodeProfileModel();
  CP_ITEM& Root = pModel->GetRoot();
  Window.Sort(CPCOL_FETCH_COUNT, 0);  // largest first: the two functions that run on top
  const auto HasConditions = [](const CP_ITEM& f) {
    for (U64 a = f.Start; a < f.GetEnd(); a += 2) {
      if (CORE_IsInstAddress(a) && ANALYSIS_IsConditionalInst(a)) return true;
    }
    return false;
  };
  const auto Find = [&](bool Conditions) -> const CP_ITEM* {
    for (const auto& c : Root.Children) {
      if (c->Type == CPI_FUNCTION && c->Size >= 16 && HasConditions(*c) == Conditions) return c.get();
    }
    return nullptr;
  };
  const CP_ITEM* pBoth = Find(true);
  const CP_ITEM* pPlain = Find(false);
  ASSERT_TRUE(pBoth && pPlain);
  QTreeView* pView = Window.findChild<QTreeView*>();
  // What the window shows once the paints it asked for are done.
  const auto OnScreen = [&] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(Window.winId()).toImage();
  };
  const auto FullPaint = [&] {
    pView->viewport()->repaint();
    QApplication::processEvents();
    return OnScreen();
  };
  // Every instruction of one function fetched twice (skipped once where Skips and the
  // instruction is conditional), and every other instruction of the other 1,000 times: its
  // row stands above, where nothing else that changes is painted, and its bar is half of
  // the largest one or more.
  // The probe's totals: below what the functions fetched, so that [Unaccounted] stays empty
  // and every load the same.
  U64 TotalFetch = 50;
  const auto Store = [&](bool Skips) {
    int Plain = 0;
    for (const CAddrRange& r : pModel->GetProfiledRanges()) {
      const U32 n = static_cast<U32>(r.Size / 2);
      std::vector<U64> aFetch(n, 0), aSkip(n, 0);
      for (U32 i = 0; i < n; ++i) {
        const U64 a = r.Start + 2ull * i;
        if (a >= pBoth->Start && a < pBoth->GetEnd() && CORE_IsInstAddress(a)) {
          aFetch[i] = 2;
          aSkip[i] = Skips && ANALYSIS_IsConditionalInst(a) ? 1 : 0;
        }
        if (a >= pPlain->Start && a < pPlain->GetEnd() && CORE_IsInstAddress(a)) aFetch[i] = (Plain++ % 2 == 0) ? 1000 : 0;
      }
      ANALYSIS_StoreInstStats(r.Start, n, TotalFetch, 10, aFetch.data(), aSkip.data());
    }
    ++TotalFetch;
    Window.OnWorkTimerTimeout();
    QApplication::processEvents();
  };
  Store(false);
  const float PlainCoverage = pPlain->Stats[1].InstCoveragePercent;
  const float MaxBefore = pModel->GetInstCoverageMax();
  ASSERT_GT(PlainCoverage, 40.0f);
  ASSERT_LT(PlainCoverage, MaxBefore - 5.0f);
  const QImage Shown = OnScreen();
  EXPECT_EQ(Shown, FullPaint());
  const CP_STATS PlainBefore = pPlain->Stats[1];
  Store(true);
  EXPECT_GT(pModel->GetInstCoverageMax(), MaxBefore);
  EXPECT_TRUE(SameFigures(pPlain->Stats[1], PlainBefore));
  const QImage ShownAfter = OnScreen();
  EXPECT_EQ(ShownAfter, FullPaint());
  Window.hide();
}
