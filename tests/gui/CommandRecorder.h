#pragma once
// Commands as the window tests see them: a stand-in form whose actions are linked to the
// command table records and record each run (arguments and the echoed command text).
// Kept free of the action registry's header, which cannot meet the device types in one
// translation unit.

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

struct COMMAND_RUN {
  int Id;
  QStringList Args;
  QString sEcho;  // the command text as the console echoes it
};

class CCommandRecorder {
public:
  explicit CCommandRecorder(const QList<int>& Ids);
  ~CCommandRecorder();
  QList<COMMAND_RUN> Runs;
  // Runs after recording, as the command's handler would.
  std::function<void(int Id)> OnRun;

private:
  struct IMPL;
  std::unique_ptr<IMPL> m_pImpl;
};
