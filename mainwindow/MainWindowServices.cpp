// Services of the main window that the session, the project flow and the command slots
// share: the code window that shows a stop, the save and download questions, window
// invalidation, the instruction cache, trace set-up after a connect, the code analysis
// of a loaded program and the core support plug-in with the signals that announce it.

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QMutexLocker>

#include <vector>

#include "base/FilesAndPaths.h"
#include "base/InstInfoStore.h"
#include "base/Log.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ConsoleWindow.h"
#include "commands/ProjectFileText.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "gui/MessageBox.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "target/DeviceTypes.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemoryWindow.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowIds;

namespace {

constexpr U64 MIN_INST_SIZE = 2;
constexpr U64 SECTION_FLAG_EXECINSTR = 0x4;

// True when the source viewer shows the address as an instruction row of an expanded line.
bool IsShownInExpandedLine(CWindow* pSourceWindow, U64 Addr) {
  auto* pSource = qobject_cast<CSourceWindow*>(pSourceWindow);
  const CSourceEditor* pEditor = pSource != nullptr ? pSource->GetEditor() : nullptr;
  if (pEditor == nullptr) {
    return false;
  }
  for (int i = 0; i < pEditor->GetRowCount(); ++i) {
    const EDITOR_ROW& Row = pEditor->GetRow(i);
    if (!Row.IsSrcLine && Row.Addr == Addr) {
      return true;
    }
  }
  return false;
}

}  // namespace

// New project files take the bodies of their hook functions from the loaded core plug-in.
int MAINWIN_GetHookBodyFromCorePlugin(int HookId, char* pBuf, U32 BufSize) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (pApi == nullptr || pApi->pfGetHookBody == nullptr || pBuf == nullptr || BufSize == 0) {
    return -1;
  }
  return pApi->pfGetHookBody(static_cast<uint32_t>(HookId), pBuf, BufSize);
}

// ---------------------------------------------------------------------------------------
// Code windows

CODE_WINDOWS MAINWIN_ChooseCodeWindow(const CODE_WINDOW_FACTS& f) {
  bool IsSourceCandidate = f.IsInExpandedLine || f.IsLineStart;
  if (!IsSourceCandidate) {
    // A PC inside a line shows the disassembly only when an enabled breakpoint stopped there.
    IsSourceCandidate = f.BpState != BP_STATE_ON;
  }
  if (IsSourceCandidate && !f.IsDisasmFocused && f.HasSource) {
    return CODE_WINDOW_SOURCE;
  }
  return CODE_WINDOW_DISASSEMBLY;
}

void CMainWindow::ActivateCodeWindowForPC(U64 PC) {
  CODE_WINDOW_FACTS Facts;
  CDevice* pDevice = CDevice::GetInstance();
  {
    ELFWRAP_LOCK();
    Facts.HasSource = !ELFWRAP_GetAddrSrcLocsNear(PC).isEmpty();
    Facts.IsLineStart = ELFWRAP_IsSrcLineStart(PC);
  }
  const int BpIndex = pDevice->BpListFind(PC);
  if (BpIndex >= 0) {
    if (const BP* pBP = pDevice->BpListGet(BpIndex)) {
      Facts.BpState = pBP->State;
    }
  }
  Facts.IsInExpandedLine = IsShownInExpandedLine(m_pSourceWindow, PC);
  Facts.IsDisasmFocused = m_pDisassemblyWindow != nullptr && m_pDisassemblyWindow->HasFocus();
  if (MAINWIN_ChooseCodeWindow(Facts) == CODE_WINDOW_SOURCE) {
    SetActiveCodeWindow(m_pSourceWindow);
    return;
  }
  ShowDisassemblyAt(PC);
  SetActiveCodeWindow(m_pDisassemblyWindow);
}

void CMainWindow::ShowDisassemblyAt(U64 Addr) {
  if (m_pDisassemblyWindow == nullptr) {
    return;
  }
  QDockWidget* pDock = m_pDisassemblyWindow->GetDock();
  if (pDock != nullptr && pDock->isHidden()) {
    pDock->show();
    pDock->raise();
    m_pDisassemblyWindow->Update(Addr, 0);
  }
  if (pDock != nullptr) {
    pDock->raise();
  }
}

void CMainWindow::SetActiveCodeWindow(CWindow* pWindow) {
  if (pWindow == nullptr) {
    return;
  }
  if (pWindow == m_pSourceWindow) {
    m_pSourceWindow->SetActive(true);
    if (m_pDisassemblyWindow != nullptr) {
      m_pDisassemblyWindow->SetActive(false);
    }
  } else if (pWindow == m_pDisassemblyWindow) {
    if (m_pSourceWindow != nullptr) {
      m_pSourceWindow->SetActive(false);
    }
    m_pDisassemblyWindow->SetActive(true);
  }
}

