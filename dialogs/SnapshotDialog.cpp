/*
 * Runs the form in which the user picks the file and the contents of a debug snapshot to save or
 * load; OK checks the choice and closes the form, and the getters hand it out. One shared instance
 * restores its path and part flags from the settings when built and writes them back when
 * destroyed. The part boxes and "Select All" follow each other through signal handlers, with
 * m_IsSelectAllArmed breaking the loop. Path changes run through OnFilePathInputChanged, which
 * decides whether OK is enabled. Regions and registers live in two child dialogs, filled from the
 * project or the user file lines.
 */
#include "dialogs/SnapshotDialog.h"

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "project/Project.h"
#include "project/SnapshotFile.h"
#include "project/UserFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Serves as the object name and as part of the settings group, so changing it loses the stored
// path and flags.
const QString kObjectName = QStringLiteral("SnapshotDialog");
// These two words start the lines in the user file. RestoreUserSettings finds its lines by them
// and GetUserSettings writes them, so a change would orphan stored lines.
const QLatin1String kRegionKind("SnapshotMemoryRegion");
const QLatin1String kRegisterKind("SnapshotRegister");

// The QPointer turns null by itself when the dialog is deleted, for example by its parent, so
// GetInstance then builds a new one instead of returning a dangling pointer.
QPointer<CSnapshotDialog>& Instance() {
  static QPointer<CSnapshotDialog> s_pDialog;
  return s_pDialog;
}

QStringList SettingsGroup() { return {QStringLiteral("AppData"), kObjectName}; }

// The text after the n-th "=" of a line up to the next "," or the end,
// trimmed and unquoted; empty when the line has fewer "=".
QString FieldAfterEquals(const QString& sLine, int n) {
  // Starting at -1 makes the first search begin at character 0. In 'SnapshotMemoryRegion="RAM",
  // Address=0x20000000, Size=0x1000' the second "=" leads to 0x20000000, which ends at the next
  // comma.
  int Pos = -1;
  for (int i = 0; i < n; i++) {
    Pos = sLine.indexOf(QLatin1Char('='), Pos + 1);
    if (Pos < 0) {
      return QString();
    }
  }
  int End = sLine.indexOf(QLatin1Char(','), Pos + 1);
  if (End < 0) {
    End = static_cast<int>(sLine.size());
  }
  return TEXT_Unquote(sLine.mid(Pos + 1, End - Pos - 1).trimmed());
}

// Reads the text as hexadecimal with or without the prefix, so "100" and "0x100" both give 256.
// Empty text and a lone "0x" fail, and *pValue is 0 after a failure.
bool ParseHex(const QString& sText, U64* pValue) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  bool Ok = false;
  *pValue = s.toULongLong(&Ok, 16);
  return Ok && !s.isEmpty();
}

QString Hex(U64 v) { return TEXT_FormatHex(v, 0, true, false); }

}  // namespace

// Goes by position: the name follows the first "=", the start the second, the size the third, and
// the words before them are not checked. *psBad is set on failure alone, to the first text that
// did not parse, and is empty when the field is missing. The name, and with a bad size also the
// start, is written even then.
bool SNAPSHOTDLG_ParseRegionLine(const QString& sLine, QString* psName, U64* pStart, U64* pSize, QString* psBad) {
  *psName = FieldAfterEquals(sLine, 1);
  const QString sStart = FieldAfterEquals(sLine, 2);
  const QString sSize = FieldAfterEquals(sLine, 3);
  if (!ParseHex(sStart, pStart)) {
    *psBad = sStart;
    return false;
  }
  if (!ParseHex(sSize, pSize)) {
    *psBad = sSize;
    return false;
  }
  return true;
}

// Takes the whole rest of the line after the first "=", commas included, unlike the fields of a
// region line.
bool SNAPSHOTDLG_ParseRegisterLine(const QString& sLine, QString* psName) {
  const int Pos = sLine.indexOf(QLatin1Char('='));
  if (Pos < 0) {
    psName->clear();
    return false;
  }
  *psName = TEXT_Unquote(sLine.mid(Pos + 1).trimmed());
  return true;
}

