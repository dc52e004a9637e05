// The Date built-in: a local wall-clock time value counted from Julian day
// 0, with getters, setters and Qt's text forms. The UTC variants behave as
// the local ones and the time zone offset is 0.

#include <QDateTime>

#include <cmath>
#include <limits>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESNatives.h"

namespace {

// Turns the number held in a Date object's Value into calendar and clock fields and back again.
// ESNativeDate::Call is the single entry for the prototype's methods: it picks by NativeId, splits
// the value with PartsOf for getters and texts, and hands the field setters to SetTimeFields or
// SetDateFields, which rebuild the number and write it back through Store. ES_JulianDay and
// ES_CalendarFromJulianDay are inverses and carry the day part. NaN marks an invalid date. The ids
// in the table of ES_InitDate and the cases in Call have to stay in step.
constexpr double MsPerDay = 86400000.0;

// std::fmod keeps the sign of a, so a negative remainder is moved up by b. Mod(-1, 24) gives 23,
// which lets times before day 0 still split into ordinary clock fields.
double Mod(double a, double b) {
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// The broken-down form of a time value; Valid false for NaN, infinities and
// dates QDate does not accept.
struct ESDateParts {
  bool Valid = false;
  int Year = 0, Month = 0, Day = 0;  // Month 1-12
  int Hour = 0, Minute = 0, Second = 0, Milli = 0;
  int WeekDay = 0;  // 0 Sunday
};

// The day is floored and the rest taken with Mod, so both agree for negative values too: -1 ms is
// day -1 with 86399999 ms into it. A non-finite t returns the zeroed parts with Valid still false.
ESDateParts PartsOf(double t) {
  ESDateParts p;
  if (!std::isfinite(t)) return p;
  const double Jdn = std::floor(t / MsPerDay);
  ES_CalendarFromJulianDay(Jdn, p.Year, p.Month, p.Day);
  const double r = Mod(t, MsPerDay);
  p.Hour = static_cast<int>(Mod(std::floor(r / 3600000.0), 24));
  p.Minute = static_cast<int>(Mod(std::floor(r / 60000.0), 60));
  p.Second = static_cast<int>(Mod(std::floor(r / 1000.0), 60));
  p.Milli = static_cast<int>(Mod(r, 1000));
  // Julian day 0 was a Monday, hence the 1 added to make Sunday 0. Day 2440588 (1 January 1970)
  // gives 2440589 mod 7 = 4, a Thursday.
  p.WeekDay = static_cast<int>(Mod(Jdn + 1, 7));
  p.Valid = QDate(p.Year, p.Month, p.Day).isValid();
  return p;
}

// Inverse of PartsOf. It does not look at Valid, so the caller must supply a real date.
double TimeOf(const ESDateParts& p) {
  return ES_JulianDay(p.Year, p.Month, p.Day) * MsPerDay +
         ((p.Hour * 3600.0 + p.Minute * 60.0 + p.Second) * 1000.0 + p.Milli);
}

// Goes through the local date and clock fields instead of an epoch count, because the time value
// is itself local wall-clock time.
double NowValue() {
  const QDateTime Now = QDateTime::currentDateTime();
  ESDateParts p;
  p.Year = Now.date().year();
  p.Month = Now.date().month();
  p.Day = Now.date().day();
  p.Hour = Now.time().hour();
  p.Minute = Now.time().minute();
  p.Second = Now.time().second();
  p.Milli = Now.time().msec();
  return TimeOf(p);
}

// The time value of a Date object; a Date constructed with arguments has
// none and reads as 0.
double ValueOf(ESContext* pCtx, ESObject* o) {
  if (o->Value.Type == ES_UNDEFINED) return 0;
  return pCtx->NumberOf(o->Value);
}

// getTime: the time value without a fraction of a millisecond.
double WholeTime(double t) { return std::isfinite(t) ? std::floor(t) : t; }

// Callers test p.Valid first; the fields of an invalid date would make an invalid QDateTime.
QDateTime DateTimeOf(const ESDateParts& p) {
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Milli));
}

