#include "expr/CallFrame.h"

#include <cstddef>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "debuginfo/RegRuleText.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "expr/CallStack.h"

// A core plug-in fills the cell's rules through its own view of the record.
static_assert(sizeof(CORE_LOCATION) == sizeof(ELF_SYM_LOC) && sizeof(CORE_LOCATION_PIECE) == sizeof(ELF_SYM_LOC_PIECE) &&
              offsetof(CORE_LOCATION, aPieces) == offsetof(ELF_SYM_LOC, Pieces) &&
              offsetof(CORE_LOCATION_PIECE, Address) == offsetof(ELF_SYM_LOC_PIECE, Address) &&
              offsetof(CORE_LOCATION_PIECE, InnerOffset) == offsetof(ELF_SYM_LOC_PIECE, InnerOffset) &&
              static_cast<U32>(CORE_LOCATION_IN_MEMORY) == static_cast<U32>(LK_ADDRESS));

namespace {

U32 _DefaultNumRegs() { return UNWIND_StaticInfo().MaxUnwindRegIndex + 1; }

U64 _End(U64 Start, U64 Size) { return Start + Size < Start ? ~0ull : Start + Size; }

ELF_SYM_LOC_PIECE _SameValue() {
  ELF_SYM_LOC_PIECE p{};
  p.Kind = LK_REGISTER;
  p.Reg = ELF_REG_SAME_VALUE;
  return p;
}

bool _IsRegKind(U32 Kind) { return Kind == LK_REGISTER || Kind == LK_REG_OFFSET; }

// The first piece of the cell's rule for a register; same value when the
// cell, the rule or the piece is missing.
ELF_SYM_LOC_PIECE _RuleOf(const CCallFrame& Frame, U64 Reg) {
  const CORE_REG_SET* pCell = Frame.GetCell();
  if (!pCell || !pCell->paRules || Reg >= pCell->NumRegs) {
    return _SameValue();
  }
  const ELF_SYM_LOC& Rule = pCell->paRules[Reg];
  if (Rule.NumPieces == 0 || Rule.Pieces[0].Kind == LK_NONE) {
    return _SameValue();
  }
  return Rule.Pieces[0];
}

// P's offset carried into the location its register was found at.
void _CarryOffset(ELF_SYM_LOC_PIECE* pResult, I64 Offset) {
  switch (pResult->Kind) {
    case LK_VALUE: pResult->Value += static_cast<U64>(Offset); break;
    case LK_ADDRESS:
      pResult->Kind = 3;
      pResult->Offset = Offset;
      break;
    case 3:
    case LK_REG_OFFSET:
    case LK_MEM_AT_INNER: pResult->Offset += Offset; break;
    case LK_REGISTER:
      pResult->Kind = LK_REG_OFFSET;
      pResult->Offset = Offset;
      break;
    default: break;
  }
}

ELF_SYM_LOC_PIECE _InnerPiece(const ELF_SYM_LOC_PIECE& p) {
  ELF_SYM_LOC_PIECE q{};
  q.Kind = p.InnerKind;
  q.Address = p.InnerAddress;
  q.Reg = p.InnerReg;
  q.Offset = p.InnerOffset;
  return q;
}

ELF_SYM_LOC _OnePiece(const ELF_SYM_LOC_PIECE& p) {
  ELF_SYM_LOC l{};
  l.NumPieces = 1;
  l.Pieces[0] = p;
  return l;
}

// The value of an evaluated piece: a value, or what its register or memory
// holds (the target's address size), with the offset its kind adds.
bool _ReadPieceValue(const ELF_SYM_LOC_PIECE& p, U64* pValue) {
  if (p.Kind == LK_VALUE) {
    *pValue = p.Value;
    return true;
  }
  const U32 n = UNWIND_Target().GetAddressSize(0);
  if (!ELF_SymLocPieceIsDirect(p) || n == 0 || n > 8 || UNWIND_Target().ReadSymData(_OnePiece(p), n, pValue) != 0) {
    return false;
  }
  if (p.Kind == 3 || p.Kind == LK_REG_OFFSET) *pValue += static_cast<U64>(p.Offset);
  return true;
}

// What an expression evaluated in a frame reads: the frame's registers as the
// frames nearer the top keep them, target memory through the device's reads
// and their caches, the frame base and the CFA, and entry values from the
// caller's call site.
class CFrameExprReads : public IDwarfExprFrame {
public:
  explicit CFrameExprReads(const CCallFrame& Frame) : m_Frame(Frame) {}
  U32 GetAddrSize() override { return UNWIND_Target().GetAddressSize(0); }
  bool ReadReg(U64 Reg, U64* pValue) override {
    ELF_SYM_LOC_PIECE p{};
    p.Kind = LK_REGISTER;
    p.Reg = Reg;
    return _ReadPieceValue(m_Frame.EvalRegister(p), pValue);
  }
  bool ReadMem(U64 Address, U32 NumBytes, U64* pValue) override {
    ELF_SYM_LOC_PIECE p{};
    p.Kind = LK_ADDRESS;
    p.Address = Address;
    *pValue = 0;
    return UNWIND_Target().ReadSymData(_OnePiece(p), NumBytes, pValue) == 0;
  }
  bool GetFrameBase(U64* pValue) override {
    if (m_Frame.FrameBaseState == VS_KNOWN) {
      *pValue = m_Frame.FrameBase;
      return true;
    }
    // Not read yet (the unwinder reads a caller's values only while a window shows the
    // stack): the function's frame base, read in the frame now.
    if (m_Frame.FrameBaseState != VS_UNDETERMINED || m_Frame.PCState != VS_KNOWN) {
      return false;
    }
    IUnwindSymbols& Sym = UNWIND_Symbols();
    const ELF_SYM_HANDLE Func = Sym.GetFuncAtAddr(m_Frame.PC, true);
    const ELF_SYM_LOC Loc = Func != 0 ? m_Frame.GetRegister(Sym.GetSymDataLoc(Func, m_Frame.PC)) : ELF_SYM_LOC{};
    return Loc.NumPieces == 1 && _ReadPieceValue(Loc.Pieces[0], pValue);
  }
  bool GetCfa(U64* pValue) override {
    if (m_Frame.CFAState == VS_KNOWN) {
      *pValue = m_Frame.CFA;
      return true;
    }
    // Before the unwinder has read it: the rule of the frame's PC, in the frame.
    const U32 Sp = UNWIND_StaticInfo().SPRegIndex;
    std::vector<ELF_SYM_LOC> aRules(Sp + 1);
    if (m_Frame.PCState != VS_KNOWN || UNWIND_Symbols().GetRegRules(m_Frame.PC, Sp + 1, aRules.data()) <= Sp ||
        aRules[Sp].NumPieces == 0) {
      return false;
    }
    return _ReadPieceValue(m_Frame.EvalRegister(aRules[Sp].Pieces[0]), pValue);
  }
  bool GetEntryValue(U64 Reg, U64* pValue) override { return m_Frame.GetEntryValue(Reg, pValue); }

private:
  const CCallFrame& m_Frame;
};

// How deep evaluations nest: an entry value's call-site value is evaluated in
// the caller's frame, and may need the caller's own entry values.
constexpr int kMaxExprNesting = 8;
thread_local int s_ExprNesting = 0;

QString _AddrText(U64 Address) { return TEXT_FormatHex(Address, static_cast<int>(2 * UNWIND_StaticInfo().AddrSize), false, true); }

}  // namespace

