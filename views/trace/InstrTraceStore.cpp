/*
 * Keeps one instruction trace in the global ITRACE_Store: PCs with the newest at index 0, and
 * sparse timestamps whose cycle counts fall as the index rises. Positions between two timestamps
 * get their cycles by linear interpolation, older ones by an estimated rate, and the same lines
 * are read backwards to turn cycles into an index. A batch's timestamps go in before its PCs,
 * since their indexes are offset by the PCs already stored, and ITRACE_UpdateRates has to follow.
 * Searches write to the key and candidate in the shared store, so even queries change state and
 * must not overlap.
 */
#include "views/trace/InstrTraceStore.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/LargePages.h"
#include "base/MessageCatalog.h"
#include "gui/BacktraceSelection.h"
#include "project/SnapshotFile.h"

ITRACE_STORE ITRACE_Store{};

namespace {

constexpr U64 kTraceTag = SNAPSHOT_TAG_TRACE;
// Largest difference at which two positions count as equal. Doubles of 16 and above lie further
// apart than this, so for them it is a test for equality.
constexpr double kExact = 1e-15;

// Nothing sets this back, not even ITRACE_Clear, so one warning is given per program run.
bool s_IsTimestampWarned = false;  // the first invalid timestamp is reported, later ones are not

// Timestamp records ordered by instruction index.
int CompareStampIndex(const void* pKey, const void* pElement) {
  const auto* k = static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(pKey);
  const auto* e = static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(pElement);
  if (k->InstIndex < e->InstIndex) {
    return -1;
  }
  if (k->InstIndex == e->InstIndex) {
    return 0;
  }
  // The key lies past this element, so it is noted as the best match so far. With records at 0, 10
  // and 20, a key of 15 ends with the record at 10, the start of the stretch to interpolate in.
  ITRACE_Store.pCandidate = pElement;
  return 1;
}

// Timestamp records ordered by descending cycles: the candidate is the
// record of greatest index whose cycles exceed the key.
int CompareStampCycles(const void* pKey, const void* pElement) {
  const auto* k = static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(pKey);
  const auto* e = static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(pElement);
  if (k->Cycles > e->Cycles) {
    return -1;
  }
  if (k->Cycles == e->Cycles) {
    return 0;
  }
  // With cycles 900, 600 and 300, a key of 500 ends with the record of 600, the newer end of the
  // stretch that contains it.
  ITRACE_Store.pCandidate = pElement;
  return 1;
}

void SetUpArray(ChunkedRecordArray& a, U32 RecordLength, RECORD_COMPARE pfCompare, const void** ppCandidate) {
  // A record length of 0 marks an array not set up yet. That lets the public functions call this
  // freely: an array already in use keeps its records.
  if (a.RecordLength == 0) {
    a = ChunkedRecordArray{};
    a.ChunkSize = ITRACE_CHUNK_SIZE;
    a.RecordLength = RecordLength;
    a.pfCompare = pfCompare;
    a.ppCandidate = ppCandidate;
  }
}

void SetUpArrays() {
  SetUpArray(ITRACE_Store.PCs, sizeof(U64), RECARR_CompareI64, RECARR_CandidateI64());
  SetUpArray(ITRACE_Store.Timestamps, sizeof(TRILO_STRACE_TIMESTAMP_INFO), CompareStampIndex,
             &ITRACE_Store.pCandidate);
}

const TRILO_STRACE_TIMESTAMP_INFO* Stamp(I64 i) {
  return static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(RECARR_GetAt(&ITRACE_Store.Timestamps, i));
}

I64 NumStamps() { return ITRACE_Store.Timestamps.Count; }

// The double as a U64; values from 2^63 up go through the 2^63 offset, and values from
// 2^64 up give the largest U64.
U64 ToU64(double v) {
  constexpr double k2p63 = 9223372036854775808.0;
  // The negated test sends NaN to 0 as well, together with negative values.
  if (!(v > 0)) {
    return 0;
  }
  if (v >= 2 * k2p63) {
    return ~0ull;
  }
  if (v >= k2p63) {
    return static_cast<U64>(v - k2p63) + (1ull << 63);
  }
  return static_cast<U64>(v);
}

void Report(int Kind, const char* sText) {
  if (ITRACE_Store.pfMessage) {
    ITRACE_Store.pfMessage(sText, Kind);
  }
}

int WriteU64(int Slot, U64 Value) {
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    // Lowest byte first whatever the host's byte order: 0x0102 is stored as 02 01 followed by six
    // zero bytes.
    a[i] = static_cast<U8>(Value >> (8 * i));
  }
  return CSTREAM_WriteChunk(Slot, a, sizeof(a));
}

