/*
 * Checks the conversion between numbers and texts with units, in both directions. A table id
 * selects the set of units, and a factor says how many base units one unit holds: nanoseconds for
 * time, hertz for frequency, bytes for size. The tests go from name and factor lookup through
 * suffix removal to formatting and parsing, then cover the powers of ten and the rounded steps.
 */
#include <gtest/gtest.h>

#include "base/Units.h"

namespace {
std::string Std(const QString& s) { return s.toStdString(); }
}  // namespace

TEST(Units, UnitNames) {
  EXPECT_STREQ(TEXT_GetUnitName(1, UNIT_TABLE_SIZE), "byte");
  EXPECT_STREQ(TEXT_GetUnitName(60000000000ull, UNIT_TABLE_TIME), "min");
  EXPECT_STREQ(TEXT_GetUnitName(1000, UNIT_TABLE_FREQUENCY), "kHz");
  // 7 is no unit's factor, so each table answers with its default name, which for time is the
  // second, not the nanosecond. An unknown table gives a null pointer instead.
  EXPECT_STREQ(TEXT_GetUnitName(7, UNIT_TABLE_TIME), "s");
  EXPECT_STREQ(TEXT_GetUnitName(7, UNIT_TABLE_FREQUENCY), "Hz");
  EXPECT_STREQ(TEXT_GetUnitName(7, UNIT_TABLE_SIZE), "byte");
  EXPECT_STREQ(TEXT_GetUnitName(7, UNIT_TABLE_SI), "");
  EXPECT_EQ(TEXT_GetUnitName(1, 5), nullptr);
  EXPECT_EQ(TEXT_GetUnitName(1, 0), nullptr);
}

TEST(Units, UnitFactors) {
  struct CASE {
    const char* sText;
    int Table;
    U64 Factor;
  };
  // The table decides what a suffix means: "5m" is 1000000 in the SI table but a minute in the
  // time table. Factor 0 reports a missing suffix, an unknown suffix or an unknown table.
  const CASE aCases[] = {
      {"100", UNIT_TABLE_SI, 0},          {"100", UNIT_TABLE_TIME, 0},        {"100", UNIT_TABLE_SIZE, 0},
      {"5 kHz", UNIT_TABLE_FREQUENCY, 1000}, {"5m", UNIT_TABLE_SI, 1000000},  {"5ms", UNIT_TABLE_TIME, 1000000},
      {"5MS", UNIT_TABLE_TIME, 1000000},  {"5min", UNIT_TABLE_TIME, 60000000000ull},
      {"5m", UNIT_TABLE_TIME, 60000000000ull}, {"5mhz", UNIT_TABLE_FREQUENCY, 1000000},
      {"5 bytes", UNIT_TABLE_SIZE, 1},    {"5 byte", UNIT_TABLE_SIZE, 1},     {"2h", UNIT_TABLE_TIME, 3600000000000ull},
      {"5q", UNIT_TABLE_SI, 0},           {"", UNIT_TABLE_SI, 0},             {"5k", 9, 0},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(TEXT_GetUnitFactor(c.sText, c.Table), c.Factor) << c.sText << " " << c.Table;
  }
}

TEST(Units, StripUnitSuffix) {
  struct CASE {
    const char* sText;
    int Table;
    const char* sWant;
  };
  const CASE aCases[] = {
      {"5ms", UNIT_TABLE_TIME, "5"},     {"5 kHz", UNIT_TABLE_FREQUENCY, "5 "}, {"5min", UNIT_TABLE_TIME, "5"},
      {"100", UNIT_TABLE_TIME, "100"},   {"5bytes", UNIT_TABLE_SIZE, "5"},     {"3M", UNIT_TABLE_SI, "3"},
  };
  for (const CASE& c : aCases) {
    // The suffix is cut from the string in place, and a blank before it stays, as in "5 ".
    QString t = c.sText;
    TEXT_StripUnitSuffix(t, c.Table);
    EXPECT_EQ(Std(t), c.sWant) << c.sText;
  }
}

