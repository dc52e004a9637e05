/*
 * Builds the window with the breakpoint table above and the vector-catch table below, and decides
 * which breakpoint commands are on offer. The Select functions fill three current records (code
 * breakpoint, data breakpoint, tracepoint) from a source line, an address or an expression, and
 * the action updates read nothing but these records and the lists. Device reports and halts end in
 * RefreshTables, which rebuilds the rows, reads the current records again and then updates the
 * actions. Actions have to exist before views, and views before the settings are loaded, an order
 * the constructor keeps.
 */
#include "views/breakpoints/BreakpointWindow.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <iterator>

#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ConsoleWindow.h"
#include "debuginfo/LineQueries.h"
#include "gui/FilterBar.h"
#include "gui/ItemDelegate.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointsDataModel.h"
#include "gui/TableHeader.h"
#include "views/breakpoints/VectorCatchDataModel.h"

using BreakCommandIds::ID_BREAK_SET_VECTOR_CATCH;

namespace {

// Both pane sizes packed into one number as SetSplitterPos reads it: 500050 % 10000 = 50 for the
// upper pane and 500050 / 10000 = 50 for the lower. QSplitter treats them as weights, so the panes
// share the height equally.
constexpr int DEFAULT_SPLITTER_POS = 500050;
// Unpacks to 100 for the upper pane and 0 for the lower, which collapses the vector-catch pane.
constexpr int HIDDEN_PANE_SPLITTER_POS = 100;

// One row per action. The position of a row is its ACTION_INDEXES value and also its action id
// less 340, so a row can only be added or moved together with both.
struct BP_FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sIcon;     // null: none
  const char* sToolTip;  // null: the text
  // The icon text is taken from the tooltip, which equals the text unless the row has a tooltip of
  // its own: "Set" gets the icon text "Set Vector Catch".
  bool IsIconText;       // the text is also the icon text
};

// Action ids 340 to 367, in id order.
const BP_FORM_ACTION s_aFormActions[] = {
    {"actionBPSet", "Set Breakpoint", "breakpoint-16.png", nullptr, true},
    {"actionBPClear", "Clear Breakpoint", "breakpoint-clear-16.png", nullptr, true},
    {"actionBPEnable", "Enable Breakpoint", "breakpoint-16.png", nullptr, true},
    {"actionBPDisable", "Disable Breakpoint", "breakpoint-clear.png", nullptr, false},
    {"actionBPEditDialog", "Edit Breakpoint...", "breakpoint-edit.png", nullptr, true},
    {"actionBPSetDialog", "Set Breakpoint...", "breakpoint-16-plus-saturate.png", nullptr, true},
    {"actionBPClearAllBP", "Clear All Breakpoints", "breakpoint_clearbroom.png", nullptr, true},
    {"actionBPSetWP", "Set Data Breakpoint", "watchpoint-16.png", nullptr, true},
    {"actionBPClearWP", "Clear Data Breakpoint", "breakpoint-clear-16.png", nullptr, true},
    {"actionBPEnableWP", "Enable Data Breakpoint", "watchpoint-16.png", nullptr, true},
    {"actionBPDisableWP", "Disable Data Breakpoint", "watchpoint-disabled-16.png", nullptr, false},
    {"actionBPEditDialogWP", "Edit Data Breakpoint...", "wp-edit.png", nullptr, true},
    {"actionBPSetDialogWP", "Set Data Breakpoint...", "watchpoint-add.png", nullptr, true},
    {"actionBPClearAllWP", "Clear All Data Breakpoints", "watchpoint_clearbroom.png", nullptr, false},
    {"actionBPSetStartTP", "Set Tracepoint (Start)", "tracepoint-16-start.png", nullptr, false},
    {"actionBPClearStartTP", "Clear Tracepoint", "breakpoint-clear-16.png", nullptr, false},
    {"actionBPEnableStartTP", "Enable Tracepoint", "tracepoint-16.png", nullptr, false},
    {"actionBPDisableStartTP", "Disable Tracepoint", "tracepoint-disabled-16.png", nullptr, false},
    {"actionBPSetStopTP", "Set Tracepoint (Stop)", "tracepoint-16-stop.png", nullptr, false},
    {"actionBPClearStopTP", "Clear Tracepoint", "breakpoint-clear-16.png", nullptr, false},
    {"actionBPEnableStopTP", "Enable Tracepoint", "tracepoint-16.png", nullptr, false},
    {"actionBPDisableStopTP", "Disable Tracepoint", "tracepoint-disabled-16.png", nullptr, false},
    {"actionBPSetDialogTP", "Set Tracepoint...", "tracepoint-16-plus.png", nullptr, true},
    {"actionBPClearAllTP", "Clear All Tracepoints", "tracepoint_clearbroom.png", nullptr, false},
    {"actionBPSetVC", "Set", "breakpoint-16.png", "Set Vector Catch", true},
    {"actionBPClearVC", "Clear", "breakpoint-clear-16.png", "Clear Vector Catch", true},
    {"actionBPClearAllVC", "Clear All", "broom.png", "Clear All Vector Catches", true},
    {"actionBPToggleViewVC", "Vector Catches", nullptr, "Toggle Vector Catch Pane", true},
};

