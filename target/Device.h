#pragma once
// The device object: the one object that stands for the probe and the
// target. It is a thread of its own, the only thread that drives the probe
// library during a session; other threads post jobs into its rings and read
// the published state. Results travel back as device events.

#include <QList>
#include <QMutex>
#include <QPair>
#include <QRecursiveMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdarg>

#include <atomic>
#include <memory>

#include "base/LargePages.h"
#include "base/Log.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/ConnectionConfig.h"
#include "target/DeviceJobs.h"
#include "target/DeviceTypes.h"

// Indexes of the device's error texts.
enum DEVICE_ERR_MSGS { DEVICE_ERR_SWO = 0, DEVICE_ERR_ITRACE = 1, DEVICE_ERR_TRACE_STATS = 2 };

constexpr int DEVICE_NUM_CAPS = 6;
// Capability bytes: 0 background memory access (0 none, 1 native, 2
// emulated), 1 SWO trace, 2 streaming trace, 3 to 5 further trace features.
constexpr int DEVICE_CAP_BMA = 0;
constexpr int DEVICE_CAP_SWO = 1;
constexpr int DEVICE_CAP_STREAMING_TRACE = 2;
constexpr U64 DEVICE_MAILBOX_EMPTY = ~0ull;
// The line of an empty trace window on a GDB server connection (IsGdbServerConnection).
constexpr const char* DEVICE_GDB_SERVER_TRACE_TEXT =
    "A GDB server records no instruction trace: connect by USB to trace the program";
constexpr U64 DEVICE_SEMIHOSTING_EMPTY = 0xABACABAFABAEABBBull;

struct DEVICE_AREA {
  U64 Addr;
  U64 Size;
};

class CDevice : public QThread {
  Q_OBJECT

public:
  // The one device object, created (and its thread started) on first use.
  static CDevice* GetInstance();
  ~CDevice() override;

  // ---- Job queue ----
  // 0 when queued, -1 when refused. The record's buffers pass to the queue
  // (a refused record's buffers are freed). pRing and pSlot receive where
  // the job was queued.
  I32 PostJob(const DEVICE_JOB* pJob, int* pRing = nullptr, U32* pSlot = nullptr);
  I64 WaitForJob(int Ring, U32 Slot, bool ProcessEvents, I32 TimeoutMs);
  I64 WaitForJobOfType(I32 Type, bool ProcessEvents, I32 TimeoutMs);
  I32 FindQueuedJob(I32 Type, I32* pRingFilter);
  bool IsRunControlJobQueued(I32 Type);
  // Whether a disconnect is queued or running: the connection is about to end.
  bool IsDisconnectPending();
  // Whether a reset or a disconnect waits in the queue.
  bool IsSessionEndQueued();
  bool IsValidJob(const DEVICE_JOB* pJob) const;
  // An occupied slot of a job ring or of the notification ring.
  bool IsJobSlot(const DEVICE_JOB* pJob) const;
  void FreeJobParams(DEVICE_JOB* pJob);
  void FreeJob(DEVICE_JOB* pJob);
  void Notify(I32 Type, I32 Status, U64 Param0, U64 Result0, U64 Result1);
  void PostNotification(const DEVICE_JOB* pJob);
  // Clears the pending flag of every queued job of a ring (of one type, or JT_ANY).
  int CancelQueuedJobs(int Ring, I32 Type);
  int CancelAllJobs();
  // The number of jobs between the read and the write index of a ring.
  U32 QueuedCount(int Ring);
  void SetJobMuted(I32 Type, bool IsMuted);
  bool IsJobMuted(I32 Type) const;
  // How many jobs of a type have failed on the device since start (also
  // muted ones, which no listener hears of).
  U32 GetNumJobsFailed(I32 Type) const;