// Bytes that RECARR_Save writes for an array: tag, length, count, record length, records.
U64 SavedArrayBytes(const ChunkedRecordArray& a) {
  // Has to follow the layout RECARR_Save writes, or the length in the snapshot is wrong. Three PCs
  // take 28 + 3 * 8 = 52 bytes.
  return 8 + 8 + 8 + 4 + static_cast<U64>(a.Count > 0 ? a.Count : 0) * a.RecordLength;
}

bool BacktracePC(I64 Index, U64* pPC) {
  // The query counts from 1, so index 1 is the newest PC, stored at 0. Index 0 has no PC here and
  // fails.
  const I64 i = Index - 1;
  if (i < 0 || static_cast<U64>(i) >= ITRACE_GetNumPCs()) {
    return false;
  }
  const U64 PC = ITRACE_GetPC(static_cast<U64>(i));
  // Values from ITRACE_MARKER_PC up are markers in the PC list, not code addresses, and must not
  // be handed out as a PC.
  if (PC >= ITRACE_MARKER_PC) {
    return false;
  }
  *pPC = PC;
  return true;
}

}  // namespace

// Can be called again: it drops the current trace but keeps the message sink and the time
// reference buffer. A clock of 0 becomes 1 because the time conversions divide by it.
void ITRACE_Init(U64 MaxInstCnt, U64 CoreClockHz) {
  SetUpArrays();
  ITRACE_Store.MaxInstCnt = MaxInstCnt;
  ITRACE_Store.CoreClockHz = CoreClockHz == 0 ? 1 : CoreClockHz;
  if (ITRACE_Store.TimeRefs.Capacity == 0) {
    SORTARR_SetCapacity(&ITRACE_Store.TimeRefs, 4);
  }
  GUI_SetBacktracePCQuery(BacktracePC);
  ITRACE_Clear();
}

// Limits, clock and message sink survive. The rates go back to one cycle per instruction, so
// conversions have a usable value before timestamps arrive.
void ITRACE_Clear() {
  SetUpArrays();
  RECARR_Free(&ITRACE_Store.PCs);
  RECARR_Free(&ITRACE_Store.Timestamps);
  ITRACE_Store.AvgCyclesPerInst = 1;
  ITRACE_Store.TailCyclesPerInst = 1;
  ITRACE_Store.TimeRefs.Count = 0;
}

// A lower maximum does not shorten the stored trace; ITRACE_AppendPCs just finds no room for more.
void ITRACE_SetMaxInstCount(U64 MaxInstCnt) { ITRACE_Store.MaxInstCnt = MaxInstCnt; }

void ITRACE_SetCoreClock(U64 CoreClockHz) { ITRACE_Store.CoreClockHz = CoreClockHz == 0 ? 1 : CoreClockHz; }

void ITRACE_SetMessageSink(ITRACE_MESSAGE_SINK pfSink) { ITRACE_Store.pfMessage = pfSink; }

U64 ITRACE_GetNumPCs() { return ITRACE_Store.PCs.Count > 0 ? static_cast<U64>(ITRACE_Store.PCs.Count) : 0; }

U64 ITRACE_GetNumTimestamps() {
  return ITRACE_Store.Timestamps.Count > 0 ? static_cast<U64>(ITRACE_Store.Timestamps.Count) : 0;
}

U64 ITRACE_GetPC(U64 Idx) { return RECARR_GetU64At(&ITRACE_Store.PCs, static_cast<I64>(Idx)); }