// The menu texts of the breakpoint commands: short where the selection already names
// the kind (the window's own table), long where it does not (another window's menu).
struct BP_ACTION_TEXT {
  // Actions are looked up by this id, so the order of the rows has no effect on the texts. Ids 364
  // to 367, the vector-catch actions, have no row and keep the text they were created with.
  int Id;
  const char* sShort;
  const char* sLong;
};

// In the order in which the actions are added to the window.
const BP_ACTION_TEXT s_aActionTexts[] = {
    {340, "&Set", "Set &Breakpoint"},
    {341, "&Clear", "&Clear Breakpoint"},
    {342, "&Enable", "&Enable Breakpoint"},
    {343, "&Disable", "&Disable Breakpoint"},
    {344, "&Edit...", "&Edit Breakpoint..."},
    {345, "Set &Breakpoint...", "Set &Breakpoint..."},
    {346, "&Clear All", "&Clear All Breakpoints"},
    {347, "&Set", "&Set Data Breakpoint"},
    {348, "&Clear", "&Clear Data Breakpoint"},
    {349, "&Enable", "&Enable Data Breakpoint"},
    {350, "&Disable", "&Disable Data Breakpoint"},
    {351, "&Edit...", "&Edit Data Breakpoint..."},
    {352, "Set &Data Breakpoint...", "Set &Data Breakpoint..."},
    {353, "&Clear All", "&Clear All Data Breakpoints"},
    {354, "&Set", "Set Tracepoint (Start)"},
    {358, "&Set", "Set Tracepoint (Stop)"},
    {355, "&Clear", "&Clear Tracepoint"},
    {359, "&Clear", "&Clear Tracepoint"},
    {356, "&Enable", "&Enable Tracepoint"},
    {360, "&Enable", "&Enable Tracepoint"},
    {357, "&Disable", "&Disable Tracepoint"},
    {361, "&Disable", "&Disable Tracepoint"},
    {362, "Set &Tracepoint...", "Set &Tracepoint..."},
    {363, "&Clear All", "&Clear All Tracepoint"},
};

// Indexes into FormActions and s_aFormActions, in the same order as that table. A_EDIT is 4, which
// is the row "actionBPEditDialog" with id 344. A_COUNT must equal the number of rows, because
// CreateActions loops up to it.
enum ACTION_INDEXES : int {
  A_SET = 0, A_CLEAR, A_ENABLE, A_DISABLE, A_EDIT, A_SET_DIALOG, A_CLEAR_ALL,
  A_SET_WP, A_CLEAR_WP, A_ENABLE_WP, A_DISABLE_WP, A_EDIT_WP, A_SET_DIALOG_WP, A_CLEAR_ALL_WP,
  A_SET_START_TP, A_CLEAR_START_TP, A_ENABLE_START_TP, A_DISABLE_START_TP,
  A_SET_STOP_TP, A_CLEAR_STOP_TP, A_ENABLE_STOP_TP, A_DISABLE_STOP_TP, A_SET_DIALOG_TP, A_CLEAR_ALL_TP,
  A_SET_VC, A_CLEAR_VC, A_CLEAR_ALL_VC, A_TOGGLE_VC, A_COUNT
};

// Set by the constructor and cleared by the destructor, so it is null while no window exists.
CBreakpointWindow* s_pInstance = nullptr;
// This hook and the next are shared by the whole program, not kept per window. They stay null
// until they are set, so each use tests them first.
BREAK_SCRIPT_RUNNER s_pfScriptRunner = nullptr;
BREAK_SYMBOL_EXPR_QUERY s_pfSymbolExprQuery = nullptr;

// The settings path under which LoadSettings and SaveSettings find their values; both must use the
// same one.
const QStringList& WindowSettingsGroup() {
  static const QStringList s_Group{QStringLiteral("AppData"), QStringLiteral("BreakpointWindow")};
  return s_Group;
}

}  // namespace

CBreakpointWindow* CBreakpointWindow::GetInstance() { return s_pInstance; }

void CBreakpointWindow::SetScriptRunner(BREAK_SCRIPT_RUNNER pfRunner) { s_pfScriptRunner = pfRunner; }

