#pragma once
// Debug snapshot files (*.tsnap): one compressed stream holding a magic
// number, a text header and tagged sections of recorded data (instruction
// trace, execution counters, power and high-speed samples, the console and
// terminal logs) and of target data (memory regions and registers).
//
// The module is plain functions and knows no window, device or project: what
// it needs of the application comes through the host table that the
// application installs once at start-up, and the recorded-data stores hand in
// their own save and load functions. One save, load or header read runs at a
// time, on the GUI thread.

#include "base/CompressedStreamFile.h"
#include "base/Types.h"

constexpr U64 SNAPSHOT_MAGIC = 0xc6f2a1254abcdbcdull;
constexpr U64 SNAPSHOT_TAG_TRACE = 0xcb43cddd93231053ull;
constexpr U64 SNAPSHOT_TAG_COUNTERS = 0xcbc123cda32102abull;
constexpr U64 SNAPSHOT_TAG_POWER = 0xcfe6345abc34556cull;
constexpr U64 SNAPSHOT_TAG_HSS = 0xc4745abf29951334ull;
constexpr U64 SNAPSHOT_TAG_LOG = 0xcfbd1254cabc62adull;
constexpr U64 SNAPSHOT_TAG_TARGET_DATA = 0xcfabcd125462abcdull;

constexpr U32 SNAPSHOT_VERSION = 27005;
constexpr int SNAPSHOT_INFO_SIZE = 10000;  // buffer of SNAPSHOT_ReadFileInfo
constexpr int SNAPSHOT_FIELD_SIZE = 128;   // one header value
constexpr U32 SNAPSHOT_MAX_ITEMS = 100000;

// The parts that a save leaves out (the unchecked boxes of the snapshot dialog).
enum SNAPSHOT_DISABLE_SAVE : U32 {
  DISABLE_SAVE_TARGET_MEM = 0x01,
  DISABLE_SAVE_TARGET_REGS = 0x02,
  DISABLE_SAVE_TRACE = 0x04,
  DISABLE_SAVE_POWER_TRACE = 0x08,
  DISABLE_SAVE_HSS = 0x10,
  DISABLE_SAVE_TERMINAL = 0x20,
  DISABLE_SAVE_CONSOLE = 0x40,
};
constexpr U32 SNAPSHOT_DISABLE_SAVE_ALL = 0x7f;

enum SNAPSHOT_ITEM_FLAGS : U64 {
  SIF_MEMORY = 0x1,   // a region of target memory
  SIF_MMR = 0x2,      // a memory-mapped register
  SIF_CPU_REG = 0x4,  // a CPU register (address: its index)
  SIF_STORED = 0x8,   // kept in the snapshot data store only
};

// One target-data item, as it is stored ahead of its data.
struct SNAPSHOT_ITEM {
  U64 Flags;
  U64 Addr;
  U64 Size;
};

// Results of pfWriteItem besides 0 and -1 (which ends a load): the load goes
// on with the next item.
constexpr int SNAPSHOT_WRITE_REFUSED = -3;  // not in the target's present state
constexpr int SNAPSHOT_WRITE_FAILED = -4;   // refused as malformed, or failed on the device

typedef int (*SNAPSHOT_PROGRESS_FUNC)(U64 NumBytes);

// The host table, in table order.
struct SessionHostCallbacks {
  int (*pfReadItem)(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus, SNAPSHOT_PROGRESS_FUNC pfProgress);
  int (*pfWriteItem)(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_PROGRESS_FUNC pfProgress);
  U32 (*pfGetItems)(U32 MaxCnt, SNAPSHOT_ITEM* paItems);
  I32 (*pfSetProgress)(I32 Percent);
  I32 (*pfLogError)(const char* sText);
  void (*pfOnLoadDone)(int Result);
  void (*pfOnLoadStart)(int Unused);
  void (*pfOnSaveDone)(int Result);
  int (*pfOnSaveStart)(U32 DisableFlags);
  void (*pfSetConsoleText)(U32 NumBytes, const char* sText);
  U32 (*pfGetConsoleText)(U32 BufferSize, char* acBuffer);
  void (*pfSetTerminalText)(U32 NumBytes, const char* sText);
  U32 (*pfGetTerminalText)(U32 BufferSize, char* acBuffer);
  int (*pfGetDeviceName)(U32 BufferSize, char* acBuffer);
  int (*pfGetCPUName)(U32 BufferSize, char* acBuffer);
  int (*pfGetProbeName)(U32 BufferSize, char* acBuffer);
  int (*pfGetProgramFileName)(U32 BufferSize, char* acBuffer);
  int (*pfGetProjectFileName)(U32 BufferSize, char* acBuffer);
  int (*pfGetByteOrderText)(U32 BufferSize, char* acBuffer);
};

