// Load benchmark of the program-file reader. First, side by side and in
// turns: the whole open as a user waits for it (the symbol database opens
// the file with its debug information and answers the line of a function),
// each in a process of its own, against gdb-multiarch until "info line" of
// that function answers, with the wall time and the peak resident memory of
// both. Then the reader's own load on its statistics lines.
//
// ElfLoadBench [program [function]]...   (default: the large generated
// programs and a program built like users'). TAVRO_BENCH_ROUNDS sets the
// number of turns (3). ElfLoadBench --open-only program [function] does the
// whole open once in this process and nothing else (for profilers).

#include <QString>

#include "BenchSupport.h"
#include "base/Log.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolSrcLocs.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

struct RUN_FIGURES {
  double Seconds = -1;
  double CpuSeconds = 0;  // user + system time of the child and its threads
  long PeakKb = 0;
};

double TimevalSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs fChild in a child process (it ends the process itself) and takes
// the child's wall time, when it ends with 0, and its peak resident size.
RUN_FIGURES RunChild(const std::function<void()>& fChild) {
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    fChild();
    _exit(127);
  }
  RUN_FIGURES r;
  if (pid < 0) return r;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return r;
  r.PeakKb = u.ru_maxrss;
  r.CpuSeconds = TimevalSeconds(u.ru_utime) + TimevalSeconds(u.ru_stime);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return r;
}

// The whole open: a fresh process of this program (--open-only) opens the
// program in the symbol database and answers the first line of the function,
// started the way gdb is, so that neither inherits the bench's own memory.
RUN_FIGURES TavroOpen(const std::string& path, const std::string& function) {
  return RunChild([&] {
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    execl("/proc/self/exe", "ElfLoadBench", "--open-only", path.c_str(), function.c_str(),
          static_cast<char*>(nullptr));
  });
}

