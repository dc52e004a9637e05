// The source window's execution display (PC line, call sites, side-bar addresses and
// icons, device events) and its run control from the source text.

#include <QScrollBar>
#include <QTabWidget>

#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "expr/CallStack.h"
#include "gui/BacktraceSelection.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SideBar.h"
#include "views/source/SourceServices.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace {

// The first three ids go with a text argument to SRCVIEW_PerformCommand. The last names the
// command whose own arguments are read, and against which an error is reported, in
// OnActionBreakOnChangeTriggered.
enum : int {
  ID_SET_NEXT_PC = 50,
  ID_SET_NEXT_STATEMENT = 51,
  ID_RUN_TO = 52,
  ID_BREAK_ON_CHANGE = 279,
};

// Update and OnDeviceHaltDone ask this before they treat a PC as having a source line. The lock is
// taken ahead of the query, and only a bool leaves the function.
bool HasSourceLines(U64 Addr) {
  ELFWRAP_LOCK();
  return !ELFWRAP_GetAddrSrcLocsNear(Addr).isEmpty();
}

// Only the digits are put in upper case, since the prefix is joined on afterwards: 0x8001a gives
// "0x8001A", not "0X8001A".
QString HexArg(U64 Addr) { return QStringLiteral("0x") + QString::number(Addr, 16).toUpper(); }

}  // namespace

// A device that is not connected counts as not running, so callers go on drawing PC and call-site
// marks from whatever state is left. Callers clear m_PC and m_PcLoc themselves when those no
// longer hold.
bool CSourceWindow::IsRunning() const {
  CDevice* pDevice = CDevice::GetInstance();
  return pDevice->IsConnected() && !pDevice->IsHaltedPublished();
}

// ---------------------------------------------------------------------------------------
// The program counter

void CSourceWindow::Update(U64 NewPC, U8) {
  // ~0 stands for "no PC" throughout. The editor keeps its own copy of the address, which has to
  // be set along with the window's before LocationDisplay looks for rows by address.
  m_PC = NewPC;
  m_pEditor->m_PcAddr = NewPC;
  // The line of a stop at the PC as gdb shows it (the device reports the same line): of the
  // several locations an address may have at -O2, the last in the line map's order is often
  // another line.
  CSrcLoc Loc;
  // Without a PC, or without line information for it, Loc stays invalid and LocationDisplay takes
  // its clearing path.
  if (NewPC != ~0ull && HasSourceLines(NewPC)) Loc = ELFWRAP_GetAddrStopSrcLocNear(NewPC);
  LocationDisplay(Loc);
  if (NewPC != ~0ull) SetHeaderBarSelection(ELFWRAP_GetFuncAtAddr(NewPC, false));
}

// Stores the location first, because the highlight, scroll and side-bar methods called below read
// m_PcLoc and not the argument. Then there are four outcomes: no location clears the marks, a file
// without a tab is opened, the active file is updated in place, and a file in another tab is
// brought to the front.
void CSourceWindow::LocationDisplay(const CSrcLoc& L) {
  m_PcLoc = L;
  m_PcLoc.Column = 0;
  m_pEditor->m_PcLoc = m_PcLoc;
  // Even with no source location the PC may have an instruction row in the shown document, so the
  // view is still moved to it and the side bar rebuilt; only the PC line highlight is left out.
  if (!L.IsValid()) {
    m_pEditor->ClearHighlights(QColor());
    EnsurePcVisible(true);
    HighlightCallSites();
    UpdateSidebar();
    return;
  }
  const SRC_DOCUMENT& Doc = GetFileByNo(L.File);
  if (Doc.TabIndex < 0) {
    const bool Exists = ELFWRAP_SrcFileExists(L.File);
    // A file that is neither found nor listed as a non-external document is not opened, and the
    // document now in front stays there.
    if (Exists || !CSourceFilesWindow::FindDocument(L.File).IsExternal) {
      // The two flags ask for the scroll and the cursor move when the document is shown. They are
      // lowered again after Open so that they do not carry over to a document opened later for
      // another reason.
      m_ScrollToPcOnShow = true;
      m_CursorToPcOnShow = true;
      const QString sPath = !Doc.sFilePath.isEmpty() ? Doc.sFilePath : ELFWRAP_GetSrcFilePath(L.File);
      Open(sPath, DOC_OPEN_FRONT, -1, QPoint(0, 0));
      m_ScrollToPcOnShow = false;
      m_CursorToPcOnShow = false;
    }
  } else if (L.File == m_ActiveFileNo) {
    EnsurePcVisible(true);
    // The cursor follows the PC only while the target is not running, so a location shown during a
    // run does not pull the cursor away.
    if (!IsRunning()) m_pEditor->SetCursorTextPos(GetPcTextPos());
    // All highlights go first and are then built up again, call sites before the PC line, the same
    // order as in Repaint and SetActive.
    m_pEditor->ClearHighlights(QColor());
    HighlightCallSites();
    HighlightPcLine();
    UpdateSidebar();
    if (m_AutoExpandPcLine) ExpandPcLine();
  } else {
    m_ScrollToPcOnShow = true;
    m_CursorToPcOnShow = true;
    SetCurrentTab(Doc.TabIndex);
  }
  if (hasFocus()) m_pEditor->setFocus();
  ConsiderModifiedNotice();
}

