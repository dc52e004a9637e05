#pragma once
// The "Target Interface Settings" dialog: the target interface, the interface speed
// and the target's place in a JTAG scan chain, read from and written to the
// TargetInterface element of the probe settings text. It performs no command; while
// the device is connected only the speed can be changed. GUI thread only.

#include <QDialog>
#include <QString>

#include "base/Types.h"

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CTargetInterfaceDialog : public QDialog {
  Q_OBJECT

public:
  explicit CTargetInterfaceDialog(QWidget* pParent = nullptr);

  // The opener sets it before UpdateControls; true disables interface and scan chain.
  void SetConnected(bool IsConnected) { m_IsConnected = IsConnected; }
  // 1 after OK, 0 otherwise.
  I32 IsAccepted() const { return m_Accepted; }

  void SetSettings(const QString& sSettings);
  QString GetSettings() const;
  void UpdateControls();
  void FillSpeedList();
  I32 GetSpeed() const;
  I32 GetTargetIF() const;

protected slots:
  void OnComboBoxDRPreItemChanged();
  void OnTextBoxIRPreEdited();
  void OnRadioButtonSpeedClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();
  void showEvent(QShowEvent* pEvent) override;

private:
  void BuildForm();
  void SelectTargetIF(U64 TargetIF);
  void SelectSpeed(U64 SpeedKHz);

  bool m_IsConnected = false;
  I32 m_Accepted = 0;
  QGroupBox* m_pGroupTargetIF = nullptr;
  QComboBox* m_pComboTargetIF = nullptr;
  QGroupBox* m_pGroupMultipleTargets = nullptr;
  QLabel* m_pLabelDRPre = nullptr;
  QComboBox* m_pComboDRPre = nullptr;
  QLabel* m_pLabelIRPre = nullptr;
  QLineEdit* m_pEditIRPre = nullptr;
  QGroupBox* m_pGroupSpeed = nullptr;
  QRadioButton* m_pRadioAuto = nullptr;
  QRadioButton* m_pRadioAdaptive = nullptr;
  QRadioButton* m_pRadioManual = nullptr;
  QComboBox* m_pComboSpeed = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  QButtonGroup* m_pSpeedGroup = nullptr;
};