CCallFrame::CCallFrame() : NumRegs(_DefaultNumRegs()) {}

const CCallFrame& CCallFrame::Invalid() {
  static const CCallFrame s_Invalid = [] {
    CCallFrame f;
    f.NumRegs = 0;
    return f;
  }();
  return s_Invalid;
}

U64 CALLFRAME_PrevInstStart(U64 Address, U64 Fallback) {
  if (Address == ~0ull) {
    return Fallback;
  }
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const U64 Align = si.InstAlign ? si.InstAlign : 1;
  const U64 M = Address - Address % Align;
  for (U64 k = 1; k * Align <= si.MaxInstLen && k * Align <= M; ++k) {
    const U64 Candidate = M - k * Align;
    // Code the project relocates is known as instructions at its address in the program.
    if (UNWIND_Target().IsInstAddress(UNWIND_Symbols().GetProgramAddr(Candidate))) {
      return Candidate;
    }
  }
  return Fallback;
}

void CCallFrame::UpdateFunction() {
  IUnwindSymbols& Sym = UNWIND_Symbols();
  Func = PCState == VS_KNOWN ? Sym.GetFuncAtAddr(PC, false) : 0;
  for (U8 k = 0; k < InlineLevel && Func != 0; ++k) {
    Func = Sym.GetInlineCaller(Func);
  }
  IsInline = Func != 0 && Sym.GetSymTag(Func) == DW_TAG_INLINED_SUBROUTINE_VALUE ? 1 : 0;
  if (CORE_AllocRegTableCell(Row, Column) == 0) {
    CORE_REG_SET* pCell = GetCell();
    const CAddrRange r = Sym.GetSymAddrRange(Func);
    pCell->FuncStart = r.Start;
    pCell->FuncEnd = _End(r.Start, r.Size);
  }
}

