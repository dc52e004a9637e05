/*
 * Turns number texts into integers, doubles, address ranges, booleans and the little-endian bytes
 * of a target type. The integer, floating-point and typed parsers ask for the factor of a unit
 * suffix, strip separators and suffixes from a copy of the text, convert the rest with Qt and
 * scale by the factor. The typed parser scales the text before converting it, so the type's range
 * is checked on the scaled value. Results depend on the current block separators and, for typed
 * values, on the sizes the base-type query reports.
 */
#include "base/NumberParse.h"

#include <bit>
#include <limits>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/Units.h"

namespace {

void _SetOk(bool* pOk, bool Value) {
  if (pOk) {
    *pOk = Value;
  }
}

bool _IsDecDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// First-character rule of integer texts.
bool _PassesIntegerRule(const QString& Text) {
  if (Text.isEmpty()) {
    return false;
  }
  // A leading "b'" gets through because 'b' counts as a hexadecimal digit. A leading '+', '.' or
  // separator is refused here, before a conversion is tried.
  const QChar c = Text.front();
  return _IsDecDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || c == QLatin1Char('x') || c == QLatin1Char('X') ||
         c == QLatin1Char('-');
}

bool _PassesFloatRule(const QString& Text) {
  if (Text.isEmpty()) {
    return false;
  }
  const QChar c = Text.front();
  return _PassesIntegerRule(Text) || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('+');
}

QByteArray _LittleEndianBytes(U64 Value, int Size) {
  QByteArray Bytes(Size, 0);
  for (int i = 0; i < Size; ++i) {
    // Shifting the value instead of copying its memory makes the order independent of the host.
    // Negative numbers arrive sign-extended, so cutting them to Size keeps the two's complement
    // form: -2 in two bytes becomes FE FF.
    Bytes[i] = static_cast<char>(Value >> (8 * i));
  }
  return Bytes;
}

// Unsigned conversion by size: 2, 4 or 8 bytes, each within its own range.
QByteArray _ParseUnsignedBySize(const QString& Text, int Size, int Base) {
  bool Ok = false;
  U64 Value = 0;
  // The Qt conversion of matching width does the range check: "70000" fails for 2 bytes instead of
  // being cut to its low 16 bits.
  switch (Size) {
    case 2:
      Value = Text.toUShort(&Ok, Base);
      break;
    case 4:
      Value = Text.toUInt(&Ok, Base);
      break;
    case 8:
      Value = Text.toULongLong(&Ok, Base);
      break;
    // Also reached with size 0, when the size of the target's unsigned int is unknown.
    default:
      return QByteArray();
  }
  return Ok ? _LittleEndianBytes(Value, Size) : QByteArray();
}

// toInt, else toUInt taken as a 32-bit number of the given signedness.
bool _ParseInt32Loose(const QString& Text, int Base, bool UnsignedFallback, I64* pValue) {
  bool Ok = false;
  const int i = Text.toInt(&Ok, Base);
  if (Ok) {
    *pValue = i;
    return true;
  }
  // Reached by texts beyond the signed 32-bit range. 0xFFFFFFFF becomes 4294967295 with
  // UnsignedFallback and -1 without it, and the caller's range check then sees that number.
  const uint u = Text.toUInt(&Ok, Base);
  if (!Ok) {
    return false;
  }
  *pValue = UnsignedFallback ? static_cast<I64>(u) : static_cast<I64>(static_cast<I32>(u));
  return true;
}

// An SI suffix scales the value ("4k" is 4000): the text becomes the scaled
// value in decimal. False when it does not convert or the product overflows.
bool _ApplyFactor(QString& Text, U64 Factor, bool IsFloat, int& Base) {
  bool Ok = false;
  if (IsFloat) {
    const double d = Text.toDouble(&Ok);
    // 17 significant digits bring a double back unchanged when the caller converts the text again.
    Text = QString::number(d * static_cast<double>(Factor), 'g', 17);
    return Ok;
  }
  // Signed comes first so that negative values scale too; the unsigned attempt below serves values
  // above the signed 64-bit maximum.
  const I64 s = Text.toLongLong(&Ok, Base);
  I64 Product = 0;
  if (Ok) {
    if (__builtin_mul_overflow(s, static_cast<I64>(Factor), &Product)) {
      return false;
    }
    Text = QString::number(Product);
  } else {
    const U64 u = Text.toULongLong(&Ok, Base);
    U64 UProduct = 0;
    if (!Ok || __builtin_mul_overflow(u, Factor, &UProduct)) {
      return false;
    }
    Text = QString::number(UProduct);
  }
  // The text is decimal now, whatever base it was typed in. With the caller's base 16 left in
  // place, a scaled "4000" would be read as 0x4000.
  Base = 10;
  return true;
}

}  // namespace

