#pragma once
// The memory-region list dialog: named address ranges that the user adds,
// edits and removes, filled with the device's flash and RAM areas and the
// program's loadable sections. The snapshot dialog keeps one as its choice
// of memory regions; it remembers the button that last closed it, Save
// ("Save to Project") among them.

#include "base/Types.h"
#include "gui/Dialog.h"

#include <QList>
#include <QStringList>

class QDialogButtonBox;
class QTableWidget;

struct MEM_REGION {
  U64 Start;
  U64 Size;
};

class CMemMapConfigDialog : public CDialog {
  Q_OBJECT
public:
  explicit CMemMapConfigDialog(QWidget* pParent = nullptr);

  QList<MEM_REGION> GetRegions() const;
  QStringList GetRegionNames() const;
  void AddRegion(const QString& sName, U64 Start, U64 Size);
  void RemoveAll();
  // The device's flash and RAM areas as "FLASH (auto)" and "RAM (auto)".
  void AddAutoRegions();
  // One region per loadable section of the open program, "<name> (ELF)".
  void AddElfRegions();
  // The standard button that last closed the dialog (QDialogButtonBox::Save
  // for "Save to Project"), 0 before.
  int GetClosingButton() const { return m_ClosingButton; }
  QTableWidget* GetTable() const { return m_pTable; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

public slots:
  void OnButtonAddClicked();
  void OnButtonRemoveClicked();

private:
  QTableWidget* m_pTable;
  QDialogButtonBox* m_pButtonBox;
  int m_ClosingButton = 0;
};
