// The live watch on the running emulated target: the live-watch program runs, never
// halted, while the Watched Data window holds 100 expressions, the 20 counters that the
// program advances rated 5 Hz and on screen, the 80 others unrated. Figures: updates per
// second per rated item (goal 5, at least 4), the GUI thread's CPU share (goal under 10%
// of one core) and the emulated instruction rate with the live watch against without it
// (goal at least 90%). Phases without and with the rates alternate, so that the machine's
// changing load weighs on both alike.
//
// An update counts only when the row shows a new value of its counter that is larger than
// the one it showed before and not larger than the counter's value in target memory at
// that moment: a value read from the running target, not a stale or made-up one.
//
// With --functions <program>, the Functions window's first and second Init over that
// program (the large generated one).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "TargetSession.h"
#include "expr/CTypeDesc.h"
#include "expr/DeviceUnwindTarget.h"
#include "expr/ReaderUnwindSymbols.h"
#include "expr/UnwindRegTable.h"
#include "gui/Theme.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventWorker.h"
#include "views/functions/FunctionsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace DeviceTest;

namespace {

constexpr int NUM_ROWS = 100;
constexpr int NUM_RATED = 20;
constexpr int RATE_HZ = 5;
constexpr int PHASE_MS = 3000;
constexpr int NUM_PHASE_PAIRS = 5;
constexpr int SAMPLE_MS = 10;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double LoadAverage() {
  double a[1] = {0};
  return getloadavg(a, 1) == 1 ? a[0] : -1.0;
}

// One rated row: its counter's address in target memory and what the row showed.
struct RATED_ROW {
  QPersistentModelIndex Index;
  U32 Addr = 0;
  bool HasShown = false;
  U64 LastShown = 0;
  int Updates = 0;
  int Wrong = 0;  // shown values that went back or ran ahead of target memory
};

struct PHASE_FIGURES {
  double Seconds = 0;
  double CyclesPerSecond = 0;
  double GuiCpuShare = 0;       // of one core, the sampling of this benchmark left out
  double ProcessCpuSeconds = 0;  // user + sys of the whole process
  double Load = 0;
  int Reads = 0;
  int Updates = 0;
  int Wrong = 0;
};

class CBench {
public:
  CBench(CDevice* pDevice, CWatchWindow* pWatch) : m_pDevice(pDevice), m_pWatch(pWatch) {}

  bool AddRows() {
    for (int i = 0; i < NUM_ROWS; ++i) {
      const QString sExpr =
          i < NUM_RATED ? QStringLiteral("g_aLive[%1]").arg(i) : QStringLiteral("g_aStill[%1]").arg(i - NUM_RATED);
      if (!m_pWatch->AddSymbol(sExpr)) return false;
    }
    PumpFor(300);
    const U64 Base = TARGET_FindSymbolAddr("g_aLive");
    if (Base == ~0ull || Base == 0) return false;
    for (int i = 0; i < NUM_RATED; ++i) {
      RATED_ROW r;
      r.Index = m_pWatch->GetWatchModel()->index(i, 0);
      r.Addr = static_cast<U32>(Base) + 4u * static_cast<U32>(i);
      m_aRated.push_back(r);
    }
    return true;
  }

  void SetRates(int FreqHz) {
    for (RATED_ROW& r : m_aRated) m_pWatch->SetItemRefreshRate(r.Index, FreqHz);
  }

  // Rated rows that the window counts as in view (its refresh scope).
  int RatedInView() {
    int n = 0;
    for (const QModelIndex& i : m_pWatch->GetRefreshItems(0)) {
      n += m_pWatch->GetWatchModel()->data(i, ITEM_ROLE_REFRESH_RATE).toInt() == RATE_HZ;
    }
    return n;
  }

