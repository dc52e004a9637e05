/*
 * Turns the stored instruction trace into a zoomable chart of nested function calls over time. A
 * one-shot work timer feeds program counters from the trace store, newest first, to the call-trace
 * engine in batches, and the paint code asks the engine for the records in view. Positions count
 * instructions from the oldest, scene x expresses them in instructions, cycles or nanoseconds, and
 * pixels follow from the scroll bar and the zoom slider, which hold the view's state. Geometry
 * must be updated after the engine, slider or time format changes. Cursor moves go to other
 * windows as signals.
 */
#include "views/trace/TimelineWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "base/Units.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfSymbols.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "gui/BacktraceSelection.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/Device.h"
#include "views/trace/InstrTraceStore.h"
#include "views/trace/InstrTraceWindow.h"

namespace {

// One tick of the work timer feeds at most this many program counters, so a long trace is analysed
// in slices and the event loop runs in between.
constexpr U32 kBatch = 500000;
// The scroll bar and the slider use the symmetric int range from -2147483647 to 2147483647. Adding
// kSliderHalf turns a value into an offset from 0 to 4294967294, which is kFullRange - 1.
constexpr double kSliderHalf = 2147483647.0;
constexpr double kFullRange = 4294967295.0;
// A page is about 1/50 of the slider's range and a step about 1/200. The division size grows as
// exp(28 x offset / range), so a page scales it by e^0.56, about 1.75, and a step by e^0.14, about
// 1.15.
constexpr int kSliderPage = 85899345;
constexpr int kSliderStep = 21474836;
constexpr QRgb kCursorColor = 0xff008080;
constexpr QRgb kRefColor = 0xff003070;
constexpr QRgb kSwitchColor = 0xfffff400;
constexpr QRgb kOutlineColor = 0xff282828;
constexpr QRgb kHandlerColor = 0xffffd779;
constexpr int kCmdTraceSettings = 35;
constexpr int kUserSettingPinCursor = 21;
constexpr U32 kTagSubprogram = 0x2E;  // the debug information's function entries

bool IsSameTimelineFrame(const CALLTRACE_FRAME& a, const CALLTRACE_FRAME& b) {
  return a.Start == b.Start && a.End == b.End && a.Level == b.Level;
}
// The cursor menu's entries: their texts and the pin percentage each stands for.
constexpr struct {
  const char* sText;
  int Percent;
} kCursorPins[] = {{"Cursor Movable", -1},  {"Cursor Left", 1},       {"Cursor at 10 %", 10}, {"Cursor at 20 %", 20},
                   {"Cursor at 30 %", 30},  {"Cursor at 40 %", 40},   {"Cursor at center", 50},
                   {"Cursor at 60 %", 60},  {"Cursor at 70 %", 70},   {"Cursor at 80 %", 80}, {"Cursor at 90 %", 90}};

bool IsPinPercent(int v) {
  return std::any_of(std::begin(kCursorPins), std::end(kCursorPins), [v](const auto& e) { return e.Percent == v; });
}

// The pointer turns null when the window is destroyed. The plain functions registered as callbacks
// then find no window and answer with an empty symbol list or with "not open", and GetInstance()
// creates a new window.
QPointer<CTimelineWindow> s_pTimeline;
TIMELINE_RTOS_HOOKS s_RtosHooks;

void ProvideSwitchAddrs(CALLTRACE_SWITCH_ADDRS* pAddrs) {
  TIMELINE_FillSwitchAddrs(s_pTimeline ? s_pTimeline->GetContextSwitchSymbols() : QStringList(), pAddrs);
}

bool IsTimelineOpen() { return s_pTimeline && s_pTimeline->IsOpen(); }

// Limits the value to 0 before the conversion, as casting -1 or less to an unsigned integer is
// undefined. NaN gives 0 too.
U64 ToCount(double v) { return v > 0 ? static_cast<U64>(v) : 0; }

// The block that navigation starts from: the selected one, else the one under the cursor.
const CALLTRACE_FRAME* CurrentBlockOf(const CALLTRACE_FRAME& Sel, const CALLTRACE_FRAME& Cur) {
  // End is 0 for no block. The result is still such an empty block when neither exists, so callers
  // test End before they use it.
  return Sel.End != 0 ? &Sel : &Cur;
}

int Preference() { return static_cast<int>(SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT])); }

// The shortcut context limits the keys to this window and its children, so single keys such as "R"
// or "+" stay free for other windows. A null shortcut leaves the action without one.
QAction* NewTimelineAction(QObject* pParent, const char* sName, const char* sText, const char* sShortcut) {
  auto* p = new QAction(QLatin1String(sText), pParent);
  p->setObjectName(QLatin1String(sName));
  if (sShortcut) p->setShortcut(QKeySequence(QLatin1String(sShortcut)));
  p->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return p;
}

}  // namespace

void TIMELINE_SetRtosHooks(const TIMELINE_RTOS_HOOKS& Hooks) { s_RtosHooks = Hooks; }

// Collects the addresses that mark a context switch. The user's entries come first: numbers go to
// the other addresses, expressions to the function list or the other list, depending on what they
// resolve to. If at least one address results, the RTOS hooks are not asked. Entries beyond
// CALLTRACE_MAX_SWITCH_ADDRS in a list are dropped.
void TIMELINE_FillSwitchAddrs(const QStringList& aSymbols, CALLTRACE_SWITCH_ADDRS* p) {
  *p = CALLTRACE_SWITCH_ADDRS{};
  for (const QString& s : aSymbols) {
    bool IsNumber = false;
    // Base 0 follows the C prefixes: "0x20" gives 32 and "20" gives 20. A plain number skips the
    // function test and is stored as another address.
    const U64 v = s.trimmed().toULongLong(&IsNumber, 0);
    if (IsNumber) {
      if (p->NumOtherAddrs < CALLTRACE_MAX_SWITCH_ADDRS) p->aOtherAddrs[p->NumOtherAddrs++] = v;
      continue;
    }
    // Any other entry is an expression: a function, a label, "&Table[2]", ...
    const CSymbol Sym = EXPR_Evaluate(s.trimmed());
    // An entry that does not evaluate, or whose address has all bits set, is skipped and the
    // others still count.
    if (!Sym.IsValid()) continue;
    const U64 Addr = Sym.GetAddress();
    if (Addr == ~0ull) continue;
    bool IsFunction = false;
    {
      ELFWRAP_LOCK();
      IsFunction = Sym.Handle != 0 && ELFWRAP_IsFunction(Sym.Handle);
    }
    if (IsFunction) {
      if (p->NumFuncAddrs < CALLTRACE_MAX_SWITCH_ADDRS) p->aFuncAddrs[p->NumFuncAddrs++] = Addr;
    } else if (p->NumOtherAddrs < CALLTRACE_MAX_SWITCH_ADDRS) {
      p->aOtherAddrs[p->NumOtherAddrs++] = Addr;
    }
  }
  if (p->NumFuncAddrs != 0 || p->NumOtherAddrs != 0) {
    return;
  }
  // The RTOS plug-in's addresses; counts beyond the records' room are cut.
  if (s_RtosHooks.pfGetContextSwitchInfo) {
    U32 aAddrs[TIMELINE_PLUGIN_MAX_ADDRS] = {};
    U32 Count = 0;
    const int r = s_RtosHooks.pfGetContextSwitchInfo(&Count, aAddrs);
    LogToFileOnly(QStringLiteral("pfGetContextSwitchInfo returns %1").arg(r));
    if (r == 0) {
      p->NumFuncAddrs = std::min(Count, TIMELINE_PLUGIN_MAX_ADDRS);
      for (U32 i = 0; i < p->NumFuncAddrs; i++) p->aFuncAddrs[i] = aAddrs[i];
    }
  }
  if (s_RtosHooks.pfGetScriptSwitchAddrs) {
    std::vector<U64> a;
    if (s_RtosHooks.pfGetScriptSwitchAddrs(&a) == 0) {
      p->NumFuncAddrs = static_cast<U32>(std::min<size_t>(a.size(), CALLTRACE_MAX_SWITCH_ADDRS));
      std::copy(a.begin(), a.begin() + p->NumFuncAddrs, p->aFuncAddrs);
    }
  }
}

CTimelineCanvas::CTimelineCanvas(CTimelineWindow* pWindow, QWidget* pParent) : QWidget(pParent), m_pWindow(pWindow) {}

void CTimelineCanvas::paintEvent(QPaintEvent*) { m_pWindow->OnPaint(this); }

CTimelineWindow* CTimelineWindow::GetInstance(QWidget* pParent) {
  if (!s_pTimeline) {
    s_pTimeline = new CTimelineWindow(pParent);
  }
  return s_pTimeline;
}

CTimelineWindow* CTimelineWindow::FindInstance() { return s_pTimeline; }

CTimelineWindow::CTimelineWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Timeline")) {
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  CreateForm();
  m_pWorkTimer = new CTimer(this);
  // Starting the timer again while it runs just restarts it, so several triggers in a row lead to
  // one tick, and the tick runs from the event loop rather than inside a device event.
  m_pWorkTimer->setSingleShot(true);
  m_pWorkTimer->setInterval(1);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CTimelineWindow::OnWorkTimerTimeout);
  m_pTooltipTimer = new CTimer(this);
  m_pTooltipTimer->setSingleShot(true);
  m_pTooltipTimer->setInterval(50);
  connect(m_pTooltipTimer, &QTimer::timeout, this, &CTimelineWindow::OnTooltipDelayTimeout);
  CALLTRACE_RegisterSwitchProvider(ProvideSwitchAddrs);
  CInstrTraceWindow::SetTimelineOpenQuery(IsTimelineOpen);
  // A block with End 0 stands for no block. Real blocks end after their start, so their End is at
  // least 1.
  m_Selected = CALLTRACE_FRAME{0, -1, 0, 0, nullptr};
  m_CursorBlock = m_Selected;
  Clear();
}

