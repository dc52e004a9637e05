// Operator table, tokenizer, rewriting stages and postfix conversion.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "expr/CTypeDesc.h"
#include "expr/ExprParser.h"
#include "expr/ExprTokens.h"

namespace {

QString Join(const QStringList& l) { return l.join(QLatin1Char(' ')); }

// One row of the operator table test. Id 0 marks a text that is no operator, and such rows expect
// 0 in the other fields too.
struct TOKEN_CASE {
  const char* sText;
  I32 Id;
  U8 IsBinary;
  U8 IsLeftToRight;
  I32 Precedence;
};

// Builds each token from its text alone, so the result can't depend on neighbouring tokens: "++"
// and "--" come out as the postfix forms, and "-" signs that the rewriting found to be unary need
// their own text "'". The lower the precedence number, the tighter the binding, from 1 for "::" to
// 14 for "||". Matching is case sensitive, hence "SIZEOF" is an operand.
TEST(ExprTokens, ClassifiesOperatorTexts) {
  const TOKEN_CASE aCases[] = {
      {"++", OP_POST_INC, 0, 1, 2}, {"--", OP_POST_DEC, 0, 1, 2},    {"sizeof", OP_SIZEOF, 0, 0, 4},
      {"SIZEOF", 0, 0, 0, 0},       {"[]", OP_SUBSCRIPT, 1, 1, 2},   {"[", OP_OPEN_BRACKET, 1, 1, 2},
      {"]", OP_CLOSE_BRACKET, 0, 0, 2}, {"@", OP_ADDR_OF, 0, 0, 3},  {"`", OP_DEREF, 0, 0, 4},
      {"$", OP_CAST, 1, 1, 3},      {"::", OP_SCOPE, 1, 1, 1},       {"||", OP_LOG_OR, 1, 1, 14},
      {"'", OP_MINUS, 0, 0, 4},     {"#", OP_PLUS, 0, 0, 4},         {"abc", 0, 0, 0, 0},
      {"42", 0, 0, 0, 0},           {"", 0, 0, 0, 0},
  };
  for (const TOKEN_CASE& c : aCases) {
    const CExprToken t(QString::fromLatin1(c.sText));
    SCOPED_TRACE(c.sText);
    EXPECT_EQ(t.Id, c.Id);
    EXPECT_EQ(t.IsBinary, c.IsBinary);
    EXPECT_EQ(t.IsLeftToRight, c.IsLeftToRight);
    EXPECT_EQ(t.Precedence, c.Precedence);
    // A token keeps its text here only if it is an operator; for "abc" or "42" GetText() has to be
    // empty.
    EXPECT_EQ(t.GetText(), c.Id ? QString::fromLatin1(c.sText) : QString());
  }
}

// Collects the ids of all rows and looks each row's text up again. A text can lead to one id only,
// so the prefix forms of increment and decrement must not be what the lookup returns.
TEST(ExprTokens, TableHasEveryIdOnceAndPrefixIncrementsNeverComeFromText) {
  QList<I32> Ids;
  for (int Row = 0; Row < EXPR_NUM_OPERATORS; ++Row) {
    const CExprToken& t = EXPR_GetOperatorRow(Row);
    Ids.append(t.Id);
    EXPECT_EQ(CExprToken(t.Text).Id == OP_PRE_INC || CExprToken(t.Text).Id == OP_PRE_DEC, false);
    // Each binary operator has to group from the left, as "a - b - c" giving "a b - c -" needs.
    if (t.IsBinary) {
      EXPECT_EQ(t.IsLeftToRight, 1) << t.Text.toStdString();
    }
  }
  // Rows need not be stored in id order. After sorting, a gap or a duplicate id shifts some entry
  // away from its index plus one.
  std::sort(Ids.begin(), Ids.end());
  for (int i = 0; i < EXPR_NUM_OPERATORS; ++i) {
    EXPECT_EQ(Ids[i], i + 1);
  }
}

// Looking up an unknown text must not add it to the index. If it did, the 100 operand names would
// push the size past 36.
TEST(ExprTokens, IndexHoldsOnlyOperatorTexts) {
  for (int i = 0; i < 100; ++i) {
    CExprToken t(QStringLiteral("operand%1").arg(i));
  }
  // Looking up each operator once makes the expected size hold whether the index is filled
  // beforehand or on demand.
  for (int Row = 0; Row < EXPR_NUM_OPERATORS; ++Row) {
    CExprToken t(EXPR_GetOperatorRow(Row).Text);
  }
  EXPECT_EQ(EXPR_GetOperatorIndexSize(), 36);
}

// A copied operator keeps its identity but not the memory data attached to the original, so a
// token copied from a used one starts without stale ranges or a pointer to foreign bytes.
TEST(ExprTokens, CopyStartsWithEmptyReadRangesAndImage) {
  CExprToken t(QStringLiteral("+"));
  t.ReadRanges.append({0x20000000, 4});
  static const U8 s_ab[4] = {1, 2, 3, 4};
  t.MemImage.Ranges.append({0x20000000, 4});
  t.MemImage.NumBytes = 4;
  t.MemImage.pData = s_ab;
  const CExprToken Copy(t);
  EXPECT_EQ(Copy.Id, OP_ADD);
  EXPECT_TRUE(Copy.ReadRanges.isEmpty());
  EXPECT_TRUE(Copy.MemImage.IsEmpty());
  EXPECT_EQ(Copy.MemImage.pData, nullptr);
}

// The bytes of all ranges lie back to back in pData. Address 0x2002 is therefore found at offset
// 6: 4 bytes of the first range plus 2 into the second. A request must fit into a single range.
TEST(ExprTokens, MemoryImageFindsBytesAcrossRanges) {
  static const U8 s_ab[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPR_ITEM Image;
  Image.Ranges = {{0x1000, 4}, {0x2000, 4}};
  Image.NumBytes = 8;
  Image.pData = s_ab;
  EXPECT_EQ(Image.Find(0x1000, 4), s_ab);
  EXPECT_EQ(Image.Find(0x2002, 2), s_ab + 6);
  EXPECT_EQ(Image.Find(0x1002, 4), nullptr);  // crosses the end of its range
  EXPECT_EQ(Image.Find(0x3000, 1), nullptr);
  // Two bytes from the highest address wrap past zero, so an end computed by plain addition would
  // look small; the search must still find nothing.
  EXPECT_EQ(Image.Find(~0ull, 2), nullptr);
}

// Expected results for one text. The token list is the one after rewriting, where unary operators
// and casts have one-character texts of their own.
struct PARSE_CASE {
  const char* sText;
  const char* sTokens;   // joined by blanks
  const char* sPostfix;  // joined by blanks; null when the parse fails
};

// Checks both stages on the same text. "-a * b" first becomes "' a * b", so the sign can't be
// taken for a subtraction, and then "a ' b *". In "(int) x" the brackets go and "$" follows the
// type, which makes the cast a binary operator with the type on its left. Type words pass to the
// postfix list in their written order, as in "char * p $".
TEST(ExprParser, TokenAndPostfixTable) {
  const PARSE_CASE aCases[] = {
      {"a.b[2]", "a . b [ 2 ]", "a b . 2 []"},
      {"a[i].b", "a [ i ] . b", "a i [] b ."},
      {"*a[i]", "` a [ i ]", "a i [] `"},
      {"a[i + 1]", "a [ i + 1 ]", "a i 1 + []"},
      {"-a * b", "' a * b", "a ' b *"},
      {"a * -b", "a * ' b", "a b ' *"},
      {"&x->y", "@ x -> y", "x y -> @"},
      {"main.c::counter", "main.c :: counter", "main.c counter ::"},
      {"main.c.bak::x", "main . c.bak :: x", "main c.bak x :: ."},
      {"a . b", "a . b", "a b ."},
      {"a   .    b", "a . b", "a b ."},
      {"0x1F", "0x1F", "0x1F"},
      {"10u", "10u", "10u"},
      {"1.5", "1.5", "1.5"},
      {"1,5", "1,5", "1,5"},
      {"1e5", "1e5", "1e5"},
      {"1.5e-3", "1.5e-3", "1.5e-3"},
      {"010", "010", "010"},
      {"'5", "' 5", "5 '"},
      {"#5", "# 5", "5 #"},
      {"(int) x", "int $ x", "int x $"},
      {"((int)x)", "( int $ x )", "int x $"},
      {"(int)(x)", "int $ ( x )", "int x $"},
      {"(char *) p", "char * $ p", "char * p $"},
      {"(struct foo *) p", "struct foo * $ p", "struct foo * p $"},
      {"(unsigned int *) p", "unsigned int * $ p", "unsigned int * p $"},
      {"(int[4]) x", "int [ 4 ] $ x", "int [ 4 ] x $"},
      // A name that ends like a type word is no type: no cast without a type.
      {"(point) x", "( point ) x", "point x"},
      {"(g_int) + 1", "( g_int ) + 1", "g_int 1 +"},
      {"(g_point).x", "( g_point ) . x", "g_point x ."},
      {"sizeof(g_point)", "sizeof ( g_point )", "g_point sizeof"},
      {"(uint) x", "uint $ x", "uint x $"},
      {"(unsigned int) x", "unsigned int $ x", "unsigned int x $"},
      {"*(char **)pp", "` char * * $ pp", "char * * pp $ `"},
      {"(int)&x", "int $ @ x", "int x @ $"},
      {"(char *)*p", "char * $ ` p", "char * $ p `"},
      {"(int)-x", "int $ ' x", "int $ x '"},
      {"sizeof x", "sizeof x", "x sizeof"},
      {"sizeof(x)", "sizeof ( x )", "x sizeof"},
      {"sizeof(int)", "sizeof int $", "int $ sizeof"},
      {"(a)", "( a )", "a"},
      {"f(x)", "f ( x )", "f x"},
      {"(a) - b", "( a ) - b", "a b -"},
      {"a[1] * 2", "a [ 1 ] * 2", "a 1 [] 2 *"},
      {"!*p", "! ` p", "p ` !"},
      {"a[-1]", "a [ ' 1 ]", "a 1 ' []"},
      {"x++", "x ++", "x ++"},
      {"a[1", "a [ 1", "a 1 ["},
      {"a)", "a )", nullptr},
      {"a]", "a ]", nullptr},
      {"(a", "( a", nullptr},
      {"(a]", "( a ]", nullptr},
      {"[(a]", "[ ( a ]", nullptr},
      {"a - b - c", "a - b - c", "a b - c -"},
      {"a || b && c", "a || b && c", "a b c && ||"},
      {"a << 2 + 1", "a << 2 + 1", "a 2 1 + <<"},
      {"", "", ""},
  };
  for (const PARSE_CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    CExpression e(QString::fromLatin1(c.sText));
    // Compared for failing rows too: bad bracket pairs are found during postfix conversion, when
    // the tokens are already complete.
    EXPECT_EQ(Join(e.GetTokens()), QString::fromLatin1(c.sTokens));
    if (c.sPostfix) {
      EXPECT_EQ(e.GetErrorCode(), 0);
      EXPECT_EQ(Join(e.GetPostfix()), QString::fromLatin1(c.sPostfix));
    } else {
      // Parsing again on the same object returns the code directly, and must leave the error text
      // set and no partial postfix list.
      EXPECT_EQ(e.Parse(QString::fromLatin1(c.sText)), EXPR_SYNTAX_ERROR);
      EXPECT_EQ(e.GetErrorText(), QStringLiteral("error converting expression to postfix notation"));
      EXPECT_TRUE(e.GetPostfix().isEmpty());
    }
  }
}

// Signs belong to a number only after an exponent letter, so a number written
// directly before an operator is read as the number and the operator.
TEST(ExprParser, SignsInsideNumbersOnlyAfterExponent) {
  // In "0x1E-1" the E is a hex digit, not an exponent, so the minus has to stay an operator, while
  // "1E-2*x" keeps its sign inside the number.
  const PARSE_CASE aCases[] = {
      {"2+3", "2 + 3", "2 3 +"},
      {"1-x", "1 - x", "1 x -"},
      {"x-1", "x - 1", "x 1 -"},
      {"1e+5", "1e+5", "1e+5"},
      {"1E-2*x", "1E-2 * x", "1E-2 x *"},
      {"0x1E-1", "0x1E - 1", "0x1E 1 -"},
      {"arr[1+2]", "arr [ 1 + 2 ]", "arr 1 2 + []"},
  };
  for (const PARSE_CASE& c : aCases) {
    SCOPED_TRACE(c.sText);
    CExpression e(QString::fromLatin1(c.sText));
    EXPECT_EQ(e.GetErrorCode(), 0);
    EXPECT_EQ(Join(e.GetTokens()), QString::fromLatin1(c.sTokens));
    EXPECT_EQ(Join(e.GetPostfix()), QString::fromLatin1(c.sPostfix));
  }
}

// Text after the last token read is an error, not silently dropped.
TEST(ExprParser, TextThatBeginsNoTokenIsASyntaxError) {
  // Only the blank separates tokens: a tab or a line feed is an error even at the end. The rest
  // covers characters that begin no token, a number running into letters, and a letter outside
  // ASCII.
  const char* const aTexts[] = {"a ? b : c", "x = 5", "a\tb", "x\n", "\"str\"", "1x2", "s\xC3\xA4", "a ;"};
  for (const char* s : aTexts) {
    SCOPED_TRACE(s);
    // Decoded as UTF-8 so that the two bytes at the end of "s\xC3\xA4" reach the parser as one
    // letter.
    CExpression e(QString::fromUtf8(s));
    EXPECT_EQ(e.GetErrorCode(), EXPR_SYNTAX_ERROR);
    EXPECT_TRUE(e.GetErrorText().startsWith(QStringLiteral("syntax error")));
    // Tokens read before the bad character, such as the "a" of "a ;", must not leave a usable
    // postfix list.
    EXPECT_TRUE(e.GetPostfix().isEmpty());
  }
}

// The position is both input and output: a negative start counts as 0, and after "ab" it stands at
// 4, just behind the token. On an error it points at the offending character, here 8, past the
// blank before it. At or beyond the text's length of 9 the result is the end code, not an error.
TEST(ExprParser, GetNextTokenReportsPositionAndEnd) {
  const QString s = QStringLiteral("  ab->c ?");
  int Pos = -5;
  QString Token;
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), 0);
  EXPECT_EQ(Token, QStringLiteral("ab"));
  EXPECT_EQ(Pos, 4);
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), 0);
  EXPECT_EQ(Token, QStringLiteral("->"));
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), 0);
  EXPECT_EQ(Token, QStringLiteral("c"));
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), EXPR_SYNTAX_ERROR);
  EXPECT_EQ(Pos, 8);
  Pos = 9;
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), EXPR_END);
  Pos = 100;
  EXPECT_EQ(EXPR_GetNextToken(s, &Pos, &Token), EXPR_END);
}

