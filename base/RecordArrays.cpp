/*
 * Implements growable containers over malloc-family memory: fixed-length records in equal chunks,
 * a sorted array of 64-bit values, and a stack and a list of pointers. Chunks stay where they are
 * when the record array grows, since only the table of chunk pointers is reallocated; the other
 * containers are single blocks that may move. The searches share a protocol with the comparators,
 * which leave the last element found below the key in a per-thread slot that the search reads when
 * nothing is equal. Saving and loading pass records to the stream in runs that stay inside one
 * chunk.
 */
#include "base/RecordArrays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

thread_local const void* t_pCandidateI64 = nullptr;
thread_local const void* t_pCandidateDouble = nullptr;
thread_local const void* t_pCandidateU32 = nullptr;
thread_local const void* t_pCandidateU64 = nullptr;
// Unlike the candidate slots, this is one pointer for the whole process, so saves and loads on
// every thread report to the same function.
RECARR_PROGRESS_FUNC g_pfProgress = nullptr;

// Compares only the first sizeof(T) bytes, so a record must begin with its key and be at least
// that long. The bytes are copied out because a record may lie at an address not aligned for T. A
// NaN key counts as greater than every element, which makes RECARR_BinarySearch end at the last
// record.
template <typename T>
int CompareFirstField(const void* pKey, const void* pElement, const void*& pCandidate) {
  T Key;
  T Value;
  std::memcpy(&Key, pKey, sizeof(T));
  std::memcpy(&Value, pElement, sizeof(T));
  if (Key < Value) {
    return -1;
  }
  if (Key == Value) {
    return 0;
  }
  pCandidate = pElement;  // greater, or not ordered (NaN)
  return 1;
}

// Records never span chunks: with 100-byte chunks and 24-byte records, 4 fit and the last 4 bytes
// stay unused. 0 means that no record fits, and Reserve and RECARR_AddChunks refuse such an array.
U64 RecordsPerChunk(const ChunkedRecordArray* p) { return p->RecordLength ? p->ChunkSize / p->RecordLength : 0; }

// With 4 records per chunk, record 9 is in chunk 2 at slot 1. Nothing is checked here: the chunk
// must exist and the records per chunk must not be 0.
U8* RecordSlot(const ChunkedRecordArray* p, U64 i) {
  const U64 Rpc = RecordsPerChunk(p);
  return p->paChunks[i / Rpc] + (i % Rpc) * p->RecordLength;
}

// Makes room for n more records.
int Reserve(ChunkedRecordArray* p, U64 n) {
  const U64 Rpc = RecordsPerChunk(p);
  if (Rpc == 0) {
    return -1;
  }
  const U64 Want = (U64)p->Count + n;
  if (Want <= p->Capacity) {
    return 0;
  }
  // Rounds up: 9 wanted records at 4 per chunk give (9 + 3) / 4 = 3 chunks. As more is wanted than
  // the capacity, the result exceeds NumChunks and the subtraction below can not wrap.
  const U64 Chunks = (Want + Rpc - 1) / Rpc;
  if (Chunks > 0xFFFFFFFFull) {
    return -1;
  }
  return RECARR_AddChunks(p, (U32)(Chunks - p->NumChunks));
}

void ReportProgress(U64 NumBytes) {
  if (g_pfProgress) {
    g_pfProgress(NumBytes);
  }
}

}  // namespace

int RECARR_CompareI64(const void* pKey, const void* pElement) {
  return CompareFirstField<I64>(pKey, pElement, t_pCandidateI64);
}
int RECARR_CompareDouble(const void* pKey, const void* pElement) {
  return CompareFirstField<double>(pKey, pElement, t_pCandidateDouble);
}
int RECARR_CompareU32(const void* pKey, const void* pElement) {
  return CompareFirstField<U32>(pKey, pElement, t_pCandidateU32);
}
int RECARR_CompareU64(const void* pKey, const void* pElement) {
  return CompareFirstField<U64>(pKey, pElement, t_pCandidateU64);
}
// The address is that of the calling thread's slot. An array's ppCandidate therefore matches its
// comparator only for searches on the thread that fetched the address.
const void** RECARR_CandidateI64() { return &t_pCandidateI64; }
const void** RECARR_CandidateDouble() { return &t_pCandidateDouble; }
const void** RECARR_CandidateU32() { return &t_pCandidateU32; }
const void** RECARR_CandidateU64() { return &t_pCandidateU64; }

