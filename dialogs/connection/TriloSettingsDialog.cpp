/*
 * Moves one text of connection settings, m_sSettings, through reading, editing and applying. The
 * constructor copies it from the device, showEvent takes the baseline m_sBackup, and the "..."
 * buttons let a sub-dialog return a piece that is spliced into the text. Summaries and commands
 * are derived afresh through ParseSettings whenever they are needed, so the text stays the only
 * state to edit. accept() compares text and baseline and performs the groups that differ; reject()
 * puts the baseline back. Command arguments are stored per action ID, so a group's arguments must
 * be set before its IDs are performed or turned into text.
 */
#include "dialogs/connection/TriloSettingsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Log.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ScriptConstants.h"
#include "dialogs/connection/ConnectionSettingsText.h"
#include "dialogs/connection/DeviceSelectionDialog.h"
#include "dialogs/connection/HostInterfaceDialog.h"
#include "dialogs/connection/TargetInterfaceDialog.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"

namespace {

// The same ID stores a command's arguments, performs the command and fetches its text, so these
// numbers must agree with the action registry.
enum PROBE_SETTINGS_ACTION_IDS : int {
  ID_PROJECT_SET_DEVICE = 123,
  ID_PROJECT_SET_HOST_IF = 127,
  ID_PROJECT_SET_TARGET_IF = 128,
  ID_PROJECT_SET_TIF_SPEED = 129,
  ID_PROJECT_SET_JTAG_CONFIG = 130,
  ID_TARGET_SET_ENDIANESS = 216,
};

// Number of characters taken from each end of a piece to find its place in the settings text. They
// have to be distinctive enough to mark where the element starts and ends.
constexpr int PIECE_MARK_LEN = 14;
// Values of ConnectMode. A mode other than these two gets an empty host summary.
constexpr int PROBE_HOST_USB = 1;
constexpr int PROBE_HOST_IP = 2;

// The core id of the last accepted device selection; it outlives the dialog.
I32 g_RememberedCore = 0;

// The function-local static is built on the first call, so a hook can be registered whatever the
// order of static initialisation. It starts out empty, which ApplySettings tests before calling
// it.
std::function<void(U32)>& CoreInitHook() {
  static std::function<void(U32)> pf;
  return pf;
}

// The name is shown in the summary and is also the argument of the target interface command, so
// its spelling is more than display text. An unlisted number such as 2 gives a null string.
QString InterfaceNameOf(I32 TargetIF) {
  switch (TargetIF) {
    case 0: return QStringLiteral("JTAG");
    case 1: return QStringLiteral("SWD");
    case 3: return QStringLiteral("FINE");
    case 7: return QStringLiteral("cJTAG");
    default: return QString();
  }
}

// Takes out every double quote, inner ones included, and trims afterwards, so blanks just inside
// the quotes go too: " probe1 " in quotes becomes probe1.
QString WithoutQuotes(const QString& sText) {
  QString s = sText;
  s.remove(QLatin1Char('"'));
  return s.trimmed();
}

}  // namespace

// Replaces any hook set before. Passing an empty function switches the initialisation step off.
void CTriloSettingsDialog::SetCoreInitHook(std::function<void(U32)> pfInitCore) { CoreInitHook() = std::move(pfInitCore); }

I32 CTriloSettingsDialog::GetRememberedCore() { return g_RememberedCore; }

