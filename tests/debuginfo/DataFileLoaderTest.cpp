// The data-file loader: binary, Intel HEX, S-record and ELF files into
// sorted memory blocks; bad records load nothing and name their number.

#include <ostream>
#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ReaderTestSupport.h"
#include "SymDbTestSupport.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolDatabase.h"
#include "support/TestSupport.h"
#include "tests/base/FuzzBudget.h"

#include <random>

using namespace SymDbTest;
using WexFile::CFileWorker;

namespace {

// An Intel HEX record with its checksum.
QByteArray HexRecord(U32 Type, U32 Addr, const QByteArray& Data) {
  QByteArray b;
  // The length field is one byte and counts only the data, so Data can hold at most 255 bytes.
  b.append(static_cast<char>(Data.size()));
  // Only the low 16 bits of Addr fit the record; callers reach higher addresses by writing a type
  // 4 record first.
  b.append(static_cast<char>(Addr >> 8));
  b.append(static_cast<char>(Addr));
  b.append(static_cast<char>(Type));
  b.append(Data);
  U32 Sum = 0;
  for (char c : b) Sum += static_cast<U8>(c);
  // Two's complement, so that all bytes including this one add up to 0 modulo 256. The end record
  // HexRecord(1, 0, {}) sums to 1 and becomes ":00000001FF"; the outer mask turns 0x100 into 0
  // when the sum is already 0.
  b.append(static_cast<char>((0x100 - (Sum & 0xFF)) & 0xFF));
  return ":" + b.toHex().toUpper();
}

// An S-record with its checksum; AddrBytes 2, 3 or 4.
QByteArray SRecord(int Type, U32 Addr, int AddrBytes, const QByteArray& Data) {
  QByteArray b;
  // Unlike the HEX length, this count covers the address, the data and the checksum byte still to
  // come. SRecord(5, 4, 2, {}) counts 2 + 0 + 1 = 3 and gives "S5030004F8".
  b.append(static_cast<char>(AddrBytes + Data.size() + 1));
  for (int i = AddrBytes - 1; i >= 0; --i) b.append(static_cast<char>(Addr >> (8 * i)));
  b.append(Data);
  U32 Sum = 0;
  for (char c : b) Sum += static_cast<U8>(c);
  b.append(static_cast<char>(~Sum & 0xFF));
  return "S" + QByteArray::number(Type) + b.toHex().toUpper();
}

// Values wrap at 256 and run on from one call to the next: Bytes(16, 1) followed by Bytes(16, 17)
// equals Bytes(32, 1), which the merge checks rely on.
QByteArray Bytes(int n, int Seed) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>(Seed + i);
  return b;
}

// Each test gets its own fixture object and so its own temporary directory, which lets tests reuse
// names such as "a.hex". The directory goes away with the fixture.
class DataFileLoader : public ::testing::Test {
 protected:
  QString Write(const QString& Name, const QByteArray& Content) {
    const QString Path = m_Dir.filePath(Name);
    QFile f(Path);
    // WriteOnly truncates, so the random test can write the same name again and again. The file is
    // closed when f goes out of scope, before the caller can load it.
    f.open(QIODevice::WriteOnly);
    f.write(Content);
    return Path;
  }
  QMemBlocks Load(const QString& Path, U64 Base = ~0ull) { return CFileWorker::GetInstance()->LoadDataFile(Path, Base); }
  QTemporaryDir m_Dir;
};

}  // namespace

TEST_F(DataFileLoader, HexExtendedLinearAddressAndMerging) {
  // The type 4 record supplies the upper 16 address bits: 0x0800 in front of 0x1000 gives
  // 0x08001000. The first two data records touch at 0x1010 and must join; the third starts 0x20
  // bytes after their end and must stay apart.
  const QByteArray Text = HexRecord(4, 0, QByteArray::fromHex("0800")) + "\n" +
                          HexRecord(0, 0x1000, Bytes(16, 1)) + "\n" + HexRecord(0, 0x1010, Bytes(16, 17)) + "\n" +
                          HexRecord(0, 0x1040, Bytes(4, 0x40)) + "\n" + HexRecord(1, 0, {}) + "\n";
  const QMemBlocks b = Load(Write("a.hex", Text));
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(b[0].Address, 0x08001000u);
  EXPECT_EQ(b[0].Size, 32u);
  EXPECT_EQ(b[0].LinkAddress, b[0].Address);
  EXPECT_EQ(b[0].Data, Bytes(32, 1));
  EXPECT_EQ(b[1].Address, 0x08001040u);
  EXPECT_TRUE(b[0].Extra.isEmpty());
}

