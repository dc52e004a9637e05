/*
 * Sets up the interpreter context inside the host's heap block and turns script text into entries
 * for constants, global variables and functions. INTERP_Create must run first, as it prepares the
 * allocator, the name index and the predefined types; constants and built-in prototypes can then
 * be added, and INTERP_ParseScript walks the top level of the text. Function bodies are only
 * skipped, with their start recorded. Those records point into the script text, which must
 * therefore outlive their use. A parse failure sets the context's error flag, which stops further
 * parsing.
 */
#include "commands/ScriptParser.h"

#include "commands/ScriptInterpreter.h"

#include <cstring>

namespace {

// Rounded up to a multiple of 8, so that the first block behind the context is aligned if the heap
// itself is.
size_t ContextSize() { return (sizeof(INTERP_CONTEXT) + 7) & ~size_t(7); }

INTERP_ENTRY* AddPredefined(INTERP_CONTEXT* pCtx, int Kind, const char* sName, I64 Value) {
  INTERP_ENTRY* p = INTERP_NewEntry(pCtx, false, Kind, sName, int(std::strlen(sName)));
  if (p == nullptr) {
    return nullptr;
  }
  // Value serves two fields: for a base type it is the size in bytes that INTERP_GetElementSize
  // later reads.
  if (Kind == EK_BASE_TYPE) {
    p->Size = I32(Value);
  } else {
    p->Value = Value;
  }
  INTERP_AppendGlobal(pCtx, p);
  return p;
}

bool IsKeywordKind(const INTERP_ENTRY* p) { return p != nullptr && (p->Kind == EK_KEYWORD || p->Kind == EK_API_ATTR); }

// A known name at the position: its entry, or null with *pFound false when unknown.
INTERP_ENTRY* PeekKnownName(INTERP_CONTEXT* pCtx, const char** ppName, int* pLen) {
  // Null covers both no identifier and an undeclared one; only in the second case are name and
  // length filled in. The word itself is not consumed.
  if (!INTERP_PeekIdent(pCtx, ppName, pLen)) {
    return nullptr;
  }
  return INTERP_Lookup(pCtx, *ppName, *pLen);
}

// The next word as a base type: unknown names and other kinds are reported.
INTERP_ENTRY* ReadBaseType(INTERP_CONTEXT* pCtx) {
  const char* sName = nullptr;
  int Len = 0;
  if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "expected an identifier");
    return nullptr;
  }
  INTERP_ENTRY* pType = INTERP_LookupKnown(pCtx, sName, Len);
  if (pType == nullptr) {
    return nullptr;
  }
  if (pType->Kind != EK_BASE_TYPE) {
    INTERP_Error(pCtx, "Syntax error. Expected base type");
    return nullptr;
  }
  return pType;
}

// IsScoped must match the variable's own: a global whose type entry was scoped would point at
// memory given back after the call.
INTERP_ENTRY* MakePointerType(INTERP_CONTEXT* pCtx, bool IsScoped, INTERP_ENTRY* pBase) {
  INTERP_ENTRY* p = INTERP_NewEntry(pCtx, IsScoped, EK_POINTER, "", 0);
  if (p != nullptr) {
    p->pType = pBase;
  }
  return p;
}

