// The Functions window of the main window as the program builds it: the instruction count
// of each function's row against objdump's listing of the program.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <vector>

#include "../views/ObjdumpListing.h"
#include "SessionFixture.h"
#include "base/SysVars.h"
#include "gui/SortFilter.h"
#include "gui/TableModel.h"
#include "views/functions/FunctionsWindow.h"
#include "support/TestSupport.h"

using namespace MainWindowTesting;

namespace {

class FunctionRowsTest : public SessionTest {};

// The instructions objdump lists in a function's range (not the data between them).
int ObjdumpInstCount(const std::map<U64, OBJDUMP_ITEM>& Listing, const FUNC_ITEM& Item) {
  int Insts = 0;
  for (auto it = Listing.lower_bound(Item.Addr); it != Listing.end() && it->first < Item.Addr + Item.Size; ++it) {
    Insts += it->second.Mnemonic.startsWith(QLatin1Char('.')) ? 0 : 1;
  }
  return Insts;
}

}  // namespace

// Each function of the demo counts the instructions that objdump lists in its range (not
// the data between them), in the #Insts column and as its sort value.
TEST_F(FunctionRowsTest, InstructionCountsAreThoseObjdumpLists) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  Type(QStringLiteral("File.Open \"%1\"").arg(DemoProgram()));
  auto* pWindow = qobject_cast<CFunctionsWindow*>(m_pMain->FindWindowByName(QStringLiteral("Functions"), false));
  ASSERT_NE(pWindow, nullptr);
  m_pMain->ShowDebugWindow(pWindow, false);
  CFunctionsDataModel* m = pWindow->GetFunctionsModel();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 5; }));
  const std::map<U64, OBJDUMP_ITEM> Listing = RunObjdump(QStringLiteral("arm-none-eabi-objdump"), DemoProgram());
  ASSERT_FALSE(Listing.empty());
  int Checked = 0;
  for (int r = 0; r < m->rowCount(); ++r) {
    const FUNC_ITEM& Item = m->GetItems().at(r);
    if (Item.Size == 0) continue;
    const int Insts = ObjdumpInstCount(Listing, Item);
    const QModelIndex Cell = m->index(r, FUNCCOL_INSTS);
    EXPECT_EQ(Item.InstCount, Insts) << Item.Name.toStdString();
    EXPECT_EQ(Cell.data(Qt::DisplayRole).toString(), QString::number(Insts)) << Item.Name.toStdString();
    EXPECT_EQ(Cell.data(ITEM_ROLE_VALUE).toLongLong(), Insts) << Item.Name.toStdString();
    ++Checked;
  }
  EXPECT_GE(Checked, 10);
}

// The rows by name as the program opens in the main window, with class names put in front
// of C++ member functions (the preference's default): in a C program the model hands the
// order of its names, which the sort takes in place of the texts, and which must be the
// texts' order (without regard to case) in both directions; a C++ program's rows, whose
// texts hold class names, are ordered by their texts.
TEST_F(FunctionRowsTest, RowsByNameFollowTheirTextsInBothDirections) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  auto* pWindow = qobject_cast<CFunctionsWindow*>(m_pMain->FindWindowByName(QStringLiteral("Functions"), false));
  ASSERT_NE(pWindow, nullptr);
  m_pMain->ShowDebugWindow(pWindow, false);
  ASSERT_TRUE(pWindow->GetDisplayClassNames());
  const struct {
    QString sProgram;
    bool HasPlaces;
  } aCases[] = {{DemoProgram(), true}, {TestSupport::ProgramPath("classes", "cm3", "O0", 5), false}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sProgram.toStdString());
    Type(QStringLiteral("File.Open \"%1\"").arg(c.sProgram));
    CFunctionsDataModel* m = pWindow->GetFunctionsModel();
    ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 5; }));
    EXPECT_EQ(m->GetTextPlaces(FUNCCOL_NAME) != nullptr, c.HasPlaces);
    QAbstractItemModel* pProxy = pWindow->GetProxyModel();
    for (const bool Ascending : {true, false}) {
      pWindow->Sort(FUNCCOL_NAME, Ascending ? 1 : 0);
      QStringList aShown;
      for (int r = 0; r < pProxy->rowCount(); ++r) aShown << pProxy->index(r, FUNCCOL_NAME).data().toString();
      ASSERT_EQ(aShown.size(), m->rowCount());
      // Class names show in the C++ program alone.
      EXPECT_EQ(aShown.join(QString()).contains(QStringLiteral("::")), !c.HasPlaces);
      for (int r = 1; r < aShown.size(); ++r) {
        const int Order = QString::compare(aShown[r - 1], aShown[r], Qt::CaseInsensitive);
        EXPECT_TRUE(Ascending ? Order <= 0 : Order >= 0) << aShown[r - 1].toStdString() << " / " << aShown[r].toStdString();
      }
    }
  }
}

