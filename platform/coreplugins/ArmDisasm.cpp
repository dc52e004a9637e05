#include "platform/coreplugins/ArmDisasm.h"

#include <capstone/capstone.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/coreplugins/PluginCommon.h"

namespace CorePlugin {

namespace {

// One Capstone handle per thread: the GUI and the device thread decode at the same time.
class CCapstoneHandle {
 public:
  CCapstoneHandle() {
    if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &m_Handle) != CS_ERR_OK) {
      m_Handle = 0;
      return;
    }
    cs_option(m_Handle, CS_OPT_DETAIL, CS_OPT_ON);
    cs_option(m_Handle, CS_OPT_SYNTAX, CS_OPT_SYNTAX_NOREGNAME);  // R9 to R12 by number
    m_pInsn = cs_malloc(m_Handle);
  }
  ~CCapstoneHandle() {
    if (m_pInsn) {
      cs_free(m_pInsn, 1);
    }
    if (m_Handle) {
      cs_close(&m_Handle);
    }
  }
  CCapstoneHandle(const CCapstoneHandle&) = delete;

  // Capstone keeps the conditions of an IT block in its handle from one call
  // to the next: use up what is left of a block with NOPs.
  void ResetItState() {
    static const uint8_t s_abNop[2] = {0x00, 0xBF};
    for (int i = 0; i < 4 && m_ItPending; ++i) {
      const uint8_t* p = s_abNop;
      size_t n = 2;
      uint64_t a = 0;
      m_ItPending = cs_disasm_iter(m_Handle, &p, &n, &a, m_pInsn) && m_pInsn->detail &&
                    m_pInsn->detail->arm.cc != ARM_CC_AL && m_pInsn->detail->arm.cc != ARM_CC_INVALID;
    }
    m_ItPending = false;
  }

  CCapstoneHandle& operator=(const CCapstoneHandle&) = delete;

  // Decodes from Addr on and returns the instruction that starts Skip bytes
  // after it (null when none does): the instructions before it are an IT
  // instruction and the part of its block that precedes the wanted one.
  const cs_insn* Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, uint32_t Skip) {
    if (!m_Handle || !m_pInsn) {
      return nullptr;
    }
    ResetItState();
    const uint8_t* p = pBytes;
    size_t n = Avail;
    uint64_t a = Addr;
    while (cs_disasm_iter(m_Handle, &p, &n, &a, m_pInsn)) {
      m_ItPending = m_pInsn->id == ARM_INS_IT ||
                    (m_pInsn->detail && m_pInsn->detail->arm.cc != ARM_CC_AL && m_pInsn->detail->arm.cc != ARM_CC_INVALID);
      uint64_t Offset = m_pInsn->address - Addr;
      if (Offset == Skip) {
        return m_pInsn;
      }
      if (Offset > Skip) {
        break;
      }
    }
    return nullptr;
  }

 private:
  csh m_Handle = 0;
  cs_insn* m_pInsn = nullptr;
  bool m_ItPending = true;
};

CCapstoneHandle& Capstone() {
  thread_local CCapstoneHandle Handle;
  return Handle;
}

// Capstone's texts are ASCII: upper case without the locale's tables.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToUpperOperands(const char* s) {
  std::string t(s);
  for (size_t i = 0; i < t.size(); ++i) {
    t[i] = AsciiUpper(t[i]);
    if (t[i] == 'X' && i > 0 && t[i - 1] == '0' && (i < 2 || !isalnum(static_cast<unsigned char>(t[i - 2])))) {
      t[i] = 'x';
    }
  }
  return t;
}

std::string ToUpper(const char* s) {
  std::string t(s);
  for (char& c : t) {
    c = AsciiUpper(c);
  }
  return t;
}

bool HasRegOperand(const cs_arm& Arm, arm_reg Reg) {
  for (int i = 0; i < Arm.op_count; ++i) {
    if (Arm.operands[i].type == ARM_OP_REG && Arm.operands[i].reg == Reg) {
      return true;
    }
  }
  return false;
}

bool IsConditional(const cs_arm& Arm) { return Arm.cc != ARM_CC_AL && Arm.cc != ARM_CC_INVALID; }