int SkipBody(INTERP_CONTEXT* pCtx) {
  if (INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  if (*pCtx->pPos != '{') {
    INTERP_Error(pCtx, "expected '{'");
    return -1;
  }
  pCtx->pPos++;
  // The opening brace is already counted: "{ { } }" goes 1, 2, 1, 0, leaving pPos behind the last
  // brace. INTERP_SkipSpace keeps braces inside comments out of the count.
  int Depth = 1;
  while (Depth > 0) {
    if (INTERP_SkipSpace(pCtx) != 0) {
      return -1;
    }
    const char c = *pCtx->pPos;
    if (c == 0) {
      INTERP_Error(pCtx, "unexpected end of file looking for '}'");
      return -1;
    }
    Depth += (c == '{') ? 1 : (c == '}') ? -1 : 0;
    pCtx->pPos++;
  }
  return 0;
}

// "__api__"/keywords, return type, name, "(" parameters ")". The new entry joins the globals.
INTERP_ENTRY* ParseFunctionHeader(INTERP_CONTEXT* pCtx) {
  bool IsApi = false;
  INTERP_SkipKeywords(pCtx, &IsApi);
  INTERP_ENTRY* pRetBase = ReadBaseType(pCtx);
  if (pRetBase == nullptr) {
    return nullptr;
  }
  const char* sName = nullptr;
  int Len = 0;
  if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "expected an identifier");
    return nullptr;
  }
  // The name is copied here, so sName and Len are free to be used again for the parameters.
  INTERP_ENTRY* pFunc = INTERP_NewEntry(pCtx, false, EK_FUNCTION, sName, Len);
  INTERP_ENTRY* pRet = INTERP_NewEntry(pCtx, false, EK_RETURN_TYPE, "", 0);
  if (pFunc == nullptr || pRet == nullptr || INTERP_Expect(pCtx, '(') != 0) {
    return nullptr;
  }
  pRet->pType = pRetBase;
  pFunc->pType = pRet;
  if (IsApi) {
    INTERP_ENTRY* pAttr = INTERP_Lookup(pCtx, "__api__", 7);
    auto* pLink = reinterpret_cast<INTERP_ATTR_LINK*>(INTERP_AllocPermanent(pCtx, sizeof(INTERP_ATTR_LINK)));
    if (pLink == nullptr) {
      return nullptr;
    }
    pLink->pKeyword = pAttr;
    pFunc->pAttributes = pLink;
  }
  // "void" alone means no parameters, but "void* p" begins with the same word, so the position is
  // put back unless ")" follows. Empty parentheses end the loop before its first round.
  const INTERP_LEX_POS AtParams = INTERP_SavePos(pCtx);
  if (!(INTERP_MatchKeyword(pCtx, "void") && INTERP_TryChar(pCtx, ')'))) {
    INTERP_RestorePos(pCtx, AtParams);
    INTERP_ENTRY* pLast = nullptr;
    while (!INTERP_TryChar(pCtx, ')')) {
      if (INTERP_Refuses(pCtx)) {
        return nullptr;
      }
      // With 32 parameters taken, a 33rd is refused, as a call's argument block has no slot for
      // it.
      if (pFunc->NumParams >= INTERP_MAX_ARGS) {
        INTERP_Error(pCtx, "too many function parameters (at most %d)", INTERP_MAX_ARGS);
        return nullptr;
      }
      INTERP_SkipKeywords(pCtx, nullptr);
      INTERP_ENTRY* pType = ReadBaseType(pCtx);
      if (pType == nullptr) {
        return nullptr;
      }
      // One * is taken; with "int** p" the identifier read below fails on the second.
      if (INTERP_TryChar(pCtx, '*') && (pType = MakePointerType(pCtx, false, pType)) == nullptr) {
        return nullptr;
      }
      if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
        INTERP_Error(pCtx, "expected an identifier");
        return nullptr;
      }
      // Parameters hang on pParams and do not join the globals, so lookups of global names do not
      // see them. They get no storage here.
      INTERP_ENTRY* pParam = INTERP_NewEntry(pCtx, false, EK_VARIABLE, sName, Len);
      if (pParam == nullptr) {
        return nullptr;
      }
      pParam->pType = pType;
      (pLast != nullptr ? pLast->pNext : pFunc->pParams) = pParam;
      pLast = pParam;
      pFunc->NumParams++;
      INTERP_TryChar(pCtx, ',');
    }
  }
  // Joined last, so a header that fails halfway leaves no function for lookups to find.
  INTERP_AppendGlobal(pCtx, pFunc);
  return pFunc;
}