// Record indexes come in relative to the batch and are made absolute in the caller's own array, so
// the same array must not be passed twice. Base is the number of PCs stored before the batch,
// which is why its PCs have to be appended afterwards.
I32 ITRACE_AddTimestamps(I64 Cnt, TRILO_STRACE_TIMESTAMP_INFO* paInfo) {
  SetUpArrays();
  if (Cnt <= 0 || !paInfo) {
    return 0;
  }
  const U32 Base = static_cast<U32>(ITRACE_GetNumPCs());
  if (NumStamps() == 0 && paInfo[0].InstIndex != 0) {
    // The newest instruction gets a value extrapolated from the batch's slope.
    // A batch of one record has no slope: index 0 then takes its cycles.
    const TRILO_STRACE_TIMESTAMP_INFO& f = paInfo[0];
    const TRILO_STRACE_TIMESTAMP_INFO& l = paInfo[Cnt - 1];
    const double cf = static_cast<double>(f.Cycles);
    double v = cf;
    if (l.InstIndex != f.InstIndex) {
      // Cycles per instruction across the batch. A first record at index 4 with 1000 cycles and a
      // last at 24 with 800 give 200 / 20 = 10, so index 0 gets 1000 + 10 * 4 = 1040. Without this
      // record, lookups of the newest instructions would find none at or before them.
      const double Slope = (cf - static_cast<double>(l.Cycles)) /
                           std::fabs(static_cast<double>(f.InstIndex) - static_cast<double>(l.InstIndex));
      v = cf + Slope * f.InstIndex;
    }
    TRILO_STRACE_TIMESTAMP_INFO First{ToU64(v), 0, 0};
    First.InstIndex = Base;
    RECARR_Append(&ITRACE_Store.Timestamps, &First);
  }
  U64 LastCycles = 0;
  U32 LastIndex = 0;
  for (I64 i = 0; i < Cnt; i++) {
    TRILO_STRACE_TIMESTAMP_INFO& r = paInfo[i];
    r.InstIndex += Base;
    // Going back in time, the index must rise and the cycles must not. After 900 cycles at index
    // 5, a record of 950 at index 8 is dropped. LastCycles and LastIndex then stay as they are, so
    // the next record is compared with the last accepted one.
    if (i > 0 && !(r.Cycles <= LastCycles && r.InstIndex > LastIndex)) {
      if (!s_IsTimestampWarned) {
        char ac[MSG_TEXT_SIZE];
        MSG_Format(ITRACE_MSG_INVALID_TIMESTAMP, ac, sizeof(ac), static_cast<unsigned long long>(r.Cycles),
                   static_cast<unsigned>(r.InstIndex));
        Report(1, ac);
        s_IsTimestampWarned = true;
      }
      continue;
    }
    LastCycles = r.Cycles;
    LastIndex = r.InstIndex;
    RECARR_Append(&ITRACE_Store.Timestamps, &r);  // a record that cannot be stored is skipped
  }
  return 0;
}

// Takes as many PCs as fit under the maximum and returns that number. As PCs arrive newest first,
// the older ones are cut off. A return of 0 can mean a full store, an empty batch or a failed
// append.
U64 ITRACE_AppendPCs(U64 Cnt, const U64* paPCs) {
  SetUpArrays();
  const U64 Have = ITRACE_GetNumPCs();
  const U64 Room = ITRACE_Store.MaxInstCnt > Have ? ITRACE_Store.MaxInstCnt - Have : 0;
  const U64 n = Cnt < Room ? Cnt : Room;
  // New chunks are mapped in one go before the PCs go in: a fault per page
  // would cost more than the copy.
  ChunkedRecordArray& a = ITRACE_Store.PCs;
  const U64 Rpc = a.ChunkSize / a.RecordLength;
  // Rounded up to whole chunks: with 1000 records per chunk, 2500 stored and 600 new PCs need
  // (3100 + 999) / 1000 = 4 chunks.
  const U64 Needed = (Have + n + Rpc - 1) / Rpc;
  if (n > 0 && Needed > a.NumChunks) {
    const U32 First = a.NumChunks;
    // Failing here is not final: the prefault is skipped, and RECARR_AppendMany below decides
    // whether the PCs can be stored.
    if (RECARR_AddChunks(&a, static_cast<U32>(Needed - First)) == 0) {
      for (U32 i = First; i < a.NumChunks; i++) LARGE_PrefaultWrite(a.paChunks[i], a.ChunkSize);
    }
  }
  if (n == 0 || RECARR_AppendMany(&ITRACE_Store.PCs, n, paPCs) != 0) {
    return 0;
  }
  return n;
}

