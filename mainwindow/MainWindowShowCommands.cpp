// The Show and Watch commands: they bring a symbol's data, a memory-map region, a
// source line, a definition or declaration, a function of the call graph, an
// instruction of the trace, a memory address or a line of the active document into
// view, and add, insert and remove the expressions of the Watched Data window. Most of
// them resolve a text (a symbol, an expression, an address or "file:line:column") and
// hand the result to a debug window.

#include <QPointer>

#include <algorithm>

#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/InputDialog.h"
#include "gui/Theme.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/memory/MemoryWindow.h"
#include "views/profile/CallGraphWindow.h"
#include "views/registers/RegisterWindow.h"
#include "views/source/FindResultsWindow.h"
#include "views/source/SourceWindow.h"
#include "views/symbols/QuickWatchDialog.h"

#include <QGroupBox>
#include <QLineEdit>

using namespace MainWindowIds;

namespace {

using namespace ShowCommandIds;
using namespace WatchCommandIds;

// Message numbers for MAINWIN_ReportMsg. They sit beside the shared CMDMSG_ numbers that the same
// slots use for plain argument errors.
enum : int {
  MSG_RESOLVE_MEMORY_LOC = 52,
  MSG_RESOLVE_DATA_LOC = 53,
  MSG_NO_SOURCE_INFO = 66,
  MSG_NO_DEFINITION = 67,
  MSG_NO_DECLARATION = 68,
  MSG_NOT_IN_MEMORY_MAP = 76,
};

// DWARF tags of the entries that count as functions when a source line is searched: functions with
// code of their own and inlined copies.
constexpr U32 TAG_SUBPROGRAM = 0x2E;
constexpr U32 TAG_INLINED_SUBROUTINE = 0x1D;
// Forms in which ELFWRAP_GetSymName returns a name. The plain form is the one searched for in
// source text; the other goes to the call graph window.
constexpr I32 NAME_PLAIN = 0;
constexpr I32 NAME_QUALIFIED_WHEN_AMBIGUOUS = 2;

// Reports a message whose argument is the user's own text, quoted where needed, so that blanks in
// an expression do not blur into the message.
void ReportQuoted(int Id, int MsgId, const QString& sText) {
  MAINWIN_ReportMsg(Id, MsgId, TEXT_QuoteIfNeeded(sText));
}

// A size argument beyond the prototype: hexadecimal, 0 when missing or unreadable.
U32 HexSizeArg(int Id, int Index) {
  const QStringList aArgs = ACTION_GetArgs(Id);
  if (Index >= aArgs.size()) {
    return 0;
  }
  bool Ok = false;
  // Base 16 applies even without a prefix: "20" means 32 bytes. Text that does not parse, zero and
  // negative values all become 0, which the callers treat as "no size given".
  const I64 Size = TEXT_ParseInteger(aArgs.at(Index), 16, &Ok);
  return Ok && Size > 0 ? static_cast<U32>(Size) : 0;
}

// Gives 0 both for an empty text, which is not evaluated at all, and for an expression whose
// result carries no symbol handle. Callers need only the one test against 0.
ELF_SYM_HANDLE SymbolOfText(const QString& sText) {
  return sText.isEmpty() ? 0 : EXPR_Evaluate(sText).Handle;
}

// Opens the location's file and selects it: on its line the symbol's name, when the
// line holds it, else the location as it is. No focus; the cursor history grows.
void SelectNameAt(CSrcLoc Loc, const QString& sName) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  // The selection is as long as the name only if the name is found on the line: "main" selects 4
  // characters. Otherwise, and also for the empty name that Show.Source passes when its text is no
  // symbol, the length is 0 and only the position is set.
  const int CharCnt = pSource->ResolveSrcLineColumn(Loc, sName) ? static_cast<int>(sName.size()) : 0;
  pSource->SelectSrcLoc(Loc, CharCnt, false, true);
}

