/*
 * Leads the user through three pages (device, connection, program file) and turns the entries into
 * a list of project commands. The constructor builds and connects the form and loads the stored
 * entries; the destructor stores them. On the connection page a timer refreshes the probe tables,
 * and activating a row copies it into the host fields. Finish requests the device's info by name;
 * the answer or the failure returns through its own handler, and both lead to finish(), which
 * emits Finished and accepts the dialog. Until then m_sPendingDevice blocks Next and Back and
 * tells the awaited answer from others.
 */
#include "gui/ProjectWizard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/SettingsStore.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptConstants.h"
#include "project/ProjectHost.h"
#include "project/ProjectScriptEdit.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/ProbeInfo.h"

namespace {

// Indexed by page number, title first, then subtitle. The order must match the order in which
// BuildForm adds the pages, and ShowPageTexts checks its index against the same count of three.
const char* const kTitles[3][2] = {
    {"Target Device", "Choose a Target Device"},
    {"Connection Settings", "Choose a Target and Host Interface"},
    {"Program File", "Choose the Program to be debugged"},
};
// These texts are also the stored values: the box's text goes unchanged into the settings and into
// Project.SetTIFSpeed, and RestoreSettings looks it up by exact text. Its default "1 MHz" must
// therefore stay in the list.
const char* const kSpeeds[] = {"1 kHz",  "2 kHz",  "5 kHz",  "10 kHz", "20 kHz", "50 kHz", "100 kHz",
                               "200 kHz", "500 kHz", "1 MHz", "2 MHz",  "3 MHz",  "4 MHz",  "5 MHz",
                               "8 MHz",  "10 MHz", "12 MHz", "15 MHz", "20 MHz", "25 MHz", "50 MHz"};
// The host option put in for TCP/IP: a GDB server on this machine (port 3333 by default).
const char* const kDefaultIPAddress = "localhost";
// Size of the probe array in UpdateEmulatorList and so the highest number of rows a probe table
// can get.
constexpr int kMaxProbes = 100;
constexpr int kUpdateIntervalMs = 1000;

// Replaceable steps of the wizard. An empty pfSelectDevice makes the device button do nothing; the
// other two fall back to the built-in behaviour in InitCorePlugin and CpuSvdFile.
struct WIZARD_HOST {
  std::function<WIZARD_DEVICE_CHOICE(const QString&)> pfSelectDevice;
  std::function<void(U32)> pfInitCorePlugin;
  std::function<QString(U32)> pfFindCpuSvdFile;
};

// One record for the whole process, shared by all wizards. As a local static it is created on
// first use, so a setter may run before any wizard exists.
WIZARD_HOST& Host() {
  static WIZARD_HOST s_Host;
  return s_Host;
}

// Loads the core plug-in through the registered function if there is one, otherwise straight
// through the plug-in host.
void InitCorePlugin(U32 CoreId) {
  if (Host().pfInitCorePlugin) {
    Host().pfInitCorePlugin(CoreId);
  } else {
    COREHOST_Init(static_cast<I32>(CoreId));
  }
}

QString CpuSvdFile(U32 CoreId) {
  return Host().pfFindCpuSvdFile ? Host().pfFindCpuSvdFile(CoreId) : WIZARD_GetDefaultCpuSvdFile(CoreId);
}

// A stored combo-box text selects the entry with exactly that text; any other text
// leaves the box without selection (an editable box keeps the text to be typed on).
void SelectText(QComboBox* pBox, const QString& sText) {
  // findText returns -1 if nothing matches, and setCurrentIndex takes -1 as "no selection". In the
  // speed box "1 MHz" gives index 9, while "1 mhz" gives -1 because case counts.
  const int Index = pBox->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  pBox->setCurrentIndex(Index);
}

// The dialog's object name is part of the settings path, so BuildForm must have set it before
// anything is read; renaming the dialog would leave the stored entries behind.
QStringList SettingGroups(const QObject* pDialog) { return {QStringLiteral("AppData"), pDialog->objectName()}; }

// The length is bounded by the field size, so a text that fills its array without a terminating
// zero is not read past the end.
QString ProbeText(const char* ac, size_t Size) {
  return QString::fromLatin1(ac, static_cast<qsizetype>(strnlen(ac, Size)));
}

// Reuses the cell's item if there is one, so a periodic refresh changes only texts and leaves the
// selection alone. A new item belongs to the table once setItem has taken it.
void SetCell(QTableWidget* pTable, int Row, int Col, const QString& sText, bool IsCentred) {
  QTableWidgetItem* pItem = pTable->item(Row, Col);
  if (!pItem) {
    pItem = new QTableWidgetItem;
    pTable->setItem(Row, Col, pItem);
  }
  pItem->setText(sText);
  if (IsCentred) pItem->setTextAlignment(Qt::AlignCenter);
}

}  // namespace

