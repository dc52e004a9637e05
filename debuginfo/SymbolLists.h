#pragma once
// Index steps of the open that collect the program's symbols: the program
// data segments (step 1), the ELF symbol list (4), the DWARF symbol lists (5)
// and the walk over the call-frame description entries (12).

#include <QString>

#include <vector>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

void ELFWRAP_LoadSegments(const QString& sPath);
void ELFWRAP_BuildElfSymList();
// The same in two halves: the list, the function candidates and what the
// line map needs of them (the lowest function address, the functions at 0),
// answering each listed symbol's address; then the index of the list by
// address (ElfSymsByAddr, ElfSymAddrs), which the open needs only once it ends.
std::vector<U64> ELFWRAP_ListElfSyms();
void ELFWRAP_IndexElfSymsByAddr(std::vector<U64> Addrs);
void ELFWRAP_BuildDwarfLists();
void ELFWRAP_BuildCfiRanges();
// Empties the list and appends Item(i) for i below Count(); warns about null handles.
void ELFWRAP_FillSymList(ELF_SYM_LIST& List, U32 Count, ELF_SYM_HANDLE (*Item)(U32 i));
ELF_SYM_LIST ELFWRAP_GetLocalList(ELF_SYM_HANDLE Function);
