// Conversion of the program's values into script values, read from the target
// as they are converted.

#include "script/plugins/ScriptSymbolValues.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "base/SysVars.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CTypeDesc.h"
#include "expr/ExprTokens.h"
#include "expr/Symbol.h"
#include "script/engine/ESBuiltins.h"
#include "target/DeviceDataManager.h"

namespace {

// An unsigned 64-bit value as a number: its magnitude, also with the top bit set.
ESValue UnsignedNumber(U64 v) { return ESValue::Number(static_cast<double>(v)); }

// The symbol's value read again from the target (a failed read leaves no bytes).
CSymbol WithTargetValue(const CSymbol& Sym) {
  CSymbol s(Sym);
  s.SetValueBytes(QByteArray());
  if (s.ByteSize >= 1 && s.ByteSize <= 8) {
    s.ReadValueFromTarget(~0ull, s.ByteSize, 0, EXPR_ITEM());
  } else if (s.TypeTag == CTYPE_TAG_ARRAY) {
    s.ReadValueFromTarget(~0ull, s.ByteSize, 0, EXPR_ITEM());
  }
  return s;
}

U32 TagOf(const CSymbol& Sym) { return Sym.TypeTag != 0 ? static_cast<U32>(Sym.TypeTag) : Sym.GetTypeInfo().GetTag(); }

ESValue BaseTypeValue(const CSymbol& s) {
  bool Ok = false;
  ESValue v;
  switch (s.GetTypeInfo().BaseCode) {
    case CTYPE_VOID:
      return ESValue();
    case CTYPE_CHAR: v = ESValue::Number(static_cast<I8>(s.GetValueSigned(&Ok))); break;
    case CTYPE_SHORT: v = ESValue::Number(static_cast<I16>(s.GetValueSigned(&Ok))); break;
    case CTYPE_INT:
    case CTYPE_LONG: v = ESValue::Number(static_cast<I32>(s.GetValueSigned(&Ok))); break;
    case CTYPE_LONGLONG: v = ESValue::Number(static_cast<double>(s.GetValueSigned(&Ok))); break;
    case CTYPE_UCHAR: v = ESValue::Number(static_cast<U8>(s.GetValueUnsigned(&Ok, true))); break;
    case CTYPE_USHORT: v = ESValue::Number(static_cast<U16>(s.GetValueUnsigned(&Ok, true))); break;
    case CTYPE_UINT:
    case CTYPE_ULONG: v = ESValue::Number(static_cast<U32>(s.GetValueUnsigned(&Ok, true))); break;
    case CTYPE_ULONGLONG: v = UnsignedNumber(s.GetValueUnsigned(&Ok, true)); break;
    case CTYPE_FLOAT: v = ESValue::Number(static_cast<double>(static_cast<float>(s.GetValueDouble(&Ok)))); break;
    case CTYPE_DOUBLE: v = ESValue::Number(s.GetValueDouble(&Ok)); break;
    case CTYPE_BOOL: v = ESValue::Boolean(s.GetValueUnsigned(&Ok, true) != 0); break;
    default:
      return ESValue::Number(0);
  }
  return Ok ? v : ESValue::Number(0);
}

}  // namespace

QString JS_TypeName(I32 TypeCode) {
  switch (TypeCode) {
    case ES_NULL: return QStringLiteral("NULL");
    case ES_BOOLEAN: return QStringLiteral("BOOL");
    case ES_NUMBER: return QStringLiteral("NUMBER");
    case ES_STRING:
    case ES_ATOM: return QStringLiteral("STRING");
    case ES_OBJECT: return QStringLiteral("OBJECT");
    default: return QStringLiteral("UNDEF");
  }
}

QString JS_AtomText(const ESAtom* pAtom) { return pAtom ? pAtom->Text : QString(); }

QString JS_StringValueText(const ESValue& v) { return v.IsString() ? v.Text() : QString(); }

ESObject* JS_ValueObject(const ESValue& v) { return v.IsObject() ? v.Obj : nullptr; }

QList<U32> JS_UIntListFromArray(ESContext* pCtx, const ESValue& v) {
  QList<U32> aValues;
  if (!v.IsObject() || v.Obj->Cls != pCtx->ArrayClass()) {
    pCtx->ThrowError(pCtx->ErrorCtor(), QStringLiteral("array argument expected"));
  }
  ESValue Length;
  v.Obj->Cls->Get(Length, pCtx, v.Obj, ES_WellKnown(ESA_LENGTH));
  const U32 n = pCtx->ToUint32(Length);
  if (n > static_cast<U32>(JS_MAX_LIST_LENGTH)) {
    pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("array too long"));
  }
  aValues.reserve(static_cast<qsizetype>(n));
  for (U32 i = 0; i < n; ++i) {
    ESValue e;
    ES_GetIndex(pCtx, e, v.Obj, i);
    aValues.append(pCtx->ToUint32(e));
  }
  return aValues;
}

