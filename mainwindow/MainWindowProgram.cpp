// The program file of the main window: opening an ELF, binary or data file, the
// symbol and unwinding services that follow an open, the download to the target in
// chunks with the project's download hooks, and the initial program operation that
// ends a download.

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

#include <memory>

#include "base/MessageCatalog.h"
#include "base/FilesAndPaths.h"
#include "base/Timer.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptHooks.h"
#include "commands/ScriptHost.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataFileLoader.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/CTypeDesc.h"
#include "expr/ProgramUnwindSymbols.h"
#include "expr/Symbol.h"
#include "expr/UnwindHost.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "base/TextUtils.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/CommandSlotArgs.h"
#include "project/Project.h"
#include "script/plugins/RtosPluginHost.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/memory/MemoryUsageWindow.h"
#include "views/trace/CallTrace.h"
#include "views/trace/TimelineWindow.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/MemCache.h"
#include "target/RegCache.h"
#include "views/profile/CodeAnalysis.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowIds;

namespace {

enum : int {
  ID_TARGET_SET_ENDIANESS = 216,
  MSG_BYTE_ORDER_AUTO = 146,
  MSG_OPENING_FILE = 156,
  MSG_WRITING_MEMORY = 158,
  MSG_READY = 167,
};

constexpr int MAX_IMAGE_PATH = 2047;

CDevice* Device() { return CDevice::GetInstance(); }

CStatusBar* StatusBar() { return CStatusBar::GetInstance(); }

// The unwinder's symbol queries, answered from the program file the symbol database has open.
std::unique_ptr<CProgramUnwindSymbols>& UnwindSymbols() {
  static std::unique_ptr<CProgramUnwindSymbols> s_pSymbols;
  return s_pSymbols;
}

// Values, types and instruction texts cached for the previous program must not answer
// for the new one.
void ForgetProgramCaches() {
  SYM_ClearCache();
  CTYPE_ClearCache();
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  ANALYSIS_ClearCaches();
}

// The symbol services that follow every open or close of the program file: the
// unwinder reads the program the symbol database has open, and the core layer rebuilds
// its data items (literal pools) for it.
void SetUpProgramServices() {
  ELF_FILE* pFile = ELF_GetProgramFile();
  UNWIND_SetSymbols(nullptr);
  UnwindSymbols().reset();
  if (pFile == nullptr) {
    return;
  }
  if (CORE_IsInitialized()) {
    CORE_ResetCoreParams(pFile);
  }
  // The call-frame rules answer under the core's register numbers from the open on; the unwinder's own
  // tables of the program (every function range and line) wait for the first unwind.
  ELF_SetCoreRegNumbers(CORE_GetStaticInfo().SPRegIndex, CORE_GetStaticInfo().PCRegIndex);
  UNWIND_SetSymbolsMaker([pFile]() -> IUnwindSymbols* {
    const CORE_STATIC_INFO& Info = CORE_GetStaticInfo();
    UnwindSymbols() = std::make_unique<CProgramUnwindSymbols>(pFile, Info.SPRegIndex, Info.PCRegIndex);
    return UnwindSymbols().get();
  });
}

QString DownloadFailureReason(int ErrCode) {
  switch (ErrCode) {
    case 0: return QString();
    case -2: return QStringLiteral("error during compare phase");
    case -3: return QStringLiteral("error during program/erase phase");
    case -4: return QStringLiteral("error during verification phase");
    default: return QStringLiteral("Trilo reports an unspecified download error");
  }
}

// The blocks of the program image that a download of the project's program writes.
QMemBlocks ProgramImageBlocks() {
  QMemBlocks aBlocks;
  const U32 Count = CORE_GetNumProgramImageSegments();
  for (U32 i = 0; i < Count; ++i) {
    CORE_IMAGE_SEGMENT Segment{};
    if (CORE_GetProgramImageSegment(i, &Segment) != 0 || Segment.Size == 0 || Segment.pData == nullptr) {
      continue;
    }
    CMemBlock Block;
    Block.Address = Segment.LoadAddr;
    Block.LinkAddress = Segment.LinkAddr;
    Block.Size = Segment.Size;
    Block.Data = QByteArray(reinterpret_cast<const char*>(Segment.pData), static_cast<qsizetype>(Segment.Size));
    aBlocks << Block;
  }
  return aBlocks;
}

// The chunk size of a download by the interface speed: -1 (0 to the device) for no limit.
U32 DownloadChunkSize() {
  const DEV_CONFIG& Config = Device()->GetConfig();
  if (Config.UseAdaptive > 0 || Config.Speed == DEV_SPEED_ADAPTIVE) {
    return 16000;
  }
  const U32 Hz = Config.Speed;
  if (Hz != 0 && Hz <= 50000) {
    return 8000;
  }
  if (Hz != 0 && Hz <= 100000) {
    return 16000;
  }
  if (Hz != 0 && Hz <= 500000) {
    return 32000;
  }
  return 0;
}

}  // namespace

