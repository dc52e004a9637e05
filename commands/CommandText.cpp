/*
 * Reads typed command lines and writes them back from records and stored arguments. Both
 * directions meet in the data of the linked QAction: parsing stores the argument list there, and
 * formatting takes it from there. Strings, constants, speeds and system variable values each get
 * their own written form, quoted where a separator or quote would break the line. Around this sit
 * fixed pair tables for old names and alternative keys, the command list, and two helpers that
 * change a system variable by performing its edit command.
 */
#include "commands/CommandText.h"

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QMap>
#include <QVariant>

#include <utility>

namespace {

using namespace EditCommandIds;

// Old command names and their current names, in lookup order.
const char* const CommandAliasPairs[][2] = {
    {"Trace", "Trace.Add"},
    {"Watch", "Watch.Add"},
    {"Window.SetNumberBase", "Window.SetDisplayFormat"},
    {"Edit.Break", "Break.Edit"},
    {"Project.SetPeripheralFile", "Project.AddSvdFile"},
    {"Project.SetRootPath", "Project.AddRootPath"},
    {"Debug.SetNextStmnt", "Debug.SetNextStatement"},
    {"Debug.ReadIntoTraceCache", "Debug.ReadIntoInstCache"},
    {"Project.SetTIFScanChain", "Project.SetJTAGConfig"},
    {"Edit.TriloSettings", "Tools.TriloSettings"},
    {"Edit.Preferences", "Tools.Preferences"},
    {"Edit.TraceSettings", "Tools.TraceSettings"},
    {"Edit.SysVars", "Tools.SysVars"},
    {"Edit.Find", "Find.Text"},
    {"File.Find", "Find.TextInFiles"},
    {"Help.Manual", "Help.UserGuide"},
    {"View.InstrTrace", "Show.InstTrace"},
    {"View.InstTrace", "Show.InstTrace"},
    {"View.Source", "Show.Source"},
    {"View.MemoryMap", "Show.MemoryMap"},
    {"View.Data", "Show.Data"},
    {"View.Disassembly", "Show.Disassembly"},
    {"View.CallGraph", "Show.CallGraph"},
    {"View.Memory", "Show.Memory"},
    {"View.Line", "Show.Line"},
    {"View.PC", "Show.PC"},
    {"View.PCLine", "Show.PCLine"},
    {"View.NextResult", "Show.NextResult"},
    {"View.PrevResult", "Show.PrevResult"},
};

// Shortcuts and the second key that also triggers them.
const char* const ShortcutAliasPairs[][2] = {
    {"Ctrl++", "Ctrl+="},
    {"Alt++", "Alt+="},
    {"+", "="},
    {"Ctrl+F5", "F6"},
};

// Old window names and their current names.
const char* const WindowNameAliasPairs[][2] = {
    {"Threads", "Tasks"},
    {"Registers", "Registers 1"},
    {"Memory Content", "Memory"},
    {"Memory Content1", "Memory 1"},
    {"Memory Content2", "Memory 2"},
    {"Memory Content3", "Memory 3"},
    {"Memory Content4", "Memory 4"},
    {"Memory1", "Memory 1"},
    {"Memory2", "Memory 2"},
    {"Memory3", "Memory 3"},
    {"Memory4", "Memory 4"},
    {"Data Breakpoints", "Break & Tracepoints"},
    {"Breakpoints", "Break & Tracepoints"},
    {"Breakpoints on Data", "Break & Tracepoints"},
    {"Tracepoints", "Break & Tracepoints"},
    {"Breakpoints/Tracepoints", "Break & Tracepoints"},
};

// Columns of the command list.
constexpr int LIST_COL_ARGS = 29;
constexpr int LIST_COL_HOTKEY = 56;
constexpr int LIST_COL_DESCRIPTION = 76;
// Width of the dashed lines above and below the heading; entry lines are not cut to it.
constexpr int LIST_RULE_WIDTH = 150;

std::function<QString(const QString&)>& SrcLocFormatter() {
  static std::function<QString(const QString&)> s_pfFormat;
  return s_pfFormat;
}

// Works in both directions, old name to current name and back, ignoring case.
// ACTION_ParseCommandLine relies on the way back: it asks for the partner of a table name and
// compares that with the typed name.
QString CommandAliasPartner(const QString& sName) {
  if (sName.isEmpty()) {
    return QString();
  }
  for (const auto& Pair : CommandAliasPairs) {
    if (sName.compare(QLatin1String(Pair[0]), Qt::CaseInsensitive) == 0) {
      return QLatin1String(Pair[1]);
    }
    if (sName.compare(QLatin1String(Pair[1]), Qt::CaseInsensitive) == 0) {
      return QLatin1String(Pair[0]);
    }
  }
  return QString();
}

// A declaration such as "const char* sFile" counts as text; "char c" lacks the asterisk and is
// written as a value.
bool IsStringParamDecl(const QString& sDecl) {
  return sDecl.contains(QLatin1String("char")) && sDecl.contains(QLatin1Char('*'));
}

QString FormatStringArg(const QString& sArg) {
  QString s = sArg;
  // Exactly two colons mark a possible "file:line:column" text, as in "main.c:12:1". The formatter
  // has the last word: when it returns an empty text, the argument is written as it was given.
  if (s.count(QLatin1Char(':')) == 2 && SrcLocFormatter()) {
    const QString sLocation = SrcLocFormatter()(s);
    if (!sLocation.isEmpty()) {
      s = sLocation;
    }
  }
  return TEXT_QuoteEscaped(s);
}

QString FormatValueArg(const QString& sArg) {
  // Constants are tried before numbers, so an argument that CONST_Find knows is written under the
  // constant's name.
  if (const SCRIPT_CONST* pConst = CONST_Find(sArg)) {
    return QLatin1String(pConst->Name);
  }
  bool IsNumber = false;
  // Base 0 accepts C notation, so "0x10" counts as a number and keeps its spelling. Speed texts
  // are tried for other arguments alone, with -1 meaning that the text is no speed.
  sArg.toULongLong(&IsNumber, 0);
  if (!IsNumber) {
    const I32 Speed = CONST_ParseSpeed(sArg.toLatin1().constData());
    if (Speed != -1) {
      return QString::number(Speed);
    }
  }
  // A double quote or a comma would end the argument when the line is read again.
  const bool MustQuote = sArg.contains(QLatin1Char('"')) || sArg.contains(QLatin1Char(','));
  return MustQuote ? TEXT_QuoteEscaped(sArg) : sArg;
}

// The value argument of Edit.Preference and Edit.SysVar is written in the terms of the
// variable that the first argument names, so that a choice text that a constant of
// another family shows ("None", "Off") is not written as that constant. A number, a text
// of a text variable and a value the variable does not take stay as they were given.
bool FormatVarValueArg(const QStringList& Args, QString* psValue) {
  const int Index = SYSVAR_FindIndex(Args.value(0), false);
  if (Index < 0 || SYSVAR_IsString(&SysVarTable[Index])) {
    return false;
  }
  const QString sText = Args.value(1).trimmed();
  bool IsNumber = false;
  sText.toLongLong(&IsNumber, 0);
  if (!IsNumber) {
    // The second attempt covers values above the signed range: 0xFFFFFFFFFFFFFFFF fails in
    // toLongLong but fits toULongLong.
    sText.toULongLong(&IsNumber, 0);
  }
  bool IsValue = false;
  const I64 Value = SYSVAR_ParseValue(&SysVarTable[Index], sText, &IsValue);
  // False leaves *psValue untouched and sends the caller on to the general formatting of strings
  // and values.
  if (IsNumber || !IsValue) {
    return false;
  }
  const QString sValue = ACTION_FormatSysVarValue(Index, Value, false);
  const bool MustQuote = sValue.contains(QLatin1Char('"')) || sValue.contains(QLatin1Char(','));
  *psValue = MustQuote ? TEXT_QuoteEscaped(sValue) : sValue;
  return true;
}

bool IsVarValueCommand(int Id) { return Id == ID_EDIT_PREFERENCE || Id == ID_EDIT_SYSVAR; }

QString BoolText(bool Flag) { return Flag ? QStringLiteral("true") : QStringLiteral("false"); }

// The cast turns a negative index into a large number, so -1 becomes 4294967295 and a single
// comparison checks both ends of the range.
bool IsSysVarIndex(I32 Index) { return static_cast<U32>(Index) < static_cast<U32>(SYSVAR_COUNT); }

QString SysVarValueText(I32 Index, U64 Value) {
  const QString sText = SYSVAR_GetValueText(&SysVarTable[Index], static_cast<I64>(Value));
  // A variable without a text for this value yields the plain unsigned number, so callers do not
  // pass on an empty argument.
  return sText.isEmpty() ? QString::number(Value) : sText;
}

// Only adds blanks. A text that already reaches past the column stays whole, and the next text
// then follows it directly.
void PadTo(QString& sLine, int Column) {
  while (sLine.size() < Column) {
    sLine += QLatin1Char(' ');
  }
}

}  // namespace

