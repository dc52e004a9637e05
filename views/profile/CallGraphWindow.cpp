/*
 * Shows the call graph tree and rebuilds it when the core plug-in or the grouping changes. Init
 * has the builder scan the program through the callbacks defined here and then lets the model make
 * its items; ScheduleInit defers that to the event loop. The view sits on a sorted and filtered
 * model, so its indexes pass through MapToSource before an item is read from them. Places in the
 * tree are passed around as lists of graph rows, which stay usable after the items are destroyed;
 * ExpandPath turns such a list back into expanded view items.
 */
#include "views/profile/CallGraphWindow.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/CommandText.h"
#include "commands/ShowActionIds.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Menus.h"
#include "gui/SortFilter.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "platform/coreplugins/CorePluginApi.h"
#include "target/CoreProgram.h"

namespace {

constexpr int kPluginTypeCore = 0;
// Bounds the recursion of BackupExpandedPaths; expanded items deeper than this are not saved.
constexpr int kMaxBackupLevel = 32;

struct CG_FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sToolTip;
  bool Checkable;
};
// SetupWindow pairs these entries by position with its list of action members, so a new action has
// to go into both at the same place.
const CG_FORM_ACTION aCallGraphActions[] = {
    {"actionCallGraphShowCallSite", "Show &Call Site", "", false},
    {"actionCallGraphShowImpl", "Show &Implementation", "Show Implementation", false},
    {"actionCallGraphGroupCallees", "&Group Callees", "Group Callees", true},
    {"actionCallGraphShowMaxPath", "&Show path with max stack usage", "Show path with max stack usage", false},
    {"actionCallGraphGroupByRootFuncs", "Group By &Root Functions", "Show only root function on top level", true},
};

// The builder's questions, answered from the target core's instruction information.
int CbGetDirectTarget(U64 Addr, U64* pTarget) {
  // The target is written only when the result is 0.
  INST_INFO Info{};
  if (CORE_GetInstInfoEx(Addr, &Info) != 0) return -1;
  // A call with a known target counts also when it is conditional (a call in an IT
  // block): its target is no less known.
  if ((Info.Flags & INST_FLAG_TARGET_KNOWN) && (Info.Flags & (INST_FLAG_TRANSFER | INST_FLAG_CALL))) {
    *pTarget = Info.Target;
    return 0;
  }
  return -1;
}

// Also true for calls through a register or pointer. CbGetDirectTarget finds no target for those,
// which is how the builder comes to record an unknown callee.
bool CbIsCall(U64 Addr) {
  INST_INFO Info{};
  return CORE_GetInstInfoEx(Addr, &Info) == 0 && (Info.Flags & INST_FLAG_CALL) != 0;
}

void CbLogMessage(const char* sText, U32) { LogWarning(QString::fromUtf8(sText)); }

// Reads the stored preference, while the member GroupByRootFuncs remembers the value this window
// last acted on.
bool GroupByRootsPref() { return SYSVAR_GetValue(&SysVarTable[PREF_CG_GROUP_BY_ROOT_FUNCS]) != 0; }

// The icons are static, so the returned reference stays valid after the call.
const QIcon& LocationIcon(const CSrcLoc& Loc) {
  static const QIcon s_Valid = GUI_GetIcon(QStringLiteral("document-attribute-c.png"));
  static const QIcon s_Invalid = GUI_GetIcon(QStringLiteral("document-block.png"));
  return Loc.IsValid() ? s_Valid : s_Invalid;
}

}  // namespace

CALLGRAPH_CALLBACKS CCallGraphWindow::GetBuilderCallbacks() {
  CALLGRAPH_CALLBACKS cb;
  cb.pfGetDirectTarget = CbGetDirectTarget;
  cb.pfIsInstAddress = CORE_IsInstAddress;
  cb.pfIsCall = CbIsCall;
  // Stack use is not asked from the core here; the builder's own analysis answers it.
  cb.pfGetStackUsage = CALLGRAPH_CbGetStackUsage;
  return cb;
}

