#pragma once
// Editing the project script: command lines that settings dialogs and the project object
// save are merged into the body of OnProjectLoad, into its "Dialog-generated settings" or
// "User settings" section, replacing the earlier lines of the same commands; the merged
// text becomes the loaded script and is written to the project file. GUI thread only.

#include <QString>
#include <QStringList>

#include "base/Types.h"

// A command line as the console echoes it: the command name, a blank, the arguments in
// parentheses and ";". Text arguments are quoted with their backslashes and double
// quotes escaped, so that no path or name can end the text early.
QString PROJECT_FormatCommandLine(int Id, const QStringList& Args);
// A text argument as it stands in a command line.
QString PROJECT_QuoteText(const QString& sText);
// A catalogue message without arguments.
QString PROJECT_MessageText(int Id);
// The action ID of a command name; -1 for an unknown name.
int PROJECT_CommandId(const char* sName);

// The text with every character inside a comment replaced by a blank; line breaks and
// string literals stay, and line comments too when asked.
QString PROJECT_MaskComments(const QString& sText, bool KeepLineComments = false);
// The body of OnProjectLoad: *pStart just behind the line break that follows the opening
// brace of its definition, *pEnd at its closing brace. Comments are passed over both in
// finding the definition and in counting braces. False (and a line in the log file) when
// it cannot be located.
bool FindScriptFunctionBody(const QString& sText, int* pStart, int* pEnd);

// Command names that the settings dialogs own.
QStringList PROJECT_GetProbeCommandNames();
QStringList PROJECT_GetTraceCommandNames();
QStringList PROJECT_GetSysVarCommandNames();
QStringList PROJECT_GetMemorySegmentCommandNames();
QString PROJECT_GetSysVarLinePattern(int Index);

// Merging.
bool PROJECT_MergeIntoSection(QString& sText, bool Prepend, bool IsDialogSection, const QStringList& Lines);
// Merges into the loaded script and writes it to its file, keeping the file's line ends;
// with an empty path (or one that names no file) nothing is written and the project is
// marked modified, so that its next save writes the lines. A path naming another existing
// project file is merged from that file's own text and written back, the loaded script
// untouched. A line goes when it holds nothing but statements of the commands that the
// patterns name; new lines take their section's indentation, the others stay as they are.
// New lines go only where they run as statements of the body, whatever its conditions:
// a section title in a comment, between a condition and its statement, in an expression
// or inside a block is no title, and a block comment opened on the line of the body's
// opening brace is passed over. A text that parsed is never replaced by one that does
// not. A merge that finds no such place, or would break the text, fails with the reason
// and changes nothing. True on success; *pIsChanged (when given) tells whether the text changed.
bool PROJECT_MergeCommands(const QString& sPath, bool Prepend, const QStringList& Lines, const QStringList& Patterns,
                           bool* pIsChanged = nullptr);
// The lines of a start's options merged into a project at the top of their sections, as
// PROJECT_MergeCommands merges them, each command's earlier lines replaced; but a register
// description file may be named several times: the options' file replaces only its own
// earlier lines, and the project's other description files stay. Message 188 is logged
// when the project's text changed.
// The text that a save writes to the loaded project's own file at the path: the loaded
// script while the file holds what was read or written last and no merge waits for it;
// else the file's text as it stands now with the merges that it does not hold yet applied
// again, so that lines another editor added meanwhile stay. False (reported) when the file
// cannot be read or that text would not parse: the file is then not to be written.
bool PROJECT_GetTextToSave(const QString& sPath, QString* psText);
// The loaded script's file holds every merge: after a save, an open or a close.
void PROJECT_ForgetUnwrittenEdits();
bool PROJECT_MergeOptionLines(const QString& sPath, const QStringList& Lines);
bool PROJECT_SaveCommands(const QStringList& Lines, const QString& sPath);
bool PROJECT_RemoveCommands(const QStringList& Lines, const QString& sPath);
bool PROJECT_SaveTraceSettings(const QStringList& Lines);
bool PROJECT_SaveProbeSettings(const QStringList& Lines);
bool PROJECT_SaveSysVars();
bool PROJECT_SaveSysVarSetting(const QString& sPath, int Index, U64 Value);
// The project-script text that edits start from: the loaded script, or the text of a
// merge that could not be parsed yet because a script function was running.
QString PROJECT_GetEditedScriptText();
// Whether a project's text is loaded that settings can be saved into: none before the
// first project opens and after a project is closed.
bool PROJECT_HasScriptText();

// Lines.
QStringList PROJECT_GetCommandNames(const QStringList& Lines);
QStringList PROJECT_GetSysVarCommandLines();
void PROJECT_AddCommandLine(int Id, const QString& sFirst, const QString& sSecond, QStringList& Lines);
void PROJECT_AddCpuSvdCommand(const QString& sDevice, QStringList& Lines);
void PROJECT_AddJtagConfigCommand(const QString& sText, QStringList& Lines);

// Shows the warning box and logs message 74 with the reason.
void PROJECT_ReportSaveError(const QString& sReason);
// The reason of the last save that failed.
QString PROJECT_GetLastSaveError();