  // Lets the target run for the phase in the application's event loop (the device events
  // come through the event worker, as in the program) and samples the rated rows.
  PHASE_FIGURES Run(int Ms) {
    // What the rows show now is the phase's starting point: values read before it do not count.
    Sample();
    for (RATED_ROW& r : m_aRated) {
      r.Updates = 0;
      r.Wrong = 0;
    }
    m_SampleCpu = 0;
    m_pWatch->GetSymbolsModel()->ResetReadCounter();
    QEventLoop Loop;
    QTimer Sampler;
    QObject::connect(&Sampler, &QTimer::timeout, [this] { Sample(); });
    Sampler.start(SAMPLE_MS);
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    PHASE_FIGURES f;
    const U64 Cycles0 = VEZOVUZE_GetCycleCount();
    const double Cpu0 = ThreadCpuSeconds();
    const double Proc0 = ProcessCpuSeconds();
    QElapsedTimer t;
    t.start();
    Loop.exec();
    f.Seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    f.CyclesPerSecond = static_cast<double>(VEZOVUZE_GetCycleCount() - Cycles0) / f.Seconds;
    f.GuiCpuShare = (ThreadCpuSeconds() - Cpu0 - m_SampleCpu) / f.Seconds;
    f.ProcessCpuSeconds = ProcessCpuSeconds() - Proc0;
    f.Load = LoadAverage();
    f.Reads = m_pWatch->GetSymbolsModel()->GetNumReadsPosted();
    for (const RATED_ROW& r : m_aRated) {
      f.Updates += r.Updates;
      f.Wrong += r.Wrong;
    }
    return f;
  }

private:
  void Sample() {
    const double Cpu0 = ThreadCpuSeconds();
    for (RATED_ROW& r : m_aRated) {
      const CSymbol* pSym = m_pWatch->GetSymbol(QModelIndex(r.Index));
      bool Ok = false;
      const U64 Shown = pSym ? pSym->GetValueUnsigned(&Ok, false) : 0;
      if (!Ok || (r.HasShown && Shown == r.LastShown)) continue;
      // The counter in target memory now; the emulated probe reads while it runs.
      VZ_U32 Now = 0;
      VZ_U8 Status = 0;
      const bool Read = VEZOVUZE_ReadMemU32(r.Addr, 1, &Now, &Status) >= 0 && Status == 0;
      const bool Right = Read && (!r.HasShown || Shown > r.LastShown) && Shown <= Now;
      if (r.HasShown) {
        r.Updates += Right;
        r.Wrong += !Right;
      }
      r.HasShown = true;
      r.LastShown = Shown;
    }
    m_SampleCpu += ThreadCpuSeconds() - Cpu0;
  }

