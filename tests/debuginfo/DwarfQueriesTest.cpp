// Type texts, array layout, data locations and call-frame rules of the
// dwarfinfo test program, checked against what readelf prints for the same
// file, over every core, optimisation level and DWARF version.

#include "DwarfDump.h"
#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/TypeNames.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <string>

using namespace ReaderTest;

namespace {

// Compares the debug-information reader with readelf on the dwarfinfo test program, one build per
// test parameter. A wrapper opens the build, makes it the program file and sets the stack pointer
// and program counter numbers; each test then asserts that the file opened before it asks for
// anything. Expected locations come from readelf's expression text, turned into a record by
// ExpectedLoc and compared field by field by ExpectPiece. The frame test reads its rows from
// readelf's frame listing and probes both ends of the range each row covers.
class OpenProgram {
 public:
  OpenProgram(const char* Core, const char* Opt, int Dwarf)
      : m_Core(Core), m_Path(TestSupport::ProgramPath("dwarfinfo", Core, Opt, Dwarf)) {
    m_File = ELF_Open(m_Path.toUtf8().constData(), true);
    ELF_SetProgramFile(m_File);
    bool rv = m_Core == "rv32";
    // The same two pairs are repeated in PcReg() and SpReg() and must stay in step with them,
    // because the frame test uses those results to index the rules it gets back.
    ELF_SetCoreRegNumbers(rv ? 2 : 13, rv ? 64 : 15);
  }
  ~OpenProgram() { ELF_Close(m_File); }
  ELF_FILE* File() const { return m_File; }
  const QString& Core() const { return m_Core; }
  const QString& Path() const { return m_Path; }
  U32 PcReg() const { return m_Core == "rv32" ? 64 : 15; }
  U32 SpReg() const { return m_Core == "rv32" ? 2 : 13; }

  // Linear search by name that returns the DIE of the first match, or null when no global has the
  // name. Symbols without a name are passed over before strcmp sees them.
  Dwarf_Die GlobalDie(const char* sName) const {
    for (U32 i = 0; i < ELF_GetNumGlobalVars(m_File); ++i) {
      ELF_SYM_HANDLE h = ELF_GetGlobalVarSym(m_File, i);
      const char* n = ELF_GetSymName(h);
      if (n && std::strcmp(n, sName) == 0) return ELF_GetSymDie(h);
    }
    return nullptr;
  }

