/*
 * Shows the instruction trace of a halted target as rows grouped into function blocks, newest at
 * the bottom, and supplies the rows of the CSV export. A halt, step or reset starts the read
 * timer; the asynchronous answers gather oldest first in pending lists, are reversed into the
 * global trace store, and the work timer then copies the store in batches into m_aBlocks. A window
 * entry is one higher than its store index, because entry 0 is the row of the current PC. Block
 * offsets count pixels upward from the bottom of the content; painting, hit testing and scrolling
 * rely on them, so a change of block heights has to go through UpdateBlockOffsets. A replaced
 * store only marks the rows for a reset, which the work timer carries out before it appends new
 * ones.
 */
#include "views/trace/InstrTraceWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>

#include "base/CommandLine.h"
#include "base/FilesAndPaths.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "base/Units.h"
#include "base/Util.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/CommandText.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "gui/BacktraceSelection.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointLists.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SideBar.h"
#include "views/trace/InstrTraceExport.h"

using namespace ShowCommandIds;

namespace {

// The most PCs one pass of the work timer turns into rows. A full batch restarts the timer instead
// of looping, so the event loop runs between batches.
constexpr U32 kChunk = 500000;
// Delay between a halt or step and the read it causes. The timer is single-shot and a new start
// begins the wait again, so steps in quick succession end in one read.
constexpr int kReadIntervalMs = 100;
enum { ID_CMD_TOOLS_TRACE_SETTINGS = 35, ID_CMD_TRACE_EXPORT_CSV = 173 };
using ShowCommandIds::ID_SHOW_DISASSEMBLY;
using ShowCommandIds::ID_SHOW_SOURCE;
constexpr int kMsgInvalidFilename = 35;
constexpr int kMsgExportLimited = 114;
constexpr int kMsgLoadingTrace = 195;
constexpr int kTimestampLogSlot = 3;
// The window's own setting in its line of the session file.
constexpr int kUserSettingInstEncodings = 24;
// Values of the block-separator preferences.
constexpr U64 kSeparatorNone = 0;
constexpr U64 kSeparatorHalfSpace = 1;
const char* const kInstEncodingsKey = "InstEncodingsShown";

// The QPointer turns null when the window is destroyed, so GetInstance then builds a new one
// instead of returning a dangling pointer.
QPointer<CInstrTraceWindow> s_pInstance;
// Stays null until SetTimelineOpenQuery is called, which counts as a closed timeline.
bool (*s_pfIsTimelineOpen)() = nullptr;

void ForwardStoreMessage(const char* sText, int Kind) {
  const QString s = QString::fromUtf8(sText);
  if (Kind == 0) {
    LogError(s);
  } else if (Kind == 1) {
    LogWarning(s);
  } else {
    LogInfo(s);
  }
}

// Read from the preference on each call and not cached, so a repaint is enough to apply a changed
// format. The values are those of ITRACE_UNITS.
int TimestampFormat() { return static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT])); }

QString MsgText(int Id) {
  char ac[MSG_TEXT_SIZE];
  // The QString holds its own copy of the text, so the result outlives the stack buffer.
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// A command's refusal in the catalogue's words, as every command states its error.
void ReportCommandError(int ActionId, int MsgId, const QString& sArg) {
  char ac[MSG_TEXT_SIZE];
  ACTION_ReportError(ActionId, QString::fromUtf8(MSG_Format(MsgId, ac, sizeof(ac))), sArg);
}

// A whole number in C notation (decimal, 0x hexadecimal, octal), as a script or console
// line passes one.
bool IsNumberText(const QString& sText) {
  bool Ok = false;
  // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. The whole text has to be
  // a number that fits 64 bits, so "5.csv" is none.
  sText.trimmed().toLongLong(&Ok, 0);
  return Ok;
}

QAction* NewAction(QObject* pParent, const char* sName, const char* sText, const char* sIcon) {
  auto* p = new QAction(QLatin1String(sText), pParent);
  p->setObjectName(QLatin1String(sName));
  if (sIcon) {
    p->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
  }
  // The shortcut acts only while the window or one of its children has the focus, so the same key
  // can serve another window.
  p->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return p;
}

}  // namespace

CInstrTraceCanvas::CInstrTraceCanvas(CInstrTraceWindow* pWindow, QWidget* pParent)
    : QWidget(pParent), m_pWindow(pWindow) {}

// The canvas keeps no picture data of its own; the window owns the geometry and does the drawing.
void CInstrTraceCanvas::paintEvent(QPaintEvent*) { m_pWindow->OnPaint(this); }

// The parent matters only for the call that creates the window; later calls return the existing
// one whatever they pass.
CInstrTraceWindow* CInstrTraceWindow::GetInstance(QWidget* pParent) {
  if (!s_pInstance) {
    s_pInstance = new CInstrTraceWindow(pParent);
  }
  return s_pInstance;
}

// Unlike GetInstance this creates nothing, so the result is null while no window exists.
CInstrTraceWindow* CInstrTraceWindow::FindInstance() { return s_pInstance; }

void CInstrTraceWindow::SetTimelineOpenQuery(bool (*pfIsOpen)()) { s_pfIsTimelineOpen = pfIsOpen; }

CInstrTraceWindow::CInstrTraceWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Instruction Trace")) {
  // Hiding is handled by the window itself: OnVisibilityChanged drops the rows, while the trace
  // stays in the store and the rows are built again from it.
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  ITRACE_SetMessageSink(ForwardStoreMessage);
  CreateForm();
  m_pReadTimer = new CTimer(this);
  m_pReadTimer->setSingleShot(true);
  m_pReadTimer->setInterval(kReadIntervalMs);
  connect(m_pReadTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnReadTimerTimeout);
  m_pWorkTimer = new CTimer(this);
  // Both timers are single-shot. Each pass decides for itself whether another one is needed, so an
  // idle window causes no timer traffic.
  m_pWorkTimer->setSingleShot(true);
  m_pWorkTimer->setInterval(1);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CInstrTraceWindow::OnWorkTimerTimeout);
  ComputeMetrics();
  Reset();
  emit ContentChanged();
}

CInstrTraceWindow::~CInstrTraceWindow() {
  ITRACE_SetMessageSink(nullptr);
  // The same condition under which LogTimestamps writes, so the slot is closed only where this
  // window may have used it.
  if (APP_GetLogTimestampsPath() != nullptr) {
    FILE_CloseLogFile(kTimestampLogSlot);
  }
}

// The records of one read as the probe gave them: per record its 4-byte instruction index
// and its 8-byte cycle count, little-endian.
void CInstrTraceWindow::LogTimestamps(const TRILO_STRACE_TIMESTAMP_INFO* paRecords, I32 NumRecords) {
  // Writes only when a log path was given. The records are taken before OnDeviceReadInstTraceDone
  // rebases them, so an index in the log counts within its own read.
  if (APP_GetLogTimestampsPath() == nullptr || paRecords == nullptr || NumRecords <= 0) {
    return;
  }
  // The buffer can start uninitialized because the loop fills all of it: 4 + 8 bytes for each
  // 12-byte step, so 3 records make 36 bytes.
  QByteArray Bytes(static_cast<qsizetype>(NumRecords) * 12, Qt::Uninitialized);
  char* pOut = Bytes.data();
  for (I32 i = 0; i < NumRecords; i++, pOut += 12) {
    qToLittleEndian<quint32>(paRecords[i].InstIndex, pOut);
    qToLittleEndian<quint64>(paRecords[i].Cycles, pOut + 4);
  }
  FILE_WriteTimestampLog(Bytes);
}

void CInstrTraceWindow::CreateForm() {
  setObjectName(QStringLiteral("InstrTraceWindow"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/function.png")));
  resize(468, 543);
  auto* pCentral = new QWidget(this);
  auto* pGrid = new QGridLayout(pCentral);
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pCanvas = new CInstrTraceCanvas(this, pCentral);
  m_pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  m_pCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pCanvas->setCursor(Qt::IBeamCursor);
  // Without tracking, move events would come only with a button held, and OnMouseMoved could
  // neither offer tooltips nor change the cursor shape.
  m_pCanvas->setMouseTracking(true);
  m_pCanvas->setFocusPolicy(Qt::StrongFocus);
  m_pVScroll = new QScrollBar(Qt::Vertical, pCentral);
  m_pVScroll->setObjectName(QStringLiteral("verticalScrollBar"));
  // Puts value 0 at the lower end, where the newest row is, so the value grows toward older rows.
  // It is the distance the content is shifted down, which BlockBottom relies on.
  m_pVScroll->setInvertedAppearance(true);
  m_pHScroll = new QScrollBar(Qt::Horizontal, pCentral);
  m_pHScroll->setObjectName(QStringLiteral("horizontalScrollBar"));
  m_pSpacer = new QFrame(pCentral);
  m_pSpacer->setObjectName(QStringLiteral("spacerFrame"));
  m_pSpacer->setAutoFillBackground(true);
  pGrid->addWidget(m_pCanvas, 0, 0);
  pGrid->addWidget(m_pVScroll, 0, 1);
  pGrid->addWidget(m_pHScroll, 1, 0);
  pGrid->addWidget(m_pSpacer, 1, 1);
  // This side bar is never shown here; it only scales and draws the breakpoint and tracepoint
  // icons for PaintRowIcon.
  m_pIconCache = new CSideBar(pCentral);
  m_pIconCache->hide();
  // The bars and the corner between them start hidden; UpdateScrollBars shows them once the
  // content exceeds the canvas.
  m_pHScroll->hide();
  m_pSpacer->hide();
  setCentralWidget(pCentral);
  connect(m_pVScroll, &QScrollBar::valueChanged, this, &CInstrTraceWindow::OnScrollBarValueChanged);
  connect(m_pHScroll, &QScrollBar::valueChanged, this, &CInstrTraceWindow::OnScrollBarValueChanged);
  connect(m_pVScroll, &QScrollBar::actionTriggered, this, &CInstrTraceWindow::OnScrollBarActionTriggered);
  // Mouse, wheel and key events of the canvas are handled in eventFilter. The window also watches
  // itself, and those events go straight on to CWindow.
  m_pCanvas->installEventFilter(this);
  installEventFilter(this);

  // First and last count as the rows do, from the newest back in time. The "last" instruction of a
  // block is therefore its oldest, the one that began it, which is why this action reads "Block
  // Start" and the next one "Block End".
  m_pActionGotoLastInstr = NewAction(this, "actionITraceGotoLastInstr", "Block &Start", "double-arrow-up.png");
  m_pActionGotoFirstInstr = NewAction(this, "actionITraceGotoFirstInstr", "Block E&nd", "double-arrow-down.png");
  m_pActionCollapseAll = NewAction(this, "actionITraceCollapseAll", "C&ollapse All", "toggle-small-all.png");
  m_pActionExpandAll = NewAction(this, "actionITraceExpandAll", "E&xpand All", "toggle-small-expand-all.png");
  m_pActionShowInstEnc = NewAction(this, "actionITraceShowInstEnc", "&Instruction Encodings", nullptr);
  m_pActionShowInstEnc->setCheckable(true);
  m_pActionToggleTimeRef = NewAction(this, "actionITraceToggleTimeRef", "Toggle Re&ference", nullptr);
  m_pActionClearTimeRefs = NewAction(this, "actionITraceClearTimeRefs", "Clear &All References", nullptr);
  m_pActionGotoTimeRef = NewAction(this, "actionITraceGotoTimeRef", "&Go To Reference", nullptr);
  connect(m_pActionGotoLastInstr, &QAction::triggered, this, &CInstrTraceWindow::OnActionSelectLastInstrTriggered);
  connect(m_pActionGotoFirstInstr, &QAction::triggered, this, &CInstrTraceWindow::OnActionSelectFirstInstrTriggered);
  connect(m_pActionCollapseAll, &QAction::triggered, this, &CInstrTraceWindow::CollapseAll);
  connect(m_pActionExpandAll, &QAction::triggered, this, &CInstrTraceWindow::ExpandAll);
  connect(m_pActionShowInstEnc, &QAction::triggered, this, &CInstrTraceWindow::OnActionShowInstEncodingsTriggered);
  connect(m_pActionToggleTimeRef, &QAction::triggered, this, &CInstrTraceWindow::OnActionToggleTimeRefTriggered);
  connect(m_pActionClearTimeRefs, &QAction::triggered, this, &CInstrTraceWindow::OnActionClearAllTimeRefs);
  connect(m_pActionGotoTimeRef, &QAction::triggered, this, &CInstrTraceWindow::OnActionGotoTimeRefTriggered);
  // Shortcuts, tooltips and status tips come from the command table.
  ACTION_LinkWidgetActions(this);
  AddActions();
  // Through Connect, so that the console echoes the command and its error.
  if (QAction* pExport = ACTION_GetQAction(ID_CMD_TRACE_EXPORT_CSV)) {
    Connect(pExport, SIGNAL(triggered()), this, SLOT(OnActionExportCSVTriggered()));
  }
}

// Runs from CreateForm and once more from OnGuiInitComplete, since some shared actions may not
// exist at the first call. Qt moves an action that is added again to the end of the list instead
// of listing it twice.
void CInstrTraceWindow::AddActions() {
  addActions({m_pActionGotoLastInstr, m_pActionGotoFirstInstr, m_pActionCollapseAll, m_pActionExpandAll,
              m_pActionShowInstEnc, m_pActionToggleTimeRef, m_pActionClearTimeRefs, m_pActionGotoTimeRef});
  using namespace BreakCommandIds;
  // The casts give the braced list a single element type, which the range-for needs to deduce it.
  for (int Id : {static_cast<int>(ID_SHOW_SOURCE), static_cast<int>(ID_SHOW_DISASSEMBLY), ID_BP_SET, ID_BP_CLEAR,
                 ID_BP_EDIT, static_cast<int>(ID_CMD_TRACE_EXPORT_CSV)}) {
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  }
}

// The main window's actions exist once its form is built.
void CInstrTraceWindow::OnGuiInitComplete() { AddActions(); }

// Called right before the context menu opens. The check mark comes from the preference and not
// from the action, because SetUserSetting can change the preference as well.
void CInstrTraceWindow::UpdateActions() {
  m_pActionShowInstEnc->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]) != 0);
  const bool HasRefs = ITRACE_Store.TimeRefs.Count > 0;
  m_pActionClearTimeRefs->setVisible(HasRefs);
  m_pActionGotoTimeRef->setVisible(HasRefs);
}

