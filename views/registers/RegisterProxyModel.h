#pragma once
// The proxy between the register model and a Registers window's view: it
// hides every row whose item's full name is in its filter list (a hidden row
// hides its subtree). The filter bar's matching does not apply here.

#include <QStringList>

#include "gui/SortFilter.h"

class CRegistersDataModel;

class CRegisterProxyModel : public CSortFilter {
  Q_OBJECT

public:
  CRegisterProxyModel(QAbstractItemView* pView, CRegistersDataModel* pModel);
  ~CRegisterProxyModel() override;

  void SetFilteredItems(const QStringList& Items);
  QStringList GetFilteredItems() const { return m_Filtered; }
  void ClearFilteredItems();

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

private:
  QStringList m_Filtered;
};
