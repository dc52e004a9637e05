#include "gui/InputDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

// Negative, so it cannot be mistaken for an accepted number, which lies between 0 and 4294967295.
constexpr I64 NOT_ACCEPTED_NUMBER = static_cast<I64>(0x8000000000000001ull);

bool ParseUnsigned32(const QString& sText, U32* pValue) {
  bool Ok = false;
  // Base 0 lets the prefix choose the base: "31" and "0x1F" both give 31, while "010" is octal and
  // gives 8. Negative, too large or empty text sets Ok to false and v to 0.
  const uint v = sText.trimmed().toUInt(&Ok, 0);
  *pValue = v;
  return Ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------

CInput* CInput::GetInstance() {
  static CInput* s_pInstance = nullptr;
  if (!s_pInstance) {
    // Created and installed at the first call, so the QApplication must exist by then, and input
    // before that call is not recorded.
    s_pInstance = new CInput;
    qApp->installEventFilter(s_pInstance);
  }
  return s_pInstance;
}

bool CInput::eventFilter(QObject*, QEvent* pEvent) {
  switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: LastInputKind = INPUT_MOUSE_BUTTON; break;
    case QEvent::KeyPress:
      AutoRepeat = static_cast<QKeyEvent*>(pEvent)->isAutoRepeat();
      LastInputKind = INPUT_KEY;
      break;
    case QEvent::KeyRelease:
      AutoRepeat = false;
      LastInputKind = INPUT_KEY;
      break;
    case QEvent::Wheel: LastInputKind = INPUT_WHEEL; break;
    default: break;
  }
  // False lets each event go on to its receiver; the filter only observes.
  return false;
}

// Decides in two steps: first the key is compared with the platform's bindings for a list of
// editing commands, then it is tried out on a hidden editor to see whether the text changes. The
// second step catches plain typing, which has no binding.
bool CInput::IsEditKey(QKeyEvent* pEvent) {
  if (!pEvent) return false;
  const QString sKey = GUI_GetKeyText(pEvent->key(), pEvent->modifiers());
  static const QKeySequence::StandardKey aKeys[] = {
      QKeySequence::Redo, QKeySequence::Undo, QKeySequence::Cut, QKeySequence::Paste,
      QKeySequence::Delete, QKeySequence::AddTab, QKeySequence::Replace, QKeySequence::DeleteStartOfWord,
      QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::InsertParagraphSeparator,
      QKeySequence::InsertLineSeparator};
  for (QKeySequence::StandardKey k : aKeys) {
    for (const QKeySequence& s : QKeySequence::keyBindings(k)) {
      if (s.toString(QKeySequence::PortableText) == sKey) return true;
    }
  }
  const Qt::KeyboardModifiers m = pEvent->modifiers();
  const bool Ctrl = m & Qt::ControlModifier, Alt = m & Qt::AltModifier;
  // With just one of Ctrl and Alt held, the key counts as a command and not as typing. Both
  // together go on to the trial, because AltGr arrives as Ctrl+Alt on Windows and produces
  // characters.
  if (Ctrl != Alt) return false;
  // Kept until the process ends: a widget must not be destroyed by the exit handlers.
  static QPlainTextEdit* s_pEditor = new QPlainTextEdit;
  // Text and caret are reset for each trial, as the previous key may have changed them. The caret
  // goes behind the first character, so Backspace and Delete both find something to remove.
  s_pEditor->setPlainText("w1 w2 w3 \n w4 w5 \n w6");
  s_pEditor->document()->setModified(false);
  QTextCursor c = s_pEditor->textCursor();
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::Right);
  s_pEditor->setTextCursor(c);
  QKeyEvent Copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->text(), pEvent->isAutoRepeat());
  // sendEvent() delivers at once, so the modified flag can be read on the next line. The copy also
  // passes CInput's filter if that is installed; it carries the auto-repeat state along, so
  // AutoRepeat keeps its value. The caller's event is not handed to the editor, and its accepted
  // state stays as it was.
  QApplication::sendEvent(s_pEditor, &Copy);
  return s_pEditor->document()->isModified();
}

// ---------------------------------------------------------------------------------------