void CSourceWindow::ConsiderModifiedNotice() {
  if (m_ShowSrcDocModifiedNotifications && !m_NotifiedFiles.contains(m_ActiveFileNo) &&
      IsDocumentModified(m_ActiveFileNo)) {
    // Noted before the message is shown, so each file is announced once, and a nested call while
    // the message is up finds the file already listed.
    m_NotifiedFiles.insert(m_ActiveFileNo, 1);
    MSGBOX_InfoSourceChanged();
  }
}

void CSourceWindow::ClearPC() {
  // The address is cleared ahead of LocationDisplay, which would otherwise still find the old PC's
  // instruction row and scroll to it.
  m_PC = ~0ull;
  m_pEditor->m_PcAddr = ~0ull;
  LocationDisplay(CSrcLoc());
}

void CSourceWindow::ViewPC() { SelectSrcLoc(m_PcLoc, 0, true, true); }

void CSourceWindow::SelectPcLine() {
  // Asks for the location of the exact address first, and falls back on the location last
  // displayed if the address has none.
  CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(m_PC);
  if (!Loc.IsValid()) Loc = m_PcLoc;
  if (Loc.IsValid()) SelectSrcLoc(Loc, 0, false, true);
}

QPoint CSourceWindow::GetPcTextPos() {
  // The editor answers QPoint(0, 0) when no row shows the address, which is the case for a
  // collapsed line. The position then comes from the line number instead.
  const QPoint Pos = m_pEditor->GetAddrTextPos(m_PC);
  return Pos != QPoint(0, 0) ? Pos : m_pEditor->GetTextPos(m_PcLoc);
}

QPoint CSourceWindow::GetPcRowPos() {
  QPoint Pos = m_pEditor->GetAddrTextPos(m_PC);
  // Unlike GetPcTextPos, this falls back only on a valid location, so the result stays (0, 0) when
  // there is neither an instruction row nor a line. Callers test for that pair of conditions.
  if (Pos == QPoint(0, 0) && m_PcLoc.IsValid()) Pos = m_pEditor->GetTextPos(CSrcLoc{m_PcLoc.File, m_PcLoc.Line, 0, 0});
  return Pos;
}

void CSourceWindow::EnsurePcVisible(bool CenterInEditor) {
  // A line number means something only in its own file. If another document is shown and it has no
  // row for the PC's address, scrolling to m_PcLoc.Line would move to an unrelated line, so
  // nothing happens.
  if (m_PcLoc.File != m_pEditor->GetShownFileNo() && m_pEditor->GetAddrTextPos(m_PC) == QPoint(0, 0)) return;
  const QPoint Pos = GetPcRowPos();
  if (Pos == QPoint(0, 0) && !m_PcLoc.IsValid()) return;
  EnsureTextLineVisible(Pos.y(), CenterInEditor);
}

