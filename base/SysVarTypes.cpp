// The six value types of the system variables and the readers of their
// value descriptors.
#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/SysVars.h"

namespace {

// Turns the values behind a variable's pointers into text and back, guided by the variable's
// descriptor. Each ops object pairs a format with a parse function, and callers reach them through
// pTypeOps. A format function returns 0 or a negative code, at times with a message in the buffer.
// A parse function checks its input first, then writes the current value, and the stored one too
// when Flag is above 0. The pointer casts rely on pValue leading to the slot member that fits the
// type.
U32& Word(void* p) { return *static_cast<U32*>(p); }
U64& Word64(void* p) { return *static_cast<U64*>(p); }
char* Text(void* p) { return static_cast<char*>(p); }

const char* SkipBlanks(const char* s) {
  while (*s == ' ' || *s == '\t') {
    ++s;
  }
  return s;
}

// A descriptor number: optional blanks, then "0x"/"0X" and hexadecimal
// digits, or "-" and decimal digits, or decimal digits; 32 bits wide.
bool ReadDescriptorNumber(const char* s, const char** psEnd, U32* pValue) {
  s = SkipBlanks(s);
  U32 Value = 0;
  bool IsNegative = false;
  int Base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    Base = 16;
    s += 2;
  } else if (*s == '-') {
    IsNegative = true;
    ++s;
  }
  const char* sDigits = s;
  for (; *s; ++s) {
    const int c = static_cast<unsigned char>(*s);
    int Digit;
    if (isdigit(c)) {
      Digit = c - '0';
    } else if (Base == 16 && isxdigit(c)) {
      Digit = tolower(c) - 'a' + 10;
    } else {
      break;
    }
    Value = Value * U32(Base) + U32(Digit);
  }
  // Without a digit there is no number, and psEnd and pValue stay unwritten. "0x" alone ends here
  // too.
  if (s == sDigits) {
    return false;
  }
  *psEnd = s;
  *pValue = IsNegative ? U32(0) - Value : Value;
  return true;
}

bool StartsWithNoCase(const char* s, const char* sPrefix, const char** psRest) {
  const size_t Len = strlen(sPrefix);
  if (strncasecmp(s, sPrefix, Len) != 0) {
    return false;
  }
  *psRest = s + Len;
  return true;
}

void SetWord(SYSVAR* pVar, int Flag, U32 Value) {
  Word(pVar->pValue) = Value;
  if (Flag > 0) {
    Word(pVar->pStoredValue) = Value;
  }
}

// Writes the formatted text; returns Result.
int Print(char* acBuf, int BufSize, int Result, const char* sFormat, ...) __attribute__((format(printf, 4, 5)));
int Print(char* acBuf, int BufSize, int Result, const char* sFormat, ...) {
  if (BufSize > 0) {
    va_list Args;
    va_start(Args, sFormat);
    vsnprintf(acBuf, size_t(BufSize), sFormat, Args);
    va_end(Args);
  }
  return Result;
}

// Gives -2 for a value that no choice has and -4 for an empty descriptor, leaving the buffer alone
// in both cases. SYSVAR_FormatValue then shows the number through the speed hook.
int FormatSelection(const SYSVAR* pVar, char* acBuf, int BufSize) {
  QList<SYSVAR_ITEM> aItems;
  if (!SYSVAR_ReadChoiceList(pVar->sValueDescriptor, &aItems)) {
    return -4;
  }
  const U32 Value = Word(pVar->pValue);
  for (const SYSVAR_ITEM& Item : aItems) {
    if (U32(Item.Value) == Value) {
      return Print(acBuf, BufSize, 0, "%s", Item.sText.toUtf8().constData());
    }
  }
  return -2;
}

int FormatUnsigned(const SYSVAR* pVar, char* acBuf, int BufSize) {
  const U32 Value = Word(pVar->pValue);
  I64 Min, Max;
  if (!SYSVAR_ReadRange(pVar->sValueDescriptor, &Min, &Max, false)) {
    return Print(acBuf, BufSize, -4, "%u (Could not check range).", Value);
  }
  // Compared as 64-bit numbers, so a maximum of 0xFFFFFFFF does not turn into -1.
  if (I64(Value) < Min || I64(Value) > Max) {
    return Print(acBuf, BufSize, -3, "Value %u is out of range (Min: %u, Max: %u)", Value, U32(Min), U32(Max));
  }
  return Print(acBuf, BufSize, 0, "%u", Value);
}