TEST_F(DataFileLoader, BlankLinesMissingLastLineEndAndContentDetection) {
  // Blank lines hold nothing, a carriage return or only spaces and tabs, and the last record ends
  // without a line break. 0x20 + 8 = 0x28, so both records form one block of 10 bytes.
  const QByteArray Text = "\n\r\n  \t\n" + HexRecord(0, 0x20, Bytes(8, 5)) + "\r\n\n" + HexRecord(0, 0x28, Bytes(2, 9));
  const QMemBlocks b = Load(Write("image.hex", Text));
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].Address, 0x20u);
  EXPECT_EQ(b[0].Size, 10u);
  // No extension: the first byte ":" makes it a HEX file.
  const QMemBlocks NoExt = Load(Write("image", Text.trimmed()));
  // The trimming matters here: it drops the leading blank lines, which would otherwise put a line
  // break in the first byte.
  ASSERT_EQ(NoExt.size(), 1);
  EXPECT_EQ(NoExt[0].Data, b[0].Data);
  // The same text named .bin is read raw.
  const QMemBlocks Raw = Load(Write("image.bin", Text));
  ASSERT_EQ(Raw.size(), 1);
  EXPECT_EQ(Raw[0].Address, 0u);
  EXPECT_EQ(Raw[0].Data, Text);
}

TEST_F(DataFileLoader, SRecordsOfAllAddressSizesAndOverlaps) {
  // Four of these seven records carry data to load. The S0, S5 and S7 records must add no block,
  // and the second S3 record lies inside the first, which leaves three blocks.
  const QByteArray Text = SRecord(0, 0, 2, "hdr") + "\n" + SRecord(1, 0x100, 2, Bytes(4, 1)) + "\n" +
                          SRecord(2, 0x10104, 3, Bytes(4, 5)) + "\n" + SRecord(3, 0x20000000, 4, Bytes(8, 0x10)) +
                          "\n" + SRecord(3, 0x20000004, 4, QByteArray(2, '\x77')) + "\n" + SRecord(5, 4, 2, {}) +
                          "\n" + SRecord(7, 0x20000000, 4, {}) + "\n";
  const QMemBlocks b = Load(Write("a.srec", Text));
  ASSERT_EQ(b.size(), 3);
  EXPECT_EQ(b[0].Address, 0x100u);
  EXPECT_EQ(b[1].Address, 0x10104u);
  EXPECT_EQ(b[2].Address, 0x20000000u);
  EXPECT_EQ(b[2].Size, 8u);
  // The record that sorts later wins where two overlap.
  EXPECT_EQ(static_cast<U8>(b[2].Data[4]), 0x77);
  // The two overlapping bytes replace offsets 4 and 5 only; offset 6 keeps the first record's 0x10
  // + 6.
  EXPECT_EQ(static_cast<U8>(b[2].Data[6]), 0x16);
}

// Bad input of the record files: each loads nothing and names the first bad
// record, counted from 0 over the non-blank lines.
struct BAD_CASE {
  const char* Name;
  const char* File;
  QByteArray Text;
  int Index;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const BAD_CASE& c, std::ostream* pOs) {
  *pOs << "{" << (c.Name ? c.Name : "-") << ", " << (c.File ? c.File : "-") << ", " << c.Index << "}";
}

class DataFileBadRecords : public DataFileLoader, public ::testing::WithParamInterface<BAD_CASE> {};

TEST_P(DataFileBadRecords, LoadNothingAndReportTheRecord) {
  LogCapture Log;
  // A start value that is neither a record number nor the -1 for "no bad record", so a call that
  // leaves Bad unset fails the check.
  int Bad = -2;
  const QString Path = Write(GetParam().File, GetParam().Text);
  CFileWorker::GetInstance()->ReadRecordFile(Path, &Bad);
  EXPECT_EQ(Bad, GetParam().Index);
  // Drops whatever the direct read logged, so the message checked below has to come from Load.
  Log.Clear();
  EXPECT_TRUE(Load(Path).isEmpty());
  // The message says "line" but carries the record number: in the HexChecksum case the bad record
  // is on the third text line, after a blank one, and is reported as 1.
  const QString Expected = QStringLiteral("Could not open file %1: file contains corrupt data record at line %2")
                               .arg(Path)
                               .arg(GetParam().Index);
  EXPECT_TRUE(Log.Has(Expected)) << Log.Texts().join('\n').toStdString();
}

