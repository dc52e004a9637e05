/*
 * Shows the execution counters of the program as a tree and keeps them up to date with two
 * single-shot timers. ReadTimer asks the device for counters or trace; the answers go into the
 * analysis store, not into the model, and start WorkTimer, whose handler lets the model compute
 * its figures again, repaints and sorts. Device events request reads through ScheduleRead, while
 * filters and options act on the model directly. IsTraceStarted gates the reading, and the total
 * fetch count tells the work step whether there is anything new.
 */
#include "views/profile/CodeProfileWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <vector>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ShowActionIds.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileItemDelegate.h"
#include "views/profile/CounterQueries.h"
#include "views/source/SourceWindow.h"

namespace {

constexpr int kCoreSupportPlugin = 0;
constexpr int kReadIntervalConnected = 100;
// About 24.8 days, so a timer started without a connection does not fire in practice.
// OnDeviceConnectDone sets the short interval, which restarts a running QTimer with the new time.
constexpr int kReadIntervalIdle = 0x7FFFFFFE;
constexpr int kWorkInterval = 200;

bool (*g_pfIsActive)() = nullptr;

// The first window made: the one the main window shows.
QPointer<CCodeProfileWindow> s_pInstance;

// Shared by the handlers: the idle timeouts counted while halted, the last total seen by
// the work timer and the last sum of fetches inside data ranges.
int g_IdleTimeouts = 0;
// The total the last refresh worked from. After a clear it is 0, so a timeout with no fetches
// returns at once; after a session file is loaded all its bits are set, which forces a refresh.
U64 g_LastWorkTotal = 0;
// Compared with the model's sum after each refresh, so that the warning about fetched data appears
// when the sum changes and not on every refresh.
U64 g_LastDataFetches = 0;

// Chooses between the two ways of reading: statistics kept by the probe, which are also read while
// the core runs, or trace that is fetched after a halt and counted here.
bool HasStreamingTrace() { return CDevice::GetInstance()->GetCapability(DEVICE_CAP_STREAMING_TRACE) != 0; }

I64 TraceSource() { return static_cast<I64>(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE])); }

// Set when the device reports that trace has started, cleared when it stops or disconnects. While
// it is false ReadDataAsync asks for nothing.
bool IsTraceStarted = false;

}  // namespace

void CCodeProfileWindow::SetActiveQuery(bool (*pfQuery)()) { g_pfIsActive = pfQuery; }

CCodeProfileWindow* CCodeProfileWindow::FindInstance() { return s_pInstance; }

CCodeProfileWindow::CCodeProfileWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Code Profile"), Flags) {
  // The pointer becomes null when that window is destroyed, and the next window made then takes
  // its place.
  if (!s_pInstance) s_pInstance = this;
  ReadTimer = new CTimer(this);
  // Single-shot, so that the handler decides each time whether to go on, and a slow one is not
  // overrun by its own timer.
  ReadTimer->setSingleShot(true);
  ReadTimer->setInterval(GetReadInterval());
  WorkTimer = new CTimer(this);
  WorkTimer->setSingleShot(true);
  WorkTimer->setInterval(kWorkInterval);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);
  auto* pView = new CTreeView(this, true);
  SetView(pView, true);
  Model = new CCodeProfileDataModel(this);
  SetDataModel(Model, nullptr);
  SetupView();
  // Comes after SetupView, which creates the actions connected here.
  ConnectSignals();
  SetColumnFlags(CPCOL_FUNCTION, 0x01);
  for (int c : {CPCOL_SRC_COVERAGE, CPCOL_INST_COVERAGE, CPCOL_LOAD}) SetColumnFlags(c, 0x40);
  for (int c : {CPCOL_RUN_COUNT, CPCOL_FETCH_COUNT}) SetColumnFlags(c, 0x10);
  // Last, because it goes through the model, the actions and ReadTimer, all made above.
  Clear();
}

// Hides while this class still exists, so that the hide handling does not run from a base
// destructor on a half-destroyed window.
CCodeProfileWindow::~CCodeProfileWindow() { hide(); }

QAction* CCodeProfileWindow::NewAction(const char* sName, const char* sText, bool Checkable, const char* sIcon) {
  auto* pAction = new QAction(QLatin1String(sText), this);
  pAction->setObjectName(QLatin1String(sName));
  pAction->setCheckable(Checkable);
  if (sIcon) pAction->setIcon(GUI_GetIcon(QLatin1String(sIcon)));
  return pAction;
}

