// Instructions per second of the emulated target, running the basic test
// program's main loop freely, without and with code breakpoints set (at
// addresses the loop never reaches), on a Cortex-M3 and an RV32 core.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "tests/platform/TestElf.h"
#include "tests/platform/ProbeSession.h"

namespace {

struct TARGET {
  const char* core;
  const char* device;
};

const TARGET s_aTargets[] = {{"cm3", "LM3S6965"}, {"rv32", "FE310-G000"}};

bool Connect(const TARGET& t, TestElf& elf) {
  elf = TestElf::Load(TestSupport::ProgramPath("basic", t.core, "O2", 5));
  return elf.ok && PROBE_Connect(t.device).empty() && PROBE_Download(elf).empty();
}

// Each iteration lets the target run 100 ms of wall time; the rate is the
// emulated instructions (cycles of the fixed clock) per second.
void BM_EmulatedInstructions(benchmark::State& state) {
  const TARGET& t = s_aTargets[state.range(0)];
  const int breakpoints = static_cast<int>(state.range(1));
  TestElf elf;
  if (!Connect(t, elf)) {
    state.SkipWithError("cannot connect to the emulated target");
    VEZOVUZE_Close();
    return;
  }
  VEZOVUZE_EnableSoftBPs(1);
  for (int i = 0; i < breakpoints; ++i) {
    TRILO_SetBPEx_64(elf.Addr("Factorial") + 2 * static_cast<VZ_U32>(i), VEZOVUZE_BP_IMP_ANY);
  }
  // Reach the endless loop of main first (the breakpoints lie in code it never calls again).
  VEZOVUZE_GoEx(0, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  VEZOVUZE_Halt();
  double instructions = 0;
  for (auto _ : state) {
    VZ_U64 start = VEZOVUZE_GetCycleCount();
    VEZOVUZE_GoEx(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    VEZOVUZE_Halt();
    instructions += static_cast<double>(VEZOVUZE_GetCycleCount() - start);
  }
  state.counters["instructions/s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(t.core) + (breakpoints ? ", " + std::to_string(breakpoints) + " breakpoint(s)" : ", no breakpoint"));
  VEZOVUZE_Close();
}

}  // namespace

BENCHMARK(BM_EmulatedInstructions)
    ->ArgsProduct({{0, 1}, {0, 1, 8}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
