#include "platform/coreplugins/ArmDisasm.h"

#include <capstone/capstone.h>

#include <cctype>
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
  CCapstoneHandle& operator=(const CCapstoneHandle&) = delete;

  // The decoded instruction, or null.
  const cs_insn* Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail) {
    if (!m_Handle || !m_pInsn) {
      return nullptr;
    }
    const uint8_t* p = pBytes;
    size_t n = Avail;
    uint64_t a = Addr;
    return cs_disasm_iter(m_Handle, &p, &n, &a, m_pInsn) ? m_pInsn : nullptr;
  }

 private:
  csh m_Handle = 0;
  cs_insn* m_pInsn = nullptr;
};

CCapstoneHandle& Capstone() {
  thread_local CCapstoneHandle Handle;
  return Handle;
}

std::string ToUpperOperands(const char* s) {
  std::string t(s);
  for (size_t i = 0; i < t.size(); ++i) {
    t[i] = static_cast<char>(toupper(static_cast<unsigned char>(t[i])));
    if (t[i] == 'X' && i > 0 && t[i - 1] == '0' && (i < 2 || !isalnum(static_cast<unsigned char>(t[i - 2])))) {
      t[i] = 'x';
    }
  }
  return t;
}

std::string ToUpper(const char* s) {
  std::string t(s);
  for (char& c : t) {
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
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
  if (In.id == ARM_INS_LDR && Arm.op_count >= 2 && Arm.operands[0].reg == ARM_REG_PC) {
    Transfer = INST_FLAG_TRANSFER |
               (Arm.operands[1].type == ARM_OP_MEM && Arm.operands[1].mem.base == ARM_REG_SP ? INST_FLAG_RETURN : 0);
  }
  if (IsConditional(Arm)) {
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
  if (!(D.Info.Flags & INST_FLAG_BRANCH)) {
    return Ops;
  }
  size_t Hash = Ops.rfind('#');
  if (Hash == std::string::npos) {
    return Ops;
  }
  return Ops.substr(0, Hash) + FormatHex(D.Info.Target, 8);
}

}  // namespace

bool ARM_Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, ARM_DECODED* pOut) {
  *pOut = ARM_DECODED{};
  if (!pBytes || Avail < 2) {
    return false;
  }
  const cs_insn* pIn = Capstone().Decode(Addr, pBytes, Avail);
  if (!pIn || !pIn->detail) {
    return false;
  }
  pOut->Info.InstSet = INST_SET_THUMB;
  pOut->Info.Length = pIn->size;
  Classify(*pIn, pOut);
  if (pOut->Comment.empty()) {
    pOut->Mnemonic = ToUpper(pIn->mnemonic);
    pOut->Operands = FormatOperands(*pIn, *pOut);
  } else {
    pOut->Mnemonic = "NOP";
  }
  return true;
}

bool ARM_DecodeAt(uint64_t Addr, ARM_DECODED* pOut) {
  uint8_t ab[4];
  uint32_t Avail = ReadInstBytes(Addr & ~1ull, ab);
  return ARM_Decode(Addr & ~1ull, ab, Avail, pOut);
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
