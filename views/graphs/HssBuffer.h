#pragma once
// The sample buffer of high-speed sampling: the probe reads a set of memory
// ranges at a fixed rate and hands back samples of a 32-bit time stamp and the
// bytes of every range. They are kept as records with 64-bit microsecond time
// stamps in one ring of bytes whose oldest records the newest overwrite; the
// Data Graph window reads the records it has not processed yet, finds records
// by index and time, and saves and restores the ring in debug snapshots.

#include "base/CompressedStreamFile.h"
#include "base/Types.h"

constexpr U64 HSS_SECTION_TAG = 0xc4745abf29951334ull;
// The probe samples at most this many ranges.
constexpr U32 HSS_MAX_RANGES = 511;

struct HSS_RANGE {
  U64 Start;
  U64 End;
};

struct HSS_BUFFER {
  U64 Written;      // bytes written since the last reset
  U8* pData;        // the ring, Capacity bytes
  U8* pStaging;     // records built before they go into the ring
  U64 Unread;       // bytes written and not consumed yet
  U64 ReadOffset;   // ring offset of the oldest unread byte
  U64 StagingSize;
  U64 WriteOffset;  // ring offset of the next byte
  U64 Capacity;
  U64 RecordSize;   // 8 + payload; 0 without ranges
  U32 NumRanges;
  HSS_RANGE* paRanges;
  // The probe's raw stamp of the last sample stored, so that the next read
  // continues its time across a wrap of the 32-bit counter.
  U32 LastRawStamp;
  bool HasLastRawStamp;
};

extern HSS_BUFFER HSS_Buffer;

int HSS_SetCapacity(U64 NumBytes);
void HSS_SetRanges(U32 Cnt, const HSS_RANGE* paRanges);
U64 HSS_Store(const U8* pProbeData, U64 NumBytes);
U64 HSS_WriteRing(U64 NumBytes);
U64 HSS_Consume(U32 n);
// Zeroes the ring's bytes and its counters, keeping capacity and ranges.
void HSS_ClearRecords();
// Frees the ring and the ranges.
void HSS_Free();
// Slots of the ring and records ever written.
U64 HSS_GetNumSlots();
U64 HSS_GetNumWritten();
U64 HSS_GetNewestIndex();
const U8* HSS_GetRecordData(U64 i);
U64 HSS_GetTimestamp(U64 i);
U64 HSS_FindTimestamp(U64* pTime);
// The limit of the ring in bytes (the data limit preference).
U64 HSS_GetCapacityLimit();
int HSS_Save(CSTREAM_HANDLE hFile);
int HSS_Load(CSTREAM_HANDLE hFile);
