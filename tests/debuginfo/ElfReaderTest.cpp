// ELF file reader and symbol tables over the built test programs, and the
// refusal of bad files.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/ElfSymbols.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <map>

using namespace ReaderTest;

namespace {

// Checks the ELF reader on good and on damaged images. The first suite opens the basic program for
// each core and DWARF version and compares header fields and chosen symbols with readelf's text,
// parsed into a map of records. The bad-file tests patch a fresh copy of one good image, write it
// to a temporary file and expect ELF_Open to refuse it with a given code and leave no slot in use.
// The remaining tests cover the limit of two open files and queries with invalid records or
// indexes. The instruction alignment is shared state, so a test that changes it sets it back to 1.
struct ReadelfSym {
  U64 Value;
  U64 Size;
  QString Type;
};

// Symbols of .symtab as readelf prints them, by name (first occurrence).
std::map<QString, ReadelfSym> ReadelfSymbols(const QString& Core, const QString& Path, int* pCount) {
  QString out = RunTool(ToolPrefix(Core) + "readelf", {"-sW", Path});
  std::map<QString, ReadelfSym> syms;
  // The groups are number, hexadecimal value, decimal size, type and name. The name may be empty,
  // so unnamed symbols match as well.
  QRegularExpression re(R"(^\s*(\d+):\s+([0-9a-f]+)\s+(\d+)\s+(\w+)\s+\w+\s+\w+\s+\S+\s*(\S*)\s*$)");
  int count = 0;
  for (const QString& line : out.split('\n')) {
    auto m = re.match(line);
    if (!m.hasMatch()) continue;
    // Unnamed and repeated symbols count too, because the total is compared with the reader's
    // whole table, while the map keeps only the first symbol of each name.
    ++count;
    QString name = m.captured(5);
    if (!name.isEmpty() && !syms.count(name)) {
      syms[name] = {m.captured(2).toULongLong(nullptr, 16), m.captured(3).toULongLong(), m.captured(4)};
    }
  }
  *pCount = count;
  return syms;
}

// Closes the file when the scope ends, also after a failed assertion returns early, so one test
// does not hold a slot that the next one needs.
struct OpenFile {
  ELF_FILE* f;
  explicit OpenFile(const QString& Path, bool Debug = false) : f(ELF_Open(Path.toUtf8().constData(), Debug)) {}
  ~OpenFile() { ELF_Close(f); }
};

}  // namespace

class ElfReaderPrograms : public ::testing::TestWithParam<std::tuple<TestSupport::CParamText, int>> {};

