// The Break commands: code breakpoints on addresses and source lines, data
// breakpoints on addresses and symbols, edits of a breakpoint's condition, extra
// actions, type and script function, the vector catch and the clearing of all.

#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ScriptConstants.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/VectorCatchDataModel.h"
#include "views/profile/CodeAnalysis.h"

using namespace BreakCommandIds;

namespace {

constexpr I64 MAX_BP_TYPE = BP_TYPE_MIXED;

// Refuses an empty or too long argument list (wrong count) or the argument that the parser of data
// breakpoints named; true when the arguments are accepted.
bool CheckWatchpointArgs(int Id, const QStringList& Args, int Form) {
  if (!ACTION_CheckArgCount(Id, 1)) {
    return false;
  }
  if (Form < 0) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(-1 - Form));
    return false;
  }
  return true;
}

// The edited record goes to the store and, where the window exists, into its tables at
// once: an edit posts no device job, so no device report would show it.
void EditBreakpoint(const BP_RECORD& Bp) {
  if (CBreakpointWindow* pBreakpoints = CBreakpointWindow::GetInstance()) {
    pBreakpoints->EditBreakpoint(Bp);
  } else {
    BREAK_EditBreakpoint(Bp);
  }
}

// Clears the command's error text and keeps its result, so that a command that goes on
// without an error returns what the run started with (0), not the -1 of a refusal.
void ClearErrorText(int Id) {
  const I64 Result = ACTION_GetResult(Id);
  ACTION_ReportError(Id, QString());
  ACTION_SetResult(Id, Result);
}

I32 DefaultBPType() { return static_cast<I32>(SYSVAR_GetValue(&SysVarTable[VAR_BREAKPOINT_TYPE])); }

// A Type argument: a script constant or a number from 0 to 6; -1 otherwise, after
// reporting "Invalid parameter" with the text.
I32 ParseBPType(int Id, const QString& sType) {
  const I64 Type = CONST_ParseValue(sType);
  if (Type < 0 || Type > MAX_BP_TYPE) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sType);
    return -1;
  }
  return static_cast<I32>(Type);
}

// Whether an address lies past the address space of the core (4 bytes of address on a
// 32-bit core); nothing is past it while no core is known.
bool IsPastAddressSpace(U64 Addr) {
  const U32 AddrSize = CORE_GetStaticInfo().AddrSize;
  return AddrSize > 0 && AddrSize < 8 && (Addr >> (8 * AddrSize)) != 0;
}

// Sets a code breakpoint at an address unless one of the type is already on.
void SetBreakpointAtAddr(int Id, const QString& sAddr, const QString* psType) {
  const U64 Addr = BREAK_EvalAddress(sAddr);
  if (Addr == ~0ull || IsPastAddressSpace(Addr)) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sAddr);
    return;
  }
  const I32 Type = psType ? ParseBPType(Id, *psType) : DefaultBPType();
  if (Type < 0) {
    return;
  }
  // The instruction is decoded before the breakpoint shows it.
  if (!ANALYSIS_HasDisasmText(Addr) && ANALYSIS_DisasmFunctionAt(Addr) != 0) {
    ANALYSIS_GetInstSize(Addr);
  }
  if (BREAK_IsBreakpointStateOnAddr(Addr, BP_STATE_ON, Type)) {
    MAINWIN_ReportMsg(Id, CMDMSG_BP_ALREADY_SET);
    return;
  }
  CDevice::GetInstance()->SetBreakpointAsync(Addr, BP_STATE_ON, static_cast<BP_TYPES>(Type));
}

// Parses a source location; a parse error is reported and the (invalid) location is
// still returned, so that the command goes on.
CSrcLoc ParseSrcLocArg(int Id, const QString& sText) {
  QString sError;
  const CSrcLoc Loc = BREAK_ParseSrcLoc(sText, &sError);
  if (!sError.isEmpty()) {
    ACTION_ReportError(Id, sError);
  }
  return Loc;
}

void SetBreakpointOnSrc(int Id, const QString& sLoc, const QString* psType) {
  const CSrcLoc Loc = ParseSrcLocArg(Id, sLoc);
  const I32 Type = psType ? ParseBPType(Id, *psType) : DefaultBPType();
  if (Type < 0) {
    return;
  }
  if (BREAK_IsBreakpointStateOnSrcLoc(Loc, BP_STATE_ON, Type)) {
    MAINWIN_ReportMsg(Id, CMDMSG_BP_ALREADY_SET);
    return;
  }
  BREAK_SetBreakpointStateOnSrcLoc(Loc, BP_STATE_ON, Type);
}