void CBreakpointWindow::SetSymbolExprQuery(BREAK_SYMBOL_EXPR_QUERY pfQuery) { s_pfSymbolExprQuery = pfQuery; }

// Gives an empty string as long as no query has been installed.
QString CBreakpointWindow::FindSymbolExpr(U64 SymID) { return s_pfSymbolExprQuery ? s_pfSymbolExprQuery(SymID) : QString(); }

CBreakpointWindow::CBreakpointWindow(QWidget* pParent)
    : CModelViewWindow(pParent, QStringLiteral("Break & Tracepoints")) {
  s_pInstance = this;
  SetWindowTitle(QStringLiteral("Break & Tracepoints"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/breakpoint_win.png")));
  // Comes before the views and the updates at the end, since those index FormActions.
  CreateActions();
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName(QStringLiteral("splitter"));
  Splitter->setHandleWidth(1);
  Splitter->setChildrenCollapsible(false);
  // QSplitter adopts widgets created with it as parent, in the order of creation. The table header
  // thus becomes pane 0 and the frame pane 1, the order that SetSplitterPos and every use of
  // sizes() expect.
  FilterHeaderBreakpoints = new CFilterHeaderView(Splitter);
  FilterHeaderBreakpoints->setObjectName(QStringLiteral("filterHeaderBreakpoints"));
  auto* pFrame = new QWidget(Splitter);
  pFrame->setObjectName(QStringLiteral("frameVectorCatch"));
  auto* pLayout = new QVBoxLayout(pFrame);
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  FilterHeaderVectorCatch = new CFilterHeaderView(pFrame);
  FilterHeaderVectorCatch->setObjectName(QStringLiteral("filterHeaderVectorCatch"));
  pLayout->addWidget(FilterHeaderVectorCatch);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setCentralWidget(Splitter);
  SetColumnFlags(0, 0x20);
  SetColumnFlags(2, 0x01);
  SetColumnFlags(1, 0x01);
  SetColumnFlags(3, 0x01);
  // Takes the vector-catch pane out of the rule set above, so that it alone can be reduced to
  // nothing. The frame must already be in the splitter for index 1 to exist.
  Splitter->setCollapsible(1, true);
  CreateViews();
  // The lists outlive a disconnection and a hidden window.
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);  // its Clear action empties the lists
  if (QAction* pClear = GetActionClear()) {
    pClear->setText(QStringLiteral("Clear &All"));
    addAction(pClear);
  }
  LoadSettings();
  // The actions were created disabled. These calls give them their first real state, from current
  // records that are still empty.
  UpdateBpActions();
  UpdateWpActions();
  UpdateTpActions();
  UpdateVcActions();
}

CBreakpointWindow::~CBreakpointWindow() {
  // Has to run here, while the splitter still exists: Qt deletes the child widgets only after this
  // body has finished.
  SaveSettings();
  // A window created later has put itself in this place, and destroying the older one must not
  // remove it.
  if (s_pInstance == this) {
    s_pInstance = nullptr;
  }
}

void CBreakpointWindow::CreateActions() {
  for (int i = 0; i < A_COUNT; ++i) {
    const BP_FORM_ACTION& f = s_aFormActions[i];
    auto* pAction = new QAction(QString::fromLatin1(f.sText), this);
    if (f.sIcon) {
      pAction->setIcon(GUI_GetIcon(QString::fromLatin1(f.sIcon)));
    }
    pAction->setObjectName(QString::fromLatin1(f.sName));
    const QString sTip = f.sToolTip ? QString::fromLatin1(f.sToolTip) : pAction->text();
    pAction->setToolTip(sTip);
    pAction->setStatusTip(sTip);
    if (f.IsIconText) {
      pAction->setIconText(sTip);
    }
    // Nothing can be triggered until the first update has decided what applies.
    pAction->setEnabled(false);
    FormActions << pAction;
  }
  // The data breakpoint keys act where a data breakpoint is chosen: in this window and in
  // the data windows that add these actions.
  for (const int i : {A_CLEAR_ALL, A_SET_WP, A_CLEAR_WP, A_ENABLE_WP, A_DISABLE_WP, A_EDIT_WP, A_CLEAR_ALL_WP,
                      A_CLEAR_ALL_VC}) {
    FormActions[i]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  ACTION_LinkActions(FormActions);
  for (QAction* pAction : FormActions) {
    addAction(pAction);
  }
  FormActions[A_TOGGLE_VC]->setCheckable(true);
  // The vector-catch actions are connected to slots right here, as they work on the current row of
  // the lower table.
  connect(FormActions[A_TOGGLE_VC], &QAction::triggered, this, &CBreakpointWindow::OnActionToggleViewTriggeredVC);
  connect(FormActions[A_SET_VC], &QAction::triggered, this, &CBreakpointWindow::OnActionSetTriggeredVC);
  connect(FormActions[A_CLEAR_VC], &QAction::triggered, this, &CBreakpointWindow::OnActionClearTriggeredVC);
  connect(FormActions[A_CLEAR_ALL_VC], &QAction::triggered, this, &CBreakpointWindow::OnActionClearAllTriggeredVC);
  ConnectActions();
}

// Creates both tables with their models and joins them to the filter headers that the constructor
// has made. The steps depend on each other: a header has no columns to size and a view no lasting
// selection model until the model is set.
void CBreakpointWindow::CreateViews() {
  auto* pView = new CTreeView(this, false);
  pView->header()->setObjectName(objectName());
  SetView(pView, false);
  FilterHeaderBreakpoints->SetView(pView);
  SetFilterBar(FilterHeaderBreakpoints);
  BreakpointsModel = new CBreakpointsDataModel(this);
  SetDataModel(BreakpointsModel, nullptr);
  VectorCatchView = new CTreeView(this, false);
  // A name of its own, so that its columns are kept apart from the breakpoint table's.
  static_cast<CTableHeader*>(VectorCatchView->header())->SetName(QStringLiteral("Vector Catches"));
  VectorCatchView->setAutoScroll(true);
  VectorCatchView->setRootIsDecorated(false);
  FilterHeaderVectorCatch->SetView(VectorCatchView);
  VectorCatchModel = new CVectorCatchDataModel(this);
  VectorCatchModel->SetView(VectorCatchView);
  VectorCatchView->setModel(VectorCatchModel);
  VectorCatchView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter see this table being resized, which is when the minimum heights of the panes
  // are measured again.
  VectorCatchView->viewport()->installEventFilter(this);
  VectorCatchView->header()->resizeSection(0, 50);
  VectorCatchView->header()->resizeSection(1, 300);
  VectorCatchView->header()->resizeSection(2, 500);
  // Makes the row at the top current, so that the Set and Clear actions have a row to work on from
  // the start.
  VectorCatchView->setCurrentIndex(VectorCatchView->indexAt(QPoint(0, 0)));
  // Must follow setModel, because a view gets a new selection model with each model and a
  // connection to the earlier one would go silent.
  connect(VectorCatchView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this]() { UpdateVcActions(); });
  setTabOrder(pView, VectorCatchView);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pView, &QWidget::customContextMenuRequested, this, &CBreakpointWindow::OnContextMenuRequested);
  connect(VectorCatchView, &QWidget::customContextMenuRequested, this,
          &CBreakpointWindow::OnContextMenuVectorCatchRequested);
  // Drops on the table go to the window's drop handlers.
  pView->setDragDropMode(QAbstractItemView::DragDrop);
  setAcceptDrops(true);
}