void CSourceWindow::ScrollToPc(bool CenterInEditor) {
  const QPoint Pos = GetPcRowPos();
  if (Pos == QPoint(0, 0) && !m_PcLoc.IsValid()) return;
  m_pEditor->ScrollToRow(Pos.y(), CenterInEditor);
}

void CSourceWindow::EnsureTextLineVisible(int DocLine, bool CenterInEditor) {
  // The second argument is the margin in rows: half the view brings the row towards the middle,
  // while 1 moves the view just enough to show it.
  m_pEditor->EnsureRowVisible(DocLine, CenterInEditor ? GetViewRowsHalf() : 1);
}

void CSourceWindow::HighlightPcLine() {
  // Both colours are cleared because the window may have become active or inactive since the
  // highlight was set. This comes before the running test, so a running target is left with no PC
  // highlight.
  m_pEditor->ClearHighlights(GUI_GetColor(COLOR_PC_ACTIVE));
  m_pEditor->ClearHighlights(GUI_GetColor(COLOR_PC_INACTIVE));
  if (IsRunning()) return;
  const QColor Color = GUI_GetColor(IsActive() ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
  if (m_PcLoc.IsValid() && m_PcLoc.File == m_pEditor->GetShownFileNo()) {
    m_pEditor->SetLineHighlight(m_PcLoc, Color);
    m_pEditor->SetAddrHighlight(m_PC, Color);
  }
}

void CSourceWindow::HighlightCallSites() {
  m_pEditor->ClearHighlights(GUI_GetColor(COLOR_CALL_SITE_ACTIVE));
  m_pEditor->ClearHighlights(GUI_GetColor(COLOR_CALL_SITE_INACTIVE));
  if (IsRunning()) {
    m_pEditor->GetCanvas()->update();
    return;
  }
  CCallStack* pStack = CCallStack::GetInstance();
  const QColor Color = GUI_GetColor(IsActive() ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
  // Callers' lines are matched by file, since a line number alone would mark the wrong document.
  // The addresses below need no such test, because an address is looked up directly.
  for (const CSrcLoc& Loc : pStack->GetCallerSrcLocs()) {
    if (Loc.IsValid() && Loc.File == m_pEditor->GetShownFileNo()) m_pEditor->SetLineHighlight(Loc, Color);
  }
  for (U64 Addr : pStack->GetCallerAddrs()) m_pEditor->SetAddrHighlight(Addr, Color);
}

void CSourceWindow::ClearHighlights(QColor Color) { m_pEditor->ClearHighlights(Color); }

void CSourceWindow::ExpandPcLine() {
  if (!m_PcLoc.IsValid()) return;
  if (m_PcLoc.File == m_pEditor->GetShownFileNo()) {
    const QPoint Pos = m_pEditor->GetTextPos(CSrcLoc{m_PcLoc.File, m_PcLoc.Line, 0, 0});
    // A line already expanded needs no second request. The row can be checked only while the PC's
    // file is the one shown; otherwise the request is made unchecked.
    if (m_pEditor->GetRow(Pos.y()).IsExpanded) return;
  }
  m_pEditor->RequestLineExpansion(m_PcLoc);
}

void CSourceWindow::ExpandAll() { m_pEditor->ExpandAll(); }
void CSourceWindow::CollapseAll(bool UpdateHistory) { m_pEditor->CollapseAll(UpdateHistory); }

void CSourceWindow::OnActionExpandLineTriggered() {
  int Row = m_pEditor->GetFocusRow();
  const EDITOR_ROW& r = m_pEditor->GetRow(Row);
  // An instruction row is turned into its source line by going back OwnerOffset rows: with the
  // focus on row 12 and an offset of 3, row 9 is the line to expand. The collapse action does the
  // same.
  if (!r.IsSrcLine) Row -= r.OwnerOffset;
  const EDITOR_ROW& Line = m_pEditor->GetRow(Row);
  if (Line.TextOffset >= 0 && !Line.IsExpanded) {
    m_pEditor->RequestLineExpansion(CSrcLoc{m_ActiveFileNo, static_cast<U32>(Line.DocLine), 0, 0});
  }
}

void CSourceWindow::OnActionCollapseLineTriggered() {
  int Row = m_pEditor->GetFocusRow();
  const EDITOR_ROW& r = m_pEditor->GetRow(Row);
  if (!r.IsSrcLine) Row -= r.OwnerOffset;
  const EDITOR_ROW& Line = m_pEditor->GetRow(Row);
  if (Line.TextOffset >= 0 && Line.IsExpanded) {
    // Copied out first, because Line refers to the editor's rows, and collapsing changes those
    // rows before the signal below needs the number.
    const int DocLine = Line.DocLine;
    m_pEditor->CollapseLine(CSrcLoc{m_ActiveFileNo, static_cast<U32>(DocLine), 0, 0}, true);
    m_pEditor->GetCanvas()->update();
    emit m_pEditor->LineExpansionStateToggled(DocLine);
  }
}

void CSourceWindow::OnLineExpansionRequested() {
  // The request has to be served before the address is looked up, since the instruction rows
  // searched below exist only once the line is expanded.
  SRCEDIT_ServeExpansionRequest(m_pEditor);
  // The back-trace position moves onto its instruction row once its line shows one.
  U64 Addr = ~0ull;
  if (GUI_GetSelectedBacktracePC(&Addr)) {
    const QPoint Pos = m_pEditor->GetAddrTextPos(Addr);
    if (Pos != QPoint(0, 0)) m_pEditor->SetCursorTextPos(Pos);
  }
  UpdateSidebar();
}

void CSourceWindow::ShowProgramEntryPoint() {
  ELF_SYM_HANDLE hMain = 0;
  {
    // The lock covers just the symbol query. The selection, which may open a document, runs after
    // the block has ended, and is skipped when no program is open or no main function is found.
    ELFWRAP_LOCK();
    if (ELFWRAP_IsProgramOpen()) hMain = ELF_GetMainFunc();
  }
  if (hMain != 0) SelectSrcLoc(ELFWRAP_GetSymDeclSrcLoc(hMain), 0, false, true);
}

// ---------------------------------------------------------------------------------------
// Side bar

void CSourceWindow::UpdateSidebar() {
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::ClearSidebar() { m_pSideBar->Clear(); }

// The code profile reads the counters of the shown file's code with the rest.
void CSourceWindow::UpdateCodeProfile() {
  // The id is a hash of this window's address, so it stays the same for the window's lifetime and
  // tells its ranges from those of other senders.
  emit CodeProfileRangesChanged(static_cast<U32>(qHash(static_cast<const void*>(this))),
                                ELFWRAP_GetSrcFileAddrRanges(m_ActiveFileNo));
}

void CSourceWindow::UpdateSidebarRowAddrs() {
  QList<I32> aRows;
  QList<U64> aAddrs, aEnds;
  const int First = m_pVScrollBar->value();
  const int Count = m_pEditor->GetViewRowCount();
  for (int v = 0; v < Count; ++v) {
    // The scroll bar counts rows, so view row 4 with a scroll value of 100 is document row 104.
    // The side bar is given the view row, 4, which is why every scroll needs a new call.
    const int r = First + v;
    if (r >= m_pEditor->GetRowCount()) break;
    const EDITOR_ROW& Row = m_pEditor->GetRow(r);
    const U64 Addr = m_pEditor->GetRowAddr(r);
    // Rows without an address are left out of all three lists together, so that the same index
    // always belongs to the same row.
    if (Addr == ~0ull) continue;
    aRows << v;
    aAddrs << Addr;
    // A source line spans a range that is passed on as its end address plus 2, so an end of 0x104
    // becomes 0x106. An instruction row has equal start and end.
    aEnds << (Row.IsSrcLine ? m_pEditor->GetRowEndAddr(r) + 2 : Addr);
  }
  m_pSideBar->SetRowAddrs(aRows, aAddrs, aEnds);
}

// The execution-profile data of the visible rows: their code ranges, whose counts the
// side bar draws, and the counter column as wide as the largest count now shown.
void CSourceWindow::UpdateSidebarProfiles() {
  UpdateSidebarRowAddrs();
  if (m_pSideBar->ShowExecCounters) {
    m_pSideBar->UpdateWidth();
  }
}

void CSourceWindow::UpdateSidebarIcons() {
  QList<I32> aRows, aLeft, aRight;
  const bool Modified = IsDocumentModified(m_ActiveFileNo);
  const bool Running = IsRunning();
  CCallStack* pStack = CCallStack::GetInstance();
  const int Selected = pStack->GetSelectedIndex();
  // The call-site mark is for a selected frame with an index above 0. With index 0 or no
  // selection, FrameLoc is invalid and FramePC is ~0, so no row matches.
  const CCallFrame* pFrame = Selected > 0 ? pStack->GetSelectedFrame() : nullptr;
  const CSrcLoc FrameLoc = pFrame != nullptr ? pFrame->GetSrcLoc() : CSrcLoc();
  // An inline frame gives no address to match, so it can mark its source line but not an
  // instruction row.
  const U64 FramePC = pFrame != nullptr && !pFrame->IsInline ? pFrame->PC : ~0ull;
  const QList<TP_RECORD> aTracepoints = BREAK_GetTracepoints();
  const int First = m_pVScrollBar->value();
  const int Count = m_pEditor->GetViewRowCount();
  const bool ShowsPcFile = m_PcLoc.IsValid() && m_PcLoc.File == m_pEditor->GetShownFileNo();
  for (int v = 0; v < Count; ++v) {
    const int r = First + v;
    if (r >= m_pEditor->GetRowCount()) break;
    const EDITOR_ROW& Row = m_pEditor->GetRow(r);
    SIDEBAR_ROW_MARKS Marks;
    if (Row.IsSrcLine) {
      // In a modified file the rows without code are examined too, so that breakpoints and
      // tracepoints set on such lines still get their icons.
      if (m_pEditor->IsRowExpandable(r) || Modified) {
        // DocLine is signed and the location's line unsigned; without the clamp a negative value
        // would turn into a huge line number.
        const CSrcLoc L{m_ActiveFileNo, static_cast<U32>(std::max(0, Row.DocLine)), 0, 0};
        Marks.HasCode = m_pEditor->IsRowExpandable(r);
        Marks.BpState = BREAK_GetBreakpointBySrcLoc(L).State;
        // A line whose breakpoint state is mixed is drawn as on. Instruction rows further down
        // pass their state through unchanged.
        if (Marks.BpState == BP_STATE_MIXED) Marks.BpState = BP_STATE_ON;
        Marks.HasAddrBpOnLine = BREAK_HasAddrBreakpointOnSrcLoc(L);
        for (const TP_RECORD& Tp : aTracepoints) {
          if (!Tp.SrcLoc.IsSameLine(L)) continue;
          Marks.TpState = Tp.Tp.Set == BP_STATE_MIXED ? static_cast<I32>(BP_STATE_ON) : static_cast<I32>(Tp.Tp.Set);
          Marks.IsStartTp = Tp.Tp.Op == TP_OP_START_TRACE;
          break;
        }
        Marks.IsCallSite = FrameLoc.IsValid() && FrameLoc.File == m_ActiveFileNo && static_cast<I32>(FrameLoc.Line) == Row.DocLine;
        Marks.IsPc = ShowsPcFile && static_cast<I32>(m_PcLoc.Line) == Row.DocLine &&
                     (!Row.IsExpanded || m_pEditor->GetRowAddr(r) == m_PC);
      }
    } else if (Row.Addr != ~0ull) {
      Marks.HasCode = true;
      Marks.IsInstRow = true;
      const BP_RECORD Bp = BREAK_GetBreakpointByAddr(Row.Addr);
      Marks.BpState = Bp.State;
      Marks.IsFlagged = Bp.IsDerived;
      for (const TP_RECORD& Tp : aTracepoints) {
        if (Tp.Tp.Addr != Row.Addr) continue;
        Marks.TpState = Tp.Tp.Set;
        Marks.IsStartTp = Tp.Tp.Op == TP_OP_START_TRACE;
        Marks.IsTpOfLine = Tp.Tp.Set != BP_STATE_OFF && Tp.SrcLoc.IsValid();
        break;
      }
      Marks.IsCallSite = FramePC == Row.Addr;
      // The instruction row directly below its line (offset 1) takes no PC mark, so a PC at an
      // address it shares with the line row is not marked twice.
      Marks.IsPc = Row.OwnerOffset != 1 && Row.Addr == m_PC;
    }
    I32 Left = 0;
    if (Marks.HasCode || Modified) {
      Left = SIDEBAR_GetMarkerIcon(Marks);
      // The plain code dot is dropped for a modified file, whose text may no longer match the
      // code; other icons stay.
      if (Left == SIDEBAR_ICON_DOT && Modified) Left = 0;
    }
    const I32 Right = SIDEBAR_GetPcIcon(Marks, !Running, Selected <= 0);
    // Rows with neither icon are not sent. If just one side has an icon, the other list gets 0 to
    // keep the three lists in step.
    if (Left != 0 || Right != 0) {
      aRows << v;
      aLeft << Left;
      aRight << Right;
    }
  }
  m_pSideBar->SetRowIcons(aRows, aLeft, aRight);
  m_pSideBar->update();
}

void CSourceWindow::Repaint() {
  m_pEditor->ClearHighlights(QColor());
  UpdateSidebar();
  HighlightCallSites();
  HighlightPcLine();
  m_pEditor->GetCanvas()->update();
}

void CSourceWindow::SetActive(bool Active) {
  CWindow::SetActive(Active);
  // The base class is told of the change even when there is no editor yet; everything below needs
  // one.
  if (m_pEditor == nullptr) return;
  HighlightCallSites();
  HighlightPcLine();
  // The active state is set before the icons are loaded, and the scaling follows the load because
  // it works on the loaded icons. A row height of 20 gives icons of 15.
  m_pSideBar->IsActive = Active;
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(m_pEditor->GetRowHeight() - 5);
  m_pSideBar->update();
}

void CSourceWindow::OnVerticalScrollbarValueChanged(int) { UpdateSidebar(); }
void CSourceWindow::OnVerticalScrollbarRangeChanged() { UpdateSidebar(); }
void CSourceWindow::OnDocLineExpansionStateToggled(int) {
  UpdateSidebar();
  UpdateActions();
}

void CSourceWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) { UpdateSidebar(); }

// The back-trace position, the instruction selected in the instruction trace: its
// instruction row where its line is expanded, else its line (the line a stop there shows),
// gets the cursor, which the editor paints in the back-trace colour. Without a position
// (or a file to show it in) the cursor goes.
void CSourceWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  U64 Addr = ~0ull;
  CSrcLoc Loc;
  if (InstIdx >= 0 && GUI_GetSelectedBacktracePC(&Addr)) Loc = ELFWRAP_GetAddrStopSrcLocNear(Addr);
  if (Loc.IsValid() && ELFWRAP_SrcFileExists(Loc.File)) {
    // The document has to be in front before the address is looked up, as the editor searches only
    // the rows it now shows.
    Open(ELFWRAP_GetSrcFilePath(Loc.File), DOC_OPEN_FRONT);
    const QPoint Pos = m_pEditor->GetAddrTextPos(Addr);
    if (Pos != QPoint(0, 0)) {
      m_pEditor->EnsureRowVisible(Pos.y(), GetViewRowsHalf());
      m_pEditor->SetCursorTextPos(Pos);
    } else {
      SelectSrcLoc(Loc, 0, false, false);
    }
    return;
  }
  m_pEditor->ClearHighlights(GUI_GetColor(COLOR_PC_BACKTRACE));
  m_pEditor->ClearSelection();
  RemoveCursor();
}

void CSourceWindow::OnPluginLoaded(const QString&, int) { m_pEditor->CollapseAll(true); }
void CSourceWindow::OnPluginReconfigured(const QString&, int) { m_pEditor->CollapseAll(true); }

// ---------------------------------------------------------------------------------------
// Device events

void CSourceWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  m_PC = PC;
  m_pEditor->m_PcAddr = PC;
  // With source lines the base class takes the event further. Otherwise the old location and
  // highlights are dropped here, while m_PC stays set, so an instruction row at that address can
  // still show the PC icon.
  if (PC != ~0ull && HasSourceLines(PC)) {
    CWindow::OnDeviceHaltDone(PC, Reason);
    UpdateActions();
    return;
  }
  m_PcLoc = CSrcLoc();
  m_pEditor->m_PcLoc = CSrcLoc();
  m_pEditor->ClearHighlights(QColor());
  UpdateSidebar();
}

void CSourceWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  m_PC = PC;
  m_pSideBar->update();
  CWindow::OnDeviceResetDone(PC, Mode);
}

void CSourceWindow::OnDeviceResumeDone(RESUME_MODES) {
  // Location, address, selection and highlights are all cleared before the side bar is rebuilt,
  // because UpdateSidebarIcons reads m_PcLoc and m_PC and would draw the old PC mark again.
  m_PcLoc = CSrcLoc();
  m_pEditor->m_PcLoc = CSrcLoc();
  m_PC = ~0ull;
  m_pEditor->m_PcAddr = ~0ull;
  m_pEditor->ClearSelection();
  m_pEditor->ClearHighlights(QColor());
  m_pEditor->GetCanvas()->update();
  UpdateSidebar();
}

void CSourceWindow::OnDeviceDisconnectDone() {
  m_PC = ~0ull;
  m_pEditor->m_PcAddr = ~0ull;
  LocationDisplay(CSrcLoc());
  m_pEditor->ClearHighlights(QColor());
  UpdateSidebar();
  UpdateActions();
  OnDocStateChanged();
}

void CSourceWindow::OnDeviceBPStateChanged() { UpdateSidebar(); }
void CSourceWindow::OnDeviceTPStateChanged() { UpdateSidebar(); }
void CSourceWindow::OnDeviceSetBPsDone(U32, U64*) { UpdateSidebar(); }
void CSourceWindow::OnDeviceClearBPsDone(U32, U64*) { UpdateSidebar(); }

