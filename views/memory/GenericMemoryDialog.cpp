// The memory data dialog.
#include "views/memory/GenericMemoryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

// Edits a start address, an inclusive end and a size as hexadecimal text, together with a file
// path or region name. A typed change enters through a textEdited handler, which recomputes the
// dependent box and ends in UpdateMode, where the accept button is enabled or disabled. Setting a
// box from code does not raise textEdited, so the setters call the matching handler themselves and
// the boxes cannot trigger each other in a loop. Mode must be set before the value, because it
// decides whether the size is taken from a file.
const QStringList& GenericSettingsGroups() {
  static const QStringList s_Groups{QStringLiteral("AppData"), QStringLiteral("GenericMemoryDialog")};
  return s_Groups;
}

// Unsigned 64-bit hexadecimal; an empty box is no number.
bool ParseHexBox(const QLineEdit* pEdit, U64* pValue) {
  bool Ok = false;
  const QString s = pEdit->text().trimmed();
  *pValue = s.isEmpty() ? 0 : s.toULongLong(&Ok, 16);
  if (!Ok) {
    *pValue = 0;
  }
  return Ok;
}

// Empty or malformed text reads as 0 here, the same as a typed 0. IsRangeValid therefore parses
// the boxes again instead of relying on this value.
U64 HexBoxValue(const QLineEdit* pEdit) {
  U64 v = 0;
  ParseHexBox(pEdit, &v);
  return v;
}

// An empty path, a missing file, a directory and an empty file all give 0.
U64 FileSize(const QString& sPath) {
  const QFileInfo Info(sPath);
  return !sPath.isEmpty() && Info.isFile() ? static_cast<U64>(Info.size()) : 0;
}

}  // namespace