void CCodeProfileWindow::SetupView() {
  setObjectName(QStringLiteral("CodeProfileWindow"));
  SetWindowTitle(QStringLiteral("Code Profile"));
  resize(252, 240);
  setWindowIcon(GUI_GetIcon(QStringLiteral("application-clock.png")));
  actionCPShowLoad = NewAction("actionCPShowLoad", "Show &Load", true, "clock-select.png");
  actionCPShowLoad->setChecked(true);
  actionCPShowCoverage = NewAction("actionCPShowCoverage", "Show &Coverage", true, "edit-percent.png");
  actionCPReset = NewAction("actionCPReset", "&Reset Execution Counters", false, nullptr);
  actionCPToggleFilters = NewAction("actionCPToggleFilters", "&Apply Filter", false, "funnel--plus.png");
  actionCPRemoveAllFilters = NewAction("actionCPRemoveAllFilters", "&Remove All Filters", false, "broom-filter.png");
  actionCPFileOpen = NewAction("actionCPFileOpen", "Open F&ile", false, "folder-open-document-text.png");
  actionCPGroupBySrcFile = NewAction("actionCPGroupBySrcFile", "Group B&y Files", true, nullptr);
  actionProfileExport = NewAction("actionProfileExport", "&Export", false, "funnel--minus.png");
  actionProfileExportCSV = NewAction("actionProfileExportCSV", "Export as CS&V", false, "funnel--minus.png");
  actionProfileInclude = NewAction("actionProfileInclude", "&Include...", false, "funnel--plus.png");
  actionProfileExclude = NewAction("actionProfileExclude", "E&xclude...", false, "funnel--minus.png");
  actionCPExport = NewAction("actionCPExport", "&Export...", false, "drive-download.png");
  actionCPShowInSource = NewAction("actionCPShowInSource", "Execution Counters in S&ource", true, nullptr);
  actionCPShowInDisassembly = NewAction("actionCPShowInDisassembly", "Execution Counters in Disasse&mbly", true, nullptr);
  actionCPExcludeFromLoad = NewAction("actionCPExcludeFromLoad", "Excluded From &Load", true, nullptr);
  actionCPExcludeFromCov = NewAction("actionCPExcludeFromCov", "Excluded From Code Covera&ge", true, nullptr);
  actionCoverageInclude = NewAction("actionCoverageInclude", "Include...", false, "funnel--plus.png");
  actionCoverageExclude = NewAction("actionCoverageExclude", "Exclude...", false, "funnel--minus.png");
  actionCoverageExcludeNOPs = NewAction("actionCoverageExcludeNOPs", "Exclude All &NOP Instructions", false, "funnel--minus.png");
  actionCPShowFilters = NewAction("actionCPShowFilters", "&Show Filters...", false, "funnel--eye.png");
  actionCPSortWithFilter = NewAction("actionCPSortWithFilter", "Sort Res&pects Filters", true, nullptr);
  actionCPParentRelativeLoad = NewAction("actionCPParentRelativeLoad", "Parent-Relative L&oad", true, nullptr);
  actionCPParentRelativeLoad->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QAction* pAction : {actionCPExport, actionCPReset, actionCPFileOpen, actionCPGroupBySrcFile,
                           actionCPSortWithFilter, actionCPParentRelativeLoad, actionCPShowLoad, actionCPShowCoverage,
                           actionCPToggleFilters, actionCPShowFilters, actionCPRemoveAllFilters, actionCPShowInSource,
                           actionCPShowInDisassembly, actionCPExcludeFromLoad, actionCPExcludeFromCov,
                           actionProfileExclude, actionProfileInclude, actionCoverageExclude, actionCoverageExcludeNOPs,
                           actionCoverageInclude, actionProfileExport, actionProfileExportCSV}) {
    // Adding an action to a widget does not pass ownership, so it can sit on the window and the
    // view at once.
    addAction(pAction);
    View->addAction(pAction);
  }
  View->setItemDelegate(new CCodeProfileItemDelegate(View));
  setFocusProxy(View->viewport());
}

void CCodeProfileWindow::ConnectSignals() {
  CModelViewWindow::ConnectSignals();
  connect(ReadTimer, &QTimer::timeout, this, &CCodeProfileWindow::OnReadTimerTimeout);
  connect(WorkTimer, &QTimer::timeout, this, &CCodeProfileWindow::OnWorkTimerTimeout);
  // Through the window base, so that the console echoes the commands of these actions.
  Connect(actionCPReset, SIGNAL(triggered()), this, SLOT(OnActionResetTriggered()));
  // SIGNAL and SLOT make strings that are matched at run time: after renaming a slot these lines
  // still compile but no longer connect.
  Connect(actionCPToggleFilters, SIGNAL(triggered()), this, SLOT(OnActionToggleFiltersTriggered()));
  Connect(actionCPRemoveAllFilters, SIGNAL(triggered()), this, SLOT(OnActionRemoveAllFiltersTriggered()));
  Connect(actionCPFileOpen, SIGNAL(triggered()), this, SLOT(OnActionFileOpenTriggered()));
  Connect(actionCPGroupBySrcFile, SIGNAL(triggered()), this, SLOT(OnActionGroupBySrcFileTriggered()));
  Connect(actionCPSortWithFilter, SIGNAL(triggered()), this, SLOT(OnActionSortWithFilterTriggered()));
  Connect(actionCPParentRelativeLoad, SIGNAL(triggered()), this, SLOT(OnActionParentRelativeLoadTriggered()));
  Connect(actionCPShowInSource, SIGNAL(triggered()), this, SLOT(OnActionShowProfileInSrcTriggered()));
  Connect(actionCPShowInDisassembly, SIGNAL(triggered()), this, SLOT(OnActionShowProfileInDATriggered()));
  Connect(actionCPExcludeFromLoad, SIGNAL(triggered()), this, SLOT(OnActionExcludeFromLoadTriggered()));
  Connect(actionCPExcludeFromCov, SIGNAL(triggered()), this, SLOT(OnActionExcludeFromCovTriggered()));
  Connect(actionProfileExclude, SIGNAL(triggered()), this, SLOT(OnActionProfileExcludeTriggered()));
  Connect(actionProfileInclude, SIGNAL(triggered()), this, SLOT(OnActionProfileIncludeTriggered()));
  Connect(actionCoverageExclude, SIGNAL(triggered()), this, SLOT(OnActionCoverageExcludeTriggered()));
  Connect(actionCoverageExcludeNOPs, SIGNAL(triggered()), this, SLOT(OnActionCoverageExcludeNOPsTriggered()));
  Connect(actionCPExport, SIGNAL(triggered()), this, SLOT(OnActionExportDialogTriggered()));
  Connect(actionCPShowFilters, SIGNAL(triggered()), this, SLOT(OnActionShowFiltersTriggered()));
  Connect(actionProfileExport, SIGNAL(triggered()), this, SLOT(OnActionExportTriggered()));
  Connect(actionProfileExportCSV, SIGNAL(triggered()), this, SLOT(OnActionExportCSVTriggered()));
  Connect(actionCoverageInclude, SIGNAL(triggered()), this, SLOT(OnActionCoverageIncludeTriggered()));
}

// ---------------------------------------------------------------------------------------
// Contents

