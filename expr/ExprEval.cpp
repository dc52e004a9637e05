/*
 * Builds a tree from an expression's postfix tokens and evaluates it from the leaves up. Each leaf
 * goes through a fixed row of resolvers; each inner node passes its children's values to the
 * operator code through the shared left, right and result operands. Nodes keep their Value between
 * runs, so a repeated Evaluate reuses the tree and lets operators reuse an earlier lookup. Only
 * the final result is read from the target here, and only when it is 1 to 8 bytes long. Where
 * several symbols share a name, the scope functions at the end put the nearest one first.
 */
#include "expr/ExprEval.h"

#include <QHash>

#include <algorithm>
#include <cstring>

#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "expr/ExprOperators.h"
#include "expr/UnwindHost.h"

namespace {

// The macro names being expanded, innermost last.
QStringList& _MacroStack() {
  // Shared by all expressions, because each macro body is evaluated by a CExpression of its own
  // that knows nothing of the expansions around it.
  static QStringList s;
  return s;
}

// Index caches keyed by the name itself. A miss of a script constant is kept
// together with the number of constants at the time, so that a constant
// defined later is found.
struct INDEX_ENTRY {
  // Negative when the name was not found.
  int Index;
  // Matters for a miss only; a found index is used whatever the count is now.
  int Count;
};
// Misses are stored as well, and nothing removes an entry.
QHash<QString, int>& _SysVarCache() {
  static QHash<QString, int> s;
  return s;
}
QHash<QString, INDEX_ENTRY>& _ConstCache() {
  static QHash<QString, INDEX_ENTRY> s;
  return s;
}
EXPR_CONSTANT_HOOKS s_ConstHooks{nullptr, nullptr, nullptr};

bool _IsCppProgram() {
  ELF_FILE* f = ELF_GetProgramFile();
  return f && f->SrcLang == ELF_SRC_LANG_CPP;
}

// The value ~0ull stands for "no address" throughout this code.
U64 _CurrentPC() {
  U64 PC = 0;
  return UNWIND_Target().GetCurrentPC(&PC) ? PC : ~0ull;
}

// Stores the number twice, as the value location and as the symbol's eight value bytes, so that
// both ways of asking for it agree.
void _SetLongULong(CExprNode* pNode, U64 Value) {
  CSymbol s(pNode->Text, CTypeInfo(0, CTYPE_ULONGLONG), SYM_MakeLoc(SYM_LOC_VALUE, 0, Value));
  s.ByteSize = 8;
  s.SetValueBytes(SYM_U64Bytes(Value));
  pNode->Value = s;
}

// The order is the precedence: the first resolver that returns 0 wins, so a local symbol hides a
// global one and a type name hides a macro.
constexpr EXPR_RESOLVER s_aResolvers[] = {EXPR_ResolveLiteral, EXPR_ResolveLocalSymbol, EXPR_ResolveGlobalSymbol,
                                          EXPR_ResolveTypeName, EXPR_ResolveMacro,      EXPR_ResolveEnumerator,
                                          EXPR_ResolveSysVar,   EXPR_ResolveConstant};

}  // namespace

// ----------------------------------------------------------------------------
// Construction and results

CExpression::CExpression() : IsCpp(_IsCppProgram() ? 1 : 0) {}

// Only parses. The tree is built by the first Evaluate, and until then GetResult gives the null
// symbol.
CExpression::CExpression(const QString& sText) {
  ErrorCode = Parse(sText);
  IsCpp = _IsCppProgram() ? 1 : 0;
}

const CSymbol& EXPR_GetNullSymbol() {
  static CSymbol s_Null;
  s_Null = CSymbol();
  return s_Null;
}

// The reference points into the tree, so it must not outlive the expression; code that needs the
// value longer has to copy it.
const CSymbol& CExpression::GetResult() const { return Tree ? Tree->Value : EXPR_GetNullSymbol(); }

QString CExpression::GetTypeName() const {
  const CSymbol& r = GetResult();
  return r.IsValid() ? r.GetTypeName() : QString();
}

QString EXPR_ErrorText(int Code) {
  switch (Code) {
    case EXPR_ERR_SYNTAX: return QStringLiteral("syntax error");
    case EXPR_ERR_EVALUATION: return QStringLiteral("evaluation error");
    case EXPR_ERR_READOUT: return QStringLiteral("data readout error");
    case EXPR_ERR_BUFFER_SIZE: return QStringLiteral("invalid data buffer size");
    case EXPR_ERR_UNKNOWN_OPERAND: return QStringLiteral("unknown operand");
    default: return QStringLiteral("unspecified error");
  }
}