// ---- metrics and geometry ----

void CInstrTraceWindow::ComputeMetrics() {
  // At least 1, because GetItemAt, PaintBlock and SelectAndScrollToInst divide by the row height.
  m_R = std::max(1, GUI_GetLineHeight(FONT_ASM_CODE));
  if (m_pIconCache) m_pIconCache->ScaleIcons(m_R - 5);
  // Columns are placed in multiples of the width of "0", so they line up with the text as long as
  // the code font has a fixed pitch.
  m_CW = std::max(1, GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0")));
  // The header height follows the application font, not the code font, because PaintHeader draws
  // the function name in it.
  m_H = QFontMetrics(GUI_GetFont(FONT_APP)).height() + 3;
  if (m_pCanvas) {
    m_pCanvas->setFont(GUI_GetFont(FONT_ASM_CODE));
  }
}

void CInstrTraceWindow::SetFont(int FontID, QFont& Font) {
  CWindow::SetFont(FontID, Font);
  // Either font changes block heights: the code font through the rows, the application font
  // through the headers. All offsets are therefore built anew before the repaint.
  if (FontID == FONT_ASM_CODE || FontID == FONT_APP) {
    ComputeMetrics();
    UpdateBlockOffsets(0, static_cast<int>(m_aBlocks.size()), 0);
    Repaint();
  }
}

I64 CInstrTraceWindow::BlockHeight(const CFuncBlock& b) const {
  // With a header of 20 and rows of 15 pixels, an expanded block of 4 rows is 20 + 60 + 2 = 82
  // high and a collapsed one 20. The product is taken in 64 bits because a trace can hold very
  // many rows.
  return b.IsExpanded ? m_H + static_cast<I64>(b.PCs.size()) * m_R + 2 : m_H;
}

// Works in two ways. A Delta other than 0 shifts the blocks from First up to End, enough when one
// block below them changed its height; a Delta of 0 adds the heights up again from the block
// before First. Heights of 82, 20 and 52 give the offsets 0, 82 and 102. Blocks from End on keep
// their old offsets, so callers pass the block count to keep the offsets ascending.
void CInstrTraceWindow::UpdateBlockOffsets(int First, int End, I64 Delta) {
  const int n = static_cast<int>(m_aBlocks.size());
  First = std::clamp(First, 0, n);
  End = std::min(End, n);
  if (Delta != 0) {
    for (int i = First; i < End; i++) m_aBlocks[i].yOffset += Delta;
  } else {
    I64 Sum = First == 0 ? 0 : m_aBlocks[First - 1].yOffset + BlockHeight(m_aBlocks[First - 1]);
    for (int i = First; i < End; i++) {
      m_aBlocks[i].yOffset = Sum;
      Sum += BlockHeight(m_aBlocks[i]);
    }
  }
  // Refreshed on every call, also for an empty range, which OnPaint uses for just this. -1 stands
  // for no blocks; the example above gives 102 + 52 + 6 = 160.
  m_ContentHeight = m_aBlocks.empty() ? -1 : m_aBlocks.back().yOffset + BlockHeight(m_aBlocks.back()) + 6;
}

// Finds the last block whose key is not above Value, by binary search, so offsets and first
// entries must both ascend. With offsets 0, 82 and 102 the value 90 gives block 1 and 500 gives
// block 2. A value below the first key gives block 0, and no blocks give -1.
int CInstrTraceWindow::FindBlock(I64 Value, bool ByEntryIdx) const {
  if (m_aBlocks.empty()) {
    return -1;
  }
  auto Key = [ByEntryIdx](const CFuncBlock& b) { return ByEntryIdx ? static_cast<I64>(b.FirstEntryIdx) : b.yOffset; };
  auto it = std::upper_bound(m_aBlocks.begin(), m_aBlocks.end(), Value,
                             [&](I64 v, const CFuncBlock& b) { return v < Key(b); });
  return it == m_aBlocks.begin() ? 0 : static_cast<int>(it - m_aBlocks.begin()) - 1;
}

// Turns an upward content offset into a y on the canvas. With a canvas of 400 and scroll value 0,
// the block at offset 0 ends at 390 and the one at offset 82 at 308. A scroll value of 50 moves
// both down by 50, bringing older blocks into view.
int CInstrTraceWindow::BlockBottom(int Block) const {
  const I64 o = m_aBlocks[Block].yOffset;
  return static_cast<int>(m_pCanvas->height() + m_pVScroll->value() - o - 10);
}

// The rectangle of a row, or of the header when Row is negative or the block is collapsed; a null
// rectangle for a block out of range. Row is not checked against the number of rows. The result is
// the unpinned place, so callers that deal with the pinned header move it themselves.
QRect CInstrTraceWindow::GetItemRect(CItem Item) const {
  if (Item.Block < 0 || Item.Block >= static_cast<int>(m_aBlocks.size())) {
    return QRect();
  }
  const CFuncBlock& b = m_aBlocks[Item.Block];
  const int Bottom = BlockBottom(Item.Block);
  const int Top = Bottom - static_cast<int>(BlockHeight(b)) + 1;
  const int Right = m_pCanvas->width() - 5;
  if (Item.Row < 0 || !b.IsExpanded) {
    return QRect(QPoint(3, Top), QPoint(Right, Top + m_H - 1));
  }
  const int b0 = Bottom - 1;
  // Rows stack upward, with row 0 the lowest. For Bottom 390 and a row height of 15, row 0 spans y
  // 374 to 388 and row 1 spans 359 to 373.
  return QRect(QPoint(4, b0 - m_R * (Item.Row + 1)), QPoint(Right, b0 - m_R * Item.Row - 1));
}

// The reverse of GetItemRect for a canvas point; Row is -1 for a header and also where no row
// matches. On a canvas of 400 at scroll value 0, the point y = 366 gives y = -29, which falls into
// block 0, and (29 - 4) / 15 makes it row 1.
CItem CInstrTraceWindow::GetItemAt(QPoint p) const {
  if (m_aBlocks.empty()) {
    return CItem{};
  }
  const I64 y = static_cast<I64>(p.y()) - m_pCanvas->height() - m_pVScroll->value() + 5;
  // Below the content the nearest item is the newest row, or the header when block 0 is collapsed.
  if (y > 0) {
    return CItem{0, m_aBlocks[0].IsExpanded && !m_aBlocks[0].PCs.empty() ? 0 : -1};
  }
  const int f = FindBlock(-y, false);
  const CFuncBlock& b = m_aBlocks[f];
  // Above the oldest block there is nothing more to hit, so its header is taken.
  if (-y >= b.yOffset + BlockHeight(b) + 4 && f == static_cast<int>(m_aBlocks.size()) - 1) {
    return CItem{f, -1};
  }
  if (b.PCs.empty() || !b.IsExpanded) {
    return CItem{f, -1};
  }
  // The clamp catches the few pixels between the block's lower edge and its first row, which would
  // give a negative row. A row number past the last one means the header.
  const I64 Row = std::max<I64>((-y - b.yOffset - 4) / m_R, 0);
  return CItem{f, Row < static_cast<I64>(b.PCs.size()) ? static_cast<I32>(Row) : -1};
}

// Turns a window entry into its block and row: in a block whose first entry is 40, entry 43 is row
// 3. The search by first entry names the block, and the loop accepts only one whose rows really
// contain the entry. An entry past the last row, which the search would assign to the last block,
// thus gives an empty item.
CItem CInstrTraceWindow::GetItemOfEntry(I64 InstIdx) const {
  if (InstIdx < 0 || m_aBlocks.empty()) {
    return CItem{};
  }
  const int n = static_cast<int>(m_aBlocks.size());
  const int b = FindBlock(InstIdx, true);
  for (int i = std::max(std::min(b, n - 1) - 5, 0); i < n && i <= b + 10; i++) {
    const CFuncBlock& Block = m_aBlocks[i];
    if (InstIdx >= Block.FirstEntryIdx && InstIdx < Block.FirstEntryIdx + static_cast<I64>(Block.PCs.size())) {
      return CItem{i, static_cast<I32>(InstIdx - Block.FirstEntryIdx)};
    }
  }
  return CItem{};
}

// The result is a window entry, not a store index: 0 is the current PC and entry e stands for
// store index e - 1. -1 means the selection names no existing block.
I64 CInstrTraceWindow::GetSelectedEntry() const {
  if (m_Selection.Block < 0 || m_Selection.Block >= static_cast<int>(m_aBlocks.size())) {
    return -1;
  }
  return m_aBlocks[m_Selection.Block].FirstEntryIdx + m_Selection.Row;
}

// ---- reading ----

bool CInstrTraceWindow::IsTimelineOpen() const { return s_pfIsTimelineOpen && s_pfIsTimelineOpen(); }

// Starts one delayed read, if anybody wants the data: this window, the timeline or a waiting
// export. Further reads follow from OnDeviceReadInstTraceDone and OnWorkTimerTimeout, not from
// this timer.
void CInstrTraceWindow::StartPeriodicReads() {
  if ((IsVisible() && IsEnabled()) || IsTimelineOpen() || m_ReadTarget > 0) {
    m_pReadTimer->start();
  }
}

void CInstrTraceWindow::OnReadTimerTimeout() {
  // Asked again because the window may have been hidden or the export ended during the delay.
  if ((IsVisible() && IsEnabled()) || IsTimelineOpen() || m_ReadTarget > 0) {
    ReadData();
    // Does not wait for the answer: what the store holds already can become rows in the meantime.
    m_pWorkTimer->start();
  }
}

// Only posts the request. The answer arrives later in OnDeviceReadInstTraceDone or
// OnDeviceReadInstTraceFailed, unless OnJobEvent drops it as outdated. Timestamps are asked for
// only with their setting on and trace source 1.
void CInstrTraceWindow::ReadData() {
  const bool WithTimestamps = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_TIMESTAMPS_ENABLED]) != 0 &&
                              SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]) == 1;
  CDevice::GetInstance()->ReadSimpleInstTraceAsync(WithTimestamps);
}

void CInstrTraceWindow::OnDeviceReadInstTraceDone(U32 Param, I32 NumRead, I32 IsEnd, I32 IsClear, void* paPCs,
                                                  void* paTimestamps, I32 NumTimestamps) {
  // Kept for OnWorkTimerTimeout, which reads on only after an answer that brought something, and
  // for ReadDataUntil, which counts its idle rounds by it.
  m_LastReadCount = NumRead;
  if (Param != 0 && NumRead > 0 && paPCs) {
    if (IsClear) {
      m_aPendingPCs.clear();
      m_aPendingStamps.clear();
    }
    // Taken before the new PCs are appended. The probe's indexes count within one read, so with
    // 1000 PCs gathered already the record for index 5 becomes 1005.
    const U64 Base = m_aPendingPCs.size();
    const U64* p = static_cast<const U64*>(paPCs);
    m_aPendingPCs.insert(m_aPendingPCs.end(), p, p + NumRead);
    const auto* s = static_cast<const TRILO_STRACE_TIMESTAMP_INFO*>(paTimestamps);
    for (I32 i = 0; s && i < NumTimestamps; i++) {
      TRILO_STRACE_TIMESTAMP_INFO r = s[i];
      r.InstIndex = static_cast<U32>(r.InstIndex + Base);
      m_aPendingStamps.push_back(r);
    }
    LogTimestamps(s, NumTimestamps);
    // Returns without a commit, because a commit replaces the whole store and the parts of one
    // halt must go in together. The limit of twice the configured count bounds the gathering when
    // no end is reported.
    if (!IsEnd && m_aPendingPCs.size() < SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]) * 2) {
      ReadData();  // the rest of this halt's trace first
      return;
    }
  }
  // From here on TakesRows lets a hidden window build rows for an export.
  m_IsAwaitingRead = false;
  // An answer without data leaves the store as it is, so the trace read last stays on display.
  if (!m_aPendingPCs.empty()) {
    CommitPendingRead();
  }
  if ((IsOpen() && IsEnabled()) || m_ReadTarget > 0) {
    m_pWorkTimer->start();
  }
}

