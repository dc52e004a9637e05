/*
 * Text helpers that take a Qt string, or its UTF-8 bytes where a byte-wise result is needed, and
 * return a new value; the list helpers near the end edit the caller's list in place instead. Calls
 * need no order, and the data that outlives a call is the per-thread buffer ring of TEXT_ToCString
 * and a few constant tables and patterns built on first use. Several functions build on others:
 * TEXT_FindFirstOf drives both the line-end scan and TEXT_RemoveDelimited, which in turn serves
 * the symbol test. Positions and lengths count UTF-16 units.
 */
#include "base/TextUtils.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstring>

#include "base/Util.h"

// The two ends are handled independently, so a quote on one side alone is removed too, and at most
// one goes from each end.
QString TEXT_Unquote(const QString& s) {
  QString r = s;
  if (r.startsWith(QLatin1Char('"'))) {
    r.remove(0, 1);
  }
  if (r.endsWith(QLatin1Char('"'))) {
    r.chop(1);
  }
  return r;
}

// Unquoting first keeps a text that already has its quotes from getting a second pair.
QString TEXT_Quote(const QString& s) {
  return QLatin1Char('"') + TEXT_Unquote(s) + QLatin1Char('"');
}

QString TEXT_QuoteEscaped(const QString& s) {
  QString r = s;
  // Backslashes go first; in the other order the backslashes added before quotes would themselves
  // be doubled. a"b becomes "a\"b".
  r.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  r.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + r + QLatin1Char('"');
}

QString TEXT_UnquoteEscaped(const QString& s) {
  if (!s.startsWith(QLatin1Char('"'))) {
    return TEXT_Unquote(s);
  }
  // The last character closes the quotes when it is a double quote that no backslash escapes.
  qsizetype End = s.size();
  // The size test keeps a lone opening quote from being taken as its own closing quote.
  if (End >= 2 && s.back() == QLatin1Char('"')) {
    qsizetype Backslashes = 0;
    // Counts the backslashes just before the last quote, stopping short of the opening quote at
    // index 0. An even count is made of escaped pairs, so the quote closes the text; an odd one
    // escapes it. "a\" has one and yields a", while "a\\" has two and yields a\.
    while (End - 2 - Backslashes >= 1 && s.at(End - 2 - Backslashes) == QLatin1Char('\\')) {
      ++Backslashes;
    }
    End -= Backslashes % 2 == 0 ? 1 : 0;
  }
  QString r;
  for (qsizetype i = 1; i < End; ++i) {
    // Looking ahead stops at End, so an excluded closing quote is not seen as an escaped
    // character. A backslash before any other character, as in C:\dir, stays in the text.
    const QChar Next = i + 1 < End ? s.at(i + 1) : QChar();
    if (s.at(i) == QLatin1Char('\\') && (Next == QLatin1Char('"') || Next == QLatin1Char('\\'))) {
      ++i;
    }
    r += s.at(i);
  }
  return r;
}

QString TEXT_QuoteIfNeeded(const QString& s) {
  if (s.isEmpty()) {
    return s;
  }
  const bool IsQuoted = s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'));
  // A text with a blank and a quote on one side alone still goes through TEXT_Quote, which drops
  // that quote first: "a b without its closing quote comes out as "a b".
  if (s.contains(QLatin1Char(' ')) && !IsQuoted) {
    return TEXT_Quote(s);
  }
  return s;
}

QString TEXT_CsvField(const QString& s, bool Always) {
  const bool IsNeeded = Always || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) ||
                        s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
  if (!IsNeeded) {
    return s;
  }
  // Works on a copy because replace edits in place. a"b becomes "a""b".
  return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString TEXT_Parenthesize(const QString& s) {
  return s.isEmpty() ? QString() : QLatin1Char('(') + s + QLatin1Char(')');
}