void RECARR_SetProgressFunc(RECARR_PROGRESS_FUNC pfProgress) { g_pfProgress = pfProgress; }

int RECARR_AddChunks(ChunkedRecordArray* pArray, U32 n) {
  if (!pArray || pArray->RecordLength == 0 || RecordsPerChunk(pArray) == 0) {
    return -1;
  }
  if (n == 0) {
    return 0;
  }
  const U64 NewCount = (U64)pArray->NumChunks + n;
  if (NewCount > 0xFFFFFFFFull) {
    return -1;
  }
  U8** paNew = static_cast<U8**>(std::realloc(pArray->paChunks, NewCount * sizeof(U8*)));
  if (!paNew) {
    return -1;  // the array keeps its chunks and records
  }
  // Stored at once, because realloc may have released the old table. The new entries hold no valid
  // pointers until the loop fills them.
  pArray->paChunks = paNew;
  for (U32 i = 0; i < n; i++) {
    U8* pChunk = static_cast<U8*>(std::calloc(1, pArray->ChunkSize));
    if (!pChunk) {
      return -1;
    }
    // Count and capacity advance with each chunk, so after a failed allocation the chunks already
    // obtained stay usable and RECARR_Free releases them.
    pArray->paChunks[pArray->NumChunks++] = pChunk;
    pArray->Capacity = RecordsPerChunk(pArray) * pArray->NumChunks;
  }
  return 0;
}

// Chunk size, record length and comparator survive, so the array can be filled again; RECARR_Load
// relies on this.
void RECARR_Free(ChunkedRecordArray* pArray) {
  if (!pArray) {
    return;
  }
  for (U32 i = 0; i < pArray->NumChunks; i++) {
    std::free(pArray->paChunks[i]);
  }
  std::free(pArray->paChunks);
  pArray->paChunks = nullptr;
  pArray->NumChunks = 0;
  pArray->Capacity = 0;
  pArray->Count = 0;
}

int RECARR_AppendMany(ChunkedRecordArray* pArray, U64 n, const void* paRecords) {
  // All the room is obtained before anything is copied, so a failure leaves the records and Count
  // as they were.
  if (!pArray || (!paRecords && n > 0) || Reserve(pArray, n) != 0) {
    return -1;
  }
  const U64 Rpc = RecordsPerChunk(pArray);
  const U8* pSrc = static_cast<const U8*>(paRecords);
  U64 Left = n;
  U64 i = (U64)pArray->Count;
  while (Left > 0) {
    // Each run ends at a chunk border. With 4 records per chunk, 3 present and 6 to append, the
    // runs are 1, 4 and 1.
    const U64 Run = std::min(Left, Rpc - i % Rpc);
    std::memcpy(RecordSlot(pArray, i), pSrc, Run * pArray->RecordLength);
    pSrc += Run * pArray->RecordLength;
    i += Run;
    Left -= Run;
  }
  pArray->Count += (I64)n;
  return 0;
}

int RECARR_Append(ChunkedRecordArray* pArray, const void* pRecord) {
  return RECARR_AppendMany(pArray, 1, pRecord);
}

int RECARR_AppendU64(ChunkedRecordArray* pArray, U64 Value) {
  // The buffer below has 8 bytes, so longer records would be copied from beyond it.
  if (!pArray || pArray->RecordLength > 8) {
    return -1;
  }
  U8 a[8];
  for (int i = 0; i < 8; i++) {
    // The low byte goes first, so a shorter record keeps the low part of the value: a 4-byte
    // record drops the upper 32 bits.
    a[i] = (U8)(Value >> (8 * i));
  }
  return RECARR_AppendMany(pArray, 1, a);
}

