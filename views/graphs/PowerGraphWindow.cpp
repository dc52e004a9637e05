/*
 * Shows the current drawn by the target as a table of samples and as a graph, with an optional
 * moving average and a panel that averages over a time span. A read timer asks the device for
 * samples; the answer stores them, starts the work timer and arms the next read. The work timer
 * plots what was stored since its last run, in batches counted by two progress counters, while the
 * table model reads the sample store directly. Clearing has to reset the store, the graph and both
 * counters together, and it drops answers to reads posted earlier. A change of the sampling rate
 * goes through a system variable, whose change notification restarts the sampling.
 */
#include "views/graphs/PowerGraphWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "base/Units.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/PowerStore.h"
#include "views/graphs/GraphWindowSupport.h"

namespace {

enum : int {
  kIdPowerGraphSetOffset = 315,
  kIdPowerGraphSetSync = 316,
  kMsgExportingPowerGraph = 152,
  // The most samples one call of PlotPendingSamples adds to a series; the rest waits for another
  // tick of the work timer, so that a long backlog does not hold up the user interface.
  kPlotBatch = 10000,
};

const char* const kAverageChoices[] = {"Off", "10 Samples", "100 Samples", "1000 Samples"};
// The position of a text is the data of its menu action and indexes the table in
// GetAverageTimeChoice, while the text itself is parsed when the action is triggered. Texts, table
// and the loop that builds the menu have to be changed together.
const char* const kTimeAverageChoices[] = {"Off",    "1 ms",   "2 ms",   "5 ms",   "10 ms", "20 ms",
                                           "50 ms",  "100 ms", "200 ms", "500 ms", "1 s"};

CPowerGraphWindow* g_pPowerGraphWindow = nullptr;
// Length of the moving average in samples, 0 for none. The model's column count depends on it, so
// it changes only inside a model reset.
int g_PowerSampleAverage = 0;
// Raw values in mA; 1,000,000: in uA, shown divided by 1,000.
constexpr int kDefaultValueScale = 1000;
int g_PowerValueScale = kDefaultValueScale;


CDevice* PowerDevice() { return CDevice::GetInstance(); }
bool PowerConnected() { return PowerDevice() && PowerDevice()->IsConnected(); }
bool PowerHalted() { return PowerDevice() && PowerDevice()->IsHaltedPublished(); }
U64 CurrentPC() { return PowerDevice() ? PowerDevice()->GetPC() : ~0ull; }

// The actions but the first (Uniform Sample Spacing, which shows its check box) keep
// their icons out of menus.
QAction* NewPowerAction(QWidget* pParent, const char* sName, const char* sText, const char* sTip, bool IsCheckable,
                        bool IsIconInMenu = false) {
  QAction* a = new QAction(QString::fromLatin1(sText), pParent);
  a->setObjectName(QLatin1String(sName));
  a->setToolTip(QString::fromLatin1(sTip));
  a->setCheckable(IsCheckable);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  if (!IsIconInMenu) a->setIconVisibleInMenu(false);
  return a;
}

// How long before the newest sample the row's sample came, in microseconds.
U64 TimeBeforeNewest(I64 Row) {
  const I64 Newest = POWERDATA_GetTime(POWERDATA_GetSampleCount() - 1);
  // The difference is held at 0 before it becomes unsigned; a negative one would turn into a huge
  // time.
  return static_cast<U64>(std::max<I64>(0, Newest - POWERDATA_GetTime(Row)));
}

}  // namespace

int POWER_GetSampleAverage() { return g_PowerSampleAverage; }
int POWER_GetValueScale() { return g_PowerValueScale; }
// At a scale of 1,000,000 a raw 12345 becomes 12.345 mA; at any other scale the raw value is taken
// as mA already.
double POWER_ScaleValue(double Raw) { return g_PowerValueScale == 1000000 ? Raw / 1000.0 : Raw; }

// ---------------------------------------------------------------------------
// Model

CPowerTraceDataModel::CPowerTraceDataModel(QObject* pParent) : QAbstractTableModel(pParent) {}

// Column 54 is a way to ask for a sample by time: Row then carries the time, of which 32 bits are
// kept in the index's internal id, and data() with role 54 turns it into a sample index. Every
// other column gives an ordinary table index.
QModelIndex CPowerTraceDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid()) return QModelIndex();
  if (Column == 54) return createIndex(0, 0, static_cast<quintptr>(static_cast<U32>(Row)));
  return QAbstractTableModel::index(Row, Column, Parent);
}

QModelIndex CPowerTraceDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

// Qt counts rows in int, so a larger sample count is cut to the greatest int.
int CPowerTraceDataModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(std::min<I64>(POWERDATA_GetSampleCount(), 0x7fffffff));
}

int CPowerTraceDataModel::columnCount(const QModelIndex&) const { return g_PowerSampleAverage <= 0 ? 3 : 4; }

Qt::ItemFlags CPowerTraceDataModel::flags(const QModelIndex&) const { return Qt::ItemIsEnabled; }

U64 CPowerTraceDataModel::GetRowAtTime(U64 Time) const { return POWERDATA_FindIndex(Time); }

void CPowerTraceDataModel::Reset() {
  beginResetModel();
  endResetModel();
}

QString CPowerTraceDataModel::RelativeTimeText(I64 Row) { return GRAPHWIN_FormatTimeBack(TimeBeforeNewest(Row)); }

QString CPowerTraceDataModel::RelativeTimeSecondsText(I64 Row) {
  return GRAPHWIN_FormatTimeBackSeconds(TimeBeforeNewest(Row));
}

// With n = 0 the text is the raw value, otherwise an average over n samples that
// POWERDATA_GetAverage works out for the row. QString::number writes a decimal point in any
// locale, which keeps exported values readable by other programs.
QString CPowerTraceDataModel::PowerValueText(I64 Row, int n, bool WithUnit) {
  const double v = n != 0 ? POWERDATA_GetAverage(Row, n) : static_cast<double>(POWERDATA_GetValue(Row));
  QString s = QString::number(POWER_ScaleValue(v), 'f', 3);
  if (WithUnit && !s.isEmpty()) s += QStringLiteral(" mA ");
  return s;
}

QVariant CPowerTraceDataModel::data(const QModelIndex& Index, int Role) const {
  // Answered before the validity check and the columns, since such an index carries a time and not
  // a cell.
  if (Role == 54) return static_cast<qulonglong>(POWERDATA_FindIndex(static_cast<U64>(Index.internalId())));
  if (!Index.isValid()) return QVariant();
  const I64 r = Index.row();
  const int c = Index.column();
  if (Role == Qt::DisplayRole) {
    switch (c) {
      case 0: return TEXT_FormatUInt64(static_cast<U64>(r), true);
      case 1: return RelativeTimeText(r);
      case 2: return PowerValueText(r, 0, true);
      case 3: return PowerValueText(r, g_PowerSampleAverage, true);
      default: return QVariant();
    }
  }
  // The same cells for an export: the time in seconds and the values without their unit, which the
  // header titles of this role carry as "[mA]" instead.
  if (Role == 55) {
    switch (c) {
      case 0: return QString::number(r);
      case 1: return RelativeTimeSecondsText(r);
      case 2: return PowerValueText(r, 0, false);
      case 3: return PowerValueText(r, g_PowerSampleAverage, false);
      default: return QVariant();
    }
  }
  if (Role == 33 && c == 1) {
    return static_cast<qlonglong>(POWERDATA_GetTime(POWERDATA_GetSampleCount() - 1) - POWERDATA_GetTime(r));
  }
  return QVariant();
}

