/*
 * Keeps an ordered list of typed expressions and shows each as a top-level row of the symbol tree.
 * The model holds the expressions beside the base's symbols, and entry i of one list belongs to
 * entry i of the other, so code that adds, moves or removes a row must change both. Evaluating an
 * expression gives the symbol the base displays. Target events such as a write or a newly
 * evaluated call frame restart a short timer; its timeout picks the scope for local names,
 * evaluates the whole list and updates or rebuilds the rows. Moves and removals run between
 * BackupState and RestoreState, which rebuild the rows from saved texts.
 */
#include "views/symbols/WatchWindow.h"

#include <QAction>
#include <QTreeView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "commands/WindowItemActionIds.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/SymbolLookup.h"
#include "expr/CallStack.h"
#include "expr/ExprEval.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"
#include "target/Device.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;
using namespace WindowItemCommandIds;

constexpr int WATCH_UPDATE_DELAY_MS = 50;
constexpr int ID_ADD_VIA_DIALOG = 247;
constexpr WINDOW_FLAGS WF_ROOT_ROWS = 0x400;
// Message numbers for EvaluateNewExpression; each is formatted with the expression's text.
constexpr int MSG_NOT_BASE_TYPE = 119;
constexpr int MSG_REGISTER_VARIABLE = 120;
constexpr int MSG_NO_MEMORY_FOOTPRINT = 121;
constexpr int MSG_UNKNOWN_LOCATION = 122;

// The last drag out of a watch window, until the next drop: the window it left, the data
// it carries and the top-level row it took (-1 for a row below one). A drop that brings
// that data back to that window is a move within it.
struct WATCH_DRAG {
  // Both pointers turn null when their object is destroyed, so a finished drag cannot match a
  // later window or a later drop's data.
  QPointer<const CWatchWindow> pWindow;
  QPointer<const QMimeData> pData;
  int Row = -1;
};
// One record serves all watch windows. A drop on a second watch window finds another window in it
// and is therefore treated as new text, not as a move.
WATCH_DRAG& LastDrag() {
  static WATCH_DRAG s_Drag;
  return s_Drag;
}

// One entry of the action table. The icon text also becomes the tool tip and the status tip, and a
// null shortcut means the action has none.
struct WATCH_FORM_ACTION {
  const char* sName;
  const char* sText;
  const char* sIconText;
  const char* sIcon;
  const char* sShortcut;
};

// The constructor pairs these entries by index with its array of action pointers and loops over
// this table's length. A new or moved entry needs the same change there, or an action lands in the
// wrong member or past the end of that array.
const WATCH_FORM_ACTION aWatchFormActions[] = {
    {"actionEditRefreshRate", "Set &Refresh Rate", "Set refresh rate", ":/Resources/Icons/clock-select.png", nullptr},
    {"actionEditMemZone", "Set Memory &Zone", "Set memory zone", ":/Resources/Icons/memory.png", nullptr},
    {"actionWatchMoveUp", "Move &Up", "Move item up", ":/Resources/Icons/arrow-up-blue.png", "Ctrl+Up"},
    {"actionWatchMoveDown", "Move &Down", "Move item down", ":/Resources/Icons/arrow-down-blue.png", "Ctrl+Down"},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Model

CWatchDataModel::CWatchDataModel(CSymbolsWindow* pWindow) : CSymbolsDataModel(pWindow) {}

// Only the key role is answered here, with a hash of the item's path; the other roles go to the
// base.
QVariant CWatchDataModel::data(const QModelIndex& Index, int Role) const {
  if (Role == ITEM_ROLE_KEY) return GetItemPathHash(Index);
  return CSymbolsDataModel::data(Index, Role);
}

// Only a top-level name is an expression that can be retyped. The name cell of a member or element
// loses its edit flag, which matches RenameItem turning such rows away.
Qt::ItemFlags CWatchDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if (Index.isValid() && Index.column() == SYMCOL_NAME && Index.parent().isValid()) f &= ~Qt::ItemIsEditable;
  return f;
}

