// The export commands of the File menu that the main window performs:
// File.ExportDisassembly writes the program's disassembly as CSV or as
// assembler source, from its arguments or through the export dialog.

#include "commands/ActionRegistry.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "views/disassembly/DisassemblyExportDialog.h"
#include "views/disassembly/DisassemblyWindow.h"

namespace {

enum : int {
  ID_FILE_EXPORT_DISASSEMBLY = 17,
};

// An unsigned number with "0x" for hexadecimal and a leading 0 for octal; empty is 0.
bool ParseOptions(const QString& sText, U32* pValue) {
  const QString s = sText.trimmed();
  if (s.isEmpty()) {
    *pValue = 0;
    return true;
  }
  bool Ok = false;
  const qulonglong v = s.toULongLong(&Ok, 0);
  *pValue = static_cast<U32>(v);
  return Ok && v <= 0xFFFFFFFFull;
}

}  // namespace

void CMainWindow::OnActionFileExportDasmTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_EXPORT_DISASSEMBLY, 0)) {
    return;
  }
  const QStringList aArgs = ACTION_GetArgs(ID_FILE_EXPORT_DISASSEMBLY);
  DASM_EXPORT_REQUEST Request;
  Request.OutputFile = aArgs.value(0);
  Request.EntityText = aArgs.value(1);
  if (!ParseOptions(aArgs.value(2), &Request.Options)) {
    MAINWIN_ReportMsg(ID_FILE_EXPORT_DISASSEMBLY, CMDMSG_INVALID_PARAM, aArgs.value(2));
    return;
  }
  if (Request.OutputFile.isEmpty()) {
    if (CDisassemblyWindow::GetInstance(this)->ShowExportDialog(&Request) != 1) {
      ACTION_SuppressEcho(ID_FILE_EXPORT_DISASSEMBLY);
      return;
    }
  }
  ACTION_SetArgValues(ID_FILE_EXPORT_DISASSEMBLY, Request.OutputFile, Request.EntityText,
                      QString::number(Request.Options));
  const int Result = CDisassemblyExportDialog::ExportNow(Request);
  ACTION_SetResult(ID_FILE_EXPORT_DISASSEMBLY, Result == 0 ? 0 : -1);
}
