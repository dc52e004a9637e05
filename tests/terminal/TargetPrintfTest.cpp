// The host printf against C's printf on the same arguments, laid out in a
// target memory image as a 32-bit core's calling convention puts them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/TargetPrintf.h"

namespace {

// Runs the TPRINTF formatter on a made-up target memory and compares text and return value with
// the host's snprintf or with literal expectations. Target() copies the format and its arguments
// into a CPrintfImage, TPRINTF_Run reads them back through ReadImage, and the finished text
// arrives in CollectPiece. Both callbacks work on the globals g_pImage and g_Pieces, so SetUp
// points these at the new fixture before it installs the callbacks.
constexpr U64 kBase = 0x20000000;

// Target memory: strings from the bottom, the argument list from the middle.
struct CPrintfImage {
  std::vector<U8> Bytes = std::vector<U8>(0x4000, 0);
  U64 Strings = kBase;
  U64 Args = kBase + 0x2000;
  U64 ArgStart = kBase + 0x2000;

  U64 AddString(const std::string& s) {
    const U64 Addr = Strings;
    // The terminator is copied too. A test's strings must stay below 0x2000 bytes in total, where
    // the argument list begins.
    std::memcpy(&Bytes[Addr - kBase], s.c_str(), s.size() + 1);
    Strings += s.size() + 1;
    return Addr;
  }
  void Put(U64 Value, U32 Size, U32 Alignment) {
    // Rounds up to the alignment, a power of two: after an int at offset 0, Args is at 4, and an
    // 8-byte value goes to (4 + 7) & ~7 = 8.
    Args = (Args + Alignment - 1) & ~static_cast<U64>(Alignment - 1);
    // Lowest byte first, as a little-endian core stores it.
    for (U32 i = 0; i < Size; ++i) Bytes[Args - kBase + i] = static_cast<U8>(Value >> (8 * i));
    Args += Size;
  }
  // A char argument such as 'a' also lands here, because promotion to int wins over the other
  // overloads, just as C promotes it in a variadic call.
  void Push(int v) { Put(static_cast<U32>(v), 4, 4); }
  void Push(unsigned v) { Put(v, 4, 4); }
  void Push(long long v) { Put(static_cast<U64>(v), 8, 8); }
  void Push(unsigned long long v) { Put(v, 8, 8); }
  void Push(double v) {
    U64 Bits;
    std::memcpy(&Bits, &v, 8);
    Put(Bits, 8, 8);
  }
  // The list holds the string's 32-bit target address; a null pointer becomes address 0 and stores
  // no text.
  void Push(const char* s) { Put(s ? AddString(s) : 0, 4, 4); }
};

CPrintfImage* g_pImage = nullptr;
std::vector<std::string> g_Pieces;

int ReadImage(U64 Addr, U8* pBuf, U32 Count) {
  if (Addr < kBase || Addr >= kBase + g_pImage->Bytes.size()) return -1;
  // A read across the end is shortened, not refused: 64 bytes asked for 10 bytes before the end
  // give 10.
  const U64 n = std::min<U64>(Count, kBase + g_pImage->Bytes.size() - Addr);
  std::memcpy(pBuf, &g_pImage->Bytes[Addr - kBase], n);
  return static_cast<int>(n);
}

// The length comes from PendingLen, not from a terminator.
void CollectPiece(TPRINTF_OUT* pOut) { g_Pieces.emplace_back(pOut->pBuffer, static_cast<size_t>(pOut->PendingLen)); }

class TargetPrintf : public ::testing::Test {
protected:
  void SetUp() override {
    g_pImage = &m_Image;
    g_Pieces.clear();
    TPRINTF_Install(&TPRINTF_Sizes32, ReadImage, CollectPiece);
  }
  void TearDown() override { TPRINTF_Clear(); }

  // Pushes the arguments from left to right, runs the formatter and joins its pieces; m_Result
  // keeps the return value for the caller to check.
  template <typename... A>
  std::string Target(const char* sFormat, A... Args) {
    const U64 Format = m_Image.AddString(sFormat);
    (m_Image.Push(Args), ...);
    m_Result = TPRINTF_Run(Format, m_Image.ArgStart);
    std::string s;
    for (const std::string& Piece : g_Pieces) s += Piece;
    g_Pieces.clear();
    // The next call in the same test gets a fresh list 64 bytes past this one.
    m_Image.Args = m_Image.ArgStart = m_Image.Args + 64;
    return s;
  }

