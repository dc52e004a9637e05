#pragma once
// The call frame table of a program: its CIEs and FDEs read from
// .debug_frame (else .eh_frame) into compact records that point into the
// section bytes, FDEs sorted by start address, and the interpreter of their
// call frame instructions, which gives the rule row at a PC.
//
// Rows are given as libdwarf gives them with the frame settings of our
// handles (a table of 188 registers, undefined and same-value pseudo
// registers 1034 and 1035, every register same-value at first, the CFA
// column 1436), so that everything downstream reads them unchanged.

#include "base/Types.h"

#include <libdwarf/libdwarf.h>

#include <string>
#include <vector>

constexpr U32 ELF_FRAME_TABLE_SIZE = 188;
constexpr U16 ELF_FRAME_UNDEFINED = 1034;
constexpr U16 ELF_FRAME_SAME_VALUE = 1035;
constexpr U16 ELF_FRAME_INITIAL_VALUE = ELF_FRAME_SAME_VALUE;
constexpr U16 ELF_FRAME_CFA_COLUMN = 1436;

// Where a frame section stands: its bytes (in the file image) and what the
// reader needs to decode them.
struct ELF_FRAME_SECTION {
  const U8* Data = nullptr;
  U64 Size = 0;
  U64 Addr = 0;         // address of the section (the base of pc-relative pointers)
  bool Eh = false;      // .eh_frame: CIE ids 0, CIE pointers relative, augmentation data
  bool BigEndian = false;
  U8 AddrSize = 4;      // address size of CIEs that do not give one
};

enum ELF_FRAME_AUG : U8 {
  ELF_AUG_EMPTY,
  ELF_AUG_Z,            // "z..." in .eh_frame: augmentation data, encoded pointers
  ELF_AUG_EH,           // "eh": one address-sized word after the FDE's range
  ELF_AUG_IRIX_Z,       // "z" in .debug_frame: a length and exception table data
  ELF_AUG_MTI,          // "mti v1"
  ELF_AUG_ARMCC,        // "armcc+"
  ELF_AUG_METAWARE,     // "HC"
  ELF_AUG_UNKNOWN,      // no instructions read; FDEs of such a CIE are refused
};

struct ELF_FRAME_CIE {
  U64 Offset = 0;       // of the CIE in the section
  U32 InstrOff = 0;     // initial instructions, as section offsets
  U32 InstrLen = 0;
  U64 CodeAlign = 0;
  I64 DataAlign = 0;
  U32 ReturnReg = 0;
  U8 Version = 0;
  U8 AddrSize = 4;
  U8 FdeEncoding = 0;   // pointer encoding of the FDEs' start and range ("R")
  ELF_FRAME_AUG Aug = ELF_AUG_EMPTY;
};

struct ELF_FRAME_FDE {
  U64 Start = 0;
  U64 Length = 0;
  U32 Offset = 0;       // of the FDE in the section
  U32 InstrOff = 0;     // its instructions, as section offsets
  U32 InstrLen = 0;
  U32 Cie = 0;          // index into Cies
};

struct ELF_FRAME_TABLE {
  ELF_FRAME_SECTION Section;
  std::vector<ELF_FRAME_CIE> Cies;   // in the order they were met
  std::vector<ELF_FRAME_FDE> Fdes;   // by start address (stable)
};

// Why a read or a row failed: the libdwarf error number of the same fault,
// so that it maps onto the same reader message code, and a text.
struct ELF_FRAME_ERROR {
  U32 DwarfErrno = 0;
  std::string Text;
};

// Reads the entries of one frame section. DW_DLV_OK, DW_DLV_NO_ENTRY when
// it has no CIE, DW_DLV_ERROR (with *pError set) when it is corrupt; never
// reads outside the section.
int ELF_ReadFrameSection(const ELF_FRAME_SECTION& Section, ELF_FRAME_TABLE* pTable, ELF_FRAME_ERROR* pError);

// The FDE covering Pc, or -1.
I64 ELF_FindFrameFde(const ELF_FRAME_TABLE& Table, U64 Pc);

// One row of the rule table: the rules of registers 0 to 187 and the CFA,
// at RowPc, the first address of the row.
struct ELF_FRAME_ROW {
  Dwarf_Regtable_Entry3 Regs[ELF_FRAME_TABLE_SIZE];
  Dwarf_Regtable_Entry3 Cfa;
  U64 RowPc = 0;
};

// Runs the CIE's initial instructions, then the FDE's up to Pc: the row in
// force at Pc. DW_DLV_OK or DW_DLV_ERROR (*pError set).
int ELF_GetFrameRow(const ELF_FRAME_TABLE& Table, U32 Fde, U64 Pc, ELF_FRAME_ROW* pRow, ELF_FRAME_ERROR* pError);
