/*
 * Graphs expressions over time by reading samples from the probe into a shared record store. The
 * setup model turns expressions into address ranges, which lay out the store and start the
 * sampling. A read timer then asks for samples; the answers go into the store, and a work timer
 * lets the setup model turn them into graph samples and repaints the page on show. A change of
 * expressions must lay out the store, drop the old records and restart the sampling, in that
 * order. The graph's cursor, the samples table and the timeline meet in SyncCursor.
 */
#include "views/graphs/DataGraphWindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QStackedWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "base/Log.h"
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
#include "project/UserFile.h"
#include "gui/DockWindow.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/TableHeader.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "target/Device.h"
#include "views/graphs/DataGraphModels.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/HssBuffer.h"
#include "views/graphs/SampleTable.h"
#include "views/graphs/GraphWindowSupport.h"

namespace {

// These numbers go straight to the ACTION_ functions and to MSG_Format, so each must stay equal to
// the id under which its command or message is known there.
enum : int {
  kDgIdWindowAdd = 108,
  kDgIdWindowRemove = 110,
  kDgIdWindowClear = 111,
  kIdDataGraphSetOffset = 312,
  kIdDataGraphSetSync = 313,
  kIdDataGraphAdd = 309,
  kMsgHardwareNoGraphs = 148,
  kMsgStartHssFailed = 75,
  kMsgExportingDataGraph = 151,
};


// The first window constructed puts itself here and takes itself out in its destructor; static
// callbacks reach the window through it.
CDataGraphWindow* g_pDataGraphWindow = nullptr;

I64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The text is formatted in a local buffer of 512 bytes, and fromUtf8 copies it, so the result
// outlives the buffer.
QString FormatMsg(int Id) {
  char acMsg[512];
  return QString::fromUtf8(MSG_Format(Id, acMsg, sizeof(acMsg)));
}

CDevice* Device() { return CDevice::GetInstance(); }
// This and the two tests below answer false without a device, so a caller that got true may use
// Device() without a null test of its own.
bool IsConnected() { return Device() && Device()->IsConnected(); }
bool IsHalted() { return Device() && Device()->IsHaltedPublished(); }
bool IsHssActive() { return Device() && Device()->IsHSSActive(); }

QAction* NewAction(QWidget* pParent, const char* sName, const char* sText, const char* sTip) {
  QAction* a = new QAction(QString::fromLatin1(sText), pParent);
  a->setObjectName(QLatin1String(sName));
  a->setToolTip(QString::fromLatin1(sTip));
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

}  // namespace

// The result of new is not kept here: the constructor stores the window in g_pDataGraphWindow
// before it does anything else, and the line below returns that.
CDataGraphWindow* CDataGraphWindow::GetInstance(QWidget* pParent) {
  if (!g_pDataGraphWindow) new CDataGraphWindow(pParent);
  return g_pDataGraphWindow;
}

CDataGraphWindow* CDataGraphWindow::FindInstance() { return g_pDataGraphWindow; }

CDataGraphWindow::CDataGraphWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Data Graph"), Flags) {
  // A further window leaves the pointer to the first one, and the destructor clears it only for
  // the window that it names.
  if (!g_pDataGraphWindow) g_pDataGraphWindow = this;
  m_sDefaultDir = GetSettingValue({QStringLiteral("AppData"), QStringLiteral("Data Graph")}, QStringLiteral("DefaultDir"), QString()).toString();
  SetupUi();
  // Both timers are single shot and are armed again by the handlers. The next read is thus asked
  // for 25 ms after an answer, and a slow probe delays the requests instead of piling them up.
  m_pReadTimer = new CTimer(this);
  m_pReadTimer->setInterval(25);
  m_pReadTimer->setSingleShot(true);
  m_pWorkTimer = new CTimer(this);
  m_pWorkTimer->setInterval(1);
  m_pWorkTimer->setSingleShot(true);
  connect(m_pReadTimer, &QTimer::timeout, this, &CDataGraphWindow::OnReadTimerTimeout);
  connect(m_pWorkTimer, &QTimer::timeout, this, &CDataGraphWindow::OnWorkTimerTimeout);
  connect(m_pActionClearData, &QAction::triggered, this, &CDataGraphWindow::OnActionClearDataTriggered);
  connect(m_pActionRemove, &QAction::triggered, this, &CDataGraphWindow::OnActionRemoveTriggered);
  // The command actions are bracketed, so that the console echoes them and reports their errors.
  Connect(m_pActionSetOffset, SIGNAL(triggered()), this, SLOT(OnActionSetOffsetTriggered()));
  Connect(m_pActionSetSync, SIGNAL(triggered()), this, SLOT(OnActionSetSyncTriggered()));
  connect(m_pActionUniform, &QAction::triggered, this, &CDataGraphWindow::OnActionTSFromFreqTriggered);
  connect(m_pActionLegend, &QAction::triggered, this, &CDataGraphWindow::OnActionShowLegendTriggered);
  Connect(m_pActionGraphAdd, SIGNAL(triggered()), this, SLOT(OnActionDataGraphAddTriggered()));
  connect(m_pActionRemoveAll, &QAction::triggered, this, &CDataGraphWindow::OnActionRemoveAllTriggered);
  connect(m_pTabs, &QTabWidget::currentChanged, this, &CDataGraphWindow::OnTabIndexChanged);
  connect(m_pTable, &CTableWidget::RowSelected, this, &CDataGraphWindow::OnSampleListRowSelected);
  connect(m_pGraph, &CGraphWidget::CursorMoved, this, &CDataGraphWindow::OnCursorMoved);
  connect(m_pGraph, &CGraphWidget::SettingChanged, this, &CDataGraphWindow::OnGraphWidgetSettingChanged);
  // On the application, the filter sees the events of other windows too, so eventFilter must test
  // the focus or the watched object before it acts on a key or a drop.
  qApp->installEventFilter(this);
  // Needs the models, the graph and the actions of SetupUi. It also empties the record store,
  // which is global and does not belong to this object.
  Clear();
  OnTabIndexChanged();
}

CDataGraphWindow::~CDataGraphWindow() {
  // Comes first, since eventFilter uses the pages and the table, which are about to go.
  qApp->removeEventFilter(this);
  // The views let go of the models before the window's widgets are hidden and destroyed.
  if (GetView()) GetView()->setModel(nullptr);
  m_pTable->SetModel(nullptr);
  m_pReadTimer->stop();
  m_pWorkTimer->stop();
  SetSettingValue({QStringLiteral("AppData"), QStringLiteral("Data Graph")}, QStringLiteral("DefaultDir"),
                  m_sDefaultDir.isEmpty() ? QDir::homePath() : m_sDefaultDir);
  if (g_pDataGraphWindow == this) g_pDataGraphWindow = nullptr;
}

