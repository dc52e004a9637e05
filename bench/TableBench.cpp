// The table and tree framework with 100,000 rows, offscreen: the first paint of a
// window, a keystroke in the filter bar until the view is repainted, a full sort, and
// the reads asked for after a halt (only the visible stale rows are read).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTreeView>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/DockWindow.h"
#include "gui/FilterBar.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/TableModel.h"
#include "gui/Views.h"

namespace {

// Times a table or tree window over 100,000 generated rows: painting, filtering, sorting and
// re-reading after a halt. The model keeps its rows as linked nodes in memory, the window shows
// them in a tree view with a filter bar, and a setup struct docks that window in a main window.
// Each benchmark function builds its own setup, shows it, then drives the view directly, forcing a
// repaint where painting belongs to the figure. The application object must exist before a
// benchmark runs, because widgets need it.
constexpr int ROWS = 100000;
// 10,000 chains of 10 nodes give the same 100,000 rows as the flat table; keep the product equal
// to ROWS, or the flat and tree figures stop being comparable.
constexpr int TREE_TOP_ROWS = 10000;
constexpr int TREE_DEPTH = 10;

// Installed by main as the run control query; nothing runs here, so the answer is a constant.
bool NoJobQueued() { return false; }

// The windows' debug notes (a halt at another PC) would drown the figures.
void DropDebugNotes(QtMsgType Type, const QMessageLogContext&, const QString& sText) {
  // Other message types still go to stderr, apart from the benchmark report on stdout.
  if (Type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(sText));
}

// One node per row; a flat table has only top-level nodes, the tree chains of ten levels.
struct NODE {
  QString Name;
  I64 Value = 0;
  NODE* Parent = nullptr;
  // Position among the parent's children, stored so that parent() can build an index without
  // searching for it.
  int Row = 0;
  std::vector<std::unique_ptr<NODE>> Children;
};

class CBenchModel : public CTableModel {
public:
  // A xorshift generator with a fixed seed supplies names and values, so every run of the program
  // works on the same rows. Numbers in the names can repeat.
  CBenchModel(CModelViewWindow* pWindow, bool Tree) : CTableModel(pWindow) {
    U64 x = 0x9E3779B97F4A7C15ull;
    auto Next = [&x] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    const int nTop = Tree ? TREE_TOP_ROWS : ROWS;
    for (int i = 0; i < nTop; ++i) {
      NODE* p = Add(&Root, QString("item_%1").arg(Next() % 1000000), static_cast<I64>(Next() % 100000));
      // Starts at 1 because the top node is already level one; p moves down to the new node, which
      // makes a chain rather than siblings.
      for (int d = 1; Tree && d < TREE_DEPTH; ++d) p = Add(p, QString("member_%1").arg(d), d);
    }
  }
  // The index carries the node's address, which parent(), rowCount() and data() cast back. An
  // invalid parent stands for Root.
  QModelIndex index(int Row, int Col, const QModelIndex& Parent = QModelIndex()) const override {
    const NODE* p = Parent.isValid() ? static_cast<NODE*>(Parent.internalPointer()) : &Root;
    if (Row < 0 || Col < 0 || Col > 1 || Row >= static_cast<int>(p->Children.size())) return {};
    return createIndex(Row, Col, p->Children[Row].get());
  }
  QModelIndex parent(const QModelIndex& Index) const override {
    NODE* p = Index.isValid() ? static_cast<NODE*>(Index.internalPointer())->Parent : nullptr;
    // Root is never exposed as an index: top-level nodes report an invalid parent. Parent indexes
    // use column 0, the column that has children.
    return (!p || p == &Root) ? QModelIndex() : createIndex(p->Row, 0, p);
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
    if (Parent.column() > 0) return 0;
    const NODE* p = Parent.isValid() ? static_cast<NODE*>(Parent.internalPointer()) : &Root;
    return static_cast<int>(p->Children.size());
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
  bool hasChildren(const QModelIndex& Parent) const override { return rowCount(Parent) > 0; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Index.isValid()) {
      const NODE* n = static_cast<NODE*>(Index.internalPointer());
      if (Role == Qt::DisplayRole) return Index.column() == 0 ? QVariant(n->Name) : QVariant(QString::number(n->Value));
      // Hands out the number itself, where the display role gives text; compared as text, 10 would
      // come before 9.
      if (Role == ITEM_ROLE_VALUE && Index.column() == 1) return QVariant(static_cast<qlonglong>(n->Value));
    }
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal) return Section == 0 ? "Name" : "Value";
    return CTableModel::headerData(Section, Orientation, Role);
  }
  // Stands in for a read from a device: it counts the request and marks the item as read, leaving
  // the value unchanged.
  void ReadItem(const QModelIndex& Index) override {
    ++Reads;
    SetItemDataRecursive(Index, ITEM_ROLE_READ_STATE, 1, false, true);
  }
  long Reads = 0;

private:
  static NODE* Add(NODE* pParent, const QString& sName, I64 Value) {
    auto p = std::make_unique<NODE>();
    p->Name = sName;
    p->Value = Value;
    p->Parent = pParent;
    // Taken before the push, so the first child gets 0. It stays right because nodes are only
    // appended.
    p->Row = static_cast<int>(pParent->Children.size());
    pParent->Children.push_back(std::move(p));
    // The node lives on the heap, so its address, held by children and indexes, survives growth of
    // the vector.
    return pParent->Children.back().get();
  }
  NODE Root;
};

