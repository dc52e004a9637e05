#pragma once
// The seam between libdwarf and the reader: libdwarf reads the sections
// through our own object-access table from the in-memory image, and its
// errors come back through our handler into the reader's message codes.

#include "base/Types.h"
#include "debuginfo/ElfFile.h"

#include <memory>

// The six object-access operations (exposed for the tests).
int ELF_DwarfSectionInfo(void* pObj, Dwarf_Half Index, Dwarf_Obj_Access_Section* pSection, int* pError);
Dwarf_Endianness ELF_DwarfByteOrder(void* pObj);
Dwarf_Small ELF_DwarfLengthSize(void* pObj);
Dwarf_Unsigned ELF_DwarfSectionCount(void* pObj);
int ELF_DwarfLoadSection(void* pObj, Dwarf_Half Index, Dwarf_Small** ppData, int* pError);

// libdwarf's error handler: reports the error as a reader message.
void ELF_OnDwarfError(Dwarf_Error Error, Dwarf_Ptr pErrArg);
// Maps a libdwarf error number onto the reader's codes 1 to 34.
U32 ELF_MapDwarfErrno(Dwarf_Unsigned Errno);
// Reports a libdwarf-style error raised by the reader itself.
void ELF_RaiseDwarfError(U32 Code, const char* sFunction);
// Reports a fault the reader found itself in DWARF data, as the message of
// the libdwarf error number of the same fault, with a text.
void ELF_RaiseDwarfErrno(Dwarf_Unsigned Errno, const char* sFunction, const char* sText);
// After a libdwarf call given pError: reports and frees an error result.
// Answers Result unchanged.
int ELF_DwarfCheck(Dwarf_Debug Dbg, int Result, Dwarf_Error* pError);

// Creates the libdwarf debug handle of a file: 0, 1 when the file has no
// DWARF sections, -1 on failure. ELF_DwarfFinish ends it.
int ELF_DwarfInit(ELF_FILE* pFile);
void ELF_DwarfFinish(ELF_FILE* pFile);
