// The Tools commands that open the settings dialogs, the Find commands that open the
// quick-find pop-up or search in files, and the Elf commands that answer questions
// about the loaded program file for scripts.

#include <QApplication>
#include <QDateTime>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "expr/ExprEval.h"
#include "expr/ExprParser.h"
#include "gui/MessageBox.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSettingsServices.h"
#include "target/CoreProgram.h"
#include "views/source/SourceFilesWindow.h"
#include "views/source/SourceWindow.h"

namespace {

// Serves the Tools, Find and Elf commands by checking the argument count and then handing the work
// to a hook, the source window or the loaded program file. Dialogs are reached through one shared
// set of hooks, so a command whose hook is empty opens nothing. The Find commands take their text
// from the argument or from the source window's selection and write back what they used. The Elf
// commands give a number as their result, and the expression command also logs a report before it
// reports a failed evaluation.
enum TOOLS_ACTION_IDS : int {
  ID_FIND_TEXT = 29,
  ID_FIND_TEXT_IN_FILES = 30,
  ID_FIND_SOURCE_FILE = 31,
  ID_FIND_FUNCTION = 32,
  ID_FIND_GLOBAL_DATA = 33,
  ID_TOOLS_PROBE_SETTINGS = 34,
  ID_TOOLS_TRACE_SETTINGS = 35,
  ID_TOOLS_SEMIHOSTING_SETTINGS = 36,
  ID_TOOLS_PREFERENCES = 37,
  ID_TOOLS_SYSVARS = 38,
  ID_ELF_GET_BASE_ADDR = 225,
  ID_ELF_GET_ENTRY_POINT_PC = 226,
  ID_ELF_GET_ENTRY_FUNC_PC = 227,
  ID_ELF_GET_EXPR_VALUE = 228,
  ID_ELF_GET_ENDIANESS = 229,
};

// The value goes unchanged to the quick-find hook as its mode, so the numbers must stay in step
// with what the hook expects.
enum QUICK_FIND_MODES : int { QF_FUNCTION = 0, QF_GLOBAL_DATA = 1, QF_SOURCE_FILE = 2, QF_TEXT = 3 };
// The preferences dialog's page "Application" under "Appearance".
constexpr int PREFERENCES_PAGE_APPLICATION = 15;
constexpr int REPORT_RULE_WIDTH = 112;

// The set is built on the first call, so hooks can be installed before other static objects of the
// program exist. Setter, getter and commands share this one object.
MAINWIN_DIALOG_HOOKS& Hooks() {
  static MAINWIN_DIALOG_HOOKS s_Hooks;
  return s_Hooks;
}

// Gives nullptr when there is no source window or the window is of another class, so callers have
// to test the result.
CSourceWindow* SourceWindowOf(CMainWindow* pMain) { return qobject_cast<CSourceWindow*>(pMain->GetSourceWindow()); }

QString SourceSelection(CMainWindow* pMain) {
  CSourceWindow* pSource = SourceWindowOf(pMain);
  return pSource != nullptr ? pSource->GetSelectedTextOrWordUnderCursor() : QString();
}

}  // namespace

// Replaces the whole set at once: a hook left empty in the new set is empty afterwards, even if it
// was filled before.
void MAINWIN_SetDialogHooks(const MAINWIN_DIALOG_HOOKS& NewHooks) { Hooks() = NewHooks; }
const MAINWIN_DIALOG_HOOKS& MAINWIN_GetDialogHooks() { return Hooks(); }

// ---------------------------------------------------------------------------------------
// Tools

void CMainWindow::OnActionToolsTriloSettingsTriggered() {
  const int Id = ID_TOOLS_PROBE_SETTINGS;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  if (Hooks().pfShowProbeSettings) {
    Hooks().pfShowProbeSettings(this);
  }
  ACTION_SuppressEcho(Id);
}

void CMainWindow::OnActionToolsTraceSettingsTriggered() {
  if (ACTION_CheckArgCount(ID_TOOLS_TRACE_SETTINGS, -1) && Hooks().pfShowTraceSettings) {
    Hooks().pfShowTraceSettings(this);
  }
}

void CMainWindow::OnActionToolsSemihostSettingsTriggered() {
  if (ACTION_CheckArgCount(ID_TOOLS_SEMIHOSTING_SETTINGS, -1) && MAINWIN_GetTerminalHooks().pfShowSemihostSettings) {
    MAINWIN_GetTerminalHooks().pfShowSemihostSettings();
  }
}

