/*
 * Drives a window around a tree view: it builds the window's actions, links the view to a data
 * model through a sort and filter proxy, and reacts to device events. SetView or SetFilterBar must
 * come before SetDataModel, which only stores the model while there is no view. Device events
 * clear cached roles in the model, and RefreshStaleItems reads items again according to their read
 * state and RefreshScope. The view works with proxy indexes and the data model with source
 * indexes, so MapToSource and MapFromSource stand between the two.
 */
#include "gui/ModelViewWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "gui/FilterBar.h"
#include "gui/InputDialog.h"
#include "gui/SortFilter.h"
#include "gui/TableHeader.h"
#include "gui/TableModel.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"
#include "target/Device.h"

namespace {

constexpr int UPDATE_DELAY_MS = 10;
constexpr int WATCHDOG_DELAY_MS = 1000;
constexpr int FORM_WIDTH = 220;
constexpr int FORM_HEIGHT = 245;
constexpr int MAX_EXPAND_ALL_ROWS = 19;
constexpr int ID_WINDOW_EXPAND_ALL = 112;
constexpr int ID_WINDOW_COLLAPSE_ALL = 113;
constexpr I32 JT_ANY_RUN_CONTROL = 10;

bool DeviceRunControlQueued() { return CDevice::GetInstance()->IsRunControlJobQueued(JT_ANY_RUN_CONTROL); }

// Keeps the replaceable query in a function-local static, so it can be set during start-up
// whatever the order in which files are initialised. While it is null, RefreshStaleItems falls
// back to DeviceRunControlQueued.
RUN_CONTROL_QUERY& RunControlQuery() {
  static RUN_CONTROL_QUERY s_pf = nullptr;
  return s_pf;
}

struct FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sToolTip;
  const char* sStatusTip;
  const char* sShortcut;
  bool Checkable;
  const char* sIcon;
};

// The order is fixed: SetupForm pairs entry i with entry i of apActions, so adding, removing or
// moving a row here needs the same change there. sShortcut is dereferenced and must not be null,
// while sIcon may be.
const FORM_ACTION aFormActions[] = {
    {"actionExpandAll", "E&xpand All", "Expand All", "", "Alt++", false, "toggle-small-expand-all.png"},
    {"actionCollapseAll", "C&ollapse All", "Collapse All", "", "Alt+-", false, "toggle-small-all.png"},
    {"actionDisplayAsBinary", "&Binary", "Show Value in Binary Representation", "Show Values in Binary Representation",
     "3", true, nullptr},
    {"actionDisplayAsDec", "&Decimal", "Show Value in Decimal Representation",
     "Show Values in Decimal Representation", "2", true, nullptr},
    {"actionDisplayAsHex", "&Hexadecimal", "Show Value in Hexadecimal Representation",
     "Show Values in Hexadecimal Representation", "1", true, nullptr},
    {"actionDisplayAsChar", "&Character", "Show Value in Charachter Representation",
     "Show Values in Charachter Representation", "4", true, nullptr},
    {"actionRefreshItem", "&Refresh Item", "Refresh Selected Item", "Refresh Selected Item", "", false, nullptr},
    {"actionRefreshAll", "Refres&h All", "Refresh All Items", "Refresh All Items", "", false, nullptr},
    {"actionToggleFilterBar", "&Filter Bar", "Show Filter Bar", "", "", true, nullptr},
};

}  // namespace

void MODELVIEW_SetRunControlQuery(RUN_CONTROL_QUERY pfQuery) { RunControlQuery() = pfQuery; }

// ---------------------------------------------------------------------------------------
// Construction

