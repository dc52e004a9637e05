#pragma once
// The "Target Device Settings" dialog: the user picks the target device from the probe
// library's device list, filtered by a row of per-column filters, together with the
// endianness and the core index. GUI thread only.

#include <QDialog>
#include <QItemDelegate>
#include <QString>

#include "base/Types.h"

class CDeviceDataModel;
class CDeviceDataProxyModel;
class CTableView;
class CTimer;
class QComboBox;
class QDialogButtonBox;
class QLabel;

struct DEVICE_SELECTION_RESULT {
  bool IsAccepted = false;
  bool IsBigEndian = false;
  I32 CoreIndex = -1;
  I32 CoreId = -1;
  I32 DeviceIndex = -1;
  QString DeviceName;
};

// The filter row's editors: a combo box of choices for the manufacturer and core
// columns, a line edit for the others; a text applies 5 ms after the last change.
class CDeviceItemDelegate : public QItemDelegate {
  Q_OBJECT

public:
  explicit CDeviceItemDelegate(CTableView* pView);

  QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* pEditor, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
  QStringList GetFilterChoices(int Column) const;

public slots:
  void OnFilterTextChanged();
  void UpdateFilter();

private:
  CTimer* m_pFilterTimer;
  CTableView* m_pView;
  QString m_sFilterText;
};

class CDeviceSelectionDialog : public QDialog {
  Q_OBJECT

public:
  explicit CDeviceSelectionDialog(QWidget* pParent = nullptr);

  CDeviceDataModel* GetModel() const { return m_pModel; }
  CDeviceDataProxyModel* GetProxy() const { return m_pProxy; }

  QString GetSelectionText() const;
  void SetSelectionText(const QString& sText);
  void SelectDevice(I32 DeviceIndex);
  void SelectDeviceByName(const QString& sName);
  void ScrollToDevice(I32 DeviceIndex);
  void ApplyFont(const QFont& Font);
  void CenterOnParent();
  I32 GetSelectedDevice() const;
  QString GetDeviceName(I32 DeviceIndex) const;
  DEVICE_SELECTION_RESULT GetResult() const;

  static QString GetTagValue(const QString& sText, const QString& sTag);
  static void AppendTag(QString& sText, const QString& sTag, const QString& sValue, bool IsOpening);

  void accept() override;
  void reject() override;

public slots:
  void OnButtonAcceptClicked();
  void OnButtonRejectClicked();
  void OnTableDoubleClicked(QPoint Pos, int Button);
  void OnTableSelectionChanged(const QModelIndex& Current, const QModelIndex& Previous);
  void OnLabelSelectedDeviceClicked();
  void OnDataModelLayoutChanged();

protected:
  void showEvent(QShowEvent* pEvent) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void InitDialog();
  void ConnectSignals();
  void UpdateOkButton();

  QLabel* m_pLabelSelectedDevice = nullptr;
  QComboBox* m_pComboEndian = nullptr;
  QComboBox* m_pComboCore = nullptr;
  CTableView* m_pTable = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  CDeviceDataProxyModel* m_pProxy = nullptr;
  CDeviceDataModel* m_pModel = nullptr;
  bool m_IsAccepted = false;
  bool m_IsBigEndian = false;
  I32 m_CoreIndex = -1;
  I32 m_CoreId = -1;
  I32 m_DeviceIndex = -1;
  QString m_sDeviceName;
};

// Runs the dialog modally over the main window and answers the user's choice. A
// selection text (the TargetDevice piece of the probe settings) is shown and, when the
// user accepts, rewritten; a device name, when given, is selected at the start, else
// the first device.
DEVICE_SELECTION_RESULT SelectTargetDevice(QString& sSelection, bool IsBigEndianDefault, const QString& sDeviceName);

// Lets the new-project wizard's device button run this dialog; the main window calls it
// once at start-up.
void DEVICESEL_RegisterWithProjectWizard();