// The address range that the memory map covers: from its lowest region start to the
// end of its highest region; empty without regions.
CAddrRange MemoryMapRange() {
  CAddrRange Range;
  // Start begins at the highest address and End at 0, so the first region replaces both. If no
  // region is read, Start stays above End and the default range is returned.
  U64 End = 0;
  U64 Start = ~U64(0);
  // All three kinds are merged into one span, because a map may have regions of one kind where it
  // has none of another. Gaps between regions count as covered.
  for (const int Kind : {REGION_SEGMENT, REGION_SECTION, REGION_SYMBOL}) {
    const int Count = MEMMAP_GetRegionCount(Kind);
    for (int i = 0; i < Count; ++i) {
      MEMORY_REGION Region{};
      if (MEMMAP_GetRegion(Kind, i, &Region) != 0) {
        continue;
      }
      Start = std::min(Start, Region.Start);
      // A region that reaches the top of the address space would wrap: start 0xFFFFFFFFFFFFF000
      // with size 0x1000 adds up to 0. The end is then held at the highest address, so that
      // std::max does not lose it.
      const U64 RegionEnd = Region.Start + Region.Size < Region.Start ? ~U64(0) : Region.Start + Region.Size;
      End = std::max(End, RegionEnd);
    }
  }
  if (Start < End) {
    Range.Start = Start;
    Range.Size = End - Start;
  }
  return Range;
}

// The function a Show.CallGraph text names: a symbol, else a source line's first
// function, else an address's innermost function; 0 for none.
ELF_SYM_HANDLE FunctionOfText(const QString& sText) {
  // The order of the three attempts decides what an ambiguous text means: a symbol wins over a
  // source line, and a source line over an address.
  if (const ELF_SYM_HANDLE h = SymbolOfText(sText)) {
    return h;
  }
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sText, false);
  if (Loc.IsValid()) {
    static const U32 s_aTags[] = {TAG_SUBPROGRAM, TAG_INLINED_SUBROUTINE};
    // One line can belong to several symbols, variables among them. The filter keeps functions and
    // inlined copies, and the first one left is taken. A line without any falls through to the
    // address lookup.
    const ELF_SYM_LIST Funcs = ELFWRAP_FilterSymsByTag(ELFWRAP_GetSymsAtSrcLoc(Loc), 2, s_aTags);
    if (!Funcs.isEmpty()) {
      return Funcs.first();
    }
  }
  ELFWRAP_LOCK();
  I32 Kind = LOCATION_NONE;
  const CAddrRange Range = ELFWRAP_ResolveLocation(sText, &Kind);
  // Both checks are needed: the kind tells whether the text resolved at all, and a start of all
  // ones stands for a location without an address.
  if (Kind != LOCATION_NONE && Range.Start != ~0ull) {
    return ELFWRAP_GetFuncAtAddr(Range.Start, false);
  }
  return 0;
}

// The number of lines of a text, a last line without line end included.
U32 CountLines(const QString& sText) {
  // Counts line ends and adds one for an unfinished last line: "a\nb" and "a\nb\n" both have 2
  // lines. An empty text counts as 1.
  const U32 Ends = static_cast<U32>(sText.count(QLatin1Char('\n')));
  return sText.endsWith(QLatin1Char('\n')) ? Ends : Ends + 1;
}

}  // namespace

// Show.Data, Show.MemoryMap and Show.Memory take a size beyond their prototype.
void CMainWindow::OnActionShowDataTriggered() {
  // Resolves the text to a data location and hands it on to the memory or the register view,
  // depending on where the data lives. A location that is neither, or that has no pieces, opens no
  // window.
  if (!ACTION_CheckArgCount(ID_SHOW_DATA, 0, 2)) {
    return;
  }
  const QString sText = ACTION_GetArgs(ID_SHOW_DATA).value(0);
  ELF_SYM_LOC Loc{};
  U32 Size = 0;
  if (!EXPR_ResolveDataLoc(sText, &Loc, &Size)) {
    ReportQuoted(ID_SHOW_DATA, MSG_RESOLVE_DATA_LOC, sText);
    return;
  }
  // The size found with the data takes precedence; the command's own size argument only fills in
  // when that is 0. Show.Memory decides the other way round.
  if (Size == 0) {
    Size = HexSizeArg(ID_SHOW_DATA, 1);
  }
  if (Loc.NumPieces > 0) {
    if (ELF_SymLocIsInMemory(Loc)) {
      // Only the first piece of a location is shown, even if the data is spread over several.
      const U64 Addr = Loc.Pieces[0].Address;
      // Show.Memory is run by filling in its arguments and calling its slot directly. The address
      // and size travel as hexadecimal text, and an unknown size as an empty string, which that
      // slot turns back into 0.
      ACTION_SetArgs(ID_SHOW_MEMORY, {TEXT_FormatHex(Addr, 0, true), Size != 0 ? TEXT_FormatHex(Size, 0, true) : QString()});
      OnActionShowMemoryTriggered();
    } else if (ELF_SymLocIsRegister(Loc)) {
      OnActionShowRegisterTriggered(static_cast<int>(Loc.Pieces[0].Reg));
    }
  }
  ACTION_SetArgValues(ID_SHOW_DATA, sText);
}

