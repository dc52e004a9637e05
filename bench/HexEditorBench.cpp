// The memory hex editor: a full repaint of 200 rows of 32 bytes, MergeData
// throughput, paging through the 16 MiB flash of the emulated RV32 device
// (first read, then from the cache; goal: a page in under 16 ms once read),
// and the row text of 16 MiB against xxd formatting the same bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryFile>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gui/Theme.h"
#include "platform/probe/ProbeApi.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEvents.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemWinServices.h"

namespace {

// One mebibyte, a power of two: ReadFromVector wraps addresses with a mask of size minus one, so
// another size must be a power of two as well.
std::vector<U8> g_Memory(1 << 20);

// Serves the editor's reads from g_Memory, gives each byte status 0 and returns the number of
// bytes asked for. Addresses past the end wrap: 0x100004 reads index 4.
I32 ReadFromVector(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus) {
  for (U64 i = 0; i < pReq->NumBytes; ++i) {
    paValues[i] = g_Memory[(pReq->Addr + i) & (g_Memory.size() - 1)];
    paStatus[i] = 0;
  }
  return static_cast<I32>(pReq->NumBytes);
}

// The structure is zeroed first, so each callback other than ReadMemory is null instead of holding
// stack garbage.
HEXEDIT_CALLBACKS VectorCallbacks() {
  HEXEDIT_CALLBACKS c;
  std::memset(&c, 0, sizeof(c));
  c.ReadMemory = ReadFromVector;
  return c;
}

// Sizes an editor's view to Columns x Rows cells through its window.
void SizeView(CHexEditor& e, int Columns, int Rows) {
  e.EnableView(true);
  QWidget* w = e.window();
  w->show();
  // Lets the show and its layout take effect before the widget sizes are measured below.
  QApplication::processEvents();
  QWidget* v = e.GetViewport();
  // Window size minus viewport size is what surrounds the cells. Adding it to the wanted cell area
  // gives the viewport that area: with a window 20 pixels wider than its viewport, 143 columns
  // need 143 character widths plus 20.
  w->resize(Columns * e.GetCharWidth() + w->width() - v->width(), Rows * e.GetRowHeight() + w->height() - v->height());
  QApplication::processEvents();
  e.RefreshView();
  QApplication::processEvents();
}

// 200 rows of 32 bytes repainted whole: with every byte changed since the
// last read (each item and character drawn as a marked run), or unchanged.
void FullRepaint(benchmark::State& State, bool Changed) {
  CHexEditor::SetAddressWidth(4);
  CHexEditor e(nullptr, Qt::Window, QStringLiteral("BenchMemory"), VectorCallbacks());
  e.SetFont(GUI_GetFont(FONT_APP_MONO));
  SizeView(e, 143, 199);
  // The figures hold for this geometry only, so a font or layout that gives another one ends the
  // run with an error. The height asked for is 199 rows, yet 200 must be visible: the count
  // includes one row more.
  if (e.GetBytesPerRow() != 32 || e.GetVisibleRowCount() != 200) {
    State.SkipWithError("view is not 200 x 32");
    return;
  }
  U8 Flip = 0;
  for (auto _ : State) {
    if (Changed) {
      for (U8& b : g_Memory) b ^= ++Flip;
      e.RefreshView();  // every byte changed: every row dirty, marked
    } else {
      e.InvalidateData();
    }
    // repaint() paints before it returns, whereas update() would only queue the work and leave it
    // outside the timed iteration.
    e.GetViewport()->repaint();
  }
  State.counters["rows"] = 200;
  State.counters["bytes_per_row"] = e.GetBytesPerRow();
}

// MergeData of a 200 x 32 view, alternating contents (changes marked).
void MergeDataThroughput(benchmark::State& State) {
  CHexEditor::SetAddressWidth(4);
  CHexEditor e(nullptr, Qt::Window, QStringLiteral("BenchMemory"), VectorCallbacks());
  e.SetFont(GUI_GetFont(FONT_APP_MONO));
  SizeView(e, 143, 199);
  const U32 n = e.GetVisibleByteCount();
  std::vector<U8> a(n), b(n), s(n, 0);
  for (U32 i = 0; i < n; ++i) {
    a[i] = static_cast<U8>(i);
    // Differs from a[i] at every index: the difference is 2i + 1, which is odd and so never 0
    // modulo 256. For i = 100 the values are 100 and 301 mod 256 = 45. Alternating the two buffers
    // therefore changes all n bytes on each call after the first.
    b[i] = static_cast<U8>(i * 3 + 1);
  }
  bool Odd = false;
  for (auto _ : State) {
    Odd = !Odd;
    e.MergeData(0, n, Odd ? a.data() : b.data(), s.data());
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * n);
}

// The row text of 16 MiB in rows of 16 bytes, against xxd on the same bytes.
void FormatRows16MiB(benchmark::State& State) {
  const size_t Size = 16u << 20;
  std::vector<U8> Bytes(Size);
  // The product is formed first, then shifted, and the cast keeps its bits 13 to 20. Index 1 gives
  // 2654435761 >> 13 = 324027, stored as 187. The contents vary but are the same on every run.
  for (size_t i = 0; i < Size; ++i) Bytes[i] = static_cast<U8>(i * 2654435761u >> 13);
  std::vector<U8> Status(16, 0);
  HEXEDIT_LAYOUT L;
  L.BytesPerRow = 16;
  // Room for 80 characters a row, 83,886,080 bytes for the 1,048,576 rows. Rows are packed at
  // their real length, so they fit as long as they average no more than 80.
  std::vector<char> Out(Size / 16 * 80);
  char acRow[HEXEDIT_ROW_BUFFER_SIZE + 1];
  for (auto _ : State) {
    char* p = Out.data();
    int NumRuns = 0;
    for (size_t r = 0; r < Size; r += 16) {
      const int n = HEXEDIT_FormatRow(L, r, Bytes.data() + r, Status.data(), nullptr, 0, acRow, nullptr, &NumRuns);
      std::memcpy(p, acRow, static_cast<size_t>(n));
      p += n;
    }
    benchmark::DoNotOptimize(p);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
  // xxd on the same bytes, its output discarded.
  QTemporaryFile File;
  // This part runs after the timed loop. If the file can't be written, the formatting figures
  // still stand and the xxd counters are left out.
  if (!File.open() || File.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<qint64>(Size)) !=
                          static_cast<qint64>(Size)) {
    return;
  }
  // xxd opens the file by name in another process, so bytes still in this object's buffer would be
  // missing from its input.
  File.flush();
  // Starts above any real duration, so the first run replaces it; the fastest of three runs is
  // kept.
  double Best = 1e9;
  for (int i = 0; i < 3; ++i) {
    QProcess Xxd;
    Xxd.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    // Started before the process, so the time includes launching xxd and reading the file.
    t.start();
    Xxd.start(QStringLiteral("xxd"), {File.fileName()});
    // A missing xxd, a run of over 60 seconds or a nonzero exit code is reported as -1, without a
    // throughput figure.
    if (!Xxd.waitForFinished(60000) || Xxd.exitCode() != 0) {
      State.counters["xxd_s"] = -1;
      return;
    }
    Best = std::min(Best, t.nsecsElapsed() / 1e9);
  }
  State.counters["xxd_s"] = Best;
  State.counters["xxd_MBps"] = Size / Best / 1e6;
}

// ---------------------------------------------------------------------------
// Paging through the flash of the emulated RV32 device.

bool Pump(const std::function<bool()>& Done, int TimeoutMs = 20000) {
  // Alternates device events and Qt events on the calling thread until Done holds. Done is tested
  // first, so a condition already met returns at once; false means the time ran out.
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    DEVEVT_Drain(1000);
    QCoreApplication::processEvents();
    if (std::chrono::steady_clock::now() > End) return false;
    QThread::usleep(50);
  }
  return true;
}

