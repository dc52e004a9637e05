#pragma once
// Which attributes a DIE's abbreviation lists, read once per abbreviation
// while a file loads: the loader then asks libdwarf only about attributes a
// DIE has, instead of letting it walk the DIE's values for each question.

#include "base/Types.h"

#include <libdwarf/libdwarf.h>

struct ELF_FILE;

// The same answers as ELF_HasOwnAttr and ELF_GetOwnFlag of the DIE alone,
// without libdwarf's walk where the abbreviation lists no such attribute.
bool ELF_HasOwnAttr(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);
bool ELF_GetOwnFlag(ELF_FILE* pFile, Dwarf_Die Die, U16 Code);

// Drops the abbreviations read for a file (before it loads and when it closes).
void ELF_ForgetAbbrevs(const ELF_FILE* pFile);
