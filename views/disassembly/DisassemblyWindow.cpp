// Disassembly window: construction, the line store and its decoding.
#include "views/disassembly/DisassemblyWindow.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <array>

#include "base/MessageCatalog.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "gui/Theme.h"
#include "gui/GuiUtil.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "views/disassembly/DisasmText.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SideBar.h"

// Builds the window's widgets and actions, and keeps the address-sorted store of lines behind the
// view. GotoAddress or a pass of the work timer picks an address range and sets m_DecodeMode;
// DecodeRange then fills a shared address array and directly calls the done or the failed handler.
// On success the addresses become a block of lines that replaces the store or is joined to its
// front or end. m_TopRow and m_SelectedRow are indices into that store, so a change at its front
// has to shift them too. The mode must be set before each decode, because both handlers reset it
// to 0.
U64& DASM_CurrentAddr = DisasmAnchorAddress;

namespace {

// Limits the addresses of one decode. It sizes the array below, is passed to ANALYSIS_DisasmRange
// and bounds the loop in BuildBlock, so these uses must stay in step.
constexpr int kMaxDecodeCount = 10000;

CDisassemblyWindow* s_pInstance = nullptr;
// Lives outside the window object and so outlasts a destroyed window; the Clear at the end of the
// constructor empties it for the next one.
DASM_BLOCK s_Store;
// Result of the latest decode, 10000 * 8 = 80000 bytes kept off the stack. The next DecodeRange
// overwrites it, so BuildBlock has to read it before that.
std::array<U64, kMaxDecodeCount> s_aInstAddrs;

// At least 1, so that byte ranges computed from row counts do not shrink to nothing.
U32 MaxInstLen() { return std::max<U32>(CORE_GetStaticInfo().MaxInstLen, 1); }

}  // namespace

// Uses a remainder, so the alignment need not be a power of two: 0x1003 with alignment 2 gives
// 0x1002. The lower bound of 1 avoids a division by zero, and ~0 is kept because it stands for "no
// address".
U64 DASM_AlignDown(U64 Addr) {
  const U32 Align = std::max<U32>(CORE_GetInstAlign(), 1);
  return Addr == ~0ull ? Addr : Addr - Addr % Align;
}

// Creates the window on the first call; pParent is ignored while an instance exists.
CDisassemblyWindow* CDisassemblyWindow::GetInstance(QWidget* pParent) {
  if (!s_pInstance) {
    s_pInstance = new CDisassemblyWindow(pParent);
  }
  return s_pInstance;
}

const DASM_BLOCK& CDisassemblyWindow::GetLineStore() { return s_Store; }

// The order matters: the line height is measured before the side bar takes its row height from it,
// and SetupForm creates the widgets that the connections, the side bar settings and the final
// Clear use.
CDisassemblyWindow::CDisassemblyWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("DisassemblyWindow")) {
  m_pWorkTimer = new CTimer(this);
  // Single shot, so a pass of OnWorkTimerTimeout that decoded something has to restart the timer
  // itself.
  m_pWorkTimer->setSingleShot(true);
  m_pWorkTimer->setInterval(10);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CDisassemblyWindow::OnWorkTimerTimeout);
  m_LineHeight = GUI_GetLineHeight(FONT_ASM_CODE);
  m_CharWidth = GUI_GetTextWidth(FONT_ASM_CODE, QStringLiteral("0"));
  SetupForm();
  ConnectSignals();
  ConnectNavigation();
  ConnectActions();
  m_pSideBar->IsActive = false;
  m_pSideBar->LoadIcons();
  m_pSideBar->RowHeight = m_LineHeight;
  m_pSideBar->ScaleIcons(m_LineHeight - 5);
  if (m_Active) {
    m_Active = false;
    emit ActivationChanged(false);
  }
  Repaint();
  for (WINDOW_FLAGS Flag : {WINDOW_FLAGS(WF_CLEAR_WHEN_HIDDEN), WINDOW_FLAGS(WF_CLEAR_ON_DISCONNECT)}) {
    m_Flags &= ~Flag;
    emit FlagChanged(Flag, false);
  }
  m_sLastInput = GetSettingValue(QStringList{QStringLiteral("AppData"), QStringLiteral("DisassemblyWindow")},
                                 QStringLiteral("Last Input Text"), QStringLiteral("0"))
                     .toString();
  Clear();
}

CDisassemblyWindow::~CDisassemblyWindow() {
  SetSettingValue(QStringList{QStringLiteral("AppData"), QStringLiteral("DisassemblyWindow")},
                  QStringLiteral("Last Input Text"), m_sLastInput);
  if (s_pInstance == this) {
    s_pInstance = nullptr;
  }
}

