// Evaluating source texts: results, errors with their lines, recursion,
// the continuation check, closures and the code the compiler makes.

#include <gtest/gtest.h>

#include <QStringList>

#include "script/engine/ESCompiler.h"
#include "script/engine/ESContext.h"
#include "tests/script/ScriptRun.h"

namespace {

using ScriptRun::Case;
using ScriptRun::Eval;
using ScriptRun::ExpectResults;

// A program's value is that of its last statement: the last initialiser for a var, undefined for
// an empty text. An if with an empty block does not keep the 1 before it. Strings show in quotes,
// which tells the joined "12" from the number 12.
TEST(ESEvaluate, ProgramValues) {
  const Case Cases[] = {
      {"1; 2", "2"},
      {"{ 3 }", "3"},
      {"var a = 1, b = 2", "2"},
      {"", "undefined"},
      {"1; if (1) {}", "undefined"},
      {"1 + \"2\"", "\"12\""},
      {"\"3\" * \"4\"", "12"},
      {"true + 1", "2"},
      {"x = 5; x", "5"},
      {"function f(a, b) { return a * b; } f(6, 7)", "42"},
      {"function f(a) { return a; } f()", "undefined"},
      {"function f() { } f(1)", "undefined"},
  };
  ExpectResults(Cases, std::size(Cases));
}

TEST(ESEvaluate, SyntaxErrorsNameTheirLineAndRunNothing) {
  const struct {
    const char* Source;
    const char* Error;
    int Line;
  } Cases[] = {
      {"x = 1;\na === b", "expected ; found ===", 2},
      {"a\n=== b", "expected an expression, found ===", 2},
      {"return 1", "return not in a function", 1},
      {"x = 1 y = 2", "expected ; found an identifier", 1},
      {"do x++; while (a)", "expected { found an identifier", 1},
      {"for (var a, b in o) {}", "too many variables in for-in expression", 1},
      {"switch (x) { default: break; default: }", "default case already defined", 1},
      {"switch (x) { x = 1; }", "expected 'case' or 'default' but found 'an identifier'", 1},
      {"try { f() }", "'catch' or 'finally' clause expected after 'try'", 1},
      {"[1 2]", "']' or ',' expected, found a number", 1},
      {"x = {,}", "number, string, or identifier expected in object initialiser", 1},
      {"L\n: while (x) {}", "expected an expression, found :", 2},
      {"function () {}", "expected an identifier found (", 1},
      {"x = 'abc", "end of file in string constant", 1},
      {"x = 'ab\nc'", "newline in string constant", 1},
      {"x = '\\x4'", "malformed hex escape sequence", 1},
      {"x = #", "unknown character '#'", 1},
      {"x = \xc3\xa9", "unknown character '\xc3\xa9'", 1},
      {"x = true true", "expected ; found token<181>", 1},
      {"for (var a = 1 in o) {}\n\n", "not lsh?", 3},
      {"1 = 2", "not lsh?", 1},
      {"while (1) { break M; }", "can't find label M", 1},
      {"L: if (x) { continue L; }", "labeled 'continue' doesn't mark a loop", 1},
      {"break;", "'break' not in a 'for' or 'while' loop", 1},
      {"x = 1;\r\ny = ;", "expected an expression, found ;", 2},
      {"x = 1;\ry = ;", "expected an expression, found ;", 1},
  };
  for (const auto& c : Cases) {
    // Every row gets a fresh context, so no global set for one row can show up in the next.
    auto Ctx = ScriptRun::NewContext();
    // The added assignment leaves a trace if any part of a faulty text runs. In the unclosed
    // string row it becomes part of the string, and the text still ends inside it.
    const ES_COMPLETION r = Ctx->Evaluate(QString(), QString::fromUtf8(c.Source) + QStringLiteral("; ran = 1"));
    ASSERT_EQ(r.Kind, ESC_THROW) << c.Source;
    EXPECT_EQ(ES_ErrorName(Ctx.get(), r.Value), QStringLiteral("SyntaxError")) << c.Source;
    EXPECT_EQ(ScriptRun::Message(*Ctx, r), QString::fromUtf8(c.Error)) << c.Source;
    // The QByteArray makes this a comparison of characters; two plain char pointers would compare
    // by address. Rows with this message skip the line check, and their line rule is tested after
    // the loop.
    if (QByteArray(c.Error) != "not lsh?") {
      EXPECT_EQ(ScriptRun::LineOf(*Ctx, r), c.Line) << c.Source;
    }
    // The same context is asked, since a new one would never have seen the assignment. Reading a
    // name that was never set gives undefined here and no error, so undefined means that nothing
    // ran.
    const ES_COMPLETION Ran = Ctx->Evaluate(QString(), QStringLiteral("ran"));
    EXPECT_EQ(ScriptRun::Show(*Ctx, Ran), QStringLiteral("undefined")) << c.Source;
  }
  // Generation errors are reported on the text's last line.
  auto Ctx = ScriptRun::NewContext();
  const ES_COMPLETION r = Ctx->Evaluate(QString(), QStringLiteral("for (var a = 1 in o) {}\n\n"));
  EXPECT_EQ(ScriptRun::LineOf(*Ctx, r), 3);
}

// The cap lies somewhere between 100 and 600 levels of parentheses. It also holds where no bracket
// is written: a chain of 5000 additions and 2000 nested ifs fail with the same error.
TEST(ESEvaluate, NestingBeyondTheCapIsASyntaxError) {
  const QString Deep = QString(600, QLatin1Char('(')) + QStringLiteral("1") + QString(600, QLatin1Char(')'));
  EXPECT_EQ(Eval(Deep), QStringLiteral("SyntaxError: nesting too deep"));
  const QString Ok = QString(100, QLatin1Char('(')) + QStringLiteral("1") + QString(100, QLatin1Char(')'));
  EXPECT_EQ(Eval(Ok), QStringLiteral("1"));
  EXPECT_EQ(Eval(QStringLiteral("x = ") + QStringLiteral("1+").repeated(5000) + QStringLiteral("1")),
            QStringLiteral("SyntaxError: nesting too deep"));
  EXPECT_EQ(Eval(QStringLiteral("if (1) ").repeated(2000) + QStringLiteral("x = 1")), QStringLiteral("SyntaxError: nesting too deep"));
  // Long flat lists are no nesting.
  EXPECT_EQ(Eval(QStringLiteral("x = 1;\n").repeated(20000) + QStringLiteral("x")), QStringLiteral("1"));
  // The 900 ones fill indexes 0 to 899, so the 7 is at index 900.
  EXPECT_EQ(Eval(QStringLiteral("a = [") + QStringLiteral("1,").repeated(900) + QStringLiteral("7]; a[900]")), QStringLiteral("7"));
  // Chained assignments nest to the right, one level for each, and 300 of them must still compile.
  EXPECT_EQ(Eval(QStringLiteral("a = ") + QStringLiteral("b = ").repeated(300) + QStringLiteral("7; a")), QStringLiteral("7"));
}

TEST(ESEvaluate, EndlessRecursionStopsWithTheStackError) {
  auto Ctx = ScriptRun::NewContext();
  // The stack top before the first call is the measure for both overflows below. A throw that left
  // frames behind would shrink the stack for later evaluations in this context.
  const I32 Top = Ctx->Top();
  ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("function f(n) { return f(n + 1) + 1; } f(0)"));
  ASSERT_EQ(c.Kind, ESC_THROW);
  EXPECT_EQ(ScriptRun::Message(*Ctx, c), QStringLiteral("virtual machine stack too small"));
  EXPECT_EQ(Ctx->Top(), Top);
  // A deep but finite recursion still works afterwards.
  c = Ctx->Evaluate(QString(), QStringLiteral("function g(n) { if (n == 0) return 0; return g(n - 1) + 1; } g(200)"));
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("200"));
  // Functions with stack locals and activation objects recurse the same way.
  c = Ctx->Evaluate(QString(), QStringLiteral("function h(n) { var a = 1, b = 2; return arguments + h(n); } h(1)"));
  EXPECT_EQ(ScriptRun::Message(*Ctx, c), QStringLiteral("virtual machine stack too small"));
  EXPECT_EQ(Ctx->Top(), Top);
}

