/*
 * Declares a window that records power samples from a device and shows them as a table and a
 * graph, together with the item model behind the table. Device events and timer slots drive it:
 * sampling is started and stopped, samples are requested, and their answers come back through the
 * read callback. Plotting is separate from reading and works through pending samples, with its own
 * progress for raw and averaged data. Table, cursor and time selection are tied together by row
 * and time lookups, with the offset state kept in one shared struct. Clearing has to deal with
 * reads still under way as well as with stored data.
 */
#pragma once
// The Power Graph window: the probe's current samples of channel 0, stored in
// the power sample store, listed in a sample table and plotted with a moving
// average over samples and an average over time; its cursor follows the time
// selected in the other time-based windows.

#include <QAbstractTableModel>

#include "gui/Window.h"
#include "views/graphs/GraphWindowSupport.h"
#include "views/graphs/SampleTable.h"

// Forward declarations are enough here because the header only uses these types as pointers; code
// that calls their members has to include the full headers itself.
class CDockableWidget;
class CGraphWidget;
class CTimer;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabWidget;
class QToolBar;

// The sample-average window that the table shows (0 for none) and the probe's
// value scale (1,000 or 1,000,000: values divided by 1,000 in the latter).
int POWER_GetSampleAverage();
int POWER_GetValueScale();
double POWER_ScaleValue(double Raw);

// QAbstractTableModel has to stay the first base: Qt's moc requires the QObject-derived class to
// come first under multiple inheritance. The second base lets code look up rows by time without
// knowing the Qt model type.
class CPowerTraceDataModel : public QAbstractTableModel, public CSampleRowLookup {
  Q_OBJECT

public:
  explicit CPowerTraceDataModel(QObject* pParent);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  // Refusing every change keeps the header texts read-only; they come from headerData alone.
  bool setHeaderData(int, Qt::Orientation, const QVariant&, int) override { return false; }
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  U64 GetRowAtTime(U64 Time) const override;

  // The text helpers are static, so a row can be formatted without a model instance. Rows are I64
  // here, while Qt's rowCount and index work with int, which ends at 2,147,483,647.
  static QString RelativeTimeText(I64 Row);
  static QString RelativeTimeSecondsText(I64 Row);
  static QString PowerValueText(I64 Row, int n, bool WithUnit);
  void Reset();
  // Qt's reset functions are protected, so these wrappers let code outside the model bracket a
  // change to the samples. Each BeginReset needs a matching EndReset after the change; existing
  // model indexes are invalid afterwards and must be fetched again.
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
};

