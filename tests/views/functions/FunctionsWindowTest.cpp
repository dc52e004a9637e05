// The Functions window on the basic program on the emulated target: its rows against the
// program's symbols, the rows of an inlined function, the breakpoint marks the device's
// table gives, and the commands its Set and Clear actions perform.
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <vector>

#include "ValuesOnDevice.h"
#include "../registers/RegisterTestWindow.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/LineQueries.h"
#include "gui/SortFilter.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/functions/FunctionsWindow.h"

using namespace DeviceTest;

namespace {

class FunctionsWindowOnDevice : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Values.Start(QStringLiteral("basic"), QStringLiteral("cm3"), QStringLiteral("O0"), 5));
    Values.Session.pDevice->SetSessionStarted();
    Funcs = std::make_unique<CFunctionsWindow>(nullptr);
    Funcs->resize(700, 600);
    Funcs->show();
    PumpFor(20);
    Funcs->Init();
  }
  void TearDown() override {
    Funcs.reset();
    Values.Close();
  }
  const FUNC_ITEM* Find(const QString& sName) {
    for (const FUNC_ITEM& i : Funcs->GetFunctionsModel()->GetItems()) {
      if (i.Name == sName) return &i;
    }
    return nullptr;
  }
  QModelIndex IndexOf(const FUNC_ITEM* p) {
    CFunctionsDataModel* m = Funcs->GetFunctionsModel();
    if (!p->pParent) return m->index(p->Row, 0);
    return m->index(p->Row, 0, m->index(p->pParent->Row, 0));
  }
  void MakeCurrent(const FUNC_ITEM* p) { Funcs->SetCurrentItem(Funcs->MapFromSource(IndexOf(p))); }

  CValuesOnDevice Values;
  std::unique_ptr<CFunctionsWindow> Funcs;
};

}  // namespace

TEST_F(FunctionsWindowOnDevice, RowsShowTheFunctionsAndTheirInlinedInstances) {
  CFunctionsDataModel* m = Funcs->GetFunctionsModel();
  ASSERT_GT(m->rowCount(), 5);
  const FUNC_ITEM* pMain = Find(QStringLiteral("main"));
  ASSERT_NE(pMain, nullptr);
  EXPECT_EQ(pMain->Addr, CTargetSession::Sym("main") & ~1ull);
  EXPECT_GT(pMain->Size, 0u);
  EXPECT_EQ(m->data(IndexOf(pMain).siblingAtColumn(FUNCCOL_SOURCE)).toString().section(QLatin1Char(':'), 0, 0),
            QStringLiteral("basic.c"));
  // Every row's Source text is its location's own text (the rows of one file share its name).
  for (const FUNC_ITEM& i : m->GetItems()) {
    for (const FUNC_ITEM* p : {&i, i.Instances.isEmpty() ? &i : &i.Instances[0]}) {
      const QString sSource = m->data(IndexOf(p).siblingAtColumn(FUNCCOL_SOURCE)).toString();
      EXPECT_EQ(sSource, p->GetLocation().IsValid() ? p->GetLocation().ToString() : p->GetSource())
          << p->Name.toStdString();
    }
  }
  // The always-inlined Square: a row with its instance in main below it.
  const FUNC_ITEM* pSquare = Find(QStringLiteral("Square"));
  ASSERT_NE(pSquare, nullptr);
  ASSERT_GE(pSquare->Instances.size(), 1);
  const QModelIndex Inst = IndexOf(&pSquare->Instances[0]);
  EXPECT_EQ(m->data(Inst).toString(), QStringLiteral("inlined in:  main"));
  EXPECT_TRUE(Inst.parent() == IndexOf(pSquare));
  EXPECT_FALSE(Funcs->IsFlat());
  // Each name once.
  QStringList Names = Funcs->GetFuncNames(false);
  EXPECT_EQ(Names.size(), m->rowCount());
  EXPECT_TRUE(Names.contains(QStringLiteral("Add")));
}