// Hands the stored number back, since a setter's result in the script is the new time value.
double Store(ESObject* o, double v) {
  o->Value = ESValue::Number(v);
  return v;
}

// First names the leading field: 0 hours, 1 minutes, 2 seconds, 3 milliseconds. Further arguments
// fill the fields after it and the rest keep their old values, so setMinutes(5, 30) starts at 1
// and replaces minutes and seconds.
double SetTimeFields(ESContext* pCtx, ESObject* o, int First, I32 ArgCount, const ESValue* pArgs) {
  const double w = WholeTime(ValueOf(pCtx, o));
  double f[4] = {Mod(std::floor(w / 3600000.0), 24), Mod(std::floor(w / 60000.0), 60), Mod(std::floor(w / 1000.0), 60),
                 Mod(w, 1000)};
  for (int i = First, a = 0; i < 4 && a < ArgCount; i++, a++) f[i] = pCtx->NumberOf(pArgs[a]);
  // Tested after the loop, so that the arguments are converted, with whatever effects that has,
  // even when the date is invalid.
  if (!std::isfinite(w)) return Store(o, ES_NAN);
  // The clock part is added to the start of the old day, so a field beyond its range carries over:
  // hour 25 lands at 01:00 on the next day.
  return Store(o, ES_TimeClip(ES_MakeTime(f[0], f[1], f[2], f[3]) + std::floor(w / MsPerDay) * MsPerDay));
}

// Same scheme as SetTimeFields with First 0 for the year, 1 for the month and 2 for the day. The
// time within the day is kept by adding Mod(w, MsPerDay).
double SetDateFields(ESContext* pCtx, ESObject* o, int First, I32 ArgCount, const ESValue* pArgs) {
  const double w = WholeTime(ValueOf(pCtx, o));
  const ESDateParts p = PartsOf(w);
  // The month goes down by one because ES_MakeDay, like the script, counts months from 0.
  double f[3] = {static_cast<double>(p.Year), static_cast<double>(p.Month - 1), static_cast<double>(p.Day)};
  for (int i = First, a = 0; i < 3 && a < ArgCount; i++, a++) f[i] = pCtx->NumberOf(pArgs[a]);
  if (!std::isfinite(w)) return Store(o, ES_NAN);
  return Store(o, ES_TimeClip(ES_MakeDay(f[0], f[1], f[2]) * MsPerDay + Mod(w, MsPerDay)));
}

}  // namespace

// Month m counts from 1. The count b runs in months from a March, so a leap day falls at the end
// of its year: 57597 is 12 * 4800 - 3. For 1 January 1970 b is 81238, which is 6769 years and 10
// months, and the result is 2440588.
double ES_JulianDay(double y, double m, double d) {
  const double b = m + 12 * y + 57597;
  const double c = std::floor((365 * b + 2 * (b - 12 * std::floor(b / 12)) + 7) / 12);
  // The divisors are 4, 400 and 100 years in months: a leap day is added per 4 years, taken off
  // per 100 and put back per 400.
  return c + d + std::floor(b / 48) - 32083 + std::floor(b / 4800) - std::floor(b / 1200) + 38;
}

// Peels off 400-year cycles of 146097 days, then years, then months, with J counting from March.
// Day 2440588 gives N 68, I 69, J 11 and K 1, hence 1 January 1970.
void ES_CalendarFromJulianDay(double x, int& Year, int& Month, int& Day) {
  double L = std::floor(x) + 68569;
  const double N = std::floor(4 * L / 146097);
  L = L - std::floor((146097 * N + 3) / 4);
  const double I = std::floor(4000 * (L + 1) / 1461001);
  L = L - std::floor(1461 * I / 4) + 31;
  const double J = std::floor(80 * L / 2447);
  Day = static_cast<int>(L - std::floor(2447 * J / 80));
  const double K = std::floor(J / 11);
  Month = static_cast<int>(J + 2 - 12 * K);
  Year = static_cast<int>(100 * (N - 49) + I + K);
}

