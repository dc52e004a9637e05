// Symbol relocation table and the lookups in the last opened file.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LastFileLookups.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolRelocation.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>

using namespace ReaderTest;

namespace {
struct ClearTable {
  ClearTable() { ELF_ClearRelocations(); }
  ~ClearTable() { ELF_ClearRelocations(); }
};
}  // namespace

TEST(SymbolRelocation, TranslateAndBack) {
  struct Case {
    const char* Name;
    I64 Offset;
    U64 In;
    U8 Before, After;
    U64 Out;      // translated
  };
  const Case cases[] = {
      {"*", 0x1000, 0x100, 1, 0, 0x1100},
      {"*", 0x1000, 0xFFFFFFFFFFFFFFFEull, 1, 0, 0xFFFFFFFFFFFFFFFEull},  // outside the range
      {"0x200-0x300", -0x100, 0x280, 1, 0, 0x180},
      {"0x200-0x300", -0x100, 0x300, 1, 0, 0x300},  // an address at the end is outside
      {"0x200-0x300", -0x100, 0x300, 0, 1, 0x200},  // an end address at the end is inside
      {"*", 0x10, 0xFFFFFFFFFFFFFFF8ull, 1, 0, 0xFFFFFFFFFFFFFFF8ull},  // would wrap
      {"512-768", 0x10, 0x200, 1, 0, 0x210},  // decimal range
      {"0-0", 0x10, 0x0, 1, 0, 0x0},          // an empty range holds nothing
  };
  for (const Case& c : cases) {
    ClearTable clear;
    EXPECT_EQ(ELF_AddRelocation(c.Name, c.Offset), 0);
    EXPECT_EQ(ELF_TranslateAddr(c.In, c.Before, c.After), c.Out) << c.Name << " " << c.In;
    if (c.Out != c.In) {
      EXPECT_EQ(ELF_UntranslateAddr(c.Out, c.Before, c.After), c.In) << c.Name;
    }
  }
  ClearTable clear;
  EXPECT_EQ(ELF_TranslateAddr(0x1234, 1, 0), 0x1234u);  // empty table
  // The range form keeps the text before the "-" as its name.
  ELF_AddRelocation("0x200-0x300", 4);
  EXPECT_STREQ(ELF_GetRelocation(0)->Name, "0x200");
  // Overlapping entries: the one added first wins.
  ELF_AddRelocation("*", 8);
  EXPECT_EQ(ELF_TranslateAddr(0x250, 1, 0), 0x254u);
  EXPECT_EQ(ELF_TranslateAddr(0x350, 1, 0), 0x358u);
  // A name of 64 characters or more is cut.
  ELF_AddRelocation(std::string(100, 'x').c_str(), 1);
  EXPECT_EQ(std::strlen(ELF_GetRelocation(2)->Name), 63u);
  EXPECT_EQ(ELF_GetNumRelocations(), 3u);
}

// An expression that the frame evaluates names its addresses as linked: they move with
// the code and data, and nothing else does (constants, offsets, other operands).
TEST(SymbolRelocation, AddressesOfAnExpressionMoveWithTheirRange) {
  ClearTable clear;
  ELF_AddRelocation("0x20000000-0x20001000", 0x100);
  std::vector<ELF_LOC_OP> Ops = {{DW_OP_addr, 0x20000010, 0, 0, 0},    {DW_OP_deref, 0, 0, 0, 5},
                                 {DW_OP_const4u, 0x20000010, 0, 0, 6}, {DW_OP_plus, 0, 0, 0, 11},
                                 {DW_OP_addr, 0x30000000, 0, 0, 12},   {DW_OP_breg0, 0x20000010, 0, 0, 17}};
  ELF_TranslateExprOps(&Ops);
  const U64 aOp1[] = {0x20000110, 0, 0x20000010, 0, 0x30000000, 0x20000010};
  for (size_t i = 0; i < Ops.size(); ++i) EXPECT_EQ(Ops[i].Op1, aOp1[i]) << i;
}

