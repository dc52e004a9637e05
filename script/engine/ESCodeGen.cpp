// The code generator: syntax trees to code blocks, functions first.

#include "script/engine/ESCompiler.h"
#include "script/engine/ESContext.h"
#include "script/engine/ESNatives.h"

namespace {

// These kinds leave no value behind, so CompileStatement adds an undefined when one is wanted. The
// remaining kinds are compiled as expressions and supply their own.
bool IsStatementKind(I32 k) {
  switch (k) {
    case ';': case TK_WHILE: case TK_FOR: case NK_FORIN: case TK_DO: case TK_IF: case TK_WITH: case TK_RETURN:
    case TK_BREAK: case TK_CONTINUE: case TK_SWITCH: case NK_LABEL: case TK_THROW:
      return true;
    default: return false;
  }
}

// The kinds that a continue can go to.
bool IsLoop(I32 k) { return k == TK_WHILE || k == TK_FOR || k == NK_FORIN || k == TK_DO; }

// An operator and its compound assignment share an opcode. The answer 0 means no binary operator;
// it cannot be mistaken for one because 0 is OP_NUM. The kinds '>' and TK_GE are absent since
// CompileExpr turns them round.
U8 BinaryOp(I32 Kind) {
  switch (Kind) {
    case '+': case TK_ADDASSIGN: return OP_ADD;
    case '-': case TK_SUBASSIGN: return OP_SUB;
    case '*': case TK_MULASSIGN: return OP_MUL;
    case '/': case TK_DIVASSIGN: return OP_DIV;
    case '%': case TK_MODASSIGN: return OP_MOD;
    case '&': case TK_ANDASSIGN: return OP_BITAND;
    case '|': case TK_ORASSIGN: return OP_BITOR;
    case '^': case TK_XORASSIGN: return OP_BITXOR;
    case TK_SHL: case TK_SHLASSIGN: return OP_SHL;
    case TK_SHR: case TK_SHRASSIGN: return OP_SHR;
    case TK_USHR: case TK_USHRASSIGN: return OP_USHR;
    case TK_EQ: return OP_EQ;
    case TK_NE: return OP_NE;
    case '<': return OP_LT;
    case TK_LE: return OP_LE;
    default: return 0;
  }
}

} // namespace

//
// Drivers
//

ESCode* ESCompiler::CompileProgram() {
  // The whole text is parsed before code is made, and the functions met on the way are generated
  // ahead of the main code. The unique_ptr frees the block if an exception leaves this method; on
  // success the caller owns it.
  std::unique_ptr<ESCode> pMain(new ESCode);
  m_pCode = pMain.get();
  m_pFunc = nullptr;
  ESNode* pRoot = ParseStatements(TK_EOF);
  m_RootLine = pRoot->Line;
  GenerateFunctions();
  m_pFunc = nullptr;
  m_pCode = pMain.get();
  m_Pass = 1;
  ESNode* n = pRoot;
  // In a sequence Child[1] is the last statement and Child[0] holds the ones before it. For "a; b;
  // c" the loop compiles a and b without values and ends at c, whose value OP_RET then hands back.
  while (n && n->Kind == ';') {
    CompileStatement(n->Child[0], false);
    n = n->Child[1];
  }
  CompileStatement(n, true);
  Emit(OP_RET, m_RootLine);
  ES_PendingFunctions().clear();
  ClearNodes();
  return pMain.release();
}

ESObject* ESCompiler::CompileFunctionBody(const QString& Params, const QString& Body) {
  // Builds a function object from two texts. A function node is made by hand, with this block as
  // its code, because Resolve and MarkActivation reach variables and flags through the node.
  ESCode* pSaved = m_pCode;
  std::unique_ptr<ESCode> pCode(new ESCode);
  m_pCode = pCode.get();
  ESNode* f = NewNode(TK_FUNCTION);
  f->Line = 0;
  f->Code = pCode.get();
  m_pFunc = f;
  SetSource(Params);
  // An empty text means no parameters. After a comma a name must follow, so "a, b" declares two
  // and "a," does not pass.
  if (PeekToken() != TK_EOF) {
    Expect(TK_IDENT);
    Declare(Ident(), ESP_ARGUMENT | ESP_DONTDELETE, true);
    while (PeekToken() != TK_EOF) {
      Expect(',');
      Expect(TK_IDENT);
      Declare(Ident(), ESP_ARGUMENT | ESP_DONTDELETE, true);
    }
  }
  Expect(TK_EOF);
  SetSource(Body);
  m_FuncDepth = 1;
  ESNode* pRoot = ParseStatements(TK_EOF);
  Expect(TK_EOF);
  m_FuncDepth = 0;
  m_RootLine = pRoot->Line;
  // Inner functions come first: when one of them uses a variable of an enclosing function,
  // MarkActivation sets the flags up the Link chain, and the body must be generated with those
  // flags known.
  GenerateFunctions();
  m_pFunc = f;
  m_pCode = pCode.get();
  m_Pass = 1;
  CompileStatement(pRoot, false);
  // The second pass runs here whatever the flags say. Only the bytes and lines are dropped; the
  // variables, atoms, constants and flags found in pass 1 stay and are used again.
  pCode->SetLength(0);
  ResetChains(pRoot);
  m_Pass = 2;
  CompileStatement(pRoot, false);
  // Ends a body that runs off its end without a return statement.
  Emit(OP_RETU, m_RootLine);
  m_Pass = 1;

  ESObject* o = m_pCtx->NewObjectWithValue(m_pCtx->FunctionPrototype(), m_pCtx->FunctionClass(),
                                           ESValue::FromAtom(ES_Intern(QStringLiteral("anonymous"))));
  // The counts are copied before release() empties pCode; from then on the record holds the block.
  // Calling and constructing share this one record.
  ESFunction* pRecord = new ESFunction;
  pRecord->Params = pCode->Params;
  pRecord->Locals = pCode->Locals;
  pRecord->Code = pCode.release();
  pRecord->Scope = m_pCtx->ScopeChain();
  o->Function = o->Construct = pRecord;
  o->Cls->Put(m_pCtx, o, ES_WellKnown(ESA_LENGTH), ESValue::Number(pRecord->Params));
  // The function and its prototype object refer to each other, through "prototype" one way and
  // "constructor" the other.
  ESObject* pProto = m_pCtx->ObjectFromValue(0, nullptr);
  o->Cls->Put(m_pCtx, o, ES_WellKnown(ESA_PROTOTYPE), ESValue::FromObject(pProto));
  pProto->Cls->Put(m_pCtx, pProto, ES_WellKnown(ESA_CONSTRUCTOR), ESValue::FromObject(o));
  ClearNodes();
  m_pCode = pSaved;
  m_pFunc = nullptr;
  return o;
}