const char* TEXT_ToCString(const QString& s, bool NullForEmpty) {
  thread_local QByteArray aRing[16];
  thread_local int Index = 0;
  // Empty texts return without taking a slot, so they do not shorten the life of earlier results.
  if (s.isEmpty()) {
    return NullForEmpty ? nullptr : "";
  }
  Index = (Index + 1) % 16;
  aRing[Index] = s.toUtf8();
  return aRing[Index].constData();
}

QString TEXT_DecodeBytes(const QByteArray& Bytes) {
  QTextStream Stream(Bytes);
  Stream.setEncoding(QStringConverter::Utf8);
  // UTF-8 is the fallback: a UTF-16 or UTF-32 byte-order mark at the start switches the decoding.
  Stream.setAutoDetectUnicode(true);
  return Stream.readAll();
}

U32 UTIL_HashString(const QString& s) {
  const QByteArray Bytes = s.toUtf8();
  U32 h = 5381;
  for (char c : Bytes) {
    // The sum wraps at 32 bits. Sign extension matters beyond ASCII: byte 0xC3 adds 0xFFFFFFC3,
    // which is the same as subtracting 61. Dropping the casts would let the hash depend on the
    // platform's char signedness.
    h = h * 33 + static_cast<U32>(static_cast<I32>(static_cast<I8>(c)));
  }
  return h;
}

QString TEXT_RemoveControlChars(const QString& s) {
  const QByteArray Bytes = s.toUtf8();
  QByteArray Kept;
  Kept.reserve(Bytes.size());
  for (char c : Bytes) {
    const U8 b = static_cast<U8>(c);
    // Bytes from 0x80 up fail this test, so characters beyond ASCII vanish whole along with the
    // control characters. What remains is ASCII, which is why fromLatin1 below restores it
    // exactly.
    if ((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r') {
      Kept.append(c);
    }
  }
  return QString::fromLatin1(Kept);
}

namespace {

// The fixed width of three digits keeps a digit that follows in the text from being read as part
// of the escape.
void _AppendOctalEscape(QString& Out, uint Value) { Out += QStringLiteral("\\%1").arg(Value, 3, 8, QLatin1Char('0')); }

// A control character (below U+0020, or U+007F) as its C escape.
void _AppendControlEscape(QString& Out, uint u) {
  static const char kLetters[] = "abtnvfr";  // the escapes of 7 to 13
  if (u >= 7 && u <= 13) {
    Out += QLatin1Char('\\');
    Out += QLatin1Char(kLetters[u - 7]);
  } else {
    _AppendOctalEscape(Out, u);
  }
}

// The length of the valid UTF-8 sequence that starts at p, of the n bytes left, or 0 when
// none starts there. *pIsStart tells whether the bytes end inside a sequence they begin
// validly.
int _Utf8SequenceAt(const U8* p, qsizetype n, bool* pIsStart) {
  *pIsStart = false;
  // The caller must pass n of at least 1. Lead bytes 80 to C1 and F5 to FF start no valid sequence
  // and give 0.
  const U8 b = p[0];
  int Len = 0;
  U8 Lo = 0x80, Hi = 0xBF;  // the range of the second byte; the later ones are 80..BF
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    Len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    Len = 3;
    if (b == 0xE0) Lo = 0xA0;  // no overlong forms
    if (b == 0xED) Hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    Len = 4;
    if (b == 0xF0) Lo = 0x90;
    if (b == 0xF4) Hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (int i = 1; i < Len; ++i) {
    // Reached when the bytes so far were all valid: E2 82 with n = 2 reports a start, while E0 80
    // fails the range test below and does not.
    if (i >= n) {
      *pIsStart = true;
      return 0;
    }
    if (p[i] < (i == 1 ? Lo : 0x80) || p[i] > (i == 1 ? Hi : 0xBF)) return 0;
  }
  return Len;
}

// Formatting characters, private-use characters and space separators count as printable here.
bool _IsPrintable(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
  }
}

}  // namespace

