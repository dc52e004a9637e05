/*
 * Runs script functions straight from their text, with no compiled form: INTERP_CallFunction finds
 * the function, CallUserFunction gives it a fresh set of locals, and INTERP_RunBody sets the read
 * position to its body and executes statement by statement. Statements call INTERP_EvalExpr, whose
 * EvalPrimary calls back into EvalCall for nested calls. The context carries the shared state:
 * read position, locals, error and abort flags, nesting and call depth. Because moving forward
 * means parsing, branches not taken are parsed too, with IsRun false. INTERP_CheckFunctions uses
 * that same mode to test bodies without running them.
 */
#include "commands/ScriptInterpreter.h"

#include "commands/ScriptParser.h"

#include <cstring>

namespace {

// Counts nesting of statements and expressions; a runaway text (thousands of nested
// parentheses or blocks) is stopped before it exhausts the machine stack.
class CNestGuard {
public:
  // INTERP_EvalExpr and INTERP_ExecStatement each hold one guard while they run, so the destructor
  // keeps the count right on their many early returns. CallUserFunction does not reset the count,
  // so the nesting of a caller and of the functions it calls adds up to one depth.
  explicit CNestGuard(INTERP_CONTEXT* pCtx) : m_pCtx(pCtx) { m_pCtx->NestDepth++; }
  ~CNestGuard() { m_pCtx->NestDepth--; }
  // Must be asked after construction, since the guard's own level is already counted. It also
  // reports the error, so the caller only has to return -1.
  bool Exceeded() {
    if (m_pCtx->NestDepth <= INTERP_MAX_NEST_DEPTH) {
      return false;
    }
    INTERP_Error(m_pCtx, "statements or expressions nested too deeply");
    return true;
  }

private:
  INTERP_CONTEXT* m_pCtx;
};

// Gives the owner of the context a moment during a long run. The callback returns nothing; a wish
// to stop shows only in the context's flags, which the next INTERP_RefusesStep reads.
void NotifyBusy(INTERP_CONTEXT* pCtx) {
  if (pCtx->pfOnBusy != nullptr) {
    pCtx->pfOnBusy(pCtx->pBusyUser, pCtx);
  }
}

// Starts at the highest byte and shifts the earlier ones up: bytes 34 12 (hex) with Size 2 give
// 0x12, then 0x1234 = 4660. The bytes above Size stay zero, so there is no sign extension: FF FF
// reads as 65535.
I64 ReadLittleEndian(const U8* p, int Size) {
  U64 v = 0;
  for (int i = Size - 1; i >= 0; i--) {
    v = (v << 8) | p[i];
  }
  return I64(v);
}

// Keeps only the low Size bytes of the value and drops the rest without an error: 300 stored in
// one byte leaves 44. The shift works on an unsigned copy, so negative values give their two's
// complement bytes.
void WriteLittleEndian(U8* p, int Size, I64 Value) {
  U64 v = U64(Value);
  for (int i = 0; i < Size; i++, v >>= 8) {
    p[i] = U8(v);
  }
}

bool IsArrayVar(const INTERP_ENTRY* pVar) { return pVar->pType != nullptr && pVar->pType->Kind == EK_ARRAY; }

// A string literal's anonymous variable: an array of __const_char over a copy of its
// characters in the permanent end. The copy made for one place in the text is reused
// each time that place runs again, so loops and hooks that log text do not fill the heap.
INTERP_ENTRY* MakeStringLiteral(INTERP_CONTEXT* pCtx, const char* pSource, const char* pChars, int Len) {
  for (INTERP_ENTRY* p = pCtx->pLiteralFirst; p != nullptr; p = p->pNext) {
    // The address of the opening quote in the script text is the key, kept in pBody. The same
    // words at two places therefore give two variables, and the text must stay where it is for as
    // long as these entries are used.
    if (p->pBody == pSource) {
      return p;
    }
  }
  INTERP_ENTRY* pVar = INTERP_NewEntry(pCtx, false, EK_VARIABLE, "", 0);
  INTERP_ENTRY* pArray = INTERP_NewEntry(pCtx, false, EK_ARRAY, "", 0);
  // Sized by the undecoded length plus the terminator, because the decoded length is known only
  // after the decoding, which writes straight into this copy.
  U8* pCopy = INTERP_AllocPermanent(pCtx, size_t(Len) + 1);
  if (pVar == nullptr || pArray == nullptr || pCopy == nullptr) {
    return nullptr;
  }
  const int DecodedLen = INTERP_DecodeString(pChars, Len, reinterpret_cast<char*>(pCopy));
  pCopy[DecodedLen] = 0;
  pArray->pType = pCtx->pConstChar;
  // The terminating zero counts as an element, so "abc" becomes an array of 4.
  pArray->Count = DecodedLen + 1;
  pVar->pType = pArray;
  pVar->pStorage = pCopy;
  pVar->pBody = pSource;
  pVar->pNext = pCtx->pLiteralFirst;
  // Linked in only when complete; a failed allocation above leaves no half-built literal for a
  // later search to find.
  pCtx->pLiteralFirst = pVar;
  return pVar;
}

// After a failed argument of a call statement: the rest of the statement is passed over.
void SkipToStatementEnd(INTERP_CONTEXT* pCtx) {
  bool InString = false;
  for (; *pCtx->pPos != 0; pCtx->pPos++) {
    const char c = *pCtx->pPos;
    if (c == '\n') {
      pCtx->Line++;
      pCtx->pLineStart = pCtx->pPos;
      InString = false;
    } else if (c == '\\' && InString && pCtx->pPos[1] != 0 && pCtx->pPos[1] != '\n') {
      pCtx->pPos++;
    } else if (c == '"') {
      InString = !InString;
    } else if (c == ';' && !InString) {
      pCtx->pPos++;
      return;
    }
  }
}

// "(" arguments ")" of a call: one expression per parameter, commas optional. A string
// literal or a whole array passes the address of its bytes.
int ParseArgs(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, bool IsRun, I64* paArgs) {
  if (INTERP_Expect(pCtx, '(') != 0) {
    return -1;
  }
  for (int i = 0; i < pFunc->NumParams; i++) {
    INTERP_ENTRY* pString = nullptr;
    I64 Value = 0;
    const int r = INTERP_EvalExpr(pCtx, IsRun, &pString, &Value, 0);
    if (r < 0) {
      return -1;
    }
    paArgs[i] = (r == 1) ? (pString != nullptr ? I64(reinterpret_cast<intptr_t>(pString->pStorage)) : 0) : Value;
    INTERP_TryChar(pCtx, ',');
  }
  return INTERP_Expect(pCtx, ')');
}

// A call at the position after the function's name; *pValue is the call's value.
int EvalCall(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, bool IsRun, bool IsStatement, I64* pValue) {
  I64 aArgs[INTERP_MAX_ARGS] = {};
  if (ParseArgs(pCtx, pFunc, IsRun, aArgs) != 0) {
    // Only a call that is a whole statement recovers. A failure in a nested call such as A(B(x))
    // passes out of B as -1 and is dropped at A. An abort is never recovered from, or a stopped
    // script would go on.
    if (!IsStatement || pCtx->AbortFlag != 0) {
      return -1;
    }
    // The error has been reported; the statement is dropped and the function goes on.
    pCtx->ErrorFlag = 0;
    SkipToStatementEnd(pCtx);
    return 1;
  }
  if (!IsRun) {
    *pValue = pFunc->NumParams > 0 ? aArgs[pFunc->NumParams - 1] : 0;
    return 0;
  }
  if (pFunc->pfHandler != nullptr) {
    const int r = INTERP_CallBuiltin(pFunc, aArgs, pFunc->NumParams, pValue);
    // Counted before the callback, so that the callback already sees this command in CommandCount.
    pCtx->CommandCount++;
    NotifyBusy(pCtx);
    return r;
  }
  return INTERP_CallUserFunction(pCtx, pFunc, aArgs, pFunc->NumParams, pValue);
}

// Entered behind the "[" and leaves behind the "]". The range is not checked here; the callers do
// that, and only for code that really runs.
int EvalIndex(INTERP_CONTEXT* pCtx, bool IsRun, I64* pIndex) {
  INTERP_ENTRY* pString = nullptr;
  const int r = INTERP_EvalExpr(pCtx, IsRun, &pString, pIndex, 0);
  if (r == 1) {
    INTERP_Error(pCtx, "expected a value");
    return -1;
  }
  return r < 0 ? -1 : INTERP_Expect(pCtx, ']');
}

// One operand: a bracketed expression, string, number, constant, call or variable. Returns as
// INTERP_EvalExpr does: 0 with *pValue, 1 with *ppEntry for a string or a whole array, -1 after an
// error.
int EvalPrimary(INTERP_CONTEXT* pCtx, bool IsRun, INTERP_ENTRY** ppEntry, I64* pValue) {
  if (INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  const char c = *pCtx->pPos;
  if (c == '(') {
    pCtx->pPos++;
    const int r = INTERP_EvalExpr(pCtx, IsRun, ppEntry, pValue, 0);
    return (r < 0 || INTERP_Expect(pCtx, ')') != 0) ? -1 : r;
  }
  if (c == '"') {
    const char* pSource = pCtx->pPos;
    const char* pChars = nullptr;
    int Len = 0;
    if (INTERP_ReadString(pCtx, &pChars, &Len) != 0) {
      return -1;
    }
    *ppEntry = IsRun ? MakeStringLiteral(pCtx, pSource, pChars, Len) : nullptr;
    return (IsRun && *ppEntry == nullptr) ? -1 : 1;
  }
  // A minus counts as part of the number only when a digit follows directly.
  if ((c >= '0' && c <= '9') || (c == '-' && pCtx->pPos[1] >= '0' && pCtx->pPos[1] <= '9')) {
    return INTERP_ReadInteger(pCtx, pValue);
  }
  const char* sName = nullptr;
  int Len = 0;
  if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "expected a value or an identifier");
    return -1;
  }
  INTERP_ENTRY* pEntry = INTERP_LookupKnown(pCtx, sName, Len);
  if (pEntry == nullptr) {
    return -1;
  }
  switch (pEntry->Kind) {
    case EK_CONSTANT:
      *pValue = pEntry->Value;
      return 0;
    case EK_FUNCTION: {
      const int r = EvalCall(pCtx, pEntry, IsRun, false, pValue);
      return r < 0 ? -1 : 0;
    }
    case EK_VARIABLE:
      if (!IsArrayVar(pEntry)) {
        return INTERP_ReadValue(pCtx, pEntry, -1, pValue);
      }
      if (!INTERP_TryChar(pCtx, '[')) {
        *ppEntry = pEntry;
        return 1;
      } else {
        I64 Index = 0;
        if (EvalIndex(pCtx, IsRun, &Index) != 0) {
          return -1;
        }
        // Passed-over code may hold an index that is out of range. In "if (i < 4) x = a[i];" with
        // i = 4 the branch is still parsed, and reading a[4] there would fail a correct script.
        if (!IsRun) {
          *pValue = 0;
          return 0;
        }
        return INTERP_ReadValue(pCtx, pEntry, Index, pValue);
      }
    default:
      INTERP_ErrorName(pCtx, "unexpected identifier \"%s\"", sName, Len);
      return -1;
  }
}