void ESCompiler::GenerateFunctions() {
  // The size is read again in each round and entries are taken by index, so the walk survives a
  // list that grows. It is emptied at the end because the nodes it points to are cleared after the
  // compile.
  std::vector<ESNode*>& Pending = ES_PendingFunctions();
  for (size_t i = 0; i < Pending.size(); i++) GenerateFunction(Pending[i]);
  Pending.clear();
}

void ESCompiler::GenerateFunction(ESNode* pFunc) {
  // Works on m_pFunc and m_pCode as the current function and block, and puts the caller's back at
  // the end.
  ESNode* pSavedFunc = m_pFunc;
  ESCode* pSavedCode = m_pCode;
  m_pFunc = pFunc;
  m_pCode = pFunc->Code;
  // A body starts at depth 0 even when the function's text stands inside a with statement.
  m_WithDepth = 0;
  m_Pass = 1;
  CompileStatement(pFunc->Child[0], false);
  Emit(OP_RETU, m_RootLine);
  if (m_pCode->ActivationFlag || m_pCode->EvalFlag) {
    // Names were bound before the function knew it needs an activation
    // object (or an inner function mentions eval): generate it again. The
    // eval flag asks for nothing more on entry: no arguments object exists.
    ResetChains(pFunc->Child[0]);
    m_pCode->SetLength(0);
    // In pass 1 a local read before the first mention of arguments gets OP_GETL and one read after
    // it OP_GETLM. Now the flag is set from the start, so both get OP_GETLM.
    m_Pass = 2;
    CompileStatement(pFunc->Child[0], false);
    Emit(OP_RETU, m_RootLine);
  }
  m_Pass = 1;
  m_pFunc = pSavedFunc;
  m_pCode = pSavedCode;
}

//
// Emitting and patching
//

void ESCompiler::EmitOp1(U8 Op, I32 Operand, I32 Line) {
  // The range is tested before the first byte goes out, so a refused operand leaves no half
  // instruction. Operand 0x0123 is stored as 01 23, the order that ESCode::Operand reads.
  if (Operand < 0 || Operand > 0xFFFF) TooLarge(Op);
  m_pCode->Append(Op, Line);
  m_pCode->Append(static_cast<U8>((Operand >> 8) & 0xFF), Line);
  m_pCode->Append(static_cast<U8>(Operand & 0xFF), Line);
}

void ESCompiler::EmitOp2(U8 Op, I32 a, I32 b, I32 Line) {
  // The count is reported under OP_CALLX, whose operand kind is a count; Op itself would name the
  // kind of its first operand, such as global variables for OP_CALLG.
  if (b < 0 || b > 0xFFFF) TooLarge(OP_CALLX);
  EmitOp1(Op, a, Line);
  m_pCode->Append(static_cast<U8>((b >> 8) & 0xFF), Line);
  m_pCode->Append(static_cast<U8>(b & 0xFF), Line);
}

// An operand that 16 bits cannot hold: the script is refused with a script error
// instead of running with an operand that wrapped.
void ESCompiler::TooLarge(U8 Op) {
  const char* sWhat = "code";
  // The opcode serves just to pick the words by its operand kind: OP_J gives "bytes of code".
  switch (ES_OpInfo(Op).First) {
    case ESO_CONST: sWhat = "number constants"; break;
    case ESO_ATOM: sWhat = "names and texts"; break;
    case ESO_GLOBAL: sWhat = "global variables"; break;
    case ESO_PARAM: sWhat = "parameters"; break;
    case ESO_LOCAL: sWhat = "local variables"; break;
    case ESO_COUNT: sWhat = "arguments or elements"; break;
    case ESO_TEMPLATE: sWhat = "functions"; break;
    case ESO_TARGET: sWhat = "bytes of code"; break;
    default: break;
  }
  Error(QStringLiteral("script too large: more than 65,535 %1 in one function or program").arg(QLatin1String(sWhat)));
}

// The operand of a jump to be patched links it into a chain by its position, and
// 0xFFFF ends a chain: a position from there on cannot be linked.
void ESCompiler::EmitChainedJump(U8 Op, I32& Chain, I32 Line) {
  if (m_pCode->Length() + 1 >= 0xFFFF) TooLarge(OP_J);
  // The new jump's operand holds the old head, and the head moves to this operand. Starting from
  // 0xFFFF, a jump at 10 stores FFFF at 11 and makes the head 11; one at 20 stores 11 at 21 and
  // makes the head 21.
  EmitOp1(Op, Chain, Line);
  Chain = m_pCode->Length() - 2;
}

// A chain of a single jump. The answer is the position of its operand, to be given to PatchChain
// once the target is known.
I32 ESCompiler::EmitPlaceholder(U8 Op, I32 Line) {
  if (m_pCode->Length() + 1 >= 0xFFFF) TooLarge(OP_J);
  EmitOp1(Op, 0xFFFF, Line);
  return m_pCode->Length() - 2;
}