class CPowerGraphWindow : public CWindow {
  Q_OBJECT

public:
  static CPowerGraphWindow* GetInstance(QWidget* pParent = nullptr);
  static CPowerGraphWindow* FindInstance();
  explicit CPowerGraphWindow(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CPowerGraphWindow() override;

  // The getters hand out the window's own pointers, which are null until the widgets have been
  // created. Callers should not delete them.
  CGraphWidget* GetGraphWidget() const { return m_pGraph; }
  CTableWidget* GetSampleTable() const { return m_pTable; }
  CPowerTraceDataModel* GetModel() const { return m_pModel; }
  QTabWidget* GetTabWidget() const { return m_pTabs; }
  QLabel* GetAveragePowerLabel() const { return m_pLabelAverage; }
  QLabel* GetAverageTitleLabel() const { return m_pLabelAverageTitle; }
  CDockableWidget* GetAveragePanel() const { return m_pAveragePanel; }
  QMenu* GetAverageMenu() const { return m_pMenuAverage; }
  QMenu* GetTimeAverageMenu() const { return m_pMenuTimeAverage; }
  int GetTimeAverage() const { return m_TimeAverageMs; }
  U64 GetRawProgress() const { return m_RawProgress; }
  double GetTimeOffset() const { return m_Sync.TimeOffset; }
  bool IsOffsetMode() const { return m_Sync.IsEditActive; }
  bool HasData();
  static int GetAverageTimeChoice(int Data);
  QString GetDefaultExportPath() const;
  // sPath is a non-const reference, so the call can change the caller's path and a temporary
  // string can't be passed; the caption is input only.
  bool ExportCSV(QString& sPath, const QString& sCaption);
  void SetCursorPosX(double x, bool UpdateSampleListSelection, bool NotifyExternalCode);
  // Times differ in unit between methods: this one takes microseconds, OnTimeSelected signed
  // nanoseconds. A selection at 5,000 ns corresponds to 5 here.
  U64 FindSamplePoint(U64 TimeUS);
  // Whether the connection samples power (a GDB server does not).
  static bool CanSample();
  void StartSampling();
  void StopSampling();
  void StartReading();
  void PlotPendingSamples(bool IsAverage);

  // Window base
  QString GetName() override { return QStringLiteral("Power Graph"); }
  QString GetStatusText() override;
  // Defined as the inverse of HasData, so a change to what counts as data also changes when the
  // window is treated as empty.
  bool IsEmpty() override { return !HasData(); }
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEscapeKeyOpActive() override;
  void CancelOperation() override;
  void Clear() override;
  void Repaint() override;
  void Update(U64 NewPC, U8 StatusPC) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  // Settings are listed by number but set by name, so the numbers, GetUserSettingName and the
  // names SetUserSetting accepts must stay in step for a value to be restored.
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void OnSessionFileLoaded() override;
  void OnProjectFileClosed(const QString& sFileName) override;

  // Device events
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceRunToSymbolDone(U64 PC) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceStartPowerTraceDone(U32 ChannelMask, I32 Result, U32 RefSelect, U32 EnableCond) override;
  void OnDeviceStartPowerTraceFailed(U32 ChannelMask, U32 Frequency, U32 RefSelect, U32 EnableCond) override;
  // NumRead is signed while the progress counters are U64. A negative value must be ruled out
  // before it is used as a count, since -1 converts to 18,446,744,073,709,551,615.
  void OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) override;
  // Drops the answers of reads posted before the data were last cleared.
  void OnJobEvent(DEVICE_JOB* pJob) override;

public slots:
  // Answers to earlier reads can still arrive after the clear, so the sequence number kept in
  // m_FirstCurrentReadSeqNo separates old from new: if it is 12, the answer to read 11 is dropped
  // and that to read 12 is kept.
  void ClearData();
  void SetSamplingFreq(int FreqHz);
  // Returning true stops the event from reaching pSource, so events that are merely observed must
  // yield false.
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;
  void OnReadTimerTimeout();
  void OnWorkTimerTimeout();
  void OnRepaintTimerTimeout();
  void OnTabIndexChanged();
  bool OnTabKeyPressed();
  void OnGraphWidgetSettingChanged(int Setting, int NewValue);
  void OnGraphWidgetMouseMoved(QPoint Pos);
  void OnFilterActionTriggered(QAction* pAction);
  void OnTimeFilterActionTriggered(QAction* pAction);
  void OnCursorMoved(double x);
  void OnFocusChanged(bool HasFocus) override;
  void OnSampleListRowSelected(U64 Row);
  void OnTimeSelected(I64 TimeNS) override;
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnActionTSFromFreqTriggered();
  void OnActionSetOffsetTriggered();
  void OnActionSetSyncTriggered();
  void OnActionShowToolbarTriggered() override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
  void OnActionShowLegendTriggered();
  void OnActionClearDataTriggered();
  void OnOpened() override;
  void OnClosed() override;
  void OnSysVarChanged(int VarID, I64 Value) override;

public:
  void OnDocStateChanged() override;

private:
  GRAPH_WINDOW_SWITCHES GetSwitches();
  void SetupWindow();
  void InitSampleTable();
  void InitGraphWidget();
  void InitAveragePanel();
  void UpdateTabBarHeight();
  void UpdateTimeAverageMenu();
  void PlotRawSamples(U64 a, U64 n);
  void PlotAverageSamples(U64 a, U64 n);
  void SelectSampleRow(double x);
  void BeginSetOffset();
  void CommitOffset();
  void CancelOffset();
  double GetAverageEndTime();

  QTabWidget* m_pTabs = nullptr;
  QStackedWidget* m_pStack = nullptr;
  QWidget* m_pTabBarFrame = nullptr;
  QWidget* m_pToolFrame = nullptr;
  CTableWidget* m_pTable = nullptr;
  CGraphWidget* m_pGraph = nullptr;
  CPowerTraceDataModel* m_pModel = nullptr;
  CDockableWidget* m_pAveragePanel = nullptr;
  QLabel* m_pLabelAverageTitle = nullptr;
  QLabel* m_pLabelAverage = nullptr;
  QLabel* m_pLabelUnit = nullptr;
  QMenu* m_pMenuAverage = nullptr;
  QMenu* m_pMenuTimeAverage = nullptr;
  QToolBar* m_pBar = nullptr;
  QAction* m_pActionUniform = nullptr;
  QAction* m_pActionLegend = nullptr;
  QAction* m_pActionSetOffset = nullptr;
  QAction* m_pActionClearData = nullptr;
  QAction* m_pActionSetSync = nullptr;
  CTimer* m_pWorkTimer = nullptr;
  CTimer* m_pReadTimer = nullptr;
  CTimer* m_pRepaintTimer = nullptr;
  QString m_sDefaultDir;
  // Holds both the time offset and the flag for an offset edit in progress; GetTimeOffset and
  // IsOffsetMode read straight from it.
  GRAPH_TIME_SYNC m_Sync;
  int m_TimeAverageMs = 100;
  // Starts with all bits set instead of 0, because 0 can be a real code address.
  U64 m_RunToAddr = ~0ull;
  // Raw and average progress are separate because PlotPendingSamples handles one kind per call, so
  // one curve can be ahead of the other.
  U64 m_RawProgress = 0;
  U64 m_AverageProgress = 0;
  U64 m_EmptyReads = 0;
  // The device's sequence number of the first read posted after the last ClearData.
  U64 m_FirstCurrentReadSeqNo = 0;
  bool m_IsFirstReadAfterResume = false;
  int m_RepaintTicks = 0;
  // Kept between calls because a moving average depends on samples handled earlier; it belongs
  // with m_AverageProgress, and the two have to restart together.
  double m_MovingAverage = 0;
  // No text has length -1, so the first comparison finds a difference even for an empty text of
  // length 0.
  int m_LastAverageTextLength = -1;
};