// One halt's trace arrived oldest first: it replaces the store, newest first.
void CInstrTraceWindow::CommitPendingRead() {
  // The store counts from the newest instruction back, the opposite of the order in which the PCs
  // arrived.
  std::vector<U64> aPCs(m_aPendingPCs.rbegin(), m_aPendingPCs.rend());
  const U32 n = static_cast<U32>(aPCs.size());
  std::vector<TRILO_STRACE_TIMESTAMP_INFO> aStamps;
  aStamps.reserve(m_aPendingStamps.size());
  // Walking backward while mirroring each index keeps the records ascending, as the store
  // requires. With 1000 PCs the oldest, index 0, becomes 999 and index 999 becomes 0. An index
  // beyond the PCs is left out, since the unsigned subtraction would wrap around.
  for (auto it = m_aPendingStamps.rbegin(); it != m_aPendingStamps.rend(); ++it) {
    if (it->InstIndex < n) {
      aStamps.push_back(TRILO_STRACE_TIMESTAMP_INFO{it->Cycles, n - 1 - it->InstIndex, it->Reserved});
    }
  }
  m_aPendingPCs.clear();
  m_aPendingStamps.clear();
  // The rows still show the old trace. They are not touched here; OnWorkTimerTimeout resets them
  // before it reads the new store from its start.
  m_IsResetPending = true;
  ITRACE_Clear();
  EndBacktracePosition();
  // The timestamps have to go in before the PCs: the store rebases their indexes onto the PC count
  // it has at that moment, which is 0 after the clear. The rates come last, as they are computed
  // from what was stored.
  ITRACE_AddTimestamps(static_cast<I64>(aStamps.size()), aStamps.data());
  ITRACE_AppendPCs(aPCs.size(), aPCs.data());
  ITRACE_UpdateRates();
}

void CInstrTraceWindow::DropReadsInFlight() {
  // Marks the reads posted so far as outdated. If 40 jobs were posted, OnJobEvent ignores trace
  // reads with a sequence number below 40 and lets later ones through.
  m_FirstCurrentReadSeqNo = CDevice::GetInstance()->GetNumJobsPosted();
  m_aPendingPCs.clear();
  m_aPendingStamps.clear();
}

// Outdated trace reads end here and do not reach CWindow; all other jobs pass. Without this, the
// answer to a read from before a clear or a loaded snapshot could replace the store with the old
// trace.
void CInstrTraceWindow::OnJobEvent(DEVICE_JOB* pJob) {
  if (pJob->Type == JT_READ_SIMPLE_TRACE && pJob->SeqNo < m_FirstCurrentReadSeqNo) {
    if ((IsOpen() && IsEnabled()) || m_ReadTarget > 0) m_pWorkTimer->start();  // reads on as the answer would
    return;
  }
  CWindow::OnJobEvent(pJob);
}

void CInstrTraceWindow::OnDeviceReadInstTraceFailed(U32) {
  // A count of 0 ends the chain of reads, so a failing read is not repeated until something starts
  // reading anew.
  m_LastReadCount = 0;
  m_IsAwaitingRead = false;
  // The parts that arrived before the failure are still a usable trace, so they are committed
  // instead of thrown away.
  if (!m_aPendingPCs.empty()) {
    CommitPendingRead();
    if (IsOpen() && IsEnabled()) m_pWorkTimer->start();
  }
  if (m_ReadTarget > 0) m_pWorkTimer->start();  // the export's rows from what the store holds
}

// Turns the next part of the store into rows and, once the rows have caught up, asks the device
// for more if the view or an export wants it.
void CInstrTraceWindow::OnWorkTimerTimeout() {
  // Has to come first: Reset sets m_EntryCount to 0, and the position in the store is derived from
  // that count below.
  if (m_IsResetPending) {
    m_IsResetPending = false;
    Reset();
  }
  // The entry count includes the current PC's row, which is not in the store. With 501 entries,
  // store indexes 0 to 499 are shown and the next one is 500.
  const U64 First = m_EntryCount > 0 ? static_cast<U64>(m_EntryCount - 1) : 0;
  const U64 End = std::min<U64>(ITRACE_GetNumPCs(), First + kChunk);
  if (First < End) {
    m_aBatch.resize(kChunk);
    const U64 c = RECARR_ReadRun(&ITRACE_Store.PCs, First, End - First, m_aBatch.data());
    if (c > 0 && m_EntryCount == 0) {
      CDevice* pDevice = CDevice::GetInstance();
      // Without a valid PC the value is all ones, which lies in the marker range, so the row shows
      // question marks instead of an address.
      U64 PC = pDevice->GetPCStatus() == 0 ? pDevice->GetPC() : ~0ull;
      if (TakesRows()) {
        // The current PC goes in as entry 0 before the first PC of the store; the offset of one
        // between entries and store indexes depends on it.
        AddSimpleInstTraceData1(1, &PC);
        m_Selection = GetItemOfEntry(0);
      }
    }
    if (c > 0 && TakesRows()) {
      AddSimpleInstTraceData1(static_cast<U32>(c), m_aBatch.data());
    }
    // A full batch may not be the last, so the rest of the store comes before any new read. A
    // store of 1,200,000 PCs takes three passes, the last with 200,000.
    if (c >= kChunk) {
      m_pWorkTimer->start();
      return;
    }
  }
  // A read that brought nothing ends the chain: the probe holds no more until the target
  // runs again, and the next halt, step or reset starts reading anew.
  if (m_LastReadCount > 0 && IsMoreDataWanted()) {
    ReadData();
  }
}

// A hidden window builds rows only for an export, and only after the first read has been answered.
// Rows built earlier would show the trace that this answer is about to replace.
bool CInstrTraceWindow::TakesRows() { return IsVisible() || (m_ReadTarget > 0 && !m_IsAwaitingRead); }

bool CInstrTraceWindow::IsMoreDataWanted() {
  const bool IsWanted = IsVisible() || m_ReadTarget > 0;  // by the view or by an export
  // At the configured maximum no more is read, whatever the view or an export still wants.
  if (!IsWanted || ITRACE_GetNumPCs() >= SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT])) {
    return false;
  }
  // The header of the oldest block lies below the upper edge, so the user has scrolled to the end
  // of what is loaded.
  const bool IsOldestInView = !m_aBlocks.empty() && GetItemRect(CItem{static_cast<int>(m_aBlocks.size()) - 1, -1}).top() > 2;
  // Three reasons to read on: the rows do not fill the canvas yet and so need no scroll bar, an
  // export has not reached its target, or the focused view is scrolled to the oldest block.
  return !m_pVScroll->isVisible() || ITRACE_GetNumPCs() < m_ReadTarget || (HasFocus() && IsOldestInView);
}

// Waits until the rows hold InstCnt traced instructions besides the current PC's row; 999 needs
// 1000 entries. It returns at once without a connection, without a started trace or when the rows
// suffice, and otherwise gives up when the reads bring nothing more. Callers therefore have to
// look at m_EntryCount afterwards.
void CInstrTraceWindow::ReadDataUntil(U64 InstCnt) {
  CDevice* pDevice = CDevice::GetInstance();
  auto Holds = [&] { return m_EntryCount > 0 && static_cast<U64>(m_EntryCount - 1) >= InstCnt; };
  if (!pDevice->IsConnected() || !pDevice->IsSimpleInstTraceStarted() || Holds()) {
    return;
  }
  m_ReadTarget = InstCnt;
  // A visible window already follows the store, so only a hidden one has to hold its rows back
  // until the first answer.
  m_IsAwaitingRead = !IsVisible();
  // Pretends that the last read brought data. A 0 left from earlier would end the chain of reads
  // and count empty rounds before the first answer could arrive.
  m_LastReadCount = 1;
  CStatusBar* pBar = CStatusBar::GetInstance();
  if (pBar) {
    pBar->SetProgressMessage(MsgText(kMsgLoadingTrace));
    pBar->StartProgress(static_cast<int>(std::min<I64>(m_EntryCount, INT32_MAX)),
                        static_cast<int>(std::min<U64>(InstCnt, INT32_MAX)));
  }
  StartPeriodicReads();
  int EmptyRounds = 0;
  while (!Holds() && EmptyRounds < 10) {
    // The reads and both timers need the event loop to make progress. User input stays out, so no
    // click or key can change the window or start a second export meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    if (pBar) pBar->SetProgressValue(static_cast<int>(std::min<I64>(m_EntryCount, INT32_MAX)));
    // After a read that brought nothing, the rounds count once the rows have caught up
    // with the store.
    if (m_LastReadCount <= 0 && !m_pWorkTimer->isActive()) EmptyRounds++;
  }
  if (pBar) pBar->EndProgress();
  // With the target back at 0, reading and building rows depend on visibility alone again.
  m_ReadTarget = 0;
  m_IsAwaitingRead = false;
}

void CInstrTraceWindow::ClearData() {
  // The flush goes on the command queue, which the device runs before any read posted
  // from now on; answers of reads posted before it, and the part of a halt's trace
  // gathered so far, hold the trace of before the clear and are dropped (OnJobEvent).
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) {
    pDevice->FlushSimpleInstTraceBufferAsync();
  }
  // Comes after the flush was posted, so reads posted from here on, which run behind the flush,
  // are the ones that count as current.
  DropReadsInFlight();
  ITRACE_Clear();
  Clear();
}

// A back-trace position is an index into the trace the store held: once that trace is
// dropped or replaced, the index names another instruction, so the position ends as if
// no row were selected.
void CInstrTraceWindow::EndBacktracePosition() {
  if (GUI_GetSelectedBacktrace() >= 0) {
    emit BacktraceSelected(-1);
  }
}

// Empties the rows and leaves the store alone, so OnWorkTimerTimeout can build them again from
// entry 0.
void CInstrTraceWindow::Reset() {
  m_aBlocks.clear();
  m_EntryCount = 0;
  m_PinnedBlock = -1;
  m_ContentHeight = -1;
  m_ContentWidth = 0;
}

// The trace is gone (cleared, reset, the trace switched off, another program): its rows
// and any position in it.
void CInstrTraceWindow::Clear() {
  EndBacktracePosition();
  DropRows();
}

// Unlike Clear this keeps the back-trace position, because the trace it points into still exists
// in the store.
void CInstrTraceWindow::DropRows() {
  Reset();
  emit ContentChanged();
  RepaintIfRequired();
}

void CInstrTraceWindow::Init() {
  if (IsVisible() && IsEnabled()) m_pWorkTimer->start();
}

// Ignores its arguments and only schedules a pass. Several calls in a row merge into one, as each
// restarts the same timer.
void CInstrTraceWindow::Update(U64, U8) { m_pWorkTimer->start(); }

// Appends PCs, newest first, behind the rows present, and brings offsets, entry count, signals and
// scroll position in line. The grouping into blocks happens in AddSimpleInstTraceData2.
void CInstrTraceWindow::AddSimpleInstTraceData1(U32 Cnt, U64* paPCs) {
  if (!TakesRows() || !IsEnabled()) {
    return;
  }
  // Asked before the rows go in, since IsEmpty depends on the blocks. Only the change from empty
  // to filled is announced and scrolls to the newest row.
  const bool WasEmpty = IsEmpty() && Cnt > 0;
  if (!m_aBlocks.empty() && m_aBlocks.back().PCs.empty()) {
    m_aBlocks.pop_back();
  }
  // Keeps the canvas from painting while blocks and offsets do not match.
  m_pCanvas->setUpdatesEnabled(false);
  const int k = AddSimpleInstTraceData2(Cnt, paPCs);
  const int n = static_cast<int>(m_aBlocks.size());
  // Starts one block before the new ones, because the block that was last may have grown. With 10
  // blocks and 3 new ones, n is 13 and the sums start again at index 9.
  UpdateBlockOffsets(std::max(n - k - 1, 0), n, 0);
  // Raised only after the blocks were built, because AddSimpleInstTraceData2 derives each block's
  // first entry from the old count.
  m_EntryCount += Cnt;
  if (WasEmpty) emit ContentChanged();
  emit StatusTextChanged();
  if (WasEmpty) m_pVScroll->setValue(0);
  m_pCanvas->setUpdatesEnabled(true);
  RepaintIfRequired();
}