void ESCompiler::PatchChain(I32 Head, I32 Target) {
  // A jump's target is a 16-bit code position: beyond it the script is refused as too large.
  if (Head != 0xFFFF && Target > 0xFFFF) TooLarge(OP_J);
  while (Head != 0xFFFF) {
    // The link must be read before the target overwrites it. With head 21 the walk fills 21, then
    // 11, and stops at FFFF. An empty chain changes nothing.
    const I32 Next = m_pCode->Operand(Head);
    m_pCode->Code[static_cast<size_t>(Head)] = static_cast<U8>((Target >> 8) & 0xFF);
    m_pCode->Code[static_cast<size_t>(Head) + 1] = static_cast<U8>(Target & 0xFF);
    Head = Next;
  }
}

void ESCompiler::ResetChains(ESNode* n) {
  // Needed before a block is generated again: the heads still hold positions in the discarded
  // code, and new jumps would link to them. The explicit stack keeps deep trees off the call
  // stack.
  std::vector<ESNode*> Work{n};
  while (!Work.empty()) {
    ESNode* p = Work.back();
    Work.pop_back();
    if (!p) continue;
    p->BreakChain = p->ContinueChain = 0xFFFF;
    // A nested function's own statements belong to another block, so its children are left alone.
    if (p->Kind == TK_FUNCTION) continue;
    for (ESNode* c : p->Child) Work.push_back(c);
  }
}

bool ESCompiler::HasNoEffect(ESNode* n) const {
  // Searches the tree for an assignment, a step, a delete or a call; CompileExpr skips an unwanted
  // expression that has none. A function expression's body is searched too, so one that contains a
  // call is still emitted and then dropped.
  std::vector<ESNode*> Work{n};
  while (!Work.empty()) {
    ESNode* p = Work.back();
    Work.pop_back();
    if (!p) continue;
    const I32 k = p->Kind;
    // The range test needs the compound assignment tokens to be numbered in a row from
    // TK_ANDASSIGN to TK_MODASSIGN; CompileExpr makes the same assumption.
    if (k == '=' || (k >= TK_ANDASSIGN && k <= TK_MODASSIGN) || k == TK_INC || k == TK_DEC || k == TK_DELETE ||
        k == NK_POSTINC || k == NK_POSTDEC || k == NK_CALL)
      return false;
    for (ESNode* c : p->Child) Work.push_back(c);
  }
  return true;
}

void ESCompiler::EmitNumber(double Value, I32 ConstIndex, I32 Line) {
  // Six common values have one-byte opcodes and leave ConstIndex unused: 2 becomes OP_NUM_2, while
  // 7 takes three bytes with its table index. NaN fails each comparison and so goes to the table.
  if (Value == 0) Emit(OP_NUM_0, Line);
  else if (Value == 1) Emit(OP_NUM_1, Line);
  else if (Value == 2) Emit(OP_NUM_2, Line);
  else if (Value == 3) Emit(OP_NUM_3, Line);
  else if (Value == 4) Emit(OP_NUM_4, Line);
  else if (Value == -1) Emit(OP_NUM_M1, Line);
  else EmitOp1(OP_NUM, ConstIndex, Line);
}

//
// Names
//

void ESCompiler::MarkActivation() {
  // Marks the current function and the whole chain of functions around it. In main code m_pFunc is
  // null and nothing happens.
  for (ESNode* f = m_pFunc; f; f = f->Link) f->Code->ActivationFlag = 1;
}

ESCompiler::RESOLVED ESCompiler::Resolve(ESAtom* pAtom) {
  // Decides where a name lives, in this order: inside a with, the function's own variables, those
  // of enclosing functions, the global object. Marks and declarations are made in pass 1 alone,
  // since they last into pass 2.
  if (m_Pass == 1 && m_pFunc) {
    if (pAtom == ES_WellKnown(ESA_ARGUMENTS)) {
      MarkActivation();
      Declare(ES_WellKnown(ESA_ARGUMENTS), ESP_DONTENUM, true);
    } else if (pAtom == ES_WellKnown(ESA_EVAL)) {
      if (m_pFunc->Link) m_pFunc->Link->Code->EvalFlag = 1;
      Declare(ES_WellKnown(ESA_ARGUMENTS), ESP_DONTENUM, true);
    }
  }
  // Inside a with, the name may turn out to be a property of the object, which is known only at
  // run time. This test must therefore come before the look-up among the variables.
  if (m_WithDepth > 0) {
    MarkActivation();
    return {RK_NAME, m_pCode->AtomOperand(pAtom)};
  }
  if (m_pFunc) {
    const std::vector<ESProperty>& Vars = m_pCode->Variables;
    for (size_t i = 0; i < Vars.size(); i++) {
      if (Vars[i].Name != pAtom) continue;
      // Parameters stand first in the table, so their entry number is the operand; a local's is
      // counted from the end of the parameters. With 2 parameters, entry 3 is local 1.
      if (Vars[i].Attrs & ESP_ARGUMENT) return {RK_PARAM, static_cast<I32>(i)};
      return {RK_LOCAL, static_cast<I32>(i) - m_pCode->Params};
    }
    // A variable of an enclosing function has no slot in this block, so it is reached by name
    // through activation objects, and the functions up the chain are marked to have one.
    for (ESNode* f = m_pFunc->Link; f; f = f->Link) {
      for (const ESProperty& p : f->Code->Variables) {
        if (p.Name == pAtom) {
          MarkActivation();
          return {RK_NAME, m_pCode->AtomOperand(pAtom)};
        }
      }
    }
  }
  ESObject* g = m_pCtx->Global();
  // The operand is the entry's position in the property vector, so compiled code depends on global
  // entries keeping their places.
  if (const ESProperty* p = g->FindOwn(pAtom)) return {RK_GLOBAL, static_cast<I32>(p - g->Props.data())};
  // A name not met before gets an undefined entry at once, so that the operand has a place to
  // refer to even when the assignment comes later.
  g->Props.push_back(ESProperty{pAtom, 0, ESValue()});
  return {RK_GLOBAL, static_cast<I32>(g->Props.size()) - 1};
}