void* RECARR_GetAt(const ChunkedRecordArray* pArray, I64 i) {
  if (!pArray || i < 0 || i >= pArray->Count) {
    return nullptr;
  }
  return RecordSlot(pArray, (U64)i);
}

// Records shorter than 8 bytes are padded with zeros, and longer ones give their first 8 bytes. A
// result of 0 can mean a stored 0 as well as an index out of range.
U64 RECARR_GetU64At(const ChunkedRecordArray* pArray, I64 i) {
  const U8* p = static_cast<const U8*>(RECARR_GetAt(pArray, i));
  if (!p) {
    return 0;
  }
  U64 v = 0;
  std::memcpy(&v, p, std::min<U32>(8, pArray->RecordLength));
  return v;
}

int RECARR_RemoveAt(ChunkedRecordArray* pArray, I64 i) {
  if (!pArray || i < 0 || i >= pArray->Count) {
    return -1;
  }
  // Closes the gap one record at a time, because neighbours can lie in different chunks. The order
  // is kept, and the cost grows with the number of records after i.
  for (I64 k = i; k + 1 < pArray->Count; k++) {
    std::memcpy(RecordSlot(pArray, (U64)k), RecordSlot(pArray, (U64)k + 1), pArray->RecordLength);
  }
  // The vacated slot is zeroed, as slots from a new chunk are; the chunk itself stays allocated.
  std::memset(RecordSlot(pArray, (U64)pArray->Count - 1), 0, pArray->RecordLength);
  pArray->Count--;
  return 0;
}

U64 RECARR_ReadRun(const ChunkedRecordArray* pArray, U64 First, U64 n, void* pBuffer) {
  if (!pArray || !pBuffer || n == 0) {
    return 0;
  }
  const U64 Rpc = RecordsPerChunk(pArray);
  // The limit is the allocated chunks, not Count, so a caller that wants only stored records must
  // bound n itself. The sum is tested for wrap-around first, and a run that reaches too far copies
  // nothing.
  if (Rpc == 0 || First + n < First || First / Rpc >= pArray->NumChunks || (First + n - 1) / Rpc >= pArray->NumChunks) {
    return 0;
  }
  U8* pDst = static_cast<U8*>(pBuffer);
  U64 Bytes = 0;
  for (U64 i = First, Left = n; Left > 0;) {
    const U64 Run = std::min(Left, Rpc - i % Rpc);
    std::memcpy(pDst + Bytes, RecordSlot(pArray, i), Run * pArray->RecordLength);
    Bytes += Run * pArray->RecordLength;
    i += Run;
    Left -= Run;
  }
  return Bytes / pArray->RecordLength;
}

