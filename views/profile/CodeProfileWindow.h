#pragma once
// The Code Profile window: the code profile tree with coverage, run and fetch
// counts and load per file, function, line and instruction. It owns the road by
// which execution counts come in: while instruction trace runs, a read timer
// asks the probe for the instruction statistics of the profiled ranges (or,
// without that ability, reads raw trace while halted), the results go into the
// execution counters, and a work timer recomputes the figures. Its filter
// commands take items out of the load and coverage statistics. GUI thread only.

#include <QElapsedTimer>
#include <QPoint>
#include <QStringList>

#include "base/Timer.h"
#include "gui/ModelViewWindow.h"
#include "views/profile/CodeProfileModel.h"

class CCodeProfileExportDialog;
struct CP_FILTER_RESULT;

class CCodeProfileWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CCodeProfileWindow(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CCodeProfileWindow() override;

  // Whether the code profile is in use (the window is open or a code window shows
  // the counters); the start-up wiring registers the main window's answer.
  static void SetActiveQuery(bool (*pfQuery)());
  // The window the main window made, or null.
  static CCodeProfileWindow* FindInstance();

  CCodeProfileDataModel* GetCodeProfileModel() const { return Model; }
  const QStringList& GetFilterHistory() const { return FilterHistory; }
  CP_ITEM& GetCurrentItem();
  CTimer* GetReadTimer() const { return ReadTimer; }
  CTimer* GetWorkTimer() const { return WorkTimer; }
  bool IsReadRequested() const { return ReadRequested != 0; }
  int GetReadInterval() const;

  void showEvent(QShowEvent* pEvent) override;
  void Clear() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
  QString GetStatusText() override;
  bool IsEmpty() override;
  bool IsActive() override;
  bool IsFlat() override;
  void SetPreference(int SysVarID, I64 Value) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  void ConnectSignals() override;
  void OnDocStateChanged() override;
  void OnProgramFileOpened(const QString& sFilePath) override;
  void Invalidate() override;
  // The rows' figures are never read one by one (no read values): no change level to track.
  void OnDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight) override;

  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceAboutToResume(RESUME_MODES Mode) override;
  void OnDeviceEnableInstTraceDone() override;
  void OnDeviceDisableInstTraceDone() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceReadInstStatsDone(U32 Cnt, U64* paRanges, I32 BufSize, U64 TotalFetch, U64 TotalSkip, void* pFetch,
                                 void* pSkip) override;
  void OnDeviceReadInstStatsFailed(U32 Cnt, U64* paRanges) override;
  void OnDeviceReadInstTraceDone(U32 Param, I32 r0, I32 r1, I32 r2, void* paPCs, void* paTimestamps, I32 r3) override;
  void OnDeviceReadInstTraceFailed(U32 Param) override;
  // Drops the answers of reads posted before the counters were last cleared.
  void OnJobEvent(DEVICE_JOB* pJob) override;

  // The statistics of one read: the ranges as {start, end} pairs, the values of each
  // range one after the other.
  void StoreStatistics(U32 NumRanges, const U64* paRanges, U32 BufSize, U64 TotalFetch, U64 TotalSkip,
                       const U64* paFetch, const U64* paSkip);

signals:
  void Initialized();

