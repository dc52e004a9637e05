#pragma once
// The sample table of the graph windows: a table that paints only the rows in
// its viewport straight from the model, so that millions of samples cost no
// items. It borrows an empty table for the header and horizontal scrolling,
// keeps its own vertical scroll bar whose value is the first visible row, has
// one selected row reported by RowSelected, goes to the row of a typed time
// and exports the whole table as CSV.

#include <QWidget>

#include <functional>

#include "base/Types.h"

class QAbstractItemModel;
class QAction;
class QContextMenuEvent;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;
class QTableWidget;
class QVBoxLayout;
class QWheelEvent;

typedef std::function<void(I64 Minimum, I64 Maximum, const QString* pText)> TABLE_PROGRESS_START_FN;
typedef std::function<void()> TABLE_PROGRESS_END_FN;
typedef std::function<void(I64 Value)> TABLE_PROGRESS_VALUE_FN;

// The room left of the text in a row's cell.
constexpr int kCellTextInset = 4;

// What the sample table asks of its model beyond the item roles: the row of
// a time (microseconds, 64 bits) and the time from the first to the newest sample.
class CSampleRowLookup {
public:
  virtual ~CSampleRowLookup() = default;
  virtual U64 GetRowAtTime(U64 Time) const = 0;
};

class Ui_TableWidget {
public:
  void setupUi(QWidget* pForm);
  void retranslateUi(QWidget* pForm);

  QAction* actionGotoTime = nullptr;
  QAction* actionExport = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QTableWidget* table = nullptr;
  QFrame* frameScrollbar = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
};

class CTableWidget : public QWidget {
  Q_OBJECT

public:
  explicit CTableWidget(QWidget* pParent = nullptr);

  void SetModel(QAbstractItemModel* pModel);
  QAbstractItemModel* GetModel() const { return m_pModel; }
  void SetRowFont(const QFont& Font);
  void SetHeaderFont();
  QString GetColumnName(int Column) const;
  void ScrollToRow(I64 Row);
  bool Export(QString& sPath, const QString& sCaption);
  // The row that the text of the Go To Time dialog names; -1 when it lies
  // before the first sample (the error is logged).
  I64 GotoTimeText(const QString& sText);
  void SelectRow(I64 Row, bool Emit);
  void MoveSelection(I64 Delta);
  I64 GetSelectedRow() const;
  I64 GetFirstVisibleRow() const;
  int GetVisibleRowCount() const;
  int GetRowHeight() const { return m_RowHeight; }
  QScrollBar* GetScrollBar() const;
  QTableWidget* GetInnerTable() const { return m_Ui.table; }
  // The number of rows the last paint visited.
  int GetPaintedRowCount() const { return m_PaintedRows; }

  void SetFallbackHeight(int h) { m_FallbackHeight = h; }
  void SetExportPath(const QString& s) { m_sExportPath = s; }
  QString GetExportPath() const { return m_sExportPath; }
  void SetProgressText(const QString& s) { m_sProgressText = s; }
  void SetProgressFunctions(TABLE_PROGRESS_START_FN Start, TABLE_PROGRESS_END_FN End, TABLE_PROGRESS_VALUE_FN Value);

signals:
  void RowSelected(U64 Row);

public slots:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  void OnKeyPressed(QKeyEvent* pEvent);
  void OnRowSelected(U64 Row);
  void OnScrollbarValueChanged();
  void OnContextMenuRequested(QContextMenuEvent* pEvent);
  void OnViewportRowClicked(int ViewportRow);
  void OnActionGotoTimeTriggered();
  void OnActionExportTriggered();
  void OnDataChanged();
  void OnPaint();

private:
  void RebuildColumns();
  void ResizeColumns();
  I64 GetRowCount() const;
  int GetColumnCount() const;
  void UpdateScrollRange();
  QRect GetCellRect(int ViewportRow, int Column) const;

  Ui_TableWidget m_Ui;
  QAbstractItemModel* m_pModel = nullptr;
  int m_RowHeight = 0;
  int m_FallbackHeight = 0;
  I64 m_SelectedOffset = -1;
  QString m_sExportPath;
  QString m_sProgressText;
  TABLE_PROGRESS_START_FN m_pfStart;
  TABLE_PROGRESS_END_FN m_pfEnd;
  TABLE_PROGRESS_VALUE_FN m_pfValue;
  int m_PaintedRows = 0;
};

// Writes a model as comma-separated lines (a header line, then one line per
// row), each field quoted when it holds a comma, a quote or a line break.
// Progress goes to the callback after each cell (may be empty).
bool TABLE_WriteCsv(QAbstractItemModel* pModel, const QString& sPath, const std::function<void(U64)>& Progress);
QString TABLE_CsvField(const QString& sText);