CModelViewWindow::CModelViewWindow(QWidget* pParent, const QString& sName, Qt::WindowFlags Flags)
    : CWindow(pParent, sName, Flags) {
  UpdateTimer = new CTimer(this);
  WatchdogTimer = new CTimer(this);
  RowHeight = GUI_GetLineHeight(FONT_ITEM_NAME) + 3;
  // SetupForm creates the actions that RegisterActions and ConnectSignals use, and ConnectSignals
  // also needs both timers, so this order has to stay.
  SetupForm();
  RegisterActions();
  ConnectSignals();
  SetActive(true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  UpdateTimer->setInterval(UPDATE_DELAY_MS);
  UpdateTimer->setSingleShot(true);
  WatchdogTimer->setInterval(WATCHDOG_DELAY_MS);
  WatchdogTimer->setSingleShot(true);
}

// The window owns the backups; the list itself holds bare pointers.
CModelViewWindow::~CModelViewWindow() { qDeleteAll(StateBackups); }

void CModelViewWindow::SetupForm() {
  resize(FORM_WIDTH, FORM_HEIGHT);
  QAction** apActions[] = {&actionExpandAll,    &actionCollapseAll, &actionDisplayAsBinary,
                           &actionDisplayAsDec, &actionDisplayAsHex, &actionDisplayAsChar,
                           &actionRefreshItem,  &actionRefreshAll,  &actionToggleFilterBar};
  for (size_t i = 0; i < std::size(aFormActions); ++i) {
    const FORM_ACTION& a = aFormActions[i];
    auto* pAction = new QAction(this);
    pAction->setObjectName(a.sName);
    pAction->setText(a.sText);
    pAction->setToolTip(a.sToolTip);
    pAction->setStatusTip(a.sStatusTip);
    pAction->setCheckable(a.Checkable);
    // Such a shortcut fires only while the focus is in this window or one of its children, so
    // plain digits such as 2 do not act elsewhere. It takes effect once RegisterActions has added
    // the action to the window.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (*a.sShortcut) pAction->setShortcut(QKeySequence(a.sShortcut));
    if (a.sIcon) pAction->setIcon(GUI_GetIcon(a.sIcon));
    *apActions[i] = pAction;
  }
  actionToggleFilterBar->setIconText("Show Filter Bar");
  setMinimumSize(0, 0);
  setMaximumSize(65535, 65535);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

// Finds an action by the object name SetupForm gave it. The search stops at direct children, so an
// action of the same name inside an embedded widget is not returned.
QAction* CModelViewWindow::GetFormAction(const QString& sObjectName) const {
  return findChild<QAction*>(sObjectName, Qt::FindDirectChildrenOnly);
}

void CModelViewWindow::RegisterActions() {
  for (int Format : {DISPLAY_FORMAT_DEFAULT, DISPLAY_FORMAT_BINARY, DISPLAY_FORMAT_CHAR, DISPLAY_FORMAT_DEC,
                     DISPLAY_FORMAT_HEX}) {
    if (QAction* pAction = GetDisplayFormatAction(Format)) addAction(pAction);
  }
  // ConnectSignals ties these four actions to one slot; each carries a different number, 16, 10, 2
  // or 8, by which it can be told apart.
  actionDisplayAsHex->setData(16);
  actionDisplayAsDec->setData(10);
  actionDisplayAsBinary->setData(2);
  actionDisplayAsChar->setData(8);
  addActions({actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary, actionDisplayAsChar, actionRefreshItem,
              actionRefreshAll, actionExpandAll, actionCollapseAll, actionToggleFilterBar});
}

void CModelViewWindow::ConnectSignals() {
  Connect(actionExpandAll, SIGNAL(triggered()), this, SLOT(OnActionExpandAllTriggered()));
  Connect(actionCollapseAll, SIGNAL(triggered()), this, SLOT(OnActionCollapseAllTriggered()));
  Connect(actionToggleFilterBar, SIGNAL(triggered()), this, SLOT(OnActionToggleFilterBarTriggered()));
  for (QAction* pAction : {actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary, actionDisplayAsChar}) {
    Connect(pAction, SIGNAL(triggered()), this, SLOT(OnItemDisplayFormatActionTriggered()));
  }
  Connect(actionRefreshItem, SIGNAL(triggered()), this, SLOT(OnActionRefreshItemTriggered()));
  Connect(actionRefreshAll, SIGNAL(triggered()), this, SLOT(OnActionRefreshAllTriggered()));
  connect(UpdateTimer, &QTimer::timeout, this, &CModelViewWindow::OnUpdateTimerTimeout);
  connect(WatchdogTimer, &QTimer::timeout, this, &CModelViewWindow::OnWatchdogTimerTimeout);
  installEventFilter(this);
}

// Null leaves the earlier view in place. Connections are added without a check for existing ones,
// so call this once for a view. Header has to be set before ConnectHeaderSignals uses it.
void CModelViewWindow::SetView(QTreeView* pView, bool WithFilterBar) {
  if (!pView) {
    return;
  }
  View = pView;
  Header = pView->header();
  if (WithFilterBar) {
    FilterBar = new CFilterHeaderView(this);
    FilterBar->SetView(pView);
    FilterBar->installEventFilter(this);
    setCentralWidget(FilterBar);
  }
  setFocusProxy(View->viewport());
  ConnectHeaderSignals();
  ConnectViewSignals();
}

void CModelViewWindow::SetFilterBar(CFilterHeaderView* pFilterBar) {
  if (!pFilterBar) {
    return;
  }
  FilterBar = pFilterBar;
  // The bar already exists and has its view, so SetView is told not to create another one.
  SetView(pFilterBar->GetView(), false);
}

void CModelViewWindow::ConnectHeaderSignals() {
  connect(Header, &QHeaderView::sectionResized, this, [this](int Col) { OnColumnResized(Col); });
  connect(Header, &QHeaderView::sortIndicatorChanged, this, &CModelViewWindow::OnSortIndicatorChanged);
  connect(Header, &QHeaderView::sectionHandleDoubleClicked, this,
          &CModelViewWindow::OnTableHeaderColDividerDoubleClicked);
  Header->viewport()->installEventFilter(this);
}

void CModelViewWindow::ConnectViewSignals() {
  connect(View, &QTreeView::collapsed, this, &CModelViewWindow::OnItemCollapsed);
  connect(View, &QTreeView::expanded, this, &CModelViewWindow::OnItemExpanded);
  // Only a CTreeView announces an expansion beforehand, and OnItemAboutToExpand is where the
  // expanded role is set to 1.
  if (auto* pTree = GetTreeView()) {
    connect(pTree, &CTreeView::AboutToExpand, this, &CModelViewWindow::OnItemAboutToExpand);
    connect(pTree, &CTreeView::AboutToCollapse, this, &CModelViewWindow::OnItemAboutToCollapse);
  }
  connect(View->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CModelViewWindow::OnScrollBarValueChanged);
  connect(View->verticalScrollBar(), &QScrollBar::valueChanged, this, &CModelViewWindow::OnScrollBarValueChanged);
  // Both objects need the filter: eventFilter takes keys from either of them, but mouse events
  // from the viewport alone.
  View->installEventFilter(this);
  View->viewport()->installEventFilter(this);
}

void CModelViewWindow::SetDataModel(CTableModel* pModel, CSortFilter* pProxy) {
  DataModel = pModel;
  if (!View || !pModel) {
    return;
  }
  ProxyModel = pProxy ? pProxy : new CSortFilter(View, pModel);
  ProxyModel->SetView(View);
  ProxyModel->setSourceModel(pModel);
  // setModel gives the view a new selection model and does not delete the old one. The old pointer
  // is therefore fetched first and deleted only after the view has let go of it.
  QItemSelectionModel* pOld = View->selectionModel();
  View->setModel(ProxyModel);
  delete pOld;
  ConnectModelSignals();
}

// Has to run after setModel, because the view then has a new selection model. The disconnect keeps
// a repeated call from delivering currentChanged twice.
void CModelViewWindow::ConnectModelSignals() {
  QItemSelectionModel* pSel = View->selectionModel();
  disconnect(pSel, nullptr, this, nullptr);
  connect(pSel, &QItemSelectionModel::currentChanged, this, &CModelViewWindow::OnSelectionChanged);
  connect(View->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& a, const QModelIndex& b) {
            // Both calls get proxy indexes, since the signal comes from the view's model and not
            // from DataModel.
            FitChangedCells(a, b);
            OnDataChanged(a, b);
          });
}

CTreeView* CModelViewWindow::GetTreeView() const { return qobject_cast<CTreeView*>(View); }

// ---------------------------------------------------------------------------------------
// CWindow overrides

void CModelViewWindow::ApplyEditFocus() {
  if (FilterBar && TestFlag(WF_FILTER_BAR_SHOWN)) FilterBar->EditCell(0);
}

void CModelViewWindow::Clear() {
  if (DataModel) DataModel->Clear();
  ContentWidths.clear();
  emit ContentChanged();
}

// The expanded state lives in the view, in the model's caches and in the state backups, so all
// three are emptied together to keep them in agreement. Each ClearCaches call in this file passes
// a role plus one; keep that offset in new calls.
void CModelViewWindow::CollapseAll() {
  if (!View) return;
  View->collapseAll();
  if (DataModel) DataModel->ClearCaches(ITEM_ROLE_EXPANDED + 1);
  for (VIEW_STATE_BACKUP* p : StateBackups) p->ExpandedItems.clear();
}

void CModelViewWindow::ExpandAll() {
  // 19 top-level rows are still expanded; with 20 the call returns without doing anything. Child
  // rows are not counted.
  if (GetRowCount(true) > MAX_EXPAND_ALL_ROWS) return;
  ExpandDefaultItems();
}

bool CModelViewWindow::IsEmpty() { return GetRowCount(true) == 0; }

// With RefreshScope 1 or 2 the window counts as visible even when the base class says it is
// hidden. Repaint then still notifies the model, and OnDeviceStepped advances change levels
// instead of dropping them.
bool CModelViewWindow::IsVisible() { return CWindow::IsVisible() || RefreshScope == 1 || RefreshScope == 2; }

void CModelViewWindow::Repaint() {
  if (!IsVisible()) return;
  if (DataModel) {
    DataModel->NotifyDataChanged(DataModel->index(0, 0), DataModel->index(GetRowCount(true) - 1, GetColumnCount() - 1));
  }
  update();
}

void CModelViewWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
    case PREF_FILTER_BARS_DISABLED: SetFlag(WF_FILTER_BAR_SHOWN, TestFlag(WF_FILTER_BAR_SHOWN)); break;
    case PREF_RESIZE_COL_ON_EXPAND: SetFlag(WF_RESIZE_ON_EXPAND, Value != 0); break;
    case PREF_RESIZE_COL_ON_COLLAPSE: SetFlag(WF_RESIZE_ON_COLLAPSE, Value != 0); break;
    default: break;
  }
}

