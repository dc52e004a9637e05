// The one place that knows every subsystem: the hooks that lower layers call up
// through are registered here.

#include "app/ProgramWiring.h"

#include <QMessageBox>

#include <algorithm>
#include <vector>

#include "base/SysVars.h"
#include "base/XmlAlloc.h"
#include "commands/ScriptConstants.h"
#include "commands/ScriptHost.h"
#include "dialogs/connection/TriloSettingsDialog.h"
#include "dialogs/settings/PreferencesDialog.h"
#include "dialogs/settings/SysVarsDialog.h"
#include "expr/ExprEval.h"
#include "gui/ConsoleAppearance.h"
#include "gui/ProjectHostGui.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "commands/HostCallbacks.h"
#include "expr/UnwindHost.h"
#include "gui/GuiUtil.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"
#include "script/windows/RTOSWindow.h"
#include "script/windows/TaskContext.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/breakpoints/BreakpointRecords.h"
#include "views/trace/TimelineWindow.h"
#include "views/trace/TraceSettingsDialog.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/QuickFind.h"
#include "views/source/SourceFilesWindow.h"
#include "debuginfo/SourceFiles.h"
#include "views/profile/CodeAnalysis.h"
#include "views/profile/CodeProfileWindow.h"

namespace {

// The system variables know speeds and named constants through the script constants.
void RegisterConstHooks() {
  SYSVAR_CONST_HOOKS Hooks{};
  Hooks.pfFormatSpeed = CONST_FormatSpeed;
  Hooks.pfParseSpeed = CONST_ParseSpeed;
  Hooks.pfFindConst = [](const char* sName, I64* pValue) {
    const SCRIPT_CONST* pConst = CONST_Find(sName);
    if (pConst != nullptr) {
      *pValue = pConst->Value;
    }
    return pConst != nullptr;
  };
  SYSVAR_SetConstHooks(Hooks);
  // Expressions name script constants too; a constant that a script defines
  // later is found although its name was asked for before.
  EXPR_SetConstantHooks({CONST_FindIndex,
                         [](I32 Index, I64* pValue) {
                           const SCRIPT_CONST* pConst = CONST_GetAt(Index);
                           if (pConst != nullptr) {
                             *pValue = pConst->Value;
                           }
                           return pConst != nullptr;
                         },
                         CONST_GetCount});
}

// Project scripts reach the commands through their bindings and know the theme's role
// names; the console takes its colours and font from the theme.
void RegisterScriptHooks() {
  SCRIPT_SetRoleNameProviders(
      [](int Id) -> const char* {
        const COLOR_DESC* p = GUI_GetColorDesc(Id);
        return p != nullptr ? p->Name : nullptr;
      },
      [](int Id) -> const char* {
        const FONT_DESC* p = GUI_GetFontDesc(Id);
        return p != nullptr ? p->Name : nullptr;
      });
  GUI_RegisterConsoleAppearance();
  SNAPSHOT_SetProgressSink(CStatusBar::CbSetProgressValue);
  // A script function that runs long shows in the status bar, with the way to stop it.
  SCRIPT_SetBusyReporter([](const QString& sFunction, bool IsBusy) {
    const QString sText = QStringLiteral("Script function \"%1\" running: press Escape to stop it").arg(sFunction);
    if (IsBusy) {
      CStatusBar::CbStartProgress(0, 0, sText);
    } else if (CStatusBar::GetInstance()->GetProgressText() == sText) {
      CStatusBar::CbEndProgress();
    }
  });
}

void ShowFailureNotice(const char* sTitle, const char* sText) {
  QMessageBox Box(QMessageBox::Critical, QString::fromUtf8(sTitle), QString::fromUtf8(sText), QMessageBox::Ok);
  Box.setWindowFlags(Box.windowFlags() | Qt::WindowStaysOnTopHint);
  Box.exec();
}

// The dialogs that the Tools and Find commands open.
void RegisterDialogHooks() {
  MAINWIN_DIALOG_HOOKS Hooks;
  Hooks.pfShowTraceSettings = TRACEDLG_Show;
  Hooks.pfShowPreferences = PREFS_ShowDialog;
  Hooks.pfShowSysVars = SYSVARS_ShowDialog;
  // The probe settings dialog; a newly chosen device sets up its core's support plug-in.
  Hooks.pfShowProbeSettings = [](QWidget* pParent) {
    CTriloSettingsDialog::SetCoreInitHook(
        [](U32 CoreId) { CMainWindow::GetInstance()->InitCoreSupportPlugin(CoreId, true); });
    CTriloSettingsDialog Dialog(pParent);
    Dialog.exec();
  };
  Hooks.pfShowQuickFind = [](int Mode, const QString& sText) {
    QFIND_OpenPopup(Mode, sText, CSourceFilesWindow::GetInstance()->GetSourceFiles());
  };
  Hooks.pfFindInFiles = [](const MAINWIN_FIND_IN_FILES& Request) {
    // A text taken from the source window is offered in the dialog, not searched at once.
    CFindReplaceDialog::GetInstance()->SetFindText(Request.sText);
    FINDDLG_RunFindInFiles(Request.IsSearchNow ? Request.sText : QString(), Request.aProjectFiles);
  };
  Hooks.pfSetProjectFiles = [](const QStringList& aFiles) { CFindReplaceDialog::GetInstance()->SetProjectPaths(aFiles); };
  MAINWIN_SetDialogHooks(Hooks);
}

// While the RTOS window shows a task's context, the unwinder and the data manager take
// that task's registers. A task whose ID is 0 is still a task: its context counts as shown.
void RegisterRtosHooks() {
  DATAMGR_TASK_HOOKS TaskHooks;
  TaskHooks.pfSelectedTaskId = []() -> I32 { return RTOS_IsTaskContextShown() ? 1 : 0; };
  TaskHooks.pfReadTaskReg = RTOS_ReadTaskReg;
  DATAMGR_SetTaskHooks(TaskHooks);
  UNWIND_SetActiveTaskQuery([]() -> U32 {
    return !RTOS_IsTaskContextShown() ? 0 : (RTOS_ShownTaskID != 0 ? RTOS_ShownTaskID : ~0u);
  });
  // Breakpoint task filters and the Breakpoint Properties dialog read the RTOS window's task list.
  BREAK_TASK_HOOKS BreakHooks;
  BreakHooks.pfHasTaskList = [] { return RTOS_Window != nullptr; };
  BreakHooks.pfUpdateTasks = [] { RTOS_Window->RefreshFromPlugin(true); };
  BreakHooks.pfGetNumTasks = [] { return static_cast<int>(RTOS_Window->GetNumTasks()); };
  BreakHooks.pfGetCurrentRow = [] { return static_cast<int>(RTOS_Window->GetRunningRow()); };
  BreakHooks.pfGetActiveRow = [] { return static_cast<int>(RTOS_Window->GetActiveRow()); };
  BreakHooks.pfFindTaskRow = [](const QString& sName) { return static_cast<int>(RTOS_Window->FindTaskRow(sName)); };
  BreakHooks.pfGetTaskId = [](int Row) { return RTOS_Window->GetTaskInfo(Row).ID; };
  BreakHooks.pfGetTaskName = [](int Row) { return RTOS_Window->GetTaskInfo(Row).Name; };
  BREAK_SetTaskHooks(BreakHooks);
  OSPLUGIN_SetClosingQuery([] {
    const auto* pMain = qobject_cast<const CMainWindow*>(GUI_GetMainWindow());
    return pMain != nullptr && pMain->IsClosing();
  });
}

// The source files' instruction counts come from the code analysis.
void RegisterAnalysisHooks() {
  ELFWRAP_SetInstCountQuery([](int NumRanges, const ADDR_PAIR* paRanges) -> U64 {
    QList<QPair<U64, U64>> Ranges;
    for (int i = 0; paRanges && i < NumRanges; ++i) Ranges.append({paRanges[i].Start, paRanges[i].End});
    return ANALYSIS_GetInstCountOfRanges(Ranges);
  });
  CCodeProfileWindow::SetActiveQuery([] { return CMainWindow::Exists() && CMainWindow::GetInstance()->AreExecCountersShown(); });
}

// The timeline marks task switches at the addresses that the RTOS awareness names: a
// plug-in library's, else its script's.
void RegisterTimelineHooks() {
  TIMELINE_RTOS_HOOKS Hooks;
  Hooks.pfGetContextSwitchInfo = [](U32* pCount, U32* paAddrs) {
    OSPLUGIN_CONTEXT_SWITCH_INFO Info{};
    if (OSPLUGIN_GetContextSwitchInfo(&Info) != 0) {
      return -1;
    }
    *pCount = std::min<U32>(Info.NumAddrs, TIMELINE_PLUGIN_MAX_ADDRS);
    std::copy_n(Info.aAddrs, *pCount, paAddrs);
    return 0;
  };
  Hooks.pfGetScriptSwitchAddrs = [](std::vector<U64>* paAddrs) {
    CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
    const int Script = CJavaScriptManager::SCRIPT_RTOS;
    const int Func = CJavaScriptManager::FUNC_GETCONTEXTSWITCHADDRS;
    QVariant Result;
    if (!pManager->IsLoaded(Script) || !pManager->HasFunction(Script, Func) ||
        pManager->CallFunction(Script, Func, QString(), &Result) != 0) {
      return -1;
    }
    for (const QVariant& Addr : Result.toList()) {
      paAddrs->push_back(Addr.toULongLong());
    }
    return 0;
  };
  TIMELINE_SetRtosHooks(Hooks);
}

}  // namespace

void APP_WireProgram() {
  RegisterConstHooks();
  RegisterScriptHooks();
  DEVICE_RegisterSysVarFields();  // before the main window sets the variables up
  GUI_RegisterProjectHost();
  MXML_SetFailureNotice(ShowFailureNotice);
  RegisterDialogHooks();
  RegisterRtosHooks();
  RegisterAnalysisHooks();
  RegisterTimelineHooks();
}
