#pragma once
// The store of the probe's power samples: every sample of the Power Graph
// window up to a maximum count, 8 bytes each (time in microseconds from the
// time base, raw value), read by index and by time, and saved to and loaded
// from its debug snapshot section. Times are kept in 64 bits: a record's
// 32-bit time is widened by the wraps seen before it.

#include "base/CompressedStreamFile.h"
#include "base/RecordArrays.h"
#include "base/Types.h"

constexpr U64 POWERDATA_SECTION_TAG = 0xcfe6345abc34556cull;

struct POWERDATA_STORE {
  ChunkedRecordArray Samples;
  U64 MaxCount;
  I32 TimeBase;
  U64 SampleFrequency;
  bool IsUniformSpacing;
  // The stored time of the newest sample (64 bits) and the record indexes at
  // which the 32-bit record time wrapped.
  U64 LastTime;
  ChunkedRecordArray Wraps;
};

extern POWERDATA_STORE POWERDATA_Store;

void POWERDATA_Init(U64 MaxCount);
U64 POWERDATA_AddSamples(U64 n, const U64* paSamples, bool Restart);
I64 POWERDATA_GetSampleCount();
I64 POWERDATA_GetTime(I64 n);
U64 POWERDATA_GetIndexAtTime(U64 Time);
// The sample at the time or the nearest one before it (uniform spacing or
// not); all ones for an empty store.
U64 POWERDATA_FindIndex(U64 Time);
U64 POWERDATA_GetValue(I64 n);
double POWERDATA_GetAverage(I64 n, int w);
int POWERDATA_CompareTime(const void* pKey, const void* pItem);
void POWERDATA_Clear();
void POWERDATA_Reset();
int POWERDATA_Save(CSTREAM_HANDLE hFile);
int POWERDATA_Load(CSTREAM_HANDLE hFile);
