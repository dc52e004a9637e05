// The emulated probe's recording rates: instructions per second recorded as
// instruction trace while the channels test program runs (the trace read out
// as it fills), and ZYM channel bytes per second from target to host while
// the program fills its up buffer as fast as it can.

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

// Each iteration runs 100 ms of wall time and reads the trace while it fills.
void BM_TraceRecording(benchmark::State& state) {
  TestElf elf;
  if (!Connect(elf) || TRILO_STRACE_Start() != 0) {
    state.SkipWithError("cannot trace on the emulated target");
    VEZOVUZE_Close();
    return;
  }
  std::vector<VZ_U32> pcs(1u << 20);
  double recorded = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    VEZOVUZE_GoEx(0, 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end) {
      const int n = TRILO_STRACE_Read(pcs.data(), static_cast<VZ_U32>(pcs.size()));
      recorded += n > 0 ? n : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    VEZOVUZE_Halt();
    const int n = TRILO_STRACE_Read(pcs.data(), static_cast<VZ_U32>(pcs.size()));
    recorded += n > 0 ? n : 0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["instructions/s"] = recorded / seconds;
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
