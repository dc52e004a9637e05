// The Edit Memory Regions dialog: its table, its actions, the memory-map
// import and the default regions of the device and of program files.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "DeviceTestSupport.h"
#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "target/Device.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/memory/MemMapConfigDialog.h"

namespace {

using Regions = std::vector<std::tuple<QString, U64, U64>>;

// Pairs the dialog's two parallel lists by row index, so one comparison covers name, start, size
// and row order together. QStringList::value() yields an empty string past the end, so a names
// list that is too short shows up as a failed comparison and not as an out-of-range access.
Regions ListOf(const CMemMapConfigDialog& d) {
  Regions r;
  const QStringList Names = d.GetRegionNames();
  const QList<MEM_REGION> List = d.GetRegions();
  for (int i = 0; i < List.size(); ++i) {
    r.emplace_back(Names.value(i), List[i].Start, List[i].Size);
  }
  return r;
}

QString Cell(const CMemMapConfigDialog& d, int Row, int Col) {
  const QTableWidgetItem* p = d.GetTable()->item(Row, Col);
  return p ? p->text() : QStringLiteral("<none>");
}

// setText() raises the table's change signals just as typing into the cell would, so the dialog's
// own parsing runs on the text. The item must exist, because the pointer is not checked.
void Edit(CMemMapConfigDialog& d, int Row, int Col, const QString& sText) { d.GetTable()->item(Row, Col)->setText(sText); }

// A little-endian ELF32 file with two allocated sections, {.a at 0x1000, 0x100
// bytes of data} and {.b at 0x1100, 0x200 bytes without data}.
QByteArray TwoSectionElf() {
  // The length is given because the text holds NUL bytes. The section headers refer to names by
  // offset in this block: 0 is the empty name, 1 is .a, 4 is .b and 7 is .shstrtab.
  const QByteArray Names("\0.a\0.b\0.shstrtab\0", 17);
  // 52 is the size of an ELF32 header, so the data follows it directly. The names start at 52 +
  // 256 = 308, and the header table at 308 + 17 = 325 rounded up to a multiple of 4, which is 328.
  const U32 DataOff = 52, NamesOff = DataOff + 0x100, ShOff = (NamesOff + Names.size() + 3) & ~3u;
  QByteArray f(ShOff + 4 * 40, '\0');
  // memcpy copes with unaligned offsets but writes in host byte order, so the file is
  // little-endian only when the test runs on a little-endian host.
  auto Put16 = [&f](int Off, U16 v) { std::memcpy(f.data() + Off, &v, 2); };
  auto Put32 = [&f](int Off, U32 v) { std::memcpy(f.data() + Off, &v, 4); };
  // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
  // of the escape. The three bytes after the magic say 32-bit, little-endian, version 1.
  std::memcpy(f.data(), "\x7f" "ELF\x01\x01\x01", 7);
  Put16(16, 2);    // executable
  Put16(18, 40);   // ARM
  Put32(20, 1);
  // From here on the header describes the section table: its offset, the size of this header, 40
  // bytes per entry, 4 entries, and entry 3 as the one holding the section names.
  Put32(32, ShOff);
  Put16(40, 52);
  Put16(46, 40);
  Put16(48, 4);
  Put16(50, 3);
  struct SH {
    U32 Name, Type, Flags, Addr, Off, Size;
  };
  // Entry 0 must be the null section. Flag 0x2 marks a section as allocated, and both 0x6 and 0x3
  // contain it, while the name table has no flags and must not become a region. Type 8 takes no
  // bytes in the file, so .b can share its offset with the names.
  const SH aSections[4] = {{0, 0, 0, 0, 0, 0},
                           {1, 1, 0x6, 0x1000, DataOff, 0x100},
                           {4, 8, 0x3, 0x1100, NamesOff, 0x200},
                           {7, 3, 0, 0, NamesOff, static_cast<U32>(Names.size())}};
  for (int i = 0; i < 4; ++i) {
    const int o = static_cast<int>(ShOff) + 40 * i;
    Put32(o, aSections[i].Name);
    Put32(o + 4, aSections[i].Type);
    Put32(o + 8, aSections[i].Flags);
    Put32(o + 12, aSections[i].Addr);
    Put32(o + 16, aSections[i].Off);
    Put32(o + 20, aSections[i].Size);
    // Alignment 1 leaves the addresses unconstrained. The link, info and entry size fields are not
    // written and keep the zeros the buffer was filled with.
    Put32(o + 32, 1);
  }
  std::memcpy(f.data() + NamesOff, Names.constData(), Names.size());
  return f;
}

}  // namespace

