#pragma once
// Reads register description files in the CMSIS-SVD format into the register
// tables: device files (root "device": peripherals, registers, fields and
// enumerated values, with derived peripherals, registers, clusters and fields,
// clusters, and arrays of peripherals, registers, clusters and fields) and the
// core's register set files (root "cpu": groups of core registers with their
// probe register indexes). Every file may be offered to both readers; each
// ignores a file of the other kind. Problems are logged; a damaged or hostile
// file gives a partial tree, never a crash or unbounded memory.

#include "views/registers/RegisterItem.h"

#include <QString>

// The most elements of one array (a larger array is skipped), the most items one file
// adds and the most items a tree holds.
constexpr U64 SVD_MAX_ARRAY_ELEMENTS = 65536;
constexpr U64 SVD_MAX_FILE_ITEMS = 1000000;
constexpr U64 SVD_MAX_ITEMS = 4000000;

void SvdReadDeviceFile(REG_TABLES* pTables, const QString& sPath);
void SvdReadCpuFile(REG_TABLES* pTables, const QString& sPath);
// Offers one file to both readers, the CPU reader first or second, parsing it once.
void SvdReadFile(REG_TABLES* pTables, const QString& sPath, bool IsCpuFirst);

// A scaled non-negative number: "+" removed, a last K/M/G/T multiplies by
// 10^3/6/9/12, a leading "#" reads binary, else C prefixes (0x, leading 0).
bool SvdParseNumber(const QString& sText, U64* pValue);
// The same from UTF-8 text, the plain forms (decimal, 0x and hex digits) read directly.
bool SvdParseNumber(const char* pText, size_t Size, U64* pValue);
