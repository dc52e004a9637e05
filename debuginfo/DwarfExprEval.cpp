/*
 * Evaluates a decoded DWARF expression against one call frame and classifies the outcome as
 * memory, a register or a plain value. ELF_EvalExpr builds a fresh stack machine for each call,
 * and Run walks the operations by index: it settles register, stack-value, implicit-value and
 * branch operations itself and hands the rest to Step, which passes what it does not know on to
 * Binary. A false from Step, or from a pop that a branch needs, ends the run with ELF_EXPR_NONE.
 * ELF_EntryValueReg decodes the nested block of an entry-value operation and also works on its
 * own.
 */
#include "debuginfo/DwarfExprEval.h"

#include <libdwarf/dwarf.h>

#include <cstring>

namespace {

// The machine's state: the stack of generic-type values (address-sized, kept
// masked to that width) and the frame it reads.
class CStackMachine {
public:
  CStackMachine(IDwarfExprFrame& Frame) : m_Frame(Frame) {
    const U32 n = Frame.GetAddrSize();
    // An address size of 0 or above 8 falls back to 64 bits. The mask treats 64 apart because
    // shifting a 64-bit value by 64 is undefined; 4 bytes give 32 bits and the mask 0xFFFFFFFF.
    m_Bits = (n == 0 || n > 8) ? 64 : 8 * n;
    m_Mask = m_Bits == 64 ? ~0ull : (1ull << m_Bits) - 1;
  }

  ELF_EXPR_RESULT Run(const std::vector<ELF_LOC_OP>& Ops, bool IsValue);

private:
  bool Push(U64 v) {
    if (m_Stack.size() >= ELF_EXPR_MAX_STACK) return false;
    // Masking here lets the callers compute in plain 64-bit arithmetic: with 4-byte addresses,
    // 0xFFFFFFFF + 1 is stored as 0.
    m_Stack.push_back(v & m_Mask);
    return true;
  }
  bool Pop(U64* pValue) {
    if (m_Stack.empty()) return false;
    *pValue = m_Stack.back();
    m_Stack.pop_back();
    return true;
  }
  I64 Signed(U64 v) const {
    // Moves the value's sign bit up to bit 63 and shifts back arithmetically, so with 32 bits
    // 0xFFFFFFFF becomes -1.
    return m_Bits == 64 ? static_cast<I64>(v) : static_cast<I64>(v << (64 - m_Bits)) >> (64 - m_Bits);
  }
  bool Binary(U8 Atom);
  bool Step(const ELF_LOC_OP& Op);

