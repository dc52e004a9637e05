// The trace windows with 10 million traced instructions (offscreen Qt): the
// Instruction Trace window's page scroll with its repaint (goal: under 16 ms a
// page) and its CSV export rate in rows per second; the Timeline window's
// repaint at zoom levels from every instruction visible to the whole trace
// (goal: under 16 ms at any zoom). The trace is a made-up program whose main
// calls one of 64 functions in turn, every fourth callee calling a leaf.

#include <QApplication>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "base/SysVars.h"
#include "views/trace/CallTrace.h"
#include "views/trace/InstrTraceExport.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"

namespace {

constexpr U64 kNumInsts = 10000000;
constexpr U64 kFuncSize = 0x100;
constexpr int kNumFuncs = 64;
constexpr U64 kMain = 0x1000;

int BenchInstInfo(U64 Addr, INST_INFO* pOut, I32, I32) {
  *pOut = INST_INFO{INST_SET_THUMB, 2, 0, 0, 0};
  const U64 Off = Addr % kFuncSize;
  if (Off == 0x10) pOut->Flags = INST_FLAG_CALL | INST_FLAG_TRANSFER | INST_FLAG_BRANCH | INST_FLAG_TARGET_KNOWN;
  if (Off == 0x20) pOut->Flags = INST_FLAG_RETURN | INST_FLAG_TRANSFER;
  return 0;
}

// The trace forward in time.
std::vector<U64> MakeTrace() {
  std::vector<U64> a(kNumInsts);
  std::vector<U64> Stack{kMain};
  U64 Callee = 0;
  for (U64 i = 0; i < kNumInsts; i++) {
    U64& pc = Stack.back();
    a[i] = pc;
    const U64 Off = pc % kFuncSize;
    if (Off == 0x10 && Stack.size() < 3 && (Stack.size() == 1 || (pc / kFuncSize) % 4 == 0)) {
      pc += 2;
      Stack.push_back(Stack.size() == 1 ? kMain + (1 + Callee++ % kNumFuncs) * kFuncSize
                                        : kMain + (kNumFuncs + 1) * kFuncSize);
    } else if (Off == 0x20 && Stack.size() > 1) {
      Stack.pop_back();
    } else if (Off == 0x20) {
      pc = kMain;
    } else {
      pc += 2;
    }
  }
  return a;
}

double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  SYSVAR_Init();
  SYSVAR_SetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT], 1, false);
  std::vector<U64> aForward = MakeTrace();
  std::vector<U64> aNewestFirst(aForward.rbegin(), aForward.rend());
  ITRACE_Init(kNumInsts, 100000000);
  ITRACE_AppendPCs(aNewestFirst.size(), aNewestFirst.data());

  // Instruction Trace window: the model of all 10 M entries, then page by page.
  CInstrTraceWindow* pTrace = CInstrTraceWindow::GetInstance();
  pTrace->resize(900, 700);
  pTrace->show();
  App.processEvents();
  pTrace->Clear();
  pTrace->Init();
  const auto tBuild = std::chrono::steady_clock::now();
  while (pTrace->GetEntryCount() < static_cast<I64>(kNumInsts + 1)) App.processEvents();
  std::printf("Instruction Trace: model of %llu entries in %.0f ms (%zu blocks)\n",
              static_cast<unsigned long long>(pTrace->GetEntryCount()), Ms(tBuild), pTrace->GetBlocks().size());
  QScrollBar* pBar = pTrace->GetVerticalScrollBar();
  const int NumPages = 200;
  double Worst = 0;
  const auto tPages = std::chrono::steady_clock::now();
  for (int i = 0; i < NumPages; i++) {
    const auto t = std::chrono::steady_clock::now();
    pBar->setValue(static_cast<int>(static_cast<double>(pBar->maximum()) * i / NumPages));
    pTrace->RepaintDirect();
    Worst = std::max(Worst, Ms(t));
  }
  std::printf("Instruction Trace: page scroll and repaint %.2f ms on average, %.2f ms at worst (goal 16 ms)\n",
              Ms(tPages) / NumPages, Worst);
  QTemporaryDir Dir;
  CInstTraceExportDialog Export;
  Export.SetBlocks(pTrace->GetBlocks());
  const U64 Rows = 1000000;
  const auto tExport = std::chrono::steady_clock::now();
  Export.Export(Dir.filePath(QStringLiteral("trace.csv")), Rows);
  std::printf("CSV export: %.0f rows per second\n", Rows / (Ms(tExport) / 1000));
  pTrace->hide();

  // Timeline: the engine fed the whole trace, then repaints at several zoom levels.
  CALLTRACE_CORE Core{};
  Core.pfGetInstInfo = BenchInstInfo;
  Core.InstAlign = 2;
  Core.SeqDistance = 4;
  Core.ScanStep = 2;
  CALLTRACE_SetCore(&Core);
  CTimelineWindow* pTime = CTimelineWindow::GetInstance();
  pTime->resize(1200, 400);
  pTime->show();
  App.processEvents();
  CALLTRACE_Results.aFuncs.clear();
  for (int f = 0; f < kNumFuncs + 2; f++) {
    const U64 Start = kMain + f * kFuncSize;
    CALLTRACE_Results.aFuncs.push_back(CALLTRACE_FUNC{-1, Start, Start + kFuncSize, 0});
  }
  pTime->Clear();
  pTime->Update(0, 0);
  const auto tFeed = std::chrono::steady_clock::now();
  while (pTime->GetNumConsumed() < kNumInsts) App.processEvents();
  std::printf("Timeline: %llu instructions fed in %.0f ms\n", static_cast<unsigned long long>(pTime->GetNumConsumed()),
              Ms(tFeed));
  QSlider* pSlider = pTime->GetDivSlider();
  for (double Zoom : {0.0, 0.25, 0.5, 0.6, 0.75, 1.0}) {
    pSlider->setValue(static_cast<int>(pSlider->minimum() + Zoom * (static_cast<double>(pSlider->maximum()) - pSlider->minimum())));
    pTime->SetCursor(pTime->PositionToSceneX(kNumInsts / 2.0), false, false);
    QMetaObject::invokeMethod(pTime, "OnActionGotoCursorTriggered");
    double Sum = 0;
    double Max = 0;
    for (int i = 0; i < 20; i++) {
      const auto t = std::chrono::steady_clock::now();
      pTime->GetCanvas()->repaint();
      const double d = Ms(t);
      Sum += d;
      Max = std::max(Max, d);
    }
    std::printf("Timeline: repaint at division %.3g instructions: %.2f ms on average, %.2f ms at worst (goal 16 ms)\n",
                pTime->GetDivSize(), Sum / 20, Max);
  }
  return 0;
}