// pParent counts only in the call that creates the dialog; later calls return the existing one
// whatever they pass.
CSnapshotDialog* CSnapshotDialog::GetInstance(QWidget* pParent) {
  if (Instance().isNull()) {
    Instance() = new CSnapshotDialog(pParent ? pParent : GUI_GetMainWindow());
  }
  return Instance();
}

// Lets callers ask for the dialog without creating it, which GetInstance would do.
bool CSnapshotDialog::Exists() { return !Instance().isNull(); }

// The order matters: BuildForm creates the widgets that the connections need, and the stored path
// and flags are set after connecting, so the handlers bring the OK button and "Select All" into
// line with them.
CSnapshotDialog::CSnapshotDialog(QWidget* pParent) : CDialog(pParent) {
  m_pRegionDialog = new CMemMapConfigDialog(this);
  m_pRegisterDialog = new CRegisterSelectionDialog(this);
  BuildForm();
  GUI_SetupTableView(this);
  m_pFrameInfo->setMinimumHeight(9 * GUI_GetLineHeight(FONT_APP));
  m_pRegionDialog->setWindowTitle(QStringLiteral("Select Snapshot Memory Regions"));
  m_pRegisterDialog->setWindowTitle(QStringLiteral("Select Snapshot Registers"));

  m_pWarnings = new CWarningsDialog(pParent);
  m_pWarnings->GetButtonBox()->setStandardButtons(QDialogButtonBox::Open | QDialogButtonBox::Close);
  // Setting the standard buttons creates new button objects, so the texts have to be set after
  // that.
  m_pWarnings->SetButtonTexts();

  connect(m_pSelectFile, &QToolButton::clicked, this, &CSnapshotDialog::OnButtonSelectFileClicked);
  connect(m_pEditFile, &QLineEdit::textChanged, this, &CSnapshotDialog::OnFilePathInputChanged);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CSnapshotDialog::OnButtonOkClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CSnapshotDialog::OnButtonCancelClicked);
  connect(m_pSelectAll, &QCheckBox::stateChanged, this, &CSnapshotDialog::OnCheckboxSelectAllToggled);
  connect(m_pSelectMem, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegionsClicked);
  connect(m_pSelectRegs, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegsClicked);
  for (QCheckBox* pBox : GetPartBoxes()) {
    connect(pBox, &QCheckBox::stateChanged, this, &CSnapshotDialog::UpdateCheckboxSelectAll);
  }

  // The path kept from the last run belongs to the project that was open then; a path
  // stored without its project belongs to none.
  m_sDefaultPath = GetSettingValue(SettingsGroup(), QStringLiteral("DefaultPath"), QString()).toString();
  m_sProposalProject = GetSettingValue(SettingsGroup(), QStringLiteral("DefaultPathProject"), QString()).toString();
  m_pEditFile->setText(GetInitialFilePath());
  // Needs the project and path read above: a path kept from another project is replaced here by a
  // proposal for the open one.
  if (!PROJECT_GetFilePath().isEmpty()) {
    ProposeForOpenProject();
  }
  // Without a stored value the flags are 0, which leaves every part box checked.
  SetDisableSaveFlags(GetSettingValue(SettingsGroup(), QStringLiteral("Flags"), 0u).toUInt());
}

// Stores the text that stands in the file field, even if it was not confirmed with OK. Closing the
// dialog does not write these settings; destroying it does.
CSnapshotDialog::~CSnapshotDialog() {
  SetSettingValue(SettingsGroup(), QStringLiteral("DefaultPath"), m_pEditFile->text());
  SetSettingValue(SettingsGroup(), QStringLiteral("DefaultPathProject"), m_sProposalProject);
  SetSettingValue(SettingsGroup(), QStringLiteral("Flags"), GetDisableSaveFlags());
}