  // ---- Posting wrappers ----
  I32 PostSimpleJob(I32 Type);
  I32 ConnectAsync(CONNECT_MODES Mode);
  I32 DisconnectAsync();
  I32 ResetAsync(RESET_MODES Mode);
  I32 ContinueAsync(RESUME_MODES Mode);
  I32 HaltAsync();
  I32 RunToAsync(U64 Addr);
  // Both raise the before-step event first.
  I32 StepInstAsync();
  I32 StepOutAsync();
  I32 ExecProbeCmdAsync(const char* sCmd);
  I32 ResetExecStateAsync();
  I32 SetExecStateAsync(U64 PC, U8 PCKnown, U64 SP, U8 SPKnown);
  I32 GetDeviceInfoAsync(const char* sDeviceName);
  I32 SetConfigParamAsync(I32 Id, I64 Value);
  I32 SetConfigParamStrAsync(I32 Id, const char* sValue);
  I32 ConfigureAsync(const char* sXml);
  I32 SetBreakpointAsync(U64 Addr, BP_STATES State, BP_TYPES Type);
  I32 ClearBreakpointAsync(U64 Addr);
  // Copies the addresses into the job.
  I32 ClearBreakpointsAsync(U32 Cnt, const U64* paAddrs);
  I32 ClearAllWatchpointsAsync();
  // Source-level steps; both raise the before-step event first.
  I32 StepIntoAsync();
  I32 StepOverAsync();
  I32 WriteMemAsync(U64 Addr, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone);
  I32 ReadMemAsync(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone);
  I32 EndDownloadAsync(const char* sFileName, DOWNLOAD_MODES Mode);
  // Registers by the core's register map (the first Cnt probe indexes), one
  // register by probe index, system registers by name; ranges {start, end}
  // whose contents lie back to back in paData.
  I32 ReadRegsAsync(U32 Cnt);
  // Registers by the given probe indexes.
  I32 ReadRegsByIndexAsync(U32 Cnt, const U32* paIdx);
  I32 WriteRegsAsync(const U32* pIdx, const U64* pValue);
  I32 ReadSysRegAsync(const char* sReg);
  I32 WriteSysRegAsync(const char* sReg, U64 Value);
  // Recording sources (DeviceRecording.cpp): ZYM channel, high-speed
  // sampling, power trace, SWO, simple instruction trace, core speed.
  // The ranges in which ZYM looks for the target's control block (GUI thread appends,
  // the device thread reads them when ZYM starts): false, and nothing stored, when the
  // table holds DEVICE_MAX_ZYM_SEARCH_RANGES ranges.
  bool AddZYMSearchRange(U64 Start, U32 Size);
  QList<QPair<U64, U32>> GetZYMSearchRanges();
  I32 ReadZYMAsync();
  I32 WriteZYMAsync(U32 NumBytes, const U8* paData);
  I32 StartHSSAsync(U32 Cnt, const U64* paAddrRanges, I32 IntervalUs, I32 Flags);
  I32 ReadHSSAsync();
  I32 StartPowerTraceAsync(U32 ChannelMask, U32 FreqHz);
  I32 ReadPowerTraceAsync();
  I32 FlushPowerTraceAsync();
  I32 StartSWOTraceAsync(U32 CpuHz, U32 SWOHz);
  I32 ReadSWOTraceAsync();
  I32 GetCompatibleSWOSpeedsAsync(U32 CpuHz);
  I32 StartSimpleInstTraceAsync();
  I32 StopSimpleInstTraceAsync();
  I32 DisableSimpleInstTraceAsync();
  I32 FlushSimpleInstTraceBufferAsync();
  I32 ReadSimpleInstTraceAsync(bool WithTimestamps);
  I32 ReadSimpleTraceInstStatsAsync(U32 Cnt, const U64* paAddrRanges);
  I32 MeasureCoreSpeedAsync();
  I32 ReadIntoTraceCacheAsync(U64 Addr, U32 Size);
  // Whether a range was read into the probe's instruction cache (ReadIntoTraceCacheAsync).
  bool IsTraceCacheFilled() const;
  // The measured core clock in Hz (0 until measured); the power sample time base.
  U32 GetMeasuredCoreHz() const;
  U32 GetPowerTimeBase() const;
  // Whether high-speed sampling and power sampling run on the probe.
  bool IsHSSActive() const;
  bool IsPowerTraceActive() const;
  // Whether the simple instruction trace is enabled (a window or side bar consumes it).
  bool IsSimpleInstTraceEnabled() const;
  // Whether it runs on the probe: from a successful start to its stop or the disconnect.
  bool IsSimpleInstTraceStarted() const;
  // Whether the probe can trace from the configured source (VAR_TRACE_SOURCE: Trace Pins
  // and Trace Buffer have a capability each, the other sources share one; a failed start
  // clears it); true while not connected, when no probe has said otherwise.
  bool IsTraceSourceSupported() const;
  I32 WriteMemMultipleAsync(U32 Cnt, const U64* paAddrRanges, U32 NumBytes, const U8* paData, U32 ChunkSize,
                            U32 Flags, const char* sZone);

  // ---- Thread ----
  // Sets the stop flag and wakes the thread; StopAndWait also waits (with
  // Qt events processed) for at most TimeoutMs; true when it ended.
  void Stop();
  bool StopAndWait(int TimeoutMs);
  // Starts the thread again once it was stopped (the main window's close stops it; a main
  // window built after that needs it); nothing while it runs.
  void StartIfStopped();
  bool IsStopping() const { return m_Stop.load(); }
  bool IsDeviceThread() const;
  QRecursiveMutex* GetDeviceMutex() { return &m_DeviceMutex; }
  void WakeUp();