bool CCallFrame::SetInlineRules(CORE_REG_SET* pCell, const CORE_UNWIND_INFO*) {
  if (!IsInline || !pCell) {
    return false;
  }
  for (U32 r = 0; r < pCell->NumRegs; ++r) {
    pCell->paRules[r] = _OnePiece(_SameValue());
  }
  RulesFromPlugin = 0;
  return true;
}

void CCallFrame::UpdateRules() {
  if (CORE_AllocRegTableCell(Row, Column) != 0 || PCState != VS_KNOWN) {
    return;
  }
  CORE_REG_SET* pCell = GetCell();
  std::fill(pCell->paRules, pCell->paRules + pCell->NumRegs, ELF_SYM_LOC{});
  CORE_UNWIND_INFO Info{};
  Info.PC = PC;
  Info.SP = ~0ull;
  Info.ReturnAddr = ~0ull;
  Info.pLocations = pCell->paRules;
  const CORE_PLUGIN_API* pApi = UNWIND_Target().GetPluginApi();
  // Without an unwind function of the plug-in the call-frame information decides.
  const int r = (pApi && pApi->pfUnwindFrame) ? pApi->pfUnwindFrame(pCell, &Info) : 1;
  if (r != 0) {
    if (!SetInlineRules(pCell, &Info)) {
      UNWIND_Symbols().GetRegRules(PC, pCell->NumRegs, pCell->paRules);
    }
    RulesFromPlugin = 0;
    return;
  }
  // The plug-in unwound the frame itself: it names the caller's stack
  // pointer and program counter; rules it did not write are made of them.
  RulesFromPlugin = 1;
  IsStackBreak = Info.Flag != 0 ? 1 : 0;
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const struct {
    U32 Reg;
    U64 Value;
  } aOut[2] = {{si.SPRegIndex, Info.SP}, {si.PCRegIndex, Info.ReturnAddr}};
  for (const auto& o : aOut) {
    if (o.Reg < pCell->NumRegs && pCell->paRules[o.Reg].NumPieces == 0 && o.Value != ~0ull) {
      ELF_SYM_LOC_PIECE p{};
      p.Kind = LK_VALUE;
      p.Value = o.Value;
      pCell->paRules[o.Reg] = _OnePiece(p);
    }
  }
}

void CCallFrame::UpdateFrameBaseLoc() {
  if (PCState != VS_KNOWN) {
    return;
  }
  IUnwindSymbols& Sym = UNWIND_Symbols();
  const ELF_SYM_HANDLE Enclosing = Sym.GetFuncAtAddr(PC, true);
  if (Enclosing == 0) {
    return;
  }
  ELF_SYM_LOC Loc = GetRegister(Sym.GetSymDataLoc(Enclosing, PC));
  const U32 SpSize = UNWIND_StaticInfo().SPRegSize;
  if (Loc.NumPieces > 0 && ELF_SymLocIsInMemory(Loc) && ELF_SymLocIsDirect(Loc) && SpSize != 0 &&
      Loc.Pieces[0].Address % SpSize != 0) {
    LogToFileOnly(QStringLiteral("function base pointer memory location not word-aligned. Function @ %1 BP @ %2")
                      .arg(TEXT_FormatHex(Sym.GetSymAddr(Enclosing), 0, true),
                           TEXT_FormatHex(Loc.Pieces[0].Address, 0, true)));
    Loc.Pieces[0].Address -= Loc.Pieces[0].Address % SpSize;
  }
  FrameBaseLoc = Loc;
}