TEST_P(ElfReaderPrograms, HeadersAndSymbolsMatchReadelf) {
  QString core = std::get<0>(GetParam());
  QString path = TestSupport::ProgramPath("basic", core, "O0", std::get<1>(GetParam()));
  OpenFile file(path);
  ASSERT_NE(file.f, nullptr);
  ELF_FILE* f = file.f;
  EXPECT_TRUE(ELF_IsFileReady(f));
  EXPECT_EQ(ELF_GetFileClass(f), 1);
  // This is the reader's own numbering, not that of the identification byte, where 0 means no
  // encoding; an invalid record gives 2.
  EXPECT_EQ(ELF_GetDataEncoding(f), 0);
  // 243 is the ELF machine number of RISC-V, 40 that of ARM.
  EXPECT_EQ(f->Header->e_machine, core == "rv32" ? 243 : 40);

  QString hdr = RunTool(ToolPrefix(core) + "readelf", {"-hW", path});
  auto entry = QRegularExpression(R"(Entry point address:\s+0x([0-9a-f]+))").match(hdr);
  ASSERT_TRUE(entry.hasMatch());
  EXPECT_EQ(f->Header->e_entry, entry.captured(1).toULongLong(nullptr, 16));
  auto nsec = QRegularExpression(R"(Number of section headers:\s+(\d+))").match(hdr);
  EXPECT_EQ(ELF_GetNumSections(f), nsec.captured(1).toUInt());

  int count = 0;
  auto syms = ReadelfSymbols(core, path, &count);
  // Guards the parsing: if readelf's lines stopped matching the pattern, the count would fall to
  // 0.
  ASSERT_GT(count, 20);
  EXPECT_EQ(ELF_GetSymCount(f), static_cast<U32>(count));
  for (const char* name : {"main", "Add", "Factorial", "SumArray", "g_result", "g_counter", "g_records", "g_op"}) {
    ASSERT_TRUE(syms.count(name)) << name;
    const ReadelfSym& want = syms[name];
    // Find the symbol by name through the reader.
    I64 found = -1;
    // Searching upwards and stopping at the first match picks the same symbol as the map does when
    // a name occurs twice.
    for (U32 i = 0; i < ELF_GetSymCount(f); ++i) {
      const char* n = ELF_GetElfSymName(f, i);
      if (n && std::strcmp(n, name) == 0) {
        found = i;
        break;
      }
    }
    ASSERT_GE(found, 0) << name;
    U32 n = static_cast<U32>(found);
    bool func = want.Type == "FUNC";
    // Thumb function symbols carry bit 0 set, so a value of 0x8001 means code at 0x8000. Data
    // symbols and RISC-V functions have no such mark and keep their value.
    U64 start = func && core != "rv32" ? (want.Value & ~1ull) : want.Value;
    // With an alignment of 2 the reader clears the low bit of the address it returns; data must be
    // read with 1 so that its address stays as stored.
    ELF_SetInstAlignment(func && core != "rv32" ? 2 : 1);
    EXPECT_EQ(ELF_GetElfSymValue(f, n), start) << name;
    EXPECT_EQ(ELF_GetElfSymRecord(f, n)->st_size, want.Size) << name;
    // In the ELF numbering 2 is a function and 1 a data object; the binding of 1 expected below is
    // global.
    EXPECT_EQ(ELF_GetElfSymType(f, n), func ? 2u : 1u) << name;
    EXPECT_EQ(ELF_GetElfSymBinding(f, n), 1u) << name;
    if (func) {
      // The function index finds it from inside its body.
      I64 p = ELF_FindFuncByAddr(f, start + 2);
      // The lookup answers a position in the function index, not a symbol number, so it has to be
      // translated before it is compared.
      EXPECT_EQ(ELF_GetFuncSymNumber(f, p), found) << name;
      EXPECT_EQ(ELF_FindSymAtAddr(f, start, true, 2), found) << name;
    } else {
      EXPECT_EQ(ELF_GetSortedSymNumber(f, ELF_FindSymByAddr(f, start)) >= 0, true);
      EXPECT_EQ(ELF_FindSymAtAddr(f, start, true, 1), found) << name;
    }
    ELF_SetInstAlignment(1);
  }
  // Local symbols are owned by the FILE symbol that precedes them.
  I64 fileSym = ELF_FindOwningFileSym(f, ELF_GetSymCount(f) - 1);
  EXPECT_GE(fileSym, 0);
  EXPECT_EQ(ELF_GetElfSymType(f, ELF_GetSymCount(f) > 0 ? static_cast<U32>(ELF_GetElfSymValue(
                                                              f, f->FileSyms[0]))
                                                        : 0),
            4u);
}

INSTANTIATE_TEST_SUITE_P(Cores, ElfReaderPrograms,
                         ::testing::Combine(::testing::Values("cm0", "cm3", "cm4", "rv32"), ::testing::Values(4, 5)));

// ---- Bad files ----

namespace {

// Reads the file again on each call, so a patch made for one case never reaches the next.
QByteArray BasicImage() { return ReadFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5)); }

// Offsets are not checked, so they must lie inside the image. memcpy allows a field at any
// alignment and writes in the host's byte order.
void Put16(QByteArray& b, int at, U16 v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(QByteArray& b, int at, U32 v) { std::memcpy(b.data() + at, &v, 4); }

struct BadCase {
  const char* Name;
  U32 Code;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*Patch)(QByteArray&);
};