// The proposed file belongs to the project open now: for another project than the one
// whose path it holds, it starts again from this project's name and folder.
void CSnapshotDialog::ProposeForOpenProject() {
  const QString sProject = PROJECT_GetFilePath();
  if (sProject != m_sProposalProject) {
    m_sProposalProject = sProject;
    // Must be cleared first, because GetInitialFilePath returns a non-empty default path before it
    // looks at the project.
    m_sDefaultPath.clear();
    m_pEditFile->setText(GetInitialFilePath());
  }
}

// Runs before the signals are connected, so setting the initial check states calls no handler. The
// object names are also lookup keys: GetCheckBox finds a box by its name.
void CSnapshotDialog::BuildForm() {
  setObjectName(kObjectName);
  setWindowTitle(QStringLiteral("Save Debug Snapshot"));
  resize(309, 421);
  auto* pMain = new QVBoxLayout(this);
  pMain->setContentsMargins(8, 8, 8, 8);

  m_pFrameSave = new QFrame(this);
  m_pFrameSave->setObjectName(QStringLiteral("frameSaveSnapshot"));
  auto* pSave = new QVBoxLayout(m_pFrameSave);
  pSave->setContentsMargins(0, 0, 0, 0);
  auto* pFrameAll = new QFrame(m_pFrameSave);
  pFrameAll->setObjectName(QStringLiteral("frame"));
  auto* pAll = new QHBoxLayout(pFrameAll);
  pAll->setContentsMargins(0, 0, 0, 0);
  m_pSelectAll = new QCheckBox(QStringLiteral("Select All"), pFrameAll);
  m_pSelectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
  // With three states a user click can also land on the partial state. OnCheckboxSelectAllToggled
  // then sets the boxes and corrects the state shown.
  m_pSelectAll->setTristate(true);
  pAll->addWidget(m_pSelectAll);
  pSave->addWidget(pFrameAll);

  auto* pTarget = new QGroupBox(QStringLiteral("Target State"), m_pFrameSave);
  pTarget->setObjectName(QStringLiteral("groupBoxTargetState"));
  auto* pTargetGrid = new QGridLayout(pTarget);
  pTargetGrid->setVerticalSpacing(4);
  m_pRAM = new QCheckBox(QStringLiteral("Memory Regions"), pTarget);
  m_pRAM->setObjectName(QStringLiteral("checkBoxRAM"));
  m_pRAM->setToolTip(QStringLiteral("Target RAM areas"));
  m_pRAM->setStatusTip(QStringLiteral("Target RAM areas"));
  m_pSelectMem = new QPushButton(QStringLiteral("Select..."), pTarget);
  m_pSelectMem->setObjectName(QStringLiteral("buttonSelectMem"));
  m_pRegs = new QCheckBox(QStringLiteral("Registers"), pTarget);
  m_pRegs->setObjectName(QStringLiteral("checkBoxRegs"));
  m_pRegs->setToolTip(QStringLiteral("Base and floating-point CPU registers"));
  m_pSelectRegs = new QPushButton(QStringLiteral("Select..."), pTarget);
  m_pSelectRegs->setObjectName(QStringLiteral("buttonSelectRegs"));
  pTargetGrid->addWidget(m_pRAM, 0, 0);
  pTargetGrid->addWidget(m_pSelectMem, 0, 1);
  pTargetGrid->addWidget(m_pRegs, 1, 0);
  pTargetGrid->addWidget(m_pSelectRegs, 1, 1);
  pSave->addWidget(pTarget);

  auto* pSession = new QGroupBox(QStringLiteral("Session Data"), m_pFrameSave);
  pSession->setObjectName(QStringLiteral("groupBoxSessionData"));
  auto* pSessionGrid = new QGridLayout(pSession);
  auto MakeBox = [pSession](const char* sName, const char* sText) {
    auto* pBox = new QCheckBox(QString::fromLatin1(sText), pSession);
    pBox->setObjectName(QString::fromLatin1(sName));
    return pBox;
  };
  m_pTrace = MakeBox("checkBoxTrace", "Trace");
  m_pHSS = MakeBox("checkBoxHSS", "Data Graphs");
  m_pPower = MakeBox("checkBoxPowerTrace", "Power Graphs");
  m_pTerminal = MakeBox("checkBoxTerminal", "Terminal Log");
  m_pConsole = MakeBox("checkBoxConsole", "Console Log");
  pSessionGrid->addWidget(m_pTrace, 0, 0);
  pSessionGrid->addWidget(m_pHSS, 1, 0);
  pSessionGrid->addWidget(m_pPower, 2, 0);
  pSessionGrid->addWidget(m_pTerminal, 0, 1);
  pSessionGrid->addWidget(m_pConsole, 1, 1);
  pSave->addWidget(pSession);
  pMain->addWidget(m_pFrameSave);

  m_pGroupFile = new QGroupBox(QStringLiteral("Output File"), this);
  m_pGroupFile->setObjectName(QStringLiteral("groupBoxFile"));
  auto* pFileLayout = new QVBoxLayout(m_pGroupFile);
  auto* pFrameFile = new QFrame(m_pGroupFile);
  pFrameFile->setObjectName(QStringLiteral("frameFile"));
  pFrameFile->setFrameShape(QFrame::StyledPanel);
  pFrameFile->setFrameShadow(QFrame::Sunken);
  pFrameFile->setAutoFillBackground(true);
  auto* pFileRow = new QHBoxLayout(pFrameFile);
  pFileRow->setContentsMargins(2, 2, 2, 2);
  m_pEditFile = new QLineEdit(pFrameFile);
  m_pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  m_pEditFile->setFrame(false);
  m_pSelectFile = new QToolButton(pFrameFile);
  m_pSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_pSelectFile->setText(QStringLiteral("..."));
  m_pSelectFile->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  pFileRow->addWidget(m_pEditFile);
  pFileRow->addWidget(m_pSelectFile);
  pFileLayout->addWidget(pFrameFile);
  pMain->addWidget(m_pGroupFile);

  m_pGroupInfo = new QGroupBox(QStringLiteral("Snapshot Info"), this);
  m_pGroupInfo->setObjectName(QStringLiteral("groupBoxSnapshotInfo"));
  auto* pInfoLayout = new QVBoxLayout(m_pGroupInfo);
  m_pFrameInfo = new QFrame(m_pGroupInfo);
  m_pFrameInfo->setObjectName(QStringLiteral("frameSnapshot"));
  m_pFrameInfo->setFrameShape(QFrame::StyledPanel);
  m_pFrameInfo->setFrameShadow(QFrame::Sunken);
  GUI_SetBackgroundColor(m_pFrameInfo, Qt::white);
  auto* pLabelLayout = new QVBoxLayout(m_pFrameInfo);
  m_pLabel = new QLabel(m_pFrameInfo);
  m_pLabel->setObjectName(QStringLiteral("label"));
  m_pLabel->setMinimumWidth(250);
  m_pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                    Qt::LinksAccessibleByMouse);
  pLabelLayout->addWidget(m_pLabel);
  pInfoLayout->addWidget(m_pFrameInfo);
  pMain->addWidget(m_pGroupInfo);
  // The form starts laid out for saving; SetSaveMode swaps this group with the save frame.
  m_pGroupInfo->hide();

  pMain->addStretch();
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pMain->addWidget(m_pButtonBox);

  for (QCheckBox* pBox : GetPartBoxes()) {
    pBox->setChecked(true);
  }
  m_pSelectAll->setCheckState(Qt::Checked);
  // Kept equal to the state just shown, because the next click is judged by the state before it.
  m_LastSelectAllState = Qt::Checked;
  QWidget* aOrder[] = {m_pButtonBox, m_pSelectAll, m_pRAM, m_pSelectMem, m_pRegs, m_pSelectRegs, m_pTrace,
                       m_pHSS, m_pPower, m_pTerminal, m_pConsole, m_pEditFile, m_pSelectFile};
  // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs and
  // starts at the button box.
  for (size_t i = 1; i < std::size(aOrder); i++) {
    setTabOrder(aOrder[i - 1], aOrder[i]);
  }
}