// Size of the value that a PC-relative load reads.
uint32_t LiteralSize(unsigned Id, const cs_arm& Arm) {
  switch (Id) {
    case ARM_INS_LDRB:
    case ARM_INS_LDRSB: return 1;
    case ARM_INS_LDRH:
    case ARM_INS_LDRSH: return 2;
    case ARM_INS_LDRD: return 8;
    case ARM_INS_VLDR:
      return (Arm.op_count > 0 && Arm.operands[0].type == ARM_OP_REG && Arm.operands[0].reg >= ARM_REG_D0 &&
              Arm.operands[0].reg <= ARM_REG_D31)
                 ? 8
                 : 4;
    default: return 4;
  }
}

int32_t RegListBytes(const cs_arm& Arm, int First) {
  int32_t Bytes = 0;
  for (int i = First; i < Arm.op_count; ++i) {
    if (Arm.operands[i].type != ARM_OP_REG) {
      continue;
    }
    arm_reg r = static_cast<arm_reg>(Arm.operands[i].reg);
    Bytes += (r >= ARM_REG_D0 && r <= ARM_REG_D31) ? 8 : 4;
  }
  return Bytes;
}

// Flow flags, target and stack change of a decoded instruction.
void Classify(const cs_insn& In, ARM_DECODED* pOut) {
  const cs_arm& Arm = In.detail->arm;
  INST_INFO& I = pOut->Info;
  uint32_t Transfer = 0;  // flags of a control transfer before the condition is applied
  switch (In.id) {
    case ARM_INS_B:
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ:
    case ARM_INS_BL: {
      const cs_arm_op& Op = Arm.operands[Arm.op_count - 1];
      if (Op.type == ARM_OP_IMM) {
        I.Target = static_cast<uint32_t>(Op.imm);
      }
      Transfer = INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
      if (In.id == ARM_INS_BL) {
        Transfer |= INST_FLAG_CALL;
      }
      if (In.id == ARM_INS_CBZ || In.id == ARM_INS_CBNZ) {
        Transfer = (Transfer & ~INST_FLAG_TRANSFER) | INST_FLAG_MAY_BRANCH | INST_FLAG_CONDITIONAL;
      }
      break;
    }
    case ARM_INS_BLX:
      Transfer = INST_FLAG_TRANSFER | INST_FLAG_CALL;
      break;
    case ARM_INS_BX:
      Transfer = INST_FLAG_TRANSFER | (HasRegOperand(Arm, ARM_REG_LR) ? INST_FLAG_RETURN : 0);
      break;
    case ARM_INS_POP:
      pOut->Info.SpDelta = RegListBytes(Arm, 0);
      if (HasRegOperand(Arm, ARM_REG_PC)) {
        Transfer = INST_FLAG_TRANSFER | INST_FLAG_RETURN;
      }
      break;
    case ARM_INS_LDM:
      if (Arm.op_count > 0 && Arm.operands[0].reg == ARM_REG_SP && Arm.writeback) {
        pOut->Info.SpDelta = RegListBytes(Arm, 1);
      }
      for (int i = 1; i < Arm.op_count; ++i) {
        if (Arm.operands[i].type == ARM_OP_REG && Arm.operands[i].reg == ARM_REG_PC) {
          Transfer = INST_FLAG_TRANSFER |
                     ((Arm.operands[0].reg == ARM_REG_SP) ? INST_FLAG_RETURN : 0);
        }
      }
      break;
    case ARM_INS_PUSH:
      pOut->Info.SpDelta = -RegListBytes(Arm, 0);
      break;
    case ARM_INS_VPUSH:
      pOut->Info.SpDelta = -RegListBytes(Arm, 0);
      break;
    case ARM_INS_VPOP:
      pOut->Info.SpDelta = RegListBytes(Arm, 0);
      break;
    case ARM_INS_STMDB:
      if (Arm.op_count > 0 && Arm.operands[0].reg == ARM_REG_SP && Arm.writeback) {
        pOut->Info.SpDelta = -RegListBytes(Arm, 1);
      }
      break;
    case ARM_INS_SUB:
    case ARM_INS_SUBW:
    case ARM_INS_ADD:
    case ARM_INS_ADDW:
      if (Arm.op_count >= 2 && Arm.operands[0].type == ARM_OP_REG && Arm.operands[0].reg == ARM_REG_SP &&
          Arm.operands[Arm.op_count - 1].type == ARM_OP_IMM &&
          (Arm.op_count == 2 || Arm.operands[1].reg == ARM_REG_SP)) {
        int32_t v = Arm.operands[Arm.op_count - 1].imm;
        pOut->Info.SpDelta = (In.id == ARM_INS_SUB || In.id == ARM_INS_SUBW) ? -v : v;
      }
      if (Arm.op_count > 0 && Arm.operands[0].type == ARM_OP_REG && Arm.operands[0].reg == ARM_REG_PC) {
        Transfer = INST_FLAG_TRANSFER;
      }
      break;
    case ARM_INS_MOV:
      if (Arm.op_count == 2 && Arm.operands[0].reg == ARM_REG_PC) {
        Transfer = INST_FLAG_TRANSFER | (Arm.operands[1].reg == ARM_REG_LR ? INST_FLAG_RETURN : 0);
      } else if (Arm.op_count == 2 && Arm.operands[0].type == ARM_OP_REG && Arm.operands[1].type == ARM_OP_REG &&
                 Arm.operands[0].reg == ARM_REG_R8 && Arm.operands[1].reg == ARM_REG_R8) {
        I.Flags |= INST_FLAG_NOP;  // the ARMv6-M padding "mov r8, r8"
        pOut->Comment = "(MOV R8, R8)";
      }
      break;
    case ARM_INS_TBB:
    case ARM_INS_TBH:
      Transfer = INST_FLAG_TRANSFER;
      break;
    case ARM_INS_ADR:
      if (Arm.op_count == 2 && Arm.operands[1].type == ARM_OP_IMM) {
        I.Target = static_cast<uint32_t>(((In.address + 4) & ~3ull) + static_cast<int64_t>(Arm.operands[1].imm));
      }
      break;
    case ARM_INS_SVC:
      I.Flags |= INST_FLAG_ENTRY;
      break;
    case ARM_INS_BKPT:
      I.Flags |= INST_FLAG_SKIP;
      break;
    case ARM_INS_NOP:
      I.Flags |= INST_FLAG_NOP;
      break;
    default:
      break;
  }
  // PC-relative loads: the literal's address; a load into PC jumps through it.
  for (int i = 0; i < Arm.op_count; ++i) {
    const cs_arm_op& Op = Arm.operands[i];
    if (Op.type == ARM_OP_MEM && Op.mem.base == ARM_REG_PC && Op.mem.index == ARM_REG_INVALID) {
      int32_t Disp = Op.mem.disp;
      if (Op.subtracted && Disp > 0) {
        Disp = -Disp;
      }
      I.Target = static_cast<uint32_t>(((In.address + 4) & ~3ull) + static_cast<int64_t>(Disp));
      I.Flags |= INST_FLAG_MEM_TARGET;
      pOut->LiteralSize = LiteralSize(In.id, Arm);
    }
  }
  // Single loads and stores that move the stack pointer by writing back their address.
  for (int i = 0; i < Arm.op_count; ++i) {
    const cs_arm_op& Op = Arm.operands[i];
    if (Op.type != ARM_OP_MEM || Op.mem.base != ARM_REG_SP || !Arm.writeback) {
      continue;
    }
    if (i + 1 < Arm.op_count && Arm.operands[i + 1].type == ARM_OP_IMM) {  // post-indexed
      int32_t v = Arm.operands[i + 1].imm;
      pOut->Info.SpDelta = Arm.operands[i + 1].subtracted && v > 0 ? -v : v;
    } else {  // pre-indexed
      pOut->Info.SpDelta = Op.subtracted && Op.mem.disp > 0 ? -Op.mem.disp : Op.mem.disp;
    }
  }
  if (In.id == ARM_INS_LDR && Arm.op_count >= 2 && Arm.operands[0].reg == ARM_REG_PC) {
    Transfer = INST_FLAG_TRANSFER |
               (Arm.operands[1].type == ARM_OP_MEM && Arm.operands[1].mem.base == ARM_REG_SP ? INST_FLAG_RETURN : 0);
  }
  // IT carries the condition of the block's first instruction; it always executes itself.
  if (IsConditional(Arm) && In.id != ARM_INS_IT) {
    I.Flags |= INST_FLAG_CONDITIONAL;
    if (Transfer & INST_FLAG_TRANSFER) {
      Transfer = (Transfer & ~INST_FLAG_TRANSFER) | INST_FLAG_MAY_BRANCH;
    }
  }
  I.Flags |= Transfer;
}