// gdb-multiarch until "info line" of the function answers.
RUN_FIGURES GdbOpen(const std::string& path, const std::string& function) {
  const std::string command = "info line " + function;
  return RunChild([&] {
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    execlp("gdb-multiarch", "gdb-multiarch", "-nx", "-batch", "-ex", command.c_str(), path.c_str(),
           static_cast<char*>(nullptr));
  });
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The whole open of Tavro and of gdb in turns; prints the medians and ratios.
void CompareWithGdb(const std::string& path, const std::string& function) {
  const char* sRounds = std::getenv("TAVRO_BENCH_ROUNDS");
  const int rounds = std::max(1, sRounds ? std::atoi(sRounds) : 3);
  std::vector<double> ours, gdbs, oursMb, gdbMb, oursCpu, gdbCpu;
  for (int i = 0; i < rounds; ++i) {
    RUN_FIGURES t = TavroOpen(path, function);
    RUN_FIGURES g = GdbOpen(path, function);
    if (t.Seconds >= 0) ours.push_back(t.Seconds), oursMb.push_back(t.PeakKb / 1024.0), oursCpu.push_back(t.CpuSeconds);
    if (g.Seconds >= 0) gdbs.push_back(g.Seconds), gdbMb.push_back(g.PeakKb / 1024.0), gdbCpu.push_back(g.CpuSeconds);
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t set;
  const int usable = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : static_cast<int>(cores);
  double load[3] = {0, 0, 0};
  const int nLoad = getloadavg(load, 3);
  std::printf("whole open until 'info line %s' (%d cores, median of %d turns, load average %.1f):\n",
              function.c_str(), usable, rounds, nLoad > 0 ? load[0] : -1.0);
  if (ours.empty()) {
    std::printf("  Tavro failed to open the program\n");
    return;
  }
  const double t = Median(ours), tm = Median(oursMb), tc = Median(oursCpu);
  std::printf("  Tavro          %8.3f s  cpu %7.3f s  peak %7.1f MiB\n", t, tc, tm);
  if (gdbs.empty()) {
    std::printf("  gdb-multiarch  not available\n");
    return;
  }
  const double g = Median(gdbs), gm = Median(gdbMb), gc = Median(gdbCpu);
  std::printf("  gdb-multiarch  %8.3f s  cpu %7.3f s  peak %7.1f MiB\n", g, gc, gm);
  std::printf("  ratio          %8.2fx time %6.2fx cpu %6.2fx memory (goal <= 1x)\n", t / g, gc > 0 ? tc / gc : 0.0, tm / gm);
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
  std::printf("== %s\n", path.c_str());
  CompareWithGdb(path, function);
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

  return 0;
}

// The symbol database's step lines, printed as they come (--open-only), after the
// process's memory now and its peak so far; at the end, the largest mappings.
class CPrintingConsole : public ILogConsole {
 public:
  void PostLogText(const QString& sText, LOG_COLORS) override {
    std::printf("  | %6.1f MiB %6.1f | %s\n", CurrentRssKb() / 1024.0, PeakRssKb() / 1024.0, qPrintable(sText));
  }
};

}  // namespace

int main(int argc, char** argv) {
  int result = 0;
  if (argc > 2 && std::string(argv[1]) == "--open-only") {
    const std::string function = argc > 3 ? argv[3] : "main";
    U32 line = 0;
    CPrintingConsole console;
    if (std::getenv("TAVRO_BENCH_STEPS")) LOG_SetConsole(&console);
    const auto t0 = std::chrono::steady_clock::now();
    if (ELFWRAP_Open(QString::fromUtf8(argv[2])) == 0) {
      if (std::getenv("TAVRO_BENCH_STEPS")) std::printf("  | %6.1f MiB %6.1f | open\n", CurrentRssKb() / 1024.0, PeakRssKb() / 1024.0);
      const ELF_SYM_LIST Syms = ELFWRAP_FindSymsByName(QString::fromStdString(function), true, false, false, true, false);
      if (std::getenv("TAVRO_BENCH_STEPS")) {
        const ELFWRAP_STATE& st = ELFWRAP_State();
        std::printf("  | %6.1f MiB %6.1f | first name lookup (name index: %zu names of %zu symbols, ELF symbols: %zu of %zu)\n",
                    CurrentRssKb() / 1024.0, PeakRssKb() / 1024.0, st.SymsByName.NumKeys(), st.SymsByName.NumValues(),
                    st.ElfSymsByName.NumKeys(), st.ElfSymsByName.NumValues());
      }
      for (ELF_SYM_HANDLE h : Syms) {
        line = ELFWRAP_GetAddrSrcLoc(ELFWRAP_GetSymAddrRange(h).Start).Line;
        if (line) break;
      }
    }
    if (std::getenv("TAVRO_BENCH_STEPS")) {
      const ELFWRAP_STATE& st = ELFWRAP_State();
      std::printf("  | %6.1f MiB %6.1f | line of the function\n", CurrentRssKb() / 1024.0, PeakRssKb() / 1024.0);
      std::printf("  | table sizes: mapped %zu, line keys %zu, non-stmt %zu, stmt locs %zu, non-stmt lines %zu, "
                  "seq ends %zu, second rows %zu, elf syms %lld, dies %zu\n",
                  st.MappedAddrs().size(), st.SrcLocAddrs.NumKeys(), st.NonStmtAddrs.size(), st.StmtSrcLocs.size(),
                  st.NonStmtLineAddrs.size(), st.SeqEndAddrs.size(), st.SecondRowAddrs.size(),
                  static_cast<long long>(st.ElfSymList.size()), st.ProgramFile ? st.ProgramFile->DieInfos.Size() : 0);
    }
    if (std::getenv("TAVRO_BENCH_STEPS")) BENCH_PrintLargestMappings(stdout);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("line of %s: %u after %.1f ms, cpu %.3f s, peak %.1f MiB\n", function.c_str(), line,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                TimevalSeconds(u.ru_utime) + TimevalSeconds(u.ru_stime), u.ru_maxrss / 1024.0);
    std::fflush(stdout);
    _exit(line ? 0 : 1);
  }
  if (argc > 1) {
    for (int i = 1; i < argc; i += 2) result |= BenchProgram(argv[i], i + 1 < argc ? argv[i + 1] : "main");
    return result;
  }
#ifdef TAVRO_LARGE_PROGRAM_PATH
  for (const char* units : {"500", "4000"}) {
    std::string more = TAVRO_LARGE_PROGRAM_PATH;
    more.insert(more.rfind(".elf"), std::string("-") + units);
    if (std::ifstream(more).good()) result |= BenchProgram(more, "main");
  }
  result |= BenchProgram(TAVRO_LARGE_PROGRAM_PATH, "main");
#else
  std::printf("ElfLoadBench: no large program (configure with -DTAVRO_BUILD_LARGE_PROGRAM=ON)\n");
#endif
#ifdef TAVRO_USER_PROGRAM_PATH
  result |= BenchProgram(TAVRO_USER_PROGRAM_PATH, "main");
#endif
  return result;
}