// A text that is already there stays, so the message an operator formatted is not replaced by the
// general one for the code.
void CExpression::SetError(int Code) {
  ErrorCode = Code;
  if (ErrorText.isEmpty()) ErrorText = EXPR_ErrorText(Code);
}

CSymbol EXPR_Evaluate(const QString& sText, const CSrcLoc& Scope) {
  CExpression e(sText);
  e.Evaluate(Scope);
  return e.GetResult();
}

// ----------------------------------------------------------------------------
// Tree and evaluation

int EXPR_BuildTree(const QStringList& Postfix, std::unique_ptr<CExprNode>* pRoot) {
  // For the postfix list "a b c * +", the "*" takes c as right and b as left operand, then "+"
  // takes that product as right and a as left, which leaves one node. On any error *pRoot is left
  // untouched.
  std::vector<std::unique_ptr<CExprNode>> Stack;
  for (const QString& t : Postfix) {
    auto n = std::make_unique<CExprNode>();
    n->Text = t;
    const CExprToken Tok(t);
    if (Tok.IsOperator()) {
      if (Tok.IsBinary) {
        if (Stack.size() < 2) return EXPR_ERR_SYNTAX;
        // The right operand was pushed last, so it comes off first.
        n->pRight = std::move(Stack.back());
        Stack.pop_back();
      } else if (Stack.empty()) {
        return EXPR_ERR_SYNTAX;
      }
      // A unary operator's operand also goes to the left, which is why the unary operators read
      // the left operand.
      n->pLeft = std::move(Stack.back());
      Stack.pop_back();
    }
    Stack.push_back(std::move(n));
  }
  // An empty list leaves no node and two operands without an operator leave two; both are syntax
  // errors.
  if (Stack.size() != 1) return EXPR_ERR_SYNTAX;
  *pRoot = std::move(Stack.back());
  return 0;
}

// Returns a negative code on failure, otherwise the number of value bytes in the result.
int CExpression::Evaluate(const CSrcLoc& aScope) {
  Scope = aScope;
  if (!Tree) {
    std::unique_ptr<CExprNode> Root;
    if (EXPR_BuildTree(Postfix, &Root) != 0) {
      SetError(EXPR_ERR_SYNTAX);
      return EXPR_ERR_SYNTAX;
    }
    Tree = std::shared_ptr<CExprNode>(std::move(Root));
  }
  ReadRanges.clear();
  const int rc = EvaluateNode(Tree.get());
  if (rc != 0) {
    SetError(rc);
    return rc;
  }
  CSymbol& r = Tree->Value;
  if (!r.IsValid()) {
    SetError(EXPR_ERR_UNSPECIFIED);
    return EXPR_ERR_UNSPECIFIED;
  }
  if (r.DataLoc.NumPieces == 0 && r.Handle && ELFWRAP_IsLocalSymbol(r.Handle)) r.DataLoc = r.GetDataLoc();
  const ELF_SYM_LOC Loc = r.GetDataLoc();
  // Functions have no data value to read, and larger objects keep just their location.
  if (!(r.Handle && ELFWRAP_IsFunction(r.Handle)) && Loc.NumPieces >= 1 && r.ByteSize >= 1 && r.ByteSize <= 8) {
    const U64 a = (ELF_SymLocIsInMemory(Loc) && ELF_SymLocIsDirect(Loc)) ? Loc.Pieces[0].Address : r.GetAddress();
    // A range that would pass the top of the address space gets size 0: for a = 0xFFFFFFFFFFFFFFFC
    // and 8 bytes the sum wraps to 4, which is below a.
    if (a != ~0ull) ReadRanges.append(CAddrRange{a, (a + r.ByteSize < a) ? 0 : r.ByteSize});
    int rr = r.ReadValueFromTarget(a, r.ByteSize, 0, MemImage);
    // The read's codes have their own numbering; passed on unchanged, its -2 would be taken for a
    // syntax error.
    if (rr == -1 || rr == -2) rr = EXPR_ERR_READOUT;
    if (rr != 0) {
      SetError(rr);
      return rr;
    }
  }
  ErrorText.clear();
  return static_cast<int>(r.ValueBytes.isEmpty() ? r.ConstBytes.size() : r.ValueBytes.size());
}

