/*
 * Shows modal message boxes and remembers answers that the user does not want to be asked for
 * again. The question functions build a box with MSGBOX_Fill and run Exec, which looks for a
 * stored answer under the hash of the message text and opens the dialog only when none is in
 * force. A click sets the clicked button and a result code: 1 for yes or OK, 0 for no, 2 for the
 * rest. The text must be set before Exec or StoreTimeout, being the storage key, and the hours
 * before StoreTimeout, as they decide how long the entry counts.
 */
#include "gui/MessageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <memory>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

const QStringList kTimeoutGroups = {"AppData", "MessageTimeouts"};
// Set above the low 32 bits, which hold an expiry or a permanent mark, when the remembered answer
// is not yes. An entry without it counts as yes.
constexpr U64 kDeclinedBit = 1ull << 32;
constexpr int kYesNo = QDialogButtonBox::Yes | QDialogButtonBox::No;
constexpr int kYesNoCancel = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel;
constexpr int kYesNoThird = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::RestoreDefaults;
constexpr U64 kForeverHours = MSGBOX_FOREVER_2;

MSGBOX_CLEAR_POSTFIX_FUNC& ClearPostfixFunc() {
  static MSGBOX_CLEAR_POSTFIX_FUNC p = nullptr;
  return p;
}

bool IsPermanent(U64 Low) { return Low == MSGBOX_FOREVER || Low == MSGBOX_FOREVER_2; }

QString AppTitle() { return APP_GetTitle(false, true); }

}  // namespace

