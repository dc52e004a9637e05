// The Memory Usage window.
#include "views/memory/MemoryUsageWindow.h"

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "gui/DockWindow.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/memory/MemoryMap.h"
#include "views/memory/MemoryUsageLayout.h"

namespace {

// Commands of the main window that the window hands its selection to.
constexpr int kCmdShowData = 154;
constexpr int kCmdShowMemoryMap = 155;
constexpr int kCmdShowSource = 156;
constexpr int kCmdShowDisassembly = 159;
// UpdateActionStates enables the ids from this one through kLastOwnCommand, both ends included, so
// the range has to stay contiguous.
constexpr int kFirstOwnCommand = 392;
constexpr int kLastOwnCommand = 395;

// The constructor reads the last Go To input under this group path and the destructor writes it
// back, so both must use the same list.
const QStringList& UsageSettingsGroups() {
  static const QStringList s_Groups{QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")};
  return s_Groups;
}

// Set for as long as the context menu runs. Tooltips and the zoom line are suppressed while it is
// true.
bool s_IsContextMenuOpen = false;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString HexText(U64 v) { return TEXT_FormatHex(v); }

}  // namespace

CMemoryUsageCanvas::CMemoryUsageCanvas(CMemoryUsageWindow* pWindow, QWidget* pParent)
    : QWidget(pParent), m_pWindow(pWindow) {}

// The window holds the view state, so painting is handed back to it. PaintCanvas opens a QPainter
// on the canvas, which Qt allows only inside this paint event.
void CMemoryUsageCanvas::paintEvent(QPaintEvent*) { m_pWindow->PaintCanvas(); }

// The QPointer turns null when the window is destroyed, for example along with its parent, and the
// next call then builds a new one. pParent has an effect only on a call that creates the window.
CMemoryUsageWindow* CMemoryUsageWindow::GetInstance(QWidget* pParent) {
  static QPointer<CMemoryUsageWindow> s_pInstance;
  if (s_pInstance.isNull()) {
    s_pInstance = new CMemoryUsageWindow(pParent);
  }
  return s_pInstance;
}

CMemoryUsageWindow::CMemoryUsageWindow(QWidget* pParent) : CWindow(pParent, QString()) {
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Must run before the connections below, because it creates the actions, scroll bars, slider and
  // canvas that they use.
  _BuildForm();
  m_pTooltipTimer = new CTimer(this);
  m_pTooltipTimer->setObjectName(QStringLiteral("tooltipDelayTimer"));
  m_pTooltipTimer->setSingleShot(true);
  m_pTooltipTimer->setInterval(900);
  // No slot hangs on this timer. Only its running state matters: for one second after Init,
  // OnSizeChanged refits the whole map instead of keeping the zoom.
  m_pInitTimer = new CTimer(this);
  m_pInitTimer->setSingleShot(true);
  m_pInitTimer->setInterval(1000);
  connect(m_pVScroll, &QScrollBar::valueChanged, this, &CMemoryUsageWindow::OnScrollBarValueChanged);
  connect(m_pHScroll, &QScrollBar::valueChanged, this, &CMemoryUsageWindow::OnScrollBarValueChanged);
  connect(m_pVScroll, &QScrollBar::actionTriggered, this, &CMemoryUsageWindow::OnScrollBarActionTriggered);
  connect(m_pHScroll, &QScrollBar::actionTriggered, this, &CMemoryUsageWindow::OnScrollBarActionTriggered);
  connect(m_pZoomSlider, &QSlider::valueChanged, this, &CMemoryUsageWindow::OnZoomSliderValueChanged);
  connect(m_pTooltipTimer, &QTimer::timeout, this, &CMemoryUsageWindow::OnTooltipDelayTimeout);
  connect(m_apActions[ACTION_ZOOM_IN], &QAction::triggered, this, &CMemoryUsageWindow::OnActionZoomInTriggered);
  connect(m_apActions[ACTION_ZOOM_OUT], &QAction::triggered, this, &CMemoryUsageWindow::OnActionZoomOutTriggered);
  connect(m_apActions[ACTION_SHOW_ALL], &QAction::triggered, this, &CMemoryUsageWindow::OnActionShowAllTriggered);
  connect(m_apActions[ACTION_GOTO], &QAction::triggered, this, &CMemoryUsageWindow::OnActionGotoDialogTriggered);
  connect(m_apActions[ACTION_EDIT_SEGMENTS], &QAction::triggered, this,
          &CMemoryUsageWindow::OnActionEditSegmentsTriggered);
  m_sLastGotoInput = GetSettingValue(UsageSettingsGroups(), QStringLiteral("LastDialogInput"), QStringLiteral("0")).toString();
  MEMUSAGE_SetFont(GUI_GetFont(FONT_APP));
  // Matches the slider's initial value of 0, so the scale is valid before the first Update derives
  // it from the slider again.
  MEMUSAGE_GetView().YScale = MEMUSAGE_ScaleOfZoom(0);
  // Canvas input is handled in eventFilter, not in the canvas class. The horizontal bar is
  // filtered as well, so the wheel over it takes the same path as over the canvas.
  m_pCanvas->installEventFilter(this);
  m_pHScroll->installEventFilter(this);
  grabGesture(Qt::PinchGesture);
  m_pCanvas->grabGesture(Qt::PinchGesture);
  Clear();
}

CMemoryUsageWindow::~CMemoryUsageWindow() {
  SetSettingValue(UsageSettingsGroups(), QStringLiteral("LastDialogInput"), m_sLastGotoInput);
}

void CMemoryUsageWindow::_BuildForm() {
  setObjectName(QStringLiteral("MemoryUsageWindow"));
  resize(727, 370);
  setWindowTitle(QStringLiteral("Memory Usage Window"));
  setDockOptions(QMainWindow::AllowNestedDocks);
  struct ACTION_ROW {
    const char* sName;
    const char* sText;
    const char* sToolTip;
    const char* sIcon;
  };
  // Row i becomes m_apActions[i], so the rows must stand in the order of the ACTION_ constants. A
  // null icon name leaves the action without an icon.
  static const ACTION_ROW s_aRows[NUM_ACTIONS] = {
      {"actionMemUsageZoomOut", "Zoom &Out", "Zoom Out", "minus-white.png"},
      {"actionMemUsageZoomIn", "Zoom &In", "Zoom In", "plus-white.png"},
      {"actionMemUsageShowAll", "&Show All Regions", "Show All Regions", nullptr},
      {"actionMemUsageGotoDialog", "&Go To...", "Go To Location", "go-to.png"},
      {"actionMemUsageEditSegments", "&Edit Regions...", "Open Memory Segment Configuration Dialog", nullptr},
  };
  for (int i = 0; i < NUM_ACTIONS; ++i) {
    const ACTION_ROW& r = s_aRows[i];
    auto* p = new QAction(QLatin1String(r.sText), this);
    p->setObjectName(QLatin1String(r.sName));
    p->setToolTip(QLatin1String(r.sToolTip));
    if (r.sIcon) {
      p->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(r.sIcon)));
    }
    m_apActions[i] = p;
  }
  m_apActions[ACTION_EDIT_SEGMENTS]->setIconText(QStringLiteral("Edit Segment"));
  for (int i : {ACTION_ZOOM_OUT, ACTION_ZOOM_IN}) {
    // A shortcut on the zoom actions fires only while this window or one of its children has the
    // focus, so it doesn't take the key from other windows.
    m_apActions[i]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_apActions[i]->setIconVisibleInMenu(false);
  }
  m_pCentral = new QWidget(this);
  m_pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pGrid = new QGridLayout(m_pCentral);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pCanvas = new CMemoryUsageCanvas(this, m_pCentral);
  m_pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  m_pCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without tracking, Qt reports moves only while a button is held, and neither the tooltip delay
  // nor the zoom line could follow a hovering mouse.
  m_pCanvas->setMouseTracking(true);
  m_pCanvas->setFocusPolicy(Qt::StrongFocus);
  pGrid->addWidget(m_pCanvas, 0, 0);
  m_pVScroll = new QScrollBar(Qt::Vertical, m_pCentral);
  m_pVScroll->setObjectName(QStringLiteral("verticalScrollBar"));
  // Puts the minimum at the bottom, so a larger value means higher up the map. The scroll, drag
  // and paging code below relies on this direction.
  m_pVScroll->setInvertedAppearance(true);
  pGrid->addWidget(m_pVScroll, 0, 1);
  m_pHScroll = new QScrollBar(Qt::Horizontal, m_pCentral);
  m_pHScroll->setObjectName(QStringLiteral("horizontalScrollBar"));
  pGrid->addWidget(m_pHScroll, 1, 0);
  auto* pSpacer = new QFrame(m_pCentral);
  pSpacer->setObjectName(QStringLiteral("spacerFrame"));
  pSpacer->setFrameShape(QFrame::NoFrame);
  pSpacer->setAutoFillBackground(true);
  pGrid->addWidget(pSpacer, 1, 1);
  setCentralWidget(m_pCentral);

  ACTION_LinkWidgetActions(this);
  for (int i : {ACTION_ZOOM_IN, ACTION_ZOOM_OUT, ACTION_SHOW_ALL, ACTION_GOTO}) {
    addAction(m_apActions[i]);
  }
  setContextMenuPolicy(Qt::CustomContextMenu);

  m_pBar = new QToolBar(QStringLiteral("toolBar"), this);
  m_pBar->setObjectName(QStringLiteral("toolBar"));
  // With right-to-left layout the first action added stands rightmost. Zoom In is added first and
  // the slider is inserted before Zoom Out, which reads from left to right as Zoom Out, slider,
  // Zoom In. The slider inherits the direction, so its value 0 lies next to Zoom In.
  m_pBar->setLayoutDirection(Qt::RightToLeft);
  m_pBar->setMovable(false);
  m_pBar->setFloatable(false);
  m_pBar->setIconSize(QSize(16, 16));
  m_pBar->setAutoFillBackground(true);
  m_pBar->addAction(m_apActions[ACTION_ZOOM_IN]);
  m_pBar->addAction(m_apActions[ACTION_ZOOM_OUT]);
  auto* pGap = new QLabel(m_pBar);
  pGap->setFixedWidth(4);
  m_pBar->addWidget(pGap);
  m_pZoomSlider = new QSlider(Qt::Horizontal, m_pBar);
  m_pZoomSlider->setObjectName(QStringLiteral("zoomSlider"));
  m_pZoomSlider->setMinimumWidth(50);
  m_pZoomSlider->setMaximumWidth(175);
  m_pZoomSlider->setRange(0, INT_MAX);
  m_pZoomSlider->setValue(0);
  // A twentieth of the range: 2147483647 / 20 is 107374182 after truncation, so about twenty steps
  // lead from one end of the zoom to the other.
  m_pZoomSlider->setSingleStep(107374182);
  m_pZoomSlider->setPageStep(107374182);
  m_pBar->insertWidget(m_apActions[ACTION_ZOOM_OUT], m_pZoomSlider);
  for (QToolButton* pButton : m_pBar->findChildren<QToolButton*>()) {
    // Holding a zoom button down keeps zooming, at twice the default repeat rate.
    pButton->setAutoRepeat(true);
    pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    pButton->setFocusPolicy(Qt::TabFocus);
  }
  // Tab goes as the toolbar reads: Zoom Out, the slider, Zoom In.
  QWidget* pZoomOut = m_pBar->widgetForAction(m_apActions[ACTION_ZOOM_OUT]);
  QWidget* pZoomIn = m_pBar->widgetForAction(m_apActions[ACTION_ZOOM_IN]);
  if (pZoomOut && pZoomIn) {
    setTabOrder(pZoomOut, m_pZoomSlider);
    setTabOrder(m_pZoomSlider, pZoomIn);
  }
  addToolBar(Qt::TopToolBarArea, m_pBar);
  m_pToolBar = m_pBar;
  UpdateToolBarHeight();
  m_pBar->hide();
}

