// Conversions between script value types.

#include <cmath>
#include <limits>

#include "script/engine/ESContext.h"

namespace {

// Integer digits, most significant first; Radix 2 to 36.
QString UIntToText(U64 v, int Radix) {
  static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Base 2 is the longest case with 64 digits, so 72 characters hold any U64.
  char Buf[72];
  int n = 0;
  // Digits come out least significant first and are reversed below. Testing after the first pass
  // makes 0 print as "0" instead of an empty text.
  do {
    Buf[n++] = Digits[v % static_cast<U64>(Radix)];
    v /= static_cast<U64>(Radix);
  } while (v);
  QString s;
  s.reserve(n);
  while (n > 0) s += QLatin1Char(Buf[--n]);
  return s;
}

// Rounds toward zero: -2.5 becomes -floor(2.5) = -2, where floor alone would give -3.
double Truncate(double d) { return d < 0 ? -std::floor(-d) : std::floor(d); }

// The residue of an integral double modulo 2^Bits (Bits 32 or 64).
U64 Modulo(double d, int Bits) {
  if (std::isnan(d) || std::isinf(d) || d == 0) return 0;
  d = Truncate(d);
  // Going through I64 wraps negatives to their 64-bit residue: -1 becomes 2^64 - 1.
  if (Bits == 64 && std::fabs(d) < 9223372036854775808.0) return static_cast<U64>(static_cast<I64>(d));
  const double m = std::ldexp(1.0, Bits);
  d = std::fmod(d, m);
  // fmod keeps the sign of its first operand, so a negative remainder is lifted into range: with
  // 32 bits, -1 becomes 4294967295.
  if (d < 0) d += m;
  if (d >= m) return 0;
  // The upper half is converted without its top bit, which is added back as an integer. The
  // subtraction is exact for doubles from 2^63 up to 2^64.
  if (Bits == 64 && d >= std::ldexp(1.0, 63)) return static_cast<U64>(d - std::ldexp(1.0, 63)) + (U64(1) << 63);
  return static_cast<U64>(d);
}

} // namespace

bool ESValue::ToBoolean() const {
  switch (Type) {
    case ES_UNDEFINED:
    case ES_NULL: return false;
    case ES_BOOLEAN:
    case ES_NUMBER: return !(Num == 0);
    case ES_STRING:
    // Only the length counts for text, so "0" and "false" are both true.
    case ES_ATOM: return !Text().isEmpty();
    case ES_OBJECT: return true;
    default: throw ESFatalError{QStringLiteral("bad type in toBoolean")};
  }
}

void ESContext::ToNumber(ESValue& v) {
  switch (v.Type) {
    case ES_UNDEFINED: v = ESValue::Number(std::numeric_limits<double>::quiet_NaN()); return;
    case ES_NULL: v = ESValue::Number(0); return;
    // A boolean already keeps 0 or 1 in Num, so changing the tag is enough.
    case ES_BOOLEAN: v.Type = ES_NUMBER; return;
    case ES_NUMBER: return;
    case ES_STRING:
    case ES_ATOM: {
      const QString t = v.Text().trimmed();
      // NaN stands unless one of the branches below accepts the whole text.
      double d = std::numeric_limits<double>::quiet_NaN();
      if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QStringView Digits = QStringView(t).mid(2);
        bool Ok = !Digits.isEmpty();
        U64 n = 0;
        for (QChar c : Digits) {
          // QChar::isDigit also accepts decimal digits of other scripts, hence the ASCII bound
          // before subtracting '0'.
          const int x = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                        : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                        : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10 : -1;
          // Checked before the shift by one digit: n up to 0xFFFFFFF still gives at most
          // 0xFFFFFFFF. In "0x1FFFFFFFF" the ninth digit meets n = 0x1FFFFFFF, so the result is
          // NaN. Leading zeros do not count against the limit.
          if (x < 0 || n > 0xFFFFFFFull) {
            Ok = false;
            break;
          }
          n = n * 16 + static_cast<U64>(x);
        }
        if (Ok && n <= 0xFFFFFFFFull) d = static_cast<double>(n);
      } else if (!t.isEmpty()) {
        bool Ok = false;
        const double x = t.toDouble(&Ok);
        if (Ok) d = x;
      }
      v = ESValue::Number(d);
      return;
    }
    case ES_OBJECT:
      ToPrimitive(v, ES_NUMBER);
      // ToPrimitive never leaves an object in v, so this recursion goes one level deep.
      ToNumber(v);
      return;
    default: throw ESFatalError{QStringLiteral("bad type in toNumber")};
  }
}

