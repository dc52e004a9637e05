/*
 * Checks the table of named script constants and the conversions built on it: name or text to
 * value, value to display name, speeds and watchpoint error codes. Predefined constants come first
 * and user constants are appended to the same table, so an index below CONST_NUM_PREDEFINED stays
 * stable. Lookups go by exact name, display text, old name or number, and report failure as -1,
 * null or an empty text depending on the function.
 */
#include "commands/ScriptConstants.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstring>

TEST(ScriptConstants, TableHoldsThePredefinedConstants) {
  CONST_InitTable();
  // At least, not exactly, because user constants raise the count.
  ASSERT_GE(CONST_GetCount(), CONST_NUM_PREDEFINED);
  EXPECT_STREQ(CONST_GetAt(0)->Name, "RM_RESET_HALT");
  EXPECT_STREQ(CONST_GetAt(CONST_NUM_PREDEFINED - 1)->Name, "TIMESTAMP_FORMAT_TIME");
  EXPECT_EQ(CONST_GetAt(-1), nullptr);
  int Frequencies = 0;
  QSet<QString> Names;
  for (int i = 0; i < CONST_NUM_PREDEFINED; ++i) {
    const SCRIPT_CONST* p = CONST_GetAt(i);
    Names.insert(QString::fromLatin1(p->Name));
    Frequencies += QByteArray(p->Name).startsWith("FREQ_") ? 1 : 0;
  }
  // A set drops duplicates, so equal sizes prove that the predefined names are distinct.
  EXPECT_EQ(Names.size(), CONST_NUM_PREDEFINED);
  EXPECT_EQ(Frequencies, 32);
  const SCRIPT_CONST* p = CONST_Find("FREQ_500_KHZ");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Value, 500000);
  EXPECT_STREQ(p->DisplayText, "500 kHz");
  EXPECT_EQ(CONST_ParseValue(QStringLiteral("FREQ_12_MHZ")), 12000000);
  // 0xFFFF is 65535, the number that the speed functions show as "Adaptive".
  EXPECT_EQ(CONST_ParseValue(QStringLiteral("FREQ_ADAPTIVE")), 0xFFFF);
}

struct PARSE_CASE {
  const char* sText;
  I64 Value;
};

