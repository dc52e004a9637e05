/*
 * Presents the probe library's devices as a flat table whose first row holds the filter texts,
 * with a proxy on top that filters and sorts it. Device data is fetched on first use and kept in
 * one static cache that all models share. The setters for devices, core families and supported
 * cores rebuild the list of visible devices inside a model reset. An edit of the filter row enters
 * through the proxy, is stored in the source model, and makes the proxy test its rows again.
 */
#include "dialogs/connection/DeviceDataModel.h"

#include <QFontMetrics>
#include <QHash>
#include <QWidget>

#include <cstring>

#include "gui/Theme.h"
#include "platform/probe/ProbeApi.h"
#include "target/ProbeLock.h"

namespace {

// The values index asHeaders and, for the first three, asTemplates, so a change of order must be
// made in all of them.
enum DEVICE_COLUMNS { COL_MANUFACTURER, COL_DEVICE, COL_CORE, COL_NUM_CORES, COL_FLASH_SIZE, COL_RAM_SIZE };

// Stands for the filter row where a device index is expected. It is negative, so FetchDeviceInfo
// does not ask the library for a device.
constexpr int FILTER_ROW_ID = -1;
constexpr int COMBO_EXTRA_WIDTH = 18;
constexpr int NUMBER_COLUMN_WIDTH = 70;
constexpr Qt::Alignment CELL_ALIGNMENT = Qt::AlignLeft | Qt::AlignVCenter;

// Texts kept once each, in order of first appearance, found by key.
struct INTERNED_TEXTS {
  QStringList aTexts;
  QHash<I64, int> Positions;

  // The first text stored for a key stays until Clear. Keys with equal texts share one position:
  // if devices 4 and 9 have the same name, aTexts holds it once and both keys map to that entry.
  // FindDeviceByName relies on this.
  void Intern(I64 Key, const QString& sText) {
    if (Positions.contains(Key)) {
      return;
    }
    int Pos = static_cast<int>(aTexts.indexOf(sText));
    if (Pos < 0) {
      Pos = static_cast<int>(aTexts.size());
      aTexts.append(sText);
    }
    Positions.insert(Key, Pos);
  }
  QString Get(I64 Key) const {
    const auto It = Positions.constFind(Key);
    return It == Positions.constEnd() ? QString() : aTexts.value(*It);
  }
  void Clear() {
    aTexts.clear();
    Positions.clear();
  }
};

// What the probe library told about its devices since the last reset.
struct DEVICE_INFO_CACHE {
  INTERNED_TEXTS Names;          // by device index
  INTERNED_TEXTS Manufacturers;  // by device index
  INTERNED_TEXTS CoreNames;      // by core id
  // This table and the two size tables are keyed by device index; the core id kept here is also
  // the key into CoreNames.
  QHash<I32, I32> CoreIds;
  QHash<I32, I32> FlashSizes;
  QHash<I32, I32> RamSizes;
  QHash<int, int> ColumnWidths;
};

// Built at the first call and shared by the static getters and every model, so clearing it affects
// them all.
DEVICE_INFO_CACHE& Cache() {
  static DEVICE_INFO_CACHE c;
  return c;
}

QString TextOf(const char* s) { return s != nullptr ? QString::fromUtf8(s) : QString(); }

}  // namespace

QList<I32> DEVICESEL_GetSelectableCoreFamilies() { return {6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 19}; }

// ---------------------------------------------------------------------------------------
// Device information cache

