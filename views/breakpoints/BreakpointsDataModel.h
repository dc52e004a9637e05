#pragma once
// The upper table of the breakpoint window: one tree of the code breakpoints (a source
// breakpoint with its derived address breakpoints as children), the data breakpoints
// and the tracepoints that the device holds, with a check box per row that enables or
// disables the entry through the Break.* and Trace.* commands. The records are the
// store's (BreakpointLists); the model keeps the rows built from them. GUI thread only.

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "base/Types.h"
#include "gui/TableModel.h"
#include "views/breakpoints/BreakpointRecords.h"

enum BREAK_ITEM_KINDS : I32 {
  BIK_SRC_BP = 1,
  BIK_ADDR_BP = 2,
  BIK_WP = 3,
  BIK_TP_START = 4,
  BIK_TP_STOP = 5,
};

struct BREAK_ITEM {
  U64 Id = 0;
  I32 Kind = 0;
  U32 State = BP_STATE_OFF;
  QString Location;
  QString Extras;
  QList<COLOR_RUN> ColorRuns;
  int Row = 0;
  std::vector<std::unique_ptr<BREAK_ITEM>> Children;
  BREAK_ITEM* pParent = nullptr;
};

class CBreakpointsDataModel : public CTableModel {
public:
  explicit CBreakpointsDataModel(CModelViewWindow* pWindow);
  ~CBreakpointsDataModel() override;

  // Rebuilds the records from the device's tables and the rows from the records.
  void Update();
  // Forgets the rows and every record but the hidden breakpoints.
  void Clear() override;
  bool IsFlat() const;

  BP_RECORD GetBreakpoint(const QModelIndex& Index) const;
  WP_RECORD GetWatchpoint(const QModelIndex& Index) const;
  TP_RECORD GetTracepoint(const QModelIndex& Index) const;
  const BREAK_ITEM* GetItem(const QModelIndex& Index) const;
  QModelIndex IndexOf(const BREAK_ITEM* pItem, int Column = 0) const;
  const std::vector<std::unique_ptr<BREAK_ITEM>>& GetRows() const { return Rows; }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

private:
  void BuildRows();

  std::vector<std::unique_ptr<BREAK_ITEM>> Rows;
};

// The row ids of the records (kind 2 is the address itself).
U64 BREAK_GetItemId(I32 Kind, U64 a, U64 b);
