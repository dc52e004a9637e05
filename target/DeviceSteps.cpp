// Instruction and source-level steps. The source-level steps single-step
// machine instructions and watch the PC, the SP and the symbol database's
// lines and functions until the PC stands on a new source line; a stretch
// that can be skipped is run at full speed to a hidden breakpoint, and the
// step then ends in the halt chain.
#include <cstring>

#include "base/MessageCatalog.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceJobs.h"
#include "target/ProbeLock.h"

namespace {

constexpr int kMaxSingleSteps = 1000;
constexpr U32 kTagInlinedSubroutine = 0x1D;
constexpr U64 kUnknown = ~0ull;

U64 AlignDown(U64 Addr) {
  const U64 Align = CORE_GetInstAlign();
  return (Addr == kUnknown || Align == 0) ? Addr : Addr - Addr % Align;
}

void PostStatusText(int MsgId) {
  char acText[256];
  DEVEVT_PostStatusMsg(MSG_FormatPlain(MsgId, acText, sizeof(acText)));
}

CSrcLoc MakeLoc(U32 File, U32 Line) {
  CSrcLoc Loc;
  Loc.File = File;
  Loc.Line = Line;
  return Loc;
}

bool IsVisited(const U64* paVisited, U32 Cnt, U64 PC) {
  for (U32 i = 0; i < Cnt; ++i) {
    if (paVisited[i] == PC) {
      return true;
    }
  }
  return false;
}

// Whether the new PC's line test says a new line was reached: from a line,
// only at the start of a statement of another line (optimised code runs
// through the middle of lines and their non-statement pieces).
bool IsOnNewLine(bool StartHasInfo, U32 File, U32 Line, U64 PC) {
  if (!ELFWRAP_AddrHasSrcInfo(PC)) {
    return false;
  }
  if (!StartHasInfo) {
    return true;
  }
  return ELFWRAP_IsStmtAddr(PC) && !ELFWRAP_GetAddrStmtSrcLoc(PC).IsSameLine(MakeLoc(File, Line));
}

// Whether the PC is the entry of an inlined instance whose call lies on
// another line of the stepped function: a step over stops there, at the
// call, before running through the inlined code. Of nested instances that
// all begin at the PC the outermost one counts; one that was inlined into
// code inlined into the stepped function is part of that call.
bool IsAtInlinedEntry(ELF_SYM_HANDLE Inlined, U64 PC) { return ELFWRAP_IsInlinedEntry(Inlined, PC); }

bool IsAtInlinedCallSite(ELF_SYM_HANDLE Inlined, ELF_SYM_HANDLE SteppedFunc, U32 File, U32 Line, U64 PC) {
  if (!IsAtInlinedEntry(Inlined, PC)) {
    return false;
  }
  ELF_SYM_HANDLE Caller = ELFWRAP_GetInlineCaller(Inlined);
  while (Caller && ELFWRAP_GetSymTag(Caller) == kTagInlinedSubroutine && IsAtInlinedEntry(Caller, PC)) {
    Caller = ELFWRAP_GetInlineCaller(Caller);
  }
  if (Caller != SteppedFunc) {
    return false;
  }
  const CSrcLoc Call = ELFWRAP_GetInlinedEntryCallSrcLoc(PC);
  return Call.IsValid() && !Call.IsSameLine(MakeLoc(File, Line));
}

// Whether Scope is an inlined instance that Inner lies in (or Inner itself).
bool IsEnclosingScope(ELF_SYM_HANDLE Scope, ELF_SYM_HANDLE Inner) {
  if (!Scope || !Inner) {
    return false;
  }
  for (int Depth = 0; Inner && Depth < 256; ++Depth) {
    if (Inner == Scope) {
      return true;
    }
    Inner = ELFWRAP_GetInlineCaller(Inner);
  }
  return false;
}

// Whether the PC lies in code inlined into the stepped function (not at the
// entry of a call on another line): a step over runs through it as through
// a call.
bool IsInInlinedCall(const STEP_CONTEXT& Ctx, U64 PC) {
  const ELF_SYM_HANDLE Func = ELFWRAP_GetFuncAtAddr(PC, false);
  return Func && Ctx.StartPC != kUnknown && ELFWRAP_GetSymTag(Func) == kTagInlinedSubroutine &&
         !IsEnclosingScope(Func, Ctx.StartFunc) &&
         ELFWRAP_GetFuncAtAddr(PC, true) == ELFWRAP_GetFuncAtAddr(Ctx.StartPC, true) &&
         !IsAtInlinedCallSite(Func, Ctx.StartFunc, Ctx.FileIndex, Ctx.Line, PC);
}

bool FuncHasSrcInfo(ELF_SYM_HANDLE Func) { return ELFWRAP_RangeHasSrcInfo(ELFWRAP_GetSymAddrRange(Func)); }

}  // namespace