QByteArray WrongChecksum(QByteArray r) {
  // Changes only the last checksum digit, always to a different and still valid hex digit, so the
  // checksum is the record's only fault.
  r[r.size() - 1] = r[r.size() - 1] == '0' ? '1' : '0';
  return r;
}

// The overflow cases end past 32 bits: 0xFFFF0000 + 0xFFF8 + 16 = 0x100000008 and 0xFFFFFFFC + 8 =
// 0x100000004. Name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileBadRecords,
    ::testing::Values(
        BAD_CASE{"HexChecksum", "a.hex", HexRecord(0, 0, Bytes(4, 1)) + "\n\n" + WrongChecksum(HexRecord(0, 4, Bytes(4, 1))) + "\n", 1},
        BAD_CASE{"HexType6", "a.hex", HexRecord(6, 0, {}) + "\n", 0},
        BAD_CASE{"HexGarbage", "a.hex", HexRecord(0, 0, Bytes(2, 1)) + "\n:zz\n" + HexRecord(0, 2, Bytes(2, 1)), 1},
        BAD_CASE{"HexAddressOverflow", "a.hex",
                 HexRecord(4, 0, QByteArray::fromHex("FFFF")) + "\n" + HexRecord(0, 0xFFF8, Bytes(16, 0)) + "\n", 1},
        BAD_CASE{"SrecS4", "a.mot", SRecord(1, 0, 2, Bytes(2, 1)) + "\n" + SRecord(4, 0, 2, Bytes(2, 1)) + "\n", 1},
        BAD_CASE{"SrecChecksum", "a.srec", "\n" + WrongChecksum(SRecord(1, 0, 2, Bytes(2, 1))) + "\n", 0},
        BAD_CASE{"SrecAddressOverflow", "a.srec", SRecord(3, 0xFFFFFFFC, 4, Bytes(8, 0)) + "\n", 0},
        // A line longer than the reader's piece is a bad record, not read forever.
        BAD_CASE{"HexOverlongLine", "a.hex",
                 HexRecord(0, 0, Bytes(2, 1)) + "\n:" + QByteArray(CFileWorker::PIECE_SIZE + 10, '0') + "\n" +
                     HexRecord(0, 2, Bytes(2, 1)) + "\n",
                 1}),
    [](const ::testing::TestParamInfo<BAD_CASE>& i) { return std::string(i.param.Name); });

TEST_F(DataFileLoader, PieceBoundariesDoNotSplitRecords) {
  // Records across the 1,000,000-byte piece boundary load whole.
  QByteArray Text;
  U32 Addr = 0;
  while (Text.size() < CFileWorker::PIECE_SIZE + 5000) {
    Text += HexRecord(0, Addr & 0xFFFF, Bytes(16, static_cast<int>(Addr))) + "\r\n";
    Addr += 16;
    // Data records hold 16 address bits, so every 64 KiB a type 4 record must raise the upper
    // half. Padding to four digits makes its payload two bytes: 0x10000 gives "0001".
    if ((Addr & 0xFFFF) == 0) Text += HexRecord(4, 0, QByteArray::fromHex(QByteArray::number(Addr >> 16, 16).rightJustified(4, '0'))) + "\r\n";
  }
  int Bad = -2;
  const QMemBlocks b = CFileWorker::GetInstance()->ReadRecordFile(Write("big.hex", Text), &Bad);
  EXPECT_EQ(Bad, -1);
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].Size, static_cast<U64>(Addr));
  // Each data byte equals the low byte of its own address, so the last one shows that nothing was
  // lost or shifted on the way.
  EXPECT_EQ(static_cast<U8>(b[0].Data[static_cast<qsizetype>(Addr - 1)]), static_cast<U8>((Addr - 16) + 15));
}

