#pragma once
// The "Host Interface Settings" dialog: how the host reaches the probe, over USB
// (optionally by the probe's serial number) or over TCP/IP by host name or address.
// Two tables list the probes found over USB and over TCP/IP, refreshed when the dialog
// shows and every 5 seconds. It reads and writes only the HostInterface element of the
// probe settings text. GUI thread only.

#include <QDialog>
#include <QString>

#include "base/Types.h"

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QTimer;

class CHostInterfaceDialog : public QDialog {
  Q_OBJECT

public:
  explicit CHostInterfaceDialog(QWidget* pParent = nullptr);

  void SetHostInterfaceSettings(const QString& sSettings);
  QString GetHostInterfaceSettings() const;
  // 1 after OK, 0 otherwise; the opener reads it after the modal run.
  I32 IsAccepted() const { return m_Accepted; }

  void UpdateIPList();
  void UpdateUSBList();
  bool IsInputValid() const;
  void UpdateControls();
  QPoint GetShowPosition() const;
  QString GetHostName() const;

protected:
  void showEvent(QShowEvent* pEvent) override;

public slots:
  void OnTextBoxSerialNoEdited();
  void OnTextBoxHostNameEdited();
  void OnCheckboxUseSerialNoClicked();
  void OnRadioButtonHostIFClicked();
  void OnTableWidgetIPCellActivated(int Row, int Col);
  void OnTableWidgetUSBCellActivated(int Row, int Col);
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();
  void OnUpdateTimerTimeout();

private:
  void InitDialog();
  void ConnectSignals();
  void UpdateList(QTableWidget* pTable, int HostIF);

  QTimer* m_pUpdateTimer = nullptr;
  I32 m_Accepted = 0;
  QGroupBox* m_pGroupHostInterface = nullptr;
  QFrame* m_pFrameUSB = nullptr;
  QFrame* m_pFrameIP = nullptr;
  QRadioButton* m_pRadioUSB = nullptr;
  QCheckBox* m_pCheckUseSerialNo = nullptr;
  QLineEdit* m_pEditSerialNo = nullptr;
  QRadioButton* m_pRadioIP = nullptr;
  QLabel* m_pLabelHostName = nullptr;
  QLineEdit* m_pEditHostName = nullptr;
  QTableWidget* m_pTableUSB = nullptr;
  QTableWidget* m_pTableIP = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  QButtonGroup* m_pRadioGroup = nullptr;
};