  // ---- Hand-overs from the GUI thread ----
  void SetPendingConnectCompletion(CONNECT_MODES Mode) { m_MbConnect.store(Mode); WakeUp(); }
  void SetPendingResetCompletion(RESET_MODES Mode) { m_MbReset.store(Mode); WakeUp(); }
  void SetBPConditionAnswer(U64 PC, bool CondMet) { m_MbBPCond.store((PC & ~1ull) | (CondMet ? 1 : 0)); WakeUp(); }
  void SetSemihostingResult(U64 Result) { m_MbSemihosting.store(Result); WakeUp(); }
  // Whether the core stands at a semihosting request that still waits for its answer:
  // not once the core went on, was reset or the connection ended or is about to.
  bool IsAtSemihostingRequest() const { return m_IsSemihosting.load() && m_IsConnected.load(); }

  // ---- Published state ----
  bool IsConnected() const { return m_IsConnected.load(); }
  bool IsConnectionLost() const { return m_IsConnectionLost.load(); }
  bool IsHaltedPublished() const { return m_IsHaltedPublished.load(); }
  bool IsSessionStarted() const { return m_IsSessionStarted.load(); }
  bool IsStartStateReached() const { return m_IsStartStateReached.load(); }
  bool IsSrcStepInProgress() const { return m_IsSrcStep.load(); }
  bool IsRunningMarked() const { return m_IsRunning.load(); }
  int GetDebugState() const;
  // The cached program counter and stack pointer; all ones while unknown.
  U64 GetPC() const;
  U64 GetSP() const;
  U8 GetPCStatus() const { return m_PCStatus.load(); }
  // Probe indexes of the PC and the SP: the core layer's once a core plug-in
  // is loaded, else the standard ones of the connected core's family.
  U32 GetPCRegIndex() const;
  U32 GetSPRegIndex() const;
  // Where the current function returns to, as the call stack found it (all
  // ones: unknown); Step Out may start from it.
  void SetRetAddrHint(U64 Addr) {
    m_RetAddrHint.store(Addr);
    m_RetAddrStatus.store(Addr == ~0ull ? 3 : 0);
  }
  // The source file index and line of the cached PC (what a stop shows; -1
  // and 0 while unknown).
  I32 GetPCFileIndex() const { return m_FileIndex.load(); }
  U32 GetPCLine() const { return static_cast<U32>(m_Line.load()); }
  U64 GetFuncStart() const { return m_FuncStart.load(); }
  U64 GetFuncEnd() const { return m_FuncEnd.load(); }
  void SetSessionStarted();
  bool IsMemoryAccessible();
  bool HasBMACapability() const;
  U8 GetCapability(int Index) const;
  void SetCapability(int Index, U8 Value);

  // ---- Identification ----
  U32 GetCoreId() const { return m_CoreId; }
  const char* GetCoreName() const { return m_acCoreName; }
  int GetLibVersion() const { return m_LibVersion; }
  const char* GetLibVersionText();
  // The path of the loaded probe library, empty before it is loaded.
  const char* GetLibPath() const { return m_acLibPath; }
  U32 GetSerialNo() const { return m_SerialNo; }
  const char* GetFirmwareText() const { return m_acFirmware; }
  const char* GetWebServerURL() const { return m_acWebServerURL; }
  int GetNumDevices() const { return m_NumDevices; }
  // The distinct core ids of the probe library's selectable devices, empty until
  // UpdateSupportedCoresList fills it (on the calling thread).
  int GetNumSupportedCores() const { return m_NumSupportedCores; }
  const U32* GetSupportedCores() const { return m_aSupportedCores; }
  void UpdateSupportedCoresList();
  int GetNumRamAreas() const { return m_NumRamAreas; }
  int GetNumFlashAreas() const { return m_NumFlashAreas; }
  const DEVICE_AREA* GetRamAreas() const { return m_aRamAreas; }
  const DEVICE_AREA* GetFlashAreas() const { return m_aFlashAreas; }
  int GetNumMemZones() const { return m_NumMemZones; }
  const char* GetMemZoneName(int i) const;
  void SetErrorMsg(int Index, const char* sText);
  const char* GetErrorMsg(int Index) const;