QString ACTION_FormatCommandText(const ACTION_DESC& Desc) {
  const QString sName = ACTION_GetCommandName(Desc.Id);
  if (sName.isEmpty()) {
    return QString();
  }
  QStringList Args;
  // Data of another type, including the invalid QVariant of a run without arguments, counts as no
  // arguments.
  if (Desc.Action && Desc.Action->data().metaType().id() == QMetaType::QStringList) {
    Args = ACTION_GetArgs(Desc.Id);
  }
  const QStringList Params = ACTION_SplitArgs(QString::fromLatin1(Desc.Prototype));
  // The loop rewrites Args from the front, so by the second argument the first one may already be
  // quoted. Given keeps the original variable name that FormatVarValueArg looks up.
  const QStringList Given = Args;
  for (int i = 0; i < Args.size(); ++i) {
    // Arguments beyond the prototype have no declaration to consult and are written as values.
    const bool IsString = i < Params.size() && IsStringParamDecl(Params.at(i));
    if (i == 1 && IsVarValueCommand(Desc.Id) && FormatVarValueArg(Given, &Args[i])) {
      continue;
    }
    Args[i] = IsString ? FormatStringArg(Args.at(i)) : FormatValueArg(Args.at(i));
  }
  const QString sJoined = Args.join(QStringLiteral(", "));
  if (sJoined.isEmpty()) {
    return sName + QStringLiteral("();");
  }
  return sName + QStringLiteral(" (") + sJoined + QStringLiteral(");");
}