// The list behind the signal connections, the initial check marks and the "Select All" count. A
// new part box belongs here and in both flag functions.
QList<QCheckBox*> CSnapshotDialog::GetPartBoxes() const {
  return {m_pRAM, m_pRegs, m_pTrace, m_pHSS, m_pPower, m_pTerminal, m_pConsole};
}

QCheckBox* CSnapshotDialog::GetCheckBox(const char* sName) const { return findChild<QCheckBox*>(sName); }

void CSnapshotDialog::SetSaveMode(bool IsSaveMode) {
  m_IsSaveMode = IsSaveMode;
  m_pFrameSave->setVisible(IsSaveMode);
  m_pGroupInfo->setVisible(!IsSaveMode);
  m_pGroupFile->setTitle(IsSaveMode ? QStringLiteral("Output File") : QStringLiteral("File"));
  setWindowTitle(IsSaveMode ? QStringLiteral("Save Debug Snapshot") : QStringLiteral("Load Debug Snapshot"));
}

QString CSnapshotDialog::GetFilePath() const { return m_pEditFile->text(); }

// A text that differs from the current one emits textChanged, so OnFilePathInputChanged checks the
// new path as if it had been typed.
void CSnapshotDialog::SetFilePath(const QString& sPath) { m_pEditFile->setText(sPath); }

