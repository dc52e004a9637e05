/*
 * Feeds small description files to the SVD reader and checks the item tree it builds: names,
 * order, offsets, sizes, access rules and masks, and the lookup tables kept beside the tree. The
 * fixture writes each text to a temporary directory and reads it into one set of tables, so
 * several reads in a test add up. Items are then found by kind and name, and their children by
 * position, which makes the order of the registers in each text part of the test. Tests that
 * expect elements to be left out start capturing the log file before they read. The last ones
 * check limits: unreadable, endless, oversized and damaged input.
 */
#include "views/registers/SvdReader.h"

#include "base/FuzzBudget.h"
#include "SvdTestFiles.h"
#include "support/LogFileCapture.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// All reads through ReadDevice go into the one m_T, which also owns the items: the pointers the
// tests hold are good only while it lives and the items stay in it.
class SvdReaderTest : public ::testing::Test {
protected:
  QString Write(const QString& sName, const QByteArray& Text) { return SVDTEST_WriteFile(m_Dir, sName, Text); }
  // The name matters when a test reads more than one file, because m_T.Files is keyed by the path
  // in lower case.
  void ReadDevice(const QByteArray& Text, const QString& sName = QStringLiteral("dev.svd")) {
    SvdReadDeviceFile(&m_T, Write(sName, Text));
  }
  REG_ITEM* Peripherals() const { return m_T.Find(RIT_PERIPH_ROOT, QStringLiteral("Peripherals")); }
  // Names of the children of an item, in order.
  static QStringList Names(const REG_ITEM* pItem) {
    // pItem must not be null, and a lookup gives null for an item that is not in the tree.
    QStringList Out;
    for (const auto& p : pItem->Children) {
      Out.append(p->Name);
    }
    return Out;
  }
  // Finds the peripheral at any depth, so also inside a group, as UART[1] in SERIAL. The result is
  // null if it was left out.
  REG_ITEM* Peripheral(const QString& sName) const { return m_T.Find(RIT_PERIPHERAL, sName); }

  QTemporaryDir m_Dir;
  REG_TABLES m_T;
};

// Size 32 and read-write are the defaults for a register when neither it nor its base or cluster
// says otherwise; the expectations for LONE and LOOPA below rest on them.
QByteArray Device(const QByteArray& Peripherals) {
  return "<?xml version=\"1.0\"?>\n<device><name>Invented</name><size>32</size><access>read-write</access>"
         "<peripherals>" +
         Peripherals + "</peripherals></device>";
}

TEST(SvdNumberTest, ScaledNumbersAndBasePrefixes) {
  // The prefix gives the base: 0x hex, # binary, a leading 0 octal, so 010 is 8. K, M and T scale
  // by powers of 1000 in either case: 0x10K is 16 * 1000. Values up to 2^64 - 1 are taken and one
  // more is refused; 20000000000T overflows only by its scaling, to 2 * 10^22. A prefix without
  // digits, as in 0x, is no number.
  const struct {
    const char* sText;
    bool Ok;
    U64 Value;
  } aCases[] = {{"0x10K", true, 16000}, {"#101", true, 5},     {"010", true, 8},          {"+4", true, 4},
                {"2m", true, 2000000},  {" 12 ", true, 12},    {"abc", false, 0},         {"", false, 0},
                {"#12", false, 0},      {"#1x0", false, 0},    {"20000000000T", false, 0},
                {"0", true, 0},         {"0x", false, 0},      {"0XfF", true, 255},       {"077", true, 63},
                {"18446744073709551615", true, ~0ull},         {"18446744073709551616", false, 0},
                {"0xFFFFFFFFFFFFFFFF", true, ~0ull},           {"0x10000000000000000", false, 0},
                {"9999999999999999999", true, 9999999999999999999ull}};
  for (const auto& c : aCases) {
    // The text form, and the UTF-8 form the reader takes from the file.
    for (int Form = 0; Form < 2; Form++) {
      U64 v = 0;
      // The second form takes a length, as text inside a file has no terminator of its own.
      const bool Ok = Form == 0 ? SvdParseNumber(QString::fromLatin1(c.sText), &v)
                                : SvdParseNumber(c.sText, strlen(c.sText), &v);
      EXPECT_EQ(Ok, c.Ok) << c.sText << " form " << Form;
      // What v holds after a failure is left open; only the return value counts then.
      if (c.Ok) {
        EXPECT_EQ(v, c.Value) << c.sText << " form " << Form;
      }
    }
  }
}

