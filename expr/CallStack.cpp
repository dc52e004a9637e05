#include "expr/CallStack.h"

#include <QThread>
#include <algorithm>
#include <vector>

#include "base/NumberFormat.h"
#include "debuginfo/RegRuleText.h"

namespace {

bool _SamePiece(const ELF_SYM_LOC_PIECE& a, const ELF_SYM_LOC_PIECE& b) {
  return a.Kind == b.Kind && a.Address == b.Address && a.Size == b.Size && a.Reg == b.Reg && a.Offset == b.Offset &&
         a.Value == b.Value && a.InnerKind == b.InnerKind && a.InnerAddress == b.InnerAddress &&
         a.InnerReg == b.InnerReg && a.InnerOffset == b.InnerOffset;
}

bool _SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces || a.NumPieces > 2) {
    return false;
  }
  for (U32 i = 0; i < a.NumPieces; ++i) {
    if (!_SamePiece(a.Pieces[i], b.Pieces[i])) {
      return false;
    }
  }
  return true;
}

// The offset that reads of this location add to the value read.
I64 _ReadOffset(const ELF_SYM_LOC& Loc) {
  if (Loc.NumPieces != 1) {
    return 0;
  }
  const U32 k = Loc.Pieces[0].Kind;
  return (k == 3 || k == LK_REG_OFFSET || k == LK_MEM_AT_INNER) ? Loc.Pieces[0].Offset : 0;
}

bool _IsUndefinedRule(const ELF_SYM_LOC& Rule) {
  if (Rule.NumPieces == 0) {
    return true;
  }
  const ELF_SYM_LOC_PIECE& p = Rule.Pieces[0];
  return (p.Kind == LK_REGISTER || p.Kind == LK_REG_OFFSET) && p.Reg == ELF_REG_UNDEFINED;
}

// Whether two frame lists agree from the top frame to the one at Last: the same functions at the same
// places on the same stack.
bool _SameFramesUpTo(const std::deque<CCallFrame>& a, const std::deque<CCallFrame>& b, int Last) {
  if (Last < 0 || static_cast<size_t>(Last) >= a.size() || static_cast<size_t>(Last) >= b.size()) {
    return false;
  }
  for (size_t i = 0; i <= static_cast<size_t>(Last); ++i) {
    const CCallFrame& x = a[i];
    const CCallFrame& y = b[i];
    if (x.Func != y.Func || x.PC != y.PC || x.PCState != y.PCState || x.SP != y.SP || x.SPState != y.SPState ||
        x.InlineLevel != y.InlineLevel) {
      return false;
    }
  }
  return true;
}

ELF_SYM_LOC _CellRule(const CCallFrame& Frame, U32 Reg) {
  const CORE_REG_SET* pCell = Frame.GetCell();
  return (pCell && Reg < pCell->NumRegs) ? pCell->paRules[Reg] : ELF_SYM_LOC{};
}

}  // namespace

CCallStack::CCallStack(U32 aRow) : Row(aRow) {}

CCallStack::~CCallStack() = default;

CCallStack* CCallStack::GetInstance() {
  static CCallStack* s_pMain = [] {
    qRegisterMetaType<CCallFrame>("CCallFrame");
    static CCallStack s_Main(0);
    s_Main.pNested = new CCallStack(1);
    s_Main.pNested->setParent(&s_Main);
    s_Main.pNested->pMain = &s_Main;
    return &s_Main;
  }();
  return s_pMain;
}

CCallStack* CCallStack::Main() { return pMain ? pMain : this; }

CCallFrame* CCallStack::GetSelectedFrame() { return GetFrame(SelectedFrame, -1); }

CCallFrame* CCallStack::GetFrame(int Index, int aRow) {
  CCallStack* pStack = this;
  if (aRow == 0) {
    pStack = Main();
  } else if (aRow == 1) {
    pStack = Main()->pNested ? Main()->pNested : this;
  }
  if (Index < 0 || Index >= static_cast<int>(pStack->Frames.size())) {
    return const_cast<CCallFrame*>(&CCallFrame::Invalid());
  }
  return &pStack->Frames[static_cast<size_t>(Index)];
}