// Puts consecutive PCs of one function into one block and returns the number of blocks created.
// The order of execution is kept, so the functions A, A, B, A give three blocks. PCs without a
// function share the handle 0 and so form common blocks.
int CInstrTraceWindow::AddSimpleInstTraceData2(U32 Cnt, U64* paPCs) {
  if (!TakesRows() || !IsEnabled()) {
    return 0;
  }
  // Starting with the function of the last block lets a batch continue that block instead of
  // splitting a function at the batch limit.
  ELF_SYM_HANDLE f = m_aBlocks.empty() ? 0 : m_aBlocks.back().hFunc;
  // An empty range makes the test below fail for any PC, so the first one is looked up.
  U64 RangeStart = 1;
  U64 RangeEnd = 0;  // empty
  int Created = 0;
  ELFWRAP_LOCK();
  for (U32 i = 0; i < Cnt; i++) {
    const U64 PC = paPCs[i];
    ELF_SYM_HANDLE d = f;
    // Neighbouring instructions mostly lie in the same function, so the symbol lookup runs only
    // when a PC leaves the range found last. End is exclusive.
    if (PC < RangeStart || PC >= RangeEnd) {
      d = PC >= ITRACE_MARKER_PC ? 0 : ELFWRAP_GetFuncAtAddr(PC, false);
      const CAddrRange r = d ? ELFWRAP_GetSymAddrRange(d) : CAddrRange{};
      RangeStart = r.Start;
      RangeEnd = r.End();
      // Without a function there is no range to reuse, so the next PC is looked up again.
      if (!d) {
        RangeStart = 1;
        RangeEnd = 0;
      }
    }
    if (m_aBlocks.empty() || d != f) {
      CFuncBlock b;
      b.hFunc = d;
      b.IsExpanded = m_IsCollapseNew ? 0 : 1;
      // The count does not include this batch yet: with 501 entries present, the PC at i = 2
      // becomes entry 503.
      b.FirstEntryIdx = static_cast<I32>(m_EntryCount + i);
      m_aBlocks.push_back(std::move(b));
      Created++;
    }
    m_aBlocks.back().PCs.push_back(PC);
    f = d;
  }
  return Created;
}

// ---- expand and collapse ----

void CInstrTraceWindow::SetBlockExpanded(int i, bool Expanded) {
  // An unknown block or an unchanged state does nothing. Otherwise the older blocks above move by
  // the height difference: closing a block of 82 pixels to its header of 20 shifts them by -62.
  // Repainting is left to the caller.
  if (i < 0 || i >= static_cast<int>(m_aBlocks.size()) || (m_aBlocks[i].IsExpanded != 0) == Expanded) {
    return;
  }
  const I64 Old = BlockHeight(m_aBlocks[i]);
  m_aBlocks[i].IsExpanded = Expanded ? 1 : 0;
  UpdateBlockOffsets(i + 1, static_cast<int>(m_aBlocks.size()), BlockHeight(m_aBlocks[i]) - Old);
}

void CInstrTraceWindow::ExpandBlock(int i) {
  // Opening one block also ends the effect of CollapseAll on blocks still to come; they arrive
  // expanded again.
  m_IsCollapseNew = false;
  SetBlockExpanded(i, true);
  Repaint();
}

void CInstrTraceWindow::CollapseBlock(int i) {
  SetBlockExpanded(i, false);
  Repaint();
}

void CInstrTraceWindow::ExpandAll() {
  for (CFuncBlock& b : m_aBlocks) b.IsExpanded = 1;
  m_IsCollapseNew = false;
  UpdateBlockOffsets(0, static_cast<int>(m_aBlocks.size()), 0);
  // Postponed to the end of the next paint, when the scroll range fits the grown content.
  ScrollToItemAsync(m_Selection, 0);
  Repaint();
}

void CInstrTraceWindow::CollapseAll() {
  for (CFuncBlock& b : m_aBlocks) b.IsExpanded = 0;
  // Blocks that later reads add arrive collapsed as well, until something is expanded again.
  m_IsCollapseNew = true;
  // The selected row is no longer shown, so the selection moves to its block's header.
  m_Selection.Row = -1;
  UpdateBlockOffsets(0, static_cast<int>(m_aBlocks.size()), 0);
  ScrollToTop();
  Repaint();
}

// ---- painting ----

void CInstrTraceWindow::Repaint() {
  // With the canvas hidden, its update would draw nothing, so the window itself is asked to
  // repaint.
  if (m_pCanvas->isVisible()) {
    m_pCanvas->update();
  } else {
    update();
  }
}

void CInstrTraceWindow::RepaintDirect() { m_pCanvas->repaint(); }

// Repaints only when a value in the cache record changed. Changes it does not hold, such as
// breakpoints, encodings or the timestamp format, need Repaint instead.
void CInstrTraceWindow::RepaintIfRequired() {
  REPAINT_CACHE c;
  c.v = m_pVScroll->value();
  c.h = m_pHScroll->value();
  c.Sel = m_Selection;
  c.Canvas = m_pCanvas->rect();
  c.Extent = m_ContentHeight;
  c.NumBlocks = m_aBlocks.size();
  c.EntryCount = m_EntryCount;
  c.NumRefs = ITRACE_Store.TimeRefs.Count;
  c.IsBacktrace = GUI_IsBacktraceSelected();
  if (c == m_Cache) {
    return;
  }
  m_Cache = c;
  m_pCanvas->update();
}

void CInstrTraceWindow::UpdateScrollBars() {
  const int CH = m_pCanvas->height();
  // A twentieth of the canvas may stay blank above the oldest block: content of 1000 on a canvas
  // of 400 gives a maximum of 1000 - 380 = 620.
  const I64 Max = m_ContentHeight - static_cast<I64>(0.95 * CH);
  const int VMax = Max > 0 ? static_cast<int>(std::min<I64>(Max, INT32_MAX)) : 0;
  const bool WasAtMax = m_pVScroll->value() == m_pVScroll->maximum() && m_pVScroll->maximum() > 0;
  if (m_pVScroll->maximum() != VMax) m_pVScroll->setMaximum(VMax);
  // While the user holds the handle at the oldest end, it follows the growing maximum, so holding
  // it there goes on loading older instructions.
  if (WasAtMax && (QApplication::mouseButtons() & Qt::LeftButton)) m_pVScroll->setValue(VMax);
  // A page is about two rows shorter than the canvas, so some rows stay in view as a guide for the
  // eye.
  m_pVScroll->setPageStep(std::max(1, CH - 9 - 2 * m_R));
  m_pVScroll->setSingleStep(m_R);
  m_pVScroll->setVisible(VMax > 0);
  const int HMax = std::max(0, m_ContentWidth - m_pCanvas->width());
  if (m_pHScroll->maximum() != HMax) m_pHScroll->setMaximum(HMax);
  m_pHScroll->setPageStep(5 * m_CW);
  m_pHScroll->setSingleStep(m_CW);
  m_pHScroll->setVisible(HMax > 0);
  m_pSpacer->setVisible(HMax > 0 && VMax > 0);
}

// The distance between the time of store index i and its reference, always positive. The reference
// is the nearest one at or below i, or index 0, the newest instruction, when there is none. With
// references at 10 and 40, index 25 is measured from 10.
double CInstrTraceWindow::DisplayedTime(I64 i, U32* pFlags) {
  const int Format = TimestampFormat();
  double v = 0;
  ITRACE_GetRelativeTimestamp(static_cast<double>(i), Format, false, &v, pFlags);
  I64 Ref = 0;
  const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  // The references ascend, so the first match from the end is the nearest. The decrement inside
  // the condition lets the unsigned counter stop at 0 without wrapping, also for an empty list.
  for (U64 k = Refs.Count; k-- > 0;) {
    if (static_cast<I64>(Refs.paValues[k]) <= i) {
      Ref = static_cast<I64>(Refs.paValues[k]);
      break;
    }
  }
  double r = 0;
  ITRACE_GetRelativeTimestamp(static_cast<double>(Ref), Format, false, &r, nullptr);
  return std::fabs(v - r);
}

// Takes a store index, so the current PC's row arrives as -1. Bit 0 of Flags tells PaintBlock that
// the probe stamped this very instruction; for units other than cycles and time the flags are
// cleared, as the distinction means nothing there. The index format gives an empty text.
QString CInstrTraceWindow::GetTimeStampDisplayStr(I64 i, bool AllowBlockSep, U32& Flags) {
  Flags = 0;
  if (i < 0) {
    return QStringLiteral("PC");
  }
  if (ITRACE_IsTimeReference(i)) {
    return QStringLiteral("** REF **");
  }
  const int Format = TimestampFormat();
  const double D = DisplayedTime(i, &Flags);
  if (Format != ITRACE_UNIT_CYCLES && Format != ITRACE_UNIT_TIME) {
    Flags = 0;
  }
  switch (Format) {
    case ITRACE_UNIT_INST_CNT:
    case ITRACE_UNIT_CYCLES: return TEXT_FormatInt64(static_cast<I64>(std::llround(D)), AllowBlockSep);
    case ITRACE_UNIT_TIME: return TEXT_FormatElapsedTime(static_cast<U64>(std::llround(D)), false, true, AllowBlockSep);
    default: return QString();
  }
}

// The row text of a PC that is no address: eight "?" grouped like a hexadecimal address.
QString CInstrTraceWindow::GetUnknownPCText() {
  const QChar Sep = TEXT_GetHexBlockSeparator();
  return Sep.unicode() != 0 ? QStringLiteral("????") + Sep + QStringLiteral("????") : QStringLiteral("????????");
}

// The width of the timestamp column in characters, measured at both ends of the painted entries. 0
// means no column. The arguments are window entries, hence the step down to store indexes.
int CInstrTraceWindow::TimeColumnWidth(I64 EntryA, I64 EntryB) {
  const int Format = TimestampFormat();
  int W = 0;
  if (Format == ITRACE_UNIT_INST_CNT || Format == ITRACE_UNIT_CYCLES || Format == ITRACE_UNIT_TIME) {
    const double a = DisplayedTime(std::max<I64>(EntryA - 1, 0), nullptr);
    const double b = DisplayedTime(std::max<I64>(EntryB - 1, 0), nullptr);
    const double Max = std::max(a, b);
    if (Format == ITRACE_UNIT_TIME) {
      W = std::max(UTIL_GetElapsedTimeWidth(static_cast<U64>(a)), UTIL_GetElapsedTimeWidth(static_cast<U64>(b))) + 2;
    } else {
      // Digit groups take a column each, a half space one for two groups.
      const int e = Max >= 10 ? static_cast<int>(std::floor(std::log10(Max))) : 0;
      const U64 Sep = SYSVAR_GetValue(&SysVarTable[PREF_DEC_BLOCK_SEPARATOR]);
      // For 12345, e is 4: five digits and two columns of gap make 7, and a full separator adds 4
      // / 3 = 1, so 8. A half space adds 4 / 6 = 0.
      W = e + 3 + (Sep == kSeparatorNone ? 0 : Sep == kSeparatorHalfSpace ? e / 6 : e / 3);
    }
  }
  if (ITRACE_Store.TimeRefs.Count > 0) {
    // Makes room for the nine characters of "** REF **" and a gap.
    W = std::max(W, 10);
  }
  return W;
}

// Draws the blocks in view and afterwards carries out postponed scroll requests, when offsets and
// scroll ranges are current. Also renews the state that mouse handling reads between paints: the
// pinned block, the tracepoints and the width of the time column.
bool CInstrTraceWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != m_pCanvas) {
    return false;
  }
  UpdateBlockOffsets(static_cast<int>(m_aBlocks.size()), static_cast<int>(m_aBlocks.size()), 0);
  UpdateScrollBars();
  QPainter p(m_pCanvas);
  p.fillRect(m_pCanvas->rect(), GUI_GetBaseColor());
  p.setFont(GUI_GetFont(FONT_ASM_CODE));
  const int CH = m_pCanvas->height();
  m_PinnedBlock = -1;
  m_aPaintTracepoints.clear();
  m_aPaintedLabels.clear();
  for (const TP_RECORD& Tp : BREAK_GetTracepoints()) m_aPaintTracepoints.push_back(Tp.Tp);
  if (m_EntryCount > 0 && !m_aBlocks.empty()) {
    const I64 BottomOffset = m_pVScroll->value() - 10;
    const int n = static_cast<int>(m_aBlocks.size());
    // The first guess starts two blocks early. No block is lower than a header, so the canvas
    // height divided by m_H bounds how many can follow; the two loops then trim blocks that lie
    // outside the canvas.
    int First = std::max(0, FindBlock(BottomOffset, false) - 2);
    int Last = std::min(n - 1, First + CH / std::max(1, m_H) + 3);
    while (First <= Last && BlockBottom(First) - BlockHeight(m_aBlocks[First]) + 1 > CH) First++;
    while (Last >= First && BlockBottom(Last) < 0) Last--;
    for (int k = First; k <= Last; k++) {
      const int Top = BlockBottom(k) - static_cast<int>(BlockHeight(m_aBlocks[k])) + 1;
      // The block crosses the upper edge but still shows enough to fit a header and two rows. Its
      // header is then pinned to the top, so the function name stays readable while its rows
      // scroll past.
      if (Top < 2 && m_aBlocks[k].IsExpanded && !m_aBlocks[k].PCs.empty() && BlockBottom(k) > m_H + 2 + 2 * m_R + 2) {
        m_PinnedBlock = k;
      }
    }
    if (First <= Last) {
      const int W = TimeColumnWidth(m_aBlocks[First].FirstEntryIdx,
                                    m_aBlocks[Last].FirstEntryIdx + static_cast<I64>(m_aBlocks[Last].PCs.size()));
      m_TimeWidth = W;
      p.setClipRect(QRect(QPoint(3, 2), QPoint(m_pCanvas->width() - 4, CH - 3)));
      for (int k = First; k <= Last; k++) {
        PaintBlock(p, k, W);
      }
    }
  }
  p.end();
  if (!m_aBlocks.empty()) {
    // The item goes first and the plain position second, so a position requested as well has the
    // last word. Each flag is cleared before its scroll, because scrolling can ask for another
    // paint.
    if (m_HasPendingItemScroll) {
      m_HasPendingItemScroll = false;
      ScrollToItem(m_PendingItem, m_PendingMargin);
    }
    if (m_HasPendingScroll) {
      m_HasPendingScroll = false;
      ScrollTo(m_PendingScroll.x(), m_PendingScroll.y());
    }
    // Once more after painting, since the labels just drawn may have widened the content.
    UpdateScrollBars();
  }
  return true;
}