void CCallFrame::EvalFrameBase(U64 StackPointer) {
  UpdateFrameBaseLoc();
  const U32 SpSize = UNWIND_StaticInfo().SPRegSize;
  U64 v = 0;
  if (FrameBaseLoc.NumPieces > 0 && ELF_SymLocIsDirect(FrameBaseLoc) && SpSize != 0 && SpSize <= 8 &&
      UNWIND_Target().ReadSymData(FrameBaseLoc, SpSize, &v) == 0) {
    const U32 k = FrameBaseLoc.Pieces[0].Kind;
    if (FrameBaseLoc.NumPieces == 1 && (k == 3 || k == LK_REG_OFFSET || k == LK_MEM_AT_INNER)) {
      v += static_cast<U64>(FrameBaseLoc.Pieces[0].Offset);
    }
    FrameBase = v;
  } else {
    if (Func != 0) {
      LogToFileOnly(QStringLiteral("Invalid BP data location for function %1. Falling back to SP")
                        .arg(UNWIND_Symbols().GetSymName(Func, false)));
    }
    FrameBase = StackPointer;
  }
  FrameBaseState = VS_KNOWN;
}

const CCallFrame* CCallFrame::CalleeFrame() const {
  if (Column == 0 || Column == CALLFRAME_INVALID_INDEX) {
    return &Invalid();
  }
  return CCallStack::GetInstance()->GetFrame(static_cast<int>(Column) - 1, static_cast<int>(Row));
}

CCallFrame CCallFrame::GetCalleeFrame() const { return *CalleeFrame(); }

// A register's location one frame after another towards the top, as long as
// the frames nearer the top leave it unchanged.
ELF_SYM_LOC_PIECE CCallFrame::WalkRegister(const ELF_SYM_LOC_PIECE& P) const {
  const CCallFrame* pInner = CalleeFrame();
  for (;;) {
    const ELF_SYM_LOC_PIECE Rule = _RuleOf(*pInner, P.Reg);
    if (!pInner->IsUsable()) {
      return P;  // the register holds its live value
    }
    if (_IsRegKind(Rule.Kind) && Rule.Reg == ELF_REG_SAME_VALUE) {
      pInner = pInner->CalleeFrame();
      continue;
    }
    if (_IsRegKind(Rule.Kind) && Rule.Reg == ELF_REG_UNDEFINED) {
      return ELF_SYM_LOC_PIECE{};
    }
    ELF_SYM_LOC_PIECE Result = pInner->EvalRegister(Rule);
    if (P.Kind == LK_REG_OFFSET) {
      _CarryOffset(&Result, P.Offset);
    }
    return Result;
  }
}