QString TEXT_EscapeControlChars(const QString& s) {
  QString Out;
  Out.reserve(s.size());
  for (const QChar c : s) {
    const ushort u = c.unicode();
    // The test is per UTF-16 unit, so surrogate pairs pass through intact. U+0080 to U+009F are
    // kept as well, unlike in TEXT_EscapeUtf8Bytes, which escapes them by category.
    if (u == 0 || (u >= 0x20 && u != 0x7F)) {
      Out += c;
    } else {
      _AppendControlEscape(Out, u);
    }
  }
  return Out;
}

QString TEXT_EscapeUtf8Bytes(const QByteArray& Bytes, bool IsCut) {
  const U8* p = reinterpret_cast<const U8*>(Bytes.constData());
  const qsizetype n = Bytes.size();
  QString Out;
  Out.reserve(n);
  for (qsizetype i = 0; i < n;) {
    bool IsStart = false;
    const int Len = _Utf8SequenceAt(p + i, n - i, &IsStart);
    if (Len == 0) {
      if (IsStart && IsCut) break;  // the character goes on past the bytes read
      // Just one byte is consumed, so a valid sequence starting at the next byte is still
      // recognised.
      _AppendOctalEscape(Out, p[i++]);
      continue;
    }
    // The shift leaves the payload bits of the lead byte: 5, 4 or 3 bits for lengths 2, 3 and 4.
    // E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
    char32_t Code = Len == 1 ? p[i] : p[i] & (0x7Fu >> Len);
    for (int k = 1; k < Len; ++k) Code = (Code << 6) | (p[i + k] & 0x3Fu);
    if (Code < 0x20 || Code == 0x7F) {
      _AppendControlEscape(Out, Code);
    } else if (!_IsPrintable(Code)) {
      for (int k = 0; k < Len; ++k) _AppendOctalEscape(Out, p[i + k]);
    } else {
      Out += QChar::fromUcs4(Code);
    }
    i += Len;
  }
  return Out;
}

// Control characters stay, unlike in TEXT_RemoveControlChars. Both halves of a surrogate pair lie
// above 127, so no half is left behind.
QString TEXT_KeepAscii(const QString& s) {
  QString r;
  r.reserve(s.size());
  for (QChar c : s) {
    if (c.unicode() < 128) {
      r.append(c);
    }
  }
  return r;
}

// Leading white space of any kind is skipped, but the word ends at a blank (U+0020), so a tab
// inside it is kept. A text of white space alone gives an empty word.
QString TEXT_GetFirstWord(const QString& s) {
  int i = 0;
  while (i < s.size() && s.at(i).isSpace()) {
    ++i;
  }
  const int End = s.indexOf(QLatin1Char(' '), i);
  return End < 0 ? s.mid(i) : s.mid(i, End - i);
}

namespace {

// ASCII only. Counting '#' lets TEXT_FindWordAt take #define as one word; _IsIdentChar excludes it
// again for the identifier tests.
bool _IsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '#';
}

bool _IsIdentChar(QChar c) {
  return _IsWordChar(c) && c != QLatin1Char('#');
}

}  // namespace

// Grows from the position in both directions, so a cursor just behind a word still finds it: in
// "int foo;" position 7 gives start 4 and length 3. With no word on either side the length is 0
// and the start is the clamped position. Either output pointer may be null.
void TEXT_FindWordAt(const QString& Text, int Position, int* pStart, int* pLength) {
  Position = std::clamp(Position, 0, static_cast<int>(Text.size()));
  int Start = Position;
  while (Start > 0 && _IsWordChar(Text.at(Start - 1))) {
    --Start;
  }
  int End = Position;
  while (End < Text.size() && _IsWordChar(Text.at(End))) {
    ++End;
  }
  if (pStart) {
    *pStart = Start;
  }
  if (pLength) {
    *pLength = End - Start;
  }
}

