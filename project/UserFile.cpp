/*
 * Converts between the text lines of a user preference file and records for breakpoints, data
 * breakpoints, tracepoints, open documents and expressions. On reading, the file becomes a list of
 * lines, and a Parse function splits one line into key=value fields, decodes the values and fills
 * a record whose unmentioned members keep their defaults. On writing, a Format function joins the
 * fields into a line, lines of kinds to be kept are copied from the old file, and the list is
 * sorted by kind before it is stored. Quoting has to agree in both directions, or a value would
 * break the field splitting.
 */
#include "project/UserFile.h"

#include <QRegularExpression>
#include <algorithm>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/TextUtils.h"
#include "base/Util.h"
#include "commands/ScriptConstants.h"

namespace {

// Constant names and display texts of the command system.
QString Name(const char* s) { return QString::fromLatin1(s ? s : ""); }
// Gives the display text, where Name() keeps the constant's own name. Lines written with either
// are read back through CONST_ParseValue in CheckEnum, so that function has to know the texts
// used.
QString Text(const char* sName) { return QString::fromLatin1(CONST_GetDisplayText(sName)); }
QString BpStateText(int v) { return Text(CONST_GetBPStateName(v)); }
QString AccessTypeText(int v) { return Text(CONST_GetAccessTypeName(v)); }
QString AccessSizeText(int v) { return Text(CONST_GetAccessWidthName(v)); }
QString TpOperationText(int v) {
  return Text(v == 0 ? "TP_OP_START_TRACE" : v == 1 ? "TP_OP_STOP_TRACE" : "");
}

// Reads hexadecimal with or without "0x", so "10" gives 16. On failure, which includes a number
// over 64 bits, *pValue stays untouched. The parsers use that failure to tell a source location or
// an expression from an address.
bool ParseHex64(const QString& sText, U64* pValue) {
  QString s = sText.trimmed();
  if (s.startsWith("0x", Qt::CaseInsensitive)) s = s.mid(2);
  if (s.isEmpty()) return false;
  bool ok = false;
  const qulonglong v = s.toULongLong(&ok, 16);
  if (ok) *pValue = v;
  return ok;
}

// Asks for two digits per address byte, so AddrBytes 4 gives 8 digits. Value and default must be
// formatted with the same width, because AddField compares their texts.
QString FormatHex(U64 Value, int AddrBytes) {
  return QString::fromLatin1(UTIL_FormatHexDigits(nullptr, Value, true, AddrBytes * 2));
}

QString FormatHexMinimal(U64 Value) { return QString::fromLatin1(UTIL_FormatHexDigits(nullptr, Value, true, 0)); }

// Base 0 lets the prefix choose the base, so "0x10" is accepted too. Text that is no number, such
// as "true", counts as zero.
bool IsNonZeroNumber(const QString& s) {
  bool ok = false;
  const qlonglong v = s.trimmed().toLongLong(&ok, 0);
  return ok && v != 0;
}

// A source location given as file, line and optional column, separated by ":".
bool HasFileAndLine(const QString& sSrcLoc) {
  static const QRegularExpression Re(QStringLiteral("^(.+?)\\s*:\\s*(\\d+)(\\s*:\\s*\\d+)?\\s*$"));
  const QRegularExpressionMatch m = Re.match(sSrcLoc);
  // Line numbers start at 1, so "main.c:0" is refused. A number too large for 64 bits converts to
  // 0 and is refused as well.
  return m.hasMatch() && !m.captured(1).trimmed().isEmpty() && m.captured(2).toLongLong() > 0;
}

// Appends a field unless its text is empty or equal to the default's text.
void AddField(QStringList& Fields, const QString& sKey, const QString& sValue, const QString& sDefault,
              USERFILE_QUOTING Quoting = UFQ_PLAIN) {
  // A field left out here comes back as the default of the record on parsing. Changing a record's
  // default therefore changes the meaning of files already written.
  if (sValue.isEmpty() || sValue == sDefault) return;
  Fields << USERFILE_FormatField(sKey, sValue, Quoting);
}

// An enumeration value: its low 8 bits count (a text that is no constant and no number
// gives 255); a value the check refuses gives the fallback and the warning.
int CheckEnum(const QString& sText, bool (*pfIsValid)(int), int Fallback, const QString& sWarning) {
  // The mask leaves 0 to 255, so the checks passed in need no test for negative values. It also
  // folds larger numbers: 258 is read as 2.
  const int Value = static_cast<int>(CONST_ParseValue(sText) & 0xFF);
  if (!pfIsValid(Value)) {
    LogWarning(sWarning + " " + sText);
    return Fallback;
  }
  return Value;
}

// Shared by the three breakpoint-like parsers. States 0 to 7 pass and anything else becomes 0;
// state 6 passes here but makes USERFILE_ParseDataBreakpoint return false.
int ParseBpState(const QString& sValue) {
  return CheckEnum(sValue, [](int v) { return v < 8; }, 0, "configuration error. not a valid breakpoint state");
}

}  // namespace

