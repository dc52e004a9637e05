#pragma once
// The device list of the device selection: every target device of the probe library,
// one row per device under a filter row that holds one filter text per column, and the
// sort-and-filter proxy that hides the devices whose cells miss a filter and keeps the
// filter row on top. The device facts are read from the probe library at most once
// between two resets and kept in a process-wide cache. GUI thread only.

#include <QAbstractItemModel>
#include <QList>
#include <QMap>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include "base/Types.h"

class QWidget;

// The core families that the device selection offers, in their order.
QList<I32> DEVICESEL_GetSelectableCoreFamilies();

class CDeviceDataModel : public QAbstractItemModel {
  Q_OBJECT

public:
  enum { NUM_COLUMNS = 6 };

  explicit CDeviceDataModel(QWidget* pParent);

  // The process-wide cache of device facts; an index missing from a map is fetched once.
  static void FetchDeviceInfo(I32 DeviceIndex);
  static QString GetDeviceName(I32 DeviceIndex);
  static QString GetManufacturer(I32 DeviceIndex);
  static I32 GetCoreId(I32 DeviceIndex);
  static I32 GetFlashSize(I32 DeviceIndex);
  static I32 GetRamSize(I32 DeviceIndex);
  static QString GetCoreName(I32 CoreId);
  static I32 FindDeviceByName(const QString& sName);
  static void SortCaseInsensitive(QStringList& aTexts);
  static QString FormatSize(I64 NumBytes);

  void Reset();
  void SetCoreFamilies(const QList<I32>& aFamilies);
  void SetSupportedCores(const QList<I32>& aCores);
  void SetDevices(const QList<I32>& aDevices);
  void UpdateVisibleDevices();
  void SetSelectedDevice(I32 DeviceIndex);
  I32 GetSelectedDevice() const { return m_SelectedDevice; }
  QModelIndex FindDeviceRow(I32 DeviceIndex) const;
  QString GetFilterText(int Column) const;
  void StoreFilterText(int Column, const QString& sText) { m_FilterTexts[Column] = sText; }
  QStringList GetManufacturerChoices() const;
  QStringList GetCoreNameChoices() const;
  int GetColumnWidth(int Column) const;
  // Forgets the column widths, so that they are measured again in a new font.
  void InvalidateColumnWidths();
  // The device of a row; -1 for the filter row and rows outside the list.
  I32 GetDeviceAtRow(int Row) const;
  int GetNumVisibleDevices() const { return static_cast<int>(m_aVisibleDevices.size()); }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  QString GetCellText(I32 DeviceIndex, int Column) const;

  QList<I32> m_aDevices;
  QList<I32> m_aVisibleDevices;
  QList<I32> m_aCoreFamilies;
  QList<I32> m_aSupportedCores;
  QWidget* m_pParentWidget = nullptr;
  I32 m_SelectedDevice = -1;
  QMap<int, QString> m_FilterTexts;
};

class CDeviceDataProxyModel : public QSortFilterProxyModel {
  Q_OBJECT

public:
  explicit CDeviceDataProxyModel(QObject* pParent = nullptr) : QSortFilterProxyModel(pParent) {}

  void SetFilterText(int Column, const QString& sText);
  // Case-insensitive: a leading "*" asks for the end, a trailing "*" for the start, else
  // the value must contain the pattern.
  static bool MatchWildcard(const QString& sValue, const QString& sPattern);

  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  CDeviceDataModel* GetDeviceModel() const;

  Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
};