// Both operands are evaluated before their operator, left first, so no operator can skip its right
// side. The first non-zero code ends the walk.
int CExpression::EvaluateNode(CExprNode* pNode) {
  if (!pNode) return EXPR_ERR_UNSPECIFIED;
  if (pNode->pLeft) {
    if (const int rc = EvaluateNode(pNode->pLeft.get())) return rc;
  }
  if (pNode->pRight) {
    if (const int rc = EvaluateNode(pNode->pRight.get())) return rc;
  }
  return (pNode->pLeft || pNode->pRight) ? EvaluateOperatorNode(pNode) : ResolveOperand(pNode);
}

int CExpression::EvaluateOperatorNode(CExprNode* pNode) {
  if (!pNode) return EXPR_ERR_UNSPECIFIED;
  CExprToken Tok(pNode->Text);
  Tok.MemImage = MemImage;
  // The operands are global, so they are filled only now, after both subtrees are done; a nested
  // expression run by a resolver would otherwise overwrite them.
  EXPR_LeftOperand() = CSymbol();
  EXPR_RightOperand() = CSymbol();
  // The node's previous value is handed in as the result, so that dereference and subscript can
  // keep the child they found last time.
  EXPR_OperatorResult() = pNode->Value;
  if (pNode->pLeft) EXPR_LeftOperand() = pNode->pLeft->Value;
  if (pNode->pRight) EXPR_RightOperand() = pNode->pRight->Value;
  const int rc = Tok.EvaluateOperator();
  // Appended before the check, so the ranges of a failed operator are reported too.
  ReadRanges.append(Tok.ReadRanges);
  if (rc != 0) {
    // Drops the old value, so the next run cannot reuse it.
    pNode->Value = CSymbol();
    ErrorText = Tok.FormatOperatorError(rc);
    // Operator codes differ from evaluation codes: an operator's -5 is a readout error, while -5
    // as an evaluation code means a bad buffer size.
    return (rc == -2 || rc == -3 || rc == -4) ? EXPR_ERR_EVALUATION : rc == -5 ? EXPR_ERR_READOUT : EXPR_ERR_UNSPECIFIED;
  }
  pNode->Value = EXPR_OperatorResult();
  return 0;
}

int CExpression::ResolveOperand(CExprNode* pNode) {
  if (!pNode || pNode->Text.isEmpty()) return EXPR_ERR_EVALUATION;
  // Some resolvers accept a node whose Value is already valid without looking it up. A fresh node
  // makes every run resolve the name again, and pNode changes only on success.
  CExprNode Work;
  Work.Text = pNode->Text;
  for (EXPR_RESOLVER pf : s_aResolvers) {
    if (pf(&Work, IsCpp != 0, Scope) == 0) {
      pNode->Value = Work.Value;
      // The root decides: a member found through "this" has its place given by "this", so the flag
      // is set when that outermost object sits in a register.
      const CSymbol* pRoot = pNode->Value.GetRoot();
      if (pRoot && (pRoot->Name == QLatin1String("this") || (pRoot->Handle && ELFWRAP_IsLocalSymbol(pRoot->Handle))) &&
          !(pNode->Value.Handle && ELFWRAP_IsFunction(pNode->Value.Handle)) && pRoot->DataLoc.NumPieces &&
          ELF_SymLocIsRegister(pRoot->DataLoc)) {
        IsRegister = 1;
      }
      return 0;
    }
  }
  // An unknown name is no error here. The right side of ".", "->" or "::" may mean something only
  // to the operator, which takes it by name from this symbol.
  pNode->Value = CSymbol(pNode->Text, CTypeInfo(), ELF_SYM_LOC{});
  return 0;
}

// ----------------------------------------------------------------------------
// Resolvers

