/*
 * Joins a setup model, a samples model with its table and a graph widget in one window object that
 * also receives the device, timer, settings and user-interface events. The start, failure and read
 * results of high-speed sampling arrive through device callbacks, while separate read and work
 * timers have slots of their own. Restart flags, the read sequence number and the time-sync state
 * live in members, so they carry over from one event to the next. Code that changes the
 * expressions or clears the data must keep these members in step with what the probe still
 * delivers.
 */
#pragma once
// The Data Graph window: C expressions sampled by the probe's high-speed
// sampling while the target runs, listed on a Setup page with their
// statistics, on a Samples page record by record, and plotted on a Graphs
// page; its cursor follows the time selected in the other time-based windows.

#include <QMap>
#include <QStringList>

#include "gui/ModelViewWindow.h"
#include "views/graphs/GraphWindowSupport.h"

// These types appear below only as pointers, so declaring them is enough; code that calls into an
// object returned by an accessor has to include its full header. GRAPH_TIME_SYNC is held by value
// and needs its complete definition here.
class CDataGraphSamplesDataModel;
class CDataGraphSetupDataModel;
class CGraphWidget;
class CTableWidget;
class CTimer;
class QFrame;
class QStackedWidget;
class QTabWidget;
class QToolBar;

class CDataGraphWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // Use FindInstance instead where a missing window should stay missing, for example when only
  // passing on an event.
  static CDataGraphWindow* GetInstance(QWidget* pParent = nullptr);
  // The window when one exists (no creation).
  static CDataGraphWindow* FindInstance();
  explicit CDataGraphWindow(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CDataGraphWindow() override;

  // Returns the member pointer itself, which is null until the window's setup has filled it; the
  // same holds for the four accessors that follow.
  CGraphWidget* GetGraphWidget() const { return m_pGraph; }
  CDataGraphSetupDataModel* GetSetupModel() const { return m_pSetup; }
  CDataGraphSamplesDataModel* GetSamplesModel() const { return m_pSamples; }
  CTableWidget* GetSamplesTable() const { return m_pTable; }
  QTabWidget* GetTabWidget() const { return m_pTabs; }
  U64 GetLastSampleTime() const;
  bool HasSamples() const;
  // The offset, the sync switch and the edit state are read directly from m_Sync, so a change
  // there shows at the next call with no refresh step.
  double GetTimeOffset() const { return m_Sync.TimeOffset; }
  bool IsSyncOn() const { return m_Sync.IsSyncOn; }
  bool IsOffsetEditActive() const { return m_Sync.IsEditActive; }

  void AddExpressions(const QStringList& Texts);
  void AddItem(const QString& sText) override;
  void RemoveItem(const QString& sText) override;
  // Reads already posted can still complete after the clear. m_FirstCurrentReadSeqNo separates
  // them from later ones: if it is 120, the answer to read 119 belongs to the cleared data and
  // read 120 is the first that counts.
  void ClearData();
  // Drops the samples that the probe holds: they follow none of the records stored next.
  void DropHeldSamples();
  void RestartSampling();
  void SetSamplingFrequency(int Hz);
  void ConfigureSampleBuffer();
  void SetDefaultDisplayFormats(int n);
  void SyncCursor(double x, bool MoveGraph, bool MoveTable, bool SelectTime);
  void ScrollSamplesToTime(double x);
  void BeginOffsetEdit();
  void CommitOffsetEdit();
  void CancelOffsetEdit();
  QString GetDefaultExportPath() const;
  // The path is a non-const reference, so the caller must pass a variable, not a temporary, and
  // must expect its text to change.
  bool ExportCSV(QString& sPath, const QString& sCaption);
  QStringList GetGraphedExpressionLines();
  // Being static, it fits a plain function pointer but has no window object of its own.
  static U64 CbGetSampleTime(U64 Time, int WidgetNumber);

  // Window base
  QString GetName() override { return QStringLiteral("Data Graph"); }
  QString GetClearAllPostfix() override { return QStringLiteral("Data Graphs"); }
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetStatusText() override;
  // Stays false even with no expressions and no samples, so a caller cannot use it to test for
  // data; HasSamples is the separate query for that.
  bool IsEmpty() override { return false; }
  bool IsEscapeKeyOpActive() override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void CancelOperation() override;
  void Clear() override;
  void Repaint() override;
  void Update(U64 NewPC, U8 StatusPC) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetFont(int FontID, QFont& Font) override;
  void BackupState(int StateID) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  QString GetUserSettingsLine(USER_FILE_LINES& OldUserFile) override;
  void RestoreUserSettings(USER_FILE_LINES& UserFile) override;
  // Returns a reference to the live map, not a copy: later changes show through it, and it must
  // not be used after the window is destroyed.
  const QMap<int, QStringList>& GetExpressionBackups() const { return m_Backups; }

  // Device events
  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(RESUME_MODES Mode) override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 PC, RESET_MODES Mode) override;
  void OnDeviceRunToSymbolDone(U64 PC) override;
  void OnDeviceStepped(U64 PC) override;
  void OnDeviceStartHSSDone(U32 Cnt, U64* paRanges, I32 Interval) override;
  void OnDeviceStartHSSFailed(U32 Cnt, U64* paRanges, I32 Interval) override;
  void OnDeviceReadHSSDone(U32 Cnt, I32 Result, U8* paData) override;
  // Drops the answers of reads posted before the samples were last cleared.
  void OnJobEvent(DEVICE_JOB* pJob) override;