void CCodeProfileWindow::Init() {
  // Cleared first, so that a direct call also cancels an Init still waiting in ScheduleInit, and a
  // window that is not open can be scheduled again.
  IsInitScheduled = false;
  if (!Model || !IsOpen()) return;
  QElapsedTimer Clock;
  Clock.start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Model->Rebuild(true, false);
  QApplication::restoreOverrideCursor();
  LogToFileOnly(QStringLiteral("Code Profile window initialized in %1 ms").arg(Clock.elapsed()));
  emit ContentChanged();
  emit Initialized();
}

// Several requests before the event loop runs again end in one rebuild. The timer is bound to this
// window, so nothing runs once it is destroyed.
void CCodeProfileWindow::ScheduleInit() {
  if (IsInitScheduled) return;
  IsInitScheduled = true;
  QTimer::singleShot(0, this, [this] {
    if (IsInitScheduled) Init();
  });
}

void CCodeProfileWindow::OnProgramFileOpened(const QString& sFilePath) {
  Clear();  // the main window fills the window for the new program
  CModelViewWindow::OnProgramFileOpened(sFilePath);
}

void CCodeProfileWindow::showEvent(QShowEvent* pEvent) {
  CModelViewWindow::showEvent(pEvent);
  // Only an empty tree is filled; one with rows keeps them when the window is shown again.
  if (Model && Model->rowCount() == 0) Init();
}

void CCodeProfileWindow::OnVisibilityChanged(bool Visible) {
  CModelViewWindow::OnVisibilityChanged(Visible);
  if (!Visible) return;
  if (Model && Model->rowCount() == 0) Init();
  // The work handler returns without restarting its timer while the window is hidden, so counters
  // that came in meanwhile are caught up here.
  WorkTimer->start();
  ScheduleRead();
}

void CCodeProfileWindow::Clear() {
  // The current item is given up before the model drops the rows it belongs to.
  ClearCurrentItem();
  if (Model) Model->Clear();
  ClearData();
  RunTime = 0;
  OnDocStateChanged();
  emit ContentChanged();
}

void CCodeProfileWindow::ClearData() {
  // The model posts the flush of the probe's trace on the command queue, which the
  // device runs before any read posted from now on; answers of reads posted before it
  // are dropped (OnJobEvent).
  if (Model) Model->ClearData();
  // Must follow the model's flush. If 12 jobs have been posted by now, answers numbered up to 11
  // are dropped and number 12 is the first to count.
  FirstCurrentReadSeqNo = CDevice::GetInstance()->GetNumJobsPosted();
  RunStopwatch.invalidate();
  RunTime = 0;
  // With 0 here, the first answer with a total above 0 counts as new data in StoreStatistics.
  LastTotalFetchCount = 0;
  g_LastWorkTotal = 0;
  CDevice* pDevice = CDevice::GetInstance();
  // While the core runs no resume event will come to start the clock, so it starts here; otherwise
  // OnDeviceResumeDone does it.
  if (pDevice->IsConnected() && pDevice->GetDebugState() == DEBUG_STATE_RUNNING) RunStopwatch.start();
  ScheduleRead();
}

void CCodeProfileWindow::ClearDataWithNotification() {
  if (MSGBOX_AskResetCodeProfile() == 1) ClearData();
}

void CCodeProfileWindow::OnActionResetTriggered() { ClearDataWithNotification(); }

void CCodeProfileWindow::SetSourceWindowRanges(U32 WindowKey, const QAddrRanges& Ranges) {
  if (Model) Model->SetSourceWindowRanges(WindowKey, Ranges);
  ScheduleRead();
  Repaint();
}

void CCodeProfileWindow::Invalidate() {
  if (Model) {
    // Texts the rows have already formatted would otherwise keep the old look, for example the old
    // digit grouping after SetPreference.
    Model->GetRoot().ResetTexts();
    for (int Code : {36, 37, 50}) Model->ClearCaches(Code);
  }
  CModelViewWindow::Invalidate();
  Repaint();
}

// Does the work step at once instead of waiting for WorkTimer; both arguments are ignored.
void CCodeProfileWindow::Update(U64, U8) {
  OnWorkTimerTimeout();
  Repaint();
}

bool CCodeProfileWindow::IsEmpty() { return !Model || Model->rowCount() == 0; }

// Guards both the requests for data and the storing of answers. Until SetActiveQuery gives a
// function, an open window counts as active.
bool CCodeProfileWindow::IsActive() { return g_pfIsActive ? g_pfIsActive() : IsOpen(); }

bool CCodeProfileWindow::IsFlat() { return !Model || Model->HasNoChildItems(); }

// The current index belongs to the view's order and is mapped to the model first. An item is
// returned even when none is current, so callers test IsValid or the type.
CP_ITEM& CCodeProfileWindow::GetCurrentItem() {
  return CCodeProfileDataModel::ItemOrEmpty(MapToSource(GetCurrentIndex(0)));
}

// The first reason that applies is shown: no connection, a GDB server, a trace source other than 1
// or 2, then a source the device does not support.
QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES State) {
  if (State == DEBUG_STATE_NOT_CONNECTED) return QStringLiteral("no symbols");
  if (CDevice::GetInstance()->IsGdbServerConnection()) return QLatin1String(DEVICE_GDB_SERVER_TRACE_TEXT);
  const I64 Source = TraceSource();
  if (Source != 1 && Source != 2) return QStringLiteral("Instruction trace disabled");
  if (!CDevice::GetInstance()->IsTraceSourceSupported()) {
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  }
  return State == DEBUG_STATE_HALTED ? QStringLiteral("No data") : QStringLiteral("no symbols");
}

// Offers the button in exactly the cases where GetEmptyWindowText says that instruction trace is
// disabled. The two conditions have to change together.
QString CCodeProfileWindow::GetEmptyWindowButtonText(DEBUG_STATES State) {
  const I64 Source = TraceSource();
  if (State != DEBUG_STATE_NOT_CONNECTED && !CDevice::GetInstance()->IsGdbServerConnection() &&
      ((Source != 1 && Source != 2) || !CDevice::GetInstance()->IsTraceSourceSupported())) {
    return QStringLiteral("Configure Trace");
  }
  return QString();
}

