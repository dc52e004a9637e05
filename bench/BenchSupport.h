#pragma once
// Helpers of the benchmarks: the process's own memory figures from
// /proc/self, and one measured step.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <cctype>
#include <sys/stat.h>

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

// The process's mappings that hold 1 MiB or more, largest first, on Out: where the memory
// of an open lies (the heaps, the file image, the large tables).
inline void BENCH_PrintLargestMappings(std::FILE* Out) {
  std::ifstream Smaps("/proc/self/smaps");
  std::string sLine, sName;
  std::vector<std::pair<long, std::string>> Maps;
  while (std::getline(Smaps, sLine)) {
    if (!sLine.empty() && std::isxdigit(static_cast<unsigned char>(sLine[0])) && sLine.find('-') < 16) {
      sName = sLine;
    } else if (sLine.rfind("Rss:", 0) == 0) {
      const long Kb = std::atol(sLine.c_str() + 4);
      if (Kb >= 1024) Maps.emplace_back(Kb, sName);
    }
  }
  std::sort(Maps.rbegin(), Maps.rend());
  for (const auto& [Kb, Name] : Maps) std::fprintf(Out, "  | %7.1f MiB  %s\n", Kb / 1024.0, Name.c_str());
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

// The shortest wall-clock time of three runs of a step, in seconds.
inline double BENCH_BestOfThree(const std::function<void()>& fStep) {
  double Best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fStep();
    Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return Best;
}

// The large generated program: the path given as argument Index, else the one the build
// generated (TAVRO_LARGE_PROGRAM_PATH); empty, after a line saying how to get one, when
// neither names an existing file.
inline std::string BENCH_LargeProgramPath(const char* sBench, int argc, char** argv, int Index) {
#ifdef TAVRO_LARGE_PROGRAM_PATH
  std::string sPath = TAVRO_LARGE_PROGRAM_PATH;
#else
  std::string sPath;
#endif
  if (argc > Index) sPath = argv[Index];
  struct stat Info;
  if (sPath.empty() || stat(sPath.c_str(), &Info) != 0) {
    std::printf("%s: no large program (configure with -DTAVRO_BUILD_LARGE_PROGRAM=ON or name one)\n", sBench);
    return std::string();
  }
  return sPath;
}