void CDisassemblyWindow::SetupForm() {
  resize(447, 270);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/block.png")));
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pGrid = new QGridLayout(pCentral);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pFrame = new QFrame(pCentral);
  m_pFrame->setObjectName(QStringLiteral("frame"));
  m_pFrame->setFrameShape(QFrame::Box);
  m_pFrame->setFrameShadow(QFrame::Sunken);
  auto* pInner = new QHBoxLayout(m_pFrame);
  pInner->setObjectName(QStringLiteral("horizontalLayout_2"));
  pInner->setSpacing(0);
  pInner->setContentsMargins(0, 0, 0, 0);
  m_pSideBar = new CSideBar(m_pFrame);
  m_pSideBar->setObjectName(QStringLiteral("sideBar"));
  m_pSideBar->setMinimumWidth(20);
  m_pSideBar->setFocusPolicy(Qt::NoFocus);
  m_pSideBar->IsDisassembly = true;
  m_pSideBar->ShowIcons = GUI_Pref(PREF_SHOW_BP_BAR_ASM) != 0;
  m_pSideBar->ShowExecCounters = GUI_Pref(PREF_SHOW_EXEC_COUNTERS_ASM) != 0;
  pInner->addWidget(m_pSideBar);
  m_pTextEditor = new QPlainTextEdit(m_pFrame);
  m_pTextEditor->setObjectName(QStringLiteral("textEditor"));
  m_pTextEditor->setFrameShape(QFrame::NoFrame);
  // The editor's own bars stay off because the vertical position is a row of the store, not a
  // position in the editor's document; the window has two bars of its own.
  m_pTextEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pTextEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pTextEditor->setUndoRedoEnabled(false);
  m_pTextEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pTextEditor->setTextInteractionFlags(Qt::NoTextInteraction);
  m_pTextEditor->setMouseTracking(true);
  m_pTextEditor->setFocusPolicy(Qt::StrongFocus);
  m_pTextEditor->setFont(GUI_GetFont(FONT_ASM_CODE));
  m_pTextEditor->document()->setDocumentMargin(2);
  // The view shows no menu of its own: a right click in it or in the side bar reaches the
  // window, which opens the menu of the part under the pointer (ShowContextMenu). The
  // parts answering the click as well opened a second menu once the first had closed.
  m_pTextEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  // With this attribute Qt does not erase the viewport before a paint event, so the painting code
  // has to cover the whole area, including the part below the last line.
  m_pTextEditor->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Both objects need the filter: Qt delivers mouse and paint events to the viewport, but key and
  // focus events to the editor itself.
  m_pTextEditor->viewport()->installEventFilter(this);
  m_pTextEditor->installEventFilter(this);
  setFocusProxy(m_pTextEditor);
  pInner->addWidget(m_pTextEditor);
  pGrid->addWidget(m_pFrame, 0, 0);
  m_pScrollBar = new QScrollBar(Qt::Vertical, pCentral);
  m_pScrollBar->setObjectName(QStringLiteral("scrollBar"));
  m_pScrollBar->setFocusPolicy(Qt::NoFocus);
  m_pScrollBar->setRange(-2147483647, 2147483647);
  pGrid->addWidget(m_pScrollBar, 0, 1);
  m_pFrameHorizScrollBar = new QFrame(pCentral);
  m_pFrameHorizScrollBar->setObjectName(QStringLiteral("frameHorizScrollBar"));
  m_pFrameHorizScrollBar->setFrameShape(QFrame::NoFrame);
  m_pFrameHorizScrollBar->setFrameShadow(QFrame::Raised);
  m_pFrameHorizScrollBar->setAutoFillBackground(true);
  auto* pHoriz = new QHBoxLayout(m_pFrameHorizScrollBar);
  pHoriz->setObjectName(QStringLiteral("horizontalLayout"));
  pHoriz->setSpacing(0);
  // The right margin equals the width of the vertical bar, so the horizontal bar ends under the
  // text and leaves the corner free.
  pHoriz->setContentsMargins(0, 0, m_pScrollBar->sizeHint().width(), 0);
  m_pScrollBarH = new QScrollBar(Qt::Horizontal, m_pFrameHorizScrollBar);
  m_pScrollBarH->setObjectName(QStringLiteral("scrollBarH"));
  m_pScrollBarH->setMaximum(0);
  m_pScrollBarH->setFocusPolicy(Qt::NoFocus);
  pHoriz->addWidget(m_pScrollBarH);
  pGrid->addWidget(m_pFrameHorizScrollBar, 1, 0, 1, 2);
  setCentralWidget(pCentral);

  // The action is also added to the window, because a shortcut works through a widget that holds
  // the action, here while the focus is in the window or one of its children.
  auto Action = [&](const char* sName, const char* sText, bool Checkable, bool Checked, bool Enabled,
                    const char* sIcon = nullptr) {
    auto* a = new QAction(QString::fromLatin1(sText), this);
    a->setObjectName(QString::fromLatin1(sName));
    if (sIcon != nullptr) a->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
    a->setCheckable(Checkable);
    a->setChecked(Checked);
    a->setEnabled(Enabled);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  m_pActionGotoPC = Action("actionAsmGotoPC", "Go To &PC", false, false, true, "arrow-pc.png");
  m_pActionGotoAddress = Action("actionAsmGotoAddress", "&Go To...", false, false, true, "go-to.png");
  m_pActionSetNextPC = Action("actionAsmSetNextPC", "Set &Next PC", false, false, false, "set-next-statement.png");
  m_pActionRunToCursor = Action("actionAsmRunToCursor", "&Run To Cursor", false, false, false, "arrow-cursor.png");
  m_pActionShowSource = Action("actionAsmShowSource", "S&ource Lines", true, GUI_Pref(PREF_SHOW_ASM_SOURCE) != 0, true);
  m_pActionShowCodeProfile = Action("actionAsmShowCodeProfile", "&Execution Counters", true, false, false);
  m_pActionResetCodeProfile = Action("actionAsmResetCodeProfile", "&Reset Execution Counters", false, false, false);
  m_pActionExport = Action("actionAsmExport", "&Export...", false, false, false, "drive-download.png");
  m_pActionShowLabels = Action("actionAsmShowLabels", "&Labels", true, GUI_Pref(PREF_SHOW_ASM_LABELS) != 0, true);
  m_pActionShowInstEncodings = Action("actionAsmShowInstEncodings", "&Instruction Encodings", true, true, true);
  connect(m_pActionResetCodeProfile, &QAction::triggered, this, &CDisassemblyWindow::ResetExecCounters);
  connect(m_pScrollBar, &QScrollBar::actionTriggered, this, &CDisassemblyWindow::OnVertScrollbarActionTriggered);
  connect(m_pScrollBarH, &QScrollBar::actionTriggered, this, &CDisassemblyWindow::OnHorizScrollbarActionTriggered);
}

// ---------------------------------------------------------------------------
// Store lookups

I32 CDisassemblyWindow::GetVisibleRowCount() const {
  // Without a measured line height the division below would be by zero.
  if (m_LineHeight <= 0) {
    return 0;
  }
  int h = m_pTextEditor->height() - 2;
  if (m_pScrollBarH->isVisible()) {
    h -= m_pScrollBarH->height();
  }
  // The extra row is the one cut off at the bottom edge: 268 pixels at 16 a row give 16 full rows
  // plus 1, so 17.
  return h / m_LineHeight + 1;
}

// Returns the last line of the group with exactly this address, which is the instruction or data
// line, since BuildBlock puts annotations ahead of it; -1 if there is none. The binary search
// needs the store sorted and lands on the group's first line, then the loop walks down: a label, a
// source line and an instruction at 0x100 in rows 4, 5 and 6 give 6.
I32 CDisassemblyWindow::FindLineByAddr(U64 Addr) const {
  const std::vector<DASM_LINE>& L = s_Store.Lines;
  if (L.empty()) {
    return -1;
  }
  auto It = std::lower_bound(L.begin(), L.end(), Addr, [](const DASM_LINE& l, U64 a) { return l.Addr < a; });
  if (It == L.end() || It->Addr != Addr) {
    return -1;
  }
  const I32 Hit = static_cast<I32>(It - L.begin());
  const I32 Max = std::max(GetVisibleRowCount() - 1, 0);
  I32 i = Hit;
  for (I32 Steps = 0; Steps < Max; ++Steps) {
    if (i + 1 >= static_cast<I32>(L.size()) || L[static_cast<size_t>(i) + 1].Addr != Addr) {
      return i;
    }
    ++i;
  }
  // If the group is longer than the walk allowed, the result is its first line and not one
  // somewhere in the middle.
  return i + 1 < static_cast<I32>(L.size()) && L[static_cast<size_t>(i) + 1].Addr == Addr ? Hit : i;
}

// The reverse walk of FindLineByAddr, up to the first line that shares this line's address. A row
// outside the store comes back unchanged, and so does a line whose group goes on beyond the
// allowed steps.
I32 CDisassemblyWindow::GetGroupHead(I32 Line) const {
  const std::vector<DASM_LINE>& L = s_Store.Lines;
  if (Line < 0 || Line >= static_cast<I32>(L.size()) || L[static_cast<size_t>(Line)].Addr == ~0ull) {
    return Line;
  }
  const U64 Addr = L[static_cast<size_t>(Line)].Addr;
  const I32 Max = std::max(GetVisibleRowCount() - 1, 0);
  I32 i = Line;
  for (I32 Steps = 0; Steps < Max; ++Steps) {
    if (i == 0 || L[static_cast<size_t>(i) - 1].Addr != Addr) {
      return i;
    }
    --i;
  }
  return i > 0 && L[static_cast<size_t>(i) - 1].Addr == Addr ? Line : i;
}

// Annotations share the address of the instruction below them, so a line is one when the next line
// has the same address. The last line has no successor and counts as one only with the address ~0.
bool CDisassemblyWindow::IsAnnotationLine(I32 Line) const {
  const std::vector<DASM_LINE>& L = s_Store.Lines;
  if (Line < 0 || Line >= static_cast<I32>(L.size())) {
    return false;
  }
  if (Line + 1 == static_cast<I32>(L.size())) {
    return L[static_cast<size_t>(Line)].Addr == ~0ull;
  }
  return L[static_cast<size_t>(Line) + 1].Addr == L[static_cast<size_t>(Line)].Addr;
}

// Looks upward from Line for the nearest annotation, which may belong to an earlier instruction.
// With 17 visible rows it checks at most 16 lines, Line included.
I32 CDisassemblyWindow::FindAnnotationAbove(I32 Line) const {
  if (!WithAnnotations()) {
    return -1;
  }
  const I32 Max = std::max(GetVisibleRowCount() - 1, 0);
  for (I32 i = Line; i >= 0 && Line - i < Max; --i) {
    if (IsAnnotationLine(i)) {
      return i;
    }
  }
  return -1;
}

// Reads the check state of the actions, while GetAnnotationLines reads the preferences, so the two
// have to agree; SetPreference matches them.
bool CDisassemblyWindow::WithAnnotations() const {
  return m_pActionShowSource->isChecked() || m_pActionShowLabels->isChecked();
}

// ---------------------------------------------------------------------------
// Lines of an address and of a range

QList<DASM_LINE> CDisassemblyWindow::GetAnnotationLines(U64 Addr) const {
  // Labels come first, then source lines, all with the address of the instruction they precede.
  QList<DASM_LINE> Lines;
  const QColor Base = palette().color(QPalette::Base);
  const QColor Text = palette().color(QPalette::Text);
  if (GUI_Pref(PREF_SHOW_ASM_LABELS)) {
    QStringList Names;
    U32 TextColor = 0;
    U32 Background = 0;
    if (Base.value() > 100) {
      TextColor = GUI_ShiftColor(GUI_GetColor(COLOR_ASM_LABEL_BACKG), 200).rgba();
      Background = COLOR_ASM_LABEL_BACKG;
    } else {
      TextColor = GUI_ShiftColor(Text, 100).rgba();
      Background = GUI_ShiftColor(Base, 15).rgba();
    }
    for (ELF_SYM_HANDLE h : ELFWRAP_GetSymsAtAddr(Addr, false, false, true)) {
      QString sName;
      bool Plain = false;
      {
        ELFWRAP_LOCK();
        Plain = ELF_GetSymTag(h) == 0 && ELF_GetSymBinding(h) == 0;
      }
      // A symbol whose tag and binding are both 0 is named by its address label, others by their
      // symbol name. Names that are empty, start with a dot or were already listed for this
      // address are dropped.
      sName = Plain ? ELFWRAP_GetAddrLabel(Addr, true) : ELFWRAP_GetSymName(h, 0);
      if (sName.isEmpty() || sName.startsWith(QLatin1Char('.')) || Names.contains(sName)) {
        continue;
      }
      Names << sName;
      Lines.push_back({sName, TextColor, Background, Addr});
    }
  }
  // Data items get no source text, and code gets it only at addresses that ELFWRAP_IsSrcLineStart
  // accepts, so it is not repeated above each instruction of a line.
  if (GUI_Pref(PREF_SHOW_ASM_SOURCE) && CORE_GetDataItemSize(Addr) == 0 && ELFWRAP_IsSrcLineStart(Addr)) {
    const QList<CSrcLoc> Locs = ELFWRAP_GetAddrSrcLocs(Addr);
    if (!Locs.isEmpty() && Locs.first().IsValid() && ELFWRAP_SrcFileExists(Locs.first().File)) {
      if (Locs.first().GetDocumentLines(false).isEmpty()) {
        Locs.first().GetDocumentLines(true);
      }
    }
    const U32 TextColor = GUI_ShiftColor(Text, 100).rgba();
    const U32 Background = GUI_ShiftColor(GUI_GetColor(COLOR_ASM_BACKG), 15).rgba();
    for (const CSrcLoc& l : Locs) {
      if (l.Line == 0) {
        continue;
      }
      QString sText = l.GetLineText().trimmed();
      if (sText.isEmpty()) {
        const QString sPath = l.GetFilePath();
        sText = sPath.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1) + QStringLiteral(" , ") +
                QStringLiteral("Line ") + QString::number(l.Line);
      }
      if (!sText.isEmpty()) {
        Lines.push_back({sText, TextColor, Background, Addr});
      }
    }
  }
  return Lines;
}