CTriloSettingsDialog::CTriloSettingsDialog(QWidget* pParent) : CDialog(pParent) {
  m_ResultCode = 0;
  // The text is read from the device once, here. showEvent does not read it again, so a change
  // made on the device between construction and display is not picked up.
  m_sSettings = QString::fromLocal8Bit(CDevice::GetInstance()->GetConfigString());
  m_sBackup = m_sSettings;
  BuildForm();
  GUI_SetupTableView(this);
  QDialogButtonBox* pBox = GUI_FindButtonBox(this);
  pBox->clear();
  // The buttons must exist before the button() lookups below, which answer null for a button the
  // box does not hold.
  pBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Read-only but still enabled: the user cannot type here, yet the text is not greyed out as in a
  // disabled field.
  for (QLineEdit* pEdit : {m_pEditTargetDevice, m_pEditTargetInterface, m_pEditHostInterface}) {
    GUI_SetBackgroundRole(pEdit, QPalette::Window);
    pEdit->setReadOnly(true);
    pEdit->setEnabled(true);
  }
  // The cap is set on the row frame around each button. With a line height of 16 a row is at most
  // 24 pixels high, and showEvent derives the dialog's width from that height.
  const int RowHeight = GUI_GetLineHeight(FONT_APP) + 8;
  for (QToolButton* pButton : {m_pButtonSelectDevice, m_pButtonSelectTargetIF, m_pButtonSelectHostIF}) {
    pButton->parentWidget()->setMaximumHeight(RowHeight);
  }
  pBox->button(QDialogButtonBox::Save)->setText(tr("  Save to Project  "));
  connect(m_pButtonSelectDevice, &QToolButton::clicked, this, &CTriloSettingsDialog::OnButtonSelectDeviceClicked);
  connect(m_pButtonSelectHostIF, &QToolButton::clicked, this, &CTriloSettingsDialog::OnButtonSelectHostInterfaceClicked);
  connect(m_pButtonSelectTargetIF, &QToolButton::clicked, this,
          &CTriloSettingsDialog::OnButtonSelectTargetInterfaceClicked);
  // Ok and Save both have the accept role in a QDialogButtonBox, so its accepted() signal could
  // not tell them apart. Each button's own clicked() signal is used instead.
  connect(pBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CTriloSettingsDialog::OnButtonOkClicked);
  connect(pBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTriloSettingsDialog::OnButtonCancelClicked);
  connect(pBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CTriloSettingsDialog::OnButtonSaveToProjectClicked);
  // Comes after BuildForm because it writes into the three edit fields.
  UpdateSummaries();
}

// Appends a label and a framed row to the form, so the order of the calls is the order on screen.
// The three out pointers must not be null; the created widgets belong to their Qt parents.
QFrame* CTriloSettingsDialog::AddSummaryRow(const char* sLabelName, const QString& sLabel, const char* sEditName,
                                            const char* sButtonName, QLineEdit** ppEdit, QToolButton** ppButton,
                                            QLabel** ppLabel) {
  // The cast is unchecked: BuildForm must have installed its QVBoxLayout on the dialog before the
  // first row is added.
  auto* pLayout = static_cast<QVBoxLayout*>(layout());
  *ppLabel = new QLabel(sLabel, this);
  (*ppLabel)->setObjectName(QString::fromLatin1(sLabelName));
  pLayout->addWidget(*ppLabel);
  auto* pRow = new QFrame(this);
  pRow->setFrameShape(QFrame::StyledPanel);
  pRow->setFrameShadow(QFrame::Sunken);
  pRow->setLineWidth(1);
  auto* pRowLayout = new QHBoxLayout(pRow);
  pRowLayout->setSpacing(0);
  pRowLayout->setContentsMargins(0, 0, 0, 0);
  *ppEdit = new QLineEdit(pRow);
  (*ppEdit)->setObjectName(QString::fromLatin1(sEditName));
  (*ppEdit)->setFrame(false);
  (*ppEdit)->setFocusPolicy(Qt::NoFocus);
  (*ppEdit)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  *ppButton = new QToolButton(pRow);
  (*ppButton)->setObjectName(QString::fromLatin1(sButtonName));
  (*ppButton)->setText(QStringLiteral("..."));
  (*ppButton)->setIcon(GUI_GetIcon(QStringLiteral("pencil.png")));
  (*ppButton)->setToolButtonStyle(Qt::ToolButtonTextOnly);
  (*ppButton)->setToolTip(tr("Choose via Dialog"));
  // The stretch of 1 gives the edit field all spare width, while the button keeps its own size.
  pRowLayout->addWidget(*ppEdit, 1);
  pRowLayout->addWidget(*ppButton);
  pLayout->addWidget(pRow);
  return pRow;
}