//
// Fields
//

QList<USERFILE_FIELD> USERFILE_SplitFields(const QString& sLine) {
  // Values stay raw, with their quotes, and callers decode them. For example, Condition="a,b",
  // State=1 gives two fields, since the comma inside the quotes does not separate. Text without
  // "=" becomes a field with HasValue false, and a comma at the very end adds no empty field.
  QList<USERFILE_FIELD> Fields;
  const int n = static_cast<int>(sLine.size());
  int Pos = 0;
  while (Pos < n) {
    USERFILE_FIELD f;
    const int KeyStart = Pos;
    while (Pos < n && sLine[Pos] != '=' && sLine[Pos] != ',') ++Pos;
    f.Key = sLine.mid(KeyStart, Pos - KeyStart).trimmed();
    if (Pos < n && sLine[Pos] == '=') {
      ++Pos;
      f.HasValue = true;
      const int ValueStart = Pos;
      while (Pos < n && sLine[Pos] == ' ') ++Pos;
      // Only a quote at the start of the value, after blanks, opens quoting; a later one is
      // ordinary text. If the closing quote is missing, the value takes the rest of the line.
      if (Pos < n && sLine[Pos] == '"') {
        // A quoted value runs to the first quote that is not doubled.
        ++Pos;
        while (Pos < n) {
          if (sLine[Pos] == '"') {
            // A doubled quote stands for one quote character, so both are stepped over and the
            // value goes on.
            if (Pos + 1 < n && sLine[Pos + 1] == '"') {
              Pos += 2;
              continue;
            }
            ++Pos;
            break;
          }
          ++Pos;
        }
      }
      while (Pos < n && sLine[Pos] != ',') ++Pos;
      f.Value = sLine.mid(ValueStart, Pos - ValueStart).trimmed();
    }
    ++Pos;  // the separating ","
    Fields << f;
  }
  return Fields;
}

