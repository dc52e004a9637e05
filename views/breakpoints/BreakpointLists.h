#pragma once
// The one store of breakpoint records and the requests that change the device's lists.
// The device keeps addresses only: its three tables (code, data, trace) are read as one
// consistent copy and merged here with what the device lacks (source breakpoints,
// conditions, extra actions, texts, data-breakpoint expressions). A source breakpoint
// is kept by file and line and becomes one device breakpoint on each code address where
// a run of the line begins (its derived breakpoints). A request posts a device job and
// returns; the store follows the device's tables at the next lookup after the job ran.
// GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"
#include "target/DeviceTypes.h"
#include "views/breakpoints/BreakpointRecords.h"

constexpr int BREAK_MAX_DERIVED_BPS = 256;

// The key of a source breakpoint: 22103 + 31 x file + line (32 bits).
U32 BREAK_SrcKey(const CSrcLoc& Loc);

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

// ---- The store ----
// Rebuilds the records from the device's tables: address breakpoints (hidden ones kept
// apart), instruction texts, the source breakpoints' summed-up states, data breakpoints
// and tracepoints. Lookups rebuild by themselves when the device published new tables.
void BREAK_UpdateLists();
// Forgets every record but the hidden breakpoints' (a new program file, tests).
void BREAK_ResetLists();
// The number of instruction decodes the rebuilds asked for (benchmarks).
U64 BREAK_GetNumDisasmRequests();

// ---- Lookups (copies; the default record when nothing matches) ----
BP_RECORD BREAK_GetBreakpointByAddr(U64 Addr);
BP_RECORD BREAK_GetBreakpointBySrcLoc(const CSrcLoc& Loc);
// An address text names an address breakpoint; any other text is read as a
// source-location descriptor and names a source breakpoint.
BP_RECORD BREAK_GetBreakpointByLocation(const QString& sLocation);
// Source breakpoints in key order, then visible address breakpoints in address order.
QList<BP_RECORD> BREAK_GetBreakpoints(bool DoOmitDerived);
QList<BP_RECORD> BREAK_RemoveDerivedBreakpoints(const QList<BP_RECORD>& List);
// The visible address breakpoints at the code addresses of a source breakpoint's line.
QList<BP_RECORD> BREAK_GetDerivedBreakpoints(const BP_RECORD& Bp);
// Some user address breakpoint lies on code of that line.
bool BREAK_HasAddrBreakpointOnSrcLoc(const CSrcLoc& Loc);
// The breakpoint has the state and, unless Type is BP_TYPE_ANY, that actual type.
bool BREAK_IsBreakpointStateOnAddr(U64 Addr, I32 State, I32 Type);
bool BREAK_IsBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type);
QList<WP_RECORD> BREAK_GetWatchpoints();
// The data breakpoints that the arguments of a data command name.
QList<WP_RECORD> BREAK_FindWatchpoints(const QStringList& Args);
QList<WP_RECORD> BREAK_FindWatchpointsByAddr(U64 Addr);
QList<TP_RECORD> BREAK_GetTracepoints();
TP_RECORD BREAK_GetTracepointBySrcLoc(const CSrcLoc& Loc);
TP_RECORD BREAK_GetTracepointByLocation(const QString& sLocation);
TP_RECORD BREAK_GetTracepointByAddr(U64 Addr);

// ---- Requests ----
// Posts the state of an address breakpoint for BP_STATE_OFF, _ON and _DISABLED; other
// states are ignored.
void BREAK_SetBreakpointState(U64 Addr, I32 State, I32 Type);
// Records a source breakpoint and sets the state and type on each of its code
// addresses; nothing for an invalid location or a line without code runs; more than
// 256 addresses log message 123 and change nothing.
void BREAK_SetBreakpointStateOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type);
void BREAK_ClearBreakpointOnSrcLoc(const CSrcLoc& Loc);
void BREAK_ClearAllBreakpoints();
// Stores the condition, skip settings, extra actions and texts of a breakpoint (no
// job); the device's entry learns whether a hit is to be evaluated. Message 124 for a
// breakpoint that is not set.
void BREAK_EditBreakpoint(const BP_RECORD& Bp);
// Moves the source breakpoints of a file at or below an edited line by the lines
// inserted (positive) or removed (negative), each with its whole record. For a removal
// the line is the first one behind the removed block (old numbering); breakpoints
// inside the block keep their lines.
void BREAK_ShiftBreakpointLines(const CSrcLoc& Pos, int Delta);
// Sets every user breakpoint again with its own type, or with the given one.
void BREAK_ReapplyBreakpoints();
void BREAK_SetBreakpointType(I32 Type);
// Post the records (nothing for an empty list).
void BREAK_SetWatchpoints(const QList<WP_RECORD>& List);
void BREAK_ClearWatchpoints(const QList<WP_RECORD>& List);
void BREAK_ClearAllWatchpoints();
void BREAK_SetTracepoints(const QList<TP_RECORD>& List);
void BREAK_ClearTracepoints(const QList<TP_RECORD>& List);
void BREAK_ClearAllTracepoints();
// Waits (GUI thread blocked, five seconds at most each) until the device has carried
// out the queued jobs that clear and set code breakpoints, so that the store sees them.
void BREAK_WaitForBreakpointJobs();
// Logs, with the probe's error text, each of the data breakpoints a finished set job
// asked the device to set that the device failed to set: once for each attempt.
void BREAK_LogWatchpointErrors(const WP* paWPs, U32 Cnt);