// With an activation object, parameters and locals take the M opcodes. For RK_NAME the index is an
// atom operand, not a variable's position.
void ESCompiler::EmitLoad(const RESOLVED& r, ESAtom*, I32 Line) {
  const bool Act = m_pCode->ActivationFlag;
  switch (r.Kind) {
    case RK_GLOBAL: EmitOp1(OP_GETG, r.Index, Line); break;
    case RK_PARAM: EmitOp1(Act ? OP_GETAM : OP_GETA, r.Index, Line); break;
    case RK_LOCAL: EmitOp1(Act ? OP_GETLM : OP_GETL, r.Index, Line); break;
    case RK_NAME: EmitOp1(OP_GETW, r.Index, Line); break;
  }
}

// Must choose between plain and M opcodes by the same flag as EmitLoad, or a variable would be
// written in one way and read in the other.
void ESCompiler::EmitStore(const RESOLVED& r, ESAtom*, I32 Line) {
  const bool Act = m_pCode->ActivationFlag;
  switch (r.Kind) {
    case RK_GLOBAL: EmitOp1(OP_PUTG, r.Index, Line); break;
    case RK_PARAM: EmitOp1(Act ? OP_PUTAM : OP_PUTA, r.Index, Line); break;
    case RK_LOCAL: EmitOp1(Act ? OP_PUTLM : OP_PUTL, r.Index, Line); break;
    case RK_NAME: EmitOp1(OP_PUTW, r.Index, Line); break;
  }
}

//
// Statements
//

void ESCompiler::CompileStatement(ESNode* n, bool Want) {
  // With Want set the statement leaves one value, otherwise none; an empty statement follows the
  // same rule.
  if (!n) {
    if (Want) Emit(OP_UNDEFINED, 0);
    return;
  }
  // The stack of open statements is what CompileBreakContinue searches for its target.
  m_Statements.push_back(n);
  CompileStatementBody(n, Want);
  // Breaks land directly behind the statement's code but ahead of the OP_UNDEFINED below, so
  // leaving by break also supplies the wanted value.
  PatchChain(n->BreakChain, m_pCode->Length());
  if (Want && IsStatementKind(n->Kind)) Emit(OP_UNDEFINED, n->Line);
  m_Statements.pop_back();
}

void ESCompiler::CompileSequence(ESNode* n) {
  // Sequences lean to the left, so a long script would nest deeply under recursion. The loop walks
  // down to the first statement and then emits upwards: ((a; b); c) gives a, b, c.
  std::vector<ESNode*> Spine;
  ESNode* p = n;
  while (p && p->Kind == ';') {
    Spine.push_back(p);
    p = p->Child[0];
  }
  CompileStatement(p, false);
  for (size_t i = Spine.size(); i-- > 0;) CompileStatement(Spine[i]->Child[1], false);
}