void CCodeProfileWindow::OnEmptyWindowButtonClicked() { ACTION_Perform(ID_CP_TOOLS_TRACE_SETTINGS); }

QString CCodeProfileWindow::GetStatusText() {
  const U64 Total = ANALYSIS_GetTotalFetchCount();
  // Time of the finished runs plus that of the run in progress.
  const U64 R = RunTime + (RunStopwatch.isValid() ? static_cast<U64>(RunStopwatch.elapsed()) : 0);
  // Cut to tenths of a second: 2560 ms become 2.5 s, and 1 000 000 fetches then give 400 000/s.
  // Below 100 ms S is 0 and the rate is written as 0 instead of being divided.
  const double S = static_cast<double>((R / 100) * 100) / 1000.0;
  const QString sRate = S == 0 ? QStringLiteral("0") : TEXT_FormatUInt64(static_cast<U64>(Total / S), true);
  return QStringLiteral("Code Profile Instruction Count: ") + TEXT_FormatUInt64(Total, true) + QStringLiteral(" in ") +
         TEXT_FormatDoubleGrouped(S) + QStringLiteral("s (") + sRate + QStringLiteral("/s)");
}

void CCodeProfileWindow::SetPreference(int SysVarID, I64 Value) {
  if (SysVarID == PREF_SHOW_EXEC_COUNTERS_SRC || SysVarID == PREF_SHOW_EXEC_COUNTERS_ASM) {
    // Stored before OnDocStateChanged, which reads the variable back to set the check marks.
    SYSVAR_SetValue(&SysVarTable[SysVarID], static_cast<U64>(Value), false);
    Invalidate();
    OnDocStateChanged();
  } else if (SysVarID == PREF_HEX_BLOCK_SEPARATOR || SysVarID == PREF_DEC_BLOCK_SEPARATOR) {
    Invalidate();  // the instruction rows' addresses and the line rows' numbers take the new grouping
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CCodeProfileWindow::OnDocStateChanged() {
  if (Model && actionCPToggleFilters) {
    CP_ITEM& Item = GetCurrentItem();
    const bool InLoad = Model->IsExcluded(Item, CPFK_LOAD);
    const bool InCov = Model->IsExcluded(Item, CPFK_COVERAGE);
    // setChecked does not emit triggered(), to which the handlers are connected, so matching the
    // marks to the row runs no filter command.
    actionCPExcludeFromLoad->setChecked(InLoad);
    actionCPExcludeFromCov->setChecked(InCov);
    // A row still counted in either figure can be excluded, so the action offers that. Only a row
    // excluded from both is offered to be included again.
    if (!InLoad || !InCov) {
      actionCPToggleFilters->setText(QStringLiteral("E&xclude from Load && Code Coverage"));
      actionCPToggleFilters->setIcon(GUI_GetIcon(QStringLiteral("funnel--minus.png")));
    } else {
      actionCPToggleFilters->setText(QStringLiteral("&Include in Load && Code Coverage"));
      actionCPToggleFilters->setIcon(GUI_GetIcon(QStringLiteral("funnel--plus.png")));
    }
    actionCPShowInSource->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_SRC]) != 0);
    actionCPShowInDisassembly->setChecked(SYSVAR_GetValue(&SysVarTable[PREF_SHOW_EXEC_COUNTERS_ASM]) != 0);
    for (QAction* pAction : {actionProfileExport, actionProfileExportCSV, actionProfileExclude, actionCoverageExclude,
                             actionCoverageExcludeNOPs}) {
      pAction->setEnabled(true);
    }
    actionProfileInclude->setEnabled(Model->HasExclusions());
    actionCoverageInclude->setEnabled(Model->HasExclusions());
  }
  CModelViewWindow::OnDocStateChanged();
}

void CCodeProfileWindow::ReapplySortOrder() {
  if (!IsVisible() || !IsEnabled() || !IsOpen() || !Header || !View || !View->isSortingEnabled()) return;
  Header->setSortIndicator(Header->sortIndicatorSection(), Header->sortIndicatorOrder());
}

void CCodeProfileWindow::OnProjectFileOpened(const QString& sFilePath) {
  // Filters and their recorded commands do not carry over to the project being opened.
  RemoveAllFilters();
  CModelViewWindow::OnProjectFileOpened(sFilePath);
}

void CCodeProfileWindow::RemoveAllFilters() {
  if (Model) Model->RemoveAllFilters();
  FilterHistory.clear();
}

void CCodeProfileWindow::OnPluginLoaded(const QString&, int Type) {
  if (Type == kCoreSupportPlugin) ScheduleInit();
}

void CCodeProfileWindow::OnPluginReconfigured(const QString&, int Type) {
  if (Type == kCoreSupportPlugin) ScheduleInit();
}

void CCodeProfileWindow::OnSessionFileLoaded() {
  ANALYSIS_ClearCaches();
  // Differs from any real total, so the next timeout refreshes even if the loaded session has the
  // same fetch count as before.
  g_LastWorkTotal = ~0ull;
  WorkTimer->start();
}

// ---------------------------------------------------------------------------------------
// Reading

int CCodeProfileWindow::GetReadInterval() const {
  return CDevice::GetInstance()->IsConnected() ? kReadIntervalConnected : kReadIntervalIdle;
}

// Starting a running timer sets it back, so requests in quick succession lead to one read, 100 ms
// after the last of them while connected.
void CCodeProfileWindow::ScheduleRead() {
  ReadRequested = 1;
  ReadTimer->setInterval(GetReadInterval());
  ReadTimer->start();
}

