/*
 * Gives dialogs a common key handling and result code, adapts the combo and spin box, and builds a
 * dialog for a file path and one for warnings. The warnings dialog takes its messages through
 * AddWarning first and then blocks in Run, which returns the result code of the base class. The
 * file dialog keeps a confirmed path beside the text shown, and OK moves the shown text into the
 * confirmed path and the settings. The spin box overrides convert between numbers and grouped text
 * in both directions.
 */
#include "gui/Dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {
constexpr int kActionFileOpenProjectInEditor = 3;
}

//
// CDialog
//

CDialog::CDialog(QWidget* pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags) {}

void CDialog::RestoreUserSettings(const USER_FILE_LINES&) {}

QString CDialog::GetUserSettings(const USER_FILE_LINES&) { return QString(); }

// Escape sets the code to 2, which differs from QDialog's Accepted (1) and Rejected (0), so a
// caller can tell Escape from Cancel.
int CDialog::GetResult() { return m_ResultCode == -1 ? result() : m_ResultCode; }

void CDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // close() ends the dialog with the standard result; the code set after it takes precedence in
    // GetResult.
    close();
    m_ResultCode = 2;
    return;
  }
  // Return in a table or tree is its own (it opens the row's editor or menu): it does not
  // press the default button as well.
  const bool IsReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Climbs from the focus widget to the dialog, because a cell editor with the focus is a
  // descendant of the view, not the view itself.
  for (QWidget* w = focusWidget(); IsReturn && w != nullptr && w != this; w = w->parentWidget()) {
    if (qobject_cast<QAbstractItemView*>(w) != nullptr) {
      return;
    }
  }
  // Qt marks a key accepted again before it hands it from a child that ignored it (a line
  // edit ignores Return) to the dialog: the mark says nothing here, and Return and Enter go
  // to the default button.
  QDialog::keyPressEvent(e);
}

//
// CComboBox
//

bool CComboBox::IsPopupClosed = false;

CComboBox::CComboBox(QWidget* pParent) : QComboBox(pParent) {}

void CComboBox::showPopup() {
  m_IsPopupShown = true;
  QComboBox::showPopup();
}

void CComboBox::hidePopup() {
  QComboBox::hidePopup();
  // A hide before the first showPopup leaves the focus and the static flag untouched.
  if (m_IsPopupShown) {
    setFocus();
    IsPopupClosed = true;
  }
}

QStringList CComboBox::GetItemTexts(QComboBox* pBox) {
  QStringList Texts;
  if (!pBox) return Texts;
  for (int i = 0; i < pBox->count(); ++i) Texts << pBox->itemText(i);
  return Texts;
}

//
// CSpinBox
//

namespace {

// The text without the decimal block separator; Pos follows the characters it stood behind.
QString WithoutBlockSeparator(const QString& sText, int* pPos) {
  // With a comma as separator, 1,234 becomes 1234; a null separator leaves the text unchanged.
  const QChar Separator = TEXT_GetDecBlockSeparator();
  if (Separator.isNull()) return sText;
  QString Result;
  Result.reserve(sText.size());
  for (int i = 0; i < sText.size(); ++i) {
    if (sText.at(i) != Separator) {
      Result += sText.at(i);
    } else if (pPos && i < *pPos) {
      --*pPos;
    }
  }
  return Result;
}

}  // namespace

CSpinBox::CSpinBox(QWidget* pParent) : QSpinBox(pParent) {}

void CSpinBox::UpdateAllTexts() {
  // allWidgets includes hidden widgets and those of other windows, so no spin box keeps showing
  // the old separator.
  for (QWidget* pWidget : QApplication::allWidgets()) {
    if (auto* pSpinBox = qobject_cast<CSpinBox*>(pWidget)) {
      pSpinBox->setSuffix(pSpinBox->suffix());  // formats the value again
    }
  }
}

QString CSpinBox::textFromValue(int Value) const {
  const QChar Separator = TEXT_GetDecBlockSeparator();
  // An English locale writes 1234567 as 1,234,567. An apostrophe as separator turns that into
  // 1'234'567, and a null separator gives 1234567.
  QString sText = locale().toString(Value);
  return Separator.isNull() ? sText.remove(QLatin1Char(',')) : sText.replace(QLatin1Char(','), Separator);
}

