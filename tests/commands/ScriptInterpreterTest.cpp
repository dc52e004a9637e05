/*
 * Tests the script interpreter on its own, without the host. CScript gives each script a fresh
 * heap, registers a constant and three test functions, parses the text and collects the reported
 * errors, and Call then runs a function by name. Parsing covers the declarations and finds where
 * each body ends; the statements of a body are examined only when it runs, so errors are split
 * into those of the parse and those of the run. Calls of Test.Rec and Test.Fail are recorded in
 * g_Calls, which is cleared for each new script.
 */
#include <ostream>
#include "commands/ScriptInterpreter.h"
#include "commands/ScriptParser.h"
#include "support/TestSupport.h"
#include "tests/base/FuzzBudget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <random>

#include <cstring>
#include <string>
#include <vector>

namespace {

// -1 marks a position that was not set, since reported lines start at 1 and the column can be 0.
struct ERROR_SEEN {
  std::string sMsg;
  int Line = -1;
  int Column = -1;
};

// Records of the built-in test functions.
std::vector<std::vector<I64>> g_Calls;

// Returns the tag given at registration, so one handler serves both functions: Test.Rec gives 5
// and Test.Fail gives -1. The arguments are copied, because the array belongs to the caller.
I64 RecordingHandler(int Tag, const I64* paArgs, int NumArgs) {
  g_Calls.emplace_back(paArgs, paArgs + NumArgs);
  return Tag;
}

// A script text arrives as an address, which is turned back into a pointer here.
I64 StringLenHandler(int, const I64* paArgs, int) {
  return I64(std::strlen(reinterpret_cast<const char*>(paArgs[0])));
}

// Owns the text and the heap that the context works in, so the context is valid only as long as
// this object. The context also keeps the address of the object for error reports, so a copy would
// still report to the first one.
class CScript {
public:
  explicit CScript(const std::string& sText, bool WithBuiltins = true) : m_sText(sText), m_Heap(SCRIPT_HEAP_SIZE) {
    g_Calls.clear();
    // The member copy of the text is passed, not the parameter, because bodies are read again at
    // each run and the parameter may be a temporary.
    m_pCtx = INTERP_Create(m_Heap.data(), m_sText.c_str(), &CScript::OnError, this);
    INTERP_AddConstant(m_pCtx, "SEVEN", 7);
    if (WithBuiltins) {
      INTERP_RegisterApiFunction(m_pCtx, "__api__ int Test.Rec (int a, int b);", RecordingHandler, 5);
      INTERP_RegisterApiFunction(m_pCtx, "__api__ int Test.Fail ();", RecordingHandler, -1);
      INTERP_RegisterApiFunction(m_pCtx, "__api__ int Test.Len (const char* s);", StringLenHandler, 0);
    }
    // Parses at construction without failing the test, so that error cases can inspect the result
    // and the messages.
    ParseResult = INTERP_ParseScript(m_pCtx);
  }

  // Static, because the interpreter takes a plain function pointer; the object comes back through
  // pUser.
  static void OnError(void* pUser, const char* sMsg, int Line, int Column) {
    auto* pThis = static_cast<CScript*>(pUser);
    pThis->Errors.push_back({sMsg, Line, Column});
  }

  // Returns the function's value, and the status only if pCode is given. On failure the value need
  // not mean anything, so tests that expect an error look at the code.
  I64 Call(const char* sName, std::vector<I64> Args = {}, int* pCode = nullptr) {
    I64 Result = 0;
    const int Code = INTERP_CallFunctionArgs(m_pCtx, sName, int(Args.size()), Args.data(), &Result);
    if (pCode != nullptr) {
      *pCode = Code;
    }
    return Result;
  }

  // Needs at least one reported error, since back() of an empty vector is undefined.
  const ERROR_SEEN& LastError() const { return Errors.back(); }
  const ERROR_SEEN& FirstError() const { return Errors.front(); }
  INTERP_CONTEXT* Ctx() { return m_pCtx; }

