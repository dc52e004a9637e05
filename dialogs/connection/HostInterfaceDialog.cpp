/*
 * Builds the form in which the user picks how the host reaches the probe, and converts between its
 * widgets and the HostInterface settings text. Text goes in through SetHostInterfaceSettings and
 * comes back out of GetHostInterfaceSettings; the widgets themselves hold the state in between.
 * The two tables are filled from the probe library through UpdateList, and activating a row copies
 * its column 1 into the matching input field. Changes of input end in UpdateControls, which
 * decides what is visible and whether OK is enabled.
 */
#include "dialogs/connection/HostInterfaceDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "dialogs/connection/ConnectionSettingsText.h"
#include "gui/FilterBar.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "platform/probe/ProbeApi.h"
#include "target/Device.h"
#include "target/ProbeInfo.h"
#include "target/ProbeLock.h"

namespace {

constexpr int UPDATE_INTERVAL_MS = 5000;
// Both the size of the entry buffer in UpdateList and the limit passed to the list call, so the
// two stay in step.
constexpr int MAX_PROBES = 100;
// The two mode numbers are stored as ConnectMode in the settings text, so changing them would
// alter how saved settings are read.
constexpr int CONNECT_MODE_USB = 1;
constexpr int CONNECT_MODE_IP = 2;

// An unsigned 32-bit decimal number, or false.
bool ReadDecimalU32(const QString& sText, U32* pValue) {
  bool IsOk = false;
  const qulonglong Value = sText.toULongLong(&IsOk, 10);
  // Parsing in 64 bits lets a too large number be noticed instead of wrapped: 4294967295 passes,
  // 4294967296 fails. Empty text already fails in the conversion. On failure *pValue stays
  // untouched.
  if (!IsOk || Value > 0xFFFFFFFFull || sText.startsWith(QLatin1Char('+')) || sText.startsWith(QLatin1Char('-'))) {
    return false;
  }
  *pValue = static_cast<U32>(Value);
  return true;
}

QTableWidget* NewProbeTable(QWidget* pParent, const char* sName, const QStringList& aHeaders) {
  auto* pTable = new QTableWidget(pParent);
  pTable->setObjectName(QString::fromLatin1(sName));
  pTable->setFocusPolicy(Qt::StrongFocus);
  pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab then leaves the table for the next widget instead of walking through its cells, which the
  // dialog's tab order relies on.
  pTable->setTabKeyNavigation(false);
  pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  pTable->horizontalHeader()->setHighlightSections(false);
  pTable->horizontalHeader()->setStretchLastSection(true);
  pTable->verticalHeader()->hide();
  // The columns must exist before the labels are set, because Qt ignores labels beyond the column
  // count.
  pTable->setColumnCount(static_cast<int>(aHeaders.size()));
  pTable->setHorizontalHeaderLabels(aHeaders);
  return pTable;
}

}  // namespace

// The order matters: ConnectSignals uses the widgets that InitDialog creates. Nothing is connected
// while the form is built, so the first UpdateControls has to be called by hand to hide the TCP/IP
// fields and set the OK button.
CHostInterfaceDialog::CHostInterfaceDialog(QWidget* pParent) : QDialog(pParent) {
  InitDialog();
  ConnectSignals();
  UpdateControls();
}