// Has to run after PCs or timestamps were added, as the rates are not updated on the way in. With
// fewer than two timestamps both stay at 1.
void ITRACE_UpdateRates() {
  ITRACE_Store.AvgCyclesPerInst = 1;
  ITRACE_Store.TailCyclesPerInst = 1;
  const I64 n = NumStamps();
  if (n < 2) {
    return;
  }
  const TRILO_STRACE_TIMESTAMP_INFO* f = Stamp(0);
  const TRILO_STRACE_TIMESTAMP_INFO* l = Stamp(n - 1);
  const double CycleSpan = std::fabs(static_cast<double>(l->Cycles) - static_cast<double>(f->Cycles));
  const I64 IndexSpan = static_cast<I64>(l->InstIndex) - static_cast<I64>(f->InstIndex);
  const double Avg = IndexSpan != 0 ? CycleSpan / static_cast<double>(IndexSpan) : 1;
  ITRACE_Store.AvgCyclesPerInst = Avg;
  const U64 Count = ITRACE_GetNumPCs();
  // No PC lies beyond the last timestamp, so there is no tail to measure. Returning here also
  // keeps the unsigned subtraction below from wrapping or giving 0.
  if (l->InstIndex >= Count) {
    ITRACE_Store.TailCyclesPerInst = Avg;
    return;
  }
  // Spreads the cycles left at the oldest timestamp over the instructions from there on, so that
  // extrapolation does not run below zero early. With 100 PCs and the last timestamp at index 90,
  // 50 cycles give a rate of 5; 120 cycles give 12, which an average of 10 limits to 10.
  const double Tail = static_cast<double>(l->Cycles) / static_cast<double>(Count - l->InstIndex);
  ITRACE_Store.TailCyclesPerInst = Tail > Avg ? Avg : Tail;
}

double ITRACE_GetCyclesAtIndex(double x, bool* pIsInterpolated) {
  // The whole part of x is the key, so 12.7 searches for 12. It is clamped first because casting a
  // double outside the U32 range is undefined.
  ITRACE_Store.Key.InstIndex = x <= 0 ? 0 : (x >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<U32>(x));
  const I64 i = RECARR_BinarySearch(&ITRACE_Store.Timestamps, &ITRACE_Store.Key, CompareStampIndex);
  // Without a record at or before x the result is 0 and *pIsInterpolated is left alone, so the
  // caller has to initialize it.
  if (i < 0 || i >= NumStamps()) {
    return 0;
  }
  const TRILO_STRACE_TIMESTAMP_INFO* r = Stamp(i);
  const double g = r->InstIndex;
  const double cg = static_cast<double>(r->Cycles);
  if (std::fabs(g - x) < kExact) {
    if (pIsInterpolated) *pIsInterpolated = false;
    return cg;
  }
  if (pIsInterpolated) *pIsInterpolated = true;
  if (i + 1 < NumStamps()) {
    const TRILO_STRACE_TIMESTAMP_INFO* Next = Stamp(i + 1);
    const double h = Next->InstIndex;
    // Guards the division below against two records with the same index.
    if (g >= h) {
      return cg;
    }
    // Each end is weighted by the distance to the other. Between 1000 cycles at index 10 and 900
    // at index 20, index 13 gets (3 * 900 + 7 * 1000) / 10 = 970.
    return ((x - g) * static_cast<double>(Next->Cycles) + (h - x) * cg) / (h - g);
  }
  // Older than the last timestamp: counts down from it at the tail rate and stops at 0.
  const double v = cg - std::fabs(x - g) * ITRACE_Store.TailCyclesPerInst;
  return v < 0 ? 0 : v;
}

int ITRACE_GetTimestamp(double x, int Unit, double* pOut, U32* pFlags) {
  const double Count = static_cast<double>(ITRACE_GetNumPCs());
  if (pFlags) *pFlags = 0;
  if (x >= Count) {
    *pOut = 0;
    return -1;
  }
  switch (Unit) {
    // Counts from the oldest instruction: of 100, index 99 gives 0 and index 0 gives 99.
    case ITRACE_UNIT_INST_CNT: *pOut = Count - x - 1; break;
    case ITRACE_UNIT_CYCLES:
    // Time is returned in cycles here too; ITRACE_GetRelativeTimestamp does the conversion to
    // nanoseconds. Bit 0 of the flags tells that a timestamp record lies exactly at x.
    case ITRACE_UNIT_TIME: {
      bool IsInterpolated = true;
      *pOut = ITRACE_GetCyclesAtIndex(x, &IsInterpolated);
      if (pFlags && !IsInterpolated) *pFlags |= 1;
      break;
    }
    default: *pOut = x; break;
  }
  return 0;
}