// Class names put in front of the member functions' names, or taken away, by the
// preference as the console sets it: the rows sorted by name take the order of their new
// texts, in both directions.
TEST_F(FunctionRowsTest, ClassNamesTurnedOnOrOffSortTheRowsByTheirNewNames) {
  ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
  auto* pWindow = qobject_cast<CFunctionsWindow*>(m_pMain->FindWindowByName(QStringLiteral("Functions"), false));
  ASSERT_NE(pWindow, nullptr);
  m_pMain->ShowDebugWindow(pWindow, false);
  Type(QStringLiteral("File.Open \"%1\"").arg(TestSupport::ProgramPath("classes", "cm3", "O0", 5)));
  CFunctionsDataModel* m = pWindow->GetFunctionsModel();
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 5; }));
  QAbstractItemModel* pProxy = pWindow->GetProxyModel();
  for (const bool Ascending : {true, false}) {
    pWindow->Sort(FUNCCOL_NAME, Ascending ? 1 : 0);
    for (const int On : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (Ascending ? "ascending" : "descending") << ", class names " << On);
      Type(QStringLiteral("Edit.Preference (PREF_PREFIX_FUNC_CLASS_NAMES, %1)").arg(On));
      ASSERT_EQ(pWindow->GetDisplayClassNames(), On != 0);
      QStringList aShown;
      for (int r = 0; r < pProxy->rowCount(); ++r) aShown << pProxy->index(r, FUNCCOL_NAME).data().toString();
      EXPECT_EQ(aShown.join(QString()).contains(QStringLiteral("::")), On != 0);
      for (int r = 1; r < aShown.size(); ++r) {
        const int Order = QString::compare(aShown[r - 1], aShown[r], Qt::CaseInsensitive);
        EXPECT_TRUE(Ascending ? Order <= 0 : Order >= 0) << aShown[r - 1].toStdString() << " / " << aShown[r].toStdString();
      }
    }
  }
  Type(QStringLiteral("Edit.Preference (PREF_PREFIX_FUNC_CLASS_NAMES, 1)"));
}

