// Round trip of a source-level step over on the emulated Cortex-M3, from
// posting the job to the step-done event: the median over 1,000 steps on
// the main loop's line of the basic program.

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <vector>

#include "TargetSession.h"
#include "debuginfo/LineQueries.h"

using namespace DeviceTest;
using Clock = std::chrono::steady_clock;

namespace {

struct CStepCounter : CDeviceEventListener {
  int NumDone = 0;
  void OnDeviceStepOverDone(U64) override { ++NumDone; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumDone; }
};

// The address of the line marked "LINE:main_loop" in basic.c.
U64 MainLoopAddr() {
  QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/basic.c"));
  if (!File.open(QIODevice::ReadOnly)) return ~0ull;
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  CSrcLoc Loc = ELFWRAP_GetAddrLastSrcLoc(CTargetSession::Sym("main"));
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(QStringLiteral("LINE:main_loop "))) Loc.Line = static_cast<U32>(i + 1);
  }
  return ELFWRAP_GetSrcLocAddr(Loc);
}

// Delivers events on this thread without sleeping between looks.
bool PumpFast(const std::function<bool()>& Done, int TimeoutMs) {
  const auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (DEVEVT_Drain(1000) == 0) QThread::yieldCurrentThread();
    if (Clock::now() > End) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  constexpr int kSteps = 1000;
  CTargetSession Session;
  if (!Session.Open("basic", kArmTarget, "O0") || !Session.ConnectDownloadReset() ||
      !Session.RunTo(MainLoopAddr())) {
    std::fprintf(stderr, "StepBench: no session on the emulated target\n");
    return 1;
  }
  CStepCounter Counter;
  std::vector<double> aUs;
  aUs.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) {
    const int Target = Counter.NumDone + 1;
    const auto t0 = Clock::now();
    Session.pDevice->StepOverAsync();
    if (!PumpFast([&] { return Counter.NumDone >= Target && !Session.pDevice->IsSrcStepInProgress(); }, 10000)) {
      std::fprintf(stderr, "StepBench: step %d did not finish\n", i);
      break;
    }
    aUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  Session.Close();
  CDevice::GetInstance()->StopAndWait(5000);
  if (aUs.empty()) return 1;
  std::sort(aUs.begin(), aUs.end());
  std::printf("StepOver round trip over %zu steps: median %.1f us, min %.1f us, 90th percentile %.1f us, max %.1f us\n",
              aUs.size(), aUs[aUs.size() / 2], aUs.front(), aUs[aUs.size() * 9 / 10], aUs.back());
  return 0;
}
