/*
 * Manages the script heap and reads the script text in place: allocation from both heap ends,
 * entry lists with name lookup, error reporting, token reading and operator arithmetic. The state
 * lives in the INTERP_CONTEXT that the callers pass along. Reading moves pPos forward and keeps
 * Line and pLineStart in step, so that errors can name their place. Identifiers and string
 * literals are returned as a pointer and length into the text, without a terminator. An error sets
 * a flag that nothing here clears, so later steps that test it fail too.
 */
#include "commands/ScriptLexer.h"

#include "base/FormatEngine.h"

#include <cstdarg>
#include <cstring>
#include <limits>

namespace {

constexpr size_t HEAP_ALIGN = 8;

// Adds 7 and clears the low three bits: 5 becomes 8, 8 stays 8, 9 becomes 16. The mask works
// because HEAP_ALIGN is a power of two.
size_t AlignUp(size_t n) { return (n + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1); }

// Binary operators in scan order. The levels are C's: multiplicative above additive
// above shifts above relations above equality above &, ^, |, && and ||; operators of one
// level group to the left.
const INTERP_OP BinaryOps[] = {
    {">=", 14}, {"<=", 14}, {"&&", 6}, {"||", 5}, {"==", 12}, {"!=", 12}, {"<<", 16}, {">>", 16}, {"*", 20},
    {"/", 20},  {"+", 18},  {"-", 18}, {">", 14}, {"<", 14},  {"&", 10},  {"|", 8},   {"^", 9},
};
const INTERP_OP UnaryOps[] = {{"++", 0}, {"--", 0}, {"!", 0}, {"~", 0}, {"-", 0}, {"+", 0}};
const INTERP_OP AssignOps[] = {{"+=", 0}, {"-=", 0}, {"*=", 0}, {"/=", 0}, {"&=", 0},
                               {"|=", 0}, {"^=", 0}, {"<<=", 0}, {">>=", 0}, {"=", 0}};

struct OP_TABLE {
  const INTERP_OP* paOps;
  int Count;
};
// Indexed by INTERP_OP_TABLES, so the rows must keep the order of that enum.
const OP_TABLE OpTables[] = {
    {BinaryOps, int(sizeof(BinaryOps) / sizeof(BinaryOps[0]))},
    {UnaryOps, int(sizeof(UnaryOps) / sizeof(UnaryOps[0]))},
    {AssignOps, int(sizeof(AssignOps) / sizeof(AssignOps[0]))},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void PassChar(INTERP_CONTEXT* pCtx) {
  if (*pCtx->pPos == '\n') {
    pCtx->Line++;
    // Points at the line feed itself, which gives the first character of the next line column 1.
    pCtx->pLineStart = pCtx->pPos;
  }
  pCtx->pPos++;
}

}  // namespace

// Both allocators draw on the one gap between pPermEnd and pScopedEnd. On failure neither pointer
// moves. The bytes are handed out uncleared.
U8* INTERP_AllocPermanent(INTERP_CONTEXT* pCtx, size_t NumBytes) {
  const size_t Size = AlignUp(NumBytes);
  if (size_t(pCtx->pScopedEnd - pCtx->pPermEnd) < Size) {
    INTERP_Error(pCtx, "out of memory");
    return nullptr;
  }
  U8* p = pCtx->pPermEnd;
  pCtx->pPermEnd += Size;
  return p;
}

U8* INTERP_AllocScoped(INTERP_CONTEXT* pCtx, size_t NumBytes) {
  const size_t Size = AlignUp(NumBytes);
  if (size_t(pCtx->pScopedEnd - pCtx->pPermEnd) < Size) {
    INTERP_Error(pCtx, "out of memory");
    return nullptr;
  }
  // Setting pScopedEnd back to an earlier value gives back everything allocated here since then.
  pCtx->pScopedEnd -= Size;
  return pCtx->pScopedEnd;
}

// The name is copied right behind the rounded-up struct in the same block, so both share one
// lifetime. sName needs no terminator.
INTERP_ENTRY* INTERP_NewEntry(INTERP_CONTEXT* pCtx, bool IsScoped, int Kind, const char* sName, int NameLen) {
  const size_t Bytes = AlignUp(sizeof(INTERP_ENTRY)) + size_t(NameLen) + 1;
  U8* p = IsScoped ? INTERP_AllocScoped(pCtx, Bytes) : INTERP_AllocPermanent(pCtx, Bytes);
  if (p == nullptr) {
    return nullptr;
  }
  // The allocators do not clear memory and scoped space can be used again, so fields left unset
  // would otherwise hold old bytes.
  std::memset(p, 0, AlignUp(sizeof(INTERP_ENTRY)));
  auto* pEntry = reinterpret_cast<INTERP_ENTRY*>(p);
  char* pName = reinterpret_cast<char*>(p + AlignUp(sizeof(INTERP_ENTRY)));
  if (NameLen > 0) {
    std::memcpy(pName, sName, size_t(NameLen));
  }
  pName[NameLen] = 0;
  pEntry->sName = pName;
  pEntry->Kind = Kind;
  return pEntry;
}

namespace {

// FNV-1a; the U32 product is meant to wrap.
U32 HashName(const char* sName, int Len) {
  U32 h = 2166136261u;
  for (int i = 0; i < Len; i++) {
    h = (h ^ U8(sName[i])) * 16777619u;
  }
  return h;
}

// The second test rejects longer names: a search for "ab" must not find "abc".
bool NameEquals(const INTERP_ENTRY* p, const char* sName, int Len) {
  return std::strncmp(p->sName, sName, size_t(Len)) == 0 && p->sName[Len] == 0;
}

// The slot of a name in the index: the slot holding its entry or the empty slot where it
// belongs; null when the index is missing or full.
INTERP_ENTRY** FindIndexSlot(INTERP_CONTEXT* pCtx, const char* sName, int Len) {
  if (pCtx->paGlobalIndex == nullptr) {
    return nullptr;
  }
  const U32 Mask = INTERP_GLOBAL_INDEX_SIZE - 1;
  U32 i = HashName(sName, Len) & Mask;
  // Linear probing, wrapping from slot 4095 to 0 through the mask. An empty slot ends the search,
  // so an occupied one must not be cleared: names placed behind it would be lost.
  for (int n = 0; n < INTERP_GLOBAL_INDEX_SIZE; n++, i = (i + 1) & Mask) {
    INTERP_ENTRY** pp = &pCtx->paGlobalIndex[i];
    if (*pp == nullptr || NameEquals(*pp, sName, Len)) {
      return pp;
    }
  }
  return nullptr;
}

}  // namespace

// The list takes the entry even if it is anonymous, repeats a name or finds the index full; in the
// last case INTERP_Lookup still finds it through the list.
void INTERP_AppendGlobal(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pEntry) {
  if (pEntry->sName[0] != 0) {
    // The first entry of a name is the one lookups find.
    INTERP_ENTRY** pp = FindIndexSlot(pCtx, pEntry->sName, int(std::strlen(pEntry->sName)));
    if (pp != nullptr && *pp == nullptr) {
      *pp = pEntry;
    }
  }
  pEntry->pNext = nullptr;
  if (pCtx->pGlobalLast != nullptr) {
    pCtx->pGlobalLast->pNext = pEntry;
  } else {
    pCtx->pGlobalFirst = pEntry;
  }
  pCtx->pGlobalLast = pEntry;
}

void INTERP_AppendLocal(INTERP_CONTEXT* pCtx, INTERP_ENTRY* pEntry) {
  pEntry->pNext = nullptr;
  if (pCtx->pLocalLast != nullptr) {
    pCtx->pLocalLast->pNext = pEntry;
  } else {
    pCtx->pLocalFirst = pEntry;
  }
  pCtx->pLocalLast = pEntry;
}

int INTERP_GetColumn(const INTERP_CONTEXT* pCtx) {
  return pCtx->pLineStart != nullptr ? int(pCtx->pPos - pCtx->pLineStart) : 0;
}

// A later error overwrites the stored message and column, while the callback receives each one.
// The place reported is pPos at the time of the call.
void INTERP_Error(INTERP_CONTEXT* pCtx, const char* sFormat, ...) {
  va_list Args;
  va_start(Args, sFormat);
  FormatToBufferV(pCtx->acErrorMsg, INTERP_ERROR_MSG_SIZE, sFormat, Args);
  va_end(Args);
  pCtx->ErrorFlag = 1;
  pCtx->ErrorColumn = INTERP_GetColumn(pCtx);
  if (pCtx->pfOnError != nullptr) {
    pCtx->pfOnError(pCtx->pErrorUser, pCtx->acErrorMsg, pCtx->Line, pCtx->ErrorColumn);
  }
}

void INTERP_ErrorName(INTERP_CONTEXT* pCtx, const char* sFormat, const char* sName, int Len) {
  char acName[256];
  const int n = Len < 255 ? Len : 255;
  std::memcpy(acName, sName, size_t(n));
  acName[n] = 0;
  INTERP_Error(pCtx, sFormat, acName);
}

INTERP_ENTRY* INTERP_Lookup(INTERP_CONTEXT* pCtx, const char* sName, int Len) {
  for (INTERP_ENTRY* p = pCtx->pLocalFirst; p != nullptr; p = p->pNext) {
    if (NameEquals(p, sName, Len)) {
      return p;
    }
  }
  // An empty slot settles that the name is unknown. The list is walked only when the index is
  // missing, or is full without holding the name.
  if (INTERP_ENTRY** pp = FindIndexSlot(pCtx, sName, Len)) {
    return *pp;
  }
  for (INTERP_ENTRY* p = pCtx->pGlobalFirst; p != nullptr; p = p->pNext) {
    if (NameEquals(p, sName, Len)) {
      return p;
    }
  }
  return nullptr;
}

INTERP_ENTRY* INTERP_LookupKnown(INTERP_CONTEXT* pCtx, const char* sName, int Len) {
  INTERP_ENTRY* pEntry = INTERP_Lookup(pCtx, sName, Len);
  if (pEntry == nullptr) {
    INTERP_ErrorName(pCtx, "unknown identifier \"%s\"", sName, Len);
  }
  return pEntry;
}

bool INTERP_IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// A dot continues a name, so "a.b" is one identifier.
bool INTERP_IsIdentChar(char c) { return INTERP_IsIdentStart(c) || IsDigit(c) || c == '.'; }

// Returns the flag as it stands, so an error from an earlier call shows here as well.
int INTERP_SkipSpace(INTERP_CONTEXT* pCtx) {
  for (;;) {
    const char* p = pCtx->pPos;
    if (IsSpace(*p)) {
      PassChar(pCtx);
    } else if (p[0] == '/' && p[1] == '/') {
      // Stops before the line feed, which the next round passes to PassChar so that the line is
      // counted.
      while (*pCtx->pPos != 0 && *pCtx->pPos != '\n') {
        pCtx->pPos++;
      }
    } else if (p[0] == '/' && p[1] == '*') {
      pCtx->pPos += 2;
      while (*pCtx->pPos != 0 && !(pCtx->pPos[0] == '*' && pCtx->pPos[1] == '/')) {
        PassChar(pCtx);
      }
      if (*pCtx->pPos == 0) {
        INTERP_Error(pCtx, "C-comment has not been closed properly");
        return pCtx->ErrorFlag;
      }
      pCtx->pPos += 2;
    } else {
      return pCtx->ErrorFlag;
    }
  }
}

bool INTERP_AtEnd(INTERP_CONTEXT* pCtx) {
  INTERP_SkipSpace(pCtx);
  return *pCtx->pPos == 0;
}

int INTERP_Expect(INTERP_CONTEXT* pCtx, char c) {
  if (INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  if (*pCtx->pPos != c) {
    INTERP_Error(pCtx, "Expected a '%c'", c);
    return -1;
  }
  pCtx->pPos++;
  return 0;
}

bool INTERP_TryChar(INTERP_CONTEXT* pCtx, char c) {
  INTERP_SkipSpace(pCtx);
  // Without the test for 0, a match at the end of the text would step past the terminator.
  if (*pCtx->pPos == c && c != 0) {
    pCtx->pPos++;
    return true;
  }
  return false;
}

bool INTERP_MatchKeyword(INTERP_CONTEXT* pCtx, const char* sKeyword) {
  INTERP_SkipSpace(pCtx);
  const size_t Len = std::strlen(sKeyword);
  // The match must not run on into a longer name: "void" is refused in "voided" and "void.x".
  if (std::strncmp(pCtx->pPos, sKeyword, Len) != 0 || INTERP_IsIdentChar(pCtx->pPos[Len])) {
    return false;
  }
  pCtx->pPos += Len;
  return true;
}

bool INTERP_PeekIdent(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen) {
  INTERP_SkipSpace(pCtx);
  const char* p = pCtx->pPos;
  if (!INTERP_IsIdentStart(*p)) {
    return false;
  }
  const char* pEnd = p + 1;
  while (INTERP_IsIdentChar(*pEnd)) {
    pEnd++;
  }
  *ppStart = p;
  *pLen = int(pEnd - p);
  return true;
}

bool INTERP_ReadIdent(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen) {
  if (!INTERP_PeekIdent(pCtx, ppStart, pLen)) {
    return false;
  }
  pCtx->pPos += *pLen;
  return true;
}

// Digits gather in a U64, where overflow wraps: 0xFFFFFFFFFFFFFFFF gives -1. The minus sign must
// touch the digits. *pValue is written only on success.
int INTERP_ReadInteger(INTERP_CONTEXT* pCtx, I64* pValue) {
  if (INTERP_SkipSpace(pCtx) != 0) {
    return -1;
  }
  const char* p = pCtx->pPos;
  const bool IsNegative = (*p == '-');
  if (IsNegative) {
    p++;
  }
  U64 Value = 0;
  // Without a hex digit behind it, "0x" reads as the number 0 and pPos stays at the x.
  if (p[0] == '0' && p[1] == 'x' && HexDigitValue(p[2]) >= 0) {
    p += 2;
    for (int d; (d = HexDigitValue(*p)) >= 0; p++) {
      Value = (Value << 4) | U64(d);
    }
  } else if (IsDigit(*p)) {
    for (; IsDigit(*p); p++) {
      Value = Value * 10 + U64(*p - '0');
    }
  } else {
    INTERP_Error(pCtx, "expected an integer value");
    return -1;
  }
  pCtx->pPos = p;
  *pValue = I64(IsNegative ? U64(0) - Value : Value);
  return 0;
}

int INTERP_ReadString(INTERP_CONTEXT* pCtx, const char** ppStart, int* pLen) {
  if (INTERP_Expect(pCtx, '"') != 0) {
    return -1;
  }
  const char* pStart = pCtx->pPos;
  const char* p = pStart;
  // A line feed ends the scan, so a literal stays on one line and Line needs no update.
  while (*p != 0 && *p != '\n' && *p != '"') {
    // A backslash takes the next character with it, so an escaped quote does not end
    // the literal.
    p += (p[0] == '\\' && p[1] != 0 && p[1] != '\n') ? 2 : 1;
  }
  if (*p != '"') {
    // Moves to where the scan stopped, so that the error column points there.
    pCtx->pPos = p;
    INTERP_Error(pCtx, "illegal character in string");
    return -1;
  }
  *ppStart = pStart;
  *pLen = int(p - pStart);
  pCtx->pPos = p + 1;
  return 0;
}

// The output gets no terminator. In C:\temp the backslash is copied, because t is neither a quote
// nor a backslash.
int INTERP_DecodeString(const char* pChars, int Len, char* pDest) {
  int n = 0;
  for (int i = 0; i < Len; i++) {
    if (pChars[i] == '\\' && i + 1 < Len && (pChars[i + 1] == '"' || pChars[i + 1] == '\\')) {
      i++;
    }
    pDest[n++] = pChars[i];
  }
  return n;
}

// The first fitting row wins, so a longer operator must stand before its own prefix: "<<" is found
// at 6 before "<" at 13.
int INTERP_MatchOp(INTERP_CONTEXT* pCtx, int Table, bool Consume) {
  INTERP_SkipSpace(pCtx);
  const OP_TABLE& T = OpTables[Table];
  for (int i = 0; i < T.Count; i++) {
    const size_t Len = std::strlen(T.paOps[i].sText);
    if (std::strncmp(pCtx->pPos, T.paOps[i].sText, Len) == 0) {
      if (Consume) {
        pCtx->pPos += Len;
      }
      return i;
    }
  }
  return -1;
}

const INTERP_OP& INTERP_GetOp(int Table, int Index) { return OpTables[Table].paOps[Index]; }

int INTERP_FindBinaryOp(const char* sText, int Len) {
  for (int i = 0; i < OpTables[OPS_BINARY].Count; i++) {
    if (int(std::strlen(BinaryOps[i].sText)) == Len && std::strncmp(BinaryOps[i].sText, sText, size_t(Len)) == 0) {
      return i;
    }
  }
  return -1;
}

int INTERP_ApplyBinary(INTERP_CONTEXT* pCtx, int OpIndex, I64 Left, I64 Right, bool IsRun, I64* pResult) {
  const U64 L = U64(Left);
  const U64 R = U64(Right);
  I64 v = 0;
  // The case numbers are positions in BinaryOps; moving a row there means renumbering here.
  // Arithmetic through U64 makes overflow wrap instead of being undefined.
  switch (OpIndex) {
    case 0: v = Left >= Right; break;
    case 1: v = Left <= Right; break;
    // Both operands are already values, so skipping the right side of && or || is up to the
    // caller.
    case 2: v = (Left != 0) && (Right != 0); break;
    case 3: v = (Left != 0) || (Right != 0); break;
    case 4: v = Left == Right; break;
    case 5: v = Left != Right; break;
    // Shifting by 64 or more is undefined in C++, so only the low six bits count: 1 << 65 gives 2.
    case 6: v = I64(L << (R & 63)); break;
    case 7: v = Left >> (R & 63); break;
    case 8: v = I64(L * R); break;
    case 9:
      // The smallest I64 divided by -1 has no I64 result. Outside run mode both cases give 0
      // without an error, since the operands need not be real values then.
      if (Right == 0 || (Left == std::numeric_limits<I64>::min() && Right == -1)) {
        if (IsRun) {
          INTERP_Error(pCtx, Right == 0 ? "division by zero" : "integer overflow in division");
          return -1;
        }
      } else {
        v = Left / Right;
      }
      break;
    case 10: v = I64(L + R); break;
    case 11: v = I64(L - R); break;
    case 12: v = Left > Right; break;
    case 13: v = Left < Right; break;
    case 14: v = I64(L & R); break;
    case 15: v = I64(L | R); break;
    case 16: v = I64(L ^ R); break;
    default: break;
  }
  *pResult = v;
  return 0;
}

INTERP_LEX_POS INTERP_SavePos(const INTERP_CONTEXT* pCtx) { return {pCtx->pPos, pCtx->pLineStart, pCtx->Line}; }

// Rewinds the reading position alone; the error flag and heap allocations stay. The three fields
// belong together, or later errors would report a wrong line or column.
void INTERP_RestorePos(INTERP_CONTEXT* pCtx, const INTERP_LEX_POS& Pos) {
  pCtx->pPos = Pos.pPos;
  pCtx->pLineStart = Pos.pLineStart;
  pCtx->Line = Pos.Line;
}