// Creates the widgets only. The constructor afterwards adds the buttons, the connections and the
// summary texts.
void CTriloSettingsDialog::BuildForm() {
  setObjectName(QStringLiteral("TriloSettingsDialog"));
  setWindowTitle(tr("Trilo Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  resize(325, 359);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setSpacing(8);
  pLayout->setContentsMargins(10, 10, 10, 9);

  m_pFrameTriloInfo = new QGroupBox(tr("Trilo"), this);
  m_pFrameTriloInfo->setObjectName(QStringLiteral("frameTriloInfo"));
  auto* pGrid = new QGridLayout(m_pFrameTriloInfo);
  m_pLabelModel = new QLabel(m_pFrameTriloInfo);
  m_pLabelModel->setObjectName(QStringLiteral("labelModel"));
  m_pLabelSerialNo = new QLabel(m_pFrameTriloInfo);
  m_pLabelSerialNo->setObjectName(QStringLiteral("labelSerialNo"));
  m_pLabelDLLVersion = new QLabel(m_pFrameTriloInfo);
  m_pLabelDLLVersion->setObjectName(QStringLiteral("labelDLLVersion"));
  pGrid->addWidget(new QLabel(tr("Model:"), m_pFrameTriloInfo), 0, 0);
  pGrid->addWidget(m_pLabelModel, 0, 1);
  pGrid->addWidget(new QLabel(tr("Serial-No:"), m_pFrameTriloInfo), 1, 0);
  pGrid->addWidget(m_pLabelSerialNo, 1, 1);
  pGrid->addWidget(new QLabel(tr("API Version:   "), m_pFrameTriloInfo), 2, 0);
  pGrid->addWidget(m_pLabelDLLVersion, 2, 1);
  pGrid->setColumnStretch(1, 1);
  pLayout->addWidget(m_pFrameTriloInfo);
  pLayout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  pLayout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));

  // This is the one row whose frame is kept, because showEvent measures it to choose the dialog's
  // width.
  m_pDeviceRow = AddSummaryRow("labelTargetDevice", tr("Target Device"), "editBoxTargetDevice", "buttonSelectDevice",
                               &m_pEditTargetDevice, &m_pButtonSelectDevice, &m_pLabelTargetDevice);
  AddSummaryRow("labelTargetInterface", tr("Target Interface"), "editBoxTargetInterface", "buttonSelectTargetIF",
                &m_pEditTargetInterface, &m_pButtonSelectTargetIF, &m_pLabelTargetInterface);
  m_pButtonSelectTargetIF->setIconSize(QSize(16, 20));
  AddSummaryRow("labelHostInterface", tr("Host Interface"), "editBoxHostInterface", "buttonSelectHostIF",
                &m_pEditHostInterface, &m_pButtonSelectHostIF, &m_pLabelHostInterface);

  pLayout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding));
  pLayout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  m_pLine = new QFrame(this);
  m_pLine->setObjectName(QStringLiteral("line"));
  m_pLine->setFrameShape(QFrame::HLine);
  m_pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(m_pLine);
  // Left without buttons here; the constructor finds the box again and fills it.
  auto* pButtons = new QDialogButtonBox(Qt::Horizontal, this);
  pButtons->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(pButtons);
}

// Refreshes what depends on the probe, then sizes and places the dialog. The order matters, as
// each step uses the geometry left by the one before.
void CTriloSettingsDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  CDevice* pDevice = CDevice::GetInstance();
  // Sampled once per showing. The device and host interface buttons refuse to edit according to
  // this value, not to the device's state at the click.
  m_IsConnected = pDevice->IsConnected();
  UpdateSummaries();
  m_pLine->hide();
  m_pFrameTriloInfo->setVisible(m_IsConnected);
  m_pLabelModel->setText(QString::fromLocal8Bit(pDevice->GetFirmwareText()));
  m_pLabelSerialNo->setText(QString::number(pDevice->GetSerialNo()));
  m_pLabelDLLVersion->setText(QString::fromLatin1(pDevice->GetLibVersionText()));
  adjustSize();
  // Lets pending layout work run so that the row height read next is the laid-out one. User input
  // is held back, so no click is handled halfway through.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  // The width is 16 row heights, which makes it follow the font: a row of 24 pixels gives 384. The
  // height shrinks to the minimum for the widgets now visible.
  resize(16 * m_pDeviceRow->height(), minimumSizeHint().height());
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  // Follows the resizing so that the helper sees the dialog at its final size.
  move(GUI_GetDialogPosAtCursor(this));
  GUI_FindButtonBox(this)->button(QDialogButtonBox::Cancel)->setFocus();
  // From here on this is the baseline for ApplySettings and reject(). Edits made to the text
  // before the dialog is shown therefore do not count as changes.
  m_sBackup = m_sSettings;
}