double ESContext::ToInteger(ESValue v) {
  ToNumber(v);
  const double d = v.Num;
  if (std::isnan(d)) return 0;
  // Zero keeps its sign and infinities pass through, so callers must bound the result before
  // casting it to an integer type.
  if (d == 0 || std::isinf(d)) return d;
  return Truncate(d);
}

I32 ESContext::ToInt32(ESValue v) {
  ToNumber(v);
  // Residues from 2^31 up turn negative: 4294967295 becomes -1.
  return static_cast<I32>(static_cast<U32>(Modulo(v.Num, 32)));
}

U32 ESContext::ToUint32(ESValue v) {
  ToNumber(v);
  // Short cut for values already in range; the cast drops the fraction, 3.7 giving 3. NaN fails
  // both comparisons and becomes 0 in Modulo.
  if (v.Num >= 0 && v.Num < 4294967296.0) return static_cast<U32>(v.Num);
  return static_cast<U32>(Modulo(v.Num, 32));
}

U64 ESContext::ToUint64(ESValue v) {
  ToNumber(v);
  return Modulo(v.Num, 64);
}

// Writes the text into Out and returns Out. Radix matters only for whole finite numbers. The order
// of the number tests counts: infinity equals its own floor, so it must be caught before the test
// for a fraction.
QString& ESContext::ToString(QString& Out, ESValue v, int Radix) {
  switch (v.Type) {
    case ES_UNDEFINED: Out = QStringLiteral("undefined"); return Out;
    case ES_NULL: Out = QStringLiteral("null"); return Out;
    case ES_BOOLEAN: Out = v.Num == 0 ? QStringLiteral("false") : QStringLiteral("true"); return Out;
    case ES_NUMBER: {
      const double d = v.Num;
      if (std::isnan(d)) Out = QStringLiteral("NaN");
      else if (d == 0) Out = QStringLiteral("0");
      else if (std::isinf(d)) Out = d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
      else if (d != std::floor(d)) Out = QString::number(d, 'g', 6);
      else if (Radix == 10 || Radix < 2 || Radix > 36) {
        // Below 2^63 whole numbers print all their digits; larger ones get six significant digits,
        // as fractions do: 3.14159265 prints as "3.14159".
        if (std::fabs(d) < 9223372036854775808.0) Out = QString::number(static_cast<qint64>(d));
        else Out = QString::number(d, 'g', 6);
      } else {
        if (d >= 0 && d < 18446744073709551616.0) Out = UIntToText(Modulo(d, 64), Radix);
        else if (d < 0 && d >= -9223372036854775808.0) Out = UIntToText(static_cast<U64>(static_cast<qint64>(d)), Radix);
        else Out = QString::number(d, 'g', 6);
      }
      return Out;
    }
    case ES_STRING:
    case ES_ATOM: Out = v.Text(); return Out;
    case ES_OBJECT: {
      if (v.Obj == m_pGlobal) {
        Out = QStringLiteral("[object global]");
        return Out;
      }
      ESValue p;
      DefaultValue(v.Obj, ES_STRING, p);
      return ToString(Out, p, 10);
    }
    default: throw ESFatalError{QStringLiteral("unknown type in toString")};
  }
}

void ESContext::ToObject(ESValue& v) {
  switch (v.Type) {
    // ThrowError does not return, so this case cannot fall into the next.
    case ES_UNDEFINED: ThrowError(m_pTypeErrorCtor, QStringLiteral("can't convert undefined to an object"));
    case ES_NULL: ThrowError(m_pTypeErrorCtor, QStringLiteral("can't convert null to an object"));
    case ES_BOOLEAN:
      v = ESValue::FromObject(NewObjectWithValue(m_pBooleanProto, m_pBooleanClass.get(), ESValue::Boolean(v.Num != 0)));
      return;
    case ES_NUMBER: v = ESValue::FromObject(NewObjectWithValue(m_pNumberProto, m_pNumberClass.get(), v)); return;
    case ES_STRING:
    case ES_ATOM:
      v = ESValue::FromObject(NewObjectWithValue(m_pStringProto, m_pStringClass.get(), ESValue::FromAtom(ToAtom(v))));
      return;
    case ES_OBJECT: return;
    default: throw ESFatalError{QStringLiteral("unknown type in toObject")};
  }
}

// Unlike ToObject, a missing argument, undefined or null yields a new plain object instead of a
// script error. An object is returned itself, not copied.
ESObject* ESContext::ObjectFromValue(I32 ArgCount, const ESValue* pArgs) {
  const ESValue v = ArgCount > 0 ? pArgs[0] : ESValue();
  switch (v.Type) {
    case ES_UNDEFINED:
    case ES_NULL: return NewObject(m_pObjectProto, m_pObjectClass.get());
    case ES_BOOLEAN:
      return NewObjectWithValue(m_pBooleanProto, m_pBooleanClass.get(), ESValue::Boolean(v.Num != 0));
    case ES_NUMBER: return NewObjectWithValue(m_pNumberProto, m_pNumberClass.get(), v);
    case ES_STRING:
    case ES_ATOM: return NewObjectWithValue(m_pStringProto, m_pStringClass.get(), v);
    case ES_OBJECT: return v.Obj;
    default: throw ESFatalError{QStringLiteral("unknown type in toObject")};
  }
}

