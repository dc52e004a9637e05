// The built-in framework, Object, Function, the error kinds and the global
// object's functions.

#include "script/engine/ESBuiltins.h"

#include <QFile>

#include <cmath>
#include <limits>

#include "script/engine/ESCompiler.h"
#include "script/engine/ESNatives.h"

//
// Framework
//

ESValue ES_Text(const QString& s) { return ESValue::FromAtom(ES_InternScriptText(s)); }

// Gives undefined when the text could not be interned, so callers can store the result without a
// null check.
ESValue ES_Text(ESContext* pCtx, QString s) {
  ESAtom* a = ES_InternScriptText(std::move(s), pCtx);
  return a ? ESValue::FromAtom(a) : ESValue();
}

void ES_BadCall(ESContext* pCtx) { pCtx->ThrowError(pCtx->ErrorCtor(), QStringLiteral("bad signature in builtin call")); }

void ES_BadConstruct(ESContext* pCtx) {
  pCtx->ThrowError(pCtx->ErrorCtor(), QStringLiteral("bad signature in builtin construct"));
}

void ES_OutOfMemory(ESContext* pCtx) { pCtx->ThrowError(pCtx->ErrorCtor(), QStringLiteral("out of memory")); }

// Id 0 marks a constructor. Member functions share the constructor's class but carry other ids, so
// using "new" on one of them ends in an error here.
void ES_CheckConstructor(ESContext* pCtx, ESObject* pCtor) {
  if (pCtor->NativeId != 0) ES_BadConstruct(pCtx);
}

// Registers the constructor on the global object and links it with its prototype object in both
// directions. The id of 0 is what ES_CheckConstructor and the "case 0" branches of the Call
// methods rely on.
ESObject* ES_MakeConstructor(ESContext* pCtx, ESClass* pCls, const char* sName, I32 Length, ESObject* pProto) {
  ESAtom* pName = ES_Intern(QString::fromLatin1(sName));
  const ES_NATIVE_FUNC Desc = {pName, pName, Length, 0};
  ESObject* pCtor = pCtx->MakeNativeFunction(pCtx->Global(), Desc, pCtx->FunctionPrototype(), pCls);
  pCtor->Construct = pCtor->Function;
  pCtor->Cls->Put(pCtx, pCtor, ES_WellKnown(ESA_PROTOTYPE), ESValue::FromObject(pProto));
  pProto->Cls->Put(pCtx, pProto, ES_WellKnown(ESA_CONSTRUCTOR), ESValue::FromObject(pCtor));
  return pCtor;
}

// All members of one table share the class pCls; the id stored in each function is what its Call
// method switches on. The second name carries the prefix, as in "Array.prototype.join"; an empty
// prefix makes both names equal.
void ES_MakeMembers(ESContext* pCtx, ESObject* pHolder, ESClass* pCls, const char* sPrefix, const ES_MEMBER* pTable,
                    size_t Count) {
  const QString Prefix = QString::fromLatin1(sPrefix);
  for (size_t i = 0; i < Count; i++) {
    const QString Name = QString::fromLatin1(pTable[i].Name);
    const ES_NATIVE_FUNC Desc = {ES_Intern(Name), ES_Intern(Prefix + Name), pTable[i].Length, pTable[i].Id};
    pCtx->MakeNativeFunction(pHolder, Desc, pCtx->FunctionPrototype(), pCls);
  }
}

// Implements "new" by calling the constructor as a plain function and boxing a primitive result in
// an object of the matching class. An object result is returned as it is; undefined and null give
// a null pointer.
ESObject* ES_CallAndWrap(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  ES_CheckConstructor(pCtx, pCtor);
  ESValue r;
  pCtx->CallFunction(pCtor, nullptr, ArgCount, pArgs, r);
  switch (r.Type) {
    case ES_BOOLEAN: return pCtx->NewObjectWithValue(pCtx->BooleanPrototype(), pCtx->BooleanClass(), r);
    case ES_NUMBER: return pCtx->NewObjectWithValue(pCtx->NumberPrototype(), pCtx->NumberClass(), r);
    case ES_STRING:
    case ES_ATOM:
      return pCtx->NewObjectWithValue(pCtx->StringPrototype(), pCtx->StringClass(), ESValue::FromAtom(pCtx->ToAtom(r)));
    case ES_OBJECT: return r.Obj;
    default: return nullptr;
  }
}

