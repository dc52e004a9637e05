/*
 * Sets up the graph widget, keeps its list of series and carries out the changes to cursor, scroll
 * position and legend. Each widget enters itself under a unique number in a registry, through
 * which GRAPH_GetSeries finds its series without holding a pointer to the widget. The constructor
 * fills the controls before it connects them; AddToolBarControls later moves them into a tool bar.
 * Changes to the graphs free samples through GRAPH_ResetSeries, then refresh the legend and ask
 * for a repaint. Cursor moves go through SetCursorTime, which first updates the view and then
 * limits the time to the data.
 */
#include "views/graphs/GraphWidget.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>

#include "gui/Dialog.h"
#include "gui/Theme.h"

namespace {

// Only ever counts up, so the number of a deleted widget finds nothing rather than a newer widget.
int g_NextGraphWidgetNumber = 0;

// The map does not own the widgets: the constructor inserts and the destructor removes. As a local
// static it is built on first use, independent of the order in which other globals are set up.
QMap<int, CGraphWidget*>& LiveWidgets() {
  static QMap<int, CGraphWidget*> s_Widgets;
  return s_Widgets;
}

}  // namespace

// An unknown widget or graph gives the shared fallback series, so callers need no null test but
// should check IsValid. Nothing written to the fallback lasts, as it is reset whenever it is
// handed out.
GRAPH_SERIES* GRAPH_GetSeries(int WidgetNumber, int n) {
  CGraphWidget* w = CGraphWidget::FindByNumber(WidgetNumber);
  GRAPH_SERIES* p = w ? w->GetGraph(n) : nullptr;
  return p ? p : GRAPH_GetFallbackSeries();
}

CGraphWidget* CGraphWidget::FindByNumber(int Number) { return LiveWidgets().value(Number, nullptr); }

