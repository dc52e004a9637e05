/*
 * Turns the raw bytes of one RISC-V instruction into its length, flow flags, branch target and
 * disassembly text. RV_Decode chooses the 16-bit or 32-bit path from the low bits, builds a
 * CRvInst on the caller's result and hands it to Decode16 or Decode32, which pass some opcode
 * groups on to helpers. These cut bit fields out of the word, return false for an encoding they do
 * not accept, and otherwise finish through CRvInst::Set. Flags and target are stored along the
 * way, so RV_Decode wipes the result when decoding fails. Nothing is remembered between calls.
 */
#include "platform/coreplugins/RiscvDecoder.h"

#include <cctype>

#include "platform/coreplugins/PluginCommon.h"

namespace CorePlugin {

namespace {

// Indexed by x number, so the order must not change: x8 is s0, x10 is a0, and t3 to t6 sit at 28
// to 31, away from t0 to t2.
const char* const s_apRegNames[32] = {"zero", "ra", "sp", "gp", "tp",  "t0",  "t1", "t2", "s0", "s1", "a0",
                                      "a1",   "a2", "a3", "a4", "a5",  "a6",  "a7", "s2", "s3", "s4", "s5",
                                      "s6",   "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};

const uint32_t REG_ZERO = 0;
const uint32_t REG_RA = 1;
const uint32_t REG_SP = 2;
const uint32_t REG_T0 = 5;

struct CSR_NAME {
  uint32_t Csr;
  const char* sName;
};
// Searched from the front by CsrName, so the order has no effect on the result; an address that is
// not listed is shown as a number.
const CSR_NAME s_aCsrNames[] = {
    {0x001, "fflags"},    {0x002, "frm"},        {0x003, "fcsr"},       {0x100, "sstatus"},   {0x104, "sie"},
    {0x105, "stvec"},     {0x106, "scounteren"}, {0x140, "sscratch"},   {0x141, "sepc"},      {0x142, "scause"},
    {0x143, "stval"},     {0x144, "sip"},        {0x180, "satp"},       {0x300, "mstatus"},   {0x301, "misa"},
    {0x302, "medeleg"},   {0x303, "mideleg"},    {0x304, "mie"},        {0x305, "mtvec"},     {0x306, "mcounteren"},
    {0x310, "mstatush"},  {0x320, "mcountinhibit"}, {0x340, "mscratch"}, {0x341, "mepc"},    {0x342, "mcause"},
    {0x343, "mtval"},     {0x344, "mip"},        {0x7A0, "tselect"},    {0x7A1, "tdata1"},    {0x7A2, "tdata2"},
    {0x7A3, "tdata3"},    {0x7B0, "dcsr"},       {0x7B1, "dpc"},        {0x7B2, "dscratch0"}, {0x7B3, "dscratch1"},
    {0xB00, "mcycle"},    {0xB02, "minstret"},   {0xB80, "mcycleh"},    {0xB82, "minstreth"}, {0xC00, "cycle"},
    {0xC01, "time"},      {0xC02, "instret"},    {0xC80, "cycleh"},     {0xC81, "timeh"},     {0xC82, "instreth"},
    {0xF11, "mvendorid"}, {0xF12, "marchid"},    {0xF13, "mimpid"},     {0xF14, "mhartid"},
};

std::string CsrName(uint32_t Csr) {
  for (const CSR_NAME& c : s_aCsrNames) {
    if (c.Csr == Csr) {
      return c.sName;
    }
  }
  return FormatImm(Csr);
}

// Hi and Lo are both inclusive. The field must be narrower than 32 bits, since the mask shifts 1u
// by the field width; the widest one taken here has 20 bits (31 to 12).
inline uint32_t Bits(uint32_t v, int Hi, int Lo) { return (v >> Lo) & ((1u << (Hi - Lo + 1)) - 1); }
// Flipping the sign bit and subtracting it again spreads it upwards: for 12 bits, 0xFFF becomes
// 0x7FF, and less 0x800 that is -1, while 0x7FF comes back as 0x7FF.
inline int64_t SignExtend(uint64_t v, int NumBits) {
  uint64_t m = 1ull << (NumBits - 1);
  // A width of 64 is handled apart, because shifting a 64-bit value by 64 is undefined.
  v &= (NumBits == 64) ? ~0ull : ((1ull << NumBits) - 1);
  return static_cast<int64_t>((v ^ m) - m);
}

// The mask keeps the index inside the table for any input, where RV_RegName answers an empty
// string instead.
std::string R(uint32_t Reg) { return s_apRegNames[Reg & 31]; }
std::string Mem(int64_t Off, uint32_t Base) { return FormatImm(Off) + "(" + R(Base) + ")"; }

// Builder of one decoded instruction.
class CRvInst {
 public:
  // The instruction set stored here is read back by Target to choose the address width, so it has
  // to be in place before a jump or branch is decoded.
  CRvInst(uint64_t Addr, uint32_t Length, RV_DECODED* pOut, bool Rv64) : m_Addr(Addr), m_pOut(pOut) {
    *pOut = RV_DECODED{};
    pOut->Info.InstSet = Rv64 ? INST_SET_RV64 : INST_SET_RV32;
    pOut->Info.Length = Length;
  }
  // Raises only the mnemonic to upper case; operands keep theirs. The constant true lets decoders
  // end with "return I.Set(...)" or "condition && I.Set(...)", the latter refusing an encoding
  // without writing any text.
  bool Set(const char* sMnemonic, const std::string& Operands = {}) {
    std::string m(sMnemonic);
    for (char& c : m) {
      c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    m_pOut->Mnemonic = m;
    m_pOut->Operands = Operands;
    return true;
  }
  std::string Target(int64_t Offset) {
    // Offsets count from the instruction's own address, not from the next one. Unsigned addition
    // wraps, so a negative offset works too.
    uint64_t t = m_Addr + static_cast<uint64_t>(Offset);
    // RV32 addresses wrap at 32 bits: offset -0x20 at address 0x10 gives 0xFFFFFFF0, not a 64-bit
    // value with its upper half set.
    if (m_pOut->Info.InstSet == INST_SET_RV32) {
      t &= 0xFFFFFFFFull;
    }
    m_pOut->Info.Target = t;
    m_pOut->Info.Flags |= INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
    return FormatHex(t, m_pOut->Info.InstSet == INST_SET_RV32 ? 8 : 16);
  }
  // Adds to the flags already there, so a decoder can call Target first and classify the jump
  // afterwards.
  void Flags(uint32_t f) { m_pOut->Info.Flags |= f; }
  void SpDelta(int64_t d) { m_pOut->Info.SpDelta = static_cast<int32_t>(d); }

  // Jumps and links shared by the full and the compressed forms.
  bool Jal(uint32_t Rd, int64_t Offset) {
    std::string T = Target(Offset);
    Flags(INST_FLAG_TRANSFER);
    // With x0 as destination the return address is dropped, so this is a plain jump; with another
    // destination it counts as a call, and the register is named in the text unless it is ra.
    if (Rd == REG_ZERO) {
      return Set("j", T);
    }
    Flags(INST_FLAG_CALL);
    return Rd == REG_RA ? Set("jal", T) : Set("jal", R(Rd) + ", " + T);
  }
  bool Jalr(uint32_t Rd, uint32_t Rs1, int64_t Imm) {
    Flags(INST_FLAG_TRANSFER);
    if (Rd == REG_ZERO) {
      // Both ra and t0 are link registers in the standard calling convention, so a jump through
      // either with no offset counts as a return. The t0 form is still written as "jr t0"; with an
      // offset neither is flagged as a return.
      if ((Rs1 == REG_RA || Rs1 == REG_T0) && Imm == 0) {
        Flags(INST_FLAG_RETURN);
        return Rs1 == REG_RA ? Set("ret") : Set("jr", R(Rs1));
      }
      return Imm == 0 ? Set("jr", R(Rs1)) : Set("jr", Mem(Imm, Rs1));
    }
    Flags(INST_FLAG_CALL);
    if (Rd == REG_RA) {
      return Imm == 0 ? Set("jalr", R(Rs1)) : Set("jalr", Mem(Imm, Rs1));
    }
    return Set("jalr", R(Rd) + ", " + Mem(Imm, Rs1));
  }
  bool Branch(uint32_t Funct3, uint32_t Rs1, uint32_t Rs2, int64_t Offset) {
    static const char* const s_apNames[8] = {"beq", "bne", nullptr, nullptr, "blt", "bge", "bltu", "bgeu"};
    // Funct3 values 2 and 3 encode no branch. The test comes before Target, so no target is stored
    // for them.
    if (!s_apNames[Funct3]) {
      return false;
    }
    std::string T = Target(Offset);
    Flags(INST_FLAG_MAY_BRANCH | INST_FLAG_CONDITIONAL);
    // A comparison with x0 gets its short name. The unsigned pair has no such name in the table
    // and falls through to the three-operand text.
    if (Rs2 == REG_ZERO) {
      static const char* const s_apZ[8] = {"beqz", "bnez", nullptr, nullptr, "bltz", "bgez", nullptr, nullptr};
      if (s_apZ[Funct3]) {
        return Set(s_apZ[Funct3], R(Rs1) + ", " + T);
      }
    }
    // With x0 on the left the comparison reads the other way round: "blt zero, a0" asks whether 0
    // < a0, which is "bgtz a0".
    if (Rs1 == REG_ZERO && (Funct3 == 4 || Funct3 == 5)) {
      return Set(Funct3 == 4 ? "bgtz" : "blez", R(Rs2) + ", " + T);
    }
    return Set(s_apNames[Funct3], R(Rs1) + ", " + R(Rs2) + ", " + T);
  }
  bool Addi(uint32_t Rd, uint32_t Rs1, int64_t Imm) {
    // Records the stack adjustment of a constant add to sp: "addi sp, sp, -16" gives -16. The
    // compressed forms that change sp by a constant come through here as well.
    if (Rd == REG_SP && Rs1 == REG_SP) {
      SpDelta(Imm);
    }
    // The order of these tests picks the name. An all-zero addi also fits "li" and "mv", so nop
    // goes first; "addi a0, zero, 0" fits both of the others and is shown as "li a0, 0".
    if (Rd == REG_ZERO && Rs1 == REG_ZERO && Imm == 0) {
      Flags(INST_FLAG_NOP);
      return Set("nop");
    }
    if (Rs1 == REG_ZERO) {
      return Set("li", R(Rd) + ", " + FormatImm(Imm));
    }
    if (Imm == 0) {
      return Set("mv", R(Rd) + ", " + R(Rs1));
    }
    return Set("addi", R(Rd) + ", " + R(Rs1) + ", " + FormatImm(Imm));
  }
  // The operand is the 20-bit field as encoded, not the value loaded: 0x12345 stands for
  // 0x12345000.
  bool Lui(uint32_t Rd, uint32_t Imm20) { return Set("lui", R(Rd) + ", " + FormatImm(Imm20)); }

 private:
  uint64_t m_Addr;
  // Owned by the caller of RV_Decode; it must outlive this builder, which writes straight into it.
  RV_DECODED* m_pOut;
};

bool DecodeOpImm(CRvInst& I, uint32_t w, bool Rv64, bool Word) {
  uint32_t Rd = Bits(w, 11, 7);
  uint32_t Rs1 = Bits(w, 19, 15);
  uint32_t F3 = Bits(w, 14, 12);
  int64_t Imm = SignExtend(Bits(w, 31, 20), 12);
  std::string Base = R(Rd) + ", " + R(Rs1) + ", ";
  // RV64 shifts take a 6-bit amount (bits 25 to 20); RV32 and the word forms take 5. The bits
  // above the amount select the kind of shift and must match exactly, so an RV32 shift by 32 or
  // more is refused.
  uint32_t ShamtBits = (Rv64 && !Word) ? 6 : 5;
  uint32_t Shamt = Bits(w, 19 + ShamtBits, 20);
  uint32_t ShiftHigh = Bits(w, 31, 20 + ShamtBits);
  if (Word) {
    switch (F3) {
      case 0: return Imm == 0 ? I.Set("sext.w", R(Rd) + ", " + R(Rs1)) : I.Set("addiw", Base + FormatImm(Imm));
      case 1: return ShiftHigh == 0 && I.Set("slliw", Base + FormatImm(Shamt));
      case 5:
        if (ShiftHigh == 0) return I.Set("srliw", Base + FormatImm(Shamt));
        if (ShiftHigh == 0x20) return I.Set("sraiw", Base + FormatImm(Shamt));
        return false;
      default: return false;
    }
  }
  // The arithmetic shift is marked by bit 30. Above a 5-bit amount the high field starts at bit 25
  // and reads 0x20; above a 6-bit amount it starts at bit 26 and reads 0x10.
  uint32_t ShiftArith = Rv64 ? 0x10 : 0x20;
  switch (F3) {
    case 0: return I.Addi(Rd, Rs1, Imm);
    case 1: return ShiftHigh == 0 && I.Set("slli", Base + FormatImm(Shamt));
    case 2: return I.Set("slti", Base + FormatImm(Imm));
    // An unsigned value is below 1 only when it is 0, hence the name "seqz".
    case 3: return Imm == 1 ? I.Set("seqz", R(Rd) + ", " + R(Rs1)) : I.Set("sltiu", Base + FormatImm(Imm));
    // The immediate is already sign-extended, so 0xFFF arrives as -1, and an xor with all ones
    // inverts the register.
    case 4: return Imm == -1 ? I.Set("not", R(Rd) + ", " + R(Rs1)) : I.Set("xori", Base + FormatImm(Imm));
    case 5:
      if (ShiftHigh == 0) return I.Set("srli", Base + FormatImm(Shamt));
      if (ShiftHigh == ShiftArith) return I.Set("srai", Base + FormatImm(Shamt));
      return false;
    case 6: return I.Set("ori", Base + FormatImm(Imm));
    default: return Imm == 0xFF ? I.Set("zext.b", R(Rd) + ", " + R(Rs1)) : I.Set("andi", Base + FormatImm(Imm));
  }
}

bool DecodeOp(CRvInst& I, uint32_t w, bool Word) {
  uint32_t Rd = Bits(w, 11, 7);
  uint32_t Rs1 = Bits(w, 19, 15);
  uint32_t Rs2 = Bits(w, 24, 20);
  uint32_t F3 = Bits(w, 14, 12);
  uint32_t F7 = Bits(w, 31, 25);
  std::string Ops = R(Rd) + ", " + R(Rs1) + ", " + R(Rs2);
  // Funct7 of 1 selects the M extension. The word table has gaps because the high-half multiplies
  // have no word form; a null name refuses the encoding.
  if (F7 == 1) {
    static const char* const s_apM[8] = {"mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu"};
    static const char* const s_apMW[8] = {"mulw", nullptr, nullptr, nullptr, "divw", "divuw", "remw", "remuw"};
    const char* s = Word ? s_apMW[F3] : s_apM[F3];
    return s && I.Set(s, Ops);
  }
  if (Word) {
    if (F7 == 0 && F3 == 0) return I.Set("addw", Ops);
    // Subtracting from x0 negates, so the text drops the first source and names only Rs2.
    if (F7 == 0x20 && F3 == 0) return Rs1 == REG_ZERO ? I.Set("negw", R(Rd) + ", " + R(Rs2)) : I.Set("subw", Ops);
    if (F7 == 0 && F3 == 1) return I.Set("sllw", Ops);
    if (F7 == 0 && F3 == 5) return I.Set("srlw", Ops);
    if (F7 == 0x20 && F3 == 5) return I.Set("sraw", Ops);
    return false;
  }
  if (F7 == 0x20) {
    if (F3 == 0) return Rs1 == REG_ZERO ? I.Set("neg", R(Rd) + ", " + R(Rs2)) : I.Set("sub", Ops);
    if (F3 == 5) return I.Set("sra", Ops);
    return false;
  }
  if (F7 != 0) {
    return false;
  }
  switch (F3) {
    case 0: return I.Set("add", Ops);
    case 1: return I.Set("sll", Ops);
    case 2: return I.Set("slt", Ops);
    // "0 < Rs2" unsigned holds for any value but 0, hence "snez".
    case 3: return Rs1 == REG_ZERO ? I.Set("snez", R(Rd) + ", " + R(Rs2)) : I.Set("sltu", Ops);
    case 4: return I.Set("xor", Ops);
    case 5: return I.Set("srl", Ops);
    case 6: return I.Set("or", Ops);
    default: return I.Set("and", Ops);
  }
}

bool DecodeAmo(CRvInst& I, uint32_t w, bool Rv64) {
  uint32_t F3 = Bits(w, 14, 12);
  // Funct3 gives the operand size: 2 is a word, 3 a doubleword that exists only on RV64.
  if (F3 != 2 && !(Rv64 && F3 == 3)) {
    return false;
  }
  uint32_t F5 = Bits(w, 31, 27);
  const char* s = nullptr;
  switch (F5) {
    case 0x02: s = "lr"; break;
    case 0x03: s = "sc"; break;
    case 0x01: s = "amoswap"; break;
    case 0x00: s = "amoadd"; break;
    case 0x04: s = "amoxor"; break;
    case 0x0C: s = "amoand"; break;
    case 0x08: s = "amoor"; break;
    case 0x10: s = "amomin"; break;
    case 0x14: s = "amomax"; break;
    case 0x18: s = "amominu"; break;
    case 0x1C: s = "amomaxu"; break;
    default: return false;
  }
  uint32_t Rd = Bits(w, 11, 7);
  uint32_t Rs1 = Bits(w, 19, 15);
  uint32_t Rs2 = Bits(w, 24, 20);
  // A load-reserved has no second source, and that field must be zero.
  if (F5 == 0x02 && Rs2 != 0) {
    return false;
  }
  std::string m = std::string(s) + (F3 == 2 ? ".w" : ".d");
  // Bit 26 is acquire and bit 25 release, so the pair indexes the suffixes directly: 3 on an
  // amoswap word gives "amoswap.w.aqrl".
  uint32_t AqRl = Bits(w, 26, 25);
  static const char* const s_apOrder[4] = {"", ".rl", ".aq", ".aqrl"};
  m += s_apOrder[AqRl];
  std::string Addr = "(" + R(Rs1) + ")";
  return F5 == 0x02 ? I.Set(m.c_str(), R(Rd) + ", " + Addr) : I.Set(m.c_str(), R(Rd) + ", " + R(Rs2) + ", " + Addr);
}

bool DecodeSystem(CRvInst& I, uint32_t w) {
  uint32_t F3 = Bits(w, 14, 12);
  uint32_t Rd = Bits(w, 11, 7);
  uint32_t Rs1 = Bits(w, 19, 15);
  uint32_t Csr = Bits(w, 31, 20);
  if (F3 == 0) {
    // The whole word is compared, so a stray bit in a register field makes the instruction unknown
    // instead of passing as ecall or mret.
    switch (w) {
      case 0x00000073: I.Flags(INST_FLAG_ENTRY); return I.Set("ecall");
      case 0x00100073: I.Flags(INST_FLAG_SKIP); return I.Set("ebreak");
      case 0x30200073: I.Flags(INST_FLAG_TRANSFER | INST_FLAG_RETURN); return I.Set("mret");
      case 0x10200073: I.Flags(INST_FLAG_TRANSFER | INST_FLAG_RETURN); return I.Set("sret");
      case 0x7B200073: I.Flags(INST_FLAG_TRANSFER | INST_FLAG_RETURN); return I.Set("dret");
      case 0x10500073: return I.Set("wfi");
      default: return false;
    }
  }
  if (F3 == 4) {
    return false;
  }
  std::string C = CsrName(Csr);
  // Funct3 5 to 7 repeat the operations of 1 to 3 with a constant: the rs1 field then holds a
  // 5-bit number, not a register.
  bool Imm = F3 >= 5;
  std::string Src = Imm ? FormatImm(Rs1) : R(Rs1);
  uint32_t Op = F3 & 3;  // 1 write, 2 set, 3 clear
  // Setting no bits is a pure read, so this is shown as csrr or as one of the counter names. The
  // test precedes the x0 destination case below, which would otherwise show it as a csrs.
  if (!Imm && Op == 2 && Rs1 == REG_ZERO) {
    if (Csr == 0xC00) return I.Set("rdcycle", R(Rd));
    if (Csr == 0xC01) return I.Set("rdtime", R(Rd));
    if (Csr == 0xC02) return I.Set("rdinstret", R(Rd));
    if (Csr == 0xC80) return I.Set("rdcycleh", R(Rd));
    if (Csr == 0xC81) return I.Set("rdtimeh", R(Rd));
    if (Csr == 0xC82) return I.Set("rdinstreth", R(Rd));
    return I.Set("csrr", R(Rd) + ", " + C);
  }
  static const char* const s_apFull[4] = {nullptr, "csrrw", "csrrs", "csrrc"};
  static const char* const s_apFullI[4] = {nullptr, "csrrwi", "csrrsi", "csrrci"};
  static const char* const s_apShort[4] = {nullptr, "csrw", "csrs", "csrc"};
  static const char* const s_apShortI[4] = {nullptr, "csrwi", "csrsi", "csrci"};
  // With x0 as destination the old CSR value is dropped, so the short names leave that operand
  // out.
  if (Rd == REG_ZERO) {
    return I.Set(Imm ? s_apShortI[Op] : s_apShort[Op], C + ", " + Src);
  }
  return I.Set(Imm ? s_apFullI[Op] : s_apFull[Op], R(Rd) + ", " + C + ", " + Src);
}

// One letter for each set bit, highest first: 3 gives "rw", 15 gives "iorw". An empty set prints
// as "0" so that the operand does not vanish.
std::string FenceSet(uint32_t v) {
  std::string s;
  if (v & 8) s += 'i';
  if (v & 4) s += 'o';
  if (v & 2) s += 'r';
  if (v & 1) s += 'w';
  return s.empty() ? "0" : s;
}

bool Decode32(CRvInst& I, uint32_t w, bool Rv64) {
  uint32_t Rd = Bits(w, 11, 7);
  uint32_t Rs1 = Bits(w, 19, 15);
  uint32_t Rs2 = Bits(w, 24, 20);
  uint32_t F3 = Bits(w, 14, 12);
  int64_t ImmI = SignExtend(Bits(w, 31, 20), 12);
  switch (Bits(w, 6, 0)) {
    case 0x37: return I.Lui(Rd, Bits(w, 31, 12));
    case 0x17: return I.Set("auipc", R(Rd) + ", " + FormatImm(Bits(w, 31, 12)));
    case 0x6F: {
      // The J-type offset is stored in scattered pieces without its zero bit 0. For 0xFFDFF06F
      // they join to 0x1FFFFC, which as 21 bits is -4.
      uint32_t Imm = (Bits(w, 31, 31) << 20) | (Bits(w, 19, 12) << 12) | (Bits(w, 20, 20) << 11) | (Bits(w, 30, 21) << 1);
      return I.Jal(Rd, SignExtend(Imm, 21));
    }
    case 0x67: return F3 == 0 && I.Jalr(Rd, Rs1, ImmI);
    case 0x63: {
      // The B-type offset is scattered too, with bit 11 kept in instruction bit 7. For 0xFE0518E3
      // the pieces give -16, shown as bnez on a0.
      uint32_t Imm = (Bits(w, 31, 31) << 12) | (Bits(w, 7, 7) << 11) | (Bits(w, 30, 25) << 5) | (Bits(w, 11, 8) << 1);
      return I.Branch(F3, Rs1, Rs2, SignExtend(Imm, 13));
    }
    case 0x03: {
      static const char* const s_apLoads[8] = {"lb", "lh", "lw", "ld", "lbu", "lhu", "lwu", nullptr};
      const char* s = s_apLoads[F3];
      // Funct3 3 and 6 are ld and lwu, which exist only on RV64; 7 has no load at all.
      if (!s || (!Rv64 && (F3 == 3 || F3 == 6))) {
        return false;
      }
      return I.Set(s, R(Rd) + ", " + Mem(ImmI, Rs1));
    }
    case 0x23: {
      static const char* const s_apStores[4] = {"sb", "sh", "sw", "sd"};
      // The range test must come first, as the table has four entries while F3 can reach 7.
      if (F3 > 3 || (!Rv64 && F3 == 3)) {
        return false;
      }
      // A store has no destination, so the low five offset bits sit in the rd field, which leaves
      // rs1 and rs2 in their usual places.
      int64_t Imm = SignExtend((Bits(w, 31, 25) << 5) | Bits(w, 11, 7), 12);
      return I.Set(s_apStores[F3], R(Rs2) + ", " + Mem(Imm, Rs1));
    }
    case 0x13: return DecodeOpImm(I, w, Rv64, false);
    case 0x1B: return Rv64 && DecodeOpImm(I, w, Rv64, true);
    case 0x33: return DecodeOp(I, w, false);
    case 0x3B: return Rv64 && DecodeOp(I, w, true);
    case 0x2F: return DecodeAmo(I, w, Rv64);
    case 0x0F:
      if (F3 == 1) {
        return I.Set("fence.i");
      }
      if (F3 != 0) {
        return false;
      }
      // Both sets full is the plain fence, written without operands. Otherwise the predecessor set
      // is printed before the successor set; 0x8330000F has rw in both and is told apart by its
      // exact word.
      if (Bits(w, 27, 20) == 0xFF) {
        return I.Set("fence");
      }
      if (w == 0x8330000F) {
        return I.Set("fence.tso");
      }
      return I.Set("fence", FenceSet(Bits(w, 27, 24)) + ", " + FenceSet(Bits(w, 23, 20)));
    case 0x73: return DecodeSystem(I, w);
    default: return false;
  }
}

// Compressed instructions, shown as the instructions they expand to.
bool Decode16(CRvInst& I, uint32_t h, bool Rv64) {
  uint32_t Op = Bits(h, 1, 0);
  uint32_t F3 = Bits(h, 15, 13);
  // Three-bit register fields reach only x8 to x15, that is s0 to a5.
  uint32_t RdP = 8 + Bits(h, 4, 2);    // rd' / rs2'
  uint32_t Rs1P = 8 + Bits(h, 9, 7);   // rs1' / rd'
  uint32_t Rd = Bits(h, 11, 7);
  uint32_t Rs2 = Bits(h, 6, 2);
  int64_t Imm6 = SignExtend((Bits(h, 12, 12) << 5) | Bits(h, 6, 2), 6);
  // Has to come before the opcode switch, where the zero immediate would be refused. Zeroed memory
  // therefore decodes as 2-byte UNIMP instructions.
  if (h == 0) {
    return I.Set("unimp");  // the defined illegal instruction
  }
  if (Op == 0) {
    switch (F3) {
      case 0: {
        uint32_t Imm = (Bits(h, 10, 7) << 6) | (Bits(h, 12, 11) << 4) | (Bits(h, 5, 5) << 3) | (Bits(h, 6, 6) << 2);
        return Imm != 0 && I.Set("addi", R(RdP) + ", sp, " + FormatImm(Imm));
      }
      case 2: {
        uint32_t Imm = (Bits(h, 5, 5) << 6) | (Bits(h, 12, 10) << 3) | (Bits(h, 6, 6) << 2);
        return I.Set("lw", R(RdP) + ", " + Mem(Imm, Rs1P));
      }
      case 6: {
        uint32_t Imm = (Bits(h, 5, 5) << 6) | (Bits(h, 12, 10) << 3) | (Bits(h, 6, 6) << 2);
        return I.Set("sw", R(RdP) + ", " + Mem(Imm, Rs1P));
      }
      case 3:
      case 7: {
        if (!Rv64) {
          return false;  // c.flw / c.fsw: no F extension here
        }
        uint32_t Imm = (Bits(h, 6, 5) << 6) | (Bits(h, 12, 10) << 3);
        return I.Set(F3 == 3 ? "ld" : "sd", R(RdP) + ", " + Mem(Imm, Rs1P));
      }
      default: return false;
    }
  }
  if (Op == 1) {
    switch (F3) {
      case 0: return I.Addi(Rd, Rd, Imm6);
      case 1:
        // This encoding depends on the width: c.addiw on RV64, c.jal on RV32. The RV32 case falls
        // through since c.jal and c.j share one offset layout and differ only in the link
        // register.
        if (Rv64) {
          if (Rd == 0) {
            return false;
          }
          return Imm6 == 0 ? I.Set("sext.w", R(Rd) + ", " + R(Rd))
                           : I.Set("addiw", R(Rd) + ", " + R(Rd) + ", " + FormatImm(Imm6));
        }
        [[fallthrough]];
      case 5: {
        uint32_t Imm = (Bits(h, 12, 12) << 11) | (Bits(h, 8, 8) << 10) | (Bits(h, 10, 9) << 8) | (Bits(h, 6, 6) << 7) |
                       (Bits(h, 7, 7) << 6) | (Bits(h, 2, 2) << 5) | (Bits(h, 11, 11) << 4) | (Bits(h, 5, 3) << 1);
        return I.Jal(F3 == 1 ? REG_RA : REG_ZERO, SignExtend(Imm, 12));
      }
      case 2: return I.Addi(Rd, REG_ZERO, Imm6);
      case 3:
        // With sp as destination the same encoding is a stack adjustment in steps of 16. For
        // 0x717D the pieces give 0x3F0, which as 10 bits is -16. Going through Addi records it as
        // the stack delta.
        if (Rd == REG_SP) {
          uint32_t Imm = (Bits(h, 12, 12) << 9) | (Bits(h, 4, 3) << 7) | (Bits(h, 5, 5) << 6) | (Bits(h, 2, 2) << 5) |
                         (Bits(h, 6, 6) << 4);
          int64_t v = SignExtend(Imm, 10);
          return v != 0 && I.Addi(REG_SP, REG_SP, v);
        }
        // The 6-bit value is sign-extended and then cut to the 20 bits of a full lui, so -1 is
        // shown as 0xFFFFF. Zero is reserved.
        return Imm6 != 0 && I.Lui(Rd, static_cast<uint32_t>(Imm6) & 0xFFFFF);
      case 4: {
        uint32_t F2 = Bits(h, 11, 10);
        uint32_t Shamt = (Bits(h, 12, 12) << 5) | Bits(h, 6, 2);
        std::string Base = R(Rs1P) + ", " + R(Rs1P) + ", ";
        // Bit 12 is the sixth bit of the amount; on RV32 an amount of 32 or more is refused.
        if (F2 == 0) return (Rv64 || Shamt < 32) && I.Set("srli", Base + FormatImm(Shamt));
        if (F2 == 1) return (Rv64 || Shamt < 32) && I.Set("srai", Base + FormatImm(Shamt));
        if (F2 == 2) return I.Set("andi", Base + FormatImm(Imm6));
        static const char* const s_apOps[8] = {"sub", "xor", "or", "and", "subw", "addw", nullptr, nullptr};
        // Bit 12 moves the index to the upper half of the table, where the RV64 word operations
        // and two reserved slots are.
        const char* s = s_apOps[(Bits(h, 12, 12) << 2) | Bits(h, 6, 5)];
        if (!s || (!Rv64 && Bits(h, 12, 12))) {
          return false;
        }
        return I.Set(s, Base + R(RdP));
      }
      case 6:
      case 7: {
        uint32_t Imm = (Bits(h, 12, 12) << 8) | (Bits(h, 6, 5) << 6) | (Bits(h, 2, 2) << 5) | (Bits(h, 11, 10) << 3) |
                       (Bits(h, 4, 3) << 1);
        // The values 0 and 1 are the Funct3 codes of beq and bne. With x0 as second source Branch
        // yields beqz or bnez and sets the same flags as for the full forms.
        return I.Branch(F3 == 6 ? 0 : 1, Rs1P, REG_ZERO, SignExtend(Imm, 9));
      }
      default: return false;
    }
  }
  if (Op == 2) {
    switch (F3) {
      case 0: {
        uint32_t Shamt = (Bits(h, 12, 12) << 5) | Bits(h, 6, 2);
        if (Shamt == 0) {
          return I.Set("c.slli64", R(Rd));  // a hint
        }
        return (Rv64 || Shamt < 32) && I.Set("slli", R(Rd) + ", " + R(Rd) + ", " + FormatImm(Shamt));
      }
      case 2: {
        uint32_t Imm = (Bits(h, 3, 2) << 6) | (Bits(h, 12, 12) << 5) | (Bits(h, 6, 4) << 2);
        return Rd != 0 && I.Set("lw", R(Rd) + ", " + Mem(Imm, REG_SP));
      }
      case 3: {
        if (!Rv64) {
          return false;
        }
        uint32_t Imm = (Bits(h, 4, 2) << 6) | (Bits(h, 12, 12) << 5) | (Bits(h, 6, 5) << 3);
        return Rd != 0 && I.Set("ld", R(Rd) + ", " + Mem(Imm, REG_SP));
      }
      case 4:
        // Bit 12 and the two register fields separate five instructions: clear gives jr (with ra,
        // a return) or mv, set gives ebreak, jalr or add. A jr through x0 is reserved and refused.
        if (!Bits(h, 12, 12)) {
          if (Rs2 == 0) {
            return Rd != 0 && I.Jalr(REG_ZERO, Rd, 0);
          }
          return I.Set("mv", R(Rd) + ", " + R(Rs2));
        }
        if (Rs2 == 0) {
          if (Rd == 0) {
            I.Flags(INST_FLAG_SKIP);
            return I.Set("ebreak");
          }
          return I.Jalr(REG_RA, Rd, 0);
        }
        return I.Set("add", R(Rd) + ", " + R(Rd) + ", " + R(Rs2));
      case 6: {
        uint32_t Imm = (Bits(h, 8, 7) << 6) | (Bits(h, 12, 9) << 2);
        return I.Set("sw", R(Rs2) + ", " + Mem(Imm, REG_SP));
      }
      case 7: {
        if (!Rv64) {
          return false;
        }
        uint32_t Imm = (Bits(h, 9, 7) << 6) | (Bits(h, 12, 10) << 3);
        return I.Set("sd", R(Rs2) + ", " + Mem(Imm, REG_SP));
      }
      default: return false;
    }
  }
  return false;
}

}  // namespace

const char* RV_RegName(uint32_t Reg) { return Reg < 32 ? s_apRegNames[Reg] : ""; }

bool RV_Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, bool Rv64, RV_DECODED* pOut) {
  *pOut = RV_DECODED{};
  // One compressed instruction is the least that can be decoded. The result is cleared already, so
  // its length is 0 here too.
  if (!pBytes || Avail < 2) {
    return false;
  }
  uint32_t Low = pBytes[0] | (pBytes[1] << 8);
  bool Ok = false;
  // Low bits other than 11 mark a 16-bit instruction. Five low ones mark encodings longer than 32
  // bits, which are not decoded; a 32-bit instruction with fewer than 4 bytes available fails as
  // well.
  if ((Low & 3) != 3) {
    CRvInst I(Addr, 2, pOut, Rv64);
    Ok = Decode16(I, Low, Rv64);
  } else if ((Low & 0x1F) != 0x1F && Avail >= 4) {
    uint32_t w = Low | (static_cast<uint32_t>(pBytes[2]) << 16) | (static_cast<uint32_t>(pBytes[3]) << 24);
    CRvInst I(Addr, 4, pOut, Rv64);
    Ok = Decode32(I, w, Rv64);
  }
  // The builder has already stored a length and perhaps flags or a target, so these are wiped and
  // a failed decode leaves length 0.
  if (!Ok) {
    *pOut = RV_DECODED{};
  }
  return Ok;
}

// Leaves the tab out when there are no operands, so a return is just "RET".
std::string RV_FormatText(const RV_DECODED& Inst) {
  return Inst.Operands.empty() ? Inst.Mnemonic : Inst.Mnemonic + "\t" + Inst.Operands;
}

}  // namespace CorePlugin
