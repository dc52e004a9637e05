/*
 * Keeps the records of high-speed sampling in one global ring and finds them again by index or by
 * time. Samples from the probe are rebuilt in a staging buffer as records with 64-bit stamps and
 * then copied into the ring. Capacity is set before the ranges, because setting the ranges fixes
 * the record size and cuts the ring to whole records. Consuming moves only the unread count and
 * its offset, so consumed records can still be read by index.
 */
#include "views/graphs/HssBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/SysVars.h"
#include "project/SnapshotFile.h"

HSS_BUFFER HSS_Buffer{};

namespace {

HSS_BUFFER& B() { return HSS_Buffer; }

// The raw stamp goes with the counters: the first sample after a reset must not add a step to a
// stamp from before it.
void ResetCounters() {
  B().Written = 0;
  B().Unread = 0;
  B().ReadOffset = 0;
  B().WriteOffset = 0;
  B().HasLastRawStamp = false;
  B().LastRawStamp = 0;
}

void FreeRing() {
  std::free(B().pData);
  B().pData = nullptr;
  B().Capacity = 0;
  ResetCounters();
}

// Allocates a zero-filled ring; false, and no ring, when there is no memory.
bool AllocRing(U64 NumBytes) {
  FreeRing();
  if (NumBytes == 0) return true;
  B().pData = static_cast<U8*>(std::calloc(1, NumBytes));
  if (!B().pData) return false;
  B().Capacity = NumBytes;
  return true;
}

void FreeRanges() {
  std::free(B().paRanges);
  B().paRanges = nullptr;
  B().NumRanges = 0;
}

// Index 0 is the oldest record held. Once the ring is full, the oldest stands at the write offset:
// with 4 slots and 6 records written that is slot 2, so index 0 is slot 2 and index 3, the newest,
// is slot (3 + 2) % 4 = 1. The result ~0 means there is no such record.
U64 RecordOffset(U64 i) {
  const U64 N = HSS_GetNumSlots();
  const U64 S = HSS_GetNumWritten();
  if (N == 0 || i >= N || i >= S) return ~0ull;
  const U64 Slot = S >= N ? (i + B().WriteOffset / B().RecordSize) % N : i;
  return Slot * B().RecordSize;
}

U64 ReadLE(const U8* p, int n) {
  U64 v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

void PutLE(U8* p, U64 v, int n) {
  for (int k = 0; k < n; ++k) p[k] = static_cast<U8>(v >> (8 * k));
}

int WriteField(int Slot, U64 Value, int n) {
  U8 a[8];
  PutLE(a, Value, n);
  return CSTREAM_WriteChunk(Slot, a, static_cast<U32>(n)) < 0 ? -1 : 0;
}

int ReadField(CSTREAM_HANDLE h, U64* pValue, int n) {
  U8 a[8] = {};
  if (CSTREAM_Read(h, a, n) < 0) return -1;
  *pValue = ReadLE(a, n);
  return 0;
}

int FailLoad() {
  FreeRanges();
  B().RecordSize = 0;
  FreeRing();
  SNAPSHOT_SetLastError("failed to read HSS data from file");
  return -1;
}

int FailSave() {
  SNAPSHOT_SetLastError("failed to write HSS data to file");
  return -1;
}

}  // namespace

U64 HSS_GetCapacityLimit() { return SYSVAR_GetValue(&SysVarTable[PREF_DATA_GRAPH_DATA_LIMIT]) * 1000; }

int HSS_SetCapacity(U64 NumBytes) {
  if (NumBytes == B().Capacity) return 0;
  return AllocRing(NumBytes) ? 0 : -1;
}

// paRanges must not be the buffer's own array, which is freed before the copy. Ranges of 4 and 8
// bytes give records of 20 bytes; a ring of 1010 bytes is then replaced by an empty one of 1000.
// Without any payload the ring is freed too, so HSS_SetCapacity has to come again before later
// ranges.
void HSS_SetRanges(U32 Cnt, const HSS_RANGE* paRanges) {
  B().RecordSize = 0;
  FreeRanges();
  if (Cnt > 0 && paRanges) {
    B().paRanges = static_cast<HSS_RANGE*>(std::malloc(sizeof(HSS_RANGE) * Cnt));
    if (!B().paRanges) return;
    std::memcpy(B().paRanges, paRanges, sizeof(HSS_RANGE) * Cnt);
    B().NumRanges = Cnt;
  }
  U64 Payload = 0;
  for (U32 i = 0; i < B().NumRanges; ++i) Payload += B().paRanges[i].End - B().paRanges[i].Start;
  if (Payload > 0) {
    B().RecordSize = Payload + 8;
    if (B().Capacity % B().RecordSize != 0) AllocRing(B().Capacity - B().Capacity % B().RecordSize);
  } else if (B().pData || B().Capacity) {
    FreeRing();
  }
}

U64 HSS_GetNumSlots() { return B().RecordSize ? B().Capacity / B().RecordSize : 0; }
U64 HSS_GetNumWritten() { return B().RecordSize ? B().Written / B().RecordSize : 0; }

// A sample is 4 bytes shorter than its record, as its stamp has 4 bytes instead of 8. An
// incomplete sample at the end is dropped. The result counts bytes put into the ring, wide stamps
// included.
U64 HSS_Store(const U8* pProbeData, U64 NumBytes) {
  if (!pProbeData || NumBytes == 0 || B().RecordSize <= 4) return 0;
  const U64 SampleSize = B().RecordSize - 4;
  const U64 n = NumBytes / SampleSize;
  if (n == 0) return 0;
  const U64 Need = n * B().RecordSize;
  if (B().StagingSize < Need) {
    std::free(B().pStaging);
    B().pStaging = static_cast<U8*>(std::calloc(1, Need));
    B().StagingSize = B().pStaging ? Need : 0;
    if (!B().pStaging) return 0;
  }
  U64 ts = HSS_GetNumWritten() ? HSS_GetTimestamp(HSS_GetNewestIndex()) : 0;
  for (U64 k = 0; k < n; ++k) {
    const U8* pSample = pProbeData + k * SampleSize;
    const U32 Raw = static_cast<U32>(ReadLE(pSample, 4));
    if (B().HasLastRawStamp) {
      // The probe's counter wraps at 32 bits: the step is taken modulo 2^32. A stamp that
      // went back (the probe started its counter again) adds no time: read as a wrap, a
      // step back by a microsecond would add more than an hour.
      const U32 Step = Raw - B().LastRawStamp;
      // From 0xfffffff0 to 0x10 the step is 0x20, so 32 microseconds are added.
      ts += Step < 0x80000000u ? Step : 0;
    } else if (Raw > ts) {
      ts = Raw;
    }
    B().LastRawStamp = Raw;
    B().HasLastRawStamp = true;
    U8* pRecord = B().pStaging + k * B().RecordSize;
    PutLE(pRecord, ts, 8);
    std::memcpy(pRecord + 8, pSample + 4, SampleSize - 4);
  }
  return HSS_WriteRing(Need);
}

// With a capacity of 96 and the write offset at 80, 32 bytes go as 16 at the end and 16 at the
// start, and the offset becomes 16.
U64 HSS_WriteRing(U64 m) {
  if (!B().pData || !B().pStaging || B().Capacity == 0) return 0;
  const U64 Cap = B().Capacity;
  // More than the ring holds: the newest bytes go where they would have come
  // after the older ones went round, so that the offsets stay those of every
  // byte written.
  const U64 Skip = m > Cap ? m - Cap : 0;
  const U64 Bytes = m - Skip;
  const U64 Start = (B().WriteOffset + Skip) % Cap;
  const U64 First = std::min(Bytes, Cap - Start);
  std::memcpy(B().pData + Start, B().pStaging + Skip, First);
  if (Bytes > First) std::memcpy(B().pData, B().pStaging + Skip + First, Bytes - First);
  B().WriteOffset = (B().WriteOffset + m) % Cap;
  // Unread bytes were overwritten, and the oldest byte left is where the next write goes. The test
  // needs the unread count from before this write, so that count is updated afterwards.
  if (B().Unread + m > Cap) B().ReadOffset = B().WriteOffset;
  B().Written += m;
  B().Unread = std::min(B().Unread + m, Cap);
  return Bytes;
}

// Returns the number of records consumed, which is less than n when fewer are unread.
U64 HSS_Consume(U32 n) {
  if (B().RecordSize == 0 || B().Capacity == 0) return 0;
  const U64 c = std::min(static_cast<U64>(n) * B().RecordSize, B().Unread);
  B().Unread -= c;
  const U64 Off = B().ReadOffset + c;
  B().ReadOffset = (Off - Off % B().RecordSize) % B().Capacity;
  return c / B().RecordSize;
}

void HSS_ClearRecords() {
  if (B().pData) std::memset(B().pData, 0, B().Capacity);
  ResetCounters();
}

void HSS_Free() {
  FreeRing();
  FreeRanges();
  B().RecordSize = 0;
  std::free(B().pStaging);
  B().pStaging = nullptr;
  B().StagingSize = 0;
}

U64 HSS_GetNewestIndex() {
  const U64 n = std::min(HSS_GetNumSlots(), HSS_GetNumWritten());
  return n ? n - 1 : 0;
}

const U8* HSS_GetRecordData(U64 i) {
  const U64 Off = RecordOffset(i);
  return Off == ~0ull || !B().pData ? nullptr : B().pData + Off + 8;
}

U64 HSS_GetTimestamp(U64 i) {
  const U64 Off = RecordOffset(i);
  if (Off == ~0ull || !B().pData || Off + 8 >= B().Capacity) return 0;
  return ReadLE(B().pData + Off, 8);
}

// Replaces the time by that of the record found; with no record at or before it, time and index
// are both 0.
U64 HSS_FindTimestamp(U64* pTime) {
  if (!pTime) return 0;
  const U64 n = std::min(HSS_GetNumSlots(), HSS_GetNumWritten());
  // The stamps grow with the index: the last record at or before the time.
  if (n == 0 || HSS_GetTimestamp(0) > *pTime) {
    *pTime = 0;
    return 0;
  }
  U64 Lo = 0;
  U64 Hi = n - 1;
  while (Lo < Hi) {
    // Rounded up so that Lo = Mid makes progress: between 3 and 4 the middle must be 4, as 3 would
    // repeat without end.
    const U64 Mid = Lo + (Hi - Lo + 1) / 2;
    if (HSS_GetTimestamp(Mid) <= *pTime) {
      Lo = Mid;
    } else {
      Hi = Mid - 1;
    }
  }
  *pTime = HSS_GetTimestamp(Lo);
  return Lo;
}

int HSS_Save(CSTREAM_HANDLE hFile) {
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) return FailSave();
  const U64 DataBytes = B().pData ? std::min(B().Written, B().Capacity) : 0;
  // The 28 bytes are capacity, written count and record size at 8 each and the range count at 4;
  // the tag and the length itself are not counted.
  const U64 Length = DataBytes + 16ull * B().NumRanges + 28;
  if (WriteField(Slot, HSS_SECTION_TAG, 8) || WriteField(Slot, Length, 8) || WriteField(Slot, B().Capacity, 8) ||
      WriteField(Slot, B().Written, 8) || WriteField(Slot, B().RecordSize, 8) || WriteField(Slot, B().NumRanges, 4)) {
    return FailSave();
  }
  for (U32 i = 0; i < B().NumRanges; ++i) {
    if (WriteField(Slot, B().paRanges[i].Start, 8) || WriteField(Slot, B().paRanges[i].End, 8)) return FailSave();
  }
  // The bytes go out in ring order, not from the oldest record on; the written count saved above
  // lets HSS_Load work out the write offset again.
  if (DataBytes > 0) {
    for (U64 Off = 0; Off < DataBytes;) {
      const U32 Piece = static_cast<U32>(std::min<U64>(DataBytes - Off, 1u << 30));
      if (CSTREAM_Write(Slot, B().pData + Off, Piece) < 0) return FailSave();
      Off += Piece;
    }
    SNAPSHOT_AddProgress(DataBytes);
  }
  return 0;
}

