#pragma once
// The script compiler of one compilation: lexer, recursive-descent parser
// building a syntax tree while laying out scopes, and the code generator
// that turns the tree into code blocks, inner functions first.

#include <QString>

#include <memory>
#include <vector>

#include "script/engine/ESCode.h"
#include "script/engine/ESObject.h"

class ESContext;

// Token values: below 128 single characters; then these.
enum ES_TOKEN : I32 {
  TK_EOF = 128,
  TK_ANDASSIGN = 129, TK_ORASSIGN, TK_XORASSIGN, TK_SHLASSIGN, TK_SHRASSIGN, TK_USHRASSIGN,
  TK_ADDASSIGN = 135, TK_SUBASSIGN, TK_MULASSIGN, TK_DIVASSIGN, TK_MODASSIGN,
  TK_OROR = 140, TK_ANDAND, TK_IDENTITY, TK_NIDENTITY, TK_EQ, TK_NE, TK_LE, TK_GE, TK_SHL, TK_SHR, TK_USHR,
  TK_INC = 151, TK_DEC,
  TK_NUMBER = 153,
  TK_IDENT = 159,
  TK_STRING = 161,
  TK_THIS = 162, TK_TYPEOF, TK_DELETE, TK_VOID, TK_WHILE, TK_FOR, TK_BREAK, TK_CONTINUE, TK_WITH,
  TK_RETURN, TK_FUNCTION, TK_VAR, TK_IF, TK_ELSE, TK_IN, TK_NEW, TK_CASE, TK_DEFAULT, TK_SWITCH,
  TK_TRUE = 181, TK_FALSE, TK_NULL,
  // Node kinds only.
  NK_POSTINC = 186, NK_POSTDEC, NK_NEG, NK_POS, NK_CALL, NK_NEWCALL, NK_FORIN, NK_FORVAR, NK_FORVARIN,
  NK_ARRAYINIT = 195, NK_OBJECTINIT, NK_HOLE, NK_LABEL,
  TK_CATCH = 199, TK_CLASS, TK_CONST, TK_DEBUGGER, TK_DO, TK_ENUM, TK_EXPORT, TK_EXTENDS, TK_FINALLY,
  TK_IMPORT, TK_SUPER, TK_THROW, TK_TRY,
};

QString ES_TokenName(I32 Token);

// One syntax-tree node.
struct ESNode {
  I32 BreakChain = 0xFFFF;
  I32 ContinueChain = 0xFFFF;
  I32 Kind = 0;
  double Number = 0;
  ESAtom* Atom = nullptr;
  I32 Template = -1;
  ESNode* Child[4] = {};
  ESNode* Link = nullptr;
  ESCode* Code = nullptr;
  I32 Line = 0;
  I32 Height = 1;  // nesting depth of the subtree, list spines not counted
};

// The function nodes whose parsing ended and whose code is not generated yet.
std::vector<ESNode*>& ES_PendingFunctions();

class ESCompiler {
public:
  // Nesting deeper than this is refused with a SyntaxError.
  static constexpr I32 MAX_NESTING = 500;

  explicit ESCompiler(ESContext* pCtx);
  ~ESCompiler();
  ESCompiler(const ESCompiler&) = delete;
  ESCompiler& operator=(const ESCompiler&) = delete;

  void SetSource(const QString& Text);
  I32 NextToken();
  I32 PeekToken();
  I32 TokenValue() const { return m_TokenValue; }
  I32 Line() const { return m_Line; }
  bool NewlineBefore() const { return m_Newline; }
  // The block that receives number constants and code.
  const ESCode* CurrentCode() const { return m_pCode; }
  [[noreturn]] void Error(const QString& Text);

  // Drivers.
  ESCode* CompileProgram();
  ESObject* CompileFunctionBody(const QString& Params, const QString& Body);

  // Parses the whole source into a statement list (for tests of the tree).
  ESNode* ParseProgram();

private:
  // Lexer.
  QChar PeekChar() const { return m_Pos < m_Source.size() ? m_Source[m_Pos] : QChar(0); }
  QChar StepPeekChar() { m_Pos++; return PeekChar(); }
  I32 Scan();
  void SkipLineComment();
  void SkipBlockComment();
  I32 ScanWord(QChar First);
  I32 ScanNumber(QChar First);
  I32 ScanString(QChar Quote);
  ushort ScanEscape();
  I32 AddNumber(double Value);