CGenericMemoryDialog::CGenericMemoryDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  static const MEMDLG_ROW_NAMES s_aRows[4] = {
      {"frameGenericValue", "horizontalLayout", "labelFile", "File:  ", "line", "editBoxGenVal"},
      {"frameAddress", "horizontalLayout_2", "labelAddress", "Address:  ", "line_2", "editBoxAddress"},
      {"frameEndAddr", "horizontalLayout_3", "labelEndAddr", "End Address: ", "lineEndAddr", "editBoxEndAddr"},
      {"frameSize", "horizontalLayout_4", "labelSize", "Size:  ", "line_3", "editBoxSize"},
  };
  // Fills m_Form with the created widgets, so it has to come before anything that uses one of its
  // pointers.
  MEMDLG_BuildForm(this, s_aRows, "buttonSelectFile", &m_Form);
  m_Form.pLabelAddr->setToolTip(QStringLiteral("Start Address"));
  setWindowTitle(QStringLiteral("Load Memory Data"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/inbox-upload.png")));
  ACTION_LinkWidgetActions(this);
  setObjectName(QStringLiteral("GenericMemoryDialog"));
  GUI_SetupTableView(this);
  setModal(true);
  // The width follows the application font: with digits 8 pixels wide, 55 of them give 440 pixels.
  resize(55 * QFontMetrics(GUI_GetFont(FONT_APP)).horizontalAdvance(QLatin1Char('0')), height());
  MEMDLG_FitForm(m_Form);
  const MEMDLG_FORM& f = m_Form;
  connect(f.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CGenericMemoryDialog::OnButtonAcceptClicked);
  connect(f.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CGenericMemoryDialog::OnButtonCancelClicked);
  connect(f.pButtonSelectFile, &QToolButton::clicked, this, &CGenericMemoryDialog::OnButtonSelectFileClicked);
  connect(f.pEditBoxGenVal, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxGenericValTextChanged);
  connect(f.pEditBoxAddr, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxStartAddrTextChanged);
  connect(f.editBoxEndAddr, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxEndAddrTextChanged);
  connect(f.pEditBoxSize, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEditboxNumBytesTextChanged);
  const QString sDefault = QDir::homePath() + QStringLiteral("/data.bin");
  m_sLastSavePath = GetSettingValue(GenericSettingsGroups(), QStringLiteral("DefaultDirSave"), sDefault).toString();
  m_sLastLoadPath = GetSettingValue(GenericSettingsGroups(), QStringLiteral("DefaultDirOpen"), sDefault).toString();
  resize(width(), minimumSizeHint().height());
}

// The paths are stored however the dialog was closed, but the load path only changes when an
// existing file was accepted.
CGenericMemoryDialog::~CGenericMemoryDialog() {
  SetSettingValue(GenericSettingsGroups(), QStringLiteral("DefaultDirSave"), m_sLastSavePath);
  SetSettingValue(GenericSettingsGroups(), QStringLiteral("DefaultDirOpen"), m_sLastLoadPath);
}

void CGenericMemoryDialog::SetFilePath(const QString& sText) {
  // Stored before the calls below, since UpdateMode checks this text, not the box, for an existing
  // file.
  m_sValueText = sText;
  m_Form.pEditBoxGenVal->setText(sText);
  if (Mode == GENMEMDLG_MODE_LOAD) {
    SetSize(FileSize(sText));
  }
  UpdateMode();
}

void CGenericMemoryDialog::ResetAddress() {
  m_Form.pEditBoxAddr->setText(QStringLiteral("0"));
  OnEditboxStartAddrTextChanged(m_Form.pEditBoxAddr->text());
}

void CGenericMemoryDialog::SetSize(U64 Size) {
  m_Form.pEditBoxSize->setText(QString::number(Size, 16));
  OnEditboxNumBytesTextChanged(m_Form.pEditBoxSize->text());
}

U64 CGenericMemoryDialog::GetAddress() const { return HexBoxValue(m_Form.pEditBoxAddr); }

U64 CGenericMemoryDialog::GetSize() const { return HexBoxValue(m_Form.pEditBoxSize); }

bool CGenericMemoryDialog::IsRangeValid() const {
  U64 v = 0;
  // The handlers clear the end or the size box when the other values give no usable range. An
  // empty box fails to parse, which is what disables the accept button.
  return ParseHexBox(m_Form.pEditBoxAddr, &v) && ParseHexBox(m_Form.editBoxEndAddr, &v) &&
         ParseHexBox(m_Form.pEditBoxSize, &v);
}

void CGenericMemoryDialog::UpdateMode() {
  const MEMDLG_FORM& f = m_Form;
  QPushButton* pAccept = f.buttonBox->button(QDialogButtonBox::Ok);
  if (Mode == GENMEMDLG_MODE_LOAD) {
    setWindowTitle(QStringLiteral("Load Memory Data"));
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-upload.png")));
    f.pButtonSelectFile->setVisible(true);
    pAccept->setText(QStringLiteral("Load"));
    pAccept->setEnabled(QFileInfo(m_sValueText).isFile() && IsRangeValid());
    f.labelFile->setText(QStringLiteral("File:"));
    // In load mode the length comes from the file, so only the start address can be edited.
    f.editBoxEndAddr->setEnabled(false);
    f.pEditBoxSize->setEnabled(false);
  } else if (Mode == GENMEMDLG_MODE_ADD_REGION) {
    setWindowTitle(QStringLiteral("Add Memory Region"));
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/table-insert-row.png")));
    f.pButtonSelectFile->setVisible(false);
    pAccept->setText(QStringLiteral("Ok"));
    pAccept->setEnabled(IsRangeValid());
    f.labelFile->setText(QStringLiteral("Name:"));
    f.editBoxEndAddr->setEnabled(true);
    f.pEditBoxSize->setEnabled(true);
  }
  // The text is not rewritten while the user is typing in the box, as setText would move the
  // cursor to the end.
  if (!f.pEditBoxGenVal->hasFocus()) {
    f.pEditBoxGenVal->setText(m_sValueText);
  }
  f.pEditBoxGenVal->setToolTip(m_sValueText);
}

// ---------------------------------------------------------------------------
// Start, end and size follow each other

void CGenericMemoryDialog::_UpdateEndFromStart() {
  const U64 Start = GetAddress();
  const U64 Size = GetSize();
  // The end is inclusive: start 0x1000 and size 0x100 give 0x10FF. Ranges near the top of the
  // 64-bit space clear the box instead; with size 0x10 that begins at start 0xFFFFFFFFFFFFFFEE.
  if (Size != 0 && Start < 0xFFFFFFFFFFFFFFFEull - Size) {
    m_Form.editBoxEndAddr->setText(TEXT_FormatHex(Start + Size - 1));
  } else {
    m_Form.editBoxEndAddr->clear();
  }
}

void CGenericMemoryDialog::OnEditboxStartAddrTextChanged(const QString&) {
  _UpdateEndFromStart();
  UpdateMode();
}

void CGenericMemoryDialog::OnEditboxNumBytesTextChanged(const QString&) {
  U64 Size = 0;
  if (!ParseHexBox(m_Form.pEditBoxSize, &Size) || Size == 0) {
    m_Form.editBoxEndAddr->setText(TEXT_FormatHex(GetAddress()));
  } else {
    _UpdateEndFromStart();
  }
  UpdateMode();
}

void CGenericMemoryDialog::OnEditboxEndAddrTextChanged(const QString&) {
  const U64 Start = GetAddress();
  const U64 End = HexBoxValue(m_Form.editBoxEndAddr);
  if (End < Start) {
    m_Form.pEditBoxSize->clear();
  } else {
    // The inverse of _UpdateEndFromStart, counting both ends: 0x10FF - 0x1000 + 1 gives 0x100.
    m_Form.pEditBoxSize->setText(TEXT_FormatHex(End - Start + 1));
  }
  UpdateMode();
}

void CGenericMemoryDialog::OnEditboxGenericValTextChanged(const QString& sNewText) {
  m_sValueText = sNewText;
  UpdateMode();
}

// ---------------------------------------------------------------------------
// Buttons

void CGenericMemoryDialog::OnButtonSelectFileClicked() {
  if (Mode == GENMEMDLG_MODE_LOAD) {
    const QString sName =
        QFileDialog::getOpenFileName(GUI_GetMainWindow(), QStringLiteral("Load Memory Data from..."), m_sValueText,
                                     QStringLiteral("Binary Data Files (*.bin);;All Files (*)"));
    // A cancelled file dialog returns an empty name, and the previous path and size stay as they
    // were.
    if (!sName.isEmpty()) {
      SetFilePath(sName);
      SetSize(FileSize(sName));
    }
  }
  m_Form.pEditBoxGenVal->setFocus();
}

void CGenericMemoryDialog::OnButtonAcceptClicked() {
  // The path is remembered only in load mode and only when it names an existing file, so a region
  // name never ends up in the setting.
  if (Mode == GENMEMDLG_MODE_LOAD && QFileInfo(m_sValueText).isFile()) {
    m_sLastLoadPath = m_sValueText;
  }
  accept();
}

void CGenericMemoryDialog::OnButtonCancelClicked() {
  setResult(0);
  reject();
}

void CGenericMemoryDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
}

#include "moc_GenericMemoryDialog.cpp"