// Replaces the earlier selector for wizards already open too, as they look it up at each click; an
// empty function removes it.
void WIZARD_SetDeviceSelector(std::function<WIZARD_DEVICE_CHOICE(const QString&)> pfSelect) {
  Host().pfSelectDevice = std::move(pfSelect);
}

void WIZARD_SetCorePluginInit(std::function<void(U32)> pfInit) { Host().pfInitCorePlugin = std::move(pfInit); }

void WIZARD_SetCpuSvdFileFinder(std::function<QString(U32)> pfFind) { Host().pfFindCpuSvdFile = std::move(pfFind); }

// Asks the loaded core plug-in for the name of the core's SVD file and looks for that file in the
// plug-in's own folder. The result is empty if a step fails: no core, no plug-in, a plug-in for
// another core, no name, or no such file.
QString WIZARD_GetDefaultCpuSvdFile(U32 CoreId) {
  char acDefault[COREHOST_MAX_PATH + 1] = {};
  if (CoreId == 0 || !COREHOST_IsLoaded() || COREHOST_GetDefaultPluginPath(static_cast<I32>(CoreId), acDefault) != 0) {
    return QString();
  }
  // Only the file names are compared, ignoring case, so a plug-in of the expected name loaded from
  // a different folder still counts as the right one.
  const QFileInfo Loaded(QString::fromUtf8(COREHOST_GetPluginPath()));
  if (Loaded.fileName().compare(QFileInfo(QString::fromUtf8(acDefault)).fileName(), Qt::CaseInsensitive) != 0) {
    return QString();  // the loaded plug-in serves another core family
  }
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  char acName[256] = {};
  // The function pointer may be missing from the plug-in's table, and a result of 0 with an empty
  // name also counts as no file.
  if (!pApi || !pApi->pfGetCpuSvdFileName ||
      pApi->pfGetCpuSvdFileName(static_cast<int32_t>(CoreId), acName, sizeof(acName)) != 0 || !acName[0]) {
    return QString();
  }
  const QString sPath = FILE_NormalizeSeparators(Loaded.absolutePath() + QLatin1Char('/') + QString::fromUtf8(acName));
  if (!FILE_IsExistingFile(sPath)) return QString();
  const PROJECT_HOST& Project = PROJECT_GetHost();
  return Project.pfCollapseInstallDir ? Project.pfCollapseInstallDir(sPath) : sPath;
}

//
// Construction
//

CProjectWizard::CProjectWizard(QWidget* pParent) : CDialog(pParent) {
  // Must come first: the calls below use the widgets it creates, and ShowPageTexts also needs the
  // final page count to choose between Next and Finish.
  BuildForm();
  ACTION_LinkWidgetActions(this);
  GUI_SetupTableView(this);
  setWindowTitle(QStringLiteral("New Project Wizard"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("wand.png")));
  QFont Bold = m_pLabelTitle->font();
  Bold.setBold(true);
  m_pLabelTitle->setFont(Bold);
  // currentChanged is not connected yet when the first page becomes current, so its texts are set
  // by hand.
  ShowPageTexts(0);
  SetColumnWidths();

  m_pUpdateTimer = new CTimer(this);
  m_pUpdateTimer->setInterval(kUpdateIntervalMs);
  // Already runs while the first page is shown, so the probe tables are kept up to date before the
  // user reaches them. From the first page change on, OnCurrentPageChanged starts and stops it.
  m_pUpdateTimer->start();

  connect(m_pButtonSelectDevice, &QToolButton::released, this, &CProjectWizard::OnButtonSelectDevicePressed);
  connect(m_pButtonSelectPeripherals, &QToolButton::released, this, &CProjectWizard::OnButtonSelectPeripheralsPressed);
  connect(m_pButtonSelectProgramFile, &QToolButton::released, this, &CProjectWizard::OnButtonSelectProgramFilePressed);
  connect(m_pButtonBack, &QPushButton::released, this, &CProjectWizard::OnButtonBackPressed);
  connect(m_pButtonNext, &QPushButton::released, this, &CProjectWizard::OnButtonNextPressed);
  connect(m_pButtonCancel, &QPushButton::released, this, &CProjectWizard::OnButtonCancelPressed);
  // The device box is read-only, so this fires when a device is chosen in the dialog or restored
  // from the settings, not on typing.
  connect(m_pEditDevice, &QLineEdit::textChanged, this, &CProjectWizard::ValidatePageTargetSettings);
  connect(m_pComboHostIF, &QComboBox::currentIndexChanged, this, &CProjectWizard::OnComboBoxHostInterfaceItemChanged);
  connect(m_pStack, &QStackedWidget::currentChanged, this, &CProjectWizard::OnCurrentPageChanged);
  connect(m_pUpdateTimer, &QTimer::timeout, this, &CProjectWizard::OnUpdateTimerTimeout);
  connect(m_pTableIP, &QTableWidget::cellActivated, this, &CProjectWizard::OnTableWidgetIPCellActivated);
  connect(m_pTableUSB, &QTableWidget::cellActivated, this, &CProjectWizard::OnTableWidgetUSBCellActivated);

  // Comes after the connections, because a restored device must enable Next and a restored host
  // interface must switch the label of the host option.
  RestoreSettings();
}

