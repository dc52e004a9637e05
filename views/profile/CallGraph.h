#pragma once
// The static call graph of the loaded program: one row per function of the
// program file with the calls found in its code, and per call tree the
// worst-case stack use, the largest code along a path, the depth and flags for
// what could not be followed. The builder knows no instruction set: callbacks
// answer per address whether an instruction is a call, where a direct
// transfer goes and how much stack a function uses. One graph per process,
// GUI thread only.

#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

enum CALLGRAPH_FLAGS : U32 {
  CALLGRAPH_FLAG_RECURSION = 0x1,    // a call along a cycle was cut
  CALLGRAPH_FLAG_UNKNOWN_CALL = 0x2, // a call whose target is unknown (or has no row)
  CALLGRAPH_FLAG_UNKNOWN_STACK = 0x4,// a function with unknown local stack
  CALLGRAPH_FLAG_DEPTH_LIMIT = 0x8,  // the level limit cut the tree
};

constexpr U64 CALLGRAPH_MAX_FUNC_SIZE = 100000000;
constexpr U64 CALLGRAPH_MAX_EVALUATIONS = 1000000;
constexpr int CALLGRAPH_MAX_LEVEL = 16;
constexpr int CALLGRAPH_MAX_PATH = 32;
constexpr I32 CALLGRAPH_ALL_SKIPPED = 2147483647;

struct CALLGRAPH_ROW {
  U8 IsRoot = 0;          // no recorded call targets the function
  I32 FuncSym = 0;        // ELF symbol number
  U64 Start = 0;          // first code range, aligned down; both 0 without code
  U64 End = 0;
  U64 CodeTotal = 0;      // end - start plus the largest callee code total
  I32 LocalStack = 0;     // negative when unknown
  I64 StackTotal = 0;     // max(local, 0) plus the largest callee stack total
  U64 EvalCount = 0;      // node evaluations of the last computation from this row
  U8 Depth = 0;           // call levels below the function
  U32 Flags = 0;          // CALLGRAPH_FLAGS of the whole subtree
  std::vector<I32> Callees;   // callee symbol per call site, -1 for an unknown target
  std::vector<U64> CallSites; // address of each call instruction
  U32 GetNumCalls() const { return static_cast<U32>(Callees.size()); }
};

// Answers about the code, per address; GetStackUsage is required.
struct CALLGRAPH_CALLBACKS {
  // 0 with the target when the instruction transfers control to a known target.
  int (*pfGetDirectTarget)(U64 Addr, U64* pTarget) = nullptr;
  bool (*pfIsInstAddress)(U64 Addr) = nullptr;
  bool (*pfIsCall)(U64 Addr) = nullptr;
  // Bytes of stack the function of an ELF symbol uses.
  I32 (*pfGetStackUsage)(I32 Sym) = nullptr;
};

typedef void (*CALLGRAPH_MSG_FUNC)(const char* sText, U32 Flags);

// The functions of a program as the builder reads them: in address order, each
// with its ELF symbol number, value, first code range (Start all ones for
// none) and the largest CFA offset of its frame description (-1 for none). A
// range ends at the latest where its section, or the program's code, ends; one
// whose symbol claims more than that ends where the next function starts.
struct CALLGRAPH_FUNC_SYM {
  I32 Sym = -1;
  U64 Value = 0;
  U64 Start = ~0ull;
  U64 End = ~0ull;
  I32 FrameSize = -1;
};
struct CALLGRAPH_PROGRAM {
  U32 NumSyms = 0;               // size of the symbol-to-row map
  U32 InstAlign = 2;             // instruction alignment in bytes
  bool Translated = false;       // targets are mapped back through the address translation
  std::vector<CALLGRAPH_FUNC_SYM> Funcs;
};

// The functions of an open program file; false without one.
bool CALLGRAPH_ReadProgram(ELF_FILE* pFile, CALLGRAPH_PROGRAM* pOut);
// Builds the graph of a program file: -1 without one, else 0.
int CALLGRAPH_Build(ELF_FILE* pFile, const CALLGRAPH_CALLBACKS& Callbacks);
// Builds the graph of functions read beforehand.
int CALLGRAPH_BuildFrom(const CALLGRAPH_PROGRAM& Program, const CALLGRAPH_CALLBACKS& Callbacks);
void CALLGRAPH_Free();
void CALLGRAPH_SetMessageFunc(CALLGRAPH_MSG_FUNC pfMessage);

// Totals, depth and flags of the tree below a row: -1 when the row was the
// last one computed since the graph was built (nothing done), else 0.
int CALLGRAPH_ComputeRoot(I32 Row);
// The length of a call path from one row to another with its rows, 0 when none.
int CALLGRAPH_FindPath(I32 From, I32 To, int Level, U64* pCounter, int MaxLen, I32* paOut);
// The path of maximum stack usage from a row (starting with it); its length.
int CALLGRAPH_GetMaxStackPath(I32 Row, I32* paOut /* CALLGRAPH_MAX_PATH */);
// The callee row with the largest value, skipping unknown targets and the
// first Count rows of paExcluded: -1 for an invalid row or one without calls,
// CALLGRAPH_ALL_SKIPPED when every call was skipped.
I32 CALLGRAPH_GetMaxCallee(I32 Row, I64 (*pfValue)(I32 Row), int Count, const I32* paExcluded);
// The deepest point a linear pass over a function's code reaches (bytes, 0 or more).
I32 CALLGRAPH_GetFuncStackUsage(I32 Sym);
I32 CALLGRAPH_CbGetStackUsage(I32 Sym);

// Readers.
I32 CALLGRAPH_GetNumRows();
CALLGRAPH_ROW* CALLGRAPH_GetRow(I32 Row);
// The row of a symbol, -1 when it has none.
I32 CALLGRAPH_GetSymRow(I32 Sym);
U32 CALLGRAPH_GetNumCalls();
U32 CALLGRAPH_GetNumRoots();
ELF_FILE* CALLGRAPH_GetProgramFile();
