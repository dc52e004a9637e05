// The plug-in table window and its table model.

#include "script/windows/PluginWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitter>

#include "base/GuiThread.h"
#include "base/Timer.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "gui/TableHeader.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "script/plugins/JavaScriptManager.h"
#include "script/plugins/RtosPluginHost.h"

namespace {

// Holds plug-in tables as models of text and icon cells and shows each one in a tree view inside a
// splitter. The window passes row, column and cell operations to the model or view of one current
// table, and the model announces each change so that the view follows. Adding a table makes it
// current but leaves it hidden, so ShowTable has to follow, and SetCurrentTable has to come before
// operations meant for another table. Views and models sit in two maps under the same names. A
// refresh calls the loaded script's update function or, without a script, the plug-in library's.
constexpr int kDefaultColumnWidth = 110;
constexpr int kNarrowColumnWidth = 27;

// The pixmap is made on first use because Qt needs the application object to exist before a
// QPixmap is constructed.
const QPixmap& EmptyPixmap() {
  static const QPixmap s_Empty;
  return s_Empty;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The table model

int CPluginDataModel::s_RowHeight = 0;

// The view must already sit under its window when the model is made, because the parent chain is
// walked once, here. CreateTable meets this by giving the view the splitter as its parent.
CPluginDataModel::CPluginDataModel(QAbstractItemView* pView, QObject* pParent)
    : QAbstractTableModel(pParent), m_pView(pView) {
  setObjectName(QStringLiteral("PLUGIN_DATA_MODEL"));
  for (QWidget* w = pView ? pView->parentWidget() : nullptr; w != nullptr; w = w->parentWidget()) {
    if (auto* pMain = qobject_cast<QMainWindow*>(w)) {
      // The search ends at the nearest main window even when that is no CWindow; m_pWindow then
      // stays null and data() sets no text colour for rows that are not current.
      m_pWindow = qobject_cast<CWindow*>(pMain);
      break;
    }
  }
}

// Guards the writing methods. The column is checked against the titles, which works because AddRow
// and AddColumn keep each row as long as the title list.
bool CPluginDataModel::IsCell(I32 Row, I32 Column) const {
  return Row >= 0 && Row < m_Rows.size() && Column >= 0 && Column < m_Titles.size();
}

// Titles compare without regard to case, and the leftmost of several equal titles wins. The result
// is -1 when no title fits.
I32 CPluginDataModel::FindColumn(const QString& sTitle) const {
  for (int i = 0; i < m_Titles.size(); ++i) {
    if (m_Titles.at(i).compare(sTitle, Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

// Reads check the row's own length, so a row or column of -1, such as a failed FindColumn returns,
// gives an empty text instead of an access outside the lists.
QString CPluginDataModel::GetCellText(I32 Row, I32 Column) const {
  return Row >= 0 && Row < m_Rows.size() && Column >= 0 && Column < m_Rows.at(Row).size()
             ? m_Rows.at(Row).at(Column).Text
             : QString();
}

QPixmap CPluginDataModel::GetCellIcon(I32 Row, I32 Column) const {
  return Row >= 0 && Row < m_Rows.size() && Column >= 0 && Column < m_Rows.at(Row).size()
             ? m_Rows.at(Row).at(Column).Icon
             : EmptyPixmap();
}

QFont CPluginDataModel::GetColumnFont(I32 Column) const {
  return GUI_GetFont(HasValueFont(Column) ? FONT_ITEM_VALUE : FONT_ITEM_NAME);
}

QFont CPluginDataModel::GetHeaderFont() const { return GUI_GetFont(FONT_TABLE_HEADER); }

// The row goes to the end with one blank cell for each column that exists now. The return value 0
// means success and is not the row's index; the new row is at rowCount() - 1.
I32 CPluginDataModel::AddRow() {
  QList<PLUGIN_CELL> aRow;
  for (int i = 0; i < m_Titles.size(); ++i) {
    aRow.append(PLUGIN_CELL{QStringLiteral(" "), QPixmap()});
  }
  const int n = static_cast<int>(m_Rows.size());
  // The range is in positions after the insertion, first and last included: with three rows
  // present it is 3 to 3. Qt requires this call before the list changes and endInsertRows after
  // it.
  beginInsertRows(QModelIndex(), n, n);
  m_Rows.append(aRow);
  endInsertRows();
  return 0;
}

I32 CPluginDataModel::AddColumn(const QString& sTitle) {
  const int n = static_cast<int>(m_Titles.size());
  beginInsertColumns(QModelIndex(), n, n);
  m_Titles.append(sTitle);
  // Existing rows grow by an empty cell in the same step, otherwise IsCell would accept a column
  // that the rows do not have.
  for (QList<PLUGIN_CELL>& Row : m_Rows) {
    Row.append(PLUGIN_CELL());
  }
  endInsertColumns();
  return 0;
}

// The titles and fonts stay, so a plug-in can fill the table again without adding its columns. The
// model reset makes the view drop its current index and selection.
void CPluginDataModel::ClearRows() {
  beginResetModel();
  m_Rows.clear();
  endResetModel();
}

I32 CPluginDataModel::RemoveColumn(I32 Column) {
  if (Column < 0 || Column >= m_Titles.size()) {
    return -1;
  }
  beginRemoveColumns(QModelIndex(), Column, Column);
  m_Titles.removeAt(Column);
  m_ValueFont.remove(Column);
  for (QList<PLUGIN_CELL>& Row : m_Rows) {
    // A row shorter than the title list has no cell to remove here.
    if (Column < Row.size()) {
      Row.removeAt(Column);
    }
  }
  endRemoveColumns();
  return 0;
}

I32 CPluginDataModel::RemoveAllColumns() {
  // The check keeps the range valid: with no titles the last column would be -1, before the first.
  if (!m_Titles.isEmpty()) {
    beginRemoveColumns(QModelIndex(), 0, static_cast<int>(m_Titles.size()) - 1);
    m_Titles.clear();
    m_Rows.clear();
    m_ValueFont.clear();
    endRemoveColumns();
  }
  return 0;
}

I32 CPluginDataModel::RemoveRow(I32 Row) {
  if (Row < 0 || Row >= m_Rows.size()) {
    return -1;
  }
  beginRemoveRows(QModelIndex(), Row, Row);
  m_Rows.removeAt(Row);
  endRemoveRows();
  return 0;
}

void CPluginDataModel::SetColumnValueFont(I32 Column, bool On) { m_ValueFont.insert(Column, On); }

// Returns -1 and changes nothing for a cell outside the table; rows and columns are not created on
// demand, so AddRow and AddColumn come first.
I32 CPluginDataModel::SetValue(I32 Row, I32 Column, const QString& sText) {
  if (!IsCell(Row, Column)) {
    return -1;
  }
  m_Rows[Row][Column].Text = sText;
  emit dataChanged(index(Row, Column), index(Row, Column));
  return 0;
}

I32 CPluginDataModel::SetIcon(I32 Row, I32 Column, const QString& sIconName) {
  if (!IsCell(Row, Column)) {
    return -1;
  }
  m_Rows[Row][Column].Icon = GUI_GetPixmap(sIconName, true);
  emit dataChanged(index(Row, Column), index(Row, Column));
  return 0;
}

// The pair of invalid indexes names no single cell. It serves changes that touch no cell data,
// such as colours, fonts or the active task.
void CPluginDataModel::RefreshAll() { emit dataChanged(QModelIndex(), QModelIndex()); }

int CPluginDataModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent is a cell, and cells have no children in a table. Returning the row count there
  // would make the tree view see nested rows.
  return Parent.isValid() ? 0 : static_cast<int>(m_Rows.size());
}

int CPluginDataModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(m_Titles.size());
}

QVariant CPluginDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) {
    return QVariant();
  }
  // The whole row of the view's current index counts as current, not just that cell, so that
  // data() colours the row across all columns.
  const bool IsCurrentRow = m_pView != nullptr && m_pView->currentIndex().isValid() &&
                            m_pView->currentIndex().row() == Index.row();
  switch (Role) {
    case Qt::DisplayRole: return GetCellText(Index.row(), Index.column());
    case Qt::DecorationRole: {
      const QPixmap Icon = GetCellIcon(Index.row(), Index.column());
      // A null pixmap becomes an empty variant, so the view gets no decoration at all for the
      // cell.
      return Icon.isNull() ? QVariant() : QVariant(Icon);
    }
    case Qt::EditRole:
    case Qt::ToolTipRole: return GetCellText(Index.row(), Index.column());
    case Qt::FontRole: return GetColumnFont(Index.column());
    case Qt::BackgroundRole:
      // The selection colours depend on the keyboard focus of the view, so the same row looks
      // different once the focus moves elsewhere.
      return IsCurrentRow ? QVariant(GUI_GetSelectionColor(m_pView->hasFocus())) : QVariant();
    case Qt::ForegroundRole:
      if (IsCurrentRow) {
        return GUI_GetSelectionTextColor(m_pView->hasFocus());
      }
      return m_pWindow != nullptr ? QVariant(GUI_GetTextColor(m_pWindow->IsActive())) : QVariant();
    // Only the height matters here; a width of 0 leaves the column widths to the header.
    case Qt::SizeHintRole: return QSize(0, s_RowHeight);
    default: return QVariant();
  }
}

// Refuses edits that come through the view. Cell contents change through SetValue and SetIcon,
// which send their own change signals.
bool CPluginDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  (void)Index;
  (void)Value;
  (void)Role;
  return false;
}

QVariant CPluginDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal) {
    switch (Role) {
      // QStringList::value gives an empty title for a section out of range. The size hint below
      // adds 7 pixels to the line height, so a 16 pixel line makes a 23 pixel header.
      case Qt::DisplayRole: return m_Titles.value(Section);
      case Qt::FontRole: return GetHeaderFont();
      case Qt::SizeHintRole: return QSize(0, GUI_GetLineHeight(FONT_ITEM_NAME) + 7);
      default: break;
    }
  }
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// ---------------------------------------------------------------------------------------
// The window

