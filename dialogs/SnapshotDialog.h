#pragma once
// The debug snapshot dialog: in save mode it chooses the output file and the
// parts of the session that go into the snapshot, in load mode the file, whose
// header it shows. It owns the snapshot's memory-region and register
// selections (kept in the project's user file), and the warnings list that a
// save or load fills.

#include "base/Types.h"
#include "gui/Dialog.h"
#include "views/memory/MemMapConfigDialog.h"
#include "views/registers/RegisterSelectionDialog.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;
class CWarningsDialog;

class CSnapshotDialog : public CDialog {
  Q_OBJECT
public:
  // The one dialog, made on first use with the parent given then.
  static CSnapshotDialog* GetInstance(QWidget* pParent = nullptr);
  static bool Exists();
  ~CSnapshotDialog() override;

  // Save mode: the parts to choose shown, the info hidden; load mode the other way.
  void SetSaveMode(bool IsSaveMode);
  bool IsSaveMode() const { return m_IsSaveMode; }
  QString GetFilePath() const;
  void SetFilePath(const QString& sPath);
  U32 GetDisableSaveFlags() const;
  void SetDisableSaveFlags(U32 Flags);
  QList<MEM_REGION> GetSelectedRegions() const;
  QList<U32> GetSelectedCpuRegs() const;
  QAddrRanges GetSelectedMmrs() const;
  void OnProjectFileOpened();
  // Shows the collected warnings of the save or load of that file, if any.
  void ShowLoadWarnings(const QString& sFilePath);
  CWarningsDialog* GetWarningsDialog() const { return m_pWarnings; }
  CMemMapConfigDialog* GetRegionDialog() const { return m_pRegionDialog; }
  CRegisterSelectionDialog* GetRegisterDialog() const { return m_pRegisterDialog; }
  bool IsFileValid() const { return m_IsFileValid; }

  void RestoreUserSettings(const USER_FILE_LINES& File) override;
  QString GetUserSettings(const USER_FILE_LINES& File) override;

  QString GetInitialFilePath() const;
  QString GetDefaultFileName() const;
  QString GetDefaultDirectory() const;
  QSize GetPreferredSize() const;

  // The widgets, by their object names.
  QCheckBox* GetCheckBox(const char* sName) const;
  QLabel* GetInfoLabel() const { return m_pLabel; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

public slots:
  void showEvent(QShowEvent* pEvent) override;
  void OnFilePathInputChanged();
  void OnCheckboxSelectAllToggled();
  void OnButtonSelectFileClicked();
  void OnButtonSelectRegionsClicked();
  void OnButtonSelectRegsClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void UpdateCheckboxSelectAll();

private:
  explicit CSnapshotDialog(QWidget* pParent);
  void BuildForm();
  void UpdateOkButton();
  void ProposeForOpenProject();
  QList<QCheckBox*> GetPartBoxes() const;

  QFrame* m_pFrameSave = nullptr;
  QCheckBox* m_pSelectAll = nullptr;
  QCheckBox* m_pRAM = nullptr;
  QCheckBox* m_pRegs = nullptr;
  QCheckBox* m_pTrace = nullptr;
  QCheckBox* m_pHSS = nullptr;
  QCheckBox* m_pPower = nullptr;
  QCheckBox* m_pTerminal = nullptr;
  QCheckBox* m_pConsole = nullptr;
  QPushButton* m_pSelectMem = nullptr;
  QPushButton* m_pSelectRegs = nullptr;
  QGroupBox* m_pGroupFile = nullptr;
  QLineEdit* m_pEditFile = nullptr;
  QToolButton* m_pSelectFile = nullptr;
  QGroupBox* m_pGroupInfo = nullptr;
  QFrame* m_pFrameInfo = nullptr;
  QLabel* m_pLabel = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;

  CWarningsDialog* m_pWarnings = nullptr;
  CMemMapConfigDialog* m_pRegionDialog = nullptr;
  CRegisterSelectionDialog* m_pRegisterDialog = nullptr;
  QStringList m_RegionLines;
  QStringList m_RegisterLines;
  int m_LastSelectAllState = 0;
  QString m_sDefaultPath;
  QString m_sProposalProject;  // the project file whose snapshot the file field proposes
  bool m_IsFileValid = false;
  bool m_IsSelectAllArmed = true;
  bool m_IsSaveMode = true;
};

// Parses a SnapshotMemoryRegion line: true with the name, start and size.
bool SNAPSHOTDLG_ParseRegionLine(const QString& sLine, QString* psName, U64* pStart, U64* pSize, QString* psBad);
// The register name of a SnapshotRegister line; false for a line without "=".
bool SNAPSHOTDLG_ParseRegisterLine(const QString& sLine, QString* psName);
