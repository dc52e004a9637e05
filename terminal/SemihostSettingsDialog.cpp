/*
 * Lets the user edit the semihosting settings through a form whose fields are tied to setting keys
 * by tables. Showing the dialog copies the process-wide settings into the widgets; OK and Save to
 * Project copy them back, then run the configuration command with the resulting string. Until then
 * the widgets are a private draft, so Cancel has nothing to undo. The position of an item in a
 * combo box carries meaning, because loading and storing work with indexes and not with texts.
 */
#include "terminal/SemihostSettingsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "commands/ActionRegistry.h"
#include "project/ProjectScriptEdit.h"
#include "terminal/SemihostSettings.h"

namespace {

// Ties a combo box to its key through a pointer to member, so that loading and storing can loop
// over tables. A new row needs an entry here and a widget made in BuildForm, since the pointer is
// followed unchecked.
struct PERMISSION_BOX {
  QComboBox* CSemihostSettingsDialog::*pBox;
  const char* sKey;
};
// Indexes 0, 1 and 2 are Ask, Yes and No, but the stored values differ: Ask is an absent key, Yes
// is 1 and No is 0.
const PERMISSION_BOX kPermissionBoxes[] = {
    {&CSemihostSettingsDialog::comboBoxAllowFileRead, "AllowOpenRead"},
    {&CSemihostSettingsDialog::comboBoxAllowFileWrite, "AllowOpenWrite"},
    {&CSemihostSettingsDialog::comboBoxAllowFileRename, "AllowRename"},
    {&CSemihostSettingsDialog::comboBoxAllowFileRemove, "AllowRemove"},
};
// For these boxes the index itself is the stored value, and index 0 is stored as an absent key.
const PERMISSION_BOX kModeBoxes[] = {
    {&CSemihostSettingsDialog::comboBoxModeSVC, "ModeSVC"},
    {&CSemihostSettingsDialog::comboBoxModeBKPT, "ModeBKPT"},
    {&CSemihostSettingsDialog::comboBoxModeBP, "ModeBP"},
    {&CSemihostSettingsDialog::comboBoxInputMode, "InputViaTerminal"},
};
struct NUMBER_EDIT {
  QLineEdit* CSemihostSettingsDialog::*pEdit;
  const char* sKey;
};
const NUMBER_EDIT kNumberEdits[] = {
    {&CSemihostSettingsDialog::lineEditThumbSVCNumber, "SVCNumberThumb"},
    {&CSemihostSettingsDialog::lineEditArmSVCNumber, "SVCNumberARM"},
    {&CSemihostSettingsDialog::lineEditBKPTNumber, "BKPTNumber"},
    {&CSemihostSettingsDialog::lineEditBPAddr, "BPAddress"},
};

// Handles pending events for at most Ms milliseconds. Other handlers can run inside this call, so
// the caller's state must be consistent before it.
void ProcessEventsFor(int Ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, Ms); }

}  // namespace

// The form must exist first, because LoadSettings writes to its widgets.
CSemihostSettingsDialog::CSemihostSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  BuildForm();
  LoadSettings();
}