void MAINWIN_DownloadDataFile(CMainWindow* pWindow, const QString& sFilePath, const QString& sZone,
                              DOWNLOAD_MODES Mode) {
  CDevice* pDevice = Device();
  if (!pDevice->IsConnected() || sFilePath.isEmpty()) {
    return;
  }
  const QMemBlocks aBlocks = sFilePath == CProject::GetInstance()->GetProgramFile()
                                 ? ProgramImageBlocks()
                                 : WexFile::CFileWorker::GetInstance()->LoadDataFile(sFilePath, pWindow->GetBinaryLoadAddr());
  pWindow->SetBinaryLoadAddr(~0ull);
  const U32 ChunkSize = DownloadChunkSize();
  const U32 Flags = (pDevice->HasBMACapability() ? 1u : 9u) | MAF_FLASH_DL;
  const QByteArray Zone = sZone.toUtf8();
  CDeviceDataManager* pData = CDeviceDataManager::GetInstance();
  pData->WriteMemBlocksAsync(aBlocks, ChunkSize, Flags, sZone);
  pDevice->EndDownloadAsync(sFilePath.toUtf8().constData(), Mode);
  if (!MAINWIN_IsDownloadReadBackEnabled()) {
    return;
  }
  // The read back belongs to the download, before the session has started: it may
  // access memory as the write did.
  for (const CMemBlock& Block : aBlocks) {
    pData->ReadMemAsync(pWindow, Block.Address, static_cast<U32>(Block.Size), Zone.isEmpty() ? nullptr : Zone.constData(),
                        ChunkSize, 0, Flags & ~static_cast<U32>(MAF_FLASH_DL));
  }
}

namespace {
bool& ReadBackFlag() {
  static bool s_IsEnabled = true;
  return s_IsEnabled;
}
}  // namespace

void MAINWIN_SetDownloadReadBack(bool IsEnabled) { ReadBackFlag() = IsEnabled; }

bool MAINWIN_IsDownloadReadBackEnabled() { return ReadBackFlag(); }

// A core plug-in loaded after the program was opened: the unwinder and the code
// analysis take its register numbers and instruction facts, and the break symbol its
// alignment.
void CMainWindow::RefreshProgramServices() {
  if (ELF_GetProgramFile() == nullptr) {
    return;
  }
  {
    QMutexLocker Hold(Device()->GetDeviceMutex());
    SetUpProgramServices();
  }
  MAINWIN_AnalyzeProgramCode();
  MAINWIN_SetBreakAtSymbol(SYSVAR_GetText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL]));
}

// ---------------------------------------------------------------------------------------
// Opening

