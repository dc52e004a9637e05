#pragma once
// The main window as the program builds it, shown offscreen, for the tests of the
// main window: waiting, answering message boxes, connecting to the emulated target.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/ProgramWiring.h"
#include "base/CommandLine.h"
#include "base/SettingsStore.h"
#include "base/Startup.h"
#include "base/SysVars.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "gui/Menus.h"
#include "gui/ProjectWizard.h"
#include "gui/WelcomeScreen.h"
#include "mainwindow/MainWindow.h"
#include "platform/probe/ProbeApi.h"
#include "project/Project.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceEventWorker.h"

namespace MainWindowTesting {

// The core id of the LM3S6965's Cortex-M3.
inline constexpr U32 CORE_ID_CM3 = 0x030000FF;

// The line of a "LINE:<name>" mark in a test program's source; 0 when there is none.
inline U32 MarkLine(const char* sName, const char* sSource = "breaklines.c") {
  QFile File(TestSupport::DataDir() + QStringLiteral("/../programs/") + QString::fromLatin1(sSource));
  if (!File.open(QIODevice::ReadOnly)) return 0;
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  const QString Mark = QStringLiteral("LINE:%1 ").arg(QString::fromLatin1(sName));
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (Lines[i].contains(Mark)) return static_cast<U32>(i + 1);
  }
  return 0;
}

// The first function of the name in the open program; 0 when there is none.
inline ELF_SYM_HANDLE FindFunc(const QString& sName) {
  for (ELF_SYM_HANDLE h : ELFWRAP_FindSymsByName(sName, true, false, false, false, false)) {
    if (ELFWRAP_IsFunction(h)) return h;
  }
  return 0;
}

inline bool PumpUntil(const std::function<bool()>& IsDone, int TimeoutMs = 20000) {
  QElapsedTimer Timer;
  Timer.start();
  while (!IsDone()) {
    if (Timer.elapsed() > TimeoutMs) {
      return false;
    }
    QTest::qWait(5);
  }
  return true;
}

// Whether the platform has made the shown popup its focus window. The offscreen platform
// reports a shown window's activation later, with the other window-system events: a menu
// closed before that report arrives is activated after it has gone, which leaves the
// application without an active window, and keys typed afterwards reach no window.
inline bool IsPopupActivated(QWidget* pPopup) {
  return pPopup != nullptr && pPopup->isVisible() && pPopup->windowHandle() != nullptr &&
         QGuiApplication::focusWindow() == pPopup->windowHandle();
}

// Polls for the popup menu that opens next (pMenu, where given) and hands it to Act once
// the platform has activated it. The poll ends with Act or when the returned timer is
// destroyed.
inline std::unique_ptr<QTimer> WhenMenuShows(const std::function<void(QMenu*)>& Act, QMenu* pExpected = nullptr) {
  auto pPoll = std::make_unique<QTimer>();
  pPoll->setInterval(20);
  QTimer* pTimer = pPoll.get();
  QObject::connect(pTimer, &QTimer::timeout, [pTimer, Act, pExpected] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu) || (pExpected != nullptr && pMenu != pExpected)) return;
    pTimer->stop();
    Act(pMenu);
  });
  pPoll->start();
  return pPoll;
}

// Right-clicks the widget at Pos as the window system delivers a user's click and gives
// the number of popup menus the click opens: the first, once the platform has activated
// it, goes to Answer where given (to choose an entry), any other menu is closed.
inline int MenusOfRightClick(QWidget* pWidget, QPoint Pos, const std::function<void(QMenu*)>& Answer = {}) {
  int Menus = 0;
  QTimer Poll;
  Poll.setInterval(5);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!IsPopupActivated(pMenu)) return;
    if (++Menus == 1 && Answer) Answer(pMenu);
    if (pMenu->isVisible()) pMenu->close();
  });
  Poll.start();
  QWidget* pTop = pWidget->window();
  QTest::mouseClick(pTop->windowHandle(), Qt::RightButton, Qt::NoModifier, pWidget->mapTo(pTop, Pos));
  PumpUntil([] { return false; }, 400);
  return Menus;
}