// ---------------------------------------------------------------------------
// State

bool CMemoryUsageWindow::IsEmpty() {
  // Walks the region kinds by number, so the kinds between REGION_SEGMENT and REGION_SYMBOL must
  // stay consecutive. One region of one kind is enough to count as not empty.
  for (int k = REGION_SEGMENT; k <= REGION_SYMBOL; ++k) {
    if (MEMMAP_GetRegionCount(k) > 0) {
      return false;
    }
  }
  return true;
}

void CMemoryUsageWindow::Clear() {
  MEMMAP_Reset();
  MEMUSAGE_ResetView();
  emit ContentChanged();
  SetWindowTitle(GetName());
  emit ContentChanged();
}

// Drops a drag in progress. With m_IsPressed false, further moves with the button still down are
// treated as hovering until the next press.
void CMemoryUsageWindow::CancelOperation() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  v.HasRubberBand = false;
  v.DragMode = 0;
  m_IsPressed = false;
  setFocus();
  Repaint();
}

// Rebuilds sections and symbols from the loaded program. Segments are not cleared here, so the
// ones set in the Edit Regions dialog are still present when the map is rebuilt. A window that is
// not open only notes the request, and showEvent makes up for it.
void CMemoryUsageWindow::Init() {
  if (!IsOpen()) {
    m_IsInitPending = true;
    return;
  }
  m_IsInitPending = false;
  // The selection is stored as indexes into the region lists, so it has to go before those lists
  // are cleared.
  UnselectAll();
  MEMMAP_Clear(REGION_SECTION);
  MEMMAP_Clear(REGION_SYMBOL);
  if (ELF_FILE* pFile = ELF_GetProgramFile()) {
    MEMMAP_BuildFromProgram(pFile);
  } else {
    MEMMAP_RebuildRegions();
  }
  // Started before Update, since showing or hiding a scroll bar there can resize the canvas area
  // while the new content settles.
  m_pInitTimer->start();
  SetWindowTitle(GetName());
  emit ContentChanged();
  Update();
}

void CMemoryUsageWindow::Repaint() {
  if (m_pCanvas->isVisible()) {
    m_pCanvas->update();
  } else {
    update();
  }
}

void CMemoryUsageWindow::_UpdateGeometry() {
  MEMUSAGE_UpdateGeometry(m_pCanvas->width(), m_pCanvas->height(), m_pHScroll->value(), m_pVScroll->value());
}

