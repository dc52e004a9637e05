// Scripts of long sessions and large scripts: operands beyond 16 bits, the texts of
// many scripts in one process, built-ins that run long, texts that grow without end.
#include <gtest/gtest.h>

#include <QString>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESContext.h"
#include "script/engine/ESObject.h"
#include "tests/script/ScriptRun.h"

namespace {

using ScriptRun::Eval;
using ScriptRun::NewContext;
using ScriptRun::Show;

QString ManyConstants(int Count) {
  QString s = QStringLiteral("var x; ");
  for (int i = 0; i < Count; i++) s += QStringLiteral("x = %1; ").arg(i);
  return s + QStringLiteral("x");
}

// The next script of the process still reads its names and literals right.
void ExpectFreshScriptRight() {
  EXPECT_EQ(Eval("var o = {}; o.freshProp = 'v'; o['freshProp'] + ':' + o.freshProp + ':' + 'fresh literal'"),
            "\"v:v:fresh literal\"");
}

TEST(ESLongSession, MoreThan65536ConstantsAnswerRightOrRefuse) {
  const QString sAnswer = Eval(ManyConstants(70000));
  EXPECT_TRUE(sAnswer == "69999" || sAnswer.startsWith("SyntaxError: ")) << sAnswer.toStdString();
  EXPECT_EQ(Eval(ManyConstants(1000)), "999");
  ExpectFreshScriptRight();
}

TEST(ESLongSession, TextsOfEarlierScriptsNeverMisleadALaterOne) {
  {
    auto p = NewContext();
    const ES_COMPLETION c = p->Evaluate(QString(), "var s; for (var i = 0; i < 70000; i++) s = 'k' + i; s");
    EXPECT_EQ(Show(*p, c), "\"k69999\"");
  }
  ExpectFreshScriptRight();
  // Loaded anew while the earlier context still lives.
  auto pOld = NewContext();
  pOld->Evaluate(QString(), "var t = []; for (var i = 0; i < 70000; i++) t[i] = 'q' + i; t.length");
  ExpectFreshScriptRight();
  EXPECT_EQ(Show(*pOld, pOld->Evaluate(QString(), "t[69999] + t[3]")), "\"q69999q3\"");
  // The answer of an evaluation stays readable when another context ends.
  const ES_COMPLETION c = pOld->Evaluate(QString(), "'made' + 42");
  NewContext()->Evaluate(QString(), "'other' + 1");
  EXPECT_EQ(c.Value.Text(), "made42");
}

TEST(ESLongSession, ThousandLoadsKeepTheTextTableBounded) {
  const QString sScript = QStringLiteral(
      "var tasks = []; for (var i = 0; i < 200; i++) { tasks.push({name: 'Task' + (i * 7919 + %1), "
      "state: 'S' + (i & 3)}); } tasks[199].name");
  I32 AfterFirst = 0;
  for (int Load = 0; Load < 1000; Load++) {
    auto p = NewContext();
    const ES_COMPLETION c = p->Evaluate(QString(), sScript.arg(Load * 1000003));
    ASSERT_EQ(c.Kind, ESC_NORMAL);
    p.reset();
    if (Load == 0) AfterFirst = ES_AtomCount();
  }
  EXPECT_LE(ES_AtomCount(), AfterFirst + AfterFirst / 10);
  ExpectFreshScriptRight();
}

TEST(ESLongSession, EndlessGrowthIsAScriptError) {
  const QString sAnswer = Eval("var s = 'x'; for (;;) s = s + s;");
  EXPECT_TRUE(sAnswer.startsWith("RangeError: ")) << sAnswer.toStdString();
  ExpectFreshScriptRight();
}

// A built-in that walks a long text asks the continuation check as it goes.
TEST(ESLongSession, BuiltInsAskTheContinuationCheck) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  Ctx.SetCheckInterval(1);
  Ctx.Evaluate(QString(), "var t = 'ab'; while (t.length < 4000000) t = t + t;");
  for (const char* sCall : {"t.replace('a', 'xy')", "t.split('a').length", "t.split('a').join('-').length"}) {
    Ctx.Asked = 0;
    Ctx.Limit = 1000000000;
    const ES_COMPLETION c = Ctx.Evaluate(QString(), QString::fromLatin1(sCall));
    EXPECT_GT(Ctx.Asked, 10) << sCall << " " << Show(Ctx, c).left(100).toStdString();
  }
}

// A built-in that copies or converts a text at the length cap asks the continuation
// check window by window, at the check interval the running program uses: told to stop
// part of the way, it ends there (asking no further window) and the evaluation answers
// normally. A call that ran on would ask the check about 2,000 times for one text.
TEST(ESLongSession, BuiltInsOnATextAtTheCapStopWhenTold) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  ASSERT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var t = 'ab'; while (t.length < 134217728) t = t + t; "
                                                "var h = t.substring(0, 67108864); var p = h + ' '; t.length")),
            "134217728");
  for (const char* sCall : {"t.toUpperCase()", "t.toLowerCase()", "t.slice(1)", "t.substring(1)", "t.split('b')",
                            "t.replace('a', 'c')", "h.concat(h)", "h + h", "[h, h].join('')", "p.trim()"}) {
    Ctx.Asked = 0;
    Ctx.Limit = 50;
    const ES_COMPLETION c = Ctx.Evaluate(QString(), QString::fromLatin1(sCall));
    EXPECT_EQ(c.Kind, ESC_NORMAL) << sCall << " " << Show(Ctx, c).left(100).toStdString();
    EXPECT_GE(Ctx.Asked, 50) << sCall;
    EXPECT_LE(Ctx.Asked, 52) << sCall;
  }
  // Not stopped, the same calls give whole answers.
  Ctx.Limit = 1000000000;
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var u = t.toUpperCase(); u.length + ':' + u.slice(-3) + ':' + "
                                                "(h + h).length + ':' + p.trim().length + ':' + h.concat('x').slice(-2)")),
            "\"134217728:BAB:134217728:67108864:bx\"");
}

}  // namespace
