#pragma once
// The project-script interpreter's data model and lexer. Everything a loaded script
// creates lives in one block of memory, the script heap, handed in by the host: the
// context at its start, then the permanent end growing upward (declarations, global
// storage, string literals) and the scoped end growing downward from the heap's end
// (parameters and locals of the calls in progress). Nothing is freed except by giving
// a call's scoped part back; the host drops the whole heap at the next load.
//
// The lexer works on the script text directly; there are no token objects.

#include "base/Types.h"

#include <cstddef>

// Size of the heap of one loaded script.
constexpr int SCRIPT_HEAP_SIZE = 1000000;
// Bound on nested calls between script functions; a deeper call is an error.
constexpr int INTERP_MAX_CALL_DEPTH = 200;
// Bound on nested statements and expressions within the running calls together.
constexpr int INTERP_MAX_NEST_DEPTH = 4000;
// Slots of a call's argument block, and so the most parameters a function may declare.
constexpr int INTERP_MAX_ARGS = 32;
// The most arguments a built-in function is called with.
constexpr int INTERP_MAX_BUILTIN_ARGS = 8;
constexpr int INTERP_ERROR_MSG_SIZE = 512;
// Slots of the index of global names (a power of two).
constexpr int INTERP_GLOBAL_INDEX_SIZE = 4096;
// Statements executed between two calls of the busy callback (a power of two); the
// callback also follows every built-in call.
constexpr U64 INTERP_BUSY_INTERVAL = 256;

enum INTERP_ENTRY_KINDS {
  EK_BASE_TYPE = 0,
  EK_CONSTANT = 4,
  EK_POINTER = 6,
  EK_FUNCTION = 7,
  EK_KEYWORD = 8,
  EK_API_ATTR = 9,
  EK_RETURN_TYPE = 10,
  EK_VARIABLE = 11,
  EK_ARRAY = 12,
};

struct INTERP_ENTRY;
struct INTERP_CONTEXT;

// Handler of a built-in function: the tag given at registration and the arguments.
typedef I64 (*INTERP_HANDLER)(int Tag, const I64* paArgs, int NumArgs);
// The host's error callback: message, line (from 1) and column.
typedef void (*INTERP_ERROR_FUNC)(void* pUser, const char* sMsg, int Line, int Column);
// The host's busy callback, called now and then while a function runs (see
// INTERP_BUSY_INTERVAL): the host may keep the application responsive meanwhile, or set
// the abort flag to stop the function.
typedef void (*INTERP_BUSY_FUNC)(void* pUser, INTERP_CONTEXT* pCtx);

struct INTERP_ATTR_LINK {
  INTERP_ATTR_LINK* pNext;
  INTERP_ENTRY* pKeyword;
};

struct INTERP_ENTRY {
  INTERP_ENTRY* pNext;
  INTERP_ATTR_LINK* pAttributes;
  const char* sName;  // "" for anonymous entries
  I32 Kind;
  I32 Size;           // base types
  I64 Value;          // constants and keywords
  INTERP_ENTRY* pType;  // variables, pointers, arrays, return types, functions
  U8* pStorage;       // variables
  I32 Count;          // arrays
  I32 NumParams;      // functions
  INTERP_ENTRY* pParams;  // functions: parameter entries linked by pNext
  const char* pBody;      // script functions: position of the body's "{"
  I32 BodyLine;
  const char* pBodyLineStart;
  INTERP_HANDLER pfHandler;  // built-in functions
  I32 HandlerTag;
};

struct INTERP_CONTEXT {
  U8* pPermEnd;
  U8* pScopedEnd;
  U8* pHeapEnd;
  // Lexer state.
  const char* pTextStart;
  const char* pPos;
  const char* pLineStart;  // last line feed passed; null on the first line
  I32 Line;
  I32 ErrorColumn;
  I32 ErrorFlag;
  volatile I32 AbortFlag;
  char acErrorMsg[INTERP_ERROR_MSG_SIZE];
  INTERP_ERROR_FUNC pfOnError;
  void* pErrorUser;
  INTERP_ENTRY* pGlobalFirst;
  INTERP_ENTRY* pGlobalLast;
  INTERP_ENTRY* pLocalFirst;
  INTERP_ENTRY* pLocalLast;
  INTERP_ENTRY* pConstChar;
  INTERP_ENTRY* pConstKeyword;
  I32 CallDepth;
  I32 NestDepth;
  U64 StatementCount;  // statements executed since the context was made
  U64 CommandCount;    // built-in functions called since the context was made
  INTERP_BUSY_FUNC pfOnBusy;
  void* pBusyUser;
  INTERP_ENTRY* pRunningFunc;  // the innermost script function running; null when none
  I32 IsAbortRefused;  // a step was refused for the abort flag: the stop kept code from running
  INTERP_ENTRY* pLiteralFirst;  // string literals made so far, by their place in the text
  INTERP_ENTRY** paGlobalIndex;  // first global entry of each name, by hash (open addressing)
};