class CBenchWindow : public CModelViewWindow {
public:
  CBenchWindow(QWidget* pParent, bool Tree) : CModelViewWindow(pParent, "BenchTable") {
    SetView(new CTreeView(this, true), true);
    SetColumnFlags(0, 0x01);
    SetColumnFlags(1, 0x10);
    // Created here but attached later, in ShowAndPaint(), so that FirstPaint can build the rows
    // off the clock and time the attaching.
    Model = new CBenchModel(this, Tree);
  }
  CBenchModel* Model = nullptr;
};

// A main window with the table window in a dock, shown offscreen.
struct TABLE_SETUP {
  explicit TABLE_SETUP(bool Tree) {
    Main = std::make_unique<QMainWindow>();
    Main->resize(800, 600);
    Main->setCentralWidget(new QWidget(Main.get()));
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName("BenchTable");
    Window = new CBenchWindow(pDock, Tree);
    pDock->setWidget(Window);
    Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
  }
  // processEvents() handles the events queued by showing the window; repaint() then paints at
  // once, where update() would merely queue a paint that falls outside the measurement.
  void ShowAndPaint() {
    Window->SetDataModel(Window->Model, nullptr);
    Window->ShowFilterBar(true);
    Main->show();
    QApplication::processEvents();
    Window->GetView()->viewport()->repaint();
  }
  std::unique_ptr<QMainWindow> Main;
  // Belongs to the dock, which belongs to Main, so it is deleted with Main and must not be deleted
  // separately.
  CBenchWindow* Window = nullptr;
};

void FirstPaint(benchmark::State& State, bool Tree) {
  for (auto _ : State) {
    State.PauseTiming();
    auto p = std::make_unique<TABLE_SETUP>(Tree);
    State.ResumeTiming();
    p->ShowAndPaint();
    State.PauseTiming();
    // Teardown of the window and its rows is kept off the clock too. Timing resumes afterwards
    // because the next pass begins with a pause, which needs a running clock.
    p.reset();
    State.ResumeTiming();
  }
}

void FilterKeystroke(benchmark::State& State, bool Tree) {
  TABLE_SETUP s(Tree);
  s.ShowAndPaint();
  CFilterHeaderView* pBar = s.Window->GetFilterBar();
  const QString aTexts[] = {"item_1", "item_12"};  // one more character, then one less
  int i = 0;
  for (auto _ : State) {
    // Even passes set "item_1", odd ones "item_12". The first pass starts from an unfiltered
    // table, so ten passes are one initial filter, five narrowings and four widenings.
    pBar->SetFilterText(0, aTexts[i++ & 1]);
    s.Window->GetView()->viewport()->repaint();
  }
  // Counts top-level rows, so a chain in the tree counts once.
  State.counters["shown"] = s.Window->GetView()->model()->rowCount();
}