TEST(Units, FormatScaled) {
  EXPECT_EQ(Std(TEXT_FormatTime(999, 0)), "999 ns");
  EXPECT_EQ(Std(TEXT_FormatTime(2000, 0)), "2 us");
  EXPECT_EQ(Std(TEXT_FormatTime(1500, 1)), "1.5 us");
  EXPECT_EQ(Std(TEXT_FormatTime(-1500, 1)), "-1.5 us");
  EXPECT_EQ(Std(TEXT_FormatTime(-2000000, 1)), "-2 ms");
  EXPECT_EQ(Std(TEXT_FormatTime(1000000000000ll, 0)), "1 kSec");
  EXPECT_EQ(Std(TEXT_FormatFrequency(4000000)), "4 MHz");
  EXPECT_EQ(Std(TEXT_FormatFrequency(12345678)), "12.345678 MHz");
  EXPECT_EQ(Std(TEXT_FormatFrequency(2000000000000ull)), "2000 GHz");  // no unit above GHz
  EXPECT_EQ(Std(TEXT_FormatScaled(2000, 0, false, false, UNIT_TABLE_SIZE)), "2kB");
  // The blank before the unit stays even where the SI unit is empty, but table 0 gives the bare
  // number.
  EXPECT_EQ(Std(TEXT_FormatScaled(5, 0, false, true, UNIT_TABLE_SI)), "5 ");
  EXPECT_EQ(Std(TEXT_FormatScaled(5, 0, false, true, 0)), "5");
  // Here -1 is taken as unsigned: 18446744073709551615 / 10^15 = 18446.74407 PB.
  EXPECT_EQ(Std(TEXT_FormatScaled(-1, -1, false, false, UNIT_TABLE_SIZE)), "18446.74407PB");
}

TEST(Units, ParseTimeAndFrequency) {
  bool Ok = false;
  EXPECT_EQ(TEXT_ParseTime("200.5ms", &Ok), 200500000);
  EXPECT_TRUE(Ok);
  EXPECT_EQ(TEXT_ParseTime("105us", &Ok), 105000);
  EXPECT_EQ(TEXT_ParseTime("1.5s", &Ok), 1500000000);
  EXPECT_EQ(TEXT_ParseTime("2h", &Ok), 7200000000000ll);
  EXPECT_EQ(TEXT_ParseTime("-3ns", &Ok), -3);
  EXPECT_EQ(TEXT_ParseTime("abc", &Ok), 0);
  EXPECT_FALSE(Ok);
  // Ok is still false from the failed parse, so the next check proves that success sets it.
  EXPECT_EQ(TEXT_ParseFrequency("4MHz", &Ok), 4000000);
  EXPECT_TRUE(Ok);
  EXPECT_EQ(TEXT_ParseFrequency("12.5 kHz", &Ok), 12500);
  EXPECT_TRUE(Ok);
}

TEST(Units, ExponentsAndSteps) {
  EXPECT_EQ(UTIL_GetDecimalExponent(0), 0);
  EXPECT_EQ(UTIL_GetDecimalExponent(9), 0);
  EXPECT_EQ(UTIL_GetDecimalExponent(10), 1);
  EXPECT_EQ(UTIL_GetDecimalExponent(999), 2);
  EXPECT_EQ(UTIL_GetDecimalExponent(~0ull), 19);
  EXPECT_EQ(UTIL_PowerOfTen(0), 1u);
  EXPECT_EQ(UTIL_PowerOfTen(19), 10000000000000000000ull);
  // 10^20 does not fit 64 bits; exponents out of range give 1.
  EXPECT_EQ(UTIL_PowerOfTen(20), 1u);
  EXPECT_EQ(UTIL_PowerOfTen(-1), 1u);

  int Multiplier = 0;
  // 37 is 3.7 * 10, so it goes up to 5 * 10 or down to 2 * 10.
  EXPECT_DOUBLE_EQ(UTIL_GetNiceStep(37, true, &Multiplier), 50);
  EXPECT_EQ(Multiplier, 5);
  EXPECT_DOUBLE_EQ(UTIL_GetNiceStep(37, false, &Multiplier), 20);
  EXPECT_EQ(Multiplier, 2);
  EXPECT_DOUBLE_EQ(UTIL_GetNiceStep(0.037, true, nullptr), 0.05);
  EXPECT_DOUBLE_EQ(UTIL_GetNiceStep(100, true, &Multiplier), 100);
  EXPECT_EQ(Multiplier, 1);
  EXPECT_DOUBLE_EQ(UTIL_GetNiceStep(9.5, true, &Multiplier), 10);
  EXPECT_EQ(Multiplier, 10);
  // The 42 shows that a zero step leaves the multiplier unwritten.
  Multiplier = 42;
  EXPECT_EQ(UTIL_GetNiceStep(0, true, &Multiplier), 0);
  EXPECT_EQ(Multiplier, 42);
}