QVariantList JS_VariantListFromArray(ESContext* pCtx, const ESValue& v) {
  QVariantList aValues;
  for (const U32 u : JS_UIntListFromArray(pCtx, v)) {
    aValues.append(QVariant::fromValue(static_cast<uint>(u)));
  }
  return aValues;
}

ESValue JS_ValueFromSymbol(ESContext* pCtx, const CSymbol& Sym, bool ReadStrings) {
  if (pCtx == nullptr) {
    return ESValue();
  }
  if (Sym.Handle != 0 && ELFWRAP_IsFunction(Sym.Handle)) {
    return UnsignedNumber(Sym.GetAddress());
  }
  const CSymbol s = WithTargetValue(Sym);
  bool Ok = false;
  switch (TagOf(s)) {
    case CTYPE_TAG_ARRAY:
    case CTYPE_TAG_POINTER:
    case CTYPE_TAG_REFERENCE: {
      const CTypeInfo Type = s.GetTypeInfo();
      const U64 v = s.GetValueUnsigned(&Ok, false);
      if (Type.IsSinglePointer() && Type.BaseCode == CTYPE_CHAR) {
        QByteArray Text;
        if (ReadStrings && Ok) {
          CDeviceDataManager::GetInstance()->ReadString(v, &Text);
        }
        const qsizetype End = Text.indexOf('\0');
        return ESValue::FromAtom(ES_Intern(QString::fromLatin1(End >= 0 ? Text.left(End) : Text)));
      }
      return Ok ? UnsignedNumber(v) : ESValue::Number(0);
    }
    case CTYPE_TAG_ENUM: {
      const U64 v = s.GetValueUnsigned(&Ok, true);
      if (!Ok) {
        return ESValue::Number(0);
      }
      const QString sName = s.GetEnumeratorName(static_cast<int>(v));
      return sName.isEmpty() ? UnsignedNumber(v) : ESValue::FromAtom(ES_Intern(sName));
    }
    case CTYPE_TAG_BASE:
      return BaseTypeValue(s);
    default:
      return ESValue::Number(0);
  }
}

ESValue BuildJavaScriptObjectRec(ESContext* pCtx, const ESValue& Parent, const CSymbol& Sym, I32 Index, I32 Depth) {
  const QString sName = Sym.GetName();
  const U32 Tag = TagOf(Sym);
  const bool IsFunction = Sym.Handle != 0 && ELFWRAP_IsFunction(Sym.Handle);
  ESValue Value;
  I32 n = 0;
  if (Tag == CTYPE_TAG_STRUCT || Tag == CTYPE_TAG_CLASS || Tag == CTYPE_TAG_UNION || IsFunction) {
    n = Sym.GetNumChildren();
    Value = ESValue::FromObject(pCtx->NewObjectWithValue(pCtx->ObjectPrototype(), pCtx->ObjectClass(),
                                                         UnsignedNumber(Sym.GetAddress())));
  } else if (Tag == CTYPE_TAG_ARRAY) {
    const I64 Limit = static_cast<I64>(SYSVAR_GetValue(&SysVarTable[PREF_MAX_SYMBOL_MEMBERS]));
    n = static_cast<I32>(std::min<I64>(Sym.GetNumChildren(), Limit));
    Value = ESValue::FromObject(pCtx->NewObjectWithValue(pCtx->ArrayPrototype(), pCtx->ArrayClass(),
                                                         UnsignedNumber(Sym.GetAddress())));
  } else if (Tag == CTYPE_TAG_ENUM || Tag == CTYPE_TAG_POINTER || Tag == CTYPE_TAG_REFERENCE ||
             Tag == CTYPE_TAG_BASE) {
    Value = JS_ValueFromSymbol(pCtx, Sym, Depth == 0);
  } else {
    return ESValue();
  }
  if (ESObject* pParent = JS_ValueObject(Parent)) {
    if (pParent->Proto == pCtx->ObjectPrototype()) {
      pParent->Cls->Put(pCtx, pParent, ES_Intern(sName), Value);
    } else if (pParent->Proto == pCtx->ArrayPrototype()) {
      ES_PutIndex(pCtx, pParent, static_cast<U32>(Index), Value);
    }
  }
  ESObject* pObj = JS_ValueObject(Value);
  if (pObj == nullptr || n <= 0) {
    return Value;
  }
  if (Depth >= JS_MAX_SYMBOL_DEPTH) {
    LogError(QStringLiteral("in function BuildJavaScriptObjectRec: recursion limit reached"));
    return Value;
  }
  CSymbol Copy(Sym);
  for (I32 i = 0; i < n; ++i) {
    const CSymbol Child = Copy.GetChild(i);
    BuildJavaScriptObjectRec(pCtx, Value, Child, i, Depth + 1);
  }
  // A member named "length" keeps its value: the count does not overwrite it.
  ESAtom* pLength = ES_WellKnown(ESA_LENGTH);
  if (pObj->Proto == pCtx->ArrayPrototype() || pObj->FindOwn(pLength) == nullptr) {
    pObj->Cls->Put(pCtx, pObj, pLength, ESValue::Number(n));
  }
  return Value;
}
