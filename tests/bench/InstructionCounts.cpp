// A guard against slowdowns that does not depend on the machine's load: the instructions
// that everyday actions take, counted by valgrind's callgrind, against the figures that
// InstructionCounts.txt beside this file keeps.
//
//   instruction_counts --check     runs every action under callgrind and fails (exit 1)
//                                  when a count grows past twice its figure
//   instruction_counts --measure   the same, printing the counts in the file's form, to
//                                  refresh its figures after a change that makes an action
//                                  cheaper (or, with reason, dearer)
//   instruction_counts --actions GROUP   runs one group of actions in this process (what
//                                  --check starts under callgrind)
//
// The actions:
// - profile refresh (every function ran / one in 100 ran): the Code Profile window open
//   offscreen on the generated program of 100 compile units (2,500 functions, the same
//   paths as the benchmark's 500 units at a fifth of the time), sorted by load; one
//   refresh: the probe's statistics stored, the window's work timer's update, the repaint.
// - program open: File.Open of that program in the main window until its Functions window
//   lists main and, main activated there, its source shows.
// - F10: one Step Over on the demo on the emulated Cortex-M3, with the Source, Disassembly,
//   Local Data, Call Stack, Registers, Memory and Watched Data windows open, from the key
//   until every window is idle on the new stop.
// Only the actions are counted (--instr-atstart=no and client requests around them); the
// waits for the windows block in the event loop without counting passes of their own.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include "CodeProfileBenchSupport.h"
#include "CoreProgramBench.h"
#include "DemoBenchSupport.h"
#include "MainWindowBenchSupport.h"
#include "app/ProgramWiring.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "gui/ModelViewWindow.h"
#include "gui/Theme.h"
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
#include "views/functions/FunctionsWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileModel.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/profile/CounterQueries.h"
#include "views/source/SourceWindow.h"
#include "views/symbols/WatchWindow.h"

using namespace MainWindowIds;