CPluginWindow::CPluginWindow(QWidget* pParent, const QString& sName, WINDOW_FLAGS Flags) : CWindow(pParent, sName) {
  // The flags are set in the body, after the base constructor, and the SetFlag calls then adjust
  // single ones on top of the caller's set.
  m_Flags = Flags;
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_FOLLOW_TARGET, true);
  m_pDeactivateTimer->stop();
  if (!m_Active) {
    // The state is set before the signal goes out, so a receiver that asks the window sees it as
    // active already.
    m_Active = true;
    emit ActivationChanged(true);
    // The splitter does not exist yet at this point. That does no harm because Repaint walks
    // m_Views, which is still empty.
    Repaint();
  }
  auto* pCentral = new QWidget(this);
  auto* pLayout = new QHBoxLayout(pCentral);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pSplitter = new QSplitter(Qt::Vertical, pCentral);
  pLayout->addWidget(m_pSplitter);
  setCentralWidget(pCentral);
}

CPluginWindow::~CPluginWindow() { ACTION_UnlinkWidgetActions(this); }

CPluginDataModel* CPluginWindow::GetCurrentModel() const { return m_Models.value(m_sCurrentTable, nullptr); }

bool CPluginWindow::IsTableVisible(const QString& sName) {
  CTreeView* pView = m_Views.value(sName, nullptr);
  // Qt reports a widget as visible only when its ancestors are shown too, so a table switched on
  // inside a hidden window counts as not visible here.
  return pView != nullptr && pView->isVisible();
}