CCallGraphWindow::CCallGraphWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CModelViewWindow(pParent, QStringLiteral("Call Graph"), Flags) {
  // SetupWindow works on the view and the model's columns, so both have to be in place before it
  // runs.
  Model = new CCallGraphDataModel(this);
  auto* pView = new CTreeView(this, true);
  SetView(pView, true);
  SetDataModel(Model, nullptr);
  for (const auto& f : {std::pair<WINDOW_FLAGS, bool>{WF_CLEAR_WHEN_HIDDEN, false}, {WF_CLEAR_ON_DISCONNECT, false},
                        {WF_FILTER_BAR_SHOWN, true}}) {
    SetFlag(f.first, f.second);
  }
  SetupWindow();
  ConnectSignals();
  Model->Clear();
  Clear();
}

// Hiding here happens while the members of this class still exist, so handlers that run on hiding
// can use them.
CCallGraphWindow::~CCallGraphWindow() { hide(); }

void CCallGraphWindow::SetupWindow() {
  setObjectName(QStringLiteral("CallGraphWindow"));
  SetWindowTitle(QStringLiteral("Call Graph Window"));
  resize(220, 294);
  setWindowIcon(GUI_GetIcon(QStringLiteral("node.png")));
  // Same order as aCallGraphActions, because the loop below uses one index for both.
  QAction** apActions[] = {&actionCallGraphShowCallSite, &actionCallGraphShowImpl, &actionCallGraphGroupCallees,
                           &actionCallGraphShowMaxPath, &actionCallGraphGroupByRootFuncs};
  for (size_t i = 0; i < std::size(aCallGraphActions); ++i) {
    const CG_FORM_ACTION& a = aCallGraphActions[i];
    auto* pAction = new QAction(QLatin1String(a.sText), this);
    pAction->setObjectName(QLatin1String(a.sName));
    if (*a.sToolTip) pAction->setToolTip(QLatin1String(a.sToolTip));
    pAction->setCheckable(a.Checkable);
    // Checkable actions start checked. Group Callees gets its real state below, and the root
    // function action gets its own in OnDocStateChanged.
    pAction->setChecked(a.Checkable);
    // Limits the shortcuts to the time when the focus is in this window or one of its children, so
    // that other windows can use the same keys.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    *apActions[i] = pAction;
  }
  actionCallGraphShowCallSite->setIcon(GUI_GetIcon(QStringLiteral("document-attribute-c.png")));
  actionCallGraphShowImpl->setIcon(GUI_GetIcon(QStringLiteral("document-attribute-c.png")));
  actionCallGraphGroupCallees->setChecked(CALLGRAPH_GetGroupCallees());
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  SetColumnFlags(CGCOL_STACK_LOCAL, 0x10);
  SetColumnFlags(CGCOL_STACK_TOTAL, 0x10);
  SetColumnFlags(CGCOL_DEPTH, 0x10);
  SetColumnFlags(CGCOL_CALL_SITE_PC, 0x08);
  ShowColumn(CGCOL_CALL_SITE_PC, false, false);
  for (QAction* pAction : {actionCallGraphShowCallSite, actionCallGraphShowImpl, actionCallGraphGroupCallees,
                           actionCallGraphShowMaxPath, actionCallGraphGroupByRootFuncs}) {
    addAction(pAction);
    View->addAction(pAction);
  }
  // Mouse events of a scroll area go to its viewport, so a filter on the view itself would not see
  // the presses.
  View->viewport()->installEventFilter(this);
}

// The handlers are tied to triggered, which Qt does not emit for setChecked. OnDocStateChanged can
// therefore refresh the check marks without starting a rebuild.
void CCallGraphWindow::ConnectSignals() {
  CModelViewWindow::ConnectSignals();
  connect(actionCallGraphShowCallSite, &QAction::triggered, this, &CCallGraphWindow::OnActionShowCallSiteTriggered);
  connect(actionCallGraphShowImpl, &QAction::triggered, this, &CCallGraphWindow::OnActionShowImplementationTriggered);
  connect(actionCallGraphGroupCallees, &QAction::triggered, this, &CCallGraphWindow::OnActionGroupCalleesTriggered);
  connect(actionCallGraphShowMaxPath, &QAction::triggered, this, &CCallGraphWindow::OnActionShowStackUsagePathTriggered);
  connect(actionCallGraphGroupByRootFuncs, &QAction::triggered, this, &CCallGraphWindow::OnActionViewModeTriggered);
}

// ---------------------------------------------------------------------------------------
// Contents