TEST(MemMapConfigDialog, TableEditsRemovalsAndCancel) {
  CMemMapConfigDialog d;
  // -1 stands for "not closed by a button yet".
  EXPECT_EQ(d.GetClosingButton(), -1);
  d.AddRegion(QStringLiteral("Flash"), 0x0, 0x40000);
  d.AddRegion(QStringLiteral("Top"), 0xFFFFFFFFFFFFFF00ull, 0x100);  // passes 2^64: no extent
  EXPECT_EQ(Cell(d, 0, 2), QStringLiteral("0x40000"));
  // A row without extent shows a blank name, yet the name is kept: it comes back below as soon as
  // the size becomes valid.
  EXPECT_EQ(Cell(d, 1, 0), QString());
  EXPECT_EQ(std::get<2>(ListOf(d)[1]), 0u);
  // A new size shows the row again; a unit suffix scales; a text that does not parse is dropped.
  Edit(d, 1, 2, QStringLiteral("0xF0"));
  EXPECT_EQ(Cell(d, 1, 0), QStringLiteral("Top"));
  EXPECT_EQ(Cell(d, 1, 2), QStringLiteral("0xF0"));
  // The suffix is decimal, so 2k is 2000 and not 2048. The cell then shows 0x7D0, which is what
  // the rejected text must leave in place.
  Edit(d, 0, 2, QStringLiteral("2k"));
  EXPECT_EQ(std::get<2>(ListOf(d)[0]), 2000u);
  Edit(d, 0, 2, QStringLiteral("lots"));
  EXPECT_EQ(Cell(d, 0, 2), QStringLiteral("0x7D0"));
  // An address without a prefix is read as hexadecimal: 8000000 becomes 0x8000000.
  Edit(d, 0, 1, QStringLiteral("8000000"));
  Edit(d, 0, 0, QStringLiteral("Code"));
  EXPECT_EQ(ListOf(d)[0], std::make_tuple(QStringLiteral("Code"), U64{0x8000000}, U64{2000}));
  // Names with control characters could break a project line: refused in the table and when added.
  Edit(d, 0, 0, QStringLiteral("a\nb"));
  EXPECT_EQ(Cell(d, 0, 0), QStringLiteral("Code"));
  EXPECT_FALSE(d.AddRegion(QStringLiteral("x\r"), 0, 1));
  EXPECT_EQ(ListOf(d).size(), 2u);

  // Cancel brings back the list that was shown, whatever happened meanwhile.
  d.show();
  // Taken right after show(), since that is the state Cancel has to restore. The steps below
  // remove, add and rename, so each kind of change is undone at once.
  const Regions Shown = ListOf(d);
  d.GetTable()->setCurrentCell(0, 0);
  // The action works on the current row, which is why a cell is made current first.
  d.GetAction(CMemMapConfigDialog::ACTION_REMOVE)->trigger();
  EXPECT_EQ(ListOf(d).size(), 1u);
  d.AddRegion(QStringLiteral("New"), 0x100, 0x10);
  Edit(d, 0, 0, QStringLiteral("Renamed"));
  d.GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(d.GetClosingButton(), QDialogButtonBox::Cancel);
  EXPECT_EQ(ListOf(d), Shown);
  d.show();
  d.GetAction(CMemMapConfigDialog::ACTION_REMOVE_ALL)->trigger();
  EXPECT_EQ(d.GetTable()->rowCount(), 0);
  // With no row left the action must simply do nothing.
  d.GetAction(CMemMapConfigDialog::ACTION_REMOVE)->trigger();  // nothing to remove
  d.GetButtonBox()->button(QDialogButtonBox::Save)->click();
  EXPECT_EQ(d.GetClosingButton(), QDialogButtonBox::Save);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(ListOf(d).empty());
}