// Looks in the dense part first, then for an already interned index name, then among an array's
// own elements, and last through the class's general Get. It never creates a name, so reading
// cannot grow the atom table.
void ES_GetIndex(ESContext* pCtx, ESValue& Out, ESObject* pObj, U32 Index) {
  if (const ESValue* e = pObj->DenseElement(Index)) {
    Out = *e;
    return;
  }
  ESAtom* pName = ES_FindIndexAtom(Index);
  // A name never interned is no property of any object: answer undefined
  // without growing the atom table (natives walk holes of huge lengths).
  if (!pName) {
    Out = ESValue();
    return;
  }
  if (pObj->Cls == pCtx->ArrayClass()) {
    if (const ESProperty* e = ES_FindElement(pObj, pName)) {
      Out = e->Value;
      return;
    }
  }
  pObj->Cls->Get(Out, pCtx, pObj, pName);
}

ESProperty* ES_FindElement(ESObject* pObj, const ESAtom* pName) {
  if (ESProperty* p = pObj->InPlaceElement(pName)) return p;
  return pObj->FindOwn(pName);
}

// Arrays get a null name, which lets ES_PutElement avoid interning when the element is dense.
// Other objects need the name at once for their Put.
void ES_PutIndex(ESContext* pCtx, ESObject* pObj, U32 Index, const ESValue& v) {
  if (pObj->Cls == pCtx->ArrayClass()) {
    ES_PutElement(pCtx, pObj, Index, nullptr, v);
    return;
  }
  pObj->Cls->Put(pCtx, pObj, ES_AtomForIndex(Index), v);
}

namespace {

// One buffer shared by all integer conversions: the next call overwrites the text, so a caller
// must copy the result first. The longest text is 64 binary digits, a sign and the terminator, 66
// characters in all.
char g_IntText[72];

// Writes digits backwards from the end of the buffer and returns a pointer to the first one. 255
// in radix 16 leaves remainder 15 twice and gives "ff". The loop body runs before its test, so 0
// gives "0". A radix outside 2 to 36 has no digits in the table and falls back to 10.
const char* UIntDigits(U64 v, int Radix, bool Minus) {
  static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (Radix < 2 || Radix > 36) Radix = 10;
  char* p = g_IntText + sizeof(g_IntText) - 1;
  *p = 0;
  do {
    *--p = Digits[v % static_cast<U64>(Radix)];
    v /= static_cast<U64>(Radix);
  } while (v);
  if (Minus) *--p = '-';
  return p;
}

}  // namespace

const char* ES_UIntToText(U64 v, int Radix) { return UIntDigits(v, Radix, false); }

const char* ES_IntToText(I64 v, int Radix) {
  // Negating in unsigned arithmetic also works for the smallest I64, whose magnitude
  // 9223372036854775808 does not fit in an I64.
  if (v < 0) return UIntDigits(U64(0) - static_cast<U64>(v), Radix, true);
  return UIntDigits(static_cast<U64>(v), Radix, false);
}

// Saturates instead of wrapping: 3000000000 gives 2147483647, NaN gives 0, and -2.9 is cut to -2.
// The limits are tested first because casting an out-of-range double is undefined in C++.
I32 ES_DoubleToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d <= -2147483648.0) return std::numeric_limits<I32>::min();
  if (d >= 2147483647.0) return std::numeric_limits<I32>::max();
  return static_cast<I32>(d);
}

// Natives that walk a whole object take their count from here, so a huge length ends in a
// RangeError before the loop starts. sWhat names the method in the message.
U32 ES_LoopLength(ESContext* pCtx, ESObject* pObj, const char* sWhat) {
  ESValue Length;
  pObj->Cls->Get(Length, pCtx, pObj, ES_WellKnown(ESA_LENGTH));
  const U32 n = pCtx->ToUint32(Length);
  if (n > ES_MAX_NATIVE_LENGTH) {
    pCtx->ThrowError(pCtx->RangeErrorCtor(),
                     QStringLiteral("%1: length %2 is above the limit of %3").arg(QLatin1String(sWhat)).arg(n).arg(ES_MAX_NATIVE_LENGTH));
  }
  return n;
}

void ES_CheckTextSize(ESContext* pCtx, qint64 Size, const char* sWhat) {
  if (Size > ES_MAX_TEXT) {
    pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("%1: text longer than %2 characters").arg(QLatin1String(sWhat)).arg(ES_MAX_TEXT));
  }
}