// Runs however the dialog was closed, so the entries of a cancelled wizard are kept as well. The
// child widgets still exist here; the QWidget base destructor deletes them later.
CProjectWizard::~CProjectWizard() { SaveSettings(); }

// Adds a label and, below it, a framed row of edit box and "..." button, and returns the two
// widgets through ppEdit and ppButton. The layout must already be installed on its page, since
// parentWidget() supplies the parent. Object names are built from sName: "ProgramFile" gives
// "editBoxProgramFile" and "buttonSelectProgramFile".
void CProjectWizard::AddFileRow(QVBoxLayout* pLayout, const char* sLabelName, const char* sLabel, const char* sName,
                                QLineEdit** ppEdit, QToolButton** ppButton) {
  QWidget* pPage = pLayout->parentWidget();
  auto* pLabel = new QLabel(QLatin1String(sLabel), pPage);
  pLabel->setObjectName(QLatin1String(sLabelName));
  pLayout->addWidget(pLabel);
  auto* pFrame = new QFrame(pPage);
  pFrame->setObjectName(QStringLiteral("frame") + QLatin1String(sName));
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  // Keeps the row one text line high: a font height of 16 allows 24 pixels. The frame draws the
  // border for both widgets, so the edit box has none of its own.
  pFrame->setMaximumHeight(QFontMetrics(GUI_GetFont(FONT_APP)).height() + 8);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setContentsMargins(0, 0, 0, 0);
  pRow->setSpacing(0);
  *ppEdit = new QLineEdit(pFrame);
  (*ppEdit)->setObjectName(QStringLiteral("editBox") + QLatin1String(sName));
  (*ppEdit)->setFrame(false);
  pRow->addWidget(*ppEdit);
  *ppButton = new QToolButton(pFrame);
  (*ppButton)->setObjectName(QStringLiteral("buttonSelect") + QLatin1String(sName));
  (*ppButton)->setText(QStringLiteral("..."));
  (*ppButton)->setToolTip(QStringLiteral("Choose via Dialog"));
  pRow->addWidget(*ppButton);
  pLayout->addWidget(pFrame);
}

// Gives a probe table its titles and makes it a read-only list in which one whole row is selected
// at a time.
void CProjectWizard::SetupTable(QTableWidget* pTable, const QStringList& Titles) {
  pTable->setColumnCount(static_cast<int>(Titles.size()));
  pTable->setHorizontalHeaderLabels(Titles);
  pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Without an edit trigger a double click activates the cell instead of opening an editor; the
  // cellActivated handlers depend on that.
  pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pTable->horizontalHeader()->setStretchLastSection(true);
  pTable->verticalHeader()->hide();
  pTable->setFocusPolicy(Qt::StrongFocus);
  const int Height = GUI_GetLineHeight(FONT_APP) + 7;
  pTable->horizontalHeader()->setFixedHeight(Height);
  // Lifts the style's lower limit on the row height, so that the height set next can apply even
  // where it is smaller.
  pTable->verticalHeader()->setMinimumSectionSize(1);
  pTable->verticalHeader()->setDefaultSectionSize(Height);
}

