/*
 * Turns a printf-like format and its arguments into text in a bounded buffer. FormatToBufferV
 * walks the format once, parses each directive into a DIRECTIVE and hands numbers to an integer or
 * float writer; the output goes through OUT_STATE, which drops what no longer fits. FormatToBuffer
 * wraps it for variable arguments and supplies a per-thread buffer when the caller passes none.
 * Integers are converted here, while ordinary float values go to snprintf with a rebuilt format.
 */
#include "base/FormatEngine.h"

#include <cstdio>
#include <cstring>

#include "base/Types.h"

namespace {

// The output state of one call: a character is stored only while the count
// plus one stays below the limit.
struct OUT_STATE {
  char* pBuf;
  int Cnt;
  int Limit;

  void Put(char c) {
    // One place stays free for the terminator: with Limit 4, indexes 0 to 2 take characters and
    // index 3 the final zero.
    if (Cnt + 1 < Limit) {
      pBuf[Cnt++] = c;
    }
  }
  void Put(const char* s) {
    while (*s) {
      Put(*s++);
    }
  }
  // A zero or negative n writes nothing, so callers can pass a difference without clamping it.
  void Repeat(char c, int n) {
    for (; n > 0; --n) {
      Put(c);
    }
  }
};

struct DIRECTIVE {
  bool Plus = false;
  bool Blank = false;
  bool Zero = false;
  int Width = 0;
  // -1 means that no precision was written. Integers use it only as a minimum digit count, so for
  // them -1 and 0 act alike.
  int Precision = -1;
  int NumL = 0;
};

// Width counts the sign and the precision zeros. For -42, "%05d" gives two padding zeros, the sign
// and the digits, "00-42"; for 42, "%6.4d" gives two blanks and "0042".
void _PutInteger(OUT_STATE& out, const DIRECTIVE& d, U64 Value, bool IsNeg, unsigned Base, bool Upper) {
  const char* sDigits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char acTmp[24];
  int n = 0;
  // Digits come out lowest first and are written backwards below. Testing at the end gives zero
  // its one digit; the longest case, a 64-bit decimal, needs 20 of the 24 places.
  do {
    acTmp[n++] = sDigits[Value % Base];
    Value /= Base;
  } while (Value != 0);
  int NumDigits = n;
  if (d.Precision > NumDigits) {
    NumDigits = d.Precision;
  }
  char Sign = 0;
  if (IsNeg) {
    Sign = '-';
  } else if (d.Plus) {
    Sign = '+';
  } else if (d.Blank) {
    Sign = ' ';
  }
  // Padding stands before the sign, also when it is made of zeros.
  out.Repeat(d.Zero ? '0' : ' ', d.Width - NumDigits - (Sign ? 1 : 0));
  if (Sign) {
    out.Put(Sign);
  }
  out.Repeat('0', NumDigits - n);
  while (n > 0) {
    out.Put(acTmp[--n]);
  }
}

void _PutBits(OUT_STATE& out, U64 Pattern, int HighBit, int NumBits) {
  for (int i = 0; i < NumBits; ++i) {
    out.Put(((Pattern >> (HighBit - i)) & 1) ? '1' : '0');
  }
}

// Sign, exponent, hidden bit and the fraction in groups.
void _PutBinaryFloat(OUT_STATE& out, U64 Pattern, bool Is64) {
  const int ExpBits = Is64 ? 11 : 8;
  const int FracBits = Is64 ? 52 : 23;
  const int SignBit = Is64 ? 63 : 31;
  const U64 Exp = (Pattern >> FracBits) & ((1ull << ExpBits) - 1);
  _PutBits(out, Pattern, SignBit, 1);
  out.Put(' ');
  _PutBits(out, Pattern, SignBit - 1, ExpBits);
  out.Put(' ');
  out.Put(Exp ? "[1.]" : "[0.]");
  int High = FracBits - 1;
  // The first group takes the odd bits so that whole groups of 8 remain: 52 = 4 + 6 * 8 and 23 = 7
  // + 2 * 8. High therefore ends at exactly -1.
  const int FirstGroup = Is64 ? 4 : 7;
  _PutBits(out, Pattern, High, FirstGroup);
  High -= FirstGroup;
  while (High >= 0) {
    out.Put(' ');
    _PutBits(out, Pattern, High, 8);
    High -= 8;
  }
}

// Writes Inf, qNaN, sNaN, 0 and -0; returns false for every other value.
bool _PutSpecialFloat(OUT_STATE& out, U64 Pattern, bool Is64) {
  const int ExpBits = Is64 ? 11 : 8;
  const int FracBits = Is64 ? 52 : 23;
  const bool IsNeg = (Pattern >> (Is64 ? 63 : 31)) & 1;
  const U64 Exp = (Pattern >> FracBits) & ((1ull << ExpBits) - 1);
  const U64 Frac = Pattern & ((1ull << FracBits) - 1);
  if (Exp == (1ull << ExpBits) - 1) {
    if (Frac == 0) {
      out.Put(IsNeg ? "-Inf" : "Inf");
    } else {
      // The top fraction bit tells a quiet NaN from a signalling one.
      out.Put(((Frac >> (FracBits - 1)) & 1) ? "qNaN" : "sNaN");
    }
    return true;
  }
  if (Exp == 0 && Frac == 0) {
    out.Put(IsNeg ? "-0" : "0");
    return true;
  }
  return false;
}

// pDirStart..pDirEnd is the directive as written, from "%" up to and including
// the conversion character.
void _PutFloat(OUT_STATE& out, const DIRECTIVE& d, char Conv, const char* pDirStart, const char* pDirEnd, va_list& Args) {
  const bool Is64 = d.NumL >= 2;
  // The argument is taken before any early return, so the directives that follow still read their
  // own arguments.
  const U64 Pattern = Is64 ? va_arg(Args, U64) : va_arg(Args, U32);
  if (_PutSpecialFloat(out, Pattern, Is64)) {
    return;
  }
  if (Conv == 'b' || Conv == 'B') {
    _PutBinaryFloat(out, Pattern, Is64);
    return;
  }
  char acFormat[16];
  double Value;
  if (Is64) {
    // The directive as written, without its "l" characters, at most 15 characters.
    int n = 0;
    // The value is handed over as a plain double, so "%8.3llf" becomes "%8.3f", keeping flags,
    // width and precision.
    for (const char* p = pDirStart; p <= pDirEnd && n < 15; ++p) {
      if (*p != 'l') {
        acFormat[n++] = *p;
      }
    }
    acFormat[n - 1] = Conv;  // a directive cut short still ends in its conversion
    acFormat[n] = 0;
    std::memcpy(&Value, &Pattern, sizeof(Value));
  } else {
    acFormat[0] = '%';
    acFormat[1] = Conv;
    acFormat[2] = 0;
    const U32 Bits = static_cast<U32>(Pattern);
    float f;
    std::memcpy(&f, &Bits, sizeof(f));
    Value = f;
  }
  char acText[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(acText, sizeof(acText), acFormat, Value);
#pragma GCC diagnostic pop
  out.Put(acText);
}

}  // namespace

char* FormatToBufferV(char* pBuf, int BufSize, const char* sFormat, va_list Args) {
  if (pBuf == nullptr || BufSize < 1) {
    return pBuf;
  }
  OUT_STATE out{pBuf, 0, BufSize};
  va_list ArgsCopy;
  // _PutFloat takes the list by reference so that its reads advance it here too. Where va_list is
  // an array type, the parameter Args has decayed to a pointer and could not bind to that
  // reference; the local copy can.
  va_copy(ArgsCopy, Args);
  const char* p = sFormat ? sFormat : "";
  while (*p) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    const char* pDirStart = p++;
    DIRECTIVE d;
    for (;; ++p) {
      // Both flags are skipped for integers, which stay right-aligned and without prefix, but they
      // remain in the directive text that _PutFloat copies for doubles.
      if (*p == '-' || *p == '#') {
        continue;
      } else if (*p == '+') {
        d.Plus = true;
      } else if (*p == ' ') {
        d.Blank = true;
      } else if (*p == '0') {
        d.Zero = true;
      } else {
        break;
      }
    }
    while (*p >= '0' && *p <= '9') {
      d.Width = d.Width * 10 + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      d.Precision = 0;
      while (*p >= '0' && *p <= '9') {
        d.Precision = d.Precision * 10 + (*p++ - '0');
      }
    }
    while (*p == 'l') {
      // A single "l" changes nothing; from two on, the value is read as 64 bits.
      ++d.NumL;
      ++p;
    }
    const char Conv = *p;
    if (Conv == 0) {
      break;  // a "%" at the very end writes nothing
    }
    const bool Is64 = d.NumL >= 2;
    switch (Conv) {
      case '%':
        out.Put('%');
        break;
      case 'd':
      case 'i': {
        const I64 v = Is64 ? va_arg(ArgsCopy, I64) : va_arg(ArgsCopy, I32);
        // Negating in unsigned arithmetic also works for the most negative 64-bit value, whose
        // magnitude has no signed form.
        const U64 Mag = v < 0 ? 0 - static_cast<U64>(v) : static_cast<U64>(v);
        _PutInteger(out, d, Mag, v < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const U64 v = Is64 ? va_arg(ArgsCopy, U64) : va_arg(ArgsCopy, U32);
        _PutInteger(out, d, v, false, Conv == 'u' ? 10 : 16, Conv == 'X');
        break;
      }
      case 'p': {
        const U64 v = reinterpret_cast<uintptr_t>(va_arg(ArgsCopy, void*)) & 0xFFFFFFFFu;
        // A fresh directive discards the flags and width as written; precision 8 supplies the
        // leading zeros, so 0x1000 shows as "00001000".
        DIRECTIVE dp;
        dp.Precision = 8;
        _PutInteger(out, dp, v, false, 16, false);
        break;
      }
      case 'c':
        out.Put(static_cast<char>(va_arg(ArgsCopy, int) & 0xFF));
        break;
      case 's': {
        const char* s = va_arg(ArgsCopy, const char*);
        out.Put(s ? s : "(null)");
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'b':
      case 'B':
        _PutFloat(out, d, Conv, pDirStart, p, ArgsCopy);
        break;
      // Only the one character is skipped and the rest is plain text: "%zu" writes "u".
      default:
        break;  // unknown directive: nothing written, no argument taken
    }
    ++p;
  }
  va_end(ArgsCopy);
  // Put keeps Cnt below Limit, so this index is inside the buffer; with BufSize 1 the result is an
  // empty string.
  out.pBuf[out.Cnt] = 0;
  return out.pBuf + out.Cnt;
}

char* FormatToBuffer(char* pBuf, int BufSize, const char* sFormat, ...) {
  // Two calls with a null buffer in one argument list return the same pointer, so both would show
  // the later text.
  thread_local char acShared[FORMAT_SHARED_BUF_SIZE];
  va_list Args;
  va_start(Args, sFormat);
  char* pResult;
  if (pBuf) {
    pResult = FormatToBufferV(pBuf, BufSize, sFormat, Args);
  } else {
    FormatToBufferV(acShared, FORMAT_SHARED_BUF_SIZE, sFormat, Args);
    pResult = acShared;
  }
  va_end(Args);
  return pResult;
}