// Offsets follow the 52-byte ELF32 header: identification bytes 4 to 6, then type at 16, version
// at 20, program and section table offsets at 28 and 32, section entry size at 46, count at 48 and
// name table index at 50. A cut at 40 bytes therefore keeps the magic but not the whole header.
const BadCase kBadCases[] = {
    {"empty", ELF_ERR_FILE_SIZE, [](QByteArray& b) { b.clear(); }},
    {"not_elf", ELF_ERR_NO_MAGIC, [](QByteArray& b) { b = QByteArray("#!/bin/sh\necho hello\n"); }},
    {"three_bytes", ELF_ERR_NO_MAGIC, [](QByteArray& b) { b.truncate(3); }},
    {"header_cut", ELF_ERR_FILE_SIZE, [](QByteArray& b) { b.truncate(40); }},
    {"relocatable", ELF_ERR_NOT_EXECUTABLE, [](QByteArray& b) { Put16(b, 16, 1); }},
    {"shared_object", ELF_ERR_NOT_EXECUTABLE, [](QByteArray& b) { Put16(b, 16, 3); }},
    {"class_none", ELF_ERR_CLASS_NONE, [](QByteArray& b) { b[4] = 0; }},
    {"data_none", ELF_ERR_DATA_NONE, [](QByteArray& b) { b[5] = 0; }},
    {"ident_version", ELF_ERR_HEADER_VERSION, [](QByteArray& b) { b[6] = 0; }},
    {"file_version", ELF_ERR_FILE_VERSION, [](QByteArray& b) { Put32(b, 20, 0); }},
    {"truncated_half", ELF_ERR_FILE_SIZE, [](QByteArray& b) { b.truncate(b.size() / 2); }},
    {"shoff_beyond", ELF_ERR_FILE_SIZE, [](QByteArray& b) { Put32(b, 32, 0xFFFFFF00u); }},
    {"phoff_beyond", ELF_ERR_FILE_SIZE, [](QByteArray& b) { Put32(b, 28, 0x7FFFFFF0u); }},
    {"shnum_huge", ELF_ERR_FILE_SIZE, [](QByteArray& b) { Put16(b, 48, 0xFFF0); }},
    {"shentsize_small", ELF_ERR_FILE_SIZE, [](QByteArray& b) { Put16(b, 46, 8); }},
    {"shstrndx_bad", ELF_ERR_FILE_SIZE, [](QByteArray& b) { Put16(b, 50, 0x7FFF); }},
    {"section_offset_beyond",
     ELF_ERR_FILE_SIZE,
     [](QByteArray& b) {
       U32 shoff;
       std::memcpy(&shoff, b.constData() + 32, 4);
       // Section 0 is the reserved null entry, so one 40-byte header is skipped; sh_offset lies 16
       // bytes into the next.
       Put32(b, static_cast<int>(shoff) + 40 + 16, 0x7FFFFFF0u);  // sh_offset of section 1
     }},
    {"section_name_beyond",
     ELF_ERR_FILE_SIZE,
     [](QByteArray& b) {
       U32 shoff;
       std::memcpy(&shoff, b.constData() + 32, 4);
       // sh_name is the first field of a section header, so nothing is added after skipping entry
       // 0.
       Put32(b, static_cast<int>(shoff) + 40, 0x7FFFFFF0u);  // sh_name of section 1
     }},
};

}  // namespace

TEST(ElfReaderBadFiles, RefusedWithTheirMessageAndLeaveNothingOpen) {
  for (const BadCase& c : kBadCases) {
    QByteArray b = BasicImage();
    ASSERT_FALSE(b.isEmpty());
    c.Patch(b);
    QString path = WriteTempFile(b, QString("bad-") + c.Name + ".elf");
    // Has to exist before ELF_Open runs to receive its messages; a new one for each case keeps the
    // codes apart.
    MessageCapture cap;
    ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
    EXPECT_EQ(f, nullptr) << c.Name;
    EXPECT_TRUE(cap.HasCode(c.Code)) << c.Name;
    ASSERT_FALSE(cap.Messages().empty()) << c.Name;
    EXPECT_EQ(cap.Messages().front().Flags, U32(ELF_MSG_ERROR)) << c.Name;
    // Both slots are checked, since a refused file must not occupy either of them.
    EXPECT_EQ(ELF_GetSlotFile(0), nullptr) << c.Name;
    EXPECT_EQ(ELF_GetSlotFile(1), nullptr) << c.Name;
    EXPECT_FALSE(ELF_IsLoading()) << c.Name;
    ELF_Close(f);
  }
}