// Handles what follows a variable's name. Index stays -1 unless an element is named, which is how
// INTERP_StoreValue tells a plain variable from an element.
int ExecAssignment(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pVar, bool IsRun) {
  I64 Index = -1;
  const bool HasIndex = IsArrayVar(pVar) && INTERP_TryChar(pCtx, '[');
  if (HasIndex) {
    if (EvalIndex(pCtx, IsRun, &Index) != 0) {
      return -1;
    }
    // Checked before the right side is evaluated, so a bad index stops the statement before any
    // command on the right runs. A negative index has to be caught here, since INTERP_StoreValue
    // takes it to mean that no element was named.
    if (IsRun && (Index < 0 || Index >= pVar->pType->Count)) {
      INTERP_Error(pCtx, "array index out of range");
      return -1;
    }
  }
  const int Op = INTERP_MatchOp(pCtx, OPS_ASSIGN, true);
  if (Op < 0) {
    return 0;  // a name alone: the parse goes on behind it
  }
  INTERP_ENTRY* pString = nullptr;
  I64 Right = 0;
  const int r = INTERP_EvalExpr(pCtx, IsRun, &pString, &Right, 0);
  if (r < 0 || INTERP_Expect(pCtx, ';') != 0) {
    return -1;
  }
  if (!IsRun) {
    return 0;
  }
  if (r == 1) {
    INTERP_Error(pCtx, "expected a base type");
    return -1;
  }
  const char* sOp = INTERP_GetOp(OPS_ASSIGN, Op).sText;
  // The operator's text without its final "=" is the binary operator to apply: "+=" leaves "+"
  // with OpLen 1, while plain "=" leaves OpLen 0 and skips the read of the old value.
  const int OpLen = int(std::strlen(sOp)) - 1;
  if (OpLen > 0) {
    if (HasIndex) {
      INTERP_Error(pCtx, "expected a base type");
      return -1;
    }
    I64 Left = 0;
    if (INTERP_ReadValue(pCtx, pVar, -1, &Left) != 0 ||
        INTERP_ApplyBinary(pCtx, INTERP_FindBinaryOp(sOp, OpLen), Left, Right, true, &Right) != 0) {
      return -1;
    }
  }
  return INTERP_StoreValue(pCtx, pVar, Index, Right);
}

