/*
 * Scans text one character at a time, with a state variable naming the open token, and appends
 * each closed token to two parallel lists of spans and kinds. Source text goes through
 * TokenizeText, which resumes from the caller's state and hands back the new one; disassembly goes
 * through TokenizeDisasm, which sorts words by column and register lookup. The comment functions
 * run the same source scanner, so a comment marker inside a string does not count for them either.
 * The register lookup pointer is the one piece of shared state that callers can change.
 */
#include "gui/SyntaxTokenizer.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "base/TextUtils.h"
#include "gui/CoreRegisterNames.h"
#include "gui/Theme.h"
#include "target/CoreLayer.h"

namespace {

constexpr int kMaxKeywordLen = 13;
constexpr int kMaxDirectiveLen = 9;

// Feeds both the scanner's set and the list from CTOK_GetKeywords.
const char* const kKeywords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char16_t", "char32_t", "class", "compl", "const", "const_cast", "constexpr", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false",
    "final", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "not_eq", "null", "nullptr", "operator", "or", "or_eq", "override", "private", "protected",
    "public", "register", "reinterpret_cast", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "uchar", "uint", "ulong", "union", "unsigned", "ushort", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq"};

const char* const kDirectives[] = {"#include", "#define", "#undef",  "#if",   "#ifdef", "#ifndef",     "#error",
                                   "#pragma",  "#else",   "#elif",   "#endif", "#if defined", "#elif defined"};

using WORD_SET = std::unordered_set<std::string_view>;

// Built on the first call. The views point at string literals, which live as long as the program,
// so no text is copied.
const WORD_SET& KeywordSet() {
  static const WORD_SET s_Set(std::begin(kKeywords), std::end(kKeywords));
  return s_Set;
}

const WORD_SET& DirectiveSet() {
  static const WORD_SET s_Set(std::begin(kDirectives), std::end(kDirectives));
  return s_Set;
}

// While this is null, IsRegisterName asks GUI_IsCoreRegisterName instead.
CTOK_REGISTER_LOOKUP g_pfRegisterLookup = nullptr;

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// A view into the array's own bytes, so a set lookup needs no allocation; it is valid only while
// the array lives unchanged. End must not be below Start, as the difference becomes an unsigned
// length.
inline std::string_view Word(const QByteArray& a, int Start, int End) {
  return std::string_view(a.constData() + Start, static_cast<size_t>(End - Start));
}

// Collects spans and kinds; empty spans are dropped.
struct EMITTER {
  // Both lists grow together: entry i of Kinds belongs to entry i of Spans.
  CTOK_SPANS& Spans;
  CTOK_KIND_LIST& Kinds;
  void operator()(int Start, int End, int Kind) const {
    // An empty line inside a block comment ends in a call with 0 and 0: no span is added, while
    // the comment stays open for the next line.
    if (End <= Start) return;
    Spans.append({Start, End - Start});
    Kinds.append(Kind);
  }
};

// Which kind of token closed last (what the next character may follow).
enum LAST_CLOSED { LC_NONE, LC_STRING, LC_DIRECTIVE, LC_OTHER };

void TokenizeText(int Lang, const QByteArray& a, const EMITTER& Emit, I32* pState) {
  const bool HasKeywords = Lang == CTOK_LANG_C || Lang == CTOK_LANG_CPP;
  const int n = static_cast<int>(a.size());
  const char* p = a.constData();
  I32 State = *pState;
  // Only these three tokens run on into the next line; any other incoming value counts as no open
  // token.
  if (State != CTOK_ST_BLOCK_COMMENT && State != CTOK_ST_STRING && State != CTOK_ST_INCLUDE_PATH) {
    State = CTOK_ST_NONE;
  }
  // A resumed token began in an earlier line, so its span in this one starts at column 0.
  int Start = 0;
  int LastClosed = LC_NONE;
  int ClosedAt = -1;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    if (State != CTOK_ST_NONE) {
      int Closed = LC_NONE;
      switch (State) {
        case CTOK_ST_BLOCK_COMMENT:
          if (i > 0 && p[i - 1] == '*' && c == '/') {
            Emit(Start, i + 1, CTOK_COMMENT);
            State = CTOK_ST_NONE;
            LastClosed = LC_OTHER;
            ClosedAt = i;
            continue;
          }
          break;
        case CTOK_ST_LINE_COMMENT:
        case CTOK_ST_ASM_COMMENT:
          if (c == '\n') {
            Emit(Start, i + 1, CTOK_COMMENT);
            Closed = LC_OTHER;
          }
          break;
        case CTOK_ST_STRING:
          // In a string resumed from the line before, index 0 has no previous character to test
          // for a backslash.
          if (c == '"' && (i == 0 || p[i - 1] != '\\')) {
            Emit(Start, i + 1, CTOK_STRING);
            Closed = LC_STRING;
          }
          break;
        case CTOK_ST_INCLUDE_PATH:
          if (c == '>') {
            Emit(Start, i + 1, CTOK_STRING);
            Closed = LC_OTHER;
          }
          break;
        case CTOK_ST_IDENTIFIER:
          if (!IsIdentChar(c)) {
            // For CTOK_LANG_TEXT and CTOK_LANG_ASM the first test fails, so "int" is an identifier
            // there.
            const bool IsKeyword = HasKeywords && TEXT_IsTokenDelimiter(c) && i - Start <= kMaxKeywordLen &&
                                   KeywordSet().count(Word(a, Start, i)) != 0;
            Emit(Start, i, IsKeyword ? CTOK_KEYWORD : CTOK_IDENTIFIER);
            Closed = LC_OTHER;
          }
          break;
        case CTOK_ST_DIRECTIVE:
          if (!IsLetter(c) && c != '_') {
            const bool Known = i - Start <= kMaxDirectiveLen && DirectiveSet().count(Word(a, Start, i)) != 0;
            // An unknown word after "#" gets no span and so stays plain.
            if (Known) Emit(Start, i, CTOK_DIRECTIVE);
            Closed = Known ? LC_DIRECTIVE : LC_OTHER;
          }
          break;
        default:
          break;
      }
      if (Closed == LC_NONE) continue;
      State = CTOK_ST_NONE;
      LastClosed = Closed;
      ClosedAt = i;
    }
    // No open token: does this character start one?
    const char Next = i + 1 < n ? p[i + 1] : '\0';
    int NewState = CTOK_ST_NONE;
    if (c == '/' && Next == '/') {
      NewState = CTOK_ST_LINE_COMMENT;
    } else if (c == '/' && Next == '*') {
      NewState = CTOK_ST_BLOCK_COMMENT;
    } else if (c == ';' && Lang == CTOK_LANG_ASM) {
      NewState = CTOK_ST_ASM_COMMENT;
    } else if (c == '"') {
      // A double quote right after an apostrophe is taken for a character literal and opens no
      // string.
      const bool AfterQuote = i > 0 && p[i - 1] == '\'';
      // The quote that has just closed a string comes through here again and must not open
      // another.
      const bool ClosingQuote = LastClosed == LC_STRING && ClosedAt == i;
      if (!AfterQuote && !ClosingQuote) NewState = CTOK_ST_STRING;
    } else if (c == '<') {
      if (LastClosed == LC_DIRECTIVE && ClosedAt == i) NewState = CTOK_ST_INCLUDE_PATH;
    } else if (IsLetter(c) || c == '_') {
      if (i == 0 || TEXT_IsTokenDelimiter(p[i - 1])) NewState = CTOK_ST_IDENTIFIER;
    } else if (c == '#') {
      NewState = CTOK_ST_DIRECTIVE;
    }
    if (NewState == CTOK_ST_NONE) {
      LastClosed = LC_NONE;
    } else {
      State = NewState;
      Start = i;
    }
  }
  // The token still open at the end of the text.
  switch (State) {
    // The span covers the rest of the text and State is kept, so the caller's next line goes on
    // inside the comment.
    case CTOK_ST_BLOCK_COMMENT:
      Emit(Start, n, CTOK_COMMENT);
      break;
    case CTOK_ST_LINE_COMMENT:
    case CTOK_ST_ASM_COMMENT:
      Emit(Start, n, CTOK_COMMENT);
      State = CTOK_ST_NONE;
      break;
    case CTOK_ST_STRING:
    case CTOK_ST_INCLUDE_PATH:
      Emit(Start, n, CTOK_STRING);
      break;
    case CTOK_ST_IDENTIFIER:
      if (HasKeywords && KeywordSet().count(Word(a, Start, n)) != 0) Emit(Start, n, CTOK_KEYWORD);
      State = CTOK_ST_NONE;
      break;
    case CTOK_ST_DIRECTIVE:
      if (DirectiveSet().count(Word(a, Start, n)) != 0) Emit(Start, n, CTOK_DIRECTIVE);
      State = CTOK_ST_NONE;
      break;
    default:
      State = CTOK_ST_NONE;
      break;
  }
  *pState = State;
}