  CDevice* m_pDevice;
  CWatchWindow* m_pWatch;
  std::vector<RATED_ROW> m_aRated;
  double m_SampleCpu = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

int FunctionsInit(const QString& sPath) {
  if (ELFWRAP_Open(sPath) != 0) {
    std::printf("LiveWatchBench: %s could not be opened\n", qPrintable(sPath));
    return 1;
  }
  CFunctionsWindow Window(nullptr);
  Window.resize(600, 500);
  Window.show();
  QCoreApplication::processEvents();
  for (int Run = 1; Run <= 2; ++Run) {
    QElapsedTimer t;
    t.start();
    const double Cpu0 = ThreadCpuSeconds();
    Window.Init();
    std::printf("Functions window Init %d: %.1f ms wall, %.1f ms CPU, %d rows, load %.1f\n", Run,
                static_cast<double>(t.nsecsElapsed()) / 1e6, (ThreadCpuSeconds() - Cpu0) * 1e3,
                Window.GetFunctionsModel()->rowCount(), LoadAverage());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  if (argc > 2 && QByteArray(argv[1]) == "--functions") return FunctionsInit(QString::fromLocal8Bit(argv[2]));
  CDeviceEventWorker Worker;
  CTargetSession Session;
  // The window exists before the connection, as the main window makes its windows.
  CWatchWindow Watch(nullptr);
  Watch.resize(700, 560);
  Watch.show();
  if (!Session.Open("livewatch", kArmTarget) || !Session.ConnectDownloadReset() ||
      !Session.RunTo(CTargetSession::Sym("main"))) {
    std::printf("LiveWatchBench: the live-watch program did not start on the emulated target\n");
    return 1;
  }
  CDevice* pDevice = Session.pDevice;
  pDevice->SetSessionStarted();
  // The program's set-up as the main window makes it: the program image, the core's base
  // types (without them the counters have no size and nothing is read) and the unwinder
  // that gives the evaluation its scope.
  CDeviceDataManager::GetInstance();
  const CORE_STATIC_INFO& Info = CORE_GetStaticInfo();
  if (CORE_InitProgramImageFromElf(Session.pFile) != 0 || CORE_ResetCoreParams(Session.pFile) != 0) {
    std::printf("LiveWatchBench: the program image could not be made\n");
    return 1;
  }
  CORE_AnalyzeProgram();
  CReaderUnwindSymbols Symbols(Session.pFile, Info.SPRegIndex, Info.PCRegIndex);
  UNWIND_UseDeviceTarget();
  CTYPE_SetBaseTypeQuery(CORE_GetBaseTypeInfo);
  UNWIND_SetSymbols(&Symbols);
  CORE_InitRegTable(50, Info.MaxUnwindRegIndex + 1);
  PumpFor(50);
  CBench Bench(pDevice, &Watch);
  if (!Bench.AddRows()) {
    std::printf("LiveWatchBench: the watched expressions could not be added\n");
    return 1;
  }
  const QElapsedTimer Wall = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const double Proc0 = ProcessCpuSeconds();
  std::printf("load average at start: %.1f\n", LoadAverage());

  Session.Rec.Clear();
  pDevice->ContinueAsync(GO_USER);
  PumpUntil([&] { return !pDevice->IsHaltedPublished(); });
  std::vector<double> aWithout, aWith, aUpdates, aGui, aGuiWithout;
  int RatedInView = 0;
  int Wrong = 0;
  for (int Pair = 0; Pair < NUM_PHASE_PAIRS; ++Pair) {
    Bench.SetRates(0);
    PumpFor(300);
    const PHASE_FIGURES Without = Bench.Run(PHASE_MS);
    Bench.SetRates(RATE_HZ);
    PumpFor(300);  // the settling tick and the first reads
    RatedInView = Bench.RatedInView();
    const PHASE_FIGURES With = Bench.Run(PHASE_MS);
    const double PerItem = With.Updates / With.Seconds / NUM_RATED;
    std::printf(
        "pair %d: without %.2f M instr/s, GUI %.1f%%, process CPU %.2f s in %.2f s, %d reads | with %.2f M instr/s, "
        "GUI %.1f%%, process CPU %.2f s in %.2f s, %d reads, %d updates (%.2f per s per rated item), %d wrong | "
        "load %.1f\n",
        Pair + 1, Without.CyclesPerSecond / 1e6, 100.0 * Without.GuiCpuShare, Without.ProcessCpuSeconds,
        Without.Seconds, Without.Reads, With.CyclesPerSecond / 1e6, 100.0 * With.GuiCpuShare, With.ProcessCpuSeconds,
        With.Seconds, With.Reads, With.Updates, PerItem, With.Wrong, With.Load);
    aWithout.push_back(Without.CyclesPerSecond);
    aWith.push_back(With.CyclesPerSecond);
    aUpdates.push_back(PerItem);
    aGui.push_back(With.GuiCpuShare);
    aGuiWithout.push_back(Without.GuiCpuShare);
    Wrong += With.Wrong + Without.Updates;  // no rate: no update may show
  }
  const bool NeverHalted = Session.Rec.Count("HaltDone") == 0 && !pDevice->IsHaltedPublished();
  pDevice->HaltAsync();
  PumpUntil([&] { return pDevice->IsHaltedPublished(); });

  std::printf("rows: %d, rated %d Hz: %d, rated rows in view: %d, target never halted: %s\n", NUM_ROWS, RATE_HZ,
              NUM_RATED, RatedInView, NeverHalted ? "yes" : "NO");
  std::printf("updates per second per rated item (median of %d): %.2f (goal 5, at least 4)\n", NUM_PHASE_PAIRS,
              Median(aUpdates));
  std::printf("shown values not read from the target (went back, ran ahead, or changed without a rate): %d\n", Wrong);
  std::printf("GUI thread CPU (median): %.1f%% of one core with the live watch, %.1f%% without (goal under 10%%)\n",
              100.0 * Median(aGui), 100.0 * Median(aGuiWithout));
  std::printf("emulated instructions (median): %.2f M/s with, %.2f M/s without: %.1f%% (goal at least 90%%)\n",
              Median(aWith) / 1e6, Median(aWithout) / 1e6, 100.0 * Median(aWith) / Median(aWithout));
  std::printf("whole run: %.1f s wall, %.1f s CPU (user+sys), load average at end %.1f\n",
              static_cast<double>(Wall.nsecsElapsed()) / 1e9, ProcessCpuSeconds() - Proc0, LoadAverage());
  CTYPE_SetBaseTypeQuery(nullptr);
  UNWIND_SetTarget(nullptr);
  UNWIND_SetSymbols(nullptr);
  CORE_FreeProgramImage();
  Session.Close();
  return 0;
}
