#pragma once
// Quantities with units: the four unit tables (SI prefixes, time in
// nanoseconds, frequency in hertz, sizes in bytes), lookups in both
// directions, the scaled text form ("1.5 us", "4 MHz", "2kB"), parsing of
// times and frequencies, and the decimal exponents and "nice" axis steps of
// the graph windows.

#include <QString>

#include "base/Types.h"

enum UNIT_TABLES {
  UNIT_TABLE_SI = 1,
  UNIT_TABLE_TIME = 2,
  UNIT_TABLE_FREQUENCY = 3,
  UNIT_TABLE_SIZE = 4,
};

// The name of the first entry with exactly this factor, else the table's
// fallback ("", "s", "Hz", "byte"); null for a table outside 1 to 4.
const char* TEXT_GetUnitName(U64 Factor, int Table);
// The factor of the unit suffix the text ends with (case ignored), 0 for none.
U64 TEXT_GetUnitFactor(const QString& Text, int Table);
void TEXT_StripUnitSuffix(QString& Text, int Table);
// Number, optional blank, unit; Decimals -1: up to 10 significant digits.
QString TEXT_FormatScaled(I64 Value, int Decimals, bool IsSigned, bool SpaceBeforeUnit, int Table);
QString TEXT_FormatTime(I64 Nanoseconds, int Decimals);
QString TEXT_FormatFrequency(U64 Hertz);
I64 TEXT_ParseTime(const QString& Text, bool* pOk);
I64 TEXT_ParseFrequency(const QString& Text, bool* pOk);

// floor(log10(Value)) for values from 10 on, 0 below; at most 19.
int UTIL_GetDecimalExponent(U64 Value);
// 10^n for n from 0 to 19, else 1.
U64 UTIL_PowerOfTen(int n);
// An axis step of 1, 2, 5 or 10 times a power of ten near the value.
double UTIL_GetNiceStep(double Value, bool RoundUp, int* pMultiplier);