// Entered behind the "{". On 0 the position is behind the matching "}"; on 1 (a return was
// executed) it stays in the middle of the block, which is harmless because CallUserFunction
// restores the caller's position.
int ExecBlock(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  for (;;) {
    if (INTERP_SkipSpace(pCtx) != 0) {
      return -1;
    }
    if (*pCtx->pPos == '}') {
      pCtx->pPos++;
      return 0;
    }
    if (*pCtx->pPos == 0) {
      INTERP_Error(pCtx, "unexpected end of file looking for '}'");
      return -1;
    }
    const int r = INTERP_ExecStatement(pCtx, pResult, IsRun);
    if (r != 0) {
      return r;
    }
  }
}

int EvalCondition(INTERP_CONTEXT* pCtx, bool IsRun, I64* pValue) {
  INTERP_ENTRY* pString = nullptr;
  if (INTERP_Expect(pCtx, '(') != 0) {
    return -1;
  }
  const int r = INTERP_EvalExpr(pCtx, IsRun, &pString, pValue, 0);
  if (r == 1) {
    INTERP_Error(pCtx, "expected a base type");
    return -1;
  }
  return (r < 0 || INTERP_Expect(pCtx, ')') != 0) ? -1 : 0;
}

// Both branches are parsed in either case, since that is the only way to get past them; the
// condition just decides which one gets the run flag. An inner "if" looks for "else" first, so an
// "else" belongs to the nearest "if".
int ExecIf(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  I64 Cond = 0;
  if (EvalCondition(pCtx, IsRun, &Cond) != 0) {
    return -1;
  }
  int r = INTERP_ExecStatement(pCtx, pResult, IsRun && Cond != 0);
  if (r != 0) {
    return r;
  }
  if (INTERP_MatchKeyword(pCtx, "else")) {
    r = INTERP_ExecStatement(pCtx, pResult, IsRun && Cond == 0);
  }
  return r;
}