void ESCompiler::CompileStatementBody(ESNode* n, bool Want) {
  // Break chains are left open here for CompileStatement to patch. Continue chains are patched in
  // the loop cases, as their target lies inside the loop's own code.
  const I32 Line = n->Line;
  switch (n->Kind) {
    case ';': CompileSequence(n); return;
    case TK_WHILE: {
      // The test sits at L; its failure joins the break chain, and both the closing jump and
      // continue go back to L.
      const I32 L = m_pCode->Length();
      ESNode* c = n->Child[0];
      CompileExpr(c, true);
      EmitChainedJump(OP_JF, n->BreakChain, c->Line);
      CompileStatement(n->Child[1], false);
      EmitOp1(OP_J, L, Line);
      PatchChain(n->ContinueChain, L);
      return;
    }
    case TK_DO: {
      const I32 L = m_pCode->Length();
      CompileStatement(n->Child[0], false);
      CompileExpr(n->Child[1], true);
      EmitOp1(OP_JT, L, Line);
      PatchChain(n->ContinueChain, L);
      return;
    }
    case TK_FOR: {
      // The layout is start, jump to Lc, body at Lb, update at Lu, test at Lc. With the test at
      // the bottom a round needs one jump, and continue goes to Lu so that the update still runs.
      CompileExpr(n->Child[0], false);
      const I32 Ph = EmitPlaceholder(OP_J, Line);
      const I32 Lb = m_pCode->Length();
      CompileStatement(n->Child[3], false);
      const I32 Lu = m_pCode->Length();
      CompileExpr(n->Child[2], false);
      const I32 Lc = m_pCode->Length();
      ESNode* c = n->Child[1];
      if (!c) {
        EmitOp1(OP_J, Lb, Line);
      } else if (c->Kind == '<') {
        // A less-than test is joined with the jump: OP_JLT takes both operands and replaces OP_LT
        // followed by OP_JT.
        CompileExpr(c->Child[0], true);
        CompileExpr(c->Child[1], true);
        EmitOp1(OP_JLT, Lb, c->Line);
      } else {
        CompileExpr(c, true);
        EmitOp1(OP_JT, Lb, c->Line);
      }
      PatchChain(Ph, Lc);
      PatchChain(n->ContinueChain, Lu);
      return;
    }
    case NK_FORIN: {
      // The enumeration is kept in a variable of its own instead of on the stack, so a break out
      // of the loop has nothing to remove.
      ESAtom* T = TempName();
      Declare(T, ESP_DONTENUM | ESP_DONTDELETE, false);
      const RESOLVED rt = Resolve(T);
      CompileExpr(n->Child[1], true);
      Emit(OP_ENUM, Line);
      EmitStore(rt, T, Line);
      // The first round enters at Ln, so an object with nothing to enumerate skips the body.
      // OP_NEXT goes back to Lb with a value for CompileStore, and continue also lands at Ln.
      const I32 Ph = EmitPlaceholder(OP_J, Line);
      const I32 Lb = m_pCode->Length();
      CompileStore(n->Child[0]);
      CompileStatement(n->Child[3], false);
      const I32 Ln = m_pCode->Length();
      EmitLoad(rt, T, Line);
      EmitOp1(OP_NEXT, Lb, Line);
      PatchChain(Ph, Ln);
      PatchChain(n->ContinueChain, Ln);
      return;
    }
    case TK_IF: {
      CompileExpr(n->Child[0], true);
      const I32 Jf = EmitPlaceholder(OP_JF, Line);
      CompileStatement(n->Child[1], false);
      if (n->Child[2]) {
        // The jump over the else part must be emitted before Jf is patched, so that a failed test
        // lands behind it.
        const I32 J = EmitPlaceholder(OP_J, Line);
        PatchChain(Jf, m_pCode->Length());
        CompileStatement(n->Child[2], false);
        PatchChain(J, m_pCode->Length());
      } else {
        PatchChain(Jf, m_pCode->Length());
      }
      return;
    }
    case TK_WITH:
      CompileExpr(n->Child[0], true);
      Emit(OP_WITH, Line);
      // Raised for the body alone: the object's own expression is resolved as outside the with.
      m_WithDepth++;
      CompileStatement(n->Child[1], false);
      m_WithDepth--;
      Emit(OP_ENDWITH, Line);
      return;
    case TK_RETURN:
      if (n->Child[0]) {
        CompileExpr(n->Child[0], true);
        Emit(OP_RET, Line);
      } else {
        Emit(OP_RETU, Line);
      }
      return;
    case TK_THROW:
      CompileExpr(n->Child[0], true);
      Emit(OP_THROW, Line);
      return;
    case TK_SWITCH: {
      CompileExpr(n->Child[0], true);
      CompileCaseTests(n->Child[2]);
      // The switch value stays on the stack through the tests. A match removes it with OP_JT_DROP
      // and this removes it when none matched, so the bodies start without it either way.
      Emit(OP_DROP, Line);
      I32 Ph = -1;
      // The clauses use ContinueChain for the jumps into their bodies. Without a default, Ph jumps
      // past the bodies; it stays -1 when the default clause took the jump.
      if (n->Child[1])
        EmitChainedJump(OP_J, n->Child[1]->ContinueChain, Line);
      else
        Ph = EmitPlaceholder(OP_J, Line);
      CompileCaseBodies(n->Child[2]);
      if (Ph >= 0) PatchChain(Ph, m_pCode->Length());
      return;
    }
    case TK_BREAK:
    case TK_CONTINUE: CompileBreakContinue(n); return;
    case NK_LABEL: CompileStatement(n->Child[0], false); return;
    default: CompileExpr(n, Want); return;
  }
}

void ESCompiler::CompileCaseTests(ESNode* pLast) {
  std::vector<ESNode*> Clauses;
  // Clauses are linked from last to first, so they are collected and then walked backwards to test
  // in source order.
  for (ESNode* c = pLast; c; c = c->Child[0]) Clauses.push_back(c);
  for (size_t i = Clauses.size(); i-- > 0;) {
    ESNode* c = Clauses[i];
    // The default clause has no test; it is entered by the jump behind the tests, wherever it
    // stands in the source.
    if (c->Kind != TK_CASE) continue;
    // The comparison uses up a copy, which leaves the value for the next test.
    Emit(OP_DUP, c->Line);
    CompileExpr(c->Child[1], true);
    Emit(OP_IDENTITY, c->Line);
    EmitChainedJump(OP_JT_DROP, c->ContinueChain, c->Line);
  }
}

void ESCompiler::CompileCaseBodies(ESNode* pLast) {
  std::vector<ESNode*> Clauses;
  for (ESNode* c = pLast; c; c = c->Child[0]) Clauses.push_back(c);
  for (size_t i = Clauses.size(); i-- > 0;) {
    ESNode* c = Clauses[i];
    // The bodies follow one another without jumps between them, so a clause without a break runs
    // on into the next.
    PatchChain(c->ContinueChain, m_pCode->Length());
    CompileSequence(c->Child[2]);
  }
}

void ESCompiler::CompileBreakContinue(ESNode* n) {
  const bool Break = n->Kind == TK_BREAK;
  const I32 Top = static_cast<I32>(m_Statements.size()) - 1;  // the break itself
  I32 Target = -1;
  if (n->Atom) {
    // The search runs from the inside out, so the nearest label of that name wins.
    for (I32 i = Top - 1; i >= 0 && Target < 0; i--) {
      ESNode* s = m_Statements[static_cast<size_t>(i)];
      if (s->Kind != NK_LABEL || s->Atom != n->Atom) continue;
      // Labels in a row name the same statement: in "a: b: while" a jump to a passes over b and
      // reaches the loop.
      I32 j = i + 1;
      while (j < Top && m_Statements[static_cast<size_t>(j)]->Kind == NK_LABEL) j++;
      if (j < Top) Target = j;
    }
    if (Target < 0) Error(QStringLiteral("can't find label ") + n->Atom->Text);
    if (!Break && !IsLoop(m_Statements[static_cast<size_t>(Target)]->Kind))
      Error(QStringLiteral("labeled 'continue' doesn't mark a loop"));
  } else {
    for (I32 i = Top - 1; i >= 0 && Target < 0; i--) {
      const I32 k = m_Statements[static_cast<size_t>(i)]->Kind;
      // A switch stops a break but not a continue, which goes on to the loop around it.
      if (IsLoop(k) || (Break && k == TK_SWITCH)) Target = i;
    }
    if (Target < 0) {
      if (Break) Error(QStringLiteral("'break' not in a 'for' or 'while' loop"));
      return;
    }
  }
  ESNode* t = m_Statements[static_cast<size_t>(Target)];
  const I32 Line = n->Atom ? n->Line : t->Line;
  // Every with statement the jump leaves takes its object off the scope chain.
  for (I32 i = Top - 1; i >= Target; i--) {
    // The target counts too: a break from a labelled with lands behind that statement's own
    // OP_ENDWITH, so it has to be emitted here.
    if (m_Statements[static_cast<size_t>(i)]->Kind == TK_WITH) Emit(OP_ENDWITH, Line);
  }
  EmitChainedJump(OP_J, Break ? t->BreakChain : t->ContinueChain, Line);
}

