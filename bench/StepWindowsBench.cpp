// Steps in the main window as a user makes them, on the demo on the emulated Cortex-M3,
// with the Source, Disassembly, Local Data, Call Stack, Registers, Memory and Watched
// Data windows open (50 watched expressions):
// 1. single F10 presses: from the key to every window on the new stop with the GUI idle
//    (the windows' update timers stopped, no device job queued, no device event
//    undelivered, the source window on the new PC); medians and 95th percentiles;
// 2. F10 held at a key repeat of 30/s: presses that found no step posted (lost), presses
//    that found a step still queued ahead of them, and the longest pass of the GUI
//    thread's event loop (the longest time the GUI was blocked).
// The windows' own refresh delays (Watched Data's 50 ms) set the floor of 1.; the device's
// step alone is StepBench's figure.
// Environment:
//   TAVRO_BENCH_ELF      another program in place of the demo, e.g. the generated large
//                        program; it runs on TAVRO_BENCH_DEVICE (default "Cortex-M3 (32 MB)",
//                        whose memory holds it), halted at TAVRO_BENCH_HALT_AT (default
//                        f_%1_6, 20 calls deep; %1 counts the halts from unit 1000), with
//                        50 of its globals watched; the steps climb out of the calls, so
//                        when the stack is less than 20 calls deep the target runs to the
//                        next halt between two presses (not timed);
//   TAVRO_BENCH_QEMU=1   the demo on QEMU lm3s6965evb, then gdb-multiarch's "next" over the
//                        same lines from main on the same QEMU as the reference;
//   TAVRO_BENCH_PRESSES  single presses (default 100); TAVRO_BENCH_GAP_MS the pause after
//                        each stop (default 150); TAVRO_BENCH_HOLD_S seconds of held F10 (10).

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DemoBenchSupport.h"
#include "MainWindowBenchSupport.h"
#include "StepTiming.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "platform/probe/ProbeApi.h"
#include "project/Project.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEventWorker.h"
#include "target/DeviceEvents.h"
#include "expr/ExprEval.h"
#include "support/QemuServer.h"
#include "views/source/SourceWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowIds;

namespace {

using Clock = std::chrono::steady_clock;

CDevice* Device() { return CDevice::GetInstance(); }

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The GUI thread's event loop, pass by pass: the longest pass is the longest time the GUI
// could not answer.
struct CPump {
  double LongestMs = 0;
  void Pass() {
    const auto t = Clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    LongestMs = std::max(LongestMs, MsSince(t));
  }
  bool Until(const std::function<bool()>& Done, int TimeoutMs) {
    const auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
      if (Clock::now() > End) return false;
      Pass();
    }
    return true;
  }
  void For(int Ms) { Until([] { return false; }, Ms); }
};

// The step jobs posted and the steps whose end the windows heard.
struct CStepCounter : CDeviceEventListener {
  void OnDeviceJobPosted(U32 Type) override {
    if (Type >= JT_STEP_INST && Type <= JT_STEP_OUT) ++Posted;
  }
  void OnDeviceStepped(U64) override { ++Stepped; }
  int Posted = 0;
  int Stepped = 0;
};

QList<CWindow*> g_aWindows;

bool IsGuiIdle() { return BENCH_IsGuiIdle(g_aWindows); }

// What the benchmark runs: the demo on the emulated LM3S6965 unless the environment
// names another program or QEMU.
struct RUN {
  QString sElf;
  QString sDevice = QStringLiteral("LM3S6965");
  QString sHaltAt;  // the functions to halt in, %1 counting the halts
  int NumHalts = 0;
  int HaltDepth = 0;  // the frames the Call Stack window lists at the first halt
  bool IsQemu = false;
  bool IsDemo = true;
  TestSupport::CQemuServer Qemu;
};

RUN g_Run;

// The texts of a modal dialog, for a clear message.
QString DialogText(QWidget* p) {
  QStringList a = {p->windowTitle()};
  for (QLabel* pLabel : p->findChildren<QLabel*>()) {
    if (!pLabel->text().isEmpty()) a << pLabel->text();
  }
  return a.join(QStringLiteral(" | "));
}

