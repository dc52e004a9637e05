// The Memory Usage map with 100,000 symbols (plus sections and segments):
// the layout pass (Update: label groups, scroll bars, title) and the paint of
// one frame of a 1200 x 800 canvas, at the minimum zoom, fitted to all
// regions and at the maximum zoom. Goal: a frame under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QSlider>

#include <climits>

#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageLayout.h"
#include "views/memory/MemoryUsageWindow.h"

namespace {

constexpr int kNumSymbols = 100000;

void Add(int Kind, U64 Start, U64 Size, const char* sName) {
  MEMORY_REGION r{};
  r.Start = Start;
  r.Size = Size;
  r.DisplayAddr = Start;
  r.Kind = static_cast<U8>(Kind);
  MEMMAP_AddRegion(&r, sName);
}

// Flash and RAM segments, four sections and 100,000 symbols of 4 to 64 bytes,
// with some gaps between them.
CMemoryUsageWindow* Window() {
  static CMemoryUsageWindow* s_p = nullptr;
  if (s_p) {
    return s_p;
  }
  s_p = CMemoryUsageWindow::GetInstance();
  s_p->resize(1200, 800);
  s_p->show();
  QApplication::processEvents();
  // Opened without a program: the regions below stand in for the program's.
  s_p->Init();
  Add(REGION_SEGMENT, 0x0, 0x400000, "FLASH");
  Add(REGION_SEGMENT, 0x20000000, 0x200000, "RAM");
  Add(REGION_SECTION, 0x0, 0x200, ".vectors");
  Add(REGION_SECTION, 0x200, 0x300000, ".text");
  Add(REGION_SECTION, 0x20000000, 0x80000, ".data");
  Add(REGION_SECTION, 0x20080000, 0x100000, ".bss");
  U64 a = 0x200;
  for (int i = 0; i < kNumSymbols; ++i) {
    const U64 Size = 4u << (i % 5);
    const U64 Base = i < kNumSymbols * 3 / 4 ? 0 : 0x20000000;
    if (i == kNumSymbols * 3 / 4) {
      a = 0;
    }
    Add(REGION_SYMBOL, Base + a, Size, nullptr);
    a += Size + (i % 7 == 0 ? 8 : 0);
  }
  MEMMAP_RebuildRegions();
  s_p->OnContentChanged();
  QApplication::processEvents();
  s_p->Update();
  return s_p;
}

void SetZoom(benchmark::State& State, int Which) {
  CMemoryUsageWindow* p = Window();
  if (Which == 0) {
    p->GetZoomSlider()->setValue(0);
    p->GetVerticalScrollBar()->setValue(0x100000);
  } else if (Which == 1) {
    p->ScaleToFitAllRegions();
    p->ScaleToFitAllRegions();
  } else {
    p->GetZoomSlider()->setValue(INT_MAX);
  }
  State.counters["bytes_per_pixel"] = MEMUSAGE_GetView().YScale;
}

void UpdateTime(benchmark::State& State) {
  SetZoom(State, static_cast<int>(State.range(0)));
  CMemoryUsageWindow* p = Window();
  for (auto _ : State) {
    p->Update();
  }
  size_t Groups = 0;
  for (const auto& g : MEMUSAGE_GetView().Groups) {
    Groups += g.size();
  }
  State.counters["label_groups"] = static_cast<double>(Groups);
}

void PaintTime(benchmark::State& State) {
  SetZoom(State, static_cast<int>(State.range(0)));
  CMemoryUsageWindow* p = Window();
  p->Update();
  QPixmap Target(p->GetCanvas()->size());
  for (auto _ : State) {
    p->GetCanvas()->render(&Target);
  }
}

void FrameTime(benchmark::State& State) {
  SetZoom(State, static_cast<int>(State.range(0)));
  CMemoryUsageWindow* p = Window();
  QPixmap Target(p->GetCanvas()->size());
  for (auto _ : State) {
    p->Update();
    p->GetCanvas()->render(&Target);
  }
}

}  // namespace

// Argument: 0 minimum zoom (0.01 bytes a pixel), 1 fitted to all regions, 2 maximum zoom.
BENCHMARK(UpdateTime)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintTime)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameTime)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
