#pragma once
// The process's own memory figures for the benchmarks, from /proc/self.

#include <cstdlib>
#include <cstring>
#include <fstream>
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
