/*
 * Formats, edits and parses zero-terminated texts, assembles integers from raw bytes and compares
 * 64-bit keys. The formatters write into a caller's buffer or into per-thread ones, so threads do
 * not overwrite each other's results. The editing routines check the final length before they
 * touch the text, and the parsers store a value only on success. The key comparison leaves a
 * per-thread record behind that a search can read afterwards.
 */
#include "base/Util.h"

#include <cstring>
#include <string>

#include "base/FormatEngine.h"

namespace {

const char acHexDigits[] = "0123456789ABCDEF";

thread_local char acSharedBuf[UTIL_SHARED_BUF_SIZE];
thread_local char aacRotatingBufs[UTIL_NUM_ROTATING_BUFS][UTIL_ROTATING_BUF_SIZE];
thread_local int RotatingIndex = 0;
thread_local const void* pLastSmallerItem = nullptr;

char* _NextRotatingBuf() {
  RotatingIndex = (RotatingIndex + 1) % UTIL_NUM_ROTATING_BUFS;
  return aacRotatingBufs[RotatingIndex];
}

// The terminator also yields -1, so the digit loops stop at the end of a text without a length
// check.
int _HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

// Leading fields that are zero are left out, and hours are not wrapped into days. For 61234567
// microseconds Sec is 61, Min 1, Ms 234 and Us 567, which prints as "01:01.234567" without
// separators and unit.
const char* UTIL_FormatElapsedTime(U64 Time, bool WithUnit, bool IsNanoseconds, bool WithGroupSeparator) {
  const char* sSep = WithGroupSeparator ? " " : "";
  const char* sUnit = WithUnit ? " s" : "";
  const U32 Ms = IsNanoseconds ? (Time / 1000000) % 1000 : (Time / 1000) % 1000;
  const U32 Us = IsNanoseconds ? (Time / 1000) % 1000 : Time % 1000;
  const U32 Ns = static_cast<U32>(Time % 1000);
  const U64 Sec = IsNanoseconds ? Time / 1000000000 : Time / 1000000;
  const U64 Min = Sec / 60;
  const U64 Hours = Min / 60;
  const U32 ClockMin = static_cast<U32>(Min % 60);
  const U32 ClockSec = static_cast<U32>(Sec % 60);
  char* p = acSharedBuf;
  const int n = UTIL_SHARED_BUF_SIZE;
  if (IsNanoseconds) {
    if (Hours) {
      FormatToBuffer(p, n, "%llu:%02u:%02u.%03u%s%03u%s%03u%s", Hours, ClockMin, ClockSec, Ms, sSep, Us, sSep, Ns, sUnit);
    } else if (Min) {
      FormatToBuffer(p, n, "%02u:%02u.%03u%s%03u%s%03u%s", ClockMin, ClockSec, Ms, sSep, Us, sSep, Ns, sUnit);
    } else {
      FormatToBuffer(p, n, "%u.%03u%s%03u%s%03u%s", ClockSec, Ms, sSep, Us, sSep, Ns, sUnit);
    }
  } else {
    if (Hours) {
      FormatToBuffer(p, n, "%llu:%02u:%02u.%03u%s%03u%s", Hours, ClockMin, ClockSec, Ms, sSep, Us, sUnit);
    } else if (Min) {
      FormatToBuffer(p, n, "%02u:%02u.%03u%s%03u%s", ClockMin, ClockSec, Ms, sSep, Us, sUnit);
    } else {
      FormatToBuffer(p, n, "%u.%03u%s%03u%s", ClockSec, Ms, sSep, Us, sUnit);
    }
  }
  return acSharedBuf;
}

int UTIL_GetElapsedTimeWidth(U64 TimeNs) {
  const double t = static_cast<double>(TimeNs);
  // The limits are a thousand, a hundred, ten and one hours, then one minute, in nanoseconds. They
  // must be tested from the largest down, because a long time exceeds the smaller ones too.
  if (t > 3.6e15) {
    return 22;
  }
  if (t > 3.6e14) {
    return 21;
  }
  if (t > 3.6e13) {
    return 20;
  }
  if (t > 3.6e12) {
    return 18;
  }
  if (t > 6e10) {
    return 16;
  }
  return 13;
}

namespace {

// The shared first test of the replacements: the text grown by one
// replacement must fit.
bool _ReplacementFits(int BufSize, const char* sText, const char* sPattern, const char* sReplacement) {
  // An empty pattern is refused because strstr finds it at every position, and the counting loop
  // of UTIL_ReplaceAll would never move on.
  if (!sText || !sPattern || !sReplacement || !*sPattern) {
    return false;
  }
  // The sum is signed because the pattern may be longer than the text.
  const long Grown = static_cast<long>(std::strlen(sText)) - static_cast<long>(std::strlen(sPattern)) +
                     static_cast<long>(std::strlen(sReplacement));
  return Grown + 1 <= BufSize;
}

}  // namespace

int UTIL_ReplaceAll(int BufSize, char* sText, const char* sPattern, const char* sReplacement) {
  if (!_ReplacementFits(BufSize, sText, sPattern, sReplacement)) {
    return -1;
  }
  const size_t PatLen = std::strlen(sPattern);
  const size_t RepLen = std::strlen(sReplacement);
  size_t Count = 0;
  // Counting first gives the final length before anything is written, so a refusal leaves the text
  // as it was. Replacing "-" by "--" in "a-b-c" gives 5 + 4 - 2 = 7 characters and needs a buffer
  // of 8.
  for (const char* p = std::strstr(sText, sPattern); p; p = std::strstr(p + PatLen, sPattern)) {
    ++Count;
  }
  const size_t FinalLen = std::strlen(sText) + Count * RepLen - Count * PatLen;
  if (FinalLen + 1 > static_cast<size_t>(BufSize)) {
    return -1;
  }
  if (Count == 0) {
    return 0;
  }
  // The result is built apart because a longer replacement written in place would overwrite text
  // not yet searched. Inserted replacements are not searched again.
  std::string Out;
  Out.reserve(FinalLen);
  const char* r = sText;
  for (const char* p = std::strstr(r, sPattern); p; p = std::strstr(r, sPattern)) {
    Out.append(r, p - r);
    Out.append(sReplacement, RepLen);
    r = p + PatLen;
  }
  Out.append(r);
  std::memcpy(sText, Out.c_str(), FinalLen + 1);
  return 0;
}

int UTIL_ReplaceFirst(int BufSize, char* sText, const char* sPattern, const char* sReplacement) {
  if (!_ReplacementFits(BufSize, sText, sPattern, sReplacement)) {
    return -1;
  }
  char* p = std::strstr(sText, sPattern);
  if (!p) {
    return 0;
  }
  const size_t PatLen = std::strlen(sPattern);
  const size_t RepLen = std::strlen(sReplacement);
  // The tail, with its terminator, has to move first: a longer replacement would otherwise
  // overwrite its beginning.
  std::memmove(p + RepLen, p + PatLen, std::strlen(p + PatLen) + 1);
  std::memcpy(p, sReplacement, RepLen);
  return 0;
}

int UTIL_QuoteInPlace(char* sText) {
  if (!sText) {
    return -1;
  }
  const size_t Len = std::strlen(sText);
  // Two quotes and the terminator must fit into 256 characters, so 253 is the longest text
  // accepted.
  if (Len + 2 >= 256) {
    return -1;
  }
  std::memmove(sText + 1, sText, Len);
  sText[0] = '"';
  sText[Len + 1] = '"';
  sText[Len + 2] = 0;
  return 0;
}

int UTIL_CountHexDigits(U64 Value) {
  int n = 1;
  while (Value >>= 4) {
    ++n;
  }
  return n;
}

// A NumDigits below the digits needed drops the upper ones: 0x1234 with 2 gives "34". A caller's
// buffer needs up to 19 characters, for "0x", 16 digits and the terminator.
const char* UTIL_FormatHexDigits(char* pBuf, U64 Value, bool With0x, int NumDigits) {
  char* p = pBuf ? pBuf : _NextRotatingBuf();
  if (NumDigits <= 0) {
    NumDigits = UTIL_CountHexDigits(Value);
  }
  if (NumDigits > 16) {
    NumDigits = 16;
  }
  char* w = p;
  if (With0x) {
    *w++ = '0';
    *w++ = 'x';
  }
  for (int i = NumDigits - 1; i >= 0; --i) {
    *w++ = acHexDigits[(Value >> (4 * i)) & 0xF];
  }
  *w = 0;
  return p;
}

const char* UTIL_FormatHexMinimal(char* pBuf, U64 Value) {
  return UTIL_FormatHexDigits(pBuf ? pBuf : acSharedBuf, Value, true, 0);
}

const char* UTIL_GetBlanks(int Cnt) {
  static const char acBlanks[] = "          ";  // ten blanks
  if (Cnt <= 0) {
    return "";
  }
  // Up to ten blanks are the tail of the constant, so they use up no rotating buffer and stay
  // valid.
  if (Cnt <= 10) {
    return acBlanks + 10 - Cnt;
  }
  if (Cnt > UTIL_ROTATING_BUF_SIZE - 1) {
    Cnt = UTIL_ROTATING_BUF_SIZE - 1;
  }
  char* p = _NextRotatingBuf();
  std::memset(p, ' ', Cnt);
  p[Cnt] = 0;
  return p;
}

const char* UTIL_GetBaseName(const char* sPath) {
  if (!sPath) {
    return "";
  }
  const char* pLast = nullptr;
  for (const char* p = sPath; *p; ++p) {
    if (*p == '/' || *p == '\\') {
      pLast = p;
    }
  }
  return pLast ? pLast + 1 : "";
}

// Assembles the value byte by byte, so paData needs no alignment and the host's byte order does
// not matter. The bytes 12 34 56 78 (hexadecimal) give 0x12345678 as big endian and 0x78563412
// otherwise.
U32 UTIL_ReadU32(const U8* paData, bool IsBigEndian) {
  U32 v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= static_cast<U32>(paData[IsBigEndian ? 3 - i : i]) << (8 * i);
  }
  return v;
}