// The bits are inverted: a bit is set for an unchecked box, so 0 means that every part is saved.
// With only Trace and Console unchecked the result is DISABLE_SAVE_TRACE | DISABLE_SAVE_CONSOLE.
U32 CSnapshotDialog::GetDisableSaveFlags() const {
  const std::pair<QCheckBox*, U32> aBits[] = {
      {m_pRAM, DISABLE_SAVE_TARGET_MEM},   {m_pRegs, DISABLE_SAVE_TARGET_REGS}, {m_pTrace, DISABLE_SAVE_TRACE},
      {m_pPower, DISABLE_SAVE_POWER_TRACE}, {m_pHSS, DISABLE_SAVE_HSS},          {m_pTerminal, DISABLE_SAVE_TERMINAL},
      {m_pConsole, DISABLE_SAVE_CONSOLE}};
  U32 Flags = 0;
  for (const auto& [pBox, Bit] : aBits) {
    if (!pBox->isChecked()) {
      Flags |= Bit;
    }
  }
  return Flags;
}

void CSnapshotDialog::SetDisableSaveFlags(U32 Flags) {
  m_pRAM->setChecked(!(Flags & DISABLE_SAVE_TARGET_MEM));
  m_pRegs->setChecked(!(Flags & DISABLE_SAVE_TARGET_REGS));
  m_pTrace->setChecked(!(Flags & DISABLE_SAVE_TRACE));
  m_pPower->setChecked(!(Flags & DISABLE_SAVE_POWER_TRACE));
  m_pHSS->setChecked(!(Flags & DISABLE_SAVE_HSS));
  m_pTerminal->setChecked(!(Flags & DISABLE_SAVE_TERMINAL));
  m_pConsole->setChecked(!(Flags & DISABLE_SAVE_CONSOLE));
  // Boxes that already have the wanted state emit no signal, so "Select All" is brought up to date
  // here in that case too.
  UpdateCheckboxSelectAll();
}

QList<MEM_REGION> CSnapshotDialog::GetSelectedRegions() const { return m_pRegionDialog->GetRegions(); }

// Although const, this can change the register dialog: it may select the core registers there
// before it reads the selection.
QList<U32> CSnapshotDialog::GetSelectedCpuRegs() const {
  // The default set stands until the user or the project chose registers: the register
  // tree a project opens with may be filled only later, when its core is known.
  if (m_pRegisterDialog->GetPressedButton() == -1 && m_RegisterLines.isEmpty() &&
      m_pRegisterDialog->GetSelectedCoreRegIdxs().isEmpty()) {
    m_pRegisterDialog->SelectCoreRegisters();
  }
  return m_pRegisterDialog->GetSelectedCoreRegIdxs();
}