void CTimelineWindow::CreateForm() {
  setObjectName(QStringLiteral("TimelineWindow"));
  resize(727, 370);
  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pGrid = new QGridLayout(pCentral);
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pCanvas = new CTimelineCanvas(this, pCentral);
  m_pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  m_pCanvas->setFocusPolicy(Qt::StrongFocus);
  m_pCanvas->setMouseTracking(true);
  m_pCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pVScroll = new QScrollBar(Qt::Vertical, pCentral);
  m_pVScroll->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pVScroll->setInvertedAppearance(true);
  m_pHScroll = new QScrollBar(Qt::Horizontal, pCentral);
  m_pHScroll->setObjectName(QStringLiteral("horizontalScrollBar"));
  auto* pSpacer = new QFrame(pCentral);
  pSpacer->setObjectName(QStringLiteral("spacerFrame"));
  pSpacer->setAutoFillBackground(true);
  pGrid->addWidget(m_pCanvas, 0, 0);
  pGrid->addWidget(m_pVScroll, 0, 1);
  pGrid->addWidget(m_pHScroll, 2, 0);
  pGrid->addWidget(pSpacer, 2, 1);
  m_pHScroll->hide();
  m_pVScroll->hide();
  setCentralWidget(pCentral);
  setFocusProxy(m_pCanvas);

  m_pActionZoomIn = NewTimelineAction(this, "actionTimelineZoomIn", "Zoom &In", "+");
  m_pActionZoomIn->setIcon(QIcon(QStringLiteral(":/Resources/Icons/plus-white.png")));
  m_pActionZoomOut = NewTimelineAction(this, "actionTimelineZoomOut", "Zoom &Out", "-");
  m_pActionZoomOut->setIcon(QIcon(QStringLiteral(":/Resources/Icons/minus-white.png")));
  m_pActionFitWidth = NewTimelineAction(this, "actionTimelineFitWidth", "Fit &Width", "Ctrl+I");
  m_pActionFitSelection = NewTimelineAction(this, "actionTimelineFitSelection", "&Fit Selection", "Ctrl+E");
  m_pActionGotoFuncStart = NewTimelineAction(this, "actionTimelineGotoFuncStart", "Block &Start", "Ctrl+Left");
  m_pActionGotoFuncEnd = NewTimelineAction(this, "actionTimelineGotoFuncEnd", "Block &End", "Ctrl+Right");
  m_pActionGotoNextFunc = NewTimelineAction(this, "actionTimelineGotoNextFunc", "Go To &next function on level", "Ctrl+End");
  m_pActionGotoPrevFunc =
      NewTimelineAction(this, "actionTimelineGotoPrevFunc", "Go To pre&vious function on level", "Ctrl+Home");
  m_pActionGotoNextExec =
      NewTimelineAction(this, "actionTimelineGotoNextExec", "Go To &next execution", "Ctrl+Shift+Right");
  m_pActionGotoPrevExec =
      NewTimelineAction(this, "actionTimelineGotoPrevExec", "Go To pre&vious execution", "Ctrl+Shift+Left");
  m_pActionToggleTimeRef = NewTimelineAction(this, "actionTimelineToggleTimeRef", "Toggle &Reference", "R");
  m_pActionClearTimeRefs = NewTimelineAction(this, "actionTimelineClearTimeRefs", "Clear &All References", nullptr);
  m_pActionGotoTimeRef = NewTimelineAction(this, "actionTimelineGotoTimeRef", "Go To Refere&nce", nullptr);
  m_pActionGotoCursor = NewTimelineAction(this, "actionTimelineGotoCursor", "&Go To Cursor", "Ctrl+C");
  const QIcon Left(QStringLiteral(":/Resources/Icons/arrow-left-small.png"));
  const QIcon Right(QStringLiteral(":/Resources/Icons/arrow-right-small.png"));
  for (QAction* a : {m_pActionGotoFuncStart, m_pActionGotoPrevFunc, m_pActionGotoPrevExec}) a->setIcon(Left);
  for (QAction* a : {m_pActionGotoFuncEnd, m_pActionGotoNextFunc, m_pActionGotoNextExec}) a->setIcon(Right);
  connect(m_pActionZoomIn, &QAction::triggered, this, &CTimelineWindow::OnActionZoomInTriggered);
  connect(m_pActionZoomOut, &QAction::triggered, this, &CTimelineWindow::OnActionZoomOutTriggered);
  connect(m_pActionFitWidth, &QAction::triggered, this, &CTimelineWindow::OnActionFitWidthTriggered);
  connect(m_pActionFitSelection, &QAction::triggered, this, &CTimelineWindow::OnActionFitSelectionTriggered);
  connect(m_pActionGotoFuncStart, &QAction::triggered, this, &CTimelineWindow::OnActionGotoFuncStartTriggered);
  connect(m_pActionGotoFuncEnd, &QAction::triggered, this, &CTimelineWindow::OnActionGotoFuncEndTriggered);
  connect(m_pActionGotoNextFunc, &QAction::triggered, this, &CTimelineWindow::OnActionGotoNextFuncTriggered);
  connect(m_pActionGotoPrevFunc, &QAction::triggered, this, &CTimelineWindow::OnActionGotoPrevFuncTriggered);
  connect(m_pActionGotoNextExec, &QAction::triggered, this, &CTimelineWindow::OnActionGotoNextExecTriggered);
  connect(m_pActionGotoPrevExec, &QAction::triggered, this, &CTimelineWindow::OnActionGotoPrevExecTriggered);
  connect(m_pActionToggleTimeRef, &QAction::triggered, this, &CTimelineWindow::OnActionToggleTimeRefTriggered);
  connect(m_pActionClearTimeRefs, &QAction::triggered, this, &CTimelineWindow::OnActionClearAllTimeRefs);
  connect(m_pActionGotoTimeRef, &QAction::triggered, this, &CTimelineWindow::OnActionGotoTimeRefTriggered);
  connect(m_pActionGotoCursor, &QAction::triggered, this, &CTimelineWindow::OnActionGotoCursorTriggered);
  addActions({m_pActionZoomIn, m_pActionZoomOut, m_pActionFitWidth, m_pActionFitSelection, m_pActionGotoFuncStart, m_pActionGotoFuncEnd,
              m_pActionGotoNextFunc, m_pActionGotoPrevFunc, m_pActionGotoNextExec, m_pActionGotoPrevExec,
              m_pActionToggleTimeRef, m_pActionClearTimeRefs,
              m_pActionGotoTimeRef, m_pActionGotoCursor});
  // Shortcuts, tooltips and status tips come from the command table.
  ACTION_LinkWidgetActions(this);

  auto* pBar = new QToolBar(this);
  m_pToolBar = pBar;
  pBar->setObjectName(QStringLiteral("toolBar"));
  pBar->setMaximumHeight(24);
  pBar->setIconSize(QSize(16, 16));
  pBar->setMovable(false);
  pBar->setFloatable(false);
  m_pInfo = new QLabel(pBar);
  m_pInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_pInfo->setMaximumWidth(10000);
  pBar->addWidget(m_pInfo);
  const auto Gap = [pBar](int Width) {
    auto* p = new QWidget(pBar);
    p->setFixedWidth(Width);
    pBar->addWidget(p);
  };
  Gap(16);
  pBar->addWidget(new QLabel(QStringLiteral("Timestamps:  "), pBar));
  m_pFormatCombo = new QComboBox(pBar);
  m_pFormatCombo->setObjectName(QStringLiteral("comboBoxTSFormat"));
  m_pFormatCombo->setFrame(false);
  for (const QString& s : SYSVAR_GetChoiceTexts(&SysVarTable[PREF_TIMESTAMP_FORMAT])) {
    if (!s.isEmpty()) m_pFormatCombo->addItem(s);
  }
  pBar->addWidget(m_pFormatCombo);
  Gap(4);
  pBar->addAction(m_pActionZoomOut);
  m_pSlider = new QSlider(Qt::Horizontal, pBar);
  m_pSlider->setObjectName(QStringLiteral("sliderDivSize"));
  m_pSlider->setRange(-2147483647, 2147483647);
  m_pSlider->setSingleStep(kSliderStep);
  m_pSlider->setPageStep(kSliderPage);
  m_pSlider->setMinimumWidth(50);
  m_pSlider->setMaximumWidth(175);
  // The lowest value is offset 0, which gives a division of exp(0) = 1 instruction over 50 pixels.
  m_pSlider->setValue(-2147483647);
  pBar->addWidget(m_pSlider);
  pBar->addAction(m_pActionZoomIn);
  for (QAction* a : {m_pActionZoomOut, m_pActionZoomIn}) {
    if (auto* pButton = qobject_cast<QToolButton*>(pBar->widgetForAction(a))) {
      pButton->setFocusPolicy(Qt::TabFocus);
      pButton->setAutoRepeat(true);
      pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    }
  }
  setTabOrder(m_pFormatCombo, pBar->widgetForAction(m_pActionZoomOut));
  setTabOrder(pBar->widgetForAction(m_pActionZoomOut), m_pSlider);
  setTabOrder(m_pSlider, pBar->widgetForAction(m_pActionZoomIn));
  addToolBar(Qt::TopToolBarArea, pBar);
  pBar->hide();

  // The signals are connected after the combo box was filled and the slider was set. Connected
  // earlier, adding the first item would run the format handler and write the preference.
  connect(m_pHScroll, &QScrollBar::valueChanged, this, &CTimelineWindow::OnScrollBarValueChanged);
  connect(m_pVScroll, &QScrollBar::valueChanged, this, &CTimelineWindow::OnScrollBarValueChanged);
  connect(m_pSlider, &QSlider::valueChanged, this, &CTimelineWindow::OnSliderDivSizeValueChanged);
  connect(m_pFormatCombo, &QComboBox::currentIndexChanged, this, &CTimelineWindow::OnComboBoxTSFormatValueChanged);
  m_pCanvas->installEventFilter(this);
  m_pHScroll->installEventFilter(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

// ---- lifecycle and feeding ----

void CTimelineWindow::ResetView() {
  // Drops the analysis and the view state. m_Consumed returns to 0, so the next feeding starts
  // again at the newest store entry. The cursor offset of 0.5 means the middle of the last
  // instruction when the scene counts instructions.
  CALLTRACE_Reset();
  m_TimeFormat = Preference() == 0 ? ITRACE_UNIT_INST_CNT : Preference();
  m_Scene = QRectF();
  m_Selected = CALLTRACE_FRAME{0, -1, 0, 0, nullptr};
  m_CursorBlock = m_Selected;
  m_CursorOffset = 0.5;
  m_MousePos = QPoint(-1, -1);
  m_N = 0;
  m_Consumed = 0;
  m_IsDraggingCursor = false;
  m_aSwitchMarks.clear();
}

void CTimelineWindow::Clear() {
  ResetView();
  m_IsResetPending = true;
  UpdateGeometry();
  UpdateInfoText();
  emit ContentChanged();
  emit ContentChanged();
}

void CTimelineWindow::InitEngine() {
  // CALLTRACE_Init() sets up the function table that BuildFunctionNames() walks, so it has to run
  // first.
  CALLTRACE_Init(ELF_GetProgramFile());
  BuildFunctionNames();
  // The new engine holds no records: what was consumed before is fed again, from the
  // current PC and store index 0, on the next tick.
  ResetView();
  m_IsResetPending = true;
  // A count of 0 means that the last read brought nothing and blocks further requests in
  // IsMoreTraceWanted(); 1 allows them again.
  m_LastReadCount = 1;
  UpdateGeometry();
  m_pWorkTimer->start();
}

void CTimelineWindow::OnOpened() {
  if (CALLTRACE_Results.aFuncs.empty()) {
    Clear();
  }
  if (IsOpen()) {
    InitEngine();
  }
}

void CTimelineWindow::OnVisibilityChanged(bool Visible) {
  if (Visible && CALLTRACE_Results.aFuncs.empty()) {
    Clear();
    InitEngine();
  }
  OnWorkTimerTimeout();
  CWindow::OnVisibilityChanged(Visible);
}

void CTimelineWindow::OnProjectFileClosed(const QString& sFilePath) {
  CWindow::OnProjectFileClosed(sFilePath);
  // The view is reset before the engine is freed, since the reset and the geometry update still
  // use the engine.
  Clear();
  CALLTRACE_Free();
  m_FuncNames.clear();
  m_aSwitchSymbols.clear();
}

void CTimelineWindow::OnSessionFileLoaded() {
  CWindow::OnSessionFileLoaded();
  m_pWorkTimer->start();
}

void CTimelineWindow::AddContextSwitchSymbol(QString Symbol) { m_aSwitchSymbols.append(Symbol); }

QStringList CTimelineWindow::GetContextSwitchSymbols() { return m_aSwitchSymbols; }

void CTimelineWindow::Update(U64, U8) {
  OnWorkTimerTimeout();
  Repaint();
}

// Feeds one batch from the trace store to the engine and keeps the view steady. After a reset it
// starts with the current PC and then reads from store index 0; otherwise it goes on at m_Consumed
// with older instructions. A full batch restarts the timer. A shorter one means that the store is
// used up, so more trace is requested from the probe if the view needs it.
void CTimelineWindow::OnWorkTimerTimeout() {
  if (!IsOpen() || !IsVisible()) {
    return;
  }
  if (ITRACE_GetNumPCs() == 0) {
    // Opened after a halt whose trace nobody has read yet: the read's result fills the
    // store and starts the next tick.
    if (IsMoreTraceWanted()) RequestTrace();
    return;
  }
  double b = 0;
  if (m_IsResetPending) {
    ResetView();
    // The engine may have been set up before the core plug-in was loaded: its exception
    // handlers are marked again from the vector table of the program as it is now.
    CALLTRACE_MarkExceptionHandlers();
    CALLTRACE_BuildCalleeLists();
    UpdateLayout(true);
  } else {
    // Older instructions lengthen the scene and move its right edge. The view's distance from that
    // edge is kept here and restored after the feeding, so the picture stays still. Example: a
    // view at 400 in a scene ending at 1001 has b = -601; if the scene then ends at 1501, the view
    // goes to 900, which shows the same instructions.
    b = m_View.x() - m_Scene.right();
  }
  const U64 NumPCs = ITRACE_GetNumPCs();
  const U64 New = NumPCs > m_Consumed ? NumPCs - m_Consumed : 0;
  const U64 Batch = std::min<U64>(New, kBatch);
  U64 Copied = 0;
  if (Batch > 0) {
    if (m_Consumed == 0) {
      CDevice* pDevice = CDevice::GetInstance();
      U64 PC = pDevice->GetPCStatus() == 0 ? pDevice->GetPC() : ~0ull;
      const I32 Accepted = CALLTRACE_AddPCs(1, &PC);
      // The counts include the current PC just for this geometry update and are then taken back.
      // m_Consumed must stay the next store index to read, and the current PC has none. m_N stays
      // the number of traced instructions, so position m_N - 1 is store index 0.
      m_Consumed += static_cast<U64>(Accepted);
      m_N += static_cast<U64>(Accepted);
      UpdateGeometry();
      m_Consumed -= static_cast<U64>(Accepted);
      m_N -= static_cast<U64>(Accepted);
    }
    // The batch grows to what the trace read so far needs: a window that never reads
    // trace holds none.
    if (m_aBatch.size() < Batch) m_aBatch.resize(static_cast<size_t>(Batch));
    Copied = RECARR_ReadRun(&ITRACE_Store.PCs, m_Consumed, Batch, m_aBatch.data());
    const I32 Accepted = CALLTRACE_AddPCs(static_cast<U32>(Copied), m_aBatch.data());
    // The read position advances by what was copied, not by what the engine accepted, so a
    // rejected entry is not fed again.
    m_Consumed += Copied;
    m_N += static_cast<U64>(std::max(Accepted, 0));
    UpdateGeometry();
    emit StatusTextChanged();
    emit ContentChanged();
  }
  if (m_IsResetPending) {
    // The store can hold more than this batch, so the target may lie beyond the scene. SetCursor()
    // limits it to the last instruction, the current PC.
    SetCursor(PositionToSceneX(static_cast<double>(NumPCs) + 0.5), true, false);
    if (!IsCursorPinned()) ScrollTo(m_Scene.right() - m_View.width() + 20 * m_UnitsPerPixel);
  } else if (Batch > 0) {
    ScrollTo(m_Scene.right() + b);
  }
  m_IsResetPending = false;
  if (Copied >= kBatch) {
    m_pWorkTimer->start();
  } else if (IsMoreTraceWanted()) {
    RequestTrace();
  }
}

bool CTimelineWindow::IsMoreTraceWanted() {
  // Reading stops when the last read brought nothing or the configured maximum is analysed. The
  // first 1,000,000 instructions are fetched unasked. Beyond that the window must have the focus,
  // and the view's left edge must be less than one division right of the oldest instruction or lie
  // left of it.
  if (!IsVisible() || m_LastReadCount == 0 || m_Consumed >= SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT])) {
    return false;
  }
  return m_Consumed < 1000000 || (HasFocus() && m_View.left() - m_Scene.left() < m_DivSize);
}

void CTimelineWindow::RequestTrace() {
  // New trace would change the scene under the mouse. Releasing the button asks again.
  if (m_IsDraggingCursor) return;
  const bool WithTimestamps = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_TIMESTAMPS_ENABLED]) != 0 &&
                              SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]) == 1;
  CDevice::GetInstance()->ReadSimpleInstTraceAsync(WithTimestamps);
}

void CTimelineWindow::OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32 IsClear, void* paPCs, void*, I32) {
  // The count is kept also when it is 0, which ends the chain of requests until a read brings data
  // or the engine is set up again. The tick runs later from the timer and takes the instructions
  // from the trace store, not from paPCs.
  m_LastReadCount = NumRead;
  if (NumRead > 0 && paPCs) {
    if (IsClear) m_IsResetPending = true;
    m_pWorkTimer->start();
  }
}

void CTimelineWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  CWindow::OnDeviceResetDone(PC, Mode);
  Clear();
}

void CTimelineWindow::OnDeviceDisableInstTraceDone() {
  Clear();
  emit ContentChanged();
}