namespace {

// What the window's comparison of its rows reads of one row (a function or an instance).
struct SHOWN_ROW {
  QString aTexts[FUNCCOL_COUNT];
  qlonglong aValues[FUNCCOL_COUNT] = {};
  bool IsInlined = false;
  qulonglong Addr = 0;
};

// The Functions window's rows as a user sorts them by clicking its header, each against the
// comparison the window's rows always had: texts without regard to case, two inlined
// instances by address (the text columns), numbers as numbers with ties by the name; the
// rows by a stable sort of the rows as they stood before, so that ties keep that order.
// Without sorting the rows stand as the list was built (turned round in a descending order).
class FunctionOrderTest : public FunctionRowsTest {
protected:
  void SetUp() override {
    FunctionRowsTest::SetUp();
    ASSERT_GE(m_pMain->InitCoreSupportPlugin(CORE_ID_CM3, false), 0);
    m_pWindow = qobject_cast<CFunctionsWindow*>(m_pMain->FindWindowByName(QStringLiteral("Functions"), false));
    ASSERT_NE(m_pWindow, nullptr);
    m_pMain->ShowDebugWindow(m_pWindow, false);
    m_pView = m_pWindow->GetView();
    m_pProxy = m_pWindow->GetProxyModel();
  }
  void TearDown() override {
    if (m_pWindow) m_pWindow->SetPreference(PREF_PREFIX_FUNC_CLASS_NAMES, 1);
    FunctionRowsTest::TearDown();
  }
  // A row's identity: its symbol, which no sort changes.
  ELF_SYM_HANDLE HandleOf(const QModelIndex& ProxyIndex) {
    const FUNC_ITEM* pItem = CFunctionsDataModel::ItemOf(m_pWindow->MapToSource(ProxyIndex));
    return pItem ? pItem->Handle : 0;
  }
  std::vector<ELF_SYM_HANDLE> Shown(const QModelIndex& Parent = QModelIndex()) {
    std::vector<ELF_SYM_HANDLE> Rows;
    for (int r = 0; r < m_pProxy->rowCount(Parent); ++r) Rows.push_back(HandleOf(m_pProxy->index(r, 0, Parent)));
    return Rows;
  }
  // Every row's texts and values, through the window's proxy.
  void ReadRows(const QModelIndex& Parent = QModelIndex()) {
    for (int r = 0; r < m_pProxy->rowCount(Parent); ++r) {
      const QModelIndex Index = m_pProxy->index(r, 0, Parent);
      SHOWN_ROW& Row = m_Rows[HandleOf(Index)];
      for (int c = 0; c < FUNCCOL_COUNT; ++c) {
        Row.aTexts[c] = Index.siblingAtColumn(c).data().toString();
        Row.aValues[c] = Index.siblingAtColumn(c).data(ITEM_ROLE_VALUE).toLongLong();
      }
      const QVariant Addr = Index.data(ITEM_ROLE_VALUE_2);
      Row.IsInlined = Addr.isValid();
      Row.Addr = Addr.toULongLong();
      if (!Parent.isValid()) ReadRows(Index);
    }
  }
  bool IsLess(ELF_SYM_HANDLE a, ELF_SYM_HANDLE b, int Col) {
    const SHOWN_ROW& A = m_Rows[a];
    const SHOWN_ROW& B = m_Rows[b];
    if (Col == FUNCCOL_NAME || Col == FUNCCOL_CLASS || Col == FUNCCOL_SOURCE) {
      if (A.IsInlined && B.IsInlined) return A.Addr < B.Addr;
      return QString::compare(A.aTexts[Col], B.aTexts[Col], Qt::CaseInsensitive) < 0;
    }
    if (A.aValues[Col] != B.aValues[Col]) return A.aValues[Col] < B.aValues[Col];
    return QString::compare(A.aTexts[FUNCCOL_NAME], B.aTexts[FUNCCOL_NAME], Qt::CaseInsensitive) < 0;
  }
  std::vector<ELF_SYM_HANDLE> Expected(std::vector<ELF_SYM_HANDLE> Built, int Col, bool Ascending) {
    std::stable_sort(Built.begin(), Built.end(), [&](ELF_SYM_HANDLE a, ELF_SYM_HANDLE b) {
      return Ascending ? IsLess(a, b, Col) : IsLess(b, a, Col);
    });
    return Built;
  }
  void ClickHeader(int Col) {
    QHeaderView* pHeader = m_pView->header();
    m_pView->horizontalScrollBar()->setValue(pHeader->sectionPosition(Col));
    const int x = pHeader->sectionViewportPosition(Col) + pHeader->sectionSize(Col) / 2;
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, pHeader->height() / 2));
    PumpUntil([] { return false; }, 20);
  }
  // The rows as they stand: the top level, and below each function with instances.
  struct ORDER {
    std::vector<ELF_SYM_HANDLE> Top;
    std::map<ELF_SYM_HANDLE, std::vector<ELF_SYM_HANDLE>> Below;
  };
  ORDER Standing() {
    ORDER Order{Shown(), {}};
    for (int r = 0; r < m_pProxy->rowCount(); ++r) {
      const QModelIndex Index = m_pProxy->index(r, 0);
      if (m_pProxy->rowCount(Index) > 0) Order.Below[HandleOf(Index)] = Shown(Index);
    }
    return Order;
  }
  // The list as built, which the view shows with sorting switched off in the ascending order.
  ORDER BuiltOrder() {
    m_pWindow->Sort(FUNCCOL_NAME, 1);
    m_pWindow->SetSortingEnabled(false);
    const ORDER Built = Standing();
    m_pWindow->SetSortingEnabled(true);
    EXPECT_EQ(Standing().Top, Built.Top) << "sorting switched on again keeps the rows until the next sort";
    return Built;
  }
  // The rows shown against the comparison, with every function's instances.
  void CheckOrder(const ORDER& Before, int Col, bool Ascending) {
    const ORDER Now = Standing();
    EXPECT_EQ(Now.Top, Expected(Before.Top, Col, Ascending));
    ASSERT_EQ(Now.Below.size(), Before.Below.size());
    for (const auto& [hFunc, Rows] : Before.Below) {
      EXPECT_EQ(Now.Below.at(hFunc), Expected(Rows, Col, Ascending)) << m_Rows[hFunc].aTexts[0].toStdString();
    }
  }
  bool IsExpanded(ELF_SYM_HANDLE h) {
    for (int r = 0; r < m_pProxy->rowCount(); ++r) {
      if (HandleOf(m_pProxy->index(r, 0)) == h) return m_pView->isExpanded(m_pProxy->index(r, 0));
    }
    return false;
  }

  CFunctionsWindow* m_pWindow = nullptr;
  QTreeView* m_pView = nullptr;
  CSortFilter* m_pProxy = nullptr;
  std::map<ELF_SYM_HANDLE, SHOWN_ROW> m_Rows;
};

}  // namespace

