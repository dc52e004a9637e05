// Call-stack unwinds per second: a 20-frame stack of the synthetic machine of
// the unwinder tests (memory and registers in the process, so the figure is
// the unwinder's own cost), unwound the way the call-stack window drives it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "FakeUnwindTarget.h"
#include "expr/CallStack.h"

namespace {

void BM_Unwind20Frames(benchmark::State& State) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  QList<int> Funcs;
  for (int i = 19; i >= 0; --i) {
    Funcs.append(i);
  }
  m.BuildStack(Funcs, 24);
  CCallStack* cs = CCallStack::GetInstance();
  bool Complete = false;
  QObject::connect(cs, &CCallStack::UnwindComplete, [&] { Complete = true; });
  for (auto _ : State) {
    Complete = false;
    cs->Unwind();
    while (!Complete) {
      cs->UnwindNextFrame();
    }
    benchmark::DoNotOptimize(cs->GetNumFrames());
  }
  if (cs->GetNumFrames() != 20) {
    State.SkipWithError("the stack did not unwind to 20 frames");
  }
  State.counters["unwinds/s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
  State.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * 20, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Unwind20Frames)->Unit(benchmark::kMicrosecond);

// The registers of the outermost frame for the register window: every
// register walks the rules of the 19 frames nearer the top.
void BM_EvalRegsOfFrame19(benchmark::State& State) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  QList<int> Funcs;
  for (int i = 19; i >= 0; --i) {
    Funcs.append(i);
  }
  m.BuildStack(Funcs, 24);
  CCallStack* cs = CCallStack::GetInstance();
  bool Complete = false;
  QObject::connect(cs, &CCallStack::UnwindComplete, [&] { Complete = true; });
  cs->Unwind();
  while (!Complete) {
    cs->UnwindNextFrame();
  }
  for (auto _ : State) {
    cs->EvalFrameRegs(19);
  }
}
BENCHMARK(BM_EvalRegsOfFrame19)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