void CTimelineWindow::OnDeviceStartInstTraceDone() { emit ContentChanged(); }
void CTimelineWindow::OnDeviceStopInstTraceDone() { emit ContentChanged(); }

// The probe cannot trace from the configured source after all: nothing traced stays.
void CTimelineWindow::OnDeviceCapabilityChanged(int, int) {
  Clear();
  emit ContentChanged();
}

// The trace stopped with the connection: a window that processed nothing is empty again.
void CTimelineWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  emit ContentChanged();
}

// A started trace shows its call levels, also before the first of its instructions came in.
bool CTimelineWindow::IsEmpty() {
  CDevice* pDevice = CDevice::GetInstance();
  return !pDevice->IsTraceSourceSupported() || (!pDevice->IsSimpleInstTraceStarted() && m_Consumed == 0);
}

QString CTimelineWindow::GetEmptyWindowText(DEBUG_STATES) {
  if (CDevice::GetInstance()->IsGdbServerConnection()) {
    return QLatin1String(DEVICE_GDB_SERVER_TRACE_TEXT);
  }
  const U64 Source = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]);
  return Source == 1 || Source == 2 ? QStringLiteral("No data") : QStringLiteral("Instruction trace disabled");
}

QString CTimelineWindow::GetEmptyWindowButtonText(DEBUG_STATES) {
  const U64 Source = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]);
  const bool CanTrace = !CDevice::GetInstance()->IsGdbServerConnection();
  return Source == 1 || Source == 2 || !CanTrace ? QString() : QStringLiteral("Configure Trace");
}

void CTimelineWindow::OnEmptyWindowButtonClicked() { ACTION_Perform(kCmdTraceSettings); }

QString CTimelineWindow::GetStatusText() {
  // The duration is an estimate from the average cycles per instruction: 1,000,000 instructions at
  // 1.5 cycles and 100 MHz give 15,000,000 ns, or 15 ms. It covers the whole store, while the
  // count shown beside it is what the engine has analysed.
  const double Ns = static_cast<double>(ITRACE_GetNumPCs()) * ITRACE_Store.AvgCyclesPerInst * 1e9 /
                    static_cast<double>(ITRACE_Store.CoreClockHz);
  return QStringLiteral("Timeline: ") +
         TEXT_FormatScaled(static_cast<I64>(CALLTRACE_Results.TotalPositions), 1, false, false, UNIT_TABLE_SI) +
         QStringLiteral(" instructions (") + TEXT_FormatTime(static_cast<I64>(Ns), 1) + QStringLiteral(")");
}

// ---- the model ----

double CTimelineWindow::InstCountToUnits(double n) const {
  // Converts a number of instructions by the average rate, without regard to recorded timestamps.
  // With 1.5 cycles per instruction at 100 MHz, 2 instructions are 3 cycles or 30 ns. The early
  // return keeps 0 at 0 even if the core clock is 0.
  if (n == 0) return 0;
  switch (m_TimeFormat) {
    case ITRACE_UNIT_CYCLES: return n * ITRACE_Store.AvgCyclesPerInst;
    case ITRACE_UNIT_TIME: return n * ITRACE_Store.AvgCyclesPerInst * 1e9 / static_cast<double>(ITRACE_Store.CoreClockHz);
    default: return n;
  }
}

// A trace without time stamps (the trace buffer gives none) has no cycle counts to look up:
// its cycles and times go at the average cycles per instruction, from the oldest instruction,
// instead of all collapsing onto the first.
double CTimelineWindow::PositionToSceneX(double p) const {
  if (m_TimeFormat == ITRACE_UNIT_INST_CNT) {
    return p;
  }
  if (ITRACE_GetNumTimestamps() == 0) {
    return p * InstCountToUnits(1);
  }
  const double N = static_cast<double>(m_N);
  // Position 0 is the oldest instruction and store index 0 the newest, hence the reversal. With
  // m_N = 1000, position 999 is index 0 and position 0 is index 999. Position 1000, the current
  // PC, gives -1: it has no store entry, so index 0 is looked up and one average instruction is
  // added through e.
  double s = N - p - 1;
  double e = 0;
  if (s < 0) {
    e = -s;
    s = 0;
  } else if (s >= N) {
    s = N - 1;
  }
  // The store may hold fewer instructions than were fed to the engine, for instance after it was
  // emptied. Such an index is not looked up.
  if (s < 0 || s >= static_cast<double>(ITRACE_GetNumPCs())) {
    return 0;
  }
  double v = ITRACE_GetCyclesAtIndex(s, nullptr);
  if (m_TimeFormat == ITRACE_UNIT_TIME) v = v * 1e9 / static_cast<double>(ITRACE_Store.CoreClockHz);
  return e != 0 ? v + InstCountToUnits(e) : v;
}

double CTimelineWindow::SceneXToPosition(double x) const {
  if (m_TimeFormat == ITRACE_UNIT_INST_CNT) {
    return x;
  }
  if (ITRACE_GetNumTimestamps() == 0) {
    const double Unit = InstCountToUnits(1);
    return Unit != 0 ? x / Unit : x;
  }
  // Inverse of PositionToSceneX() with the same reversal: a time that belongs to store index 0
  // gives position m_N - 1.
  const double s = ITRACE_TimeToIndex(x, m_TimeFormat);
  return static_cast<double>(m_N) - s - 1;
}

// With a pinned cursor the view's x lies under the pin, else at the canvas's left edge.
double CTimelineWindow::PinPixel() const {
  return m_pCanvas->rect().left() + (IsCursorPinned() ? m_pCanvas->width() * m_PinPercent / 100.0 : 0);
}

double CTimelineWindow::SceneXToPixel(double x) const {
  // Example: with 0.5 units per pixel and a view at 100, scene x 150 lies 100 pixels right of
  // PinPixel(). The fallback of 1 avoids a division by 0.
  return PinPixel() + (x - m_View.x()) / (m_UnitsPerPixel != 0 ? m_UnitsPerPixel : 1);
}

double CTimelineWindow::PixelToSceneX(double px) const {
  return m_View.x() + (px - PinPixel()) * (m_UnitsPerPixel != 0 ? m_UnitsPerPixel : 1);
}

// With "Current Frame at Bottom" deeper calls lie lower.
bool CTimelineWindow::IsCurrentFrameAtBottom() const { return SYSVAR_GetValue(&SysVarTable[PREF_CALLSTACK_LAYOUT]) == 1; }

double CTimelineWindow::RowBottomPixel(int RelLevel) const {
  // Level l occupies scene y from (axis + 5) x row units + its row to one unit above.
  const int Span = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel;
  // Rows are computed upwards from the canvas's bottom edge, past the axis and a gap of 5 pixels.
  // Example without scrolling: on a canvas 300 high with an axis of 30 and rows of 20, level 0
  // ends at pixel 265 and level 1 at 245.
  const double y = (m_AxisHeight + 5) * m_RowUnits + (IsCurrentFrameAtBottom() ? Span - RelLevel : RelLevel);
  return (m_View.y() + m_View.height() - y) / (m_RowUnits != 0 ? m_RowUnits : 1);
}

QRectF CTimelineWindow::BlockRect(const CALLTRACE_FRAME& b) const {
  const double x0 = SceneXToPixel(PositionToSceneX(static_cast<double>(b.Start)));
  const double x1 = SceneXToPixel(PositionToSceneX(static_cast<double>(b.End)));
  const double Bottom = RowBottomPixel(b.Level);
  return QRectF(QPointF(x0, Bottom - m_RowHeight + 2), QPointF(x1, Bottom));
}

// Derives the scene, the zoom and the view from the engine, the slider and the scroll bars, and
// leaves these controls as they are. RecomputeScene is needed when the engine's records or the
// time unit changed.
void CTimelineWindow::UpdateLayout(bool RecomputeScene) {
  if (RecomputeScene) {
    // The levels can end at different positions, so the scene extends to the largest end among
    // their last records.
    U64 Extent = 0;
    const int Span = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel;
    for (int l = 0; l <= Span; l++) {
      const U64 n = CALLTRACE_GetRecordCount(l);
      CALLTRACE_FRAME r{};
      if (n > 0 && CALLTRACE_GetRecord(l, n - 1, &r) == 0) Extent = std::max(Extent, r.End);
    }
    const double x0 = PositionToSceneX(0);
    m_Scene = QRectF(x0, 0, PositionToSceneX(static_cast<double>(Extent)) - x0, Span + 2.5);
  }
  const double Offset = static_cast<double>(m_pSlider->value()) + kSliderHalf;
  // The division size runs from 1 to about e^28, some 1.4e12, so equal slider steps scale it by
  // equal factors. The result is in instructions or cycles. For the time format it is converted to
  // nanoseconds, at 100 MHz with 10 ns per cycle.
  m_DivSize = std::exp(Offset * 28 / kFullRange);
  if (m_TimeFormat == ITRACE_UNIT_TIME && SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK]) != 0) {
    m_DivSize *= 1e9 / static_cast<double>(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK]));
  }
  m_MinorTicks = 2;
  // Aims at one labelled tick per 4 divisions, or 200 pixels, adjusted to a readable step.
  // Fallbacks cover a step of 0 and fewer than 2 minor ticks.
  const double Nice = UTIL_GetNiceStep(4 * m_DivSize, false, &m_MinorTicks);
  m_MajorTick = Nice != 0 ? Nice : 4 * m_DivSize;
  m_MinorTicks = std::max(m_MinorTicks, 2);
  m_UnitsPerPixel = m_DivSize / 50;
  const QFontMetrics Fm(m_pCanvas->font());
  m_RowHeight = Fm.lineSpacing() + 4;
  m_RowUnits = 1 / m_RowHeight;
  m_AxisHeight = Preference() != 0 ? 1.8 * Fm.height() : 1;
  // The scroll bar holds the view's place as a share of its range. With a movable cursor the view
  // may start one view width before the scene, so the oldest instruction can be scrolled to the
  // right edge. With a pinned cursor the value gives the scene x under the pin.
  const double P = (static_cast<double>(m_pHScroll->value()) + kSliderHalf) / m_ScrollScale;
  const double w = m_pCanvas->width() * m_UnitsPerPixel;
  m_View = QRectF(m_Scene.x() + P - (IsCursorPinned() ? 0 : w), m_pVScroll->value() * m_RowUnits, w,
                  m_pCanvas->height() * m_RowUnits);
}

// Maps the scrollable width to the fixed range of the horizontal bar. A movable view needs its own
// width on top of the scene's, a pinned one ranges over the scene alone. The signal block keeps a
// range change of that bar from starting another layout with half-updated values.
void CTimelineWindow::UpdateScrollBars() {
  const double S = std::max(0.0, m_Scene.width() + (IsCursorPinned() ? 0 : m_View.width()));
  m_ScrollScale = S > 0 ? kFullRange / S : 1;
  const QSignalBlocker Block(m_pHScroll);
  if (m_Scene.width() > 0) {
    m_pHScroll->setRange(-2147483647, 2147483647);
    m_pHScroll->setPageStep(static_cast<int>(std::clamp(m_View.width() * m_ScrollScale, 1.0, kSliderHalf)));
    m_pHScroll->setSingleStep(static_cast<int>(std::clamp(10 * m_UnitsPerPixel * m_ScrollScale, 1.0, kSliderHalf)));
    m_pHScroll->show();
  } else {
    m_pHScroll->setRange(-2147483647, -2147483647);
    m_pHScroll->hide();
  }
  const double VExtra = m_Scene.height() - m_View.height();
  m_pVScroll->setRange(0, VExtra > 0 && m_RowUnits != 0 ? static_cast<int>(VExtra / m_RowUnits) + 1 : 0);
  m_pVScroll->setSingleStep(static_cast<int>(m_RowHeight));
  m_pVScroll->setPageStep(std::max(1, m_pCanvas->height()));
  m_pVScroll->setVisible(VExtra > 0);
}

// Brings scene, scroll bars and view into agreement. The first layout gives the view size from
// which UpdateScrollBars() sets range and scale; the second reads the bar again with the new
// scale. The bar's value is not adapted to the new scale, so the view may shift, and callers that
// want it to stay scroll afterwards. The scene is measured anew when the number of positions
// changed.
void CTimelineWindow::UpdateGeometry() {
  const bool Changed = CALLTRACE_Results.TotalPositions != m_LastTotal;
  m_LastTotal = CALLTRACE_Results.TotalPositions;
  UpdateLayout(Changed);
  UpdateScrollBars();
  UpdateLayout(false);
  if (IsCursorPinned()) SyncPinnedCursor();
  if (Changed) UpdateCursorBlock(GetCursorX());
  Repaint();
}

// Moves the view so that it starts at x, which is the left edge for a movable cursor and the pin
// for a pinned one. The limits keep the result within the bar's int range. The layout is run here
// as well, because setValue() emits nothing when the value stays the same, although the scale may
// have changed.
void CTimelineWindow::ScrollTo(double x) {
  const double w = IsCursorPinned() ? 0 : m_View.width();
  const double v = std::clamp(std::floor(m_ScrollScale * (x - m_Scene.x() + w)), 0.0, kFullRange - 1);
  m_pHScroll->setValue(static_cast<int>(v - kSliderHalf));
  UpdateLayout(false);
  Repaint();
}

// Centres x for a movable cursor; the second argument just selects this overload. With a view 200
// wide, x = 500 gives a view from 400 to 600.
void CTimelineWindow::ScrollTo(double x, double) {
  const double w = IsCursorPinned() ? 0 : m_View.width() / 2;
  const double v = std::clamp(std::floor(m_ScrollScale * (x - m_Scene.x() + w)), 0.0, kFullRange - 1);
  m_pHScroll->setValue(static_cast<int>(v - kSliderHalf));
  UpdateLayout(false);
  Repaint();
}

void CTimelineWindow::ScrollBy(double x, double) {
  if (x != 0) {
    const double v = std::clamp(m_pHScroll->value() + m_ScrollScale * x, -kSliderHalf, kSliderHalf);
    m_pHScroll->setValue(static_cast<int>(v));
  }
}