I32 CPluginWindow::GetUpdateArg() { return m_UpdateArg; }

// A null model stands for the current table's. With no current table either, the result is a null
// pixmap.
QPixmap CPluginWindow::GetCellIcon(I32 Row, I32 Column, CPluginDataModel* pModel) {
  if (pModel == nullptr) {
    pModel = GetCurrentModel();
  }
  return pModel ? pModel->GetCellIcon(Row, Column) : QPixmap();
}

QString CPluginWindow::GetCellText(I32 Row, I32 Column) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->GetCellText(Row, Column) : QString();
}

I32 CPluginWindow::FindColumn(const QString& sTitle) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->FindColumn(sTitle) : -1;
}

// The handle is a hash of the window name, so it stays the same for as long as GetName returns the
// same text.
U32 CPluginWindow::GetListViewHandle() { return UTIL_HashString(GetName()); }

I32 CPluginWindow::GetColumnCount() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->columnCount() : 0;
}

I32 CPluginWindow::GetRowCount() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->rowCount() : 0;
}

I32 CPluginWindow::GetTableCount() { return static_cast<I32>(m_Views.size()); }

// The names come in key order, since QMap sorts by key, and not in the order in which the tables
// were added.
QStringList CPluginWindow::GetVisibleTables() {
  QStringList aNames;
  for (const QString& sName : m_Views.keys()) {
    if (IsTableVisible(sName)) {
      aNames << sName;
    }
  }
  return aNames;
}

CTreeView* CPluginWindow::GetTableView(const QString& sName) { return m_Views.value(sName, nullptr); }

// The first view is the first by name: after adding "Timers" and then "Queues" it is "Queues".
// CRTOSWindow replaces this with a fixed table name.
CTreeView* CPluginWindow::GetMainView() { return m_Views.isEmpty() ? nullptr : m_Views.first(); }

