/*
 * Builds the trace settings dialog and its two sub-dialogs for pin timing and the trace file, and
 * turns what the user chose into command lines. Load copies the system variables into the widgets,
 * and GetCommands compares the widgets with the variables through a filter and returns command
 * texts. OK runs the changed ones through the console window, while saving to the project takes
 * the non-default ones first. The settings dialog owns the sub-dialogs and must hand the chosen
 * port width to the timing dialog before using it. SWO speeds and the measured core clock arrive
 * later through device callbacks, which refill the fields.
 */
#include "views/trace/TraceSettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/AppPaths.h"
#include "base/NumberParse.h"
#include "base/SysVars.h"
#include "base/Units.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ConsoleWindow.h"
#include "commands/ScriptConstants.h"
#include "gui/GuiUtil.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"

namespace {

// The commands the dialogs produce.
enum {
  ID_CMD_EDIT_SYSVAR = 23,
  ID_CMD_CONFIG_SWO = 131,
  ID_CMD_SET_TRACE_SOURCE = 146,
  ID_CMD_SET_TRACE_PORT_WIDTH = 147,
  ID_CMD_SET_TRACE_TIMING = 148,
  ID_CMD_SET_TRACE_FILE = 149,
};
// Highest index the TRACEDLG_ functions accept; anything outside 0 ... 87 counts as not different
// and yields no command.
constexpr int kLastSysVar = 87;
// In picoseconds, as are the delay variables: 2000 is listed as "+2.00 ns".
constexpr int kDefaultDelay = 2000;
// The source numbers are both the value of VAR_TRACE_SOURCE and the index in the source box, whose
// items run None, Trace Pins, Trace Buffer, SWO from 0.
constexpr int kSourceTracePins = 1;
constexpr int kSourceSWO = 3;

// Does no range check, so an index that comes from a caller has to be tested against kLastSysVar
// first.
SYSVAR* Var(int Index) { return &SysVarTable[Index]; }
U64 VarValue(int Index) { return SYSVAR_GetValue(Var(Index)); }

bool ProbeHasSWO() { return CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO) != 0; }

QString CommandText(int Id, const QVariant& v0 = QVariant(), const QVariant& v1 = QVariant(),
                    const QVariant& v2 = QVariant(), const QVariant& v3 = QVariant()) {
  // The values are stored with the action first because the text is then asked for by Id alone;
  // arguments not given go in as invalid variants.
  ACTION_SetArgValues(Id, v0, v1, v2, v3);
  return ACTION_GetCommandText(Id);
}

// Runs the commands in list order, so a list that sets the trace source first has it set before
// the settings that belong to it. Results are not looked at, and an empty list does nothing.
void RunCommands(const QStringList& aCommands) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  for (const QString& s : aCommands) {
    pConsole->ExecuteCommand(s);
  }
}

QToolButton* NewChooseButton(QWidget* pParent, const char* sName) {
  auto* p = new QToolButton(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setText(QStringLiteral("..."));
  p->setToolTip(QStringLiteral("Choose via Dialog"));
  p->setMaximumWidth(24);
  return p;
}

QDialogButtonBox* NewOkCancel(QWidget* pParent) {
  auto* p = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pParent);
  p->setObjectName(QStringLiteral("buttonBox"));
  return p;
}

// The SI table is tried first and the size table only when that fails, so a text both tables
// accept gets its SI meaning. On failure *pValue is 0, which lets GetSizeValue ignore the result.
bool ParseSize(const QString& s, double* pValue) {
  bool Ok = false;
  double v = TEXT_ParseDouble(s, UNIT_TABLE_SI, &Ok);
  if (!Ok) {
    v = TEXT_ParseDouble(s, UNIT_TABLE_SIZE, &Ok);
  }
  *pValue = Ok ? v : 0;
  return Ok;
}

// Zero, negative values and NaN give 0, because the comparison is false for them. Others go to the
// nearest integer with halves rounded up, so 2.5 gives 3.
U64 RoundToU64(double v) { return v > 0 ? static_cast<U64>(std::llround(v)) : 0; }

}  // namespace

// Decides whether a setting belongs in a command list. TCF_CHANGED compares with the variable's
// present value and TCF_NON_DEFAULT with its default, whatever the present value is: a variable
// already at a non-default 4 differs for the second filter but not for the first. An unknown
// filter selects nothing.
bool TRACEDLG_SysVarDiffers(int Index, U64 Value, int Filter) {
  if (Index < 0 || Index > kLastSysVar) {
    return false;
  }
  switch (Filter) {
    case TCF_ALL: return true;
    case TCF_CHANGED: return Value != VarValue(Index);
    case TCF_NON_DEFAULT: return Value != SYSVAR_GetDefaultValue(Var(Index));
    default: return false;
  }
}

// Returns 0 with the command in *psOut, or -1 with *psOut left untouched, so a caller can reuse
// one string for several settings and must append it only on 0.
int TRACEDLG_MakeSysVarCommand(int Filter, int Index, U64 Value, QString* psOut) {
  if (Index < 0 || Index > kLastSysVar || !TRACEDLG_SysVarDiffers(Index, Value, Filter)) {
    return -1;
  }
  *psOut = CommandText(ID_CMD_EDIT_SYSVAR, QString::fromUtf8(Var(Index)->sName), QString::number(Value));
  return 0;
}

// 2000 gives "+2.00 ns", 0 gives "0.00 ns" and -50 gives "-0.05 ns". The text doubles as a key:
// Load finds the list entry by it and GetDelay reads the number back from it, so a change of
// format must keep both working.
QString TRACEDLG_FormatDelay(int ps) {
  return QStringLiteral("%1%2 ns").arg(ps > 0 ? QStringLiteral("+") : QString()).arg(ps / 1000.0, 0, 'f', 2);
}

// ---- Trace Timing ----

