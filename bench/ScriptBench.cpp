// Statements per second of a loop-heavy project-script function run through the
// script host, as a hook or a breakpoint's script function runs.

#include <benchmark/benchmark.h>

#include <QString>

#include "commands/ScriptHost.h"
#include "commands/ScriptLexer.h"

namespace {

// The script is parsed once before the timed loop, so the benchmark measures execution alone. Each
// iteration calls Work with the range argument, and the host's own statement counter, read before
// and after the loop, gives the work done.
const char* const ProjectText =
    "void OnProjectLoad (void) {\n"
    "}\n"
    "U32 Table[64];\n"
    "int Mix(int a, int b) {\n"
    "  return (a ^ b) + 7;\n"
    "}\n"
    "int Work(int n) {\n"
    "  int i;\n"
    "  int sum;\n"
    "  i = 0;\n"
    "  sum = 0;\n"
    "  while (i < n) {\n"
    "    Table[i & 63] = Table[i & 63] + i * 3;\n"
    "    if ((i & 1) == 0) {\n"
    "      sum += Table[i & 63] >> 2;\n"
    "    } else {\n"
    "      sum -= i;\n"
    "    }\n"
    "    sum = Mix(sum, i);\n"
    "    i += 1;\n"
    "  }\n"
    "  return sum;\n"
    "}\n";

void BM_LoopHeavyProjectFunction(benchmark::State& State) {
  if (SCRIPT_ParseText(QString::fromLatin1(ProjectText)) != 0) {
    State.SkipWithError(SCRIPT_GetLastErrorText().toStdString().c_str());
    return;
  }
  const I64 Args[] = {State.range(0)};
  // Only the growth from this value counts, so statements run before the loop stay out of the
  // rate.
  const U64 StartCount = SCRIPT_GetContext()->StatementCount;
  for (auto _ : State) {
    I64 Result = 0;
    if (SCRIPT_CallFunction(QStringLiteral("Work"), 1000, 1, Args, &Result) != 0) {
      State.SkipWithError(SCRIPT_GetLastErrorText().toStdString().c_str());
      break;
    }
    benchmark::DoNotOptimize(Result);
  }
  const double Statements = double(SCRIPT_GetContext()->StatementCount - StartCount);
  // kIsRate divides by the measured time, so Statements has to be the total over the iterations,
  // not the figure of one call.
  State.counters["statements/s"] = benchmark::Counter(Statements, benchmark::Counter::kIsRate);
  SCRIPT_ParseText(QString());
}
BENCHMARK(BM_LoopHeavyProjectFunction)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
