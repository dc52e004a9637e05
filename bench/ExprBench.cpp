// Evaluations per second of a mix of 20 typical watch expressions over the
// globals of the values test program, on a halted target whose memory is the
// program image in the process: the figure is the evaluator's own cost
// (operand resolution, operators, value reads), without probe round trips.
// Each expression is parsed once and evaluated again and again, as the data
// windows do after every halt.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QList>

#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "tests/expr/ImageTarget.h"

namespace {

const char* const s_apWatches[20] = {
    "v_int",          "v_uint",           "v_pair.first",       "v_pairs[2].second",   "v_table[1][2]",
    "*v_pint",        "v_head->pair.first", "v_head->next->shade", "v_bits.kind",       "v_bits.delta",
    "v_cell.bytes[2]", "v_nodes[1].tag[0]", "v_int + 5",          "v_uint >> 4",         "v_int < 0",
    "sizeof(v_nodes)", "&v_int",            "(char)v_int",        "v_bytes[v_bytes[5]]", "v_ullong == v_ullong2"};

void BM_WatchMix(benchmark::State& State) {
  IMAGE_SetBaseTypeQueries(true);
  CImageTarget Target;
  UNWIND_SetTarget(&Target);
  if (ELFWRAP_Open(QStringLiteral(TAVRO_TEST_PROGRAMS_DIR "/values-cm3-O2-dwarf4.elf")) != 0) {
    State.SkipWithError("the values test program does not open");
    return;
  }
  QList<CExpression> Watches;
  for (const char* p : s_apWatches) Watches.append(CExpression(QString::fromLatin1(p)));
  int Failed = 0;
  for (auto _ : State) {
    for (CExpression& e : Watches) {
      Failed += e.Evaluate() < 0;
    }
  }
  if (Failed) State.SkipWithError("an expression failed to evaluate");
  State.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * 20, benchmark::Counter::kIsRate);
  ELFWRAP_Close();
  UNWIND_SetTarget(nullptr);
  IMAGE_SetBaseTypeQueries(false);
}
BENCHMARK(BM_WatchMix)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