// A modal dialog that shows while the benchmark waits (e.g. "download failed") would wait
// for a user: it is closed and reported, and the wait fails.
bool CloseModal(const char* sWhen) {
  QWidget* p = QApplication::activeModalWidget();
  if (!p || !p->isVisible()) return false;
  std::fprintf(stderr, "StepWindowsBench: a dialog showed %s: %s\n", sWhen, qPrintable(DialogText(p)));
  if (auto* pDialog = qobject_cast<QDialog*>(p)) pDialog->reject();
  else p->close();
  return true;
}

bool UntilNoModal(CPump& Pump, const std::function<bool()>& Done, int TimeoutMs, const char* sWhen) {
  // The dialog runs its own event loop inside the pump's pass: a timer finds it there.
  bool Closed = false;
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] { Closed = CloseModal(sWhen) || Closed; });
  Watch.start(50);
  const bool Ok = Pump.Until([&] { return Closed || Done(); }, TimeoutMs);
  return Ok && !Closed;
}

// Runs to the next function to halt in, as a user would with a breakpoint there.
bool RunToNextHalt(CPump& Pump) {
  const QString sFunc = g_Run.sHaltAt.arg(1000 + g_Run.NumHalts++);
  const U64 Addr = EXPR_Evaluate(sFunc).GetAddress();
  if (Addr == ~0ull) {
    std::fprintf(stderr, "StepWindowsBench: %s is not in the program\n", qPrintable(sFunc));
    return false;
  }
  Device()->SetBreakpointAsync(Addr & ~1ull, BP_STATE_ON, BP_TYPE_ANY);
  if (!Pump.Until([&] { return Device()->BpListFind(Addr & ~1ull) >= 0; }, 10000)) return false;
  ACTION_Perform(ID_DEBUG_CONTINUE);
  Pump.Until([] { return !Device()->IsHaltedPublished(); }, 5000);
  if (!UntilNoModal(Pump, [] { return Device()->IsHaltedPublished(); }, 120000, "running to the halt")) return false;
  Device()->ClearBreakpointAsync(Addr & ~1ull);
  return Pump.Until([&] { return Device()->BpListFind(Addr & ~1ull) < 0; }, 10000);
}

bool StartProgram(CPump& Pump) {
  ACTION_Perform(ID_FILE_OPEN, g_Run.sElf);
  if (g_Run.IsQemu) {
    std::string sError;
    if (!g_Run.Qemu.Start("cm3", sError)) {
      std::fprintf(stderr, "StepWindowsBench: QEMU did not start: %s\n", sError.c_str());
      return false;
    }
  }
  Device()->SetConfigParamAsync(DCP_HOST_IF, g_Run.IsQemu ? 2 : 1);
  Device()->SetConfigParamStrAsync(DCP_HOST_NAME, g_Run.IsQemu ? g_Run.Qemu.Address().c_str() : "");
  Device()->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  Device()->SetConfigParamStrAsync(DCP_DEVICE_NAME, g_Run.sDevice.toUtf8().constData());
  if (!UntilNoModal(Pump, [] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }, 60000,
                    "opening the program")) {
    return false;
  }
  ACTION_Perform(ID_DEBUG_START);
  if (!UntilNoModal(Pump, [] { return Device()->IsSessionStarted() && Device()->IsHaltedPublished(); }, 120000,
                    "starting the session (the download failed?)")) {
    return false;
  }
  return g_Run.sHaltAt.isEmpty() || RunToNextHalt(Pump);
}

// The frames the Call Stack window lists.
int CallDepth() {
  auto* pView = qobject_cast<CModelViewWindow*>(CMainWindow::GetInstance()->FindWindowByName(QStringLiteral("Call Stack"), false));
  return pView && pView->GetView() && pView->GetView()->model() ? pView->GetView()->model()->rowCount() : -1;
}

void OpenWindows() {
  CMainWindow* pMain = CMainWindow::GetInstance();
  g_aWindows = BENCH_ShowDataWindows();
  QStringList aExpr = {QStringLiteral("g_Status.Tick"),        QStringLiteral("g_Status.NumStateChanges"),
                       QStringLiteral("g_Status.LastAverage"), QStringLiteral("g_Status.LastSpread"),
                       QStringLiteral("g_Motor.State"),        QStringLiteral("g_Motor.Speed"),
                       QStringLiteral("g_Motor.TargetSpeed"),  QStringLiteral("g_Motor.Ticks"),
                       QStringLiteral("g_Motor.NumStarts"),    QStringLiteral("g_SpeedStats.NumSamples")};
  for (int i = 0; aExpr.size() < 50; ++i) aExpr << QStringLiteral("g_Status.Tick + %1").arg(i);
  if (!g_Run.IsDemo) {
    // The generated program: a record member and a table entry of each of 25 units.
    aExpr.clear();
    for (int u = 0; aExpr.size() < 50; u += 40) {
      aExpr << QStringLiteral("g_rec%1.x").arg(u) << QStringLiteral("g_table%1[1]").arg(u);
    }
  }
  if (auto* pWatch = qobject_cast<CWatchWindow*>(g_aWindows.last())) pWatch->SetSymbols(aExpr);
  // The source viewer is the active code window: F10 steps by line.
  pMain->ShowDebugWindow(pMain->GetSourceWindow(), true);
}