  // ---- Configuration ----
  const DEV_CONFIG& GetConfig() const { return m_Config; }
  // Whether the connection goes to a GDB server (the IP host interface): it runs, halts
  // and reads the target but records nothing (no instruction trace, statistics, samples
  // or power).
  bool IsGdbServerConnection() const;
  const char* GetConfigString() const { return m_acConfigText; }
  // Copies the default record back (the main window when a project opens).
  void ResetConfigToDefault();

  // ---- Breakpoint table (read by the GUI without the mutex) ----
  int BpListFind(U64 Addr) const;
  const BP* BpListGet(int Idx) const;
  int BpListCount() const { return m_NumBPs; }
  int WpListCount() const { return m_NumWPs; }
  int TpListCount() const { return m_NumTPs; }
  // The breakpoint windows mark an entry whose hit is to be evaluated by them
  // (condition, skip count, task) before the halt is reported.
  void BpListSetHasCondition(int Idx, bool HasCondition);
  // Copy the listed records in slot order; their number.
  int GetWatchpoints(WP* paOut) const;
  int GetTracepoints(TP* paOut) const;
  // One consistent copy of the three tables as the last breakpoint job, halt or flash
  // download left them (the device thread publishes it; any thread may read it). The
  // generation counts the publications.
  void GetBreakpointTables(DEVICE_BP_TABLES* pOut) const;
  U64 GetBreakpointTablesGeneration() const { return m_BpTablesGeneration.load(); }

  // ---- Statistics ----
  U64 GetNumJobsPosted() const { return m_SeqCounter.load(); }
  // The step jobs posted (of any kind), whether or not the device has run them yet.
  U64 GetNumStepJobsPosted() const { return m_NumStepJobsPosted.load(); }
  U64 GetNumJobsRun() const { return m_NumJobsRun.load(); }
  U64 GetNumJobsCanceled() const { return m_NumJobsCanceled.load(); }

  // ---- Device-side log sinks (event kind 12) ----
  void LogDebugMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogWarnMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogInfoMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogErrorMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  // A warning about something the user asked for: in every sink, log file or not.
  void LogUserWarnMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogAPICall() {}

  // ---- Synchronous read on the calling thread ----
  int ReadMemSync(U64 Addr, const char* sZone, U32 NumBytes, I8 AW, U32 Flags, U8* paData, U8* paStatus,
                  U32 ChunkSize = 0);
  // The target's data byte order (0 little, 1 big).
  I32 GetDataEndian() const { return m_DataEndian; }
  I32 GetInstEndian() const { return m_InstEndian; }
  // The connection state back to "not connected" (a project opens); the program
  // counter and stack pointer read again (after a reset or download).
  void InitState();
  void OnStepped();

protected:
  void run() override;

private:
  // The data manager's synchronous register reads run on the calling thread.
  friend class CDeviceDataManager;
  CDevice();

  // The slots of a ring (DEVICE_JOB_RING_SIZE records, all zero: free) lie in a block of
  // their own that the system hands out zero-filled: a slot's page becomes resident when
  // the ring first reaches it, not when the device is made.
  struct JOB_RING {
    CLargeBlock Block;
    DEVICE_JOB* aSlots = nullptr;
    std::atomic<U32> ReadIdx{0};
    U32 WriteIdx = 0;
  };

  // Worker (DeviceWorker.cpp)
  void InitWorker();
  int ProcessJobs();
  void RunJob(DEVICE_JOB* pJob);
  int PrepareJob(DEVICE_JOB* pJob);
  I32 ExecuteJob(DEVICE_JOB* pJob);
  void CompleteJob(DEVICE_JOB* pJob, I32 rc);
  I64 WaitForRunningJobOfType(I32 Type, bool ProcessEvents, I32 TimeoutMs);
  void CheckHandleNotifications();
  void PollRunState();
  void ShutDownConnection();
  bool WaitForWakeUp(int TimeoutMs);

  // State (Device.cpp)
  int SetExecState(U64* pPC, U8* pStatusPC, U64* pSP, U8* pStatusSP);
  void ResetExecState();
  void LogDeviceMsg(MSG_FLAGS Flags, bool IsQuietable, bool NeedsLogFile, const char* sFormat, va_list Args);
  void LogDeviceMsgText(MSG_FLAGS Flags, const char* sText);

  // Connection and run control (RunControl.cpp)
  int SelectHostIF();
  int ConnectSimple();
  int Connect(CONNECT_MODES Mode);
  int FinishConnect(CONNECT_MODES Mode);
  int Disconnect();
  int ResetHardware();
  int Reset(RESET_MODES Mode);
  int FinishReset(RESET_MODES Mode);
  int Continue();
  void SkipInstructionAtPC();
  bool RaiseSemihostingRequestAtStep(U64 PC);
  void FinishInstStepAtSemihosting();
  int Halt();
  int RunTo(U64 Addr);
  int ApplyConfiguration();
  int HaltBeforeMemoryIO();
  int ResumeAfterMemoryIO();
  static void PassOnProbeOutput(MSG_FLAGS Flags, const char* sText);
  static void OnProbeLog(const char* sText);
  static void OnProbeWarn(const char* sText);
  static void OnProbeError(const char* sText);

