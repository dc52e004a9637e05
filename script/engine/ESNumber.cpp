// The Number, Boolean and Math built-ins.

#include <cmath>
#include <limits>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESNatives.h"

namespace {

const double Inf = std::numeric_limits<double>::infinity();

// ES_Intern pins the name's atom, so these names outlive any collection of script atoms.
void Put(ESContext* pCtx, ESObject* o, const char* sName, double v) {
  o->Cls->Put(pCtx, o, ES_Intern(QString::fromLatin1(sName)), ESValue::Number(v));
}

// Math.random's generator: 15-bit values from a linear congruential
// sequence, never seeded, so every process run draws the same values.
U32 g_RandomState = 1;
int NextRandom() {
  // The multiplication wraps modulo 2^32, which is defined for the unsigned state. From state 1
  // the next state is 1103527590, and its upper bits give 16838 as the first draw.
  g_RandomState = g_RandomState * 1103515245u + 12345u;
  return static_cast<int>((g_RandomState >> 16) & 0x7FFF);
}

double Round(double x) {
  if (std::isnan(x)) return x;
  // The floor below would turn these inputs into +0, so the negative zero is made here: -0.3 gives
  // -0, and so does -0.5.
  if ((x == 0 && std::signbit(x)) || (x >= -0.5 && x < 0)) return -0.0;
  // Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
  // give -3.
  return std::floor(x + 0.5);
}

QString FixedText(ESContext* pCtx, double Value, const ESValue& Digits) {
  int Count = 0;
  if (Digits.Type != ES_UNDEFINED) {
    const double d = pCtx->NumberOf(Digits);
    // NaN fails both comparisons and passes this check; the next line makes it 0, because
    // converting NaN to an int is undefined. Fractions are cut, so 2.9 means 2 digits.
    if (d < 0 || d > 20) pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("fraction digits should 0 through 20"));
    Count = std::isnan(d) ? 0 : static_cast<int>(d);
  }
  // The width is only a minimum, so longer numbers are not cut, and trimmed() removes the padding:
  // 3.14159 with Count 2 gives "3.14".
  return QString::asprintf("%40.*f", Count, Value).trimmed();
}

}  // namespace

double ES_Max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return ES_NAN;
  if (a > b) return a;
  if (a < b) return b;
  // The two zeros compare equal, so the sign bits decide: the larger is -0 only when both are -0.
  if (a == 0) return (!std::signbit(a) || !std::signbit(b)) ? 0.0 : -0.0;
  return a;
}

double ES_Min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return ES_NAN;
  if (a < b) return a;
  if (a > b) return b;
  // The mirror of ES_Max: one -0 is enough to make the result -0.
  if (a == 0) return (std::signbit(a) || std::signbit(b)) ? -0.0 : 0.0;
  return a;
}

//
// Number
//

ESObject* ES_InitNumber(ESClass* pCls, ESContext* pCtx) {
  // The first number of each entry is the NativeId that ESNativeNumber::Call switches on, so the
  // two must change together.
  static const ES_MEMBER Members[] = {{"toString", 2, 1}, {"toFixed", 3, 1}, {"valueOf", 4, 0}};
  ESObject* pProto = pCtx->NumberPrototype();
  pProto->Value = ESValue::Number(0);
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Number", 1, pProto);
  Put(pCtx, pCtor, "MAX_VALUE", std::numeric_limits<double>::max());
  // denorm_min is the smallest positive double; numeric_limits::min() would give the smallest
  // normal one, which is larger.
  Put(pCtx, pCtor, "MIN_VALUE", std::numeric_limits<double>::denorm_min());
  Put(pCtx, pCtor, "NaN", ES_NAN);
  Put(pCtx, pCtor, "NEGATIVE_INFINITY", -Inf);
  Put(pCtx, pCtor, "POSITIVE_INFINITY", Inf);
  ES_MakeMembers(pCtx, pProto, pCls, "Number.prototype.", Members, std::size(Members));
  return pCtor;
}

