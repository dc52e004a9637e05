/*
 * Checks the way back from typed text to numbers: removing separators, prefixes and suffixes,
 * deciding what counts as a number, then parsing integers, floating-point values, address ranges,
 * booleans and the raw bytes of a typed value. The same fixture as in the formatting tests sets
 * the separators that the parser recognizes and the type sizes it needs. Failure is reported
 * through an Ok flag, a false result or an empty byte array, so the tests check those along with
 * the values.
 */
#include <gtest/gtest.h>

#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/Units.h"
#include "tests/base/NumberTestSupport.h"

using NumberTestSupport::S;
using NumberParse = NumberTestSupport::ArmNumberTest;

namespace {
const QString Half = QString(QChar(TEXT_HALF_SPACE));
}  // namespace

TEST_F(NumberParse, StripDecorations) {
  struct CASE {
    QString Text;
    int Table;
    bool IsFloat;
    const char* sWant;
  };
  // Stripping only removes text and does not scale, so "4k" becomes "4". The decimal comma turns
  // into a point for floating-point input only; elsewhere it stays. At most three suffix letters
  // go, which leaves one U of "10ULLL".
  const CASE aCases[] = {
      {"1,5ms", UNIT_TABLE_TIME, true, "1.5"},
      {"1,5", UNIT_TABLE_SI, false, "1,5"},
      {"b'0101" + Half + "1111", UNIT_TABLE_SI, false, "01011111"},
      {"10ul", UNIT_TABLE_SI, false, "10"},
      {"10ULLL", UNIT_TABLE_SI, false, "10U"},  // three letters at most
      {"4k", UNIT_TABLE_SI, false, "4"},
      {"", UNIT_TABLE_SI, false, ""},
  };
  for (const CASE& c : aCases) {
    QString t = c.Text;
    TEXT_StripNumberDecorations(t, c.Table, c.IsFloat);
    EXPECT_EQ(S(t), c.sWant) << S(c.Text);
  }
}

TEST_F(NumberParse, Tests) {
  EXPECT_TRUE(TEXT_IsFloatNumber(".5"));
  EXPECT_TRUE(TEXT_IsFloatNumber("+1e3"));
  EXPECT_FALSE(TEXT_IsFloatNumber("x"));
  EXPECT_FALSE(TEXT_IsFloatNumber(""));
  EXPECT_TRUE(TEXT_IsIntegerNumber("0x1F"));
  EXPECT_TRUE(TEXT_IsIntegerNumber("017"));
  // A leading plus is accepted by the floating-point test but not by the integer test or the
  // general one.
  EXPECT_FALSE(TEXT_IsIntegerNumber("+1"));
  EXPECT_FALSE(TEXT_IsIntegerNumber("12z"));
  EXPECT_TRUE(TEXT_IsNumber("1.5", false));
  // The second argument decides whether the binary notation counts as a number.
  EXPECT_FALSE(TEXT_IsNumber("b'0101", false));
  EXPECT_TRUE(TEXT_IsNumber("b'0101", true));
  EXPECT_FALSE(TEXT_IsNumber("", true));
  EXPECT_FALSE(TEXT_IsNumber("+1", true));
}

TEST_F(NumberParse, ParseInteger) {
  struct CASE {
    QString Text;
    int Radix;
    bool Ok;
    I64 Value;
  };
  // A prefix or leading zero overrides the given radix, so "010" is 8 even with radix 10. The
  // suffixes m and M both mean a million here. Sixteen F digits fill all 64 bits and come back as
  // -1 in the signed result.
  const CASE aCases[] = {
      {" 12", 10, true, 12},
      {"+12", 10, false, 0},
      {"1" + Half + "000", 10, true, 1000},
      {"10ul", 10, true, 10},
      {"0x1Fu", 16, true, 31},
      {"0x10", 16, true, 16},
      {"0x10", 0, true, 16},
      {"010", 10, true, 8},  // C convention: octal
      {"4k", 10, true, 4000},
      {"2M", 10, true, 2000000},
      {"2m", 10, true, 2000000},
      {"-5", 10, true, -5},
      {"b'0101", 2, true, 5},
      {"FF", 16, true, 255},
      {"FFFFFFFFFFFFFFFF", 16, true, -1},
      {"", 10, false, 0},
      {"zz", 10, false, 0},
      {"12q", 10, false, 0},
  };
  for (const CASE& c : aCases) {
    // Starting from the opposite of the expected flag shows that the parser sets it on both
    // success and failure.
    bool Ok = !c.Ok;
    EXPECT_EQ(TEXT_ParseInteger(c.Text, c.Radix, &Ok), c.Value) << S(c.Text);
    EXPECT_EQ(Ok, c.Ok) << S(c.Text);
  }
}

