/*
 * Shows the probe library's devices in a table and turns the chosen row, byte order and core into
 * a DEVICE_SELECTION_RESULT. The constructor reads the list once and fills the rows in library
 * order, so a row number is also the device index that the selection methods and the result use.
 * accept and reject set m_Result before the dialog closes, and SelectTargetDevice returns a copy
 * of it after the modal run. The function registered with the project wizard goes the same way and
 * passes on part of that result.
 */
#include "dialogs/DeviceSelectionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

#include "gui/GuiUtil.h"
#include "gui/ProjectWizard.h"
#include "gui/Theme.h"
#include "platform/probe/ProbeApi.h"
#include "target/ProbeLock.h"

namespace {

// The order must match the header labels and the aTexts array in the constructor, which are filled
// by position. NUM_COLS has to stay last, as it serves as the column count.
enum { COL_MANUFACTURER, COL_DEVICE, COL_CORE, COL_FLASH, COL_RAM, NUM_COLS };

// Holds its texts as QString copies, so a row does not depend on the library's strings once the
// probe lock is gone.
struct DEVICE_ROW {
  QString sName;
  QString sManufacturer;
  QString sCore;
  U32 CoreId = 0;
  U32 FlashSize = 0;
  U32 RAMSize = 0;
};

// The lock lives until the function returns and so covers the count, the device queries and the
// core names. Index -1 asks for the number of devices; a negative answer gives an empty list.
QList<DEVICE_ROW> ReadDeviceList() {
  QList<DEVICE_ROW> Rows;
  CProbeLock Probe;
  const int Cnt = VEZOVUZE_DEVICE_GetInfo(-1, nullptr);
  for (int i = 0; i < Cnt; ++i) {
    VEZOVUZE_DEVICE_INFO Info;
    std::memset(&Info, 0, sizeof(Info));
    // Must follow the memset, which would clear it, and precede the call that receives the
    // structure.
    Info.SizeOfStruct = sizeof(Info);
    // Stops instead of skipping: a skipped device would shift the later rows away from their
    // library indexes.
    if (VEZOVUZE_DEVICE_GetInfo(i, &Info) < 0) break;
    char acCore[64] = {};
    VEZOVUZE_Core2CoreName(Info.Core, acCore, sizeof(acCore));
    // The name and manufacturer may be null, which becomes an empty cell.
    Rows << DEVICE_ROW{QString::fromUtf8(Info.sName ? Info.sName : ""), QString::fromUtf8(Info.sManu ? Info.sManu : ""),
                       QString::fromUtf8(acCore), Info.Core, Info.FlashSize, Info.RAMSize};
  }
  return Rows;
}

// 0 gives an empty cell, 524288 gives "512 KB", and a size that is not a whole number of KB, such
// as 1000, stays a plain number of bytes.
QString SizeText(U32 Size) {
  if (Size == 0) return QString();
  return Size % 1024 == 0 ? QStringLiteral("%1 KB").arg(Size / 1024) : QString::number(Size);
}

}  // namespace

