/*
 * Keeps one record per opcode byte, with its name, the kind of its first operand and whether an
 * argument count follows; the listing here and the code generator's size errors read it through
 * ES_OpInfo. The block's own methods grow it, copy it, and number the atoms and constants that its
 * operands refer to. The listing goes the other way: it takes a byte, finds the instruction's size
 * from the record, reads the operands and looks up their names in the block's tables or in the
 * global object's properties.
 */
#include "script/engine/ESCode.h"

#include <cstdio>
#include <cstring>

namespace {

// A null name marks a byte that has no record of its own; the listing tests for it before it reads
// operands.
const ES_OPINFO NoOp = {nullptr, ESO_NONE, false};

// The constructor first gives all 256 byte values NoOp and then writes the real records over it,
// so a look-up with a U8 needs no range check. An opcode left out here is listed as a bare
// position and stepped over as one byte.
struct OpTable {
  ES_OPINFO Info[256];
  OpTable() {
    for (ES_OPINFO& i : Info) i = NoOp;
    auto Set = [this](U8 Op, const char* Name, ES_OPERAND_KIND First = ESO_NONE, bool Count = false) {
      Info[Op] = ES_OPINFO{Name, First, Count};
    };
    Set(OP_NUM, "NUM", ESO_CONST);
    Set(OP_NUM_0, "NUM_0"); Set(OP_NUM_1, "NUM_1"); Set(OP_NUM_2, "NUM_2"); Set(OP_NUM_3, "NUM_3");
    Set(OP_NUM_4, "NUM_4"); Set(OP_NUM_M1, "NUM_M1");
    Set(OP_NULL, "NULL"); Set(OP_TRUE, "TRUE"); Set(OP_FALSE, "FALSE"); Set(OP_UNDEFINED, "UNDEFINED");
    Set(OP_THIS, "THIS"); Set(OP_STR, "STR", ESO_ATOM); Set(OP_NEW, "NEW"); Set(OP_NEWA, "NEWA", ESO_COUNT);
    Set(OP_DROP, "DROP"); Set(OP_DUP, "DUP"); Set(OP_VOID, "VOID"); Set(OP_TYPEOF, "TYPEOF"); Set(OP_ENUM, "ENUM");
    Set(OP_NEXT, "NEXT", ESO_TARGET); Set(OP_CLOSURE, "CLOSURE", ESO_TEMPLATE); Set(OP_MKARRAY, "MKARRAY", ESO_COUNT);
    Set(OP_NEWOBJ, "NEWOBJ"); Set(OP_WITH, "WITH"); Set(OP_ENDWITH, "ENDWITH"); Set(OP_INITF, "INITF", ESO_ATOM);
    Set(OP_CALLW, "CALLW", ESO_ATOM, true); Set(OP_CALLF, "CALLF", ESO_ATOM, true);
    Set(OP_CALLG, "CALLG", ESO_GLOBAL, true); Set(OP_CALLA, "CALLA", ESO_PARAM, true);
    Set(OP_CALLAM, "CALLAM", ESO_PARAM, true); Set(OP_CALLL, "CALLL", ESO_LOCAL, true);
    Set(OP_CALLLM, "CALLLM", ESO_LOCAL, true); Set(OP_CALLX, "CALLX", ESO_COUNT);
    Set(OP_GETW, "GETW", ESO_ATOM); Set(OP_GETF, "GETF", ESO_ATOM); Set(OP_GETG, "GETG", ESO_GLOBAL);
    Set(OP_GETA, "GETA", ESO_PARAM); Set(OP_GETL, "GETL", ESO_LOCAL); Set(OP_GETAM, "GETAM", ESO_PARAM);
    Set(OP_GETLM, "GETLM", ESO_LOCAL); Set(OP_GETX, "GETX");
    Set(OP_PUTW, "PUTW", ESO_ATOM); Set(OP_PUTF, "PUTF", ESO_ATOM); Set(OP_PUTG, "PUTG", ESO_GLOBAL);
    Set(OP_PUTA, "PUTA", ESO_PARAM); Set(OP_PUTL, "PUTL", ESO_LOCAL); Set(OP_PUTAM, "PUTAM", ESO_PARAM);
    Set(OP_PUTLM, "PUTLM", ESO_LOCAL); Set(OP_PUTX, "PUTX");
    const char* const Arith[] = {"ADD", "ADDX", "SUB", "SUBX", "MUL", "MULX", "DIV", "DIVX", "MOD", "MODX",
                                 "BITAND", "BITANDX", "BITOR", "BITORX", "BITXOR", "BITXORX",
                                 "SHL", "SHLX", "SHR", "SHRX", "USHR", "USHRX"};
    // The names must stand in enum order: i = 0 is OP_ADD (51) and i = 21 is OP_USHRX (72). An
    // operator and its X form are neighbours, which CompileCompoundAssign relies on when it adds 1
    // to an opcode.
    for (int i = 0; i < 22; i++) Set(static_cast<U8>(OP_ADD + i), Arith[i]);
    Set(OP_INC, "INC"); Set(OP_INCG, "INCG", ESO_GLOBAL); Set(OP_INCA, "INCA", ESO_PARAM);
    Set(OP_INCL, "INCL", ESO_LOCAL); Set(OP_INCM, "INCM", ESO_PARAM); Set(OP_INCLM, "INCLM", ESO_LOCAL);
    Set(OP_DEC, "DEC"); Set(OP_DECG, "DECG", ESO_GLOBAL); Set(OP_DECA, "DECA", ESO_PARAM);
    Set(OP_DECL, "DECL", ESO_LOCAL); Set(OP_DECAM, "DECAM", ESO_PARAM); Set(OP_DECLM, "DECLM", ESO_LOCAL);
    Set(OP_PREINCX, "PREINCX"); Set(OP_POSTINCX, "POSTINCX"); Set(OP_PREDECX, "PREDECX"); Set(OP_POSTDECX, "POSTDECX");
    Set(OP_DELETEW, "DELETEW", ESO_ATOM); Set(OP_DELETEX, "DELETEX");
    Set(OP_LT, "LT"); Set(OP_LE, "LE"); Set(OP_EQ, "EQ"); Set(OP_NE, "NE"); Set(OP_IDENTITY, "IDENTITY");
    Set(OP_LOGNOT, "LOGNOT"); Set(OP_BITNOT, "BITNOT"); Set(OP_POS, "POS"); Set(OP_NEG, "NEG");
    Set(OP_LOGAND, "LOGAND", ESO_TARGET); Set(OP_LOGOR, "LOGOR", ESO_TARGET); Set(OP_J, "J", ESO_TARGET);
    Set(OP_JT, "JT", ESO_TARGET); Set(OP_JF, "JF", ESO_TARGET); Set(OP_JT_DROP, "JT_DROP", ESO_TARGET);
    Set(OP_JLT, "JLT", ESO_TARGET); Set(OP_RET, "RET"); Set(OP_RETU, "RETU");
    Set(OP_CALLV, "CALLV", ESO_COUNT);
    Set(OP_PREINCP, "PREINCP"); Set(OP_POSTINCP, "POSTINCP"); Set(OP_PREDECP, "PREDECP"); Set(OP_POSTDECP, "POSTDECP");
    Set(OP_THROW, "THROW");
  }
};

// Built on the first call, so the table is ready even when a static initialiser elsewhere asks for
// it.
const OpTable& Ops() {
  static const OpTable t;
  return t;
}

} // namespace

