// Scripts of long sessions and large scripts: operands beyond 16 bits, the texts of
// many scripts in one process, built-ins that run long, texts that grow without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include <QLocale>
#include <QString>
#include <QThreadPool>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESContext.h"
#include "script/engine/ESObject.h"
#include "tests/script/ScriptRun.h"

namespace {

// A default locale other than C for one test (Qt then collates by its rules),
// restored after, once no collation started meanwhile runs on.
class GermanDefaultLocale {
public:
  GermanDefaultLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
  ~GermanDefaultLocale() {
    QThreadPool::globalInstance()->waitForDone();
    QLocale::setDefault(m_Old);
  }

private:
  QLocale m_Old;
};

// Each pair's localeCompare in the script has the sign of the whole texts collated.
struct OrderCase {
  const char* Left;
  const char* Right;
};

void ExpectOrderOfWholeTexts(ESContext* p, std::initializer_list<OrderCase> Cases, qsizetype MinSize) {
  for (const auto& c : Cases) {
    const QString Left = p->Evaluate(QString(), QString::fromLatin1(c.Left)).Value.Text();
    const QString Right = p->Evaluate(QString(), QString::fromLatin1(c.Right)).Value.Text();
    EXPECT_GT(std::max(Left.size(), Right.size()), MinSize) << c.Left << " vs " << c.Right;
    const int Want = Left.localeAwareCompare(Right);
    const double Got =
        p->Evaluate(QString(), QStringLiteral("(%1).localeCompare(%2)").arg(QLatin1String(c.Left), QLatin1String(c.Right)))
            .Value.Num;
    EXPECT_EQ(Got < 0 ? -1 : Got > 0 ? 1 : 0, Want < 0 ? -1 : Want > 0 ? 1 : 0) << c.Left << " vs " << c.Right;
  }
}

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
                                                "var h = t.substring(0, 67108864); var p = h + ' '; "
                                                "var n = h + 'c'; t.length")),
            "134217728");
  for (const char* sCall : {"t.toUpperCase()", "t.toLowerCase()", "t.slice(1)", "t.substring(1)", "t.split('b')",
                            "t.replace('a', 'c')", "t.replace('x', 'c')", "h.concat(h)", "h + h", "[h, h].join('')", "p.trim()",
                            "t.indexOf('c')", "t.lastIndexOf('c')", "t.search('c')", "t.indexOf(n)",
                            "t.lastIndexOf(n)", "t.localeCompare(h)", "t.localeCompare(n)"}) {
    Ctx.Asked = 0;
    Ctx.Limit = 50;
    const ES_COMPLETION c = Ctx.Evaluate(QString(), QString::fromLatin1(sCall));
    EXPECT_EQ(c.Kind, ESC_NORMAL) << sCall << " " << Show(Ctx, c).left(100).toStdString();
    EXPECT_GE(Ctx.Asked, 50) << sCall;
    EXPECT_LE(Ctx.Asked, 52) << sCall;
  }
  // In a locale other than C, two texts that differ only in case are collated to
  // their ends in one call: it runs on while the check is asked, and stops when told.
  {
    GermanDefaultLocale German;
    Ctx.Limit = 1000000000;
    ASSERT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var H = h.toUpperCase(); H.length")), "67108864");
    for (const char* sCall : {"h.localeCompare(H)", "H.localeCompare(h)"}) {
      Ctx.Asked = 0;
      Ctx.Limit = 10;
      const ES_COMPLETION c = Ctx.Evaluate(QString(), QString::fromLatin1(sCall));
      EXPECT_EQ(c.Kind, ESC_NORMAL) << sCall << " " << Show(Ctx, c).left(100).toStdString();
      EXPECT_GE(Ctx.Asked, 10) << sCall;
      EXPECT_LE(Ctx.Asked, 12) << sCall;
    }
  }
  // Not stopped, the same calls give whole answers.
  Ctx.Limit = 1000000000;
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var u = t.toUpperCase(); u.length + ':' + u.slice(-3) + ':' + "
                                                "(h + h).length + ':' + p.trim().length + ':' + h.concat('x').slice(-2)")),
            "\"134217728:BAB:134217728:67108864:bx\"");
}

