#pragma once
// A counting fake tree model on the table model base and a window that shows it, for the
// tests of the table and tree framework.

#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/TableModel.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"

// Waits for a condition with events processed; fails the test when it does not come.
#define WAIT_TRUE(Cond) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(Cond); }, 5000)) << #Cond

namespace TableTest {

struct NODE {
  QString Name;
  QVariant Value;  // ITEM_ROLE_VALUE of the value column
  NODE* Parent = nullptr;
  std::vector<std::unique_ptr<NODE>> Children;
  NODE* Add(const QString& sName, const QVariant& Value = QVariant()) {
    auto p = std::make_unique<NODE>();
    p->Name = sName;
    p->Value = Value;
    p->Parent = this;
    Children.push_back(std::move(p));
    return Children.back().get();
  }
  int Row() const {
    if (!Parent) return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i) {
      if (Parent->Children[i].get() == this) return static_cast<int>(i);
    }
    return -1;
  }
};

// Columns: 0 name, 1 value (the value as text and as role 33), 2 the same value as text
// only. Reads are counted per row name; a read marks the item pending (2) unless the
// model answers at once.
class CFakeModel : public CTableModel {
public:
  explicit CFakeModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}

  QModelIndex index(int Row, int Col, const QModelIndex& Parent = QModelIndex()) const override {
    const NODE* p = Parent.isValid() ? static_cast<NODE*>(Parent.internalPointer()) : &Root;
    if (Row < 0 || Col < 0 || Col >= columnCount() || Row >= static_cast<int>(p->Children.size())) return {};
    return createIndex(Row, Col, p->Children[Row].get());
  }
  QModelIndex parent(const QModelIndex& Index) const override {
    if (!Index.isValid()) return {};
    NODE* p = static_cast<NODE*>(Index.internalPointer())->Parent;
    return (!p || p == &Root) ? QModelIndex() : createIndex(p->Row(), 0, p);
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override {
    if (Parent.column() > 0) return 0;
    const NODE* p = Parent.isValid() ? static_cast<NODE*>(Parent.internalPointer()) : &Root;
    return static_cast<int>(p->Children.size());
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 3; }
  bool hasChildren(const QModelIndex& Parent) const override { return rowCount(Parent) > 0; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Index.isValid()) {
      const NODE* n = static_cast<NODE*>(Index.internalPointer());
      if (Role == Qt::DisplayRole) ++TextReads;
      if (Role == Qt::DisplayRole) return Index.column() == 0 ? QVariant(n->Name) : QVariant(n->Value.toString());
      if (Role == ITEM_ROLE_VALUE && Index.column() == 1) return n->Value;
      if (Role == ITEM_ROLE_NEW_ITEM_ROW && NewItemRow && !n->Parent->Parent && Index.row() == rowCount() - 1) {
        return true;
      }
    }
    return CTableModel::data(Index, Role);
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal) {
      return QStringList{"Name", "Value", "Text"}.value(Section);
    }
    return CTableModel::headerData(Section, Orientation, Role);
  }
  void ReadItem(const QModelIndex& Index) override {
    const NODE* n = static_cast<NODE*>(Index.internalPointer());
    ++Reads[n->Name];
    SetItemDataRecursive(Index, ITEM_ROLE_READ_STATE, AnswerReads ? 1 : 2, false, true);
  }
  // Rebuilds the model from the tree given.
  void Reset(std::function<void(NODE&)> Fill) {
    BeginResetModel();
    Root.Children.clear();
    Fill(Root);
    endResetModel();
  }
  NODE Root;
  QMap<QString, int> Reads;
  mutable int TextReads = 0;  // cell texts asked for
  bool AnswerReads = false;
  bool NewItemRow = false;
};

class CFakeWindow : public CModelViewWindow {
public:
  CFakeWindow(QWidget* pParent, const QString& sName, bool WithFilterBar = false)
      : CModelViewWindow(pParent, sName) {
    auto* pView = new CTreeView(this, true);
    SetView(pView, WithFilterBar);
    if (!WithFilterBar) setCentralWidget(pView);
    Model = new CFakeModel(this);
    SetDataModel(Model, nullptr);
    SetColumnFlags(0, 0x01);
    SetColumnFlags(1, 0x10);
    SetColumnFlags(2, 0x01);
  }
  void OnItemActivated(const QModelIndex& Index) override { Activated << Index; }
  // Rebuilds the model and lets the view lay the rows out.
  void Fill(std::function<void(NODE&)> Fn) {
    Model->Reset(Fn);
    GetView()->model()->rowCount();
    GetView()->doItemsLayout();
    QCoreApplication::processEvents();
  }
  CFakeModel* Model = nullptr;
  QModelIndexList Activated;
};

class CFakeDevice : public IWindowDevice {
public:
  bool IsConnected() const override { return Connected; }
  bool IsHalted() const override { return true; }
  U64 GetPC() const override { return 0x1000; }
  U8 GetPCStatus() const override { return 0; }
  U32 GetInstAlignment() const override { return 2; }
  bool Connected = true;
};

// A shown main window holding one fake table window; no run-control job is queued.
class Fixture : public ::testing::Test {
protected:
  void SetUp() override {
    WINDOW_SetDevice(&Device);
    MODELVIEW_SetRunControlQuery(&NoJobQueued);
    Main = std::make_unique<QMainWindow>();
    Main->resize(600, 500);
  }
  void TearDown() override {
    Main.reset();
    MODELVIEW_SetRunControlQuery(nullptr);
    WINDOW_SetDevice(nullptr);
  }
  CFakeWindow* Show(bool WithFilterBar = false) {
    // Table windows live in docks, as in the main window.
    Main->setCentralWidget(new QWidget(Main.get()));
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName("FakeTable");
    Window = new CFakeWindow(pDock, "FakeTable", WithFilterBar);
    pDock->setWidget(Window);
    Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    QObject::connect(pDock, &QDockWidget::visibilityChanged, Window, &CWindow::VisibilityChanged);
    Main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    return Window;
  }
  static bool NoJobQueued() { return JobQueued; }
  static inline bool JobQueued = false;
  CFakeDevice Device;
  std::unique_ptr<QMainWindow> Main;
  CFakeWindow* Window = nullptr;
};

}  // namespace TableTest