// "Add" asks the memory data dialog for the name and the range.
TEST(MemMapConfigDialog, AddAsksForTheRange) {
  CMemMapConfigDialog d;
  // Both passes use the same dialog and type the same values. Cancel goes first, so the single
  // entry expected at the end also proves that the cancelled pass added nothing.
  for (bool IsAccepted : {false, true}) {
    // Must be queued before the action is triggered: trigger() does not return while the modal
    // dialog is open, and the timer fires inside that dialog's event loop.
    QTimer::singleShot(0, [IsAccepted] {
      auto* p = qobject_cast<CGenericMemoryDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->windowTitle(), QStringLiteral("Add Memory Region"));
      QTest::keyClicks(p->GetForm().pEditBoxGenVal, QStringLiteral("Stack"));
      // Address and size are both read as hexadecimal without a prefix, so 400 gives 0x400.
      QTest::keyClicks(p->GetForm().pEditBoxAddr, QStringLiteral("2000FC00"));
      QTest::keyClicks(p->GetForm().pEditBoxSize, QStringLiteral("400"));
      p->GetForm().buttonBox->button(IsAccepted ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    d.GetAction(CMemMapConfigDialog::ACTION_ADD)->trigger();
  }
  EXPECT_EQ(ListOf(d), (Regions{{QStringLiteral("Stack"), 0x2000FC00, 0x400}}));
}

TEST(MemMapConfigDialog, ImportKeepsWhatWasReadBeforeABadSegment) {
  QTemporaryDir Dir;
  // The cases cover attribute names in any case, a decimal start with a leading space (4096 is
  // 0x1000) and a negative size that becomes 0. A missing attribute ends the import with a
  // warning, and C after it is not read. A foreign element also ends it, but silently, as does
  // text that breaks off inside a tag.
  struct CASE {
    const char* sXml;
    Regions Want;
    const char* sWarning;  // null: none
  } aCases[] = {
      {"<MemoryMap>\n <MemorySegment START=\"0x20000000\" SIZE=\"0x10000\" NAME=\"SRAM\"/>\n"
       " <MemorySegment start=\" 4096\" size=\"-1\" name=\"Neg\"/>\n</MemoryMap>\n",
       {{"SRAM", 0x20000000, 0x10000}, {"Neg", 0x1000, 0}},
       nullptr},
      {"<MemoryMap><MemorySegment start=\"0\" size=\"0x100\" name=\"A\"/>"
       "<MemorySegment start=\"0x100\" name=\"B\"/><MemorySegment start=\"0x200\" size=\"1\" name=\"C\"/></MemoryMap>",
       {{"A", 0, 0x100}},
       "Cannot parse segment description. 'size' attribute expected but missing."},
      {"<MemoryMap><MemorySegment start=\"0\" size=\"1\" name=\"A\"/><Memory start=\"1\" size=\"1\" name=\"B\"/>"
       "<MemorySegment start=\"2\" size=\"1\" name=\"C\"/></MemoryMap>",
       {{"A", 0, 1}},
       nullptr},
      {"<MemoryMap><MemorySegment start=\"0\" size=\"1\"/></MemoryMap>", {},
       "Cannot parse segment description. 'name' attribute expected but missing."},
      {"<MemoryMap><MemorySegment start=\"0\" size=", {}, nullptr},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sXml);
    // Each case rewrites the same file, so Truncate is needed to keep the tail of a longer earlier
    // text out of a shorter one.
    const QString sPath = Dir.filePath(QStringLiteral("map.xml"));
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(c.sXml);
    // Closing flushes the text to disk before the dialog reads it.
    File.close();
    DeviceTest::CLogCapture Log;
    CMemMapConfigDialog d;
    d.ImportFile(sPath);
    EXPECT_EQ(ListOf(d), c.Want);
    // Checks both directions: a case without an expected warning must not log one about a segment
    // either.
    EXPECT_EQ(Log.Has("Cannot parse segment"), c.sWarning != nullptr);
    if (c.sWarning) {
      EXPECT_TRUE(Log.Has(c.sWarning));
    }
  }
  CMemMapConfigDialog d;
  d.ImportFile(Dir.filePath(QStringLiteral("missing.xml")));
  EXPECT_TRUE(ListOf(d).empty());
}

TEST(MemMapConfigDialog, DeviceAreasBecomeAutoRegions) {
  CDevice* pDevice = CDevice::GetInstance();
  struct CASE {
    const char* sDevice;
    Regions Want;
  } aCases[] = {
      {"Cortex-M3", {{"FLASH0 (auto)", 0x0, 0x100000}, {"RAM0 (auto)", 0x20000000, 0x20000}}},
      {"STM32F407VG",
       {{"FLASH0 (auto)", 0x08000000, 0x100000}, {"RAM0 (auto)", 0x20000000, 0x20000}, {"RAM1 (auto)", 0x10000000, 0x10000}}},
  };
  for (const CASE& c : aCases) {
    ASSERT_GE(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, c.sDevice), 0);
    // The device name is set asynchronously, so the areas may be read only after the new name has
    // arrived and at least one RAM area is known.
    ASSERT_TRUE(DeviceTest::PumpUntil([&] {
      return std::strcmp(pDevice->GetConfig().acDeviceName, c.sDevice) == 0 && pDevice->GetNumRamAreas() > 0;
    }));
    CMemMapConfigDialog d;
    d.AddAutoRegions();
    // The list follows the area numbers and not the addresses: RAM1 at 0x10000000 comes after RAM0
    // at 0x20000000.
    EXPECT_EQ(ListOf(d), c.Want) << c.sDevice;
  }
}

