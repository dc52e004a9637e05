/*
 * Checks how numbers turn into display text: hexadecimal, binary, decimal, floating point,
 * character literals and a few special forms. Separators and the query for base type sizes are
 * global settings, which the fixture sets before each test and resets afterwards, so a test may
 * change them freely. Typed values pass through that query first, which supplies the size and sign
 * used to read the raw bytes. Most results go through S to become std::string, which compares
 * directly with plain literals.
 */
#include <gtest/gtest.h>

#include <bit>

#include "base/NumberFormat.h"
#include "tests/base/NumberTestSupport.h"

using NumberTestSupport::S;
using NumberFormat = NumberTestSupport::ArmNumberTest;

namespace {
// Expected texts that contain the half space are built from this constant, since it would look
// like an ordinary space inside a literal.
const QString HalfSpace = QString(QChar(TEXT_HALF_SPACE));
}  // namespace

TEST_F(NumberFormat, Hex) {
  struct CASE {
    U64 Value;
    int Digits;
    bool Prefix;
    bool Group;
    bool HalfSpace;
    QString Want;
  };
  // Grouping works in blocks of four digits and rounds the width up, so 6 digits become 8: "0012
  // 3456". A grouped number has no prefix even when one is asked for, and its width stops at 16
  // digits. Ungrouped numbers may be wider, but a request for 30 digits yields 20.
  const CASE aCases[] = {
      {0, 0, false, false, true, "0"},
      {~0ull, 0, false, false, true, "FFFFFFFFFFFFFFFF"},
      {0x2A, 0, false, false, true, "2A"},
      {0x2A, 4, false, false, true, "002A"},
      {0x2A, 4, true, false, true, "0x002A"},
      {0x2A, 8, false, true, true, "0000" + HalfSpace + "002A"},
      {0x2A, 8, false, true, false, "0000 002A"},
      {0x2A, 4, false, true, true, "0x002A"},  // too short to group: prefix anyway
      {0x123456, 6, false, true, true, "0012" + HalfSpace + "3456"},
      {0x0123456789ABCDEFull, 16, true, true, false, "0123 4567 89AB CDEF"},
      {0x1, 20, false, true, false, "0000 0000 0000 0001"},
      {0x1, 18, false, false, false, "000000000000000001"},
      {0xAB, 30, false, false, false, "000000000000000000AB"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(TEXT_FormatHex(c.Value, c.Digits, c.Prefix, c.Group, c.HalfSpace), c.Want)
        << std::hex << c.Value << " " << std::dec << c.Digits;
  }
  // Preference 0 gives a null separator, which turns grouping off. The prefix argument then counts
  // again, unlike in the grouped cases above.
  TEXT_SetHexBlockSeparator(TEXT_BlockSeparatorFromPref(0));
  EXPECT_EQ(S(TEXT_FormatHex(0x2A, 8, true, true)), "0x0000002A");
  EXPECT_EQ(S(TEXT_FormatHex(0x2A, 8, false, true)), "0000002A");
  TEXT_SetHexBlockSeparator(TEXT_BlockSeparatorFromPref(5));
  EXPECT_EQ(S(TEXT_FormatHex(0x12345678, 8, false, true)), "1234_5678");
}

TEST_F(NumberFormat, SeparatorPreferences) {
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(0).unicode(), 0);
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(1).unicode(), TEXT_HALF_SPACE);
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(2), QLatin1Char(' '));
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(3), QLatin1Char(','));
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(4), QLatin1Char(':'));
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(5), QLatin1Char('_'));
  // A preference outside 0 to 5 falls back to the half space.
  EXPECT_EQ(TEXT_BlockSeparatorFromPref(9).unicode(), TEXT_HALF_SPACE);
}

TEST_F(NumberFormat, HexForms) {
  EXPECT_EQ(S(TEXT_FormatAddressRange(0x1000, 0x1FFF, 4)), "1000-1FFF");
  // A range whose start equals its end gives no text.
  EXPECT_EQ(S(TEXT_FormatAddressRange(0x1000, 0x1000, 4)), "");
  EXPECT_EQ(S(TEXT_FormatHexBytes(QByteArray("\x0A\x1B", 2))), "0A 1B");
  EXPECT_EQ(S(TEXT_FormatHexBytes(QByteArray())), "");
  // Works digit by digit: mask 0xFF0F hides the third digit of 0x1234, giving 0x12X4. The mask
  // must cover a hex digit wholly or not at all, so 0xFF3F, which covers half of one, gives an
  // empty string, and so does an empty mask.
  EXPECT_EQ(S(TEXT_FormatMaskedHex(0x1234, 0xFF0F, true, false)), "0x12X4");
  EXPECT_EQ(S(TEXT_FormatMaskedHex(0x1234, 0xFF3F, true, false)), "");
  EXPECT_EQ(S(TEXT_FormatMaskedHex(0x1234, 0, true, false)), "");
  EXPECT_EQ(S(TEXT_FormatMaskedHex(0x1234, ~0ull, false, false)), "0x1234");
  EXPECT_EQ(S(TEXT_FormatMaskedHex(0, 0xF, false, false)), "0");
  EXPECT_EQ(TEXT_FormatMaskedHex(0x12345678, 0xFFFFFF00, false, true), "1234" + HalfSpace + "56XX");
}

