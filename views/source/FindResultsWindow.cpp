/*
 * Keeps search matches as records and shows them as lines of a read-only text editor, where the
 * text cursor's line decides which match is current. The filling order is Clear, one heading
 * through AppendLine, AddResult per match, then FlushResults to write the lines; stepping also
 * counts on one closing line after them. Stepping, Return and double click end in ShowResult,
 * which emits MatchSelected for the record under the cursor. Records and text lines are tied by
 * position alone, so an extra line before or between the results shifts the mapping.
 */
#include "views/source/FindResultsWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "commands/ActionRegistry.h"
#include "commands/ShowActionIds.h"
#include "gui/DockWindow.h"
#include "gui/Menus.h"
#include "gui/Theme.h"

namespace {

using namespace ShowCommandIds;

CFindResultsWindow* g_pFindResultsWindow = nullptr;

// The process-wide result list; result i belongs to text line i + 1.
QList<FIND_RESULT>& FindResultList() {
  // The list does not belong to the window object: destroying the window leaves the records in
  // place until the next Clear.
  static QList<FIND_RESULT> s_Results;
  return s_Results;
}

// Performs a Show command through the registry when it is linked to an action, so the
// console echoes it; without one (no main window) the window steps by itself.
void PerformOrRun(int Id, CFindResultsWindow* pWindow, void (CFindResultsWindow::*pfStep)()) {
  if (ACTION_GetQAction(Id) != nullptr) {
    ACTION_Perform(Id);
  } else {
    (pWindow->*pfStep)();
  }
}

QString FileNameOf(const QString& sPath) {
  // The later of the two separators wins, so "src/app\main.c" gives "main.c". With no separator
  // both searches return -1 and mid(0) yields the whole path.
  const qsizetype i = std::max(sPath.lastIndexOf(QLatin1Char('/')), sPath.lastIndexOf(QLatin1Char('\\')));
  return sPath.mid(i + 1);
}

}  // namespace

CFindResultsWindow* CFindResultsWindow::GetInstance(QWidget* pParent) {
  // The parent counts only in the call that creates the window; later calls return the existing
  // one and ignore the argument.
  if (g_pFindResultsWindow == nullptr) {
    g_pFindResultsWindow = new CFindResultsWindow(pParent);
  }
  return g_pFindResultsWindow;
}

CFindResultsWindow* CFindResultsWindow::GetExisting() { return g_pFindResultsWindow; }

