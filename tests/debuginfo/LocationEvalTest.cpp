// Evaluation of location descriptions and conversion of register rules,
// on hand-made descriptions and rules.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolHandles.h"

#include <gtest/gtest.h>

using namespace ReaderTest;

namespace {

ELF_LOC_DESC Desc(std::vector<ELF_LOC_OP> Ops, U64 Low = 0, U64 High = 0) { return {Low, High, false, std::move(Ops)}; }

}  // namespace

TEST(LocationEval, OperationsAndPieces) {
  MessageCapture cap;
  ELF_SYM_LOC l;
  // DW_OP_fbreg -20
  ASSERT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{DW_OP_fbreg, static_cast<U64>(-20), 0, 0}}), &l), 0);
  EXPECT_EQ(l.NumPieces, 1u);
  EXPECT_EQ(l.Pieces[0].Kind, LK_FRAME_OFFSET);
  EXPECT_EQ(l.Pieces[0].Offset, -20);
  // DW_OP_breg13 8 as a frame base, DW_OP_breg7 4 as a variable.
  ELF_EvalLocDesc(nullptr, 0, DW_AT_frame_base, Desc({{DW_OP_breg13, 8, 0, 0}}), &l);
  EXPECT_EQ(l.Pieces[0].Kind, LK_REG_OFFSET);
  EXPECT_EQ(l.Pieces[0].Reg, 13u);
  EXPECT_EQ(l.Pieces[0].Offset, 8);
  ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{DW_OP_breg7, 4, 0, 0}}), &l);
  EXPECT_EQ(l.Pieces[0].Kind, LK_MEM_AT_INNER);
  EXPECT_EQ(l.Pieces[0].InnerKind, LK_REG_OFFSET);
  EXPECT_EQ(l.Pieces[0].InnerReg, 7u);
  EXPECT_EQ(l.Pieces[0].InnerOffset, 4);
  // DW_OP_addr A; DW_OP_plus_uconst 8 folds into one address.
  ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{DW_OP_addr, 0x20000000, 0, 0}, {DW_OP_plus_uconst, 8, 0, 0}}), &l);
  ASSERT_EQ(l.NumPieces, 1u);
  EXPECT_EQ(l.Pieces[0].Kind, LK_ADDRESS);
  EXPECT_EQ(l.Pieces[0].Address, 0x20000008u);
  // Two register pieces of 4 bytes; a third piece is dropped with warning 40.
  cap.Clear();
  ELF_EvalLocDesc(nullptr, 0, DW_AT_location,
                  Desc({{DW_OP_reg0, 0, 0, 0}, {DW_OP_piece, 4, 0, 0}, {DW_OP_reg1, 0, 0, 0}, {DW_OP_piece, 4, 0, 0},
                        {DW_OP_reg2, 0, 0, 0}, {DW_OP_piece, 4, 0, 0}}),
                  &l);
  ASSERT_EQ(l.NumPieces, 2u);
  EXPECT_EQ(l.Pieces[0].Kind, LK_REGISTER);
  EXPECT_EQ(l.Pieces[1].Reg, 1u);
  EXPECT_EQ(l.Pieces[1].Size, 4u);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_TOO_MANY_PIECES));
  EXPECT_TRUE(ELF_SymLocIsRegister(l));
  // DW_OP_lit5; DW_OP_stack_value and DW_OP_constu 5; DW_OP_stack_value: the constant is
  // the value, without a warning.
  for (const U8 Op : {U8(DW_OP_lit5), U8(DW_OP_constu)}) {
    cap.Clear();
    EXPECT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_location,
                              Desc({{Op, Op == DW_OP_constu ? 5u : 0u, 0, 0}, {DW_OP_stack_value, 0, 0, 0}}), &l),
              0);
    EXPECT_FALSE(cap.HasCode(ELF_ERR_LOC_ELEMENT));
    ASSERT_EQ(l.NumPieces, 1u);
    EXPECT_EQ(l.Pieces[0].Kind, LK_VALUE);
    EXPECT_EQ(l.Pieces[0].Value, 5u);
  }
  // DW_OP_implicit_value of 12 bytes: warning 38, the first 8 bytes kept.
  cap.Clear();
  const U8 data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{DW_OP_implicit_value, 12, reinterpret_cast<U64>(data), 0}}), &l);
  EXPECT_EQ(l.Pieces[0].Kind, LK_VALUE);
  EXPECT_EQ(l.Pieces[0].Size, 12u);
  EXPECT_EQ(l.Pieces[0].Value, 0x0807060504030201ull);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_IMPLICIT_VALUE_SIZE));
  // DW_OP_bit_piece: warning 41.
  cap.Clear();
  ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{DW_OP_reg3, 0, 0, 0}, {DW_OP_bit_piece, 3, 0, 0}}), &l);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_UNALIGNED_PIECE));
  // DW_OP_call_frame_cfa where no frame rule covers the PC (a frame base asked for with
  // no PC in the function): no location, and no warning; an operation that is no DWARF
  // operation (one of the vendors' range) is warning 42.
  cap.Clear();
  EXPECT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_frame_base, Desc({{DW_OP_call_frame_cfa, 0, 0, 0}}), &l), -1);
  EXPECT_FALSE(cap.HasCode(ELF_ERR_LOC_ELEMENT));
  EXPECT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_location, Desc({{0xE5, 0, 0, 0}}), &l), -1);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_LOC_ELEMENT));
}

