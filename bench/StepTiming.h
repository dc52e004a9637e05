#pragma once
// Step and breakpoint timing of the step benchmarks on the stepper program:
// Tavro's device thread on an open session, and gdb-multiarch's "next" and
// "continue" on QEMU for the same lines, so that both are measured in the
// same run.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "TargetSession.h"
#include "debuginfo/LineQueries.h"

namespace StepTiming {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The lines of the stepper program's loop: the call and the plain statement.
struct LOOP_LINES {
  U32 Call = 0;
  U32 Tick = 0;
};

inline LOOP_LINES LoopLines() {
  LOOP_LINES L;
  QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/stepper.c"));
  if (!File.open(QIODevice::ReadOnly)) return L;
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(QStringLiteral("LINE:stepper_call "))) L.Call = static_cast<U32>(i + 1);
    if (Lines[i].contains(QStringLiteral("LINE:stepper_tick "))) L.Tick = static_cast<U32>(i + 1);
  }
  return L;
}

// The first address of a line of the open program's main file, ~0 when none.
inline U64 LineAddr(U32 Line) {
  CSrcLoc Loc;
  Loc.File = ELFWRAP_GetAddrLastSrcLoc(DeviceTest::CTargetSession::Sym("main")).File;
  Loc.Line = Line;
  return ELFWRAP_GetSrcLocAddr(Loc);
}

// Delivers events on this thread without sleeping between looks.
inline bool PumpFast(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  const auto End = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (DEVEVT_Drain(1000) == 0) QThread::yieldCurrentThread();
    if (Clock::now() > End) return false;
  }
  return true;
}

struct CStopCounter : CDeviceEventListener {
  int NumSteps = 0;
  int NumHalts = 0;
  void OnDeviceStepOverDone(U64) override { ++NumSteps; }
  void OnDeviceStepOverFailed(U64) override { ++NumSteps; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++NumHalts; }
};

struct TIMES {
  std::vector<double> CallMs;   // step over a line with a call
  std::vector<double> PlainMs;  // step over a line without one
  std::vector<double> BpMs;     // continue until a breakpoint hit is reported
};

// Tavro: NumSteps steps over the loop from its call line, each timed from the
// request to the step-done event and filed by the line it started on; then
// NumHits runs to a breakpoint on the plain line, around the loop. False
// (with a message) when the session does not do it.
inline bool MeasureTavro(DeviceTest::CTargetSession& S, const LOOP_LINES& L, int NumSteps, int NumHits, TIMES& T) {
  const U64 CallAddr = LineAddr(L.Call);
  const U64 TickAddr = LineAddr(L.Tick);
  if (CallAddr == ~0ull || TickAddr == ~0ull || !S.RunTo(CallAddr)) {
    std::fprintf(stderr, "no halt at the loop's call line %u\n", L.Call);
    return false;
  }
  CStopCounter Counter;
  for (int i = 0; i < NumSteps; ++i) {
    const U64 From = S.pDevice->GetPC();
    const int Target = Counter.NumSteps + 1;
    const auto Start = Clock::now();
    S.pDevice->StepOverAsync();
    if (!PumpFast([&] { return Counter.NumSteps >= Target && !S.pDevice->IsSrcStepInProgress(); })) {
      std::fprintf(stderr, "step over %d did not end\n", i);
      return false;
    }
    const double Ms = MsSince(Start);
    const U32 FromLine = ELFWRAP_GetAddrLastSrcLoc(From).Line;
    if (FromLine == L.Call) T.CallMs.push_back(Ms);
    if (FromLine == L.Tick) T.PlainMs.push_back(Ms);
  }
  if (NumHits > 0 && S.pDevice->SetBreakpointAsync(TickAddr, BP_STATE_ON, BP_TYPE_ANY) != 0) return false;
  for (int i = 0; i < NumHits; ++i) {
    const int Target = Counter.NumHalts + 1;
    const auto Start = Clock::now();
    S.pDevice->ContinueAsync(GO_USER);
    if (!PumpFast([&] { return Counter.NumHalts >= Target; })) {
      std::fprintf(stderr, "breakpoint hit %d was not reported\n", i);
      return false;
    }
    T.BpMs.push_back(MsSince(Start));
  }
  return true;
}