bool CBreakpointWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // A resize is only observed and still reaches the base class. Both views are tested because
  // events can arrive while CreateViews is still at work.
  if (pEvent->type() == QEvent::Resize && View && VectorCatchView &&
      (pWatched == View->viewport() || pWatched == VectorCatchView->viewport())) {
    KeepPaneMinimums();
  }
  if (View && (pWatched == View || pWatched == View->viewport())) {
    // Drag events of the breakpoint table end here. Returning true keeps the view's own drag and
    // drop code from handling them a second time.
    switch (pEvent->type()) {
      case QEvent::DragEnter: OnDragEnter(static_cast<QDragEnterEvent*>(pEvent)); return true;
      case QEvent::DragMove: {
        auto* pMove = static_cast<QDragMoveEvent*>(pEvent);
        // Only drags that carry text are accepted; for others the event is consumed without being
        // accepted.
        if (pMove->mimeData() != nullptr && pMove->mimeData()->hasText()) {
          pMove->acceptProposedAction();
        }
        return true;
      }
      case QEvent::Drop:
        OnDragDrop(static_cast<QDropEvent*>(pEvent));
        return true;
      default: break;
    }
  }
  return CModelViewWindow::eventFilter(pWatched, pEvent);
}

// Each pane needs its header, its filter bar, frames and a horizontal scroll bar besides
// its rows, measured where its rows have some room; the breakpoint pane one row more. The
// splitter gives no pane less while the window has room for both.
void CBreakpointWindow::KeepPaneMinimums() {
  // Height of a pane without its rows: a pane 200 high whose table viewport is 150 gives 50. Where
  // the rows have no height or the pane is not visible the result is -1, and the minimum found
  // earlier stays in force.
  const auto Besides = [](const QWidget* pPane, const QAbstractScrollArea* pTable) {
    const int RowsHeight = pTable->viewport()->height();
    return RowsHeight > 0 && pPane->isVisible() ? pPane->height() - RowsHeight : -1;
  };
  const int Top = Besides(FilterHeaderBreakpoints, View);
  // With 50 for the parts besides the rows and a row height of 20, the upper pane never gets less
  // than 70.
  if (Top >= 0) FilterHeaderBreakpoints->setMinimumHeight(Top + RowHeight);
  QWidget* pFrame = FilterHeaderVectorCatch->parentWidget();
  const int Bottom = Besides(pFrame, VectorCatchView);
  if (Bottom >= 0) pFrame->setMinimumHeight(Bottom);
}

