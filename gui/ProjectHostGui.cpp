/*
 * Takes a copy of the current project host record, replaces its two dialog callbacks with lambdas
 * and stores it back, so that callbacks registered elsewhere stay in place.
 */
#include "gui/ProjectHostGui.h"

#include "base/FilesAndPaths.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "project/ProjectHost.h"

void GUI_RegisterProjectHost() {
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfWarnNotSaved = [](const QString& sReason) { MSGBOX_WarnProjectNotSaved(sReason); };
  Host.pfAskSavePath = [](const QString& sStartPath) {
    QWidget* pMain = GUI_GetMainWindow();
    const QString sFilter = FILE_GetProjectFileFilter() + QStringLiteral(";;") + FILE_GetAllFilesFilter();
    const QString sPath =
        GUI_GetSaveFileName(pMain, pMain, QStringLiteral("Save Project as..."), sStartPath, sFilter, false);
    // An empty path goes back as a null QString.
    return sPath.isEmpty() ? QString() : sPath;
  };
  PROJECT_SetHost(Host);
}