void CModelViewWindow::SetSrcLanguage(ELF_SRC_LANG) {
  ClearCurrentItem();
  Sort(-1, -1);
}

void CModelViewWindow::SetEnabled(bool Enabled) {
  if (Enabled == m_Enabled) return;
  Repaint();
  CWindow::SetEnabled(Enabled);
}

void CModelViewWindow::SetActive(bool Active) {
  if (Active != m_Active) Repaint();
  CWindow::SetActive(Active);
}

void CModelViewWindow::ScrollToTop() {
  if (View) View->verticalScrollBar()->setValue(View->verticalScrollBar()->minimum());
}

void CModelViewWindow::ScrollToBottom() {
  if (View) View->verticalScrollBar()->setValue(View->verticalScrollBar()->maximum());
}

// Both offsets are in scroll bar steps, and the bars clamp the result to their range. OnKeyPressed
// passes row counts as dy, which relies on one vertical step being one row.
void CModelViewWindow::ScrollBy(int dx, int dy) {
  if (!View) return;
  View->verticalScrollBar()->setValue(View->verticalScrollBar()->value() + dy);
  View->horizontalScrollBar()->setValue(View->horizontalScrollBar()->value() + dx);
}

// Restarts the timer on each call, so a burst ends in one update: calls at 0, 4 and 8 ms give a
// single timeout at about 18 ms. Both arguments are ignored here.
void CModelViewWindow::Update(U64, U8) {
  CInput::GetInstance();
  UpdateTimer->stop();
  UpdateTimer->setInterval(UPDATE_DELAY_MS);
  UpdateTimer->start();
}

void CModelViewWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  if (Flag == WF_FILTER_BAR_SHOWN && FilterBar) {
    // The flag alone is not enough: the bar is enabled only if the preference that disables filter
    // bars is also 0.
    FilterBar->Enabled = Value && SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0;
    FilterBar->OnDataModelReset();
  } else if (Flag == WF_TOOLBAR_SHOWN && GetActionShowToolbar()) {
    GetActionShowToolbar()->setChecked(Value);
  }
}

void CModelViewWindow::OnVisibilityChanged(bool Visible) {
  // Content is set up when the window is first needed. The new-item row is not counted, so a view
  // holding nothing else still gets Init.
  if (Visible && GetRowCount(false) == 0) Init();
  AdjustColumnWidths();
  CWindow::OnVisibilityChanged(Visible);
}

void CModelViewWindow::OnContentChanged() {
  if (View) {
    setFocusProxy(View->viewport());
    View->setIndentation(IsFlat() ? 0 : Indentation);
  }
  if (IsOpen()) {
    ClearCurrentItem();
    Sort(-1, -1);
  }
  CWindow::OnContentChanged();
  AdjustColumnWidths();
}

// ---------------------------------------------------------------------------------------
// Device events

void CModelViewWindow::OnDeviceStepped(U64 PC) {
  if (DataModel) {
    // A visible window ages its change levels by one step, while a hidden one drops them. In both
    // cases the read state is cleared afterwards, which is what makes IsItemStale accept the items
    // again.
    if (IsVisible()) {
      DataModel->AdvanceChangeLevels(1);
    } else {
      DataModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
    }
    DataModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  }
  CWindow::OnDeviceStepped(PC);
}

void CModelViewWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  if (DataModel) DataModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  CWindow::OnDeviceHaltDone(PC, Reason);
}

void CModelViewWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  Invalidate();
  CWindow::OnDeviceHaltDone(PC, static_cast<HALT_REASONS>(Mode));
}

void CModelViewWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  // Other resume modes leave the change levels alone; only GO_USER ages them, by 3 at once.
  if (Mode == GO_USER && DataModel) {
    DataModel->AdvanceChangeLevels(3);
    Repaint();
  }
  CWindow::OnDeviceResumeDone(Mode);
}