 private:
  QString m_Core;
  QString m_Path;
  ELF_FILE* m_File = nullptr;
};

using BuildParam = std::tuple<TestSupport::CParamText, TestSupport::CParamText, int>;

// The location record readelf's text of an expression stands for; false
// when the test does not know the expression.
bool ExpectedLoc(const std::string& Expr, bool IsFrameBase, ELF_SYM_LOC_PIECE* p) {
  *p = ELF_SYM_LOC_PIECE{};
  // The patterns are anchored at both ends, so an expression with a further operation matches none
  // of them and ends in false instead of being half understood.
  QRegularExpressionMatch m;
  QString e = QString::fromStdString(Expr);
  // The value lives in the register itself, so "DW_OP_reg4 (r4)" gives Reg 4 and no offset.
  if ((m = QRegularExpression(R"(^DW_OP_reg(\d+) \(\w+\)$)").match(e)).hasMatch()) {
    p->Kind = LK_REGISTER;
    p->Reg = m.captured(1).toULongLong();
    return true;
  }
  // The offset is signed and stays relative to the frame base: "DW_OP_fbreg: -20" gives -20, with
  // no register filled in.
  if ((m = QRegularExpression(R"(^DW_OP_fbreg: (-?\d+)$)").match(e)).hasMatch()) {
    p->Kind = LK_FRAME_OFFSET;
    p->Offset = m.captured(1).toLongLong();
    return true;
  }
  // readelf prints this operand in hexadecimal without a prefix, hence the explicit base:
  // "20000010" becomes 0x20000010.
  if ((m = QRegularExpression(R"(^DW_OP_addr: ([0-9a-f]+)$)").match(e)).hasMatch()) {
    p->Kind = LK_ADDRESS;
    p->Address = m.captured(1).toULongLong(nullptr, 16);
    return true;
  }
  // One operation has three readings. With r13 and 8, a trailing DW_OP_stack_value makes r13+8 the
  // value itself; as a frame base, r13+8 is the base; for a variable, r13+8 is the address of the
  // memory that holds it. The first and last keep the register and offset in the Inner fields.
  if ((m = QRegularExpression(R"(^DW_OP_breg(\d+) \(\w+\): (-?\d+)(; DW_OP_stack_value)?$)").match(e)).hasMatch()) {
    U64 reg = m.captured(1).toULongLong();
    I64 off = m.captured(2).toLongLong();
    if (!m.captured(3).isEmpty()) {
      p->Kind = LK_STACK_VALUE;
      p->InnerKind = LK_REG_OFFSET;
      p->InnerReg = reg;
      p->InnerOffset = off;
    } else if (IsFrameBase) {
      p->Kind = LK_REG_OFFSET;
      p->Reg = reg;
      p->Offset = off;
    } else {
      p->Kind = LK_MEM_AT_INNER;
      p->InnerKind = LK_REG_OFFSET;
      p->InnerReg = reg;
      p->InnerOffset = off;
    }
    return true;
  }
  return false;
}

// Fields that the kind does not use are compared as well, so the reader must leave them as a fresh
// record has them. The assertion on the piece count leaves only this helper, not the calling test,
// and keeps Pieces[0] from being read when there is no piece.
void ExpectPiece(const ELF_SYM_LOC& l, const ELF_SYM_LOC_PIECE& want, const std::string& what) {
  ASSERT_EQ(l.NumPieces, 1u) << what;
  const ELF_SYM_LOC_PIECE& p = l.Pieces[0];
  EXPECT_EQ(p.Kind, want.Kind) << what;
  EXPECT_EQ(p.Reg, want.Reg) << what;
  EXPECT_EQ(p.Offset, want.Offset) << what;
  EXPECT_EQ(p.Address, want.Address) << what;
  EXPECT_EQ(p.InnerKind, want.InnerKind) << what;
  EXPECT_EQ(p.InnerReg, want.InnerReg) << what;
  EXPECT_EQ(p.InnerOffset, want.InnerOffset) << what;
}

}  // namespace

class DwarfQueries : public ::testing::TestWithParam<BuildParam> {};

