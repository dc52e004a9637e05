// The breakpoint window's rebuild with full device tables: 256 code breakpoints on
// successive instructions of the basic test program, 256 data breakpoints and 256
// tracepoints. The first rebuild decodes the functions that hold the breakpoints; a
// second rebuild, the one after every device report, must decode nothing and take
// less than 16 ms.

#include <QApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "support/TestSupport.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceJobs.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"

namespace {

constexpr U32 CORE_ID_CM3 = 0x030000FF;
constexpr int COUNT = 256;

// Takes the number of jobs posted so far and sleeps in 1 ms steps until the jobs run and canceled
// add up to it. Canceled jobs must count, as they would otherwise keep the loop waiting forever;
// jobs posted after the call are not waited for.
void WaitForDevice() {
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Posted = pDevice->GetNumJobsPosted();
  while (pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() < Posted) {
    QThread::msleep(1);
  }
}

// The clock is monotonic, so a change of the system time cannot distort a figure; fractions are
// kept, so 2500 microseconds give 2.5.
double Milliseconds(const std::function<void()>& fStep) {
  const auto t0 = std::chrono::steady_clock::now();
  fStep();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform plug-in when constructed; a value
  // already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  CDevice* pDevice = CDevice::GetInstance();
  CORE_InstallProgramImageProvider();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  {
    // Held over both the open and the core's start, and released at the end of the block, before
    // any job is posted.
    QMutexLocker Hold(pDevice->GetDeviceMutex());
    if (ELFWRAP_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5)) != 0 ||
        COREHOST_Init(static_cast<I32>(CORE_ID_CM3), false) < 0) {
      std::fprintf(stderr, "cannot open the basic test program with its core plug-in\n");
      return 1;
    }
  }
  // Code breakpoints on successive instructions from the start of main.
  U64 a = EXPR_Evaluate(QStringLiteral("main")).GetAddress() & ~1ull;
  for (int i = 0; i < COUNT; ++i) {
    pDevice->SetBreakpointAsync(a, BP_STATE_ON, BP_TYPE_ANY);
    // Steps by the size of the instruction just used; a size of 0 counts as 2, so the address
    // moves on in every round and no two breakpoints share one.
    const U32 Size = CORE_GetItemSizeAt(a);
    a += Size ? Size : 2;
  }
  std::vector<WP> aWps(COUNT);
  std::vector<TP> aTps(COUNT);
  for (int i = 0; i < COUNT; ++i) {
    aWps[i] = WP{};
    // One word apart, from 0x20000000 to 0x200003FC for the last index, 255.
    aWps[i].Addr = 0x20000000u + 4u * static_cast<U32>(i);
    aWps[i].DataMask = ~0ull;
    aWps[i].State = BP_STATE_ON;
    aWps[i].AccessType = AT_WRITE_ONLY;
    aTps[i] = TP{};
    aTps[i].Addr = 0x1000u + 2u * static_cast<U32>(i);
    aTps[i].Set = BP_STATE_ON;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SET_WPS);
  Job.aParam[0] = COUNT;
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(COUNT * sizeof(WP)), aWps.data());
  pDevice->PostJob(&Job);
  Job = DEVICE_MakeJob(JT_SET_TPS);
  Job.aParam[0] = COUNT;
  DEVICE_SetJobParam(&Job, 0, static_cast<U32>(COUNT * sizeof(TP)), aTps.data());
  pDevice->PostJob(&Job);
  // The tables must be complete before the first rebuild is timed, or its rows and decodes would
  // depend on how far the jobs had come.
  WaitForDevice();

  const U64 Decodes0 = BREAK_GetNumDisasmRequests();
  // Declared outside the timed step so that the window survives for the second rebuild, while its
  // construction still counts in the first figure.
  std::unique_ptr<CBreakpointWindow> pWindow;
  const double First = Milliseconds([&] {
    pWindow = std::make_unique<CBreakpointWindow>(nullptr);
    pWindow->RefreshTables();
  });
  CBreakpointWindow& Window = *pWindow;
  const U64 Decodes1 = BREAK_GetNumDisasmRequests();
  const double Second = Milliseconds([&] { Window.RefreshTables(); });
  const double Update = Milliseconds([&] { Window.GetBreakpointsModel()->Update(); });
  // Read after the model's Update as well, so a decode in either step makes the run miss its goal.
  const U64 Decodes2 = BREAK_GetNumDisasmRequests();
  std::printf("device tables: %d code breakpoints, %d data breakpoints, %d tracepoints; %zu rows\n",
              pDevice->BpListCount(), pDevice->WpListCount(), pDevice->TpListCount(),
              Window.GetBreakpointsModel()->GetRows().size());
  std::printf("%-46s %8.2f ms, %llu decodes\n", "window creation and first RefreshTables", First,
              static_cast<unsigned long long>(Decodes1 - Decodes0));
  std::printf("%-46s %8.2f ms, %llu decodes (goal: under 16 ms, none)\n", "second RefreshTables", Second,
              static_cast<unsigned long long>(Decodes2 - Decodes1));
  std::printf("%-46s %8.2f ms\n", "model Update alone", Update);
  // The first rebuild's time does not affect the result: 15.9 ms for the second without decodes
  // returns 0, 16.0 ms returns 2.
  return Second < 16.0 && Decodes2 == Decodes1 ? 0 : 2;
}