void TEXT_StripIntegerSuffix(QString& Text) {
  // Three letters cover the longest C suffix: "10ull" becomes "10". The loop stops at the first
  // other character, so digits stay untouched.
  for (int i = 0; i < 3 && !Text.isEmpty(); ++i) {
    const QChar c = Text.back().toLower();
    if (c != QLatin1Char('u') && c != QLatin1Char('l')) {
      break;
    }
    Text.chop(1);
  }
}

void TEXT_StripNumberDecorations(QString& Text, int UnitTable, bool IsFloat) {
  if (Text.isEmpty()) {
    return;
  }
  if (IsFloat) {
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  const QChar Hex = TEXT_GetHexBlockSeparator();
  const QChar Dec = TEXT_GetDecBlockSeparator();
  const QChar Bin = TEXT_GetBinBlockSeparator();
  // A separator of 0 means none is set, so there is nothing to remove. The comparisons below save
  // a second pass when neighbouring settings share one character.
  if (Hex.unicode()) {
    Text.remove(Hex);
  }
  if (Dec != Hex && Dec.unicode()) {
    Text.remove(Dec);
  }
  if (Bin != Dec && Bin.unicode()) {
    Text.remove(Bin);
  }
  if (Text.startsWith(QLatin1String("b'"))) {
    Text.remove(QLatin1String("b'"));
  }
  TEXT_StripUnitSuffix(Text, UnitTable);
  TEXT_StripIntegerSuffix(Text);
}

bool TEXT_IsFloatNumber(const QString& Text) {
  bool Ok = false;
  // The comma operator runs the conversion just for its flag; the converted value is dropped.
  return _PassesFloatRule(Text) && (Text.toDouble(&Ok), Ok);
}

bool TEXT_IsIntegerNumber(const QString& Text) {
  bool Ok = false;
  return _PassesIntegerRule(Text) && (Text.toULongLong(&Ok, 0), Ok);
}

bool TEXT_IsNumber(const QString& Text, bool TryStripped) {
  // This is the integer rule although fractions are accepted further on: "0.5" passes, while ".5"
  // is refused here but accepted by TEXT_IsFloatNumber.
  if (!_PassesIntegerRule(Text)) {
    return false;
  }
  bool Ok = false;
  Text.toULongLong(&Ok, 0);
  if (!Ok) {
    Text.toDouble(&Ok);
  }
  if (Ok || !TryStripped) {
    return Ok;
  }
  QString Stripped = Text;
  TEXT_StripNumberDecorations(Stripped, UNIT_TABLE_SI, true);
  // Passing false limits the recursion to one more round. "4k" fails both conversions as typed,
  // then succeeds as "4".
  return TEXT_IsNumber(Stripped, false);
}

I64 TEXT_ParseInteger(const QString& Text, int Radix, bool* pOk) {
  _SetOk(pOk, false);
  QString t = Text;
  if (!t.isEmpty() && t.front() == QLatin1Char(' ')) {
    t = t.trimmed();
  }
  if (!_PassesIntegerRule(t)) {
    return 0;
  }
  // The factor has to be read before the decorations go, since stripping removes the suffix it is
  // derived from. A factor of 0 leaves the value unscaled.
  const U64 Factor = TEXT_GetUnitFactor(t, UNIT_TABLE_SI);
  TEXT_StripNumberDecorations(t, UNIT_TABLE_SI, false);
  bool Ok = false;
  U64 Value;
  if (Radix == 2 || Radix == 16) {
    // Reading unsigned admits full 64-bit patterns; sixteen F digits in radix 16 come back as -1
    // through the signed return type.
    Value = t.toULongLong(&Ok, Radix);
  } else {
    Value = static_cast<U64>(t.toLongLong(&Ok, 0));
  }
  if (Factor) {
    Value *= Factor;
  }
  _SetOk(pOk, Ok);
  return (Ok || !pOk) ? static_cast<I64>(Value) : 0;
}

double TEXT_ParseDouble(const QString& Text, int UnitTable, bool* pOk) {
  _SetOk(pOk, false);
  QString t = Text;
  if (!t.isEmpty() && t.front() == QLatin1Char(' ')) {
    t = t.trimmed();
  }
  // Stricter than the integer rule: words such as "inf" and "nan", which Qt would convert, end
  // here with 0 and a cleared flag, as does ".5".
  if (t.isEmpty() || !(_IsDecDigit(t.front()) || t.front() == QLatin1Char('-'))) {
    return 0;
  }
  const U64 Factor = TEXT_GetUnitFactor(t, UnitTable);
  TEXT_StripNumberDecorations(t, UnitTable, true);
  bool Ok = false;
  double Value = t.toDouble(&Ok);
  if (Factor) {
    Value *= static_cast<double>(Factor);
  }
  _SetOk(pOk, Ok);
  return (Ok || !pOk) ? Value : 0;
}

bool TEXT_ParseAddressRange(const QString& Text, U64* pStart, U64* pEnd) {
  QChar Sep;
  // The comma is looked for first, so a text with both characters is taken as start and size.
  if (Text.contains(QLatin1Char(','))) {
    Sep = QLatin1Char(',');
  } else if (Text.contains(QLatin1Char('-'))) {
    Sep = QLatin1Char('-');
  } else {
    return false;
  }
  const QStringList Parts = Text.split(Sep);
  // Exactly one separator is allowed; "-5-10" splits into three parts and is refused.
  if (Parts.size() != 2) {
    return false;
  }
  bool OkStart = false;
  bool OkSecond = false;
  const U64 Start = Parts[0].trimmed().toULongLong(&OkStart, 16);
  U64 End;
  if (Sep == QLatin1Char(',')) {
    // The size follows the C convention while the start is hexadecimal even without a prefix:
    // "1000,0x10" gives 0x1000 and 0x1010, but "1000,10" adds ten.
    End = Start + Parts[1].trimmed().toULongLong(&OkSecond, 0);
  } else {
    End = Parts[1].trimmed().toULongLong(&OkSecond, 16);
  }
  if (!OkStart || !OkSecond) {
    return false;
  }
  if (pStart) {
    *pStart = Start;
  }
  if (pEnd) {
    *pEnd = End;
  }
  return true;
}

bool TEXT_ParseBool(const QString& Text, bool* pOk) {
  static const char* const asTrue[] = {"true", "on", "1", "0x1", "enabled", "active", "yes"};
  static const char* const asFalse[] = {"false", "off", "0", "0x0", "disabled", "inactive", "no"};
  // Case is ignored but blanks are not trimmed, so " on" matches neither list. An unknown word
  // returns false just like "off"; pOk alone tells them apart.
  const QString t = Text.toLower();
  for (const char* s : asTrue) {
    if (t == QLatin1String(s)) {
      _SetOk(pOk, true);
      return true;
    }
  }
  for (const char* s : asFalse) {
    if (t == QLatin1String(s)) {
      _SetOk(pOk, true);
      return false;
    }
  }
  _SetOk(pOk, false);
  return false;
}

int TEXT_GetNumberBase(const QString& Text) {
  if (Text.contains(QLatin1String("b'"))) {
    return 2;
  }
  if (Text.contains(QLatin1String("0x"))) {
    return 16;
  }
  const QChar Dec = TEXT_GetDecBlockSeparator();
  const QChar Hex = TEXT_GetHexBlockSeparator();
  int Pos = Dec.unicode() ? Text.lastIndexOf(Dec) : -1;
  if (Pos < 0 && Hex.unicode()) {
    Pos = Text.lastIndexOf(Hex);
  }
  // Without a prefix, the index of the last separator decides, which works for texts of two
  // groups: "1234_5678" has it at 4 and gives 16, "123_456" has it at 3 and gives 10. Other
  // positions give 0.
  return Pos == 4 ? 16 : Pos == 3 ? 10 : 0;
}

QByteArray TEXT_ParseTypedValue(const QString& Text, int TypeContext, int TypeCode, int Base) {
  const bool IsFloat = TypeCode == BT_FLOAT || TypeCode == BT_DOUBLE;
  QString t = Text.trimmed();
  const U64 Factor = TEXT_GetUnitFactor(t, UNIT_TABLE_SI);
  // This also drops "b'", so the caller must state binary through Base: with Base 0 or 10,
  // "b'1010" would be read as one thousand and ten.
  TEXT_StripNumberDecorations(t, UNIT_TABLE_SI, IsFloat);
  if (t.isEmpty()) {
    return QByteArray();
  }
  if (Factor && !_ApplyFactor(t, Factor, IsFloat, Base)) {
    return QByteArray();
  }
  const BASE_TYPE_INFO Info = TEXT_GetBaseTypeInfo(TypeContext, TypeCode);
  const int Size = static_cast<int>(Info.Size);
  bool Ok = false;
  I64 Value = 0;
  // The character and boolean cases return before the size is looked at, so they work without a
  // loaded core.
  switch (TypeCode) {
    case BT_CHAR:
      if (_ParseInt32Loose(t, Base, false, &Value) && Value >= -128 && Value <= 127) {
        return _LittleEndianBytes(static_cast<U64>(Value), 1);
      }
      return QByteArray();
    case BT_UCHAR: {
      const uint u = t.toUInt(&Ok, Base);
      return (Ok && u <= 255) ? _LittleEndianBytes(u, 1) : QByteArray();
    }
    case BT_BOOL: {
      const uint u = t.toUInt(&Ok, Base);
      return (Ok && u <= 1) ? _LittleEndianBytes(u, 1) : QByteArray();
    }
    case BT_FLOAT:
    case BT_DOUBLE: {
      const double d = t.toDouble(&Ok);
      // The target's size picks the encoding, not the type code, because a core may use 4 bytes
      // for double. As a 4-byte value, 1.0 becomes 00 00 80 3F.
      if (Size == 8) {
        return Ok ? _LittleEndianBytes(std::bit_cast<U64>(d), 8) : QByteArray();
      }
      if (Size == 4) {
        return Ok ? _LittleEndianBytes(std::bit_cast<U32>(static_cast<float>(d)), 4) : QByteArray();
      }
      // Size 0 just means that no size is known and stays silent; other unsupported sizes are
      // logged.
      if (Size != 0) {
        LogWarning(QStringLiteral("parsing of floating point types < 4 bytes not yet implemented"));
      }
      return QByteArray();
    }
    default:
      break;
  }
  if (Size == 0) {
    return QByteArray();  // no core tells the type's size
  }
  if (Size == 1) {
    // A one-byte integer (an enumeration, say) gets exactly one byte.
    if (Info.IsSigned) {
      Ok = _ParseInt32Loose(t, Base, false, &Value) && Value >= -128 && Value <= 127;
    } else {
      const uint u = t.toUInt(&Ok, Base);
      Value = u;
      Ok = Ok && u <= 255;
    }
    return Ok ? _LittleEndianBytes(static_cast<U64>(Value), 1) : QByteArray();
  }
  if (Info.IsSigned) {
    switch (Size) {
      case 2:
        Ok = _ParseInt32Loose(t, Base, false, &Value) && Value >= -32768 && Value <= 32767;
        return Ok ? _LittleEndianBytes(static_cast<U64>(Value), 2) : QByteArray();
      case 4:
        Ok = _ParseInt32Loose(t, Base, true, &Value) && Value >= std::numeric_limits<I32>::min() &&
             Value <= std::numeric_limits<I32>::max();
        return Ok ? _LittleEndianBytes(static_cast<U64>(Value), 4) : QByteArray();
      case 8: {
        U64 v = static_cast<U64>(t.toLongLong(&Ok, Base));
        // Lets a signed 64-bit value be typed as a bit pattern: 0xFFFFFFFFFFFFFFFF exceeds the
        // signed range and is stored as eight FF bytes.
        if (!Ok) {
          v = t.toULongLong(&Ok, Base);
        }
        return Ok ? _LittleEndianBytes(v, 8) : QByteArray();
      }
      default:
        break;
    }
  } else if (Size == 2 || Size == 4 || Size == 8) {
    return _ParseUnsignedBySize(t, Size, Base);
  }
  // Any other size: as the target's unsigned int.
  return _ParseUnsignedBySize(t, static_cast<int>(TEXT_GetBaseTypeInfo(TypeContext, BT_UINT).Size), Base);
}
