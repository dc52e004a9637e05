#pragma once
// One frame of the halted target's call stack: where it stands in the unwind
// register table, the function it executes, and five values with a state
// each (program counter, stack pointer, canonical frame address, frame base,
// return address); where a register's value lives in this frame, the rules
// that lead to the caller, the caller frame, and the texts of the call-stack
// window's columns.

#include <QMetaType>
#include <QString>

#include "base/Types.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DwarfExprEval.h"
#include "debuginfo/ElfTypes.h"
#include "expr/UnwindHost.h"
#include "expr/UnwindRegTable.h"

constexpr U32 CALLFRAME_INVALID_INDEX = 0xFFFFFFFFu;
constexpr U32 CALLFRAME_MAX_FRAME_SIZE = 100000;
constexpr U32 DW_TAG_INLINED_SUBROUTINE_VALUE = 29;

class CCallFrame {
public:
  CCallFrame();

  void UpdateFunction();
  void UpdateRules();
  bool SetInlineRules(CORE_REG_SET* pCell, const CORE_UNWIND_INFO* pInfo);
  void UpdateFrameBaseLoc();
  void EvalFrameBase(U64 StackPointer);
  ELF_SYM_LOC_PIECE EvalRegister(const ELF_SYM_LOC_PIECE& Piece) const;
  ELF_SYM_LOC GetRegister(const ELF_SYM_LOC& Loc) const;
  // Evaluates operations that compute (a location, or with IsValue a value)
  // against this frame's registers, memory, frame base and CFA.
  ELF_EXPR_RESULT EvalExprOps(const std::vector<ELF_LOC_OP>& Ops, bool IsValue) const;
  // The value a register held when this frame's function was entered, from
  // the call-site record of its caller (the next frame of the call stack) at
  // the return address; false when that is not known.
  bool GetEntryValue(U64 Reg, U64* pValue) const;
  CCallFrame GetCallerFrame();
  CCallFrame GetInlineCallerFrame();
  CCallFrame GetCalleeFrame() const;
  void SetRetAddr(U64 Value, U8 State);
  CSrcLoc GetSrcLoc() const;
  QString GetStackFrameText() const;
  QString GetFunctionText() const;
  QString GetSrcLocText() const;

  // Usable for evaluation: PC and SP known and a row of the table.
  bool IsUsable() const { return PCState == VS_KNOWN && SPState == VS_KNOWN && Row < CORE_REG_TABLE_ROWS; }
  CORE_REG_SET* GetCell() const { return CORE_GetRegTableCell(Row, Column); }
  // The static frame of out-of-range queries; nothing writes to it.
  static const CCallFrame& Invalid();

  U32 Row = CALLFRAME_INVALID_INDEX;
  U32 Column = CALLFRAME_INVALID_INDEX;
  U8 IsInline = 0;
  // The number of inlined instances at PC that frames nearer the top stand
  // for: the caller of an inlined instance stands at the same place.
  U8 InlineLevel = 0;
  U8 IsStackBreak = 0;
  U32 FrameSize = 0;
  U32 NumRegs = 0;
  U64 RetAddr = 0;
  U64 FrameBase = 0;
  U64 PC = 0;
  U64 SP = 0;
  U64 CFA = 0;
  U8 RetAddrState = VS_UNDETERMINED;
  U8 FrameBaseState = VS_UNDETERMINED;
  U8 PCState = VS_UNDETERMINED;
  U8 SPState = VS_UNDETERMINED;
  U8 CFAState = VS_UNDETERMINED;
  I32 RulesFromPlugin = 0;
  ELF_SYM_LOC FrameBaseLoc{};
  ELF_SYM_HANDLE Func = 0;

private:
  ELF_SYM_LOC_PIECE WalkRegister(const ELF_SYM_LOC_PIECE& Piece) const;
  ELF_SYM_LOC_PIECE EvalExpression(const ELF_SYM_LOC_PIECE& Piece) const;
  const CCallFrame* CalleeFrame() const;
};

// Start of the instruction before an address; Fallback when none is found.
U64 CALLFRAME_PrevInstStart(U64 Address, U64 Fallback);

Q_DECLARE_METATYPE(CCallFrame)
