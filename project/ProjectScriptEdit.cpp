#include "project/ProjectScriptEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandTable.h"
#include "commands/CommandText.h"
#include "commands/ProjectFileText.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "project/CommandStatements.h"
#include "project/Project.h"
#include "project/ProjectHost.h"

namespace {

constexpr int MSG_FILE_NOT_READ = 24;
constexpr int MSG_WRITE_ERROR = 74;
constexpr int MSG_PROBE_SETTINGS_WRITTEN = 184;
constexpr int MSG_TRACE_SETTINGS_WRITTEN = 186;
constexpr int MSG_SYSTEM_SETTINGS_WRITTEN = 187;
constexpr int MSG_PROJECT_SETTINGS_WRITTEN = 188;
constexpr int MSG_NO_DIALOG_SECTION = 191;
constexpr int MSG_NO_USER_SECTION = 192;
constexpr int MSG_NO_FUNCTION_BOUNDS = 193;

const char* const ProbeCommandNames[] = {"Project.SetCoralin",   "Project.SetDevice",  "Project.SetHostIF",
                                         "Project.SetTargetIF",  "Project.SetTIFSpeed", "Project.SetJTAGConfig",
                                         "Target.SetEndianess"};
const char* const TraceCommandNames[] = {"Project.SetTraceSource", "Project.SetTraceTiming", "Project.SetTracePortWidth",
                                         "Project.SetTraceFile", "Project.ConfigSWO"};
const int TraceSysVars[] = {VAR_TRACE_MAX_INST_CNT, VAR_TRACE_TIMESTAMPS_ENABLED, VAR_TRACE_CORE_CLOCK};
const char* const OtherDialogCommandNames[] = {"Target.AddMemorySegment", "Project.AddSvdFile",
                                               "Project.AddPathSubstitute", "Project.ConfigSemihosting"};

// The text of a merge that could not become the loaded script because a script function
// was running, with the loaded text it was made from. Later merges start from it for as
// long as the loaded script has not changed.
struct PENDING_EDIT {
  QString sBase;
  QString sMerged;
};

PENDING_EDIT& PendingEdit() {
  static PENDING_EDIT s_Pending;
  return s_Pending;
}

bool IsTextParam(int Id, int Index) {
  const QStringList Params = ACTION_SplitArgs(ACTION_GetPrototype(Id));
  if (Index < 0 || Index >= Params.size()) {
    return true;
  }
  const QString& sParam = Params.at(Index);
  return sParam.contains(QLatin1String("char")) && sParam.contains(QLatin1Char('*'));
}

// A value argument: a script constant by its name, a number or speed as it is; any other
// text is quoted, so that it can never change the line around it.
QString FormatValueArg(const QString& sArg) {
  if (const SCRIPT_CONST* pConst = CONST_Find(sArg)) {
    return QLatin1String(pConst->Name);
  }
  bool IsNumber = false;
  sArg.toLongLong(&IsNumber, 0);
  if (IsNumber) {
    return sArg;
  }
  const I32 Speed = CONST_ParseSpeed(sArg.toLatin1().constData());
  if (Speed != -1) {
    return QString::number(Speed);
  }
  static const QRegularExpression s_Plain(QStringLiteral("^[A-Za-z0-9_.$]+$"));
  return s_Plain.match(sArg).hasMatch() ? sArg : PROJECT_QuoteText(sArg);
}

// The position of the brace that closes the one opened before From, or -1. Braces in
// comments (masked) and in string literals do not count.
int FindMatchingBrace(const QString& sMasked, int From) {
  int Depth = 1;
  bool InString = false;
  for (int i = From; i < sMasked.size(); ++i) {
    const QChar c = sMasked.at(i);
    if (InString) {
      if (c == QLatin1Char('\\')) {
        ++i;
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\n')) {
        InString = false;
      }
    } else if (c == QLatin1Char('"')) {
      InString = true;
    } else if (c == QLatin1Char('{')) {
      ++Depth;
    } else if (c == QLatin1Char('}') && --Depth == 0) {
      return i;
    }
  }
  return -1;
}

void LogFunctionBoundsError() {
  LogToFileOnly(PROJECT_MessageText(MSG_NO_FUNCTION_BOUNDS) + QStringLiteral(" ") + SCRIPT_GetHookName(1));
}

// The body of OnProjectLoad: its opening brace, the start of the line behind the brace's
// line, and its closing brace.
struct FUNCTION_BODY {
  int Brace = -1;
  int Start = -1;
  int End = -1;
};

bool LocateBody(const QString& sText, FUNCTION_BODY* pBody) {
  const QString sMasked = PROJECT_MaskComments(sText);
  const QRegularExpression Definition(QStringLiteral("\\b") + QRegularExpression::escape(SCRIPT_GetHookName(1)) +
                                      QStringLiteral("\\s*\\([^()]*\\)\\s*\\{"));
  const QRegularExpressionMatch Match = Definition.match(sMasked);
  if (!Match.hasMatch()) {
    LogFunctionBoundsError();
    return false;
  }
  const int Brace = int(Match.capturedEnd()) - 1;
  const int LineEnd = int(sMasked.indexOf(QLatin1Char('\n'), Brace));
  if (LineEnd < 0) {
    LogFunctionBoundsError();
    return false;
  }
  const int Close = FindMatchingBrace(sMasked, Brace + 1);
  if (Close < LineEnd) {
    LogFunctionBoundsError();
    return false;
  }
  *pBody = FUNCTION_BODY{Brace, LineEnd + 1, Close};
  return true;
}

// The place of the line that starts at Pos, a line start in the body or the start of the
// closing brace's line: what the code from the opening brace on leaves open there.
CODE_PLACE PlaceAt(const QString& sText, const FUNCTION_BODY& Body, int Pos) {
  CODE_PLACE Place = PROJECT_GetOpeningPlace(sText.mid(Body.Brace + 1, Body.Start - Body.Brace - 2));
  if (Pos > Body.Start) {
    const QStringList Lines = sText.mid(Body.Start, Pos - Body.Start - 1).split(QLatin1Char('\n'));
    for (const QString& sLine : Lines) {
      Place = PROJECT_GetPlaceBehind(sLine, Place);
    }
  }
  return Place;
}

int LineStartOf(const QString& sText, int Pos) { return int(sText.lastIndexOf(QLatin1Char('\n'), Pos - 1)) + 1; }

// Why statements put at a place would not run as statements of their own in the body.
QString DescribeBadPlace(const QString& sText, const FUNCTION_BODY& Body, const CODE_PLACE& Place) {
  const int FirstLine = int(sText.left(Body.Start).count(QLatin1Char('\n'))) + 1;
  const auto Line = [&](int Index) {
    const int Number = FirstLine + Index;
    return QStringLiteral("line ") + QString::number(Number) + QStringLiteral(": ") +
           sText.section(QLatin1Char('\n'), Number - 1, Number - 1).trimmed();
  };
  if (Place.IsInComment) {
    return QStringLiteral("they would lie in the block comment that begins at ") + Line(Place.CommentLine);
  }
  if (!PROJECT_IsStatementPlace(Place)) {
    return QStringLiteral("they would belong to the unfinished statement that ends at ") + Line(Place.LastLine);
  }
  return QStringLiteral("they would lie in the block that begins at ") + Line(Place.BlockLine);
}

// The lines of a text span and what stands behind its last line break: the text before a
// closing brace on the brace's own line, "" when the brace starts its line.
struct SPAN_LINES {
  QStringList Lines;
  QString sTail;
};

SPAN_LINES SplitSpan(const QString& sSpan) {
  SPAN_LINES s;
  s.Lines = sSpan.split(QLatin1Char('\n'));
  s.sTail = s.Lines.takeLast();
  return s;
}

QString JoinSpan(const SPAN_LINES& s) { return (s.Lines + QStringList{s.sTail}).join(QLatin1Char('\n')); }

// Removes from the body of OnProjectLoad every line that holds nothing but statements of
// the commands the patterns name. Code that shares its line with the closing brace stays
// with it. A body left without lines is left empty, as a new project's empty body is, so
// that merging the same lines again gives the same text.
void RemoveMatchingCommands(QString& sText, const QStringList& Patterns) {
  FUNCTION_BODY Body;
  if (Patterns.isEmpty() || !LocateBody(sText, &Body)) {
    return;
  }
  SPAN_LINES Lines = SplitSpan(sText.mid(Body.Start, Body.End - Body.Start));
  const qsizetype Count = Lines.Lines.size();
  PROJECT_RemoveCommandLines(Lines.Lines, Patterns, PlaceAt(sText, Body, Body.Start));
  if (Lines.Lines.size() != Count) {
    sText.replace(Body.Start, Body.End - Body.Start, JoinSpan(Lines));
  }
}

bool StartsWithAny(const QString& sLine, const QStringList& Names) {
  for (const QString& sName : Names) {
    if (sLine.startsWith(sName)) {
      return true;
    }
  }
  return false;
}

// Command names among a list that also holds line patterns.
QStringList CommandNamesOnly(const QStringList& Names) {
  QStringList Result;
  for (const QString& s : Names) {
    if (!s.contains(QLatin1String(".*"))) {
      Result << s;
    }
  }
  return Result;
}

bool IsDialogGeneratedLine(const QString& sLine) {
  QStringList Names = PROJECT_GetProbeCommandNames() + CommandNamesOnly(PROJECT_GetTraceCommandNames()) +
                      CommandNamesOnly(PROJECT_GetSysVarCommandNames());
  for (const char* sName : OtherDialogCommandNames) {
    Names << QLatin1String(sName);
  }
  return StartsWithAny(sLine, Names);
}

// An existing project file that is not the one whose script is loaded.
bool IsOtherThanLoadedProject(const QString& sPath) {
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
    return false;
  }
  const QString sLoadedPath = SCRIPT_GetProjectFilePath();
  return sLoadedPath.isEmpty() || QFileInfo(sPath).canonicalFilePath() != QFileInfo(sLoadedPath).canonicalFilePath();
}