// The text for the source line of a row. Looks from that row toward older ones, through at most
// 1000 more, for the first with a line of an existing source file. A block of a single PC gets no
// label.
QString CInstrTraceWindow::SourceLabel(const CFuncBlock& b, int Row) const {
  if (b.PCs.size() <= 1) {
    return QString();
  }
  const int n = static_cast<int>(b.PCs.size());
  const int Last = std::min(n - 1, Row + 1000);
  for (int j = Row; j <= Last; j++) {
    const CSrcLoc Loc = ELFWRAP_GetAddrLastSrcLoc(b.PCs[j]);
    if (Loc.IsValid() && ELFWRAP_SrcFileExists(Loc.File)) {
      QString s = Loc.GetLineText().trimmed();
      if (s.isEmpty()) {
        // The line text can be empty because the file's lines are not there yet, so they are
        // fetched and the text is asked for once more.
        Loc.GetDocumentLines(true);
        s = Loc.GetLineText().trimmed();
      }
      if (!s.isEmpty()) return s;
    }
  }
  // Without a source line: the ELF symbol at the rows' code, else the block's function.
  for (int j = Row; j <= Last; j++) {
    // Markers are no addresses and must not go into the symbol lookup.
    const ELF_SYM_HANDLE h = b.PCs[j] < ITRACE_MARKER_PC ? ELFWRAP_GetElfSymAtAddr(b.PCs[j]) : 0;
    const QString s = h ? ELFWRAP_GetSymName(h, 0).trimmed() : QString();
    if (!s.isEmpty()) return s;
  }
  return b.hFunc ? ELFWRAP_GetSymName(b.hFunc, 0).trimmed() : QString();
}

// Labels within the same hundred pixels line up; guide lines bracket the rows of each
// source line; the texts follow, kept in view at the top of the canvas.
void CInstrTraceWindow::PaintSourceLabels(QPainter& p, int k, std::vector<CSourceLabel>& aLabels) {
  std::map<int, std::pair<int, int>> Groups;  // x / 100 -> {count, largest x}
  for (const CSourceLabel& l : aLabels) {
    auto& g = Groups[l.x / 100];
    g.first++;
    g.second = std::max(g.second, l.x);
  }
  // With labels at x 310, 345 and 402, the first two share group 3 and both move to 345, while 402
  // is alone in its group and stays.
  for (CSourceLabel& l : aLabels) {
    const auto& g = Groups[l.x / 100];
    if (g.first >= 2) l.x = g.second;
  }
  const int s = m_pHScroll->value();
  const int Bottom = BlockBottom(k);
  const int Top = Bottom - static_cast<int>(BlockHeight(m_aBlocks[k])) + 1;
  const int Right = m_pCanvas->width() - 5;
  const QRect Canvas = m_pCanvas->rect();
  const QRect Inner = QRect(QPoint(3, Top), QPoint(Right, Bottom)).adjusted(10, 10, -10, -10);
  const bool IsPinned = m_PinnedBlock >= 0;
  // A horizontal guide line is judged by its middle: it has to lie on the canvas, at least 10
  // pixels inside the block, and not at the edge where the pinned header sits.
  auto IsAcrossShown = [&](int y) {
    const QPoint c(Canvas.width() / 2, y);
    return Canvas.contains(c) && Inner.contains(c) && !(IsPinned && std::abs(y - 2) < 5);
  };
  p.setPen(GUI_GetColor(COLOR_TABLE_GRID_LINES));
  // The labels come newest first, so from the lower edge of the block upward. Each vertical line
  // therefore runs from the label's own y down to that of the label before.
  int PrevY = Bottom;
  for (const CSourceLabel& l : aLabels) {
    const int x = l.x - s;
    if (x >= Canvas.left() + 10 && x <= Canvas.right() - 10) p.drawLine(x, l.y, x, PrevY);
    for (int y : {l.y, PrevY}) {
      if (IsAcrossShown(y)) p.drawLine(x, y, Right, y);
    }
    PrevY = l.y;
  }
  // The texts, upward from the newest row; one that would run into the text below ends them.
  const CFuncBlock& b = m_aBlocks[k];
  const int TopEdge = IsPinned ? m_H + 2 : 0;
  const int ViewRight = Canvas.width() - 4;
  int LimitBottom = Canvas.height();
  ELFWRAP_LOCK();
  for (const CSourceLabel& l : aLabels) {
    QRect Row = GetItemRect(CItem{k, l.Row});
    // The row is above the visible part, but the next newer row belongs to the same source line.
    // The text moves down to the edge, so the line's label stays readable while its rows scroll
    // out.
    if (Row.top() < TopEdge && l.Row > 0 &&
        ELFWRAP_GetAddrSrcLoc(b.PCs[l.Row]).IsSameLine(ELFWRAP_GetAddrSrcLoc(b.PCs[l.Row - 1]))) {
      Row = QRect(Row.left(), TopEdge, Row.width(), m_R);
    }
    if (Row.bottom() >= LimitBottom) break;
    LimitBottom = Row.top();
    const int x = l.x - s + Row.left() + 3;
    if (l.Text.isEmpty() || ViewRight - x <= 10) continue;
    const bool IsSelected = m_Selection.Block == k && m_Selection.Row == l.Row;
    p.setPen(IsSelected && HasFocus() && !GUI_IsBacktraceSelected() ? GUI_GetSelectionTextColor(true)
                                                                   : GUI_GetTextColor(false));
    p.drawText(QRect(QPoint(x, Row.top()), QPoint(Row.right() - 3, Row.bottom())), Qt::AlignLeft | Qt::AlignVCenter,
               l.Text);
    // Kept without the horizontal scroll offset, which would otherwise feed back into the scroll
    // range. With x 300, 20 characters and a character width of 8 it is 300 + 176 + 6 = 482. It
    // only grows until the next Reset.
    m_ContentWidth = std::max(m_ContentWidth, l.x + (static_cast<int>(l.Text.size()) + 2) * m_CW + 6);
  }
  m_aPaintedLabels.emplace_back(k, aLabels);
}

// Gives the labels of the latest paint, with x already lined up; empty for a block that was not in
// view then.
std::vector<CSourceLabel> CInstrTraceWindow::GetPaintedLabels(int Block) const {
  for (const auto& [k, aLabels] : m_aPaintedLabels) {
    if (k == Block) return aLabels;
  }
  return {};
}

void CInstrTraceWindow::PaintHeader(QPainter& p, int k, const QRect& r) {
  const CFuncBlock& b = m_aBlocks[k];
  const bool IsSelected = m_Selection.Block == k && m_Selection.Row < 0;
  const QColor Fill = IsSelected ? GUI_GetSelectionColor(HasFocus()) : GUI_ShiftColor(GUI_GetBaseColor(), 15);
  p.setPen(GUI_ShiftColor(Fill, 60));
  p.setBrush(Fill);
  p.drawRoundedRect(r, 3, 3);
  p.setBrush(Qt::NoBrush);
  int TextLeft = r.left() + m_CW / 2;
  if (!b.PCs.empty()) {
    // The margin around the expand box; for a header of 20 it is 6, which leaves a box of 8.
    // OnFuncHeaderClicked uses the same formula to find the box again, so both have to change
    // together.
    const int s = static_cast<int>(r.height() / 3.222);
    int Side = r.height() - 2 * s;
    if (Side % 2) Side++;
    const QRect Box(r.left() + s, r.top() + s, Side, Side);
    p.setPen(GUI_GetTextColor(true));
    p.drawRect(Box.adjusted(0, 0, -1, -1));
    const int cy = Box.top() + Box.height() / 2;
    p.drawLine(Box.left() + 2, cy, Box.right() - 2, cy);
    // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
    // block.
    if (!b.IsExpanded) {
      const int cx = Box.left() + Box.width() / 2;
      p.drawLine(cx, Box.top() + 2, cx, Box.bottom() - 2);
    }
    TextLeft = Box.right() + m_CW / 2;
  }
  p.setFont(GUI_GetFont(FONT_APP));
  p.setPen(IsSelected ? GUI_GetSelectionTextColor(HasFocus()) : GUI_GetTextColor(true));
  const QRect Text(QPoint(TextLeft, r.top()), r.bottomRight());
  QString sName = QStringLiteral("<unknown>");
  if (b.hFunc) {
    ELFWRAP_LOCK();
    sName = ELFWRAP_GetSymName(b.hFunc, 0).trimmed();
  }
  p.drawText(Text, Qt::AlignLeft | Qt::AlignVCenter, sName);
  const QString N = TEXT_FormatInt64(static_cast<I64>(b.PCs.size()), true) + QStringLiteral(" ");
  QString sRight = N;
  const int Format = TimestampFormat();
  // A block that holds nothing but the current PC has no duration, so it shows its count alone.
  if ((Format == ITRACE_UNIT_CYCLES || Format == ITRACE_UNIT_TIME) && (b.FirstEntryIdx != 0 || b.PCs.size() > 1)) {
    const I64 Count = static_cast<I64>(ITRACE_GetNumPCs());
    // Both ends become store indexes: first entry 41 with 10 rows gives 40 and 49. The clamp
    // covers the current PC, whose index would be -1, and an empty store.
    const I64 Newer = std::clamp<I64>(b.FirstEntryIdx - 1, 0, std::max<I64>(Count - 1, 0));
    const I64 Older = std::clamp<I64>(b.FirstEntryIdx + static_cast<I64>(b.PCs.size()) - 1, 0, std::max<I64>(Count - 1, 0));
    double d = std::fabs(ITRACE_GetCyclesAtIndex(static_cast<double>(Newer), nullptr) -
                         ITRACE_GetCyclesAtIndex(static_cast<double>(Older), nullptr));
    // Cycles to nanoseconds: 480 cycles at 48 MHz are 10000 ns. The store keeps its clock from
    // being 0.
    if (Format == ITRACE_UNIT_TIME) d = d * 1e9 / static_cast<double>(ITRACE_Store.CoreClockHz);
    sRight = TEXT_FormatInt64(static_cast<I64>(std::llround(d)), true) +
             (Format == ITRACE_UNIT_TIME ? QStringLiteral(" ns") : QStringLiteral(" cycles")) + QStringLiteral(" (") + N +
             QStringLiteral(") ");
  }
  p.drawText(Text, Qt::AlignRight | Qt::AlignVCenter, sRight);
  // The painter is shared with the blocks that follow, whose rows expect the code font.
  p.setFont(GUI_GetFont(FONT_ASM_CODE));
}

// Must agree with PaintRowIcon on when a row has an icon: OnMouseMoved uses it to find where the
// row's text starts.
bool CInstrTraceWindow::HasRowIcon(U64 PC) const {
  const I32 BpState = BREAK_GetBreakpointByAddr(PC).State;
  if (BpState == BP_STATE_ON || BpState == BP_STATE_DISABLED) return true;
  return std::any_of(m_aPaintTracepoints.begin(), m_aPaintTracepoints.end(), [PC](const TP& Tp) {
    return Tp.Addr == PC && (Tp.Set == BP_STATE_ON || Tp.Set == BP_STATE_DISABLED);
  });
}

// Returns true when it drew something, so the caller moves the text to the right. A breakpoint
// goes before a tracepoint on the same address, and only the first matching tracepoint is drawn.
bool CInstrTraceWindow::PaintRowIcon(QPainter& p, U64 PC, int x, int RowTop) {
  const int Small = m_R * 2 / 3;
  const I32 BpState = BREAK_GetBreakpointByAddr(PC).State;
  if (BpState == BP_STATE_ON || BpState == BP_STATE_DISABLED) {
    m_pIconCache->DrawIcon(BpState == BP_STATE_ON ? SIDEBAR_ICON_BP : SIDEBAR_ICON_BP_DISABLED, x,
                           RowTop + static_cast<int>(std::lround((m_R - Small) / 2.0)), &p);
    return true;
  }
  for (const TP& Tp : m_aPaintTracepoints) {
    if (Tp.Addr != PC || (Tp.Set != BP_STATE_ON && Tp.Set != BP_STATE_DISABLED)) continue;
    const int y = RowTop + static_cast<int>(std::lround((m_R - Small) / 2.0)) - 1;
    m_pIconCache->DrawIcon(Tp.Set == BP_STATE_ON ? SIDEBAR_ICON_TP : SIDEBAR_ICON_TP_DISABLED, x, y, &p);
    // A small second icon on top tells the kind: start of trace for that operation, stop for any
    // other.
    m_pIconCache->DrawIcon(Tp.Op == TP_OP_START_TRACE ? SIDEBAR_ICON_TRACE_START : SIDEBAR_ICON_TRACE_STOP,
                           x + m_R / 6, y + Small / 5, &p);
    return true;
  }
  return false;
}