void CDeviceDataModel::FetchDeviceInfo(I32 DeviceIndex) {
  VEZOVUZE_DEVICE_INFO Info;
  std::memset(&Info, 0, sizeof(Info));
  // Must follow the memset, which would wipe it. With a negative index the rest stays zero, which
  // gives empty names, core 0 and sizes of 0.
  Info.SizeOfStruct = sizeof(Info);
  static char acCoreName[64];
  {
    // The block limits the lock to the two library calls; the cache is filled after its release.
    CProbeLock Probe;
    if (DeviceIndex >= 0) {
      VEZOVUZE_DEVICE_GetInfo(DeviceIndex, &Info);
    }
    std::memset(acCoreName, 0, sizeof(acCoreName));
    VEZOVUZE_Core2CoreName(Info.Core, acCoreName, sizeof(acCoreName));
  }
  // Ensures an end of text however the buffer was filled; a name can have at most 63 characters.
  acCoreName[sizeof(acCoreName) - 1] = 0;
  DEVICE_INFO_CACHE& c = Cache();
  c.Names.Intern(DeviceIndex, TextOf(Info.sName));
  c.Manufacturers.Intern(DeviceIndex, TextOf(Info.sManu));
  // Keyed by core id, not by device, so devices with the same core share one entry.
  c.CoreNames.Intern(Info.Core, TextOf(acCoreName));
  c.CoreIds.insert(DeviceIndex, static_cast<I32>(Info.Core));
  c.FlashSizes.insert(DeviceIndex, static_cast<I32>(Info.FlashSize));
  c.RamSizes.insert(DeviceIndex, static_cast<I32>(Info.RAMSize));
}

// A miss in one getter fills all tables for that device, so the other getters then answer without
// a library call. An entry is stored whatever the library reports, so an unknown index is not
// asked for again at each access.
QString CDeviceDataModel::GetDeviceName(I32 DeviceIndex) {
  if (!Cache().Names.Positions.contains(DeviceIndex)) FetchDeviceInfo(DeviceIndex);
  return Cache().Names.Get(DeviceIndex);
}

QString CDeviceDataModel::GetManufacturer(I32 DeviceIndex) {
  if (!Cache().Manufacturers.Positions.contains(DeviceIndex)) FetchDeviceInfo(DeviceIndex);
  return Cache().Manufacturers.Get(DeviceIndex);
}

I32 CDeviceDataModel::GetCoreId(I32 DeviceIndex) {
  if (!Cache().CoreIds.contains(DeviceIndex)) FetchDeviceInfo(DeviceIndex);
  return Cache().CoreIds.value(DeviceIndex, 0);
}

I32 CDeviceDataModel::GetFlashSize(I32 DeviceIndex) {
  if (!Cache().FlashSizes.contains(DeviceIndex)) FetchDeviceInfo(DeviceIndex);
  return Cache().FlashSizes.value(DeviceIndex, 0);
}

I32 CDeviceDataModel::GetRamSize(I32 DeviceIndex) {
  if (!Cache().RamSizes.contains(DeviceIndex)) FetchDeviceInfo(DeviceIndex);
  return Cache().RamSizes.value(DeviceIndex, 0);
}

// Does not fetch: the name is known only after some device with this core went through
// FetchDeviceInfo, so callers get the id from GetCoreId first. The cast to U32 keeps a negative id
// from widening to a negative key; -1 becomes 4294967295.
QString CDeviceDataModel::GetCoreName(I32 CoreId) { return Cache().CoreNames.Get(static_cast<U32>(CoreId)); }

// Searches only names already in the cache, with exact case; a device whose data was not fetched
// yet is not found and gives -1.
I32 CDeviceDataModel::FindDeviceByName(const QString& sName) {
  const INTERNED_TEXTS& Names = Cache().Names;
  const int Pos = static_cast<int>(Names.aTexts.indexOf(sName));
  if (Pos < 0) {
    return -1;
  }
  // QHash has no fixed order, so the smallest key is kept: with the name at devices 12 and 5 the
  // result is 5, whichever comes first.
  I32 Found = -1;
  for (auto It = Names.Positions.constBegin(); It != Names.Positions.constEnd(); ++It) {
    if (It.value() == Pos && (Found < 0 || It.key() < Found)) {
      Found = static_cast<I32>(It.key());  // the first device of that name
    }
  }
  return Found;
}

// The lower-case text is the map key, which sorts the list and also merges texts that differ only
// in case, the last one winning: "b", "A", "a" becomes "a", "b".
void CDeviceDataModel::SortCaseInsensitive(QStringList& aTexts) {
  QMap<QString, QString> ByKey;
  for (const QString& s : aTexts) {
    ByKey.insert(s.toLower(), s);
  }
  aTexts = ByKey.values();
}

