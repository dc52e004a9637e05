// The GDB remote backend against gdb-multiarch on the same QEMU target in
// the same run: the median time of a source-level step over (the lines of
// the stepper program's loop, one a call) from the request to its completion, through Tavro's device
// thread and through gdb's "next", and the median time of a 64 KiB memory
// read through the device's synchronous read and through gdb. A small
// timing program: it prints the figures.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "TargetSession.h"
#include "debuginfo/LineQueries.h"
#include "support/QemuServer.h"

using namespace DeviceTest;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 40;
constexpr int kReads = 20;
constexpr U64 kRam = 0x20000000;
constexpr U32 kReadSize = 64 * 1024;

struct CStepCounter : CDeviceEventListener {
  int NumDone = 0;
  void OnDeviceStepOverDone(U64) override { ++NumDone; }
  void OnDeviceStepOverFailed(U64) override { ++NumDone; }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The line of the stepper program's loop that calls a function.
U32 CallLine() {
  QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/stepper.c"));
  if (!File.open(QIODevice::ReadOnly)) return 0;
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(QStringLiteral("LINE:stepper_call "))) return static_cast<U32>(i + 1);
  }
  return 0;
}

// Tavro: step over in the loop through the device thread, then 64 KiB reads.
bool MeasureTavro(CTargetSession& S, U32 Line, std::vector<double>& Steps, std::vector<double>& Reads) {
  CSrcLoc Loc;
  Loc.File = ELFWRAP_GetAddrLastSrcLoc(CTargetSession::Sym("main")).File;  // stepper.c
  Loc.Line = Line;
  const U64 Loop = ELFWRAP_GetSrcLocAddr(Loc);
  if (Loop == ~0ull || !S.RunTo(Loop)) {
    std::fprintf(stderr, "no halt at the loop line %u (0x%llx)\n", Line, static_cast<unsigned long long>(Loop));
    return false;
  }
  CStepCounter Counter;
  for (int i = 0; i < kSteps; ++i) {
    const int Target = Counter.NumDone + 1;
    const auto Start = Clock::now();
    S.pDevice->StepOverAsync();
    if (!PumpUntil([&] { return Counter.NumDone >= Target && !S.pDevice->IsSrcStepInProgress(); })) {
      std::fprintf(stderr, "step over %d did not end\n", i);
      return false;
    }
    Steps.push_back(MsSince(Start));
  }
  // Read events go to the data manager alone: the device's synchronous read
  // (the path of the windows' synchronous reads) is timed instead.
  std::vector<U8> Data(kReadSize);
  std::vector<U8> Status(kReadSize);
  for (int i = 0; i < kReads; ++i) {
    const auto Start = Clock::now();
    if (S.pDevice->ReadMemSync(kRam, nullptr, kReadSize, AW_ANY, MAF_NO_CACHE, Data.data(), Status.data()) !=
        static_cast<int>(kReadSize)) {
      std::fprintf(stderr, "read %d failed\n", i);
      return false;
    }
    Reads.push_back(MsSince(Start));
  }
  return true;
}

// gdb-multiarch on the same QEMU: the same loop, "next" and a 64 KiB read.
bool MeasureGdb(const QString& Elf, int Port, U32 Line, double& StepMs, double& ReadMs) {
  QTemporaryDir Dir;
  const QString Script = Dir.path() + QStringLiteral("/bench.py");
  QFile File(Script);
  if (!File.open(QIODevice::WriteOnly)) return false;
  File.write(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set code-cache off")
gdb.execute("set stack-cache off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
gdb.execute("tbreak stepper.c:%3")
gdb.execute("continue")
def median(v):
    v = sorted(v)
    return v[len(v) // 2]
steps = []
for i in range(%4):
    t = time.perf_counter()
    gdb.execute("next", to_string=True)
    steps.append((time.perf_counter() - t) * 1000)
reads = []
inf = gdb.selected_inferior()
for i in range(%5):
    t = time.perf_counter()
    inf.read_memory(%6, %7)
    reads.append((time.perf_counter() - t) * 1000)
print("GDB_STEP_MS %f" % median(steps))
print("GDB_READ_MS %f" % median(reads))
gdb.execute("detach")
)")
                 .arg(Elf)
                 .arg(Port)
                 .arg(Line)
                 .arg(kSteps)
                 .arg(kReads)
                 .arg(kRam)
                 .arg(kReadSize)
                 .toUtf8());
  File.close();
  QProcess Gdb;
  Gdb.start(QStringLiteral("gdb-multiarch"), {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-x"), Script});
  if (!Gdb.waitForFinished(120000)) return false;
  const QString Out = QString::fromUtf8(Gdb.readAllStandardOutput());
  bool HaveStep = false;
  bool HaveRead = false;
  for (const QString& L : Out.split(QLatin1Char('\n'))) {
    if (L.startsWith(QStringLiteral("GDB_STEP_MS "))) StepMs = L.mid(12).toDouble(&HaveStep);
    if (L.startsWith(QStringLiteral("GDB_READ_MS "))) ReadMs = L.mid(12).toDouble(&HaveRead);
  }
  if (!HaveStep || !HaveRead) std::fprintf(stderr, "gdb-multiarch said:\n%s\n%s\n", qPrintable(Out), Gdb.readAllStandardError().constData());
  return HaveStep && HaveRead;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) {
    std::printf("GdbRemoteBench: QEMU is not installed\n");
    return 0;
  }
  const U32 Line = CallLine();
  std::vector<double> Steps;
  std::vector<double> Reads;
  int Port = 0;
  {
    CTargetSession S;
    const char* Failed = !S.Open("stepper", kArmQemuTarget, "O0")            ? "open"
                         : !S.ConnectDownloadReset()                        ? "connect, download and reset"
                         : !MeasureTavro(S, Line, Steps, Reads)             ? "steps and reads"
                                                                            : nullptr;
    if (Failed) {
      std::printf("GdbRemoteBench: the Tavro session on QEMU failed: %s\n", Failed);
      return 1;
    }
    Port = S.Qemu.Port();
    // Disconnect, but keep QEMU (and the downloaded program) for gdb.
    TestSupport::CQemuServer Keep(std::move(S.Qemu));
    S.Close();
    double GdbStep = 0;
    double GdbRead = 0;
    const QString Elf = TestSupport::ProgramPath("stepper", "cm3", "O0", 5);
    const bool HaveGdb = MeasureGdb(Elf, Port, Line, GdbStep, GdbRead);
    const double StepMs = Median(Steps);
    const double ReadMs = Median(Reads);
    std::printf("QEMU lm3s6965evb, stepper-cm3-O0: median of %d steps over the loop's lines (one with a call), "
                "of %d reads of 64 KiB RAM:\n",
                kSteps, kReads);
    std::printf("  step over    Tavro device thread %8.3f ms   gdb-multiarch next %8.3f ms\n", StepMs,
                HaveGdb ? GdbStep : -1.0);
    std::printf("  64 KiB read  Tavro device        %8.3f ms (%6.1f MiB/s)   gdb-multiarch %8.3f ms (%6.1f MiB/s)\n",
                ReadMs, ReadMs > 0 ? 1000.0 / 16 / ReadMs : 0.0, HaveGdb ? GdbRead : -1.0,
                HaveGdb && GdbRead > 0 ? 1000.0 / 16 / GdbRead : 0.0);
    if (!HaveGdb) std::printf("  (gdb-multiarch did not run)\n");
  }
  return 0;
}