// Short parts are appended in one go. Longer ones are copied window by window, asking before each
// whether the script may go on. On false, Out keeps the windows copied so far. The total size is
// not checked here; ES_ArrayToText calls ES_CheckTextSize beforehand.
bool ES_AppendChecked(ESContext* pCtx, QString& Out, QStringView Part) {
  if (Part.size() <= ES_TEXT_WINDOW) {
    Out.append(Part);
    return true;
  }
  Out.reserve(Out.size() + Part.size());
  for (qsizetype From = 0; From < Part.size(); From += ES_TEXT_WINDOW) {
    if (!pCtx->NativeContinueNow()) return false;
    Out.append(Part.mid(From, std::min(ES_TEXT_WINDOW, Part.size() - From)));
  }
  return true;
}

//
// Object
//

ESObject* ES_InitObject(ESClass* pCls, ESContext* pCtx) {
  static const ES_MEMBER Members[] = {{"toString", 2, 0},      {"toLocaleString", 3, 0}, {"valueOf", 4, 0},
                                      {"hasOwnProperty", 5, 1}, {"isPrototypeOf", 6, 1},  {"propertyIsEnumerable", 7, 1}};
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Object", 1, pCtx->ObjectPrototype());
  ES_MakeMembers(pCtx, pCtx->ObjectPrototype(), pCls, "Object.prototype.", Members, std::size(Members));
  return pCtor;
}

void ESNativeObject::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  ESObject* This = pThis ? pThis : pCtx->Global();
  switch (pFunc->NativeId) {
    case 0: {
      ESValue v = pArgs[0];
      // Undefined and null give a new object; other values are converted by ToObject.
      if (v.Type == ES_UNDEFINED || v.Type == ES_NULL) v = ESValue::FromObject(pCtx->ObjectFromValue(0, nullptr));
      else pCtx->ToObject(v);
      pArgs[0] = v;
      return;
    }
    case 2:
    case 3:
      pArgs[0] = ES_Text(QStringLiteral("[object ") + QLatin1String(This->Cls ? This->Cls->Name() : "Object") +
                         QLatin1Char(']'));
      return;
    case 4:
      // Boxed booleans, numbers and strings give back the primitive they hold; any other object is
      // its own value.
      if (This->Cls == pCtx->BooleanClass() || This->Cls == pCtx->NumberClass() || This->Cls == pCtx->StringClass())
        pArgs[0] = This->Value;
      else
        pArgs[0] = ESValue::FromObject(This);
      return;
    // Only the object itself is searched, not its prototypes. The test is on the pointer, so a
    // property that holds undefined still counts as present.
    case 5: pArgs[0] = ESValue::Boolean(This->OwnValue(pCtx->ToAtom(pArgs[0])) != nullptr); return;
    case 6: {
      bool Found = false;
      if (pArgs[0].IsObject()) {
        // The walk starts at the argument's prototype, so an object is not reported as its own
        // prototype.
        for (ESObject* o = pArgs[0].Obj->Proto; o && !Found; o = o->Proto) Found = o == This;
      }
      pArgs[0] = ESValue::Boolean(Found);
      return;
    }
    case 7: {
      pArgs[0] = ESValue::Boolean(This->HasOwnEnumerable(pCtx->ToAtom(pArgs[0])));
      return;
    }
    default: ES_BadCall(pCtx);
  }
  (void)ArgCount;
}

ESObject* ESNativeObject::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  ES_CheckConstructor(pCtx, pCtor);
  return pCtx->ObjectFromValue(ArgCount, pArgs);
}

//
// Function
//

ESObject* ES_InitFunction(ESClass* pCls, ESContext* pCtx) {
  static const ES_MEMBER Members[] = {{"toString", 1, 0}};
  ESObject* pProto = pCtx->FunctionPrototype();
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Function", 1, pProto);
  pProto->Cls->Put(pCtx, pProto, ES_WellKnown(ESA_LENGTH), ESValue::Number(1));
  ES_MakeMembers(pCtx, pProto, pCls, "Function.prototype.", Members, std::size(Members));
  return pCtor;
}

void ESNativeFunction::Call(ESContext* pCtx, ESObject* pFunc, ESObject*, I32 ArgCount, ESValue* pArgs) {
  switch (pFunc->NativeId) {
    case 0: {
      QString Params;
      // The last argument is the function body and those before it are parameter names.
      // Function("a", "b", "return a + b") compiles with the parameters "a,b".
      for (I32 i = 0; i + 1 < ArgCount; i++) {
        if (!Params.isEmpty()) Params += QLatin1Char(',');
        Params += pCtx->ToText(pArgs[i]);
      }
      const QString Body = pCtx->ToText(pArgs[ArgCount - 1]);
      ESCompiler Compiler(pCtx);
      pArgs[0] = ESValue::FromObject(Compiler.CompileFunctionBody(Params, Body));
      return;
    }
    case 1: pArgs[0] = ES_Text(QStringLiteral("<<function>>")); return;
    default: ES_BadCall(pCtx);
  }
}