public slots:
  void Init() override;
  bool ReadDataAsync(int Priority);
  bool ReadDataAsync();
  void ClearData();
  void ClearDataWithNotification();
  // A code window's shown file: its ranges are profiled with the others and read at once.
  void SetSourceWindowRanges(U32 WindowKey, const QAddrRanges& Ranges);
  void RemoveAllFilters();
  void OnVisibilityChanged(bool Visible) override;
  void OnWorkTimerTimeout();
  void OnReadTimerTimeout();
  void OnContextMenuRequested(QPoint Pos) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) override;
  void OnActionFileOpenTriggered();
  void OnActionGroupBySrcFileTriggered();
  void OnActionResetTriggered();
  void OnActionRemoveAllFiltersTriggered();
  void OnActionSortWithFilterTriggered();
  void OnActionParentRelativeLoadTriggered();
  void OnActionShowProfileInSrcTriggered();
  void OnActionShowProfileInDATriggered();
  void OnActionToggleFiltersTriggered();
  void OnActionExcludeFromLoadTriggered();
  void OnActionExcludeFromCovTriggered();
  void OnActionProfileExcludeTriggered();
  void OnActionProfileIncludeTriggered();
  void OnActionCoverageExcludeTriggered();
  void OnActionCoverageExcludeNOPsTriggered();
  void OnActionCoverageIncludeTriggered();
  void OnActionExportDialogTriggered();
  void OnActionExcludeDialogTriggered();
  void OnActionIncludeDialogTriggered();
  void OnActionShowFiltersTriggered();
  void OnActionExportTriggered();
  void OnActionExportCSVTriggered();
  void OnEmptyWindowButtonClicked() override;
  void OnProjectFileOpened(const QString& sFilePath) override;
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;
  void OnSessionFileLoaded() override;

protected:
  void OnEmptyWindowButtonClicked(int) {}

private:
  void SetupView();
  void ScheduleRead();
  // Init after the events at hand: the main window analyses the program's code after
  // the windows heard of it.
  void ScheduleInit();
  void ReapplySortOrder();
  // Paints again the bar columns whose maximum differs from the one before (source
  // coverage, instruction coverage, load).
  void RepaintBars(const float (&aBefore)[3]);
  void SetModelOption(U32 Bit, bool On);
  void RunFilterCommand(int Id, int Include, int Kind);
  QList<U64> GetNopAddresses() const;
  // The export dialog, made on first use, with the window's filters.
  CCodeProfileExportDialog* GetExportDialog();
  CP_FILTER_RESULT ExecFilterDialog(int Mode, const QString& sText);
  QAction* NewAction(const char* sName, const char* sText, bool Checkable, const char* sIcon);

  QStringList FilterHistory;
  U64 RunTime = 0;
  U64 ReadRequested = 0;
  U64 LastTotalFetchCount = 0;
  // The device's sequence number of the first read posted after the last ClearData:
  // an earlier read may answer with the counts from before the clear.
  U64 FirstCurrentReadSeqNo = 0;
  bool IsInitScheduled = false;
  CTimer* ReadTimer = nullptr;
  CTimer* WorkTimer = nullptr;
  QElapsedTimer RunStopwatch;
  CCodeProfileDataModel* Model = nullptr;
  CCodeProfileExportDialog* ExportDialog = nullptr;

  QAction* actionCPShowLoad = nullptr;
  QAction* actionCPShowCoverage = nullptr;
  QAction* actionCPReset = nullptr;
  QAction* actionCPToggleFilters = nullptr;
  QAction* actionCPRemoveAllFilters = nullptr;
  QAction* actionCPFileOpen = nullptr;
  QAction* actionCPGroupBySrcFile = nullptr;
  QAction* actionProfileExport = nullptr;
  QAction* actionProfileExportCSV = nullptr;
  QAction* actionProfileInclude = nullptr;
  QAction* actionProfileExclude = nullptr;
  QAction* actionCPExport = nullptr;
  QAction* actionCPShowInSource = nullptr;
  QAction* actionCPShowInDisassembly = nullptr;
  QAction* actionCPExcludeFromLoad = nullptr;
  QAction* actionCPExcludeFromCov = nullptr;
  QAction* actionCoverageInclude = nullptr;
  QAction* actionCoverageExclude = nullptr;
  QAction* actionCoverageExcludeNOPs = nullptr;
  QAction* actionCPShowFilters = nullptr;
  QAction* actionCPSortWithFilter = nullptr;
  QAction* actionCPParentRelativeLoad = nullptr;
};
