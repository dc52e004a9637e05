/*
 * Keeps power samples as packed 64-bit records, the raw value in the upper half and the time since
 * the time base in the lower. Adding a sample checks it against the newest time, packs it and
 * notes the index of a record at which the 32-bit time wraps; readers add those wraps back to get
 * 64-bit times. The wrap list and the newest time have to match the records, so saving leaves both
 * out and loading rebuilds them.
 */
#include "views/graphs/PowerStore.h"

#include <algorithm>
#include <cstring>

#include "project/SnapshotFile.h"

POWERDATA_STORE POWERDATA_Store{};

namespace {

constexpr U32 kChunkSize = 1000000;
thread_local const void* t_pPowerCandidate = nullptr;

POWERDATA_STORE& S() { return POWERDATA_Store; }

// A record length of 0 marks an array that is not set up yet, so repeated calls do no harm.
void SetupArrays() {
  if (S().Samples.RecordLength == 0) {
    S().Samples.ChunkSize = kChunkSize;
    S().Samples.RecordLength = 8;
    S().Samples.pfCompare = POWERDATA_CompareTime;
    S().Samples.ppCandidate = &t_pPowerCandidate;
  }
  if (S().Wraps.RecordLength == 0) {
    S().Wraps.ChunkSize = 8000;
    S().Wraps.RecordLength = 8;
    S().Wraps.pfCompare = RECARR_CompareU64;
    S().Wraps.ppCandidate = RECARR_CandidateU64();
  }
}

U64 Record(I64 i) { return RECARR_GetU64At(&S().Samples, i); }
U32 RecordTime(I64 i) { return static_cast<U32>(Record(i)); }

bool IsZeroOnly() { return S().Samples.Count == 1 && Record(0) == 0; }

// The number of wraps of the 32-bit record time before record i.
U64 WrapsBefore(I64 i) {
  U64 n = 0;
  for (I64 k = 0; k < S().Wraps.Count; ++k) {
    // An entry equal to i counts too, as it marks the first record after a wrap: with a wrap at 5,
    // record 4 gets 0 and record 5 gets 1.
    if (static_cast<I64>(RECARR_GetU64At(&S().Wraps, k)) <= i) ++n;
  }
  return n;
}

U64 StoredTime(I64 i) { return (WrapsBefore(i) << 32) | RecordTime(i); }

// Rebuilds the wrap list and the newest time from the records (after a load).
void RebuildWraps() {
  RECARR_Free(&S().Wraps);
  U32 Prev = 0;
  for (I64 i = 0; i < S().Samples.Count; ++i) {
    const U32 t = RecordTime(i);
    if (i > 0 && t < Prev) RECARR_AppendU64(&S().Wraps, static_cast<U64>(i));
    Prev = t;
  }
  // StoredTime reads the wrap list, so the newest time can be taken only once the list is
  // complete.
  S().LastTime = S().Samples.Count ? StoredTime(S().Samples.Count - 1) : 0;
}

int WriteField(int Slot, U64 v, int n) {
  U8 a[8];
  // Puts the lowest byte first whatever the host's byte order; n must not exceed 8.
  for (int k = 0; k < n; ++k) a[k] = static_cast<U8>(v >> (8 * k));
  return CSTREAM_WriteChunk(Slot, a, static_cast<U32>(n)) < 0 ? -1 : 0;
}

}  // namespace

void POWERDATA_Init(U64 MaxCount) {
  POWERDATA_Reset();
  SetupArrays();
  S().MaxCount = MaxCount;
}

// Looks at the first 4 bytes alone, which hold the time on a little-endian host. An item below the
// key is kept as the candidate, so a search without an exact hit can still name a record before
// the key.
int POWERDATA_CompareTime(const void* pKey, const void* pItem) {
  U32 a, b;
  std::memcpy(&a, pKey, 4);
  std::memcpy(&b, pItem, 4);
  if (a == b) return 0;
  if (a < b) return -1;
  t_pPowerCandidate = pItem;
  return 1;
}

U64 POWERDATA_AddSamples(U64 n, const U64* paSamples, bool Restart) {
  SetupArrays();
  const U64 Count = static_cast<U64>(S().Samples.Count);
  const U64 Room = Count >= S().MaxCount ? 0 : S().MaxCount - Count;
  // Room is fixed before the loop, and the result counts the inputs gone through, including those
  // dropped for their time.
  const U64 m = std::min(n, Room);
  if (m == 0 || !paSamples) return 0;
  for (U64 i = 0; i < m; ++i) {
    const U32 t = static_cast<U32>(paSamples[i]);
    // A store that holds only an all-zero record (a first sample of 0 at time 0)
    // starts a restart anew like an empty one; the record itself stays.
    const bool IsEmpty = S().Samples.Count == 0;
    const U32 Last = IsEmpty ? 0 : static_cast<U32>(S().LastTime);
    // The signed difference survives a wrap: Last 0xfffffffb and a new time of 5 give 10, a step
    // forward, while a repeated time gives 0 and is dropped below.
    const I32 d = static_cast<I32>(t - static_cast<U32>(S().TimeBase) - Last);
    if (i == 0 && Restart) {
      // Moves the base so that times go on from the last one: Last 500 and t 20 give base -480,
      // and a following t of 30 is stored as 510.
      S().TimeBase = IsEmpty || IsZeroOnly() ? static_cast<I32>(t) : static_cast<I32>(t - Last);
    }
    const U32 Time = t - static_cast<U32>(S().TimeBase);
    const U64 Rec = (paSamples[i] & 0xffffffff00000000ull) | Time;
    if (IsEmpty) {
      if (RECARR_AppendU64(&S().Samples, Rec) == 0) S().LastTime = Time;
      continue;
    }
    if (d <= 0) continue;
    if (RECARR_AppendU64(&S().Samples, Rec) != 0) continue;
    // The record keeps 32 bits of time: a step past 2^32 is a wrap, whose
    // place is kept so that times stay 64-bit and growing.
    const U64 New = S().LastTime + static_cast<U32>(Time - static_cast<U32>(S().LastTime));
    // The record just added is the first after the wrap. LastTime must still hold the old time
    // here, or the upper halves would not differ.
    if ((New >> 32) != (S().LastTime >> 32)) RECARR_AppendU64(&S().Wraps, static_cast<U64>(S().Samples.Count - 1));
    S().LastTime = New;
  }
  return m;
}

