/*
 * Links a form of command actions whose handlers append each run's arguments and command text to
 * Runs, then call OnRun if it is set, so OnRun finds the run already recorded.
 */
#include "CommandRecorder.h"

#include "commands/CommandText.h"
#include "tests/commands/CommandTestForm.h"

struct CCommandRecorder::IMPL {
  explicit IMPL(const QList<int>& Ids) : Form(Ids) {}
  CCommandTestForm Form;
};

CCommandRecorder::CCommandRecorder(const QList<int>& Ids) : m_pImpl(std::make_unique<IMPL>(Ids)) {
  for (const int Id : Ids) {
    m_pImpl->Form.Handlers[Id] = [this, Id] {
      Runs << COMMAND_RUN{Id, ACTION_GetArgs(Id), ACTION_GetCommandText(Id)};
      if (OnRun) OnRun(Id);
    };
  }
  m_pImpl->Form.Link();
}

CCommandRecorder::~CCommandRecorder() = default;