TEST_F(DataFileLoader, RelocationAndUnsupportedFiles) {
  const QByteArray Text = SRecord(1, 0x1000, 2, Bytes(4, 1)) + "\n" + SRecord(1, 0x1800, 2, Bytes(4, 1)) + "\n";
  // The base moves the lowest block to 0x2000 and the others by the same distance, so 0x1800
  // becomes 0x2800. LinkAddress keeps the address from the file.
  const QMemBlocks b = Load(Write("r.srec", Text), 0x2000);
  ASSERT_EQ(b.size(), 2);
  EXPECT_EQ(b[0].Address, 0x2000u);
  EXPECT_EQ(b[1].Address, 0x2800u);
  EXPECT_EQ(b[0].LinkAddress, 0x1000u);
  EXPECT_TRUE(Load(m_Dir.filePath("missing.hex")).isEmpty());
  EXPECT_TRUE(Load(m_Dir.path()).isEmpty());
  LogCapture Log;
  const QString Txt = Write("notes.txt", "hello");
  EXPECT_TRUE(Load(Txt).isEmpty());
  EXPECT_TRUE(Log.Has(QStringLiteral("not a supported data file type: ") + Txt)) << Log.Texts().join('\n').toStdString();
  Log.Clear();
  // With -1 there is no bad record to report: the call returns false and logs nothing.
  EXPECT_FALSE(CFileWorker::GetInstance()->ReportCorruptRecord(Txt, -1));
  EXPECT_TRUE(Log.Texts().isEmpty());
}

TEST_F(DataFileLoader, ElfSegmentsMatchTheProgramHeaders) {
  for (const char* Core : {"cm3", "rv32"}) {
    const QString Path = TestSupport::ProgramPath("basic", Core, "O0", 5);
    const QMemBlocks b = Load(Path);
    ASSERT_FALSE(b.isEmpty()) << Core;
    // Compare with the program headers as readelf lists them.
    const QString Out = ReaderTest::RunTool(ReaderTest::ToolPrefix(Core) + "readelf", {"-lW", Path});
    int Loads = 0;
    for (const QString& Line : Out.split('\n')) {
      const QStringList f = Line.simplified().split(' ');
      // Columns 2 to 4 are the virtual address, physical address and file size. A segment with
      // file size 0 has no bytes in the file, so no block is expected for it.
      if (f.size() < 6 || f[0] != "LOAD" || f[4].toULongLong(nullptr, 16) == 0) continue;
      const U64 Va = f[2].toULongLong(nullptr, 16);
      const U64 Pa = f[3].toULongLong(nullptr, 16);
      bool Found = false;
      for (const CMemBlock& m : b) Found |= m.LinkAddress == Va && m.Address == Pa && m.Size == f[4].toULongLong(nullptr, 16);
      EXPECT_TRUE(Found) << Core << " " << Line.toStdString();
      ++Loads;
    }
    // Equal counts rule out extra blocks that match no program header.
    EXPECT_EQ(Loads, b.size()) << Core;
  }
  // The program file open in the symbol database gives the same blocks.
  const QString Path = TestSupport::ProgramPath("basic", "cm4", "O2", 4);
  const QMemBlocks Fresh = Load(Path);
  ASSERT_EQ(ELFWRAP_Open(Path), 0);
  const QMemBlocks Open = Load(Path);
  // Closed before the assertions, because a failing ASSERT leaves the test at once and would keep
  // the program open for later tests. The blocks' bytes therefore have to outlive the open file.
  ELFWRAP_Close();
  ASSERT_EQ(Open.size(), Fresh.size());
  for (int i = 0; i < Open.size(); ++i) EXPECT_EQ(Open[i].Data, Fresh[i].Data);
}