// Creates all widgets and the three pages. The order of the addWidget calls on the stack fixes the
// page numbers used by kTitles and OnCurrentPageChanged.
void CProjectWizard::BuildForm() {
  setObjectName(QStringLiteral("ProjectWizard"));
  resize(560, 440);
  auto* pLayout = new QVBoxLayout(this);

  auto* pTitleFrame = new QFrame(this);
  pTitleFrame->setObjectName(QStringLiteral("frameTitle"));
  pTitleFrame->setFrameShape(QFrame::StyledPanel);
  pTitleFrame->setAutoFillBackground(true);
  pTitleFrame->setBackgroundRole(QPalette::Base);
  auto* pTitleLayout = new QVBoxLayout(pTitleFrame);
  m_pLabelTitle = new QLabel(pTitleFrame);
  m_pLabelTitle->setObjectName(QStringLiteral("labelTitle"));
  m_pLabelSubTitle = new QLabel(pTitleFrame);
  m_pLabelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  m_pLabelSubTitle->setIndent(12);
  pTitleLayout->addWidget(m_pLabelTitle);
  pTitleLayout->addWidget(m_pLabelSubTitle);
  pLayout->addWidget(pTitleFrame);

  m_pStack = new QStackedWidget(this);
  m_pStack->setObjectName(QStringLiteral("stackedWidget"));
  pLayout->addWidget(m_pStack, 1);

  // Page 0: target device and peripherals.
  auto* pPage0 = new QWidget(m_pStack);
  pPage0->setObjectName(QStringLiteral("pageTargetSettings"));
  auto* pGrid0 = new QVBoxLayout(pPage0);
  AddFileRow(pGrid0, "labelTargetDevice", "Device", "TargetDevice", &m_pEditDevice, &m_pButtonSelectDevice);
  m_pButtonSelectDevice->setObjectName(QStringLiteral("buttonSelectDevice"));
  m_pButtonSelectDevice->setIcon(GUI_GetIcon(QStringLiteral("pencil.png")));
  // The text comes only from the device selector or the settings, so it keeps the form that
  // GetDeviceName expects.
  m_pEditDevice->setReadOnly(true);
  GUI_SetBackgroundRole(m_pEditDevice, QPalette::Window);
  pGrid0->addSpacing(8);
  AddFileRow(pGrid0, "labelTargetPeripherals", "Peripherals (optional)", "TargetPeripherals", &m_pEditPeripherals,
             &m_pButtonSelectPeripherals);
  m_pButtonSelectPeripherals->setObjectName(QStringLiteral("buttonSelectPeripherals"));
  pGrid0->addStretch(1);
  m_pStack->addWidget(pPage0);

  // Page 1: interfaces, speed and probes.
  auto* pPage1 = new QWidget(m_pStack);
  pPage1->setObjectName(QStringLiteral("pageConnectionSettings"));
  auto* pGrid1 = new QGridLayout(pPage1);
  auto AddLabel = [pPage1](const char* sName, const char* sText) {
    auto* pLabel = new QLabel(QLatin1String(sText), pPage1);
    pLabel->setObjectName(QLatin1String(sName));
    return pLabel;
  };
  m_pComboTargetIF = new QComboBox(pPage1);
  m_pComboTargetIF->setObjectName(QStringLiteral("comboBoxTargetInterface"));
  m_pComboTargetIF->addItems({QStringLiteral("JTAG"), QStringLiteral("cJTAG"), QStringLiteral("SWD")});
  m_pComboSpeed = new QComboBox(pPage1);
  m_pComboSpeed->setObjectName(QStringLiteral("comboBoxTIFSpeed"));
  m_pComboSpeed->setEditable(true);
  for (const char* s : kSpeeds) m_pComboSpeed->addItem(QLatin1String(s));
  m_pComboHostIF = new QComboBox(pPage1);
  m_pComboHostIF->setObjectName(QStringLiteral("comboBoxHostInterface"));
  // The order counts: the table handlers select USB as index 0 and IP as index 1. The texts count
  // too, as they are parsed as constants and written into the project commands.
  m_pComboHostIF->addItems({QStringLiteral("USB"), QStringLiteral("IP")});
  m_pLabelHostOption = AddLabel("labelHostOption", "Serial No (optional)");
  m_pEditHostOption = new QLineEdit(pPage1);
  m_pEditHostOption->setObjectName(QStringLiteral("editBoxHostOption"));
  pGrid1->addWidget(AddLabel("labelTargetInterface", "Target Interface"), 0, 0);
  pGrid1->addWidget(m_pComboTargetIF, 0, 1);
  pGrid1->addWidget(AddLabel("labelTIFSpeed", "Target Interface Speed"), 1, 0);
  pGrid1->addWidget(m_pComboSpeed, 1, 1);
  pGrid1->addWidget(AddLabel("labelHostInterface", "Host Interface"), 2, 0);
  pGrid1->addWidget(m_pComboHostIF, 2, 1);
  pGrid1->addWidget(m_pLabelHostOption, 3, 0);
  pGrid1->addWidget(m_pEditHostOption, 3, 1);
  m_pTableUSB = new QTableWidget(pPage1);
  m_pTableUSB->setObjectName(QStringLiteral("tableWidgetUSB"));
  SetupTable(m_pTableUSB, {QStringLiteral("Product"), QStringLiteral("Serial No")});
  m_pTableIP = new QTableWidget(pPage1);
  m_pTableIP->setObjectName(QStringLiteral("tableWidgetIP"));
  SetupTable(m_pTableIP, {QStringLiteral("Product"), QStringLiteral("IP Address"), QStringLiteral("Serial No")});
  pGrid1->addWidget(AddLabel("labelUSB", "Emulators connected via USB"), 4, 0, 1, 2);
  pGrid1->addWidget(m_pTableUSB, 5, 0, 1, 2);
  pGrid1->addWidget(AddLabel("labelIP", "Emulators connected via TCP/IP"), 6, 0, 1, 2);
  pGrid1->addWidget(m_pTableIP, 7, 0, 1, 2);
  pGrid1->setColumnStretch(1, 1);
  m_pStack->addWidget(pPage1);

  // Page 2: program file.
  auto* pPage2 = new QWidget(m_pStack);
  pPage2->setObjectName(QStringLiteral("pageProgramFile"));
  auto* pGrid2 = new QVBoxLayout(pPage2);
  AddFileRow(pGrid2, "labelProgramFile", "ELF, Motorola S-record, Intel Hex, or Binary file (optional)", "ProgramFile",
             &m_pEditProgramFile, &m_pButtonSelectProgramFile);
  pGrid2->addStretch(1);
  m_pStack->addWidget(pPage2);

  // No, Retry and Cancel serve only as ready-made buttons: the first two become Next and Back,
  // with their own texts and without icons.
  auto* pButtonBox = new QDialogButtonBox(QDialogButtonBox::No | QDialogButtonBox::Retry | QDialogButtonBox::Cancel,
                                          Qt::Horizontal, this);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  m_pButtonNext = pButtonBox->button(QDialogButtonBox::No);
  m_pButtonBack = pButtonBox->button(QDialogButtonBox::Retry);
  m_pButtonCancel = pButtonBox->button(QDialogButtonBox::Cancel);
  m_pButtonBack->setText(QStringLiteral("< &Back"));
  m_pButtonNext->setIcon(QIcon());  // not the style's "No" and "Retry" pictures
  m_pButtonBack->setIcon(QIcon());
  m_pButtonNext->setDefault(true);
  pLayout->addWidget(pButtonBox);
  // The button box's own order would put Next before Back.
  pButtonBox->removeButton(m_pButtonNext);
  // removeButton does not delete the button but leaves it without a parent; addButton below takes
  // it over again.
  pButtonBox->removeButton(m_pButtonBack);
  pButtonBox->removeButton(m_pButtonCancel);
  // With one common role the buttons keep the order in which they are added. The box sends no
  // accepted or rejected signal for this role, so the wizard acts on the released signals of the
  // buttons themselves.
  pButtonBox->addButton(m_pButtonBack, QDialogButtonBox::ActionRole);
  pButtonBox->addButton(m_pButtonNext, QDialogButtonBox::ActionRole);
  pButtonBox->addButton(m_pButtonCancel, QDialogButtonBox::ActionRole);
  m_pButtonNext->setDefault(true);
  m_pButtonNext->setFocus();
}