// The four set commands: the arguments are read, the count checked and the error text
// cleared before the location (and the type, when the command has one) are used.
void RunSetCommand(int Id, bool HasType, void (*pfSet)(int, const QString&, const QString*)) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  ClearErrorText(Id);
  const QString sType = Args.value(1);
  pfSet(Id, Args.value(0), HasType ? &sType : nullptr);
}

// Enable, disable or clear the breakpoint of a source line.
void ChangeBreakpointOnSrc(int Id, I32 RequiredState, I32 NewState, int FailMsg) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const CSrcLoc Loc = ParseSrcLocArg(Id, ACTION_GetArgs(Id).value(0));
  const BP_RECORD Bp = BREAK_GetBreakpointBySrcLoc(Loc);
  const bool IsClear = NewState == BP_STATE_OFF;
  const bool IsWanted = IsClear ? Bp.State != BP_STATE_OFF : Bp.State == RequiredState;
  if (!IsWanted) {
    MAINWIN_ReportMsg(Id, FailMsg);
    return;
  }
  if (IsClear) {
    BREAK_ClearBreakpointOnSrcLoc(Loc);
  } else {
    BREAK_SetBreakpointStateOnSrcLoc(Loc, NewState, static_cast<I32>(Bp.PermittedImpl));
  }
}

// Enable or disable the breakpoint at an address.
void ChangeBreakpointAtAddr(int Id, I32 RequiredState, I32 NewState, int FailMsg) {
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sAddr = ACTION_GetSingleArg(Id);
  const U64 Addr = BREAK_EvalAddress(sAddr);
  if (Addr == ~0ull) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sAddr);
    return;
  }
  const BP_RECORD Bp = BREAK_GetBreakpointByAddr(Addr);
  if (Bp.State != RequiredState) {
    MAINWIN_ReportMsg(Id, FailMsg);
    return;
  }
  CDevice::GetInstance()->SetBreakpointAsync(Addr, static_cast<BP_STATES>(NewState),
                                             static_cast<BP_TYPES>(Bp.PermittedImpl));
}

// The address of Break.Clear: the expression's address, else the location text
// resolved under the symbol-database lock; -1 when neither.
U64 EvalClearAddress(const QString& sText) {
  const U64 Addr = EXPR_Evaluate(sText).GetAddress();
  if (Addr != ~0ull) {
    return Addr;
  }
  ELFWRAP_LOCK();
  I32 Kind = LOCATION_NONE;
  const CAddrRange Range = ELFWRAP_ResolveLocation(sText, &Kind);
  return Kind < 0 ? ~0ull : Range.Start;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Address commands

void CMainWindow::OnActionBreakSetTriggered() { RunSetCommand(ID_BREAK_SET, false, SetBreakpointAtAddr); }

void CMainWindow::OnActionBreakSetExTriggered() { RunSetCommand(ID_BREAK_SET_EX, true, SetBreakpointAtAddr); }

void CMainWindow::OnActionBreakClearTriggered() {
  const int Id = ID_BREAK_CLEAR;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sAddr = ACTION_GetSingleArg(Id);
  const U64 Addr = EvalClearAddress(sAddr);
  if (Addr == ~0ull) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sAddr);
    return;
  }
  if (BREAK_GetBreakpointByAddr(Addr).IsDerived) {
    MAINWIN_ReportMsg(Id, CMDMSG_DERIVED_BP);
    return;
  }
  CDevice* pDevice = CDevice::GetInstance();
  const int Idx = pDevice->BpListFind(Addr);
  const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
  if (pEntry == nullptr || pEntry->State == BP_STATE_OFF) {
    MAINWIN_ReportMsg(Id, CMDMSG_BP_NOT_SET);
    return;
  }
  pDevice->ClearBreakpointAsync(Addr);
}

void CMainWindow::OnActionBreakEnableTriggered() {
  ChangeBreakpointAtAddr(ID_BREAK_ENABLE, BP_STATE_DISABLED, BP_STATE_ON, CMDMSG_BP_NOT_DISABLED);
}

void CMainWindow::OnActionBreakDisableTriggered() {
  ChangeBreakpointAtAddr(ID_BREAK_DISABLE, BP_STATE_ON, BP_STATE_DISABLED, CMDMSG_BP_NOT_SET);
}

// ---------------------------------------------------------------------------------------
// Source-line commands

void CMainWindow::OnActionBreakSetOnSrcTriggered() { RunSetCommand(ID_BREAK_SET_ON_SRC, false, SetBreakpointOnSrc); }