// Where a section title stands: its start, the end of its last line and the indentation
// of its first line. Its lines may be indented with blanks or tabs and end in blanks.
struct SECTION_TITLE {
  int Start = -1;
  int End = -1;
  QString sIndent;
};

// A title inside a block comment is no title: lines merged there would do nothing.
SECTION_TITLE FindSectionTitle(const QString& sText, const QString& sTitle, int From) {
  QString sPattern = QStringLiteral("^([ \\t]*)");
  const QStringList TitleLines = sTitle.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (int i = 0; i < TitleLines.size(); ++i) {
    if (i > 0) {
      sPattern += QStringLiteral("[ \\t]*");
    }
    sPattern += QRegularExpression::escape(TitleLines.at(i).trimmed()) + QStringLiteral("[ \\t]*\\n");
  }
  const QRegularExpression Rx(sPattern, QRegularExpression::MultilineOption);
  const QRegularExpressionMatch Match = Rx.match(PROJECT_MaskComments(sText, true), From);
  SECTION_TITLE Title;
  if (Match.hasMatch()) {
    Title.Start = int(Match.capturedStart());
    Title.End = int(Match.capturedEnd());
    Title.sIndent = Match.captured(1);
  }
  return Title;
}

// Whether statements put at a place run as statements of their own in the body, whatever
// its conditions: the place is not in a comment, not between a condition or loop and its
// statement nor in an expression, and not inside a block.
bool IsBodyStatementPlace(const CODE_PLACE& Place) { return PROJECT_IsStatementPlace(Place) && Place.Depth == 0; }