I64 POWERDATA_GetSampleCount() { return IsZeroOnly() ? 0 : S().Samples.Count; }

I64 POWERDATA_GetTime(I64 n) {
  // A negative n becomes a huge unsigned number and fails the same test.
  if (static_cast<U64>(n) >= static_cast<U64>(S().Samples.Count)) return -1;
  if (S().IsUniformSpacing && S().SampleFrequency) {
    return static_cast<I64>(static_cast<U64>(n) * 1000000ull / S().SampleFrequency);
  }
  return static_cast<I64>(StoredTime(n));
}

U64 POWERDATA_GetIndexAtTime(U64 Time) {
  const I64 Count = POWERDATA_GetSampleCount();
  if (Count == 0) return ~0ull;
  if (S().SampleFrequency == 0) return 0;
  // With a frequency of 1000, time 2500 gives index 2; times past the end give the last sample.
  return std::min<U64>(Time * S().SampleFrequency / 1000000ull, static_cast<U64>(Count - 1));
}

U64 POWERDATA_FindIndex(U64 Time) {
  if (S().IsUniformSpacing) return POWERDATA_GetIndexAtTime(Time);
  const I64 Count = POWERDATA_GetSampleCount();
  if (Count == 0) return ~0ull;
  // Stored times never decrease: the last sample at or before the time.
  I64 Lo = 0, Hi = Count - 1;
  if (StoredTime(0) > Time) return 0;
  while (Lo < Hi) {
    // Rounding up lets Lo advance: Lo 4 and Hi 5 give Mid 5, where rounding down would try 4
    // forever.
    const I64 Mid = Lo + (Hi - Lo + 1) / 2;
    if (StoredTime(Mid) <= Time) {
      Lo = Mid;
    } else {
      Hi = Mid - 1;
    }
  }
  return static_cast<U64>(Lo);
}

U64 POWERDATA_GetValue(I64 n) {
  if (static_cast<U64>(n) >= static_cast<U64>(S().Samples.Count)) return 0;
  return Record(n) >> 32;
}

double POWERDATA_GetAverage(I64 n, int w) {
  const I64 Count = S().Samples.Count;
  if (Count == 0) return 0;
  // The window ends at n and shrinks at the edges: n 1 and w 4 average records 0 and 1 and divide
  // by 2.
  const I64 First = std::max<I64>(n - std::max(w, 1) + 1, 0);
  const I64 Last = std::min<I64>(n, Count - 1);
  if (Last < First) return 0;
  double Sum = 0;
  for (I64 i = First; i <= Last; ++i) Sum += static_cast<double>(static_cast<U32>(Record(i) >> 32));
  return Sum / static_cast<double>(Last - First + 1);
}

// Keeps the time base, which POWERDATA_Reset drops as well.
void POWERDATA_Clear() {
  RECARR_Free(&S().Samples);
  RECARR_Free(&S().Wraps);
  S().LastTime = 0;
}

void POWERDATA_Reset() {
  POWERDATA_Clear();
  S().TimeBase = 0;
}

int POWERDATA_Save(CSTREAM_HANDLE hFile) {
  SetupArrays();
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) return -1;
  const U64 Length = 8 * static_cast<U64>(S().Samples.Count) + 16;
  if (WriteField(Slot, POWERDATA_SECTION_TAG, 8) || WriteField(Slot, Length, 8) ||
      WriteField(Slot, static_cast<U32>(S().TimeBase), 4)) {
    return -1;
  }
  if (RECARR_Save(&S().Samples, hFile) != 0) {
    SNAPSHOT_SetLastError("error saving power trace data");
    return -1;
  }
  return 0;
}

int POWERDATA_Load(CSTREAM_HANDLE hFile) {
  const int Tag = CSTREAM_CheckTag(hFile, POWERDATA_SECTION_TAG);
  // Returns before the reset, so a tag that does not match leaves the store as it was.
  if (Tag != 0) return Tag;
  POWERDATA_Reset();
  SetupArrays();
  U8 a[8];
  if (CSTREAM_Read(hFile, a, 8) < 0) return -1;
  U8 b[4];
  if (CSTREAM_Read(hFile, b, 4) < 0) return -1;
  I32 Base = 0;
  std::memcpy(&Base, b, 4);
  S().TimeBase = Base;
  if (RECARR_Load(&S().Samples, hFile) != 0 || S().Samples.RecordLength != 8) {
    SNAPSHOT_SetLastError("error loading power trace data");
    // Even after a failure the wraps and the newest time must agree with the records that are
    // there.
    RebuildWraps();
    return -1;
  }
  RebuildWraps();
  return 0;
}