void CMainWindow::OpenProgramFile(const QString& sFileName) {
  AddRecentProgram(QString(), sFileName);
  m_ProgramOpenTime = QDateTime::currentMSecsSinceEpoch();
  if (!sFileName.isEmpty() && FILE_IsElfFile(sFileName)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_IsWaitCursorSet = true;
    StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_OPENING_FILE));
    ACTION_SetEnabled(ID_DEBUG_DOWNLOAD_RESET, false);
    OpenElfProgramFile(sFileName);
  } else if (!sFileName.isEmpty() && FILE_IsBinaryFile(sFileName)) {
    OpenBinProgramFile(sFileName);
  } else {
    OpenOtherProgramFile(sFileName);
  }
  UpdateWindowTitle();
}

void CMainWindow::StoreProgramFilePath(const QString& sFileName) {
  CProject::GetInstance()->SetProgramFile(sFileName);
  m_ProgramFileTime = sFileName.isEmpty() ? QDateTime() : QFileInfo(sFileName).lastModified();
}

void CMainWindow::OpenElfProgramFile(const QString& sFileName) {
  StoreProgramFilePath(sFileName);
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  CDevice* pDevice = Device();
  if (!pDevice->IsSessionStarted()) {
    pDevice->ResetExecStateAsync();
  }
  SaveWindowStates();
  {
    QMutexLocker Hold(pDevice->GetDeviceMutex());
    CORE_FreeProgramImage();
    ForgetProgramCaches();
    if (ELFWRAP_Open(sFileName) != 0) {
      LogError(QStringLiteral("Could not open the program file ") + sFileName);
    }
    ForgetProgramCaches();
    SetUpProgramServices();
  }
  // The windows told of the new program count and decode its instructions at once (the
  // source files, the code profile): its code is analysed before they hear of it.
  MAINWIN_AnalyzeProgramCode();
  emit ProgramFileOpened(sFileName);
}

namespace {

// The memory data dialog, window-modal, with the file, its size and start address 0. Its
// result (1 accepted); the typed start address with 1, else -1.
int MAINWIN_AskBinLoadAddress(QWidget* pParent, const QString& sFileName, I64* pAddr) {
  CGenericMemoryDialog Dialog(pParent);
  Dialog.Mode = GENMEMDLG_MODE_LOAD;
  Dialog.setWindowModality(Qt::WindowModal);
  Dialog.ResetAddress();
  Dialog.SetFilePath(sFileName);
  const int Result = Dialog.exec() == QDialog::Accepted ? 1 : Dialog.GetResult();
  *pAddr = Result == 1 ? static_cast<I64>(Dialog.GetAddress()) : -1;
  return Result;
}

}  // namespace

// A raw binary needs its load address: given with File.Load, or asked for. A
// cancelled question leaves the program that is open.
void CMainWindow::OpenBinProgramFile(const QString& sFileName) {
  if (m_BinaryLoadAddr == -1 && MAINWIN_AskBinLoadAddress(this, sFileName, &m_BinaryLoadAddr) != 1) {
    m_BinaryLoadAddr = -1;
    return;
  }
  OpenOtherProgramFile(sFileName);
}

void CMainWindow::OpenOtherProgramFile(const QString& sFileName) {
  StoreProgramFilePath(sFileName);
  SaveWindowStates();
  {
    QMutexLocker Hold(Device()->GetDeviceMutex());
    CORE_FreeProgramImage();  // before the file that it may read in place closes: no copy to keep
    ELFWRAP_Close();
    ForgetProgramCaches();
    SetUpProgramServices();
  }
  StoreNonElfProgramData(sFileName);
  MAINWIN_AnalyzeProgramCode();  // as for an ELF file, before anything hears of the program
  CDevice* pDevice = Device();
  if (!pDevice->IsSessionStarted()) {
    pDevice->ResetExecStateAsync();
    pDevice->WaitForJobOfType(JT_RESET_EXEC_STATE, true, 100);
  }
  emit ProgramFileOpened(sFileName);
}