void CDataGraphWindow::SetupUi() {
  QWidget* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("DataGraphWindow"));
  pCentral->setWindowTitle(QStringLiteral("Data Graph"));
  resize(630, 388);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/window-symbol-trace.png")));
  QVBoxLayout* pLayout = new QVBoxLayout(pCentral);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  QFrame* pTabBar = GUI_NewPlainFrame(pCentral, "frameTabBar");
  // Must be set before SetFlag(WF_TOOLBAR_SHOWN) below, because OnFlagChanged shows or hides this
  // frame.
  m_pTabBarFrame = pTabBar;
  QHBoxLayout* pTabLayout = new QHBoxLayout(pTabBar);
  pTabLayout->setSpacing(0);
  pTabLayout->setContentsMargins(0, 0, 0, 0);
  m_pTabs = new QTabWidget(pTabBar);
  m_pTabs->setObjectName(QStringLiteral("tabWidget"));
  m_pTabs->setDocumentMode(true);
  m_pTabs->setFocusPolicy(Qt::NoFocus);
  m_pTabs->setUsesScrollButtons(false);
  // The tab pages stay empty: the tab widget serves as a tab bar only, and OnTabIndexChanged shows
  // the page of the same index in m_pStack.
  for (const char* s : {"Setup", "Samples", "Graphs"}) m_pTabs->addTab(new QWidget(m_pTabs), QString::fromLatin1(s));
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
  pLayout->addWidget(m_pStack, 1);
  setCentralWidget(pCentral);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_TOOLBAR_SHOWN, true);
  // The order gives the stack its page numbers. Setup is added as 0 and the graphs as 1, then the
  // samples page is inserted at 1 and moves the graphs to 2. The actions and the tool bar come
  // after, as both put things into or take them from the graph.
  CreateSetupView();
  SetupGraphWidget();
  CreateSamplesTable();
  SetupActions();
  CreateDataGraphToolBar();
  UpdateTabBarStyle();
}

void CDataGraphWindow::UpdateTabBarStyle() { GRAPHWIN_FitTabBar(m_pTabs, m_pToolFrame, font()); }

void CDataGraphWindow::CreateSetupView() {
  QWidget* pPage = new QWidget(m_pStack);
  pPage->setObjectName(QStringLiteral("pageSetup"));
  QVBoxLayout* pLayout = new QVBoxLayout(pPage);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  CTreeView* pView = new CTreeView(pPage, false);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  pView->setDragDropMode(QAbstractItemView::DragDrop);
  CFilterHeaderView* pFilter = new CFilterHeaderView(pPage);
  pFilter->SetView(pView);
  SetFilterBar(pFilter);
  pLayout->addWidget(pFilter);
  m_pStack->addWidget(pPage);
  m_pSetup = new CDataGraphSetupDataModel(this);
  SetFlag(WF_NEW_ITEM_ROW, true);
  m_pSetup->HasEntryRow = true;
  SetDataModel(m_pSetup, nullptr);
  // One entry per column, in the order of DATAGRAPH_SETUP_COLUMNS; a column added there needs its
  // entry at the same place here, or the flags after it shift to the wrong columns.
  const U8 aFlags[DGCOL_COUNT] = {0x01, 0x02, 0x40, 0x40, 0x40, 0x40, 0x10, 0x40, 0x40};
  for (int c = 0; c < DGCOL_COUNT; ++c) SetColumnFlags(c, aFlags[c]);
  connect(pView, &QWidget::customContextMenuRequested, this, &CDataGraphWindow::OnContextMenuRequested);
}

void CDataGraphWindow::SetupGraphWidget() {
  QWidget* pPage = new QWidget(m_pStack);
  pPage->setObjectName(QStringLiteral("pageGraphs"));
  QHBoxLayout* pLayout = new QHBoxLayout(pPage);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pGraph = new CGraphWidget(pPage);
  m_pGraph->setObjectName(QStringLiteral("graphWidget"));
  m_pGraph->setFrameShape(QFrame::StyledPanel);
  m_pGraph->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(m_pGraph);
  // The choices offered for the frequency are those of the sampling speed variable, texts and
  // values in the same order, so a choice in the graph can be written back to the variable as it
  // is.
  const SYSVAR* pVar = &SysVarTable[VAR_HSS_SPEED];
  QList<int> aValues;
  for (I64 v : SYSVAR_GetChoiceValues(pVar)) aValues << static_cast<int>(v);
  m_pGraph->SetSamplingFrequencies(SYSVAR_GetChoiceTexts(pVar), aValues);
  // SettingChanged is not connected yet at this point, so showing the present speed does not write
  // it back as an edit.
  m_pGraph->SetSamplingFrequency(static_cast<int>(SYSVAR_GetValue(pVar)));
  // A static function carries no object, so CbGetSampleTime finds the window through FindInstance.
  m_pGraph->SetSnapFunction(&CDataGraphWindow::CbGetSampleTime);
  m_pGraph->SetPlotFont(GUI_GetFont(FONT_APP));
  m_pGraph->setAcceptDrops(true);
  m_pStack->addWidget(pPage);
}

void CDataGraphWindow::CreateSamplesTable() {
  QWidget* pPage = new QWidget(m_pStack);
  pPage->setObjectName(QStringLiteral("pageSamples"));
  QHBoxLayout* pLayout = new QHBoxLayout(pPage);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pTable = new CTableWidget(pPage);
  pLayout->addWidget(m_pTable);
  // Inserted before the graphs page, not appended: the page numbers must match the order of the
  // tabs Setup, Samples, Graphs.
  m_pStack->insertWidget(1, pPage);
  m_pSamples = new CDataGraphSamplesDataModel(this);
  GRAPHWIN_SetupSampleTable(m_pTable, m_pSamples, QStringLiteral("Data Graph"), kMsgExportingDataGraph,
                            GetDefaultExportPath());
  // The setup table has the window's name: the samples table's layout is kept under a name
  // of its own; older session files kept it under the window's name.
  if (auto* pHeader = qobject_cast<CTableHeader*>(m_pTable->GetInnerTable()->horizontalHeader())) {
    pHeader->SetName(QStringLiteral("Data Graph Samples"));
    pHeader->SetFormerName(QStringLiteral("Data Graph"));
  }
}

void CDataGraphWindow::SetupActions() {
  m_pActionRemove = NewAction(this, "actionDataGraphRemove", "&Remove", "Remove Selected Item");
  m_pActionRemove->setIcon(QIcon(QStringLiteral(":/Resources/Icons/cross-script.png")));
  m_pActionClearData = NewAction(this, "actionDataGraphClearData", "&Clear Data", "Resets the Window's Data Contents");
  m_pActionUniform = NewAction(this, "actionDataGraphUniformSampleSpacing", "&Uniform Sample Spacing",
                               "Uniform Sample Spacing");
  m_pActionUniform->setCheckable(true);
  m_pActionLegend = NewAction(this, "actionDataGraphShowLegend", "&Legend", "Show Legend");
  m_pActionLegend->setCheckable(true);
  m_pActionLegend->setChecked(true);
  m_pActionSetOffset = NewAction(this, "actionDataGraphSetOffset", "Set &Offset To Timeline", "Set Offset To Timeline");
  m_pActionSetSync = NewAction(this, "actionDataGraphSetSync", "&Set Synchronization",
                               "Enable/Disable Timeline Synchronization");
  m_pActionSetSync->setCheckable(true);
  for (QAction* a : {m_pActionLegend, m_pActionSetOffset, m_pActionSetSync}) a->setIconVisibleInMenu(false);
  m_pActionGraphAdd = NewAction(this, "actionDataGraphAdd", "&Graph", "Graph Symbol");
  m_pActionGraphAdd->setIcon(QIcon(QStringLiteral(":/Resources/Icons/signal-add.png")));
  m_pActionRemoveAll = NewAction(this, "", "&Remove All", "Remove All");
  if (QAction* pAdd = GetActionAdd()) {
    pAdd->setText(QStringLiteral("Add &Expression..."));
    pAdd->setIcon(GUI_GetIcon(QStringLiteral("symbol-plus.png")));
  }
  // An action's shortcut works only once the action belongs to a widget. With the context set in
  // NewAction, it then works while the focus is in this window or one of its children.
  for (QAction* a : {GetActionAdd(), m_pActionRemoveAll, m_pActionRemove, m_pActionClearData, m_pActionSetOffset,
                     m_pActionSetSync, m_pActionLegend, m_pActionUniform}) {
    if (a) addAction(a);
  }
  ACTION_LinkActions({m_pActionRemove, m_pActionClearData, m_pActionUniform, m_pActionLegend, m_pActionSetOffset,
                      m_pActionSetSync, m_pActionGraphAdd});
  m_pGraph->AddMenuAction(1, m_pActionClearData);
  m_pGraph->AddMenuAction(1, m_pActionSetOffset);
  m_pGraph->AddMenuAction(3, m_pActionUniform);
  m_pGraph->AddMenuAction(3, m_pActionLegend);
  if (QAction* pShow = GetActionShowToolbar()) m_pGraph->AddMenuAction(3, pShow);
}