// The first title behind From in the body that stands where statements of the body may
// follow it: one between a condition and its statement, in an expression or inside a
// block is no title either.
SECTION_TITLE FindTitleInBody(const QString& sText, const FUNCTION_BODY& Body, const QString& sTitle, int From) {
  for (SECTION_TITLE Title = FindSectionTitle(sText, sTitle, From); Title.Start >= 0 && Title.Start < Body.End;
       Title = FindSectionTitle(sText, sTitle, Title.End)) {
    if (IsBodyStatementPlace(PlaceAt(sText, Body, Title.End))) {
      return Title;
    }
  }
  return SECTION_TITLE();
}

// The indentation of the first line with text; two blanks when there is none.
QString FirstLineIndent(const QStringList& Lines) {
  for (const QString& sLine : Lines) {
    const QString sText = sLine.trimmed();
    if (!sText.isEmpty()) {
      return sLine.left(sLine.indexOf(sText));
    }
  }
  return QStringLiteral("  ");
}

// A check's error with the line of the text that it names, which the user has not seen.
QString DescribeError(const QString& sText, const SCRIPT_CHECK_ERROR& Error) {
  const QString sLine = Error.Line > 0 ? sText.section(QLatin1Char('\n'), Error.Line - 1, Error.Line - 1).trimmed() : QString();
  return sLine.isEmpty() ? Error.sText : Error.sText + QStringLiteral(": ") + sLine;
}