int FormatSigned(const SYSVAR* pVar, char* acBuf, int BufSize) {
  const I32 Value = I32(Word(pVar->pValue));
  I64 Min, Max;
  if (!SYSVAR_ReadRange(pVar->sValueDescriptor, &Min, &Max, true)) {
    return Print(acBuf, BufSize, -4, "%d (Could not check range).", Value);
  }
  if (Value < Min || Value > Max) {
    return Print(acBuf, BufSize, -3, "Value %d is out of range (Min: %d, Max: %d)", Value, I32(Min), I32(Max));
  }
  return Print(acBuf, BufSize, 0, "%d", Value);
}

int FormatSpeed(const SYSVAR* pVar, char* acBuf, int BufSize) {
  return Print(acBuf, BufSize, 0, "%s", SYSVAR_FormatSpeed(I32(Word(pVar->pValue))));
}

int FormatString(const SYSVAR* pVar, char* acBuf, int BufSize) {
  return Print(acBuf, BufSize, 0, "%s", Text(pVar->pValue));
}

int FormatU64(const SYSVAR* pVar, char* acBuf, int BufSize) {
  return Print(acBuf, BufSize, 0, "%llu", static_cast<unsigned long long>(Word64(pVar->pValue)));
}

// Reads the number of an unsigned or signed text; 0 or the negative code.
int ReadIntegerText(const char* sText, bool IsSigned, I64* pValue) {
  const char* s = sText;
  bool IsNegative = false;
  if (*s == '-') {
    if (!IsSigned) {
      return -2;
    }
    IsNegative = true;
    ++s;
  }
  U64 Value = 0;
  const char* sDigits;
  if (!IsNegative && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    sDigits = s;
    // The bound ends the loop before U64 can overflow. It lies above the 32-bit range, so a number
    // cut short here is still too large and ParseRanged returns -3.
    while (isxdigit(static_cast<unsigned char>(*s)) && Value <= 0xFFFFFFFFFULL) {
      const int c = tolower(static_cast<unsigned char>(*s++));
      Value = Value * 16 + U64(isdigit(c) ? c - '0' : c - 'a' + 10);
    }
  } else {
    s = SkipBlanks(s);
    sDigits = s;
    while (isdigit(static_cast<unsigned char>(*s)) && Value <= 0xFFFFFFFFFULL) {
      Value = Value * 10 + U64(*s++ - '0');
    }
  }
  if (s == sDigits) {
    return -4;
  }
  *pValue = IsNegative ? -I64(Value) : I64(Value);
  return 0;
}

// Writes nothing until descriptor, digits and range are checked. The codes are -4 for an
// unreadable range or no digits, -2 for a minus sign on an unsigned variable and -3 for a value
// out of range: a trace port delay of 100001 gives -3.
int ParseRanged(SYSVAR* pVar, int Flag, const char* sText, bool IsSigned) {
  I64 Min, Max;
  if (!SYSVAR_ReadRange(pVar->sValueDescriptor, &Min, &Max, IsSigned)) {
    return -4;
  }
  I64 Value = 0;
  const int Result = ReadIntegerText(sText, IsSigned, &Value);
  if (Result != 0) {
    return Result;
  }
  if (Value < Min || Value > Max) {
    return -3;
  }
  SetWord(pVar, Flag, U32(Value));
  return 0;
}

int ParseUnsigned(SYSVAR* pVar, int Flag, const char* sText) { return ParseRanged(pVar, Flag, sText, false); }

int ParseSigned(SYSVAR* pVar, int Flag, const char* sText) { return ParseRanged(pVar, Flag, sText, true); }

int ParseSpeed(SYSVAR* pVar, int Flag, const char* sText) {
  const I32 Speed = SYSVAR_ParseSpeed(sText);
  char acNumber[16];
  // A failed speed becomes 4294967295, which lies above the 2000000000 allowed for the speed
  // variables, so ParseUnsigned refuses it with -3 and nothing is written.
  snprintf(acNumber, sizeof(acNumber), "%u", Speed < 0 ? 0xFFFFFFFFu : U32(Speed));
  return ParseUnsigned(pVar, Flag, acNumber);
}