// What optimised code computes from registers (a fill routine's locals: the fill byte
// c & 0xFF, a pointer from three registers, a value read through a pointer, an entry
// value) is kept, without a warning, as a reference to its operations that the frame it
// is read in evaluates; a piece of a composite that computes is one such piece, beside
// a register piece evaluated here.
TEST(LocationEval, ComputedLocationsAreKeptForTheFrameWithoutAWarning) {
  const U8 aEntry[] = {DW_OP_reg1};
  const std::vector<std::vector<ELF_LOC_OP>> aCases = {
      {{DW_OP_breg1, 0, 0, 0}, {DW_OP_const1u, 255, 0, 0}, {DW_OP_and, 0, 0, 0}, {DW_OP_stack_value, 0, 0, 0}},
      {{DW_OP_breg3, 0, 0, 0}, {DW_OP_breg7, 0, 0, 0}, {DW_OP_plus, 0, 0, 0}, {DW_OP_breg2, 0, 0, 0},
       {DW_OP_minus, 0, 0, 0}, {DW_OP_stack_value, 0, 0, 0}},
      {{DW_OP_breg13, 8, 0, 0}, {DW_OP_deref, 0, 0, 0}},
      {{DW_OP_entry_value, 1, reinterpret_cast<U64>(aEntry), 0}, {DW_OP_stack_value, 0, 0, 0}},
      {{DW_OP_dup, 0, 0, 0}},
  };
  for (size_t i = 0; i < aCases.size(); ++i) {
    SCOPED_TRACE(i);
    MessageCapture cap;
    ELF_LOC_DESC d = Desc(aCases[i]);
    d.Owner = 0x1234;
    d.Index = 2;
    ELF_SYM_LOC l{};
    ASSERT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_location, d, &l), 0);
    ASSERT_EQ(l.NumPieces, 1u);
    EXPECT_EQ(l.Pieces[0].Kind, LK_EXPRESSION);
    EXPECT_EQ(l.Pieces[0].Value, 0x1234u);
    EXPECT_EQ(l.Pieces[0].Offset, 2);
    EXPECT_EQ(l.Pieces[0].InnerReg, U64(aCases[i].size()) << 32);  // operations 0 to n - 1
    EXPECT_FALSE(ELF_SymLocIsDirect(l));
    EXPECT_FALSE(ELF_SymLocIsInMemory(l));
    for (const auto& m : cap.Messages()) ADD_FAILURE() << m.Code << ": " << m.Text;
  }
  // A 64-bit value: its low word computed, its high word in r1.
  ELF_SYM_LOC l{};
  ASSERT_EQ(ELF_EvalLocDesc(nullptr, 0, DW_AT_location,
                            Desc({{DW_OP_breg0, 0, 0, 0}, {DW_OP_lit1, 0, 0, 0}, {DW_OP_plus, 0, 0, 0},
                                  {DW_OP_stack_value, 0, 0, 0}, {DW_OP_piece, 4, 0, 0}, {DW_OP_reg1, 0, 0, 0},
                                  {DW_OP_piece, 4, 0, 0}}),
                            &l),
            0);
  ASSERT_EQ(l.NumPieces, 2u);
  EXPECT_EQ(l.Pieces[0].Kind, LK_EXPRESSION);
  EXPECT_EQ(l.Pieces[0].Size, 4u);
  EXPECT_EQ(l.Pieces[0].InnerReg, U64(4) << 32);
  EXPECT_EQ(l.Pieces[1].Kind, LK_REGISTER);
  EXPECT_EQ(l.Pieces[1].Reg, 1u);
  EXPECT_EQ(l.Pieces[1].Size, 4u);
}

