/*
 * Fills the Local Data window from the selected call frame. An unwound call stack starts a short
 * timer; its timeout passes the selected frame to UpdateFrame(), which gets the PC and function
 * from FrameAt(), has GetFrameSymbols() build the list and then swaps or updates the rows.
 * LastFramePC is the state that steers this: an unchanged PC leads to a refresh of stale values,
 * and setting it to ~0 forces the next update to rebuild. GetFrameParameters() stands apart from
 * the rows and evaluates the parameters of any frame it is given.
 */
#include "views/symbols/LocalsWindow.h"

#include <QAction>
#include <QTreeView>
#include <QElapsedTimer>

#include <algorithm>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/SymbolLists.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CallStack.h"
#include "expr/UnwindHost.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/WindowDevice.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/symbols/GlobalsWindow.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;

constexpr U32 DW_TAG_LEXICAL_BLOCK_VALUE = 11;
constexpr U32 DW_TAG_FORMAL_PARAMETER_VALUE = 5;
constexpr int LOCALS_UPDATE_DELAY_MS = 10;

CLocalsWindow*& LocalsInstance() {
  static CLocalsWindow* s_p = nullptr;
  return s_p;
}

// The width is two hex digits per address byte: 4 bytes give 8 digits, 8 bytes give 16. A reported
// size of 0 counts as 4.
QString AddrText(U64 Address) {
  const U32 Size = UNWIND_Target().GetStaticInfo().AddrSize;
  return TEXT_FormatHex(Address, static_cast<int>(2 * (Size ? Size : 4)), false, false);
}

// The PC and function of a frame; frame 0 is where the target stands, even before the
// call stack has been unwound for this halt.
void FrameAt(int StackPos, U64* pPC, ELF_SYM_HANDLE* pFunc) {
  CCallStack* pStack = CCallStack::GetInstance();
  // Positions past the end yield the invalid frame. A negative position is not caught here;
  // UpdateFrame() rejects it before calling.
  const CCallFrame* pFrame = StackPos < pStack->GetNumFrames() ? pStack->GetFrame(StackPos, 0) : &CCallFrame::Invalid();
  *pPC = pFrame->PC;
  *pFunc = pFrame->Func;
  if (StackPos == 0) {
    const IWindowDevice& Device = WINDOW_GetDevice();
    // A frame count above 0 is not proof of a current stack, as the frames may stem from an
    // earlier halt. So a differing device PC wins too, and the function is looked up again to keep
    // both outputs in step.
    if (Device.GetPCStatus() == 0 && (pStack->GetNumFrames() == 0 || Device.GetPC() != pFrame->PC)) {
      *pPC = Device.GetPC();
      *pFunc = ELFWRAP_GetFuncAtAddr(*pPC, false);
    }
  }
}

}  // namespace

// The parent matters only for the call that creates the window; later calls get the existing
// window whatever they pass.
CLocalsWindow* CLocalsWindow::GetInstance(QWidget* pParent) {
  if (LocalsInstance() == nullptr) LocalsInstance() = new CLocalsWindow(pParent);
  return LocalsInstance();
}

CLocalsWindow::CLocalsWindow(QWidget* pParent) : CSymbolsWindow(pParent, QStringLiteral("Local Data"), 0) {
  setObjectName(QStringLiteral("LocalsWindow"));
  SetWindowTitle(QStringLiteral("Local Data"));
  for (WINDOW_FLAGS f : {WINDOW_FLAGS(0x400), WINDOW_FLAGS(WF_CLEAR_ON_DISCONNECT), WINDOW_FLAGS(WF_FOLLOW_TARGET),
                         WINDOW_FLAGS(WF_IDENTIFY_BY_PREVIOUS_ROW)}) {
    SetFlag(f, true);
  }
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  if (View) View->setDragDropMode(QAbstractItemView::DragOnly);
  addAction(actionSymAutoMode);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt emits triggered for an activation but not for setChecked(), so setting the check mark from
  // code leaves AutoMode as it was.
  connect(actionSymAutoMode, &QAction::triggered, this, &CLocalsWindow::OnActionAutoModeTriggered);
}

// Resetting the pointer lets a later GetInstance() make a new window instead of returning a
// dangling one.
CLocalsWindow::~CLocalsWindow() {
  if (LocalsInstance() == this) LocalsInstance() = nullptr;
}