TEST_P(DwarfQueries, TypeTextsAndArrayLayout) {
  auto [core, opt, dwarf] = GetParam();
  OpenProgram prog(core, opt, dwarf);
  ASSERT_NE(prog.File(), nullptr);
  ELF_FILE* f = prog.File();
  struct Case {
    const char* Var;
    const char* Text;
  };
  // Qualifiers and the struct, union or enum keyword belong to the text, the star of a function
  // pointer follows the parameter list, and a static variable carries its storage class in front.
  const Case cases[] = {
      {"d_grid", "int[3][4]"},
      {"d_text", "const char*"},
      {"d_cptr", "const char*"},
      {"d_callback", "int(int)*"},
      {"d_handler", "void()*"},
      {"d_pair", "struct Pair"},
      {"d_anon", "struct Anon"},
      {"d_bits", "struct Bits"},
      {"d_num", "union Num"},
      {"d_outer", "struct Outer"},
      {"d_mode", "enum Mode"},
      {"d_vol", "volatile unsigned int"},
      {"d_wide", "long long int"},
      {"d_real", "double"},
      {"d_half", "short unsigned int[5]"},
      {"s_count", "static int"},
  };
  for (const Case& c : cases) {
    Dwarf_Die d = prog.GlobalDie(c.Var);
    // A missing variable ends the test, since the next line needs its DIE; a wrong text is only
    // recorded, so the remaining cases still run.
    ASSERT_NE(d, nullptr) << c.Var;
    EXPECT_STREQ(ELF_GetDieTypeName(f, d), c.Text) << c.Var;
  }
  struct Layout {
    const char* Var;
    ELF_ARRAY_INFO Info;
  };
  // For int[3][4] there are 3 * 4 = 12 elements of 4 bytes, 48 in total, over 2 dimensions. The
  // five 2-byte elements of d_half make 10.
  const Layout layouts[] = {
      {"d_grid", {48, 4, 12, 2, {3, 4}}},
      {"d_half", {10, 2, 5, 1, {5}}},
  };
  for (const Layout& l : layouts) {
    Dwarf_Die var = prog.GlobalDie(l.Var);
    // The variable's type may be a typedef or a qualifier around the array, so the loop below
    // follows DW_AT_type until it meets the array DIE or runs out of types.
    Dwarf_Die type = ELF_GetAttrDie(f, var, DW_AT_type);
    while (type && ELF_GetDieTag(type) != DW_TAG_array_type) type = ELF_GetAttrDie(f, type, DW_AT_type);
    ASSERT_NE(type, nullptr) << l.Var;
    ELF_ARRAY_INFO a = ELF_GetArrayInfo(ELF_GetDieHandle(f, type));
    EXPECT_EQ(a.TotalSize, l.Info.TotalSize) << l.Var;
    EXPECT_EQ(a.ElemSize, l.Info.ElemSize) << l.Var;
    EXPECT_EQ(a.ElemCount, l.Info.ElemCount) << l.Var;
    // This count bounds the loop over Dims, so a mismatch has to stop the test here.
    ASSERT_EQ(a.NumDims, l.Info.NumDims) << l.Var;
    for (U64 i = 0; i < a.NumDims; ++i) EXPECT_EQ(a.Dims[i], l.Info.Dims[i]) << l.Var;
    // The size is asked of the variable here and of its type above; both ways must give the whole
    // array.
    EXPECT_EQ(ELF_GetSymSize(ELF_GetDieHandle(f, var)), l.Info.TotalSize) << l.Var;
  }
  // A variable of a non-array type has an all-zero layout.
  EXPECT_EQ(ELF_GetArrayInfo(ELF_GetDieHandle(f, prog.GlobalDie("d_pair"))).TotalSize, 0u);
  // Sizes through typedefs; members of a structure in declaration order.
  Dwarf_Die pair = ELF_ResolveType(f, prog.GlobalDie("d_pair"), 0);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(ELF_GetDieTag(pair), DW_TAG_structure_type);
  EXPECT_EQ(ELF_GetSymSize(ELF_GetDieHandle(f, prog.GlobalDie("d_pair"))), 8u);
  ASSERT_EQ(ELF_GetNumMembers(f, pair), 2u);
  // The index counts from 0, so 1 is the second member; it lies at offset 4 of the 8-byte
  // structure.
  ELF_SYM_HANDLE second = ELF_GetRelatedSym(ELF_NavMember, ELF_GetDieHandle(f, pair), 1);
  EXPECT_STREQ(ELF_GetSymName(second), "second");
  EXPECT_EQ(ELF_GetMemberOffset(f, ELF_GetSymDie(second)), 4);
  // Union members all lie at offset 0.
  Dwarf_Die num = ELF_ResolveType(f, prog.GlobalDie("d_num"), 0);
  for (U32 i = 0; i < ELF_GetNumMembers(f, num); ++i) {
    EXPECT_EQ(ELF_GetMemberOffset(f, ELF_GetMemberDie(f, num, i)), 0);
  }
}