CTraceTimingDialog::CTraceTimingDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("CTraceTimingDialog"));
  setWindowTitle(QStringLiteral("Trace Timing"));
  // Only a starting value. The settings dialog overwrites it with the width chosen there, which
  // may not be in the variable yet.
  m_PortWidth = static_cast<int>(VarValue(VAR_TRACE_PORT_WIDTH));
  auto* pLayout = new QVBoxLayout(this);
  m_pOverride = new QCheckBox(QStringLiteral("Override Timings"), this);
  m_pOverride->setObjectName(QStringLiteral("checkBoxOverrideTimings"));
  pLayout->addWidget(m_pOverride);
  m_pFrameTiming = GUI_NewPlainFrame(this, "frameTraceTiming");
  auto* pTiming = new QVBoxLayout(m_pFrameTiming);
  m_pIdentical = new QCheckBox(QStringLiteral("Identical delays for all data lines"), m_pFrameTiming);
  m_pIdentical->setObjectName(QStringLiteral("checkBoxIdenticalDelays"));
  m_pIdentical->setChecked(true);
  pTiming->addWidget(m_pIdentical);
  QFrame* pDelays = GUI_NewPlainFrame(m_pFrameTiming, "frameDelays");
  auto* pDelayLayout = new QVBoxLayout(pDelays);
  QStringList aItems;
  // 201 entries in steps of 50 ps; the index is (ps + 5000) / 50, so the default of 2000 ps sits
  // at 140.
  for (int ps = -5000; ps <= 5000; ps += 50) {
    aItems << TRACEDLG_FormatDelay(ps);
  }
  for (int i = 0; i < 4; i++) {
    // Object names count from 1 while labels and variables count from 0: frameDelay1 holds "Delay
    // D0:" and belongs to VAR_TRACE_PORT_DELAY_0.
    m_apRows[i] = GUI_NewPlainFrame(pDelays, QStringLiteral("frameDelay%1").arg(i + 1).toLatin1().constData());
    auto* pRow = new QHBoxLayout(m_apRows[i]);
    auto* pLabel = new QLabel(QStringLiteral("Delay D%1:").arg(i), m_apRows[i]);
    pLabel->setObjectName(QStringLiteral("labelDelay%1").arg(i + 1));
    m_apDelays[i] = new QComboBox(m_apRows[i]);
    m_apDelays[i]->setObjectName(QStringLiteral("comboBoxDelay%1").arg(i + 1));
    m_apDelays[i]->addItems(aItems);
    pRow->addWidget(pLabel);
    pRow->addWidget(m_apDelays[i]);
    pDelayLayout->addWidget(m_apRows[i]);
    // Connected after the items are added: adding the first item to an empty box changes its
    // current index and would call the slot while later rows do not exist yet.
    connect(m_apDelays[i], &QComboBox::currentIndexChanged, this, &CTraceTimingDialog::OnComboBoxDelayValueChanged);
  }
  pTiming->addWidget(pDelays);
  pLayout->addWidget(m_pFrameTiming);
  m_pButtons = NewOkCancel(this);
  pLayout->addWidget(m_pButtons);
  // The clicked signal comes from the user alone, not from setChecked, so Load can set both boxes
  // without running these slots and sets the frame's state itself.
  connect(m_pIdentical, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked);
  connect(m_pOverride, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked);
  connect(m_pButtons, &QDialogButtonBox::accepted, this, &CTraceTimingDialog::OnButtonOkClicked);
  connect(m_pButtons, &QDialogButtonBox::rejected, this, &CTraceTimingDialog::OnButtonCancelClicked);
  Load();
}

// Fills the widgets from the variables. Equality and the default test look only at the lines the
// port width uses: with width 2, delays of 2000, 2000, 500 and 500 count as identical and as
// default.
void CTraceTimingDialog::Load() {
  int aVar[4];
  for (int i = 0; i < 4; i++) {
    // The variable's value is unsigned; going through I64 brings a negative delay such as -50 back
    // with its sign.
    aVar[i] = static_cast<int>(static_cast<I64>(VarValue(VAR_TRACE_PORT_DELAY_0 + i)));
  }
  bool IsIdentical = true;
  for (int i = 1; i < m_PortWidth && i < 4; i++) {
    IsIdentical = IsIdentical && aVar[i] == aVar[0];
  }
  m_pIdentical->setChecked(m_PortWidth == 1 || IsIdentical);
  const bool IsDefault = aVar[0] == kDefaultDelay && IsIdentical;
  // Delays that differ from the default also tick the box, even with the variable off, so that
  // they show in an enabled frame.
  m_pOverride->setChecked(VarValue(VAR_TRACE_OVERRIDE_TIMINGS) != 0 || !IsDefault);
  m_pFrameTiming->setEnabled(m_pOverride->isChecked());
  for (int i = 0; i < 4; i++) {
    int k = m_apDelays[i]->findText(TRACEDLG_FormatDelay(aVar[i]));
    // A delay with no entry, such as 6000 or 2030 ps, is shown as the default.
    if (k < 0) {
      k = m_apDelays[i]->findText(TRACEDLG_FormatDelay(kDefaultDelay));
    }
    // With signals on, setting a row would run ApplyRowRules, which can copy D0 over the other
    // rows in the middle of loading.
    const bool Was = m_apDelays[i]->blockSignals(true);
    m_apDelays[i]->setCurrentIndex(k);
    m_apDelays[i]->blockSignals(Was);
  }
}

// Shows the rows the port width uses and, with identical delays, makes D1 to D3 follow D0. Called
// from showEvent and whenever a delay or the identical box changes.
void CTraceTimingDialog::ApplyRowRules() {
  // Does nothing until the first showEvent clears the flag; that event then loads the values and
  // applies the rules itself.
  if (m_IsNotShownYet) {
    return;
  }
  // Width 1 leaves D0 alone and hides the identical box, width 2 adds D1, and width 4 adds D2 and
  // D3.
  m_apRows[1]->setVisible(m_PortWidth > 1);
  m_apRows[2]->setVisible(m_PortWidth > 2);
  m_apRows[3]->setVisible(m_PortWidth > 2);
  m_pIdentical->setVisible(m_PortWidth > 1);
  const bool IsIdentical = m_pIdentical->isChecked();
  for (int i = 1; i < 4; i++) {
    m_apRows[i]->setEnabled(!IsIdentical);
    if (IsIdentical) {
      // GetDelay reads each row's own box, so D0's choice must really be copied, hidden rows
      // included. Signals are blocked because the slot would call this method again for each copy.
      const bool Was = m_apDelays[i]->blockSignals(true);
      m_apDelays[i]->setCurrentIndex(m_apDelays[0]->currentIndex());
      m_apDelays[i]->blockSignals(Was);
    }
  }
}

void CTraceTimingDialog::showEvent(QShowEvent* pEvent) {
  // The flag must be cleared before ApplyRowRules, which returns early otherwise. Loading on each
  // show drops edits left from a cancelled run, as the dialog object is reused.
  m_IsNotShownYet = false;
  Load();
  ApplyRowRules();
  CDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
}