ESObject* ESNativeFunction::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  return ES_CallAndWrap(pCtx, pCtor, ArgCount, pArgs);
}

//
// Errors
//

ESObject* ESNativeError::InstallKind(ESContext* pCtx, ESObject* pBaseProto) {
  // A null pBaseProto marks the base kind, whose prototype hangs below Object's. Other kinds hang
  // below the given prototype and inherit its "message", which is why only the base kind gets one.
  m_pProto = pCtx->NewObject(pBaseProto ? pBaseProto : pCtx->ObjectPrototype(), this);
  ES_PutRaw(m_pProto, ES_Intern(QStringLiteral("name")), ES_Text(QString::fromLatin1(m_sErrorName)));
  if (!pBaseProto) ES_PutRaw(m_pProto, ES_Intern(QStringLiteral("message")), ES_Text(QString()));
  ESAtom* pName = ES_Intern(QString::fromLatin1(m_sErrorName));
  const ES_NATIVE_FUNC Desc = {pName, ES_Intern(QStringLiteral("Error")), 1, 0};
  m_pCtor = pCtx->MakeNativeFunction(pCtx->Global(), Desc, pCtx->FunctionPrototype(), this);
  m_pCtor->Construct = m_pCtor->Function;
  ES_PutRaw(m_pCtor, ES_WellKnown(ESA_PROTOTYPE), ESValue::FromObject(m_pProto));
  ES_PutRaw(m_pProto, ES_WellKnown(ESA_CONSTRUCTOR), ESValue::FromObject(m_pCtor));
  return m_pCtor;
}

ESObject* ESNativeError::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  ES_CheckConstructor(pCtx, pCtor);
  // Objects of every error kind share the base error class; what tells the kinds apart is the
  // prototype, with its own "name".
  ESObject* e = pCtx->NewObject(m_pProto ? m_pProto : pCtx->ObjectPrototype(), pCtx->ErrorClass());
  // Without a message argument no own property is made, and a read falls through to the empty text
  // on the base prototype.
  if (ArgCount > 0 && pArgs[0].Type != ES_UNDEFINED) ES_PutRaw(e, ES_Intern(QStringLiteral("message")), pArgs[0]);
  return e;
}

// Calling an error constructor without "new" builds the same object as with it.
void ESNativeError::Call(ESContext* pCtx, ESObject* pFunc, ESObject*, I32 ArgCount, ESValue* pArgs) {
  if (pFunc->NativeId != 0) ES_BadCall(pCtx);
  pArgs[0] = ESValue::FromObject(Construct(pCtx, pFunc, ArgCount, pArgs));
}

namespace {

// ES_InitError has to run first: the base class's prototype is passed on here, and a null one
// would make InstallKind treat this kind as the base.
ESObject* InstallErrorKind(ESClass* pCls, ESContext* pCtx) {
  auto* pErrorCls = static_cast<ESNativeError*>(pCtx->ErrorClass());
  return static_cast<ESNativeError*>(pCls)->InstallKind(pCtx, pErrorCls->Prototype());
}

}  // namespace

ESObject* ES_InitError(ESClass* pCls, ESContext* pCtx) {
  auto* p = static_cast<ESNativeError*>(pCls);
  ESObject* pCtor = p->InstallKind(pCtx, nullptr);
  p->Prepare(pCtx);
  return pCtor;
}
ESObject* ES_InitRangeError(ESClass* pCls, ESContext* pCtx) { return InstallErrorKind(pCls, pCtx); }
ESObject* ES_InitReferenceError(ESClass* pCls, ESContext* pCtx) { return InstallErrorKind(pCls, pCtx); }
ESObject* ES_InitSyntaxError(ESClass* pCls, ESContext* pCtx) { return InstallErrorKind(pCls, pCtx); }
ESObject* ES_InitTypeError(ESClass* pCls, ESContext* pCtx) { return InstallErrorKind(pCls, pCtx); }
ESObject* ES_InitEvalError(ESClass* pCls, ESContext* pCtx) { return InstallErrorKind(pCls, pCtx); }

//
// Global object
//

