// The script engine against the reference engine (Duktape), in one run: the
// same scripts, the best of five runs each taken in turns, and the ratio of
// the reference engine's time to ours (1.0 = as fast, above 1 = faster than
// the reference).
// Also the compile time of a 2,000-line script and the cost of a
// continuation check that reads the clock.
// With the argument "gaps" (and optionally a part of a call's text, to run only
// those calls, "" for all, and a number of runs): built-ins on texts at the length
// cap, each call's time and the longest time in it between two asks of the
// continuation check (how long a stop can go unheard), in the best and the worst
// run. Needs about 2.5 GB of memory.

#include <QElapsedTimer>
#include <QString>

#include <duktape.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "script/engine/ESCompiler.h"
#include "script/engine/ESContext.h"

namespace {

const char* const Setup = R"(
function loop(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + i * 2; } return s; }
function add(a, b) { return a + b; }
function calls(n) { var s = 0; for (var i = 0; i < n; i++) { s = add(s, i); } return s; }
function addA(a, b) { var t = arguments; return a + b; }
function callsA(n) { var s = 0; for (var i = 0; i < n; i++) { s = addA(s, i); } return s; }
function make(k) { var o = {}; for (var i = 0; i < k; i++) { o['p' + i] = i; } return o; }
var o5 = make(5), o50 = make(50), o200 = make(200), o100 = make(100);
function getput5(n) { var o = o5; for (var i = 0; i < n; i++) { o.p4 = o.p2 + i; } return o.p4; }
function getput50(n) { var o = o50; for (var i = 0; i < n; i++) { o.p49 = o.p25 + i; } return o.p49; }
function getput200(n) { var o = o200; for (var i = 0; i < n; i++) { o.p199 = o.p100 + i; } return o.p199; }
function concat(n) { var s = ''; for (var i = 0; i < n; i++) { s = s + 'task' + (i & 1023) + ':'; if ((i & 63) == 0) s = ''; } return s; }
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function forin(n) { var c = 0; for (var j = 0; j < n; j++) { for (var k in o100) { c++; } } return c; }
var numbers = [], x = 1;
for (var i = 0; i < 10000; i++) { x = (x * 69069 + 1) % 1000003; numbers[i] = x; }
function sortPlain(n) { var a = numbers.slice(0, n); a.sort(); return a[0]; }
function sortBy(n) { var a = numbers.slice(0, n); a.sort(function(p, q) { return p - q; }); return a[0]; }
var wide = [];
for (var i = 0; i < 1200; i++) { wide[i] = 0; }
function writeLow(n) { var a = wide; for (var i = 0; i < n; i++) { a[i & 63] = i; } return a[1]; }
function writeHigh(n) { var a = wide; for (var i = 0; i < n; i++) { a[100 + (i & 1023)] = i; } return a[101]; }
var parts = [];
for (var i = 0; i < 100000; i++) { parts[i] = 'p' + i; }
var joined = parts.join(',');
function joinParts(n) { var s = ''; for (var k = 0; k < n; k++) { s = parts.join(','); } return s.length; }
function splitText(n) { var a; for (var k = 0; k < n; k++) { a = joined.split(','); } return a.length; }
function mathLoop(n) {
  var s = 0;
  for (var i = 0; i < n; i++) { s = s + Math.sqrt(i) + Math.floor(i / 3) + Math.abs(-i) + Math.max(i, 5) + Math.round(i / 7); }
  return s;
}
function dates(n) { var t = 0; for (var i = 0; i < n; i++) { var d = new Date(); t = t + d.getDay(); } return t; }
function churn(i) { var a = [i, i + 1, 'k']; var o = {v: a.length}; return a.join('-').length + o.v + Math.abs(-i); }
function churnN(n) { var s = 0; for (var i = 0; i < n; i++) { s = s + churn(i & 1023); } return s; }
function appendText(n) { var s = ''; for (var i = 0; i < n; i++) { s += 'x'; } return s.length; }
function appendLines(n) { var s = ''; for (var i = 0; i < n; i++) { s += 'task ' + (i & 1023) + ': Ready\n'; } return s.length; }
function tables(n) {
  var rows = [];
  for (var i = 0; i < n; i++) {
    var regs = [];
    for (var r = 0; r < 17; r++) regs.push(i + r);
    rows.push({name: 'task' + (i & 255), id: i, prio: i & 31, state: (i & 1) ? 'Ready' : 'Running', regs: regs});
  }
  var s = 0;
  for (var j = 0; j < rows.length; j++) {
    var o = rows[j];
    s += o.id + o.prio + o.regs[5] + o.name.length + o.state.length;
    o.prio = o.regs.length;
  }
  var t = {};
  for (var k = 0; k < rows.length; k++) { t[rows[k].name] = rows[k]; }
  return s + rows.length;
}
function objects(n) { var o; for (var i = 0; i < n; i++) { o = new Object(); o.a = i; o.b = [i, i]; o.c = {d: i}; } return o.a; }
function pushRows(n) { var a = []; for (var i = 0; i < n; i++) a.push({v: i, w: 'x'}); return a.length; }
function slices(n) { var a = []; for (var i = 0; i < n; i++) { a.push(i); a = a.slice(0); if (a.length > 100) a = []; } return a.length; }
)";