// Fields may lie outside their clock range and simply add up: 1 hour and 90 minutes make 9000000.
// A NaN in one field makes the sum NaN.
double ES_MakeTime(double h, double m, double s, double ms) {
  return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

// Month counts from 0 here and from 1 in QDate and ES_JulianDay.
double ES_MakeDay(double y, double Month, double d) {
  if (!std::isfinite(y) || !std::isfinite(Month) || !std::isfinite(d)) return ES_NAN;
  // Keeps the casts to int below within range.
  if (std::fabs(y) > 1e6 || std::fabs(Month) > 1e6 || std::fabs(d) > 1e6) return ES_NAN;
  const int Y = static_cast<int>(y), M = static_cast<int>(Month) + 1, D = static_cast<int>(d);
  // Fields are not carried over into the next month or year: month 1 with day 30 yields ES_NAN,
  // not a day in March.
  if (!QDate(Y, M, D).isValid()) return ES_NAN;
  return ES_JulianDay(Y, M, D);
}

double ES_TimeClip(double x) {
  if (!std::isfinite(x)) return x;
  if (x > 8.64e15) return ES_NAN;
  // Adding 0 turns a negative zero into a positive one.
  return x + 0;
}

// The second number of a table entry is the id that ESNativeDate::Call switches on, so a new
// method needs a free id, a case there and a wider range check.
ESObject* ES_InitDate(ESClass* pCls, ESContext* pCtx) {
  static const ES_MEMBER Members[] = {
      {"toString", 1, 0},          {"toDateString", 2, 0},       {"toTimeString", 3, 0},
      {"toLocaleString", 4, 0},    {"toLocaleDateString", 5, 0}, {"toLocaleTimeString", 6, 0},
      {"valueOf", 7, 0},           {"getTime", 8, 0},            {"getFullYear", 9, 0},
      {"getUTCFullYear", 10, 0},   {"getMonth", 11, 0},          {"getUTCMonth", 12, 0},
      {"getDate", 13, 0},          {"getUTCDate", 14, 0},        {"getDay", 15, 0},
      {"getUTCDay", 16, 0},        {"getHours", 17, 0},          {"getUTCHours", 18, 0},
      {"getMinutes", 19, 0},       {"getUTCMinutes", 20, 0},     {"getSeconds", 21, 0},
      {"getUTCSeconds", 22, 0},    {"getMilliseconds", 23, 0},   {"getUTCMilliseconds", 24, 0},
      {"getTimezoneOffset", 25, 0}, {"setTime", 26, 1},          {"setMilliseconds", 27, 1},
      {"setUTCMilliseconds", 28, 1}, {"setSeconds", 29, 2},      {"setUTCSeconds", 30, 2},
      {"setMinutes", 31, 2},       {"setUTCMinutes", 32, 3},     {"setHours", 33, 4},
      {"setUTCHours", 34, 4},      {"setDate", 35, 1},           {"setUTCDate", 36, 1},
      {"setMonth", 37, 2},         {"setUTCMonth", 38, 2},       {"setFullYear", 39, 3},
      {"setUTCFullYear", 40, 3},   {"toUTCString", 41, 0}};
  ESObject* pProto = pCtx->DatePrototype();
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Date", 1, pProto);
  pProto->Cls->Put(pCtx, pProto, ES_WellKnown(ESA_LENGTH), ESValue::Number(7));
  // Set explicitly, because ValueOf reads an undefined Value as time 0.
  pProto->Value = ESValue::Number(ES_NAN);
  ES_MakeMembers(pCtx, pProto, pCls, "Date.prototype.", Members, std::size(Members));
  return pCtor;
}

// pArgs[0] is both the first argument and the place for the result, so the caller must provide
// that slot even for a call without arguments, and arguments have to be read before it is written.
void ESNativeDate::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  const I32 Id = pFunc->NativeId;
  if (Id < 1 || Id > 41) ES_BadCall(pCtx);
  if (Id == 25) {
    pArgs[0] = ESValue::Number(0);
    return;
  }
  if (Id == 26) {
    if (!pThis) pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Date object required"));
    pArgs[0] = ESValue::Number(Store(pThis, ES_TimeClip(pCtx->NumberOf(pArgs[0]))));
    return;
  }
  // Ids 25 and 26 have returned by now. The remaining methods read Value as a time and so insist
  // on the Date class.
  if (!pThis || pThis->Cls != pCtx->DateClass()) pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Date object required"));
  const double t = ValueOf(pCtx, pThis);
  if (Id >= 27) {
    double r = 0;
    switch (Id) {
      case 27:
      case 28: r = SetTimeFields(pCtx, pThis, 3, ArgCount, pArgs); break;
      case 29:
      case 30: r = SetTimeFields(pCtx, pThis, 2, ArgCount, pArgs); break;
      case 31:
      case 32: r = SetTimeFields(pCtx, pThis, 1, ArgCount, pArgs); break;
      case 33:
      case 34: r = SetTimeFields(pCtx, pThis, 0, ArgCount, pArgs); break;
      case 35:
      case 36: r = SetDateFields(pCtx, pThis, 2, ArgCount, pArgs); break;
      case 37:
      case 38: r = SetDateFields(pCtx, pThis, 1, ArgCount, pArgs); break;
      case 39:
      case 40: r = SetDateFields(pCtx, pThis, 0, ArgCount, pArgs); break;
      // Id 41, toUTCString, lands here because it is above 27 without being a setter; its text is
      // that of toString.
      default: {
        const ESDateParts p = PartsOf(t);
        pArgs[0] = ES_Text(p.Valid ? DateTimeOf(p).toString(Qt::TextDate) : QStringLiteral("Invalid Date"));
        return;
      }
    }
    pArgs[0] = ESValue::Number(r);
    return;
  }
  if (Id == 7) {
    // Returns the value with its fraction, whereas getTime below drops it.
    pArgs[0] = ESValue::Number(t);
    return;
  }
  if (Id == 8) {
    pArgs[0] = ESValue::Number(WholeTime(t));
    return;
  }
  const ESDateParts p = PartsOf(t);
  if (Id <= 6) {
    QString s = QStringLiteral("Invalid Date");
    if (p.Valid) {
      const QDateTime dt = DateTimeOf(p);
      if (Id == 1 || Id == 4) s = dt.toString(Qt::TextDate);
      else if (Id == 2 || Id == 5) s = dt.date().toString(Qt::TextDate);
      else s = dt.time().toString(Qt::TextDate);
    }
    pArgs[0] = ES_Text(s);
    return;
  }
  // Stays NaN for an invalid date, so getters report that instead of the zeros in the parts.
  double r = ES_NAN;
  if (p.Valid) {
    switch (Id) {
      case 9:
      case 10: r = p.Year; break;
      case 11:
      case 12: r = p.Month - 1; break;
      // Scripts count months from 0: December, 12 in the parts, comes out as 11.
      case 13:
      case 14: r = p.Day; break;
      case 15:
      case 16: r = p.WeekDay; break;
      case 17:
      case 18: r = p.Hour; break;
      case 19:
      case 20: r = p.Minute; break;
      case 21:
      case 22: r = p.Second; break;
      default: r = p.Milli; break;
    }
  }
  pArgs[0] = ESValue::Number(r);
}

// Unlike Call, the result is the return value and the argument array is not touched.
ESObject* ESNativeDate::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue*) {
  ES_CheckConstructor(pCtx, pCtor);
  ESObject* d = pCtx->NewObject(pCtx->DatePrototype(), pCtx->DateClass());
  if (ArgCount == 0) d->Value = ESValue::Number(NowValue());
  return d;
}