// Turns a settings text into typed values without touching the dialog, so ApplySettings can run it
// on the current text and on the baseline alike.
PROBE_SETTINGS CTriloSettingsDialog::ParseSettings(const QString& sText) {
  const CConnectionSettingsReader Reader(sText);
  PROBE_SETTINGS s;
  auto Number = [&Reader](const char* sName, U64 Default) { return Reader.GetNumber(sName, Default); };
  // The default of 1 stands for USB here, and the default of 1 for TargetIF below stands for SWD.
  s.ConnectMode = static_cast<I32>(Number("ConnectMode", 1));
  s.UseSerialNo = static_cast<I32>(Number("UseSerialNo", 0));
  s.USBSerialNo = static_cast<U32>(Number("USBSerialNo", 0));
  s.CoreIndex = static_cast<I32>(Number("CoreIndex", 0));
  s.Endian = static_cast<I32>(Number("Endian", 0));
  s.TargetIF = static_cast<I32>(Number("TargetIF", 1));
  s.DRPre = static_cast<I32>(Number("DRPre", 0));
  s.IRPre = static_cast<I32>(Number("IRPre", 0));
  // The text holds thousands of Hz, the struct holds Hz: 4000 becomes 4000000. The product is
  // formed in 64 bits and then narrowed, so stored values above 2147483 do not fit.
  s.Speed = static_cast<I32>(Number("Speed", 0) * 1000);
  s.MultipleTargets = Number("MultipleTargets", 0) != 0;
  s.UseAdaptive = Number("UseAdaptive", 0) != 0;
  s.UseMaxSpeed = Number("UseMaxSpeed", 0) != 0;
  s.HostName = WithoutQuotes(Reader.GetText("HostName"));
  s.DeviceName = WithoutQuotes(Reader.GetText("DeviceName"));
  // Either flag replaces the numeric speed by a marker constant, so code that compares or formats
  // Speed sees the mode without looking at the flags.
  if (s.UseAdaptive) {
    s.Speed = CONST_SPEED_ADAPTIVE;
  } else if (s.UseMaxSpeed) {
    s.Speed = CONST_SPEED_AUTO;
  }
  return s;
}

// The piece is one whole element; its first and last characters find the element it
// replaces. A piece whose element is missing leaves the text as it is.
void CTriloSettingsDialog::ReplaceSettingsPiece(const QString& sPiece) {
  if (sPiece.isEmpty()) {
    return;
  }
  // left() and right() return the whole piece when it is shorter than the mark, in which case head
  // and tail are the same text.
  const QString sHead = sPiece.left(PIECE_MARK_LEN);
  const QString sTail = sPiece.right(PIECE_MARK_LEN);
  // The first head and the last tail are taken and everything between them is replaced, so the
  // closing characters of a piece must not occur again in a later element.
  const qsizetype Start = m_sSettings.indexOf(sHead);
  const qsizetype End = m_sSettings.lastIndexOf(sTail);
  // The last test catches a tail that ends before the head begins, which would give replace() a
  // negative length.
  if (Start < 0 || End < 0 || End + sTail.size() < Start) {
    return;
  }
  // With the head at 20 and a 14-character tail at 90, 84 characters are replaced. The new piece
  // may be longer or shorter than that.
  m_sSettings.replace(Start, End + sTail.size() - Start, sPiece);
}

// Names only what departs from the default: core index 2 with Endian 1 reads as the device name
// followed by ", Core #2, Big Endian", while core 0 in little endian shows the bare name.
QString CTriloSettingsDialog::GetTargetDeviceText() const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  QString sText = s.DeviceName;
  if (s.CoreIndex != 0) sText += QStringLiteral(", Core #") + QString::number(s.CoreIndex);
  if (s.Endian != 0) sText += QStringLiteral(", Big Endian");
  return sText;
}

QString CTriloSettingsDialog::GetTargetInterfaceText() const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  const CConnectionSettingsReader Reader(m_sSettings);
  QString sText = InterfaceNameOf(s.TargetIF) + QStringLiteral(": ");
  if (s.UseMaxSpeed) {
    sText += QStringLiteral("auto speed");
  } else if (s.UseAdaptive) {
    sText += QStringLiteral("adaptive speed");
  } else {
    sText += QString::fromLatin1(CONST_FormatSpeed(static_cast<I32>(Reader.GetNumber("Speed", 0) * 1000), true));
  }
  // The scan chain values are shown just when several targets are configured; with one target they
  // are left out even if the text still holds them.
  if (s.MultipleTargets) {
    sText += QStringLiteral(", DRPre=%1, IRPRE=%2").arg(s.DRPre).arg(s.IRPre);
  }
  return sText;
}

QString CTriloSettingsDialog::GetHostInterfaceText() const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  if (s.ConnectMode == PROBE_HOST_USB) {
    return s.UseSerialNo != 0 ? QStringLiteral("USB: SN=") + QString::number(s.USBSerialNo) : QStringLiteral("USB");
  }
  if (s.ConnectMode == PROBE_HOST_IP) {
    return QStringLiteral("TCP/IP: ") + s.HostName;
  }
  return QString();
}

