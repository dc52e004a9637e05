/*
 * Lets the user pick a target device from a table whose top row holds filter editors, and hands
 * the choice back both as a struct and as a piece of tagged text. Text typed in an editor passes
 * through the delegate's timer to the proxy, which then filters the rows. A row that becomes
 * current sets the chosen device in the model, and the label and the OK button follow from there.
 * Accepting copies the choice into members, which GetResult reads after the dialog has closed.
 * SelectTargetDevice runs the whole sequence: fill the model, restore a selection, execute, read
 * the result, delete.
 */
#include "dialogs/connection/DeviceSelectionDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Timer.h"
#include "dialogs/connection/DeviceDataModel.h"
#include "gui/GuiUtil.h"
#include "gui/Dialog.h"
#include "gui/ProjectWizard.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "platform/probe/ProbeApi.h"
#include "target/Device.h"
#include "target/ProbeLock.h"

namespace {

constexpr int FILTER_DELAY_MS = 5;
constexpr int DEVICE_NAME_COLUMN = 1;

// The column of the filter editor that was filled last; -1 until one was.
I32 g_CurrentFilterColumn = -1;

// A number whose base follows its prefix; 0 when the text is none.
U64 ReadNumber(const QString& sText) {
  bool IsOk = false;
  // Base 0 lets the prefix decide: "10" gives 10, "0x10" gives 16 and "010" gives 8. Empty text, a
  // missing tag's value and "-1" all fail to parse and end as 0.
  const U64 Value = sText.toULongLong(&IsOk, 0);
  return IsOk ? Value : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Filter row editors

CDeviceItemDelegate::CDeviceItemDelegate(CTableView* pView)
    : QItemDelegate(pView), m_pFilterTimer(new CTimer(this)), m_pView(pView), m_sFilterText(QStringLiteral("*")) {
  // The column is shared by the whole file and outlives a dialog, so each new delegate forgets the
  // one left by the dialog before it. Two delegates alive at once would overwrite each other's
  // column.
  g_CurrentFilterColumn = -1;
  m_pFilterTimer->setInterval(FILTER_DELAY_MS);
  // Single shot together with start() in OnFilterTextChanged makes a debounce: each change
  // restarts the 5 ms, and only the last text of a burst reaches the proxy.
  m_pFilterTimer->setSingleShot(true);
  connect(m_pFilterTimer, &QTimer::timeout, this, &CDeviceItemDelegate::UpdateFilter);
}

// Reaches the device model through the view's proxy, so it works only once the view has its model.
// An empty list tells createEditor to use the plain editor; that also happens for columns 0 and 2
// while the model has no choices to offer.
QStringList CDeviceItemDelegate::GetFilterChoices(int Column) const {
  auto* pProxy = qobject_cast<QSortFilterProxyModel*>(m_pView->model());
  auto* pModel = pProxy != nullptr ? qobject_cast<CDeviceDataModel*>(pProxy->sourceModel()) : nullptr;
  if (pModel == nullptr) {
    return {};
  }
  if (Column == 0) return pModel->GetManufacturerChoices();
  if (Column == 2) return pModel->GetCoreNameChoices();
  return {};
}

QWidget* CDeviceItemDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
  const QStringList aChoices = GetFilterChoices(Index.column());
  if (aChoices.isEmpty()) {
    // The base class picks the editor from the cell's data type. Only a line edit is connected to
    // the filter; another kind of editor would open but filter nothing.
    QWidget* pEditor = QItemDelegate::createEditor(pParent, Option, Index);
    if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) {
      connect(pLine, &QLineEdit::textChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
    }
    return pEditor;
  }
  auto* pBox = new CComboBox(pParent);
  pBox->setAutoFillBackground(true);
  // Editable, so that the user can type a pattern of their own besides picking a listed value.
  pBox->setEditable(true);
  pBox->addItem(QStringLiteral("*"));
  pBox->addItems(aChoices);
  pBox->setCursor(Qt::ArrowCursor);
  // Both signals are needed: one reports a picked entry, the other typed text. A pick can raise
  // both, and the timer merges them into one filter run.
  connect(pBox, &QComboBox::currentIndexChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
  connect(pBox, &QComboBox::editTextChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
  return pBox;
}

void CDeviceItemDelegate::setEditorData(QWidget* pEditor, const QModelIndex& Index) const {
  // Set before the editor is filled, because filling it can emit a change signal and start the
  // timer, and UpdateFilter then needs to know the column.
  g_CurrentFilterColumn = Index.column();
  auto* pBox = qobject_cast<QComboBox*>(pEditor);
  if (pBox == nullptr) {
    QItemDelegate::setEditorData(pEditor, Index);
    return;
  }
  const QString sText = Index.data(Qt::DisplayRole).toString();
  // A filter that equals a listed choice, including "*", selects that entry. Anything else, such
  // as a typed "Cortex*", goes into the edit field as free text.
  const int Pos = pBox->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Pos >= 0) {
    pBox->setCurrentIndex(Pos);
  } else {
    pBox->setEditText(sText);
  }
}

void CDeviceItemDelegate::updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                                               const QModelIndex& Index) const {
  if (qobject_cast<QComboBox*>(pEditor) != nullptr) {
    pEditor->move(Option.rect.topLeft());
    // A combo box would otherwise take its own preferred size; the fixed size holds it to the
    // cell's rectangle, even when adjustSize is called on it later.
    pEditor->setFixedSize(Option.rect.size());
    return;
  }
  QItemDelegate::updateEditorGeometry(pEditor, Option, Index);
}

// Finds the editor through sender(), so it works only when called by a signal; a direct call has
// no sender and returns without starting the timer. The text is copied here because the editor may
// be gone by the time the timer fires.
void CDeviceItemDelegate::OnFilterTextChanged() {
  if (m_pView->model() == nullptr) {
    return;
  }
  if (auto* pBox = qobject_cast<QComboBox*>(sender())) {
    m_sFilterText = pBox->currentText();
    pBox->adjustSize();
  } else if (auto* pLine = qobject_cast<QLineEdit*>(sender())) {
    m_sFilterText = pLine->text();
  } else {
    return;
  }
  m_pFilterTimer->start();
}

void CDeviceItemDelegate::UpdateFilter() {
  if (g_CurrentFilterColumn == -1) {
    return;
  }
  QAbstractItemModel* pModel = m_pView->model();
  // Puts the current cell back on the filter cell before the rows change beneath it. Row 0 is
  // ignored by OnTableSelectionChanged, so this move does not alter the chosen device.
  m_pView->setCurrentIndex(pModel->index(0, g_CurrentFilterColumn));
  if (auto* pProxy = qobject_cast<CDeviceDataProxyModel*>(pModel)) {
    pProxy->SetFilterText(g_CurrentFilterColumn, m_sFilterText);
  }
}

// ---------------------------------------------------------------------------------------
// Dialog

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* pParent) : QDialog(pParent) {
  // The order matters: ConnectSignals uses the widgets and the selection model that InitDialog
  // creates, and Reset needs the model.
  InitDialog();
  ConnectSignals();
  m_pModel->Reset();
}

