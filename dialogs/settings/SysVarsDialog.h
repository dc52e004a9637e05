#pragma once
// The System Variables dialog: the system variables that a project file carries, each
// changed in place (Edit.SysVar), and a button that writes their values into the open
// project. Tools.SysVars runs it modally. GUI thread only.

#include "gui/Dialog.h"

class CSysVarsEditor;
class QAbstractButton;
class QDialogButtonBox;
class QFrame;

class CSysVarsDialog : public CDialog {
  Q_OBJECT

public:
  explicit CSysVarsDialog(QWidget* pParent = nullptr);

  CSysVarsEditor* GetEditor() const { return m_pTable; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

public slots:
  void OnButtonClicked(QAbstractButton* pButton);

private:
  void BuildForm();

  CSysVarsEditor* m_pTable = nullptr;
  QFrame* m_pLine = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};

// Runs the dialog modally over the parent and deletes it when it closes.
void SYSVARS_ShowDialog(QWidget* pParent);
