#pragma once
// Symbol lookup: the program's functions and globals, the symbols of a name,
// at a source line and at an address, the function holding an address, the
// label of an address, and the local scope of the selected frame.

#include <QString>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

ELF_SYM_LIST ELFWRAP_GetFuncs();
ELF_SYM_LIST ELFWRAP_GetGlobalVars();
ELF_SYM_LIST ELFWRAP_GetInlineInstances(ELF_SYM_HANDLE Function);
ELF_SYM_LIST ELFWRAP_GetLocalSyms(bool All);

ELF_SYM_LIST ELFWRAP_FindSymsByName(const QString& sName, bool Globals, bool Locals, bool Types, bool ElfSyms,
                                    bool SortByKind);
ELF_SYM_LIST ELFWRAP_GetSymsAtSrcLoc(const CSrcLoc& Loc);
ELF_SYM_LIST ELFWRAP_GetSymsAtAddr(U64 Address, bool Globals, bool Locals, bool ElfSyms);
ELF_SYM_HANDLE ELFWRAP_GetElfSymAtAddr(U64 Address);
// Without Outermost the innermost inlined instance holding the address,
// else (or without one) the enclosing subprogram; 0 when none.
ELF_SYM_HANDLE ELFWRAP_GetFuncAtAddr(U64 Address, bool Outermost);
QString ELFWRAP_GetAddrLabel(U64 Address, bool Exact);

void ELFWRAP_SetLocalScope(U64 Pc);