// Allocated sections that touch or overlap become one region.
TEST(MemMapConfigDialog, ProgramSectionsBecomeElfRegions) {
  QTemporaryDir Dir;
  const QString sPath = Dir.filePath(QStringLiteral("two.elf"));
  {
    // The inner scope destroys the file object, which flushes and closes it before the ELF is
    // opened.
    QFile File(sPath);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(TwoSectionElf());
  }
  ASSERT_EQ(ELFWRAP_Open(sPath), 0);
  CMemMapConfigDialog d;
  d.AddElfRegions();
  // .a covers 0x1000 to 0x10FF and .b starts at 0x1100, so they touch and give 0x100 + 0x200 =
  // 0x300 bytes. The section without file data counts as well.
  EXPECT_EQ(ListOf(d), (Regions{{QStringLiteral("Region0 (ELF)"), 0x1000, 0x300}}));

  // The demo program: exactly the allocated sections that objdump lists, merged.
  const QString sDemo = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf");
  ASSERT_EQ(ELFWRAP_Open(sDemo), 0);
  QProcess Objdump;
  Objdump.start(QStringLiteral("arm-none-eabi-objdump"), {QStringLiteral("-h"), sDemo});
  // Also fails when the tool could not be started, so arm-none-eabi-objdump has to be on the path.
  ASSERT_TRUE(Objdump.waitForFinished(60000));
  // "  1 .text  00000f2c  00000000  00000000  00010000  2**2" and the flags on the next line.
  const QStringList Lines = QString::fromUtf8(Objdump.readAllStandardOutput()).split('\n');
  // Captures name, size and run address, in the order objdump prints them. The range below
  // therefore takes capture 3 as its start and capture 2 as its size.
  static const QRegularExpression s_Section(QStringLiteral(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s)"));
  QAddrRanges Allocated;
  // Stops one line early because the flags of a section stand on the line after it.
  for (int i = 0; i + 1 < Lines.size(); ++i) {
    const QRegularExpressionMatch m = s_Section.match(Lines[i]);
    if (m.hasMatch() && Lines[i + 1].contains(QStringLiteral("ALLOC"))) {
      Allocated.append({m.captured(3).toULongLong(nullptr, 16), m.captured(2).toULongLong(nullptr, 16)});
    }
  }
  // Keeps the comparison from passing on an empty list if the output did not match the pattern.
  ASSERT_GE(Allocated.size(), 2);
  UTIL_MergeAddressRanges(Allocated, 0);
  Regions Want;
  for (int j = 0; j < Allocated.size(); ++j) {
    // The number in the name counts merged ranges, not sections.
    Want.emplace_back(QStringLiteral("Region%1 (ELF)").arg(j), Allocated[j].Start, Allocated[j].Size);
  }
  CMemMapConfigDialog Demo;
  Demo.AddElfRegions();
  EXPECT_EQ(ListOf(Demo), Want);
  ELFWRAP_Close();
  CMemMapConfigDialog None;
  // With no program open there are no sections to take, and the list stays empty.
  None.AddElfRegions();
  EXPECT_TRUE(ListOf(None).empty());
}
