// The script engine against the reference engine (Duktape), in one run: the
// same scripts, the best of three runs each, and the ratio of the reference
// engine's time to ours (1.0 = as fast, above 1 = faster than the reference).
// Also the compile time of a 2,000-line script and the cost of a
// continuation check that reads the clock.

#include <QElapsedTimer>
#include <QString>

#include <duktape.h>

#include <chrono>
#include <cstdio>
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
};

double BestOf3(const std::function<void()>& f) {
  double Best = 1e30;
  for (int i = 0; i < 3; i++) {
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

double RunOurs(ESContext& Ctx, const Workload& w) {
  ESValue f;
  Ctx.LookupName(ES_Intern(QString::fromLatin1(w.Function)), f);
  if (!f.IsObject()) {
    std::fprintf(stderr, "no function %s\n", w.Function);
    return 0;
  }
  return BestOf3([&]() {
    const ESValue Arg = ESValue::Number(w.Argument);
    ESValue r;
    try {
      Ctx.CallFunction(f.Obj, Ctx.Global(), 1, &Arg, r);
    } catch (const ESException&) {
      std::fprintf(stderr, "%s failed\n", w.Function);
    }
  });
}

double RunReference(duk_context* d, const Workload& w) {
  return BestOf3([&]() {
    duk_get_global_string(d, w.Function);
    duk_push_int(d, w.Argument);
    if (duk_pcall(d, 1) != 0) std::fprintf(stderr, "%s failed: %s\n", w.Function, duk_safe_to_string(d, -1));
    duk_pop(d);
  });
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

}  // namespace

int main() {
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
  for (const Workload& w : Workloads) {
    // A context of its own for each script: objects live as long as their
    // context, so one script's garbage never slows the next.
    std::unique_ptr<ESContext> Own(ES_SetupContext(nullptr));
    Own->Evaluate(QString(), QString::fromLatin1(Setup));
    const double Ours = RunOurs(*Own, w);
    const double Ref = RunReference(d, w);
    std::printf("%-42s %12.1f %12.1f %8.2f\n", w.Name, Ours * 1000, Ref * 1000, Ref / Ours);
    std::fflush(stdout);
  }

  // Compile time of a 2,000-line script.
  const QString Long = LongScript();
  const QByteArray LongUtf8 = Long.toUtf8();
  const double OursCompile = BestOf3([&]() {
    std::unique_ptr<ESContext> Fresh(ES_SetupContext(nullptr));
    ESCompiler Compiler(Fresh.get());
    Compiler.SetSource(Long);
    delete Compiler.CompileProgram();
  });
  const double RefCompile = BestOf3([&]() {
    duk_context* Fresh = duk_create_heap_default();
    if (duk_pcompile_lstring(Fresh, 0, LongUtf8.constData(), static_cast<duk_size_t>(LongUtf8.size())) != 0)
      std::fprintf(stderr, "reference compile failed: %s\n", duk_safe_to_string(Fresh, -1));
    duk_destroy_heap(Fresh);
  });
  std::printf("%-42s %12.1f %12.1f %8.2f\n", "compile a 2,000-line script", OursCompile * 1000, RefCompile * 1000,
              RefCompile / OursCompile);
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
  return 0;
}