// Operand text: Capstone's in upper case, branch targets as full addresses.
std::string FormatOperands(const cs_insn& In, const ARM_DECODED& D) {
  std::string Ops = ToUpperOperands(In.op_str);
  const cs_arm& Arm = In.detail->arm;
  if (Arm.op_count > 0 && Arm.operands[Arm.op_count - 1].type == ARM_OP_FP) {
    size_t Hash = Ops.rfind('#');
    if (Hash != std::string::npos) {
      char ac[32];
      snprintf(ac, sizeof(ac), "#%g", Arm.operands[Arm.op_count - 1].fp);
      Ops = Ops.substr(0, Hash) + ac;  // "#3.5" rather than "#3.500000E+00"
    }
    return Ops;
  }
  if (!(D.Info.Flags & INST_FLAG_BRANCH) && In.id != ARM_INS_ADR) {
    return Ops;
  }
  size_t Hash = Ops.rfind('#');
  if (Hash == std::string::npos) {
    return Ops;
  }
  return Ops.substr(0, Hash) + FormatHex(D.Info.Target, 8);
}

uint16_t Half(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The first halfword of a 32-bit Thumb instruction.
bool Is32BitPrefix(uint16_t h) { return (h >> 11) >= 0x1D; }

// Where the IT block that holds the instruction at the end of Before starts:
// the number of bytes back from that instruction to its IT instruction, or 0.
uint32_t FindItStart(const uint8_t* pBefore, uint32_t NumBefore) {
  for (uint32_t Back = 2; Back <= NumBefore; Back += 2) {
    uint16_t h = Half(pBefore + NumBefore - Back);
    if ((h & 0xFF00) != 0xBF00 || (h & 0xF) == 0) {
      continue;
    }
    // Before a run of halfwords that look like first halves of 32-bit
    // instructions lies an instruction boundary, and the run holds whole
    // 32-bit instructions: the IT halfword starts an instruction only when
    // the run before it has an even length.
    uint32_t Run = 0;
    while (Back + 2 * (Run + 1) <= NumBefore && Is32BitPrefix(Half(pBefore + NumBefore - Back - 2 * (Run + 1)))) {
      ++Run;
    }
    if (Run % 2) {
      continue;
    }
    uint32_t BlockSize = 4 - static_cast<uint32_t>(__builtin_ctz(h & 0xF));
    uint32_t Pos = Back - 2;  // bytes from the first instruction of the block to ours
    for (uint32_t i = 0; i + 1 < BlockSize && Pos > 0; ++i) {
      uint32_t Len = Is32BitPrefix(Half(pBefore + NumBefore - Pos)) ? 4 : 2;
      if (Len > Pos) {
        break;
      }
      Pos -= Len;
    }
    if (Pos == 0) {
      return Back;
    }
  }
  return 0;
}

bool DecodeWithSkip(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, uint32_t Skip, ARM_DECODED* pOut,
                    bool WithText = true) {
  *pOut = ARM_DECODED{};
  if (!pBytes || Avail < Skip + 2) {
    return false;
  }
  const cs_insn* pIn = Capstone().Decode(Addr - Skip, pBytes, Avail, Skip);
  if (!pIn || !pIn->detail) {
    return false;
  }
  pOut->Info.InstSet = INST_SET_THUMB;
  pOut->Info.Length = pIn->size;
  Classify(*pIn, pOut);
  if (!WithText) {
    return true;
  }
  if (pOut->Comment.empty()) {
    pOut->Mnemonic = ToUpper(pIn->mnemonic);
    pOut->Operands = FormatOperands(*pIn, *pOut);
  } else {
    pOut->Mnemonic = "NOP";
  }
  return true;
}

}  // namespace