U8 DEVICE_GetInstSize(U64 Addr) { return static_cast<U8>(CORE_GetInstLength(Addr) & 0xFF); }

bool CDevice::ExecuteStepJob(DEVICE_JOB* j, I32* pResult) {
  switch (j->Type) {
    case JT_STEP_INST: *pResult = StepInst(); return true;
    case JT_STEP_INTO: *pResult = StepInto(); return true;
    case JT_STEP_OVER: *pResult = StepOver(1); return true;
    case JT_STEP_OUT: *pResult = StepOut(); return true;
    default: return false;
  }
}

I32 CDevice::StepIntoAsync() {
  DEVEVT_PostAboutToStep();
  return PostSimpleJob(JT_STEP_INTO);
}

I32 CDevice::StepOverAsync() {
  DEVEVT_PostAboutToStep();
  return PostSimpleJob(JT_STEP_OVER);
}

bool CDevice::CanStep() {
  if (!m_IsConnected.load()) {
    LogInfoMsg("cannot step. target not connected");
    return false;
  }
  if (!IsTargetHalted()) {
    LogInfoMsg("cannot step. target not halted");
    return false;
  }
  return true;
}

bool CDevice::ReadPCSP(U64* pPC, U64* pSP) {
  const U32 aIdx[2] = {GetPCRegIndex(), GetSPRegIndex()};
  U64 aValue[2] = {0, 0};
  U8 aStatus[2] = {1, 1};
  if (ReadRegsProbe(2, aIdx, aValue, aStatus) != 0 || aStatus[0] != 0) {
    return false;
  }
  *pPC = aValue[0];
  *pSP = aStatus[1] == 0 ? aValue[1] : kUnknown;
  return true;
}

void CDevice::StoreStepResult(U64 PC, U64 SP) {
  m_PC.store(PC);
  m_PCStatus.store(0);
  if (SP != kUnknown) {
    m_SP.store(SP);
    m_SPStatus.store(0);
  }
}

bool CDevice::IsUserBPOutsideLine(U64 PC, U32 File, U32 Line) const {
  const int Idx = BpListFind(PC);
  if (Idx < 0 || m_aBPs[Idx].State != BP_STATE_ON) {
    return false;
  }
  return !ELFWRAP_GetAddrLastSrcLoc(PC).IsSameLine(MakeLoc(File, Line));
}

int CDevice::StepInstBasic() {
  if (!m_IsConnected.load()) {
    return -1;
  }
  int r;
  {
    CProbeLock Probe;
    r = VEZOVUZE_Step();
  }
  m_RetAddrStatus.store(3);
  m_IsSteppedSinceTraceRead.store(true);
  if (r != 0 && m_IsConnected.load()) {
    int Halted;
    {
      CProbeLock Probe;
      Halted = VEZOVUZE_IsHalted();
    }
    if (Halted < 0) {
      OnInvalidHaltStatus();
    } else if (Halted == 0 && !m_IsRunning.load() && !m_IsHaltProcessing.load()) {
      m_IsRunning.store(true);
      m_IsHaltedDevice.store(false);
      Notify(JT_CONTINUE, JOB_STATUS_DONE, GO_USER, 0, 0);
    }
  }
  return r;
}