// Each timeout asks for data and, as a rule, starts the timer again, so reading goes on while the
// core runs. Once it is halted with nothing requested, idle timeouts are counted, and the timer
// stops when the count has reached 3. From 0 the fourth idle timeout stops it; the count then goes
// on from 1, so later the third one does. ScheduleRead starts it again.
void CCodeProfileWindow::OnReadTimerTimeout() {
  if (!ReadDataAsync()) ReadRequested = 0;
  CDevice* pDevice = CDevice::GetInstance();
  if (ReadRequested == 0 && pDevice->GetDebugState() == DEBUG_STATE_HALTED) {
    if (g_IdleTimeouts == 3) {
      ReapplySortOrder();
      g_IdleTimeouts = 1;
      return;
    }
    ++g_IdleTimeouts;
  }
  ReadTimer->setInterval(GetReadInterval());
  ReadTimer->start();
}

bool CCodeProfileWindow::ReadDataAsync(int) { return ReadDataAsync(); }

bool CCodeProfileWindow::ReadDataAsync() {
  CDevice* pDevice = CDevice::GetInstance();
  if (!IsActive() || !pDevice->IsConnected() || !IsTraceStarted || !Model || Model->GetProfiledRanges().isEmpty()) {
    return false;
  }
  if (HasStreamingTrace()) {
    // Two addresses for each range, its start and exclusive end, in the layout StoreStatistics
    // reads back. The count handed over is that of ranges, half the number of addresses.
    std::vector<U64> aPairs;
    for (const CAddrRange& r : Model->GetProfiledRanges()) {
      aPairs.push_back(r.Start);
      aPairs.push_back(r.End());
    }
    pDevice->ReadSimpleTraceInstStatsAsync(static_cast<U32>(aPairs.size() / 2), aPairs.data());
    return true;
  }
  // Without streaming, trace is read only from a halted core and only with no such read in the
  // queue, since timeouts may come faster than the device answers.
  if (pDevice->GetDebugState() == DEBUG_STATE_HALTED && pDevice->FindQueuedJob(JT_READ_SIMPLE_TRACE, nullptr) < 0) {
    // Timestamps are asked for only with trace source 1, even if they are switched on.
    const bool WithTimestamps = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_TIMESTAMPS_ENABLED]) != 0 && TraceSource() == 1;
    pDevice->ReadSimpleInstTraceAsync(WithTimestamps);
    return true;
  }
  return false;
}

void CCodeProfileWindow::StoreStatistics(U32 NumRanges, const U64* paRanges, U32 BufSize, U64 TotalFetch,
                                         U64 TotalSkip, const U64* paFetch, const U64* paSkip) {
  // An unchanged total means no instruction was fetched since the last answer: the arrays are
  // skipped and the read loop may go idle.
  ReadRequested = TotalFetch != LastTotalFetchCount ? 1 : 0;
  LastTotalFetchCount = TotalFetch;
  if (ReadRequested) {
    U64 Offset = 0;
    for (U32 i = 0; i < NumRanges; ++i) {
      const U64 Start = paRanges[2 * i];
      const U64 End = paRanges[2 * i + 1];
      // One counter stands for two bytes: 0x100 to 0x120 has 16. A range that ends at or before
      // its start has none.
      const U64 n = End > Start ? (End - Start) >> 1 : 0;
      // The counters of the ranges lie one after another. If the next range would pass the end of
      // the buffer, it and the ones after it are left out, while those stored before stay.
      if (Offset + n > BufSize) {
        LogWarning(QStringLiteral("array index out of bounds"));
        break;
      }
      ANALYSIS_StoreInstStats(Start, static_cast<U32>(n), TotalFetch, TotalSkip, paFetch + Offset, paSkip + Offset);
      Offset += n;
    }
  }
  // Started only when idle. Another start would set a running timer back, and answers arriving
  // every 100 ms could then hold off its 200 ms for ever.
  if (!WorkTimer->isActive()) WorkTimer->start();
}

void CCodeProfileWindow::OnDeviceReadInstStatsDone(U32 Cnt, U64* paRanges, I32 BufSize, U64 TotalFetch, U64 TotalSkip,
                                                   void* pFetch, void* pSkip) {
  // A negative size is refused before the cast to unsigned would make it a huge one and defeat the
  // bounds test.
  if (!IsActive() || !paRanges || !pFetch || !pSkip || BufSize < 0) return;
  StoreStatistics(Cnt, paRanges, static_cast<U32>(BufSize), TotalFetch, TotalSkip, static_cast<const U64*>(pFetch),
                  static_cast<const U64*>(pSkip));
}

// A failed read leaves no request standing, so that on a halted core the timer can run idle and
// stop.
void CCodeProfileWindow::OnDeviceReadInstStatsFailed(U32, U64*) { ReadRequested = 0; }

void CCodeProfileWindow::OnJobEvent(DEVICE_JOB* pJob) {
  const bool IsRead = pJob->Type == JT_READ_INST_STATS || pJob->Type == JT_READ_SIMPLE_TRACE;
  // Only the two kinds of read are held back; other jobs reach the base whatever their number.
  if (IsRead && pJob->SeqNo < FirstCurrentReadSeqNo) return;
  CModelViewWindow::OnJobEvent(pJob);
}

void CCodeProfileWindow::OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32, void* paPCs, void*, I32) {
  if (!IsActive()) return;
  // A probe with streaming trace gives the statistics of every fetch, whichever trace
  // source runs (ReadDataAsync reads them): counting the trace read from it as well, by
  // the Instruction Trace window for one, would count its fetches twice.
  if (HasStreamingTrace()) return;
  const U32 n = NumRead > 0 ? static_cast<U32>(NumRead) : 0;
  // A read that brought entries keeps the request standing, since more may be waiting; an empty
  // one ends it.
  ReadRequested = n;
  if (n > 0 && paPCs) ANALYSIS_CountTracePCs(n, static_cast<const U64*>(paPCs));
  if (!WorkTimer->isActive()) WorkTimer->start();
}

void CCodeProfileWindow::OnDeviceReadInstTraceFailed(U32) { ReadRequested = 0; }

