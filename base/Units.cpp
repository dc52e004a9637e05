/*
 * Turns quantities into texts with units and back through four constant tables. Formatting chooses
 * a power of 1000 as scale, looks up the unit with exactly that factor and prints the quotient;
 * parsing hands the table number to the number parser and narrows its double to 64 bits. The
 * lookups search from the front and take the first match, so the order of the entries is part of
 * the behaviour.
 */
#include "base/Units.h"

#include <cmath>

#include "base/NumberParse.h"

namespace {

struct UNIT {
  const char* sName;
  U64 Factor;
};

const UNIT aSiUnits[] = {{"k", 1000ull}, {"M", 1000000ull}, {"G", 1000000000ull}, {"T", 1000000000000ull},
                         {"P", 1000000000000000ull}};
// The suffix search needs "ns", "us" and "ms" ahead of "s", which ends them too. "min" stands
// ahead of "m" so that the factor 60000000000 is named "min".
const UNIT aTimeUnits[] = {{"ns", 1ull},
                           {"us", 1000ull},
                           {"ms", 1000000ull},
                           {"s", 1000000000ull},
                           {"min", 60000000000ull},
                           {"m", 60000000000ull},
                           {"kSec", 1000000000000ull},
                           {"MSec", 1000000000000000ull},
                           {"TSec", 1000000000000000000ull},
                           {"h", 3600000000000ull}};
// "Hz" comes last because the other names end with it; placed first, it would give "4 MHz" the
// factor 1.
const UNIT aFrequencyUnits[] = {{"kHz", 1000ull}, {"MHz", 1000000ull}, {"GHz", 1000000000ull}, {"Hz", 1ull}};
const UNIT aSizeUnits[] = {{"byte", 1ull},          {"bytes", 1ull},          {"kB", 1000ull},
                           {"MB", 1000000ull},      {"GB", 1000000000ull},    {"TB", 1000000000000ull},
                           {"PB", 1000000000000000ull}};

struct UNIT_TABLE {
  const UNIT* pUnits;
  int Count;
  const char* sFallback;
};

const UNIT_TABLE* _GetTable(int Table) {
  static const UNIT_TABLE aTables[] = {
      {aSiUnits, static_cast<int>(std::size(aSiUnits)), ""},
      {aTimeUnits, static_cast<int>(std::size(aTimeUnits)), "s"},
      {aFrequencyUnits, static_cast<int>(std::size(aFrequencyUnits)), "Hz"},
      {aSizeUnits, static_cast<int>(std::size(aSizeUnits)), "byte"},
  };
  return (Table >= 1 && Table <= 4) ? &aTables[Table - 1] : nullptr;
}

const char* _FindExactName(U64 Factor, const UNIT_TABLE* t) {
  for (int i = 0; i < t->Count; ++i) {
    if (t->pUnits[i].Factor == Factor) {
      return t->pUnits[i].sName;
    }
  }
  return nullptr;
}

bool _EndsWithLetter(const QString& Text) {
  return !Text.isEmpty() && Text.back().isLetter();
}

}  // namespace

const char* TEXT_GetUnitName(U64 Factor, int Table) {
  const UNIT_TABLE* t = _GetTable(Table);
  if (!t) {
    return nullptr;
  }
  const char* s = _FindExactName(Factor, t);
  return s ? s : t->sFallback;
}

U64 TEXT_GetUnitFactor(const QString& Text, int Table) {
  const UNIT_TABLE* t = _GetTable(Table);
  if (!t || !_EndsWithLetter(Text)) {
    return 0;
  }
  for (int i = 0; i < t->Count; ++i) {
    if (Text.endsWith(QLatin1String(t->pUnits[i].sName), Qt::CaseInsensitive)) {
      return t->pUnits[i].Factor;
    }
  }
  return 0;
}

void TEXT_StripUnitSuffix(QString& Text, int Table) {
  const UNIT_TABLE* t = _GetTable(Table);
  if (!t || !_EndsWithLetter(Text)) {
    return;
  }
  for (int i = 0; i < t->Count; ++i) {
    const QLatin1String Name(t->pUnits[i].sName);
    if (Text.endsWith(Name, Qt::CaseInsensitive)) {
      Text.chop(Name.size());
    }
  }
}