CTreeView* CPluginWindow::GetCurrentView() { return m_Views.value(m_sCurrentTable, nullptr); }

// Takes the view into the splitter, which becomes its parent. A null argument or a name already in
// use gives -1, and the view and model passed in are then not taken over; a known name still
// becomes the current table.
I32 CPluginWindow::AddTable(const QString& sName, CTreeView* pView, CPluginDataModel* pModel) {
  if (pView == nullptr || pModel == nullptr) {
    return -1;
  }
  if (m_Views.contains(sName)) {
    SetCurrentTable(sName);
    return -1;
  }
  m_Views.insert(sName, pView);
  m_Models.insert(sName, pModel);
  pView->setModel(pModel);
  pView->setObjectName(sName);
  // Without indentation and root decoration the tree view looks like a flat table.
  pView->setIndentation(0);
  pView->setRootIsDecorated(false);
  pView->setAutoScroll(true);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  // A new table stays hidden until ShowTable or a restored "Showing" setting switches it on.
  pView->hide();
  if (auto* pHeader = qobject_cast<CTableHeader*>(pView->header())) {
    pHeader->setObjectName(sName);
    pHeader->SetTracksVisibility(false);
  }
  // The filter brings the view's key presses to eventFilter, which turns Return and Enter into an
  // activation.
  pView->installEventFilter(this);
  connect(pView, &QAbstractItemView::doubleClicked, this, &CPluginWindow::OnItemDoubleClicked);
  m_pSplitter->addWidget(pView);
  // The splitter knows the view's index only after addWidget, so the order of these two lines
  // matters. A table that cannot collapse keeps a visible size when the user drags a handle.
  m_pSplitter->setCollapsible(m_pSplitter->indexOf(pView), false);
  m_sCurrentTable = sName;
  emit ContentChanged();  // a window without tables may show itself empty
  return 0;
}

// The default columns are ignored here; CRTOSWindow::CreateTable is the version that adds them.
// The name is checked before anything is built, so a second call for a table makes no spare view.
I32 CPluginWindow::CreateTable(const QString& sName, bool WithDefaultColumns) {
  (void)WithDefaultColumns;
  if (m_Views.contains(sName)) {
    SetCurrentTable(sName);
    return -1;
  }
  auto* pView = new CTreeView(m_pSplitter, true);
  // The model has the view as its parent and is deleted with it, which is why RemoveAllTables
  // deletes just the widgets.
  auto* pModel = new CPluginDataModel(pView, pView);
  return AddTable(sName, pView, pModel);
}

I32 CPluginWindow::AddRow() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->AddRow() : -1;
}

I32 CPluginWindow::AddColumn(const QString& sTitle) {
  CPluginDataModel* pModel = GetCurrentModel();
  if (pModel == nullptr) {
    return -1;
  }
  const I32 Result = pModel->AddColumn(sTitle);
  if (CTreeView* pView = GetCurrentView()) {
    // Each new column sets the width of all columns back to 110, so SetColumnWidth has to come
    // after the last AddColumn to keep its effect.
    for (int i = 0; i < pModel->columnCount(); ++i) {
      pView->setColumnWidth(i, kDefaultColumnWidth);
    }
  }
  return Result;
}

// Runs a table operation by name, ignoring case, on the current table: "setvalue" with 2, 1 and
// "Ready" writes "Ready" into row 2, column 1. Unknown names do nothing, and the results of the
// operations are dropped. A variant that holds no number converts to 0.
void CPluginWindow::PerformTableOp(const QString& sOperation, const QVariant& First, const QVariant& Second,
                                   const QVariant& Third) {
  // Widgets and models belong to the GUI thread, so a call from another thread is ignored rather
  // than queued.
  if (!APP_IsGuiThread()) {
    return;
  }
  const auto Is = [&](const char* sName) { return sOperation.compare(QLatin1String(sName), Qt::CaseInsensitive) == 0; };
  if (Is("SetValue")) {
    SetValue(First.toInt(), Second.toInt(), Third.toString());
  } else if (Is("SetIcon")) {
    SetIcon(First.toInt(), Second.toInt(), Third.toString());
  } else if (Is("AddColumn")) {
    AddColumn(First.toString());
  } else if (Is("RemoveColumn")) {
    RemoveColumn(First.toInt());
  } else if (Is("SetColumnWidth")) {
    SetColumnWidth(First.toInt(), Second.toInt());
  } else if (Is("SetSelectedRow")) {
    SetSelectedRow(First.toInt());
  } else if (Is("AddRow")) {
    AddRow();
  } else if (Is("RemoveRow")) {
    RemoveRow(First.toInt());
  }
}