// Derives range, page and step of both bars from the current geometry. The horizontal bar counts
// pixels, while the vertical bar counts scene units, which are bytes of the layout. Code that sets
// either value has to use the matching unit.
void CMemoryUsageWindow::_UpdateScrollBars() {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // setRange can clamp the value and emit valueChanged, which would call Update again from inside
  // Update.
  const bool WereBlocked = m_pHScroll->blockSignals(true);
  m_pVScroll->blockSignals(true);
  if (v.XScale <= 0 || v.YScale <= 0) {
    m_pHScroll->setRange(0, 0);
    m_pVScroll->setRange(0, 0);
    m_pHScroll->hide();
    m_pVScroll->hide();
  } else {
    // Dividing by XScale turns scene units into pixels. With a scene 600 wide, 400 visible and
    // XScale 0.5, the range is 0 to 400, the page 800 and the single step 16.
    const double HMax = std::min<double>(INT_MAX, std::max(0.0, (v.SceneWidth - v.Visible.width()) / v.XScale));
    m_pHScroll->setRange(0, static_cast<int>(HMax));
    const int HPage = std::max(1, static_cast<int>(v.Visible.width() / v.XScale));
    m_pHScroll->setPageStep(HPage);
    m_pHScroll->setSingleStep(std::max(1, HPage / 50));
    m_pHScroll->setVisible(HMax > 0);
    // No division here: with a scene height of 10000 and 2000 visible, the range is 0 to 8001, the
    // page 2000 and the single step 40. The cap at INT_MAX keeps the conversion to int defined for
    // very tall maps.
    const double VMax = std::min<double>(INT_MAX, std::max(0.0, v.SceneHeight - v.Visible.height() + 1));
    m_pVScroll->setRange(0, static_cast<int>(VMax));
    const int VPage = std::max(1, static_cast<int>(std::lround(std::min<double>(INT_MAX, v.Visible.height()))));
    m_pVScroll->setPageStep(VPage);
    m_pVScroll->setSingleStep(std::max(1, VPage / 50));
    // YScale is the number of scene units per pixel, so the bar appears only when there is at
    // least one pixel's worth to scroll.
    m_pVScroll->setVisible(v.YScale <= m_pVScroll->maximum());
  }
  m_pHScroll->blockSignals(WereBlocked);
  m_pVScroll->blockSignals(WereBlocked);
}

// Brings the whole view in line with the slider and the scroll bars; methods that change either
// one end here. The order matters: scale, layout, geometry, bar ranges, then the label groups,
// which need the final geometry.
void CMemoryUsageWindow::Update() {
  // Stops recursion when a step below triggers a signal or resize event that leads back here.
  if (m_IsUpdating) {
    return;
  }
  m_IsUpdating = true;
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  v.YScale = MEMUSAGE_ScaleOfZoom(m_pZoomSlider->value());
  MEMUSAGE_RefreshLayout();
  _UpdateGeometry();
  _UpdateScrollBars();
  // The new ranges may have clamped the scroll values, so the geometry is computed a second time
  // with what the bars now hold.
  _UpdateGeometry();
  SetWindowTitle(MEMUSAGE_WindowTitle());
  MEMUSAGE_BuildAllLabelGroups();
  m_IsUpdating = false;
  Repaint();
}

void CMemoryUsageWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP) {
    MEMUSAGE_SetFont(Font);
    // Column widths depend on the text widths, so they are measured again before Update lays out
    // the view with the new font.
    MEMUSAGE_MeasureNaturalWidths();
    MEMUSAGE_ComputeColumnWidths();
    Update();
  }
  CWindow::SetFont(FontID, Font);
}

void CMemoryUsageWindow::SetPreference(int, I64) {}

// x is a value of the horizontal bar, y a vertical position in pixels that is converted to the
// bar's scene units. With y = 100 and YScale 16 the bar goes to 1600.
void CMemoryUsageWindow::ScrollTo(int x, int y) {
  if (m_pHScroll->value() != x) {
    m_pHScroll->setValue(x);
  }
  const int Y = static_cast<int>(y * MEMUSAGE_GetView().YScale);
  if (m_pVScroll->value() != Y) {
    m_pVScroll->setValue(Y);
  }
}

// Unlike the overload with two arguments, this one sets the zoom. A changed value runs
// OnZoomSliderValueChanged, which keeps the anchor in place.
void CMemoryUsageWindow::ScrollTo(int SliderPos) { m_pZoomSlider->setValue(SliderPos); }

// Scrolls so that a scene point lies at the centre of the view, or OffsetY pixels away from it. A
// negative SceneX leaves the horizontal position alone. The bars clamp to their current range, so
// after a zoom change Update must run first, or the target may be cut off at the old range.
void CMemoryUsageWindow::_CentreOn(double SceneX, double SceneY, double OffsetY) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (SceneX >= 0) {
    m_pHScroll->setValue(static_cast<int>(std::lround((SceneX - v.Visible.width() / 2) / v.XScale)));
  }
  const double Centre = SceneY + OffsetY * v.YScale;
  // The bar value is the lower edge of the view: a centre of 5000 with 2000 visible gives 4000.
  m_pVScroll->setValue(static_cast<int>(std::clamp(Centre - v.Visible.height() / 2, 0.0, double(INT_MAX))));
  _UpdateGeometry();
}

// Sets the zoom without running OnZoomSliderValueChanged, which would scroll to its own anchor.
// Callers therefore have to call Update themselves.
void CMemoryUsageWindow::_SetZoomForScale(double BytesPerPixel) {
  const bool WereBlocked = m_pZoomSlider->blockSignals(true);
  m_pZoomSlider->setValue(MEMUSAGE_ZoomOfScale(BytesPerPixel));
  m_pZoomSlider->blockSignals(WereBlocked);
  // The slider holds whole numbers, so the scale is read back from it and may differ slightly from
  // the requested one.
  MEMUSAGE_GetView().YScale = MEMUSAGE_ScaleOfZoom(m_pZoomSlider->value());
}

// For REGION_ANY the kinds are tried in the order symbol, section, segment. A region that contains
// Addr wins at once, otherwise the first one found that starts at or below Addr is used. For
// 0x1050, a symbol at 0x1000 of size 0x20 is only the fallback, and a section at 0x1000 of size
// 0x400 replaces it.
void CMemoryUsageWindow::SelectRegion(int Type, U64 Addr) {
  const QList<int> Kinds = Type == REGION_ANY ? QList<int>{REGION_SYMBOL, REGION_SECTION, REGION_SEGMENT} : QList<int>{Type};
  int FoundKind = -1, FoundIndex = -1;
  for (int k : Kinds) {
    const int i = MEMMAP_FindRegion(k, REGION_ORDER_START, Addr);
    if (i < 0) {
      continue;
    }
    const MEMORY_REGION r = MEMMAP_RegionAt(k, i);
    // Ensures that the unsigned subtraction below can't wrap. Comparing the offset with the size
    // also avoids an overflow in Start + Size.
    if (Addr < r.Start) {
      continue;
    }
    if (FoundKind < 0 || Addr - r.Start < r.Size) {
      FoundKind = k;
      FoundIndex = i;
      if (Addr - r.Start < r.Size) {
        break;
      }
    }
  }
  if (FoundKind >= 0) {
    SelectItem(FoundKind, FoundIndex);
  }
}

// Zooms to a span of eight times Size with Addr in its middle, without selecting anything. Returns
// -1 when Addr lies outside the range of the summary, else 0.
int CMemoryUsageWindow::ShowRegion(U64 Addr, U64 Size) {
  const MEMMAP_SUMMARY& s = MEMMAP_GetSummary();
  if (Addr < s.LowestStart || Addr > s.HighestStart) {
    return -1;
  }
  // Addr - 4 * Size would wrap below zero here, so the span starts at 0 instead. For Addr 0x1000
  // and Size 0x100 the other branch applies and shows 0x800 bytes from 0xC00.
  if (Addr < 4 * Size) {
    ScaleToFit(0, Addr + 8 * Size);
  } else {
    ScaleToFit(Addr - 4 * Size, 8 * Size);
  }
  return 0;
}

