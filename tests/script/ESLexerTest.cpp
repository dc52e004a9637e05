// The lexer: tokens, numbers, strings, comments and line counting.

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

#include "script/engine/ESCompiler.h"
#include "tests/script/ScriptRun.h"

namespace {

// The tokens of a text: names for operators and keywords, "id:x",
// "num:15" and "str:text" for the tokens with values.
QString Tokens(const QString& Text) {
  // The context is declared before the compiler that holds a raw pointer to it, so it is destroyed
  // last.
  auto Ctx = ScriptRun::NewContext();
  ESCompiler c(Ctx.get());
  c.SetSource(Text);
  QStringList Out;
  for (;;) {
    const I32 t = c.NextToken();
    if (t == TK_EOF) break;
    // A token's value is an index, not the value itself: for identifiers and strings it selects an
    // atom, for numbers an entry in the Numbers of the code being compiled.
    if (t == TK_IDENT) Out << QStringLiteral("id:") + ES_AtomByIndex(c.TokenValue())->Text;
    else if (t == TK_STRING) Out << QStringLiteral("str:") + ES_AtomByIndex(c.TokenValue())->Text;
    else if (t == TK_NUMBER) Out << QStringLiteral("num:") + QString::number(c.CurrentCode()->Numbers[static_cast<size_t>(c.TokenValue())]);
    else Out << ES_TokenName(t);
  }
  return Out.join(QLatin1Char(' '));
}

TEST(ESLexer, OperatorsTakeTheLongestMatch) {
  // A leading 0 makes a number octal, so 017 is 8 + 7 = 15, while 09 splits into 0 and 9 because 9
  // is no octal digit. An exponent without digits still gives the number before it. In '\477' only
  // \47 is taken, code 39, the apostrophe, and the 7 stays as text.
  const struct {
    const char* Text;
    const char* Tokens;
  } Cases[] = {
      {"a>>>=b", "id:a >>>= id:b"},
      {"a>>>b", "id:a >>> id:b"},
      {"a!==b a===b", "id:a !== id:b id:a === id:b"},
      {"x/=2", "id:x /= num:2"},
      {"x//c\ny", "id:x id:y"},
      {"/ab/", "/ id:ab /"},
      {"a.b 1..x .5", "id:a . id:b num:1 . id:x num:0.5"},
      {"017 0x1F 09 1e 1e+ 2E2", "num:15 num:31 num:0 num:9 num:1 num:1 num:200"},
      {"<<= << <= < >= >> -- -= ++ += || |= && &= ^= %= *= != !", "<<= << <= < >= >> -- -= ++ += || |= && &= ^= %= *= != !"},
      {"instanceof in $a _b c9", "id:instanceof in id:$a id:_b id:c9"},
      {"x /* never closed", "id:x"},
      {"a /*/ b */ c", "id:a id:c"},
      {"'a\"b' \"c'd\"", "str:a\"b str:c'd"},
      {"'\\101\\x41\\u0041\\q\\n'", "str:AAAq\n"},
      {"'\\477'", "str:'7"},
      {"'\xc3\xa9'", "str:\xc3\xa9"},
  };
  // Both sides are decoded as UTF-8, so the two bytes C3 A9 are one character to the lexer.
  for (const auto& c : Cases)
    EXPECT_EQ(Tokens(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Tokens)) << c.Text;
}

TEST(ESLexer, HexadecimalWithoutDigitsIsNaNAndEqualConstantsShareAnEntry) {
  auto Ctx = ScriptRun::NewContext();
  ESCompiler c(Ctx.get());
  c.SetSource(QStringLiteral("0x 7 7 0x 7.0"));
  for (int i = 0; i < 5; i++) EXPECT_EQ(c.NextToken(), TK_NUMBER);
  const std::vector<double>& n = c.CurrentCode()->Numbers;
  // NaN is unequal to itself, so a search by equality cannot find the first one again, whereas 7
  // and 7.0 are the same double. The assertion stops the test before the indexing below could run
  // past the end.
  ASSERT_EQ(n.size(), 3u);  // NaN, 7, NaN again
  EXPECT_TRUE(std::isnan(n[0]));
  EXPECT_EQ(n[1], 7);
  EXPECT_TRUE(std::isnan(n[2]));
}

TEST(ESLexer, LinesCountLineFeedsAndThePeekedTokenKeepsItsNewlineFlag) {
  auto Ctx = ScriptRun::NewContext();
  ESCompiler c(Ctx.get());
  c.SetSource(QStringLiteral("a /* x\n y */ b\r\nc\rd 'e\\\nf'"));
  EXPECT_EQ(c.NextToken(), TK_IDENT);
  // Peeking scans over the comment to b, so the line is already 2 although b is not yet consumed.
  EXPECT_EQ(c.PeekToken(), TK_IDENT);
  EXPECT_FALSE(c.NewlineBefore());  // a block comment sets no newline flag
  EXPECT_EQ(c.Line(), 2);
  // This takes the peeked b; the next call crosses the CR LF to c, which counts as one line.
  c.NextToken();
  c.NextToken();
  EXPECT_TRUE(c.NewlineBefore());
  EXPECT_EQ(c.Line(), 3);
  c.NextToken();
  EXPECT_EQ(c.Line(), 3);  // a lone CR is not counted
  EXPECT_EQ(c.NextToken(), TK_STRING);
  EXPECT_EQ(ES_AtomByIndex(c.TokenValue())->Text, QStringLiteral("e\nf"));
  EXPECT_EQ(c.Line(), 3);  // nor a line feed after a backslash
  EXPECT_EQ(c.NextToken(), TK_EOF);
  EXPECT_EQ(c.NextToken(), TK_EOF);
}

TEST(ESLexer, TokenNames) {
  EXPECT_EQ(ES_TokenName(';'), QStringLiteral(";"));
  EXPECT_EQ(ES_TokenName(128), QStringLiteral("end of input"));
  // Codes are written as numbers, so renumbering the tokens fails here. Codes without a name, such
  // as 181 and 300, show their number.
  EXPECT_EQ(ES_TokenName(134), QStringLiteral(">>>="));
  EXPECT_EQ(ES_TokenName(172), QStringLiteral("function"));
  EXPECT_EQ(ES_TokenName(181), QStringLiteral("token<181>"));
  EXPECT_EQ(ES_TokenName(196), QStringLiteral("objectinit"));
  EXPECT_EQ(ES_TokenName(214), QStringLiteral("try-catch-finally"));
  EXPECT_EQ(ES_TokenName(300), QStringLiteral("token<300>"));
}

}  // namespace
