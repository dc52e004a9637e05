#pragma once
// The common text forms of numbers: hexadecimal with digit count, "0x" prefix
// and blocks of four digits; binary with "b'" and blocks of four; decimal with
// thousands grouping; target values of C base types in a display format;
// floating-point values; character literals; masked hexadecimal; address
// ranges, byte lists, bit ranges, percentages and date stamps.

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>

#include "base/Types.h"

// Display formats; the value doubles as the radix.
enum DISPLAY_FORMAT {
  DISPLAY_FORMAT_DEFAULT = 0,
  DISPLAY_FORMAT_BINARY = 2,
  DISPLAY_FORMAT_CHAR = 8,
  DISPLAY_FORMAT_DEC = 10,
  DISPLAY_FORMAT_HEX = 16,
};

// Type codes of target values as the C type descriptor hands them out.
enum BASE_TYPE_CODES {
  BT_OTHER = 0,
  BT_CHAR = 1,
  BT_UCHAR = 2,
  BT_SHORT = 3,
  BT_USHORT = 4,
  BT_INT = 5,
  BT_UINT = 6,
  BT_LONG = 7,
  BT_ULONG = 8,
  BT_LONGLONG = 9,
  BT_ULONGLONG = 10,
  BT_FLOAT = 11,
  BT_DOUBLE = 12,
  BT_LONGDOUBLE = 13,
  BT_BOOL = 14,
  BT_POINTER = 15,  // also references and arrays
  BT_ENUM = 16,
};

// Size and signedness of a type code on the target core.
struct BASE_TYPE_INFO {
  U32 Reserved0;
  U32 Size;  // bytes
  U32 Reserved1;
  U8 IsSigned;
};

// The base-type query of the target core support layer; it registers itself
// when a core is loaded (and null when it goes). Without a query every size
// is unknown and typed values give empty texts.
typedef int (*BASE_TYPE_QUERY)(int TypeContext, int TypeCode, BASE_TYPE_INFO* pInfo);
void TEXT_SetBaseTypeQuery(BASE_TYPE_QUERY Query);
// Size and signedness of a type code; size 0 when unknown.
BASE_TYPE_INFO TEXT_GetBaseTypeInfo(int TypeContext, int TypeCode);

// Block separators, 0 for none; all start as U+2008 (punctuation space). The
// main window sets them from the block-separator preferences.
constexpr char16_t TEXT_HALF_SPACE = 0x2008;
QChar TEXT_GetHexBlockSeparator();
QChar TEXT_GetDecBlockSeparator();
QChar TEXT_GetBinBlockSeparator();
void TEXT_SetHexBlockSeparator(QChar c);
void TEXT_SetDecBlockSeparator(QChar c);
void TEXT_SetBinBlockSeparator(QChar c);
// Preference value ("None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5")
// to separator character.
QChar TEXT_BlockSeparatorFromPref(int PrefValue);

// Hexadecimal.
QString TEXT_FormatHex(U64 Value, int Digits = 0, bool Prefix = false, bool Group = false, bool HalfSpaceAllowed = true);
QString TEXT_FormatHexDigits(U64 Value, int Digits, bool Prefix, bool Group, bool HalfSpaceAllowed);
QString TEXT_FormatAddressRange(U64 First, U64 Last, U8 Digits);
QString TEXT_FormatHexBytes(const QByteArray& Bytes);
QString TEXT_FormatMaskedHex(U64 Value, U64 Mask, bool Prefix, bool Group);

// Binary and bit ranges.
QString TEXT_FormatBinary(U64 Value, int Digits, bool Prefix);
QString TEXT_FormatBitRange(int FirstBit, int Count);

// Decimal. A separator of 0 means the decimal block separator.
QString TEXT_FormatInt(I32 Value, bool Group, QChar Separator = QChar());
QString TEXT_FormatUInt(U32 Value, bool Group, QChar Separator = QChar());
QString TEXT_FormatInt64(I64 Value, bool Group, QChar Separator = QChar());
QString TEXT_FormatUInt64(U64 Value, bool Group, QChar Separator = QChar());
QString TEXT_FormatDoubleGrouped(double Value, QChar Separator = QChar());
void TEXT_ReplaceGroupSeparator(QString& Text, bool Grouped, QChar Separator);
QString TEXT_FormatPercent(float Value, int Decimals);

// Values of target data. paValue holds the value's bytes, little-endian.
QString TEXT_FormatTypedValue(const void* paValue, int TypeContext, int TypeCode, int DisplayFormat, int Digits,
                              bool Prefix, bool Group);
QString TEXT_FormatDouble(double Value, int DisplayFormat, int Digits, bool Prefix, bool Group);
QString TEXT_FormatFloat(float Value, int DisplayFormat, int Digits, bool Prefix, bool Group);
// A C character literal in single quotes; non-printable bytes as octal escapes.
QString TEXT_FormatCharLiteral(U8 Character);

// Other forms.
QString TEXT_FormatElapsedTime(U64 Time, bool WithUnit, bool IsNanoseconds, bool WithGroupSeparator);
QString TEXT_FormatDateYYMMDD(const QDate& Date);