int EXPR_ResolveLiteral(CExprNode* pNode, bool, const CSrcLoc&) {
  if (pNode->Value.IsValid()) return 0;
  const QString& t = pNode->Text;
  if (t.isEmpty()) return -1;
  const QChar c = t.at(0);
  // A cheap test of the first character. Words that begin with a hexadecimal letter, such as
  // "count", pass it and are left to the number tests below.
  if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
        c == QLatin1Char('X') || c == QLatin1Char('x') || c == QLatin1Char('.') || c == QLatin1Char(',') ||
        c == QLatin1Char('-') || c == QLatin1Char('+'))) {
    return -1;
  }
  QString s = t;
  TEXT_StripNumberDecorations(s, 0, true);
  int Code = 0;
  if (TEXT_IsIntegerNumber(s)) {
    Code = CTYPE_ULONGLONG;
  } else if (TEXT_IsFloatNumber(s)) {
    Code = CTYPE_FLOAT;
  } else {
    return -3;
  }
  const QByteArray b = TEXT_ParseTypedValue(s, 0, Code, Code == CTYPE_ULONGLONG ? 0 : 10);
  U64 v = 0;
  // Puts the bytes together lowest first: 34 12 gives 0x1234. For a float, v therefore holds the
  // bit pattern, not the converted number.
  for (int i = 0; i < b.size() && i < 8; ++i) v |= static_cast<U64>(static_cast<U8>(b[i])) << (8 * i);
  CSymbol sym(t, CTypeInfo(0, Code), SYM_MakeLoc(SYM_LOC_VALUE, 0, v));
  sym.SetValueBytes(b);
  pNode->Value = sym;
  return 0;
}

int EXPR_ResolveLocalSymbol(CExprNode* pNode, bool IsCpp, const CSrcLoc& Scope) {
  ELF_SYM_LIST c = ELFWRAP_FindSymsByName(pNode->Text, false, true, false, false, true);
  c = EXPR_FilterByScope(c, Scope);
  ELF_SYM_HANDLE h = c.isEmpty() ? 0 : c.first();
  if (h) {
    pNode->Value = CSymbol(h, _CurrentPC(), 0, nullptr);
  } else if (IsCpp) {
    // In C++ a bare name inside a method may be a member. IsCpp is cleared for the inner
    // expression, since its own unresolved names would otherwise be tried as "this->" again
    // without end.
    CExpression e(QStringLiteral("this->") + pNode->Text);
    e.IsCpp = 0;
    e.Evaluate(CSrcLoc());
    const CSymbol& r = e.GetResult();
    if (!r.IsValid() || !r.Handle) return -1;
    pNode->Value = r;
    h = r.Handle;
  } else {
    return -1;
  }
  // A local without a location gives way to a global of the same name; when there is none, the
  // local stays the result.
  if (pNode->Value.GetDataLoc().NumPieces == 0) {
    const ELF_SYM_LIST g = ELFWRAP_FindSymsByName(pNode->Text, true, false, false, true, true);
    if (!g.isEmpty() && g.first()) return -1;
  }
  return 0;
}

int EXPR_ResolveGlobalSymbol(CExprNode* pNode, bool, const CSrcLoc& Scope) {
  const ELF_SYM_LIST c = EXPR_FilterByScope(ELFWRAP_FindSymsByName(pNode->Text, true, false, false, true, true), Scope);
  if (c.isEmpty() || !c.first()) return -1;
  pNode->Value = CSymbol(c.first(), ~0ull, 0, nullptr);
  return 0;
}

int EXPR_ResolveTypeName(CExprNode* pNode, bool, const CSrcLoc& Scope) {
  ELF_FILE* f = ELF_GetProgramFile();
  const int FileClass = f ? ELF_GetFileClass(f) : 0;
  const CTypeInfo t(FileClass, pNode->Text);
  // A text with declarators or a known base type is complete in itself. Only a bare name has to be
  // found among the symbols.
  if (!t.Declarators.isEmpty() || t.BaseCode != 0) {
    if (t.GetText().isEmpty()) return -1;
    pNode->Value = CSymbol(t.GetText(), t, ELF_SYM_LOC{});
    return 0;
  }
  if (t.GetBaseName().isEmpty()) return -1;
  const ELF_SYM_LIST c =
      EXPR_FilterByScope(ELFWRAP_FindSymsByName(t.GetBaseName(), false, false, true, false, true), Scope);
  if (c.isEmpty() || !c.first()) return -1;
  pNode->Value = CSymbol(c.first(), ~0ull, 0, nullptr);
  return 0;
}

int EXPR_ResolveMacro(CExprNode* pNode, bool, const CSrcLoc&) {
  const QString sValue = ELFWRAP_GetMacroValue(pNode->Text);
  if (sValue.isEmpty()) return -1;
  CExpression e(sValue);
  CSymbol r;
  // A macro met again during its own expansion yields the null symbol, which ends the recursion.
  // If A expands to B and B to A, the stack holds A, B when A comes up the second time.
  if (_MacroStack().contains(pNode->Text)) {
    r = EXPR_GetNullSymbol();
  } else {
    _MacroStack().append(pNode->Text);
    const int rc = e.Evaluate(CSrcLoc());
    // Removed before the code is checked; a name left behind by a failed body would look like
    // recursion at its next use.
    if (!_MacroStack().isEmpty()) _MacroStack().removeLast();
    if (rc < 0) return -1;
    r = e.GetResult();
  }
  // The result carries the macro's name instead of the text it expands to.
  r.Name = pNode->Text;
  r.Expression.clear();
  pNode->Value = r;
  return 0;
}