// While trace runs the side bar repaints as new execution counts come in.
void CSourceWindow::OnDeviceStartInstTraceDone() { m_pSideBar->pUpdateTimer->start(); }
void CSourceWindow::OnDeviceStopInstTraceDone() { m_pSideBar->pUpdateTimer->stop(); }

// ---------------------------------------------------------------------------------------
// Run control

// The step takes a source line when the PC's row in the shown document is a line row:
// the PC's instruction row when its line is expanded, else the row of the PC's line
// number, whichever document the editor shows. An instruction row, or a line number
// past the document's end (or no document), gives an instruction step.
bool CSourceWindow::IsSourceLineStep() {
  QPoint Pos = m_pEditor->GetAddrTextPos(m_PC);
  if (Pos == QPoint(0, 0)) Pos = m_pEditor->GetTextPos(m_PcLoc);
  return m_pEditor->GetRow(Pos.y()).IsSrcLine != 0;
}

void CSourceWindow::StepIntoAsync() {
  // A line step goes straight to the device, while an instruction step is handed to the
  // disassembly window. StepOverAsync chooses in the same way; stepping out makes no such
  // distinction.
  if (IsSourceLineStep()) {
    CDevice::GetInstance()->StepIntoAsync();
  } else {
    CDisassemblyWindow::GetInstance()->StepIntoInstruction();
  }
}