// The context is asked at intervals whether the script may go on. Asked counts the questions and
// Limit is how many get a yes. A refusal is no error: the evaluation ends normally, with the stack
// and scope chain as they were.
TEST(ESEvaluate, AFalseContinuationCheckStopsLoopsAndTheirFunctions) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  // The function is defined before the short interval and the limit are set, so the questions
  // counted below come from the endless loops alone.
  ASSERT_EQ(Ctx.Evaluate(QString(), QStringLiteral("n = 0; function spin() { for (;;) n++; }")).Kind, ESC_NORMAL);
  Ctx.SetCheckInterval(100);
  Ctx.Asked = 0;
  Ctx.Limit = 50;
  const I32 Top = Ctx.Top();
  ES_COMPLETION c = Ctx.Evaluate(QString(), QStringLiteral("while (1) { spin(); } 7"));
  EXPECT_EQ(c.Kind, ESC_NORMAL);
  // Fifty questions are granted and the 51st is refused. That one refusal must end both spin and
  // the outer while; if it ended only spin, the outer loop would call it again and the count would
  // rise.
  EXPECT_EQ(Ctx.Asked, 51);
  EXPECT_EQ(Ctx.Top(), Top);
  EXPECT_EQ(Ctx.ScopeChain(), nullptr);
  // The loop ran about as many instructions as the checks allowed.
  Ctx.Limit = 1000000000;
  // The limit is raised first, or this evaluation could itself be refused.
  c = Ctx.Evaluate(QString(), QStringLiteral("n"));
  // With 51 questions 100 instructions apart, about 5100 instructions ran. Each round of the loop
  // takes several, so n ends well below that.
  EXPECT_GT(c.Value.Num, 1000);
  EXPECT_LT(c.Value.Num, 5000);
  // A context that may go on runs to the end.
  c = Ctx.Evaluate(QString(), QStringLiteral("s = 0; for (i = 0; i < 100000; i++) s += i; s"));
  EXPECT_EQ(ScriptRun::Show(Ctx, c), QStringLiteral("4999950000"));
}