  int ParseResult = 0;
  std::vector<ERROR_SEEN> Errors;

private:
  std::string m_sText;
  std::vector<U8> m_Heap;
  INTERP_CONTEXT* m_pCtx = nullptr;
};

struct VALUE_CASE {
  const char* sBody;  // body of "int f(void)"
  I64 Expected;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const VALUE_CASE& c, std::ostream* pOs) {
  *pOs << "{" << ::testing::PrintToString(std::string(c.sBody)) << ", " << c.Expected << "}";
}

// The values fix rules that differ from C or are easy to break. Variables read back without sign
// extension, so an I8 set to -1 gives 255 and is greater than 0. Function results stay 64 bits
// wide: Test.Fail() is not equal to 0xFFFFFFFF, but it is after being stored in an unsigned int. A
// function that ends without return gives -1.
class ScriptValueTest : public ::testing::TestWithParam<VALUE_CASE> {};

TEST_P(ScriptValueTest, GivesValue) {
  // The wrapper adds the last brace, so a snippet may close f and open a second function, whose
  // brace is then the one added here.
  const std::string sText = std::string("int f(void) {\n") + GetParam().sBody + "\n}\n";
  CScript Script(sText);
  ASSERT_EQ(Script.ParseResult, 0) << (Script.Errors.empty() ? "" : Script.LastError().sMsg);
  int Code = 0;
  EXPECT_EQ(Script.Call("f", {}, &Code), GetParam().Expected) << GetParam().sBody;
  EXPECT_EQ(Code, 0) << (Script.Errors.empty() ? "" : Script.LastError().sMsg);
}

// Some rows worked out: in 1 | 2 ^ 3 & 1 the & gives 1, the ^ gives 3 and the | leaves 3. 1 << 65
// is 2, because the shift count is taken modulo 64. -7 / 2 is -3, cut towards zero. For the U16
// array, 0x12345 is stored as 0x2345, and adding 2 gives 0x2347.
INSTANTIATE_TEST_SUITE_P(
    Snippets, ScriptValueTest,
    ::testing::Values(
        // C precedence and left associativity.
        VALUE_CASE{"return 2 * 3 + 4;", 10}, VALUE_CASE{"return 10 - 3 + 2;", 9},
        VALUE_CASE{"return 10 - 3 - 2;", 5}, VALUE_CASE{"return 1 + 2 - 3;", 0},
        VALUE_CASE{"return 100 / 10 / 5;", 2}, VALUE_CASE{"return 12 / 2 * 3;", 18},
        VALUE_CASE{"return 1 << 4 >> 2;", 4}, VALUE_CASE{"return 1 + 2 * 3 == 7 && 4 > 3;", 1},
        VALUE_CASE{"return 1 | 2 ^ 3 & 1;", 3}, VALUE_CASE{"return 2 < 3 == 1;", 1},
        VALUE_CASE{"return (10 - 3) - (2);", 5}, VALUE_CASE{"return -7 / 2;", -3},
        VALUE_CASE{"return 0x10 + 0xfF;", 271}, VALUE_CASE{"return -1 >> 60;", -1},
        VALUE_CASE{"return 1 << 65;", 2}, VALUE_CASE{"return !0 + !5 + ~0;", 0},
        VALUE_CASE{"return SEVEN * 2;", 14},
        // Variables read back without sign extension; pointers hold 8 bytes.
        VALUE_CASE{"I8 x; x = -1; return x;", 255}, VALUE_CASE{"I8 x; x = -1; return x > 0;", 1},
        VALUE_CASE{"unsigned int u; u = Test.Fail(); return u == 0xFFFFFFFF;", 1},
        VALUE_CASE{"return Test.Fail() == 0xFFFFFFFF;", 0}, VALUE_CASE{"return Test.Fail() < 0;", 1},
        VALUE_CASE{"int x; x = 5; return ++x + x;", 11},
        VALUE_CASE{"U16 a[4]; a[3] = 0x12345; a[0] = 2; return a[3] + a[0];", 0x2347},
        VALUE_CASE{"int x; x = 6; x += 4; x *= 3; x -= 1; x /= 2; x <<= 2; x >>= 1; x |= 1; x ^= 3; x &= 7; return x;",
                   6},
        // Statements.
        VALUE_CASE{"int i; int s; i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", 45},
        VALUE_CASE{"int i; i = 0; while (0) i = 9; return i;", 0},
        VALUE_CASE{"int i; i = 0; do i += 1; while (0); return i;", 1},
        VALUE_CASE{"int i; i = 0; do { i += 2; } while (i < 7); return i;", 8},
        VALUE_CASE{"if (0) return 1; else if (1) return 2; return 3;", 2},
        VALUE_CASE{"int x; x = 1; if (0) { return 5; } x = 4; return x;", 4}, VALUE_CASE{"int x; x = 1;", -1},
        VALUE_CASE{"return Test.Len(\"abc\") + Test.Len(\"\");", 3},
        VALUE_CASE{"return g(3, 4);\n}\nint g(int a, int b) { return a * 10 + b;", 34},
        VALUE_CASE{"return fact(10);\n}\nint fact(int n) { if (n < 2) return 1; return n * fact(n - 1);", 3628800},
        VALUE_CASE{"char s[4]; s[0] = 65; s[1] = 0; return Test.Len(s);", 1},
        VALUE_CASE{"Test.Rec(Nope, 1); return 3;", 3}));

// The literal travels through a script function as a plain address. It must point into the heap
// behind the context, because the host accepts text arguments only from there.
TEST(ScriptInterpreterTest, StringLiteralPassesItsHeapAddressThroughAScriptFunction) {
  CScript Script(
      "int f(void) { return pass(\"hello\"); }\n"
      "int pass(const char* s) { return Test.Rec(s, 0); }\n");
  ASSERT_EQ(Script.ParseResult, 0);
  Script.Call("f");
  ASSERT_EQ(g_Calls.size(), 1u);
  const auto* s = reinterpret_cast<const char*>(g_Calls[0][0]);
  EXPECT_STREQ(s, "hello");
  EXPECT_GT(reinterpret_cast<const U8*>(s), reinterpret_cast<const U8*>(Script.Ctx()));
  EXPECT_LT(reinterpret_cast<const U8*>(s), reinterpret_cast<const U8*>(Script.Ctx()) + SCRIPT_HEAP_SIZE);
}

TEST(ScriptInterpreterTest, StringLiteralsDecodeEscapedQuotesAndBackslashesOnly) {
  struct CASE {
    const char* sLiteral;  // as it stands in the script, between the quotes
    const char* sExpected;
  };
  const CASE aCases[] = {
      {R"(a \"b\".elf)", R"(a "b".elf)"},
      {R"(C:\\Work\\x.elf)", R"(C:\Work\x.elf)"},
      {R"(\\\\server\\share)", R"(\\server\share)"},
      {R"(C:\temp\new.elf)", R"(C:\temp\new.elf)"},  // other backslashes stay as they are
      {R"(ends in \\)", R"(ends in \)"},
      {R"(\")", R"(")"},
  };
  for (const CASE& C : aCases) {
    CScript Script(std::string("int f(void) { Test.Rec(\"") + C.sLiteral + "\", 0); return 1; }");
    ASSERT_EQ(Script.ParseResult, 0) << C.sLiteral;
    EXPECT_EQ(Script.Call("f"), 1) << C.sLiteral;
    ASSERT_EQ(g_Calls.size(), 1u) << C.sLiteral;
    EXPECT_STREQ(reinterpret_cast<const char*>(g_Calls[0][0]), C.sExpected) << C.sLiteral;
  }
}

TEST(ScriptInterpreterTest, EscapedQuoteInAFailedCallDoesNotHideTheStatementEnd) {
  // After the unknown name the rest of the statement is skipped up to its ';'. The text contains
  // one too, and reading \" as its end would stop the skip inside the text. The next statement
  // then gives 3, the length of a"b.
  CScript Script(R"(int f(void) { Test.Rec(Nope, "x\"; y"); return Test.Len("a\"b"); })");
  EXPECT_EQ(Script.Call("f"), 3);
  ASSERT_EQ(Script.Errors.size(), 1u);
  EXPECT_EQ(Script.LastError().sMsg, "unknown identifier \"Nope\"");
}

