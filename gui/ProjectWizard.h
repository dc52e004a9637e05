#pragma once
// The new-project wizard: three pages ask for the target device with an optional
// peripheral register description file, the target interface with its speed and the
// host interface with a probe, and an optional program file. Finishing hands a list of
// project command lines to whoever listens to Finished (the main window makes the new
// project from it). The wizard remembers its entries in the settings store and lists the
// probes on USB and TCP/IP, every second while the connection page is shown.
//
// The wizard lives at the window framework's level; what it needs of the layers above
// (the device selection dialog, the core plug-in set-up of the main window, the register
// windows' CPU register description files) those layers register at start-up. Without a
// registration: no device can be chosen, COREHOST_Init loads the core plug-in, and the
// CPU register description is the file that the loaded core plug-in names beside itself.
//
// Use: CProjectWizard w(pMainWindow); connect Finished; w.exec(); then destroy it.

#include <QStringList>

#include <functional>

#include "base/Types.h"
#include "gui/Dialog.h"
#include "target/DeviceEventListener.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The answer of the device selection dialog as the wizard uses it.
struct WIZARD_DEVICE_CHOICE {
  bool IsAccepted = false;
  bool IsBigEndian = false;
  U32 CoreId = 0;
  QString sDeviceName;
};

// Runs the device selection dialog over the current device name.
void WIZARD_SetDeviceSelector(std::function<WIZARD_DEVICE_CHOICE(const QString& sDeviceName)> pfSelect);
// Loads or reconfigures the target core support plug-in for a core id.
void WIZARD_SetCorePluginInit(std::function<void(U32 CoreId)> pfInit);
// The CPU register description file of a core id; empty when there is none.
void WIZARD_SetCpuSvdFileFinder(std::function<QString(U32 CoreId)> pfFind);
// The answer without a registered finder: the file that the loaded core support plug-in
// names for the core, in the plug-in's folder, when the plug-in serves that core.
QString WIZARD_GetDefaultCpuSvdFile(U32 CoreId);

class CProjectWizard : public CDialog, public CDeviceEventListener {
  Q_OBJECT

public:
  explicit CProjectWizard(QWidget* pParent = nullptr);
  ~CProjectWizard() override;

  // The device box's text without a trailing "(...)" such as "(Big Endian)".
  QString GetDeviceName() const;

  void OnDeviceGetDeviceInfoDone(const char* sDevice, U32 CoreId) override;
  void OnDeviceGetDeviceInfoFailed(const char* sDevice) override;

signals:
  void Finished(QStringList& CommandList);

public slots:
  void ValidatePageTargetSettings();
  void ValidatePageConnectionSettings();
  void ValidatePageProgramFile();
  void UpdateEmulatorList_IP();
  void UpdateEmulatorList_USB();
  void finish(const char* sDeviceName, U32 TriloCoreID);
  void OnCurrentPageChanged(int NewPage);
  void OnButtonSelectDevicePressed();
  void OnButtonSelectProgramFilePressed();
  void OnButtonSelectPeripheralsPressed();
  void OnComboBoxHostInterfaceItemChanged();
  void OnButtonNextPressed();
  void OnButtonBackPressed();
  void OnButtonFinishPressed();
  void OnButtonCancelPressed();
  void OnUpdateTimerTimeout();
  void OnTableWidgetIPCellActivated(int Row, int Col);
  void OnTableWidgetUSBCellActivated(int Row, int Col);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void BuildForm();
  // A label and, below it, a sunken frame with a line edit and a "..." button.
  void AddFileRow(QVBoxLayout* pLayout, const char* sLabelName, const char* sLabel, const char* sName,
                  QLineEdit** ppEdit, QToolButton** ppButton);
  void SetupTable(QTableWidget* pTable, const QStringList& Titles);
  void SetColumnWidths();
  void ShowPageTexts(int Page);
  void RestoreSettings();
  void SaveSettings();
  void UpdateEmulatorList(int HostIF, QTableWidget* pTable);
  void EndFinishing(const char* sDevice, U32 CoreId);

  QLabel* m_pLabelTitle = nullptr;
  QLabel* m_pLabelSubTitle = nullptr;
  QStackedWidget* m_pStack = nullptr;
  QPushButton* m_pButtonNext = nullptr;
  QPushButton* m_pButtonBack = nullptr;
  QPushButton* m_pButtonCancel = nullptr;
  QLineEdit* m_pEditDevice = nullptr;
  QToolButton* m_pButtonSelectDevice = nullptr;
  QLineEdit* m_pEditPeripherals = nullptr;
  QToolButton* m_pButtonSelectPeripherals = nullptr;
  QComboBox* m_pComboTargetIF = nullptr;
  QComboBox* m_pComboSpeed = nullptr;
  QComboBox* m_pComboHostIF = nullptr;
  QLabel* m_pLabelHostOption = nullptr;
  QLineEdit* m_pEditHostOption = nullptr;
  QTableWidget* m_pTableUSB = nullptr;
  QTableWidget* m_pTableIP = nullptr;
  QLineEdit* m_pEditProgramFile = nullptr;
  QToolButton* m_pButtonSelectProgramFile = nullptr;
  QTimer* m_pUpdateTimer = nullptr;
  // The device name whose information request is outstanding; empty when none is.
  QString m_sPendingDevice;
};