  // Halt detection (HaltChain.cpp)
  bool IsTargetHalted();
  // 0 asks the probe whatever the time since the last question.
  I32 PollTargetHaltStatus(U32 MinQueryIntervalMS);
  // The probe's notice that the core stopped (on a thread of the probe).
  static void OnProbeHaltNotice(void* pContext);
  void CheckHandleHalt();
  void CheckHandleResume(int TargetHaltState);
  // The target was found running without a job: mark it and tell the listeners.
  void MarkRunning();
  bool TestConnectionLost();
  void OnInvalidHaltStatus();
  void HandleHalt_Step1_EvalBP(U64 PC);
  void HandleHalt_Step2_CompleteSrcStep(U64 PC);
  void HandleHalt_Step3_SemihostingIRQ(U64 PC, bool WasRunning);
  void HandleHalt_Step4_Halted();
  void OnDeviceBPConditionEvaluated(U64 PC, bool CondMet);
  void OnSemihostingOperationCompleted(U64 ResultCode);
  void OnSemihostingOperationCanceled();
  void CompleteSrcStepOnHiddenBP(U64 PC);

  // Probe identification (ProbeInfo.cpp)
  int ExecTriloCmd(const char* sCmd, U32 Len, char* acOut, U8 LogMsg);
  int ExecTriloScript(const char* sFilePath);
  int SetSuppressDeviceSelectionDialog(bool Enabled);
  int UpdateDeviceInfo();
  void UpdateTriloLibVersion();
  void UpdateTriloLibPath();
  void UpdateTriloFirmwareStr();
  void UpdateTriloSerialNo();
  void UpdateTriloNumDevices();
  void UpdateTriloFuncPtrs();
  void UpdateTriloWebserverURL();
  void UpdateMemZones();
  void UpdateHWCapabilityFlags();
  void ResetHWCapabilityFlags();

  // Configuration (DeviceConfig.cpp)
  int SetConfigParam(I32 Param, I64 Value);
  int SetConfigParamStr(I32 Param, const char* sValue);
  int Configure(const char* sXml);
  void ConfigChanged(I32 Id, U64 Value);
  void ApplySpeed();
  void UpdateTIFSpeed();
  void UpdateEndianess();
  void ApplyDataEndianess(I32 Endian);

  // Instruction and source-level steps (DeviceSteps.cpp)
  bool ExecuteStepJob(DEVICE_JOB* pJob, I32* pResult);
  // Logs why a step cannot start; false then.
  bool CanStep();
  int StepInstBasic();
  int StepInst();
  // The single-step loops of step into and step out: 0, or -1 when a step broke the
  // connection (nothing reached is reported then).
  int StepIntoSimple();
  int StepInto();
  int StepOverSimple(int MaxSingleSteps);
  int StepOver(U8 DoStoreContext);
  int StepOutSimple();
  int StepOut();
  void FinishSingleStepLoop(int r);
  void RecordStepContext(STEP_CONTEXT* pCtx);
  // Reads PC and SP from the probe; false when the read failed.
  bool ReadPCSP(U64* pPC, U64* pSP);
  void StoreStepResult(U64 PC, U64 SP);
  bool IsUserBPOutsideLine(U64 PC, U32 File, U32 Line) const;
  void RestoreReplacedBP();

