#pragma once
// Data locations: where a variable, parameter, member or frame base lives at
// a program counter, from DWARF location descriptions and location lists,
// or from ELF symbols for programs without debug information.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/ElfTypes.h"

ELF_SYM_LOC ELF_GetSymDataLoc(ELF_SYM_HANDLE Handle, U64 Pc);
ELF_SYM_LOC ELF_GetDieDataLoc(ELF_FILE* pFile, Dwarf_Die Die, U64 Pc);
ELF_SYM_LOC ELF_GetAttrLoc(ELF_FILE* pFile, Dwarf_Die Die, U64 Pc, U16 Attribute);

// One location description with its address range (cooked, absolute).
struct ELF_LOC_DESC {
  U64 Low;
  U64 High;
  bool IsExpression;   // valid for every PC
  std::vector<ELF_LOC_OP> Ops;
  // The entry whose attribute holds it (0 when unknown) and its number in the
  // attribute's list: what a location that computes names to be read again.
  ELF_SYM_HANDLE Owner = 0;
  U32 Index = 0;
};

int ELF_SelectLocDesc(ELF_FILE* pFile, const std::vector<ELF_LOC_DESC>& Descs, U64 Pc, U64 Base, U16 Attribute,
                      ELF_SYM_LOC* pOut);
int ELF_EvalLocDesc(ELF_FILE* pFile, U64 Pc, U16 Attribute, const ELF_LOC_DESC& Desc, ELF_SYM_LOC* pOut);
int ELF_EvalLocOp(ELF_FILE* pFile, U64 Pc, U16 Attribute, const ELF_LOC_OP& Op, ELF_SYM_LOC_PIECE* pOut);

// The operations of a location that computes (an LK_EXPRESSION piece), read
// again from its owner's attribute; false when they cannot be read.
bool ELF_GetLocExprOps(const ELF_SYM_LOC_PIECE& Piece, std::vector<ELF_LOC_OP>* pOps);
// The operations of a DIE's own expression attribute (DW_FORM_exprloc or a
// block), such as a call site parameter's DW_AT_call_value; false without.
bool ELF_GetExprAttrOps(ELF_FILE* pFile, Dwarf_Die Die, U16 Attribute, std::vector<ELF_LOC_OP>* pOps);
// Whether an LK_EXPRESSION piece is a frame base (whose value is the address
// the expression computes).
bool ELF_ExprPieceIsFrameBase(const ELF_SYM_LOC_PIECE& Piece);

bool ELF_SymLocIsMemKind(const ELF_SYM_LOC_PIECE& Piece);
bool ELF_SymLocPieceIsDirect(const ELF_SYM_LOC_PIECE& Piece);
bool ELF_SymLocIsDirect(const ELF_SYM_LOC& Loc);
bool ELF_SymLocIsMixed(const ELF_SYM_LOC& Loc);
bool ELF_SymLocIsInMemory(const ELF_SYM_LOC& Loc);
bool ELF_SymLocIsRegister(const ELF_SYM_LOC& Loc);
bool ELF_SymLocIsValue(const ELF_SYM_LOC& Loc);
// True when the location at PC 0 is one fixed memory address.
bool ELF_DieHasFixedAddress(ELF_FILE* pFile, Dwarf_Die Die);
// False when the DIE's own bytes already rule a fixed address out (no
// location, or only an offset from the frame base); reads nothing else, so
// any thread may ask about a DIE of its own libdwarf handle.
bool ELF_DieMayHaveFixedAddress(Dwarf_Die Die);
// Whether a location expression is one DW_OP_fbreg and nothing else: the
// usual location of an unoptimised local, in the frame and so at no fixed
// address.
bool ELF_ExprIsOnlyFrameOffset(const U8* pExpr, U64 Length);