void CTimelineWindow::ScrollToLeft() { m_pHScroll->setValue(m_pHScroll->minimum()); }
void CTimelineWindow::ScrollToRight() { m_pHScroll->setValue(m_pHScroll->maximum()); }

void CTimelineWindow::OnScrollBarValueChanged() {
  UpdateLayout(false);
  if (IsCursorPinned()) SyncPinnedCursor();  // scrolling moves a pinned cursor
  Repaint();
}

// The scene x that a zoom keeps at its pixel: the mouse's after a turn of the wheel over
// the focused canvas, else the cursor's when it is in view, else the view's centre; *pOffset
// is its pixel distance from the canvas's centre.
double CTimelineWindow::ZoomAnchor(double* pOffset) const {
  const double Cursor = SceneXToPixel(GetCursorX());
  double AnchorX = m_View.center().x();
  if (CInput::GetInstance()->LastInputKind == INPUT_WHEEL && !m_IsMenuOpen && m_pCanvas->hasFocus() &&
      m_pCanvas->rect().contains(m_MousePos)) {
    AnchorX = PixelToSceneX(m_MousePos.x());
  } else if (Cursor >= m_pCanvas->rect().left() && Cursor <= m_pCanvas->rect().right()) {
    AnchorX = GetCursorX();
  }
  *pOffset = SceneXToPixel(AnchorX) - ((m_pCanvas->rect().left() + m_pCanvas->rect().right()) / 2.0 + 0.5);
  return AnchorX;
}

// Sets the zoom from an offset between 0 and 4294967294 and keeps the anchor at its pixel. The
// anchor is measured before the slider changes, since the layout reads the slider. Centring on the
// anchor minus d pixels in the new scale puts it back: an anchor 200 pixels right of the centre
// stays there. With a pinned cursor no scrolling is needed, as the scene x under the pin does not
// depend on the zoom.
void CTimelineWindow::SetDivisionSize(U32 Offset) {
  double d = 0;
  const double AnchorX = IsCursorPinned() ? 0 : ZoomAnchor(&d);
  const QSignalBlocker Block(m_pSlider);
  m_pSlider->setValue(static_cast<int>(static_cast<I64>(Offset) - 2147483647));
  UpdateGeometry();
  if (!IsCursorPinned()) {
    ScrollTo(AnchorX - m_UnitsPerPixel * d, 0);
    UpdateGeometry();
  }
  if (IsMoreTraceWanted()) RequestTrace();
}

void CTimelineWindow::OnSliderDivSizeValueChanged(int Value) {
  SetDivisionSize(static_cast<U32>(static_cast<I64>(Value) + 2147483647));
}

void CTimelineWindow::FitScale(double u) {
  if (u == 0) return;
  if (m_TimeFormat == ITRACE_UNIT_TIME && SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK]) != 0) {
    u *= static_cast<double>(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK])) / 1e9;
  }
  const double Offset = std::log(50 * u) * kFullRange / 28;
  SetDivisionSize(Offset < kFullRange ? static_cast<U32>(std::max(Offset, 0.0)) : 4294967294u);
}

// A smaller slider value is a smaller division, so zooming in goes down by a page. The 64-bit
// arithmetic keeps a step past the end of the range from overflowing before it is limited.
void CTimelineWindow::OnActionZoomInTriggered() {
  const I64 v = std::max<I64>(static_cast<I64>(m_pSlider->value()) - kSliderPage, m_pSlider->minimum());
  SetDivisionSize(static_cast<U32>(v + 2147483647));
}

void CTimelineWindow::OnActionZoomOutTriggered() {
  const I64 v = std::min<I64>(static_cast<I64>(m_pSlider->value()) + kSliderPage, m_pSlider->maximum());
  SetDivisionSize(static_cast<U32>(v + 2147483647));
}

void CTimelineWindow::OnActionFitWidthTriggered() {
  if (m_pCanvas->width() <= 0) return;
  // With a movable cursor the trace takes 96 % of the canvas. On 1000 pixels a scene of 4800 units
  // gets 5 units per pixel, and the scroll below leaves 2 %, or 20 pixels, free on either side.
  FitScale(m_Scene.width() / (m_pCanvas->width() * 0.96));
  ScrollTo(m_Scene.right() - m_View.width() + 0.02 * m_View.width());
}

void CTimelineWindow::OnActionGotoCursorTriggered() { ScrollTo(GetCursorX(), 0); }

// The cursor keeps its instruction, and a movable cursor's view the instruction under the
// zoom anchor at the same pixel.
void CTimelineWindow::SetTimeFormat(int Format) {
  // Both places are saved as positions, because scene x changes its unit below while a position
  // does not depend on it.
  const double CursorPos = SceneXToPosition(GetCursorX());
  double d = 0;
  const double AnchorPos = SceneXToPosition(ZoomAnchor(&d));
  {
    const QSignalBlocker Block(m_pFormatCombo);
    m_pFormatCombo->setCurrentIndex(Format);
  }
  m_TimeFormat = Format == 0 ? ITRACE_UNIT_INST_CNT : Format;
  // The number of positions is unchanged, so UpdateGeometry() would not measure the scene by
  // itself; the new unit requires it.
  UpdateLayout(true);
  UpdateGeometry();
  SetCursor(PositionToSceneX(CursorPos), true, true);
  if (!IsCursorPinned()) ScrollTo(PositionToSceneX(AnchorPos) - m_UnitsPerPixel * d, 0);
}

void CTimelineWindow::SetPreference(int SysVarID, I64 Value) {
  CWindow::SetPreference(SysVarID, Value);
  if (SysVarID == PREF_TIMESTAMP_FORMAT) SetTimeFormat(static_cast<int>(Value));
  // The information boxes and the order of the rows are painted anew at once.
  if (SysVarID == PREF_TIMELINE_TOOLTIPS || SysVarID == PREF_CALLSTACK_LAYOUT) Repaint();
}

void CTimelineWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_TRACE_CORE_CLOCK) {
    ITRACE_SetCoreClock(static_cast<U64>(Value));
    SetTimeFormat(Preference());
  }
}

void CTimelineWindow::OnActionTimeFormatTriggered(QAction* pAction) {
  ACTION_EditPreference(PREF_TIMESTAMP_FORMAT, pAction ? pAction->data().toULongLong() : 0, false, true);
  SetTimeFormat(Preference());
}

void CTimelineWindow::OnComboBoxTSFormatValueChanged(int Value) {
  if (m_pFormatCombo->updatesEnabled()) {
    ACTION_EditPreference(PREF_TIMESTAMP_FORMAT, static_cast<U64>(std::max(Value, 0)), false, true);
    SetTimeFormat(Preference());
  }
}

void CTimelineWindow::OnSizeChanged(int, int) {
  UpdateGeometry();
  m_pTooltipTimer->stop();
}

// ---- cursor, blocks, selections ----

I64 CTimelineWindow::GetCursorInstIdx() const {
  // Returns the entry index as the Instruction Trace window counts it: 0 for the current PC, k for
  // store index k - 1. With m_N = 1000, position 1000.5 gives floor(0.5) = 0 and position 999.5
  // gives floor(1.5) = 1.
  const double p = SceneXToPosition(GetCursorX());
  return static_cast<I64>(std::floor(static_cast<double>(m_N) - p + 1));
}

// Moves the cursor to scene x and, with Notify, tells the other windows. Scroll matters for a
// pinned cursor, where it brings x under the pin. A movable cursor does not scroll the view here;
// that is left to KeepCursorVisible().
void CTimelineWindow::SetCursor(double x, bool Scroll, bool Notify) {
  if (m_Consumed == 0 && m_N == 0) {
    return;
  }
  // Half a unit inside the scene is the middle of the first or last instruction when instructions
  // are counted. The inner max() keeps the upper bound from falling below the lower one in a scene
  // narrower than 1, which std::clamp() does not allow.
  x = std::clamp(x, m_Scene.x() + 0.5, std::max(m_Scene.x() + 0.5, m_Scene.right() - 0.5));
  const I64 Before = GetCursorInstIdx();
  // The cursor is kept as a distance from the newest end, so it stays on its instruction when
  // older ones are added. The offset has to be set before the scrolling below: the scroll handler
  // calls SyncPinnedCursor(), which leaves the cursor alone if it is within a pixel of the pin.
  m_CursorOffset = m_Scene.right() - x;
  const I64 After = GetCursorInstIdx();
  UpdateCursorBlock(x);
  if (Scroll && IsCursorPinned()) {
    ScrollTo(x);
  }
  if (Notify && (After != Before || GUI_GetSelectedBacktrace() < 0)) {
    // The flag makes OnTimeSelected() ignore this window's own signal.
    m_IsSendingTime = true;
    emit BacktraceSelected(After);
    double t = 0;
    if (After >= 1) {
      auto Ns = [](I64 s) {
        if (s < 0 || static_cast<U64>(s) >= ITRACE_GetNumPCs()) return 0.0;
        return ITRACE_GetCyclesAtIndex(static_cast<double>(s), nullptr) * 1e9 /
               static_cast<double>(ITRACE_Store.CoreClockHz);
      };
      // The time is relative to the newest traced instruction, so it is 0 there and negative for
      // older ones. The current PC sends 0 as well.
      t = Ns(After - 1) - Ns(0);
    }
    emit TimeSelected(static_cast<I64>(std::llround(t)));
    m_IsSendingTime = false;
  }
  Repaint();
}

// Scrolls when the cursor is less than Margin from a side of the view and leaves it Step away from
// that side. Example: the view is 200 wide and ends at 500, the cursor is at 498, margin and step
// are 10. Centring on 498 + 10 - 100 = 408 makes the view end at 508.
void CTimelineWindow::KeepCursorVisible(double Margin, double Step) {
  if (IsCursorPinned()) return;
  const double c = GetCursorX();
  if (c + Margin > m_View.right() + 1e-15) {
    ScrollTo(c + Step - m_View.width() / 2, 0);
  } else if (c - Margin < m_View.left() - 1e-15) {
    ScrollTo(c - Step + m_View.width() / 2, 0);
  }
}

void CTimelineWindow::SyncPinnedCursor() {
  // Takes the scene x under the pin as the new cursor and snaps to the first instruction near the
  // oldest end. Differences under one pixel are ignored, which also ends the mutual calls of
  // SetCursor() and the scroll handler. Other windows are told only while this one has the focus,
  // so a scroll that they caused does not echo.
  double x = PixelToSceneX(PinPixel());
  if (x - m_Scene.x() < 1.5 * m_UnitsPerPixel) x = m_Scene.x() + 0.5;
  if (std::fabs(x - GetCursorX()) >= m_UnitsPerPixel) SetCursor(x, false, HasFocus());
}

void CTimelineWindow::OnCursorMenuActionTriggered(QAction* pAction) {
  const int Percent = pAction ? pAction->data().toInt() : -1;
  if (!IsPinPercent(Percent) || Percent == m_PinPercent) return;
  // What the canvas showed, to keep in view when the cursor becomes movable.
  const double VisibleCenter = PixelToSceneX(m_pCanvas->rect().left() + m_pCanvas->width() / 2.0);
  m_PinPercent = Percent;
  UpdateGeometry();
  SetCursor(GetCursorX(), true, false);
  if (!IsCursorPinned()) ScrollTo(VisibleCenter, 0);
}

QList<int> CTimelineWindow::GetUserSettings() { return CWindow::GetUserSettings() << kUserSettingPinCursor; }

int CTimelineWindow::GetUserSetting(const QString& sName) {
  return sName == QLatin1String("PinCursor") ? kUserSettingPinCursor : CWindow::GetUserSetting(sName);
}

QString CTimelineWindow::GetUserSettingName(int Setting) {
  return Setting == kUserSettingPinCursor ? QStringLiteral("PinCursor") : CWindow::GetUserSettingName(Setting);
}

QString CTimelineWindow::GetUserSettingValueStr(int Setting) {
  return Setting == kUserSettingPinCursor ? QString::number(m_PinPercent) : CWindow::GetUserSettingValueStr(Setting);
}

// A value that is no entry of the cursor menu leaves the cursor movable.
bool CTimelineWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (GetUserSetting(sName) != kUserSettingPinCursor) {
    return CWindow::SetUserSetting(sName, sValue);
  }
  bool IsNumber = false;
  const int Percent = TEXT_Unquote(sValue).trimmed().toInt(&IsNumber, 10);
  m_PinPercent = IsNumber && IsPinPercent(Percent) ? Percent : -1;
  UpdateGeometry();
  return true;
}

// Finds the block of a level at scene x and returns its record index, or -1 in a gap. Level counts
// from the lowest level seen: CALLTRACE_FindRecord() takes the absolute level,
// CALLTRACE_GetRecord() the relative one. The found record need not contain the position, so its
// bounds are checked, with End exclusive.
I64 CTimelineWindow::FindBlockAt(int Level, double x, CALLTRACE_FRAME* pOut) const {
  const double p = SceneXToPosition(x);
  if (p < 0 || Level < 0) return -1;
  const int Abs = CALLTRACE_Results.LowestLevel + Level;
  if (Abs > 254) return -1;
  const U64 q = static_cast<U64>(std::floor(p));
  const I64 i = CALLTRACE_FindRecord(static_cast<U8>(Abs), q);
  CALLTRACE_FRAME r{};
  if (i < 0 || CALLTRACE_GetRecord(Level, static_cast<U64>(i), &r) != 0 || q < r.Start || q >= r.End) return -1;
  *pOut = r;
  return i;
}

// Searches from one scene unit right of x to the newest end and returns the first record of the
// level in that range.
bool CTimelineWindow::FindNextBlock(int Level, double x, CALLTRACE_FRAME* pOut) const {
  const double From = std::max(0.0, SceneXToPosition(x + 1));
  const double To = SceneXToPosition(m_Scene.right());
  const int Abs = CALLTRACE_Results.LowestLevel + Level;
  U64 First = 0;
  U64 Last = 0;
  if (Level < 0 || Abs > 254 || To < From ||
      CALLTRACE_GetRecordRange(static_cast<U8>(Abs), ToCount(From), ToCount(To), &First, &Last) != 0) {
    return false;
  }
  return CALLTRACE_GetRecord(Level, First, pOut) == 0;
}