int CSpinBox::valueFromText(const QString& sText) const {
  // The base class does not know the chosen separator, so it is stripped first; prefix and suffix
  // are left for the base class to remove.
  return QSpinBox::valueFromText(WithoutBlockSeparator(sText, nullptr));
}

QValidator::State CSpinBox::validate(QString& sText, int& Pos) const {
  // The base class checks copies, so neither the typed text nor the cursor is changed and the
  // separators stay visible while typing.
  int PlainPos = Pos;
  QString sPlain = WithoutBlockSeparator(sText, &PlainPos);
  return QSpinBox::validate(sPlain, PlainPos);
}

//
// CFileSelectionDialog
//

static const char* const kLastInputFilePath = "LastInputFilePath";

CFileSelectionDialog::CFileSelectionDialog(QWidget* pParent, Qt::WindowFlags Flags) : QDialog(pParent, Flags) {
  GUI_InitResources();
  setObjectName("FileSelectionDialog");
  setModal(true);
  setWindowIcon(QIcon(":/Resources/Icons/magnifier-medium-left.png"));
  auto* Layout = new QVBoxLayout(this);
  m_pLabel = new QLabel("A message here", this);
  m_pLabel->setObjectName("label");
  Layout->addWidget(m_pLabel);
  auto* pFrame = new QFrame(this);
  pFrame->setObjectName("frameFile");
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  auto* Row = new QHBoxLayout(pFrame);
  Row->setContentsMargins(2, 2, 2, 2);
  m_pEditFile = new QLineEdit(pFrame);
  m_pEditFile->setObjectName("editBoxFile");
  // The path comes from the file dialog or the settings, not from typing.
  m_pEditFile->setReadOnly(true);
  m_pEditFile->setFrame(false);
  m_pEditFile->setAlignment(Qt::AlignLeft);
  Row->addWidget(m_pEditFile);
  m_pButtonSelect = new QToolButton(pFrame);
  m_pButtonSelect->setObjectName("buttonSelectFile");
  m_pButtonSelect->setText("...");
  m_pButtonSelect->setToolTip("Choose via Dialog");
  m_pButtonSelect->setIcon(QIcon(":/Resources/Icons/pencil.png"));
  Row->addWidget(m_pButtonSelect);
  Layout->addWidget(pFrame);
  Layout->addStretch(1);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName("buttonBox");
  Layout->addWidget(m_pButtonBox);

  ACTION_LinkWidgetActions(this);
  GUI_SetupTableView(this);
  connect(m_pButtonSelect, &QToolButton::clicked, this, &CFileSelectionDialog::OnButtonSelectFileClicked);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CFileSelectionDialog::OnAcceptButtonClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CFileSelectionDialog::OnRejectButtonClicked);
  // The object name is part of the settings key, so it must be set before this read and be the
  // same in OnAcceptButtonClicked, or the stored path is not found.
  m_sFilePath = GetSettingValue({"AppData", objectName()}, kLastInputFilePath, QString()).toString();
  m_pEditFile->setText(m_sFilePath);
}

QString CFileSelectionDialog::GetFilePath() const { return m_pEditFile->text(); }

void CFileSelectionDialog::OnButtonSelectFileClicked() {
  QWidget* pOwner = parentWidget();
  const QString sFilter =
      " Library Files (*." + FILE_GetLibraryExtension() + ");;" + FILE_GetAllFilesFilter();
  // The start directory follows the last confirmed path, not one picked since in this dialog.
  m_pEditFile->setText(
      GUI_GetOpenFileName(pOwner, pOwner, "Open File", FILE_GetDirectory(m_sFilePath), sFilter));
}

void CFileSelectionDialog::OnAcceptButtonClicked() {
  m_sFilePath = m_pEditFile->text();
  // Storing happens on OK alone, so Cancel leaves the remembered path as it was.
  SetSettingValue({"AppData", objectName()}, kLastInputFilePath, m_sFilePath);
  accept();
}

void CFileSelectionDialog::OnRejectButtonClicked() { reject(); }

//
// CWarningsDialog
//