bool CMainWindow::IsTraceWindowOpen() {
  for (CWindow* pWindow : {m_pInstrTraceWindow, m_pCodeProfileWindow, m_pTimelineWindow}) {
    if (pWindow != nullptr && pWindow->IsOpen()) {
      return true;
    }
  }
  return false;
}

// The code profile is in use while its window is open or a code window's side bar shows
// the execution counters.
bool CMainWindow::AreExecCountersShown() {
  return MAINWIN_GetVarValue(PREF_SHOW_EXEC_COUNTERS_SRC) != 0 || MAINWIN_GetVarValue(PREF_SHOW_EXEC_COUNTERS_ASM) != 0 ||
         (m_pCodeProfileWindow != nullptr && m_pCodeProfileWindow->IsOpen());
}

// Instruction trace runs while a window that consumes it is open; otherwise its data
// is cleared and the probe stops collecting it.
void CMainWindow::OnSideBarStateChanged() {
  const bool IsTraceNeeded = IsTraceWindowOpen() || AreExecCountersShown();
  const I64 Source = MAINWIN_GetVarValue(VAR_TRACE_SOURCE);
  CDevice* pDevice = CDevice::GetInstance();
  if ((Source == 1 || Source == 2) && IsTraceNeeded) {
    DEVICE_JOB Job{};
    Job.Type = JT_ENABLE_SIMPLE_TRACE;
    pDevice->PostJob(&Job);
    return;
  }
  ClearTraceData();  // the code profile keeps its tree and drops its counts
  // Also while disconnected: the device keeps its switch across connections, and the
  // next session would start a trace that no window uses.
  if (pDevice->IsSimpleInstTraceEnabled()) {
    pDevice->DisableSimpleInstTraceAsync();
  }
}

// ---------------------------------------------------------------------------------------
// Questions

int CMainWindow::QuerySaveProject() {
  CProject* pProject = CProject::GetInstance();
  if (!pProject->IsModified()) {
    return 0;
  }
  if (IsQuitRequested()) {
    // Nobody can be asked, and a project file is not written without consent.
    LogWarning(QStringLiteral("The program ends on a signal: the changes to the project were not saved"));
    return 0;
  }
  const int Answer = MSGBOX_AskSaveProject();
  if (Answer != 1) {
    return Answer;
  }
  const QString sPath = PROJECT_GetFilePath();
  if (FILE_IsExistingFile(sPath)) {
    return pProject->Save(sPath) ? 1 : 2;
  }
  ACTION_Perform(ID_FILE_SAVE_PROJECT_AS);
  return static_cast<int>(ACTION_GetResult(ID_FILE_SAVE_PROJECT_AS));
}

int CMainWindow::QuerySaveModified() {
  if (QuerySaveProject() == 2) {
    return 2;
  }
  return QuerySaveDocuments();
}

// Asks about the source documents with unsaved edits and closes them all; 2 when the
// user cancelled, and the documents then stay open with their edits.
int CMainWindow::QuerySaveDocuments() {
  auto* pSource = qobject_cast<CSourceWindow*>(m_pSourceWindow);
  if (pSource == nullptr || !pSource->HasDocumentWithUnsavedChanges(false)) {
    return 0;
  }
  if (IsQuitRequested()) {
    LogWarning(QStringLiteral("The program ends on a signal: the changes to the source documents were not saved"));
    return 0;
  }
  return pSource->NotifyUserCloseAll();
}

bool CMainWindow::QueryDownloadProgram() {
  const QCursor* pCursor = QApplication::overrideCursor();
  const bool IsWaiting = pCursor != nullptr && pCursor->shape() == Qt::WaitCursor;
  if (IsWaiting) {
    QApplication::restoreOverrideCursor();
  }
  const bool IsYes = MSGBOX_AskDownloadProgram() == 1;
  if (IsWaiting) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  return IsYes;
}

int CMainWindow::ShowDownloadFailedDialog(QWidget* pParent, int ErrorCode) {
  auto pDialog = std::make_unique<CWarningsDialog>(pParent);
  if (QDialogButtonBox* pButtons = pDialog->GetButtonBox()) {
    pButtons->setStandardButtons(QDialogButtonBox::Ok);
    pDialog->SetButtonTexts();
  }
  QString sLine;
  switch (ErrorCode) {
    case 0: break;
    case -2: sLine = QStringLiteral("error during compare phase"); break;
    case -3: sLine = QStringLiteral("error during program/erase phase"); break;
    case -4: sLine = QStringLiteral("error during verification phase"); break;
    default: sLine = QStringLiteral("Trilo reports an unspecified download error"); break;
  }
  pDialog->AddWarning(sLine);
  return pDialog->Run(QStringLiteral("Download failed"),
                      QStringLiteral("Not all data bytes were successfully downloaded to target memory"));
}

// ---------------------------------------------------------------------------------------
// Windows and target data