void ESContext::ToPrimitive(ESValue& v, I32 Hint) {
  if (!v.IsObject()) return;
  if (v.Obj == m_pGlobal) {
    // The value points at the text inside the interned atom, since a local QString would be gone
    // on return.
    v = ESValue::FromString(&ES_Intern(QStringLiteral("[object global]"))->Text);
    return;
  }
  ESValue p;
  DefaultValue(v.Obj, Hint, p);
  // DefaultValue either yields a non-object or throws, so this catches an engine error and not a
  // script's mistake.
  if (p.IsObject()) throw ESFatalError{QStringLiteral("bad type in toPrimitive")};
  v = p;
}

// Asks toString and valueOf in the order set by the hint and takes the first usable result. With
// ES_HINT_DEFAULT a date starts with toString, other objects with valueOf. This runs script code,
// which may change objects or throw.
void ESContext::DefaultValue(ESObject* pObj, I32 Hint, ESValue& Out) {
  static ESAtom* const ToStringAtom = ES_Intern(QStringLiteral("toString"));
  static ESAtom* const ValueOfAtom = ES_Intern(QStringLiteral("valueOf"));
  const bool StringFirst = Hint == ES_STRING || (Hint == ES_HINT_DEFAULT && pObj->Cls == m_pDateClass.get());
  ESAtom* const Order[2] = {StringFirst ? ToStringAtom : ValueOfAtom, StringFirst ? ValueOfAtom : ToStringAtom};
  for (ESAtom* pName : Order) {
    ESValue f;
    pObj->Cls->Get(f, this, pObj, pName);
    if (!f.IsObject() || !f.Obj->Function) continue;
    ESValue r;
    CallFunction(f.Obj, pObj, 0, nullptr, r);
    // An undefined or object result moves on to the second method; null is accepted.
    if (r.Type != ES_UNDEFINED && !r.IsObject()) {
      Out = r;
      return;
    }
  }
  ThrowError(m_pTypeErrorCtor, QStringLiteral("type error: no default value"));
}

ESAtom* ESContext::ToAtom(const ESValue& v) {
  switch (v.Type) {
    case ES_ATOM: return v.Atom;
    case ES_STRING: return ES_InternScriptText(*v.Str);
    case ES_NUMBER:
      // Whole numbers print as their digits: the atom of an index.
      if (v.Num >= 0 && v.Num <= 2147483646.0 && v.Num == std::floor(v.Num)) return ES_AtomForIndex(static_cast<I64>(v.Num));
      // Negative, fractional, larger and NaN values take the text path below: 1.5 becomes the atom
      // "1.5".
      break;
    case ES_OBJECT: {
      // The text an object converts to is mostly an atom already: no need to hash it again.
      ESValue p = v;
      ToPrimitive(p, ES_STRING);
      if (p.Type == ES_ATOM) return p.Atom;
      QString s;
      return ES_InternScriptText(ToString(s, p, 10));
    }
    default: break;
  }
  QString s;
  return ES_InternScriptText(ToString(s, v, 10));
}

// Copies a script array into a buffer the caller owns. Anything but an object of the array class
// raises a script error.
std::unique_ptr<U32[]> ESContext::ToUintArray(const ESValue& v, I32& Count) {
  Count = 0;
  if (!v.IsObject() || v.Obj->Cls != m_pArrayClass.get()) ThrowError(m_pErrorCtor, QStringLiteral("array argument expected"));
  ESValue Length;
  v.Obj->Cls->Get(Length, this, v.Obj, ES_WellKnown(ESA_LENGTH));
  const I32 n = ToInt32(Length);
  // A length of 0, or one that wraps negative in ToInt32, returns null with Count 0.
  if (n <= 0) return nullptr;
  std::unique_ptr<U32[]> a(new U32[static_cast<size_t>(n)]);
  for (I32 i = 0; i < n; i++) {
    ESValue e;
    v.Obj->Cls->Get(e, this, v.Obj, ES_AtomForIndex(i));
    // Converting an element may run script code and throw; the unique_ptr then frees the buffer,
    // and Count is still 0.
    a[static_cast<size_t>(i)] = ToUint32(e);
  }
  Count = n;
  return a;
}
