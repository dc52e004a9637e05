/*
 * Pins down the exact results of the text, number and byte-order helpers: formatting, in-place
 * editing, parsing and comparing. The expected values also fix the limits, such as the last length
 * that still fits a buffer and what is left untouched on failure. Formatters given a null buffer
 * return storage that later calls reuse, and the key comparison leaves behind a result that a
 * second function reads, so in those two tests the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Util.h"

TEST(Util, FormatElapsedTime) {
  // With the second flag set the input counts nanoseconds: 3723004005006 is 3723 s, or 1 h 2 min 3
  // s, plus 004 005 006. The first flag adds " s", the third splits the fraction into groups of
  // three.
  EXPECT_STREQ(UTIL_FormatElapsedTime(3723004005006ull, true, true, true), "1:02:03.004 005 006 s");
  // With the second flag clear the input counts microseconds, so 5006007 is 5.006007 s and the
  // fraction has six digits.
  EXPECT_STREQ(UTIL_FormatElapsedTime(5006007ull, false, false, false), "5.006007");
  EXPECT_STREQ(UTIL_FormatElapsedTime(61000000001ull, false, true, false), "01:01.000000001");
  EXPECT_STREQ(UTIL_FormatElapsedTime(0, true, true, false), "0.000000000 s");
  EXPECT_STREQ(UTIL_FormatElapsedTime(3600000000ull, true, false, true), "1:00:00.000 000 s");
}

TEST(Util, ElapsedTimeWidth) {
  // 13 is the length of "0.000000000 s". Read as nanoseconds, the next inputs lie one past a
  // minute, an hour and 1000 hours.
  EXPECT_EQ(UTIL_GetElapsedTimeWidth(0), 13);
  EXPECT_EQ(UTIL_GetElapsedTimeWidth(60000000001ull), 16);
  EXPECT_EQ(UTIL_GetElapsedTimeWidth(3600000000001ull), 18);
  EXPECT_EQ(UTIL_GetElapsedTimeWidth(3600000000000001ull), 22);
}

TEST(Util, Replace) {
  char acBuf[16] = "a-b-c";
  EXPECT_EQ(UTIL_ReplaceAll(sizeof(acBuf), acBuf, "-", "--"), 0);
  EXPECT_STREQ(acBuf, "a--b--c");
  // The search goes on behind the inserted text.
  EXPECT_EQ(UTIL_ReplaceAll(sizeof(acBuf), acBuf, "-", "-+"), 0);
  EXPECT_STREQ(acBuf, "a-+-+b-+-+c");
  // The final text would not fit: unchanged.
  EXPECT_EQ(UTIL_ReplaceAll(sizeof(acBuf), acBuf, "+", "yyy"), -1);
  // Four "+" would each grow by two characters: 11 + 8 = 19 and the terminator, against 16 bytes.
  EXPECT_STREQ(acBuf, "a-+-+b-+-+c");
  EXPECT_EQ(UTIL_ReplaceAll(sizeof(acBuf), acBuf, "", "x"), -1);
  EXPECT_EQ(UTIL_ReplaceAll(sizeof(acBuf), nullptr, "a", "x"), -1);

  char acSmall[6] = "abcab";
  EXPECT_EQ(UTIL_ReplaceFirst(sizeof(acSmall), acSmall, "ab", "X"), 0);
  EXPECT_STREQ(acSmall, "Xcab");
  // A text that is not found counts as success and changes nothing.
  EXPECT_EQ(UTIL_ReplaceFirst(sizeof(acSmall), acSmall, "zz", "Y"), 0);
  EXPECT_STREQ(acSmall, "Xcab");
  // "YYYcab" needs 7 bytes with its terminator, one more than the buffer has.
  EXPECT_EQ(UTIL_ReplaceFirst(sizeof(acSmall), acSmall, "X", "YYY"), -1);
}

TEST(Util, QuoteInPlace) {
  char acBuf[256];
  std::memset(acBuf, 'a', 254);
  acBuf[254] = 0;
  // The call gets no size, so the limit is its own: 254 characters, two quotes and the terminator
  // make 257 bytes. With 253 the result fills the 256 bytes exactly.
  EXPECT_EQ(UTIL_QuoteInPlace(acBuf), -1);
  acBuf[253] = 0;
  EXPECT_EQ(UTIL_QuoteInPlace(acBuf), 0);
  EXPECT_EQ(std::strlen(acBuf), 255u);
  EXPECT_EQ(acBuf[0], '"');
  EXPECT_EQ(acBuf[254], '"');
  EXPECT_EQ(UTIL_QuoteInPlace(nullptr), -1);
}

TEST(Util, HexDigits) {
  EXPECT_EQ(UTIL_CountHexDigits(0), 1);
  EXPECT_EQ(UTIL_CountHexDigits(0xF), 1);
  EXPECT_EQ(UTIL_CountHexDigits(0x10), 2);
  EXPECT_EQ(UTIL_CountHexDigits(0xFFFFFFFF), 8);
  EXPECT_EQ(UTIL_CountHexDigits(1ull << 32), 9);
  EXPECT_EQ(UTIL_CountHexDigits(~0ull), 16);

  // A digit count below the number's length keeps the low digits, a larger one pads with zeros,
  // and 0 gives as many as the value needs.
  EXPECT_STREQ(UTIL_FormatHexDigits(nullptr, 0x1234, true, 2), "0x34");
  EXPECT_STREQ(UTIL_FormatHexDigits(nullptr, 0xab, false, 4), "00AB");
  EXPECT_STREQ(UTIL_FormatHexDigits(nullptr, 0xabcdef012345ull, false, 0), "ABCDEF012345");
  char acBuf[32];
  EXPECT_EQ(UTIL_FormatHexMinimal(acBuf, 0x7), acBuf);
  EXPECT_STREQ(acBuf, "0x7");
  EXPECT_STREQ(UTIL_FormatHexMinimal(nullptr, ~0ull), "0xFFFFFFFFFFFFFFFF");
}

TEST(Util, RotatingBuffersSurviveFourUses) {
  const char* p1 = UTIL_FormatHexDigits(nullptr, 1, false, 1);
  // Takes no turn in the formatter's rotation; if it did, the call with 4 would already overwrite
  // p1.
  UTIL_GetBlanks(20);
  UTIL_FormatHexDigits(nullptr, 2, false, 1);
  UTIL_FormatHexDigits(nullptr, 3, false, 1);
  UTIL_FormatHexDigits(nullptr, 4, false, 1);
  EXPECT_STREQ(p1, "1");
  // The fifth formatting call comes round to the first buffer, so p1 now reads the new text.
  UTIL_FormatHexDigits(nullptr, 5, false, 1);
  EXPECT_STREQ(p1, "5");
}

TEST(Util, Blanks) {
  EXPECT_STREQ(UTIL_GetBlanks(-3), "");
  EXPECT_STREQ(UTIL_GetBlanks(0), "");
  EXPECT_EQ(std::string(UTIL_GetBlanks(4)), std::string(4, ' '));
  EXPECT_EQ(std::string(UTIL_GetBlanks(10)), std::string(10, ' '));
  EXPECT_EQ(std::string(UTIL_GetBlanks(11)), std::string(11, ' '));
  EXPECT_EQ(std::strlen(UTIL_GetBlanks(5000)), 1023u);
}

TEST(Util, BaseName) {
  // The name is what follows the last slash or backslash; without either the result is empty, not
  // the whole text.
  EXPECT_STREQ(UTIL_GetBaseName("main.c"), "");
  EXPECT_STREQ(UTIL_GetBaseName("src/app/main.c"), "main.c");
  EXPECT_STREQ(UTIL_GetBaseName("C:\\src\\main.c"), "main.c");
  EXPECT_STREQ(UTIL_GetBaseName("dir/"), "");
  EXPECT_STREQ(UTIL_GetBaseName(nullptr), "");
}

TEST(Util, ReadBytes) {
  const U8 aData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(UTIL_ReadU32(aData, false), 0x04030201u);
  EXPECT_EQ(UTIL_ReadU32(aData, true), 0x01020304u);
  EXPECT_EQ(UTIL_ReadU64(aData, false), 0x0807060504030201ull);
  EXPECT_EQ(UTIL_ReadU64(aData, true), 0x0102030405060708ull);
}

TEST(Util, CopyAndAppend) {
  char acBuf[6] = "zzzzz";
  UTIL_CopyString(acBuf, "abcdefgh", sizeof(acBuf));
  EXPECT_STREQ(acBuf, "abcde");
  UTIL_CopyString(acBuf, "x", 0);
  EXPECT_STREQ(acBuf, "abcde");
  UTIL_CopyString(acBuf, "ab", sizeof(acBuf));
  // The count limits the characters taken, the size limits the whole buffer: "cd" is added here,
  // and below only the "x" of "xyz" still fits.
  UTIL_AppendString(acBuf, "cdefg", 2, sizeof(acBuf));
  EXPECT_STREQ(acBuf, "abcd");
  UTIL_AppendString(acBuf, "xyz", 10, sizeof(acBuf));
  EXPECT_STREQ(acBuf, "abcdx");
  UTIL_AppendString(acBuf, "q", 10, sizeof(acBuf));
  EXPECT_STREQ(acBuf, "abcdx");
}

TEST(Util, ParseInt) {
  struct CASE {
    const char* sText;
    int Result;
    I32 Value;
  };
  // "010" is decimal here, parsing stops at the first character that is no digit, and 0xffffffff
  // wraps to -1.
  const CASE aCases[] = {
      {"12ab", 0, 12}, {"-5", -1, 0},      {"0x1F", 0, 31}, {"0X", -1, 0},
      {"010", 0, 10},  {" 1", -1, 0},      {"", -1, 0},     {"0xffffffff", 0, -1},
  };
  for (const CASE& c : aCases) {
    I32 v = 0;
    EXPECT_EQ(UTIL_ParseInt(c.sText, &v), c.Result) << c.sText;
    EXPECT_EQ(v, c.Value) << c.sText;
  }
}

TEST(Util, ParseSignedHex) {
  const char* s = "  -10 rest";
  U64 v = 0;
  EXPECT_EQ(UTIL_ParseSignedHex(&s, &v), 0);
  // Digits are hexadecimal even without a prefix; the negative value comes back as two's
  // complement in the unsigned result.
  EXPECT_EQ(static_cast<I64>(v), -16);
  EXPECT_STREQ(s, " rest");

  const char* t = "\t0xFFz";
  EXPECT_EQ(UTIL_ParseSignedHex(&t, &v), 0);
  EXPECT_EQ(v, 0xFFu);
  EXPECT_STREQ(t, "z");

  const char* u = " -g";
  EXPECT_EQ(UTIL_ParseSignedHex(&u, &v), -1);
  // On failure the pointer stays in front of the blank and the sign already looked at.
  EXPECT_STREQ(u, " -g");
}

TEST(Util, ParseNumberLoose) {
  struct CASE {
    const char* sText;
    int Result;
    U64 Value;
  };
  const CASE aCases[] = {
      {"#0x1A,", 0, 26},
      {"R0, #4", 0, 0},  // the run is the digit after R
      {"  ff", 0, 255},
      {"#12345678901234567", -1, 0},  // longer than 16 characters
      {"---", -1, 0},
      {"0xFFFFFFFF", 0, 0x7FFFFFFF},  // limited to the signed 32-bit range
      {"x12", 0, 0},
  };
  for (const CASE& c : aCases) {
    U64 v = 0;
    EXPECT_EQ(UTIL_ParseNumberLoose(c.sText, &v), c.Result) << c.sText;
    EXPECT_EQ(v, c.Value) << c.sText;
  }
  EXPECT_EQ(UTIL_ParseNumberLoose("12", nullptr), 0);
}

TEST(Util, SortArrCompareKeys) {
  const U64 Key = 10;
  const U64 Small = 5;
  const U64 Big = 20;
  EXPECT_EQ(SORTARR_CompareKeys(nullptr, &Small), -1);
  EXPECT_EQ(SORTARR_CompareKeys(&Key, nullptr), 1);
  EXPECT_EQ(SORTARR_CompareKeys(&Key, &Key), 0);
  EXPECT_EQ(SORTARR_CompareKeys(&Key, &Big), -1);
  EXPECT_EQ(SORTARR_CompareKeys(&Key, &Small), 1);
  // Returns the address of the item last found smaller than the key, not a copy of its value.
  EXPECT_EQ(SORTARR_GetLastSmallerItem(), &Small);
}
