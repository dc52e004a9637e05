#pragma once
// "Select Registers": the register tree of Registers window 0 with a check
// box per item, the register chooser of the debug snapshot dialog. While it
// is shown the register model is in its selection mode (the check boxes
// stand for the registers' "selected" flags) and window 0's view is frozen;
// Cancel returns to the selection it had when shown. The snapshot dialog
// reads the checked names, the probe indexes of the checked core registers
// and the address ranges of the checked memory-mapped registers, and which
// button closed it ("  Save to Project  " among them).

#include "base/AddrRanges.h"
#include "base/Types.h"
#include "gui/Dialog.h"

#include <QList>
#include <QStringList>

#include <functional>

class CFilterHeaderView;
class CRegistersDataModel;
class CTreeView;
class QDialogButtonBox;
class QModelIndex;

class CRegisterSelectionDialog : public CDialog {
  Q_OBJECT

public:
  explicit CRegisterSelectionDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CRegisterSelectionDialog() override;

  void SetSelectedRegisters(const QStringList& Names);
  void UncheckAll();
  // Every core register read by its probe index.
  void SelectCoreRegisters();
  // The highest fully selected items by full name.
  QStringList GetSelectedRegisters();
  QList<U32> GetSelectedCoreRegIdxs();
  QAddrRanges GetSelectedMemRegRanges();
  // The button that closed the dialog last (QDialogButtonBox codes), -1 before.
  int GetPressedButton() const { return m_PressedButton; }

  CTreeView* GetTree() const { return m_pTree; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

public slots:
  void reject() override;

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;
  void hideEvent(QHideEvent* pEvent) override;

private slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();

private:
  // Register window 0's model, shown by the tree; null without one.
  CRegistersDataModel* Model();
  // Runs the walk with the model in selection mode.
  void Walk(const std::function<void(CRegistersDataModel*)>& f);
  void SetTopLevelChecked(bool Checked);

  CFilterHeaderView* m_pHeader = nullptr;
  CTreeView* m_pTree = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  int m_PressedButton = -1;
  QStringList m_SavedSelection;
};
