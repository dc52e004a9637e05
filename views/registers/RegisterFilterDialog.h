#pragma once
// "Display Registers": the CPU register groups, the peripherals item,
// peripheral groups and peripherals of a Registers window as check boxes in
// a list (a line before each peripheral group's block); OK stores the
// highest unchecked names as the proxy's filter list. An entry checks or
// unchecks everything below it; an entry above mixed entries shows partly
// checked.

#include <QDialog>
#include <QMap>
#include <QModelIndex>

class CRegisterProxyModel;
class QListWidget;
class QListWidgetItem;

class CRegisterFilterDialog : public QDialog {
  Q_OBJECT

public:
  explicit CRegisterFilterDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CRegisterFilterDialog() override;

  void LoadFromProxy(CRegisterProxyModel* pProxy);
  QListWidget* GetList() const { return m_pList; }

public slots:
  void accept() override;

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

private slots:
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();
  void OnItemChanged(QListWidgetItem* pItem);

private:
  void AddEntries(const QModelIndex& Index);
  void AddSeparator();
  QListWidgetItem* EntryOf(const QModelIndex& Index) const;
  void SetStateBelow(const QModelIndex& Index, Qt::CheckState State);
  Qt::CheckState RecomputeUp(const QModelIndex& Index);
  void CollectFiltered(const QModelIndex& Index, QStringList& Out) const;
  const QAbstractItemModel* Model() const;

  QListWidget* m_pList = nullptr;
  CRegisterProxyModel* m_pProxy = nullptr;
  QMap<QModelIndex, int> m_RowMap;
  bool m_IsSuppressed = false;
  int m_Row = 0;
  int m_PrevKind = -1;
};
