#pragma once
// What the built-in objects share: their installers, element access by
// index, integer texts, the helpers that make constructors and methods from
// tables, and the limits that keep natives from running away on
// script-controlled lengths.

#include <QString>

#include "script/engine/ESContext.h"

class ESClass;

// Natives refuse to loop over more elements than this, and to build texts
// longer than ES_MAX_TEXT code units: both raise a RangeError.
constexpr U32 ES_MAX_NATIVE_LENGTH = 1u << 22;
constexpr qsizetype ES_MAX_TEXT = qsizetype(1) << 27;

// Installers, called once per context in this order by context set-up.
ESObject* ES_InitObject(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitBoolean(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitArray(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitGlobal(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitRangeError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitReferenceError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitSyntaxError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitTypeError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitEvalError(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitNumber(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitMath(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitString(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitFunction(ESClass* pCls, ESContext* pCtx);
ESObject* ES_InitDate(ESClass* pCls, ESContext* pCtx);

// Elements by index, through the object's class.
void ES_GetIndex(ESContext* pCtx, ESValue& Out, ESObject* pObj, U32 Index);
void ES_PutIndex(ESContext* pCtx, ESObject* pObj, U32 Index, const ESValue& v);
// An array's own entry of an element name in its property vector, or null: the
// entry where elements written in order sit is tried before the look-up by name.
ESProperty* ES_FindElement(ESObject* pObj, const ESAtom* pName);
// Puts an element of an array by index, as the array's Put does (pName: the
// index's atom when the caller has it; made only where the element needs a name).
void ES_PutElement(ESContext* pCtx, ESObject* pArray, U32 Index, ESAtom* pName, const ESValue& v);

// The text of an integer in a radix of 2 to 36, in a static buffer valid
// until the next call.
const char* ES_UIntToText(U64 v, int Radix);
const char* ES_IntToText(I64 v, int Radix);

// A position as a signed 32-bit integer, saturating at both ends (NaN 0).
I32 ES_DoubleToInt(double d);
double ES_Min(double a, double b);
double ES_Max(double a, double b);

// The elements' texts joined by the separator (undefined and null empty).
QString ES_ArrayToText(ESContext* pCtx, ESObject* pArray, const QString& Separator);

// Helpers for the built-ins.
struct ES_MEMBER {
  const char* Name;
  I32 Id;
  I32 Length;
};
// Makes a constructor (id 0) on the global object with "prototype" and the
// prototype's "constructor"; answers it.
ESObject* ES_MakeConstructor(ESContext* pCtx, ESClass* pCls, const char* sName, I32 Length, ESObject* pProto);
// Makes the functions of a table on the holder, named Prefix + name.
void ES_MakeMembers(ESContext* pCtx, ESObject* pHolder, ESClass* pCls, const char* sPrefix, const ES_MEMBER* pTable,
                    size_t Count);
[[noreturn]] void ES_BadCall(ESContext* pCtx);
[[noreturn]] void ES_BadConstruct(ESContext* pCtx);
void ES_CheckConstructor(ESContext* pCtx, ESObject* pCtor);
// Call and wrap: calls the constructor and wraps a primitive answer.
ESObject* ES_CallAndWrap(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs);
// An interned text value.
ESValue ES_Text(const QString& s);
// The same for a result that may be long: interned a window at a time with the
// continuation check asked before each (undefined when the script was stopped).
// The text is given up (a duplicate's memory is handed back in steps).
ESValue ES_Text(ESContext* pCtx, QString s);
// The value of this (undefined for none).
inline ESValue ES_This(ESObject* pThis) { return pThis ? ESValue::FromObject(pThis) : ESValue(); }
// The length of an object for a native loop; RangeError above the cap.
U32 ES_LoopLength(ESContext* pCtx, ESObject* pObj, const char* sWhat);
void ES_CheckTextSize(ESContext* pCtx, qint64 Size, const char* sWhat);
// Appends the part a window at a time; false when the script was stopped (the
// result then holds only a beginning of the part and must not be used).
bool ES_AppendChecked(ESContext* pCtx, QString& Out, QStringView Part);
// Runs a native body; an allocation failure becomes a script Error.
template <class Body>
void ES_Guarded(ESContext* pCtx, Body&& b);
[[noreturn]] void ES_OutOfMemory(ESContext* pCtx);

#include <new>

template <class Body>
void ES_Guarded(ESContext* pCtx, Body&& b) {
  try {
    b();
  } catch (const std::bad_alloc&) {
    ES_OutOfMemory(pCtx);
  }
}

// Dates: time values are Julian day numbers times 86,400,000 plus the
// milliseconds since local midnight.
double ES_JulianDay(double y, double m, double d);
void ES_CalendarFromJulianDay(double x, int& Year, int& Month, int& Day);
double ES_MakeTime(double h, double m, double s, double ms);
double ES_MakeDay(double y, double Month, double d);
double ES_TimeClip(double x);