QVariant CPowerTraceDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section > 3) return QVariant();
  static const char* const kTitles[] = {"Index", "Time", "Channel 0", "Channel 0 Average"};
  static const char* const kExport[] = {"Index", "Time", "Channel 0 [mA]", "Channel 0 Average [mA]"};
  switch (Role) {
    case Qt::DisplayRole: return QString::fromLatin1(kTitles[Section]);
    case 55: return QString::fromLatin1(kExport[Section]);
    // 129 is Qt::AlignLeft (1) together with Qt::AlignVCenter (128).
    case Qt::TextAlignmentRole: return 129;
    case Qt::SizeHintRole: {
      // Column widths in digits: the Time column asks for 17 times the width of a "0" in the item
      // name font.
      static const int kDigits[] = {12, 17, 18, 18};
      const int d = QFontMetrics(GUI_GetFont(FONT_ITEM_NAME)).horizontalAdvance(QLatin1Char('0'));
      return QSize(d * kDigits[Section], 0);
    }
    default: return QVariant();
  }
}

// ---------------------------------------------------------------------------
// Window

CPowerGraphWindow* CPowerGraphWindow::GetInstance(QWidget* pParent) {
  // The result of new is not stored here because the constructor registers the window itself.
  // pParent counts only for the call that creates the window.
  if (!g_pPowerGraphWindow) new CPowerGraphWindow(pParent);
  return g_pPowerGraphWindow;
}

CPowerGraphWindow* CPowerGraphWindow::FindInstance() { return g_pPowerGraphWindow; }

CPowerGraphWindow::CPowerGraphWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("PowerGraph"), Flags) {
  // Registered before the set-up, so that FindInstance already answers for callbacks such as the
  // graph's snap function.
  if (!g_pPowerGraphWindow) g_pPowerGraphWindow = this;
  setObjectName(QStringLiteral("PowerGraphWindow"));
  m_sDefaultDir =
      GetSettingValue({QStringLiteral("AppData"), objectName()}, QStringLiteral("DefaultDir"), QString()).toString();
  // The store outlives the window: it is initialised only when it has no record length yet, so a
  // window created again does not set it up a second time.
  if (POWERDATA_Store.Samples.RecordLength == 0) {
    POWERDATA_Init(SYSVAR_GetValue(&SysVarTable[PREF_MAX_POWER_SAMPLES]));
  }
  // Creates the timers, widgets and actions that the connections below refer to, so it has to come
  // first.
  SetupWindow();
  connect(m_pReadTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnReadTimerTimeout);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnWorkTimerTimeout);
  connect(m_pRepaintTimer, &QTimer::timeout, this, &CPowerGraphWindow::OnRepaintTimerTimeout);
  connect(m_pGraph, &CGraphWidget::SettingChanged, this, &CPowerGraphWindow::OnGraphWidgetSettingChanged);
  connect(m_pGraph, &CGraphWidget::CursorMoved, this, &CPowerGraphWindow::OnCursorMoved);
  connect(m_pGraph, &CGraphWidget::MouseMoved, this, &CPowerGraphWindow::OnGraphWidgetMouseMoved);
  connect(m_pTable, &CTableWidget::RowSelected, this, &CPowerGraphWindow::OnSampleListRowSelected);
  connect(m_pTabs, &QTabWidget::currentChanged, this, &CPowerGraphWindow::OnTabIndexChanged);
  connect(m_pActionUniform, &QAction::triggered, this, &CPowerGraphWindow::OnActionTSFromFreqTriggered);
  connect(m_pActionClearData, &QAction::triggered, this, &CPowerGraphWindow::OnActionClearDataTriggered);
  // The command actions are bracketed, so that the console echoes them and reports their errors.
  Connect(m_pActionSetOffset, SIGNAL(triggered()), this, SLOT(OnActionSetOffsetTriggered()));
  Connect(m_pActionSetSync, SIGNAL(triggered()), this, SLOT(OnActionSetSyncTriggered()));
  connect(m_pActionLegend, &QAction::triggered, this, &CPowerGraphWindow::OnActionShowLegendTriggered);
  // The filter sits on the application and sees the events of every widget; eventFilter picks out
  // those that concern this window. The destructor has to take it off again.
  qApp->installEventFilter(this);
  ClearData();
  for (WINDOW_FLAGS f : {WF_CONTENTS_MODIFIABLE, WF_CLEAR_WHEN_HIDDEN, WF_CLEAR_ON_DISCONNECT}) SetFlag(f, false);
  SetFlag(WF_TOOLBAR_SHOWN, true);
  m_pGraph->SetSamplingFrequency(10000);
  StopSampling();
  ClearData();
  StartSampling();
  // The menu was built with "Off" checked; UpdateTimeAverageMenu below moves the check mark to
  // "100 ms".
  m_TimeAverageMs = 100;
  OnGraphWidgetMouseMoved(QPoint());
  UpdateTimeAverageMenu();
}

// Stores the directory of the last successful export for the next window, or the home directory
// when there was none.
CPowerGraphWindow::~CPowerGraphWindow() {
  qApp->removeEventFilter(this);
  SetSettingValue({QStringLiteral("AppData"), objectName()}, QStringLiteral("DefaultDir"),
                  m_sDefaultDir.isEmpty() ? QDir::homePath() : m_sDefaultDir);
  if (g_pPowerGraphWindow == this) g_pPowerGraphWindow = nullptr;
}