CGraphWidget::CGraphWidget(QWidget* pParent) : QFrame(pParent), m_Number(g_NextGraphWidgetNumber++) {
  LiveWidgets().insert(m_Number, this);
  m_Ui.setupUi(this);
  // Created without a parent, like the sampling frequency box below: the tool bar adopts both
  // later, and until then the destructor has to delete them.
  m_pSlider = new QSlider();
  GRAPH_SetupTimeScaleSlider(m_pSlider);
  m_pComboTimeScale = new QComboBox(this);
  GRAPH_FillComboBox(m_pComboTimeScale, GRAPH_GetTimeScaleTexts());
  m_pComboClearEvent = new QComboBox(this);
  GRAPH_FillComboBox(m_pComboClearEvent, GRAPH_GetClearModeTexts());
  // Both boxes are children of this widget but have no place in its layout; they stay hidden until
  // AddToolBarControls puts them into the tool bar.
  m_pComboTimeScale->hide();
  m_pComboClearEvent->hide();
  m_pComboSampleFreq = new CComboBox();
  m_pScrollTimer = new QTimer(this);
  // Each start gives one timeout 250 ms later, and starting again before that postpones it.
  m_pScrollTimer->setSingleShot(true);
  m_pScrollTimer->setInterval(250);

  setFocusProxy(m_Ui.Canvas);
  m_Ui.Canvas->setContextMenuPolicy(Qt::CustomContextMenu);
  // The bar covers nearly the whole int range whatever the data; times are turned into positions
  // by TimeToScrollPos.
  m_Ui.horizontalScrollBar->setRange(-2147483647, 2147483647);

  const Ui_GraphWidget& u = m_Ui;
  // Adding the actions to the widget itself makes their shortcuts work even when no menu or tool
  // bar shows them.
  addActions({u.actionShowGraph, u.actionShowAll, u.actionHideAll, u.actionResetColors, u.actionSetColor,
              u.actionZoomIn, u.actionZoomOut, u.actionDrawPoints, u.actionClearData, u.actionGotoTime,
              u.actionGotoCursor, u.actionFitSelection, u.actionFitWidth, u.actionFitHeight, u.actionAutoFitHeight});
  connect(u.actionZoomIn, &QAction::triggered, this, &CGraphWidget::OnActionZoomInTriggered);
  connect(u.actionZoomOut, &QAction::triggered, this, &CGraphWidget::OnActionZoomOutTriggered);
  connect(u.actionDrawPoints, &QAction::triggered, this, &CGraphWidget::OnActionDrawPointsTriggered);
  connect(u.actionGotoTime, &QAction::triggered, this, &CGraphWidget::OnActionGotoTimeTriggered);
  connect(u.actionSetColor, &QAction::triggered, this, &CGraphWidget::OnActionSetColorTriggered);
  connect(u.actionShowAll, &QAction::triggered, this, &CGraphWidget::OnActionShowAllTriggered);
  connect(u.actionHideAll, &QAction::triggered, this, &CGraphWidget::OnActionHideAllTriggered);
  connect(u.actionResetColors, &QAction::triggered, this, &CGraphWidget::OnActionResetColorsTriggered);
  connect(u.actionShowGraph, &QAction::triggered, this, &CGraphWidget::OnActionShowGraphTriggered);
  connect(u.actionFitSelection, &QAction::triggered, this, &CGraphWidget::OnActionFitSelectionTriggered);
  connect(u.actionGotoCursor, &QAction::triggered, this, &CGraphWidget::OnActionGotoCursorTriggered);
  connect(u.actionClearData, &QAction::triggered, this, &CGraphWidget::OnActionClearDataTriggered);
  connect(u.actionFitWidth, &QAction::triggered, this, &CGraphWidget::OnActionFitWidthTriggered);
  connect(u.actionFitHeight, &QAction::triggered, this, &CGraphWidget::OnActionFitHeightTriggered);
  connect(u.actionAutoFitHeight, &QAction::triggered, this, &CGraphWidget::OnActionAutoFitHeightTriggered);
  connect(u.horizontalScrollBar, &QScrollBar::valueChanged, this, &CGraphWidget::OnScrollBarValueChanged);
  connect(u.horizontalScrollBar, &QScrollBar::actionTriggered, this, &CGraphWidget::OnScrollBarActionTriggered);
  connect(u.verticalScrollBar, &QScrollBar::valueChanged, this, &CGraphWidget::OnScrollBarValueChanged);
  connect(m_pSlider, &QSlider::valueChanged, this, &CGraphWidget::OnSliderTimeScaleValueChanged);
  connect(m_pComboTimeScale, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CGraphWidget::OnComboBoxTimeScaleIndexChanged);
  connect(m_pComboSampleFreq, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CGraphWidget::OnComboBoxSampleFreqIndexChanged);
  connect(m_pScrollTimer, &QTimer::timeout, this, &CGraphWidget::OnTimerTimeout);
  m_Ui.Canvas->installEventFilter(this);
  m_Ui.frameLegend->installEventFilter(this);
  m_pComboTimeScale->installEventFilter(this);
  installEventFilter(this);

  if (m_pComboTimeScale->count() > 15) {
    // The change handler is already connected, so signals are blocked while the default, entry 15
    // (1 s / Div), is selected.
    const QSignalBlocker Block(m_pComboTimeScale);
    m_pComboTimeScale->setCurrentIndex(15);
  }
  // There are no graphs yet; the call serves to give the selection, the rubber band, the view and
  // the legend their starting state.
  RemoveAllGraphs();
  IsRepaintNeeded();
  ResetView();
}

CGraphWidget::~CGraphWidget() {
  // Unregistered first, so that a lookup by number during the teardown gets the fallback series
  // and not a half-destroyed widget.
  LiveWidgets().remove(m_Number);
  for (GRAPH_SERIES& s : m_aGraphs) GRAPH_ResetSeries(&s);
  // Once the controls have been put into a tool bar they have a parent that deletes them; only
  // controls never added are deleted here.
  if (m_pSlider && !m_pSlider->parent()) delete m_pSlider;
  if (m_pComboSampleFreq && !m_pComboSampleFreq->parent()) delete m_pComboSampleFreq;
}