const ES_OPINFO& ES_OpInfo(U8 Op) { return Ops().Info[Op]; }

// Append calls this when the byte count meets m_Capacity: an empty block goes to 200, then 400,
// then 800. Lines is reserved along with Code because both take one entry per byte.
void ESCode::Grow() {
  m_Capacity = (m_Capacity ? m_Capacity : 100) * 2;
  Code.reserve(static_cast<size_t>(m_Capacity));
  Lines.reserve(static_cast<size_t>(m_Capacity));
}

// The caller owns the copy. The atoms are shared, since just their pointers are copied, and the
// two slot maps stay behind, so the copy does not know which operands its tables already hold.
ESCode* ESCode::Clone(const ESCode* pTemplate) {
  ESCode* c = new ESCode;
  c->Code = pTemplate->Code;
  c->Lines = pTemplate->Lines;
  // The length, not the template's capacity, so the next Append to the copy finds it full and
  // calls Grow.
  c->m_Capacity = pTemplate->Length();
  c->Numbers = pTemplate->Numbers;
  c->Atoms = pTemplate->Atoms;
  c->Params = pTemplate->Params;
  c->Locals = pTemplate->Locals;
  c->EvalFlag = pTemplate->EvalFlag;
  c->ActivationFlag = pTemplate->ActivationFlag;
  c->Variables = pTemplate->Variables;
  return c;
}