int ExecWhile(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  // Saved in front of the "(", so each pass evaluates the condition again from its text.
  const INTERP_LEX_POS AtCondition = INTERP_SavePos(pCtx);
  for (;;) {
    I64 Cond = 0;
    if (EvalCondition(pCtx, IsRun, &Cond) != 0) {
      return -1;
    }
    // When the condition fails, the body is parsed once more without running, to reach the code
    // behind the loop. With i = 0, "while (i < 3) i += 1;" runs its body three times and passes
    // over it once. In code that is not run, this happens at the first pass.
    const bool DoRun = IsRun && Cond != 0;
    const int r = INTERP_ExecStatement(pCtx, pResult, DoRun);
    if (r != 0) {
      return r;
    }
    if (!DoRun) {
      return INTERP_Refuses(pCtx) ? -1 : 0;
    }
    // Asked before going back, so that a stopped or failed context cannot keep looping.
    if (INTERP_RefusesStep(pCtx)) {
      return -1;
    }
    INTERP_RestorePos(pCtx, AtCondition);
  }
}

int ExecDo(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  const INTERP_LEX_POS AtBody = INTERP_SavePos(pCtx);
  for (;;) {
    const int r = INTERP_ExecStatement(pCtx, pResult, IsRun);
    if (r != 0) {
      return r;
    }
    if (!INTERP_MatchKeyword(pCtx, "while")) {
      INTERP_Error(pCtx, "Missing \"while\" at line %d", pCtx->Line);
      return -1;
    }
    I64 Cond = 0;
    if (EvalCondition(pCtx, IsRun, &Cond) != 0 || INTERP_Expect(pCtx, ';') != 0) {
      return -1;
    }
    // Code that is only parsed goes through the loop once, whatever the condition's value.
    if (!IsRun || Cond == 0) {
      return INTERP_Refuses(pCtx) ? -1 : 0;
    }
    if (INTERP_RefusesStep(pCtx)) {
      return -1;
    }
    INTERP_RestorePos(pCtx, AtBody);
  }
}

