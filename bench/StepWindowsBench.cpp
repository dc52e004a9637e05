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
// step alone and gdb-multiarch's "next" on QEMU are StepBench's figures.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DemoBenchSupport.h"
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

bool IsGuiIdle() {
  for (CWindow* p : g_aWindows) {
    if (auto* pView = qobject_cast<CModelViewWindow*>(p); pView && pView->GetUpdateTimer() &&
                                                           pView->GetUpdateTimer()->isActive()) {
      return false;
    }
  }
  auto* pSource = qobject_cast<CSourceWindow*>(CMainWindow::GetInstance()->GetSourceWindow());
  return Device()->IsHaltedPublished() && !Device()->IsSrcStepInProgress() &&
         Device()->FindQueuedJob(JT_ANY, nullptr) < 0 && DEVEVT_GetNumPushed() == DEVEVT_GetNumPopped() &&
         (!pSource || pSource->GetPC() == Device()->GetPC());
}

bool StartDemo(CPump& Pump) {
  ACTION_Perform(ID_FILE_OPEN, TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"));
  Device()->SetConfigParamAsync(DCP_HOST_IF, 1);
  Device()->SetConfigParamStrAsync(DCP_HOST_NAME, "");
  Device()->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  Device()->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  if (!Pump.Until([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }, 20000)) return false;
  ACTION_Perform(ID_DEBUG_START);
  return Pump.Until([] { return Device()->IsSessionStarted() && Device()->IsHaltedPublished(); }, 60000);
}

void OpenWindows() {
  CMainWindow* pMain = CMainWindow::GetInstance();
  g_aWindows = {pMain->GetSourceWindow(),
                pMain->FindWindowByName(QStringLiteral("Disassembly"), false),
                pMain->FindWindowByName(QStringLiteral("Local Data"), false),
                pMain->FindWindowByName(QStringLiteral("Call Stack"), false),
                pMain->GetRegisterWindow(0),
                pMain->GetMemoryWindow(0),
                pMain->FindWindowByName(QStringLiteral("Watched Data"), false)};
  g_aWindows.removeAll(nullptr);
  for (CWindow* p : g_aWindows) {
    if (p != pMain->GetSourceWindow()) pMain->ShowDebugWindow(p, false);
  }
  QStringList aExpr = {QStringLiteral("g_Status.Tick"),        QStringLiteral("g_Status.NumStateChanges"),
                       QStringLiteral("g_Status.LastAverage"), QStringLiteral("g_Status.LastSpread"),
                       QStringLiteral("g_Motor.State"),        QStringLiteral("g_Motor.Speed"),
                       QStringLiteral("g_Motor.TargetSpeed"),  QStringLiteral("g_Motor.Ticks"),
                       QStringLiteral("g_Motor.NumStarts"),    QStringLiteral("g_SpeedStats.NumSamples")};
  for (int i = 0; aExpr.size() < 50; ++i) aExpr << QStringLiteral("g_Status.Tick + %1").arg(i);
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

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  QApplication App(argc, argv);
  const int NumPresses = qEnvironmentVariableIntValue("TAVRO_BENCH_PRESSES") > 0
                             ? qEnvironmentVariableIntValue("TAVRO_BENCH_PRESSES")
                             : 100;
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  CPump Pump;
  Pump.For(1500);
  CProject::GetInstance()->Close();
  if (!StartDemo(Pump)) {
    std::fprintf(stderr, "StepWindowsBench: no session on the demo\n%s\n", qPrintable(pMain->GetConsoleWindow()->GetText()));
    return 1;
  }
  OpenWindows();
  Pump.Until(IsGuiIdle, 5000);
  Pump.For(500);

  std::vector<double> Ms;
  int NumLost = 0;
  Pump.LongestMs = 0;
  TimeSinglePresses(Pump, NumPresses, Ms, NumLost);
  const double LongestSingle = Pump.LongestMs;
  HELD Held;
  HoldF10(Pump, 10, Held);

  ACTION_Perform(ID_DEBUG_STOP);
  Pump.Until([] { return !Device()->IsConnected(); }, 30000);
  CMainWindow::DeleteInstance();
  pEvents.reset();

  std::printf("Demo on the emulated Cortex-M3, 7 windows open, 50 watched expressions\n");
  std::printf("  single F10, key to all windows idle on the new stop: median %.1f ms, p95 %.1f ms, max %.1f ms "
              "(%zu presses, %d without a step within 3 s; goal: median <= 60, p95 <= 80)\n",
              Percentile(Ms, 0.5), Percentile(Ms, 0.95), Percentile(Ms, 1.0), Ms.size(), NumLost);
  std::printf("  longest GUI event-loop pass during single presses: %.1f ms\n", LongestSingle);
  std::printf("  F10 held 10 s at 30/s: %d presses, %d steps posted (%d presses lost), %d presses found a step "
              "still queued, longest GUI event-loop pass %.1f ms (goals: 0 lost, none queued twice, <= 50 ms)\n",
              Held.Presses, Held.Posted, Held.Presses - Held.Posted, Held.FoundQueued, Held.LongestPassMs);
  return 0;
}
