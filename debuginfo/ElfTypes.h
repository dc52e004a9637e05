#pragma once
// Shared types of the program-file reader: symbol handles, source language
// and the location record of variables, frame bases and register rules.

#include "base/Types.h"

using ELF_SYM_HANDLE = U64;

enum ELF_SRC_LANG : I32 {
  ELF_SRC_LANG_UNKNOWN = 0,
  ELF_SRC_LANG_C = 1,
  ELF_SRC_LANG_CPP = 2,
};

enum ELF_SYM_LOC_KINDS : U32 {
  LK_NONE = 0,
  LK_VALUE = 1,
  LK_ADDRESS = 2,
  LK_REGISTER = 4,
  LK_REG_OFFSET = 5,
  LK_MEM_AT_INNER = 6,
  LK_CFA_VALUE = 9,
  LK_FRAME_OFFSET = 11,
  LK_SAVED_AT_OFFSET = 12,
  LK_OFFSET = 14,
  LK_ENTRY_VALUE = 15,
  LK_STACK_VALUE = 16,
  // A location that computes on the DWARF stack, evaluated when it is read in
  // a frame: Value is the symbol handle of the entry whose attribute Reg holds
  // it, Offset the description's number in the attribute's list, InnerReg its
  // operations (the first in the low 32 bits, their count in the high ones).
  LK_EXPRESSION = 17,
};

constexpr U64 ELF_REG_UNDEFINED = 1034;
constexpr U64 ELF_REG_SAME_VALUE = 1035;

struct ELF_SYM_LOC_PIECE {
  U32 Kind;
  U64 Address;
  U64 Size;
  U64 Reg;
  I64 Offset;
  U64 Value;
  U32 InnerKind;
  U64 InnerAddress;
  U64 InnerReg;
  I64 InnerOffset;
};

struct ELF_SYM_LOC {
  U32 NumPieces;
  ELF_SYM_LOC_PIECE Pieces[2];
};

// One operation of a location description, as libdwarf decodes it; Offset is
// its byte offset in its expression (where DW_OP_skip and DW_OP_bra count
// from).
struct ELF_LOC_OP {
  U8 Atom;
  U64 Op1;
  U64 Op2;
  U64 Op3;
  U64 Offset = 0;
};

// Array layout of an array type.
struct ELF_ARRAY_INFO {
  U64 TotalSize;
  U64 ElemSize;
  U64 ElemCount;
  U64 NumDims;
  U64 Dims[10];
};