void CDataGraphWindow::CreateDataGraphToolBar() {
  QFrame* pFrame = findChild<QFrame*>(QStringLiteral("frameToolBar"));
  m_pBar = new QToolBar(pFrame);
  m_pBar->setStyleSheet(QStringLiteral("QToolBar{border: 0px}"));
  if (pFrame && pFrame->layout() && m_pGraph) {
    m_pGraph->AddToolBarControls(m_pBar);
    pFrame->layout()->addWidget(m_pBar);
    QWidget::setTabOrder(m_pStack, m_pBar);
  }
}

QString CDataGraphWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("Not supported"); }

QString CDataGraphWindow::GetDefaultExportPath() const {
  return GRAPHWIN_GetDefaultExportPath(QStringLiteral("Tavro_DataGraph_"), m_sDefaultDir);
}

// After an export that succeeded, its directory becomes the default for the next path; the
// destructor keeps it in the settings. A failed export leaves the directory as it was.
bool CDataGraphWindow::ExportCSV(QString& sPath, const QString& sCaption) {
  const bool Ok = m_pTable->Export(sPath, sCaption);
  if (Ok) m_sDefaultDir = QFileInfo(sPath).absolutePath();
  return Ok;
}

U64 CDataGraphWindow::GetLastSampleTime() const {
  return m_pSetup ? m_pSetup->GetSampleTime(static_cast<I64>(HSS_GetNewestIndex())) : 0;
}

bool CDataGraphWindow::HasSamples() const { return HSS_GetNumWritten() > 0; }

// Snaps a time to a sample: FindSample gives a record for the time, and GetSampleTime gives that
// record's own time. Without a window, a model or records the answer is 0.
U64 CDataGraphWindow::CbGetSampleTime(U64 Time, int) {
  CDataGraphWindow* w = FindInstance();
  if (!w || !w->m_pSetup || HSS_GetNumWritten() == 0) return 0;
  return w->m_pSetup->GetSampleTime(w->m_pSetup->FindSample(Time));
}

// ---------------------------------------------------------------------------
// Expressions

void CDataGraphWindow::AddExpressions(const QStringList& Texts) {
  // Empty texts, repeats and expressions that have a row already are left out first. With rows a
  // and b, the texts b, c, c and an empty one leave just c. If nothing is left, the records and
  // the running sampling stay untouched.
  if (!m_pSetup) return;
  QStringList aNew;
  for (const QString& s : Texts) {
    if (m_pSetup->FindRow(s) < 0 && !aNew.contains(s) && !s.isEmpty()) aNew << s;
  }
  if (aNew.isEmpty()) return;
  // Also where the access is only emulated: the probe itself cannot read while the target runs.
  if (Device() && Device()->GetCapability(DEVICE_CAP_BMA) != 1) {
    LogInfo(FormatMsg(kMsgHardwareNoGraphs));
  }
  // Taken before the model reset, which may cost the view its focus; it is given back near the
  // end.
  const bool HadFocus = HasFocus();
  // AddExpression can refuse a text, so the number of new rows comes from the counts before and
  // after, not from the length of aNew.
  const int Before = m_pSetup->GetCount();
  m_pSetup->BeginResetModel();
  for (const QString& s : aNew) m_pSetup->AddExpression(s);
  // The ranges must be current before ConfigureSampleBuffer reads them and before the sampling
  // starts again.
  m_pSetup->RebuildSampledRanges();
  m_pSetup->EndReset();
  const int Added = m_pSetup->GetCount() - Before;
  if (Added <= 0) return;
  // One graph is added per new row, in row order, so that graph n belongs to row n. RemoveItem
  // relies on this when it removes a graph by its row.
  for (int r = Before; r < m_pSetup->GetCount(); ++r) {
    const CSymbol s = m_pSetup->GetSymbol(r);
    m_pGraph->AddGraph(m_pSetup->GetExpression(r).GetText(), static_cast<int>(s.FileClass), s.TypeInfo.BaseCode,
                       QString());
  }
  // First the store gets the new layout, then what is left of the old data goes from the models
  // and graphs, and only at the end is the sampling started again.
  ConfigureSampleBuffer();
  ClearData();
  SetDefaultDisplayFormats(Added);
  emit ContentChanged();
  if (HadFocus && GetView()) GetView()->setFocus();
  RestartSampling();
}

void CDataGraphWindow::AddItem(const QString& sText) { AddExpressions(QStringList{sText}); }

void CDataGraphWindow::RemoveItem(const QString& sText) {
  if (!m_pSetup) return;
  const int Row = m_pSetup->FindRow(sText);
  if (Row < 0) return;
  // The graph goes by the row's number, which holds good only until the expression is taken out of
  // the model.
  m_pGraph->RemoveGraph(Row);
  // The qualified call saves the view's state without this class's BackupState, which would also
  // overwrite the expression list in m_Backups. RestoreState brings the state back after the
  // reset.
  CModelViewWindow::BackupState(0);
  m_pSetup->BeginResetModel();
  m_pSetup->RemoveExpression(Row);
  m_pSetup->RebuildSampledRanges();
  m_pSetup->EndReset();
  RestoreState(0, 0);
  ConfigureSampleBuffer();
  ClearData();
  emit ContentChanged();
  RestartSampling();
}

// Handles the last n rows, going up from the end: of 5 rows with n = 2, rows 4 and 3. The max
// keeps the loop in range if n exceeds the count. Rows with an invalid symbol or base code 11 or
// 12 are passed over, and the others get format 16 or 10 by their type tag.
void CDataGraphWindow::SetDefaultDisplayFormats(int n) {
  const int Count = m_pSetup->GetCount();
  for (int r = Count - 1; r >= std::max(0, Count - n); --r) {
    const CSymbol s = m_pSetup->GetSymbol(r);
    if (s.TypeInfo.BaseCode == 11 || s.TypeInfo.BaseCode == 12 || !s.IsValid()) continue;
    const bool IsHex = s.TypeTag == 0x0f || s.TypeTag == 0x01 || s.TypeTag == 0x10;
    m_pSetup->SetItemDataRecursive(m_pSetup->index(r, 0), ITEM_ROLE_DISPLAY_FORMAT, IsHex ? 16 : 10, false, true);
  }
}