void CPowerGraphWindow::SetupWindow() {
  QWidget* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  resize(544, 435);
  setWindowTitle(QStringLiteral("Power Graph"));
  QVBoxLayout* pLayout = new QVBoxLayout(pCentral);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  QFrame* pTabBar = GUI_NewPlainFrame(pCentral, "frameTabBar");
  m_pTabBarFrame = pTabBar;
  QHBoxLayout* pTabLayout = new QHBoxLayout(pTabBar);
  pTabLayout->setSpacing(0);
  pTabLayout->setContentsMargins(0, 0, 0, 0);
  m_pTabs = new QTabWidget(pTabBar);
  m_pTabs->setObjectName(QStringLiteral("tabWidget"));
  m_pTabs->setDocumentMode(true);
  m_pTabs->setTabShape(QTabWidget::Triangular);
  m_pTabs->setFocusPolicy(Qt::NoFocus);
  m_pTabs->setStyleSheet(QStringLiteral("QTabBar::tab {padding-top:2px; padding-bottom:3px; padding-left:12px; "
                                        "padding-right:12px;}\nQTabWidget::tab-bar{left:0px;top: 4px}\n"
                                        "QTabBar{qproperty-drawBase:0}"));
  // The tab pages stay empty: only the bar of the tab widget is used, and OnTabIndexChanged turns
  // m_pStack to the page of the same index. Tabs and stack pages therefore need the same order,
  // Samples at 0 and Graphs at 1.
  m_pTabs->addTab(new QWidget(m_pTabs), QStringLiteral("Samples"));
  m_pTabs->addTab(new QWidget(m_pTabs), QStringLiteral("Graphs"));
  pTabLayout->addWidget(m_pTabs);
  QFrame* pToolFrame = GUI_NewPlainFrame(pTabBar, "frameToolBar");
  m_pToolFrame = pToolFrame;
  QHBoxLayout* pToolLayout = new QHBoxLayout(pToolFrame);
  pToolLayout->setSpacing(0);
  pToolLayout->setContentsMargins(0, 0, 0, 0);
  pTabLayout->addWidget(pToolFrame, 1);
  pLayout->addWidget(pTabBar);
  m_pStack = new QStackedWidget(pCentral);
  m_pStack->setObjectName(QStringLiteral("stackedWidget"));
  m_pStack->setFocusPolicy(Qt::NoFocus);
  QWidget* pPageSamples = new QWidget(m_pStack);
  pPageSamples->setObjectName(QStringLiteral("pageSamples"));
  QHBoxLayout* pSamplesLayout = new QHBoxLayout(pPageSamples);
  pSamplesLayout->setContentsMargins(0, 0, 0, 0);
  m_pTable = new CTableWidget(pPageSamples);
  m_pTable->setObjectName(QStringLiteral("tableWidgetSamples"));
  m_pTable->setFocusPolicy(Qt::NoFocus);
  pSamplesLayout->addWidget(m_pTable);
  QWidget* pPageGraphs = new QWidget(m_pStack);
  pPageGraphs->setObjectName(QStringLiteral("pageGraphs"));
  QHBoxLayout* pGraphsLayout = new QHBoxLayout(pPageGraphs);
  pGraphsLayout->setContentsMargins(0, 0, 0, 0);
  m_pGraph = new CGraphWidget(pPageGraphs);
  m_pGraph->setObjectName(QStringLiteral("graphWidget"));
  m_pGraph->setFrameShape(QFrame::StyledPanel);
  pGraphsLayout->addWidget(m_pGraph);
  m_pStack->addWidget(pPageSamples);
  m_pStack->addWidget(pPageGraphs);
  pLayout->addWidget(m_pStack, 1);
  setCentralWidget(pCentral);
  setContextMenuPolicy(Qt::CustomContextMenu);

  m_pActionUniform = NewPowerAction(this, "actionPowerGraphUniformSampleSpacing", "&Uniform Sample Spacing",
                                    "Uniform Sample Spacing", true, true);
  m_pActionLegend = NewPowerAction(this, "actionPowerGraphShowLegend", "&Legend", "Show Legend", true);
  m_pActionLegend->setChecked(true);
  m_pActionSetOffset =
      NewPowerAction(this, "actionPowerGraphSetOffset", "&Set Offset To Timeline", "Set Offset To Timeline", false);
  m_pActionClearData = NewPowerAction(this, "actionPowerGraphClearData", "&Clear Data", "Clear Data", false);
  m_pActionSetSync = NewPowerAction(this, "actionPowerGraphSetSync", "&Set Synchronization",
                                    "Enable/Disable Timeline Synchronization", true);

  m_pWorkTimer = new CTimer(this);
  m_pWorkTimer->setInterval(1);
  m_pReadTimer = new CTimer(this);
  m_pReadTimer->setInterval(25);
  m_pRepaintTimer = new CTimer(this);
  m_pRepaintTimer->setInterval(50);
  // Single-shot, so that each handler decides whether to go on. The next read is armed when an
  // answer has been handled, not at a fixed rate, and a slow device does not pile up requests from
  // this timer.
  for (CTimer* t : {m_pWorkTimer, m_pReadTimer, m_pRepaintTimer}) t->setSingleShot(true);

  m_pMenuAverage = new QMenu(QStringLiteral("Show Average"), this);
  for (int i = 0; i < 4; ++i) {
    QAction* a = m_pMenuAverage->addAction(QString::fromLatin1(kAverageChoices[i]));
    a->setCheckable(true);
    // The index is what OnFilterActionTriggered maps to a sample count: 2 stands for 100 samples.
    a->setData(i);
    a->setChecked(i == 0);
  }
  m_pMenuTimeAverage = new QMenu(QStringLiteral("Show Time Average"), this);
  for (int i = 0; i < 11; ++i) {
    QAction* a = m_pMenuTimeAverage->addAction(QString::fromLatin1(kTimeAverageChoices[i]));
    a->setCheckable(true);
    a->setData(i);
    a->setChecked(i == 0);
  }
  MENU_SetCheckIcons(m_pMenuAverage);
  MENU_SetCheckIcons(m_pMenuTimeAverage);
  connect(m_pMenuAverage, &QMenu::triggered, this, &CPowerGraphWindow::OnFilterActionTriggered);
  connect(m_pMenuTimeAverage, &QMenu::triggered, this, &CPowerGraphWindow::OnTimeFilterActionTriggered);

  m_pBar = new QToolBar(pTabBar);
  m_pBar->setStyleSheet(QStringLiteral("QToolBar{border: 0px}"));
  m_pGraph->AddToolBarControls(m_pBar);
  pToolLayout->addWidget(m_pBar);
  // These calls need what was created above: the graph's menu takes the actions and both average
  // menus, and the average panel is a child of the graph's canvas.
  InitSampleTable();
  InitGraphWidget();
  InitAveragePanel();
  // With the context Qt::WidgetWithChildrenShortcut a shortcut works only within a widget that the
  // action was added to, so the window itself takes all of them.
  for (QAction* a : {m_pActionClearData, m_pActionSetOffset, m_pActionSetSync, m_pActionLegend, m_pActionUniform}) {
    addAction(a);
  }
  ACTION_LinkActions({m_pActionUniform, m_pActionLegend, m_pActionSetOffset, m_pActionClearData, m_pActionSetSync});
}

void CPowerGraphWindow::InitSampleTable() {
  m_pModel = new CPowerTraceDataModel(this);
  GRAPHWIN_SetupSampleTable(m_pTable, m_pModel, QStringLiteral("Power Graph"), kMsgExportingPowerGraph,
                            GetDefaultExportPath());
  // Focus given to the page is handed on to the table, which then gets the keys.
  m_pStack->widget(0)->setFocusProxy(m_pTable);
}

void CPowerGraphWindow::InitGraphWidget() {
  // The rates offered are the choices of the system variable, so that a rate picked in the graph
  // is one the variable accepts.
  const SYSVAR* pVar = &SysVarTable[VAR_POWER_SAMPLING_SPEED];
  QList<int> aValues;
  for (I64 v : SYSVAR_GetChoiceValues(pVar)) aValues << static_cast<int>(v);
  m_pGraph->SetSamplingFrequencies(SYSVAR_GetChoiceTexts(pVar), aValues);
  m_pGraph->SetValueDecimals(3);
  m_pGraph->SetPlotFont(GUI_GetFont(FONT_APP));
  // The window is looked up at each call instead of being captured, and a call without a window
  // snaps to 0. The second argument is ignored, so all series snap to the same sample times.
  m_pGraph->SetSnapFunction([](U64 Time, int) -> U64 {
    CPowerGraphWindow* w = CPowerGraphWindow::FindInstance();
    return w ? w->FindSamplePoint(Time) : 0;
  });
  m_pGraph->AddMenuAction(1, m_pActionClearData);
  m_pGraph->AddMenuAction(1, m_pActionSetOffset);
  m_pGraph->AddMenuAction(2, m_pMenuAverage->menuAction());
  m_pGraph->AddMenuAction(2, m_pMenuTimeAverage->menuAction());
  m_pGraph->AddMenuAction(3, m_pActionUniform);
  m_pGraph->AddMenuAction(3, m_pActionLegend);
  if (QAction* pShow = GetActionShowToolbar()) m_pGraph->AddMenuAction(3, pShow);
  m_pGraph->SetSamplingFrequency(10000);
}

