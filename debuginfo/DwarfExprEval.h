#pragma once
// The DWARF expression stack machine: a location expression that computes
// (arithmetic, stack operations, dereferences, branches, entry values) is
// evaluated against the registers and memory of one call frame, which the
// caller provides. Evaluation is bounded: a number of steps (no endless
// DW_OP_skip or DW_OP_bra loop) and a stack depth; an expression it cannot
// evaluate gives no result, and nothing is reported.

#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

// What an evaluation reads of its frame; each answers false when it cannot.
class IDwarfExprFrame {
public:
  virtual ~IDwarfExprFrame() = default;
  // Bytes of the generic type (the target's address size): 1 to 8.
  virtual U32 GetAddrSize() = 0;
  // A register by its debug-information number, as the frame holds it.
  virtual bool ReadReg(U64 Reg, U64* pValue) = 0;
  // NumBytes (1 to 8) of target memory, least significant byte first.
  virtual bool ReadMem(U64 Address, U32 NumBytes, U64* pValue) = 0;
  virtual bool GetFrameBase(U64* pValue) = 0;
  virtual bool GetCfa(U64* pValue) = 0;
  // The value a register held when the frame's function was entered.
  virtual bool GetEntryValue(U64 Reg, U64* pValue) = 0;
};

enum ELF_EXPR_RESULT_KINDS : U32 {
  ELF_EXPR_NONE = 0,      // not evaluated: malformed, unsupported or lacking an input
  ELF_EXPR_MEMORY = 1,    // target memory at the address Value
  ELF_EXPR_REGISTER = 2,  // the register numbered Value
  ELF_EXPR_VALUE = 3,     // the value itself (DW_OP_stack_value, DW_OP_implicit_value)
};

struct ELF_EXPR_RESULT {
  U32 Kind = ELF_EXPR_NONE;
  U64 Value = 0;
};

constexpr U32 ELF_EXPR_MAX_STEPS = 10000;
constexpr U32 ELF_EXPR_MAX_STACK = 256;

// Evaluates Ops as a location description (its result names memory, a
// register or a value); with IsValue as a DWARF expression whose value is the
// result (a call site's DW_AT_call_value).
ELF_EXPR_RESULT ELF_EvalExpr(const std::vector<ELF_LOC_OP>& Ops, bool IsValue, IDwarfExprFrame& Frame);

// The register of an entry value's operand block when it is one register
// location (DW_OP_regN, DW_OP_regx N); false for anything else.
bool ELF_EntryValueReg(const U8* pBlock, U64 Len, U64* pReg);
