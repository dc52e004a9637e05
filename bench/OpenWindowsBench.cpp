// The open of a program in the main window, offscreen, as a user waits for it: from
// File.Open until the Functions window lists the program's functions, then until main's
// source shows in the source window after the user activates main in that list. Against
// gdb-multiarch's whole run until "info line main" answers, in turns in the same run.
//
// OpenWindowsBench [program]   (default: TAVRO_LARGE_PROGRAM_PATH when the large program is
// built, else the demo). TAVRO_BENCH_ROUNDS sets the number of turns (3). Each open of
// Tavro runs in a process of its own (OpenWindowsBench --once program), so that no turn
// finds the program already read.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DemoBenchSupport.h"
#include "commands/ActionRegistry.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "support/TestSupport.h"
#include "target/DeviceEventWorker.h"
#include "views/functions/FunctionsWindow.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowIds;

namespace {

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The row of main in the Functions window's list, or an invalid index.
QModelIndex MainRow(CFunctionsWindow* pFuncs) {
  CFunctionsDataModel* pModel = pFuncs->GetFunctionsModel();
  for (int i = 0; i < pModel->rowCount(); ++i) {
    const QModelIndex Index = pModel->index(i, 0);
    if (pModel->data(Index).toString() == QStringLiteral("main")) return Index;
  }
  return {};
}

// One open in this process; prints "FUNCS_MS x" and "MAIN_MS y" from File.Open. 0 on success.
int OpenOnce(int argc, char** argv, const QString& sElf) {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  QApplication App(argc, argv);
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  PumpUntil([] { return false; }, 1000);
  CProject::GetInstance()->Close();
  auto* pFuncs = qobject_cast<CFunctionsWindow*>(pMain->FindWindowByName(QStringLiteral("Functions"), false));
  auto* pSource = qobject_cast<CSourceWindow*>(pMain->GetSourceWindow());
  if (!pFuncs || !pSource) return 2;
  pMain->ShowDebugWindow(pFuncs, false);
  PumpUntil([] { return false; }, 300);

  QElapsedTimer t;
  t.start();
  ACTION_Perform(ID_FILE_OPEN, sElf);
  if (!PumpUntil([&] { return MainRow(pFuncs).isValid(); }, 120000)) return 3;
  const double FuncsMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  // The user activates main in the list: its source shows.
  pFuncs->OnItemActivated(MainRow(pFuncs));
  if (!PumpUntil([&] { return pSource->GetActiveFileNo() != 0 && pSource->GetActiveFile().NumLines > 0; }, 60000)) {
    return 4;
  }
  const double MainMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  std::printf("FUNCS_MS %f\nMAIN_MS %f\nNUM_FUNCS %d\n", FuncsMs, MainMs, pFuncs->GetFunctionsModel()->rowCount());
  std::fflush(stdout);
  CMainWindow::DeleteInstance();
  pEvents.reset();
  return 0;
}

struct TURN {
  double FuncsMs = -1, MainMs = -1, ProcessMs = -1;
  int NumFuncs = 0;
};

TURN RunTavro(const QString& sSelf, const QString& sElf) {
  TURN r;
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(sSelf, {QStringLiteral("--once"), sElf});
  if (!p.waitForFinished(300000) || p.exitCode() != 0) {
    std::fprintf(stderr, "the open in the main window failed (exit %d): %s\n", p.exitCode(),
                 p.readAllStandardError().right(2000).constData());
    return r;
  }
  r.ProcessMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  for (const QByteArray& Line : p.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> a = Line.split(' ');
    if (a.size() != 2) continue;
    if (a[0] == "FUNCS_MS") r.FuncsMs = a[1].toDouble();
    if (a[0] == "MAIN_MS") r.MainMs = a[1].toDouble();
    if (a[0] == "NUM_FUNCS") r.NumFuncs = a[1].toInt();
  }
  return r;
}

// gdb-multiarch's whole run until "info line main" answers, in ms; -1 when it did not run.
double RunGdb(const QString& sElf) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("gdb-multiarch"),
          {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-ex"), QStringLiteral("info line main"), sElf});
  if (!p.waitForFinished(300000) || p.exitCode() != 0) return -1;
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "--once") return OpenOnce(argc, argv, QString::fromLocal8Bit(argv[2]));
  QCoreApplication App(argc, argv);
#ifdef TAVRO_LARGE_PROGRAM_PATH
  QString sElf = QStringLiteral(TAVRO_LARGE_PROGRAM_PATH);
#else
  QString sElf = TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf");
#endif
  if (argc >= 2) sElf = QString::fromLocal8Bit(argv[1]);
  const int Rounds = qEnvironmentVariableIntValue("TAVRO_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAVRO_BENCH_ROUNDS") : 3;
  std::vector<double> Funcs, Main, Process, Gdb;
  int NumFuncs = 0;
  for (int i = 0; i < Rounds; ++i) {
    const TURN r = RunTavro(QCoreApplication::applicationFilePath(), sElf);
    if (r.MainMs >= 0) {
      Funcs.push_back(r.FuncsMs);
      Main.push_back(r.MainMs);
      Process.push_back(r.ProcessMs);
      NumFuncs = r.NumFuncs;
    }
    if (const double g = RunGdb(sElf); g >= 0) Gdb.push_back(g);
  }
  std::printf("Open of %s in the main window (offscreen), medians of %d turns:\n", qPrintable(sElf), Rounds);
  if (Main.empty()) {
    std::printf("  Tavro: the open failed\n");
    return 1;
  }
  std::printf("  Tavro, from File.Open: functions listed (%d rows) %.1f ms; main's source shown %.1f ms "
              "(whole process with the window's start-up %.1f ms)\n",
              NumFuncs, Median(Funcs), Median(Main), Median(Process));
  if (Gdb.empty()) {
    std::printf("  gdb-multiarch: did not run\n");
    return 0;
  }
  const double g = Median(Gdb);
  std::printf("  gdb-multiarch until \"info line main\" (whole process): %.1f ms\n", g);
  std::printf("  ratio main's source shown / gdb: %.2fx (goal <= 1.2x)\n", Median(Main) / g);
  return 0;
}