TEST(SymbolRelocation, SectionsAndSymbolsOfTheOpenedProgram) {
  ClearTable clear;
  // A section name given before any program is open holds no address ...
  ELF_AddRelocation(".text", 0x08000000);
  EXPECT_EQ(ELF_TranslateAddr(0x100, 1, 0), 0x100u);
  QString path = TestSupport::ProgramPath("dwarfinfo", "cm3", "O0", 5);
  ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ELF_SetProgramFile(f);
  // ... until a program with that section is opened.
  I32 text = ELF_FindSectionIndexByName(".text");
  ASSERT_GE(text, 0);
  U64 textAddr = ELF_GetSectionAddr(f, static_cast<U32>(text));
  const SYM_RELOCATION* r = ELF_GetRelocation(0);
  EXPECT_EQ(r->Start, textAddr);
  EXPECT_EQ(r->End, textAddr + ELF_GetSectionSize(f, static_cast<U32>(text)));
  // A relocated function keeps its size.
  I32 leaf = ELF_FindElfSymIndexByName("Leaf");
  ASSERT_GE(leaf, 0);
  ELF_SYM_HANDLE h = ELF_GetElfSymHandle(f, static_cast<U32>(leaf));
  U64 plain[2], moved[200];
  ASSERT_EQ(ELF_GetSymRanges(h, 1, plain), 1u);
  ASSERT_EQ(ELF_GetSymRangesTranslated(h, moved), 1);
  EXPECT_EQ(moved[0], plain[0] + 0x08000000);
  EXPECT_EQ(moved[1] - moved[0], plain[1] - plain[0]);
  EXPECT_EQ(ELF_GetSymValueTranslated(h), ELF_GetSymValue(h) + 0x08000000);
  EXPECT_EQ(ELF_GetEntryPointTranslated(f), ELF_GetEntryPoint(f) + 0x08000000);
  // Call-frame rules are asked at the untranslated PC.
  ELF_SYM_LOC rules[16];
  EXPECT_EQ(ELF_GetCfiRegRulesTranslated(plain[0] + 0x08000000, 16, rules), 16u);
  EXPECT_EQ(ELF_GetFdeStartTranslated(0) & 0xFF000000, 0x08000000u);
  // Image reads by target address.
  EXPECT_EQ(ELF_ReadImageTranslated(plain[0] + 0x08000000, plain[1] + 0x08000000), ELF_ReadImage(plain[0], plain[1]));
  // A symbol name resolves to its range.
  ELF_AddRelocation("Leaf", 0x40);
  EXPECT_EQ(ELF_GetRelocation(1)->Start, plain[0]);
  ELF_Close(f);
  EXPECT_EQ(ELF_GetNumRelocations(), 0u);  // closing the program empties the table
}

TEST(LastFileLookups, SectionsSymbolsImageAndMembers) {
  QString path = TestSupport::ProgramPath("dwarfinfo", "cm4", "O0", 4);
  ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  I32 text = ELF_FindSectionIndexByName(".text");
  ASSERT_GE(text, 1);
  EXPECT_EQ(ELF_FindSectionIndexByName(".nonexistent"), -1);
  U64 textAddr = ELF_GetSectionAddr(f, static_cast<U32>(text));
  EXPECT_EQ(ELF_FindSectionOfAddr(textAddr + 4, -1), text);
  EXPECT_EQ(ELF_FindSectionOfAddr(textAddr + 4, 1 /*PROGBITS*/), text);
  EXPECT_EQ(ELF_FindSectionOfAddr(textAddr + 4, 8 /*NOBITS*/), -1);
  // An executable without relocation sections has no relocation targets.
  const char* name = nullptr;
  U64 value = 0;
  EXPECT_EQ(ELF_GetRelocTargetSym(textAddr + 4, &name, &value), -1);
  // Image reads give the file's bytes of the section.
  I32 mainSym = ELF_FindElfSymIndexByName("main");
  ASSERT_GE(mainSym, 0);
  EXPECT_EQ(ELF_FindElfSymIndexByName(""), -1);
  U64 mainAddr = ELF_GetElfSymValue(f, static_cast<U32>(mainSym)) & ~1ull;
  const U8* bytes = ELF_ReadImage(mainAddr, mainAddr + 8);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, ELF_GetSectionData(f, static_cast<U32>(text)) + (mainAddr - textAddr), 8), 0);
  EXPECT_EQ(ELF_ReadImage(mainAddr + 8, mainAddr), nullptr);
  EXPECT_EQ(ELF_ReadImage(0x7FFFFF00, 0x7FFFFF10), nullptr);
  EXPECT_GE(ELF_GetElfSymHighEnd(), mainAddr);
  EXPECT_GT(ELF_GetMaxElfSymSize(2), 0u);
  EXPECT_GT(ELF_GetNumSegmentRecords(), 0u);
  // Members by name: directly, and through an anonymous union.
  ELF_SYM_HANDLE outer = 0;
  for (U32 i = 0; i < ELF_GetNumTypes(f); ++i) {
    ELF_SYM_HANDLE t = ELF_GetTypeSym(f, i);
    const char* n = ELF_GetSymName(t);
    if (n && std::strcmp(n, "Outer") == 0) outer = t;
  }
  ASSERT_NE(outer, 0u);
  U32 path2[4] = {99, 99, 99, 99};
  ELF_SYM_HANDLE id = ELF_FindMemberByName(outer, "id", 4, path2, 0);
  EXPECT_STREQ(ELF_GetSymName(id), "id");
  EXPECT_EQ(path2[0], 0u);
  ELF_SYM_HANDLE asChar = ELF_FindMemberByName(outer, "as_char", 4, path2, 0);
  EXPECT_STREQ(ELF_GetSymName(asChar), "as_char");
  EXPECT_EQ(path2[0], 1u);
  EXPECT_EQ(path2[1], 1u);
  EXPECT_EQ(ELF_FindMemberByName(outer, "first", 4, path2, 0), 0u);  // inside a named member
  EXPECT_EQ(ELF_FindMemberByName(outer, "id", 4, nullptr, 10), 0u);   // too deep
  ELF_Close(f);
  EXPECT_EQ(ELF_FindSectionIndexByName(".text"), -1);
  EXPECT_EQ(ELF_ReadImage(mainAddr, mainAddr + 8), nullptr);
}