// pArgs[0] is both the first argument and the place of the result, so a case must finish reading
// it before writing. The argument count is ignored: the slot must exist even for a call without
// arguments.
void ESNativeNumber::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32, ESValue* pArgs) {
  ES_Guarded(pCtx, [&] {
    const bool IsNumber = pThis && pThis->Cls == pCtx->NumberClass();
    switch (pFunc->NativeId) {
      case 0: pArgs[0] = ESValue::Number(pCtx->NumberOf(pArgs[0])); return;
      case 2: {
        if (!IsNumber)
          pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Number.prototype.toString called on non-Number object"));
        I32 Radix = static_cast<I32>(pCtx->ToUint32(pArgs[0]));
        // An explicit radix of 0 therefore also means decimal.
        if (Radix == 0) Radix = 10;
        // A radix the digit routines cannot write is refused.
        if (Radix < 2 || Radix > 36)
          pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("radix should be 2 through 36"));
        QString s;
        pArgs[0] = ES_Text(pCtx->ToString(s, pThis->Value, Radix));
        return;
      }
      case 3: {
        // Unlike toString and valueOf, this takes an object of any class and converts its Value.
        const double v = pThis ? pCtx->NumberOf(pThis->Value) : ES_NAN;
        pArgs[0] = ES_Text(FixedText(pCtx, v, pArgs[0]));
        return;
      }
      case 4:
        if (!IsNumber)
          pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Number.prototype.valueOf called on non-Number object"));
        pArgs[0] = pThis->Value;
        return;
      default: ES_BadCall(pCtx);
    }
  });
}

ESObject* ESNativeNumber::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  return ES_CallAndWrap(pCtx, pCtor, ArgCount, pArgs);
}

//
// Boolean
//

ESObject* ES_InitBoolean(ESClass* pCls, ESContext* pCtx) {
  static const ES_MEMBER Members[] = {{"toString", 1, 0}, {"valueOf", 2, 0}};
  ESObject* pProto = pCtx->BooleanPrototype();
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Boolean", 1, pProto);
  pProto->Cls->Put(pCtx, pProto, ES_WellKnown(ESA_LENGTH), ESValue::Number(1));
  pProto->Value = ESValue::Boolean(false);
  ES_MakeMembers(pCtx, pProto, pCls, "Boolean.prototype.", Members, std::size(Members));
  return pCtor;
}

void ESNativeBoolean::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32, ESValue* pArgs) {
  // The null test comes first because pThis may be null; cases 1 and 2 read pThis->Value only once
  // this holds.
  const bool IsBoolean = pThis && pThis->Cls == pCtx->BooleanClass();
  switch (pFunc->NativeId) {
    case 0: pArgs[0] = ESValue::Boolean(pArgs[0].ToBoolean()); return;
    case 1:
      if (!IsBoolean)
        pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Boolean.prototype.toString called on non-Boolean object"));
      pArgs[0] = ES_Text(pThis->Value.ToBoolean() ? QStringLiteral("true") : QStringLiteral("false"));
      return;
    case 2:
      if (!IsBoolean)
        pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Boolean.prototype.valueOf called on non-Boolean object"));
      pArgs[0] = pThis->Value;
      return;
    default: ES_BadCall(pCtx);
  }
}

ESObject* ESNativeBoolean::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  return ES_CallAndWrap(pCtx, pCtor, ArgCount, pArgs);
}

//
// Math
//