// Returns 1 only when executed; that value travels up through blocks and loops and ends the
// function. A passed-over return gives 0, so parsing goes on behind it. A plain "return;" leaves
// *pResult at the -1 that INTERP_RunBody put there. A string or whole array returns the address of
// its bytes.
int ExecReturn(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  if (INTERP_TryChar(pCtx, ';')) {  // "return;" in a void function
    return IsRun ? 1 : 0;
  }
  INTERP_ENTRY* pString = nullptr;
  I64 Value = 0;
  const int r = INTERP_EvalExpr(pCtx, IsRun, &pString, &Value, 0);
  if (r < 0 || INTERP_Expect(pCtx, ';') != 0) {
    return -1;
  }
  if (!IsRun) {
    return 0;
  }
  *pResult = (r == 1 && pString != nullptr) ? I64(reinterpret_cast<intptr_t>(pString->pStorage)) : Value;
  return 1;
}

}  // namespace

// Index counts only for arrays, where -1 or anything outside 0 to Count - 1 is an error. Pointers
// can be read as numbers here, though INTERP_StoreValue refuses to assign them.
int INTERP_ReadValue(INTERP_CONTEXT* pCtx, const INTERP_ENTRY* pVar, I64 Index, I64* pValue) {
  const INTERP_ENTRY* pType = pVar->pType;
  I64 Offset = 0;
  if (IsArrayVar(pVar)) {
    if (Index < 0 || Index >= pType->Count) {
      INTERP_Error(pCtx, "array index out of range");
      return -1;
    }
    pType = pType->pType;
    Offset = Index * INTERP_GetElementSize(pType);
  }
  if (pType == nullptr || (pType->Kind != EK_BASE_TYPE && pType->Kind != EK_POINTER)) {
    INTERP_Error(pCtx, "expected a base type");
    return -1;
  }
  const int Size = INTERP_GetElementSize(pType);
  if (Size < 1 || Size > 8) {
    INTERP_Error(pCtx, "unsupported base type size");
    return -1;
  }
  *pValue = ReadLittleEndian(pVar->pStorage + Offset, Size);
  return 0;
}

int INTERP_StoreValue(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pVar, I64 Index, I64 Value) {
  const INTERP_ENTRY* pType = pVar->pType;
  I64 Offset = 0;
  // A whole array without an index keeps its array type and so falls into the "base types only"
  // error below.
  if (IsArrayVar(pVar) && Index >= 0) {
    if (Index >= pType->Count) {
      INTERP_Error(pCtx, "array index out of range");
      return -1;
    }
    pType = pType->pType;
    Offset = Index * INTERP_GetElementSize(pType);
  }
  if (pType == nullptr || pType->Kind != EK_BASE_TYPE) {
    INTERP_Error(pCtx, "assignments are allowed for base types only");
    return -1;
  }
  if (pType->Size > 8) {
    INTERP_Error(pCtx, "base type size exceeds 8 bytes");
    return -1;
  }
  if (pType->Size < 1) {
    INTERP_Error(pCtx, "base type size must be at least 1 byte");
    return -1;
  }
  WriteLittleEndian(pVar->pStorage + Offset, pType->Size, Value);
  return 0;
}

