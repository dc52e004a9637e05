/*
 * Converts between the TargetInterface settings text and a form for interface, speed and scan
 * chain position. SetSettings spreads the text over the widgets through SelectTargetIF and
 * SelectSpeed, which extend their lists when a stored value is not offered; GetSettings reads the
 * widgets back. Interface and speed are held as list texts, so the names and speed formats used to
 * fill the lists must be ones that CONST_Find and CONST_ParseSpeed can turn back into numbers.
 * UpdateControls controls the OK button and locks parts of the form while connected.
 */
#include "dialogs/connection/TargetInterfaceDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/SysVars.h"
#include "commands/ScriptConstants.h"
#include "dialogs/connection/ConnectionSettingsText.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

constexpr int NUM_SCAN_CHAIN_POSITIONS = 8;
constexpr int IR_LEN_PER_DEVICE = 4;
constexpr U64 DEFAULT_SPEED_HZ = 1000000;

// The interface numbers have gaps, so they cannot serve as list positions; the name links number
// and list entry. GetTargetIF looks the same names up again. An unknown number gives an empty
// name, which SelectTargetIF turns into the first entry.
const char* TargetIFName(U64 TargetIF) {
  switch (TargetIF) {
    case 0: return "JTAG";
    case 1: return "SWD";
    case 3: return "FINE";
    case 7: return "cJTAG";
    default: return "";
  }
}

// An unsigned decimal number that fits 32 bits, or false.
bool ReadDecimal(const QString& sText, U64* pValue) {
  bool IsOk = false;
  const qulonglong Value = sText.toULongLong(&IsOk, 10);
  // The 64-bit result is compared with the 32-bit limit, so 4294967296 is refused instead of
  // becoming 0. On failure *pValue keeps its value.
  if (!IsOk || Value > 0xFFFFFFFFull || sText.startsWith(QLatin1Char('+')) || sText.startsWith(QLatin1Char('-'))) {
    return false;
  }
  *pValue = Value;
  return true;
}

// Puts the button into a row layout of its own, so that a further widget can be placed beside it,
// as BuildForm does with the speed list.
QRadioButton* AddSpeedRow(QVBoxLayout* pLayout, QWidget* pParent, const char* sName, const QString& sText) {
  auto* pRow = new QHBoxLayout();
  auto* pButton = new QRadioButton(sText, pParent);
  pButton->setObjectName(QString::fromLatin1(sName));
  pRow->addWidget(pButton);
  pLayout->addLayout(pRow);
  return pButton;
}

}  // namespace

// BuildForm must come first, since the rest works on its widgets. The speed list is filled before
// the signals are connected, and UpdateControls then sets the initial state.
CTargetInterfaceDialog::CTargetInterfaceDialog(QWidget* pParent) : QDialog(pParent) {
  BuildForm();
  GUI_SetupTableView(this);
  m_pSpeedGroup = new QButtonGroup(this);
  m_pSpeedGroup->setExclusive(true);
  m_pSpeedGroup->addButton(m_pRadioAuto);
  m_pSpeedGroup->addButton(m_pRadioAdaptive);
  m_pSpeedGroup->addButton(m_pRadioManual);
  const QFontMetrics Metrics(m_pLabelDRPre->font());
  // Both labels get the width of the longer text plus 10 pixels, so the position list and the
  // IRPre field line up.
  const int LabelWidth =
      qMax(Metrics.horizontalAdvance(m_pLabelDRPre->text()), Metrics.horizontalAdvance(m_pLabelIRPre->text())) + 10;
  m_pLabelDRPre->setFixedWidth(LabelWidth);
  m_pLabelIRPre->setFixedWidth(LabelWidth);
  const int ListHeight = m_pComboSpeed->sizeHint().height();
  m_pRadioAuto->setMinimumHeight(ListHeight + 2);
  m_pRadioAdaptive->setMinimumHeight(ListHeight + 2);
  m_pRadioManual->setMinimumHeight(ListHeight + 4);
  FillSpeedList();

  // Qt calls slots in the order of connection, so accept() has hidden the dialog before
  // OnAcceptButtonClicked calls close(). Closing a dialog that is still visible would reject it.
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Also fires when SetSettings changes the position, not just on user input, and then overwrites
  // IRPre.
  connect(m_pComboDRPre, &QComboBox::currentIndexChanged, this, &CTargetInterfaceDialog::OnComboBoxDRPreItemChanged);
  connect(m_pEditIRPre, &QLineEdit::textChanged, this, &CTargetInterfaceDialog::OnTextBoxIRPreEdited);
  for (QRadioButton* pButton : {m_pRadioAuto, m_pRadioAdaptive, m_pRadioManual}) {
    connect(pButton, &QRadioButton::clicked, this, &CTargetInterfaceDialog::OnRadioButtonSpeedClicked);
  }
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CTargetInterfaceDialog::OnAcceptButtonClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CTargetInterfaceDialog::OnRejectButtonClicked);
  UpdateControls();
}