void CSourceWindow::StepOverAsync() {
  if (IsSourceLineStep()) {
    CDevice::GetInstance()->StepOverAsync();
  } else {
    CDisassemblyWindow::GetInstance()->StepOverInstruction();
  }
}

void CSourceWindow::StepOutAsync() { CDevice::GetInstance()->StepOutAsync(); }

void CSourceWindow::OnActionRunToCursorTriggered() {
  const EDITOR_ROW& Row = m_pEditor->GetRow(m_pEditor->GetCursorTextPos().y());
  QString sArg;
  // The target is a source location for a line row and a hexadecimal address for an instruction
  // row; both reach the command as text.
  if (Row.IsSrcLine) {
    const CSrcLoc Loc{GetActiveFile().FileNo, static_cast<U32>(Row.DocLine), 0, 0};
    sArg = CSrcLoc::FromDescriptor(Loc.ToDescriptor(), true).ToDescriptor();
  } else {
    sArg = HexArg(Row.Addr);
  }
  SRCVIEW_PerformCommand(ID_RUN_TO, sArg);
}

void CSourceWindow::OnActionSetNextStmntTriggered() {
  const QPoint Cursor = m_pEditor->GetCursorTextPos();
  const EDITOR_ROW& Row = m_pEditor->GetRow(Cursor.y());
  const CSrcLoc Loc{m_pEditor->GetShownFileNo(), static_cast<U32>(std::max(0, Row.DocLine)),
                    static_cast<U32>(std::max(0, Cursor.x())), 0};
  if (Loc.Line == 0 || Loc.File == 0 || Loc.File == ~0u) return;
  SRCVIEW_PerformCommand(ID_SET_NEXT_STATEMENT, Loc.ToDescriptor());
}

