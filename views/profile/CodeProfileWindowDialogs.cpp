// The Code Profile window's dialogs: the export dialog with the commands Profile.Export
// and Profile.ExportCSV (which scripts and the dialog's OK both reach), and the filter
// dialog that asks for a pattern to include or exclude or shows the filters.

#include "base/MessageCatalog.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptConstants.h"
#include "gui/GuiUtil.h"
#include "views/profile/CodeProfileExportDialog.h"
#include "views/profile/CodeProfileFilterDialog.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/source/FileFinder.h"

namespace {

// An options argument that is neither a constant nor a number exports with no options.
U32 OptionsArg(const QString& sText) {
  const I64 Value = CONST_ParseValue(sText);
  return Value == -1 ? 0u : static_cast<U32>(Value);
}

QStringList ItemsArg(const QString& sText) { return sText.split(QLatin1Char(','), Qt::SkipEmptyParts); }

constexpr int MSG_INVALID_PARAM = 32;

QString InvalidParamText() {
  char acText[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_Format(MSG_INVALID_PARAM, acText, sizeof(acText)));
}

// An export that named an item the profile does not have reports those names.
void ReportUnknownItems(int Id, const CCodeProfileExportDialog* pDialog) {
  if (!pDialog->GetUnknownItemNames().isEmpty()) {
    ACTION_ReportError(Id, InvalidParamText(), pDialog->GetUnknownItemNames().join(QLatin1Char(',')));
  }
}

}  // namespace

CCodeProfileExportDialog* CCodeProfileWindow::GetExportDialog() {
  if (ExportDialog == nullptr) {
    ExportDialog = new CCodeProfileExportDialog(this);
  }
  // The figures of an export are those the window shows.
  ExportDialog->SetFilterSets(Model->GetFilterSet(CPFK_LOAD), Model->GetFilterSet(CPFK_COVERAGE));
  return ExportDialog;
}

void CCodeProfileWindow::OnActionExportDialogTriggered() { GetExportDialog()->exec(); }

void CCodeProfileWindow::OnActionExportTriggered() {
  if (!ACTION_CheckArgCount(ID_CP_PROFILE_EXPORT, 2)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(ID_CP_PROFILE_EXPORT);
  const QString sPath = CFileFinder::GetInstance()->ExpandPath(Args.value(0));
  CCodeProfileExportDialog* pDialog = GetExportDialog();
  const int Result = pDialog->ExportText(sPath, OptionsArg(Args.value(1)), ItemsArg(Args.value(2)));
  ACTION_SetResult(ID_CP_PROFILE_EXPORT, Result);
  ReportUnknownItems(ID_CP_PROFILE_EXPORT, pDialog);
}

void CCodeProfileWindow::OnActionExportCSVTriggered() {
  if (!ACTION_CheckArgCount(ID_CP_PROFILE_EXPORT_CSV, 3)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(ID_CP_PROFILE_EXPORT_CSV);
  const QString sPath = CFileFinder::GetInstance()->ExpandPath(Args.value(0));
  // -1, also from a text that is no constant, leaves the choice to the dialog.
  const I64 Variant = CONST_ParseValue(Args.value(1));
  if (Variant < CSV_DIALOG_CHOICE || Variant > CSV_INSTS) {
    ACTION_ReportError(ID_CP_PROFILE_EXPORT_CSV, InvalidParamText(), Args.value(1));
    return;
  }
  CCodeProfileExportDialog* pDialog = GetExportDialog();
  const int Result =
      pDialog->ExportCSV(sPath, static_cast<I32>(Variant), OptionsArg(Args.value(2)), ItemsArg(Args.value(3)));
  ACTION_SetResult(ID_CP_PROFILE_EXPORT_CSV, Result);
  ReportUnknownItems(ID_CP_PROFILE_EXPORT_CSV, pDialog);
}

CP_FILTER_RESULT CCodeProfileWindow::ExecFilterDialog(int Mode, const QString& sText) {
  CCodeProfileFilterDialog Dialog(GUI_GetMainWindow());
  Dialog.SetMode(Mode);
  Dialog.SetFilterText(sText);
  Dialog.exec();
  return Dialog.GetFilterResult();
}

void CCodeProfileWindow::OnActionExcludeDialogTriggered() {
  const CP_FILTER_RESULT r = ExecFilterDialog(CPFD_EXCLUDE, GetCurrentItem().GetText());
  if (r.Accepted && r.Load) CP_RunCommand(ID_CP_PROFILE_EXCLUDE, r.Text);
  if (r.Accepted && r.Coverage) CP_RunCommand(ID_CP_COVERAGE_EXCLUDE, r.Text);
}

void CCodeProfileWindow::OnActionIncludeDialogTriggered() {
  const CP_FILTER_RESULT r = ExecFilterDialog(CPFD_INCLUDE, GetCurrentItem().GetText());
  if (r.Accepted && r.Load) CP_RunCommand(ID_CP_PROFILE_INCLUDE, r.Text);
  if (r.Accepted && r.Coverage) CP_RunCommand(ID_CP_COVERAGE_INCLUDE, r.Text);
}

void CCodeProfileWindow::OnActionShowFiltersTriggered() {
  CCodeProfileFilterDialog Dialog(this);
  Dialog.SetMode(CPFD_SHOW);
  Dialog.SetHistory(FilterHistory);
  Dialog.SetCoverageExcludedItems(*Model->GetExcludedItems(CPFK_COVERAGE));
  Dialog.SetLoadExcludedItems(*Model->GetExcludedItems(CPFK_LOAD));
  Dialog.exec();
}