// The PC is forgotten together with the rows. Otherwise the next UpdateFrame() at the same PC
// would take its shortcut and leave the window empty.
void CLocalsWindow::Clear() {
  LastFramePC = ~0ull;
  CSymbolsWindow::Clear();
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES State) {
  return State == DEBUG_STATE_HALTED ? QStringLiteral("No local data") : CSymbolsWindow::GetEmptyWindowText(State);
}

void CLocalsWindow::OnDeviceDisconnectDone() { UpdateTitle(); }

void CLocalsWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The rows hold the closed program's symbols.
  Clear();
  CSymbolsWindow::OnProgramFileOpened(sFilePath);
}

// ---- Rows ----

QSymbolList CLocalsWindow::GetFrameSymbols(const QSymbolList& Previous, U64 PC, ELF_SYM_HANDLE hFunc, bool AutoMode) {
  // ELFWRAP_GetLocalSyms() below is given no PC, so the scope has to be set first.
  ELFWRAP_SetLocalScope(PC);
  ELF_SYM_HANDLE hThis = 0;
  {
    ELFWRAP_LOCK();
    hThis = hFunc ? ELFWRAP_GetThisSymbol(hFunc) : 0;
  }
  QSymbolList List;
  const ELF_SYM_LIST Locals = ELFWRAP_GetLocalSyms(true);
  CSymbol This;
  for (int i = 0; i < Locals.size(); ++i) {
    const ELF_SYM_HANDLE h = Locals[i];
    // The object pointer is held back here and added after the loop, which puts it behind the
    // other locals.
    if (!h || h == hThis) continue;
    const ELF_SYM_HANDLE Scope = ELF_NavigateSym(ELF_NavParent, h);
    // A local whose parent is a lexical block is dropped while the PC is outside that block: with
    // a block at 0x100 to 0x120 and a PC of 0x130 it gets no row. Locals directly under the
    // function pass.
    if (Scope && ELF_GetSymTag(Scope) == DW_TAG_LEXICAL_BLOCK_VALUE && !ELFWRAP_GetSymAddrRange(Scope).Contains(PC)) {
      continue;
    }
    CSymbol Sym(h, PC, i, nullptr);
    if (Sym.GetName() == QLatin1String("this")) {
      This = Sym;
    } else {
      List.append(Sym);
    }
  }
  // A "this" found among the locals is preferred if it has at least one location piece. Failing
  // that, the function's own hThis is used, and without one there is no row for it.
  if (This.IsValid() && This.GetDataLoc().NumPieces > 0) {
    List.append(This);
  } else if (hThis) {
    List.append(CSymbol(hThis, PC, static_cast<int>(Locals.size()), nullptr));
  }
  if (AutoMode) {
    // This search reads the function's source file and matches names in its text, so in auto mode
    // that cost comes with every list built here.
    const ELF_SYM_LIST Globals = CGlobalsWindow::GetGlobalVars(hFunc);
    for (int j = 0; j < Globals.size(); ++j) {
      if (Globals[j]) List.append(CSymbol(Globals[j], PC, j, nullptr));
    }
  }
  for (int j = 0; j < List.size(); ++j) {
    // Earlier bytes are carried over by position, not by name: new row 2 starts with the bytes of
    // old row 2. Constant bytes stand in where the old row had no value bytes, and rows beyond the
    // old list take those of a default symbol.
    const CSymbol Prev = j < Previous.size() ? Previous[j] : CSymbol();
    List[j].SetValueBytes(Prev.ValueBytes.isEmpty() ? Prev.ConstBytes : Prev.ValueBytes);
  }
  return List;
}

// Brings the rows in line with a frame by the cheapest of three ways: refreshing stale values when
// the PC is unchanged, updating rows in place when the number of symbols is the same, or replacing
// the list with its view state saved and restored around it.
void CLocalsWindow::UpdateFrame(int StackPos) {
  if (!IsEnabled() || StackPos < 0) return;
  U64 PC = 0;
  ELF_SYM_HANDLE hFunc = 0;
  FrameAt(StackPos, &PC, &hFunc);
  if (PC == LastFramePC) {
    RefreshStaleItems();
    UpdateTitle();
    return;
  }
  LastFramePC = PC;
  QElapsedTimer Timer;
  Timer.start();
  const QSymbolList Previous = GetSymbols();
  const QSymbolList List = GetFrameSymbols(Previous, PC, hFunc, AutoMode);
  LogToFileOnly(QStringLiteral("Local Data Window: evaluated local variables in ") +
                SYMWIN_FormatElapsed(Timer.nsecsElapsed()));
  if (List.size() != SymModel->GetNumSymbols()) {
    BackupState(0);
    // The base class version is called on purpose: this class's Clear() would reset LastFramePC,
    // set just above, and make the next update at the same PC rebuild again.
    CSymbolsWindow::Clear();
    SetSymbols(List);
    RestoreState(0);
  } else if (!UpdateSymbols(List)) {
    RefreshStaleItems();
  }
  UpdateTitle();
  LogToFileOnly(QStringLiteral("Local Data Window: updated in ") + SYMWIN_FormatElapsed(Timer.nsecsElapsed()));
}

