/*
 * Declares the widgets that let a user type or build one filter per column of a QTreeView.
 * CFilterHeaderView holds the table of cells, takes and returns filters as COLUMN_FILTER values,
 * and has slots for changes in the sections, the scroll bars, the keys and the cell editors. Its
 * delegate announces an opening editor by cell number. CFilterHeaderDialog works on a
 * COLUMN_FILTER member of its own, so a filter goes in through SetFilter and comes back through
 * GetFilter as a whole.
 */
#pragma once
// The filter bar: a row of filter cells between a tree view's header and its rows, one
// per visible column, aligned with the header and scrolled sideways with the view; and
// the Set Filter dialog that builds a column's filter from bounds or a substring.

#include <QScrollBar>
#include <QWidget>

#include "gui/Dialog.h"
#include "gui/ItemDelegate.h"
#include "gui/SortFilter.h"

class CTimer;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QTreeView;
class QVBoxLayout;

// The result can be null: CInputDialog tests it before it asks the box for its OK button, and new
// callers should do the same.
QDialogButtonBox* GUI_FindButtonBox(QObject* pDialog);

class CFilterHeaderItemDelegate : public CItemDelegate {
  Q_OBJECT
public:
  explicit CFilterHeaderItemDelegate(QAbstractItemView* pTable);
  void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  bool HandleEditorContextMenu(QLineEdit*, const QPoint&) override { return false; }

signals:
  // A cell editor opens, before it shows any text.
  void EditorOpening(int Cell);
};

class CFilterHeaderViewVerticalScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit CFilterHeaderViewVerticalScrollBar(QWidget* pParent) : QScrollBar(Qt::Vertical, pParent) {}
  // A preferred width of 0 makes a layout set aside no width for the bar, as a vertical QScrollBar
  // has a fixed horizontal size policy. The height stays the one QScrollBar computes.
  QSize sizeHint() const override { return QSize(0, QScrollBar::sizeHint().height()); }
};

class CFilterHeaderView : public QWidget {
  Q_OBJECT

public:
  explicit CFilterHeaderView(QWidget* pParent);

  void SetView(QTreeView* pView);
  QTreeView* GetView() const { return View; }
  QWidget* GetHeaderFrame() const { return frameTableHeader; }
  QWidget* GetFilterRowFrame() const { return frameFilterBar; }
  QTableWidget* GetTable() const { return filterBarWidget; }
  void ApplyFont();
  QAbstractItemModel* GetSourceModel() const;
  void EditCell(int Cell);
  void SetFilterText(int Cell, const QString& sText);
  void SetFilter(int Cell, const COLUMN_FILTER& Filter);
  COLUMN_FILTER GetFilter(int Cell) const;
  QString GetFilterText(int Cell) const;
  void ClearAllFilters();
  // Static and given its own copy of the string, so it needs no view and leaves the caller's text
  // as it was. FromDisplayText is the counterpart for the other direction.
  static QString ToDisplayText(QString s);
  static QString FromDisplayText(QString s);

  // The owner wants the bar; set it and call OnDataModelReset.
  bool Enabled = false;

public slots:
  void OnSectionLayoutChanged();
  void OnSectionCountChanged();
  void OnSectionVisibilityChanged(int Col, bool Visible);
  void OnHScrollBarValueChanged(int Value);
  void OnHScrollBarRangeChanged();
  void OnVScrollBarRangeChanged();
  void OnFilterCellEditorOpening(int Cell);
  void OnFilterCellEditorClosed(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint);
  void OnFilterCellClicked(int Row, int Col);
  void OnFilterBarContextMenuRequested(QPoint Pos);
  bool OnTreeViewKeyPressed(QKeyEvent* pEvent);
  bool OnFilterBarKeyPressed(QKeyEvent* pEvent);
  void OnFilterBarTextChanged(const QString& sText);
  void OnDataModelReset();
  void OnTimerTimeout();
  void OnActionClearAllFiltersTriggered();
  void OnActionSetFilterTriggered();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

private:
  CSortFilter* GetProxy() const;
  // Cell numbers and logical column numbers are two separate numberings; convert here before a
  // cell number is used to address a column.
  int CellToLogical(int Cell) const;
  void SyncColumnWidths();
  void UpdateScrollBarFrame();
  void RefreshCells();
  void ApplyCurrentCell();
  void RestoreFilterInForce();
  void RunFilterDialog();
  void StartLayoutCountdown(int n);
  void StartScrollCountdown(int n);
  void MoveCurrentToViewportTop();

  CTimer* Timer = nullptr;
  CFilterHeaderItemDelegate* Delegate = nullptr;
  QTreeView* View = nullptr;
  QFrame* frameTableHeader = nullptr;
  QVBoxLayout* layoutTableHeader = nullptr;
  QFrame* frameFilterBar = nullptr;
  QScrollArea* scrollAreaFilterBar = nullptr;
  QTableWidget* filterBarWidget = nullptr;
  QFrame* frameTableView = nullptr;
  QLayout* layoutTableView = nullptr;
  QFrame* frameVerticalScrollBar = nullptr;
  QVBoxLayout* verticalLayoutScrollBar = nullptr;
  // -1 lies outside the cell numbers, which start at 0, and so stands for no cell.
  int DialogCell = -1;
  bool Refreshing = false;
  bool OpenDialogRequest = false;
  bool SendEnterRequest = false;
  // The cell being edited and its filter before the edit, put back by Escape (typing
  // changes the filter in force at once).
  int EditedCell = -1;
  // Held by value, so it stays the filter from before the edit while the column's own filter
  // follows the typing.
  COLUMN_FILTER FilterInForce;
  // Layout and scroll have a counter each but share one Timer and one timeout slot, so a pending
  // scroll need not overwrite a pending layout.
  int LayoutCountdown = 0;
  int ScrollCountdown = 0;
};

class CFilterHeaderDialog : public CDialog {
  Q_OBJECT

public:
  explicit CFilterHeaderDialog(QWidget* pParent);
  void SetFilter(const COLUMN_FILTER& Filter);
  COLUMN_FILTER GetFilter() const;
  bool IsInputValid() const;

public slots:
  void OnEditBoxTextChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  QString FormatBound(double Value, bool IsMin) const;
  // The converted number goes out through pValue and the result tells whether there is one. IsMin
  // must name the same bound here as in FormatBound.
  bool ParseBound(const QString& sText, bool IsMin, double* pValue) const;

  COLUMN_FILTER Filter;
  QStackedWidget* stackedWidget = nullptr;
  QLineEdit* lineEditMin = nullptr;
  QLineEdit* lineEditMax = nullptr;
  QLineEdit* lineEditFilterText = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
};
