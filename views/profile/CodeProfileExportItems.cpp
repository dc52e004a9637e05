/*
 * Gives the code profile exports their shared helpers: the rows an item kind makes, the 8-bit
 * text, the file write and the status bar progress. An export starts the progress, sets it as it
 * goes and ends it, and each of these steps then runs pending events. CPEXPORT_WriteFile logs the
 * reason for a failure itself and hands back only a code.
 */
#include "views/profile/CodeProfileExportItems.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "gui/StatusBar.h"

namespace {

enum : int {
  MSG_EXPORTING_CODE_PROFILE = 149,
  MSG_CODE_PROFILE_INVALID_PATH = 15,
};

QString CatalogueText(int Id) {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, acText, sizeof(acText)));
}

// User input stays queued meanwhile, so a click cannot start something else in the middle of an
// export.
void LetTimersRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

U32 CPEXPORT_GetRolesOfKind(I32 Kind) {
  // The numbers have to match the CPI_ kinds, since CPEXPORT_MakeExportTree passes an item's Type
  // straight in.
  switch (Kind) {
    case 1:  // function
    case 2:  // inlined function
    case 8:  // [NoFunction]
      return CPEXPORT_DATA_ROW | CPEXPORT_FUNC_ROW;
    case 3:  // source file
    case 7:  // [NoSource] group
      return CPEXPORT_TITLE_ROW;
    case 6:  // [Unaccounted]
      return CPEXPORT_TITLE_ROW | CPEXPORT_DATA_ROW;
    case 4:
      return CPEXPORT_LINE_ROW;
    case 5:
      return CPEXPORT_INST_ROW;
    default:
      return 0;
  }
}

QByteArray CPEXPORT_ToBytes(const QString& sText) { return sText.toLatin1(); }

int CPEXPORT_WriteFile(const QString& sPath, const QByteArray& Bytes) {
  QString sReason;
  if (sPath.isEmpty()) {
    sReason = QStringLiteral("no file name");
  } else if (QFileInfo(sPath).isDir()) {
    sReason = sPath + QStringLiteral(": a folder");
  } else if (!FILE_WriteFileSafely(sPath, Bytes, &sReason)) {
    sReason = sPath + QStringLiteral(": ") + sReason;
  } else {
    return 0;
  }
  LogError(CatalogueText(MSG_CODE_PROFILE_INVALID_PATH) + QStringLiteral(" (") + sReason + QLatin1Char(')'));
  return -1;
}

void CPEXPORT_StartProgress(int Maximum) {
  CStatusBar::CbStartProgress(0, Maximum, CatalogueText(MSG_EXPORTING_CODE_PROFILE));
  LetTimersRun();
}

void CPEXPORT_SetProgress(int Value) {
  CStatusBar::CbSetProgressValue(Value);
  LetTimersRun();
}

void CPEXPORT_EndProgress() {
  CStatusBar::CbEndProgress();
  LetTimersRun();
}