// A long result is looked up in the text table a window at a time: hashed, and compared
// with an equal text found there, asking the check before each window. A text that a
// case conversion leaves unchanged is answered itself, without a copy.
TEST(ESLongSession, LongResultsAreInternedWindowByWindow) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  ASSERT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var t = 'ab'; while (t.length < 16777216) t = t + t; "
                                                "var h = t.substring(0, 8388608); t.length")),
            "16777216");
  // t has 256 windows, h 128.
  const struct {
    const char* Call;
    const char* Answer;
    int MinAsks, MaxAsks;
  } Cases[] = {
      // Copied, hashed, compared with h, and its 16 MB handed back a megabyte at a time.
      {"t.slice(0, 8388608) == h", "true", 3 * 128 + 15, 3 * 128 + 16 + 10},
      {"t.toLowerCase() == t", "true", 256, 256 + 10},               // looked at only
      {"t.toUpperCase().length", "16777216", 2 * 256, 2 * 256 + 10},  // converted, hashed
      {"t.slice(0) == t", "true", 0, 10},                              // t itself
  };
  for (const auto& c : Cases) {
    Ctx.Asked = 0;
    EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), QString::fromLatin1(c.Call))), QString::fromLatin1(c.Answer)) << c.Call;
    EXPECT_GE(Ctx.Asked, c.MinAsks) << c.Call;
    EXPECT_LE(Ctx.Asked, c.MaxAsks) << c.Call;
  }
  // Told to stop while the result is hashed, and while it is compared, it stops there.
  for (int Limit : {128 + 64, 2 * 128 + 64}) {
    Ctx.Asked = 0;
    Ctx.Limit = Limit;
    EXPECT_EQ(Ctx.Evaluate(QString(), "t.slice(0, 8388608)").Kind, ESC_NORMAL);
    EXPECT_LE(Ctx.Asked, Limit + 2);
    Ctx.Limit = 1000000000;
  }
}

// localeCompare of texts longer than a window leaves out their common beginning,
// found a window at a time: the order is that of the whole texts collated.
TEST(ESLongSession, LocaleCompareOfLongTextsOrdersAsTheWholeTexts) {
  auto p = NewContext();
  p->Evaluate(QString(), "var a = 'ab'; while (a.length < 300000) a = a + a; var s = a.slice(0, 200000); "
                         "var m = String.fromCharCode(769), marks = ''; while (marks.length < 100) marks = marks + m;");
  ExpectOrderOfWholeTexts(p.get(), {
      {"s", "a.slice(0, 200000)"},                                        // equal
      {"s", "a.slice(0, 150000)"},                                        // a beginning of the other
      {"a.slice(0, 150000)", "s"},
      {"s", "'c' + s.slice(1)"},                                          // first character differs
      {"s", "s.slice(0, 65536) + 'B' + s.slice(65537)"},                  // across a window edge
      {"s", "s.slice(0, 65535) + 'A' + s.slice(65536)"},
      {"s", "s.slice(0, 199999) + 'c'"},                                  // last character
      {"s.toUpperCase()", "s"},                                           // case only, from the start
      {"s + 'e' + m + 'x'", "s + 'e' + m + 'y'"},                         // behind a combining mark
      {"s + 'e' + marks + 'x'", "s + 'e' + marks + 'y'"},                 // behind a long run of them
      {"s + 'e' + marks + 'x'", "s + 'E' + marks + 'x'"},
      {"'b'", "s"},                                                       // one short text
      {"s", "'abc'"},
  }, 0);
}

// In a locale other than C, a long rest left after the common beginning is collated
// in one call on a worker: the order is still that of the whole texts collated.
TEST(ESLongSession, LocaleCompareOfLongTextsInALocaleOrdersAsTheWholeTexts) {
  GermanDefaultLocale German;
  auto p = NewContext();
  p->Evaluate(QString(), "var a = 'ab'; while (a.length < 3000000) a = a + a; var s = a.slice(0, 2000000); "
                         "var S = s.toUpperCase(), m = String.fromCharCode(776), ae = String.fromCharCode(228);");
  ExpectOrderOfWholeTexts(p.get(), {
      {"s", "S"},                                     // case only, from the start
      {"S", "s"},
      {"s + 'b'", "S + 'a'"},                         // a later letter outranks case
      {"ae + s", "'a' + m + s"},                        // the same letter, composed or not
      {"'x' + s + ae + 'b'", "'x' + S + 'a' + 'c'"},  // accent and case before a letter
      {"s", "s.slice(0, 1000) + S.slice(1000)"},      // case after a short common beginning
  }, 1 << 20);
}