// A breakpoint instruction of the program is not run by an instruction step, which would
// raise a fault on the core: the step goes past it as a resume does. At a semihosting
// trap the request is served first, as when the program runs onto the trap: the step
// ends (1: later) once the answer has gone into the program.
int CDevice::StepInst() {
  if (!CanStep()) {
    return -1;
  }
  if (m_IsSemihosting.load()) {
    LogInfoMsg("cannot step. the semihosting request waits for its answer");
    return -1;
  }
  const U64 PC = GetPC();
  INST_INFO Info{};
  if (CORE_IsInitialized() && CORE_GetInstInfoEx(PC, &Info) >= 0 && (Info.Flags & INST_FLAG_SKIP)) {
    if (RaiseSemihostingRequestAtStep(PC)) {
      return 1;
    }
    SkipInstructionAtPC();
  } else if (StepInstBasic() != 0) {
    return -1;
  }
  OnStepped();
  return 0;
}

bool CDevice::RaiseSemihostingRequestAtStep(U64 PC) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi || !pApi->pfClassifySemihostingHalt) {
    return false;
  }
  U64 Value0 = 0;
  U64 Value1 = 0;
  if (pApi->pfClassifySemihostingHalt(PC, &Value0, &Value1, nullptr) != SEMIHOST_HALT_REQUEST) {
    return false;
  }
  // As in the halt chain: the flag is set before the queue is looked at.
  m_IsSemihosting.store(true);
  if (IsSessionEndQueued()) {
    m_IsSemihosting.store(false);
    return false;
  }
  m_WasRunningBeforeSemihosting.store(false);
  m_IsInstStepAtSemihosting = true;
  DEVEVT_GetPostFunc(DEVEVT_SEMIHOSTING_REQUEST)(Value0, Value1);
  return true;
}

// The answer is in the program: the step goes past the trap and ends.
void CDevice::FinishInstStepAtSemihosting() {
  m_IsInstStepAtSemihosting = false;
  m_IsHaltRequested.store(false);
  SkipInstructionAtPC();
  OnStepped();
  Notify(JT_STEP_INST, JOB_STATUS_DONE, 0, GetPC(), 0);
}

int CDevice::StepIntoSimple() {
  const U64 StartPC = GetPC();
  U32 File = static_cast<U32>(m_FileIndex.load());
  U32 Line = static_cast<U32>(m_Line.load());
  const ELF_SYM_HANDLE StartFunc = ELFWRAP_GetFuncAtAddr(StartPC, false);
  const bool StartHasInfo = ELFWRAP_AddrHasSrcInfo(StartPC);
  U64 aVisited[kMaxSingleSteps];
  U32 NumVisited = 0;
  U64 PC = StartPC;
  U64 SP = kUnknown;
  int NumSteps = 0;
  bool IsOnLine = false;
  while (NumSteps < kMaxSingleSteps) {
    aVisited[NumVisited++] = PC;
    if (StepInstBasic() != 0) {
      break;
    }
    ++NumSteps;
    if (!ReadPCSP(&PC, &SP)) {
      break;
    }
    if (IsUserBPOutsideLine(PC, File, Line)) {
      LogInfoMsg("User breakpoint hit");
      break;
    }
    if (IsVisited(aVisited, NumVisited, PC)) {
      LogInfoMsg("Circular step sequence encountered");
      break;
    }
    if (IsOnNewLine(StartHasInfo, File, Line, PC)) {
      LogInfoMsg("PC is on a new source line");
      IsOnLine = true;
      break;
    }
    // Back from a call in the middle of a line of the caller: the step goes
    // on to the next line that starts after it.
    if (StartHasInfo && ELFWRAP_AddrHasSrcInfo(PC) && !ELFWRAP_GetAddrLastRecordedSrcLoc(PC).IsValid()) {
      const CSrcLoc Middle = ELFWRAP_GetAddrLastSrcLoc(PC);
      File = Middle.File;
      Line = Middle.Line;
    }
    const ELF_SYM_HANDLE Func = ELFWRAP_GetFuncAtAddr(PC, false);
    if (!Func && StartFunc) {
      LogInfoMsg("Unknown function was entered");
      break;
    }
    if (Func && !FuncHasSrcInfo(Func)) {
      LogInfoMsg("Function was entered that has no source line info");
      break;
    }
    if (m_Stop.load()) {
      break;
    }
  }
  // A call entered a function at its first instruction: the step runs
  // through the prologue to the first line of the body.
  const ELF_SYM_HANDLE Entered = IsOnLine && PC != StartPC ? ELFWRAP_GetFuncAtAddr(PC, true) : 0;
  const CAddrRange EnteredRange = ELFWRAP_GetSymAddrRange(Entered);
  if (Entered && EnteredRange.Start == PC) {
    const U64 Body = ELFWRAP_GetFuncBodyAddr(Entered);
    while (Body != kUnknown && PC >= EnteredRange.Start && PC < Body && NumSteps < kMaxSingleSteps &&
           !m_Stop.load()) {
      if (StepInstBasic() != 0 || !ReadPCSP(&PC, &SP)) {
        break;
      }
      ++NumSteps;
      if (IsUserBPOutsideLine(PC, File, Line)) {
        LogInfoMsg("User breakpoint hit");
        break;
      }
    }
  }
  if (m_IsConnectionLost.load()) {
    return -1;
  }
  LogInfoMsg("Stepped %d machine instruction(s)", NumSteps);
  if (NumSteps > 0) {
    StoreStepResult(PC, SP);
  }
  return 0;
}