I64 CTimelineWindow::FindBlockAtPixel(QPoint Pt, CALLTRACE_FRAME* pOut) const {
  // Reverses RowBottomPixel(). On a canvas 300 high with an axis of 30 and rows of 20, y = 250
  // lies 0.75 rows above the bottom of the first row and gives row 0. Negative values lie in the
  // axis or in the gap above it.
  const double SceneY = m_View.y() + m_View.height() - Pt.y() * m_RowUnits;
  const double v = SceneY - (m_AxisHeight + 5) * m_RowUnits;
  if (v < 0) return -1;
  const int Span = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel;
  const double Level = IsCurrentFrameAtBottom() ? std::floor(Span + 1 - v) : std::floor(v);
  return FindBlockAt(static_cast<int>(Level), PixelToSceneX(Pt.x()), pOut);
}

void CTimelineWindow::UpdateCursorBlock(double x) {
  // Goes from the deepest level outwards, so the first hit is the function that was executing
  // there and not one of its callers. Without a hit the former block stays.
  for (int l = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l >= 0; l--) {
    CALLTRACE_FRAME r{};
    if (FindBlockAt(l, x, &r) >= 0) {
      if (r.Start != m_CursorBlock.Start || r.End != m_CursorBlock.End || r.Level != m_CursorBlock.Level) {
        m_CursorBlock = r;
        UpdateInfoText();
      }
      return;
    }
  }
}

void CTimelineWindow::OnFocusChanged(bool HasFocus) {
  CWindow::OnFocusChanged(HasFocus);
  if (HasFocus) ClearSelection();
}

// A tool button, the timestamp combo box or the division slider holds the focus: Escape
// gives it back to the canvas.
bool CTimelineWindow::IsEscapeKeyOpActive() {
  QWidget* pFocus = QApplication::focusWidget();
  return pFocus && m_pToolBar && m_pToolBar->isAncestorOf(pFocus) &&
         (qobject_cast<QToolButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus) || qobject_cast<QSlider*>(pFocus));
}

void CTimelineWindow::CancelOperation() { m_pCanvas->setFocus(); }

void CTimelineWindow::SelectBlock(const CALLTRACE_FRAME& b) {
  if (IsSameTimelineFrame(b, m_Selected)) return;
  m_Selected = b;
  CToolTip::GetInstance()->Dismiss();
  UpdateInfoText();
  UpdateActions();
  Repaint();
}

void CTimelineWindow::ClearSelection() {
  m_Selected = CALLTRACE_FRAME{0, -1, 0, 0, nullptr};
  // The cursor's block goes too; UpdateCursorBlock() finds it again at the next cursor move or
  // when the trace grows.
  m_CursorBlock = m_Selected;
  m_SelectionRect = QRect();
  Repaint();
}

void CTimelineWindow::OnBacktraceSelectionChanged(I64 InstIdx) {
  if (InstIdx < 0) {
    ClearSelection();
    return;
  }
  // The inverse of GetCursorInstIdx(): entry 0 goes to position m_N + 0.5 and entry 1 to m_N -
  // 0.5, the middle of the instruction.
  const double x = PositionToSceneX(static_cast<double>(m_N) - static_cast<double>(InstIdx) + 0.5);
  // If the cursor is already on the entry, just its block is refreshed. Otherwise the cursor moves
  // without notifying, so two windows do not keep triggering one another.
  if (InstIdx == GetCursorInstIdx()) {
    UpdateCursorBlock(x);
    return;
  }
  SetCursor(x, true, false);
  KeepCursorVisible(m_DivSize, m_DivSize);
}

// Moves the cursor to a time in nanoseconds relative to the newest instruction, as SetCursor()
// sends it. The window's own signal is ignored, and so are times that arrive while the window is
// closed or has no trace.
void CTimelineWindow::OnTimeSelected(I64 TimeNS) {
  if (m_IsSendingTime || !IsOpen() || m_N == 0) return;
  double x = 0;
  switch (Preference()) {
    case ITRACE_UNIT_INST_CNT: {
      const double Ns0 = ITRACE_GetCyclesAtIndex(0, nullptr) * 1e9 / static_cast<double>(ITRACE_Store.CoreClockHz);
      const double Cycles = static_cast<double>(ITRACE_Store.CoreClockHz) * (Ns0 - std::fabs(static_cast<double>(TimeNS))) / 1e9;
      const double s = ITRACE_TimeToIndex(Cycles, ITRACE_UNIT_CYCLES);
      x = m_Scene.width() - s - 1;
      break;
    }
    case ITRACE_UNIT_CYCLES:
      // Example: -1000 ns at 100 MHz are 100 cycles back from the scene's right edge, less the one
      // average instruction that the current PC takes up.
      x = m_Scene.right() + static_cast<double>(TimeNS) * static_cast<double>(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_CORE_CLOCK])) / 1e9 -
          InstCountToUnits(1);
      break;
    default: x = m_Scene.right() + static_cast<double>(TimeNS) - InstCountToUnits(1); break;
  }
  SetCursor(x, true, false);
  KeepCursorVisible(2 * m_DivSize, 2 * m_DivSize);
}

void CTimelineWindow::ToggleTimeRef() {
  // References are kept by store index, so the current PC, entry 0, gives -1 and cannot have one.
  const I64 i = GetCursorInstIdx() - 1;
  if (i >= 0 && static_cast<U64>(i) < ITRACE_GetNumPCs()) {
    ITRACE_ToggleTimeReference(i);
  }
  Repaint();
  emit TimeReferencesChanged();
}

// Starts from the store index under the mouse and takes the largest reference that is not above
// it, which is the nearest one at the mouse or to its right, where newer instructions are. With
// references 10, 50 and 90 and the mouse at 60 the view goes to 50. Without such a reference
// nothing happens.
void CTimelineWindow::GotoTimeRef() {
  const double m = static_cast<double>(m_N) - SceneXToPosition(PixelToSceneX(m_MousePos.x())) - 1;
  const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  for (U64 k = Refs.Count; k-- > 0;) {
    if (static_cast<double>(Refs.paValues[k]) <= m) {
      ScrollTo(PositionToSceneX(static_cast<double>(m_N) - static_cast<double>(Refs.paValues[k]) - 1 + 0.5), 0);
      return;
    }
  }
}

void CTimelineWindow::OnActionToggleTimeRefTriggered() { ToggleTimeRef(); }

void CTimelineWindow::OnActionClearAllTimeRefs() {
  ITRACE_ClearTimeReferences();
  Repaint();
  emit TimeReferencesChanged();
}

void CTimelineWindow::OnActionGotoTimeRefTriggered() { GotoTimeRef(); }

void CTimelineWindow::OnTimeReferencesChanged() {
  CWindow::OnTimeReferencesChanged();
  Repaint();
}

void CTimelineWindow::OnActionGotoFuncStartTriggered() {
  const CALLTRACE_FRAME* b = CurrentBlockOf(m_Selected, m_CursorBlock);
  // Start + 0.5 is the middle of the first instruction. End is exclusive, so the last instruction
  // has its middle at End - 0.5.
  if (b->End != 0) ScrollTo(PositionToSceneX(static_cast<double>(b->Start) + 0.5), 0);
}

void CTimelineWindow::OnActionGotoFuncEndTriggered() {
  const CALLTRACE_FRAME* b = CurrentBlockOf(m_Selected, m_CursorBlock);
  if (b->End != 0) ScrollTo(PositionToSceneX(static_cast<double>(b->End) - 0.5), 0);
}

void CTimelineWindow::OnActionGotoNextFuncTriggered() {
  const CALLTRACE_FRAME b = *CurrentBlockOf(m_Selected, m_CursorBlock);
  if (b.End == 0) return;
  // The search can return a record that begins before the block's end, or a negative index if it
  // finds none, so the loop walks on to the first record that starts at End or later.
  const I64 i = CALLTRACE_FindRecord(static_cast<U8>(CALLTRACE_Results.LowestLevel + b.Level), b.End);
  CALLTRACE_FRAME r{};
  for (I64 k = std::max<I64>(i, 0); CALLTRACE_GetRecord(b.Level, static_cast<U64>(k), &r) == 0; k++) {
    if (r.Start >= b.End) {
      SelectBlock(r);
      ScrollTo(PositionToSceneX(static_cast<double>(r.Start) + 0.5), 0);
      return;
    }
  }
}

void CTimelineWindow::OnActionGotoPrevFuncTriggered() {
  const CALLTRACE_FRAME b = *CurrentBlockOf(m_Selected, m_CursorBlock);
  // A block at position 0 has no predecessor, and Start - 1 would wrap around.
  if (b.End == 0 || b.Start == 0) return;
  const I64 i = CALLTRACE_FindRecord(static_cast<U8>(CALLTRACE_Results.LowestLevel + b.Level), b.Start - 1);
  CALLTRACE_FRAME r{};
  if (i >= 0 && CALLTRACE_GetRecord(b.Level, static_cast<U64>(i), &r) == 0 && r.Start < b.Start) {
    SelectBlock(r);
    ScrollTo(PositionToSceneX(static_cast<double>(r.End) - 0.5), 0);
  }
}

// Looks for the next run of a function on all levels, as it may be called from different depths.
// On one level the first match after x is the nearest, so the walk stops there; among the levels
// the smallest start wins. *pOut is written only when something is found.
bool CTimelineWindow::FindNextExecution(double x, I32 FuncIdx, CALLTRACE_FRAME* pOut) const {
  const double p = SceneXToPosition(x);
  const U64 q = p > 0 ? static_cast<U64>(p) : 0;
  bool Found = false;
  for (int l = 0; l <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l++) {
    const I64 First = CALLTRACE_FindRecord(static_cast<U8>(CALLTRACE_Results.LowestLevel + l), q);
    CALLTRACE_FRAME r{};
    for (U64 i = First < 0 ? 0 : static_cast<U64>(First); CALLTRACE_GetRecord(l, i, &r) == 0; i++) {
      if (r.FuncIdx == FuncIdx && r.Start > q) {
        if (!Found || r.Start < pOut->Start) *pOut = r;
        Found = true;
        break;
      }
    }
  }
  return Found;
}

// Mirror image of FindNextExecution(): walks backwards from the record before x, and the largest
// start wins.
bool CTimelineWindow::FindPrevExecution(double x, I32 FuncIdx, CALLTRACE_FRAME* pOut) const {
  const double p = SceneXToPosition(x);
  if (p <= 0) return false;
  const U64 q = static_cast<U64>(p);
  bool Found = false;
  for (int l = 0; l <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l++) {
    const I64 Last = CALLTRACE_FindRecord(static_cast<U8>(CALLTRACE_Results.LowestLevel + l), q - 1);
    CALLTRACE_FRAME r{};
    for (I64 i = Last; i >= 0 && CALLTRACE_GetRecord(l, static_cast<U64>(i), &r) == 0; i--) {
      if (r.FuncIdx == FuncIdx && r.Start < q) {
        if (!Found || r.Start > pOut->Start) *pOut = r;
        Found = true;
        break;
      }
    }
  }
  return Found;
}

void CTimelineWindow::OnActionGotoNextExecTriggered() {
  const CALLTRACE_FRAME b = *CurrentBlockOf(m_Selected, m_CursorBlock);
  CALLTRACE_FRAME r{};
  if (b.End != 0 && FindNextExecution(PositionToSceneX(static_cast<double>(b.End)), b.FuncIdx, &r)) {
    SelectBlock(r);
    ScrollTo(PositionToSceneX(static_cast<double>(r.Start) + 0.5), 0);
  }
}

void CTimelineWindow::OnActionGotoPrevExecTriggered() {
  const CALLTRACE_FRAME b = *CurrentBlockOf(m_Selected, m_CursorBlock);
  CALLTRACE_FRAME r{};
  if (b.End != 0 && FindPrevExecution(PositionToSceneX(static_cast<double>(b.Start)), b.FuncIdx, &r)) {
    SelectBlock(r);
    ScrollTo(PositionToSceneX(static_cast<double>(r.End) - 0.5), 0);
  }
}

// Each function of the engine by the name of its debug information's subprogram, without
// scope: a C++ method reads "Grow", not its mangled symbol name.
void CTimelineWindow::BuildFunctionNames() {
  m_FuncNames.clear();
  static const U32 s_aTags[] = {kTagSubprogram};
  ELFWRAP_LOCK();
  for (size_t i = 0; i < CALLTRACE_Results.aFuncs.size(); i++) {
    const ELF_SYM_LIST aFuncs =
        ELFWRAP_FilterSymsByTag(ELFWRAP_GetSymsAtAddr(CALLTRACE_Results.aFuncs[i].Start, true, true, true), 1, s_aTags);
    // Functions without a subprogram get no entry; GetFunctionName() then falls back to the ELF
    // symbol.
    if (!aFuncs.isEmpty()) m_FuncNames.insert(static_cast<I32>(i), ELFWRAP_GetSymName(aFuncs.first(), 0));
  }
}

// Code without a subprogram of its own (assembler, libraries built without debug
// information) keeps its ELF symbol's name.
QString CTimelineWindow::GetFunctionName(I32 FuncIdx) const {
  if (FuncIdx < 0 || static_cast<size_t>(FuncIdx) >= CALLTRACE_Results.aFuncs.size()) {
    return QStringLiteral("<unknown>");
  }
  const auto it = m_FuncNames.constFind(FuncIdx);
  if (it != m_FuncNames.cend()) return it.value();
  ELF_FILE* pFile = ELF_GetProgramFile();
  const I32 Sym = CALLTRACE_Results.aFuncs[FuncIdx].SymIndex;
  const char* s = pFile && Sym >= 0 ? ELF_GetElfSymName(pFile, static_cast<U32>(Sym)) : nullptr;
  return s ? QString::fromUtf8(s) : QStringLiteral("<unknown>");
}