// Sends the event (a context-menu request) to the target and hands the popup menu that it
// opens to Read while the menu shows; the menu is closed afterwards. False when no menu
// opened.
inline bool ReadPopupMenu(QObject* pTarget, QEvent* pEvent, const std::function<void(QMenu*)>& Read) {
  bool IsShown = false;
  const std::unique_ptr<QTimer> pPoll = WhenMenuShows([&](QMenu* pMenu) {
    IsShown = true;
    Read(pMenu);
    pMenu->close();
  });
  QApplication::sendEvent(pTarget, pEvent);
  return IsShown;
}

// The shown entries of the context menu that a right click at Pos in the view's viewport
// opens, the press first as a user's click gives it.
inline QStringList RightClickMenuTexts(QAbstractItemView* pView, QPoint Pos) {
  QWidget* pPort = pView->viewport();
  QMouseEvent Press(QEvent::MouseButtonPress, QPointF(Pos), QPointF(pPort->mapToGlobal(Pos)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(pPort, &Press);
  QStringList aTexts;
  QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pPort->mapToGlobal(Pos));
  ReadPopupMenu(pPort, &Event, [&](QMenu* pMenu) {
    for (QAction* p : pMenu->actions()) {
      if (p->isVisible() && !p->isSeparator()) aTexts << p->text();
    }
  });
  return aTexts;
}

// The checkable entries of a menu and of its submenus that show icons in menus, each
// with " (no box)" appended where it lacks the hollow check box of the menus.
inline QStringList CheckableMenuEntries(QMenu* pMenu) {
  QMenu Reference;
  QAction* pBoxed = Reference.addAction(QStringLiteral("x"));
  pBoxed->setCheckable(true);
  MENU_SetCheckIcons(&Reference);
  QStringList aEntries;
  QList<QMenu*> aMenus{pMenu};
  for (int i = 0; i < aMenus.size(); ++i) {
    for (QAction* a : aMenus.at(i)->actions()) {
      if (a->menu() != nullptr) aMenus << a->menu();
      if (!a->isCheckable() || !a->isIconVisibleInMenu()) continue;
      const bool IsBoxed = a->icon().cacheKey() == pBoxed->icon().cacheKey();
      aEntries << QString(a->text()).remove(QLatin1Char('&')) + (IsBoxed ? QString() : QStringLiteral(" (no box)"));
    }
  }
  return aEntries;
}

// Answers the next modal box with the button of the role; the box's text is kept.
// Before, where given, runs while the box shows, just before the button is clicked.
inline void AnswerNextBox(QDialogButtonBox::StandardButton Button, QString* psText,
                          const std::function<void()>& Before = {}) {
  QTimer::singleShot(50, [Button, psText, Before]() {
    QWidget* pBox = QApplication::activeModalWidget();
    if (pBox == nullptr) {
      AnswerNextBox(Button, psText, Before);
      return;
    }
    for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
      *psText += pLabel->text() + QLatin1Char('|');
    }
    QDialogButtonBox* pButtons = pBox->findChild<QDialogButtonBox*>();
    ASSERT_NE(pButtons, nullptr);
    if (Before) Before();
    pButtons->button(Button)->click();
  });
}

// Moves the main window, made small, so that its centre lies 20 pixels inside the
// bottom-right corner of its screen's available area, which it returns.
inline QRect MoveNearScreenCorner(QWidget* pMain) {
  const QRect Screen = pMain->screen()->availableGeometry();
  pMain->resize(500, 300);
  pMain->move(Screen.right() - 20 - pMain->frameGeometry().width() / 2,
              Screen.bottom() - 20 - pMain->frameGeometry().height() / 2);
  QApplication::setActiveWindow(pMain);
  return Screen;
}

