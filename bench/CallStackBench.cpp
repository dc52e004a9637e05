// The Call Stack window on a recursion 50 calls deep, on QEMU's lm3s6965evb, timed as a
// user meets it: from the halt at the innermost call to the window's last row, with the
// parameters' names and values shown; against gdb-multiarch's "bt" (which shows the
// parameter values too) at the same stop of the same program on QEMU. Medians in ms
// of several stops; a small timing program that prints its figures.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

#include "DemoBenchSupport.h"
#include "StepTiming.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "expr/CallStack.h"
#include "gui/ProjectWizard.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "support/QemuServer.h"
#include "target/CorePluginHost.h"
#include "target/DeviceEventWorker.h"
#include "views/symbols/CallStackWindow.h"

using namespace StepTiming;
using namespace MainWindowIds;

namespace {

constexpr int kDepth = 50;
constexpr int kStops = 7;
constexpr int kLeafLine = 4;  // the line of the innermost call's stop

CDevice* Device() { return CDevice::GetInstance(); }

// The CPU time (user and system, all threads) of this process so far, in ms.
double CpuMs() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
}

// The recursion on the demo's start-up file and linker script: main calls Recurse
// kDepth times deep, the innermost call calls Leaf, again and again.
bool BuildProgram(const QString& sDir, QString& sElf) {
  const QString sC = sDir + QStringLiteral("/deep.c");
  QFile File(sC);
  if (!File.open(QIODevice::WriteOnly)) return false;
  File.write(QByteArray("volatile int g_Depth;\n"
                        "volatile int g_Sum;\n"
                        "__attribute__((noinline)) int Leaf(int n, int acc) {\n"
                        "  g_Depth = n;\n"  // kLeafLine
                        "  return acc + n;\n"
                        "}\n"
                        "__attribute__((noinline)) int Recurse(int n, int acc) {\n"
                        "  int r = n <= 1 ? Leaf(n, acc) : Recurse(n - 1, acc + n);\n"
                        "  g_Depth = n;\n"
                        "  return r;\n"
                        "}\n"
                        "int main(void) {\n"
                        "  for (;;) {\n"
                        "    g_Sum = Recurse(") +
             QByteArray::number(kDepth) +
             QByteArray(", 0);\n"
                        "  }\n"
                        "}\n"));
  File.close();
  sElf = sDir + QStringLiteral("/deep.elf");
  return BENCH_BuildDemoProgram(sC, QStringLiteral("-O0"), sElf);
}

// Debug.Start on QEMU to the halt at main, the Call Stack window shown.
bool StartOnQemu(const QString& sElf, const std::string& sQemuAddress, CCallStackWindow** ppStack) {
  ACTION_Perform(ID_FILE_OPEN, sElf);
  Device()->SetConfigParamAsync(DCP_HOST_IF, 2);
  Device()->SetConfigParamStrAsync(DCP_HOST_NAME, sQemuAddress.c_str());
  Device()->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  Device()->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  if (!PumpFast([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }, 20000)) return false;
  ACTION_Perform(ID_DEBUG_START);
  if (!PumpFast([] { return Device()->IsSessionStarted() && Device()->IsHaltedPublished(); }, 60000)) return false;
  CMainWindow* pMain = CMainWindow::GetInstance();
  CWindow* pWindow = pMain->FindWindowByName(QStringLiteral("Call Stack"), false);
  pMain->ShowDebugWindow(pWindow, false);
  *ppStack = qobject_cast<CCallStackWindow*>(pWindow);
  if (*ppStack) (*ppStack)->SetPreference(PREF_CALLSTACK_DEPTH_LIMIT, 4 * kDepth);
  return *ppStack != nullptr;
}

// Runs to the innermost call again and again (Debug.RunTo as typed into the console);
// each time from the halt to the window's last row, in wall and in CPU time.
bool TimeCallStack(CCallStackWindow* pStack, std::vector<double>& Ms, std::vector<double>& CpuMsList, int& NumRows,
                   QStringList& aShown) {
  CCallStackDataModel* m = pStack->GetCallStackModel();
  int NumUnwinds = 0;
  QObject Receiver;
  QObject::connect(CCallStack::GetInstance(), &CCallStack::UnwindComplete, &Receiver, [&] { ++NumUnwinds; });
  CStopCounter Stops;
  for (int i = 0; i < kStops; ++i) {
    const int Before = Stops.NumHalts;
    CMainWindow::GetInstance()->GetConsoleWindow()->ExecuteCommand(
        QStringLiteral("Debug.RunTo (\"deep.c:%1\");").arg(kLeafLine));
    const int UnwindsBefore = NumUnwinds;
    if (!PumpFast([&] { return Stops.NumHalts > Before && Device()->IsHaltedPublished(); }, 30000)) return false;
    const auto t0 = Clock::now();
    const double Cpu0 = CpuMs();
    const auto IsComplete = [&] {
      const int n = m->rowCount();
      return NumUnwinds > UnwindsBefore && n > kDepth &&
             m->data(m->index(n - 1, 0)).toString().startsWith(QLatin1String("Top of stack"));
    };
    if (!PumpFast(IsComplete, 30000)) return false;
    Ms.push_back(MsSince(t0));
    CpuMsList.push_back(CpuMs() - Cpu0);
    NumRows = m->rowCount();
    aShown = {m->data(m->index(0, 0)).toString(), m->data(m->index(kDepth, 0)).toString(),
              m->data(m->index(NumRows - 1, 0)).toString()};
    PumpFast([] { return false; }, 300);  // the after-halt work of the window
  }
  return true;
}

