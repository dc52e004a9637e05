// The emulated probe's recording rates: the emulator's speed while it
// records instruction trace (read out as it fills) against its bare speed on
// the channels test program, and ZYM channel bytes per second from target to
// host while the program fills its up buffer as fast as it can.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "tests/platform/TestElf.h"
#include "tests/platform/ProbeSession.h"

namespace {

bool Connect(TestElf& elf) {
  elf = TestElf::Load(TestSupport::ProgramPath("channels", "cm3", "O2", 5));
  return elf.ok && PROBE_Connect("LM3S6965").empty() && PROBE_Download(elf).empty();
}

// Runs the target for 100 ms of wall time, reading the trace every 5 ms
// while it fills when Read; the instructions executed and those read out.
struct RUN {
  double seconds = 0;
  double executed = 0;
  double recorded = 0;
};

void RunFor100Ms(bool Read, std::vector<VZ_U32>& pcs, RUN& run) {
  const VZ_U64 c0 = VEZOVUZE_GetCycleCount();
  const auto t0 = std::chrono::steady_clock::now();
  VEZOVUZE_GoEx(0, 1);
  const auto end = t0 + std::chrono::milliseconds(100);
  while (std::chrono::steady_clock::now() < end) {
    if (Read) {
      const int n = TRILO_STRACE_Read(pcs.data(), static_cast<VZ_U32>(pcs.size()));
      run.recorded += n > 0 ? n : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  VEZOVUZE_Halt();
  run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.executed += static_cast<double>(VEZOVUZE_GetCycleCount() - c0);
  if (Read) {
    const int n = TRILO_STRACE_Read(pcs.data(), static_cast<VZ_U32>(pcs.size()));
    run.recorded += n > 0 ? n : 0;
  }
}

// The emulator's bare speed (no recording) against its speed while it
// records the instruction trace, the trace read out as it fills: ten runs of
// 100 ms each way. The recorder's share is the part of the bare speed that
// recording costs.
void BM_TraceRecording(benchmark::State& state) {
  TestElf elf;
  if (!Connect(elf)) {
    state.SkipWithError("cannot run the emulated target");
    VEZOVUZE_Close();
    return;
  }
  std::vector<VZ_U32> pcs(1u << 20);
  RUN bare;
  RUN traced;
  for (auto _ : state) {
    RunFor100Ms(false, pcs, bare);
  }
  if (TRILO_STRACE_Start() != 0) {
    state.SkipWithError("cannot trace on the emulated target");
    VEZOVUZE_Close();
    return;
  }
  RUN warmUp;  // the ring's pages come in once
  for (int i = 0; i < 4; ++i) RunFor100Ms(true, pcs, warmUp);
  for (int i = 0; i < state.iterations(); ++i) RunFor100Ms(true, pcs, traced);
  const double bareRate = bare.executed / bare.seconds;
  const double tracedRate = traced.executed / traced.seconds;
  state.counters["bare_Minstr/s"] = bareRate / 1e6;
  state.counters["traced_Minstr/s"] = tracedRate / 1e6;
  state.counters["read_Minstr/s"] = traced.recorded / traced.seconds / 1e6;
  state.counters["recorder_share_%"] = 100.0 * (1.0 - tracedRate / bareRate);
  TRILO_STRACE_Stop(0);
  VEZOVUZE_Close();
}

// Each iteration reads the up buffer for 100 ms of wall time.
void BM_ZymTargetToHost(benchmark::State& state) {
  TestElf elf;
  if (!Connect(elf) || TRILO_ZYMERMINAL_Control(0, nullptr) != 0) {
    state.SkipWithError("cannot start ZYM on the emulated target");
    VEZOVUZE_Close();
    return;
  }
  // Past the start-up code (which clears the flag) before the flood is switched on.
  VEZOVUZE_GoEx(0, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  VEZOVUZE_Halt();
  VEZOVUZE_WriteU32(elf.Addr("g_zymFlood"), 1);
  std::vector<char> buf(200000);
  double bytes = 0;
  double seconds = 0;
  VEZOVUZE_GoEx(0, 1);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end) {
      const int n = TRILO_ZYMERMINAL_Read(0, buf.data(), static_cast<VZ_U32>(buf.size()));
      bytes += n > 0 ? n : 0;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  VEZOVUZE_Halt();
  state.counters["bytes/s"] = bytes / seconds;
  TRILO_ZYMERMINAL_Control(1, nullptr);
  VEZOVUZE_Close();
}

}  // namespace

BENCHMARK(BM_TraceRecording)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZymTargetToHost)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