// A window's frame inside the screen's area; one wider or higher than the area at its
// left or top edge.
inline bool IsInsideScreen(const QRect& r, const QRect& Screen) {
  return r.isValid() && r.left() >= Screen.left() && r.top() >= Screen.top() &&
         (r.right() <= Screen.right() || r.left() == Screen.left()) &&
         (r.bottom() <= Screen.bottom() || r.top() == Screen.top());
}

// Waits, handling no event, until the device has carried out every job posted so far
// and queued its answers, which then wait for the GUI thread: as when the device
// answers a read just while the user clicks. False after five seconds.
inline bool WaitUntilJobsAnswered() {
  CDevice* pDevice = CDevice::GetInstance();
  const U64 Posted = pDevice->GetNumJobsPosted();
  QElapsedTimer Clock;
  Clock.start();
  while (pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() < Posted) {
    if (Clock.hasExpired(5000)) return false;
    QThread::msleep(1);
  }
  // A job counts as run when it starts: the device thread holds its mutex until the
  // jobs of its pass are done and their answers are queued.
  while (!pDevice->GetDeviceMutex()->try_lock()) {
    if (Clock.hasExpired(5000)) return false;
    QThread::msleep(1);
  }
  pDevice->GetDeviceMutex()->unlock();
  return true;
}

// Cancels the new-project wizard, or the welcome screen that shows in its place when
// recent projects exist, once it shows (five seconds at most); *pIsDone is set when it
// was cancelled.
inline void CancelWizardWhenShown(bool* pIsDone, int Tries = 1000) {
  QTimer::singleShot(5, [pIsDone, Tries]() {
    QWidget* pModal = QApplication::activeModalWidget();
    if (qobject_cast<CProjectWizard*>(pModal) != nullptr || qobject_cast<CWelcomeScreen*>(pModal) != nullptr) {
      static_cast<QDialog*>(pModal)->reject();
      *pIsDone = true;
    } else if (Tries > 0) {
      CancelWizardWhenShown(pIsDone, Tries - 1);
    }
  });
}

