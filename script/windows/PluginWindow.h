/*
 * Separates the cells of a plug-in table, kept by CPluginDataModel, from the window that arranges
 * the views and chooses which table an operation reaches. Operations without a table name work on
 * the table in m_sCurrentTable. Those that return I32 as a status give 0 for success and -1 for
 * failure, while FindColumn and the counts return their value. Most operations are virtual so that
 * a special window can change how tables are made or refreshed, as CRTOSWindow does.
 */
#pragma once
// A debug window whose content a plug-in builds: named tables stacked in a
// vertical splitter, each a tree view over a plug-in data model. Plug-in
// scripts change the tables through the window's operations, plug-in
// libraries through PerformTableOp; RefreshFromPlugin asks the plug-in to
// rebuild them. GUI thread only.

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QMap>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include "gui/Window.h"

class CTreeView;
class QKeyEvent;
class QSplitter;

// One table cell. A null Icon means that the view draws no decoration.
struct PLUGIN_CELL {
  QString Text;
  QPixmap Icon;
};

// A flat table of cells with its own column titles. Each change is wrapped in the matching Qt
// begin and end calls or followed by dataChanged, and new methods must do the same or the view
// goes out of step.
class CPluginDataModel : public QAbstractTableModel {
public:
  CPluginDataModel(QAbstractItemView* pView, QObject* pParent);

  virtual I32 FindColumn(const QString& sTitle) const;
  virtual QString GetCellText(I32 Row, I32 Column) const;
  virtual QPixmap GetCellIcon(I32 Row, I32 Column) const;
  virtual QFont GetColumnFont(I32 Column) const;
  virtual QFont GetHeaderFont() const;
  virtual I32 AddRow();
  virtual I32 AddColumn(const QString& sTitle);
  virtual void ClearRows();
  virtual I32 RemoveColumn(I32 Column);
  virtual I32 RemoveAllColumns();
  virtual I32 RemoveRow(I32 Row);
  // Chooses between the value font (On) and the name font for a column; data() reads the choice
  // through GetColumnFont.
  virtual void SetColumnValueFont(I32 Column, bool On);
  virtual I32 SetValue(I32 Row, I32 Column, const QString& sText);
  virtual I32 SetIcon(I32 Row, I32 Column, const QString& sIconName);
  virtual void RefreshAll();

  QStringList GetColumnTitles() const { return m_Titles; }
  // A column without an entry uses the name font.
  bool HasValueFont(I32 Column) const { return m_ValueFont.value(Column, false); }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // The row height that every plug-in table shares (0 until the fonts are applied).
  static int s_RowHeight;

protected:
  // True for a row and column inside the table; SetValue and SetIcon refuse other cells.
  bool IsCell(I32 Row, I32 Column) const;

  // The number of titles is the column count that the view sees.
  QStringList m_Titles;
  QMap<I32, bool> m_ValueFont;
  // Indexed by row first, then by column. Rows are created as long as m_Titles.
  QList<QList<PLUGIN_CELL>> m_Rows;
  // Asked for its current row and focus when cells are coloured; without a view no row is drawn as
  // current.
  QAbstractItemView* m_pView = nullptr;
  // The window whose active state picks the text colour, or null when the view had no CWindow
  // above it.
  CWindow* m_pWindow = nullptr;
};

// Table pointers handed out by the getters are owned by the window's widgets and become invalid
// after RemoveAllTables, so callers should fetch them again by name.
class CPluginWindow : public CWindow {
  Q_OBJECT

public:
  CPluginWindow(QWidget* pParent, const QString& sName, WINDOW_FLAGS Flags);
  ~CPluginWindow() override;

  virtual bool IsTableVisible(const QString& sName);
  virtual I32 GetUpdateArg();
  virtual QPixmap GetCellIcon(I32 Row, I32 Column, CPluginDataModel* pModel);
  virtual QString GetCellText(I32 Row, I32 Column);
  virtual I32 FindColumn(const QString& sTitle);
  virtual U32 GetListViewHandle();
  virtual I32 GetColumnCount();
  virtual I32 GetRowCount();
  virtual I32 GetTableCount();
  virtual QStringList GetVisibleTables();
  virtual CTreeView* GetTableView(const QString& sName);
  virtual CTreeView* GetMainView();
  virtual CTreeView* GetCurrentView();
  // On success the view belongs to the splitter. The model is not given a parent here, so the
  // caller should make it a child of the view, as CreateTable does.
  virtual I32 AddTable(const QString& sName, CTreeView* pView, CPluginDataModel* pModel);
  virtual I32 CreateTable(const QString& sName, bool WithDefaultColumns);
  virtual I32 AddRow();
  virtual I32 AddColumn(const QString& sTitle);
  virtual void PerformTableOp(const QString& sOperation, const QVariant& First, const QVariant& Second,
                              const QVariant& Third);
  virtual void RemoveAllTables();
  virtual I32 RemoveAllColumns();
  virtual I32 RemoveColumn(I32 Column);
  virtual I32 RemoveRow(I32 Row);
  virtual void ShowTable(const QString& sName, bool Show);
  virtual void ShowTables(const QStringList& aNames);
  virtual void SetCurrentTable(const QString& sName);
  virtual I32 SetValue(I32 Row, I32 Column, const QString& sText);
  virtual I32 SetIcon(I32 Row, I32 Column, const QString& sIconName);
  virtual void SetSelectedRow(I32 Row);
  virtual I32 SetColumnWidth(I32 Column, I32 Width);
  virtual void SetColumnValueFont(const QString& sTitle, bool On);
  virtual void SetUpdateArg(I32 Value);
  // Force also updates a window that is not visible.
  virtual void RefreshFromPlugin(bool Force);

  // The current table's model, or null.
  CPluginDataModel* GetCurrentModel() const;
  CPluginDataModel* GetModel(const QString& sName) const { return m_Models.value(sName, nullptr); }
  QString GetCurrentTableName() const { return m_sCurrentTable; }
  QStringList GetTableNames() const { return m_Views.keys(); }
  // Every column of every table whose header section is 27 pixels wide or less becomes 110 wide.
  void WidenNarrowColumns();

  void Clear() override;
  void Repaint() override;
  void SetFont(int FontID, QFont& Font) override;
  void ShowContextMenu(QPoint Pos) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(const QString& sName) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(const QString& sName, const QString& sValue) override;
  void OnSessionFileLoaded() override;

  // The number is compared before the base class is asked, so it must differ from the settings of
  // CWindow, or it would hide one of them.
  static constexpr int USER_SETTING_SHOWING = 23;

public slots:
  void OnVisibilityChanged(bool Visible) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnItemDoubleClicked(const QModelIndex& Index);
  virtual void OnItemActivated(QObject* pSource, const QModelIndex& Index);
  void OnKeyPressed(QObject* pSource, QKeyEvent* pEvent);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  QSplitter* m_pSplitter = nullptr;
  // Sorted by table name, which sets the order of GetTableNames and GetVisibleTables. The order on
  // screen is that of the splitter.
  QMap<QString, CTreeView*> m_Views;
  // Holds the same keys as m_Views.
  QMap<QString, CPluginDataModel*> m_Models;
  // May name a table that does not exist; the current view and model are then null.
  QString m_sCurrentTable;
  // Handed to the plug-in library at each update; the script's update call does not receive it.
  I32 m_UpdateArg = 0;
};
