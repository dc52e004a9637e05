// The source window's commands that move the view or act on the text: find next and
// previous (through the find dialog, or the quick find while it is open), go to line,
// open the include file or the header / implementation file, show the PC line, expand
// and collapse all lines, the clipboard keys and the line-number submenu.

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>

#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "gui/InputDialog.h"
#include "views/source/FindReplaceDialog.h"
#include "views/source/QuickFind.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace ShowCommandIds;

enum : int {
  ID_SOURCE_OPEN_INCLUDE_FILE = 280,
  MSG_INVALID_PARAMETER = 32,
};

// The earlier of the selection's two ends in text order.
QPoint SelectionBegin(const CSourceEditor* pEditor) {
  // The selection's start can lie after its end, as when it is made backwards. From (5, 10) to (2,
  // 8) the result is (2, 8), since y is the row and decides first; x counts only on the same row.
  const QPoint a = pEditor->GetSelStart();
  const QPoint b = pEditor->GetSelEnd();
  return (a.y() < b.y() || (a.y() == b.y() && a.x() <= b.x())) ? a : b;
}

}  // namespace

// Works through a table of actions and looks each one up by object name. One that exists already
// only gets its slot connected; one that does not is created with text, shortcut and icon and kept
// in m_aActions.
void CSourceWindow::SetupFindActions() {
  struct FIND_ACTION {
    const char* sName;
    const char* sText;
    const char* sShortcut;
    const char* sIcon;
    void (CSourceWindow::*pSlot)();
  };
  static const FIND_ACTION s_aActions[] = {
      {"actionSrcFindNext", "Find Ne&xt", "F3", "document-search-result.png", &CSourceWindow::OnActionFindNextTriggered},
      {"actionSrcFindNextUnderCursor", "Find Ne&xt", "Ctrl+F3", "document-search-result.png",
       &CSourceWindow::OnActionFindNextUnderCursorTriggered},
      {"actionSrcFindPrev", "Find Pre&vious", "Shift+F3", "document-search-result.png",
       &CSourceWindow::OnActionFindPrevTriggered},
      {"actionSrcShowLine", "Go To &Line...", "Ctrl+L", nullptr, &CSourceWindow::OnActionGotoLineTriggered},
      {"actionSrcOpenIncludeFile", "Open Incl&ude File", "Ctrl+Shift+G", "document-attribute-h.png",
       &CSourceWindow::OnActionOpenIncludeFileTriggered},
      {"actionSrcGotoHeaderFile", "Go To &Header File", "Ctrl+I", nullptr,
       &CSourceWindow::OnActionGotoHeaderFileTriggered},
      {"actionSrcShowPC", "Go To &PC", "Ctrl+P", "arrow-pc.png", &CSourceWindow::OnActionShowPCTriggered},
      {"actionSrcExpandAllLines", "E&xpand All", "Alt++", "toggle-small-expand-all.png",
       &CSourceWindow::OnActionExpandAllLinesTriggered},
      {"actionSrcCollapseAllLines", "C&ollapse All", "Alt+-", "toggle-small-all.png",
       &CSourceWindow::OnActionCollapseAllLinesTriggered},
      {"actionSrcCut", "Cu&t", "Ctrl+X", nullptr, &CSourceWindow::OnActionCutTriggered},
      {"actionSrcPaste", "&Paste", "Ctrl+V", nullptr, &CSourceWindow::OnActionPasteTriggered},
      {"actionSrcSelectAll", "Select &All", "Ctrl+A", nullptr, &CSourceWindow::OnActionSelectAllTriggered},
  };
  // Bracketed as CWindow::Connect brackets a slot, so that the console reports a
  // command's error (Source.OpenIncludeFile's).
  const auto ConnectBracketed = [this](QAction* pAction, void (CSourceWindow::*pSlot)()) {
    // Qt runs slots in the order they were connected, so these three lines must stay in this order
    // for the command to run between its bracketing calls. UniqueConnection keeps a repeated setup
    // from running the command twice.
    connect(pAction, &QAction::triggered, this, &CWindow::OnActionTriggered, Qt::UniqueConnection);
    connect(pAction, &QAction::triggered, this, pSlot, Qt::UniqueConnection);
    connect(pAction, &QAction::triggered, this, &CWindow::OnActionPerformed, Qt::UniqueConnection);
  };
  for (const FIND_ACTION& Desc : s_aActions) {
    const QString sName = QString::fromLatin1(Desc.sName);
    if (QAction* pFormAction = GetAction(sName)) {  // the form made it: only its slot is ours
      ConnectBracketed(pFormAction, Desc.pSlot);
      continue;
    }
    auto* pAction = new QAction(QString::fromLatin1(Desc.sText), this);
    pAction->setObjectName(sName);
    pAction->setShortcut(QKeySequence(QString::fromLatin1(Desc.sShortcut)));
    // The shortcut works only while the focus is in this window or one of its children, so other
    // windows can use the same keys. It also relies on addAction below, which ties the action to
    // this widget.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (Desc.sIcon != nullptr) pAction->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(Desc.sIcon)));
    connect(pAction, &QAction::triggered, this, Desc.pSlot);
    addAction(pAction);
    m_aActions << pAction;
  }
}