// Shows a probe register in the first register window that knows it.
void CMainWindow::OnActionShowRegisterTriggered(int RegIndex) {
  for (CWindow* pWindow : m_aRegisterWindows) {
    auto* pRegisters = qobject_cast<CRegisterWindow*>(pWindow);
    // A window of another type yields an empty list here and is skipped below, so pRegisters is
    // not null once the loop body gets past that check.
    const QStringList aNames = pRegisters != nullptr ? pRegisters->GetRegNames(RegIndex) : QStringList();
    if (aNames.isEmpty() || aNames.first().isEmpty()) {
      continue;
    }
    ShowDebugWindow(pWindow, false);
    pRegisters->SelectRegister(aNames.first());
    return;
  }
}

void CMainWindow::OnActionShowMemoryMapTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_MEMORY_MAP, 0, 2)) {
    return;
  }
  const QString sText = ACTION_GetArgs(ID_SHOW_MEMORY_MAP).value(0);
  U64 Addr = 0;
  U32 Size = 0;
  if (!EXPR_ResolveAddr(sText, &Addr, &Size)) {
    MAINWIN_ReportMsg(ID_SHOW_MEMORY_MAP, MSG_RESOLVE_MEMORY_LOC, sText);
    return;
  }
  if (Size == 0) {
    Size = HexSizeArg(ID_SHOW_MEMORY_MAP, 1);
  }
  // The window is brought up before the range check, so the user sees the map even when the
  // address turns out to lie outside it.
  ShowDebugWindow(m_pMemoryUsageWindow, false);
  const CAddrRange Range = MemoryMapRange();
  // The test is against the whole span of the map. An address in a gap between two regions passes
  // and is left to the window.
  if (!Range.Contains(Addr)) {
    MAINWIN_ReportMsg(ID_SHOW_MEMORY_MAP, MSG_NOT_IN_MEMORY_MAP);
  } else if (auto* pUsage = qobject_cast<CMemoryUsageWindow*>(m_pMemoryUsageWindow)) {
    pUsage->ShowRegion(Addr, Size);
    pUsage->SelectRegion(REGION_ANY, Addr);
  }
  ACTION_SetArgValues(ID_SHOW_MEMORY_MAP, sText);
}

void CMainWindow::OnActionShowSourceTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_SOURCE, 0)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(ID_SHOW_SOURCE);
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sText, true);
  // The symbol only supplies the name to highlight; the place itself comes from the descriptor. A
  // text such as "file:line:column" that names no symbol therefore still works, with an empty
  // name.
  const ELF_SYM_HANDLE hSym = SymbolOfText(sText);
  const QString sName = hSym != 0 ? ELFWRAP_GetSymName(hSym, NAME_PLAIN) : QString();
  if (!Loc.IsValid()) {
    ReportQuoted(ID_SHOW_SOURCE, MSG_NO_SOURCE_INFO, sText);
    return;
  }
  // A location can be valid while its source file is absent on this machine, for instance when the
  // program was built elsewhere. The error then names the path that was looked for.
  if (!ELFWRAP_SrcFileExists(Loc.File)) {
    ACTION_ReportError(ID_SHOW_SOURCE, MAINWIN_MsgText(CMDMSG_FILE_NOT_FOUND) + QStringLiteral(": ") + Loc.GetFilePath());
    return;
  }
  SelectNameAt(Loc, sName);
  ACTION_SetArgValues(ID_SHOW_SOURCE, sText);
}

namespace {

// Show.Definition and Show.Declaration: the evaluated symbol's own location.
void ShowSymbolPlace(int Id, int MsgId, CSrcLoc (*pfGetLoc)(ELF_SYM_HANDLE)) {
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(Id);
  const ELF_SYM_HANDLE hSym = SymbolOfText(sText);
  const CSrcLoc Loc = hSym != 0 ? pfGetLoc(hSym) : CSrcLoc();
  if (!Loc.IsValid()) {
    ReportQuoted(Id, MsgId, sText);
    return;
  }
  SelectNameAt(Loc, ELFWRAP_GetSymName(hSym, NAME_PLAIN));
  ACTION_SetArgValues(Id, sText);
}

}  // namespace

void CMainWindow::OnActionShowDefinitionTriggered() {
  ShowSymbolPlace(ID_SHOW_DEFINITION, MSG_NO_DEFINITION, &ELFWRAP_GetFuncSrcLoc);
}