// Each shown column in both directions, clicked as a user clicks, on C programs (one with
// an inlined function's instances below its row) and on a C++ program with class names put in front of the member functions' names and without;
// the current row, an index kept on it and an expanded function follow
// their rows; a filter shows its rows in the order of the sort; without sorting the rows
// stand as built, whatever was sorted before.
TEST_F(FunctionOrderTest, HeaderClicksOrderTheRowsAsTheirColumnsCompare) {
  const struct {
    QString sProgram;
    bool ClassNames;
    bool HasInstances;  // a function with inlined instances
  } aCases[] = {{DemoProgram(), true, false},
                {TestSupport::ProgramPath("basic", "cm3", "O2", 5), true, true},
                {TestSupport::ProgramPath("classes", "cm3", "O0", 5), true, false},
                {TestSupport::ProgramPath("classes", "cm3", "O2", 5), false, false}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sProgram.toStdString() + (c.ClassNames ? " with class names" : " without class names"));
    m_pWindow->SetPreference(PREF_PREFIX_FUNC_CLASS_NAMES, c.ClassNames ? 1 : 0);
    Type(QStringLiteral("File.Open \"%1\"").arg(c.sProgram));
    CFunctionsDataModel* m = m_pWindow->GetFunctionsModel();
    ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 5; }));
    m_Rows.clear();
    ReadRows();
    const ORDER Built = BuiltOrder();
    ASSERT_EQ(Built.Top.size(), size_t(m->rowCount()));
    // The current row on main (the rows are not selectable); a function with instances expanded where there is one.
    QModelIndex Main;
    for (int r = 0; r < m_pProxy->rowCount(); ++r) {
      if (m_pProxy->index(r, 0).data().toString() == QLatin1String("main")) Main = m_pProxy->index(r, 0);
    }
    ASSERT_TRUE(Main.isValid());
    const ELF_SYM_HANDLE hMain = HandleOf(Main);
    m_pWindow->SetCurrentItem(Main);
    const QPersistentModelIndex Kept(Main.siblingAtColumn(FUNCCOL_SIZE));
    const ELF_SYM_HANDLE hExpanded = Built.Below.empty() ? 0 : Built.Below.begin()->first;
    EXPECT_EQ(!Built.Below.empty(), c.HasInstances);
    for (int r = 0; r < m_pProxy->rowCount() && hExpanded; ++r) {
      if (HandleOf(m_pProxy->index(r, 0)) == hExpanded) m_pView->expand(m_pProxy->index(r, 0));
    }
    QHeaderView* pHeader = m_pView->header();
    for (int Col = 0; Col < FUNCCOL_COUNT; ++Col) {
      if (pHeader->isSectionHidden(Col)) continue;
      for (int Click = 0; Click < 2; ++Click) {
        const ORDER Before = Standing();
        ClickHeader(Col);
        ASSERT_EQ(pHeader->sortIndicatorSection(), Col);
        const bool Ascending = pHeader->sortIndicatorOrder() == Qt::AscendingOrder;
        SCOPED_TRACE(testing::Message() << "column " << Col << (Ascending ? " ascending" : " descending"));
        CheckOrder(Before, Col, Ascending);
        const QModelIndex Current = m_pView->currentIndex();
        EXPECT_EQ(HandleOf(Current), hMain);
        EXPECT_EQ(HandleOf(Kept), hMain);
        EXPECT_EQ(Kept.column(), int(FUNCCOL_SIZE));
        EXPECT_TRUE(!hExpanded || IsExpanded(hExpanded));
      }
    }
    // A filter on the names shows its rows in the order of the sort.
    const ORDER Before = Standing();
    m_pWindow->Sort(FUNCCOL_SIZE, 0);
    m_pProxy->SetColumnFilter(FUNCCOL_NAME, QStringLiteral("a"));
    std::vector<ELF_SYM_HANDLE> Filtered = Expected(Before.Top, FUNCCOL_SIZE, false);
    Filtered.erase(std::remove_if(Filtered.begin(), Filtered.end(), [&](ELF_SYM_HANDLE h) {
      return !m_Rows[h].aTexts[FUNCCOL_NAME].contains(QLatin1Char('a'), Qt::CaseInsensitive);
    }), Filtered.end());
    EXPECT_FALSE(Filtered.empty());
    EXPECT_LT(Filtered.size(), Built.Top.size());
    EXPECT_EQ(Shown(), Filtered);
    m_pProxy->SetColumnFilter(FUNCCOL_NAME, QString());
    EXPECT_EQ(Shown(), Expected(Before.Top, FUNCCOL_SIZE, false));
    // Without sorting: as built, turned round in the descending order.
    m_pWindow->SetSortingEnabled(false);
    EXPECT_EQ(Shown(), std::vector<ELF_SYM_HANDLE>(Built.Top.rbegin(), Built.Top.rend()));
    m_pWindow->SetSortingEnabled(true);
    EXPECT_EQ(BuiltOrder().Top, Built.Top);
  }
}

