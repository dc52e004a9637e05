#pragma once
// The "Trilo Settings" dialog: what the connected probe reports about itself and the
// three parts of the connection settings (target device, target interface, host
// interface) as one-line summaries, each with a button that opens the dialog for that
// part. It works on a copy of the device's connection settings text and, when
// accepted, performs the commands of the groups that changed, so that every change is
// echoed; "Save to Project" also writes those commands into the project. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "base/Types.h"
#include "gui/Dialog.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The connection settings as the dialog reads them from a settings text.
struct PROBE_SETTINGS {
  I32 ConnectMode = 1;
  I32 UseSerialNo = 0;
  U32 USBSerialNo = 0;
  I32 CoreIndex = 0;
  I32 Endian = 0;
  I32 TargetIF = 1;
  I32 DRPre = 0;
  I32 IRPre = 0;
  I32 Speed = 0;  // Hz; 0xFFFF adaptive, 0 automatic
  bool MultipleTargets = false;
  bool UseAdaptive = false;
  bool UseMaxSpeed = false;
  QString HostName;
  QString DeviceName;
};

class CTriloSettingsDialog : public CDialog {
  Q_OBJECT

public:
  explicit CTriloSettingsDialog(QWidget* pParent = nullptr);

  // Always 0: Tools.TriloSettings completes with 0 whichever button closed the dialog.
  int GetResult() override { return 0; }

  static PROBE_SETTINGS ParseSettings(const QString& sText);
  void ReplaceSettingsPiece(const QString& sPiece);
  QString GetTargetDeviceText() const;
  QString GetTargetInterfaceText() const;
  QString GetHostInterfaceText() const;
  void UpdateSummaries();
  // Each stores its commands' arguments and answers the commands to perform, in order.
  // With the settings before the change, a group also gets the command that takes a
  // setting back to its default (little endian, a single device in the scan chain).
  QList<int> GetTargetDeviceSettings(const PROBE_SETTINGS* pBefore = nullptr) const;
  QList<int> GetTargetInterfaceSettings(const PROBE_SETTINGS* pBefore = nullptr) const;
  QList<int> GetHostInterfaceSettings() const;
  QStringList GetProjectCommands() const;
  void ApplySettings();
  QString GetSettings() const { return m_sSettings; }

  // How the dialog initialises the target core's support plug-in for a newly chosen
  // device (the main window registers it at start-up).
  static void SetCoreInitHook(std::function<void(U32)> pfInitCore);
  // The core of the last accepted device selection of this process (0 before any).
  static I32 GetRememberedCore();

  void accept() override;
  void reject() override;

protected slots:
  void showEvent(QShowEvent* pEvent) override;
  void OnButtonSelectDeviceClicked();
  void OnButtonSelectHostInterfaceClicked();
  void OnButtonSelectTargetInterfaceClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();

private:
  void BuildForm();
  QFrame* AddSummaryRow(const char* sLabelName, const QString& sLabel, const char* sEditName, const char* sButtonName,
                        QLineEdit** ppEdit, QToolButton** ppButton, QLabel** ppLabel);

  bool m_IsConnected = false;
  QString m_sSettings;
  QString m_sBackup;
  QGroupBox* m_pFrameTriloInfo = nullptr;
  QLabel* m_pLabelModel = nullptr;
  QLabel* m_pLabelSerialNo = nullptr;
  QLabel* m_pLabelDLLVersion = nullptr;
  QLabel* m_pLabelTargetDevice = nullptr;
  QLabel* m_pLabelTargetInterface = nullptr;
  QLabel* m_pLabelHostInterface = nullptr;
  QLineEdit* m_pEditTargetDevice = nullptr;
  QLineEdit* m_pEditTargetInterface = nullptr;
  QLineEdit* m_pEditHostInterface = nullptr;
  QToolButton* m_pButtonSelectDevice = nullptr;
  QToolButton* m_pButtonSelectTargetIF = nullptr;
  QToolButton* m_pButtonSelectHostIF = nullptr;
  QFrame* m_pDeviceRow = nullptr;
  QFrame* m_pLine = nullptr;
};
