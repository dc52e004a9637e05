// The hex editor's in-place item editor.
#include "views/memory/EditOverlay.h"

#include <QKeyEvent>

// Lets one item be typed over in place and turns each way of leaving it into a single Closed
// signal. Key, cursor and text handlers record the outcome in the commit and complete flags and
// the next text, then hide the widget. Hiding runs OnEditingFinished synchronously, so these
// fields must be set before hide(). The owner calls Prepare before showing the editor for an item
// and reads the outcome once Closed arrives.
CEditOverlay::CEditOverlay(QWidget* pParent) : QLineEdit(pParent) {
  setStyleSheet(QStringLiteral("QLineEdit {border: 1px solid dark gray; border-radius: 0px;}"));
  connect(this, &QLineEdit::editingFinished, this, &CEditOverlay::OnEditingFinished);
  connect(this, &QLineEdit::cursorPositionChanged, this, &CEditOverlay::OnCursorPosChanged);
  connect(this, &QLineEdit::textEdited, this, &CEditOverlay::OnTextChanged);
  installEventFilter(this);
  hide();
}

void CEditOverlay::Prepare() {
  m_IsCommitted = false;
  m_IsComplete = false;
  m_sNextText.clear();
  m_sCompleteText.clear();
  m_ItemAddr = 0;
}

void CEditOverlay::Cancel() {
  if (!isVisible()) {
    return;
  }
  m_IsCommitted = false;
  m_sNextText.clear();
  m_ItemAddr = 0;
  hide();
}

// Only Escape is swallowed; other keys still reach the line edit after OnKeyPressed has seen them.
bool CEditOverlay::eventFilter(QObject* pSource, QEvent* pEvent) {
  if (pSource == this && pEvent->type() == QEvent::KeyPress) {
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    OnKeyPressed(pKey);
    return pKey->key() == Qt::Key_Escape;
  }
  return QLineEdit::eventFilter(pSource, pEvent);
}

void CEditOverlay::OnKeyPressed(QKeyEvent* pEvent) {
  if (m_IsClosed) {
    return;
  }
  switch (pEvent->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
      m_IsCommitted = false;
      m_sNextText.clear();
      hide();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_IsCommitted = true;
      m_sNextText.clear();
      hide();
      break;
    default:
      break;
  }
}

void CEditOverlay::OnCursorPosChanged(int OldPos, int NewPos) {
  if (m_IsClosed) {
    return;
  }
  const int M = maxLength();
  // With a maximum length of 8, the step from 7 to 8 completes the item. The cursor returns to 7,
  // so one more digit reaches 8 again and OnTextChanged can tell it from the last digit.
  if (OldPos == M - 1 && NewPos == M) {
    m_sCompleteText = text();
    m_IsComplete = true;
    setCursorPosition(M - 1);
  } else if (NewPos > OldPos) {
    m_IsComplete = false;
  }
}

void CEditOverlay::OnTextChanged(QString Text) {
  if (m_IsClosed) {
    return;
  }
  if (cursorPosition() == maxLength() && m_IsComplete) {
    if (!m_sCompleteText.isEmpty()) {
      setText(m_sCompleteText);
    }
    m_IsCommitted = false;
    m_sNextText = Text;
    hide();
  }
}

void CEditOverlay::OnEditingFinished() {
  if (m_IsClosed) {
    return;
  }
  // Set before hide(), whose hideEvent calls back into this method; the nested call then returns
  // at once and Closed is emitted once.
  m_IsClosed = true;
  hide();
  emit Closed();
}

void CEditOverlay::showEvent(QShowEvent* pEvent) {
  m_IsClosed = false;
  QLineEdit::showEvent(pEvent);
}

// Hiding takes the focus away; a line edit whose mask is not yet filled does
// not report the end of editing then, so hiding closes the edit itself.
void CEditOverlay::hideEvent(QHideEvent* pEvent) {
  QLineEdit::hideEvent(pEvent);
  OnEditingFinished();
}

#include "moc_EditOverlay.cpp"
