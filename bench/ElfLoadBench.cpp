// Load benchmark of the program-file reader: opens the large generated
// program and a program built like users' (C++ with newlib and libstdc++)
// with their debug information and reports the load time and the peak
// memory, the time of the whole symbol-database open until the first line of
// a function is known, then times gdb-multiarch loading the same file until
// "info line" of that function answers.

#include <QString>

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolSrcLocs.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long CurrentRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}


// The reader's statistics lines, shown with the figures.
void OnReaderMessage(const ELF_MSG_RECORD* pRecord, void*) {
  if (pRecord->Flags == ELF_MSG_INFO && pRecord->Text) std::printf("  | %s\n", pRecord->Text);
}

int BenchProgram(const std::string& path, const std::string& function) {
  if (path.empty() || !std::ifstream(path).good()) {
    std::printf("ElfLoadBench: no program %s\n", path.c_str());
    return 0;
  }
  ELF_SetMessageCallback(OnReaderMessage);
  long rssBefore = CurrentRssKb();
  auto t0 = std::chrono::steady_clock::now();
  ELF_FILE* f = ELF_Open(path.c_str(), true);
  auto t1 = std::chrono::steady_clock::now();
  if (!f) {
    std::printf("ElfLoadBench: %s could not be opened\n", path.c_str());
    return 1;
  }
  long rssLoaded = CurrentRssKb();
  ELF_SetMessageCallback(nullptr);
  double loadMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  std::printf("program: %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(f->FileSize));
  std::printf("compile units: %u, functions: %u, line entries: %u\n", ELF_GetNumCompUnits(f),
              ELF_GetNumDwarfFuncs(f), static_cast<unsigned>(f->Lines.size()));
  std::printf("Tavro load time: %.1f ms\n", loadMs);
  std::printf("Tavro memory: %.1f MB held after load, peak RSS %.1f MB (%.1f MB before load)\n",
              (rssLoaded - rssBefore) / 1024.0, PeakRssKb() / 1024.0, rssBefore / 1024.0);
  auto c0 = std::chrono::steady_clock::now();
  ELF_Close(f);
  auto c1 = std::chrono::steady_clock::now();
  std::printf("Tavro close time: %.1f ms\n", std::chrono::duration<double, std::milli>(c1 - c0).count());

  // The whole open of the symbol database, until the first line of the function is known.
  auto s0 = std::chrono::steady_clock::now();
  U32 firstLine = 0;
  if (ELFWRAP_Open(QString::fromStdString(path)) == 0) {
    for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(QString::fromStdString(function), true, false, false, true, false)) {
      firstLine = ELFWRAP_GetAddrSrcLoc(ELFWRAP_GetSymAddrRange(h).Start).Line;
      if (firstLine) break;
    }
  }
  auto s1 = std::chrono::steady_clock::now();
  std::printf("Tavro symbol-database open until the line of %s (line %u): %.1f ms\n", function.c_str(), firstLine,
              std::chrono::duration<double, std::milli>(s1 - s0).count());
  ELFWRAP_Close();

  std::string cmd = "gdb-multiarch -nx -batch -ex 'info line " + function + "' '" + path + "' 2>&1";
  auto g0 = std::chrono::steady_clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  if (p) {
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p)) out += buf;
    pclose(p);
  }
  auto g1 = std::chrono::steady_clock::now();
  std::printf("gdb-multiarch load until 'info line %s': %.1f ms\n", function.c_str(),
              std::chrono::duration<double, std::milli>(g1 - g0).count());
  std::printf("gdb answered: %s\n", out.empty() ? "(nothing)\n" : out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return BenchProgram(argv[1], argc > 2 ? argv[2] : "main");
  int result = 0;
#ifdef TAVRO_LARGE_PROGRAM_PATH
  result |= BenchProgram(TAVRO_LARGE_PROGRAM_PATH, "f_1000_12");
#else
  std::printf("ElfLoadBench: no large program (configure with -DTAVRO_BUILD_LARGE_PROGRAM=ON)\n");
#endif
#ifdef TAVRO_USER_PROGRAM_PATH
  result |= BenchProgram(TAVRO_USER_PROGRAM_PATH, "main");
#endif
  return result;
}