int ParseString(SYSVAR* pVar, int Flag, const char* sText) {
  if (pVar->pTypeOps != &SYSVAR_OpsString || strlen(sText) >= 101) {
    return -1;
  }
  // Kept to SYSVAR_TEXT_SIZE - 1 characters.
  const size_t Len = std::min(strlen(sText), size_t(SYSVAR_TEXT_SIZE - 1));
  memcpy(Text(pVar->pValue), sText, Len);
  Text(pVar->pValue)[Len] = 0;
  if (Flag > 0) {
    memcpy(Text(pVar->pStoredValue), Text(pVar->pValue), Len + 1);
  }
  return 0;
}

int ParseU64(SYSVAR* pVar, int Flag, const char* sText) {
  bool IsOk = false;
  // Base 0 lets the prefix decide: "0x10" gives 16 and "010" gives 8.
  const U64 Value = QByteArray(sText).trimmed().toULongLong(&IsOk, 0);
  if (!IsOk) {
    return -1;
  }
  Word64(pVar->pValue) = Value;
  if (Flag > 0) {
    Word64(pVar->pStoredValue) = Value;
  }
  return 0;
}

int ParseSelection(SYSVAR* pVar, int Flag, const char* sText) { return SYSVAR_SetSelectionFromText(pVar, Flag, sText); }

void Noop() {}

}  // namespace

const SYSVAR_TYPE_OPS SYSVAR_OpsSelection = {FormatSelection, ParseSelection, Noop, "string selection"};
const SYSVAR_TYPE_OPS SYSVAR_OpsUnsigned = {FormatUnsigned, ParseUnsigned, Noop, "unsigned int"};
const SYSVAR_TYPE_OPS SYSVAR_OpsSigned = {FormatSigned, ParseSigned, Noop, "signed int"};
const SYSVAR_TYPE_OPS SYSVAR_OpsSpeed = {FormatSpeed, ParseSpeed, Noop, "unsigned int"};
const SYSVAR_TYPE_OPS SYSVAR_OpsString = {FormatString, ParseString, Noop, "string"};
const SYSVAR_TYPE_OPS SYSVAR_OpsU64 = {FormatU64, ParseU64, Noop, "unsigned long long"};

bool SYSVAR_ReadChoiceList(const char* sDescriptor, QList<SYSVAR_ITEM>* paItems) {
  paItems->clear();
  if (sDescriptor == nullptr || *sDescriptor == 0) {
    return false;
  }
  // Starts at -1 so that a first entry without a number gets 0. An entry whose number is missing
  // or negative follows its predecessor: "A,B=5,C" gives 0, 5 and 6.
  I64 Previous = -1;
  const QList<QByteArray> aParts = QByteArray(sDescriptor).split(',');
  for (const QByteArray& Part : aParts) {
    const int Eq = Part.indexOf('=');
    I64 Value = Previous + 1;
    if (Eq >= 0) {
      const char* sEnd = nullptr;
      U32 Number = 0;
      if (ReadDescriptorNumber(Part.constData() + Eq + 1, &sEnd, &Number) && I32(Number) >= 0) {
        Value = Number;
      }
    }
    const QByteArray ItemText = Eq >= 0 ? Part.left(Eq) : Part;
    paItems->append({QString::fromUtf8(ItemText.left(SYSVAR_ITEM_TEXT_LEN)), Value});
    Previous = Value;
  }
  return true;
}

// The numbers are read as 32 bits and IsSigned decides what they mean: "-100000" is read as
// 0xFFFE7960 and widened to -100000 if signed, but to 4294867296 if not. The flag must match the
// variable's type, or a maximum of 0xFFFFFFFF would become -1.
bool SYSVAR_ReadRange(const char* sDescriptor, I64* pMin, I64* pMax, bool IsSigned) {
  if (sDescriptor == nullptr) {
    return false;
  }
  const char* s = nullptr;
  U32 Min = 0, Max = 0;
  // The reads run left to right and hand s on, so the order of the conditions is the order of the
  // text. pMin and pMax are left alone when one of them fails.
  if (!StartsWithNoCase(sDescriptor, "SysVarMin=", &s) || !ReadDescriptorNumber(s, &s, &Min) ||
      !StartsWithNoCase(s, ",SysVarMax=", &s) || !ReadDescriptorNumber(s, &s, &Max)) {
    return false;
  }
  *pMin = IsSigned ? I64(I32(Min)) : I64(Min);
  *pMax = IsSigned ? I64(I32(Max)) : I64(Max);
  return true;
}