TEST_F(FunctionsWindowOnDevice, ABreakpointInsideAnInstanceMarksBothRows) {
  const FUNC_ITEM* pSquare = Find(QStringLiteral("Square"));
  ASSERT_TRUE(pSquare && !pSquare->Instances.isEmpty());
  const U64 Addr = pSquare->Instances[0].Addr;
  CDevice* pDevice = Values.Session.pDevice;
  pDevice->SetBreakpointAsync(Addr, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(PumpUntil([&] { return Find(QStringLiteral("Square"))->HasBreakpoint; }));
  pSquare = Find(QStringLiteral("Square"));
  EXPECT_TRUE(pSquare->Instances[0].HasBreakpoint);
  EXPECT_FALSE(Find(QStringLiteral("main"))->HasBreakpoint);
  CFunctionsDataModel* m = Funcs->GetFunctionsModel();
  EXPECT_FALSE(m->data(IndexOf(pSquare), Qt::DecorationRole).isNull());
  // A disabled breakpoint marks nothing.
  pDevice->SetBreakpointAsync(Addr, BP_STATE_DISABLED, BP_TYPE_ANY);
  ASSERT_TRUE(PumpUntil([&] { return !Find(QStringLiteral("Square"))->HasBreakpoint; }));
  EXPECT_FALSE(Find(QStringLiteral("Square"))->Instances[0].HasBreakpoint);
  pDevice->ClearBreakpointAsync(Addr);
  PumpFor(50);
}

TEST_F(FunctionsWindowOnDevice, SetAndClearPerformTheBreakpointCommands) {
  RegTest::CCommandRecorder Rec({QStringLiteral("Break.Set"), QStringLiteral("Break.SetOnSrc"),
                        QStringLiteral("Break.ClearOnSrc"), QStringLiteral("Break.Clear")});
  // An inline row: an address breakpoint at the instance's start.
  const FUNC_ITEM* pSquare = Find(QStringLiteral("Square"));
  ASSERT_TRUE(pSquare && !pSquare->Instances.isEmpty());
  MakeCurrent(&pSquare->Instances[0]);
  Funcs->OnActionSetBpTriggered();
  EXPECT_EQ(Rec.Calls, QStringList({QStringLiteral("Break.Set 0x") +
                                    QString::number(pSquare->Instances[0].Addr, 16).toUpper()}));
  // A function: a source breakpoint on its first line.
  Rec.Calls.clear();
  const FUNC_ITEM* pAdd = Find(QStringLiteral("Add"));
  ASSERT_NE(pAdd, nullptr);
  MakeCurrent(pAdd);
  Funcs->OnActionSetBpTriggered();
  ASSERT_EQ(Rec.Calls.size(), 1);
  EXPECT_TRUE(Rec.Calls[0].startsWith(QLatin1String("Break.SetOnSrc "))) << Rec.Calls[0].toStdString();
  // Clearing a function with a source breakpoint in its body clears that one only (its
  // derived address breakpoints go with it).
  Rec.Calls.clear();
  const CSrcLoc Body = ELFWRAP_GetAddrSrcLoc(pAdd->Addr + pAdd->Size / 2);
  ASSERT_TRUE(Body.IsValid());
  BREAK_SetBreakpointStateOnSrcLoc(Body, BP_STATE_ON, BP_TYPE_ANY);
  BREAK_WaitForBreakpointJobs();
  ASSERT_TRUE(PumpUntil([&] { return Find(QStringLiteral("Add"))->HasBreakpoint; }));
  MakeCurrent(Find(QStringLiteral("Add")));
  Funcs->UpdateActionStates();
  EXPECT_TRUE(Funcs->GetActionClearAllBp()->isVisible());
  EXPECT_FALSE(Funcs->GetActionSetBp()->isVisible());
  Funcs->OnActionClearAllBpTriggered();
  ASSERT_EQ(Rec.Calls.size(), 1) << Rec.Calls.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Rec.Calls[0].startsWith(QLatin1String("Break.ClearOnSrc "))) << Rec.Calls[0].toStdString();
  BREAK_ClearBreakpointOnSrcLoc(Body);
  BREAK_WaitForBreakpointJobs();
}