// The dialog opens on its "Application" page; a tick at "Reset all dialog options"
// forgets every "Do not show again" answer.
void CMainWindow::OnActionToolsPreferencesTriggered() {
  if (!ACTION_CheckArgCount(ID_TOOLS_PREFERENCES, -1)) {
    return;
  }
  // The tick is cleared before the dialog opens, because the variable may still hold 1 from an
  // earlier visit. The test after the dialog then sees a tick made this time, and without a dialog
  // hook nothing is purged.
  SYSVAR_SetValue(&SysVarTable[PREF_RESET_DIALOG_DNSA], 0, false);
  if (Hooks().pfShowPreferences) {
    Hooks().pfShowPreferences(this, PREFERENCES_PAGE_APPLICATION);
  }
  if (MAINWIN_GetVarValue(PREF_RESET_DIALOG_DNSA) != 0) {
    CMessageBox::PurgeTimeouts();
  }
}

void CMainWindow::OnActionToolsSysVarsTriggered() {
  if (ACTION_CheckArgCount(ID_TOOLS_SYSVARS, -1) && Hooks().pfShowSysVars) {
    Hooks().pfShowSysVars(this);
  }
}

// ---------------------------------------------------------------------------------------
// Find

void CMainWindow::ShowQuickFind(int ActionId, int Mode) {
  // Shared path of the four quick-find commands. An explicit argument wins; without one, the
  // selection or the word under the cursor is offered, and with no source window the pop-up starts
  // with an empty text.
  if (!ACTION_CheckArgCount(ActionId, 0)) {
    return;
  }
  QString sText = ACTION_GetSingleArg(ActionId);
  if (sText.isEmpty()) {
    sText = SourceSelection(this);
  }
  if (Hooks().pfShowQuickFind) {
    Hooks().pfShowQuickFind(Mode, sText);
  }
  // The text really used becomes the command's argument, so a call without arguments is recorded
  // with the word taken from the source window.
  ACTION_SetArgValues(ActionId, sText);
}

void CMainWindow::OnActionFindTextTriggered() { ShowQuickFind(ID_FIND_TEXT, QF_TEXT); }
void CMainWindow::OnActionFindSrcFileTriggered() { ShowQuickFind(ID_FIND_SOURCE_FILE, QF_SOURCE_FILE); }
void CMainWindow::OnActionFindFuncTriggered() { ShowQuickFind(ID_FIND_FUNCTION, QF_FUNCTION); }
void CMainWindow::OnActionFindGlobalDataTriggered() { ShowQuickFind(ID_FIND_GLOBAL_DATA, QF_GLOBAL_DATA); }

void CMainWindow::OnActionFindTextInFilesTriggered() {
  const int Id = ID_FIND_TEXT_IN_FILES;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  MAINWIN_FIND_IN_FILES Request;
  Request.sText = ACTION_GetArgs(Id).value(0);
  // Decided before the selection can fill the text: a text given as argument starts the search at
  // once, while a text picked up from the source window leaves this flag false.
  Request.IsSearchNow = !Request.sText.isEmpty();
  CSourceWindow* pSource = SourceWindowOf(this);
  // The selection is used just when the focus lies inside the source window; with the focus
  // elsewhere the text stays empty.
  if (Request.sText.isEmpty() && pSource != nullptr && pSource->isAncestorOf(QApplication::focusWidget())) {
    Request.sText = pSource->GetSelectedTextOrWordUnderCursor();
  }
  ACTION_SetArgValues(Id, Request.sText);
  if (pSource != nullptr) {
    Request.aOpenDocuments = pSource->GetFilePaths();
    // File number 0 stands for no active file, in which case the active document's path stays
    // empty.
    if (pSource->GetActiveFileNo() != 0) {
      Request.sActiveDocument = pSource->GetActiveFile().sFilePath;
    }
  }
  Request.aProjectFiles = ProjectSourceFiles();
  if (Hooks().pfFindInFiles) {
    Hooks().pfFindInFiles(Request);
  }
}

// Returns an empty list when the source files window is missing or of another class. Duplicates
// are dropped with the first occurrence kept, so the order of the remaining files does not change.
QStringList CMainWindow::ProjectSourceFiles() const {
  QStringList aFiles;
  if (auto* pSrcFiles = qobject_cast<CSourceFilesWindow*>(m_pSourceFilesWindow)) {
    aFiles = pSrcFiles->GetSourceFiles();
    aFiles.removeDuplicates();
  }
  return aFiles;
}