// One MB is 1,024,000 bytes here, as the probe library's device list counts.
QString CDeviceDataModel::FormatSize(I64 NumBytes) {
  const I64 KB = NumBytes / 1024;
  // 524,288 bytes give "512 KB". 1,024,000 bytes are exactly 1000 KB and give "1 MB", and
  // 2,097,152 bytes give "2.048 MB". Anything below 1,024 bytes shows as "0 KB".
  if (KB < 1000) {
    return QStringLiteral("%1 KB").arg(KB);
  }
  char acBuf[64];
  std::snprintf(acBuf, sizeof(acBuf), "%g MB", static_cast<double>(NumBytes) / 1024000.0);
  return QString::fromLatin1(acBuf);
}

// ---------------------------------------------------------------------------------------
// Model

CDeviceDataModel::CDeviceDataModel(QWidget* pParent) : QAbstractItemModel(pParent), m_pParentWidget(pParent) {
  setObjectName(QStringLiteral("DeviceDataModel"));
  Reset();
}

// Also runs from the constructor, so creating a model drops the shared names, core ids and column
// widths for the other models too; the getters fetch them again when needed.
void CDeviceDataModel::Reset() {
  beginResetModel();
  m_SelectedDevice = -1;
  m_aDevices.clear();
  m_aVisibleDevices.clear();
  m_aCoreFamilies.clear();
  DEVICE_INFO_CACHE& c = Cache();
  c.Names.Clear();
  c.Manufacturers.Clear();
  c.CoreNames.Clear();
  c.CoreIds.clear();
  c.ColumnWidths.clear();
  m_FilterTexts.clear();
  endResetModel();
}

// Any number of rows can come or go, so the change is announced as a reset, and views must drop
// the indexes they hold. The selected device survives because it is kept as a device index, not as
// a row.
void CDeviceDataModel::SetCoreFamilies(const QList<I32>& aFamilies) {
  beginResetModel();
  m_aCoreFamilies = aFamilies;
  UpdateVisibleDevices();
  endResetModel();
}

void CDeviceDataModel::SetSupportedCores(const QList<I32>& aCores) {
  beginResetModel();
  m_aSupportedCores = aCores;
  UpdateVisibleDevices();
  endResetModel();
}

void CDeviceDataModel::SetDevices(const QList<I32>& aDevices) {
  beginResetModel();
  m_aDevices = aDevices;
  UpdateVisibleDevices();
  endResetModel();
}

// An empty list of families or cores means no restriction; if both are set, a device must pass
// both. The order of m_aDevices is kept. Unless both lists are empty, the core id of each device
// is needed, which costs a library call for those not cached yet.
void CDeviceDataModel::UpdateVisibleDevices() {
  if (m_aCoreFamilies.isEmpty()) {
    m_aVisibleDevices = m_aSupportedCores.isEmpty() ? m_aDevices : QList<I32>();
    if (!m_aSupportedCores.isEmpty()) {
      for (I32 Device : m_aDevices) {
        if (m_aSupportedCores.contains(GetCoreId(Device))) m_aVisibleDevices.append(Device);
      }
    }
    return;
  }
  m_aVisibleDevices.clear();
  for (I32 Device : m_aDevices) {
    const I32 CoreId = GetCoreId(Device);
    // The top byte of the core id is compared with the families: an id of 0x0E000000 belongs to
    // family 14. The cast to U32 keeps the shift from extending the sign, so a top byte of 0xFF
    // gives 255 and not -1.
    if (!m_aCoreFamilies.contains(static_cast<I32>(static_cast<U32>(CoreId) >> 24))) {
      continue;
    }
    if (!m_aSupportedCores.isEmpty() && !m_aSupportedCores.contains(CoreId)) {
      continue;
    }
    m_aVisibleDevices.append(Device);
  }
}

void CDeviceDataModel::SetSelectedDevice(I32 DeviceIndex) {
  m_SelectedDevice = DeviceIndex;
  // The selection shows only through the colours in data(), so all cells are reported as changed,
  // which repaints both the old and the new row. A device that is not visible simply leaves no row
  // highlighted.
  emit dataChanged(index(0, 0), index(rowCount() - 1, NUM_COLUMNS - 1));
}