int CDevice::StepInto() {
  if (!CanStep()) {
    return -1;
  }
  LogInfoMsg("-------------------- Step Into -------------------------");
  m_IsSrcStep.store(true);
  const int r = StepIntoSimple();
  FinishSingleStepLoop(r);
  return r;
}

// A step whose loop broke the connection fails: nothing is read from the lost target.
void CDevice::FinishSingleStepLoop(int r) {
  if (r == 0) {
    OnStepped();
  }
  m_IsSrcStep.store(false);
}

void CDevice::RecordStepContext(STEP_CONTEXT* pCtx) {
  std::memset(pCtx, 0, sizeof(*pCtx));
  pCtx->StartPCStatus = m_PCStatus.load();
  pCtx->StartPC = pCtx->StartPCStatus == 0 ? m_PC.load() : kUnknown;
  pCtx->StartSPStatus = m_SPStatus.load();
  pCtx->StartSP = pCtx->StartSPStatus == 0 ? m_SP.load() : kUnknown;
  pCtx->StartHintStatus = m_RetAddrStatus.load();
  pCtx->StartHint = pCtx->StartHintStatus == 0 ? m_RetAddrHint.load() : kUnknown;
  pCtx->FileIndex = static_cast<U32>(m_FileIndex.load());
  pCtx->Line = static_cast<U32>(m_Line.load());
  pCtx->StartFunc = pCtx->StartPC != kUnknown ? ELFWRAP_GetFuncAtAddr(pCtx->StartPC, false) : 0;
  // At the entry of inlined calls the stop shows the call, in the function
  // they were inlined into: that function is the one stepped.
  while (pCtx->StartFunc && ELFWRAP_GetSymTag(pCtx->StartFunc) == kTagInlinedSubroutine &&
         IsAtInlinedEntry(pCtx->StartFunc, pCtx->StartPC) && ELFWRAP_GetInlineCaller(pCtx->StartFunc)) {
    pCtx->StartFunc = ELFWRAP_GetInlineCaller(pCtx->StartFunc);
  }
  pCtx->HintFunc = pCtx->StartHint != kUnknown ? ELFWRAP_GetFuncAtAddr(pCtx->StartHint, false) : 0;
}