CWarningsDialog::CWarningsDialog(QWidget* pParent) : CDialog(pParent) {
  GUI_InitResources();
  setObjectName("WarningsDialog");
  resize(473, 248);
  setWindowIcon(QIcon(":/Resources/Icons/document--exclamation.png"));
  setWindowTitle("Project File Warnings");
  auto* Grid = new QGridLayout(this);
  Grid->setSpacing(0);
  Grid->setContentsMargins(0, 0, 0, 0);

  auto* pFrameTop = new QFrame(this);
  auto* Top = new QVBoxLayout(pFrameTop);
  Top->setSpacing(16);
  Top->setContentsMargins(11, 16, 11, 11);
  m_pLabel = new QLabel("The Project File contains Errors:", pFrameTop);
  m_pLabel->setObjectName("labelAbove");
  Top->addWidget(m_pLabel);
  m_pList = new QListWidget(pFrameTop);
  m_pList->setObjectName("listBox");
  m_pList->setFrameShape(QFrame::Box);
  m_pList->setSpacing(1);
  m_pList->setAutoScroll(false);
  m_pList->addItems({"Warning 1", "Warning 2"});
  Top->addWidget(m_pList);
  Grid->addWidget(pFrameTop, 0, 0);

  auto* pLine = new QFrame(this);
  pLine->setObjectName("line_2");
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  Grid->addWidget(pLine, 1, 0);

  auto* pFrameButtons = new QFrame(this);
  auto* Bottom = new QHBoxLayout(pFrameButtons);
  Bottom->setContentsMargins(10, 11, 11, 11);
  m_pButtonBox = new QDialogButtonBox(
      QDialogButtonBox::Open | QDialogButtonBox::Retry | QDialogButtonBox::Ignore | QDialogButtonBox::Cancel,
      Qt::Horizontal, pFrameButtons);
  m_pButtonBox->setObjectName("buttonBox");
  Bottom->addWidget(m_pButtonBox);
  Grid->addWidget(pFrameButtons, 2, 0);

  ACTION_LinkWidgetActions(this);
  // Removes the two sample entries, so the list holds just what is added afterwards.
  m_pList->clear();
  // CustomizeWindowHint drops the default title bar buttons; as no close hint is given, the user
  // leaves through the button box or Escape.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  setModal(true);
  SetButtonTexts();
  connect(m_pButtonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
}

void CWarningsDialog::SetButtonTexts() {
  if (QPushButton* b = m_pButtonBox->button(QDialogButtonBox::Open)) b->setText("  Edit Project File  ");
  // A doubled ampersand shows as one; a single one would mark a shortcut letter.
  if (QPushButton* b = m_pButtonBox->button(QDialogButtonBox::Retry)) b->setText("  Ignore && Do Not Show Again  ");
}

void CWarningsDialog::AddWarning(const QString& sText) {
  // Passing the list to the constructor appends the item and makes the list its owner.
  auto* pItem = new QListWidgetItem(GUI_GetIcon("exclamation-button.png"), sText, m_pList);
  // Enabled but not selectable: the text is not greyed, and a click does not select it.
  pItem->setFlags(Qt::ItemIsEnabled);
}

void CWarningsDialog::OnButtonClicked(QAbstractButton* pButton) {
  const QDialogButtonBox::StandardButton b = m_pButtonBox->standardButton(pButton);
  // Retry serves as the button that silences the warnings and Open as the one that edits the
  // project. Both, like Ignore, end in accept(), so all three give the standard result 1 and a
  // caller cannot tell them apart; Cancel gives 0.
  switch (b) {
    case QDialogButtonBox::Cancel: reject(); break;
    case QDialogButtonBox::Retry:
      ACTION_EditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, true, true);
      accept();
      break;
    case QDialogButtonBox::Ignore:
    case QDialogButtonBox::Ok:
    case QDialogButtonBox::Close: accept(); break;
    case QDialogButtonBox::Open:
      ACTION_Perform(kActionFileOpenProjectInEditor);
      accept();
      break;
    default: break;
  }
}

QPoint CWarningsDialog::GetShowPosition() { return GUI_GetDialogPosAtCursor(this); }

int CWarningsDialog::Run(const QString& sTitle, const QString& sMessage) {
  // A menu text can serve as the title: "&Open Project..." becomes "Open Project".
  setWindowTitle(QString(sTitle).remove("...").remove('&'));
  m_pLabel->setText(sMessage);
  if (QPushButton* b = m_pButtonBox->button(QDialogButtonBox::Ok)) b->setFocus();
  move(GetShowPosition());
  // Blocks until the dialog is closed, so the warnings must have been added before Run.
  exec();
  return GetResult();
}

QString STR_AppendChar(const QString& s, char c) { return s + QChar::fromLatin1(c); }

#include "moc_Dialog.cpp"