CFindResultsWindow::CFindResultsWindow(QWidget* pParent) : CWindow(pParent, QStringLiteral("Find Results")) {
  // Must come first: the lines below use the editor and the three actions that it creates.
  SetupForm();
  ACTION_LinkActions({m_pActionShow, m_pActionShowNext, m_pActionShowPrev});
  m_pTextEditor->setFont(GUI_GetFont(FONT_CONSOLE));
  // Focus given to the window goes on to the editor, whose focus events the event filter turns
  // into OnFocusChanged.
  setFocusProxy(m_pTextEditor);
  setMinimumWidth(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Find Results")) + 30);
  setContextMenuPolicy(Qt::CustomContextMenu);
  addAction(GetActionClear());
  ConnectSignals();
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Also drops records that a previously destroyed window left in the process-wide list, which
  // would not match this empty editor.
  Clear();
}

CFindResultsWindow::~CFindResultsWindow() {
  // Resetting the pointer lets GetExisting report null and the next GetInstance build a new
  // window.
  if (g_pFindResultsWindow == this) {
    g_pFindResultsWindow = nullptr;
  }
}

void CFindResultsWindow::SetupForm() {
  resize(450, 202);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document-search-result.png")));
  setWindowTitle(QStringLiteral("FindResultsWindow"));
  setFocusPolicy(Qt::WheelFocus);
  struct ACTION_FORM {
    QAction** ppAction;
    const char* sName;
    const char* sText;
    const char* sToolTip;
    const char* sShortcut;
  };
  // Each row holds the address of an action member, so the loop below can store the new action
  // straight into it.
  const ACTION_FORM aActions[] = {
      {&m_pActionShow, "actionFindResultsShow", "&Show In Source Viewer", "Show Item in Source Viewer", "Return"},
      {&m_pActionShowNext, "actionFindResultsShowNext", "&Show Next Result", "Show next result in Source Viewer", "F3"},
      {&m_pActionShowPrev, "actionFindResultsShowPrev", "&Show Previous Result", "Show previous result in Source Viewer",
       "Shift+F3"},
  };
  for (const ACTION_FORM& Form : aActions) {
    auto* pAction = new QAction(QString::fromLatin1(Form.sText), this);
    pAction->setObjectName(QString::fromLatin1(Form.sName));
    pAction->setToolTip(QString::fromLatin1(Form.sToolTip));
    pAction->setStatusTip(QStringLiteral("Show Item in Source Viewer"));
    pAction->setShortcut(QKeySequence(QString::fromLatin1(Form.sShortcut)));
    // The editor, a child, normally has the focus, so the shortcuts must cover children. They stay
    // limited to this window, which leaves F3 and Return free for other windows.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(pAction);
    *Form.ppAction = pAction;
  }
  m_pActionShow->setIcon(QIcon(QStringLiteral(":/Resources/Icons/app-search.png")));

  auto* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  auto* pLayout = new QVBoxLayout(pCentral);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pTextEditor = new QPlainTextEdit(pCentral);
  m_pTextEditor->setObjectName(QStringLiteral("textEditor"));
  m_pTextEditor->setFrameShape(QFrame::Box);
  m_pTextEditor->setReadOnly(true);
  m_pTextEditor->setUndoRedoEnabled(false);
  m_pTextEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pTextEditor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pTextEditor->setFocusPolicy(Qt::WheelFocus);
  m_pTextEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  pLayout->addWidget(m_pTextEditor);
  setCentralWidget(pCentral);
}

void CFindResultsWindow::ConnectSignals() {
  CWindow::ConnectSignals();
  if (m_pTextEditor == nullptr) {
    return;  // the base constructor's call: the form does not stand yet
  }
  connect(m_pTextEditor, &QPlainTextEdit::cursorPositionChanged, this, &CFindResultsWindow::OnCursorPositionChanged,
          Qt::UniqueConnection);
  connect(m_pTextEditor, &QPlainTextEdit::textChanged, this, &CFindResultsWindow::OnEditorTextChanged,
          Qt::UniqueConnection);
  // Qt::UniqueConnection does not work with a lambda, so every run that gets this far adds another
  // handler. Run it once per window, or one right click opens several menus.
  connect(m_pTextEditor, &QWidget::customContextMenuRequested, this,
          [this](QPoint Pos) { OnWindowClicked(m_pTextEditor->mapTo(this, Pos), Qt::RightButton); });
  connect(m_pActionShow, &QAction::triggered, this, &CFindResultsWindow::OnActionShowTriggered, Qt::UniqueConnection);
  connect(m_pActionShowNext, &QAction::triggered, this, &CFindResultsWindow::OnActionShowNextTriggered,
          Qt::UniqueConnection);
  connect(m_pActionShowPrev, &QAction::triggered, this, &CFindResultsWindow::OnActionShowPrevTriggered,
          Qt::UniqueConnection);
  m_pTextEditor->installEventFilter(this);
  // Both objects are needed: key and focus events arrive at the editor itself, mouse events at its
  // viewport.
  m_pTextEditor->viewport()->installEventFilter(this);
}

const QList<FIND_RESULT>& CFindResultsWindow::GetResults() const { return FindResultList(); }

// ---------------------------------------------------------------------------------------
// Filling

void CFindResultsWindow::Clear() {
  m_pTextEditor->clear();
  FindResultList().clear();
  m_CurrentResult = -1;
  UpdateActionStates();
  CWindow::Clear();
}

void CFindResultsWindow::AppendLine(QString sText) {
  // Every double quote is dropped, so a line such as Find "abc" appears as Find abc.
  sText.remove(QLatin1Char('"'));
  m_pTextEditor->appendPlainText(sText);
  emit ContentChanged();
}

void CFindResultsWindow::AddResult(const QString& sFilePath, QPoint Pos, int MatchLen, const QString& sRowText,
                                   int DocLine) {
  FIND_RESULT Result;
  Result.sFilePath = sFilePath;
  Result.sRowText = sRowText;
  Result.Pos = Pos;
  Result.MatchLen = MatchLen;
  // A negative DocLine means the row serves as the line number: rows count from 0 and displayed
  // lines from 1, so row 11 is shown as 12. The record stays invisible until FlushResults.
  Result.DocLine = DocLine >= 0 ? DocLine : Pos.y() + 1;
  FindResultList().append(Result);
}

void CFindResultsWindow::FlushResults() {
  // Writes the whole list, not just new records, so call it once per Clear; a second call would
  // repeat the earlier lines and break the line mapping.
  const QList<FIND_RESULT>& aResults = FindResultList();
  QString sText;
  for (const FIND_RESULT& Result : aResults) {
    if (!sText.isEmpty()) sText += QLatin1Char('\n');
    sText += QLatin1String("  ");
    sText += m_ShowFilePaths ? Result.sFilePath : FileNameOf(Result.sFilePath);
    sText += QLatin1Char('(') + QString::number(Result.DocLine) + QLatin1String("): ");
    sText += Result.sRowText;
  }
  // Taken before appending: with only the heading present the count is 1, which is the number of
  // the first result's line, as blocks count from 0.
  const int FirstLine = m_pTextEditor->blockCount();
  if (!aResults.isEmpty()) {
    m_pTextEditor->appendPlainText(sText);
  }
  // Without results this line does not exist, and the cursor stays where it is.
  MoveCursorToLine(FirstLine);
  emit ContentChanged();
}

// ---------------------------------------------------------------------------------------
// Walking the results

int CFindResultsWindow::GetCursorLine() const { return m_pTextEditor->textCursor().blockNumber(); }

int CFindResultsWindow::GetLineCount() const {
  // An empty document still has one block, so the block count alone would report 1.
  return m_pTextEditor->document()->isEmpty() ? 0 : m_pTextEditor->blockCount();
}

void CFindResultsWindow::MoveCursorToLine(int Line) {
  const QTextBlock Block = m_pTextEditor->document()->findBlockByNumber(Line);
  if (!Block.isValid()) return;
  QTextCursor Cursor(Block);
  m_pTextEditor->setTextCursor(Cursor);
  m_pTextEditor->ensureCursorVisible();
}

void CFindResultsWindow::ShowResult() {
  const int n = GetCursorLine() - 1;
  const QList<FIND_RESULT>& aResults = FindResultList();
  if (n >= 0 && n < aResults.size()) {
    const FIND_RESULT& Result = aResults.at(n);
    emit MatchSelected(Result.sFilePath, Result.Pos, Result.MatchLen);
  }
}

void CFindResultsWindow::ShowNextResult() {
  if (FindResultList().isEmpty()) return;
  const int Line = GetCursorLine();
  MoveCursorToLine(Line >= GetLineCount() - 2 ? 1 : Line + 1);
  ShowResult();
}

void CFindResultsWindow::ShowPrevResult() {
  if (FindResultList().isEmpty()) return;
  const int Line = GetCursorLine();
  MoveCursorToLine(Line <= 1 ? GetLineCount() - 2 : Line - 1);
  ShowResult();
}

void CFindResultsWindow::OnCursorPositionChanged() { UpdateHighlight(); }

void CFindResultsWindow::UpdateHighlight() {
  const int n = GetCursorLine() - 1;
  QList<QTextEdit::ExtraSelection> aSelections;
  if (n < 0 || n >= FindResultList().size()) {
    m_CurrentResult = -1;
  } else {
    m_CurrentResult = n;
    QTextEdit::ExtraSelection Selection;
    Selection.cursor = m_pTextEditor->textCursor();
    // A full-width selection colours the whole line only when its cursor selects nothing. This is
    // a copy, so the user's own selection stays.
    Selection.cursor.clearSelection();
    Selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    Selection.format.setBackground(GUI_GetSelectionColor(m_HasFocus));
    Selection.format.setForeground(GUI_GetSelectionTextColor(m_HasFocus));
    aSelections << Selection;
  }
  m_pTextEditor->setExtraSelections(aSelections);
  UpdateActionStates();
}

void CFindResultsWindow::UpdateActionStates() {
  // Only Show depends on the current line. The next and previous steps also work from the heading
  // and return at once on an empty list.
  if (m_pActionShow != nullptr) m_pActionShow->setEnabled(m_CurrentResult >= 0);
}

void CFindResultsWindow::OnActionShowTriggered() { ShowResult(); }

void CFindResultsWindow::OnActionShowNextTriggered() {
  PerformOrRun(ID_SHOW_NEXT_RESULT, this, &CFindResultsWindow::ShowNextResult);
}

void CFindResultsWindow::OnActionShowPrevTriggered() {
  PerformOrRun(ID_SHOW_PREV_RESULT, this, &CFindResultsWindow::ShowPrevResult);
}

// ---------------------------------------------------------------------------------------
// Input

bool CFindResultsWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched == m_pTextEditor || (m_pTextEditor != nullptr && pWatched == m_pTextEditor->viewport())) {
    switch (pEvent->type()) {
      case QEvent::KeyPress: {
        const int Key = static_cast<QKeyEvent*>(pEvent)->key();
        // Covers the keypad's Enter too, which the Return shortcut does not match. The event is
        // not consumed here and goes on to the base filter.
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) OnEnterKeyPressed();
        break;
      }
      case QEvent::MouseButtonDblClick: {
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        OnWindowDoubleClicked(pMouse->position().toPoint(), pMouse->button());
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        const bool HasFocus = pEvent->type() == QEvent::FocusIn;
        // Passes on real changes only, as both watched objects can report the same focus state.
        if (HasFocus != m_HasFocus) OnFocusChanged(HasFocus);
        break;
      }
      default:
        break;
    }
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

