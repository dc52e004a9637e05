/*
 * Formats a printf call of the target on the host: format and arguments are read from target
 * memory through an installed reader, and the text collects in a buffer that a flush function
 * empties. TPRINTF_Init or TPRINTF_Install has to come first, because the parts live in one static
 * record that each run consults. TPRINTF_Format walks the format; plain characters go to PutChar,
 * and Convert handles what follows a "%", pulling arguments in the order they occur. A RUN carries
 * both target addresses, which only move forward. An unreadable format ends the run, while an
 * unreadable value merely leaves its conversion out.
 */
#include "terminal/TargetPrintf.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "terminal/TerminalWindow.h"

namespace {

constexpr int kRunBufferSize = 512;
constexpr U32 kFormatChunk = 64;
constexpr U32 kStringBlock = 512;
constexpr int kFloatBufferSize = 64;
// Width and precision of a floating conversion are the target's numbers: they
// are kept within what the work buffer can show.
constexpr int kMaxFloatField = kFloatBufferSize - 1;

// Rounds up to the next multiple of the alignment, which must be a power of two for the mask to
// work. For a double, 0x20000004 becomes (0x20000004 + 7) & ~7 = 0x20000008; an address already on
// a multiple stays.
void Align32(U64* pArgPtr, int TypeCode) {
  const U64 Alignment = (TypeCode == TPRINTF_TYPE_LONG_LONG || TypeCode == TPRINTF_TYPE_DOUBLE || TypeCode == 8) ? 8 : 4;
  *pArgPtr = (*pArgPtr + Alignment - 1) & ~(Alignment - 1);
}

struct PRINTF_SETUP {
  TPRINTF_TYPE_SIZES Sizes{};
  TPRINTF_READ_FUNC pfRead = nullptr;
  TPRINTF_FLUSH_FUNC pfFlush = nullptr;
};

// The one record that TPRINTF_Install writes and the runs read. It starts with null functions, so
// formatting before any set-up is refused.
PRINTF_SETUP& Setup() {
  static PRINTF_SETUP s_Setup;
  return s_Setup;
}

// One run of the formatter.
struct RUN {
  TPRINTF_OUT* pOut;
  TPRINTF_TYPE_SIZES Sizes;
  TPRINTF_READ_FUNC pfRead;
  U64 FormatPtr;
  U8 acChunk[kFormatChunk];
  U32 ChunkFill = 0;
  U32 ChunkPos = 0;
  U64 ArgPtr;
  bool Failed = false;
};

// One place in the buffer stays free for the terminating zero. With 512 bytes the 511th pending
// character triggers the flush, and the next one starts again at index 0. Count covers the whole
// run and is not touched by a flush.
void PutChar(TPRINTF_OUT* pOut, char c) {
  if (pOut->PendingLen + 1 < pOut->BufferSize) {
    pOut->pBuffer[pOut->PendingLen++] = c;
    if (pOut->PendingLen + 1 >= pOut->BufferSize) {
      if (pOut->pfFlush) {
        pOut->pfFlush(pOut);
      }
      pOut->PendingLen = 0;
    }
  }
  ++pOut->Count;
}

void PutRepeated(TPRINTF_OUT* pOut, char c, I64 n) {
  for (I64 i = 0; i < n; ++i) {
    PutChar(pOut, c);
  }
}

void PutText(TPRINTF_OUT* pOut, const char* s) {
  for (; *s; ++s) {
    PutChar(pOut, *s);
  }
}

// The next character of the format, or -1 when a chunk could not be read whole.
int NextFormatChar(RUN& r) {
  // Bytes are handed out as 0 to 255, so -1 cannot be confused with a character. A short read
  // leaves the position alone and sets Failed, which Convert looks at when it ends.
  if (r.ChunkPos >= r.ChunkFill) {
    const int n = r.pfRead(r.FormatPtr, r.acChunk, kFormatChunk);
    if (n < static_cast<int>(kFormatChunk)) {
      r.Failed = true;
      return -1;
    }
    r.FormatPtr += kFormatChunk;
    r.ChunkFill = kFormatChunk;
    r.ChunkPos = 0;
  }
  return r.acChunk[r.ChunkPos++];
}

// Reads an argument of Size bytes (little-endian) at the aligned argument
// pointer; false when it cannot be read (the pointer stays).
bool ReadArg(RUN& r, int TypeCode, U32 Size, U64* pValue) {
  // Works on a copy of the pointer, so a failed read also leaves the alignment step undone.
  U64 Ptr = r.ArgPtr;
  r.Sizes.pfAlign(&Ptr, TypeCode);
  U8 ab[8] = {};
  Size = std::min<U32>(Size, 8);
  if (Size == 0 || r.pfRead(Ptr, ab, Size) != static_cast<int>(Size)) {
    return false;
  }
  U64 Value = 0;
  // The value is zero-extended: the four bytes FE FF FF FF give 0xFFFFFFFE, not -2. Sign extension
  // is left to the "d" conversion.
  for (U32 i = 0; i < Size; ++i) {
    Value |= static_cast<U64>(ab[i]) << (8 * i);
  }
  *pValue = Value;
  // Only the bytes read are skipped; the alignment of the next argument skips the rest of the
  // slot. A char at 0x20000000 leaves 0x20000001, which Align32 rounds to 0x20000004 for a
  // following int.
  r.ArgPtr = Ptr + Size;
  return true;
}

// Picks type code and size from the length modifiers. The size goes back to the caller as well,
// because the "d" conversion needs it to find the sign bit.
bool ReadIntArg(RUN& r, const TPRINTF_SPEC& Spec, U64* pValue, U32* pSize) {
  int Code = TPRINTF_TYPE_INT;
  U32 Size = r.Sizes.IntSize;
  if (Spec.LongCnt >= 2) {
    Code = TPRINTF_TYPE_LONG_LONG;
    Size = r.Sizes.LongLongSize;
  } else if (Spec.LongCnt == 1) {
    Code = TPRINTF_TYPE_LONG;
    Size = r.Sizes.LongSize;
  } else if (Spec.ShortCnt > 0) {
    Code = TPRINTF_TYPE_SHORT;
    Size = r.Sizes.ShortSize;
  }
  *pSize = Size;
  return ReadArg(r, Code, Size, pValue);
}

// Digits are produced from the lowest up and printed backwards. The largest 64-bit value has 20
// decimal digits, so 24 places suffice, and the do loop makes zero print as "0". A negative number
// comes in as its magnitude with TPF_NEGATIVE set. Spec is taken by value because the flags are
// changed here.
void FormatInteger(TPRINTF_OUT* pOut, TPRINTF_SPEC Spec, U64 Magnitude, unsigned Base) {
  const char* sDigits = (Spec.Flags & TPF_UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
  char acDigits[24];
  int D = 0;
  do {
    acDigits[D++] = sDigits[Magnitude % Base];
    Magnitude /= Base;
  } while (Magnitude != 0);
  if (Base == 16) {
    Spec.Flags &= ~(TPF_PLUS | TPF_SPACE);
  }
  char Sign = 0;
  if (Spec.Flags & TPF_NEGATIVE) {
    Sign = '-';
  } else if (Spec.Flags & TPF_PLUS) {
    Sign = '+';
  } else if (Spec.Flags & TPF_SPACE) {
    Sign = ' ';
  }
  const char* sPrefix = "";
  if ((Spec.Flags & TPF_ALT) && Base == 16) {
    sPrefix = (Spec.Flags & TPF_UPPER) ? "0X" : "0x";
  }
  const I64 Fixed = (Sign ? 1 : 0) + static_cast<I64>(std::strlen(sPrefix));
  I64 Width = Spec.Width;
  I64 Precision = Spec.Precision;
  // Zero padding is turned into a precision, so that the zeros land between sign or prefix and
  // digits. For "%+06d" and 42, Fixed is 1, Precision becomes 5 and Zeros 3, which prints
  // "+00042". An explicit precision switches this off: "%8.3d" and 5 give five spaces and "005".
  if ((Spec.Flags & TPF_ZERO) && Precision < 0) {
    Precision = Width - Fixed;
    Width = -1;
  }
  const I64 Zeros = std::max<I64>(0, Precision - D);
  const I64 Pad = std::max<I64>(0, Width - Fixed - Zeros - D);
  if (!(Spec.Flags & TPF_LEFT)) {
    PutRepeated(pOut, ' ', Pad);
  }
  if (Sign) {
    PutChar(pOut, Sign);
  }
  PutText(pOut, sPrefix);
  PutRepeated(pOut, '0', Zeros);
  while (D > 0) {
    PutChar(pOut, acDigits[--D]);
  }
  if (Spec.Flags & TPF_LEFT) {
    PutRepeated(pOut, ' ', Pad);
  }
}

void FormatPointer(TPRINTF_OUT* pOut, const TPRINTF_SPEC& Spec, U64 Value, U32 PointerSize) {
  char ac[24];
  // The cap of 16 keeps the padded text within the 24 bytes, as a 64-bit value has at most 16 hex
  // digits.
  std::snprintf(ac, sizeof(ac), "%0*llx", static_cast<int>(std::min<U32>(PointerSize, 16)),
                static_cast<unsigned long long>(Value));
  if (Spec.Flags & TPF_ALT) {
    PutText(pOut, "0x");
  }
  PutText(pOut, ac);
}

// The length of the string at Addr, measured up to Limit characters.
U64 MeasureString(RUN& r, U64 Addr, U64 Limit) {
  U8 ab[kStringBlock];
  U64 Len = 0;
  while (Len < Limit) {
    // The last block is cut to what Limit still allows. A block that comes back short marks the
    // end of readable memory, and the string is taken to end there.
    const U32 Block = static_cast<U32>(std::min<U64>(kStringBlock, Limit - Len));
    const int n = r.pfRead(Addr + Len, ab, Block);
    if (n <= 0) {
      break;
    }
    const void* pZero = std::memchr(ab, 0, static_cast<size_t>(n));
    if (pZero) {
      return Len + static_cast<U64>(static_cast<const U8*>(pZero) - ab);
    }
    Len += static_cast<U64>(n);
    if (static_cast<U32>(n) < Block) {
      break;
    }
  }
  return std::min(Len, Limit);
}

void FormatString(RUN& r, const TPRINTF_SPEC& Spec, U64 Addr) {
  TPRINTF_OUT* pOut = r.pOut;
  if (Addr == 0) {
    PutText(pOut, "(NULL)");
    return;
  }
  I64 Pad = 0;
  // Padding on the left is printed before the text, so the length has to be known first. Measuring
  // up to the width is enough, since a longer string needs no padding. For "%10.3s" and "abcdef"
  // the limit is 3 and the padding 7.
  if (Spec.Width > 0) {
    U64 Limit = static_cast<U64>(Spec.Width);
    if (Spec.Precision > 0) {
      Limit = std::min<U64>(Limit, static_cast<U64>(Spec.Precision));
    }
    Pad = Spec.Width - static_cast<I64>(MeasureString(r, Addr, Limit));
  }
  if (!(Spec.Flags & TPF_LEFT)) {
    PutRepeated(pOut, ' ', Pad);
  }
  const U64 MaxChars = Spec.Precision > 0 ? static_cast<U64>(Spec.Precision) : ~0ull;
  U64 Copied = 0;
  U8 ab[kStringBlock];
  bool Done = false;
  while (!Done && Copied < MaxChars) {
    const int n = r.pfRead(Addr + Copied, ab, kStringBlock);
    if (n <= 0) {
      break;
    }
    // The text ends at a zero byte, at the precision or at the first short block, whichever comes
    // first.
    for (int i = 0; i < n && Copied < MaxChars; ++i) {
      if (ab[i] == 0) {
        Done = true;
        break;
      }
      PutChar(pOut, static_cast<char>(ab[i]));
      ++Copied;
    }
    if (static_cast<U32>(n) < kStringBlock) {
      break;
    }
  }
  if (Spec.Flags & TPF_LEFT) {
    PutRepeated(pOut, ' ', Pad);
  }
}

void FormatFloat(RUN& r, const TPRINTF_SPEC& Spec, char Conversion) {
  if (r.Sizes.DoubleSize < 5) {
    return;
  }
  U64 Bits = 0;
  if (!ReadArg(r, TPRINTF_TYPE_DOUBLE, r.Sizes.DoubleSize, &Bits)) {
    return;
  }
  double Value = 0;
  std::memcpy(&Value, &Bits, sizeof(Value));
  // The host format keeps the flags that C's printf knows here; a length
  // modifier would make the host read a long double, so none is written.
  char acFormat[32];
  int n = 0;
  acFormat[n++] = '%';
  if (Spec.Flags & TPF_LEFT) acFormat[n++] = '-';
  if (Spec.Flags & TPF_PLUS) acFormat[n++] = '+';
  if (Spec.Flags & TPF_SPACE) acFormat[n++] = ' ';
  if (Spec.Flags & TPF_ZERO) acFormat[n++] = '0';
  if (Spec.Width >= 0) {
    // Both numbers are capped at 63, so the format stays short: percent sign, four flags, two
    // digits, a point with two digits, the conversion and the zero come to 12 of the 32 bytes.
    n += std::snprintf(acFormat + n, sizeof(acFormat) - static_cast<size_t>(n), "%d",
                       std::min(Spec.Width, kMaxFloatField));
  }
  if (Spec.Precision >= 0) {
    n += std::snprintf(acFormat + n, sizeof(acFormat) - static_cast<size_t>(n), ".%d",
                       std::min(Spec.Precision, kMaxFloatField));
  }
  acFormat[n++] = Conversion;
  acFormat[n] = 0;
  char acText[kFloatBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format is built above from known flags, numbers and one of the six letters that Convert
  // lets through, so it consumes exactly the one double. Longer results are cut to 63 characters.
  std::snprintf(acText, sizeof(acText), acFormat, Value);
#pragma GCC diagnostic pop
  PutText(r.pOut, acText);
}

// Reads a decimal number or "*" (an int argument); -1 when neither is there.
// Returns the first character after it in *pc.
I32 ReadNumberOrStar(RUN& r, int* pc) {
  int c = *pc;
  if (c == '*') {
    U64 Value = 0;
    I32 Result = -1;
    if (ReadArg(r, TPRINTF_TYPE_INT, r.Sizes.IntSize, &Value)) {
      Result = static_cast<I32>(static_cast<U32>(Value));
    }
    *pc = NextFormatChar(r);
    return Result;
  }
  if (c < '0' || c > '9') {
    return -1;
  }
  I64 Value = 0;
  while (c >= '0' && c <= '9') {
    // Clamped at each digit, so a long run of digits neither overflows the 64-bit value nor the
    // cast at the end.
    Value = std::min<I64>(Value * 10 + (c - '0'), 0x7FFFFFFF);
    c = NextFormatChar(r);
  }
  *pc = c;
  return static_cast<I32>(Value);
}

// One conversion after "%"; false when the format could not be read on.
// *pEnd is set when the format ended inside the conversion.
bool Convert(RUN& r, bool* pEnd) {
  TPRINTF_SPEC Spec{0, -1, -1, 0, 0};
  int c = NextFormatChar(r);
  // Zeros are taken as flags here, so "%05d" sets TPF_ZERO and leaves 5 as the width. A failed
  // read gives -1, which matches no flag and leaves the loop.
  for (;; c = NextFormatChar(r)) {
    if (c == '-') Spec.Flags |= TPF_LEFT;
    else if (c == '+') Spec.Flags |= TPF_PLUS;
    else if (c == ' ') Spec.Flags |= TPF_SPACE;
    else if (c == '#') Spec.Flags |= TPF_ALT;
    else if (c == '0') Spec.Flags |= TPF_ZERO;
    else break;
  }
  if (c < 0) return false;
  Spec.Width = ReadNumberOrStar(r, &c);
  if (Spec.Width < -1) {  // "*" with a negative argument: left-justified, as C does
    Spec.Flags |= TPF_LEFT;
    // INT32_MIN has no positive counterpart in 32 bits and is replaced by the largest width.
    Spec.Width = Spec.Width == INT32_MIN ? INT32_MAX : -Spec.Width;
  }
  if (c == '.') {
    c = NextFormatChar(r);
    Spec.Precision = ReadNumberOrStar(r, &c);
    // A "." without a number after it counts as precision 0.
    if (Spec.Precision < 0) {
      Spec.Precision = 0;
    }
  }
  if (c == 'l') {
    Spec.LongCnt = 1;
    c = NextFormatChar(r);
    if (c == 'l') {
      Spec.LongCnt = 2;
      c = NextFormatChar(r);
    }
  } else if (c == 'h') {
    Spec.ShortCnt = 1;
    c = NextFormatChar(r);
    if (c == 'h') {
      Spec.ShortCnt = 2;
      c = NextFormatChar(r);
    }
  }
  if (c < 0) return false;
  TPRINTF_OUT* pOut = r.pOut;
  U64 Value = 0;
  U32 Size = 0;
  switch (c) {
    case 'd':
      if (ReadIntArg(r, Spec, &Value, &Size)) {
        // Copies the sign bit upwards: a 4-byte 0xFFFFFFFE has bit 31 set and becomes -2. The test
        // for Size < 8 also keeps the shift below 64 bits.
        if (Size < 8 && (Value >> (8 * Size - 1)) & 1) {
          Value |= ~0ull << (8 * Size);
        }
        if (static_cast<I64>(Value) < 0) {
          Spec.Flags |= TPF_NEGATIVE;
          // Negated in unsigned arithmetic, so the smallest 64-bit value gets its right magnitude
          // too.
          Value = ~Value + 1;
        }
        FormatInteger(pOut, Spec, Value, 10);
      }
      break;
    case 'u':
      if (ReadIntArg(r, Spec, &Value, &Size)) FormatInteger(pOut, Spec, Value, 10);
      break;
    case 'X':
      Spec.Flags |= TPF_UPPER;
      [[fallthrough]];
    case 'x':
      if (ReadIntArg(r, Spec, &Value, &Size)) FormatInteger(pOut, Spec, Value, 16);
      break;
    case 'c':
      if (ReadArg(r, TPRINTF_TYPE_CHAR, 1, &Value)) PutChar(pOut, static_cast<char>(Value));
      break;
    case 's':
      if (ReadArg(r, TPRINTF_TYPE_POINTER, r.Sizes.PointerSize, &Value)) FormatString(r, Spec, Value);
      break;
    case 'p':
      if (ReadArg(r, TPRINTF_TYPE_POINTER, r.Sizes.PointerSize, &Value)) {
        FormatPointer(pOut, Spec, Value, r.Sizes.PointerSize);
      }
      break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
      FormatFloat(r, Spec, static_cast<char>(c));
      break;
    case '%':
      PutChar(pOut, '%');
      break;
    // The format ended right after the "%" or its modifiers. The caller must stop here, as the
    // next character would lie behind the terminating zero.
    case 0:
      PutChar(pOut, '%');
      *pEnd = true;
      break;
    default:
      PutChar(pOut, '%');
      PutChar(pOut, static_cast<char>(c));
      break;
  }
  // Failed is set by format reads alone, so an argument that could not be read does not end the
  // run.
  return !r.Failed;
}

void FlushPending(TPRINTF_OUT* pOut) {
  if (pOut->PendingLen > 0 && pOut->pfFlush) {
    pOut->pfFlush(pOut);
  }
  pOut->PendingLen = 0;
}

}  // namespace

const TPRINTF_TYPE_SIZES TPRINTF_Sizes32 = {Align32, 2, 4, 4, 8, 4, 8};

void TPRINTF_Install(const TPRINTF_TYPE_SIZES* pSizes, TPRINTF_READ_FUNC pfRead, TPRINTF_FLUSH_FUNC pfFlush) {
  PRINTF_SETUP& s = Setup();
  // The table is copied, so the caller's need not live on. A null table leaves pfAlign null, which
  // TPRINTF_Format reports as not set up.
  s.Sizes = pSizes ? *pSizes : TPRINTF_TYPE_SIZES{};
  s.pfRead = pfRead;
  s.pfFlush = pfFlush;
}

int TPRINTF_Init() {
  // Every core family that the probe knows passes its arguments the same way.
  TPRINTF_Install(&TPRINTF_Sizes32, TPRINTF_ReadTargetMem, TPRINTF_FlushToTerminal);
  return 0;
}

void TPRINTF_Clear() { TPRINTF_Install(nullptr, nullptr, nullptr); }

int TPRINTF_Run(U64 FormatAddr, U64 ArgListAddr) {
  char acBuffer[kRunBufferSize] = {};
  TPRINTF_OUT Out{acBuffer, kRunBufferSize, 0, 0, Setup().pfFlush};
  return TPRINTF_Format(&Out, FormatAddr, ArgListAddr);
}

int TPRINTF_Format(TPRINTF_OUT* pOut, U64 FormatAddr, U64 ArgListAddr) {
  if (!pOut || !pOut->pBuffer || pOut->BufferSize < 2) {
    return -1;
  }
  pOut->Count = 0;
  // A local copy, so the defaults filled in below do not reach the installed table.
  TPRINTF_TYPE_SIZES Sizes = Setup().Sizes;
  if (!Sizes.pfAlign) {
    return -2;
  }
  for (U32* pSize : {&Sizes.IntSize, &Sizes.LongSize, &Sizes.LongLongSize, &Sizes.PointerSize, &Sizes.DoubleSize}) {
    if (*pSize > 8) {
      return -2;
    }
  }
  if (Sizes.IntSize == 0) Sizes.IntSize = 4;
  if (Sizes.LongSize == 0) Sizes.LongSize = 4;
  if (Sizes.LongLongSize == 0) Sizes.LongLongSize = 8;
  if (Sizes.PointerSize == 0) Sizes.PointerSize = 4;
  if (Sizes.DoubleSize == 0) Sizes.DoubleSize = 8;
  if (Sizes.ShortSize == 0 || Sizes.ShortSize > 8) Sizes.ShortSize = 2;
  if (!Setup().pfRead) {
    return -3;
  }
  if (pOut->PendingLen >= pOut->BufferSize) {
    FlushPending(pOut);
  }
  RUN r{pOut, Sizes, Setup().pfRead, FormatAddr, {}, 0, 0, ArgListAddr, false};
  for (;;) {
    const int c = NextFormatChar(r);
    if (c < 0) {
      return -1;
    }
    if (c == 0) {
      break;
    }
    if (c != '%') {
      PutChar(pOut, static_cast<char>(c));
      continue;
    }
    bool End = false;
    if (!Convert(r, &End)) {
      return -1;
    }
    if (End) {
      break;
    }
  }
  // PendingLen is below BufferSize here, as PutChar never fills the last place. The zero is not
  // counted in PendingLen.
  pOut->pBuffer[pOut->PendingLen] = 0;
  FlushPending(pOut);
  return pOut->Count;
}

void TPRINTF_FlushToTerminal(TPRINTF_OUT* pOut) {
  if (!pOut || pOut->PendingLen <= 0) {
    return;
  }
  // A flush from PutChar comes without a terminating zero, so the search for one is bounded by
  // PendingLen.
  const QByteArray Bytes(pOut->pBuffer, static_cast<int>(strnlen(pOut->pBuffer, static_cast<size_t>(pOut->PendingLen))));
  CTerminalWindow::GetInstance()->AddText(QString::fromLatin1(Bytes), QColor());
}

int TPRINTF_ReadTargetMem(U64 Addr, U8* pBuf, U32 Count) {
  // MAF_HALT is added only for a device without the BMA capability.
  const U32 Flags = CDevice::GetInstance()->HasBMACapability() ? MAF_NO_CACHE : (MAF_NO_CACHE | MAF_HALT);
  return CDeviceDataManager::GetInstance()->ReadMem(Addr, nullptr, Count, 0, AW_ANY, Flags, pBuf, nullptr);
}