public slots:
  void OnProjectFileClosed(const QString& sFilePath) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  // Qt calls this only for objects on which the window was installed as event filter. Returning
  // true keeps the event from the watched object, so events not handled here must yield false or
  // the base result.
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void OnContentChanged() override;
  void OnTabIndexChanged();
  bool OnTabKeyPressed();
  void OnFocusChanged(bool HasFocus) override;
  void OnActionShowToolbarTriggered() override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
  void OnTimeSelected(I64 TimeNS) override;
  void OnSampleListRowSelected(U64 Row);
  void OnGraphWidgetSettingChanged(int Setting, int NewValue);
  // Going by the parameter names, this takes microseconds as a double while OnTimeSelected takes
  // whole nanoseconds: 2.5 here matches 2500 there, so passing a time between them needs the
  // factor 1000.
  void OnCursorMoved(double TimeUS);
  void OnActionAddTriggered() override;
  void OnActionDataGraphAddTriggered();
  void OnActionShowLegendTriggered();
  void OnActionClearDataTriggered();
  void OnActionSetOffsetTriggered();
  void OnActionSetSyncTriggered();
  void OnActionRemoveAllTriggered();
  void OnActionRemoveTriggered();
  void OnActionTSFromFreqTriggered();
  void OnReadTimerTimeout();
  void OnWorkTimerTimeout();
  void OnContextMenuRequested(QPoint Pos) override;
  void OnOpened() override;
  void OnClosed() override;

public:
  void OnDocStateChanged() override;

private:
  void SetupUi();
  void CreateSetupView();
  void SetupGraphWidget();
  void CreateSamplesTable();
  void SetupActions();
  void CreateDataGraphToolBar();
  void UpdateTabBarStyle();
  int GetPageRepaintPeriod() const;
  GRAPH_WINDOW_SWITCHES GetSwitches();
  void RestartProbeSampling();

  QFrame* m_pTabBarFrame = nullptr;
  QTabWidget* m_pTabs = nullptr;
  QFrame* m_pToolFrame = nullptr;
  QStackedWidget* m_pStack = nullptr;
  CGraphWidget* m_pGraph = nullptr;
  CTableWidget* m_pTable = nullptr;
  CDataGraphSetupDataModel* m_pSetup = nullptr;
  CDataGraphSamplesDataModel* m_pSamples = nullptr;
  QToolBar* m_pBar = nullptr;
  QAction* m_pActionRemove = nullptr;
  QAction* m_pActionClearData = nullptr;
  QAction* m_pActionUniform = nullptr;
  QAction* m_pActionLegend = nullptr;
  QAction* m_pActionSetOffset = nullptr;
  QAction* m_pActionSetSync = nullptr;
  QAction* m_pActionGraphAdd = nullptr;
  QAction* m_pActionRemoveAll = nullptr;
  CTimer* m_pReadTimer = nullptr;
  CTimer* m_pWorkTimer = nullptr;
  // Starts with all 64 bits set, a value that no 32-bit address can equal, whereas 0 could be a
  // real program counter.
  U64 m_ResetPC = ~0ull;
  bool m_RestartOnResume = false;
  // The expressions changed while halted: until sampling restarts at the resume the probe
  // still samples the old ones, in a layout the store no longer has.
  bool m_IsProbeLayoutOld = false;
  int m_EmptyReads = 0;
  // The device's sequence number of the first read posted after the last ClearData.
  U64 m_FirstCurrentReadSeqNo = 0;
  I64 m_LastProcessMs = 0;
  I64 m_LastRepaintMs = 0;
  I64 m_LastResizeMs = 0;
  I64 m_LastStatusMs = 0;
  I64 m_LastAdded = 0;
  QString m_sDefaultDir;
  GRAPH_TIME_SYNC m_Sync;
  // Holds one list per key: inserting under a key already present replaces its former list, and
  // iteration runs in ascending key order.
  QMap<int, QStringList> m_Backups;
};
