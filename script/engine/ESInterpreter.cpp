// The interpreter: one dispatch loop over the opcode byte, with the top of
// the value stack cached in the accumulator.


#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>

#include "script/engine/ESBuiltins.h"
#include "script/engine/ESCode.h"
#include "script/engine/ESContext.h"

namespace {

// Executes compiled script code. ESContext::Run steps through the bytes of an ESCode, jumping from
// instruction to instruction through a table of labels, and keeps the accumulator, stack top and
// check countdown in locals. Common cases on numbers and plain objects are done inline; the rest
// is passed to the other members, which take operands from m_Acc and m_Stack or as arguments, so
// the locals are saved before such a call and reloaded after it. Calls leave through CallValue to
// RunCall. Errors travel as exceptions, while a stopped script is seen in m_Stopped and makes Run
// return early.
ESAtom* TypeAtom(int Which) {
  // The order is fixed by the numbers OP_TYPEOF computes: 0 undefined, 1 object (null as well), 2
  // boolean, 3 number, 4 string, 5 function.
  static ESAtom* const Names[] = {
      ES_Intern(QStringLiteral("undefined")), ES_Intern(QStringLiteral("object")),
      ES_Intern(QStringLiteral("boolean")),   ES_Intern(QStringLiteral("number")),
      ES_Intern(QStringLiteral("string")),    ES_Intern(QStringLiteral("function")),
  };
  return Names[Which];
}

// Strings come in two forms, ES_ATOM and ES_STRING. Folding them into one tag lets the equality
// operators treat them as the same type.
inline I32 Tag(const ESValue& v) { return v.Type == ES_ATOM ? ES_STRING : v.Type; }

// A two-byte operand, high byte first.
inline I32 Operand(const U8* p) {
  // Copied with memcpy because an operand may sit at an odd address. Bytes 0x01 0x02 give 258; the
  // result lies between 0 and 65535 and so cannot be negative.
  U16 v;
  std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = static_cast<U16>((v >> 8) | (v << 8));
#endif
  return static_cast<I32>(v);
}

} // namespace

//
// Operators
//

void ESContext::Add(ESValue& Left, ESValue& Right, ESValue& Out) {
  // Both operands being numbers is the common case and needs no conversion.
  if (Left.Type == ES_NUMBER && Right.Type == ES_NUMBER) {
    Out = ESValue::Number(Left.Num + Right.Num);
    return;
  }
  // Left is converted before Right, as converting an object can run script code whose effects are
  // visible. Both operands are changed in place. Out may be the same object as Right, which is why
  // it is written after the last read.
  ToPrimitive(Left, ES_HINT_DEFAULT);
  ToPrimitive(Right, ES_HINT_DEFAULT);
  // One string is enough to make this a concatenation: 1 + "2" gives "12", not 3.
  if (Left.IsString() || Right.IsString()) {
    QString a, b;
    ToString(a, Left);
    ToString(b, Right);
    // The size is checked before the joined text is built, so an oversized result costs no
    // allocation for it.
    ES_CheckTextSize(this, a.size() + b.size(), "String concatenation");
    // Up to ES_LONG_TEXT the result is interned like other script text.
    if (a.size() + b.size() <= ES_LONG_TEXT) {
      Out = ESValue::FromAtom(ES_InternScriptText(a + b));
      return;
    }
    // A long result is built in a buffer that further appends share.
    ESAtom* pAtom = ES_ConcatText(this, Left.Type == ES_ATOM ? Left.Atom : nullptr, a, b);
    // With no atom returned the result is undefined.
    Out = pAtom ? ESValue::FromAtom(pAtom) : ESValue();
    return;
  }
  Out = ESValue::Number(NumberOf(Left) + NumberOf(Right));
}

// Op is the plain opcode; CompoundProperty maps its own opcodes to these first. Out may alias
// Right, so a case has to finish reading its operands before it assigns.
void ESContext::Binary(U8 Op, ESValue& Left, ESValue& Right, ESValue& Out) {
  switch (Op) {
    case OP_ADD: Add(Left, Right, Out); return;
    case OP_SUB: Out = ESValue::Number(NumberOf(Left) - NumberOf(Right)); return;
    case OP_MUL: Out = ESValue::Number(NumberOf(Left) * NumberOf(Right)); return;
    case OP_DIV: Out = ESValue::Number(NumberOf(Left) / NumberOf(Right)); return;
    case OP_MOD: {
      // Read into a local so that Left is converted before Right; C++ does not fix the order in
      // which function arguments are evaluated.
      const double a = NumberOf(Left);
      Out = ESValue::Number(std::fmod(a, NumberOf(Right)));
      return;
    }
    // The bit operators work on 32-bit patterns and give a signed result: 0x80000000 | 0 comes out
    // as -2147483648.
    case OP_BITAND: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) & ToUint32(Right))); return;
    case OP_BITOR: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) | ToUint32(Right))); return;
    case OP_BITXOR: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) ^ ToUint32(Right))); return;
    case OP_SHL: {
      const U32 a = ToUint32(Left);
      // The count is cut to its low five bits, so 1 << 33 equals 1 << 1, which is 2. A shift by 32
      // or more would be undefined in C++, and shifting the unsigned value avoids signed overflow.
      Out = ESValue::Number(static_cast<I32>(a << (ToUint32(Right) & 31)));
      return;
    }
    case OP_SHR: {
      const I32 a = static_cast<I32>(ToUint32(Left));
      // Shifts a signed value, so the sign is kept: -8 >> 1 is -4.
      Out = ESValue::Number(a >> (ToUint32(Right) & 31));
      return;
    }
    case OP_USHR: {
      const U32 a = static_cast<U32>(ToInt32(Left));
      // Shifts an unsigned value and keeps the result unsigned: -1 >>> 0 is 4294967295.
      Out = ESValue::Number(a >> (ToUint32(Right) & 31));
      return;
    }
    default: ThrowError(m_pTypeErrorCtor, QStringLiteral("??"));
  }
}

// The operands are copies, so conversions here do not reach the caller's values. The flag behind
// pUnordered is set when a NaN took part, which lets OP_JLT tell such a comparison from an
// ordinary false.
ESValue ESContext::Less(ESValue Left, ESValue Right, bool OrEqual, bool* pUnordered) {
  *pUnordered = false;
  if (Left.Type == ES_NUMBER && Right.Type == ES_NUMBER) {
    if (std::isnan(Left.Num) || std::isnan(Right.Num)) {
      *pUnordered = true;
      return OrEqual ? ESValue::Boolean(true) : ESValue();
    }
    return ESValue::Boolean(OrEqual ? Left.Num <= Right.Num : Left.Num < Right.Num);
  }
  ToPrimitive(Left, ES_NUMBER);
  ToPrimitive(Right, ES_NUMBER);
  // Two strings are compared by text, without turning them into numbers: "10" < "9" holds.
  if (Left.IsString() && Right.IsString()) {
    if (OrEqual) return ESValue::Boolean(!(Right.Text() < Left.Text()));
    return ESValue::Boolean(Left.Text() < Right.Text());
  }
  ToNumber(Left);
  ToNumber(Right);
  // Both are numbers by now, so this second call ends in the number branch and goes no deeper.
  return Less(Left, Right, OrEqual, pUnordered);
}