QString ACTION_GetCommandText(int Id) { return ACTION_FormatCommandText(ACTION_GetDescRef(Id)); }

QString ACTION_GetAliasName(int Id) { return CommandAliasPartner(ACTION_GetCommandName(Id)); }

QString ACTION_GetAliasPrototype(int Id) {
  const QString sAlias = ACTION_GetAliasName(Id);
  if (sAlias.isEmpty()) {
    return QString();
  }
  QString sPrototype = ACTION_GetPrototype(Id);
  // Replaces the name inside the full prototype, so return type and parameters stay as they are.
  // The match respects case because both texts come from the same record.
  return sPrototype.replace(ACTION_GetCommandName(Id), sAlias, Qt::CaseSensitive);
}

QString ACTION_GetShortcutAlias(const QString& sShortcut) {
  for (const auto& Pair : ShortcutAliasPairs) {
    if (sShortcut == QLatin1String(Pair[0])) {
      return QLatin1String(Pair[1]);
    }
  }
  return QString();
}

QList<ACTION_DESC> ACTION_FindByShortcut(const QString& sKey) {
  QList<ACTION_DESC> Found;
  for (int i = 0; i < ACTION_COUNT; ++i) {
    const ACTION_DESC& Desc = ACTION_GetDescRef(i);
    // Compares the key with the alternative of each record's shortcut, not with the shortcut
    // itself: "Ctrl+=" finds the records that have "Ctrl++", and "Ctrl++" finds none through this
    // function.
    if (ACTION_GetShortcutAlias(QLatin1String(Desc.Shortcut)) == sKey) {
      Found << Desc;
    }
  }
  return Found;
}