void CSemihostSettingsDialog::BuildForm() {
  setObjectName(QStringLiteral("SemihostSettingsDialog"));
  setWindowTitle(QStringLiteral("Semihosting Settings"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/application-terminal.png")));
  auto* pLayout = new QVBoxLayout(this);
  // Label and box are made without a parent; adding them to the grid gives them to the group box,
  // which then deletes them. Row names the grid line, and the returned pointer goes into the
  // member that the tables refer to.
  const auto AddRow = [](QGridLayout* pGrid, int Row, const char* sLabelName, const char* sLabel, const char* sBoxName,
                         const QStringList& Items) {
    auto* pLabel = new QLabel(QString::fromLatin1(sLabel));
    pLabel->setObjectName(QString::fromLatin1(sLabelName));
    auto* pBox = new CComboBox();
    pBox->setObjectName(QString::fromLatin1(sBoxName));
    pBox->addItems(Items);
    pGrid->addWidget(pLabel, Row, 0);
    pGrid->addWidget(pBox, Row, 1);
    return static_cast<QComboBox*>(pBox);
  };
  // The order must match LoadSettings and StoreSettings, which use 1 for Yes and 2 for No.
  const QStringList AskYesNo{QStringLiteral("Ask"), QStringLiteral("Yes"), QStringLiteral("No")};

  auto* pOps = new QGroupBox(QStringLiteral("Semihosting Operations"), this);
  pOps->setObjectName(QStringLiteral("groupBoxSemiOps"));
  auto* pOpsGrid = new QGridLayout(pOps);
  comboBoxAllowFileRead = AddRow(pOpsGrid, 0, "labelAllowFileRead", "Allow File Read: ", "comboBoxAllowFileRead", AskYesNo);
  comboBoxAllowFileWrite =
      AddRow(pOpsGrid, 1, "labelAllowFileWrite", "Allow File Write: ", "comboBoxAllowFileWrite", AskYesNo);
  comboBoxAllowFileRename =
      AddRow(pOpsGrid, 2, "labelAllowFileRename", "Allow File Rename: ", "comboBoxAllowFileRename", AskYesNo);
  comboBoxAllowFileRemove =
      AddRow(pOpsGrid, 3, "labelAllowFileRemove", "Allow File Remove: ", "comboBoxAllowFileRemove", AskYesNo);
  pLayout->addWidget(pOps);

  auto* pConfig = new QGroupBox(QStringLiteral("Semihosting Configuration"), this);
  pConfig->setObjectName(QStringLiteral("groupBoxSemiConfig"));
  auto* pConfigGrid = new QGridLayout(pConfig);
  // In the three mode boxes the first item is the default that is stored as an absent key, and the
  // last must remain the "No" choice, because DisableSemihosting selects the last item.
  comboBoxModeSVC = AddRow(pConfigGrid, 0, "labelModeSVC", "Semihosting on SVC: ", "comboBoxModeSVC",
                           {QStringLiteral("Yes, ask on non-semihosting SVC"), QStringLiteral("Yes"), QStringLiteral("No")});
  comboBoxModeBKPT = AddRow(pConfigGrid, 1, "labelModeBKPT", "Semihosting on BKPT: ", "comboBoxModeBKPT",
                            {QStringLiteral("Yes"), QStringLiteral("No and continue"), QStringLiteral("No and halt")});
  comboBoxModeBP = AddRow(pConfigGrid, 2, "labelModeBP", "Semihosting on Breakpoint: ", "comboBoxModeBP",
                          {QStringLiteral("Yes"), QStringLiteral("No")});
  comboBoxInputMode = AddRow(pConfigGrid, 3, "labelInputMode", "User Input:", "comboBoxInputMode",
                             {QStringLiteral("User input via popup dialog"), QStringLiteral("User input via terminal window")});
  pLayout->addWidget(pConfig);

  groupBoxAdvanced = new QGroupBox(QStringLiteral("Advanced Configuration"), this);
  groupBoxAdvanced->setObjectName(QStringLiteral("groupBoxAdvanced"));
  // The tick only folds the group open or shut. StoreSettings does not look at it and saves the
  // text of the fields either way.
  groupBoxAdvanced->setCheckable(true);
  auto* pAdvLayout = new QVBoxLayout(groupBoxAdvanced);
  // One frame holds all the advanced fields, so that folding has a single widget to hide.
  frameAdvanced = new QFrame(groupBoxAdvanced);
  frameAdvanced->setObjectName(QStringLiteral("frameAdvanced"));
  auto* pAdvGrid = new QGridLayout(frameAdvanced);
  pAdvGrid->setContentsMargins(0, 0, 0, 0);
  const auto AddEdit = [&](int Row, const char* sLabelName, const char* sLabel, const char* sEditName) {
    auto* pLabel = new QLabel(QString::fromLatin1(sLabel), frameAdvanced);
    pLabel->setObjectName(QString::fromLatin1(sLabelName));
    auto* pEdit = new QLineEdit(frameAdvanced);
    pEdit->setObjectName(QString::fromLatin1(sEditName));
    pAdvGrid->addWidget(pLabel, Row, 0);
    pAdvGrid->addWidget(pEdit, Row, 1);
    return pEdit;
  };
  lineEditThumbSVCNumber = AddEdit(0, "labelSVC", "Thumb SVC Number:", "lineEditThumbSVCNumber");
  lineEditArmSVCNumber = AddEdit(1, "labelSVCNumber", "ARM SVC Number:", "lineEditArmSVCNumber");
  lineEditBKPTNumber = AddEdit(2, "labelBKPTNumber", "BKPT Number:", "lineEditBKPTNumber");
  lineEditBPAddr = AddEdit(3, "labelBPAddress", "BP Address:", "lineEditBPAddr");
  pAdvLayout->addWidget(frameAdvanced);
  pLayout->addWidget(groupBoxAdvanced);

  // The expanding spacer takes up spare height, and the fixed one keeps a gap of 8 pixels above
  // the buttons.
  pLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
  pLayout->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  QPushButton* pSave = buttonBox->button(QDialogButtonBox::Save);
  pSave->setText(QStringLiteral("  Save to Project  "));
  pSave->setToolTip(QStringLiteral("Save configuration to project file"));
  QPushButton* pOk = buttonBox->button(QDialogButtonBox::Ok);
  pOk->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  pOk->setDefault(true);
  QPushButton* pCancel = buttonBox->button(QDialogButtonBox::Cancel);
  pCancel->setToolTip(QStringLiteral("Reject configuration"));
  pLayout->addWidget(buttonBox);

  connect(pSave, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonSaveToProjectClicked);
  connect(pOk, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonOkClicked);
  connect(pCancel, &QPushButton::clicked, this, &CSemihostSettingsDialog::OnButtonCancelClicked);
  // The signal also fires when code changes the tick, which is why LoadSettings blocks it for its
  // own change.
  connect(groupBoxAdvanced, &QGroupBox::toggled, this, &CSemihostSettingsDialog::OnCheckBoxAdvancedClicked);

  QWidget* aOrder[] = {pSave, pOk, pCancel, comboBoxAllowFileRead, comboBoxAllowFileWrite, comboBoxAllowFileRename,
                       comboBoxAllowFileRemove, comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP, groupBoxAdvanced,
                       lineEditThumbSVCNumber, lineEditArmSVCNumber, lineEditBKPTNumber, lineEditBPAddr};
  // Each call links one neighbouring pair, so the pairs must be set from first to last to form a
  // single chain.
  for (size_t i = 1; i < std::size(aOrder); ++i) {
    setTabOrder(aOrder[i - 1], aOrder[i]);
  }
}

// Runs at construction and at each show event, and so drops edits that were left unsaved by
// Cancel.
void CSemihostSettingsDialog::LoadSettings() {
  for (const NUMBER_EDIT& e : kNumberEdits) (this->*e.pEdit)->clear();
  for (const PERMISSION_BOX& b : kPermissionBoxes) {
    QComboBox* pBox = this->*b.pBox;
    // Null text means the key is absent, which is Ask. A stored 1 selects Yes, and any other
    // stored value, including unreadable text, selects No, the same reading as in the permission
    // check.
    if (SemihostGetSettingText(b.sKey).isNull()) {
      pBox->setCurrentIndex(0);
    } else {
      pBox->setCurrentIndex(SemihostGetSetting(b.sKey) == 1 ? 1 : 2);
    }
  }
  for (const PERMISSION_BOX& b : kModeBoxes) {
    QComboBox* pBox = this->*b.pBox;
    const I64 Index = SemihostGetSetting(b.sKey);
    // An absent key (-1) and values past the last item fall back to index 0. With the three items
    // of ModeSVC, 2 selects the last item and 3 selects the first.
    pBox->setCurrentIndex(Index > 0 && Index < pBox->count() ? static_cast<int>(Index) : 0);
  }
  bool AnyText = false;
  for (const NUMBER_EDIT& e : kNumberEdits) {
    const QString sText = SemihostGetSettingText(e.sKey);
    (this->*e.pEdit)->setText(sText);
    // One filled field is enough to open the advanced group, so that values in force are not
    // hidden.
    AnyText = AnyText || !sText.isEmpty();
  }
  // With the signal blocked, the fold handler runs exactly once, through the direct call below.
  // That call is needed anyway, because setting the tick to the state it already has emits
  // nothing.
  const bool Blocked = groupBoxAdvanced->blockSignals(true);
  groupBoxAdvanced->setChecked(AnyText);
  groupBoxAdvanced->blockSignals(Blocked);
  OnCheckBoxAdvancedClicked();
}

// Changes only the settings list; ApplySettings is what passes the result on to the command.
void CSemihostSettingsDialog::StoreSettings() {
  for (const PERMISSION_BOX& b : kPermissionBoxes) {
    switch ((this->*b.pBox)->currentIndex()) {
      case 1: SemihostSetSetting(b.sKey, 1); break;
      case 2: SemihostSetSetting(b.sKey, 0); break;
      default: SemihostRemoveSetting(b.sKey); break;
    }
  }
  for (const PERMISSION_BOX& b : kModeBoxes) {
    const int Index = (this->*b.pBox)->currentIndex();
    // Index 0 is the default, so the key is removed and the configuration string stays short. An
    // empty selection (-1) is treated the same way.
    if (Index <= 0) {
      SemihostRemoveSetting(b.sKey);
    } else {
      SemihostSetSetting(b.sKey, static_cast<U64>(Index));
    }
  }
  for (const NUMBER_EDIT& e : kNumberEdits) {
    const QString sText = (this->*e.pEdit)->text().trimmed();
    if (sText.isEmpty()) {
      SemihostRemoveSetting(e.sKey);
    } else {
      bool Ok = false;
      // Storing a number normalises its text: 0x2a becomes 0x2A and 010, read as octal, becomes 8.
      // Text that is no number is stored as 0.
      const qulonglong Value = sText.toULongLong(&Ok, 0);
      SemihostSetSetting(e.sKey, Ok ? Value : 0);
    }
  }
}

// Storing comes first, because the configuration string is built from the settings list. The
// action gets the string both as its argument values and with the call that performs it.
void CSemihostSettingsDialog::ApplySettings() {
  StoreSettings();
  ACTION_SetArgValues(SEMIHOST_CONFIG_COMMAND_ID, SemihostGetConfigString());
  ACTION_Perform(SEMIHOST_CONFIG_COMMAND_ID, SemihostGetConfigString());
}

// Picks the last item of each mode box: index 2 for SVC and BKPT, 1 for breakpoints. The input
// mode is left alone. ApplySettings then stores every field in the tables, so the others are
// written as the widgets hold them.
void CSemihostSettingsDialog::DisableSemihosting() {
  for (QComboBox* pBox : {comboBoxModeSVC, comboBoxModeBKPT, comboBoxModeBP}) {
    pBox->setCurrentIndex(pBox->count() - 1);
  }
  ApplySettings();
  // Changes the project's text without saving its file, and does so only when there is project
  // text to change.
  if (PROJECT_HasScriptText()) SemihostKeepInProject();
}

void CSemihostSettingsDialog::showEvent(QShowEvent* pEvent) {
  // Loading comes before the move, because folding the advanced group can change the height that
  // the centring uses.
  LoadSettings();
  CDialog::showEvent(pEvent);
  if (QWidget* pParent = parentWidget()) {
    // Puts the two centres on each other. A parent at (100,100) of 800x600 has its centre at
    // (499,399); a dialog of 400x300 has its own at (199,149), so it moves to (300,250).
    move(pParent->geometry().center() - rect().center());
  }
}

// The settings must be applied first, since the project line is made from the settings list and
// not from the widgets.
void CSemihostSettingsDialog::OnButtonSaveToProjectClicked() {
  ApplySettings();
  SemihostSaveToProject();
  accept();
}

void CSemihostSettingsDialog::OnButtonCancelClicked() { reject(); }

void CSemihostSettingsDialog::OnButtonOkClicked() {
  ApplySettings();
  accept();
}

void CSemihostSettingsDialog::OnCheckBoxAdvancedClicked() {
  if (groupBoxAdvanced->isChecked()) {
    groupBoxAdvanced->setFlat(false);
    frameAdvanced->setVisible(true);
    // Lifts the height limit that the folded state below sets; otherwise the frame would be
    // visible but cut off.
    groupBoxAdvanced->setMaximumHeight(16777215);
  } else {
    groupBoxAdvanced->setFlat(true);
    frameAdvanced->setVisible(false);
    // Leaves room for about the title row, so that the tick box stays reachable to open the group
    // again.
    groupBoxAdvanced->setMaximumHeight(style()->pixelMetric(QStyle::PM_IndicatorHeight) +
                                       groupBoxAdvanced->fontMetrics().height());
  }
  // A hidden dialog (at construction) takes its size when shown; events are not run then.
  if (!isVisible()) return;
  // Pending layout events are run before the size hint is read, so that it reflects the frame just
  // shown or hidden. The width stays as it is, and the second call lets the new size take effect
  // at once.
  ProcessEventsFor(10);
  resize(width(), minimumSizeHint().height());
  ProcessEventsFor(10);
}

#include "moc_SemihostSettingsDialog.cpp"
