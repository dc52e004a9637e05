#pragma once
// The "Breakpoint Properties" dialog: the state, permitted implementation, condition,
// skip count, task filter and extra actions of one code breakpoint. It only edits a
// record: the caller loads it, runs the dialog and applies the record read back. On Ok
// it remembers its last entries in the settings store.

#include "gui/Dialog.h"
#include "views/breakpoints/BreakpointRecords.h"

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

class CBreakpointDialog : public CDialog {
  Q_OBJECT

public:
  explicit CBreakpointDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void SetBreakpoint(const BP_RECORD& Bp);
  BP_RECORD GetBreakpoint() const;
  void ShowExtraActions(bool IsShown);
  void FillTaskFilter();
  void FillPermittedTypes();
  QStringList GetRecentExpressions() const;
  void SaveSettings();

  void accept() override;

  // The form's widgets, by their object names.
  QGroupBox* groupBox = nullptr;
  QLabel* labelLocation = nullptr;
  QCheckBox* checkBoxEnabled = nullptr;
  QComboBox* comboBoxType = nullptr;
  QLineEdit* lineEditSkipCount = nullptr;
  QCheckBox* checkBoxReloadSkip = nullptr;
  QComboBox* comboBoxTaskFilter = nullptr;
  QComboBox* comboBoxExpression = nullptr;
  QRadioButton* radioButtonTriggerWhenTrue = nullptr;
  QRadioButton* radioButtonTriggerWhenChanged = nullptr;
  QGroupBox* groupBoxExtraActions = nullptr;
  QFrame* frameMessageBox_2 = nullptr;  // the popup row
  QFrame* frameConsoleText = nullptr;
  QFrame* frameMessageBox = nullptr;  // the script-callback row
  QLineEdit* lineEditMsgBoxText = nullptr;
  QLineEdit* lineEditConsoleText = nullptr;
  QLineEdit* lineEditScriptCallback = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

protected:
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnCheckBoxExtraActionsStateChanged();
  void OnCheckBoxEnabledStateChanged();
  void OnSizeUpdateTimerTimeout();

private:
  void BuildForm();

  QTimer* SizeUpdateTimer = nullptr;
  BP_RECORD Record;
};
