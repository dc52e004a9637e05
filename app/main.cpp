// The entry function of Tavro: brings the process up in a fixed order, runs
// the one event loop and tears the process down again.
#include <QApplication>

#include <memory>

#include "app/ProgramWiring.h"
#include "base/AppConsole.h"
#include "base/AppPaths.h"
#include "base/CommandLine.h"
#include "base/Log.h"
#include "base/Startup.h"
#include "gui/Theme.h"
#include "mainwindow/MainWindow.h"
#include "platform/crash/CrashHandler.h"
#include "platform/os/PlatformStart.h"
#include "platform/os/QuitSignals.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventWorker.h"

namespace {

constexpr int kDeviceStopTimeoutMs = 5000;

}  // namespace

int main(int argc, char** argv) {
  const QByteArray CrashFolder = STARTUP_PrepareCrashFolder().toLocal8Bit();
  CCrashHandler CrashHandler(CrashFolder.constData());
  int Result = 0;
  {
    // A display that cannot be opened ends the start here with one line and status 1.
    OS_BeginPlatformStart();
    QApplication App(argc, argv);
    OS_EndPlatformStart();
    QApplication::setStartDragDistance(30);
    QCoreApplication::setLibraryPaths({});
    STARTUP_PrepareProcess(QCoreApplication::arguments());
    APP_WireProgram();
    // SIGTERM, SIGINT and SIGHUP end the program without asking anything: the main window stops
    // a running session and closes as after a close by the user, which ends the event
    // loop, and the shut-down below follows.
    OS_InstallQuitSignalHandler([](int Signal) {
      LogInfo(QStringLiteral("%1 received, closing").arg(QString::fromLatin1(OS_GetSignalName(Signal))));
      if (CMainWindow::Exists()) {
        CMainWindow::GetInstance()->QuitWithoutQuestions();
      } else {
        QCoreApplication::exit(0);
      }
    });
    LogInfo(APP_GetTitle(true, true) + QStringLiteral(" started"));

    // The GUI thread's end of the device events, then the device thread itself, and
    // the data manager before any window asks for target data.
    auto pDeviceEvents = std::make_unique<CDeviceEventWorker>();
    CDevice* pDevice = CDevice::GetInstance();
    CDeviceDataManager::GetInstance();
    GUI_ApplyFonts(FONT_APP, GUI_GetDefaultAppFont(), false);
    CMainWindow* pMainWindow = CMainWindow::GetInstance();
    if (APP_GetOptions().IsDebug) {
      CAppConsole::GetInstance()->OpenConsole();
    } else {
      CAppConsole::GetInstance()->DetachConsole();
    }
    qInstallMessageHandler(OnQtMessage);
    pMainWindow->ShowAndRun();
    Result = QApplication::exec();
    OS_RemoveQuitSignalHandler();

    CMainWindow::DeleteInstance();
    // The device thread ends its session with the probe and stops; the events it
    // sends on the way are still delivered.
    if (!pDevice->StopAndWait(kDeviceStopTimeoutMs)) {
      LogError(QStringLiteral("The device thread did not stop within %1 ms").arg(kDeviceStopTimeoutMs));
    }
    pDeviceEvents.reset();
    LogInfo(QStringLiteral("Tavro closed with exit code %1").arg(Result));
    STARTUP_Finish();
    qInstallMessageHandler(nullptr);
  }
  return Result;
}