CMessageBox::CMessageBox(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  m_ResultCode = 0;
  setObjectName("MessageBox");
  setWindowModality(Qt::ApplicationModal);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle("Message");

  auto* Main = new QVBoxLayout(this);
  auto* Row = new QHBoxLayout();
  Row->setSpacing(12);
  Row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  auto* Inner = new QHBoxLayout();
  Inner->setSpacing(9);
  m_pLabelIcon = new QLabel(this);
  m_pLabelIcon->setObjectName("labelIcon");
  Inner->addWidget(m_pLabelIcon);
  m_pLabelMessage = new QLabel("Clear all Breakpoints?", this);
  m_pLabelMessage->setObjectName("labelMessage");
  m_pLabelMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_pLabelMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Inner->addWidget(m_pLabelMessage);
  Row->addLayout(Inner);
  Row->addSpacerItem(new QSpacerItem(500, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  Main->addLayout(Row);

  auto* pEmpty = new QFrame(this);
  pEmpty->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  Main->addWidget(pEmpty);

  auto* pLineTop = new QFrame(this);
  pLineTop->setObjectName("lineTop");
  pLineTop->setFrameShape(QFrame::HLine);
  pLineTop->setFrameShadow(QFrame::Sunken);
  Main->addWidget(pLineTop);

  auto* pButtonFrame = new QFrame(this);
  auto* Grid = new QGridLayout(pButtonFrame);
  Grid->setHorizontalSpacing(3);
  Grid->setVerticalSpacing(9);
  Grid->setContentsMargins(0, 3, 0, 3);
  m_pButtonBox = new QDialogButtonBox(pButtonFrame);
  m_pButtonBox->setObjectName("buttonBox");
  Grid->addWidget(m_pButtonBox, 1, 0);
  m_pLineBottom = new QFrame(pButtonFrame);
  m_pLineBottom->setObjectName("lineBottom");
  m_pLineBottom->setFrameShape(QFrame::HLine);
  m_pLineBottom->setFrameShadow(QFrame::Sunken);
  Grid->addWidget(m_pLineBottom, 2, 0);
  m_pCheckBox = new QCheckBox("Do not show again", pButtonFrame);
  m_pCheckBox->setObjectName("checkBoxDoNotShowAgain");
  m_pCheckBox->setFocusPolicy(Qt::TabFocus);
  m_pCheckBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  Grid->addWidget(m_pCheckBox, 3, 0);
  Main->addWidget(pButtonFrame);
  setTabOrder(m_pButtonBox, m_pCheckBox);

  ACTION_LinkWidgetActions(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
  // A fresh box has an OK button and no check box. Both calls come before the resize, because its
  // height is taken from the minimum size hint.
  SetButtons(QDialogButtonBox::Ok);
  SetDoNotShowAgainHours(0);
  resize(200, minimumSizeHint().height());
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, &CMessageBox::OnButtonClicked);
}

void CMessageBox::SetTitle(const QString& sTitle) {
  setWindowTitle("   " + QString(sTitle).trimmed().remove('&'));
}

void CMessageBox::SetIcon(const QString& sFileName) {
  const QPixmap& Pix = GUI_GetPixmap(sFileName, true);
  m_pLabelIcon->setPixmap(Pix);
  m_pLabelIcon->setVisible(!Pix.isNull());
}

void CMessageBox::SetText(const QString& sText) {
  // The format is set explicitly in both cases. A newline counts as a blank in rich text, so a
  // message with tags needs a break tag to start a new line, as in MSGBOX_AskReloadProgram.
  if (Qt::mightBeRichText(sText)) {
    m_pLabelMessage->setTextFormat(Qt::RichText);
    m_pLabelMessage->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_pLabelMessage->setOpenExternalLinks(true);
  } else {
    m_pLabelMessage->setTextFormat(Qt::PlainText);
  }
  m_pLabelMessage->setText(sText);
}

void CMessageBox::SetButtons(int StandardButtons) {
  // This makes new button objects, so widths, shortcuts and the default are set afterwards, and
  // callers may relabel buttons only after this call.
  m_pButtonBox->setStandardButtons(QDialogButtonBox::StandardButtons(StandardButtons));
  const QList<QAbstractButton*> Buttons = m_pButtonBox->buttons();
  int Width = 25;
  for (QAbstractButton* b : Buttons) Width = qMax(Width, b->sizeHint().width());
  for (QAbstractButton* b : Buttons) b->setMinimumWidth(Width);
  m_pButtonBox->setCenterButtons(Buttons.size() <= 2);
  if (QPushButton* b = m_pButtonBox->button(QDialogButtonBox::Yes)) b->setShortcut(QKeySequence(Qt::Key_Y));
  if (QPushButton* b = m_pButtonBox->button(QDialogButtonBox::No)) b->setShortcut(QKeySequence(Qt::Key_N));
  // Enter goes to OK, or to Yes where there is no OK; with neither, no default is chosen here.
  QPushButton* pDefault = m_pButtonBox->button(QDialogButtonBox::Ok);
  if (!pDefault) pDefault = m_pButtonBox->button(QDialogButtonBox::Yes);
  if (pDefault) {
    pDefault->setDefault(true);
    pDefault->setFocus();
  }
}

void CMessageBox::SetDoNotShowAgainHours(U64 Hours) {
  m_Hours = Hours;
  // Without hours there is nothing to remember, and the preference can hide the check box even for
  // messages that have them. The hours are kept either way.
  const bool IsShown = Hours != 0 && SYSVAR_GetValue(&SysVarTable[PREF_DIALOG_SHOW_DNSA]) != 0;
  m_pCheckBox->setVisible(IsShown);
  m_pLineBottom->setVisible(IsShown);
  if (IsPermanent(Hours)) {
    m_pCheckBox->setText("Do not show again");
  } else if (Hours == 24) {
    m_pCheckBox->setText("Do not show again today");
  } else {
    m_pCheckBox->setText(QString("Do not show again for %1 hours").arg(Hours));
  }
}

U64 CMessageBox::GetStoredTimeout() {
  // The key is the hash of the message text alone. Messages with the same text share one entry
  // whatever their title or buttons, and a reworded message starts without one.
  const QString sKey = QString::number(UTIL_HashString(m_pLabelMessage->text()));
  bool ok = false;
  const U64 v = GetSettingValue(kTimeoutGroups, sKey, 0).toULongLong(&ok);
  // A missing entry and one that is not a number both give 0, which Exec takes as nothing stored.
  return ok ? v : 0;
}

void CMessageBox::StoreTimeout(int Answer) {
  const QString sText = m_pLabelMessage->text();
  // Nothing is stored at zero hours, so a caller that wants the answer kept sets the hours first.
  if (sText.isEmpty() || m_Hours == 0) return;
  U64 Value = 0;
  if (IsPermanent(m_Hours)) {
    Value = m_Hours;
  } else {
    // A timed entry holds its expiry in seconds since the epoch.
    const I64 NowMs = QDateTime::currentMSecsSinceEpoch();
    // 24 hours add 86,400,000 ms: from 1,700,000,000,000 ms the expiry becomes 1,700,086,400
    // seconds. The mask keeps it within 32 bits, clear of the declined bit.
    Value = static_cast<U64>((NowMs + static_cast<I64>(m_Hours) * 3600000) / 1000) & 0xFFFFFFFFull;
    // An expiry that happens to equal a permanent mark is moved to another value, or Exec would
    // take the entry as permanent.
    if (IsPermanent(Value)) Value = 0xFFFFFFFD;
  }
  // Only 1 is stored as yes. With the numbers above, a declined answer is stored as 5,995,053,696,
  // the expiry plus 2 to the power of 32.
  if (Answer != 1) Value |= kDeclinedBit;
  SetSettingValue(kTimeoutGroups, QString::number(UTIL_HashString(sText)), QVariant::fromValue<qulonglong>(Value));
}

void CMessageBox::PurgeTimeouts() {
  for (const QString& sKey : GetSettingChildKeys(kTimeoutGroups)) RemoveSettings(JoinSettingKey(kTimeoutGroups, sKey));
}

// Returns the clicked standard button, or the one a stored answer stands for, without showing the
// dialog. The entry is consulted whatever the box's own hours are; this lets a box with zero hours
// be skipped after its third button has stored a permanent yes.
int CMessageBox::Exec() {
  const U64 Stored = GetStoredTimeout();
  const U64 Low = Stored & 0xFFFFFFFFull;
  bool InForce = IsPermanent(Low);
  // An entry counts while its expiry is later than now, compared in milliseconds. Expired entries
  // are not removed here; they stay in the settings until overwritten or purged.
  if (!InForce && Low != 0) InForce = static_cast<I64>(Low) * 1000 > QDateTime::currentMSecsSinceEpoch();
  if (InForce) {
    // The remembered answer goes into the same members that a click sets, so callers need not tell
    // the two cases apart. An OK box comes back as Yes here, with the same code 1.
    const bool IsYes = (Stored & kDeclinedBit) == 0;
    m_ClickedButton = IsYes ? QDialogButtonBox::Yes : QDialogButtonBox::No;
    m_ResultCode = IsYes ? 1 : 0;
    setResult(m_ResultCode);
    return m_ClickedButton;
  }
  exec();
  return m_ClickedButton;
}

void CMessageBox::OnButtonClicked(QAbstractButton* pButton) {
  m_ClickedButton = m_pButtonBox->standardButton(pButton);
  // The role chooses the code: OK and Yes give 1, No gives 0, while Cancel (reject role) and
  // RestoreDefaults (reset role) fall through to 2, which is not stored even with the check box
  // ticked.
  switch (m_pButtonBox->buttonRole(pButton)) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
    case QDialogButtonBox::ApplyRole: m_ResultCode = 1; break;
    case QDialogButtonBox::NoRole: m_ResultCode = 0; break;
    default: m_ResultCode = 2; break;
  }
  if (m_ResultCode != 2 && m_pCheckBox->isChecked()) StoreTimeout(m_ResultCode);
  close();
}

void CMessageBox::reject() {
  // Closing after a click can lead here as well; the button is then set and the click's code must
  // be kept. Only a dismissal without a click gets 2.
  if (m_ClickedButton == QDialogButtonBox::NoButton) {
    m_ResultCode = 2;
  }
  CDialog::reject();
}

//
// Module functions
//

void MSGBOX_SetClearPostfixFunc(MSGBOX_CLEAR_POSTFIX_FUNC pFunc) { ClearPostfixFunc() = pFunc; }

// The caller has to delete the returned box, or it lives as long as its parent, the main window;
// the functions below hold it in a unique_ptr.
CMessageBox* MSGBOX_Fill(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon, int Buttons) {
  auto* pBox = new CMessageBox(GUI_GetMainWindow());
  pBox->SetTitle(sTitle);
  pBox->SetText(sText);
  pBox->SetIcon(sIcon);
  pBox->SetButtons(Buttons);
  pBox->SetDoNotShowAgainHours(Hours);
  return pBox;
}

int MSGBOX_Ask(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon, int Buttons,
               bool* pIsPermanentYes) {
  std::unique_ptr<CMessageBox> pBox(MSGBOX_Fill(sTitle, sText, Hours, sIcon, Buttons));
  pBox->Exec();
  const int Result = pBox->GetResult();
  // Read after Exec, so an answer stored by this very click counts. The value is compared whole,
  // unlike in Exec, so the declined bit of a stored no takes part in the comparison.
  if (pIsPermanentYes) *pIsPermanentYes = IsPermanent(pBox->GetStoredTimeout());
  return Result;
}

int MSGBOX_AskWithDoNotShowAgain(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon,
                                 int Buttons, const QString& sYesText, const QString& sNoText) {
  std::unique_ptr<CMessageBox> pBox(MSGBOX_Fill(sTitle, sText, Hours, sIcon, Buttons));
  QDialogButtonBox* pButtons = pBox->GetButtonBox();
  // A new text also replaces the button's shortcut with the mnemonic in that text, so a Yes
  // relabelled " Source File " no longer answers to the Y key.
  if (QPushButton* b = pButtons->button(QDialogButtonBox::Yes); b && !sYesText.isEmpty()) b->setText(sYesText);
  if (QPushButton* b = pButtons->button(QDialogButtonBox::No); b && !sNoText.isEmpty()) b->setText(sNoText);
  if (QPushButton* b = pButtons->button(QDialogButtonBox::RestoreDefaults)) {
    b->setText("    Yes and do not show again    ");
  }
  pButtons->setCenterButtons(true);
  switch (pBox->Exec()) {
    case QDialogButtonBox::Yes: return 1;
    case QDialogButtonBox::No: return 0;
    // This button has the reset role, so OnButtonClicked has stored nothing. The hours are set
    // first, because StoreTimeout returns early at zero; the next call with the same text then
    // gives 1 without a dialog.
    case QDialogButtonBox::RestoreDefaults:
      pBox->SetDoNotShowAgainHours(MSGBOX_FOREVER_2);
      pBox->StoreTimeout(1);
      return 1;
    default: return 2;
  }
}

int MSGBOX_ConfirmClearAll(const QString& sActionText, const QString& sPostfix) {
  QString sText;
  if (!sPostfix.isEmpty()) {
    // "Clear &All" with "Breakpoints" becomes "Clear all Breakpoints? ". As the text is the
    // storage key, each postfix has a remembered answer of its own.
    sText = QString(sActionText + " " + sPostfix).replace("All", "all").remove('&') + "? ";
  } else {
    sText = sActionText + "?";
  }
  return MSGBOX_Ask(sActionText, sText, MSGBOX_FOREVER_2, "broom.png", kYesNo);
}

int MSGBOX_ConfirmClear(QAction* pAction) {
  if (!pAction) return MSGBOX_ConfirmClearAll("Clear", QString());
  // Without a function set the postfix is empty, and the question is the action's text with a
  // question mark.
  const QString sPostfix = ClearPostfixFunc() ? ClearPostfixFunc()(pAction) : QString();
  return MSGBOX_ConfirmClearAll(pAction->text(), sPostfix);
}

int MSGBOX_AskResetCodeProfile() {
  return MSGBOX_Ask("Reset Code Profile", "Reset Execution Counters and Profiling Data?", kForeverHours,
                    "question-48.png", kYesNo);
}

int MSGBOX_AskChangeSamplingFrequency() {
  return MSGBOX_Ask("Change Sampling Frequency", "Sampling data will be cleared. Continue?", kForeverHours,
                    "question-48.png", kYesNo);
}

int MSGBOX_AskClearDataGraph() {
  return MSGBOX_Ask("Data Graph", "Clear sampling data?", kForeverHours, "question-48.png", kYesNo);
}

int MSGBOX_AskClearPowerGraph() {
  return MSGBOX_Ask("Power Graph", "Clear sampling data?", kForeverHours, "question-48.png", kYesNo);
}

int MSGBOX_WarnInstCacheUninitialized() {
  // OK has the accept role, so ticking the check box stores a yes, and later calls return without
  // showing the warning.
  return MSGBOX_Ask("Instruction Cache not Initialized",
                    "The Trilo firmware reports that its instruction cache is not initialized.\n"
                    "This is probably due to the fact that no program file was specified.\n\n"
                    "An uninitialized cache will lead to inaccuarate instruction trace data.\n\n"
                    "Please use command \"Debug.ReadIntoInstCache\" to initialize the cache manually.",
                    kForeverHours, "warning-48.png", QDialogButtonBox::Ok);
}

int MSGBOX_InfoNotEditableWhileDebugging(const QString& sSettingName) {
  return MSGBOX_Ask(sSettingName, "This setting cannot be edited while debugging", 0, "info-48.png",
                    QDialogButtonBox::Ok);
}

int MSGBOX_AskReloadProgram() {
  return MSGBOX_Ask("Reload Program File",
                    "The program file has been modified by another application.<br>Do you want to reload it?",
                    kForeverHours, "question-48.png", kYesNo);
}

int MSGBOX_AskCloseSession() {
  return MSGBOX_Ask("Stop Debugging", "Close this Session?", 0, "control-power-red.png", kYesNo);
}

int MSGBOX_InfoSourceChanged() {
  return MSGBOX_Ask(AppTitle(),
                    "This source file has changed. It no longer matches the version of\n"
                    " the file used to build the application beeing debugged.",
                    0, "info-48.png", QDialogButtonBox::Ok);
}

int MSGBOX_AskDownloadProgram() {
  return MSGBOX_Ask(AppTitle(), "Program file opened. Download to target?", 0, "question-48.png", kYesNo);
}

int MSGBOX_AskStartWithModifiedSources() {
  // Zero hours hide the check box; the third button takes its place and stores a permanent yes. A
  // no cannot be remembered this way.
  return MSGBOX_AskWithDoNotShowAgain(AppTitle(),
                                      "Source files have been modified and might not match the files used to build "
                                      "the application.\nStart debugging?",
                                      0, "question-48.png", kYesNoThird);
}

int MSGBOX_AskEditDocument() {
  return MSGBOX_AskWithDoNotShowAgain(
      AppTitle(),
      "You are about to edit this document. Note that edited documents might not match\n"
      "the debug information until the application is recompiled and programmed.\nContinue editing?",
      0, "document-pencil-32.png", kYesNoThird);
}

int MSGBOX_AskAbortOnConnectionLost() {
  return MSGBOX_Ask("Target Connection Lost", "Failed to read target status. Abort Debug Session?", 0,
                    "control-power-red.png", kYesNo);
}

int MSGBOX_AskSaveProject() {
  // Cancel, like closing the box, gives code 2, which keeps it apart from No with code 0.
  return MSGBOX_Ask("Save Project Changes?", "The current project was modified. Save changes?", 0,
                    "document-pencil-32.png", kYesNoCancel);
}

int MSGBOX_AskSaveDocument(const QString& sFileName) {
  return MSGBOX_Ask("Save Document Changes?", QString("<filename> is modified. Save changes?").replace("<filename>", sFileName),
                    0, "document-pencil-32.png", kYesNoCancel);
}

int MSGBOX_AskSaveDocuments(const QStringList& Names) {
  return MSGBOX_Ask("Save Document Changes?",
                    "The following documents are modified:\n\n" + Names.join('\n') +
                        "\n\nSave all changes before closing?",
                    0, "document-pencil-32.png", kYesNoCancel);
}

int MSGBOX_AskOverwrite(const QString& sFileName) {
  return MSGBOX_Ask("Confirm Overwrite",
                    QString("<filename> already exists.\nDo you want to replace it?").replace("<filename>", sFileName),
                    0, "warning-48.png", kYesNo);
}

int MSGBOX_WarnProjectNotSaved(const QString& sReason) {
  return MSGBOX_Ask("Project Warning", QString("Project settings could not be saved: <reason>").replace("<reason>", sReason),
                    0, "document--exclamation.png", QDialogButtonBox::Ok);
}

int MSGBOX_AskOpenFileAs(const QString& sPath) {
  // Yes stands for a source file (1) and No for a binary file (0); Cancel or closing the box gives
  // 2.
  return MSGBOX_AskWithDoNotShowAgain(
      "File type unknown",
      QString("Open \"%1\" as source or executable/binary file?").arg(FILE_GetFileName(sPath)),
      0, "question-48.png", kYesNoCancel, " Source File ", " Binary File ");
}

#include "moc_MessageBox.cpp"