void CFindResultsWindow::OnEnterKeyPressed() { ShowResult(); }

// The arguments are not needed: the first press of the double click has already put the text
// cursor on the clicked line.
void CFindResultsWindow::OnWindowDoubleClicked(QPoint, int) { ShowResult(); }

bool CFindResultsWindow::OnWindowClicked(QPoint Pos, int Button) {
  if (Button != Qt::RightButton) return false;
  // Moving the cursor makes the menu act on the clicked line. An existing selection is kept
  // instead, so that Copy still has its text.
  if (!m_pTextEditor->textCursor().hasSelection()) {
    const QPoint ViewPos = m_pTextEditor->viewport()->mapFrom(this, Pos);
    m_pTextEditor->setTextCursor(m_pTextEditor->cursorForPosition(ViewPos));
  }
  OnContextMenuRequested(Pos);
  return true;
}

void CFindResultsWindow::OnFocusChanged(bool HasFocus) {
  // Stored before UpdateHighlight, which picks the highlight colours from it.
  m_HasFocus = HasFocus;
  if (!HasFocus) m_pTextEditor->setExtraSelections({});
  UpdateHighlight();
  CWindow::OnFocusChanged(HasFocus);
}

void CFindResultsWindow::OnContextMenuRequested(QPoint WindowPos) {
  CPopupMenu Menu(this);
  Menu.addAction(m_pActionShow);
  Menu.addAction(m_pActionShowNext);
  Menu.addAction(m_pActionShowPrev);
  // The caller owns the standard menu, and the menu owns its actions. It must live until the popup
  // is done, because addAction below only borrows them.
  std::unique_ptr<QMenu> pStandard(m_pTextEditor->createStandardContextMenu());
  for (QAction* pAction : pStandard->actions()) Menu.addAction(pAction);
  const QList<QAction*> aEntries = Menu.actions();
  // Entries 0 to 2 are the show actions and 3 is the first standard one, so inserting before entry
  // 4 puts Clear right behind it.
  if (aEntries.size() >= 5) {
    Menu.insertAction(aEntries.at(4), GetActionClear());
  } else {
    Menu.addAction(GetActionClear());
  }
  MENU_Exec(&Menu, mapToGlobal(WindowPos));
}

