#pragma once
// The Functions window: every function of the program with its address, size,
// instruction count, class and source file, and below each inlined function the places
// where its code was inlined; a breakpoint mark on rows with an enabled breakpoint inside,
// breakpoints set on a function or cleared within it, and the jumps to its source,
// disassembly, call graph and memory-map place. GUI thread only.

#include <QHash>
#include <QList>

#include <memory>

#include "debuginfo/SrcLoc.h"
#include "gui/ModelViewWindow.h"
#include "gui/TableModel.h"
#include "views/functions/FunctionsOrder.h"

class CFunctionsWindow;

// What only a row's Class and Source columns show, read when the row is first asked for
// it. Rows whose texts are all empty (every row of a C program has no class) keep none.
struct FUNC_DETAILS {
  QString ClassName;  // innermost enclosing structure, class, union or enumeration
  QString Source;     // file name of the source file, possibly empty; one string per file
  CSrcLoc Location;   // an inline instance: its call site
  bool IsLocationFile = false;  // Source is the file name of Location's file, and Location is valid
};

// One row: a function, or (as a child row) one place where it was inlined. The list's
// shape (names, instances and their address ranges) is read when the list is built; what
// only a row's other columns show (address range, instruction count, location, source
// file, class) is read when the row is first asked for it (ReadRange, ReadDetails,
// ReadClassName). A list holds a row for every function of the program, most of which
// are never shown: the texts read later lie in a record of their own, made when a row
// first has one.
struct FUNC_ITEM {
  QString Name;       // an inline instance: the function it was inlined into
  U64 Addr = 0;
  U64 Size = 0;
  ELF_SYM_HANDLE Handle = 0;
  QList<FUNC_ITEM> Instances;  // as built; they stay where they are while they are sorted
  FUNC_ITEM* pParent = nullptr;
  I32 InstCount = 0;
  I32 Row = 0;  // where the row stands now (among its function's instances for an instance)
  bool HasBreakpoint = false;
  bool IsInlined = false;
  bool HasOwnInstances = false; // built with instances of its own: counts its first one's instructions
  bool IsRangeRead = false;
  bool AreDetailsRead = false;
  bool IsClassNameRead = false;

  // The file names of source files by file number, for the rows to share.
  struct FILE_NAME {
    QString Name;
    bool HasPath = false;
  };
  using FILE_NAMES = QHash<U32, FILE_NAME>;

  FUNC_ITEM() = default;
  // Built from a function or inline-instance symbol (an inline instance of size 0 stays empty).
  // sOwnName, when given, is the symbol's own name as the caller already read it.
  explicit FUNC_ITEM(ELF_SYM_HANDLE hSym, const QString* pOwnName = nullptr);
  FUNC_ITEM(const FUNC_ITEM& o);
  FUNC_ITEM(FUNC_ITEM&& o) noexcept = default;
  FUNC_ITEM& operator=(const FUNC_ITEM& o);
  FUNC_ITEM& operator=(FUNC_ITEM&& o) noexcept = default;
  ~FUNC_ITEM() = default;

  void ReadRange();
  // Reads the range, the instruction count, the location and the source file once; file names are
  // taken from and added to pFileNames when given.
  void ReadDetails(FILE_NAMES* pFileNames = nullptr);
  void ReadClassName();
  // Every field read, of the row and of its instances.
  void ReadAll(FILE_NAMES* pFileNames = nullptr);
  bool IsEmpty() const { return Handle == 0; }
  bool HasCode() const { return Size != 0 || !Instances.isEmpty(); }
  // An address inside the row's range or the range of one of its instances.
  bool ContainsBreakpoint(U64 BpAddr) const;
  // The text of the Source column: the location, else the file name (details read).
  QString GetSourceText() const;
  // The texts read so far (ReadDetails, ReadClassName); empty ones before.
  const QString& GetClassName() const { return Texts().ClassName; }
  const QString& GetSource() const { return Texts().Source; }
  const CSrcLoc& GetLocation() const { return Texts().Location; }
  bool IsLocationFile() const { return Texts().IsLocationFile; }

private:
  const FUNC_DETAILS& Texts() const;
  // The record, made on first use.
  FUNC_DETAILS& MutableTexts();

  std::unique_ptr<FUNC_DETAILS> pDetails;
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
  // The place of each top-level row (by row) in the order of the Name column's texts while
  // the rows show their plain names (see NamePlaces), which the rows' order takes in place
  // of the texts; null for other columns and where it is not known.
  const std::vector<U32>* GetTextPlaces(int Column) const;
  // The model keeps the rows of every level in the order of the column the window sorts by
  // (FunctionsOrder.h); the window's proxy shows them as they stand.
  bool OrdersOwnRows() const override { return true; }
  void SortOwnRows(int Column, Qt::SortOrder Order) override;
  // The rows' texts changed (class names put in front of the names or taken away): the rows
  // take the order of the kept column again, which a sort asked for again leaves as it stands.
  void ResortRows();

  void LoadFunctions();
  void UpdateBreakpointMarks();
  bool IsFlat() const;
  // The row of an index as it stands (only the fields the list was built with may be read).
  static FUNC_ITEM* ItemOf(const QModelIndex& Index);
  // The row of an index with every field read, null for an invalid index.
  FUNC_ITEM* ReadRow(const QModelIndex& Index);
  // The rows with every field read.
  const QList<FUNC_ITEM>& GetItems();

private:
  // The rows of the program's functions, in the order of the symbol database's list.
  void BuildRows();
  QString NameText(FUNC_ITEM& Item) const;
  FUNC_ITEM& Details(FUNC_ITEM& Item) const;
  static FUNC_ITEM& Ranged(FUNC_ITEM& Item);
  FUNC_ORDER_KIND GetOrderKind() const;
  // The order of one level's rows (the top level, or the instances below Parent; ByRow gives
  // each row's place in List, which is where it stood as built): for each place the row
  // that stands there; empty where every row stands in its place already.
  std::vector<int> FindOrder(const QList<FUNC_ITEM>& List, const std::vector<I32>& ByRow, const QModelIndex& Parent) const;
  // The places of a function's instances by row.
  std::vector<I32> GetInstanceRows(const FUNC_ITEM& Item) const;
  // Puts the rows of every level in the order kept. With Tell, as a layout change after which
  // the persistent indexes (the current row, the selection, the expanded rows) follow their
  // rows; without, while the model is reset.
  void PutRowsInOrder(bool Tell);

  CFunctionsWindow* FuncWindow = nullptr;
  QList<FUNC_ITEM> Items;  // as built; they stay where they are while they are sorted
  std::vector<I32> RowItems;  // by row: the place in Items of the function shown there
  // By row, the place in its Instances of the instance shown there, for the functions
  // whose instances stand in another order than as built.
  QHash<const FUNC_ITEM*, std::vector<I32>> InstanceRows;
  // Where the symbol database had the functions in the order of their names: the rows are
  // built in that order, and this is each row's place in it (by row), which is the order
  // of the Name column while it shows the plain names. Empty otherwise.
  std::vector<U32> NamePlaces;
  // The file names of the rows' source files, for the rows read so far.
  mutable FUNC_ITEM::FILE_NAMES FileNames;
  // The order the rows are kept in: the window's sort column (-1 the order as built) and
  // direction.
  int OrderColumn = -1;
  Qt::SortOrder OrderDirection = Qt::AscendingOrder;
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