// The rows fix the order of the lookup. "DISABLED" is an exact name and gives 0, "Disabled" is an
// exact display text and gives 4, and "disabled" matches only when case is ignored and gives 0
// again. Numbers follow C notation, so "010" is octal 8, and trailing letters as in "12abc" make
// the text invalid.
TEST(ScriptConstants, ParseValueByNameDisplayTextOldNameAndNumber) {
  const PARSE_CASE Cases[] = {
      {"RM_RESET_HALT", 0},
      {"rm_reset_halt", 0},
      {"\"RM_RESET_HALT\"", 0},
      {"Reset & Halt", 0},
      {"Reset & Run", 2},
      {"RM_BREAK_AT_MAIN", 1},
      {"aw_auto", 0},
      {"DISPLAY_FORMAT_AUTO", 0},
      // Exact constant names win over the display texts of earlier constants.
      {"DISABLED", 0},
      {"ENABLED", 1},
      {"Disabled", 4},
      {"disabled", 0},
      {"Mixed", 5},
      {"BP_TYPE_MIXED", 6},
      {"Automatic", 0},
      {"Binary", 2},
      {"None", 0},
      {"EOL_FORMAT_NONE", 3},
      {"BP_TYPE_PENDING", 5},
      {"Hardware", 1},
      {"cJTAG", 7},
      {"010", 8},
      {"0x10", 16},
      {"-1", -1},
      {"DISABLE_SAVE_ANY", -1},
      {"1", 1},
      {"0x1", 1},
      {"12abc", -1},
      {"", -1},
      {"NoSuchConstant", -1},
  };
  for (const PARSE_CASE& c : Cases) {
    EXPECT_EQ(CONST_ParseValue(QString::fromLatin1(c.sText)), c.Value) << c.sText;
  }
  EXPECT_EQ(CONST_FindIndex(QStringLiteral("NoSuchConstant")), -1);
  // -1 is both the error value of CONST_ParseValue and the value of DISABLE_SAVE_ANY.
  // CONST_TryParseValue tells the two apart by its return value and leaves the output alone on
  // failure, which the preset 9 shows.
  I64 Value = 9;
  EXPECT_TRUE(CONST_TryParseValue(QStringLiteral("DISABLE_SAVE_ANY"), &Value));
  EXPECT_EQ(Value, -1);
  Value = 9;
  EXPECT_FALSE(CONST_TryParseValue(QStringLiteral("12abc"), &Value));
  EXPECT_EQ(Value, 9);
  // The cast selects the char pointer overload; a bare nullptr could not choose it clearly.
  EXPECT_EQ(CONST_Find(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_STREQ(CONST_GetDisplayText("rm_reset_and_run"), "Reset & Run");
  EXPECT_STREQ(CONST_GetDisplayText("nothing"), "");
}

TEST(ScriptConstants, AliasPartnersAndUserConstants) {
  EXPECT_STREQ(CONST_GetAliasPartner("AW_AUTO"), "AW_ANY");
  EXPECT_STREQ(CONST_GetAliasPartner("AW_ANY"), "AW_AUTO");
  // Partners are found by exact case only, unlike values, where "aw_auto" is accepted.
  EXPECT_EQ(CONST_GetAliasPartner("aw_auto"), nullptr);
  EXPECT_EQ(CONST_GetAliasPartner("RM_RESET_HALT"), nullptr);

  const int Index = CONST_AddUserConst(QStringLiteral("MY_ADDR"), 0x20000000);
  EXPECT_EQ(CONST_FindIndex(QStringLiteral("my_addr")), Index);
  EXPECT_EQ(CONST_ParseValue(QStringLiteral("MY_ADDR")), 0x20000000);
  // A user constant has no separate display text, so its name serves as one.
  EXPECT_STREQ(CONST_GetAt(Index)->DisplayText, "MY_ADDR");
  // A user constant with an existing name is appended but never found.
  const int Shadow = CONST_AddUserConst(QStringLiteral("RM_RESET_HALT"), 77);
  EXPECT_EQ(CONST_GetAt(Shadow)->Value, 77);
  EXPECT_EQ(CONST_ParseValue(QStringLiteral("RM_RESET_HALT")), 0);
  // Names are cut to 127 characters.
  const int Long = CONST_AddUserConst(QString(200, QLatin1Char('N')), 1);
  EXPECT_EQ(std::strlen(CONST_GetAt(Long)->Name), 127u);
}

// 0 and 65535 are special speeds with names of their own, and a negative speed is shown as "0".
// The flag adds units: 4000000 becomes "4 MHz" with it and plain digits without.
TEST(ScriptConstants, Speeds) {
  EXPECT_STREQ(CONST_FormatSpeed(0, false), "Automatic");
  EXPECT_STREQ(CONST_FormatSpeed(65535, true), "Adaptive");
  EXPECT_STREQ(CONST_FormatSpeed(-5, false), "0");
  EXPECT_STREQ(CONST_FormatSpeed(4000000, false), "4000000");
  EXPECT_STREQ(CONST_FormatSpeed(4000000, true), "4 MHz");
  EXPECT_STREQ(CONST_FormatSpeed(500000, true), "500 kHz");
  EXPECT_STREQ(CONST_FormatSpeed(12345, true), "12.345 kHz");
  // Units are optional and case does not matter for "auto". Fractions of a hertz are cut, so "2.9"
  // gives 2, while "1.5 kHz" gives 1500. Here 0 means automatic and -1 means unreadable.
  const PARSE_CASE Cases[] = {
      {"Automatic", 0}, {"auto", 0},       {"AUTO", 0},     {"Adaptive", 65535}, {"4 MHz", 4000000},
      {"4MHz", 4000000}, {"1.5 kHz", 1500}, {"2.9", 2},      {"12000", 12000},    {"fast", -1},
      {"", -1},
  };
  for (const PARSE_CASE& c : Cases) {
    EXPECT_EQ(CONST_ParseSpeed(c.sText), c.Value) << c.sText;
  }
  EXPECT_EQ(CONST_ParseSpeed(nullptr), -1);
}

TEST(ScriptConstants, EnumNamesAndWatchpointErrors) {
  EXPECT_STREQ(CONST_GetAccessTypeName(2), "AT_READ_WRITE");
  EXPECT_STREQ(CONST_GetAccessWidthName(4), "AW_WORD");
  // Values between or beyond the known ones give an empty text, not null.
  EXPECT_STREQ(CONST_GetAccessWidthName(3), "");
  EXPECT_STREQ(CONST_GetBPStateName(2), "BP_STATE_ON_HIDDEN");
  EXPECT_STREQ(CONST_GetBPTypeName(5), "BP_TYPE_PENDING");
  EXPECT_STREQ(CONST_GetBPTypeName(7), "");
  EXPECT_STREQ(CONST_GetTargetIFName(7), "cJTAG");
  EXPECT_STREQ(CONST_GetHostIFName(2), "IP");
  EXPECT_STREQ(CONST_GetHostIFName(0), "");
  EXPECT_STREQ(CONST_GetDisplayFormatName(8), "DISPLAY_FORMAT_CHAR");

  // The top bit marks an error; alone it means "unknown error", and without it the text is empty.
  // Bits can combine: 0x80000003 contains the bit of 0x80000002 yet has its own text, and
  // 0x800000C0 reports the access mask although it contains 0x40, the value mask bit. A bit
  // without a text, such as 0x100, gives an empty one.
  struct WP_CASE {
    U32 Code;
    const char* sText;
  } const Cases[] = {
      {0x80000000u, "unknown error"},
      {0x80000003u, "no more events"},
      {0x80000002u, "no more address comparision units"},
      {0x80000004u, "no more data comparision units"},
      {0x80000020u, "address mask invalid or not supported by target device"},
      {0x800000C0u, "access mask invalid or not supported by target device"},
      {0x80000040u, "value mask invalid or not supported by target device"},
      {0x80000100u, ""},
      {0x00000001u, ""},
      {0u, ""},
  };
  for (const WP_CASE& c : Cases) {
    EXPECT_STREQ(CONST_GetWatchpointErrorText(static_cast<I32>(c.Code)), c.sText) << c.Code;
  }
}
