#pragma once
// The base of the windows that show program symbols as an expandable tree of values
// (Local, Global and Watched Data): one value object per top-level row, children made
// only below expanded rows, values read only for the stale rows on screen and stored
// in every row that shows the answered location, edits written to the target, display
// formats per item and per window, and dragging a row's expression out. GUI thread only.

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "expr/Symbol.h"
#include "expr/SymbolPool.h"
#include "gui/ModelViewWindow.h"
#include "gui/SortFilter.h"
#include "gui/TableModel.h"

class CSymbolsWindow;

// The columns of every symbol window.
enum SYMBOL_COLUMNS : int {
  SYMCOL_NAME = 0,
  SYMCOL_VALUE = 1,
  SYMCOL_LOCATION = 2,
  SYMCOL_SIZE = 3,
  SYMCOL_REFRESH = 4,
  SYMCOL_TYPE = 5,
  SYMCOL_ACCESS = 6,
  SYMCOL_SCOPE = 7,
  SYMCOL_COUNT = 8,
};

// Read states of a row (the read-state role).
enum SYMBOL_READ_STATES : int { SRS_STALE = 0, SRS_CURRENT = 1, SRS_PENDING = 2 };

// True when both zone names name the same zone: an empty name and "Default" are one.
bool UTIL_IsSameNameOrDefault(const QString& a, const QString& b);
// Two data locations with the same pieces, field by field.
bool SYMWIN_IsSameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b);
// Performs a command with its arguments as the console would: the command's item follows
// the state the arguments give it first (an item that needs arguments is disabled
// without them, and a disabled item does nothing).
I64 SYMWIN_PerformCommand(int Id, const QStringList& Args);
// "%d:%03d ms" of an elapsed time in nanoseconds: whole milliseconds and the microseconds.
QString SYMWIN_FormatElapsed(I64 Nanoseconds);

class CSymbolsDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CSymbolsDataModel(CSymbolsWindow* pWindow);
  ~CSymbolsDataModel() override;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  bool removeRows(int, int, const QModelIndex& = QModelIndex()) override { return false; }
  void Clear() override;
  void ReadItem(const QModelIndex& Index) override { RequestItemData(Index); }

  bool InsertSymbol(const CSymbol& Symbol, int Row);
  void RemoveTopLevelRow(int Row);
  void SetSymbols(const QSymbolList& List, bool Replace);
  // Replaces the rows by these value objects, which may be pending (completed when a
  // row is first looked at beyond its name).
  void TakeSymbols(std::vector<CSymbolPtr> List);
  bool DiffersFrom(const QSymbolList& List) const;
  CSymbol* FindSymbol(U64 SymID) const;
  void RequestItemData(const QModelIndex& Index);
  void RequestChildData(const QModelIndex& Index);
  // The bytes to write for a typed text; empty when the text does not fit the type.
  static QByteArray ParseValueText(const CSymbol& Symbol, const QString& sText, bool* pIsString, int Format);

  int GetNumSymbols() const { return static_cast<int>(Symbols.size()); }
  // The symbol of a top-level row, completed.
  CSymbol* GetTopLevelSymbol(int Row) const;
  // The name of a top-level row, without completing it.
  QString GetTopLevelName(int Row) const;
  // Clears the values read for the top-level rows.
  void ClearValues();
  QSymbolList GetSymbols() const;
  // The value object of an index (null for the entry row and unexpanded children),
  // completed.
  static CSymbol* SymbolOf(const QModelIndex& Index);
  bool IsEntryRow(const QModelIndex& Index) const;
  // Moves a top-level symbol (the rows' numbers follow their places).
  void MoveSymbol(int From, int To);
  // Reads posted to the data manager since the counter was reset (diagnostics).
  int GetNumReadsPosted() const { return NumReadsPosted; }
  void ResetReadCounter() { NumReadsPosted = 0; }
  // The pointer and reference rows above a row, nearest first.
  QModelIndexList GetPointerAncestors(const QModelIndex& Index) const;
  int GetReadState(const QModelIndex& Index) const { return data(Index, ITEM_ROLE_READ_STATE).toInt(); }
  void SetReadState(const QModelIndex& Index, int State);

protected:
  virtual QString GetColumnText(const QModelIndex& Index, CSymbol* pSym) const;
  // The symbol whose children are shown below a row: the pointer target when it has
  // members, else the row's own symbol.
  static CSymbol* ChildSource(CSymbol* pSym);
  QString ZoneOf(const QModelIndex& Index) const;

  CSymbolsWindow* SymWindow = nullptr;
  std::vector<CSymbolPtr> Symbols;
  int NumReadsPosted = 0;
};

class CSymbolsDataProxyModel : public CSortFilter {
  Q_OBJECT

public:
  CSymbolsDataProxyModel(QAbstractItemView* pView, CTableModel* pModel) : CSortFilter(pView, pModel) {}

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
};