// Random texts over the expression alphabet: every text gives tokens and a
// postfix list, or a syntax error, and a type descriptor; nothing crashes.
TEST(ExprParser, RandomTextsNeverCrash) {
  // Includes the characters the rewriting uses for unary operators and casts, plus a letter and a
  // digit outside ASCII, which Unicode-aware character tests would accept.
  const QString Alphabet = QStringLiteral("abxyz019_.,+-*/%&|^!~<>=()[]:?$@#`' \t\"efEFXul\u00e4\u0663");
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  QRandomGenerator Rng(1234);
  for (int n = 0; n < 20000; ++n) {
    QString s;
    // Lengths run from 0 to 23, so the empty text is covered.
    const int Len = Rng.bounded(24);
    for (int i = 0; i < Len; ++i) {
      s += Alphabet.at(Rng.bounded(static_cast<int>(Alphabet.size())));
    }
    CExpression e(s);
    const CTypeInfo t(1, s);  // declaration texts go through the same tokenizer
    ASSERT_GE(t.BaseCode, 0);
    if (e.GetErrorCode() == 0) {
      // Round brackets only steer the conversion and may not reach the list. Square ones are not
      // checked, since "a[1" legitimately yields "a 1 [" in the table above.
      for (const QString& t : e.GetPostfix()) {
        ASSERT_NE(t, QStringLiteral("(")) << s.toStdString();
        ASSERT_NE(t, QStringLiteral(")"));
      }
    } else {
      ASSERT_EQ(e.GetErrorCode(), EXPR_SYNTAX_ERROR);
      ASSERT_FALSE(e.GetErrorText().isEmpty());
    }
  }
}

}  // namespace
