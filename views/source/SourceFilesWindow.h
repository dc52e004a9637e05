#pragma once
// The Source Files window: every source file of the loaded program with its status
// (compiled, included, external), code size, instruction count and path; missing files
// show an exclamation icon and sort last. Activating a row opens the file in the source
// window (File.Open); editing a path gives the file an alias (Project.AddFileAlias).
// A process-wide window created on first use. GUI thread only.

#include <QHash>
#include <QList>
#include <QStringList>

#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"
#include "views/source/SourceDocument.h"

class QAction;

class CSourceFilesDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CSourceFilesDataModel(CModelViewWindow* pWindow);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // Fills the rows from the program's file table; the time it took in microseconds.
  qint64 Init();
  // Retries the resolution of the files that are missing on disk.
  void Update();
  int UpdateFilePath(const QString& sOldPath, const QString& sNewPath);
  const SRC_DOCUMENT& GetDocument(const QModelIndex& Index) const;
  const SRC_DOCUMENT& FindDocument(U32 FileNo) const;
  void Clear() override;
  static QString ResolvePath(const QString& sPath);
  // The rows' documents as filled (an instruction count is read for a row once
  // GetDocument or FindDocument handed its document out).
  const QList<SRC_DOCUMENT>& GetDocuments() const { return Docs; }

private:
  // The row's document with its instruction count: the fill leaves the counts unread,
  // each is read when its row's document is first handed out (the #Insts column reads
  // the symbol database's count itself).
  const SRC_DOCUMENT& CountedDocument(int Row) const;

  mutable QList<SRC_DOCUMENT> Docs;
  mutable QList<bool> IsCounted;
  QHash<U32, int> RowOfFileNo;
};

class CSourceFilesWindow : public CModelViewWindow {
  Q_OBJECT

public:
  static CSourceFilesWindow* GetInstance(QWidget* pParent = nullptr);
  ~CSourceFilesWindow() override;
  // Update of the file list stands beside the framework's update at a halt.
  using CModelViewWindow::Update;

  QStringList GetSourceFiles() const;
  CSourceFilesDataModel* GetModel() const { return pModel; }
  QAction* GetActionOpen() const { return pActionOpen; }
  // The document of a file number; the shared empty record when the list (or the
  // window) has none.
  static const SRC_DOCUMENT& FindDocument(U32 FileNo);

public slots:
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void ConnectSignals() override;
  void UpdateActions();
  void OnDocStateChanged() override;
  bool IsFlat() override { return true; }
  void Init() override;
  void Update();
  void OnActionOpenTriggered();
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnProgramFileOpened(const QString& sFilePath) override;
  void OnDeviceDisconnectDone() override;

private:
  explicit CSourceFilesWindow(QWidget* pParent);
  const SRC_DOCUMENT& CurrentDocument();

  QAction* pActionOpen = nullptr;
  CSourceFilesDataModel* pModel = nullptr;
};