TEST_P(DwarfQueries, DataLocationsMatchReadelf) {
  auto [core, opt, dwarf] = GetParam();
  OpenProgram prog(core, opt, dwarf);
  ASSERT_NE(prog.File(), nullptr);
  ELF_FILE* f = prog.File();
  int exprs = 0, lists = 0, frameBases = 0;
  for (const DumpDie& dd : ReadelfDies(prog.Core(), prog.Path())) {
    bool isVar = dd.Tag == "DW_TAG_variable" || dd.Tag == "DW_TAG_formal_parameter";
    bool isFunc = dd.Tag == "DW_TAG_subprogram";
    // A function is compared by its frame base, a variable or parameter by its location.
    auto loc = dd.Attrs.find(isFunc ? "DW_AT_frame_base" : "DW_AT_location");
    if ((!isVar && !isFunc) || loc == dd.Attrs.end()) continue;
    // The DIE offset is the key that both sides share, so DIEs of equal name cannot be confused.
    Dwarf_Die d = ELF_FindDie(f, dd.Offset, true);
    ASSERT_NE(d, nullptr) << dd.Offset;
    std::string what = dd.Name() + " in " + prog.Path().toStdString();
    const std::string& text = loc->second;
    // For a location list readelf prints only the list's offset here; the entries have to be
    // fetched from a second listing by that offset.
    QRegularExpressionMatch m = QRegularExpression(R"(^(0x[0-9a-f]+) \(location list\))")
                                    .match(QString::fromStdString(text));
    if (m.hasMatch()) {
      auto entries = ReadelfLocList(prog.Core(), prog.Path(), m.captured(1).toULongLong(nullptr, 16));
      for (const LocEntry& e : entries) {
        if (e.Begin >= e.End) continue;
        // Ranges exclude their end, so 0x100 to 0x108 is probed at 0x100 and 0x107, which shows a
        // bound that is off by one on either side.
        for (U64 pc : {static_cast<U64>(e.Begin), static_cast<U64>(e.End - 1)}) {
          // The first entry that applies wins; an empty one applies at its end.
          const LocEntry* sel = nullptr;
          // Entries can overlap, so the expected one is searched for from the start of the list
          // and need not be the entry that supplied the address.
          for (const LocEntry& c : entries) {
            if (c.Begin == c.End ? pc == c.End : (c.Begin <= pc && pc < c.End)) {
              sel = &c;
              break;
            }
          }
          ELF_SYM_LOC_PIECE want;
          if (!sel || !ExpectedLoc(sel->Expr, isFunc, &want)) continue;
          ExpectPiece(ELF_GetDieDataLoc(f, d, pc), want, what + " at " + std::to_string(pc) + ": " + sel->Expr);
          ++lists;
        }
      }
      continue;
    }
    // Taking the first opening and the last closing parenthesis keeps inner ones: "(DW_OP_reg13
    // (r13))" yields "DW_OP_reg13 (r13)".
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string expr = text.substr(open + 1, close - open - 1);
    // This frame base has no value of its own; it is the CFA at the address asked for. The
    // expected piece is therefore the reader's own CFA rule at the function's first address, and
    // CallFrameRulesMatchReadelf compares those rules with readelf.
    if (isFunc && expr == "DW_OP_call_frame_cfa") {
      auto low = dd.Attrs.find("DW_AT_low_pc");
      U64 pc = low == dd.Attrs.end() ? 0 : std::stoull(low->second, nullptr, 16);
      // A function without a start address gives no address at which to ask for a CFA rule.
      if (pc == 0) continue;
      ELF_SYM_LOC want = ELF_GetCfaRule(f, pc);
      ASSERT_EQ(want.NumPieces, 1u) << what;
      ExpectPiece(ELF_GetDieDataLoc(f, d, pc), want.Pieces[0], what);
      ++frameBases;
      continue;
    }
    ELF_SYM_LOC_PIECE want;
    if (!ExpectedLoc(expr, isFunc, &want)) continue;
    // A single expression is not tied to an address range, so 0 serves as the address.
    ExpectPiece(ELF_GetDieDataLoc(f, d, 0), want, what + ": " + expr);
    ++exprs;
  }
  // Unknown expressions are skipped silently above, so these counters keep the test from passing
  // when nothing was compared, for instance after a change in readelf's output format.
  EXPECT_GT(exprs, 0);
  EXPECT_GT(frameBases, 0);
  // Location lists are required only of the optimised builds, where a variable can move between
  // registers and memory.
  if (std::strcmp(opt, "O2") == 0) {
    EXPECT_GT(lists, 0);
  }
  // Globals: one address piece at the symbol's value, direct and in memory.
  ELF_SYM_LOC g = ELF_GetDieDataLoc(f, prog.GlobalDie("d_wide"), 0);
  ASSERT_EQ(g.NumPieces, 1u);
  EXPECT_EQ(g.Pieces[0].Kind, LK_ADDRESS);
  EXPECT_TRUE(ELF_SymLocIsInMemory(g));
  EXPECT_TRUE(ELF_SymLocIsDirect(g));
  QString nm = RunTool(ToolPrefix(prog.Core()) + "nm", {prog.Path()});
  // The letters select data and bss symbols, and the word boundary rejects longer names that
  // merely begin with d_wide.
  auto sym = QRegularExpression(R"(([0-9a-f]+) [DdBb] d_wide\b)").match(nm);
  ASSERT_TRUE(sym.hasMatch());
  EXPECT_EQ(g.Pieces[0].Address, sym.captured(1).toULongLong(nullptr, 16));
}

