#pragma once
// The text of a project file: the generated text of a new project (header comment,
// then every event hook behind its boxed comment, with the project's settings commands
// in the two sections of OnProjectLoad), and writing it with change detection.

#include "base/Types.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The complete text of a new project file for the command lines and file name.
QString SCRIPT_GenerateProjectText(const QStringList& Lines, const QString& sFileName);
// The same with a given creation time and version text.
QString SCRIPT_GenerateProjectTextAt(const QStringList& Lines, const QString& sFileName, const QDateTime& Created,
                                     const QString& sVersion);
// Writes the text (the loaded script when the text is empty) as UTF-8 with CR LF line
// ends and remembers the path and the text's hash: 0, or -1 when the file could not be
// written (the file on disk, the remembered path and the hash stay as they were).
int SCRIPT_WriteProjectFile(const QString& sPath, const QString& sText);
// The two section markers inside OnProjectLoad, three lines each with their line feeds.
QString SCRIPT_GetDialogSettingsTitle();
QString SCRIPT_GetUserSettingsTitle();

// The core support plug-in may supply the bodies of new hook functions: the provider
// fills the buffer with a zero-terminated body and answers 0, anything else for none.
typedef int (*SCRIPT_HOOK_BODY_FUNC)(int HookId, char* pBuf, U32 BufSize);
void SCRIPT_SetHookBodyProvider(SCRIPT_HOOK_BODY_FUNC pfProvider);