ESObject* ES_InitGlobal(ESClass* pCls, ESContext* pCtx) {
  // Ids start at 1 because the global object has no constructor; for the same reason the function
  // returns null.
  static const ES_MEMBER Members[] = {{"eval", 1, 1},    {"parseInt", 2, 2}, {"parseFloat", 3, 1},
                                      {"isNaN", 4, 1},   {"isFinite", 5, 1}, {"load", 6, 1}};
  ESObject* g = pCtx->Global();
  g->Cls->Put(pCtx, g, ES_Intern(QStringLiteral("NaN")), ESValue::Number(std::numeric_limits<double>::quiet_NaN()));
  g->Cls->Put(pCtx, g, ES_Intern(QStringLiteral("Infinity")), ESValue::Number(std::numeric_limits<double>::infinity()));
  g->Cls->Put(pCtx, g, ES_Intern(QStringLiteral("undefined")), ESValue());
  ES_MakeMembers(pCtx, g, pCls, "", Members, std::size(Members));
  return nullptr;
}

// The result only tells whether the file could be opened. How the script ended, including a throw,
// is in Out, which stays untouched on false.
bool ESContext::LoadFile(const QString& Path, ES_COMPLETION& Out) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString Text = QString::fromUtf8(f.readAll());
  f.close();
  Out = Evaluate(Path, Text);
  return true;
}

// Tries the name as given, then below each search directory in order. The first file that opens
// wins, even if its script throws.
bool ESNativeGlobal::Load(ESContext* pCtx, const QString& Name, ES_COMPLETION& Out) {
  if (pCtx->LoadFile(Name, Out)) return true;
  for (const QString& Dir : m_SearchDirs) {
    if (pCtx->LoadFile(Dir + QLatin1Char('/') + Name, Out)) return true;
  }
  return false;
}

void ESNativeGlobal::Call(ESContext* pCtx, ESObject* pFunc, ESObject*, I32, ESValue* pArgs) {
  ESValue x = pArgs[0];
  switch (pFunc->NativeId) {
    case 1: {
      // A boxed string is evaluated like a plain one. Values that are not strings come back
      // unevaluated, so eval(5) is 5.
      if (x.IsObject() &&
          (x.Obj->Cls == pCtx->BooleanClass() || x.Obj->Cls == pCtx->NumberClass() || x.Obj->Cls == pCtx->StringClass()))
        x = x.Obj->Value;
      if (!x.IsString()) {
        pArgs[0] = x;
        return;
      }
      const QString Source = x.Text();
      const ES_COMPLETION c = pCtx->Evaluate(QString(), Source);
      pArgs[0] = c.Kind == ESC_NORMAL ? c.Value : ESValue();
      return;
    }
    case 2: {
      bool Ok = false;
      // Base 0 lets Qt pick the base from the prefix, so "0x1F" gives 31. The whole text must be a
      // number; "12px" gives undefined.
      const qulonglong v = pCtx->ToText(x).toULongLong(&Ok, 0);
      pArgs[0] = Ok ? ESValue::Number(static_cast<double>(v)) : ESValue();
      return;
    }
    case 3: {
      bool Ok = false;
      const double v = pCtx->ToText(x).toDouble(&Ok);
      pArgs[0] = Ok ? ESValue::Number(v) : ESValue();
      return;
    }
    // The argument is converted to a number first, so a text such as "abc" counts as NaN.
    case 4: pArgs[0] = ESValue::Boolean(std::isnan(pCtx->NumberOf(x))); return;
    case 5: pArgs[0] = ESValue::Boolean(std::isfinite(pCtx->NumberOf(x))); return;
    case 6: {
      const QString Name = pCtx->ToText(x);
      ES_COMPLETION c;
      // A file that cannot be opened is reported as false, not as an error.
      if (!Load(pCtx, Name, c)) {
        pArgs[0] = ESValue::Boolean(false);
        return;
      }
      // An exception raised inside the loaded script is thrown on, so the calling script can see
      // it.
      if (c.Kind == ESC_THROW) throw ESException{c.Value};
      pArgs[0] = ESValue::Boolean(true);
      return;
    }
    default: ES_BadCall(pCtx);
  }
}

// There is no return statement, so this relies on ES_BadConstruct throwing and not coming back.
ESObject* ESNativeGlobal::Construct(ESContext* pCtx, ESObject*, I32, ESValue*) { ES_BadConstruct(pCtx); }

ESObject* ESNativeMath::Construct(ESContext* pCtx, ESObject*, I32, ESValue*) { ES_BadConstruct(pCtx); }