void CDataGraphWindow::ConfigureSampleBuffer() {
  const QAddrRanges& Ranges = m_pSetup->GetSampledRanges();
  // Without expressions there is nothing to sample, and the store's memory is given back.
  if (Ranges.isEmpty()) {
    HSS_Free();
    return;
  }
  std::vector<HSS_RANGE> aTable;
  for (const CAddrRange& r : Ranges) aTable.push_back(HSS_RANGE{r.Start, r.End()});
  const HSS_BUFFER& b = HSS_Buffer;
  // The counts are compared first, so that memcmp reads no further than the table the buffer
  // holds.
  const bool Same = b.NumRanges == aTable.size() && b.paRanges &&
                    std::memcmp(b.paRanges, aTable.data(), sizeof(HSS_RANGE) * aTable.size()) == 0;
  if (Same && b.pData) return;
  HSS_SetCapacity(HSS_GetCapacityLimit());
  // Records are cut by the ranges in force, so those of the old layout are dropped before the new
  // ranges are set.
  HSS_ClearRecords();
  HSS_SetRanges(static_cast<U32>(aTable.size()), aTable.data());
}

void CDataGraphWindow::ClearData() {
  // A read posted before answers with samples taken before: of the old expressions when
  // they changed, laid out as the store no longer is. Such answers are dropped (OnJobEvent).
  if (Device()) m_FirstCurrentReadSeqNo = Device()->GetNumJobsPosted();
  // The store is emptied before the models refresh and the graphs clear, so that none of them
  // picks up old records again. The expressions and their graphs stay; Clear is what removes
  // those.
  HSS_ClearRecords();
  if (m_pSetup) m_pSetup->Refresh();
  if (m_pSamples) m_pSamples->Refresh();
  if (m_pGraph) m_pGraph->OnActionClearDataTriggered();
  OnDocStateChanged();
}

// A debug snapshot's load drops what the probe holds as it begins, so that the records after
// the snapshot's are those that the target gives after the load. Samples held in the layout
// of expressions changed since are never stored anyway (m_IsProbeLayoutOld).
void CDataGraphWindow::DropHeldSamples() {
  if (IsHssActive() && !m_IsProbeLayoutOld) RestartProbeSampling();
}

// The probe's sampling starts again, which drops what it holds, and the store is emptied;
// reads posted before bring nothing (ClearData).
void CDataGraphWindow::RestartProbeSampling() {
  // The sampling started below uses the current expressions, so what it brings may be stored
  // again.
  m_IsProbeLayoutOld = false;
  // No read is to be posted between the stop and the new start; OnDeviceStartHSSDone arms the
  // timer once the start is answered.
  m_pReadTimer->stop();
  if (m_pSetup) DATAGRAPH_StopSampling();
  ClearData();
  // A closed window leaves the sampling stopped, and OnOpened starts it later.
  if (IsOpen() && m_pSetup) m_pSetup->StartSampling();
}

void CDataGraphWindow::Clear() {
  ClearData();
  if (m_pSetup) {
    // Stopped while the model still holds its expressions; once they are gone nothing here could
    // use the samples.
    DATAGRAPH_StopSampling();
    m_pSetup->Clear();
  }
  if (m_pSamples) m_pSamples->Clear();
  if (m_pGraph) m_pGraph->RemoveAllGraphs();
  OnDocStateChanged();
  emit ContentChanged();
}

void CDataGraphWindow::RestartSampling() {
  if (IsHalted()) {
    // While halted, the restart waits for OnDeviceAboutToResume. The probe may still hold samples
    // in the old layout: if a is sampled, the target halts and b is added, the reads that follow
    // bring records of a alone, which m_IsProbeLayoutOld keeps out of the store. The or keeps the
    // mark through further changes in the same halt.
    m_RestartOnResume = true;
    m_IsProbeLayoutOld = m_IsProbeLayoutOld || IsHssActive();
    return;
  }
  RestartProbeSampling();
}

// Going from 1000 to 2000, the graph reports the change, OnGraphWidgetSettingChanged edits the
// variable, and OnSysVarChanged calls this method again. That inner call finds the variable at
// 2000 before and after, and restarts. The outer call sees 2000 instead of 1000 and returns, so
// the sampling restarts once.
void CDataGraphWindow::SetSamplingFrequency(int Hz) {
  // Another rate chosen here reaches the sampling speed through Edit.SysVar, whose
  // change has restarted the sampling at it by the time the selection returns.
  const U64 Before = SYSVAR_GetValue(&SysVarTable[VAR_HSS_SPEED]);
  m_pGraph->SetSamplingFrequency(Hz);
  if (SYSVAR_GetValue(&SysVarTable[VAR_HSS_SPEED]) != Before) return;
  RestartProbeSampling();
}

// ---------------------------------------------------------------------------
// Sampling

void CDataGraphWindow::OnReadTimerTimeout() {
  // If a test fails, nothing is posted and the timer is not armed again, so the chain of reads
  // ends here. Device events such as a halt, a resume, a step or a new start of the sampling begin
  // it again.
  if (IsEnabled() && IsVisible() && IsConnected() && IsHssActive() && Device()->IsSessionStarted()) {
    Device()->ReadHSSAsync();
  }
}

void CDataGraphWindow::OnJobEvent(DEVICE_JOB* pJob) {
  // ClearData notes the number of jobs posted so far. If that was 40, a read with number 39 is
  // dropped and one with number 40 is taken. The return skips the base class, so
  // OnDeviceReadHSSDone does not run for the dropped answer; the timer is armed here instead, or
  // the reads would stop.
  if (pJob->Type == JT_READ_HSS && pJob->SeqNo < m_FirstCurrentReadSeqNo) {
    if (IsHssActive()) m_pReadTimer->start();
    return;
  }
  CModelViewWindow::OnJobEvent(pJob);
}

void CDataGraphWindow::OnDeviceReadHSSDone(U32 Cnt, I32 Result, U8* paData) {
  const U32 n = std::min(static_cast<U32>(Result), Cnt);
  if (n == 0) ++m_EmptyReads;
  // Samples of the expressions before a change made while halted (taken before the halt,
  // read after the change) are not cut into records of the new layout.
  if (!m_IsProbeLayoutOld) HSS_Store(paData, n);
  const U64 PC = Device() ? Device()->GetPC() : ~0ull;
  // Tested after the store, so that the samples of this very answer go too. As long as the target
  // stands at the reset address, what comes in was taken before the reset or on the way to it.
  if (m_pGraph->GetClearMode() == GRAPH_CLEAR_ON_RESET && IsHalted() && PC == m_ResetPC) ClearData();
  // Empty answers counted 1 to 3 just ask again. The fourth sets the count back to 0. On a halted
  // target the probe is then taken as drained: the reads end and the cursor goes to the newest
  // sample. On a running target the reads go on.
  if (m_EmptyReads <= 3) {
    m_pReadTimer->start();
  } else {
    m_EmptyReads = 0;
    if (IsHalted()) {
      m_pReadTimer->stop();
      // The large time stands for the end of the data. Both graph and table move, but the timeline
      // is not told, since the user chose no time.
      SyncCursor(GRAPH_FLOAT_MAX, true, true, false);
    } else {
      m_pReadTimer->start();
    }
  }
  Update(PC, PC == ~0ull ? 1 : 0);
}

// Milliseconds between repaints of the page on show: about 30 a second for the graphs, 20 for the
// setup table and 10 for the samples, which is also the answer before the stack exists.
int CDataGraphWindow::GetPageRepaintPeriod() const {
  if (!m_pStack) return 100;
  switch (m_pStack->currentIndex()) {
    case 2: return 33;
    case 0: return 50;
    default: return 100;
  }
}

