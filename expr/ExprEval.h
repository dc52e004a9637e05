#pragma once
// Expression evaluation: the expression tree, the one-call evaluation of a
// text, operand resolution in scope order, and the data locations that
// commands and the memory window take from a text.

#include <QString>

#include <memory>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "expr/ExprParser.h"
#include "expr/Symbol.h"

// One node of an expression tree: an operator with its operands as children,
// or an operand leaf. A node owns its children.
struct CExprNode {
  QString Text;
  std::unique_ptr<CExprNode> pLeft;
  std::unique_ptr<CExprNode> pRight;
  CSymbol Value;
};

// Evaluation codes.
enum EXPR_EVAL_CODES : int {
  EXPR_ERR_UNSPECIFIED = -1,
  EXPR_ERR_SYNTAX = -2,
  EXPR_ERR_EVALUATION = -3,
  EXPR_ERR_READOUT = -4,
  EXPR_ERR_BUFFER_SIZE = -5,
  EXPR_ERR_UNKNOWN_OPERAND = -6,
};

int EXPR_BuildTree(const QStringList& Postfix, std::unique_ptr<CExprNode>* pRoot);
// Evaluates a text in a scope and returns a copy of the result.
CSymbol EXPR_Evaluate(const QString& sText, const CSrcLoc& Scope = CSrcLoc());
// The process-wide empty value object, reset at every call.
const CSymbol& EXPR_GetNullSymbol();
// The text of an evaluation code.
QString EXPR_ErrorText(int Code);

// Operand resolvers: 0 when they resolved the node's text.
using EXPR_RESOLVER = int (*)(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveLiteral(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveLocalSymbol(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveGlobalSymbol(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveTypeName(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveMacro(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveSysVar(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
// An enumeration constant of a file-scope enumeration type, as an int.
int EXPR_ResolveEnumerator(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);
int EXPR_ResolveConstant(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope);

// Scope order
ELF_SYM_LIST EXPR_FilterByScope(const ELF_SYM_LIST& Candidates, const CSrcLoc& Scope);
ELF_SYM_LIST EXPR_OrderByScope(const ELF_SYM_LIST& Candidates, ELF_SYM_HANDLE ScopeSym);
I32 EXPR_GetScopeDistance(ELF_SYM_HANDLE Sym, ELF_SYM_HANDLE ScopeSym);
ELF_SYM_HANDLE EXPR_GetScopeAtSrcLoc(const CSrcLoc& Loc);
ELF_SYM_HANDLE EXPR_GetScopeAtAddr(U64 Address);
U64 EXPR_GetSelectedFramePC();
QString EXPR_ResolveScopedName(const QString& sName, const CSrcLoc& Loc);

// The script constants as expressions see them. The command layer registers
// the lookup at start-up: the index of a name (-1 when none), the value of an
// index, and the number of constants (a miss is remembered until it grows).
struct EXPR_CONSTANT_HOOKS {
  I32 (*pfFindIndex)(const QString& sName);
  bool (*pfGetValue)(I32 Index, I64* pValue);
  int (*pfGetCount)();
};
void EXPR_SetConstantHooks(const EXPR_CONSTANT_HOOKS& Hooks);

// Data locations from a text: an address range, an expression, a register
// name, a hexadecimal number or a source location.
bool EXPR_ResolveDataLoc(const QString& sText, ELF_SYM_LOC* pLoc, U32* pSize);
bool EXPR_ResolveAddr(const QString& sText, U64* pAddress, U32* pSize);
