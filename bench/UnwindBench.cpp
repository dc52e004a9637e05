// Call-stack unwinds per second: a 20-frame stack of the synthetic machine of
// the unwinder tests (memory and registers in the process, so the figure is
// the unwinder's own cost), unwound the way the call-stack window drives it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "FakeUnwindTarget.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolRelocation.h"
#include "expr/CallStack.h"

#include <cstdlib>
#include <vector>

namespace {

// A stack of 20 functions, 24 bytes a frame, on the machine.
void Build20FrameStack(CFakeMachine& m) {
  QList<int> Funcs;
  for (int i = 19; i >= 0; --i) {
    Funcs.append(i);
  }
  m.BuildStack(Funcs, 24);
}

// Unwinds the whole stack the way the call-stack window does: a frame at a
// time until the call stack reports that it is complete.
class CUnwinder {
 public:
  explicit CUnwinder(CCallStack* cs) : m_cs(cs) {
    m_Conn = QObject::connect(cs, &CCallStack::UnwindComplete, [this] { m_Complete = true; });
  }
  ~CUnwinder() { QObject::disconnect(m_Conn); }
  CUnwinder(const CUnwinder&) = delete;
  CUnwinder& operator=(const CUnwinder&) = delete;

  void UnwindAll() {
    m_Complete = false;
    m_cs->Unwind();
    while (!m_Complete) {
      m_cs->UnwindNextFrame();
    }
  }

 private:
  CCallStack* m_cs;
  QMetaObject::Connection m_Conn;
  bool m_Complete = false;
};

void BM_Unwind20Frames(benchmark::State& State) {
  CFakeMachine m;
  CFakeMachineScope Scope(m, 50);
  Build20FrameStack(m);
  CCallStack* cs = CCallStack::GetInstance();
  CUnwinder Unwinder(cs);
  for (auto _ : State) {
    Unwinder.UnwindAll();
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
  Build20FrameStack(m);
  CCallStack* cs = CCallStack::GetInstance();
  CUnwinder(cs).UnwindAll();
  for (auto _ : State) {
    cs->EvalFrameRegs(19);
  }
}
BENCHMARK(BM_EvalRegsOfFrame19)->Unit(benchmark::kMicrosecond);

// The call frame rules of a real program as the unwinder asks for them at
// each frame: the CFA rule and 16 register rules, at the start and the
// middle of every call frame entry in turn. TAVRO_BENCH_ELF names the program
// (the large generated one, say); else a test program.
void BM_FrameRulesOfProgram(benchmark::State& State) {
  const char* env = std::getenv("TAVRO_BENCH_ELF");
  const QByteArray path = env ? QByteArray(env) : QByteArray(TAVRO_TEST_PROGRAMS_DIR "/callstack-cm3-O2-dwarf5.elf");
  ELF_FILE* f = ELF_Open(path.constData(), true);
  if (!f) {
    State.SkipWithError("the program does not open");
    return;
  }
  ELF_SetProgramFile(f);
  ELF_SetCoreRegNumbers(13, 15);
  std::vector<U64> pcs;
  for (U32 i = 0; ELF_GetFdeStartTranslated(i) != ~0ull; ++i) {
    const U64 start = ELF_GetFdeStartTranslated(i), end = ELF_GetFdeEndTranslated(i);
    pcs.push_back(start);
    pcs.push_back(start + (end - start) / 2);
  }
  size_t k = 0;
  ELF_SYM_LOC rules[16];
  for (auto _ : State) {
    const U64 pc = pcs[k];
    k = k + 1 == pcs.size() ? 0 : k + 1;
    benchmark::DoNotOptimize(ELF_GetCfiRegRules(f, pc, 16, rules));
    benchmark::DoNotOptimize(ELF_GetCfaRule(f, pc));
  }
  State.counters["lookups/s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
  State.counters["entries"] = static_cast<double>(pcs.size() / 2);
  ELF_Close(f);
}
BENCHMARK(BM_FrameRulesOfProgram)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