int CTraceTimingDialog::Run() { return exec(); }

// Returns the delay of one line, 0 ... 3, in picoseconds; without override each line reads as the
// default, whatever its box shows.
int CTraceTimingDialog::GetDelay(int Line) {
  if (!m_pOverride->isChecked()) {
    return kDefaultDelay;
  }
  // Takes the part before the blank: "+1.50 ns" gives "+1.50", then 1.5 * 1000 = 1500. Rounding
  // rather than truncating keeps a product that falls just short of an integer from losing a
  // picosecond.
  const QString s = m_apDelays[Line]->currentText().section(QLatin1Char(' '), 0, 0);
  return static_cast<int>(std::lround(s.toDouble() * 1000));
}

// Returns one command with the four delays, or an empty list. The delays travel together, so a
// change to a single line, or to the override box alone, sends all four.
QStringList CTraceTimingDialog::GetCommands(int Filter) {
  int aDelay[4];
  bool IsChanged = m_pOverride->isChecked() != (VarValue(VAR_TRACE_OVERRIDE_TIMINGS) != 0);
  bool IsVarDefault = true;
  for (int i = 0; i < 4; i++) {
    aDelay[i] = GetDelay(i);
    const I64 v = static_cast<I64>(VarValue(VAR_TRACE_PORT_DELAY_0 + i));
    IsChanged = IsChanged || aDelay[i] != v;
    IsVarDefault = IsVarDefault && v == kDefaultDelay;
  }
  if (Filter == TCF_CHANGED && !IsChanged) {
    return {};
  }
  // With the box unticked but a variable still away from the default, the command is produced and
  // carries 2000 four times.
  if (Filter == TCF_NON_DEFAULT && IsVarDefault && !m_pOverride->isChecked()) {
    return {};
  }
  return {CommandText(ID_CMD_SET_TRACE_TIMING, aDelay[0], aDelay[1], aDelay[2], aDelay[3])};
}

// Describes the variables rather than the widgets, so edits that were cancelled do not show. With
// width 2 and delays of 2000 and 1500 it gives "D0 +2.00ns, D1 +1.50ns"; equal delays give a
// single "Delay +2.00 ns".
QString CTraceTimingDialog::GetSummary() {
  if (VarValue(VAR_TRACE_OVERRIDE_TIMINGS) == 0) {
    return QStringLiteral("Default");
  }
  int aVar[4];
  bool IsIdentical = true;
  for (int i = 0; i < 4; i++) {
    aVar[i] = static_cast<int>(static_cast<I64>(VarValue(VAR_TRACE_PORT_DELAY_0 + i)));
  }
  for (int i = 1; i < m_PortWidth && i < 4; i++) {
    IsIdentical = IsIdentical && aVar[i] == aVar[0];
  }
  if (m_PortWidth == 1 || IsIdentical) {
    return QStringLiteral("Delay ") + TRACEDLG_FormatDelay(aVar[0]);
  }
  QStringList a;
  for (int i = 0; i < m_PortWidth && i < 4; i++) {
    a << QStringLiteral("D%1 %2").arg(i).arg(TRACEDLG_FormatDelay(aVar[i]).remove(QLatin1Char(' ')));
  }
  return a.join(QStringLiteral(", "));
}

void CTraceTimingDialog::OnComboBoxDelayValueChanged() { ApplyRowRules(); }

void CTraceTimingDialog::OnButtonOkClicked() {
  m_ResultCode = 1;
  // GetCommands compares the override box with its variable, so it has to run before the variable
  // is written below. The box is not an argument of the timing command, hence the separate write.
  RunCommands(GetCommands(TCF_CHANGED));
  SYSVAR_SetValue(Var(VAR_TRACE_OVERRIDE_TIMINGS), m_pOverride->isChecked() ? 1 : 0, false);
  accept();
}

void CTraceTimingDialog::OnButtonCancelClicked() {
  m_ResultCode = 0;
  reject();
}

void CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked() { ApplyRowRules(); }

void CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked() { m_pFrameTiming->setEnabled(m_pOverride->isChecked()); }

// ---- Trace File ----

CTraceFileDialog::CTraceFileDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("CTraceFileDialog"));
  setWindowTitle(QStringLiteral("Trace File"));
  auto* pLayout = new QVBoxLayout(this);
  m_pEnable = new QCheckBox(QStringLiteral("Enable Trace File"), this);
  m_pEnable->setObjectName(QStringLiteral("checkBoxTraceFileEnabled"));
  pLayout->addWidget(m_pEnable);
  m_pFrameSettings = GUI_NewPlainFrame(this, "frameTraceFileSettings");
  auto* pGrid = new QVBoxLayout(m_pFrameSettings);
  auto* pPathLabel = new QLabel(QStringLiteral("File Path"), m_pFrameSettings);
  pPathLabel->setObjectName(QStringLiteral("labelFilePath"));
  auto* pPathRow = new QHBoxLayout();
  m_pPath = new QLineEdit(m_pFrameSettings);
  m_pPath->setObjectName(QStringLiteral("editBoxFilePath"));
  QToolButton* pChoose = NewChooseButton(m_pFrameSettings, "buttonFilePath");
  pPathRow->addWidget(m_pPath);
  pPathRow->addWidget(pChoose);
  auto* pSizeLabel = new QLabel(QStringLiteral("Maximum File Size"), m_pFrameSettings);
  pSizeLabel->setObjectName(QStringLiteral("labelMaxFileSize"));
  auto* pSizeRow = new QHBoxLayout();
  // The text given here is replaced by Load at the end of the constructor.
  m_pMaxSize = new QLineEdit(QStringLiteral("4 GB"), m_pFrameSettings);
  m_pMaxSize->setObjectName(QStringLiteral("editBoxMaxFileSize"));
  pSizeRow->addWidget(m_pMaxSize);
  pSizeRow->addWidget(new QLabel(QStringLiteral("e.g:    4MB,     2.2GB,..."), m_pFrameSettings));
  auto* pOverflow = new QLabel(QStringLiteral("On File Size Reached:"), m_pFrameSettings);
  pOverflow->setObjectName(QStringLiteral("LabelTraceFileOverflow"));
  m_pStop = new QRadioButton(QStringLiteral("Stop Recording (Keep Start)"), m_pFrameSettings);
  m_pStop->setObjectName(QStringLiteral("radioButtonStopRecording"));
  m_pContinue = new QRadioButton(QStringLiteral("Continue Recording (Keep End)"), m_pFrameSettings);
  m_pContinue->setObjectName(QStringLiteral("radioButtonContinueRecording"));
  pGrid->addWidget(pPathLabel);
  pGrid->addLayout(pPathRow);
  pGrid->addWidget(pSizeLabel);
  pGrid->addLayout(pSizeRow);
  pGrid->addWidget(pOverflow);
  pGrid->addWidget(m_pStop);
  pGrid->addWidget(m_pContinue);
  pLayout->addWidget(m_pFrameSettings);
  m_pButtons = NewOkCancel(this);
  pLayout->addWidget(m_pButtons);
  connect(m_pButtons, &QDialogButtonBox::accepted, this, &CTraceFileDialog::OnButtonOkClicked);
  connect(m_pButtons, &QDialogButtonBox::rejected, this, &CTraceFileDialog::OnButtonCancelClicked);
  connect(pChoose, &QToolButton::clicked, this, &CTraceFileDialog::OnButtonSelectFileClicked);
  connect(m_pEnable, &QCheckBox::clicked, this, &CTraceFileDialog::OnCheckBoxEnableTraceFileClicked);
  // These fire for setText in Load as well, and the slot uses the button box, so they are
  // connected once m_pButtons exists and before the Load below.
  connect(m_pPath, &QLineEdit::textChanged, this, &CTraceFileDialog::OnEditBoxTextChanged);
  connect(m_pMaxSize, &QLineEdit::textChanged, this, &CTraceFileDialog::OnEditBoxTextChanged);
  Load();
}