// Runs at set-up and again after each change of the application font. The widgets are created the
// first time only; styles, fonts and size are redone each time. The panel ends up hidden, and
// OnGraphWidgetMouseMoved has to be called to show it again.
void CPowerGraphWindow::InitAveragePanel() {
  if (!m_pAveragePanel) {
    m_pAveragePanel = new CDockableWidget(m_pGraph->GetCanvas());
    m_pAveragePanel->setObjectName(QStringLiteral("frameAverage"));
    QVBoxLayout* pOuter = new QVBoxLayout(m_pAveragePanel);
    pOuter->setContentsMargins(0, 0, 0, 0);
    QFrame* pInner = new QFrame(m_pAveragePanel);
    pInner->setObjectName(QStringLiteral("frameAverageInner"));
    pInner->setFrameShape(QFrame::Box);
    pOuter->addWidget(pInner);
    QVBoxLayout* pLayout = new QVBoxLayout(pInner);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pLabelAverageTitle = new QLabel(QStringLiteral("   500 ms average   "), pInner);
    m_pLabelAverageTitle->setObjectName(QStringLiteral("labelAverageTitle"));
    m_pLabelAverageTitle->setAlignment(Qt::AlignCenter);
    m_pLabelAverageTitle->setMargin(1);
    pLayout->addWidget(m_pLabelAverageTitle);
    QFrame* pValue = new QFrame(pInner);
    pValue->setObjectName(QStringLiteral("frameAverageLabel"));
    QHBoxLayout* pValueLayout = new QHBoxLayout(pValue);
    pValueLayout->setContentsMargins(4, 2, 4, 2);
    m_pLabelAverage = new QLabel(QStringLiteral("0.000"), pValue);
    m_pLabelAverage->setObjectName(QStringLiteral("labelAveragePower"));
    m_pLabelUnit = new QLabel(QStringLiteral("mA"), pValue);
    m_pLabelUnit->setObjectName(QStringLiteral("labelUnit"));
    m_pLabelUnit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pValueLayout->addWidget(m_pLabelAverage);
    pValueLayout->addWidget(m_pLabelUnit);
    pLayout->addWidget(pValue);
    // The frame is drawn in grey.
    QPalette Frame = pInner->palette();
    Frame.setColor(QPalette::Active, QPalette::WindowText, QColor(158, 158, 158));
    Frame.setColor(QPalette::Inactive, QPalette::WindowText, QColor(158, 158, 158));
    Frame.setColor(QPalette::Disabled, QPalette::WindowText, QColor(106, 104, 100));
    pInner->setPalette(Frame);
    m_pAveragePanel->resize(100, 30);
    m_pAveragePanel->move(8, 8);
  }
  m_pAveragePanel->setStyleSheet(QStringLiteral("background:palette(base)"));
  m_pLabelAverageTitle->setStyleSheet(QStringLiteral("background:palette(button); color:palette(text)"));
  // Value and unit in the fixed-pitch font at twice its size.
  QFont Big = GUI_GetFont(FONT_APP_MONO);
  // A QFont has its size either in points or in pixels, and the getter of the other returns -1, so
  // the one in use is doubled.
  if (Big.pointSizeF() > 0) {
    Big.setPointSizeF(2 * Big.pointSizeF());
  } else if (Big.pixelSize() > 0) {
    Big.setPixelSize(2 * Big.pixelSize());
  }
  m_pLabelAverage->setFont(Big);
  m_pLabelUnit->setFont(Big);
  m_pAveragePanel->adjustSize();
  // The panel may have grown with the font and reach over the edge of the canvas, so it is moved
  // back from where the user left it.
  m_pAveragePanel->MoveInsideParent(m_pAveragePanel->pos());
  m_pAveragePanel->hide();
}

// The tab bar and the tool bar beside it follow the window font.
void CPowerGraphWindow::UpdateTabBarHeight() {
  GRAPHWIN_FitTabBar(m_pTabs, m_pToolFrame, font());
  m_pBar->setFixedHeight(QFontMetrics(font()).height() + 9);
}

// Index 7 gives 100 ms. Index 0 and anything outside the table give 0, which means no time
// average.
int CPowerGraphWindow::GetAverageTimeChoice(int Data) {
  static const int kMs[] = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  return Data >= 1 && Data <= 10 ? kMs[Data] : 0;
}

void CPowerGraphWindow::UpdateTimeAverageMenu() {
  // Compared by time and not by index: a time read from a session file that is not in the list,
  // such as 30 ms, leaves no entry checked.
  for (QAction* a : m_pMenuTimeAverage->actions()) a->setChecked(GetAverageTimeChoice(a->data().toInt()) == m_TimeAverageMs);
}

QString CPowerGraphWindow::GetDefaultExportPath() const {
  return GRAPHWIN_GetDefaultExportPath(QStringLiteral("Tavro_PowerGraph_"), m_sDefaultDir);
}

// The directory is remembered only after a successful export; it becomes the default of later
// windows through the settings written by the destructor.
bool CPowerGraphWindow::ExportCSV(QString& sPath, const QString& sCaption) {
  const bool Ok = m_pTable->Export(sPath, sCaption);
  if (Ok) m_sDefaultDir = QFileInfo(sPath).absolutePath();
  return Ok;
}

bool CPowerGraphWindow::HasData() { return m_pGraph && POWERDATA_GetSampleCount() != 0; }

QString CPowerGraphWindow::GetStatusText() {
  // Graph times are microseconds and the formatter takes nanoseconds, hence the factor 1000. The
  // count in the text is that of samples already plotted, which can lag behind the store while a
  // backlog is worked off.
  const I64 Ns = m_RawProgress ? POWERDATA_GetTime(POWERDATA_GetSampleCount() - 1) * 1000 : 0;
  return QStringLiteral("Power Graph: ") + TEXT_FormatUInt64(m_RawProgress, true) + QStringLiteral(" samples ") +
         TEXT_Parenthesize(TEXT_FormatTime(Ns, -1));
}

// The graph's snap function: the time of the sample found for TimeUS, or 0 when there is none.
// Negative sample times are raised to 0 because the result is unsigned.
U64 CPowerGraphWindow::FindSamplePoint(U64 TimeUS) {
  const U64 i = POWERDATA_FindIndex(TimeUS);
  return i == ~0ull ? 0 : static_cast<U64>(std::max<I64>(0, POWERDATA_GetTime(static_cast<I64>(i))));
}

// ---------------------------------------------------------------------------
// Sampling

// A GDB server measures no power: nothing is asked of it.
bool CPowerGraphWindow::CanSample() { return PowerConnected() && !PowerDevice()->IsGdbServerConnection(); }

// Only asks for the start. The device answers with OnDeviceStartPowerTraceDone, which takes over
// the actual rate and scale and begins reading. CanSample is tested first, as it also proves that
// there is a device to call.
void CPowerGraphWindow::StartSampling() {
  if (!CanSample() || !IsOpen() || !IsEnabled()) return;
  PowerDevice()->StartPowerTraceAsync(1, static_cast<U32>(std::max(1, m_pGraph->GetSamplingFrequency())));
}

// Does not ask whether the window is open, because OnClosed needs it as well.
void CPowerGraphWindow::StopSampling() {
  if (!CanSample()) return;
  DEVICE_JOB Job = DEVICE_MakeJob(JT_STOP_POWER_TRACE);
  PowerDevice()->PostJob(&Job);
}

// A timer that is already running is left alone: starting it again would put off the pending read
// by another 25 ms.
void CPowerGraphWindow::StartReading() {
  if (IsOpen() && IsEnabled() && PowerDevice() && PowerDevice()->IsPowerTraceActive() && !m_pReadTimer->isActive()) {
    m_pReadTimer->start();
  }
}

void CPowerGraphWindow::SetSamplingFreq(int FreqHz) {
  // Another rate chosen here reaches the sampling speed through Edit.SysVar, whose
  // change has restarted the sampling at it by the time the selection returns.
  const U64 Before = SYSVAR_GetValue(&SysVarTable[VAR_POWER_SAMPLING_SPEED]);
  m_pGraph->SetSamplingFrequency(FreqHz);
  if (SYSVAR_GetValue(&SysVarTable[VAR_POWER_SAMPLING_SPEED]) != Before) return;
  // The variable kept its value, so no change notification has restarted the sampling and it is
  // done here. The samples taken so far are dropped in either case.
  StopSampling();
  ClearData();
  StartSampling();
}