// Searches the whole line that holds the position, which need not lie between the delimiters. For
// #include <a.h> the delimiters are at 9 and 13, giving start 10 and length 3. When no pair is
// found the outputs are -1 and 0.
void TEXT_FindIncludeNameAt(const QString& Text, int Position, int* pStart, int* pLength) {
  int Start = -1;
  int Length = 0;
  if (!Text.isEmpty() && Position >= 0) {
    const int From = std::min(Position, static_cast<int>(Text.size()) - 1);
    const int LineStart = Text.lastIndexOf(QLatin1Char('\n'), From) + 1;
    static const QRegularExpression OpenRx(QStringLiteral("[\"<]"));
    static const QRegularExpression CloseRx(QStringLiteral("[\">]"));
    // Both delimiters lie on the position's own line.
    const int NextLine = Text.indexOf(QLatin1Char('\n'), From);
    const int LineEnd = NextLine < 0 ? static_cast<int>(Text.size()) : NextLine;
    const int Open = Text.indexOf(OpenRx, LineStart);
    // The search starts behind the opening delimiter because a double quote matches both patterns
    // and would otherwise close itself.
    const int Close = Open < 0 || Open >= LineEnd ? -1 : Text.indexOf(CloseRx, Open + 1);
    if (Close >= 0 && Close < LineEnd) {
      Start = Open + 1;
      Length = Close - Start;
    }
  }
  if (pStart) {
    *pStart = Start;
  }
  if (pLength) {
    *pLength = Length;
  }
}

// A leading digit passes, so a plain number is accepted; an empty text is not.
bool TEXT_IsPlainIdentifier(const QString& s) {
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), _IsIdentChar);
}

// Strips subscripts and member operators and tests what is left: a[i+1].b->c reduces to abc and
// passes, a+b does not. The text inside the brackets is not checked.
bool TEXT_IsSimpleSymbolExpression(const QString& s) {
  QString r = TEXT_RemoveDelimited(s, QStringLiteral("[]"));
  r.remove(QStringLiteral("->"));
  r.remove(QLatin1Char('.'));
  return TEXT_IsPlainIdentifier(r.trimmed());
}

bool TEXT_IsTokenDelimiter(char c) {
  // strchr also finds the terminating NUL, hence the separate test for 0.
  return c != 0 && std::strchr("\t ()*,:;<>[]{}", c) != nullptr;
}

// Each tab gets the same replacement whatever its column, not a fill up to the next tab stop.
// TEXT_GetIndexForColumn counts tabs by the same rule.
QString TEXT_ExpandTabs(const QString& s, int Width) {
  QString r = s;
  return r.replace(QLatin1Char('\t'), QLatin1String(UTIL_GetBlanks(Width)));
}

// A column inside a tab gives the index behind it: for a leading tab of width 4, column 2 returns
// 1. Columns past the end return the line's size.
int TEXT_GetIndexForColumn(QStringView Line, int Column, int TabWidth) {
  int Col = 0;
  int i = 0;
  while (i < Line.size() && Col < Column) {
    Col += Line.at(i) == QLatin1Char('\t') ? TabWidth : 1;
    ++i;
  }
  return i;
}

int TEXT_FindFirstOf(const QString& Text, const QString& Characters, int From) {
  for (int i = std::max(From, 0); i < Text.size(); ++i) {
    if (Characters.contains(Text.at(i))) {
      return i;
    }
  }
  return -1;
}

// Examines at most ten line feeds, so a change of style further down goes unnoticed. A difference
// among those examined returns LE_MIXED at once, even in a text with fewer than ten. Lone carriage
// returns are not considered.
int TEXT_DetectLineEnding(const QString& s) {
  int Kind = -1;
  int From = 1;
  for (int Found = 0; Found < 10; ++Found) {
    const int i = s.indexOf(QLatin1Char('\n'), From);
    if (i < 0) {
      return LE_FEW_LINES;
    }
    const int ThisKind = (i > 0 && s.at(i - 1) == QLatin1Char('\r')) ? LE_CRLF : LE_LF;
    if (Kind >= 0 && ThisKind != Kind) {
      return LE_MIXED;
    }
    Kind = ThisKind;
    From = i + 1;
  }
  return Kind;
}