int CDevice::StepOverSimple(int MaxSingleSteps) {
  STEP_CONTEXT& Ctx = m_StepCtx;
  const bool StartHasInfo = Ctx.StartPC != kUnknown && ELFWRAP_AddrHasSrcInfo(Ctx.StartPC);
  const ELF_SYM_HANDLE StartOuterFunc = Ctx.StartPC != kUnknown ? ELFWRAP_GetFuncAtAddr(Ctx.StartPC, true) : 0;
  U64 PC = GetPC();
  U64 SP = GetSP();
  U64 RetAddr = kUnknown;
  bool HasStepped = false;
  bool IsStepFailed = false;
  int r = -1;
  for (;;) {
    if (Ctx.NumVisited >= STEP_MAX_VISITED) {
      r = -1;
      break;
    }
    const U64 PrevPC = PC;
    Ctx.aVisited[Ctx.NumVisited++] = PC;
    if (StepInstBasic() != 0 || !ReadPCSP(&PC, &SP)) {
      IsStepFailed = true;
      r = -1;
      break;
    }
    HasStepped = true;
    const ELF_SYM_HANDLE Func = ELFWRAP_GetFuncAtAddr(PC, false);
    // A return lands in the caller, below nothing: that is no entry.
    INST_INFO PrevInfo{};
    const bool WasReturn = CORE_GetInstInfoEx(PrevPC, &PrevInfo) == 0 && (PrevInfo.Flags & INST_FLAG_RETURN);
    // Leaving an inlined instance for the function around it enters nothing.
    const bool IsEntered = Func && !IsEnclosingScope(Func, Ctx.StartFunc) && Func != Ctx.HintFunc &&
                           Func != StartOuterFunc &&
                           !WasReturn &&
                           (Ctx.StartSP == kUnknown || SP == kUnknown || SP <= Ctx.StartSP);
    // Code inlined into another function than the stepped one was reached
    // by a call (its first instruction may lie in an inlined copy).
    const bool IsInlined = IsEntered && ELFWRAP_GetSymTag(Func) == kTagInlinedSubroutine &&
                           ELFWRAP_GetFuncAtAddr(PC, true) == StartOuterFunc;
    if (IsUserBPOutsideLine(PC, Ctx.FileIndex, Ctx.Line)) {
      LogInfoMsg("User breakpoint hit");
      r = 0;
      break;
    }
    // Loops of code inlined into the stepped function are run through as a
    // called function's are: only a loop of the function's own lines is one.
    if (IsVisited(Ctx.aVisited, Ctx.NumVisited, PC) && !IsInInlinedCall(Ctx, PC)) {
      LogInfoMsg("Circular step sequence encountered");
      r = 2;
      break;
    }
    if (IsEntered && !IsInlined) {
      RetAddr = PrevPC + DEVICE_GetInstSize(PrevPC);
      LogInfoMsg("Function was entered");
      r = 1;
      break;
    }
    if (IsInlined && IsAtInlinedCallSite(Func, Ctx.StartFunc, Ctx.FileIndex, Ctx.Line, PC)) {
      LogInfoMsg("PC is on a new source line");
      r = 0;
      break;
    }
    // An inlined call on the same line is stepped over as a call is: the
    // step runs through the inlined code to the next line of this function.
    if (!IsEntered && IsOnNewLine(StartHasInfo, Ctx.FileIndex, Ctx.Line, PC)) {
      LogInfoMsg("PC is on a new source line");
      r = 0;
      break;
    }
    if (!Func && Ctx.StartFunc) {
      RetAddr = PrevPC + DEVICE_GetInstSize(PrevPC);
      LogInfoMsg("Unknown function was entered");
      r = 1;
      break;
    }
    if (!FuncHasSrcInfo(Ctx.StartFunc)) {
      LogInfoMsg("Function was entered that has no source line info");
      r = 0;
      break;
    }
    if (static_cast<int>(Ctx.NumVisited) >= MaxSingleSteps) {
      LogInfoMsg("Maximum step count reached");
      r = 3;
      break;
    }
    if (m_Stop.load()) {
      r = -1;
      break;
    }
  }
  // A failed probe step ends the loop with what it reached (the PC it failed on was not
  // left); only a step that broke the connection has nothing to report.
  if (!m_IsConnectionLost.load()) {
    const int NumStepped = static_cast<int>(Ctx.NumVisited) - (IsStepFailed ? 1 : 0);
    LogInfoMsg("Stepped a total of %d machine instruction(s)", NumStepped);
  }
  if (RetAddr != kUnknown) {
    m_RetAddrHint.store(AlignDown(RetAddr));
    m_RetAddrStatus.store(0);
  }
  if (HasStepped) {
    StoreStepResult(PC, SP);
  }
  return r;
}