void CDeviceSelectionDialog::InitDialog() {
  setObjectName(QStringLiteral("DeviceSelectionDialog"));
  setWindowTitle(tr("Target Device Settings"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  resize(854, 387);
  auto* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(7);
  pGrid->setContentsMargins(7, 2, 7, 9);

  auto* pFrameFilter = new QFrame(this);
  pFrameFilter->setObjectName(QStringLiteral("frameFilter"));
  auto* pRow = new QHBoxLayout(pFrameFilter);
  pRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  pRow->setSpacing(7);
  pRow->setContentsMargins(0, 5, 0, 0);
  auto* pLabelText = new QLabel(tr("Selected Device:"), pFrameFilter);
  pLabelText->setObjectName(QStringLiteral("labelSelectedDeviceText"));
  m_pLabelSelectedDevice = new QLabel(pFrameFilter);
  m_pLabelSelectedDevice->setObjectName(QStringLiteral("labelSelectedDevice"));
  m_pLabelSelectedDevice->setAlignment(Qt::AlignCenter);
  m_pLabelSelectedDevice->setMargin(0);
  m_pComboEndian = new QComboBox(pFrameFilter);
  m_pComboEndian->setObjectName(QStringLiteral("comboBoxEndian"));
  m_pComboEndian->addItems({tr("Little Endian"), tr("Big Endian")});
  m_pComboCore = new QComboBox(pFrameFilter);
  m_pComboCore->setObjectName(QStringLiteral("comboBoxSelectedCore"));
  m_pComboCore->addItem(tr("Core #0"));
  pRow->addWidget(pLabelText);
  pRow->addWidget(m_pLabelSelectedDevice);
  pRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pRow->addWidget(m_pComboEndian);
  pRow->addWidget(m_pComboCore);
  pGrid->addWidget(pFrameFilter, 0, 0, 1, 2);

  auto* pFrameTable = new QFrame(this);
  pFrameTable->setObjectName(QStringLiteral("frameTable"));
  pFrameTable->setFrameShape(QFrame::NoFrame);
  pFrameTable->setFrameShadow(QFrame::Raised);
  auto* pTableLayout = new QVBoxLayout(pFrameTable);
  pTableLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  pTableLayout->setSpacing(0);
  pTableLayout->setContentsMargins(0, 0, 0, 0);
  m_pTable = new CTableView(pFrameTable);
  m_pTable->setObjectName(QStringLiteral("tableView"));
  m_pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pTable->setAutoFillBackground(true);
  m_pTable->setFrameShape(QFrame::Box);
  m_pTable->setTabKeyNavigation(false);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_pTable->horizontalHeader()->setStretchLastSection(true);
  m_pTable->verticalHeader()->hide();
  pTableLayout->addWidget(m_pTable);
  pGrid->addWidget(pFrameTable, 1, 0, 1, 2);

  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("lineButtons"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pGrid->addWidget(pLine, 3, 0, 1, 2);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(m_pButtonBox, 4, 0);
  setTabOrder(m_pButtonBox, m_pComboEndian);
  setTabOrder(m_pComboEndian, m_pComboCore);

  GUI_SetupTableView(this);
  // The table sees only the proxy, so view indexes are proxy indexes. They must go through
  // mapToSource or mapFromSource before they are used with the device model, and the reverse.
  m_pProxy = new CDeviceDataProxyModel(this);
  m_pModel = new CDeviceDataModel(this);
  m_pProxy->setSourceModel(m_pModel);
  m_pTable->setModel(m_pProxy);
  // Sorting stays off until showEvent, so the header changes below do not sort the table while it
  // has no devices yet.
  m_pTable->setSortingEnabled(false);
  m_pTable->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Row 0 is the filter row, which the proxy keeps on top, so the delegate can be tied to a fixed
  // row number. The view does not own a delegate; making the table its parent gets it deleted with
  // the table.
  m_pTable->setItemDelegateForRow(0, new CDeviceItemDelegate(m_pTable));
  m_pTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  m_pTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
  m_pLabelSelectedDevice->clear();
  // Comes after the model is created, because ApplyFont also calls into the model.
  ApplyFont(font());
  UpdateOkButton();
}

void CDeviceSelectionDialog::ConnectSignals() {
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CDeviceSelectionDialog::OnButtonAcceptClicked);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CDeviceSelectionDialog::OnButtonRejectClicked);
  m_pTable->viewport()->installEventFilter(this);
  m_pTable->installEventFilter(this);
  // setModel creates the selection model, so this connection must be made after it. Giving the
  // table another model later would replace the selection model and leave this connection on the
  // old one.
  connect(m_pTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CDeviceSelectionDialog::OnTableSelectionChanged);
  connect(m_pProxy, &QAbstractItemModel::layoutChanged, this, &CDeviceSelectionDialog::OnDataModelLayoutChanged);
  m_pLabelSelectedDevice->installEventFilter(this);
}

// Derives the row and header heights from the font: a font height of 16 gives rows of 20 and a
// header of 24 pixels. The stored column widths belong to the old font and are dropped. Needs both
// the table and the model to exist.
void CDeviceSelectionDialog::ApplyFont(const QFont& Font) {
  setFont(Font);
  const int h = QFontMetrics(Font).height();
  m_pTable->verticalHeader()->setDefaultSectionSize(h + 4);
  m_pTable->horizontalHeader()->setFixedHeight(h + 8);
  m_pModel->InvalidateColumnWidths();
}

void CDeviceSelectionDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  // Shrinks the dialog to its minimum width first; the final width is computed from the columns
  // further down, once they have been fitted to their contents.
  resize(0, height());
  m_pTable->resizeColumnsToContents();
  m_pTable->resizeRowToContents(0);
  m_pTable->setSortingEnabled(true);
  // Lets pending layout work finish so that the header length read next is current. User input is
  // held back, so no click or key reaches the half-arranged dialog.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  resize(m_pTable->horizontalHeader()->length() + 36, height());
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  CenterOnParent();
  // Selects the device again now that the table is sorted, since its row may have moved. The
  // chosen device comes from the model, which holds it independently of any row.
  SelectDevice(m_pModel->GetSelectedDevice());
  const QModelIndex Current = m_pTable->currentIndex();
  if (Current.isValid()) {
    // Keeps the row but moves the current cell to column 1.
    m_pTable->setCurrentIndex(m_pProxy->index(Current.row(), DEVICE_NAME_COLUMN));
  }
  ScrollToDevice(0);
  // Takes the cell at the top edge of the view, just right of the first column: with a first
  // column of 120 pixels, the point is (121, 1). In an unscrolled view this is a cell of the
  // filter row, so the user can start typing at once.
  const QModelIndex First = m_pTable->indexAt(QPoint(m_pTable->columnWidth(0) + 1, 1));
  if (First.isValid()) {
    m_pTable->edit(First);
  }
}