QString TEXT_ConvertLineEndings(const QString& s, int Mode) {
  if (Mode != LE_CRLF && Mode != LE_LF && Mode != LE_FEW_LINES) {
    return s;
  }
  // First every line end becomes a single line feed.
  QString r = s;
  // CR LF must be replaced before the lone CR, or each pair would turn into two line feeds.
  // Starting from plain line feeds also keeps the CR LF step below from producing CR CR LF.
  r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (Mode == LE_CRLF) {
    r.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  }
  return r;
}

namespace {

// The line ends of a text by the text of their lines.
struct TEXT_LINE_ENDS {
  QHash<QString, QStringList> Ends;  // the ends of each line's text, in order of appearance
  QString sMost;                     // the end most lines have; CR LF when the text has none
};

// A lone CR counts as a line end of its own. Text after the last line end is not recorded, since
// it has no end to remember.
TEXT_LINE_ENDS CollectLineEnds(const QString& s) {
  TEXT_LINE_ENDS Result;
  QHash<QString, int> Counts;
  int From = 0;
  for (;;) {
    const int End = TEXT_FindFirstOf(s, QStringLiteral("\r\n"), From);
    if (End < 0) {
      break;
    }
    const bool IsCrLf = s.at(End) == QLatin1Char('\r') && End + 1 < s.size() && s.at(End + 1) == QLatin1Char('\n');
    const QString sEnd = IsCrLf ? QStringLiteral("\r\n") : QString(s.at(End));
    Result.Ends[s.mid(From, End - From)] << sEnd;
    ++Counts[sEnd];
    From = End + int(sEnd.size());
  }
  Result.sMost = QStringLiteral("\r\n");
  for (auto it = Counts.cbegin(); it != Counts.cend(); ++it) {
    // The strict comparison lets CR LF win a tie with another kind. If the text has no CR LF its
    // count reads as 0, so any kind that occurs replaces it.
    if (it.value() > Counts.value(Result.sMost)) {
      Result.sMost = it.key();
    }
  }
  return Result;
}

}  // namespace

// The new text must use plain line feeds, since a CR would stay in the line and spoil the match.
// Old "a\r\nb\nc\r\n" with new "a\nx\nb\n" gives "a\r\nx\r\nb\n": a and b keep their ends, and x
// gets the majority CR LF.
QString TEXT_KeepLineEnds(const QString& sOld, const QString& sNew) {
  TEXT_LINE_ENDS Old = CollectLineEnds(sOld);
  const QStringList Lines = sNew.split(QLatin1Char('\n'));
  QString r;
  r.reserve(sNew.size() + Lines.size());
  for (int i = 0; i < Lines.size(); ++i) {
    r += Lines.at(i);
    // The piece after the last line feed has no line end, so none is added.
    if (i + 1 < Lines.size()) {
      QStringList& Ends = Old.Ends[Lines.at(i)];
      // Taking the end out of the list makes the next identical line use the following one.
      r += Ends.isEmpty() ? Old.sMost : Ends.takeFirst();
    }
  }
  return r;
}

QList<int> TEXT_GetLineOffsets(const QString& s) {
  QList<int> Offsets;
  if (s.isEmpty()) {
    return Offsets;
  }
  // Entries are offsets of line feeds, so a line starts one past its entry; the -1 stands for a
  // line feed before the text. "ab\ncd" gives -1 and 2, with lines starting at 0 and 3.
  Offsets.append(-1);
  for (int i = 0; i < s.size() && Offsets.size() < s.size(); ++i) {
    if (s.at(i) == QLatin1Char('\n')) {
      Offsets.append(i);
    }
  }
  return Offsets;
}