void CTraceFileDialog::Load() {
  m_pEnable->setChecked(VarValue(VAR_TRACE_FILE_ENABLED) != 0);
  m_pPath->setText(SYSVAR_GetText(Var(VAR_TRACE_FILE_PATH)));
  const U64 Size = VarValue(VAR_TRACE_FILE_MAX_SIZE);
  // Up to 99999 the size is written out in full, as in "99999 Bytes"; above that it is scaled to a
  // larger unit. The text is read back by ParseSize.
  m_pMaxSize->setText(Size > 99999 ? TEXT_FormatScaled(static_cast<I64>(Size), -1, false, true, UNIT_TABLE_SIZE)
                                   : QStringLiteral("%1 Bytes").arg(Size));
  (VarValue(VAR_TRACE_FILE_KEEP_START) != 0 ? m_pStop : m_pContinue)->setChecked(true);
}

// The path travels inside a command line: a double quote in it would end the argument there.
bool CTraceFileDialog::IsPathValid() {
  return !m_pPath->text().isEmpty() && !m_pPath->text().contains(QLatin1Char('"'));
}

bool CTraceFileDialog::IsSizeValid() {
  double v = 0;
  return ParseSize(m_pMaxSize->text(), &v);
}

// A text that cannot be read gives 0. The OK button is disabled for such a text while the trace
// file is enabled.
U64 CTraceFileDialog::GetSizeValue() {
  double v = 0;
  ParseSize(m_pMaxSize->text(), &v);
  return RoundToU64(v);
}

void CTraceFileDialog::showEvent(QShowEvent* pEvent) {
  Load();
  // Called directly because Load may change nothing that signals: setText with the same text does
  // not emit textChanged, and setChecked does not emit clicked. Without it the frame and the OK
  // button could keep the state of an earlier run.
  OnEditBoxTextChanged();
  CDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
}

int CTraceFileDialog::Run() { return exec(); }

// Returns one command with path, size and overflow choice, or an empty list. TCF_CHANGED needs a
// difference in at least one of the four settings, and TCF_NON_DEFAULT gives nothing while the
// enabling variable is off.
QStringList CTraceFileDialog::GetCommands(int Filter) {
  const bool IsEnabled = m_pEnable->isChecked();
  const bool IsStop = m_pStop->isChecked();
  if (Filter == TCF_CHANGED) {
    const bool IsChanged = IsEnabled != (VarValue(VAR_TRACE_FILE_ENABLED) != 0) ||
                           m_pPath->text() != SYSVAR_GetText(Var(VAR_TRACE_FILE_PATH)) ||
                           GetSizeValue() != VarValue(VAR_TRACE_FILE_MAX_SIZE) ||
                           IsStop != (VarValue(VAR_TRACE_FILE_KEEP_START) != 0);
    if (!IsChanged) {
      return {};
    }
  } else if (Filter == TCF_NON_DEFAULT && VarValue(VAR_TRACE_FILE_ENABLED) == 0) {
    return {};
  }
  if (IsEnabled) {
    return {CommandText(ID_CMD_SET_TRACE_FILE, m_pPath->text(), QString::number(GetSizeValue()), IsStop ? 1 : 0)};
  }
  // Turning the file off is sent as an empty path and size 0; the path and size still in the edit
  // fields are not passed on.
  return {CommandText(ID_CMD_SET_TRACE_FILE, QString(), 0, IsStop ? 1 : 0)};
}

// Only on or off comes from the variable. Path, size and overflow choice are read from the
// widgets, so Load must have run before; the result looks like "trace.log, Max. 4 GB, Keep Start".
QString CTraceFileDialog::GetSummary() {
  if (VarValue(VAR_TRACE_FILE_ENABLED) == 0) {
    return QStringLiteral("Off");
  }
  QString s = m_pPath->text();
  if (!s.isEmpty()) {
    s += QStringLiteral(", ");
  }
  return s + QStringLiteral("Max. ") + m_pMaxSize->text() + QStringLiteral(", ") +
         (m_pStop->isChecked() ? QStringLiteral("Keep Start") : QStringLiteral("Keep End"));
}

void CTraceFileDialog::OnButtonOkClicked() {
  m_ResultCode = 1;
  // The commands are worked out while the enabling variable still holds its old value, since the
  // comparison for TCF_CHANGED depends on it; the variable is written afterwards.
  RunCommands(GetCommands(TCF_CHANGED));
  SYSVAR_SetValue(Var(VAR_TRACE_FILE_ENABLED), m_pEnable->isChecked() ? 1 : 0, false);
  accept();
}

void CTraceFileDialog::OnButtonCancelClicked() {
  m_ResultCode = 0;
  reject();
}

void CTraceFileDialog::OnButtonSelectFileClicked() {
  const QString s = GUI_GetOpenFileName(this, QApplication::activeWindow(), QStringLiteral("Open File"),
                                        APP_GetDefaultDirForFile(m_pPath->text()), QString());
  // An empty result keeps the present path. A new one triggers textChanged, which checks the OK
  // button again.
  if (!s.isEmpty()) {
    m_pPath->setText(s);
  }
}

