// The Watched Data window's refresh rates, memory zones and live update: each item may
// be read again while the target runs, at 1, 2 or 5 Hz, when the probe reads memory in
// the background (natively, or by brief halts the user allows), and through a memory
// zone of the probe of its own.
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QSet>
#include <QTreeView>

#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "base/Units.h"
#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "commands/ScriptConstants.h"
#include "gui/InputDialog.h"
#include <QGroupBox>
#include <QLineEdit>
#include "gui/WindowDevice.h"
#include "target/ConnectionConfig.h"
#include "target/Device.h"
#include "views/symbols/WatchWindow.h"

namespace {

using namespace EditCommandIds;

constexpr int MSG_INVALID_PARAM = 32;
// The timer's interval also records its mode: UpdateLiveTimerState and the timeout handler compare
// it with these two constants to tell a live run from a settling run, so the two values must stay
// different.
constexpr int LIVE_TICK_MS = 50;
constexpr int SETTLING_MS = 100;
// These are exactly the values QuantizeRefreshRate can return; a rate missing here would leave the
// submenu with no entry checked.
const int aMenuRates[] = {0, 1, 2, 5};

void ReportInvalidParam(int Id, const QString& sArg) {
  char acText[256];
  ACTION_ReportError(Id, QString::fromUtf8(MSG_Format(MSG_INVALID_PARAM, acText, sizeof(acText))), sArg);
}

U8 BmaCapability() { return CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Model: the texts of the Refresh and Type columns, read states

QString CWatchDataModel::GetColumnText(const QModelIndex& Index, CSymbol* pSym) const {
  const QString sBase = CSymbolsDataModel::GetColumnText(Index, pSym);
  // The entry row holds no expression yet, so it keeps the base text; without this test its
  // Refresh column would read "Off".
  if (IsEntryRow(Index)) return sBase;
  const QModelIndex Cell = Index.siblingAtColumn(0);
  if (Index.column() == SYMCOL_REFRESH) {
    // Rate and zone are stored on the cell of column 0, whichever column is being drawn.
    const int Rate = data(Cell, ITEM_ROLE_REFRESH_RATE).toInt();
    return Rate == 0 ? QStringLiteral("Off") : TEXT_FormatInt(Rate, false) + QStringLiteral(" Hz");
  }
  if (Index.column() == SYMCOL_TYPE) {
    const QString sZone = data(Cell, ITEM_ROLE_MEM_ZONE).toString();
    return sZone.isEmpty() ? sBase : sBase + QStringLiteral(" via ") + sZone;
  }
  return sBase;
}

void CWatchDataModel::MarkRead(const QModelIndex& Index, int State) {
  SetItemDataRecursive(Index.siblingAtColumn(0), ITEM_ROLE_READ_STATE, static_cast<U32>(State), false, true);
}

// ---------------------------------------------------------------------------------------
// Refresh rates

int CWatchWindow::QuantizeRefreshRate(int FreqHz) {
  // Requests are rounded down to a supported rate: 3 and 4 give 2, anything from 5 up gives 5, and
  // zero or a negative number means off.
  if (FreqHz < 1) return 0;
  if (FreqHz == 1) return 1;
  if (FreqHz < 5) return 2;
  return 5;
}

void CWatchWindow::SetItemRefreshRate(const QModelIndex& Item, int FreqHz) {
  if (!Item.isValid()) return;
  const QModelIndex Cell = Item.siblingAtColumn(0);
  // Rates set earlier on the item and below it are dropped first. The order matters, since
  // removing them after setData would take the new rate away as well.
  WatchModel->RemoveItemDataRecursive(Cell, ITEM_ROLE_REFRESH_RATE, true);
  WatchModel->setData(Cell, QuantizeRefreshRate(FreqHz), ITEM_ROLE_REFRESH_RATE);
  // The rate sits in column 0 but is shown in the Refresh column, so the whole row is announced as
  // changed.
  WatchModel->NotifyDataChanged(Cell, Cell.siblingAtColumn(SYMCOL_COUNT - 1));
  RepaintView();
  StartSettlingRun();
}

// Does not decide whether live reads are needed, but postpones that decision: after SETTLING_MS
// the timeout handler stops the timer and asks UpdateLiveTimerState. A live run in progress is
// replaced, because both kinds of run share one timer.
void CWatchWindow::StartSettlingRun() {
  LiveTimer->setInterval(SETTLING_MS);
  LiveTimer->start();
}

bool CWatchWindow::HasRefreshingItems() {
  for (const QModelIndex& i : GetRefreshItems(0)) {
    if (WatchModel->data(i, ITEM_ROLE_REFRESH_RATE).toUInt() != 0) return true;
  }
  return false;
}

bool CWatchWindow::IsBackgrMemAccRequired() { return HasRefreshingItems(); }

// Starts or stops live ticks from four conditions: background access, at least one item with a
// rate, a connection, and a running target. It can be called at any time, as nothing happens when
// the timer already agrees.
void CWatchWindow::UpdateLiveTimerState() {
  const IWindowDevice& Device = WINDOW_GetDevice();
  const bool Run = TestFlag(WF_LIVE_ACCESS) && HasRefreshingItems() && Device.IsConnected() && !Device.IsHalted();
  // A settling run counts as active too. If live reads are wanted, it is left to run out; if not,
  // it is stopped here before it ever becomes a live run.
  if (Run == LiveTimer->isActive()) return;
  // A settling run that ends has shown nothing live: the table stays as it is.
  const bool WasLive = LiveTimer->isActive() && LiveTimer->interval() == LIVE_TICK_MS;
  LiveTimer->setInterval(LIVE_TICK_MS);
  if (Run) {
    LiveTimer->start();
  } else {
    LiveTimer->stop();
  }
  if (Run || WasLive) RepaintView();
}

void CWatchWindow::OnItemRefreshRateChanged(const QModelIndex&, int) { StartSettlingRun(); }

void CWatchWindow::OnActionSetItemRefreshRateTriggered() {
  // The first argument is the expression and is required; the second is the rate, and the user is
  // asked for it when it is left out.
  if (!ACTION_CheckArgCount(ID_EDIT_REFRESH_RATE, 1)) return;
  const QStringList Args = ACTION_GetArgs(ID_EDIT_REFRESH_RATE);
  const QString sSymbol = Args.value(0);
  const QModelIndex Item = FindItem(sSymbol, Qt::CaseSensitive);
  if (!Item.isValid()) {
    ReportInvalidParam(ID_EDIT_REFRESH_RATE, sSymbol);
    return;
  }
  QString sRate = Args.value(1).trimmed();
  if (sRate.isEmpty()) {
    CInputDialog Dialog(this);
    Dialog.SetTitle(QStringLiteral("Re&fresh Rate"));
    if (Dialog.groupBox) {
      Dialog.groupBox->setTitle(QStringLiteral("Refresh Rate"));
      Dialog.groupBox->show();
    }
    Dialog.setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/eye--plus.png")));
    if (Dialog.exec() == 1 && Dialog.lineEdit) sRate = Dialog.lineEdit->text().trimmed();
  }
  int Rate = 0;
  if (sRate.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0) {
    const QByteArray Text = sRate.toLatin1();
    // The submenu passes its label through here, so the labels made by AddRefreshRateMenu must
    // remain readable to this parser. The number is rounded later, in SetItemRefreshRate.
    Rate = CONST_ParseSpeed(Text.constData());
    if (Rate < 0) {
      ReportInvalidParam(ID_EDIT_REFRESH_RATE, sRate);
      // Text that cannot be parsed is reported, and the item is then switched to off instead of
      // keeping its earlier rate.
      Rate = 0;
    }
  }
  SetItemRefreshRate(Item, Rate);
}

void CWatchWindow::OnRefreshRateMenuActionTriggered(QAction* pAction) {
  // The row is taken from the current index when the entry is chosen, not from the item the
  // submenu was built for. The check marks and the effect agree only if that item is the current
  // row.
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  CSymbol* pSym = CSymbolsDataModel::SymbolOf(Current);
  if (!pAction || !pSym) return;
  QString sText = pAction->text();
  if (sText == QLatin1String("Off")) sText = QStringLiteral("0");
  SYMWIN_PerformCommand(ID_EDIT_REFRESH_RATE, {pSym->GetExpression(), sText});
  RepaintView();
}

void CWatchWindow::AddRefreshRateMenu(QMenu* pMenu, const QModelIndex& Item) {
  if (!pMenu || !Item.isValid()) return;
  QMenu* pSub = pMenu->addMenu(QStringLiteral("Re&fresh Rate"));
  const U32 Current = WatchModel->data(Item.siblingAtColumn(0), ITEM_ROLE_REFRESH_RATE).toUInt();
  for (int Rate : aMenuRates) {
    // The label doubles as the command argument, so changing its wording changes what the action
    // has to parse.
    QAction* pAction = pSub->addAction(Rate == 0 ? QStringLiteral("Off") : TEXT_FormatFrequency(static_cast<U64>(Rate)));
    pAction->setCheckable(true);
    pAction->setChecked(static_cast<U32>(Rate) == Current);
  }
  // Connecting to the submenu's own signal keeps actions of the surrounding menu out of the
  // handler.
  connect(pSub, &QMenu::triggered, this, &CWatchWindow::OnRefreshRateMenuActionTriggered);
}

// ---------------------------------------------------------------------------------------
// Memory zones

void CWatchWindow::OnActionSetItemMemZoneTriggered() {
  if (!ACTION_CheckArgCount(ID_EDIT_MEM_ZONE, 1)) return;
  const QStringList Args = ACTION_GetArgs(ID_EDIT_MEM_ZONE);
  const QString sSymbol = Args.value(0);
  const QModelIndex Item = FindItem(sSymbol, Qt::CaseSensitive);
  if (!Item.isValid()) {
    ReportInvalidParam(ID_EDIT_MEM_ZONE, sSymbol);
    return;
  }
  const QModelIndex Cell = Item.siblingAtColumn(0);
  // A missing second argument yields an empty string, which means no zone of its own; the Type
  // column then shows no "via" suffix.
  WatchModel->setData(Cell, Args.value(1), ITEM_ROLE_MEM_ZONE);
  // The value is read again, now through the item's zone.
  SetItemData(Cell, ITEM_ROLE_READ_STATE, SRS_STALE, true, true);
  WatchModel->NotifyDataChanged(Cell, Cell.siblingAtColumn(SYMCOL_COUNT - 1));
  RepaintView();
}

void CWatchWindow::OnMemZoneMenuActionTriggered(QAction* pAction) {
  const QModelIndex Current = MapToSource(GetCurrentIndex(0));
  if (!pAction || !Current.isValid()) return;
  QString sZone = pAction->text().trimmed();
  // An empty zone name is how the model stores "no own zone", so this entry clears the setting.
  if (sZone == QLatin1String("Default")) sZone.clear();
  const QString sName = WatchModel->data(Current.siblingAtColumn(0), Qt::DisplayRole).toString();
  SYMWIN_PerformCommand(ID_EDIT_MEM_ZONE, {sName, sZone});
  RepaintView();
}

void CWatchWindow::AddMemZoneMenu(QMenu* pMenu, const QModelIndex& Item) {
  const CDevice* pDevice = CDevice::GetInstance();
  // Without any zone reported by the device there is nothing to choose, and no submenu is added.
  if (!pMenu || !Item.isValid() || pDevice->GetNumMemZones() < 1) return;
  QMenu* pSub = pMenu->addMenu(QStringLiteral("Memory &Zone"));
  const QString sItemZone = WatchModel->data(Item.siblingAtColumn(0), ITEM_ROLE_MEM_ZONE).toString();
  for (int i = 0; i < pDevice->GetNumMemZones(); ++i) {
    const char* sName = i < 16 ? pDevice->GetMemZoneName(i) : nullptr;
    const QString sZone = sName ? QString::fromUtf8(sName) : QString();
    // The leading space is for display; the handler trims it before the name is used as a zone.
    QAction* pAction = pSub->addAction(QLatin1Char(' ') + sZone);
    pAction->setCheckable(true);
    pAction->setChecked(UTIL_IsSameNameOrDefault(sZone, sItemZone));
  }
  connect(pSub, &QMenu::triggered, this, &CWatchWindow::OnMemZoneMenuActionTriggered);
}

// ---------------------------------------------------------------------------------------
// Background memory access and the live update

void CWatchWindow::UpdateBmaState() {
  // This flag gates both UpdateLiveTimerState and the timeout handler. The settling run that
  // follows lets the timer react whether access was gained or lost.
  SetFlag(WF_LIVE_ACCESS, CDevice::GetInstance()->HasBMACapability());
  StartSettlingRun();
}

void CWatchWindow::UpdateRefreshColumn() {
  const bool Available = RefreshColumnAllowed && BmaCapability() != 0;
  if (Available == RefreshColumnAvailable) return;
  RefreshColumnAvailable = Available;
  // The column menu has to follow the column's availability, or it would offer a column that
  // cannot be used.
  MenuExcludedColumns[SYMCOL_REFRESH] = !Available;
  ShowColumn(SYMCOL_REFRESH, Available, false);
}

// Asking has a side effect: each returned item gets its time stamp renewed, so a second call
// straight afterwards would not return it again. Callers must therefore really read what they
// receive.
QModelIndexList CWatchWindow::GetDueItems() {
  QModelIndexList Due;
  const U64 Now = static_cast<U64>(QDateTime::currentMSecsSinceEpoch());
  for (const QModelIndex& i : GetRefreshItems(0)) {
    const U32 Rate = WatchModel->data(i, ITEM_ROLE_REFRESH_RATE).toUInt();
    // The zero test must come before the period is computed, which divides by the rate.
    if (Rate == 0 || WatchModel->IsEntryRow(i)) continue;
    // Times are kept by item key and not by row, so moving rows does not mix them up.
    const U32 Key = WatchModel->data(i, ITEM_ROLE_KEY).toUInt();
    const U64 Period = static_cast<U64>(static_cast<int>(1000.0 / Rate));
    // The comparison is strict and happens on 50 ms ticks: at 5 Hz the period is 200 ms, so an
    // item at exactly 200 ms waits for the next tick. An item never read has time 0 and is due at
    // once. If the clock is set back, the unsigned difference wraps to a huge value and the item
    // is due instead of stuck.
    if (Now - LastLiveRead.value(Key, 0) > Period) {
      LastLiveRead[Key] = Now;
      Due << i;
    }
  }
  return Due;
}

void CWatchWindow::OnLiveUpdateTimerTimeout() {
  UpdateLiveTimerState();
  const IWindowDevice& Device = WINDOW_GetDevice();
  // These tests come before GetDueItems, so a tick skipped while the window is hidden or a cell is
  // being edited uses up no item's period.
  if (!WatchModel || WatchModel->Expressions.isEmpty() || !IsVisible() || !TestFlag(WF_LIVE_ACCESS) ||
      IsEditingItem(QModelIndex()) || Device.IsHalted()) {
    return;
  }
  if (LiveTimer->interval() == SETTLING_MS) {
    // The timer must be stopped first; UpdateLiveTimerState would otherwise find it active, return
    // early and never switch to the live interval.
    LiveTimer->stop();
    UpdateLiveTimerState();
    return;
  }
  const QModelIndexList Due = GetDueItems();
  // This also protects the call below: EvaluateRows takes an empty list to mean all rows.
  if (Due.isEmpty()) return;
  QSet<QPersistentModelIndex> TopSet;
  QModelIndexList Tops;
  for (const QModelIndex& i : Due) {
    WatchModel->MarkRead(i, SRS_CURRENT);
    QModelIndex Top = i.siblingAtColumn(0);
    while (Top.parent().isValid()) Top = Top.parent();
    // Due items may be members deep in a tree, but only whole expressions can be evaluated. Two
    // due members of one structure lead to a single evaluation of their top row.
    if (!TopSet.contains(Top)) {
      TopSet.insert(Top);
      Tops << Top;
    }
  }
  SelectEvalScope();
  const QSymbolList Results = EvaluateRows(Tops);
  // Results and Tops are matched by position, so the order of Tops must not change between the
  // evaluation and this loop.
  for (int k = 0; k < Results.size() && k < Tops.size(); ++k) {
    const CSymbol* pSym = WatchModel->GetTopLevelSymbol(Tops[k].row());
    // An evaluation that finds no location while the target runs (a GDB server gives no
    // registers then) tells nothing about the storage: the row keeps the one it has.
    const ELF_SYM_LOC Loc = Results[k].GetDataLoc();
    if (pSym && Loc.NumPieces != 0 && !SYMWIN_IsSameLoc(pSym->GetDataLoc(), Loc)) {
      // A pointer in the expression changed: the expression now names other storage.
      OnUpdateTimerTimeout();
      // One moved location is enough: the general update takes over, and the remaining comparisons
      // and stale marks are skipped.
      return;
    }
  }
  for (const QModelIndex& i : Due) {
    // Reached only when no expression was found to have moved, so the new reads go to the storage
    // the rows already describe.
    if (WatchModel->GetReadState(i) != SRS_STALE) WatchModel->MarkRead(i, SRS_STALE);
  }
  // The stale rows are read as they are painted; reading them here as well keeps the
  // rate when the view is not painted (covered, or on a screen without updates).
  RepaintView();
  RefreshStaleItems();
}

// ---------------------------------------------------------------------------------------
// Events

void CWatchWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  CSymbolsWindow::OnDeviceConnectDone(Mode);
  // Column and access flag depend on the connected device, so both are worked out again on each
  // connection.
  UpdateRefreshColumn();
  UpdateBmaState();
  RepaintView();
  UpdateActionStates();
}

void CWatchWindow::OnDeviceConfigParamChanged(int ParamID, int Value) {
  CSymbolsWindow::OnDeviceConfigParamChanged(ParamID, Value);
  // Another device may offer different background access; other parameters do not affect this
  // window's live state.
  if (ParamID != DCP_DEVICE_INDEX) return;
  UpdateRefreshColumn();
  UpdateBmaState();
}

void CWatchWindow::OnSysVarChanged(int VarID, I64) {
  // Permission to emulate background access by brief halts can change during a session, and the
  // access flag has to follow it.
  if (VarID == VAR_ALLOW_BMA_EMULATION) UpdateBmaState();
}

void CWatchWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  // Live reads do not begin with the resume itself. A step that halts again within 100 ms ends the
  // settling run before any live tick.
  StartSettlingRun();
  CSymbolsWindow::OnDeviceResumeDone(Mode);
}

// The live update serves a running target only: a halt or a step ends it at once (the
// resume of a step has started a settling run), and the halt's full refresh shows the
// values.
void CWatchWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  CSymbolsWindow::OnDeviceHaltDone(PC, Reason);
  UpdateLiveTimerState();
}

void CWatchWindow::OnDeviceStepped(U64 PC) {
  CSymbolsWindow::OnDeviceStepped(PC);
  UpdateLiveTimerState();
}