// Row 0 is the filter row, so list position 0 is row 1. The index belongs to this model; a view on
// the proxy needs it mapped first.
QModelIndex CDeviceDataModel::FindDeviceRow(I32 DeviceIndex) const {
  const qsizetype Pos = m_aVisibleDevices.indexOf(DeviceIndex);
  return Pos < 0 ? QModelIndex() : index(static_cast<int>(Pos) + 1, 0);
}

// An empty stored text reads as "*", so a cleared filter and "*" mean the same to all callers.
QString CDeviceDataModel::GetFilterText(int Column) const {
  const QString s = m_FilterTexts.value(Column);
  return s.isEmpty() ? QStringLiteral("*") : s;
}

// Built from the devices that pass the family and core lists; the filter texts have no influence,
// so the choices do not shrink while the user filters.
QStringList CDeviceDataModel::GetManufacturerChoices() const {
  QStringList aChoices;
  for (I32 Device : m_aVisibleDevices) {
    const QString s = GetManufacturer(Device);
    if (!aChoices.contains(s)) aChoices.append(s);
  }
  SortCaseInsensitive(aChoices);
  return aChoices;
}

QStringList CDeviceDataModel::GetCoreNameChoices() const {
  QStringList aChoices;
  for (I32 Device : m_aVisibleDevices) {
    // GetCoreId must run first, as it loads the core name that GetCoreName then looks up.
    const QString s = GetCoreName(GetCoreId(Device));
    if (!aChoices.contains(s)) aChoices.append(s);
  }
  SortCaseInsensitive(aChoices);
  return aChoices;
}

// The widths come from fixed template texts in the dialog's font, never from the cells.
int CDeviceDataModel::GetColumnWidth(int Column) const {
  QHash<int, int>& Widths = Cache().ColumnWidths;
  const auto It = Widths.constFind(Column);
  if (It != Widths.constEnd()) {
    return *It;
  }
  static const char* const asTemplates[] = {"Energy Micro_", "STM32L152VC-A (allow opt. bytes)_", "PowerPC (Nexus)____"};
  int Width = NUMBER_COLUMN_WIDTH;
  if (Column >= COL_MANUFACTURER && Column <= COL_CORE) {
    const QString sTemplate = QString::fromLatin1(asTemplates[Column]);
    // Without a parent widget there is no font to measure, so 8 pixels per character are assumed:
    // the 13 characters of the first template give 104, and 122 with the extra width below.
    Width = m_pParentWidget != nullptr ? QFontMetrics(m_pParentWidget->font()).horizontalAdvance(sTemplate)
                                       : static_cast<int>(sTemplate.size()) * 8;
    if (Column != COL_DEVICE) Width += COMBO_EXTRA_WIDTH;
  }
  Widths.insert(Column, Width);
  return Width;
}

// Needed when the parent widget's font changes, since the cached widths were measured with the old
// one. The empty reset makes views ask for the size hints again; the rows stay as they are.
void CDeviceDataModel::InvalidateColumnWidths() {
  Cache().ColumnWidths.clear();
  beginResetModel();
  endResetModel();
}

// Row 1 is the first visible device. Row 0 and rows outside the list give -1.
I32 CDeviceDataModel::GetDeviceAtRow(int Row) const {
  return Row >= 1 && Row <= m_aVisibleDevices.size() ? m_aVisibleDevices.at(Row - 1) : FILTER_ROW_ID;
}

int CDeviceDataModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(m_aVisibleDevices.size()) + 1;
}

int CDeviceDataModel::columnCount(const QModelIndex& Parent) const {
  (void)Parent;
  return NUM_COLUMNS;
}

QModelIndex CDeviceDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  // A row equal to the list size is valid, because the filter row shifts the devices by one.
  if (Parent.isValid() || Row < 0 || Row > m_aVisibleDevices.size()) {
    return QModelIndex();
  }
  // The index carries the device index itself, so data() needs no lookup by row. The way through
  // the signed qintptr lets the -1 of the filter row come back unchanged.
  return createIndex(Row, Column, static_cast<quintptr>(static_cast<qintptr>(GetDeviceAtRow(Row))));
}