QWidget* KeyTarget() {
  QWidget* p = QApplication::focusWidget();
  return p ? p : CMainWindow::GetInstance();
}

// 1. Single presses, each after the GUI went idle on the last stop.
bool TimeSinglePresses(CPump& Pump, int NumPresses, std::vector<double>& Ms, int& NumLost) {
  CStepCounter Steps;
  for (int i = 0; i < NumPresses; ++i) {
    const int Before = Steps.Stepped;
    const int PostedBefore = Steps.Posted;
    const auto t0 = Clock::now();
    QTest::keyClick(KeyTarget(), Qt::Key_F10);
    if (!Pump.Until([&] { return Steps.Stepped > Before && IsGuiIdle(); }, 3000)) {
      ++NumLost;
      std::fprintf(stderr, "press %d: no step within 3 s (%d step jobs posted, %s)\n", i, Steps.Posted - PostedBefore,
                   ACTION_IsEnabled(ID_STEP_OVER) ? "Step Over enabled" : "Step Over disabled");
      Pump.Until(IsGuiIdle, 3000);
      continue;
    }
    Ms.push_back(MsSince(t0));
    // The after-halt work; TAVRO_BENCH_GAP_MS=0 presses again as soon as the windows are idle.
    Pump.For(qEnvironmentVariableIsSet("TAVRO_BENCH_GAP_MS") ? qEnvironmentVariableIntValue("TAVRO_BENCH_GAP_MS") : 150);
    if (!g_Run.sHaltAt.isEmpty() && CallDepth() < g_Run.HaltDepth) {
      const double Longest = Pump.LongestMs;  // the run to the halt is not a step
      if (!RunToNextHalt(Pump)) return false;
      Pump.Until(IsGuiIdle, 5000);
      Pump.For(500);
      Pump.LongestMs = Longest;
    }
  }
  return !Ms.empty();
}

struct HELD {
  int Presses = 0;
  int Posted = 0;
  int FoundQueued = 0;  // presses that found a step job still waiting in the queue
  double LongestPassMs = 0;
};

// 2. F10 held down for Seconds at a key repeat of 30/s.
void HoldF10(CPump& Pump, int Seconds, HELD& H) {
  CStepCounter Steps;
  Pump.LongestMs = 0;
  const auto Start = Clock::now();
  QWidget* pTarget = KeyTarget();
  for (int i = 0; i < Seconds * 30; ++i) {
    Pump.Until([&] { return MsSince(Start) >= i * 1000.0 / 30; }, 1000);
    if (Device()->IsRunControlJobQueued(JT_ANY_STEP)) ++H.FoundQueued;
    QTest::keyPress(pTarget, Qt::Key_F10);
    ++H.Presses;
  }
  QTest::keyRelease(pTarget, Qt::Key_F10);
  H.LongestPassMs = Pump.LongestMs;
  Pump.Until(IsGuiIdle, 5000);
  H.Posted = Steps.Posted;
}