TEST(ScriptInterpreterTest, LiteralInALoopDoesNotFillTheHeap) {
  // The literal takes 17 bytes with its terminator. If each pass kept its copy, 20000 passes would
  // need 340000 bytes, so the space has to be reused.
  CScript Script("int f(void) { int i; i = 0; while (i < 20000) { Test.Len(\"some text to log\"); i += 1; } return i; }");
  int Code = 0;
  EXPECT_EQ(Script.Call("f", {}, &Code), 20000);
  EXPECT_EQ(Code, 0);
}

TEST(ScriptInterpreterTest, MissingHostArgumentsReadAsZeroAndNoArgumentsBindNothing) {
  CScript Script("int f(int a, int b) { return a * 100 + b + 1; }\nint g(int a) { return a; }\n");
  // Only a is given, so b reads as 0: 7 * 100 + 0 + 1 = 701. With no arguments at all the
  // parameters are not even declared, and the use of a fails as an unknown identifier.
  EXPECT_EQ(Script.Call("f", {7}), 701);
  EXPECT_EQ(INTERP_CallFunction(Script.Ctx(), "g"), -1);
  EXPECT_EQ(Script.LastError().sMsg, "unknown identifier \"a\"");
}

TEST(ScriptInterpreterTest, BuiltinGetsArgumentsAndUnknownFunctionIsMinusTwo) {
  // The comma between arguments is not required: 4 5 arrives as two values.
  CScript Script("void h(void) { Test.Rec(1 + 1, -3); Test.Rec(4 5); }");
  EXPECT_EQ(INTERP_CallFunction(Script.Ctx(), "h"), 0);
  ASSERT_EQ(g_Calls.size(), 2u);
  EXPECT_EQ(g_Calls[0], (std::vector<I64>{2, -3}));
  EXPECT_EQ(g_Calls[1], (std::vector<I64>{4, 5}));
  EXPECT_EQ(INTERP_CallFunction(Script.Ctx(), "nothing"), -2);
  // The host can call script functions only; a registered built-in gives -2 like an unknown name.
  EXPECT_EQ(INTERP_CallFunction(Script.Ctx(), "Test.Rec"), -2);
}