// Draws one block: its rows, the source labels beside them, the frame and last the header, which
// has to cover the rows beneath it when it is pinned. W is the width of the time column in
// characters.
void CInstrTraceWindow::PaintBlock(QPainter& p, int k, int W) {
  const CFuncBlock& b = m_aBlocks[k];
  const int Bottom = BlockBottom(k);
  const int Top = Bottom - static_cast<int>(BlockHeight(b)) + 1;
  const int Right = m_pCanvas->width() - 5;
  const int CH = m_pCanvas->height();
  const int s = m_pHScroll->value();
  const bool Focus = HasFocus();
  const bool IsBacktrace = GUI_IsBacktraceSelected();
  const bool ShowEnc = SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]) != 0;
  if (b.IsExpanded && !b.PCs.empty()) {
    const int n = static_cast<int>(b.PCs.size());
    const int b0 = Bottom - 1;
    // Skips the rows below the canvas, since a block can be far longer than the view. With b0 =
    // 1000, a canvas of 400 and rows of 15, 600 / 15 - 4 starts at row 36, and 400 / 15 + 8 more
    // rows end at 70. The margins are dealt with by the test inside the loop.
    int RowFirst = std::max(0, (b0 - CH) / m_R - 4);
    int RowLast = std::min(n - 1, RowFirst + CH / m_R + 8);
    CDisassemblyWindow* pDasm = CDisassemblyWindow::GetInstance();
    std::vector<CSourceLabel> aLabels;
    // The widest row, in characters, among those of the current source line. It starts again at 0
    // after each line, so a label stands just right of its own rows.
    int c = 0;
    for (int i = RowFirst; i <= RowLast; i++) {
      const QRect Row(QPoint(4, b0 - m_R * (i + 1)), QPoint(Right, b0 - m_R * i - 1));
      if (Row.bottom() < 0 || Row.top() > CH) continue;
      const U64 PC = b.PCs[i];
      const bool IsSelected = m_Selection.Block == k && m_Selection.Row == i;
      // While another window shows the trace position, the selected row is that position.
      const bool IsBacktraceRow = IsSelected && IsBacktrace && !Focus;
      const bool IsHighlighted = IsSelected && !IsBacktraceRow;
      p.fillRect(Row, IsBacktraceRow  ? GUI_GetColor(COLOR_PC_BACKTRACE)
                      : IsHighlighted ? GUI_GetSelectionColor(Focus)
                                      : GUI_GetBaseColor());
      const QColor Text = IsHighlighted ? GUI_GetSelectionTextColor(Focus) : GUI_GetTextColor(true);
      int x = Row.left() - s + 3;
      int Width = 0;
      // A breakpoint or tracepoint on the instruction: its margin icon before the timestamp.
      if (PC < ITRACE_MARKER_PC && PaintRowIcon(p, PC, x, Row.top())) {
        x += m_R;
        Width += 2;
      }
      if (W > 0) {
        U32 Flags = 0;
        const I64 Entry = b.FirstEntryIdx + i;
        const QString sTime = GetTimeStampDisplayStr(Entry - 1, true, Flags);
        // Timestamps the probe did not deliver for this instruction are drawn paler. The current
        // PC and the newest instruction keep the normal colour.
        QColor c2 = (Flags & 1) || Entry <= 1 ? Text : GUI_GetTextColor(false).lighter(130);
        if (IsHighlighted) c2 = Text;
        p.setPen(c2);
        p.drawText(QRect(x, Row.top(), W * m_CW, Row.height()), Qt::AlignLeft | Qt::AlignVCenter, sTime);
        x += W * m_CW;
        Width += W;
      }
      p.setPen(Text);
      if (PC < ITRACE_MARKER_PC) {
        // Disassembly is prepared here, for the rows being painted only, so a long trace does not
        // cost the analysis of every function in it.
        if (!ANALYSIS_HasDisasmText(PC) && ANALYSIS_DisasmFunctionAt(PC) != 0) {
          ANALYSIS_GetInstSize(PC);
        }
        QRect r(x, Row.top(), 10000, Row.height());
        Width += pDasm->PaintLine(&p, r, PC, IsHighlighted, ShowEnc, false);
      } else {
        p.drawText(QRect(x, Row.top(), 10000, Row.height()), Qt::AlignLeft | Qt::AlignVCenter, GetUnknownPCText());
        Width += 2 * static_cast<int>(CORE_GetStaticInfo().AddrSize != 0 ? CORE_GetStaticInfo().AddrSize : 4);
      }
      c = std::max(c, Width);
      // Rows run back in time, so a source line ends where the next older row belongs to another
      // line, or with the block.
      const bool Ends = i == n - 1 ||
                        !ELFWRAP_GetAddrSrcLoc(b.PCs[i]).IsSameLine(ELFWRAP_GetAddrSrcLoc(b.PCs[i + 1]));
      // Rows at the upper edge get a label too, because their source line may end further up,
      // where nothing is painted.
      if (Ends || Row.top() <= m_R) {
        aLabels.push_back(CSourceLabel{i, SourceLabel(b, i), (c + 1) * m_CW + 6, i == n - 1 ? Top : Row.top()});
      }
      if (Ends) c = 0;
    }
    PaintSourceLabels(p, k, aLabels);
  }
  p.setPen(QColor(Qt::white).darker(130));
  p.drawRoundedRect(QRect(QPoint(3, Top), QPoint(Right, Bottom)), 3, 3);
  QRect Header(QPoint(3, Top), QPoint(Right, Top + m_H - 1));
  if (k == m_PinnedBlock) {
    Header.moveTop(2);
  }
  PaintHeader(p, k, Header);
  if (k == 0) {
    p.setPen(QColor(0xAA, 0xAA, 0xAA));
    p.drawLine(5, Bottom + 2, Right - 2, Bottom + 2);
  }
}

// ---- scrolling and selection ----

void CInstrTraceWindow::ScrollTo(int x, int y) {
  if (m_pHScroll->value() == x && m_pVScroll->value() == y) {
    // Setting a scroll bar to the value it has sends no signal, so the handler is called directly
    // to get its repaint and its check for more data.
    OnScrollBarValueChanged();
    return;
  }
  m_pHScroll->setValue(x);
  m_pVScroll->setValue(y);
}

// A positive dy goes toward older rows. The bars themselves limit the values to their range.
void CInstrTraceWindow::ScrollBy(int dx, int dy) {
  if (dx != 0) m_pHScroll->setValue(m_pHScroll->value() + dx);
  if (dy != 0) m_pVScroll->setValue(m_pVScroll->value() + dy);
}

// Keeps one request, which OnPaint carries out after drawing; a newer request replaces an older
// one. It waits while there are no blocks.
void CInstrTraceWindow::ScrollToItemAsync(CItem Item, int NumRowsMargin) {
  m_HasPendingItemScroll = true;
  m_PendingItem = Item;
  m_PendingMargin = NumRowsMargin;
  Repaint();
}

void CInstrTraceWindow::ScrollToAsync(int x, int y) {
  m_HasPendingScroll = true;
  m_PendingScroll = QPoint(x, y);
  Repaint();
}

// Scrolls only as far as needed to bring the item into the comfortable part of the canvas, and not
// at all if it is there. NumRowsMargin is the number of rows to keep between the item and the edge
// it came from.
void CInstrTraceWindow::ScrollToItem(CItem Item, int NumRowsMargin) {
  if (Item.Block < 0) {
    return;
  }
  // The block may just have been expanded; with the old maximum the bar would cut the scrolling
  // short.
  UpdateScrollBars();
  const QRect r = GetItemRect(Item).translated(0, 4);
  if (r.isNull()) {
    return;
  }
  const QRect V = m_pCanvas->rect().adjusted(3, 2, -3, -4);
  // Two header heights stay free at the top, so the pinned header does not cover the item.
  const int SafeTop = V.top() + 2 * m_H;
  const int SafeBottom = V.bottom() - m_R;
  if (r.top() >= SafeTop && r.bottom() <= SafeBottom) {
    return;
  }
  if (r.bottom() > SafeBottom) {
    // The item is too low, so the view moves toward newer rows. With its lower edge at 410,
    // SafeBottom 380, a margin of 1 and rows of 15, the value changes by -(410 - 365) = -45.
    ScrollBy(0, -(r.bottom() - (SafeBottom - NumRowsMargin * m_R)));
  } else {
    const int Want = Item.Row < 0 ? SafeTop + (NumRowsMargin + 1) * m_R
                                  : SafeTop + static_cast<int>((NumRowsMargin + 0.8) * m_R);
    ScrollBy(0, Want - r.top());
  }
}

void CInstrTraceWindow::SelectItem(CItem Item) {
  // Set before the signals go out: if the position comes back through OnBacktraceSelectionChanged,
  // it equals the selected entry and is not followed again.
  m_Selection = Item;
  // Any selection ends a series of page moves; the page keys put their point back afterwards.
  m_HasPagePoint = false;
  if (Item.Block >= 0 && Item.Block < static_cast<int>(m_aBlocks.size())) {
    const CFuncBlock& b = m_aBlocks[Item.Block];
    if (Item.Row >= 0 && Item.Row < static_cast<int>(b.PCs.size())) {
      // A marker is no address to show elsewhere, but its row is still a position in the trace, so
      // the second signal goes out regardless.
      if (b.PCs[Item.Row] < ITRACE_MARKER_PC) emit InstSelected(b.PCs[Item.Row]);
      emit BacktraceSelected(b.FirstEntryIdx + Item.Row);
    } else if (Item.Row < 0 && b.hFunc) {
      ELFWRAP_LOCK();
      emit InstSelected(ELFWRAP_GetSymAddrRange(b.hFunc).Start);
    }
  }
  RepaintIfRequired();
}

void CInstrTraceWindow::UnselectAll() { SelectItem(CItem{}); }

void CInstrTraceWindow::SelectAndScrollToInst(I64 InstIdx) {
  const CItem Item = GetItemOfEntry(InstIdx);
  // The entry has no row here, so the selection is cleared without any signal.
  if (Item.Block < 0) {
    m_Selection = CItem{};
    RepaintIfRequired();
    return;
  }
  const int Rows = m_R > 0 && m_pCanvas->height() > 0 ? m_pCanvas->height() / m_R : 1;
  SelectItem(Item);
  ExpandBlock(Item.Block);
  // Half a canvas of rows as margin puts the item near the middle. The scroll is repeated after
  // the next paint, when the ranges have settled.
  ScrollToItem(Item, Rows / 2);
  ScrollToItemAsync(Item, Rows / 2);
}

// Moves to the older neighbour, one row up on the canvas. From the oldest row of a block it goes
// to row 0 of the next block, opening it if needed; from a header it goes to the next block
// without opening it. With no selection it starts from the header of block 0.
void CInstrTraceWindow::SelectNextItem() {
  if (m_aBlocks.empty()) return;
  const int n = static_cast<int>(m_aBlocks.size());
  CItem s = m_Selection;
  if (s.Block < 0) s = CItem{0, -1};
  const CFuncBlock& b = m_aBlocks[s.Block];
  const int Oldest = static_cast<int>(b.PCs.size()) - 1;
  if (s.Block == n - 1 && s.Row == Oldest && b.IsExpanded) {
    // At the very last row there is nothing to select, but scrolling on can make
    // OnScrollBarValueChanged read older instructions.
    ScrollBy(0, m_R);
    return;
  }
  CItem Next = s;
  if (s.Row < 0 || !b.IsExpanded) {
    if (s.Block + 1 >= n) return;
    Next = CItem{s.Block + 1, m_aBlocks[s.Block + 1].IsExpanded ? 0 : -1};
  } else if (s.Row == Oldest) {
    if (s.Block + 1 >= n) return;
    SetBlockExpanded(s.Block + 1, true);
    Next = CItem{s.Block + 1, 0};
  } else {
    Next.Row++;
  }
  SelectItem(Next);
  ScrollToItem(Next, 0);
}

