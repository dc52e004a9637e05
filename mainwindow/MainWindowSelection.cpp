// Selection synchronisation: what the user selects in any window becomes the stored
// argument list of the context commands (Show.Source, Show.Disassembly, Show.CallGraph,
// Show.Data, Show.MemoryMap, Watch.Add, Watch.Quick, DataGraph.Add), so that a menu
// item, toolbar button or shortcut of one of them acts on the item selected last. The
// main window also keeps the instruction-trace back-trace selection and repaints the
// windows when the back-trace mode changes.

#include <QMutexLocker>

#include <initializer_list>

#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/BacktraceSelection.h"
#include "gui/Theme.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceWindow.h"
#include "views/symbols/SymbolsWindow.h"

using namespace MainWindowIds;

namespace {

constexpr U32 TAG_SUBPROGRAM = 0x2E;
constexpr U32 TAG_INLINED_SUBROUTINE = 0x1D;
constexpr I32 NAME_QUALIFIED_WHEN_AMBIGUOUS = 2;

// Hexadecimal with as many digits as a code address of the core has.
QString CodeAddrText(U64 Addr) {
  const U32 Bytes = CORE_GetStaticInfo().AddrSize != 0 ? CORE_GetStaticInfo().AddrSize : 4;
  return TEXT_FormatHex(Addr, static_cast<int>(Bytes * 2));
}

void ClearArgs(std::initializer_list<int> Ids) {
  for (const int Id : Ids) {
    ACTION_ClearArgs(Id);
  }
}

// The first function or inlined instance whose code begins at the location.
ELF_SYM_HANDLE FirstFunctionAt(const CSrcLoc& Loc) {
  static const U32 s_aTags[] = {TAG_SUBPROGRAM, TAG_INLINED_SUBROUTINE};
  const ELF_SYM_LIST Funcs = ELFWRAP_FilterSymsByTag(ELFWRAP_GetSymsAtSrcLoc(Loc), 2, s_aTags);
  return Funcs.isEmpty() ? 0 : Funcs.first();
}

}  // namespace

I64 MAINWIN_GetSelectedBacktrace() { return GUI_GetSelectedBacktrace(); }

void CMainWindow::OnSrcLocSelected(CSrcLoc Location, int Type) {
  ACTION_ClearArgs(ID_SHOW_SOURCE);
  if (Type == 0) {
    ACTION_ClearArgs(ID_SHOW_DISASSEMBLY);
  }
  ACTION_ClearArgs(ID_SHOW_CALL_GRAPH);
  if (Location.IsValid()) {
    const QString sLoc = Location.ToString();
    ACTION_SetArgValues(ID_SHOW_SOURCE, sLoc);
    bool HasCode = false;
    {
      ELFWRAP_LOCK();
      HasCode = ELFWRAP_SrcLineHasCode(Location);
    }
    if (HasCode && Type == 0) {
      ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, sLoc);
    }
    if (const ELF_SYM_HANDLE hFunc = FirstFunctionAt(Location)) {
      ACTION_SetArgValues(ID_SHOW_CALL_GRAPH, ELFWRAP_GetSymName(hFunc, NAME_QUALIFIED_WHEN_AMBIGUOUS));
    }
  }
  UpdateActions();
}

void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE ElfHandle) {
  ClearArgs({ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_CALL_GRAPH,
         ID_SHOW_MEMORY_MAP});
  const QString sName = ELFWRAP_GetSymName(ElfHandle, NAME_QUALIFIED_WHEN_AMBIGUOUS);
  QString sCallSite;
  if (ELF_GetSymTag(ElfHandle) == TAG_INLINED_SUBROUTINE) {
    sCallSite = ELFWRAP_GetInlineCallSrcLoc(ElfHandle).ToString();
  }
  const U64 Addr = ELFWRAP_GetSymAddr(ElfHandle, false);
  if (Addr != ~0ULL) {
    ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, CodeAddrText(Addr));
  }
  if (!sName.isEmpty()) {
    for (const int Id : {ID_SHOW_CALL_GRAPH, ID_SHOW_MEMORY_MAP, ID_SHOW_SOURCE}) {
      ACTION_SetArgValues(Id, sName);
    }
  }
  if (!sCallSite.isEmpty()) {
    ACTION_SetArgValues(ID_SHOW_SOURCE, sCallSite);
  }
  UpdateActions();
}

