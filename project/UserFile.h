#pragma once
// The per-user session file beside a project file: one text line per object
// (open windows, documents, toolbars, table headers, breakpoints, data
// breakpoints, tracepoints, watched and graphed expressions, snapshot
// selections). A line is a list of fields separated by ", ", each a key, "="
// and a value; the key of the first field names the kind of the line.
//
// Values that hold a separator (",", "="), a double quote or outer blanks are
// written between double quotes with inner quotes doubled; readers undo it.
// Files written without this quoting read as before.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "target/DeviceTypes.h"

// The kinds of session information that the session-save preference can
// exclude from saving (bits of PREF_SESSION_SAVE_FLAGS).
enum DISABLE_SAVE_KINDS : U32 {
  DISABLE_SAVE_WINDOW_LAYOUT = 0x1,
  DISABLE_SAVE_TABLE_LAYOUT = 0x2,
  DISABLE_SAVE_OPEN_FILES = 0x4,
  DISABLE_SAVE_BREAKPOINTS = 0x8,
  DISABLE_SAVE_EXPRESSIONS = 0x10,
  DISABLE_SAVE_SELECTED_REGS = 0x20,
  DISABLE_SAVE_ANY = 0xFFFFFFFF,
};

// The file read into memory.
struct USER_FILE_LINES {
  QString path;
  QStringList lines;  // in file order, line ends removed
};

// One field of a line: the key and the value as it stands in the file
// (trimmed, still quoted).
struct USERFILE_FIELD {
  QString Key;
  QString Value;
  bool HasValue = false;  // false for a field without "="
};

// How a value is written.
enum USERFILE_QUOTING {
  UFQ_PLAIN,         // as it is (quoted only when it must be)
  UFQ_QUOTE,         // always between double quotes
  UFQ_QUOTE_IF_BLANK // between double quotes when it holds a blank
};

// File access.
USER_FILE_LINES USERFILE_Read(const QString& sPath);
void USERFILE_Free(USER_FILE_LINES& File);
// Sorts the lines by kind and writes them joined with CR LF, without a line
// end after the last line. False when the file could not be written whole: the old
// file then stays as it was.
bool USERFILE_Write(const QString& sPath, QStringList Lines);
QStringList USERFILE_FindLines(const USER_FILE_LINES& File, const QString& sPrefix);
QString USERFILE_GetLine(const USER_FILE_LINES& File, int Index);
// The value of the first field of that line whose key equals the key; the
// value is decoded when it was written quoted. A null text when not found.
QString USERFILE_GetValue(const USER_FILE_LINES& File, int LineIndex, const QString& sKey);
// Stable sort by kind (the text before the first "="), by UTF-16 code units.
void USERFILE_SortByKey(QStringList& Lines);
QString USERFILE_GetKind(const QString& sLine);

// The kinds of whole lines that a session-save kind keeps from the old file
// when the preference excludes it (the layout values and register selections
// inside "OpenWindow" lines are their windows' business).
QStringList USERFILE_GetKeptKinds(U32 Kind);
// Appends the old file's lines of the kinds that a session-save kind keeps.
void USERFILE_CopyKeptLines(const USER_FILE_LINES& Old, U32 Kind, QStringList& Lines);
// The number of "OpenWindow" lines whose window name begins with the prefix
// (for example "Memory" or "Registers").
int USERFILE_CountWindowLines(const USER_FILE_LINES& File, const QString& sNamePrefix);

// Fields.
QList<USERFILE_FIELD> USERFILE_SplitFields(const QString& sLine);
// A value written by USERFILE_FormatField back to its text.
QString USERFILE_DecodeValue(const QString& sValue);
QString USERFILE_EncodeValue(const QString& sValue, USERFILE_QUOTING Quoting);
QString USERFILE_FormatField(const QString& sKey, const QString& sValue, USERFILE_QUOTING Quoting = UFQ_PLAIN);

//
// Line kinds written and read for the breakpoint, source, watch and data-graph
// windows. The records hold what the lines carry; the owning windows convert
// them to their own records.
//

// A code breakpoint. The location is the address, or a source location
// descriptor ("file: line: column") when SrcLoc is not empty.
struct USERFILE_BREAKPOINT {
  U64 Addr = ~0ull;
  QString SrcLoc;
  int PermittedType = BP_TYPE_ANY;
  int ActualType = BP_TYPE_HARD;
  int State = BP_STATE_OFF;
  QString Condition;
  bool TriggerOnChange = false;
  QString TaskName;
  U32 SkipCount = 0;
  bool ReloadSkip = false;
  QString ConsoleMsg;
  QString PopupMsg;
  QString ScriptCallback;
};

// A data breakpoint, located by expression text or address.
struct USERFILE_DATA_BREAKPOINT {
  QString Expression;    // the location when it is no hexadecimal number
  QString LocationText;  // the location as written (a name may read as a number: "face")
  U64 Addr = 0;
  U64 AddrMask = 0;
  int AccessType = AT_WRITE_ONLY;
  int AccessSize = AW_ANY;
  U64 MatchValue = 0;
  U64 ValueMask = ~0ull;
  int State = BP_STATE_UNKNOWN;
};

// A tracepoint. SrcLoc is the source location's display form, resolved to an
// address by the owner.
struct USERFILE_TRACEPOINT {
  U64 Addr = ~0ull;
  QString SrcLoc;
  int Operation = TP_OP_START_TRACE;
  int State = BP_STATE_OFF;
};

struct USERFILE_DOCUMENT {
  QString Name;
  QString FilePath;
  int Line = -1;
  bool HasFilePath = false;
  bool HasLine = false;
};

// A watched or graphed expression.
struct USERFILE_EXPRESSION {
  QString Expression;
  U32 RefreshRate = 0;
  int DisplayFormat = 0;  // DISPLAY_FORMAT_DEFAULT
  QString MemoryZone;
};

// AddrBytes is the target's address width in bytes (4 or 8).
QString USERFILE_FormatBreakpoint(const USERFILE_BREAKPOINT& Bp, int AddrBytes);
// True when the line is a Breakpoint line with a valid location.
bool USERFILE_ParseBreakpoint(const QString& sLine, USERFILE_BREAKPOINT* pBp);

QString USERFILE_FormatDataBreakpoint(const USERFILE_DATA_BREAKPOINT& Wp, int AddrBytes);
bool USERFILE_ParseDataBreakpoint(const QString& sLine, USERFILE_DATA_BREAKPOINT* pWp);

QString USERFILE_FormatTracepoint(const USERFILE_TRACEPOINT& Tp, int AddrBytes);
bool USERFILE_ParseTracepoint(const QString& sLine, USERFILE_TRACEPOINT* pTp);

QString USERFILE_FormatDocument(const USERFILE_DOCUMENT& Doc);
bool USERFILE_ParseDocument(const QString& sLine, USERFILE_DOCUMENT* pDoc);

// Kind is "WatchedExpression" or "GraphedExpression" (graphed expressions
// carry no refresh rate). Empty for an empty expression.
QString USERFILE_FormatExpression(const QString& sKind, const USERFILE_EXPRESSION& Expr);
bool USERFILE_ParseExpression(const QString& sKind, const QString& sLine, USERFILE_EXPRESSION* pExpr);