// Result is the sampling rate the device reports, which may differ from the one asked for; the
// graph then shows the reported one.
void CPowerGraphWindow::OnDeviceStartPowerTraceDone(U32, I32 Result, U32, U32) {
  ClearData();
  const int Hz = static_cast<int>(Result);
  if (Hz != m_pGraph->GetSamplingFrequency()) {
    m_pGraph->setUpdatesEnabled(false);
    m_pGraph->SetSamplingFrequency(Hz);
    m_pGraph->setUpdatesEnabled(true);
  }
  POWERDATA_Store.SampleFrequency = static_cast<U64>(std::max(Hz, 0));
  // Has to follow ClearData, which sets the scale as well and may fall back to the default.
  g_PowerValueScale = static_cast<int>(PowerDevice()->GetPowerTimeBase());
  // With the target halted nothing is read yet; OnDeviceResumeDone starts both timers when the
  // program runs.
  if (!PowerHalted()) {
    StartReading();
    if (IsOpen() && IsEnabled() && !m_pRepaintTimer->isActive()) m_pRepaintTimer->start();
  }
  m_pTable->SetFallbackHeight(m_pStack->widget(1)->contentsRect().height() - m_pTable->GetRowHeight() -
                              GUI_GetLineHeight(FONT_TABLE_HEADER) - 7);
}

void CPowerGraphWindow::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) { ClearData(); }

void CPowerGraphWindow::OnReadTimerTimeout() {
  if (PowerDevice()) PowerDevice()->ReadPowerTraceAsync();
}

// Sorts out answers that were under way when the data were cleared. With a first valid number of
// 42, the answer to read 41 is dropped and that to 42 is handled. A dropped answer does not reach
// OnDeviceReadPowerTraceDone, which would arm the next read, so StartReading does it.
void CPowerGraphWindow::OnJobEvent(DEVICE_JOB* pJob) {
  if (pJob->Type == JT_READ_POWER_TRACE && pJob->SeqNo < m_FirstCurrentReadSeqNo) {
    StartReading();  // its samples were taken before the data were cleared
    return;
  }
  CWindow::OnJobEvent(pJob);
}

void CPowerGraphWindow::OnDeviceReadPowerTraceDone(U32, I32 NumRead, U64* paSamples) {
  const U32 Count = NumRead > 0 ? static_cast<U32>(NumRead) : 0;
  // Reading does not end with the halt itself but with an empty answer after at least three empty
  // ones were counted, so samples that come late are still stored. The cursor is then sent past
  // the end, which selects the newest sample in the table. No timer is started, so reading rests
  // until StartReading is called again.
  if (Count == 0 && (!PowerConnected() || PowerHalted()) && m_EmptyReads >= 3) {
    m_pRepaintTimer->stop();
    SetCursorPosX(GRAPH_FLOAT_MAX, true, false);
    return;
  }
  if (!paSamples) return;
  if (Count == 0) {
    ++m_EmptyReads;
    m_pReadTimer->start();
    return;
  }
  // The program stands where a run to a symbol ended, and the window is set to clear its data at
  // some point. What was sampled on the way there is read from the device but not stored, so that
  // the graph begins empty at that place; reading goes on.
  if (m_pGraph->GetClearMode() != GRAPH_CLEAR_NEVER && PowerHalted() && CurrentPC() == m_RunToAddr) {
    m_pReadTimer->start();
    return;
  }
  POWERDATA_AddSamples(Count, paSamples, m_IsFirstReadAfterResume);
  // Cleared only once samples were stored, so that empty answers after a resume do not use up the
  // mark.
  m_IsFirstReadAfterResume = false;
  m_EmptyReads = 0;
  Update(CurrentPC(), CurrentPC() == ~0ull ? 1 : 0);
  m_pReadTimer->start();
}

// Both arguments are ignored. It redraws the visible page and starts the work timer, which plots
// the samples that are still pending.
void CPowerGraphWindow::Update(U64, U8) {
  Repaint();
  m_pWorkTimer->start();
}

// Series 0 holds the sample values and is created here when the graph has none. Series 1 holds the
// moving average and exists only while OnFilterActionTriggered has added it.
void CPowerGraphWindow::OnWorkTimerTimeout() {
  if (m_pGraph->GetGraphCount() == 0) {
    m_pGraph->AddGraph(m_pTable->GetColumnName(2) + QStringLiteral(" [mA]"), 0, 11, QStringLiteral("mA"));
  }
  if (m_pGraph->GetGraphCount() >= 1) PlotPendingSamples(false);
  if (m_pGraph->GetGraphCount() >= 2) PlotPendingSamples(true);
}

// Plots the samples from the progress counter up to, but not including, End. With 25,000 pending,
// three ticks plot 10,000, 10,000 and 5,000.
void CPowerGraphWindow::PlotPendingSamples(bool IsAverage) {
  U64& Progress = IsAverage ? m_AverageProgress : m_RawProgress;
  const U64 Start = Progress;
  const U64 Count = static_cast<U64>(POWERDATA_GetSampleCount());
  const U64 End = std::min<U64>(Start + kPlotBatch, Count);
  // The store can hold fewer samples than were plotted; the unsigned difference below would then
  // wrap.
  if (End < Start) return;
  if (IsAverage) {
    PlotAverageSamples(Start, End);
  } else {
    PlotRawSamples(Start, End);
  }
  Progress += End - Start;
  // A full batch means that more may be waiting. If nothing is left, the next tick gets an empty
  // range and the timer rests.
  if (End - Start >= kPlotBatch && !m_pWorkTimer->isActive()) m_pWorkTimer->start();
  if (!IsAverage && Start == 0 && End > 0) emit ContentChanged();  // the empty window's line goes
}

// n is the index after the last sample to plot, not a count.
void CPowerGraphWindow::PlotRawSamples(U64 a, U64 n) {
  GRAPH_SERIES* s = m_pGraph->GetGraph(0);
  for (U64 i = a; i < n; ++i) {
    const double v = POWER_ScaleValue(static_cast<double>(POWERDATA_GetValue(static_cast<I64>(i))));
    GRAPH_AddSample(s, static_cast<U64>(std::max<I64>(0, POWERDATA_GetTime(static_cast<I64>(i)))), v);
  }
  m_pGraph->RepaintIfNeeded();
  m_pTable->GetInnerTable()->viewport()->update();
}

// Keeps a running mean in m_MovingAverage from one batch to the next, so the samples have to come
// in order and without gaps; a new start needs m_AverageProgress at 0. As in PlotRawSamples, n is
// the end of the range.
void CPowerGraphWindow::PlotAverageSamples(U64 a, U64 n) {
  const int N = g_PowerSampleAverage;
  if (N == 0) return;
  GRAPH_SERIES* s = m_pGraph->GetGraph(1);
  for (U64 i = a; i < n; ++i) {
    const I64 k = static_cast<I64>(i);
    // Until N samples exist the mean is taken over those there are: with N = 10, sample 3 gets the
    // mean of 4 samples.
    if (i < static_cast<U64>(N)) {
      m_MovingAverage = POWERDATA_GetAverage(k, static_cast<int>(std::min<U64>(i + 1, static_cast<U64>(N))));
    } else {
      // Later the newest sample enters and the one N places back leaves: with N = 10, a 30 coming
      // in for a 20 raises the mean by 1. The mean stays in raw units and is scaled only when it
      // is plotted.
      m_MovingAverage += (static_cast<double>(POWERDATA_GetValue(k)) - static_cast<double>(POWERDATA_GetValue(k - N))) / N;
    }
    GRAPH_AddSample(s, static_cast<U64>(std::max<I64>(0, POWERDATA_GetTime(k))), POWER_ScaleValue(m_MovingAverage));
  }
  m_pGraph->RepaintIfNeeded();
  m_pTable->GetInnerTable()->viewport()->update();
}