// Translates a target address into a layout position using the regions of the first column, then
// zooms there. Does nothing when no region is found.
void CMemoryUsageWindow::ScaleToFit(U64 Addr, U64 Size) {
  const int Kind = MEMUSAGE_ColumnKind(0);
  const int i = MEMMAP_FindRegion(Kind, REGION_ORDER_START, Addr);
  if (i < 0) {
    return;
  }
  const MEMORY_REGION r = MEMMAP_RegionAt(Kind, i);
  U64 Pos = r.DisplayAddr;
  if (Addr >= r.Start) {
    // With a region at 0x20000000 of size 0x1000 and DisplayAddr 0x5000, address 0x20000100 maps
    // to 0x5100. An address past the end, such as 0x20003000, maps to the region's end at 0x6000.
    Pos = Addr - r.Start < r.Size ? r.DisplayAddr + (Addr - r.Start) : r.DisplayAddr + r.Size;
  }
  ScaleToFitFile(Pos, Size);
}

// FileOffset is a position in the layout, not a target address; ScaleToFit does that conversion.
void CMemoryUsageWindow::ScaleToFitFile(U64 FileOffset, U64 Size) {
  const double h = MEMUSAGE_GetView().Viewport.height();
  if (h <= 0) {
    return;
  }
  // The scale is bytes per pixel: 8192 bytes in a viewport 512 pixels high give 16.
  _SetZoomForScale(static_cast<double>(Size) / h);
  // The first Update gives the scroll bar the range of the new zoom, so that centring can reach
  // its target. The second one redraws from the new scroll position.
  Update();
  _CentreOn(-1, MEMUSAGE_SceneY(FileOffset + Size / 2 + 1));
  Update();
}

// Measures the fit twice, the second time after geometry and scroll position have followed the
// first result, so the final scale comes from the updated view. A viewport without height falls
// back to a scale of 1.
void CMemoryUsageWindow::ScaleToFitAllRegions() {
  auto FitScale = [] {
    const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
    return v.Viewport.height() > 0 ? v.SceneHeight / v.Viewport.height() : 1.0;
  };
  _UpdateGeometry();
  _SetZoomForScale(FitScale());
  _UpdateGeometry();
  ScrollTo(m_pHScroll->value(), static_cast<int>(m_pVScroll->value() / MEMUSAGE_GetView().YScale));
  _SetZoomForScale(FitScale());
  Update();
}

void CMemoryUsageWindow::UnselectAll() {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // A SelKind of -1 is what the other methods test for to see that nothing is selected.
  v.SelKind = v.SelFirst = v.SelLast = -1;
  v.SelClass = 0;
  v.HasSelCentre = false;
}

int CMemoryUsageWindow::GetSelectedKind() const { return MEMUSAGE_GetView().SelKind; }
int CMemoryUsageWindow::GetSelectedFirst() const { return MEMUSAGE_GetView().SelFirst; }
int CMemoryUsageWindow::GetSelectedLast() const { return MEMUSAGE_GetView().SelLast; }

// Selects a region, or the whole group when its label stands for several regions, and hands the
// result to the main window's commands. Index must be valid for Kind. The groups come from the
// last Update, so callers that change the view should update before selecting.
void CMemoryUsageWindow::SelectItem(int Kind, int Index) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const MEMORY_REGION r = MEMMAP_RegionAt(Kind, Index);
  const int g = MEMUSAGE_GroupAt(Kind, r.DisplayAddr, r.Size);
  v.SelKind = Kind;
  if (g >= 0 && v.Groups[Kind][static_cast<size_t>(g)].First != v.Groups[Kind][static_cast<size_t>(g)].Last) {
    const MEMUSAGE_GROUP& Group = v.Groups[Kind][static_cast<size_t>(g)];
    v.SelFirst = Group.First;
    v.SelLast = Group.Last;
    v.SelClass = Group.Class;
  } else {
    v.SelFirst = v.SelLast = Index;
    v.SelClass = MEMUSAGE_LabelClass(r);
  }
  // Needs the selection fields set above. Zooming and the arrow keys use the resulting centre as
  // their anchor.
  MEMUSAGE_UpdateSelectionCentre();
  const MEMORY_REGION First = MEMMAP_RegionAt(Kind, v.SelFirst);
  emit InstSelected(First.Start);
  ACTION_SetArgValues(kCmdShowData, HexText(First.Start), HexText(r.Size));
  ACTION_SetArgValues(kCmdShowDisassembly, HexText(First.Start));
  // Symbols are looked up only while a program is loaded. Without a match the source command gets
  // an empty argument, which replaces the one from the previous selection.
  const ELF_SYM_LIST Syms = ELF_GetProgramFile() ? ELFWRAP_GetSymsAtAddr(First.Start, true, true, true) : ELF_SYM_LIST();
  ACTION_SetArgValues(kCmdShowSource, Syms.isEmpty() ? QString() : ELFWRAP_GetSymName(Syms.first(), 2));
  Repaint();
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("No data"); }

QPoint CMemoryUsageWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  // A menu opened from the keyboard has no useful mouse position, so it goes to the centre of the
  // visible part of the selection. If none of it is visible, the event's own position is used.
  if (pEvent->reason() != QContextMenuEvent::Mouse) {
    const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
    const QRectF Sel = v.Forward.mapRect(MEMUSAGE_SelectionRect()).intersected(v.Viewport);
    if (!Sel.isEmpty()) {
      return m_pCanvas->mapTo(this, Sel.center().toPoint());
    }
  }
  return mapFromGlobal(pEvent->globalPos());
}

// Reports whether Escape has something to end here: a rubber band with some extent, or the focus
// on a button, slider or scroll bar. The band is not normalized, so its width and height may be
// negative.
bool CMemoryUsageWindow::IsEscapeKeyOpActive() {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QRectF Band(v.RubberStart, v.RubberEnd);
  if (v.HasRubberBand && (std::fabs(Band.width()) > 1e-12 || std::fabs(Band.height()) > 1e-12)) {
    return true;
  }
  QWidget* pFocus = QApplication::focusWidget();
  return qobject_cast<QToolButton*>(pFocus) || qobject_cast<QAbstractSlider*>(pFocus) ||
         qobject_cast<QPushButton*>(pFocus);
}

void CMemoryUsageWindow::ShowContextMenu(QPoint Pos) {
  if (m_pCanvas->contentsRect().contains(m_pCanvas->mapFrom(this, Pos))) {
    OnContextMenuRequested(Pos);
  }
}

void CMemoryUsageWindow::UpdateActionStates() {
  for (int Id = kFirstOwnCommand; Id <= kLastOwnCommand; ++Id) {
    ACTION_SetEnabled(Id, true);
  }
  for (QAction* p : m_apActions) {
    p->setVisible(true);
  }
}

void CMemoryUsageWindow::OnContextMenuRequested(QPoint Pos) {
  if (IsEmpty()) {
    return;
  }
  CPopupMenu Menu(this);
  // The right button press has already selected the item under the mouse, so these commands carry
  // its arguments by the time the menu opens. Commands that are not registered are left out.
  for (int Id : {kCmdShowSource, kCmdShowDisassembly, kCmdShowData}) {
    if (QAction* p = ACTION_GetQAction(Id)) {
      Menu.addAction(p);
    }
  }
  Menu.addSeparator();
  Menu.addAction(m_apActions[ACTION_ZOOM_IN]);
  Menu.addAction(m_apActions[ACTION_ZOOM_OUT]);
  Menu.addAction(m_apActions[ACTION_SHOW_ALL]);
  Menu.addSeparator();
  Menu.addAction(m_apActions[ACTION_GOTO]);
  Menu.addAction(m_apActions[ACTION_EDIT_SEGMENTS]);
  Menu.addSeparator();
  if (QAction* p = findChild<QAction*>(QStringLiteral("actionWinShowToolbar"))) {
    Menu.addAction(p);
  }
  s_IsContextMenuOpen = true;
  MENU_Exec(&Menu, mapToGlobal(Pos));
  s_IsContextMenuOpen = false;
}