void CMainWindow::OnActionBreakSetOnSrcExTriggered() {
  RunSetCommand(ID_BREAK_SET_ON_SRC_EX, true, SetBreakpointOnSrc);
}

void CMainWindow::OnActionBreakClearOnSrcTriggered() {
  ChangeBreakpointOnSrc(ID_BREAK_CLEAR_ON_SRC, BP_STATE_OFF, BP_STATE_OFF, CMDMSG_BP_NOT_SET);
}

void CMainWindow::OnActionBreakEnableOnSrcTriggered() {
  ChangeBreakpointOnSrc(ID_BREAK_ENABLE_ON_SRC, BP_STATE_DISABLED, BP_STATE_ON, CMDMSG_BP_NOT_DISABLED);
}

void CMainWindow::OnActionBreakDisableOnSrcTriggered() {
  ChangeBreakpointOnSrc(ID_BREAK_DISABLE_ON_SRC, BP_STATE_ON, BP_STATE_DISABLED, CMDMSG_BP_NOT_SET);
}

// ---------------------------------------------------------------------------------------
// Data breakpoints

void CMainWindow::OnActionBreakSetOnDataTriggered() { OnActionBreakSetOnData(ID_BREAK_SET_ON_DATA); }
void CMainWindow::OnActionBreakClearOnDataTriggered() { OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_DATA); }
void CMainWindow::OnActionBreakEnableOnDataTriggered() { OnActionBreakSetOnData(ID_BREAK_ENABLE_ON_DATA); }
void CMainWindow::OnActionBreakDisableOnDataTriggered() { OnActionBreakSetOnData(ID_BREAK_DISABLE_ON_DATA); }
void CMainWindow::OnActionBreakSetOnSymbolTriggered() { OnActionBreakSetOnData(ID_BREAK_SET_ON_SYMBOL); }
void CMainWindow::OnActionBreakClearOnSymbolTriggered() { OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_SYMBOL); }
void CMainWindow::OnActionBreakEnableOnSymbolTriggered() { OnActionBreakSetOnData(ID_BREAK_ENABLE_ON_SYMBOL); }
void CMainWindow::OnActionBreakDisableOnSymbolTriggered() { OnActionBreakSetOnData(ID_BREAK_DISABLE_ON_SYMBOL); }

// The shared slot of the eight data commands: the action gives the state to set.
void CMainWindow::OnActionBreakSetOnData(int ActionID) {
  const I32 State = ACTION_GetBPStateOfAction(ActionID);
  const QStringList Args = ACTION_GetArgs(ActionID);
  WP_RECORD Parsed;
  const int Form = BREAK_ParseWatchpointArgs(&Parsed, Args);
  if (!CheckWatchpointArgs(ActionID, Args, Form)) {
    return;
  }
  QList<WP_RECORD> List;
  if (State == BP_STATE_ON) {
    // An expression without a data address (a function, a register) names nothing.
    if (!Parsed.IsValidRecord) {
      MAINWIN_ReportMsg(ActionID, CMDMSG_INVALID_PARAM, Args.value(0));
      return;
    }
    Parsed.Wp.State = BP_STATE_ON;
    List << Parsed;
  } else {
    List = BREAK_FindWatchpoints(Args);
    if (List.isEmpty()) {
      MAINWIN_ReportMsg(ActionID, CMDMSG_NO_MATCHING_BP);
      return;
    }
    for (WP_RECORD& r : List) {
      r.Wp.State = State;
    }
  }
  if (State == BP_STATE_OFF) {
    BREAK_ClearWatchpoints(List);
  } else {
    BREAK_SetWatchpoints(List);
  }
}

// The edit replaces the data breakpoints at the address by one with the new settings.
// The new settings are checked before anything is cleared, so that refused arguments
// leave the old data breakpoint in place.
void CMainWindow::OnActionBreakEditOnDataTriggered() {
  const QStringList Args = ACTION_GetArgs(ID_BREAK_EDIT_ON_DATA);
  WP_RECORD Parsed;
  const int Form = BREAK_ParseWatchpointArgs(&Parsed, Args);
  if (!CheckWatchpointArgs(ID_BREAK_EDIT_ON_DATA, Args, Form)) {
    return;
  }
  ACTION_SetArgs(ID_BREAK_CLEAR_ON_DATA, Args.mid(0, 2));
  ACTION_SetArgs(ID_BREAK_SET_ON_DATA, Args);
  OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_DATA);
  OnActionBreakSetOnData(ID_BREAK_SET_ON_DATA);
}