bool ARM_Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, ARM_DECODED* pOut) {
  return DecodeWithSkip(Addr, pBytes, Avail, 0, pOut);
}

uint32_t ARM_InstLength(uint16_t FirstHalf) { return Is32BitPrefix(FirstHalf) ? 4 : 2; }

namespace {

// Register and immediate operands as the text style writes them.
void AppendReg(std::string& s, uint32_t r) {
  s += 'R';
  s += static_cast<char>('0' + r);
}
void AppendImm(std::string& s, uint32_t v) {
  char ac[16];
  if (v > 9) {
    snprintf(ac, sizeof(ac), "#0x%X", v);
  } else {
    snprintf(ac, sizeof(ac), "#%u", v);
  }
  s += ac;
}
// "[Rn, #imm]", "[Rn]" for 0; Base 13 is SP.
void AppendMem(std::string& s, uint32_t Base, uint32_t Imm) {
  s += '[';
  if (Base == 13) {
    s += "SP";
  } else {
    AppendReg(s, Base);
  }
  if (Imm) {
    s += ", ";
    AppendImm(s, Imm);
  }
  s += ']';
}

// Mnemonic and operands of the halfwords ARM_QuickInfo answers, as a full
// decode writes them; false where this is not sure of the text.
bool QuickText(uint16_t h, std::string* psMnemonic, std::string* psOperands) {
  std::string& m = *psMnemonic;
  std::string& o = *psOperands;
  m.clear();
  o.clear();
  const uint32_t Lo0 = h & 7;
  const uint32_t Lo3 = (h >> 3) & 7;
  const uint32_t Lo6 = (h >> 6) & 7;
  const uint32_t Lo8 = (h >> 8) & 7;
  const uint32_t Imm5 = (h >> 6) & 0x1F;
  const uint32_t Imm8 = h & 0xFF;
  if (h < 0x1800) {  // shifts by an immediate
    static const char* const s_apShift[3] = {"LSLS", "LSRS", "ASRS"};
    const uint32_t Op = h >> 11;
    if (Op == 0 && Imm5 == 0) {
      m = "MOVS";
      AppendReg(o, Lo0);
      o += ", ";
      AppendReg(o, Lo3);
      return true;
    }
    m = s_apShift[Op];
    AppendReg(o, Lo0);
    o += ", ";
    AppendReg(o, Lo3);
    o += ", ";
    AppendImm(o, Imm5 == 0 ? 32 : Imm5);
    return true;
  }
  if (h < 0x2000) {  // add and subtract, registers or a 3-bit immediate
    const uint32_t Op = (h >> 9) & 3;
    m = (Op & 1) ? "SUBS" : "ADDS";
    AppendReg(o, Lo0);
    o += ", ";
    AppendReg(o, Lo3);
    o += ", ";
    if (Op & 2) {
      AppendImm(o, Lo6);
    } else {
      AppendReg(o, Lo6);
    }
    return true;
  }
  if (h < 0x4000) {  // move, compare, add, subtract with an 8-bit immediate
    static const char* const s_apImm[4] = {"MOVS", "CMP", "ADDS", "SUBS"};
    m = s_apImm[(h >> 11) & 3];
    AppendReg(o, Lo8);
    o += ", ";
    AppendImm(o, Imm8);
    return true;
  }
  if (h < 0x4400) {  // the data-processing group
    static const char* const s_apOp[16] = {"ANDS", "EORS", "LSLS", "LSRS", "ASRS", "ADCS", "SBCS", "RORS",
                                           "TST",  "RSBS", "CMP",  "CMN",  "ORRS", "MULS", "BICS", "MVNS"};
    const uint32_t Op = (h >> 6) & 0xF;
    m = s_apOp[Op];
    AppendReg(o, Lo0);
    o += ", ";
    AppendReg(o, Lo3);
    if (Op == 9) {
      o += ", #0";
    } else if (Op == 13) {
      o += ", ";
      AppendReg(o, Lo0);
    }
    return true;
  }
  if (h < 0x4800) {
    return false;
  }
  if (h < 0x5000) {  // PC-relative load
    m = "LDR";
    AppendReg(o, Lo8);
    o += ", [PC, ";
    AppendImm(o, 4 * Imm8);
    o += ']';
    return true;
  }
  if (h < 0x6000) {  // loads and stores with a register offset
    static const char* const s_apOp[8] = {"STR", "STRH", "STRB", "LDRSB", "LDR", "LDRH", "LDRB", "LDRSH"};
    m = s_apOp[(h >> 9) & 7];
    AppendReg(o, Lo0);
    o += ", [";
    AppendReg(o, Lo3);
    o += ", ";
    AppendReg(o, Lo6);
    o += ']';
    return true;
  }
  if (h < 0xA000) {  // loads and stores with an immediate offset
    const bool IsLoad = (h >> 11) & 1;
    uint32_t Base = Lo3;
    uint32_t Reg = Lo0;
    uint32_t Imm = 0;
    if (h < 0x7000) {
      m = IsLoad ? "LDR" : "STR";
      Imm = 4 * Imm5;
    } else if (h < 0x8000) {
      m = IsLoad ? "LDRB" : "STRB";
      Imm = Imm5;
    } else if (h < 0x9000) {
      m = IsLoad ? "LDRH" : "STRH";
      Imm = 2 * Imm5;
    } else {
      m = IsLoad ? "LDR" : "STR";
      Base = 13;
      Reg = Lo8;
      Imm = 4 * Imm8;
    }
    AppendReg(o, Reg);
    o += ", ";
    AppendMem(o, Base, Imm);
    return true;
  }
  return false;
}

}  // namespace