struct Workload {
  const char* Name;
  const char* Function;
  int Argument;
};

const Workload Workloads[] = {
    {"numeric loop, 10^7 iterations", "loop", 10000000},
    {"10^6 calls without activation", "calls", 1000000},
    {"10^6 calls with activation", "callsA", 1000000},
    {"10^6 get and put, 5 properties", "getput5", 1000000},
    {"10^6 get and put, 50 properties", "getput50", 1000000},
    {"10^6 get and put, 200 properties", "getput200", 1000000},
    {"10^5 string concatenations", "concat", 100000},
    {"recursion, fib(25)", "fib", 25},
    {"for-in over 100 properties, 10^4 times", "forin", 10000},
    {"sort 10^4 numbers", "sortPlain", 10000},
    {"sort 10^4 numbers, comparison function", "sortBy", 10000},
    {"10^6 array writes, indexes below 100", "writeLow", 1000000},
    {"10^6 array writes, indexes 100 and above", "writeHigh", 1000000},
    {"join 10^5 parts, 10 times", "joinParts", 10},
    {"split into 10^5 parts, 10 times", "splitText", 10},
    {"Math in a loop, 10^5 x 5 calls", "mathLoop", 100000},
    {"10^5 Date constructions", "dates", 100000},
    {"a text by 20,000 appends of one character", "appendText", 20000},
    {"a text by 100,000 appends of one character", "appendText", 100000},
    {"a text by 20,000 appends of a line", "appendLines", 20000},
    {"objects and arrays: 10^4 task rows", "tables", 10000},
    {"10^5 objects holding an array and an object", "objects", 100000},
    {"10^5 objects pushed onto an array", "pushRows", 100000},
    {"10^5 copies of an array of up to 100 (slice)", "slices", 100000},
};

double BestOf(const std::function<void()>& f, int Runs = 3) {
  double Best = 1e30;
  for (int i = 0; i < Runs; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < Best) Best = s;
  }
  return Best;
}

// A context whose continuation check reads the clock, as a host with a time limit does.
class ClockContext : public ESContext {
public:
  bool CheckContinue() override {
    Checks++;
    return m_Timer.elapsed() < 3600 * 1000;
  }
  ClockContext() { m_Timer.start(); }
  long Checks = 0;

private:
  QElapsedTimer m_Timer;
};

double RunOurs(ESContext& Ctx, const Workload& w, int Runs = 3) {
  ESValue f;
  Ctx.LookupName(ES_Intern(QString::fromLatin1(w.Function)), f);
  if (!f.IsObject()) {
    std::fprintf(stderr, "no function %s\n", w.Function);
    return 0;
  }
  return BestOf([&]() {
    const ESValue Arg = ESValue::Number(w.Argument);
    ESValue r;
    try {
      Ctx.CallFunction(f.Obj, Ctx.Global(), 1, &Arg, r);
    } catch (const ESException&) {
      std::fprintf(stderr, "%s failed\n", w.Function);
    }
  }, Runs);
}

double RunReference(duk_context* d, const Workload& w, int Runs = 3) {
  return BestOf([&]() {
    duk_get_global_string(d, w.Function);
    duk_push_int(d, w.Argument);
    if (duk_pcall(d, 1) != 0) std::fprintf(stderr, "%s failed: %s\n", w.Function, duk_safe_to_string(d, -1));
    duk_pop(d);
  }, Runs);
}