// The symbol windows know their symbols by id; only an id that none of them knows is
// taken as an address.
void CMainWindow::OnSymbolSelected(U64 SymID) {
  ClearArgs({ID_SHOW_DATA, ID_SHOW_MEMORY_MAP, ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY});
  QString sExpr;
  QString sAddr;
  if (CSymbol* pSym = FindSymbolInSymbolWindows(SymID)) {
    sExpr = pSym->GetExpression();
    const U64 Addr = pSym->GetAddress();
    if (Addr != 0) {
      sAddr = TEXT_FormatHex(Addr, 0, true, false);
    }
  } else {
    const ELF_SYM_LIST Syms = ELFWRAP_GetSymsAtAddr(SymID, true, true, true);
    if (!Syms.isEmpty()) {
      sExpr = ELFWRAP_GetSymName(Syms.first(), 0);
    }
  }
  if (!sExpr.isEmpty()) {
    ACTION_SetArgValues(ID_SHOW_DATA, sExpr, sAddr);
    ACTION_SetArgValues(ID_SHOW_MEMORY_MAP, sExpr, sAddr);
    for (const int Id : std::initializer_list<int>{ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD,
                         ID_SHOW_SOURCE}) {
      ACTION_SetArgValues(Id, sExpr);
    }
  }
  UpdateActions();
}

CSymbol* CMainWindow::FindSymbolInSymbolWindows(U64 SymID) {
  for (CWindow* pWindow : std::as_const(m_aWindows)) {
    if (auto* pSymbols = qobject_cast<CSymbolsWindow*>(pWindow)) {
      if (CSymbol* pSym = pSymbols->GetSymbol(SymID)) {
        return pSym;
      }
    }
  }
  return nullptr;
}

void CMainWindow::OnInstSelected(U64 Addr) {
  ClearArgs({ID_SHOW_DISASSEMBLY, ID_SHOW_SOURCE, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP,
         ID_SHOW_CALL_GRAPH});
  if (Addr == ~0ULL) {
    UpdateActions();
    return;
  }
  U32 Size = CORE_GetItemSizeAt(Addr);
  if (Size == 0) {
    Size = CORE_GetStaticInfo().MinInstLen;
  }
  const QString sSize = QString::number(Size);
  const QString sAddr = CodeAddrText(Addr);
  const ELF_SYM_HANDLE hFunc = ELFWRAP_GetFuncAtAddr(Addr, false);
  ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, sAddr);
  if (!ELFWRAP_GetAddrSrcLocsNear(Addr).isEmpty()) {
    ACTION_SetArgValues(ID_SHOW_SOURCE, sAddr);
  }
  if (hFunc != 0) {
    ACTION_SetArgValues(ID_SHOW_CALL_GRAPH, ELFWRAP_GetSymName(hFunc, NAME_QUALIFIED_WHEN_AMBIGUOUS));
  }
  ACTION_SetArgValues(ID_SHOW_DATA, sAddr, sSize);
  ACTION_SetArgValues(ID_SHOW_MEMORY_MAP, sAddr, sSize);
  UpdateActions();
}

void CMainWindow::OnBacktraceSelected(I64 StackPos) {
  if (StackPos == GUI_GetSelectedBacktrace()) {
    return;
  }
  // Stored with its PC before anyone hears of it: the windows that follow the trace's
  // position (the call stack among them) read the PC in their handlers.
  GUI_SetSelectedBacktrace(StackPos);
  emit BacktraceSelectionChanged(StackPos);
}

void CMainWindow::OnBacktraceSelectionChanged(I64 StackPos) { GUI_SetBacktraceSelected(StackPos >= 0); }

void CMainWindow::OnBacktraceModeChanged(bool IsActive) {
  (void)IsActive;
  for (CWindow* pWindow : m_aWindows) {
    if (pWindow != nullptr) {
      pWindow->Repaint();
    }
  }
}

void CMainWindow::OnCallStackChanged() {
  for (CWindow* pWindow : {m_pDisassemblyWindow, m_pSourceWindow}) {
    if (pWindow != nullptr) {
      pWindow->Repaint();
    }
  }
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) {
    pSource->UpdateSidebarProfiles();
    pSource->UpdateSidebarIcons();
  }
  if (auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow)) {
    pDisassembly->UpdateSidebar();
  }
}