void CDataGraphWindow::OnWorkTimerTimeout() {
  if (!IsEnabled()) return;
  const I64 Now = NowMs();
  // A pass runs when more than 10 ms have gone by, or at once if the last pass brought records, so
  // a backlog is worked off in short steps that let other events through. The unsigned cast makes
  // a clock that was set back count as a very long time instead of blocking the passes.
  if (static_cast<U64>(Now - m_LastProcessMs) > 10 || m_LastAdded > 0) {
    m_LastAdded = m_pSetup ? m_pSetup->ProcessSamples() : 0;
    m_LastProcessMs = Now;
  }
  if (Now - m_LastRepaintMs > GetPageRepaintPeriod()) {
    // With the target halted and no new records the page would look the same, so the repaint is
    // saved.
    if (m_LastAdded > 0 || (IsConnected() && !IsHalted())) Repaint();
    m_LastRepaintMs = Now;
  }
  if (Now - m_LastResizeMs > 2000) {
    // On the setup page the expression column is left out and keeps its width.
    for (int c = (m_pStack->currentIndex() == 0 ? 1 : 0); c < DGCOL_COUNT; ++c) ResizeColumn(c);
    m_LastResizeMs = Now;
  }
  if (Now - m_LastStatusMs > 200) {
    emit StatusTextChanged();
    m_LastStatusMs = Now;
  }
  // The timer goes on only while records come in; after that, Update starts it again with the next
  // answer.
  if (m_LastAdded > 0) m_pWorkTimer->start();
}

// Ignores both arguments. It is the link from a finished read to OnWorkTimerTimeout, which does
// the processing, so the read handler itself stays short.
void CDataGraphWindow::Update(U64, U8) {
  Repaint();
  m_pWorkTimer->start();
}

void CDataGraphWindow::Repaint() {
  CTreeView* pView = qobject_cast<CTreeView*>(GetView());
  // While a cell of the setup table is being edited, a refresh could disturb the input, so nothing
  // is repainted until the editor closes.
  if (pView && pView->GetEditIndex().isValid()) return;
  // Just the page on show is refreshed; OnTabIndexChanged repaints after a switch, so that a page
  // hidden until then catches up.
  switch (m_pStack ? m_pStack->currentIndex() : -1) {
    case 0: m_pSetup->NotifyDataChanged(QModelIndex(), QModelIndex()); break;
    case 1:
      m_pSamples->NotifyDataChanged(QModelIndex(), QModelIndex());
      m_pTable->GetInnerTable()->viewport()->update();
      break;
    case 2: m_pGraph->RepaintIfNeeded(); break;
    default: break;
  }
}

QString CDataGraphWindow::GetStatusText() {
  const HSS_BUFFER& b = HSS_Buffer;
  // The number of records still held: 1500 written into 1000 slots give 1000, 300 written give
  // 300. Without a record layout it is 0.
  const U64 Count = b.RecordSize ? std::min(HSS_GetNumWritten(), HSS_GetNumSlots()) : 0;
  U64 Span = 0;
  // The time from the first to the last record held. The times are in microseconds and the text
  // shows milliseconds, so 2000 and 502000 give 500.
  if (m_pSetup && Count > 0) Span = (m_pSetup->GetSampleTime(static_cast<I64>(Count - 1)) - m_pSetup->GetSampleTime(0)) / 1000;
  const U64 Gap = m_pSetup ? m_pSetup->LargestGap : 0;
  const U64 GapTime = m_pSetup ? m_pSetup->LargestGapTime : 0;
  return QStringLiteral("Data Graph: ") + TEXT_FormatUInt64(Count, true) + QStringLiteral(" samples ") +
         TEXT_Parenthesize(TEXT_FormatUInt64(Span, true) + QStringLiteral("ms")) + QStringLiteral(". Max delta: ") +
         TEXT_FormatUInt64(Gap, true) + QStringLiteral(" us @ ") + TEXT_FormatUInt64(GapTime, true) +
         QStringLiteral(" us");
}

// The expressions belong to the project's program: the next project starts without them
// (its session file brings its own).
void CDataGraphWindow::OnProjectFileClosed(const QString&) { Clear(); }

// Not RestartProbeSampling directly: a window opened on a halted target waits for the resume.
void CDataGraphWindow::OnOpened() { RestartSampling(); }

// The probe stops sampling for a window nobody sees, but the expressions and the records taken so
// far are kept.
void CDataGraphWindow::OnClosed() {
  m_pReadTimer->stop();
  DATAGRAPH_StopSampling();
}

void CDataGraphWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_HSS_SPEED) {
    // The speed is set already: the graph shows it, and the sampling restarts at it.
    m_pGraph->SetSamplingFrequency(static_cast<int>(Value), false);
    SetSamplingFrequency(static_cast<int>(Value));
    Repaint();
  }
}

void CDataGraphWindow::SetPreference(int SysVarID, I64 Value) {
  CModelViewWindow::SetPreference(SysVarID, Value);
  if (SysVarID == PREF_DATA_GRAPH_DATA_LIMIT) ConfigureSampleBuffer();
}

void CDataGraphWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  // An attach may find the target running, in which case no resume follows that would start the
  // sampling.
  if (Mode == CM_ATTACH) RestartProbeSampling();
  m_pGraph->RepaintIfNeeded();
  OnDocStateChanged();
}

void CDataGraphWindow::OnDeviceAboutToDisconnect() {
  // What the probe held in an old layout does not outlast the connection, so the mark is dropped
  // with it.
  m_IsProbeLayoutOld = false;
  m_pReadTimer->stop();
  // Belongs here, before the connection ends: the stop is posted only while connected.
  DATAGRAPH_StopSampling();
  Invalidate();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  m_pGraph->RepaintIfNeeded();
  OnDocStateChanged();
}

void CDataGraphWindow::OnDeviceAboutToResume(RESUME_MODES) {
  if (!m_RestartOnResume) return;
  // The restart that RestartSampling or a halt put off is done now, before the target runs, so
  // that the samples after the resume have the current layout.
  m_RestartOnResume = false;
  RestartProbeSampling();
}

void CDataGraphWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  if (m_pGraph->GetClearMode() == GRAPH_CLEAR_ON_RESUME && Mode == GO_USER) ClearData();
  // The reads may have ended after the empty answers of the halt; the target gives samples again
  // from here on.
  if (IsHssActive()) m_pReadTimer->start();
  CModelViewWindow::OnDeviceResumeDone(Mode);
}

void CDataGraphWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  // No sampling was running at this halt, so the next resume must start it.
  if (!IsHssActive()) m_RestartOnResume = true;
  // The probe may still hold samples taken before the halt; the reads go on until
  // OnDeviceReadHSSDone finds it empty.
  m_pReadTimer->start();
  m_pSetup->ClearCaches(50);
  CWindow::OnDeviceHaltDone(PC, Reason);
}

void CDataGraphWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  // Kept for OnDeviceReadHSSDone, which compares the address of later answers with it. Other reset
  // modes leave the old address.
  if (Mode == RM_RESET_HALT) m_ResetPC = PC;
  if (m_pGraph->GetClearMode() != GRAPH_CLEAR_NEVER) ClearData();
  Invalidate();
  CWindow::OnDeviceHaltDone(PC, static_cast<HALT_REASONS>(Mode));
}

void CDataGraphWindow::OnDeviceRunToSymbolDone(U64 PC) {
  // The symbol's address takes the place of the reset address, so under clear-on-reset, late
  // samples of the run up to it are dropped as well.
  m_ResetPC = PC;
  if (!IsHssActive()) m_RestartOnResume = true;
  if (m_pGraph->GetClearMode() != GRAPH_CLEAR_NEVER) ClearData();
}