void CCallGraphWindow::Init() {
  // Cleared first, so a timer that is still pending finds nothing left to do.
  IsInitScheduled = false;
  if (!IsOpen()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Set before the build so that warnings of the builder reach the log.
  CALLGRAPH_SetMessageFunc(CbLogMessage);
  {
    // Building the graph and naming the items both read debug information, so one lock covers the
    // two. The signal is emitted after this block.
    ELFWRAP_LOCK();
    CALLGRAPH_Build(ELF_GetProgramFile(), GetBuilderCallbacks());
    Model->BuildTopLevel();
  }
  QApplication::restoreOverrideCursor();
  emit ContentChanged();
}

// Requests that arrive before the event loop runs again are merged into one build, and the first
// of them decides whether the expansion is kept. With this window as the timer's context, nothing
// runs once the window is gone.
void CCallGraphWindow::ScheduleInit(bool KeepExpansion) {
  if (IsInitScheduled) return;
  IsInitScheduled = true;
  QTimer::singleShot(0, this, [this, KeepExpansion] {
    if (!IsInitScheduled) return;  // built meanwhile
    // Init destroys the items, so the expanded paths have to be collected before it.
    if (KeepExpansion) BackupState(0);
    Init();
    if (KeepExpansion) RestoreState(0, 0);
  });
}

void CCallGraphWindow::Clear() {
  Model->Clear();
  CModelViewWindow::Clear();
}

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("no symbols"); }

bool CCallGraphWindow::IsEmpty() { return !Model || Model->GetNumTopLevelItems() == 0; }

// The tree comes from the program's code and not from the state of the target, so there is nothing
// to refresh.
void CCallGraphWindow::Update(U64, U8) {}

void CCallGraphWindow::SetPreference(int SysVarID, I64 Value) {
  // Rebuilds on a real change only, and any nonzero value counts as on: going from 1 to 2 does
  // nothing. The model reads the preference itself, so the new value must already be stored when
  // Init runs.
  if (SysVarID == PREF_CG_GROUP_BY_ROOT_FUNCS && (Value != 0) != GroupByRootFuncs) {
    GroupByRootFuncs = Value != 0;
    Init();
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CCallGraphWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The tree goes before the graph in which its items look up their rows.
  Clear();
  CALLGRAPH_Free();  // the main window builds the graph of the new program
  CModelViewWindow::OnProgramFileOpened(sFilePath);
}

void CCallGraphWindow::OnPluginLoaded(const QString&, int Type) {
  // The builder's questions about instructions are answered by the core, so another core can
  // change which calls are found.
  if (Type == kPluginTypeCore) ScheduleInit(false);
}

void CCallGraphWindow::OnPluginReconfigured(const QString&, int Type) {
  if (Type == kPluginTypeCore) ScheduleInit(true);
}

// ---------------------------------------------------------------------------------------
// Items and actions

CALLGRAPH_ITEM* CCallGraphWindow::GetCurrentItem() {
  // The result is null when there is no current item.
  return CCallGraphDataModel::ItemOf(MapToSource(GetCurrentIndex(0)));
}

void CCallGraphWindow::OnItemExpanded(const QModelIndex& Index) {
  CALLGRAPH_ITEM* pItem = CCallGraphDataModel::ItemOf(MapToSource(Index));
  if (pItem && !pItem->Children.empty()) {
    const CALLGRAPH_ITEM* pTop = pItem;
    while (pTop->pParent) pTop = pTop->pParent;
    // The new items copy figures from the graph, and another top-level function may have been
    // computed since. Computing this tree's top again makes the copies belong to it; it costs
    // nothing when that was the last one computed.
    CALLGRAPH_ComputeRoot(CCallGraphDataModel::RowOf(pTop));
    Model->BuildGrandchildren(pItem);
  }
  CModelViewWindow::OnItemExpanded(Index);
}

// Works on the current item and ignores the index it is given.
void CCallGraphWindow::OnItemActivated(const QModelIndex&) { OnActionShowImplementationTriggered(); }

// Takes note of the press without consuming it; the base class decides what happens to the event.
bool CCallGraphWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (View && pWatched == View->viewport() && pEvent->type() == QEvent::MouseButtonPress) {
    OnMouseButtonPressed(static_cast<QMouseEvent*>(pEvent));
  }
  return CModelViewWindow::eventFilter(pWatched, pEvent);
}