// Names inside the body are not looked up at this stage, so it may mention functions declared
// further down.
int ParseFunctionDef(INTERP_CONTEXT* pCtx) {
  INTERP_ENTRY* pFunc = ParseFunctionHeader(pCtx);
  if (pFunc == nullptr || INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  // The three values together let the lexer resume at the brace with the right line and column.
  pFunc->pBody = pCtx->pPos;
  pFunc->BodyLine = pCtx->Line;
  pFunc->pBodyLineStart = pCtx->pLineStart;
  return SkipBody(pCtx);
}

int ParseConstantDecl(INTERP_CONTEXT* pCtx) {
  // INTERP_ParseScript has checked that this word stands at pPos.
  pCtx->pPos += 10;  // "__constant"
  const char* sName = nullptr;
  int Len = 0;
  const bool HadKeywords = INTERP_SkipKeywords(pCtx, nullptr);
  INTERP_ENTRY* pType = PeekKnownName(pCtx, &sName, &Len);
  if (pType == nullptr || (!HadKeywords && pType->Kind != EK_BASE_TYPE)) {
    INTERP_Error(pCtx, "Syntax error. Expected base type");
    return -1;
  }
  // The type must be present but is not stored in the entry, and the value is not narrowed to it.
  pCtx->pPos += Len;
  if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "Syntax error. Expected identifier");
    return -1;
  }
  // INTERP_AppendGlobal accepts a repeated name silently and lookups keep finding the older entry,
  // so the clash has to be caught here.
  if (INTERP_Lookup(pCtx, sName, Len) != nullptr) {
    INTERP_Error(pCtx, "Duplicate declaration of identifier");
    return -1;
  }
  if (INTERP_Expect(pCtx, '=') != 0) {
    return -1;
  }
  INTERP_ENTRY* pString = nullptr;
  I64 Value = 0;
  if (INTERP_EvalExpr(pCtx, false, &pString, &Value, 0) != 0) {
    INTERP_Error(pCtx, "Syntax error when parsing value of variable/constant definition");
    return -1;
  }
  if (INTERP_Expect(pCtx, ';') != 0) {
    return -1;
  }
  // Created after its value is evaluated, so a constant cannot refer to itself.
  INTERP_ENTRY* pConst = INTERP_NewEntry(pCtx, false, EK_CONSTANT, sName, Len);
  if (pConst == nullptr) {
    return -1;
  }
  pConst->Value = Value;
  INTERP_AppendGlobal(pCtx, pConst);
  return 0;
}

// A top-level text with a ";" ahead and no "(" before it declares a global variable.
bool IsGlobalVariableAhead(const char* p) {
  // "int a; int f(int b) {}" has its semicolon first and starts with a variable; "int f() { return
  // 1; }" has the parenthesis first. Text without a semicolon, such as a final "void f() {}",
  // counts as a function.
  const char* pSemicolon = std::strchr(p, ';');
  if (pSemicolon == nullptr) {
    return false;
  }
  const void* pParen = std::memchr(p, '(', size_t(pSemicolon - p));
  return pParen == nullptr;
}

int ParseGlobalVariable(INTERP_CONTEXT* pCtx) {
  INTERP_SkipKeywords(pCtx, nullptr);
  const char* sName = nullptr;
  int Len = 0;
  INTERP_ENTRY* pType = PeekKnownName(pCtx, &sName, &Len);
  // A known name that is no base type is passed over and the rest read as a function definition.
  // Unknown or missing names go on to INTERP_ParseVariableDecl, which reports them.
  if (pType != nullptr && pType->Kind != EK_BASE_TYPE) {
    pCtx->pPos += Len;
    return ParseFunctionDef(pCtx);
  }
  return INTERP_ParseVariableDecl(pCtx, false);
}

}  // namespace

// Keywords are global entries found by lookup. *pIsApi is only ever set to true, so the caller
// must initialise it; null is accepted. The words leave no mark on the type: "unsigned int" yields
// the same entry as "int".
bool INTERP_SkipKeywords(INTERP_CONTEXT* pCtx, bool* pIsApi) {
  bool Any = false;
  const char* sName = nullptr;
  int Len = 0;
  for (INTERP_ENTRY* p; IsKeywordKind(p = PeekKnownName(pCtx, &sName, &Len));) {
    if (p->Kind == EK_API_ATTR && pIsApi != nullptr) {
      *pIsApi = true;
    }
    pCtx->pPos += Len;
    Any = true;
  }
  return Any;
}

// Expects the element type: an array's own entry has Size 0, since Size is filled in for base
// types only.
int INTERP_GetElementSize(const INTERP_ENTRY* pType) {
  return pType == nullptr ? 0 : pType->Kind == EK_POINTER ? 8 : pType->Size;
}

