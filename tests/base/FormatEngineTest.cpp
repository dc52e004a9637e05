/*
 * Pins down the text that FormatToBuffer produces, including where it departs from printf, and how
 * it treats the end of the buffer. Floating-point directives take raw bit patterns, 32 bits for
 * the plain forms and 64 bits with "ll", so the tests convert values with Bits first. The later
 * tests cover truncation, the returned pointer and the buffer used when the caller passes none.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "base/FormatEngine.h"
#include "base/Types.h"

namespace {

// Passing the pattern rather than the value also lets a test name exact NaNs and denormals.
U32 Bits(float f) { return std::bit_cast<U32>(f); }
U64 Bits(double d) { return std::bit_cast<U64>(d); }

// The result is copied into a string before the local buffer goes away; output past 511 characters
// would be cut.
template <typename... Args>
std::string Fmt(const char* sFormat, Args... args) {
  char acBuf[512];
  FormatToBuffer(acBuf, sizeof(acBuf), sFormat, args...);
  return acBuf;
}

}  // namespace

TEST(FormatEngine, Integers) {
  struct CASE {
    std::string Got;
    const char* sWant;
  };
  // The smallest int is written as a difference because 2147483648 does not fit an int. In "%05d"
  // the zeros fill the width left by "-42", two places, and come out before the sign.
  const CASE aCases[] = {
      {Fmt("%5u", 42u), "   42"},
      {Fmt("%-5u", 42u), "   42"},  // "-" is accepted without effect
      {Fmt("%.3d", 7), "007"},
      {Fmt("%+d", 7), "+7"},
      {Fmt("% d", 7), " 7"},
      {Fmt("%05d", -42), "00-42"},  // padding stands before the sign
      {Fmt("%d", -2147483647 - 1), "-2147483648"},
      {Fmt("%i", -1), "-1"},
      {Fmt("%u", 0xFFFFFFFFu), "4294967295"},
      {Fmt("%x", 0xBEEFu), "beef"},
      {Fmt("%X", 0xBEEFu), "BEEF"},
      {Fmt("%08X", 0x1234u), "00001234"},
      {Fmt("%ld", 5), "5"},  // one "l" changes nothing
      {Fmt("%llx", 0x123456789ABull), "123456789ab"},
      {Fmt("%llX", 0x1Full), "1F"},
      {Fmt("%lld", -5000000000ll), "-5000000000"},
      {Fmt("%llu", 18446744073709551615ull), "18446744073709551615"},
      {Fmt("%lld", static_cast<long long>(INT64_MIN)), "-9223372036854775808"},
      {Fmt("%c%c", 'A', 0x142), "AB"},  // low byte only
      {Fmt("%10s|", "abc"), "abc|"},     // width has no effect on texts
      {Fmt("%.1s", "abc"), "abc"},
      {Fmt("100%%"), "100%"},
      {Fmt("a%qb"), "ab"},  // unknown directive: nothing, no argument taken
      {Fmt("%q%d", 3), "3"},
      {Fmt("end%"), "end"},
      {Fmt("%p", reinterpret_cast<void*>(0x1234)), "00001234"},
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(c.Got, c.sWant);
  }
}

TEST(FormatEngine, Float32Patterns) {
  struct CASE {
    const char* sFormat;
    U32 Pattern;
    const char* sWant;
  };
  // A NaN is quiet when the top fraction bit is set, as in 0x7FC00000, and signalling when it is
  // clear, as in 0xFFA00000; its sign is not shown.
  const CASE aCases[] = {
      {"%f", 0x7F800000u, "Inf"},
      {"%f", 0xFF800000u, "-Inf"},
      {"%g", 0x7FC00000u, "qNaN"},
      {"%g", 0xFFA00000u, "sNaN"},
      {"%e", 0x80000000u, "-0"},
      {"%f", 0u, "0"},
      {"%f", Bits(1.5f), "1.500000"},
      {"%.1f", Bits(1.5f), "1.500000"},  // flags, width and precision are not used
      {"%g", Bits(0.1f), "0.1"},
      {"%E", Bits(-2.0f), "-2.000000E+00"},
      {"b'%b", Bits(-2.0f), "b'1 10000000 [1.]0000000 00000000 00000000"},
      {"%b", Bits(1.5f), "0 01111111 [1.]1000000 00000000 00000000"},
      {"%b", 1u, "0 00000000 [0.]0000000 00000000 00000001"},  // denormal: hidden bit 0
  };
  for (const CASE& c : aCases) {
    EXPECT_EQ(Fmt(c.sFormat, c.Pattern), c.sWant) << c.sFormat;
  }
}

TEST(FormatEngine, Float64Patterns) {
  char acWant[64];
  // Unlike the 32-bit forms, the 64-bit ones obey width and precision, so the C library can supply
  // the expected text.
  std::snprintf(acWant, sizeof(acWant), "%10.3f", 3.14159);
  EXPECT_EQ(Fmt("%10.3llf", Bits(3.14159)), acWant);
  EXPECT_EQ(Fmt("%+.2lle", Bits(12345.0)), "+1.23e+04");
  EXPECT_EQ(Fmt("%llf", Bits(-HUGE_VAL)), "-Inf");
  EXPECT_EQ(Fmt("%llg", Bits(-0.0)), "-0");
  EXPECT_EQ(Fmt("%llg", 0x7FF0000000000001ull), "sNaN");
  EXPECT_EQ(Fmt("%llb", Bits(1.0)),
            "0 01111111111 [1.]0000 00000000 00000000 00000000 00000000 00000000 00000000");
  // An overlong directive is cut but still formats the value.
  EXPECT_EQ(Fmt("%000000000000000.1llf", Bits(2.25)).find("2."), 0u);
}

TEST(FormatEngine, Bounds) {
  char acBuf[8];
  // The filler reveals any write behind the size that is passed in.
  std::memset(acBuf, 'x', sizeof(acBuf));
  char* pEnd = FormatToBuffer(acBuf, 1, "hello");
  EXPECT_EQ(pEnd, acBuf);
  EXPECT_EQ(acBuf[0], 0);
  EXPECT_EQ(acBuf[1], 'x');

  // Size 5 leaves room for four characters and the terminator, and the returned pointer stands on
  // that terminator.
  pEnd = FormatToBuffer(acBuf, 5, "%s world", "hello");
  EXPECT_STREQ(acBuf, "hell");
  EXPECT_EQ(pEnd, acBuf + 4);
  EXPECT_EQ(acBuf[5], 'x');

  // Cut in the middle of a directive's output.
  FormatToBuffer(acBuf, 4, "%05d", 1);
  EXPECT_STREQ(acBuf, "000");
  FormatToBuffer(acBuf, 6, "%b", Bits(1.0f));
  EXPECT_STREQ(acBuf, "0 011");
}

TEST(FormatEngine, ReturnsTerminatorOrSharedBuffer) {
  char acBuf[32];
  char* p = FormatToBuffer(acBuf, sizeof(acBuf), "ab%d", 12);
  EXPECT_EQ(p, acBuf + 4);
  // Continuing at the returned pointer overwrites the old terminator; the size must shrink by the
  // 4 characters already used, to 28.
  FormatToBuffer(p, static_cast<int>(sizeof(acBuf) - (p - acBuf)), "-%s", "cd");
  EXPECT_STREQ(acBuf, "ab12-cd");

  // Without a buffer the size of 0 is ignored and the start of the text is returned, not its end.
  // The next such call on the same thread overwrites it.
  char* pShared = FormatToBuffer(nullptr, 0, "x=%u", 5u);
  EXPECT_STREQ(pShared, "x=5");
  EXPECT_EQ(FormatToBuffer(nullptr, 0, "y"), pShared);
}

TEST(FormatEngine, SharedBufferIsPerThread) {
  char* pMain = FormatToBuffer(nullptr, 0, "main");
  char* pOther = nullptr;
  std::thread t([&] {
    pOther = FormatToBuffer(nullptr, 0, "other");
    // Checked inside the thread because its buffer may be gone once the thread ends; afterwards
    // only the pointer value is compared.
    EXPECT_STREQ(pOther, "other");
  });
  t.join();
  EXPECT_NE(pMain, pOther);
  EXPECT_STREQ(pMain, "main");
}
