#include "base/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include "base/AppPaths.h"
#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/GuiThread.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"

namespace {

constexpr int LOG_SLOT_MAIN = 0;
constexpr int LOG_SLOT_TIMESTAMPS = 3;

// The log file may be the very thing that failed, and no console window
// exists yet: standard error always gets start-up problems.
void ReportProblem(const QString& sText, bool IsError) {
  if (IsError) {
    LogError(sText);
  } else {
    LogWarning(sText);
  }
  if (!APP_GetOptions().IsDebug) {
    fprintf(stderr, "%s: %s\n", IsError ? "Error" : "Warning", sText.toLocal8Bit().constData());
  }
}

void OpenLogFile(int Slot, const QString& sPath, const char* sWhat, QStringList* paProblems) {
  if (sPath.isEmpty()) {
    FILE_CloseLogFile(Slot);
    return;
  }
  if (FILE_OpenLogFile(Slot, sPath.toLocal8Bit().constData())) {
    return;
  }
  const QFile* pFile = FILE_GetLogFile(Slot);
  paProblems->append(QStringLiteral("The %1 \"%2\" cannot be written (%3); logging goes on without it.")
                         .arg(QLatin1String(sWhat), sPath, pFile ? pFile->errorString() : QString()));
}

}  // namespace

QStringList STARTUP_PrepareProcess(const QStringList& aArgs) {
  APP_RecordGuiThread();
  MSG_PrepareAll();
  QStringList aProblems;
  APP_SetOptions(CMD_ParseArguments(aArgs, &aProblems));
  const int NumArgProblems = int(aProblems.size());
  const CMD_LINE_OPTIONS& Options = APP_GetOptions();
  OpenLogFile(LOG_SLOT_MAIN, Options.sLogFile, "log file", &aProblems);
  LOG_Restart();
  OpenLogFile(LOG_SLOT_TIMESTAMPS, Options.sLogTimestampsFile, "time-stamp log file", &aProblems);
  // A process that ends inside the event loop (Qt ends it at once when the connection to
  // the display breaks) still writes the log's last block, and with it why it ended. The
  // log's own statics exist by now, so they go only after this handler has run.
  static const bool s_IsFlushAtExit = std::atexit(LOG_Flush) == 0;
  Q_UNUSED(s_IsFlushAtExit);
  for (int i = 0; i < aProblems.size(); ++i) {
    // A log file that cannot be written is an error; argument problems are warnings.
    const bool IsError = i >= NumArgProblems;
    ReportProblem(aProblems[i], IsError);
  }
  return aProblems;
}

void STARTUP_LoadConfiguration() {
  qInstallMessageHandler(OnQtMessage);
  QCoreApplication::setOrganizationName(APP_GetOrganizationName());
  QCoreApplication::setApplicationName(APP_GetTitle(false, false));
  LoadSettingsStore();
  SYSVAR_Init();
  SYSVAR_LoadPreferences();
}

void STARTUP_SaveConfiguration() {
  SYSVAR_SavePreferences();
  SYSVAR_Init();
}

void STARTUP_Finish() {
  SaveSettingsStore();
  LOG_Flush();
}

QString STARTUP_PrepareCrashFolder() {
  const QString sFolder = APP_GetUserDataDir();
  QDir().mkpath(sFolder);
  return sFolder;
}