ELF_SYM_LOC_PIECE CCallFrame::EvalRegister(const ELF_SYM_LOC_PIECE& P) const {
  ELF_SYM_LOC_PIECE Result = P;
  auto Known = [](U8 State) { return State == VS_KNOWN; };
  switch (P.Kind) {
    case 10:
    case 11:
    case 12: {
      const U8 State = P.Kind == 10 ? SPState : (P.Kind == 11 ? FrameBaseState : CFAState);
      const U64 Base = P.Kind == 10 ? SP : (P.Kind == 11 ? FrameBase : CFA);
      if (Known(State)) {
        Result.Kind = LK_ADDRESS;
        Result.Address = Base + static_cast<U64>(P.Offset);
        Result.Offset = 0;
      }
      break;
    }
    case 7:
    case 8:
    case 9: {
      const U8 State = P.Kind == 7 ? SPState : (P.Kind == 8 ? FrameBaseState : CFAState);
      const U64 Base = P.Kind == 7 ? SP : (P.Kind == 8 ? FrameBase : CFA);
      if (Known(State)) {
        Result.Kind = LK_VALUE;
        Result.Value = Base + static_cast<U64>(P.Offset);
      }
      break;
    }
    case LK_REGISTER:
    case LK_REG_OFFSET: Result = WalkRegister(P); break;
    case LK_MEM_AT_INNER: {
      const ELF_SYM_LOC_PIECE R = EvalRegister(_InnerPiece(P));
      if (ELF_SymLocPieceIsDirect(R)) {
        const U32 n = UNWIND_Target().GetAddressSize(P.InnerAddress);
        U64 v = 0;
        if (n != 0 && n <= 8 && UNWIND_Target().ReadSymData(_OnePiece(R), n, &v) == 0) {
          Result = ELF_SYM_LOC_PIECE{};
          Result.Kind = 3;
          Result.Address = v + static_cast<U64>(R.Offset);
          Result.Offset = P.Offset;
        }
      }
      break;
    }
    case LK_ENTRY_VALUE: {
      // A register's value at the function's entry: what the caller's call site passed in it.
      Result = ELF_SYM_LOC_PIECE{};
      U64 v = 0;
      if (_IsRegKind(P.InnerKind) && GetEntryValue(P.InnerReg, &v)) {
        Result.Kind = LK_VALUE;
        Result.Size = P.Size;
        Result.Value = v + static_cast<U64>(P.InnerKind == LK_REG_OFFSET ? P.InnerOffset : 0);
      }
      break;
    }
    case LK_EXPRESSION: Result = EvalExpression(P); break;
    case LK_STACK_VALUE: {
      const ELF_SYM_LOC_PIECE Inner = _InnerPiece(P);
      const ELF_SYM_LOC_PIECE R = EvalRegister(Inner);
      if (R.Kind == LK_NONE && Inner.Kind != LK_NONE) {
        Result = ELF_SYM_LOC_PIECE{};  // its operand could not be computed
      } else if (_IsRegKind(R.Kind) && ELF_SymLocPieceIsDirect(R)) {
        // A register that holds its live value (DW_OP_bregN k; DW_OP_stack_value in the
        // halted frame): the value is its contents plus the offset.
        const U32 n = UNWIND_Target().GetAddressSize(0);
        U64 v = 0;
        Result = ELF_SYM_LOC_PIECE{};
        if (n != 0 && n <= 8 && UNWIND_Target().ReadSymData(_OnePiece(R), n, &v) == 0) {
          Result.Kind = LK_VALUE;
          Result.Size = P.Size;
          Result.Value = v + static_cast<U64>(R.Kind == LK_REG_OFFSET ? R.Offset : 0);
        }
      } else {
        Result.Kind = LK_VALUE;
        Result.Value = R.Kind == LK_VALUE ? R.Value : R.Address;
      }
      break;
    }
    default: break;
  }
  if (Result.Kind == LK_NONE && P.Kind != LK_NONE) {
    LogToFileOnly(QStringLiteral("Failed to evaluate register data location: ") +
                  ELFWRAP_FormatRegRule(_OnePiece(P)));
  }
  return Result;
}

ELF_EXPR_RESULT CCallFrame::EvalExprOps(const std::vector<ELF_LOC_OP>& Ops, bool IsValue) const {
  if (s_ExprNesting >= kMaxExprNesting) {
    return ELF_EXPR_RESULT{};
  }
  ++s_ExprNesting;
  CFrameExprReads Reads(*this);
  const ELF_EXPR_RESULT r = ELF_EvalExpr(Ops, IsValue, Reads);
  --s_ExprNesting;
  return r;
}

bool CCallFrame::GetEntryValue(U64 Reg, U64* pValue) const {
  // An inlined instance is entered by no call.
  if (IsInline || PCState != VS_KNOWN || RetAddrState != VS_KNOWN || Column == CALLFRAME_INVALID_INDEX) {
    return false;
  }
  const CCallFrame* pCaller = CCallStack::GetInstance()->GetFrame(static_cast<int>(Column) + 1, static_cast<int>(Row));
  if (!pCaller->IsUsable()) {
    return false;
  }
  IUnwindSymbols& Sym = UNWIND_Symbols();
  const ELF_SYM_HANDLE Callee = Sym.GetFuncAtAddr(PC, true);
  const ELF_SYM_HANDLE Caller = Sym.GetFuncAtAddr(pCaller->PC, true);
  std::vector<ELF_LOC_OP> Ops;
  if (Callee == 0 || Caller == 0 || !Sym.GetCallSiteValue(Caller, RetAddr, Callee, Reg, &Ops)) {
    return false;
  }
  const ELF_EXPR_RESULT r = pCaller->EvalExprOps(Ops, true);
  *pValue = r.Value;
  return r.Kind == ELF_EXPR_VALUE;
}