// What the device reports while a test connects.
class CDeviceLog : public CDeviceEventListener {
public:
  void OnDeviceLogMsg(const char* sMsg, MSG_FLAGS Flags) override {
    (void)Flags;
    m_aTexts << QString::fromUtf8(sMsg);
  }
  void OnDeviceConnectFailed(CONNECT_MODES Mode) override {
    (void)Mode;
    m_IsFailed = true;
  }
  QStringList m_aTexts;
  bool m_IsFailed = false;
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_Dir.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_Dir.filePath("data").toLocal8Bit());
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    APP_WireProgram();
    m_pEvents = std::make_unique<CDeviceEventWorker>();
    Start();
    // The projects of the tests open without the modal list of project warnings; the
    // tests of that list switch it on again.
    SYSVAR_SetValue(&SysVarTable[PREF_SHOW_PROJECT_WARNINGS_DIALOG], 0, true);
  }

  // The project closes with its window: the next test's window, taking the focus, would
  // otherwise find this project's program file "modified" (it never opened it) and wait
  // for an answer to the reload question.
  void TearDown() override {
    CProject::GetInstance()->Close();
    CMainWindow::DeleteInstance();
    m_pEvents.reset();
    APP_SetOptions(CMD_LINE_OPTIONS{});  // the next test starts without a restart's arguments
  }

  // Ends this run as File > Exit does and starts the next one as the entry function does,
  // with these command-line arguments (the program's path left out): the settings store
  // is written at the end and read again at the start, as by two processes. True once the
  // new main window has wired its windows.
  bool ExitAndStart(const QStringList& aArgs) {
    Action("actionFileExit")->trigger();
    if (m_pMain->isVisible()) {
      ADD_FAILURE() << "File > Exit left the main window open";
      return false;
    }
    CMainWindow::DeleteInstance();
    SaveSettingsStore();
    LoadSettingsStore();
    STARTUP_PrepareProcess(QStringList{QStringLiteral("tavro")} + aArgs);
    m_pMain = CMainWindow::GetInstance();
    QSignalSpy Init(m_pMain, &CMainWindow::InitComplete);
    m_pMain->ShowAndRun();
    return Init.wait(5000);
  }

  // Creates and shows the main window; true once it has wired its windows. Without
  // a project or a recent one the first show opens the new-project wizard, which is
  // cancelled as a user would.
  // The empty project that the first show made is closed again, so that each test
  // begins without a project.
  void Start() {
    m_IsWizardCancelled = false;
    CancelWizardWhenShown(&m_IsWizardCancelled);
    m_pMain = CMainWindow::GetInstance();
    QSignalSpy Init(m_pMain, &CMainWindow::InitComplete);
    m_pMain->ShowAndRun();
    ASSERT_TRUE(Init.wait(5000));
    ASSERT_TRUE(PumpUntil([this] { return m_IsWizardCancelled; }, 6000));
    CProject::GetInstance()->Close();
  }

  bool m_IsWizardCancelled = false;

  QAction* Action(const char* sName) { return m_pMain->findChild<QAction*>(QLatin1String(sName)); }

  // The Window menu's document entries (those after its last separator), the menu
  // built anew as it is when it opens.
  QList<QAction*> WindowMenuDocuments() {
    QMenu* pMenu = m_pMain->Form().menuWindow;
    emit pMenu->aboutToShow();
    const QList<QAction*> aActions = pMenu->actions();
    for (qsizetype i = aActions.size() - 1; i >= 0; --i) {
      if (aActions.at(i)->isSeparator()) return aActions.mid(i + 1);
    }
    return aActions;
  }

  // Waits until the device has carried out every job posted so far and the GUI thread
  // has delivered every device event, then shows the lines posted to the console at
  // once; again until a round finds nothing new (an event may post jobs and lines), for
  // 20 seconds at most (a running target's windows keep posting jobs).
  void Settle() {
    CDevice* pDevice = CDevice::GetInstance();
    QElapsedTimer Clock;
    Clock.start();
    while (!Clock.hasExpired(20000)) {
      QCoreApplication::processEvents();
      const U64 Posted = pDevice->GetNumJobsPosted();
      PumpUntil([&] { return pDevice->GetNumJobsRun() + pDevice->GetNumJobsCanceled() >= Posted; });
      // A job counts as run when it starts: the device thread holds its mutex until the
      // jobs of its pass are done and their events are queued.
      PumpUntil([&] {
        if (!pDevice->GetDeviceMutex()->try_lock()) return false;
        pDevice->GetDeviceMutex()->unlock();
        return true;
      });
      const U64 Pushed = DEVEVT_GetNumPushed();
      PumpUntil([&] { return DEVEVT_GetNumPopped() >= Pushed; });
      QCoreApplication::processEvents();
      const int Shown = m_pMain->GetConsoleWindow()->ShowPostedLines();
      if (Shown == 0 && pDevice->GetNumJobsPosted() == Posted && DEVEVT_GetNumPushed() == Pushed) {
        return;
      }
    }
  }

  // The console's lines once everything posted so far has reached it.
  QStringList ConsoleLines() {
    Settle();
    return m_pMain->GetConsoleWindow()->GetText().split('\n', Qt::SkipEmptyParts);
  }

  bool ConnectToEmulatedTarget(CDeviceLog& Log, CONNECT_MODES Mode = CM_ATTACH_HALT) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "LM3S6965");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, VEZOVUZE_TIF_SWD);
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->ConnectAsync(Mode);
    return PumpUntil([&] { return pDevice->IsConnected() || Log.m_IsFailed; }) && pDevice->IsConnected();
  }

  QTemporaryDir m_Dir;
  std::unique_ptr<CDeviceEventWorker> m_pEvents;
  CMainWindow* m_pMain = nullptr;
};

}  // namespace MainWindowTesting