// Precedence climbing: the operand is read first, then each binary operator that binds at least as
// tightly as MinPrecedence is applied in the loop. A weaker one is put back for the caller.
// Strings and whole arrays are allowed only alone, without any operator.
int INTERP_EvalExpr(INTERP_CONTEXT* pCtx, bool IsRun, INTERP_ENTRY** ppEntry, I64* pValue, int MinPrecedence) {
  CNestGuard Guard(pCtx);
  if (INTERP_RefusesStep(pCtx) || Guard.Exceeded()) {
    return -1;
  }
  const int Unary = INTERP_MatchOp(pCtx, OPS_UNARY, true);
  I64 Value = 0;
  int r = EvalPrimary(pCtx, IsRun, ppEntry, &Value);
  if (r == 1 && INTERP_MatchOp(pCtx, OPS_BINARY, false) >= 0) {
    INTERP_Error(pCtx, "expected a base type");
    return -1;
  }
  if (r != 0) {
    if (r == 1 && Unary >= 0) {
      INTERP_Error(pCtx, "expected a base type");
      return -1;
    }
    return r;
  }
  // The case numbers are positions in the OPS_UNARY table and must follow its order. Only the
  // value changes; nothing is stored back into a variable. The unsigned arithmetic lets the
  // largest and smallest values wrap, where signed overflow would be undefined.
  switch (Unary) {
    case 0: Value = I64(U64(Value) + 1); break;
    case 1: Value = I64(U64(Value) - 1); break;
    case 2: Value = (Value == 0); break;
    case 3: Value = ~Value; break;
    case 4: Value = I64(U64(0) - U64(Value)); break;
    default: break;
  }
  for (;;) {
    const INTERP_LEX_POS AtOp = INTERP_SavePos(pCtx);
    const int Op = INTERP_MatchOp(pCtx, OPS_BINARY, true);
    if (Op < 0) {
      break;
    }
    const int Prec = INTERP_GetOp(OPS_BINARY, Op).Precedence;
    if (Prec < MinPrecedence) {
      INTERP_RestorePos(pCtx, AtOp);
      break;
    }
    INTERP_ENTRY* pString = nullptr;
    I64 Right = 0;
    // Prec + 1 makes operators of equal precedence group from the left: in 10 - 4 - 3 the right
    // side stops at 4, the loop gets 6 and then 3. With plain Prec it would be 10 - (4 - 3) = 9.
    r = INTERP_EvalExpr(pCtx, IsRun, &pString, &Right, Prec + 1);
    if (r < 0) {
      return -1;
    }
    if (r == 1) {
      INTERP_Error(pCtx, "expected a base type");
      return -1;
    }
    if (INTERP_ApplyBinary(pCtx, Op, Value, Right, IsRun, &Value) != 0) {
      return -1;
    }
  }
  *pValue = Value;
  return 0;
}

int INTERP_ExecStatement(INTERP_CONTEXT* pCtx, I64* pResult, bool IsRun) {
  CNestGuard Guard(pCtx);
  if (INTERP_RefusesStep(pCtx) || Guard.Exceeded() || INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  // The mask works only if INTERP_BUSY_INTERVAL is a power of two: an interval of 8 gives the mask
  // 7 and a call at counts 8, 16, 24. Statements that are merely parsed are not counted. The
  // callback may have stopped the script, so the context is asked again before anything is
  // executed.
  if (IsRun && (++pCtx->StatementCount & (INTERP_BUSY_INTERVAL - 1)) == 0) {
    NotifyBusy(pCtx);
    if (INTERP_RefusesStep(pCtx)) {
      return -1;
    }
  }
  if (*pCtx->pPos == '{') {
    pCtx->pPos++;
    return ExecBlock(pCtx, pResult, IsRun);
  }
  // Keywords are tried before the name lookup, as they choose the kind of statement.
  // INTERP_MatchKeyword moves past a keyword that it finds.
  if (INTERP_MatchKeyword(pCtx, "return")) {
    return ExecReturn(pCtx, pResult, IsRun);
  }
  if (INTERP_MatchKeyword(pCtx, "if")) {
    return ExecIf(pCtx, pResult, IsRun);
  }
  if (INTERP_MatchKeyword(pCtx, "while")) {
    return ExecWhile(pCtx, pResult, IsRun);
  }
  if (INTERP_MatchKeyword(pCtx, "do")) {
    return ExecDo(pCtx, pResult, IsRun);
  }
  if (INTERP_MatchKeyword(pCtx, "else")) {
    INTERP_Error(pCtx, "keyword \"else\" is not allowed without \"if\"");
    return -1;
  }
  if (INTERP_MatchKeyword(pCtx, "for")) {
    INTERP_Error(pCtx, "keyword \"for\" is not yet supported");
    return -1;
  }
  const char* sName = nullptr;
  int Len = 0;
  if (!INTERP_PeekIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "expected an identifier");
    return -1;
  }
  INTERP_ENTRY* pEntry = INTERP_LookupKnown(pCtx, sName, Len);
  if (pEntry == nullptr) {
    return -1;
  }
  switch (pEntry->Kind) {
    case EK_KEYWORD:
    case EK_API_ATTR:
    case EK_BASE_TYPE:
      // The run flag is not passed on: a declaration is handled alike in code that is only parsed,
      // because the statements after it look its name up in either mode.
      INTERP_SkipKeywords(pCtx, nullptr);
      return INTERP_ParseVariableDecl(pCtx, true);
    case EK_VARIABLE:
      pCtx->pPos += Len;
      return ExecAssignment(pCtx, pEntry, IsRun);
    case EK_FUNCTION: {
      pCtx->pPos += Len;
      I64 Value = 0;
      const int r = EvalCall(pCtx, pEntry, IsRun, true, &Value);
      if (r < 0) {
        return -1;
      }
      // After 1 the semicolon is already behind the position; expecting another would fail on the
      // next statement.
      return r == 1 ? 0 : INTERP_Expect(pCtx, ';');
    }
    default:
      INTERP_ErrorName(pCtx, "unexpected identifier \"%s\"", sName, Len);
      return -1;
  }
}