// ---- Parameters of a frame ----

int CLocalsWindow::GetFrameParameters(int StackPos, bool ReadValues, QSymbolList& Out) {
  Out.clear();
  CCallStack* pStack = CCallStack::GetInstance();
  const CCallFrame& Frame =
      StackPos >= 0 && StackPos < pStack->GetNumFrames() ? *pStack->GetFrame(StackPos, 0) : CCallFrame::Invalid();
  if (!Frame.Func) {
    LogToFileOnly(QStringLiteral("frame @ ") + AddrText(Frame.PC) + QStringLiteral(" has no ELF API handle"));
    return -1;
  }
  // Without a known PC the location of a parameter cannot be evaluated, so the answer is "unknown"
  // and not "no parameters".
  if (Frame.PCState != VS_KNOWN) {
    LogToFileOnly(QStringLiteral("cannot evaluate function parameter values: frame with invalid call site PC"));
    return -1;
  }
  for (ELF_SYM_HANDLE h : ELFWRAP_GetLocalList(Frame.Func)) {
    {
      // Not held across the value read below, which waits for the device.
      ELFWRAP_LOCK();
      // The parent check keeps the function's own parameters and leaves out those nested deeper,
      // such as the ones of a function inlined into it.
      if (!h || ELF_GetSymTag(h) != DW_TAG_FORMAL_PARAMETER_VALUE || ELF_NavigateSym(ELF_NavParent, h) != Frame.Func) {
        continue;
      }
    }
    CSymbol Param(h, Frame.PC, 0, nullptr);
    const ELF_SYM_LOC Loc = Param.EvalLocInFrame(Frame);
    // The location evaluated for this frame replaces the symbol's own, so the caller gets the
    // place that belongs to this activation.
    Param.DataLoc = Loc;
    if (ReadValues) {
      const QString sName = Param.GetName();
      // A parameter that cannot be read is logged and still appended below without value bytes, so
      // the returned count does not depend on the reads. Values larger than 8 bytes are skipped
      // without a log entry.
      if (Loc.NumPieces == 0 || !ELF_SymLocIsDirect(Loc)) {
        LogToFileOnly(QStringLiteral("failed to update value of function parameter ") + sName +
                      QStringLiteral(": invalid data location."));
      } else if (Param.ByteSize == 0) {
        LogToFileOnly(QStringLiteral("failed to update value of function parameter ") + sName +
                      QStringLiteral(": invalid data size."));
      } else if (Param.ByteSize <= 8) {
        U8 aValue[8] = {};
        if (CDeviceDataManager::GetInstance()->ReadSymData(&Loc, static_cast<U32>(Param.ByteSize), nullptr, aValue) == 0) {
          U64 v = 0;
          memcpy(&v, aValue, 8);
          const int Offset = Param.GetLocOffset();
          // For a register-plus-offset location the bytes read are the register's, so the offset
          // is added here. A negative one works through unsigned wraparound: 0x2000 with offset -8
          // gives 0x1FF8.
          if (Offset != 0 && Loc.NumPieces == 1 && Loc.Pieces[0].Kind == SYM_LOC_REGISTER_OFFSET) v += Offset;
          Param.SetValueBytes(SYM_U64Bytes(v, static_cast<int>(Param.ByteSize)));
        } else {
          LogToFileOnly(QStringLiteral("failed to read value data of symbol ") + sName);
        }
      }
    }
    Out.append(Param);
  }
  if (!Out.isEmpty()) return static_cast<int>(Out.size());
  ELFWRAP_LOCK();
  ELF_SYM_HANDLE Decl = Frame.Func;
  // An inlined instance refers to its abstract origin for the declaration, and the prototyped flag
  // is looked up there. In C, f(void) normally carries the flag and gives 0, while an old-style
  // f() does not and gives -1.
  if (ELF_GetSymTag(Decl) == DW_TAG_INLINED_SUBROUTINE_VALUE) Decl = ELF_NavigateSym(ELF_NavAbstractOrigin, Decl);
  const Dwarf_Die Die = Decl ? ELF_GetSymDie(Decl) : nullptr;
  return (Die && ELF_GetOwnFlag(Die, DW_AT_prototyped)) ? 0 : -1;
}

