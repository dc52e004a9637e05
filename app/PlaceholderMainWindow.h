#pragma once
// Stands in for the main window until it exists: it runs the main window's
// share of start-up and shut-down (configuration loaded at construction,
// preferences saved at close), registers a console stand-in with the log and
// shows the collected log texts. With TAVRO_TEST_MODE set it closes itself as
// soon as the event loop runs.

#include <QMainWindow>

#include "base/ConsoleStandIn.h"

class QPlainTextEdit;
class QTimer;

class CPlaceholderMainWindow : public QMainWindow {
  Q_OBJECT
public:
  CPlaceholderMainWindow();
  ~CPlaceholderMainWindow() override;

  void ShowAndRun();

protected:
  void closeEvent(QCloseEvent* pEvent) override;

private slots:
  void OnLogTimerTimeout();

private:
  CConsoleStandIn m_Console;
  QPlainTextEdit* m_pLogView;
  QTimer* m_pLogTimer;
};