// A context that asks its check after every instruction and records the longest
// time between two asks, counting the time from the last ask to the end of a call.
// Each ask only reads the clock (no system call), so that asking after every
// instruction stays cheap.
class GapContext : public ESContext {
public:
  bool CheckContinue() override {
    Note();
    return true;
  }
  void Start() {
    m_Timer.start();
    m_Last = 0;
    Longest = 0;
  }
  void Note() {
    const qint64 Now = m_Timer.nsecsElapsed();
    Longest = std::max(Longest, Now - m_Last);
    m_Last = Now;
  }
  qint64 Elapsed() const { return m_Timer.nsecsElapsed(); }
  qint64 Longest = 0;

private:
  QElapsedTimer m_Timer;
  qint64 m_Last = 0;
};

// Only the calls whose text contains Only, when given; each call Runs times. On a
// loaded machine a run's longest gap also holds the waits for a processor (and the
// stalls of a virtual machine) that fell into it: the best run shows the stretch the
// code itself makes, the worst what the load added to it.
int RunGaps(const char* Only, int Runs) {
  GapContext Ctx;
  ES_SetupContext(&Ctx);
  Ctx.SetCheckInterval(1);
  const ES_COMPLETION c = Ctx.Evaluate(QString(), QStringLiteral(
      "var t = 'ab'; while (t.length < 134217728) t = t + t; var h = t.substring(0, 67108864); "
      "var p = h + ' '; var n = h + 'c'; var u = t.toUpperCase(); var q = t.substring(0, 4194302); t.length"));
  if (c.Kind != ESC_NORMAL) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  std::printf("built-ins on a text of 134,217,728 units (t; h is its first half, q its first 4,194,302 units; "
              "u = t.toUpperCase()), %d run(s) each\n", Runs);
  std::printf("%-32s %10s %22s %22s\n", "call", "total ms", "longest gap, best run", "longest gap, worst run");
  double WorstBest = 0, WorstWorst = 0;
  for (const char* sCall :
       {"t.toUpperCase()", "t.toLowerCase()", "u.toUpperCase()", "u.toLowerCase()", "t.slice(1)",
        "t.slice(0, 67108864)", "t.substring(1)", "h.concat(h)", "h + h", "h + p", "[h, h].join('')", "p.trim()",
        "t.replace('a', 'c')", "t.split('b')", "t.split(' ')", "q.split('')", "q.split('b')", "t.indexOf('c')", "t.lastIndexOf('c')",
        "t.search('c')", "t.indexOf(n)", "t.lastIndexOf(n)", "t.indexOf('ba', 134217700)", "String(t)",
        "t == u", "t.localeCompare(h)", "t.localeCompare(n)", "u.localeCompare(t)",
        "var a = []; for (var i = 0; i < 4194304; i++) a.push(i); a.length",
        "var b = []; for (var i = 0; i < 4194304; i++) b[i] = i; b.length",
        "var o = {}; for (var i = 0; i < 4194304; i++) o[i] = i; 0",
        "var w = {}; for (var i = 0; i < 4194304; i++) w['k' + i] = i; 0",
        "var c = []; for (var i = 0; i < 4194304; i++) c.push(i); var n = 0; for (var k in c) n++; n"}) {
    if (Only && !std::strstr(sCall, Only)) continue;
    double Total = 1e30, Best = 1e30, Worst = 0;
    for (int r = 0; r < Runs; r++) {
      Ctx.Start();
      Ctx.Evaluate(QString(), QString::fromLatin1(sCall));
      Ctx.Note();
      Total = std::min(Total, static_cast<double>(Ctx.Elapsed()) / 1e6);
      Best = std::min(Best, static_cast<double>(Ctx.Longest) / 1e6);
      Worst = std::max(Worst, static_cast<double>(Ctx.Longest) / 1e6);
    }
    WorstBest = std::max(WorstBest, Best);
    WorstWorst = std::max(WorstWorst, Worst);
    std::printf("%-32.32s %10.1f %22.1f %22.1f\n", sCall, Total, Best, Worst);
    std::fflush(stdout);
  }
  std::printf("%-32s %10s %22.1f %22.1f\n", "longest of all", "", WorstBest, WorstWorst);
  return 0;
}