void CMainWindow::OnActionShowDeclarationTriggered() {
  ShowSymbolPlace(ID_SHOW_DECLARATION, MSG_NO_DECLARATION, &ELFWRAP_GetSymDeclSrcLoc);
}

void CMainWindow::OnActionShowCallGraphTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_CALL_GRAPH, 1)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(ID_SHOW_CALL_GRAPH);
  // The text is resolved before the window is shown, so a text that names no function leaves the
  // window layout as it was.
  const ELF_SYM_HANDLE hFunc = FunctionOfText(sText);
  if (hFunc == 0) {
    MAINWIN_ReportMsg(ID_SHOW_CALL_GRAPH, CMDMSG_INVALID_PARAM);
    return;
  }
  ShowDebugWindow(m_pCallGraphWindow, false);
  if (auto* pCallGraph = qobject_cast<CCallGraphWindow*>(m_pCallGraphWindow)) {
    // The window is given a name and not the handle, hence the form that is qualified when the
    // plain name would be ambiguous.
    pCallGraph->ShowFunction(ELFWRAP_GetSymName(hFunc, NAME_QUALIFIED_WHEN_AMBIGUOUS));
  }
  ACTION_SetArgValues(ID_SHOW_CALL_GRAPH, sText);
}

void CMainWindow::OnActionShowInstTraceTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_INST_TRACE, 1)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(ID_SHOW_INST_TRACE);
  U64 StackPos = 0;
  // The position is parsed as an unsigned value and converted to signed only for the signal.
  if (!MAINWIN_ParseValueText(sText, &StackPos)) {
    ReportQuoted(ID_SHOW_INST_TRACE, CMDMSG_NOT_A_NUMBER, sText);
    return;
  }
  ShowDebugWindow(m_pInstrTraceWindow, false);
  // The slot does not move the trace window itself: it shows the window and then announces the
  // position to whatever is connected to BacktraceSelected.
  emit BacktraceSelected(static_cast<I64>(StackPos));
}

void CMainWindow::OnActionShowMemoryTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_MEMORY, 1, 2)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(ID_SHOW_MEMORY);
  const QString sText = aArgs.value(0);
  U32 SizeArg = 0;
  // A missing or unreadable size is no error; it becomes 0, and the size that belongs to the
  // resolved text is used instead.
  if (!MAINWIN_ParseValueText32(aArgs.value(1), &SizeArg)) {
    SizeArg = 0;
  }
  U64 Addr = 0;
  U32 Size = 0;
  if (!EXPR_ResolveAddr(sText, &Addr, &Size)) {
    ReportQuoted(ID_SHOW_MEMORY, CMDMSG_INVALID_PARAM, sText);
    return;
  }
  // The target is the memory window currently marked as the active one. If there is none, the
  // command ends without a message.
  auto* pWindow = qobject_cast<CMemoryWindow*>(GetMemoryWindow(m_CurrentMemoryWindow));
  if (pWindow == nullptr) {
    return;
  }
  ShowDebugWindow(pWindow, false);
  CHexEditor* pEditor = pWindow->GetEditor();
  pEditor->GoToAddress(Addr, true, true);
  // The old selection is cleared first, because with a size of 0 no new one is set and the former
  // range would stay marked at an unrelated address.
  pEditor->ClearSelection();
  // An explicit size overrides the resolved one: with a 4-byte variable and a size argument of 16,
  // 16 bytes are selected.
  const U64 SelSize = SizeArg != 0 ? SizeArg : Size;
  if (SelSize != 0) {
    pEditor->SetSelection(Addr, SelSize);
  }
  pEditor->RepaintAll();
  ACTION_SetArgValues(ID_SHOW_MEMORY, sText);
}

void CMainWindow::OnActionShowLineTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_LINE, 1)) {
    return;
  }
  const QString sText = ACTION_GetSingleArg(ID_SHOW_LINE);
  U32 Line = 0;
  if (!MAINWIN_ParseValueText32(sText, &Line)) {
    ReportQuoted(ID_SHOW_LINE, CMDMSG_NOT_A_NUMBER, sText);
    return;
  }
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  const SRC_DOCUMENT& Doc = pSource->GetActiveFile();
  const U32 LineCount = std::max<U32>(CountLines(pSource->GetDocText(Doc.sFilePath)), 1);
  Line = std::clamp<U32>(Line, 1, LineCount);
  pSource->SelectSrcLoc(CSrcLoc{pSource->GetActiveFileNo(), Line, 0, 0}, 0, false, true);
}

