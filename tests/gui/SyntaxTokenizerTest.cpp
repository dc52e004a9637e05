// Syntax colouring: the token spans of C, assembler and disassembly lines with the
// state carried between lines, the plain gaps, comment masking, brace matching, the word
// and expression under a column, and table cells drawn in their tokens' colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include "gui/ItemDelegate.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"

namespace {

struct TOKEN {
  int Start;
  int Length;
  int Kind;
  bool operator==(const TOKEN& o) const { return Start == o.Start && Length == o.Length && Kind == o.Kind; }
};

std::ostream& operator<<(std::ostream& os, const TOKEN& t) {
  return os << "{" << t.Start << "," << t.Length << ",k" << t.Kind << "}";
}

QList<TOKEN> Tokenize(int Lang, const QString& sText, I32* pState, int MnemonicCol = 0, bool Fill = false) {
  CTOK_SPANS Spans;
  CTOK_KIND_LIST Kinds;
  CTOK_TokenizeLine(Lang, MnemonicCol, sText, Spans, Kinds, pState);
  if (Fill) CTOK_FillPlainSpans(Spans, Kinds, static_cast<int>(sText.size()));
  QList<TOKEN> l;
  for (qsizetype i = 0; i < Spans.size(); ++i) l.append({Spans[i].Start, Spans[i].Length, Kinds[i]});
  return l;
}

struct LINE_CASE {
  int Lang;
  I32 StartState;
  const char* sText;
  QList<TOKEN> Tokens;
  I32 EndState;
};

constexpr int C = CTOK_LANG_C;
constexpr int TXT = CTOK_LANG_TEXT;
constexpr int ASM = CTOK_LANG_ASM;

}  // namespace

TEST(SyntaxTokenizer, LinesOfTextCAndAssembler) {
  const LINE_CASE Cases[] = {
      {C, 0, "int x;", {{0, 3, CTOK_KEYWORD}, {4, 1, CTOK_IDENTIFIER}}, 0},
      {C, 0, "return;", {{0, 6, CTOK_KEYWORD}}, 0},
      {C, 0, "if(", {{0, 2, CTOK_KEYWORD}}, 0},
      {C, 0, "x=return", {{0, 1, CTOK_IDENTIFIER}}, 0},  // "=" is no delimiter
      {C, 0, "printf(s)", {{0, 6, CTOK_IDENTIFIER}, {7, 1, CTOK_IDENTIFIER}}, 0},
      {C, 0, "reinterpret_cast<int>", {{0, 16, CTOK_IDENTIFIER}, {17, 3, CTOK_KEYWORD}}, 0},
      {C, 0, "x reinterpret_cast", {{0, 1, CTOK_IDENTIFIER}, {2, 16, CTOK_KEYWORD}}, 0},
      {C, 0, "a int.b", {{0, 1, CTOK_IDENTIFIER}, {2, 3, CTOK_IDENTIFIER}}, 0},  // "." is no delimiter
      {TXT, 0, "int x;", {{0, 3, CTOK_IDENTIFIER}, {4, 1, CTOK_IDENTIFIER}}, 0},  // no keywords in text
      {C, 0, "#include <stdio.h>", {{0, 8, CTOK_DIRECTIVE}, {10, 5, CTOK_IDENTIFIER}}, 0},
      {C, 0, "#include<stdio.h>", {{0, 8, CTOK_DIRECTIVE}, {8, 9, CTOK_STRING}}, 0},
      {C, 0, "#include<a", {{0, 8, CTOK_DIRECTIVE}, {8, 2, CTOK_STRING}}, CTOK_ST_INCLUDE_PATH},
      {C, 0, "#if defined(X)", {{0, 3, CTOK_DIRECTIVE}, {4, 7, CTOK_IDENTIFIER}, {12, 1, CTOK_IDENTIFIER}}, 0},
      {C, 0, "#foo x", {}, 0},
      {C, 0, "#endif", {{0, 6, CTOK_DIRECTIVE}}, 0},
      {C, 0, "int a; /* x", {{0, 3, CTOK_KEYWORD}, {4, 1, CTOK_IDENTIFIER}, {7, 4, CTOK_COMMENT}}, 1},
      {C, 1, "y */ int b;", {{0, 4, CTOK_COMMENT}, {5, 3, CTOK_KEYWORD}, {9, 1, CTOK_IDENTIFIER}}, 0},
      {C, 1, "", {}, 1},
      {C, 0, "/*/ x", {{0, 3, CTOK_COMMENT}}, 0},  // "x" at the end is no keyword: no span
      {C, 0, "a // b */", {{0, 1, CTOK_IDENTIFIER}, {2, 7, CTOK_COMMENT}}, 0},
      {C, 0, "s = \"a // b\";", {{0, 1, CTOK_IDENTIFIER}, {4, 8, CTOK_STRING}}, 0},
      {C, 0, "\"a\\\"b\" x", {{0, 6, CTOK_STRING}}, 0},
      {C, 0, "\"a\\\\\" x", {{0, 7, CTOK_STRING}}, CTOK_ST_STRING},  // an escaped backslash keeps it open
      {C, CTOK_ST_STRING, "b\" c", {{0, 2, CTOK_STRING}}, 0},
      {C, 0, "c = '\"';", {{0, 1, CTOK_IDENTIFIER}}, 0},  // a quote after a single quote opens nothing
      {C, 0, "\"\"\"x", {{0, 2, CTOK_STRING}, {2, 2, CTOK_STRING}}, CTOK_ST_STRING},  // not at its own closing quote
      {ASM, 0, "mov r0, #1 ; x", {{0, 3, CTOK_IDENTIFIER}, {4, 2, CTOK_IDENTIFIER}, {11, 3, CTOK_COMMENT}}, 0},
      {C, 0, "mov r0, #1 ; x", {{0, 3, CTOK_IDENTIFIER}, {4, 2, CTOK_IDENTIFIER}}, 0},
  };
  for (const LINE_CASE& c : Cases) {
    I32 State = c.StartState;
    EXPECT_EQ(Tokenize(c.Lang, QString::fromLatin1(c.sText), &State), c.Tokens) << c.sText;
    EXPECT_EQ(State, c.EndState) << c.sText;
  }
}