// ---------------------------------------------------------------------------
// Life cycle

void CMemoryUsageWindow::OnOpened() { Init(); }

void CMemoryUsageWindow::showEvent(QShowEvent* pEvent) {
  CWindow::showEvent(pEvent);
  // Covers both a window that was never filled and an Init that was put off because the window was
  // not open.
  if (IsEmpty() || m_IsInitPending) {
    Init();
  }
}

void CMemoryUsageWindow::OnVisibilityChanged(bool Visible) {
  // Only the first showing fits the map, so hiding and showing the window later keeps the user's
  // zoom. The second fit starts from the scroll bars and geometry that the first one left behind.
  if (Visible && !m_IsFittedOnce) {
    m_IsFittedOnce = true;
    ScaleToFitAllRegions();
    ScaleToFitAllRegions();
  }
  CWindow::OnVisibilityChanged(Visible);
}

void CMemoryUsageWindow::resizeEvent(QResizeEvent* pEvent) {
  CWindow::resizeEvent(pEvent);
  OnSizeChanged(width(), height());
}

// Keeps the zoom on a resize unless the map would no longer fill the view. With a scene height of
// 8000 and a viewport grown from 400 to 500 pixels, the fitting scale drops from 20 to 16; a
// YScale of 20 is then too coarse and the map is fitted again.
void CMemoryUsageWindow::OnSizeChanged(int, int) {
  _HideTooltip(1000);
  _UpdateGeometry();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const double Fit = v.Viewport.height() > 0 ? v.SceneHeight / v.Viewport.height() : 1.0;
  if (m_pInitTimer->isActive() || v.YScale > Fit) {
    ScaleToFitAllRegions();
  } else {
    Update();
  }
}

void CMemoryUsageWindow::OnFocusChanged(bool HasFocus) {
  m_HasFocus = HasFocus;
  if (CDockWindow* pDock = GetDock()) {
    pDock->SetTitleBarHighlight(HasFocus);
  }
  Repaint();
}

// ---------------------------------------------------------------------------
// Zoom and scroll

void CMemoryUsageWindow::OnScrollBarValueChanged() { Update(); }

void CMemoryUsageWindow::OnScrollBarActionTriggered(int Action) {
  auto* pBar = qobject_cast<QScrollBar*>(sender());
  if (!pBar) {
    return;
  }
  // The vertical bar counts upwards from the bottom: its forward steps move down the map.
  const int Sign = pBar == m_pVScroll ? -1 : 1;
  // When this signal arrives Qt has already moved the slider position, but value() still holds the
  // old one. The new position is computed from that and overrides Qt's. On the vertical bar at
  // 5000 with a step of 40, a forward step gives 4960.
  int Value = pBar->value();
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: Value += Sign * pBar->singleStep(); break;
    case QAbstractSlider::SliderSingleStepSub: Value -= Sign * pBar->singleStep(); break;
    case QAbstractSlider::SliderPageStepAdd: Value += Sign * pBar->pageStep(); break;
    case QAbstractSlider::SliderPageStepSub: Value -= Sign * pBar->pageStep(); break;
    case QAbstractSlider::SliderToMinimum: Value = pBar->maximum(); break;
    case QAbstractSlider::SliderToMaximum: Value = pBar->minimum(); break;
    // Dragging the handle ends up here and keeps the position that Qt has set.
    default: return;
  }
  pBar->setSliderPosition(std::clamp(Value, pBar->minimum(), pBar->maximum()));
}

// Runs synchronously inside setValue on the slider, which is why callers set m_KeepMousePoint just
// around that call.
void CMemoryUsageWindow::OnZoomSliderValueChanged(int) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (m_KeepMousePoint) {
    // m_MouseLayoutPos was recorded by _TrackMouse before the zoom changed. It is put back at the
    // same pixel offset from the centre, so the byte under the mouse stays there.
    Update();
    _CentreOn(-1, MEMUSAGE_SceneY(m_MouseLayoutPos), m_MouseOffsetY);
    Update();
    return;
  }
  // The anchor: the selection's centre, else the view's centre, kept at the centre.
  const double AnchorX = v.Visible.center().x();
  // Taken before Update as a layout position, because scene coordinates may no longer mean the
  // same place once the layout has been refreshed for the new scale.
  const U64 AnchorPos = MEMUSAGE_LayoutPosAt(v.HasSelCentre ? v.SelCentreScene.y() : v.Visible.center().y());
  Update();
  _CentreOn(AnchorX, MEMUSAGE_SceneY(AnchorPos));
  Update();
}

void CMemoryUsageWindow::OnActionZoomInTriggered() {
  // A larger slider value means more bytes per pixel, so zooming in lowers it. Values below 0 are
  // clamped by the slider.
  m_pZoomSlider->setValue(m_pZoomSlider->value() - m_pZoomSlider->singleStep());
}

void CMemoryUsageWindow::OnActionZoomOutTriggered() {
  m_pZoomSlider->setValue(m_pZoomSlider->value() + m_pZoomSlider->singleStep());
}

void CMemoryUsageWindow::OnActionShowAllTriggered() {
  ScaleToFitAllRegions();
  ScaleToFitAllRegions();
}

// Records the layout position under the mouse and its distance in pixels from the viewport's
// centre. It has to run while Inverse still matches the picture on screen, that is before a zoom
// change.
void CMemoryUsageWindow::_TrackMouse(const QPoint& CanvasPos) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  m_LastMousePos = CanvasPos;
  const QPointF Scene = v.Inverse.map(QPointF(CanvasPos));
  m_MouseLayoutPos = MEMUSAGE_LayoutPosAt(Scene.y());
  m_MouseOffsetY = CanvasPos.y() - v.Viewport.center().y();
}

void CMemoryUsageWindow::OnPinchGestureEvent(QPinchGesture* pGesture) {
  if (pGesture->state() == Qt::GestureStarted) {
    m_PinchStartValue = m_pZoomSlider->value();
  }
  const QPoint Centre = m_pCanvas->mapFromGlobal(pGesture->centerPoint().toPoint());
  _TrackMouse(Centre);
  // Computed from the value at the start of the gesture, so rounding doesn't add up over its
  // events. A total factor of 1 changes nothing, 2 zooms in by a fifth of the range, about four
  // button steps, and 0.5 zooms out by a tenth.
  const double Value = m_PinchStartValue - (m_pZoomSlider->maximum() / 5.0) * (pGesture->totalScaleFactor() - 1);
  m_KeepMousePoint = true;
  m_pZoomSlider->setValue(static_cast<int>(std::clamp(Value, 0.0, double(INT_MAX))));
  m_KeepMousePoint = false;
  _HideTooltip(500);
}

// ---------------------------------------------------------------------------
// Go To and Edit Regions