// Example: a block of 1200 instructions with 3 calls that took 200 adds "(1000 + 200 in 3 calls)",
// the function's own share and then that of its callees. A block without calls shows the total
// alone.
QString CTimelineWindow::BlockStats(const CALLTRACE_FRAME& b) const {
  const U64 Total = b.End - b.Start;
  QString s = TEXT_FormatInt64(static_cast<I64>(Total), true) + QStringLiteral(" instructions executed");
  U64 Calls = 0;
  I64 Callee = 0;
  if (CALLTRACE_GetChildStats(&b, &Calls, &Callee) == 0 && Calls > 0) {
    s += QStringLiteral(" (%1 + %2 in %3 calls)")
             .arg(static_cast<I64>(Total) - Callee)
             .arg(Callee)
             .arg(Calls);
  }
  return s;
}

void CTimelineWindow::UpdateInfoText() {
  // While the context menu is open the selected block comes first, because the block actions refer
  // to it. Otherwise the block under the cursor does.
  const CALLTRACE_FRAME* b = m_IsMenuOpen && m_Selected.End != 0 ? &m_Selected
                             : m_CursorBlock.End != 0            ? &m_CursorBlock
                             : m_Selected.End != 0               ? &m_Selected
                                                                 : nullptr;
  m_pInfo->setText(b ? QStringLiteral(" ") + GetFunctionName(b->FuncIdx) + QStringLiteral(": ") + BlockStats(*b)
                     : QString());
}

// ---- painting ----

void CTimelineWindow::Repaint() {
  // A hidden canvas ignores update requests, so the window itself is repainted then.
  if (m_pCanvas->isVisible()) {
    m_pCanvas->update();
  } else {
    update();
  }
}

// The sign goes by the rounded magnitude: less than half a unit below zero reads "+0".
QString CTimelineWindow::TimeText(double v, bool Group) const {
  const long long a = std::llround(std::fabs(v));
  const QString sSign = v >= 0 || a == 0 ? QStringLiteral("+") : QString(QChar(0x2212));
  if (m_TimeFormat == ITRACE_UNIT_TIME) {
    return sSign + TEXT_FormatElapsedTime(static_cast<U64>(a), true, true, Group);
  }
  return sSign + TEXT_FormatInt64(static_cast<I64>(a), Group);
}

// Paints one block: Kind 0 is an ordinary one, 1 the selected one and 2 the one under the cursor.
// The fill goes by rank: selection with focus, backtrace position, exception handler, plain shade.
// Exception handlers also get rounded corners and an italic name.
void CTimelineWindow::PaintBlock(QPainter& p, const CALLTRACE_FRAME& b, int Kind) {
  QRectF r = BlockRect(b);
  if (r.right() < 0 || r.left() > m_pCanvas->width()) return;
  const bool IsHandler = CALLTRACE_IsExceptionHandler(b.FuncIdx);
  // The block under the cursor may be the selected one too: the focused selection wins over
  // the trace position.
  const bool IsSelectedBlock = Kind == 1 || (Kind == 2 && IsSameTimelineFrame(b, m_Selected));
  const bool IsFocusSelected = IsSelectedBlock && HasFocus();
  const bool IsBacktraceBlock = Kind == 2 && !IsFocusSelected && GUI_IsBacktraceSelected();
  QColor Fill = IsHandler ? QColor::fromRgba(kHandlerColor) : GUI_GetShadedBaseColor(2);
  if (IsFocusSelected) Fill = GUI_GetSelectionColor(true);
  if (IsBacktraceBlock) Fill = GUI_GetColor(COLOR_PC_BACKTRACE);
  p.setPen(Qt::NoPen);
  p.setBrush(Fill);
  const double Radius = IsHandler ? r.height() / 3 : 0;
  p.drawRoundedRect(r, Radius, Radius);
  p.setBrush(Qt::NoBrush);
  PaintTicks(p, b, r, Fill);
  p.setPen(IsSelectedBlock ? QColor::fromRgba(kOutlineColor).lighter(110) : QColor::fromRgba(kOutlineColor));
  p.drawRoundedRect(r, Radius, Radius);
  const QRectF Visible = r.intersected(QRectF(m_pCanvas->rect()));
  if (Visible.width() >= 8) {
    const QString sName = GetFunctionName(b.FuncIdx);
    QFont f = p.font();
    f.setItalic(IsHandler);
    p.setFont(f);
    p.setPen(IsFocusSelected                 ? GUI_GetSelectionTextColor(true)
             : IsBacktraceBlock || IsHandler ? QColor(Qt::black)
                                             : GUI_GetTextColor(true));
    // The name's width is estimated from the width of a digit. A name that does not fit is aligned
    // right, so its end stays readable and its beginning is cut.
    const bool Fits = Visible.width() >= sName.size() * QFontMetrics(f).horizontalAdvance(QLatin1Char('0'));
    p.drawText(Visible, (Fits ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter, sName);
    f.setItalic(false);
    p.setFont(f);
  }
}

// Ticks at the instruction boundaries inside a block, while they are 10 pixels apart: walking
// from the instruction at the visible left edge to the right, then from the visible right
// edge to the left as far as the first walk did not reach, at most 1,000 each way.
void CTimelineWindow::PaintTicks(QPainter& p, const CALLTRACE_FRAME& b, const QRectF& r, const QColor& Fill) {
  const QRectF Visible = r.intersected(QRectF(m_pCanvas->rect()));
  if (r.width() <= 0 || Visible.width() <= 0 || b.End <= b.Start + 1) return;
  p.save();
  p.setPen(Fill.darker(120));
  const double x0 = PositionToSceneX(static_cast<double>(b.Start));
  const double x1 = PositionToSceneX(static_cast<double>(b.End));
  const double Top = r.top() + 1;
  const double Bottom = Top + 0.3 * r.height();
  const auto Boundary = [this](U64 k) { return SceneXToPixel(PositionToSceneX(static_cast<double>(k))); };
  const auto Tick = [&](U64 k) {
    const double x = PositionToSceneX(static_cast<double>(k));
    if (x - x0 >= 0.5 && x1 - x >= 0.5) p.drawLine(QPointF(Boundary(k), Top), QPointF(Boundary(k), Bottom));
  };
  const auto PositionAt = [this](double px) { return SceneXToPosition(PixelToSceneX(px)); };
  const double Lo = static_cast<double>(b.Start + 1);
  const double Hi = static_cast<double>(b.End - 1);
  U64 k = static_cast<U64>(std::clamp(std::floor(PositionAt(Visible.left())) + 1, Lo, Hi));
  // Reached starts one below k, so the second walk may cover the whole visible part if the first
  // draws nothing. Both are useful with timestamps, where instructions differ in width: a narrow
  // one near one side stops one walk but not the other.
  U64 Reached = k - 1;
  for (int n = 0; n < 1000 && k < b.End; n++, k++) {
    if (Boundary(k) - Boundary(k - 1) < 10 || Boundary(k) > Visible.right()) break;
    Tick(k);
    Reached = k;
  }
  k = static_cast<U64>(std::clamp(std::ceil(PositionAt(Visible.right())) - 1, Lo, Hi));
  for (int n = 0; n < 1000 && k > Reached && k > b.Start; n++, k--) {
    if (Boundary(k + 1) - Boundary(k) < 10 || Boundary(k) < Visible.left()) break;
    Tick(k);
  }
  p.restore();
}

// Paints the records in view level by level, then the selected block and the block under the
// cursor on top of them. Jumping by pixel columns bounds the work by the canvas width instead of
// the number of records.
void CTimelineWindow::PaintBlocks(QPainter& p) {
  const int W = m_pCanvas->width();
  const int Span = CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel;
  const double PosLeft = std::max(0.0, SceneXToPosition(PixelToSceneX(0)));
  const double PosRight = SceneXToPosition(PixelToSceneX(W));
  if (PosRight < 0) return;
  for (int l = 0; l <= Span; l++) {
    const U8 Abs = static_cast<U8>(CALLTRACE_Results.LowestLevel + l);
    U64 First = 0;
    U64 Last = 0;
    if (CALLTRACE_GetRecordRange(Abs, ToCount(PosLeft), ToCount(PosRight), &First, &Last) != 0) continue;
    // At most one record per pixel column: after a record that ends inside a
    // column, the walk jumps to the record at the next column.
    U64 i = First;
    while (i <= Last) {
      CALLTRACE_FRAME r{};
      if (CALLTRACE_GetRecord(l, i, &r) != 0) break;
      PaintBlock(p, r, 0);
      const double EndPx = SceneXToPixel(PositionToSceneX(static_cast<double>(r.End)));
      // Example: a record ending at pixel 120.3 is followed by the record found at pixel 121;
      // shorter ones in between are skipped.
      const double NextPx = std::floor(EndPx) + 1;
      if (NextPx > W) break;
      const double NextPos = SceneXToPosition(PixelToSceneX(NextPx));
      const I64 j = NextPos > static_cast<double>(r.End) ? CALLTRACE_FindRecord(Abs, ToCount(NextPos)) : -1;
      // Falling back to i + 1 makes sure that the loop advances even if the search returns the
      // same record.
      i = j > static_cast<I64>(i) ? static_cast<U64>(j) : i + 1;
    }
  }
  if (m_Selected.End != 0) PaintBlock(p, m_Selected, 1);
  if (m_CursorBlock.End != 0) PaintBlock(p, m_CursorBlock, 2);
}

// Shades the contexts and collects the switch marks, which OnPaint() draws as lines and labels
// afterwards. It steps through pixel columns rather than contexts, so the number of lookups
// depends on the canvas width.
void CTimelineWindow::PaintContexts(QPainter& p) {
  m_aSwitchMarks.clear();
  const auto& aContexts = CALLTRACE_Results.aContexts;
  if (aContexts.size() < 1 || m_pCanvas->width() > 100000) return;
  const int Left = std::max(0, static_cast<int>(SceneXToPixel(m_Scene.left())));
  // The column that holds the scene's right edge holds instructions too, however little of it does.
  const int Right = std::min(m_pCanvas->width(), static_cast<int>(std::ceil(SceneXToPixel(m_Scene.right()))));
  const double LastPos = static_cast<double>(CALLTRACE_Results.TotalPositions) - 1;
  I64 Last = -2;
  const double LeftPos = SceneXToPosition(PixelToSceneX(0));
  for (int x = Left; x < Right; x++) {
    // The context of the column's last instruction: a switch inside the column is marked at it.
    const double Pos = std::min(std::ceil(SceneXToPosition(PixelToSceneX(x + 1))) - 1, LastPos);
    const I64 c = Pos < 0 ? -1 : CALLTRACE_FindContext(static_cast<U64>(Pos));
    if (c == Last) continue;
    Last = c;
    if (c < 0) continue;
    const double Start = static_cast<double>(CALLTRACE_GetContextPos(c));
    const double End = static_cast<size_t>(c + 1) < aContexts.size() ? static_cast<double>(CALLTRACE_GetContextPos(c + 1))
                                                                    : static_cast<double>(CALLTRACE_Results.TotalPositions);
    if (ITRACE_ConvertInstSpan(End - Start, Preference()) >= m_UnitsPerPixel) {
      const double x0 = std::max(0.0, SceneXToPixel(PositionToSceneX(Start)));
      const double x1 = SceneXToPixel(PositionToSceneX(End));
      // Counting from the newest context keeps a context's shade when older ones are added in
      // front of it: index 3 of 10 and index 5 of 12 both give 7.
      p.fillRect(QRectF(QPointF(x0, 0), QPointF(x1, m_pCanvas->height())),
                 QColor::fromRgba((aContexts.size() - c) % 2 ? 0xfff2f8ff : 0xfff8ffff));
    }
    // The switch itself must be in view, and a mark less than 4 pixels after the previous one is
    // left out.
    if (Start >= LeftPos && (m_aSwitchMarks.empty() || x - m_aSwitchMarks.back() > 3)) m_aSwitchMarks.push_back(x);
  }
}

void CTimelineWindow::PaintAxis(QPainter& p) {
  const int H = m_pCanvas->height();
  const QRectF Band(0, H - m_AxisHeight, m_pCanvas->width(), m_AxisHeight);
  p.fillRect(Band, palette().window());
  p.setPen(GUI_ShiftColor(GUI_GetTextColor(true), 110));
  p.drawRect(Band.adjusted(0, 0, -1, -1));
  if (m_MajorTick <= 0) return;
  // The divisions count from the cursor, or from the pin.
  const double Origin = IsCursorPinned() ? m_View.x() : GetCursorX();
  // Major tick j lies j steps from the origin, and their number is limited. With a movable cursor
  // at 450, a view from 100 and steps of 100, the first is floor(-3.5) = -4. With the pin at 50 %
  // and 10 steps in view, they run from -6 to 5.
  const int n = static_cast<int>(std::min(std::ceil(m_View.width() / m_MajorTick), 1000.0));
  const int First = IsCursorPinned() ? -(n * m_PinPercent / 100) - 1
                                     : static_cast<int>(std::floor((m_View.x() - Origin) / m_MajorTick));
  for (int j = First; j <= First + n + 1; j++) {
    const double x = SceneXToPixel(Origin + j * m_MajorTick);
    if (j != 0) {
      p.setPen(GUI_ShiftColor(GUI_GetBaseColor(), 30));
      p.drawLine(QPointF(x, 0), QPointF(x, Band.top() - 0.4 * QFontMetrics(p.font()).height()));
    }
    p.setPen(GUI_GetTextColor(true));
    p.drawLine(QPointF(x, Band.top()), QPointF(x, Band.top() + 0.33 * Band.height()));
    for (int k = 1; k < m_MinorTicks; k++) {
      const double xm = SceneXToPixel(Origin + (j + static_cast<double>(k) / m_MinorTicks) * m_MajorTick);
      p.drawLine(QPointF(xm, Band.top()), QPointF(xm, Band.top() + 0.25 * Band.height()));
    }
    if (j != 0) {
      const double v = j * m_MajorTick;
      const QString s = (v > 0 ? QStringLiteral("+") : QStringLiteral("-")) +
                        (m_TimeFormat == ITRACE_UNIT_TIME ? TEXT_FormatTime(static_cast<I64>(std::fabs(v)), -1)
                                                          : TEXT_FormatScaled(static_cast<I64>(std::fabs(v)), -1, false,
                                                                              false, UNIT_TABLE_SI));
      p.drawText(QRectF(x - 100, Band.center().y() - Band.height() / 6, 200, Band.height() / 2 + Band.height() / 3),
                 Qt::AlignHCenter | Qt::AlignVCenter, s);
    }
  }
}

double CTimelineWindow::RefSceneX(U64 k) const {
  // References are store indices, so they are reversed into positions; 0.5 moves the line to the
  // middle of the instruction.
  const SORTED_U64_ARRAY& Refs = ITRACE_Store.TimeRefs;
  return PositionToSceneX(static_cast<double>(m_N) - static_cast<double>(Refs.paValues[k]) - 1 + 0.5);
}

// The hover x of the mouse, kept 5 pixels inside the canvas; false when the mouse is not over it.
bool CTimelineWindow::GetHoverX(double* px) const {
  if (m_MousePos.x() < 0) return false;
  *px = PixelToSceneX(std::clamp(m_MousePos.x(), 5, std::max(5, m_pCanvas->width() - 5)));
  return true;
}

// The lines of an information box at scene x: its own time, then the distances to the
// cursor (hover box) and to each reference; "PC" alone on the newest instruction.
CTimelineWindow::INFO_BOX CTimelineWindow::MakeInfoBox(int Kind, double x, U64 RefIdx) const {
  INFO_BOX b;
  b.Kind = Kind;
  b.x = x;
  // The last average instruction before the scene's right edge belongs to the current PC, so the
  // place where it begins is the zero point of the times.
  const double Newest = m_Scene.right() - InstCountToUnits(1);
  const char* sUnit =
      m_TimeFormat == ITRACE_UNIT_TIME ? "Time" : (m_TimeFormat == ITRACE_UNIT_CYCLES ? "Cycle" : "Instruction");
  b.aLabels << (Kind == kBoxReference ? QStringLiteral("REF-%1").arg(RefIdx) : QLatin1String(sUnit));
  if (x >= Newest - 1e-9) {
    b.aValues << QStringLiteral("PC");
    return b;
  }
  b.aValues << TimeText(x - Newest, Kind != kBoxReference);
  if (Kind == kBoxReference) return b;
  if (Kind == kBoxHover) {
    b.aLabels << QStringLiteral("Cursor");
    b.aValues << TimeText(GetCursorX() - x, true);
  }
  for (U64 k = 0; k < ITRACE_Store.TimeRefs.Count; k++) {
    b.aLabels << QStringLiteral("REF-%1").arg(k);
    b.aValues << TimeText(RefSceneX(k) - x, true);
  }
  return b;
}

// Draws the box beside its line unless it would overlap a box drawn before in this paint.
void CTimelineWindow::PaintInfoBox(QPainter& p, INFO_BOX b) {
  QFont f = QApplication::font();
  f.setPointSizeF(f.pointSizeF() + 1);
  const QFontMetrics Fm(f);
  int wl = 0;
  int wv = 0;
  for (const QString& s : b.aLabels) wl = std::max(wl, Fm.horizontalAdvance(s));
  for (const QString& s : b.aValues) wv = std::max(wv, Fm.horizontalAdvance(s));
  const double Line = SceneXToPixel(b.x);
  b.Rect = QRectF(Line + 12, 6, wl + wv + 24, b.aLabels.size() * Fm.lineSpacing() + 6);
  if (b.Rect.right() > m_pCanvas->width()) b.Rect.moveRight(Line - 25);
  for (const INFO_BOX& Drawn : m_aInfoBoxes) {
    // The box drawn first keeps its place, so the order of the calls in PaintLines() is the order
    // of priority.
    if (Drawn.Rect.intersects(b.Rect)) return;
  }
  // Indexed by the box kind, so the order must match the kinds' values. The hover entry is a
  // filler, as that box takes its pen from the palette.
  static const QRgb s_aPens[] = {kCursorColor, 0, kRefColor};
  const QColor Pen = b.Kind == kBoxHover ? palette().color(QPalette::Dark) : QColor::fromRgba(s_aPens[b.Kind]);
  const QColor Fill = b.Kind == kBoxCursor  ? GUI_ShiftColor(GUI_GetBaseColor(), 5)
                      : b.Kind == kBoxHover ? GUI_GetBaseColor()
                                            : QColor::fromRgba(0xfffdfdff);
  p.save();
  p.setFont(f);
  p.setPen(Pen);
  p.setBrush(Fill);
  p.drawRoundedRect(b.Rect, 2, 2);
  p.setPen(GUI_GetTextColor(true));
  const QRectF Text = b.Rect.adjusted(6, 3, -6, -3);
  for (int i = 0; i < b.aLabels.size(); i++) {
    const QRectF Row(Text.left(), Text.top() + i * Fm.lineSpacing(), Text.width(), Fm.lineSpacing());
    p.drawText(Row, Qt::AlignLeft | Qt::AlignVCenter, b.aLabels[i]);
    p.drawText(Row, Qt::AlignRight | Qt::AlignVCenter, b.aValues[i]);
  }
  p.restore();
  m_aInfoBoxes.push_back(b);
}

// Draws the reference lines, the hover line and last the cursor line, so that the cursor stays
// visible where they coincide. The list of drawn boxes is emptied per paint before the boxes are
// placed. Bit n of the preference shows the boxes of kind n.
void CTimelineWindow::PaintLines(QPainter& p) {
  const double Bottom = m_pCanvas->height() - m_AxisHeight;
  auto Line = [&](double x, QColor c) {
    p.setPen(c);
    p.drawLine(QPointF(x, 0), QPointF(x, Bottom));
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(x - 6, 0), QPointF(x + 6, 0), QPointF(x, 6)}));
    p.drawPolygon(QPolygonF({QPointF(x - 6, Bottom), QPointF(x + 6, Bottom), QPointF(x, Bottom - 6)}));
    p.setBrush(Qt::NoBrush);
  };
  const U64 NumRefs = ITRACE_Store.TimeRefs.Count;
  for (U64 k = 0; k < NumRefs; k++) {
    Line(SceneXToPixel(RefSceneX(k)), QColor::fromRgba(kRefColor));
  }
  const double Cursor = GetCursorX();
  double Hover = 0;
  const bool IsHoverShown = !m_IsMenuOpen && !m_IsDraggingCursor && GetHoverX(&Hover) &&
                            Hover >= m_Scene.left() && Hover <= m_Scene.right();
  if (IsHoverShown) Line(SceneXToPixel(Hover), palette().color(QPalette::Dark));
  Line(SceneXToPixel(Cursor), QColor::fromRgba(kCursorColor));
  // The boxes: hover, cursor, then the references, as far as the preference shows them.
  m_aInfoBoxes.clear();
  const U64 Shown = SYSVAR_GetValue(&SysVarTable[PREF_TIMELINE_TOOLTIPS]);
  if ((Shown & (1u << kBoxHover)) && IsHoverShown) PaintInfoBox(p, MakeInfoBox(kBoxHover, Hover, 0));
  if (Shown & (1u << kBoxCursor)) PaintInfoBox(p, MakeInfoBox(kBoxCursor, Cursor, 0));
  for (U64 k = 0; (Shown & (1u << kBoxReference)) && k < NumRefs; k++) {
    PaintInfoBox(p, MakeInfoBox(kBoxReference, RefSceneX(k), k));
  }
}