// Whether a changed project text keeps what its earlier text had: a text that loaded
// still loads, and every function body that parsed still parses. *psError: the first
// error that the change brought.
bool KeepsWhatParsed(const QString& sBase, const QString& sText, QString* psError) {
  const SCRIPT_CHECK Old = SCRIPT_CheckProject(sBase);
  const SCRIPT_CHECK New = SCRIPT_CheckProject(sText);
  if (Old.IsParsed && !New.IsParsed) {
    *psError = DescribeError(sText, New.Error);
    return false;
  }
  if (Old.HasProjectLoad && !New.HasProjectLoad) {
    *psError = QStringLiteral("function '") + SCRIPT_GetHookName(1) + QStringLiteral("' would be gone");
    return false;
  }
  for (auto it = New.BrokenFunctions.cbegin(); it != New.BrokenFunctions.cend(); ++it) {
    if (!Old.BrokenFunctions.contains(it.key())) {
      *psError = DescribeError(sText, it.value()) + QStringLiteral(" (function '") + it.key() + QStringLiteral("')");
      return false;
    }
  }
  return true;
}

// A merge into the loaded script that its file does not hold yet: a save applies it again
// to the file's text as it stands then.
struct UNWRITTEN_EDIT {
  bool Prepend = true;
  QStringList Lines;
  QStringList Patterns;
};

QList<UNWRITTEN_EDIT>& UnwrittenEdits() {
  static QList<UNWRITTEN_EDIT> s_Edits;
  return s_Edits;
}

bool MergeLines(QString& sText, bool Prepend, const QStringList& Lines, const QStringList& Patterns) {
  RemoveMatchingCommands(sText, Patterns);
  QStringList UserLines;
  QStringList DialogLines;
  for (const QString& sLine : Lines) {
    (IsDialogGeneratedLine(sLine) ? DialogLines : UserLines) << sLine;
  }
  return PROJECT_MergeIntoSection(sText, Prepend, false, UserLines) &&
         PROJECT_MergeIntoSection(sText, Prepend, true, DialogLines);
}

bool MergeIntoCurrentProject(const QStringList& Lines, const QStringList& Patterns, int SuccessMessage) {
  if (!PROJECT_MergeCommands(SCRIPT_GetProjectFilePath(), true, Lines, Patterns)) {
    return false;
  }
  LogInfo(PROJECT_MessageText(SuccessMessage));
  return true;
}

}  // namespace

QString PROJECT_MessageText(int Id) { return QString::fromUtf8(MSG_Format(Id, nullptr, 0)); }

int PROJECT_CommandId(const char* sName) { return ACTION_FindIdByCommandName(QLatin1String(sName)); }

// ---------------------------------------------------------------------------------------
// Lines

QString PROJECT_QuoteText(const QString& sText) {
  QString s = sText;
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return TEXT_QuoteEscaped(s);
}