// Keeps the size and puts the dialog's centre on the centre of its parent.
void CDeviceSelectionDialog::CenterOnParent() {
  const QWidget* pParent = parentWidget();
  if (pParent == nullptr) {
    return;
  }
  const QRect r = pParent->geometry();
  // QRect::right() is left + width - 1. A parent at left 100 with width 1000 has its centre at
  // (100 + 1099) / 2 = 599, and a dialog 854 wide moves to 599 - 427 = 172.
  move((r.left() + r.right()) / 2 - width() / 2, (r.top() + r.bottom()) / 2 - height() / 2);
}

// Stores the device in the model first, so the choice holds even when a filter hides its row. In
// that case the mapped index is invalid and the table merely loses its current cell. A negative
// index clears the label and disables OK.
void CDeviceSelectionDialog::SelectDevice(I32 DeviceIndex) {
  m_pModel->SetSelectedDevice(DeviceIndex);
  m_pLabelSelectedDevice->setText(GetDeviceName(DeviceIndex));
  m_pTable->setCurrentIndex(m_pProxy->mapFromSource(m_pModel->FindDeviceRow(DeviceIndex)));
  UpdateOkButton();
}

void CDeviceSelectionDialog::SelectDeviceByName(const QString& sName) {
  const I32 DeviceIndex = CDeviceDataModel::FindDeviceByName(sName);
  // An unknown name leaves the present selection as it is, unlike SetSelectionText, which passes
  // the lookup's result on unchecked.
  if (DeviceIndex >= 0) {
    SelectDevice(DeviceIndex);
  }
}