  // Breakpoints (DeviceBreakpoints.cpp)
  // Runs a breakpoint, watchpoint, tracepoint or vector-catch job; false
  // when the job is of another kind.
  bool ExecuteBreakpointJob(DEVICE_JOB* pJob, I32* pResult);
  int SetBreakpoint(U64 Addr, BP_STATES State, BP_TYPES Type);
  int SetBreakpoint(const BP& bp);
  int SetBreakpoints(U32 Cnt, const U64* paAddrs, BP_STATES State, BP_TYPES Type);
  int ClearBreakpoints(U32 Cnt, const U64* paAddrs);
  int ResetBreakpoints();
  int WriteVectorCatch(U32 IndexMask);
  bool BpListOccupied(int Idx) const;
  int BpListGetInsertPos() const;
  // Watchpoints and tracepoints (DeviceWatchpoints.cpp)
  int SetWatchpoint(const WP& wp);
  int SetWatchpoints(U32 Cnt, const WP* paWPs);
  int ClearWatchpoint(const WP& wp);
  int ClearWatchpoints(U32 Cnt, const WP* paWPs);
  int ClearAllWatchpoints();
  int ClearAllWatchpoints(BP_STATES State);
  int WpListFind(const WP& wp) const;
  int WpListGetInsertPos() const;
  int WpListInsert(const WP& wp);
  int WpListRemove(int Idx);
  bool WpListOccupied(int Idx) const;
  int FindProbeDataEvent(const WP& wp);
  int SetTracepoint(const TP& tp);
  int SetTracepoints(U32 Cnt, const TP* paTps);
  int ClearTracepoint(const TP& tp);
  int ClearTracepoints(U32 Cnt, const TP* paTps);
  int ClearAllTracepoints();
  int UpdateTraceEventsTrilo();
  int TpListFind(const TP& tp) const;
  int TpListGetInsertPos() const;
  int TpListInsert(const TP& tp);
  int TpListRemove(int Idx);
  bool TpListOccupied(int Idx) const;
  int ClearBreakpoint(U64 Addr);
  int ClearAllBreakpoints();
  int ClearAllBreakpoints(BP_STATES State);
  int BpListInsert(U64 Addr, BP_STATES State, BP_TYPES Type);
  int BpListRemove(int Idx);
  void UpdateBPImplTypes();
  int ClearBreakpointsBeforeFlashDL();
  int RestoreBreakpointsAfterFlashDL();

  // Recording sources (DeviceRecording.cpp)
  bool ExecuteRecordingJob(DEVICE_JOB* pJob, I32* pResult);
  void StopRecordingsOnExit();
  void ResetRecordingState();
  int ExecRecordingCmd(const char* sCmd, U32 ErrSize, bool IsZym);
  int InitZYMCtrlBlockAddr();
  int InitZYMSearchRanges();
  int StartZYM();
  int StopZYM();
  int ReadZYM(U32 BuffIdx, U32 NumBytes, U8* paData);
  int WriteZYM(U32 BuffIdx, U32 NumBytes, U8* paData);
  bool TurnOnTargetPower();
  void TurnOffTargetPower();
  int StartHSS(U32 Cnt, const U64* paAddrRanges, int IntervalUs, int Flags);
  int StopHSS();
  int ReadHSS(U32 Cnt, U8* paData);
  int StartPowerTrace(U32 ChannelMask, U32 FreqHz, U32 RefSelect, U32 EnableCond);
  int StopPowerTrace();
  int FlushPowerTrace();
  int ReadPowerTrace(U32 NumSamples, U64* paOutSamples);
  int EnableSimpleInstTrace();
  int DisableSimpleInstTrace();
  int StartSimpleInstTrace();
  int StopSimpleInstTrace();
  int ApplySimpleInstTraceConfig();
  int FlushSimpleInstTraceBuffer();
  void OnStartSimpleInstTraceFailed();
  int ReadSimpleInstTrace(U32 NumInsts, U64* paPCs, void* pOutInfo, int* pOutNumTS);
  int ReadSimpleTraceInstStats(U32 nAddrRanges, const U64* paAddrRanges, U32 BufSize, U64* paFetchStat,
                               U64* paSkipStat, U64* pOutTotalFetchCnt, U64* pOutTotalSkipCnt);
  int StartSWOTrace(U32 CpuHz, U32 SWOHz, U32 PortMask);
  int StopSWOTrace(U32 PortMask);
  int ReadSWOTrace(U32 Port, U32 NumBytes, U8* paData);
  int GetCompatibleSWOSpeeds(U32 CpuHz, U32 NumItems, U32* paItems);
  int MeasureCoreSpeed();
  bool ReadSWOTraceCapability();
  bool ReadStreamingTraceCapability();

  // Memory and registers (DeviceMemory.cpp)
  int ReadRegsProbe(U32 Cnt, const U32* paIdx, U64* paValues, U8* paStatus);
  int BeginDownload();
  int EndDownload(bool DoHalt);

