#pragma once
// Helpers of the benchmarks: the process's own memory figures from
// /proc/self, and one measured step.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

// A "kB" field of /proc/self/status ("VmRSS:", "VmHWM:"), 0 when missing.
inline long BENCH_StatusKb(const char* sField) {
  std::ifstream f("/proc/self/status");
  std::string sLine;
  const size_t n = std::strlen(sField);
  while (std::getline(f, sLine)) {
    if (sLine.compare(0, n, sField) == 0) {
      return std::atol(sLine.c_str() + n + 1);
    }
  }
  return 0;
}

// Resets the peak resident size, so that VmHWM tells the peak from here on.
inline void BENCH_ResetPeak() {
  std::ofstream Clear("/proc/self/clear_refs");
  Clear << "5";
}

// Runs one step and prints its time, rate (Millions units per second) and the
// peak memory it added; its seconds.
inline double BENCH_Measure(const char* sName, double Millions, const std::function<void()>& fStep,
                            const char* sUnit = "MB/s") {
  malloc_trim(0);
  BENCH_ResetPeak();
  const long BaseKb = BENCH_StatusKb("VmRSS:");
  const auto t0 = std::chrono::steady_clock::now();
  fStep();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long PeakKb = BENCH_StatusKb("VmHWM:");
  std::printf("%-46s %8.3f s %9.1f %-10s peak +%6.1f MiB\n", sName, s, Millions / s, sUnit, (PeakKb - BaseKb) / 1024.0);
  std::fflush(stdout);
  return s;
}