TEST(SymbolHandles, ValidityAndQueriesByKind) {
  QString path = TestSupport::ProgramPath("dwarfinfo", "rv32", "O0", 5);
  ELF_FILE* f = ELF_Open(path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ELF_SYM_HANDLE func = ELF_GetDwarfFuncSym(f, 0);
  ASSERT_NE(func, 0u);
  EXPECT_TRUE(ELF_IsValidHandle(func));
  EXPECT_FALSE(ELF_IsValidHandle(func | (1ull << 50)));  // bit 50 set
  EXPECT_FALSE(ELF_IsValidHandle(func ^ (1ull << 60)));  // wrong tag
  EXPECT_EQ(ELF_GetSymValue(func), ~0ull);
  EXPECT_EQ(ELF_GetSymBinding(func), 16u);
  EXPECT_EQ(ELF_GetSymTag(func), static_cast<U32>(DW_TAG_subprogram));
  // A function DIE's range equals its ELF symbol's range.
  I32 leaf = ELF_FindElfSymIndexByName("Leaf");
  ELF_SYM_HANDLE sym = ELF_GetElfSymHandle(f, static_cast<U32>(leaf));
  ELF_SYM_HANDLE die = 0;
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) {
    if (std::strcmp(ELF_GetSymName(ELF_GetDwarfFuncSym(f, i)), "Leaf") == 0) die = ELF_GetDwarfFuncSym(f, i);
  }
  ASSERT_NE(die, 0u);
  U64 a[2], b[2];
  ASSERT_EQ(ELF_GetSymRanges(sym, 1, a), 1u);
  ASSERT_EQ(ELF_GetSymRanges(die, 1, b), 1u);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(ELF_GetSymBinding(sym), 1u);
  EXPECT_EQ(ELF_GetSymTag(sym), 2u);
  // Locals of a function: its parameter, with its declaration file.
  EXPECT_EQ(ELF_GetNumLocalSyms(die), 1u);
  ELF_SYM_HANDLE x = ELF_GetRelatedSym(ELF_NavLocal, die, 0);
  EXPECT_STREQ(ELF_GetSymName(x), "x");
  std::string file = ELF_GetDieFileName(f, ELF_GetSymDie(x), DW_AT_decl_file);
  EXPECT_NE(file.find("tests/programs/dwarfinfo.c"), std::string::npos) << file;
  // Parents: the unit DIE; scopes end with it.
  ELF_SYM_HANDLE unit = ELF_GetSymParent(die);
  EXPECT_EQ(ELF_GetSymTag(unit), static_cast<U32>(DW_TAG_compile_unit));
  ELF_SYM_HANDLE scopes[64];
  U32 n = ELF_GetSymScopes(f, ELF_GetSymDie(x), scopes);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(scopes[0], die);
  EXPECT_EQ(scopes[1], unit);
  // An ELF symbol's parent is its FILE symbol; a function symbol has no location.
  EXPECT_EQ(ELF_GetSymDataLoc(sym, 0).NumPieces, 0u);
  ELF_Close(f);
  EXPECT_FALSE(ELF_IsValidHandle(func));  // handles end with their file
}

