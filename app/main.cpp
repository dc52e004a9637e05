// The entry function of Tavro: brings the process up in a fixed order, runs
// the one event loop and tears the process down again.
#include <QApplication>
#include <QMessageBox>

#include <memory>

#include "app/PlaceholderMainWindow.h"
#include "base/AppConsole.h"
#include "base/AppPaths.h"
#include "base/CommandLine.h"
#include "base/Log.h"
#include "base/Startup.h"
#include "base/SysVars.h"
#include "base/XmlAlloc.h"
#include "commands/ScriptConstants.h"
#include "platform/crash/CrashHandler.h"

namespace {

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
    MXML_SetFailureNotice(ShowFailureNotice);
    LogInfo(APP_GetTitle(true, true) + QStringLiteral(" started"));

    auto pMainWindow = std::make_unique<CPlaceholderMainWindow>();
    if (APP_GetOptions().IsDebug) {
      CAppConsole::GetInstance()->OpenConsole();
    } else {
      CAppConsole::GetInstance()->DetachConsole();
    }
    qInstallMessageHandler(OnQtMessage);
    pMainWindow->ShowAndRun();
    Result = QApplication::exec();

    pMainWindow.reset();
    LogInfo(QStringLiteral("Tavro closed with exit code %1").arg(Result));
    STARTUP_Finish();
    qInstallMessageHandler(nullptr);
  }
  return Result;
}