void CPowerGraphWindow::OnRepaintTimerTimeout() {
  Repaint();
  // True on every sixth tick, when the counter has reached 5, so the status text and the average
  // panel are refreshed about every 300 ms while the page is redrawn at each tick.
  if (m_RepaintTicks++ == 5) {
    emit StatusTextChanged();
    OnGraphWidgetMouseMoved(QPoint());
    m_RepaintTicks = 0;
  }
  // Keeps itself going until OnClosed or the last empty read after a halt stops the timer.
  m_pRepaintTimer->start();
}

// Only the page on top of the stack is redrawn, as the other one cannot be seen.
void CPowerGraphWindow::Repaint() {
  if (m_pStack->currentIndex() == 0) {
    m_pTable->GetInnerTable()->viewport()->update();
  } else {
    m_pGraph->RepaintIfNeeded();
  }
}

void CPowerGraphWindow::OnFilterActionTriggered(QAction* pAction) {
  static const int kN[] = {0, 10, 100, 1000};
  const int d = pAction->data().toInt();
  const int N = d >= 1 && d <= 3 ? kN[d] : 0;
  // An existing average series is removed first, since its points belong to another length. With
  // the progress counter at 0 the new series is then computed from the first sample on.
  if (m_pGraph->GetGraphCount() == 2) m_pGraph->RemoveGraph(1);
  if (N > 0 && m_pGraph->GetGraphCount() == 1) {
    m_pGraph->AddGraph(QStringLiteral("Channel 0 Average [mA]"), 0, 11, QStringLiteral("mA"));
  }
  m_AverageProgress = 0;
  // The average column comes or goes with this value, so views have to be told before and after it
  // changes.
  m_pModel->BeginReset();
  g_PowerSampleAverage = N;
  m_pModel->EndReset();
  for (QAction* a : m_pMenuAverage->actions()) a->setChecked(a == pAction);
  Update(CurrentPC(), CurrentPC() == ~0ull ? 1 : 0);
}

void CPowerGraphWindow::OnTimeFilterActionTriggered(QAction* pAction) {
  if (pAction->data().toInt() == 0) {
    m_TimeAverageMs = 0;
  } else {
    bool Ok = false;
    // The text is parsed into nanoseconds: "100 ms" gives 100,000,000 and, divided by 1,000,000,
    // 100. "Off" is no time and is handled above by its index.
    const double Ns = TEXT_ParseDouble(pAction->text(), UNIT_TABLE_TIME, &Ok);
    m_TimeAverageMs = static_cast<int>(static_cast<I64>(Ns) / 1000000);
  }
  OnGraphWidgetMouseMoved(QPoint());
  UpdateTimeAverageMenu();
}

// While the program does not run, the averaged span ends under the mouse, so the user can move it
// along the graph. During sampling, or without a hover time, it ends at the newest sample.
double CPowerGraphWindow::GetAverageEndTime() {
  if ((!PowerConnected() || PowerHalted()) && m_pGraph->View().HoverTime > 0) return m_pGraph->View().HoverTime;
  return static_cast<double>(POWERDATA_GetTime(POWERDATA_GetSampleCount() - 1));
}

// Shows or hides the average panel and computes its text anew. The position is ignored, which is
// why timers, font changes and setting changes call it too with an empty point.
void CPowerGraphWindow::OnGraphWidgetMouseMoved(QPoint) {
  m_pAveragePanel->setVisible(m_TimeAverageMs > 0);
  if (m_TimeAverageMs <= 0) return;
  const double t1 = GetAverageEndTime();
  const I64 i1 = static_cast<I64>(POWERDATA_FindIndex(static_cast<U64>(std::max(t1, 0.0))));
  // The span is in milliseconds and sample times are in microseconds. With samples every 100
  // microseconds and a span of 100 ms ending at 500,000, the span starts at 400,000 and holds n =
  // 1000 samples. If both ends fall on one sample, n is 0 and its own value is shown.
  const I64 i0 = static_cast<I64>(POWERDATA_FindIndex(static_cast<U64>(std::max(t1 - m_TimeAverageMs * 1000.0, 0.0))));
  const I64 n = i1 - i0;
  QString sText;
  // Without samples both indexes are -1: the panel reads a value of 0.
  if (n >= 0) sText = CPowerTraceDataModel::PowerValueText(i1, static_cast<int>(n), false);
  m_pLabelAverage->setText(sText);
  // In the fixed-pitch font a text of the same length has the same width, so the panel is resized
  // only when the number of characters changes and does not jitter as the digits run.
  if (sText.size() != m_LastAverageTextLength) {
    m_LastAverageTextLength = static_cast<int>(sText.size());
    m_pLabelAverage->adjustSize();
    m_pAveragePanel->adjustSize();
  }
  m_pLabelAverageTitle->setStyleSheet(m_pAveragePanel->hasFocus()
                                          ? QStringLiteral("background:palette(highlight); color:palette(highlighted-text)")
                                          : QStringLiteral("background:palette(button); color:palette(text)"));
  m_pLabelAverageTitle->setText(TEXT_FormatTime(static_cast<I64>(m_TimeAverageMs) * 1000000, -1) +
                                QStringLiteral(" Average"));
}

void CPowerGraphWindow::ClearData() {
  // The flush goes on the command queue, which the device runs before any read posted
  // from now on; answers of reads posted before it are dropped (OnJobEvent).
  if (CanSample()) PowerDevice()->FlushPowerTraceAsync();
  // Taken after the flush was posted, so that the answers to all jobs posted up to here count as
  // old.
  if (PowerDevice()) m_FirstCurrentReadSeqNo = PowerDevice()->GetNumJobsPosted();
  POWERDATA_Reset();
  // The samples stored from now on are the running sampling's, shown at the scale the
  // device reported for it; without one (a snapshot loaded, nothing sampled) at the
  // device's default. A scale left from a sampling that ended never reaches them.
  g_PowerValueScale = CanSample() && PowerDevice()->IsPowerTraceActive()
                          ? static_cast<int>(PowerDevice()->GetPowerTimeBase())
                          : kDefaultValueScale;
  if (m_pGraph) m_pGraph->OnActionClearDataTriggered();
  if (m_pTable) m_pTable->GetInnerTable()->viewport()->update();
  // With the old counts left in place, PlotPendingSamples would plot nothing until the store had
  // grown past them, and the first new samples would be missing from the graph.
  m_RawProgress = 0;
  m_AverageProgress = 0;
}

void CPowerGraphWindow::Clear() { ClearData(); }
void CPowerGraphWindow::OnProjectFileClosed(const QString&) { ClearData(); }

// Samples waiting in the device are discarded, while those already stored stay, unlike in
// ClearData.
void CPowerGraphWindow::OnSessionFileLoaded() {
  if (CanSample()) PowerDevice()->FlushPowerTraceAsync();
}

QString CPowerGraphWindow::GetEmptyWindowText(DEBUG_STATES State) {
  if (PowerDevice()->IsGdbServerConnection()) {
    return QStringLiteral("A GDB server measures no power: connect by USB to sample the target's current");
  }
  if (State == DEBUG_STATE_HALTED) {
    return QStringLiteral("No samples: the probe samples the target's current while the program runs");
  }
  return CWindow::GetEmptyWindowText(State);
}