// Divides the width of the dialog, less an allowance of 50, by percentages. At the initial width
// of 560, w is 510: the USB columns get 357 and 153, the IP columns 255, 127 and 127. The last
// column also stretches over what rounding leaves.
void CProjectWizard::SetColumnWidths() {
  const int w = width() - 50;
  m_pTableUSB->setColumnWidth(0, w * 70 / 100);
  m_pTableUSB->setColumnWidth(1, w * 30 / 100);
  m_pTableIP->setColumnWidth(0, w * 50 / 100);
  m_pTableIP->setColumnWidth(1, w * 25 / 100);
  m_pTableIP->setColumnWidth(2, w * 25 / 100);
}

// Sets title, subtitle and button texts for a page. Whether Next is enabled is decided elsewhere,
// by the page checks.
void CProjectWizard::ShowPageTexts(int Page) {
  if (Page >= 0 && Page < 3) {
    m_pLabelTitle->setText(QLatin1String(kTitles[Page][0]));
    m_pLabelSubTitle->setText(QLatin1String(kTitles[Page][1]));
  }
  // The last page is found from the stack's count: with three pages, page 2 shows Finish.
  m_pButtonNext->setText(Page == m_pStack->count() - 1 ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
  m_pButtonBack->setEnabled(Page > 0);
}

//
// Settings
//

void CProjectWizard::RestoreSettings() {
  const QStringList Groups = SettingGroups(this);
  auto Text = [&Groups](const char* sKey, const char* sDefault) {
    return GetSettingValue(Groups, QLatin1String(sKey), QLatin1String(sDefault)).toString();
  };
  m_pEditDevice->setText(Text("Device", ""));
  m_pEditPeripherals->setText(Text("PeripheralFile", ""));
  SelectText(m_pComboTargetIF, Text("TargetInterface", "JTAG"));
  SelectText(m_pComboSpeed, Text("TifSpeed", "1 MHz"));
  // Must precede the host option: a change to "IP" runs OnComboBoxHostInterfaceItemChanged, which
  // writes "localhost" into the option box and would overwrite a stored address restored earlier.
  SelectText(m_pComboHostIF, Text("HostInterface", "USB"));
  m_pEditHostOption->setText(Text("HostOption", ""));
  m_pEditProgramFile->setText(Text("ProgramFile", ""));
}

void CProjectWizard::SaveSettings() {
  const QStringList Groups = SettingGroups(this);
  // Stored without the endianness suffix, which is display text only.
  SetSettingValue(Groups, QStringLiteral("Device"), GetDeviceName());
  SetSettingValue(Groups, QStringLiteral("PeripheralFile"), m_pEditPeripherals->text());
  SetSettingValue(Groups, QStringLiteral("TargetInterface"), m_pComboTargetIF->currentText());
  SetSettingValue(Groups, QStringLiteral("TifSpeed"), m_pComboSpeed->currentText());
  SetSettingValue(Groups, QStringLiteral("HostInterface"), m_pComboHostIF->currentText());
  SetSettingValue(Groups, QStringLiteral("HostOption"), m_pEditHostOption->text());
  SetSettingValue(Groups, QStringLiteral("ProgramFile"), FILE_NormalizeSeparators(m_pEditProgramFile->text()));
}

// Cuts the text at its last opening parenthesis: in "ABC123 (Big Endian)" that is position 7, so
// left(7) gives "ABC123 " and trimming gives "ABC123". A text without a parenthesis is returned
// unchanged.
QString CProjectWizard::GetDeviceName() const {
  const QString sText = m_pEditDevice->text();
  const int Pos = sText.lastIndexOf(QLatin1Char('('));
  return Pos < 0 ? sText : sText.left(Pos).trimmed();
}

//
// Pages
//

void CProjectWizard::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
  // Needed even after RestoreSettings: an empty stored device changes no text, so no textChanged
  // signal has disabled Next.
  ValidatePageTargetSettings();
  // Fills both tables at once instead of waiting up to a second for the timer.
  UpdateEmulatorList_IP();
  UpdateEmulatorList_USB();
}