//
// Expressions
//

void ESCompiler::CompileComma(ESNode* n, bool Want) {
  // In order: every operand without its value but the last.
  std::vector<ESNode*> Leaves;
  std::vector<ESNode*> Work{n};
  while (!Work.empty()) {
    ESNode* p = Work.back();
    Work.pop_back();
    if (p && p->Kind == ',') {
      // The right side is pushed first so that the left is taken first: ((a, b), c) yields a, b,
      // c.
      Work.push_back(p->Child[1]);
      Work.push_back(p->Child[0]);
    } else {
      Leaves.push_back(p);
    }
  }
  for (size_t i = 0; i < Leaves.size(); i++) {
    const bool Last = i + 1 == Leaves.size();
    if (Leaves[i]) CompileExpr(Leaves[i], Last && Want);
    else if (Last && Want) Emit(OP_UNDEFINED, n->Line);
  }
}

void ESCompiler::CompileExpr(ESNode* n, bool Want) {
  // With Want set this leaves one value, otherwise none. Cases that break have left a value and
  // share the OP_DROP at the end; cases that return settle it themselves, and a new case must do
  // one or the other.
  if (!n) {
    if (Want) Emit(OP_UNDEFINED, 0);
    return;
  }
  // Because of this test the constant and name cases below are reached only when their value is
  // wanted, so they need no drop.
  if (!Want && HasNoEffect(n)) return;
  const I32 Line = n->Line;
  const I32 k = n->Kind;
  switch (k) {
    case TK_NUMBER:
      EmitNumber(m_pCode->Numbers[static_cast<size_t>(n->Number)], static_cast<I32>(n->Number), Line);
      return;
    case TK_STRING: EmitOp1(OP_STR, m_pCode->AtomOperand(n->Atom), Line); return;
    case TK_IDENT: CompileLoad(n); return;
    case TK_THIS: Emit(OP_THIS, Line); return;
    case TK_TRUE: Emit(OP_TRUE, Line); return;
    case TK_FALSE: Emit(OP_FALSE, Line); return;
    case TK_NULL: Emit(OP_NULL, Line); return;
    case NK_HOLE: Emit(OP_UNDEFINED, Line); return;
    case TK_FUNCTION:
      EmitOp1(OP_CLOSURE, n->Template, Line);
      break;
    case NK_ARRAYINIT: {
      I32 Count = 0;
      // The count must equal the number of values that CompileElements pushes, as OP_MKARRAY takes
      // that many.
      for (ESNode* c = n->Child[0]; c; c = c->Child[0]) Count++;
      CompileElements(n->Child[0]);
      EmitOp1(OP_MKARRAY, Count, Line);
      break;
    }
    case NK_OBJECTINIT:
      // The object is made first; OP_INITF then adds one property after another to it.
      Emit(OP_NEWOBJ, Line);
      CompileProperties(n->Child[0]);
      break;
    case '>':
    case TK_GE:
      // There is no greater-than opcode: a > b becomes b < a and a >= b becomes b <= a, with the
      // operands emitted in exchanged order.
      CompileExpr(n->Child[1], true);
      CompileExpr(n->Child[0], true);
      Emit(k == '>' ? OP_LT : OP_LE, Line);
      break;
    case TK_ANDAND:
    case TK_OROR: {
      CompileExpr(n->Child[0], true);
      // When the left side decides, the jump skips the right side and the left value is the
      // result.
      const I32 Ph = EmitPlaceholder(k == TK_ANDAND ? OP_LOGAND : OP_LOGOR, Line);
      CompileExpr(n->Child[1], true);
      PatchChain(Ph, m_pCode->Length());
      break;
    }
    case '?': {
      CompileExpr(n->Child[0], true);
      const I32 Jf = EmitPlaceholder(OP_JF, Line);
      CompileExpr(n->Child[1], true);
      const I32 J = EmitPlaceholder(OP_J, Line);
      PatchChain(Jf, m_pCode->Length());
      CompileExpr(n->Child[2], true);
      PatchChain(J, m_pCode->Length());
      break;
    }
    case ',': CompileComma(n, Want); return;
    case '=':
      CompileExpr(n->Child[1], true);
      // The store uses up the value, so a copy is kept for the expression around it, as in a = b =
      // 1.
      if (Want) Emit(OP_DUP, Line);
      CompileStore(n->Child[0]);
      return;
    case '!':
    case '~':
      CompileExpr(n->Child[0], true);
      Emit(Want ? (k == '!' ? OP_LOGNOT : OP_BITNOT) : OP_DROP, Line);
      return;
    case NK_NEG: CompileUnary(n, OP_NEG, Want); return;
    case NK_POS: CompileUnary(n, OP_POS, Want); return;
    case TK_TYPEOF: CompileUnary(n, OP_TYPEOF, Want); return;
    case TK_VOID:
      // An operand without effects is not emitted; undefined alone stands for the result.
      if (HasNoEffect(n->Child[0])) {
        if (Want) Emit(OP_UNDEFINED, Line);
      } else if (Want) {
        CompileExpr(n->Child[0], true);
        Emit(OP_VOID, Line);
      } else {
        CompileExpr(n->Child[0], false);
      }
      return;
    case TK_DELETE: CompileDelete(n->Child[0], Want); return;
    case TK_INC: CompileIncDec(OP_PREINCX, n->Child[0], Want); return;
    case TK_DEC: CompileIncDec(OP_PREDECX, n->Child[0], Want); return;
    case NK_POSTINC: CompileIncDec(OP_POSTINCX, n->Child[0], Want); return;
    case NK_POSTDEC: CompileIncDec(OP_POSTDECX, n->Child[0], Want); return;
    case '.':
      CompileExpr(n->Child[0], true);
      EmitOp1(OP_GETF, m_pCode->AtomOperand(n->Child[1]->Atom), Line);
      break;
    case '[':
      CompileExpr(n->Child[0], true);
      CompileExpr(n->Child[1], true);
      Emit(OP_GETX, Line);
      break;
    case NK_CALL: CompileCall(n, Want); return;
    case TK_NEW: {
      ESNode* c = n->Child[0];
      if (c->Kind == NK_CALL) {
        I32 Count = 0;
        // Arguments go first, in source order, and the constructor comes on top of them. Without
        // an argument list the shorter OP_NEW is used.
        for (ESNode* a = c->Child[1]; a; a = a->Child[1], Count++) CompileExpr(a->Child[0], true);
        CompileExpr(c->Child[0], true);
        EmitOp1(OP_NEWA, Count, Line);
      } else {
        CompileExpr(c, true);
        Emit(OP_NEW, Line);
      }
      break;
    }
    default:
      if (k >= TK_ANDASSIGN && k <= TK_MODASSIGN) {
        CompileCompoundAssign(n, Want);
        return;
      }
      if (const U8 Op = BinaryOp(k)) {
        CompileBinary(n, Op, Want);
        return;
      }
      Error(QStringLiteral("not lsh?"));
  }
  if (!Want) Emit(OP_DROP, Line);
}