QString PROJECT_FormatCommandLine(int Id, const QStringList& Args) {
  const QString sName = ACTION_GetCommandName(Id);
  if (sName.isEmpty()) {
    return QString();
  }
  QStringList Texts;
  for (int i = 0; i < Args.size(); ++i) {
    Texts << (IsTextParam(Id, i) ? PROJECT_QuoteText(Args.at(i)) : FormatValueArg(Args.at(i)));
  }
  if (Texts.isEmpty()) {
    return sName + QStringLiteral("();");
  }
  return sName + QStringLiteral(" (") + Texts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QStringList PROJECT_GetCommandNames(const QStringList& Lines) {
  QStringList Names;
  for (const QString& sLine : Lines) {
    const QString sName = ACTION_ParseFunctionName(sLine.trimmed());
    if (!sName.isEmpty()) {
      Names << sName;
    }
  }
  return Names;
}

void PROJECT_AddCommandLine(int Id, const QString& sFirst, const QString& sSecond, QStringList& Lines) {
  if (sFirst.isEmpty()) {
    return;
  }
  QStringList Args{sFirst};
  if (!sSecond.isNull()) {
    Args << sSecond;
  }
  Lines << PROJECT_FormatCommandLine(Id, Args);
}

void PROJECT_AddCpuSvdCommand(const QString& sDevice, QStringList& Lines) {
  const PROJECT_HOST& Host = PROJECT_GetHost();
  const QString sFile = Host.pfGetCpuSvdFileForDevice ? Host.pfGetCpuSvdFileForDevice(sDevice) : QString();
  if (!sFile.isEmpty()) {
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.AddSvdFile"), {sFile});
  }
}

void PROJECT_AddJtagConfigCommand(const QString& sText, QStringList& Lines) {
  const QStringList Parts = sText.split(QLatin1Char(','));
  if (Parts.size() == 2) {
    Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Project.SetJTAGConfig"), {Parts.at(0).trimmed(), Parts.at(1).trimmed()});
  }
}

// ---------------------------------------------------------------------------------------
// Locating the body

QString PROJECT_MaskComments(const QString& sText, bool KeepLineComments) {
  QString s = sText;
  enum { CODE, STRING, LINE_COMMENT, BLOCK_COMMENT } State = CODE;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    const QChar Next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    switch (State) {
      case CODE:
        if (c == QLatin1Char('"')) {
          State = STRING;
        } else if (c == QLatin1Char('/') && Next == QLatin1Char('/')) {
          State = LINE_COMMENT;
          if (!KeepLineComments) {
            s[i] = QLatin1Char(' ');
          }
        } else if (c == QLatin1Char('/') && Next == QLatin1Char('*')) {
          State = BLOCK_COMMENT;
          s[i] = QLatin1Char(' ');
          s[++i] = QLatin1Char(' ');
        }
        break;
      case STRING:
        if (c == QLatin1Char('\\')) {
          ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\n')) {
          State = CODE;
        }
        break;
      case LINE_COMMENT:
        if (c == QLatin1Char('\n')) {
          State = CODE;
        } else if (!KeepLineComments) {
          s[i] = QLatin1Char(' ');
        }
        break;
      case BLOCK_COMMENT:
        if (c == QLatin1Char('*') && Next == QLatin1Char('/')) {
          s[i] = QLatin1Char(' ');
          s[++i] = QLatin1Char(' ');
          State = CODE;
        } else if (c != QLatin1Char('\n')) {
          s[i] = QLatin1Char(' ');
        }
        break;
    }
  }
  return s;
}

bool FindScriptFunctionBody(const QString& sText, int* pStart, int* pEnd) {
  FUNCTION_BODY Body;
  if (!LocateBody(sText, &Body)) {
    return false;
  }
  *pStart = Body.Start;
  *pEnd = Body.End;
  return true;
}

// ---------------------------------------------------------------------------------------
// Command groups

QStringList PROJECT_GetProbeCommandNames() {
  QStringList Names;
  for (const char* s : ProbeCommandNames) {
    Names << QLatin1String(s);
  }
  return Names;
}

QString PROJECT_GetSysVarLinePattern(int Index) {
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return QString();
  }
  return QStringLiteral("Edit.SysVar") + QStringLiteral(".*") + QLatin1String(SysVarTable[Index].sName);
}

QStringList PROJECT_GetTraceCommandNames() {
  QStringList Names;
  for (const char* s : TraceCommandNames) {
    Names << QLatin1String(s);
  }
  for (const int Index : TraceSysVars) {
    Names << PROJECT_GetSysVarLinePattern(Index);
  }
  return Names;
}

QStringList PROJECT_GetSysVarCommandNames() {
  QStringList Names;
  for (int Index = 0; Index < SYSVAR_COUNT; ++Index) {
    if (!SysVarTable[Index].ProjectFlag) {
      continue;
    }
    Names << PROJECT_GetSysVarLinePattern(Index);
    for (int Id = 0; Id < ACTION_COUNT; ++Id) {
      if (ACTION_GetDescRef(Id).SysVarIdx == Index && !ACTION_GetCommandName(Id).isEmpty()) {
        Names << ACTION_GetCommandName(Id);
        break;
      }
    }
  }
  return Names;
}

QStringList PROJECT_GetMemorySegmentCommandNames() { return {QStringLiteral("Target.AddMemorySegment")}; }

// ---------------------------------------------------------------------------------------
// Merging