// Converts one side per round until the tags agree, then compares. For true == "1" the first round
// turns true into 1, the second turns "1" into 1, and the numbers match. A pair that no rule
// covers is unequal.
bool ESContext::LooseEquals(ESValue a, ESValue b) {
  for (;;) {
    const I32 ta = Tag(a), tb = Tag(b);
    if (ta == tb) break;
    if (ta == ES_NUMBER && tb == ES_STRING) ToNumber(b);
    else if (ta == ES_STRING && tb == ES_NUMBER) ToNumber(a);
    else if (ta == ES_BOOLEAN) ToNumber(a);
    else if (tb == ES_BOOLEAN) ToNumber(b);
    else if (ta == ES_OBJECT && (tb == ES_NUMBER || tb == ES_STRING)) ToPrimitive(a, ES_HINT_DEFAULT);
    else if (tb == ES_OBJECT && (ta == ES_NUMBER || ta == ES_STRING)) ToPrimitive(b, ES_HINT_DEFAULT);
    else return false;
  }
  switch (Tag(a)) {
    case ES_UNDEFINED:
    case ES_NULL: return true;
    case ES_NUMBER:
    // Booleans keep their value in Num, so they share the comparison. NaN differs from itself
    // here, as IEEE comparison has it.
    case ES_BOOLEAN: return a.Num == b.Num;
    // Two atoms are compared by address, which relies on equal texts sharing one atom; a pair with
    // another form in it is compared by text.
    case ES_STRING: return (a.Type == ES_ATOM && b.Type == ES_ATOM) ? a.Atom == b.Atom : a.Text() == b.Text();
    case ES_OBJECT: return a.Obj == b.Obj;
    default: return false;
  }
}

// Converts nothing: different tags are unequal at once, so 1 and "1" differ, while the two forms
// of a string still compare by their text.
bool ESContext::StrictEquals(const ESValue& a, const ESValue& b) {
  const I32 ta = Tag(a), tb = Tag(b);
  if (ta != tb) return false;
  switch (ta) {
    case ES_UNDEFINED:
    case ES_NULL: return true;
    case ES_NUMBER:
    case ES_BOOLEAN: return a.Num == b.Num;
    case ES_STRING: return (a.Type == ES_ATOM && b.Type == ES_ATOM) ? a.Atom == b.Atom : a.Text() == b.Text();
    case ES_OBJECT: return a.Obj == b.Obj;
    default: ThrowError(m_pTypeErrorCtor, QStringLiteral("??"));
  }
}

//
// Calls, construction, closures
//

void ESContext::CallValue(const ESValue& Callee, ESObject* pThis, I32 ArgCount) {
  // A value can be an object and still not callable; what makes it callable is its Function
  // record.
  if (!Callee.IsObject() || !Callee.Obj->Function) ThrowError(m_pTypeErrorCtor, QStringLiteral("not a function object"));
  // Refuses the call while the stack is full, before RunCall is entered.
  if (m_Top >= m_StackSize) StackOverflow();
  RunCall(Callee.Obj, pThis, ArgCount);
}

// The arguments are the top ArgCount values of the stack, the last one on top.
void ESContext::ConstructValue(const ESValue& Ctor, I32 ArgCount) {
  if (!Ctor.IsObject() || !Ctor.Obj->Construct)
    ThrowError(m_pTypeErrorCtor, QStringLiteral("new must be given a constructor object"));
  // With m_Top 5 and ArgCount 2 the arguments start at slot 3. If the stack holds fewer values
  // than asked for, First is held at 0 and the smaller count is passed on.
  const I32 First = m_Top - ArgCount < 0 ? 0 : m_Top - ArgCount;
  ESObject* o = Construct(Ctor.Obj, m_Top - First, &m_Stack[static_cast<size_t>(First)]);
  // The arguments leave the stack after Construct has returned, as it was given a pointer into
  // that area.
  m_Top = First;
  m_Acc = ESValue::FromObject(o);
}

// Turns a compiled function template into a function object, left in m_Acc. OP_CLOSURE pushes the
// old accumulator beforehand.
void ESContext::MakeClosure(I32 Template) {
  if (Template < 0 || Template >= static_cast<I32>(m_Templates.size()))
    throw ESFatalError{QStringLiteral("compiler error: bad function template")};
  // The closure receives its own clone, so the template stays as it was for later closures.
  ESCode* c = ESCode::Clone(m_Templates[static_cast<size_t>(Template)].get());
  ESObject* f = NewObject(m_pFunctionProto, m_pFunctionClass.get());
  ESFunction* r = new ESFunction;
  r->Params = c->Params;
  r->Locals = c->Locals;
  r->Code = c;
  // Captures the scope chain in force now; names that are not local to the function are found
  // through it later.
  r->Scope = m_pScope;
  // One record fills both roles, so a script function can be called as well as used with new. Code
  // that releases these pointers has to remember that they are equal.
  f->Function = f->Construct = r;
  f->Cls->Put(this, f, ES_WellKnown(ESA_LENGTH), ESValue::Number(c->Params));
  // A fresh object becomes the function's prototype property and points back through constructor,
  // so the two refer to each other.
  ESObject* p = NewObject(m_pObjectProto, m_pObjectClass.get());
  f->Cls->Put(this, f, ES_WellKnown(ESA_PROTOTYPE), ESValue::FromObject(p));
  p->Cls->Put(this, p, ES_WellKnown(ESA_CONSTRUCTOR), ESValue::FromObject(f));
  m_Acc = ESValue::FromObject(f);
}

// An object's own property through the hints: names are unique within an
// object's vector and entries are only appended or cleared, so a slot that
// still holds the name is the property FindOwn would find.
ESProperty* ESContext::FindOwnHinted(ESObject* pObj, const ESAtom* pName) {
  // The shifts drop low address bits that carry little information; the low eight bits of the mix
  // then choose one of 256 hints.
  const uintptr_t Key = (reinterpret_cast<uintptr_t>(pObj) >> 4) ^ (reinterpret_cast<uintptr_t>(pName) >> 3);
  PropertyHint& h = m_Hints[Key & 255];
  ESProperties& Props = pObj->Props;
  // A hint may be stale or belong to another pair with the same key, so object, name, slot bound
  // and the name now in the slot are all compared before it is used. The returned pointer is good
  // until the property vector changes.
  if (h.Obj == pObj && h.Name == pName && h.Slot < Props.size() && Props[h.Slot].Name == pName) return &Props[h.Slot];
  ESProperty* p = pObj->FindOwn(pName);
  // A miss overwrites the hint that was there. An absent name is not remembered, so looking it up
  // searches again.
  if (p) h = PropertyHint{pObj, pName, static_cast<size_t>(p - Props.data())};
  return p;
}

//
// for-in
//

