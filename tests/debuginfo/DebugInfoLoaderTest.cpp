// Loading of the debug information: statistics lines, lists and the
// guarded accessors, over every build of the test programs.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/TypeNames.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

using namespace ReaderTest;

namespace {

struct Program {
  const char* Core;
  const char* Opt;
  int Dwarf;
};

std::string Line(const MessageCapture& cap, const std::string& prefix) {
  for (const auto& m : cap.Messages()) {
    if (m.Text.rfind(prefix, 0) == 0) return m.Text;
  }
  return std::string();
}

}  // namespace

class LoaderPrograms : public ::testing::TestWithParam<std::tuple<TestSupport::CParamText, TestSupport::CParamText, int>> {};

TEST_P(LoaderPrograms, StatisticsAndListsOfEachBuild) {
  auto [core, opt, dwarf] = GetParam();
  QString path = TestSupport::ProgramPath("dwarfinfo", core, opt, dwarf);
  MessageCapture cap;
  ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ELF_SetProgramFile(f);
  // Statistics lines in their order, with version, encoding and language.
  const char* order[] = {"parsed debug types section in ms: ", "parsed debug info section in ms: ",
                         "parsed source line info in ms: ", "parsed macro info in ms: ",
                         "parsed call frame info in ms: ", "File Size: ", "debug_info size: ", "debug_types size: ",
                         "DWARF Version: ", "Data Encoding: ", "Source Language: ", "Total init time: "};
  size_t pos = 0;
  for (const char* o : order) {
    bool found = false;
    for (; pos < cap.Messages().size(); ++pos) {
      if (cap.Messages()[pos].Text.rfind(o, 0) == 0) {
        found = true;
        EXPECT_EQ(cap.Messages()[pos].Flags, U32(ELF_MSG_INFO));
        break;
      }
    }
    EXPECT_TRUE(found) << o;
  }
  EXPECT_EQ(Line(cap, "DWARF Version: "), "DWARF Version: " + std::to_string(dwarf));
  EXPECT_EQ(Line(cap, "Data Encoding: "), "Data Encoding: Little Endian");
  EXPECT_EQ(Line(cap, "Source Language: "), "Source Language: C");
  EXPECT_EQ(Line(cap, "debug_types size: "), "debug_types size: 0");
  EXPECT_EQ(Line(cap, "File Size: "), "File Size: " + std::to_string(f->FileSize));
  // A valid program opens without a warning, optimised location lists included.
  for (const auto& m : cap.Messages()) {
    EXPECT_NE(m.Flags, U32(ELF_MSG_ERROR)) << m.Text;
    EXPECT_NE(m.Flags, U32(ELF_MSG_WARNING)) << m.Code << ": " << m.Text;
  }

  // As many compile units as readelf shows, their functions and globals.
  QString info = RunTool(ToolPrefix(core) + "readelf", {"--debug-dump=info", path});
  EXPECT_EQ(ELF_GetNumCompUnits(f), static_cast<U32>(info.count("Compilation Unit @")));
  EXPECT_EQ(f->SrcLang, 1);
  std::set<std::string> funcs;
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) {
    const char* n = ELF_GetSymName(ELF_GetDwarfFuncSym(f, i));
    if (n) funcs.insert(n);
  }
  for (const char* n : {"main", "Work", "Accumulate", "Leaf", "Counter"}) {
    EXPECT_TRUE(funcs.count(n)) << n;
  }
  EXPECT_TRUE(funcs.count(std::strcmp(core, "rv32") == 0 ? "_cstart" : "Reset_Handler"));
  std::set<std::string> globals;
  for (U32 i = 0; i < ELF_GetNumGlobalVars(f); ++i) {
    const char* n = ELF_GetSymName(ELF_GetGlobalVarSym(f, i));
    if (n) globals.insert(n);
  }
  for (const char* n : {"d_grid", "d_text", "d_pair", "d_bits", "s_count"}) {
    EXPECT_TRUE(globals.count(n)) << n;
  }
  std::set<std::string> types;
  for (U32 i = 0; i < ELF_GetNumTypes(f); ++i) {
    const char* n = ELF_GetSymName(ELF_GetTypeSym(f, i));
    if (n) types.insert(n);
  }
  for (const char* n : {"Pair", "PairAlias", "Anon", "Bits", "Num", "Outer", "Mode", "uint16_t"}) {
    EXPECT_TRUE(types.count(n)) << n;
  }
  EXPECT_STREQ(ELF_GetSymName(ELF_GetMainFunc()), "main");
  // Every function lies inside a range of its unit (DW_AT_ranges: .debug_ranges
  // for DWARF 4, .debug_rnglists for DWARF 5).
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) {
    ELF_SYM_HANDLE fn = ELF_GetDwarfFuncSym(f, i);
    U64 r[2];
    if (ELF_GetSymRanges(fn, 1, r) != 1) continue;
    U64 unitRanges[40];
    U32 n = ELF_GetSymRanges(ELF_GetSymParent(fn), 20, unitRanges);
    ASSERT_GT(n, 0u) << ELF_GetSymName(fn);
    bool inside = false;
    for (U32 k = 0; k < n && k < 20; ++k) inside |= unitRanges[2 * k] <= r[0] && r[1] <= unitRanges[2 * k + 1];
    EXPECT_TRUE(inside) << ELF_GetSymName(fn);
  }
  EXPECT_GT(ELF_GetNumLineRecords(), 10u);
  ELF_LINE_RECORD rec;
  bool sawProgramLine = false;
  // Read in order, the records are the same as asked for one by one.
  ELF_LINE_CURSOR cursor;
  for (U32 i = 0; i < ELF_GetNumLineRecords(); ++i) {
    ASSERT_EQ(ELF_GetLineRecord(f, i, &rec), 0);
    if (std::strstr(rec.Path, "dwarfinfo.c") && rec.Line > 0) sawProgramLine = true;
    ELF_LINE_RECORD inOrder{};
    ASSERT_EQ(ELF_ReadLineRecord(f, i, &cursor, &inOrder), 0);
    EXPECT_EQ(std::tie(inOrder.Line, inOrder.Column, inOrder.Address), std::tie(rec.Line, rec.Column, rec.Address)) << i;
    EXPECT_STREQ(inOrder.Path, rec.Path) << i;
    EXPECT_EQ(cursor.Unit, ELF_GetLineUnit(*f, i)) << i;
  }
  EXPECT_TRUE(sawProgramLine);
  EXPECT_EQ(ELF_GetLineRecord(f, ELF_GetNumLineRecords(), &rec), -1);
  // Macro definitions of -g3 builds, from .debug_macro.
  bool sawMacro = false;
  for (U32 i = 0; i < ELF_GetNumMacros(); ++i) {
    if (std::strcmp(ELF_GetMacro(i), "DWARFINFO_VERSION 3") == 0) sawMacro = true;
  }
  EXPECT_TRUE(sawMacro);
  EXPECT_NE(std::string(ELF_GetProducer(f)).find("GNU C"), std::string::npos);
  EXPECT_GE(ELF_GetCompUnitNumFiles(f, 1), 1u);
  EXPECT_EQ(ELF_FindZymControlBlock(f), -1);
  ELF_Close(f);
  EXPECT_EQ(ELF_GetSlotFile(0), nullptr);
  EXPECT_EQ(ELF_GetNumMacros(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Builds, LoaderPrograms,
                         ::testing::Combine(::testing::Values("cm0", "cm3", "cm4", "rv32"), ::testing::Values("O0", "O2"),
                                            ::testing::Values(4, 5)));

// Optimised builds describe locals by arithmetic on registers and on the parameters'
// entry values (a fill loop, a parameter that dies at a call): they open without a
// warning on every core.
TEST(DebugInfoLoader, OptimisedLocationListsOpenWithoutAWarning) {
  for (const char* sProgram : {"entryvalues", "flow"}) {
    for (const char* sCore : {"cm0", "cm3", "cm4", "rv32"}) {
      for (const int Dwarf : {4, 5}) {
        SCOPED_TRACE(std::string(sProgram) + "-" + sCore + "-O2-dwarf" + std::to_string(Dwarf));
        MessageCapture cap;
        ELF_FILE* f = ELF_Open(TestSupport::ProgramPath(sProgram, sCore, "O2", Dwarf).toUtf8().constData(), true);
        ASSERT_NE(f, nullptr);
        for (const auto& m : cap.Messages()) {
          EXPECT_EQ(m.Flags, U32(ELF_MSG_INFO)) << m.Code << ": " << m.Text;
        }
        ELF_Close(f);
      }
    }
  }
}

TEST(DebugInfoLoader, FileWithoutDebugInformation) {
  // The basic program without its debug sections: ELF symbols only.
  QString path = TestSupport::ProgramPath("basic", "cm3", "O0", 5);
  QString stripped = WriteTempFile(QByteArray(), "stripped.elf");
  RunTool("arm-none-eabi-objcopy", {"--strip-debug", path, stripped});
  MessageCapture cap;
  ELF_FILE* f = ELF_Open(stripped.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(cap.HasText("debug_info size: 0"));
  EXPECT_GT(ELF_GetNumElfSyms(f), 10u);
  EXPECT_EQ(ELF_GetNumDwarfFuncs(f), 0u);
  EXPECT_EQ(ELF_GetNumCompUnits(f), 0u);
  ELF_Close(f);
}

TEST(DebugInfoLoader, GuardedAccessorsAnswerEmptyWhileLoadingOrClosing) {
  ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("basic", "cm0", "O0", 4).toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(ELF_GetNumElfSyms(f), 0u);
  ELF_SetClosingFlag(true);
  EXPECT_EQ(ELF_GetNumElfSyms(f), 0u);
  EXPECT_EQ(ELF_GetNumDwarfFuncs(f), 0u);
  ELF_SetClosingFlag(false);
  ELF_SetLoadingFlag(true);
  EXPECT_EQ(ELF_GetFuncIndexSize(f), 0u);
  ELF_SetLoadingFlag(false);
  EXPECT_GT(ELF_GetFuncIndexSize(f), 0u);
  ELF_CloseIfReady(f);
  EXPECT_EQ(ELF_GetSlotFile(0), nullptr);
}

TEST(DebugInfoLoader, LanguageCodesAndBuiltinNames) {
  struct Case {
    U64 Code;
    int Lang;
  };
  const Case cases[] = {{0x1, 1},  {0x2, 1},  {0xc, 1},  {0x1d, 1}, {0x2c, 1}, {0x4, 2},  {0x19, 2},
                        {0x1a, 2}, {0x21, 2}, {0x2a, 2}, {0x2b, 2}, {0x8, 0},  {0x1c, 0}};
  for (const Case& c : cases) EXPECT_EQ(ELF_LanguageOfCode(c.Code), c.Lang) << c.Code;
  EXPECT_TRUE(ELF_IsBuiltinFileName("/tmp/<built-in>"));
  EXPECT_TRUE(ELF_IsBuiltinFileName("<stdin>"));
  EXPECT_FALSE(ELF_IsBuiltinFileName("<built-in>.c"));
  EXPECT_FALSE(ELF_IsBuiltinFileName("in>"));
  EXPECT_FALSE(ELF_IsBuiltinFileName(nullptr));
}

TEST(DebugInfoLoader, TypeUnitsReferencedBySignature) {
  // Structure types in type units: the variables still show their types.
  for (int v : {4, 5}) {
    QString path = TestSupport::ProgramsDir() + QString("/dwarfinfo-cm3-O0-types-dwarf%1.elf").arg(v);
    MessageCapture cap;
    ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
    ASSERT_NE(f, nullptr) << v;
    EXPECT_GT(f->TypeUnitOffsets.size(), 0u) << v;
    // Type units are not compile units.
    QString info = RunTool("arm-none-eabi-readelf", {"--debug-dump=info", path});
    EXPECT_EQ(ELF_GetNumCompUnits(f), static_cast<U32>(info.count("(DW_TAG_compile_unit)"))) << v;
    struct Case {
      const char* Var;
      const char* Text;
      U64 Size;
    };
    const Case cases[] = {{"d_pair", "struct Pair", 8}, {"d_bits", "struct Bits", 4}, {"d_num", "union Num", 4},
                          {"d_outer", "struct Outer", 16}, {"d_grid", "int[3][4]", 48}};
    for (const Case& c : cases) {
      ELF_SYM_HANDLE var = 0;
      for (U32 i = 0; i < ELF_GetNumGlobalVars(f); ++i) {
        const char* n = ELF_GetSymName(ELF_GetGlobalVarSym(f, i));
        if (n && std::strcmp(n, c.Var) == 0) var = ELF_GetGlobalVarSym(f, i);
      }
      ASSERT_NE(var, 0u) << c.Var;
      EXPECT_STREQ(ELF_GetDieTypeName(f, ELF_GetSymDie(var)), c.Text) << c.Var << " v" << v;
      EXPECT_EQ(ELF_GetSymSize(var), c.Size) << c.Var << " v" << v;
    }
    // DWARF 4 type-unit types are DIEs of .debug_types: their key has bit 48 clear.
    if (v == 4) {
      EXPECT_GT(f->DebugTypesSize, 0u);
      bool sawTypeUnitType = false;
      for (U32 i = 0; i < ELF_GetNumTypes(f); ++i) {
        ELF_SYM_HANDLE t = ELF_GetTypeSym(f, i);
        if (!(t & (1ull << 48))) {
          sawTypeUnitType = true;
          EXPECT_EQ(ELF_GetSymSectionIndex(t), ELF_FindSectionByName(f, ".debug_types"));
        }
      }
      EXPECT_TRUE(sawTypeUnitType);
    }
    ELF_Close(f);
  }
}

// The image hands back the pages of the symbol tables once the symbol records
// hold them: asked for afterwards, they are read again from the file, as
// long as it is still the file that was opened.
TEST(DebugInfoLoader, SymbolTablesHandedBackAreReadAgainFromTheSameFile) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("program.elf"));
  // The user program built with its C library: a symbol table of several pages.
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramsDir() + "/user/inventory-cm3-O0-dwarf5.elf", Path));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  File.close();
  for (bool Changed : {false, true}) {
    ELF_FILE* f = ELF_Open(Path.toUtf8().constData(), true);
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->SymtabIndex, 0);
    const U32 n = static_cast<U32>(f->SymtabIndex);
    const ELF_SECTION_HEADER& s = f->Sections[n];
    ASSERT_GT(s.sh_size, 2 * 4096u) << "a table of whole pages";
    if (Changed) {
      // The same bytes written again: a file that may differ now.
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      File.write(Bytes);
      File.close();
      QFile(Path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    const U8* p = ELF_GetSectionData(f, n);
    if (Changed) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::memcmp(p, Bytes.constData() + s.sh_offset, s.sh_size), 0);
    }
    // Sections never handed back answer as before.
    const I32 Info = ELF_FindSectionByName(f, ".debug_info");
    ASSERT_GE(Info, 0);
    EXPECT_EQ(std::memcmp(ELF_GetSectionData(f, static_cast<U32>(Info)), Bytes.constData() + f->Sections[Info].sh_offset,
                          f->Sections[Info].sh_size), 0);
    EXPECT_NE(ELF_GetElfSymName(f, 1), nullptr);
    ELF_Close(f);
  }
}