// Turns the addresses of the latest decode into lines, so it must follow the decode of the same
// range. An instruction line stores just a blank and its address; a range without addresses gives
// an empty block.
DASM_BLOCK CDisassemblyWindow::BuildBlock(U64 Start, U64 End, bool Annotations) const {
  DASM_BLOCK b;
  const U32 Text = palette().color(QPalette::Text).rgba();
  for (int i = 0; i < kMaxDecodeCount; ++i) {
    const U64 a = s_aInstAddrs[static_cast<size_t>(i)];
    // Unused entries hold ~0, which is not below any End, so this test also finds the end of the
    // list.
    if (a < Start || a >= End) {
      break;
    }
    if (Annotations) {
      for (const DASM_LINE& l : GetAnnotationLines(a)) {
        b.Lines.push_back(l);
      }
    }
    b.Lines.push_back({QStringLiteral(" "), Text, 0, a});
  }
  if (b.Lines.empty()) {
    return DASM_BLOCK{};
  }
  b.Start = b.Lines.front().Addr;
  const U64 Last = b.Lines.back().Addr;
  // The length of the last item closes the block: lines from 0x100 to 0x104 with a 2-byte item at
  // the end give Size 6. A sum that wraps to Start or below gives Size 0.
  U32 Len = CORE_GetDataItemSize(Last) ? CORE_GetDataItemSize(Last) : CORE_GetInstSize(Last);
  Len = std::max<U32>(Len, CORE_GetStaticInfo().MinInstLen);
  b.Size = Last + Len > b.Start ? Last + Len - b.Start : 0;
  return b;
}

