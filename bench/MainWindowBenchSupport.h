// Helpers of the benchmarks (and the instruction-count guard) that drive the main window:
// the row of a function in the Functions window, the data windows a stepping user keeps
// open, and whether the GUI is idle on the last stop.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

#include "base/Timer.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/MainWindow.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "views/functions/FunctionsWindow.h"
#include "views/source/SourceWindow.h"

// The row of the function in the Functions window's list, or an invalid index.
inline QModelIndex BENCH_FunctionRow(CFunctionsWindow* pFuncs, const QString& sName) {
  CFunctionsDataModel* pModel = pFuncs->GetFunctionsModel();
  for (int i = 0; i < pModel->rowCount(); ++i) {
    const QModelIndex Index = pModel->index(i, 0);
    if (pModel->data(Index).toString() == sName) return Index;
  }
  return {};
}

// Shows the Disassembly, Local Data, Call Stack, Registers, Memory and Watched Data windows;
// the list of those with the Source window first and Watched Data last.
inline QList<CWindow*> BENCH_ShowDataWindows() {
  CMainWindow* pMain = CMainWindow::GetInstance();
  QList<CWindow*> aWindows = {pMain->GetSourceWindow(),
                              pMain->FindWindowByName(QStringLiteral("Disassembly"), false),
                              pMain->FindWindowByName(QStringLiteral("Local Data"), false),
                              pMain->FindWindowByName(QStringLiteral("Call Stack"), false),
                              pMain->GetRegisterWindow(0),
                              pMain->GetMemoryWindow(0),
                              pMain->FindWindowByName(QStringLiteral("Watched Data"), false)};
  aWindows.removeAll(nullptr);
  for (CWindow* p : aWindows) {
    if (p != pMain->GetSourceWindow()) pMain->ShowDebugWindow(p, false);
  }
  return aWindows;
}

// The windows' update timers stopped, no device job queued, no device event undelivered,
// the source window on the PC of the halted target.
inline bool BENCH_IsGuiIdle(const QList<CWindow*>& aWindows) {
  for (CWindow* p : aWindows) {
    if (auto* pView = qobject_cast<CModelViewWindow*>(p);
        pView && pView->GetUpdateTimer() && pView->GetUpdateTimer()->isActive()) {
      return false;
    }
  }
  CDevice* pDevice = CDevice::GetInstance();
  auto* pSource = qobject_cast<CSourceWindow*>(CMainWindow::GetInstance()->GetSourceWindow());
  return pDevice->IsHaltedPublished() && !pDevice->IsSrcStepInProgress() && pDevice->FindQueuedJob(JT_ANY, nullptr) < 0 &&
         DEVEVT_GetNumPushed() == DEVEVT_GetNumPopped() && (!pSource || pSource->GetPC() == pDevice->GetPC());
}