// Find next and previous search the program's source files in a new session too, before
// any find in files, and never those of the program that was open before.
void CMainWindow::SetFindProjectFiles() {
  if (Hooks().pfSetProjectFiles) {
    Hooks().pfSetProjectFiles(ProjectSourceFiles());
  }
}

// ---------------------------------------------------------------------------------------
// Elf

void CMainWindow::OnActionElfGetBaseAddrTriggered() {
  if (ACTION_CheckArgCount(ID_ELF_GET_BASE_ADDR, -1)) {
    ACTION_SetResult(ID_ELF_GET_BASE_ADDR, static_cast<I64>(CORE_GetLowestLoadAddr()));
  }
}

void CMainWindow::OnActionElfGetEntryPointPCTriggered() {
  if (ACTION_CheckArgCount(ID_ELF_GET_ENTRY_POINT_PC, -1)) {
    ACTION_SetResult(ID_ELF_GET_ENTRY_POINT_PC, static_cast<I64>(ELFWRAP_GetEntryPoint()));
  }
}

void CMainWindow::OnActionElfGetEntryFuncPCTriggered() {
  if (ACTION_CheckArgCount(ID_ELF_GET_ENTRY_FUNC_PC, -1)) {
    ACTION_SetResult(ID_ELF_GET_ENTRY_FUNC_PC, static_cast<I64>(ELFWRAP_GetMainFuncAddr()));
  }
}

void CMainWindow::OnActionElfGetEndianessTriggered() {
  if (ACTION_CheckArgCount(ID_ELF_GET_ENDIANESS, -1)) {
    // The ELF header's data encoding is 1 for little-endian and 2 for big-endian. The result is 1
    // for little-endian and 0 for whatever else is read.
    ACTION_SetResult(ID_ELF_GET_ENDIANESS, ELFWRAP_GetDataEncoding() == 1 ? 1 : 0);
  }
}

// The value of a C expression as the result, and a report of it in the log.
void CMainWindow::OnActionElfGetExprValueTriggered() {
  const int Id = ID_ELF_GET_EXPR_VALUE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sExpression = ACTION_GetArgs(Id).value(0);
  // Result below is a reference obtained from this object, so the object has to live until the
  // report and the command's result are done.
  CExpression Expression(sExpression);
  const int Code = Expression.Evaluate();
  const CSymbol& Result = Expression.GetResult();
  const QString sType = Expression.GetTypeName();
  // A text that names no symbol and gives no typed value did not parse as an expression.
  if (Result.Handle == 0 && sType.isEmpty()) {
    ACTION_ReportError(Id, QStringLiteral("Error parsing expression"));
    return;
  }
  bool IsOk = false;
  const I64 Value = Result.GetValueSigned(&IsOk);
  const QString sRule(REPORT_RULE_WIDTH, QLatin1Char('-'));
  QStringList aLines = {sRule, sExpression, sRule};
  aLines << QStringLiteral("value as double: ") + QString::number(Result.GetValueDouble(&IsOk), 'g', 6);
  aLines << QStringLiteral("value as dec int: ") + QString::number(Value);
  // The cast to unsigned shows the two's complement pattern instead of a minus sign: -1 is printed
  // as ffffffffffffffff.
  aLines << QStringLiteral("value as hex int: ") + QString::number(static_cast<qulonglong>(Value), 16);
  aLines << QStringLiteral("value bytes: ") + TEXT_FormatHexBytes(Result.CurrentBytes());
  aLines << QStringLiteral("data location: ") + Result.GetValueText(0, false);
  aLines << QStringLiteral("data type: ") + sType;
  // A positive code is the size of the value in bytes and is printed in hexadecimal, so 16 bytes
  // appear as 10. A negative code is printed as its 32-bit pattern, -2 as fffffffe.
  if (Code > 0) {
    aLines << QStringLiteral("byte size: ") + QString::number(Code, 16);
  } else {
    aLines << QStringLiteral("error code: ") + QString::number(static_cast<uint>(Code), 16);
    aLines << QStringLiteral("error: ") + Expression.GetErrorText();
  }
  aLines << sRule;
  LogInfo(aLines.join(QLatin1Char('\n')));
  // This comes after the log output, so a failed evaluation still leaves its full report there.
  // The early return keeps a failed command from setting a result.
  if (Code < 0) {
    ACTION_ReportError(Id, QStringLiteral("Error evaluating expression. ") + Expression.GetErrorText());
    return;
  }
  ACTION_SetResult(Id, Value);
}