int HSS_Load(CSTREAM_HANDLE hFile) {
  // A non-zero result of the tag check is passed on with the present buffer untouched.
  const int Tag = CSTREAM_CheckTag(hFile, HSS_SECTION_TAG);
  if (Tag != 0) return Tag;
  U64 Length = 0, Capacity = 0, Written = 0, RecordSize = 0, NumRanges = 0;
  if (ReadField(hFile, &Length, 8) || ReadField(hFile, &Capacity, 8) || ReadField(hFile, &Written, 8) ||
      ReadField(hFile, &RecordSize, 8) || ReadField(hFile, &NumRanges, 4)) {
    return FailLoad();
  }
  const bool IsEmpty = Capacity == 0 && Written == 0 && RecordSize == 0 && NumRanges == 0;
  // Every field is checked before anything is allocated from it.
  if (!IsEmpty && (Capacity > HSS_GetCapacityLimit() || RecordSize <= 8 || Capacity < RecordSize ||
                   Capacity % RecordSize != 0 || NumRanges == 0 || NumRanges > HSS_MAX_RANGES)) {
    return FailLoad();
  }
  std::vector<HSS_RANGE> aRanges(NumRanges);
  U64 Payload = 0;
  for (HSS_RANGE& r : aRanges) {
    if (ReadField(hFile, &r.Start, 8) || ReadField(hFile, &r.End, 8) || r.End <= r.Start ||
        r.End - r.Start > RecordSize) {
      return FailLoad();
    }
    Payload += r.End - r.Start;
  }
  if (!IsEmpty && Payload + 8 != RecordSize) return FailLoad();
  HSS_Free();
  if (!IsEmpty) {
    // The capacity was checked to be a multiple of the record size, so HSS_SetRanges keeps this
    // ring instead of allocating another.
    if (!AllocRing(Capacity)) return FailLoad();
    HSS_SetRanges(static_cast<U32>(NumRanges), aRanges.data());
    if (B().NumRanges != NumRanges || B().RecordSize != RecordSize) return FailLoad();
    const U64 DataBytes = std::min(Written, Capacity);
    for (U64 Off = 0; Off < DataBytes;) {
      const I32 Piece = static_cast<I32>(std::min<U64>(DataBytes - Off, 1u << 30));
      if (CSTREAM_Read(hFile, B().pData + Off, Piece) < 0) return FailLoad();
      Off += static_cast<U64>(Piece);
    }
    SNAPSHOT_AddProgress(DataBytes);
  }
  B().Written = Written;
  B().ReadOffset = 0;
  // A ring that is exactly full leaves the offset at the capacity instead of 0, which works
  // because HSS_WriteRing and RecordOffset take it modulo.
  B().WriteOffset = B().Capacity && Written > B().Capacity ? Written % B().Capacity : Written;
  B().Unread = std::min(Written, B().Capacity);
  return 0;
}