// Paints from back to front: context background, switch lines, blocks, axis, switch labels, lines
// with their boxes, selection band. PaintContexts() has to run before the switch lines, as it
// fills the marks. Returns false for a widget other than the canvas.
bool CTimelineWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != m_pCanvas) {
    return false;
  }
  UpdateLayout(false);
  QPainter p(m_pCanvas);
  p.fillRect(m_pCanvas->rect(), GUI_GetBaseColor());
  if (CALLTRACE_Results.HasContexts) {
    const double x0 = SceneXToPixel(m_Scene.left());
    const double x1 = SceneXToPixel(m_Scene.right());
    p.fillRect(QRectF(QPointF(x0, 0), QPointF(x1, m_pCanvas->height())), QColor::fromRgba(0xfff8ffff));
  }
  if (m_N > 0) {
    PaintContexts(p);
    for (int x : m_aSwitchMarks) {
      p.setPen(QColor::fromRgba(kSwitchColor));
      p.drawLine(x, 0, x, static_cast<int>(m_pCanvas->height() - m_AxisHeight));
      p.setPen(QColor::fromRgba(kSwitchColor).darker(105));
      p.drawLine(x - 1, 0, x - 1, static_cast<int>(m_pCanvas->height() - m_AxisHeight));
    }
    p.save();
    // The clip keeps rows that are scrolled down from covering the axis.
    p.setClipRect(QRectF(0, 0, m_pCanvas->width(), m_pCanvas->height() - m_AxisHeight));
    PaintBlocks(p);
    p.restore();
  }
  if (Preference() != 0) {
    PaintAxis(p);
  }
  // "Task Switch" labels where there is room for them.
  int LastRight = -1000000;
  for (size_t k = 0; k < m_aSwitchMarks.size(); k++) {
    const QString s = QStringLiteral("Task Switch");
    const int w = QFontMetrics(p.font()).horizontalAdvance(s) + 8;
    const QRect Box(m_aSwitchMarks[k] - w / 2, 5, w, QFontMetrics(p.font()).height() + 4);
    // A label needs its full width up to the next mark and must not touch the label before it, so
    // dense switches show lines without text.
    const bool Room = (k + 1 == m_aSwitchMarks.size() || m_aSwitchMarks[k + 1] - m_aSwitchMarks[k] > w) &&
                      Box.left() > LastRight;
    if (!Room) continue;
    p.setPen(QColor::fromRgba(kSwitchColor));
    p.setBrush(Qt::white);
    p.drawRoundedRect(Box, 2, 2);
    p.setPen(GUI_GetTextColor(true));
    p.drawText(Box, Qt::AlignCenter, s);
    p.setBrush(Qt::NoBrush);
    LastRight = Box.right();
  }
  if (m_N > 0) {
    PaintLines(p);
  }
  if (HasSelectionRect()) {
    QColor Band(Qt::gray);
    Band.setAlpha(80);
    p.fillRect(m_SelectionRect, Band);
    p.setPen(GUI_GetSelectionColor(true));
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_SelectionRect);
  }
  return true;
}

// ---- input ----

bool CTimelineWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pHScroll && pEvent->type() == QEvent::MouseButtonRelease) {
    OnScrollBarMouseReleased(static_cast<QMouseEvent*>(pEvent));
  }
  if (pWatched == m_pCanvas) {
    switch (pEvent->type()) {
      case QEvent::MouseButtonPress: OnWindowClicked(static_cast<QMouseEvent*>(pEvent)); break;
      case QEvent::MouseMove: OnMouseMoved(static_cast<QMouseEvent*>(pEvent)); break;
      case QEvent::MouseButtonRelease: OnMouseButtonReleased(static_cast<QMouseEvent*>(pEvent)); break;
      case QEvent::MouseButtonDblClick:
        SetCursor(PixelToSceneX(static_cast<QMouseEvent*>(pEvent)->position().x()), true, true);
        break;
      case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(pEvent);
        m_MousePos = e->position().toPoint();
        if (e->angleDelta().y() != 0) {
          // A notch is 120 units. Turning away from the user gives a negative step, thus a smaller
          // division, and zooms in. Two slider steps per notch scale by e^0.28, about 1.32.
          const int Steps = -e->angleDelta().y() / 120;
          const I64 v = std::clamp<I64>(m_pSlider->value() + static_cast<I64>(Steps) * kSliderStep * 2,
                                        m_pSlider->minimum(), m_pSlider->maximum());
          SetDivisionSize(static_cast<U32>(v + 2147483647));
        } else if (e->angleDelta().x() != 0) {
          ScrollBy(-e->angleDelta().x() / 120.0 * 10 * m_UnitsPerPixel, 0.0);
        }
        m_SelectionRect = QRect();
        CToolTip::GetInstance()->Dismiss();
        return true;
      }
      case QEvent::Leave:
        // An open menu takes the mouse off the canvas. The position is kept then, because "Go To
        // Reference" starts from it.
        if (!m_IsMenuOpen) {
          m_MousePos = QPoint(-1, -1);
          Repaint();
        }
        break;
      case QEvent::KeyPress:
        CToolTip::GetInstance()->Dismiss();
        OnKey(static_cast<QKeyEvent*>(pEvent));
        return true;
      case QEvent::Resize:
        UpdateGeometry();
        m_pTooltipTimer->stop();
        break;
      case QEvent::ContextMenu: {
        // The mouse opens the menu on the release of its right button (a drag makes a
        // selection instead); the keyboard opens it below the selected block.
        auto* e = static_cast<QContextMenuEvent*>(pEvent);
        if (e->reason() != QContextMenuEvent::Mouse) {
          const QRect Block = BlockRect(m_Selected).toRect().intersected(m_pCanvas->rect());
          const QPoint At = m_Selected.End != 0 && !Block.isEmpty() ? QPoint(Block.center().x(), Block.bottom()) : e->pos();
          OnContextMenuRequested(m_pCanvas->mapTo(this, At));
        }
        return true;
      }
      default: break;
    }
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

// Records where the press began and the scroll values at that time, from which OnMouseMoved()
// computes panning. A press within 2 pixels of the cursor line starts a cursor drag. The left
// button clears the selection and the band. The right one keeps an existing band, so the menu can
// offer to fit it, and otherwise selects the block under the mouse.
void CTimelineWindow::OnWindowClicked(QMouseEvent* e) {
  m_PressPos = e->position().toPoint();
  m_PressButton = e->button();
  m_PressH = m_pHScroll->value();
  m_PressV = m_pVScroll->value();
  m_MousePos = m_PressPos;
  m_IsPressed = true;
  m_IsDraggingCursor = std::fabs(e->position().x() - SceneXToPixel(GetCursorX())) < 2;
  if (e->button() == Qt::LeftButton) {
    ClearSelection();
    m_SelectionRect = QRect(m_PressPos, QSize(0, 0));
  } else if (e->button() == Qt::RightButton && !HasSelectionRect()) {
    CALLTRACE_FRAME r{};
    if (FindBlockAtPixel(m_PressPos, &r) >= 0) SelectBlock(r);
  }
  CToolTip::GetInstance()->Dismiss();
  UpdateActions();
}

