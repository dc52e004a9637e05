// The code profile of the generated program of 12,500 functions (500 compile units of 25)
// while trace streams: every 200 ms the probe's statistics of all profiled ranges come in
// (a share of the counters changed), are stored as the Code Profile window stores them,
// and the tree's figures are refreshed as its work timer does: first on the model alone
// (its refresh, without a window), then through the Code Profile window itself (shown
// offscreen, sorted by load, its work timer's whole update with the re-sort and the
// repaint). Goal: under 20 ms per refresh, one processor (run it under taskset -c N).
// Wall-clock figures over 25 refreshes.
// The program's path is the first argument, else the 500-unit program that the build
// generates with TAVRO_BUILD_LARGE_PROGRAM. CODEPROFILE_BENCH_PART=window (or model) runs
// that part alone, CODEPROFILE_BENCH_SHARE=1 (or 100) that share of running functions alone
// (for profiling one case), CODEPROFILE_BENCH_REFRESHES=N N refreshes in place of 25. Under
// callgrind, run with --instr-atstart=no: only the refreshes (statistics stored, figures
// recomputed, repaint) are measured.

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "BenchSupport.h"
#include "CodeProfileBenchSupport.h"
#include "CoreProgramBench.h"

#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileModel.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"

namespace {

int NumRefreshes() {
  const int n = qEnvironmentVariableIntValue("CODEPROFILE_BENCH_REFRESHES");
  return n > 0 ? n : 25;
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  const QString sPath = QString::fromStdString(BENCH_LargeProgramPath("CodeProfileBench", argc, argv, 1));
  if (sPath.isEmpty()) {
    return 0;
  }
  if (!BENCH_OpenWithCorePlugin("CodeProfileBench", sPath, BENCH_CORE_ID_CM3)) {
    return 1;
  }
  for (int i = 0; i < 4; ++i) EXECCNT_CreateSet(4);
  ANALYSIS_ResetCounters();
  std::printf("program: %s (load %.2f)\n", qPrintable(sPath), BENCH_LoadAverage());

  CCodeProfileDataModel Model(nullptr);
  QElapsedTimer Clock;
  Clock.start();
  Model.Rebuild(true, false);
  std::printf("%-40s %8.1f ms  (%d top-level items)\n", "profile tree built", Clock.nsecsElapsed() / 1e6,
              Model.rowCount());
  U64 NumValues = 0;
  for (const CAddrRange& r : Model.GetProfiledRanges()) NumValues += r.Size / 2;

  // Each refresh: one instruction in about 16 of the code that ran meanwhile fetched once more,
  // one range at a time; the code that ran is the first HotShare-th of the profiled code
  // (1: every function ran; 100: one function in a hundred).
  const auto Run = [&](U64 HotShare, const char* sLabel, const QAddrRanges& Ranges, const std::function<void()>& Recompute) {
    std::vector<double> aStore;
    std::vector<double> aUpdate;
    std::vector<double> aUpdateCpu;  // the process's processor time: less sensitive to the load
    // Each run starts from cleared counters: the functions that did not run keep no counts.
    ANALYSIS_ResetCounters();
    U64 Total = 0;
    for (int k = 0; k < NumRefreshes(); ++k) {
      // The probe's statistics of this refresh, made before the clock runs.
      const std::vector<std::vector<U64>> aaFetch = BENCH_ProfileStatistics(Ranges, HotShare, k, &Total);
      std::vector<std::vector<U64>> aaSkip;
      for (const auto& a : aaFetch) aaSkip.emplace_back(a.size(), 0);
      CALLGRIND_START_INSTRUMENTATION;
      Clock.restart();
      size_t Range = 0;
      for (const CAddrRange& r : Ranges) {
        const U32 n = static_cast<U32>(r.Size / 2);
        ANALYSIS_StoreInstStats(r.Start, n, Total, 0, aaFetch[Range].data(), aaSkip[Range].data());
        ++Range;
      }
      aStore.push_back(Clock.nsecsElapsed() / 1e6);
      Clock.restart();
      const double Cpu = CpuMs();
      Recompute();
      aUpdate.push_back(Clock.nsecsElapsed() / 1e6);
      aUpdateCpu.push_back(CpuMs() - Cpu);
      CALLGRIND_STOP_INSTRUMENTATION;
    }
    const auto Report = [](const QString& sWhat, std::vector<double> a) {
      std::sort(a.begin(), a.end());
      double Sum = 0;
      for (double v : a) Sum += v;
      const size_t P95 = std::min(a.size() - 1, (a.size() * 95 + 99) / 100 - 1);
      std::printf("%-58s %7.1f ms mean, %7.1f ms median, %7.1f ms p95, %7.1f ms max\n", qPrintable(sWhat),
                  Sum / a.size(), a[a.size() / 2], a[P95], a.back());
      return a[a.size() / 2];
    };
    std::vector<double> aBoth;
    for (size_t i = 0; i < aStore.size(); ++i) aBoth.push_back(aStore[i] + aUpdate[i]);
    Report(QStringLiteral("%1: statistics stored").arg(QLatin1String(sLabel)), aStore);
    Report(QStringLiteral("%1: figures recomputed").arg(QLatin1String(sLabel)), aUpdate);
    Report(QStringLiteral("%1: figures recomputed (processor time)").arg(QLatin1String(sLabel)), aUpdateCpu);
    return Report(QStringLiteral("%1: refresh (goal under 20 ms)").arg(QLatin1String(sLabel)), aBoth);
  };
  std::printf("%llu counter values in %lld profiled ranges per refresh\n", static_cast<unsigned long long>(NumValues),
              static_cast<long long>(Model.GetProfiledRanges().size()));
  const QByteArray sPart = qgetenv("CODEPROFILE_BENCH_PART");
  const QByteArray sShare = qgetenv("CODEPROFILE_BENCH_SHARE");
  const bool AllRan = sShare.isEmpty() || sShare == "1";
  const bool FewRan = sShare.isEmpty() || sShare == "100";
  // The model's refresh as the window's work timer asks for it.
  const auto OnModel = [&] { Model.RefreshStatistics(); };
  if (sPart.isEmpty() || sPart == "model") {
    if (AllRan) Run(1, "model: every function ran", Model.GetProfiledRanges(), OnModel);
    if (FewRan) Run(100, "model: one function in 100 ran", Model.GetProfiledRanges(), OnModel);
  }
  if (sPart == "model") {
    ELFWRAP_Close();
    COREHOST_Deinit();
    return 0;
  }
  const QAddrRanges Ranges = Model.GetProfiledRanges();
  Model.Clear();

  // The window as the user has it: open, sorted by load (largest first); each refresh is its
  // work timer's update followed by the repaint.
  CCodeProfileWindow Window(nullptr);
  Window.resize(1000, 700);
  Clock.restart();
  Window.show();
  App.processEvents();
  std::printf("%-40s %8.1f ms\n", "window opened (tree built)", Clock.nsecsElapsed() / 1e6);
  Window.Sort(CPCOL_LOAD, 0);
  App.processEvents();
  const auto OnWindow = [&] {
    Window.OnWorkTimerTimeout();
    App.processEvents();
  };
  if (AllRan) Run(1, "window: every function ran", Ranges, OnWindow);
  const double Typical = FewRan ? Run(100, "window: one function in 100 ran", Ranges, OnWindow) : 0.0;
  std::printf("load average after: %.2f\n", BENCH_LoadAverage());
  Window.hide();
  ELFWRAP_Close();
  COREHOST_Deinit();
  return Typical < 20.0 ? 0 : 2;
}