namespace {

// Counts the instructions of one action: the dump that follows it is named after it.
void Count(const char* sAction, const std::function<bool()>& fAction, bool* pOk) {
  CALLGRIND_ZERO_STATS;
  CALLGRIND_START_INSTRUMENTATION;
  const bool Ok = fAction();
  CALLGRIND_STOP_INSTRUMENTATION;
  CALLGRIND_DUMP_STATS_AT(sAction);
  if (!Ok) {
    std::fprintf(stderr, "instruction_counts: %s did not complete\n", sAction);
    *pOk = false;
  }
}

// Lets the event loop run until Done holds, blocking while nothing happens.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  QDeadlineTimer Deadline(TimeoutMs);
  QTimer Tick;  // wakes the loop where nothing else would
  Tick.start(20);
  while (!Done()) {
    if (Deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

QString GeneratedProgram() { return QStringLiteral(TAVRO_GUARD_PROGRAM); }

// ---------------------------------------------------------------------------------------
// The Code Profile's refresh

int ProfileActions() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char sName[] = "instruction_counts";
  char* argv[] = {sName, nullptr};
  QApplication App(argc, argv);
  GUI_Init();
  if (!BENCH_OpenWithCorePlugin("instruction_counts", GeneratedProgram(), BENCH_CORE_ID_CM3)) return 2;
  for (int i = 0; i < 4; ++i) EXECCNT_CreateSet(4);
  ANALYSIS_ResetCounters();
  bool Ok = true;
  {
    CCodeProfileWindow Window(nullptr);
    Window.resize(1000, 700);
    Window.show();
    App.processEvents();
    Window.Sort(CPCOL_LOAD, 0);
    App.processEvents();
    const QAddrRanges Ranges = Window.GetCodeProfileModel()->GetProfiledRanges();
    U64 Total = 0;
    int Round = 0;
    // One refresh as the benchmark makes it, its statistics made before it is counted.
    const auto Refresh = [&](U64 HotShare) {
      const std::vector<std::vector<U64>> aaFetch = BENCH_ProfileStatistics(Ranges, HotShare, Round++, &Total);
      std::vector<std::vector<U64>> aaSkip;
      for (const auto& a : aaFetch) aaSkip.emplace_back(a.size(), 0);
      return [&, aaFetch, aaSkip] {
        for (size_t k = 0; k < aaFetch.size(); ++k) {
          ANALYSIS_StoreInstStats(Ranges[static_cast<qsizetype>(k)].Start, static_cast<U32>(aaFetch[k].size()), Total,
                                  0, aaFetch[k].data(), aaSkip[k].data());
        }
        Window.OnWorkTimerTimeout();
        App.processEvents();
        return true;
      };
    };
    // Each kind of refresh once before it is counted: the refresh of a running trace.
    Refresh(1)();
    Count("profile refresh, every function ran", Refresh(1), &Ok);
    Refresh(100)();
    Count("profile refresh, one function in 100 ran", Refresh(100), &Ok);
    Window.hide();
  }
  ELFWRAP_Close();
  COREHOST_Deinit();
  return Ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// The main window: the program open and F10

CDevice* Device() { return CDevice::GetInstance(); }

struct CStepCounter : CDeviceEventListener {
  void OnDeviceStepped(U64) override { ++Stepped; }
  int Stepped = 0;
};

QList<CWindow*> g_aWindows;

bool IsGuiIdle() { return BENCH_IsGuiIdle(g_aWindows); }

QModelIndex MainRow(CFunctionsWindow* pFuncs) { return BENCH_FunctionRow(pFuncs, QStringLiteral("main")); }

bool OpenProgram(CFunctionsWindow* pFuncs, CSourceWindow* pSource) {
  ACTION_Perform(ID_FILE_OPEN, GeneratedProgram());
  if (!WaitFor([&] { return MainRow(pFuncs).isValid(); }, 600000)) return false;
  pFuncs->OnItemActivated(MainRow(pFuncs));
  return WaitFor([&] { return pSource->GetActiveFileNo() != 0 && pSource->GetActiveFile().NumLines > 0; }, 600000);
}

// The demo halted at main on the emulated LM3S6965, the data windows open.
bool StartDemo() {
  ACTION_Perform(ID_FILE_OPEN, TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"));
  Device()->SetConfigParamAsync(DCP_HOST_IF, 1);
  Device()->SetConfigParamStrAsync(DCP_HOST_NAME, "");
  Device()->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
  Device()->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
  if (!WaitFor([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); }, 600000)) return false;
  ACTION_Perform(ID_DEBUG_START);
  if (!WaitFor([] { return Device()->IsSessionStarted() && Device()->IsHaltedPublished(); }, 600000)) return false;
  CMainWindow* pMain = CMainWindow::GetInstance();
  g_aWindows = BENCH_ShowDataWindows();
  QStringList aExpr = {QStringLiteral("g_Status.Tick"), QStringLiteral("g_Motor.State"), QStringLiteral("g_Motor.Speed"),
                       QStringLiteral("g_Motor.Ticks"), QStringLiteral("g_SpeedStats.NumSamples")};
  if (auto* pWatch = qobject_cast<CWatchWindow*>(g_aWindows.last())) pWatch->SetSymbols(aExpr);
  pMain->ShowDebugWindow(pMain->GetSourceWindow(), true);
  return WaitFor(IsGuiIdle, 600000);
}

bool StepOver() {
  static CStepCounter s_Steps;
  const int Before = s_Steps.Stepped;
  QWidget* pTarget = QApplication::focusWidget() ? QApplication::focusWidget() : CMainWindow::GetInstance();
  QTest::keyClick(pTarget, Qt::Key_F10);
  return WaitFor([&] { return s_Steps.Stepped > Before && IsGuiIdle(); }, 600000);
}

int WindowActions() {
  QTemporaryDir Dir;
  BENCH_UseOffscreenSettings(Dir);
  int argc = 1;
  char sName[] = "instruction_counts";
  char* argv[] = {sName, nullptr};
  QApplication App(argc, argv);
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  APP_WireProgram();
  auto pEvents = std::make_unique<CDeviceEventWorker>();
  CMainWindow* pMain = CMainWindow::GetInstance();
  SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, true);
  BENCH_DeclineWizard();
  pMain->ShowAndRun();
  QTest::qWait(1000);
  CProject::GetInstance()->Close();
  auto* pFuncs = qobject_cast<CFunctionsWindow*>(pMain->FindWindowByName(QStringLiteral("Functions"), false));
  auto* pSource = qobject_cast<CSourceWindow*>(pMain->GetSourceWindow());
  if (!pFuncs || !pSource) return 2;
  pMain->ShowDebugWindow(pFuncs, false);
  QTest::qWait(300);
  bool Ok = true;
  Count("program open", [&] { return OpenProgram(pFuncs, pSource); }, &Ok);
  if (!StartDemo()) {
    std::fprintf(stderr, "instruction_counts: no halted session on the demo\n%s\n",
                 qPrintable(pMain->GetConsoleWindow()->GetText().right(4000)));
    Ok = false;
  } else {
    // One step before the one counted: what the first stop of a session reads once.
    StepOver();
    QTest::qWait(200);
    Count("F10 with the data windows open", StepOver, &Ok);
    ACTION_Perform(ID_DEBUG_STOP);
    WaitFor([] { return !Device()->IsConnected(); }, 600000);
  }
  CMainWindow::DeleteInstance();
  pEvents.reset();
  return Ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// The guard

// The figures kept: "<count> <action>" lines; "#" starts a comment.
std::map<std::string, U64> ReadFigures(const QString& sPath, QString* psError) {
  std::map<std::string, U64> Figures;
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *psError = QStringLiteral("cannot read %1").arg(sPath);
    return Figures;
  }
  static const QRegularExpression s_Line(QStringLiteral("^\\s*([0-9]+)\\s+(\\S.*\\S)\\s*$"));
  for (const QString& sLine : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (sLine.trimmed().isEmpty() || sLine.trimmed().startsWith(QLatin1Char('#'))) continue;
    const QRegularExpressionMatch m = s_Line.match(sLine);
    if (!m.hasMatch()) {
      *psError = QStringLiteral("%1: not a figure: %2").arg(sPath, sLine);
      continue;
    }
    Figures[m.captured(2).toStdString()] = m.captured(1).toULongLong();
  }
  return Figures;
}

// Runs a group of actions under callgrind; the count of each action by name.
bool CountGroup(const QString& sSelf, const QString& sGroup, std::map<std::string, U64>* pCounts) {
  QTemporaryDir Dir;
  const QString sOut = Dir.path() + QStringLiteral("/callgrind.out");
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("valgrind"), {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                                       QStringLiteral("--callgrind-out-file=") + sOut, sSelf,
                                       QStringLiteral("--actions"), sGroup});
  if (!p.waitForStarted(60000)) {
    std::fprintf(stderr, "instruction_counts: valgrind did not start\n");
    return false;
  }
  p.waitForFinished(-1);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "instruction_counts: the %s actions failed under callgrind (exit %d):\n%s\n",
                 qPrintable(sGroup), p.exitCode(), p.readAll().right(6000).constData());
    return false;
  }
  // One file per dump: its trigger names the action, its totals line the count.
  static const QRegularExpression s_Trigger(QStringLiteral("^desc: Trigger: Client Request: (.*)$"),
                                            QRegularExpression::MultilineOption);
  static const QRegularExpression s_Totals(QStringLiteral("^totals: ([0-9]+)"),
                                           QRegularExpression::MultilineOption);
  for (const QString& sName : QDir(Dir.path()).entryList({QStringLiteral("callgrind.out*")}, QDir::Files)) {
    QFile f(Dir.path() + QLatin1Char('/') + sName);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString sText = QString::fromUtf8(f.readAll());
    const QRegularExpressionMatch Trigger = s_Trigger.match(sText);
    const QRegularExpressionMatch Totals = s_Totals.match(sText);
    if (Trigger.hasMatch() && Totals.hasMatch()) {
      (*pCounts)[Trigger.captured(1).trimmed().toStdString()] = Totals.captured(1).toULongLong();
    }
  }
  return true;
}