// Expressions and rows go together so that the two lists stay parallel. Backup is left alone, and
// a caller that still needs the expressions must copy them first, as RefreshAll does.
void CWatchDataModel::Clear() {
  Expressions.clear();
  CSymbolsDataModel::Clear();
}

// To is the place the row has after the move: with a, b, c, moving 0 to 2 gives b, c, a. The model
// reset invalidates indexes that callers hold, so they must look the row up again afterwards.
void CWatchDataModel::MoveItem(int From, int To) {
  if (From == To || From < 0 || To < 0) return;
  BeginResetModel();
  if (From < Expressions.size() && To < Expressions.size()) Expressions.move(From, To);
  // RestoreState rebuilds the rows from Backup. If only Expressions were moved, the old order
  // would come back as soon as the caller restores.
  if (From < Backup.size() && To < Backup.size()) Backup.move(From, To);
  MoveSymbol(From, To);
  endResetModel();
}

// ---------------------------------------------------------------------------------------
// Window

CWatchWindow::CWatchWindow(QWidget* pParent, WINDOW_FLAGS Flags)
    : CSymbolsWindow(pParent, QStringLiteral("Watched Data"), Flags,
                     [](CSymbolsWindow* pWindow) { return new CWatchDataModel(pWindow); }) {
  // The factory handed to the base constructor created this model, so the downcast holds.
  WatchModel = static_cast<CWatchDataModel*>(SymModel);
  for (U32 f : {U32(WF_ROOT_ROWS), U32(WF_CONTENTS_MODIFIABLE), U32(WF_CONFIRM_CLEAR), U32(WF_FOLLOW_TARGET),
                U32(WF_IDENTIFY_BY_PREVIOUS_ROW), U32(WF_NEW_ITEM_ROW)}) {
    SetFlag(f, true);
  }
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetColumnTitle(SYMCOL_NAME, QStringLiteral("Expression"));
  SetColumnEditable(SYMCOL_NAME, true);
  for (int Col : {SYMCOL_REFRESH, SYMCOL_ACCESS, SYMCOL_SCOPE, SYMCOL_TYPE, SYMCOL_SIZE}) ShowColumn(Col, false, false);
  setObjectName(QStringLiteral("WatchWindow"));
  resize(230, 231);
  SetWindowTitle(QStringLiteral("Watched Data"));
  setWindowIcon(GUI_GetIcon(QStringLiteral("eye.png")));
  setContextMenuPolicy(Qt::CustomContextMenu);
  QAction** apActions[] = {&actionEditRefreshRate, &actionEditMemZone, &actionWatchMoveUp, &actionWatchMoveDown};
  for (size_t i = 0; i < std::size(aWatchFormActions); ++i) {
    const WATCH_FORM_ACTION& a = aWatchFormActions[i];
    auto* pAction = new QAction(QIcon(QLatin1String(a.sIcon)), QLatin1String(a.sText), this);
    pAction->setObjectName(QLatin1String(a.sName));
    pAction->setIconText(QLatin1String(a.sIconText));
    pAction->setToolTip(QLatin1String(a.sIconText));
    pAction->setStatusTip(QLatin1String(a.sIconText));
    // The shortcuts work only while the focus is in this window or one of its children, so Ctrl+Up
    // elsewhere does not move a watched row.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (a.sShortcut) pAction->setShortcut(QKeySequence(QLatin1String(a.sShortcut)));
    *apActions[i] = pAction;
  }
  actionWatchMoveUp->setIconVisibleInMenu(false);
  actionWatchMoveDown->setIconVisibleInMenu(false);
  for (QAction* pAction : {actionEditRefreshRate, actionWatchMoveDown, actionWatchMoveUp, actionSymRemove,
                           GetActionClear(), GetActionAdd()}) {
    // A shortcut with widget context fires only for a widget that holds the action, so creating
    // the action is not enough.
    if (pAction) addAction(pAction);
  }
  ACTION_LinkWidgetActions(this);
  if (GetActionAdd()) GetActionAdd()->setIcon(GUI_GetIcon(QStringLiteral("eye--plus.png")));
  SetupToolbar();
  LiveTimer = new CTimer(this);
  LiveTimer->setInterval(50);
  connect(LiveTimer, &QTimer::timeout, this, &CWatchWindow::OnLiveUpdateTimerTimeout);
  // The console echoes these commands and their errors.
  Connect(actionEditRefreshRate, SIGNAL(triggered()), this, SLOT(OnActionSetItemRefreshRateTriggered()));
  Connect(actionEditMemZone, SIGNAL(triggered()), this, SLOT(OnActionSetItemMemZoneTriggered()));
  connect(actionWatchMoveUp, &QAction::triggered, this, &CWatchWindow::OnActionMoveUpTriggered);
  connect(actionWatchMoveDown, &QAction::triggered, this, &CWatchWindow::OnActionMoveDownTriggered);
  // Row order is the order of the expression list and is changed by moving rows. A sorted view
  // would show another order than the one Move Up and Move Down work on.
  if (View) {
    View->setSortingEnabled(false);
    View->header()->setSortIndicatorShown(false);
  }
  Clear();
}

