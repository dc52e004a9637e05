// The register model on description files written by the tests: lookups,
// texts, check boxes, loading, and edits written through the Target.*
// commands.

#include <gtest/gtest.h>

#include "views/registers/RegistersDataModel.h"

#include "RegisterTestWindow.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "gui/TableFixture.h"
#include "gui/WindowDevice.h"
#include "RegisterTestSupport.h"
#include "SvdTestFiles.h"
#include "support/TestSupport.h"
#include "target/MemCache.h"
#include "target/RegCache.h"

#include <QFile>
#include <QTemporaryDir>

using namespace RegTest;

namespace {

// The registers cover separate cases of the model: XPSR mixes four one-bit flags with a wider
// field, WIDE expands to 11 flags, one more than the value text shows, and the two folders test
// that nested registers are counted. No register names a size, so the group's 32 applies and
// values have eight hex digits.
const char* const CPU_FILE = R"(<?xml version="1.0"?>
<cpu><name>Test</name><groups>
  <group><name>Core</name><description>Core registers</description><size>32</size><registers>
    <register><name>R13 (SP)</name><aliasName>MSP_ALIAS</aliasName><index>13</index></register>
    <register><name>XPSR</name><index>16</index><fields>
      <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
      <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
      <field><name>F</name><bitOffset>29</bitOffset><bitWidth>1</bitWidth></field>
      <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
      <field><name>ISR</name><bitOffset>0</bitOffset><bitWidth>9</bitWidth></field>
    </fields></register>
    <register><name>WIDE</name><index>17</index><fields>
      <field><dim>11</dim><dimIncrement>1</dimIncrement><name>B%s</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
    </fields></register>
    <register><name>A0</name><groupName>FolderA</groupName><index>20</index></register>
    <register><name>A1</name><groupName>FolderA</groupName><index>21</index></register>
    <register><name>A2</name><groupName>FolderA</groupName><index>22</index></register>
    <register><name>A3</name><groupName>FolderA</groupName><index>23</index></register>
    <register><name>B0</name><groupName>FolderB</groupName><index>24</index></register>
    <register><name>B1</name><groupName>FolderB</groupName><index>25</index></register>
    <register><name>B2</name><groupName>FolderB</groupName><index>26</index></register>
    <register><name>B3</name><groupName>FolderB</groupName><index>27</index></register>
  </registers></group>
</groups></cpu>)";

// The device size of 32 is the default for registers that name none; a register of another width
// must say so in its own text.
QByteArray Device(const QByteArray& Peripherals) {
  return "<?xml version=\"1.0\"?>\n<device><name>Dev</name><size>32</size><peripherals>" + Peripherals +
         "</peripherals></device>";
}

// The base goes into the file in decimal, 0x1000 as 4096, which the reader takes as well as hex.
// Name and Registers are pasted in unescaped, so they must already be valid XML.
QByteArray Peripheral(const QByteArray& Name, U64 Base, const QByteArray& Registers) {
  return "<peripheral><name>" + Name + "</name><baseAddress>" + QByteArray::number(Base) +
         "</baseAddress><registers>" + Registers + "</registers></peripheral>";
}

// Holds a shown register window on a fake device. TearDown runs before the members are destroyed,
// so the window still exists when the device is taken away; m_Device, declared before m_Shown,
// outlives the window.
class RegistersDataModelTest : public ::testing::Test {
protected:
  // The device starts disconnected, so a test decides itself when unknown values turn from empty
  // text to dashes. The tests that write values connect it first.
  void SetUp() override {
    m_Device.Connected = false;
    WINDOW_SetDevice(&m_Device);
    ASSERT_TRUE(m_Shown.Exposed);
    MEMCACHE_Init(0);
  }
  // The caches and the device pointer are global, so values left in them could reach the next
  // test. The pointer goes back to null because m_Device dies with the fixture.
  void TearDown() override {
    MEMCACHE_Free();
    REGCACHE_Free();
    WINDOW_SetDevice(nullptr);
  }
  QString Write(const QString& sName, const QByteArray& Text) { return SVDTEST_WriteFile(m_Dir, sName, Text); }
  CRegistersDataModel* Model() const { return m_Shown.Window->Model; }
  // Goes from the item's index to its sibling in column 2, the value column, unless a test names
  // another. The lookup respects case.
  QString Text(const QString& sName, int Col = 2) const {
    return Model()->data(Model()->GetModelIndex(sName, Qt::CaseSensitive).siblingAtColumn(Col)).toString();
  }
  // Sets up the register cache on the first call only, so a later call, as for WIDE after XPSR,
  // finds it enabled and just writes its value.
  void SetCoreReg(U32 Idx, U64 Value) {
    if (!REGCACHE_IsEnabled()) {
      REGCACHE_Init(64);
    }
    REGCACHE_Write(&Idx, &Value);
  }