ESObject* ES_InitMath(ESClass* pCls, ESContext* pCtx) {
  // Call relies on these ids running from 1 to 18, and singles out 11, 12 and 14 by number. A new
  // function needs its id here, a case there and a wider range check.
  static const ES_MEMBER Members[] = {{"abs", 1, 1},  {"acos", 2, 1},   {"asin", 3, 1},  {"atan", 4, 1},  {"atan2", 5, 2},
                                      {"ceil", 6, 1}, {"cos", 7, 1},    {"exp", 8, 1},   {"floor", 9, 1}, {"log", 10, 1},
                                      {"max", 11, 0}, {"min", 12, 0},   {"pow", 13, 2},  {"random", 14, 0},
                                      {"round", 15, 1}, {"sin", 16, 1}, {"sqrt", 17, 1}, {"tan", 18, 1}};
  ESObject* pMath = pCtx->InstallObject(QStringLiteral("Math"));
  ES_MakeMembers(pCtx, pMath, pCls, "Math.", Members, std::size(Members));
  const double Ln2 = std::log(2.0), Ln10 = std::log(10.0);
  Put(pCtx, pMath, "E", std::exp(1.0));
  Put(pCtx, pMath, "LN10", Ln10);
  Put(pCtx, pMath, "LN2", Ln2);
  // log2(e) is ln(e) / ln(2), hence the reciprocal; LOG10E is made the same way.
  Put(pCtx, pMath, "LOG2E", 1 / Ln2);
  Put(pCtx, pMath, "LOG10E", 1 / Ln10);
  Put(pCtx, pMath, "PI", 3.141592653589793);
  Put(pCtx, pMath, "SQRT1_2", std::sqrt(0.5));
  Put(pCtx, pMath, "SQRT2", std::sqrt(2.0));
  return pMath;
}

void ESNativeMath::Call(ESContext* pCtx, ESObject* pFunc, ESObject*, I32 ArgCount, ESValue* pArgs) {
  const I32 Id = pFunc->NativeId;
  // max and min take any number of arguments, so they are handled before the code below that
  // converts pArgs[0] unconditionally.
  if (Id == 11 || Id == 12) {
    // Each starts from the value that any number replaces: max(3, 7) goes from -Infinity to 3 to
    // 7, and max() without arguments stays -Infinity.
    double r = Id == 11 ? -Inf : Inf;
    for (I32 i = 0; i < ArgCount; i++) {
      const double x = pCtx->NumberOf(pArgs[i]);
      if (std::isnan(x)) {
        r = ES_NAN;
        // One NaN settles the result, so the remaining arguments are not converted.
        break;
      }
      r = Id == 11 ? ES_Max(r, x) : ES_Min(r, x);
    }
    // Stored only after the loop, since this slot also holds the first argument.
    pArgs[0] = ESValue::Number(r);
    return;
  }
  if (Id == 14) {
    // Draws run from 0 to 32767, so the result can be 0 but stays below 1; the first is 16838 /
    // 32768, about 0.514.
    pArgs[0] = ESValue::Number(NextRandom() / 32768.0);
    return;
  }
  // Checked before the conversion below, so that an unknown id is refused first.
  if (Id < 1 || Id > 18) ES_BadCall(pCtx);
  const double x = pCtx->NumberOf(pArgs[0]);
  double r = ES_NAN;
  switch (Id) {
    // -0 is not below 0, so the zero test is what turns it into +0. NaN fails both tests and is
    // passed on.
    case 1: r = x < 0 ? -x : (x == 0 ? 0.0 : x); break;
    case 2: r = std::acos(x); break;
    case 3: r = std::asin(x); break;
    case 4: r = std::atan(x); break;
    // The first argument is the y coordinate: atan2(1, 0) is half of pi.
    case 5: r = std::atan2(x, pCtx->NumberOf(pArgs[1])); break;
    case 6: r = std::ceil(x); break;
    case 7: r = std::cos(x); break;
    case 8: r = std::exp(x); break;
    case 9: r = std::floor(x); break;
    case 10: r = std::log(x); break;
    case 13: r = std::pow(x, pCtx->NumberOf(pArgs[1])); break;
    case 15: r = Round(x); break;
    case 16: r = std::sin(x); break;
    case 17: r = std::sqrt(x); break;
    case 18: r = std::tan(x); break;
    default: ES_BadCall(pCtx);
  }
  pArgs[0] = ESValue::Number(r);
}
