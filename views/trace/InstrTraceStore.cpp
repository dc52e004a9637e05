#include "views/trace/InstrTraceStore.h"

#include "project/SnapshotFile.h"

ITRACE_STORE ITRACE_Store{};

namespace {

constexpr U64 kTraceTag = SNAPSHOT_TAG_TRACE;

void SetUpArray(ChunkedRecordArray& a, U32 RecordLength, RECORD_COMPARE pfCompare, const void** ppCandidate) {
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
  SetUpArray(ITRACE_Store.Timestamps, sizeof(TRILO_STRACE_TIMESTAMP_INFO), RECARR_CompareU64, RECARR_CandidateU64());
}

int WriteU64(int Slot, U64 Value) {
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    a[i] = static_cast<U8>(Value >> (8 * i));
  }
  return CSTREAM_WriteChunk(Slot, a, sizeof(a));
}

}  // namespace

void ITRACE_Init(U64 MaxInstCnt, U64 CoreClockHz) {
  SetUpArrays();
  ITRACE_Store.MaxInstCnt = MaxInstCnt;
  ITRACE_Store.CoreClockHz = CoreClockHz == 0 ? 1 : CoreClockHz;
  ITRACE_Clear();
}

void ITRACE_Clear() {
  SetUpArrays();
  RECARR_Free(&ITRACE_Store.PCs);
  RECARR_Free(&ITRACE_Store.Timestamps);
}

U64 ITRACE_GetNumPCs() { return ITRACE_Store.PCs.Count > 0 ? static_cast<U64>(ITRACE_Store.PCs.Count) : 0; }

U64 ITRACE_GetNumTimestamps() {
  return ITRACE_Store.Timestamps.Count > 0 ? static_cast<U64>(ITRACE_Store.Timestamps.Count) : 0;
}

int ITRACE_Save(CSTREAM_HANDLE hFile) {
  SetUpArrays();
  const int Slot = CSTREAM_GetSlot(hFile);
  if (Slot < 0) {
    return -1;
  }
  const U64 Length = 4 * (ITRACE_GetNumPCs() + ITRACE_GetNumTimestamps()) + 24;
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
  if (Tag != 0) {
    return Tag;
  }
  U8 aLength[8];
  if (CSTREAM_Read(hFile, aLength, sizeof(aLength)) != 0) {
    return -1;
  }
  ITRACE_Clear();
  if (RECARR_Load(&ITRACE_Store.PCs, hFile) != 0 || RECARR_Load(&ITRACE_Store.Timestamps, hFile) != 0) {
    SNAPSHOT_SetLastError("error loading instruction trace data");
    return -1;
  }
  return 0;
}