// ---------------------------------------------------------------------------------------
// Find

void CSourceWindow::OnActionFindNextTriggered() {
  // An open quick find takes the command over completely, with its own search text; the dialog's
  // text and direction are then not used.
  if (CQuickFindWidget* pQuickFind = QFIND_GetState().ActiveQuickFind) {
    pQuickFind->OnButtonFindNextPressed();
    return;
  }
  const QString sPath = GetActiveFile().sFilePath;
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetCurrentDocumentPath(sPath);
  pDialog->Find(pDialog->GetFindText(), sPath, m_pEditor->GetCursorTextPos());
}

void CSourceWindow::OnActionFindPrevTriggered() {
  if (CQuickFindWidget* pQuickFind = QFIND_GetState().ActiveQuickFind) {
    pQuickFind->OnButtonFindPrevPressed();
    return;
  }
  const QString sPath = GetActiveFile().sFilePath;
  // Going backwards, the search starts at the beginning of the selection. From the cursor, which
  // may be at the end of the match just found, it could find that same match again.
  const QPoint Start = m_pEditor->HasSelection() ? SelectionBegin(m_pEditor) : m_pEditor->GetCursorTextPos();
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetCurrentDocumentPath(sPath);
  // The direction is kept in the shared dialog, so it is switched for this one search and put
  // back; otherwise the user's later searches would run backwards too.
  const bool WasBackward = pDialog->IsSearchBackward();
  pDialog->SetSearchBackward(true);
  pDialog->Find(pDialog->GetFindText(), sPath, Start);
  pDialog->SetSearchBackward(WasBackward);
}

void CSourceWindow::OnActionFindNextUnderCursorTriggered() {
  QString sText = m_pEditor->GetSelectedText();
  // Selected text wins over the word at the cursor, and with neither nothing is searched. The text
  // goes straight to the dialog, even while a quick find is open.
  if (sText.isEmpty()) sText = m_pEditor->GetTextAtCursor(0);
  if (sText.isEmpty()) return;
  const QString sPath = GetActiveFile().sFilePath;
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->SetCurrentDocumentPath(sPath);
  pDialog->Find(sText, sPath, m_pEditor->GetCursorTextPos());
}

// ---------------------------------------------------------------------------------------
// Go to

void CSourceWindow::OnActionGotoLineTriggered() {
  QAction* pAction = GetAction(QStringLiteral("actionSrcShowLine"));
  QString sTitle = pAction != nullptr ? pAction->text() : QStringLiteral("Go To Line");
  // The title is the menu text without its ellipsis and mnemonic mark: "Go To &Line..." becomes
  // "Go To Line".
  sTitle.remove(QStringLiteral("...")).remove(QLatin1Char('&'));
  QString sText;
  {
    // The dialog lives in its own block so that it is destroyed before the command below runs and
    // moves the view.
    CInputDialog Dialog(this);
    Dialog.SetTitle(sTitle);
    if (Dialog.groupBox != nullptr) {
      Dialog.groupBox->setTitle(QStringLiteral("Line"));
      Dialog.groupBox->show();
    }
    if (Dialog.lineEdit != nullptr) Dialog.lineEdit->setText(QStringLiteral("1"));
    if (pAction != nullptr && !pAction->icon().isNull()) Dialog.setWindowIcon(pAction->icon());
    sText = Dialog.GetText();
  }
  // Empty text performs nothing. Other text is passed on as typed, with no check here that it is a
  // number.
  if (!sText.isEmpty()) ACTION_Perform(ID_SHOW_LINE, sText);
}

void CSourceWindow::OnActionOpenIncludeFileTriggered() {
  // The menu keeps the command's argument at the include name under the cursor; a
  // shortcut pressed before that update takes the name under the cursor itself.
  if (!ACTION_CheckArgCount(ID_SOURCE_OPEN_INCLUDE_FILE, 0)) return;
  // value(0) gives an empty string when the command has no argument, which leads on to the name
  // under the cursor.
  QString sName = ACTION_GetArgs(ID_SOURCE_OPEN_INCLUDE_FILE).value(0);
  if (sName.isEmpty()) sName = GetFileNameUnderCursor();
  const QString sPath = ELFWRAP_GetSrcFilePath(ELFWRAP_GetSrcFileId(sName));
  // The name is tested again here because the path lookup above also runs for an empty name. All
  // three conditions must hold, or the error is reported with the name that was tried.
  if (!sName.isEmpty() && !sPath.isEmpty() && FILE_IsExistingFile(sPath)) {
    Open(sPath, DOC_OPEN_FRONT, -1, QPoint(0, 0));
    return;
  }
  ACTION_ReportError(ID_SOURCE_OPEN_INCLUDE_FILE, QStringLiteral("Invalid parameter"), sName);
}

