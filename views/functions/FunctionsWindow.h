#pragma once
// The Functions window: every function of the program with its address, size,
// instruction count, class and source file, and below each inlined function the places
// where its code was inlined; a breakpoint mark on rows with an enabled breakpoint inside,
// breakpoints set on a function or cleared within it, and the jumps to its source,
// disassembly, call graph and memory-map place. GUI thread only.

#include <QHash>
#include <QList>

#include "debuginfo/SrcLoc.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"

class CFunctionsWindow;

// One row: a function, or (as a child row) one place where it was inlined.
struct FUNC_ITEM {
  QString Name;       // an inline instance: the function it was inlined into
  QString ClassName;  // innermost enclosing structure, class, union or enumeration
  QString Source;     // file name of the source file, possibly empty; one string per file
  U64 Addr = 0;
  U64 Size = 0;
  CSrcLoc Location;  // an inline instance: its call site
  ELF_SYM_HANDLE Handle = 0;
  QList<FUNC_ITEM> Instances;
  FUNC_ITEM* pParent = nullptr;
  I32 InstCount = 0;
  I32 Row = 0;
  bool HasBreakpoint = false;
  bool IsInlined = false;
  bool IsLocationFile = false;  // Source is the file name of Location's file, and Location is valid

  // The file names of source files by file number, for the rows to share.
  struct FILE_NAME {
    QString Name;
    bool HasPath = false;
  };
  using FILE_NAMES = QHash<U32, FILE_NAME>;

  FUNC_ITEM() = default;
  // Built from a function or inline-instance symbol (an inline instance of size 0 stays empty).
  // sOwnName, when given, is the symbol's own name as the caller already read it; file names
  // are taken from and added to pFileNames when given.
  explicit FUNC_ITEM(ELF_SYM_HANDLE hSym, const QString* pOwnName = nullptr, FILE_NAMES* pFileNames = nullptr);
  bool IsEmpty() const { return Handle == 0; }
  bool HasCode() const { return Size != 0 || !Instances.isEmpty(); }
  // An address inside the row's range or the range of one of its instances.
  bool ContainsBreakpoint(U64 BpAddr) const;
  // The text of the Source column: the location, else the file name.
  QString GetSourceText() const;
};

enum FUNC_COLUMNS : int {
  FUNCCOL_NAME = 0,
  FUNCCOL_ADDRESS = 1,
  FUNCCOL_SIZE = 2,
  FUNCCOL_INSTS = 3,
  FUNCCOL_CLASS = 4,
  FUNCCOL_SOURCE = 5,
  FUNCCOL_COUNT = 6,
};

class CFunctionsDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CFunctionsDataModel(CFunctionsWindow* pWindow);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void Clear() override;

  void LoadFunctions();
  void UpdateBreakpointMarks();
  bool IsFlat() const;
  static FUNC_ITEM* ItemOf(const QModelIndex& Index);
  const QList<FUNC_ITEM>& GetItems() const { return Items; }

private:
  QString NameText(const FUNC_ITEM& Item) const;

  CFunctionsWindow* FuncWindow = nullptr;
  QList<FUNC_ITEM> Items;
};

class CFunctionsWindow : public CModelViewWindow {
  Q_OBJECT

public:
  explicit CFunctionsWindow(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CFunctionsWindow() override;

  CFunctionsDataModel* GetFunctionsModel() const { return Model; }
  QAction* GetActionSetBp() const { return actionFuncSetBP; }
  QAction* GetActionClearAllBp() const { return actionFuncClearAllBP; }
  // The time the last list build took, in nanoseconds.
  I64 GetLastInitTime() const { return LastInitNs; }

  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  void SetPreference(int SysVarID, I64 Value) override;
  bool IsFlat() override;
  void ConnectSignals() override;
  void OnProgramFileOpened(const QString& sFilePath) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceDisconnectDone() override;
  virtual void UpdateActionStates();

signals:
  void Initialized();

public slots:
  void Init() override;
  void SetDisplayClassNames(bool Enabled);
  bool GetDisplayClassNames() const { return DisplayClassNames; }
  FUNC_ITEM* GetFuncInfo(const QModelIndex& Index);
  QStringList GetFuncNames(bool PrependClassNames);
  void GetFuncInfos() {}
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnActionShowSourceTriggered();
  void OnActionSetBpTriggered();
  void OnActionClearAllBpTriggered();
  void OnPluginLoaded(const QString& sFilePath, int Type) override;
  void OnPluginReconfigured(const QString& sFilePath, int Type) override;

private:
  // The current row mapped to the model (null without one).
  FUNC_ITEM* CurrentItem();
  // The Show commands act on the current row's address.
  void SetShowArgs(const FUNC_ITEM* pItem);
  // Init once the events being handled now are done.
  void ScheduleInit();

  CFunctionsDataModel* Model = nullptr;
  QAction* actionFuncSetBP = nullptr;
  QAction* actionFuncClearAllBP = nullptr;
  bool DisplayClassNames = false;
  I64 LastInitNs = 0;
  bool IsInitScheduled = false;
};
