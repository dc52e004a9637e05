// The line tables read straight from .debug_line are those libdwarf gives,
// row for row and path for path, and a table the reader does not take whole
// is left to libdwarf.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ReaderTestSupport.h"
#include "SymDbTestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/LineProgram.h"
#include "support/TestSupport.h"

namespace {

std::string TableText(const ELF_UNIT_LINE_TABLE& t) {
  std::string s = "version " + std::to_string(t.Version) + (t.Failed ? " failed\n" : "\n");
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    const ELF_LINE_POS Pos = ELF_GetLinePos(t.Entries[i], t.Wide);
    s += std::to_string(t.Addresses[i]) + " " + std::to_string(Pos.LineNo) + ":" + std::to_string(Pos.Column) + " " +
         std::to_string(ELF_IsLineEnd(t.Entries[i])) + std::to_string(ELF_IsLineStmt(t.Entries[i])) + " " +
         t.Paths.at(t.PathRuns.At(static_cast<U32>(i))) + "\n";
  }
  for (size_t k = 0; k < t.PathRuns.First.size(); ++k) {
    s += "run " + std::to_string(t.PathRuns.First[k]) + "=" + std::to_string(t.PathRuns.Value[k]) + "\n";
  }
  for (const std::string& p : t.Paths) s += "path " + p + "\n";
  return s;
}

// Every program the tests build, the user programs among them.
QStringList AllPrograms() {
  QStringList Programs;
  const QString Dir = TestSupport::ProgramsDir();
  for (const QString& Sub : {Dir, Dir + QStringLiteral("/user")}) {
    for (const QFileInfo& i : QDir(Sub).entryInfoList({"*.elf"}, QDir::Files, QDir::Name)) Programs << i.absoluteFilePath();
  }
  return Programs;
}

}  // namespace

TEST(LineProgram, TablesReadAsThroughLibdwarf) {
  SymDbTest::LogCapture Log;
  size_t Units = 0, Read = 0, Rows = 0, Dwarf5 = 0;
  const QStringList Programs = AllPrograms();
  ASSERT_GT(Programs.size(), 20);
  for (const QString& Path : Programs) {
    ELF_FILE* f = ELF_Open(Path.toLocal8Bit().constData(), true);
    ASSERT_NE(f, nullptr) << Path.toStdString();
    // The open of a large program hands .debug_line back once it has read it; libdwarf
    // is asked only once the bytes are read again, as the program's own decoder does.
    ASSERT_TRUE(ELF_EnsureSectionImage(f, ".debug_line")) << Path.toStdString();
    for (U32 i = 0; i < ELF_GetNumCompUnits(f); ++i) {
      Dwarf_Die u = ELF_GetCompUnitDie(f, i);
      ELF_UNIT_LINE_TABLE Through, Direct;
      const int r = ELF_DecodeUnitLinesThroughLibdwarf(f->Dbg, u, &Through, true);
      ++Units;
      if (!ELF_ReadLineProgram(f, f->Dbg, u, &Direct)) {
        // Only tables libdwarf has no rows of are left to it here.
        EXPECT_NE(r, 0) << Path.toStdString() << " unit " << i;
        EXPECT_TRUE(Direct.Entries.empty() && Direct.Paths.empty());
        continue;
      }
      ++Read;
      Rows += Direct.Entries.size();
      Dwarf5 += Direct.Version == 5;
      EXPECT_EQ(r, 0) << Path.toStdString() << " unit " << i;
      EXPECT_EQ(TableText(Direct), TableText(Through)) << Path.toStdString() << " unit " << i;
    }
    ELF_Close(f);
  }
  // Every unit of these programs is one the reader takes.
  EXPECT_EQ(Read, Units);
  EXPECT_GT(Read, 100u);
  EXPECT_GT(Rows, 10000u);
  EXPECT_GT(Dwarf5, 20u);
}

TEST(LineProgram, TableItDoesNotTakeIsDecodedThroughLibdwarf) {
  SymDbTest::LogCapture Log;
  const QString Path = TestSupport::ProgramPath("callstack", "cm3", "O0", 5);
  ELF_FILE* f = ELF_Open(Path.toLocal8Bit().constData(), true);
  ASSERT_NE(f, nullptr);
  std::vector<std::string> Original;
  for (U32 i = 0; i < ELF_GetNumCompUnits(f); ++i) {
    ELF_UNIT_LINE_TABLE t;
    ASSERT_TRUE(ELF_ReadLineProgram(f, f->Dbg, ELF_GetCompUnitDie(f, i), &t));
    Original.push_back(TableText(t));
  }
  // The first table's header length one byte longer: libdwarf starts the
  // program where the header ends all the same, this reader refuses it.
  const I32 Line = ELF_FindSectionByName(f, ".debug_line");
  ASSERT_GE(Line, 0);
  const int At = static_cast<int>(ELF_GetSectionData(f, static_cast<U32>(Line)) - ELF_GetFileImage(f));
  ELF_Close(f);
  QByteArray Bytes = ReaderTest::ReadFile(Path);
  const int Version = Bytes.at(At + 4);
  ASSERT_TRUE(Version >= 2 && Version <= 5);
  // 32-bit lengths; DWARF 5 puts the address and selector sizes first.
  const int HeaderLength = At + (Version == 5 ? 8 : 6);
  ASSERT_NE(static_cast<U8>(Bytes.at(HeaderLength)), 0xFF);
  Bytes[HeaderLength] = static_cast<char>(Bytes.at(HeaderLength) + 1);
  f = ELF_Open(ReaderTest::WriteTempFile(Bytes, QStringLiteral("long-line-header.elf")).toLocal8Bit().constData(), true);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ELF_GetNumCompUnits(f), Original.size());
  int Refused = 0;
  for (U32 i = 0; i < ELF_GetNumCompUnits(f); ++i) {
    Dwarf_Die u = ELF_GetCompUnitDie(f, i);
    ELF_UNIT_LINE_TABLE Direct, Decoded;
    if (!ELF_ReadLineProgram(f, f->Dbg, u, &Direct)) {
      ++Refused;
      EXPECT_TRUE(Direct.Entries.empty());
    }
    EXPECT_EQ(ELF_DecodeUnitLines(f, f->Dbg, u, &Decoded, false), 0);
    EXPECT_EQ(TableText(Decoded), Original[i]) << "unit " << i;
  }
  EXPECT_EQ(Refused, 1);
  ELF_Close(f);
}
