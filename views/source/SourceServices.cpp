/*
 * Connects the lower layers to the source window and the file finder through function hooks, and
 * runs commands and preference changes for the views. The text hooks look the window up on each
 * call and answer with an empty string while there is none, so they may be registered before it is
 * built. The finder hooks are added to the project host that is already set.
 */
#include "views/source/SourceServices.h"

#include <QAction>

#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "debuginfo/SrcLoc.h"
#include "expr/ExprEval.h"
#include "project/ProjectHost.h"
#include "views/source/FileFinder.h"
#include "views/source/SourceWindow.h"

namespace {

// The symbol an expression designates in the global scope (no call frame).
ELF_SYM_HANDLE EvalSymbol(const QString& sExpression) { return EXPR_Evaluate(sExpression, CSrcLoc()).Handle; }

// An echoed "file:line:column" argument as the location's display text.
QString FormatSrcLocArg(const QString& sArg) {
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sArg, false);
  return Loc.IsValid() ? Loc.ToString() : QString();
}

// The text of a location's document as the source window holds it; with DoLoad an
// existing file is loaded without a tab first.
QString GetDocumentLines(const CSrcLoc& Loc, bool DoLoad) {
  CSourceWindow* pWindow = CSourceWindow::GetExisting();
  if (pWindow == nullptr || !Loc.IsValid()) return QString();
  const QString sPath = Loc.GetFilePath();
  if (pWindow->GetFileByNo(Loc.File).sFilePath.isEmpty()) {
    if (!DoLoad || sPath.isEmpty()) return QString();
    pWindow->Open(sPath, DOC_OPEN_NO_TAB);
  }
  // Looked up again because Open may have added the document since the check above.
  return pWindow->GetDocText(pWindow->GetFileByNo(Loc.File).sFilePath, true);
}

QString GetLineText(const CSrcLoc& Loc) {
  CSourceWindow* pWindow = CSourceWindow::GetExisting();
  return pWindow != nullptr ? pWindow->GetFileTextLine(Loc) : QString();
}

}  // namespace

void SRCVIEW_RegisterServices() {
  SRCLOC_SetHooks({EvalSymbol, GetDocumentLines, GetLineText});
  ACTION_SetSrcLocFormatter(FormatSrcLocArg);
  // The host is read, extended and set back, so that functions it already holds stay in place.
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfResetSourceFinder = [] { CFileFinder::GetInstance()->Reset(); };
  Host.pfCollapseInstallDir = [](const QString& sPath) {
    return CFileFinder::GetInstance()->CollapsePath(sPath, QStringLiteral("$(InstallDir)"));
  };
  Host.pfCanResolveFile = [](const QString& sPath) { return !CFileFinder::GetInstance()->ResolvePath(sPath).isEmpty(); };
  PROJECT_SetHost(Host);
}

void SRCVIEW_EditPreference(CWindow* pWindow, int SysVarID, I64 Value) {
  ACTION_EditPreference(SysVarID, static_cast<U64>(Value), false, true);
  // Compared as signed, so that a negative Value such as -1 still matches after its trip through
  // U64.
  if (static_cast<I64>(SYSVAR_GetValue(&SysVarTable[SysVarID])) != Value) {
    SYSVAR_SetValue(&SysVarTable[SysVarID], static_cast<U64>(Value), false);
    pWindow->SetPreference(SysVarID, Value);
  }
}

I64 SRCVIEW_PerformCommand(int Id, const QString& sArg) {
  ACTION_SetArgValues(Id, sArg);
  if (QAction* pAction = ACTION_GetQAction(Id)) {
    pAction->setEnabled(ACTION_IsEnabled(Id));
  }
  return ACTION_Perform(Id, sArg);
}