// Searches of a text longer than a window look window by window (a needle longer than
// a window with a rolling hash) and find what one search over the whole text finds:
// matches across window edges, from a start, backwards.
TEST(ESLongSession, SearchesOfALongTextFindWhatOneSearchFinds) {
  auto p = NewContext();
  ASSERT_EQ(p->Evaluate(QString(), "var a = 'ab'; while (a.length < 300000) a = a + a; "
                                   "var s = a.slice(0, 65535) + 'XY' + a.slice(0, 100000) + 'XY' + a.slice(0, 200000); "
                                   "var L = 'XY' + a.slice(0, 100000) + 'XY'; var M = a.slice(0, 70000); s.length")
                .Value.Num,
            365539);
  const struct {
    const char* Call;
    double Answer;
  } Cases[] = {
      {"s.indexOf('XY')", 65535},           {"s.indexOf('XY', 65536)", 165537}, {"s.lastIndexOf('XY')", 165537},
      {"s.lastIndexOf('XY', 165536)", 65535}, {"s.lastIndexOf('XY', 400000)", 165537},
      {"s.search('Yab')", 65536},           {"s.indexOf('XYZ')", -1},           {"s.lastIndexOf('XYZ')", -1},
      {"s.indexOf('b', 365538)", 365538},   {"s.indexOf('', 5)", 5},            {"s.lastIndexOf('ab', 0)", 0},
      {"s.indexOf(L)", 65535},              {"s.lastIndexOf(L)", 65535},        {"s.indexOf(L, 65536)", -1},
      {"s.lastIndexOf(L, 65534)", -1},      {"s.indexOf(M)", 65537},            {"s.indexOf(M, 65538)", 65539},
      {"s.lastIndexOf(M)", 295539},         {"s.lastIndexOf(M, 295538)", 295537}, {"s.indexOf(s)", 0},
      {"s.lastIndexOf(s + 'x')", -1},
  };
  for (const auto& c : Cases) {
    const ES_COMPLETION r = p->Evaluate(QString(), QString::fromLatin1(c.Call));
    EXPECT_EQ(r.Value.Num, c.Answer) << c.Call;
  }
}

// An array of millions of elements moves to a larger vector in steps of fresh
// memory with the check asked before each, and hands the old one back in steps;
// told to stop during a move, it keeps every element written so far and grows on
// when the next evaluation writes again. Plain objects grow the same way.
TEST(ESLongSession, GrowingAnArrayMovesItsEntriesInStepsAndStopsWhenTold) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  Ctx.SetCheckInterval(1 << 30);  // only the asks of the moves
  ASSERT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var a = []; for (var i = 0; i < 600000; i++) a.push(i); a.length + ':' + a[599999]")),
            "\"600000:599999\"");
  // Two moves, of 4 and 8 MB of elements (16 bytes each), each asked at least every 256 KB.
  EXPECT_GE(Ctx.Asked, 48);
  Ctx.Asked = 0;
  Ctx.Limit = 25;  // past the first move, inside the second
  const ES_COMPLETION c = Ctx.Evaluate(QString(), "var b = []; for (var i = 0; i < 600000; i++) b[i] = i; 7");
  EXPECT_EQ(c.Kind, ESC_NORMAL);
  EXPECT_NE(Show(Ctx, c), "7");
  EXPECT_EQ(Ctx.Asked, 26);
  Ctx.Limit = 1000000000;
  const char* Check = "var s = 0; for (var k = 0; k < b.length; k++) s += b[k]; "
                      "'' + (b.length == i) + (b.length > 262144 && b.length < 600000) + (s == b.length * (b.length - 1) / 2)";
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), Check)), "\"truetruetrue\"");
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "for (; i < 600000; i++) b.push(i); b.length + ':' + b[599999] + ':' + b[300000]")),
            "\"600000:599999:300000\"");
  // A plain object of as many names moves its entries the same way.
  Ctx.Asked = 0;
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var o = {}; for (var i = 0; i < 300000; i++) o[i] = i; o[0] + ':' + o[299999]")),
            "\"0:299999\"");
  EXPECT_GE(Ctx.Asked, 48);
}

// for-in over an array of many elements lists its names a step at a time between
// checks; told to stop, the loop body never runs and the script ends there.
TEST(ESLongSession, ForInOverManyNamesStopsWhenTold) {
  ScriptRun::LimitedContext Ctx;
  ES_SetupContext(&Ctx);
  Ctx.SetCheckInterval(1 << 30);  // only the asks of the native steps
  ASSERT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var a = []; for (var i = 0; i < 300000; i++) a.push(i); a.length")), "300000");
  Ctx.Asked = 0;
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "var n = 0, s = 0; for (var k in a) if (a.hasOwnProperty(k)) { n++; s += a[k]; } n + ':' + s")),
            "\"300001:45000150000\"");  // the elements and the length
  EXPECT_GE(Ctx.Asked, 60);
  Ctx.Asked = 0;
  Ctx.Limit = 3;
  const ES_COMPLETION c = Ctx.Evaluate(QString(), "var m = 0; for (var k in a) m++; 7");
  EXPECT_NE(Show(Ctx, c), "7");
  EXPECT_EQ(Ctx.Asked, 4);
  Ctx.Limit = 1000000000;
  EXPECT_EQ(Show(Ctx, Ctx.Evaluate(QString(), "m")), "0");
}

}  // namespace
