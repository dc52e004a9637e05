// The interpreter: one dispatch loop over the opcode byte, with the top of
// the value stack cached in the accumulator.

#include <QSet>

#include <cmath>
#include <cstdio>
#include <limits>

#include "script/engine/ESContext.h"

namespace {

ESAtom* TypeAtom(int Which) {
  static ESAtom* const Names[] = {
      ES_Intern(QStringLiteral("undefined")), ES_Intern(QStringLiteral("object")),
      ES_Intern(QStringLiteral("boolean")),   ES_Intern(QStringLiteral("number")),
      ES_Intern(QStringLiteral("string")),    ES_Intern(QStringLiteral("function")),
  };
  return Names[Which];
}

inline I32 Tag(const ESValue& v) { return v.Type == ES_ATOM ? ES_STRING : v.Type; }

} // namespace

//
// Operators
//

void ESContext::Add(ESValue& Left, ESValue& Right, ESValue& Out) {
  if (Left.Type == ES_NUMBER && Right.Type == ES_NUMBER) {
    Out = ESValue::Number(Left.Num + Right.Num);
    return;
  }
  ToPrimitive(Left, ES_HINT_DEFAULT);
  ToPrimitive(Right, ES_HINT_DEFAULT);
  if (Left.IsString() || Right.IsString()) {
    QString a, b;
    ToString(a, Left);
    ToString(b, Right);
    Out = ESValue::FromAtom(ES_Intern(a + b));
    return;
  }
  Out = ESValue::Number(NumberOf(Left) + NumberOf(Right));
}

void ESContext::Binary(U8 Op, ESValue& Left, ESValue& Right, ESValue& Out) {
  switch (Op) {
    case OP_ADD: Add(Left, Right, Out); return;
    case OP_SUB: Out = ESValue::Number(NumberOf(Left) - NumberOf(Right)); return;
    case OP_MUL: Out = ESValue::Number(NumberOf(Left) * NumberOf(Right)); return;
    case OP_DIV: Out = ESValue::Number(NumberOf(Left) / NumberOf(Right)); return;
    case OP_MOD: {
      const double a = NumberOf(Left);
      Out = ESValue::Number(std::fmod(a, NumberOf(Right)));
      return;
    }
    case OP_BITAND: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) & ToUint32(Right))); return;
    case OP_BITOR: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) | ToUint32(Right))); return;
    case OP_BITXOR: Out = ESValue::Number(static_cast<I32>(ToUint32(Left) ^ ToUint32(Right))); return;
    case OP_SHL: {
      const U32 a = ToUint32(Left);
      Out = ESValue::Number(static_cast<I32>(a << (ToUint32(Right) & 31)));
      return;
    }
    case OP_SHR: {
      const I32 a = static_cast<I32>(ToUint32(Left));
      Out = ESValue::Number(a >> (ToUint32(Right) & 31));
      return;
    }
    case OP_USHR: {
      const U32 a = static_cast<U32>(ToInt32(Left));
      Out = ESValue::Number(a >> (ToUint32(Right) & 31));
      return;
    }
    default: ThrowError(m_pTypeErrorCtor, QStringLiteral("??"));
  }
}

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
  if (Left.IsString() && Right.IsString()) {
    if (OrEqual) return ESValue::Boolean(!(Right.Text() < Left.Text()));
    return ESValue::Boolean(Left.Text() < Right.Text());
  }
  ToNumber(Left);
  ToNumber(Right);
  return Less(Left, Right, OrEqual, pUnordered);
}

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
    case ES_BOOLEAN: return a.Num == b.Num;
    case ES_STRING: return (a.Type == ES_ATOM && b.Type == ES_ATOM) ? a.Atom == b.Atom : a.Text() == b.Text();
    case ES_OBJECT: return a.Obj == b.Obj;
    default: return false;
  }
}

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
  if (!Callee.IsObject() || !Callee.Obj->Function) ThrowError(m_pTypeErrorCtor, QStringLiteral("not a function object"));
  if (m_Top >= m_StackSize) StackOverflow();
  RunCall(Callee.Obj, pThis, ArgCount);
}