CInputDialog::CInputDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  setObjectName("InputDialog");
  setModal(true);
  setAutoFillBackground(true);
  setWindowTitle("Input");
  resize(252, 171);
  auto* pOuter = new QVBoxLayout(this);
  pOuter->setContentsMargins(7, 7, 7, 7);
  groupBox = new QGroupBox("GroupBox", this);
  groupBox->setObjectName("groupBox");
  auto* pGroupLayout = new QVBoxLayout(groupBox);
  label = new QLabel("TextLabel", groupBox);
  label->setObjectName("label");
  pGroupLayout->addWidget(label);
  auto* pRow = new QHBoxLayout;
  lineEdit = new QLineEdit(groupBox);
  lineEdit->setObjectName("lineEdit");
  comboBox = new QComboBox(groupBox);
  comboBox->setObjectName("comboBox");
  pRow->addWidget(lineEdit);
  pRow->addWidget(comboBox);
  pGroupLayout->addLayout(pRow);
  frameTextEdit = new QFrame(groupBox);
  frameTextEdit->setObjectName("frameTextEdit");
  auto* pFrameLayout = new QVBoxLayout(frameTextEdit);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  textEdit = new QPlainTextEdit(frameTextEdit);
  textEdit->setObjectName("textEdit");
  textEdit->setFrameShape(QFrame::NoFrame);
  textEdit->setMinimumHeight(20);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pFrameLayout->addWidget(textEdit);
  pGroupLayout->addWidget(frameTextEdit);
  pOuter->addWidget(groupBox);
  checkBox = new QCheckBox("CheckBox", this);
  checkBox->setObjectName("checkBox");
  pOuter->addWidget(checkBox);
  pOuter->addStretch();
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName("buttonBox");
  pOuter->addWidget(buttonBox);
  setTabOrder(lineEdit, comboBox);
  setTabOrder(comboBox, buttonBox);
  setTabOrder(buttonBox, checkBox);

  frameTextEdit->hide();
  checkBox->hide();
  label->hide();
  comboBox->hide();
  QPalette Pal = textEdit->palette();
  // The text box takes the window's colour as its base, so help text looks like part of the dialog
  // and not like an input field.
  for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    Pal.setColor(Group, QPalette::Base, palette().color(QPalette::Window));
  }
  textEdit->setPalette(Pal);
  textEdit->setPlainText(QString());
  textEdit->setTabStopDistance(2 * GUI_GetTextWidth(FONT_APP, "0"));
  // Tab moves on to the next widget instead of entering a tab character.
  textEdit->setTabChangesFocus(true);
  // Has to come before AdjustSize, which measures with the font set here; the position in turn
  // depends on the size.
  GUI_SetupTableView(this);
  AdjustSize();
  move(GetShowPosition());
  connect(textEdit, &QPlainTextEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
  connect(lineEdit, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);
}

// Strips what a menu text carries: "&Go To..." becomes "Go To".
void CInputDialog::SetTitle(QString sTitle) { setWindowTitle(sTitle.remove('&').remove("...")); }

void CInputDialog::AdjustSize() {
  lineEdit->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 8);
  comboBox->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 12);
  int Widest = 0;
  // All buttons get the width of the widest one.
  for (QAbstractButton* b : buttonBox->buttons()) Widest = std::max(Widest, b->sizeHint().width());
  for (QAbstractButton* b : buttonBox->buttons()) b->setMinimumWidth(Widest);
  resize(sizeHint());
}

// The help text is measured with its tabs expanded to the text box's tab stops, as the
// box lays it out: measured without, a help line with tabs is wider in the box than the
// dialog leaves room for, and wraps.
QSize CInputDialog::sizeHint() const {
  const QFontMetrics fm(textEdit->font());
  const QRect Area(0, 0, 1000, 1000);
  const int TabStop = qRound(textEdit->tabStopDistance());
  // The width must hold both the help text and the window title; "BUTTONS" is only measured, never
  // shown, and adds room beside the title.
  const QRect Union = fm.boundingRect(Area, Qt::TextExpandTabs, textEdit->toPlainText(), TabStop)
                          .united(fm.boundingRect(Area, 0, windowTitle() + "BUTTONS"));
  if (!Union.isValid() || Union.isNull()) return CDialog::sizeHint();
  // A text area of 200x30 with a line height of 16 gives 200 + 55 = 255 by 30 + 9 * 16 = 174.
  return QSize(Union.width() + 55, Union.height() + 9 * GUI_GetLineHeight(FONT_APP));
}

QPoint CInputDialog::GetShowPosition() { return GUI_GetDialogPosAtCursor(this); }

void CInputDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Title, help text or fonts may have changed since the constructor ran, so size and position are
  // worked out again.
  AdjustSize();
  move(GetShowPosition());
}

void CInputDialog::RunLine(int RunMode) {
  Mode = RunMode;
  comboBox->hide();
  lineEdit->show();
  AdjustSize();
  move(GetShowPosition());
  // A preset text is selected, so that typing replaces it.
  if (!lineEdit->text().isEmpty()) lineEdit->selectAll();
  exec();
}

QString CInputDialog::GetText() {
  RunLine(0);
  // A cancelled dialog and an accepted empty line both give an empty string; IsAccepted() tells
  // them apart.
  return IsAccepted() ? lineEdit->text() : QString();
}

QChar CInputDialog::GetChar() {
  // Also cuts a preset text down to one character. The limit is lifted after the dialog closes, as
  // the same line edit serves the other Get methods. Without an accepted character the result is a
  // null QChar.
  lineEdit->setMaxLength(1);
  RunLine(0);
  lineEdit->setMaxLength(0x7FFFFFFF);
  return (IsAccepted() && !lineEdit->text().isEmpty()) ? lineEdit->text().at(0) : QChar();
}

QString CInputDialog::GetMultiLineText() {
  Mode = 0;
  comboBox->hide();
  lineEdit->hide();
  frameTextEdit->show();
  // The box that otherwise shows the help text becomes the editor: its text is cleared and it gets
  // a white background, a frame and more height.
  textEdit->setStyleSheet("background: white");
  textEdit->setPlainText(QString());
  textEdit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  textEdit->setReadOnly(false);
  textEdit->setMinimumHeight(70);
  textEdit->setFocus();
  AdjustSize();
  move(GetShowPosition());
  exec();
  return IsAccepted() ? textEdit->toPlainText() : QString();
}

I64 CInputDialog::GetNumber() {
  RunLine(1);
  if (!IsAccepted()) return NOT_ACCEPTED_NUMBER;
  U32 v = 0;
  // Accepted text that is not a number yields 0, unlike a cancelled dialog, which yields
  // NOT_ACCEPTED_NUMBER.
  return ParseUnsigned32(lineEdit->text(), &v) ? static_cast<I64>(v) : 0;
}

QString CInputDialog::GetComboText() {
  Mode = 0;
  lineEdit->hide();
  comboBox->show();
  comboBox->setFocus();
  AdjustSize();
  move(GetShowPosition());
  exec();
  return IsAccepted() ? comboBox->currentText() : QString();
}

void CInputDialog::OnTextValueChanged() {
  // The text box is read only when it is visible and the line edit is not; before the dialog is
  // shown neither is visible, and the line edit is read.
  QString sText = lineEdit->isVisible() || !frameTextEdit->isVisible() ? lineEdit->text() : textEdit->toPlainText();
  QPushButton* pOk = GUI_FindButtonBox(this) ? GUI_FindButtonBox(this)->button(QDialogButtonBox::Ok) : nullptr;
  if (Mode == 1) {
    U32 v = 0;
    if (pOk) pOk->setEnabled(ParseUnsigned32(sText, &v));
  } else if (Mode == 2) {
    bool Ok = false;
    sText.trimmed().toDouble(&Ok);
    if (pOk) pOk->setEnabled(Ok);
  } else if (Mode == 0) {
    if (CharLimit > 0) {
      if (sText.size() > CharLimit) {
        sText.truncate(CharLimit);
        // Without the blocker, setPlainText() would emit textChanged and enter this slot again.
        QSignalBlocker Block(textEdit);
        textEdit->setPlainText(sText);
        QTextCursor c = textEdit->textCursor();
        c.movePosition(QTextCursor::EndOfBlock);
        textEdit->setTextCursor(c);
      }
      // Built after the cut: with a limit of 10, a pasted text of 12 characters shows "10/10
      // characters".
      label->setText(QString("%1/%2 characters").arg(sText.size()).arg(CharLimit));
    }
  } else if (pOk) {
    pOk->setEnabled(true);
  }
}

void CInputDialog::OnAcceptButtonClicked() {
  // Stored before close(), because closing ends exec() and the waiting Get method then asks
  // IsAccepted().
  m_ResultCode = 1;
  close();
}

void CInputDialog::OnRejectButtonClicked() {
  m_ResultCode = 0;
  close();
}

#include "moc_InputDialog.cpp"