  // Memory and register access (DeviceMemAccess.cpp)
  I32 ExecuteMemAccessJob(DEVICE_JOB* pJob);
  U32 GetAddrSize() const;
  bool _HaltForAccess(U32 Flags);
  U32 _InnerAccessFlags(U32 Flags, bool DidHalt);
  void _ResumeAfterAccess(bool DidHalt);
  int ValidateMemoryAccessParams(bool IsRead, U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const U8* paData,
                                 const U8* paStatus);
  int ReadMemTransfer(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, U8* paData);
  int ReadMemSimple(U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const char* sZone, U8* paData, U8* paStatus);
  int ReadMemItemWise(U64 Addr, U32 NumBytes, I8 AW, U32 Flags, const char* sZone, U8* pData, U8* paStatus);
  int ReadMemChunkWise(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, U8* pData,
                       U8* paStatus);
  int ReadMem(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, U8* paData, U8* paStatus);
  int WriteMemTransfer(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData);
  int WriteMemSimple(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData);
  int WriteMemItemWise(U64 Addr, U32 NumBytes, I8 AW, const char* sZone, const U8* paData);
  int WriteMemChunkWise(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone,
                        const U8* paData);
  int WriteMem(U64 Addr, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags, const char* sZone, const U8* paData);
  int WriteMemMultiple(U32 Cnt, const U64* paAddrRanges, U32 NumBytes, const U8* paData, U32 ChunkSize, I8 AW,
                       U32 Flags, const char* sZone);
  int ReadRegs(U32 Cnt, const U32* paIdx, U64* paOutRegVals, U8* pOutRegStatus);
  int ReadReg(U32 TriloRegIdx, U64* pOutRegVal);
  int ReadRegSimple(U32 TriloRegIdx, U64* pOutRegVal);
  int WriteRegs(U32 Cnt, const U32* paIdx, const U64* paRegValue);
  int ReadSysReg(const char* sReg, U64* pOutValue);
  int WriteSysReg(const char* sReg, U64 Value);
  int _AccessSysReg(const char* sWhat, CORE_PF_READ_SYS_REG pfAccess, const char* sReg, U64* pValue);

  // ---- Storage ----
  QRecursiveMutex m_DeviceMutex;
  QMutex m_PostMutex;
  QMutex m_NotifyMutex;
  QMutex m_WakeMutex;
  QWaitCondition m_WakeCond;
  bool m_IsWakeSignaled = false;
  std::atomic<bool> m_Stop{false};
  std::atomic<Qt::HANDLE> m_WorkerThreadId{nullptr};

  JOB_RING m_aRings[DEVICE_NUM_JOB_RINGS];
  // The job the worker has taken off its ring and is running; null between jobs.
  std::atomic<DEVICE_JOB*> m_pRunningJob{nullptr};
  CLargeBlock m_NotificationBlock;  // the slots of m_aNotifications, as a ring's
  DEVICE_JOB* m_aNotifications = nullptr;
  U32 m_NotifyWriteIdx = 0;
  std::atomic<U8> m_abMuted[JT_LAST];
  std::atomic<U32> m_aNumFailed[JT_LAST] = {};
  std::atomic<U64> m_SeqCounter{0};
  std::atomic<U64> m_NumStepJobsPosted{0};
  std::atomic<U64> m_NumJobsRun{0};
  std::atomic<U64> m_NumJobsCanceled{0};
  std::atomic<U64> m_NumJobsReleased{0};
  std::atomic<U64> m_NumNotifications{0};

  // Mailboxes
  std::atomic<I64> m_MbConnect{-1};
  std::atomic<I64> m_MbReset{-1};
  std::atomic<U64> m_MbBPCond{DEVICE_MAILBOX_EMPTY};
  std::atomic<U64> m_MbSemihosting{DEVICE_SEMIHOSTING_EMPTY};

  // Connection state
  std::atomic<bool> m_IsConnected{false};
  std::atomic<bool> m_IsConnectionLost{false};
  std::atomic<bool> m_IsHaltedDevice{false};
  std::atomic<bool> m_IsHaltedPublished{false};
  std::atomic<bool> m_IsRunning{true};
  std::atomic<bool> m_IsStartStateReached{true};
  std::atomic<bool> m_IsHaltProcessing{false};
  std::atomic<bool> m_IsSessionStarted{false};
  std::atomic<bool> m_IsSrcStep{false};
  std::atomic<bool> m_IsSemihosting{false};
  std::atomic<bool> m_WasRunningBeforeSemihosting{false};
  std::atomic<bool> m_IsSteppedSinceTraceRead{false};
  std::atomic<bool> m_IsHaltRequested{false};
  I32 m_ResetMode = 0;
  I32 m_HiddenStopOwner = 0;
  BP m_ReplacedBP{};
  STEP_CONTEXT m_StepCtx{};
  // Set while a source step that went on after its hidden breakpoint ends
  // in the halt chain: the halt is the step's.
  bool m_IsSrcStepEnding = false;
  // Set while an instruction step waits at a semihosting trap for the request's
  // answer: the step ends when the answer has gone into the program.
  bool m_IsInstStepAtSemihosting = false;
  // The stack pointer of the frame a step's hidden breakpoint is meant for;
  // a hit with a lower SP is a deeper call of the same code. All ones: any frame.
  U64 m_HiddenStopSP = ~0ull;
  I64 m_LastHaltQueryMs = -1000000;
  std::atomic<bool> m_IsHaltNoticed{false};
  I32 m_DataEndian = 0;
  I32 m_InstEndian = 0;
  I32 m_LastDownloadResult = 0;
  // A write of the current download stopped short; its end reports the failure.
  bool m_IsDownloadWriteShort = false;