void CDataGraphWindow::OnDeviceStepped(U64 PC) {
  // Fetches the samples taken during the step, as the reads may have ended while the target stood
  // still.
  if (IsHssActive()) m_pReadTimer->start();
  CModelViewWindow::OnDeviceStepped(PC);
}

void CDataGraphWindow::OnDeviceStartHSSDone(U32, U64*, I32) { m_pReadTimer->start(); }

void CDataGraphWindow::OnDeviceStartHSSFailed(U32, U64*, I32) {
  m_pReadTimer->stop();
  LogError(FormatMsg(kMsgStartHssFailed));
}

// ---------------------------------------------------------------------------
// Pages, keys, menus and actions

void CDataGraphWindow::OnTabIndexChanged() {
  // The focus is looked at before the page changes, since hiding the old page can take it away. It
  // is passed on only if the window had it, so a tab switched from elsewhere does not steal it.
  const int Tab = m_pTabs->currentIndex();
  const bool HadFocus = HasFocus();
  if (Tab == 2) {
    m_pStack->setCurrentIndex(2);
    m_pGraph->EnsureTimeVisible(m_pGraph->View().CursorTime);
    if (HadFocus) m_pGraph->setFocus();
  } else if (Tab == 0) {
    m_pStack->setCurrentIndex(0);
    if (HadFocus && GetView()) GetView()->viewport()->setFocus();
  } else {
    m_pStack->setCurrentIndex(1);
    m_pTable->ScrollToRow(m_pTable->GetSelectedRow());
    if (HadFocus) m_pTable->setFocus();
  }
  Repaint();
}

bool CDataGraphWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The focus test keeps the Tab and Enter keys of other windows out of this.
  if (pEvent->type() == QEvent::KeyPress && HasFocus()) {
    QKeyEvent* e = static_cast<QKeyEvent*>(pEvent);
    if (e->key() == Qt::Key_Tab) {
      if (OnTabKeyPressed()) return true;
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_Sync.IsEditActive) {
      CommitOffsetEdit();
      return true;
    }
  }
  // The graph takes drops for the window.
  if (pWatched == m_pGraph && (pEvent->type() == QEvent::DragEnter || pEvent->type() == QEvent::Drop)) {
    if (pEvent->type() == QEvent::DragEnter) {
      OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
    } else {
      OnDragDrop(static_cast<QDropEvent*>(pEvent));
    }
    // An accepted drag or drop ends here; one that was refused goes on to the graph as usual.
    return pEvent->isAccepted();
  }
  if (pEvent->type() == QEvent::Show && m_pTable && m_pStack) {
    // Page 2 is the graphs page, whose height is the measure for the samples table.
    QWidget* pPage = m_pStack->widget(2);
    m_pTable->SetFallbackHeight(pPage->contentsRect().height() -
                                m_pTable->GetInnerTable()->horizontalHeader()->height() -
                                GUI_GetLineHeight(FONT_TABLE_HEADER) - 6);
  }
  return CModelViewWindow::eventFilter(pWatched, pEvent);
}

// The Tab key goes from Setup to Samples to Graphs. There it returns false, so that Qt moves the
// focus through the controls of the tool bar, until the last of them leads back to Setup.
bool CDataGraphWindow::OnTabKeyPressed() {
  const int Tab = m_pTabs->currentIndex();
  if (Tab < 2) {
    m_pTabs->setCurrentIndex(Tab + 1);
    return true;
  }
  // From the tool bar's last control the chain goes round to the Setup page.
  const QList<QAction*> Actions = m_pBar ? m_pBar->actions() : QList<QAction*>();
  QWidget* pLast = Actions.isEmpty() ? nullptr : m_pBar->widgetForAction(Actions.last());
  if (pLast && QApplication::focusWidget() == pLast) {
    m_pTabs->setCurrentIndex(0);
    return true;
  }
  return false;
}

void CDataGraphWindow::OnFocusChanged(bool HasFocus) {
  // Run again to hand the focus on to the widget of the current page.
  OnTabIndexChanged();
  CModelViewWindow::OnFocusChanged(HasFocus);
}

// The tabs and the tool bar beside them are the window's tool bar: its show action and
// the user file's tool-bar setting show and hide them together.
void CDataGraphWindow::OnActionShowToolbarTriggered() {
  // The flag is the one state here. OnFlagChanged shows or hides the frame by it, and
  // OnDocStateChanged sets the action's check mark from it.
  if (QAction* a = GetActionShowToolbar()) SetFlag(WF_TOOLBAR_SHOWN, a->isChecked());
}

void CDataGraphWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  CModelViewWindow::OnFlagChanged(Flag, Value);
  if (Flag == WF_TOOLBAR_SHOWN) m_pTabBarFrame->setVisible(Value);
}

void CDataGraphWindow::OnDocStateChanged() {
  CModelViewWindow::OnDocStateChanged();
  // setChecked emits toggled but not triggered, so this does not set off
  // OnActionShowToolbarTriggered in turn.
  if (QAction* a = GetActionShowToolbar()) a->setChecked(TestFlag(WF_TOOLBAR_SHOWN));
}

void CDataGraphWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  const QAbstractItemView* pView = GetView();
  if (pData && (pData->hasFormat(QStringLiteral(".symbol")) || pData->hasFormat(QStringLiteral("text/plain"))) &&
      pView && pView->dragDropMode() != QAbstractItemView::NoDragDrop) {
    pEvent->acceptProposedAction();
  }
}

void CDataGraphWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  const QAbstractItemView* pView = GetView();
  if (!pData || !pView) return;
  const QAbstractItemView::DragDropMode Mode = pView->dragDropMode();
  const QString sText = pData->text().trimmed();
  // Tested again, as OnDragEnter refuses only views without any drag and drop, while a drop needs
  // a mode that takes drops. A text of blanks alone is empty after the trim.
  if ((Mode != QAbstractItemView::DragDrop && Mode != QAbstractItemView::DropOnly) || sText.isEmpty()) return;
  pEvent->acceptProposedAction();
  // The drop goes through the same command as the Add dialog instead of calling AddItem.
  ACTION_Perform(kDgIdWindowAdd, QStringLiteral("Data Graph"), sText);
}

// Tells whether Escape has something to end here: an offset edit, or the focus on a control from
// which CancelOperation returns it to the current page. The tests go by class name and hold for
// derived classes too.
bool CDataGraphWindow::IsEscapeKeyOpActive() {
  if (m_Sync.IsEditActive) return true;
  QWidget* w = QApplication::focusWidget();
  return w && (w->inherits("QToolButton") || w->inherits("QComboBox") || w->inherits("QAbstractItemView") ||
               w->inherits("QSlider"));
}

void CDataGraphWindow::CancelOperation() {
  if (m_Sync.IsEditActive) {
    CancelOffsetEdit();
  } else {
    OnTabIndexChanged();
  }
}

void CDataGraphWindow::OnContentChanged() {
  Repaint();
  CModelViewWindow::OnContentChanged();
}