QModelIndex CDeviceDataModel::parent(const QModelIndex& Child) const {
  (void)Child;
  return QModelIndex();
}

QString CDeviceDataModel::GetCellText(I32 DeviceIndex, int Column) const {
  switch (Column) {
    case COL_MANUFACTURER: return GetManufacturer(DeviceIndex);
    case COL_DEVICE: return GetDeviceName(DeviceIndex);
    case COL_CORE: return GetCoreName(GetCoreId(DeviceIndex));
    case COL_NUM_CORES: return QStringLiteral("1");
    case COL_FLASH_SIZE: return FormatSize(GetFlashSize(DeviceIndex));
    case COL_RAM_SIZE: return FormatSize(GetRamSize(DeviceIndex));
    default: return QString();
  }
}

QVariant CDeviceDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) {
    return QVariant();
  }
  const I32 DeviceIndex = static_cast<I32>(static_cast<qintptr>(Index.internalId()));
  // Called only for its effect: it loads the device's data into the cache before a role is
  // answered.
  GetCoreId(DeviceIndex);
  const bool IsFilterRow = Index.row() == 0;
  const int Column = Index.column();
  const bool IsSelectedRow = !IsFilterRow && DeviceIndex == m_SelectedDevice;
  switch (Role) {
    case Qt::DisplayRole:
      if (Column < 0 || Column >= NUM_COLUMNS) return QVariant();
      if (IsFilterRow) return GetFilterText(Column);
      // An integer here, unlike the text of GetCellText; the proxy's toString() makes "1" of it
      // for filtering and sorting.
      if (Column == COL_NUM_CORES) return 1;
      return GetCellText(DeviceIndex, Column);
    case Qt::EditRole:
      return IsFilterRow ? QVariant(GetFilterText(Column)) : QVariant();
    case Qt::ToolTipRole:
      // Device cells repeat their text, so one cut off by a narrow column can still be read.
      return IsFilterRow ? QVariant(QString()) : data(Index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
      return static_cast<int>(CELL_ALIGNMENT);
    case Qt::BackgroundRole:
      return IsSelectedRow ? QVariant(GUI_GetSelectionColor(true)) : QVariant();
    case Qt::ForegroundRole:
      return IsSelectedRow ? QVariant(GUI_GetSelectionTextColor(true)) : QVariant();
    case Qt::SizeHintRole:
      return QSize(GetColumnWidth(Column), 0);
    default:
      return QVariant();
  }
}

QVariant CDeviceDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  static const char* const asHeaders[NUM_COLUMNS] = {"Manufacturer", "Device", "Core", "NumCores", "Flash Size",
                                                     "RAM Size"};
  if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section >= 0 && Section < NUM_COLUMNS) {
    return tr(asHeaders[Section]);
  }
  if (Role == Qt::TextAlignmentRole) {
    return static_cast<int>(CELL_ALIGNMENT);
  }
  if (Role == Qt::InitialSortOrderRole) {
    return static_cast<int>(Qt::AscendingOrder);
  }
  return QVariant();
}

// Device rows cannot be selected: the selected device shows through its colours.
Qt::ItemFlags CDeviceDataModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) {
    return Qt::NoItemFlags;
  }
  // The editable flag lets a view open an editor in the filter row; the proxy's setData takes the
  // result.
  return Index.row() == 0 ? (Qt::ItemIsEnabled | Qt::ItemIsEditable) : Qt::ItemIsEnabled;
}

// ---------------------------------------------------------------------------------------
// Proxy

CDeviceDataModel* CDeviceDataProxyModel::GetDeviceModel() const {
  // Null when no source model is set or it is of another class, so callers check the result.
  return qobject_cast<CDeviceDataModel*>(sourceModel());
}