void ESContext::ConstructValue(const ESValue& Ctor, I32 ArgCount) {
  if (!Ctor.IsObject() || !Ctor.Obj->Construct)
    ThrowError(m_pTypeErrorCtor, QStringLiteral("new must be given a constructor object"));
  const I32 First = m_Top - ArgCount < 0 ? 0 : m_Top - ArgCount;
  ESObject* o = Construct(Ctor.Obj, m_Top - First, &m_Stack[static_cast<size_t>(First)]);
  m_Top = First;
  m_Acc = ESValue::FromObject(o);
}

void ESContext::MakeClosure(I32 Template) {
  if (Template < 0 || Template >= static_cast<I32>(m_Templates.size()))
    throw ESFatalError{QStringLiteral("compiler error: bad function template")};
  ESCode* c = ESCode::Clone(m_Templates[static_cast<size_t>(Template)].get());
  ESObject* f = NewObject(m_pFunctionProto, m_pFunctionClass.get());
  ESFunction* r = new ESFunction;
  r->Params = c->Params;
  r->Locals = c->Locals;
  r->Code = c;
  r->Scope = m_pScope;
  f->Function = f->Construct = r;
  f->Cls->Put(this, f, ES_WellKnown(ESA_LENGTH), ESValue::Number(c->Params));
  ESObject* p = NewObject(m_pObjectProto, m_pObjectClass.get());
  f->Cls->Put(this, f, ES_WellKnown(ESA_PROTOTYPE), ESValue::FromObject(p));
  p->Cls->Put(this, p, ES_WellKnown(ESA_CONSTRUCTOR), ESValue::FromObject(f));
  m_Acc = ESValue::FromObject(f);
}

//
// for-in
//

void ESContext::Enumerate(ESValue& v) {
  ToObject(v);
  std::vector<ESAtom*> Names;
  QSet<ESAtom*> Seen;
  for (ESObject* o = v.Obj; o; o = o->Proto) {
    for (const ESProperty& p : o->Props) {
      if (!p.Name || (p.Attrs & ESP_DONTENUM)) continue;
      if (Seen.contains(p.Name)) continue;
      Seen.insert(p.Name);
      Names.push_back(p.Name);
    }
  }
  ESObject* it = NewObject(m_pObjectProto, m_pObjectClass.get());
  it->Props.reserve(Names.size() + 2);
  for (size_t i = 0; i < Names.size(); i++)
    it->Props.push_back(ESProperty{ES_AtomForIndex(static_cast<I64>(i)), 0, ESValue::FromAtom(Names[i])});
  it->Props.push_back(ESProperty{ES_WellKnown(ESA_INDEX), 0, ESValue::Number(0)});
  it->Props.push_back(ESProperty{ES_WellKnown(ESA_LENGTH), 0, ESValue::Number(static_cast<double>(Names.size()))});
  v = ESValue::FromObject(it);
}

bool ESContext::Next() {
  if (!m_Acc.IsObject()) throw ESFatalError{QStringLiteral("tos isn't a property object")};
  ESObject* it = m_Acc.Obj;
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
  Binary(static_cast<U8>(Op - 1), v, Right, m_Acc);
  Obj.Obj->Cls->Put(this, Obj.Obj, Key, m_Acc);
}

void ESContext::IncDecName(U8 Op) {
  ESAtom* Name = ToAtom(m_Acc);
  ESValue v;
  LookupName(Name, v);
  ToNumber(v);
  const ESValue n = ESValue::Number(v.Num + ((Op == OP_PREINCX || Op == OP_POSTINCX) ? 1 : -1));
  AssignName(Name, n);
  m_Acc = (Op == OP_PREINCX || Op == OP_PREDECX) ? n : v;
}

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
  // The continuation check: a countdown, so that a check that reads a clock
  // runs once every CheckInterval instructions.
#define ES_CHECK()                                                   \
  if (--m_CheckCountdown <= 0) {                                     \
    m_CheckCountdown = m_CheckInterval;                              \
    if (!CheckContinue()) {                                          \
      m_Stopped = true;                                              \
      return;                                                        \
    }                                                                \
  }
#define ES_PUSH()                                                    \
  do {                                                               \
    if (m_Top >= m_StackSize) StackOverflow();                       \
    Stack[m_Top++] = m_Acc;                                          \
  } while (0)
#define ES_POP()                                                     \
  do {                                                               \
    if (m_Top > 0) m_Top--;                                          \
    m_Acc = Stack[m_Top];                                            \
  } while (0)
