#pragma once
// Plain containers of the recorders and indexes: the chunked record array
// (fixed-length records in equal chunks, nearest-record search, save and load
// inside a compressed stream file), the sorted U64 array and two arrays of
// pointers. The caller owns the record; the functions own the memory they
// allocate for it (release it with the matching Free function).

#include "base/CompressedStreamFile.h"
#include "base/Types.h"

// Record comparators take (key, element) and return 0 when equal, -1 when
// the key is smaller, and 1 when the key is greater, in which case they first
// store the element's address in their candidate slot. After a binary search
// the slot holds the nearest element below the key.
typedef int (*RECORD_COMPARE)(const void* pKey, const void* pElement);

int RECARR_CompareI64(const void* pKey, const void* pElement);
int RECARR_CompareDouble(const void* pKey, const void* pElement);  // NaN counts as greater
int RECARR_CompareU32(const void* pKey, const void* pElement);
int RECARR_CompareU64(const void* pKey, const void* pElement);
// The candidate slots of the comparators above (per thread).
const void** RECARR_CandidateI64();
const void** RECARR_CandidateDouble();
const void** RECARR_CandidateU32();
const void** RECARR_CandidateU64();

constexpr U64 RECARR_TAG = 0xfa347236356debaaull;

// A zeroed record with ChunkSize, RecordLength, pfCompare and ppCandidate set
// is an empty array.
struct ChunkedRecordArray {
  U8** paChunks;
  U64 Capacity;  // records
  I64 Count;
  U32 NumChunks;
  U32 ChunkSize;     // bytes
  U32 RecordLength;  // bytes
  RECORD_COMPARE pfCompare;
  const void** ppCandidate;
};

int RECARR_AddChunks(ChunkedRecordArray* pArray, U32 n);
void RECARR_Free(ChunkedRecordArray* pArray);
int RECARR_Append(ChunkedRecordArray* pArray, const void* pRecord);
int RECARR_AppendU64(ChunkedRecordArray* pArray, U64 Value);
int RECARR_AppendMany(ChunkedRecordArray* pArray, U64 n, const void* paRecords);
void* RECARR_GetAt(const ChunkedRecordArray* pArray, I64 i);
U64 RECARR_GetU64At(const ChunkedRecordArray* pArray, I64 i);
int RECARR_RemoveAt(ChunkedRecordArray* pArray, I64 i);
U64 RECARR_ReadRun(const ChunkedRecordArray* pArray, U64 First, U64 n, void* pBuffer);
I64 RECARR_BinarySearch(const ChunkedRecordArray* pArray, const void* pKey, RECORD_COMPARE pfCompare);
// Saved as: tag, section length (12 + count x record length), count, record
// length, records; all little-endian.
int RECARR_Save(const ChunkedRecordArray* pArray, CSTREAM_HANDLE hFile);
// 0, -1, or -2 when the next 8 bytes are not the tag (nothing consumed). At most
// MaxCount records are kept, the first ones; the file's further records are read past.
// pNumInFile, when given, receives the file's count of records.
int RECARR_Load(ChunkedRecordArray* pArray, CSTREAM_HANDLE hFile, U64 MaxCount = ~0ull, U64* pNumInFile = nullptr);

// Progress of the saves and loads: called with the bytes of the records
// moved. The snapshot files register theirs; none by default.
typedef int (*RECARR_PROGRESS_FUNC)(U64 NumBytes);
void RECARR_SetProgressFunc(RECARR_PROGRESS_FUNC pfProgress);

struct SORTED_U64_ARRAY {
  U64* paValues;
  U64 Capacity;
  U64 Count;
};

int SORTARR_SetCapacity(SORTED_U64_ARRAY* pArray, U64 n);
int SORTARR_AppendN(SORTED_U64_ARRAY* pArray, U64 n, const U64* paValues);
int SORTARR_InsertSorted(SORTED_U64_ARRAY* pArray, const U64* pValue);
U64 SORTARR_RemoveAt(SORTED_U64_ARRAY* pArray, U64 i);
void SORTARR_Free(SORTED_U64_ARRAY* pArray);

struct PTR_STACK {
  void** paItems;
  U64 Capacity;
  U64 Top;
};

// With a comparator the owner keeps the items in the comparator's order.
struct PTR_LIST {
  void** paItems;
  U64 Capacity;
  U64 Count;
  RECORD_COMPARE pfCompare;
  const void** ppCandidate;
};

int SORTARR_GrowPointers(PTR_STACK* pStack, U64 n);
int SORTARR_GrowPointers(PTR_LIST* pList, U64 n);
void SORTARR_PushPointer(PTR_STACK* pStack, void* p);
void* SORTARR_RemovePointerAt(PTR_STACK* pStack, I64 i);
I64 SORTARR_FindPointer(const PTR_LIST* pList, const void* pKey);
int SORTARR_PrependPointers(PTR_LIST* pList, U64 n, void* const* paPointers);
void SORTARR_FreePointers(PTR_STACK* pStack);
void SORTARR_FreePointers(PTR_LIST* pList);