void ESCompiler::CompileBinary(ESNode* n, U8 Op, bool Want) {
  CompileExpr(n->Child[0], true);
  CompileExpr(n->Child[1], true);
  // The operator runs even when its result is unwanted, because CompileExpr gets here in that case
  // only for operands with effects.
  Emit(Op, n->Line);
  if (!Want) Emit(OP_DROP, n->Line);
}

void ESCompiler::CompileUnary(ESNode* n, U8 Op, bool Want) {
  CompileExpr(n->Child[0], true);
  Emit(Op, n->Line);
  if (!Want) Emit(OP_DROP, n->Line);
}

void ESCompiler::CompileElements(ESNode* pLast) {
  std::vector<ESNode*> Cells;
  // Cells are linked from last to first, so walking the collected list backwards pushes [a, b, c]
  // as a, b, c.
  for (ESNode* c = pLast; c; c = c->Child[0]) Cells.push_back(c);
  for (size_t i = Cells.size(); i-- > 0;) CompileExpr(Cells[i]->Child[1], true);
}

void ESCompiler::CompileProperties(ESNode* pLast) {
  std::vector<ESNode*> Props;
  for (ESNode* p = pLast; p; p = p->Child[0]) Props.push_back(p);
  // Source order matters here: when a name is repeated, the later value is set last.
  for (size_t i = Props.size(); i-- > 0;) {
    CompileExpr(Props[i]->Child[1], true);
    EmitOp1(OP_INITF, m_pCode->AtomOperand(Props[i]->Atom), Props[i]->Line);
  }
}

void ESCompiler::CompileLoad(ESNode* n) {
  switch (n->Kind) {
    case TK_IDENT: EmitLoad(Resolve(n->Atom), n->Atom, n->Line); return;
    case '.':
      CompileExpr(n->Child[0], true);
      EmitOp1(OP_GETF, m_pCode->AtomOperand(n->Child[1]->Atom), n->Line);
      return;
    case '[':
      CompileExpr(n->Child[0], true);
      CompileExpr(n->Child[1], true);
      Emit(OP_GETX, n->Line);
      return;
    default: Error(QStringLiteral("not lsh?"));
  }
}

void ESCompiler::CompileStore(ESNode* n) {
  // The value to store is already on the stack; an object and key are pushed above it. A null
  // target becomes kind 0 and ends in the error.
  switch (n ? n->Kind : 0) {
    case TK_IDENT: EmitStore(Resolve(n->Atom), n->Atom, n->Line); return;
    case '.':
      CompileExpr(n->Child[0], true);
      EmitOp1(OP_PUTF, m_pCode->AtomOperand(n->Child[1]->Atom), n->Line);
      return;
    case '[':
      CompileExpr(n->Child[0], true);
      CompileExpr(n->Child[1], true);
      Emit(OP_PUTX, n->Line);
      return;
    default: Error(QStringLiteral("not lsh?"));
  }
}

