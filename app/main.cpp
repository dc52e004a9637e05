// The entry function of Tavro: brings the process up in a fixed order, runs
// the one event loop and tears the process down again.
#include <QApplication>
#include <QMessageBox>

#include <memory>

#include "base/AppConsole.h"
#include "base/AppPaths.h"
#include "base/CommandLine.h"
#include "base/Log.h"
#include "base/Startup.h"
#include "base/SysVars.h"
#include "base/XmlAlloc.h"
#include "commands/HostCallbacks.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "expr/ExprEval.h"
#include "gui/ConsoleAppearance.h"
#include "gui/ProjectHostGui.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "mainwindow/MainWindow.h"
#include "platform/crash/CrashHandler.h"
#include "platform/os/QuitSignals.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceEventWorker.h"

namespace {

constexpr int kDeviceStopTimeoutMs = 5000;

// The system variables know speeds and named constants through the script constants.
void RegisterConstHooks() {
  SYSVAR_CONST_HOOKS Hooks{};
  Hooks.pfFormatSpeed = CONST_FormatSpeed;
  Hooks.pfParseSpeed = CONST_ParseSpeed;
  Hooks.pfFindConst = [](const char* sName, I64* pValue) {
    const SCRIPT_CONST* pConst = CONST_Find(sName);
    if (pConst != nullptr) {
      *pValue = pConst->Value;
    }
    return pConst != nullptr;
  };
  SYSVAR_SetConstHooks(Hooks);
  // Expressions name script constants too; a constant that a script defines
  // later is found although its name was asked for before.
  EXPR_SetConstantHooks({CONST_FindIndex,
                         [](I32 Index, I64* pValue) {
                           const SCRIPT_CONST* pConst = CONST_GetAt(Index);
                           if (pConst != nullptr) {
                             *pValue = pConst->Value;
                           }
                           return pConst != nullptr;
                         },
                         CONST_GetCount});
}

// Project scripts reach the commands through their bindings and know the theme's role
// names; the console takes its colours and font from the theme.
void RegisterScriptHooks() {
  SCRIPT_SetRoleNameProviders(
      [](int Id) -> const char* {
        const COLOR_DESC* p = GUI_GetColorDesc(Id);
        return p != nullptr ? p->Name : nullptr;
      },
      [](int Id) -> const char* {
        const FONT_DESC* p = GUI_GetFontDesc(Id);
        return p != nullptr ? p->Name : nullptr;
      });
  GUI_RegisterConsoleAppearance();
  SNAPSHOT_SetProgressSink(CStatusBar::CbSetProgressValue);
}

void ShowFailureNotice(const char* sTitle, const char* sText) {
  QMessageBox Box(QMessageBox::Critical, QString::fromUtf8(sTitle), QString::fromUtf8(sText), QMessageBox::Ok);
  Box.setWindowFlags(Box.windowFlags() | Qt::WindowStaysOnTopHint);
  Box.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray CrashFolder = STARTUP_PrepareCrashFolder().toLocal8Bit();
  CCrashHandler CrashHandler(CrashFolder.constData());
  int Result = 0;
  {
    QApplication App(argc, argv);
    QApplication::setStartDragDistance(30);
    QCoreApplication::setLibraryPaths({});
    STARTUP_PrepareProcess(QCoreApplication::arguments());
    RegisterConstHooks();
    RegisterScriptHooks();
    DEVICE_RegisterSysVarFields();  // before the main window sets the variables up
    GUI_RegisterProjectHost();
    MXML_SetFailureNotice(ShowFailureNotice);
    // SIGTERM and SIGINT end the program without asking anything: the main window stops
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
    GUI_SetFont(FONT_APP, GUI_GetDefaultAppFont(), false);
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