CWatchWindow::~CWatchWindow() = default;

void CWatchWindow::SetupToolbar() {
  QToolBar* pBar = findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
  // An empty name in findChild matches any toolbar, so the name is tested here: an unnamed one is
  // reused, while a named one belongs to something else and a new bar is made.
  if (pBar == nullptr || !pBar->objectName().isEmpty()) pBar = new QToolBar(this);
  auto* pLabel = new QLabel(pBar);
  // The empty label takes up the free width and so pushes the move buttons to the far end of the
  // bar.
  pLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  pBar->addWidget(pLabel);
  pBar->addAction(actionWatchMoveUp);
  pBar->addAction(actionWatchMoveDown);
  // The buttons exist only after addAction has created them, so this loop must follow it. Holding
  // a button repeats the move at twice the default rate, and tab-only focus keeps a click from
  // taking the focus away from the rows.
  for (QToolButton* pButton : pBar->findChildren<QToolButton*>()) {
    pButton->setAutoRepeat(true);
    pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    pButton->setFocusPolicy(Qt::TabFocus);
    pButton->setFixedWidth(22);
  }
  pBar->setMovable(false);
  removeToolBar(pBar);
  addToolBar(Qt::TopToolBarArea, pBar);
  pBar->setFixedHeight(fontMetrics().height() + 9);
  pBar->hide();
}

QStringList CWatchWindow::GetExpressionTexts() const {
  QStringList l;
  for (const CExpression& e : WatchModel->Expressions) l << e.GetText();
  return l;
}

// ---- Evaluation ----

CSymbol CWatchWindow::EvaluateRow(CExpression& Expression, int Row) {
  const QModelIndex Cell = WatchModel->index(Row, 0);
  const QString Zone = Cell.isValid() && !WatchModel->IsEntryRow(Cell)
                           ? WatchModel->data(Cell, ITEM_ROLE_MEM_ZONE).toString()
                           : QString();
  (void)Zone;  // the evaluator reads through the default zone
  // A value that could not be read (no connection yet) leaves the symbol and its location:
  // the row shows no value until a read succeeds.
  const int rc = Expression.Evaluate();
  // Any other negative code yields the null symbol and so ends in the branch below that keeps only
  // the text.
  CSymbol Sym = (rc >= 0 || rc == EXPR_ERR_READOUT) ? Expression.GetResult() : EXPR_GetNullSymbol();
  if (Sym.IsValid()) {
    // The row is labelled with the text as typed, not with the name of the symbol it resolved to.
    Sym.Name = Expression.GetText();
    Sym.Expression.clear();
    Sym.MarkAsRoot();
  } else {
    // A failed expression still yields a symbol that carries its text. This keeps one result per
    // expression, which the parallel lists and the count test in RefreshAll depend on, and leaves
    // the text on screen for a later evaluation.
    Sym = CSymbol();
    Sym.Name = Expression.GetText();
    Sym.Expression.clear();
  }
  return Sym;
}