// Expects ascending records and returns the index of an equal record, else of the nearest one
// below the key, else -1. pfCompare must be the comparator that writes to the array's ppCandidate
// slot.
I64 RECARR_BinarySearch(const ChunkedRecordArray* pArray, const void* pKey, RECORD_COMPARE pfCompare) {
  if (!pArray || !pfCompare || !pArray->ppCandidate || pArray->NumChunks == 0 || pArray->Count <= 0 || !pKey) {
    return -1;
  }
  const U64 Rpc = RecordsPerChunk(pArray);
  const U64 Count = (U64)pArray->Count;
  const U64 LastChunk = (Count - 1) / Rpc;  // the last chunk that holds records
  // The chunk whose first record is the last one not above the key; the last
  // chunk also when the key is below every record.
  U64 Chunk = 0;
  // The walk is linear over the chunks and looks only at their first records; the halving search
  // then runs within one chunk.
  while (Chunk < LastChunk) {
    const bool NotBelowThis = pfCompare(pKey, pArray->paChunks[Chunk]) >= 0;
    const bool BelowNext = pfCompare(pKey, pArray->paChunks[Chunk + 1]) < 0;
    if (NotBelowThis && BelowNext) {
      break;
    }
    Chunk++;
  }
  *pArray->ppCandidate = nullptr;
  // The slot was cleared just before, since the comparisons of the chunk walk also write to it and
  // would leave a record of another chunk there.
  const U8* pBase = pArray->paChunks[Chunk];
  const U64 n = Chunk == LastChunk ? Count - Chunk * Rpc : Rpc;
  const U8* pFound = nullptr;
  I64 Lo = 0;
  I64 Hi = (I64)n - 1;
  while (Lo <= Hi) {
    const I64 Mid = Lo + (Hi - Lo) / 2;
    const U8* pMid = pBase + (U64)Mid * pArray->RecordLength;
    const int c = pfCompare(pKey, pMid);
    if (c == 0) {
      pFound = pMid;
      break;
    }
    if (c < 0) {
      Hi = Mid - 1;
    } else {
      Lo = Mid + 1;
    }
  }
  // Without an equal record the slot holds the last one passed on the way up. For 10, 20, 30 and
  // key 25, 20 is stored, then 30 compares as above the key, and the index of 20 is returned.
  if (!pFound) {
    pFound = static_cast<const U8*>(*pArray->ppCandidate);
  }
  // A key below every record never compares as greater, so the slot is still null here and the
  // result is -1.
  if (!pFound || pFound < pBase || pFound >= pBase + n * pArray->RecordLength) {
    return -1;
  }
  I64 Index = (I64)(Chunk * Rpc + (U64)(pFound - pBase) / pArray->RecordLength);
  Index = std::clamp<I64>(Index, 0, pArray->Count - 1);
  // Steps on by one when the next record also equals the key: for 5, 7, 7 and key 7 the search
  // hits index 1 and returns 2. It is a single step, so in longer runs of equals the result need
  // not be the last.
  if (Index < pArray->Count - 1 && pfCompare(RecordSlot(pArray, (U64)Index + 1), pKey) == 0) {
    Index++;
  }
  return Index;
}

int RECARR_Save(const ChunkedRecordArray* pArray, CSTREAM_HANDLE hFile) {
  const int Slot = CSTREAM_GetSlot(hFile);
  if (!pArray || Slot < 0 || pArray->Count < 0) {
    return -1;
  }
  const U64 Count = (U64)pArray->Count;
  const U32 Len = pArray->RecordLength;
  U8 aHead[28];
  // The 12 covers the 8-byte count and the 4-byte record length: 3 records of 16 bytes give 60.
  // The tag and this field itself are not counted.
  const U64 SectionLength = 12 + Count * Len;
  for (int i = 0; i < 8; i++) {
    aHead[i] = (U8)(RECARR_TAG >> (8 * i));
    aHead[8 + i] = (U8)(SectionLength >> (8 * i));
    aHead[16 + i] = (U8)(Count >> (8 * i));
  }
  for (int i = 0; i < 4; i++) {
    aHead[24 + i] = (U8)(Len >> (8 * i));
  }
  if (CSTREAM_Write(Slot, aHead, sizeof(aHead)) != 0) {
    return -1;
  }
  // The records go out in runs within a chunk.
  const U64 Rpc = RecordsPerChunk(pArray);
  for (U64 i = 0; i < Count;) {
    // A run never exceeds one chunk, whose size is a U32, so the cast of its byte length loses
    // nothing.
    const U64 Run = std::min(Count - i, Rpc - i % Rpc);
    if (CSTREAM_Write(Slot, RecordSlot(pArray, i), (U32)(Run * Len)) != 0) {
      return -1;
    }
    ReportProgress(Run * Len);
    i += Run;
  }
  return 0;
}