void CCodeProfileWindow::OnDataChanged(const QModelIndex&, const QModelIndex&) {
  // The change levels follow values read into the model row by row; this model computes its
  // figures as a whole and reads none, so the walk over the viewport's rows would find
  // nothing to mark. Skipping it also leaves the view's layout after moved rows to the
  // repaint, where it happens once per refresh instead of once per notice.
}

void CCodeProfileWindow::OnWorkTimerTimeout() {
  if (!IsVisible() || !IsEnabled() || !Model) return;
  const U64 Total = ANALYSIS_GetTotalFetchCount();
  // Nothing new, and the timer is not started again. It rests until an answer, the window being
  // shown or a loaded session starts it.
  if (Total == g_LastWorkTotal) return;
  QElapsedTimer Clock;
  Clock.start();
  emit StatusTextChanged();
  // The rows whose figures changed are told to the view (and re-sorted), which paints them
  // again; the bars of a column follow its maximum, so a column whose maximum changed is
  // painted again as a whole.
  const float aBefore[] = {Model->GetSrcCoverageMax(), Model->GetInstCoverageMax(), Model->GetLoadMax()};
  Model->RefreshStatistics();
  const U64 DataFetches = Model->GetDataRangeFetches();
  if (DataFetches != g_LastDataFetches) LogWarning(QStringLiteral("Code profile: data address(es) were fetched."));
  RepaintBars(aBefore);
  g_LastDataFetches = DataFetches;
  ReapplySortOrder();
  // Keeps the total read at the start rather than the current one, so that anything stored in the
  // meantime still counts as new.
  g_LastWorkTotal = Total;
  LogToFileOnly(QStringLiteral("Updated code profile window in %1 ms").arg(Clock.elapsed()));
  // Runs once more after each refresh; the round ends at the first timeout that finds the total
  // unchanged.
  WorkTimer->start();
}

void CCodeProfileWindow::RepaintBars(const float (&aBefore)[3]) {
  QTreeView* pView = GetView();
  QHeaderView* pHeader = GetHeader();
  if (!pView || !pHeader) return;
  // The order of these maxima and of the columns has to match that of aBefore in
  // OnWorkTimerTimeout.
  const float aAfter[] = {Model->GetSrcCoverageMax(), Model->GetInstCoverageMax(), Model->GetLoadMax()};
  const int aColumns[] = {CPCOL_SRC_COVERAGE, CPCOL_INST_COVERAGE, CPCOL_LOAD};
  QWidget* pPort = pView->viewport();
  for (int k = 0; k < 3; ++k) {
    if (aAfter[k] == aBefore[k] || pHeader->isSectionHidden(aColumns[k])) continue;
    pPort->update(QRect(pHeader->sectionViewportPosition(aColumns[k]), 0, pHeader->sectionSize(aColumns[k]), pPort->height()));
  }
}

// ---------------------------------------------------------------------------------------
// Device events

void CCodeProfileWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  CModelViewWindow::OnDeviceConnectDone(Mode);
  if (Model && Model->rowCount() == 0) Init();
  emit ContentChanged();
  ReadTimer->setInterval(GetReadInterval());
}

void CCodeProfileWindow::OnDeviceDisconnectDone() {
  IsTraceStarted = false;
  emit ContentChanged();
  Invalidate();
  // The constructor turns this flag off, so by default the figures stay readable after a
  // disconnect.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  OnDocStateChanged();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CCodeProfileWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  RunStopwatch.start();
  CModelViewWindow::OnDeviceResumeDone(Mode);
}

void CCodeProfileWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  // Adds the finished run: runs of 300 ms and 500 ms leave 800 in RunTime. The clock is then made
  // invalid, so that neither a second halt event nor GetStatusText counts the run twice.
  if (RunStopwatch.isValid()) {
    RunTime += static_cast<U64>(RunStopwatch.elapsed());
    RunStopwatch.invalidate();
  }
  // Without streaming trace, this is the moment from which ReadDataAsync can fetch the trace of
  // the run.
  ScheduleRead();
  if (Model) Model->ClearCaches(50);
  CModelViewWindow::OnDeviceHaltDone(PC, Reason);
}

void CCodeProfileWindow::OnDeviceStepped(U64 PC) {
  // If the clock is not running, a step adds no time and only requests a read.
  if (RunStopwatch.isValid()) {
    RunTime += static_cast<U64>(RunStopwatch.elapsed());
    RunStopwatch.invalidate();
  }
  ScheduleRead();
  CModelViewWindow::OnDeviceStepped(PC);
}

void CCodeProfileWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  ScheduleRead();
  Invalidate();
  CModelViewWindow::OnDeviceResetDone(PC, Mode);
}

void CCodeProfileWindow::OnDeviceAboutToResume(RESUME_MODES) {
  // Without streaming, ReadDataAsync would refuse to read from a running core; the next halt asks
  // for the data instead.
  if (HasStreamingTrace()) ScheduleRead();
}

void CCodeProfileWindow::OnDeviceEnableInstTraceDone() {
  ScheduleRead();
  emit ContentChanged();
}

void CCodeProfileWindow::OnDeviceDisableInstTraceDone() { emit ContentChanged(); }

void CCodeProfileWindow::OnDeviceStartInstTraceDone() {
  // Set before the read timer can fire, since ReadDataAsync gives up while it is false.
  IsTraceStarted = true;
  ScheduleRead();
  emit ContentChanged();
}

void CCodeProfileWindow::OnDeviceStopInstTraceDone() {
  // From here on timeouts request nothing; counters already stored stay.
  IsTraceStarted = false;
  emit ContentChanged();
}

// ---------------------------------------------------------------------------------------
// Options and filters

void CCodeProfileWindow::SetModelOption(U32 Bit, bool On) {
  // The option may rearrange the rows, so the current item is let go before the model changes.
  ClearCurrentItem();
  Model->SetFlag(Bit, On);
  OnDocStateChanged();
  if (IsOpen() && View && View->isSortingEnabled() && Header) {
    Header->setSortIndicator(Header->sortIndicatorSection(), Header->sortIndicatorOrder());
  }
}