// Only the memory window that last received the focus has its actions echoed.
void CMainWindow::UpdateMemoryWindowListeners(CWindow* pWindow) {
  if (m_pConsoleWindow == nullptr) {
    return;
  }
  if (m_aMemoryWindows.contains(pWindow)) {
    m_CurrentMemoryWindow = 0;
  }
  for (int i = 0; i < m_aMemoryWindows.size(); ++i) {
    CWindow* pMemoryWindow = m_aMemoryWindows.at(i);
    if (pMemoryWindow == pWindow) {
      m_CurrentMemoryWindow = i;
      m_pConsoleWindow->AddCommandListener(pMemoryWindow);
    } else {
      m_pConsoleWindow->RemoveCommandListener(pMemoryWindow);
    }
  }
}

int CMainWindow::InvalidateWindows() {
  for (CWindow* pWindow : m_aWindows) {
    if (auto* pTable = qobject_cast<CModelViewWindow*>(pWindow)) {
      pTable->Invalidate();
    } else if (auto* pMemory = qobject_cast<CMemoryWindow*>(pWindow)) {
      pMemory->GetEditor()->InvalidateData();
    }
  }
  return static_cast<int>(m_aWindows.size());
}

void CMainWindow::ReadIntoInstCache(U64 Addr, U64 Size) {
  m_InstCacheAddr = Addr;
  m_InstCacheSize = Addr + Size > Addr ? Size : 0;
  CDeviceDataManager::GetInstance()->ReadMemAsync(this, Addr, static_cast<U32>(Size), nullptr, 0,
                                                  static_cast<I8>(MAINWIN_GetVarValue(VAR_ACCESS_WIDTH)), 0);
  CDevice::GetInstance()->ReadIntoTraceCacheAsync(Addr, static_cast<U32>(Size));
}

void CMainWindow::InitTraceOnConnect() {
  ClearTraceData();
  if (MAINWIN_GetVarValue(VAR_TRACE_INIT_ON_ATTACH) == 0) {
    return;
  }
  CORE_IMAGE_SEGMENT Segment{};
  for (U32 i = 0; CORE_GetProgramImageSegment(i, &Segment) == 0; ++i) {
    CDevice::GetInstance()->ReadIntoTraceCacheAsync(Segment.LinkAddr, static_cast<U32>(Segment.Size));
  }
}

// ---------------------------------------------------------------------------------------
// Program analysis and the core support plug-in

void MAINWIN_AnalyzeProgramCode() {
  const STORE_INST_INFO_OPS& Store = STORE_GetInstInfoStore();
  if (Store.pfClear != nullptr) {
    Store.pfClear();
  }
  // The instruction counts and texts made from the results just dropped must not answer
  // for the code analysed now.
  ANALYSIS_ClearCaches();
  if (ELF_FILE* pFile = ELF_GetProgramFile()) {
    const U32 NumSections = ELF_GetNumSections(pFile);
    for (U32 n = 0; n < NumSections; ++n) {
      if (ELF_GetSectionFlags(pFile, n) & SECTION_FLAG_EXECINSTR) {
        CORE_AnalyzeProgram();
        return;
      }
    }
  }
  CORE_IMAGE_SEGMENT Segment{};
  for (U32 i = 0; CORE_GetProgramImageSegment(i, &Segment) == 0; ++i) {
    const U64 End = Segment.LinkAddr + Segment.Size;
    U64 Start = Segment.LinkAddr;
    const U8* pBytes = Segment.pData;
    if (Start % MIN_INST_SIZE != 0) {
      Start += MIN_INST_SIZE - Start % MIN_INST_SIZE;
      pBytes = Start < End ? CORE_GetProgramImageData(Start, static_cast<U32>(End - Start)) : nullptr;
    }
    if (pBytes != nullptr && Start < End) {
      Core::AnalyzeAdd(Start, End, pBytes);
    }
  }
}

// The host takes the device mutex only while it changes the core layer: the question
// for a missing library must not keep the device thread waiting.
int CMainWindow::InitCoreSupportPlugin(U32 CoreId, bool AskUser) {
  const int Result = COREHOST_Init(static_cast<I32>(CoreId), AskUser);
  const QString sPath = QString::fromUtf8(COREHOST_GetPluginPath());
  if (Result == 0) {
    emit PluginLoaded(sPath, PLUGIN_TYPE_CORE);
  } else if (Result == 2) {
    emit PluginReconfigured(sPath, PLUGIN_TYPE_CORE);
  } else if (Result < 0) {
    emit PluginUnloaded(sPath, PLUGIN_TYPE_CORE);
  }
  return Result;
}

int CMainWindow::ReconfigureCoreSupportPlugin() {
  int Result = 0;
  {
    QMutexLocker Hold(CDevice::GetInstance()->GetDeviceMutex());
    Result = COREHOST_Reconfigure();
  }
  if (Result == 0) {
    emit PluginReconfigured(QString::fromUtf8(COREHOST_GetPluginPath()), PLUGIN_TYPE_CORE);
  }
  UpdateActions();
  return Result;
}
