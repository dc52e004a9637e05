// The lexer: source text to tokens, one at a time, with line numbers.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "script/engine/ESCompiler.h"
#include "script/engine/ESContext.h"

namespace {

// Turns the source text held by ESCompiler into token codes, one per call. NextToken hands out a
// token held back by PeekToken or calls Scan, which chooses by the first character and passes
// words, numbers and strings on to their own scanners. Those leave the operand, an atom index or a
// number operand, in m_TokenValue. The scanners share m_Pos, which is already past the character
// they are given, and SetSource must run before the first token. Checks end in Error, and the code
// after them counts on Error not returning.
enum : U32 {
  ESCC_LOWER = 0x01,
  ESCC_UPPER = 0x02,
  ESCC_IDSTART = 0x04,
  ESCC_DIGIT = 0x08,
  ESCC_SIGN = 0x10,
  ESCC_EXP = 0x20,
  ESCC_HEX = 0x40,
  ESCC_OCTAL = 0x80,
};

// One character may carry several bits, so the number scanners can test the same table in
// different ways: '7' is DIGIT, HEX and OCTAL, '8' is DIGIT and HEX, and 'e' is LOWER, EXP and
// HEX.
struct ClassTable {
  U32 Bits[256] = {};
  void Add(unsigned char c, U32 Class) { Bits[c] |= Class; }
  ClassTable() {
    for (int c = 'a'; c <= 'z'; c++) Bits[c] |= ESCC_LOWER;
    for (int c = 'A'; c <= 'Z'; c++) Bits[c] |= ESCC_UPPER;
    Add('$', ESCC_IDSTART);
    Add('_', ESCC_IDSTART);
    for (int c = '0'; c <= '9'; c++) Bits[c] |= ESCC_DIGIT | ESCC_HEX;
    for (int c = '0'; c <= '7'; c++) Bits[c] |= ESCC_OCTAL;
    Add('+', ESCC_SIGN);
    Add('-', ESCC_SIGN);
    Add('e', ESCC_EXP);
    Add('E', ESCC_EXP);
    for (int c = 'a'; c <= 'f'; c++) Bits[c] |= ESCC_HEX;
    for (int c = 'A'; c <= 'F'; c++) Bits[c] |= ESCC_HEX;
  }
};

// The table is built on the first call. Characters from 256 up answer 0, and so do those from 128
// to 255, which get no bits; none of them can be part of a word.
U32 ClassOf(QChar c) {
  static const ClassTable t;
  const ushort u = c.unicode();
  return u < 256 ? t.Bits[u] : 0;
}

struct Keyword {
  const char* Word;
  I32 Token;
};
// The words here, true, false and null included, cannot become identifiers, because ScanWord looks
// them up before it interns anything.
const Keyword Keywords[] = {
    {"break", TK_BREAK},     {"case", TK_CASE},       {"catch", TK_CATCH},     {"class", TK_CLASS},
    {"const", TK_CONST},     {"continue", TK_CONTINUE}, {"debugger", TK_DEBUGGER}, {"default", TK_DEFAULT},
    {"delete", TK_DELETE},   {"do", TK_DO},           {"else", TK_ELSE},       {"enum", TK_ENUM},
    {"export", TK_EXPORT},   {"extends", TK_EXTENDS}, {"finally", TK_FINALLY}, {"for", TK_FOR},
    {"function", TK_FUNCTION}, {"if", TK_IF},         {"import", TK_IMPORT},   {"in", TK_IN},
    {"new", TK_NEW},         {"return", TK_RETURN},   {"super", TK_SUPER},     {"switch", TK_SWITCH},
    {"this", TK_THIS},       {"throw", TK_THROW},     {"try", TK_TRY},         {"typeof", TK_TYPEOF},
    {"var", TK_VAR},         {"void", TK_VOID},       {"while", TK_WHILE},     {"with", TK_WITH},
    {"true", TK_TRUE},       {"false", TK_FALSE},     {"null", TK_NULL},
};

I32 KeywordToken(const QString& Word) {
  // The bounds are the shortest and longest entries of the table, such as "do" and "function". A
  // longer keyword added to the table is not found until the upper bound grows with it.
  if (Word.size() < 2 || Word.size() > 8) return -1;
  for (const Keyword& k : Keywords) {
    if (Word == QLatin1String(k.Word)) return k.Token;
  }
  return -1;
}

// Takes hex digits whatever the base, so the octal and decimal callers check the class first.
// ScanEscape uses the -1 to detect a malformed escape.
int DigitValue(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

} // namespace

// Each table is indexed by the token code minus the first code of its range, so its order must
// follow the token numbering: 135 gives Ops[6], "+=". Codes from 154 to 157 answer "0" to "3".
// Codes in the gaps between the ranges, and negative ones, come out as token<n>.
QString ES_TokenName(I32 Token) {
  static const char* const Ops[] = {"&=", "|=", "^=", "<<=", ">>=", ">>>=", "+=", "-=", "*=", "/=", "%=", "||",
                                    "&&", "===", "!==", "==", "!=", "<=", ">=", "<<", ">>", ">>>", "++", "--"};
  static const char* const Words[] = {"this", "typeof", "delete", "void",   "while", "for", "break",
                                      "continue", "with", "return", "function", "var", "if", "else",
                                      "in", "new", "case", "default", "switch"};
  static const char* const Nodes[] = {"#line", "#col", "++", "--", "-", "+", "call", "newcall", "forin",
                                      "forvar", "forvarin", "arrayinit", "objectinit"};
  static const char* const Late[] = {"catch", "class", "const", "debugger", "do", "enum", "export",
                                     "extends", "finally", "import", "super", "throw", "try",
                                     "try-catch", "try-finally", "try-catch-finally"};
  if (Token >= 0 && Token < 128) return QString(QChar(static_cast<ushort>(Token)));
  if (Token == 128) return QStringLiteral("end of input");
  if (Token >= 129 && Token <= 152) return QString::fromLatin1(Ops[Token - 129]);
  if (Token == 153) return QStringLiteral("a number");
  if (Token >= 154 && Token <= 157) return QString::number(Token - 154);
  if (Token == 159) return QStringLiteral("an identifier");
  if (Token == 161) return QStringLiteral("a string");
  if (Token >= 162 && Token <= 180) return QString::fromLatin1(Words[Token - 162]);
  if (Token >= 184 && Token <= 196) return QString::fromLatin1(Nodes[Token - 184]);
  if (Token >= 199 && Token <= 214) return QString::fromLatin1(Late[Token - 199]);
  return QStringLiteral("token<%1>").arg(Token);
}

ESCompiler::ESCompiler(ESContext* pCtx) : m_pCtx(pCtx) {}

ESCompiler::~ESCompiler() = default;

void ESCompiler::SetSource(const QString& Text) {
  m_Source = Text;
  m_Pos = 0;
  m_Line = 1;
  // Drops a token peeked from the previous text, which NextToken would otherwise hand out first.
  m_Lookahead = -1;
  m_Newline = false;
  m_FuncDepth = 0;
  m_WithDepth = 0;
  m_Depth = 0;
}

void ESCompiler::Error(const QString& Text) {
  // Set before the throw, so the context has the line by then. It is the line the lexer has
  // reached, which can lie after the token being complained about when a later one has been
  // peeked.
  m_pCtx->SetCurrentLine(static_cast<U32>(m_Line));
  m_pCtx->ThrowError(m_pCtx->SyntaxErrorCtor(), Text);
}

// Peeking runs a full scan, so it can overwrite m_TokenValue and m_Newline; the current token's
// operand has to be read before this call. The value -1 marks an empty lookahead, which works
// because token codes are not negative.
I32 ESCompiler::PeekToken() {
  if (m_Lookahead < 0) m_Lookahead = Scan();
  return m_Lookahead;
}

I32 ESCompiler::NextToken() {
  // No scan happens here, so m_TokenValue and m_Newline still hold what the peek left for this
  // token.
  if (m_Lookahead >= 0) {
    const I32 t = m_Lookahead;
    m_Lookahead = -1;
    return t;
  }
  return Scan();
}

I32 ESCompiler::Scan() {
  // Cleared once per scan and not per loop turn, so a line break stays noted when spaces or
  // comments follow it before the token.
  m_Newline = false;
  for (;;) {
    // m_Pos stays where it is, so further calls keep answering TK_EOF.
    if (m_Pos >= m_Source.size()) return TK_EOF;
    const QChar c = m_Source[m_Pos++];
    const ushort u = c.unicode();
    switch (u) {
      case 9: case 11: case 12: case 26: case 32: continue;
      case 10: m_Line++; m_Newline = true; continue;
      // Notes the break but leaves the count to the line feed, so that a CR LF pair counts as one
      // line.
      case 13: m_Newline = true; continue;
      case '"': case '\'': return ScanString(c);
      case '(': case ')': case ',': case ':': case ';': case '?': case '[': case ']': case '{': case '}':
      case '~':
        // Single-character tokens are their own character code, which ES_TokenName turns back into
        // the character.
        return u;
      case '!':
        if (PeekChar() == QLatin1Char('=')) {
          // StepPeekChar moves past the first '=' before it looks, so TK_NE returns without
          // touching m_Pos and only a further match needs the increment. The other operators that
          // use it work the same way.
          if (StepPeekChar() == QLatin1Char('=')) { m_Pos++; return TK_NIDENTITY; }
          return TK_NE;
        }
        return '!';
      case '%':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_MODASSIGN; }
        return '%';
      case '&':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_ANDASSIGN; }
        if (PeekChar() == QLatin1Char('&')) { m_Pos++; return TK_ANDAND; }
        return '&';
      case '*':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_MULASSIGN; }
        return '*';
      case '+':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_ADDASSIGN; }
        if (PeekChar() == QLatin1Char('+')) { m_Pos++; return TK_INC; }
        return '+';
      case '-':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_SUBASSIGN; }
        if (PeekChar() == QLatin1Char('-')) { m_Pos++; return TK_DEC; }
        return '-';
      case '<':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_LE; }
        if (PeekChar() == QLatin1Char('<')) {
          if (StepPeekChar() == QLatin1Char('=')) { m_Pos++; return TK_SHLASSIGN; }
          return TK_SHL;
        }
        return '<';
      case '=':
        if (PeekChar() == QLatin1Char('=')) {
          if (StepPeekChar() == QLatin1Char('=')) { m_Pos++; return TK_IDENTITY; }
          return TK_EQ;
        }
        return '=';
      case '>':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_GE; }
        // The longest operator wins, one character per level: for ">>>=" the first step finds the
        // third '>', the second finds '=', and the result is TK_USHRASSIGN. For ">>" followed by a
        // space both tests on d fail and TK_SHR is returned.
        if (PeekChar() == QLatin1Char('>')) {
          const QChar d = StepPeekChar();
          if (d == QLatin1Char('=')) { m_Pos++; return TK_SHRASSIGN; }
          if (d == QLatin1Char('>')) {
            if (StepPeekChar() == QLatin1Char('=')) { m_Pos++; return TK_USHRASSIGN; }
            return TK_USHR;
          }
          return TK_SHR;
        }
        return '>';
      case '^':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_XORASSIGN; }
        return '^';
      case '|':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_ORASSIGN; }
        if (PeekChar() == QLatin1Char('|')) { m_Pos++; return TK_OROR; }
        return '|';
      case '/':
        if (PeekChar() == QLatin1Char('=')) { m_Pos++; return TK_DIVASSIGN; }
        // A comment yields no token; the loop goes on to whatever follows it.
        if (PeekChar() == QLatin1Char('/')) { SkipLineComment(); continue; }
        if (PeekChar() == QLatin1Char('*')) { SkipBlockComment(); continue; }
        return '/';
      case '.':
        // ".5" is a number whose first character is the point; a point without a digit after it is
        // a token of its own.
        if (ClassOf(PeekChar()) & ESCC_DIGIT) return ScanNumber(c);
        return '.';
      default:
        break;
    }
    const U32 Cls = ClassOf(c);
    if (Cls & ESCC_DIGIT) return ScanNumber(c);
    if (Cls & (ESCC_LOWER | ESCC_UPPER | ESCC_IDSTART)) return ScanWord(c);
    Error(QStringLiteral("unknown character '%1'").arg(c));
  }
}

