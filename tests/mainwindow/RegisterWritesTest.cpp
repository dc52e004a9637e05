// Values edited in the register model reach the emulated LM3S6965 through the
// main window's Target commands and read back through the model.

#include "CommandFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "views/registers/RegisterTestWindow.h"
#include "views/registers/SvdTestFiles.h"

namespace {

using namespace CommandTest;

// Registers in RAM, and the NVIC's clear-pending register as flags that clear on writing 1.
const char* const TEST_FILE = R"(<?xml version="1.0"?><device><name>T</name><size>32</size><peripherals>
<peripheral><name>RAMREGS</name><baseAddress>0x20000100</baseAddress><registers>
  <register><name>CR</name><size>8</size><addressOffset>0</addressOffset><fields>
    <field><name>MODE</name><bitRange>[7:4]</bitRange></field><field><name>LOW</name><bitRange>[3:0]</bitRange></field>
  </fields></register>
  <register><name>LIM</name><size>16</size><addressOffset>2</addressOffset>
    <writeConstraint><range><minimum>1</minimum><maximum>10</maximum></range></writeConstraint></register>
  <register><name>ODD</name><size>24</size><addressOffset>4</addressOffset></register>
</registers></peripheral>
<peripheral><name>PENDING</name><baseAddress>0xE000E280</baseAddress><registers>
  <register><name>CLEARPEND</name><addressOffset>0</addressOffset><modifiedWriteValues>oneToClear</modifiedWriteValues><fields>
    <field><name>IRQ0</name><bitRange>[0:0]</bitRange></field><field><name>IRQ1</name><bitRange>[1:1]</bitRange></field>
    <field><name>IRQ2</name><bitRange>[2:2]</bitRange></field>
  </fields></register>
</registers></peripheral></peripherals></device>)";

class RegisterWritesTest : public CommandFixture {
protected:
  void SetUp() override {
    CommandFixture::SetUp();
    ASSERT_TRUE(m_Shown.Exposed);
    m_pModel = m_Shown.Window->Model;
  }
  // Reads the register from the target through the model, as the window's
  // "Refresh Item" does; its value.
  U64 ReadBack(const char* sName) {
    const REG_ITEM* p = m_pModel->FindRegister(QString::fromLatin1(sName), Qt::CaseSensitive);
    EXPECT_NE(p, nullptr) << sName;
    if (!p) {
      return ~0ull;
    }
    m_pModel->RefreshItem(m_pModel->IndexOf(p));
    U64 v = 0;
    EXPECT_TRUE(PumpUntil([&] {
      bool IsValid = false;
      v = m_pModel->ReadItemValue(p, &IsValid);
      return IsValid && CDeviceDataManager::GetInstance()->GetNumPendingRequests() == 0;
    })) << sName;
    return v;
  }
  // Edits the value of a register, or of its field in the given row, and waits for the device.
  bool Edit(const char* sReg, const QString& sText, int FieldRow = -1) {
    QModelIndex i = m_pModel->GetModelIndex(QString::fromLatin1(sReg), Qt::CaseSensitive);
    EXPECT_TRUE(i.isValid()) << sReg;
    i = FieldRow >= 0 ? m_pModel->index(FieldRow, 2, i) : i.siblingAtColumn(2);
    const bool IsAccepted = m_pModel->setData(i, sText, Qt::EditRole);
    WaitForDevice();
    return IsAccepted;
  }
  // Counts the write commands that the model performs from now on (reads that a
  // repaint posts meanwhile do not count).
  class CWriteCount {
  public:
    CWriteCount() {
      for (const char* sName : {"Target.WriteU8", "Target.WriteU16", "Target.WriteU32", "Target.WriteU64",
                                "Target.SetReg"}) {
        QAction* pAction = ACTION_GetQAction(ACTION_FindIdByCommandName(QLatin1String(sName)));
        EXPECT_NE(pAction, nullptr) << sName;
        if (pAction) {
          m_aSpies.push_back(std::make_unique<QSignalSpy>(pAction, &QAction::triggered));
        }
      }
    }
    int Get() const {
      int n = 0;
      for (const auto& p : m_aSpies) {
        n += static_cast<int>(p->count());
      }
      return n;
    }

  private:
    std::vector<std::unique_ptr<QSignalSpy>> m_aSpies;
  };

  RegTest::CShownRegWindow m_Shown;
  CRegistersDataModel* m_pModel = nullptr;
};

TEST_F(RegisterWritesTest, EditsAreWrittenAndReadBack) {
  ASSERT_TRUE(Connect());
  Run("Target.WriteU32 20000100 0x00000078");
  Run("Target.WriteU32 20000104 0");
  Run("Target.WriteU32 E000E200 7");  // IRQs 0 to 2 pending
  WaitForDevice();
  QTemporaryDir Dir;
  m_pModel->SetSvdFiles({TestSupport::DataDir() + QStringLiteral("/registers/CortexM_System.svd"),
                         SVDTEST_WriteFile(Dir, QStringLiteral("test.svd"), TEST_FILE)});
  m_Shown.Window->ShowAll();

  // A 4-bit field at bit 4 of 0x78 set to 0xA: the byte 0xA8.
  ASSERT_EQ(ReadBack("CR"), 0x78u);
  EXPECT_TRUE(Edit("CR", "1010", 0));
  EXPECT_EQ(ReadU32(0x20000100) & 0xFF, 0xA8u);
  EXPECT_EQ(ReadBack("CR"), 0xA8u);

  // One pending flag cleared: the others stay pending.
  ASSERT_EQ(ReadBack("CLEARPEND"), 7u);
  EXPECT_TRUE(Edit("CLEARPEND", "0", 1));
  EXPECT_EQ(ReadU32(0xE000E200), 5u);

  // The SysTick reload value written through the model reads back from the target.
  ReadBack("LOAD");
  EXPECT_TRUE(Edit("LOAD", "1234"));
  EXPECT_EQ(ReadU32(0xE000E014), 0x1234u);
  EXPECT_EQ(ReadBack("LOAD"), 0x1234u);

  // Constraint 1 to 10: 11 is refused with the warning, 10 is written.
  ASSERT_EQ(ReadBack("LIM"), 0u);
  m_pMain->GetConsoleWindow()->Clear();
  {
    const CWriteCount Writes;
    EXPECT_TRUE(Edit("LIM", "b"));
    EXPECT_EQ(Writes.Get(), 0);
    EXPECT_TRUE(ConsoleLines().join('|').contains(
        QStringLiteral("Cannot write register \"LIM\": value B does not fulfill write constraint.")))
        << ConsoleLines().join('|').toStdString();
    EXPECT_TRUE(Edit("LIM", "a"));
    EXPECT_EQ(Writes.Get(), 1);
    EXPECT_EQ(ReadU32(0x20000100) >> 16, 0xAu);
  }

  // The value it holds and a 24-bit register: nothing is written.
  ASSERT_EQ(ReadBack("CR"), 0xA8u);
  const CWriteCount Writes;
  EXPECT_TRUE(Edit("CR", "A8"));
  EXPECT_TRUE(Edit("ODD", "1"));
  EXPECT_EQ(Writes.Get(), 0);
  EXPECT_EQ(ReadU32(0x20000104), 0u);
}

}  // namespace