void CMemoryUsageWindow::OnActionGotoDialogTriggered() {
  CInputDialog Dialog(this);
  // Turns the menu text "&Go To..." into the title "Go To".
  Dialog.SetTitle(m_apActions[ACTION_GOTO]->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")));
  Dialog.setWindowIcon(m_apActions[ACTION_GOTO]->icon());
  Dialog.groupBox->setTitle(QStringLiteral("Memory Map Location:"));
  Dialog.lineEdit->setText(m_sLastGotoInput);
  Dialog.textEdit->setPlainText(
      QStringLiteral("Address:        \t\t e.g.  0x20000000\nAddress Range:  \t e.g.  0x20000000,1024\n"
                     "Symbol:         \t\t e.g.  main\nExpression:     \t\t e.g.  (MyStruct*)0x20000000"));
  Dialog.textEdit->setReadOnly(true);
  Dialog.groupBox->show();
  Dialog.frameTextEdit->show();
  const QString sText = Dialog.GetText();
  // The input is kept before it is performed, so the next dialog offers it again; the destructor
  // saves it for the next session.
  m_sLastGotoInput = sText;
  if (!sText.isEmpty()) {
    ACTION_Perform(kCmdShowMemoryMap, sText);
  }
}

void CMemoryUsageWindow::OnActionEditSegmentsTriggered() {
  CMemMapConfigDialog Dialog(this);
  if (qobject_cast<QMainWindow*>(Dialog.parentWidget())) {
    Dialog.AddMemoryMapRegions();
  } else {
    Dialog.AddAutoRegions();
    Dialog.AddElfRegions();
  }
  if (Dialog.exec() != QDialog::Accepted) {
    return;
  }
  // Comes only after the dialog was accepted, so cancelling leaves the current segments untouched.
  MEMMAP_Clear(REGION_SEGMENT);
  const QList<MEM_REGION> Regions = Dialog.GetRegions();
  const QStringList Names = Dialog.GetRegionNames();
  for (int i = 0; i < Regions.size(); ++i) {
    MEMORY_REGION r{};
    r.Start = Regions[i].Start;
    r.Size = Regions[i].Size;
    r.DisplayAddr = r.Start;
    r.Kind = REGION_SEGMENT;
    // The byte array must live until MEMMAP_AddRegion returns, since that call gets a pointer into
    // it. A region without an entry in the list gets an empty name.
    const QByteArray Name = Names.value(i).toUtf8();
    if (MEMMAP_AddRegion(&r, Name.constData()) == 0) {
      MEMMAP_RebuildRegions();
    }
  }
  if (Dialog.GetClosingButton() == QDialogButtonBox::Save) {
    Dialog.SaveToProject();
  }
  // Sections and symbols have to be built again on top of the new segments, and the old selection
  // indexes dropped.
  Init();
}

// ---------------------------------------------------------------------------
// Painting and tooltips

// The line at the mouse that shows where Ctrl and the wheel zoom: while Ctrl is held over
// the window that has the focus, and no context menu or drag is under way.
bool CMemoryUsageWindow::IsZoomLineShown() const {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QWidget* pFocus = QApplication::focusWidget();
  return !s_IsContextMenuOpen && v.DragMode == 0 && !v.HasRubberBand &&
         (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && underMouse() && pFocus != nullptr &&
         (pFocus == this || isAncestorOf(pFocus));
}

void CMemoryUsageWindow::PaintCanvas() {
  // Decided anew for each paint, so the event filter only needs to request a repaint when Ctrl
  // goes up or down.
  MEMUSAGE_GetView().ShowZoomLine = IsZoomLineShown();
  QPainter p(m_pCanvas);
  MEMUSAGE_Paint(p, m_pCanvas->palette(), m_HasFocus || m_pCanvas->hasFocus());
}

// Fills in what to show for a canvas position and returns false when there is nothing. A group of
// several regions yields name and value lines, a single region only a title with both lists empty.
bool CMemoryUsageWindow::GetTooltipAt(const QPoint& CanvasPos, QString* psTitle, QStringList* pNames,
                                      QStringList* pValues) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QPointF Scene = v.Inverse.map(QPointF(CanvasPos));
  const int Column = MEMUSAGE_ColumnAt(Scene.x());
  if (Column < 0) {
    return false;
  }
  const int Kind = MEMUSAGE_ColumnKind(Column);
  const U64 Pos = MEMUSAGE_LayoutPosAt(Scene.y());
  const int g = MEMUSAGE_GroupAt(Kind, Pos, 1);
  pNames->clear();
  pValues->clear();
  if (g >= 0 && v.Groups[Kind][static_cast<size_t>(g)].First != v.Groups[Kind][static_cast<size_t>(g)].Last) {
    MEMUSAGE_GroupTooltip(Kind, v.Groups[Kind][static_cast<size_t>(g)], psTitle, pNames, pValues);
    return true;
  }
  bool IsInside = false;
  const int i = MEMUSAGE_ItemAt(Kind, Scene, &IsInside);
  // The lookup can return an item that the point is not inside. A tooltip needs a real hit,
  // whereas the arrow keys accept such an item.
  if (i < 0 || !IsInside) {
    return false;
  }
  *psTitle = MEMUSAGE_ItemTooltip(MEMMAP_RegionAt(Kind, i));
  return true;
}

void CMemoryUsageWindow::_HideTooltip(int KeepAwayMs) {
  CToolTip* pTip = CToolTip::GetInstance();
  if (!pTip->isVisible()) {
    pTip->Clear();
    pTip->Dismiss();
  }
  // Starts a quiet period that OnTooltipDelayTimeout checks before it shows anything. A KeepAwayMs
  // of 0 permits the next tooltip at once.
  m_NoTooltipBefore = NowMs() + KeepAwayMs;
  pTip->NotBefore = m_NoTooltipBefore;
}

void CMemoryUsageWindow::OnTooltipDelayTimeout() {
  CToolTip* pTip = CToolTip::GetInstance();
  const QPoint Pos = m_LastMousePos;
  // The mouse may have moved off, or a menu may have opened, since the timer was started, so the
  // conditions are checked when it fires.
  const bool IsAllowed = m_pCanvas->rect().contains(Pos) && !s_IsContextMenuOpen &&
                         SYSVAR_GetValue(&SysVarTable[PREF_SHOW_TOOLTIPS]) != 0 && NowMs() >= m_NoTooltipBefore &&
                         (m_HasFocus || m_pCanvas->hasFocus() || hasFocus());
  if (!IsAllowed || QApplication::mouseButtons() != Qt::NoButton) {
    pTip->Dismiss();
    return;
  }
  QString sTitle;
  QStringList Names, Values;
  if (!GetTooltipAt(Pos, &sTitle, &Names, &Values)) {
    pTip->Dismiss();
    return;
  }
  pTip->Clear();
  pTip->Title = sTitle;
  pTip->SetLines(Names, Values);
  pTip->ShowAt(m_pCanvas->mapToGlobal(Pos), 0);
}

// ---------------------------------------------------------------------------
// Mouse and keys

bool CMemoryUsageWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pCanvas || pWatched == m_pHScroll) {
    if (pWatched == m_pCanvas && pEvent->type() == QEvent::KeyPress) {
      if (static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Control) {
        Repaint();  // the zoom line
      }
      // Returning true consumes the key. Other keys go on to normal handling.
      if (_HandleKey(static_cast<QKeyEvent*>(pEvent))) {
        return true;
      }
    } else if (pWatched == m_pCanvas && pEvent->type() == QEvent::KeyRelease) {
      if (static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Control) {
        Repaint();
      }
    } else if (pWatched == m_pCanvas && pEvent->type() == QEvent::Leave) {
      Repaint();
    } else if (pWatched == m_pCanvas && pEvent->type() == QEvent::Resize) {
      // The canvas changes with the scroll bars too: only the geometry follows.
      Update();
    } else if (pWatched == m_pCanvas && pEvent->type() == QEvent::Gesture) {
      OnGestureEvent(static_cast<QGestureEvent*>(pEvent));
      return true;
    } else if (_HandleMouse(pEvent)) {
      return true;
    }
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

// Serves keys that reach the window itself, for instance when the focus is not on the canvas.
void CMemoryUsageWindow::keyPressEvent(QKeyEvent* pEvent) {
  if (!_HandleKey(pEvent)) {
    CWindow::keyPressEvent(pEvent);
  }
}

void CMemoryUsageWindow::_ZoomToSelection() {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (v.SelKind < 0) {
    return;
  }
  const MEMORY_REGION First = MEMMAP_RegionAt(v.SelKind, v.SelFirst);
  const MEMORY_REGION Last = MEMMAP_RegionAt(v.SelKind, v.SelLast);
  // Spans from the start of the first region to the end of the last. With a first region at 0x1000
  // and a last one at 0x1800 of size 0x200, that is 0xA00 bytes.
  ScaleToFitFile(First.DisplayAddr, Last.DisplayAddr + Last.Size - First.DisplayAddr);
}

void CMemoryUsageWindow::_ClickSelect(const QPoint& CanvasPos) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  const QPointF Scene = v.Inverse.map(QPointF(CanvasPos));
  const int Column = MEMUSAGE_ColumnAt(Scene.x());
  if (Column < 0) {
    return;
  }
  const int Kind = MEMUSAGE_ColumnKind(Column);
  bool IsInside = false;
  int i = MEMUSAGE_ItemAt(Kind, Scene, &IsInside);
  if (i < 0 || !IsInside) {
    // Between items the click still counts if a label group covers this height. Its first region
    // is enough, because SelectItem widens the selection to the group. A click that hits neither
    // keeps the old selection.
    const int g = MEMUSAGE_GroupAt(Kind, MEMUSAGE_LayoutPosAt(Scene.y()), 1);
    if (g < 0) {
      return;
    }
    i = v.Groups[Kind][static_cast<size_t>(g)].First;
  }
  SelectItem(Kind, i);
}

