#pragma once
// The C expression parser: splits an expression text into token texts,
// rewrites casts, prefix operators and file scopes, and orders the tokens in
// postfix order for the tree builder of the evaluator.

#include <QString>
#include <QStringList>

#include <memory>

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "expr/ExprTokens.h"

struct CExprNode;
class CSymbol;

// Return codes of the parser.
constexpr int EXPR_OK = 0;
constexpr int EXPR_END = -1;
constexpr int EXPR_SYNTAX_ERROR = -2;
// Longer texts are refused: evaluation keeps the text of every sub-expression,
// so its cost grows with the square of the length.
constexpr int EXPR_MAX_TEXT_LEN = 1000;

// Reads the token at or after *pPosition: 0 with the token and the position
// behind it, -1 at the end of the text, -2 when no token starts there or a
// number run is not a number (the position then stands at the offending text).
int EXPR_GetNextToken(const QString& sText, int* pPosition, QString* psToken);
// All tokens of a text. 0 when the whole text was read, -2 when a character
// that begins no token ended it early; the tokens read so far are kept and
// *pErrorPos (optional) tells where reading stopped.
int EXPR_Tokenize(const QString& sText, QStringList* pTokens, int* pErrorPos = nullptr);

bool EXPR_IsCastAt(const QString& t0, const QString& t1, const QString& t2);
bool EXPR_IsFileScopeAt(const QString& t0, const QString& t1, const QString& t2, const QString& t3);
int EXPR_ResolveCasts(QStringList& Tokens);
int EXPR_ResolveAmbiguousOps(QStringList& Tokens);
int EXPR_ResolveFileScopes(QStringList& Tokens);
// The three rewriting stages in their order.
void EXPR_ResolveTokens(QStringList& Tokens);
int EXPR_ToPostfix(const QStringList& Tokens, QStringList* pPostfix);

// A parsed C expression: its text, token list, postfix list and the first
// error text of a failure. Evaluation (expr/ExprEval.cpp) builds the tree at
// its first run; copies share the tree.
class CExpression {
public:
  CExpression();
  explicit CExpression(const QString& sText);
  CExpression(const CExpression& Other) = default;
  CExpression& operator=(const CExpression& Other) = default;
  ~CExpression() = default;

  // 0, or -2 with an error text.
  int Parse(const QString& sText);

  const QString& GetText() const { return Text; }
  const QStringList& GetTokens() const { return Tokens; }
  const QStringList& GetPostfix() const { return Postfix; }
  const QString& GetErrorText() const { return ErrorText; }
  int GetErrorCode() const { return ErrorCode; }

  // Evaluates in a source scope (or the selected call frame for the zero
  // location): the number of value bytes of the result, or a negative code.
  int Evaluate(const CSrcLoc& Scope = CSrcLoc());
  int EvaluateNode(CExprNode* pNode);
  int ResolveOperand(CExprNode* pNode);
  int EvaluateOperatorNode(CExprNode* pNode);
  void SetError(int Code);
  // The result of the last evaluation (the null value object without a tree).
  const CSymbol& GetResult() const;
  QString GetTypeName() const;
  bool HasTree() const { return Tree != nullptr; }

  QAddrRanges ReadRanges;
  EXPR_ITEM MemImage;
  CSrcLoc Scope;
  U8 IsCpp = 0;
  U8 IsRegister = 0;

private:
  void SetError(int Code, const QString& sText);

  std::shared_ptr<CExprNode> Tree;
  QString Text;
  QStringList Tokens;
  QStringList Postfix;
  QString ErrorText;
  int ErrorCode = 0;
};
