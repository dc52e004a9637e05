/*
 * Builds the form in code, fills its lists from constant names and program symbols, and converts
 * between widget texts and a WP_RECORD. Input changes end in UpdateControls, which parses the
 * fields through GetWatchpoint and sets the OK button from the result, so the check and the
 * returned record share one code path. Construction order counts: widgets first, then lists and
 * defaults, then signal connections, then the stored settings, whose signals already run the
 * slots. Apart from the mode, the widgets hold the whole state, and the destructor writes them
 * back under the keys that the constructor reads.
 */
#include "views/breakpoints/WatchpointDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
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

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "commands/ScriptConstants.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {


// RestoreSettings and StoreSettings share this path, so what one writes the other finds.
const QStringList& WatchpointSettingsGroup() {
  static const QStringList s_Group{QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")};
  return s_Group;
}

const QStringList& MaskItems() {
  static const QStringList s_Items{"FF000000", "FFFF0000", "FFFFFF00", "FFFFFFFF",
                                   "00FFFFFF", "0000FFFF", "000000FF", "00000000"};
  return s_Items;
}

// The object name matters: the constructor looks four of these labels up by name and uses the
// result without a null test.
QLabel* Label(QWidget* pParent, const char* sName, const char* sText) {
  auto* p = new QLabel(QString::fromLatin1(sText), pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

// NoInsert keeps a typed mask as edit text without adding it to the list when Enter is pressed.
QComboBox* MaskCombo(QWidget* pParent, const char* sName) {
  auto* p = new QComboBox(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setEditable(true);
  p->setInsertPolicy(QComboBox::NoInsert);
  p->addItems(MaskItems());
  return p;
}

// The access lists are filled with this text, SetWatchpoint searches them for it, and
// GetWatchpoint hands it to CONST_ParseValue, so entries made in another way would not be found
// again.
QString AccessDisplayText(const char* sName) { return QString::fromLatin1(CONST_GetDisplayText(sName)); }

// The bits of a value that a data breakpoint compares.
constexpr U64 kValueBits = 0xFFFFFFFFull;

// The largest address, mask and match value of the core.
U64 MaxValue() {
  // Four bits per digit: 8 digits give (1 << 32) - 1 = 0xFFFFFFFF. With 16 digits the shift would
  // be by 64, which C++ leaves undefined, so all ones are returned directly.
  const int Digits = BREAK_GetAddrDigits();
  return Digits >= 16 ? ~0ull : (1ull << (4 * Digits)) - 1;
}

// A hexadecimal field: "0x" allowed, no sign, at most the core's address size.
bool ParseHexField(const QString& sText, U64 Max, U64* pValue) {
  // Surrounding blanks are dropped first, so " 0x20 " gives 0x20. An empty field or a bare "0x"
  // fails, and on failure the caller's value stays as it was.
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  bool IsOk = false;
  const qulonglong v = s.toULongLong(&IsOk, 16);
  // The plus sign needs its own test because toULongLong accepts it.
  if (!IsOk || s.startsWith(QLatin1Char('+')) || v > Max) {
    return false;
  }
  *pValue = v;
  return true;
}

// The match is exact and case-sensitive. A text that is not among the items, such as a symbol of
// another program, selects the first item.
void SelectItem(QComboBox* pBox, const QString& sText) {
  const int i = pBox->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  pBox->setCurrentIndex(i >= 0 ? i : 0);
}

}  // namespace

CWatchpointDialog::CWatchpointDialog(QWidget* pParent) : CDialog(pParent) {
  BuildForm();
  GUI_SetupTableView(this);
  // BuildForm put fixed texts into both access lists. They are replaced here because later
  // searches compare with the texts of AccessDisplayText.
  comboBoxAccessType->clear();
  for (const char* s : {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE"}) {
    comboBoxAccessType->addItem(AccessDisplayText(s));
  }
  comboBoxAccessSize->clear();
  // OnComboBoxExpressionTextChanged selects by position: 0 any, 1 byte, 2 halfword, 3 word. A
  // change of this order must be made there too.
  for (const char* s : {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", "AW_WORD"}) {
    comboBoxAccessSize->addItem(AccessDisplayText(s));
  }
  QStringList Names;
  if (ELFWRAP_IsProgramOpen()) {
    ELFWRAP_LOCK();
    for (const ELF_SYM_HANDLE h : ELFWRAP_GetLocalSyms(false)) {
      // An address of ~0 means that the symbol has none, and UpdateControls would refuse it, so
      // such locals are not offered.
      if (ELFWRAP_GetSymAddr(h, false) != ~0ull) {
        Names << ELFWRAP_GetSymName(h, 0);
      }
    }
    Names << ELFWRAP_GetSymNames(ELFWRAP_GetGlobalVars());
  }
  Names.removeAll(QString());
  TEXT_SortCaseInsensitive(Names);
  comboBoxExpression->addItems(Names);
  // The size hint follows the longest symbol name. A third of it as the minimum, 198 for a hint of
  // 600, keeps long names from forcing a very wide dialog.
  comboBoxExpression->setMinimumWidth(static_cast<int>(0.33 * comboBoxExpression->sizeHint().width()));
  // These defaults are set before the signals are connected, so they run none of this class's
  // slots. RestoreSettings replaces most of them further down.
  editBoxAddress->setText(QStringLiteral("0"));
  comboBoxAddrMask->setCurrentIndex(0);
  editBoxValue->setText(QStringLiteral("0"));
  comboBoxValueMask->setEditText(QStringLiteral("0"));
  comboBoxExpression->setEditText(QStringLiteral("main"));
  comboBoxAccessType->setCurrentIndex(0);
  comboBoxAccessSize->setCurrentIndex(0);
  radioButtonExpression->setChecked(true);
  frameValue->hide();
  // One width for all four labels, the wider of the two texts plus 25, lines up the columns of the
  // address grid and the value grid.
  const int LabelWidth = qMax(GUI_GetTextWidth(0, QStringLiteral("Address:")), GUI_GetTextWidth(0, QStringLiteral("Mask:"))) + 25;
  for (const char* s : {"labelAddress", "labelAddrMask", "labelValue", "labelValueMask"}) {
    findChild<QLabel*>(QLatin1String(s))->setFixedWidth(LabelWidth);
  }
  QPushButton* pOk = buttonBox->button(QDialogButtonBox::Ok);
  pOk->setDefault(true);
  pOk->setFocus();
  // Switching the exclusive pair toggles both buttons, so the slot runs twice. That does no harm,
  // as UpdateControls derives everything from the current widget states.
  connect(radioButtonExpression, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  connect(radioButtonManual, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  // The clicked signal is sent for user actions and not for setChecked, so restoring the settings
  // does not start the resizing in this slot.
  connect(checkBoxIgnoreValue, &QCheckBox::clicked, this, &CWatchpointDialog::OnCheckboxIgnoreValueClicked);
  connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnComboBoxExpressionTextChanged);
  // Qt runs slots in the order of their connection, so the access size has been preset from the
  // expression before the fields are checked here.
  connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  connect(editBoxAddress, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  connect(editBoxValue, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  // Typing into the editable mask boxes reports through editTextChanged, while the two access
  // lists are not editable and report through currentIndexChanged. Connecting both signals covers
  // either kind.
  for (QComboBox* p : {comboBoxAddrMask, comboBoxAccessType, comboBoxAccessSize, comboBoxValueMask}) {
    connect(p, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(p, &QComboBox::currentIndexChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  }
  RestoreSettings();
  UpdateControls();
  adjustSize();
  resize(minimumSizeHint());
  resize(static_cast<int>(1.3 * width()), minimumSizeHint().height());
  SetMode(0);
}

// The child widgets still exist here, because the QWidget base destructor deletes them after this
// body has run.
CWatchpointDialog::~CWatchpointDialog() { StoreSettings(); }

// Creates the widgets and layouts with Qt parents that own them, so nothing is deleted by hand. It
// must run before anything else touches the widget pointers, which are null until then.
void CWatchpointDialog::BuildForm() {
  setObjectName(QStringLiteral("WatchpointDialog"));
  resize(308, 433);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/watchpoint-add.png")));
  setWindowTitle(QStringLiteral("Set Data Breakpoint"));
  auto* pTop = new QVBoxLayout(this);
  pTop->setObjectName(QStringLiteral("verticalLayout_3"));
  pTop->setSpacing(7);
  pTop->setContentsMargins(9, 10, 9, 8);

  groupBoxDataLocation = new QGroupBox(QStringLiteral("Data Location"), this);
  groupBoxDataLocation->setObjectName(QStringLiteral("groupBoxDataLocation"));
  groupBoxDataLocation->setToolTip(QStringLiteral("Data Location"));
  auto* pLoc = new QVBoxLayout(groupBoxDataLocation);
  pLoc->setObjectName(QStringLiteral("verticalLayout"));
  pLoc->setContentsMargins(11, 10, 11, 11);
  QFrame* pRadioFrame = GUI_NewPlainFrame(groupBoxDataLocation, "frameRadioGroup");
  auto* pRadios = new QHBoxLayout(pRadioFrame);
  pRadios->setObjectName(QStringLiteral("horizontalLayout"));
  pRadios->setSpacing(0);
  pRadios->setContentsMargins(0, 0, 0, 0);
  radioButtonExpression = new QRadioButton(QStringLiteral("From Expression  "), pRadioFrame);
  radioButtonExpression->setObjectName(QStringLiteral("radioButtonExpression"));
  radioButtonExpression->setChecked(true);
  radioButtonManual = new QRadioButton(QStringLiteral("Manual"), pRadioFrame);
  radioButtonManual->setObjectName(QStringLiteral("radioButtonManual"));
  auto* pGroup = new QButtonGroup(this);
  pGroup->setObjectName(QStringLiteral("buttonGroup"));
  pGroup->addButton(radioButtonExpression);
  pGroup->addButton(radioButtonManual);
  pRadios->addWidget(radioButtonExpression);
  pRadios->addWidget(radioButtonManual);
  pLoc->addWidget(pRadioFrame);
  QFrame* pFrame = GUI_NewPlainFrame(groupBoxDataLocation, "frame");
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  // The expression and address frames share one row. UpdateControls sets the unused one to zero
  // width, so both stay in the layout.
  frameExpression = GUI_NewPlainFrame(pFrame, "frameExpression");
  auto* pExpr = new QVBoxLayout(frameExpression);
  pExpr->setObjectName(QStringLiteral("verticalLayout_6"));
  pExpr->setSpacing(3);
  pExpr->setContentsMargins(0, 0, 0, 0);
  pExpr->addWidget(Label(frameExpression, "labelExpression", "Expression:"));
  comboBoxExpression = new QComboBox(frameExpression);
  comboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
  comboBoxExpression->setEditable(true);
  comboBoxExpression->setInsertPolicy(QComboBox::NoInsert);
  pExpr->addWidget(comboBoxExpression);
  frameAddress = GUI_NewPlainFrame(pFrame, "frameAddress");
  auto* pAddr = new QGridLayout(frameAddress);
  pAddr->setObjectName(QStringLiteral("gridLayout"));
  pAddr->setContentsMargins(0, 0, 0, 0);
  pAddr->setHorizontalSpacing(9);
  pAddr->setVerticalSpacing(3);
  pAddr->setColumnStretch(0, 1);
  pAddr->setColumnStretch(1, 1);
  pAddr->addWidget(Label(frameAddress, "labelAddress", "Address:"), 0, 0);
  pAddr->addWidget(Label(frameAddress, "labelAddrMask", "Mask:"), 0, 1);
  editBoxAddress = new QLineEdit(frameAddress);
  editBoxAddress->setObjectName(QStringLiteral("editBoxAddress"));
  comboBoxAddrMask = MaskCombo(frameAddress, "comboBoxAddrMask");
  pAddr->addWidget(editBoxAddress, 1, 0);
  pAddr->addWidget(comboBoxAddrMask, 1, 1);
  pRow->addWidget(frameExpression);
  pRow->addWidget(frameAddress);
  pLoc->addWidget(pFrame);
  pTop->addWidget(groupBoxDataLocation);

  auto* pAccess = new QGroupBox(QStringLiteral("Access Condition"), this);
  pAccess->setObjectName(QStringLiteral("groupBoxAccessCondition"));
  pAccess->setToolTip(QStringLiteral("Access Condition"));
  auto* pAccessLayout = new QVBoxLayout(pAccess);
  pAccessLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  pAccessLayout->setSpacing(7);
  pAccessLayout->setContentsMargins(11, 10, 11, 11);
  comboBoxAccessType = new QComboBox(pAccess);
  comboBoxAccessType->setObjectName(QStringLiteral("comboBoxAccessType"));
  comboBoxAccessType->addItems({"Read/Write", "Read Only", "Write Only"});
  pAccessLayout->addWidget(comboBoxAccessType);
  QFrame* pSizeFrame = GUI_NewPlainFrame(pAccess, "frameAccessSize");
  auto* pSize = new QVBoxLayout(pSizeFrame);
  pSize->setObjectName(QStringLiteral("verticalLayout_9"));
  pSize->setSpacing(3);
  pSize->setContentsMargins(0, 0, 0, 0);
  pSize->addWidget(Label(pSizeFrame, "labelAccessSize", "Access Size:"));
  comboBoxAccessSize = new QComboBox(pSizeFrame);
  comboBoxAccessSize->setObjectName(QStringLiteral("comboBoxAccessSize"));
  comboBoxAccessSize->addItems({"Word", "HalfWord", "Byte", "Ignored"});
  pSize->addWidget(comboBoxAccessSize);
  pAccessLayout->addWidget(pSizeFrame);
  pTop->addWidget(pAccess);

  auto* pValue = new QGroupBox(QStringLiteral("Value Condition"), this);
  pValue->setObjectName(QStringLiteral("groupBoxValueCondition"));
  pValue->setToolTip(QStringLiteral("Value Match Condition"));
  pValue->setWhatsThis(QStringLiteral("The breakpoint is only triggered when it's data matches the given value"));
  auto* pValueLayout = new QVBoxLayout(pValue);
  pValueLayout->setObjectName(QStringLiteral("verticalLayout_5"));
  pValueLayout->setSpacing(7);
  pValueLayout->setContentsMargins(11, 10, 11, 11);
  checkBoxIgnoreValue = new QCheckBox(QStringLiteral("Ignored"), pValue);
  checkBoxIgnoreValue->setObjectName(QStringLiteral("checkBoxIgnoreValue"));
  checkBoxIgnoreValue->setChecked(true);
  pValueLayout->addWidget(checkBoxIgnoreValue);
  frameValue = GUI_NewPlainFrame(pValue, "frameValue");
  auto* pValueGrid = new QGridLayout(frameValue);
  pValueGrid->setObjectName(QStringLiteral("gridLayout_2"));
  pValueGrid->setContentsMargins(0, 0, 0, 0);
  pValueGrid->setHorizontalSpacing(9);
  pValueGrid->setVerticalSpacing(3);
  pValueGrid->addWidget(Label(frameValue, "labelValue", "Value (hex):"), 0, 0);
  pValueGrid->addWidget(Label(frameValue, "labelValueMask", "Mask (hex):"), 0, 1);
  editBoxValue = new QLineEdit(frameValue);
  editBoxValue->setObjectName(QStringLiteral("editBoxValue"));
  comboBoxValueMask = MaskCombo(frameValue, "comboBoxValueMask");
  pValueGrid->addWidget(editBoxValue, 1, 0);
  pValueGrid->addWidget(comboBoxValueMask, 1, 1);
  pValueLayout->addWidget(frameValue);
  pTop->addWidget(pValue);
  pTop->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  // The expanding spacer takes up spare height, so the group boxes stay together at the top and
  // the buttons at the bottom.
  pTop->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  pTop->addWidget(buttonBox);
  // Each pair of neighbours is chained, ten calls for eleven widgets. This comes last because all
  // the widgets must already exist in the same window.
  QWidget* aOrder[] = {buttonBox, radioButtonExpression, radioButtonManual, comboBoxExpression, editBoxAddress,
                       comboBoxAddrMask, comboBoxAccessType, comboBoxAccessSize, checkBoxIgnoreValue, editBoxValue,
                       comboBoxValueMask};
  for (size_t i = 1; i < std::size(aOrder); ++i) {
    setTabOrder(aOrder[i - 1], aOrder[i]);
  }
}

// A record without a symbol switches to manual entry, any other to the expression. The address
// text is filled in both cases, so it is there if the user changes over.
void CWatchpointDialog::SetWatchpoint(const WP_RECORD& Wp) {
  (Wp.Symbol.isEmpty() ? radioButtonManual : radioButtonExpression)->setChecked(true);
  editBoxAddress->setText(TEXT_FormatHex(Wp.Wp.Addr, BREAK_GetAddrDigits(), false, false, false));
  const int i = comboBoxExpression->findText(Wp.Symbol, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) {
    comboBoxExpression->setCurrentIndex(i);
  } else {
    comboBoxExpression->setEditText(Wp.Symbol);
  }
  // The width is selected after the expression, since changing the expression text presets the
  // access size from the symbol and would otherwise overwrite the record's width. A width without
  // a list entry leaves the selection alone.
  const int Size = comboBoxAccessSize->findText(AccessDisplayText(CONST_GetAccessWidthName(Wp.Wp.AccessSize)),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Size >= 0) {
    comboBoxAccessSize->setCurrentIndex(Size);
  }
  const int Type = comboBoxAccessType->findText(AccessDisplayText(CONST_GetAccessTypeName(Wp.Wp.AccessType)),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Type >= 0) {
    comboBoxAccessType->setCurrentIndex(Type);
  }
  // Called explicitly because setting a widget to the state it already has sends no signal.
  UpdateControls();
}

// Disabling the group blocks editing but not reading: GetWatchpoint still takes the location from
// the disabled fields. A mode other than 0 or 1 is stored and changes neither title nor group.
void CWatchpointDialog::SetMode(int NewMode) {
  Mode = NewMode;
  if (Mode == 0) {
    setWindowTitle(QStringLiteral("Set Data Beakpoint"));
    groupBoxDataLocation->setEnabled(true);
  } else if (Mode == 1) {
    setWindowTitle(QStringLiteral("Edit Data Breakpoint"));
    groupBoxDataLocation->setEnabled(false);
  }
}

// Addresses, masks and match values keep all their bits up to the core's address size;
// larger values describe no data breakpoint.
WP_RECORD CWatchpointDialog::GetWatchpoint() const {
  // An access type that does not parse or lies outside 0 to 255 makes the whole record empty,
  // whereas an unreadable width below falls back to AW_ANY.
  const I64 Type = CONST_ParseValue(comboBoxAccessType->currentText());
  if (Type < 0 || Type > 255) {
    return WP_RECORD();
  }
  I64 Width = CONST_ParseValue(comboBoxAccessSize->currentText());
  if (Width < 0) {
    Width = AW_ANY;
  }
  const U64 Max = MaxValue();
  // A set mask bit excludes that bit from the comparison, so all ones with a match value of 0
  // stands for no value condition. These values remain when the check box is ticked.
  U64 Match = 0;
  U64 ValueMask = ~0ull;
  if (!checkBoxIgnoreValue->isChecked()) {
    if (!ParseHexField(editBoxValue->text(), Max, &Match) ||
        !ParseHexField(comboBoxValueMask->currentText(), ~0ull, &ValueMask)) {
      return WP_RECORD();
    }
    // With FFFFFFFF, also the default of the stored mask, the mask becomes 0 and the whole value
    // is compared. FFFFFF00 is kept and compares the low byte alone.
    if ((ValueMask & kValueBits) == kValueBits) {
      // A mask that ignores every bit of the value would leave no value to match.
      ValueMask = 0;
    }
  }
  // In this mode the address fields are not read: the expression text goes to
  // BREAK_BuildWatchpoint, and a bad manual address cannot reject it.
  if (radioButtonExpression->isChecked()) {
    return BREAK_BuildWatchpoint(comboBoxExpression->currentText(), BP_STATE_ON, static_cast<I32>(Type),
                                 static_cast<I32>(Width), Match, ValueMask);
  }
  U64 Addr = 0;
  U64 AddrMask = 0;
  if (!ParseHexField(editBoxAddress->text(), Max, &Addr) ||
      !ParseHexField(comboBoxAddrMask->currentText(), Max, &AddrMask)) {
    return WP_RECORD();
  }
  WP_RECORD r;
  r.Wp.Addr = Addr;
  r.Wp.AddrMask = AddrMask;
  r.Wp.Data = Match;
  r.Wp.DataMask = ValueMask;
  r.Wp.Result = 0;
  r.Wp.State = BP_STATE_ON;
  r.Wp.AccessType = static_cast<I32>(Type);
  r.Wp.AccessSize = static_cast<I32>(Width);
  r.IsValidRecord = true;
  return r;
}

// Safe to call repeatedly, since it changes no input field and reads everything afresh.
void CWatchpointDialog::UpdateControls() {
  frameAddress->setFixedWidth(radioButtonManual->isChecked() ? QWIDGETSIZE_MAX : 0);
  frameExpression->setFixedWidth(radioButtonExpression->isChecked() ? QWIDGETSIZE_MAX : 0);
  frameValue->setVisible(!checkBoxIgnoreValue->isChecked());
  const WP_RECORD w = GetWatchpoint();
  // An address of ~0 counts as none: sixteen F digits parse on a core with 16-digit addresses and
  // still leave OK disabled.
  buttonBox->button(QDialogButtonBox::Ok)->setEnabled(w.Wp.State != BP_STATE_UNKNOWN && w.Wp.Addr != ~0ull);
}

void CWatchpointDialog::OnRadioGroupSelectionChanged() { UpdateControls(); }

void CWatchpointDialog::OnInputFieldTextChanged() { UpdateControls(); }

// Showing or hiding the value frame changes the minimum height only after the layout has handled
// its events, so these run before the hint is read. User input is held back so that a second click
// cannot re-enter the slot, and painting stays off to avoid flicker.
void CWatchpointDialog::OnCheckboxIgnoreValueClicked() {
  setUpdatesEnabled(false);
  UpdateControls();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  resize(width(), minimumSizeHint().height());
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  setUpdatesEnabled(true);
}

void CWatchpointDialog::OnComboBoxExpressionTextChanged() {
  // The value need not be readable: the symbol's address and size are enough.
  const CSymbol Sym = EXPR_Evaluate(comboBoxExpression->currentText());
  if (!Sym.IsValid() || Sym.GetAddress() == ~0ull) {
    return;
  }
  const U64 Size = Sym.ByteSize;
  // A 2-byte variable selects halfword, and 3 bytes are rounded up to a word. Sizes such as 0, 8
  // or 12 fit no single width and select any. An expression without an address leaves the
  // selection unchanged.
  comboBoxAccessSize->setCurrentIndex(Size == 1 ? 1 : Size == 2 ? 2 : (Size == 3 || Size == 4) ? 3 : 0);
}

// The symbol comes before the access size on purpose: selecting it can preset the size through the
// connected slot, and the stored size must win.
void CWatchpointDialog::RestoreSettings() {
  const QStringList& g = WatchpointSettingsGroup();
  // False leaves the constructor's choice of the expression button, while true unchecks that
  // button through the group.
  radioButtonManual->setChecked(GetSettingValue(g, QStringLiteral("Manual Data Location"), false).toBool());
  SelectItem(comboBoxExpression, GetSettingValue(g, QStringLiteral("Symbol Name"), QString()).toString());
  checkBoxIgnoreValue->setChecked(GetSettingValue(g, QStringLiteral("Ingnore Value Conditon"), true).toBool());
  editBoxAddress->setText(GetSettingValue(g, QStringLiteral("Address"), QStringLiteral("0")).toString());
  // The mask boxes take free text, so it is put back as typed. The fixed lists go through
  // SelectItem instead.
  comboBoxAddrMask->setEditText(GetSettingValue(g, QStringLiteral("Address Mask"), QStringLiteral("0")).toString());
  SelectItem(comboBoxAccessType, GetSettingValue(g, QStringLiteral("Access Condition"), QString()).toString());
  SelectItem(comboBoxAccessSize, GetSettingValue(g, QStringLiteral("Access Size"), QString()).toString());
  editBoxValue->setText(GetSettingValue(g, QStringLiteral("Value"), QStringLiteral("0")).toString());
  comboBoxValueMask->setEditText(
      GetSettingValue(g, QStringLiteral("Value Mask"), TEXT_FormatHex(0xFFFFFFFFull)).toString());
  // Needed for the check box, whose setChecked runs no slot here: this call shows or hides the
  // value frame to match it.
  UpdateControls();
}

// Stores the texts as they stand, without parsing, so an incomplete entry comes back too. The key
// strings must match those in RestoreSettings letter for letter, or the value falls back to its
// default.
void CWatchpointDialog::StoreSettings() {
  const QStringList& g = WatchpointSettingsGroup();
  SetSettingValue(g, QStringLiteral("Manual Data Location"), radioButtonManual->isChecked());
  SetSettingValue(g, QStringLiteral("Ingnore Value Conditon"), checkBoxIgnoreValue->isChecked());
  SetSettingValue(g, QStringLiteral("Symbol Name"), comboBoxExpression->currentText());
  SetSettingValue(g, QStringLiteral("Address"), editBoxAddress->text());
  SetSettingValue(g, QStringLiteral("Address Mask"), comboBoxAddrMask->currentText());
  SetSettingValue(g, QStringLiteral("Access Condition"), comboBoxAccessType->currentText());
  SetSettingValue(g, QStringLiteral("Access Size"), comboBoxAccessSize->currentText());
  SetSettingValue(g, QStringLiteral("Value"), editBoxValue->text());
  SetSettingValue(g, QStringLiteral("Value Mask"), comboBoxValueMask->currentText());
}

#include "moc_WatchpointDialog.cpp"