// First must be the block at the lower addresses. Where the two overlap, Second wins: 0x100,
// 0x102, 0x104 merged with 0x104, 0x106 loses First's 0x104, which leaves four lines in order
// without a duplicate.
DASM_BLOCK CDisassemblyWindow::MergeBlocks(DASM_BLOCK First, DASM_BLOCK Second) {
  if (First.Lines.empty()) {
    return Second;
  }
  if (Second.Lines.empty()) {
    return First;
  }
  DASM_BLOCK m;
  m.Start = First.Start;
  // A block reaching past the top of the address space has its end held at ~0, so that the sum
  // does not wrap to a small value.
  const U64 End = Second.Start + Second.Size < Second.Start ? ~0ull : Second.Start + Second.Size;
  m.Size = End > First.Start ? End - First.Start : 0;
  const U64 Cut = Second.Lines.front().Addr;
  while (!First.Lines.empty() && First.Lines.back().Addr >= Cut) {
    First.Lines.pop_back();
  }
  m.Lines = std::move(First.Lines);
  m.Lines.insert(m.Lines.end(), std::make_move_iterator(Second.Lines.begin()),
                 std::make_move_iterator(Second.Lines.end()));
  return m;
}

// ---------------------------------------------------------------------------
// Decoding

void CDisassemblyWindow::DecodeRange(U64 Start, U64 End) {
  // Wipes the former addresses, so a shorter decode leaves ~0 after its last entry as the end mark
  // for BuildBlock. The handlers are plain calls, so the store and the rows are up to date on
  // return.
  s_aInstAddrs.fill(~0ull);
  if (ANALYSIS_DisasmRange(Start, End, kMaxDecodeCount, s_aInstAddrs.data()) < 0) {
    OnDisassArangeFailed(Start, End);
  } else {
    OnDisassArangeDone(Start, End);
  }
}