TEST(ElfReaderBadFiles, MissingFileAndVersionTwo) {
  MessageCapture cap;
  EXPECT_EQ(ELF_Open("/nonexistent/tavro/none.elf", true), nullptr);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_CANNOT_OPEN));
  QByteArray b = BasicImage();
  Put32(b, 20, 2);  // any non-zero e_version passes
  QString path = WriteTempFile(b, "version2.elf");
  OpenFile file(path);
  EXPECT_NE(file.f, nullptr);
}

TEST(ElfReaderOpen, ThirdFileIsRefusedAndOthersStay) {
  QString path = TestSupport::ProgramPath("basic", "cm0", "O0", 4);
  // The same path opened twice takes two slots: the limit counts open files, not different ones.
  OpenFile a(path), b(path);
  ASSERT_NE(a.f, nullptr);
  ASSERT_NE(b.f, nullptr);
  MessageCapture cap;
  EXPECT_EQ(ELF_Open(path.toUtf8().constData(), false), nullptr);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_TOO_MANY_FILES));
  EXPECT_TRUE(ELF_IsFileReady(a.f));
  EXPECT_TRUE(ELF_IsFileReady(b.f));
  // The refused open must not replace the record of the last successful one.
  EXPECT_EQ(ELF_GetLastOpenedFile(), b.f);
}

TEST(ElfReaderOpen, EntryPointAlignmentAndQueriesOnInvalidRecords) {
  OpenFile file(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  ASSERT_NE(file.f, nullptr);
  U64 raw = file.f->Header->e_entry;
  ELF_SetInstAlignment(2);
  // The header keeps the raw value with its Thumb bit; only the query clears it, so 0x8001 in the
  // header is answered as 0x8000.
  EXPECT_EQ(ELF_GetEntryPoint(file.f), raw & ~1ull);
  ELF_SetInstAlignment(0);  // refused: stays 2
  EXPECT_EQ(ELF_GetInstAlignment(), 2u);
  ELF_SetInstAlignment(1);
  // A record that ELF_Open never filled; the queries must recognise it and answer their fixed
  // "nothing" values.
  ELF_FILE bogus;
  EXPECT_EQ(ELF_GetNumSections(&bogus), 0u);
  EXPECT_EQ(ELF_GetSectionAddr(&bogus, 0), ~0ull);
  EXPECT_EQ(ELF_GetSectionName(file.f, 9999), nullptr);
  EXPECT_EQ(ELF_FindSectionByName(file.f, nullptr), -1);
  // Index 0 is the reserved null section, so a real section is found at 1 or above.
  EXPECT_GE(ELF_FindSectionByName(file.f, ".text"), 1);
  EXPECT_EQ(ELF_GetDataEncoding(&bogus), 2);
  // A binding is a 4-bit field with values 0 to 15, so 16 cannot be mistaken for a real one.
  EXPECT_EQ(ELF_GetElfSymBinding(file.f, 0xFFFFFF), 16u);
  // An executable without relocation sections has no relocation entries.
  ELF_RELOCATION r;
  for (U32 i = 0; i < ELF_GetNumSections(file.f); ++i) {
    EXPECT_EQ(ELF_ReadRelocation(file.f, i, 0, &r), -1);
  }
  // The text segment starts at its lowest section.
  EXPECT_EQ(ELF_GetSegmentDataOffset(file.f, 0), 0u);
  EXPECT_NE(ELF_GetSegmentData(file.f, 0), nullptr);
}