// Widgets get the dialog or one of its children as parent, so Qt deletes them along with the
// dialog.
void CHostInterfaceDialog::InitDialog() {
  setObjectName(QStringLiteral("HostInterfaceDialog"));
  setWindowTitle(tr("Host Interface Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  resize(388, 402);
  auto* pMain = new QVBoxLayout(this);
  pMain->setObjectName(QStringLiteral("verticalLayout_2"));

  m_pGroupHostInterface = new QGroupBox(tr("Host Interface"), this);
  m_pGroupHostInterface->setObjectName(QStringLiteral("groupBoxHostInterface"));
  auto* pGroupLayout = new QVBoxLayout(m_pGroupHostInterface);
  pGroupLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  pGroupLayout->setSpacing(7);
  pGroupLayout->setContentsMargins(11, 7, 11, 11);

  m_pFrameUSB = new QFrame(m_pGroupHostInterface);
  m_pFrameUSB->setObjectName(QStringLiteral("frameUSB"));
  m_pFrameUSB->setFrameShape(QFrame::NoFrame);
  m_pFrameUSB->setFrameShadow(QFrame::Raised);
  auto* pUSBRow = new QHBoxLayout(m_pFrameUSB);
  pUSBRow->setObjectName(QStringLiteral("horizontalLayout"));
  pUSBRow->setSpacing(7);
  pUSBRow->setContentsMargins(0, 0, 0, 0);
  m_pRadioUSB = new QRadioButton(tr("USB  "), m_pFrameUSB);
  m_pRadioUSB->setObjectName(QStringLiteral("radioButtonUSB"));
  m_pRadioUSB->setChecked(true);
  m_pCheckUseSerialNo = new QCheckBox(tr("Serial No."), m_pFrameUSB);
  m_pCheckUseSerialNo->setObjectName(QStringLiteral("checkBoxUseSerialNo"));
  m_pEditSerialNo = new QLineEdit(m_pFrameUSB);
  m_pEditSerialNo->setObjectName(QStringLiteral("lineEditSerialNo"));
  pUSBRow->addWidget(m_pRadioUSB);
  pUSBRow->addWidget(m_pCheckUseSerialNo);
  // Takes up the free width, so that the radio button and the checkbox stay on the left while the
  // serial number field is hidden.
  pUSBRow->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pUSBRow->addWidget(m_pEditSerialNo);
  pGroupLayout->addWidget(m_pFrameUSB);

  auto* pFrame = new QFrame(m_pGroupHostInterface);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::NoFrame);
  pFrame->setFrameShadow(QFrame::Raised);
  auto* pFrameLayout = new QVBoxLayout(pFrame);
  pFrameLayout->setObjectName(QStringLiteral("verticalLayout"));
  pFrameLayout->setSpacing(7);
  pFrameLayout->setContentsMargins(0, 1, 0, 0);
  m_pFrameIP = new QFrame(pFrame);
  m_pFrameIP->setObjectName(QStringLiteral("frameIP"));
  m_pFrameIP->setFrameShape(QFrame::NoFrame);
  m_pFrameIP->setFrameShadow(QFrame::Raised);
  auto* pIPRow = new QHBoxLayout(m_pFrameIP);
  pIPRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  pIPRow->setSpacing(7);
  pIPRow->setContentsMargins(0, 0, 0, 0);
  m_pRadioIP = new QRadioButton(tr("TCP/IP  "), m_pFrameIP);
  m_pRadioIP->setObjectName(QStringLiteral("radioButtonIP"));
  m_pLabelHostName = new QLabel(tr("IP Address: "), m_pFrameIP);
  m_pLabelHostName->setObjectName(QStringLiteral("labelHostName"));
  m_pEditHostName = new QLineEdit(m_pFrameIP);
  m_pEditHostName->setObjectName(QStringLiteral("lineEditHostName"));
  pIPRow->addWidget(m_pRadioIP);
  pIPRow->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pIPRow->addWidget(m_pLabelHostName);
  pIPRow->addWidget(m_pEditHostName);
  pFrameLayout->addWidget(m_pFrameIP);
  pGroupLayout->addWidget(pFrame);
  pMain->addWidget(m_pGroupHostInterface);

  auto* pGroupUSB = new QGroupBox(tr("Emulators connected via USB"), this);
  pGroupUSB->setObjectName(QStringLiteral("groupBoxUSB"));
  auto* pUSBLayout = new QVBoxLayout(pGroupUSB);
  pUSBLayout->setObjectName(QStringLiteral("verticalLayout_6"));
  m_pTableUSB = NewProbeTable(pGroupUSB, "tableWidgetUSB", {tr("Product"), tr("Serial No")});
  pUSBLayout->addWidget(m_pTableUSB);
  pMain->addWidget(pGroupUSB);

  auto* pGroupIP = new QGroupBox(tr("Emulators connected via TCP/IP"), this);
  pGroupIP->setObjectName(QStringLiteral("groupBoxIP"));
  auto* pIPLayout = new QVBoxLayout(pGroupIP);
  pIPLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  // Column 1 must stay the IP address here and the serial number in the USB table: the activation
  // slots read that column, and UpdateList writes its texts in the same order.
  m_pTableIP = NewProbeTable(pGroupIP, "tableWidgetIP", {tr("Product"), tr("IP Address"), tr("Serial No")});
  pIPLayout->addWidget(m_pTableIP);
  pMain->addWidget(pGroupIP);

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pMain->addWidget(m_pButtonBox);
  setTabOrder(m_pButtonBox, m_pRadioUSB);
  setTabOrder(m_pRadioUSB, m_pCheckUseSerialNo);
  setTabOrder(m_pCheckUseSerialNo, m_pEditSerialNo);
  setTabOrder(m_pEditSerialNo, m_pRadioIP);
  setTabOrder(m_pRadioIP, m_pEditHostName);
  setTabOrder(m_pEditHostName, m_pTableUSB);
  setTabOrder(m_pTableUSB, m_pTableIP);

  GUI_SetupTableView(this);
  const int w = QFontMetrics(m_pEditHostName->font()).horizontalAdvance(QStringLiteral("999.999.999.999"));
  m_pEditHostName->setMinimumWidth(w + 20);
  m_pEditSerialNo->setMinimumWidth(w);
  m_pFrameUSB->setMinimumWidth(m_pFrameIP->width() + 20);
  // The radio buttons have different parent frames, and Qt makes them exclusive by themselves only
  // among siblings. Without this group both could be checked at once.
  m_pRadioGroup = new QButtonGroup(this);
  m_pRadioGroup->setExclusive(true);
  m_pRadioGroup->addButton(m_pRadioUSB);
  m_pRadioGroup->addButton(m_pRadioIP);
  const int h = GUI_GetLineHeight(FONT_APP);
  const int W = width();
  for (QTableWidget* pTable : {m_pTableIP, m_pTableUSB}) {
    pTable->horizontalHeader()->setMaximumHeight(h + 7);
    pTable->verticalHeader()->setDefaultSectionSize(h + 7);
  }
  // With a width of 388, 338 pixels are shared out: 169, 84 and 84 here, 236 and 101 in the USB
  // table. The last column stretches, so it also takes what is left over.
  m_pTableIP->setColumnWidth(0, static_cast<int>((W - 50) * 0.5));
  m_pTableIP->setColumnWidth(1, static_cast<int>((W - 50) * 0.25));
  m_pTableIP->setColumnWidth(2, static_cast<int>((W - 50) * 0.25));
  m_pTableUSB->setColumnWidth(0, static_cast<int>((W - 50) * 0.7));
  m_pTableUSB->setColumnWidth(1, static_cast<int>((W - 50) * 0.3));
  m_pUpdateTimer = new QTimer(this);
  m_pUpdateTimer->setInterval(UPDATE_INTERVAL_MS);
  // Ticking starts at construction, not at the first show, and goes on until the dialog, the
  // timer's parent, is destroyed.
  m_pUpdateTimer->start();
}

// textChanged and stateChanged also fire when code changes the widget, but clicked fires only for
// the user. Code that checks a radio button with setChecked must therefore call UpdateControls
// itself.
void CHostInterfaceDialog::ConnectSignals() {
  connect(m_pEditSerialNo, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxSerialNoEdited);
  connect(m_pEditHostName, &QLineEdit::textChanged, this, &CHostInterfaceDialog::OnTextBoxHostNameEdited);
  connect(m_pCheckUseSerialNo, &QCheckBox::stateChanged, this, &CHostInterfaceDialog::OnCheckboxUseSerialNoClicked);
  connect(m_pRadioUSB, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(m_pRadioIP, &QRadioButton::clicked, this, &CHostInterfaceDialog::OnRadioButtonHostIFClicked);
  connect(m_pTableIP, &QTableWidget::cellActivated, this, &CHostInterfaceDialog::OnTableWidgetIPCellActivated);
  connect(m_pTableUSB, &QTableWidget::cellActivated, this, &CHostInterfaceDialog::OnTableWidgetUSBCellActivated);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CHostInterfaceDialog::OnAcceptButtonClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CHostInterfaceDialog::OnRejectButtonClicked);
  connect(m_pUpdateTimer, &QTimer::timeout, this, &CHostInterfaceDialog::OnUpdateTimerTimeout);
}

// Filling the tables here spares the user the wait of up to 5 seconds for the next tick. The move
// comes before GUI_KeepOnScreen, which works on the resulting position.
void CHostInterfaceDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  move(GetShowPosition());
  GUI_KeepOnScreen(this);
  UpdateIPList();
  UpdateUSBList();
}