// Nothing refreshes the fields by itself, so this has to follow every change to m_sSettings.
void CTriloSettingsDialog::UpdateSummaries() {
  m_pEditTargetDevice->setText(GetTargetDeviceText());
  m_pEditTargetInterface->setText(GetTargetInterfaceText());
  m_pEditHostInterface->setText(GetHostInterfaceText());
}

QList<int> CTriloSettingsDialog::GetTargetDeviceSettings(const PROBE_SETTINGS* pBefore) const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  QList<int> aIds;
  // Without a name the device command is left out and only a log entry is written; the endianness
  // below is still handled.
  if (!s.DeviceName.isEmpty()) {
    ACTION_SetArgValues(ID_PROJECT_SET_DEVICE, s.DeviceName);
    aIds << ID_PROJECT_SET_DEVICE;
  } else {
    LogToFileOnly(QStringLiteral("TriloSettingsDialog::GetTargetDeviceSettings: invalid device name"));
  }
  // With Endian 1 before and 0 now, the command is issued with 0 to undo the old setting. Without
  // pBefore, 0 yields no command.
  if (s.Endian != 0 || (pBefore != nullptr && pBefore->Endian != s.Endian)) {
    ACTION_SetArgValues(ID_TARGET_SET_ENDIANESS, s.Endian);
    aIds << ID_TARGET_SET_ENDIANESS;
  }
  return aIds;
}

// Yields exactly one command whatever the mode. For USB the second argument is the serial number,
// if one is in use; otherwise it is the host name.
QList<int> CTriloSettingsDialog::GetHostInterfaceSettings() const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  if (s.ConnectMode == PROBE_HOST_USB) {
    ACTION_SetArgValues(ID_PROJECT_SET_HOST_IF, QStringLiteral("USB"),
                        s.UseSerialNo != 0 ? QString::number(s.USBSerialNo) : QString(QLatin1String("")));
  } else {
    ACTION_SetArgValues(ID_PROJECT_SET_HOST_IF,
                        s.ConnectMode == PROBE_HOST_IP ? QStringLiteral("IP") : QString(QLatin1String("")), s.HostName);
  }
  return {ID_PROJECT_SET_HOST_IF};
}

QList<int> CTriloSettingsDialog::GetTargetInterfaceSettings(const PROBE_SETTINGS* pBefore) const {
  const PROBE_SETTINGS s = ParseSettings(m_sSettings);
  ACTION_SetArgValues(ID_PROJECT_SET_TARGET_IF, InterfaceNameOf(s.TargetIF));
  // Speed may be one of the marker constants here, and the formatter receives it like any other
  // number.
  ACTION_SetArgValues(ID_PROJECT_SET_TIF_SPEED, QString::fromLatin1(CONST_FormatSpeed(s.Speed, true)));
  QList<int> aIds{ID_PROJECT_SET_TARGET_IF, ID_PROJECT_SET_TIF_SPEED};
  if (s.MultipleTargets) {
    ACTION_SetArgValues(ID_PROJECT_SET_JTAG_CONFIG, s.DRPre, s.IRPre);
    aIds << ID_PROJECT_SET_JTAG_CONFIG;
  } else if (pBefore != nullptr && pBefore->MultipleTargets) {
    ACTION_SetArgValues(ID_PROJECT_SET_JTAG_CONFIG, 0, 0);  // a single device again
    aIds << ID_PROJECT_SET_JTAG_CONFIG;
  }
  return aIds;
}

// Describes the whole configuration, not just what changed. The groups are called without earlier
// settings, so little endian and a single target produce no line.
QStringList CTriloSettingsDialog::GetProjectCommands() const {
  QStringList aLines;
  // Stores all arguments before the first command text is fetched below. That works because no ID
  // occurs in two groups, so no group overwrites another's arguments.
  const QList<QList<int>> aGroups{GetTargetDeviceSettings(), GetHostInterfaceSettings(), GetTargetInterfaceSettings()};
  for (const QList<int>& aIds : aGroups) {
    for (int Id : aIds) {
      aLines << ACTION_GetCommandText(Id);
    }
  }
  return aLines;
}