bool CBreakpointWindow::IsFlat() { return BreakpointsModel == nullptr || BreakpointsModel->IsFlat(); }

// ---------------------------------------------------------------------------------------
// Current records

void CBreakpointWindow::SelectSrcLoc(const CSrcLoc& Loc) {
  CurWp = WP_RECORD();
  const U64 a = ELFWRAP_GetSrcLocAddr(Loc);
  CurTp = BREAK_GetTracepointByAddr(a);
  // A line without code gives ~0, which must not count as a match with a record that has no
  // address either.
  if (CurTp.Tp.Addr != a || a == ~0ull) {
    CurTp = TP_RECORD();
    CurTp.Tp.Op = TP_OP_START_TRACE;
    CurTp.Tp.Addr = a;
    CurTp.SrcLoc = CSrcLoc{Loc.File, Loc.Line, 0, 0};
  }
  CurBp = BREAK_GetBreakpointBySrcLoc(Loc);
  if (!CurBp.IsValid()) {
    CurBp = BP_RECORD(Loc);
  }
}

// Makes an address current for all three kinds at once, since it may hold code or data. Each kind
// without a record there gets one that stands for the address with nothing set.
void CBreakpointWindow::SelectInstAddr(U64 Addr) {
  const QList<WP_RECORD> Wps = BREAK_FindWatchpointsByAddr(Addr);
  // value(0) gives an empty record for an empty list, where indexing would fail.
  CurWp = Wps.value(0);
  if (Wps.isEmpty() || !CurWp.IsValid()) {
    CurWp = WP_RECORD();
    CurWp.Wp.Addr = Addr;  // all 64 bits: the parsers keep them too
    CurWp.Wp.State = BP_STATE_OFF;
    // Marks the made-up record as usable; the data breakpoint actions are shown only for a valid
    // one.
    CurWp.IsValidRecord = true;
  }
  CurTp = BREAK_GetTracepointByAddr(Addr);
  if (CurTp.Tp.Addr != Addr) {
    CurTp = TP_RECORD();
    CurTp.Tp.Op = TP_OP_START_TRACE;
    CurTp.Tp.Addr = Addr;
  }
  CurBp = BREAK_GetBreakpointByAddr(Addr);
  if (!CurBp.IsValid()) {
    CurBp = BP_RECORD(Addr, BP_STATE_OFF, BP_TYPE_ANY);
  }
}

// An expression names data, so the code breakpoint and tracepoint are emptied and their actions
// disappear. Without an existing data breakpoint one is built as off, for write access of any
// size, with match value 0 and all bits set in the value mask.
void CBreakpointWindow::SelectSymbol(const QString& sExpr) {
  CurBp = BP_RECORD();
  CurTp = TP_RECORD();
  const QList<WP_RECORD> Wps = BREAK_FindWatchpoints({sExpr});
  CurWp = Wps.value(0);
  if (Wps.isEmpty() || !CurWp.IsValid()) {
    CurWp = BREAK_BuildWatchpoint(sExpr, BP_STATE_OFF, AT_WRITE_ONLY, AW_ANY, 0, ~0ull);
  }
}

// The common path after a change. View state is saved before the rows are rebuilt and restored
// after it. Colour runs need the new rows, and the action states come last because they depend on
// the current records that were just read again.
void CBreakpointWindow::RefreshTables() {
  if (!BreakpointsModel) {
    return;
  }
  BackupState(0);
  BreakpointsModel->Update();
  RegisterColorRuns();
  VectorCatchModel->Refresh();
  RefreshCurrentRecords();
  emit ContentChanged();
  RestoreState(0, 0);
  UpdateActionStates();
}

void CBreakpointWindow::EditBreakpoint(const BP_RECORD& Bp) {
  BREAK_EditBreakpoint(Bp);
  RefreshTables();
}