TEST(ScriptInterpreterTest, FailedArgumentSkipsTheCallAndGoesOn) {
  // An unknown name as an argument reports an error and drops this call, but the function
  // continues and returns 2. An unknown function name instead ends the run, as the host tests
  // show.
  CScript Script("int f(void) { int x; x = 1; Test.Rec(Nope, 2); x = 2; return x; }");
  int Code = 0;
  EXPECT_EQ(Script.Call("f", {}, &Code), 2);
  EXPECT_TRUE(g_Calls.empty());
  ASSERT_EQ(Script.Errors.size(), 1u);
  EXPECT_EQ(Script.LastError().sMsg, "unknown identifier \"Nope\"");
}

struct ERROR_CASE {
  const char* sText;
  const char* sMsg;
  int Line;
  int Column;
  bool AtRun;  // the error comes when f runs, not at the parse
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const ERROR_CASE& c, std::ostream* pOs) {
  *pOs << "{" << ::testing::PrintToString(std::string(c.sText)) << ", " << c.Line << ":" << c.Column << "}";
}

class ScriptErrorTest : public ::testing::TestWithParam<ERROR_CASE> {};

// Parse errors must show up in ParseResult, and run errors only after a clean parse. The last
// reported error is compared, so the most recent message has to be the telling one.
TEST_P(ScriptErrorTest, ReportsMessageWithLineAndColumn) {
  const ERROR_CASE& C = GetParam();
  CScript Script(C.sText);
  if (!C.AtRun) {
    EXPECT_EQ(Script.ParseResult, -1);
  } else {
    ASSERT_EQ(Script.ParseResult, 0) << Script.LastError().sMsg;
    int Code = 0;
    Script.Call("f", {}, &Code);
    EXPECT_EQ(Code, -1);
  }
  // Guards the calls of LastError below.
  ASSERT_FALSE(Script.Errors.empty());
  EXPECT_EQ(Script.LastError().sMsg, C.sMsg) << C.sText;
  EXPECT_EQ(Script.LastError().Line, C.Line) << C.sText;
  EXPECT_EQ(Script.LastError().Column, C.Column) << C.sText;
}