// Centres the dialog on the active window, or on the mouse cursor if the application has none.
// Example: a window 1000 wide at global x 100 gives 499 + 100 = 599, and a dialog 388 wide then
// starts at 599 - 194 - 3 = 402.
QPoint CHostInterfaceDialog::GetShowPosition() const {
  QPoint Anchor = QCursor::pos();
  if (const QWidget* pActive = QApplication::activeWindow()) {
    const QRect r = pActive->rect();
    Anchor = pActive->mapToGlobal(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
  }
  const int TitleHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return QPoint(Anchor.x() - width() / 2 - 3, Anchor.y() - height() / 2 - TitleHeight);
}

void CHostInterfaceDialog::UpdateIPList() { UpdateList(m_pTableIP, VEZOVUZE_HOSTIF_IP); }
void CHostInterfaceDialog::UpdateUSBList() { UpdateList(m_pTableUSB, VEZOVUZE_HOSTIF_USB); }

// An unchanged count reuses the items, so that the selection and the scroll position
// survive the periodic refresh; no probe found keeps what the table showed.
void CHostInterfaceDialog::UpdateList(QTableWidget* pTable, int HostIF) {
  CDevice::GetInstance();
  std::vector<PROBE_LIST_ENTRY> aProbes(MAX_PROBES);
  I32 Cnt = 0;
  {
    // The inner block ends the lock right after the list call, so that it is not held while the
    // table is updated.
    CProbeLock Probe;
    Cnt = VEZOVUZE_EMU_GetList(HostIF, aProbes.data(), MAX_PROBES);
  }
  // A reported count above the buffer size, such as 130, is cut to 100 so that the loop below
  // stays inside the vector.
  Cnt = Cnt > MAX_PROBES ? MAX_PROBES : Cnt;
  if (Cnt > 0) {
    Cnt = DEVICE_ReadProbeInfos(aProbes.data(), Cnt);
  }
  // Negative counts from either call end here too, so they never reach setRowCount.
  if (Cnt <= 0) {
    return;
  }
  const bool IsIP = HostIF == VEZOVUZE_HOSTIF_IP;
  // Only the count is compared. If one probe replaces another, the rows stay and merely get new
  // texts, and the selection stays on the same row number.
  if (Cnt != pTable->rowCount()) {
    pTable->clearContents();
    pTable->setRowCount(Cnt);
    for (int Row = 0; Row < Cnt; ++Row) {
      for (int Col = 0; Col < pTable->columnCount(); ++Col) {
        // Every cell needs an item, because the loop below uses item() without a null check. The
        // table takes ownership, and clearContents deletes the previous items.
        pTable->setItem(Row, Col, new QTableWidgetItem());
      }
    }
    pTable->selectRow(0);
  }
  for (int Row = 0; Row < Cnt; ++Row) {
    const PROBE_LIST_ENTRY& e = aProbes[static_cast<size_t>(Row)];
    // The length is capped at 127 bytes, so a name without a terminating zero is not read past
    // that point.
    pTable->item(Row, 0)->setText(QString::fromLocal8Bit(e.acProduct, static_cast<qsizetype>(strnlen(e.acProduct, 127))));
    QStringList aTexts;
    // The texts fill the columns from 1 on: serial number for USB, address and then serial number
    // for TCP/IP.
    if (IsIP) {
      aTexts << DEVICE_GetProbeAddressText(e);
    }
    aTexts << QString::number(e.SerialNumber);
    for (int Col = 1; Col <= aTexts.size(); ++Col) {
      QTableWidgetItem* pItem = pTable->item(Row, Col);
      pItem->setText(aTexts.at(Col - 1));
      pItem->setTextAlignment(Qt::AlignCenter);
    }
  }
}

// Without a HostInterface element the dialog falls back to USB with the serial number 0 and
// unused. Only the fields of the selected mode are filled; the others keep their contents.
void CHostInterfaceDialog::SetHostInterfaceSettings(const QString& sSettings) {
  const CConnectionSettingsReader Reader(sSettings);
  XML_NODE* pHost = Reader.Find("HostInterface");
  const U64 ConnectMode = pHost != nullptr ? Reader.GetNumber("ConnectMode", CONNECT_MODE_USB, pHost) : CONNECT_MODE_USB;
  const U32 SerialNo = pHost != nullptr ? static_cast<U32>(Reader.GetNumber("USBSerialNo", 0, pHost)) : 0;
  const QString sHostName = pHost != nullptr ? Reader.GetText("HostName", pHost) : QString();
  const U64 UseSerialNo = pHost != nullptr ? Reader.GetNumber("UseSerialNo", 0, pHost) : 0;
  if (ConnectMode == CONNECT_MODE_IP) {
    m_pRadioIP->setChecked(true);
    m_pEditHostName->setText(sHostName);
  } else {
    m_pRadioUSB->setChecked(true);
    // A mode other than 1 or 2 also selects USB, but leaves the checkbox and the serial number as
    // they were.
    if (ConnectMode == CONNECT_MODE_USB) {
      m_pCheckUseSerialNo->setChecked(UseSerialNo != 0);
      m_pEditSerialNo->setText(QString::number(static_cast<I32>(SerialNo)));
    }
  }
  // Needed because setChecked on a radio button does not emit clicked, so no slot has updated the
  // visible fields yet.
  UpdateControls();
}

// Writes all four values whatever the mode, hidden fields included; ConnectMode and UseSerialNo
// tell which of them apply. A serial number that cannot be read is written as 0.
QString CHostInterfaceDialog::GetHostInterfaceSettings() const {
  U32 SerialNo = 0;
  if (!ReadDecimalU32(m_pEditSerialNo->text(), &SerialNo)) {
    SerialNo = 0;
  }
  CConnectionSettingsWriter Writer("HostInterface");
  Writer.AddNumber("ConnectMode", m_pRadioIP->isChecked() ? CONNECT_MODE_IP : CONNECT_MODE_USB);
  Writer.AddNumber("USBSerialNo", SerialNo);
  Writer.AddText("HostName", m_pEditHostName->text().toLocal8Bit());
  Writer.AddNumber("UseSerialNo", m_pCheckUseSerialNo->isChecked() ? 1 : 0);
  return Writer.Print();
}

QString CHostInterfaceDialog::GetHostName() const { return m_pEditHostName->text(); }

// Checks just the input that the current mode uses. For TCP/IP, any text that is not empty passes,
// with no check of its form. For USB, the serial number counts only while the checkbox is ticked,
// so unticking it makes even "abc" acceptable.
bool CHostInterfaceDialog::IsInputValid() const {
  if (m_pRadioIP->isChecked()) {
    return !m_pEditHostName->text().isEmpty();
  }
  U32 SerialNo = 0;
  return !m_pCheckUseSerialNo->isChecked() || ReadDecimalU32(m_pEditSerialNo->text(), &SerialNo);
}

// Derives visibility and the OK state afresh from the widgets, so it can be called at any time and
// in any number. It changes no text and no check state, hence it cannot trigger the slots that
// call it.
void CHostInterfaceDialog::UpdateControls() {
  const bool IsIP = m_pRadioIP->isChecked();
  m_pLabelHostName->setVisible(IsIP);
  m_pEditHostName->setVisible(IsIP);
  m_pCheckUseSerialNo->setVisible(!IsIP);
  m_pEditSerialNo->setVisible(!IsIP && m_pCheckUseSerialNo->isChecked());
  if (QDialogButtonBox* pBox = GUI_FindButtonBox(this)) {
    if (QPushButton* pOk = pBox->button(QDialogButtonBox::Ok)) pOk->setEnabled(IsInputValid());
  }
}

void CHostInterfaceDialog::OnTextBoxSerialNoEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnTextBoxHostNameEdited() { UpdateControls(); }
void CHostInterfaceDialog::OnCheckboxUseSerialNoClicked() { UpdateControls(); }
void CHostInterfaceDialog::OnRadioButtonHostIFClicked() { UpdateControls(); }

// Takes the address from column 1 whichever cell of the row was activated, and switches the mode
// to TCP/IP.
void CHostInterfaceDialog::OnTableWidgetIPCellActivated(int Row, int Col) {
  (void)Col;
  if (const QTableWidgetItem* pItem = m_pTableIP->item(Row, 1)) {
    m_pEditHostName->setText(pItem->text());
  }
  m_pRadioIP->setChecked(true);
  UpdateControls();
}

void CHostInterfaceDialog::OnTableWidgetUSBCellActivated(int Row, int Col) {
  (void)Col;
  if (const QTableWidgetItem* pItem = m_pTableUSB->item(Row, 1)) {
    m_pEditSerialNo->setText(pItem->text());
  }
  m_pRadioUSB->setChecked(true);
  UpdateControls();
  // The serial number is needed only to tell several probes apart. With one row the box is
  // unticked and the filled field hidden; with three rows it is ticked and the field shown.
  m_pCheckUseSerialNo->setChecked(m_pTableUSB->rowCount() > 1);
  UpdateControls();
}

void CHostInterfaceDialog::OnAcceptButtonClicked() {
  // Set before accept(), so that code reacting to the dialog's finished or accepted signal already
  // sees the new value.
  m_Accepted = 1;
  accept();
}

void CHostInterfaceDialog::OnRejectButtonClicked() {
  // Clears a 1 left from an earlier OK if the same dialog object is opened again.
  m_Accepted = 0;
  reject();
}

// Runs on the GUI thread, so the window does not respond until both probe queries have returned.
void CHostInterfaceDialog::OnUpdateTimerTimeout() {
  UpdateIPList();
  UpdateUSBList();
}

#include "moc_HostInterfaceDialog.cpp"