  QTemporaryDir m_Dir;
  TableTest::CFakeDevice m_Device;
  CShownRegWindow m_Shown;
};

TEST_F(RegistersDataModelTest, RegistersAreFoundByNameFullNameAndAlias) {
  const QString sCpu = Write("Cpu.svd", CPU_FILE);
  Model()->SetSvdFiles({sCpu});
  // The bracketed part of a name is optional in a lookup: R13 finds "R13 (SP)", alone or at the
  // end of a full path. The results below are compared as pointers, so each spelling must lead to
  // this very item and not just to one of the same name.
  const REG_ITEM* p = Model()->FindRegister("R13", Qt::CaseSensitive);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "R13 (SP)");
  EXPECT_EQ(Model()->FindItem("r13", Qt::CaseInsensitive), p);
  EXPECT_EQ(Model()->FindItem("CPU.Core.R13", Qt::CaseSensitive), p);
  EXPECT_EQ(Model()->FindItem("CPU.Core.R13 (SP)", Qt::CaseSensitive), p);
  EXPECT_EQ(Model()->FindItem("MSP_ALIAS", Qt::CaseSensitive), p);
  EXPECT_EQ(Model()->FindRegister("Core", Qt::CaseSensitive), nullptr);  // a group
  EXPECT_EQ(Model()->FindItem("nothing", Qt::CaseInsensitive), nullptr);

  // The index carries the REG_ITEM itself as its internal pointer, so it is of use only as long as
  // that item lives.
  const QModelIndex i = Model()->GetModelIndex("cpu.core.r13", Qt::CaseInsensitive);
  ASSERT_TRUE(i.isValid());
  EXPECT_EQ(i.internalPointer(), p);
  EXPECT_EQ(Model()->data(i).toString(), "R13 (SP)");
  EXPECT_EQ(Model()->data(i, ITEM_ROLE_FULL_NAME).toString(), "CPU.Core.R13 (SP)");
  EXPECT_EQ(Model()->data(i.parent()).toString(), "Core");
  // The name comes first and the alias second; an index that no register has gives an empty list.
  EXPECT_EQ(Model()->GetRegNames(13), QStringList({"R13 (SP)", "MSP_ALIAS"}));
  EXPECT_TRUE(Model()->GetRegNames(99).isEmpty());

  // Paths are compared without regard to case, and an empty path asks whether a file of that kind
  // is loaded at all. A CPU file does not count as a peripheral file.
  EXPECT_TRUE(Model()->HasCpuSvdFile(sCpu.toUpper()));
  EXPECT_TRUE(Model()->HasCpuSvdFile(QString()));
  EXPECT_FALSE(Model()->HasPeripheralSvdFile(QString()));
  EXPECT_FALSE(Model()->HasPeripheralSvdFile(sCpu));
}