void CTargetInterfaceDialog::BuildForm() {
  setObjectName(QStringLiteral("TargetInterfaceDialog"));
  setWindowTitle(tr("Target Interface Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  resize(368, 245);
  auto* pGrid = new QGridLayout(this);
  pGrid->setHorizontalSpacing(10);
  pGrid->setVerticalSpacing(4);
  pGrid->setContentsMargins(9, 9, 9, 7);

  m_pGroupTargetIF = new QGroupBox(tr("Target Interface"), this);
  m_pGroupTargetIF->setObjectName(QStringLiteral("groupBoxTargetIF"));
  auto* pTifLayout = new QVBoxLayout(m_pGroupTargetIF);
  m_pComboTargetIF = new QComboBox(m_pGroupTargetIF);
  m_pComboTargetIF->setObjectName(QStringLiteral("comboBoxTargetIF"));
  // JTAG has to stay first: index 0 is the fallback for an unknown interface number.
  m_pComboTargetIF->addItems({QStringLiteral("JTAG"), QStringLiteral("cJTAG"), QStringLiteral("SWD")});
  pTifLayout->addWidget(m_pComboTargetIF);
  pGrid->addWidget(m_pGroupTargetIF, 0, 0);

  m_pGroupMultipleTargets = new QGroupBox(tr("Scan Chain with Multiple Devices"), this);
  m_pGroupMultipleTargets->setObjectName(QStringLiteral("groupBoxMultipleTargets"));
  // The tick of the group box itself is the MultipleTargets setting; unticking it also disables
  // the fields inside.
  m_pGroupMultipleTargets->setCheckable(true);
  m_pGroupMultipleTargets->setChecked(true);
  auto* pChainLayout = new QVBoxLayout(m_pGroupMultipleTargets);
  auto* pPosRow = new QHBoxLayout();
  m_pLabelDRPre = new QLabel(tr("Position:"), m_pGroupMultipleTargets);
  m_pLabelDRPre->setObjectName(QStringLiteral("labelDRPre"));
  m_pComboDRPre = new QComboBox(m_pGroupMultipleTargets);
  m_pComboDRPre->setObjectName(QStringLiteral("comboBoxDRPre"));
  for (int i = 0; i < NUM_SCAN_CHAIN_POSITIONS; ++i) {
    m_pComboDRPre->addItem(QString::number(i));
  }
  pPosRow->addWidget(m_pLabelDRPre);
  pPosRow->addWidget(m_pComboDRPre, 1);
  pChainLayout->addLayout(pPosRow);
  pChainLayout->addWidget(new QLabel(tr("0 is closest to TDO."), m_pGroupMultipleTargets));
  auto* pLine = new QFrame(m_pGroupMultipleTargets);
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pChainLayout->addWidget(pLine);
  auto* pIRRow = new QHBoxLayout();
  m_pLabelIRPre = new QLabel(tr("IRPre:"), m_pGroupMultipleTargets);
  m_pLabelIRPre->setObjectName(QStringLiteral("labelIRPre"));
  m_pEditIRPre = new QLineEdit(QStringLiteral("0"), m_pGroupMultipleTargets);
  m_pEditIRPre->setObjectName(QStringLiteral("lineEditIRPre"));
  pIRRow->addWidget(m_pLabelIRPre);
  pIRRow->addWidget(m_pEditIRPre, 1);
  pChainLayout->addLayout(pIRRow);
  auto* pIRNote = new QLabel(tr("Sum of IRLens of devices closer to TDO. IRLen of ARM devices is 4."),
                             m_pGroupMultipleTargets);
  pIRNote->setWordWrap(true);
  pChainLayout->addWidget(pIRNote);
  pGrid->addWidget(m_pGroupMultipleTargets, 0, 1, 2, 1);

  m_pGroupSpeed = new QGroupBox(tr("Speed"), this);
  m_pGroupSpeed->setObjectName(QStringLiteral("groupBoxSpeed"));
  auto* pSpeedLayout = new QVBoxLayout(m_pGroupSpeed);
  m_pRadioAuto = AddSpeedRow(pSpeedLayout, m_pGroupSpeed, "radioButtonSpeedAuto", tr("auto"));
  m_pRadioAuto->setChecked(true);
  m_pRadioAdaptive = AddSpeedRow(pSpeedLayout, m_pGroupSpeed, "radioButtonSpeedAdaptive", tr("adaptive"));
  m_pRadioManual = AddSpeedRow(pSpeedLayout, m_pGroupSpeed, "radioButtonSpeedManual", QString());
  m_pComboSpeed = new QComboBox(m_pGroupSpeed);
  m_pComboSpeed->setObjectName(QStringLiteral("comboBoxSpeed"));
  // Index 2 is the manual row, the third one added above, and the cast relies on AddSpeedRow
  // creating a QHBoxLayout. A row inserted before it would put the speed list beside the wrong
  // button.
  static_cast<QHBoxLayout*>(pSpeedLayout->itemAt(2)->layout())->addWidget(m_pComboSpeed, 1);
  pSpeedLayout->addStretch(1);
  pGrid->addWidget(m_pGroupSpeed, 1, 0);

  // This row takes the spare height when the dialog is enlarged, so the buttons stay at the
  // bottom.
  pGrid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0, 1, 2);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(m_pButtonBox, 3, 0, 1, 2);
}

// The fixed speeds of the target interface speed variable, without automatic and adaptive.
void CTargetInterfaceDialog::FillSpeedList() {
  // Clearing allows repeated calls, but also drops a speed that SelectSpeed has inserted.
  m_pComboSpeed->clear();
  const QList<I64> aSpeeds = SYSVAR_GetChoiceValues(&SysVarTable[VAR_TIF_SPEED]);
  // Starts at 2 because the first two choices are the automatic and adaptive ones, which have
  // radio buttons instead.
  for (qsizetype i = 2; i < aSpeeds.size(); ++i) {
    m_pComboSpeed->addItem(QString::fromLatin1(CONST_FormatSpeed(static_cast<I32>(aSpeeds.at(i)), true)));
  }
}

// Returns Hz, taken from the list text even when automatic or adaptive is selected.
I32 CTargetInterfaceDialog::GetSpeed() const {
  return CONST_ParseSpeed(m_pComboSpeed->currentText().toLatin1().constData());
}

I32 CTargetInterfaceDialog::GetTargetIF() const {
  const SCRIPT_CONST* pConst = CONST_Find(m_pComboTargetIF->currentText());
  return pConst != nullptr ? static_cast<I32>(pConst->Value) : 0;
}

void CTargetInterfaceDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  move(GUI_GetDialogPosAtCursor(this));
}