QString TEXT_FormatScaled(I64 Value, int Decimals, bool IsSigned, bool SpaceBeforeUnit, int Table) {
  // Negating as unsigned gives the right magnitude even for the smallest I64, whose positive
  // counterpart does not fit in an I64.
  const U64 Magnitude = IsSigned ? (Value < 0 ? 0 - static_cast<U64>(Value) : static_cast<U64>(Value))
                                 : static_cast<U64>(Value);
  U64 Scale = 1;
  // Scale stops at 10^15, which leaves Limit at 10^18 and so within 64 bits. For 1500 the loop
  // runs once and Scale becomes 1000; the time table then gives "1.5 us" with Decimals -1.
  for (U64 Limit = 1000; Scale < 1000000000000000ull && Magnitude >= Limit; Limit *= 1000) {
    Scale *= 1000;
  }
  // A table without a unit for this scale (frequency above GHz) keeps its
  // largest unit, so that number and unit always agree.
  const UNIT_TABLE* t = _GetTable(Table);
  while (t && Scale > 1 && !_FindExactName(Scale, t)) {
    Scale /= 1000;
  }
  const char* sUnit = TEXT_GetUnitName(Scale, Table);
  const QString Sep = (SpaceBeforeUnit && t) ? QStringLiteral(" ") : QString();
  QString Number;
  // Whole multiples are divided as integers, which keeps every digit and disregards Decimals: 2000
  // ns is "2 us" even when three decimals are asked for.
  if (Magnitude % Scale == 0) {
    Number = IsSigned ? QString::number(Value / static_cast<I64>(Scale))
                      : QString::number(static_cast<U64>(Value) / Scale);
  } else {
    const double d = IsSigned ? static_cast<double>(Value) / static_cast<double>(Scale)
                              : static_cast<double>(static_cast<U64>(Value)) / static_cast<double>(Scale);
    Number = Decimals < 0 ? QString::number(d, 'g', 10) : QString::number(d, 'f', Decimals);
  }
  return Number + Sep + QLatin1String(sUnit ? sUnit : "");
}

QString TEXT_FormatTime(I64 Nanoseconds, int Decimals) {
  return TEXT_FormatScaled(Nanoseconds, Decimals, true, true, UNIT_TABLE_TIME);
}

QString TEXT_FormatFrequency(U64 Hertz) {
  return TEXT_FormatScaled(static_cast<I64>(Hertz), -1, false, true, UNIT_TABLE_FREQUENCY);
}

namespace {

// A scaled number that a 64-bit integer cannot hold does not parse.
I64 ParseScaledInteger(const QString& Text, int UnitTable, bool* pOk) {
  bool IsOk = false;
  const double Value = TEXT_ParseDouble(Text, UnitTable, &IsOk);
  // The limits are -2^63 and 2^63, both exact as doubles. The upper one is excluded because an I64
  // ends one below it, and converting a double outside the range is undefined.
  const bool IsHeld = IsOk && std::isfinite(Value) && Value >= -9223372036854775808.0 && Value < 9223372036854775808.0;
  if (pOk) {
    *pOk = IsHeld;
  }
  return IsHeld ? static_cast<I64>(Value) : 0;
}

}  // namespace

I64 TEXT_ParseTime(const QString& Text, bool* pOk) { return ParseScaledInteger(Text, UNIT_TABLE_TIME, pOk); }

I64 TEXT_ParseFrequency(const QString& Text, bool* pOk) { return ParseScaledInteger(Text, UNIT_TABLE_FREQUENCY, pOk); }

int UTIL_GetDecimalExponent(U64 Value) {
  int e = 0;
  while (Value >= 10 && e < 19) {
    Value /= 10;
    ++e;
  }
  return e;
}

U64 UTIL_PowerOfTen(int n) {
  if (n < 0 || n > 19) {
    return 1;
  }
  U64 p = 1;
  for (int i = 0; i < n; ++i) {
    p *= 10;
  }
  return p;
}

// Splits the magnitude into a power of ten and a factor, and rounds the factor to 1, 2, 5 or 10.
// The sign is put back at the end, so rounding up moves away from zero: 30 gives 50 and -30 gives
// -50.
double UTIL_GetNiceStep(double Value, bool RoundUp, int* pMultiplier) {
  if (Value == 0 || !std::isfinite(Value)) {
    return Value == 0 ? 0 : Value;
  }
  const double Sign = Value < 0 ? -1 : 1;
  const double Abs = std::fabs(Value);
  const bool IsFraction = Abs < 1;
  double b = IsFraction ? 1 / Abs : Abs;
  // A fraction is handled through its reciprocal, which reverses the direction of rounding.
  // Rounding 0.03 up takes 33.3 down to 20 and returns 1/20 = 0.05; the multiplier reported is
  // then 2, that of the reciprocal.
  if (IsFraction) {
    RoundUp = !RoundUp;
  }
  // From 1.8e19 on the cast is skipped, since it is undefined from 2^64 up; the largest U64 stands
  // in and gives the exponent 19.
  const double e = static_cast<double>(UTIL_PowerOfTen(UTIL_GetDecimalExponent(b >= 1.8e19 ? ~0ull : static_cast<U64>(b))));
  b /= e;
  int Multiplier;
  if (RoundUp) {
    Multiplier = b <= 1 ? 1 : b <= 2 ? 2 : b <= 5 ? 5 : 10;
  } else {
    Multiplier = b < 2 ? 1 : b < 5 ? 2 : b < 10 ? 5 : 10;
  }
  if (pMultiplier) {
    *pMultiplier = Multiplier;
  }
  const double Step = Multiplier * e;
  return Sign * (IsFraction ? 1 / Step : Step);
}