// In an optimised program the location list's entry that computes the fill byte is read
// back as its operations, each at its byte offset in the expression (where branches
// count from), as the list holds them.
TEST(LocationEval, ComputedLocationsReadBackAsTheirOperations) {
  for (const int Dwarf : {4, 5}) {
    SCOPED_TRACE(Dwarf);
    MessageCapture cap;
    ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("entryvalues", "cm3", "O2", Dwarf).toUtf8().constData(), true);
    ASSERT_NE(f, nullptr);
    ELF_SetProgramFile(f);
    ELF_SYM_HANDLE Byte = 0;
    U64 Start = 0;
    for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) {
      const ELF_SYM_HANDLE h = ELF_GetDwarfFuncSym(f, i);
      if (std::string(ELF_GetSymName(h) ? ELF_GetSymName(h) : "") != "Fill") continue;
      U64 r[2];
      ASSERT_EQ(ELF_GetSymRanges(h, 1, r), 1u);
      Start = r[0];
      for (U32 j = 0; j < ELF_GetNumLocalSyms(h); ++j) {
        const ELF_SYM_HANDLE l = ELF_GetRelatedSym(ELF_NavLocal, h, j);
        if (std::string(ELF_GetSymName(l)) == "byte") Byte = l;
      }
    }
    ASSERT_NE(Byte, 0u);
    const ELF_SYM_LOC l = ELF_GetSymDataLoc(Byte, Start);
    ASSERT_EQ(l.NumPieces, 1u);
    ASSERT_EQ(l.Pieces[0].Kind, LK_EXPRESSION);
    std::vector<ELF_LOC_OP> Ops;
    ASSERT_TRUE(ELF_GetLocExprOps(l.Pieces[0], &Ops));
    ASSERT_EQ(Ops.size(), 4u);
    const U8 aAtoms[] = {DW_OP_breg1, DW_OP_const1u, DW_OP_and, DW_OP_stack_value};
    const U64 aOffsets[] = {0, 2, 4, 5};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Ops[i].Atom, aAtoms[i]) << i;
      EXPECT_EQ(Ops[i].Offset, aOffsets[i]) << i;
    }
    EXPECT_EQ(Ops[1].Op1, 255u);
    for (const auto& m : cap.Messages()) EXPECT_EQ(m.Flags, U32(ELF_MSG_INFO)) << m.Code << ": " << m.Text;
    ELF_Close(f);
  }
}

TEST(LocationEval, ListSelectionByPc) {
  std::vector<ELF_LOC_DESC> list = {Desc({{DW_OP_reg0, 0, 0, 0}}, 0x100, 0x200), Desc({{DW_OP_reg1, 0, 0, 0}}, 0x200, 0x300),
                                    Desc({{DW_OP_reg2, 0, 0, 0}}, 0x300, 0x300)};
  ELF_SYM_LOC l;
  ASSERT_EQ(ELF_SelectLocDesc(nullptr, list, 0x8250, 0x8000, DW_AT_location, &l), 0);
  EXPECT_EQ(l.Pieces[0].Reg, 1u);
  ASSERT_EQ(ELF_SelectLocDesc(nullptr, list, 0x8300, 0x8000, DW_AT_location, &l), 0);  // an empty range at its end
  EXPECT_EQ(l.Pieces[0].Reg, 2u);
  EXPECT_EQ(ELF_SelectLocDesc(nullptr, list, 0x8400, 0x8000, DW_AT_location, &l), -1);
  EXPECT_EQ(l.NumPieces, 0u);
  ASSERT_EQ(ELF_SelectLocDesc(nullptr, list, 0, 0x8000, DW_AT_location, &l), 0);  // PC 0: the first one
  EXPECT_EQ(l.Pieces[0].Reg, 0u);
}

