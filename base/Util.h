#pragma once
// Small routines over zero-terminated 8-bit texts and raw bytes, free of Qt
// types. A "buffer size" always counts the terminator. Hexadecimal digits are
// upper case.
//
// Results returned in this module's own buffers (when no buffer is given) live
// in per-thread storage and stay valid until the same buffer is reused:
// UTIL_FormatElapsedTime and UTIL_FormatHexMinimal share one buffer;
// UTIL_FormatHexDigits and UTIL_GetBlanks rotate over five, so a result
// survives the next four uses.

#include "base/Types.h"

constexpr int UTIL_SHARED_BUF_SIZE = 2048;
constexpr int UTIL_ROTATING_BUF_SIZE = 1024;
constexpr int UTIL_NUM_ROTATING_BUFS = 5;

// Elapsed time as [h:]mm:ss.mmm uuu nnn; Time counts nanoseconds when
// IsNanoseconds is set, else microseconds.
const char* UTIL_FormatElapsedTime(U64 Time, bool WithUnit, bool IsNanoseconds, bool WithGroupSeparator);
// Column width for an elapsed time in nanoseconds.
int UTIL_GetElapsedTimeWidth(U64 TimeNs);

// In-place replacement in a buffer of BufSize characters; 0, or -1 (text unchanged).
int UTIL_ReplaceAll(int BufSize, char* sText, const char* sPattern, const char* sReplacement);
int UTIL_ReplaceFirst(int BufSize, char* sText, const char* sPattern, const char* sReplacement);
// Puts double quotes around a text held in a buffer of 256 characters.
int UTIL_QuoteInPlace(char* sText);

int UTIL_CountHexDigits(U64 Value);
// NumDigits 0: as many as needed. Without a buffer the next rotating buffer is used.
const char* UTIL_FormatHexDigits(char* pBuf, U64 Value, bool With0x, int NumDigits);
// "0x" and the minimal digits, into pBuf or the shared buffer.
const char* UTIL_FormatHexMinimal(char* pBuf, U64 Value);
// A text of Cnt blanks (at most 1,023).
const char* UTIL_GetBlanks(int Cnt);
// The text after the last "/" or "\"; empty when there is none.
const char* UTIL_GetBaseName(const char* sPath);

U32 UTIL_ReadU32(const U8* paData, bool IsBigEndian);
U64 UTIL_ReadU64(const U8* paData, bool IsBigEndian);

void UTIL_CopyString(char* sDest, const char* sSrc, int BufSize);
void UTIL_AppendString(char* sBuf, const char* sSrc, int MaxChars, int BufSize);

// "0x..." hexadecimal or decimal digits; stops at the first non-digit. No sign.
int UTIL_ParseInt(const char* sText, I32* pValue);
// Optional blanks, "-", "0x"; always hexadecimal. Moves *psText behind the digits.
int UTIL_ParseSignedHex(const char** psText, U64* pValue);
// The first run of hexadecimal-looking characters, read as hexadecimal.
int UTIL_ParseNumberLoose(const char* sText, U64* pValue);

// Comparison of a 64-bit key with a 64-bit item for the sorted array; a larger
// key records the item as the last one found below it (per thread).
int SORTARR_CompareKeys(const void* pKey, const void* pItem);
const void* SORTARR_GetLastSmallerItem();
