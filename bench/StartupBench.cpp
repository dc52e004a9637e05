// Start-up of the main window, offscreen: the whole process from its start to the first
// show (its log line) and to its exit in test mode, the construction of the main window
// up to InitComplete in this process, and one update of every action's state.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "mainwindow/MainWindow.h"
#include "target/Device.h"
#include "target/DeviceEventWorker.h"

namespace {

constexpr int RUNS = 5;

double Median(std::vector<double> a) {
  std::sort(a.begin(), a.end());
  return a.empty() ? 0.0 : a[a.size() / 2];
}

// Runs the program in test mode (it closes once its windows are wired); the times to
// the first-show log line and to the exit, in ms.
bool RunProcess(const QString& sConfigDir, double* pShownMs, double* pExitMs) {
  QProcess Process;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("XDG_CONFIG_HOME", sConfigDir + "/config");
  Env.insert("XDG_DATA_HOME", sConfigDir + "/data");
  Env.insert("QT_QPA_PLATFORM", "offscreen");
  Env.insert("TAVRO_TEST_MODE", "1");
  Process.setProcessEnvironment(Env);
  QElapsedTimer Timer;
  Timer.start();
  Process.start(TAVRO_EXECUTABLE, {"-debug"});
  QByteArray Out;
  *pShownMs = -1;
  while (Process.state() != QProcess::NotRunning || Process.bytesAvailable() > 0) {
    Process.waitForReadyRead(5);
    Out += Process.readAllStandardOutput();
    if (*pShownMs < 0 && Out.contains("Trilo software found at")) {
      *pShownMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
    }
    if (Timer.elapsed() > 60000) {
      Process.kill();
      return false;
    }
  }
  *pExitMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
  return *pShownMs >= 0 && Process.exitCode() == 0;
}

CMainWindow* g_pMain = nullptr;

void BM_UpdateActions(benchmark::State& State) {
  for (auto _ : State) {
    g_pMain->UpdateActions();
  }
}
BENCHMARK(BM_UpdateActions)->Unit(benchmark::kMicrosecond);

// The states alternate, so that every pass changes many actions.
void BM_UpdateActionsChangingState(benchmark::State& State) {
  MAINWIN_STATE a;
  MAINWIN_STATE b;
  b.IsReady = b.IsConnected = b.IsHalted = b.IsProjectOpen = b.IsModified = true;
  bool IsA = false;
  for (auto _ : State) {
    g_pMain->ApplyActionStates(IsA ? a : b);
    IsA = !IsA;
  }
}
BENCHMARK(BM_UpdateActionsChangingState)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir Dir;
  std::vector<double> aShown;
  std::vector<double> aExit;
  for (int i = 0; i < RUNS; ++i) {
    double ShownMs = 0;
    double ExitMs = 0;
    if (!RunProcess(Dir.path(), &ShownMs, &ExitMs)) {
      std::printf("StartupBench: the program did not start and close in test mode\n");
      return 1;
    }
    aShown.push_back(ShownMs);
    aExit.push_back(ExitMs);
  }
  std::printf("process start to first show (median of %d): %.1f ms\n", RUNS, Median(aShown));
  std::printf("process start to exit in test mode (median of %d): %.1f ms\n", RUNS, Median(aExit));

  qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toLocal8Bit());
  QApplication App(argc, argv);
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  QElapsedTimer Timer;
  Timer.start();
  g_pMain = CMainWindow::GetInstance();
  const double ConstructedMs = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
  QSignalSpy Init(g_pMain, &CMainWindow::InitComplete);
  g_pMain->ShowAndRun();
  if (!Init.wait(10000)) {
    std::printf("StartupBench: InitComplete did not come\n");
    return 1;
  }
  std::printf("main window construction: %.1f ms; construction to InitComplete: %.1f ms\n", ConstructedMs,
              static_cast<double>(Timer.nsecsElapsed()) / 1e6);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CMainWindow::DeleteInstance();
  CDevice::GetInstance()->StopAndWait(5000);
  return 0;
}