// The window's orders as a user expects them, in both directions: names and source places
// without regard to case, an inlined function's places by address (the text columns) and
// numbers as numbers with ties by name (every instruction count is 0 here); other ties
// keep the list's order.
TEST_F(FunctionsWindowOnDevice, SortsByEachKindOfColumnInBothDirections) {
  CFunctionsDataModel* m = Funcs->GetFunctionsModel();
  QAbstractItemModel* pProxy = Funcs->GetProxyModel();
  ASSERT_NE(pProxy, nullptr);
  const auto Text = [m](const FUNC_ITEM* p, int Col) {
    const QModelIndex Parent = p->pParent ? m->index(p->pParent->Row, 0) : QModelIndex();
    return m->data(m->index(p->Row, Col, Parent)).toString();
  };
  const auto Value = [m](const FUNC_ITEM* p, int Col) {
    const QModelIndex Parent = p->pParent ? m->index(p->pParent->Row, 0) : QModelIndex();
    return m->data(m->index(p->Row, Col, Parent), ITEM_ROLE_VALUE).toLongLong();
  };
  const auto Expected = [&](std::vector<const FUNC_ITEM*> Rows, int Col, bool Ascending) {
    const auto Less = [&](const FUNC_ITEM* a, const FUNC_ITEM* b) {
      if (Col == FUNCCOL_NAME || Col == FUNCCOL_SOURCE) {
        if (a->IsInlined && b->IsInlined) return a->Addr < b->Addr;
        return QString::compare(Text(a, Col), Text(b, Col), Qt::CaseInsensitive) < 0;
      }
      if (Value(a, Col) != Value(b, Col)) return Value(a, Col) < Value(b, Col);
      return QString::compare(Text(a, 0), Text(b, 0), Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(Rows.begin(), Rows.end(), [&](const FUNC_ITEM* a, const FUNC_ITEM* b) {
      return Ascending ? Less(a, b) : Less(b, a);
    });
    return Rows;
  };
  const auto Shown = [&](const QModelIndex& ProxyParent) {
    std::vector<const FUNC_ITEM*> Rows;
    for (int r = 0; r < pProxy->rowCount(ProxyParent); ++r) {
      Rows.push_back(CFunctionsDataModel::ItemOf(Funcs->MapToSource(pProxy->index(r, 0, ProxyParent))));
    }
    return Rows;
  };
  // A C program's rows show their plain names: the model hands the order of its names,
  // which the sorts below take in place of reading every name, and which must give the
  // texts' order.
  EXPECT_NE(m->GetTextPlaces(FUNCCOL_NAME), nullptr);
  EXPECT_EQ(m->GetTextPlaces(FUNCCOL_SOURCE), nullptr);
  std::vector<const FUNC_ITEM*> Top;
  for (const FUNC_ITEM& i : m->GetItems()) Top.push_back(&i);
  const FUNC_ITEM* pSquare = Find(QStringLiteral("Square"));
  ASSERT_TRUE(pSquare && !pSquare->Instances.isEmpty());
  std::vector<const FUNC_ITEM*> Places;
  for (const FUNC_ITEM& i : pSquare->Instances) Places.push_back(&i);
  for (int Col : {int(FUNCCOL_NAME), int(FUNCCOL_ADDRESS), int(FUNCCOL_SIZE), int(FUNCCOL_INSTS), int(FUNCCOL_SOURCE)}) {
    for (bool Ascending : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << Col << (Ascending ? " ascending" : " descending"));
      Funcs->Sort(Col, Ascending ? 1 : 0);
      const std::vector<const FUNC_ITEM*> Rows = Shown(QModelIndex());
      EXPECT_EQ(Rows, Expected(Top, Col, Ascending));
      const auto It = std::find(Rows.begin(), Rows.end(), pSquare);
      ASSERT_NE(It, Rows.end());
      const QModelIndex ProxySquare = pProxy->index(int(It - Rows.begin()), 0);
      EXPECT_EQ(Shown(ProxySquare), Expected(Places, Col, Ascending));
    }
  }
}