bool IsRegisterName(const QString& sName) {
  return g_pfRegisterLookup ? g_pfRegisterLookup(sName) : GUI_IsCoreRegisterName(sName);
}

// A word of disassembly text: a register after the mnemonic field, the
// mnemonic inside it, else a label or operand.
int ClassifyDisasmWord(const QByteArray& a, int Start, int End, int MnemonicCol, int MnemonicLen) {
  // With MnemonicCol 10 and MnemonicLen 8 the field covers columns 10 to 17: a word at 12 is a
  // mnemonic, one at 18 is looked up as a register, one at 4 is a label.
  const int FieldEnd = MnemonicCol + MnemonicLen;
  // Asked only past the field, so a mnemonic spelled like a register stays a mnemonic.
  if (Start >= FieldEnd && IsRegisterName(QString::fromLatin1(a.constData() + Start, End - Start))) {
    return CTOK_REGISTER;
  }
  if (Start >= MnemonicCol && Start < FieldEnd) return CTOK_MNEMONIC;
  return CTOK_LABEL;
}

inline bool IsImmediateChar(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'X' || c == 'x' || c == '.' ||
         c == ',' || c == '-' || c == '+';
}

// Keeps letters inside a number from starting a word: in "4B02" the B follows a 4, so nothing is
// marked.
inline bool CanPrecedeWord(char c) {
  return c == '[' || c == ' ' || c == '{' || c == ',' || c == '(' || c == '-' || c == '.' || c == '=';
}