// Does nothing when the device has no row in the filtered table.
void CDeviceSelectionDialog::ScrollToDevice(I32 DeviceIndex) {
  const QModelIndex Row = m_pProxy->mapFromSource(m_pModel->FindDeviceRow(DeviceIndex));
  if (Row.isValid()) {
    m_pTable->scrollTo(Row, QAbstractItemView::PositionAtCenter);
  }
}

// The null check covers calls made before InitDialog has created the model. Afterwards a negative
// value means that no device is chosen.
I32 CDeviceSelectionDialog::GetSelectedDevice() const { return m_pModel != nullptr ? m_pModel->GetSelectedDevice() : 0; }

QString CDeviceSelectionDialog::GetDeviceName(I32 DeviceIndex) const {
  return m_pModel != nullptr && DeviceIndex >= 0 ? CDeviceDataModel::GetDeviceName(DeviceIndex) : QString();
}

// A dialog without a chosen device cannot be accepted: OK waits for a device.
void CDeviceSelectionDialog::UpdateOkButton() {
  if (QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok)) {
    pOk->setEnabled(GetSelectedDevice() >= 0);
  }
}

void CDeviceSelectionDialog::OnButtonAcceptClicked() { accept(); }
void CDeviceSelectionDialog::OnButtonRejectClicked() { reject(); }