bool ARM_QuickText(uint16_t Half, std::string* psMnemonic, std::string* psOperands) {
  INST_INFO Info;
  return ARM_QuickInfo(0, Half, &Info) && QuickText(Half, psMnemonic, psOperands);
}

bool ARM_QuickInfo(uint64_t Addr, uint16_t Half, INST_INFO* pOut) {
  // 0x0000-0x43FF: shifts, add and subtract of low registers or with an
  // immediate, move and compare with an immediate, the data-processing group;
  // 0x5000-0x9FFF: loads and stores with a register or immediate offset from
  // a low register or SP, without writeback. None of them moves SP or PC.
  const bool IsPlain = Half < 0x4400 || (Half >= 0x5000 && Half < 0xA000);
  const bool IsLiteralLoad = (Half & 0xF800) == 0x4800;  // LDR Rt, [PC, #imm8 * 4]
  if (!IsPlain && !IsLiteralLoad) {
    return false;
  }
  *pOut = INST_INFO{};
  pOut->InstSet = INST_SET_THUMB;
  pOut->Length = 2;
  if (IsLiteralLoad) {
    pOut->Target = static_cast<uint32_t>(((Addr + 4) & ~3ull) + 4u * (Half & 0xFFu));
    pOut->Flags = INST_FLAG_MEM_TARGET;
  }
  return true;
}