// Returns true for events that are used up here, the wheel and the double click. Press, move and
// release return false, so Qt's normal handling follows.
bool CMemoryUsageWindow::_HandleMouse(QEvent* pEvent) {
  MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(pEvent);
      m_PressPos = e->position().toPoint();
      m_PressScrollX = m_pHScroll->value();
      // Kept in pixels, so that a drag can add the mouse distance to it before converting back to
      // scene units.
      m_PressScrollY = m_pVScroll->value() / v.YScale;
      m_IsPressed = true;
      _HideTooltip(0);
      UpdateActionStates();
      if (e->button() == Qt::RightButton) {
        // The right button selects on press, so that the context menu acts on the item under the
        // mouse.
        _ClickSelect(m_PressPos);
      } else {
        v.RubberStart = v.RubberEnd = v.Inverse.map(QPointF(m_PressPos));
        v.HasRubberBand = false;
        v.DragMode = 0;
      }
      m_pCanvas->setFocus();
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(pEvent);
      const QPoint Pos = e->position().toPoint();
      if (e->buttons() & Qt::LeftButton && m_IsPressed) {
        _HideTooltip(500);
        const QPoint d = Pos - m_PressPos;
        // The kind of drag is decided once, after more than 35 pixels of movement, and stays until
        // the release: 1 pans the view, 2 draws a rubber band.
        if (v.DragMode == 0 && d.manhattanLength() > 35) {
          // Steep drags pan. A distance of (10, 40) has an angle of about 76 degrees and pans,
          // while (30, 20) has about 34 and draws the band. The lower bound on the divisor covers
          // a straight vertical drag.
          const double Angle = std::atan(std::abs(d.y()) / std::max(1e-9, double(std::abs(d.x())))) * 180 / 3.14;
          v.DragMode = Angle > 70 ? 1 : 2;
        }
        if (v.DragMode == 1) {
          // The map follows the hand. The vertical sign is the opposite of the horizontal one
          // because that bar counts upwards: from a start of 100 pixels, 20 pixels down at YScale
          // 16 gives 1920.
          m_pHScroll->setValue(m_PressScrollX - d.x());
          m_pVScroll->setValue(static_cast<int>(std::clamp((m_PressScrollY + d.y()) * v.YScale, 0.0, double(INT_MAX))));
          m_pCanvas->setCursor(Qt::ClosedHandCursor);
        } else if (v.DragMode == 2) {
          v.RubberEnd = v.Inverse.map(QPointF(Pos));
          v.HasRubberBand = true;
          m_pCanvas->setCursor(Qt::ArrowCursor);
          Repaint();
        }
      } else {
        m_pCanvas->setCursor(Qt::ArrowCursor);
        const QPoint d = Pos - m_PressPos;
        // While a tooltip is visible the next one comes after 75 ms instead of 900. Each move
        // restarts the timer, so a tooltip needs the mouse to rest. Within 5 pixels of the last
        // press none is started.
        m_pTooltipTimer->setInterval(CToolTip::GetInstance()->isVisible() ? 75 : 900);
        if (std::max(std::abs(d.x()), std::abs(d.y())) > 5) {
          m_pTooltipTimer->start();
        } else {
          m_pTooltipTimer->stop();
        }
        v.ZoomLineY = Pos.y();
        Repaint();
      }
      _TrackMouse(Pos);
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(pEvent);
      const QPoint Pos = e->position().toPoint();
      const QRectF Band = QRectF(v.RubberStart, v.RubberEnd).normalized();
      if (v.HasRubberBand && v.DragMode == 2 && (Band.width() > 0 || Band.height() > 0)) {
        // Both ends belong to the band, hence the + 1 below: positions 0x100 to 0x1FF make 0x100
        // bytes.
        const U64 p0 = MEMUSAGE_LayoutPosAt(Band.top() + 0.5);
        const U64 p1 = MEMUSAGE_LayoutPosAt(Band.top() + Band.height() + 0.5);
        v.HasRubberBand = false;
        ScaleToFitFile(p0, p1 - p0 + 1);
      } else if (e->button() == Qt::LeftButton && (Pos - m_PressPos).manhattanLength() < 5 &&
                 (!m_LastClick.isValid() || m_LastClick.elapsed() > 200)) {
        // A release within 200 ms of the last one is the second half of a double click and must
        // not change the selection that the double click zooms to.
        _ClickSelect(Pos);
      }
      if (e->button() == Qt::LeftButton) {
        m_LastClick.start();
      }
      m_IsPressed = false;
      v.DragMode = 0;
      v.HasRubberBand = false;
      m_pCanvas->setCursor(Qt::ArrowCursor);
      Repaint();
      return false;
    }
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(pEvent);
      Repaint();
      // The first click of the pair has normally made the selection already, so only the zoom
      // remains.
      if (e->button() == Qt::LeftButton && v.SelKind >= 0) {
        _ZoomToSelection();
      }
      return true;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(pEvent);
      const QPoint Delta = e->angleDelta();
      if (Delta.y() != 0 && (e->modifiers() & Qt::ControlModifier)) {
        _TrackMouse(e->position().toPoint());
        m_KeepMousePoint = true;
        // One wheel notch is 120 units: turning it forward by one lowers the slider by a single
        // step and zooms in. Finer wheels give fractions of a step.
        const double Step = -Delta.y() / 120.0 * m_pZoomSlider->singleStep();
        m_pZoomSlider->setValue(static_cast<int>(std::clamp(m_pZoomSlider->value() + Step, 0.0, double(INT_MAX))));
        m_KeepMousePoint = false;
      } else if (Delta.y() != 0) {
        // Turning the wheel forward by one notch moves three single steps up the map, which on
        // this bar means a larger value.
        m_pVScroll->setValue(m_pVScroll->value() + Delta.y() / 120 * 3 * m_pVScroll->singleStep());
      } else if (Delta.x() != 0) {
        m_pHScroll->setValue(m_pHScroll->value() - Delta.x() / 120 * 3 * m_pHScroll->singleStep());
      }
      // The map has moved under a mouse that stayed still, so the position under it is recorded
      // again.
      _TrackMouse(e->position().toPoint());
      _HideTooltip(500);
      return true;
    }
    default: return false;
  }
}