int RECARR_Load(ChunkedRecordArray* pArray, CSTREAM_HANDLE hFile, U64 MaxCount, U64* pNumInFile) {
  if (!pArray) {
    return -1;
  }
  const int Tag = CSTREAM_CheckTag(hFile, RECARR_TAG);
  // Passes on the result of the tag check with the array untouched, so a caller can tell an absent
  // section from a failed read.
  if (Tag != 0) {
    return Tag;
  }
  U8 aHead[20];
  if (CSTREAM_Read(hFile, aHead, sizeof(aHead)) != 0) {
    return -1;
  }
  U64 Count = 0;
  U32 Len = 0;
  for (int i = 0; i < 8; i++) {
    Count |= (U64)aHead[8 + i] << (8 * i);  // aHead[0..7] is the section length
  }
  for (int i = 0; i < 4; i++) {
    Len |= (U32)aHead[16 + i] << (8 * i);
  }
  // Checked before the old records are released, so a section with another record length leaves
  // the array's contents in place.
  if (Len != pArray->RecordLength || Len == 0 || RecordsPerChunk(pArray) == 0) {
    return -1;
  }
  if (pNumInFile) {
    *pNumInFile = Count;
  }
  RECARR_Free(pArray);
  // Records are read a chunk piece at a time, so a damaged count can not
  // make the array allocate more than the stream really holds.
  const U64 Rpc = RecordsPerChunk(pArray);
  // Keeps the byte length of a read within I32: 16-byte records are read at most 67108864 at a
  // time, which is 1 GiB. The lower bound of 1 keeps the loop moving for huge records.
  const U64 MaxRun = std::max<U64>(1, (1u << 30) / Len);
  const U64 Kept = std::min(Count, MaxCount);
  while ((U64)pArray->Count < Kept) {
    if (Reserve(pArray, 1) != 0) {
      return -1;
    }
    const U64 i = (U64)pArray->Count;
    const U64 Run = std::min({Kept - i, Rpc - i % Rpc, MaxRun});
    if (CSTREAM_Read(hFile, RecordSlot(pArray, i), (I32)(Run * Len)) != 0) {
      return -1;
    }
    // Count grows only after a complete read, so after a failure the array holds just the runs
    // that arrived whole.
    pArray->Count += (I64)Run;
    ReportProgress(Run * Len);
  }
  if (Kept < Count) {
    // The surplus records are read and dropped so that the stream stands behind the section
    // afterwards. The buffer holds at least one record; with 24-byte records it takes 2730 per
    // read.
    std::vector<U8> Scrap(std::max<size_t>(Len, 1u << 16));
    const U64 ScrapRecords = Scrap.size() / Len;
    for (U64 Rest = Count - Kept; Rest > 0;) {
      const U64 Run = std::min(Rest, ScrapRecords);
      if (CSTREAM_Read(hFile, Scrap.data(), (I32)(Run * Len)) != 0) {
        return -1;
      }
      Rest -= Run;
      ReportProgress(Run * Len);
    }
  }
  return 0;
}

// --- Sorted U64 array ---------------------------------------------------------

int SORTARR_SetCapacity(SORTED_U64_ARRAY* pArray, U64 n) {
  if (!pArray) {
    return -1;
  }
  // Freed explicitly, because what realloc does with size 0 depends on the implementation.
  if (n == 0) {
    SORTARR_Free(pArray);
    return 0;
  }
  if (n > ~0ull / sizeof(U64)) {
    return -1;
  }
  U64* p = static_cast<U64*>(std::realloc(pArray->paValues, n * sizeof(U64)));
  if (!p) {
    return -1;
  }
  if (n > pArray->Capacity) {
    std::memset(p + pArray->Capacity, 0, (n - pArray->Capacity) * sizeof(U64));
  }
  pArray->paValues = p;
  pArray->Capacity = n;
  // Shrinking below Count cuts off the values at the end, which are the largest in a sorted array.
  pArray->Count = std::min(pArray->Count, n);
  return 0;
}