CSymbol CWatchWindow::EvaluateNewExpression(CExpression& Expression, int Row) {
  // Used for newly inserted expressions only, so the periodic evaluation does not repeat the
  // warnings. A warning does not refuse the expression: the symbol is returned either way.
  CSymbol Sym = EvaluateRow(Expression, Row);
  if (!WarnWhenNotWatchable) return Sym;
  const ELF_SYM_LOC Loc = Sym.GetDataLoc();
  int Msg = 0;
  // The first matching reason wins, so an expression logs at most one warning. A 12-byte structure
  // with a known location and zero bit size and bit offset gets MSG_NOT_BASE_TYPE; an 8-byte value
  // passes that test and goes on to the register and memory tests.
  if (Loc.NumPieces == 0) {
    Msg = MSG_UNKNOWN_LOCATION;
  } else if (Sym.ByteSize > 8 && Sym.BitSize + Sym.BitOffset == 0) {
    Msg = MSG_NOT_BASE_TYPE;
  } else if (Expression.IsRegister) {
    Msg = MSG_REGISTER_VARIABLE;
  } else if (!ELF_SymLocIsInMemory(Loc)) {
    Msg = MSG_NO_MEMORY_FOOTPRINT;
  }
  if (Msg != 0) {
    char acBuf[512];
    const QByteArray Text = Expression.GetText().toUtf8();
    // The prepared text ends with its full stop already.
    LogWarning(QString::fromUtf8(MSG_Format(Msg, acBuf, sizeof(acBuf), Text.constData())));
  }
  return Sym;
}

QSymbolList CWatchWindow::EvaluateRows(const QModelIndexList& Rows) {
  QSymbolList l;
  // An empty list means all rows, not none; the results then line up with the row numbers.
  if (Rows.isEmpty()) {
    for (int i = 0; i < WatchModel->Expressions.size(); ++i) l << EvaluateRow(WatchModel->Expressions[i], i);
    return l;
  }
  for (const QModelIndex& r : Rows) {
    // Row numbers are taken as top-level ones, so callers must not pass children. The entry row
    // lies one past the last expression and is skipped by the range test.
    if (r.row() >= 0 && r.row() < WatchModel->Expressions.size()) l << EvaluateRow(WatchModel->Expressions[r.row()], r.row());
  }
  return l;
}

void CWatchWindow::SelectEvalScope() {
  CCallStack* pStack = CCallStack::GetInstance();
  const int Selected = pStack->GetSelectedIndex();
  const IWindowDevice& Device = WINDOW_GetDevice();
  // All ones stands for a program counter that could not be read.
  U64 PC = Device.GetPCStatus() ? ~0ull : Device.GetPC();
  // Frame 0 uses the device's own program counter. With frame 2 of 5 selected, that frame's
  // counter is used instead, if it is known, so that names resolve to the locals of the selected
  // caller.
  if (Selected > 0 && Selected < pStack->GetNumFrames()) {
    const CCallFrame* pFrame = pStack->GetFrame(Selected, 0);
    if (pFrame && pFrame->PCState == VS_KNOWN) PC = pFrame->PC;
  }
  ELFWRAP_SetLocalScope(PC);
}

void CWatchWindow::RefreshAll() {
  if (WatchModel->Expressions.isEmpty()) return;
  QElapsedTimer Timer;
  Timer.start();
  const QSymbolList Results = EvaluateRows(QModelIndexList());
  LogToFileOnly(QStringLiteral("Watched Data Window: evaluated expressions in ") + SYMWIN_FormatElapsed(Timer.nsecsElapsed()));
  // Different counts mean the rows no longer match the expressions and must be rebuilt. The base
  // versions are called by name on purpose: this class's SetSymbols and RestoreState would
  // evaluate everything again from the texts.
  if (Results.size() != WatchModel->GetNumSymbols()) {
    CModelViewWindow::BackupState(0);
    // Clearing the window empties the expression list, so it is copied here and put back before
    // the rows are set.
    const QList<CExpression> Kept = WatchModel->Expressions;
    CModelViewWindow::Clear();
    WatchModel->Expressions = Kept;
    CSymbolsWindow::SetSymbols(Results);
    CModelViewWindow::RestoreState(0);
  } else if (!UpdateSymbols(Results)) {
    RefreshStaleItems();
  }
  // Measured from the same start as the first entry, so this time includes the evaluation.
  LogToFileOnly(QStringLiteral("Watched Data Window: updated in ") + SYMWIN_FormatElapsed(Timer.nsecsElapsed()));
}