bool PROJECT_MergeIntoSection(QString& sText, bool Prepend, bool IsDialogSection, const QStringList& Lines) {
  FUNCTION_BODY Body;
  const bool HasBody = LocateBody(sText, &Body);
  int Start = -1;
  int End = Body.End;
  QString sIndent;
  if (HasBody) {
    const SECTION_TITLE Title =
        FindTitleInBody(sText, Body, IsDialogSection ? SCRIPT_GetDialogSettingsTitle() : SCRIPT_GetUserSettingsTitle(), Body.Start);
    if (Title.Start >= 0) {
      Start = Title.End;
      sIndent = Title.sIndent;
      if (IsDialogSection) {
        const int UserTitle = FindTitleInBody(sText, Body, SCRIPT_GetUserSettingsTitle(), Start).Start;
        if (UserTitle >= 0) {
          End = UserTitle;
        }
      }
    }
  }
  const bool IsTitled = Start >= 0;
  if (!IsTitled) {
    LogToFileOnly(PROJECT_MessageText(IsDialogSection ? MSG_NO_DIALOG_SECTION : MSG_NO_USER_SECTION));
    if (!HasBody) {
      PROJECT_ReportSaveError(
          QStringLiteral("could not determine text insertion position.\nVerify that script function '") +
          SCRIPT_GetHookName(1) + QStringLiteral("' is present."));
      return false;
    }
    Start = Body.Start;
    End = Body.End;
  }
  if (Lines.isEmpty()) {
    return true;
  }
  // New lines must run as statements of the body: not in a comment, not as the body of a
  // condition or the rest of an expression, not in a block that code on the opening
  // brace's line or before the closing brace's line leaves open. A block comment that the
  // opening brace's line opens is passed over while its lines hold no code.
  const int EndLine = LineStartOf(sText, End);
  CODE_PLACE Place = PlaceAt(sText, Body, Prepend ? Start : EndLine);
  if (Prepend && !IsTitled) {
    bool HasCode = false;
    for (int Next = int(sText.indexOf(QLatin1Char('\n'), Start)); Place.IsInComment && Next >= 0 && Next < EndLine;
         Next = int(sText.indexOf(QLatin1Char('\n'), Start))) {
      const CODE_PLACE Behind = PROJECT_GetPlaceBehind(sText.mid(Start, Next - Start), Place, &HasCode);
      if (HasCode) {
        break;
      }
      Place = Behind;
      Start = Next + 1;
    }
  }
  if (!IsBodyStatementPlace(Place)) {
    PROJECT_ReportSaveError(QStringLiteral("the new lines have no place of their own in function '") +
                            SCRIPT_GetHookName(1) + QStringLiteral("': ") + DescribeBadPlace(sText, Body, Place));
    return false;
  }
  // The section's whole lines; code before the closing brace on the brace's line stays
  // behind them, so that appended lines come before the brace's line and not onto it.
  SPAN_LINES Section = SplitSpan(sText.mid(Start, End - Start));
  if (sIndent.isNull()) {
    sIndent = FirstLineIndent(Section.Lines + QStringList{Section.sTail});
  }
  // The new lines take the section's indentation; the lines already there stay as the
  // user wrote them.
  QStringList NewLines;
  for (const QString& sLine : Lines) {
    NewLines << (sLine.trimmed().isEmpty() ? QString() : sIndent + sLine.trimmed());
  }
  Section.Lines = Prepend ? NewLines + Section.Lines : Section.Lines + NewLines;
  sText.replace(Start, End - Start, JoinSpan(Section));
  return true;
}

bool PROJECT_HasScriptText() { return !PROJECT_GetEditedScriptText().isEmpty(); }

QString PROJECT_GetEditedScriptText() {
  const QString sLoaded = SCRIPT_GetScriptText();
  const PENDING_EDIT& Pending = PendingEdit();
  return (!Pending.sMerged.isEmpty() && Pending.sBase == sLoaded) ? Pending.sMerged : sLoaded;
}

