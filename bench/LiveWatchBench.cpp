// The live watch on the running emulated target: the basic program runs, never halted,
// while the Watched Data window holds 100 expressions, 20 of them rated 5 Hz and on
// screen. Figures: updates per second per rated item (goal 5, at least 4), the GUI
// thread's CPU share (goal under 10% of one core) and the emulated instruction rate with
// the live watch against without it (goal at least 90%). With --functions <program>, the
// Functions window's first and second Init over that program (the large generated one).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

#include "TargetSession.h"
#include "gui/Theme.h"
#include "target/DeviceEventWorker.h"
#include "views/functions/FunctionsWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace DeviceTest;

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs the event loop (the device events come through the event worker) for a while.
void RunFor(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

struct RUN_FIGURES {
  double Seconds = 0;
  double CyclesPerSecond = 0;
  double GuiCpuShare = 0;
};

RUN_FIGURES Measure(int Ms) {
  RUN_FIGURES f;
  const U64 Cycles0 = VEZOVUZE_GetCycleCount();
  const double Cpu0 = ThreadCpuSeconds();
  QElapsedTimer t;
  t.start();
  RunFor(Ms);
  f.Seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
  f.CyclesPerSecond = static_cast<double>(VEZOVUZE_GetCycleCount() - Cycles0) / f.Seconds;
  f.GuiCpuShare = (ThreadCpuSeconds() - Cpu0) / f.Seconds;
  return f;
}

const char* const aRated[] = {"g_counter",      "g_result",       "g_int",          "g_uint",
                              "g_short",        "g_ushort",       "g_char",         "g_uchar",
                              "g_long",         "g_ulong",        "g_llong",        "g_color",
                              "g_matrix[0][0]", "g_matrix[0][1]", "g_matrix[1][2]", "g_points[0].x",
                              "g_points[1].y",  "g_point.x",      "g_word.u32",     "g_int32"};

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
    Window.Init();
    std::printf("Functions window Init %d: %.1f ms, %d rows\n", Run, static_cast<double>(t.nsecsElapsed()) / 1e6,
                Window.GetFunctionsModel()->rowCount());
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
  if (!Session.Open("basic", kArmTarget) || !Session.ConnectDownloadReset() ||
      !Session.RunTo(CTargetSession::Sym("main"))) {
    std::printf("LiveWatchBench: the basic program did not start on the emulated target\n");
    return 1;
  }
  CDevice* pDevice = Session.pDevice;
  pDevice->SetSessionStarted();
  constexpr int RUN_MS = 5000;

  // Without the live watch.
  pDevice->ContinueAsync(GO_USER);
  PumpUntil([&] { return !pDevice->IsHaltedPublished(); });
  const RUN_FIGURES Without = Measure(RUN_MS);
  pDevice->HaltAsync();
  PumpUntil([&] { return pDevice->IsHaltedPublished(); });

  // With it: 100 rows, the first 20 rated 5 Hz and on screen.
  CWatchWindow Watch(nullptr);
  Watch.resize(700, 560);
  Watch.show();
  PumpFor(50);
  Watch.UpdateBmaState();
  for (int i = 0; i < 100; ++i) {
    Watch.AddSymbol(i < 20 ? QLatin1String(aRated[i]) : QStringLiteral("g_bytes[%1]").arg(i % 8));
  }
  PumpFor(300);
  for (int i = 0; i < 20; ++i) Watch.SetItemRefreshRate(Watch.GetWatchModel()->index(i, 0), 5);
  int Rated = 0;
  for (const QModelIndex& i : Watch.GetRefreshItems(0)) {
    Rated += Watch.GetWatchModel()->data(i, ITEM_ROLE_REFRESH_RATE).toInt() == 5;
  }
  pDevice->ContinueAsync(GO_USER);
  PumpUntil([&] { return !pDevice->IsHaltedPublished(); });
  RunFor(300);  // the settling tick and the first reads
  Watch.GetSymbolsModel()->ResetReadCounter();
  const RUN_FIGURES With = Measure(RUN_MS);
  const int Reads = Watch.GetSymbolsModel()->GetNumReadsPosted();
  pDevice->HaltAsync();
  PumpUntil([&] { return pDevice->IsHaltedPublished(); });

  std::printf("rows: 100, rated 5 Hz on screen: %d, rows on screen: %d\n", Rated,
              static_cast<int>(Watch.GetRefreshItems(0).size()));
  std::printf("updates per second per rated item: %.2f (goal 5, at least 4)\n",
              Rated ? Reads / With.Seconds / Rated : 0.0);
  std::printf("GUI thread CPU: %.1f%% of one core with the live watch, %.1f%% without (goal under 10%%)\n",
              100.0 * With.GuiCpuShare, 100.0 * Without.GuiCpuShare);
  std::printf("emulated instructions: %.2f M/s with, %.2f M/s without: %.1f%% (goal at least 90%%)\n",
              With.CyclesPerSecond / 1e6, Without.CyclesPerSecond / 1e6,
              100.0 * With.CyclesPerSecond / Without.CyclesPerSecond);
  Session.Close();
  return 0;
}