void CDataGraphWindow::OnContextMenuRequested(QPoint Pos) {
  if (m_pStack->currentIndex() != 0 || !isVisible() || !m_pSetup) return;
  CPopupMenu Menu(this);
  // The view may show filtered rows, so its index is mapped to a row of the setup model before
  // that is asked about it.
  const QModelIndex Current = GetView() ? MapToSource(GetView()->currentIndex()) : QModelIndex();
  // Only a top-level row below GetCount is an expression; the entry row for a new one lies at
  // GetCount and gets the general menu.
  const bool IsRow = Current.isValid() && !Current.parent().isValid() && Current.row() < m_pSetup->GetCount();
  if (IsRow) Menu.addAction(m_pActionRemove);
  CWindow::AddMenuSeparator(&Menu, QString());
  // The display formats of the current expression, or of all when none is current.
  if (IsRow) {
    AddDisplayAsMenu(Pos, &Menu);
  } else {
    CWindow::AddDisplayAllAsMenu(Pos, &Menu);
  }
  CWindow::AddMenuSeparator(&Menu, QString());
  if (GetActionAdd()) Menu.addAction(GetActionAdd());
  Menu.addAction(m_pActionRemoveAll);
  if (HasSamples()) {
    CWindow::AddMenuSeparator(&Menu, QString());
    Menu.addAction(m_pActionClearData);
  }
  CWindow::AddMenuSeparator(&Menu, QString());
  if (actionToggleFilterBar) Menu.addAction(actionToggleFilterBar);
  if (GetActionShowToolbar()) Menu.addAction(GetActionShowToolbar());
  MENU_Exec(&Menu, GetView() ? GetView()->viewport()->mapToGlobal(Pos) : mapToGlobal(Pos));
}

void CDataGraphWindow::OnActionAddTriggered() {
  CInputDialog Dialog(this);
  Dialog.SetTitle(QStringLiteral("Add Expression"));
  if (Dialog.groupBox) Dialog.groupBox->setTitle(QStringLiteral("Expression"));
  Dialog.setWindowIcon(GUI_GetIcon(QStringLiteral("symbol-plus.png")));
  const QString s = Dialog.GetText();
  if (s.isEmpty()) return;
  // The arguments are laid down first and the triggered action picks them up, so the two calls
  // belong together.
  ACTION_SetArgValues(kDgIdWindowAdd, QStringLiteral("Data Graph"), s);
  ACTION_Trigger(kDgIdWindowAdd);
}

void CDataGraphWindow::OnActionDataGraphAddTriggered() {
  if (!ACTION_CheckArgCount(kIdDataGraphAdd, 1)) return;
  const QString s = ACTION_GetSingleArg(kIdDataGraphAdd);
  // Cleared as soon as they are read, so that a later run of the action does not find them again.
  ACTION_ClearArgs(kIdDataGraphAdd);
  ACTION_Perform(kDgIdWindowAdd, QStringLiteral("Data Graph"), s);
  OnDocStateChanged();
}

void CDataGraphWindow::OnActionRemoveTriggered() {
  const QModelIndex i = GetView() ? MapToSource(GetView()->currentIndex()) : QModelIndex();
  // Leaves out the entry row, which has no expression to remove.
  if (!i.isValid() || i.row() >= m_pSetup->GetCount()) return;
  ACTION_SetArgValues(kDgIdWindowRemove, QStringLiteral("Data Graph"), m_pSetup->GetExpression(i.row()).GetText());
  ACTION_Trigger(kDgIdWindowRemove);
}

void CDataGraphWindow::OnActionRemoveAllTriggered() {
  if (MSGBOX_ConfirmClear(m_pActionRemoveAll) == 1) CWindow::OnActionClearTriggered();
}

void CDataGraphWindow::OnActionClearDataTriggered() {
  if (MSGBOX_AskClearDataGraph() != 1) return;
  ClearData();
}

void CDataGraphWindow::OnActionShowLegendTriggered() {
  m_pGraph->GetLegend()->setVisible(m_pActionLegend->isChecked());
  m_pGraph->GetCanvas()->update();
}

void CDataGraphWindow::OnActionTSFromFreqTriggered() {
  m_pSetup->IsUniformSpacing = m_pActionUniform->isChecked();
  // The graphs are built again from the records the buffer still holds.
  m_pGraph->OnActionClearDataTriggered();
  HSS_BUFFER& b = HSS_Buffer;
  // Marks the held records as unread again. Once the ring has wrapped, the oldest lies where the
  // next write goes: with capacity 1000 and 1500 written, 1000 are unread from WriteOffset on.
  // With 300 written, 300 are unread from offset 0.
  b.Unread = std::min(b.Written, b.Capacity);
  b.ReadOffset = b.Written > b.Capacity ? b.WriteOffset : 0;
  m_pSetup->Refresh();
  // Makes the next pass of OnWorkTimerTimeout process at once, even if the last was less than 10
  // ms ago.
  m_LastAdded = 1;
  m_pWorkTimer->start();
}

void CDataGraphWindow::OnGraphWidgetSettingChanged(int Setting, int NewValue) {
  if (Setting != GRAPH_SETTING_SAMPLING_FREQUENCY) return;
  // The max turns a negative value into 0, which the unsigned cast would otherwise make a huge
  // one.
  ACTION_EditSysVar(VAR_HSS_SPEED, static_cast<U64>(std::max(NewValue, 0)), true);
}

// ---------------------------------------------------------------------------
// Cursor and timeline

void CDataGraphWindow::SyncCursor(double x, bool MoveGraph, bool MoveTable, bool SelectTime) {
  // Callers leave out the side that the move came from: the graph's cursor passes MoveGraph false,
  // a chosen table row MoveTable false, and the timeline SelectTime false. Without this the parts
  // would keep moving each other.
  if (!m_pGraph || !HasSamples()) return;
  x = std::floor(x);
  // A cursor already at this time is not set again, and the view does not jump.
  if (MoveGraph && std::fabs(m_pGraph->View().CursorTime - x) >= 1e-15) {
    m_pGraph->SetCursorTime(x);
    m_pGraph->EnsureTimeVisible(m_pGraph->View().CursorTime);
  }
  // After a move the time is read back from the graph, so that the table follows the place where
  // the cursor really ended up.
  if (MoveTable) ScrollSamplesToTime(MoveGraph ? m_pGraph->View().CursorTime : x);
  // The timeline follows only while the target stands still or is not connected, and not during an
  // offset edit, when the relation of the two times is just being changed.
  if (SelectTime && (!IsConnected() || IsHalted()) && !m_Sync.IsEditActive) {
    emit TimeSelected(GRAPHSYNC_ToTimelineTime(m_pGraph, x));
  }
  Repaint();
}

void CDataGraphWindow::ScrollSamplesToTime(double x) {
  // Times before 0 become 0, because converting a negative double to an unsigned integer is
  // undefined.
  const I64 r = m_pSetup ? m_pSetup->FindSample(static_cast<U64>(std::max(0.0, x))) : 0;
  if (r != m_pTable->GetSelectedRow()) {
    m_pTable->ScrollToRow(r);
    m_pTable->SelectRow(r, false);
  }
}

void CDataGraphWindow::OnCursorMoved(double TimeUS) { SyncCursor(TimeUS, false, true, true); }

void CDataGraphWindow::OnSampleListRowSelected(U64 Row) {
  SyncCursor(static_cast<double>(m_pSetup ? m_pSetup->GetSampleTime(static_cast<I64>(Row)) : 0), true, false, true);
}

void CDataGraphWindow::OnTimeSelected(I64 TimeNS) {
  // A time that this window sent out itself is ignored, or its own signal would move the cursor a
  // second time.
  if (sender() == this || !IsOpen()) return;
  SyncCursor(GRAPHSYNC_FromTimelineTime(m_pGraph, TimeNS), true, true, false);
}

