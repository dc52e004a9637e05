// Bad input to the lexer, parser and code generator: mutated scripts and
// random bytes compile or fail with a SyntaxError, never crash. Run under
// the sanitizers (scripts/build --sanitize) and with TAVRO_FUZZ_MS for
// longer runs. Only compilation is exercised: the texts are never run.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/engine/ESCompiler.h"
#include "tests/base/FuzzBudget.h"
#include "tests/script/ScriptRun.h"

namespace {

// Compiles a text; answers true when it compiled, false on a SyntaxError.
bool Compile(ESContext& Ctx, const QString& Text) {
  ESCompiler c(&Ctx);
  c.SetSource(Text);
  try {
    delete c.CompileProgram();
    return true;
  } catch (const ESException& e) {
    EXPECT_EQ(ES_ErrorName(&Ctx, e.Value), QStringLiteral("SyntaxError")) << Text.toStdString();
    ES_PendingFunctions().clear();
    return false;
  }
}

TEST(ESFuzz, MutatedScriptsCompileOrFailWithASyntaxError) {
  const char* const Seeds[] = {
      "function f(a, b) { var l = a + b * 2; return l > 3 ? f(l - 1, b) : l; } f(1, 2)",
      "o = {a: 1, 'b': [1,,2], 3: 'x'}; for (var k in o) { if (k == 'a') continue; o[k]++; }",
      "L: while (x) { switch (y) { case 1: break L; default: y -= 1; } }",
      "with (o) { a <<= 2; delete a.b; typeof void !~-+x; }",
      "do { x = new X(1).y; } while (x && y || z); try { t() } catch (e) { } finally { }",
      "s = \"a\\x41\\u0042\\101\"; n = 0x1F + 017 + .5e3; /* c */ // d\n",
      "(function() { return arguments; })()(); o.f()[1] = g(h(i(j)));",
  };
  const char Pieces[] = "(){}[];,.:?=+-*/%&|^!~<>'\"\\ \n\tabfinxvr0123456789$_#@";
  auto Ctx = ScriptRun::NewContext();
  std::mt19937 Rng(19);
  CFuzzBudget Budget(2000, 4000);
  int Compiled = 0;
  while (Budget.Next()) {
    std::string s = Seeds[Rng() % std::size(Seeds)];
    for (int n = 1 + static_cast<int>(Rng() % 5); n > 0; n--) {
      const size_t At = s.empty() ? 0 : Rng() % s.size();
      switch (Rng() % 5) {
        case 0: if (!s.empty()) s[At] = Pieces[Rng() % (sizeof(Pieces) - 1)]; break;
        case 1: s.erase(At, 1 + Rng() % 6); break;
        case 2: s.insert(At, 1, Pieces[Rng() % (sizeof(Pieces) - 1)]); break;
        case 3: s.insert(At, s.substr(Rng() % s.size(), Rng() % 12)); break;
        default: s.insert(At, std::string(1 + Rng() % 40, Pieces[Rng() % 12])); break;
      }
    }
    if (Compile(*Ctx, QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())))) Compiled++;
  }
  EXPECT_GT(Compiled, 0);
}

TEST(ESFuzz, RandomBytesAndDeepTextsFailCleanly) {
  auto Ctx = ScriptRun::NewContext();
  std::mt19937 Rng(7);
  CFuzzBudget Budget(1000, 1500);
  while (Budget.Next()) {
    QString s;
    const int Length = static_cast<int>(Rng() % 200);
    for (int i = 0; i < Length; i++) s += QChar(static_cast<ushort>(Rng() % 3 ? 32 + Rng() % 95 : Rng() % 0x3000));
    Compile(*Ctx, s);
  }
  // Nesting of every kind, far beyond the cap.
  const char* const Openers[] = {"(", "[", "{", "-", "!", "new ", "a=", "f(", "o[", "if(1)", "while(1)", "x?1:", "function(){"};
  for (const char* o : Openers) {
    EXPECT_FALSE(Compile(*Ctx, QString::fromLatin1(o).repeated(20000) + QStringLiteral("1"))) << o;
  }
}

}  // namespace