// Limits the top to n - v, which keeps the last screen full. With fewer lines than rows it turns
// negative: 5 lines in 17 rows give -12, which OnWorkTimerTimeout reads as 12 rows wanted above
// the store.
void CDisassemblyWindow::ClampTop() {
  const I32 n = static_cast<I32>(s_Store.Lines.size());
  const I32 v = GetVisibleRowCount();
  if (m_TopRow + v >= n) {
    m_TopRow = n - v;
  }
}

void CDisassemblyWindow::OnDisassArangeDone(U64 StartAddr, U64 EndAddr) {
  const bool WasEmpty = IsEmpty() || !centralWidget() || centralWidget()->isHidden();
  const bool Annotations = WithAnnotations();
  // Mode 0 replaces the store, a negative mode puts the block in front of it and a positive one
  // behind it; only the sign counts here.
  if (m_DecodeMode == 0) {
    s_Store = BuildBlock(StartAddr, EndAddr, Annotations);
    m_TopRow = 0;
    ClampTop();
    const I32 n = static_cast<I32>(s_Store.Lines.size());
    if (m_SelectedRow > n - 1) {
      m_SelectedRow = n - 1;
    }
    // Reload leaves the selected address here, because row numbers lose their meaning when the
    // store is rebuilt. It is used once and then reset.
    if (m_PendingSelection != ~0ull) {
      m_SelectedRow = FindLineByAddr(DASM_AlignDown(m_PendingSelection));
      m_PendingSelection = ~0ull;
    }
  } else if (m_DecodeMode < 0) {
    DASM_BLOCK b = BuildBlock(StartAddr, EndAddr, Annotations);
    const I32 Added = static_cast<I32>(b.Lines.size());
    // Lines of the block at or above the store's first address are replaced by the store's own.
    I32 Kept = Added;
    if (!s_Store.Lines.empty()) {
      const U64 First = s_Store.Lines.front().Addr;
      Kept = 0;
      for (const DASM_LINE& l : b.Lines) {
        if (l.Addr < First) ++Kept;
      }
    }
    // Rows move down by the lines gained in front: a store starting at 0x200 and a block of 0x1FC,
    // 0x1FE and 0x200 give 2, so a top of -2 becomes 0. A selection of -100 means none and must
    // not be shifted.
    m_TopRow += Kept;
    if (m_SelectedRow != -100) {
      m_SelectedRow += Kept;
    }
    s_Store = MergeBlocks(std::move(b), std::move(s_Store));
    // A prepend that adds no line would leave the top above the store and ask for the same range again.
    if (Kept == 0 && m_TopRow < 0) {
      m_TopRow = 0;
    }
    emit InstSelected(GetSelectedAddr());
  } else {
    DASM_BLOCK b = BuildBlock(StartAddr, EndAddr, Annotations);
    s_Store = MergeBlocks(std::move(s_Store), std::move(b));
    ClampTop();
    emit InstSelected(GetSelectedAddr());
  }
  m_DecodeMode = 0;
  if (WasEmpty != IsEmpty()) {
    emit ContentChanged();
  }
  UpdateVertRange();
  UpdateHorizRange();
  UpdateSidebar();
  Repaint();
}