// Moves to the newer neighbour, one row down. Row 0 leads to the oldest row of the newer block,
// which is opened for it. The header of an open block leads to the row right below it, its oldest,
// and that of a closed block to the next header.
void CInstrTraceWindow::SelectPrevItem() {
  if (m_aBlocks.empty() || m_Selection.Block < 0) return;
  CItem s = m_Selection;
  CItem Next = s;
  const CFuncBlock& b = m_aBlocks[s.Block];
  if (s.Row == 0) {
    if (s.Block == 0) return;
    SetBlockExpanded(s.Block - 1, true);
    Next = CItem{s.Block - 1, static_cast<int>(m_aBlocks[s.Block - 1].PCs.size()) - 1};
  } else if (s.Row > 0) {
    Next.Row--;
  } else if (b.IsExpanded && !b.PCs.empty()) {
    Next.Row = static_cast<int>(b.PCs.size()) - 1;
  } else {
    if (s.Block == 0) return;
    Next = CItem{s.Block - 1, -1};
  }
  SelectItem(Next);
  ScrollToItem(Next, 0);
}

// Selects the oldest row of block k. If that is selected already, it goes on to row 0 of the next
// older block, so repeated use walks back through the trace, stopping at both ends of each block.
void CInstrTraceWindow::SelectLastInstr(int k) {
  if (k < 0 || k >= static_cast<int>(m_aBlocks.size())) return;
  const int Oldest = static_cast<int>(m_aBlocks[k].PCs.size()) - 1;
  CItem Item{k, Oldest};
  if (m_Selection == Item && k + 1 < static_cast<int>(m_aBlocks.size())) Item = CItem{k + 1, 0};
  SelectItem(Item);
  ScrollToItemAsync(Item, 1);
}

// The mirror of SelectLastInstr: the newest row of block k first, then the oldest row of the newer
// block, so repeated use walks toward the present.
void CInstrTraceWindow::SelectFirstInstr(int k) {
  if (k < 0 || k >= static_cast<int>(m_aBlocks.size())) return;
  CItem Item{k, 0};
  if (m_Selection == Item && k > 0) Item = CItem{k - 1, static_cast<int>(m_aBlocks[k - 1].PCs.size()) - 1};
  SelectItem(Item);
  ScrollToItemAsync(Item, 1);
}

void CInstrTraceWindow::OnActionSelectLastInstrTriggered() { SelectLastInstr(m_Selection.Block); }
void CInstrTraceWindow::OnActionSelectFirstInstrTriggered() { SelectFirstInstr(m_Selection.Block); }

void CInstrTraceWindow::OnScrollBarValueChanged() {
  RepaintIfRequired();
  if (IsMoreDataWanted()) ReadData();
}

// Value 0 is at the bottom, so adding a step has to lower the value: with rows of 15, a step down
// from 100 gives 85. Qt emits this signal after it has set the slider position but before the
// value follows, so setting the position here overrides its own choice.
void CInstrTraceWindow::OnScrollBarActionTriggered(int Action) {
  const int v = m_pVScroll->value();
  int To = -1;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: To = v - m_R; break;
    case QAbstractSlider::SliderSingleStepSub: To = v + m_H; break;
    case QAbstractSlider::SliderPageStepAdd: To = v - m_pVScroll->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: To = v + m_pVScroll->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: To = m_pVScroll->maximum(); break;
    case QAbstractSlider::SliderToMaximum: To = m_pVScroll->minimum(); break;
    // Dragging the handle already gives the right position and stays as it is.
    default: return;
  }
  m_pVScroll->setSliderPosition(std::clamp(To, m_pVScroll->minimum(), m_pVScroll->maximum()));
}

// ---- input ----

bool CInstrTraceWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pCanvas) {
    switch (pEvent->type()) {
      case QEvent::MouseButtonPress: OnMouseButtonClicked(static_cast<QMouseEvent*>(pEvent), false); break;
      case QEvent::MouseButtonDblClick: OnMouseButtonClicked(static_cast<QMouseEvent*>(pEvent), true); break;
      case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(pEvent)); break;
      // Wheel and key events end here, as they are handled in full. The other events also go on to
      // CWindow.
      case QEvent::Wheel: OnWheelEvent(static_cast<QWheelEvent*>(pEvent)); return true;
      case QEvent::KeyPress: OnKeyPressed(static_cast<QKeyEvent*>(pEvent)); return true;
      case QEvent::Resize: RepaintIfRequired(); break;
      default: break;
    }
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

void CInstrTraceWindow::OnKeyPressed(QKeyEvent* e) {
  const int n = static_cast<int>(m_aBlocks.size());
  switch (e->key()) {
    // Home goes to the top of the view, which is the oldest instruction loaded, and End to the
    // newest.
    case Qt::Key_Home:
      if (n > 0) {
        SetBlockExpanded(n - 1, true);
        SelectItem(CItem{n - 1, static_cast<int>(m_aBlocks[n - 1].PCs.size()) - 1});
        // Opening the block may have raised the content height, and the bar would otherwise stop
        // at its old maximum.
        UpdateScrollBars();
        ScrollToBottom();
        m_pVScroll->setValue(m_pVScroll->maximum());
      }
      break;
    case Qt::Key_End:
      if (n > 0) {
        SetBlockExpanded(0, true);
        SelectItem(CItem{0, 0});
        m_pVScroll->setValue(0);
      }
      break;
    case Qt::Key_Up:
      m_IsDirectionUp = true;
      SelectNextItem();
      break;
    case Qt::Key_Down:
      m_IsDirectionUp = false;
      SelectPrevItem();
      break;
    case Qt::Key_Left: m_pHScroll->setValue(m_pHScroll->value() - m_pHScroll->pageStep()); break;
    case Qt::Key_Right: m_pHScroll->setValue(m_pHScroll->value() + m_pHScroll->pageStep()); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // The first page key takes the middle of the selected item; further ones reuse the point, so
      // the selection stays at the same height on the canvas and does not drift with the row
      // boundaries.
      if (!m_HasPagePoint) {
        m_PagePoint = GetItemRect(m_Selection).center();
      }
      // The item a page away is taken before the view scrolls, so that the selection
      // moves also where the view cannot scroll (a trace that fits, either end).
      const int Step = m_pVScroll->pageStep();
      const bool Up = e->key() == Qt::Key_PageUp;
      const QPoint Keep = m_PagePoint;
      const CItem Item = GetItemAt(Keep + QPoint(0, Up ? -Step : Step));
      ScrollBy(0, Up ? Step : -Step);
      SelectItem(Item);
      // SelectItem has just cleared the flag, so the point is set again for the next page key.
      m_PagePoint = Keep;
      m_HasPagePoint = true;
      break;
    }
    case Qt::Key_Plus:
      if (m_Selection.Block >= 0 && !m_aBlocks[m_Selection.Block].IsExpanded) {
        ExpandBlock(m_Selection.Block);
        // Enters the opened block from the side the user came from: moving up, the newest row is
        // met first; moving down, the oldest.
        m_IsDirectionUp ? SelectFirstInstr(m_Selection.Block) : SelectLastInstr(m_Selection.Block);
      }
      break;
    case Qt::Key_Minus:
      if (m_Selection.Block >= 0 && m_aBlocks[m_Selection.Block].IsExpanded) {
        CollapseBlock(m_Selection.Block);
        // The rows are gone from view, so the selection goes to the header that remains.
        SelectItem(CItem{m_Selection.Block, -1});
        ScrollToItemAsync(m_Selection, 0);
      }
      break;
    case Qt::Key_R: OnActionToggleTimeRefTriggered(); break;
    default: break;
  }
}

void CInstrTraceWindow::OnWheelEvent(QWheelEvent* e) {
  // The axis with the larger movement gets the event; a tie goes to the vertical bar.
  QScrollBar* pBar = std::abs(e->angleDelta().x()) > std::abs(e->angleDelta().y()) ? m_pHScroll : m_pVScroll;
  QWheelEvent Copy(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(),
                   e->phase(), e->inverted());
  QApplication::sendEvent(pBar, &Copy);
}

bool CInstrTraceWindow::OnFuncHeaderClicked(int k, QMouseEvent* e) {
  if (k < 0 || k >= static_cast<int>(m_aBlocks.size())) return false;
  QRect Header = GetItemRect(CItem{k, -1});
  // GetItemRect gives the place without pinning, so the header is moved to where PaintBlock drew
  // it.
  if (k == m_PinnedBlock) Header.moveTop(2);
  const int s = static_cast<int>(Header.height() / 3.222);
  // The box as PaintHeader draws it, widened by 4 pixels on each side to make it easier to hit.
  const QRect Box = QRect(Header.left() + s, Header.top() + s, Header.height() - 2 * s, Header.height() - 2 * s)
                        .adjusted(-4, -4, 4, 4);
  if (!Box.contains(e->position().toPoint())) return false;
  m_aBlocks[k].IsExpanded ? CollapseBlock(k) : ExpandBlock(k);
  return true;
}

void CInstrTraceWindow::OnMouseButtonClicked(QMouseEvent* e, bool DoubleClick) {
  m_IsDirectionUp = true;
  CItem Item = GetItemAt(e->position().toPoint());
  // The pinned header covers rows that GetItemAt would report, so it takes precedence at the upper
  // edge.
  if (m_PinnedBlock >= 0 && e->position().y() <= m_H + 4) {
    Item = CItem{m_PinnedBlock, -1};
  }
  if (Item.Block >= 0 && Item.Row < 0) {
    // A double click toggles the block anywhere on its header, a single click only on the box.
    if (DoubleClick) {
      m_aBlocks[Item.Block].IsExpanded ? CollapseBlock(Item.Block) : ExpandBlock(Item.Block);
    } else {
      OnFuncHeaderClicked(Item.Block, e);
    }
  }
  SelectItem(Item);
}

// The value tooltip of the operand under the mouse; the arrow over the expand boxes.
void CInstrTraceWindow::OnMouseMoved(QMouseEvent* e) {
  const QPoint Pos = e->position().toPoint();
  const CItem Item = GetItemAt(Pos);
  const bool IsRow = Item.Block >= 0 && Item.Row >= 0;
  const U64 PC = IsRow ? m_aBlocks[Item.Block].PCs[Item.Row] : 0;
  const QString sText = PC != 0 && PC < ITRACE_MARKER_PC ? ANALYSIS_GetDisasmText(PC) : QString();
  if (!sText.isEmpty()) {
    // Where the row's line starts, as the painting places it.
    const int LineX = 7 - m_pHScroll->value() + (HasRowIcon(PC) ? m_R : 0) + m_TimeWidth * m_CW;
    CDisassemblyWindow::GetInstance()->ShowTooltipDelayed(
        Pos, LineX, m_CW, SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]) != 0, sText);
  }
  const bool IsOverHeader = (Item.Block >= 0 && Item.Row < 0) || (m_PinnedBlock >= 0 && Pos.y() < m_H);
  const Qt::CursorShape Shape = IsOverHeader && Pos.x() < m_H ? Qt::ArrowCursor : Qt::IBeamCursor;
  if (m_pCanvas->cursor().shape() != Shape) m_pCanvas->setCursor(Shape);
}

QPoint CInstrTraceWindow::GetContextMenuPos(QContextMenuEvent* e) {
  // A menu opened by key has no useful mouse position, so it appears at the selected item.
  if (e->reason() != QContextMenuEvent::Mouse && m_Selection.Block >= 0) {
    const QRect r = GetItemRect(m_Selection);
    return m_pCanvas->mapTo(this, QPoint(r.left() + 10, r.bottom()));
  }
  return mapFromGlobal(e->globalPos());
}

// A request on the canvas comes up to the window (the main window routes those of floating windows).
void CInstrTraceWindow::contextMenuEvent(QContextMenuEvent* pEvent) {
  ShowContextMenu(GetContextMenuPos(pEvent));
  pEvent->accept();
}

void CInstrTraceWindow::ShowContextMenu(QPoint WindowPos) {
  // Only the canvas has this menu; a request over the scroll bars is left alone.
  if (QRect(m_pCanvas->mapTo(this, QPoint(0, 0)), m_pCanvas->size()).contains(WindowPos)) {
    OnContextMenuRequested(WindowPos);
  }
}