QAddrRanges CSnapshotDialog::GetSelectedMmrs() const { return m_pRegisterDialog->GetSelectedMemRegRanges(); }

// Cuts at the last dot only, so a project "motor.v2.prj" gives "motor.v2_" followed by the date
// and ".tsnap". A name without a dot is kept whole.
QString CSnapshotDialog::GetDefaultFileName() const {
  QString sName = FILE_GetFileName(PROJECT_GetFilePath());
  const int Dot = static_cast<int>(sName.lastIndexOf(QLatin1Char('.')));
  if (Dot >= 0) {
    sName = sName.left(Dot);
  }
  return sName + QLatin1Char('_') + TEXT_FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".tsnap");
}

QString CSnapshotDialog::GetDefaultDirectory() const { return FILE_GetDirectory(PROJECT_GetFilePath()); }

// Prefers the remembered path, then the default name in the project's folder, and falls back to
// the bare name if that folder does not take new files.
QString CSnapshotDialog::GetInitialFilePath() const {
  if (!m_sDefaultPath.isEmpty()) {
    return m_sDefaultPath;
  }
  const QString sName = GetDefaultFileName();
  const QString sCandidate = GetDefaultDirectory() + QLatin1Char('/') + sName;
  // Has to come before the write test below: opening an existing file for writing would empty it,
  // and the test then removes it.
  if (QFileInfo::exists(sCandidate)) {
    return sCandidate;
  }
  QFile File(sCandidate);
  // Tries out whether the folder can be written to by creating the file, and removes it again so
  // that a mere proposal leaves nothing behind.
  if (File.open(QIODevice::WriteOnly)) {
    File.close();
    File.remove();
    return sCandidate;
  }
  return sName;
}

// The height of 0 in save mode is no real size; showEvent raises it to the minimum the layout
// needs.
QSize CSnapshotDialog::GetPreferredSize() const {
  const int Width = 70 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0"));
  return QSize(Width, m_IsSaveMode ? 0 : 25 * GUI_GetLineHeight(FONT_APP));
}

void CSnapshotDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  resize(GetPreferredSize().expandedTo(minimumSizeHint()));
  // Lets pending layout and resize events run before the dialog is centred by its size. User input
  // is held back, so no click is handled in the middle of showing.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  GUI_CenterOnParent(this);
}

// In load mode the file is read again at each text change, and its info text or the failure
// message goes into the label. In save mode the file is not read and m_IsFileValid keeps its
// value.
void CSnapshotDialog::OnFilePathInputChanged() {
  if (!m_IsSaveMode) {
    // Zero-filled, so the text ends properly when the reader fills only part of the buffer.
    std::vector<char> acInfo(SNAPSHOT_INFO_SIZE, 0);
    // The byte array needs a name: the pointer from constData is valid only as long as the array
    // lives.
    const QByteArray Path = m_pEditFile->text().toUtf8();
    m_IsFileValid = SNAPSHOT_ReadFileInfo(Path.constData(), acInfo.data()) == 0;
    m_pLabel->setText(m_IsFileValid ? QString::fromUtf8(acInfo.data()) : QStringLiteral("not a valid snapshot file"));
  }
  UpdateOkButton();
}

// Both modes need a non-empty path that passes FILE_CanCreateFile; load mode also needs the last
// read of the file info to have succeeded.
void CSnapshotDialog::UpdateOkButton() {
  const QString sPath = m_pEditFile->text();
  const bool Ok = !sPath.isEmpty() && FILE_CanCreateFile(sPath) && (m_IsSaveMode || m_IsFileValid);
  if (QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok)) {
    pOk->setEnabled(Ok);
  }
}