  // Parser.
  ESNode* NewNode(I32 Kind, ESNode* c0 = nullptr, ESNode* c1 = nullptr, ESNode* c2 = nullptr, ESNode* c3 = nullptr);
  ESNode* NewSpine(I32 Kind, ESNode* pSpine, ESNode* pItem, bool ItemFirst);
  void Enter();
  void Leave() { m_Depth--; }
  void Expect(I32 Token);
  ESNode* ParseStatements(I32 Closing);
  ESNode* ParseBlock();
  ESNode* ParseStatement();
  void EndStatement();
  ESNode* ParseVarList();
  ESNode* ParseOptExpr();
  ESNode* ParseExpr();
  ESNode* ParseAssign();
  ESNode* ParseConditional();
  ESNode* ParseOr();
  ESNode* ParseAnd();
  ESNode* ParseBinary(int Lowest);
  ESNode* ParseUnary();
  ESNode* ParsePostfix();
  ESNode* ParseMemberCall();
  ESNode* ParsePrimary();
  ESNode* ParseArguments();
  ESNode* ParseFunction(bool NameRequired);
  ESNode* ParseFor();
  ESNode* ParseSwitch();
  void ParseTry();
  ESNode* ParseArrayInit();
  ESNode* ParseObjectInit();
  bool LabelFollows() const;
  void Declare(ESAtom* pAtom, U32 Attrs, bool Replace);
  ESAtom* TempName();
  ESAtom* Ident() const { return ES_AtomByIndex(m_TokenValue); }
  ESAtom* NumberAtom(I32 ConstIndex);

  // Code generator.
  enum RESOLVE_KIND { RK_GLOBAL, RK_PARAM, RK_LOCAL, RK_NAME };
  struct RESOLVED {
    RESOLVE_KIND Kind;
    I32 Index;
  };
  void GenerateFunctions();
  void GenerateFunction(ESNode* pFunc);
  void CompileStatement(ESNode* n, bool Want);
  void CompileStatementBody(ESNode* n, bool Want);
  void CompileExpr(ESNode* n, bool Want);
  void CompileLoad(ESNode* n);
  void CompileStore(ESNode* n);
  void CompileIncDec(U8 Op, ESNode* Target, bool Want);
  void CompileCompoundAssign(ESNode* n, bool Want);
  void CompileDelete(ESNode* Target, bool Want);
  void CompileBinary(ESNode* n, U8 Op, bool Want);
  void CompileUnary(ESNode* n, U8 Op, bool Want);
  void CompileCall(ESNode* n, bool Want);
  void CompileSequence(ESNode* n);
  void CompileComma(ESNode* n, bool Want);
  void EmitLoad(const RESOLVED& r, ESAtom* pAtom, I32 Line);
  void EmitStore(const RESOLVED& r, ESAtom* pAtom, I32 Line);
  void CompileProperties(ESNode* pLast);
  void CompileElements(ESNode* pLast);
  void CompileCaseTests(ESNode* pLast);
  void CompileCaseBodies(ESNode* pLast);
  void CompileBreakContinue(ESNode* n);
  bool HasNoEffect(ESNode* n) const;
  RESOLVED Resolve(ESAtom* pAtom);
  void MarkActivation();
  void Emit(U8 Op, I32 Line) { m_pCode->Append(Op, Line); }
  void EmitOp1(U8 Op, I32 Operand, I32 Line);
  [[noreturn]] void TooLarge(U8 Op);
  void EmitOp2(U8 Op, I32 a, I32 b, I32 Line);
  void EmitChainedJump(U8 Op, I32& Chain, I32 Line);
  I32 EmitPlaceholder(U8 Op, I32 Line);
  void PatchChain(I32 Head, I32 Target);
  void ResetChains(ESNode* n);
  void EmitNumber(double Value, I32 ConstIndex, I32 Line);

  ESContext* m_pCtx;

  // Lexer state.
  QString m_Source;
  qsizetype m_Pos = 0;
  I32 m_Line = 1;
  bool m_Newline = false;
  I32 m_Lookahead = -1;
  bool m_LookaheadNewline = false;
  I32 m_TokenValue = 0;

  // Parser state. Before a driver runs, numbers go to a block of the
  // compiler's own (the lexer alone needs one).
  ESNode* m_pFunc = nullptr;
  ESCode m_OwnCode;
  ESCode* m_pCode = &m_OwnCode;
  std::vector<std::pair<ESNode*, ESCode*>> m_FuncStack;
  I32 m_FuncDepth = 0;
  I32 m_WithDepth = 0;
  I32 m_Depth = 0;
  // Every node of this compilation, in batches from the engine's pool (ES_AllocateProperties):
  // one allocation serves many nodes, and the next compilation reuses the memory.
  static constexpr size_t NODE_BATCH = 65536 / sizeof(ESNode);
  struct NodeBatchDeleter {
    void operator()(ESNode* p) const { ES_FreeProperties(p, NODE_BATCH * sizeof(ESNode)); }
  };
  std::vector<std::unique_ptr<ESNode, NodeBatchDeleter>> m_Nodes;
  size_t m_NodesUsed = NODE_BATCH;  // in the last batch
  void ClearNodes() {
    m_Nodes.clear();
    m_NodesUsed = NODE_BATCH;
  }

  // Generator state.
  I32 m_Pass = 1;
  I32 m_RootLine = 0;
  std::vector<ESNode*> m_Statements;
};