void TokenizeDisasm(const QByteArray& a, int MnemonicCol, const EMITTER& Emit) {
  const int MnemonicLen = static_cast<int>(CORE_GetStaticInfo().MaxMnemonicLen);
  const int n = static_cast<int>(a.size());
  const char* p = a.constData();
  int State = CTOK_ST_NONE;
  int Start = 0;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    // Nothing inside the brackets is classified: "<Main+0x4>" becomes one label, its ">" included.
    if (State == CTOK_ST_SYMBOL_REF) {
      if (c == '>') {
        Emit(Start, i + 1, CTOK_LABEL);
        State = CTOK_ST_NONE;
      }
      continue;
    }
    if (State == CTOK_ST_IMMEDIATE && !IsImmediateChar(c)) {
      Emit(Start, i, CTOK_IMMEDIATE);
      State = CTOK_ST_NONE;
    } else if (State == CTOK_ST_WORD && !IsIdentChar(c)) {
      Emit(Start, i, ClassifyDisasmWord(a, Start, i, MnemonicCol, MnemonicLen));
      State = CTOK_ST_NONE;
    }
    // Past this line no token is open, and c may start one even if it has just ended another: in
    // "#1,R2" the R closes the immediate "#1," and starts the word "R2".
    if (State != CTOK_ST_NONE) continue;
    if (c == '<') {
      State = CTOK_ST_SYMBOL_REF;
    } else if (c == '#') {
      State = CTOK_ST_IMMEDIATE;
    } else if ((IsLetter(c) || c == '_') && (i == 0 || CanPrecedeWord(p[i - 1]))) {
      State = CTOK_ST_WORD;
    }
    if (State != CTOK_ST_NONE) Start = i;
  }
  if (State == CTOK_ST_SYMBOL_REF) {
    Emit(Start, n, CTOK_LABEL);
  } else if (State == CTOK_ST_IMMEDIATE) {
    Emit(Start, n, CTOK_IMMEDIATE);
  } else if (State == CTOK_ST_WORD) {
    Emit(Start, n, ClassifyDisasmWord(a, Start, n, MnemonicCol, MnemonicLen));
  }
}