int EXPR_ResolveEnumerator(CExprNode* pNode, bool, const CSrcLoc&) {
  if (pNode->Text.isEmpty()) return -1;
  for (ELF_SYM_HANDLE m : ELFWRAP_FindEnumeratorsByName(pNode->Text)) {
    const QByteArray v = SYM_GetConstValueBytes(m);
    if (v.isEmpty()) continue;
    U64 Value = 0;
    std::memcpy(&Value, v.constData(), std::min<qsizetype>(8, v.size()));
    CSymbol sym(pNode->Text, CTypeInfo(0, CTYPE_INT), SYM_MakeLoc(SYM_LOC_VALUE, 0, Value));
    // An int has four bytes: a one-byte 05 becomes 05 00 00 00, and longer constants are cut to
    // their first four.
    sym.SetValueBytes(QByteArray(v.constData(), std::min<qsizetype>(4, v.size())).leftJustified(4, '\0'));
    pNode->Value = sym;
    return 0;
  }
  return -1;
}

int EXPR_ResolveSysVar(CExprNode* pNode, bool, const CSrcLoc&) {
  if (pNode->Value.IsValid()) return 0;
  auto it = _SysVarCache().constFind(pNode->Text);
  int Index = 0;
  if (it != _SysVarCache().constEnd()) {
    Index = *it;
  } else {
    Index = SYSVAR_FindIndex(pNode->Text, false);
    _SysVarCache().insert(pNode->Text, Index);
  }
  if (Index < 0 || Index >= SYSVAR_COUNT) return -1;
  const SYSVAR& v = SysVarTable[Index];
  U64 Value = 0;
  if (v.pValue) {
    // The type decides the width read; taking eight bytes from a four-byte variable would pick up
    // its neighbour. A variable without storage reads as 0.
    if (v.pTypeOps == &SYSVAR_OpsU64) {
      std::memcpy(&Value, v.pValue, 8);
    } else {
      U32 w = 0;
      std::memcpy(&w, v.pValue, 4);
      Value = w;
    }
  }
  _SetLongULong(pNode, Value);
  return 0;
}

int EXPR_ResolveConstant(CExprNode* pNode, bool, const CSrcLoc&) {
  if (pNode->Value.IsValid()) return 0;
  if (!s_ConstHooks.pfFindIndex || !s_ConstHooks.pfGetValue) return -1;
  const int Count = s_ConstHooks.pfGetCount ? s_ConstHooks.pfGetCount() : 0;
  auto it = _ConstCache().constFind(pNode->Text);
  int Index = -1;
  // A miss stored at 3 constants is trusted while there are 3 and looked up again at 4. Without a
  // count function the count stays 0, so a miss lasts until new hooks are set.
  if (it != _ConstCache().constEnd() && (it->Index >= 0 || it->Count == Count)) {
    Index = it->Index;
  } else {
    Index = s_ConstHooks.pfFindIndex(pNode->Text);
    _ConstCache().insert(pNode->Text, INDEX_ENTRY{Index, Count});
  }
  I64 Value = 0;
  if (Index < 0 || (s_ConstHooks.pfGetCount && Index >= Count) || !s_ConstHooks.pfGetValue(Index, &Value)) return -1;
  _SetLongULong(pNode, static_cast<U64>(Value));
  return 0;
}

void EXPR_SetConstantHooks(const EXPR_CONSTANT_HOOKS& Hooks) {
  s_ConstHooks = Hooks;
  // The cached indexes belong to the table behind the old hooks.
  _ConstCache().clear();
}

// ----------------------------------------------------------------------------
// Scope order

ELF_SYM_LIST EXPR_FilterByScope(const ELF_SYM_LIST& c, const CSrcLoc& Scope) {
  // Reorders and never drops a candidate. Without a valid source location, the scope is taken from
  // the selected frame.
  if (c.size() < 2) return c;
  const ELF_SYM_HANDLE s = Scope.IsValid() ? EXPR_GetScopeAtSrcLoc(Scope) : EXPR_GetScopeAtAddr(EXPR_GetSelectedFramePC());
  return EXPR_OrderByScope(c, s);
}

