// The document commands of the File group (closing, saving and editing the project
// file in the source viewer), the two exports that other windows' actions perform,
// and the Window menu's document entries.

#include <QAction>
#include <QMenu>

#include "base/FilesAndPaths.h"
#include "commands/ActionRegistry.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowActionIds.h"
#include "project/Project.h"
#include "views/source/SourceWindow.h"

using namespace MainWindowIds;

namespace {

constexpr int MSG_FILE_NOT_OPEN = 41;
constexpr int ANSWER_CANCELLED = 2;

CSourceWindow* SourceViewer(CWindow* pWindow) { return qobject_cast<CSourceWindow*>(pWindow); }

// The document a command names: its argument, else the active document.
QString DocumentPath(const QString& sArg, CSourceWindow* pSource) {
  return sArg.isEmpty() ? pSource->GetActiveFile().sFilePath : sArg;
}

}  // namespace

// Closes a document, asking first when it has unsaved edits.
void CMainWindow::OnActionFileCloseTriggered() {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (!ACTION_CheckArgCount(ID_FILE_CLOSE, 0) || pSource == nullptr) {
    return;
  }
  const QString sPath = DocumentPath(ACTION_GetArgs(ID_FILE_CLOSE).value(0), pSource);
  if (sPath.isEmpty()) {
    ACTION_SuppressEcho(ID_FILE_CLOSE);
    return;
  }
  if (!pSource->IsOpen(sPath)) {
    MAINWIN_ReportMsg(ID_FILE_CLOSE, MSG_FILE_NOT_OPEN, sPath);
    return;
  }
  if (pSource->NotifyUserClose(sPath) == ANSWER_CANCELLED) {
    ACTION_SuppressEcho(ID_FILE_CLOSE);
    return;
  }
  ACTION_SetArgValues(ID_FILE_CLOSE, sPath);
}

void CMainWindow::OnActionFileCloseAllTriggered() {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (ACTION_CheckArgCount(ID_FILE_CLOSE_ALL, -1) && pSource != nullptr &&
      pSource->NotifyUserCloseAll() == ANSWER_CANCELLED) {
    ACTION_SuppressEcho(ID_FILE_CLOSE_ALL);
  }
}

void CMainWindow::OnActionFileCloseAllButThisTriggered() {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (ACTION_CheckArgCount(ID_FILE_CLOSE_ALL_BUT_THIS, -1) && pSource != nullptr &&
      pSource->NotifyUserCloseAllButThis() == ANSWER_CANCELLED) {
    ACTION_SuppressEcho(ID_FILE_CLOSE_ALL_BUT_THIS);
  }
}

void CMainWindow::OnActionFileCloseAllUneditedTriggered() {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (ACTION_CheckArgCount(ID_FILE_CLOSE_ALL_UNEDITED, -1) && pSource != nullptr) {
    pSource->CloseAllUneditedDocuments();
  }
}

void CMainWindow::OnActionFileSaveTriggered() {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  QString sArg;
  if (pSource == nullptr || !ACTION_ReadSingleArg(ID_FILE_SAVE, &sArg)) {
    return;
  }
  const QString sPath = DocumentPath(sArg, pSource);
  if (pSource->GetFile(sPath).FileNo == ~0u) {
    MAINWIN_ReportMsg(ID_FILE_SAVE, MSG_FILE_NOT_OPEN, sPath);
    return;
  }
  if (!pSource->SaveDocument(pSource->GetFile(sPath).FileNo)) {
    MAINWIN_ReportMsg(ID_FILE_SAVE, CMDMSG_OPEN_FILE_FAILED, sPath);
    return;
  }
  ACTION_SetArgValues(ID_FILE_SAVE, sPath);
}

void CMainWindow::OnActionFileOpenProjectInEditorTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_OPEN_PROJECT_IN_EDITOR, -1)) {
    return;
  }
  if (CSourceWindow* pSource = SourceViewer(m_pSourceWindow)) {
    pSource->Open(PROJECT_GetFilePath(), DOC_OPEN_FRONT, -1, QPoint(0, 0));
  }
}

// The File menu's two exports run the actions of the windows that hold the data.
void CMainWindow::OnActionFileExportInstTraceTriggered() { ACTION_Trigger(ID_TRACE_EXPORT_CSV); }

void CMainWindow::OnActionFileExportCodeProfileTriggered() { ACTION_Trigger(ID_CODE_PROFILE_EXPORT); }

// ---------------------------------------------------------------------------------------
// Window menu: the document group

// Each entry keeps the number of the document it was made for, so that it brings that
// document to front whatever other document shares its file name.
void CMainWindow::AddDocGroupToWindowMenu(QMenu* pMenu) {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (pMenu == nullptr || pSource == nullptr) {
    return;
  }
  const QString sActivePath = pSource->GetActiveFile().sFilePath;
  int Number = 0;
  for (const QString& sPath : pSource->GetFilePaths()) {
    const SRC_DOCUMENT& Doc = pSource->GetFile(sPath);
    if (Doc.TabIndex == -1) {
      continue;
    }
    QString sText = QStringLiteral("&%1 %2").arg(++Number).arg(FILE_GetFileName(sPath));
    if (pSource->IsDocumentModified(Doc.FileNo)) {
      sText += QLatin1Char('*');
    }
    auto* pAction = new QAction(sText, this);
    pAction->setProperty("WindowMenuEntry", true);
    pAction->setData(QVariant::fromValue(Doc.FileNo));
    if (sPath == sActivePath) {
      pAction->setCheckable(true);
      pAction->setChecked(true);
    }
    pMenu->addAction(pAction);
  }
}

// A document entry of the Window menu was chosen: its document's tab becomes the current one.
void CMainWindow::ShowDocumentOfWindowMenuEntry(const QAction* pAction) {
  CSourceWindow* pSource = SourceViewer(m_pSourceWindow);
  if (pSource == nullptr || !pAction->data().isValid()) {
    return;
  }
  const SRC_DOCUMENT& Doc = pSource->GetFileByNo(pAction->data().value<U32>());
  if (Doc.TabIndex == -1) {
    return;
  }
  pSource->SetCurrentTab(Doc.TabIndex);
  if (QWidget* pEditor = pSource->GetEditor()) {
    pEditor->setFocus(Qt::OtherFocusReason);
  } else {
    pSource->setFocus(Qt::OtherFocusReason);
  }
}