// Errors on the first line carry column 0 in these rows, so most snippets begin with a line break
// to get a real column. For 1 / 0, column 15 is the ';' after the divisor, counted from 1.
// Dividing the smallest 64-bit number by -1 gives 2^63, which does not fit, and is reported
// instead of trapping. The last row declares 33 parameters, one more than allowed.
INSTANTIATE_TEST_SUITE_P(
    Snippets, ScriptErrorTest,
    ::testing::Values(
        ERROR_CASE{"void OnProjectLoad (void);", "expected '{'", 1, 0, false},
        ERROR_CASE{"int x = 5;", "Expected a ';'", 1, 0, false},
        ERROR_CASE{"\n/* open", "C-comment has not been closed properly", 2, 8, false},
        ERROR_CASE{"\nint f(void) {\n  x = 1;", "unexpected end of file looking for '}'", 3, 9, false},
        ERROR_CASE{"__constant int A = 1;\n__constant int A = 2;", "Duplicate declaration of identifier", 2, 17, false},
        ERROR_CASE{"\n__constant int A = Nope;", "Syntax error when parsing value of variable/constant definition", 2,
                   24, false},
        ERROR_CASE{"\n__constant Nope A = 1;", "Syntax error. Expected base type", 2, 12, false},
        ERROR_CASE{"\nint f(void) {\n  return 1 / 0;\n}", "division by zero", 3, 15, true},
        ERROR_CASE{"\nint f(void) {\n  __int64 m; m = 0x8000000000000000;\n  return m / -1;\n}",
                   "integer overflow in division", 4, 16, true},
        ERROR_CASE{"\nint f(void) {\n  int a[4];\n  a[4] = 1;\n}", "array index out of range", 4, 7, true},
        ERROR_CASE{"\nint f(void) {\n  int a[4];\n  a[-1] = 1;\n}", "array index out of range", 4, 8, true},
        ERROR_CASE{"\nint f(void) {\n  int a[4];\n  return a[9];\n}", "array index out of range", 4, 14, true},
        ERROR_CASE{"\nint f(void) {\n  ++x;\n}", "expected an identifier", 3, 3, true},
        ERROR_CASE{"\nint f(void) {\n  int x;\n  x;\n}", "expected an identifier", 4, 4, true},
        ERROR_CASE{"\nint f(void) {\n  else x = 1;\n}", "keyword \"else\" is not allowed without \"if\"", 3, 7, true},
        ERROR_CASE{"\nint f(void) {\n  for (;;) {}\n}", "keyword \"for\" is not yet supported", 3, 6, true},
        ERROR_CASE{"\nint f(void) {\n  do { } (1);\n}", "Missing \"while\" at line 3", 3, 10, true},
        ERROR_CASE{"\nint f(void) {\n  return \"ab\" + 1;\n}", "expected a base type", 3, 15, true},
        ERROR_CASE{"\nint f(void) {\n  return Test.Len(\"ab\n\");\n}", "illegal character in string", 3, 22, true},
        ERROR_CASE{"\nint f(void) {\n  return f();\n}", "maximum call depth of 200 exceeded", 3, 13, true},
        ERROR_CASE{"\nint f(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int b0, "
                   "int b1, int b2, int b3, int b4, int b5, int b6, int b7, int b8, int b9, int c0, int c1, int c2, "
                   "int c3, int c4, int c5, int c6, int c7, int c8, int c9, int d0, int d1, int d2) {}",
                   "too many function parameters (at most 32)", 2, 263, false}));

TEST(ScriptInterpreterTest, DeepNestingIsStoppedByTheDepthLimit) {
  // Each bracket nests the expression one level deeper. Without a limit, 20000 of them could
  // exhaust the native stack of a recursive parser, so the run has to end with an error.
  const std::string sText = "int f(void) { return " + std::string(20000, '(') + "1" + std::string(20000, ')') + "; }";
  CScript Script(sText);
  int Code = 0;
  Script.Call("f", {}, &Code);
  EXPECT_EQ(Code, -1);
  EXPECT_EQ(Script.LastError().sMsg, "statements or expressions nested too deeply");
}

TEST(ScriptInterpreterTest, GlobalsAndConstantsAtTheTopLevel) {
  // BIG is declared unsigned char but keeps its full value 0x300, and g[3] reads as 0 without
  // being set. Of the two functions f the first one wins: 7 + 0x300, not 1.
  CScript Script(
      "U32 g[4];\nI8* p;\n__constant unsigned char BIG = 0x100 + 0x200;\n"
      "int f(void) { g[2] = 7; return g[2] + g[3] + BIG; }\nint f(void) { return 1; }\n");
  ASSERT_EQ(Script.ParseResult, 0);
  EXPECT_EQ(Script.Call("f"), 7 + 0x300);
  INTERP_ENTRY* pG = INTERP_Lookup(Script.Ctx(), "g", 1);
  ASSERT_NE(pG, nullptr);
  EXPECT_EQ(pG->pType->Count, 4);
  INTERP_ENTRY* pP = INTERP_Lookup(Script.Ctx(), "p", 1);
  ASSERT_NE(pP, nullptr);
  // A pointer takes 8 bytes, whatever it points to, since it holds a host address.
  EXPECT_EQ(INTERP_GetElementSize(pP->pType), 8);
}

