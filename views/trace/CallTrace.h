#pragma once
// The call-trace engine: rebuilds from a sequence of traced PCs which
// function ran at every position and at which call level (calls, returns,
// tail jumps, exception entries and exits), as per-level lists of call
// records, and where the RTOS switched tasks. The timeline feeds it PCs
// newest first and reads the records to draw them. Plain functions over
// global state; GUI thread only.
//
// Positions count forward in time from the oldest PC processed so far. A
// record's start and end are relative to its run; adding the run's base
// value makes them absolute, so earlier results stay valid while older PCs
// are processed.

#include <vector>

#include "base/RecordArrays.h"
#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "platform/coreplugins/CorePluginApi.h"

constexpr int CALLTRACE_NUM_LEVELS = 255;
constexpr U8 CALLTRACE_NO_LEVEL = 255;
constexpr U8 CALLTRACE_START_DEPTH = 127;
constexpr int CALLTRACE_MAX_SAVED_STATES = 10;
constexpr U32 CALLTRACE_MAX_SWITCH_ADDRS = 100;

struct CALLTRACE_FUNC {
  I32 SymIndex;  // ELF symbol number, -1 when unknown
  U64 Start;
  U64 End;       // exclusive
  U8 IsExceptionHandler;
};

struct CALLTRACE_FRAME {
  U8 Level;        // 255: the slot holds no frame
  I32 FuncIdx;     // -1 outside every function, -2 unset
  U64 Start;       // relative to *pBase
  U64 End;         // exclusive
  const U64* pBase;
};

struct CALLTRACE_STATE {
  U64 CurPC;
  U64 PrevPC;
  U64 Pos;
  I32 CurFunc;
  I32 PrevFunc;
  I32 RetFunc;  // function of the caller frame
  U8 NumSaved;
  U8 Depth;     // index of the top frame
  U8 MinDepth;
  U8 MaxDepth;
  CALLTRACE_FRAME aFrames[CALLTRACE_NUM_LEVELS];
};

struct CALLTRACE_CONTEXT {
  U64 Pos;  // relative to *pBase
  U64 Reserved;
  const U64* pBase;
};

struct CALLTRACE_SWITCH_ADDRS {
  U32 NumFuncAddrs;
  U32 NumOtherAddrs;
  U64 aFuncAddrs[CALLTRACE_MAX_SWITCH_ADDRS];   // entries of task-switch functions
  U64 aOtherAddrs[CALLTRACE_MAX_SWITCH_ADDRS];  // other task-switch code addresses
};

// Fills a zeroed record with the task-switch addresses.
typedef void (*CALLTRACE_SWITCH_PROVIDER)(CALLTRACE_SWITCH_ADDRS* pAddrs);

enum CALLTRACE_TRANSITIONS {
  CTT_NONE = 0,
  CTT_CALL = 1,
  CTT_JUMP = 2,
  CTT_RETURN = 3,
  CTT_ENTER = 4,
  CTT_HANDLER_RETURN = 5,
  CTT_ENTER_UNKNOWN = 6,
  CTT_RETURN_UNKNOWN = 7,
};

// What the engine asks of the core layer; the default asks the loaded core
// plug-in (tests put their own in).
struct CALLTRACE_CORE {
  // The instruction at Addr with the current and previous function as context: 0 or -1.
  int (*pfGetInstInfo)(U64 Addr, INST_INFO* pOut, I32 CurFunc, I32 PrevFunc);
  // The plug-in's vector-table check (null when it offers none): 0 with *pIsEntry set.
  int (*pfIsVectorEntry)(U64 Addr, U64 VectorTable, U8* pIsEntry);
  // A code pointer at Addr in the program's address size: 0 or -1.
  int (*pfReadPointer)(U64 Addr, U64* pOut);
  U64 VectorTable;   // the program's first code address, 0 when none
  U32 InstAlign;     // at least 1
  U32 SeqDistance;   // largest PC step of straight-line execution
  U32 ScanStep;      // step of the callee scan
};

// The results the timeline reads directly.
struct CALLTRACE_RESULTS {
  U8 LowestLevel = CALLTRACE_START_DEPTH;   // absolute; query levels are relative to it
  U8 HighestLevel = CALLTRACE_START_DEPTH;
  U8 HasContexts = 0;
  U64 TotalPositions = 0;
  std::vector<CALLTRACE_FUNC> aFuncs;         // by start address
  std::vector<CALLTRACE_CONTEXT*> aContexts;  // ascending position
};

extern CALLTRACE_RESULTS CALLTRACE_Results;

// The task-switch provider that CALLTRACE_Init installs (the timeline registers it at start).
void CALLTRACE_RegisterSwitchProvider(CALLTRACE_SWITCH_PROVIDER pfProvider);
// Replaces the core layer's answers (null: the loaded core plug-in's).
void CALLTRACE_SetCore(const CALLTRACE_CORE* pCore);

// Frees everything, installs the task-switch provider and builds the function table
// and the handlers' callee lists from the program file (null: none). 0.
int CALLTRACE_Init(ELF_FILE* pFile);
// Discards all results and PCs; keeps the function table, the callee lists and the provider.
void CALLTRACE_Reset();
// Releases everything, including the function table.
void CALLTRACE_Free();
// The function table from the program file's function list, then marks the exception handlers.
void CALLTRACE_BuildFunctionTable(ELF_FILE* pFile);
void CALLTRACE_MarkExceptionHandlers();
void CALLTRACE_BuildCalleeLists();

// Feeds PCs (newest first, older than those fed before); the number consumed.
I32 CALLTRACE_AddPCs(U32 Cnt, const U64* paPCs);

U64 CALLTRACE_GetRecordCount(int Level);
// Record Idx of a level relative to the lowest, with the level made relative
// and the positions absolute; 0, or -1 when there is none.
int CALLTRACE_GetRecord(int Level, U64 Idx, CALLTRACE_FRAME* pOut);
CALLTRACE_FRAME* CALLTRACE_GetRecordAt(U8 AbsLevel, I64 Idx);
I64 CALLTRACE_FindRecord(U8 AbsLevel, U64 Pos);
int CALLTRACE_GetRecordRange(U8 AbsLevel, U64 From, U64 To, U64* pFirst, U64* pLast);
int CALLTRACE_GetChildStats(const CALLTRACE_FRAME* pRec, U64* pCount, I64* pSum);
I64 CALLTRACE_FindContext(U64 Pos);
U64 CALLTRACE_GetContextPos(I64 Idx);
// The absolute positions of a record.
U64 CALLTRACE_AbsStart(const CALLTRACE_FRAME& r);
U64 CALLTRACE_AbsEnd(const CALLTRACE_FRAME& r);

I64 CALLTRACE_FindFunction(U64 Addr);
I64 CALLTRACE_GetFunctionIndex(U64 Addr);
bool CALLTRACE_IsExceptionHandler(I64 FuncIdx);
bool CALLTRACE_CallsFunction(I64 FuncIdx, I64 Callee);
int CALLTRACE_ClassifyTransition(U64 Cur, U64 Prev, I32 fc, I32 fp, I32 fr);
// Bytes the engine holds for its results and buffers.
U64 CALLTRACE_GetMemoryUsage();
