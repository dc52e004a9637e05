#pragma once
// The printf-style formatter of the whole system. It writes 8-bit text into a
// bounded buffer and never overruns it.
//
// Differences from the C library's printf:
//  - integers are 32-bit unless the directive has "ll" (two or more "l");
//  - floating-point values are passed as raw IEEE 754 bit patterns: a U32 for
//    single precision, a U64 with "ll" for double precision;
//  - "%b" shows sign, exponent and fraction bits of such a pattern;
//  - "%p" takes a pointer and shows its low 32 bits as 8 lower-case digits;
//  - unknown directives write nothing and consume no argument.

#include <cstdarg>

// Formats into pBuf (BufSize >= 1 characters including the terminator) and
// returns the position of the terminator, so that callers can append.
char* FormatToBufferV(char* pBuf, int BufSize, const char* sFormat, va_list Args);

// With a buffer: as FormatToBufferV. With a null buffer: formats into a
// per-thread buffer of FORMAT_SHARED_BUF_SIZE characters (BufSize is ignored)
// and returns the start of that buffer, valid until the next such call on the
// same thread.
// (No printf format attribute: the float directives take bit patterns.)
char* FormatToBuffer(char* pBuf, int BufSize, const char* sFormat, ...);

constexpr int FORMAT_SHARED_BUF_SIZE = 2048;