#define ES_POPTO(v)                                                  \
  do {                                                               \
    if (m_Top > 0) m_Top--;                                          \
    (v) = Stack[m_Top];                                              \
  } while (0)
#define OPND(p) static_cast<I32>((Code[(p)] << 8) | Code[(p) + 1])

  ES_CHECK();
  ESValue* const Stack = m_Stack.get();
  const U8* const Code = pCode->Code.data();
  const I32* const Lines = pCode->Lines.data();
  const I32 Length = pCode->Length();
  auto Slot = [this, Stack](I32 i) -> ESValue& {
    if (i < 0 || i >= m_StackSize) return m_Scratch = ESValue();
    return Stack[i];
  };
  auto ActEntry = [this](I32 i) -> ESValue& {
    if (m_pScope && m_pScope->Value.IsObject()) {
      std::vector<ESProperty>& p = m_pScope->Value.Obj->Props;
      if (i >= 0 && static_cast<size_t>(i) < p.size()) return p[static_cast<size_t>(i)].Value;
    }
    return m_Scratch = ESValue();
  };
  auto GlobalEntry = [this](I32 i) -> ESValue& {
    std::vector<ESProperty>& p = m_pGlobal->Props;
    if (static_cast<size_t>(i) < p.size()) return p[static_cast<size_t>(i)].Value;
    return m_Scratch = ESValue();
  };
  auto Step = [this](ESValue& v, double d) {
    if (v.Type != ES_NUMBER) ToNumber(v);
    v.Num += d;
  };
  ESValue Left;
  bool Unordered = false;
  I32 pc = 0;
  while (pc < Length) {
    m_Line = static_cast<U32>(Lines[pc]);
    const U8 Op = Code[pc];
    switch (Op) {
      case OP_NUM: ES_PUSH(); m_Acc = ESValue::Number(pCode->Numbers[static_cast<size_t>(OPND(pc + 1))]); pc += 3; break;
      case OP_NUM_0: case OP_NUM_1: case OP_NUM_2: case OP_NUM_3: case OP_NUM_4:
        ES_PUSH(); m_Acc = ESValue::Number(Op - OP_NUM_0); pc++; break;
      case OP_NUM_M1: ES_PUSH(); m_Acc = ESValue::Number(-1); pc++; break;
      case OP_NULL: ES_PUSH(); m_Acc = ESValue::Null(); pc++; break;
      case OP_TRUE: ES_PUSH(); m_Acc = ESValue::Boolean(true); pc++; break;
      case OP_FALSE: ES_PUSH(); m_Acc = ESValue::Boolean(false); pc++; break;
      case OP_UNDEFINED: ES_PUSH(); m_Acc = ESValue(); pc++; break;
      case OP_THIS: ES_PUSH(); m_Acc = ESValue::FromObject(m_pThis); pc++; break;
      case OP_STR: ES_PUSH(); m_Acc = ESValue::FromAtom(ES_AtomByIndex(OPND(pc + 1))); pc += 3; break;
      case OP_NEW: ConstructValue(m_Acc, 0); pc++; if (m_Stopped) return; break;
      case OP_NEWA: ConstructValue(m_Acc, OPND(pc + 1)); pc += 3; if (m_Stopped) return; break;
      case OP_DROP: ES_POP(); pc++; break;
      case OP_DUP: ES_PUSH(); pc++; break;
      case OP_VOID: m_Acc = ESValue(); pc++; break;
      case OP_TYPEOF: {
        int t = 0;
        switch (m_Acc.Type) {
          case ES_UNDEFINED: t = 0; break;
          case ES_NULL: t = 1; break;
          case ES_BOOLEAN: t = 2; break;
          case ES_NUMBER: t = 3; break;
          case ES_STRING: case ES_ATOM: t = 4; break;
          default: t = m_Acc.Obj->Function ? 5 : 1; break;
        }
        m_Acc = ESValue::FromAtom(TypeAtom(t));
        pc++;
        break;
      }
      case OP_ENUM: Enumerate(m_Acc); pc++; break;
      case OP_NEXT: pc = Next() ? OPND(pc + 1) : pc + 3; break;
      case OP_CLOSURE: ES_PUSH(); MakeClosure(OPND(pc + 1)); pc += 3; break;
      case OP_MKARRAY: {
        const I32 n = OPND(pc + 1);
        ES_PUSH();
        const I32 First = m_Top - n < 0 ? 0 : m_Top - n;
        ESObject* a = NewArray(m_Top - First, &Stack[First]);
        m_Top = First;
        m_Acc = ESValue::FromObject(a);
        pc += 3;
        break;
      }
      case OP_NEWOBJ: ES_PUSH(); m_Acc = ESValue::FromObject(NewObject(m_pObjectProto, m_pObjectClass.get())); pc++; break;
      case OP_WITH: {
        ESValue o = m_Acc;
        ToObject(o);
        m_pScope = NewObjectWithValue(m_pScope, nullptr, o);
        ES_POP();
        pc++;
        break;
      }
      case OP_ENDWITH: if (m_pScope) m_pScope = m_pScope->Proto; pc++; break;
      case OP_INITF: {
        ES_POPTO(Left);
        if (Left.IsObject()) Left.Obj->Cls->Put(this, Left.Obj, ES_AtomByIndex(OPND(pc + 1)), m_Acc);
        m_Acc = Left;
        pc += 3;
        break;
      }
      case OP_CALLW: {
        ES_PUSH();
        ESValue f;
        ESObject* pHolder = LookupName(ES_AtomByIndex(OPND(pc + 1)), f);
        m_Acc = f;
        CallValue(f, pHolder, OPND(pc + 3));
        pc += 5;
        if (m_Stopped) return;
        break;
      }
      case OP_CALLF: {
        ESValue o = m_Acc;
        ToObject(o);
        ESValue f;
        o.Obj->Cls->Get(f, this, o.Obj, ES_AtomByIndex(OPND(pc + 1)));
        m_Acc = o;
        CallValue(f, o.Obj, OPND(pc + 3));
        pc += 5;
        if (m_Stopped) return;
        break;
      }
      case OP_CALLG: case OP_CALLA: case OP_CALLAM: case OP_CALLL: case OP_CALLLM: {
        ES_PUSH();
        const I32 i = OPND(pc + 1);
        const ESValue f = Op == OP_CALLG ? GlobalEntry(i)
                        : Op == OP_CALLA ? Slot(m_FrameBase + i)
                        : Op == OP_CALLAM ? ActEntry(i)
                        : Op == OP_CALLL ? Slot(m_FrameBase + m_ArgCount + i)
                        : ActEntry(m_ArgCount + i);
        m_Acc = ESValue::FromObject(m_pGlobal);
        CallValue(f, m_pGlobal, OPND(pc + 3));
        pc += 5;
        if (m_Stopped) return;
        break;
      }
      case OP_CALLX: {
        ESAtom* Key = ToAtom(m_Acc);
        ESValue o;
        ES_POPTO(o);
        ToObject(o);
        ESValue f;
        o.Obj->Cls->Get(f, this, o.Obj, Key);
        m_Acc = o;
        CallValue(f, o.Obj, OPND(pc + 1));
        pc += 3;
        if (m_Stopped) return;
        break;
      }
      case OP_CALLV: {
        const ESValue f = m_Acc;
        m_Acc = ESValue::FromObject(m_pGlobal);
        CallValue(f, m_pGlobal, OPND(pc + 1));
        pc += 3;
        if (m_Stopped) return;
        break;
      }
      case OP_GETW: {
        ES_PUSH();
        ESValue v;
        LookupName(ES_AtomByIndex(OPND(pc + 1)), v);
        m_Acc = v;
        pc += 3;
        break;
      }
      case OP_GETF: {
        ESValue o = m_Acc;
        if (!o.IsObject()) ToObject(o);
        o.Obj->Cls->Get(m_Acc, this, o.Obj, ES_AtomByIndex(OPND(pc + 1)));
        pc += 3;
        break;
      }
      case OP_GETG: ES_PUSH(); m_Acc = GlobalEntry(OPND(pc + 1)); pc += 3; break;
      case OP_GETA: ES_PUSH(); m_Acc = Slot(m_FrameBase + OPND(pc + 1)); pc += 3; break;
      case OP_GETL: ES_PUSH(); m_Acc = Slot(m_FrameBase + m_ArgCount + OPND(pc + 1)); pc += 3; break;
      case OP_GETAM: ES_PUSH(); m_Acc = ActEntry(OPND(pc + 1)); pc += 3; break;
      case OP_GETLM: ES_PUSH(); m_Acc = ActEntry(m_ArgCount + OPND(pc + 1)); pc += 3; break;
      case OP_GETX: {
        ESValue o;
        ES_POPTO(o);
        if (!o.IsObject()) ToObject(o);
        ESAtom* Key = ToAtom(m_Acc);
        o.Obj->Cls->Get(m_Acc, this, o.Obj, Key);
        pc++;
        break;
      }
      case OP_PUTW: AssignName(ES_AtomByIndex(OPND(pc + 1)), m_Acc); ES_POP(); pc += 3; break;
      case OP_PUTF: {
        ES_POPTO(m_Side);
        ESValue o = m_Acc;
        if (!o.IsObject()) ToObject(o);
        o.Obj->Cls->Put(this, o.Obj, ES_AtomByIndex(OPND(pc + 1)), m_Side);
        ES_POP();
        pc += 3;
        break;
      }
      case OP_PUTG: GlobalEntry(OPND(pc + 1)) = m_Acc; ES_POP(); pc += 3; break;
      case OP_PUTA: Slot(m_FrameBase + OPND(pc + 1)) = m_Acc; ES_POP(); pc += 3; break;
      case OP_PUTL: Slot(m_FrameBase + m_ArgCount + OPND(pc + 1)) = m_Acc; ES_POP(); pc += 3; break;
      case OP_PUTAM: ActEntry(OPND(pc + 1)) = m_Acc; ES_POP(); pc += 3; break;
      case OP_PUTLM: ActEntry(m_ArgCount + OPND(pc + 1)) = m_Acc; ES_POP(); pc += 3; break;
      case OP_PUTX: {
        ESValue o, v;
        ES_POPTO(o);
        ES_POPTO(v);
        if (!o.IsObject()) ToObject(o);
        o.Obj->Cls->Put(this, o.Obj, ToAtom(m_Acc), v);
        ES_POP();
        pc++;
        break;
      }
      case OP_ADD:
        ES_POPTO(Left);
        if (Left.Type == ES_NUMBER && m_Acc.Type == ES_NUMBER) m_Acc.Num = Left.Num + m_Acc.Num;
        else Add(Left, m_Acc, m_Acc);
        pc++;
        break;
      case OP_SUB:
        ES_POPTO(Left);
        if (Left.Type == ES_NUMBER && m_Acc.Type == ES_NUMBER) m_Acc.Num = Left.Num - m_Acc.Num;
        else Binary(Op, Left, m_Acc, m_Acc);
        pc++;
        break;
      case OP_MUL:
        ES_POPTO(Left);
        if (Left.Type == ES_NUMBER && m_Acc.Type == ES_NUMBER) m_Acc.Num = Left.Num * m_Acc.Num;
        else Binary(Op, Left, m_Acc, m_Acc);
        pc++;
        break;
      case OP_DIV: case OP_MOD: case OP_BITAND: case OP_BITOR: case OP_BITXOR: case OP_SHL: case OP_SHR: case OP_USHR: {
        ES_POPTO(Left);
        ESValue Right = m_Acc;
        Binary(Op, Left, Right, m_Acc);
        pc++;
        break;
      }
      case OP_ADDX: case OP_SUBX: case OP_MULX: case OP_DIVX: case OP_MODX: case OP_BITANDX: case OP_BITORX:
      case OP_BITXORX: case OP_SHLX: case OP_SHRX: case OP_USHRX:
        CompoundProperty(Op);
        pc++;
        break;
      case OP_INCG: Step(GlobalEntry(OPND(pc + 1)), 1); pc += 3; break;
      case OP_INCA: Step(Slot(m_FrameBase + OPND(pc + 1)), 1); pc += 3; break;
      case OP_INCL: Step(Slot(m_FrameBase + m_ArgCount + OPND(pc + 1)), 1); pc += 3; break;
      case OP_INCM: Step(ActEntry(OPND(pc + 1)), 1); pc += 3; break;
      case OP_INCLM: Step(ActEntry(m_ArgCount + OPND(pc + 1)), 1); pc += 3; break;
      case OP_DECG: Step(GlobalEntry(OPND(pc + 1)), -1); pc += 3; break;
      case OP_DECA: Step(Slot(m_FrameBase + OPND(pc + 1)), -1); pc += 3; break;
      case OP_DECL: Step(Slot(m_FrameBase + m_ArgCount + OPND(pc + 1)), -1); pc += 3; break;
      case OP_DECAM: Step(ActEntry(OPND(pc + 1)), -1); pc += 3; break;
      case OP_DECLM: Step(ActEntry(m_ArgCount + OPND(pc + 1)), -1); pc += 3; break;
      case OP_PREINCX: case OP_POSTINCX: case OP_PREDECX: case OP_POSTDECX: IncDecName(Op); pc++; break;
      case OP_PREINCP: case OP_POSTINCP: case OP_PREDECP: case OP_POSTDECP: IncDecProperty(Op); pc++; break;
      case OP_DELETEW: {
        ES_PUSH();
        m_Acc = ESValue::Boolean(DeleteName(ES_AtomByIndex(OPND(pc + 1))));
        pc += 3;
        break;
      }
      case OP_DELETEX: {
        ESValue o;
        ES_POPTO(o);
        ToObject(o);
        m_Acc = ESValue::Boolean(o.Obj->DeleteProperty(ToAtom(m_Acc)));
        pc++;
        break;
      }
      case OP_LT: case OP_LE:
        ES_POPTO(Left);
        m_Acc = Less(Left, m_Acc, Op == OP_LE, &Unordered);
        pc++;
        break;
      case OP_EQ: ES_POPTO(Left); m_Acc = ESValue::Boolean(LooseEquals(Left, m_Acc)); pc++; break;
      case OP_NE: ES_POPTO(Left); m_Acc = ESValue::Boolean(!LooseEquals(Left, m_Acc)); pc++; break;
      case OP_IDENTITY: ES_POPTO(Left); m_Acc = ESValue::Boolean(StrictEquals(Left, m_Acc)); pc++; break;
      case OP_NIDENTITY: ES_POPTO(Left); m_Acc = ESValue::Boolean(!StrictEquals(Left, m_Acc)); pc++; break;
      case OP_LOGNOT: m_Acc = ESValue::Boolean(!m_Acc.ToBoolean()); pc++; break;
      case OP_BITNOT: m_Acc = ESValue::Number(static_cast<I32>(~ToUint32(m_Acc))); pc++; break;
      case OP_POS: ToNumber(m_Acc); pc++; break;
      case OP_NEG: ToNumber(m_Acc); m_Acc.Num = -m_Acc.Num; pc++; break;
      case OP_LOGAND:
        if (!m_Acc.ToBoolean()) { pc = OPND(pc + 1); } else { ES_POP(); pc += 3; }
        break;
      case OP_LOGOR:
        if (m_Acc.ToBoolean()) { pc = OPND(pc + 1); } else { ES_POP(); pc += 3; }
        break;
      case OP_J: pc = OPND(pc + 1); break;
      case OP_JT: case OP_JF: {
        const bool b = m_Acc.ToBoolean();
        ES_POP();
        pc = (b == (Op == OP_JT)) ? OPND(pc + 1) : pc + 3;
        break;
      }
      case OP_JT_DROP:
        if (m_Acc.ToBoolean()) {
          ES_POP();
          ES_POP();
          pc = OPND(pc + 1);
        } else {
          ES_POP();
          pc += 3;
        }
        break;
      case OP_JLT: {
        ES_POPTO(Left);
        bool Held;
        if (Left.Type == ES_NUMBER && m_Acc.Type == ES_NUMBER) {
          Held = Left.Num < m_Acc.Num;
        } else {
          const ESValue r = Less(Left, m_Acc, false, &Unordered);
          Held = !Unordered && r.Type == ES_BOOLEAN && r.Num != 0;
        }
        ES_POP();
        pc = Held ? OPND(pc + 1) : pc + 3;
        break;
      }
      case OP_RET: return;
      case OP_RETU: ES_PUSH(); m_Acc = ESValue(); return;
      default:
        ES_ListInstruction(m_pGlobal, pCode, pc);
        std::printf("\n");
        ThrowError(m_pTypeErrorCtor, QStringLiteral("??"));
    }
    ES_CHECK();
  }
#undef ES_CHECK
#undef ES_PUSH
#undef ES_POP
#undef ES_POPTO
#undef OPND
}
