/*
 * Keeps one process-wide table of register sets, two rows by a chosen number of columns, and one
 * frame set beside it. Creating the table makes empty slots; a cell gets its storage when it is
 * first allocated, and the accessors then hand out a pointer to the plain struct inside that
 * storage. Such a pointer stays good until the table is created again or freed. No lock is taken
 * anywhere here.
 */
#include "expr/UnwindRegTable.h"

#include <cstring>

namespace {

// The storage behind one register set.
struct REG_SET_STORE {
  // Set points into the three vectors below, so they must keep their size after construction, and
  // a copied store would still point at the arrays of the original.
  CORE_REG_SET Set;
  std::vector<U64> Values;
  std::vector<U8> States;
  std::vector<ELF_SYM_LOC> Rules;

  explicit REG_SET_STORE(U32 NumRegs, U32 Index, U8 InitialState)
      : Values(NumRegs, 0), States(NumRegs, InitialState), Rules(NumRegs, ELF_SYM_LOC{}) {
    Set.Index = Index;
    Set.NumRegs = NumRegs;
    Set.ValueSize = 8;
    Set.paValues = Values.data();
    Set.paStates = States.data();
    Set.paRules = Rules.data();
  }
};

struct REG_TABLE {
  U32 NumColumns = 0;
  U32 NumRegs = 0;
  std::vector<std::unique_ptr<REG_SET_STORE>> Cells;  // row-major
  std::unique_ptr<REG_SET_STORE> FrameSet;
};

REG_TABLE& _Table() {
  static REG_TABLE s_Table;
  return s_Table;
}

std::unique_ptr<REG_SET_STORE>* _Slot(U32 Row, U32 Column) {
  REG_TABLE& t = _Table();
  if (Row >= CORE_REG_TABLE_ROWS || Column >= t.NumColumns) {
    return nullptr;
  }
  // With 64 columns, row 1, column 3 is cell 1 * 64 + 3 = 67. The cast widens the row first, so
  // the product is not computed in 32 bits.
  return &t.Cells[static_cast<size_t>(Row) * t.NumColumns + Column];
}

}  // namespace

void CORE_InitRegTable(U32 NumColumns, U32 NumRegs) {
  REG_TABLE& t = _Table();
  t.NumColumns = NumColumns < 1 ? 1 : NumColumns;
  t.NumRegs = NumRegs;
  t.Cells.clear();
  t.Cells.resize(static_cast<size_t>(CORE_REG_TABLE_ROWS) * t.NumColumns);
  // The frame set exists as soon as the table does and starts in state 3, as after
  // CORE_InvalidateRegSet, while cells start in state 1.
  t.FrameSet = std::make_unique<REG_SET_STORE>(NumRegs, 0, 3);
}

void CORE_FreeRegTable() {
  REG_TABLE& t = _Table();
  t.NumColumns = 0;
  t.NumRegs = 0;
  t.Cells.clear();
  t.FrameSet.reset();
}

U32 CORE_GetRegTableColumns() { return _Table().NumColumns; }

U32 CORE_GetRegTableRegs() { return _Table().NumRegs; }

CORE_REG_SET* CORE_GetRegTableCell(U32 Row, U32 Column) {
  std::unique_ptr<REG_SET_STORE>* p = _Slot(Row, Column);
  return (p && *p) ? &(*p)->Set : nullptr;
}

int CORE_AllocRegTableCell(U32 Row, U32 Column) {
  std::unique_ptr<REG_SET_STORE>* p = _Slot(Row, Column);
  if (!p) {
    return -1;
  }
  if (!*p) {
    *p = std::make_unique<REG_SET_STORE>(_Table().NumRegs, Column, 1);
  }
  return 0;
}

int CORE_ResetRegTableCell(U32 Row, U32 Column) {
  CORE_REG_SET* s = CORE_GetRegTableCell(Row, Column);
  if (!s) {
    return -1;
  }
  // The function range is left as it was, like the rules.
  std::memset(s->paStates, 1, s->NumRegs);
  std::fill(s->paValues, s->paValues + s->NumRegs, 0);
  s->Index = Column;
  return 0;
}

int CORE_SetRegTableValue(U32 Row, U32 Column, U32 Reg, U64 Value, U8 State) {
  CORE_REG_SET* s = CORE_GetRegTableCell(Row, Column);
  if (!s || Reg >= s->NumRegs) {
    return -1;
  }
  s->paValues[Reg] = Value;
  s->paStates[Reg] = State;
  return 0;
}

int CORE_CopyRegSets(U32 Count, CORE_REG_SET* pDst, const CORE_REG_SET* pSrc) {
  if (!pDst || !pSrc) {
    return -1;
  }
  // A bad set ends the loop with -1, but the sets before it are already copied.
  for (U32 i = 0; i < Count; ++i) {
    CORE_REG_SET& d = pDst[i];
    const CORE_REG_SET& s = pSrc[i];
    if (!d.paValues || !s.paValues || d.NumRegs == 0 || s.NumRegs == 0) {
      return -1;
    }
    // Copying 17 registers into a set of 33 leaves registers 17 to 32 of the destination
    // untouched.
    const U32 n = d.NumRegs < s.NumRegs ? d.NumRegs : s.NumRegs;
    std::copy(s.paValues, s.paValues + n, d.paValues);
    std::copy(s.paStates, s.paStates + n, d.paStates);
    std::copy(s.paRules, s.paRules + n, d.paRules);
    d.FuncStart = s.FuncStart;
    d.FuncEnd = s.FuncEnd;
    d.Index = s.Index;
  }
  return 0;
}

void CORE_InvalidateRegSet(CORE_REG_SET* pSet) {
  if (!pSet || !pSet->paValues) {
    return;
  }
  std::fill(pSet->paValues, pSet->paValues + pSet->NumRegs, 0);
  std::memset(pSet->paStates, 3, pSet->NumRegs);
  std::fill(pSet->paRules, pSet->paRules + pSet->NumRegs, ELF_SYM_LOC{});
}

CORE_REG_SET* CORE_GetFrameRegSet() {
  REG_TABLE& t = _Table();
  return t.FrameSet ? &t.FrameSet->Set : nullptr;
}