void CCodeProfileWindow::OnActionGroupBySrcFileTriggered() {
  // triggered() arrives after the check mark has changed, so isChecked() is already the new
  // setting. The same holds for the option handlers below.
  SetModelOption(CPMF_GROUP_BY_FILE, actionCPGroupBySrcFile->isChecked());
}

void CCodeProfileWindow::OnActionSortWithFilterTriggered() {
  SetModelOption(CPMF_USE_FILTERED, actionCPSortWithFilter->isChecked());
}

void CCodeProfileWindow::OnActionParentRelativeLoadTriggered() {
  SetModelOption(CPMF_PARENT_RELATIVE_LOAD, actionCPParentRelativeLoad->isChecked());
}

void CCodeProfileWindow::OnActionShowProfileInSrcTriggered() {
  // Only edits the preference; SetPreference is where this window stores the value and redraws.
  ACTION_EditPreference(PREF_SHOW_EXEC_COUNTERS_SRC, actionCPShowInSource->isChecked() ? 1 : 0, false, true);
}

void CCodeProfileWindow::OnActionShowProfileInDATriggered() {
  ACTION_EditPreference(PREF_SHOW_EXEC_COUNTERS_ASM, actionCPShowInDisassembly->isChecked() ? 1 : 0, false, true);
}

// Shared by the four include and exclude commands. An argument names the filter and is applied at
// once; without one the matching dialog opens and nothing is recorded here.
void CCodeProfileWindow::RunFilterCommand(int Id, int Include, int Kind) {
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QString sArg = ACTION_GetSingleArg(Id);
  if (sArg.isEmpty()) {
    Include ? OnActionIncludeDialogTriggered() : OnActionExcludeDialogTriggered();
    return;
  }
  // The history holds the text of the commands, and RemoveAllFilters empties it together with the
  // filters.
  FilterHistory.append(ACTION_GetCommandText(Id));
  Model->AddFilters({sArg}, Include, Kind);
  if (!Include) Model->UpdateStatistics(Model->GetRoot());
  Sort(-1, -1);
  OnDocStateChanged();
}

void CCodeProfileWindow::OnActionProfileExcludeTriggered() { RunFilterCommand(ID_CP_PROFILE_EXCLUDE, 0, CPFK_LOAD); }
void CCodeProfileWindow::OnActionProfileIncludeTriggered() { RunFilterCommand(ID_CP_PROFILE_INCLUDE, 1, CPFK_LOAD); }
void CCodeProfileWindow::OnActionCoverageExcludeTriggered() { RunFilterCommand(ID_CP_COVERAGE_EXCLUDE, 0, CPFK_COVERAGE); }
void CCodeProfileWindow::OnActionCoverageIncludeTriggered() { RunFilterCommand(ID_CP_COVERAGE_INCLUDE, 1, CPFK_COVERAGE); }

void CCodeProfileWindow::OnActionExcludeFromLoadTriggered() {
  CP_ITEM& Item = GetCurrentItem();
  const bool Checked = actionCPExcludeFromLoad->isChecked();
  // Checked is the state after the click. If the model already agrees, or there is no proper row,
  // no command is run.
  if (!Item.IsValid() || Checked == Model->IsExcluded(Item, CPFK_LOAD)) return;
  CP_RunCommand(Checked ? ID_CP_PROFILE_EXCLUDE : ID_CP_PROFILE_INCLUDE, Item.GetText());
}

void CCodeProfileWindow::OnActionExcludeFromCovTriggered() {
  CP_ITEM& Item = GetCurrentItem();
  const bool Checked = actionCPExcludeFromCov->isChecked();
  if (!Item.IsValid() || Checked == Model->IsExcluded(Item, CPFK_COVERAGE)) return;
  CP_RunCommand(Checked ? ID_CP_COVERAGE_EXCLUDE : ID_CP_COVERAGE_INCLUDE, Item.GetText());
}

void CCodeProfileWindow::OnActionToggleFiltersTriggered() {
  Model->ToggleCurrentItemExclusion();
  Sort(-1, -1);
  OnDocStateChanged();
}

void CCodeProfileWindow::OnActionRemoveAllFiltersTriggered() {
  Model->RemoveAllFilters();
  FilterHistory.clear();
  Sort(-1, -1);
  OnDocStateChanged();
}

QList<U64> CCodeProfileWindow::GetNopAddresses() const {
  QList<U64> Out;
  // At least 1, as the remainder below would otherwise divide by zero.
  const U64 Align = std::max<U32>(1, ANALYSIS_GetInstAlignment());
  for (const CAddrRange& r : Model->GetProfiledRanges()) {
    // Rounds the start down to an instruction boundary: 0x1003 with an alignment of 2 begins at
    // 0x1002.
    for (U64 a = r.Start - r.Start % Align; a < r.End(); a = UTIL_StepAddr(a, Align, r.End())) {
      if (ANALYSIS_IsNopInst(a)) Out.append(a);
    }
  }
  return Out;
}

void CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered() {
  if (!ACTION_CheckArgCount(ID_CP_COVERAGE_EXCLUDE_NOPS, -1)) {
    return;
  }
  const QList<U64> Addrs = GetNopAddresses();
  // With no such instruction, the history, the sorting and the log stay untouched.
  if (Addrs.isEmpty()) return;
  QStringList Texts;
  for (U64 a : Addrs) {
    const QString sHex = TEXT_FormatHex(a);
    // Each address is recorded as a coverage exclude command of its own, so the history names the
    // addresses and does not depend on finding the instructions again.
    ACTION_SetArgValues(ID_CP_COVERAGE_EXCLUDE, sHex);
    FilterHistory.append(ACTION_GetCommandText(ID_CP_COVERAGE_EXCLUDE));
    Texts << sHex;
  }
  const bool Sorting = View && View->isSortingEnabled();
  // Sorting is off while the filters go in and the figures are computed, so the view does not sort
  // in between. The former setting is put back afterwards.
  if (View) View->setSortingEnabled(false);
  Model->AddFilters(Texts, 0, CPFK_COVERAGE);
  Model->UpdateStatistics(Model->GetRoot());
  if (View) View->setSortingEnabled(Sorting);
  Sort(-1, -1);
  OnDocStateChanged();
  QString sCommand = ACTION_GetCommandText(ID_CP_COVERAGE_EXCLUDE_NOPS);
  // Removes the semicolon so that the log line can go on after the command.
  sCommand.remove(QLatin1Char(';'));
  LogInfo(sCommand + QStringLiteral(": filtered ") + QString::number(Addrs.size()) +
          QStringLiteral(" NOP instructions from the code coverage statistic"));
}

// ---------------------------------------------------------------------------------------
// Items

// The window base hands both handlers an index of the data model (already mapped from the view).
void CCodeProfileWindow::OnItemClicked(const QModelIndex& Index) {
  OnDocStateChanged();
  CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(Index);
  // Rows of other types, such as inlined functions, emit no signal.
  switch (Item.Type) {
    case CPI_FUNCTION:
    case CPI_NO_FUNCTION: emit FuncSelected(Item.Sym); break;
    case CPI_SOURCE_FILE:
    case CPI_LINE: emit SrcLocSelected(Item.SrcLoc, 0); break;
    case CPI_INST: emit InstSelected(Item.GetFirstAddress()); break;
    default: break;
  }
}

void CCodeProfileWindow::OnItemActivated(const QModelIndex& Index) {
  CP_ITEM& Item = CCodeProfileDataModel::ItemOrEmpty(Index);
  switch (Item.Type) {
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION: {
      const QString sDesc = Item.SrcLoc.IsValid() ? Item.SrcLoc.ToDescriptor() : QString();
      // A function without a usable source position is passed by its name instead.
      ACTION_Perform(ShowCommandIds::ID_SHOW_SOURCE, sDesc.isEmpty() ? Item.Name : sDesc);
      break;
    }
    case CPI_SOURCE_FILE: OnActionFileOpenTriggered(); break;
    case CPI_LINE: ACTION_Perform(ShowCommandIds::ID_SHOW_SOURCE, Item.SrcLoc.ToDescriptor()); break;
    case CPI_INST:
      ACTION_Perform(ShowCommandIds::ID_SHOW_DISASSEMBLY, TEXT_FormatHex(Item.GetFirstAddress(), 0, true));
      break;
    default: break;
  }
}

void CCodeProfileWindow::OnActionFileOpenTriggered() {
  CP_ITEM& Item = GetCurrentItem();
  if (Item.Name.isEmpty() || Item.Type == CPI_NONE) return;
  // Rows of these types open a file only if they have valid children.
  if ((Item.Type == CPI_LINE || Item.Type == CPI_NO_FUNCTION || Item.Type == CPI_NO_LINE_INFO) &&
      !Item.HasValidChildren()) {
    return;
  }
  const QString sPath = Item.SrcLoc.GetFilePath();
  if (!sPath.isEmpty()) CSourceWindow::GetInstance()->Open(sPath, 0, -1);
}

void CCodeProfileWindow::OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) {
  // The item is looked up from column 0, whichever column the index names.
  const QModelIndex Source = MapToSource(Index.sibling(Index.row(), 0));
  if (Model) Model->ExpandItem(Source, true);
  CModelViewWindow::OnItemAboutToExpand(Index, Continue);
}

void CCodeProfileWindow::OnContextMenuRequested(QPoint Pos) {
  if (IsEmpty() || !Model || !View) return;
  const QModelIndex Index = View->indexAt(Pos);
  // A row under the pointer becomes current, since the actions work on the current item; a click
  // beside the rows keeps the one there was.
  if (Index.isValid()) SetCurrentItem(Index);
  // Brings the texts and check marks into line with that row before the menu shows them.
  OnDocStateChanged();
  CP_ITEM& Item = GetCurrentItem();
  CPopupMenu Menu(this);
  if (Item.Type == CPI_FUNCTION || Item.Type == CPI_LINE) {
    if (QAction* p = ACTION_GetQAction(ShowCommandIds::ID_SHOW_SOURCE)) Menu.addAction(p);
  }
  if (Item.Type == CPI_SOURCE_FILE) Menu.addAction(actionCPFileOpen);
  if (Item.Type == CPI_FUNCTION || Item.Type == CPI_LINE || Item.Type == CPI_INST) {
    if (QAction* p = ACTION_GetQAction(ShowCommandIds::ID_SHOW_DISASSEMBLY)) Menu.addAction(p);
  }
  if (Item.IsValid()) {
    Menu.addSeparator();
    Menu.addActions({actionCPToggleFilters, actionCPExcludeFromCov, actionCPExcludeFromLoad});
  }
  Menu.addSeparator();
  Menu.addActions({actionCoverageExcludeNOPs, actionProfileExclude, actionProfileInclude, actionCPRemoveAllFilters,
                   actionCPShowFilters});
  Menu.addSeparator();
  AddExpandCollapseActions(&Menu);
  Menu.addSeparator();
  Menu.addAction(actionCPReset);
  Menu.addSeparator();
  Menu.addActions({actionCPShowInSource, actionCPShowInDisassembly, actionCPGroupBySrcFile, actionCPSortWithFilter,
                   actionCPParentRelativeLoad});
  // The entry is left out where a preference turns the filter bars off.
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0 && actionToggleFilterBar) {
    Menu.addAction(actionToggleFilterBar);
  }
  Menu.addSeparator();
  Menu.addAction(actionCPExport);
  MENU_Exec(&Menu, View->viewport()->mapToGlobal(Pos));
}

#include "moc_CodeProfileWindow.cpp"