namespace {

// A program opened while the project's device has the other core, then the device changed
// to the program's core, as a user mends the mismatch.
struct CORE_CHANGE_CASE {
  const char* sName;
  const char* sFirstDevice;
  U32 FirstCoreId;
  const char* sProgram;  // in the test programs, or empty for the demo
  const char* sDevice;
  const char* sObjdump;
};

void PrintTo(const CORE_CHANGE_CASE& c, std::ostream* pOs) { *pOs << c.sName; }

class FunctionRowsAfterCoreChangeTest : public FunctionRowsTest,
                                        public ::testing::WithParamInterface<CORE_CHANGE_CASE> {};

// The #Insts of every function is what objdump lists for the new core, not the count of
// the old core's decoding of the same bytes.
TEST_P(FunctionRowsAfterCoreChangeTest, InstructionCountsAreThoseOfTheNewCore) {
  const CORE_CHANGE_CASE& c = GetParam();
  const QString sProgram = *c.sProgram ? TestSupport::ProgramsDir() + QLatin1Char('/') + QLatin1String(c.sProgram)
                                       : DemoProgram();
  Type(QStringLiteral("Project.SetDevice (\"%1\");").arg(QLatin1String(c.sFirstDevice)));
  ASSERT_TRUE(PumpUntil([&] { return COREHOST_IsLoaded() && static_cast<U32>(COREHOST_GetCoreId()) == c.FirstCoreId; }));
  auto* pWindow = qobject_cast<CFunctionsWindow*>(m_pMain->FindWindowByName(QStringLiteral("Functions"), false));
  ASSERT_NE(pWindow, nullptr);
  m_pMain->ShowDebugWindow(pWindow, false);
  CFunctionsDataModel* m = pWindow->GetFunctionsModel();
  Type(QStringLiteral("File.Open (\"%1\");").arg(sProgram));
  ASSERT_TRUE(PumpUntil([&] { return m->rowCount() > 3; }));
  const I32 FirstCoreId = COREHOST_GetCoreId();
  Type(QStringLiteral("Project.SetDevice (\"%1\");").arg(QLatin1String(c.sDevice)));
  ASSERT_TRUE(PumpUntil([&] { return COREHOST_IsLoaded() && COREHOST_GetCoreId() != FirstCoreId; }));
  Settle();
  const std::map<U64, OBJDUMP_ITEM> Listing = RunObjdump(QLatin1String(c.sObjdump), sProgram);
  ASSERT_FALSE(Listing.empty());
  QStringList aOurs;
  QStringList aTheirs;
  for (int r = 0; r < m->rowCount(); ++r) {
    const FUNC_ITEM& Item = m->GetItems().at(r);
    if (Item.Size == 0) continue;
    const int Insts = ObjdumpInstCount(Listing, Item);
    aOurs << QStringLiteral("%1 %2").arg(Item.Name, m->index(r, FUNCCOL_INSTS).data(Qt::DisplayRole).toString());
    aTheirs << QStringLiteral("%1 %2").arg(Item.Name).arg(Insts);
  }
  EXPECT_GE(aOurs.size(), 4);
  EXPECT_EQ(aOurs.join(QStringLiteral(", ")).toStdString(), aTheirs.join(QStringLiteral(", ")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cores, FunctionRowsAfterCoreChangeTest,
    ::testing::Values(CORE_CHANGE_CASE{"ArmToRiscV", "LM3S6965", CORE_ID_CM3, "values-rv32-O0-dwarf4.elf", "RV32IMAC",
                                       "riscv64-unknown-elf-objdump"},
                      CORE_CHANGE_CASE{"RiscVToArm", "RV32IMAC", 0x130000FF, "", "LM3S6965", "arm-none-eabi-objdump"}),
    [](const ::testing::TestParamInfo<CORE_CHANGE_CASE>& Info) { return std::string(Info.param.sName); });

}  // namespace