// One keystroke in the name filter of the flat table sorted by a column (0 the names, 1
// the numbers): a typed character that narrows "item_" (every row) to "item_1" (about a
// tenth), or a deleted one that widens "item_1" back to every row. Timed until the view
// is repainted.
void FilterStep(benchmark::State& State, int SortColumn, bool Narrow) {
  TABLE_SETUP s(false);
  s.ShowAndPaint();
  // Sorted before the filter is touched, so the timed step works on a view that already has its
  // sort column.
  s.Window->GetView()->sortByColumn(SortColumn, Qt::AscendingOrder);
  CFilterHeaderView* pBar = s.Window->GetFilterBar();
  const QString sFrom = Narrow ? "item_" : "item_1";
  const QString sTo = Narrow ? "item_1" : "item_";
  for (auto _ : State) {
    State.PauseTiming();
    pBar->SetFilterText(0, sFrom);
    // Painting the starting state while paused keeps its cost out of the timed step. For "item_1",
    // 111,111 of the 1,000,000 possible numbers begin with 1, hence about a tenth of the rows.
    s.Window->GetView()->viewport()->repaint();
    State.ResumeTiming();
    pBar->SetFilterText(0, sTo);
    s.Window->GetView()->viewport()->repaint();
  }
  State.counters["shown"] = s.Window->GetView()->model()->rowCount();
}

void FullSort(benchmark::State& State, bool Tree) {
  TABLE_SETUP s(Tree);
  s.ShowAndPaint();
  int i = 0;
  for (auto _ : State) {
    // Passes 0 to 3 sort names ascending, numbers ascending, names descending, numbers descending.
    // The column changes each time, so no pass repeats the request before it.
    s.Window->GetView()->sortByColumn(i % 2, (i / 2) % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    ++i;
  }
}

void ReadsPerHalt(benchmark::State& State, bool Tree) {
  TABLE_SETUP s(Tree);
  s.ShowAndPaint();
  // Opens levels 0 to 3, which brings the first five rows of each ten-row chain into the view.
  if (Tree) s.Window->GetView()->expandToDepth(3);
  QApplication::processEvents();
  long Halts = 0;
  // Reset after the events are processed, so reads caused by showing and expanding are not counted
  // as reads of a halt.
  s.Window->Model->Reads = 0;
  for (auto _ : State) {
    s.Window->OnDeviceHaltDone(0, HALT_OTHER);
    s.Window->RefreshStaleItems();
    s.Window->GetView()->viewport()->repaint();
    ++Halts;
  }
  State.counters["reads_per_halt"] = static_cast<double>(s.Window->Model->Reads) / std::max(1L, Halts);
}

// A repaint of the whole window, as on activation changes and free runs.
void WindowRepaint(benchmark::State& State, bool Tree) {
  TABLE_SETUP s(Tree);
  s.ShowAndPaint();
  for (auto _ : State) {
    s.Window->Repaint();
    s.Window->GetView()->viewport()->repaint();
  }
}

// The pass counts are fixed: left to itself, the library repeats until enough measured time has
// passed, and paused setup does not count towards that. FullSort needs a multiple of 4 to cover
// both columns in both orders equally.
BENCHMARK_CAPTURE(WindowRepaint, flat, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(FirstPaint, flat, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstPaint, tree, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FilterKeystroke, flat, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(FilterKeystroke, tree, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(FilterStep, narrow_by_text, 0, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FilterStep, widen_by_text, 0, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FilterStep, narrow_by_number, 1, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FilterStep, widen_by_number, 1, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(FullSort, flat, false)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(FullSort, tree, true)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK_CAPTURE(ReadsPerHalt, flat, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(ReadsPerHalt, tree, true)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A value
  // already set wins, so the windows can also be shown on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  MODELVIEW_SetRunControlQuery(&NoJobQueued);
  qInstallMessageHandler(&DropDebugNotes);
  // QApplication has already taken its own options out of argv; the benchmark library parses what
  // remains.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
