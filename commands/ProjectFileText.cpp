/*
 * Builds the script text of a new project and, separately, saves project text to disk. Generation
 * walks the hook table by ascending id, puts the command lines into the project load hook and asks
 * an optional provider for the other bodies before it falls back to the table's templates. The
 * provider is kept in a function-local static, so it has to be set before the generation that
 * should use it. Saving records the path and hash that later change detection relies on.
 */
#include "commands/ProjectFileText.h"

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"

#include <QLocale>

#include <vector>

namespace {

constexpr int LINE_WIDTH = 70;
constexpr U32 HOOK_BODY_SIZE = 10000;

SCRIPT_HOOK_BODY_FUNC& HookBodyProvider() {
  static SCRIPT_HOOK_BODY_FUNC s_pf = nullptr;
  return s_pf;
}

QString Padded(const QString& s) { return s.leftJustified(LINE_WIDTH, QLatin1Char(' ')); }

QString HeaderComment(const QString& sFileName, const QDateTime& Created, const QString& sVersion) {
  // The C locale keeps the month names English whatever the system language is.
  const QString sDate = QLocale::c().toString(Created, QStringLiteral("dd MMM yyyy  h:mm"));
  QString s;
  // The slash takes one column, so 69 asterisks fill the line to 70. The comment opened here stays
  // open until the closing line at the end of the function.
  s += QLatin1Char('/') + QString(LINE_WIDTH - 1, QLatin1Char('*')) + QLatin1Char('\n');
  s += QString(LINE_WIDTH, QLatin1Char('*')) + QLatin1Char('\n');
  s += QString(LINE_WIDTH, QLatin1Char(' ')) + QLatin1Char('\n');
  s += Padded(QStringLiteral("File          : %0")).replace(QLatin1String("%0"), sFileName) + QLatin1Char('\n');
  s += Padded(QStringLiteral("Created       : %1")).replace(QLatin1String("%1"), sDate) + QLatin1Char('\n');
  s += Padded(QStringLiteral("Tavro Version : %2")).replace(QLatin1String("%2"), sVersion) + QLatin1Char('\n');
  s += QStringLiteral("*/\n");
  return s;
}

QString OnProjectLoadText(const QStringList& Lines) {
  int UserLine = -1;
  // Stops at the first line that contains File.Open; a later one stays among the dialog settings.
  // With the lines SetDevice, File.Open, SetHostIF, the first and third go to the dialog section
  // and the second to the user section.
  for (int i = 0; i < Lines.size() && UserLine < 0; i++) {
    if (Lines[i].contains(QLatin1String("File.Open"))) {
      UserLine = i;
    }
  }
  QString s = QStringLiteral("void OnProjectLoad (void) {\n") + SCRIPT_GetDialogSettingsTitle();
  for (int i = 0; i < Lines.size(); i++) {
    if (i != UserLine) {
      s += QStringLiteral("  ") + Lines[i] + QLatin1Char('\n');
    }
  }
  s += SCRIPT_GetUserSettingsTitle();
  if (UserLine >= 0) {
    s += QStringLiteral("  ") + Lines[UserLine] + QLatin1Char('\n');
  }
  // Ends at the brace without a line feed; the caller adds one unless this is the last hook.
  return s + QLatin1Char('}');
}

QString HookFunctionText(const SCRIPT_HOOK& Hook) {
  if (HookBodyProvider() != nullptr) {
    std::vector<char> Buf(HOOK_BODY_SIZE, 0);
    if (HookBodyProvider()(Hook.Id, Buf.data(), HOOK_BODY_SIZE) == 0) {
      // Bounds the text even if the provider filled all 10000 bytes without a terminator.
      Buf.back() = 0;
      return QStringLiteral("void ") + SCRIPT_GetHookName(Hook.Id) + QStringLiteral(" (void) {\n") +
             QString::fromUtf8(Buf.data()) + QStringLiteral("\n}\n");
    }
  }
  // Reached without a provider, and also when the provider answers anything but 0.
  return QString::fromLatin1(Hook.Template);
}

}  // namespace

QString SCRIPT_GetDialogSettingsTitle() { return QStringLiteral("  //\n  // Dialog-generated settings\n  //\n"); }
QString SCRIPT_GetUserSettingsTitle() { return QStringLiteral("  //\n  // User settings\n  //\n"); }

void SCRIPT_SetHookBodyProvider(SCRIPT_HOOK_BODY_FUNC pfProvider) { HookBodyProvider() = pfProvider; }

QString SCRIPT_GenerateProjectTextAt(const QStringList& Lines, const QString& sFileName, const QDateTime& Created,
                                     const QString& sVersion) {
  QString s = HeaderComment(sFileName, Created, sVersion);
  // Ids are indexes into the hook table and start at 1, so entry 0 is not written.
  for (int Id = 1; Id <= SCRIPT_MAX_HOOK_ID; Id++) {
    const SCRIPT_HOOK& Hook = ScriptHookTable[Id];
    s += QString::fromLatin1(Hook.CommentBlock);
    s += (Id == HOOK_ON_PROJECT_LOAD) ? OnProjectLoadText(Lines) : HookFunctionText(Hook);
    if (Id < SCRIPT_MAX_HOOK_ID) {
      s += QLatin1Char('\n');
    }
  }
  return s;
}

QString SCRIPT_GenerateProjectText(const QStringList& Lines, const QString& sFileName) {
  return SCRIPT_GenerateProjectTextAt(Lines, sFileName, QDateTime::currentDateTime(), APP_GetVersionText());
}

int SCRIPT_WriteProjectFile(const QString& sPath, const QString& sText) {
  const QByteArray Utf8 = sText.isEmpty() ? SCRIPT_GetScriptText().toUtf8() : sText.toUtf8();
  if (Utf8.isEmpty()) {
    // Nothing to write (no text and no loaded script): the file on disk stays as it is.
    LogError(QStringLiteral("Could not write project file %1: no project text").arg(sPath));
    return -1;
  }
  // The old file is replaced only once the new text is wholly written, and keeps its line
  // ends: a save changes only the lines it was asked to change.
  QString sError;
  if (!FILE_RewriteTextFile(sPath, QString::fromUtf8(Utf8), &sError)) {
    LogError(QStringLiteral("Could not write project file %1: %2").arg(sPath, sError));
    return -1;
  }
  // Done only after a successful rewrite. The hash covers the UTF-8 bytes handed to the rewrite,
  // not bytes read back from disk, where the line ends may differ.
  SCRIPT_RememberProjectFile(sPath, SCRIPT_HashText(Utf8));
  return 0;
}
