#pragma once
// The semihosting settings dialog: file permissions, the trap kinds that
// count as semihosting, where user input comes from, and the advanced
// numbers; OK applies the settings, Save to Project also writes them into
// the project.

#include "gui/Dialog.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QShowEvent;

class CSemihostSettingsDialog : public CDialog {
  Q_OBJECT
public:
  explicit CSemihostSettingsDialog(QWidget* pParent = nullptr);

  // The settings into the widgets, and back.
  void LoadSettings();
  void StoreSettings();
  // Stores the settings and performs Project.ConfigSemihosting with them.
  void ApplySettings();
  // Semihosting off on SVC, BKPT and breakpoint; applied and saved.
  void DisableSemihosting();

  QComboBox* comboBoxAllowFileRead = nullptr;
  QComboBox* comboBoxAllowFileWrite = nullptr;
  QComboBox* comboBoxAllowFileRename = nullptr;
  QComboBox* comboBoxAllowFileRemove = nullptr;
  QComboBox* comboBoxModeSVC = nullptr;
  QComboBox* comboBoxModeBKPT = nullptr;
  QComboBox* comboBoxModeBP = nullptr;
  QComboBox* comboBoxInputMode = nullptr;
  QGroupBox* groupBoxAdvanced = nullptr;
  QFrame* frameAdvanced = nullptr;
  QLineEdit* lineEditThumbSVCNumber = nullptr;
  QLineEdit* lineEditArmSVCNumber = nullptr;
  QLineEdit* lineEditBKPTNumber = nullptr;
  QLineEdit* lineEditBPAddr = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

protected:
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnCheckBoxAdvancedClicked();

private:
  void BuildForm();
};
