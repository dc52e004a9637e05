// The parser: tokens to a syntax tree, with scopes laid out as it goes.

#include <algorithm>
#include <new>
#include <type_traits>

#include "script/engine/ESCompiler.h"
#include "script/engine/ESContext.h"

namespace {

// Subtrees built by loops (operator chains, member chains) may not grow
// deeper than this, so that generating them cannot exhaust the native stack.
constexpr I32 MAX_HEIGHT = 1000;

// The compound assignments are tested as one range of token values, so the tokens from
// TK_ANDASSIGN to TK_MODASSIGN must stay together in their enum.
bool IsAssignOp(I32 t) { return t == '=' || (t >= TK_ANDASSIGN && t <= TK_MODASSIGN); }

// Levels run from 0, the loosest, to 7, the tightest, and ParseBinary climbs them; && and || are
// left to ParseAnd and ParseOr. TK_IN is at no level, so an expression stops in front of it, which
// ParseFor relies on to recognise a for-in head.
bool IsLevelOp(int Level, I32 t) {
  switch (Level) {
    case 0: return t == '|';
    case 1: return t == '^';
    case 2: return t == '&';
    case 3: return t == TK_EQ || t == TK_NE;
    case 4: return t == '<' || t == '>' || t == TK_LE || t == TK_GE;
    case 5: return t == TK_SHL || t == TK_SHR || t == TK_USHR;
    case 6: return t == '+' || t == '-';
    case 7: return t == '*' || t == '/' || t == '%';
    default: return false;
  }
}

// Leaves one level of parser recursion (ESCompiler::Enter counts it).
struct DepthGuard {
  // A reference to the parser's own counter, so that every way out of the guarded scope, early
  // returns included, takes back the level that Enter added. It is therefore declared right after
  // the call to Enter.
  I32& Depth;
  ~DepthGuard() { Depth--; }
};

} // namespace

// One list shared by the whole process. ParseFunction adds a function once its body is parsed, so
// inner functions stand before the one that contains them.
std::vector<ESNode*>& ES_PendingFunctions() {
  static std::vector<ESNode*> List;
  return List;
}

