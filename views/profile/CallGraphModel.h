#pragma once
// The call graph as a tree for the Call Graph window: top-level items are the
// program's functions (or only the root functions), the children of an item
// the functions it calls. Items are built lazily, one level ahead of what the
// view shows, and keep the figures their function had when they were built.
// GUI thread only.

#include <QList>

#include <memory>
#include <vector>

#include "debuginfo/SrcLoc.h"
#include "gui/TableModel.h"
#include "views/profile/CallGraph.h"

// The figures of a row as an item keeps them (the call arrays stay with the builder).
struct CALLGRAPH_ROW_VALUES {
  I32 FuncSym = -1;
  U64 Start = 0;
  U64 End = 0;
  U64 CodeTotal = 0;
  I32 LocalStack = -1;
  I64 StackTotal = 0;
  U64 EvalCount = 0;
  U8 Depth = 0;
  U32 Flags = 0;
  U32 NumCalls = 0;
};

struct CALLGRAPH_ITEM {
  I32 Position = 0;
  I32 Level = 0;
  U8 Expanded = 0;
  QList<CSrcLoc> CalledFrom;
  CSrcLoc Loc;
  QString Name;
  QList<U64> CallSites;
  CALLGRAPH_ROW_VALUES Row;
  std::vector<std::unique_ptr<CALLGRAPH_ITEM>> Children;
  CALLGRAPH_ITEM* pParent = nullptr;
};

enum CALLGRAPH_COLUMNS : int {
  CGCOL_NAME = 0,
  CGCOL_STACK_TOTAL = 1,
  CGCOL_STACK_LOCAL = 2,
  CGCOL_CODE_TOTAL = 3,
  CGCOL_CODE_LOCAL = 4,
  CGCOL_DEPTH = 5,
  CGCOL_CALLED_FROM = 6,
  CGCOL_CALL_SITE_PC = 7,
  CGCOL_COUNT = 8,
};

// "Group Callees": one child per distinct callee (on) or per call site (off).
void CALLGRAPH_SetGroupCallees(bool On);
bool CALLGRAPH_GetGroupCallees();

class CCallGraphDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CCallGraphDataModel(CModelViewWindow* pWindow);
  ~CCallGraphDataModel() override;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  void Clear() override;

  void BuildTopLevel();
  bool BuildChildren(CALLGRAPH_ITEM* pItem);
  void BuildGrandchildren(CALLGRAPH_ITEM* pItem);
  void PreparePath(const QList<I32>& Path);
  QList<I32> FindFunctionPath(const QString& sText) const;
  QList<I32> GetStackUsagePath(const QModelIndex& Index) const;

  static CALLGRAPH_ITEM* ItemOf(const QModelIndex& Index);
  // The row of an item's function, -1 for none.
  static I32 RowOf(const CALLGRAPH_ITEM* pItem);
  int GetNumTopLevelItems() const { return static_cast<int>(TopLevel.size()); }
  CALLGRAPH_ITEM* GetTopLevelItem(int Pos) const;
  CALLGRAPH_ITEM* FindTopLevelRow(I32 Row) const;

  static QString StackText(const CALLGRAPH_ITEM& Item, bool Total);
  static QString CodeText(const CALLGRAPH_ITEM& Item, bool Total);
  static QString DepthText(const CALLGRAPH_ITEM& Item);
  static QString CalledFromText(const CALLGRAPH_ITEM& Item);
  static QString CallSitePCText(const CALLGRAPH_ITEM& Item);

private:
  bool BuildChildren(CALLGRAPH_ITEM* pItem, bool InModel);
  std::unique_ptr<CALLGRAPH_ITEM> MakeItem(I32 Sym) const;
  std::unique_ptr<CALLGRAPH_ITEM> MakeRecursionItem(I32 Sym) const;
  QString GetRowName(const CALLGRAPH_ROW& Row) const;
  QVariant SortKey(const CALLGRAPH_ITEM& Item, int Column) const;
  void FreeTopLevel();

  std::vector<std::unique_ptr<CALLGRAPH_ITEM>> TopLevel;
};
