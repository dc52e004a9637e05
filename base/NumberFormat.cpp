/*
 * Turns numbers, raw memory values and dates into display text, with optional prefixes, digit
 * grouping and bit masks. The typed entry point asks a registered query for the size and
 * signedness of a type, assembles the bytes and hands them to the hex, decimal, binary, character
 * or floating point formatter. Decimal grouping first inserts commas and then swaps them for the
 * wanted separator, while hex grouping places its separator directly. The separators and the query
 * are shared atomics, so a change affects later calls on every thread. Input that cannot be shown
 * mostly gives an empty string.
 */
#include "base/NumberFormat.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "base/FormatEngine.h"
#include "base/Log.h"
#include "base/Util.h"

namespace {

// Null until TEXT_SetBaseTypeQuery is called; until then every type reports size 0 and typed
// values come out empty.
std::atomic<BASE_TYPE_QUERY> BaseTypeQuery{nullptr};
// Written by the GUI thread, read by every thread.
std::atomic<char16_t> HexBlockSeparator{TEXT_HALF_SPACE};
std::atomic<char16_t> DecBlockSeparator{TEXT_HALF_SPACE};
std::atomic<char16_t> BinBlockSeparator{TEXT_HALF_SPACE};

// The first byte is the least significant: 34 12 gives 0x1234. Size must not exceed 8, because a
// shift by 64 bits or more is undefined.
U64 _ReadLittleEndian(const U8* p, int Size) {
  U64 v = 0;
  for (int i = 0; i < Size; ++i) {
    v |= static_cast<U64>(p[i]) << (8 * i);
  }
  return v;
}

// Inserts "," between thousands of a plain decimal text (with optional "-").
QString _GroupThousands(const QString& Plain) {
  const int DigitsStart = Plain.startsWith(QLatin1Char('-')) ? 1 : 0;
  QString r = Plain;
  // Walks from the right so that earlier inserts do not move later positions. The bound keeps a
  // comma from following the sign: "-123" starts at i = 1 and is left alone, "-1234" starts at 2
  // and becomes "-1,234".
  for (int i = r.size() - 3; i > DigitsStart; i -= 3) {
    r.insert(i, QLatin1Char(','));
  }
  return r;
}

// A null Separator selects the configured decimal separator. If that one is null too, the commas
// are removed again and the digits run together.
QString _FormatDecimal(const QString& Plain, bool Grouped, QChar Separator) {
  if (!Grouped) {
    return Plain;
  }
  QString r = _GroupThousands(Plain);
  TEXT_ReplaceGroupSeparator(r, true, Separator.unicode() ? Separator : TEXT_GetDecBlockSeparator());
  return r;
}

}  // namespace

void TEXT_SetBaseTypeQuery(BASE_TYPE_QUERY Query) {
  BaseTypeQuery = Query;
}

BASE_TYPE_INFO TEXT_GetBaseTypeInfo(int TypeContext, int TypeCode) {
  BASE_TYPE_INFO Info{};
  // Loaded once, so the null test and the call see the same pointer even if another thread changes
  // the query in between.
  const BASE_TYPE_QUERY Query = BaseTypeQuery;
  if (Query) {
    Query(TypeContext, TypeCode, &Info);  // the result code is not consulted
  }
  return Info;
}

QChar TEXT_GetHexBlockSeparator() { return QChar(HexBlockSeparator.load()); }
QChar TEXT_GetDecBlockSeparator() { return QChar(DecBlockSeparator.load()); }
QChar TEXT_GetBinBlockSeparator() { return QChar(BinBlockSeparator.load()); }
void TEXT_SetHexBlockSeparator(QChar c) { HexBlockSeparator = c.unicode(); }
void TEXT_SetDecBlockSeparator(QChar c) { DecBlockSeparator = c.unicode(); }
void TEXT_SetBinBlockSeparator(QChar c) { BinBlockSeparator = c.unicode(); }

