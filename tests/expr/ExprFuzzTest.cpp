// Bad input to the expression parser and evaluator: texts past the length
// limit are refused at once, and mutated expressions over a program's
// symbols give a value or an error, never a crash.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>

#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/ExprParser.h"
#include "expr/Symbol.h"
#include "expr/UnwindHost.h"
#include "tests/base/FuzzBudget.h"
#include "tests/expr/ImageTarget.h"
#include "tests/support/TestSupport.h"

namespace {

// Evaluation over the values program's image.
class ExprFuzz : public ::testing::Test {
protected:
  void SetUp() override {
    IMAGE_SetBaseTypeQueries(true);
    SYM_ClearCache();
    UNWIND_SetTarget(&Target);
    ASSERT_EQ(ELFWRAP_Open(TestSupport::ProgramPath("values", "cm3", "O0", 4)), 0);
  }
  void TearDown() override {
    ELFWRAP_Close();
    UNWIND_SetTarget(nullptr);
    IMAGE_SetBaseTypeQueries(false);
  }
  CImageTarget Target;
};

// Kept inputs: 20,000 prefix operators or additions, which once took seconds
// and hundreds of megabytes. Refused with a clear error before any work.
TEST_F(ExprFuzz, TextsPastTheLengthLimitAreRefused) {
  const QDir Dir(TestSupport::DataDir() + "/expr");
  const QStringList Files = Dir.entryList({"long-*.txt"}, QDir::Files);
  ASSERT_EQ(Files.size(), 2);
  for (const QString& Name : Files) {
    QFile f(Dir.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    CExpression e(QString::fromLatin1(f.readAll()).trimmed());
    EXPECT_EQ(e.Evaluate(), EXPR_ERR_SYNTAX) << Name.toStdString();
    EXPECT_EQ(e.GetErrorText(), QStringLiteral("expression longer than 1000 characters"));
  }
  // The longest accepted texts still evaluate.
  CExpression Nots(QString(EXPR_MAX_TEXT_LEN - 1, QLatin1Char('!')) + QLatin1Char('1'));
  EXPECT_EQ(Nots.Evaluate(), 8);
  EXPECT_EQ(Nots.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("0"));
  CExpression Sum(QStringLiteral("1+").repeated(EXPR_MAX_TEXT_LEN / 2 - 1) + QStringLiteral("1"));
  EXPECT_EQ(Sum.Evaluate(), 8);
  EXPECT_EQ(Sum.GetResult().GetValueText(DISPLAY_FORMAT_DEC, false), QStringLiteral("500"));
}

// Mutated expressions over the values program's globals: each gives a value
// or an error code with its text.
TEST_F(ExprFuzz, MutatedExpressionsEvaluateOrFail) {
  const char* const aSeeds[] = {
      "v_nodes[1].pair.first + 3", "*(int*)&v_int << 2", "sizeof(v_table) / sizeof(v_table[0])",
      "(unsigned char)v_shade - -1", "v_head->next ? 1 : 0", "&v_text[2] - v_text", "values.c::v_int % 7",
      "~v_bits.kind && !v_double", "(float)v_int * 1.5e3", "v_pint[v_int & 3]",
  };
  const char acPieces[] = "()[]*&+-!~<>=.,:?/%^|0123456789xabv_ \"'";
  std::mt19937 Rng(31);
  CFuzzBudget Budget(1500, 20000);
  while (Budget.Next()) {
    std::string s = aSeeds[Rng() % (sizeof(aSeeds) / sizeof(aSeeds[0]))];
    for (int n = 1 + static_cast<int>(Rng() % 4); n > 0; n--) {
      const size_t At = s.empty() ? 0 : Rng() % s.size();
      switch (Rng() % 4) {
        case 0: if (!s.empty()) s[At] = acPieces[Rng() % (sizeof(acPieces) - 1)]; break;
        case 1: s.erase(At, 1 + Rng() % 4); break;
        case 2: s.insert(At, 1, acPieces[Rng() % (sizeof(acPieces) - 1)]); break;
        default: s.insert(At, s.substr(0, Rng() % (s.size() + 1))); break;  // repeat a prefix
      }
    }
    CExpression e(QString::fromLatin1(s.c_str()));
    const int rc = e.Evaluate();
    ASSERT_TRUE(rc >= 0 || (rc <= EXPR_ERR_UNSPECIFIED && rc >= EXPR_ERR_UNKNOWN_OPERAND)) << s << " gave " << rc;
    if (rc < 0) {
      ASSERT_FALSE(e.GetErrorText().isEmpty()) << s;
    } else {
      e.GetResult().GetValueText(DISPLAY_FORMAT_HEX, false);
    }
  }
  EXPECT_GT(Budget.Runs(), 100);
}

}  // namespace