TEST_F(NumberFormat, BinaryAndBits) {
  EXPECT_EQ(S(TEXT_FormatBinary(0x1F, 0, false)), "11111");
  EXPECT_EQ(S(TEXT_FormatBinary(0x1F, 16, false)), "0000 0000 0001 1111");
  EXPECT_EQ(S(TEXT_FormatBinary(5, 8, true)), "b'0000 0101");
  // Blocks are counted from the right, and leftover bits join the leftmost block instead of
  // forming a short one. Nine bits are therefore split 5 and 4, and seven bits stay in one piece.
  EXPECT_EQ(S(TEXT_FormatBinary(0x155, 9, false)), "10101 0101");
  EXPECT_EQ(S(TEXT_FormatBinary(0x7F, 7, false)), "1111111");
  EXPECT_EQ(S(TEXT_FormatBinary(0xFF, 4, false)), "1111 1111");  // not cut
  // The arguments are the lowest bit and the number of bits: 3 bits from bit 4 end at 4 + 3 - 1 =
  // 6. Zero bits give no text.
  EXPECT_EQ(S(TEXT_FormatBitRange(4, 3)), "[6:4]");
  EXPECT_EQ(S(TEXT_FormatBitRange(4, 0)), "");
}

TEST_F(NumberFormat, Decimal) {
  EXPECT_EQ(S(TEXT_FormatInt(-1000, true, QLatin1Char('_'))), "-1_000");
  // The minus sign must not count as a digit, or a separator would land between it and the first
  // 9.
  EXPECT_EQ(S(TEXT_FormatInt(-999, true, QLatin1Char('_'))), "-999");
  EXPECT_EQ(S(TEXT_FormatUInt(1234567, true, QLatin1Char(' '))), "1 234 567");
  EXPECT_EQ(S(TEXT_FormatUInt(1234567, false, QLatin1Char(' '))), "1234567");
  EXPECT_EQ(TEXT_FormatInt64(1234567, true), "1" + HalfSpace + "234" + HalfSpace + "567");
  // The magnitude of INT64_MIN does not fit a signed 64-bit integer, so this case fails if the
  // value is simply negated before its digits are taken.
  EXPECT_EQ(S(TEXT_FormatInt64(INT64_MIN, true, QLatin1Char(','))), "-9,223,372,036,854,775,808");
  EXPECT_EQ(S(TEXT_FormatUInt64(~0ull, true, QLatin1Char('.'))), "18.446.744.073.709.551.615");
  TEXT_SetDecBlockSeparator(QChar());
  EXPECT_EQ(S(TEXT_FormatUInt(1234567, true)), "1234567");
  EXPECT_EQ(S(TEXT_FormatUInt(999, true)), "999");

  // Only the digits before the decimal point are grouped. From seven integer digits on, the number
  // has already become exponent notation with six significant digits, and nothing is left to
  // group.
  EXPECT_EQ(S(TEXT_FormatDoubleGrouped(1234.5, QLatin1Char(' '))), "1 234.5");
  EXPECT_EQ(S(TEXT_FormatDoubleGrouped(1234567, QLatin1Char(' '))), "1.23457e+06");
  EXPECT_EQ(S(TEXT_FormatDoubleGrouped(999.25, QLatin1Char(' '))), "999.25");

  QString t = "1,000";
  // The flag decides whether the commas are touched at all. With it set, a null separator removes
  // them rather than putting a null character in their place.
  TEXT_ReplaceGroupSeparator(t, false, QLatin1Char('_'));
  EXPECT_EQ(S(t), "1,000");
  TEXT_ReplaceGroupSeparator(t, true, QChar());
  EXPECT_EQ(S(t), "1000");

  // The integer part is padded to three places so that percentages line up in a column.
  EXPECT_EQ(S(TEXT_FormatPercent(5.5f, 1)), "  5.5%");
  EXPECT_EQ(S(TEXT_FormatPercent(42, 1)), " 42.0%");
  EXPECT_EQ(S(TEXT_FormatPercent(100, 1)), "100.0%");
  EXPECT_EQ(S(TEXT_FormatPercent(250, 0)), "250%");
}

