// The Global Data window over a program with many globals (the large program generated
// with --globals, 50,000 of them): the time and the memory its list takes, the reads one
// halt posts (the goal: as many as rows are on screen) and the reads while a key
// repeats (the goal: none). Offscreen, without a target: the data manager answers from
// its caches, so what is counted is what the window asks. The program's path is the
// first argument.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTreeView>

#include <sys/resource.h>

#include <cstdio>

#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/symbols/GlobalsWindow.h"

namespace {

// The resident set of the process in KiB.
long ResidentKiB() {
  QFile File(QStringLiteral("/proc/self/status"));
  if (!File.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& Line : File.readAll().split('\n')) {
    if (Line.startsWith("VmRSS:")) return Line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

// The CPU time (user and system, all threads) of this process so far, in ms.
double CpuMs() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1e3 + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e3;
}

// The page faults of this process so far: first touches of memory, which cost far more
// than the instructions around them on some machines.
long PageFaults() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return Usage.ru_minflt + Usage.ru_majflt;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  const QString sPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (sPath.isEmpty() || !QFileInfo::exists(sPath)) {
    std::printf("DataWindowsBench: name a program, e.g. one made by tests/programs/gen_large_program.py --globals 23\n");
    return 0;
  }
  // The application makes the device and its data manager at start-up, before any window.
  CDevice::GetInstance();
  CDeviceDataManager::GetInstance();
  if (ELFWRAP_Open(sPath) != 0) {
    std::printf("DataWindowsBench: %s could not be opened\n", qPrintable(sPath));
    return 1;
  }
  std::printf("program: %s, %d globals\n", qPrintable(sPath), static_cast<int>(ELFWRAP_GetGlobalVars().size()));
  CGlobalsWindow* pWindow = CGlobalsWindow::GetInstance();
  pWindow->resize(600, 500);
  pWindow->show();
  App.processEvents();
  CSymbolsDataModel* pModel = pWindow->GetSymbolsModel();
  for (int Run = 0; Run < 3; ++Run) {
    const long Before = ResidentKiB();
    QElapsedTimer Timer;
    const double Cpu0 = CpuMs();
    const long Faults0 = PageFaults();
    Timer.start();
    pWindow->Init();
    const double Ms = Timer.nsecsElapsed() / 1e6;
    std::printf("Init %d: %d rows in %.1f ms wall, %.1f ms CPU, %ld page faults, resident set %+ld KiB\n", Run + 1,
                pModel->GetNumSymbols(), Ms, CpuMs() - Cpu0, PageFaults() - Faults0, ResidentKiB() - Before);
  }
  App.processEvents();
  // What a halt does: every row stale, the visible ones read.
  pModel->ResetReadCounter();
  pWindow->Invalidate();
  pWindow->RefreshStaleItems();
  QElapsedTimer Wait;
  Wait.start();
  while (Wait.elapsed() < 200) App.processEvents();
  const int Visible = static_cast<int>(pWindow->GetRefreshItems(0).size());
  std::printf("halt: %d reads posted, %d rows on screen (goal: equal)\n", pModel->GetNumReadsPosted(), Visible);
  // Holding Page Down: no reads while the key repeats.
  pModel->ResetReadCounter();
  CInput::GetInstance()->AutoRepeat = true;
  QScrollBar* pBar = pWindow->GetView()->verticalScrollBar();
  for (int i = 0; i < 50; ++i) {
    pBar->setValue(pBar->value() + pBar->pageStep());
    pWindow->RefreshStaleItems();
    App.processEvents();
  }
  std::printf("key repeat over 50 pages: %d reads posted (goal: none)\n", pModel->GetNumReadsPosted());
  CInput::GetInstance()->AutoRepeat = false;
  delete pWindow;
  ELFWRAP_Close();
  return 0;
}
