#pragma once
// Checks of location expressions and location lists before libdwarf reads
// them. libdwarf of this generation keeps the operators it has decoded when
// an expression turns out corrupt partway through (and reads DWARF 5 lists
// unbounded); what it gave up on is never freed. The reader asks libdwarf
// only about expressions and lists that pass these checks.

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"

#include <string>
#include <vector>

struct ELF_FILE;

// What the operands of an expression's operators are sized by: the unit's
// address size, offset size (4 or 8) and DWARF version.
struct ELF_EXPR_FORMAT {
  U8 AddrSize = 4;
  U8 OffsetSize = 4;
  U16 Version = 4;
};

// Whether every operator of the expression is one the reader knows and its
// operands end inside the expression; if not, *pWhy says what is wrong.
bool ELF_LocExprFits(const U8* p, U64 Len, const ELF_EXPR_FORMAT& Format, std::string* pWhy);

// The operations of an expression, decoded as libdwarf's expression reader
// decodes them (ELF_LOC_OP), for bytes anywhere; false when it does not pass
// ELF_LocExprFits or has no operation.
bool ELF_DecodeLocExpr(const U8* p, U64 Len, const ELF_EXPR_FORMAT& Format, std::vector<ELF_LOC_OP>* pOps);

// Whether the location list at Offset of .debug_loclists (DWARF 5) or of
// .debug_loc (earlier versions) ends inside its section and each of its
// expressions passes ELF_LocExprFits; if not, *pWhy is the reader's warning.
bool ELF_LocListFits(const ELF_FILE* pFile, bool IsLoclists, U64 Offset, const ELF_EXPR_FORMAT& Format,
                     std::string* pWhy);