QString ACTION_GetCurrentWindowName(const QString& sName) {
  for (const auto& Pair : WindowNameAliasPairs) {
    if (sName == QLatin1String(Pair[0])) {
      return QLatin1String(Pair[1]);
    }
  }
  return sName;
}

// Several old names can lead to one window, so the result is a list in table order: "Memory 1"
// gives "Memory Content1" and "Memory1".
QStringList ACTION_GetOldWindowNames(const QString& sName) {
  QStringList Names;
  for (const auto& Pair : WindowNameAliasPairs) {
    if (sName == QLatin1String(Pair[1])) {
      Names << QLatin1String(Pair[0]);
    }
  }
  return Names;
}

// Resolves the name first, then the argument list, and writes to the QAction last. Every failure
// returns before that write, so a rejected line leaves the arguments stored earlier in place.
ACTION_DESC ACTION_ParseCommandLine(const QString& sLine, bool* pOk, QString* psSyntaxError) {
  if (pOk) {
    *pOk = false;
  }
  if (psSyntaxError) {
    psSyntaxError->clear();
  }
  bool HasName = false;
  const QString sName = ACTION_ParseFunctionName(sLine, &HasName);
  if (!HasName || sName.isEmpty()) {
    return ACTION_DefaultDesc();
  }
  const QStringList Args = ACTION_SplitArgs(sLine);
  // Commands may share a name and differ in their number of parameters. The map sorts the
  // candidates by that number; of two with the same number the higher Id stays.
  QMap<int, int> IdByArgCount;
  for (int Id = 0; Id < ACTION_COUNT; ++Id) {
    const QString sCommand = ACTION_GetCommandName(Id);
    if (sCommand.isEmpty()) {
      continue;
    }
    if (sCommand.compare(sName, Qt::CaseInsensitive) == 0 ||
        CommandAliasPartner(sCommand).compare(sName, Qt::CaseInsensitive) == 0) {
      IdByArgCount.insert(ACTION_GetMaxArgCount(Id), Id);
    }
  }
  // An unknown name is settled before the parenthesis is checked, so the syntax error is reported
  // for known commands only.
  if (IdByArgCount.isEmpty()) {
    return ACTION_DefaultDesc();
  }
  // Without its ")" the argument list would read as empty, and the command would run
  // without the arguments typed.
  const int Open = sLine.indexOf(QLatin1Char('('));
  if (Open >= 0 && sLine.indexOf(QLatin1Char(')'), Open) < 0) {
    if (psSyntaxError) {
      *psSyntaxError = QStringLiteral("Syntax error: missing closing parenthesis");
    }
    return ACTION_DefaultDesc();
  }
  // Without an exact match the candidate with the most parameters is taken. With candidates for 1
  // and 3 parameters, a line with 2 arguments gets the one for 3, and checking the count is left
  // to that command.
  const int Id = IdByArgCount.value(static_cast<int>(Args.size()), IdByArgCount.last());
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    // A line without arguments stores an invalid QVariant, which removes the arguments of an
    // earlier run.
    pAction->setData(Args.isEmpty() ? QVariant() : QVariant(Args));
  }
  if (pOk) {
    *pOk = true;
  }
  return ACTION_GetDesc(Id);
}

