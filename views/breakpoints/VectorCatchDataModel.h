#pragma once
// The vector-catch table: one row per exception vector the core plug-in offers, with a
// check box that says whether the target halts when the processor takes it. The
// plug-in alone knows the entries and which of them are caught: every cell asks it
// again, and a click performs Break.SetVectorCatch with the new mask. GUI thread only.

#include <QPointer>
#include <QString>
#include <QTreeView>

#include "base/Types.h"
#include "gui/TableModel.h"

// The plug-in's vector-catch entries (0 without a core plug-in), an entry's name and
// description, and the mask of caught entries (0 without a core plug-in).
int BREAK_GetVectorCatchCount();
bool BREAK_GetVectorCatchEntry(int Index, QString* psName, QString* psDescription);
U32 BREAK_ReadVectorCatchMask();

class CVectorCatchDataModel : public CTableModel {
public:
  explicit CVectorCatchDataModel(CModelViewWindow* pWindow);

  void SetView(QTreeView* pView) { View = pView; }
  // Reads the number of entries again and repaints the whole table.
  void Refresh() override;
  // Posts the mask to the device; nothing while the table has no rows.
  void WriteVectorCatch(U32 IndexMask);
  QColor GetRowColor(int Row, bool IsText) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

private:
  int RowCount = 0;
  QPointer<QTreeView> View;
};