void ESContext::Enumerate(ESValue& v) {
  // Replaces v with an iterator object that Next reads: entry 0 is the position, entry 1 the
  // count, and name i sits in entry i + 2 under the index i. For names a and b the entries are 0,
  // 2, "a", "b".
  ToObject(v);
  // The names of an object are unique, so its own names are taken as they stand;
  // a name of a prototype is left out when an object before it in the chain has
  // it as an enumerable own name. Objects of millions of names are listed a step
  // at a time between checks; stopped, the list is left empty.
  constexpr size_t CHECK_EVERY = 8192;
  // Room for every name at once: growing a list of millions copies it in one go.
  size_t Most = 0;
  // An upper bound, as hidden, shadowed and cleared entries are counted too.
  for (ESObject* o = v.Obj; o; o = o->Proto) Most += o->Props.size() + o->Elems.size();
  std::vector<ESAtom*> Names;
  Names.reserve(Most);
  // One own name in insertion order; false once the script was stopped.
  const auto Take = [&](ESObject* o, ESAtom* pName) {
    bool Shadowed = false;
    // Looks through the objects before o in the chain. For v.Obj itself the loop does not run, so
    // its own names cost no search.
    for (ESObject* Before = v.Obj; Before != o && !Shadowed; Before = Before->Proto)
      Shadowed = Before->HasOwnEnumerable(pName);
    if (!Shadowed) {
      Names.push_back(pName);
      // Asked once per 8192 names taken, since asking for each name would be slow.
      if (Names.size() % CHECK_EVERY == 0 && !NativeContinueNow()) Names.clear();
    }
    return !m_Stopped;
  };
  for (ESObject* o = v.Obj; o; o = o->Proto) {
    // The elements held by index come right after the first entry.
    for (size_t i = 0; i < o->Props.size(); i++) {
      const ESProperty& p = o->Props[i];
      // An entry without a name is a cleared property. Take returning false means the script was
      // stopped, which ends the list.
      if (p.Name && !(p.Attrs & ESP_DONTENUM) && !Take(o, p.Name)) break;
      // Just the round for entry 0 goes on to the elements below, and it does so even when that
      // entry itself is cleared or hidden.
      if (i > 0 || o->Elems.empty()) continue;
      for (size_t k = 0; k < o->Elems.size(); k++) {
        // A hole has no value and so no name to list.
        if (o->Elems[k].Type != ES_HOLE && !Take(o, ES_AtomForIndex(static_cast<I64>(k)))) break;
      }
      if (m_Stopped) break;
    }
    if (m_Stopped) break;
  }
  // "index" and "length" come first, so that NEXT finds them at once.
  ESObject* it = NewObject(m_pObjectProto, m_pObjectClass.get());
  it->Props.reserve(Names.size() + 2);
  it->Props.push_back(ESProperty{ES_WellKnown(ESA_INDEX), 0, ESValue::Number(0)});
  it->Props.push_back(ESProperty{ES_WellKnown(ESA_LENGTH), 0, ESValue::Number(static_cast<double>(Names.size()))});
  for (size_t i = 0; i < Names.size(); i++) {
    if (i % CHECK_EVERY == 0 && i > 0 && !NativeContinueNow()) {
      // A count of 0 makes Next finish at its first call, whatever names were already added.
      it->Props[1].Value = ESValue::Number(0);
      break;
    }
    it->Props.push_back(ESProperty{ES_AtomForIndex(static_cast<I64>(i)), 0, ESValue::FromAtom(Names[i])});
  }
  v = ESValue::FromObject(it);
}

// Expects the iterator in m_Acc. While names remain, the next one replaces it there and the result
// is true; at the end the value below is popped into m_Acc and the result is false.
bool ESContext::Next() {
  if (!m_Acc.IsObject()) throw ESFatalError{QStringLiteral("tos isn't a property object")};
  ESObject* it = m_Acc.Obj;
  // The iterator as ENUM made it: read its entries in place.
  ESProperties& p = it->Props;
  // The direct path holds only while the iterator still has the shape Enumerate gave it. If
  // anything here differs, the ordinary Get and Put below do the same work.
  if (p.size() >= 2 && p[0].Name == ES_WellKnown(ESA_INDEX) && p[1].Name == ES_WellKnown(ESA_LENGTH) &&
      p[0].Attrs == 0 && p[0].Value.Type == ES_NUMBER && p[1].Value.Type == ES_NUMBER && it->Cls == m_pObjectClass.get()) {
    const double i = p[0].Value.Num;
    // Written as a negation so that a NaN also ends the loop.
    if (!(p[1].Value.Num > i)) {
      Pop(m_Acc);
      return false;
    }
    const size_t At = static_cast<size_t>(i) + 2;
    // The slot must still carry the index name that belongs to this position; otherwise the lookup
    // by name takes over.
    if (i >= 0 && i < 2147483647.0 && i == std::floor(i) && At < p.size() && p[At].Name == ES_FindIndexAtom(static_cast<U32>(i))) {
      p[0].Value.Num = i + 1;
      m_Acc = p[At].Value;
      return true;
    }
  }
  // Same steps through the class interface: read both, store the advanced position, then fetch the
  // name.
  ESValue Index, Length;
  it->Cls->Get(Index, this, it, ES_WellKnown(ESA_INDEX));
  it->Cls->Get(Length, this, it, ES_WellKnown(ESA_LENGTH));
  const double i = NumberOf(Index);
  if (NumberOf(Length) > i) {
    it->Cls->Put(this, it, ES_WellKnown(ESA_INDEX), ESValue::Number(i + 1));
    ESValue Name;
    it->Cls->Get(Name, this, it, ES_AtomForIndex(static_cast<I64>(i)));
    m_Acc = Name;
    return true;
  }
  Pop(m_Acc);
  return false;
}

//
// Property and name increments, compound assignment to properties
//

void ESContext::CompoundProperty(U8 Op) {
  ESValue Obj;
  Pop(m_Side);
  Obj = m_Side;
  ToObject(Obj);
  ESAtom* Key = ToAtom(m_Acc);
  ESValue v;
  Obj.Obj->Cls->Get(v, this, Obj.Obj, Key);
  ESValue Right;
  if (m_Top > 0) m_Top--;
  Right = m_Stack[static_cast<size_t>(m_Top)];
  // A compound opcode must be numbered one above its plain operator, as OP_ADDX above OP_ADD,
  // because the operator is found by subtracting 1.
  Binary(static_cast<U8>(Op - 1), v, Right, m_Acc);
  // The result stays in m_Acc as the value of the assignment expression.
  Obj.Obj->Cls->Put(this, Obj.Obj, Key, m_Acc);
}

// The name comes in m_Acc and the result replaces it.
void ESContext::IncDecName(U8 Op) {
  ESAtom* Name = ToAtom(m_Acc);
  ESValue v;
  LookupName(Name, v);
  ToNumber(v);
  const ESValue n = ESValue::Number(v.Num + ((Op == OP_PREINCX || Op == OP_POSTINCX) ? 1 : -1));
  AssignName(Name, n);
  // The postfix forms yield the old value after conversion to a number: a variable holding "5"
  // gives 5, not "5", and is left at 6.
  m_Acc = (Op == OP_PREINCX || Op == OP_PREDECX) ? n : v;
}

// Expects the key in m_Acc and the object on top of the stack, which is taken off. As with names,
// a postfix form yields the converted old value.
void ESContext::IncDecProperty(U8 Op) {
  ESAtom* Key = ToAtom(m_Acc);
  ESValue Obj;
  if (m_Top > 0) m_Top--;
  Obj = m_Stack[static_cast<size_t>(m_Top)];
  ToObject(Obj);
  ESValue v;
  Obj.Obj->Cls->Get(v, this, Obj.Obj, Key);
  ToNumber(v);
  const ESValue n = ESValue::Number(v.Num + ((Op == OP_PREINCP || Op == OP_POSTINCP) ? 1 : -1));
  Obj.Obj->Cls->Put(this, Obj.Obj, Key, n);
  m_Acc = (Op == OP_PREINCP || Op == OP_PREDECP) ? n : v;
}

//
// The dispatch loop
//

