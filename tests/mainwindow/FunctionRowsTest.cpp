// The Functions window of the main window as the program builds it: the instruction count
// of each function's row against objdump's listing of the program.

#include <gtest/gtest.h>

#include "../views/ObjdumpListing.h"
#include "SessionFixture.h"
#include "gui/TableModel.h"
#include "views/functions/FunctionsWindow.h"

using namespace MainWindowTesting;

namespace {

class FunctionRowsTest : public SessionTest {};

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
    int Insts = 0;
    for (auto it = Listing.lower_bound(Item.Addr); it != Listing.end() && it->first < Item.Addr + Item.Size; ++it) {
      Insts += it->second.Mnemonic.startsWith(QLatin1Char('.')) ? 0 : 1;
    }
    const QModelIndex Cell = m->index(r, FUNCCOL_INSTS);
    EXPECT_EQ(Item.InstCount, Insts) << Item.Name.toStdString();
    EXPECT_EQ(Cell.data(Qt::DisplayRole).toString(), QString::number(Insts)) << Item.Name.toStdString();
    EXPECT_EQ(Cell.data(ITEM_ROLE_VALUE).toLongLong(), Insts) << Item.Name.toStdString();
    ++Checked;
  }
  EXPECT_GE(Checked, 10);
}
