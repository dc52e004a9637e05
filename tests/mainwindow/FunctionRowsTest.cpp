// The Functions window of the main window as the program builds it: the instruction count
// of each function's row against objdump's listing of the program.

#include <gtest/gtest.h>

#include "../views/ObjdumpListing.h"
#include "SessionFixture.h"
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