TEST_F(RegistersDataModelTest, ValueTextsCountsAndFlags) {
  Model()->SetSvdFiles({Write("Cpu.svd", CPU_FILE)});
  // 3 registers and 2 folders of 4 registers each.
  EXPECT_EQ(Text("Core"), "11 Registers");
  // Counts reach through the levels below: the 11 registers of Core are also those of the root
  // above it. Fields are not counted, or WIDE alone would add 11.
  EXPECT_EQ(Text("CPU"), "11 Registers");
  EXPECT_EQ(Text("FolderA"), "4 Registers");
  // The flag decides whether folders are entered: without it only R13, XPSR and WIDE are returned,
  // with it the eight registers in the folders too.
  EXPECT_EQ(Model()->GetRegisters(Model()->FindItem("Core", Qt::CaseSensitive), false).size(), 3);
  EXPECT_EQ(Model()->GetRegisters(Model()->FindItem("Core", Qt::CaseSensitive), true).size(), 11);

  // Unknown values: empty while disconnected, dashes while connected.
  EXPECT_EQ(Text("XPSR"), "");
  m_Device.Connected = true;
  EXPECT_EQ(Text("XPSR"), "--------");

  // 0x40000003 has bit 30 set and bits 31, 29 and 28 clear, so Z is shown in upper case and N, F
  // and V in lower case. The low nine bits hold 3, the value of ISR, which is wider than one bit
  // and so no part of the flag text.
  SetCoreReg(16, 0x40000003);
  SetCoreReg(17, 0x7FF);
  EXPECT_EQ(Text("XPSR"), "40000003 (nZfv)");
  EXPECT_EQ(Text("WIDE"), "000007FF");  // more than 10 flags: none shown
  const QModelIndex Xpsr = Model()->GetModelIndex("XPSR", Qt::CaseSensitive);
  // ISR is the fifth field in the file, after the four flags, hence row 4.
  const QModelIndex Isr = Model()->index(4, 2, Xpsr);
  // The expected text is built by the formatter itself: this checks that value 3 and width 9 reach
  // it, not how the digits are laid out.
  EXPECT_EQ(Model()->data(Isr).toString(), TEXT_FormatBinary(3, 9, false));
  EXPECT_EQ(Model()->data(Isr, ITEM_ROLE_VALUE).toULongLong(), 3u);
}

TEST_F(RegistersDataModelTest, FieldsShowEnumeratedNamesAndPeripheralAddresses) {
  Model()->SetSvdFiles({Write("Dev.svd", Device(Peripheral("UART", 0x20000100, R"(
    <register><name>CR</name><addressOffset>0x4</addressOffset><size>8</size><fields>
      <field><name>MODE</name><bitRange>[7:4]</bitRange><enumeratedValues>
        <enumeratedValue><name>FAST</name><description>Fast mode</description><value>5</value></enumeratedValue>
      </enumeratedValues></field>
      <field><name>LOW</name><bitRange>[3:0]</bitRange></field>
    </fields></register>)")))});
  const REG_ITEM* pCr = Model()->FindRegister("CR", Qt::CaseSensitive);
  ASSERT_NE(pCr, nullptr);
  // 0x5A splits into 5 for MODE in the upper four bits, which has the enumerated name FAST, and 10
  // for LOW in the lower four, which has no names and is shown as binary 1010.
  const U8 Value = 0x5A;
  // The register lies at the peripheral's base 0x20000100 plus its offset 4. One byte is enough
  // because CR names a size of 8, which also gives its text two hex digits.
  MEMCACHE_Write(nullptr, 0x20000104, 1, &Value, nullptr);
  const QModelIndex Cr = Model()->IndexOf(pCr);
  EXPECT_EQ(Model()->data(Cr.siblingAtColumn(2)).toString(), "5A");
  EXPECT_EQ(Model()->data(Model()->index(0, 2, Cr)).toString(), "FAST");
  EXPECT_EQ(Model()->data(Model()->index(1, 2, Cr)).toString(), "1010");
  EXPECT_EQ(Model()->data(Cr, REG_ROLE_ADDRESS).toULongLong(), 0x20000104u);
  EXPECT_FALSE(Model()->data(Model()->GetModelIndex("CPU", Qt::CaseSensitive), REG_ROLE_ADDRESS).isValid());
  EXPECT_EQ(Model()->data(Cr, REG_ROLE_KIND).toInt(), RIT_REGISTER);
  EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), "Auto");
  Model()->SetSelectionMode(true);
  EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), "");
  Model()->SetSelectionMode(false);
}

