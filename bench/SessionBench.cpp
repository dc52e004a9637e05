// The debug session of the main window, timed as a user meets it: Debug.Download of a
// program with 256 KiB of flash contents to QEMU's lm3s6965evb, with and without the
// read-back that fills the instruction caches, against gdb-multiarch's "load" of the
// same file on the same QEMU; and Debug.Start on the demo program from the press to
// the halt at main on the emulated target. Medians in ms; a small timing program that
// prints its figures.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

#include "DemoBenchSupport.h"
#include "StepTiming.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "expr/ExprEval.h"
#include "gui/ProjectWizard.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "support/QemuServer.h"
#include "target/CorePluginHost.h"
#include "target/DeviceEventWorker.h"

using namespace StepTiming;
using namespace MainWindowIds;

namespace {

constexpr int kDownloads = 5;
constexpr int kStarts = 10;
constexpr int kFlashKb = 256;

CDevice* Device() { return CDevice::GetInstance(); }

QString DemoDir() { return TestSupport::BinaryDir() + QStringLiteral("/examples/demo"); }

// A program as large as the LM3S6965's flash allows: the demo's start-up file and
// linker script, and a table that fills the rest of the flash.
bool BuildLargeProgram(const QString& sDir, QString& sElf) {
  const QString sC = sDir + QStringLiteral("/large.c");
  QFile File(sC);
  if (!File.open(QIODevice::WriteOnly)) return false;
  const int Words = (kFlashKb - 2) * 1024 / 4;
  QByteArray Text = "const unsigned int g_aTable[" + QByteArray::number(Words) + "] = {";
  for (int i = 0; i < Words; ++i) Text += QByteArray::number(i * 2654435761u) + "u,";
  Text += "};\nvolatile unsigned int g_Sum;\nint main(void) {\n  for (;;) {\n"
          "    for (unsigned i = 0; i < sizeof g_aTable / sizeof g_aTable[0]; ++i) g_Sum += g_aTable[i];\n  }\n}\n";
  File.write(Text);
  File.close();
  sElf = sDir + QStringLiteral("/large.elf");
  return BENCH_BuildDemoProgram(sC, QStringLiteral("-O1"), sElf);
}

bool OpenProgram(const QString& sElf) {
  ACTION_Perform(ID_FILE_OPEN, sElf);
  return ELF_GetProgramFile() != nullptr;
}

// The target as the project's Project.SetDevice, SetHostIF and SetTargetIF hand it
// to the device; the device's change of target loads the core plug-in.
bool SelectTarget(const std::string& sQemuAddress) {
  const bool IsQemu = !sQemuAddress.empty();
  Device()->SetConfigParamAsync(DCP_HOST_IF, IsQemu ? 2 : 1);
  Device()->SetConfigParamStrAsync(DCP_HOST_NAME, sQemuAddress.c_str());
  Device()->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  Device()->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  return PumpFast([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }, 20000);
}

bool WaitForDevice() {
  const U64 Posted = Device()->GetNumJobsPosted();
  return PumpFast([&] { return Device()->GetNumJobsRun() + Device()->GetNumJobsCanceled() >= Posted; }, 60000);
}

// Debug.Download on the connected target, from the press until every job it posted
// (the writes, the end of the download and any read-back) has run.
bool TimeDownloads(bool IsReadBack, std::vector<double>& Ms) {
  MAINWIN_SetDownloadReadBack(IsReadBack);
  for (int i = 0; i < kDownloads; ++i) {
    const U64 Failed = Device()->GetNumJobsFailed(JT_END_DOWNLOAD);
    const auto t0 = Clock::now();
    ACTION_Perform(ID_DEBUG_DOWNLOAD);
    if (!WaitForDevice() || Device()->GetNumJobsFailed(JT_END_DOWNLOAD) != Failed) return false;
    Ms.push_back(MsSince(t0));
    PumpFast([] { return false; }, 200);  // the after-download work of the window
  }
  return true;
}

bool Connect() {
  ACTION_Perform(ID_DEBUG_CONNECT);
  return PumpFast([] { return Device()->IsConnected() && Device()->IsHaltedPublished(); }, 30000) && WaitForDevice();
}

void Disconnect() {
  if (Device()->IsConnected()) {
    ACTION_Perform(ID_DEBUG_STOP);
    PumpFast([] { return !Device()->IsConnected(); }, 30000);
  }
}

// Debug.Start on the demo program, from the press to the halt at main.
bool TimeStarts(std::vector<double>& Ms) {
  const U64 Main = EXPR_Evaluate(QStringLiteral("main")).GetAddress();
  for (int i = 0; i < kStarts; ++i) {
    if (!PumpFast([] { return ACTION_IsEnabled(ID_DEBUG_START); }, 10000)) return false;
    const auto t0 = Clock::now();
    ACTION_Perform(ID_DEBUG_START);
    if (!PumpFast([&] { return Device()->IsSessionStarted() && Device()->IsHaltedPublished() && Device()->GetPC() == Main; },
                  30000)) {
      std::fprintf(stderr, "start %d: connected %d, halted %d, pc 0x%llx, session %d\n%s\n", i, Device()->IsConnected(),
                   Device()->IsHaltedPublished(), static_cast<unsigned long long>(Device()->GetPC()),
                   Device()->IsSessionStarted(), qPrintable(CMainWindow::GetInstance()->GetConsoleWindow()->GetText()));
      return false;
    }
    Ms.push_back(MsSince(t0));
    PumpFast([] { return false; }, 300);
    Disconnect();
  }
  return true;
}

double GdbLoadMs(const QString& sElf, int Port) {
  const QByteArray Py = QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
times = []
for i in range(%3):
    t0 = time.perf_counter()
    gdb.execute("load", to_string=True)
    times.append((time.perf_counter() - t0) * 1000.0)
times.sort()
print("GDB_LOAD_MS %f" % times[len(times) // 2])
gdb.execute("detach")
)")
                             .arg(sElf)
                             .arg(Port)
                             .arg(kDownloads)
                             .toUtf8();
  const auto Figures = RunGdbFigures(Py, {QStringLiteral("GDB_LOAD_MS")});
  return Figures.empty() ? -1.0 : Figures.begin()->second;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  QApplication App(argc, argv);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  PumpFast([] { return false; }, 1500);
  CProject::GetInstance()->Close();

  // Debug.Start on the emulated target.
  std::vector<double> Starts;
  const bool IsStartOk = OpenProgram(DemoDir() + QStringLiteral("/demo.elf")) && SelectTarget("") && TimeStarts(Starts);
  Disconnect();

  // Debug.Download to QEMU, then gdb's load on a fresh QEMU.
  QString sElf;
  std::vector<double> Plain;
  std::vector<double> ReadBack;
  double GdbMs = -1;
  bool IsQemuOk = false;
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) {
    std::printf("SessionBench: QEMU is not installed\n");
  } else if (BuildLargeProgram(Dir.path(), sElf)) {
    TestSupport::CQemuServer Qemu;
    std::string sError;
    IsQemuOk = Qemu.Start("cm3", sError) && OpenProgram(sElf) && SelectTarget(Qemu.Address()) && Connect() &&
               TimeDownloads(false, Plain) && TimeDownloads(true, ReadBack);
    Disconnect();
    Qemu.Kill();
    TestSupport::CQemuServer GdbQemu;
    if (GdbQemu.Start("cm3", sError)) GdbMs = GdbLoadMs(sElf, GdbQemu.Port());
  }
  Device()->SetConfigParamAsync(DCP_HOST_IF, 1);
  WaitForDevice();
  CMainWindow::DeleteInstance();
  pEvents.reset();

  std::printf("Debug.Start to the halt at main, demo on the emulated target: median %8.2f ms of %zu%s\n", Median(Starts),
              Starts.size(), IsStartOk ? "" : " (failed)");
  std::printf("Debug.Download of %d KiB to QEMU lm3s6965evb, medians of %d%s:\n", kFlashKb - 2, kDownloads,
              IsQemuOk ? "" : " (failed)");
  std::printf("  Tavro without read-back %8.2f ms   with read-back %8.2f ms   gdb-multiarch load %8.2f ms\n",
              Median(Plain), Median(ReadBack), GdbMs);
  if (GdbMs > 0) {
    std::printf("  ratio to gdb: %.2f without read-back, %.2f with\n", Median(Plain) / GdbMs, Median(ReadBack) / GdbMs);
  }
  return IsStartOk && IsQemuOk ? 0 : 1;
}
