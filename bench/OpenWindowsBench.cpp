// The open of a program in the main window, offscreen, as a user waits for it: from
// File.Open until the Functions window lists the program's functions, then until main's
// source shows in the source window after the user activates main in that list. Against
// gdb-multiarch's whole run until "info line main" answers, in turns in the same run, with
// the peak resident memory of both processes.
//
// OpenWindowsBench [program]   (default: TAVRO_LARGE_PROGRAM_PATH and its 4,000-unit
// sibling when the large program is built, else the demo). TAVRO_BENCH_ROUNDS sets the
// number of turns (3). Each open of Tavro runs in a process of its own (OpenWindowsBench
// --once program), so that no turn finds the program already read. Both sides run on the
// processors this benchmark may use (taskset pins them). With TAVRO_BENCH_STEPS set, each
// turn of Tavro (--once) also prints the program's own messages with the time since
// File.Open, the resident size and its peak, the heap's memory in use and free (which a
// freed table leaves resident), and its largest mappings before and after the open.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DemoBenchSupport.h"
#include "MainWindowBenchSupport.h"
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

QElapsedTimer& StepClock() {
  static QElapsedTimer s_Clock;
  return s_Clock;
}

QtMessageHandler& PreviousHandler() {
  static QtMessageHandler s_Handler = nullptr;
  return s_Handler;
}

// With TAVRO_BENCH_STEPS, the program's own messages with the time since File.Open.
void OnStepMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& sText) {
  const struct mallinfo2 Heap = mallinfo2();
  std::fprintf(stderr, "  | %8.1f ms %6.1f MiB %6.1f (heap in use %6.1f, free %6.1f) | %s\n",
               StepClock().isValid() ? StepClock().nsecsElapsed() / 1e6 : 0.0, BENCH_StatusKb("VmRSS:") / 1024.0,
               BENCH_StatusKb("VmHWM:") / 1024.0, Heap.uordblks / 1048576.0, Heap.fordblks / 1048576.0,
               qPrintable(sText));
  if (PreviousHandler()) PreviousHandler()(Type, Context, sText);
}

