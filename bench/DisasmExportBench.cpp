// The disassembly export: CSV rows per second of the whole program against
// objdump -d lines per second on the same file (goal at least 0.5x), and the
// time and peak memory of the assembler export of a Thumb program (the goal's
// image is 1 MB). Offscreen; wall-clock figures. Arguments: the program of the
// CSV run, then the program of the assembler run (both default to the large
// generated program, else the flow test program), then optionally a path the
// CSV file is copied to and, with ".s" appended, the assembler text is written
// to (to compare two builds' output).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "BenchSupport.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/AsmExport.h"
#include "views/disassembly/DisassemblyExportDialog.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceWindow.h"

namespace {

constexpr I32 kCoreCm3 = 0x030000FF;

bool OpenProgram(const QString& sPath) {
  if (ELFWRAP_Open(sPath) != 0 || COREHOST_Init(kCoreCm3) != 0) {
    std::printf("DisasmExportBench: %s could not be opened\n", qPrintable(sPath));
    return false;
  }
  CORE_AnalyzeProgram();
  ANALYSIS_ClearCaches();
  return true;
}

void CloseProgram() {
  ELFWRAP_Close();
  COREHOST_Deinit();
}

qint64 CountLines(const QByteArray& Text) { return Text.count('\n'); }

double CpuSeconds(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// User and system time of the child processes waited for so far.
double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BenchCsv(const QString& sPath, const QString& sDir, const QString& sKeep) {
  if (!OpenProgram(sPath)) {
    return;
  }
  DASM_EXPORT_REQUEST r;
  r.OutputFile = sDir + QStringLiteral("/whole.csv");
  r.EntityText = QStringLiteral("whole program");
  r.Options = DASM_EXPORT_CSV;
  QElapsedTimer t;
  const double Thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double Process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  t.start();
  const int Result = CDisassemblyExportDialog::ExportNow(r);
  const double Seconds = t.nsecsElapsed() / 1e9;
  const double ThreadCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - Thread0;
  const double ProcessCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - Process0;
  QFile f(r.OutputFile);
  const qint64 Rows = f.open(QIODevice::ReadOnly) ? CountLines(f.readAll()) : 0;
  if (!sKeep.isEmpty()) {
    QFile::remove(sKeep);
    QFile::copy(r.OutputFile, sKeep);
  }
  CloseProgram();

  const double Children0 = ChildrenCpuSeconds();
  QProcess p;
  t.restart();
  p.start(QStringLiteral("arm-none-eabi-objdump"), {QStringLiteral("-d"), sPath});
  p.waitForStarted();
  qint64 Lines = 0;
  while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
    p.waitForReadyRead(100);
    Lines += CountLines(p.readAllStandardOutput());
  }
  const double ObjdumpSeconds = t.nsecsElapsed() / 1e9;
  p.waitForFinished();
  const double ObjdumpCpu = ChildrenCpuSeconds() - Children0;
  const double Rate = Rows / Seconds;
  const double Reference = Lines / ObjdumpSeconds;
  std::printf("CSV export of %s: %s, %lld rows in %.2f s = %.0f rows/s (CPU %.2f s on the calling thread, %.2f s in all)\n",
              qPrintable(QFileInfo(sPath).fileName()), Result == 0 ? "written" : "FAILED", static_cast<long long>(Rows),
              Seconds, Rate, ThreadCpu, ProcessCpu);
  std::printf("objdump -d: %lld lines in %.2f s = %.0f lines/s (CPU %.2f s)\n", static_cast<long long>(Lines),
              ObjdumpSeconds, Reference, ObjdumpCpu);
  std::printf("ratio %.2fx (goal at least 0.5x); in CPU time %.2fx of the calling thread, %.2fx of all threads\n",
              Rate / Reference, (Rows / ThreadCpu) / (Lines / ObjdumpCpu), (Rows / ProcessCpu) / (Lines / ObjdumpCpu));
  double aLoad[3] = {};
  if (getloadavg(aLoad, 3) == 3) {
    std::printf("load average %.2f %.2f %.2f\n", aLoad[0], aLoad[1], aLoad[2]);
  }
}

void BenchAsm(const QString& sPath, const QString& sDir, const QString& sKeep) {
  if (!OpenProgram(sPath)) {
    return;
  }
  const U64 Bytes = CORE_GetProgramImageSize();
  malloc_trim(0);
  BENCH_ResetPeak();
  const long BaseKb = BENCH_StatusKb("VmRSS:");
  QElapsedTimer t;
  t.start();
  const CDASM_OPTIONS Options = {0, 4, 27005};
  CDASM_CONTEXT* pContext = nullptr;
  size_t TextSize = 0;
  QByteArray Kept;
  if (CDASM::Create(ELF_GetProgramFile(), "bench", &Options, &pContext) == 0) {
    const char* sText = nullptr;
    if (CDASM::Export(pContext, qPrintable(sDir + QStringLiteral("/bench.s")), &sText) == 0 && sText) {
      TextSize = strlen(sText);
      if (!sKeep.isEmpty()) {
        Kept = QByteArray(sText, static_cast<qsizetype>(TextSize));
      }
    }
    CDASM::Free(pContext);
  }
  const double Seconds = t.nsecsElapsed() / 1e9;
  if (!sKeep.isEmpty()) {
    QFile f(sKeep + QStringLiteral(".s"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      f.write(Kept);
    }
  }
  const long PeakKb = BENCH_StatusKb("VmHWM:");
  std::printf("assembler export of %s (%.2f MB image): %.2f s, %.1f MB of text, peak memory +%.1f MB\n",
              qPrintable(QFileInfo(sPath).fileName()), Bytes / 1048576.0, Seconds, TextSize / 1048576.0,
              (PeakKb - BaseKb) / 1024.0);
  CloseProgram();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  CORE_InstallProgramImageProvider();
  CORE_InstallCodeAnalysisHooks();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  // The source window answers for the Source cells, as in the program.
  SRCVIEW_RegisterServices();
  CSourceWindow::GetInstance(nullptr);
#ifdef TAVRO_LARGE_PROGRAM_PATH
  QString sDefault = QStringLiteral(TAVRO_LARGE_PROGRAM_PATH);
#else
  QString sDefault;
#endif
  if (sDefault.isEmpty() || !QFileInfo::exists(sDefault)) {
    sDefault = TestSupport::ProgramPath("flow", "cm3", "O2", 5);
  }
  const QString sCsvProgram = argc > 1 ? QString::fromLocal8Bit(argv[1]) : sDefault;
  const QString sAsmProgram = argc > 2 ? QString::fromLocal8Bit(argv[2]) : sCsvProgram;
  QTemporaryDir Dir;
  const QString sKeep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  BenchCsv(sCsvProgram, Dir.path(), sKeep);
  BenchAsm(sAsmProgram, Dir.path(), sKeep);
  return 0;
}
