#pragma once
// The selection behind the code profile export dialog: the code profile tree with a
// check box per item. Check states are kept by the items' identity keys, so that they
// survive every rebuild of the tree; a group reads as checked when all its direct
// children are, as partly checked when some are. GUI thread only.

#include <QHash>
#include <QStringList>

#include <functional>

#include "views/profile/CodeProfileExportItems.h"
#include "views/profile/CodeProfileModel.h"

class CCodeProfileExportDataModel : public CCodeProfileDataModel {
  Q_OBJECT

public:
  CCodeProfileExportDataModel();

  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // 0 unchecked, 1 partly checked, 2 checked.
  int GetItemCheckState(CP_ITEM& Item) const;
  // The state for the index's item and every row below it that the tree holds.
  void SetCheckStateRecursive(const QModelIndex& Index, int State);
  // The state for the item and the shown items below it.
  void SetSubtreeCheckState(CP_ITEM& Item, int State);
  int CountCheckedItems() const;
  void DropCheckStates() { CheckStates.clear(); }

private:
  QHash<U32, int> CheckStates;
};

// The tree the exports write: the items below Item that IsExported lets through, with
// their filtered figures.
CPEXPORT_ITEM CPEXPORT_MakeExportTree(CP_ITEM& Item, const std::function<bool(CP_ITEM&)>& IsExported);