// A null character stands for "no separator". The value 1 and unknown values fall back to the half
// space.
QChar TEXT_BlockSeparatorFromPref(int PrefValue) {
  switch (PrefValue) {
    case 0:
      return QChar();
    case 2:
      return QLatin1Char(' ');
    case 3:
      return QLatin1Char(',');
    case 4:
      return QLatin1Char(':');
    case 5:
      return QLatin1Char('_');
    default:
      return QChar(TEXT_HALF_SPACE);
  }
}

QString TEXT_FormatHex(U64 Value, int Digits, bool Prefix, bool Group, bool HalfSpaceAllowed) {
  // A null separator switches grouping off altogether, which also drops the "0x" that
  // TEXT_FormatHexDigits adds to short grouped texts.
  const bool DoGroup = Group && TEXT_GetHexBlockSeparator().unicode() != 0;
  return TEXT_FormatHexDigits(Value, Digits, Prefix, DoGroup, HalfSpaceAllowed);
}

QString TEXT_FormatHexDigits(U64 Value, int Digits, bool Prefix, bool Group, bool HalfSpaceAllowed) {
  // Without grouping only 0 means "as many as needed" (a negative count
  // counts as a large unsigned one); with grouping any count up to 0 does.
  const bool OwnCount = Group ? Digits <= 0 : Digits == 0;
  U32 Count = OwnCount ? UTIL_CountHexDigits(Value) : static_cast<U32>(Digits);
  // Up to five digits stay in one piece even when grouping is on, and then carry "0x" whatever
  // Prefix says. Longer grouped texts take the block path below, which writes no prefix.
  if (!Group || Count <= 5) {
    if (Count > 20) {
      // Two prefix characters, 20 digits and the terminator take 23 of the 24 bytes of acBuf.
      Count = 20;
    }
    char acBuf[24];
    char* p = acBuf;
    if (Prefix || Group) {
      *p++ = '0';
      *p++ = 'x';
    }
    // Digits beyond the value's sixteen are leading zeros.
    for (; Count > 16; --Count) {
      *p++ = '0';
    }
    UTIL_FormatHexDigits(p, Value, false, static_cast<int>(Count));
    return QString::fromLatin1(acBuf);
  }
  QChar Sep = TEXT_GetHexBlockSeparator();
  // Only the half space is replaced for callers that cannot show it; other configured separators
  // are kept.
  if (Sep.unicode() == TEXT_HALF_SPACE && !HalfSpaceAllowed) {
    Sep = QLatin1Char(' ');
  }
  // Rounds up to whole blocks, so 6 digits give two blocks: 0x123456 becomes 0012 and 3456. The
  // cap of four keeps the shift below at 48 bits or less and the text within acText.
  const U32 NumBlocks = Count >= 16 ? 4 : (Count + 3) / 4;
  // Built in place: four blocks of four digits and three separators at most.
  QChar acText[19];
  int n = 0;
  for (int Block = static_cast<int>(NumBlocks) - 1; Block >= 0; --Block) {
    const U64 Bits = Value >> (16 * Block);
    for (int Shift = 12; Shift >= 0; Shift -= 4) {
      acText[n++] = QLatin1Char("0123456789ABCDEF"[(Bits >> Shift) & 0xF]);
    }
    if (Block > 0 && Sep.unicode() != 0) {
      acText[n++] = Sep;
    }
  }
  return QString(acText, n);
}

QString TEXT_FormatAddressRange(U64 First, U64 Last, U8 Digits) {
  if (First == Last) {
    return QString();
  }
  return TEXT_FormatHex(First, Digits) + QLatin1Char('-') + TEXT_FormatHex(Last, Digits);
}

QString TEXT_FormatHexBytes(const QByteArray& Bytes) {
  QString r;
  r.reserve(Bytes.size() * 3);
  for (int i = 0; i < Bytes.size(); ++i) {
    if (i) {
      r += QLatin1Char(' ');
    }
    char acByte[4];
    // The cast to U8 prevents sign extension where char is signed; otherwise byte 0xFF would
    // arrive as a value with all upper bits set.
    UTIL_FormatHexDigits(acByte, static_cast<U8>(Bytes.at(i)), false, 2);
    r += QLatin1String(acByte);
  }
  return r;
}