// Do not keep the pointer across AddGraph or RemoveGraph: adding may move the series in memory,
// and removing shifts the later ones down.
GRAPH_SERIES* CGraphWidget::GetGraph(int n) {
  return n >= 0 && n < GetGraphCount() ? &m_aGraphs[static_cast<size_t>(n)] : nullptr;
}

// False both for an index out of range and for an existing series that is marked invalid.
bool CGraphWidget::IsValidGraph(int n) const {
  return n >= 0 && n < GetGraphCount() && m_aGraphs[static_cast<size_t>(n)].IsValid;
}

QComboBox* CGraphWidget::GetSampleFreqBox() const { return m_pComboSampleFreq; }

// The box index equals the GRAPH_CLEAR_MODES value. Without a box or a selection the result is 0,
// GRAPH_CLEAR_ON_RESUME.
int CGraphWidget::GetClearMode() const {
  const int i = m_pComboClearEvent ? m_pComboClearEvent->currentIndex() : 0;
  return i < 0 ? 0 : i;
}

void CGraphWidget::AddMenuAction(int Group, QAction* pAction) {
  // Removing it first keeps an action in one group only and moves it to the end when added again.
  // RemoveMenuAction searches groups 0 to 9, so Group must lie in that range.
  RemoveMenuAction(pAction);
  m_MenuActions[Group].append(pAction);
}