int ITRACE_GetRelativeTimestamp(double x, int Unit, bool UseTimeRef, double* pOut, U32* pFlags) {
  const U64 Count = ITRACE_GetNumPCs();
  if (x < 0 || x >= static_cast<double>(Count)) {
    if (pFlags) *pFlags = 0;
    *pOut = 0;
    return -1;
  }
  double v = 0;
  ITRACE_GetTimestamp(x, Unit, &v, pFlags);
  if (UseTimeRef) {
    const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
    // References are in ascending order, so walking from the end finds the nearest one at or
    // before x. With references at 10 and 50, index 60 is measured from 50, index 30 from 10, and
    // index 5 stays absolute. Older positions come out negative: of 100 instructions, index 60
    // gives 39 - 49 = -10.
    for (U64 k = Refs.Count; k-- > 0;) {
      const I64 r = static_cast<I64>(Refs.paValues[k]);
      if (static_cast<double>(r) > x) {
        continue;
      }
      if (r >= 0 && static_cast<U64>(r) < Count) {
        switch (Unit) {
          case ITRACE_UNIT_INST_CNT: v -= static_cast<double>(Count - static_cast<U64>(r) - 1); break;
          case ITRACE_UNIT_CYCLES:
          case ITRACE_UNIT_TIME: v -= ITRACE_GetCyclesAtIndex(static_cast<double>(r), nullptr); break;
          default: v -= static_cast<double>(r); break;
        }
      }
      break;
    }
  }
  if (Unit == ITRACE_UNIT_TIME) {
    // Converted after the subtraction, since both values are in cycles until here. At 100 MHz, 50
    // cycles are 500 ns.
    v = v * 1e9 / static_cast<double>(ITRACE_Store.CoreClockHz);
  }
  *pOut = v;
  return 0;
}

// Reverses ITRACE_GetCyclesAtIndex, with a as the record that starts the stretch. The result can
// be fractional; -1 means that there is no such record or no usable tail rate.
double ITRACE_GetIndexAtCycles(double x, I64 a) {
  if (a < 0 || a >= NumStamps()) {
    return -1;
  }
  const TRILO_STRACE_TIMESTAMP_INFO* A = Stamp(a);
  const double ca = static_cast<double>(A->Cycles);
  if (std::fabs(x - ca) < kExact) {
    return A->InstIndex;
  }
  if (a == NumStamps() - 1) {
    const double Tail = ITRACE_Store.TailCyclesPerInst;
    if (Tail <= 0) {
      return -1;
    }
    // From a last record at index 90 with 120 cycles and a tail rate of 10, 70 cycles lead to
    // index 95. The result is capped at the oldest PC.
    const double v = A->InstIndex + (ca - x) / Tail;
    const double Last = static_cast<double>(ITRACE_GetNumPCs()) - 1;
    return v > Last ? Last : v;
  }
  const TRILO_STRACE_TIMESTAMP_INFO* B = Stamp(a + 1);
  const double cb = static_cast<double>(B->Cycles);
  if (std::fabs(x - cb) < kExact) {
    return B->InstIndex;
  }
  // Between 1000 cycles at index 10 and 900 at index 20, 970 cycles give (30 * 20 + 70 * 10) / 100
  // = 13. A value above the first record's cycles follows the same line and can give a negative
  // index.
  return ((ca - x) * B->InstIndex + (x - cb) * A->InstIndex) / std::fabs(cb - ca);
}

double ITRACE_TimeToIndex(double v, int Unit) {
  double Cycles = 0;
  switch (Unit) {
    case ITRACE_UNIT_INST_CNT: return v;
    case ITRACE_UNIT_CYCLES: Cycles = v; break;
    case ITRACE_UNIT_TIME: Cycles = static_cast<double>(ITRACE_Store.CoreClockHz) * v / 1e9; break;
    default: return -1;
  }
  ITRACE_Store.Key.Cycles = ToU64(Cycles);
  I64 r = RECARR_BinarySearch(&ITRACE_Store.Timestamps, &ITRACE_Store.Key, CompareStampCycles);
  // More cycles than any record holds: the first stretch is used and extended towards newer
  // positions.
  if (r < 0) {
    r = 0;
  }
  return ITRACE_GetIndexAtCycles(Cycles, r);
}

// Converts a width, not a position, so it uses the average rate over the whole trace. At 2 cycles
// per instruction and 100 MHz, 1000 instructions are 2000 cycles or 20000 ns.
double ITRACE_ConvertInstSpan(double s, int Unit) {
  if (s == 0) {
    return 0;
  }
  switch (Unit) {
    case ITRACE_UNIT_INST_CNT: return s;
    case ITRACE_UNIT_CYCLES: return ITRACE_Store.AvgCyclesPerInst * s;
    case ITRACE_UNIT_TIME:
      return (1e9 / static_cast<double>(ITRACE_Store.CoreClockHz)) * (ITRACE_Store.AvgCyclesPerInst * s);
    default: return 0;
  }
}