void CMainWindow::StoreNonElfProgramData(const QString& sFileName) {
  CORE_FreeProgramImage();
  if (sFileName.isEmpty()) {
    return;
  }
  const QMemBlocks aBlocks =
      WexFile::CFileWorker::GetInstance()->LoadDataFile(sFileName.left(MAX_IMAGE_PATH), static_cast<U64>(m_BinaryLoadAddr));
  std::vector<CORE_IMAGE_SEGMENT> aSegments;
  aSegments.reserve(static_cast<size_t>(aBlocks.size()));
  for (const CMemBlock& Block : aBlocks) {
    aSegments.push_back({Block.Address, Block.LinkAddress, Block.Size, 0, 1,
                         reinterpret_cast<const U8*>(Block.Data.constData())});
  }
  if (!aSegments.empty()) {
    CORE_InitProgramImage(static_cast<U32>(aSegments.size()), aSegments.data());
  }
}

// The windows keep their state (expanded items, columns, current item, watches) for each
// program under the hash of its lower-case path: left on leaving a program, taken up
// again when it is opened anew. The windows read the new program's contents themselves.
I32 MAINWIN_GetProgramStateKey(const QString& sProgramPath) {
  return static_cast<I32>(UTIL_HashString(sProgramPath.toLower()));
}

void CMainWindow::SaveWindowStates() {
  const I32 Key = MAINWIN_GetProgramStateKey(m_sProgramFilePath);
  for (CWindow* pWindow : {m_pFunctionsWindow, m_pCodeProfileWindow, m_pCallGraphWindow, m_pGlobalsWindow,
                           m_pWatchWindow, m_pLocalsWindow, m_pDataGraphWindow}) {
    if (pWindow != nullptr) {
      pWindow->BackupState(Key);
      pWindow->Clear();
    }
  }
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) {
    pSource->SaveState();
  }
  for (CWindow* pWindow : {m_pInstrTraceWindow, m_pCallStackWindow, m_pSourceFilesWindow}) {
    if (pWindow != nullptr) {
      pWindow->Clear();
    }
  }
}

void CMainWindow::RestoreWindowStates(const QString& sFileName) {
  const I32 Key = MAINWIN_GetProgramStateKey(sFileName);
  // These windows are filled for the new program first, so that the state left for it
  // finds its items: expanded, current and in the order the user left them.
  for (CWindow* pWindow : {m_pFunctionsWindow, m_pCodeProfileWindow, m_pCallGraphWindow, m_pGlobalsWindow,
                           m_pSourceFilesWindow}) {
    if (auto* pTable = qobject_cast<CModelViewWindow*>(pWindow)) {
      if (!sFileName.isEmpty()) {
        pTable->Init();
      }
      pTable->RestoreState(Key, 0);
    }
  }
  if (m_pWatchWindow != nullptr) {
    m_pWatchWindow->RestoreState(Key, 0);
  }
  // The data graph keeps the expressions it graphed and evaluates them for the new program.
  if (auto* pDataGraph = qobject_cast<CDataGraphWindow*>(m_pDataGraphWindow)) {
    const QStringList Expressions = pDataGraph->GetExpressionBackups().value(0);
    pDataGraph->Clear();
    pDataGraph->AddExpressions(Expressions);
    pDataGraph->RestoreState(0, 0);
  }
  // The timeline's call trace is built from the program's functions: an open timeline
  // builds it anew; a closed one drops it and builds it when it is shown.
  if (auto* pTimeline = qobject_cast<CTimelineWindow*>(m_pTimelineWindow)) {
    pTimeline->Clear();
    if (pTimeline->IsOpen()) {
      pTimeline->InitEngine();
    } else {
      CALLTRACE_Free();
    }
  }
  if (auto* pMemoryUsage = qobject_cast<CMemoryUsageWindow*>(m_pMemoryUsageWindow)) {
    pMemoryUsage->Init();
  }
}