// gdb-multiarch's "next" on the same QEMU, from main over as many lines as the presses:
// the median in ms, or -1.
double GdbNextMs(int NumSteps) {
  const auto Figures = StepTiming::RunGdbFigures(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
gdb.execute("monitor system_reset")
gdb.execute("tbreak main")
gdb.execute("continue")
v = []
for i in range(%3):
    t = time.perf_counter()
    gdb.execute("next", to_string=True)
    v.append((time.perf_counter() - t) * 1000)
v.sort()
print("GDB_NEXT_MS %f" % v[len(v) // 2])
gdb.execute("detach")
)")
                                                     .arg(g_Run.sElf)
                                                     .arg(g_Run.Qemu.Port())
                                                     .arg(NumSteps)
                                                     .toUtf8(),
                                                 {QStringLiteral("GDB_NEXT_MS")});
  return Figures.empty() ? -1 : Figures.begin()->second;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  QApplication App(argc, argv);
  const auto EnvInt = [](const char* sName, int Default) {
    return qEnvironmentVariableIsSet(sName) ? qEnvironmentVariableIntValue(sName) : Default;
  };
  const int NumPresses = std::max(1, EnvInt("TAVRO_BENCH_PRESSES", 100));
  g_Run.sElf = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf");
  if (qEnvironmentVariableIsSet("TAVRO_BENCH_ELF")) {
    g_Run.sElf = qEnvironmentVariable("TAVRO_BENCH_ELF");
    g_Run.IsDemo = false;
    g_Run.sDevice = qEnvironmentVariable("TAVRO_BENCH_DEVICE", QStringLiteral("Cortex-M3 (32 MB)"));
    g_Run.sHaltAt = qEnvironmentVariable("TAVRO_BENCH_HALT_AT", QStringLiteral("f_%1_6"));
  } else if (EnvInt("TAVRO_BENCH_QEMU", 0) != 0) {
    g_Run.IsQemu = true;
  }
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  CPump Pump;
  Pump.For(1500);
  CProject::GetInstance()->Close();
  if (!StartProgram(Pump)) {
    std::fprintf(stderr, "StepWindowsBench: no halted session on %s (device %s)\n%s\n", qPrintable(g_Run.sElf),
                 qPrintable(g_Run.sDevice), qPrintable(pMain->GetConsoleWindow()->GetText().right(4000)));
    CMainWindow::DeleteInstance();
    return 1;
  }
  OpenWindows();
  Pump.Until(IsGuiIdle, 5000);
  Pump.For(500);
  g_Run.HaltDepth = CallDepth();

  std::vector<double> Ms;
  int NumLost = 0;
  Pump.LongestMs = 0;
  TimeSinglePresses(Pump, NumPresses, Ms, NumLost);
  const double LongestSingle = Pump.LongestMs;
  HELD Held;
  const int HoldSeconds = EnvInt("TAVRO_BENCH_HOLD_S", 10);
  if (HoldSeconds > 0) HoldF10(Pump, HoldSeconds, Held);

  ACTION_Perform(ID_DEBUG_STOP);
  Pump.Until([] { return !Device()->IsConnected(); }, 30000);
  const double GdbMs = g_Run.IsQemu ? GdbNextMs(NumPresses) : -1;
  CMainWindow::DeleteInstance();
  pEvents.reset();

  std::printf("%s on %s, 7 windows open, 50 watched expressions, %d frames in the Call Stack window at the "
              "first press",
              qPrintable(QFileInfo(g_Run.sElf).fileName()), g_Run.IsQemu ? "QEMU lm3s6965evb" : qPrintable(g_Run.sDevice),
              g_Run.HaltDepth);
  if (g_Run.NumHalts > 1) std::printf(" (run to %d halts at that depth between the presses)", g_Run.NumHalts);
  std::printf("\n");
  std::printf("  single F10, key to all windows idle on the new stop: median %.1f ms, p95 %.1f ms, max %.1f ms "
              "(%zu presses, %d without a step within 3 s; goal: median <= 60, p95 <= 80)\n",
              Percentile(Ms, 0.5), Percentile(Ms, 0.95), Percentile(Ms, 1.0), Ms.size(), NumLost);
  if (g_Run.IsQemu) {
    std::printf("  gdb-multiarch on the same QEMU, next from main over %d lines: median %.1f ms; goal for the "
                "median: <= gdb + 60 = %.1f ms%s\n",
                NumPresses, GdbMs, GdbMs + 60, GdbMs < 0 ? " (gdb did not run)" : "");
  }
  std::printf("  longest GUI event-loop pass during single presses: %.1f ms\n", LongestSingle);
  if (HoldSeconds > 0) {
    std::printf("  F10 held %d s at 30/s: %d presses, %d steps posted (%d presses lost), %d presses found a step "
                "still queued, longest GUI event-loop pass %.1f ms (goals: 0 lost, none queued twice, <= 50 ms)\n",
                HoldSeconds, Held.Presses, Held.Posted, Held.Presses - Held.Posted, Held.FoundQueued,
                Held.LongestPassMs);
  }
  return 0;
}