using SYMBOLS_MODEL_FACTORY = std::function<CSymbolsDataModel*(CSymbolsWindow*)>;

class CSymbolsWindow : public CModelViewWindow {
  Q_OBJECT

public:
  CSymbolsWindow(QWidget* pParent, const QString& sName, WINDOW_FLAGS Flags,
                 const SYMBOLS_MODEL_FACTORY& Factory = SYMBOLS_MODEL_FACTORY());
  ~CSymbolsWindow() override;

  CSymbolsDataModel* GetSymbolsModel() const { return SymModel; }
  QAction* GetActionRemove() const { return actionSymRemove; }
  QAction* GetActionAutoMode() const { return actionSymAutoMode; }
  QAction* GetActionShowMemberFuncs() const { return actionSymShowMemberFuncs; }
  bool IsArrayCntPopupAllowed() const { return ArrayCntPopupAllowed; }
  U32 GetPendingMemberLimit() const { return PendingMemberLimit; }

  // The base's item operations, reached by Window.Add, Window.Insert and Window.Remove.
  void AddItem(const QString& sName) override { AddSymbol(sName); }
  void InsertItem(const QString& sName, int Row) override { InsertSymbol(sName, Row); }
  void RemoveItem(const QString& sName) override { RemoveSymbol(sName, false); }
  bool IsEmpty() override { return false; }
  bool IsFlat() override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  void Invalidate() override;
  U8 GetItemDisplayFormat(const QModelIndex& Index) override;
  // Stale rows are read only while the window accepts updates, also those it paints.
  bool IsItemStale(const QModelIndex& Index) override;
  QDrag* CreateDrag(const QModelIndex& Index) override;
  virtual void UpdateActionStates();
  // The current item and the rows of the refresh scope; the first whose expression
  // text equals the text.
  QModelIndex FindItem(const QString& sText, Qt::CaseSensitivity Case);

  // The reads for the rows of the refresh scope, the candidates of an answer.
  QModelIndexList GetAnswerCandidates();
  // Replaces the rows by these value objects, which may be pending.
  void TakeSymbols(std::vector<CSymbolPtr> Symbols);

public slots:
  virtual bool AddSymbol(const QString& sName);
  virtual void AddSymbol(const CSymbol& Symbol);
  virtual void SetSymbols(const QSymbolList& Symbols);
  virtual void SetSymbols(const QStringList& Names);
  virtual void SetArrayCntPopupAllowed(bool Allowed) { ArrayCntPopupAllowed = Allowed; }
  virtual bool InsertSymbol(const QString& sName, int Row);
  virtual bool InsertSymbol(const CSymbol& Symbol, int Row);
  virtual void RemoveSymbol(const QModelIndex& Index, bool KeepItemAttribs);
  virtual void RemoveSymbol(const QString& sName, bool KeepItemAttribs);
  virtual bool UpdateSymbols(const QSymbolList& Symbols);
  virtual CSymbol* GetSymbol(const QModelIndex& Index);
  virtual CSymbol* GetSymbol(U64 SymID);
  virtual bool IsAcceptingUpdates();
  QSymbolList GetSymbols() const;
  QStringList GetSymbolNames() const;
  QModelIndex GetIndexOf(const QString& sName, Qt::CaseSensitivity Case) const;

protected slots:
  virtual void OnActionRemoveTriggered();
  virtual void OnActionShowMemberFuncsToggled();
  void OnUpdateTimerTimeout() override;
  void OnGuiInitComplete() override;
  void OnDisplayFormatChanged(int Format) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) override;

public:
  void OnSymDataLocRead(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* paData);
  void OnDeviceReadLocDone(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone, const U8* paData) override;
  void OnDeviceReadLocFailed(const ELF_SYM_LOC& Loc, U32 NumBytes, const char* sZone) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData, U8* paStatus) override;
  void OnDeviceWPStateChanged() override;

protected:
  // The item section of a context menu: the data breakpoint's set or clear command,
  // the given commands, a separator and the given Show commands.
  void AddItemCommands(QMenu* pMenu, std::initializer_list<int> Ids, std::initializer_list<int> ShowIds);
  // The view section: display formats (of the current item and of all), expand and
  // collapse.
  void AddViewCommands(QMenu* pMenu, QPoint TablePos, bool HasCurrentItem);
  // Builds a row from a name: the program symbol the text names, else an out-of-scope row.
  CSymbol MakeSymbolFromName(const QString& sName, int Row) const;
  void WritePendingMemberLimit();

  QAction* actionSymRemove = nullptr;
  QAction* actionSymAutoMode = nullptr;
  QAction* actionSymShowMemberFuncs = nullptr;
  CSymbolsDataModel* SymModel = nullptr;
  bool ArrayCntPopupAllowed = true;
  U32 PendingMemberLimit = 0;

private:
  void SetupView();
};