void CTraceFileDialog::OnCheckBoxEnableTraceFileClicked() { OnEditBoxTextChanged(); }

// With the file disabled OK stays available whatever the fields hold, because the command then
// carries neither path nor size. With it enabled both must be valid.
void CTraceFileDialog::OnEditBoxTextChanged() {
  const bool IsEnabled = m_pEnable->isChecked();
  m_pFrameSettings->setEnabled(IsEnabled);
  m_pButtons->button(QDialogButtonBox::Ok)
      ->setEnabled(!IsEnabled || (IsPathValid() && IsSizeValid()));
}

// ---- Trace Settings ----

CTraceSettingsDialog::CTraceSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("CTraceSettingsDialog"));
  setWindowTitle(QStringLiteral("Trace Settings"));
  // Both sub-dialogs are made once, as children of this one, and serve as the store for their
  // settings: GetCommands asks them for commands even if they were not opened.
  m_pTiming = new CTraceTimingDialog(this);
  m_pFile = new CTraceFileDialog(this);
  auto* pLayout = new QVBoxLayout(this);
  auto* pSourceGroup = new QGroupBox(QStringLiteral("Trace Source"), this);
  pSourceGroup->setObjectName(QStringLiteral("groupBoxTraceSource"));
  m_pSource = new QComboBox(pSourceGroup);
  m_pSource->setObjectName(QStringLiteral("comboBoxTraceSource"));
  // The order is fixed, as the index is compared with, and written as, the value of
  // VAR_TRACE_SOURCE.
  m_pSource->addItems({QStringLiteral("None"), QStringLiteral("Trace Pins"), QStringLiteral("Trace Buffer"),
                       QStringLiteral("SWO")});
  (new QVBoxLayout(pSourceGroup))->addWidget(m_pSource);
  pLayout->addWidget(pSourceGroup);
  // Pages are chosen by index, so the order in which they are added matters: 0 is the empty page,
  // used for None and Trace Buffer, 1 the trace pins and 2 SWO.
  m_pPages = new QStackedWidget(this);
  m_pPages->setObjectName(QStringLiteral("stackedWidget"));
  pLayout->addWidget(m_pPages);

  // The layout created here installs itself on the group, which is why the code below adds widgets
  // through g->layout().
  const auto NewGroup = [](QWidget* pParent, const char* sName, const char* sTitle) {
    auto* p = new QGroupBox(QLatin1String(sTitle), pParent);
    p->setObjectName(QLatin1String(sName));
    new QHBoxLayout(p);
    return p;
  };
  auto* pNone = new QWidget(m_pPages);
  pNone->setObjectName(QStringLiteral("pageNone"));
  m_pPages->addWidget(pNone);

  auto* pPort = new QWidget(m_pPages);
  pPort->setObjectName(QStringLiteral("pageTracePort"));
  auto* pPortLayout = new QVBoxLayout(pPort);
  QGroupBox* g = NewGroup(pPort, "groupBoxInstrumentation", "Instrumentation");
  m_pTimestamps = new QCheckBox(QStringLiteral("Timestamps"), g);
  m_pTimestamps->setObjectName(QStringLiteral("checkBoxTimestamps"));
  g->layout()->addWidget(m_pTimestamps);
  pPortLayout->addWidget(g);
  m_pGroupCoreClock = NewGroup(pPort, "groupBoxCoreClock", "CPU Frequency");
  m_pCpuClock = new QLineEdit(QStringLiteral("200MHz"), m_pGroupCoreClock);
  m_pCpuClock->setObjectName(QStringLiteral("editBoxCpuClock"));
  m_pGroupCoreClock->layout()->addWidget(m_pCpuClock);
  m_pGroupCoreClock->layout()->addWidget(new QLabel(QStringLiteral("  e.g:   200MHz,     0.2GHz,..."), m_pGroupCoreClock));
  pPortLayout->addWidget(m_pGroupCoreClock);
  g = NewGroup(pPort, "groupBoxTracePortWidth", "Trace Port Width");
  m_pPortWidth = new QComboBox(g);
  m_pPortWidth->setObjectName(QStringLiteral("comboBoxTracePortWidth"));
  // GetPortWidth turns the index into a width, which relies on these choices being listed as 1, 2
  // and 4.
  m_pPortWidth->addItems(SYSVAR_GetChoiceTexts(Var(VAR_TRACE_PORT_WIDTH)));
  g->layout()->addWidget(m_pPortWidth);
  pPortLayout->addWidget(g);
  g = NewGroup(pPort, "groupBoxMaxInstCnt", "Maximum Instruction Count");
  m_pMaxInstCnt = new QLineEdit(QStringLiteral("1.2M"), g);
  m_pMaxInstCnt->setObjectName(QStringLiteral("editBoxMaxInstCnt"));
  g->layout()->addWidget(m_pMaxInstCnt);
  g->layout()->addWidget(new QLabel(QStringLiteral("  e.g:   4M,     2.2G,..."), g));
  pPortLayout->addWidget(g);
  g = NewGroup(pPort, "groupBoxTraceTiming", "Trace Timing");
  m_pTraceTiming = new QLineEdit(g);
  m_pTraceTiming->setObjectName(QStringLiteral("editBoxTraceTiming"));
  m_pTraceTiming->setReadOnly(true);
  QToolButton* pTimingButton = NewChooseButton(g, "buttonTraceTiming");
  g->layout()->addWidget(m_pTraceTiming);
  g->layout()->addWidget(pTimingButton);
  pPortLayout->addWidget(g);
  g = NewGroup(pPort, "groupBoxTraceFile", "Trace File");
  m_pTraceFile = new QLineEdit(QStringLiteral("C:/Temp/Trace.log, Max. 4 GB, Keep Start"), g);
  m_pTraceFile->setObjectName(QStringLiteral("editBoxTraceFile"));
  m_pTraceFile->setReadOnly(true);
  QToolButton* pFileButton = NewChooseButton(g, "buttonTraceFile");
  g->layout()->addWidget(m_pTraceFile);
  g->layout()->addWidget(pFileButton);
  g->hide();
  pPortLayout->addWidget(g);
  m_pPages->addWidget(pPort);

  auto* pSWO = new QWidget(m_pPages);
  pSWO->setObjectName(QStringLiteral("pageSWO"));
  auto* pSWOLayout = new QVBoxLayout(pSWO);
  g = NewGroup(pSWO, "groupBoxInstrumentationSWO", "Instrumentation");
  m_pTimestampsSWO = new QCheckBox(QStringLiteral("Timestamps"), g);
  m_pTimestampsSWO->setObjectName(QStringLiteral("checkBoxTimestampsSWO"));
  g->layout()->addWidget(m_pTimestampsSWO);
  pSWOLayout->addWidget(g);
  g = NewGroup(pSWO, "groupBoxSWOCoreClock", "CPU Frequency");
  m_pAutoCpu = new QCheckBox(QStringLiteral("Auto"), g);
  m_pAutoCpu->setObjectName(QStringLiteral("checkBoxAutoSelectCpuClock"));
  m_pCpuClockSWO = new CSpinBox(g);
  m_pCpuClockSWO->setObjectName(QStringLiteral("spinBoxCpuClockSWO"));
  // The upper limit is the one SetCpuSpeedKnown clamps to; the spin box holds an int.
  m_pCpuClockSWO->setRange(0, 2147483646);
  g->layout()->addWidget(m_pAutoCpu);
  g->layout()->addWidget(m_pCpuClockSWO);
  g->layout()->addWidget(new QLabel(QStringLiteral("Hz"), g));
  pSWOLayout->addWidget(g);
  g = NewGroup(pSWO, "groupBoxSWOFreq", "SWO Frequency");
  m_pAutoSWO = new QCheckBox(QStringLiteral("Auto"), g);
  m_pAutoSWO->setObjectName(QStringLiteral("checkBoxAutoSelectSWOClock"));
  m_pSWOClock = new QComboBox(g);
  m_pSWOClock->setObjectName(QStringLiteral("comboBoxSWOClock"));
  // Editable so that a speed missing from the device's list can still be shown and typed.
  m_pSWOClock->setEditable(true);
  g->layout()->addWidget(m_pAutoSWO);
  g->layout()->addWidget(m_pSWOClock);
  g->layout()->addWidget(new QLabel(QStringLiteral("Hz"), g));
  pSWOLayout->addWidget(g);
  m_pPages->addWidget(pSWO);

  m_pButtons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtons->setObjectName(QStringLiteral("buttonBox"));
  m_pButtons->button(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  pLayout->addWidget(m_pButtons);

  // The signals are connected last: filling the boxes above already changes their index, and the
  // slots reach widgets on several pages.
  connect(m_pPortWidth, &QComboBox::currentIndexChanged, this,
          &CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged);
  // editingFinished is not emitted by setValue, so a speed set by SetCpuSpeedKnown does not ask
  // for the SWO speeds a second time through this slot.
  connect(m_pCpuClockSWO, &QSpinBox::editingFinished, this, &CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged);
  connect(m_pSource, &QComboBox::currentIndexChanged, this, &CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged);
  connect(m_pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CTraceSettingsDialog::OnButtonOkClicked);
  connect(m_pButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceSettingsDialog::OnButtonCancelClicked);
  connect(m_pButtons->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CTraceSettingsDialog::OnButtonSaveToProjectClicked);
  connect(pTimingButton, &QToolButton::clicked, this, &CTraceSettingsDialog::OnButtonTraceTimingClicked);
  connect(pFileButton, &QToolButton::clicked, this, &CTraceSettingsDialog::OnButtonTraceFileClicked);
  // stateChanged also fires for setChecked, so Load has to block the signals of the two Auto
  // boxes.
  connect(m_pAutoSWO, &QCheckBox::stateChanged, this, &CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered);
  connect(m_pAutoCpu, &QCheckBox::stateChanged, this, &CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered);
  connect(m_pTimestamps, &QCheckBox::stateChanged, this, &CTraceSettingsDialog::OnCheckBoxTimeStampsClicked);
  connect(m_pCpuClock, &QLineEdit::textChanged, this, &CTraceSettingsDialog::OnEditBoxCPUClockTextChanged);
}