// Takes no initializer and skips no keywords. The variable is listed only once its storage exists;
// heap space taken before a failure is not returned.
int INTERP_ParseVariableDecl(INTERP_CONTEXT* pCtx, bool IsLocal) {
  INTERP_ENTRY* pType = ReadBaseType(pCtx);
  if (pType == nullptr) {
    return -1;
  }
  // A pointer is held in 8 bytes, whatever it points to.
  if (INTERP_TryChar(pCtx, '*') && (pType = MakePointerType(pCtx, IsLocal, pType)) == nullptr) {
    return -1;
  }
  const char* sName = nullptr;
  int Len = 0;
  if (!INTERP_ReadIdent(pCtx, &sName, &Len)) {
    INTERP_Error(pCtx, "expected an identifier");
    return -1;
  }
  I64 Count = 1;
  bool IsArray = false;
  if (INTERP_TryChar(pCtx, '[')) {
    if (INTERP_ReadInteger(pCtx, &Count) != 0 || INTERP_Expect(pCtx, ']') != 0) {
      return -1;
    }
    // Checked before the cast to I32 and the multiplication, whose largest product is 1000000 * 8.
    // Whether that much is free is left to the allocator.
    if (Count < 1 || Count > SCRIPT_HEAP_SIZE) {
      INTERP_Error(pCtx, "invalid array size");
      return -1;
    }
    IsArray = true;
  }
  if (INTERP_Expect(pCtx, ';') != 0) {
    return -1;
  }
  INTERP_ENTRY* pVar = INTERP_NewEntry(pCtx, IsLocal, EK_VARIABLE, sName, Len);
  if (pVar == nullptr) {
    return -1;
  }
  if (IsArray) {
    INTERP_ENTRY* pArray = INTERP_NewEntry(pCtx, IsLocal, EK_ARRAY, "", 0);
    if (pArray == nullptr) {
      return -1;
    }
    pArray->pType = pType;
    pArray->Count = I32(Count);
    pVar->pType = pArray;
  } else {
    pVar->pType = pType;
  }
  // "U16 a[5]" asks for 2 * 5 = 10 bytes, which the allocator rounds up to 16.
  const size_t Bytes = size_t(INTERP_GetElementSize(pType)) * size_t(Count);
  pVar->pStorage = IsLocal ? INTERP_AllocScoped(pCtx, Bytes) : INTERP_AllocPermanent(pCtx, Bytes);
  if (pVar->pStorage == nullptr) {
    return -1;
  }
  if (IsLocal) {
    INTERP_AppendLocal(pCtx, pVar);
  } else {
    INTERP_AppendGlobal(pCtx, pVar);
  }
  return 0;
}

// pHeap must hold SCRIPT_HEAP_SIZE bytes and arrive zeroed: ErrorFlag, the list heads and the
// attribute links' pNext are not set here but are read later.
INTERP_CONTEXT* INTERP_Create(U8* pHeap, const char* sText, INTERP_ERROR_FUNC pfOnError, void* pErrorUser) {
  if (pHeap == nullptr || sText == nullptr) {
    return nullptr;
  }
  auto* pCtx = reinterpret_cast<INTERP_CONTEXT*>(pHeap);
  pCtx->pPermEnd = pHeap + ContextSize();
  pCtx->pHeapEnd = pHeap + SCRIPT_HEAP_SIZE;
  pCtx->pScopedEnd = pCtx->pHeapEnd;
  pCtx->pTextStart = sText;
  pCtx->pPos = sText;
  pCtx->Line = 1;
  pCtx->ErrorColumn = -1;
  pCtx->pfOnError = pfOnError;
  pCtx->pErrorUser = pErrorUser;
  // Must come before the first AddPredefined. Entries added earlier would be missing from the
  // index, and INTERP_Lookup would take the empty slot as proof that they do not exist.
  pCtx->paGlobalIndex =
      reinterpret_cast<INTERP_ENTRY**>(INTERP_AllocPermanent(pCtx, sizeof(INTERP_ENTRY*) * INTERP_GLOBAL_INDEX_SIZE));

  static const struct {
    const char* sName;
    I64 Value;
  } Keywords[] = {{"volatile", 1}, {"static", 5}, {"const", 2}, {"signed", 3}, {"unsigned", 4}};
  for (const auto& K : Keywords) {
    INTERP_ENTRY* p = AddPredefined(pCtx, EK_KEYWORD, K.sName, K.Value);
    if (K.Value == 2) {
      pCtx->pConstKeyword = p;
    }
  }
  AddPredefined(pCtx, EK_API_ATTR, "__api__", 0);
  static const struct {
    const char* sName;
    int Size;
  } BaseTypes[] = {{"char", 1}, {"int", 4}, {"__int64", 8}, {"__int32", 4}, {"__int16", 2}, {"__int8", 1},
                   {"I64", 8},  {"I32", 4}, {"I16", 2},     {"I8", 1},      {"U64", 8},     {"U32", 4},
                   {"U16", 2},  {"U8", 1},  {"void", 0},    {"__const_char", 1}};
  for (const auto& B : BaseTypes) {
    // Overwritten in each round, so the last row is the one that stays: "__const_char" must remain
    // at the end of the table.
    pCtx->pConstChar = AddPredefined(pCtx, EK_BASE_TYPE, B.sName, B.Size);
  }
  auto* pLink = reinterpret_cast<INTERP_ATTR_LINK*>(INTERP_AllocPermanent(pCtx, sizeof(INTERP_ATTR_LINK)));
  if (pLink != nullptr && pCtx->pConstChar != nullptr) {
    pLink->pKeyword = pCtx->pConstKeyword;
    pCtx->pConstChar->pAttributes = pLink;
  }
  return pCtx;
}