TEST(ESEvaluate, ClosuresKeepTheirOuterVariables) {
  // Each call of counter makes its own n. After a(), a() and b() the counts are 2 and 1, so the
  // last expression is 3 * 10 + 2 = 32. In the row with v, inner sees the later 2: a closure holds
  // the variable, not a copy of its value.
  const Case Cases[] = {
      {"function counter() { var n = 0; return function() { n++; return n; }; }\n"
       "var a = counter(), b = counter(); a(); a(); b(); a() * 10 + b()",
       "32"},
      {"function adder(x) { return function(y) { return x + y; }; } adder(3)(4)", "7"},
      {"function outer() { var v = 1; function inner() { return v; } v = 2; return inner(); } outer()", "2"},
      {"function f() { var k = 'in'; return (function() { return (function() { return k; })(); })(); } f()", "\"in\""},
  };
  ExpectResults(Cases, std::size(Cases));
}

// The listing of every function template of a context, one instruction a line.
QStringList Listing(ESContext& Ctx, I32 Template) {
  QStringList Lines;
  const ESCode* c = Ctx.FunctionTemplate(Template);
  // The loop has no step of its own: ES_InstructionText moves Pos to the next instruction through
  // its last argument, since instructions differ in length.
  for (I32 Pos = 0; Pos < c->Length();) Lines << ES_InstructionText(Ctx.Global(), c, Pos, &Pos);
  return Lines;
}