  // Execution-state cache
  std::atomic<U64> m_PC{0};
  std::atomic<U8> m_PCStatus{3};
  std::atomic<U64> m_SP{0};
  std::atomic<U8> m_SPStatus{3};
  std::atomic<U64> m_RetAddrHint{0};
  std::atomic<U8> m_RetAddrStatus{3};
  std::atomic<I32> m_FileIndex{-1};
  std::atomic<I32> m_Line{0};
  std::atomic<U64> m_FuncHandle{0};
  std::atomic<U64> m_FuncStart{~0ull};
  std::atomic<U64> m_FuncEnd{~0ull};

  // Identification
  int m_LibVersion = 0;
  QList<QPair<U64, U32>> m_aZYMSearchRanges;  // under m_DeviceMutex
  char m_acLibPath[2048] = {};
  char m_acLibVersionText[8] = {};
  U32 m_SerialNo = 0;
  char m_acFirmware[256] = {};
  int m_NumDevices = 0;
  U32 m_aSupportedCores[1024] = {};
  int m_NumSupportedCores = 0;
  U32 m_CoreId = 0;
  I32 m_CoreFamily = 0;
  char m_acCoreName[32] = {};
  U64 m_RamStart = 0;
  DEVICE_AREA m_aRamAreas[32] = {};
  int m_NumRamAreas = 0;
  DEVICE_AREA m_aFlashAreas[32] = {};
  int m_NumFlashAreas = 0;
  char m_aacMemZones[16][128] = {};
  int m_NumMemZones = 0;
  char m_acWebServerURL[2048] = {};
  std::atomic<U8> m_abCaps[DEVICE_NUM_CAPS];
  char m_aacErrMsgs[3][2048] = {};
  void* m_pfGetEndian = nullptr;
  void* m_pfGetBMACap = nullptr;
  void* m_pfGetWebServerPort = nullptr;

  // Configuration
  DEV_CONFIG m_Config;
  char m_acConfigText[DEV_CONFIG_TEXT_SIZE] = {};

  // Breakpoints
  BP m_aBPs[DEVICE_MAX_BPS] = {};
  int m_NumBPs = 0;
  int m_NumBPsBeforeFlashDL = 0;
  WP m_aWPs[DEVICE_MAX_WPS] = {};
  int m_NumWPs = 0;
  TP m_aTPs[DEVICE_MAX_TPS] = {};
  int m_NumTPs = 0;
  // The published copy of the three tables.
  void PublishBreakpointTables();
  mutable QMutex m_BpTablesMutex;
  std::unique_ptr<DEVICE_BP_TABLES> m_pPublishedTables = std::make_unique<DEVICE_BP_TABLES>();
  std::atomic<U64> m_BpTablesGeneration{0};
};

// The memory zone of an access: the given zone; else, while connected and
// running, the zone VAR_MEM_ZONE_RUNNING names unless it is empty or
// "Default"; else none (null).
const char* DEVICE_GetRunningMemZone(const char* sZone);
constexpr int DEVICE_MAX_ZYM_SEARCH_RANGES = 99;
// Whether a read of the device data manager is settled: cache answers 0 and
// 1 always, any other only while not connected.
bool DEVICE_IsReadSettled(I32 CacheResult);
// The probe command that sets the delays of the trace data lines within the port
// width (delays in ps, signed): one "TD" item when they are equal, else one per line.
const char* DEVICE_FormatTraceSampleAdjustCmd(const U32* paDelays, int PortWidth);
// An address as "0x" and upper-case digits, two per byte of the core's addresses,
// or as many as the value needs while the address size is unknown.
void DEVICE_FormatCoreAddr(U64 Addr, char* acOut, size_t Size);
// Sets the probe's interface speed: 0 and 0xFFFF as they are, else in kHz.
void DEVICE_SetSpeed(U32 Hz);
// Milliseconds of the process clock.
U64 DEVICE_NowMs();
// Lets the system variables use the device's connection fields (speed and
// scan-chain values); called at start-up before the variables are set up.
void DEVICE_RegisterSysVarFields();