// Compares parsed values, not raw text, so a difference in the wording of the settings alone
// performs nothing. The groups run in a fixed order: device, target interface, host interface.
void CTriloSettingsDialog::ApplySettings() {
  const PROBE_SETTINGS a = ParseSettings(m_sSettings);
  const PROBE_SETTINGS b = ParseSettings(m_sBackup);
  if (a.DeviceName != b.DeviceName || a.Endian != b.Endian || a.CoreIndex != b.CoreIndex) {
    // The hook runs before the device command, and also when just the endianness or core index
    // differs. It is skipped without a device name or a registered hook.
    if (!a.DeviceName.isEmpty() && CoreInitHook()) {
      CoreInitHook()(static_cast<U32>(g_RememberedCore));
    }
    // The inner call stores the arguments and is evaluated first, so they are in place when the
    // list is performed.
    ACTION_PerformList(GetTargetDeviceSettings(&b));
  }
  if (a.TargetIF != b.TargetIF || a.Speed != b.Speed || a.UseAdaptive != b.UseAdaptive ||
      a.UseMaxSpeed != b.UseMaxSpeed || a.MultipleTargets != b.MultipleTargets || a.DRPre != b.DRPre ||
      a.IRPre != b.IRPre) {
    ACTION_PerformList(GetTargetInterfaceSettings(&b));
  }
  if (a.USBSerialNo != b.USBSerialNo || a.ConnectMode != b.ConnectMode || a.UseSerialNo != b.UseSerialNo ||
      a.HostName != b.HostName) {
    ACTION_PerformList(GetHostInterfaceSettings());
  }
}

void CTriloSettingsDialog::OnButtonSelectDeviceClicked() {
  if (m_IsConnected) {
    MSGBOX_InfoNotEditableWhileDebugging(m_pLabelTargetDevice->text());
    return;
  }
  // A copy goes to the selection dialog, so a cancelled selection leaves m_sSettings untouched.
  // After acceptance the copy is used as the piece to splice in.
  QString sSelection = m_sSettings;
  const DEVICE_SELECTION_RESULT Result = SelectTargetDevice(sSelection, false, m_pEditTargetDevice->text());
  if (Result.IsAccepted) {
    g_RememberedCore = Result.CoreId;
    ReplaceSettingsPiece(sSelection);
  }
  m_pButtonSelectDevice->setFocus();
  UpdateSummaries();
}

void CTriloSettingsDialog::OnButtonSelectHostInterfaceClicked() {
  if (m_IsConnected) {
    MSGBOX_InfoNotEditableWhileDebugging(m_pLabelHostInterface->text());
    return;
  }
  auto* pDialog = new CHostInterfaceDialog(this);
  pDialog->SetHostInterfaceSettings(m_sSettings);
  pDialog->exec();
  if (pDialog->IsAccepted() != 0) {
    // The piece has to be fetched before the dialog is deleted below.
    ReplaceSettingsPiece(pDialog->GetHostInterfaceSettings());
  }
  delete pDialog;
  m_pButtonSelectHostIF->setFocus();
  UpdateSummaries();
}

void CTriloSettingsDialog::OnButtonSelectTargetInterfaceClicked() {
  auto* pDialog = new CTargetInterfaceDialog(this);
  // This button stays usable during a connection, unlike the other two. The sub-dialog is told the
  // device's present state instead.
  pDialog->SetConnected(CDevice::GetInstance()->IsConnected());
  pDialog->UpdateControls();
  pDialog->SetSettings(m_sSettings);
  pDialog->exec();
  if (pDialog->IsAccepted() != 0) {
    ReplaceSettingsPiece(pDialog->GetSettings());
  }
  delete pDialog;
  m_pButtonSelectTargetIF->setFocus();
  UpdateSummaries();
}

void CTriloSettingsDialog::OnButtonOkClicked() { accept(); }
void CTriloSettingsDialog::OnButtonCancelClicked() { reject(); }

// Collects the full command list while the dialog is still open, then goes through accept(), which
// performs the changed groups as OK does.
void CTriloSettingsDialog::OnButtonSaveToProjectClicked() {
  PROJECT_SaveProbeSettings(GetProjectCommands());
  accept();
}

// OK and Save both end here. The changes are applied before QDialog::accept() ends the dialog, so
// a caller returning from exec() finds them performed.
void CTriloSettingsDialog::accept() {
  ApplySettings();
  QDialog::accept();
}

// Restoring the baseline makes GetSettings() answer the unedited text after a cancel. No command
// is performed on this path.
void CTriloSettingsDialog::reject() {
  m_sSettings = m_sBackup;
  QDialog::reject();
}

#include "moc_TriloSettingsDialog.cpp"