// Stops in front of the line break, so that Scan reads it and updates m_Line and m_Newline.
void ESCompiler::SkipLineComment() {
  while (m_Pos < m_Source.size()) {
    const ushort u = m_Source[m_Pos].unicode();
    if (u == 10 || u == 13) return;
    m_Pos++;
  }
}

void ESCompiler::SkipBlockComment() {
  m_Pos++;  // the '*'; a '/' right after it does not end the comment
  while (m_Pos < m_Source.size()) {
    const ushort u = m_Source[m_Pos++].unicode();
    if (u == 10) {
      m_Line++;
    } else if (u == '*' && m_Pos < m_Source.size() && m_Source[m_Pos] == QLatin1Char('/')) {
      m_Pos++;
      return;
    }
  }
}

I32 ESCompiler::ScanWord(QChar First) {
  // Scan has already consumed the first character, so the word begins one position back.
  const qsizetype Start = m_Pos - 1;
  (void)First;
  while (m_Pos < m_Source.size() && (ClassOf(m_Source[m_Pos]) & (ESCC_LOWER | ESCC_UPPER | ESCC_IDSTART | ESCC_DIGIT)))
    m_Pos++;
  const QString Word = m_Source.mid(Start, m_Pos - Start);
  const I32 k = KeywordToken(Word);
  if (k >= 0) return k;
  // Reached by identifiers only; a keyword returns above and leaves m_TokenValue as it was.
  m_TokenValue = ES_Intern(Word)->Index;
  return TK_IDENT;
}