int Guard(const QString& sSelf, bool Measure) {
  QString sError;
  const std::map<std::string, U64> Figures = ReadFigures(QStringLiteral(TAVRO_GUARD_FIGURES), &sError);
  if (!sError.isEmpty() && !Measure) {
    std::fprintf(stderr, "instruction_counts: %s\n", qPrintable(sError));
    return 1;
  }
  std::map<std::string, U64> Counts;
  bool Ok = true;
  for (const QString& sGroup : {QStringLiteral("profile"), QStringLiteral("window")}) {
    Ok = CountGroup(sSelf, sGroup, &Counts) && Ok;
  }
  if (Measure) {
    for (const auto& c : Counts) std::printf("%llu %s\n", static_cast<unsigned long long>(c.second), c.first.c_str());
    return Ok ? 0 : 1;
  }
  int Passed = 0;
  int Failed = 0;
  for (const auto& f : Figures) {
    const auto It = Counts.find(f.first);
    if (It == Counts.end()) {
      std::printf("%s: not counted\n", f.first.c_str());
      ++Failed;
      continue;
    }
    const double Ratio = f.second ? static_cast<double>(It->second) / static_cast<double>(f.second) : 0;
    const bool Over = It->second > 2 * f.second;
    std::printf("%-45s %13llu instructions, %5.2fx the figure kept (%llu)%s\n", f.first.c_str(),
                static_cast<unsigned long long>(It->second), Ratio, static_cast<unsigned long long>(f.second),
                Over ? ": more than twice" : "");
    ++(Over ? Failed : Passed);
  }
  for (const auto& c : Counts) {
    if (!Figures.count(c.first)) std::printf("%s: counted, but no figure is kept\n", c.first.c_str());
  }
  if (!Ok) ++Failed;
  std::printf("instruction counts: %d passed, %d failed\n", Passed, Failed);
  return Failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray sMode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (sMode == "--actions" && argc > 2) {
    const QByteArray sGroup(argv[2]);
    if (sGroup == "profile") return ProfileActions();
    if (sGroup == "window") return WindowActions();
    std::fprintf(stderr, "instruction_counts: no group %s\n", sGroup.constData());
    return 2;
  }
  if (sMode != "--check" && sMode != "--measure") {
    std::fprintf(stderr, "usage: instruction_counts --check | --measure | --actions profile|window\n");
    return 2;
  }
  QCoreApplication App(argc, argv);
  QProcess Version;
  Version.start(QStringLiteral("valgrind"), {QStringLiteral("--version")});
  if (!Version.waitForFinished(60000) || Version.exitStatus() != QProcess::NormalExit || Version.exitCode() != 0) {
    std::fprintf(stderr, "instruction_counts: valgrind is not installed (scripts/install-deps installs it)\n");
    return 1;
  }
  return Guard(QCoreApplication::applicationFilePath(), sMode == "--measure");
}