void CDeviceSelectionDialog::OnTableDoubleClicked(QPoint Pos, int Button) {
  (void)Pos;
  (void)Button;
  accept();
}

void CDeviceSelectionDialog::OnTableSelectionChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  (void)Previous;
  const QModelIndex Source = m_pProxy->mapToSource(Current);
  // The model keeps the device index in the internal id, an unsigned value. Going through the
  // signed type of the same width turns an id with all bits set back into -1.
  const I32 DeviceIndex = Source.isValid() ? static_cast<I32>(static_cast<qintptr>(Source.internalId())) : -1;
  // Row 0 is the filter row and an invalid index has row -1. Neither changes the choice, so the
  // chosen device survives work in the filters and a filter that hides its row.
  if (Current.row() > 0 && DeviceIndex != -1) {
    m_pModel->SetSelectedDevice(DeviceIndex);
    m_pLabelSelectedDevice->setText(GetDeviceName(GetSelectedDevice()));
    UpdateOkButton();
  }
}

void CDeviceSelectionDialog::OnLabelSelectedDeviceClicked() { ScrollToDevice(GetSelectedDevice()); }

void CDeviceSelectionDialog::OnDataModelLayoutChanged() {}

bool CDeviceSelectionDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Plain labels have no click signal, so the press is caught here. The events are observed but
  // never consumed: the function returns false and the widgets still handle them.
  if (pWatched == m_pLabelSelectedDevice && pEvent->type() == QEvent::MouseButtonPress) {
    OnLabelSelectedDeviceClicked();
  } else if (pWatched == m_pTable->viewport() && pEvent->type() == QEvent::MouseButtonDblClick) {
    accept();
  }
  return false;
}

// The single way to accept, shared by the OK button and a double click in the table. It copies the
// choice into members before closing, so GetResult reports the state at this moment, whatever the
// widgets do later.
void CDeviceSelectionDialog::accept() {
  const I32 DeviceIndex = GetSelectedDevice();
  if (DeviceIndex < 0) {
    return;  // nothing chosen yet: the dialog stays open, as its disabled OK button says
  }
  m_IsAccepted = true;
  m_DeviceIndex = DeviceIndex;
  m_CoreId = CDeviceDataModel::GetCoreId(DeviceIndex);
  m_CoreIndex = m_pComboCore->currentIndex();
  m_IsBigEndian = m_pComboEndian->currentIndex() != 0;
  m_sDeviceName = GetDeviceName(DeviceIndex);
  QDialog::accept();
}

// Sets every result field back to its default, so a cancelled dialog reports no device and core
// -1, even if a device was highlighted.
void CDeviceSelectionDialog::reject() {
  m_IsAccepted = false;
  m_IsBigEndian = false;
  m_CoreIndex = -1;
  m_CoreId = -1;
  m_DeviceIndex = -1;
  m_sDeviceName.clear();
  QDialog::reject();
}

