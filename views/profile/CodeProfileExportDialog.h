#pragma once
// The code profile export dialog ("Export Code Profile Data"): the whole application
// or functions checked in a tree, as a text report or as CSV (functions, source lines
// or instructions), with or without full file paths, into a file of the user's
// choice. OK issues Profile.Export or Profile.ExportCSV; the commands' handlers call
// ExportText and ExportCSV, which scripts reach the same way. The dialog keeps the
// scope, the formats, the check states and the rows of the last CSV export.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "gui/Dialog.h"
#include "views/profile/CodeProfileExportItems.h"

class CCodeProfileExportDataModel;
class CTimer;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QTreeView;
struct CP_FILTER_SET;
struct CP_ITEM;

class CCodeProfileExportDialog : public CDialog {
  Q_OBJECT

public:
  explicit CCodeProfileExportDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CCodeProfileExportDialog() override;

  // Copies of the Code Profile window's load and coverage filters, so that the
  // figures match the window's.
  void SetFilterSets(const CP_FILTER_SET& Load, const CP_FILTER_SET& Coverage);
  // The names of the items to export that name no item of the profile.
  QStringList ApplyExportSettings(U32 Options, const QStringList& ItemsToExport);
  CP_EXPORT_VARIANTS GetCsvVariant() const;
  QString GetOutputFilePath() const;
  QString GetDefaultDirectory() const;
  QString GetDefaultFileName() const;
  QString GetDefaultFilePath() const;
  bool IsItemExported(CP_ITEM& Item) const;
  // Checks the items of the names; the names that no item has.
  QStringList SelectItemsByName(const QStringList& Names);
  QStringList GetSelectedItemNames() const;
  CCodeProfileExportDataModel* GetSelectionModel() const { return m_pModel.get(); }
  QTreeView* GetTreeView() const { return m_pTreeView; }

public slots:
  void accept() override;
  void ExpandAll();
  void CollapseAll();
  void SelectAll();
  void UnselectAll();
  // The writers: 0, or -1 when nothing was written (the reason is in the log, or a name
  // of an item to export is unknown, and the old file stays).
  int ExportText(const QString& sFilePath, U32 Options = 0, const QStringList& ItemsToExport = QStringList());
  int ExportCSV(const QString& sFilePath, I32 Variant = CSV_DIALOG_CHOICE, U32 Options = 0,
                const QStringList& ItemsToExport = QStringList());
  // Writes the rows that the last ExportCSV collected.
  int ExportCSVHelper(const QString& sFilePath, I32 Variant);
  // The names of the last export's items that no item of the profile has.
  const QStringList& GetUnknownItemNames() const { return m_UnknownItemNames; }

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

private slots:
  void OnExportScopeChanged();
  void OnOutputFormatChanged();
  void OnButtonSelectFileClicked();
  void OnCheckboxFullFilePathsToggled();
  void OnContextMenuRequested();
  void ValidateInput();

private:
  void SetupForm();
  void CreateSelectionModel();
  void RebuildSelectionTree();
  void LoadDefaultDirectory();
  void SaveDefaultDirectory();
  bool IsSelectedScope() const;
  CPEXPORT_ITEM MakeExportTree();
  void CheckMatchingItems(CP_ITEM& Item, const QSet<QString>& Names, int Depth, QSet<QString>* pFound);
  void CollectSelectedItemNames(CP_ITEM& Item, QStringList* pNames, int Depth) const;

  std::unique_ptr<CCodeProfileExportDataModel> m_pModel;
  CTimer* m_pValidateTimer = nullptr;
  QString m_sDefaultDirectory;
  QList<CPEXPORT_ITEM> m_CsvRows;
  U32 m_Options = 0;
  QStringList m_UnknownItemNames;

  QGroupBox* m_pGroupScope = nullptr;
  QRadioButton* m_pRadioApplication = nullptr;
  QRadioButton* m_pRadioSelectedFuncs = nullptr;
  QFrame* m_pFrameTreeView = nullptr;
  QTreeView* m_pTreeView = nullptr;
  QRadioButton* m_pRadioFormatText = nullptr;
  QRadioButton* m_pRadioFormatCsv = nullptr;
  QGroupBox* m_pGroupCsvOptions = nullptr;
  QRadioButton* m_pRadioCsvFuncs = nullptr;
  QRadioButton* m_pRadioCsvLines = nullptr;
  QRadioButton* m_pRadioCsvInsts = nullptr;
  QCheckBox* m_pCheckFilePaths = nullptr;
  QLineEdit* m_pEditFile = nullptr;
  QToolButton* m_pButtonSelectFile = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