void CWatchWindow::OnUpdateTimerTimeout() {
  WritePendingMemberLimit();
  if (!IsAcceptingUpdates()) {
    const IWindowDevice& Device = WINDOW_GetDevice();
    // Tries again later while the target is halted or disconnected. With a connected, running
    // target the timer is left alone, and a later event has to start it.
    if (!Device.IsConnected() || Device.IsHalted()) UpdateTimer->start();
    return;
  }
  // Must precede the evaluation, which resolves local names in the scope selected here.
  if (!WatchModel->Expressions.isEmpty()) SelectEvalScope();
  RefreshAll();
}

// The arguments are not used; the timeout reads the program counter itself. Each call starts the
// delay afresh, so calls at 0, 20 and 40 ms lead to one evaluation at about 90 ms. A closed or
// hidden window schedules nothing.
void CWatchWindow::Update(U64, U8) {
  if (!IsOpen() || !IsVisible()) return;
  UpdateTimer->stop();
  UpdateTimer->setInterval(WATCH_UPDATE_DELAY_MS);
  UpdateTimer->start();
}

// Only schedules through Update: the rows are not yet evaluated when this returns.
void CWatchWindow::UpdateNow() {
  const IWindowDevice& Device = WINDOW_GetDevice();
  Update(Device.GetPCStatus() ? ~0ull : Device.GetPC(), Device.GetPCStatus());
}

// A selected caller's program counter may become known only now, and SelectEvalScope picks it up
// at the next timeout.
void CWatchWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) { UpdateTimer->start(); }

// A write can change any watched value, also one reached through a pointer, so the caches are
// dropped before the evaluation is scheduled.
void CWatchWindow::OnDeviceWriteAccess(bool) {
  WatchModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  UpdateNow();
}

// ---- The list ----

bool CWatchWindow::AddSymbol(const QString& sName) { return InsertSymbol(sName, WatchModel->Expressions.size()); }

// Passes on the symbol's expression text rather than the symbol, so the row is evaluated like a
// typed one. Symbols without a name, and those that are neither watchable nor members, are dropped
// silently.
void CWatchWindow::AddSymbol(const CSymbol& Symbol) {
  CSymbol Copy = Symbol;
  if (!Copy.GetName().isEmpty() && (Copy.CanBeWatched() || Copy.IsMember())) AddSymbol(Copy.GetExpression());
}

void CWatchWindow::SetSymbols(const QSymbolList& Symbols) {
  QStringList Names;
  for (CSymbol s : Symbols) {
    if (!s.GetName().isEmpty()) Names << s.GetExpression();
  }
  SetSymbols(Names);
}

// Expects an empty expression list: the texts are appended while the model's rows are replaced,
// and the two must match afterwards. RestoreState and OnProgramFileOpened clear the window first
// for this reason. An empty list of names returns at once and leaves the rows untouched.
void CWatchWindow::SetSymbols(const QStringList& Names) {
  if (Names.isEmpty()) return;
  QElapsedTimer Timer;
  Timer.start();
  QSymbolList Results;
  for (int i = 0; i < Names.size(); ++i) {
    if (Names[i].isEmpty()) continue;
    CExpression e(Names[i]);
    WatchModel->Expressions.append(e);
    // Evaluates the stored copy, not the local one, so that what the evaluation leaves in the
    // expression stays in the list.
    Results << EvaluateRow(WatchModel->Expressions.last(), i);
  }
  LogToFileOnly(QStringLiteral("Watched expressions evaluated in ") + SYMWIN_FormatElapsed(Timer.nsecsElapsed()));
  ClearCurrentItem();
  WatchModel->SetSymbols(Results, true);
  RefreshStaleItems();
  emit ContentChanged();
  UpdateLiveTimerState();
}

