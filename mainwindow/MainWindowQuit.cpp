// The end of the program on a quit signal (SIGTERM, SIGINT, SIGHUP): nobody is there to answer a
// question, so none is asked. Open dialogs and menus are dismissed, a running session
// is stopped as by Debug.Stop, and once the disconnect has completed and every nested
// event loop has returned, the window runs its normal close sequence from the main loop.
#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>

#include "base/Log.h"
#include "commands/ScriptHost.h"
#include "mainwindow/MainWindow.h"
#include "target/Device.h"

namespace {

constexpr int QUIT_POLL_MS = 20;
// The longest wait for a running project script, then for the disconnect. A script
// still running afterwards is stopped as the project closes; a probe that has not
// disconnected is closed by the device thread on its way out, as the close sequence
// stops the thread.
constexpr int QUIT_WAIT_TIMEOUT_MS = 10000;
// A script function that has run this long without a command is not waited for; one
// that was stopped gets this long to return before the close goes on regardless.
constexpr I64 QUIT_COMMANDLESS_MS = 1000;
constexpr int QUIT_STOP_WAIT_MS = 2000;
constexpr int MAX_DISMISSED_WINDOWS = 32;

// Closes the open popup menus and rejects the open modal dialogs, the top one first, so
// that the event loops they run return. A window that stays open ends the attempt; the
// next tick tries again.
void DismissModalWindows() {
  for (int i = 0; i < MAX_DISMISSED_WINDOWS; ++i) {
    QWidget* pPopup = QApplication::activePopupWidget();
    if (pPopup == nullptr) {
      break;
    }
    pPopup->close();
    if (QApplication::activePopupWidget() == pPopup) {
      break;
    }
  }
  for (int i = 0; i < MAX_DISMISSED_WINDOWS; ++i) {
    QWidget* pModal = QApplication::activeModalWidget();
    if (pModal == nullptr) {
      break;
    }
    if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
      pDialog->reject();
    } else {
      pModal->close();
    }
    if (QApplication::activeModalWidget() == pModal) {
      break;
    }
  }
}

// True while a dialog's or menu's own event loop runs inside the main loop.
bool IsInNestedEventLoop() { return QThread::currentThread()->loopLevel() > 1; }

// True while a project script function runs (a hook waiting in Util.Sleep, say).
bool IsScriptRunning() { return SCRIPT_GetRunningFunctionId() != -1 || SCRIPT_GetCallLevel() != 0; }

}  // namespace

void CMainWindow::QuitWithoutQuestions() {
  if (m_pQuitTimer) {
    return;
  }
  m_pQuitTimer = std::make_unique<QTimer>();
  m_pQuitTimer->setInterval(QUIT_POLL_MS);
  connect(m_pQuitTimer.get(), &QTimer::timeout, this, &CMainWindow::OnQuitTimerTimeout);
  m_QuitClock.start();
  // A stop the user asked for is already under way; what was to follow it (closing, or
  // opening another project) is not wanted any more.
  m_IsQuitStopAsked = m_AfterDisconnectAction != AFTER_DISCONNECT_NONE;
  m_IsQuitDisconnectPending = m_IsQuitStopAsked;
  m_AfterDisconnectAction = AFTER_DISCONNECT_NONE;
  m_sPendingProjectPath.clear();
  m_pQuitTimer->start();
  OnQuitTimerTimeout();
}

// Each tick dismisses what has opened since the last one, then takes the next step once
// the main loop is the only one running and no project script runs: the session's
// stop, the wait for its end, and the close.
void CMainWindow::OnQuitTimerTimeout() {
  DismissModalWindows();
  if (m_IsClosing != 0 || IsInNestedEventLoop()) {
    return;
  }
  if (IsScriptRunning()) {
    // A hook at work (in its commands, asleep) may finish; a function that has called no
    // command for a while, or one that outlasts the wait, is stopped, and the close
    // waits for it to return.
    if (SCRIPT_GetTimeWithoutCommand() >= QUIT_COMMANDLESS_MS || m_QuitClock.hasExpired(QUIT_WAIT_TIMEOUT_MS)) {
      SCRIPT_StopRunningFunction(SCRIPT_STOP_QUIT);
    }
    if (!m_QuitClock.hasExpired(QUIT_WAIT_TIMEOUT_MS + QUIT_STOP_WAIT_MS)) {
      return;
    }
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (!m_IsQuitStopAsked && pDevice->IsConnected() && !pDevice->IsStopping()) {
    m_IsQuitStopAsked = true;
    m_IsQuitDisconnectPending = true;
    m_QuitClock.restart();
    OnActionDebugStopTriggered();
    return;
  }
  // The close follows the disconnect's completion as the main window takes it in (the
  // hooks after the disconnect included), as after a Yes to the session question.
  if (m_IsQuitDisconnectPending) {
    if (!m_QuitClock.hasExpired(QUIT_WAIT_TIMEOUT_MS)) {
      return;
    }
    m_IsQuitDisconnectPending = false;
    LogWarning(QStringLiteral("The target did not disconnect within %1 s; closing anyway")
                   .arg(QUIT_WAIT_TIMEOUT_MS / 1000));
  }
  if (close()) {
    m_pQuitTimer->stop();
    QCoreApplication::exit(0);
  }
}