ELF_SYM_LIST EXPR_OrderByScope(const ELF_SYM_LIST& c, ELF_SYM_HANDLE ScopeSym) {
  if (c.size() < 2) return c;
  std::vector<std::pair<U32, ELF_SYM_HANDLE>> v;
  // The cast turns -1, "does not enclose", into the largest U32, so such symbols sort last:
  // distances -1, 1, 0 come out as 0, 1, -1.
  for (ELF_SYM_HANDLE h : c) v.emplace_back(static_cast<U32>(EXPR_GetScopeDistance(h, ScopeSym)), h);
  // The stable sort keeps the lookup's order among equal distances.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ELF_SYM_LIST r;
  for (const auto& p : v) r.append(p.second);
  return r;
}

// The symbol's scope encloses the place when its names are the place's first names:
// Outer encloses Outer::Inner::f, not OuterX::f; Outer::Inner does not enclose
// Outer::InnerX::f.
I32 EXPR_GetScopeDistance(ELF_SYM_HANDLE Sym, ELF_SYM_HANDLE ScopeSym) {
  if (!ScopeSym) return -1;
  const QString sName = EXPR_GetScopeName(ScopeSym);
  const QString sScope = ELFWRAP_GetSymScope(Sym);
  const QString sSep = QStringLiteral("::");
  if (sScope.isEmpty() || !(sName == sScope || sName.startsWith(sScope + sSep))) return -1;
  // Counts the levels between the two: seen from Outer::Inner::f, the scope Outer::Inner gives 2 -
  // 1 = 1 and Outer gives 2 - 0 = 2.
  return static_cast<I32>(sName.count(sSep) - sScope.count(sSep));
}

ELF_SYM_HANDLE EXPR_GetScopeAtSrcLoc(const CSrcLoc& Loc) {
  ELF_SYM_LIST l = ELFWRAP_FilterSymsByTag(ELFWRAP_GetSymsAtSrcLoc(Loc), 6, EXPR_ScopeTags);
  if (l.isEmpty()) return 0;
  ELFWRAP_LOCK();
  ELFWRAP_SortSymsByKind(l);
  return l.first();
}

ELF_SYM_HANDLE EXPR_GetScopeAtAddr(U64 Address) {
  if (Address == ~0ull) return 0;
  // The symbols that begin at the address, and the function whose code holds it: a halt
  // is seldom at a function's first instruction.
  ELF_SYM_LIST l = ELFWRAP_GetSymsAtAddr(Address, true, true, false);
  const ELF_SYM_HANDLE f = ELFWRAP_GetFuncAtAddr(Address, true);
  if (f && !l.contains(f)) l.append(f);
  l = ELFWRAP_FilterSymsByTag(l, 6, EXPR_ScopeTags);
  if (l.isEmpty()) return 0;
  ELFWRAP_LOCK();
  ELFWRAP_SortSymsByKind(l);
  return l.first();
}

U64 EXPR_GetSelectedFramePC() {
  CCallStack* s = CCallStack::GetInstance();
  const int i = s->GetSelectedIndex();
  if (i < 0 || i >= s->GetNumFrames()) return ~0ull;
  const CCallFrame* f = s->GetFrame(i, 0);
  // With no known PC the result is ~0ull, for which no scope is found; all distances are then -1
  // and the candidates keep their order.
  return (f && f->PCState == VS_KNOWN) ? f->PC : ~0ull;
}

QString EXPR_ResolveScopedName(const QString& sName, const CSrcLoc& Loc) {
  ELF_SYM_LIST c = ELFWRAP_FindSymsByName(sName, true, false, false, false, false);
  // A unique or unknown name needs no qualifier.
  if (c.size() <= 1) return sName;
  c = EXPR_OrderByScope(c, EXPR_GetScopeAtSrcLoc(Loc));
  QString sScope = ELFWRAP_GetSymScope(c.first());
  if (Loc.IsValid() && sScope.isEmpty()) {
    const QString p = ELFWRAP_GetSrcFilePath(Loc.File);
    // Cuts after the last separator of either kind. Without one, both searches give -1 and mid(0)
    // keeps the whole path. The outcome has the "file.c::name" form that the scope operator
    // accepts.
    sScope = p.mid(std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\'))) + 1);
  }
  return sScope + QStringLiteral("::") + sName;
}