void CMainWindow::OnActionBreakEditOnSymbolTriggered() {
  const QStringList Args = ACTION_GetArgs(ID_BREAK_EDIT_ON_SYMBOL);
  WP_RECORD Parsed;
  const int Form = BREAK_ParseWatchpointArgs(&Parsed, Args);
  if (!CheckWatchpointArgs(ID_BREAK_EDIT_ON_SYMBOL, Args, Form)) {
    return;
  }
  ACTION_SetArgValues(ID_BREAK_CLEAR_ON_SYMBOL, Args.value(0));
  ACTION_SetArgs(ID_BREAK_SET_ON_SYMBOL, Args);
  OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_SYMBOL);
  OnActionBreakSetOnData(ID_BREAK_SET_ON_SYMBOL);
}

void CMainWindow::OnActionBreakClearAllTriggered() {
  if (ACTION_CheckArgCount(ID_BREAK_CLEAR_ALL, -1)) {
    BREAK_ClearAllBreakpoints();
  }
}

void CMainWindow::OnActionBreakClearAllOnDataTriggered() {
  if (ACTION_CheckArgCount(ID_BREAK_CLEAR_ALL_ON_DATA, -1)) {
    BREAK_ClearAllWatchpoints();
  }
}

// ---------------------------------------------------------------------------------------
// Commands on an existing breakpoint

// Condition, trigger-on-change, skip count, task and messages; the script function
// that the breakpoint has stays with it (Break.SetCommand changes it).
void CMainWindow::OnActionBreakEditTriggered() {
  const int Id = ID_BREAK_EDIT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  BP_RECORD Bp = BREAK_GetBreakpointByLocation(Args.value(0));
  if (!Bp.IsValid()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  Bp.Cond.Condition = Args.value(1);
  bool IsOk = false;
  bool DoTrigger = TEXT_ParseBool(Args.value(2), &IsOk);
  if (!IsOk) {
    DoTrigger = Args.value(2).trimmed().toULongLong(&IsOk, 0) != 0 && IsOk;
  }
  Bp.Cond.DoTriggerOnChange = DoTrigger;
  Bp.Cond.SkipCount = static_cast<U32>(Args.value(3).trimmed().toULongLong(&IsOk, 0));
  Bp.Cond.DoReloadSkip = false;
  Bp.Cond.TaskName = Args.value(4);
  Bp.Actions.ConsoleMsg = Args.value(5);
  Bp.Actions.PopupMsg = Args.value(6);
  EditBreakpoint(Bp);
}

void CMainWindow::OnActionBreakSetCommandTriggered() {
  const int Id = ID_BREAK_SET_COMMAND;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  BP_RECORD Bp = BREAK_GetBreakpointByLocation(Args.value(0));
  if (!Bp.IsValid()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  Bp.Actions.ScriptCallback = Args.value(1);
  EditBreakpoint(Bp);
}

void CMainWindow::OnActionBreakSetCommandOnAddrTriggered() {
  const int Id = ID_BREAK_SET_CMD_ON_ADDR;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  U64 Addr = 0;
  if (!MAINWIN_ParseAddrText(Args.value(0), &Addr)) {
    Addr = 0;  // a text that is no number names address 0
  }
  BP_RECORD Bp = BREAK_GetBreakpointByAddr(Addr);
  if (!Bp.IsValid()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  Bp.Actions.ScriptCallback = Args.value(1);
  EditBreakpoint(Bp);
}

void CMainWindow::OnActionBreakSetTypeTriggered() {
  const int Id = ID_BREAK_SET_TYPE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  const BP_RECORD Bp = BREAK_GetBreakpointByLocation(Args.value(0));
  if (!Bp.IsValid()) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
    return;
  }
  const I32 Type = ParseBPType(Id, Args.value(1));
  if (Type < 0) {
    return;
  }
  if (Bp.SrcLoc.IsValid()) {
    BREAK_SetBreakpointStateOnSrcLoc(Bp.SrcLoc, Bp.State, Type);
  } else {
    BREAK_SetBreakpointState(Bp.Addr, Bp.State, Type);
  }
}

void CMainWindow::OnActionBreakSetVectorCatchTriggered() {
  const int Id = ID_BREAK_SET_VECTOR_CATCH;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  bool IsOk = false;
  const U32 Mask = ACTION_GetArgs(Id).value(0).trimmed().toUInt(&IsOk, 0);
  if (!IsOk) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM);
    return;
  }
  // The table learns the plug-in's entries first: without entries nothing is posted.
  if (CBreakpointWindow* pBreakpoints = CBreakpointWindow::GetInstance()) {
    pBreakpoints->GetVectorCatchModel()->Refresh();
    pBreakpoints->GetVectorCatchModel()->WriteVectorCatch(Mask);
  }
}