// Runs gdb-multiarch on a Python script and returns the figures it prints
// as lines "NAME value"; empty (with gdb's words on stderr) when it printed
// none of the expected names.
inline std::map<QString, double> RunGdbFigures(const QByteArray& Python, const QStringList& Names) {
  std::map<QString, double> Figures;
  QTemporaryDir Dir;
  const QString Script = Dir.path() + QStringLiteral("/figures.py");
  QFile File(Script);
  if (!File.open(QIODevice::WriteOnly)) return Figures;
  File.write(Python);
  File.close();
  QProcess Gdb;
  Gdb.start(QStringLiteral("gdb-multiarch"), {QStringLiteral("-nx"), QStringLiteral("-batch"), QStringLiteral("-x"), Script});
  if (!Gdb.waitForFinished(120000)) return Figures;
  const QString Out = QString::fromUtf8(Gdb.readAllStandardOutput());
  for (const QString& Line : Out.split(QLatin1Char('\n'))) {
    const QStringList Parts = Line.split(QLatin1Char(' '));
    bool Ok = false;
    const double Value = Parts.size() == 2 ? Parts[1].toDouble(&Ok) : 0;
    if (Ok && Names.contains(Parts[0])) Figures[Parts[0]] = Value;
  }
  if (Figures.size() != static_cast<size_t>(Names.size())) {
    std::fprintf(stderr, "gdb-multiarch said:\n%s\n%s\n", qPrintable(Out), Gdb.readAllStandardError().constData());
    Figures.clear();
  }
  return Figures;
}

// gdb-multiarch on QEMU's GDB server at Port with the program Elf: the same
// steps over the loop's lines by "next", filed by the line they start on,
// and "continue" to a breakpoint on the plain line. Medians in ms; false
// when gdb did not run.
inline bool MeasureGdb(const QString& Elf, int Port, const LOOP_LINES& L, int NumSteps, int NumHits, double& CallMs,
                       double& PlainMs, double& BpMs) {
  const auto Figures = RunGdbFigures(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
gdb.execute("tbreak stepper.c:%3")
gdb.execute("continue")
def median(v):
    v = sorted(v)
    return v[len(v) // 2] if v else -1
call, plain = [], []
for i in range(%5):
    line = gdb.selected_frame().find_sal().line
    t = time.perf_counter()
    gdb.execute("next", to_string=True)
    ms = (time.perf_counter() - t) * 1000
    if line == %3: call.append(ms)
    if line == %4: plain.append(ms)
gdb.execute("break stepper.c:%4")
hits = []
for i in range(%6):
    t = time.perf_counter()
    gdb.execute("continue", to_string=True)
    hits.append((time.perf_counter() - t) * 1000)
print("GDB_CALL_MS %f" % median(call))
print("GDB_PLAIN_MS %f" % median(plain))
print("GDB_BP_MS %f" % median(hits))
gdb.execute("delete")
gdb.execute("detach")
)")
                                         .arg(Elf)
                                         .arg(Port)
                                         .arg(L.Call)
                                         .arg(L.Tick)
                                         .arg(NumSteps)
                                         .arg(NumHits)
                                         .toUtf8(),
                                     {QStringLiteral("GDB_CALL_MS"), QStringLiteral("GDB_PLAIN_MS"), QStringLiteral("GDB_BP_MS")});
  if (Figures.empty()) return false;
  CallMs = Figures.at(QStringLiteral("GDB_CALL_MS"));
  PlainMs = Figures.at(QStringLiteral("GDB_PLAIN_MS"));
  BpMs = Figures.at(QStringLiteral("GDB_BP_MS"));
  return true;
}

// The Tavro session on QEMU (stepper, Cortex-M3, -O0), measured by
// MeasureTavro when NumSteps > 0, then handed to gdb-multiarch for the same
// steps. False (with a message) when QEMU or the session failed.
struct QEMU_RUN {
  TIMES Tavro;
  bool HaveGdb = false;
  double GdbCallMs = -1;
  double GdbPlainMs = -1;
  double GdbBpMs = -1;
};

inline bool RunOnQemu(const LOOP_LINES& L, int TavroSteps, int TavroHits, int GdbSteps, int GdbHits, QEMU_RUN& R) {
  DeviceTest::CTargetSession S;
  const bool Ok = S.Open("stepper", DeviceTest::kArmQemuTarget, "O0") && S.ConnectDownloadReset() &&
                  (TavroSteps + TavroHits == 0 || MeasureTavro(S, L, TavroSteps, TavroHits, R.Tavro));
  if (!Ok) {
    std::fprintf(stderr, "the Tavro session on QEMU failed\n");
    S.Close();
    return false;
  }
  const int Port = S.Qemu.Port();
  // Disconnect, but keep QEMU (and the downloaded program) for gdb.
  TestSupport::CQemuServer Keep(std::move(S.Qemu));
  S.Close();
  R.HaveGdb = MeasureGdb(TestSupport::ProgramPath("stepper", "cm3", "O0", 5), Port, L, GdbSteps, GdbHits, R.GdbCallMs,
                         R.GdbPlainMs, R.GdbBpMs);
  return true;
}

}  // namespace StepTiming