QString LongScript() {
  QString s;
  for (int i = 0; i < 200; i++) {
    s += QStringLiteral(
             "function f%1(a, b) {\n"
             "  var t = a * %1 + b, u = [1, 2, t], o = {x: t, y: 'k%1'};\n"
             "  for (var i = 0; i < 10; i++) { t += i; if (t > 100) { t = t - 100; } else { t++; } }\n"
             "  while (t > 0) { t = t - 7; u[0] = u[1] + o.x; }\n"
             "  switch (a) { case 1: t = 2; break; case 2: t = 3; break; default: t = 4; }\n"
             "  o.y = o.y + 'x' + (t << 2) + (b >>> 1);\n"
             "  with (o) { x = y; }\n"
             "  return a > b ? t : u[2] || o.x && -t;\n"
             "}\n"
             "g%1 = f%1(%1, 2);\n")
             .arg(i);
  }
  return s;
}

// Compile time as a script grows: statements that read and write a global with 500
// distinct number constants (Duktape refuses 100,000 statements with many more); the
// ratio should not fall as the script grows.
void CompileRow(int Count) {
  QString Big = QStringLiteral("var t = 0;\n");
  for (int i = 0; i < Count; i++) Big += QStringLiteral("t = (t * 31 + %1) % 65521;\n").arg(i % 500);
  const QByteArray BigUtf8 = Big.toUtf8();
  const double Ours = BestOf([&]() {
    std::unique_ptr<ESContext> Fresh(ES_SetupContext(nullptr));
    ESCompiler Compiler(Fresh.get());
    Compiler.SetSource(Big);
    delete Compiler.CompileProgram();
  }, 3);
  const double Ref = BestOf([&]() {
    duk_context* Fresh = duk_create_heap_default();
    if (duk_pcompile_lstring(Fresh, 0, BigUtf8.constData(), static_cast<duk_size_t>(BigUtf8.size())) != 0)
      std::fprintf(stderr, "reference compile failed: %s\n", duk_safe_to_string(Fresh, -1));
    duk_destroy_heap(Fresh);
  }, 3);
  const QByteArray Title = QStringLiteral("compile %1 statements").arg(Count).toLatin1();
  std::printf("%-42s %12.1f %12.1f %8.2f\n", Title.constData(), Ours * 1000, Ref * 1000, Ref / Ours);
  std::fflush(stdout);
}

}  // namespace

