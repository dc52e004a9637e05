#pragma once
// The "Set Tracepoint" dialog: whether the tracepoint starts or stops the instruction
// trace and its location (an address, a source line or a symbol name). It stores no
// settings; the caller fills it and sets the state of the record it returns.

#include <QDialog>

#include "views/breakpoints/BreakpointRecords.h"

class QAbstractButton;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

class CTracepointDialog : public QDialog {
  Q_OBJECT

public:
  explicit CTracepointDialog(QWidget* pParent = nullptr);

  // The tracepoint the fields describe, in state BP_STATE_OFF.
  TP_RECORD GetTracepoint() const;

  QRadioButton* radioButtonStart = nullptr;
  QRadioButton* radioButtonStop = nullptr;
  QLineEdit* lineEditLocation = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

private slots:
  void OnButtonClicked(QAbstractButton* pButton);
};