void CPluginWindow::RemoveAllTables() {
  // Clearing the parent takes the widget out of the splitter, so the count falls with each pass
  // and widget(0) is then the next table.
  while (m_pSplitter->count() > 0) {
    QWidget* pWidget = m_pSplitter->widget(0);
    pWidget->hide();
    pWidget->setParent(nullptr);
    delete pWidget;
  }
  m_Views.clear();
  m_Models.clear();
  emit ContentChanged();
}

I32 CPluginWindow::RemoveAllColumns() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->RemoveAllColumns() : -1;
}

I32 CPluginWindow::RemoveColumn(I32 Column) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->RemoveColumn(Column) : -1;
}

I32 CPluginWindow::RemoveRow(I32 Row) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->RemoveRow(Row) : -1;
}

// Unknown names are ignored, and the current table stays what it was: showing a table does not
// make it the target of later operations.
void CPluginWindow::ShowTable(const QString& sName, bool Show) {
  if (CTreeView* pView = m_Views.value(sName, nullptr)) {
    pView->setVisible(Show);
  }
}

// Only switches tables on; tables missing from the list keep their state.
void CPluginWindow::ShowTables(const QStringList& aNames) {
  for (const QString& sName : aNames) {
    ShowTable(sName, true);
  }
}

// The name is not checked. With an unknown one GetCurrentModel gives null, the operations return
// -1 and the focus proxy is removed.
void CPluginWindow::SetCurrentTable(const QString& sName) {
  m_sCurrentTable = sName;
  setFocusProxy(GetCurrentView());
}

I32 CPluginWindow::SetValue(I32 Row, I32 Column, const QString& sText) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->SetValue(Row, Column, sText) : -1;
}

I32 CPluginWindow::SetIcon(I32 Row, I32 Column, const QString& sIconName) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel ? pModel->SetIcon(Row, Column, sIconName) : -1;
}

void CPluginWindow::SetSelectedRow(I32 Row) {
  CTreeView* pView = GetCurrentView();
  CPluginDataModel* pModel = GetCurrentModel();
  if (pView != nullptr && pModel != nullptr) {
    // Column 0 is enough because data() marks the whole row. A row out of range yields an invalid
    // index, which leaves no row current.
    pView->setCurrentIndex(pModel->index(Row, 0));
  }
}

I32 CPluginWindow::SetColumnWidth(I32 Column, I32 Width) {
  CTreeView* pView = GetCurrentView();
  if (pView == nullptr) {
    return -1;
  }
  pView->header()->resizeSection(Column, Width);
  return 0;
}

void CPluginWindow::SetColumnValueFont(const QString& sTitle, bool On) {
  CPluginDataModel* pModel = GetCurrentModel();
  if (pModel != nullptr) {
    pModel->SetColumnValueFont(pModel->FindColumn(sTitle), On);
  }
}

void CPluginWindow::SetUpdateArg(I32 Value) { m_UpdateArg = Value; }

// Without Force a hidden window skips the update; OnVisibilityChanged asks again when it is shown.
// A loaded script goes before a plug-in library.
void CPluginWindow::RefreshFromPlugin(bool Force) {
  if (!Force && !IsVisible()) {
    return;
  }
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  if (pManager->IsLoaded(CJavaScriptManager::SCRIPT_RTOS)) {
    pManager->CallFunction(CJavaScriptManager::SCRIPT_RTOS, CJavaScriptManager::FUNC_UPDATE, QString(), nullptr);
  } else {
    // The library receives the argument as unsigned, so a stored -1 arrives as 0xFFFFFFFF.
    OSPLUGIN_OnUpdate(static_cast<U32>(GetUpdateArg()));
  }
}

void CPluginWindow::WidenNarrowColumns() {
  for (CTreeView* pView : m_Views) {
    QHeaderView* pHeader = pView->header();
    for (int i = 0; i < pHeader->count(); ++i) {
      // The limit is inclusive: a section of 27 pixels becomes 110, one of 28 keeps its width.
      if (pHeader->sectionSize(i) <= kNarrowColumnWidth) {
        pHeader->resizeSection(i, kDefaultColumnWidth);
      }
    }
  }
}

