#pragma once
// The views of the table windows: the tree view with a vetoable expansion, its own keys
// and mouse handling in the branch area and a custom branch drawing; a list view that
// sizes itself to a number of rows; a table view with an edit cursor.

#include <QListView>
#include <QTableView>
#include <QPointer>
#include <QTreeView>

class CTreeView : public QTreeView {
  Q_OBJECT

public:
  CTreeView(QWidget* pParent, bool SortingEnabled);

  QModelIndex GetEditIndex() const { return EditIndex; }
  bool IsEditingItem() const { return IsEditing; }
  void ExpandToLevel();
  void SetTopLevelChecked(bool Checked);

  int DropMarkerRow = -1;

signals:
  void AboutToExpand(const QModelIndex& Index, bool& Continue);
  void AboutToCollapse(const QModelIndex& Index, bool& Continue);

public slots:
  void expand(const QModelIndex& Index);
  void collapse(const QModelIndex& Index);
  void doItemsLayout() override;
  void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                   const QList<int>& Roles = QList<int>()) override;

protected:
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;
  bool viewportEvent(QEvent* pEvent) override;
  void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) override;
  void editorDestroyed(QObject* pEditor) override;
  void drawBranches(QPainter* pPainter, const QRect& Rect, const QModelIndex& Index) const override;

private:
  int ItemLeftEdge(const QModelIndex& Index) const;
  void Toggle(const QModelIndex& Index);
  void ToggleCheck(const QModelIndex& Index, bool FromCheckRole);

  // The item being edited and its editor; the index becomes invalid when a reset of the
  // model takes the editor.
  QPersistentModelIndex EditIndex;
  QPointer<QWidget> Editor;
  bool IsEditing = false;
};

class CListView : public QListView {
  Q_OBJECT

public:
  explicit CListView(QWidget* pParent);
  QSize sizeHint() const override { return SizeHint; }
  void setModel(QAbstractItemModel* pModel) override;

  int MaxRows = 10;

public slots:
  void OnLayoutChanged();
  void UpdateSizeHint();

private:
  QSize SizeHint;
};

class CTableView : public QTableView {
  Q_OBJECT

public:
  explicit CTableView(QWidget* pParent);

protected:
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) override;
};
