/*
 * Simulates a halted target and its debug information in plain memory, so the unwinder can run
 * without a device. BuildStack writes the registers and stack slots, and GetRegRules describes
 * that same layout; the two must be changed together. Reads go through UNWIND_ReadLocation, which
 * gets at the machine by the ReadReg and ReadMem callbacks. Asynchronous reads can be held back
 * until DeliverDeferred. The machine takes effect once a CFakeMachineScope registers it as both
 * target and symbol source.
 */
#include "FakeUnwindTarget.h"

#include "expr/CallStack.h"
#include "expr/UnwindRegTable.h"

namespace {

bool ReadReg(void* pCtx, U64 Reg, U64* pValue) {
  const CFakeMachine* m = static_cast<const CFakeMachine*>(pCtx);
  if (Reg >= 16) {
    return false;
  }
  *pValue = m->aRegs[Reg];
  return true;
}

// The lower bound is tested first so the unsigned subtraction can't wrap. A read that runs over
// the end fails whole: 4 bytes at offset 0xFFFE need 0x10002 bytes, more than the 0x10000 there
// are.
bool ReadMem(void* pCtx, U64 Address, U32 NumBytes, U8* pOut) {
  const CFakeMachine* m = static_cast<const CFakeMachine*>(pCtx);
  if (Address < CFakeMachine::RAM_BASE || Address - CFakeMachine::RAM_BASE + NumBytes > m->Ram.size()) {
    return false;
  }
  for (U32 i = 0; i < NumBytes; ++i) {
    pOut[i] = m->Ram[Address - CFakeMachine::RAM_BASE + i];
  }
  return true;
}

ELF_SYM_LOC Loc1(U32 Kind, U64 Reg, I64 Offset) {
  ELF_SYM_LOC l{};
  l.NumPieces = 1;
  l.Pieces[0].Kind = Kind;
  l.Pieces[0].Reg = Reg;
  l.Pieces[0].Offset = Offset;
  return l;
}

}  // namespace

CFakeMachine::CFakeMachine() : Ram(RAM_SIZE, 0) {
  Info.DefaultAddrSize = 4;
  Info.AddrSize = 4;
  Info.NumRegs = 16;
  Info.RegSize = 4;
  Info.PCRegSize = 4;
  Info.SPRegSize = 4;
  Info.InstAlign = 2;
  Info.MinInstLen = 2;
  Info.MaxInstLen = 4;
  Info.MaxUnwindRegIndex = 15;
  Info.SPRegIndex = SP;
  Info.PCRegIndex = PC;
}

// Stores the lowest byte first, so 0x1112 becomes 12 11 00 00. All four bytes have to lie in RAM.
void CFakeMachine::Write32(U64 Address, U32 Value) {
  for (int i = 0; i < 4; ++i) {
    Ram[Address - RAM_BASE + i] = static_cast<U8>(Value >> (8 * i));
  }
}

// Funcs must not be empty. Frames go upward from the top function: with two functions and 16-byte
// frames SP is 0x2000FEE0, the first CFA 0x2000FEF0, and the return address is stored at
// 0x2000FEEC.
void CFakeMachine::BuildStack(const QList<int>& Funcs, U32 aFrameSize) {
  FrameSize = aFrameSize;
  for (U32 r = 0; r < 13; ++r) {
    aRegs[r] = 0x100 + r;
  }
  U64 Sp = RAM_BASE + RAM_SIZE - 0x100 - static_cast<U64>(Funcs.size()) * FrameSize;
  aRegs[SP] = Sp;
  aRegs[PC] = FuncAddr(Funcs[0]) + 0x20;
  // Lies outside the code range, so an unwinder that takes the live LR instead of the stack slot
  // gets no valid caller.
  aRegs[LR] = 0xDEAD;
  for (int i = 0; i < Funcs.size(); ++i) {
    const U64 Cfa = Sp + FrameSize;
    if (i + 1 < Funcs.size()) {
      // The caller continues 0x12 bytes into its function, after a call at +0x10.
      Write32(Cfa - 4, static_cast<U32>(FuncAddr(Funcs[i + 1]) + 0x12));
      // A different value per frame shows which frame a restored R7 came from.
      Write32(Cfa - 8, 0x7000 + static_cast<U32>(i));
    }
    Sp = Cfa;
  }
  // Kept as a function number, not a depth: if this function also appears earlier in the chain,
  // its return address is undefined there too.
  OutermostFunc = Funcs.last();
}

bool CFakeMachine::IsInstAddress(U64 Address) {
  return Address >= CODE_BASE && Address < FuncAddr(NumFuncs) && Address % 2 == 0;
}

bool CFakeMachine::IsInProgramImage(U64 Address) { return Address >= CODE_BASE && Address < FuncAddr(NumFuncs); }