void CCallGraphWindow::OnMouseButtonPressed(QMouseEvent* pEvent) {
  LastPressPos = pEvent->globalPosition().toPoint();
  OnDocStateChanged();
}

// Brings the actions in line with the current item. The implementation action stays enabled
// without a source location because it can fall back to the disassembly, and its icon shows which
// of the two it would open.
void CCallGraphWindow::OnDocStateChanged() {
  const CALLGRAPH_ITEM* pItem = GetCurrentItem();
  actionCallGraphShowCallSite->setEnabled(pItem && !pItem->CallSites.isEmpty());
  actionCallGraphShowImpl->setEnabled(true);
  actionCallGraphShowCallSite->setVisible(true);
  actionCallGraphShowImpl->setVisible(true);
  actionCallGraphShowImpl->setIcon(LocationIcon(pItem ? pItem->Loc : CSrcLoc()));
  actionCallGraphShowCallSite->setIcon(
      LocationIcon(pItem && !pItem->CalledFrom.isEmpty() ? pItem->CalledFrom.first() : CSrcLoc()));
  actionCallGraphGroupByRootFuncs->setChecked(GroupByRootsPref());
  CModelViewWindow::OnDocStateChanged();
}

void CCallGraphWindow::OnActionShowImplementationTriggered() {
  const CALLGRAPH_ITEM* pItem = GetCurrentItem();
  if (!pItem) return;
  if (pItem->Loc.IsValid()) {
    ACTION_Perform(ShowCommandIds::ID_SHOW_SOURCE, pItem->Loc.ToDescriptor());
  } else {
    // Without a source location the function is shown by name in the disassembly.
    ACTION_Perform(ShowCommandIds::ID_SHOW_DISASSEMBLY, pItem->Name);
  }
}

void CCallGraphWindow::OnActionShowCallSiteTriggered() {
  const CALLGRAPH_ITEM* pItem = GetCurrentItem();
  if (!pItem) return;
  // A grouped item may stand for several calls; the first one is shown. Top-level items have no
  // call site, so nothing happens for them.
  if (!pItem->CalledFrom.isEmpty() && pItem->CalledFrom.first().IsValid()) {
    ACTION_Perform(ShowCommandIds::ID_SHOW_SOURCE, pItem->CalledFrom.first().ToDescriptor());
  } else if (!pItem->CallSites.isEmpty()) {
    ACTION_Perform(ShowCommandIds::ID_SHOW_DISASSEMBLY, TEXT_FormatHex(pItem->CallSites.first()));
  }
}

void CCallGraphWindow::OnActionShowStackUsagePathTriggered() {
  ExpandPath(Model->GetStackUsagePath(MapToSource(GetCurrentIndex(0))), true);
}

void CCallGraphWindow::OnActionGroupCalleesTriggered() {
  auto* pAction = qobject_cast<QAction*>(sender());
  // Without a sending action the setting is toggled. It has to change before BuildTopLevel, which
  // reads it while making children; the graph itself does not depend on it and is not rebuilt.
  CALLGRAPH_SetGroupCallees(pAction ? pAction->isChecked() : !CALLGRAPH_GetGroupCallees());
  BackupState(0);
  Model->BuildTopLevel();
  RestoreState(0, 0);
}

// Changes just the preference. The rebuild belongs to SetPreference, so a change made elsewhere
// takes the same way.
void CCallGraphWindow::OnActionViewModeTriggered() {
  ACTION_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, actionCallGraphGroupByRootFuncs->isChecked() ? 1 : 0, false, true);
}

void CCallGraphWindow::ShowFunction(const QString& sText) {
  // The search starts from the top-level items, so an empty tree is filled first.
  if (IsEmpty() && ELFWRAP_IsProgramOpen()) Init();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QList<I32> Path = Model->FindFunctionPath(sText);
  // An empty path, as for text that names no function in the graph, leaves the view as it is.
  ExpandPath(Path, true);
  QApplication::restoreOverrideCursor();
}

