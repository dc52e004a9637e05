#pragma once
// The action registry: links the records of the command table to the QActions of the
// user interface, hands arguments to and results from the command handlers, and runs
// commands by triggering their QAction. GUI thread only.
//
// The registry owns none of the QActions. It keeps guarded links, so a QAction that is
// destroyed together with its window leaves no dangling link behind.

#include "base/Types.h"
#include "commands/CommandTable.h"
#include "target/DeviceTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class QObject;

// Property of a linked QAction that holds its enabled mark (1 enabled, 0 disabled).
// Only the registry writes it; a QAction without the property counts as disabled.
extern const char* const ACTION_ENABLED_PROPERTY;

// Linking.
// A form action that has no command on purpose (the windows act on it themselves)
// carries this property set to true: linking passes it over without a warning.
inline constexpr const char* ACTION_PROP_NO_COMMAND = "NoCommandRecord";
void ACTION_LinkWidgetActions(QObject* pWidget);
// Links the given actions as ACTION_LinkWidgetActions links those of a widget.
void ACTION_LinkActions(const QList<QAction*>& Actions);
void ACTION_UnlinkWidgetActions(QObject* pWidget);
void ACTION_BindQAction(int Id, QAction* pAction);
QStringList ACTION_GetUnlinkedActionNames();
void ACTION_ReportUnlinkedActions();

// Lookup.
ACTION_DESC ACTION_GetDesc(int Id);
const ACTION_DESC& ACTION_GetDescRef(int Id);
QAction* ACTION_GetQAction(int Id);
int ACTION_GetIdOfQAction(const QAction* pAction);
QString ACTION_GetPrototype(int Id);
QString ACTION_GetCommandName(int Id);
int ACTION_FindIdByCommandName(const QString& sName);
int ACTION_GetMaxArgCount(int Id);
bool ACTION_IsStringParam(int Id, int Index);
QString ACTION_GetShortcut(int Id);
int ACTION_GetBPStateOfAction(int Id);

// Arguments.
void ACTION_SetArgs(int Id, const QStringList& Args);
void ACTION_SetArgValues(int Id, const QVariant& v0 = QVariant(), const QVariant& v1 = QVariant(),
                         const QVariant& v2 = QVariant(), const QVariant& v3 = QVariant(),
                         const QVariant& v4 = QVariant(), const QVariant& v5 = QVariant(),
                         const QVariant& v6 = QVariant(), const QVariant& v7 = QVariant());
QString ACTION_CleanArgText(const QString& sText);
// The arguments as they were stored: every character a user typed stays in them.
QStringList ACTION_GetArgs(int Id);
// The one argument: empty when no argument list is stored; a stored list that does not
// hold exactly one entry reports "Wrong parameter count" and gives the empty text.
QString ACTION_GetSingleArg(int Id);
// The same, false when it reported the count (the command then does nothing more).
bool ACTION_ReadSingleArg(int Id, QString* psArg);
void ACTION_ClearArgs(int Id);
// Whether the command holds MinCount (-1: the prototype's count) to MaxCount (-1: the
// prototype's count) arguments; any other count reports "Wrong parameter count". A slot
// that reads arguments beyond its prototype (an echo flag, a memory zone) names its own
// maximum.
bool ACTION_CheckArgCount(int Id, int MinCount, int MaxCount = -1);
// The argument at Index read as a number in C notation or a script constant's name or
// display text. When it is neither (or missing), reports "Invalid parameter" with the
// argument and returns false, leaving *pValue unchanged.
bool ACTION_GetValueArg(int Id, int Index, I64* pValue);

// Results and errors.
void ACTION_SetResult(int Id, I64 Value);
I64 ACTION_GetResult(int Id);
void ACTION_SetResultData(int Id, const QByteArray& Data);
QByteArray ACTION_GetResultData(int Id);
QByteArray ACTION_GetReadMemoryData();
void ACTION_ReportError(int Id, const QString& sText, const QString& sArg = QString());
QString ACTION_GetErrorText(int Id);

// Echo and enabled state.
QAction* ACTION_SuppressEcho(int Id);
bool ACTION_IsEchoSuppressed(int Id);
bool ACTION_IsEnabled(int Id);
void ACTION_SetEnabled(int Id, bool IsEnabled);

// Running commands.
I64 ACTION_Trigger(int Id);
// Whether the command now running was started through ACTION_Trigger (the console, a
// script, a command line) rather than by its menu entry, button or shortcut.
bool ACTION_IsTriggeredByName();
I64 ACTION_PerformWithArgs(int Id, const QStringList& Args);
// Runs the action with the texts of the valid arguments, each without its outer double
// quotes unless the action takes raw arguments.
I64 ACTION_Perform(int Id, const QVariant& v0 = QVariant(), const QVariant& v1 = QVariant(),
                   const QVariant& v2 = QVariant(), const QVariant& v3 = QVariant(),
                   const QVariant& v4 = QVariant(), const QVariant& v5 = QVariant(),
                   const QVariant& v6 = QVariant(), const QVariant& v7 = QVariant());
QList<I64> ACTION_PerformList(const QList<int>& Ids);

// The console registers how a refused trigger is shown (its "Command disabled" line);
// the argument is the command name. Without a registration the line goes to the log.
void ACTION_SetDisabledCommandPrinter(std::function<void(const QString&)> pfPrint);