// Shows digits whose mask nibble is 0 as "X": value 0x1234 with mask 0xFF0F gives "12X4". A nibble
// that is only partly masked cannot be shown as one digit and makes the result empty. A full mask
// always gets the prefix request, a zero mask gives an empty text.
QString TEXT_FormatMaskedHex(U64 Value, U64 Mask, bool Prefix, bool Group) {
  if (Mask == ~0ull) {
    return TEXT_FormatHex(Value, 0, true, Group, true);
  }
  if (Mask == 0) {
    return QString();
  }
  // The digit count comes from the value alone, so mask nibbles above its highest nonzero digit
  // are not examined. For 0x1234 there are 51 leading zeros, and 12 / 4 + 1 gives 4.
  const int NumDigits = Value == 0 ? 1 : (63 - std::countl_zero(Value)) / 4 + 1;
  QString r;
  for (int i = 0; i < NumDigits; ++i) {
    const U64 MaskNibble = (Mask >> (4 * i)) & 0xF;
    if (MaskNibble == 0) {
      r.prepend(QLatin1Char('X'));
    } else if (MaskNibble == 0xF) {
      r.prepend(QLatin1Char("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]));
    } else {
      return QString();
    }
  }
  const QChar Sep = TEXT_GetHexBlockSeparator();
  // One separator at most, in front of the last four digits, and only from eight digits on.
  if (Group && r.size() >= 8 && Sep.unicode() != 0) {
    r.insert(r.size() - 4, Sep);
  }
  if (Prefix) {
    r.prepend(QLatin1String("0x"));
  }
  return r;
}

QString TEXT_FormatBinary(U64 Value, int Digits, bool Prefix) {
  QString r = QString::number(Value, 2);
  if (Digits > 0 && r.size() < Digits) {
    r = r.rightJustified(Digits, QLatin1Char('0'));
  }
  // Splits off blocks of four from the right, but leaves a leading block of four to seven digits:
  // eight digits become 4 + 4, nine become 5 + 4, and seven stay whole.
  for (int i = r.size() - 4; i > 3; i -= 4) {
    r.insert(i, QLatin1Char(' '));
  }
  return Prefix ? QLatin1String("b'") + r : r;
}

// Writes the highest bit first: FirstBit 4 and Count 3 give "[6:4]".
QString TEXT_FormatBitRange(int FirstBit, int Count) {
  if (Count == 0) {
    return QString();
  }
  return QStringLiteral("[%1:%2]").arg(FirstBit + Count - 1).arg(FirstBit);
}

QString TEXT_FormatInt(I32 Value, bool Group, QChar Separator) {
  return TEXT_FormatInt64(Value, Group, Separator);
}

QString TEXT_FormatUInt(U32 Value, bool Group, QChar Separator) {
  return TEXT_FormatUInt64(Value, Group, Separator);
}

QString TEXT_FormatInt64(I64 Value, bool Group, QChar Separator) {
  const bool Big = Value <= -1000 || Value >= 1000;
  return _FormatDecimal(QString::number(Value), Group && Big, Separator);
}

QString TEXT_FormatUInt64(U64 Value, bool Group, QChar Separator) {
  return _FormatDecimal(QString::number(Value), Group && Value >= 1000, Separator);
}

QString TEXT_FormatDoubleGrouped(double Value, QChar Separator) {
  // Out of the signed 64-bit range counts as the most negative value.
  const bool InRange = Value > -9223372036854775808.0 && Value < 9223372036854775808.0;
  const I64 Whole = InRange ? static_cast<I64>(Value) : INT64_MIN;
  // Six significant digits: 123456.7 becomes "123457" and then "123,457", while 1234567 becomes
  // "1.23457e+06" and gets no comma.
  QString r = QString::number(Value, 'g', 6);
  if (Whole > -1000 && Whole < 1000) {
    return r;
  }
  // The English form: "," between the thousands of the integer part (an
  // exponent form has a single integer digit and stays as it is).
  const int IntEnd = r.indexOf(QLatin1Char('.')) >= 0 ? r.indexOf(QLatin1Char('.')) : r.size();
  if (!r.contains(QLatin1Char('e'))) {
    r = _GroupThousands(r.left(IntEnd)) + r.mid(IntEnd);
  }
  TEXT_ReplaceGroupSeparator(r, true, Separator.unicode() ? Separator : TEXT_GetDecBlockSeparator());
  return r;
}

// Expects commas as the group marks in Text. A null Separator deletes them, turning "1,234" into
// "1234".
void TEXT_ReplaceGroupSeparator(QString& Text, bool Grouped, QChar Separator) {
  if (!Grouped || Separator == QLatin1Char(',')) {
    return;
  }
  if (Separator.unicode() == 0) {
    Text.remove(QLatin1Char(','));
  } else {
    Text.replace(QLatin1Char(','), Separator);
  }
}

QString TEXT_FormatPercent(float Value, int Decimals) {
  QString r = QString::number(Value, 'f', Decimals) + QLatin1Char('%');
  if (Value < 10) {
    r.prepend(QLatin1String("  "));
  } else if (Value < 100) {
    r.prepend(QLatin1Char(' '));
  }
  return r;
}

// Reads the value as little-endian bytes, so paValue must point to at least as many bytes as the
// query reports for the type. Null data, an unknown size or an unsupported combination gives an
// empty string.
QString TEXT_FormatTypedValue(const void* paValue, int TypeContext, int TypeCode, int DisplayFormat, int Digits,
                              bool Prefix, bool Group) {
  if (!paValue) {
    return QString();
  }
  const U8* p = static_cast<const U8*>(paValue);
  if (DisplayFormat == DISPLAY_FORMAT_DEFAULT) {
    DisplayFormat = (TypeCode == BT_OTHER || TypeCode == BT_POINTER) ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC;
  }
  const BASE_TYPE_INFO Info = TEXT_GetBaseTypeInfo(TypeContext, TypeCode);
  const int Size = static_cast<int>(Info.Size);
  if (Size == 0) {
    return QString();  // no core tells the type's size
  }
  const bool HasIntSize = Size == 1 || Size == 2 || Size == 4 || Size == 8;
  if (TypeCode == BT_FLOAT || TypeCode == BT_DOUBLE) {
    if (Size == 4) {
      return TEXT_FormatFloat(std::bit_cast<float>(static_cast<U32>(_ReadLittleEndian(p, 4))), DisplayFormat, Digits,
                              Prefix, Group);
    }
    if (Size == 8) {
      return TEXT_FormatDouble(std::bit_cast<double>(_ReadLittleEndian(p, 8)), DisplayFormat, Digits, Prefix, Group);
    }
    LogWarning(QStringLiteral("display of floating point types > 8 bytes not yet implemented"));
    return QString();
  }
  if (TypeCode == BT_BOOL) {
    // Booleans ignore the display format, and only the first byte counts.
    return TEXT_FormatBinary(p[0], 1, false);
  }
  switch (DisplayFormat) {
    case DISPLAY_FORMAT_HEX:
      return HasIntSize ? TEXT_FormatHex(_ReadLittleEndian(p, Size), Digits, Prefix, Group, true) : QString();
    case DISPLAY_FORMAT_DEC: {
      const U64 Raw = HasIntSize ? _ReadLittleEndian(p, Size) : 0;
      if (Info.IsSigned) {
        switch (Size) {
          case 1:
            return QString::number(static_cast<I8>(Raw));
          case 2:
            // The narrowing cast restores the sign before widening: bytes FE FF read as 0xFFFE and
            // become -2.
            return TEXT_FormatInt(static_cast<I16>(Raw), Group);
          case 4:
            return TEXT_FormatInt(static_cast<I32>(Raw), Group);
          case 8:
            return TEXT_FormatInt64(static_cast<I64>(Raw), Group);
        }
      } else {
        switch (Size) {
          case 1:
            return QString::number(static_cast<U8>(Raw));
          case 2:
            return TEXT_FormatInt(static_cast<U16>(Raw), Group);
          case 4:
            return TEXT_FormatUInt(static_cast<U32>(Raw), Group);
          case 8:
            return TEXT_FormatUInt64(Raw, Group);
        }
      }
      return QString();
    }
    case DISPLAY_FORMAT_CHAR:
      return Size > 0 ? TEXT_FormatCharLiteral(p[0]) : QString();
    case DISPLAY_FORMAT_BINARY:
      // Exactly the type's own bytes.
      return HasIntSize ? TEXT_FormatBinary(_ReadLittleEndian(p, Size), Digits, Prefix) : QString();
    default:
      return QString();
  }
}

namespace {

// A float (32-bit pattern) or double (64-bit pattern, Is64) in a display format.
QString _FormatFloatBits(U64 Bits, bool Is64, int DisplayFormat, int Digits, bool Prefix, bool Group) {
  char acText[FORMAT_SHARED_BUF_SIZE];
  switch (DisplayFormat) {
    case DISPLAY_FORMAT_HEX:
      return TEXT_FormatHex(Bits, Digits, Prefix, Group, true);
    case DISPLAY_FORMAT_CHAR:
      return TEXT_FormatCharLiteral(static_cast<U8>(Bits));
    case DISPLAY_FORMAT_BINARY:
      if (Is64) {
        // Digits and Prefix have no effect here; the "b'" is always written.
        FormatToBuffer(acText, sizeof(acText), "b'%llb", Bits);
      } else {
        FormatToBuffer(acText, sizeof(acText), "b'%b", static_cast<U32>(Bits));
      }
      return QString::fromLatin1(acText);
    default:
      if (Is64) {
        // The engine receives the bit pattern as an integer, not a double, so a standard printf
        // could not take its place.
        FormatToBuffer(acText, sizeof(acText), "%llg", Bits);
      } else {
        FormatToBuffer(acText, sizeof(acText), "%g", static_cast<U32>(Bits));
      }
      return QString::fromLatin1(acText);
  }
}

}  // namespace

QString TEXT_FormatDouble(double Value, int DisplayFormat, int Digits, bool Prefix, bool Group) {
  return _FormatFloatBits(std::bit_cast<U64>(Value), true, DisplayFormat, Digits, Prefix, Group);
}

QString TEXT_FormatFloat(float Value, int DisplayFormat, int Digits, bool Prefix, bool Group) {
  return _FormatFloatBits(std::bit_cast<U32>(Value), false, DisplayFormat, Digits, Prefix, Group);
}

QString TEXT_FormatCharLiteral(U8 Character) {
  QString Body;
  if (Character == '\n') {
    Body = QStringLiteral("\\n");
  } else if (Character == '\r') {
    Body = QStringLiteral("\\r");
  } else if (Character == 0) {
    Body = QStringLiteral("\\0");
  } else if (QChar(Character).isPrint()) {
    // The byte is taken as a Latin-1 code, so printable characters above 127 appear as themselves.
    Body = QChar(Character);
  } else {
    // Octal, as C reads a numeric escape.
    Body = QStringLiteral("\\%1").arg(Character, 3, 8, QLatin1Char('0'));
  }
  return QLatin1Char('\'') + Body + QLatin1Char('\'');
}

QString TEXT_FormatElapsedTime(U64 Time, bool WithUnit, bool IsNanoseconds, bool WithGroupSeparator) {
  return QString::fromLatin1(UTIL_FormatElapsedTime(Time, WithUnit, IsNanoseconds, WithGroupSeparator));
}

QString TEXT_FormatDateYYMMDD(const QDate& Date) {
  // Each part is padded to two digits, which keeps the text at six characters: year 2007 gives
  // "07", day 5 gives "05".
  return QStringLiteral("%1%2%3")
      .arg(Date.year() % 100, 2, 10, QLatin1Char('0'))
      .arg(Date.month(), 2, 10, QLatin1Char('0'))
      .arg(Date.day(), 2, 10, QLatin1Char('0'));
}