void CInstrTraceWindow::OnContextMenuRequested(QPoint WindowPos) {
  if (IsEmpty()) {
    return;
  }
  UpdateActions();
  using namespace BreakCommandIds;
  // The entries in menu order; null separates groups. Hidden and missing entries stay out.
  QList<QAction*> aEntries;
  for (int Id : {ID_BP_CLEAR, ID_TP_CLEAR_START, ID_TP_CLEAR_STOP, ID_BP_SET, ID_BP_EDIT, ID_TP_SET_START,
                 ID_TP_SET_STOP}) {
    aEntries << ACTION_GetQAction(Id);
  }
  aEntries << nullptr << ACTION_GetQAction(ID_SHOW_SOURCE) << ACTION_GetQAction(ID_SHOW_DISASSEMBLY) << nullptr
           << m_pActionToggleTimeRef << m_pActionClearTimeRefs << m_pActionGotoTimeRef << nullptr
           << m_pActionGotoLastInstr << m_pActionGotoFirstInstr << nullptr << m_pActionExpandAll
           << m_pActionCollapseAll << nullptr << m_pActionShowInstEnc;
  auto* pMenu = new CPopupMenu(this);
  bool IsGroupOpen = false;
  for (QAction* pAction : aEntries) {
    if (pAction == nullptr) {
      // A separator follows only a group that showed at least one entry, so hidden groups leave no
      // double lines.
      if (IsGroupOpen) GUI_AddMenuSeparator(pMenu, QString());
      IsGroupOpen = false;
    } else if (pAction->isVisible()) {
      pMenu->addAction(pAction);
      IsGroupOpen = true;
    }
  }
  QMenu* pFormats = pMenu->addMenu(QStringLiteral("Ti&mestamps"));
  auto* pGroup = new QActionGroup(pFormats);
  const QStringList aTexts = SYSVAR_GetChoiceTexts(&SysVarTable[PREF_TIMESTAMP_FORMAT]);
  for (int i = 0; i < aTexts.size(); i++) {
    QAction* a = pFormats->addAction(aTexts[i]);
    a->setCheckable(true);
    a->setChecked(i == TimestampFormat());
    // The position in the list is the value written to the preference later, so the texts have to
    // be in the order of the format values.
    a->setData(i);
    pGroup->addAction(a);
  }
  connect(pFormats, &QMenu::triggered, this, &CInstrTraceWindow::OnActionTimestampFormatTriggered);
  GUI_AddMenuSeparator(pMenu, QString());
  if (QAction* a = ACTION_GetQAction(ID_CMD_TRACE_EXPORT_CSV)) pMenu->addAction(a);
  MENU_SetCheckIcons(pMenu);
  MENU_SetCheckIcons(pFormats);
  MENU_Exec(pMenu, mapToGlobal(WindowPos));
  // The submenu and its action group are children of the menu and go with it.
  delete pMenu;
}

// ---- time references and preferences ----

void CInstrTraceWindow::OnActionToggleTimeRefTriggered() {
  const I64 e = GetSelectedEntry();
  // Entry 13 is store index 12. The current PC, entry 0, is no traced instruction and cannot be a
  // reference.
  if (e >= 1 && static_cast<U64>(e - 1) < ITRACE_GetNumPCs()) {
    ITRACE_ToggleTimeReference(e - 1);
    Repaint();
    emit TimeReferencesChanged();
  }
}

void CInstrTraceWindow::OnActionClearAllTimeRefs() {
  ITRACE_ClearTimeReferences();
  Repaint();
  emit TimeReferencesChanged();
}

void CInstrTraceWindow::OnActionGotoTimeRefTriggered() {
  const I64 e = GetSelectedEntry();
  const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  // Goes to the nearest reference at the selected instruction or newer than it, the same one its
  // displayed time is measured from. Adding 1 turns the store index back into a window entry.
  for (U64 k = Refs.Count; k-- > 0;) {
    if (static_cast<I64>(Refs.paValues[k]) <= e - 1) {
      SelectAndScrollToInst(static_cast<I64>(Refs.paValues[k]) + 1);
      return;
    }
  }
}

void CInstrTraceWindow::OnTimeReferencesChanged() {
  CWindow::OnTimeReferencesChanged();
  Repaint();
}

void CInstrTraceWindow::OnActionTimestampFormatTriggered(QAction* pAction) {
  ACTION_EditPreference(PREF_TIMESTAMP_FORMAT, pAction ? pAction->data().toULongLong() : 0, false, true);
  Repaint();
}

void CInstrTraceWindow::OnActionShowInstEncodingsTriggered() {
  ACTION_EditPreference(PREF_SHOW_ENCODINGS_ITRACE, m_pActionShowInstEnc->isChecked() ? 1 : 0, false, true);
  Repaint();
}

// Follows a position chosen elsewhere. An ended position only needs a repaint, as the row's colour
// depends on it. The comparison stops the echo of this window's own signal.
void CInstrTraceWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  if (InstIdx < 0) {
    Repaint();
  } else if (InstIdx != GetSelectedEntry()) {
    SelectAndScrollToInst(InstIdx);
  }
}

// ---- export ----

// A count of 0 exports every row the window holds, up to the most the trace keeps; a count
// that is no number stands for the rows the window holds now.
void CInstrTraceWindow::OnActionExportCSVTriggered() {
  const int Id = ID_CMD_TRACE_EXPORT_CSV;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(Id);
  QString sPath = aArgs.value(0);
  bool IsNumber = false;
  U64 Count = aArgs.value(1).toUInt(&IsNumber);
  // A missing second argument also counts as no number.
  if (!IsNumber) {
    Count = static_cast<U64>(std::max<I64>(m_EntryCount, 0));
  }
  CInstTraceExportDialog Dialog(window());
  // Set even if the dialog is never shown, because the limit for the export is taken from it
  // further down.
  Dialog.SetMaxInstCountText(QString::number(Count));
  if (sPath.isEmpty()) {
    if (Dialog.exec() != QDialog::Accepted) {
      // A cancelled dialog ran no command, so none is to appear in the console.
      ACTION_SuppressEcho(Id);
      return;
    }
    sPath = Dialog.GetFilePath();
    Count = Dialog.GetRequestedInstCount();
  }
  // A number where the file belongs is a slip (Trace.ExportCSV (5, 1)), not a file name.
  if (IsNumberText(sPath) || !INSTTRACE_IsWritablePath(sPath)) {
    ReportCommandError(Id, kMsgInvalidFilename, sPath);
    return;
  }
  // A window out of view holds no rows of its own: the export's rows are built from the
  // store for it and dropped again, so that they never stand for a later halt's trace.
  const bool IsInView = IsVisible();
  if (!IsInView) DropRows();
  const U64 Limit = Dialog.GetMaxInstCount();
  const auto NumRows = [this] { return static_cast<U64>(std::max<I64>(m_EntryCount, 0)); };
  if (NumRows() < Limit) {
    ReadDataUntil(Limit - 1);  // the current PC's row is no traced instruction
  }
  // Fewer rows than asked for is a warning only; the export goes on with those that exist.
  if (Count != 0 && NumRows() < Count) {
    char ac[MSG_TEXT_SIZE];
    LogWarning(QString::fromUtf8(MSG_FormatPlain(kMsgExportLimited, ac, sizeof(ac),
                                                 static_cast<unsigned long long>(NumRows()),
                                                 static_cast<unsigned long long>(Count))));
  }
  // The blocks must be handed over before DropRows empties them.
  Dialog.SetBlocks(m_aBlocks);
  if (!IsInView) DropRows();
  if (Dialog.Export(sPath, Limit) != 0) {
    ReportCommandError(Id, kMsgInvalidFilename, sPath);
    return;
  }
  // Records the values really used, also when they came from the dialog instead of the command
  // line.
  ACTION_SetArgValues(Id, sPath, QString::number(Count));
}

// ---- the window's line in the session file ----

QList<int> CInstrTraceWindow::GetUserSettings() { return CWindow::GetUserSettings() << kUserSettingInstEncodings; }

int CInstrTraceWindow::GetUserSetting(const QString& sName) {
  return sName == QLatin1String(kInstEncodingsKey) ? kUserSettingInstEncodings : CWindow::GetUserSetting(sName);
}

QString CInstrTraceWindow::GetUserSettingName(int Setting) {
  return Setting == kUserSettingInstEncodings ? QLatin1String(kInstEncodingsKey) : CWindow::GetUserSettingName(Setting);
}

QString CInstrTraceWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == kUserSettingInstEncodings) {
    // The value is the preference itself and not a state of this window, so the session line and
    // the menu entry stay in step.
    return QString::number(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_ENCODINGS_ITRACE]));
  }
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CInstrTraceWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (sName != QLatin1String(kInstEncodingsKey)) {
    return CWindow::SetUserSetting(sName, sValue);
  }
  bool Ok = false;
  const bool IsOn = TEXT_ParseBool(sValue.trimmed(), &Ok);
  // A text that is no truth value is refused and the preference keeps its value.
  if (!Ok) {
    return false;
  }
  ACTION_EditPreference(PREF_SHOW_ENCODINGS_ITRACE, IsOn ? 1 : 0, false, true);
  Repaint();
  return true;
}

// ---- empty window, status, events ----

// A started trace shows its table, with rows or without.
bool CInstrTraceWindow::IsEmpty() {
  CDevice* pDevice = CDevice::GetInstance();
  return !pDevice->IsTraceSourceSupported() || (!pDevice->IsSimpleInstTraceStarted() && m_aBlocks.empty());
}

QString CInstrTraceWindow::GetEmptyWindowText(DEBUG_STATES) {
  if (CDevice::GetInstance()->IsGdbServerConnection()) {
    return QLatin1String(DEVICE_GDB_SERVER_TRACE_TEXT);
  }
  const U64 Source = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]);
  // These are the two sources that can trace instructions. An unsupported source is named before
  // the trace's own switch is looked at, since switching on would not help.
  if (Source == 1 || Source == 2) {
    if (!CDevice::GetInstance()->IsTraceSourceSupported()) {
      return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
    }
    return CDevice::GetInstance()->IsSimpleInstTraceEnabled() ? QStringLiteral("No data")
                                                              : QStringLiteral("Instruction trace disabled");
  }
  return QStringLiteral("Instruction trace disabled");
}

// No button for a source that traces; a GDB server traces from none.
QString CInstrTraceWindow::GetEmptyWindowButtonText(DEBUG_STATES) {
  const U64 Source = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]);
  const bool IsTracing = (Source == 1 || Source == 2) && CDevice::GetInstance()->IsTraceSourceSupported();
  return IsTracing || CDevice::GetInstance()->IsGdbServerConnection() ? QString() : QStringLiteral("Configure Trace");
}

void CInstrTraceWindow::OnEmptyWindowButtonClicked() { ACTION_Perform(ID_CMD_TOOLS_TRACE_SETTINGS); }

QString CInstrTraceWindow::GetStatusText() {
  return QStringLiteral("Instruction trace: ") + TEXT_FormatScaled(m_EntryCount, 1, false, false, UNIT_TABLE_SI) +
         QStringLiteral(" instructions");
}

void CInstrTraceWindow::OnVisibilityChanged(bool Visible) {
  CWindow::OnVisibilityChanged(Visible);
  // Rows are dropped on showing as well as on hiding. A window that becomes visible builds them
  // from entry 0 of the store, so trace that arrived in the meantime is included.
  DropRows();  // the store keeps the trace, and with it the back-trace position
  if (Visible) {
    m_pWorkTimer->start();
    StartPeriodicReads();
  }
}

// A snapshot's trace replaced the store: the rows are built again from it, and a
// position in the old trace ends as with a halt's new trace. The probe's trace and
// reads in flight are older than the snapshot's.
void CInstrTraceWindow::OnSessionFileLoaded() {
  CDevice::GetInstance()->FlushSimpleInstTraceBufferAsync();
  DropReadsInFlight();
  m_IsResetPending = true;
  EndBacktracePosition();
  if (IsOpen() && IsEnabled()) m_pWorkTimer->start();
}

void CInstrTraceWindow::OnDeviceStartInstTraceDone() {
  ITRACE_Clear();
  EndBacktracePosition();
  emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceStartInstTraceFailed() {
  // A trace the user left off is no failure: the session's start asks for it anyway, and
  // the window's own text says it is off.
  if (CDevice::GetInstance()->IsSimpleInstTraceEnabled() && !m_IsStartFailureReported) {
    m_IsStartFailureReported = true;
    LogError(QStringLiteral("Instruction trace could not be started: ") +
             QString::fromUtf8(CDevice::GetInstance()->GetErrorMsg(DEVICE_ERR_ITRACE)));
  }
  emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceStopInstTraceDone() { emit ContentChanged(); }

// The empty window's text and button follow the trace source and the trace's switch.
void CInstrTraceWindow::OnSysVarChanged(int VarID, I64) {
  if (VarID == VAR_TRACE_SOURCE) emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceEnableInstTraceDone() { emit ContentChanged(); }

void CInstrTraceWindow::OnDeviceDisableInstTraceDone() { emit ContentChanged(); }

// The trace stopped with the connection: a window without rows is empty again.
void CInstrTraceWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  emit ContentChanged();
}

void CInstrTraceWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  CWindow::OnDeviceHaltDone(PC, Reason);
  // Only starts the delayed read. The rows of the previous halt stay until the new trace has been
  // committed, so the view does not flicker empty in between.
  StartPeriodicReads();
  RepaintIfRequired();
}

void CInstrTraceWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  CWindow::OnDeviceResetDone(PC, Mode);
  // Unlike a halt, a reset removes the rows and the position at once, before anything new is read.
  Clear();
  StartPeriodicReads();
  RepaintIfRequired();
}

// Breakpoints and tracepoints are not part of the cache that RepaintIfRequired compares, so their
// changes need the unconditional repaint.
void CInstrTraceWindow::OnDeviceBPStateChanged() { Repaint(); }

void CInstrTraceWindow::OnDeviceTPStateChanged() { Repaint(); }

void CInstrTraceWindow::OnDeviceStepped(U64 PC) {
  // A step extends the trace like a halt does, so it starts a read too.
  StartPeriodicReads();
  CWindow::OnDeviceStepped(PC);
}