void CDisassemblyWindow::OnDisassArangeFailed(U64 StartAddr, U64 EndAddr) {
  const I32 n = static_cast<I32>(s_Store.Lines.size());
  const I32 v = GetVisibleRowCount();
  if (EndAddr - StartAddr == static_cast<U64>(v) * 4) {
    m_TopRow = 0;
  } else {
    const U64 First = s_Store.Lines.empty() ? ~0ull : s_Store.Lines.front().Addr;
    // A range starting after the store's first line is taken as an append: the top goes back to n
    // - v, so the timer no longer finds rows missing below. Otherwise a top of 0 withdraws the
    // request for rows above. An empty store has First ~0 and takes the second path.
    if (First < StartAddr) {
      if (m_TopRow + v >= n) {
        m_TopRow = n - v;
      }
      if (m_SelectedRow > n - 2) {
        m_SelectedRow = n - 2;
      }
    } else {
      m_TopRow = 0;
      if (m_SelectedRow < 0) {
        m_SelectedRow = 0;
      }
    }
  }
  m_DecodeMode = 0;
  UpdateVertRange();
  UpdateHorizRange();
  UpdateSidebar();
  Repaint();
}

// The bar counts store rows, not addresses, so it shows the position within the decoded part. 40
// lines in 17 rows give a range of 0 to 23; the maximum stays at least 1 even when everything
// fits.
void CDisassemblyWindow::UpdateVertRange() {
  const I32 n = static_cast<I32>(s_Store.Lines.size());
  const I32 v = GetVisibleRowCount();
  I32 Max = n - v;
  if (Max <= 1 || n == v) {
    Max = 1;
  }
  // Keeps these changes made by code from being signalled as if the bar had been moved.
  const QSignalBlocker Block(m_pScrollBar);
  m_pScrollBar->setRange(0, Max);
  m_pScrollBar->setPageStep(std::max(v - 1, 1));
  m_pScrollBar->setSingleStep(1);
  m_pScrollBar->setValue(m_TopRow);
}