TEST(SyntaxTokenizer, PlainSpansCoverTheWholeText) {
  I32 State = 0;
  EXPECT_EQ(Tokenize(C, "int x;", &State, 0, true),
            (QList<TOKEN>{{0, 3, CTOK_KEYWORD}, {3, 1, CTOK_PLAIN}, {4, 1, CTOK_IDENTIFIER}, {5, 1, CTOK_PLAIN}}));
  EXPECT_EQ(Tokenize(C, "", &State, 0, true), (QList<TOKEN>{{0, 0, CTOK_PLAIN}}));
  EXPECT_EQ(Tokenize(C, " (x", &State, 0, true), (QList<TOKEN>{{0, 3, CTOK_PLAIN}}));  // "x" at the end is no keyword
}

TEST(SyntaxTokenizer, DisassemblyWithTheCoresRegisterNames) {
  const QString sLine = QStringLiteral("LDR     R0, [PC, #0x10]");
  const QString sShort = QStringLiteral("LDR R0, [PC]");
  const QString sCall = QStringLiteral("BL      <main>");
  I32 State = 5;
  // Without a core plug-in there is no mnemonic field and no register.
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, sLine, &State),
            (QList<TOKEN>{{0, 3, CTOK_LABEL}, {8, 2, CTOK_LABEL}, {13, 2, CTOK_LABEL}, {17, 5, CTOK_IMMEDIATE}}));
  EXPECT_EQ(State, 0);

  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  ASSERT_EQ(COREHOST_Init(0x030000FF), 0);  // Cortex-M3: mnemonics up to 8 characters
  ASSERT_EQ(CORE_GetStaticInfo().MaxMnemonicLen, 8u);
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, sLine, &State),
            (QList<TOKEN>{{0, 3, CTOK_MNEMONIC}, {8, 2, CTOK_REGISTER}, {13, 2, CTOK_REGISTER}, {17, 5, CTOK_IMMEDIATE}}));
  // Without the padding R0 starts inside the mnemonic field.
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, sShort, &State),
            (QList<TOKEN>{{0, 3, CTOK_MNEMONIC}, {4, 2, CTOK_MNEMONIC}, {9, 2, CTOK_REGISTER}}));
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, sCall, &State), (QList<TOKEN>{{0, 2, CTOK_MNEMONIC}, {8, 6, CTOK_LABEL}}));
  // The mnemonic column moves the field; alias names and case do not matter; labels stay labels.
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, QStringLiteral("08000100  MOV     r13, lr_x"), &State, 10),
            (QList<TOKEN>{{10, 3, CTOK_MNEMONIC}, {18, 3, CTOK_REGISTER}, {23, 4, CTOK_LABEL}}));
  // A RISC-V core names its registers by their ABI names.
  ASSERT_EQ(COREHOST_Init(0x130000FF), 0);
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, QStringLiteral("addi      a0, sp, #4"), &State),
            (QList<TOKEN>{{0, 4, CTOK_MNEMONIC}, {10, 2, CTOK_REGISTER}, {14, 2, CTOK_REGISTER}, {18, 2, CTOK_IMMEDIATE}}));
  EXPECT_EQ(Tokenize(CTOK_LANG_DISASM, QStringLiteral("add       r0, r1"), &State),
            (QList<TOKEN>{{0, 3, CTOK_MNEMONIC}, {10, 2, CTOK_LABEL}, {14, 2, CTOK_LABEL}}));
  COREHOST_Deinit();
}