// With an argument, runs only the scripts of that function name (for a profiler), or
// with "awareness" the work of awareness scripts, or with "compile" the compile time of
// 100,000 statements.
int main(int argc, char** argv) {
  const char* Only = argc > 1 ? argv[1] : nullptr;
  if (Only && std::strcmp(Only, "gaps") == 0) return RunGaps(argc > 2 ? argv[2] : nullptr, argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
  std::printf("%-42s %12s %12s %8s\n", "script", "ours ms", "Duktape ms", "ratio");
  std::unique_ptr<ESContext> Ctx(ES_SetupContext(nullptr));
  const ES_COMPLETION c = Ctx->Evaluate(QString(), QString::fromLatin1(Setup));
  if (c.Kind != ESC_NORMAL) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  duk_context* d = duk_create_heap_default();
  if (duk_peval_string(d, Setup) != 0) {
    std::fprintf(stderr, "reference set-up failed: %s\n", duk_safe_to_string(d, -1));
    return 1;
  }
  duk_pop(d);
  // "awareness": the work that awareness scripts do after every halt (texts built by
  // appends, tables of objects and arrays) and the compile time of a large script.
  const bool Awareness = Only && std::strcmp(Only, "awareness") == 0;
  const auto Selected = [&](const Workload& w) {
    if (Awareness) {
      for (const char* f : {"appendText", "appendLines", "tables", "objects", "pushRows", "slices"})
        if (std::strcmp(f, w.Function) == 0) return true;
      return false;
    }
    return !Only || std::strcmp(Only, w.Function) == 0;
  };
  for (const Workload& w : Workloads) {
    if (!Selected(w)) continue;
    // A context of its own for each script: objects live as long as their
    // context, so one script's garbage never slows the next.
    std::unique_ptr<ESContext> Own(ES_SetupContext(nullptr));
    Own->Evaluate(QString(), QString::fromLatin1(Setup));
    // The two engines take turns, five runs each, so that a change in the
    // machine's load falls on both; the best run of each counts.
    double Ours = 1e30, Ref = 1e30;
    for (int Round = 0; Round < 5; Round++) {
      Ours = std::min(Ours, RunOurs(*Own, w, 1));
      Ref = std::min(Ref, RunReference(d, w, 1));
    }
    std::printf("%-42s %12.1f %12.1f %8.2f\n", w.Name, Ours * 1000, Ref * 1000, Ref / Ours);
    std::fflush(stdout);
  }

  if (Only) {
    if (Awareness || std::strcmp(Only, "compile") == 0) CompileRow(100000);
    duk_destroy_heap(d);
    return 0;
  }

  // Compile time of a 2,000-line script.
  const QString Long = LongScript();
  const QByteArray LongUtf8 = Long.toUtf8();
  const double OursCompile = BestOf([&]() {
    std::unique_ptr<ESContext> Fresh(ES_SetupContext(nullptr));
    ESCompiler Compiler(Fresh.get());
    Compiler.SetSource(Long);
    delete Compiler.CompileProgram();
  });
  const double RefCompile = BestOf([&]() {
    duk_context* Fresh = duk_create_heap_default();
    if (duk_pcompile_lstring(Fresh, 0, LongUtf8.constData(), static_cast<duk_size_t>(LongUtf8.size())) != 0)
      std::fprintf(stderr, "reference compile failed: %s\n", duk_safe_to_string(Fresh, -1));
    duk_destroy_heap(Fresh);
  });
  std::printf("%-42s %12.1f %12.1f %8.2f\n", "compile a 2,000-line script", OursCompile * 1000, RefCompile * 1000,
              RefCompile / OursCompile);

  for (int Count : {20000, 40000, 100000}) CompileRow(Count);
  duk_destroy_heap(d);

  // The continuation check: the numeric loop in a context whose check reads
  // the clock, asked every 1,024 instructions (the default) and after every one.
  const Workload& Loop = Workloads[0];
  ClockContext Clock;
  ES_SetupContext(&Clock);
  Clock.Evaluate(QString(), QString::fromLatin1(Setup));
  const double Plain = RunOurs(*Ctx, Loop);
  const double Every1024 = RunOurs(Clock, Loop);
  Clock.SetCheckInterval(1);
  const double EveryOne = RunOurs(Clock, Loop);
  std::printf("%-42s %12.1f\n", "numeric loop, base check", Plain * 1000);
  std::printf("%-42s %12.1f %+7.1f%%\n", "numeric loop, clock every 1,024", Every1024 * 1000, (Every1024 / Plain - 1) * 100);
  std::printf("%-42s %12.1f %+7.1f%%\n", "numeric loop, clock every instruction", EveryOne * 1000, (EveryOne / Plain - 1) * 100);

  // Pool and atom growth: objects live as long as their context and atoms as
  // long as the process, so 10^5 calls that make arrays, objects and texts
  // grow both; twice the calls shows whether the growth keeps on.
  std::unique_ptr<ESContext> Churn(ES_SetupContext(nullptr));
  Churn->Evaluate(QString(), QString::fromLatin1(Setup));
  ESValue ChurnN;
  Churn->LookupName(ES_Intern(QStringLiteral("churnN")), ChurnN);
  for (int Round = 1; Round <= 2; Round++) {
    const I64 Pool0 = Churn->PooledObjectCount();
    const I32 Atoms0 = ES_AtomCount();
    const ESValue Arg = ESValue::Number(100000);
    ESValue r;
    Churn->CallFunction(ChurnN.Obj, Churn->Global(), 1, &Arg, r);
    std::printf("10^5 calls (round %d): pool %lld -> %lld records (+%lld, %.0f KB), atoms %d -> %d (+%d)\n", Round,
                static_cast<long long>(Pool0), static_cast<long long>(Churn->PooledObjectCount()),
                static_cast<long long>(Churn->PooledObjectCount() - Pool0),
                static_cast<double>(Churn->PooledObjectCount() - Pool0) * sizeof(ESObject) / 1024.0, Atoms0,
                ES_AtomCount(), ES_AtomCount() - Atoms0);
  }
  return 0;
}
