#pragma once
// Stand-in for a window form with command actions: QActions named like the records,
// wired the way the window framework wires them (before-run step, handler, after-run
// step), with handlers that record their calls.

#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"

#include <QAction>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class CCommandTestForm : public QWidget {
 public:
  // One QAction per listed ID, named by the record (optionally with another letter case).
  explicit CCommandTestForm(const QList<int>& Ids, bool IsEnabled = true, bool Upper = false) {
    for (const int Id : Ids) {
      QString sName = QString::fromLatin1(ActionTable[Id].ActionName);
      AddAction(Upper ? sName.toUpper() : sName, Id, IsEnabled);
    }
  }

  QAction* AddAction(const QString& sName, int Id, bool IsEnabled = true) {
    auto* pAction = new QAction(this);
    pAction->setObjectName(sName);
    pAction->setEnabled(IsEnabled);
    // Before the run the console resets the result; then the handler runs.
    connect(pAction, &QAction::triggered, this, [Id]() { ACTION_SetResult(Id, 0); });
    connect(pAction, &QAction::triggered, this, [this, Id]() {
      Calls << Id;
      ArgsSeen << ACTION_GetArgs(Id);
      if (Handlers.contains(Id)) {
        Handlers[Id]();
      }
    });
    return pAction;
  }

  void Link() { ACTION_LinkWidgetActions(this); }

  QList<int> Calls;
  QList<QStringList> ArgsSeen;
  QHash<int, std::function<void()>> Handlers;
};