I32 ESCode::AtomOperand(ESAtom* pAtom) {
  // The slot offered is the table's current size, which is where push_back puts a new atom; a
  // known atom keeps its first slot. Atoms a, b, a give 0, 1, 0. The 16-bit limit is checked
  // later, in EmitOp1.
  const auto [It, IsNew] = m_AtomSlots.try_emplace(pAtom, static_cast<I32>(Atoms.size()));
  if (IsNew) Atoms.push_back(pAtom);
  return It->second;
}

// Equal constants share an entry; NaN equals nothing, so each NaN has its own.
I32 ESCode::NumberOperand(double Value) {
  if (Value != Value) {
    Numbers.push_back(Value);
    return static_cast<I32>(Numbers.size()) - 1;
  }
  U64 Bits = 0;
  // The key is the bit pattern, so 0.0 and -0.0 get separate entries although they compare equal.
  std::memcpy(&Bits, &Value, sizeof(Bits));
  const auto [It, IsNew] = m_NumberSlots.try_emplace(Bits, static_cast<I32>(Numbers.size()));
  if (IsNew) Numbers.push_back(Value);
  return It->second;
}

QString ES_InstructionText(ESObject* pGlobal, const ESCode* pCode, I32 Pos, I32* pNext) {
  QString s = QString::asprintf("%04x:  ", static_cast<unsigned>(Pos));
  const U8 Op = pCode->Code[static_cast<size_t>(Pos)];
  const ES_OPINFO& Info = ES_OpInfo(Op);
  // One byte for the opcode and two for each operand: RET takes 1, GETG 3 and CALLG 5.
  const I32 Size = !Info.Name || Info.First == ESO_NONE ? 1 : Info.CountSecond ? 5 : 3;
  if (pNext) *pNext = Pos + Size;
  if (!Info.Name) return s;
  // An instruction cut off by the end of the code shows its name alone, because reading its
  // operands would run past the vector. The next position then lies beyond the length, so a
  // listing loop must compare with less-than.
  if (Pos + Size > pCode->Length()) return s + QString::fromLatin1(Info.Name);
  const QString Name = QString::fromLatin1(Info.Name);
  const U16 a = Size > 1 ? pCode->Operand(Pos + 1) : 0;
  auto VarName = [pCode](I32 Entry) {
    if (Entry < 0 || Entry >= static_cast<I32>(pCode->Variables.size()) || !pCode->Variables[static_cast<size_t>(Entry)].Name)
      return QStringLiteral("(null)");
    return pCode->Variables[static_cast<size_t>(Entry)].Name->Text;
  };
  switch (Info.First) {
    case ESO_NONE: s += Name; break;
    case ESO_CONST:
      s += QString::asprintf("NUM\t%g", a < pCode->Numbers.size() ? pCode->Numbers[a] : 0.0);
      break;
    case ESO_ATOM: {
      const ESAtom* pAtom = a < pCode->Atoms.size() ? pCode->Atoms[a] : nullptr;
      s += Name + QLatin1Char('\t') + (pAtom ? pAtom->Text : QStringLiteral("(null)"));
      break;
    }
    case ESO_GLOBAL: {
      // The operand is a position in the property vector, so the name fits only when pGlobal is
      // the object that the block was compiled against.
      const ESProperty* p = pGlobal && a < pGlobal->Props.size() ? &pGlobal->Props[a] : nullptr;
      s += Name + QLatin1Char('\t') + (p && p->Name ? p->Name->Text : QStringLiteral("(null)")) +
           QString::asprintf(" [idx=%d]", a);
      break;
    }
    case ESO_PARAM: s += Name + QLatin1Char('\t') + VarName(a); break;
    // Locals follow the parameters in the variable table: with 2 parameters, local 1 is entry 3.
    case ESO_LOCAL: s += Name + QLatin1Char('\t') + VarName(pCode->Params + a); break;
    case ESO_COUNT:
    case ESO_TEMPLATE: s += Name + QString::asprintf("\t#%d", a); break;
    case ESO_TARGET: s += Name + QString::asprintf("\t%04x", a); break;
  }
  if (Info.CountSecond) s += QString::asprintf(", #%d", pCode->Operand(Pos + 3));
  return s;
}

I32 ES_ListInstruction(ESObject* pGlobal, const ESCode* pCode, I32 Pos) {
  I32 Next = Pos + 1;
  const QString s = ES_InstructionText(pGlobal, pCode, Pos, &Next);
  // The temporary byte array lives until the end of this statement, so the pointer stays valid
  // during the call.
  std::fputs(s.toLocal8Bit().constData(), stdout);
  return Next;
}
