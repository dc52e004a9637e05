#pragma once
// Compiled code blocks: one-byte opcodes with 16-bit operands (high byte
// first), the source line of every byte, number constants and the variable
// table; and the listing of one instruction.

#include <QString>

#include <unordered_map>
#include <vector>

#include "script/engine/ESObject.h"

enum ES_OPCODE : U8 {
  OP_NUM = 0, OP_NUM_0, OP_NUM_1, OP_NUM_2, OP_NUM_3, OP_NUM_4, OP_NUM_M1,
  OP_NULL = 7, OP_TRUE, OP_FALSE, OP_UNDEFINED, OP_THIS, OP_STR, OP_NEW, OP_NEWA,
  OP_DROP = 15, OP_DUP, OP_VOID, OP_TYPEOF, OP_ENUM, OP_NEXT, OP_CLOSURE, OP_MKARRAY, OP_NEWOBJ,
  OP_WITH = 24, OP_ENDWITH, OP_INITF,
  OP_CALLW = 27, OP_CALLF, OP_CALLG, OP_CALLA, OP_CALLAM, OP_CALLL, OP_CALLLM, OP_CALLX,
  OP_GETW = 35, OP_GETF, OP_GETG, OP_GETA, OP_GETL, OP_GETAM, OP_GETLM, OP_GETX,
  OP_PUTW = 43, OP_PUTF, OP_PUTG, OP_PUTA, OP_PUTL, OP_PUTAM, OP_PUTLM, OP_PUTX,
  OP_ADD = 51, OP_ADDX, OP_SUB, OP_SUBX, OP_MUL, OP_MULX, OP_DIV, OP_DIVX, OP_MOD, OP_MODX,
  OP_BITAND = 61, OP_BITANDX, OP_BITOR, OP_BITORX, OP_BITXOR, OP_BITXORX,
  OP_SHL = 67, OP_SHLX, OP_SHR, OP_SHRX, OP_USHR, OP_USHRX,
  OP_INC = 73, OP_INCG, OP_INCA, OP_INCL, OP_INCM, OP_INCLM,
  OP_DEC = 79, OP_DECG, OP_DECA, OP_DECL, OP_DECAM, OP_DECLM,
  OP_PREINCX = 85, OP_POSTINCX, OP_PREDECX, OP_POSTDECX,
  OP_DELETEW = 89, OP_DELETEX,
  OP_LT = 91, OP_LE, OP_EQ, OP_NE, OP_IDENTITY, OP_NIDENTITY,
  OP_LOGNOT = 97, OP_BITNOT, OP_POS, OP_NEG,
  OP_LOGAND = 101, OP_LOGOR, OP_J, OP_JT, OP_JF, OP_JT_DROP, OP_JLT,
  OP_RET = 108, OP_RETU,
  // Call of a callee that is no name, member or element: the callee in the
  // accumulator, the arguments below it, the global object as this.
  OP_CALLV = 110,
  // Increment or decrement of a property: the key in the accumulator, the
  // object below; the result is the new value (PRE) or the old number (POST).
  OP_PREINCP = 111, OP_POSTINCP, OP_PREDECP, OP_POSTDECP,
  // Raises the accumulator as a script error (the throw statement).
  OP_THROW = 115,
  OP_COUNT
};

// The kind of an instruction's operands.
enum ES_OPERAND_KIND : U8 {
  ESO_NONE, ESO_CONST, ESO_ATOM, ESO_GLOBAL, ESO_PARAM, ESO_LOCAL, ESO_COUNT, ESO_TEMPLATE, ESO_TARGET
};

struct ES_OPINFO {
  const char* Name;       // null for bytes that are no opcode (and code 96)
  ES_OPERAND_KIND First;  // ESO_NONE without operands
  bool CountSecond;       // a second operand, the argument count
};
const ES_OPINFO& ES_OpInfo(U8 Op);

struct ESCode {
  std::vector<U8> Code;
  std::vector<I32> Lines;
  std::vector<double> Numbers;
  // The texts that the block's atom operands name, by operand: the block's own table,
  // so that its operands never depend on how many texts the process has made.
  std::vector<ESAtom*> Atoms;
  I32 Params = 0;
  I32 Locals = 0;
  U8 EvalFlag = 0;
  U8 ActivationFlag = 0;
  std::vector<ESProperty> Variables;

  I32 Length() const { return static_cast<I32>(Code.size()); }
  I32 Capacity() const { return m_Capacity; }
  void Append(U8 Byte, I32 Line) {
    if (static_cast<I32>(Code.size()) == m_Capacity) Grow();
    Code.push_back(Byte);
    Lines.push_back(Line);
  }
  void SetLength(I32 n) {
    Code.resize(static_cast<size_t>(n));
    Lines.resize(static_cast<size_t>(n));
  }
  U16 Operand(I32 Pos) const { return static_cast<U16>((Code[static_cast<size_t>(Pos)] << 8) | Code[static_cast<size_t>(Pos) + 1]); }
  static ESCode* Clone(const ESCode* pTemplate);
  // The operand of an atom, added to the block's table on its first use (compiler).
  I32 AtomOperand(ESAtom* pAtom);
  // The operand of a number constant, added on its first use (compiler).
  I32 NumberOperand(double Value);

private:
  void Grow();
  I32 m_Capacity = 0;
  std::unordered_map<const ESAtom*, I32> m_AtomSlots;  // while compiling
  std::unordered_map<U64, I32> m_NumberSlots;          // by the constant's bits
};

// Prints the instruction at Pos to standard output (no line break) and
// answers the position of the next one.
I32 ES_ListInstruction(ESObject* pGlobal, const ESCode* pCode, I32 Pos);
// The same text, for callers that keep it.
QString ES_InstructionText(ESObject* pGlobal, const ESCode* pCode, I32 Pos, I32* pNext);