TEST_P(DwarfQueries, CallFrameRulesMatchReadelf) {
  auto [core, opt, dwarf] = GetParam();
  OpenProgram prog(core, opt, dwarf);
  ASSERT_NE(prog.File(), nullptr);
  ELF_FILE* f = prog.File();
  auto fdes = ReadelfFrames(prog.Core(), prog.Path());
  ASSERT_FALSE(fdes.empty());
  EXPECT_EQ(ELF_GetReturnAddrReg(), fdes.front().ReturnReg);
  int checked = 0;
  for (const FrameFde& fde : fdes) {
    I64 maxOffset = 0;
    for (size_t r = 0; r < fde.Rows.size(); ++r) {
      const FrameRow& row = fde.Rows[r];
      std::string what = prog.Path().toStdString() + " at " + std::to_string(row.Loc);
      // CFA: register + offset
      auto cfa = QRegularExpression(R"(^(\w+)\+(-?\d+)$)").match(QString::fromStdString(row.Cols.at("CFA")));
      ASSERT_TRUE(cfa.hasMatch()) << what;
      int cfaReg = RegNumber(prog.Core(), cfa.captured(1).toStdString());
      I64 cfaOff = cfa.captured(2).toLongLong();
      if (std::llabs(cfaOff) > maxOffset) maxOffset = std::llabs(cfaOff);
      // A row holds until the next row begins, the last one until the end of the FDE. Rows at
      // 0x100 and 0x102 with High 0x110 are probed at 0x100, 0x101, 0x102 and 0x10F.
      U64 end = r + 1 < fde.Rows.size() ? fde.Rows[r + 1].Loc : fde.High;
      for (U64 pc : {static_cast<U64>(row.Loc), end - 1}) {
        // The CFA is register + offset; libdwarf may give a plain register
        // rule when the offset is 0.
        auto expectCfa = [&](const ELF_SYM_LOC& c) {
          ASSERT_EQ(c.NumPieces, 1u) << what;
          EXPECT_EQ(c.Pieces[0].Reg, static_cast<U64>(cfaReg)) << what;
          if (c.Pieces[0].Kind == LK_REGISTER) {
            EXPECT_EQ(cfaOff, 0) << what;
          } else {
            EXPECT_EQ(c.Pieces[0].Kind, LK_REG_OFFSET) << what;
            EXPECT_EQ(c.Pieces[0].Offset, cfaOff) << what;
          }
        };
        expectCfa(ELF_GetCfaRule(f, pc));
        // Indexed by register number. The largest request is rv32's 65 rules, 0 to 64, so the
        // array must keep at least that many entries.
        ELF_SYM_LOC rules[70];
        U32 count = prog.PcReg() + 1;
        ASSERT_EQ(ELF_GetCfiRegRules(f, pc, count, rules), count) << what;
        // The caller's stack pointer is the CFA, so the stack pointer's rule must equal the CFA
        // rule.
        expectCfa(rules[prog.SpReg()]);
        for (const auto& [col, val] : row.Cols) {
          // "c-4" means saved at CFA-4 and gives -4; cells with another marker, such as "u" for
          // undefined, are not compared here.
          auto saved = QRegularExpression(R"(^c(-?\d+)$)").match(QString::fromStdString(val));
          if (col == "CFA" || !saved.hasMatch()) continue;
          // readelf calls the return-address column "ra", which is no register name, so its number
          // comes from the FDE. Its rule is read from the program counter's entry, since the
          // return address is the caller's program counter.
          int reg = col == "ra" ? fde.ReturnReg : RegNumber(prog.Core(), col);
          ASSERT_GE(reg, 0) << col;
          const ELF_SYM_LOC& rule = col == "ra" ? rules[prog.PcReg()] : rules[reg];
          EXPECT_EQ(rule.Pieces[0].Kind, LK_SAVED_AT_OFFSET) << what << " " << col;
          EXPECT_EQ(rule.Pieces[0].Offset, saved.captured(1).toLongLong()) << what << " " << col;
          ++checked;
        }
        // The return-address register keeps its own rule (same value, or its save slot), the rule the
        // program counter's record carries too.
        if (fde.ReturnReg != static_cast<int>(prog.PcReg())) {
          const ELF_SYM_LOC_PIECE& ra = rules[fde.ReturnReg].Pieces[0];
          const ELF_SYM_LOC_PIECE& pcRule = rules[prog.PcReg()].Pieces[0];
          EXPECT_EQ(rules[fde.ReturnReg].NumPieces, 1u) << what;
          EXPECT_EQ(ra.Kind, pcRule.Kind) << what;
          EXPECT_EQ(ra.Reg, pcRule.Reg) << what;
          EXPECT_EQ(ra.Offset, pcRule.Offset) << what;
          // Searching backwards from position 0 tests whether the cell starts with 'c'. Where it
          // does not, or the column is absent, the return address has not been saved and its rule
          // must name its own register.
          if (!row.Cols.count("ra") || row.Cols.at("ra").rfind('c', 0) != 0) {
            EXPECT_EQ(ra.Kind, LK_REGISTER) << what;
            EXPECT_EQ(ra.Reg, static_cast<U64>(fde.ReturnReg)) << what;
          }
        }
      }
    }
    if (fde.Rows.size() > 1) {
      EXPECT_EQ(ELF_GetMaxCfaOffset(f, fde.Low), maxOffset);
    }
  }
  EXPECT_GT(checked, 0);
  // No rules outside every FDE; the CFA cache answers a repeated PC itself.
  EXPECT_EQ(ELF_GetCfiRegRules(f, 0xFFFFFFF0ull, 4, nullptr), 0u);
  ELF_SYM_LOC rules[4];
  EXPECT_EQ(ELF_GetCfiRegRules(f, 0x7FFFFFF0ull, 4, rules), 0u);
  U64 pc = fdes.back().Low;
  ELF_GetCfaRule(f, pc);
  // The count is taken after a first query of this address, so the repeat must be answered without
  // another lookup.
  U64 calls = ELF_GetCfaLookupCount();
  ELF_GetCfaRule(f, pc);
  EXPECT_EQ(ELF_GetCfaLookupCount(), calls);
}

// Four cores, two levels and two DWARF versions give 16 builds for each test.
INSTANTIATE_TEST_SUITE_P(Builds, DwarfQueries,
                         ::testing::Combine(::testing::Values("cm0", "cm3", "cm4", "rv32"), ::testing::Values("O0", "O2"),
                                            ::testing::Values(4, 5)));
