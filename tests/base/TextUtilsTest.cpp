#include <gtest/gtest.h>

#include <thread>

#include "base/TextUtils.h"

namespace {
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

TEST(TextUtils, Quoting) {
  EXPECT_EQ(S(TEXT_Unquote("\"a b\"")), "a b");
  EXPECT_EQ(S(TEXT_Unquote("\"a")), "a");
  EXPECT_EQ(S(TEXT_Quote("\"abc")), "\"abc\"");
  EXPECT_EQ(S(TEXT_Quote("")), "\"\"");
  EXPECT_EQ(S(TEXT_QuoteIfNeeded("")), "");
  EXPECT_EQ(S(TEXT_QuoteIfNeeded("\"a b\"")), "\"a b\"");
  EXPECT_EQ(S(TEXT_QuoteIfNeeded("ab")), "ab");
  EXPECT_EQ(S(TEXT_QuoteIfNeeded("a b")), "\"a b\"");
  EXPECT_EQ(S(TEXT_QuoteIfNeeded("\"a b")), "\"a b\"");
  EXPECT_EQ(S(TEXT_Parenthesize("x")), "(x)");
  EXPECT_EQ(S(TEXT_Parenthesize("")), "");
}

TEST(TextUtils, ToCStringRing) {
  EXPECT_EQ(TEXT_ToCString("", true), nullptr);
  EXPECT_STREQ(TEXT_ToCString(QString(), false), "");
  const char* pFirst = TEXT_ToCString("first");
  for (int i = 0; i < 15; ++i) {
    TEXT_ToCString(QString::number(i));
  }
  EXPECT_STREQ(pFirst, "first");  // still valid after 15 further conversions
  EXPECT_STREQ(TEXT_ToCString(QString::fromUtf8("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");

  std::thread t([] { EXPECT_STREQ(TEXT_ToCString("other thread"), "other thread"); });
  t.join();
}

TEST(TextUtils, DecodeAndHash) {
  EXPECT_EQ(S(TEXT_DecodeBytes(QByteArray("\xEF\xBB\xBF" "abc"))), "abc");
  EXPECT_EQ(TEXT_DecodeBytes(QByteArray("\xC3\xA4")), QString(QChar(0xE4)));
  EXPECT_EQ(UTIL_HashString(""), 5381u);
  EXPECT_EQ(UTIL_HashString("a"), 177670u);
  EXPECT_EQ(UTIL_HashString("ab"), 177670u * 33 + 98);
  // Bytes from 0x80 count as negative.
  EXPECT_EQ(UTIL_HashString(QString(QChar(0xE4))), (5381u * 33 - 61) * 33 - 92);
}

TEST(TextUtils, Cleaning) {
  EXPECT_EQ(S(TEXT_RemoveControlChars(QString::fromUtf8("a\x01\tb\x7F\n\r\xC3\xA4z"))), "a\tb\n\rz");
  EXPECT_EQ(S(TEXT_KeepAscii(QString::fromUtf8("x\xC3\xA4y"))), "xy");
  // C escapes as gdb prints them; an octal escape followed by a digit stays three digits long.
  EXPECT_EQ(S(TEXT_EscapeControlChars(QString::fromUtf8("\t\b\a\x06\x05\x04"))), "\\t\\b\\a\\006\\005\\004");
  EXPECT_EQ(S(TEXT_EscapeControlChars(QString::fromUtf8("\x01" "2\x1B\x7F\v\f\n\r"))), "\\0012\\033\\177\\v\\f\\n\\r");
  EXPECT_EQ(S(TEXT_EscapeControlChars(QString::fromUtf8("say \"hi\" \\ \xC3\xA9"))), "say \"hi\" \\ \xC3\xA9");
}

// The bytes of a string as gdb-multiarch prints them (charset UTF-8): valid UTF-8 as it
// stands, every byte of no valid sequence in octal, unprintable characters escaped.
TEST(TextUtils, EscapedUtf8BytesReadAsGdbPrintsThem) {
  const struct {
    QByteArray Bytes;
    bool IsCut;
    const char* sText;
  } aCases[] = {
      {"plain text ~", false, "plain text ~"},
      // A lone lead byte at the end; valid sequences of two, three and four bytes.
      {"abc\xC8", false, "abc\\310"},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", false, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      // An overlong form, a surrogate, a code point past U+10FFFF; a broken sequence, stray bytes.
      {"a\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", false, "a\\300\\257\\355\\240\\200\\364\\220\\200\\200"},
      {"a\xE2\x82z\x80\xFF", false, "a\\342\\202z\\200\\377"},
      // Controls, a C1 control, the line separator, an unassigned code point; NUL.
      {"\t\x1B\x7F\xC2\x85\xE2\x80\xA8\xCD\xB8.", false, "\\t\\033\\177\\302\\205\\342\\200\\250\\315\\270."},
      {QByteArray("a\0b", 3), false, "a\\000b"},
      // Cut by the read: a character begun at the end goes on past it; one broken before it does not.
      {"ab\xE2\x82", true, "ab"},
      {"ab\xE2\x82", false, "ab\\342\\202"},
      {"ab\xC3z", true, "ab\\303z"},
  };
  for (const auto& c : aCases) {
    EXPECT_EQ(TEXT_EscapeUtf8Bytes(c.Bytes, c.IsCut), QString::fromUtf8(c.sText)) << c.Bytes.toHex().toStdString();
  }
}

TEST(TextUtils, Words) {
  EXPECT_EQ(S(TEXT_GetFirstWord("  \tfoo\tbar baz")), "foo\tbar");
  EXPECT_EQ(S(TEXT_GetFirstWord("one")), "one");

  struct CASE {
    const char* sText;
    int Pos;
    int Start;
    int Length;
  };
  const CASE aCases[] = {
      {"int  x;", 4, 4, 0},     // between two blanks
      {"foo_bar + 1", 3, 0, 7},  // inside
      {"foo_bar + 1", 7, 0, 7},  // right after the word
      {"#define X", 0, 0, 7},
      {"abc", 0, 0, 3},
  };
  for (const CASE& c : aCases) {
    int Start = -5;
    int Length = -5;
    TEXT_FindWordAt(c.sText, c.Pos, &Start, &Length);
    EXPECT_EQ(Length, c.Length) << c.sText;
    if (c.Length) {
      EXPECT_EQ(Start, c.Start) << c.sText;
    }
  }

  int Start = 0;
  int Length = 0;
  TEXT_FindIncludeNameAt("int a;\n#include <stdio.h>\n", 10, &Start, &Length);
  EXPECT_EQ(Start, 17);
  EXPECT_EQ(Length, 7);
  TEXT_FindIncludeNameAt("#include \"x.h\"", 3, &Start, &Length);
  EXPECT_EQ(Start, 10);
  EXPECT_EQ(Length, 3);
  TEXT_FindIncludeNameAt("", 0, &Start, &Length);
  EXPECT_EQ(Start, -1);
  EXPECT_EQ(Length, 0);
  TEXT_FindIncludeNameAt("#include <a", 2, &Start, &Length);
  EXPECT_EQ(Start, -1);
  // Only the position's own line counts: a name on a later line, or a name opened on the
  // line and closed on the next, is no include name.
  TEXT_FindIncludeNameAt("int a;\n#include <stdio.h>\n", 3, &Start, &Length);
  EXPECT_EQ(Start, -1);
  TEXT_FindIncludeNameAt("#include <a\n#include <b.h>\n", 2, &Start, &Length);
  EXPECT_EQ(Start, -1);

  EXPECT_TRUE(TEXT_IsPlainIdentifier("a_1"));
  EXPECT_FALSE(TEXT_IsPlainIdentifier(""));
  EXPECT_FALSE(TEXT_IsPlainIdentifier("a#"));
  EXPECT_TRUE(TEXT_IsSimpleSymbolExpression("buf[i].len"));
  EXPECT_TRUE(TEXT_IsSimpleSymbolExpression("p->next"));
  EXPECT_FALSE(TEXT_IsSimpleSymbolExpression("a + b"));
  EXPECT_TRUE(TEXT_IsTokenDelimiter('('));
  EXPECT_TRUE(TEXT_IsTokenDelimiter('\t'));
  EXPECT_FALSE(TEXT_IsTokenDelimiter('a'));
  EXPECT_FALSE(TEXT_IsTokenDelimiter(0));
}

TEST(TextUtils, TabsAndColumns) {
  EXPECT_EQ(S(TEXT_ExpandTabs("a\tb", 3)), "a   b");
  EXPECT_EQ(S(TEXT_ExpandTabs("a\tb", 0)), "ab");
  EXPECT_EQ(TEXT_GetIndexForColumn(u"\tx", 4, 4), 1);
  EXPECT_EQ(TEXT_GetIndexForColumn(u"\tx", 5, 4), 2);
  EXPECT_EQ(TEXT_GetIndexForColumn(u"\tx", 50, 4), 2);
  EXPECT_EQ(TEXT_GetIndexForColumn(u"abc", 0, 4), 0);
  EXPECT_EQ(TEXT_FindFirstOf("abc;d,", ",;", 0), 3);
  EXPECT_EQ(TEXT_FindFirstOf("abc;d,", ",;", 4), 5);
  EXPECT_EQ(TEXT_FindFirstOf("abc", ",;", 0), -1);
}

TEST(TextUtils, DetectLineEnding) {
  EXPECT_EQ(TEXT_DetectLineEnding(QString("a\r\n").repeated(3)), LE_FEW_LINES);
  EXPECT_EQ(TEXT_DetectLineEnding(QString("a\r\n").repeated(10)), LE_CRLF);
  EXPECT_EQ(TEXT_DetectLineEnding(QString("a\n").repeated(12)), LE_LF);
  EXPECT_EQ(TEXT_DetectLineEnding("a\r\nb\nc\n"), LE_MIXED);
  EXPECT_EQ(TEXT_DetectLineEnding(""), LE_FEW_LINES);
}

TEST(TextUtils, ConvertLineEndingsKeepsEveryOtherCharacter) {
  const QString Placeholder(QChar(0x5060));
  const QString Text = "a\r\nb\nc\rd" + Placeholder + "e";
  EXPECT_EQ(TEXT_ConvertLineEndings(Text, LE_CRLF), "a\r\nb\r\nc\r\nd" + Placeholder + "e");
  EXPECT_EQ(TEXT_ConvertLineEndings(Text, LE_LF), "a\nb\nc\nd" + Placeholder + "e");
  EXPECT_EQ(TEXT_ConvertLineEndings(Text, LE_FEW_LINES), "a\nb\nc\nd" + Placeholder + "e");
  EXPECT_EQ(TEXT_ConvertLineEndings(Text, LE_MIXED), Text);
  EXPECT_EQ(TEXT_ConvertLineEndings("\r\r\n\n", LE_CRLF), "\r\n\r\n\r\n");
}

TEST(TextUtils, LinesAndLists) {
  EXPECT_EQ(TEXT_GetLineOffsets("a\nb"), (QList<int>{-1, 1}));
  EXPECT_TRUE(TEXT_GetLineOffsets("").isEmpty());
  EXPECT_EQ(TEXT_GetLineOffsets("\n"), (QList<int>{-1}));

  EXPECT_EQ(S(TEXT_RemoveDelimited("arr[i].x[2]", "[]")), "arr.x");
  EXPECT_EQ(S(TEXT_RemoveDelimited("f(a(b)c)", "()")), "fb");
  EXPECT_EQ(S(TEXT_RemoveDelimited("a[b", "[]")), "a[b");

  QStringList List{"beta", "Alpha", "alpha", "ALPHA", "gamma"};
  TEXT_SortCaseInsensitive(List);
  EXPECT_EQ(List, (QStringList{"ALPHA", "alpha", "Alpha", "beta", "gamma"}));

  EXPECT_EQ(TEXT_SplitWords("  a \t b\n c "), (QStringList{"a", "b", "c"}));

  QStringList Ind{"a", "", "b"};
  TEXT_PrependLines(Ind, {"h"});
  EXPECT_EQ(Ind.first(), "h");
  EXPECT_EQ(Ind.size(), 4);
}

TEST(TextUtils, RemoveMatchingLinesKeepsTheLinesThatMatchNoPattern) {
  struct CASE {
    QStringList Lines;
    QStringList Patterns;
    QStringList Kept;
  };
  const CASE aCases[] = {
      // A match anywhere in the trimmed line removes it; the kept lines stay as written.
      {{"  keep me", "// drop", "x = 1;", "  /* drop */"}, {"^//", "^/\\*"}, {"  keep me", "x = 1;"}},
      {{"Project.SetDevice (\"A\");", "  File.Open (\"a.elf\");"}, {"Project\\.SetDevice"}, {"  File.Open (\"a.elf\");"}},
      // Trimmed before matching: an anchored pattern sees past the indentation.
      {{"\t  abc", "xabc"}, {"^abc"}, {"xabc"}},
      // Case counts; an invalid pattern matches nothing; no patterns keep every line.
      {{"ABC", "abc"}, {"abc", "("}, {"ABC"}},
      {{"a", "", "b"}, {}, {"a", "", "b"}},
      {{}, {"a"}, {}},
  };
  for (const CASE& c : aCases) {
    QStringList Lines = c.Lines;
    TEXT_RemoveMatchingLines(Lines, c.Patterns);
    EXPECT_EQ(Lines, c.Kept) << c.Lines.join('|').toStdString();
  }
}

TEST(TextUtils, IndentLinesGivesEveryNonEmptyLineTwoBlanks) {
  struct CASE {
    QStringList Lines;
    QStringList Indented;
  };
  const CASE aCases[] = {
      {{" a ", "", "b"}, {"  a", "", "  b"}},
      {{"\tx;\t", "    y;"}, {"  x;", "  y;"}},
      // A line of blanks only is not empty: it becomes the two blanks.
      {{"   "}, {"  "}},
      {{}, {}},
  };
  for (const CASE& c : aCases) {
    QStringList Lines = c.Lines;
    TEXT_IndentLines(Lines);
    EXPECT_EQ(Lines, c.Indented) << c.Lines.join('|').toStdString();
  }
}

TEST(TextUtils, WrapWords) {
  const QStringList Lines = TEXT_WrapWords(QString("abcde ").repeated(30));
  EXPECT_GT(Lines.size(), 1);
  for (const QString& Line : Lines) {
    EXPECT_LE(Line.size(), TEXT_WRAP_WIDTH);
    EXPECT_FALSE(Line.endsWith(' '));
  }
  EXPECT_EQ(Lines.first().size(), 41);  // seven words; an eighth would need 47
  EXPECT_EQ(TEXT_WrapWords(""), QStringList{QString()});
  const QString Long(60, 'x');
  EXPECT_EQ(TEXT_WrapWords("a " + Long + " b"), (QStringList{"a", Long, "b"}));
}

TEST(TextUtils, LetterFrequencies) {
  const auto& h = TEXT_GetLetterFrequencies();
  EXPECT_EQ(h.size(), 26);
  EXPECT_FLOAT_EQ(h.value('e'), 12.702f);
  EXPECT_FLOAT_EQ(h.value('z'), 0.074f);
  EXPECT_EQ(&h, &TEXT_GetLetterFrequencies());
}