// The Extras cells draw their keywords and values in the colours of their runs.
void CBreakpointWindow::RegisterColorRuns() {
  auto* pDelegate = View ? qobject_cast<CItemDelegate*>(View->itemDelegate()) : nullptr;
  if (!pDelegate) {
    return;
  }
  // The runs belong to the indexes of the former rows, so they are dropped before the new ones are
  // added.
  pDelegate->ClearItemColorRuns();
  // A std::function rather than plain auto, because it calls itself for the children of a row.
  // Column 3 is the Extras column.
  const std::function<void(const BREAK_ITEM&)> Register = [&](const BREAK_ITEM& Item) {
    pDelegate->AddItemColorRuns(BreakpointsModel->IndexOf(&Item, 3), Item.ColorRuns);
    for (const auto& pChild : Item.Children) {
      Register(*pChild);
    }
  };
  for (const auto& pRow : BreakpointsModel->GetRows()) {
    Register(*pRow);
  }
}

// Reads the current records again from the lists. One that is gone keeps its place but turns to
// off, so that the actions offer to set it again instead of clearing it.
void CBreakpointWindow::RefreshCurrentRecords() {
  if (CurBp.IsValid()) {
    // Looked up by the source location if there is one and by address otherwise, the same
    // preference as when breakpoints are restored.
    const BP_RECORD b = CurBp.SrcLoc.IsValid() ? BREAK_GetBreakpointBySrcLoc(CurBp.SrcLoc)
                                               : BREAK_GetBreakpointByAddr(CurBp.Addr);
    if (b.IsValid()) {
      CurBp = b;
    } else {
      CurBp.State = BP_STATE_OFF;
    }
  }
  if (CurWp.IsValid()) {
    const QList<WP_RECORD> w = BREAK_FindWatchpointsByAddr(CurWp.Wp.Addr);
    if (!w.isEmpty() && w[0].IsValid()) {
      CurWp = w[0];
    } else {
      CurWp.Wp.State = BP_STATE_OFF;
    }
  }
  if (CurTp.IsValid()) {
    const TP_RECORD t = BREAK_GetTracepointByAddr(CurTp.Tp.Addr);
    // The address is compared as well, so that a lookup without a result is not taken for the
    // tracepoint.
    if (t.Tp.Addr == CurTp.Tp.Addr && t.IsValid()) {
      CurTp = t;
    } else {
      CurTp.Tp.Set = BP_STATE_OFF;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Action states

// Shown, the entry is also allowed as a command: its slot asks the command flag, so that
// F9 and the context menus set the breakpoint the selection names.
void CBreakpointWindow::SetActionShown(QAction* pAction, bool IsShown) {
  pAction->setVisible(IsShown);
  // A negative id means the action is not linked to a command; then just the action itself is
  // changed.
  const int Id = ACTION_GetIdOfQAction(pAction);
  if (QAction* pCommand = Id >= 0 ? ACTION_GetQAction(Id) : nullptr) {
    pCommand->setEnabled(IsShown);
  }
  if (Id >= 0) {
    ACTION_SetEnabled(Id, IsShown);
  }
  pAction->setEnabled(IsShown);
}

void CBreakpointWindow::UpdateActionTexts() {
  for (size_t i = 0; i < std::size(s_aActionTexts); ++i) {
    // Ids for which no action is registered are passed over.
    if (QAction* pAction = ACTION_GetQAction(s_aActionTexts[i].Id)) {
      pAction->setText(QString::fromLatin1(IsShortActionTexts ? s_aActionTexts[i].sShort : s_aActionTexts[i].sLong));
    }
  }
}

void CBreakpointWindow::UpdateActionStates() {
  UpdateBpActions();
  UpdateWpActions();
  UpdateTpActions();
  UpdateVcActions();
}

void CBreakpointWindow::UpdateBpActions() {
  const bool Valid = CurBp.IsValid();
  const I32 s = CurBp.State;
  // A derived breakpoint can be neither set nor cleared by itself, but it can be enabled, disabled
  // and edited.
  SetActionShown(FormActions[A_SET], Valid && !CurBp.IsDerived && s == BP_STATE_OFF);
  SetActionShown(FormActions[A_CLEAR], Valid && !CurBp.IsDerived && s != BP_STATE_OFF);
  // The mixed state satisfies this line and the next, so both Enable and Disable are offered.
  SetActionShown(FormActions[A_ENABLE], Valid && (s == BP_STATE_DISABLED || s == BP_STATE_MIXED));
  SetActionShown(FormActions[A_DISABLE], Valid && (s == BP_STATE_ON || s == BP_STATE_MIXED));
  SetActionShown(FormActions[A_EDIT], Valid && s != BP_STATE_OFF);
  SetActionShown(FormActions[A_SET_DIALOG], true);
  SetActionShown(FormActions[A_CLEAR_ALL], true);
  // Must follow SetActionShown, which enables the action. The entry stays visible and is only
  // greyed when no breakpoint is left that is not derived.
  FormActions[A_CLEAR_ALL]->setEnabled(!BREAK_GetBreakpoints(true).isEmpty());
}

void CBreakpointWindow::UpdateWpActions() {
  const bool Valid = CurWp.IsValid();
  const I32 s = CurWp.Wp.State;
  SetActionShown(FormActions[A_SET_WP], Valid && s == BP_STATE_OFF);
  SetActionShown(FormActions[A_CLEAR_WP], Valid && s != BP_STATE_OFF);
  SetActionShown(FormActions[A_ENABLE_WP], Valid && s == BP_STATE_DISABLED);
  SetActionShown(FormActions[A_DISABLE_WP], Valid && s == BP_STATE_ON);
  SetActionShown(FormActions[A_EDIT_WP], Valid && s != BP_STATE_OFF);
  SetActionShown(FormActions[A_SET_DIALOG_WP], true);
  SetActionShown(FormActions[A_CLEAR_ALL_WP], true);
  FormActions[A_CLEAR_ALL_WP]->setEnabled(!BREAK_GetWatchpoints().isEmpty());
}

void CBreakpointWindow::UpdateTpActions() {
  const bool Valid = CurTp.IsValid();
  const U8 t = CurTp.Tp.Set;
  // With nothing set, both the Start and the Stop variant of Set are offered. For an existing
  // tracepoint its operation decides which of the two Clear and Enable actions appears.
  const bool IsStart = CurTp.Tp.Op == TP_OP_START_TRACE;
  SetActionShown(FormActions[A_SET_START_TP], Valid && t == 0);
  SetActionShown(FormActions[A_SET_STOP_TP], Valid && t == 0);
  SetActionShown(FormActions[A_CLEAR_START_TP], Valid && t != 0 && IsStart);
  SetActionShown(FormActions[A_CLEAR_STOP_TP], Valid && t != 0 && !IsStart);
  SetActionShown(FormActions[A_ENABLE_START_TP], Valid && t == BP_STATE_DISABLED && IsStart);
  SetActionShown(FormActions[A_ENABLE_STOP_TP], Valid && t == BP_STATE_DISABLED && !IsStart);
  SetActionShown(FormActions[A_DISABLE_START_TP], Valid && t != BP_STATE_DISABLED && IsStart);
  SetActionShown(FormActions[A_DISABLE_STOP_TP], Valid && t != BP_STATE_DISABLED && !IsStart);
  SetActionShown(FormActions[A_SET_DIALOG_TP], true);
  SetActionShown(FormActions[A_CLEAR_ALL_TP], true);
  FormActions[A_CLEAR_ALL_TP]->setEnabled(!BREAK_GetTracepoints().isEmpty());
}

void CBreakpointWindow::UpdateVcActions() {
  const QModelIndex Cur = VectorCatchView ? VectorCatchView->currentIndex() : QModelIndex();
  // Each row stands for the mask bit of its own number: with mask 8, row 3 is caught, as 8 >> 3 is
  // 1. The remainder keeps the shift below the 32 bits of the mask.
  const bool IsCaught = Cur.isValid() && ((BREAK_ReadVectorCatchMask() >> (Cur.row() % 32)) & 1);
  SetActionShown(FormActions[A_SET_VC], Cur.isValid() && !IsCaught);
  SetActionShown(FormActions[A_CLEAR_VC], Cur.isValid() && IsCaught);
  SetActionShown(FormActions[A_CLEAR_ALL_VC], true);
  SetActionShown(FormActions[A_TOGGLE_VC], true);
  const QList<int> Sizes = Splitter ? Splitter->sizes() : QList<int>();
  // The pane counts as shown from size 3 up. OnActionToggleViewTriggeredVC tests for less than 3,
  // and the two limits must agree or the check mark and the toggle would contradict each other.
  FormActions[A_TOGGLE_VC]->setChecked(Sizes.value(1) > 2);
}

// ---------------------------------------------------------------------------------------
// Vector catch

void CBreakpointWindow::ChangeVectorCatchBit(bool DoSet) {
  const QModelIndex Cur = VectorCatchView->currentIndex();
  if (!Cur.isValid()) {
    return;
  }
  const U32 Bit = 1u << (Cur.row() % 32);
  const U32 Mask = BREAK_ReadVectorCatchMask();
  ACTION_Perform(ID_BREAK_SET_VECTOR_CATCH, QString::number(DoSet ? (Mask | Bit) : (Mask & ~Bit)));
}

void CBreakpointWindow::OnActionSetTriggeredVC() { ChangeVectorCatchBit(true); }

void CBreakpointWindow::OnActionClearTriggeredVC() { ChangeVectorCatchBit(false); }

// Writes the mask back unchanged, which brings the present setting to the target once more.
void CBreakpointWindow::RewriteVectorCatch() {
  if (VectorCatchModel) {
    VectorCatchModel->WriteVectorCatch(BREAK_ReadVectorCatchMask());
  }
}

void CBreakpointWindow::OnActionToggleViewTriggeredVC() {
  const QList<int> Sizes = Splitter->sizes();
  ShowVectorCatchPane(Sizes.value(1) < 3);
}

void CBreakpointWindow::ShowVectorCatchPane(bool Show) {
  SetSplitterPos(Show ? DEFAULT_SPLITTER_POS : HIDDEN_PANE_SPLITTER_POS);
  // A pane opened without a current row would offer neither Set nor Clear, so the top row is
  // chosen.
  if (Show && !VectorCatchView->currentIndex().isValid()) {
    VectorCatchView->setCurrentIndex(VectorCatchView->indexAt(QPoint(0, 0)));
  }
  // Splitter sizes were changed by code, so the check mark has to be brought in line here.
  UpdateVcActions();
}

// The last four decimal digits are the upper size and the rest is the lower: 2000300 gives 300 and
// 200.
void CBreakpointWindow::SetSplitterPos(int Pos) { Splitter->setSizes({Pos % 10000, Pos / 10000}); }

int CBreakpointWindow::GetSplitterPos() const {
  const QList<int> Sizes = Splitter->sizes();
  // The reverse of SetSplitterPos: 300 and 200 give 300 + 2000000 = 2000300. This can be undone as
  // long as the upper pane is below 10000.
  return Sizes.value(0) + 10000 * Sizes.value(1);
}

void CBreakpointWindow::LoadSettings() {
  LastDialogInput = GetSettingValue(WindowSettingsGroup(), QStringLiteral("LastDialogInput"), QStringLiteral("0")).toString();
  bool IsOk = false;
  int Pos = GetSettingValue(WindowSettingsGroup(), QStringLiteral("SplitterPos")).toInt(&IsOk);
  // A missing or unreadable value falls back to the default, and so does 0, which would give both
  // panes no height.
  if (!IsOk || Pos <= 0) {
    Pos = DEFAULT_SPLITTER_POS;
  }
  SetSplitterPos(Pos);
}

void CBreakpointWindow::SaveSettings() {
  SetSettingValue(WindowSettingsGroup(), QStringLiteral("LastDialogInput"), LastDialogInput);
  SetSettingValue(WindowSettingsGroup(), QStringLiteral("SplitterPos"), GetSplitterPos());
}

// ---------------------------------------------------------------------------------------
// Halts and device reports

void CBreakpointWindow::ExecExtraActions(U64 PC) {
  const BP_RECORD b = BREAK_GetBreakpointByAddr(PC);
  if (!b.IsValid() || b.State != BP_STATE_ON) {
    return;
  }
  const BP_EXTRA_ACTIONS a = b.GetExtraActions();
  // Without an installed script runner the callback is skipped, and the two messages still appear.
  if (!a.ScriptCallback.isEmpty() && s_pfScriptRunner) {
    s_pfScriptRunner(a.ScriptCallback);
  }
  if (!a.ConsoleMsg.isEmpty()) {
    CConsoleWindow::PostColoredText(a.ConsoleMsg, GUI_GetColor(COLOR_LOGGING_SCRIPT), false);
  }
  if (!a.PopupMsg.isEmpty()) {
    MSGBOX_Ask(QStringLiteral("Breakpoint"), a.PopupMsg, 0, QString(), QDialogButtonBox::Ok);
  }
}

// Rebuilds all tables and current records, not just the breakpoint rows; the data breakpoint and
// tracepoint reports do the same.
void CBreakpointWindow::OnDeviceBPStateChanged() { RefreshTables(); }

void CBreakpointWindow::OnDeviceWPStateChanged() { RefreshTables(); }

// The refusals of the data breakpoints the job set are reported once, as the job ends;
// the rows keep their state and the tables are redrawn at every change after it.
void CBreakpointWindow::OnDeviceSetWPsDone(U32 Cnt, void* paWPs) {
  // The untyped pointer is an array of Cnt WP entries, which the caller must guarantee.
  BREAK_LogWatchpointErrors(static_cast<const WP*>(paWPs), Cnt);
}

void CBreakpointWindow::OnDeviceTPStateChanged() { RefreshTables(); }

// A halt counts a hit: the rows follow the device's hit counts.
void CBreakpointWindow::OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) {
  // The base class handles the halt before the tables are rebuilt.
  CModelViewWindow::OnDeviceHaltDone(NewPC, Reason);
  RefreshTables();
}

#include "moc_BreakpointWindow.cpp"