TEST(LocationEval, ClassificationOfLocations) {
  ELF_SYM_LOC mixed{};
  mixed.NumPieces = 2;
  mixed.Pieces[0].Kind = LK_REGISTER;
  mixed.Pieces[1].Kind = LK_ADDRESS;
  EXPECT_TRUE(ELF_SymLocIsMixed(mixed));
  EXPECT_FALSE(ELF_SymLocIsRegister(mixed));
  std::swap(mixed.Pieces[0], mixed.Pieces[1]);
  EXPECT_FALSE(ELF_SymLocIsInMemory(mixed));
  ELF_SYM_LOC undefined{};
  undefined.NumPieces = 1;
  undefined.Pieces[0].Kind = LK_REGISTER;
  undefined.Pieces[0].Reg = ELF_REG_UNDEFINED;
  EXPECT_FALSE(ELF_SymLocIsDirect(undefined));
  EXPECT_TRUE(ELF_SymLocIsDirect(ELF_SYM_LOC{}));
  ELF_SYM_LOC value{};
  value.NumPieces = 1;
  value.Pieces[0].Kind = LK_VALUE;
  EXPECT_TRUE(ELF_SymLocIsValue(value));
}

TEST(CallFrameRules, ConversionOfLibdwarfRules) {
  MessageCapture cap;
  ELF_SetCoreRegNumbers(13, 15);
  auto rule = [](Dwarf_Small relevant, Dwarf_Small type, Dwarf_Half reg, I64 offset) {
    Dwarf_Regtable_Entry3 r{};
    r.dw_offset_relevant = relevant;
    r.dw_value_type = type;
    r.dw_regnum = reg;
    r.dw_offset_or_block_len = static_cast<Dwarf_Unsigned>(offset);
    return r;
  };
  ELF_SYM_LOC l = ELF_ConvertRegRule(rule(1, DW_EXPR_OFFSET, 13, 16), 13);  // the CFA
  EXPECT_EQ(l.Pieces[0].Kind, LK_REG_OFFSET);
  EXPECT_EQ(l.Pieces[0].Reg, 13u);
  EXPECT_EQ(l.Pieces[0].Offset, 16);
  l = ELF_ConvertRegRule(rule(1, DW_EXPR_OFFSET, 1436, -8), 4);  // saved at CFA - 8
  EXPECT_EQ(l.Pieces[0].Kind, LK_SAVED_AT_OFFSET);
  EXPECT_EQ(l.Pieces[0].Offset, -8);
  l = ELF_ConvertRegRule(rule(0, DW_EXPR_OFFSET, ELF_REG_SAME_VALUE, 0), 5);  // same value
  EXPECT_EQ(l.Pieces[0].Kind, LK_REGISTER);
  EXPECT_EQ(l.Pieces[0].Reg, 5u);
  l = ELF_ConvertRegRule(rule(0, DW_EXPR_OFFSET, ELF_REG_UNDEFINED, 0), 6);
  EXPECT_EQ(l.Pieces[0].Reg, ELF_REG_UNDEFINED);
  l = ELF_ConvertRegRule(rule(1, DW_EXPR_VAL_OFFSET, 1436, 4), 7);
  EXPECT_EQ(l.Pieces[0].Kind, LK_CFA_VALUE);
  EXPECT_EQ(l.Pieces[0].Offset, 4);
  EXPECT_EQ(ELF_ConvertRegRule(rule(0, DW_EXPR_EXPRESSION, 0, 0), 8).NumPieces, 0u);
  EXPECT_EQ(ELF_ConvertRegRule(rule(0, DW_EXPR_VAL_EXPRESSION, 0, 0), 8).NumPieces, 0u);
  EXPECT_EQ(ELF_ConvertRegRule(rule(0, 9, 0, 0), 8).NumPieces, 0u);
  EXPECT_TRUE(cap.HasCode(ELF_ERR_CFA_EXPRESSION));
  EXPECT_TRUE(cap.HasCode(ELF_ERR_CFA_VAL_EXPRESSION));
  EXPECT_TRUE(cap.HasCode(ELF_ERR_CFA_VALUE_TYPE));
}

TEST(CallFrameRules, CountIsLimited) {
  ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("dwarfinfo", "cm3", "O0", 5).toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ELF_SetCoreRegNumbers(13, 15);
  U64 range[2];
  ELF_SetProgramFile(f);
  ELF_SYM_HANDLE main = ELF_GetMainFunc();
  ASSERT_EQ(ELF_GetSymRanges(main, 1, range), 1u);
  std::vector<ELF_SYM_LOC> rules(20000);
  EXPECT_EQ(ELF_GetCfiRegRules(f, range[0], 20000, rules.data()), ELF_MAX_CFI_REGS);
  EXPECT_EQ(ELF_GetCfiRegRules(f, range[0], 0, rules.data()), 0u);
  EXPECT_EQ(ELF_GetCfiRegRules(f, ~0ull, 4, rules.data()), 0u);
  ELF_Close(f);
}
