// The register filter proxy.
#include "views/registers/RegisterProxyModel.h"

#include "gui/TableModel.h"
#include "views/registers/RegistersDataModel.h"

CRegisterProxyModel::CRegisterProxyModel(QAbstractItemView* pView, CRegistersDataModel* pModel)
    : CSortFilter(pView, pModel) {}

CRegisterProxyModel::~CRegisterProxyModel() = default;

void CRegisterProxyModel::SetFilteredItems(const QStringList& Items) {
  // The reset makes attached views start afresh, so indexes they held into the proxy become
  // invalid.
  beginResetModel();
  m_Filtered = Items;
  endResetModel();
  invalidateFilter();
}

void CRegisterProxyModel::ClearFilteredItems() { SetFilteredItems(QStringList()); }

// An empty list hides nothing. Names must match whole and in case, and items sharing a listed full
// name are all hidden.
bool CRegisterProxyModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  if (m_Filtered.isEmpty()) {
    return true;
  }
  const QModelIndex Index = sourceModel()->index(SourceRow, 0, SourceParent);
  return !m_Filtered.contains(Index.data(ITEM_ROLE_FULL_NAME).toString());
}

#include "moc_RegisterProxyModel.cpp"