void ESCompiler::CompileIncDec(U8 Op, ESNode* Target, bool Want) {
  const bool Inc = Op == OP_PREINCX || Op == OP_POSTINCX;
  const bool Pre = Op == OP_PREINCX || Op == OP_PREDECX;
  const I32 Line = Target->Line;
  switch (Target->Kind) {
    case TK_IDENT: {
      const RESOLVED r = Resolve(Target->Atom);
      if (r.Kind == RK_NAME) {
        // A name that is found at run time is passed as text, and the opcode itself looks up and
        // changes the variable.
        EmitOp1(OP_STR, m_pCode->AtomOperand(Target->Atom), Line);
        Emit(Op, Line);
        if (!Want) Emit(OP_DROP, Line);
        return;
      }
      const bool Act = m_pCode->ActivationFlag;
      U8 Step = 0;
      switch (r.Kind) {
        case RK_GLOBAL: Step = Inc ? OP_INCG : OP_DECG; break;
        case RK_PARAM: Step = Inc ? (Act ? OP_INCM : OP_INCA) : (Act ? OP_DECAM : OP_DECA); break;
        default: Step = Inc ? (Act ? OP_INCLM : OP_INCL) : (Act ? OP_DECLM : OP_DECL); break;
      }
      // The variable is stepped in place, and its value is loaded before the step for x++ or after
      // it for ++x. When the value is unwanted the step stands alone.
      if (!Pre && Want) EmitLoad(r, Target->Atom, Line);
      EmitOp1(Step, r.Index, Line);
      if (Pre && Want) EmitLoad(r, Target->Atom, Line);
      return;
    }
    case '.':
    case '[': {
      CompileExpr(Target->Child[0], true);
      if (Target->Kind == '.')
        EmitOp1(OP_STR, m_pCode->AtomOperand(Target->Child[1]->Atom), Line);
      else
        CompileExpr(Target->Child[1], true);
      // The X and P groups list their four forms in the same order, so the distance carries over:
      // OP_POSTDECX (88) is 3 past OP_PREINCX and becomes OP_POSTDECP (114).
      Emit(static_cast<U8>(OP_PREINCP + (Op - OP_PREINCX)), Line);
      if (!Want) Emit(OP_DROP, Line);
      return;
    }
    default: Error(QStringLiteral("not lsh?"));
  }
}

void ESCompiler::CompileCompoundAssign(ESNode* n, bool Want) {
  const U8 Op = BinaryOp(n->Kind);
  ESNode* t = n->Child[0];
  const I32 Line = n->Line;
  switch (t->Kind) {
    case TK_IDENT: {
      CompileLoad(t);
      CompileExpr(n->Child[1], true);
      Emit(Op, Line);
      if (Want) Emit(OP_DUP, Line);
      EmitStore(Resolve(t->Atom), t->Atom, Line);
      return;
    }
    case '.':
      CompileExpr(n->Child[1], true);
      CompileExpr(t->Child[0], true);
      EmitOp1(OP_STR, m_pCode->AtomOperand(t->Child[1]->Atom), Line);
      // The X form stands right behind its operator, so OP_ADD (51) gives OP_ADDX (52). It reads
      // and writes the member in one instruction, which lets the object and key expressions run
      // once.
      Emit(static_cast<U8>(Op + 1), Line);
      break;
    case '[':
      CompileExpr(n->Child[1], true);
      CompileExpr(t->Child[0], true);
      CompileExpr(t->Child[1], true);
      Emit(static_cast<U8>(Op + 1), Line);
      break;
    default: Error(QStringLiteral("not lsh?"));
  }
  if (!Want) Emit(OP_DROP, Line);
}

void ESCompiler::CompileDelete(ESNode* t, bool Want) {
  const I32 Line = t->Line;
  switch (t->Kind) {
    case TK_IDENT: {
      const RESOLVED r = Resolve(t->Atom);
      // Globals, parameters and locals with a fixed place are not deleted: the result is false and
      // nothing else is emitted.
      if (r.Kind != RK_NAME) {
        if (Want) Emit(OP_FALSE, Line);
        return;
      }
      EmitOp1(OP_DELETEW, r.Index, Line);
      break;
    }
    case '.':
      CompileExpr(t->Child[0], true);
      EmitOp1(OP_STR, m_pCode->AtomOperand(t->Child[1]->Atom), Line);
      Emit(OP_DELETEX, Line);
      break;
    case '[':
      CompileExpr(t->Child[0], true);
      CompileExpr(t->Child[1], true);
      Emit(OP_DELETEX, Line);
      break;
    default: Error(QStringLiteral("not lsh?"));
  }
  if (!Want) Emit(OP_DROP, Line);
}

void ESCompiler::CompileCall(ESNode* n, bool Want) {
  I32 Count = 0;
  // Arguments are pushed in source order, with the object or callee above them; the count tells
  // the call how many belong to it.
  for (ESNode* a = n->Child[1]; a; a = a->Child[1], Count++) CompileExpr(a->Child[0], true);
  ESNode* c = n->Child[0];
  const I32 Line = n->Line;
  switch (c->Kind) {
    case '.':
      CompileExpr(c->Child[0], true);
      EmitOp2(OP_CALLF, m_pCode->AtomOperand(c->Child[1]->Atom), Count, Line);
      break;
    case '[':
      CompileExpr(c->Child[0], true);
      CompileExpr(c->Child[1], true);
      EmitOp1(OP_CALLX, Count, Line);
      break;
    case TK_IDENT: {
      const RESOLVED r = Resolve(c->Atom);
      // Read after Resolve, which can itself set the flag in pass 1.
      const bool Act = m_pCode->ActivationFlag;
      switch (r.Kind) {
        case RK_GLOBAL: EmitOp2(OP_CALLG, r.Index, Count, Line); break;
        case RK_PARAM: EmitOp2(Act ? OP_CALLAM : OP_CALLA, r.Index, Count, Line); break;
        case RK_LOCAL: EmitOp2(Act ? OP_CALLLM : OP_CALLL, r.Index, Count, Line); break;
        case RK_NAME: EmitOp2(OP_CALLW, r.Index, Count, Line); break;
      }
      break;
    }
    default:
      // Any other callee (a call's result, a function expression): call
      // its value with the global object as this.
      CompileExpr(c, true);
      EmitOp1(OP_CALLV, Count, Line);
      break;
  }
  // A call leaves its result whatever the form of the callee, so one drop serves them all.
  if (!Want) Emit(OP_DROP, Line);
}