int CDevice::StepOver(U8 DoStoreContext) {
  if (!CanStep()) {
    return -1;
  }
  LogInfoMsg("-------------------- Step Over -------------------------");
  m_IsSrcStep.store(true);
  if (DoStoreContext) {
    RecordStepContext(&m_StepCtx);
  }
  const STEP_CONTEXT& Ctx = m_StepCtx;
  int r = StepOverSimple(2);
  // A loop that failed or was stopped (-1) ends the step where it stands: a core that
  // refused a step is not resumed to the next line.
  if (r > 0 && !m_IsConnectionLost.load()) {
    const CSrcLoc Next = ELFWRAP_GetNextSrcLocWithCode(MakeLoc(Ctx.FileIndex, Ctx.Line));
    const U64 A = Next.IsValid() ? ELFWRAP_GetSrcLocStmtAddr(Next) : kUnknown;
    // A is the target only when it is the next statement start of another
    // line after the first steps (optimised code puts other lines between).
    U64 B = kUnknown;
    if (Ctx.StartPC != kUnknown && A != kUnknown && A > Ctx.StartPC && ELFWRAP_FindNextLineAddr(GetPC(), &B) == 0 &&
        B == A && CORE_IsStraightLine(Ctx.StartPC, A) &&
        ELFWRAP_GetFuncAtAddr(A, true) == ELFWRAP_GetFuncAtAddr(Ctx.StartPC, true)) {
      m_HiddenStopOwner = JT_STEP_OVER;
      // The stepped frame is told at A by the SP it has there. From within the function's
      // prologue the SP may still be lowered before A (a deeper call would then seem to be
      // every arrival at A): the frame cannot be told by the SP.
      const U64 Body = ELFWRAP_GetFuncBodyAddr(ELFWRAP_GetFuncAtAddr(Ctx.StartPC, true));
      m_HiddenStopSP = Body == kUnknown || GetPC() < Body ? kUnknown : GetSP();
      r = RunTo(A);
      if (r == 1) {
        return 1;
      }
    }
  }
  if (r == 3) {
    r = StepOverSimple(kMaxSingleSteps);
  }
  if (m_IsConnectionLost.load()) {
    // The step broke the connection: nothing more is set or run on the probe, and the
    // step is not reported as done.
    m_HiddenStopOwner = 0;
    m_IsSrcStep.store(false);
    return -1;
  }
  PostStatusText(165);
  const U64 PC = GetPC();
  if (r == 1) {
    LogInfoMsg("Stepping out");
    const U64 Hint = m_RetAddrStatus.load() == 0 ? m_RetAddrHint.load() : kUnknown;
    if (Hint != PC) {
      if (Hint == kUnknown) {
        return StepOut();
      }
      m_HiddenStopOwner = JT_STEP_OVER;
      m_HiddenStopSP = GetSP();
      if (RunTo(Hint) == 1) {
        return 1;
      }
    }
  } else if (r == 2 && PC != Ctx.StartPC) {
    LogInfoMsg("Stepping out of circular instruction sequence");
    m_HiddenStopOwner = JT_STEP_OVER;
    m_HiddenStopSP = kUnknown;
    U64 A = kUnknown;
    if (ELFWRAP_FindNextLineAddr(PC, &A) == 0 &&
        ELFWRAP_GetFuncAtAddr(A, true) == ELFWRAP_GetFuncAtAddr(PC, true) && RunTo(A) == 1) {
      return 1;
    }
  }
  m_HiddenStopOwner = 0;
  OnStepped();
  m_IsSrcStep.store(false);
  return 0;
}