// Takes the next slot of the current batch and gives the node the height of its tallest child plus
// one; a leaf has height 1. Callers that attach a child later must raise Height themselves,
// because the height is worked out only here.
ESNode* ESCompiler::NewNode(I32 Kind, ESNode* c0, ESNode* c1, ESNode* c2, ESNode* c3) {
  // Nodes are placed in raw pool memory and no destructor is run for them one by one, so a member
  // that needs destruction may not be added.
  static_assert(std::is_trivially_destructible_v<ESNode>);
  if (m_NodesUsed == NODE_BATCH) {
    // Room for the batch pointer is made first: if the vector had to grow after the block was
    // allocated and that failed, nothing would own the block.
    m_Nodes.reserve(m_Nodes.size() + 1);
    m_Nodes.emplace_back(static_cast<ESNode*>(ES_AllocateProperties(NODE_BATCH * sizeof(ESNode))));
    m_NodesUsed = 0;
  }
  ESNode* n = new (m_Nodes.back().get() + m_NodesUsed++) ESNode();
  n->Kind = Kind;
  n->Line = m_Line;
  n->Child[0] = c0;
  n->Child[1] = c1;
  n->Child[2] = c2;
  n->Child[3] = c3;
  I32 h = 0;
  for (ESNode* c : n->Child) {
    if (c) h = std::max(h, c->Height);
  }
  n->Height = h + 1;
  if (n->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
  return n;
}

// A list cell: the spine does not add to the height, the item does.
ESNode* ESCompiler::NewSpine(I32 Kind, ESNode* pSpine, ESNode* pItem, bool ItemFirst) {
  // The children are attached after NewNode, which would otherwise add one level per cell, and a
  // list of over a thousand statements would then hit MAX_HEIGHT. With ItemFirst false the earlier
  // cells hang on Child[0], so a list is held by its last cell.
  ESNode* n = NewNode(Kind);
  n->Child[ItemFirst ? 0 : 1] = pItem;
  n->Child[ItemFirst ? 1 : 0] = pSpine;
  // For a spine of height 3 and an item of height 4 this gives max(3, 5) = 5. A null item, such as
  // an empty statement, counts as 1.
  n->Height = std::max(pSpine ? pSpine->Height : 0, pItem ? pItem->Height + 1 : 1);
  return n;
}

// Bounds the parser's own recursion, whereas MAX_HEIGHT bounds trees that loops build without
// recursing.
void ESCompiler::Enter() {
  if (++m_Depth > MAX_NESTING) Error(QStringLiteral("nesting too deep"));
}

// The token is consumed in any case, so after Expect(TK_IDENT) a call to Ident gives the name just
// read.
void ESCompiler::Expect(I32 Token) {
  const I32 t = NextToken();
  if (t != Token) Error(QStringLiteral("expected %1 found %2").arg(ES_TokenName(Token), ES_TokenName(t)));
}

// The counter is never reset between compilations, so the names go on as CG0, CG1, CG2 and so
// forth.
ESAtom* ESCompiler::TempName() {
  static I32 Counter = 0;
  return ES_Intern(QStringLiteral("CG%1").arg(Counter++));
}

// A number token carries an index into the constants of the current code, not the number itself.
// The call must therefore come while m_pCode is still the function in which the token was read.
ESAtom* ESCompiler::NumberAtom(I32 ConstIndex) {
  return m_pCtx->ToAtom(ESValue::Number(m_pCode->Numbers[static_cast<size_t>(ConstIndex)]));
}

void ESCompiler::Declare(ESAtom* pAtom, U32 Attrs, bool Replace) {
  // Outside a function a declaration becomes a property of the global object during parsing,
  // before anything runs. A property already there keeps its value and attributes, and Replace
  // plays no part.
  if (!m_pFunc) {
    ESObject* g = m_pCtx->Global();
    if (!g->FindOwn(pAtom)) {
      g->Props.push_back(ESProperty{pAtom, Attrs, ESValue()});
    }
    return;
  }
  std::vector<ESProperty>& Vars = m_pCode->Variables;
  for (ESProperty& p : Vars) {
    if (p.Name != pAtom) continue;
    if (!Replace) return;
    // The old entry keeps its place under a new name, so the positions and counts of the
    // parameters hold. For function f(a, a) the variables become CG0 and a with Params at 2, and
    // the name a finds the second argument.
    p.Name = TempName();
  }
  Vars.push_back(ESProperty{pAtom, Attrs, ESValue()});
  if (Attrs & ESP_ARGUMENT)
    m_pCode->Params++;
  else
    m_pCode->Locals++;
}

ESNode* ESCompiler::ParseProgram() { return ParseStatements(TK_EOF); }

// Function declarations are gathered as assignments in a list of their own, Child[0] of the
// result, and the other statements in Child[1]. From "a(); function b() {} c();" the first list
// gets b and the second a() and c(). A node is returned even when both lists are empty.
ESNode* ESCompiler::ParseStatements(I32 Closing) {
  ESNode* pHoisted = nullptr;
  ESNode* pChain = nullptr;
  for (;;) {
    const I32 t = PeekToken();
    // The end of the source stops the loop too, so that a missing '}' is reported by the caller's
    // Expect.
    if (t == Closing || t == TK_EOF) break;
    if (t == TK_FUNCTION) {
      NextToken();
      ESNode* f = ParseFunction(true);
      ESNode* Name = NewNode(TK_IDENT);
      Name->Atom = f->Atom;
      ESNode* a = NewNode('=', Name, f);
      pHoisted = NewSpine(';', pHoisted, a, false);
    } else {
      pChain = NewSpine(';', pChain, ParseStatement(), false);
    }
  }
  return NewNode(';', pHoisted, pChain);
}

ESNode* ESCompiler::ParseBlock() {
  Expect('{');
  ESNode* n = ParseStatements('}');
  Expect('}');
  return n;
}

// Accepts a statement without its semicolon before '}', at the end of the source or when the next
// token follows a line break. PeekToken has to come first, because m_Newline is about the token it
// looks at, and the '}' is left for the enclosing block.
void ESCompiler::EndStatement() {
  const I32 t = PeekToken();
  if (t == ';') {
    NextToken();
    return;
  }
  if (t == '}' || t == TK_EOF || m_Newline) return;
  Expect(';');
}

// Looks ahead in the raw source, since the parser peeks only one token and that is the identifier
// itself. Only tab, vertical tab, form feed and space are passed over on the way to the colon.
bool ESCompiler::LabelFollows() const {
  for (qsizetype i = m_Pos; i < m_Source.size(); i++) {
    const ushort u = m_Source[i].unicode();
    if (u == 9 || u == 11 || u == 12 || u == 32) continue;
    return u == ':';
  }
  return false;
}

// Returns null for a statement that leaves nothing in the tree, so callers must accept a null body
// or item.
ESNode* ESCompiler::ParseStatement() {
  Enter();
  DepthGuard Guard{m_Depth};
  const I32 t = PeekToken();
  switch (t) {
    case ';': NextToken(); return nullptr;
    case '{': return ParseBlock();
    case TK_VAR: {
      NextToken();
      ESNode* n = ParseVarList();
      EndStatement();
      return n;
    }
    case TK_IF: {
      NextToken();
      Expect('(');
      ESNode* c = ParseExpr();
      Expect(')');
      ESNode* a = ParseStatement();
      ESNode* b = nullptr;
      // The innermost open "if" gets to look for the else first, so in "if (a) if (b) x(); else
      // y();" the else belongs to the test of b.
      if (PeekToken() == TK_ELSE) {
        NextToken();
        b = ParseStatement();
      }
      return NewNode(TK_IF, c, a, b);
    }
    case TK_WHILE:
    case TK_WITH: {
      NextToken();
      Expect('(');
      ESNode* c = ParseExpr();
      Expect(')');
      ESNode* Body = ParseStatement();
      return NewNode(t, c, Body);
    }
    case TK_DO: {
      NextToken();
      // The body must be in braces. No semicolon is asked for after the condition; one that is
      // there is parsed next as an empty statement.
      ESNode* Body = ParseBlock();
      Expect(TK_WHILE);
      Expect('(');
      ESNode* c = ParseExpr();
      Expect(')');
      return NewNode(TK_DO, Body, c);
    }
    case TK_FOR: return ParseFor();
    case TK_BREAK:
    case TK_CONTINUE: {
      NextToken();
      ESNode* n = NewNode(t);
      if (PeekToken() == TK_IDENT) {
        NextToken();
        n->Atom = Ident();
      }
      EndStatement();
      return n;
    }
    case TK_RETURN: {
      NextToken();
      ESNode* n = NewNode(TK_RETURN);
      const I32 Next = PeekToken();
      // A line break ends the statement: "return", then "x" on the next line, returns no value and
      // leaves x as a statement of its own.
      if (Next != ';' && Next != '}' && !m_Newline) {
        n->Child[0] = ParseExpr();
        n->Height = n->Child[0]->Height + 1;
      }
      EndStatement();
      if (m_FuncDepth == 0) Error(ES_TokenName(TK_RETURN) + QStringLiteral(" not in a function"));
      return n;
    }
    case TK_SWITCH: return ParseSwitch();
    case TK_THROW: {
      // The value is raised as a script error; nothing in a script catches it, so it
      // ends the evaluation like an error of the engine's own.
      NextToken();
      ESNode* n = NewNode(TK_THROW);
      n->Child[0] = ParseExpr();
      n->Height = n->Child[0]->Height + 1;
      EndStatement();
      return n;
    }
    case TK_TRY: ParseTry(); return nullptr;
    case TK_IDENT:
      if (LabelFollows()) {
        NextToken();
        ESNode* n = NewNode(NK_LABEL);
        n->Atom = Ident();
        NextToken();  // the colon
        n->Child[0] = ParseStatement();
        if (n->Child[0]) n->Height = n->Child[0]->Height + 1;
        return n;
      }
      break;
    default: break;
  }
  ESNode* e = ParseExpr();
  EndStatement();
  return e;
}

// The first clause is parsed before it is known which kind of loop this is; the token after it
// decides. Both kinds keep the body in Child[3], null when it is empty.
ESNode* ESCompiler::ParseFor() {
  NextToken();
  Expect('(');
  ESNode* pTarget = nullptr;
  bool ForIn = false;
  ESNode* pInit = nullptr;
  if (PeekToken() == TK_VAR) {
    NextToken();
    pInit = ParseVarList();
    if (PeekToken() == TK_IN) {
      // ParseVarList returns a ',' node only when it read more than one variable.
      if (pInit->Kind == ',') Error(QStringLiteral("too many variables in for-in expression"));
      ForIn = true;
    }
  } else {
    pInit = ParseOptExpr();
    ForIn = PeekToken() == TK_IN;
  }
  ESNode* n = nullptr;
  if (ForIn) {
    pTarget = pInit;
    NextToken();
    ESNode* pObj = ParseExpr();
    n = NewNode(NK_FORIN, pTarget, pObj);
  } else {
    Expect(';');
    ESNode* c = ParseOptExpr();
    Expect(';');
    ESNode* u = ParseOptExpr();
    n = NewNode(TK_FOR, pInit, c, u);
  }
  Expect(')');
  ESNode* Body = ParseStatement();
  n->Child[3] = Body;
  if (Body) n->Height = std::max(n->Height, Body->Height + 1);
  return n;
}

// Clauses are linked backwards: Child[2] of the switch is the last clause, and Child[0] of each
// clause is the one before it. The default clause stands in that chain at its written place and is
// also named by Child[1], which shows a second default.
ESNode* ESCompiler::ParseSwitch() {
  ESNode* sw = NewNode(TK_SWITCH);
  NextToken();
  Expect('(');
  sw->Child[0] = ParseExpr();
  Expect(')');
  Expect('{');
  I32 Height = sw->Child[0]->Height;
  for (;;) {
    const I32 t = PeekToken();
    ESNode* pClause = nullptr;
    if (t == '}' || t == TK_EOF) {
      Expect('}');
      break;
    }
    if (t == TK_CASE) {
      NextToken();
      pClause = NewNode(TK_CASE);
      pClause->Child[0] = sw->Child[2];
      pClause->Child[1] = ParseExpr();
      Height = std::max(Height, pClause->Child[1]->Height);
      sw->Child[2] = pClause;
    } else if (t == TK_DEFAULT) {
      if (sw->Child[1]) Error(QStringLiteral("default case already defined"));
      NextToken();
      pClause = NewNode(TK_DEFAULT);
      pClause->Child[0] = sw->Child[2];
      sw->Child[1] = sw->Child[2] = pClause;
    } else {
      Error(QStringLiteral("expected 'case' or 'default' but found '%1'").arg(ES_TokenName(t)));
    }
    Expect(':');
    for (;;) {
      const I32 s = PeekToken();
      if (s == '}' || s == TK_EOF || s == TK_CASE || s == TK_DEFAULT) break;
      pClause->Child[2] = NewSpine(';', pClause->Child[2], ParseStatement(), false);
      Height = std::max(Height, pClause->Child[2]->Height);
    }
  }
  // The clause nodes do not carry their real height, so the tallest part is tracked in Height, and
  // 2 is added for the clause and the switch. With parts of height 1 the switch gets 3.
  sw->Height = Height + 2;
  if (sw->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
  return sw;
}

// Builds no node for the statement, but variables and functions declared in its blocks are still
// registered while they are parsed.
void ESCompiler::ParseTry() {
  NextToken();
  ParseBlock();
  bool Clause = false;
  if (PeekToken() == TK_CATCH) {
    NextToken();
    Expect('(');
    Expect(TK_IDENT);
    Expect(')');
    ParseBlock();
    Clause = true;
  }
  if (PeekToken() == TK_FINALLY) {
    NextToken();
    ParseBlock();
    Clause = true;
  }
  if (!Clause) Error(QStringLiteral("'catch' or 'finally' clause expected after 'try'"));
}

// Variables are declared as they are read. A lone one comes back as an identifier or an
// assignment; with more, ',' cells link to the right and the last is left bare, so "var a, b = 1"
// gives a cell holding a and the assignment to b.
ESNode* ESCompiler::ParseVarList() {
  Expect(TK_IDENT);
  ESAtom* a = Ident();
  // Without Replace, a variable named like a parameter goes on using the parameter's entry.
  Declare(a, ESP_DONTENUM | ESP_DONTDELETE, false);
  ESNode* Decl = NewNode(TK_IDENT);
  Decl->Atom = a;
  if (PeekToken() == '=') {
    NextToken();
    ESNode* Assign = NewNode('=', Decl);
    Assign->Child[1] = ParseAssign();
    Assign->Height = std::max(Assign->Height, Assign->Child[1]->Height + 1);
    Decl = Assign;
  }
  if (PeekToken() != ',') return Decl;
  NextToken();
  ESNode* Cell = NewNode(',');
  Cell->Child[0] = Decl;
  Cell->Child[1] = ParseVarList();
  Cell->Height = std::max(Decl->Height + 1, Cell->Child[1]->Height);
  return Cell;
}

ESNode* ESCompiler::ParseOptExpr() {
  const I32 t = PeekToken();
  if (t == ';' || t == ')') return nullptr;
  return ParseExpr();
}

ESNode* ESCompiler::ParseExpr() {
  ESNode* Left = ParseAssign();
  while (PeekToken() == ',') {
    NextToken();
    ESNode* n = NewNode(',');
    n->Child[0] = Left;
    n->Child[1] = ParseAssign();
    // The left side adds no level, so a long comma chain stays flat: a, b gives max(1, 2) = 2, and
    // adding c gives max(2, 2) = 2 again.
    n->Height = std::max(Left->Height, n->Child[1]->Height + 1);
    Left = n;
  }
  return Left;
}

// The right side is parsed by the same method, so a = b = c groups as a = (b = c).
ESNode* ESCompiler::ParseAssign() {
  Enter();
  DepthGuard Guard{m_Depth};
  ESNode* Left = ParseConditional();
  const I32 t = PeekToken();
  if (!IsAssignOp(t)) return Left;
  NextToken();
  ESNode* n = NewNode(t, Left);
  ESNode* Right = ParseAssign();
  n->Child[1] = Right;
  n->Height = std::max(n->Height, Right->Height + 1);
  return n;
}

ESNode* ESCompiler::ParseConditional() {
  ESNode* c = ParseOr();
  if (PeekToken() != '?') return c;
  NextToken();
  ESNode* a = ParseAssign();
  Expect(':');
  // Another conditional may stand here, so a ? b : c ? d : e groups as a ? b : (c ? d : e).
  ESNode* b = ParseAssign();
  return NewNode('?', c, a, b);
}

ESNode* ESCompiler::ParseOr() {
  ESNode* Left = ParseAnd();
  while (PeekToken() == TK_OROR) {
    NextToken();
    // Each operator puts the tree so far one level deeper, so a chain of simple operands is
    // refused at its 1000th operator, when the height reaches 1001.
    ESNode* n = NewNode(TK_OROR, Left);
    ESNode* Right = ParseAnd();
    n->Child[1] = Right;
    n->Height = std::max(n->Height, Right->Height + 1);
    Left = n;
  }
  return Left;
}

ESNode* ESCompiler::ParseAnd() {
  ESNode* Left = ParseBinary(0);
  while (PeekToken() == TK_ANDAND) {
    NextToken();
    ESNode* n = NewNode(TK_ANDAND, Left);
    ESNode* Right = ParseBinary(0);
    n->Child[1] = Right;
    n->Height = std::max(n->Height, Right->Height + 1);
    Left = n;
  }
  return Left;
}

// Folds operators into Left from the tightest level down to Lowest. The right operand takes only
// tighter operators, which groups equal ones to the left and means that levels already passed need
// no second look. In a + b * c - d, level 6 meets '+', ParseBinary(7) returns b * c, and the same
// loop then takes '-', giving (a + (b * c)) - d.
ESNode* ESCompiler::ParseBinary(int Lowest) {
  ESNode* Left = ParseUnary();
  for (int Level = 7; Level >= Lowest; Level--) {
    while (IsLevelOp(Level, PeekToken())) {
      const I32 Op = NextToken();
      ESNode* n = NewNode(Op, Left);
      ESNode* Right = ParseBinary(Level + 1);
      n->Child[1] = Right;
      n->Height = std::max(n->Height, Right->Height + 1);
      if (n->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
      Left = n;
    }
  }
  return Left;
}

ESNode* ESCompiler::ParseUnary() {
  const I32 t = PeekToken();
  I32 Kind = 0;
  switch (t) {
    case TK_DELETE: case TK_VOID: case TK_TYPEOF: case TK_INC: case TK_DEC: case '~': case '!': Kind = t; break;
    // The signs get kinds of their own, since '-' and '+' as node kinds stand for the binary
    // operators.
    case '-': Kind = NK_NEG; break;
    case '+': Kind = NK_POS; break;
    default: return ParsePostfix();
  }
  Enter();
  DepthGuard Guard{m_Depth};
  NextToken();
  ESNode* Operand = ParseUnary();
  return NewNode(Kind, Operand);
}

ESNode* ESCompiler::ParsePostfix() {
  ESNode* e = ParseMemberCall();
  const I32 t = PeekToken();
  // After a line break the operator belongs to what follows: "a", then "++b" on the next line,
  // increments b.
  if ((t == TK_INC || t == TK_DEC) && !m_Newline) {
    NextToken();
    return NewNode(t == TK_INC ? NK_POSTINC : NK_POSTDEC, e);
  }
  return e;
}

ESNode* ESCompiler::ParseMemberCall() {
  if (PeekToken() == TK_NEW) {
    Enter();
    DepthGuard Guard{m_Depth};
    NextToken();
    ESNode* n = NewNode(TK_NEW);
    // The arguments are taken in by this call, so new F(1) has an NK_CALL node as its child and
    // the arguments are found there.
    n->Child[0] = ParseMemberCall();
    n->Height = n->Child[0]->Height + 1;
    if (n->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
    return n;
  }
  ESNode* e = ParsePrimary();
  for (;;) {
    const I32 t = PeekToken();
    if (t == '(') {
      ESNode* n = NewNode(NK_CALL, e);
      n->Child[1] = ParseArguments();
      if (n->Child[1]) n->Height = std::max(n->Height, n->Child[1]->Height + 1);
      if (n->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
      e = n;
    } else if (t == '.') {
      NextToken();
      Expect(TK_IDENT);
      ESNode* Name = NewNode(TK_IDENT);
      Name->Atom = Ident();
      e = NewNode('.', e, Name);
    } else if (t == '[') {
      NextToken();
      ESNode* n = NewNode('[', e);
      ESNode* Index = ParseExpr();
      Expect(']');
      // A constant index becomes a plain member access, so o["x"] gives the same tree as o.x. The
      // atom of a number must be made before Kind is overwritten, while Number is still known to
      // be a constant's index.
      if (Index->Kind == TK_STRING || Index->Kind == TK_NUMBER) {
        if (Index->Kind == TK_NUMBER) Index->Atom = NumberAtom(static_cast<I32>(Index->Number));
        Index->Kind = TK_IDENT;
        n->Kind = '.';
      }
      n->Child[1] = Index;
      n->Height = std::max(n->Height, Index->Height + 1);
      if (n->Height > MAX_HEIGHT) Error(QStringLiteral("nesting too deep"));
      e = n;
    } else {
      return e;
    }
  }
}

ESNode* ESCompiler::ParseArguments() {
  Expect('(');
  std::vector<ESNode*> Cells;
  if (PeekToken() != ')') {
    for (;;) {
      ESNode* Arg = ParseAssign();
      ESNode* Cell = NewNode(',', Arg);
      Cells.push_back(Cell);
      if (PeekToken() == ')') break;
      Expect(',');
    }
  }
  Expect(')');
  // Unlike the other lists, this one starts at the first argument. Linking from the back carries
  // the greatest height to the front: for f(a, b + c) the cells have heights 2 and 3, and the
  // first ends with 3.
  for (size_t i = Cells.size(); i-- > 0;) {
    if (i + 1 < Cells.size()) {
      Cells[i]->Child[1] = Cells[i + 1];
      Cells[i]->Height = std::max(Cells[i]->Height, Cells[i + 1]->Height);
    }
  }
  return Cells.empty() ? nullptr : Cells[0];
}

ESNode* ESCompiler::ParsePrimary() {
  Enter();
  DepthGuard Guard{m_Depth};
  const I32 t = NextToken();
  switch (t) {
    case '(': {
      ESNode* e = ParseExpr();
      Expect(')');
      return e;
    }
    case '[': return ParseArrayInit();
    case '{': return ParseObjectInit();
    case TK_NUMBER: {
      ESNode* n = NewNode(TK_NUMBER);
      // This is the index of the constant, which NumberAtom or later code must look up.
      n->Number = m_TokenValue;
      return n;
    }
    case TK_IDENT:
    case TK_STRING: {
      ESNode* n = NewNode(t);
      n->Atom = Ident();
      return n;
    }
    case TK_THIS: case TK_TRUE: case TK_FALSE: case TK_NULL: return NewNode(t);
    case TK_FUNCTION: {
      ESNode* f = ParseFunction(false);
      if (!f->Atom) return f;
      ESNode* Name = NewNode(TK_IDENT);
      Name->Atom = f->Atom;
      // ParseFunction declared the name in the enclosing scope, so the expression also assigns the
      // function to it; without a name the function node stands alone.
      return NewNode('=', Name, f);
    }
    default: break;
  }
  // Nothing is returned after this, so Error must not come back.
  Error(QStringLiteral("expected an expression, found ") + ES_TokenName(t));
}

ESNode* ESCompiler::ParseArrayInit() {
  ESNode* pLast = nullptr;
  if (PeekToken() != ']') {
    for (;;) {
      const I32 t = PeekToken();
      // A missing element gets a node of its own to keep the later ones at their index: [1,,2]
      // makes three items, the middle one a hole.
      ESNode* Item = t == ',' || t == ']' ? NewNode(NK_HOLE) : ParseAssign();
      pLast = NewSpine(',', pLast, Item, false);
      const I32 Sep = PeekToken();
      if (Sep == ',') {
        NextToken();
        continue;
      }
      if (Sep == ']') break;
      Error(QStringLiteral("']' or ',' expected, found ") + ES_TokenName(Sep));
    }
  }
  NextToken();
  return NewNode(NK_ARRAYINIT, pLast);
}

ESNode* ESCompiler::ParseObjectInit() {
  ESNode* pLast = nullptr;
  for (;;) {
    const I32 t = NextToken();
    if (t == '}') break;
    ESAtom* pName = nullptr;
    if (t == TK_NUMBER)
      pName = NumberAtom(m_TokenValue);
    else if (t == TK_IDENT || t == TK_STRING)
      pName = Ident();
    else
      Error(QStringLiteral("number, string, or identifier expected in object initialiser"));
    Expect(':');
    ESNode* Value = ParseAssign();
    ESNode* p = NewSpine(':', pLast, Value, false);
    p->Atom = pName;
    pLast = p;
    // The comma before a closing '}' is optional, as the loop takes '}' wherever a name could
    // start.
    if (PeekToken() != '}') Expect(',');
  }
  return NewNode(NK_OBJECTINIT, pLast);
}

ESNode* ESCompiler::ParseFunction(bool NameRequired) {
  m_FuncStack.emplace_back(m_pFunc, m_pCode);
  ESAtom* pName = nullptr;
  if (NameRequired) {
    Expect(TK_IDENT);
    pName = Ident();
  } else if (PeekToken() == TK_IDENT) {
    NextToken();
    pName = Ident();
  }
  // Must come before m_pFunc is switched, so that the name belongs to the enclosing scope and not
  // to the function itself.
  if (pName) Declare(pName, 0, true);
  Expect('(');
  ESCode* pCode = new ESCode;
  const I32 Template = m_pCtx->AddFunctionTemplate(pCode);
  ESNode* f = NewNode(TK_FUNCTION);
  f->Line = 0;
  f->Atom = pName;
  f->Code = pCode;
  f->Link = m_pFunc;
  f->Template = Template;
  m_pFunc = f;
  m_pCode = pCode;
  if (PeekToken() != ')') {
    for (;;) {
      Expect(TK_IDENT);
      // Parameters are declared before the body is parsed, so they stand ahead of the locals in
      // Variables.
      Declare(Ident(), ESP_ARGUMENT | ESP_DONTDELETE, true);
      if (PeekToken() == ')') break;
      Expect(',');
    }
  }
  Expect(')');
  m_FuncDepth++;
  const I32 SavedDepth = m_Depth;
  Expect('{');
  f->Child[0] = ParseStatements('}');
  Expect('}');
  m_Depth = SavedDepth;
  m_FuncDepth--;
  f->Height = 1;  // the body is generated on its own
  // The enclosing function is put back before another token is read, because declarations and
  // number constants go by m_pFunc and m_pCode.
  m_pFunc = m_FuncStack.back().first;
  m_pCode = m_FuncStack.back().second;
  m_FuncStack.pop_back();
  ES_PendingFunctions().push_back(f);
  return f;
}