namespace {

// True for empty text as well; ScanNumber passes at least one character.
bool AllDigits(QStringView Text) {
  return std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

// Chooses among three forms by the first two characters: "0x1F" gives 16 * 1 + 15 = 31, "017" is
// octal and gives 15, and the rest is decimal. A lone "0" takes the octal branch, finds no more
// digits and stays 0, while "0.5" goes to the decimal branch because of its point.
I32 ESCompiler::ScanNumber(QChar First) {
  double Value = 0;
  const qsizetype Start = m_Pos - 1;
  if (First == QLatin1Char('0') && (PeekChar() == QLatin1Char('x') || PeekChar() == QLatin1Char('X'))) {
    m_Pos++;
    bool Any = false;
    while (m_Pos < m_Source.size() && (ClassOf(m_Source[m_Pos]) & ESCC_HEX)) {
      Value = 16 * Value + DigitValue(m_Source[m_Pos++]);
      Any = true;
    }
    // "0x" with no digit after it still makes a number token, with the value NaN.
    if (!Any) Value = std::nan("");
  } else if (First == QLatin1Char('0') && PeekChar() != QLatin1Char('.')) {
    while (m_Pos < m_Source.size() && (ClassOf(m_Source[m_Pos]) & ESCC_OCTAL)) Value = 8 * Value + DigitValue(m_Source[m_Pos++]);
  } else {
    // Decimal: digits, an optional fraction, an optional exponent. An
    // exponent marker without digits is consumed but not part of the value.
    while (ClassOf(PeekChar()) & ESCC_DIGIT) m_Pos++;
    // A number that began with '.' has had its point, so ".5.5" ends after ".5".
    if (First != QLatin1Char('.') && PeekChar() == QLatin1Char('.')) {
      m_Pos++;
      while (ClassOf(PeekChar()) & ESCC_DIGIT) m_Pos++;
    } else if (First == QLatin1Char('.')) {
      while (ClassOf(PeekChar()) & ESCC_DIGIT) m_Pos++;
    }
    // End closes the text that gives the value, while m_Pos closes the token. For "2e+" End stays
    // after the '2' and m_Pos goes past the '+'; for "2e3" both end after the '3'.
    qsizetype End = m_Pos;
    if (ClassOf(PeekChar()) & ESCC_EXP) {
      m_Pos++;
      if (ClassOf(PeekChar()) & ESCC_SIGN) m_Pos++;
      if (ClassOf(PeekChar()) & ESCC_DIGIT) {
        while (ClassOf(PeekChar()) & ESCC_DIGIT) m_Pos++;
        End = m_Pos;
      }
    }
    // Fifteen digits stay below 2^53, so no step of the sum rounds. Longer numbers and those with
    // a point or an exponent go to sscanf.
    if (End - Start <= 15 && First != QLatin1Char('.') && AllDigits(QStringView(m_Source).mid(Start, End - Start))) {
      // Up to 15 digits are exact as a double: summed directly.
      for (qsizetype i = Start; i < End; i++) Value = 10 * Value + DigitValue(m_Source[i]);
    } else {
      const QByteArray Text = m_Source.mid(Start, End - Start).toLatin1();
      if (std::sscanf(Text.constData(), "%lg", &Value) != 1) Value = 0;
    }
  }
  m_TokenValue = AddNumber(Value);
  return TK_NUMBER;
}

// The operand belongs to the code block m_pCode points to at the time of the scan, so the block
// must be set before a number is scanned, even by a peek.
I32 ESCompiler::AddNumber(double Value) { return m_pCode->NumberOperand(Value); }

// Runs to the same kind of quote that opened the string; the other kind is ordinary text. The
// opening quote is already consumed, and the result is interned, so equal strings share the
// operand.
I32 ESCompiler::ScanString(QChar Quote) {
  QString Text;
  for (;;) {
    if (m_Pos >= m_Source.size()) Error(QStringLiteral("end of file in string constant"));
    const QChar c = m_Source[m_Pos++];
    if (c == Quote) break;
    const ushort u = c.unicode();
    if (u == 10 || u == 13) Error(QStringLiteral("newline in string constant"));
    if (u == '\\') {
      // ScanEscape consumes the character after the backslash, so an escaped quote does not reach
      // the test that ends the string.
      Text += QChar(ScanEscape());
    } else {
      Text += c;
    }
  }
  m_TokenValue = ES_Intern(Text)->Index;
  return TK_STRING;
}

// Starts behind the backslash and answers one UTF-16 unit.
ushort ESCompiler::ScanEscape() {
  if (m_Pos >= m_Source.size()) Error(QStringLiteral("end of file in string constant"));
  const QChar c = m_Source[m_Pos++];
  switch (c.unicode()) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'x':
    case 'u': {
      // The digit count is exact: "\x41" gives 4 * 16 + 1 = 65, and any digits after the second
      // are plain text. Four digits at most keep v within 16 bits.
      const int Digits = c == QLatin1Char('x') ? 2 : 4;
      ushort v = 0;
      for (int i = 0; i < Digits; i++) {
        // The end of the text counts as a bad digit and raises the same error.
        const int d = m_Pos < m_Source.size() ? DigitValue(m_Source[m_Pos]) : -1;
        if (d < 0) Error(QStringLiteral("malformed hex escape sequence"));
        m_Pos++;
        v = static_cast<ushort>(v * 16 + d);
      }
      return v;
    }
    default: break;
  }
  if (ClassOf(c) & ESCC_OCTAL) {
    ushort v = static_cast<ushort>(c.unicode() - '0');
    if (ClassOf(PeekChar()) & ESCC_OCTAL) {
      v = static_cast<ushort>(v * 8 + (m_Source[m_Pos++].unicode() - '0'));
      // A third digit is taken only while the result fits in 255, as 31 * 8 + 7 does. "\101" goes
      // 1, 8, 65; "\477" stops at 39 and leaves the last '7' as text.
      if (v <= 31 && (ClassOf(PeekChar()) & ESCC_OCTAL)) v = static_cast<ushort>(v * 8 + (m_Source[m_Pos++].unicode() - '0'));
    }
    return v;
  }
  // Other characters stand for themselves, which covers the escaped backslash and both quotes.
  return c.unicode();
}
