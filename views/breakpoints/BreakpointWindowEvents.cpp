// How the breakpoint window follows what happens around it: row clicks and focus
// choose its current records and show their places in the other windows; selections in
// other windows choose them too; the program file, plug-ins and the breakpoint-type
// variable re-resolve or re-send the lists; the device's reports rebuild the tables, and
// a halt on a conditional breakpoint is answered with its skip count, task filter and
// condition.

#include <QDockWidget>
#include <QTreeView>

#include "commands/ActionRegistry.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CallStack.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "project/Project.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "views/breakpoints/BreakpointWindow.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "views/breakpoints/VectorCatchDataModel.h"

namespace {

using namespace ShowCommandIds;

constexpr int VAR_ID_BREAKPOINT_TYPE = 3;

TP_RECORD NoTracepoint() {
  TP_RECORD t;
  t.Tp.Addr = ~0ull;
  return t;
}

// An address that is no instruction start moves to the next instruction.
U64 InstructionStart(U64 Addr) {
  if (CORE_IsInstAddress(Addr)) {
    return Addr;
  }
  U64 Next = Addr;
  return CORE_GetNextInstAddr(Addr, &Next) >= 0 ? Next : Addr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lists as a whole

QString CBreakpointWindow::GetClearAllPostfix() {
  if (VectorCatchView && VectorCatchView->hasFocus()) {
    return QStringLiteral("Vector Catches");
  }
  if (CurBp.IsValid()) {
    return QStringLiteral("Breakpoints");
  }
  if (CurWp.IsValid()) {
    return QStringLiteral("Data Breakpoints");
  }
  return CurTp.IsValid() ? QStringLiteral("Tracepoints") : QString();
}

void CBreakpointWindow::Clear() {
  BREAK_ClearAllBreakpoints();
  BREAK_ClearAllWatchpoints();
  BREAK_ClearAllTracepoints();
}

void CBreakpointWindow::ReapplyLists() {
  BREAK_ReapplyBreakpoints();
  if (BreakpointsModel) {
    BREAK_SetWatchpoints(BREAK_GetWatchpoints());
    BREAK_SetTracepoints(BREAK_GetTracepoints());
  }
  RewriteVectorCatch();
}

void CBreakpointWindow::ReapplyAll() {
  BackupState(0);
  const QList<BP_RECORD> Bps = BREAK_GetBreakpoints(true);
  const QList<WP_RECORD> Wps = BREAK_GetWatchpoints();
  const QList<TP_RECORD> Tps = BREAK_GetTracepoints();
  BREAK_ClearAllBreakpoints();
  BREAK_ClearAllWatchpoints();
  BREAK_ClearAllTracepoints();
  BREAK_WaitForBreakpointJobs();
  for (const BP_RECORD& b : Bps) {
    if (b.SrcLoc.IsValid()) {
      ReapplySrcBreakpoint(b);
    } else {
      ReapplyAddrBreakpoint(b);
    }
  }
  // A data breakpoint on an expression follows the expression to its new address; one
  // given only by an address is not set again.
  QList<WP_RECORD> NewWps;
  for (const WP_RECORD& w : Wps) {
    if (w.Symbol.isEmpty()) {
      continue;
    }
    const WP_RECORD n =
        BREAK_BuildWatchpoint(w.Symbol, w.Wp.State, w.Wp.AccessType, w.Wp.AccessSize, w.Wp.Data, w.Wp.DataMask);
    if (n.Wp.State != BP_STATE_UNKNOWN && n.Wp.Addr != ~0ull) {
      NewWps << n;
    }
  }
  BREAK_SetWatchpoints(NewWps);
  QList<TP_RECORD> NewTps;
  for (TP_RECORD t : Tps) {
    if (t.SrcLoc.IsValid()) {
      const CSrcLoc l = BREAK_GetBestFitSrcLoc(CSrcLoc{t.SrcLoc.File, t.SrcLoc.Line, t.SrcLoc.Column, 0});
      t.SrcLoc.File = l.File;
      t.SrcLoc.Line = l.Line;
      t.SrcLoc.Column = l.Column;
      // The address follows the line's code in the rebuilt program.
      const U64 a = ELFWRAP_GetSrcLocAddr(CSrcLoc{l.File, l.Line, 0, 0});
      if (a != ~0ull) {
        t.Tp.Addr = a;
      }
    } else {
      t.Tp.Addr = InstructionStart(t.Tp.Addr);
    }
    NewTps << t;
  }
  BREAK_SetTracepoints(NewTps);
  RewriteVectorCatch();
  RestoreState(0, 0);
}

// A line whose text changed keeps its breakpoint disabled: it may no longer be the line
// the user meant. The record carries its line's text only when the line's document was
// loaded as the record was read (else its instruction's): without it the line counts as
// unchanged.
void CBreakpointWindow::ReapplySrcBreakpoint(BP_RECORD Bp) {
  const CSrcLoc l = BREAK_GetBestFitSrcLoc(Bp.SrcLoc);
  if (!l.IsValid()) {
    return;
  }
  const bool IsTextRecorded = !Bp.SrcLoc.GetLineText().isEmpty();
  l.GetDocumentLines(true);
  const QString sText = l.GetLineText().trimmed();
  const I32 State =
      !IsTextRecorded || sText.simplified() == Bp.GetCodeText().simplified() ? Bp.State : BP_STATE_DISABLED;
  Bp.SrcLoc = l;
  BREAK_SetBreakpointStateOnSrcLoc(l, State, static_cast<I32>(Bp.PermittedImpl));
  BREAK_WaitForBreakpointJobs();
  Bp.State = State;
  BREAK_EditBreakpoint(Bp);
}

void CBreakpointWindow::ReapplyAddrBreakpoint(BP_RECORD Bp) {
  Bp.Addr = InstructionStart(Bp.Addr);
  BREAK_SetBreakpointState(Bp.Addr, Bp.State, static_cast<I32>(Bp.PermittedImpl));
  BREAK_WaitForBreakpointJobs();
  BREAK_EditBreakpoint(Bp);
}

// ---------------------------------------------------------------------------------------
// Rows

void CBreakpointWindow::OnItemClicked(const QModelIndex& Index) {
  if (BreakpointsModel == nullptr || !HasFocus()) {
    UpdateActionStates();
    return;
  }
  if (BreakpointsModel->GetBreakpoint(Index).IsValid()) {
    OnItemClickedBP(Index);
  } else if (BreakpointsModel->GetWatchpoint(Index).IsValid()) {
    OnItemClickedWP(Index);
  } else if (BreakpointsModel->GetTracepoint(Index).IsValid()) {
    OnItemClickedTP(Index);
  }
}

void CBreakpointWindow::OnItemClickedBP(const QModelIndex& Index) {
  const BP_RECORD b = BreakpointsModel->GetBreakpoint(Index);
  if (b.IsValid()) {
    const bool IsAnnounced = HasFocus();
    if (b.SrcLoc.IsValid()) {
      U64 Addr = ~0ull;
      {
        ELFWRAP_LOCK();
        Addr = ELFWRAP_GetSrcLocAddr(b.SrcLoc);
      }
      if (IsAnnounced && Addr != ~0ull) {
        emit InstSelected(Addr);
      }
      if (IsAnnounced) {
        emit SrcLocSelected(b.SrcLoc, 0);
      }
    } else if (IsAnnounced) {
      QList<CSrcLoc> Locs;
      {
        ELFWRAP_LOCK();
        Locs = ELFWRAP_GetAddrSrcLocsNear(b.Addr);
      }
      if (!Locs.isEmpty()) {
        emit SrcLocSelected(ELFWRAP_GetAddrSrcLoc(b.Addr), 0);
      }
      emit InstSelected(b.Addr);
    }
    CurWp = WP_RECORD();
    CurTp = NoTracepoint();
    CurBp = b;
  }
  UpdateActionStates();
}

void CBreakpointWindow::OnItemClickedWP(const QModelIndex& Index) {
  const WP_RECORD w = BreakpointsModel->GetWatchpoint(Index);
  if (w.IsValid()) {
    if (HasFocus()) {
      emit InstSelected(w.Wp.Addr);
      if (!w.Symbol.isEmpty()) {
        emit SrcLocSelected(CSrcLoc::FromDescriptor(w.Symbol, true), 0);
      }
    }
    CurBp = BP_RECORD();
    CurTp = NoTracepoint();
    CurWp = w;
  }
  UpdateActionStates();
}

void CBreakpointWindow::OnItemClickedTP(const QModelIndex& Index) {
  const TP_RECORD t = BreakpointsModel->GetTracepoint(Index);
  if (t.IsValid()) {
    if (HasFocus()) {
      if (t.SrcLoc.IsValid()) {
        emit SrcLocSelected(CSrcLoc{t.SrcLoc.File, t.SrcLoc.Line, t.SrcLoc.Column, 0}, 0);
      }
      emit InstSelected(t.Tp.Addr);
    }
    CurWp = WP_RECORD();
    CurBp = BP_RECORD();
    CurTp = t;
  }
  UpdateActionStates();
}

void CBreakpointWindow::OnItemActivated(const QModelIndex& Index) {
  if (BreakpointsModel == nullptr || !HasFocus()) {
    return;
  }
  if (BreakpointsModel->GetBreakpoint(Index).IsValid()) {
    OnItemActivatedBP(Index);
  } else if (BreakpointsModel->GetWatchpoint(Index).IsValid()) {
    OnItemActivatedWP(Index);
  } else if (BreakpointsModel->GetTracepoint(Index).IsValid()) {
    OnItemActivatedTP(Index);
  }
}

void CBreakpointWindow::OnItemActivatedBP(const QModelIndex& Index) {
  if (!Index.isValid() || Index.data(Qt::CheckStateRole).isValid()) {
    return;
  }
  ACTION_Perform(BreakpointsModel->GetBreakpoint(Index).SrcLoc.IsValid() ? ID_SHOW_SOURCE : ID_SHOW_DISASSEMBLY);
}

void CBreakpointWindow::OnItemActivatedWP(const QModelIndex&) { ACTION_Perform(ID_SHOW_SOURCE); }

void CBreakpointWindow::OnItemActivatedTP(const QModelIndex& Index) {
  if (!Index.isValid() || Index.data(Qt::CheckStateRole).isValid()) {
    return;
  }
  ACTION_Perform(BreakpointsModel->GetTracepoint(Index).SrcLoc.IsValid() ? ID_SHOW_SOURCE : ID_SHOW_DISASSEMBLY);
}

void CBreakpointWindow::OnFocusChanged(bool IsFocused) {
  if (IsFocused && View) {
    OnItemClicked(MapToSource(View->currentIndex()));
  }
  CModelViewWindow::OnFocusChanged(IsFocused);  // the dock's title-bar highlight
}

// ---------------------------------------------------------------------------------------
// Selections in other windows

void CBreakpointWindow::EndSelection() {
  IsShortActionTexts = sender() == this;
  UpdateActionTexts();
  UpdateActionStates();
}

void CBreakpointWindow::OnInstSelected(U64 Addr) {
  SelectInstAddr(Addr);
  EndSelection();
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc Loc, int) {
  SetLastRequestedSrcLoc(Loc);
  SelectSrcLoc(BREAK_GetBestFitSrcLoc(Loc));
  EndSelection();
}

// A row of a symbol window names its expression; an id that no symbol window knows is
// taken as the address of a program symbol.
void CBreakpointWindow::OnSymbolSelected(U64 SymID) {
  QString sText = FindSymbolExpr(SymID);
  if (sText.isEmpty()) {
    ELFWRAP_LOCK();
    const ELF_SYM_LIST Syms = ELFWRAP_GetSymsAtAddr(SymID, true, true, true);
    if (!Syms.isEmpty()) {
      sText = ELFWRAP_GetSymName(Syms.first(), 1);
    }
  }
  SelectSymbol(sText);
  EndSelection();
}

// ---------------------------------------------------------------------------------------
// Program, plug-ins, system variables

void CBreakpointWindow::OnProgramFileOpened(const QString& sFilePath) {
  if (sFilePath == ProgramFilePath) {
    ReapplyAll();
  } else {
    Clear();
  }
  ProgramFilePath = sFilePath;
}

void CBreakpointWindow::OnProgramFileDownloaded(const QString& sFilePath) {
  if (!sFilePath.isEmpty() && DoReapplyAfterDownload) {
    DoReapplyAfterDownload = false;
    ReapplyLists();
  }
}

void CBreakpointWindow::OnPluginLoaded(const QString&, int) {
  if (VectorCatchModel) {
    VectorCatchModel->WriteVectorCatch(BREAK_ReadVectorCatchMask());
  }
  RefreshTables();
  if (QWidget* pFrame = VectorCatchView ? VectorCatchView->parentWidget() : nullptr) {
    pFrame->hide();
    pFrame->show();
  }
}

void CBreakpointWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_ID_BREAKPOINT_TYPE) {
    BREAK_SetBreakpointType(static_cast<I32>(Value));
  }
}