// A device is the one entry the wizard insists on; all later pages can be left with what they
// show.
void CProjectWizard::ValidatePageTargetSettings() { m_pButtonNext->setEnabled(!m_pEditDevice->text().isEmpty()); }

void CProjectWizard::ValidatePageConnectionSettings() {}

void CProjectWizard::ValidatePageProgramFile() {}

// Probes are polled only while their page is visible, since the query runs on the GUI thread. The
// last page leaves Next enabled, as the connection page has set it.
void CProjectWizard::OnCurrentPageChanged(int NewPage) {
  if (NewPage == 0) {
    ValidatePageTargetSettings();
    m_pUpdateTimer->stop();
  } else if (NewPage == 1) {
    m_pButtonNext->setEnabled(true);
    m_pUpdateTimer->start();
  } else {
    m_pUpdateTimer->stop();
  }
  ShowPageTexts(NewPage);
}

void CProjectWizard::OnButtonNextPressed() {
  // While a device request is pending, a further click must not change the page or start a second
  // request.
  if (!m_pButtonNext->isEnabled() || !m_sPendingDevice.isEmpty()) return;
  const int Page = m_pStack->currentIndex();
  if (Page + 1 < m_pStack->count()) {
    m_pStack->setCurrentIndex(Page + 1);
  } else {
    OnButtonFinishPressed();
  }
}

void CProjectWizard::OnButtonBackPressed() {
  const int Page = m_pStack->currentIndex();
  if (Page > 0 && m_sPendingDevice.isEmpty()) m_pStack->setCurrentIndex(Page - 1);
}

void CProjectWizard::OnButtonCancelPressed() { reject(); }

//
// File and device choices
//

void CProjectWizard::OnButtonSelectDevicePressed() {
  if (!Host().pfSelectDevice) return;
  const WIZARD_DEVICE_CHOICE Choice = Host().pfSelectDevice(GetDeviceName());
  // A cancelled choice leaves both the device text and the loaded plug-in as they were.
  if (!Choice.IsAccepted) return;
  // The plug-in has to follow the choice here: OnDeviceGetDeviceInfoDone loads one only if none is
  // loaded, so it would not replace that of a device chosen before.
  InitCorePlugin(Choice.CoreId);
  QString sText = Choice.sDeviceName;
  // The suffix must begin with a parenthesis, because GetDeviceName removes it from there on.
  if (!sText.isEmpty() && Choice.IsBigEndian) sText += QStringLiteral(" (Big Endian)");
  m_pEditDevice->setText(sText);
}