// Heap allocation: null, and the error "out of memory", when the gap is too small.
U8* INTERP_AllocPermanent(INTERP_CONTEXT* pCtx, size_t NumBytes);
U8* INTERP_AllocScoped(INTERP_CONTEXT* pCtx, size_t NumBytes);
// A new zeroed entry (permanent or scoped), with a copy of the name.
INTERP_ENTRY* INTERP_NewEntry(INTERP_CONTEXT* pCtx, bool IsScoped, int Kind, const char* sName, int NameLen);
void INTERP_AppendGlobal(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pEntry);
void INTERP_AppendLocal(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pEntry);

// Records the message, sets the error flag and calls the host's callback. printf-style.
void INTERP_Error(INTERP_CONTEXT* pCtx, const char* sFormat, ...);
// The same for a message with one name in it, the name cut to 255 characters.
void INTERP_ErrorName(INTERP_CONTEXT* pCtx, const char* sFormat, const char* sName, int Len);
// Column of the current position: bytes from the last line feed; 0 on the first line.
int INTERP_GetColumn(const INTERP_CONTEXT* pCtx);
// True when the context refuses work (error or abort flag).
inline bool INTERP_Refuses(const INTERP_CONTEXT* pCtx) { return pCtx->ErrorFlag != 0 || pCtx->AbortFlag != 0; }
// The same for a step about to run, noting a refusal for the abort flag.
inline bool INTERP_RefusesStep(INTERP_CONTEXT* pCtx) {
  if (pCtx->ErrorFlag == 0 && pCtx->AbortFlag != 0) {
    pCtx->IsAbortRefused = 1;
  }
  return INTERP_Refuses(pCtx);
}

// Lookup: locals first, then globals; exact names; the first entry found wins.
INTERP_ENTRY* INTERP_Lookup(INTERP_CONTEXT* pCtx, const char* sName, int Len);
// The same, reporting "unknown identifier" when the name is not found.
INTERP_ENTRY* INTERP_LookupKnown(INTERP_CONTEXT* pCtx, const char* sName, int Len);

// Lexer primitives. Each begins by skipping white space and comments.
// Skips white space and comments; returns the error flag.
int INTERP_SkipSpace(INTERP_CONTEXT* pCtx);
// Consumes the character or reports "Expected a '%c'"; 0 or -1.
int INTERP_Expect(INTERP_CONTEXT* pCtx, char c);
// True (and consumed) when the next character is c.
bool INTERP_TryChar(INTERP_CONTEXT* pCtx, char c);
// True (and consumed) when the keyword stands next as a whole word.
bool INTERP_MatchKeyword(INTERP_CONTEXT* pCtx, const char* sKeyword);
// An identifier: its start and length (not consumed when Consume is false); false when none.
bool INTERP_PeekIdent(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen);
bool INTERP_ReadIdent(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen);
// An integer literal, optionally negative; "expected an integer value" when none.
int INTERP_ReadInteger(INTERP_CONTEXT* pCtx, I64* pValue);
// A string literal; its characters between the quotes as they stand in the text (escapes
// not yet decoded). A backslash takes the next character with it, so \" does not close
// the literal. "illegal character in string".
int INTERP_ReadString(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen);
// Decodes the escapes of a literal's characters into pDest (room for Len bytes): \" is a
// double quote and \\ a backslash. Any other backslash is an ordinary character, so
// Windows paths such as "C:\temp\new.elf" keep their backslashes. Returns the length.
int INTERP_DecodeString(const char* pChars, int Len, char* pDest);
bool INTERP_IsIdentStart(char c);
bool INTERP_IsIdentChar(char c);
bool INTERP_AtEnd(INTERP_CONTEXT* pCtx);

// Operator tables.
enum INTERP_OP_TABLES { OPS_BINARY, OPS_UNARY, OPS_ASSIGN };
struct INTERP_OP {
  const char* sText;
  I32 Precedence;  // binary operators: a higher number binds tighter
};
// Index of the operator of the table that stands at the position (consumed when
// Consume is set), or -1.
int INTERP_MatchOp(INTERP_CONTEXT* pCtx, int Table, bool Consume);
const INTERP_OP& INTERP_GetOp(int Table, int Index);
// Applies a binary operator, given by its text's table index, to two values. Division
// by zero and the overflowing division are reported (run mode) and give -1.
int INTERP_ApplyBinary(INTERP_CONTEXT* pCtx, int OpIndex, I64 Left, I64 Right, bool IsRun, I64* pResult);
// Index of a binary operator by its text (compound assignments); -1 when none.
int INTERP_FindBinaryOp(const char* sText, int Len);

// Position save and restore.
struct INTERP_LEX_POS {
  const char* pPos;
  const char* pLineStart;
  I32 Line;
};
INTERP_LEX_POS INTERP_SavePos(const INTERP_CONTEXT* pCtx);
void INTERP_RestorePos(INTERP_CONTEXT* pCtx, const INTERP_LEX_POS& Pos);