TEST(SyntaxTokenizer, CommentsBracesWordsAndExpressions) {
  QString s = QStringLiteral("x = 1; // c\r\ny");
  CTOK_MaskComments(s, QLatin1Char(' '));
  EXPECT_EQ(s, QStringLiteral("x = 1;     \r\ny"));
  s = QStringLiteral("a /* b\n c */ \"// no\" d // e\nf");
  const CTOK_SPANS Comments = CTOK_GetCommentSpans(s);
  ASSERT_EQ(Comments.size(), 2);
  EXPECT_EQ(Comments[0], (CTOK_SPAN{2, 10}));
  EXPECT_EQ(Comments[1], (CTOK_SPAN{23, 5}));  // up to and including the line feed

  const QString b = QStringLiteral("a{b}c}");
  EXPECT_EQ(CTOK_FindMatchingBrace(b, 2), 3);
  EXPECT_EQ(CTOK_FindMatchingBrace(b, 1), 5);
  EXPECT_EQ(CTOK_FindMatchingBrace(QStringLiteral("a{b{c}"), 2), -1);
  EXPECT_EQ(CTOK_FindMatchingBrace(b, -1), -1);
  EXPECT_EQ(CTOK_FindMatchingBrace(b, 7), -1);

  struct WORD_CASE {
    const char* sLine;
    int Column;
    bool Expression;
    int Start;
    int Length;
  };
  const WORD_CASE Words[] = {
      {"x = s.a::b;", 9, false, 4, 6},   {"x = s.a::b;", 10, false, 4, 6},  {"p->a[i].b + 1", 8, true, 0, 9},
      {"p->a[i].b + 1", 8, false, 7, 2}, {"f(count)", 4, false, 2, 5},       {"f(count)", 0, false, 0, 1},
      {"  x", 0, false, 1, 0},           {"", 0, false, 0, 0},
  };
  for (const WORD_CASE& w : Words) {
    int Start = -1;
    int Length = -1;
    (w.Expression ? CTOK_GetExpressionAt : CTOK_GetWordAt)(QString::fromLatin1(w.sLine), w.Column, &Start, &Length);
    EXPECT_EQ(Start, w.Start) << w.sLine << " @" << w.Column;
    EXPECT_EQ(Length, w.Length) << w.sLine << " @" << w.Column;
  }
}

TEST(SyntaxTokenizer, KeywordAndDirectiveLists) {
  EXPECT_EQ(CTOK_GetKeywords().size(), 91);
  EXPECT_EQ(CTOK_GetDirectives().size(), 13);
  EXPECT_EQ(CTOK_GetTokenColor(CTOK_KEYWORD), GUI_GetColor(COLOR_SYNTAX_KEYWORD));
  EXPECT_EQ(CTOK_GetTokenColor(CTOK_REGISTER), GUI_GetColor(COLOR_SYNTAX_REGISTER));
  EXPECT_EQ(CTOK_GetTokenColor(CTOK_IDENTIFIER), CTOK_GetTokenColor(CTOK_PLAIN));
  EXPECT_EQ(CTOK_GetTokenColor(42), CTOK_GetTokenColor(CTOK_PLAIN));
}

// A table cell of a column with a syntax language is drawn in its tokens' colours; the
// same cell without the switch, or marked as the current item, is drawn plainly.
TEST(SyntaxTokenizer, TableCellsInTheirTokensColours) {
  QStandardItemModel Model(1, 2);
  Model.setItem(0, 0, new QStandardItem(QStringLiteral("return count; /* done */")));
  Model.setItem(0, 1, new QStandardItem(QStringLiteral("return count; /* done */")));
  QTableView View;
  View.setModel(&Model);
  auto* pDelegate = new CItemDelegate(&View);
  View.setItemDelegate(pDelegate);
  View.setColumnWidth(0, 260);
  View.setColumnWidth(1, 260);
  View.resize(600, 120);
  pDelegate->SetColumnSyntax(0, CTOK_LANG_C);
  pDelegate->SyntaxColoring = true;
  View.show();
  // Whether the cell holds text pixels of the blue of keywords or the green of comments.
  auto Has = [&](int Column, bool Blue) {
    QImage Image(View.viewport()->size(), QImage::Format_ARGB32);
    Image.fill(Qt::white);
    View.viewport()->render(&Image);
    const QRect Cell = View.visualRect(Model.index(0, Column)).adjusted(3, 3, -3, -3);
    for (int y = Cell.top(); y <= Cell.bottom(); ++y) {
      for (int x = Cell.left(); x <= Cell.right(); ++x) {
        const QColor c = Image.pixelColor(x, y);
        if (Blue && c.blue() - std::max(c.red(), c.green()) > 80) return true;
        if (!Blue && c.green() - std::max(c.red(), c.blue()) > 50) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(Has(0, true));
  EXPECT_TRUE(Has(0, false));
  EXPECT_FALSE(Has(1, true));  // a column without a language
  EXPECT_FALSE(Has(1, false));
  pDelegate->SyntaxColoring = false;
  EXPECT_FALSE(Has(0, true));
  EXPECT_FALSE(Has(0, false));
  pDelegate->SyntaxColoring = true;
  Model.item(0, 0)->setData(GUI_GetSelectionColor(true), Qt::BackgroundRole);  // the current item
  EXPECT_FALSE(Has(0, false));
}