void CMainWindow::OnProgramFileOpened(const QString& sFileName) {
  if (!sFileName.isEmpty()) {
    ConfigTargetForProgramEndianess();
    SetSrcLanguage(static_cast<ELF_SRC_LANG>(ELFWRAP_State().ProgramSrcLang));
  }
  RestoreWindowStates(sFileName);
  SetFindProjectFiles();
  MAINWIN_SetBreakAtSymbol(SYSVAR_GetText(&SysVarTable[VAR_BREAK_AT_THIS_SYMBOL]));
  UpdateActions();
  UpdateWindowTitle();
  ShowProgramInCodeWindows(sFileName);
  const bool IsElf = !sFileName.isEmpty() && FILE_IsElfFile(sFileName);
  if (IsElf) {
    LogProgramOpenTime();
  }
  CDevice* pDevice = Device();
  if (pDevice->IsConnected()) {
    if (m_DownloadMode == 1) {
      DownloadProgramFile(sFileName, QString(), DL_FILE_WITH_HOOKS);
    } else if (!pDevice->IsSessionStarted() || !IsElf ||
               ((m_ProgramOpenFlags & PROGRAM_OPEN_RELOAD) != 0 && sFileName == m_sProgramFilePath) ||
               ((m_ProgramOpenFlags & PROGRAM_OPEN_BY_USER) != 0 && QueryDownloadProgram())) {
      ResetTarget(RM_RESET_BY_HOOK);
    }
  } else {
    StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_READY));
  }
  m_DownloadMode = 0;
  m_sProgramFilePath = sFileName;
  m_ProgramOpenFlags = 0;
  if (m_IsWaitCursorSet) {
    m_IsWaitCursorSet = false;
    QApplication::restoreOverrideCursor();
  }
}

// The same program opened again keeps what the code windows show (its code is read
// anew); another program shows its entry function in the source and disassembly windows.
void CMainWindow::ShowProgramInCodeWindows(const QString& sFileName) {
  auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow);
  if (sFileName == m_sProgramFilePath) {
    if (pDisassembly != nullptr) pDisassembly->Reload();
    return;
  }
  ShowProgramEntryPointInSrcWindows();
}

void CMainWindow::ShowProgramEntryPointInSrcWindows() {
  if (auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow)) pSource->ShowProgramEntryPoint();
  if (auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow)) pDisassembly->ShowProgramEntryPoint();
}

void CMainWindow::ConfigTargetForProgramEndianess() {
  ELF_FILE* pFile = ELF_GetProgramFile();
  const int Encoding = pFile != nullptr ? ELF_GetDataEncoding(pFile) : 2;
  if (Encoding == 2 || Encoding == Device()->GetConfig().Endian) {
    return;
  }
  LogInfo(MAINWIN_MsgText(MSG_BYTE_ORDER_AUTO));
  ACTION_Perform(ID_TARGET_SET_ENDIANESS, Encoding == 1 ? 1 : 0);
}

void CMainWindow::LogProgramOpenTime() {
  const I64 Ms = QDateTime::currentMSecsSinceEpoch() - m_ProgramOpenTime;
  m_ProgramOpenDuration = Ms;
  LogInfo(QStringLiteral("File.Open: completed in %1 ms").arg(Ms));
}

int CMainWindow::CheckProgramFileModified() {
  const QString sPath = CProject::GetInstance()->GetProgramFile();
  if (sPath.isEmpty() || m_IsReloadQuestionOpen) {
    return -1;
  }
  const QDateTime Time = QFileInfo(sPath).lastModified();
  if (Time == m_ProgramFileTime) {
    return -1;
  }
  StoreProgramFilePath(sPath);
  m_IsReloadQuestionOpen = true;
  const int Answer = MSGBOX_AskReloadProgram();
  m_IsReloadQuestionOpen = false;
  if (Answer == 1) {
    m_ProgramOpenFlags |= PROGRAM_OPEN_RELOAD;
    ACTION_Perform(ID_FILE_OPEN, sPath);
  }
  return Answer;
}

// ---------------------------------------------------------------------------------------
// Download