bool ITRACE_IsTimeReference(I64 Idx) {
  if (Idx < 0 || static_cast<U64>(Idx) >= ITRACE_GetNumPCs()) {
    return false;
  }
  const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  for (U64 k = 0; k < Refs.Count; k++) {
    if (Refs.paValues[k] == static_cast<U64>(Idx)) {
      return true;
    }
  }
  return false;
}

// Returns whether the index is a reference afterwards, so an index out of range or a failed
// insertion gives false as well. Removal comes before the range check, so a reference beyond the
// current trace can still be taken away.
bool ITRACE_ToggleTimeReference(I64 Idx) {
  SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  for (U64 k = 0; k < Refs.Count; k++) {
    if (Refs.paValues[k] == static_cast<U64>(Idx)) {
      SORTARR_RemoveAt(&Refs, k);
      return false;
    }
  }
  if (Idx < 0 || static_cast<U64>(Idx) >= ITRACE_GetNumPCs()) {
    return false;
  }
  const U64 v = static_cast<U64>(Idx);
  // The sorted insertion keeps the ascending order on which the backward walk in
  // ITRACE_GetRelativeTimestamp relies.
  return SORTARR_InsertSorted(&Refs, &v) == 0;
}

void ITRACE_ClearTimeReferences() { ITRACE_Store.TimeRefs.Count = 0; }

// Writes tag, length, PCs and timestamps, the order in which ITRACE_Load reads them. Rates and
// time references are not saved.
int ITRACE_Save(CSTREAM_HANDLE hFile) {
  SetUpArrays();
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return -1;
  }
  // The length is the byte count of what follows it: both arrays as saved.
  const U64 Length = SavedArrayBytes(ITRACE_Store.PCs) + SavedArrayBytes(ITRACE_Store.Timestamps);
  if (WriteU64(Slot, kTraceTag) != 0 || WriteU64(Slot, Length) != 0) {
    return -1;
  }
  if (RECARR_Save(&ITRACE_Store.PCs, hFile) != 0) {
    SNAPSHOT_SetLastError("error saving instruction trace data");
    return -1;
  }
  if (RECARR_Save(&ITRACE_Store.Timestamps, hFile) != 0) {
    SNAPSHOT_SetLastError("error saving timestamp data");
    return -1;
  }
  return 0;
}

int ITRACE_Load(CSTREAM_HANDLE hFile) {
  const int Tag = CSTREAM_CheckTag(hFile, kTraceTag);
  // A tag that does not match returns its code with the current trace untouched.
  if (Tag != 0) {
    return Tag;
  }
  U8 aLength[8];
  if (CSTREAM_Read(hFile, aLength, sizeof(aLength)) != 0) {
    return -1;
  }
  // From here on the previous trace is gone, even when loading fails.
  ITRACE_Clear();
  // Of a longer trace the newest instructions up to the maximum are kept, with their timestamps.
  const U64 Max = ITRACE_Store.MaxInstCnt;
  U64 NumInFile = 0;
  // The record lengths are checked after loading because the elements are later read as U64 and
  // timestamp structures, and another size would misplace each field.
  const bool Ok = RECARR_Load(&ITRACE_Store.PCs, hFile, Max, &NumInFile) == 0 &&
                  ITRACE_Store.PCs.RecordLength == sizeof(U64) && RECARR_Load(&ITRACE_Store.Timestamps, hFile, Max) == 0 &&
                  ITRACE_Store.Timestamps.RecordLength == sizeof(TRILO_STRACE_TIMESTAMP_INFO);
  if (!Ok) {
    SNAPSHOT_SetLastError("error loading instruction trace data");
    return -1;
  }
  // Drops timestamps of instructions that were cut off. Indexes ascend, so checking from the end
  // is enough: with 1000 PCs kept, records at index 1000 and beyond go.
  while (NumStamps() > 0 && Stamp(NumStamps() - 1)->InstIndex >= static_cast<U64>(ITRACE_Store.PCs.Count)) {
    --ITRACE_Store.Timestamps.Count;
  }
  if (NumInFile > Max) {
    char ac[MSG_TEXT_SIZE];
    std::snprintf(ac, sizeof(ac), "The snapshot's instruction trace holds %llu instructions: the newest %llu are loaded",
                  static_cast<unsigned long long>(NumInFile), static_cast<unsigned long long>(Max));
    Report(1, ac);
  }
  ITRACE_UpdateRates();
  return 0;
}