int INTERP_AddConstant(INTERP_CONTEXT* pCtx, const char* sName, I64 Value) {
  // Checks the room beforehand, because a failed allocation would set the error flag and block the
  // whole context. The 16 covers the terminator and up to 7 bytes of rounding each for struct and
  // block. A repeated name still returns 0, though lookups keep finding the first entry.
  const size_t Need = sizeof(INTERP_ENTRY) + std::strlen(sName) + 16;
  if (INTERP_Refuses(pCtx) || size_t(pCtx->pScopedEnd - pCtx->pPermEnd) < Need) {
    return -1;
  }
  return AddPredefined(pCtx, EK_CONSTANT, sName, Value) != nullptr ? 0 : -1;
}

// Lends the lexer to the prototype, with lines counted from 1, then puts the script position back
// on success and failure alike. Names are copied, so the prototype text is not needed afterwards.
int INTERP_RegisterApiFunction(INTERP_CONTEXT* pCtx, const char* sPrototype, INTERP_HANDLER pfHandler, int Tag) {
  if (INTERP_Refuses(pCtx) || sPrototype == nullptr) {
    return -1;
  }
  const INTERP_LEX_POS Saved = INTERP_SavePos(pCtx);
  pCtx->pPos = sPrototype;
  pCtx->pLineStart = nullptr;
  pCtx->Line = 1;
  INTERP_ENTRY* pFunc = ParseFunctionHeader(pCtx);
  const int Result = (pFunc != nullptr && INTERP_Expect(pCtx, ';') == 0) ? 0 : -1;
  // A parsed header is already among the globals, so it gets its handler even when the ";" is
  // missing.
  if (pFunc != nullptr) {
    pFunc->pfHandler = pfHandler;
    pFunc->HandlerTag = Tag;
  }
  INTERP_RestorePos(pCtx, Saved);
  return Result;
}

int INTERP_ParseScript(INTERP_CONTEXT* pCtx) {
  while (!INTERP_Refuses(pCtx)) {
    if (INTERP_SkipSpace(pCtx) != 0 || *pCtx->pPos == 0) {
      break;
    }
    const char* sName = nullptr;
    int Len = 0;
    int Result = 0;
    // The length test keeps longer names that begin with "__constant" out of this branch.
    if (INTERP_PeekIdent(pCtx, &sName, &Len) && Len == 10 && std::strncmp(sName, "__constant", 10) == 0) {
      Result = ParseConstantDecl(pCtx);
    } else if (IsGlobalVariableAhead(pCtx->pPos)) {
      Result = ParseGlobalVariable(pCtx);
    } else {
      Result = ParseFunctionDef(pCtx);
    }
    if (Result != 0) {
      break;
    }
  }
  // The flags decide the result, so an abort gives -1 as well, while an empty text gives 0.
  return INTERP_Refuses(pCtx) ? -1 : 0;
}