// Templates are numbered in source order, an outer function before the one nested in it. Three
// things call for an activation here: arguments, a nested function and a with statement. The
// function plain has none of them and keeps the short forms.
TEST(ESCodeGen, FunctionsThatNeedAnActivationCompileTwiceWithTheActivationForms) {
  auto Ctx = ScriptRun::NewContext();
  const QString Source = QStringLiteral(
      "function plain(a) { var l; l = a; return l; }\n"          // template 0
      "function args(a) { var l; l = a; return arguments; }\n"   // template 1
      "function inner(a) { var l = 1; function g() { return l; } l = a; return g(); }\n"  // inner 2, g 3
      "function withs(a, o) { var l; l = a; with (o) { l = a; } return l; }\n"  // template 4
      "withs(5, {})");
  // The object given to with is empty, so the assignment inside it finds no property l and sets
  // the function's own variable, which returns 5.
  const ES_COMPLETION c = Ctx->Evaluate(QString(), Source);
  EXPECT_EQ(ScriptRun::Show(*Ctx, c), QStringLiteral("5"));
  const QString Plain = Listing(*Ctx, 0).join(QLatin1Char('\n'));
  EXPECT_TRUE(Plain.contains(QStringLiteral("GETA\ta"))) << Plain.toStdString();
  EXPECT_TRUE(Plain.contains(QStringLiteral("PUTL\tl"))) << Plain.toStdString();
  // Template 3 is left out because g has no parameters or variables of its own.
  for (I32 t : {1, 2, 4}) {
    const QString Text = Listing(*Ctx, t).join(QLatin1Char('\n'));
    EXPECT_TRUE(Text.contains(QStringLiteral("GETAM\ta"))) << t << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("PUTLM\tl"))) << t << Text.toStdString();
    // The tab belongs to the pattern: without it, GETA would also match the GETAM that is expected
    // here.
    EXPECT_FALSE(Text.contains(QStringLiteral("GETA\t"))) << t << Text.toStdString();
  }
  // The inner function reaches the outer variable by name; inside with every name is by name.
  EXPECT_TRUE(Listing(*Ctx, 3).join(QLatin1Char('\n')).contains(QStringLiteral("GETW\tl")));
  // Inside with, l could be a property of the object, which is known only at run time, so the
  // store must look the name up.
  EXPECT_TRUE(Listing(*Ctx, 4).join(QLatin1Char('\n')).contains(QStringLiteral("PUTW\tl")));
  EXPECT_EQ(Ctx->FunctionTemplate(0)->ActivationFlag, 0);
  EXPECT_EQ(Ctx->FunctionTemplate(2)->ActivationFlag, 1);
}

TEST(ESCodeGen, StatementsWithoutEffectMakeNoCode) {
  auto Ctx = ScriptRun::NewContext();
  // Neither function is called, so X need not exist. Note the pair new X and new X(): without
  // parentheses the statement is dropped, with them it is compiled as a call with no arguments.
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function f(x, o) { x; o.f; 1 + 2; new X; }\n"
                                                    "function g(x, o) { o.f(); x = 1; new X(); }")).Kind,
            ESC_NORMAL);
  // The bare name, the member read, the sum and the new all vanish, leaving only the return at
  // position 0.
  EXPECT_EQ(Listing(*Ctx, 0), QStringList{QStringLiteral("0000:  RETU")});
  const QString g = Listing(*Ctx, 1).join(QLatin1Char('\n'));
  EXPECT_TRUE(g.contains(QStringLiteral("CALLF\tf, #0")));
  EXPECT_TRUE(g.contains(QStringLiteral("PUTA\tx")));
  EXPECT_TRUE(g.contains(QStringLiteral("NEWA\t#0")));
}