void CMainWindow::DownloadProgramFile(const QString& sFilePath, const QString& sZone, DOWNLOAD_MODES Mode) {
  if (!Device()->IsConnected() || (sFilePath.isEmpty() && Mode != DL_PROGRAM_FILE)) {
    return;
  }
  StatusBar()->SetStatusMessage(MAINWIN_MsgText(MSG_WRITING_MEMORY));
  emit ProgramFileAboutToDownload(sFilePath);
  switch (Mode) {
    case DL_PROGRAM_FILE:
      RunScriptHook(HOOK_BEFORE_TARGET_DOWNLOAD);
      if (SCRIPT_HasHook(HOOK_TARGET_DOWNLOAD)) {
        Device()->SetJobMuted(JT_END_DOWNLOAD, true);
        RunScriptHook(HOOK_TARGET_DOWNLOAD);
        Device()->SetJobMuted(JT_END_DOWNLOAD, false);
        const int Err = Device()->GetNumJobsFailed(JT_END_DOWNLOAD) > m_NumDownloadFailures ? -1 : 0;
        m_NumDownloadFailures = Device()->GetNumJobsFailed(JT_END_DOWNLOAD);
        if (Err < 0) {
          OnDownloadFailed(DL_PROGRAM_FILE, Err);
        } else {
          OnDownloadDone(DL_PROGRAM_FILE);
        }
      } else if (!sFilePath.isEmpty()) {
        MAINWIN_DownloadDataFile(this, sFilePath, sZone, DL_PROGRAM_FILE);
      } else {
        OnDownloadDone(DL_PROGRAM_FILE);
      }
      break;
    case DL_FILE_WITH_HOOKS:
      RunScriptHook(HOOK_BEFORE_TARGET_DOWNLOAD);
      MAINWIN_DownloadDataFile(this, sFilePath, sZone, DL_FILE_WITH_HOOKS);
      break;
    case DL_FILE_NO_HOOKS: MAINWIN_DownloadDataFile(this, sFilePath, sZone, DL_FILE_NO_HOOKS); break;
    default: LogError(QStringLiteral("Error downloading file content: unknown download mode")); break;
  }
}

void CMainWindow::OnDeviceEndDownloadDone(const char* sFile, DOWNLOAD_MODES Mode) {
  m_NumDownloadFailures = Device()->GetNumJobsFailed(JT_END_DOWNLOAD);
  if (sFile != nullptr && *sFile != '\0') {
    ANALYSIS_ClearCaches();  // the target's code may differ from what was decoded before
    StatusBar()->SetStatusMessage(QStringLiteral("Download Complete."));
    LogInfo(QStringLiteral("Download Complete."));
    OnDownloadDone(Mode);
  }
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* sFile, DOWNLOAD_MODES Mode, int Error) {
  (void)sFile;
  m_NumDownloadFailures = Device()->GetNumJobsFailed(JT_END_DOWNLOAD);
  OnDownloadFailed(Mode, Error);
}

// A failed download is always logged and shown in the status bar; only the dialog
// waits for the verification setting.
void CMainWindow::OnDownloadFailed(DOWNLOAD_MODES Mode, int ErrCode) {
  const QString sReason = DownloadFailureReason(ErrCode);
  StatusBar()->SetStatusMessage(QStringLiteral("Download Failed."));
  LogError(QStringLiteral("Download failed: ") + sReason);
  if (MAINWIN_GetVarValue(VAR_VERIFY_DOWNLOAD) != 0) {
    ShowDownloadFailedDialog(this, ErrCode);
  }
  OnDownloadDone(Mode);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES Mode) {
  MEMCACHE_InvalidateAll();
  REGCACHE_Invalidate();
  OSPLUGIN_ResetDebugStart();  // the RTOS plug-in hears of the new program at the next halt
  CDevice* pDevice = Device();
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  const auto NotifyAfterReset = [&]() {
    if (pApi != nullptr && pApi->pfOnAfterReset != nullptr) {
      pApi->pfOnAfterReset(SCRIPT_HasHook(HOOK_AFTER_TARGET_RESET) ? 1 : 0);
    }
  };
  switch (Mode) {
    case DL_PROGRAM_FILE:
      if (SCRIPT_HasHook(HOOK_AFTER_TARGET_DOWNLOAD)) {
        RunScriptHook(HOOK_AFTER_TARGET_DOWNLOAD);
      } else {
        NotifyAfterReset();
        pDevice->OnStepped();
      }
      emit ProgramFileDownloaded(m_sProgramFilePath);
      ClearTraceData();
      pDevice->StopSimpleInstTraceAsync();
      pDevice->StartSimpleInstTraceAsync();
      PerformInitialProgramOperation();
      InvalidateWindows();
      break;
    case DL_FILE_WITH_HOOKS:
      NotifyAfterReset();
      RunScriptHook(HOOK_AFTER_TARGET_DOWNLOAD);
      if (!SCRIPT_HasHook(HOOK_AFTER_TARGET_DOWNLOAD)) {
        pDevice->OnStepped();
      }
      emit ProgramFileDownloaded(m_sProgramFilePath);
      break;
    case DL_FILE_NO_HOOKS: break;
    default: LogToFileOnly(QStringLiteral("OnDownloadDone: unimplemented download mode %1").arg(Mode)); break;
  }
}

