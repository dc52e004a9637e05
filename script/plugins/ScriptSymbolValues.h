#pragma once
// Script values made from the target program's symbols: scalars become
// numbers, booleans or strings, structures, unions and functions plain
// objects with one property per member, arrays script arrays; and the small
// readers of script values that the host objects and the manager share.

#include <QList>
#include <QString>
#include <QVariant>

#include "base/Types.h"
#include "script/engine/ESContext.h"

class CSymbol;

// The most elements a script array may hand over as a register list.
constexpr I32 JS_MAX_LIST_LENGTH = 4096;
// The deepest nesting of members that is converted.
constexpr I32 JS_MAX_SYMBOL_DEPTH = 100;

// The script value of a symbol; stored into the parent when that is a plain object
// (under the symbol's name) or an array (under the index). Top-level callers pass
// an undefined parent, index 0 and depth 0.
ESValue BuildJavaScriptObjectRec(ESContext* pCtx, const ESValue& Parent, const CSymbol& Sym, I32 Index, I32 Depth);
// The script value of a scalar symbol (function address, pointer, enumeration, base type).
ESValue JS_ValueFromSymbol(ESContext* pCtx, const CSymbol& Sym, bool ReadStrings);
// "NULL", "BOOL", "NUMBER", "STRING", "OBJECT" or "UNDEF".
QString JS_TypeName(I32 TypeCode);

// The elements of a script array as 32-bit unsigned numbers; raises "array argument
// expected" for a value that is no array and "array too long" above JS_MAX_LIST_LENGTH.
QList<U32> JS_UIntListFromArray(ESContext* pCtx, const ESValue& v);
QVariantList JS_VariantListFromArray(ESContext* pCtx, const ESValue& v);
QString JS_AtomText(const ESAtom* pAtom);
QString JS_StringValueText(const ESValue& v);
ESObject* JS_ValueObject(const ESValue& v);
