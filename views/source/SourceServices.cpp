#include "views/source/SourceServices.h"

#include "commands/CommandText.h"
#include "debuginfo/SrcLoc.h"
#include "expr/ExprEval.h"
#include "project/ProjectHost.h"
#include "views/source/FileFinder.h"

namespace {

// The symbol an expression designates in the global scope (no call frame).
ELF_SYM_HANDLE EvalSymbol(const QString& sExpression) { return EXPR_Evaluate(sExpression, CSrcLoc()).Handle; }

// An echoed "file:line:column" argument as the location's display text.
QString FormatSrcLocArg(const QString& sArg) {
  const CSrcLoc Loc = CSrcLoc::FromDescriptor(sArg, false);
  return Loc.IsValid() ? Loc.ToString() : QString();
}

}  // namespace

void SRCVIEW_RegisterServices() {
  SRCLOC_SetHooks({EvalSymbol, nullptr, nullptr});
  ACTION_SetSrcLocFormatter(FormatSrcLocArg);
  PROJECT_HOST Host = PROJECT_GetHost();
  Host.pfResetSourceFinder = [] { CFileFinder::GetInstance()->Reset(); };
  Host.pfCollapseInstallDir = [](const QString& sPath) {
    return CFileFinder::GetInstance()->CollapsePath(sPath, QStringLiteral("$(InstallDir)"));
  };
  Host.pfCanResolveFile = [](const QString& sPath) { return !CFileFinder::GetInstance()->ResolvePath(sPath).isEmpty(); };
  PROJECT_SetHost(Host);
}