void CSourceWindow::OnActionGotoHeaderFileTriggered() {
  // From a header this goes to the implementation file, and from any other file to the header. An
  // empty path means no counterpart was found, and the view stays as it is.
  const QString sPath = FILE_IsHeaderFile(GetActiveFile().sFileName) ? GetImplFilePath() : GetHeaderFilePath();
  if (!sPath.isEmpty()) Open(sPath, DOC_OPEN_FRONT, -1, QPoint(0, 0));
}

void CSourceWindow::OnActionShowPCTriggered() { ACTION_Trigger(ID_SHOW_PC_LINE); }

// ---------------------------------------------------------------------------------------
// Line expansion

void CSourceWindow::OnLineExpansionStateToggled(int Line) {
  // A line of -1 stands for no single line. As many rows may then have moved, the view is brought
  // back to the cursor's row, or to the PC if the cursor is not on a row with text. This comes
  // before the side bar is rebuilt, which reads the scroll position.
  if (Line == -1) {
    const int CursorRow = m_pEditor->GetCursorTextPos().y();
    if (m_pEditor->GetRow(CursorRow).TextOffset >= 0) {
      m_pEditor->EnsureRowVisible(CursorRow, GetViewRowsHalf());
    } else {
      EnsurePcVisible(true);
    }
  }
  OnDocLineExpansionStateToggled(Line);
}

// ---------------------------------------------------------------------------------------
// Editing and selection

void CSourceWindow::OnActionCutTriggered() { m_pEditor->SendKey(Qt::Key_X, Qt::ControlModifier); }
// Like cut and select all, this is sent to the editor as a key press, so the menu and the keyboard
// go through the same handling there.
void CSourceWindow::OnActionPasteTriggered() { m_pEditor->SendKey(Qt::Key_V, Qt::ControlModifier); }
void CSourceWindow::OnActionSelectAllTriggered() { m_pEditor->SendKey(Qt::Key_A, Qt::ControlModifier); }
void CSourceWindow::SelectAll() { m_pEditor->SelectAll(); }

void CSourceWindow::SetFocus() {
  // The focus belongs to the editor; the window takes it itself only while there is no editor.
  if (m_pEditor != nullptr) {
    m_pEditor->setFocus();
  } else {
    setFocus();
  }
}

void CSourceWindow::SetCursorTextPos(QPoint TextPos) { m_pEditor->SetCursorTextPos(TextPos); }
// Keeps a margin of 10 columns, so that the column does not end up right at the edge of the view.
void CSourceWindow::EnsureTextColVisible(int Col) { m_pEditor->EnsureColVisible(Col, 10); }

QMenu* CSourceWindow::CreateLineNumberMenu(QWidget* pParent) {
  auto* pMenu = new QMenu(QStringLiteral("Line Number&s"), pParent);
  auto* pGroup = new QActionGroup(pMenu);
  const I64 Current = SYSVAR_GetValue(&SysVarTable[PREF_LINE_NUMBER_FREQ]);
  const char* const aChoices[] = {"Off", "Current Line", "All Lines", "Every 5 Lines", "Every 10 Lines"};
  // The position in aChoices is the preference's value, so the order must not change: 3 is "Every
  // 5 Lines". A stored value outside 0 to 4 leaves no item checked.
  for (int i = 0; i < 5; ++i) {
    QAction* pAction = pMenu->addAction(QString::fromLatin1(aChoices[i]));
    pAction->setCheckable(true);
    pAction->setChecked(i == Current);
    pAction->setData(i);
    // The group is exclusive by default, so checking one choice unchecks the others. It belongs to
    // the menu and is deleted with it.
    pGroup->addAction(pAction);
  }
  // One connection on the menu serves all its items; the slot reads the chosen value from the data
  // set above.
  connect(pMenu, &QMenu::triggered, this, &CSourceWindow::OnActionLineNumberFreqTriggered);
  return pMenu;
}

void CSourceWindow::OnActionLineNumberFreqTriggered(QAction* pAction) {
  if (pAction != nullptr) ACTION_EditPreference(PREF_LINE_NUMBER_FREQ, pAction->data().toULongLong(), false, true);
}