// ---------------------------------------------------------------------------------------
// Device

void CBreakpointWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  if (Mode == CM_ATTACH || Mode == CM_ATTACH_HALT) {
    ReapplyLists();
  } else if (Mode == CM_DOWNLOAD_RESET) {
    if (!PROJECT_GetFilePath().isEmpty()) {
      DoReapplyAfterDownload = true;
    } else {
      ReapplyLists();
    }
  }
  update();
  UpdateActionStates();
}

void CBreakpointWindow::OnDeviceDisconnectDone() {
  RefreshTables();
  Invalidate();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) {
    Clear();
  }
  update();
  UpdateActionStates();
}

void CBreakpointWindow::OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) {
  CModelViewWindow::OnDeviceResetDone(NewPC, Mode);
  CDevice::GetInstance()->PostSimpleJob(JT_RESET_BPS);
  RewriteVectorCatch();
  UpdateActionStates();
}

void CBreakpointWindow::OnDeviceWriteAccess(bool) { RefreshTables(); }

// The halt decision for a breakpoint that carries a condition mark: the skip count
// first, then the task filter and the condition. Bit 0 of the answer keeps the target
// halted.
void CBreakpointWindow::OnDeviceEvalBPCondition(U64 Addr) {
  CDevice* pDevice = CDevice::GetInstance();
  BP_RECORD b = BREAK_GetBreakpointByAddr(Addr);
  bool DoHalt = true;
  if (b.IsValid() && b.State == BP_STATE_ON) {
    ELFWRAP_SetLocalScope(Addr);
    // The condition's locals live in the frame of this halt, which no unwind has seen yet.
    CCallStack::GetInstance()->PrepareTopFrame();
    const int Idx = pDevice->BpListFind(Addr);
    const BP* pEntry = Idx < 0 ? nullptr : pDevice->BpListGet(Idx);
    const U64 h = pEntry ? pEntry->HitCnt : b.HitCount;
    b.HitCount = h;
    const I32 s = static_cast<I32>(b.Cond.SkipCount);
    const bool IsCounted =
        s <= 0 || (!b.Cond.DoReloadSkip && h > static_cast<U64>(s)) || h % (static_cast<U64>(s) + 1) == 0;
    DoHalt = IsCounted && b.CheckTaskFilter() && b.EvaluateCondition();
    if (IsCounted && b.LastCondValue != BREAK_GetBreakpointByAddr(Addr).LastCondValue) {
      // A trigger-on-change condition compares with the value of its previous hit.
      BREAK_EditBreakpoint(b);
    }
  }
  pDevice->SetBPConditionAnswer(Addr, DoHalt);
}
