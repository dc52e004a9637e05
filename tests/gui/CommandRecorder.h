#pragma once
// Commands as the window tests see them: a stand-in form whose actions are linked to the
// command table records and record each run (arguments and the echoed command text).

#include <QList>
#include <QStringList>

#include <functional>

#include "commands/CommandText.h"
#include "tests/commands/CommandTestForm.h"

struct COMMAND_RUN {
  int Id;
  QStringList Args;
  QString sEcho;  // the command text as the console echoes it
};

class CCommandRecorder {
public:
  explicit CCommandRecorder(const QList<int>& Ids) : m_Form(Ids) {
    for (const int Id : Ids) {
      m_Form.Handlers[Id] = [this, Id] {
        Runs << COMMAND_RUN{Id, ACTION_GetArgs(Id), ACTION_GetCommandText(Id)};
        if (OnRun) OnRun(Id);
      };
    }
    m_Form.Link();
  }
  QList<COMMAND_RUN> Runs;
  // Runs after recording, as the command's handler would.
  std::function<void(int Id)> OnRun;

private:
  CCommandTestForm m_Form;
};