void CProjectWizard::OnButtonSelectPeripheralsPressed() {
  const QString sText = m_pEditPeripherals->text();
  // With no file entered yet, the pattern "*.svd" stands in for a file name when the start folder
  // is looked up.
  const QString sDir = APP_GetDefaultDirForFile(sText.isEmpty() ? QStringLiteral("*.svd") : sText);
  const QString sFile = GUI_GetOpenFileName(this, GUI_GetMainWindow(), QStringLiteral("Open File"), sDir,
                                            FILE_GetSvdFileFilter() + QStringLiteral(";;") + FILE_GetAllFilesFilter());
  // An empty result, as from a cancelled dialog, keeps the former entry.
  if (!sFile.isEmpty()) m_pEditPeripherals->setText(sFile);
}

void CProjectWizard::OnButtonSelectProgramFilePressed() {
  const QString sFile =
      GUI_GetOpenFileName(this, GUI_GetMainWindow(), QStringLiteral("Open File"), m_pEditProgramFile->text(),
                          FILE_GetProgramFileFilter(true) + QStringLiteral(";;") + FILE_GetAllFilesFilter());
  if (!sFile.isEmpty()) m_pEditProgramFile->setText(sFile);
}

// Fits label and content of the option box to the interface: value 1 takes an optional serial
// number, 2 an address. The old content is always replaced, as a serial number is no use as an
// address, so code that sets both must set the interface first.
void CProjectWizard::OnComboBoxHostInterfaceItemChanged() {
  const I64 HostIF = CONST_ParseValue(m_pComboHostIF->currentText());
  if (HostIF == 1) {
    m_pLabelHostOption->setText(QStringLiteral("Serial No (optional)"));
    m_pEditHostOption->clear();
  } else if (HostIF == 2) {
    m_pLabelHostOption->setText(QStringLiteral("IP Address"));
    m_pEditHostOption->setText(QLatin1String(kDefaultIPAddress));
  }
}

//
// Probe lists
//

void CProjectWizard::OnUpdateTimerTimeout() {
  UpdateEmulatorList_IP();
  UpdateEmulatorList_USB();
}

void CProjectWizard::UpdateEmulatorList_IP() { UpdateEmulatorList(2, m_pTableIP); }

void CProjectWizard::UpdateEmulatorList_USB() { UpdateEmulatorList(1, m_pTableUSB); }

// Shows the probes found on one host interface, 1 for USB and 2 for IP, in the given table.
void CProjectWizard::UpdateEmulatorList(int HostIF, QTableWidget* pTable) {
  PROBE_LIST_ENTRY aProbes[kMaxProbes];
  std::memset(aProbes, 0, sizeof(aProbes));
  // The reported count may exceed the array: 130 probes found would give 100 rows, which keeps the
  // loops below inside aProbes.
  const int Cnt = qMin(VEZOVUZE_EMU_GetList(HostIF, aProbes, kMaxProbes), kMaxProbes);
  if (Cnt <= 0) return;  // the table keeps what it showed
  DEVICE_ReadProbeInfos(aProbes, Cnt);
  const bool IsIP = HostIF == 2;
  // The rows are rebuilt only if their number has changed. Otherwise the existing items get new
  // texts, so the user's selection survives the refresh each second.
  if (Cnt != pTable->rowCount()) {
    pTable->clearContents();
    pTable->setRowCount(Cnt);
    for (int Row = 0; Row < Cnt; ++Row) {
      for (int Col = 0; Col < pTable->columnCount(); ++Col) pTable->setItem(Row, Col, new QTableWidgetItem);
    }
    pTable->selectRow(0);
  }
  for (int Row = 0; Row < Cnt; ++Row) {
    const PROBE_LIST_ENTRY& e = aProbes[Row];
    // Col moves on with each cell because the IP table has an extra address column: the serial
    // number lands in column 1 for USB and in column 2 for IP.
    int Col = 0;
    SetCell(pTable, Row, Col++, ProbeText(e.acProduct, sizeof(e.acProduct)), false);
    if (IsIP) {
      SetCell(pTable, Row, Col++, DEVICE_GetProbeAddressText(e), true);
    }
    SetCell(pTable, Row, Col, QString::number(e.SerialNumber), true);
  }
}

void CProjectWizard::OnTableWidgetUSBCellActivated(int Row, int) {
  // Set before the option box, which a change of interface clears.
  m_pComboHostIF->setCurrentIndex(0);
  const QTableWidgetItem* pItem = m_pTableUSB->item(Row, 1);
  // A single probe needs no serial number, so the option stays empty and the project is not tied
  // to that probe. From two rows on, the number in column 1 tells them apart.
  m_pEditHostOption->setText(m_pTableUSB->rowCount() < 2 || !pItem ? QString() : pItem->text());
}