// Returns false only for blank text; an expression that fails to evaluate still gets a row and
// returns true. Row must lie between 0 and the number of expressions.
bool CWatchWindow::InsertSymbol(const QString& sName, int Row) {
  const QString sText = sName.trimmed();
  if (sText.isEmpty()) return false;
  CExpression e(sText);
  const CSymbol Sym = EvaluateNewExpression(e, Row);
  // The expression is stored only when the base took the row, otherwise the lists would differ by
  // one.
  if (CSymbolsWindow::InsertSymbol(Sym, Row)) WatchModel->Expressions.insert(Row, e);
  // The evaluation above used whatever scope was selected last; this schedules one in the current
  // scope.
  UpdateNow();
  UpdateLiveTimerState();
  return true;
}

void CWatchWindow::RemoveSymbol(const QString& sName, bool KeepItemAttribs) {
  int Row = -1;
  // The same text may be listed twice, so the current row is preferred. With x in rows 1 and 4 and
  // row 4 current, row 4 goes; otherwise the first match does.
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  if (Current.isValid() && !Current.parent().isValid() && Current.row() < WatchModel->Expressions.size() &&
      WatchModel->Expressions[Current.row()].GetText() == sName) {
    Row = Current.row();
  }
  for (int r = 0; Row < 0 && r < WatchModel->Expressions.size(); ++r) {
    if (WatchModel->Expressions[r].GetText() == sName) Row = r;
  }
  if (Row < 0) return;
  const QModelIndex Cell = WatchModel->index(Row, 0);
  // Needs the cell, so it comes before the row is removed. RenameItem keeps the attributes.
  if (!KeepItemAttribs) ClearItemAttribs(Cell, true, true);
  // Must come before BackupState, which copies this list. In the other order RestoreState would
  // bring the removed expression back.
  WatchModel->Expressions.removeAt(Row);
  BackupState(0);
  WatchModel->RemoveTopLevelRow(Row);
  RestoreState(0);
  // When the last expression was removed, SetSymbols returned early without this signal, so it is
  // sent here.
  emit ContentChanged();
}

void CWatchWindow::RenameItem(const QModelIndex& Index, const QString& sName) {
  if (!Index.isValid() || Index.parent().isValid() || Index.row() >= WatchModel->Expressions.size()) return;
  const QString sOld = WatchModel->Expressions[Index.row()].GetText();
  if (sName == WatchModel->data(Index.siblingAtColumn(0), Qt::DisplayRole).toString()) return;
  // Removing and adding again puts the renamed expression in the last place. Blank text is refused
  // by AddSymbol, so renaming to it just removes the row.
  RemoveSymbol(sOld, true);
  AddSymbol(sName);
}

// There is a single expression backup whatever the state number, so a later call replaces it.
void CWatchWindow::BackupState(int StateID) {
  WatchModel->Backup = WatchModel->Expressions;
  CModelViewWindow::BackupState(StateID);
}

void CWatchWindow::RestoreState(int StateID, U32 DoNotRestoreFlags) {
  QStringList Texts;
  for (const CExpression& e : WatchModel->Backup) Texts << e.GetText();
  // SetSymbols appends, so the list must be empty first. The base's view state is restored last
  // because it applies to rows that must exist by then.
  CModelViewWindow::Clear();
  SetSymbols(Texts);
  CModelViewWindow::RestoreState(StateID, DoNotRestoreFlags);
  // Repeated here because SetSymbols returns before this step when there are no texts.
  UpdateLiveTimerState();
}

// With the entry row enabled the window never counts as empty, otherwise OnContentChanged would
// hide the view in which a first expression is typed.
bool CWatchWindow::IsEmpty() { return TestFlag(WF_NEW_ITEM_ROW) ? false : WatchModel->Expressions.isEmpty(); }

QString CWatchWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("No variables watched"); }

// True while a button has the focus; CancelOperation then hands it back to the window.
bool CWatchWindow::IsEscapeKeyOpActive() {
  QWidget* pFocus = QApplication::focusWidget();
  return qobject_cast<QToolButton*>(pFocus) != nullptr || qobject_cast<QPushButton*>(pFocus) != nullptr;
}

