#pragma once
// A table window that shows the register model in a tree, as the Registers
// window will: it forwards the read results of the device to the model's
// result handlers and records the register reads it is answered; and the
// actions of the Target.* write commands bound to recorders.

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <vector>

#include "commands/ActionRegistry.h"
#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "gui/Views.h"
#include "views/registers/RegistersDataModel.h"

namespace RegTest {

struct REGS_READ {
  QList<U32> Idx;
  QList<int> States;  // of the registers read, when the answer came
};

class CRegWindow : public CModelViewWindow {
public:
  explicit CRegWindow(QWidget* pParent) : CModelViewWindow(pParent, QStringLiteral("Registers")) {
    auto* pView = new CTreeView(this, false);
    SetView(pView, false);
    setCentralWidget(pView);
    Model = new CRegistersDataModel(this);
    SetDataModel(Model, nullptr);
  }
  void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64*, U8*) override {
    // The states of the registers of the group that was read.
    const QList<U32> Idx(paIdx, paIdx + Cnt);
    QList<int> States;
    for (const REG_ITEM* p : Model->GetTables().CoreRegs.values(static_cast<I32>(paIdx[0]))) {
      QList<U32> GroupIdx;
      QList<int> GroupStates;
      for (const auto& r : p->pParent->Children) {
        if (r->Kind == RIT_REGISTER && r->Id().isEmpty() && r->Index >= 0 && r->ReadAction == RA_NONE) {
          GroupIdx << static_cast<U32>(r->Index);
          GroupStates << Model->data(Model->IndexOf(r.get()), ITEM_ROLE_READ_STATE).toInt();
        }
      }
      if (GroupIdx == Idx) {
        States = GroupStates;
      }
    }
    Reads.push_back({Idx, States});
    Model->OnRegsRead(Cnt, paIdx);
  }
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char*, U8* paData, U8*) override {
    Model->OnMemRead(Addr, Size, paData);
  }
  // Expands every row and lays the rows out.
  void ShowAll() {
    GetView()->expandAll();
    GetView()->doItemsLayout();
    QCoreApplication::processEvents();
  }
  CRegistersDataModel* Model = nullptr;
  std::vector<REGS_READ> Reads;
};

// A shown main window holding one register window.
struct CShownRegWindow {
  CShownRegWindow() {
    Main = std::make_unique<QMainWindow>();
    Main->resize(700, 2000);
    Main->setCentralWidget(new QWidget(Main.get()));
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName(QStringLiteral("Registers"));
    Window = new CRegWindow(pDock);
    pDock->setWidget(Window);
    Main->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    QObject::connect(pDock, &QDockWidget::visibilityChanged, Window, &CWindow::VisibilityChanged);
    Main->show();
    Exposed = QTest::qWaitForWindowExposed(Main.get());
  }
  std::unique_ptr<QMainWindow> Main;
  CRegWindow* Window = nullptr;
  bool Exposed = false;
};

// The actions of commands, bound to recorders of their arguments, enabled.
struct CCommandRecorder {
  explicit CCommandRecorder(const QStringList& Names) {
    for (const QString& s : Names) {
      const int Id = ACTION_FindIdByCommandName(s);
      auto pAction = std::make_unique<QAction>();
      QObject::connect(pAction.get(), &QAction::triggered, [this, Id, s] {
        Calls.append(s + QLatin1Char(' ') + ACTION_GetArgs(Id).join(QLatin1Char(' ')));
        ACTION_SetResult(Id, 0);
      });
      ACTION_BindQAction(Id, pAction.get());
      ACTION_SetEnabled(Id, true);
      Actions.push_back(std::move(pAction));
    }
  }
  std::vector<std::unique_ptr<QAction>> Actions;
  QStringList Calls;
};

}  // namespace RegTest