TEST(SymbolHandles, DeclarationFileNumbersByDwarfVersion) {
  // Version 5 line tables number files from 0, earlier ones from 1 (the ARM
  // tools pair DWARF 5 units with version 3 line tables, the RISC-V tools
  // with version 5 ones): all name the program's own source file.
  for (auto [core, v] : {std::pair{"cm0", 4}, {"cm0", 5}, {"rv32", 4}, {"rv32", 5}}) {
    ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("dwarfinfo", core, "O2", v).toUtf8().constData(), true);
    ASSERT_NE(f, nullptr);
    for (U32 i = 0; i < ELF_GetNumGlobalVars(f); ++i) {
      ELF_SYM_HANDLE g = ELF_GetGlobalVarSym(f, i);
      const char* n = ELF_GetSymName(g);
      if (!n || std::strncmp(n, "d_", 2) != 0) continue;
      std::string file = ELF_GetDieFileName(f, ELF_GetSymDie(g), DW_AT_decl_file);
      EXPECT_NE(file.find("dwarfinfo.c"), std::string::npos) << n << " " << core << " v" << v << ": " << file;
    }
    ELF_Close(f);
  }
}

TEST(LastFileLookups, RelocationTargetsOfAProgramWithItsRelocations) {
  // A build linked with --emit-relocs keeps .rel.text; the call to Leaf in
  // Work names Leaf, the address right after it names nothing.
  QString path = TestSupport::ProgramsDir() + "/dwarfinfo-cm3-O0-relocs.elf";
  QString relocs = RunTool("arm-none-eabi-readelf", {"-rW", path});
  auto m = QRegularExpression(R"(^([0-9a-f]+)\s+[0-9a-f]+\s+R_ARM_THM_CALL\s+([0-9a-f]+)\s+Leaf$)",
                              QRegularExpression::MultilineOption)
               .match(relocs);
  ASSERT_TRUE(m.hasMatch()) << relocs.toStdString();
  U64 call = m.captured(1).toULongLong(nullptr, 16);
  ELF_SetInstAlignment(1);  // symbol values as the file has them
  ELF_FILE* f = ELF_Open(path.toUtf8().constData(), false);
  ASSERT_NE(f, nullptr);
  const char* name = nullptr;
  U64 value = 0;
  I32 sym = ELF_GetRelocTargetSym(call, &name, &value);
  ASSERT_GE(sym, 0);
  EXPECT_STREQ(name, "Leaf");
  EXPECT_EQ(value, m.captured(2).toULongLong(nullptr, 16));
  EXPECT_EQ(ELF_GetRelocTargetSym(call + 2, &name, &value), -1);
  I32 section = -1;
  U32 entry = 0;
  ASSERT_EQ(ELF_FindRelocEntryAtAddr(call, &section, &entry), 0);
  EXPECT_STREQ(ELF_GetSectionName(f, static_cast<U32>(section)), ".rel.text");
  ELF_RELOCATION rel;
  ASSERT_EQ(ELF_ReadRelocation(f, static_cast<U32>(section), entry, &rel), 0);
  EXPECT_EQ(rel.Type, 10u);  // R_ARM_THM_CALL
  EXPECT_EQ(rel.Addend, 0);
  // Reading past the last entry fails.
  U64 count = ELF_GetSectionSize(f, static_cast<U32>(section)) / ELF_GetSectionEntSize(f, static_cast<U32>(section));
  EXPECT_EQ(ELF_ReadRelocation(f, static_cast<U32>(section), count, &rel), -1);
  EXPECT_EQ(ELF_ReadRelocation(f, static_cast<U32>(section), count - 1, &rel), 0);
  ELF_Close(f);
}