// ---- Title ----

// The frame is named when it is a caller's, and also the innermost one while the context of a
// task other than the running one is shown.
QString CLocalsWindow::GetFrameText() {
  CCallStack* pStack = CCallStack::GetInstance();
  // No selection (-1) counts as the innermost frame.
  const int Selected = std::max(pStack->GetSelectedIndex(), 0);
  if (Selected == 0 && UNWIND_GetActiveTaskId() == 0) return QString();
  const CCallFrame& Frame =
      Selected < pStack->GetNumFrames() ? *pStack->GetFrame(Selected, 0) : CCallFrame::Invalid();
  if (Frame.Func) return ELFWRAP_GetSymName(Frame.Func, 0);
  if (Frame.PCState != VS_KNOWN) return QString();
  return AddrText(Frame.PC);
}

void CLocalsWindow::UpdateTitle() {
  const IWindowDevice& Device = WINDOW_GetDevice();
  // While a connected target runs there is no current frame to name, so the title falls back to
  // the window's name.
  if (!Device.IsConnected() || Device.IsHalted()) {
    const QString sFrame = GetFrameText();
    SetWindowTitle(sFrame.isEmpty() ? QStringLiteral("Local Data") : QStringLiteral("Local Data @ ") + sFrame);
  } else {
    SetWindowTitle(GetName());
  }
}

// ---- Events ----

void CLocalsWindow::OnCallStackUnwinded() {
  // Stopping and restarting begins the wait anew, so unwinds that follow each other within 10 ms
  // push the update back instead of each causing one.
  UpdateTimer->stop();
  UpdateTimer->setInterval(LOCALS_UPDATE_DELAY_MS);
  UpdateTimer->start();
}

void CLocalsWindow::OnUpdateTimerTimeout() {
  // Comes before the enabled check, so a pending limit is written even while the window is
  // disabled.
  WritePendingMemberLimit();
  if (!IsEnabled()) return;
  const int Selected = CCallStack::GetInstance()->GetSelectedIndex();
  UpdateFrame(Selected < 0 ? 0 : Selected);
}

void CLocalsWindow::OnCallFrameEvaluated(int StackPos, U32, U64*, U8*) {
  // The PC is often unchanged here, and UpdateFrame() then refreshes stale items only. Without
  // marking the values stale first, the old ones would stay.
  Invalidate();
  UpdateFrame(StackPos);
}

void CLocalsWindow::OnActionAutoModeTriggered() {
  if (actionSymAutoMode->isChecked() == AutoMode) return;
  AutoMode = actionSymAutoMode->isChecked();
  // The PC has not changed, but the set of symbols may have, so the shortcut in UpdateFrame() must
  // be bypassed. With no frame selected, the reset takes effect at the next update.
  LastFramePC = ~0ull;
  const int Selected = CCallStack::GetInstance()->GetSelectedIndex();
  if (Selected >= 0) UpdateFrame(Selected);
}

void CLocalsWindow::OnContextMenuRequested(QPoint TablePos) {
  CPopupMenu Menu(this);
  const bool HasCurrent = MapToSource(GetCurrentIndex(0)).isValid();
  if (HasCurrent) {
    AddItemCommands(&Menu, {ID_BP_EDIT_DIALOG_WP, ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD},
                    {ID_SHOW_SOURCE, ID_SHOW_DATA});
  }
  if (!Menu.isEmpty()) Menu.addSeparator();
  AddViewCommands(&Menu, TablePos, HasCurrent);
  Menu.addAction(actionSymShowMemberFuncs);
  Menu.addAction(actionSymAutoMode);
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0) Menu.addAction(actionToggleFilterBar);
  if (!Menu.isEmpty() && View) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
}

#include "moc_LocalsWindow.cpp"