// Replaces the store with the lines around Addr. InstSelected goes out first, with the address as
// given and even for ~0, which then ends the call.
void CDisassemblyWindow::GotoAddress(U64 Addr, bool FromFunctionStart) {
  emit InstSelected(Addr);
  if (Addr == ~0ull) {
    return;
  }
  Addr = DASM_AlignDown(Addr);
  // Must be set before the decode: items do not span this address, so a decode that starts earlier
  // still has an item boundary here for FindLineByAddr to find.
  DASM_CurrentAddr = Addr;
  const U64 Start = FromFunctionStart ? ANALYSIS_FindDisasmStart(Addr) : Addr;
  m_DecodeMode = 0;
  // Leaves room for a full screen even if the instructions have the maximum length: 17 rows of 4
  // bytes make 68 bytes after Addr.
  DecodeRange(Start, Addr + static_cast<U64>(std::max(GetVisibleRowCount(), 1)) * MaxInstLen());
  m_ContentWidth = 0;
  const I32 Line = FindLineByAddr(Addr);
  const I32 Above = FindAnnotationAbove(Line);
  m_TopRow = Line < 0 ? 0 : GetGroupHead(Above >= 0 ? Above : Line);
  UpdateSidebar();
  UpdateVertRange();
  Repaint();
}

// Closes the gaps around the view, above first and then below, and runs again until neither is
// left. A negative top is the number of rows missing above; below, 17 visible rows with top 30 and
// 40 lines in the store lack 7.
void CDisassemblyWindow::OnWorkTimerTimeout() {
  if (IsEmpty() || !isVisible() || s_Store.Lines.empty()) {
    m_pWorkTimer->stop();
    return;
  }
  bool Prepended = false;
  const U64 FirstAddr = s_Store.Lines.front().Addr;
  if (m_TopRow < 0 && FirstAddr != ~0ull) {
    const I32 n = -m_TopRow;
    const U64 Back = static_cast<U64>(n) * MaxInstLen();
    // Steps back by the maximum length for each row, for example 3 rows of 4 bytes from 0x1000 to
    // 0xFF4, and stops at 0 instead of wrapping.
    const U64 From = FirstAddr > Back ? FirstAddr - Back : 0;
    m_DecodeMode = -n;
    DecodeRange(ANALYSIS_FindDisasmStart(From), FirstAddr);
    Prepended = true;
  }
  const I32 v = GetVisibleRowCount();
  // Read only now, since the decode above may have changed both the store and the top row.
  const I32 Count = static_cast<I32>(s_Store.Lines.size());
  const U64 LastAddr = s_Store.Lines.empty() ? ~0ull : s_Store.Lines.back().Addr;
  if (Count < v + m_TopRow && LastAddr != ~0ull) {
    const I32 n = v + m_TopRow - Count;
    m_DecodeMode = n;
    // One more than the n missing rows, because the item at LastAddr is decoded again and takes
    // one place; the merge drops the older copy.
    DecodeRange(ANALYSIS_FindDisasmStart(LastAddr), LastAddr + static_cast<U64>(n + 1) * MaxInstLen());
    m_pWorkTimer->start();
    return;
  }
  if (Prepended) {
    m_pWorkTimer->start();
  } else {
    m_pWorkTimer->stop();
  }
}

void CDisassemblyWindow::Reload() {
  UpdateTextColumn();
  const I32 n = static_cast<I32>(s_Store.Lines.size());
  m_PendingSelection = m_SelectedRow >= 0 && m_SelectedRow < n ? s_Store.Lines[static_cast<size_t>(m_SelectedRow)].Addr
                                                               : ~0ull;
  // Tries the top line, then the address saved by Clear, then m_PcLineAddr. If all are ~0,
  // GotoAddress returns without decoding.
  U64 Addr = m_TopRow >= 0 && m_TopRow < n ? s_Store.Lines[static_cast<size_t>(m_TopRow)].Addr : ~0ull;
  if (Addr == ~0ull) Addr = m_SavedTopAddr;
  if (Addr == ~0ull) Addr = m_PcLineAddr;
  GotoAddress(Addr, false);
}

void CDisassemblyWindow::Clear() {
  const I32 n = static_cast<I32>(s_Store.Lines.size());
  // Has to be read before the top row and the store are reset, so that a later Reload can return
  // to this place.
  m_SavedTopAddr = m_TopRow >= 0 && m_TopRow < n ? s_Store.Lines[static_cast<size_t>(m_TopRow)].Addr : ~0ull;
  m_SelectedRow = -100;
  m_TopRow = 0;
  m_ContentWidth = 0;
  m_pSideBar->Clear();
  m_pTextEditor->clear();
  m_RepaintRows.clear();
  s_Store = DASM_BLOCK{};
  emit ContentChanged();
}