// A location that computes, evaluated in this frame: memory at the address it
// computes (a frame base's value is that address), a register as this frame
// holds it, or the value itself; nothing when it cannot be evaluated here.
ELF_SYM_LOC_PIECE CCallFrame::EvalExpression(const ELF_SYM_LOC_PIECE& P) const {
  ELF_SYM_LOC_PIECE Result{};
  std::vector<ELF_LOC_OP> Ops;
  if (!UNWIND_Symbols().GetLocExprOps(P, &Ops)) {
    return Result;
  }
  const ELF_EXPR_RESULT r = EvalExprOps(Ops, false);
  switch (r.Kind) {
    case ELF_EXPR_MEMORY:
      Result.Kind = ELF_ExprPieceIsFrameBase(P) ? LK_VALUE : LK_ADDRESS;
      (Result.Kind == LK_VALUE ? Result.Value : Result.Address) = r.Value;
      break;
    case ELF_EXPR_REGISTER: {
      ELF_SYM_LOC_PIECE Reg{};
      Reg.Kind = LK_REGISTER;
      Reg.Reg = r.Value;
      Result = EvalRegister(Reg);
      break;
    }
    case ELF_EXPR_VALUE:
      Result.Kind = LK_VALUE;
      Result.Value = r.Value;
      break;
    default: break;
  }
  if (Result.Kind != LK_NONE) {
    Result.Size = P.Size;
  }
  return Result;
}

ELF_SYM_LOC CCallFrame::GetRegister(const ELF_SYM_LOC& Loc) const {
  ELF_SYM_LOC Out = Loc;
  const U32 n = Loc.NumPieces < 2 ? Loc.NumPieces : 2;
  for (U32 i = 0; i < n; ++i) {
    Out.Pieces[i] = EvalRegister(Loc.Pieces[i]);
  }
  return Out;
}

CCallFrame CCallFrame::GetCallerFrame() {
  if (IsInline) {
    return GetInlineCallerFrame();
  }
  if (CFAState != VS_KNOWN || RetAddrState != VS_KNOWN) {
    return CCallFrame();
  }
  CCallFrame Caller;
  Caller.Row = 1;
  Caller.Column = Column + 1;
  Caller.SP = CFA;
  Caller.SPState = VS_KNOWN;
  // A frame that the plug-in unwound (an exception frame) names the exact
  // instruction at which the caller was interrupted, not a return address.
  // A return address that follows no instruction is itself the caller's PC:
  // where it names an instruction (a task's first LR, the start of the
  // function a returning task ends in), as that instruction's address,
  // without the Thumb bit of a saved LR; otherwise as it is (an exception
  // return value, which the plug-in unwinds).
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const U64 Align = si.InstAlign ? si.InstAlign : 1;
  const U64 RetInst = RetAddr - RetAddr % Align;
  const bool IsInst = RetAddr != ~0ull && UNWIND_Target().IsInstAddress(UNWIND_Symbols().GetProgramAddr(RetInst));
  Caller.PC = RulesFromPlugin ? RetAddr : CALLFRAME_PrevInstStart(RetAddr, IsInst ? RetInst : RetAddr);
  Caller.PCState = VS_KNOWN;
  CORE_AllocRegTableCell(Caller.Row, Caller.Column);
  CORE_SetRegTableValue(Caller.Row, Caller.Column, si.SPRegIndex, Caller.SP, VS_KNOWN);
  CORE_SetRegTableValue(Caller.Row, Caller.Column, si.PCRegIndex, Caller.PC, VS_KNOWN);
  Caller.UpdateFunction();
  return Caller;
}