int CDevice::StepOutSimple() {
  const U64 StartSP = GetSP();
  const ELF_SYM_HANDLE StartFunc = ELFWRAP_GetFuncAtAddr(GetPC(), false);
  const ELF_SYM_HANDLE StartOuterFunc = ELFWRAP_GetFuncAtAddr(GetPC(), true);
  const bool IsInlinedStart = StartFunc && ELFWRAP_GetSymTag(StartFunc) == kTagInlinedSubroutine;
  U64 PC = GetPC();
  U64 SP = kUnknown;
  int NumSteps = 0;
  while (NumSteps < kMaxSingleSteps) {
    const U64 PrevPC = PC;
    if (StepInstBasic() != 0) {
      break;
    }
    ++NumSteps;
    if (!ReadPCSP(&PC, &SP)) {
      break;
    }
    // The epilogue raises the SP before the function returns: the function
    // was exited once a return was executed or the PC left the function.
    INST_INFO PrevInfo{};
    const bool WasReturn = CORE_GetInstInfoEx(PrevPC, &PrevInfo) == 0 && (PrevInfo.Flags & INST_FLAG_RETURN);
    const bool HasLeft = WasReturn || ELFWRAP_GetFuncAtAddr(PC, true) != StartOuterFunc;
    if (SP != kUnknown && StartSP != kUnknown && SP > StartSP && HasLeft) {
      LogInfoMsg("Function was exited");
      break;
    }
    // Code inlined into a function returns nowhere: its frame ends where the
    // PC leaves the inlined instance for the function it was inlined into, at
    // the same stack level (not in a call made from the inlined code).
    if (IsInlinedStart && ELFWRAP_GetFuncAtAddr(PC, true) == StartOuterFunc && SP != kUnknown && StartSP != kUnknown && SP >= StartSP &&
        !IsEnclosingScope(StartFunc, ELFWRAP_GetFuncAtAddr(PC, false))) {
      LogInfoMsg("Function was exited");
      break;
    }
    if (!StartFunc && ELFWRAP_GetFuncAtAddr(PC, false)) {
      LogInfoMsg("PC entered a program function from a non-program function");
      break;
    }
    if (m_Stop.load()) {
      break;
    }
  }
  if (m_IsConnectionLost.load()) {
    return -1;
  }
  LogInfoMsg("Stepped %d machine instruction(s)", NumSteps);
  if (PC != kUnknown) {
    StoreStepResult(PC, SP);
  }
  return 0;
}

int CDevice::StepOut() {
  if (!CanStep()) {
    return -1;
  }
  LogInfoMsg("-------------------- Step Out -------------------------");
  PostStatusText(164);
  m_IsSrcStep.store(true);
  if (m_RetAddrStatus.load() == 0) {
    m_HiddenStopOwner = JT_STEP_OUT;
    m_HiddenStopSP = GetSP();
    if (RunTo(m_RetAddrHint.load()) == 1) {
      return 1;
    }
    m_HiddenStopOwner = 0;
  }
  const int r = StepOutSimple();
  FinishSingleStepLoop(r);
  return r;
}

void CDevice::CompleteSrcStepOnHiddenBP(U64 PC) {
  const I32 Owner = m_HiddenStopOwner;
  if (Owner == JT_STEP_OVER || Owner == JT_STEP_OUT) {
    // A deeper call of the same code (recursion) reached the hidden
    // breakpoint first: the stepped frame has not got there yet.
    const U64 SP = GetSP();
    if (SP != kUnknown && m_HiddenStopSP != kUnknown && SP < m_HiddenStopSP && Continue() == 0) {
      return;
    }
  }
  if (Owner == JT_STEP_OVER) {
    const STEP_CONTEXT& Ctx = m_StepCtx;
    // Back from a call in the middle of a statement, the step goes on to the
    // next statement start.
    bool GoesOn = !ELFWRAP_AddrHasSrcInfo(PC) || !ELFWRAP_IsStmtAddr(PC) || IsInInlinedCall(Ctx, PC);
    // Back on the line the step started from (a loop): the line as a stop
    // shows it, at both ends.
    if (!GoesOn && PC != Ctx.StartPC && Ctx.StartPC != kUnknown) {
      GoesOn = ELFWRAP_GetAddrStopSrcLoc(PC).IsSameLine(MakeLoc(Ctx.FileIndex, Ctx.Line));
    }
    if (GoesOn) {
      LogInfoMsg("Continueing source step after resume/halt cycle");
      ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
      RestoreReplacedBP();
      m_HiddenStopOwner = 0;
      if (StepOver(0) == 1) {
        return;
      }
      m_HiddenStopOwner = JT_STEP_OVER;
      m_IsSrcStepEnding = true;
    }
  }
  OnStepped();
  HandleHalt_Step3_SemihostingIRQ(GetPC(), false);
  m_IsSrcStep.store(false);
}