// The processor time of the calling thread (CLOCK_THREAD_CPUTIME_ID) or of the whole
// process, in ms: on a busy machine it counts the work, not the waits for a processor.
double CpuMs(clockid_t Clock) {
  timespec ts{};
  clock_gettime(Clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void BENCH_PrintSteps(const char* sWhat) {
  if (!qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS")) return;
  const struct mallinfo2 Heap = mallinfo2();
  std::fprintf(stderr, "  | %6.1f MiB %6.1f | heap in use %6.1f MiB, free %6.1f, mapped %6.1f | %s\n",
               BENCH_StatusKb("VmRSS:") / 1024.0, BENCH_StatusKb("VmHWM:") / 1024.0, Heap.uordblks / 1048576.0,
               Heap.fordblks / 1048576.0, Heap.hblkhd / 1048576.0, sWhat);
}

// The row of main in the Functions window's list, or an invalid index.
QModelIndex MainRow(CFunctionsWindow* pFuncs) { return BENCH_FunctionRow(pFuncs, QStringLiteral("main")); }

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
  BENCH_PrintSteps("window shown");
  if (qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS")) BENCH_PrintLargestMappings(stderr);

  QElapsedTimer t;
  if (qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS")) {
    PreviousHandler() = qInstallMessageHandler(OnStepMessage);
    StepClock().start();
  }
  const double GuiCpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), AllCpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  t.start();
  ACTION_Perform(ID_FILE_OPEN, sElf);
  if (!PumpUntil([&] { return MainRow(pFuncs).isValid(); }, 120000)) return 3;
  const double FuncsMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  BENCH_PrintSteps("functions listed");
  // The user activates main in the list: its source shows.
  pFuncs->OnItemActivated(MainRow(pFuncs));
  if (!PumpUntil([&] { return pSource->GetActiveFileNo() != 0 && pSource->GetActiveFile().NumLines > 0; }, 60000)) {
    return 4;
  }
  const double MainMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  const double GuiCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - GuiCpu0, AllCpuMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - AllCpu0;
  BENCH_PrintSteps("main shown");
  if (qEnvironmentVariableIsSet("TAVRO_BENCH_STEPS")) BENCH_PrintLargestMappings(stderr);
  std::printf("FUNCS_MS %f\nMAIN_MS %f\nNUM_FUNCS %d\nGUI_CPU_MS %f\nALL_CPU_MS %f\n", FuncsMs, MainMs,
              pFuncs->GetFunctionsModel()->rowCount(), GuiCpuMs, AllCpuMs);
  CMainWindow::DeleteInstance();
  BENCH_PrintSteps("main window deleted");
  pEvents.reset();
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("PEAK_KB %ld\n", Usage.ru_maxrss);
  std::fflush(stdout);
  return 0;
}

struct TURN {
  double FuncsMs = -1, MainMs = -1, ProcessMs = -1;
  double GuiCpuMs = -1, AllCpuMs = -1;  // processor time from File.Open until main's source shows
  double PeakMb = -1;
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
    if (a[0] == "PEAK_KB") r.PeakMb = a[1].toDouble() / 1024.0;
    if (a[0] == "GUI_CPU_MS") r.GuiCpuMs = a[1].toDouble();
    if (a[0] == "ALL_CPU_MS") r.AllCpuMs = a[1].toDouble();
  }
  return r;
}

// gdb-multiarch's whole run until "info line main" answers: its time in ms (-1 when it did
// not run) and its peak resident memory in MiB.
struct GDB_TURN {
  double Ms = -1;
  double PeakMb = -1;
  double CpuMs = -1;  // user and system time of the whole process
};

GDB_TURN RunGdb(const QString& sElf) {
  GDB_TURN r;
  const std::string Elf = sElf.toStdString();
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t Pid = fork();
  if (Pid == 0) {
    FILE* pNull = std::freopen("/dev/null", "w", stdout);
    (void)pNull;
    execlp("gdb-multiarch", "gdb-multiarch", "-nx", "-batch", "-ex", "info line main", Elf.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  if (Pid < 0) return r;
  int Status = 0;
  rusage Usage{};
  if (wait4(Pid, &Status, 0, &Usage) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return r;
  r.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  r.PeakMb = Usage.ru_maxrss / 1024.0;
  const auto Ms = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3; };
  r.CpuMs = Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
  return r;
}

// The turns of one program; 0 when Tavro's opens succeeded.
int BenchProgram(const QString& sSelf, const QString& sElf, int Rounds) {
  std::vector<double> Funcs, Main, Process, Peak, GuiCpu, AllCpu, Gdb, GdbPeak, GdbCpu;
  int NumFuncs = 0;
  for (int i = 0; i < Rounds; ++i) {
    const TURN r = RunTavro(sSelf, sElf);
    if (r.MainMs >= 0) {
      Funcs.push_back(r.FuncsMs);
      Main.push_back(r.MainMs);
      Process.push_back(r.ProcessMs);
      if (r.PeakMb >= 0) Peak.push_back(r.PeakMb);
      if (r.GuiCpuMs >= 0) GuiCpu.push_back(r.GuiCpuMs);
      if (r.AllCpuMs >= 0) AllCpu.push_back(r.AllCpuMs);
      NumFuncs = r.NumFuncs;
    }
    const GDB_TURN g = RunGdb(sElf);
    if (g.Ms >= 0) {
      Gdb.push_back(g.Ms);
      GdbPeak.push_back(g.PeakMb);
      GdbCpu.push_back(g.CpuMs);
    }
  }
  cpu_set_t Set;
  const int Cpus = sched_getaffinity(0, sizeof(Set), &Set) == 0 ? CPU_COUNT(&Set) : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  double Load[1] = {-1};
  getloadavg(Load, 1);
  std::printf("Open of %s in the main window (offscreen), medians of %d turns on %d processors (load average %.1f):\n",
              qPrintable(sElf), Rounds, Cpus, Load[0]);
  if (Main.empty()) {
    std::printf("  Tavro: the open failed\n");
    return 1;
  }
  std::printf("  Tavro, from File.Open: functions listed (%d rows) %.1f ms; main's source shown %.1f ms "
              "(whole process with the window's start-up %.1f ms); peak memory %.1f MiB\n",
              NumFuncs, Median(Funcs), Median(Main), Median(Process), Median(Peak));
  if (Gdb.empty()) {
    std::printf("  gdb-multiarch: did not run\n");
    return 0;
  }
  const double g = Median(Gdb), gm = Median(GdbPeak);
  std::printf("  gdb-multiarch until \"info line main\" (whole process): %.1f ms; peak memory %.1f MiB\n", g, gm);
  std::printf("  processor time (the work, without the waits of a busy machine): Tavro from File.Open %.1f ms "
              "(GUI thread %.1f ms); gdb-multiarch's whole process %.1f ms\n",
              Median(AllCpu), Median(GuiCpu), Median(GdbCpu));
  std::printf("  ratio main's source shown / gdb: %.2fx (goal <= 1.2x); peak memory / gdb: %.2fx (goal <= 1x)\n",
              Median(Main) / g, Median(Peak) / gm);
  return 0;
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
  QStringList Programs{sElf};
#ifdef TAVRO_LARGE_PROGRAM_PATH
  // The 4,000-unit sibling of the large program, when it was built.
  QString sMore = sElf;
  sMore.insert(sMore.lastIndexOf(QStringLiteral(".elf")), QStringLiteral("-4000"));
  if (QFileInfo::exists(sMore)) Programs << sMore;
#endif
  if (argc >= 2) Programs = {QString::fromLocal8Bit(argv[1])};
  const int Rounds = qEnvironmentVariableIntValue("TAVRO_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAVRO_BENCH_ROUNDS") : 3;
  int Result = 0;
  for (const QString& s : Programs) Result |= BenchProgram(QCoreApplication::applicationFilePath(), s, Rounds);
  return Result;
}
