#pragma once
// The "Target Device Settings" dialog: the user picks the target device from the probe
// library's device list, with its endianness and core index. A plain table over the
// library's list for now, without the filter row and the core-family choices.

#include <QDialog>
#include <QString>

#include "base/Types.h"

class QComboBox;
class QLabel;
class QTableWidget;

struct DEVICE_SELECTION_RESULT {
  bool IsAccepted = false;
  bool IsBigEndian = false;
  I32 CoreIndex = -1;
  I32 CoreId = -1;
  I32 DeviceIndex = -1;
  QString DeviceName;
};

class CDeviceSelectionDialog : public QDialog {
  Q_OBJECT

public:
  explicit CDeviceSelectionDialog(QWidget* pParent = nullptr);

  // Selects the device with that probe-library index, or by name (either case).
  void SelectDevice(I32 DeviceIndex);
  void SelectDeviceByName(const QString& sName);
  void SetBigEndian(bool IsBigEndian);
  I32 GetSelectedDevice() const;
  QString GetDeviceName(I32 DeviceIndex) const;
  DEVICE_SELECTION_RESULT GetResult() const { return m_Result; }

  void accept() override;
  void reject() override;

public slots:
  void OnTableSelectionChanged();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  QLabel* m_pLabelSelectedDevice = nullptr;
  QComboBox* m_pComboEndian = nullptr;
  QComboBox* m_pComboCore = nullptr;
  QTableWidget* m_pTable = nullptr;
  DEVICE_SELECTION_RESULT m_Result;
};

// Runs the dialog modally over the main window. The selection text is not used yet and
// stays as it is; the device name, when not empty, is selected at the start, else the
// first device.
DEVICE_SELECTION_RESULT SelectTargetDevice(QString& sSelection, bool IsBigEndianDefault, const QString& sDeviceName);

// Lets the new-project wizard's device button run this dialog; the main window calls it
// once at start-up.
void DEVICESEL_RegisterWithProjectWizard();
