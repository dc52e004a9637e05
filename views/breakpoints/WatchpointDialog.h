#pragma once
// The data breakpoint dialog: a data location given by an expression or by a manual
// address and mask, the access condition and width, and an optional value condition.
// It turns its fields into a data-breakpoint record and remembers them in the settings
// store from one use to the next (also when cancelled).

#include "gui/Dialog.h"
#include "views/breakpoints/BreakpointRecords.h"

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CWatchpointDialog : public CDialog {
  Q_OBJECT

public:
  explicit CWatchpointDialog(QWidget* pParent = nullptr);
  ~CWatchpointDialog() override;

  void SetWatchpoint(const WP_RECORD& Wp);
  // 0 set, 1 edit (the data location cannot change).
  void SetMode(int Mode);
  int GetMode() const { return Mode; }
  // The record the fields describe; the empty record when they describe none.
  WP_RECORD GetWatchpoint() const;

  QGroupBox* groupBoxDataLocation = nullptr;
  QRadioButton* radioButtonExpression = nullptr;
  QRadioButton* radioButtonManual = nullptr;
  QFrame* frameExpression = nullptr;
  QComboBox* comboBoxExpression = nullptr;
  QFrame* frameAddress = nullptr;
  QLineEdit* editBoxAddress = nullptr;
  QComboBox* comboBoxAddrMask = nullptr;
  QComboBox* comboBoxAccessType = nullptr;
  QComboBox* comboBoxAccessSize = nullptr;
  QCheckBox* checkBoxIgnoreValue = nullptr;
  QFrame* frameValue = nullptr;
  QLineEdit* editBoxValue = nullptr;
  QComboBox* comboBoxValueMask = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

private slots:
  void OnRadioGroupSelectionChanged();
  void OnCheckboxIgnoreValueClicked();
  void OnComboBoxExpressionTextChanged();
  void OnInputFieldTextChanged();

private:
  void BuildForm();
  void UpdateControls();
  void RestoreSettings();
  void StoreSettings();

  int Mode = 0;
};