void CWatchWindow::CancelOperation() { setFocus(); }

void CWatchWindow::OnProjectFileClosed(const QString&) { Clear(); }

void CWatchWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The rows hold the closed program's symbols: the expressions are evaluated again.
  const QStringList Texts = GetExpressionTexts();
  CModelViewWindow::Clear();
  SetSymbols(Texts);
  CSymbolsWindow::OnProgramFileOpened(sFilePath);
}

void CWatchWindow::OnContentChanged() {
  if (View) View->setVisible(!IsEmpty());
  CSymbolsWindow::OnContentChanged();
}

void CWatchWindow::OnItemActivated(const QModelIndex&) {}

void CWatchWindow::OnItemExpanded(const QModelIndex& Index) {
  CSymbolsWindow::OnItemExpanded(Index);
  // Only an expansion with the left button held is saved, so one made by code does not overwrite
  // the saved state. The base version is called so that the expression backup stays as it is.
  if (QApplication::mouseButtons() & Qt::LeftButton) CModelViewWindow::BackupState(0);
}

void CWatchWindow::OnItemCollapsed(const QModelIndex& Index) {
  CSymbolsWindow::OnItemCollapsed(Index);
  CModelViewWindow::BackupState(0);
}

void CWatchWindow::OnActionAddTriggered() { ACTION_Trigger(ID_ADD_VIA_DIALOG); }

// ---- Moving rows ----

void CWatchWindow::MoveCurrentRow(int Delta) {
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  if (!Current.isValid() || Current.parent().isValid()) return;
  const int r = Current.row();
  const int Last = WatchModel->GetNumSymbols() - 1;
  if ((Delta < 0 && r <= 0) || (Delta > 0 && r >= Last)) return;
  // Taken before the move, because the model reset and the rebuild leave Current invalid.
  const QString sText = WatchModel->data(Current.siblingAtColumn(0), Qt::DisplayRole).toString();
  // The backup must come before the move: MoveItem reorders the backup too, and RestoreState then
  // rebuilds in the new order.
  BackupState(0);
  WatchModel->MoveItem(r, r + Delta);
  RestoreState(0);
  const QModelIndex Found = FindItem(sText, Qt::CaseSensitive);
  if (Found.isValid()) {
    SetCurrentItem(MapFromSource(Found));
  } else {
    SetCurrentItem(MapFromSource(WatchModel->index(r + Delta, 0)));
  }
}

void CWatchWindow::OnActionMoveUpTriggered() { MoveCurrentRow(-1); }

void CWatchWindow::OnActionMoveDownTriggered() { MoveCurrentRow(1); }

// ---- Drag and drop ----

QDrag* CWatchWindow::CreateDrag(const QModelIndex& Index) {
  QDrag* pDrag = CSymbolsWindow::CreateDrag(Index);
  if (pDrag) {
    // Only a top-level row is a place in the list: a member, element or pointer target
    // has no row of its own to move (its row number counts under its parent), so its
    // drop back onto this window moves nothing.
    const QModelIndex Source = MapToSource(Index);
    LastDrag() = {this, pDrag->mimeData(), Source.parent().isValid() ? -1 : Source.row()};
  }
  return pDrag;
}

// Gives the top-level row under a point in window coordinates: a point on a child counts for the
// row it hangs under, and -1 means no view or no row there.
int CWatchWindow::DropRowAt(const QPoint& WindowPos) {
  if (!View) return -1;
  const QPoint Pos = View->viewport()->mapFrom(this, WindowPos);
  const QModelIndex Index = MapToSource(View->indexAt(Pos));
  if (!Index.isValid()) return -1;
  QModelIndex Top = Index;
  while (Top.parent().isValid()) Top = Top.parent();
  return Top.row();
}

void CWatchWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  // The window takes the drops itself; its view only starts drags.
  if (pData && (pData->hasFormat(QStringLiteral(".symbol")) || pData->hasText()) && View) {
    pEvent->acceptProposedAction();
  }
}