// Moves the context's position, line and line start together, so that errors give the right place;
// the caller has to save and restore them. A body that reached its end and one that returned both
// give 0, but a context that refuses work by then turns the result into -1.
int INTERP_RunBody(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, I64* pResult, bool IsRun) {
  *pResult = -1;
  pCtx->pPos = pFunc->pBody;
  pCtx->Line = pFunc->BodyLine;
  pCtx->pLineStart = pFunc->pBodyLineStart;
  if (INTERP_Expect(pCtx, '{') != 0) {
    return -1;
  }
  const int r = ExecBlock(pCtx, pResult, IsRun);
  return (r < 0 || INTERP_Refuses(pCtx)) ? -1 : 0;
}

int INTERP_CallBuiltin(INTERP_ENTRY* pFunc, const I64* paArgs, int NumArgs, I64* pResult) {
  *pResult = 0;
  if (NumArgs > INTERP_MAX_BUILTIN_ARGS || pFunc->pfHandler == nullptr) {
    return 0;
  }
  *pResult = pFunc->pfHandler(pFunc->HandlerTag, paArgs, NumArgs);
  return 0;
}

namespace {

// Arguments beyond the parameters are ignored and missing ones become 0. The early returns come
// before anything is changed; once the caller's state is saved, failures only set Result, so that
// the restoring code at the end is reached on each path.
int CallUserFunction(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, const I64* paArgs, int NumArgs, I64* pResult,
                     bool IsRun) {
  *pResult = -1;
  if (INTERP_RefusesStep(pCtx)) {
    return -1;
  }
  if (pCtx->CallDepth >= INTERP_MAX_CALL_DEPTH) {
    INTERP_Error(pCtx, "maximum call depth of %d exceeded", INTERP_MAX_CALL_DEPTH);
    return -1;
  }
  INTERP_ENTRY* const pSavedFirst = pCtx->pLocalFirst;
  INTERP_ENTRY* const pSavedLast = pCtx->pLocalLast;
  const INTERP_LEX_POS SavedPos = INTERP_SavePos(pCtx);
  U8* const pSavedScoped = pCtx->pScopedEnd;
  // An empty list hides the caller's locals: the called function finds its own locals and the
  // globals only, and recursion gets separate variables.
  pCtx->pLocalFirst = nullptr;
  pCtx->pLocalLast = nullptr;

  int Result = 0;
  if (paArgs != nullptr) {
    int i = 0;
    for (INTERP_ENTRY* pParam = pFunc->pParams; pParam != nullptr && Result == 0; pParam = pParam->pNext, i++) {
      INTERP_ENTRY* pVar = INTERP_NewEntry(pCtx, true, EK_VARIABLE, pParam->sName, int(std::strlen(pParam->sName)));
      U8* pSlot = INTERP_AllocScoped(pCtx, 8);
      if (pVar == nullptr || pSlot == nullptr) {
        Result = -1;
        break;
      }
      pVar->pType = pParam->pType;
      pVar->pStorage = pSlot;
      // The slot always has 8 bytes, but the variable is read with the size of its type. The low
      // bytes come first, so a 2-byte parameter given 70000 reads as 4464.
      WriteLittleEndian(pSlot, 8, i < NumArgs ? paArgs[i] : 0);
      INTERP_AppendLocal(pCtx, pVar);
    }
  }
  if (Result == 0) {
    INTERP_ENTRY* const pCaller = pCtx->pRunningFunc;
    pCtx->CallDepth++;
    pCtx->pRunningFunc = pFunc;
    Result = INTERP_RunBody(pCtx, pFunc, pResult, IsRun);
    pCtx->pRunningFunc = pCaller;
    pCtx->CallDepth--;
  }
  pCtx->pLocalFirst = pSavedFirst;
  pCtx->pLocalLast = pSavedLast;
  INTERP_RestorePos(pCtx, SavedPos);
  // Gives back at once all scoped memory the call took, parameter slots included. The locals list
  // already points to the caller's entries again, so nothing refers to the released part. String
  // literals live in the permanent end and survive.
  pCtx->pScopedEnd = pSavedScoped;
  return Result;
}

bool IsScriptFunction(const INTERP_ENTRY* p) { return p->Kind == EK_FUNCTION && p->pfHandler == nullptr; }

}  // namespace