// Drops lines and analysis caches when the first word of the disassembly mode has changed. A
// remembered -1 means no earlier value, so going from -1 to 0 just records it, while 0 to 1
// clears. Without pfGetDisasmMode the state is 0.
void CDisassemblyWindow::CheckCoreState() {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  I32 aState[8] = {-1, 0, 0, 0, 0, 0, 0, 0};
  I32 State = 0;
  if (pApi && pApi->pfGetDisasmMode) {
    pApi->pfGetDisasmMode(aState);
    State = aState[0];
  }
  if (State != m_LastCoreState && m_LastCoreState != -1) {
    Clear();
    ANALYSIS_ClearCaches();
  }
  m_LastCoreState = State;
}

// Can be true while the store still holds lines: without an initialized core, or with neither a
// connection nor image segments, they do not count.
bool CDisassemblyWindow::IsEmpty() {
  if (!CORE_IsInitialized()) {
    return true;
  }
  if (!CDevice::GetInstance()->IsConnected() && CORE_GetNumProgramImageSegments() == 0) {
    return true;
  }
  return s_Store.Lines.empty();
}

QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES) {
  if (CORE_IsInitialized()) {
    return QStringLiteral("No program data");
  }
  char ac[512] = {};
  return QString::fromUtf8(MSG_FormatPlain(178, ac, sizeof(ac)));
}

// Tries the main function, then the entry point, then the lowest link address, with ~0 marking a
// failed step. If all fail, the view stays as it is.
void CDisassemblyWindow::ShowProgramEntryPoint() {
  U64 Addr = ~0ull;
  {
    ELFWRAP_LOCK();
    if (ELF_SYM_HANDLE h = ELF_GetMainFunc()) {
      Addr = ELFWRAP_GetSymAddr(h, true);
    }
  }
  if (Addr != ~0ull) {
    GotoAddress(Addr, true);
    return;
  }
  Addr = ELFWRAP_GetEntryPoint();
  if (Addr == ~0ull) {
    Addr = CORE_GetLowestLinkAddr();
  }
  if (Addr != ~0ull) {
    GotoAddress(Addr, true);
  }
}

// The side bar cases use Value, while the source and label cases read GUI_Pref, which must
// therefore hold the new setting before this call.
void CDisassemblyWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_HEX_BLOCK_SEPARATOR:
      ANALYSIS_ClearCaches();
      Reload();
      break;
    case PREF_SHOW_ENCODINGS_ASM: Reload(); break;
    case PREF_SHOW_ASM_SOURCE:
    case PREF_SHOW_ASM_LABELS:
      // Both actions are matched before Reload, because WithAnnotations reads them while the lines
      // are rebuilt.
      m_pActionShowSource->setChecked(GUI_Pref(PREF_SHOW_ASM_SOURCE) != 0);
      m_pActionShowLabels->setChecked(GUI_Pref(PREF_SHOW_ASM_LABELS) != 0);
      Reload();
      break;
    case PREF_SHOW_BP_BAR_ASM:
      m_pSideBar->ShowIcons = Value != 0;
      m_pSideBar->UpdateWidth();
      emit m_pSideBar->StateChanged();
      break;
    case PREF_SHOW_EXEC_COUNTERS_ASM:
      m_pSideBar->ShowExecCounters = Value != 0;
      m_pSideBar->UpdateWidth();
      emit m_pSideBar->StateChanged();
      break;
    default: break;
  }
  UpdateActions();
}

// Takes the length of ~0 as formatted, plus 3: an address of 8 characters gives column 11.
void CDisassemblyWindow::UpdateTextColumn() {
  m_TextColumn = static_cast<I32>(DASM_FormatAddress(~0ull).size()) + 3;
}

void CDisassemblyWindow::OnContentChanged() {
  UpdateTextColumn();
  CWindow::OnContentChanged();
}

void CDisassemblyWindow::OnProgramFileOpened(const QString&) { emit ContentChanged(); }

void CDisassemblyWindow::OnPluginLoaded(const QString&, int Type) {
  if (Type == 0) {
    emit ContentChanged();
    ShowProgramEntryPoint();
  }
}

void CDisassemblyWindow::OnPluginReconfigured(const QString& sFilePath, int Type) { OnPluginLoaded(sFilePath, Type); }

void CDisassemblyWindow::OnPluginUnloaded(const QString&, int Type) {
  if (Type == 0) {
    emit ContentChanged();
  }
}

#include "moc_DisassemblyWindow.cpp"
