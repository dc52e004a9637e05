// The Array built-in: the length rule of array objects, the constructor and
// the Array.prototype methods.

#include <algorithm>
#include <cmath>
#include <vector>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESNatives.h"

namespace {

// Reads the length through the object's class, so any object with a length works, not just arrays.
// Unlike ES_LoopLength it sets no upper limit, which suits callers such as pop and push that do
// not walk the whole length.
U32 LengthOf(ESContext* pCtx, ESObject* o) {
  ESValue Length;
  o->Cls->Get(Length, pCtx, o, ES_WellKnown(ESA_LENGTH));
  return pCtx->ToUint32(Length);
}

void SetLength(ESContext* pCtx, ESObject* o, double n) {
  o->Cls->Put(pCtx, o, ES_WellKnown(ESA_LENGTH), ESValue::Number(n));
}

ESObject* NewEmptyArray(ESContext* pCtx) { return pCtx->NewArray(0, nullptr); }

bool IsArray(ESContext* pCtx, const ESValue& v) { return v.IsObject() && v.Obj->Cls == pCtx->ArrayClass(); }

// Default order: texts compared by UTF-16 code units.
double DefaultCompare(ESContext* pCtx, const ESValue& a, const ESValue& b) {
  const QString x = pCtx->ToText(a);
  const QString y = pCtx->ToText(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Shell sort in place, working from the high end down: each pass lifts the element at i and pulls
// smaller ones at distance h down until it fits. Any object with a length and indexed elements can
// be sorted. The comparison argument is checked before an element is touched.
void Sort(ESContext* pCtx, ESObject* pThis, const ESValue& Compare) {
  const bool Default = Compare.Type == ES_UNDEFINED;
  if (!Default && !(Compare.IsObject() && Compare.Obj->Function))
    pCtx->ThrowError(pCtx->ErrorCtor(), QStringLiteral("Array.prototype.sort argument is not a function"));
  const I64 n = ES_LoopLength(pCtx, pThis, "Array.prototype.sort");
  // Gaps shrink roughly threefold and end at 1, the pass that finishes the order. For n = 10 they
  // are 2, then 1; for n = 100 they are 20, 7, 2, 1. With n below 2 the first gap is 0 and nothing
  // runs.
  for (I64 h = (n + 3) / 5; h > 0; h = (h + 1) / 3) {
    for (I64 i = n - h - 1; i >= 0; i--) {
      ESValue Key;
      ES_GetIndex(pCtx, Key, pThis, static_cast<U32>(i));
      I64 j = i;
      I64 Last = -1;
      while (j + h < n) {
        if (!pCtx->NativeContinue()) return;
        ESValue Other;
        ES_GetIndex(pCtx, Other, pThis, static_cast<U32>(j + h));
        // Undefined ranks above every value and is settled here, so the comparison function never
        // receives it. An undefined key moves past defined elements and stops at another undefined
        // one.
        if (Key.Type == ES_UNDEFINED) {
          if (Other.Type == ES_UNDEFINED) break;
        } else {
          if (Other.Type == ES_UNDEFINED) break;
          double r;
          if (Default) {
            r = DefaultCompare(pCtx, Key, Other);
          } else {
            const ESValue Args[2] = {Key, Other};
            ESValue Result;
            pCtx->CallFunction(Compare.Obj, pThis, 2, Args, Result);
            if (pCtx->Stopped()) return;
            r = pCtx->NumberOf(Result);
          }
          if (r <= 0) break;
        }
        ES_PutIndex(pCtx, pThis, static_cast<U32>(j), Other);
        Last = j + h;
        j += h;
      }
      if (Last >= 0) {
        // An undefined key is deleted at its final place instead of stored, leaving a hole.
        // [undefined, 2, 1] becomes [undefined, 1, 2], then 1 and 2 move down and index 2 is
        // deleted.
        if (Key.Type == ES_UNDEFINED) pThis->DeleteIndex(Last);
        else ES_PutIndex(pCtx, pThis, static_cast<U32>(Last), Key);
      }
    }
  }
}

ESObject* Concat(ESContext* pCtx, ESObject* pThis, I32 ArgCount, const ESValue* pArgs) {
  ESObject* r = NewEmptyArray(pCtx);
  U32 c = 0;
  // Round -1 handles the object the method was called on, so it goes through the same steps as the
  // arguments. Arrays are opened one level deep; other items are appended whole.
  for (I32 a = -1; a < ArgCount; a++) {
    const ESValue Item = a < 0 ? ES_This(pThis) : pArgs[a];
    if (IsArray(pCtx, Item)) {
      const U32 n = ES_LoopLength(pCtx, Item.Obj, "Array.prototype.concat");
      for (U32 k = 0; k < n; k++) {
        if (!pCtx->NativeContinue()) return r;
        ESValue e;
        ES_GetIndex(pCtx, e, Item.Obj, k);
        if (e.Type != ES_UNDEFINED) ES_PutIndex(pCtx, r, c++, e);
      }
    } else {
      ES_PutIndex(pCtx, r, c++, Item);
    }
    // The length of r equals c here, so ES_LoopLength finds it above the limit and raises the
    // RangeError.
    if (c > ES_MAX_NATIVE_LENGTH) ES_LoopLength(pCtx, r, "Array.prototype.concat");
  }
  return r;
}

// Tells a stored undefined from an element that is absent on the whole prototype chain, which the
// value read by ES_GetIndex cannot show.
bool HasOnChain(ESObject* o, const ESAtom* pName) {
  for (; o; o = o->Proto) {
    if (o->OwnValue(pName)) return true;
  }
  return false;
}

// Turns a slice bound into a position from 0 to Length, counting negative ones from the end. With
// Length 5, -2 gives 3, -9 gives 0 and 8 gives 5. The sum is done in 64 bits so that it can go
// below zero before the clamp.
I64 SliceEnd(ESContext* pCtx, const ESValue& v, U32 Length) {
  const I64 s = pCtx->ToInt32(v);
  return s < 0 ? std::max<I64>(s + Length, 0) : std::min<I64>(s, Length);
}

ESObject* Slice(ESContext* pCtx, ESObject* pThis, const ESValue* pArgs) {
  const U32 n = LengthOf(pCtx, pThis);
  const I64 s = SliceEnd(pCtx, pArgs[0], n);
  const I64 e = pArgs[1].Type == ES_UNDEFINED ? n : SliceEnd(pCtx, pArgs[1], n);
  ESObject* r = NewEmptyArray(pCtx);
  // Only the copied range is limited, so a short slice of a very long array is allowed. When the
  // range is above the limit the length is too, and this call throws.
  if (e - s > static_cast<I64>(ES_MAX_NATIVE_LENGTH)) ES_LoopLength(pCtx, pThis, "Array.prototype.slice");
  // The elements held in order are copied as they stand, into room taken at once
  // (up to a block of the pool; a longer copy grows in steps between checks).
  constexpr I64 AT_ONCE = 4096;
  I64 i = s;
  const I64 DenseEnd = std::min<I64>(e, static_cast<I64>(pThis->Elems.size()));
  if (DenseEnd > s && r->AppendsDense(0)) {
    r->Elems.reserve(static_cast<size_t>(std::min(DenseEnd - s, AT_ONCE)));
    bool Stopped = false;
    for (; i < DenseEnd && pThis->Elems[static_cast<size_t>(i)].Type != ES_HOLE; i++) {
      ESElements& To = r->Elems;
      if (!pCtx->NativeContinue() || (To.size() == To.capacity() && !ES_RoomForOne(pCtx, To))) {
        Stopped = true;
        break;
      }
      To.push_back(pThis->Elems[static_cast<size_t>(i)]);
    }
    // Appending straight to Elems bypasses GrowLength, so the length entry is set by hand. This
    // has to come before the stopped return and before the loop below, whose puts compare against
    // that length.
    if (i > s) r->Props[0].Value = ESValue::Number(static_cast<double>(i - s));
    if (Stopped) return r;
  }
  for (; i < e; i++) {
    if (!pCtx->NativeContinue()) break;
    const ESAtom* pName = ES_FindIndexAtom(static_cast<U32>(i));
    if (!pName || !HasOnChain(pThis, pName)) continue;
    ESValue v;
    ES_GetIndex(pCtx, v, pThis, static_cast<U32>(i));
    ES_PutIndex(pCtx, r, static_cast<U32>(i - s), v);
  }
  return r;
}

// Swaps the ends inwards, leaving the middle element of an odd length alone. Both values are read
// before either is written. An undefined value is carried over as a deletion: [1, 2, hole] becomes
// [hole, 2, 1].
void Reverse(ESContext* pCtx, ESObject* pThis) {
  const U32 n = ES_LoopLength(pCtx, pThis, "Array.prototype.reverse");
  for (U32 k = 0; k < n / 2; k++) {
    if (!pCtx->NativeContinue()) return;
    ESValue Lower, Upper;
    ES_GetIndex(pCtx, Lower, pThis, k);
    ES_GetIndex(pCtx, Upper, pThis, n - 1 - k);
    if (Upper.Type == ES_UNDEFINED) pThis->DeleteIndex(k);
    else ES_PutIndex(pCtx, pThis, k, Upper);
    if (Lower.Type == ES_UNDEFINED) pThis->DeleteIndex(n - 1 - k);
    else ES_PutIndex(pCtx, pThis, n - 1 - k, Lower);
  }
}

}  // namespace

QString ES_ArrayToText(ESContext* pCtx, ESObject* pArray, const QString& Separator) {
  const U32 n = ES_LoopLength(pCtx, pArray, "Array.prototype.join");
  QString Out;
  QString Part;
  for (U32 i = 0; i < n; i++) {
    if (!pCtx->NativeContinue()) break;
    ESValue e;
    ES_GetIndex(pCtx, e, pArray, i);
    QStringView Text;
    // Undefined and null leave Text empty but still get their separator, so [1, null, 2] joined
    // with a comma gives "1,,2".
    if (e.Type == ES_ATOM) Text = e.Atom->Text;
    else if (e.Type != ES_UNDEFINED && e.Type != ES_NULL) Text = pCtx->ToString(Part, e);
    // The size is checked before anything is appended, so a text that would be too long is refused
    // before it grows.
    ES_CheckTextSize(pCtx, Out.size() + (i > 0 ? Separator.size() : 0) + Text.size(), "Array.prototype.join");
    if (i > 0) Out += Separator;
    if (!ES_AppendChecked(pCtx, Out, Text)) break;
  }
  return Out;
}

namespace {

// ToUint32 of a length: a whole number in range, as the length rule keeps it, is taken
// as it stands.
U32 LengthValue(ESContext* pCtx, const ESValue& v) {
  // The range is tested before the cast because converting an out-of-range double to U32 is
  // undefined in C++. NaN fails the comparisons and goes to ToUint32.
  if (v.Type == ES_NUMBER && v.Num >= 0 && v.Num <= 4294967295.0) {
    const U32 n = static_cast<U32>(v.Num);
    if (static_cast<double>(n) == v.Num) return n;
  }
  return pCtx->ToUint32(v);
}

// After a put of the element at n: the length becomes n + 1 when it was not above n.
void GrowLength(ESContext* pCtx, ESObject* pObj, U64 n) {
  // An array made by the engine holds its length in its first entry.
  ESAtom* pLength = ES_WellKnown(ESA_LENGTH);
  ESProperties& Props = pObj->Props;
  ESProperty* p = !Props.empty() && Props[0].Name == pLength ? &Props[0] : pObj->FindOwn(pLength);
  if (p && p->Value.Type == ES_NUMBER && !(p->Attrs & ESP_READONLY)) {
    // With length 3, a put at index 3 makes it 4, while a put at index 1 leaves it at 3.
    if (n >= LengthValue(pCtx, p->Value)) p->Value = ESValue::Number(static_cast<double>(n + 1));
    return;
  }
  const U32 Length = p ? pCtx->ToUint32(p->Value) : 0;
  if (n >= Length) ES_PutRaw(pObj, pLength, ESValue::Number(static_cast<double>(n + 1)));
}

}  // namespace

// Tries the cheapest storage first: overwrite a dense element, append to the dense part, then fall
// back to a named property. pName may be null; the name is then interned only if the fallback
// needs it. When no room can be had, it returns before GrowLength, so the length never counts an
// element that was not stored.
void ES_PutElement(ESContext* pCtx, ESObject* pArray, U32 Index, ESAtom* pName, const ESValue& v) {
  if (Index > ES_MAX_ARRAY_INDEX) {
    // A name but not an element: no length follows it.
    pArray->Cls->Put(pCtx, pArray, pName ? pName : ES_AtomForIndex(Index), v);
    return;
  }
  if (ESValue* e = pArray->DenseElement(Index)) {
    *e = v;
  } else if (pArray->AppendsDense(Index)) {
    if (pArray->Elems.size() == pArray->Elems.capacity() && !ES_RoomForOne(pCtx, pArray->Elems)) return;
    pArray->Elems.push_back(v);
  } else {
    if (!pName) pName = ES_AtomForIndex(Index);
    if (ESProperty* p = ES_FindElement(pArray, pName)) {
      if (!(p->Attrs & ESP_READONLY)) p->Value = v;
    } else {
      if (!ES_RoomForOne(pCtx, pArray->Props)) return;
      ES_PutRaw(pArray, pName, v);
    }
  }
  GrowLength(pCtx, pArray, Index);
}

void ESNativeArray::Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v) {
  if (pName->ArrayIndex >= 0) {
    ES_PutElement(pCtx, pObj, static_cast<U32>(pName->ArrayIndex), pName, v);
    return;
  }
  if (ESProperty* e = pObj->FindOwn(pName)) {
    if (!(e->Attrs & ESP_READONLY)) e->Value = v;
  } else {
    if (!ES_RoomForOne(pCtx, pObj->Props)) return;
    ES_PutRaw(pObj, pName, v);
  }
  ESAtom* pLength = ES_WellKnown(ESA_LENGTH);
  // A whole number from 0 to 4294967295 stays as stored; anything else is replaced by its ToUint32
  // value, so 2.5 becomes 2 and the text "3" becomes the number 3.
  if (pName == pLength && (v.Type != ES_NUMBER || v.Num != std::floor(v.Num) || v.Num < 0 || v.Num > 4294967295.0))
    ES_PutRaw(pObj, pLength, ESValue::Number(pCtx->ToUint32(v)));
}

ESObject* ES_InitArray(ESClass* pCls, ESContext* pCtx) {
  // The first number of a row selects the case in ESNativeArray::Call, so the two must change
  // together; the second is the declared argument count. Id 0 belongs to the constructor.
  static const ES_MEMBER Members[] = {{"toString", 2, 0}, {"toLocaleString", 3, 0}, {"concat", 4, 0}, {"join", 5, 1},
                                      {"pop", 6, 0},      {"push", 7, 0},           {"reverse", 8, 0}, {"shift", 9, 0},
                                      {"slice", 10, 2},   {"sort", 11, 1}};
  ESObject* pProto = pCtx->ArrayPrototype();
  ESObject* pCtor = ES_MakeConstructor(pCtx, pCls, "Array", 0, pProto);
  SetLength(pCtx, pProto, 0);
  ES_MakeMembers(pCtx, pProto, pCls, "Array.prototype.", Members, std::size(Members));
  return pCtor;
}

// pArgs[0] is both the first argument and the place for the result, so arguments must be used
// before it is written. Some cases read pArgs[0] or pArgs[1] without looking at ArgCount; callers
// must supply slots up to the declared count, and at least one.
void ESNativeArray::Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs) {
  ES_Guarded(pCtx, [&] {
    ESObject* This = pThis ? pThis : pCtx->Global();
    switch (pFunc->NativeId) {
      case 0:
        // A single number is a length, not an element: Array(3) has length 3 and no elements,
        // while Array("3") holds one text. A value that ToUint32 changes, such as 2.5 or -1, is a
        // RangeError.
        if (ArgCount == 1 && pArgs[0].Type == ES_NUMBER) {
          const U32 n = pCtx->ToUint32(pArgs[0]);
          if (static_cast<double>(n) != pArgs[0].Num)
            pCtx->ThrowError(pCtx->RangeErrorCtor(), QStringLiteral("bad length in array constructor"));
          ESObject* a = NewEmptyArray(pCtx);
          SetLength(pCtx, a, n);
          pArgs[0] = ESValue::FromObject(a);
        } else {
          pArgs[0] = ESValue::FromObject(pCtx->NewArray(ArgCount, pArgs));
        }
        return;
      case 2:
      case 3:
        if (This->Cls != pCtx->ArrayClass())
          pCtx->ThrowError(pCtx->TypeErrorCtor(), QStringLiteral("Array.prototype.toString requires an array"));
        pArgs[0] = ES_Text(pCtx, ES_ArrayToText(pCtx, This, QStringLiteral(",")));
        return;
      case 4: pArgs[0] = ESValue::FromObject(Concat(pCtx, pThis, ArgCount, pArgs)); return;
      case 5: {
        if (LengthOf(pCtx, This) == 0) {
          pArgs[0] = ES_Text(QString());
          return;
        }
        const QString Sep = pArgs[0].Type == ES_UNDEFINED ? QStringLiteral(",") : pCtx->ToText(pArgs[0]);
        pArgs[0] = ES_Text(pCtx, ES_ArrayToText(pCtx, This, Sep));
        return;
      }
      case 6: {
        const U32 n = LengthOf(pCtx, This);
        ESValue e;
        if (n > 0) {
          ES_GetIndex(pCtx, e, This, n - 1);
          // The element is read, then deleted, and only then is the length lowered, since storing
          // the length removes no element.
          This->DeleteIndex(n - 1);
        }
        SetLength(pCtx, This, n > 0 ? n - 1 : 0);
        pArgs[0] = e;
        return;
      }
      case 7: {
        const U32 n = LengthOf(pCtx, This);
        for (I32 j = 0; j < ArgCount; j++) ES_PutIndex(pCtx, This, n + static_cast<U32>(j), pArgs[j]);
        pArgs[0] = ESValue::Number(static_cast<double>(n) + ArgCount);
        return;
      }
      case 8:
        Reverse(pCtx, This);
        pArgs[0] = ESValue::FromObject(This);
        return;
      case 9: {
        const U32 n = ES_LoopLength(pCtx, This, "Array.prototype.shift");
        ESValue First;
        if (n > 0) {
          ES_GetIndex(pCtx, First, This, 0);
          // Each element moves down one place and the leftover last one is deleted: [a, b, c]
          // passes through [b, c, c] to [b, c].
          for (U32 k = 1; k < n; k++) {
            if (!pCtx->NativeContinue()) return;
            ESValue e;
            ES_GetIndex(pCtx, e, This, k);
            ES_PutIndex(pCtx, This, k - 1, e);
          }
          This->DeleteIndex(n - 1);
        }
        SetLength(pCtx, This, n > 0 ? n - 1 : 0);
        pArgs[0] = First;
        return;
      }
      case 10: pArgs[0] = ESValue::FromObject(Slice(pCtx, This, pArgs)); return;
      case 11:
        Sort(pCtx, This, pArgs[0]);
        pArgs[0] = ESValue::FromObject(This);
        return;
      default: ES_BadCall(pCtx);
    }
  });
}

// The constructor's call always yields an object, which ES_CallAndWrap hands back unwrapped, so
// "new Array(3)" and "Array(3)" give the same kind of result.
ESObject* ESNativeArray::Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs) {
  return ES_CallAndWrap(pCtx, pCtor, ArgCount, pArgs);
}
