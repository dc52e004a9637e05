// The GDB remote backend against gdb-multiarch on the same QEMU target in
// the same run: the medians of a source-level step over a line with a call
// and of one without (the stepper program's loop), and of a run to a
// breakpoint until the hit is reported, from the request to the done event
// through Tavro's device thread and through gdb's "next" and "continue";
// then the median time of a 64 KiB memory read through the device's
// synchronous read and through gdb. A small timing program: it prints the
// figures.

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "StepTiming.h"

using namespace StepTiming;

namespace {

constexpr int kSteps = 40;
constexpr int kHits = 20;
constexpr int kReads = 20;
constexpr U64 kRam = 0x20000000;
constexpr U32 kReadSize = 64 * 1024;

// Tavro: 64 KiB reads through the device's synchronous read (the path of the
// windows' synchronous reads; read events go to the data manager alone).
bool MeasureReads(DeviceTest::CTargetSession& S, std::vector<double>& Reads) {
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

// gdb-multiarch on the same QEMU: a 64 KiB read.
bool MeasureGdbRead(int Port, double& ReadMs) {
  const auto Figures = RunGdbFigures(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set code-cache off")
gdb.execute("set stack-cache off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
reads = []
inf = gdb.selected_inferior()
for i in range(%3):
    t = time.perf_counter()
    inf.read_memory(%4, %5)
    reads.append((time.perf_counter() - t) * 1000)
print("GDB_READ_MS %f" % sorted(reads)[len(reads) // 2])
gdb.execute("detach")
)")
                                         .arg(TestSupport::ProgramPath("stepper", "cm3", "O0", 5))
                                         .arg(Port)
                                         .arg(kReads)
                                         .arg(kRam)
                                         .arg(kReadSize)
                                         .toUtf8(),
                                     {QStringLiteral("GDB_READ_MS")});
  if (Figures.empty()) return false;
  ReadMs = Figures.at(QStringLiteral("GDB_READ_MS"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) {
    std::printf("GdbRemoteBench: QEMU is not installed\n");
    return 0;
  }
  const LOOP_LINES Lines = LoopLines();
  QEMU_RUN Q;
  if (!RunOnQemu(Lines, kSteps, kHits, kSteps, kHits, Q)) {
    std::printf("GdbRemoteBench: the Tavro session on QEMU failed\n");
    return 1;
  }
  // The reads on a fresh QEMU and session.
  std::vector<double> Reads;
  double GdbRead = -1;
  bool HaveGdbRead = false;
  {
    DeviceTest::CTargetSession S;
    if (!S.Open("stepper", DeviceTest::kArmQemuTarget, "O0") || !S.ConnectDownloadReset() || !MeasureReads(S, Reads)) {
      std::printf("GdbRemoteBench: the reads on QEMU failed\n");
      S.Close();
      return 1;
    }
    const int Port = S.Qemu.Port();
    TestSupport::CQemuServer Keep(std::move(S.Qemu));
    S.Close();
    HaveGdbRead = MeasureGdbRead(Port, GdbRead);
  }
  CDevice::GetInstance()->StopAndWait(5000);
  auto Gdb = [&](double Ms) { return Q.HaveGdb ? Ms : -1.0; };
  std::printf("QEMU lm3s6965evb, stepper-cm3-O0, medians (ms) of %d steps over the loop's two lines, %d breakpoint "
              "hits, %d reads of 64 KiB RAM:\n",
              kSteps, kHits, kReads);
  std::printf("  step over with a call     Tavro %8.3f (%zu)   gdb-multiarch next %8.3f\n", Median(Q.Tavro.CallMs),
              Q.Tavro.CallMs.size(), Gdb(Q.GdbCallMs));
  std::printf("  step over without a call  Tavro %8.3f (%zu)   gdb-multiarch next %8.3f\n", Median(Q.Tavro.PlainMs),
              Q.Tavro.PlainMs.size(), Gdb(Q.GdbPlainMs));
  std::printf("  breakpoint hit            Tavro %8.3f (%zu)   gdb-multiarch continue %8.3f\n", Median(Q.Tavro.BpMs),
              Q.Tavro.BpMs.size(), Gdb(Q.GdbBpMs));
  const double ReadMs = Median(Reads);
  std::printf("  64 KiB read               Tavro %8.3f (%6.1f MiB/s)   gdb-multiarch %8.3f (%6.1f MiB/s)\n", ReadMs,
              ReadMs > 0 ? 1000.0 / 16 / ReadMs : 0.0, HaveGdbRead ? GdbRead : -1.0,
              HaveGdbRead && GdbRead > 0 ? 1000.0 / 16 / GdbRead : 0.0);
  if (!Q.HaveGdb || !HaveGdbRead) std::printf("  (gdb-multiarch did not run: -1)\n");
  return 0;
}