TEST_F(RegistersDataModelTest, CheckStatesPropagateThroughTheTree) {
  Model()->SetSvdFiles({Write("Dev.svd", Device(Peripheral("GPIOA", 0x1000, "<register><name>IN</name></register>"
                                                                             "<register><name>OUT</name><addressOffset>4</addressOffset></register>") +
                                                  Peripheral("GPIOB", 0x2000, "<register><name>IN</name></register>")))});
  // Check boxes sit in column 1, so the indexes are moved there before they are used with
  // CheckStateRole.
  const QModelIndex Periph = Model()->GetModelIndex("Peripherals", Qt::CaseSensitive).siblingAtColumn(1);
  const QModelIndex GpioA = Model()->GetModelIndex("GPIOA", Qt::CaseSensitive).siblingAtColumn(1);
  // Both peripherals have a register named IN, so registers are looked up by full path here.
  const QModelIndex Out = Model()->GetModelIndex("Peripherals.GPIOA.OUT", Qt::CaseSensitive).siblingAtColumn(1);
  ASSERT_TRUE(Out.isValid());
  EXPECT_TRUE(Model()->flags(Out) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(Model()->data(Periph, Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Checking the root goes down through both peripherals and sets AutoUpdate in the three
  // registers.
  EXPECT_TRUE(Model()->setData(Periph, Qt::Checked, Qt::CheckStateRole));
  for (const char* s : {"Peripherals.GPIOA.IN", "Peripherals.GPIOA.OUT", "Peripherals.GPIOB.IN"}) {
    EXPECT_EQ(Model()->FindRegister(s, Qt::CaseSensitive)->AutoUpdate, 1) << s;
  }
  EXPECT_EQ(Model()->data(Periph, Qt::CheckStateRole).toInt(), Qt::Checked);

  // With OUT off and IN still on, GPIOA is mixed; the root is mixed too, as two of its three
  // registers are on. A change below thus shows in the parents without setting them.
  EXPECT_TRUE(Model()->setData(Out, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(Model()->data(GpioA, Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  EXPECT_EQ(Model()->data(Periph, Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
  EXPECT_EQ(Model()->data(Out.siblingAtColumn(0), Qt::CheckStateRole), QVariant());  // column 0: no box

  // Core registers have no box outside selection mode.
  Model()->SetSvdFiles({Write("Cpu.svd", CPU_FILE)});
  const QModelIndex Sp = Model()->GetModelIndex("R13", Qt::CaseSensitive).siblingAtColumn(1);
  EXPECT_EQ(Model()->data(Sp, Qt::CheckStateRole), QVariant());
  EXPECT_FALSE(Model()->setData(Sp, Qt::Checked, Qt::CheckStateRole));
}

TEST_F(RegistersDataModelTest, LoadingReadsOnlyNewFilesUnlessOneIsDropped) {
  const QString f1 = Write("F1.svd", Device(Peripheral("P1", 0x1000, "<register><name>R1</name></register>")));
  const QString f2 = Write("F2.svd", Device(Peripheral("P2", 0x2000, "<register><name>R2</name></register>")));
  const QString f3 = Write("F3.svd", Device(Peripheral("P3", 0x3000, "<register><name>R3</name></register>")));
  Model()->SetSvdFiles({f1, f2});
  // Kept to compare identity after the next load: equal pointers show that the items stayed, where
  // equal names would also fit items that were built again.
  const REG_ITEM* pR1 = Model()->FindRegister("R1", Qt::CaseSensitive);
  const REG_ITEM* pR2 = Model()->FindRegister("R2", Qt::CaseSensitive);
  ASSERT_TRUE(pR1 && pR2);
  Model()->SetSvdFiles({f1, f2, f3});
  // The items of F1 and F2 are the same: only F3 was read.
  EXPECT_EQ(Model()->FindRegister("R1", Qt::CaseSensitive), pR1);
  EXPECT_EQ(Model()->FindRegister("R2", Qt::CaseSensitive), pR2);
  EXPECT_NE(Model()->FindRegister("R3", Qt::CaseSensitive), nullptr);
  EXPECT_EQ(Text("Peripherals"), "3 Registers");

  // With F2 gone from the list its items must go too. Only presence is checked from here on, not
  // pR1 and pR2, because the items they point to may have been destroyed.
  Model()->SetSvdFiles({f1, f3});
  EXPECT_EQ(Model()->FindRegister("R2", Qt::CaseSensitive), nullptr);
  EXPECT_NE(Model()->FindRegister("R1", Qt::CaseSensitive), nullptr);
  EXPECT_EQ(Text("Peripherals"), "2 Registers");
  EXPECT_FALSE(Model()->HasPeripheralSvdFile(f2));
  EXPECT_TRUE(Model()->HasPeripheralSvdFile(f3));

  // Clearing removes the items and also the record of loaded files, which the empty path asks
  // about.
  Model()->Clear();
  EXPECT_EQ(Model()->rowCount(), 0);
  EXPECT_EQ(Model()->FindItem("R1", Qt::CaseSensitive), nullptr);
  EXPECT_FALSE(Model()->HasPeripheralSvdFile(QString()));
}

TEST(RegisterWritePatternTest, SideEffectsChangeOnlyTheEditedBits) {
  // Cur is the value held, New the value wanted, Mask the bits being edited and Pattern what has
  // to be written. From 0x0F to 0x0B only bit 2 changes: one-to-clear writes 0x04, zero-to-clear
  // the inverse within the mask, 0x0B. From 0x05 to 0x03 bits 1 and 2 change, so the toggles write
  // 0x06 or, with zeros, 0x09.
  const struct {
    I32 Mwv;
    U64 Cur;
    U64 Mask;
    U64 New;
    U64 Pattern;
  } aCases[] = {
      {MWV_MODIFY, 0x78, 0xF0, 0xA8, 0xA0},       {MWV_ONE_TO_CLEAR, 0x0F, 0x0F, 0x0B, 0x04},
      {MWV_ONE_TO_SET, 0x01, 0x0F, 0x03, 0x02},   {MWV_ONE_TO_TOGGLE, 0x05, 0x0F, 0x03, 0x06},
      {MWV_ZERO_TO_CLEAR, 0x0F, 0x0F, 0x0B, 0x0B}, {MWV_ZERO_TO_SET, 0x01, 0x0F, 0x03, 0x0D},
      {MWV_ZERO_TO_TOGGLE, 0x05, 0x0F, 0x03, 0x09}, {MWV_CLEAR, 0x05, 0x0F, 0x00, 0x05},
  };
  for (const auto& c : aCases) {
    // The function takes the wanted value before the held one, the reverse of their order in the
    // table.
    EXPECT_EQ(REG_WritePattern(c.Mask, c.New, c.Cur, c.Mwv), c.Pattern) << c.Mwv;
    // Bits that keep their value are written so that nothing happens to them.
    const U64 Keep = REG_WritePattern(c.Mask, c.Cur, c.Cur, c.Mwv);
    // The range checks rest on the order of the MWV_ constants: the three one-to kinds must stay
    // together, and so must the three zero-to kinds. MWV_MODIFY and MWV_CLEAR fall through both
    // and are not checked here.
    if (c.Mwv >= MWV_ONE_TO_CLEAR && c.Mwv <= MWV_ONE_TO_TOGGLE) {
      EXPECT_EQ(Keep, 0u) << c.Mwv;
    } else if (c.Mwv >= MWV_ZERO_TO_CLEAR && c.Mwv <= MWV_ZERO_TO_TOGGLE) {
      EXPECT_EQ(Keep, c.Mask) << c.Mwv;
    }
  }
}

TEST_F(RegistersDataModelTest, EditsAreWrittenByCommandsWithinConstraints) {
  Model()->SetSvdFiles({Write("Dev.svd", Device(Peripheral("P", 0x20000000, R"(
    <register><name>CR</name><size>8</size><addressOffset>0</addressOffset><fields>
      <field><name>MODE</name><bitRange>[7:4]</bitRange></field>
      <field><name>LOW</name><bitRange>[3:0]</bitRange></field></fields></register>
    <register><name>SR</name><size>8</size><addressOffset>1</addressOffset><modifiedWriteValues>oneToClear</modifiedWriteValues>
      <fields><field><name>A</name><bitRange>[0:0]</bitRange></field><field><name>B</name><bitRange>[1:1]</bitRange></field>
      <field><name>C</name><bitRange>[2:2]</bitRange></field></fields></register>
    <register><name>LIM</name><size>16</size><addressOffset>2</addressOffset>
      <writeConstraint><range><minimum>1</minimum><maximum>10</maximum></range></writeConstraint></register>
    <register><name>WORD</name><size>32</size><addressOffset>4</addressOffset></register>
    <register><name>LONG</name><size>64</size><addressOffset>8</addressOffset></register>
    <register><name>ODD</name><size>24</size><addressOffset>16</addressOffset></register>)")) +
                                                    "")});
  // The bytes are little-endian and lie at the registers' offsets: CR 0x78, SR 0x07, LIM 5, WORD
  // 0x11223344. The rest of the array is zero and covers LONG at 8 and ODD at 16.
  const U8 aMem[20] = {0x78, 0x07, 5, 0, 0x44, 0x33, 0x22, 0x11};
  MEMCACHE_Write(nullptr, 0x20000000, sizeof(aMem), aMem, nullptr);
  m_Device.Connected = true;
  // Target.SetReg is recorded too, so a memory-mapped register written that way would show up in
  // the lists compared below.
  CCommandRecorder Rec({"Target.WriteU8", "Target.WriteU16", "Target.WriteU32", "Target.WriteU64", "Target.SetReg"});
  CLogTexts Log;
  // Edits the value of a register, or of its field in the given row.
  auto Edit = [&](const char* sReg, const QString& sText, int FieldRow = -1) {
    QModelIndex i = Model()->GetModelIndex(QString::fromLatin1(sReg), Qt::CaseSensitive);
    EXPECT_TRUE(i.isValid()) << sReg;
    i = FieldRow >= 0 ? Model()->index(FieldRow, 2, i) : i.siblingAtColumn(2);
    // True means that the text was accepted, not that something was written: a value outside the
    // constraint and an unchanged value give true as well.
    return Model()->setData(i, sText, Qt::EditRole);
  };
  // A 4-bit field at bit 4 of 0x78 set to 0xA (binary, the fields' format).
  EXPECT_TRUE(Edit("CR", "1010", 0));
  // One flag of a register whose bits clear on writing 1: only that bit is written.
  EXPECT_TRUE(Edit("SR", "0", 1));
  EXPECT_TRUE(Edit("WORD", "0x11223345"));
  EXPECT_TRUE(Edit("LONG", "1f"));
  // The command follows the register's size. CR goes from 0x78 to 0xA8, the lower field being
  // written back with its old 8; SR gets bit 1 alone, since a 1 written to A or C would clear them
  // too.
  EXPECT_EQ(Rec.Calls, QStringList({"Target.WriteU8 0x20000000 0xA8", "Target.WriteU8 0x20000001 0x2",
                                    "Target.WriteU32 0x20000004 0x11223345", "Target.WriteU64 0x20000008 0x1F"}));
  Rec.Calls.clear();

  // Constraint 1 to 10: 10 is written, 11 and 0 are refused with a warning.
  EXPECT_TRUE(Edit("LIM", "a"));
  EXPECT_TRUE(Edit("LIM", "b"));
  EXPECT_TRUE(Edit("LIM", "0"));
  EXPECT_EQ(Rec.Calls, QStringList({"Target.WriteU16 0x20000002 0xA"}));
  ASSERT_EQ(Log.Texts.size(), 2);
  EXPECT_TRUE(Log.Texts[0].contains("Cannot write register \"LIM\": value B does not fulfill write constraint."))
      << Log.Texts[0].toStdString();
  Rec.Calls.clear();
  Log.Texts.clear();

  // The value it holds, text that is no number, a 24-bit register: nothing written.
  EXPECT_TRUE(Edit("CR", "78"));
  EXPECT_FALSE(Edit("CR", "xyz"));
  // None of the write commands has a width of three bytes, so the number is accepted but ends in a
  // log line.
  EXPECT_TRUE(Edit("ODD", "1"));
  EXPECT_TRUE(Rec.Calls.isEmpty()) << Rec.Calls.join(", ").toStdString();
  EXPECT_EQ(Log.Texts.size(), 1);  // the 24-bit register's
}

TEST_F(RegistersDataModelTest, CoreAndNamedRegistersAreWrittenBySetReg) {
  Model()->SetSvdFiles({Write("Cpu.svd", R"(<?xml version="1.0"?><cpu><groups><group><name>Core</name><registers>
    <register><name>R13 (SP)</name><size>32</size><index>13</index></register>
    <register><name>MSTATUS</name><size>32</size><id>mstatus</id></register>
  </registers></group></groups></cpu>)")});
  // Only R13 gets a value in the cache; MSTATUS has none and is written all the same.
  SetCoreReg(13, 0x20001000);
  m_Device.Connected = true;
  CCommandRecorder Rec({"Target.SetReg"});
  EXPECT_TRUE(Model()->setData(Model()->GetModelIndex("R13", Qt::CaseSensitive).siblingAtColumn(2), "20000FF8"));
  EXPECT_TRUE(Model()->setData(Model()->GetModelIndex("MSTATUS", Qt::CaseSensitive).siblingAtColumn(2), "8"));
  // R13 is named without its bracketed part, MSTATUS by the id the file gives it.
  EXPECT_EQ(Rec.Calls, QStringList({"Target.SetReg R13 0x20000FF8", "Target.SetReg mstatus 0x8"}));
  // The group waits for its values to be read again.
  EXPECT_EQ(Model()->data(Model()->GetModelIndex("Core", Qt::CaseSensitive), ITEM_ROLE_READ_STATE).toInt(), 2);
}

}  // namespace
