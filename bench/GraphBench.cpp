// The graph widget with 10 million samples, offscreen: a full repaint of the
// canvas (layout and painting into the off-screen image) with the whole
// recording in view, with one second in view, and while new samples arrive at
// the end. Painting follows the plot width, not the sample count: the pixel
// columns walk forwards, each finding its last sample by a search from a guess,
// and read the pyramid of block summaries for the samples they cover. Goal: a
// repaint under 16 ms. Run pinned: taskset -c N build/bench/GraphBench.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>

#include <memory>

#include "views/graphs/GraphWidget.h"

namespace {

constexpr U64 kSamples = 10000000;

// A noisy random walk, one sample every 10 microseconds: no two neighbours
// equal, so that run compression keeps every sample.
std::unique_ptr<CGraphWidget> MakeWidget(int NumGraphs) {
  auto w = std::make_unique<CGraphWidget>();
  w->resize(1600, 600);
  w->SetPlotFont(QApplication::font());  // as the graph windows do
  w->show();
  U64 x = 0x9E3779B97F4A7C15ull;
  for (int g = 0; g < NumGraphs; ++g) {
    w->AddGraph(QStringLiteral("graph %1").arg(g), 0, 12, QStringLiteral("mA"));
    GRAPH_SERIES* s = w->GetGraph(g);
    double v = 0;
    for (U64 i = 0; i < kSamples / static_cast<U64>(NumGraphs); ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v += static_cast<double>(x % 2001) / 1000.0 - 1.0;
      GRAPH_AddSample(s, i * 10 * static_cast<U64>(NumGraphs), v);
    }
  }
  return w;
}

// The widgets shared by the runs; they go before the application does.
std::unique_ptr<CGraphWidget> g_apWidgets[3];

CGraphWidget* Shared(int NumGraphs) {
  if (!g_apWidgets[NumGraphs]) g_apWidgets[NumGraphs] = MakeWidget(NumGraphs);
  return g_apWidgets[NumGraphs].get();
}

void Repaint(benchmark::State& State, int NumGraphs, int TimeScale) {
  CGraphWidget* w = Shared(NumGraphs);
  w->GetTimeScaleBox()->setCurrentIndex(TimeScale);
  w->RenderPlot();
  // A fixed scale shows the middle of the recording; "Fit Width" all of it.
  if (TimeScale != GRAPH_TIME_SCALE_FIT_WIDTH) w->ScrollTo(w->View().DataEnd / 2);
  for (auto _ : State) {
    const QImage Image = w->RenderPlot();
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.counters["samples"] = static_cast<double>(kSamples);
  State.counters["columns"] = w->GetPlotRect().width();
}

// New samples arrive at the end while the view follows them.
void RepaintWhileFollowing(benchmark::State& State) {
  auto w = MakeWidget(1);
  w->GetTimeScaleBox()->setCurrentIndex(GRAPH_TIME_SCALE_FIT_WIDTH);
  GRAPH_SERIES* s = w->GetGraph(0);
  U64 t = GRAPH_GetNewestTime(s);
  double v = 0;
  for (auto _ : State) {
    for (int i = 0; i < 1000; ++i) GRAPH_AddSample(s, t += 10, v += (i & 1) ? 0.5 : -0.25);
    const QImage Image = w->RenderPlot();
    benchmark::DoNotOptimize(Image.constBits());
  }
}

BENCHMARK_CAPTURE(Repaint, whole_recording_in_view, 1, GRAPH_TIME_SCALE_FIT_WIDTH)
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(Repaint, one_second_in_view, 1, 15)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(Repaint, two_graphs_whole_recording, 2, GRAPH_TIME_SCALE_FIT_WIDTH)
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(RepaintWhileFollowing)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (auto& p : g_apWidgets) p.reset();
  benchmark::Shutdown();
  return 0;
}