// The recorded-data stores' sections. A store that is not there leaves its
// entries null: its section is not written, and a file's section of it is
// passed over on load. Loads return 0, -1, or another value when their tag
// is not next (nothing consumed).
struct SNAPSHOT_STORE_FUNCS {
  // Instruction trace.
  int (*pfTraceSave)(CSTREAM_HANDLE hFile);
  int (*pfTraceLoad)(CSTREAM_HANDLE hFile);
  void (*pfTraceCounts)(U64* pNumPCs, U64* pNumTimestamps);
  // Execution counters: sets by registry position, a temporary set, merges.
  void* (*pfCounterGetSet)(int Pos);
  void* (*pfCounterCreateSet)();
  void (*pfCounterDeleteSet)(void* pSet);
  void (*pfCounterMergeSet)(void* pDest, void* pSrc);
  void (*pfCounterClear)(void* pSet);
  U64 (*pfCounterGetTotal)(void* pSet);
  void (*pfCounterSetTotal)(void* pSet, U64 Total);
  int (*pfCounterSaveAll)(void* pSet, CSTREAM_HANDLE hFile);
  int (*pfCounterLoadAll)(void* pSet, CSTREAM_HANDLE hFile);
  // Power samples.
  int (*pfPowerSave)(CSTREAM_HANDLE hFile);
  int (*pfPowerLoad)(CSTREAM_HANDLE hFile);
  U64 (*pfPowerNumSamples)();
  // High-speed samples: capacity, bytes written in total, sample size.
  int (*pfHssSave)(CSTREAM_HANDLE hFile);
  int (*pfHssLoad)(CSTREAM_HANDLE hFile);
  void (*pfHssSizes)(U64* pCapacity, U64* pNumWritten, U64* pSampleSize);
};

// Installation at start-up: a copy of the table and the version number.
void SNAPSHOT_SetHostCallbacks(const SessionHostCallbacks* pCallbacks, U32 Version);
void SNAPSHOT_SetStoreFuncs(const SNAPSHOT_STORE_FUNCS& Funcs);
const SNAPSHOT_STORE_FUNCS& SNAPSHOT_GetStoreFuncs();

// 0 saved; -1 failed (the text by SNAPSHOT_GetLastError). A failed save
// leaves the file that was there before unchanged.
int SNAPSHOT_Save(const char* sPath, U32 DisableFlags);
// 0 loaded; -1 failed.
int SNAPSHOT_Load(const char* sPath);
// The file of the save or load that runs, or of the last one (empty before the first);
// the host's callbacks name it.
const char* SNAPSHOT_GetFilePath();
// 0 and the file's header with its size line in acOut (SNAPSHOT_INFO_SIZE
// bytes); -1 and the header a save would write now.
int SNAPSHOT_ReadFileInfo(const char* sPath, char* acOut);
// Copies the last error text (at most 255 characters) into the message
// buffer; 0.
int SNAPSHOT_GetLastError();
const char* SNAPSHOT_GetMessageBuffer();
// Sets the last error text (the stores' failure texts).
void SNAPSHOT_SetLastError(const char* sText);
// The stores and the host report the bytes they moved; 0.
int SNAPSHOT_AddProgress(U64 NumBytes);
// The header of the present session, cut to Size - 1 characters; 0.
int SNAPSHOT_FormatHeader(int Size, char* acOut);
// The number of progress calls made to the host since the last save or load
// began (diagnostics and benchmarks).
U32 SNAPSHOT_GetNumProgressCalls();