// Walks left from Column - 1 over characters that pass, right from Column
// over identifier characters and those of RightExtra.
void FindAround(const QString& sLine, int Column, const char* sLeftExtra, const char* sRightExtra, int* pStart,
                int* pLength) {
  const QByteArray a = sLine.toLatin1();
  const int n = static_cast<int>(a.size());
  // strchr also finds the terminating zero of its string, so a zero character has to be turned
  // away first.
  auto Passes = [](char c, const char* sExtra) { return IsIdentChar(c) || (c && std::strchr(sExtra, c)); };
  // At column 0 the first character itself is tested, so "abc" gives start 0 and length 3. For an
  // empty line i is -1 and the left walk does not run.
  int i = std::min(std::max(Column - 1, 0), n - 1);
  while (i >= 0 && Passes(a[i], sLeftExtra)) --i;
  const int Start = i + 1;
  int End = std::max(Column, 0);
  while (End < n && Passes(a[End], sRightExtra)) ++End;
  if (pStart) *pStart = Start;
  // At column 0 of " x" Start becomes 1 while End stays 0; the length is then 0, not -1.
  if (pLength) *pLength = std::max(0, End - Start);
}

}  // namespace

// Passing null brings back the answer of GUI_IsCoreRegisterName.
void CTOK_SetRegisterLookup(CTOK_REGISTER_LOOKUP pfLookup) { g_pfRegisterLookup = pfLookup; }

void CTOK_TokenizeLine(int Lang, int MnemonicCol, const QString& sText, CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds,
                       I32* pState) {
  if (Lang == CTOK_LANG_DISASM) {
    *pState = CTOK_ST_NONE;
    CTOK_TokenizeDisasmLine(sText, MnemonicCol, Spans, Kinds, pState);
    return;
  }
  Spans.clear();
  Kinds.clear();
  // Spans count bytes of the Latin-1 copy, one per Latin-1 character, so they also serve as
  // positions in sText.
  TokenizeText(Lang, sText.toLatin1(), EMITTER{Spans, Kinds}, pState);
}

void CTOK_TokenizeDisasmLine(const QString& sText, int MnemonicCol, CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds,
                             I32* pState) {
  Spans.clear();
  Kinds.clear();
  TokenizeDisasm(sText.toLatin1(), MnemonicCol, EMITTER{Spans, Kinds});
  *pState = CTOK_ST_NONE;
}

// Relies on spans in text order without overlap. With TextLength 10 and the single span {2, 3} the
// result is {0, 2} plain, {2, 3}, {5, 5} plain.
void CTOK_FillPlainSpans(CTOK_SPANS& Spans, CTOK_KIND_LIST& Kinds, int TextLength) {
  if (Spans.isEmpty()) {
    Spans.append({0, TextLength});
    Kinds.append(CTOK_PLAIN);
    return;
  }
  CTOK_SPANS OutSpans;
  CTOK_KIND_LIST OutKinds;
  // At most one gap before each span and one after the last.
  OutSpans.reserve(Spans.size() * 2 + 1);
  OutKinds.reserve(Spans.size() * 2 + 1);
  int End = 0;
  for (qsizetype i = 0; i < Spans.size(); ++i) {
    if (Spans[i].Start > End) {
      OutSpans.append({End, Spans[i].Start - End});
      OutKinds.append(CTOK_PLAIN);
    }
    OutSpans.append(Spans[i]);
    OutKinds.append(Kinds.value(i, CTOK_PLAIN));
    End = Spans[i].Start + Spans[i].Length;
  }
  if (End < TextLength) {
    OutSpans.append({End, TextLength - End});
    OutKinds.append(CTOK_PLAIN);
  }
  Spans.swap(OutSpans);
  Kinds.swap(OutKinds);
}