void CTraceSettingsDialog::Load() {
  // Unblocked, setting these three would run their slots on half-loaded widgets and could start a
  // core speed measurement.
  const QSignalBlocker Block1(m_pSource);
  const QSignalBlocker Block2(m_pAutoCpu);
  const QSignalBlocker Block3(m_pAutoSWO);
  const int Source = static_cast<int>(VarValue(VAR_TRACE_SOURCE));
  m_pSource->setCurrentIndex(Source);
  m_pPages->setCurrentIndex(Source == kSourceTracePins ? 1 : (Source == kSourceSWO ? 2 : 0));
  // A value without an entry gives -1 and leaves the box unselected, which GetPortWidth reads as
  // width 1.
  m_pPortWidth->setCurrentIndex(m_pPortWidth->findText(SYSVAR_GetValueText(Var(VAR_TRACE_PORT_WIDTH))));
  const U64 MaxCnt = VarValue(VAR_TRACE_MAX_INST_CNT);
  m_pMaxInstCnt->setText(MaxCnt > 99999 ? TEXT_FormatScaled(static_cast<I64>(MaxCnt), -1, false, false, UNIT_TABLE_SI)
                                        : QString::number(MaxCnt));
  // The width goes in first because Load uses it to decide which delays to compare, and the
  // summaries below need both sub-dialogs loaded.
  m_pTiming->m_PortWidth = GetPortWidth();
  m_pTiming->Load();
  m_pFile->Load();
  m_pTraceTiming->setText(m_pTiming->GetSummary());
  m_pTraceFile->setText(m_pFile->GetSummary());
  m_pTimestamps->setChecked(VarValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  m_pCpuClock->setText(TEXT_FormatFrequency(VarValue(VAR_TRACE_CORE_CLOCK)));
  // A stored speed of 0 means Auto, for the CPU clock and for the SWO clock.
  m_pAutoCpu->setChecked(VarValue(VAR_SWO_CPU_SPEED) == 0);
  m_pAutoSWO->setChecked(VarValue(VAR_SWO_SPEED) == 0);
  m_pTimestampsSWO->setChecked(VarValue(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  // Must follow the Auto boxes, since SelectSWOSpeed looks at m_pAutoSWO. SetCpuSpeedKnown may
  // also request the list of speeds, whose answer refills this box later.
  SelectSWOSpeed(static_cast<U32>(VarValue(VAR_SWO_SPEED)));
  SetCpuSpeedKnown(static_cast<U32>(VarValue(VAR_SWO_CPU_SPEED)));
  ApplyEnablingRules();
  // Sized from the application font, 55 digits wide, and a third taller than the SWO page asks
  // for.
  const int w = QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1Char('0')) * 55;
  resize(w, static_cast<int>(m_pPages->widget(2)->sizeHint().height() * 1.333));
  move(GUI_GetDialogPosAtCursor(this));
}

// Loading before each run discards edits left from a cancelled one, as TRACEDLG_Show reuses the
// dialog.
int CTraceSettingsDialog::Run() {
  Load();
  return exec();
}

// Enables the fields of the chosen source's page and leaves the other pages as they are; for None
// and Trace Buffer it does nothing.
void CTraceSettingsDialog::ApplyEnablingRules() {
  const int Source = m_pSource->currentIndex();
  if (Source == kSourceTracePins) {
    m_pGroupCoreClock->setEnabled(m_pTimestamps->isChecked());
  } else if (Source == kSourceSWO) {
    const bool HasSWO = CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO) != 0;
    m_pAutoCpu->setEnabled(HasSWO);
    m_pAutoSWO->setEnabled(HasSWO);
    m_pTimestampsSWO->setEnabled(HasSWO);
    if (!HasSWO) {
      // A range of 0 ... 0 also forces the value to 0. This loses no setting, because
      // GetSWOCpuSpeed and GetSWOSpeed return the variables while the probe has no SWO.
      m_pCpuClockSWO->setRange(0, 0);
      m_pSWOClock->clear();
    } else {
      m_pCpuClockSWO->setRange(0, 2147483646);
    }
    m_pCpuClockSWO->setEnabled(HasSWO && !m_pAutoCpu->isChecked());
    m_pSWOClock->setEnabled(HasSWO && !m_pAutoSWO->isChecked());
  }
}

// Index 0 gives 1, index 1 gives 2 and anything higher gives 4; no selection (-1) counts as width
// 1.
int CTraceSettingsDialog::GetPortWidth() {
  const int i = m_pPortWidth->currentIndex();
  return i <= 0 ? 1 : (i == 1 ? 2 : 4);
}

U64 CTraceSettingsDialog::GetMaxInstCount() {
  bool Ok = false;
  // Commas are dropped from a copy of the text, so "1,200,000" reads as 1200000. A text that
  // cannot be read gives 0.
  const double v = TEXT_ParseDouble(QString(m_pMaxInstCnt->text()).remove(QLatin1Char(',')), UNIT_TABLE_SI, &Ok);
  return Ok ? RoundToU64(v) : 0;
}

// Returns 0 for a text that cannot be read; GetCommands then leaves the clock out instead of
// setting it to 0.
U64 CTraceSettingsDialog::GetCpuClock() {
  bool Ok = false;
  const double v = TEXT_ParseDouble(m_pCpuClock->text(), UNIT_TABLE_FREQUENCY, &Ok);
  return Ok ? RoundToU64(v) : 0;
}

// Without SWO on the probe the SWO fields are emptied and disabled: they stand for the
// project's speeds, which the user cannot change there.
U32 CTraceSettingsDialog::GetSWOCpuSpeed() {
  if (!ProbeHasSWO()) {
    return static_cast<U32>(VarValue(VAR_SWO_CPU_SPEED));
  }
  return m_pAutoCpu->isChecked() ? 0 : static_cast<U32>(m_pCpuClockSWO->value());
}

U32 CTraceSettingsDialog::GetSWOSpeed() {
  if (!ProbeHasSWO()) {
    return static_cast<U32>(VarValue(VAR_SWO_SPEED));
  }
  if (m_pAutoSWO->isChecked()) {
    return 0;
  }
  // A text that does not parse to a positive speed gives 0, the same value as Auto.
  const I32 v = CONST_ParseSpeed(m_pSWOClock->currentText().toUtf8().constData());
  return v > 0 ? static_cast<U32>(v) : 0;
}

// Collects the commands that pass the filter: the source first, then the settings of the chosen
// source. Settings on the other pages are left out, so for None or Trace Buffer the list holds the
// source command at most.
QStringList CTraceSettingsDialog::GetCommands(int Filter) {
  QStringList a;
  const int Source = m_pSource->currentIndex();
  if (TRACEDLG_SysVarDiffers(VAR_TRACE_SOURCE, static_cast<U64>(Source), Filter)) {
    const QStringList aTexts = SYSVAR_GetChoiceTexts(Var(VAR_TRACE_SOURCE));
    // Uses the variable's own choice text, which may differ from the label in the box; the label
    // serves only when the variable has no text for that index.
    a << CommandText(ID_CMD_SET_TRACE_SOURCE, Source < aTexts.size() ? aTexts[Source] : m_pSource->currentText());
  }
  QString s;
  if (Source == kSourceTracePins) {
    const int Width = GetPortWidth();
    if (TRACEDLG_SysVarDiffers(VAR_TRACE_PORT_WIDTH, static_cast<U64>(Width), Filter)) {
      a << CommandText(ID_CMD_SET_TRACE_PORT_WIDTH, Width);
    }
    m_pTiming->m_PortWidth = Width;
    // The sub-dialogs apply the same filter to their own widgets and each adds one command or
    // none.
    a << m_pTiming->GetCommands(Filter) << m_pFile->GetCommands(Filter);
    if (TRACEDLG_MakeSysVarCommand(Filter, VAR_TRACE_MAX_INST_CNT, GetMaxInstCount(), &s) == 0) a << s;
    if (TRACEDLG_MakeSysVarCommand(Filter, VAR_TRACE_TIMESTAMPS_ENABLED, m_pTimestamps->isChecked(), &s) == 0) a << s;
    const U64 Clock = GetCpuClock();
    if (Clock != 0 && TRACEDLG_MakeSysVarCommand(Filter, VAR_TRACE_CORE_CLOCK, Clock, &s) == 0) a << s;
  } else if (Source == kSourceSWO) {
    const U32 Cpu = GetSWOCpuSpeed();
    const U32 Swo = GetSWOSpeed();
    // One command carries both speeds, so a difference in either sends both, with the SWO speed as
    // the first argument and the CPU speed as the second.
    if (TRACEDLG_SysVarDiffers(VAR_SWO_CPU_SPEED, Cpu, Filter) || TRACEDLG_SysVarDiffers(VAR_SWO_SPEED, Swo, Filter)) {
      a << CommandText(ID_CMD_CONFIG_SWO, QString::fromUtf8(CONST_FormatSpeed(static_cast<I32>(Swo), true)),
                       QString::fromUtf8(CONST_FormatSpeed(static_cast<I32>(Cpu), true)));
    }
    if (TRACEDLG_MakeSysVarCommand(Filter, VAR_TRACE_TIMESTAMPS_ENABLED, m_pTimestampsSWO->isChecked(), &s) == 0) {
      a << s;
    }
  }
  return a;
}

void CTraceSettingsDialog::OnButtonOkClicked() {
  RunCommands(GetCommands(TCF_CHANGED));
  accept();
}

void CTraceSettingsDialog::OnButtonCancelClicked() { reject(); }

void CTraceSettingsDialog::OnButtonSaveToProjectClicked() {
  // The project gets the settings that differ from their defaults, while the OK handler then runs
  // only those that differ from the present values. The two lists can therefore be quite
  // different.
  PROJECT_SaveTraceSettings(GetCommands(TCF_NON_DEFAULT));
  OnButtonOkClicked();
}

void CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged() {
  const int Source = m_pSource->currentIndex();
  m_pPages->setCurrentIndex(Source == kSourceTracePins ? 1 : (Source == kSourceSWO ? 2 : 0));
  if (Source == kSourceSWO) {
    // Entering the SWO page with Auto ticked starts a fresh measurement of the core speed if a
    // session is running.
    OnActionAutoSelectCpuSpeedTriggered();
  }
  ApplyEnablingRules();
}

void CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged() { ApplyEnablingRules(); }

void CTraceSettingsDialog::OnCheckBoxTimeStampsClicked() { ApplyEnablingRules(); }

void CTraceSettingsDialog::OnButtonTraceTimingClicked() {
  // The width chosen in the box may not be in the variable yet, so it is handed over before the
  // dialog shows its rows.
  m_pTiming->m_PortWidth = GetPortWidth();
  m_pTiming->Run();
  m_pTraceTiming->setText(m_pTiming->GetSummary());
}

void CTraceSettingsDialog::OnButtonTraceFileClicked() {
  // The summary is rebuilt after the run whether it ended with OK or Cancel.
  m_pFile->Run();
  m_pTraceFile->setText(m_pFile->GetSummary());
}

void CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged() {
  // With Auto ticked the speed passed on is 0.
  CDevice::GetInstance()->GetCompatibleSWOSpeedsAsync(GetSWOCpuSpeed());
}

void CTraceSettingsDialog::OnEditBoxCPUClockTextChanged() {}

void CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered() {
  // Auto selects the first listed speed; while the list is empty the text in the field is left
  // alone.
  if (m_pAutoSWO->isChecked() && m_pSWOClock->count() > 0) {
    m_pSWOClock->setCurrentIndex(0);
  }
  ApplyEnablingRules();
}

void CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered() {
  CDevice* pDevice = CDevice::GetInstance();
  // The measurement needs a started session and runs asynchronously; its result comes in through
  // OnDeviceMeasureCoreSpeedDone.
  if (m_pAutoCpu->isChecked() && pDevice->IsSessionStarted()) {
    pDevice->MeasureCoreSpeedAsync();
  }
  ApplyEnablingRules();
}

// Shows a CPU speed and requests the SWO speeds that go with it. A speed of 0 stands for Auto and
// is replaced by the last measured one, which may itself be 0.
void CTraceSettingsDialog::SetCpuSpeedKnown(U32 Speed) {
  if (Speed == 0) {
    Speed = CDevice::GetInstance()->GetMeasuredCoreHz();
  }
  // The spin box takes an int, so a larger value is cut to the top of its range: 3000000000 is
  // shown as 2147483646.
  m_pCpuClockSWO->setValue(static_cast<int>(std::min<U32>(Speed, 2147483646)));
  if (CDevice::GetInstance()->GetCapability(DEVICE_CAP_SWO) != 0) {
    CDevice::GetInstance()->GetCompatibleSWOSpeedsAsync(Speed);
  }
}

// Replaces the list but keeps the wanted speed. With "2000000" in the field and a new list of
// 4000000 and 1000000, it is not found and stays as typed text, unless Auto is ticked, which takes
// 4000000.
void CTraceSettingsDialog::FillSWOSpeeds(const QList<U32>& aSpeeds) {
  bool Ok = false;
  // Read before clear() empties the field. A text that is not a plain number, an empty one
  // included, falls back to the stored speed.
  U32 Want = m_pSWOClock->currentText().toUInt(&Ok);
  if (!Ok) {
    Want = static_cast<U32>(VarValue(VAR_SWO_SPEED));
  }
  m_pSWOClock->clear();
  for (U32 v : aSpeeds) {
    m_pSWOClock->addItem(QString::number(v));
  }
  SelectSWOSpeed(Want);
}

// Auto (and a speed of 0) takes the first listed speed; a speed the device does not list,
// or any speed while it lists none (not connected), stands as a number in the edit field.
void CTraceSettingsDialog::SelectSWOSpeed(U32 Speed) {
  const int k = m_pSWOClock->findText(QString::number(Speed));
  if ((m_pAutoSWO->isChecked() || Speed == 0) && m_pSWOClock->count() > 0) {
    m_pSWOClock->setCurrentIndex(0);
  } else if (k >= 0) {
    m_pSWOClock->setCurrentIndex(k);
  } else {
    m_pSWOClock->setEditText(Speed == 0 ? QString() : QString::number(Speed));
  }
}

void CTraceSettingsDialog::OnDeviceGetSWOSpeedsDone(U32, U32 NumItems, U32* paItems) {
  QList<U32> a;
  // A null array counts as an empty list, after which the wanted speed stands as text in the
  // field.
  for (U32 i = 0; paItems && i < NumItems; i++) {
    a << paItems[i];
  }
  FillSWOSpeeds(a);
}

// A result of 0 or below is passed on as 0, so SetCpuSpeedKnown falls back to the device's
// measured value.
void CTraceSettingsDialog::OnDeviceMeasureCoreSpeedDone(int Speed) { SetCpuSpeedKnown(Speed > 0 ? Speed : 0); }

void TRACEDLG_Show(QWidget* pParent) {
  // One dialog is kept and reused. The QPointer turns null when the dialog is destroyed, for
  // example along with its parent, and the next call then builds a new one; pParent matters only
  // at that point.
  static QPointer<CTraceSettingsDialog> s_pDialog;
  if (!s_pDialog) {
    s_pDialog = new CTraceSettingsDialog(pParent);
  }
  s_pDialog->Run();
}