void CMainWindow::OnActionShowNextResultTriggered() {
  if (ACTION_CheckArgCount(ID_SHOW_NEXT_RESULT, 0)) {
    if (auto* pResults = qobject_cast<CFindResultsWindow*>(m_pFindResultsWindow)) {
      pResults->ShowNextResult();
    }
  }
}

void CMainWindow::OnActionShowPrevResultTriggered() {
  if (ACTION_CheckArgCount(ID_SHOW_PREV_RESULT, 0)) {
    if (auto* pResults = qobject_cast<CFindResultsWindow*>(m_pFindResultsWindow)) {
      pResults->ShowPrevResult();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Watch commands: the Window commands on the Watched Data window, echoed in their place.

namespace {

// Turns a Watch command into the matching Window command by putting the watch window's name in
// front of the arguments: Watch.Insert with (x, 2) becomes the insert command with (name, x, 2).
// ArgCount must be 1 or 2.
void PerformOnWatchWindow(int WatchId, int WindowId, CWindow* pWatchWindow, int ArgCount) {
  if (!ACTION_CheckArgCount(WatchId, ArgCount)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(WatchId);
  // The Window command performed below is echoed itself; without this the same action would appear
  // twice.
  ACTION_SuppressEcho(WatchId);
  const QString sName = pWatchWindow != nullptr ? pWatchWindow->GetName() : QString();
  if (ArgCount == 2) {
    ACTION_Perform(WindowId, sName, aArgs.value(0), aArgs.value(1));
  } else {
    ACTION_Perform(WindowId, sName, aArgs.value(0));
  }
}

}  // namespace

void CMainWindow::OnActionWatchAddTriggered() {
  PerformOnWatchWindow(ID_WATCH_ADD, ID_WINDOW_ADD, m_pWatchWindow, 1);
}

void CMainWindow::OnActionWatchInsertTriggered() {
  PerformOnWatchWindow(ID_WATCH_INSERT, ID_WINDOW_INSERT, m_pWatchWindow, 2);
}

void CMainWindow::OnActionWatchRemoveTriggered() {
  PerformOnWatchWindow(ID_WATCH_REMOVE, ID_WINDOW_REMOVE, m_pWatchWindow, 1);
}

// Shows an expression (the command's, else the last one shown) in the modal Quick Watch
// dialog.
void CMainWindow::OnActionWatchQuickTriggered() {
  if (!ACTION_CheckArgCount(ID_WATCH_QUICK, -1)) {
    return;
  }
  // The expression is optional: value(0) gives an empty string when there is no argument, and the
  // dialog then keeps what it showed last.
  const QString sExpr = ACTION_GetArgs(ID_WATCH_QUICK).value(0).trimmed();
  // exec() runs its own event loop, in which the parent may be destroyed together with this
  // dialog. The QPointer then becomes null and the delete after it does nothing.
  QPointer<CQuickWatchDialog> pDialog = new CQuickWatchDialog(this);
  if (!sExpr.isEmpty()) {
    pDialog->SetExpression(sExpr);
  }
  pDialog->exec();
  delete pDialog;
}

// Asks for an expression and adds it to the Watched Data window.
void CMainWindow::OnActionWatchDialogTriggered() {
  if (!ACTION_CheckArgCount(ID_WATCH_DIALOG, 0)) {
    return;
  }
  QPointer<CInputDialog> pDialog = new CInputDialog(this);
  // Focus is read before the dialog runs, since the open dialog takes the focus away from the
  // watch window.
  const bool IsWatchFocused = m_pWatchWindow != nullptr && m_pWatchWindow->HasFocus();
  pDialog->SetTitle(IsWatchFocused ? QStringLiteral("Add") : QStringLiteral("Watch"));
  pDialog->groupBox->setTitle(QStringLiteral("Expression"));
  pDialog->groupBox->show();
  pDialog->lineEdit->clear();
  pDialog->setWindowIcon(GUI_GetIcon(QStringLiteral("eye--plus.png")));
  const QString sExpr = pDialog->GetText();
  delete pDialog;
  // An empty text, as after clearing the input, adds nothing. Otherwise Window.Add is performed
  // directly, so that command is the one recorded.
  if (!sExpr.isEmpty() && m_pWatchWindow != nullptr) {
    ACTION_Perform(ID_WINDOW_ADD, m_pWatchWindow->GetName(), sExpr);
  }
}
