#pragma once
// The instruction-trace store: the program counters of the traced
// instructions (index 0 the newest, higher indexes back in time), the
// probe's cycle timestamps of some of them, and the user's time references,
// with its section of a debug snapshot. Plain functions over one global
// record; the searches share static scratch, so GUI thread only.

#include "base/CompressedStreamFile.h"
#include "base/RecordArrays.h"
#include "base/Types.h"
#include "platform/probe/ProbeApi.h"  // the probe's timestamp record, kept as delivered

// Where the store's messages go: kind 0 error, 1 warning, 2 info.
typedef void (*ITRACE_MESSAGE_SINK)(const char* sText, int Kind);

struct ITRACE_STORE {
  double TailCyclesPerInst;        // cycles per instruction older than the last timestamp
  const void* pCandidate;          // nearest record of the timestamp comparators
  TRILO_STRACE_TIMESTAMP_INFO Key; // search key of the timestamp lookups
  U64 CoreClockHz;                 // never 0
  ChunkedRecordArray PCs;          // U64 records; 0xFFFFFFF0 and above are markers
  ITRACE_MESSAGE_SINK pfMessage;
  U64 MaxInstCnt;                  // the readers append at most this many PCs
  ChunkedRecordArray Timestamps;   // TRILO_STRACE_TIMESTAMP_INFO, ascending by index
  double AvgCyclesPerInst;
  SORTED_U64_ARRAY TimeRefs;       // store indexes, ascending
};

extern ITRACE_STORE ITRACE_Store;

constexpr U32 ITRACE_CHUNK_SIZE = 1000000;
constexpr U64 ITRACE_MARKER_PC = 0xFFFFFFF0ull;  // PCs from here up mark, they are no addresses
constexpr int ITRACE_MSG_INVALID_TIMESTAMP = 129;

// Units of the timestamps (the timestamp format preference).
enum ITRACE_UNITS { ITRACE_UNIT_INDEX = 0, ITRACE_UNIT_INST_CNT = 1, ITRACE_UNIT_CYCLES = 2, ITRACE_UNIT_TIME = 3 };

// Sets the store up (clock 0 becomes 1) and empties it.
void ITRACE_Init(U64 MaxInstCnt, U64 CoreClockHz);
// Frees every chunk of both arrays, sets the rates to 1 and empties the time references.
void ITRACE_Clear();
void ITRACE_SetMaxInstCount(U64 MaxInstCnt);
void ITRACE_SetCoreClock(U64 CoreClockHz);
void ITRACE_SetMessageSink(ITRACE_MESSAGE_SINK pfSink);
U64 ITRACE_GetNumPCs();
U64 ITRACE_GetNumTimestamps();
U64 ITRACE_GetPC(U64 Idx);

// Adds one read batch's timestamps (indexes within the batch, rebased here
// onto the PC count before the batch's PCs are appended); always 0.
I32 ITRACE_AddTimestamps(I64 Cnt, TRILO_STRACE_TIMESTAMP_INFO* paInfo);
// Appends PCs (newest first, older than those stored) up to the maximum; the number appended.
U64 ITRACE_AppendPCs(U64 Cnt, const U64* paPCs);
// Recomputes the average and the tail cycles per instruction.
void ITRACE_UpdateRates();

double ITRACE_GetCyclesAtIndex(double Idx, bool* pIsInterpolated);
// The timestamp of an index in a unit, without time references: 0, or -1
// with *pOut = 0 when Idx is not below the PC count. Bit 0 of *pFlags: an
// exact probe timestamp.
int ITRACE_GetTimestamp(double Idx, int Unit, double* pOut, U32* pFlags);
// The same measured from the last time reference at or below the index, and
// in nanoseconds for the time unit.
int ITRACE_GetRelativeTimestamp(double Idx, int Unit, bool UseTimeRef, double* pOut, U32* pFlags);
// Fractional store index at a cycle value, starting from timestamp record RecordIdx; -1 when none.
double ITRACE_GetIndexAtCycles(double Cycles, I64 RecordIdx);
// Store index at a value of the instruction-count, cycle or time unit; -1 for another unit.
double ITRACE_TimeToIndex(double Value, int Unit);
double ITRACE_ConvertInstSpan(double Span, int Unit);

bool ITRACE_IsTimeReference(I64 Idx);
// Adds or removes a time reference; true when it is set afterwards.
bool ITRACE_ToggleTimeReference(I64 Idx);
void ITRACE_ClearTimeReferences();

// The snapshot section {tag, section length, PC array, timestamp array}: 0
// or -1; the load gives the tag check's own code when the next section is
// not the trace (nothing read).
int ITRACE_Save(CSTREAM_HANDLE hFile);
int ITRACE_Load(CSTREAM_HANDLE hFile);