TEST_F(NumberParse, ParseDouble) {
  bool Ok = true;
  // Needs a digit before the point, although TEXT_IsFloatNumber accepts ".5". A rejected text
  // gives 0 with the flag cleared.
  EXPECT_EQ(TEXT_ParseDouble(".5", UNIT_TABLE_SI, &Ok), 0);
  EXPECT_FALSE(Ok);
  EXPECT_DOUBLE_EQ(TEXT_ParseDouble("0.5", UNIT_TABLE_SI, &Ok), 0.5);
  EXPECT_TRUE(Ok);
  // Time values come back in nanoseconds: 1.5 ms is 1,500,000 ns.
  EXPECT_DOUBLE_EQ(TEXT_ParseDouble("1,5ms", UNIT_TABLE_TIME, &Ok), 1500000);
  EXPECT_TRUE(Ok);
  EXPECT_DOUBLE_EQ(TEXT_ParseDouble(" -2.5k", UNIT_TABLE_SI, &Ok), -2500);
  EXPECT_TRUE(Ok);
  EXPECT_EQ(TEXT_ParseDouble("1.2.3", UNIT_TABLE_SI, &Ok), 0);
  EXPECT_FALSE(Ok);
  EXPECT_DOUBLE_EQ(TEXT_ParseDouble("3", UNIT_TABLE_SI, nullptr), 3);
}

TEST_F(NumberParse, ParseAddressRange) {
  U64 Start = 0;
  U64 End = 0;
  // After a comma comes a size, which is added to the start: 0x1000 + 0x100 = 0x1100. After a dash
  // comes the end itself. Addresses are hexadecimal even without a prefix.
  EXPECT_TRUE(TEXT_ParseAddressRange("1000,0x100", &Start, &End));
  EXPECT_EQ(Start, 0x1000u);
  EXPECT_EQ(End, 0x1100u);
  EXPECT_TRUE(TEXT_ParseAddressRange("0x1000-1FFF", &Start, &End));
  EXPECT_EQ(Start, 0x1000u);
  EXPECT_EQ(End, 0x1FFFu);
  // The start is read as 0x20, but a size without a prefix is decimal, so the end is 0x20 + 16 =
  // 0x30. A null output pointer is allowed.
  EXPECT_TRUE(TEXT_ParseAddressRange("20,16", nullptr, &End));
  EXPECT_EQ(End, 0x20u + 16);
  EXPECT_FALSE(TEXT_ParseAddressRange("1000", &Start, &End));
  EXPECT_FALSE(TEXT_ParseAddressRange("1,2,3", &Start, &End));
  EXPECT_FALSE(TEXT_ParseAddressRange("1000-zz", &Start, &End));
}

TEST_F(NumberParse, ParseBool) {
  struct CASE {
    const char* sText;
    bool Value;
    bool Ok;
  };
  // Letter case does not matter. The word must match as a whole, since "inactive" contains
  // "active" but means false. Unknown and empty texts give false with the flag cleared, which
  // keeps them apart from a real false.
  const CASE aCases[] = {{"Yes", true, true},      {"ON", true, true},     {"0x1", true, true},
                         {"active", true, true},   {"inactive", false, true}, {"0", false, true},
                         {"Disabled", false, true}, {"maybe", false, false}, {"", false, false}};
  for (const CASE& c : aCases) {
    bool Ok = !c.Ok;
    EXPECT_EQ(TEXT_ParseBool(c.sText, &Ok), c.Value) << c.sText;
    EXPECT_EQ(Ok, c.Ok) << c.sText;
  }
}

TEST_F(NumberParse, NumberBase) {
  EXPECT_EQ(TEXT_GetNumberBase("b'0101"), 2);
  EXPECT_EQ(TEXT_GetNumberBase("0x12"), 16);
  // Hexadecimal and decimal share one separator in the fixture, so the block length decides: four
  // digits mean 16, three mean 10. Digits without any hint give 0, for undecided.
  EXPECT_EQ(TEXT_GetNumberBase("1234" + Half + "5678"), 16);
  EXPECT_EQ(TEXT_GetNumberBase("123" + Half + "456"), 10);
  EXPECT_EQ(TEXT_GetNumberBase("123456"), 0);
  TEXT_SetDecBlockSeparator(QLatin1Char(','));
  TEXT_SetHexBlockSeparator(QLatin1Char(':'));
  EXPECT_EQ(TEXT_GetNumberBase("1234:5678"), 16);
  EXPECT_EQ(TEXT_GetNumberBase("123,456"), 10);
}