void CPowerGraphWindow::OnActionClearDataTriggered() {
  // The question is asked only when there are samples to lose.
  if (POWERDATA_GetSampleCount() == 0 || MSGBOX_AskClearPowerGraph() == 1) ClearData();
}

void CPowerGraphWindow::OnOpened() { StartSampling(); }

// The repaint timer starts itself again at each tick, so it has to be stopped here.
void CPowerGraphWindow::OnClosed() {
  StopSampling();
  m_pRepaintTimer->stop();
}

void CPowerGraphWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  StartSampling();
  CWindow::OnDeviceConnectDone(Mode);
}

void CPowerGraphWindow::OnDeviceAboutToDisconnect() { StopSampling(); }

void CPowerGraphWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  // Other kinds of resume than GO_USER keep the data even when the window is set to clear on
  // resume.
  if (m_pGraph->GetClearMode() == GRAPH_CLEAR_ON_RESUME && Mode == GO_USER && IsOpen()) ClearData();
  // Handed to POWERDATA_AddSamples with the next samples that arrive, which tells the store that
  // they follow a pause.
  m_IsFirstReadAfterResume = true;
  // Reading ended some time after the last halt, so it has to be set going again here.
  StartReading();
  if (IsOpen() && IsEnabled() && !m_pRepaintTimer->isActive()) m_pRepaintTimer->start();
  CWindow::OnDeviceResumeDone(Mode);
}

void CPowerGraphWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  if (m_pGraph->GetClearMode() != GRAPH_CLEAR_NEVER && IsOpen()) ClearData();
  CWindow::OnDeviceResetDone(PC, Mode);
}

void CPowerGraphWindow::OnDeviceRunToSymbolDone(U64 PC) {
  // OnDeviceReadPowerTraceDone compares this with the PC to discard samples that arrive while the
  // target still stands there.
  m_RunToAddr = PC;
  if (m_pGraph->GetClearMode() != GRAPH_CLEAR_NEVER && IsOpen()) ClearData();
}

void CPowerGraphWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  // Samples taken before the halt may still be waiting in the device; reading goes on until enough
  // empty answers have come.
  StartReading();
  CWindow::OnDeviceHaltDone(PC, Reason);
}

void CPowerGraphWindow::OnDeviceStepped(U64 PC) {
  StartReading();
  CWindow::OnDeviceStepped(PC);
}

// ---------------------------------------------------------------------------
// Cursor, offset, keys

void CPowerGraphWindow::SetCursorPosX(double x, bool UpdateSampleListSelection, bool NotifyExternalCode) {
  if (!m_pGraph || POWERDATA_GetSampleCount() == 0) return;
  // Sample times are whole microseconds, so the cursor is put on one as well.
  x = std::floor(x);
  // A cursor already at this time is left alone, and the view does not scroll. The time to make
  // visible is read back from the graph, so it is the position the widget really took.
  if (std::fabs(m_pGraph->View().CursorTime - x) >= GRAPH_SERIES_EPSILON) {
    m_pGraph->SetCursorTime(x);
    m_pGraph->EnsureTimeVisible(m_pGraph->View().CursorTime);
  }
  if (UpdateSampleListSelection) SelectSampleRow(x);
  // Other windows follow only while the target is not running. During an offset edit they must not
  // follow either, because the cursor then measures a distance against them.
  if (NotifyExternalCode && (!PowerConnected() || PowerHalted()) && !m_Sync.IsEditActive) {
    emit TimeSelected(GRAPHSYNC_ToTimelineTime(m_pGraph, x));
  }
  Repaint();
}

void CPowerGraphWindow::SelectSampleRow(double x) {
  const double Newest = static_cast<double>(POWERDATA_GetTime(POWERDATA_GetSampleCount() - 1));
  // Held between 0 and the newest sample before the conversion to an integer. This is how a cursor
  // time of GRAPH_FLOAT_MAX selects the last row.
  const U64 Row = POWERDATA_FindIndex(static_cast<U64>(std::clamp(x, 0.0, std::max(0.0, Newest))));
  // A row that is selected already is not scrolled to again, which leaves the table where the user
  // has it.
  if (Row == ~0ull || static_cast<I64>(Row) == m_pTable->GetSelectedRow()) return;
  m_pTable->ScrollToRow(static_cast<I64>(Row));
  m_pTable->SelectRow(static_cast<I64>(Row), false);
}

void CPowerGraphWindow::OnCursorMoved(double x) { SetCursorPosX(x, true, true); }

void CPowerGraphWindow::OnSampleListRowSelected(U64 Row) {
  // The selection came from the table, so it is not set there again.
  SetCursorPosX(static_cast<double>(POWERDATA_GetTime(static_cast<I64>(Row))), false, true);
}

void CPowerGraphWindow::OnTimeSelected(I64 TimeNS) {
  // The window's own TimeSelected signal may come back to it and is ignored. A time from elsewhere
  // is shown without being announced again, so that two windows do not keep answering each other.
  if (sender() == this || !IsOpen()) return;
  SetCursorPosX(GRAPHSYNC_FromTimelineTime(m_pGraph, TimeNS), true, false);
}

void CPowerGraphWindow::OnActionSetOffsetTriggered() {
  GRAPHSYNC_OnSetOffset(kIdPowerGraphSetOffset, &m_Sync, m_pGraph);
}

void CPowerGraphWindow::BeginSetOffset() { GRAPHSYNC_BeginEdit(&m_Sync, m_pGraph); }

void CPowerGraphWindow::CommitOffset() { GRAPHSYNC_CommitEdit(kIdPowerGraphSetOffset, &m_Sync, m_pGraph); }

void CPowerGraphWindow::CancelOffset() { GRAPHSYNC_CancelEdit(&m_Sync, m_pGraph); }

// Escape ends a running offset edit first. Otherwise OnTabIndexChanged takes the focus from a tool
// bar control back to the table or the graph.
void CPowerGraphWindow::CancelOperation() {
  if (m_Sync.IsEditActive) {
    CancelOffset();
  } else {
    OnTabIndexChanged();
  }
}

// Besides an offset edit, Escape has work to do here when the focus is on a button, a list or a
// slider, which are told apart by class name.
bool CPowerGraphWindow::IsEscapeKeyOpActive() {
  if (m_Sync.IsEditActive) return true;
  QWidget* w = QApplication::focusWidget();
  return w && (w->inherits("QToolButton") || w->inherits("QComboBox") || w->inherits("QSlider"));
}

void CPowerGraphWindow::OnActionSetSyncTriggered() {
  // After a successful switch the cursor is set once more to its own time, so that the other
  // windows receive it under the new synchronisation.
  if (GRAPHSYNC_OnSetSync(kIdPowerGraphSetSync, m_pActionSetSync, m_pActionSetOffset, &m_Sync, m_pGraph)) {
    SetCursorPosX(m_pGraph->View().CursorTime, true, true);
  }
}

bool CPowerGraphWindow::eventFilter(QObject* pSource, QEvent* pEvent) {
  if (pSource == this) {
    switch (pEvent->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        OnGraphWidgetMouseMoved(QPoint());
        Repaint();
        break;
      case QEvent::Leave: OnGraphWidgetMouseMoved(QPoint()); break;
      default: break;
    }
  }
  // As an application filter this gets a key before the focused widget does, which lets Tab be
  // used here before Qt moves the focus with it. Keys are taken only while this window has the
  // focus or is itself the receiver.
  if (pEvent->type() == QEvent::KeyPress && (pSource == this || HasFocus())) {
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  }
  return CWindow::eventFilter(pSource, pEvent);
}