QStringList CommandListExport() {
  const QString sRule(LIST_RULE_WIDTH, QLatin1Char('-'));
  auto BuildLine = [](const QString& s0, const QString& s1, const QString& s2, const QString& s3) {
    QString sLine = s0;
    PadTo(sLine, LIST_COL_ARGS);
    sLine += s1;
    PadTo(sLine, LIST_COL_HOTKEY);
    sLine += s2;
    PadTo(sLine, LIST_COL_DESCRIPTION);
    sLine += s3;
    return sLine;
  };
  QMap<QString, QString> LineByName;
  for (int Id = 0; Id < ACTION_COUNT; ++Id) {
    const ACTION_DESC& Desc = ACTION_GetDescRef(Id);
    const QString sName = ACTION_GetCommandName(Id);
    // Leaves out the default record, records with no linked QAction, records not meant for echo
    // and actions without a command name.
    if (Desc.Id >= ACTION_COUNT || !Desc.Action || !Desc.DoEcho || sName.isEmpty()) {
      continue;
    }
    // Keyed by name, so commands that share a name produce one line, that of the highest Id.
    LineByName.insert(sName, BuildLine(sName, QString::fromUtf8(Desc.ArgLabels),
                                       QString::fromLatin1(Desc.Shortcut).trimmed(),
                                       QString::fromUtf8(Desc.Description).trimmed()));
  }
  QStringList Lines;
  Lines << sRule << QString()
        << BuildLine(QStringLiteral("Command"), QStringLiteral("Arguments"), QStringLiteral("Hotkey"),
                     QStringLiteral("Description"))
        << sRule;
  // QMap orders its keys by ordinal comparison, upper case before lower case.
  for (const QString& sLine : std::as_const(LineByName)) {
    Lines << sLine;
  }
  return Lines;
}

QStringList ACTION_FilterKnownCommands(const QStringList& Lines) {
  QStringList Names;
  for (const QString& sLine : Lines) {
    const QString sName = ACTION_ParseFunctionName(sLine);
    // Lines such as the rule and the heading drop out here, because their first word is not the
    // name of a command.
    if (ACTION_FindIdByCommandName(sName) >= 0) {
      Names << sName;
    }
  }
  return Names;
}

void ACTION_SetSrcLocFormatter(std::function<QString(const QString&)> pfFormat) {
  // Replaces the earlier function; an empty one switches the conversion off, since FormatStringArg
  // tests it before calling.
  SrcLocFormatter() = std::move(pfFormat);
}

bool ACTION_EditPreference(I32 Index, U64 Value, bool AlsoShadow, bool DoEcho) {
  if (!IsSysVarIndex(Index)) {
    return false;
  }
  // The change runs as a command with text arguments, just as if it had been typed. True says that
  // it was performed; the result of ACTION_Perform is not passed on.
  ACTION_Perform(ID_EDIT_PREFERENCE, QString::fromLatin1(SysVarTable[Index].sName), SysVarValueText(Index, Value),
                 BoolText(AlsoShadow), BoolText(DoEcho));
  return true;
}

bool ACTION_EditSysVar(I32 Index, U64 Value, bool DoEcho) {
  if (!IsSysVarIndex(Index)) {
    return false;
  }
  ACTION_Perform(ID_EDIT_SYSVAR, QString::fromLatin1(SysVarTable[Index].sName), SysVarValueText(Index, Value),
                 BoolText(DoEcho));
  return true;
}

QString ACTION_FormatSysVarValue(I32 Index, I64 Value, bool IsForScript) {
  if (!IsSysVarIndex(Index)) {
    return QString();
  }
  // The order of the cases matters: a constant name suits scripts and the console alike, and a
  // text variable ignores Value and gives its current text.
  if (const char* sName = CONST_GetVarValueName(Index, Value)) {
    return QLatin1String(sName);
  }
  const SYSVAR* pVar = &SysVarTable[Index];
  if (SYSVAR_IsString(pVar)) {
    return SYSVAR_GetValueText(pVar);
  }
  if (IsForScript) {
    // An unsigned 64-bit variable must not show a minus sign: a stored -1 is written as
    // 18446744073709551615 there and as -1 for other types.
    return pVar->pTypeOps == &SYSVAR_OpsU64 ? QString::number(static_cast<U64>(Value)) : QString::number(Value);
  }
  return SysVarValueText(Index, static_cast<U64>(Value));
}

QString ACTION_GetFolderToShow(const QString& sPath) {
  const QFileInfo Info(QDir::fromNativeSeparators(sPath));
  // A path that does not exist is no directory, so it is treated like a file and its parent folder
  // is returned.
  return Info.isDir() ? Info.absoluteFilePath() : Info.absolutePath();
}

void ACTION_ShowInExplorer(const QString& sPath) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(ACTION_GetFolderToShow(sPath)));
}