// Does not sort: the caller must pass ascending values, none below the present last one, or the
// search in SORTARR_InsertSorted fails to find the right place.
int SORTARR_AppendN(SORTED_U64_ARRAY* pArray, U64 n, const U64* paValues) {
  if (!pArray || (n > 0 && !paValues)) {
    return -1;
  }
  if (pArray->Count + n > pArray->Capacity) {
    SORTARR_SetCapacity(pArray, pArray->Count + n);
  }
  // This second test stands in for the result of the growth, which leaves the capacity unchanged
  // when it fails.
  if (pArray->Count + n > pArray->Capacity) {
    return -1;
  }
  if (n > 0) {
    std::memcpy(pArray->paValues + pArray->Count, paValues, n * sizeof(U64));
  }
  pArray->Count += n;
  return 0;
}

int SORTARR_InsertSorted(SORTED_U64_ARRAY* pArray, const U64* pValue) {
  if (!pArray || !pValue) {
    return -1;
  }
  if (pArray->Count == pArray->Capacity && SORTARR_SetCapacity(pArray, pArray->Capacity + 1) != 0) {
    return -1;
  }
  U64* pEnd = pArray->paValues + pArray->Count;
  // Equal values stay, and the new one goes behind them: inserting 7 into 5, 7, 7, 9 puts it at
  // index 3.
  U64* pAt = std::upper_bound(pArray->paValues, pEnd, *pValue);
  std::memmove(pAt + 1, pAt, (size_t)(pEnd - pAt) * sizeof(U64));
  *pAt = *pValue;
  pArray->Count++;
  return 0;
}

U64 SORTARR_RemoveAt(SORTED_U64_ARRAY* pArray, U64 i) {
  if (!pArray || i >= pArray->Count) {
    return 0;
  }
  const U64 Value = pArray->paValues[i];
  const U64 OldCount = pArray->Count;
  std::memmove(pArray->paValues + i, pArray->paValues + i + 1, (OldCount - i - 1) * sizeof(U64));
  pArray->paValues[OldCount - 1] = 0;
  pArray->Count--;
  // Halving only at a quarter full leaves room on both sides: at capacity 16, going from 5 values
  // to 4 shrinks to 8, so the next insertion needs no growth. Removing the last value keeps the
  // block.
  if (OldCount > 1 && pArray->Count == pArray->Capacity / 4) {
    SORTARR_SetCapacity(pArray, pArray->Capacity / 2);
  }
  return Value;
}

void SORTARR_Free(SORTED_U64_ARRAY* pArray) {
  if (!pArray) {
    return;
  }
  std::free(pArray->paValues);
  pArray->paValues = nullptr;
  pArray->Capacity = 0;
  pArray->Count = 0;
}

// --- Pointer arrays -----------------------------------------------------------

namespace {

// Resizes the table for both pointer containers. Slots from Used on become null, so Used must be
// the number of items to keep and n may not be smaller, which the callers check.
int GrowItems(void*** ppaItems, U64* pCapacity, U64 Used, U64 n) {
  if (n > ~0ull / sizeof(void*)) {
    return -1;
  }
  if (n == 0) {
    std::free(*ppaItems);
    *ppaItems = nullptr;
    *pCapacity = 0;
    return 0;
  }
  void** p = static_cast<void**>(std::realloc(*ppaItems, n * sizeof(void*)));
  if (!p) {
    return -1;
  }
  for (U64 i = Used; i < n; i++) {
    p[i] = nullptr;
  }
  *ppaItems = p;
  *pCapacity = n;
  return 0;
}

}  // namespace

int SORTARR_GrowPointers(PTR_STACK* pStack, U64 n) {
  if (!pStack || n < pStack->Top) {
    return -1;
  }
  return GrowItems(&pStack->paItems, &pStack->Capacity, pStack->Top, n);
}

int SORTARR_GrowPointers(PTR_LIST* pList, U64 n) {
  if (!pList || n < pList->Count) {
    return -1;
  }
  return GrowItems(&pList->paItems, &pList->Capacity, pList->Count, n);
}