void CSourceWindow::OnActionSetNextPCTriggered() {
  const EDITOR_ROW& Row = m_pEditor->GetRow(m_pEditor->GetCursorTextPos().y());
  // Only an instruction row gives one definite address. Source lines are handled by
  // OnActionSetNextStmntTriggered.
  if (Row.IsSrcLine || Row.Addr == ~0ull) return;
  SRCVIEW_PerformCommand(ID_SET_NEXT_PC, HexArg(Row.Addr));
}

// The symbol comes from the command's argument: a script or console line gives it, the
// menu item finds it kept up to date with the word at the cursor. The data breakpoint
// is set through Break.SetOnSymbol, so that it is echoed and checked as typed.
void CSourceWindow::OnActionBreakOnChangeTriggered() {
  using BreakCommandIds::ID_BREAK_SET_ON_SYMBOL;
  if (!ACTION_CheckArgCount(ID_BREAK_ON_CHANGE, 0)) return;
  const QStringList aArgs = ACTION_GetArgs(ID_BREAK_ON_CHANGE);
  const QString sSymbol = aArgs.isEmpty() ? QString() : aArgs.first();
  // This watchpoint is built only to check the symbol and learn its access size; it is not set
  // here. An unknown state or a missing address ends in an error report.
  const WP_RECORD Wp = BREAK_BuildWatchpoint(sSymbol, BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, ~0ull);
  if (Wp.Wp.State == BP_STATE_UNKNOWN || Wp.Wp.Addr == ~0ull) {
    char acText[256] = {};
    ACTION_ReportError(ID_BREAK_ON_CHANGE, QString::fromUtf8(MSG_FormatPlain(52, acText, sizeof(acText))), sSymbol);
    return;
  }
  static const char* const s_aSizes[] = {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", "", "AW_WORD"};
  // The size serves as an index into the names: 2 gives AW_HALF_WORD and 4 gives AW_WORD. The
  // unsigned cast makes a negative value fail the bound check as well.
  const U32 Size = static_cast<U32>(Wp.Wp.AccessSize);
  // The arguments must be in place before ACTION_Perform runs the command, which takes them from
  // the registry.
  ACTION_SetArgValues(ID_BREAK_SET_ON_SYMBOL, sSymbol, QStringLiteral("AT_WRITE_ONLY"),
                      QString::fromLatin1(Size < std::size(s_aSizes) ? s_aSizes[Size] : ""), QStringLiteral("0x0"),
                      QStringLiteral("0xFFFFFFFF"));
  ACTION_Perform(ID_BREAK_SET_ON_SYMBOL);
}