bool PROJECT_MergeCommands(const QString& sPath, bool Prepend, const QStringList& Lines, const QStringList& Patterns,
                           bool* pIsChanged) {
  if (pIsChanged != nullptr) {
    *pIsChanged = false;
  }
  // A project file other than the open project's (one named on the command line before
  // it opens) is merged from its own text and only written: the loaded script stays.
  const bool IsOtherFile = IsOtherThanLoadedProject(sPath);
  const QString sLoaded = SCRIPT_GetScriptText();
  const QString sBase = IsOtherFile ? FILE_ReadTextFile(sPath) : PROJECT_GetEditedScriptText();
  if (sBase.isEmpty()) {
    PROJECT_ReportSaveError(PROJECT_MessageText(MSG_FILE_NOT_READ));
    return false;
  }
  QString sText = sBase;
  if (!MergeLines(sText, Prepend, Lines, Patterns)) {
    return false;
  }
  if (sText == sBase) {
    return true;
  }
  // A merge never breaks what parsed: the lines it removed or added would otherwise cost
  // the user the whole project at its next load, or a hook when it runs.
  QString sError;
  if (!KeepsWhatParsed(sBase, sText, &sError)) {
    PROJECT_ReportSaveError(QStringLiteral("the changed project script would not parse: ") + sError);
    return false;
  }
  if (IsOtherFile) {
    if (!FILE_RewriteTextFile(sPath, sText, &sError)) {
      PROJECT_ReportSaveError(QStringLiteral("could not write file ") + sPath + QStringLiteral(": ") + sError);
      return false;
    }
  } else {
    const bool IsScriptRunning = SCRIPT_GetRunningFunctionId() != -1 || SCRIPT_GetCallLevel() != 0;
    const size_t FileHash = SCRIPT_GetProjectFileHash();
    if (IsScriptRunning) {
      PendingEdit() = PENDING_EDIT{sLoaded, sText};
    } else {
      PendingEdit() = PENDING_EDIT{};
      SCRIPT_ParseText(sText);
      // The file keeps its text until it is written: a text merged only here is no change
      // on disk, which would load the file again and drop the merged lines.
      SCRIPT_RememberProjectFile(SCRIPT_GetProjectFilePath(), FileHash);
    }
    const bool IsWritten = !sPath.isEmpty() && QFileInfo(sPath).isFile();
    if (IsWritten && SCRIPT_WriteProjectFile(sPath, sText) != 0) {
      PROJECT_ReportSaveError(QStringLiteral("could not write file ") + sPath);
      return false;
    }
    if (IsWritten) {
      UnwrittenEdits().clear();
    } else {
      // The lines are in the project's text only: its next save writes them.
      UnwrittenEdits() << UNWRITTEN_EDIT{Prepend, Lines, Patterns};
      CProject::GetInstance()->MarkModified();
    }
  }
  if (pIsChanged != nullptr) {
    *pIsChanged = true;
  }
  return true;
}

bool PROJECT_GetTextToSave(const QString& sPath, QString* psText) {
  *psText = PROJECT_GetEditedScriptText();
  if (UnwrittenEdits().isEmpty() && !SCRIPT_IsProjectFileChanged()) {
    return true;
  }
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    PROJECT_ReportSaveError(QStringLiteral("could not read file ") + sPath +
                            QStringLiteral(" again to save into it: ") + File.errorString());
    return false;
  }
  File.close();
  QString sText = FILE_ReadTextFile(sPath);
  for (const UNWRITTEN_EDIT& Edit : UnwrittenEdits()) {
    if (!MergeLines(sText, Edit.Prepend, Edit.Lines, Edit.Patterns)) {
      return false;
    }
  }
  const SCRIPT_CHECK Check = SCRIPT_CheckProject(sText);
  if (!Check.IsParsed || !Check.HasProjectLoad) {
    const QString sError = Check.IsParsed ? QStringLiteral("function '") + SCRIPT_GetHookName(1) +
                                                QStringLiteral("' is missing")
                                          : DescribeError(sText, Check.Error);
    PROJECT_ReportSaveError(QStringLiteral("the project file ") + sPath +
                            QStringLiteral(" was changed on disk and no longer parses, so it was not overwritten: ") +
                            sError);
    return false;
  }
  *psText = sText;
  return true;
}

void PROJECT_ForgetUnwrittenEdits() { UnwrittenEdits().clear(); }

bool PROJECT_MergeOptionLines(const QString& sPath, const QStringList& Lines) {
  // A register description file may be named several times: the options' file replaces
  // only its own earlier lines.
  QStringList Patterns;
  for (const QString& sLine : Lines) {
    const QString sName = ACTION_ParseFunctionName(sLine.trimmed());
    Patterns << (sName == QLatin1String("Project.AddSvdFile") ? PROJECT_GetStatementPattern(sLine.trimmed()) : sName);
  }
  bool IsChanged = false;
  const bool IsMerged = PROJECT_MergeCommands(sPath, true, Lines, Patterns, &IsChanged);
  if (IsMerged && IsChanged) {
    LogInfo(PROJECT_MessageText(MSG_PROJECT_SETTINGS_WRITTEN));
  }
  return IsMerged;
}