void CSnapshotDialog::OnButtonSelectFileClicked() {
  const QString sFilter = QStringLiteral("Tavro Debug Snapshot ") + TEXT_Parenthesize(QStringLiteral("*.tsnap")) +
                          QStringLiteral(";;") + FILE_GetAllFilesFilter();
  const QString sPath =
      m_IsSaveMode
          ? GUI_GetSaveFileName(this, this, QStringLiteral("Save Debug Snapshot"), m_pEditFile->text(), sFilter, true)
          : GUI_GetOpenFileName(this, this, QStringLiteral("Load Debug Snapshot"), m_pEditFile->text(), sFilter);
  // An empty path means the file dialog was cancelled, and the field keeps its text.
  if (!sPath.isEmpty()) {
    m_pEditFile->setText(sPath);
  }
}

// Nothing is copied out after the run. The regions stay in the child dialog, and GetUserSettings
// later asks which button closed it.
void CSnapshotDialog::OnButtonSelectRegionsClicked() { m_pRegionDialog->exec(); }

void CSnapshotDialog::OnButtonSelectRegsClicked() { m_pRegisterDialog->exec(); }

void CSnapshotDialog::OnButtonOkClicked() {
  const QString sPath = m_pEditFile->text();
  // An answer other than 1 leaves the dialog open with the path unchanged, so the user can pick
  // another name.
  if (m_IsSaveMode && FILE_IsExistingFile(sPath) && MSGBOX_AskOverwrite(FILE_GetFileName(sPath)) != 1) {
    return;
  }
  m_sDefaultPath = sPath;
  // Empties the list before the new run, so ShowLoadWarnings does not show warnings from an
  // earlier one.
  m_pWarnings->GetList()->clear();
  accept();
}

void CSnapshotDialog::OnButtonCancelClicked() { reject(); }