// A GDB server on its own port is reached only with it: the box takes the address as
// the row shows it.
void CProjectWizard::OnTableWidgetIPCellActivated(int Row, int) {
  // If this changes the interface, the option box first gets "localhost"; the row's address then
  // replaces it.
  m_pComboHostIF->setCurrentIndex(1);
  const QTableWidgetItem* pItem = m_pTableIP->item(Row, 1);
  if (pItem) m_pEditHostOption->setText(pItem->text());
}

//
// Finishing
//

void CProjectWizard::OnButtonFinishPressed() {
  if (!m_sPendingDevice.isEmpty()) return;
  const QString sName = GetDeviceName();
  if (sName.isEmpty()) return;
  // Set before the request goes out, because both answer handlers, including the direct failure
  // call below, drop a name that does not match it.
  m_sPendingDevice = sName;
  const QByteArray acName = sName.toUtf8();
  // A negative result means the request was not started, so no answer will follow and the failure
  // handler is called directly.
  if (CDevice::GetInstance()->GetDeviceInfoAsync(acName.constData()) < 0) {
    OnDeviceGetDeviceInfoFailed(acName.constData());
  }
}

// Answers for another device, or with no request pending, are ignored.
void CProjectWizard::OnDeviceGetDeviceInfoDone(const char* sDevice, U32 CoreId) {
  if (m_sPendingDevice.isEmpty() || QString::fromUtf8(sDevice) != m_sPendingDevice) return;
  // Covers a device restored from the settings: it never went through the selector, so its plug-in
  // may not be loaded yet.
  if (!COREHOST_IsLoaded()) InitCorePlugin(CoreId);
  EndFinishing(sDevice, CoreId);
}

// A failure does not stop the wizard: the project is still made, with core 0, which leaves out the
// CPU's SVD file.
void CProjectWizard::OnDeviceGetDeviceInfoFailed(const char* sDevice) {
  if (m_sPendingDevice.isEmpty() || QString::fromUtf8(sDevice) != m_sPendingDevice) return;
  EndFinishing(sDevice, 0);
}

void CProjectWizard::EndFinishing(const char* sDevice, U32 CoreId) {
  // Copies the name, so that it stays valid while the receivers of Finished run, whatever happens
  // to the caller's buffer.
  const QByteArray acName(sDevice);
  m_sPendingDevice.clear();
  finish(acName.constData(), CoreId);
}

// Builds the script lines of the new project from the current entries and hands them out through
// Finished. Optional entries that are empty produce no line. The core support file, if any, comes
// before the device, and the program file is opened last, after device, connection and SVD files
// are set.
void CProjectWizard::finish(const char* sDeviceName, U32 TriloCoreID) {
  // Looks up the action ID for the command name and formats ID and arguments as one script line.
  auto Line = [](const char* sCommand, const QStringList& Args) {
    return PROJECT_FormatCommandLine(ACTION_FindIdByCommandName(QLatin1String(sCommand)), Args);
  };
  QStringList Commands;
  const QString sCoreSupportFile = COREHOST_GetProjectPluginPath();
  if (!sCoreSupportFile.isEmpty()) Commands << Line("Project.SetCoralin", {sCoreSupportFile});
  Commands << Line("Project.SetDevice", {QString::fromUtf8(sDeviceName)});
  Commands << Line("Project.SetHostIF", {m_pComboHostIF->currentText(), m_pEditHostOption->text()});
  Commands << Line("Project.SetTargetIF", {m_pComboTargetIF->currentText()});
  Commands << Line("Project.SetTIFSpeed", {m_pComboSpeed->currentText()});
  // Core 0 stands for an unknown core, for which no CPU file is looked up.
  const QString sCpuSvd = TriloCoreID == 0 ? QString() : CpuSvdFile(TriloCoreID);
  if (!sCpuSvd.isEmpty()) Commands << Line("Project.AddSvdFile", {sCpuSvd});
  const QString sPeripherals = FILE_NormalizeSeparators(m_pEditPeripherals->text());
  if (!sPeripherals.isEmpty()) Commands << Line("Project.AddSvdFile", {sPeripherals});
  const QString sProgram = FILE_NormalizeSeparators(m_pEditProgramFile->text());
  if (!sProgram.isEmpty()) Commands << Line("File.Open", {sProgram});
  // Emitted before accept(), so directly connected receivers get the commands while the dialog is
  // still open.
  emit Finished(Commands);
  accept();
}

#include "moc_ProjectWizard.cpp"