TEST(ScriptInterpreterTest, AbortStopsARunningFunction) {
  // Static, so that the lambda can reach it without a capture; only a lambda without captures
  // converts to a function pointer.
  static INTERP_CONTEXT* s_pCtx = nullptr;
  // The text is parsed before Test.Abort is registered. That works because names in a body are
  // looked up when it runs.
  CScript Script("int f(void) { int i; i = 0; while (1) { i += 1; if (i == 3) Test.Abort(); } }");
  s_pCtx = Script.Ctx();
  INTERP_RegisterApiFunction(s_pCtx, "__api__ int Test.Abort ();", [](int, const I64*, int) -> I64 {
    // The flag is set from within the running function, in the third pass of a loop that has no
    // other end. The interpreter has to look at it between statements and then returns -1.
    s_pCtx->AbortFlag = 1;
    return 0;
  }, 0);
  EXPECT_EQ(INTERP_CallFunction(s_pCtx, "f"), -1);
}

// Mutated project scripts (the new-project file and a small script) parse
// or report an error; those without loops also run their functions.
TEST(ScriptInterpreterTest, MutatedScriptsParseOrReportAnError) {
  QFile Project(TestSupport::DataDir() + "/commands/NewProject.tdebug");
  ASSERT_TRUE(Project.open(QIODevice::ReadOnly));
  // The first seed is a real project text, the second packs an array, a constant, an escaped quote
  // and a branch into a few lines, so that small changes hit many kinds of syntax.
  const std::string aSeeds[] = {
      Project.readAll().toStdString(),
      "U32 g[4];\n__constant int K = 0x10 * 3;\nint f(void) { int x; x = SEVEN * (2 + 3); g[1] = x;\n"
      "  if (x > 30) { return Test.Rec(x, K) + Test.Len(\"a\\\"b\"); } else return -x % 7; }\n",
  };
  const char acPieces[] = "(){}[];,=+-*/%!<>&|\"'\\0123456789 \n/*.";
  // A fixed seed gives the same sequence of changes in each run, so a failing text can be produced
  // again.
  std::mt19937 Rng(99);
  CFuzzBudget Budget(1500, 3000);
  while (Budget.Next()) {
    std::string s = aSeeds[Rng() % 2];
    // One to four edits: replace, insert or erase. The check for an empty text protects the modulo
    // below, since erasing may remove everything.
    for (int n = 1 + static_cast<int>(Rng() % 4); n > 0 && !s.empty(); n--) {
      const size_t At = Rng() % s.size();
      switch (Rng() % 3) {
        case 0: s[At] = acPieces[Rng() % (sizeof(acPieces) - 1)]; break;
        case 1: s.insert(At, 1, acPieces[Rng() % (sizeof(acPieces) - 1)]); break;
        // erase() stops at the end of the string, so a length past it does no harm.
        default: s.erase(At, 1 + Rng() % 8); break;
      }
    }
    CScript Script(s);
    if (Script.ParseResult != 0) {
      // A rejected text must come with at least one message; a silent failure would leave the user
      // without a reason.
      ASSERT_FALSE(Script.Errors.empty()) << s;
      continue;
    }
    // A changed loop condition may never become false, so texts with a loop keyword are parsed but
    // not run. Endless recursion needs no such filter, because the call depth is limited.
    static const QRegularExpression s_Loop(QStringLiteral("\\b(do|while|for)\\b"));
    if (!QString::fromStdString(s).contains(s_Loop)) {
      // The results are ignored. A change may have removed or broken the function, and the point
      // is only that the run comes back.
      Script.Call("f");
      Script.Call("OnProjectLoad");
    }
  }
  // Guards against a budget so small that the test would pass without having tried much.
  EXPECT_GT(Budget.Runs(), 100);
}

}  // namespace