TEST_F(NumberParse, ParseTypedValue) {
  struct CASE {
    const char* sText;
    int TypeCode;
    int Base;
    QByteArray Want;
  };
  // Results are little-endian bytes of the type's size, and an empty array means rejected.
  // Explicit lengths are needed because some values contain zero bytes. Range checks use the
  // value, not the bit pattern: 0xFF is 255 and too large for a signed char. At 64 bits the
  // pattern itself is accepted, so sixteen F digits give -1. Suffixes scale before the check:
  // "0x10k" is 16 * 1000 = 16000 = 0x3E80, and "1k" no longer fits an unsigned char.
  const CASE aCases[] = {
      {"65535", BT_USHORT, 0, QByteArray("\xFF\xFF", 2)},
      {"65536", BT_USHORT, 0, QByteArray()},
      {"0xFF", BT_CHAR, 16, QByteArray()},
      {"-1", BT_CHAR, 0, QByteArray("\xFF", 1)},
      {"127", BT_CHAR, 0, QByteArray("\x7F", 1)},
      {"255", BT_UCHAR, 0, QByteArray("\xFF", 1)},
      {"256", BT_UCHAR, 0, QByteArray()},
      {"1", BT_BOOL, 0, QByteArray("\x01", 1)},
      {"2", BT_BOOL, 0, QByteArray()},
      {"-32768", BT_SHORT, 0, QByteArray("\x00\x80", 2)},
      {"32768", BT_SHORT, 0, QByteArray()},
      {"FFFF", BT_SHORT, 16, QByteArray()},
      {"-1", BT_INT, 0, QByteArray("\xFF\xFF\xFF\xFF", 4)},
      {"FFFFFFFF", BT_INT, 16, QByteArray()},
      {"0x12345678", BT_UINT, 0, QByteArray("\x78\x56\x34\x12", 4)},
      {"0x100000000", BT_UINT, 0, QByteArray()},
      {"-1", BT_LONGLONG, 0, QByteArray(8, '\xFF')},
      {"FFFFFFFFFFFFFFFF", BT_LONGLONG, 16, QByteArray(8, '\xFF')},
      {"1,5", BT_FLOAT, 0, QByteArray("\x00\x00\xC0\x3F", 4)},
      {"0.5", BT_DOUBLE, 0, QByteArray("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8)},
      {"abc", BT_DOUBLE, 0, QByteArray()},
      {"200", BT_ENUM, 0, QByteArray("\xC8", 1)},  // a one-byte type gets one byte
      {"300", BT_ENUM, 0, QByteArray()},
      {"5", BT_LONGDOUBLE, 0, QByteArray("\x05\x00\x00\x00", 4)},  // odd size: as unsigned int
      {"", BT_INT, 0, QByteArray()},
      {"4k", BT_INT, 0, QByteArray("\xA0\x0F\x00\x00", 4)},  // SI suffixes scale
      {"1k", BT_UCHAR, 0, QByteArray()},
      {"0x10k", BT_UINT, 0, QByteArray("\x80\x3E\x00\x00", 4)},
      {"1.5k", BT_FLOAT, 0, QByteArray("\x00\x80\xBB\x44", 4)},
      {"-2k", BT_SHORT, 0, QByteArray("\x30\xF8", 2)},
      {"99999999999999P", BT_ULONGLONG, 0, QByteArray()},  // the scaled value overflows
  };
  for (const CASE& c : aCases) {
    // Comparing hex text makes a failure print readable bytes.
    EXPECT_EQ(TEXT_ParseTypedValue(c.sText, 0, c.TypeCode, c.Base).toHex().toStdString(), c.Want.toHex().toStdString())
        << c.sText << " type " << c.TypeCode;
  }
  // Without the type query the size of an int is unknown, so even a plain "5" gives no bytes.
  TEXT_SetBaseTypeQuery(nullptr);
  EXPECT_TRUE(TEXT_ParseTypedValue("5", 0, BT_INT, 0).isEmpty());
}