void CCallGraphWindow::ExpandPath(const QList<I32>& Path, bool Select) {
  if (Path.isEmpty() || !View) return;
  // Has to come first: the view can find just those rows whose items exist.
  Model->PreparePath(Path);
  QAbstractItemModel* pViewModel = View->model();
  QModelIndex Parent;
  QModelIndex Last;
  for (qsizetype i = 0; i < Path.size(); ++i) {
    QModelIndex Found;
    const int n = pViewModel->rowCount(Parent);
    for (int r = 0; r < n && !Found.isValid(); ++r) {
      const QModelIndex Child = pViewModel->index(r, 0, Parent);
      // Compares graph rows instead of positions because sorting and filtering change where an
      // item stands in the view.
      if (CCallGraphDataModel::RowOf(CCallGraphDataModel::ItemOf(MapToSource(Child))) == Path[i]) Found = Child;
    }
    // A row that is not shown is skipped and the search goes on below the same parent. With path
    // 3, 8, 9 and 8 hidden by a filter, 9 is looked for directly below 3.
    if (!Found.isValid()) continue;
    ExpandItem(Found);
    Parent = Last = Found;
  }
  // Restoring a saved expansion passes false here and so leaves the current item and the scroll
  // position alone.
  if (Select && Last.isValid()) {
    SetCurrentItem(Last);
    ScrollToItem(Last, QAbstractItemView::PositionAtCenter);
    OnDocStateChanged();
  }
}

void CCallGraphWindow::OnContextMenuRequested(QPoint TablePos) {
  if (!View) return;
  // Refreshes the enabled states and icons before the menu shows them.
  OnDocStateChanged();
  CPopupMenu Menu(this);
  Menu.addAction(actionCallGraphShowCallSite);
  Menu.addAction(actionCallGraphShowImpl);
  Menu.addSeparator();
  Menu.addAction(actionCallGraphShowMaxPath);
  Menu.addSeparator();
  Menu.addAction(actionCallGraphGroupByRootFuncs);
  Menu.addAction(actionCallGraphGroupCallees);
  // The filter bar entry is offered unless filter bars are switched off in the preferences.
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0 && actionToggleFilterBar) {
    Menu.addAction(actionToggleFilterBar);
  }
  if (!Menu.isEmpty()) Menu.addSeparator();
  AddExpandCollapseActions(&Menu);
  if (!Menu.isEmpty()) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
}

// ---------------------------------------------------------------------------------------
// Expansion state

void CCallGraphWindow::BackupExpandedPaths(const QModelIndex& Index, int Level) {
  // An invalid index stands for the top of the tree and starts the walk at level 0.
  if (Level > kMaxBackupLevel || !View) return;
  if (Index.isValid() && !View->isExpanded(Index)) return;
  QAbstractItemModel* pViewModel = View->model();
  const int n = pViewModel->rowCount(Index);
  for (int r = 0; r < n; ++r) {
    const QModelIndex Child = pViewModel->index(r, 0, Index);
    if (View->isExpanded(Child)) BackupExpandedPaths(Child, Level + 1);
  }
  // Runs after the recursion, so deeper paths are stored first: with 3 and 8 below it expanded,
  // the list gets 3, 8 and then 3. The call for the top of the tree yields an empty path, which is
  // not stored.
  QList<I32> Path;
  for (QModelIndex i = Index; i.isValid(); i = i.parent()) {
    Path.prepend(CCallGraphDataModel::RowOf(CCallGraphDataModel::ItemOf(MapToSource(i))));
  }
  if (!Path.isEmpty()) SavedPaths << Path;
}

void CCallGraphWindow::BackupState(int StateID) {
  // An empty tree leaves the paths saved earlier untouched, so they can still be restored after
  // the next build.
  if (IsEmpty()) return;
  SavedPaths.clear();
  BackupExpandedPaths(QModelIndex(), 0);
  CModelViewWindow::BackupState(StateID);
}

void CCallGraphWindow::RestoreState(int StateID, U32 DoNotRestoreFlags) {
  // Works on a copy, so the loop is not disturbed if expanding items leads to another backup.
  const QList<QList<I32>> Paths = SavedPaths;
  for (const QList<I32>& Path : Paths) ExpandPath(Path, false);
  // The expansion has been restored above by graph rows, so the base class is told to leave it out
  // and restore the rest.
  CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags | RF_EXPANDED_ITEMS);
}

#include "moc_CallGraphWindow.cpp"
