#pragma once
// The breakpoint lists as the commands and the windows see them, and the requests
// that change them on the device. Code breakpoints given by an address live in the
// device's own table (their condition and extra actions are kept here); a breakpoint
// on a source line is kept here by file and line and becomes one device breakpoint on
// each code address where a run of the line begins (its derived breakpoints). Data
// breakpoints are kept here with the symbol text they were given by. A request posts
// a device job and returns; the device reports the new state as a device event.
// GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "target/DeviceTypes.h"

// The extra actions run when the target halts at a breakpoint.
struct BP_EXTRA_ACTIONS {
  QString ConsoleMsg;
  QString PopupMsg;
  QString ScriptCallback;
};

// A code breakpoint as the windows and commands see it (the device's own table entry
// is the BP record). The default record stands for "none".
struct BP_RECORD {
  U64 Addr = ~0ull;  // all ones for a breakpoint given only by a source location
  CSrcLoc SrcLoc;
  U32 PermittedImpl = BP_TYPE_ANY;
  U32 ActualImpl = BP_TYPE_HARD;
  I32 State = BP_STATE_OFF;
  QString Condition;
  QString TaskName;
  bool DoTriggerOnChange = false;
  bool DoReloadSkip = false;
  U32 SkipCount = 0;
  BP_EXTRA_ACTIONS Actions;
  bool IsDerived = false;  // an instruction breakpoint that a source breakpoint produced

  bool IsValid() const { return SrcLoc.IsValid() || Addr != ~0ull; }
  BP_EXTRA_ACTIONS GetExtraActions() const { return Actions; }
};

// A data breakpoint with the symbol text it was given by (empty for an address).
struct WP_RECORD {
  WP Wp{};
  QString Symbol;
};

constexpr int BREAK_MAX_DERIVED_BPS = 256;

// ---- Locations ----
// The address of an expression that lies in target memory (a function or a data
// object), else of a location text (address, symbol, file:line); -1 when neither.
U64 BREAK_EvalAddress(const QString& sText);
// A source location from a descriptor; a line without code moves to the nearest line
// with code after it. On failure *psError holds the catalogue text (130, 137 to 141)
// and the location is invalid; on success it is empty.
CSrcLoc BREAK_ParseSrcLoc(const QString& sText, QString* psError);
CSrcLoc BREAK_GetBestFitSrcLoc(const CSrcLoc& Loc);
// The code addresses of the line that begin a run of its code, in line-map order.
QList<U64> BREAK_GetSrcLineAddrs(const CSrcLoc& Loc);
// Fills a data-breakpoint record (state BP_STATE_UNKNOWN) from the arguments of a
// data command: a hexadecimal first argument gives the address form (1 address mask,
// 2 access type, 3 access size, 4 match value, 5 value mask; address, mask and match
// value keep their low 32 bits), any other first argument names a symbol (1 access
// type, 2 access size, 3 match value, 4 value mask). 0 for the address form, 1 for the
// symbol form, -1 - n when argument n is not accepted (-1 also for an unknown symbol).
int BREAK_ParseWatchpointArgs(WP_RECORD* pOut, const QStringList& Args);

// ---- Lookups (copies; the default record when nothing matches) ----
BP_RECORD BREAK_GetBreakpointByAddr(U64 Addr);
BP_RECORD BREAK_GetBreakpointBySrcLoc(const CSrcLoc& Loc);
// A hexadecimal number names an address breakpoint; any other text is read as a
// source-location descriptor and names a source breakpoint.
BP_RECORD BREAK_GetBreakpointByLocation(const QString& sLocation);
// The breakpoint has the state and, unless Type is BP_TYPE_ANY, that actual type.
bool BREAK_IsBreakpointStateOnAddr(U64 Addr, I32 State, I32 Type);
bool BREAK_IsBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type);
// The data breakpoints that the arguments of a data command match.
QList<WP_RECORD> BREAK_FindWatchpoints(const QStringList& Args);
QList<WP_RECORD> BREAK_GetWatchpoints();

// ---- Requests ----
// Posts the state of an address breakpoint for BP_STATE_OFF, _ON and _DISABLED; other
// states are ignored.
void BREAK_SetBreakpointState(U64 Addr, I32 State, I32 Type);
// Records a source breakpoint and sets the state and type on each of its code
// addresses; nothing for an invalid location; more than 256 addresses log message 123.
void BREAK_SetBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type);
void BREAK_ClearBreakpointOnSrcLoc(const CSrcLoc& Loc);
void BREAK_ClearAllBreakpoints();
// Stores the condition, skip settings and extra actions of a breakpoint; no job.
void BREAK_EditBreakpoint(const BP_RECORD& Bp);
// Post the records (nothing for an empty list) and keep the list in step.
void BREAK_SetWatchpoints(const QList<WP_RECORD>& List);
void BREAK_ClearWatchpoints(const QList<WP_RECORD>& List);
void BREAK_ClearAllWatchpoints();
void BREAK_WriteVectorCatch(U32 IndexMask);
// Forgets every record (a new program file, tests).
void BREAK_ResetLists();