// Empties the rows of all tables, hidden ones too, while tables, columns and the current table
// name stay.
void CPluginWindow::Clear() {
  for (CPluginDataModel* pModel : m_Models) {
    pModel->ClearRows();
  }
  emit ContentChanged();
}

void CPluginWindow::Repaint() {
  for (auto It = m_Views.cbegin(); It != m_Views.cend(); ++It) {
    if (It.value()->isVisible()) {
      // The model is used without a null check, which relies on both maps having the same keys.
      // Code that adds or removes a table must change both.
      m_Models.value(It.key())->RefreshAll();
    }
  }
}

void CPluginWindow::SetFont(int FontID, QFont& Font) {
  (void)Font;
  if (FontID == FONT_ITEM_NAME || FontID == FONT_ITEM_VALUE) {
    // The taller of the two fonts decides, plus 3 pixels: line heights of 15 and 17 give rows of
    // 20. The value is static, so it applies to the tables of all plug-in windows.
    CPluginDataModel::s_RowHeight = std::max(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3;
  }
  Repaint();
}

void CPluginWindow::ShowContextMenu(QPoint Pos) {
  // A right click on a scroll bar is left alone. The position must be in screen coordinates, as
  // widgetAt expects.
  if (qobject_cast<QScrollBar*>(QApplication::widgetAt(Pos)) == nullptr) {
    OnContextMenuRequested(Pos);
  }
}

QList<int> CPluginWindow::GetUserSettings() { return CWindow::GetUserSettings() << USER_SETTING_SHOWING; }

int CPluginWindow::GetUserSetting(const QString& sName) {
  return sName == QLatin1String("Showing") ? USER_SETTING_SHOWING : CWindow::GetUserSetting(sName);
}

QString CPluginWindow::GetUserSettingName(int Setting) {
  return Setting == USER_SETTING_SHOWING ? QStringLiteral("Showing") : CWindow::GetUserSettingName(Setting);
}

QString CPluginWindow::GetUserSettingValueStr(int Setting) {
  // Visible tables "Queues" and "Task List" are stored as the quoted text Queues;Task List. The
  // semicolon separates names, so it must not occur inside one.
  return Setting == USER_SETTING_SHOWING ? TEXT_Quote(GetVisibleTables().join(QLatin1Char(';')))
                                         : CWindow::GetUserSettingValueStr(Setting);
}

bool CPluginWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (sName != QLatin1String("Showing")) {
    return CWindow::SetUserSetting(sName, sValue);
  }
  // Names without a table are passed over, as is the single empty name that an empty value splits
  // into. The tables must therefore exist before the setting is applied.
  ShowTables(TEXT_Unquote(sValue).split(QLatin1Char(';'), Qt::KeepEmptyParts));
  return true;
}

void CPluginWindow::OnSessionFileLoaded() { RefreshFromPlugin(false); }

void CPluginWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    WidenNarrowColumns();
    // Catches up on the updates that RefreshFromPlugin(false) skipped while the window was hidden.
    RefreshFromPlugin(false);
  }
  CWindow::OnVisibilityChanged(Visible);
}

void CPluginWindow::OnContextMenuRequested(QPoint Pos) { (void)Pos; }

// Relies on sender() for the view that was clicked, so it has to be reached through the signal
// connection and not by a direct call.
void CPluginWindow::OnItemDoubleClicked(const QModelIndex& Index) { OnItemActivated(sender(), Index); }

// Double clicks and the Enter keys both end here. It does nothing by itself; a derived window such
// as CRTOSWindow overrides it to act on the row.
void CPluginWindow::OnItemActivated(QObject* pSource, const QModelIndex& Index) {
  (void)pSource;
  (void)Index;
}

void CPluginWindow::OnKeyPressed(QObject* pSource, QKeyEvent* pEvent) {
  if (pEvent->key() != Qt::Key_Return && pEvent->key() != Qt::Key_Enter) {
    return;
  }
  if (auto* pView = qobject_cast<QAbstractItemView*>(pSource)) {
    // The current index is invalid when no row is current, so an override has to check it.
    OnItemActivated(pSource, pView->currentIndex());
  }
}

bool CPluginWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // QMap::key gives an empty name for an object that is no table view, also for the null of a
  // failed cast, because AddTable takes no null view.
  if (pEvent->type() == QEvent::KeyPress && m_Views.key(qobject_cast<CTreeView*>(pWatched)).size() > 0) {
    OnKeyPressed(pWatched, static_cast<QKeyEvent*>(pEvent));
    // Returning false lets the view handle the key as well, so arrow keys and the like keep
    // working.
    return false;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}