void ESContext::Run(ESCode* pCode) {
  if (m_Stopped) return;
  const ES_RUN_DEPTH_GUARD Running;
  // These pointers are cached for the whole run, so the stack and the code's vectors must not be
  // reallocated while a frame is active.
  ESValue* const Stack = m_Stack.get();
  const U8* const Code = pCode->Code.data();
  ESAtom* const* const Atoms = pCode->Atoms.data();
  const I32* const Lines = pCode->Lines.data();
  const I32 Length = pCode->Length();
  const I32 Size = m_StackSize;
  // The frame's place is copied because nested calls set the members for their own frames.
  // Arguments start at Base and the locals follow them.
  const I32 Base = m_FrameBase;
  const I32 Args = m_ArgCount;
  // The accumulator, the stack top and the check countdown live in locals
  // while the loop runs; they go back to the context (with the current
  // line) before anything that may read them or raise an error, and come
  // back after it.
  ESValue Acc = m_Acc;
  // Points at the first free slot; the topmost value is Sp[-1], with Acc logically above it.
  ESValue* Sp = Stack + m_Top;  // the stack top as a pointer
  ESValue* const StackEnd = Stack + Size;
  I32 Countdown = m_CheckCountdown;
  I32 pc = 0;
// The line is looked up from pc, so pc must still stand on the current instruction here. For that
// reason instructions advance pc after their slow call, not before.
#define ES_SAVE()                                                    \
  do {                                                               \
    m_Acc = Acc;                                                     \
    m_Top = static_cast<I32>(Sp - Stack);                            \
    m_CheckCountdown = Countdown;                                    \
    if (pc < Length) m_Line = static_cast<U32>(Lines[pc]);           \
  } while (0)
// The called code may have changed the stack top and used up part of the countdown, so all three
// locals are read again.
#define ES_LOAD()                                                    \
  do {                                                               \
    Acc = m_Acc;                                                     \
    Sp = Stack + m_Top;                                              \
    Countdown = m_CheckCountdown;                                    \
  } while (0)
// Inside Stmt the accumulator is m_Acc; a change to Acc would be overwritten by the reload. Stmt
// is one macro argument, so a comma outside parentheses in it would split it. If Stmt throws, the
// context already holds the saved state.
#define ES_SLOW(Stmt)                                                \
  do {                                                               \
    ES_SAVE();                                                       \
    Stmt;                                                            \
    ES_LOAD();                                                       \
  } while (0)
  // The continuation check: a countdown, so that a check that reads a clock
  // runs once every CheckInterval instructions. A native step that was told to
  // stop ends the countdown; the check is then not asked again.
#define ES_CHECK()                                                   \
  if (--Countdown <= 0) [[unlikely]] {                               \
    Countdown = m_CheckInterval;                                     \
    ES_SAVE();                                                       \
    if (m_Stopped || !CheckContinue()) {                             \
      StopHere();                                                    \
      return;                                                        \
    }                                                                \
  }
// Acc keeps its value, so OP_DUP needs nothing more than this. StackOverflow must leave by raising
// an error, since the write follows directly.
#define ES_PUSH()                                                    \
  do {                                                               \
    if (Sp >= StackEnd) [[unlikely]] {                               \
      ES_SAVE();                                                     \
      StackOverflow();                                               \
    }                                                                \
    *Sp++ = Acc;                                                     \
  } while (0)
// On an empty stack the pointer stays where it is and slot 0 is read, so the stack top cannot drop
// below the start.
#define ES_POPTO(v)                                                  \
  do {                                                               \
    if (Sp > Stack) Sp--;                                            \
    (v) = *Sp;                                                       \
  } while (0)
#define ES_POP() ES_POPTO(Acc)
// Used after instructions that may have run other code. A stopped script ends this run as well, so
// the outer runs unwind one by one without an exception.
#define ES_STOPPED()                                                 \
  if (m_Stopped) {                                                   \
    ES_SAVE();                                                       \
    return;                                                          \
  }
#define OPND(p) Operand(Code + (p))

  // Checks once on entry, so that calls of very short functions also count towards the interval.
  ES_CHECK();
  const I32 LocalBase = Base + Args;
  ESClass* const PlainClass = m_pObjectClass.get();
  ESClass* const ArrayClass = m_pArrayClass.get();
  // One unsigned comparison rejects negative and too large indexes alike. A bad index yields
  // m_Scratch, reset to undefined, so a read gives undefined and a write is lost.
  auto Slot = [this, Stack, Size](I32 i) -> ESValue& {
    if (static_cast<U32>(i) >= static_cast<U32>(Size)) [[unlikely]]
      return m_Scratch = ESValue();
    return Stack[i];
  };
  // Reaches variables that live in the scope's object instead of on the stack. Arguments come
  // first in its property list and locals after them, hence the Args + i in the callers.
  auto ActEntry = [this](I32 i) -> ESValue& {
    if (m_pScope && m_pScope->Value.IsObject()) {
      ESProperties& p = m_pScope->Value.Obj->Props;
      if (i >= 0 && static_cast<size_t>(i) < p.size()) return p[static_cast<size_t>(i)].Value;
    }
    return m_Scratch = ESValue();
  };
  // Globals are addressed by their position in the global object's property list. The reference is
  // good only until that list grows, so it must not be held across a call that can run script
  // code.
  auto GlobalEntry = [this](I32 i) -> ESValue& {
    ESProperties& p = m_pGlobal->Props;
    if (static_cast<size_t>(i) < p.size()) return p[static_cast<size_t>(i)].Value;
    return m_Scratch = ESValue();
  };
  // Label addresses are the same for each run, so the table is filled on the first one and shared
  // afterwards.
  static const void* Table[256];
  static bool TableReady = false;
  if (!TableReady) {
    // Bytes with no instruction go to L_default, which reports them, so the jump through the table
    // is defined for all 256 values.
    for (const void*& t : Table) t = &&L_default;
    Table[OP_NUM] = &&L_NUM;
    Table[OP_NUM_0] = &&L_NUM_0;
    // Opcodes that share a label tell themselves apart by Op, here through its distance from
    // OP_NUM_0.
    Table[OP_NUM_1] = &&L_NUM_0;
    Table[OP_NUM_2] = &&L_NUM_0;
    Table[OP_NUM_3] = &&L_NUM_0;
    Table[OP_NUM_4] = &&L_NUM_0;
    Table[OP_NUM_M1] = &&L_NUM_M1;
    Table[OP_NULL] = &&L_NULL;
    Table[OP_TRUE] = &&L_TRUE;
    Table[OP_FALSE] = &&L_FALSE;
    Table[OP_UNDEFINED] = &&L_UNDEFINED;
    Table[OP_THIS] = &&L_THIS;
    Table[OP_STR] = &&L_STR;
    Table[OP_NEW] = &&L_NEW;
    Table[OP_NEWA] = &&L_NEWA;
    Table[OP_DROP] = &&L_DROP;
    Table[OP_DUP] = &&L_DUP;
    Table[OP_VOID] = &&L_VOID;
    Table[OP_TYPEOF] = &&L_TYPEOF;
    Table[OP_ENUM] = &&L_ENUM;
    Table[OP_NEXT] = &&L_NEXT;
    Table[OP_CLOSURE] = &&L_CLOSURE;
    Table[OP_MKARRAY] = &&L_MKARRAY;
    Table[OP_NEWOBJ] = &&L_NEWOBJ;
    Table[OP_WITH] = &&L_WITH;
    Table[OP_ENDWITH] = &&L_ENDWITH;
    Table[OP_INITF] = &&L_INITF;
    Table[OP_CALLW] = &&L_CALLW;
    Table[OP_CALLF] = &&L_CALLF;
    Table[OP_CALLG] = &&L_CALLG;
    // The five direct calls differ just in where the function value is found.
    Table[OP_CALLA] = &&L_CALLG;
    Table[OP_CALLAM] = &&L_CALLG;
    Table[OP_CALLL] = &&L_CALLG;
    Table[OP_CALLLM] = &&L_CALLG;
    Table[OP_CALLX] = &&L_CALLX;
    Table[OP_CALLV] = &&L_CALLV;
    Table[OP_GETW] = &&L_GETW;
    Table[OP_GETF] = &&L_GETF;
    Table[OP_GETG] = &&L_GETG;
    Table[OP_GETA] = &&L_GETA;
    Table[OP_GETL] = &&L_GETL;
    Table[OP_GETAM] = &&L_GETAM;
    Table[OP_GETLM] = &&L_GETLM;
    Table[OP_GETX] = &&L_GETX;
    Table[OP_PUTW] = &&L_PUTW;
    Table[OP_PUTF] = &&L_PUTF;
    Table[OP_PUTG] = &&L_PUTG;
    Table[OP_PUTA] = &&L_PUTA;
    Table[OP_PUTL] = &&L_PUTL;
    Table[OP_PUTAM] = &&L_PUTAM;
    Table[OP_PUTLM] = &&L_PUTLM;
    Table[OP_PUTX] = &&L_PUTX;
    Table[OP_ADD] = &&L_ADD;
    Table[OP_SUB] = &&L_SUB;
    Table[OP_MUL] = &&L_MUL;
    Table[OP_DIV] = &&L_DIV;
    Table[OP_MOD] = &&L_DIV;
    Table[OP_BITAND] = &&L_DIV;
    Table[OP_BITOR] = &&L_DIV;
    Table[OP_BITXOR] = &&L_DIV;
    Table[OP_SHL] = &&L_DIV;
    Table[OP_SHR] = &&L_DIV;
    Table[OP_USHR] = &&L_DIV;
    Table[OP_ADDX] = &&L_ADDX;
    Table[OP_SUBX] = &&L_ADDX;
    Table[OP_MULX] = &&L_ADDX;
    Table[OP_DIVX] = &&L_ADDX;
    Table[OP_MODX] = &&L_ADDX;
    Table[OP_BITANDX] = &&L_ADDX;
    Table[OP_BITORX] = &&L_ADDX;
    Table[OP_BITXORX] = &&L_BITXORX;
    Table[OP_SHLX] = &&L_BITXORX;
    Table[OP_SHRX] = &&L_BITXORX;
    Table[OP_USHRX] = &&L_BITXORX;
    Table[OP_INCG] = &&L_INCG;
    Table[OP_INCA] = &&L_INCA;
    Table[OP_INCL] = &&L_INCL;
    Table[OP_INCM] = &&L_INCM;
    Table[OP_INCLM] = &&L_INCLM;
    Table[OP_DECG] = &&L_DECG;
    Table[OP_DECA] = &&L_DECA;
    Table[OP_DECL] = &&L_DECL;
    Table[OP_DECAM] = &&L_DECAM;
    Table[OP_DECLM] = &&L_DECLM;
    Table[OP_PREINCX] = &&L_PREINCX;
    Table[OP_POSTINCX] = &&L_PREINCX;
    Table[OP_PREDECX] = &&L_PREINCX;
    Table[OP_POSTDECX] = &&L_PREINCX;
    Table[OP_PREINCP] = &&L_PREINCP;
    Table[OP_POSTINCP] = &&L_PREINCP;
    Table[OP_PREDECP] = &&L_PREINCP;
    Table[OP_POSTDECP] = &&L_PREINCP;
    Table[OP_DELETEW] = &&L_DELETEW;
    Table[OP_DELETEX] = &&L_DELETEX;
    Table[OP_LT] = &&L_LT;
    Table[OP_LE] = &&L_LT;
    Table[OP_EQ] = &&L_EQ;
    Table[OP_NE] = &&L_NE;
    Table[OP_IDENTITY] = &&L_IDENTITY;
    Table[OP_NIDENTITY] = &&L_NIDENTITY;
    Table[OP_LOGNOT] = &&L_LOGNOT;
    Table[OP_BITNOT] = &&L_BITNOT;
    Table[OP_POS] = &&L_POS;
    Table[OP_NEG] = &&L_NEG;
    Table[OP_LOGAND] = &&L_LOGAND;
    Table[OP_LOGOR] = &&L_LOGOR;
    Table[OP_J] = &&L_J;
    Table[OP_JT] = &&L_JT;
    // OP_JF uses the code of OP_JT with the test turned round.
    Table[OP_JF] = &&L_JT;
    Table[OP_JT_DROP] = &&L_JT_DROP;
    Table[OP_JLT] = &&L_JLT;
    Table[OP_RET] = &&L_RET;
    Table[OP_RETU] = &&L_RETU;
    Table[OP_THROW] = &&L_THROW;
    TableReady = true;
  }
  // Scratch for operands taken off the stack, shared by the instructions; each one sets it before
  // use.
  ESValue Left;
  bool Unordered = false;
  U8 Op = 0;
  // Threaded dispatch: every instruction jumps straight to the next one's
  // code, after the continuation check.
#define ES_NEXT()                                                    \
  do {                                                               \
    ES_CHECK();                                                      \
    Op = Code[pc];                                                   \
    goto *Table[Op];                                                 \
  } while (0)
  // Adds d to a slot; false when the slot holds no number (the slow path).
  auto Step = [](ESValue& v, double d) {
    if (v.Type != ES_NUMBER) return false;
    v.Num += d;
    return true;
  };
// Where can be evaluated three times and must have no side effects. The conversion works on the
// copy t_, so an exception leaves the variable as it was.
#define ES_STEP(Where, d)                                            \
  do {                                                               \
    if (!Step((Where), d)) {                                         \
      ESValue t_ = (Where);                                          \
      ES_SLOW(ToNumber(t_));                                         \
      t_.Num += (d);                                                 \
      (Where) = t_; /* found again: a conversion may move entries */ \
    }                                                                \
  } while (0)
  // Every block the compiler makes ends with RET or RETU, and every jump
  // stays inside the block, so the loop needs no bounds check.
  if (Length == 0 || (Code[Length - 1] != OP_RET && Code[Length - 1] != OP_RETU)) {
    // Saved first so that the error carries a line.
    ES_SAVE();
    throw ESFatalError{QStringLiteral("compiler error: code block without return")};
  }
  // The first instruction is entered without ES_CHECK, as the check on entry has just been made.
  Op = Code[pc];
  goto *Table[Op];
  for (;;) {
    // The case labels name the opcodes, but control normally arrives through the L_ labels. A new
    // instruction needs both, plus its table entry.
    switch (Op) {
      // An instruction with one operand is three bytes long: the opcode and a two-byte index, here
      // into Numbers. At pc 10 the index is read from 11 and 12 and the next instruction is at 13.
      case OP_NUM: L_NUM: ES_PUSH(); Acc = ESValue::Number(pCode->Numbers[static_cast<size_t>(OPND(pc + 1))]); pc += 3; ES_NEXT();
      case OP_NUM_0: case OP_NUM_1: case OP_NUM_2: case OP_NUM_3: case OP_NUM_4: L_NUM_0:
        // The consecutive opcodes carry the number themselves: OP_NUM_3 - OP_NUM_0 is 3. The break
        // leads to the ES_NEXT after the switch.
        ES_PUSH(); Acc = ESValue::Number(Op - OP_NUM_0); pc++; break;
      case OP_NUM_M1: L_NUM_M1: ES_PUSH(); Acc = ESValue::Number(-1); pc++; ES_NEXT();
      case OP_NULL: L_NULL: ES_PUSH(); Acc = ESValue::Null(); pc++; ES_NEXT();
      case OP_TRUE: L_TRUE: ES_PUSH(); Acc = ESValue::Boolean(true); pc++; ES_NEXT();
      case OP_FALSE: L_FALSE: ES_PUSH(); Acc = ESValue::Boolean(false); pc++; ES_NEXT();
      case OP_UNDEFINED: L_UNDEFINED: ES_PUSH(); Acc = ESValue(); pc++; ES_NEXT();
      case OP_THIS: L_THIS: ES_PUSH(); Acc = ESValue::FromObject(m_pThis); pc++; ES_NEXT();
      case OP_STR: L_STR: ES_PUSH(); Acc = ESValue::FromAtom(Atoms[OPND(pc + 1)]); pc += 3; ES_NEXT();
      // The constructor is in the accumulator and the new object takes its place; nothing is
      // pushed.
      case OP_NEW: L_NEW: ES_SLOW(ConstructValue(m_Acc, 0)); pc++; ES_STOPPED(); ES_NEXT();
      case OP_NEWA: L_NEWA: ES_SLOW(ConstructValue(m_Acc, OPND(pc + 1))); pc += 3; ES_STOPPED(); ES_NEXT();
      case OP_DROP: L_DROP: ES_POP(); pc++; ES_NEXT();
      case OP_DUP: L_DUP: ES_PUSH(); pc++; ES_NEXT();
      case OP_VOID: L_VOID: Acc = ESValue(); pc++; ES_NEXT();
      case OP_TYPEOF: L_TYPEOF: {
        int t = 0;
        switch (Acc.Type) {
          case ES_UNDEFINED: t = 0; break;
          case ES_NULL: t = 1; break;
          case ES_BOOLEAN: t = 2; break;
          case ES_NUMBER: t = 3; break;
          case ES_STRING: case ES_ATOM: t = 4; break;
          // An object with a Function record reports "function", others "object".
          default: t = Acc.Obj->Function ? 5 : 1; break;
        }
        Acc = ESValue::FromAtom(TypeAtom(t));
        pc++;
        ES_NEXT();
      }
      case OP_ENUM: L_ENUM: ES_SLOW(Enumerate(m_Acc)); pc++; ES_STOPPED(); ES_NEXT();
      case OP_NEXT: L_NEXT: {
        bool Jump = false;
        ES_SLOW(Jump = Next());
        // A delivered name jumps to the operand's address, the loop body; at the end of the list
        // execution goes on behind the instruction.
        pc = Jump ? OPND(pc + 1) : pc + 3;
        ES_NEXT();
      }
      case OP_CLOSURE: L_CLOSURE: ES_PUSH(); ES_SLOW(MakeClosure(OPND(pc + 1))); pc += 3; ES_NEXT();
      case OP_MKARRAY: L_MKARRAY: {
        const I32 n = OPND(pc + 1);
        // Puts the last element on the stack next to the others, so that the top n slots are the
        // whole array. For n = 0 this just keeps the old accumulator, and the array is empty.
        ES_PUSH();
        ES_SLOW({
          const I32 First = m_Top - n < 0 ? 0 : m_Top - n;
          ESObject* a = NewArray(m_Top - First, &Stack[First]);
          m_Top = First;
          m_Acc = ESValue::FromObject(a);
        });
        pc += 3;
        ES_NEXT();
      }
      case OP_NEWOBJ: L_NEWOBJ: ES_PUSH(); Acc = ESValue::FromObject(NewObject(m_pObjectProto, m_pObjectClass.get())); pc++; ES_NEXT();
      case OP_WITH: L_WITH: {
        ESValue o = Acc;
        if (!o.IsObject()) ES_SLOW(ToObject(o));
        // Adds a link to the scope chain: its Proto is the previous scope and its Value the
        // object. OP_ENDWITH undoes it by stepping back to Proto.
        m_pScope = NewObjectWithValue(m_pScope, nullptr, o);
        ES_POP();
        pc++;
        ES_NEXT();
      }
      case OP_ENDWITH: L_ENDWITH: if (m_pScope) m_pScope = m_pScope->Proto; pc++; ES_NEXT();
      case OP_INITF: L_INITF:
        ES_POPTO(Left);
        if (Left.IsObject()) ES_SLOW(Left.Obj->Cls->Put(this, Left.Obj, Atoms[OPND(pc + 1)], m_Acc));
        // The object goes back into the accumulator, ready for the next field of the same literal.
        Acc = Left;
        pc += 3;
        ES_NEXT();
      case OP_CALLW: L_CALLW:
        // Moves the last argument onto the stack, where the others already are. The operands are
        // the name at pc + 1 and the argument count at pc + 3, five bytes in total.
        ES_PUSH();
        ES_SLOW({
          ESValue f;
          ESObject* pHolder = LookupName(Atoms[OPND(pc + 1)], f);
          m_Acc = f;
          CallValue(f, pHolder, OPND(pc + 3));
        });
        pc += 5;
        ES_STOPPED();
        ES_NEXT();
      case OP_CALLF: L_CALLF:
        // The accumulator holds the object, not an argument, so nothing is pushed first.
        ES_SLOW({
          ESValue o = m_Acc;
          ToObject(o);
          ESValue f;
          o.Obj->Cls->Get(f, this, o.Obj, Atoms[OPND(pc + 1)]);
          m_Acc = o;
          CallValue(f, o.Obj, OPND(pc + 3));
        });
        pc += 5;
        ES_STOPPED();
        ES_NEXT();
      case OP_CALLG: case OP_CALLA: case OP_CALLAM: case OP_CALLL: case OP_CALLLM: L_CALLG: {
        ES_PUSH();
        const I32 i = OPND(pc + 1);
        // Copied by value, since the entry it comes from may move while the call runs.
        const ESValue f = Op == OP_CALLG ? GlobalEntry(i)
                        : Op == OP_CALLA ? Slot(Base + i)
                        : Op == OP_CALLAM ? ActEntry(i)
                        : Op == OP_CALLL ? Slot(LocalBase + i)
                        : ActEntry(Args + i);
        Acc = ESValue::FromObject(m_pGlobal);
        ES_SLOW(CallValue(f, m_pGlobal, OPND(pc + 3)));
        pc += 5;
        ES_STOPPED();
        ES_NEXT();
      }
      case OP_CALLX: L_CALLX:
        // The key is in the accumulator, the object below it and the arguments below that. Popping
        // the object first leaves the arguments on top for the call.
        ES_SLOW({
          ESAtom* Key = ToAtom(m_Acc);
          ESValue o;
          Pop(o);
          ToObject(o);
          ESValue f;
          o.Obj->Cls->Get(f, this, o.Obj, Key);
          m_Acc = o;
          CallValue(f, o.Obj, OPND(pc + 1));
        });
        pc += 3;
        ES_STOPPED();
        ES_NEXT();
      case OP_CALLV: L_CALLV: {
        // The function itself is in the accumulator; it is called with the global object as this.
        const ESValue f = Acc;
        Acc = ESValue::FromObject(m_pGlobal);
        ES_SLOW(CallValue(f, m_pGlobal, OPND(pc + 1)));
        pc += 3;
        ES_STOPPED();
        ES_NEXT();
      }
      case OP_GETW: L_GETW:
        ES_PUSH();
        ES_SLOW(LookupName(Atoms[OPND(pc + 1)], m_Acc));
        pc += 3;
        ES_NEXT();
      case OP_GETF: L_GETF:
        // The short way is limited to the plain object class and to own properties. Names that
        // come from a prototype, and objects of other classes, go through the class's Get.
        if (Acc.Type == ES_OBJECT && Acc.Obj->Cls == PlainClass) {
          if (const ESProperty* p = FindOwnHinted(Acc.Obj, Atoms[OPND(pc + 1)])) {
            Acc = p->Value;
            pc += 3;
            ES_NEXT();
          }
        }
        ES_SLOW({
          ESValue o = m_Acc;
          if (!o.IsObject()) ToObject(o);
          o.Obj->Cls->Get(m_Acc, this, o.Obj, Atoms[OPND(pc + 1)]);
        });
        pc += 3;
        ES_NEXT();
      case OP_GETG: L_GETG: ES_PUSH(); Acc = GlobalEntry(OPND(pc + 1)); pc += 3; ES_NEXT();
      case OP_GETA: L_GETA: ES_PUSH(); Acc = Slot(Base + OPND(pc + 1)); pc += 3; ES_NEXT();
      case OP_GETL: L_GETL: ES_PUSH(); Acc = Slot(LocalBase + OPND(pc + 1)); pc += 3; ES_NEXT();
      case OP_GETAM: L_GETAM: ES_PUSH(); Acc = ActEntry(OPND(pc + 1)); pc += 3; ES_NEXT();
      case OP_GETLM: L_GETLM: ES_PUSH(); Acc = ActEntry(Args + OPND(pc + 1)); pc += 3; ES_NEXT();
      case OP_GETX: L_GETX:
        // The object is on the stack and the key in the accumulator.
        ES_POPTO(Left);
        // An element of an array held by index, named by a number.
        if (Left.Type == ES_OBJECT && Acc.Type == ES_NUMBER && Acc.Num >= 0 && Acc.Num < static_cast<double>(Left.Obj->Elems.size())) {
          const size_t k = static_cast<size_t>(Acc.Num);
          // The cast back rejects fractions: 1.5 becomes 1, which is not equal, and so is looked
          // up by name. A hole also goes that way, since the class's Get decides what it reads as.
          if (static_cast<double>(k) == Acc.Num && Left.Obj->Elems[k].Type != ES_HOLE) {
            Acc = Left.Obj->Elems[k];
            pc++;
            ES_NEXT();
          }
        }
        ES_SLOW({
          if (!Left.IsObject()) ToObject(Left);
          ESAtom* Key = ToAtom(m_Acc);
          Left.Obj->Cls->Get(m_Acc, this, Left.Obj, Key);
        });
        pc++;
        ES_NEXT();
      // Storing uses up the value: the pop brings the next stack entry into the accumulator. The
      // other PUT instructions do the same.
      case OP_PUTW: L_PUTW: ES_SLOW(AssignName(Atoms[OPND(pc + 1)], m_Acc)); ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTF: L_PUTF:
        // The accumulator holds the object and the stack the value to store.
        ES_POPTO(m_Side);
        if (Acc.Type == ES_OBJECT && Acc.Obj->Cls == PlainClass) {
          ESProperty* p = FindOwnHinted(Acc.Obj, Atoms[OPND(pc + 1)]);
          // A read-only or missing property is left to the class's Put, which applies its own
          // rules.
          if (p && !(p->Attrs & ESP_READONLY)) {
            p->Value = m_Side;
            ES_POP();
            pc += 3;
            ES_NEXT();
          }
        }
        ES_SLOW({
          ESValue o = m_Acc;
          if (!o.IsObject()) ToObject(o);
          o.Obj->Cls->Put(this, o.Obj, Atoms[OPND(pc + 1)], m_Side);
        });
        ES_POP();
        pc += 3;
        ES_NEXT();
      case OP_PUTG: L_PUTG: GlobalEntry(OPND(pc + 1)) = Acc; ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTA: L_PUTA: Slot(Base + OPND(pc + 1)) = Acc; ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTL: L_PUTL: Slot(LocalBase + OPND(pc + 1)) = Acc; ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTAM: L_PUTAM: ActEntry(OPND(pc + 1)) = Acc; ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTLM: L_PUTLM: ActEntry(Args + OPND(pc + 1)) = Acc; ES_POP(); pc += 3; ES_NEXT();
      case OP_PUTX: L_PUTX: {
        ESValue o, v;
        // The object lies above the value, so the order of these two pops matters. The key stays
        // in the accumulator.
        ES_POPTO(o);
        ES_POPTO(v);
        // An element of an array by a number: put without making its name.
        if (o.Type == ES_OBJECT && o.Obj->Cls == ArrayClass && Acc.Type == ES_NUMBER && Acc.Num >= 0 &&
            Acc.Num <= static_cast<double>(ES_MAX_ARRAY_INDEX) && Acc.Num == std::floor(Acc.Num)) {
          // The conditions above guarantee a whole number within the array index range, which
          // makes the cast exact.
          ES_SLOW(ES_PutElement(this, o.Obj, static_cast<U32>(m_Acc.Num), nullptr, v));
          ES_POP();
          pc++;
          ES_NEXT();
        }
        ES_SLOW({
          if (!o.IsObject()) ToObject(o);
          o.Obj->Cls->Put(this, o.Obj, ToAtom(m_Acc), v);
        });
        ES_POP();
        pc++;
        ES_NEXT();
      }
      case OP_ADD: L_ADD: {
        if (Sp > Stack && Sp[-1].Type == ES_NUMBER && Acc.Type == ES_NUMBER) {
          // The left operand is the one on the stack. The result is written into Acc, whose type
          // is already number, and the stack entry is dropped.
          Acc.Num = Sp[-1].Num + Acc.Num;
          Sp--;
        } else {
          ES_POPTO(Left);
          ES_SLOW(Add(Left, m_Acc, m_Acc));
        }
        pc++;
        ES_NEXT();
      }
      case OP_SUB: L_SUB: {
        if (Sp > Stack && Sp[-1].Type == ES_NUMBER && Acc.Type == ES_NUMBER) {
          // Order counts here: for 7 - 2 the stack holds 7 and Acc holds 2.
          Acc.Num = Sp[-1].Num - Acc.Num;
          Sp--;
        } else {
          ES_POPTO(Left);
          ES_SLOW(Binary(Op, Left, m_Acc, m_Acc));
        }
        pc++;
        ES_NEXT();
      }
      case OP_MUL: L_MUL: {
        if (Sp > Stack && Sp[-1].Type == ES_NUMBER && Acc.Type == ES_NUMBER) {
          Acc.Num = Sp[-1].Num * Acc.Num;
          Sp--;
        } else {
          ES_POPTO(Left);
          ES_SLOW(Binary(Op, Left, m_Acc, m_Acc));
        }
        pc++;
        ES_NEXT();
      }
      case OP_DIV: case OP_MOD: case OP_BITAND: case OP_BITOR: case OP_BITXOR: case OP_SHL: case OP_SHR: case OP_USHR: L_DIV:
        ES_POPTO(Left);
        // Right is a copy because m_Acc is also the destination.
        ES_SLOW({
          ESValue Right = m_Acc;
          Binary(Op, Left, Right, m_Acc);
        });
        pc++;
        ES_NEXT();
      case OP_ADDX: case OP_SUBX: case OP_MULX: case OP_DIVX: case OP_MODX: case OP_BITANDX: case OP_BITORX: L_ADDX:
      case OP_BITXORX: case OP_SHLX: case OP_SHRX: case OP_USHRX: L_BITXORX:
        ES_SLOW(CompoundProperty(Op));
        pc++;
        ES_NEXT();
      // The INC and DEC instructions change the variable in place and leave both accumulator and
      // stack alone, so they suit increments whose value is not used.
      case OP_INCG: L_INCG: ES_STEP(GlobalEntry(OPND(pc + 1)), 1); pc += 3; ES_NEXT();
      case OP_INCA: L_INCA: ES_STEP(Slot(Base + OPND(pc + 1)), 1); pc += 3; ES_NEXT();
      case OP_INCL: L_INCL: ES_STEP(Slot(LocalBase + OPND(pc + 1)), 1); pc += 3; ES_NEXT();
      case OP_INCM: L_INCM: ES_STEP(ActEntry(OPND(pc + 1)), 1); pc += 3; ES_NEXT();
      case OP_INCLM: L_INCLM: ES_STEP(ActEntry(Args + OPND(pc + 1)), 1); pc += 3; ES_NEXT();
      case OP_DECG: L_DECG: ES_STEP(GlobalEntry(OPND(pc + 1)), -1); pc += 3; ES_NEXT();
      case OP_DECA: L_DECA: ES_STEP(Slot(Base + OPND(pc + 1)), -1); pc += 3; ES_NEXT();
      case OP_DECL: L_DECL: ES_STEP(Slot(LocalBase + OPND(pc + 1)), -1); pc += 3; ES_NEXT();
      case OP_DECAM: L_DECAM: ES_STEP(ActEntry(OPND(pc + 1)), -1); pc += 3; ES_NEXT();
      case OP_DECLM: L_DECLM: ES_STEP(ActEntry(Args + OPND(pc + 1)), -1); pc += 3; ES_NEXT();
      // The opcode is passed along, as IncDecName and IncDecProperty work out direction and prefix
      // or postfix from it.
      case OP_PREINCX: case OP_POSTINCX: case OP_PREDECX: case OP_POSTDECX: L_PREINCX: ES_SLOW(IncDecName(Op)); pc++; ES_NEXT();
      case OP_PREINCP: case OP_POSTINCP: case OP_PREDECP: case OP_POSTDECP: L_PREINCP: ES_SLOW(IncDecProperty(Op)); pc++; ES_NEXT();
      case OP_DELETEW: L_DELETEW:
        ES_PUSH();
        ES_SLOW(m_Acc = ESValue::Boolean(DeleteName(Atoms[OPND(pc + 1)])));
        pc += 3;
        ES_NEXT();
      case OP_DELETEX: L_DELETEX:
        ES_POPTO(Left);
        ES_SLOW({
          ToObject(Left);
          m_Acc = ESValue::Boolean(Left.Obj->DeleteProperty(ToAtom(m_Acc)));
        });
        pc++;
        ES_NEXT();
      case OP_LT: case OP_LE: L_LT:
        ES_POPTO(Left);
        // A NaN on either side is sent to Less, which sets the flag for it.
        if (Left.Type == ES_NUMBER && Acc.Type == ES_NUMBER && !std::isnan(Left.Num) && !std::isnan(Acc.Num))
          Acc = ESValue::Boolean(Op == OP_LE ? Left.Num <= Acc.Num : Left.Num < Acc.Num);
        else
          ES_SLOW(m_Acc = Less(Left, m_Acc, Op == OP_LE, &Unordered));
        pc++;
        ES_NEXT();
      case OP_EQ: L_EQ: ES_POPTO(Left); ES_SLOW(m_Acc = ESValue::Boolean(LooseEquals(Left, m_Acc))); pc++; ES_NEXT();
      case OP_NE: L_NE: ES_POPTO(Left); ES_SLOW(m_Acc = ESValue::Boolean(!LooseEquals(Left, m_Acc))); pc++; ES_NEXT();
      case OP_IDENTITY: L_IDENTITY: ES_POPTO(Left); ES_SLOW(m_Acc = ESValue::Boolean(StrictEquals(Left, m_Acc))); pc++; ES_NEXT();
      case OP_NIDENTITY: L_NIDENTITY: ES_POPTO(Left); ES_SLOW(m_Acc = ESValue::Boolean(!StrictEquals(Left, m_Acc))); pc++; ES_NEXT();
      case OP_LOGNOT: L_LOGNOT: ES_SLOW(m_Acc = ESValue::Boolean(!m_Acc.ToBoolean())); pc++; ES_NEXT();
      // The complement is taken on the unsigned pattern and read as signed: ~5 is -6.
      case OP_BITNOT: L_BITNOT: ES_SLOW(m_Acc = ESValue::Number(static_cast<I32>(~ToUint32(m_Acc)))); pc++; ES_NEXT();
      case OP_POS: L_POS: if (Acc.Type != ES_NUMBER) ES_SLOW(ToNumber(m_Acc)); pc++; ES_NEXT();
      case OP_NEG: L_NEG: if (Acc.Type != ES_NUMBER) ES_SLOW(ToNumber(m_Acc)); Acc.Num = -Acc.Num; pc++; ES_NEXT();
      case OP_LOGAND: L_LOGAND: {
        bool b = false;
        ES_SLOW(b = m_Acc.ToBoolean());
        // The left value stays in the accumulator as the result when it decides the expression;
        // otherwise it is dropped and the right side is evaluated.
        if (!b) { pc = OPND(pc + 1); } else { ES_POP(); pc += 3; }
        ES_NEXT();
      }
      case OP_LOGOR: L_LOGOR: {
        bool b = false;
        ES_SLOW(b = m_Acc.ToBoolean());
        // Mirror of OP_LOGAND: here a true left value is the one kept.
        if (b) { pc = OPND(pc + 1); } else { ES_POP(); pc += 3; }
        ES_NEXT();
      }
      case OP_J: L_J: pc = OPND(pc + 1); ES_NEXT();
      case OP_JT: case OP_JF: L_JT: {
        bool b = false;
        if (Acc.Type == ES_BOOLEAN || Acc.Type == ES_NUMBER) b = !(Acc.Num == 0);
        else ES_SLOW(b = m_Acc.ToBoolean());
        ES_POP();
        // Jumps when the truth value matches the opcode: true for OP_JT, false for OP_JF. The
        // tested value has been popped in both cases.
        pc = (b == (Op == OP_JT)) ? OPND(pc + 1) : pc + 3;
        ES_NEXT();
      }
      case OP_JT_DROP: L_JT_DROP: {
        bool b = false;
        ES_SLOW(b = m_Acc.ToBoolean());
        if (b) {
          ES_POP();
          // When the jump is taken, the value beneath the condition goes too. Without a jump it
          // remains for the code that follows.
          ES_POP();
          pc = OPND(pc + 1);
        } else {
          ES_POP();
          pc += 3;
        }
        ES_NEXT();
      }
      case OP_JLT: L_JLT: {
        bool Held;
        if (Sp > Stack && Sp[-1].Type == ES_NUMBER && Acc.Type == ES_NUMBER) {
          Held = Sp[-1].Num < Acc.Num;
          Sp--;
        } else {
          ES_POPTO(Left);
          ESValue r;
          ES_SLOW(r = Less(Left, m_Acc, false, &Unordered));
          // An unordered comparison counts as not less, so the jump is not taken.
          Held = !Unordered && r.Type == ES_BOOLEAN && r.Num != 0;
        }
        // Both operands are gone by now; this brings the value below them into the accumulator.
        ES_POP();
        pc = Held ? OPND(pc + 1) : pc + 3;
        ES_NEXT();
      }
      // The return value is whatever the accumulator holds; ES_SAVE hands it to the context.
      case OP_RET: L_RET: ES_SAVE(); return;
      // A return without a value pushes the old accumulator first, so that undefined comes on top
      // of it and does not replace it.
      case OP_RETU: L_RETU: ES_PUSH(); Acc = ESValue(); ES_SAVE(); return;
      // Saved before throwing so that the context knows the line of the throw statement.
      case OP_THROW: L_THROW: ES_SAVE(); throw ESException{Acc};
      default: L_default:
        ES_SAVE();
        // Prints the unknown instruction before the error is raised, to show where the code went
        // wrong.
        ES_ListInstruction(m_pGlobal, pCode, pc);
        std::printf("\n");
        ThrowError(m_pTypeErrorCtor, QStringLiteral("??"));
    }
    // Reached through a break out of the switch, which the small-number case uses; the other
    // instructions dispatch on their own.
    ES_NEXT();
  }
  ES_SAVE();
#undef ES_NEXT
#undef ES_SAVE
#undef ES_LOAD
#undef ES_SLOW
#undef ES_CHECK
#undef ES_PUSH
#undef ES_POP
#undef ES_POPTO
#undef ES_STOPPED
#undef ES_STEP
#undef OPND
}