TEST(ESCodeGen, CodeBlocksGrowByDoublingAndEncodeOperandsHighByteFirst) {
  ESCode c;
  for (int i = 0; i < 200; i++) c.Append(OP_DROP, i / 10);
  EXPECT_EQ(c.Capacity(), 200);
  c.Append(OP_DROP, 20);
  EXPECT_EQ(c.Capacity(), 400);
  EXPECT_EQ(c.Lines[199], 19);

  auto Ctx = ScriptRun::NewContext();
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function f(a, b) { var l, m; return m; }")).Kind, ESC_NORMAL);
  const ESCode* f = Ctx->FunctionTemplate(0);
  EXPECT_EQ(Listing(*Ctx, 0).first(), QStringLiteral("0000:  GETL\tm"));
  // The variable m is the second local, index 1, stored as the bytes 00 01 after the opcode.
  EXPECT_EQ(f->Code[1], 0x00);
  EXPECT_EQ(f->Code[2], 0x01);
  // A deleted global prints as (null).
  ASSERT_EQ(Ctx->Evaluate(QString(), QStringLiteral("function h() { return gone; } gone = 1")).Kind, ESC_NORMAL);
  ESObject* g = Ctx->Global();
  // The compiled h refers to the global by index, and the listing takes the name from the global
  // object. Once the property is gone, only the index can be shown. As f was template 0 of this
  // context, h is template 1.
  ASSERT_TRUE(g->DeleteProperty(ES_Intern(QStringLiteral("gone"))));
  EXPECT_TRUE(Listing(*Ctx, 1).first().contains(QStringLiteral("GETG\t(null) [idx=")));
}

TEST(ESEvaluate, RepairedConstructs) {
  // In the increment rows the result times ten plus the stored value shows both at once: o.x++ on
  // 5 gives 5 * 10 + 6 = 56, while ++o.x gives 66. In the with rows, x would read 'with' if an
  // object stayed on the scope chain; break L has to remove two.
  const Case Cases[] = {
      // Calls whose callee is no name, member or element.
      {"function f() { return function(x) { return x * 2; }; } f()(21)", "42"},
      {"(function(a, b) { return a - b; })(5, 3)", "2"},
      {"t = 0; (t ? 1 : function() { return 9; })()", "9"},
      // Member and element increments give the new or the old value.
      {"o = {x: 5}; a = o.x++; a * 10 + o.x", "56"},
      {"o = {x: 5}; a = ++o.x; a * 10 + o.x", "66"},
      {"o = {x: '5'}; a = o.x--; a * 10 + o.x", "54"},
      {"a = [1, 2]; i = 1; b = --a[i]; b * 10 + a[1]", "11"},
      {"o = {}; o.n++; o.n", "NaN"},
      // Break and continue out of with take its object off the scope chain.
      {"x = 'global'; o = {x: 'with'}; while (1) { with (o) { break; } } x", "\"global\""},
      {"x = 'global'; o = {x: 'with'}; for (i = 0; i < 3; i++) { with (o) { continue; } } x", "\"global\""},
      {"x = 'global'; o = {x: 'with'}; L: with (o) { with (o) { break L; } } x", "\"global\""},
      {"function f(p) { var l = 1; with (p) { if (l) { } } function g() { return l; } return g(); } f({})", "1"},
      // A function whose nested function mentions eval runs normally.
      {"function f(a) { function g() { return eval; } return a + 1; } f(1)", "2"},
  };
  ExpectResults(Cases, std::size(Cases));
}