void CTimelineWindow::OnMouseMoved(QMouseEvent* e) {
  m_MousePos = e->position().toPoint();
  const QRect Canvas = m_pCanvas->rect();
  // The band of a selection spans the canvas's height from the press to the mouse.
  const auto Band = [&] {
    m_SelectionRect = QRect(QPoint(std::min(m_PressPos.x(), m_MousePos.x()), 0),
                            QPoint(std::max(m_PressPos.x(), m_MousePos.x()), Canvas.height() - 3));
  };
  if (m_IsPressed && m_IsDraggingCursor) {
    SetCursor(PixelToSceneX(std::clamp(m_MousePos.x(), 5, Canvas.width() - 5)), true, true);
    m_pCanvas->setCursor(Qt::SplitHCursor);
  } else if (m_IsPressed && (e->buttons() & Qt::LeftButton) &&
             (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
    Band();
  } else if (m_IsPressed && (e->buttons() & Qt::LeftButton)) {
    // Panning is computed from the values at the press and not step by step, so rounding does not
    // add up. Moving 30 pixels to the right at 2 units per pixel shifts the view by 60 units to
    // the older side.
    const double v = m_PressH + (m_PressPos.x() - m_MousePos.x()) * m_UnitsPerPixel * m_ScrollScale;
    m_pHScroll->setValue(static_cast<int>(std::clamp(v, -kSliderHalf, kSliderHalf)));
    m_pVScroll->setValue(std::clamp(m_PressV - (m_PressPos.y() - m_MousePos.y()), m_pVScroll->minimum(),
                                    m_pVScroll->maximum()));
    m_pCanvas->setCursor(Qt::ClosedHandCursor);
  } else if (m_IsPressed && (e->buttons() & Qt::RightButton)) {
    if ((m_MousePos - m_PressPos).manhattanLength() > 2) Band();
  } else if (e->buttons() == Qt::NoButton) {
    OnMouseHover();
    const bool IsNearCursor = std::fabs(m_MousePos.x() - SceneXToPixel(GetCursorX())) < 2;
    m_pCanvas->setCursor(!IsCursorPinned() && IsNearCursor ? Qt::SplitHCursor : Qt::ArrowCursor);
  }
  Repaint();
}

// The block tooltip follows a resting mouse: shown after 400 ms, moved after 50 ms.
void CTimelineWindow::OnMouseHover() {
  CToolTip* pTip = CToolTip::GetInstance();
  if (pTip->isVisible() && !m_pCanvas->rect().contains(m_pCanvas->mapFromGlobal(pTip->RequestPos))) {
    pTip->Dismiss();
  }
  const QPoint d = m_MousePos - m_PressPos;
  // After a click the tooltip waits until the mouse is 6 pixels away from the press in x or y; a
  // press position of (-1, -1) counts as no press. Starting the running timer again with a further
  // move delays it, so it fires when the mouse rests.
  if (m_IsPressed || std::max(std::abs(d.x()), std::abs(d.y())) >= 6 || m_PressPos == QPoint(-1, -1)) {
    m_pTooltipTimer->start(pTip->isVisible() ? 50 : 400);
  } else {
    m_pTooltipTimer->stop();
  }
}

void CTimelineWindow::OnTooltipDelayTimeout() {
  if (QApplication::mouseButtons() != Qt::NoButton || m_IsMenuOpen || QApplication::activeWindow() == nullptr ||
      m_MousePos.x() < 0) {
    return;
  }
  CToolTip* pTip = CToolTip::GetInstance();
  CALLTRACE_FRAME b{};
  if (FindBlockAtPixel(m_MousePos, &b) >= 0) {
    pTip->Clear();
    pTip->Title = GetFunctionName(b.FuncIdx);
    pTip->SetText(BlockStats(b) + QLatin1Char('\n'));
    pTip->ShowAt(m_pCanvas->mapToGlobal(m_MousePos), 0);
  } else {
    pTip->Dismiss();
  }
  UpdateInfoText();
  if (m_pToolBar) m_pToolBar->update();
}

// Dragging the bar to the oldest end asks for older trace when it is let go.
void CTimelineWindow::OnScrollBarMouseReleased(QMouseEvent*) {
  if (IsMoreTraceWanted()) RequestTrace();
}

void CTimelineWindow::OnMouseButtonReleased(QMouseEvent* e) {
  const bool IsClick = (e->position().toPoint() - m_PressPos).manhattanLength() <= 2;
  // A left click without sideways movement places the cursor. A pinned cursor stays under its pin.
  if (e->button() == Qt::LeftButton && !IsCursorPinned() && std::abs(e->position().x() - m_PressPos.x()) < 2) {
    SetCursor(PixelToSceneX(e->position().x()), true, true);
  }
  // The drag flag is cleared before the request below, since RequestTrace() refuses to read during
  // a drag.
  m_IsPressed = false;
  m_IsDraggingCursor = false;
  m_pCanvas->setCursor(Qt::ArrowCursor);
  Repaint();
  if (IsMoreTraceWanted()) RequestTrace();
  // After a drag with the right button the band stays and no menu opens; the next right click
  // offers to fit it.
  if (e->button() == Qt::RightButton && IsClick) {
    OnContextMenuRequested(m_pCanvas->mapTo(this, e->position().toPoint()));
  }
}

// The block actions name the selected block's function; the reference actions show while references exist.
void CTimelineWindow::UpdateActions() {
  for (QAction* a : {m_pActionZoomIn, m_pActionZoomOut, m_pActionFitWidth, m_pActionFitSelection, m_pActionGotoFuncStart,
                     m_pActionGotoFuncEnd, m_pActionGotoNextFunc, m_pActionGotoPrevFunc, m_pActionGotoNextExec,
                     m_pActionGotoPrevExec}) {
    a->setEnabled(true);
  }
  const bool HasFunc = m_Selected.End != 0 && m_Selected.FuncIdx >= 0;
  const QString sName = HasFunc ? QStringLiteral(" ") + GetFunctionName(m_Selected.FuncIdx) : QString();
  m_pActionGotoFuncStart->setText(HasFunc ? QStringLiteral("Go to &start of") + sName : QStringLiteral("Block &Start"));
  m_pActionGotoFuncEnd->setText(HasFunc ? QStringLiteral("Go to &end of") + sName : QStringLiteral("Block &End"));
  m_pActionGotoNextExec->setText(HasFunc ? QStringLiteral("Go to &next execution of") + sName
                                         : QStringLiteral("Go To &next execution"));
  m_pActionGotoPrevExec->setText(HasFunc ? QStringLiteral("Go to pre&vious execution of") + sName
                                         : QStringLiteral("Go To pre&vious execution"));
  const bool HasRefs = ITRACE_Store.TimeRefs.Count > 0;
  m_pActionClearTimeRefs->setVisible(HasRefs);
  m_pActionGotoTimeRef->setVisible(HasRefs);
}

bool CTimelineWindow::HasSelectionRect() const { return m_SelectionRect.width() > 1; }

void CTimelineWindow::OnActionFitSelectionTriggered() {
  if (!HasSelectionRect()) return;
  // Both ends are converted before the zoom changes the mapping. right() is the last pixel inside
  // the band, hence + 1. A band of 200 pixels on a canvas of 1000 is enlarged five times.
  const double x0 = PixelToSceneX(m_SelectionRect.left());
  const double x1 = PixelToSceneX(m_SelectionRect.right() + 1);
  m_SelectionRect = QRect();
  FitScale((x1 - x0) / std::max(1, m_pCanvas->width()));
  ScrollTo((x0 + x1) / 2, 0);
  UpdateGeometry();
}

// Handles the keys that work on the cursor, the blocks and the zoom. Right, Page Up and Home lead
// towards newer instructions, Left, Page Down and End towards older ones, and SetCursor() keeps
// the result inside the scene. Coming near the oldest end can request more trace.
void CTimelineWindow::OnKey(QKeyEvent* e) {
  const double Cursor = GetCursorX();
  const double p = SceneXToPosition(Cursor);
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool Right = e->key() == Qt::Key_Right;
      double x = 0;
      if (e->modifiers() & Qt::ShiftModifier) {
        x = std::ceil(Cursor) + (Right ? 0.5 : -0.5) * m_MajorTick;
      } else {
        // Goes to the middle of the neighbouring instruction: from position 41.5 to 42.5 or 40.5.
        x = PositionToSceneX(std::floor(p) + (Right ? 1.5 : -0.5));
      }
      SetCursor(x, true, true);
      KeepCursorVisible(m_DivSize, m_DivSize);
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const CALLTRACE_FRAME b = *CurrentBlockOf(m_Selected, m_CursorBlock);
      const bool Up = e->key() == Qt::Key_Up;
      // Up goes to the next deeper call level, whichever way the rows are laid out. Without a
      // block the search starts at level 0.
      const int Level = b.End != 0 ? b.Level + (Up ? 1 : -1) : 0;
      CALLTRACE_FRAME r{};
      if (Level >= 0 && FindBlockAt(Level, Cursor, &r) >= 0) {
        SelectBlock(r);
      } else if (Up && FindNextBlock(Level, Cursor, &r) && r.End < b.End) {
        // No deeper call under the cursor: the cursor goes to the next one inside the block.
        SetCursor(PositionToSceneX(static_cast<double>(r.Start) + 0.5), true, true);
        KeepCursorVisible(11 * m_UnitsPerPixel, m_DivSize);
      }
      break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const double d = e->key() == Qt::Key_PageUp ? m_View.width() : -m_View.width();
      SetCursor(e->key() == Qt::Key_PageUp ? std::ceil(Cursor) + d : std::floor(Cursor) + d, true, true);
      if (!IsCursorPinned()) ScrollBy(d, 0.0);
      break;
    }
    case Qt::Key_Home:
      SetCursor(m_Scene.right(), true, true);
      KeepCursorVisible(m_DivSize, m_DivSize);
      break;
    case Qt::Key_End:
      // A pinned cursor would snap back under the pin: the view goes to the oldest end instead.
      SetCursor(m_Scene.left(), IsCursorPinned(), true);
      KeepCursorVisible(m_DivSize, m_DivSize);
      break;
    case Qt::Key_R: ToggleTimeRef(); break;
    case Qt::Key_Plus: OnActionZoomInTriggered(); break;
    case Qt::Key_Minus: OnActionZoomOutTriggered(); break;
    default: break;
  }
  if (IsMoreTraceWanted()) RequestTrace();
  UpdateActions();
}

// Builds the menu anew per request and runs it modally. UpdateActions() comes first, so that the
// texts name the selected block's function.
void CTimelineWindow::OnContextMenuRequested(QPoint WindowPos) {
  if (IsEmpty()) return;
  UpdateActions();
  QMenu Menu(this);
  if (HasSelectionRect()) Menu.addAction(m_pActionFitSelection);
  Menu.addAction(m_pActionFitWidth);
  if (!IsCursorPinned()) Menu.addAction(m_pActionGotoCursor);
  if (ITRACE_Store.TimeRefs.Count > 0) Menu.addAction(m_pActionGotoTimeRef);
  Menu.addSeparator();
  Menu.addAction(m_pActionGotoFuncStart);
  Menu.addAction(m_pActionGotoFuncEnd);
  Menu.addSeparator();
  Menu.addAction(m_pActionGotoPrevExec);
  Menu.addAction(m_pActionGotoNextExec);
  Menu.addSeparator();
  Menu.addAction(m_pActionGotoPrevFunc);
  Menu.addAction(m_pActionGotoNextFunc);
  Menu.addSeparator();
  Menu.addAction(m_pActionToggleTimeRef);
  if (ITRACE_Store.TimeRefs.Count > 0) Menu.addAction(m_pActionClearTimeRefs);
  Menu.addSeparator();
  QMenu* pCursor = Menu.addMenu(QStringLiteral("&Cursor"));
  auto* pPins = new QActionGroup(pCursor);
  for (const auto& e : kCursorPins) {
    QAction* a = pCursor->addAction(QLatin1String(e.sText));
    a->setCheckable(true);
    a->setChecked(e.Percent == m_PinPercent);
    a->setData(e.Percent);
    pPins->addAction(a);
  }
  connect(pCursor, &QMenu::triggered, this, &CTimelineWindow::OnCursorMenuActionTriggered);
  QMenu* pFormats = Menu.addMenu(QStringLiteral("Ti&mestamps"));
  auto* pGroup = new QActionGroup(pFormats);
  const QStringList aTexts = SYSVAR_GetChoiceTexts(&SysVarTable[PREF_TIMESTAMP_FORMAT]);
  for (int i = 0; i < aTexts.size(); i++) {
    QAction* a = pFormats->addAction(aTexts[i]);
    a->setCheckable(true);
    a->setChecked(i == Preference());
    a->setData(i);
    pGroup->addAction(a);
  }
  connect(pFormats, &QMenu::triggered, this, &CTimelineWindow::OnActionTimeFormatTriggered);
  if (GetActionShowToolbar()) Menu.addAction(GetActionShowToolbar());
  MENU_SetCheckIcons(&Menu);
  MENU_SetCheckIcons(pCursor);
  MENU_SetCheckIcons(pFormats);
  // While the flag is set, the hover line and the tooltips are suspended and the mouse position is
  // kept. exec() returns after the chosen action has run, so clearing the band below does not take
  // it away from "Fit Selection".
  m_IsMenuOpen = true;
  UpdateInfoText();
  Menu.exec(mapToGlobal(WindowPos));
  m_IsMenuOpen = false;
  m_SelectionRect = QRect();
  UpdateInfoText();
  Repaint();
}