U64 UTIL_ReadU64(const U8* paData, bool IsBigEndian) {
  U64 v = 0;
  for (int i = 0; i < 8; ++i) {
    v |= static_cast<U64>(paData[IsBigEndian ? 7 - i : i]) << (8 * i);
  }
  return v;
}

void UTIL_CopyString(char* sDest, const char* sSrc, int BufSize) {
  if (!sDest || !sSrc || BufSize <= 0) {
    return;
  }
  int i = 0;
  for (; i < BufSize - 1 && sSrc[i]; ++i) {
    sDest[i] = sSrc[i];
  }
  sDest[i] = 0;
}

void UTIL_AppendString(char* sBuf, const char* sSrc, int MaxChars, int BufSize) {
  if (!sBuf || !sSrc || BufSize <= 0) {
    return;
  }
  // The bounded length keeps the scan inside the buffer even if the terminator is missing.
  int Len = static_cast<int>(strnlen(sBuf, BufSize));
  if (Len >= BufSize) {
    sBuf[BufSize - 1] = 0;  // not terminated inside its buffer: cut it there
    return;
  }
  for (int i = 0; i < MaxChars && sSrc[i] && Len < BufSize - 1; ++i) {
    sBuf[Len++] = sSrc[i];
  }
  sBuf[Len] = 0;
}