QString USERFILE_DecodeValue(const QString& sValue) {
  // The length test is needed because a lone quote character is both the start and the end of its
  // text. Only this branch turns doubled quotes back into single ones.
  if (sValue.size() >= 2 && sValue.startsWith('"') && sValue.endsWith('"')) {
    return sValue.mid(1, sValue.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  }
  return TEXT_Unquote(sValue);
}

QString USERFILE_EncodeValue(const QString& sValue, USERFILE_QUOTING Quoting) {
  // These characters force quotes whatever the caller asked for, because USERFILE_SplitFields
  // would cut at a comma and trim outer blanks. The text a "b",c becomes "a ""b"",c" and decodes
  // to the same text.
  const bool MustQuote = sValue.contains(',') || sValue.contains('=') || sValue.contains('"') ||
                         sValue != sValue.trimmed();
  if (MustQuote || Quoting == UFQ_QUOTE || (Quoting == UFQ_QUOTE_IF_BLANK && sValue.contains(' '))) {
    return '"' + QString(sValue).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + '"';
  }
  return sValue;
}

QString USERFILE_FormatField(const QString& sKey, const QString& sValue, USERFILE_QUOTING Quoting) {
  return sKey + '=' + USERFILE_EncodeValue(sValue, Quoting);
}

//
// File
//

USER_FILE_LINES USERFILE_Read(const QString& sPath) {
  USER_FILE_LINES File;
  File.path = sPath;
  const QString sText = FILE_ReadTextFile(sPath);
  // Empty lines are kept so that indexes match the lines of the file. An empty text is left out
  // because split would turn it into one empty line.
  if (!sText.isEmpty()) File.lines = sText.split('\n', Qt::KeepEmptyParts);
  return File;
}

void USERFILE_Free(USER_FILE_LINES& File) {
  File.path.clear();
  File.lines.clear();
}

// Takes the list by value, so sorting does not disturb the caller's order.
bool USERFILE_Write(const QString& sPath, QStringList Lines) {
  USERFILE_SortByKey(Lines);
  return FILE_WriteTextFile(sPath, Lines.join('\n'), true);
}

// An empty prefix returns all lines. The prefix matches from the start of the line, so
// "Breakpoint" does not find "DataBreakpoint" lines.
QStringList USERFILE_FindLines(const USER_FILE_LINES& File, const QString& sPrefix) {
  if (sPrefix.isEmpty()) return File.lines;
  QStringList Found;
  for (const QString& s : File.lines) {
    if (s.startsWith(sPrefix, Qt::CaseSensitive)) Found << s;
  }
  return Found;
}

QString USERFILE_GetLine(const USER_FILE_LINES& File, int Index) {
  if (Index < 0 || Index >= File.lines.size()) return QString();
  return File.lines[Index];
}

// The first field with the key wins, whereas the Parse functions let a repeated key overwrite the
// earlier one. A missing key, an index out of range and an empty value all give an empty string.
QString USERFILE_GetValue(const USER_FILE_LINES& File, int LineIndex, const QString& sKey) {
  for (const USERFILE_FIELD& f : USERFILE_SplitFields(USERFILE_GetLine(File, LineIndex))) {
    if (f.HasValue && f.Key == sKey) return USERFILE_DecodeValue(f.Value);
  }
  return QString();
}

// Kind is a bit mask, and one bit can stand for several line kinds. The strings must equal the
// keys that begin the lines, because USERFILE_CopyKeptLines compares them exactly.
QStringList USERFILE_GetKeptKinds(U32 Kind) {
  QStringList Kinds;
  if (Kind & DISABLE_SAVE_WINDOW_LAYOUT) Kinds << "OpenToolbar";
  if (Kind & DISABLE_SAVE_TABLE_LAYOUT) Kinds << "TableHeader";
  if (Kind & DISABLE_SAVE_OPEN_FILES) Kinds << "OpenDocument";
  if (Kind & DISABLE_SAVE_BREAKPOINTS) Kinds << "Breakpoint" << "DataBreakpoint" << "Tracepoint";
  if (Kind & DISABLE_SAVE_EXPRESSIONS) Kinds << "WatchedExpression" << "GraphedExpression";
  return Kinds;
}

// Appends the old lines unchanged, without parsing them. They land at the end of the list, and the
// sort in USERFILE_Write then groups them with their kind.
void USERFILE_CopyKeptLines(const USER_FILE_LINES& Old, U32 Kind, QStringList& Lines) {
  const QStringList Kinds = USERFILE_GetKeptKinds(Kind);
  for (const QString& s : Old.lines) {
    if (Kinds.contains(USERFILE_GetKind(s))) Lines << s;
  }
}

int USERFILE_CountWindowLines(const USER_FILE_LINES& File, const QString& sNamePrefix) {
  int Cnt = 0;
  for (const QString& s : File.lines) {
    // Compares raw text, so a line counts only if its window name is quoted and follows "="
    // directly.
    if (s.startsWith("OpenWindow=\"" + sNamePrefix)) ++Cnt;
  }
  return Cnt;
}

QString USERFILE_GetKind(const QString& sLine) {
  const int i = static_cast<int>(sLine.indexOf('='));
  // A line without "=" is its own kind.
  return i < 0 ? sLine : sLine.left(i);
}

void USERFILE_SortByKey(QStringList& Lines) {
  // The sort must be stable: lines of one kind compare equal, and their order relative to each
  // other has to survive.
  std::stable_sort(Lines.begin(), Lines.end(),
                   [](const QString& a, const QString& b) { return USERFILE_GetKind(a) < USERFILE_GetKind(b); });
}

//
// Breakpoint lines
//

QString USERFILE_FormatBreakpoint(const USERFILE_BREAKPOINT& Bp, int AddrBytes) {
  const USERFILE_BREAKPOINT Def;
  QStringList f;
  // A source location takes precedence over the address, which is then not written.
  const QString sLoc = Bp.SrcLoc.isEmpty() ? FormatHex(Bp.Addr, AddrBytes) : Bp.SrcLoc;
  const QString sDefLoc = FormatHex(Def.Addr, AddrBytes);
  AddField(f, "Breakpoint", sLoc, sDefLoc);
  AddField(f, "Permitted Impl.", Name(CONST_GetBPTypeName(Bp.PermittedType)), Name(CONST_GetBPTypeName(Def.PermittedType)));
  AddField(f, "State", Name(CONST_GetBPStateName(Bp.State)), Name(CONST_GetBPStateName(Def.State)));
  AddField(f, "Condition", Bp.Condition, Def.Condition, UFQ_QUOTE);
  AddField(f, "TriggerOnChange", Bp.TriggerOnChange ? "1" : "0", "0");
  AddField(f, "TaskName", Bp.TaskName, Def.TaskName, UFQ_QUOTE_IF_BLANK);
  AddField(f, "SkipCount", QString::number(Bp.SkipCount), "0");
  AddField(f, "ReloadSkip", Bp.ReloadSkip ? "1" : "0", "0");
  AddField(f, "ConsoleMsg", Bp.ConsoleMsg, Def.ConsoleMsg, UFQ_QUOTE_IF_BLANK);
  AddField(f, "PopupMsg", Bp.PopupMsg, Def.PopupMsg, UFQ_QUOTE_IF_BLANK);
  AddField(f, "ScriptCallback", Bp.ScriptCallback, Def.ScriptCallback, UFQ_QUOTE_IF_BLANK);
  // AddField drops a location equal to the default, but the parser recognises the line by its
  // leading "Breakpoint=". The key is therefore put in front whenever it is absent.
  if (f.isEmpty() || !f.first().startsWith("Breakpoint=")) f.prepend(USERFILE_FormatField("Breakpoint", sLoc));
  return f.join(", ");
}

bool USERFILE_ParseBreakpoint(const QString& sLine, USERFILE_BREAKPOINT* pBp) {
  if (!pBp || !sLine.startsWith("Breakpoint=")) return false;
  // Fields are gathered in a fresh record, so nothing that was in *pBp before survives. A line
  // with the wrong key leaves *pBp untouched.
  USERFILE_BREAKPOINT Bp;
  for (const USERFILE_FIELD& fd : USERFILE_SplitFields(sLine)) {
    if (!fd.HasValue) {
      if (!fd.Key.isEmpty()) LogInfo("Syntax error in user preference file (.tdebug.user): " + fd.Key);
      continue;
    }
    const QString& k = fd.Key;
    const QString v = USERFILE_DecodeValue(fd.Value);
    if (k == "Breakpoint") {
      U64 Addr = 0;
      if (ParseHex64(v, &Addr)) {
        // Clearing the location lets an address win over an earlier location if the key is
        // repeated.
        Bp.Addr = Addr;
        Bp.SrcLoc.clear();
      } else {
        Bp.SrcLoc = v;
      }
    } else if (k == "Permitted Impl." || k == "Actual Impl.") {
      // Both keys set the permitted type: the actual one is the probe's choice.
      Bp.PermittedType = CheckEnum(v, [](int t) { return t < 7; }, 0, "configuration error. not a valid breakpoint type");
    } else if (k == "State") {
      Bp.State = ParseBpState(v);
    } else if (k == "Condition") {
      Bp.Condition = v;
    } else if (k == "TriggerOnChange") {
      Bp.TriggerOnChange = IsNonZeroNumber(v);
    } else if (k == "TaskName") {
      Bp.TaskName = v;
    } else if (k == "SkipCount") {
      // Decimal only; text that is no number gives 0, which means no skipping is stored.
      Bp.SkipCount = v.toUInt();
    } else if (k == "ReloadSkip") {
      Bp.ReloadSkip = IsNonZeroNumber(v);
    } else if (k == "ConsoleMsg") {
      Bp.ConsoleMsg = v;
    } else if (k == "PopupMsg") {
      Bp.PopupMsg = v;
    } else if (k == "ScriptCallback") {
      Bp.ScriptCallback = v;
    }
  }
  *pBp = Bp;
  // The record has been handed over even when this is false. An address of all ones counts as no
  // address; a location must have the form file:line, with an optional column.
  return Bp.SrcLoc.isEmpty() ? Bp.Addr != ~0ull : HasFileAndLine(Bp.SrcLoc);
}

//
// Data breakpoint lines
//

QString USERFILE_FormatDataBreakpoint(const USERFILE_DATA_BREAKPOINT& Wp, int AddrBytes) {
  const USERFILE_DATA_BREAKPOINT Def;
  QStringList f;
  const QString sLoc = Wp.Expression.isEmpty() ? FormatHex(Wp.Addr, AddrBytes) : Wp.Expression;
  AddField(f, "DataBreakpoint", sLoc, FormatHex(Def.Addr, AddrBytes));
  AddField(f, "AddrMask", FormatHex(Wp.AddrMask, AddrBytes), FormatHex(Def.AddrMask, AddrBytes));
  AddField(f, "AccessType", AccessTypeText(Wp.AccessType), AccessTypeText(Def.AccessType));
  AddField(f, "AccessSize", AccessSizeText(Wp.AccessSize), AccessSizeText(Def.AccessSize));
  AddField(f, "MatchValue", FormatHexMinimal(Wp.MatchValue), FormatHexMinimal(Def.MatchValue));
  AddField(f, "ValueMask", FormatHexMinimal(Wp.ValueMask), FormatHexMinimal(Def.ValueMask));
  AddField(f, "State", BpStateText(Wp.State), BpStateText(Def.State));
  // As for breakpoints, the leading key is restored if the default comparison removed it.
  if (f.isEmpty() || !f.first().startsWith("DataBreakpoint=")) f.prepend(USERFILE_FormatField("DataBreakpoint", sLoc));
  return f.join(", ");
}

bool USERFILE_ParseDataBreakpoint(const QString& sLine, USERFILE_DATA_BREAKPOINT* pWp) {
  if (!pWp || !sLine.startsWith("DataBreakpoint=")) return false;
  USERFILE_DATA_BREAKPOINT Wp;
  for (const USERFILE_FIELD& fd : USERFILE_SplitFields(sLine)) {
    if (!fd.HasValue) continue;
    const QString& k = fd.Key;
    const QString v = USERFILE_DecodeValue(fd.Value);
    U64 Num = 0;
    if (k == "DataBreakpoint") {
      // Keeps the text as written in both cases, while Addr or Expression receives the interpreted
      // form.
      Wp.LocationText = v;
      if (ParseHex64(v, &Num)) {
        Wp.Addr = Num;
      } else {
        Wp.Expression = v;
      }
    } else if (k == "AddrMask") {
      // A malformed mask or value is passed over without a warning and the default stays in force.
      if (ParseHex64(v, &Num)) Wp.AddrMask = Num;
    } else if (k == "MatchValue") {
      if (ParseHex64(v, &Num)) Wp.MatchValue = Num;
    } else if (k == "ValueMask") {
      if (ParseHex64(v, &Num)) Wp.ValueMask = Num;
    } else if (k == "AccessType") {
      Wp.AccessType = CheckEnum(v, [](int t) { return t <= 3; }, 2, "configuration error. not a valid access type");
    } else if (k == "AccessSize") {
      // Only 0, 1, 2 and 4 are accepted; 3, for instance, gives the warning and 0.
      Wp.AccessSize = CheckEnum(v, [](int w) { return w == 0 || w == 1 || w == 2 || w == 4; }, 0,
                                "configuration error. not a valid access size");
    } else if (k == "State") {
      Wp.State = ParseBpState(v);
    }
  }
  *pWp = Wp;
  return Wp.State != 6 && Wp.Addr != ~0ull;
}

//
// Tracepoint lines
//

QString USERFILE_FormatTracepoint(const USERFILE_TRACEPOINT& Tp, int AddrBytes) {
  const USERFILE_TRACEPOINT Def;
  QStringList f;
  const QString sLoc = Tp.SrcLoc.isEmpty() ? FormatHex(Tp.Addr, AddrBytes) : Tp.SrcLoc;
  AddField(f, "Tracepoint", sLoc, FormatHex(Def.Addr, AddrBytes));
  AddField(f, "Type", TpOperationText(Tp.Operation), TpOperationText(Def.Operation));
  AddField(f, "State", BpStateText(Tp.State), BpStateText(Def.State));
  // Keeps the line recognisable to USERFILE_ParseTracepoint when location and default coincide.
  if (f.isEmpty() || !f.first().startsWith("Tracepoint=")) f.prepend(USERFILE_FormatField("Tracepoint", sLoc));
  return f.join(", ");
}

bool USERFILE_ParseTracepoint(const QString& sLine, USERFILE_TRACEPOINT* pTp) {
  if (!pTp || !sLine.startsWith("Tracepoint=")) return false;
  USERFILE_TRACEPOINT Tp;
  for (const USERFILE_FIELD& fd : USERFILE_SplitFields(sLine)) {
    if (!fd.HasValue) continue;
    const QString v = USERFILE_DecodeValue(fd.Value);
    if (fd.Key == "Tracepoint") {
      U64 Addr = 0;
      if (ParseHex64(v, &Addr)) {  // the full 64-bit address, as it was written
        Tp.Addr = Addr;
        Tp.SrcLoc.clear();
      } else {
        Tp.SrcLoc = v;
      }
    } else if (fd.Key == "Type") {
      Tp.Operation =
          CheckEnum(v, [](int o) { return o <= 1; }, 0, "configuration error. not a valid tracepoint operation");
    } else if (fd.Key == "State") {
      Tp.State = ParseBpState(v);
    }
  }
  *pTp = Tp;
  // Either a real address or a usable file:line is enough.
  return Tp.Addr != ~0ull || HasFileAndLine(Tp.SrcLoc);
}

//
// Open documents
//

QString USERFILE_FormatDocument(const USERFILE_DOCUMENT& Doc) {
  // All three fields are written even at their default values, unlike in the breakpoint lines.
  return QStringList{USERFILE_FormatField("OpenDocument", Doc.Name, UFQ_QUOTE),
                     USERFILE_FormatField("FilePath", Doc.FilePath, UFQ_QUOTE),
                     USERFILE_FormatField("Line", QString::number(Doc.Line))}
      .join(", ");
}

bool USERFILE_ParseDocument(const QString& sLine, USERFILE_DOCUMENT* pDoc) {
  if (!pDoc || !sLine.startsWith("OpenDocument")) return false;
  USERFILE_DOCUMENT Doc;
  for (const USERFILE_FIELD& fd : USERFILE_SplitFields(sLine)) {
    if (!fd.HasValue) continue;
    const QString v = USERFILE_DecodeValue(fd.Value);
    if (fd.Key == "OpenDocument") {
      Doc.Name = v;
    } else if (fd.Key == "FilePath") {
      Doc.FilePath = v;
      // HasFilePath records that the key was present, even with an empty path, so the result does
      // not depend on the text.
      Doc.HasFilePath = true;
    } else if (fd.Key == "Line") {
      bool ok = false;
      const int Line = v.toInt(&ok, 10);
      // A line number that cannot be read leaves HasLine false instead of storing 0.
      if (ok) {
        Doc.Line = Line;
        Doc.HasLine = true;
      }
    }
  }
  *pDoc = Doc;
  // A name alone is not enough to accept the line.
  return Doc.HasFilePath || Doc.HasLine;
}

//
// Watched and graphed expressions
//

QString USERFILE_FormatExpression(const QString& sKind, const USERFILE_EXPRESSION& Expr) {
  // No expression means no line: the caller gets an empty string.
  if (Expr.Expression.isEmpty()) return QString();
  QStringList f{USERFILE_FormatField(sKind, Expr.Expression, UFQ_QUOTE)};
  // The refresh rate belongs to watched expressions only; the parser applies the same condition
  // and ignores the key for other kinds.
  if (sKind == "WatchedExpression" && Expr.RefreshRate != 0) {
    f << USERFILE_FormatField("RefreshRate", QString::number(Expr.RefreshRate));
  }
  if (Expr.DisplayFormat != 0) {
    QString sFormat;
    // Any other format leaves the text empty, and USERFILE_ParseExpression skips a field with an
    // empty value.
    switch (Expr.DisplayFormat) {
      case 2:
      case 8:
      case 10:
      case 16: sFormat = Name(CONST_GetDisplayFormatName(Expr.DisplayFormat)); break;
      default: break;
    }
    f << USERFILE_FormatField("DisplayFormat", sFormat);
  }
  if (!Expr.MemoryZone.isEmpty()) f << USERFILE_FormatField("MemoryZone", Expr.MemoryZone, UFQ_QUOTE);
  return f.join(", ");
}

bool USERFILE_ParseExpression(const QString& sKind, const QString& sLine, USERFILE_EXPRESSION* pExpr) {
  if (!pExpr || !sLine.startsWith(sKind + "=")) return false;
  USERFILE_EXPRESSION Expr;
  for (const USERFILE_FIELD& fd : USERFILE_SplitFields(sLine)) {
    if (!fd.HasValue || fd.Value.isEmpty()) continue;
    const QString v = USERFILE_DecodeValue(fd.Value);
    if (fd.Key == sKind) {
      Expr.Expression = v;
    } else if (fd.Key == "RefreshRate" && sKind == "WatchedExpression") {
      Expr.RefreshRate = static_cast<U32>(CONST_ParseSpeed(TEXT_ToCString(v)));
    } else if (fd.Key == "DisplayFormat") {
      const I64 f = CONST_ParseValue(v);
      // Negative results become 0, the value for which the formatter writes no field.
      Expr.DisplayFormat = f < 0 ? 0 : static_cast<int>(f);
    } else if (fd.Key == "MemoryZone") {
      Expr.MemoryZone = v;
    }
  }
  *pExpr = Expr;
  return !Expr.Expression.isEmpty();
}