QString TEXT_RemoveDelimited(const QString& Text, const QString& Delimiters) {
  QString r = Text;
  int a = TEXT_FindFirstOf(r, Delimiters, 0);
  int b = a < 0 ? -1 : TEXT_FindFirstOf(r, Delimiters, a + 1);
  // Delimiters pair up in order of appearance, without telling opening from closing or tracking
  // nesting. An unpaired one stays, as b is then -1. The search restarts after each removal
  // because the indexes have shifted.
  while (b > a) {
    r.remove(a, b - a + 1);
    a = TEXT_FindFirstOf(r, Delimiters, 0);
    b = a < 0 ? -1 : TEXT_FindFirstOf(r, Delimiters, a + 1);
  }
  return r;
}

void TEXT_SortCaseInsensitive(QStringList& List) {
  // Texts equal apart from case come out newest first.
  std::reverse(List.begin(), List.end());
  // The sort must be stable, or the reversed order of texts differing in case would be lost. The
  // caller's list is taken to run from oldest to newest.
  std::stable_sort(List.begin(), List.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
}

QStringList TEXT_SplitWords(const QString& s) {
  // Skipping empty parts makes a blank text give an empty list, which TEXT_WrapWords tests for.
  return s.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList TEXT_WrapWords(const QString& s) {
  const QStringList Words = TEXT_SplitWords(s);
  if (Words.isEmpty()) {
    return QStringList{QString()};
  }
  QStringList Lines{Words.first()};
  int Room = TEXT_WRAP_WIDTH - Words.first().size();
  for (int i = 1; i < Words.size(); ++i) {
    const QString& w = Words.at(i);
    // The 1 is the joining blank. After a 40-character word 6 are left, so a 5-letter word fits
    // and a 6-letter one starts a new line. A word longer than the width is not split; it leaves a
    // negative room, which sends the next word to a new line.
    if (Room < w.size() + 1) {
      Lines.append(w);
      Room = TEXT_WRAP_WIDTH - w.size();
    } else {
      Lines.last() += QLatin1Char(' ') + w;
      Room -= w.size() + 1;
    }
  }
  return Lines;
}

void TEXT_RemoveMatchingLines(QStringList& Lines, const QStringList& Patterns) {
  QList<QRegularExpression> Rxs;
  for (const QString& p : Patterns) {
    Rxs.append(QRegularExpression(p));
  }
  QStringList Kept;
  for (const QString& Line : Lines) {
    const QString t = Line.trimmed();
    const bool Matches = std::any_of(Rxs.begin(), Rxs.end(), [&](const QRegularExpression& rx) {
      // Invalid patterns are ignored. A match anywhere in the trimmed line counts unless the
      // pattern is anchored; lines that stay keep their original white space.
      return rx.isValid() && rx.match(t).hasMatch();
    });
    if (!Matches) {
      Kept.append(Line);
    }
  }
  Lines = Kept;
}

void TEXT_IndentLines(QStringList& Lines) {
  for (QString& Line : Lines) {
    if (!Line.isEmpty()) {
      // Trimming first means a repeated call does not indent further. A line of white space alone
      // becomes two blanks.
      Line = QStringLiteral("  ") + Line.trimmed();
    }
  }
}

void TEXT_PrependLines(QStringList& Lines, const QStringList& Head) {
  Lines = Head + Lines;
}

const QHash<QChar, float>& TEXT_GetLetterFrequencies() {
  // Built once on the first call, which the language makes thread-safe for a local static. The
  // keys are lower-case letters, so callers must fold case before a lookup.
  static const QHash<QChar, float> Frequencies = [] {
    static const float aPercent[26] = {8.167f, 1.492f, 2.782f, 4.253f, 12.702f, 2.282f, 2.015f, 6.094f, 6.966f,
                                       0.153f, 0.772f, 4.025f, 2.406f, 6.749f, 7.507f, 1.929f, 0.095f, 5.987f,
                                       6.327f, 9.056f, 2.758f, 0.978f, 2.361f, 0.150f, 1.974f, 0.074f};
    QHash<QChar, float> h;
    for (int i = 0; i < 26; ++i) {
      h.insert(QChar('a' + i), aPercent[i]);
    }
    return h;
  }();
  return Frequencies;
}