// Fills the table before the signals are connected and selects no row itself; the caller does that
// through SelectDevice or SelectDeviceByName.
CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* pParent) : QDialog(pParent) {
  setObjectName(QStringLiteral("DeviceSelectionDialog"));
  setWindowTitle(QStringLiteral("Target Device Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  resize(854, 387);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(7, 2, 7, 9);
  pLayout->setSpacing(7);

  auto* pFrameFilter = new QFrame(this);
  pFrameFilter->setObjectName(QStringLiteral("frameFilter"));
  auto* pRow = new QHBoxLayout(pFrameFilter);
  pRow->setContentsMargins(0, 5, 0, 0);
  pRow->setSpacing(7);
  auto* pLabelText = new QLabel(QStringLiteral("Selected Device:"), pFrameFilter);
  pLabelText->setObjectName(QStringLiteral("labelSelectedDeviceText"));
  m_pLabelSelectedDevice = new QLabel(pFrameFilter);
  m_pLabelSelectedDevice->setObjectName(QStringLiteral("labelSelectedDevice"));
  m_pLabelSelectedDevice->setAlignment(Qt::AlignCenter);
  m_pComboEndian = new QComboBox(pFrameFilter);
  m_pComboEndian->setObjectName(QStringLiteral("comboBoxEndian"));
  // The order matters: SetBigEndian and accept take index 0 for little and 1 for big endian. Index
  // 0 is current at the start.
  m_pComboEndian->addItems({QStringLiteral("Little Endian"), QStringLiteral("Big Endian")});
  m_pComboCore = new QComboBox(pFrameFilter);
  m_pComboCore->setObjectName(QStringLiteral("comboBoxSelectedCore"));
  m_pComboCore->addItem(QStringLiteral("Core #0"));
  pRow->addWidget(pLabelText);
  pRow->addWidget(m_pLabelSelectedDevice);
  pRow->addStretch(1);
  pRow->addWidget(m_pComboEndian);
  pRow->addWidget(m_pComboCore);
  pLayout->addWidget(pFrameFilter);

  m_pTable = new QTableWidget(this);
  m_pTable->setObjectName(QStringLiteral("tableView"));
  m_pTable->setColumnCount(NUM_COLS);
  m_pTable->setHorizontalHeaderLabels(
      {QStringLiteral("Manufacturer"), QStringLiteral("Device"), QStringLiteral("Core"), QStringLiteral("Flash Size"),
       QStringLiteral("RAM Size")});
  // One selected row at most, selected across its columns, lets GetSelectedDevice take the row of
  // the first selected item.
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The cells must stay read-only, because the device name in the result is read back from the
  // cell text.
  m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pTable->setTabKeyNavigation(false);
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->verticalHeader()->hide();
  const QList<DEVICE_ROW> Rows = ReadDeviceList();
  m_pTable->setRowCount(static_cast<int>(Rows.size()));
  for (int i = 0; i < Rows.size(); ++i) {
    const DEVICE_ROW& r = Rows.at(i);
    const QString aTexts[NUM_COLS] = {r.sManufacturer, r.sName, r.sCore, SizeText(r.FlashSize), SizeText(r.RAMSize)};
    for (int Col = 0; Col < NUM_COLS; ++Col) {
      auto* pItem = new QTableWidgetItem(aTexts[Col]);
      // The core id travels with the item in the device column, where accept reads it. The other
      // columns carry text only.
      if (Col == COL_DEVICE) pItem->setData(Qt::UserRole, r.CoreId);
      // The table takes ownership of the item.
      m_pTable->setItem(i, Col, pItem);
    }
  }
  m_pTable->resizeColumnsToContents();
  pLayout->addWidget(m_pTable, 1);

  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("lineButtons"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLine);
  auto* pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(pButtonBox);

  GUI_SetupDialog(this);
  connect(pButtonBox, &QDialogButtonBox::accepted, this, &CDeviceSelectionDialog::accept);
  connect(pButtonBox, &QDialogButtonBox::rejected, this, &CDeviceSelectionDialog::reject);
  connect(m_pTable, &QTableWidget::itemSelectionChanged, this, &CDeviceSelectionDialog::OnTableSelectionChanged);
  // A double click takes the same way as OK; the signal's row and column are dropped, since accept
  // reads the selection.
  connect(m_pTable, &QTableWidget::cellDoubleClicked, this, &CDeviceSelectionDialog::accept);
}

// An index outside the table leaves the selection alone, so asking for device 0 of an empty list
// does nothing. Selecting a row also updates the label through OnTableSelectionChanged.
void CDeviceSelectionDialog::SelectDevice(I32 DeviceIndex) {
  if (DeviceIndex < 0 || DeviceIndex >= m_pTable->rowCount()) return;
  m_pTable->selectRow(DeviceIndex);
  m_pTable->scrollToItem(m_pTable->item(DeviceIndex, COL_DEVICE));
}

// Takes the first row whose name matches. Without a match the selection stays as it was.
void CDeviceSelectionDialog::SelectDeviceByName(const QString& sName) {
  for (int Row = 0; Row < m_pTable->rowCount(); ++Row) {
    if (GetDeviceName(Row).compare(sName, Qt::CaseInsensitive) == 0) {
      SelectDevice(Row);
      return;
    }
  }
}

void CDeviceSelectionDialog::SetBigEndian(bool IsBigEndian) { m_pComboEndian->setCurrentIndex(IsBigEndian ? 1 : 0); }

// Gives -1 when nothing is selected. GetDeviceName and accept can take that value, since the table
// has no item at row -1 and answers null.
I32 CDeviceSelectionDialog::GetSelectedDevice() const {
  const QList<QTableWidgetItem*> Items = m_pTable->selectedItems();
  return Items.isEmpty() ? -1 : Items.first()->row();
}

QString CDeviceSelectionDialog::GetDeviceName(I32 DeviceIndex) const {
  const QTableWidgetItem* pItem = m_pTable->item(DeviceIndex, COL_DEVICE);
  return pItem ? pItem->text() : QString();
}

// With no selection the name is empty, which clears the label.
void CDeviceSelectionDialog::OnTableSelectionChanged() {
  m_pLabelSelectedDevice->setText(GetDeviceName(GetSelectedDevice()));
}

void CDeviceSelectionDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
}

// Fills m_Result before the base class closes the dialog. With no row selected the result is still
// marked accepted, with DeviceIndex -1, CoreId 0 and an empty name.
void CDeviceSelectionDialog::accept() {
  const I32 Index = GetSelectedDevice();
  const QTableWidgetItem* pItem = m_pTable->item(Index, COL_DEVICE);
  m_Result.IsAccepted = true;
  m_Result.IsBigEndian = m_pComboEndian->currentIndex() != 0;
  m_Result.CoreIndex = m_pComboCore->currentIndex();
  // The id is stored unsigned and kept signed in the result; the wizard function casts it back to
  // U32, which restores the same bits.
  m_Result.CoreId = pItem ? static_cast<I32>(pItem->data(Qt::UserRole).toUInt()) : 0;
  m_Result.DeviceIndex = Index;
  m_Result.DeviceName = pItem ? pItem->text() : QString();
  QDialog::accept();
}

// Puts back the defaults, so a cancelled dialog reports IsAccepted false and indexes of -1. Escape
// comes this way too, through QDialog.
void CDeviceSelectionDialog::reject() {
  m_Result = DEVICE_SELECTION_RESULT();
  QDialog::reject();
}

// The return value of exec is not needed, because IsAccepted in the result says how the dialog
// ended. The dialog is local, so the result is returned by value.
DEVICE_SELECTION_RESULT SelectTargetDevice(QString& sSelection, bool IsBigEndianDefault, const QString& sDeviceName) {
  (void)sSelection;
  CDeviceSelectionDialog Dialog(GUI_GetMainWindow());
  if (IsBigEndianDefault) Dialog.SetBigEndian(true);
  if (!sDeviceName.isEmpty()) {
    Dialog.SelectDeviceByName(sDeviceName);
  } else {
    Dialog.SelectDevice(0);
  }
  Dialog.exec();
  return Dialog.GetResult();
}

void DEVICESEL_RegisterWithProjectWizard() {
  // The function captures nothing and can be called at any later time. It starts the dialog in
  // little endian and passes on neither the core index nor the device index.
  WIZARD_SetDeviceSelector([](const QString& sDeviceName) {
    QString sSelection;
    const DEVICE_SELECTION_RESULT r = SelectTargetDevice(sSelection, false, sDeviceName);
    WIZARD_DEVICE_CHOICE Choice;
    Choice.IsAccepted = r.IsAccepted;
    Choice.IsBigEndian = r.IsBigEndian;
    Choice.CoreId = static_cast<U32>(r.CoreId);
    Choice.sDeviceName = r.DeviceName;
    return Choice;
  });
}

#include "moc_DeviceSelectionDialog.cpp"