// True means the key is used up and goes no further. Enter counts only during an offset edit;
// otherwise it reaches the focused widget.
bool CPowerGraphWindow::OnKeyPressed(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_Sync.IsEditActive) {
    CommitOffset();
    return true;
  }
  if (e->key() == Qt::Key_Tab) return OnTabKeyPressed();
  return false;
}

// Tab leads from the samples to the graph page, from there through the tool bar by Qt's own focus
// order and, from the last control, back to the samples. False leaves the step to Qt.
bool CPowerGraphWindow::OnTabKeyPressed() {
  if (m_pTabs->currentIndex() == 0) {
    m_pTabs->setCurrentIndex(1);
    return true;
  }
  const QList<QAction*> a = m_pBar->actions();
  if (!a.isEmpty() && QApplication::focusWidget() == m_pBar->widgetForAction(a.last())) {
    m_pTabs->setCurrentIndex(0);
    return true;
  }
  return false;
}

void CPowerGraphWindow::OnTabIndexChanged() {
  // Read before the page changes: hiding the page that holds the focus moves the focus elsewhere,
  // and the new page would then not get it.
  const bool Focus = HasFocus();
  if (m_pTabs->currentIndex() == 1) {
    m_pStack->setCurrentIndex(1);
    m_pGraph->EnsureTimeVisible(m_pGraph->View().CursorTime);
    if (Focus) m_pGraph->setFocus();
  } else {
    m_pStack->setCurrentIndex(0);
    m_pTable->ScrollToRow(m_pTable->GetSelectedRow());
    if (Focus) m_pTable->setFocus();
  }
}

void CPowerGraphWindow::OnFocusChanged(bool HasFocus) {
  // Passes the focus on to the table or the graph, whichever page is shown.
  OnTabIndexChanged();
  if (CDockWindow* pDock = GetDock()) pDock->SetTitleBarHighlight(HasFocus);
}

// The tabs and the tool bar beside them are the window's tool bar: its show action and
// the user file's tool-bar setting show and hide them together.
void CPowerGraphWindow::OnActionShowToolbarTriggered() {
  if (QAction* a = GetActionShowToolbar()) SetFlag(WF_TOOLBAR_SHOWN, a->isChecked());
}

void CPowerGraphWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  CWindow::OnFlagChanged(Flag, Value);
  if (Flag == WF_TOOLBAR_SHOWN) m_pTabBarFrame->setVisible(Value);
}

void CPowerGraphWindow::OnDocStateChanged() {
  CWindow::OnDocStateChanged();
  // The flag can also change without the action, for example from the user file, so the check mark
  // is set from the flag.
  if (QAction* a = GetActionShowToolbar()) a->setChecked(TestFlag(WF_TOOLBAR_SHOWN));
}

void CPowerGraphWindow::OnActionShowLegendTriggered() {
  m_pGraph->GetLegend()->setVisible(m_pActionLegend->isChecked());
  m_pGraph->GetCanvas()->update();
}

void CPowerGraphWindow::OnActionTSFromFreqTriggered() {
  POWERDATA_Store.IsUniformSpacing = m_pActionUniform->isChecked();
  // Only the graph is emptied, the stored samples stay. With both counters at 0 all of them are
  // plotted again, at the times the store gives under the new spacing.
  m_pGraph->OnActionClearDataTriggered();
  m_RawProgress = 0;
  m_AverageProgress = 0;
  Update(CurrentPC(), CurrentPC() == ~0ull ? 1 : 0);
}

void CPowerGraphWindow::OnGraphWidgetSettingChanged(int Setting, int NewValue) {
  if (Setting == GRAPH_SETTING_SAMPLING_FREQUENCY) {
    // The rate is not applied here: the edit of the variable comes back as OnSysVarChanged, which
    // restarts the sampling, so a change made elsewhere takes the same path.
    ACTION_EditSysVar(VAR_POWER_SAMPLING_SPEED, static_cast<U64>(std::max(NewValue, 0)), true);
  }
}

void CPowerGraphWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_POWER_SAMPLING_SPEED) {
    m_pGraph->SetSamplingFrequency(static_cast<int>(Value), false);  // the speed is set already
    StopSampling();
    // Samples taken at the old rate are dropped, so the store holds those of one rate only.
    ClearData();
    StartSampling();
  }
  Repaint();
}

void CPowerGraphWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP) {
    setFont(Font);
    m_pTable->SetHeaderFont();
    m_pTable->SetRowFont(GUI_GetFont(FONT_ITEM_VALUE));
    m_pGraph->SetPlotFont(Font);
    InitAveragePanel();
    OnGraphWidgetMouseMoved(QPoint());  // shown again while an average is chosen
  } else if (FontID == FONT_ITEM_VALUE) {
    m_pTable->SetRowFont(Font);
  } else if (FontID == FONT_TABLE_HEADER) {
    m_pTable->SetHeaderFont();
  }
  Repaint();
  // Measures the window's font, which has to be set by then.
  UpdateTabBarHeight();
}

void CPowerGraphWindow::SetPreference(int SysVarID, I64 Value) {
  // Only the limit changes here; the store is not initialised again and keeps its samples.
  if (SysVarID == PREF_MAX_POWER_SAMPLES) POWERDATA_Store.MaxCount = static_cast<U64>(Value);
}

QList<int> CPowerGraphWindow::GetUserSettings() { return CWindow::GetUserSettings() + GRAPHWIN_GetSettingIds(true); }

int CPowerGraphWindow::GetUserSetting(const QString& sName) {
  // The keys shared by the graph windows are tried first, and names unknown to them are left to
  // the base class.
  const int Id = GRAPHWIN_GetSettingId(sName, true);
  return Id >= 0 ? Id : CWindow::GetUserSetting(sName);
}

QString CPowerGraphWindow::GetUserSettingName(int Setting) {
  const QString sKey = GRAPHWIN_GetSettingKey(Setting, true);
  return sKey.isEmpty() ? CWindow::GetUserSettingName(Setting) : sKey;
}

// Built anew for each call and used at once: the functions capture this and must not outlive the
// window. The 1 is the frequency written to the session file while none is chosen.
GRAPH_WINDOW_SWITCHES CPowerGraphWindow::GetSwitches() {
  return {m_pGraph,         m_pTabs, 1, [this](int Hz) { SetSamplingFreq(Hz); },
          m_pActionLegend,  [this] { OnActionShowLegendTriggered(); },
          m_pActionUniform, [this] { OnActionTSFromFreqTriggered(); }};
}

QString CPowerGraphWindow::GetUserSettingValueStr(int Setting) {
  QString sValue;
  if (GRAPHWIN_GetSetting(GetSwitches(), Setting, &sValue)) return sValue;
  // Stored as a time with its unit, from nanoseconds: 100 ms is passed on as 100,000,000.
  // SetUserSetting reads it back with the inverse division.
  if (Setting == GRAPH_SETTING_SHOW_AVERAGE) return TEXT_FormatTime(static_cast<I64>(m_TimeAverageMs) * 1000000, -1);
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CPowerGraphWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  const int Id = GetUserSetting(sName);
  // The shared settings come first; of the rest only the average time is handled here, and other
  // ids go to the base class with the name and text as they came.
  if (GRAPHWIN_SetSetting(GetSwitches(), Id, sValue)) return true;
  if (Id != GRAPH_SETTING_SHOW_AVERAGE) return CWindow::SetUserSetting(sName, sValue);
  bool Ok = false;
  m_TimeAverageMs = static_cast<int>(TEXT_ParseTime(sValue, &Ok) / 1000000);
  // Shows the panel for the time just read, or hides it for 0, and the menu's check mark follows.
  OnGraphWidgetMouseMoved(QPoint());
  UpdateTimeAverageMenu();
  return true;
}

#include "moc_PowerGraphWindow.cpp"