void CDeviceDataProxyModel::SetFilterText(int Column, const QString& sText) {
  CDeviceDataModel* pModel = GetDeviceModel();
  if (pModel == nullptr) {
    return;
  }
  // The old text must be read before the new one is stored. Both are compared as GetFilterText
  // returns them, so replacing "*" by an empty text does not filter the rows again.
  const QString sOld = pModel->GetFilterText(Column);
  pModel->StoreFilterText(Column, sText);
  if (sOld != pModel->GetFilterText(Column)) {
    invalidateFilter();
  }
}

// A star at the start asks for the end of the value, a star at the end for its beginning, and a
// pattern without one may match anywhere: "*VC" matches "STM32L152VC", "stm*" matches it too, and
// so does "L152". Case is ignored.
bool CDeviceDataProxyModel::MatchWildcard(const QString& sValue, const QString& sPattern) {
  if (sPattern.startsWith(QLatin1Char('*'))) {
    return sValue.endsWith(sPattern.mid(1), Qt::CaseInsensitive);
  }
  if (sPattern.endsWith(QLatin1Char('*'))) {
    return sValue.startsWith(sPattern.chopped(1), Qt::CaseInsensitive);
  }
  return sValue.contains(sPattern, Qt::CaseInsensitive);
}

bool CDeviceDataProxyModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  (void)SourceParent;
  const CDeviceDataModel* pModel = GetDeviceModel();
  // The filter row passes even when no device matches; otherwise the user could no longer change
  // the filters.
  if (pModel == nullptr || SourceRow == 0) {
    return true;
  }
  const I32 Device = pModel->GetDeviceAtRow(SourceRow);
  // The filters of all columns must match, and the first mismatch rejects the row.
  for (int Column = 0; Column < CDeviceDataModel::NUM_COLUMNS; ++Column) {
    const QString sFilter = pModel->GetFilterText(Column);
    if (sFilter.isEmpty() || sFilter == QLatin1String("*")) {
      continue;
    }
    QString sCell;
    switch (Column) {
      case COL_MANUFACTURER: sCell = CDeviceDataModel::GetManufacturer(Device); break;
      case COL_DEVICE: sCell = CDeviceDataModel::GetDeviceName(Device); break;
      case COL_CORE: sCell = CDeviceDataModel::GetCoreName(CDeviceDataModel::GetCoreId(Device)); break;
      // The remaining columns are matched as displayed, so a size filter is written like the cell:
      // "512*" finds "512 KB".
      default: sCell = pModel->data(pModel->index(SourceRow, Column), Qt::DisplayRole).toString(); break;
    }
    if (!MatchWildcard(sCell, sFilter)) {
      return false;
    }
  }
  return true;
}

// The filter row stays first in both orders.
bool CDeviceDataProxyModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  // For descending order QSortFilterProxyModel calls lessThan with the two sides swapped. The
  // filter row must therefore be the smaller one when ascending and the larger one when descending
  // to come first in both.
  const bool IsAscending = m_SortOrder == Qt::AscendingOrder;
  if (Left.row() == 0) {
    return IsAscending;
  }
  if (Right.row() == 0) {
    return !IsAscending;
  }
  const QString sLeft = sourceModel()->data(Left, Qt::DisplayRole).toString();
  const QString sRight = sourceModel()->data(Right, Qt::DisplayRole).toString();
  return sLeft.compare(sRight, Qt::CaseInsensitive) < 0;
}

void CDeviceDataProxyModel::sort(int Column, Qt::SortOrder Order) {
  // Must be set before the base class sorts, since lessThan reads it during that call.
  m_SortOrder = Order;
  QSortFilterProxyModel::sort(Column, Order);
}

bool CDeviceDataProxyModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  (void)Role;
  // The view's index counts proxy rows and must be mapped before the test for the filter row.
  // Edits of device rows are refused, and an accepted text is stored under the source column,
  // where filterAcceptsRow looks for it.
  const QModelIndex Source = mapToSource(Index);
  if (!Source.isValid() || Source.row() != 0) {
    return false;
  }
  SetFilterText(Source.column(), Value.toString());
  return true;
}

#include "moc_DeviceDataModel.cpp"