TEST_F(NumberFormat, TypedValueInEveryDisplayFormat) {
  // Raw values in little-endian order. The two bytes FB FF are -5 as a signed short and 65531 as
  // an unsigned one, so these cases show whether the type's sign is used.
  const U8 aShort[] = {0xFB, 0xFF};
  const U8 aInt[] = {0x78, 0x56, 0x34, 0x12};
  // The 0xEE bytes after the first one would show up in the result if a one-byte type were read
  // with a wider access.
  const U8 aByte[] = {0x41, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const U8 aBool[] = {1, 0};
  const U8 aWide[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  struct CASE {
    const void* pValue;
    int TypeCode;
    int Format;
    int Digits;
    bool Prefix;
    const char* sWant;
  };
  // The default format follows the type: decimal for a short, hexadecimal for a pointer and for
  // BT_OTHER. The character format shows the low byte, so 0x12345678 gives 'x' from 0x78. A
  // negative short in hexadecimal stays within its own two bytes, FFFB, without further sign
  // digits.
  const CASE aCases[] = {
      {aShort, BT_SHORT, DISPLAY_FORMAT_DEC, 0, false, "-5"},
      {aShort, BT_SHORT, DISPLAY_FORMAT_DEFAULT, 0, false, "-5"},
      {aShort, BT_SHORT, DISPLAY_FORMAT_HEX, 4, false, "FFFB"},
      {aShort, BT_USHORT, DISPLAY_FORMAT_DEC, 0, false, "65531"},
      {aInt, BT_INT, DISPLAY_FORMAT_CHAR, 0, false, "'x'"},
      {aShort, BT_SHORT, DISPLAY_FORMAT_BINARY, 0, true, "b'1111 1111 1111 1011"},
      {aInt, BT_INT, DISPLAY_FORMAT_HEX, 0, true, "0x12345678"},
      {aInt, BT_UINT, DISPLAY_FORMAT_DEC, 0, false, "305419896"},
      {aInt, BT_POINTER, DISPLAY_FORMAT_DEFAULT, 8, true, "0x12345678"},
      {aInt, BT_OTHER, DISPLAY_FORMAT_DEFAULT, 0, false, "12345678"},
      // One byte is read as exactly one byte, whatever follows it.
      {aByte, BT_CHAR, DISPLAY_FORMAT_DEC, 0, false, "65"},
      {aByte, BT_CHAR, DISPLAY_FORMAT_CHAR, 0, false, "'A'"},
      {aByte, BT_UCHAR, DISPLAY_FORMAT_BINARY, 0, false, "1000001"},
      {aByte, BT_UCHAR, DISPLAY_FORMAT_HEX, 0, false, "41"},
      {aBool, BT_BOOL, DISPLAY_FORMAT_DEC, 0, false, "1"},
      {aBool + 1, BT_BOOL, DISPLAY_FORMAT_HEX, 0, false, "0"},
      // Eight bytes in full, also in binary.
      {aWide, BT_ULONGLONG, DISPLAY_FORMAT_HEX, 0, false, "8807060504030201"},
      {aWide, BT_LONGLONG, DISPLAY_FORMAT_DEC, 0, false, "-8644934341102468607"},
      {aWide, BT_ULONGLONG, DISPLAY_FORMAT_BINARY, 0, false,
       "1000 1000 0000 0111 0000 0110 0000 0101 0000 0100 0000 0011 0000 0010 0000 0001"},
      {aInt, BT_INT, 7, 0, false, ""},  // unknown display format
      {nullptr, BT_INT, DISPLAY_FORMAT_DEC, 0, false, ""},
      {aWide, BT_LONGDOUBLE, DISPLAY_FORMAT_DEC, 0, false, ""},  // 16 bytes: no integer form
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(S(TEXT_FormatTypedValue(c.pValue, 0, c.TypeCode, c.Format, c.Digits, c.Prefix, false)), c.sWant)
        << c.TypeCode << "/" << c.Format;
  }
  const float f = 1.5f;
  EXPECT_EQ(S(TEXT_FormatTypedValue(&f, 0, BT_FLOAT, DISPLAY_FORMAT_DEFAULT, 0, false, false)), "1.5");
  const double d = -0.25;
  // Hexadecimal shows the stored bit pattern of a floating-point value, not its value converted to
  // an integer: -0.25 has the sign bit set and exponent field 0x3FD, hence 0xBFD followed by
  // zeros.
  EXPECT_EQ(S(TEXT_FormatTypedValue(&d, 0, BT_DOUBLE, DISPLAY_FORMAT_HEX, 0, true, false)), "0xBFD0000000000000");

  // Without a core no size is known.
  TEXT_SetBaseTypeQuery(nullptr);
  EXPECT_EQ(S(TEXT_FormatTypedValue(aInt, 0, BT_INT, DISPLAY_FORMAT_DEC, 0, false, false)), "");
}

TEST_F(NumberFormat, FloatingPoint) {
  EXPECT_EQ(S(TEXT_FormatFloat(1.5f, DISPLAY_FORMAT_DEC, 0, false, false)), "1.5");
  // The fields are sign, exponent and mantissa; "[1.]" stands for the leading one that is implied
  // and not stored. For -2.0 the exponent field is 128, that is 127 + 1. The 23 mantissa bits are
  // split 7, 8, 8, and the b' prefix appears even though no prefix is asked for.
  EXPECT_EQ(S(TEXT_FormatFloat(-2.0f, DISPLAY_FORMAT_BINARY, 0, false, false)),
            "b'1 10000000 [1.]0000000 00000000 00000000");
  EXPECT_EQ(S(TEXT_FormatFloat(1.0f, DISPLAY_FORMAT_HEX, 8, true, false)), "0x3F800000");
  EXPECT_EQ(S(TEXT_FormatFloat(std::bit_cast<float>(0x7F800000u), DISPLAY_FORMAT_DEFAULT, 0, false, false)), "Inf");
  // The character comes from the low byte of the bit pattern; the float's value here is a tiny
  // number close to zero.
  EXPECT_EQ(S(TEXT_FormatFloat(std::bit_cast<float>(0x00000041u), DISPLAY_FORMAT_CHAR, 0, false, false)), "'A'");
  EXPECT_EQ(S(TEXT_FormatDouble(0.1, DISPLAY_FORMAT_DEC, 0, false, false)), "0.1");
  // Negative zero keeps its sign, which a test such as "value < 0" would lose.
  EXPECT_EQ(S(TEXT_FormatDouble(-0.0, DISPLAY_FORMAT_DEC, 0, false, false)), "-0");
  EXPECT_EQ(S(TEXT_FormatDouble(1.0, DISPLAY_FORMAT_HEX, 0, false, false)), "3FF0000000000000");
  EXPECT_EQ(S(TEXT_FormatDouble(1.0, DISPLAY_FORMAT_BINARY, 0, false, false)),
            "b'0 01111111111 [1.]0000 00000000 00000000 00000000 00000000 00000000 00000000");
}

TEST_F(NumberFormat, CharLiteralUsesOctalEscapes) {
  struct CASE {
    U8 c;
    const char* sWant;
  };
  // Newline, carriage return and zero have short escapes. Other control characters, tab included,
  // use three octal digits: 27 is 033 and 127 is 177. 0x80 is escaped as well, while 0xE9 below is
  // shown as the Latin-1 letter.
  const CASE aCases[] = {
      {0x0A, "'\\n'"}, {0x0D, "'\\r'"},   {0, "'\\0'"},      {0x41, "'A'"},    {' ', "' '"},
      {7, "'\\007'"},  {27, "'\\033'"},   {127, "'\\177'"}, {9, "'\\011'"},  {0x80, "'\\200'"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(S(TEXT_FormatCharLiteral(c.c)), c.sWant) << int(c.c);
  }
  EXPECT_EQ(TEXT_FormatCharLiteral(0xE9), QStringLiteral("'") + QChar(0xE9) + QStringLiteral("'"));
}

TEST_F(NumberFormat, OtherForms) {
  // The part after the point keeps its inner zeros: 5006007 divided by 1,000,000 is 5.006007, not
  // 5.6007.
  EXPECT_EQ(S(TEXT_FormatElapsedTime(5006007, false, false, false)), "5.006007");
  EXPECT_EQ(S(TEXT_FormatDateYYMMDD(QDate(2026, 3, 12))), "260312");
  // The year is reduced to two digits and padded, so 2000 gives "00".
  EXPECT_EQ(S(TEXT_FormatDateYYMMDD(QDate(2000, 11, 5))), "001105");
}
