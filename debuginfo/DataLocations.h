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

// One operation of a location description.
struct ELF_LOC_OP {
  U8 Atom;
  U64 Op1;
  U64 Op2;
  U64 Op3;
};
// One location description with its address range (cooked, absolute).
struct ELF_LOC_DESC {
  U64 Low;
  U64 High;
  bool IsExpression;   // valid for every PC
  std::vector<ELF_LOC_OP> Ops;
};

int ELF_SelectLocDesc(ELF_FILE* pFile, const std::vector<ELF_LOC_DESC>& Descs, U64 Pc, U64 Base, U16 Attribute,
                      ELF_SYM_LOC* pOut);
int ELF_EvalLocDesc(ELF_FILE* pFile, U64 Pc, U16 Attribute, const ELF_LOC_DESC& Desc, ELF_SYM_LOC* pOut);
int ELF_EvalLocOp(ELF_FILE* pFile, U64 Pc, U16 Attribute, const ELF_LOC_OP& Op, ELF_SYM_LOC_PIECE* pOut);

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