// Counts the completion callbacks, so that the Pump conditions in ScrollFlash16MiB can wait for
// the asynchronous device calls.
class CConnect : public CDeviceEventListener {
public:
  int Connected = 0, Config = 0, Reset = 0, Halted = 0, Disconnected = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { ++Connected; }
  void OnDeviceSetConfigParamDone(int, int) override { ++Config; }
  void OnDeviceResetDone(U64, RESET_MODES) override { ++Reset; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++Halted; }
  void OnDeviceDisconnectDone() override { ++Disconnected; }
};

// One page down and the wait until every byte of the new page is read.
bool PageDown(CHexEditor& e) {
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  // sendEvent delivers the key directly, so the editor has handled it before the wait below
  // begins.
  QApplication::sendEvent(e.GetForm().pTextEditor, &Press);
  QKeyEvent Release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(e.GetForm().pTextEditor, &Release);
  const bool Ok = Pump([&] {
    // Extra holds one status per byte. An empty array also contains no HBS_NOT_READ, so it is
    // ruled out separately.
    const QByteArray& s = e.GetViewData().Extra;
    return !s.isEmpty() && s.count(static_cast<char>(HBS_NOT_READ)) == 0;
  });
  e.GetViewport()->repaint();
  return Ok;
}

void ScrollFlash16MiB(benchmark::State& State) {
  CDeviceDataManager::GetInstance();
  CDevice* pDevice = CDevice::GetInstance();
  CConnect Heard;
  pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "FE310-G000");
  pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_JTAG);
  if (!Pump([&] { return Heard.Config >= 1; }) || pDevice->ConnectAsync(CM_DOWNLOAD_RESET) != 0 ||
      !Pump([&] { return Heard.Connected > 0; })) {
    State.SkipWithError("no connection to the emulated RV32 device");
    return;
  }
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  {
    // Held for COREHOST_Init only; the block ends before the reset, so Pump doesn't wait with the
    // mutex locked.
    QMutexLocker Hold(pDevice->GetDeviceMutex());
    if (COREHOST_Init(static_cast<I32>(VEZOVUZE_CORE_RV32)) != 0) {
      State.SkipWithError("no core support plug-in");
      return;
    }
  }
  pDevice->ResetAsync(RM_RESET_HALT);
  Pump([&] { return Heard.Reset > 0 && pDevice->IsHaltedPublished(); });
  pDevice->SetSessionStarted();
  auto pHost = std::make_unique<CHexEditorHost>(QStringLiteral("BenchFlash"));
  // Belongs to pHost, so the reference must not be used after pHost.reset() below.
  CHexEditor& e = *pHost->GetEditor();
  pHost->show();
  SizeView(e, 143, 199);
  const U64 Flash = 0x20000000;
  const U64 FlashSize = 16u << 20;
  // One row less than is visible: 199 * 32 = 6368 bytes for 200 rows of 32.
  const U64 Page = static_cast<U64>(e.GetVisibleRowCount() - 1) * e.GetBytesPerRow();
  double FirstReadMs = 0, CachedMs = 0;
  int Pages = 0;
  for (auto _ : State) {
    // Both passes cover the same addresses, so the second finds what the first has read.
    for (int Pass = 0; Pass < 2; ++Pass) {
      e.GoToAddress(Flash, true, false);
      // The first page is awaited before the timer starts and isn't part of the average.
      Pump([&] {
        const QByteArray& st = e.GetViewData().Extra;
        return !st.isEmpty() && st.count(static_cast<char>(HBS_NOT_READ)) == 0;
      });
      QElapsedTimer t;
      t.start();
      Pages = 0;
      // Stops when another page would start at or past the end of the flash. With steps of 6368
      // bytes that makes 2634 pages, the last starting at offset 16,773,312.
      while (e.GetFirstAddress() + Page < Flash + FlashSize) {
        if (!PageDown(e)) {
          const QByteArray& st = e.GetViewData().Extra;
          std::fprintf(stderr, "page at 0x%llx: %lld of %lld not read, pass %d\n",
                       static_cast<unsigned long long>(e.GetFirstAddress()),
                       static_cast<long long>(st.count(static_cast<char>(HBS_NOT_READ))), static_cast<long long>(st.size()), Pass);
          State.SkipWithError("page not read");
          return;
        }
        ++Pages;
      }
      (Pass == 0 ? FirstReadMs : CachedMs) = t.nsecsElapsed() / 1e6 / Pages;
    }
  }
  State.counters["pages"] = Pages;
  State.counters["page_bytes"] = static_cast<double>(Page);
  State.counters["first_read_ms_per_page"] = FirstReadMs;
  State.counters["cached_ms_per_page"] = CachedMs;
  // The editor goes before the device is disconnected.
  pHost.reset();
  pDevice->DisconnectAsync();
  Pump([&] { return Heard.Disconnected > 0; });
  QMutexLocker Hold(pDevice->GetDeviceMutex());
  COREHOST_Deinit();
}

BENCHMARK_CAPTURE(FullRepaint, every_byte_changed, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(FullRepaint, unchanged, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(MergeDataThroughput)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormatRows16MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
// One iteration is enough, as the function itself pages through the flash twice and averages over
// the pages.
BENCHMARK(ScrollFlash16MiB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, whose constructor loads the platform plug-in. A value already set
  // is kept, so the windows can be shown on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