void CDataGraphWindow::OnActionSetSyncTriggered() {
  if (GRAPHSYNC_OnSetSync(kIdDataGraphSetSync, m_pActionSetSync, m_pActionSetOffset, &m_Sync, m_pGraph)) {
    SyncCursor(m_pGraph->View().CursorTime, true, true, true);
  }
}

void CDataGraphWindow::OnActionSetOffsetTriggered() { GRAPHSYNC_OnSetOffset(kIdDataGraphSetOffset, &m_Sync, m_pGraph); }

void CDataGraphWindow::BeginOffsetEdit() { GRAPHSYNC_BeginEdit(&m_Sync, m_pGraph); }

void CDataGraphWindow::CommitOffsetEdit() { GRAPHSYNC_CommitEdit(kIdDataGraphSetOffset, &m_Sync, m_pGraph); }

void CDataGraphWindow::CancelOffsetEdit() {
  if (m_Sync.IsSyncOn) GRAPHSYNC_CancelEdit(&m_Sync, m_pGraph);
}

void CDataGraphWindow::SetFont(int FontID, QFont& Font) {
  CModelViewWindow::SetFont(FontID, Font);
  if (FontID == FONT_ITEM_VALUE) m_pTable->SetRowFont(Font);
  if (FontID == FONT_TABLE_HEADER) m_pTable->SetHeaderFont();
  if (FontID == FONT_APP) {
    // setFont passes down to the child widgets, so the table's header and row fonts are set again
    // after it.
    setFont(Font);
    m_pGraph->SetPlotFont(Font);
    m_pTable->SetHeaderFont();
    m_pTable->SetRowFont(GUI_GetFont(FONT_ITEM_VALUE));
  }
  if (FontID == FONT_APP || FontID == FONT_ITEM_VALUE || FontID == FONT_TABLE_HEADER) {
    Repaint();
    // The tabs take their size from the font and must be fitted anew.
    UpdateTabBarStyle();
  }
}

// ---------------------------------------------------------------------------
// Session file

QList<int> CDataGraphWindow::GetUserSettings() {
  return CModelViewWindow::GetUserSettings() + GRAPHWIN_GetSettingIds(false);
}

int CDataGraphWindow::GetUserSetting(const QString& sName) {
  // The graph settings are looked up first; a negative id means the name is not one of them, and
  // the base class is asked. The other setting methods here divide the work in the same way.
  const int Id = GRAPHWIN_GetSettingId(sName, false);
  return Id >= 0 ? Id : CModelViewWindow::GetUserSetting(sName);
}

QString CDataGraphWindow::GetUserSettingName(int Setting) {
  const QString sKey = GRAPHWIN_GetSettingKey(Setting, false);
  return sKey.isEmpty() ? CModelViewWindow::GetUserSettingName(Setting) : sKey;
}

GRAPH_WINDOW_SWITCHES CDataGraphWindow::GetSwitches() {
  // "max" samples at frequency 0.
  return {m_pGraph,         m_pTabs, 0, [this](int Hz) { SetSamplingFrequency(Hz); },
          m_pActionLegend,  [this] { OnActionShowLegendTriggered(); },
          m_pActionUniform, [this] { OnActionTSFromFreqTriggered(); }};
}

QString CDataGraphWindow::GetUserSettingValueStr(int Setting) {
  QString sValue;
  return GRAPHWIN_GetSetting(GetSwitches(), Setting, &sValue) ? sValue
                                                              : CModelViewWindow::GetUserSettingValueStr(Setting);
}

bool CDataGraphWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  return GRAPHWIN_SetSetting(GetSwitches(), GetUserSetting(sName), sValue) ||
         CModelViewWindow::SetUserSetting(sName, sValue);
}

QStringList CDataGraphWindow::GetGraphedExpressionLines() {
  QStringList Lines;
  for (int r = 0; r < m_pSetup->GetCount(); ++r) {
    USERFILE_EXPRESSION Expr;
    Expr.Expression = m_pSetup->GetExpression(r).GetText();
    if (Expr.Expression.isEmpty()) continue;
    const QModelIndex i = m_pSetup->index(r, 0);
    // A row without a format gives 0, which RestoreUserSettings passes over since it takes only
    // formats above 0.
    Expr.DisplayFormat = m_pSetup->data(i, ITEM_ROLE_DISPLAY_FORMAT).toInt();
    Expr.MemoryZone = m_pSetup->data(i, ITEM_ROLE_MEM_ZONE).toString();
    Lines << USERFILE_FormatExpression(QStringLiteral("GraphedExpression"), Expr);
  }
  return Lines;
}

QString CDataGraphWindow::GetUserSettingsLine(USER_FILE_LINES& OldUserFile) {
  QStringList Lines;
  const QString sWindow = CModelViewWindow::GetUserSettingsLine(OldUserFile);
  if (!sWindow.isEmpty()) Lines << sWindow;
  // With the saving of expressions switched off, the lines of the old file are carried over
  // unchanged, so that writing the file does not lose them.
  Lines << (GUI_TestSessionSaveFlag(DISABLE_SAVE_EXPRESSIONS)
                ? USERFILE_FindLines(OldUserFile, QStringLiteral("GraphedExpression="))
                : GetGraphedExpressionLines());
  return Lines.join(QLatin1Char('\n'));
}

void CDataGraphWindow::RestoreUserSettings(USER_FILE_LINES& UserFile) {
  const QString sKind = QStringLiteral("GraphedExpression");
  QStringList Held;
  for (int r = 0; r < m_pSetup->GetCount(); ++r) Held << m_pSetup->GetExpression(r).GetText();
  for (const QString& sLine : USERFILE_FindLines(UserFile, QString())) {
    USERFILE_EXPRESSION Rec;
    if (!sLine.startsWith(sKind + QLatin1Char('=')) || !USERFILE_ParseExpression(sKind, sLine, &Rec)) continue;
    // An expression listed twice does no harm: the second AddItem finds its row and returns before
    // it touches the records.
    if (!Held.contains(Rec.Expression)) AddItem(Rec.Expression);
    const int Row = m_pSetup->FindRow(Rec.Expression);
    // The expression was refused, for instance because it cannot be evaluated with the present
    // program; its line is skipped and the rest are still read.
    if (Row < 0) continue;
    const QModelIndex i = m_pSetup->index(Row, 0);
    if (Rec.DisplayFormat > 0 && !m_pSetup->data(i, ITEM_ROLE_DISPLAY_FORMAT).isValid()) {
      m_pSetup->setData(i, Rec.DisplayFormat, ITEM_ROLE_DISPLAY_FORMAT);
    }
    if (!Rec.MemoryZone.isEmpty() && !m_pSetup->data(i, ITEM_ROLE_MEM_ZONE).isValid()) {
      m_pSetup->setData(i, Rec.MemoryZone, ITEM_ROLE_MEM_ZONE);
    }
  }
  CModelViewWindow::RestoreUserSettings(UserFile);
}

void CDataGraphWindow::BackupState(int) {
  // The slot argument is not used: there is one backup, in slot 0, and each call replaces it.
  QStringList Texts;
  for (int r = 0; r < m_pSetup->GetCount(); ++r) Texts << m_pSetup->GetExpression(r).GetText();
  m_Backups[0] = Texts;
  CModelViewWindow::BackupState(0);
}

#include "moc_DataGraphWindow.cpp"