// An interface that the list does not offer (FINE) is added to it, so that OK keeps it.
void CTargetInterfaceDialog::SelectTargetIF(U64 TargetIF) {
  const QString sName = QString::fromLatin1(TargetIFName(TargetIF));
  // The exact match keeps "JTAG" from being confused with "cJTAG". For 3, "FINE" is not found at
  // first and becomes the new last entry; an unknown number has an empty name and ends at index 0.
  int Pos = m_pComboTargetIF->findText(sName, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Pos < 0 && !sName.isEmpty()) {
    m_pComboTargetIF->addItem(sName);
    Pos = m_pComboTargetIF->count() - 1;
  }
  m_pComboTargetIF->setCurrentIndex(Pos < 0 ? 0 : Pos);
}

// A fixed speed that the list does not offer is added in its place by frequency, so that
// OK keeps it; no fixed speed (automatic, adaptive, unreadable) shows 1 MHz.
void CTargetInterfaceDialog::SelectSpeed(U64 SpeedKHz) {
  const U64 Hz = SpeedKHz * 1000;
  // The speed must fit a positive 32-bit number in Hz, so 2147483 kHz is the highest fixed speed.
  // The value that marks adaptive clocking is excluded, as it is no frequency.
  const bool IsFixed = SpeedKHz != 0 && Hz <= 0x7FFFFFFFull && Hz != static_cast<U64>(CONST_SPEED_ADAPTIVE);
  int Pos = -1;
  if (IsFixed) {
    const QString sText = QString::fromLatin1(CONST_FormatSpeed(static_cast<I32>(Hz), true));
    Pos = m_pComboSpeed->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Pos < 0) {
      Pos = 0;
      // Relies on the list being in ascending order. With entries for 1000 and 2000 kHz, 1500 kHz
      // stops at the second and goes in before it; a speed above all entries is appended.
      while (Pos < m_pComboSpeed->count() &&
             CONST_ParseSpeed(m_pComboSpeed->itemText(Pos).toLatin1().constData()) < static_cast<I64>(Hz)) {
        ++Pos;
      }
      m_pComboSpeed->insertItem(Pos, sText);
    }
  } else {
    const QString sDefault = QString::fromLatin1(CONST_FormatSpeed(static_cast<I32>(DEFAULT_SPEED_HZ), true));
    Pos = m_pComboSpeed->findText(sDefault, Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  m_pComboSpeed->setCurrentIndex(Pos < 0 ? 0 : Pos);
}

// A missing element makes every number 0, which gives JTAG, the manual button with 1 MHz and an
// unticked scan chain group. If both speed flags are set, adaptive wins over automatic.
void CTargetInterfaceDialog::SetSettings(const QString& sSettings) {
  const CConnectionSettingsReader Reader(sSettings);
  XML_NODE* pTif = Reader.Find("TargetInterface");
  auto Number = [&](const char* sName) { return pTif != nullptr ? Reader.GetNumber(sName, 0, pTif) : 0; };
  SelectTargetIF(Number("TargetIF"));
  if (Number("UseAdaptive") != 0) {
    m_pRadioAdaptive->setChecked(true);
  } else if (Number("UseMaxSpeed") != 0) {
    m_pRadioAuto->setChecked(true);
  } else {
    m_pRadioManual->setChecked(true);
  }
  SelectSpeed(Number("Speed"));
  m_pGroupMultipleTargets->setChecked(Number("MultipleTargets") != 0);
  // A stored position outside 0 to 7 is not in the list and shows as 0.
  const int Pos = m_pComboDRPre->findText(QString::number(Number("DRPre")), Qt::MatchExactly | Qt::MatchCaseSensitive);
  m_pComboDRPre->setCurrentIndex(Pos < 0 ? 0 : Pos);
  // Must follow the position: changing that index makes OnComboBoxDRPreItemChanged write its own
  // proposal. With position 2 and a stored IRPre of 9, the field first gets 8 and then 9.
  m_pEditIRPre->setText(QString::number(Number("IRPre")));
  UpdateControls();
}

QString CTargetInterfaceDialog::GetSettings() const {
  U64 DRPre = 0;
  U64 IRPre = 0;
  if (!ReadDecimal(m_pComboDRPre->currentText(), &DRPre)) DRPre = 0;
  if (!ReadDecimal(m_pEditIRPre->text(), &IRPre)) IRPre = 0;
  // The settings hold kHz while the list yields Hz: 4000000 becomes 4000. SelectSpeed multiplies
  // by 1000 again on loading.
  const I32 SpeedKHz = GetSpeed() / 1000;
  CConnectionSettingsWriter Writer("TargetInterface");
  Writer.AddNumber("TargetIF", static_cast<U32>(GetTargetIF()));
  Writer.AddNumber("DRPre", DRPre);
  Writer.AddNumber("IRPre", IRPre);
  // Position and IRPre are written even when this is 0, so they survive while the scan chain is
  // switched off.
  Writer.AddNumber("MultipleTargets", m_pGroupMultipleTargets->isChecked() ? 1 : 0);
  Writer.AddText("Speed", QByteArray(CONST_FormatSpeed(SpeedKHz, false)));
  Writer.AddNumber("UseAdaptive", m_pRadioAdaptive->isChecked() ? 1 : 0);
  Writer.AddNumber("UseMaxSpeed", m_pRadioAuto->isChecked() ? 1 : 0);
  return Writer.Print();
}

void CTargetInterfaceDialog::UpdateControls() {
  U64 IRPre = 0;
  // IRPre matters only with the scan chain group ticked; otherwise unreadable text does not block
  // OK, and GetSettings writes it as 0.
  const bool IsValid = !m_pGroupMultipleTargets->isChecked() || ReadDecimal(m_pEditIRPre->text(), &IRPre);
  if (QDialogButtonBox* pBox = GUI_FindButtonBox(this)) {
    if (QPushButton* pOk = pBox->button(QDialogButtonBox::Ok)) pOk->setEnabled(IsValid);
  }
  // Disabling leaves the contents alone, so GetSettings still returns the interface and scan chain
  // values while connected.
  m_pGroupMultipleTargets->setEnabled(!m_IsConnected);
  m_pGroupTargetIF->setEnabled(!m_IsConnected);
}

// Proposes the IRPre of a chain of devices with 4-bit instruction registers.
void CTargetInterfaceDialog::OnComboBoxDRPreItemChanged() {
  bool IsOk = false;
  const qulonglong Pos = m_pComboDRPre->currentText().toULongLong(&IsOk, 0);
  // Position 3 gives 3 * 4 = 12. This replaces an IRPre typed earlier, so a chain with other
  // register lengths needs its value entered after the position.
  m_pEditIRPre->setText(QString::number(IsOk ? Pos * IR_LEN_PER_DEVICE : 0));
  UpdateControls();
}

void CTargetInterfaceDialog::OnTextBoxIRPreEdited() { UpdateControls(); }
void CTargetInterfaceDialog::OnRadioButtonSpeedClicked() { UpdateControls(); }

void CTargetInterfaceDialog::OnAcceptButtonClicked() {
  m_Accepted = 1;
  // The dialog is already hidden by accept() at this point, so closing it does not turn the result
  // into a rejection.
  close();
}

// Just resets the flag; hiding the dialog is left to QDialog::reject, connected to the same signal
// in the constructor.
void CTargetInterfaceDialog::OnRejectButtonClicked() { m_Accepted = 0; }

#include "moc_TargetInterfaceDialog.cpp"