bool ARM_DecodeAt(uint64_t Addr, ARM_DECODED* pOut, bool WithText) {
  const uint32_t MAX_BACK = 14;  // an IT instruction and three 32-bit instructions
  Addr &= ~1ull;
  uint8_t ab[MAX_BACK + 4];
  uint32_t Avail = ReadInstBytes(Addr, ab + MAX_BACK);
  if (Avail == 0) {
    *pOut = ARM_DECODED{};
    return false;
  }
  // The bytes before the instruction tell whether it is part of an IT block.
  uint32_t NumBefore = MAX_BACK < Addr ? MAX_BACK : static_cast<uint32_t>(Addr);
  while (NumBefore > 0 && ReadMemory(Addr - NumBefore, NumBefore, ab + MAX_BACK - NumBefore) != 0) {
    NumBefore -= 2;
  }
  uint32_t Back = FindItStart(ab + MAX_BACK - NumBefore, NumBefore);
  if (!Back && ARM_QuickInfo(Addr, Half(ab + MAX_BACK), &pOut->Info) &&
      (!WithText || QuickText(Half(ab + MAX_BACK), &pOut->Mnemonic, &pOut->Operands))) {
    if (!WithText) {
      pOut->Mnemonic.clear();
      pOut->Operands.clear();
    }
    pOut->Comment.clear();
    pOut->LiteralSize = (pOut->Info.Flags & INST_FLAG_MEM_TARGET) ? 4 : 0;
    return true;
  }
  if (Back && DecodeWithSkip(Addr, ab + MAX_BACK - Back, Back + Avail, Back, pOut, WithText)) {
    return true;
  }
  return DecodeWithSkip(Addr, ab + MAX_BACK, Avail, 0, pOut, WithText);
}

std::string ARM_FormatText(const ARM_DECODED& Inst) {
  std::string Text = Inst.Mnemonic;
  if (!Inst.Operands.empty()) {
    Text += '\t';
    Text += Inst.Operands;
  }
  if (Inst.Info.Flags & INST_FLAG_BRANCH) {
    AppendBranchSymbol(Text, Inst.Info);
  } else if (!Inst.Comment.empty()) {
    Text += "\t; " + Inst.Comment;
  } else if ((Inst.Info.Flags & INST_FLAG_MEM_TARGET) && Inst.LiteralSize) {
    Text += "\t; [" + FormatHex(Inst.Info.Target, 8) + "]";
    uint8_t ab[8];
    if (ReadMemory(Inst.Info.Target, Inst.LiteralSize, ab) == 0) {
      Text += " = " + FormatHex(LoadValue(ab, Inst.LiteralSize, false), static_cast<int>(2 * Inst.LiteralSize));
    }
  }
  return Text;
}

}  // namespace CorePlugin
