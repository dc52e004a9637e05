#pragma once
// Operator tokens of C expressions: the fixed table of the 38 operators, the
// token record that an operator text becomes, and the memory image that
// tokens and expressions carry so that operand values can be read from a copy
// of target memory instead of the target.

#include <QList>
#include <QString>

#include "base/AddrRanges.h"
#include "base/Types.h"


// A memory image: the bytes of the ranges, one after another in list order.
// The buffer is not owned: whoever fills the image keeps it alive.
struct EXPR_ITEM {
  QAddrRanges Ranges;
  QString Zone;
  U64 NumBytes = 0;
  const U8* pData = nullptr;

  bool IsEmpty() const { return Ranges.isEmpty(); }
  // Pointer to Size bytes at Address inside the image, null when no range holds them all.
  const U8* Find(U64 Address, U64 Size) const;
};

// Operator ids (0: not an operator).
enum EXPR_OPERATOR_IDS : I32 {
  OP_NONE = 0,
  OP_POST_INC = 1,
  OP_POST_DEC = 2,
  OP_PRE_INC = 3,
  OP_PRE_DEC = 4,
  OP_PLUS = 5,
  OP_MINUS = 6,
  OP_ADD = 7,
  OP_SUB = 8,
  OP_MUL = 9,
  OP_DIV = 10,
  OP_MOD = 11,
  OP_COMPL = 12,
  OP_BIT_AND = 13,
  OP_BIT_OR = 14,
  OP_BIT_XOR = 15,
  OP_SHL = 16,
  OP_SHR = 17,
  OP_LOG_AND = 18,
  OP_LOG_OR = 19,
  OP_NOT = 20,
  OP_EQ = 21,
  OP_NE = 22,
  OP_LT = 23,
  OP_GT = 24,
  OP_LE = 25,
  OP_GE = 26,
  OP_SUBSCRIPT = 27,
  OP_OPEN_BRACKET = 28,
  OP_CLOSE_BRACKET = 29,
  OP_ADDR_OF = 30,
  OP_DEREF = 31,
  OP_ARROW = 32,
  OP_MEMBER = 33,
  OP_CAST = 34,
  OP_SIZEOF = 35,
  OP_SCOPE = 36,
  OP_OPEN_PAREN = 37,
  OP_CLOSE_PAREN = 38,
};

class CSymbol;

// The operator token. A plain value: copies keep the classification and text
// but start with empty read ranges and an empty memory image.
class CExprToken {
public:
  CExprToken() = default;
  explicit CExprToken(const QString& sText);
  CExprToken(const CExprToken& Other);
  CExprToken& operator=(const CExprToken& Other);
  ~CExprToken() = default;

  QString GetText() const { return Text; }
  bool IsOperator() const { return Id != OP_NONE; }

  // Evaluation on the three operand objects (expr/ExprOperators.h): 0 or a
  // negative result code, the operand at fault in FaultIndex.
  int EvaluateOperator();
  QString FormatOperatorError(int Code) const;
  bool CheckLeftOperand(int OpId);
  bool CheckRightOperand(int OpId, const CSymbol& Operand);
  int ReadOperandValue(CSymbol& Operand, int OperandIndex);
  // Checks both operands of a binary operator and reads those without a value.
  int PrepareBinaryOperands();
  int EvalSign();
  int EvalComplementNot();
  int EvalArithmetic();
  int EvalBitOp();
  int EvalLogic();
  int EvalSizeof();
  int EvalAddressOf();
  int EvalDeref();
  int EvalIndex();
  int EvalArrow();
  int EvalDot();
  int EvalPointerAdd();
  int SetPointerDifference(I64 a, I64 b);
  int EvalCast();
  int EvalValueCast();
  int EvalScope();

  I32 Id = OP_NONE;
  QAddrRanges ReadRanges;
  EXPR_ITEM MemImage;
  U8 IsBinary = 0;
  U8 IsLeftToRight = 0;
  I32 Precedence = 0;
  I32 FaultIndex = 0;
  QString Text;
};

constexpr int EXPR_NUM_OPERATORS = 38;
// The operator table, row by row.
const CExprToken& EXPR_GetOperatorRow(int Row);
// True when the text is one of the table's operator texts.
bool EXPR_IsOperatorText(const QString& sText);
// Number of texts remembered by the lookup index.
int EXPR_GetOperatorIndexSize();