QPoint CFindResultsWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent != nullptr && pEvent->reason() == QContextMenuEvent::Keyboard) {
    // A menu opened by keyboard appears at the text cursor, as the mouse may be anywhere. The
    // editor's offset turns the point into window coordinates.
    return m_pTextEditor->cursorRect().bottomRight() + m_pTextEditor->pos();
  }
  return mapFromGlobal(QCursor::pos());
}

void CFindResultsWindow::CancelOperation() {
  QTextCursor Cursor = m_pTextEditor->textCursor();
  // Moving without keeping the anchor drops the selection, while the cursor stays on its line and
  // the current result does not change. IsEscapeKeyOpActive is true just while there is a
  // selection to drop.
  Cursor.movePosition(QTextCursor::StartOfBlock);
  m_pTextEditor->setTextCursor(Cursor);
}

bool CFindResultsWindow::IsEscapeKeyOpActive() { return m_pTextEditor->textCursor().hasSelection(); }

bool CFindResultsWindow::IsEmpty() { return m_pTextEditor == nullptr || m_pTextEditor->document()->isEmpty(); }

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("no find results"); }

void CFindResultsWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_CONSOLE) m_pTextEditor->setFont(Font);
  CWindow::SetFont(FontID, Font);
}

bool CFindResultsWindow::OnPaint(QWidget*) { return false; }

#include "moc_FindResultsWindow.cpp"