DEVICE_SELECTION_RESULT CDeviceSelectionDialog::GetResult() const {
  DEVICE_SELECTION_RESULT r;
  r.IsAccepted = m_IsAccepted;
  r.IsBigEndian = m_IsBigEndian;
  r.CoreIndex = m_CoreIndex;
  r.CoreId = m_CoreId;
  r.DeviceIndex = m_DeviceIndex;
  r.DeviceName = m_sDeviceName;
  return r;
}

// ---------------------------------------------------------------------------------------
// Selection text: the TargetDevice piece of the probe settings

QString CDeviceSelectionDialog::GetSelectionText() const {
  QString sText;
  const QString sTag = QStringLiteral("TargetDevice");
  AppendTag(sText, sTag, QString(), true);
  AppendTag(sText, QStringLiteral("CoreIndex"), QString::number(m_pComboCore->currentIndex()), true);
  AppendTag(sText, QStringLiteral("Endian"), QString::number(m_pComboEndian->currentIndex()), true);
  // The quotes are part of the value and keep it from being empty. Without them, a missing device
  // name would make AppendTag write an opening tag with no closing one.
  AppendTag(sText, QStringLiteral("DeviceName"),
            QLatin1Char('"') + GetDeviceName(GetSelectedDevice()) + QLatin1Char('"'), true);
  AppendTag(sText, sTag, QString(), false);
  return sText;
}

// Restores what GetSelectionText wrote. A missing number tag reads as 0, the first entry of its
// box, and both kinds of quotes are removed from the name before the lookup.
void CDeviceSelectionDialog::SetSelectionText(const QString& sText) {
  QString sName = GetTagValue(sText, QStringLiteral("DeviceName")).trimmed();
  const U64 CoreIndex = ReadNumber(GetTagValue(sText, QStringLiteral("CoreIndex")).trimmed());
  const U64 Endian = ReadNumber(GetTagValue(sText, QStringLiteral("Endian")).trimmed());
  sName.remove(QLatin1Char('"'));
  sName.remove(QLatin1Char('\''));
  const I32 DeviceIndex = CDeviceDataModel::FindDeviceByName(sName);
  // The range is checked on the unsigned 64-bit value before the cast, so a huge number cannot
  // wrap into a valid index. With the single entry "Core #0", 0 selects it and 3 leaves the box
  // without a selection.
  m_pComboCore->setCurrentIndex(CoreIndex < static_cast<U64>(m_pComboCore->count()) ? static_cast<int>(CoreIndex) : -1);
  m_pComboEndian->setCurrentIndex(Endian < static_cast<U64>(m_pComboEndian->count()) ? static_cast<int>(Endian) : -1);
  SelectDevice(DeviceIndex);
}

// Returns the text between the first opening and the first closing tag, without regard to nesting.
// With the Endian tag at position 0, the value starts at 8; a closing tag at 9 gives one
// character.
QString CDeviceSelectionDialog::GetTagValue(const QString& sText, const QString& sTag) {
  const QString sOpen = QLatin1Char('<') + sTag + QLatin1Char('>');
  const QString sClose = QStringLiteral("</") + sTag + QLatin1Char('>');
  const qsizetype o = sText.indexOf(sOpen);
  const qsizetype c = sText.indexOf(sClose);
  if (o < 0 || c < 0) {
    return QString();  // a closing tag without its opening one holds nothing
  }
  const qsizetype Start = o + sOpen.size();
  // When the closing tag comes before the end of the opening one, or directly after it, the result
  // is empty.
  return Start < c ? sText.mid(Start, c - Start) : QString();
}