// gdb-multiarch on a fresh QEMU: the same stops, "bt" at each; median ms (wall and gdb's
// CPU time) and frames.
bool GdbBacktrace(const QString& sElf, int Port, double& Ms, double& CpuMsOut, double& Frames) {
  const auto Figures = RunGdbFigures(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
gdb.execute("load", to_string=True)
gdb.execute("set $sp = *(unsigned int*)0")
gdb.execute("set $pc = *(unsigned int*)4 & ~1")
gdb.execute("set $xpsr = 0x01000000")
gdb.execute("break deep.c:%3")
times, cpus, frames = [], [], 0
for i in range(%4):
    gdb.execute("continue", to_string=True)
    t = time.perf_counter()
    c = time.process_time()
    out = gdb.execute("bt", to_string=True)
    times.append((time.perf_counter() - t) * 1000)
    cpus.append((time.process_time() - c) * 1000)
    frames = len([l for l in out.splitlines() if l.startswith("#")])
times.sort()
cpus.sort()
print("GDB_BT_MS %f" % times[len(times) // 2])
print("GDB_BT_CPU_MS %f" % cpus[len(cpus) // 2])
print("GDB_BT_FRAMES %d" % frames)
gdb.execute("detach")
)")
                                           .arg(sElf)
                                           .arg(Port)
                                           .arg(kLeafLine)
                                           .arg(kStops)
                                           .toUtf8(),
                                       {QStringLiteral("GDB_BT_MS"), QStringLiteral("GDB_BT_CPU_MS"),
                                        QStringLiteral("GDB_BT_FRAMES")});
  if (Figures.empty()) return false;
  Ms = Figures.at(QStringLiteral("GDB_BT_MS"));
  CpuMsOut = Figures.at(QStringLiteral("GDB_BT_CPU_MS"));
  Frames = Figures.at(QStringLiteral("GDB_BT_FRAMES"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  QApplication App(argc, argv);
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) {
    std::printf("CallStackBench: QEMU is not installed\n");
    return 0;
  }
  QString sElf;
  if (!BuildProgram(Dir.path(), sElf)) {
    std::printf("CallStackBench: the program could not be built\n");
    return 1;
  }
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  PumpFast([] { return false; }, 1500);
  CProject::GetInstance()->Close();
  for (int Id : {PREF_CALLSTACK_PARAM_NAMES, PREF_CALLSTACK_PARAM_VALUES}) SYSVAR_SetValue(&SysVarTable[Id], 1, true);
  SYSVAR_SetValue(&SysVarTable[PREF_CALLSTACK_DEPTH_LIMIT], 4 * kDepth, true);

  std::vector<double> Ms;
  std::vector<double> CpuMsList;
  int NumRows = 0;
  QStringList aShown;
  bool IsOk = false;
  {
    TestSupport::CQemuServer Qemu;
    std::string sError;
    CCallStackWindow* pStack = nullptr;
    IsOk = Qemu.Start("cm3", sError) && StartOnQemu(sElf, Qemu.Address(), &pStack) && TimeCallStack(pStack, Ms, CpuMsList, NumRows, aShown);
    if (!IsOk) std::fprintf(stderr, "%s\n%s\n", sError.c_str(), qPrintable(pMain->GetConsoleWindow()->GetText()));
    ACTION_Perform(ID_DEBUG_STOP);
    PumpFast([] { return !Device()->IsConnected(); }, 30000);
    Qemu.Kill();
  }
  double GdbMs = -1;
  double GdbCpuMs = -1;
  double GdbFrames = 0;
  {
    TestSupport::CQemuServer Qemu;
    std::string sError;
    if (!Qemu.Start("cm3", sError) || !GdbBacktrace(sElf, Qemu.Port(), GdbMs, GdbCpuMs, GdbFrames)) GdbMs = -1;
  }
  Device()->SetConfigParamAsync(DCP_HOST_IF, 1);
  PumpFast([] { return Device()->FindQueuedJob(JT_ANY, nullptr) < 0; }, 10000);
  CMainWindow::DeleteInstance();
  pEvents.reset();

  std::printf("Call Stack of a recursion %d calls deep on QEMU lm3s6965evb, parameter values shown, medians of %d stops%s:\n",
              kDepth, kStops, IsOk ? "" : " (failed)");
  std::printf("  Tavro from the halt to the last row %8.2f ms wall, %8.2f ms CPU (%d rows with the top-of-stack row)\n",
              Median(Ms), Median(CpuMsList), NumRows);
  std::printf("  rows 0, %d and last: %s\n", kDepth, qPrintable(aShown.join(QStringLiteral(" | "))));
  std::printf("  gdb-multiarch bt                    %8.2f ms wall, %8.2f ms CPU (%d frames)\n", GdbMs, GdbCpuMs,
              static_cast<int>(GdbFrames));
  if (GdbMs > 0 && IsOk) {
    std::printf("  ratio to gdb: %.2f wall, %.2f CPU (goal: within 2)\n", Median(Ms) / GdbMs,
                GdbCpuMs > 0 ? Median(CpuMsList) / GdbCpuMs : 0.0);
  }
  return IsOk ? 0 : 1;
}
