/*
 * Shows the program's log in a read-only window and keeps the window's geometry between runs. Log
 * texts collect in m_Console, and a timer moves them to the view. Configuration is loaded on
 * construction and saved on close.
 */
#include "app/PlaceholderMainWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/AppPaths.h"
#include "base/Log.h"
#include "base/SettingsStore.h"
#include "base/Startup.h"

namespace {

const QStringList& GeometryGroups() {
  static const QStringList s_aGroups = {QStringLiteral("AppData"), QStringLiteral("MainWindow")};
  return s_aGroups;
}

// An unset or non-numeric variable gives 0, so test mode stays off.
bool IsTestMode() { return qEnvironmentVariableIntValue("TAVRO_TEST_MODE") != 0; }

}  // namespace

CPlaceholderMainWindow::CPlaceholderMainWindow() {
  STARTUP_LoadConfiguration();
  setWindowTitle(APP_GetTitle(true, true));
  auto* pCentral = new QWidget(this);
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->addWidget(new QLabel(APP_GetTitle(true, true), pCentral));
  m_pLogView = new QPlainTextEdit(pCentral);
  m_pLogView->setReadOnly(true);
  pLayout->addWidget(m_pLogView);
  setCentralWidget(pCentral);
  resize(800, 500);
  // Comes after resize() so that 800x500 remains when no valid geometry is stored.
  restoreGeometry(GetSettingValue(GeometryGroups(), QStringLiteral("Geometry")).toByteArray());
  m_pLogTimer = new QTimer(this);
  connect(m_pLogTimer, &QTimer::timeout, this, &CPlaceholderMainWindow::OnLogTimerTimeout);
  m_pLogTimer->start(200);
  LOG_SetConsole(&m_Console);  // last step: from here on the log posts to the console
}

// Detaches the log before m_Console is destroyed, since members outlive the destructor body.
CPlaceholderMainWindow::~CPlaceholderMainWindow() { LOG_SetConsole(nullptr); }

void CPlaceholderMainWindow::ShowAndRun() {
  show();
  if (IsTestMode()) {
    // Zero delay closes the window once the event loop runs, so closeEvent() still saves.
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void CPlaceholderMainWindow::closeEvent(QCloseEvent* pEvent) {
  // Set before the save so the configuration written includes the current geometry.
  SetSettingValue(GeometryGroups(), QStringLiteral("Geometry"), saveGeometry());
  STARTUP_SaveConfiguration();
  pEvent->accept();
}

void CPlaceholderMainWindow::OnLogTimerTimeout() {
  const QList<CONSOLE_TEXT> aTexts = m_Console.TakeTexts();
  for (const CONSOLE_TEXT& Text : aTexts) {
    m_pLogView->appendPlainText(Text.sText);
  }
}