CCallFrame* CCallStack::GetLastFrame() { return GetFrame(static_cast<int>(Frames.size()) - 1, -1); }

int CCallStack::FindFrameOfFunc(ELF_SYM_HANDLE Func) const {
  for (size_t i = 0; i < Frames.size(); ++i) {
    if (Frames[i].Func == Func) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

U32 CCallStack::GetStackUsed(int n) const {
  if (n < 0) {
    n = 0;
  }
  const int Count = static_cast<int>(Frames.size());
  if (n >= Count) {
    return 0;
  }
  U32 Sum = 0;
  for (int i = Count - 1; i >= n; --i) {
    Sum += Frames[static_cast<size_t>(i)].FrameSize;
    if (i + 1 < Count && Frames[static_cast<size_t>(i) + 1].IsStackBreak) {
      Sum = 0;
    }
  }
  return Sum;
}

QString CCallStack::GetUnwindStopText() const {
  CCallStack* pMainStack = const_cast<CCallStack*>(this)->Main();
  const CCallFrame& Last = *pMainStack->GetLastFrame();
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const QString Head = QStringLiteral("Top of stack - ");
  switch (pMainStack->StopReason) {
    case USR_PC_OUT_OF_IMAGE:
      return Head + QStringLiteral("return address out of range: %1").arg(TEXT_FormatHex(Last.RetAddr));
    case USR_NO_SP_RULE:
    case USR_NO_PC_RULE:
      return Head + QStringLiteral("no unwinding symbols at %1")
                        .arg(TEXT_FormatHex(Last.PC, static_cast<int>(2 * si.AddrSize), true));
    case USR_FRAME_BASE_UNREADABLE:
      return Head + QStringLiteral("frame base pointer location out of range: %1").arg(ELFWRAP_FormatRegRule(Last.FrameBaseLoc));
    case USR_CFA_UNREADABLE:
      return Head + QStringLiteral("stack pointer location out of range: %1")
                        .arg(ELFWRAP_FormatRegRule(_CellRule(Last, si.SPRegIndex)));
    case USR_RET_ADDR_UNREADABLE:
      return Head + QStringLiteral("return address location out of range: %1")
                        .arg(ELFWRAP_FormatRegRule(_CellRule(Last, si.PCRegIndex)));
    case USR_SP_RULE_UNSUPPORTED:
      return Head + QStringLiteral("unsupported stack pointer location: %1")
                        .arg(ELFWRAP_FormatRegRule(_CellRule(Last, si.SPRegIndex)));
    case USR_PC_RULE_UNSUPPORTED:
      return Head + QStringLiteral("unsupported return address location: %1")
                        .arg(ELFWRAP_FormatRegRule(_CellRule(Last, si.PCRegIndex)));
    case USR_PC_OUT_OF_RANGE: return Head + QStringLiteral("PC out of range");
    case USR_DEPTH_LIMIT: return Head + QStringLiteral("depth limit reached");
    case USR_SAME_FRAME: return Head + QStringLiteral("previous frame identical to this frame (corrupt stack?)");
    default: return QStringLiteral("Top of stack");
  }
}

void CCallStack::EvalFrameRegs(int Index) {
  CCallStack* m = Main();
  const CCallFrame F = *m->GetFrame(Index, 0);
  if (!F.IsUsable()) {
    return;
  }
  CORE_REG_SET* pSet = CORE_GetFrameRegSet();
  if (Index == 0) {
    emit m->EvalFrameDone(0, 0, nullptr, nullptr);
  }
  if (!pSet) {
    return;
  }
  const U32 n = F.NumRegs < pSet->NumRegs ? F.NumRegs : pSet->NumRegs;
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const U32 Size = si.RegSize > 8 ? 8 : si.RegSize;
  const CORE_REG_SET* pTop = CORE_GetRegTableCell(0, 0);
  for (U32 r = 0; r < n; ++r) {
    ELF_SYM_LOC Loc{};
    if (!(Index == 0 && pTop && r < pTop->NumRegs && pTop->paStates[r] == VS_UNAVAILABLE)) {
      ELF_SYM_LOC Reg{};
      Reg.NumPieces = 1;
      Reg.Pieces[0].Kind = LK_REGISTER;
      Reg.Pieces[0].Reg = r;
      Loc = F.GetRegister(Reg);
    }
    U64 v = 0;
    if (Size != 0 && UNWIND_Target().ReadSymData(Loc, Size, &v) == 0) {
      if (Size < 8) {
        v &= (1ull << (8 * Size)) - 1;
      }
      pSet->paValues[r] = v + static_cast<U64>(_ReadOffset(Loc));
      pSet->paStates[r] = VS_KNOWN;
    } else {
      pSet->paValues[r] = 0;
      pSet->paStates[r] = VS_UNAVAILABLE;
    }
  }
  auto Put = [&](U32 Reg, U64 Value, U8 State) {
    if (Reg < n) {
      pSet->paValues[Reg] = Value;
      pSet->paStates[Reg] = State;
    }
  };
  // The return-address register keeps the value its rule gives, as every other register: what the
  // callee left in it. The frame's own return address is where the frame returns to, not its content.
  Put(si.SPRegIndex, F.SP, F.SPState);
  Put(si.PCRegIndex, F.PC, F.PCState);
  emit m->EvalFrameDone(Index, n, pSet->paValues, pSet->paStates);
}

void CCallStack::StartUnwind(const CORE_REG_SET* pRegs) {
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  IUnwindTarget& Target = UNWIND_Target();
  const CORE_REG_SET* pSource = pRegs;
  if (pRegs && this == Main() && pNested) {
    // Registers of another context (a task's): an unwind still going on belongs to the context shown
    // before, and must not take over the frames when it ends. Its outstanding answer finds no frame.
    pNested->ClearFrames();
  }
  if (!pSource) {
    CORE_REG_SET* pSet = CORE_GetFrameRegSet();
    if (pSet) {
      CORE_InvalidateRegSet(pSet);
      U64 v = 0;
      if (si.PCRegIndex < pSet->NumRegs) {
        const bool Known = Target.GetCurrentPC(&v);
        pSet->paValues[si.PCRegIndex] = Known ? v : ~0ull;
        pSet->paStates[si.PCRegIndex] = Known ? VS_KNOWN : VS_UNAVAILABLE;
      }
      if (si.SPRegIndex < pSet->NumRegs) {
        const bool Known = Target.GetCurrentSP(&v);
        pSet->paValues[si.SPRegIndex] = Known ? v : ~0ull;
        pSet->paStates[si.SPRegIndex] = Known ? VS_KNOWN : VS_UNAVAILABLE;
      }
      pSet->Index = 0;
    }
    pSource = pSet;
  }
  CORE_REG_SET* pCell = nullptr;
  if (pSource && CORE_AllocRegTableCell(Row, 0) == 0) {
    pCell = CORE_GetRegTableCell(Row, 0);
    CORE_REG_SET Copy = *pSource;
    Copy.Index = 0;
    CORE_CopyRegSets(1, pCell, &Copy);
  }
  auto Entry = [&](U32 Reg, U64* pValue) -> U8 {
    if (!pCell || Reg >= pCell->NumRegs) {
      *pValue = 0;
      return VS_UNAVAILABLE;
    }
    *pValue = pCell->paValues[Reg];
    return pCell->paStates[Reg];
  };
  U64 PC = 0;
  U64 SP = 0;
  const U8 PCState = Entry(si.PCRegIndex, &PC);
  const U8 SPState = Entry(si.SPRegIndex, &SP);
  if (Frames.empty()) {
    CCallFrame Top;
    Top.Row = Row;
    Top.Column = 0;
    Frames.push_back(Top);
  }
  CCallFrame& Top = Frames.front();
  Top.SP = SP;
  Top.SPState = SPState;
  CORE_SetRegTableValue(Row, 0, si.SPRegIndex, SP, SPState);
  Top.PC = PC;
  Top.PCState = PCState;
  CORE_SetRegTableValue(Row, 0, si.PCRegIndex, PC, PCState);
  Top.UpdateFunction();
  Top.EvalFrameBase(SP);
}

void CCallStack::PrepareTopFrame() {
  CCallStack* m = Main();
  if (UNWIND_GetActiveTaskId() != 0 || !UNWIND_Target().IsConnected()) {
    return;
  }
  m->StartUnwind(nullptr);
  m->SelectedFrame = 0;
}

void CCallStack::Unwind() {
  CCallStack* m = Main();
  CCallStack* n = m->pNested ? m->pNested : this;
  if (this == m && UNWIND_GetActiveTaskId() == 0) {
    IUnwindTarget& Target = UNWIND_Target();
    if (Target.IsConnected() && !Target.IsHalted()) {
      return;
    }
    m->StartUnwind(nullptr);
  }
  n->StopReason = USR_NONE;
  for (U32 c = 0; c < CORE_GetRegTableColumns(); ++c) {
    if (CORE_AllocRegTableCell(1, c) != 0) {
      break;
    }
    CORE_ResetRegTableCell(1, c);
  }
  CORE_REG_SET* pMainTop = CORE_GetRegTableCell(0, 0);
  CORE_REG_SET* pNestedTop = CORE_GetRegTableCell(1, 0);
  if (pMainTop && pNestedTop) {
    pMainTop->Index = 0;
    CORE_CopyRegSets(1, pNestedTop, pMainTop);
  }
  n->ClearFrames();
  CCallFrame Top = m->Frames.empty() ? CCallFrame::Invalid() : m->Frames.front();
  Top.Row = 1;
  Top.Column = 0;
  n->Frames.push_back(Top);
}

void CCallStack::UnwindNextFrame() {
  CCallStack* n = Main()->pNested ? Main()->pNested : this;
  if (n->Frames.empty()) {
    n->OnUnwindComplete();
    return;
  }
  if (n->Frames.size() > CORE_GetRegTableColumns()) {
    n->RecordStop(USR_DEPTH_LIMIT);
    n->OnUnwindComplete();
    return;
  }
  CCallFrame& L = n->Frames.back();
  L.UpdateFunction();
  L.UpdateRules();
  L.UpdateFrameBaseLoc();
  L.CFA = ~0ull;
  L.CFAState = VS_UNDETERMINED;
  L.FrameSize = 0;
  L.SetRetAddr(~0ull, VS_UNDETERMINED);
  n->ContinueUnwind();
}

void CCallStack::RecordStop(U32 Reason) {
  if (Reason == USR_PC_OUT_OF_IMAGE || StopReason == USR_NONE) {
    StopReason = Reason;
  }
}

void CCallStack::ContinueUnwind() {
  int r = RequestNextValue();
  if (r == 0) {
    r = AppendCallerFrame();
    if (r == 0) {
      OnUnwindNextFrameDone();
    }
  }
  if (r == -1) {
    OnUnwindComplete();
  }
}

void CCallStack::IssueRead(const ELF_SYM_LOC& Loc, U32 Kind, U32 NumBytes) {
  QThread::yieldCurrentThread();
  PendingLoc = Loc;
  PendingKind = Kind;
  if (NumBytes == 0 || NumBytes > 8) {
    // Without a register size nothing can be read: answer at once.
    OnDeviceReadLocFailed(Loc, NumBytes, nullptr);
    return;
  }
  UNWIND_Target().ReadSymDataAsync(this, Loc, NumBytes);
}

// The caller's frame needs the registers that this frame saved next to its return address (the
// frame pointer for its frame base and canonical frame address, at least). They are read ahead together
// with the return address, each as its own read, so that one round trip to the target serves the frame
// and its caller. Only slots inside this frame's own stack bytes [SP, CFA) are read.
void CCallStack::ReadAheadSaveArea(const CCallFrame& L, const ELF_SYM_LOC& RetAddrLoc) {
  constexpr U32 kMaxSlots = 16;
  const CORE_REG_SET* pCell = L.GetCell();
  if (!pCell || L.SPState != VS_KNOWN || L.CFAState != VS_KNOWN || L.CFA <= L.SP || RetAddrLoc.NumPieces != 1 ||
      !ELF_SymLocIsInMemory(RetAddrLoc)) {
    return;
  }
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const U32 Size = si.RegSize > 8 ? 8 : si.RegSize;
  auto InFrame = [&](const ELF_SYM_LOC& Loc) {
    const U64 a = Loc.Pieces[0].Address;
    return Loc.NumPieces == 1 && ELF_SymLocIsDirect(Loc) && ELF_SymLocIsInMemory(Loc) && a >= L.SP && a < L.CFA &&
           L.CFA - a >= Size;
  };
  if (Size == 0 || !InFrame(RetAddrLoc)) {
    return;
  }
  std::vector<ELF_SYM_LOC> Slots;
  for (U32 r = 0; r < pCell->NumRegs && Slots.size() < kMaxSlots; ++r) {
    if (r == si.SPRegIndex || r == si.PCRegIndex || pCell->paRules[r].NumPieces == 0) {
      continue;
    }
    const ELF_SYM_LOC Loc = L.GetRegister(pCell->paRules[r]);
    if (InFrame(Loc)) {
      Slots.push_back(Loc);
    }
  }
  // Lowest address first: the slots below the return address are read before it.
  std::sort(Slots.begin(), Slots.end(), [](const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
    return a.Pieces[0].Address < b.Pieces[0].Address;
  });
  for (const ELF_SYM_LOC& Loc : Slots) {
    UNWIND_Target().ReadAheadAsync(Loc, Size);
  }
}

int CCallStack::RequestNextValue() {
  CCallFrame& L = Frames.back();
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const ELF_SYM_LOC SpRule = _CellRule(L, si.SPRegIndex);
  if (_IsUndefinedRule(SpRule)) {
    RecordStop(USR_NO_SP_RULE);
    L.CFA = L.SP;
    L.CFAState = VS_UNAVAILABLE;
    L.FrameSize = 0;
    return -1;
  }
  const ELF_SYM_LOC PcRule = _CellRule(L, si.PCRegIndex);
  if (_IsUndefinedRule(PcRule)) {
    RecordStop(USR_NO_PC_RULE);
    L.SetRetAddr(~0ull, VS_UNAVAILABLE);
    return -1;
  }
  if (L.FrameBaseState == VS_UNDETERMINED) {
    if (L.FrameBaseLoc.NumPieces > 0 && ELF_SymLocIsDirect(L.FrameBaseLoc)) {
      IssueRead(L.FrameBaseLoc, UPK_FRAME_BASE, si.SPRegSize);
      return 1;
    }
    L.FrameBase = ~0ull;
    L.FrameBaseState = VS_UNAVAILABLE;
  }
  if (L.IsInline) {
    return 0;
  }
  if (L.CFAState == VS_UNDETERMINED) {
    const ELF_SYM_LOC Loc = L.GetRegister(SpRule);
    if (Loc.NumPieces > 0 && ELF_SymLocIsDirect(Loc)) {
      IssueRead(Loc, UPK_CFA, si.SPRegSize);
      return 1;
    }
    RecordStop(USR_SP_RULE_UNSUPPORTED);
    L.CFA = L.SP;
    L.CFAState = VS_UNAVAILABLE;
    L.FrameSize = 0;
    return -1;
  }
  if (DropRepeatedFrame()) {
    return -1;
  }
  if (L.RetAddrState == VS_UNDETERMINED) {
    const ELF_SYM_LOC Loc = L.GetRegister(PcRule);
    if (Loc.NumPieces > 0 && ELF_SymLocIsDirect(Loc)) {
      ReadAheadSaveArea(L, Loc);
      IssueRead(Loc, UPK_RET_ADDR, si.PCRegSize);
      return 1;
    }
    RecordStop(USR_PC_RULE_UNSUPPORTED);
    L.SetRetAddr(~0ull, VS_UNAVAILABLE);
    return -1;
  }
  return 0;
}

// A frame is the one it was unwound from, or one further in, again when it stands at that frame's
// canonical frame address in the same function (at the same PC where no function is known): the
// stack loops (a stale return address saved at the top of the stack, or an overwritten one), and
// every caller after it would repeat the frames found so far down to the depth limit. The repeated
// frame is dropped, with the inlined instances unwound between it and the frame below it, and the
// unwind ends there.
bool CCallStack::DropRepeatedFrame() {
  const CCallFrame& L = Frames.back();
  if (L.IsInline || L.CFAState != VS_KNOWN || L.PCState != VS_KNOWN || Frames.size() < 2) {
    return false;
  }
  const auto IsSameFrame = [&L](const CCallFrame& F) {
    if (F.IsInline || F.CFAState != VS_KNOWN || F.PCState != VS_KNOWN || F.CFA != L.CFA) {
      return false;
    }
    return (F.Func != 0 && F.Func == L.Func) || F.PC == L.PC;
  };
  if (std::none_of(Frames.begin(), Frames.end() - 1, IsSameFrame)) {
    return false;
  }
  size_t i = Frames.size() - 1;
  while (i > 0 && Frames[i - 1].IsInline) {
    --i;
  }
  RecordStop(USR_SAME_FRAME);
  Frames.resize(i);
  return true;
}

int CCallStack::AppendCallerFrame() {
  CCallFrame& L = Frames.back();
  CCallFrame Caller = L.GetCallerFrame();
  if (L.Column + 1 >= CORE_GetRegTableColumns()) {
    RecordStop(USR_DEPTH_LIMIT);
    return -1;
  }
  if (Caller.PCState != VS_KNOWN || Caller.PC == 0) {
    RecordStop(USR_PC_OUT_OF_RANGE);
    return -1;
  }
  Caller.Row = Row;
  Caller.Column = static_cast<U32>(Frames.size());
  Frames.push_back(Caller);
  return 0;
}

void CCallStack::OnDeviceReadLocDone(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* pData) {
  if (Row != 1 || Frames.empty() || sZone != nullptr || PendingKind == UPK_NONE || !_SameLoc(Loc, PendingLoc)) {
    return;
  }
  PendingLoc = ELF_SYM_LOC{};
  const bool HasData = pData != nullptr && NumBytes > 0;
  U64 v = 0;
  if (HasData) {
    const U32 n = NumBytes > 8 ? 8 : NumBytes;
    for (U32 i = 0; i < n; ++i) {
      v |= static_cast<U64>(pData[i]) << (8 * i);
    }
    v += static_cast<U64>(_ReadOffset(Loc));
  }
  CCallFrame& L = Frames.back();
  switch (PendingKind) {
    case UPK_FRAME_BASE:
      if (HasData) {
        L.FrameBase = v;
        L.FrameBaseState = VS_KNOWN;
      } else {
        L.FrameBase = ~0ull;
        L.FrameBaseState = VS_UNAVAILABLE;
        RecordStop(USR_FRAME_BASE_UNREADABLE);
      }
      break;
    case UPK_CFA:
      if (HasData) {
        L.CFA = v;
        L.CFAState = VS_KNOWN;
        L.FrameSize = (L.CFA >= L.SP && L.CFA - L.SP <= CALLFRAME_MAX_FRAME_SIZE) ? static_cast<U32>(L.CFA - L.SP) : 0;
      } else {
        L.CFA = L.SP;
        L.CFAState = VS_UNAVAILABLE;
        L.FrameSize = 0;
        RecordStop(USR_CFA_UNREADABLE);
      }
      break;
    case UPK_RET_ADDR:
      if (HasData) {
        L.SetRetAddr(v, VS_KNOWN);
      } else {
        L.SetRetAddr(~0ull, VS_UNAVAILABLE);
        RecordStop(USR_RET_ADDR_UNREADABLE);
      }
      if (L.Column == 0 && IsCurrentTopFrame(L)) {
        const U64 Align = UNWIND_StaticInfo().InstAlign ? UNWIND_StaticInfo().InstAlign : 1;
        UNWIND_Target().SetStepOutHint(HasData ? v - v % Align : ~0ull);
      }
      break;
    default: break;
  }
  PendingKind = UPK_NONE;
  ContinueUnwind();
}

// The top frame of an unwind stands where the target stands: an answer that comes after the
// target has stepped or run on (a step out posted meanwhile waits behind it) belongs to the
// stop before, and its return address would send a step out of the new frame to where the
// old one returns.
bool CCallStack::IsCurrentTopFrame(const CCallFrame& L) {
  U64 PC = 0;
  U64 SP = 0;
  IUnwindTarget& Target = UNWIND_Target();
  return L.PCState == VS_KNOWN && L.SPState == VS_KNOWN && Target.GetCurrentPC(&PC) && Target.GetCurrentSP(&SP) &&
         PC == L.PC && SP == L.SP;
}

// A step out runs to the hint: without it (after instruction steps, or a
// halt elsewhere since the last unwind) it would run on to wherever the SP
// rises. The top frame is rebuilt from the current registers and its return
// address read with the same rules as an unwind, synchronously.
void CCallStack::OnDeviceAboutToStep() {
  IUnwindTarget& Target = UNWIND_Target();
  if (this != Main() || UNWIND_GetActiveTaskId() != 0 || !Target.IsConnected() || !Target.IsHalted()) {
    return;
  }
  const U64 Ret = ReadTopReturnAddr();
  const U64 Align = UNWIND_StaticInfo().InstAlign ? UNWIND_StaticInfo().InstAlign : 1;
  Target.SetStepOutHint(Ret == ~0ull ? Ret : Ret - Ret % Align);
}

U64 CCallStack::ReadTopReturnAddr() {
  if (PendingKind != UPK_NONE) {
    return ~0ull;  // an unwind of the main stack is waiting for a read
  }
  StartUnwind(nullptr);
  CCallFrame& L = Frames.front();
  if (L.PCState != VS_KNOWN || L.SPState != VS_KNOWN) {
    return ~0ull;
  }
  L.UpdateFunction();
  L.UpdateRules();
  if (L.IsInline) {
    return ~0ull;  // an inlined instance returns nowhere
  }
  const CORE_STATIC_INFO& si = UNWIND_StaticInfo();
  const ELF_SYM_LOC SpRule = _CellRule(L, si.SPRegIndex);
  const ELF_SYM_LOC PcRule = _CellRule(L, si.PCRegIndex);
  if (_IsUndefinedRule(SpRule) || _IsUndefinedRule(PcRule)) {
    return ~0ull;
  }
  auto Read = [](const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) {
    if (Loc.NumPieces == 0 || !ELF_SymLocIsDirect(Loc) || NumBytes == 0 || NumBytes > 8 ||
        UNWIND_Target().ReadSymData(Loc, NumBytes, pValue) != 0) {
      return false;
    }
    *pValue += static_cast<U64>(_ReadOffset(Loc));
    return true;
  };
  U64 CFA = 0;
  U64 Ret = 0;
  if (!Read(L.GetRegister(SpRule), si.SPRegSize, &CFA)) {
    return ~0ull;
  }
  L.CFA = CFA;
  L.CFAState = VS_KNOWN;
  L.FrameSize = (CFA >= L.SP && CFA - L.SP <= CALLFRAME_MAX_FRAME_SIZE) ? static_cast<U32>(CFA - L.SP) : 0;
  if (!Read(L.GetRegister(PcRule), si.PCRegSize, &Ret)) {
    return ~0ull;
  }
  L.SetRetAddr(Ret, VS_KNOWN);
  return Ret;
}

void CCallStack::OnDeviceReadLocFailed(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone) {
  OnDeviceReadLocDone(Loc, NumBytes, sZone, nullptr);
}

void CCallStack::OnUnwindNextFrameDone() { emit Main()->UnwindNextFrameDone(); }

void CCallStack::OnUnwindComplete() {
  if (Row == 1 && Frames.size() > 1) {
    // A garbage return address does not show as a frame; the top frame,
    // where the target stands, always stays.
    const CCallFrame& L = Frames.back();
    if (L.PCState == VS_KNOWN && !UNWIND_Target().IsInProgramImage(L.PC)) {
      Frames.pop_back();
      RecordStop(USR_PC_OUT_OF_IMAGE);
    }
  }
  Main()->FinishUnwind();
}

void CCallStack::FinishUnwind() {
  CCallStack* m = Main();
  if (m != this) {
    m->FinishUnwind();
    return;
  }
  CCallStack* n = pNested;
  if (!n) {
    return;
  }
  // A frame the user chose stays chosen when the unwind found the same frames up to it again (a repeated
  // unwind of the same stop); a halt, step or reset has set the choice back to 0 already.
  const int Chosen = SelectedFrame;
  const bool KeepChoice = Chosen > 0 && _SameFramesUpTo(Frames, n->Frames, Chosen);
  for (size_t i = 0; i < n->Frames.size(); ++i) {
    const U32 c = static_cast<U32>(i);
    CORE_REG_SET* pSrc = CORE_GetRegTableCell(1, c);
    if (pSrc && CORE_AllocRegTableCell(0, c) == 0) {
      pSrc->Index = c;
      CORE_CopyRegSets(1, CORE_GetRegTableCell(0, c), pSrc);
    }
  }
  TakeFrames(*n);
  if (KeepChoice) {
    SelectedFrame = Chosen;
  }
  UpdateMaxFrameSize();
  BuildCallerLists();
  emit UnwindComplete();
}

void CCallStack::TakeFrames(const CCallStack& Other) {
  // Frames are assigned in place so that pointers to the frames that remain stay valid.
  while (Frames.size() > Other.Frames.size()) {
    Frames.pop_back();
  }
  for (size_t i = 0; i < Other.Frames.size(); ++i) {
    if (i < Frames.size()) {
      Frames[i] = Other.Frames[i];
    } else {
      Frames.push_back(Other.Frames[i]);
    }
    Frames[i].Row = 0;
  }
  SelectedFrame = Other.SelectedFrame;
  StopReason = Other.StopReason;
  PendingKind = UPK_NONE;
  PendingLoc = ELF_SYM_LOC{};
}

void CCallStack::ClearFrameList() {
  ClearFrames();
  StopReason = USR_NONE;
  CallerAddrs.clear();
  CallerSrcLocs.clear();
}

void CCallStack::ClearFrames() {
  Frames.clear();
  SelectedFrame = 0;
  PendingKind = UPK_NONE;
  PendingLoc = ELF_SYM_LOC{};
}

void CCallStack::BuildCallerLists() {
  CallerAddrs.clear();
  CallerSrcLocs.clear();
  for (size_t i = 1; i < Frames.size(); ++i) {
    CallerAddrs.append(Frames[i].PC);
    CallerSrcLocs.append(Frames[i].GetSrcLoc());
  }
}

void CCallStack::UpdateMaxFrameSize() {
  MaxFrameSize = 0;
  for (const CCallFrame& f : Frames) {
    MaxFrameSize = f.FrameSize > MaxFrameSize ? f.FrameSize : MaxFrameSize;
  }
}

#include "moc_CallStack.cpp"
