#pragma once
// The unwind register table: 2 rows (the main and the nested unwinder) by as
// many columns as the call-stack depth limit, one register value set per
// cell: per register a value, a state and the rule that leads to the caller's
// value; and the frame register set that holds the evaluated registers of
// one frame. The core support plug-in reads cells through their C layout.

#include <memory>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// One register value set; its layout is shared with the core support plug-ins.
struct CORE_REG_SET {
  U32 Index = 0;          // column of the cell
  U64 FuncStart = 0;
  U64 FuncEnd = 0;
  U32 NumRegs = 0;
  U32 ValueSize = 8;
  U64* paValues = nullptr;
  U8* paStates = nullptr;
  ELF_SYM_LOC* paRules = nullptr;
};
static_assert(offsetof(CORE_REG_SET, NumRegs) == 24 && offsetof(CORE_REG_SET, paValues) == 32,
              "register set layout read by the core plug-ins");

constexpr U32 CORE_REG_TABLE_ROWS = 2;

// (Re)creates the table with at least one column; every cell unallocated.
void CORE_InitRegTable(U32 NumColumns, U32 NumRegs);
// Frees every cell and the frame register set: no column is left until the
// table is created again.
void CORE_FreeRegTable();
U32 CORE_GetRegTableColumns();
U32 CORE_GetRegTableRegs();
// The cell, null when outside the table or not allocated yet.
CORE_REG_SET* CORE_GetRegTableCell(U32 Row, U32 Column);
// Allocates the cell on first use (index = column, values 0, states 1,
// rules empty); 0, or -1 outside the table.
int CORE_AllocRegTableCell(U32 Row, U32 Column);
// Every state 1, every value 0, index = column; rules stay.
int CORE_ResetRegTableCell(U32 Row, U32 Column);
int CORE_SetRegTableValue(U32 Row, U32 Column, U32 Reg, U64 Value, U8 State);
// Copies Count consecutive sets (states, rules, values over the smaller
// register count, function range, index); -1 for a null or empty set.
int CORE_CopyRegSets(U32 Count, CORE_REG_SET* pDst, const CORE_REG_SET* pSrc);
// Every value 0, every state 3, every rule empty.
void CORE_InvalidateRegSet(CORE_REG_SET* pSet);
// The frame register set (as many registers as the table's cells).
CORE_REG_SET* CORE_GetFrameRegSet();