// Accumulates in a U32, so large values wrap instead of overflowing a signed type: "0xFFFFFFFF"
// gives -1. A leading zero alone does not mean octal; "010" is ten.
int UTIL_ParseInt(const char* sText, I32* pValue) {
  if (!sText || !pValue) {
    return -1;
  }
  U32 v = 0;
  if (sText[0] == '0' && (sText[1] == 'x' || sText[1] == 'X')) {
    const char* p = sText + 2;
    if (_HexDigitValue(*p) < 0) {
      return -1;
    }
    for (; _HexDigitValue(*p) >= 0; ++p) {
      v = v * 16 + _HexDigitValue(*p);
    }
  } else if (sText[0] >= '0' && sText[0] <= '9') {
    for (const char* p = sText; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + (*p - '0');
    }
  } else {
    return -1;
  }
  *pValue = static_cast<I32>(v);
  return 0;
}

// On failure neither *psText nor *pValue changes. A minus sign gives the two's complement, so
// "-10" becomes 0xFFFFFFFFFFFFFFF0.
int UTIL_ParseSignedHex(const char** psText, U64* pValue) {
  if (!psText || !*psText || !pValue) {
    return -1;
  }
  const char* p = *psText;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
    ++p;
  }
  const bool IsNeg = *p == '-';
  if (IsNeg) {
    ++p;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
  }
  if (_HexDigitValue(*p) < 0) {
    return -1;
  }
  U64 v = 0;
  for (; _HexDigitValue(*p) >= 0; ++p) {
    v = v * 16 + _HexDigitValue(*p);
  }
  *pValue = IsNeg ? 0 - v : v;
  *psText = p;
  return 0;
}

// Letters of ordinary words count as digits: in "Speed 12" the first run is "eed", so the result
// is 0xEED, not 0x12. With a null pValue the call only tests whether a usable run exists.
int UTIL_ParseNumberLoose(const char* sText, U64* pValue) {
  if (!sText) {
    return -1;
  }
  auto IsRunChar = [](char c) { return _HexDigitValue(c) >= 0 || c == 'x' || c == 'X'; };
  const char* p = sText;
  while (*p && !IsRunChar(*p)) {
    ++p;
  }
  int Len = 0;
  while (IsRunChar(p[Len])) {
    ++Len;
  }
  // The limit of 16 includes a "0x" prefix, so at most 14 digits can follow one.
  if (Len == 0 || Len > 16) {
    return -1;
  }
  if (!pValue) {
    return 0;
  }
  const char* q = p;
  const char* pEnd = p + Len;
  if (Len >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && q + 2 < pEnd && _HexDigitValue(q[2]) >= 0) {
    q += 2;
  }
  U64 v = 0;
  for (; q < pEnd && _HexDigitValue(*q) >= 0; ++q) {
    v = v * 16 + _HexDigitValue(*q);
  }
  // Larger values are clamped to the greatest positive I32 rather than refused.
  if (v > 0x7FFFFFFF) {
    v = 0x7FFFFFFF;
  }
  *pValue = v;
  return 0;
}

int SORTARR_CompareKeys(const void* pKey, const void* pItem) {
  if (!pKey) {
    return -1;
  }
  if (!pItem) {
    return 1;
  }
  U64 Key;
  U64 Item;
  std::memcpy(&Key, pKey, sizeof(Key));
  std::memcpy(&Item, pItem, sizeof(Item));
  if (Key == Item) {
    return 0;
  }
  if (Key < Item) {
    return -1;
  }
  // A binary search over ascending items moves right after each such result, so the last item
  // recorded is the largest one found below the key. An equal or smaller key leaves the record
  // untouched, so it may stem from an earlier search.
  pLastSmallerItem = pItem;
  return 1;
}

const void* SORTARR_GetLastSmallerItem() {
  return pLastSmallerItem;
}
