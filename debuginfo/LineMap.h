#pragma once
// Index step 6 of the open: the line map from the reader's source-line
// records, in both directions (address to locations, line to addresses).

#include <string>
#include <vector>

#include "base/Types.h"

struct ELF_FILE;

void ELFWRAP_BuildLineMap();

// Addresses that linkers write for the code of removed sections in the
// debug information: all ones and all ones minus one, of 32 or 64 bits.
bool ELF_IsTombstoneAddr(U64 Address);

// For every unit of the file, whether its code really lies at address 0,
// given the names of the program's function symbols at 0. A function that the
// linker removed keeps its line sequence and its entries with addresses that
// start at 0; on a part whose flash starts at 0 they would cover real code.
std::vector<bool> ELF_UnitsWithCodeAtZero(ELF_FILE* pFile, const std::vector<std::string>& NamesAtZero);