// A throw ends the evaluation with its value, as the engine's own errors do; the
// host reports it at the throw's line. Nothing catches it: try blocks never run.
TEST(ESEvaluate, AThrowEndsTheScriptWithItsValue) {
  // A throw inside eval ends only the eval: x becomes undefined and the outer script goes on to
  // typeof. The try row gives 5 because its body is skipped, not because the throw is caught.
  const Case Cases[] = {
      {"x = 1; throw 'e'; x = 2", "throw: e"},
      {"throw new Error('bad')", "Error: bad"},
      {"function f(n) { if (n > 2) throw new RangeError('n is ' + n); return n; } f(1) + f(3)", "RangeError: n is 3"},
      {"function f(n) { if (n > 2) throw n; return n; } f(1) + f(2)", "3"},
      {"try { throw 1; } catch (e) { } 5", "5"},
      {"x = eval('throw 1; 2'); typeof x", "\"undefined\""},
  };
  ExpectResults(Cases, std::size(Cases));
  auto Ctx = ScriptRun::NewContext();
  const ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("var o = {x: 1};\nfunction f() {\n  throw o;\n}\nf()"));
  ASSERT_EQ(c.Kind, ESC_THROW);
  EXPECT_EQ(Ctx->CurrentLine(), 3u);
  // The global o still refers to the object, so the pointer can be compared after another
  // evaluation.
  ESObject* pThrown = c.Value.Obj;
  // The context runs on as before; the thrown value was the object itself.
  EXPECT_EQ(Ctx->Evaluate(QString(), QStringLiteral("o.x = 2; o")).Value.Obj, pThrown);
}

TEST(ESEvaluate, AnInternalErrorNeverEndsTheProcess) {
  auto Ctx = ScriptRun::NewContext();
  // A fatal error inside a native call level reaches the host as a failed evaluation.
  const ES_COMPLETION c = Ctx->Evaluate(QString(), QStringLiteral("function f() { return f() + f(); } f()"));
  EXPECT_EQ(c.Kind, ESC_THROW);
  // The message is read straight from the completion's Text field here, not through the ScriptRun
  // helper.
  EXPECT_EQ(c.Text, QStringLiteral("virtual machine stack too small"));
  EXPECT_EQ(ScriptRun::Show(*Ctx, Ctx->Evaluate(QString(), QStringLiteral("1 + 1"))), QStringLiteral("2"));
}

TEST(ESEvaluate, FunctionBodiesCompileThroughTheFunctionConstructorPath) {
  auto Ctx = ScriptRun::NewContext();
  ESCompiler Compiler(Ctx.get());
  // Parameters and body are passed as separate texts, and the body may declare functions of its
  // own. With 2 and 5, the loop raises a to 5 and sq returns 25. The function's length is its
  // parameter count, 2.
  ESObject* f = Compiler.CompileFunctionBody(QStringLiteral("a, b"),
                                             QStringLiteral("function sq(x) { return x * x; }\nwhile (a < b) a++; return sq(a);"));
  ASSERT_TRUE(f && f->Function);
  const ESValue Args[] = {ESValue::Number(2), ESValue::Number(5)};
  ESValue r;
  Ctx->CallFunction(f, Ctx->Global(), 2, Args, r);
  EXPECT_EQ(r.Num, 25);
  ESValue Length;
  ES_GetRaw(Length, f, ES_WellKnown(ESA_LENGTH));
  EXPECT_EQ(Length.Num, 2);
  EXPECT_EQ(f->Value.Atom->Text, QStringLiteral("anonymous"));

  ESCompiler Bad(Ctx.get());
  // The compiler is called directly, without Evaluate around it, so the syntax error arrives as a
  // C++ exception and not as a completion.
  try {
    Bad.CompileFunctionBody(QStringLiteral("a b"), QStringLiteral("return a;"));
    FAIL() << "no error";
  } catch (const ESException& e) {
    // The exception's value is put into a completion because that is the form ScriptRun::Message
    // takes.
    ES_COMPLETION c;
    c.Kind = ESC_THROW;
    c.Value = e.Value;
    EXPECT_EQ(ScriptRun::Message(*Ctx, c), QStringLiteral("expected , found an identifier"));
  }
  // This list is reached without a compiler or context, so it is emptied here to keep anything
  // left by the direct compiler calls from reaching a later test.
  ES_PendingFunctions().clear();
}

}  // namespace