QColor CTOK_GetTokenColor(int Kind) {
  // Indexed by CTOK_KINDS, so the order must match that enum. -1 selects the palette's text
  // colour, as does a kind outside the table.
  static const int s_aRoles[] = {-1,
                                 COLOR_SYNTAX_COMMENT,
                                 COLOR_SYNTAX_STRING,
                                 COLOR_SYNTAX_KEYWORD,
                                 COLOR_SYNTAX_DIRECTIVE,
                                 -1,
                                 COLOR_SYNTAX_MNEMONIC,
                                 COLOR_SYNTAX_LABEL,
                                 COLOR_SYNTAX_IMMEDIATE,
                                 COLOR_SYNTAX_REGISTER};
  const int Role = Kind >= 0 && Kind < int(std::size(s_aRoles)) ? s_aRoles[Kind] : -1;
  return Role < 0 ? QApplication::palette().color(QPalette::Text) : GUI_GetColor(Role);
}

const QStringList& CTOK_GetKeywords() {
  static const QStringList s_List = [] {
    QStringList l;
    for (const char* s : kKeywords) l << QLatin1String(s);
    return l;
  }();
  return s_List;
}

const QStringList& CTOK_GetDirectives() {
  static const QStringList s_List = [] {
    QStringList l;
    for (const char* s : kDirectives) l << QLatin1String(s);
    return l;
  }();
  return s_List;
}

// The whole text is scanned as one line: a "//" comment ends with its line feed, which belongs to
// the span.
CTOK_SPANS CTOK_GetCommentSpans(const QString& sText) {
  CTOK_SPANS Spans;
  CTOK_KIND_LIST Kinds;
  I32 State = CTOK_ST_NONE;
  CTOK_TokenizeLine(CTOK_LANG_TEXT, 0, sText, Spans, Kinds, &State);
  CTOK_SPANS Comments;
  for (qsizetype i = 0; i < Spans.size(); ++i) {
    if (Kinds[i] == CTOK_COMMENT) Comments.append(Spans[i]);
  }
  return Comments;
}

// One character replaces one character, so a position found in the masked text also holds in the
// original.
void CTOK_MaskComments(QString& sText, QChar Replacement) {
  for (const CTOK_SPAN& s : CTOK_GetCommentSpans(sText)) {
    for (int i = s.Start; i < s.Start + s.Length && i < sText.size(); ++i) {
      if (sText[i] != QLatin1Char('\n') && sText[i] != QLatin1Char('\r')) sText[i] = Replacement;
    }
  }
}

int CTOK_FindMatchingBrace(const QString& sText, int Pos) {
  if (Pos < 0 || Pos > sText.size()) return -1;
  // Stands for the brace before Pos. In "{a{b}c}" with Pos 1 the depth goes to 2 at index 2, 1 at
  // index 4 and 0 at index 6, which is returned.
  int Depth = 1;
  for (int i = Pos; i < sText.size(); ++i) {
    if (sText[i] == QLatin1Char('{')) {
      ++Depth;
    } else if (sText[i] == QLatin1Char('}') && --Depth == 0) {
      return i;
    }
  }
  return -1;
}

// In "s.a::b" column 2 gives "s.a": the left walk passes the dot, the right walk stops at the
// colon.
void CTOK_GetWordAt(const QString& sLine, int Column, int* pStart, int* pLength) {
  FindAround(sLine, Column, "_.:", "_", pStart, pLength);
}

// In "p->a[i].b" column 3 gives "p->a" and column 5 gives "p->a[i]", because "[" passes only to
// the left.
void CTOK_GetExpressionAt(const QString& sLine, int Column, int* pStart, int* pLength) {
  FindAround(sLine, Column, "_.:[]->", "_]", pStart, pLength);
}