int CMemoryUsageWindow::_CurrentKind() const {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  return v.SelKind >= 0 ? v.SelKind : MEMUSAGE_ColumnKind(0);
}

// Selects the lowest region of a kind, or the highest one at level 0. IsCentred is false when
// paging has reached the end of the map and the view should stay.
void CMemoryUsageWindow::_SelectTopLevel(int Kind, bool IsHighest, bool IsCentred) {
  const int n = MEMMAP_GetRegionCount(Kind);
  if (n == 0) {
    return;
  }
  int i = 0;
  if (IsHighest) {
    // Skips nested regions from the top down: with levels 0, 0, 1, 1 the search ends at index 1.
    // It stops at index 0 whatever that region's level.
    for (i = n - 1; i > 0 && MEMMAP_RegionAt(Kind, i).Level != 0; --i) {
    }
  }
  SelectItem(Kind, i);
  if (IsCentred) {
    const QRectF r = MEMUSAGE_ItemRect(MEMMAP_RegionAt(Kind, i));
    // Scene y grows upwards on screen, so bottom(), the larger y, is the edge at the high
    // addresses.
    _CentreOn(-1, IsHighest ? r.bottom() : r.top());
    Update();
  }
}

// Moves to the next level 0 region above or below. Without a selection, Up starts at the highest
// region and Down at the lowest.
void CMemoryUsageWindow::_SelectVertical(bool IsUp) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (v.SelKind < 0) {
    _SelectTopLevel(_CurrentKind(), IsUp, true);
    return;
  }
  const int Kind = v.SelKind;
  const int n = MEMMAP_GetRegionCount(Kind);
  int i = -1;
  if (IsUp) {
    // Starts beyond the selected group: with regions 3 to 5 selected, the search upwards begins at
    // 6.
    for (int j = v.SelLast + 1; j < n; ++j) {
      if (MEMMAP_RegionAt(Kind, j).Level == 0) {
        i = j;
        break;
      }
    }
  } else {
    for (int j = v.SelFirst - 1; j >= 0; --j) {
      if (MEMMAP_RegionAt(Kind, j).Level == 0) {
        i = j;
        break;
      }
    }
  }
  if (i < 0) {
    // There is no further region in this direction, so the view moves to the outer edge of the
    // current selection.
    const QRectF Sel = MEMUSAGE_SelectionRect();
    _CentreOn(-1, IsUp ? Sel.bottom() : Sel.top());
    Update();
    return;
  }
  SelectItem(Kind, i);
  const QRectF r = MEMUSAGE_ItemRect(MEMMAP_RegionAt(Kind, i));
  const double Edge = IsUp ? r.bottom() : r.top();
  const MEMUSAGE_VIEW& w = MEMUSAGE_GetView();
  if (Edge > w.Visible.bottom()) {
    // Scrolls only as far as needed. Going up to an edge at 5000 with 2000 visible sets 3002,
    // which leaves the edge just inside the top of the view.
    m_pVScroll->setValue(static_cast<int>(std::max(0.0, IsUp ? Edge + 2 - w.Visible.height() : Edge - 1)));
  } else if (Edge < w.Visible.top()) {
    m_pVScroll->setValue(static_cast<int>(std::max(0.0, IsUp ? Edge + 1 : Edge - 2)));
  }
  Update();
}

void CMemoryUsageWindow::_SelectHorizontal(bool IsRight) {
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  if (v.SelKind < 0 || !v.HasSelCentre) {
    return;
  }
  const int Column = MEMUSAGE_KindColumn(v.SelKind) + (IsRight ? 1 : -1);
  if (Column < 0 || Column >= v.NumColumns) {
    return;
  }
  const int Kind = MEMUSAGE_ColumnKind(Column);
  // Looks in the neighbouring column at the height of the selection's centre, one unit inside its
  // left edge. An item that doesn't contain the point is accepted too.
  const int i = MEMUSAGE_ItemAt(Kind, QPointF(MEMUSAGE_ColumnX(Column) + 1, v.SelCentreScene.y()));
  if (i < 0) {
    return;
  }
  const QRectF r = MEMUSAGE_ItemRect(MEMMAP_RegionAt(Kind, i));
  if (!r.intersects(v.Visible)) {
    _CentreOn(r.left(), r.center().y());
  } else if (r.left() < v.Visible.left() || r.right() > v.Visible.right()) {
    m_pHScroll->setValue(static_cast<int>((r.left() - v.Visible.width() / 2) / v.XScale));
  }
  // Update rebuilds the label groups that SelectItem looks up, so it comes first.
  Update();
  SelectItem(Kind, i);
}

void CMemoryUsageWindow::_Page(bool IsUp) {
  const int Kind = _CurrentKind();
  // Up is checked against the maximum because the bar counts upwards. With no room left to scroll,
  // the key selects the outermost region instead.
  if (IsUp ? m_pVScroll->value() >= m_pVScroll->maximum() : m_pVScroll->value() <= m_pVScroll->minimum()) {
    _SelectTopLevel(Kind, IsUp, false);
    return;
  }
  m_pVScroll->setValue(m_pVScroll->value() + (IsUp ? 1 : -1) * m_pVScroll->pageStep());
  Update();
  const MEMUSAGE_VIEW& v = MEMUSAGE_GetView();
  // This canvas point is mapped through the Inverse of the scrolled view, which finds the region
  // that now lies there.
  const QPointF Canvas = v.HasSelCentre ? v.SelCentreCanvas : v.Viewport.center();
  const int Column = MEMUSAGE_KindColumn(Kind);
  const QPointF Scene(MEMUSAGE_ColumnX(Column) + 1, v.Inverse.map(Canvas).y());
  int i = MEMUSAGE_ItemAt(Kind, Scene);
  if (i < 0) {
    return;
  }
  int Top = i;
  // Prefers the region that the lookup at level 0 returns; if it finds none, the item itself is
  // selected.
  if (MEMMAP_FindRegionsAtLevel(Kind, i, 0, 1, &Top) > 0) {
    i = Top;
  }
  MEMUSAGE_GetView().HasSelCentre = false;
  SelectItem(Kind, i);
}

// Returns true when the key is used, even if there was no selection to act on. With an empty map
// the keys are left to other handlers.
bool CMemoryUsageWindow::_HandleKey(QKeyEvent* pEvent) {
  _HideTooltip(1000);
  if (IsEmpty()) {
    return false;
  }
  switch (pEvent->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return: _ZoomToSelection(); return true;
    // High addresses are drawn at the top, so Home goes to the highest region and End to the
    // lowest.
    case Qt::Key_Home: _SelectTopLevel(_CurrentKind(), true, true); return true;
    case Qt::Key_End: _SelectTopLevel(_CurrentKind(), false, true); return true;
    case Qt::Key_Up: _SelectVertical(true); return true;
    case Qt::Key_Down: _SelectVertical(false); return true;
    case Qt::Key_Left: _SelectHorizontal(false); return true;
    case Qt::Key_Right: _SelectHorizontal(true); return true;
    case Qt::Key_PageUp: _Page(true); return true;
    case Qt::Key_PageDown: _Page(false); return true;
    default: return false;
  }
}

#include "moc_MemoryUsageWindow.cpp"
