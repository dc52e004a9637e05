// The hex editor's load, save and fill dialog.
#include "views/memory/MemDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/SettingsStore.h"

namespace {

// The order is a contract: _LoadSettings and _SaveSettings pick the values by their position in
// this list.
const QString kMemDialogKeys = QStringLiteral("DefaultDirSave,DefaultDirOpen,Base Address,Size");
const char kMemDialogFilter[] = "Binary Data Files (*.bin);;All Files (*)";

// The file's length when it exists and opens for reading, else 0.
U64 ReadableFileLength(const QString& sName) {
  QFile File(sName);
  // A result of 0 can thus mean an empty name, a file that won't open or an empty file.
  if (sName.isEmpty() || !File.open(QIODevice::ReadOnly)) {
    return 0;
  }
  return static_cast<U64>(File.size());
}

// Upper-case hex without a prefix, padded to two digits per address byte: with 4-byte addresses
// 0x1F becomes "0000001F".
QString AddressText(U64 Value) {
  return QStringLiteral("%1").arg(Value, 2 * CHexEditor::GetAddressWidth(), 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Accepts blanks around the number and an optional 0x, so " 0x1F " gives 31. Empty, malformed or
// overflowing text gives 0, which callers can't tell from a typed 0.
U64 MEMDLG_ParseHexField(const QString& sText) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  bool Ok = false;
  const U64 Value = s.toULongLong(&Ok, 16);
  return Ok ? Value : 0;
}

CMemDialog::CMemDialog(QWidget* pParent, Qt::WindowFlags Flags, const HEXEDIT_CALLBACKS* pCallbacks)
    : QDialog(pParent, Flags) {
  // Callbacks that aren't supplied stay null, which _LoadSettings and _SaveSettings test for. The
  // struct is copied, so the caller's need not outlive the constructor.
  std::memset(&m_Callbacks, 0, sizeof(m_Callbacks));
  if (pCallbacks) {
    m_Callbacks = *pCallbacks;
  }
  // The name must be set before the settings are loaded, because it identifies this dialog's group
  // in them.
  setObjectName((pParent ? pParent->objectName() : QString()) + QStringLiteral("_MemDialog"));
  _SetupForm();
  setModal(true);
  // Replaces the starting size from _SetupForm with one that follows the font: 55 digits wide and
  // as low as the layout permits.
  resize(55 * fontMetrics().horizontalAdvance(QLatin1Char('0')), minimumSizeHint().height());
  MEMDLG_FitForm(m_Form);
  const MEMDLG_FORM& f = m_Form;

  connect(f.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CMemDialog::OnButtonLoadSaveClicked);
  connect(f.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CMemDialog::OnButtonCancelClicked);
  connect(f.pButtonSelectFile, &QToolButton::clicked, this, &CMemDialog::OnButtonSelectFileClicked);
  // textEdited fires for typing only, not for setText. This lets the address, end and size
  // handlers write to each other's fields without calling one another endlessly.
  connect(f.pEditBoxGenVal, &QLineEdit::textEdited, this, &CMemDialog::OnEditboxGenericValTextChanged);
  connect(f.pEditBoxAddr, &QLineEdit::textEdited, this, &CMemDialog::OnEditboxStartAddrTextChanged);
  connect(f.editBoxEndAddr, &QLineEdit::textEdited, this, &CMemDialog::OnEditboxEndAddrTextChanged);
  connect(f.pEditBoxSize, &QLineEdit::textEdited, this, &CMemDialog::OnEditboxNumBytesTextChanged);
  // Comes last because it writes into the fields that _SetupForm creates.
  _LoadSettings();
}

// Settings are stored however the dialog was closed, cancelling included. The edit fields can
// still be read here, since child widgets are deleted only after this body has run.
CMemDialog::~CMemDialog() { _SaveSettings(); }

void CMemDialog::_SetupForm() {
  resize(394, 169);
  // The row order must match the pointer arrays in MEMDLG_BuildForm, and the first row is the one
  // that gets the file button.
  static const MEMDLG_ROW_NAMES s_aRows[4] = {
      {"pFrameGenericValue", "pHLayout", "labelFile", "File:  ", "pLine", "pEditBoxGenVal"},
      {"pFrameAddr", "pLayoutAddrBox", "pLabelAddr", "Start Address: ", "line_2", "pEditBoxAddr"},
      {"pFrameEndAddr", "pLayoutAddrRange", "pLabelEndAddr", "End Address: ", "pLineEndAddr", "editBoxEndAddr"},
      {"pFrameSize", "pLayoutSize", "pLabelSize", "Size:  ", "pLine3", "pEditBoxSize"},
  };
  MEMDLG_BuildForm(this, s_aRows, "pButtonSelectFile", &m_Form);
  m_Form.pVLayout->setObjectName(QStringLiteral("pVLayout"));
}

// Builds the four rows and the button box and stores the widgets in *pForm. All of them are
// children of the dialog, directly or through a frame, so Qt deletes them with it.
void MEMDLG_BuildForm(QDialog* pDialog, const MEMDLG_ROW_NAMES (&aRows)[4], const char* sFileButton,
                      MEMDLG_FORM* pForm) {
  MEMDLG_FORM& f = *pForm;
  f.pVLayout = new QVBoxLayout(pDialog);
  // Each array lists the form's members by row, so that the loop can store a row's widgets by its
  // index.
  QFrame** aapFrames[4] = {&f.pFrameGenericValue, &f.pFrameAddr, &f.pFrameEndAddr, &f.pFrameSize};
  QLabel** aapLabels[4] = {&f.labelFile, &f.pLabelAddr, &f.pLabelEndAddr, &f.pLabelSize};
  QLineEdit** aapEdits[4] = {&f.pEditBoxGenVal, &f.pEditBoxAddr, &f.editBoxEndAddr, &f.pEditBoxSize};
  for (int i = 0; i < 4; ++i) {
    const MEMDLG_ROW_NAMES& r = aRows[i];
    auto* pFrame = new QFrame(pDialog);
    pFrame->setObjectName(QLatin1String(r.sFrame));
    pFrame->setFrameShape(QFrame::StyledPanel);
    pFrame->setAutoFillBackground(true);
    auto* pLayout = new QHBoxLayout(pFrame);
    pLayout->setObjectName(QLatin1String(r.sLayout));
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pLabel = new QLabel(QLatin1String(r.sText), pFrame);
    pLabel->setObjectName(QLatin1String(r.sLabel));
    pLabel->setIndent(4);
    pLayout->addWidget(pLabel);
    auto* pLine = new QFrame(pFrame);
    pLine->setObjectName(QLatin1String(r.sLine));
    pLine->setFrameShape(QFrame::VLine);
    pLine->setFrameShadow(QFrame::Plain);
    pLayout->addWidget(pLine);
    auto* pEdit = new QLineEdit(pFrame);
    pEdit->setObjectName(QLatin1String(r.sEdit));
    pEdit->setFrame(false);
    pEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (i > 0) {
      pEdit->setMinimumHeight(17);
    }
    pLayout->addWidget(pEdit);
    // Added after the edit field, so the button stands to its right.
    if (i == 0) {
      f.pButtonSelectFile = new QToolButton(pFrame);
      f.pButtonSelectFile->setObjectName(QLatin1String(sFileButton));
      f.pButtonSelectFile->setText(QStringLiteral("..."));
      f.pButtonSelectFile->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
      pLayout->addWidget(f.pButtonSelectFile);
    }
    *aapFrames[i] = pFrame;
    *aapLabels[i] = pLabel;
    *aapEdits[i] = pEdit;
    f.pVLayout->addWidget(pFrame);
  }
  // The expanding spacers take up any surplus height and keep the buttons at the bottom.
  f.pVLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
  f.pVLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
  f.buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
  f.buttonBox->setObjectName(QStringLiteral("buttonBox"));
  f.pVLayout->addWidget(f.buttonBox);
}

// Needs a form already filled by MEMDLG_BuildForm, and measures with the fonts and texts in force
// at the call.
void MEMDLG_FitForm(const MEMDLG_FORM& f) {
  int LabelWidth = 0;
  // All labels get the width of the widest plus 10 pixels, so that the separator lines stand in
  // one column.
  for (QLabel* p : {f.labelFile, f.pLabelAddr, f.pLabelEndAddr, f.pLabelSize}) {
    LabelWidth = std::max(LabelWidth, p->fontMetrics().horizontalAdvance(p->text()) + 10);
  }
  for (QLabel* p : {f.labelFile, f.pLabelAddr, f.pLabelEndAddr, f.pLabelSize}) {
    p->setMinimumWidth(LabelWidth);
  }
  int FrameHeight = 0;
  for (QFrame* p : {f.pFrameGenericValue, f.pFrameAddr, f.pFrameEndAddr, f.pFrameSize}) {
    FrameHeight = std::max(FrameHeight, p->sizeHint().height());
  }
  // The first row is one pixel higher than the common height of the others.
  f.pFrameGenericValue->setFixedHeight(FrameHeight + 1);
  for (QFrame* p : {f.pFrameAddr, f.pFrameEndAddr, f.pFrameSize}) {
    p->setFixedHeight(FrameHeight);
  }
  f.buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  f.pEditBoxGenVal->setFocus();
}

// ---------------------------------------------------------------------------
// Settings

void CMemDialog::_LoadSettings() {
  const QStringList aKeys = kMemDialogKeys.split(QLatin1Char(','));
  QVariantList aValues;
  // A callback replaces the settings store entirely; the defaults below apply only without one.
  if (m_Callbacks.LoadSettingList) {
    m_Callbacks.LoadSettingList(objectName(), aKeys, &aValues);
  } else {
    const QString sDefault = QDir::homePath() + QStringLiteral("/data.bin");
    const QStringList aGroups{QStringLiteral("AppData"), objectName()};
    const QVariantList aDefaults{QVariant(sDefault), QVariant(sDefault), QVariant(0ull), QVariant(0ull)};
    for (int i = 0; i < aKeys.size(); ++i) {
      aValues.append(GetSettingValue(aGroups, aKeys[i], aDefaults[i]));
    }
  }
  // A callback may deliver fewer values than keys. Padding keeps the indexing below in range, and
  // an empty QVariant reads as an empty string or 0.
  while (aValues.size() < aKeys.size()) {
    aValues.append(QVariant());
  }
  m_sDefaultSaveFile = aValues[0].toString();
  m_sDefaultOpenFile = aValues[1].toString();
  SetStartAddress(aValues[2].toULongLong());
  // Setting the size last counts as a size edit, so a stored size of 0 leaves the start address in
  // the end field instead of clearing it.
  SetSize(aValues[3].toULongLong());
}

void CMemDialog::_SaveSettings() {
  const QStringList aKeys = kMemDialogKeys.split(QLatin1Char(','));
  // Same order as the keys. The start address and size are parsed from the fields, so text that
  // isn't hex is stored as 0.
  const QVariantList aValues{QVariant(m_sDefaultSaveFile), QVariant(m_sDefaultOpenFile),
                             QVariant(static_cast<qulonglong>(GetStartAddress())),
                             QVariant(static_cast<qulonglong>(GetSize()))};
  if (m_Callbacks.SaveSettingList) {
    m_Callbacks.SaveSettingList(objectName(), aKeys, aValues);
    return;
  }
  const QStringList aGroups{QStringLiteral("AppData"), objectName()};
  for (int i = 0; i < aKeys.size(); ++i) {
    SetSettingValue(aGroups, aKeys[i], aValues[i]);
  }
}

// ---------------------------------------------------------------------------
// Mode and values

void CMemDialog::SetMode(MEMDLG_MODES Mode) {
  // The mode must be stored first, since SetGenericValue acts on it.
  m_Mode = Mode;
  if (Mode == MEMDLG_MODE_FILL) {
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document--pencil.png")));
    SetGenericValue(QStringLiteral("0"));
    setWindowTitle(QStringLiteral("Fill Memory"));
  } else if (Mode == MEMDLG_MODE_SAVE) {
    SetGenericValue(m_sDefaultSaveFile);
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
    setWindowTitle(QStringLiteral("Save Memory Data"));
  } else {
    setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-upload.png")));
    // In load mode this also sets the size from the file's length.
    SetGenericValue(m_sDefaultOpenFile);
    setWindowTitle(QStringLiteral("Load Memory Data"));
  }
}

void CMemDialog::SetGenericValue(const QString& sValue) {
  m_sGenericValue = sValue;
  m_Form.pEditBoxGenVal->setText(sValue);
  // A file that can't be read sets the size to 0, while an empty name leaves it as it was.
  if (m_Mode == MEMDLG_MODE_LOAD && !sValue.isEmpty()) {
    SetSize(ReadableFileLength(sValue));
  }
  UpdateModeControls();
}

void CMemDialog::SetStartAddress(U64 Addr) {
  m_Form.pEditBoxAddr->setText(AddressText(Addr));
  // setText emits no textEdited, so the handler is called directly to bring the end address and
  // the controls up to date.
  OnEditboxStartAddrTextChanged(m_Form.pEditBoxAddr->text());
}

U64 CMemDialog::GetStartAddress() const { return MEMDLG_ParseHexField(m_Form.pEditBoxAddr->text()); }

void CMemDialog::SetSize(U64 Size) {
  // Hex without padding, so 256 shows as "100"; GetSize parses it back in the same base.
  m_Form.pEditBoxSize->setText(QString::number(Size, 16));
  OnEditboxNumBytesTextChanged(m_Form.pEditBoxSize->text());
}

U64 CMemDialog::GetSize() const { return MEMDLG_ParseHexField(m_Form.pEditBoxSize->text()); }

// Derives the state of the controls from the mode and m_sGenericValue alone, so it can be called
// after any change and in any order.
void CMemDialog::UpdateModeControls() {
  const MEMDLG_FORM& f = m_Form;
  QPushButton* pOk = f.buttonBox->button(QDialogButtonBox::Ok);
  const bool IsFill = m_Mode == MEMDLG_MODE_FILL;
  f.pButtonSelectFile->setVisible(!IsFill);
  if (m_Mode == MEMDLG_MODE_LOAD) {
    pOk->setText(QStringLiteral("Load"));
    // Loading is possible only while the name refers to an existing file.
    pOk->setEnabled(QFileInfo(m_sGenericValue).isFile());
  } else {
    pOk->setText(IsFill ? QStringLiteral("Fill") : QStringLiteral("Save"));
    pOk->setEnabled(true);
  }
  f.labelFile->setText(IsFill ? QStringLiteral("Fill Value:") : QStringLiteral("File:"));
  // The size of a load follows its file.
  f.editBoxEndAddr->setEnabled(m_Mode != MEMDLG_MODE_LOAD);
  f.pEditBoxSize->setEnabled(m_Mode != MEMDLG_MODE_LOAD);
  // Rewriting the field during typing would throw the text cursor to its end, so it is left alone
  // while it has the focus.
  if (!f.pEditBoxGenVal->hasFocus()) {
    f.pEditBoxGenVal->setText(m_sGenericValue);
  }
  f.pEditBoxGenVal->setToolTip(m_sGenericValue);
}

// ---------------------------------------------------------------------------
// Start, end and size follow each other

void CMemDialog::_UpdateEndFromSize(bool IsSizeEdited) {
  // The end is inclusive: start 0x1000 and size 0x100 give 0x10FF. The range test subtracts from
  // the last address rather than adding to the start, so the test itself can't overflow.
  const U64 Start = GetStartAddress();
  const U64 Size = GetSize();
  const U64 Last = CHexEditor::GetLastAddress();
  if (Size == 0) {
    // An empty range has no end. After a size edit the start is shown in its place; after a change
    // of start the field is emptied.
    m_Form.editBoxEndAddr->setText(IsSizeEdited ? AddressText(Start) : QString());
  } else if (Size - 1 <= Last && Start < Last - (Size - 1)) {
    m_Form.editBoxEndAddr->setText(AddressText(Start + Size - 1));
  } else {
    // A range that would reach the last address or wrap shows no end.
    m_Form.editBoxEndAddr->clear();
  }
}

void CMemDialog::OnEditboxStartAddrTextChanged(const QString&) {
  _UpdateEndFromSize(false);
  UpdateModeControls();
}

void CMemDialog::OnEditboxNumBytesTextChanged(const QString&) {
  _UpdateEndFromSize(true);
  UpdateModeControls();
}

void CMemDialog::OnEditboxEndAddrTextChanged(const QString& sNewText) {
  const U64 Start = GetStartAddress();
  const U64 End = MEMDLG_ParseHexField(sNewText);
  // An empty or malformed end reads as 0, so it clears the size too unless the start is also 0.
  if (End < Start) {
    m_Form.pEditBoxSize->clear();
  } else {
    // Written directly rather than through SetSize, which would recompute the end and rewrite the
    // field being typed in. Start 0x1000 and end 0x10FF give 0x100.
    m_Form.pEditBoxSize->setText(AddressText(End - Start + 1));
  }
  UpdateModeControls();
}

void CMemDialog::OnEditboxGenericValTextChanged(const QString& sNewText) {
  // Must be stored before UpdateModeControls, which checks this name to enable the Load button.
  m_sGenericValue = sNewText;
  // The size field is disabled while loading: a typed name of a file sets it
  // as a picked one does.
  if (m_Mode == MEMDLG_MODE_LOAD && QFileInfo(sNewText).isFile()) {
    SetSize(ReadableFileLength(sNewText));
  }
  UpdateModeControls();
}

// ---------------------------------------------------------------------------
// Buttons

void CMemDialog::OnButtonSelectFileClicked() {
  const QString sFilter = QString::fromLatin1(kMemDialogFilter);
  if (m_Mode == MEMDLG_MODE_LOAD) {
    const QString sName =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Memory Data from..."), m_sGenericValue, sFilter);
    m_Form.pEditBoxGenVal->setFocus();
    // The file dialog returns an empty name when cancelled; the former name and size then stay.
    if (!sName.isEmpty()) {
      SetGenericValue(sName);
      SetSize(ReadableFileLength(sName));
    }
  } else if (m_Mode == MEMDLG_MODE_SAVE) {
    const QString sName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Memory Data to..."), m_sGenericValue, sFilter);
    m_Form.pEditBoxGenVal->setFocus();
    if (!sName.isEmpty()) {
      // SetGenericValue writes the field even though it was just given the focus, which
      // UpdateModeControls alone would not do.
      SetGenericValue(sName);
    }
  }
}

void CMemDialog::OnButtonLoadSaveClicked() {
  // Only a confirmed name becomes the new default for its mode; the destructor then stores it. A
  // fill changes neither default.
  if (m_Mode == MEMDLG_MODE_SAVE && !m_sGenericValue.isEmpty()) {
    m_sDefaultSaveFile = m_sGenericValue;
  } else if (m_Mode == MEMDLG_MODE_LOAD && QFileInfo(m_sGenericValue).isFile()) {
    m_sDefaultOpenFile = m_sGenericValue;
  }
  // No memory or file data is transferred here: the dialog only closes as accepted, with its
  // values still readable through the getters.
  accept();
}

void CMemDialog::OnButtonCancelClicked() {
  setResult(0);
  reject();
}

void CMemDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  QWidget* pActive = QApplication::activeWindow();
  // Centres on the active window; if there is none, or it is this dialog, its own frame is used
  // and it stays about where it is.
  const QRect Frame = pActive && pActive != this ? pActive->frameGeometry() : frameGeometry();
  move(Frame.center() - rect().center());
  // With the text selected, typing replaces the proposed name or fill value at once.
  m_Form.pEditBoxGenVal->selectAll();
}

#include "moc_MemDialog.cpp"