void SORTARR_PushPointer(PTR_STACK* pStack, void* p) {
  if (!pStack) {
    return;
  }
  // Doubling can not start from 0, so a new stack needs SORTARR_GrowPointers before its first
  // push. When there is no room, the pointer is not stored.
  if (pStack->Top == pStack->Capacity && pStack->Capacity > 0) {
    SORTARR_GrowPointers(pStack, pStack->Capacity * 2);
  }
  if (pStack->Top < pStack->Capacity) {
    pStack->paItems[pStack->Top++] = p;
  }
}

// Removing index Top - 1 is the pop; any other index closes the gap and keeps the order of the
// rest.
void* SORTARR_RemovePointerAt(PTR_STACK* pStack, I64 i) {
  if (!pStack || i < 0 || (U64)i >= pStack->Top) {
    return nullptr;
  }
  void* p = pStack->paItems[i];
  std::memmove(pStack->paItems + i, pStack->paItems + i + 1, (pStack->Top - (U64)i - 1) * sizeof(void*));
  pStack->paItems[--pStack->Top] = nullptr;
  return p;
}

I64 SORTARR_FindPointer(const PTR_LIST* pList, const void* pKey) {
  if (!pList || pList->Count == 0) {
    return -1;
  }
  // Without a comparator the key is the pointer value itself, searched for from the front in any
  // order.
  if (!pList->pfCompare || !pList->ppCandidate) {
    for (U64 i = 0; i < pList->Count; i++) {
      if (pList->paItems[i] == pKey) {
        return (I64)i;
      }
    }
    return -1;
  }
  *pList->ppCandidate = nullptr;
  I64 Lo = 0;
  I64 Hi = (I64)pList->Count - 1;
  while (Lo <= Hi) {
    const I64 Mid = Lo + (Hi - Lo) / 2;
    // The comparator receives the address of the list slot, not the stored pointer, so it has to
    // dereference once more to reach the item. This also lets the candidate become an index by
    // subtraction below.
    const int c = pList->pfCompare(pKey, &pList->paItems[Mid]);
    if (c == 0) {
      return Mid;
    }
    if (c < 0) {
      Hi = Mid - 1;
    } else {
      Lo = Mid + 1;
    }
  }
  const void* pCand = *pList->ppCandidate;
  const void* pFirst = pList->paItems;
  const void* pEnd = pList->paItems + pList->Count;
  // As in RECARR_BinarySearch, a miss yields the nearest item below the key. A caller that needs
  // an exact match must compare the item found.
  if (!pCand || pCand < pFirst || pCand >= pEnd) {
    return -1;
  }
  return static_cast<void* const*>(pCand) - pList->paItems;
}

int SORTARR_PrependPointers(PTR_LIST* pList, U64 n, void* const* paPointers) {
  if (!pList || (n > 0 && !paPointers)) {
    return -1;
  }
  if (pList->Count + n >= pList->Capacity) {
    // The new size is at least Count + n, hence never below the present capacity. With 4 items,
    // capacity 5 and one to add, it becomes 8.
    if (SORTARR_GrowPointers(pList, std::max(2 * pList->Count, pList->Count + n)) != 0) {
      return -1;
    }
  }
  if (pList->Count + n > pList->Capacity) {
    return -1;
  }
  // The regions overlap, so memmove is needed. The new pointers keep their order in front; nothing
  // is compared, so in an ordered list they must belong before the present first item.
  std::memmove(pList->paItems + n, pList->paItems, pList->Count * sizeof(void*));
  std::memcpy(pList->paItems, paPointers, n * sizeof(void*));
  pList->Count += n;
  return 0;
}

// Releases only the table; what the pointers refer to remains with its owner.
void SORTARR_FreePointers(PTR_STACK* pStack) {
  if (pStack) {
    GrowItems(&pStack->paItems, &pStack->Capacity, 0, 0);
    pStack->Top = 0;
  }
}

void SORTARR_FreePointers(PTR_LIST* pList) {
  if (pList) {
    GrowItems(&pList->paItems, &pList->Capacity, 0, 0);
    pList->Count = 0;
  }
}
