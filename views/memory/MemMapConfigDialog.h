#pragma once
// The Edit Memory Regions dialog: a list of named address ranges that the
// user adds, types over, removes, imports from a memory-map file or fills
// from the current memory map, the device's flash and RAM areas and the
// program's loadable sections. Its owner reads the list once the dialog was
// accepted and may have it written into the project as Target.AddMemorySegment
// lines. The Memory Usage window and the snapshot dialog each keep one.

#include "base/Types.h"
#include "gui/Dialog.h"

#include <QList>
#include <QStringList>

class QAction;
class QDialogButtonBox;
class QTableWidget;
class QToolButton;

struct MEM_REGION {
  U64 Start;
  U64 Size;  // 0: no extent (also when the range would pass the last address)
};

class CMemMapConfigDialog : public CDialog {
  Q_OBJECT
public:
  explicit CMemMapConfigDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CMemMapConfigDialog() override;

  QList<MEM_REGION> GetRegions() const { return m_Regions; }
  QStringList GetRegionNames() const { return m_Names; }
  // Appends a region; false (and a warning) for a name with control characters,
  // which could not stand in a project line.
  bool AddRegion(const QString& sName, U64 Start, U64 Size);
  void RemoveAll();
  // The named segments of the current memory map.
  void AddMemoryMapRegions();
  // The device's flash and RAM areas, "FLASH0 (auto)", ..., "RAM0 (auto)", ...
  void AddAutoRegions();
  // The merged allocated sections of the open program, "Region0 (ELF)", ...
  void AddElfRegions();
  // Appends the segments of a memory-map file; stops at the first bad element.
  void ImportFile(const QString& sPath);
  // Replaces the project's Target.AddMemorySegment lines with the list; false when the merge failed.
  bool SaveToProject();
  // The standard button that closed the dialog (QDialogButtonBox::Save for
  // "Save to Project", Ok, Cancel); -1 before.
  int GetClosingButton() const { return m_ClosingButton; }
  QTableWidget* GetTable() const { return m_pTable; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }
  QAction* GetAction(int Index) const { return m_apActions[Index]; }

  enum { ACTION_ADD, ACTION_REMOVE, ACTION_REMOVE_ALL, ACTION_IMPORT, ACTION_LOAD_DEFAULT, NUM_ACTIONS };

public slots:
  void reject() override;
  void OnButtonSaveToProjectClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnTableCellEditingDone(int Row, int Col);
  void OnContextMenuRequested(const QPoint& Pos);
  void OnActionTriggered();
  void OnActionButtonPressed();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  void _UpdateTable();
  void _AddFromDialog();
  void _Import();

  QList<MEM_REGION> m_Regions;
  QStringList m_Names;
  QList<MEM_REGION> m_RegionsBackup;
  QStringList m_NamesBackup;
  QString m_sLastImportDir;
  int m_ClosingButton = -1;
  bool m_IsTableReady = false;
  QTableWidget* m_pTable = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
  QAction* m_apActions[NUM_ACTIONS] = {};
  QToolButton* m_apButtons[NUM_ACTIONS] = {};
};

// True when a region name holds no control character (line breaks among them).
bool MEMMAPDLG_IsValidName(const QString& sName);
