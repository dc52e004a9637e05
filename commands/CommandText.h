#pragma once
// The text form of commands: reading a typed command line into the record it names and
// its arguments, writing the command text of an action from the arguments it holds, the
// old command names, alternative shortcut keys, old window names and the command list.
// GUI thread only.

#include "base/Types.h"
#include "commands/CommandTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Command text of a record: "Name (arg, ...);" or "Name();"; empty without a command name.
QString ACTION_FormatCommandText(const ACTION_DESC& Desc);
QString ACTION_GetCommandText(int Id);

// Old command names: the partner of the record's command name, empty when none.
QString ACTION_GetAliasName(int Id);
// The prototype with the command name replaced by its partner; empty without a partner.
QString ACTION_GetAliasPrototype(int Id);
// The alternative key of a shortcut ("Ctrl++" -> "Ctrl+="); empty when none.
QString ACTION_GetShortcutAlias(const QString& sShortcut);
// Copies of the records whose shortcut has the key text as its alternative key.
QList<ACTION_DESC> ACTION_FindByShortcut(const QString& sKey);

// Current name of an old window name; the name itself when it is no old name.
QString ACTION_GetCurrentWindowName(const QString& sName);
// Old names whose current name is the given window name.
QStringList ACTION_GetOldWindowNames(const QString& sName);

// The record a command line names, with the line's arguments stored on its QAction.
// On failure the default record (Id ACTION_COUNT) and *pOk false; nothing is touched then.
// A line that names a command but opens its argument list without closing it fails too,
// with the syntax error in *psSyntaxError (empty for every other failure).
ACTION_DESC ACTION_ParseCommandLine(const QString& sLine, bool* pOk, QString* psSyntaxError = nullptr);

// The lines of the command list that the console prints.
QStringList CommandListExport();
// Command names of those lines that name a command of the table exactly.
QStringList ACTION_FilterKnownCommands(const QStringList& Lines);

// The user-interface layer registers how a "file:line:column" argument is turned into the
// display text of its source location; the function returns an empty text when the
// argument names no location. Without a registration arguments stay as they are.
void ACTION_SetSrcLocFormatter(std::function<QString(const QString&)> pfFormat);

// Perform Edit.Preference (name, value text, also-shadow flag, echo flag) and Edit.SysVar
// (name, value text, echo flag) for a system variable; the value is written as the
// variable's own text for it. False, and nothing performed, for an index outside 0..87.
bool ACTION_EditPreference(I32 Index, U64 Value, bool AlsoShadow, bool DoEcho);
bool ACTION_EditSysVar(I32 Index, U64 Value, bool DoEcho);

// A value of a system variable as command texts write it: the variable's own constant
// for it (CONST_GetVarValueName), else its text for the value (a choice text, a number,
// a speed; a text variable's current text); in a project script, which cannot read a
// choice text, the number in its place.
QString ACTION_FormatSysVarValue(I32 Index, I64 Value, bool IsForScript);

// Shows a file or folder in the desktop's file browser: the folder itself, or the folder
// that holds the file. Reports nothing when no browser can be started.
void ACTION_ShowInExplorer(const QString& sPath);
// The folder that ACTION_ShowInExplorer opens for a path.
QString ACTION_GetFolderToShow(const QString& sPath);
