#pragma once
// Operator evaluation: the three process-wide operand objects that the
// evaluator fills before it asks an operator token to evaluate itself, and
// the helpers that the cast and scope operators share with operand
// resolution.

#include <QString>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "expr/Symbol.h"

// Result codes of the operators.
enum EXPR_OP_RESULTS : int {
  EXPR_OP_OK = 0,
  EXPR_OP_UNKNOWN = -1,
  EXPR_OP_BAD_TYPE = -2,
  EXPR_OP_BAD_VALUE = -3,
  EXPR_OP_BAD_LOCATION = -4,
  EXPR_OP_READ_FAILED = -5,
};

CSymbol& EXPR_LeftOperand();
CSymbol& EXPR_RightOperand();
CSymbol& EXPR_OperatorResult();

// A structure or union held by value (no declarator).
inline bool EXPR_IsStructValue(const CSymbol& s) {
  return s.TypeInfo.BaseCode == 0 && !s.TypeInfo.TypeName.isEmpty() && s.TypeInfo.Declarators.isEmpty();
}
// The expression text an operand was made from.
inline QString EXPR_OperandText(const CSymbol& s) { return const_cast<CSymbol&>(s).GetExpression(); }

// Name of a scope symbol: the file name of a compile unit, else the qualified name.
QString EXPR_GetScopeName(ELF_SYM_HANDLE Scope);
// The scope symbol that the left operand of "::" names; 0 for none.
ELF_SYM_HANDLE EXPR_FindScopeHandle();
// Location of a cast result from the two operand objects; 0 or -1.
int EXPR_GetCastDataLoc(ELF_SYM_LOC* pLoc);

// The DWARF tags of scope symbols, innermost kind first.
extern const U32 EXPR_ScopeTags[6];

// Reads the operand when it holds no value yet; 0 or the read's code.
#define READ_IF_NEEDED(s, i)                      \
  if (!(s).HoldsValue()) {                        \
    const int rc_ = ReadOperandValue((s), (i));   \
    if (rc_ != 0) return rc_;                     \
  }