// A non-empty value writes a complete element and IsOpening is ignored. With an empty value,
// IsOpening chooses between the lone opening and closing tag, which is how the outer pair is
// written. A line break separates elements, but none precedes the first.
void CDeviceSelectionDialog::AppendTag(QString& sText, const QString& sTag, const QString& sValue, bool IsOpening) {
  QString sElement;
  if (!sValue.isEmpty()) {
    sElement = QLatin1Char('<') + sTag + QLatin1Char('>') + sValue + QStringLiteral("</") + sTag + QLatin1Char('>');
  } else if (IsOpening) {
    sElement = QLatin1Char('<') + sTag + QLatin1Char('>');
  } else {
    sElement = QStringLiteral("</") + sTag + QLatin1Char('>');
  }
  if (sText.isEmpty()) {
    sText = sElement;
  } else {
    sText += QLatin1Char('\n') + sElement;
  }
}

// ---------------------------------------------------------------------------------------

DEVICE_SELECTION_RESULT SelectTargetDevice(QString& sSelection, bool IsBigEndianDefault, const QString& sDeviceName) {
  CDevice* pDevice = CDevice::GetInstance();
  int NumDevices = pDevice->GetNumDevices();
  if (NumDevices <= 0) {
    CProbeLock Probe;  // the device thread may not have asked the library yet
    // Asks the probe library directly for the device count; the lock is held only until the end of
    // this block.
    NumDevices = VEZOVUZE_DEVICE_GetInfo(-1, nullptr);
  }
  if (pDevice->GetNumSupportedCores() == 0) {
    pDevice->UpdateSupportedCoresList();
  }
  QList<I32> aSupportedCores;
  for (int i = 0; i < pDevice->GetNumSupportedCores(); ++i) {
    aSupportedCores.append(static_cast<I32>(pDevice->GetSupportedCores()[i]));
  }
  QList<I32> aDevices;
  for (I32 i = 0; i < NumDevices; ++i) {
    aDevices.append(i);
  }
  auto* pDialog = new CDeviceSelectionDialog(GUI_GetMainWindow());
  CDeviceDataModel* pModel = pDialog->GetModel();
  // The model is filled before any selection is made, because SelectDevice looks up the device's
  // row in it.
  pModel->SetCoreFamilies(DEVICESEL_GetSelectableCoreFamilies());
  pModel->SetSupportedCores(aSupportedCores);
  pModel->SetDevices(aDevices);
  if (!sSelection.isEmpty()) {
    pDialog->SetSelectionText(sSelection);
  } else if (IsBigEndianDefault) {
    // Finds the box by the object name given in InitDialog; the two strings must stay equal, since
    // a failed lookup returns null. The default endianness counts only when no selection text was
    // passed.
    pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxEndian"))->setCurrentIndex(1);
  }
  if (!sDeviceName.isEmpty()) {
    // Runs after the selection text has been applied, so a known name replaces the device from the
    // text, while an unknown name leaves that device selected.
    pDialog->SelectDeviceByName(sDeviceName);
  } else {
    pDialog->SelectDevice(0);
  }
  pDialog->exec();
  const DEVICE_SELECTION_RESULT Result = pDialog->GetResult();
  // An empty selection text stays empty even after accepting. A caller that wants the text back
  // must pass a non-empty one.
  if (Result.IsAccepted && !sSelection.isEmpty()) {
    sSelection = pDialog->GetSelectionText();
  }
  delete pDialog;
  return Result;
}

void DEVICESEL_RegisterWithProjectWizard() {
  WIZARD_SetDeviceSelector([](const QString& sDeviceName) {
    // The wizard has no selection text to restore, so an empty one is passed: the endianness
    // starts at little endian and no text is written back.
    QString sSelection;
    const DEVICE_SELECTION_RESULT r = SelectTargetDevice(sSelection, false, sDeviceName);
    WIZARD_DEVICE_CHOICE Choice;
    Choice.IsAccepted = r.IsAccepted;
    Choice.IsBigEndian = r.IsBigEndian;
    // After a cancel the core id is -1, which becomes 0xFFFFFFFF here, so the id has meaning only
    // when IsAccepted is set.
    Choice.CoreId = static_cast<U32>(r.CoreId);
    Choice.sDeviceName = r.DeviceName;
    return Choice;
  });
}

#include "moc_DeviceSelectionDialog.cpp"
