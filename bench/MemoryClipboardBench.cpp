// The memory window's copies and files: Copy Hex of 1 MiB of the emulated
// RV32 device's flash (goal: under 1 s), and saving the 64 KiB RAM of QEMU's
// Cortex-M3 board to a file against gdb-multiarch's "dump binary memory" of
// the same range on the same board (goal: within 1.5 times gdb's time).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "StepTiming.h"
#include "TargetSession.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "views/memory/MemWinServices.h"

using namespace DeviceTest;

namespace {

constexpr U64 kRam = 0x20000000;
constexpr U64 kRamSize = 0x10000;

// Copy Hex of 1 MiB of flash: the first copy reads the target, the later
// ones find the bytes in the memory cache.
void CopyHexFlash1MiB(benchmark::State& State) {
  DEVEVT_SetDataManager(CDeviceDataManager::GetInstance());
  CTargetSession S;
  if (!S.Open("basic", kRiscvTarget) || !S.ConnectDownloadReset()) {
    State.SkipWithError("no session on the emulated RV32 device");
    return;
  }
  const U64 Flash = 0x20000000;  // the FE310's 16 MiB flash
  const U64 Size = 1u << 20;
  double FirstS = -1;
  qsizetype Length = 0;
  {
    CHexEditorHost Host(QStringLiteral("BenchCopy"));
    CHexEditor& e = *Host.GetEditor();
    Host.resize(700, 400);
    Host.show();
    e.EnableView(true);
    QApplication::processEvents();
    e.SetSelection(Flash, Size);
    for (auto _ : State) {
      QElapsedTimer t;
      t.start();
      e.GetForm().pActionMemoryCopyHex->trigger();
      if (FirstS < 0) FirstS = t.nsecsElapsed() / 1e9;
      Length = QApplication::clipboard()->text().size();
    }
  }
  State.counters["first_copy_s"] = FirstS;
  State.counters["text_chars"] = static_cast<double>(Length);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
  S.Close();
}

// Saving the RAM of QEMU's lm3s6965evb: Tavro's save with the memory cache
// emptied before each save, then gdb-multiarch's dump of the same range on a
// fresh QEMU. Medians of the runs.
void SaveRam64KiBQemu(benchmark::State& State) {
  if (!TestSupport::CQemuServer::IsAvailable("cm3")) {
    State.SkipWithError("no QEMU for cm3");
    return;
  }
  QTemporaryDir Dir;
  const QString sFile = Dir.filePath(QStringLiteral("ram.bin"));
  std::vector<double> aTavroMs;
  {
    DEVEVT_SetDataManager(CDeviceDataManager::GetInstance());
    CTargetSession S;
    if (!S.Open("basic", kArmQemuTarget) || !S.ConnectDownloadReset()) {
      State.SkipWithError("no session on QEMU");
      return;
    }
    {
      CHexEditorHost Host(QStringLiteral("BenchSave"));
      for (auto _ : State) {
        MEMCACHE_InvalidateAll();
        QElapsedTimer t;
        t.start();
        Host.GetEditor()->SaveMemory(kRam, kRamSize, sFile);
        aTavroMs.push_back(t.nsecsElapsed() / 1e6);
      }
    }
    S.Close();
  }
  if (QFileInfo(sFile).size() != static_cast<qint64>(kRamSize)) {
    State.SkipWithError("the save wrote no 64 KiB file");
    return;
  }
  TestSupport::CQemuServer Qemu;
  std::string Error;
  if (!Qemu.Start("cm3", Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  const QString sElf = TestSupport::ProgramPath("basic", "cm3", "O0", 5);
  const auto Figures = StepTiming::RunGdbFigures(QStringLiteral(R"(import gdb, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("file %1")
gdb.execute("target remote 127.0.0.1:%2")
runs = []
for i in range(%3):
    t = time.perf_counter()
    gdb.execute("dump binary memory %4 0x%5 0x%6")
    runs.append((time.perf_counter() - t) * 1000)
runs.sort()
print("gdb_ms", runs[len(runs) // 2])
gdb.execute("detach")
)")
                                                     .arg(sElf)
                                                     .arg(Qemu.Port())
                                                     .arg(std::max<size_t>(aTavroMs.size(), 5))
                                                     .arg(Dir.filePath(QStringLiteral("gdb.bin")))
                                                     .arg(kRam, 0, 16)
                                                     .arg(kRam + kRamSize, 0, 16)
                                                     .toUtf8(),
                                                 {QStringLiteral("gdb_ms")});
  const double TavroMs = StepTiming::Median(aTavroMs);
  State.counters["tavro_ms"] = TavroMs;
  if (Figures.empty()) {
    State.counters["gdb_ms"] = -1;
    return;
  }
  const double GdbMs = Figures.at(QStringLiteral("gdb_ms"));
  State.counters["gdb_ms"] = GdbMs;
  State.counters["ratio_to_gdb"] = TavroMs / GdbMs;
}

BENCHMARK(CopyHexFlash1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveRam64KiBQemu)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