TEST_F(SvdReaderTest, RegisterArraysNameElementsFromDimIndex) {
  // Four ways an array can be named: a range 1-4, a list that is too short for its three elements,
  // a step of 0, and no dimIndex at all.
  ReadDevice(Device(R"(
    <peripheral><name>TIMA</name><baseAddress>0x40000000</baseAddress><registers>
      <register><dim>4</dim><dimIncrement>4</dimIncrement><dimIndex>1-4</dimIndex>
        <name>CC%s</name><displayName>Capture %s</displayName><addressOffset>0x20</addressOffset></register>
      <register><dim>3</dim><dimIncrement>8</dimIncrement><dimIndex>A,B</dimIndex>
        <name>OUT%s</name><addressOffset>0x40</addressOffset></register>
      <register><dim>4</dim><dimIncrement>0</dimIncrement><name>ZERO%s</name></register>
      <register><dim>4</dim><dimIncrement>2000</dimIncrement><name>WIDE%s</name></register>
    </registers></peripheral>)"));
  const REG_ITEM* p = Peripheral(QStringLiteral("TIMA"));
  ASSERT_TRUE(p);
  // The list A,B has no third name, so the last element takes its number, OUT2. A step of 0 would
  // put the elements on top of each other; ZERO%s stays one register with its placeholder
  // unreplaced.
  ASSERT_EQ(Names(p), QStringList({"CC1", "CC2", "CC3", "CC4", "OUTA", "OUTB", "OUT2", "ZERO%s", "WIDE0", "WIDE1",
                                    "WIDE2", "WIDE3"}));
  EXPECT_EQ(p->BaseAddress, 0x40000000u);
  // Element n lies at the offset plus n steps: CC4 is the fourth, 0x20 + 3 * 4 = 0x2C. The
  // placeholder in its display name is replaced by the same index, 4.
  EXPECT_EQ(p->Children[3]->AddressOffset, 0x2Cu);
  EXPECT_EQ(p->Children[3]->DisplayName(), QStringLiteral("Capture 4"));
  // OUT2 is at 0x40 + 2 * 8 = 0x50.
  EXPECT_EQ(p->Children[6]->AddressOffset, 0x50u);
  EXPECT_TRUE(m_T.Find(RIT_REGISTER, QStringLiteral("OUTB")));
  // Any step but 0 expands.
  EXPECT_EQ(p->Children[11]->AddressOffset, 6000u);
}

TEST_F(SvdReaderTest, ClusterArraysAddOffsetAndElementSuffix) {
  ReadDevice(Device(R"(
    <peripheral><name>DMA</name><registers>
      <register><name>CTRL</name><addressOffset>0</addressOffset></register>
      <cluster><dim>3</dim><dimIncrement>0x10</dimIncrement><name>CH[%s]</name><addressOffset>0x100</addressOffset>
        <register><name>SRC</name><addressOffset>0</addressOffset></register>
        <register><name>DST</name><addressOffset>4</addressOffset></register>
      </cluster>
    </registers></peripheral>)"));
  const REG_ITEM* p = Peripheral(QStringLiteral("DMA"));
  ASSERT_TRUE(p);
  // A cluster gets no item of its own: its registers go straight under the peripheral, one whole
  // element after the other, and the element number is added to their names to tell them apart.
  EXPECT_EQ(Names(p), QStringList({"CTRL", "SRC_0", "DST_0", "SRC_1", "DST_1", "SRC_2", "DST_2"}));
  EXPECT_EQ(p->Children[1]->AddressOffset, 0x100u);
  // DST_1 adds up three parts: the cluster's 0x100, one step of 0x10 and its own offset 4.
  EXPECT_EQ(p->Children[4]->AddressOffset, 0x114u);
  EXPECT_EQ(p->Children[5]->AddressOffset, 0x120u);
}

TEST_F(SvdReaderTest, FieldBitRangesArraysAndBadRanges) {
  ReadDevice(Device(R"(
    <peripheral><name>GPIO</name><registers>
      <register><name>CFG</name><size>32</size><access>read-only</access>
        <readAction>clear</readAction><modifiedWriteValues>oneToClear</modifiedWriteValues><fields>
        <field><name>MODE</name><bitRange>[7:4]</bitRange></field>
        <field><name>PULL</name><lsb>1</lsb><msb>3</msb><access>rw</access></field>
        <field><name>BIT</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
        <field><name>WIDE</name><bitOffset>0</bitOffset><bitWidth>65</bitWidth></field>
        <field><name>OVER</name><bitOffset>60</bitOffset><bitWidth>8</bitWidth></field>
        <field><name>NONE</name></field>
        <field><dim>4</dim><dimIncrement>2</dimIncrement><name>P%s</name><bitOffset>8</bitOffset><bitWidth>1</bitWidth></field>
      </fields></register>
    </registers></peripheral>)"));
  const REG_ITEM* pPeriph = Peripheral(QStringLiteral("GPIO"));
  ASSERT_TRUE(pPeriph);
  const REG_ITEM* pReg = pPeriph->Children.at(0).get();
  // WIDE, OVER and NONE are missing: 65 bits are more than an item's 64-bit mask can hold, bits 60
  // to 67 pass its end, and a field without a range has no place. The other fields of the register
  // are kept.
  EXPECT_EQ(Names(pReg), QStringList({"MODE", "PULL", "BIT", "P0", "P1", "P2", "P3"}));
  const struct {
    int Child;
    U8 Offset;
    U8 Width;
    U64 Mask;
  } aCases[] = {{0, 4, 4, 0xF0}, {1, 1, 3, 0xE}, {2, 0, 1, 1}, {3, 8, 1, 0x100}, {6, 14, 1, 0x4000}};
  for (const auto& c : aCases) {
    const REG_ITEM* f = pReg->Children.at(static_cast<size_t>(c.Child)).get();
    EXPECT_EQ(f->BitOffset, c.Offset) << f->Name.toStdString();
    EXPECT_EQ(f->BitWidth, c.Width) << f->Name.toStdString();
    EXPECT_EQ(f->Mask, c.Mask) << f->Name.toStdString();
  }
  // Fields inherit the register's access rules unless they name their own.
  EXPECT_EQ(pReg->Children[0]->Access, AT_READ_ONLY);
  // PULL names its own access, in the short form rw, and so does not follow the read-only
  // register.
  EXPECT_EQ(pReg->Children[1]->Access, AT_READ_WRITE);
  EXPECT_EQ(pReg->Children[0]->ReadAction, RA_CLEAR);
  EXPECT_EQ(pReg->Children[0]->ModifiedWriteValues, MWV_ONE_TO_CLEAR);
  // The register's field span runs from the lowest to the highest bit any field uses, here 0 to
  // 14. Bits 9, 11 and 13 belong to no field, yet the mask of 0x7FFF includes them.
  EXPECT_EQ(pReg->FieldLowBit, 0);
  EXPECT_EQ(pReg->FieldWidth, 15);
  EXPECT_EQ(pReg->FieldMask, 0x7FFFu);
}

TEST_F(SvdReaderTest, EnumeratedValuesAndWriteConstraints) {
  ReadDevice(Device(R"(
    <peripheral><name>UART</name><registers>
      <register><name>BAUD</name><size>16</size>
        <writeConstraint><range><minimum>1</minimum><maximum>10</maximum></range></writeConstraint></register>
      <register><name>CR</name><size>8</size><fields>
        <field><name>SPEED</name><bitOffset>0</bitOffset><bitWidth>2</bitWidth>
          <writeConstraint><useEnumeratedValues>1</useEnumeratedValues></writeConstraint>
          <enumeratedValues>
            <enumeratedValue><name>SLOW</name><description>Slow   clock
              rate</description><value>0</value></enumeratedValue>
            <enumeratedValue><name>FAST</name><value>2</value></enumeratedValue>
            <enumeratedValue><name>TURBO</name></enumeratedValue>
          </enumeratedValues></field>
      </fields></register>
      <register><name>DR</name><size>8</size></register>
    </registers></peripheral>)"));
  const REG_ITEM* p = Peripheral(QStringLiteral("UART"));
  ASSERT_TRUE(p);
  const REG_ITEM* pBaud = p->Children[0].get();
  EXPECT_EQ(pBaud->WriteConstraint.Minimum, 1u);
  EXPECT_EQ(pBaud->WriteConstraint.Maximum, 10u);
  // DR states no constraint, so its maximum is the largest value that its 8 bits hold.
  EXPECT_EQ(p->Children[2]->WriteConstraint.Maximum, 0xFFu);
  const REG_ITEM* pSpeed = p->Children[1]->Children.at(0).get();
  EXPECT_EQ(pSpeed->WriteConstraint.UseEnumeratedValues, 1);
  // EnumValues is keyed by value. TURBO has no number and takes the 2 of FAST, so three entries in
  // the file leave two in the map.
  ASSERT_EQ(pSpeed->EnumValues.size(), 2);
  // Runs of spaces and the line break inside a description shrink to one space.
  EXPECT_EQ(pSpeed->EnumValues.value(0).Description, QStringLiteral("Slow clock rate"));
  // A value without its own number takes the one before it and replaces it.
  EXPECT_EQ(pSpeed->EnumValues.value(2).Name, QStringLiteral("TURBO"));
}

TEST_F(SvdReaderTest, DerivedPeripheralsWithAndWithoutRegisters) {
  // SPI0 stands last, after the peripherals that derive from it, so a base must be found wherever
  // it is in the file.
  ReadDevice(Device(R"(
    <peripheral derivedFrom="NOSUCH"><name>LOST</name></peripheral>
    <peripheral derivedFrom="SPI0"><name>SPI1</name><baseAddress>0x40011000</baseAddress></peripheral>
    <peripheral derivedFrom="SPI0"><name>SPI2</name><baseAddress>0x40012000</baseAddress>
      <registers><register><name>OWN</name></register></registers></peripheral>
    <peripheral><name>SPI0</name><baseAddress>0x40010000</baseAddress><description>Serial port</description>
      <registers><register><name>CR</name></register><register><name>SR</name></register></registers></peripheral>)"));
  // LOST is left out because its base does not exist. SPI0 comes first although the file has it
  // last.
  EXPECT_EQ(Names(Peripherals()), QStringList({"SPI0", "SPI1", "SPI2"}));
  const REG_ITEM* p1 = Peripheral(QStringLiteral("SPI1"));
  ASSERT_TRUE(p1);
  // Without registers of its own SPI1 takes those of its base, but keeps its own address.
  EXPECT_EQ(Names(p1), QStringList({"CR", "SR"}));
  EXPECT_EQ(p1->BaseAddress, 0x40011000u);
  EXPECT_EQ(p1->Description, QStringLiteral("Serial port"));
  // The registers are copies that belong to SPI1; a parent pointer still leading to SPI0 would
  // give them the wrong base address.
  EXPECT_EQ(p1->Children[0]->pParent, p1);
  // A register block of its own replaces the base's registers instead of adding to them.
  EXPECT_EQ(Names(Peripheral(QStringLiteral("SPI2"))), QStringList({"OWN"}));
  EXPECT_FALSE(Peripheral(QStringLiteral("LOST")));
}

// A derived register, cluster or field starts as its base (a plain name within its scope,
// or a path of names from a peripheral, also one read later) and its own elements replace
// the base's; a base that is missing, or one that leads back to the element, is left out
// with a line in the log file.
TEST_F(SvdReaderTest, DerivedRegistersClustersAndFieldsStartAsTheirBase) {
  TestSupport::LogFileCapture Log;
  // USER stands before TIM, so its paths name things that are not read yet when the reader reaches
  // them. LOOPA and LOOPB name each other, and CH1 repeats CH0 at another offset.
  ReadDevice(Device(R"(
    <peripheral><name>USER</name><baseAddress>0x40001000</baseAddress><registers>
      <register derivedFrom="TIM.CR"><name>UCR</name><addressOffset>0</addressOffset></register>
      <register derivedFrom="TIM.CH0.CFG"><name>UCFG</name><addressOffset>4</addressOffset></register>
      <register><name>USR</name><addressOffset>8</addressOffset><fields>
        <field derivedFrom="TIM.SR.FLAG0"><name>UF</name><bitOffset>3</bitOffset></field></fields></register>
    </registers></peripheral>
    <peripheral><name>TIM</name><baseAddress>0x40000000</baseAddress><registers>
      <register><name>CR</name><addressOffset>0</addressOffset><size>16</size><access>read-only</access><fields>
        <field><name>EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
        <field><name>MODE</name><bitOffset>4</bitOffset><bitWidth>3</bitWidth></field></fields></register>
      <register derivedFrom="CR"><name>CR2</name><addressOffset>4</addressOffset></register>
      <register derivedFrom="CR"><name>CR3</name><addressOffset>8</addressOffset><size>32</size><fields>
        <field><name>ALL</name><bitOffset>0</bitOffset><bitWidth>32</bitWidth></field></fields></register>
      <register><name>SR</name><addressOffset>0xC</addressOffset><fields>
        <field><name>FLAG0</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth><access>read-only</access></field>
        <field derivedFrom="FLAG0"><name>FLAG1</name><bitOffset>1</bitOffset></field>
        <field derivedFrom="FLAG0"><name>NIBBLE</name><lsb>4</lsb><msb>7</msb></field></fields></register>
      <register derivedFrom="NOSUCH"><name>LONE</name><addressOffset>0x10</addressOffset></register>
      <register derivedFrom="LOOPB"><name>LOOPA</name><addressOffset>0x14</addressOffset></register>
      <register derivedFrom="LOOPA"><name>LOOPB</name><addressOffset>0x18</addressOffset></register>
      <cluster><name>CH0</name><addressOffset>0x100</addressOffset>
        <register><name>CFG</name><addressOffset>0</addressOffset><size>8</size><fields>
          <field><name>ON</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field></fields></register>
        <register derivedFrom="CFG"><name>CFG2</name><addressOffset>1</addressOffset></register></cluster>
      <cluster derivedFrom="CH0"><name>CH1</name><addressOffset>0x200</addressOffset></cluster>
    </registers></peripheral>)"));
  const REG_ITEM* pTim = Peripheral(QStringLiteral("TIM"));
  ASSERT_TRUE(pTim);
  // Clusters without a dim add no suffix to their registers, so CFG and CFG2 appear twice, once
  // for CH0 and once for CH1. The table below therefore goes by position and not by name.
  EXPECT_EQ(Names(pTim), QStringList({"CR", "CR2", "CR3", "SR", "LONE", "LOOPA", "LOOPB", "CFG", "CFG2", "CFG",
                                      "CFG2"}));
  // CR2 takes size, access and fields from CR; CR3 states its own size and fields and still gets
  // the access. LONE and LOOPA have no usable base and stay in the tree with the device defaults
  // and no fields. CFG2 lies at 0x100 + 1 in CH0 and at 0x200 + 1 in CH1.
  const struct {
    size_t Child;
    U64 Offset;
    U64 Size;
    I32 Access;
    const char* sFields;
  } aRegs[] = {{1, 4, 16, AT_READ_ONLY, "EN,MODE"},  {2, 8, 32, AT_READ_ONLY, "ALL"},  {4, 0x10, 32, AT_READ_WRITE, ""},
               {5, 0x14, 32, AT_READ_WRITE, ""},     {8, 0x101, 8, AT_READ_WRITE, "ON"}, {9, 0x200, 8, AT_READ_WRITE, "ON"},
               {10, 0x201, 8, AT_READ_WRITE, "ON"}};
  for (const auto& r : aRegs) {
    const REG_ITEM* p = pTim->Children.at(r.Child).get();
    EXPECT_EQ(p->AddressOffset, r.Offset) << p->Name.toStdString();
    EXPECT_EQ(p->Size, r.Size) << p->Name.toStdString();
    EXPECT_EQ(p->Access, r.Access) << p->Name.toStdString();
    EXPECT_EQ(Names(p).join(','), QLatin1String(r.sFields)) << p->Name.toStdString();
  }
  // Derived fields: FLAG1 is 1 bit wide at its own offset, NIBBLE's own range replaces FLAG0's.
  const REG_ITEM* pSr = pTim->Children[3].get();
  ASSERT_EQ(Names(pSr), QStringList({"FLAG0", "FLAG1", "NIBBLE"}));
  // One bit wide as FLAG0 is, but at its own offset 1: mask 0x2. The read-only access comes from
  // FLAG0 as well, as the register has none.
  EXPECT_EQ(pSr->Children[1]->Mask, 0x2u);
  EXPECT_EQ(pSr->Children[1]->Access, AT_READ_ONLY);
  EXPECT_EQ(pSr->Children[2]->Mask, 0xF0u);
  // Paths from another peripheral, read before the peripheral they name.
  const REG_ITEM* pUser = Peripheral(QStringLiteral("USER"));
  ASSERT_TRUE(pUser);
  ASSERT_EQ(Names(pUser), QStringList({"UCR", "UCFG", "USR"}));
  EXPECT_EQ(Names(pUser->Children[0].get()), QStringList({"EN", "MODE"}));
  EXPECT_EQ(pUser->Children[0]->Size, 16u);
  EXPECT_EQ(Names(pUser->Children[1].get()), QStringList({"ON"}));
  ASSERT_EQ(Names(pUser->Children[2].get()), QStringList({"UF"}));
  // UF has only an offset of its own, 3; the width of 1 is taken from FLAG0 in the other
  // peripheral, which makes the mask 0x8.
  EXPECT_EQ(pUser->Children[2]->Children[0]->Mask, 0x8u);
  // One line each in the log file.
  const QStringList Lines = Log.Texts();
  // Both members of the loop are reported, each from its own side.
  for (const char* sLine : {R"(register "LONE" derives from "NOSUCH", which is not found)",
                            R"(register "LOOPA" derives from "LOOPB", which derives from it)",
                            R"(register "LOOPB" derives from "LOOPA", which derives from it)"}) {
    EXPECT_EQ(Lines.filter(QLatin1String(sLine)).size(), 1) << sLine << "\n" << Lines.join('\n').toStdString();
  }
  // The line also gives the path of the file, so that a user can tell which one to look at.
  // value(0) gives an empty string when no line matched, and the check then fails without an index
  // error.
  EXPECT_TRUE(Lines.filter(QStringLiteral("LONE")).value(0).contains(m_Dir.filePath(QStringLiteral("dev.svd"))));
}

// Peripheral arrays (named from dimIndex and without it), a cluster array 0x1000 apart whose
// size and access reach its registers, an array of 5,552 elements; arrays whose last element
// would pass the end of the address space are left out with a line in the log file.
TEST_F(SvdReaderTest, ArraysOfPeripheralsClustersAndRegistersOfAnyStep) {
  TestSupport::LogFileCapture Log;
  // The limit is that of 32-bit addresses. The second WRAP element would be at 0x0C000000 +
  // 0xF8000000 = 0x104000000, so the peripheral's base counts too; the last HIGH element would be
  // at 0x20000000 + 15 * 0x10000000 = 0x110000000.
  ReadDevice(Device(R"(
    <peripheral><dim>3</dim><dimIncrement>0x400</dimIncrement><dimIndex>A,B,C</dimIndex><name>PORT%s</name>
      <baseAddress>0x40010000</baseAddress><registers><register><name>ODR</name><addressOffset>0x14</addressOffset>
      </register></registers></peripheral>
    <peripheral><dim>2</dim><dimIncrement>0x1000</dimIncrement><name>UART[%s]</name><groupName>SERIAL</groupName>
      <baseAddress>0x40020000</baseAddress><registers><register><name>DR</name></register></registers></peripheral>
    <peripheral><name>PLIC</name><baseAddress>0x0C000000</baseAddress><registers>
      <register><dim>5552</dim><dimIncrement>4</dimIncrement><name>SRC%s</name><addressOffset>0x10000</addressOffset></register>
      <register><dim>2</dim><dimIncrement>0xF8000000</dimIncrement><name>WRAP%s</name></register>
      <cluster><dim>4</dim><dimIncrement>0x1000</dimIncrement><name>targets[%s]</name><addressOffset>0x200000</addressOffset>
        <size>64</size><access>read-only</access>
        <register><name>threshold</name><addressOffset>0</addressOffset></register>
        <register><name>claim</name><addressOffset>8</addressOffset><size>32</size></register></cluster>
    </registers></peripheral>
    <peripheral><dim>16</dim><dimIncrement>0x10000000</dimIncrement><name>HIGH%s</name><baseAddress>0x20000000</baseAddress>
      </peripheral>)"));
  // HIGH is missing as a whole, not cut down to the elements that would fit. The group comes first
  // and the PORT array last, although the array opens the file.
  EXPECT_EQ(Names(Peripherals()), QStringList({"SERIAL", "PLIC", "PORTA", "PORTB", "PORTC"}));
  EXPECT_EQ(Names(Peripherals()->Children[0].get()), QStringList({"UART[0]", "UART[1]"}));
  const struct {
    const char* sName;
    U64 BaseAddress;
  } aPeriphs[] = {{"PORTA", 0x40010000}, {"PORTB", 0x40010400}, {"PORTC", 0x40010800}, {"UART[1]", 0x40021000}};
  for (const auto& c : aPeriphs) {
    const REG_ITEM* p = Peripheral(QLatin1String(c.sName));
    ASSERT_TRUE(p) << c.sName;
    EXPECT_EQ(p->BaseAddress, c.BaseAddress) << c.sName;
    ASSERT_EQ(p->Children.size(), 1u) << c.sName;
  }
  const REG_ITEM* pPlic = Peripheral(QStringLiteral("PLIC"));
  ASSERT_TRUE(pPlic);
  // 5,552 elements of SRC and 4 cluster elements of 2 registers each; WRAP adds nothing.
  ASSERT_EQ(pPlic->Children.size(), 5552u + 8u);
  EXPECT_EQ(pPlic->Children[5551]->Name, QStringLiteral("SRC5551"));
  EXPECT_EQ(pPlic->Children[5551]->AddressOffset, 0x10000u + 4u * 5551u);
  const REG_ITEM* pLast = pPlic->Children.back().get();
  EXPECT_EQ(pLast->Name, QStringLiteral("claim_3"));
  // Cluster offset, three steps and the register's own offset: 0x200000 + 0x3000 + 8.
  EXPECT_EQ(pLast->AddressOffset, 0x203008u);
  // claim states its own size, which goes before the cluster's 64.
  EXPECT_EQ(pLast->Size, 32u);
  // Each cluster element has two registers, so element 3 starts 6 places after the last SRC.
  // threshold states neither size nor access and gets both from the cluster.
  const REG_ITEM* pThreshold = pPlic->Children[5552 + 6].get();
  EXPECT_EQ(pThreshold->Name, QStringLiteral("threshold_3"));
  EXPECT_EQ(pThreshold->AddressOffset, 0x203000u);
  EXPECT_EQ(pThreshold->Size, 64u);
  EXPECT_EQ(pThreshold->Access, AT_READ_ONLY);
  const QStringList Lines = Log.Texts();
  for (const char* sLine : {R"(array "WRAP%s" of 2 elements 4160749568 apart passes the end of the address space)",
                            R"(array "HIGH%s" of 16 elements 268435456 apart passes the end of the address space)"}) {
    EXPECT_EQ(Lines.filter(QLatin1String(sLine)).size(), 1) << sLine << "\n" << Lines.join('\n').toStdString();
  }
}

// A peripheral with several register blocks has the registers of each, in document order.
TEST_F(SvdReaderTest, EveryRegisterBlockOfAPeripheralIsRead) {
  ReadDevice(Device(R"(
    <peripheral><name>SCS</name><baseAddress>0xE000E000</baseAddress>
      <registers><register><name>ICTR</name><addressOffset>4</addressOffset><size>8</size></register></registers>
      <registers><register><name>CPUID</name><addressOffset>0xD00</addressOffset></register>
        <register derivedFrom="ICTR"><name>ACTLR</name><addressOffset>8</addressOffset></register></registers>
    </peripheral>)"));
  const REG_ITEM* p = Peripheral(QStringLiteral("SCS"));
  ASSERT_TRUE(p);
  ASSERT_EQ(Names(p), QStringList({"ICTR", "CPUID", "ACTLR"}));
  // ACTLR is in the second block and its base ICTR in the first, so a plain name is looked up
  // across the blocks. The size of 8 can only come from ICTR, the device's being 32.
  EXPECT_EQ(p->Children[2]->Size, 8u);
}

TEST_F(SvdReaderTest, PeripheralGroupsAcrossFilesAndOneMemberGroupsDissolve) {
  ReadDevice(Device(R"(
    <peripheral><name>TIM2</name><groupName>TIM</groupName></peripheral>
    <peripheral><name>TIM1</name><groupName>TIM</groupName></peripheral>
    <peripheral><name>ADC</name><groupName>ANALOG</groupName></peripheral>
    <peripheral><name>CRC</name></peripheral>
    <peripheral><name></name></peripheral>)"),
             QStringLiteral("a.svd"));
  // TIM has two members and stays a group. ANALOG would hold ADC alone, so ADC goes directly under
  // the root, and the peripheral with the empty name is left out.
  EXPECT_EQ(Names(Peripherals()), QStringList({"TIM", "ADC", "CRC"}));
  EXPECT_EQ(Names(Peripherals()->Children[0].get()), QStringList({"TIM2", "TIM1"}));
  EXPECT_FALSE(m_T.Find(RIT_PERIPH_GROUP, QStringLiteral("ANALOG")));
  // The second file goes into the same tables: TIM3 joins the group that the first file made, and
  // an ADC that is already there must not appear twice.
  ReadDevice(Device(R"(<peripheral><name>TIM3</name><groupName>TIM</groupName></peripheral>
                       <peripheral><name>ADC</name><description>second</description></peripheral>)"),
             QStringLiteral("B.svd"));
  EXPECT_EQ(Names(Peripherals()), QStringList({"TIM", "ADC", "CRC"}));
  EXPECT_EQ(Names(Peripherals()->Children[0].get()), QStringList({"TIM2", "TIM1", "TIM3"}));
  // Of two peripherals with the same name the later file's description is the one found, at the
  // old position.
  EXPECT_EQ(Peripherals()->Children[1]->Description, QStringLiteral("second"));
  // Files maps a path in lower case to a number, 0 for the first file and 1 for the second; -1
  // stands for a path that is not there. The file was written as B.svd and is found as b.svd.
  EXPECT_EQ(m_T.Files.value(m_Dir.filePath(QStringLiteral("b.svd")).toLower(), -1), 1);
  EXPECT_EQ(m_T.TopItems.size(), 1u);
}

TEST_F(SvdReaderTest, CpuFileFillsGroupsAndTheCoreRegisterIndex) {
  const QString sPath = Write(QStringLiteral("cpu.svd"), R"(<cpu><name>Core</name><groups>
    <group><name>Core</name><registers>
      <register><name>R13</name><aliasName>SP</aliasName><size>32</size><index>13</index></register>
      <register><name>PRIMASK</name><groupName>Special</groupName><index>0x14</index></register>
      <register><name>CONTROL</name><id>control</id><index>20</index></register>
      <register><name>BAD</name><index>0x100000000</index></register>
    </registers></group>
    <group derivedFrom="Core"><name>Skipped</name></group>
    <group><name>Mode</name><iscpumodeitem>1</iscpumodeitem></group>
  </groups></cpu>)");
  // The device reader must add nothing for a file with a cpu root; otherwise the tree would have a
  // second top item and the file's number below would not be 0.
  SvdReadDeviceFile(&m_T, sPath);  // offered to both readers, as the model does
  SvdReadCpuFile(&m_T, sPath);
  ASSERT_EQ(m_T.TopItems.size(), 1u);
  const REG_ITEM* pCpu = m_T.TopItems[0].get();
  EXPECT_EQ(pCpu->Description, QStringLiteral("CPU Registers"));
  // A derived group is left out in a CPU file, hence no Skipped.
  EXPECT_EQ(Names(pCpu), QStringList({"Core", "Mode"}));
  EXPECT_TRUE(pCpu->Children[1]->IsCpuModeItem);
  // Special is a folder made from the groupName of PRIMASK and stands where that register stood in
  // the file.
  EXPECT_EQ(Names(pCpu->Children[0].get()), QStringList({"R13", "Special", "CONTROL", "BAD"}));
  // CoreRegs can hold several registers for one index, so the count is checked along with the
  // entry.
  ASSERT_EQ(m_T.CoreRegs.values(13).size(), 1);
  EXPECT_EQ(m_T.CoreRegs.value(13)->AliasName(), QStringLiteral("SP"));
  // 0x14 is 20, the index CONTROL names as well. A register with an id is not entered by index, so
  // PRIMASK is alone there.
  EXPECT_EQ(m_T.CoreRegs.value(20)->Name, QStringLiteral("PRIMASK"));  // CONTROL has an id
  EXPECT_EQ(m_T.CoreRegs.values(20).size(), 1);
  // 0x100000000 needs 33 bits and is not taken as an index; the register is kept and is found
  // under 0.
  EXPECT_EQ(m_T.CoreRegs.value(0)->Name, QStringLiteral("BAD"));
  EXPECT_EQ(m_T.Files.value(sPath.toLower(), -1), 0);
}

TEST_F(SvdReaderTest, PluginCpuFilesLoad) {
  for (const char* sFile : {"CortexM0.svd", "CortexM.svd", "CortexM_FPU.svd", "RISCV32.svd", "RISCV64.svd"}) {
    // Fresh tables for each file, so that one which adds nothing is not hidden by the files read
    // before it.
    REG_TABLES T;
    SvdReadCpuFile(&T, TestSupport::DataDir() + QStringLiteral("/../../platform/coreplugins/") + QLatin1String(sFile));
    ASSERT_EQ(T.TopItems.size(), 1u) << sFile;
    EXPECT_FALSE(T.TopItems[0]->Children.empty()) << sFile;
    EXPECT_FALSE(T.CoreRegs.isEmpty()) << sFile;
  }
}

TEST_F(SvdReaderTest, UnreadableFilesLeaveTheTreeEmpty) {
  // No peripherals at all, XML that breaks off, another root element and a path that does not
  // exist. They share the same tables, so one check at the end covers the four.
  ReadDevice("<device/>", QStringLiteral("tiny.svd"));
  ReadDevice("<device><peripherals><peripheral>", QStringLiteral("broken.svd"));
  ReadDevice("<board><peripherals/></board>", QStringLiteral("board.svd"));
  SvdReadDeviceFile(&m_T, m_Dir.filePath(QStringLiteral("missing.svd")));
  EXPECT_TRUE(m_T.TopItems.empty());
  // A file that gave nothing is not recorded as loaded either.
  EXPECT_TRUE(m_T.Files.isEmpty());
}

// Huge arrays, deeply nested clusters and derivation loops end quickly
// with a bounded tree.
TEST_F(SvdReaderTest, HostileFilesAreBounded) {
  TestSupport::LogFileCapture Log;
  QByteArray Nested;
  // Forty levels of 1000 elements each would multiply to 10^120 registers if nothing stopped the
  // expansion.
  for (int i = 0; i < 40; i++) {
    Nested += "<cluster><dim>1000</dim><dimIncrement>4</dimIncrement><name>C%s</name><addressOffset>0</addressOffset>";
  }
  Nested += "<register><name>DEEP</name></register>";
  for (int i = 0; i < 40; i++) {
    Nested += "</cluster>";
  }
  ReadDevice(Device(R"(
    <peripheral derivedFrom="LOOPB"><name>LOOPA</name></peripheral>
    <peripheral derivedFrom="LOOPA"><name>LOOPB</name></peripheral>
    <peripheral><name>BIG</name><registers>
      <register><dim>4000000000</dim><dimIncrement>4</dimIncrement><dimIndex>0-4000000000</dimIndex><name>R%s</name></register>
      <cluster derivedFrom="C1"><name>C0</name><register derivedFrom="C1.X"><name>X</name></register></cluster>
      <cluster derivedFrom="C0"><name>C1</name></cluster>
    </registers></peripheral>
    <peripheral><name>NEST</name><registers>)" +
                    Nested + "</registers></peripheral>"));
  const REG_ITEM* pBig = Peripheral(QStringLiteral("BIG"));
  // The loop among the clusters costs neither of them its registers, unlike the loop of the
  // peripherals LOOPA and LOOPB, which are left out.
  ASSERT_TRUE(pBig);
  // Clusters that derive from each other are read once each.
  EXPECT_EQ(Names(pBig), QStringList({"X", "X"}));
  // The array is dropped whole with one log line, not cut to the limit: no R register is in the
  // names above.
  EXPECT_EQ(Log.Texts().filter(QStringLiteral(R"(array "R%s" has 4000000000 elements, more than 65536)")).size(), 1)
      << Log.Texts().join('\n').toStdString();
  EXPECT_FALSE(Peripheral(QStringLiteral("LOOPA")));
  // How much of the nested clusters is kept is left open; only the upper bound is a rule.
  EXPECT_LE(m_T.NumItems, SVD_MAX_ITEMS);
}

// One file adds at most a million items; the next file is read as usual.
TEST_F(SvdReaderTest, AFileAddsAtMostAMillionItems) {
  // 62,000 registers of 16 fields each: 1,054,000 items.
  QByteArray Fields;
  // Sixteen one-bit fields at bits 0 to 15, so a register with its fields counts as 17 items.
  for (int i = 0; i < 16; i++) {
    Fields += "<field><name>F" + QByteArray::number(i) + "</name><bitOffset>" + QByteArray::number(i) +
              "</bitOffset><bitWidth>1</bitWidth></field>";
  }
  ReadDevice(Device("<peripheral><name>HUGE</name><registers><register><dim>62000</dim><dimIncrement>4</dimIncrement>"
                    "<name>R%s</name><fields>" +
                    Fields + "</fields></register></registers></peripheral>"),
             QStringLiteral("huge.svd"));
  const U64 NumHuge = m_T.NumItems;
  EXPECT_LE(NumHuge, SVD_MAX_FILE_ITEMS);
  // The reader may stop before a register that no longer fits whole, which leaves at most 16
  // places unused. A larger gap would mean that it gave up too early.
  EXPECT_GT(NumHuge, SVD_MAX_FILE_ITEMS - 17);
  // The tables already hold almost a million items, so this read adds something only if the limit
  // is counted for each file and not for the whole tree.
  ReadDevice(Device("<peripheral><name>SMALL</name><registers><register><name>CR</name></register>"
                    "</registers></peripheral>"),
             QStringLiteral("small.svd"));
  const REG_ITEM* pSmall = Peripheral(QStringLiteral("SMALL"));
  ASSERT_TRUE(pSmall);
  EXPECT_EQ(Names(pSmall), QStringList({"CR"}));
}

// Damaged copies of a valid file never crash the reader: a short run by
// default, longer under the sanitizers with TAVRO_FUZZ_MS.
TEST_F(SvdReaderTest, MutatedFilesReadWithoutCrashing) {
  // Small but varied: arrays of registers, fields and clusters, a cluster without a name, groups
  // on both levels and a derived peripheral, so that random changes reach many paths of the
  // reader.
  const QByteArray Base = Device(R"(
    <peripheral><name>P0</name><groupName>G</groupName><registers>
      <register><dim>2</dim><dimIncrement>4</dimIncrement><name>R%s</name><fields>
        <field><dim>2</dim><dimIncrement>1</dimIncrement><name>F%s</name><bitRange>[1:0]</bitRange></field>
      </fields></register>
      <cluster><dim>2</dim><dimIncrement>8</dimIncrement><addressOffset>16</addressOffset>
        <register><name>C</name><groupName>G</groupName></register></cluster>
    </registers></peripheral>
    <peripheral derivedFrom="P0"><name>P1</name><groupName>G</groupName></peripheral>)");
  // The fixed seed gives the same sequence of changes in each run of the test, so a failure can be
  // repeated.
  QRandomGenerator Rng(44);
  // Characters that mean something in the format: tag brackets, number prefixes, range signs, the
  // array placeholder and a scale letter. They change the structure more often than random bytes
  // would.
  const QByteArray Alphabet("<>/0x9#:-[]%sK ");
  CFuzzBudget Budget(1500, 300);
  while (Budget.Next()) {
    QByteArray Text = Base;
    // The first 300 runs make 4 changes each; later ones make 1 to 8, as bounded(8) gives 0 to 7.
    const int NumChanges = Budget.Runs() <= 300 ? 4 : 1 + Rng.bounded(8);
    for (int i = 0; i < NumChanges; i++) {
      // A change replaces one character and keeps the length. bounded(n) stays below n, so the
      // position is inside the text, which is not empty here.
      const int Pos = Rng.bounded(static_cast<int>(Text.size()));
      Text[Pos] = Alphabet[Rng.bounded(static_cast<int>(Alphabet.size()))];
    }
    // After the first 300 runs about one text in four is also cut at a random place, possibly down
    // to nothing, as a half-written file would be.
    if (Budget.Runs() > 300 && Rng.bounded(4) == 0) {
      Text.truncate(Rng.bounded(static_cast<int>(Text.size())));
    }
    // New tables for each run, so NumItems counts the items of this text alone.
    REG_TABLES T;
    SvdReadDeviceFile(&T, Write(QStringLiteral("m.svd"), Text));
    // The first runs keep the counts of the file; later ones may raise them.
    EXPECT_LE(T.NumItems, Budget.Runs() <= 300 ? 100u : SVD_MAX_ITEMS);
  }
}

}  // namespace