int INTERP_CallUserFunction(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pFunc, const I64* paArgs, int NumArgs, I64* pResult) {
  return CallUserFunction(pCtx, pFunc, paArgs, NumArgs, pResult, true);
}

// EvalCall does not enter functions when IsRun is false, so each body is parsed once on its own
// and recursion does not matter.
int INTERP_CheckFunctions(INTERP_CONTEXT* pCtx, INTERP_CHECKED_FUNC pfOnChecked, void* pUser) {
  static const I64 Zeros[INTERP_MAX_ARGS] = {};
  if (INTERP_Refuses(pCtx)) {
    return -1;
  }
  int Result = 0;
  // An abort ends the check even when a callback is given; only the error flag is cleared between
  // functions.
  for (INTERP_ENTRY* p = pCtx->pGlobalFirst; p != nullptr && pCtx->AbortFlag == 0; p = p->pNext) {
    if (!IsScriptFunction(p) || p->pBody == nullptr) {
      continue;
    }
    I64 Value = 0;
    const int r = CallUserFunction(pCtx, p, Zeros, p->NumParams, &Value, false);
    if (pfOnChecked != nullptr) {
      pfOnChecked(pUser, p->sName, r);
    }
    if (r != 0) {
      Result = -1;
      if (pfOnChecked == nullptr) {
        break;
      }
      pCtx->ErrorFlag = 0;  // the next function is checked on its own
    }
  }
  return pCtx->AbortFlag != 0 ? -1 : Result;
}

INTERP_ENTRY* INTERP_FindScriptFunction(INTERP_CONTEXT* pCtx, const char* sName) {
  for (INTERP_ENTRY* p = pCtx->pGlobalFirst; p != nullptr; p = p->pNext) {
    if (std::strcmp(p->sName, sName) == 0) {
      // The first global with the name decides: if it is a variable or a built-in function, the
      // result is null and the search does not go on.
      return IsScriptFunction(p) ? p : nullptr;
    }
  }
  return nullptr;
}

I32 INTERP_CallFunction(INTERP_CONTEXT* pCtx, const char* sName) {
  if (pCtx == nullptr || INTERP_RefusesStep(pCtx)) {
    return -1;
  }
  INTERP_ENTRY* pFunc = INTERP_FindScriptFunction(pCtx, sName);
  if (pFunc == nullptr) {
    return -2;
  }
  I64 Result = 0;
  // Null arguments leave the parameters undeclared, unlike INTERP_CallFunctionArgs with a Count of
  // 0, which binds them to 0.
  return INTERP_CallUserFunction(pCtx, pFunc, nullptr, 0, &Result) == 0 ? 0 : -1;
}

// *pResult is written once the function has been tried, even if it failed; the early returns of -1
// and -2 leave it untouched.
I32 INTERP_CallFunctionArgs(INTERP_CONTEXT* pCtx, const char* sName, int Count, const I64* paArgs, I64* pResult) {
  if (pCtx == nullptr || INTERP_RefusesStep(pCtx) || Count < 0 || Count > INTERP_MAX_ARGS ||
      (Count > 0 && paArgs == nullptr)) {
    return -1;
  }
  INTERP_ENTRY* pFunc = INTERP_FindScriptFunction(pCtx, sName);
  if (pFunc == nullptr) {
    return -2;
  }
  I64 Result = 0;
  static const I64 NoArgs[1] = {0};
  const int r = INTERP_CallUserFunction(pCtx, pFunc, Count > 0 ? paArgs : NoArgs, Count, &Result);
  if (pResult != nullptr) {
    *pResult = Result;
  }
  return r == 0 ? 0 : -1;
}
