// Throughput of the system's own formatters against the C library's snprintf
// on the same inputs.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <vector>

#include <QString>

#include "base/FormatEngine.h"
#include "base/NumberFormat.h"

namespace {

// A fixed spread of values: small, 32-bit and full 64-bit.
std::vector<U64> MakeValues() {
  std::vector<U64> v;
  // The generator below is a xorshift, which would stay at zero for ever if it started there, so
  // the seed must not be zero. Being constant, it gives the same inputs in each run.
  U64 x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 1024; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Indexes 0, 1 and 2 give a value below 256, one of at most 32 bits and a full one, then the
    // pattern repeats. The masks apply only to the stored copy, so x keeps its full state.
    v.push_back(i % 3 == 0 ? (x & 0xFF) : i % 3 == 1 ? (x & 0xFFFFFFFF) : x);
  }
  return v;
}

// Built before main runs, so generating the values is not part of a timing.
const std::vector<U64> aValues = MakeValues();

// Runs Format on the values in turn, one per iteration, and counts each as an item.
template <typename F>
void OverValues(benchmark::State& State, F&& Format) {
  size_t i = 0;
  for (auto _ : State) {
    // The mask wraps the index from 1023 back to 0. It works because the table holds exactly 1024
    // values, a power of two; change both together.
    Format(aValues[i++ & 1023]);
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_FormatToBuffer_Integers(benchmark::State& State) {
  char acBuf[128];
  OverValues(State, [&](U64 v) {
    FormatToBuffer(acBuf, sizeof(acBuf), "0x%08X %d %llu %s", static_cast<U32>(v), static_cast<I32>(v), v, "sym");
    // Makes the buffer count as used, so the compiler cannot drop the formatting.
    benchmark::DoNotOptimize(acBuf);
  });
}
BENCHMARK(BM_FormatToBuffer_Integers);

void BM_Snprintf_Integers(benchmark::State& State) {
  char acBuf[128];
  OverValues(State, [&](U64 v) {
    std::snprintf(acBuf, sizeof(acBuf), "0x%08X %d %llu %s", static_cast<U32>(v), static_cast<I32>(v),
                  static_cast<unsigned long long>(v), "sym");
    benchmark::DoNotOptimize(acBuf);
  });
}
BENCHMARK(BM_Snprintf_Integers);

void BM_FormatToBuffer_Double(benchmark::State& State) {
  char acBuf[128];
  OverValues(State, [&](U64 v) {
    const double d = static_cast<double>(v) / 7.0;
    // The formatter is handed the double as its 64-bit pattern, while snprintf below takes the
    // double itself. The division is inside both timings.
    FormatToBuffer(acBuf, sizeof(acBuf), "%.3llf", std::bit_cast<U64>(d));
    benchmark::DoNotOptimize(acBuf);
  });
}
BENCHMARK(BM_FormatToBuffer_Double);

void BM_Snprintf_Double(benchmark::State& State) {
  char acBuf[128];
  OverValues(State, [&](U64 v) {
    const double d = static_cast<double>(v) / 7.0;
    std::snprintf(acBuf, sizeof(acBuf), "%.3f", d);
    benchmark::DoNotOptimize(acBuf);
  });
}
BENCHMARK(BM_Snprintf_Double);

void BM_TEXT_FormatHex(benchmark::State& State) {
  OverValues(State, [](U64 v) {
    QString s = TEXT_FormatHex(v, 8, true, false, true);
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_TEXT_FormatHex);

void BM_TEXT_FormatHex_Grouped(benchmark::State& State) {
  OverValues(State, [](U64 v) {
    QString s = TEXT_FormatHex(v, 16, false, true, true);
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_TEXT_FormatHex_Grouped);

// The same text with snprintf, alone and made into a QString as
// TEXT_FormatHex returns it.
void BM_Snprintf_Hex(benchmark::State& State) {
  char acBuf[32];
  OverValues(State, [&](U64 v) {
    // 8 is a minimum width: 255 gives 0x000000FF, and a full 64-bit value prints all 16 digits.
    // That is 19 bytes with the prefix and the terminator, within the 32.
    std::snprintf(acBuf, sizeof(acBuf), "0x%08llX", static_cast<unsigned long long>(v));
    benchmark::DoNotOptimize(acBuf);
  });
}
BENCHMARK(BM_Snprintf_Hex);

void BM_Snprintf_Hex_QString(benchmark::State& State) {
  char acBuf[32];
  OverValues(State, [&](U64 v) {
    std::snprintf(acBuf, sizeof(acBuf), "0x%08llX", static_cast<unsigned long long>(v));
    QString s = QString::fromLatin1(acBuf);
    benchmark::DoNotOptimize(s);
  });
}
BENCHMARK(BM_Snprintf_Hex_QString);

}  // namespace

BENCHMARK_MAIN();
