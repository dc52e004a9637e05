#pragma once
// Number texts typed by users back into values. Texts may carry the
// decorations the system writes itself (block separators, "b'"), C integer
// suffixes, SI or unit suffixes and, for floating-point values, a decimal
// comma. Every ok flag may be null and is cleared first.

#include <QByteArray>
#include <QString>

#include "base/Types.h"

// Prepares a text for conversion: decimal comma, block separators, "b'",
// unit suffixes of the table, C integer suffixes.
void TEXT_StripNumberDecorations(QString& Text, int UnitTable, bool IsFloat);
// Removes up to three trailing "u"/"l" letters, either case.
void TEXT_StripIntegerSuffix(QString& Text);

bool TEXT_IsFloatNumber(const QString& Text);
bool TEXT_IsIntegerNumber(const QString& Text);
bool TEXT_IsNumber(const QString& Text, bool TryStripped);

// Radix 2 or 16 read unsigned in that base; any other radix reads signed with
// the C convention ("0x" hexadecimal, leading "0" octal). SI suffixes scale.
I64 TEXT_ParseInteger(const QString& Text, int Radix, bool* pOk);
double TEXT_ParseDouble(const QString& Text, int UnitTable, bool* pOk);
// "start-end" (hexadecimal) or "start,size".
bool TEXT_ParseAddressRange(const QString& Text, U64* pStart, U64* pEnd);
bool TEXT_ParseBool(const QString& Text, bool* pOk);
// 2, 16, 10, or 0 when the text does not tell.
int TEXT_GetNumberBase(const QString& Text);
// The value's little-endian bytes, exactly as many as the type has; empty when
// the text is not accepted (no conversion, out of range, unknown size).
QByteArray TEXT_ParseTypedValue(const QString& Text, int TypeContext, int TypeCode, int Base);