int CFakeMachine::ReadSymData(const ELF_SYM_LOC& Loc, U32 NumBytes, U64* pValue) {
  ++NumReads;
  return UNWIND_ReadLocation(Loc, NumBytes, pValue, ReadReg, ReadMem, this);
}

// A deferred request keeps the bare listener pointer, so the listener must live until
// DeliverDeferred.
void CFakeMachine::ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 NumBytes) {
  if (DeferReads) {
    Deferred.append({pListener, Loc, NumBytes});
    return;
  }
  IUnwindTarget::ReadSymDataAsync(pListener, Loc, NumBytes);
}

int CFakeMachine::DeliverDeferred() {
  int n = 0;
  // Each request leaves the queue before it is answered, because the listener may ask for another
  // read meanwhile; one deferred that way is answered in this same loop.
  while (!Deferred.isEmpty()) {
    const PENDING p = Deferred.takeFirst();
    IUnwindTarget::ReadSymDataAsync(p.pListener, p.Loc, p.NumBytes);
    ++n;
  }
  return n;
}

ELF_SYM_HANDLE CFakeMachine::GetFuncAtAddr(U64 Address, bool) {
  if (Address < CODE_BASE || Address >= FuncAddr(NumFuncs)) {
    return 0;
  }
  // Handles start at 0x100, which keeps 0 free for "no function". Address 0x1234 gives 0x102.
  return 0x100 + (Address - CODE_BASE) / FUNC_SIZE;
}

CAddrRange CFakeMachine::GetSymAddrRange(ELF_SYM_HANDLE Sym) {
  if (Sym < 0x100) {
    return {};
  }
  return {FuncAddr(static_cast<int>(Sym - 0x100)), FUNC_SIZE};
}

QString CFakeMachine::GetSymName(ELF_SYM_HANDLE Sym, bool) {
  return Sym ? QStringLiteral("f%1").arg(Sym - 0x100) : QString();
}

ELF_SYM_LOC CFakeMachine::GetSymDataLoc(ELF_SYM_HANDLE, U64) {
  if (FrameBaseInMemory) {
    ELF_SYM_LOC l = Loc1(LK_ADDRESS, 0, 0);
    l.Pieces[0].Address = 0x40000000;
    return l;
  }
  return Loc1(LK_REG_OFFSET, SP, FrameSize);
}

// Starts with each register unchanged in the caller, then overrides those the frame saves. Entries
// up to PC are written whatever Count is, so paRules needs room for 16.
U32 CFakeMachine::GetRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paRules) {
  const ELF_SYM_HANDLE f = GetFuncAtAddr(Pc, true);
  if (f == 0 || static_cast<int>(f - 0x100) == NoRulesFunc) {
    return 0;
  }
  for (U32 r = 0; r < Count; ++r) {
    paRules[r] = Loc1(LK_REGISTER, r, 0);
  }
  paRules[SP] = Loc1(LK_REG_OFFSET, SP, FrameSize);
  paRules[7] = Loc1(LK_SAVED_AT_OFFSET, 0, -8);
  // As the call-frame information gives them: the return-address register and the program counter
  // share the return-address column's rule.
  paRules[PC] = static_cast<int>(f - 0x100) == OutermostFunc ? Loc1(LK_REGISTER, ELF_REG_UNDEFINED, 0)
                                                              : Loc1(LK_SAVED_AT_OFFSET, 0, -4);
  // Copied before PcRule is applied, so a replacement rule changes PC alone and LR keeps the
  // standard one.
  paRules[LR] = paRules[PC];
  if (SpRule.NumPieces) {
    paRules[SP] = SpRule;
  }
  if (PcRule.NumPieces) {
    paRules[PC] = PcRule;
  }
  return Count;
}

CSrcLoc CFakeMachine::GetAddrLastSrcLoc(U64 Address) {
  CSrcLoc l;
  if (GetFuncAtAddr(Address, true)) {
    l.File = 1;
    l.Line = static_cast<U32>(Address - CODE_BASE) / 2 + 1;
  }
  return l;
}

// The register table is sized from Info, so changes to MaxUnwindRegIndex must come before this.
// Declare the machine ahead of the scope, so that it is unregistered before it goes away.
CFakeMachineScope::CFakeMachineScope(CFakeMachine& Machine, U32 Columns) {
  UNWIND_SetTarget(&Machine);
  UNWIND_SetSymbols(&Machine);
  CORE_InitRegTable(Columns, Machine.Info.MaxUnwindRegIndex + 1);
}

CFakeMachineScope::~CFakeMachineScope() {
  UNWIND_SetTarget(nullptr);
  UNWIND_SetSymbols(nullptr);
}