CCallFrame CCallFrame::GetInlineCallerFrame() {
  UpdateFunction();
  IUnwindSymbols& Sym = UNWIND_Symbols();
  const CAddrRange r = Sym.GetSymAddrRange(Func);
  const U64 End = _End(r.Start, r.Size);
  CFA = SP;
  CFAState = VS_KNOWN;
  FrameSize = 0;
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  // The caller is the function the code was inlined into, at the same place
  // (its call-frame rules and variables are those of this address); where
  // the symbols cannot name it, the function at the instruction before the
  // inlined code.
  const bool CallerKnown = Sym.GetInlineCaller(Func) != 0;
  const U64 CallerPC = CallerKnown ? PC : CALLFRAME_PrevInstStart(r.Start, r.Start - si.InstAlign);
  U64 Ret = End;
  for (int i = 0; i < 10 && Ret != ~0ull; ++i) {
    const ELF_SYM_HANDLE f = Sym.GetFuncAtAddr(Ret, false);
    if (f == 0 || Sym.GetSymTag(f) != DW_TAG_INLINED_SUBROUTINE_VALUE) {
      break;
    }
    const CAddrRange n = Sym.GetSymAddrRange(f);
    Ret = _End(n.Start, n.Size);
  }
  SetRetAddr(Ret, VS_KNOWN);
  CCallFrame Caller;
  Caller.FrameBase = FrameBase;
  Caller.FrameBaseState = FrameBaseState;
  Caller.Row = 1;
  Caller.Column = Column + 1;
  Caller.PC = CallerPC;
  Caller.PCState = VS_KNOWN;
  Caller.InlineLevel = CallerKnown ? static_cast<U8>(InlineLevel + 1) : 0;
  Caller.SP = CFA;
  Caller.SPState = CFAState;
  CORE_AllocRegTableCell(Caller.Row, Caller.Column);
  CORE_SetRegTableValue(Caller.Row, Caller.Column, si.PCRegIndex, Caller.PC, VS_KNOWN);
  CORE_SetRegTableValue(Caller.Row, Caller.Column, si.SPRegIndex, Caller.SP, Caller.SPState);
  return Caller;
}

void CCallFrame::SetRetAddr(U64 Value, U8 State) {
  RetAddr = Value;
  RetAddrState = State;
  const I64 Col = UNWIND_Symbols().GetReturnAddrReg();
  if (Col >= 0) {
    CORE_SetRegTableValue(Row, Column, static_cast<U32>(Col), Value, State);
  }
}

CSrcLoc CCallFrame::GetSrcLoc() const {
  IUnwindSymbols& Sym = UNWIND_Symbols();
  const CCallFrame* pInner = CalleeFrame();
  if (pInner->IsInline && pInner->Func != 0) {
    const CSrcLoc Call = Sym.GetInlineCallSrcLoc(pInner->Func);
    if (Call.IsValid()) {
      return Call;
    }
  }
  return PCState == VS_KNOWN ? Sym.GetAddrLastSrcLoc(PC) : CSrcLoc{};
}

QString CCallFrame::GetStackFrameText() const {
  const QString Ret = _AddrText(RetAddr);
  if (IsInline) {
    return QStringLiteral("<inline>: ") + Ret;
  }
  const CORE_REG_SET* pCell = GetCell();
  const U32 PcIdx = UNWIND_StaticInfo().PCRegIndex;
  const ELF_SYM_LOC Rule = (pCell && PcIdx < pCell->NumRegs) ? pCell->paRules[PcIdx] : ELF_SYM_LOC{};
  QString First = ELFWRAP_FormatRegRule(GetRegister(Rule));
  if (First == QLatin1String("N/A")) {
    First = ELFWRAP_FormatRegRule(Rule);
  }
  if (First == QLatin1String("N/A")) {
    return QStringLiteral("<no symbols>");
  }
  return First + QStringLiteral(": ") + Ret;
}

QString CCallFrame::GetFunctionText() const {
  if (RulesFromPlugin == 1) {
    const CORE_PLUGIN_API* pApi = UNWIND_Target().GetPluginApi();
    CORE_REG_SET* pCell = GetCell();
    char acBuf[64] = {0};
    if (pApi && pApi->pfGetFrameFunctionText && pCell &&
        pApi->pfGetFrameFunctionText(pCell, acBuf, sizeof(acBuf), nullptr) == 0) {
      acBuf[sizeof(acBuf) - 1] = 0;
      return QString::fromUtf8(acBuf);
    }
    return QString();
  }
  if (Func != 0) {
    return UNWIND_Symbols().GetSymName(Func, false);
  }
  return QStringLiteral("@ ") + _AddrText(PC);
}

QString CCallFrame::GetSrcLocText() const {
  // The caller of an inlined instance stands at the instance's call site.
  const CSrcLoc Loc = GetSrcLoc();
  if (Loc.IsValid()) {
    return UNWIND_Symbols().SrcLocToString(Loc);
  }
  // Code without line information: where its function is, or the file it comes from.
  return ELFWRAP_GetSymSrcLocText(Func);
}
