#pragma once
// The instruction-trace store: the program counters of the traced
// instructions (index 0 the newest) and the probe's timestamp records, in two
// chunked record arrays, with their section of a debug snapshot. Plain
// functions over one global record; GUI thread only.

#include "base/CompressedStreamFile.h"
#include "base/RecordArrays.h"
#include "base/Types.h"
#include "platform/probe/ProbeApi.h"  // the probe's timestamp record, kept as delivered

struct ITRACE_STORE {
  ChunkedRecordArray PCs;         // U64 records
  ChunkedRecordArray Timestamps;  // TRILO_STRACE_TIMESTAMP_INFO records
  U64 MaxInstCnt;
  U64 CoreClockHz;
};

extern ITRACE_STORE ITRACE_Store;

constexpr U32 ITRACE_CHUNK_SIZE = 1000000;

// Sets the store up (clock 0 becomes 1) and empties it.
void ITRACE_Init(U64 MaxInstCnt, U64 CoreClockHz);
// Frees every chunk of both arrays.
void ITRACE_Clear();
U64 ITRACE_GetNumPCs();
U64 ITRACE_GetNumTimestamps();
// The snapshot section {tag, length hint, PC array, timestamp array}: 0 or -1;
// the load gives -2 when the next section is not the trace (nothing read).
int ITRACE_Save(CSTREAM_HANDLE hFile);
int ITRACE_Load(CSTREAM_HANDLE hFile);
