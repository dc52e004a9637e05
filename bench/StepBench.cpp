// Source-level steps on the emulated Cortex-M3, from posting the job to the
// done event: the medians of step over a line with a call and of one
// without, over the stepper program's loop, and of a run to a breakpoint
// until its hit is reported. gdb-multiarch's "next" and "continue" over the
// same lines on QEMU in the same run give the reference.

#include <QCoreApplication>

#include <cstdio>

#include "StepTiming.h"

using namespace StepTiming;

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  constexpr int kSteps = 1000;
  constexpr int kHits = 200;
  constexpr int kGdbSteps = 40;
  const LOOP_LINES Lines = LoopLines();
  TIMES T;
  {
    DeviceTest::CTargetSession Session;
    const bool Ok = Session.Open("stepper", DeviceTest::kArmTarget, "O0") && Session.ConnectDownloadReset() &&
                    MeasureTavro(Session, Lines, kSteps, kHits, T);
    Session.Close();
    if (!Ok) {
      std::fprintf(stderr, "StepBench: no session on the emulated target\n");
      return 1;
    }
  }
  QEMU_RUN Q;
  const bool HaveQemu = TestSupport::CQemuServer::IsAvailable("cm3") && RunOnQemu(Lines, 0, 0, kGdbSteps, kHits / 10, Q);
  CDevice::GetInstance()->StopAndWait(5000);
  std::printf("Emulated Cortex-M3, stepper-cm3-O0, medians (ms):\n");
  std::printf("  step over a line with a call     %8.3f  (%zu steps)\n", Median(T.CallMs), T.CallMs.size());
  std::printf("  step over a line without a call  %8.3f  (%zu steps)\n", Median(T.PlainMs), T.PlainMs.size());
  std::printf("  breakpoint hit, continue to halt %8.3f  (%zu runs)\n", Median(T.BpMs), T.BpMs.size());
  if (HaveQemu && Q.HaveGdb) {
    std::printf("gdb-multiarch on QEMU lm3s6965evb, same lines: next with a call %.3f, without %.3f, "
                "continue to the breakpoint %.3f\n",
                Q.GdbCallMs, Q.GdbPlainMs, Q.GdbBpMs);
  } else {
    std::printf("(gdb-multiarch on QEMU did not run)\n");
  }
  return 0;
}
