#pragma once
// The facts that the symbol database asks about for every function and
// inlined copy (the functions list, the function tree, each row of the
// Functions window): its code range and the place of its declaration. The
// walk of each compile unit reads them from the entry's own attributes, on
// the loading thread or on a worker thread through a libdwarf handle of its
// own, and the load keeps them with the function (ELF_FILE::FuncFacts); the
// queries answer from them without asking libdwarf again.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

#include <vector>

// The attributes that the facts come from, as a mask: which of them the
// entry holds itself (its abbreviation tells, without libdwarf's walk).
enum ELF_FUNC_OWN_ATTRS : U8 {
  FUNC_OWN_LOW_PC = 1 << 0,
  FUNC_OWN_HIGH_PC = 1 << 1,
  FUNC_OWN_RANGES = 1 << 2,
  FUNC_OWN_DECL_LINE = 1 << 3,
  FUNC_OWN_DECL_COLUMN = 1 << 4,
  FUNC_OWN_DECL_FILE = 1 << 5,
  FUNC_OWN_DECLARATION = 1 << 6,
};
// The mask for an entry, asking Has(attribute code) for each.
template <typename HAS>
U8 ELF_FuncOwnAttrs(HAS Has) {
  U8 Mask = 0;
  if (Has(DW_AT_low_pc)) Mask |= FUNC_OWN_LOW_PC;
  if (Has(DW_AT_high_pc)) Mask |= FUNC_OWN_HIGH_PC;
  if (Has(DW_AT_ranges)) Mask |= FUNC_OWN_RANGES;
  if (Has(DW_AT_decl_line)) Mask |= FUNC_OWN_DECL_LINE;
  if (Has(DW_AT_decl_column)) Mask |= FUNC_OWN_DECL_COLUMN;
  if (Has(DW_AT_decl_file)) Mask |= FUNC_OWN_DECL_FILE;
  if (Has(DW_AT_declaration)) Mask |= FUNC_OWN_DECLARATION;
  return Mask;
}

// Reads the facts of the function or inlined copy Die of the compile unit
// Unit through the handle Dbg they come from. Quiet (a worker may call it):
// a fact that libdwarf cannot read, or reads in a form the reader does not
// take, is not kept, and the queries read it as before. The pairs of a range
// list are appended to *pPairs (Low counts in it). Answers whether any fact
// is kept.
bool ELF_ReadFuncFacts(Dwarf_Debug Dbg, Dwarf_Die Die, Dwarf_Die Unit, U8 OwnAttrs, ELF_FUNC_FACTS* pOut,
                       std::vector<U64>* pPairs);
// The steps of ELF_ReadFuncFacts for a reader of the entry's own bytes: the
// range of its own DW_AT_low_pc and DW_AT_high_pc (kept when low is below
// high and the size fits), the value of its own DW_AT_decl_line,
// DW_AT_decl_column or DW_AT_decl_file (kept when it fits), and the end,
// which answers whether any fact is kept.
void ELF_SetFuncRange(U64 Low, U64 High, ELF_FUNC_FACTS* pFacts);
void ELF_SetFuncDecl(U16 Code, U64 Value, ELF_FUNC_FACTS* pFacts);
bool ELF_EndFuncFacts(U8 OwnAttrs, ELF_FUNC_FACTS* pFacts);
// Keeps the facts read for the entry Key, with the pairs they count in.
void ELF_KeepFuncFacts(ELF_FILE* pFile, U64 Key, const ELF_FUNC_FACTS& Facts, const std::vector<U64>& Pairs);
// The kept facts of an entry; null when it has none.
const ELF_FUNC_FACTS* ELF_FindFuncFacts(const ELF_FILE* pFile, U64 Key);
// The kept code ranges of facts with FUNC_FACT_RANGE or FUNC_FACT_RANGE_LIST,
// as ELF_GetSymRanges answers them: the number of pairs, at most Max written.
U32 ELF_GetKeptRanges(const ELF_FILE* pFile, const ELF_FUNC_FACTS& Facts, U32 Max, U64* paPairs);