  CPrintfImage m_Image;
  int m_Result = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Text beyond 511 characters would be cut here but not in Target(), so compared output has to stay
// shorter.
template <typename... A>
std::string Host(const char* sFormat, A... Args) {
  char ac[512];
  std::snprintf(ac, sizeof(ac), sFormat, Args...);
  return ac;
}
#pragma GCC diagnostic pop

// The arguments are expanded twice and must have no side effects. Target() has to run before
// m_Result is compared, as it sets it.
#define EXPECT_AS_C(...)                                                      \
  do {                                                                        \
    const std::string Expected = Host(__VA_ARGS__);                           \
    EXPECT_EQ(Target(__VA_ARGS__), Expected) << "format " << #__VA_ARGS__;    \
    EXPECT_EQ(m_Result, static_cast<int>(Expected.size())) << #__VA_ARGS__;   \
  } while (0)

TEST_F(TargetPrintf, IntegersStringsAndFloatsPrintAsCDoes) {
  EXPECT_AS_C("plain text, no conversion");
  EXPECT_AS_C("%d %u", -1, -1);
  EXPECT_AS_C("[%5d] [%-5d] [%05d] [%+d] [% d] [%.3d] [%8.3d]", 42, 42, 42, 42, 42, 7, -7);
  EXPECT_AS_C("%x %X %#x %#X %+x", 255u, 255u, 255u, 255u, 255u);
  EXPECT_AS_C("%lld %llu %llx", -5000000000ll, 18446744073709551615ull, 0x123456789abcdefull);
  EXPECT_AS_C("%d %lld %d", 1, 1ll << 40, 3);  // the long long sits at the next multiple of 8
  EXPECT_AS_C("%hd %hu %hhd", 65535, 65535, 7);
  // The stars take their int from the list ahead of the value: 6, 9 gives width 6, and 4, 3 gives
  // "0003".
  EXPECT_AS_C("[%s] [%10s] [%-10s] [%.3s] [%*d] [%.*d]", "hello", "hi", "hi", "hello", 6, 9, 4, 3);
  EXPECT_AS_C("%c%c%d%s", 'a', 'b', 12, "!");
  EXPECT_AS_C("[%f] [%5.2f] [%e] [%E] [%g] [%G] [%F] [%-+10.1f] [%010.3e]", 3.14159, 3.14159, 12345.678, 0.00012,
              1e-10, 1e20, 2.5, 2.5, -1.5);
  EXPECT_AS_C("%d%%", 100);
}

// These results differ from C's or are not defined there, so they are compared with literals
// instead of Host().
TEST_F(TargetPrintf, ConversionsOfTheTargetFormatter) {
  const struct {
    const char* sFormat;
    unsigned Arg;
    const char* sExpected;
  } aCases[] = {
      {"%p", 0x12, "0012"},  // as many digits as the pointer has bytes
      {"%#p", 0x80000000u, "0x80000000"},
      {"%-05d|", 42, "00042|"},  // zeros fill the width also with "-"
      {"%i %o", 1, "%i %o"},     // neither is known; no argument is taken
      {"%.0d", 0, "0"},          // at least one digit
      {"%q", 1, "%q"},
      {"%5", 1, "%"},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(Target(Case.sFormat, Case.Arg), Case.sExpected) << Case.sFormat;
  }
  // The width of 8 does not pad the six characters of "(NULL)".
  EXPECT_EQ(Target("%s|%8s|", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)), "(NULL)|(NULL)|");
  // A precision of 0 does not limit the string here, while C would print nothing.
  EXPECT_EQ(Target("%.0s", "whole"), "whole");
  EXPECT_EQ(Target("%llf %lle", 1.5, 2.5), "1.500000 2.500000e+00");  // no long double on the host
}

TEST_F(TargetPrintf, TextLeavesInPiecesOf511) {
  const U64 Format = m_Image.AddString("%1200d");
  m_Image.Push(7);
  // Called directly, since Target() would join the pieces and lose their sizes.
  EXPECT_EQ(TPRINTF_Run(Format, m_Image.ArgStart), 1200);
  ASSERT_EQ(g_Pieces.size(), 3u);
  EXPECT_EQ(g_Pieces[0].size(), 511u);
  EXPECT_EQ(g_Pieces[1].size(), 511u);
  // 1200 - 2 * 511 = 178, with the digit after 1199 blanks.
  EXPECT_EQ(g_Pieces[2].size(), 178u);
  EXPECT_EQ(g_Pieces[2].back(), '7');
}

TEST_F(TargetPrintf, TargetWidthsStayWithinTheFloatBuffer) {
  const std::string s = Target("[%2147483647.2147483647f][%99999e]", 1.0, 2.0);
  EXPECT_EQ(s.substr(0, 1), "[");
  // At most 64 characters for each of the two conversions, plus the four brackets.
  EXPECT_LE(s.size(), 2u * 64u + 4u);
  // C would print 304 characters: 301 digits, the point and two decimals.
  EXPECT_EQ(Target("%.2f", 1e300).size(), 63u);  // cut at the work buffer
}

TEST_F(TargetPrintf, FailuresGiveTheirCodes) {
  // A format whose last 64-byte chunk runs past readable memory fails.
  const U64 End = kBase + m_Image.Bytes.size();
  // The text and its terminator fit into the last 10 bytes, so it is the short read that fails,
  // not a missing end.
  std::memcpy(&m_Image.Bytes[End - 10 - kBase], "short", 6);
  EXPECT_EQ(TPRINTF_Run(End - 10, m_Image.ArgStart), -1);
  // An unreadable argument prints nothing and the format goes on.
  const U64 Format = m_Image.AddString("a%db%sc");
  // ReadImage returns -1 for this list, which leaves the letters a, b and c.
  EXPECT_EQ(TPRINTF_Run(Format, End + 0x100), 3);
  char acTiny[1];
  TPRINTF_OUT Tiny{acTiny, 1, 0, 0, nullptr};
  EXPECT_EQ(TPRINTF_Format(&Tiny, Format, m_Image.ArgStart), -1);
  TPRINTF_Install(&TPRINTF_Sizes32, nullptr, CollectPiece);
  EXPECT_EQ(TPRINTF_Run(Format, m_Image.ArgStart), -3);
  TPRINTF_Clear();
  EXPECT_EQ(TPRINTF_Run(Format, m_Image.ArgStart), -2);
  // A 16-byte double gives the same code as having nothing installed.
  TPRINTF_TYPE_SIZES Wide = TPRINTF_Sizes32;
  Wide.DoubleSize = 16;
  TPRINTF_Install(&Wide, ReadImage, CollectPiece);
  EXPECT_EQ(TPRINTF_Run(Format, m_Image.ArgStart), -2);
}

}  // namespace