  IDwarfExprFrame& m_Frame;
  std::vector<U64> m_Stack;
  U32 m_Bits = 32;
  U64 m_Mask = 0xFFFFFFFFull;
};

// The operations of two operands: the first popped is the top of the stack.
bool CStackMachine::Binary(U8 Atom) {
  U64 b = 0, a = 0;
  if (!Pop(&b) || !Pop(&a)) return false;
  // Clamped to the width, so that the shift cases below can test for an oversized count and never
  // shift by 64 or more.
  const U64 Shift = b >= m_Bits ? m_Bits : b;
  switch (Atom) {
    case DW_OP_and: return Push(a & b);
    case DW_OP_or: return Push(a | b);
    case DW_OP_xor: return Push(a ^ b);
    case DW_OP_plus: return Push(a + b);
    case DW_OP_minus: return Push(a - b);
    case DW_OP_mul: return Push(a * b);
    case DW_OP_div:
      // The most negative value divided by -1 has no representable quotient, and in 64 bits the
      // host division would overflow, so it fails like a division by zero.
      if (Signed(b) == 0 || (Signed(b) == -1 && Signed(a) == Signed(1ull << (m_Bits - 1)))) return false;
      return Push(static_cast<U64>(Signed(a) / Signed(b)));
    case DW_OP_mod:
      // Unlike the division, the remainder is taken on the unsigned values, so only a zero divisor
      // needs refusing.
      if (b == 0) return false;
      return Push(a % b);
    case DW_OP_shl: return Push(Shift >= m_Bits ? 0 : a << Shift);
    case DW_OP_shr: return Push(Shift >= m_Bits ? 0 : a >> Shift);
    case DW_OP_shra: {
      const I64 s = Signed(a);
      return Push(static_cast<U64>(Shift >= m_Bits ? (s < 0 ? -1 : 0) : s >> Shift));
    }
    // Comparisons read both operands as signed: with 32 bits, 0xFFFFFFFF counts as less than 0.
    // The result pushed is 1 or 0.
    case DW_OP_eq: return Push(Signed(a) == Signed(b));
    case DW_OP_ne: return Push(Signed(a) != Signed(b));
    case DW_OP_lt: return Push(Signed(a) < Signed(b));
    case DW_OP_le: return Push(Signed(a) <= Signed(b));
    case DW_OP_gt: return Push(Signed(a) > Signed(b));
    case DW_OP_ge: return Push(Signed(a) >= Signed(b));
    default: return false;
  }
}

// One operation that works on the stack (no branch, no result of its own).
bool CStackMachine::Step(const ELF_LOC_OP& Op) {
  const U8 a = Op.Atom;
  U64 v = 0;
  if (a >= DW_OP_lit0 && a <= DW_OP_lit31) return Push(a - DW_OP_lit0);
  if (a >= DW_OP_breg0 && a <= DW_OP_breg31) {
    // A negative offset held as a 64-bit pattern works through wraparound: adding ~0 subtracts 1.
    return m_Frame.ReadReg(a - DW_OP_breg0, &v) && Push(v + Op.Op1);
  }
  switch (a) {
    case DW_OP_addr:
    case DW_OP_const1u:
    case DW_OP_const2u:
    case DW_OP_const4u:
    case DW_OP_const8u:
    case DW_OP_constu:
    case DW_OP_const8s:
    case DW_OP_consts: return Push(Op.Op1);
    // The narrow signed constants are extended from their own width first: the byte 0xFE becomes
    // -2, then is masked to the address size by Push.
    case DW_OP_const1s: return Push(static_cast<U64>(static_cast<I64>(static_cast<I8>(Op.Op1))));
    case DW_OP_const2s: return Push(static_cast<U64>(static_cast<I64>(static_cast<I16>(Op.Op1))));
    case DW_OP_const4s: return Push(static_cast<U64>(static_cast<I64>(static_cast<I32>(Op.Op1))));
    case DW_OP_bregx: return m_Frame.ReadReg(Op.Op1, &v) && Push(v + Op.Op2);
    case DW_OP_fbreg: return m_Frame.GetFrameBase(&v) && Push(v + Op.Op1);
    case DW_OP_call_frame_cfa: return m_Frame.GetCfa(&v) && Push(v);
    case DW_OP_dup: return !m_Stack.empty() && Push(m_Stack.back());
    case DW_OP_drop: return Pop(&v);
    case DW_OP_over: return m_Stack.size() >= 2 && Push(m_Stack[m_Stack.size() - 2]);
    // Index 0 is the top entry, so pick 0 equals dup and pick 1 equals over.
    case DW_OP_pick: return Op.Op1 < m_Stack.size() && Push(m_Stack[m_Stack.size() - 1 - Op.Op1]);
    case DW_OP_swap:
      if (m_Stack.size() < 2) return false;
      std::swap(m_Stack[m_Stack.size() - 1], m_Stack[m_Stack.size() - 2]);
      return true;
    case DW_OP_rot: {
      // The top entry moves to third place; the second and third move up.
      if (m_Stack.size() < 3) return false;
      const size_t n = m_Stack.size();
      const U64 Top = m_Stack[n - 1];
      m_Stack[n - 1] = m_Stack[n - 2];
      m_Stack[n - 2] = m_Stack[n - 3];
      m_Stack[n - 3] = Top;
      return true;
    }
    case DW_OP_deref:
    case DW_OP_deref_size: {
      const U64 Size = a == DW_OP_deref ? m_Bits / 8 : Op.Op1;
      // The size is checked before the address is popped, so a read is never wider than a stack
      // entry; a shorter one is pushed as ReadMem gives it, without sign extension.
      return Size >= 1 && Size <= m_Bits / 8 && Pop(&v) && m_Frame.ReadMem(v, static_cast<U32>(Size), &v) &&
             Push(v);
    }
    case DW_OP_abs: {
      if (!Pop(&v)) return false;
      const I64 s = Signed(v);
      return Push(static_cast<U64>(s < 0 ? -s : s));
    }
    case DW_OP_neg: return Pop(&v) && Push(0 - v);
    case DW_OP_not: return Pop(&v) && Push(~v);
    case DW_OP_plus_uconst: return Pop(&v) && Push(v + Op.Op1);
    case DW_OP_nop: return true;
    case DW_OP_entry_value:
    case DW_OP_GNU_entry_value: {
      U64 Reg = 0;
      // Op1 is the length of the nested block and Op2 the address of its bytes, which must still
      // be readable during the evaluation.
      return ELF_EntryValueReg(reinterpret_cast<const U8*>(Op.Op2), Op.Op1, &Reg) &&
             m_Frame.GetEntryValue(Reg, &v) && Push(v);
    }
    default: return Binary(a);
  }
}

// Where a branch of the operation at i lands: the place of the operation at
// its target offset, Ops.size() past the last one; -1 for a target between
// operations or before the first.
I64 _BranchTarget(const std::vector<ELF_LOC_OP>& Ops, size_t i) {
  // The distance counts from the end of the branch, which takes 3 bytes: the opcode and a signed
  // 16-bit operand. A branch at offset 10 with operand 0xFFF3 (-13) lands on 10 + 3 - 13 = 0.
  const I64 Target = static_cast<I64>(Ops[i].Offset) + 3 + static_cast<I16>(static_cast<U16>(Ops[i].Op1));
  if (Target > static_cast<I64>(Ops.back().Offset)) return static_cast<I64>(Ops.size());
  for (size_t j = 0; j < Ops.size(); ++j) {
    if (static_cast<I64>(Ops[j].Offset) == Target) return static_cast<I64>(j);
  }
  return -1;
}

ELF_EXPR_RESULT CStackMachine::Run(const std::vector<ELF_LOC_OP>& Ops, bool IsValue) {
  // The kind starts as ELF_EXPR_NONE, so each early return of r below that sets no kind means the
  // expression was not evaluated.
  ELF_EXPR_RESULT r;
  size_t i = 0;
  for (U32 Steps = 0; i < Ops.size(); ++Steps) {
    if (Steps >= ELF_EXPR_MAX_STEPS) return r;
    const ELF_LOC_OP& Op = Ops[i];
    const U8 a = Op.Atom;
    const bool IsLast = i + 1 == Ops.size();
    if ((a >= DW_OP_reg0 && a <= DW_OP_reg31) || a == DW_OP_regx) {
      // A register location stands alone at the end.
      if (!IsLast || !m_Stack.empty() || IsValue) return r;
      r.Kind = ELF_EXPR_REGISTER;
      r.Value = a == DW_OP_regx ? Op.Op1 : static_cast<U64>(a - DW_OP_reg0);
      return r;
    }
    if (a == DW_OP_stack_value) {
      if (!IsLast || m_Stack.empty()) return r;
      r.Kind = ELF_EXPR_VALUE;
      r.Value = m_Stack.back();
      return r;
    }
    if (a == DW_OP_implicit_value) {
      const U8* pData = reinterpret_cast<const U8*>(Op.Op2);
      if (!IsLast || !pData || Op.Op1 == 0 || Op.Op1 > 8) return r;
      r.Kind = ELF_EXPR_VALUE;
      // Value starts at 0, so a block shorter than 8 bytes leaves the remaining bytes zero.
      std::memcpy(&r.Value, pData, Op.Op1);
      return r;
    }
    if (a == DW_OP_skip || a == DW_OP_bra) {
      U64 Cond = 1;
      if (a == DW_OP_bra && !Pop(&Cond)) return r;
      // An unconditional skip keeps Cond at 1; a bra whose popped value is 0 goes on with the next
      // operation. A target of Ops.size() ends the loop normally, and the top of the stack becomes
      // the result.
      const I64 Target = Cond != 0 ? _BranchTarget(Ops, i) : static_cast<I64>(i + 1);
      if (Target < 0) return r;
      i = static_cast<size_t>(Target);
      continue;
    }
    if (!Step(Op)) return r;
    ++i;
  }
  if (m_Stack.empty()) return r;
  r.Kind = IsValue ? ELF_EXPR_VALUE : ELF_EXPR_MEMORY;
  r.Value = m_Stack.back();
  return r;
}

}  // namespace