void CModelViewWindow::OnDeviceDisconnectDone() {
  Invalidate();
  CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceWriteAccess(bool) {
  if (!IsEnabled()) return;
  if (DataModel) DataModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  const IWindowDevice& Device = WINDOW_GetDevice();
  const U8 Status = Device.GetPCStatus();
  // A non-zero PC status means that the PC is not asked for; all ones is passed in its place.
  Update(Status ? static_cast<U64>(-1) : Device.GetPC(), Status);
}

// ---------------------------------------------------------------------------------------
// Refresh

void CModelViewWindow::Invalidate() {
  if (DataModel) {
    DataModel->ClearCaches(ITEM_ROLE_PREV_VALUE + 1);
    DataModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
    DataModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  }
  Repaint();
}

void CModelViewWindow::RefreshValues() {
  if (DataModel) {
    DataModel->ClearCaches(ITEM_ROLE_PREV_VALUE + 1);
    DataModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
  }
  Repaint();
}

void CModelViewWindow::RepaintView() {
  if (View) View->viewport()->update();
}

// Reads nothing while a run-control job is queued, according to the query set by
// MODELVIEW_SetRunControlQuery or the device's own answer. GetRefreshItems narrows the rows by
// RefreshScope, and IsItemStale then decides for each one; only column 0 is passed on.
void CModelViewWindow::RefreshStaleItems() {
  if (!IsOpen() || !DataModel) return;
  RUN_CONTROL_QUERY pfQuery = RunControlQuery() ? RunControlQuery() : &DeviceRunControlQueued;
  if (pfQuery()) return;
  for (const QModelIndex& Index : GetRefreshItems(0)) {
    if (IsItemStale(Index)) DataModel->ReadItem(Index);
  }
}

// Takes a source index. RS_SHOWN_ROWS_ALWAYS reads again whatever the state; otherwise a non-zero
// read state means no read is due. With a zero or unset state, RS_SHOWN_ROWS accepts the item, and
// RS_VIEWPORT_ROWS does so only if it is on screen, which needs the proxy index.
bool CModelViewWindow::IsItemStale(const QModelIndex& Index) {
  if (!Index.isValid() || !DataModel) return false;
  if (RefreshScope == RS_SHOWN_ROWS_ALWAYS) return true;
  if (DataModel->data(Index, ITEM_ROLE_READ_STATE).toInt() != 0) return false;
  if (RefreshScope == RS_SHOWN_ROWS) return true;
  return RefreshScope == RS_VIEWPORT_ROWS && IsInViewport(MapFromSource(Index));
}

void CModelViewWindow::OnWatchdogTimerTimeout() {
  if (!DataModel) return;
  // The drop comes first, so that the stale test sees the model's state after it and not before.
  DataModel->DropPendingReads();
  RefreshStaleItems();
}

void CModelViewWindow::OnScrollBarValueChanged() {
  // Each scroll step restarts the one-shot timer, so the refresh comes 1000 ms after scrolling has
  // stopped and not once per step.
  WatchdogTimer->start();
  // Columns measured on a sample of a long list widen to the rows scrolled into view.
  if (AreWidthsSampled) FitCellsOnScreen();
}

void CModelViewWindow::ClearItemAttribs(const QModelIndex& Index, bool Recursive, bool Self) {
  if (DataModel) DataModel->ClearItemAttribs(Index, Recursive, Self);
}

void CModelViewWindow::SetItemData(const QModelIndex& Index, int Role, U32 Value, bool Recursive, bool Self) {
  if (DataModel) DataModel->SetItemDataRecursive(Index, Role, Value, Recursive, Self);
}

// ---------------------------------------------------------------------------------------
// Expand and collapse

void CModelViewWindow::OnItemAboutToExpand(const QModelIndex& Index, bool&) {
  SetItemData(MapToSource(Index), ITEM_ROLE_EXPANDED, 1, false, true);
}

void CModelViewWindow::OnItemExpanded(const QModelIndex& Index) {
  if (ResizeColumnOnExpand(Index)) ResizeColumn(Index.column());
  // The flags select the descendants but not the item itself: their read state becomes 0, so rows
  // that have just appeared are due for reading. The expanded role is set the other way round, on
  // the item alone.
  SetItemData(MapToSource(Index), ITEM_ROLE_READ_STATE, 0, true, false);
}

void CModelViewWindow::OnItemCollapsed(const QModelIndex& Index) {
  SetItemData(MapToSource(Index), ITEM_ROLE_EXPANDED, 0, false, true);
  if (ResizeColumnOnCollapse(Index)) ResizeColumn(Index.column());
}

// A value the item supplies under this role wins, even if it is false; the window's flag decides
// only when the item supplies none.
bool CModelViewWindow::ResizeColumnOnExpand(const QModelIndex& Index) {
  const QVariant v = Index.data(ITEM_ROLE_RESIZE_ON_EXPAND);
  return v.isValid() ? v.toBool() : TestFlag(WF_RESIZE_ON_EXPAND);
}

bool CModelViewWindow::ResizeColumnOnCollapse(const QModelIndex& Index) {
  const QVariant v = Index.data(ITEM_ROLE_RESIZE_ON_COLLAPSE);
  return v.isValid() ? v.toBool() : TestFlag(WF_RESIZE_ON_COLLAPSE);
}

void CModelViewWindow::ExpandItem(const QModelIndex& Index) {
  if (!Index.isValid() || !View) return;
  if (CTreeView* pTree = GetTreeView()) {
    // expand is not virtual in QTreeView, so the call is made through the CTreeView type to reach
    // a version declared there. OnKeyMinusPressed does the same for collapse.
    pTree->expand(Index);
  } else {
    View->expand(Index);
  }
}

void CModelViewWindow::ExpandDefaultItems() {
  if (CTreeView* pTree = GetTreeView()) pTree->ExpandToLevel();
}

// Goes through the action system with this window's name, rather than calling ExpandAll directly.
void CModelViewWindow::OnActionExpandAllTriggered() { ACTION_Perform(ID_WINDOW_EXPAND_ALL, GetName()); }
void CModelViewWindow::OnActionCollapseAllTriggered() { ACTION_Perform(ID_WINDOW_COLLAPSE_ALL, GetName()); }
// Qt switches a checkable action before it emits triggered, so isChecked already gives the wanted
// new state.
void CModelViewWindow::OnActionToggleFilterBarTriggered() { ShowFilterBar(actionToggleFilterBar->isChecked()); }
void CModelViewWindow::ShowFilterBar(bool Show) { SetFlag(WF_FILTER_BAR_SHOWN, Show); }
bool CModelViewWindow::IsFilterBarShown() { return TestFlag(WF_FILTER_BAR_SHOWN); }

void CModelViewWindow::EditFilter(int Col) {
  if (FilterBar && FilterBar->isVisible()) FilterBar->EditCell(Col);
}

// Looks at top-level rows only and skips those without children, so a plain list counts as both
// all expanded and all collapsed. Without a model this returns false but IsAllCollapsed returns
// true, so neither can be derived by negating the other.
bool CModelViewWindow::IsAllExpanded() {
  if (!DataModel || !ProxyModel) return false;
  const int n = DataModel->rowCount(QModelIndex());
  for (int r = 0; r < n; ++r) {
    const QModelIndex i = DataModel->index(r, 0);
    if (DataModel->rowCount(i) > 0 && !IsItemExpanded(MapFromSource(i))) return false;
  }
  return true;
}

bool CModelViewWindow::IsAllCollapsed() {
  if (!DataModel || !ProxyModel) return true;
  const int n = DataModel->rowCount(QModelIndex());
  for (int r = 0; r < n; ++r) {
    const QModelIndex i = DataModel->index(r, 0);
    if (DataModel->rowCount(i) > 0 && IsItemExpanded(MapFromSource(i))) return false;
  }
  return true;
}

// Reads the role kept in the model, not the view's own state. An invalid index gives false.
bool CModelViewWindow::IsItemExpanded(const QModelIndex& Index) { return Index.data(ITEM_ROLE_EXPANDED).toBool(); }

// ---------------------------------------------------------------------------------------
// Items and places

bool CModelViewWindow::IsCurrentItem(const QModelIndex& Index) {
  if (!View) return false;
  const QModelIndex Current = View->currentIndex();
  // Compares whole rows: the current index is moved to the asked column first, so a current cell
  // in column 0 also matches column 2 of its row.
  return Current.isValid() && Current.siblingAtColumn(Index.column()) == Index;
}

bool CModelViewWindow::IsEditingItem(const QModelIndex& Index) {
  CTreeView* pTree = GetTreeView();
  if (!pTree || !pTree->GetEditIndex().isValid()) return false;
  // An invalid index asks whether anything is being edited at all.
  if (!Index.isValid()) return true;
  return pTree->GetEditIndex().siblingAtColumn(Index.column()) == Index;
}

// With two indexes this tests a range. If neither end is on screen, the range still counts when
// one end starts above the viewport and the other does not: tops at -40 and 500 around a 300 pixel
// port give true, while -80 and -40 give false.
bool CModelViewWindow::IsInViewport(const QModelIndex& First, const QModelIndex& Last) {
  if (!View || !View->viewport() || !First.isValid()) return false;
  const QRect Port = View->viewport()->rect();
  const QRect a = View->visualRect(First);
  if (!Last.isValid()) return a.intersects(Port);
  const QRect b = View->visualRect(Last);
  if (a.intersects(Port) || b.intersects(Port)) return true;
  return (a.top() < Port.top()) != (b.top() < Port.top());
}

bool CModelViewWindow::IsItemSelected(const QModelIndex& Index) { return IsItemSelectable(Index) && IsCurrentItem(Index); }

int CModelViewWindow::GetRowCount(bool IncludeNewItemRow) {
  if (!DataModel) return 0;
  int n = DataModel->rowCount(QModelIndex());
  // The row for adding a new item is part of the model's count, so it is taken off for callers
  // that want real entries only.
  if (!IncludeNewItemRow && TestFlag(WF_NEW_ITEM_ROW) && n > 0) --n;
  return n;
}

int CModelViewWindow::GetColumnCount() {
  if (Header) return Header->count();
  return DataModel ? DataModel->columnCount(QModelIndex()) : 0;
}

int CModelViewWindow::GetVisibleRowCount() {
  if (!View || RowHeight == 0) return 0;
  // Whole rows only: a height of 250 with rows of 18 gives 13. The zero check above prevents a
  // division by zero.
  return View->viewport()->height() / RowHeight;
}

int CModelViewWindow::GetVisibleColumnCount() {
  if (Header) return Header->count() - Header->hiddenSectionCount();
  return DataModel ? DataModel->columnCount(QModelIndex()) : 0;
}

void CModelViewWindow::SetCurrentRow(int Row) {
  // Row counts from the top of the viewport, not from the start of the model, because indexAt
  // takes viewport coordinates.
  if (View) SetCurrentItem(View->indexAt(QPoint(0, Row * RowHeight)));
}

// An invalid index leaves the current item unchanged and only repaints the viewport. To have no
// current item, call setCurrentIndex on the view, as OnContentAreaClicked does.
void CModelViewWindow::SetCurrentItem(const QModelIndex& Index) {
  if (!View) return;
  if (Index.isValid()) View->setCurrentIndex(Index);
  View->viewport()->update();
}

void CModelViewWindow::ClearCurrentItem() { SetCurrentItem(QModelIndex()); }

void CModelViewWindow::ScrollToItem(const QModelIndex& Index, QAbstractItemView::ScrollHint Hint) {
  if (View) View->scrollTo(Index, Hint);
}

QRect CModelViewWindow::GetContentRect() {
  if (!View || !View->viewport()->isVisible()) return rect();
  QWidget* pPort = View->viewport();
  return QRect(pPort->mapTo(this, QPoint(0, 0)), pPort->size());
}

QRect CModelViewWindow::GetHeaderRect() {
  if (FilterBar && FilterBar->isVisible()) {
    QWidget* pFrame = FilterBar->GetHeaderFrame();
    return QRect(pFrame->mapTo(this, QPoint(0, 0)), pFrame->size());
  }
  if (Header && View && View->isVisible()) {
    return QRect(Header->mapTo(this, QPoint(0, 0)), Header->size());
  }
  // An empty rectangle contains no point, so ShowContextMenu goes on to test the content area.
  return QRect();
}

QModelIndex CModelViewWindow::RevealItem(const QModelIndex& Index) {
  if (!Index.isValid()) return QModelIndex();
  QList<QModelIndex> Ancestors;
  // Ancestors are prepended, so the outermost is expanded first and each parent is open before its
  // child. For A > B > C, revealing C opens A, then B.
  for (QModelIndex p = Index.parent(); p.isValid(); p = p.parent()) Ancestors.prepend(p);
  for (const QModelIndex& p : Ancestors) ExpandItem(p);
  ScrollToItem(Index, QAbstractItemView::EnsureVisible);
  return Index;
}

QModelIndex CModelViewWindow::MapToSource(const QModelIndex& Index) {
  return ProxyModel ? ProxyModel->mapToSource(Index) : QModelIndex();
}

QModelIndex CModelViewWindow::MapFromSource(const QModelIndex& Index) {
  return ProxyModel ? ProxyModel->mapFromSource(Index) : QModelIndex();
}

// Top-level items have no answer here: an invalid parent gives an invalid result, as does the last
// child.
QModelIndex CModelViewWindow::GetNextSibling(const QModelIndex& Index) {
  if (!DataModel || !Index.parent().isValid()) return QModelIndex();
  return Index.sibling(Index.row() + 1, Index.column());
}

QModelIndex CModelViewWindow::GetTopLevelIndex(int Row) {
  if (!View || !Header) return QModelIndex();
  const QModelIndex First =
      View->indexAt(QPoint(Header->sectionViewportPosition(0), -(View->verticalScrollBar()->value() * RowHeight)));
  if (Row <= 0 || !First.isValid()) return First;
  return First.sibling(Row, First.column());
}

QModelIndex CModelViewWindow::GetTopLevelParent(const QModelIndex& Index) {
  QModelIndex i = Index;
  while (i.parent().isValid()) i = i.parent();
  return i;
}

// A positive Offset goes down, a negative one up, and 0 returns Index itself. With a view the
// steps follow the displayed rows across levels; without one they stay among siblings. Running
// past either end gives an invalid index.
QModelIndex CModelViewWindow::GetRelativeItem(const QModelIndex& Index, int Offset) {
  QModelIndex i = Index;
  for (int n = 0; n < std::abs(Offset) && i.isValid(); ++n) {
    if (View) {
      i = Offset > 0 ? View->indexBelow(i) : View->indexAbove(i);
    } else {
      i = i.sibling(i.row() + (Offset > 0 ? 1 : -1), i.column());
    }
  }
  return i;
}

QModelIndex CModelViewWindow::GetItemAboveInView(const QModelIndex& Index) {
  if (!View) return QModelIndex();
  const QRect r = View->visualRect(Index);
  return View->indexAt(QPoint(r.center().x(), r.center().y() - RowHeight));
}

QModelIndex CModelViewWindow::GetItemBelowInView(const QModelIndex& Index) {
  if (!View) return QModelIndex();
  const QRect r = View->visualRect(Index);
  // An item that is not laid out has an empty rectangle near the origin; going on from there would
  // return an unrelated row at the top.
  if (r.isEmpty()) return QModelIndex();
  return View->indexAt(QPoint(r.center().x(), r.center().y() + RowHeight));
}

QModelIndexList CModelViewWindow::GetRowIndexes(const QModelIndex& Index) {
  QModelIndexList l;
  if (!Index.isValid()) return l;
  const int n = GetColumnCount();
  for (int c = 0; c < n; ++c) l << Index.siblingAtColumn(c);
  return l;
}

QModelIndex CModelViewWindow::GetIndexAt(const QPoint& Pos) {
  return View ? MapToSource(View->indexAt(Pos)) : QModelIndex();
}

// A negative Col keeps the column of the current cell. The result is a proxy index, so callers map
// it before passing it to item handlers.
QModelIndex CModelViewWindow::GetCurrentIndex(int Col) {
  if (!View) return QModelIndex();
  const QModelIndex i = View->currentIndex();
  return (Col < 0 || !i.isValid()) ? i : i.siblingAtColumn(Col);
}

QModelIndexList CModelViewWindow::GetAllItems(int Col, bool ToSource) {
  QModelIndexList l;
  if (!View || !Header) return l;
  QModelIndex i = View->indexAt(
      QPoint(Header->sectionViewportPosition(Col), -(View->verticalScrollBar()->value() * RowHeight)));
  // Rows above the viewport are not under a point; walk the view's order instead.
  if (!i.isValid() && View->model() && View->model()->rowCount() > 0) i = View->model()->index(0, Col);
  // indexBelow follows the displayed order, so children of expanded rows are included and those of
  // collapsed rows are not.
  for (; i.isValid(); i = View->indexBelow(i)) l << (ToSource ? MapToSource(i) : i);
  return l;
}

QModelIndexList CModelViewWindow::GetViewportItems(int Col) {
  QModelIndexList l;
  // With a RowHeight of 0 the step in GetItemBelowInView would land on the same row again and the
  // loop below would not end.
  if (!View || !Header || RowHeight == 0) return l;
  QModelIndex i = View->indexAt(QPoint(Header->sectionViewportPosition(Col), 0));
  for (; i.isValid() && IsInViewport(i); i = GetItemBelowInView(i)) l << MapToSource(i);
  return l;
}

QModelIndexList CModelViewWindow::GetRefreshItems(int Col) {
  if (RefreshScope == RS_SHOWN_ROWS || RefreshScope == RS_SHOWN_ROWS_ALWAYS) return GetAllItems(Col, true);
  if (RefreshScope == RS_VIEWPORT_ROWS) return GetViewportItems(Col);
  return {};
}

// Lists each child directly before its own descendants. All descends everywhere, Expanded only
// into open items, and with both false just the direct children are returned. An invalid index has
// no model and gives an empty list, so top-level rows cannot be listed this way.
QModelIndexList CModelViewWindow::GetChildItems(const QModelIndex& Index, bool Expanded, bool All) {
  QModelIndexList l;
  const QAbstractItemModel* pModel = Index.model();
  if (!pModel) return l;
  const int n = pModel->rowCount(Index);
  for (int r = 0; r < n; ++r) {
    const QModelIndex c = pModel->index(r, Index.column(), Index);
    l << c;
    if (All || (Expanded && IsItemExpanded(c))) l << GetChildItems(c, Expanded, All);
  }
  return l;
}

// ---------------------------------------------------------------------------------------
// Lookup

namespace {

// Cuts the text at the first bracket: "main (void)" becomes "main". Text without a bracket is
// returned as it is, untrimmed.
QString NamePart(const QString& sText) {
  const int Pos = sText.indexOf('(');
  return Pos < 0 ? sText : sText.left(Pos).trimmed();
}

}  // namespace

// Searches displayed rows only, so an item under a collapsed parent is not found. The result is a
// source index, unlike that of FindItemByName and FindItemByPartialName, which return proxy
// indexes.
QModelIndex CModelViewWindow::GetModelIndex(const QString& sName, Qt::CaseSensitivity Case) {
  if (!View || !Header) return QModelIndex();
  for (const QModelIndex& i : GetAllItems(0, false)) {
    if (QString::compare(sName, i.data(Qt::DisplayRole).toString(), Case) == 0 ||
        QString::compare(sName, i.data(ITEM_ROLE_FULL_NAME).toString(), Case) == 0) {
      return MapToSource(i);
    }
  }
  return QModelIndex();
}

QModelIndex CModelViewWindow::FindItemByName(int Col, const QString& sText) {
  for (const QModelIndex& i : GetAllItems(Col, false)) {
    // The row's text is cut at the bracket but sText is not, so a search text that contains a
    // bracket cannot match.
    if (NamePart(i.data(Qt::DisplayRole).toString()) == sText) return i;
  }
  return QModelIndex();
}

// Collects the rows containing the text, then prefers an exact match, then one that differs only
// in case, then the first row. For "init" among "SysInit()", "INIT(x)" and "init" the last wins;
// without it "INIT(x)" does, and "SysInit()" only if it is alone.
QModelIndex CModelViewWindow::FindItemByPartialName(int Col, const QString& sText) {
  QModelIndexList Kept;
  for (const QModelIndex& i : GetAllItems(Col, false)) {
    if (NamePart(i.data(Qt::DisplayRole).toString()).contains(sText, Qt::CaseInsensitive)) Kept << i;
  }
  for (const QModelIndex& i : Kept) {
    if (NamePart(i.data(Qt::DisplayRole).toString()) == sText) return i;
  }
  for (const QModelIndex& i : Kept) {
    if (NamePart(i.data(Qt::DisplayRole).toString()).compare(sText, Qt::CaseInsensitive) == 0) return i;
  }
  return Kept.isEmpty() ? QModelIndex() : Kept.first();
}

#include "moc_ModelViewWindow.cpp"