void CMainWindow::PerformInitialProgramOperation() {
  if (MAINWIN_GetVarValue(VAR_CONNECT_MODE) != CM_DOWNLOAD_RESET) {
    return;
  }
  CDevice* pDevice = Device();
  const I64 Mode = MAINWIN_GetVarValue(VAR_RESET_MODE);
  switch (Mode) {
    case RM_RESET_HALT:
      pDevice->SetSessionStarted();
      pDevice->HaltAsync();
      break;
    case RM_BREAK_AT_SYMBOL:
      if (MAINWIN_IsAtBreakSymbol()) {
        pDevice->SetSessionStarted();
        break;
      }
      // The session is marked started before the run is posted: marked after it, a run
      // that has already reached the symbol would have its halt reported a second time
      // (and the after-halt hook run twice).
      m_IsRunToBreakSymbolStarting = true;
      pDevice->SetSessionStarted();
      if (MAINWIN_RunToBreakSymbol() != 0) {
        m_IsRunToBreakSymbolStarting = false;
        m_pMessageBoxTimer->start();
        pDevice->HaltAsync();
      }
      break;
    case RM_RESET_AND_RUN:
      pDevice->SetSessionStarted();
      MAINWIN_ResumeTarget();
      break;
    default:
      LogToFileOnly(QStringLiteral("PerformInitialProgramOperation: unimplemented reset mode: %1").arg(Mode));
      break;
  }
}

void CMainWindow::OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) {
  (void)sZone;
  (void)paStatus;
  const U64 CacheSize = m_InstCacheAddr + m_InstCacheSize < m_InstCacheAddr ? 0 : m_InstCacheSize;
  if (CacheSize == 0 || Addr != m_InstCacheAddr || Size != CacheSize || paData == nullptr) {
    return;
  }
  Core::AnalyzeAdd(Addr, Addr + Size, paData);
  // Texts and counts decoded from the bytes before the read-back go; the Disassembly
  // decodes its rows anew.
  ANALYSIS_ClearCaches();
  auto* pDisassembly = qobject_cast<CDisassemblyWindow*>(m_pDisassemblyWindow);
  if (pDisassembly != nullptr && !pDisassembly->IsEmpty()) {
    pDisassembly->Reload();
  }
}

void CMainWindow::OnFilePathResolutionStatsChanged() {
  const CFileFinder* pFinder = CFileFinder::GetInstance();
  if (pFinder->GetNumResolvedPaths() > 0) {
    LogInfo(QStringLiteral("%1 source file paths resolved").arg(pFinder->GetNumResolvedPaths()));
  }
  if (pFinder->GetNumUnresolvedPaths() > 0) {
    LogInfo(QStringLiteral("%1 source files not found").arg(pFinder->GetNumUnresolvedPaths()));
  }
}