ELF_EXPR_RESULT ELF_EvalExpr(const std::vector<ELF_LOC_OP>& Ops, bool IsValue, IDwarfExprFrame& Frame) {
  if (Ops.empty()) return ELF_EXPR_RESULT{};
  return CStackMachine(Frame).Run(Ops, IsValue);
}

bool ELF_EntryValueReg(const U8* p, U64 Len, U64* pReg) {
  if (!p || Len == 0) return false;
  if (p[0] >= DW_OP_reg0 && p[0] <= DW_OP_reg31) {
    *pReg = p[0] - DW_OP_reg0;
    // Bytes after the register operation make the block more than a single register location.
    // *pReg is already written by then, so callers must go by the answer.
    return Len == 1;
  }
  if (p[0] != DW_OP_regx) return false;
  U64 v = 0;
  // Decodes the unsigned LEB128 operand, seven bits per byte with the lowest first: 0x90 0x01
  // gives 0x10 + (1 << 7) = 144. A number still unfinished at the block's end or after ten bytes
  // is refused.
  for (U64 i = 1, Shift = 0; i < Len && Shift < 64; ++i, Shift += 7) {
    v |= static_cast<U64>(p[i] & 0x7F) << Shift;
    if (!(p[i] & 0x80)) {
      *pReg = v;
      return i + 1 == Len;
    }
  }
  return false;
}