void CGraphWidget::AddToolBarControls(QToolBar* pToolBar) {
  if (!pToolBar) return;
  QLabel* pSpace = new QLabel(pToolBar);
  // The empty label takes up all spare width and so pushes the controls after it to the right end.
  pSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QWidgetAction* pSpaceAction = new QWidgetAction(pToolBar);
  pSpaceAction->setDefaultWidget(pSpace);
  pToolBar->addAction(pSpaceAction);
  m_pGroupFrame = new QFrame(pToolBar);
  m_pGroupFrame->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* pLayout = new QHBoxLayout(m_pGroupFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(new QLabel(QStringLiteral("Sampling Freq.: "), m_pGroupFrame));
  // The layout gives the boxes the group frame as their new parent, which from then on owns them.
  pLayout->addWidget(m_pComboSampleFreq);
  pLayout->addWidget(m_pComboTimeScale);
  pLayout->addWidget(m_pComboClearEvent);
  // Needed because the constructor hid the boxes explicitly, and a new parent does not undo that.
  m_pComboTimeScale->show();
  m_pComboClearEvent->show();
  m_pGroupAction = new QWidgetAction(pToolBar);
  m_pGroupAction->setDefaultWidget(m_pGroupFrame);
  pToolBar->addAction(m_pGroupAction);
  pToolBar->addAction(m_Ui.actionZoomOut);
  pToolBar->addAction(m_Ui.actionZoomIn);
  // Inserted before the zoom-in action, which must already be in the tool bar; the order becomes
  // zoom out, slider, zoom in.
  m_pSliderAction = pToolBar->insertWidget(m_Ui.actionZoomIn, m_pSlider);
  m_pToolBar = pToolBar;
  pToolBar->installEventFilter(this);
  ShowTimeScaleSlider();
  // This and the tab order come last, as both work on the buttons the tool bar has by now.
  GRAPH_SetupToolButtons(pToolBar);
  UpdateToolBarTabOrder();
}

void CGraphWidget::UpdateToolBarTabOrder() {
  if (!m_pToolBar) return;
  m_pToolBar->setFocusPolicy(Qt::StrongFocus);
  // Focus given to the tool bar lands on the sampling frequency box, where the tab order starts.
  m_pToolBar->setFocusProxy(m_pComboSampleFreq);
  QWidget::setTabOrder(m_pComboSampleFreq, m_pComboTimeScale);
  QWidget::setTabOrder(m_pComboTimeScale, m_pComboClearEvent);
  // While the group is hidden, only the order among the three boxes is set.
  if (!m_pGroupAction || !m_pGroupAction->isVisible()) return;
  // Then the tool bar's buttons in order, the slider before the last of them.
  QList<QWidget*> Chain;
  for (QAction* a : m_pToolBar->actions()) {
    if (auto* pButton = qobject_cast<QToolButton*>(m_pToolBar->widgetForAction(a))) Chain << pButton;
  }
  // With the buttons zoom out and zoom in the slider goes in at index 1, between them. The lower
  // bound keeps the index at 0 when there are no buttons.
  if (m_pSliderAction && m_pSliderAction->isVisible()) Chain.insert(std::max(0, static_cast<int>(Chain.size()) - 1), m_pSlider);
  QWidget* pPrevious = m_pComboClearEvent;
  for (QWidget* w : Chain) {
    // setTabOrder places the second widget right after the first, so the chain is built pair by
    // pair, beginning at the clear mode box.
    QWidget::setTabOrder(pPrevious, w);
    pPrevious = w;
  }
}

void CGraphWidget::SetSamplingFrequencies(const QStringList& Texts, const QList<int>& Values) {
  // Values and Texts run in parallel. The values are stored first because filling the box changes
  // its current index and so runs the connected handler, at which point GetSamplingFrequency must
  // already match the new list.
  m_aSampleFreqs = Values;
  GRAPH_FillComboBox(m_pComboSampleFreq, Texts);
}

// Gives 1 when there is no box, but 0 when nothing is selected or the selection has no value.
int CGraphWidget::GetSamplingFrequency() const {
  if (!m_pComboSampleFreq) return 1;
  const int i = m_pComboSampleFreq->currentIndex();
  return i >= 0 && i < m_aSampleFreqs.size() ? m_aSampleFreqs.at(i) : 0;
}

// A frequency that is not in the list changes nothing. With IsReported the box signals the change
// as if the user had made it; otherwise the signal is blocked and m_SampleFreqIndex is updated
// here.
void CGraphWidget::SetSamplingFrequency(int Hz, bool IsReported) {
  const int i = static_cast<int>(m_aSampleFreqs.indexOf(Hz));
  if (!m_pComboSampleFreq || i < 0 || i >= m_pComboSampleFreq->count()) return;
  if (IsReported) {
    m_pComboSampleFreq->setCurrentIndex(i);
    return;
  }
  const QSignalBlocker Block(m_pComboSampleFreq);
  m_pComboSampleFreq->setCurrentIndex(i);
  m_SampleFreqIndex = i;
}

// 0 stands for Fit Width, Continuous or no selection, as these have no fixed scale.
int CGraphWidget::GetTimePerDivision() const {
  const int i = m_pComboTimeScale->currentIndex();
  return i >= 0 && i <= 18 ? static_cast<int>(GRAPH_GetTimeScaleDivTime(i)) : 0;
}

// The request is rounded up to a table entry, so setting 300 reads back as 500; 0 or more than 10
// s selects Continuous.
void CGraphWidget::SetTimePerDivision(int Microseconds) { SelectTimeScale(GRAPH_GetTimeScaleIndex(Microseconds)); }

void CGraphWidget::SelectTimeScale(int Index) {
  // Signals are not blocked, so a new index also runs the time scale handler.
  if (Index >= 0 && Index < m_pComboTimeScale->count()) m_pComboTimeScale->setCurrentIndex(Index);
}

void CGraphWidget::SetCursorPosition(int Percent) {
  // -1 means a freely movable cursor; 0 to 100 pins it at that percentage.
  m_View.CursorPosition = Percent < 0 || Percent > 100 ? -1 : Percent;
  RepaintIfNeeded();
}

// Empty when there are no graphs or their units differ; a single deviating graph is enough.
QString CGraphWidget::GetCommonUnit() const {
  if (m_aGraphs.empty()) return QString();
  const QString u = m_aGraphs.front().Unit;
  for (const GRAPH_SERIES& s : m_aGraphs) {
    if (s.Unit != u) return QString();
  }
  return u;
}

// To be called after each change to the graphs or the font, since the common unit and the legend's
// size and place are worked out only here.
void CGraphWidget::UpdateLegendGeometry() {
  m_View.CommonUnit = GetCommonUnit();
  m_Ui.frameLegend->resize(GetLegendWidth(), GetLegendHeight());
  RepositionLegend();
}

void CGraphWidget::AddGraph(const QString& sName, int TypeClass, int ValueType, const QString& sUnit) {
  GRAPH_SERIES s;
  GRAPH_ConstructSeries(&s);
  s.Name = sName;
  s.TypeClass = TypeClass;
  s.ValueType = ValueType;
  s.Unit = sUnit;
  m_aGraphs.push_back(s);
  UpdateLegendGeometry();
  RepaintIfNeeded();
  // The legend is a widget of its own, and RepaintIfNeeded updates only the canvas.
  m_Ui.frameLegend->update();
}

void CGraphWidget::RemoveGraph(int Index) {
  if (Index < 0 || Index >= GetGraphCount()) return;
  // The samples are freed before the entry is erased; the graphs behind it then move down by one
  // index.
  GRAPH_ResetSeries(&m_aGraphs[static_cast<size_t>(Index)]);
  m_aGraphs.erase(m_aGraphs.begin() + Index);
  if (m_SelectedGraph >= GetGraphCount()) m_SelectedGraph = -1;
  UpdateLegendGeometry();
  RepaintIfNeeded();
  m_Ui.frameLegend->update();
}

void CGraphWidget::RemoveAllGraphs() {
  for (GRAPH_SERIES& s : m_aGraphs) GRAPH_ResetSeries(&s);
  m_aGraphs.clear();
  m_SelectedGraph = -1;
  // A rectangle of negative size is invalid to Qt and stands for no selection.
  m_RubberBand = QRect(0, 0, -1, -1);
  RepaintIfNeeded();
  ResetView();
  UpdateView();
  UpdateLegendGeometry();
  UpdateShowOnlyText();
}

// Empties the graphs but keeps them with their names, units and colors. The hover time and value
// are display fields, not statistics, so they are cleared separately.
void CGraphWidget::OnActionClearDataTriggered() {
  for (GRAPH_SERIES& s : m_aGraphs) {
    GRAPH_ResetSeries(&s);
    s.BoxHoverTime = 0;
    s.BoxValue = 0;
  }
  ResetView();
  UpdateShowOnlyText();
}

void CGraphWidget::ResetView() {
  m_View.RefCursorTime = GRAPH_UNSET_TIME;
  m_View.HeightFitMode = GRAPH_HEIGHT_FIT_AUTO;
  m_View.ViewOffset = 0;
  m_View.VerticalOffset = 0;
  m_View.CursorTime = 0;
  m_View.TimePerDivision = 0;
  m_IsFollowing = false;
  SetScrollValue(TimeToScrollPos(0));
  RepaintIfNeeded();
  // Comes last, as it recomputes the view and limits the time to the data: with DataStart at 500
  // the cursor lands on 500, not 0.
  SetCursorTime(0);
}

// An invalid graph gives 0 for every kind, and so do the last time and value of an empty one. The
// smallest and largest change of an empty series are not 0 but their starting values, plus and
// minus GRAPH_FLOAT_MAX.
double CGraphWidget::GetGraphStatistic(int Graph, int Kind) const {
  if (!IsValidGraph(Graph)) return 0;
  const GRAPH_SERIES* p = &m_aGraphs[static_cast<size_t>(Graph)];
  const I64 n = GRAPH_GetSampleCount(p);
  switch (Kind) {
    case GRAPH_STAT_COUNT: return static_cast<double>(n);
    case GRAPH_STAT_LAST_TIME: return n ? static_cast<double>(GRAPH_GetNewestTime(p)) : 0;
    case GRAPH_STAT_LAST_VALUE: return n ? GRAPH_GetValueAt(p, n - 1) : 0;
    case GRAPH_STAT_MIN: return p->Min;
    case GRAPH_STAT_MAX: return p->Max;
    case GRAPH_STAT_AVERAGE: return p->Average;
    case GRAPH_STAT_CHANGES: return static_cast<double>(p->NumChanges);
    case GRAPH_STAT_SMALLEST_CHANGE: return p->SmallestChange;
    case GRAPH_STAT_LARGEST_CHANGE: return p->LargestChange;
    default: return 0;
  }
}

void CGraphWidget::SetCursorTime(double Time) {
  m_IsFollowing = false;
  UpdateView();
  // The inner max keeps the upper limit from falling below the lower one, for which std::clamp is
  // undefined. The cursor is then set to a whole microsecond.
  const double t = std::floor(std::clamp(Time, m_View.DataStart, std::max(m_View.DataStart, m_View.DataEnd)));
  m_View.CursorTime = t;
  // A pinned cursor keeps its place on the screen, so the view is scrolled under it instead.
  if (m_View.CursorPosition >= 0) {
    UpdateScrollBars();
    UpdateTransforms();
    SetScrollValue(0);
    SetScrollValue(TimeToScrollPos(Time));
  }
  RepaintIfNeeded();
}

// Reports the time after limiting, not the one asked for. SetCursorTime itself emits no
// CursorMoved, so a slot can use it to set another widget's cursor without setting off a chain of
// signals.
void CGraphWidget::MoveCursor(double Time) {
  SetCursorTime(Time);
  emit CursorMoved(m_View.CursorTime);
}

// Keeps a margin of one sixth of the visible width. With 0 to 600 visible and Time 550, 600 is
// less than 550 + 100, so the view is centered on 350 and shows 50 to 650. A pinned cursor or a
// hidden widget needs no scrolling.
void CGraphWidget::EnsureTimeVisible(double Time) {
  if (m_View.CursorPosition >= 0 || !isVisible()) return;
  const double w = m_View.VisibleEnd - m_View.VisibleStart;
  if (m_View.VisibleEnd < Time + w / 6 + 1e-15) {
    CenterOn(Time + w / 6 - w / 2, 0);
  } else if (m_View.VisibleStart > Time - w / 6 - 1e-15) {
    CenterOn(Time - w / 6 + w / 2, 0);
  }
}

void CGraphWidget::CenterOn(double Time, double Value) {
  const double w = m_View.VisibleEnd - m_View.VisibleStart;
  SetScrollValue(TimeToScrollPos(Time - w / 2));
  // Value is a scroll bar position; it is limited first because converting a double outside the
  // int range is undefined.
  m_Ui.verticalScrollBar->setValue(static_cast<int>(std::clamp(Value, -2147483647.0, 2147483647.0)));
  RepaintIfNeeded();
}

// Time becomes the left edge of the view, whereas CenterOn subtracts half the visible width first.
void CGraphWidget::ScrollTo(double Time) {
  SetScrollValue(TimeToScrollPos(Time));
  RepaintIfNeeded();
}

void CGraphWidget::SetPlotFont(const QFont& Font) {
  setFont(Font);
  const QFontMetrics fm(Font);
  // The measured sizes are stored before the legend geometry is worked out again for the new font.
  m_LineHeight = static_cast<U32>(fm.height());
  m_DigitWidth = static_cast<U32>(fm.horizontalAdvance(QLatin1Char('0')));
  UpdateLegendGeometry();
  RepaintIfNeeded();
}

void CGraphWidget::RemoveMenuAction(QAction* pAction) {
  for (int g = 0; g <= 9; ++g) {
    // The test with contains avoids creating empty groups, which operator[] would do.
    if (m_MenuActions.contains(g)) m_MenuActions[g].removeAll(pAction);
  }
}

bool CGraphWidget::HasNoData() {
  if (m_aGraphs.empty()) return true;
  double s = 0, e = 0;
  GetDataTimeRange(&s, &e);
  // A range of zero length counts as no data, even if there are graphs.
  return e - s == 0;
}

void CGraphWidget::RepaintIfNeeded() {
  // update only schedules a paint, so several calls in a row are merged into one.
  if (IsRepaintNeeded()) m_Ui.Canvas->update();
}

void CGraphWidget::showEvent(QShowEvent* pEvent) { QFrame::showEvent(pEvent); }
#include "moc_GraphWidget.cpp"