// With the seven part boxes, 7 checked gives Checked, 0 gives Unchecked and 1 to 6 give
// PartiallyChecked.
void CSnapshotDialog::UpdateCheckboxSelectAll() {
  int NumChecked = 0;
  const QList<QCheckBox*> Boxes = GetPartBoxes();
  for (const QCheckBox* pBox : Boxes) {
    NumChecked += pBox->isChecked() ? 1 : 0;
  }
  const Qt::CheckState State =
      NumChecked == Boxes.size() ? Qt::Checked : (NumChecked == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
  // setCheckState emits stateChanged, which would run OnCheckboxSelectAllToggled and change the
  // part boxes as if the user had clicked.
  m_IsSelectAllArmed = false;
  m_pSelectAll->setCheckState(State);
  m_IsSelectAllArmed = true;
  m_LastSelectAllState = State;
}

// Qt has already moved the box to its next state here, so the state before the click decides: from
// Unchecked the parts are switched on, from Checked or PartiallyChecked off. With 3 of 7 checked,
// one click clears them and a second one checks the enabled ones.
void CSnapshotDialog::OnCheckboxSelectAllToggled() {
  if (!m_IsSelectAllArmed) {
    return;
  }
  const int Previous = m_LastSelectAllState;
  m_LastSelectAllState = m_pSelectAll->checkState();
  // Decided before the loop, because a changed part box runs UpdateCheckboxSelectAll, which
  // overwrites m_LastSelectAllState.
  const bool Check = Previous == Qt::Unchecked;
  m_IsSelectAllArmed = false;
  for (QCheckBox* pBox : GetPartBoxes()) {
    // A disabled box is cleared even when the others are switched on, so "Select All" then ends as
    // PartiallyChecked.
    pBox->setChecked(Check && pBox->isEnabled());
  }
  m_IsSelectAllArmed = true;
  // Needed when no part box changed and so no signal came: it replaces the state Qt chose for the
  // click with the one that fits the boxes.
  UpdateCheckboxSelectAll();
}

// Replaces the regions and registers with the project's defaults. Run after RestoreUserSettings,
// it would wipe the choices read from the user file.
void CSnapshotDialog::OnProjectFileOpened() {
  ProposeForOpenProject();
  m_pRegionDialog->RemoveAll();
  m_pRegionDialog->AddAutoRegions();
  m_pRegionDialog->AddElfRegions();
  m_pRegisterDialog->UncheckAll();
  m_pRegisterDialog->SelectCoreRegisters();
}

// The message names the file that was saved or loaded, which a command may have named
// in place of the file field's.
void CSnapshotDialog::ShowLoadWarnings(const QString& sFilePath) {
  if (m_pWarnings->GetList()->count() == 0) {
    return;
  }
  QString sMessage = QStringLiteral("Warnings occurred during loading of debug snapshot: \n<filepath>");
  sMessage.replace(QStringLiteral("<filepath>"), sFilePath);
  m_pWarnings->Run(QStringLiteral("Load Snapshot"), sMessage);
}

// Picks out the region and register lines and skips the rest. If one kind is absent, the child
// dialog for that kind keeps what it holds.
void CSnapshotDialog::RestoreUserSettings(const USER_FILE_LINES& File) {
  m_RegionLines.clear();
  m_RegisterLines.clear();
  QStringList Registers;
  for (int n = 0; n < File.lines.size(); n++) {
    const QString& sLine = File.lines[n];
    if (sLine.startsWith(kRegionKind)) {
      // An empty list marks the first region line, which drops the regions present so far. The
      // line must therefore be appended after this test.
      if (m_RegionLines.isEmpty()) {
        m_pRegionDialog->RemoveAll();
      }
      // The raw line is kept even if it does not parse, so GetUserSettings can write it back
      // unchanged.
      m_RegionLines.append(sLine);
      QString sName, sBad;
      U64 Start = 0, Size = 0;
      if (SNAPSHOTDLG_ParseRegionLine(sLine, &sName, &Start, &Size, &sBad)) {
        m_pRegionDialog->AddRegion(sName, Start, Size);
      } else {
        LogWarning(QStringLiteral("Invalid argument ") + sBad + QStringLiteral(" at user file line ") +
                   QString::number(n));
      }
    } else if (sLine.startsWith(kRegisterKind)) {
      m_RegisterLines.append(sLine);
      QString sName;
      if (!SNAPSHOTDLG_ParseRegisterLine(sLine, &sName)) {
        LogWarning(QStringLiteral("Invalid format at user file line ") + QString::number(n));
      }
      Registers.append(sName);
      // Starts from nothing and sets the names gathered so far, so the first register line already
      // replaces the default selection and later lines extend it.
      m_pRegisterDialog->UncheckAll();
      m_pRegisterDialog->SetSelectedRegisters(Registers);
    }
  }
}

// Writes the current choice of a child dialog only if that dialog was closed with Save. Otherwise
// the lines read from the user file go back as they were, so an unedited choice is not replaced by
// defaults.
QString CSnapshotDialog::GetUserSettings(const USER_FILE_LINES& /*File*/) {
  QStringList Lines;
  if (m_pRegionDialog->GetClosingButton() == QDialogButtonBox::Save) {
    const QList<MEM_REGION> Regions = m_pRegionDialog->GetRegions();
    const QStringList Names = m_pRegionDialog->GetRegionNames();
    for (int i = 0; i < Regions.size(); i++) {
      // Name, start and size must keep this order, since SNAPSHOTDLG_ParseRegionLine tells them
      // apart by position. A missing name is written as an empty one, because value() gives an
      // empty string past the end of the list.
      Lines.append(kRegionKind + QLatin1Char('=') + TEXT_Quote(Names.value(i)) + QStringLiteral(", Address=") +
                   Hex(Regions[i].Start) + QStringLiteral(", Size=") + Hex(Regions[i].Size));
    }
  } else {
    Lines += m_RegionLines;
  }
  if (m_pRegisterDialog->GetPressedButton() == QDialogButtonBox::Save) {
    for (const QString& sName : m_pRegisterDialog->GetSelectedRegisters()) {
      Lines.append(kRegisterKind + QLatin1Char('=') + TEXT_Quote(sName));
    }
  } else {
    Lines += m_RegisterLines;
  }
  // There is no newline after the last line, and without lines the result is an empty string.
  return Lines.join(QLatin1Char('\n'));
}

#include "moc_SnapshotDialog.cpp"