void CWatchWindow::OnDragMove(QDragMoveEvent* pEvent) {
  if (auto* pTree = qobject_cast<CTreeView*>(View)) {
    pTree->DropMarkerRow = DropRowAt(pEvent->position().toPoint());
    pTree->viewport()->update();
  }
}

void CWatchWindow::OnDragDrop(QDropEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  if (!pData || !View) return;
  if (pData->hasText()) {
    const int Row = DropRowAt(pEvent->position().toPoint());
    const WATCH_DRAG& Drag = LastDrag();
    // Both must match for a move within the list. Other text, also from another watch window, is
    // added by command instead.
    if (Drag.pWindow == this && Drag.pData == pData) {
      // A drop on the entry row moves the expression to the last place.
      const int From = Drag.Row;
      if (Row >= 0 && From >= 0 && From < WatchModel->GetNumSymbols()) {
        BackupState(0);
        // The row is placed before the one it was dropped on. Taking it out shifts later rows up
        // by one: in a, b, c, d, dragging 0 onto 3 moves it to 2 and gives b, c, a, d, while
        // dragging 3 onto 1 needs no correction and gives a, d, b, c.
        WatchModel->MoveItem(From, From < Row ? Row - 1 : Row);
        RestoreState(0);
      }
    } else {
      const QModelIndex Target = Row >= 0 ? WatchModel->index(Row, 0) : QModelIndex();
      // A drop on an expression inserts before it; one on the entry row or on free space appends.
      if (Target.isValid() && !WatchModel->data(Target, ITEM_ROLE_NEW_ITEM_ROW).toBool()) {
        SYMWIN_PerformCommand(ID_WINDOW_INSERT, {GetName(), pData->text(), QString::number(Row)});
      } else {
        SYMWIN_PerformCommand(ID_WINDOW_ADD, {GetName(), pData->text()});
      }
    }
    pEvent->acceptProposedAction();
  }
  if (auto* pTree = qobject_cast<CTreeView*>(View)) pTree->DropMarkerRow = -1;
  RepaintView();
  // Drag above refers to this same record, so it is reset only after its last use.
  LastDrag() = {};
}

// ---- Context menu ----

void CWatchWindow::OnContextMenuRequested(QPoint TablePos) {
  if (ContextMenu) {
    if (View) ContextMenu->exec(View->viewport()->mapToGlobal(TablePos));
    return;
  }
  CPopupMenu Menu(this);
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  if (Current.isValid()) {
    // Members and elements have no list entry of their own, so Remove is offered for top-level
    // rows only.
    if (!Current.parent().isValid()) Menu.addAction(actionSymRemove);
    AddItemCommands(&Menu, {ID_BP_EDIT_DIALOG_WP, ID_DATA_GRAPH_ADD}, {ID_SHOW_SOURCE, ID_SHOW_DATA});
  }
  GUI_AddMenuSeparator(&Menu, QString());
  AddDisplayMenus(TablePos, &Menu, Current.isValid());
  if (CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) != 0) {
    // The entry row holds no expression, so the refresh rate and zone menus get no item for it.
    const QModelIndex Item = WatchModel->IsEntryRow(Current) ? QModelIndex() : Current;
    Menu.addSeparator();
    AddRefreshRateMenu(&Menu, Item);
    AddMemZoneMenu(&Menu, Item);
  }
  if (!Menu.isEmpty()) Menu.addSeparator();
  AddExpandCollapseActions(&Menu);
  if (!Menu.isEmpty()) Menu.addSeparator();
  if (GetActionAdd()) Menu.addAction(GetActionAdd());
  if (!IsEmpty() && GetActionClear()) Menu.addAction(GetActionClear());
  if (!Menu.isEmpty()) Menu.addSeparator();
  Menu.addAction(actionSymShowMemberFuncs);
  if (GetActionShowToolbar()) Menu.addAction(GetActionShowToolbar());
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0) Menu.addAction(actionToggleFilterBar);
  if (!Menu.isEmpty() && View) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
}

#include "moc_WatchWindow.cpp"