bool PROJECT_SaveCommands(const QStringList& Lines, const QString& sPath) {
  if (!PROJECT_MergeCommands(sPath, true, Lines, PROJECT_GetCommandNames(Lines))) {
    return false;
  }
  LogInfo(PROJECT_MessageText(MSG_PROJECT_SETTINGS_WRITTEN));
  return true;
}

bool PROJECT_RemoveCommands(const QStringList& Lines, const QString& sPath) {
  return PROJECT_MergeCommands(sPath, true, QStringList(), PROJECT_GetCommandNames(Lines));
}

bool PROJECT_SaveTraceSettings(const QStringList& Lines) {
  return MergeIntoCurrentProject(Lines, PROJECT_GetTraceCommandNames(), MSG_TRACE_SETTINGS_WRITTEN);
}

bool PROJECT_SaveProbeSettings(const QStringList& Lines) {
  return MergeIntoCurrentProject(Lines, PROJECT_GetProbeCommandNames(), MSG_PROBE_SETTINGS_WRITTEN);
}

bool PROJECT_SaveSysVars() {
  return MergeIntoCurrentProject(PROJECT_GetSysVarCommandLines(), PROJECT_GetSysVarCommandNames(),
                                 MSG_SYSTEM_SETTINGS_WRITTEN);
}

QStringList PROJECT_GetSysVarCommandLines() {
  QStringList Lines;
  for (const int Index : SYSVAR_GetFlaggedIndexes()) {
    const SYSVAR* pVar = &SysVarTable[Index];
    if (!SYSVAR_IsModified(pVar)) {
      continue;
    }
    // A choice is written as the variable's own constant for it, or as its number: the
    // script reads no choice text, and another constant that shows the same text would
    // read as that constant's value.
    const QString sValue = ACTION_FormatSysVarValue(Index, static_cast<I64>(SYSVAR_GetValue(pVar)), true);
    int CommandOfVar = -1;
    for (int Id = 0; Id < ACTION_COUNT && CommandOfVar < 0; ++Id) {
      if (ACTION_GetDescRef(Id).SysVarIdx == Index && !ACTION_GetCommandName(Id).isEmpty()) {
        CommandOfVar = Id;
      }
    }
    if (CommandOfVar >= 0) {
      Lines << PROJECT_FormatCommandLine(CommandOfVar, {sValue});
    } else if (Index == VAR_BREAK_AT_THIS_SYMBOL) {
      Lines << QStringLiteral("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, ") + PROJECT_QuoteText(sValue) +
                   QStringLiteral(");");
    } else {
      Lines << PROJECT_FormatCommandLine(PROJECT_CommandId("Edit.SysVar"), {QLatin1String(pVar->sName), sValue});
    }
  }
  return Lines;
}

bool PROJECT_SaveSysVarSetting(const QString& sPath, int Index, U64 Value) {
  if (Index < 0 || Index >= SYSVAR_COUNT) {
    return false;
  }
  const SYSVAR* pVar = &SysVarTable[Index];
  const QString sCommand = Index < SYSVAR_FIRST_PREF ? QStringLiteral("Edit.SysVar") : QStringLiteral("Edit.Preference");
  const QString sPattern = sCommand + QStringLiteral(".*") + QLatin1String(pVar->sName);
  QStringList Lines;
  if (SYSVAR_IsModified(pVar)) {
    Lines << PROJECT_FormatCommandLine(ACTION_FindIdByCommandName(sCommand),
                                       {QLatin1String(pVar->sName), ACTION_FormatSysVarValue(Index, I64(Value), true)});
  }
  return PROJECT_MergeCommands(sPath, true, Lines, {sPattern});
}

namespace {

QString& LastSaveError() {
  static QString s_sReason;
  return s_sReason;
}

}  // namespace

QString PROJECT_GetLastSaveError() { return LastSaveError(); }

void PROJECT_ReportSaveError(const QString& sReason) {
  LastSaveError() = sReason;
  const PROJECT_HOST& Host = PROJECT_GetHost();
  if (Host.pfWarnNotSaved) {
    Host.pfWarnNotSaved(sReason);
  }
  LogError(PROJECT_MessageText(MSG_WRITE_ERROR) + QStringLiteral(" : ") + sReason);
}