TEST_F(DataFileLoader, ElfWithDifferentLoadAndRunAddress) {
  // A copy of a program whose first loadable segment gets another physical address.
  QByteArray Image = ReaderTest::ReadFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  ASSERT_GT(Image.size(), 52);
  // Offsets 28 and 44 are e_phoff and e_phnum of a 32-bit ELF header. The values are read in host
  // byte order, which must match the file's.
  const U32 PhOff = *reinterpret_cast<const U32*>(Image.constData() + 28);
  const U16 PhNum = *reinterpret_cast<const U16*>(Image.constData() + 44);
  int Patched = -1;
  for (U16 i = 0; i < PhNum && Patched < 0; ++i) {
    char* p = Image.data() + PhOff + 32 * i;
    // Type 1 is a loadable segment and offset 16 its file size; an empty segment is passed over
    // because it would yield no block to check.
    if (*reinterpret_cast<U32*>(p) == 1 && *reinterpret_cast<U32*>(p + 16) != 0) {
      *reinterpret_cast<U32*>(p + 12) += 0x08000000;  // p_paddr
      Patched = i;
    }
  }
  ASSERT_GE(Patched, 0);
  const QString Path = Write("moved.elf", Image);
  const QMemBlocks b = Load(Path);
  ASSERT_FALSE(b.isEmpty());
  // Holds only while the moved segment is still the first block after sorting.
  EXPECT_EQ(b[0].Address - b[0].LinkAddress, 0x08000000u);
}

TEST_F(DataFileLoader, BlocksOverSegmentRecordsShareTheirBytes) {
  static const U8 kData[] = {1, 2, 3, 4};
  const PROGIMG_SEGMENT Seg[] = {{0x100, 0x200, 4, 40, 1, kData}};
  const QMemBlocks b = CFileWorker::MemBlocksFromArray(1, Seg);
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].Address, 0x100u);
  EXPECT_EQ(b[0].LinkAddress, 0x200u);
  // Compares pointers, not contents: the block refers to the caller's array without copying, so
  // that array must outlive the block.
  EXPECT_EQ(reinterpret_cast<const U8*>(b[0].Data.constData()), kData);
  EXPECT_TRUE(CFileWorker::MemBlocksFromArray(3, nullptr).isEmpty());
}

// Random records of every type with valid checksums, some of them then
// damaged byte by byte: a HEX or S-record file loads sorted, separate blocks
// whose sizes match their data, or nothing; it never crashes.
TEST_F(DataFileLoader, RandomRecordFilesLoadOrFailCleanly) {
  // A fixed seed repeats the same sequence of files, so a failure can be reproduced.
  std::mt19937 Rng(17);
  CFuzzBudget Budget(1500, 400);
  while (Budget.Next()) {
    const bool IsHex = Rng() % 2;
    QByteArray Text;
    for (int n = 1 + static_cast<int>(Rng() % 12); n > 0; --n) {
      const QByteArray Data = Bytes(static_cast<int>(Rng() % 40), static_cast<int>(Rng()));
      // Three in four addresses stay below 0x200, where records of up to 39 bytes often touch or
      // overlap; the rest spread over 32 bits.
      const U32 Addr = (Rng() % 4 == 0) ? static_cast<U32>(Rng()) : static_cast<U32>(Rng() % 0x200);
      // Type 6 is invalid, and about a third of the HEX records are cut to at most 4 bytes, the
      // range of payload sizes that address records use. S-record types and address widths are
      // drawn independently, so they may not fit each other.
      Text += IsHex ? HexRecord(Rng() % 7, Addr & 0xFFFF, Rng() % 3 ? Data : Data.left(static_cast<int>(Rng() % 5)))
                    : SRecord(static_cast<int>(Rng() % 10), Addr, 2 + static_cast<int>(Rng() % 3), Data);
      Text += "\n";
    }
    for (int n = static_cast<int>(Rng() % 3); n > 0 && !Text.isEmpty(); --n) {
      // The literal has 21 characters; index 22 - 1 picks its terminating zero, so a zero byte can
      // land in the text too.
      Text[static_cast<int>(Rng() % static_cast<U32>(Text.size()))] = "0123456789ABCDEF:S\n x"[Rng() % 22];
    }
    const QMemBlocks b = Load(Write(IsHex ? "f.hex" : "f.mot", Text));
    for (qsizetype i = 0; i < b.size(); ++i) {
      ASSERT_EQ(b[i].Size, static_cast<U64>(b[i].Data.size())) << Text.toStdString();
      if (i > 0) {
        // Blocks that merely touch pass; overlap or wrong order fails.
        ASSERT_GE(b[i].Address, b[i - 1].Address + b[i - 1].Size) << Text.toStdString();
      }
    }
  }
  // Guards against a budget so short that the test passes having tried almost nothing.
  EXPECT_GT(Budget.Runs(), 50);
}
