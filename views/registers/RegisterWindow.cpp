// The Registers window: construction, title, session settings, device
// events, periodic refresh, frame following and the register services.

#include "commands/ShowActionIds.h"
#include "views/registers/RegisterWindow.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include "base/AppPaths.h"
#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/LineQueries.h"
#include "expr/CallStack.h"
#include "expr/UnwindHost.h"
#include "gui/Dialog.h"
#include "gui/DockWindow.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/ToolTip.h"
#include "gui/Views.h"
#include "gui/WindowDevice.h"
#include "project/Project.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"
#include "views/registers/RegisterFilterDialog.h"
#include "views/registers/RegisterProxyModel.h"
#include "views/registers/RegistersDataModel.h"
#include "views/source/FileFinder.h"

namespace {

using namespace ShowCommandIds;

// IsMatched() uses this count to pick a window by number, so it must rise and fall in step with
// CreatedWindows(): the constructor changes both at its end, the destructor both at its start.
int s_NumRegisterWindows = 0;

// The commands of the context menu.

QList<CRegisterWindow*>& CreatedWindows() {
  // A function-local static is built on the first call, so the list is ready for the first window
  // whatever the order of static initialization across source files.
  static QList<CRegisterWindow*> s_List;
  return s_List;
}

std::function<QList<CWindow*>()>& WindowListQuery() {
  static std::function<QList<CWindow*>()> s_pfQuery;
  return s_pfQuery;
}

// The probe register indexes of the core's registers, for the frames above
// the innermost one (shared by all register windows).
QList<U32>& FrameRegIndexes() {
  // OnCallFrameEvaluated() empties and refills this list before it reads it, so nothing carries
  // over from one frame or window to the next.
  static QList<U32> s_List;
  return s_List;
}

// Entry i of this table labels the rate in entry i of REFRESH_RATES, and both follow the index of
// the combo box. GetRefreshRate() and SetRefreshRate() have the length 4 written into their
// bounds, so a new rate must be added in all of these places.
const char* const REFRESH_TEXTS[] = {" off", " 1 Hz", " 2 Hz", " 5 Hz"};
const int REFRESH_RATES[] = {0, 1, 2, 5};

// A disconnected target counts as not running, which is what ends the chain of periodic refreshes
// after a disconnect.
bool IsTargetRunning() {
  const IWindowDevice& Dev = WINDOW_GetDevice();
  return Dev.IsConnected() && !Dev.IsHalted();
}

// The address size in bytes, 4 when the core reports none. Callers double it to get hex digits: 4
// bytes give 8 digits, 8 bytes give 16.
U32 AddrSize() {
  const U32 n = CORE_GetStaticInfo().AddrSize;
  return n == 0 ? 4 : n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

CRegisterWindow::CRegisterWindow(QWidget* pParent) : CModelViewWindow(pParent, QStringLiteral("Registers")) {
  m_IsAutoColumnWanted = false;
  m_pModel = new CRegistersDataModel(this);
  auto* pView = new CTreeView(this, false);
  SetView(pView, true);
  m_pProxy = new CRegisterProxyModel(pView, m_pModel);
  SetDataModel(m_pModel, m_pProxy);

  setObjectName(pParent ? pParent->objectName() : QStringLiteral("Registers"));
  m_pActionFilter = new QAction(this);
  m_pActionFilter->setObjectName(QStringLiteral("actionRegShowFilterDialog"));
  m_pActionFilter->setText(QStringLiteral("&Display Registers..."));
  m_pActionFilter->setToolTip(QStringLiteral("Select Register Groups to Display"));
  m_pActionFilter->setIcon(QIcon(QStringLiteral(":/Resources/Icons/counter-reset.png")));
  m_pPeriodicTimer = new QTimer(this);
  // Single shot, because OnPeriodicRefreshTimeout() decides after each pass whether to go on and
  // with which interval.
  m_pPeriodicTimer->setSingleShot(true);
  // With interval 0 the first refresh comes as soon as the event loop is free; the handler then
  // sets the real period.
  m_pPeriodicTimer->setInterval(0);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  // This swaps the visual places only. The logical numbers stay, so the code below still uses 0
  // for the name and 1 for the Auto column.
  Header->swapSections(0, 1);
  SetColumnFlags(0, 0x01);
  SetColumnFlags(2, 0x08);
  SetColumnFlags(3, 0x08);
  CModelViewWindow::ShowColumn(3, false, false);
  SetColumnChangeHighlight(2, true);
  SetFlag(WF_FOLLOW_TARGET, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // The order matters from here on: the filter action, the timer and the view's models must exist
  // before RegisterActions() and ConnectOwnSignals() use them.
  CreateToolBar();
  RegisterActions();
  ConnectOwnSignals();

  m_pModel->Clear();
  m_pProxy->ClearFilteredItems();
  CModelViewWindow::Clear();
  UpdateAutoColumn();
  // Covers a window that is opened while the target is already running, when no resume or attach
  // event will follow to start the timer.
  StartPeriodicRefresh();
  // The window is listed last, so that GetInstance() cannot hand out one that is still being set
  // up.
  CreatedWindows().append(this);
  ++s_NumRegisterWindows;
}

CRegisterWindow::~CRegisterWindow() {
  --s_NumRegisterWindows;
  CreatedWindows().removeAll(this);
  // The views go before the model they show.
  SetDataModel(nullptr, nullptr);
  // The proxy refers to the model and therefore goes first. The base class pointers ProxyModel and
  // DataModel are nulled as well, because the base destructor runs after this one and must not
  // find deleted objects there.
  delete m_pProxy;
  m_pProxy = nullptr;
  ProxyModel = nullptr;
  if (View) View->setModel(nullptr);
  delete m_pModel;
  m_pModel = nullptr;
  DataModel = nullptr;
}

void CRegisterWindow::ConnectOwnSignals() {
  connect(m_pActionFilter, &QAction::triggered, this, &CRegisterWindow::OnActionFilterDialogTriggered);
  connect(m_pPeriodicTimer, &QTimer::timeout, this, &CRegisterWindow::OnPeriodicRefreshTimeout);
  // A unique connection: if the same signal is already connected to this slot, a second connection
  // would open the menu twice for one click.
  connect(View, &QWidget::customContextMenuRequested, this, &CRegisterWindow::OnContextMenuRequested,
          Qt::UniqueConnection);
  // This binds to the selection model the view has at this moment. A Qt item view creates a new
  // one in setModel(), so giving the view another model later would require this connection again.
  connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
}

void CRegisterWindow::CreateToolBar() {
  // A repeated call keeps the existing bar, and with it the chosen refresh rate.
  if (m_pToolBar) {
    return;
  }
  m_pToolBar = new QToolBar(this);
  m_pToolBar->setMovable(false);
  auto* pSpacer = new QLabel(m_pToolBar);
  // The empty expanding label takes up the free width and so pushes the refresh controls to the
  // right end of the bar.
  pSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_pToolBar->addWidget(pSpacer);
  m_pToolBar->addWidget(new QLabel(QStringLiteral("Auto Refresh: "), m_pToolBar));
  m_pRefreshCombo = new CComboBox(m_pToolBar);
  m_pRefreshCombo->setFrame(false);
  for (const char* s : REFRESH_TEXTS) {
    m_pRefreshCombo->addItem(QLatin1String(s));
  }
  // Entry 1 is 1 Hz, the rate in force until a session setting or the user changes it.
  m_pRefreshCombo->setCurrentIndex(1);
  m_pRefreshCombo->setMinimumWidth(static_cast<int>(m_pRefreshCombo->minimumSizeHint().width() * 1.33));
  m_pToolBar->addWidget(m_pRefreshCombo);
  addToolBar(Qt::TopToolBarArea, m_pToolBar);
  UpdateToolBarHeight();
  // Hiding the bar does not stop the refresh: GetRefreshRate() asks the combo box for its entry,
  // not whether it can be seen.
  m_pToolBar->hide();
}

void CRegisterWindow::RegisterActions() {
  if (m_pActionFilter) {
    addAction(m_pActionFilter);
  }
}

// ---------------------------------------------------------------------------------------
// Instances

CRegisterWindow* CRegisterWindow::GetInstance(int Index) {
  if (Index < 0) {
    return nullptr;
  }
  // A registered query takes precedence over the creation order, so the same index may mean
  // another window once the query is set. An entry that is no register window gives null through
  // the cast.
  if (WindowListQuery()) {
    const QList<CWindow*> List = WindowListQuery()();
    return Index < List.size() ? qobject_cast<CRegisterWindow*>(List.at(Index)) : nullptr;
  }
  return Index < CreatedWindows().size() ? CreatedWindows().at(Index) : nullptr;
}

void CRegisterWindow::SetWindowListQuery(std::function<QList<CWindow*>()> pfQuery) {
  WindowListQuery() = std::move(pfQuery);
}

int CRegisterWindow::GetInstanceCount() { return s_NumRegisterWindows; }

bool CRegisterWindow::MatchesWindowLine(const QString& sLine) {
  // The closing quote is left out on purpose of the prefix, so that a line with a numbered name
  // such as OpenWindow="Registers 2" matches too.
  return sLine.startsWith(QStringLiteral("OpenWindow=\"Registers"));
}

bool CRegisterWindow::IsMatched(const QString& sInput) {
  // The bare name stands for the window whose name contains the current window count: with two
  // windows open, "Registers" matches "Registers 2" but not "Registers 1".
  if (sInput == QLatin1String("Registers")) {
    return GetName().contains(QString::number(s_NumRegisterWindows));
  }
  return CWindow::IsMatched(sInput);
}

// The names come from the top-level rows of the proxy, so the title reflects the group filter.
// Duplicates are listed once: rows A, B, A in a window named Registers give "Registers (A, B)";
// without rows the plain name remains.
QString CRegisterWindow::GetDisplayName() {
  QStringList Texts;
  const int n = m_pProxy ? m_pProxy->rowCount() : 0;
  for (int r = 0; r < n; ++r) {
    const QString s = m_pProxy->index(r, 0).data(Qt::DisplayRole).toString();
    if (!s.isEmpty() && !Texts.contains(s)) {
      Texts << s;
    }
  }
  return Texts.isEmpty() ? GetName() : GetName() + QStringLiteral(" (") + Texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void CRegisterWindow::SetName(const QString& sName) {
  CWindow::SetName(sName);
  UpdateTitle();
}

// ---------------------------------------------------------------------------------------
// Contents

void CRegisterWindow::Clear() {
  if (m_pModel) m_pModel->Clear();
  if (m_pProxy) m_pProxy->ClearFilteredItems();
  CModelViewWindow::Clear();
}

void CRegisterWindow::Init() {
  QElapsedTimer Timer;
  Timer.start();
  Invalidate();
  // Without a selected device the tree is not built here. HasRegisters() then stays false for an
  // empty window, and OnVisibilityChanged() calls Init() again the next time the window is shown.
  if (CDevice::GetInstance()->GetConfig().DeviceIndex >= 0) {
    // The core reports bytes and the model wants bits: 4 becomes 32, 8 becomes 64, and an unknown
    // size of 0 falls back to 32.
    m_pModel->SetCoreRegBits(CORE_GetStaticInfo().RegSize > 0 ? CORE_GetStaticInfo().RegSize * 8 : 32);
    m_pModel->SetSvdFiles(GetSvdFiles());
  }
  emit ContentChanged();
  if (View && View->model()) {
    View->collapseAll();
    ExpandFirstGroup();
  }
  // The text shows milliseconds, a colon and the remaining microseconds in three digits: 12345678
  // ns are printed as "12:345 ms".
  const qint64 Ns = Timer.nsecsElapsed();
  qDebug().noquote() << QStringLiteral("Register window initialized in ") +
                            QString::asprintf("%d:%03d ms", static_cast<int>(Ns / 1000000),
                                              static_cast<int>((Ns / 1000) % 1000));
}

bool CRegisterWindow::HasRegisters() const { return m_pModel && m_pModel->rowCount() > 0; }

void CRegisterWindow::ExpandFirstGroup() {
  if (!View || !m_pProxy || m_pProxy->rowCount() == 0) {
    return;
  }
  // Expanded as the user expands, so that the window knows them expanded (Collapse All).
  const QModelIndex First = m_pProxy->index(0, 0);
  ExpandItem(First);
  // Beyond the first top-level row, one more level is opened: the first CPU group that has
  // children. The loop runs over filtered rows, but whether a group is empty is judged by its item
  // in the source model.
  for (int r = 0; r < m_pProxy->rowCount(First); ++r) {
    const QModelIndex Child = m_pProxy->index(r, 0, First);
    const REG_ITEM* p = REG_ItemOf(MapToSource(Child));
    if (p && p->Kind == RIT_CPU_GROUP && !p->Children.empty()) {
      ExpandItem(Child);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Title

QString CRegisterWindow::GetSelectedFrameText(bool OnlyOuterFrames) const {
  // The call stack describes a halted target, so while it runs there is no frame to name and the
  // title falls back to the group list.
  if (IsTargetRunning()) {
    return QString();
  }
  CCallStack* pStack = CCallStack::GetInstance();
  const int Sel = pStack->GetSelectedIndex();
  // Index 0 is the innermost frame and a negative index means no selection. Both count as nothing
  // special to show when the caller asks for outer frames only.
  if (Sel <= 0 && OnlyOuterFrames) {
    return QString();
  }
  const CCallFrame* pFrame = (Sel >= 0 && Sel < pStack->GetNumFrames()) ? pStack->GetFrame(Sel, -1) : nullptr;
  if (!pFrame) {
    return QString();
  }
  // The function's symbol name is preferred. Without one, a known PC is shown in hex at full
  // address width, for example 8 digits for 4-byte addresses; an unknown PC gives no text.
  if (pFrame->Func != 0) {
    const QString s = ELFWRAP_GetSymName(pFrame->Func, 0);
    if (!s.isEmpty()) {
      return s;
    }
  }
  if (pFrame->PCState == VS_KNOWN) {
    return TEXT_FormatHex(pFrame->PC, static_cast<int>(2 * AddrSize()), true);
  }
  return QString();
}

void CRegisterWindow::UpdateTitle() {
  // With another task's context shown even its innermost frame is named.
  const QString sFrame = GetSelectedFrameText(UNWIND_GetActiveTaskId() == 0);
  // The frame text replaces the group list rather than joining it: "Registers @ main" as opposed
  // to "Registers (A, B)".
  const QString sTitle = sFrame.isEmpty() ? GetDisplayName() : GetName() + QStringLiteral(" @ ") + sFrame;
  SetWindowTitle(sTitle);
  if (GetDock()) {
    GetDock()->setWindowTitle(sTitle);
  }
}

void CRegisterWindow::OnContentChanged() {
  // The title lists the visible top-level rows, so it has to be rebuilt whenever the contents or
  // the filter change.
  UpdateTitle();
  CModelViewWindow::OnContentChanged();
}

void CRegisterWindow::OnVisibilityChanged(bool IsVisible) {
  UpdateTitle();
  // The tree is built lazily: a window that is still empty is filled when it becomes visible, one
  // that already has registers keeps them.
  if (IsVisible && m_pModel && !HasRegisters()) {
    Init();
  }
  AdjustColumnWidths();
  CWindow::OnVisibilityChanged(IsVisible);
}

// ---------------------------------------------------------------------------------------
// Session settings

QList<int> CRegisterWindow::GetUserSettings() {
  QList<int> List = CModelViewWindow::GetUserSettings();
  // These ids must differ from those of CModelViewWindow, because the switches below test them
  // before the base class is asked.
  List << USER_SETTING_FILTERED_ITEMS << USER_SETTING_REFRESH_RATE;
  return List;
}

int CRegisterWindow::GetUserSetting(const QString& sName) {
  // The strings here and in GetUserSettingName() must stay the same, as SetUserSetting() finds its
  // setting through this lookup.
  if (sName == QLatin1String("FilteredItems")) return USER_SETTING_FILTERED_ITEMS;
  if (sName == QLatin1String("RefreshRate")) return USER_SETTING_REFRESH_RATE;
  return CModelViewWindow::GetUserSetting(sName);
}

QString CRegisterWindow::GetUserSettingName(int Setting) {
  switch (Setting) {
    case USER_SETTING_FILTERED_ITEMS: return QStringLiteral("FilteredItems");
    case USER_SETTING_REFRESH_RATE: return QStringLiteral("RefreshRate");
    default: return CModelViewWindow::GetUserSettingName(Setting);
  }
}

QString CRegisterWindow::GetUserSettingValueStr(int Setting) {
  switch (Setting) {
    case USER_SETTING_FILTERED_ITEMS:
      // The filter is written as one bracketed text such as "[A;B]", or "[]" when it is empty.
      // SetUserSetting() strips all brackets and splits at semicolons, so item names must contain
      // none of these characters.
      return QLatin1Char('[') + (m_pProxy ? m_pProxy->GetFilteredItems().join(QLatin1Char(';')) : QString()) +
             QLatin1Char(']');
    case USER_SETTING_REFRESH_RATE: return QString::number(GetRefreshRate());
    default: return CModelViewWindow::GetUserSettingValueStr(Setting);
  }
}

bool CRegisterWindow::IsUserSettingKept(int Setting) {
  if (Setting == USER_SETTING_FILTERED_ITEMS) {
    return GUI_TestSessionSaveFlag(DISABLE_SAVE_SELECTED_REGS);
  }
  return CModelViewWindow::IsUserSettingKept(Setting);
}

bool CRegisterWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  const int Id = GetUserSetting(sName);
  if (Id == USER_SETTING_FILTERED_ITEMS) {
    QString sText = sValue;
    sText.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    QStringList Items = sText.split(QLatin1Char(';'));
    // Splitting an empty text gives one empty string, not an empty list. Dropping the empty parts
    // turns "[]" into no items and "[A;;B]" into A and B.
    Items.removeAll(QString());
    if (m_pProxy) m_pProxy->SetFilteredItems(Items);
    emit ContentChanged();
    ExpandFirstGroup();
    return true;
  }
  if (Id == USER_SETTING_REFRESH_RATE) {
    // Text that is no number converts to 0, which switches the refresh off.
    SetRefreshRate(sValue.trimmed().toInt());
    return true;
  }
  return CModelViewWindow::SetUserSetting(sName, sValue);
}

int CRegisterWindow::GetRefreshRate() const {
  if (!m_pToolBar || !m_pRefreshCombo) {
    return 0;
  }
  const int i = m_pRefreshCombo->currentIndex();
  return i >= 0 && i < 4 ? REFRESH_RATES[i] : 0;
}

void CRegisterWindow::SetRefreshRate(int Hz) {
  if (!m_pRefreshCombo) {
    return;
  }
  // A rate that is not in the table selects entry 0, off: 5 selects entry 3, while 3 finds no
  // match and turns the refresh off.
  int Entry = 0;
  for (int i = 1; i < 4; ++i) {
    if (REFRESH_RATES[i] == Hz) Entry = i;
  }
  m_pRefreshCombo->setCurrentIndex(Entry);
}

// ---------------------------------------------------------------------------------------
// Periodic refresh of the Auto registers

void CRegisterWindow::StartPeriodicRefresh() {
  // Needs background memory access, since reading must not depend on a halt. While the target is
  // halted the timer stays off; OnDeviceResumeDone() calls this again.
  if (CDevice::GetInstance()->HasBMACapability() && !WINDOW_GetDevice().IsHalted()) {
    m_pPeriodicTimer->start();
  }
}

void CRegisterWindow::OnPeriodicRefreshTimeout() {
  // The rate is read anew on each timeout, so a change in the combo box takes effect by itself
  // after the interval already under way.
  const int Rate = GetRefreshRate();
  if (Rate > 0 && m_pModel) {
    const U32 Flags = CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) == 1 ? 0x12 : 0x1A;
    // Only rows in the visible part of the view are considered, which keeps the traffic to the
    // target small however large the register tree is.
    for (const QModelIndex& Index : GetViewportItems(0)) {
      const REG_ITEM* p = REG_ItemOf(Index);
      if (!p || p->Kind != RIT_REGISTER || !p->AutoUpdate) {
        continue;
      }
      bool HasAddr = false;
      const U64 Addr = m_pModel->GetItemAddress(p, &HasAddr);
      // The size changes from bits to bytes with 8 as the upper limit: 32 bits give 4, 128 bits
      // give 8. Anything below 8 bits gives 0 and is skipped.
      const U32 NumBytes = p->Size >= 64 ? 8 : static_cast<U32>(p->Size / 8);
      if (HasAddr && NumBytes > 0) {
        // The call does not wait for the data. Memory that has been read comes in through
        // OnDeviceReadMemDone(), which passes it to the model.
        CDeviceDataManager::GetInstance()->ReadMemAsync(this, Addr, NumBytes, nullptr, 0, AW_ANY, Flags);
      }
    }
  }
  if (IsTargetRunning()) {
    // The period is 1000 ms divided by the rate, so 5 Hz gives 200 ms. With the refresh off the
    // timer still ticks once a second without reading, so that switching it on later is noticed.
    // Once the target no longer runs, the timer is not started again.
    m_pPeriodicTimer->setInterval(Rate > 0 ? 1000 / Rate : 1000);
    m_pPeriodicTimer->start();
  }
}

// ---------------------------------------------------------------------------------------
// Auto column

void CRegisterWindow::UpdateAutoColumn() {
  if (!Header) {
    return;
  }
  // The column makes sense only with a connection and background memory access. What the user
  // wants is kept apart in m_IsAutoColumnWanted, so the column can vanish on disconnect and come
  // back on the next connect.
  const bool IsAvailable =
      WINDOW_GetDevice().IsConnected() && CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) != 0;
  const bool IsShown = IsAvailable && m_IsAutoColumnWanted;
  if (IsAvailable != IsColumnHideable(1)) {
    SetColumnHideable(1, IsAvailable);
  }
  // Hidden equal to shown means the header is in the opposite state of the wanted one, so this
  // acts only on a real change. The base version is called because the override would record this
  // automatic change as the user's wish.
  if (Header->isSectionHidden(1) == IsShown) {
    CModelViewWindow::ShowColumn(1, IsShown, false);
  }
}

void CRegisterWindow::ShowColumn(int Col, bool Show, bool Resize) {
  // Showing or hiding the column is taken as a wish only while connected; without a connection the
  // column is unavailable anyway and its state says nothing about what the user wants.
  if (Col == 1 && WINDOW_GetDevice().IsConnected()) {
    m_IsAutoColumnWanted = Show;
  }
  CModelViewWindow::ShowColumn(Col, Show, Resize);
}

void CRegisterWindow::OnProjectFileOpened(const QString& sFilePath) {
  if (Header) {
    // The visibility found in the header when a project is opened becomes the wish. It must be
    // read before UpdateAutoColumn(), which may hide the column for lack of a connection.
    m_IsAutoColumnWanted = !Header->isSectionHidden(1);
  }
  UpdateAutoColumn();
  CModelViewWindow::OnProjectFileOpened(sFilePath);
}

// ---------------------------------------------------------------------------------------
// Device events

void CRegisterWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  Invalidate();
  UpdateAutoColumn();
  emit ContentChanged();
  Repaint();
  UpdateActions();
  // An attach can find the target already running, with no resume event to follow. After the other
  // connect modes the refresh starts with the next resume.
  if (Mode == CM_ATTACH) {
    StartPeriodicRefresh();
  }
}

void CRegisterWindow::OnDeviceDisconnectDone() {
  UpdateAutoColumn();
  Invalidate();
  // The constructor turns this flag off, so unless it is set later the tree stays visible after a
  // disconnect.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) {
    Clear();
  }
  Repaint();
  UpdateActions();
  emit ContentChanged();
}

void CRegisterWindow::OnDeviceResumeDone(RESUME_MODES Mode) {
  // The caches are cleared for a resume in mode GO_USER alone; the periodic refresh below starts
  // again after a resume of any mode.
  if (Mode == GO_USER && m_pModel) {
    m_pModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
  }
  StartPeriodicRefresh();
  CModelViewWindow::OnDeviceResumeDone(Mode);
}

void CRegisterWindow::OnDeviceHaltDone(U64 PC, HALT_REASONS Reason) {
  // While the target ran there was no frame text, so the title is rebuilt now that frames can be
  // named again.
  UpdateTitle();
  if (m_pModel) m_pModel->ClearCaches(ITEM_ROLE_READ_STATE + 1);
  CWindow::OnDeviceHaltDone(PC, Reason);
}

void CRegisterWindow::OnDeviceResetDone(U64 PC, RESET_MODES Mode) {
  UpdateTitle();
  Invalidate();
  CWindow::OnDeviceHaltDone(PC, static_cast<HALT_REASONS>(Mode));
}

void CRegisterWindow::OnDeviceStepped(U64 PC) {
  UpdateTitle();
  CModelViewWindow::OnDeviceStepped(PC);
}

void CRegisterWindow::OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8*) {
  // Reads from a named memory zone are ignored, because the model matches by plain address. Unlike
  // the register handlers below this one does not ask for IsActive().
  if (sZone != nullptr || !IsVisible() || IsEmpty() || !m_pModel) {
    return;
  }
  m_pModel->OnMemRead(Addr, Size, paData);
}

void CRegisterWindow::OnDeviceReadRegsDone(U32 Cnt, U32* paTriloRegIdxs, U64*, U8*) {
  // Core registers just read belong to the live context. While the window shows another one, they
  // must not be taken over as its values.
  if (!IsVisible() || !IsActive() || IsEmpty() || !m_pModel || !CRegistersDataModel::IsLiveRegisterContext()) {
    return;
  }
  // Only the register indexes are passed on; the values and states in the event are left unused.
  m_pModel->OnRegsRead(Cnt, paTriloRegIdxs);
}

void CRegisterWindow::OnDeviceReadSysRegDone(const char* sReg, U64) {
  if (IsVisible() && IsActive() && !IsEmpty() && m_pModel) {
    m_pModel->OnSysRegRead(sReg);
  }
}

// A failed read takes the same path as a finished one, so the model learns of it too. The 0 is a
// filler that the handler ignores.
void CRegisterWindow::OnDeviceReadSysRegFailed(const char* sReg) { OnDeviceReadSysRegDone(sReg, 0); }

// ---------------------------------------------------------------------------------------
// Reading values

void CRegisterWindow::RefreshSelectedItems() { RefreshStaleItems(); }

void CRegisterWindow::OnUpdateTimerTimeout() {
  // Stale values are fetched only for a window that can be seen and while the target is halted;
  // the running case belongs to the periodic timer.
  if (IsVisible() && WINDOW_GetDevice().IsHalted()) {
    RefreshSelectedItems();
  }
}

// The view hands out proxy indexes, but REG_ItemOf() and the model work on source indexes. Without
// a current row the result is an invalid index.
QModelIndex CRegisterWindow::CurrentSourceIndex() {
  const QModelIndex Current = GetCurrentIndex(-1);
  return Current.isValid() ? MapToSource(Current) : QModelIndex();
}

void CRegisterWindow::OnActionRefreshItemTriggered() {
  const QModelIndex Index = CurrentSourceIndex();
  if (Index.isValid() && m_pModel) {
    const QModelIndex First = Index.siblingAtColumn(0);
    m_pModel->InvalidateItem(First);
    m_pModel->RefreshItem(First);
  }
}

void CRegisterWindow::OnActionRefreshAllTriggered() {
  // Must come before the refresh, which deals with stale items only and would otherwise pass over
  // values that still count as current.
  Invalidate();
  RefreshSelectedItems();
}

// A new unwind (another task's context shown, or the CPU's again) selects frame 0 without
// evaluating it: the title follows here.
void CRegisterWindow::OnCallStackUnwinded() { UpdateTitle(); }

void CRegisterWindow::OnCallFrameEvaluated(int StackPos, U32 Cnt, U64*, U8*) {
  CCallStack* pStack = CCallStack::GetInstance();
  if (!IsVisible() || !IsActive() || IsEmpty() || !m_pModel || StackPos < 0 || StackPos >= pStack->GetNumFrames()) {
    return;
  }
  UpdateTitle();
  // For the innermost frame of the live context the registers are those of the device, so the
  // normal update path is used. Without a usable PC the update gets all ones as the address and 1
  // as the flag.
  if (StackPos == 0 && CRegistersDataModel::IsLiveRegisterContext()) {
    Invalidate();
    const IWindowDevice& Dev = WINDOW_GetDevice();
    const bool HasNoPC = Dev.GetPCStatus() != 0;
    Update(HasNoPC ? ~0ull : Dev.GetPC(), HasNoPC ? 1 : 0);
    return;
  }
  // For other frames the table maps the core's register numbers 0, 1, 2 and so on to probe
  // indexes, which is the numbering OnRegsRead() expects.
  QList<U32>& Table = FrameRegIndexes();
  Table.clear();
  const U32 NumRegs = CORE_GetNumRegs();
  for (U32 i = 0; i < NumRegs; ++i) {
    const I32 Idx = CORE_GetTriloRegIndex(i);
    Table << static_cast<U32>(Idx);
  }
  m_pModel->ClearCaches(ITEM_ROLE_PREV_VALUE + 1);
  m_pModel->ClearCaches(ITEM_ROLE_CHANGE_LEVEL + 1);
  if (!Table.isEmpty()) {
    // A count of 0 stands for all registers. The count is also limited to the table size, so that
    // the model never reads past its end: 20 reported values with 17 registers give 17.
    m_pModel->OnRegsRead(std::min<U32>(Cnt == 0 ? NumRegs : Cnt, static_cast<U32>(Table.size())), Table.constData());
  }
  Repaint();
}

void CRegisterWindow::OnItemExpanded(const QModelIndex& Index) {
  CModelViewWindow::OnItemExpanded(Index);
  const QModelIndex Source = MapToSource(Index);
  const REG_ITEM* p = REG_ItemOf(Source);
  // When a register is opened, its child rows all get the same change level, whatever they held
  // before. The setter of CTableModel is called by name to store the role directly.
  if (p && p->Kind == RIT_REGISTER && m_pModel) {
    for (int r = 0; r < m_pModel->rowCount(Source); ++r) {
      m_pModel->CTableModel::setData(m_pModel->index(r, 0, Source), 4u, ITEM_ROLE_CHANGE_LEVEL);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Actions and menus

U64 CRegisterWindow::GetCurrentItemAddress(const REG_ITEM* pItem, bool* pIsValid) const {
  *pIsValid = false;
  if (!pItem || !m_pModel) {
    return 0;
  }
  // A memory-mapped register stands for its own address. For anything else the value itself is
  // used as an address, so a core register holding 0x20000000 leads the Show commands to that
  // location.
  if (pItem->Kind == RIT_REGISTER && REG_IsMemoryMapped(pItem)) {
    return m_pModel->GetItemAddress(pItem, pIsValid);
  }
  return m_pModel->ReadItemValue(pItem, pIsValid);
}

void CRegisterWindow::UpdateActions() {
  if (!m_pModel) {
    return;
  }
  const QModelIndex Index = CurrentSourceIndex();
  const REG_ITEM* pItem = REG_ItemOf(Index.isValid() ? Index.siblingAtColumn(0) : Index);
  bool IsValid = false;
  const U64 Value = GetCurrentItemAddress(pItem, &IsValid);
  const U64 Align = std::max<U32>(WINDOW_GetDevice().GetInstAlignment(), 1);
  // Rounds down to the start of an instruction: with an alignment of 2, 0x08000101 becomes
  // 0x08000100, which also drops the Thumb bit of an Arm code address. The lower limit of 1 above
  // prevents a division by zero.
  const U64 CodeAddr = Value - Value % Align;
  const bool IsField = pItem && pItem->Kind == RIT_FIELD;
  if (IsField) {
    static const int Formats[] = {DISPLAY_FORMAT_DEFAULT, 2, 8, 10, 16};
    for (int f : Formats) {
      if (QAction* pAction = GetDisplayFormatAction(f)) {
        pAction->setChecked(f == m_pModel->GetFieldDisplayFormat());
      }
    }
  }
  const int Digits = static_cast<int>(2 * AddrSize());
  // A bit field's value is no address, so the Show commands are hidden for fields as well as for
  // values that could not be read.
  const bool HasValue = IsValid && !IsField;
  if (HasValue) {
    // The data command gets the unrounded value and one address width as its size; the code
    // commands below get the rounded address.
    ACTION_SetArgValues(ID_SHOW_DATA, TEXT_FormatHex(Value, Digits, true), TEXT_FormatHex(AddrSize(), 0, true));
    ACTION_SetArgValues(ID_SHOW_SOURCE, TEXT_FormatHex(CodeAddr, Digits, true));
    ACTION_SetArgValues(ID_SHOW_DISASSEMBLY, TEXT_FormatHex(CodeAddr, Digits, true));
  }
  // The source command needs more than a value: line information must exist for the address, and
  // address 0 is ruled out.
  const bool HasSource = HasValue && CodeAddr != 0 && ELFWRAP_GetAddrSrcLoc(CodeAddr).IsValid();
  if (QAction* p = ACTION_GetQAction(ID_SHOW_DATA)) p->setVisible(HasValue);
  if (QAction* p = ACTION_GetQAction(ID_SHOW_DISASSEMBLY)) p->setVisible(HasValue);
  if (QAction* p = ACTION_GetQAction(ID_SHOW_SOURCE)) p->setVisible(HasSource);
}

void CRegisterWindow::OnDisplayFormatChanged(int Base) {
  if (!m_pModel) {
    return;
  }
  const REG_ITEM* pItem = REG_ItemOf(CurrentSourceIndex());
  // The field format is one setting of the model, shared by all fields, so changing it on one
  // field changes the others too. On any other row the window's own format is set.
  if (pItem && pItem->Kind == RIT_FIELD) {
    m_pModel->SetFieldDisplayFormat(static_cast<U8>(Base));
  } else {
    CWindow::OnDisplayFormatChanged(Base);
  }
  // Brings the check marks of the format actions in line with the new format.
  UpdateActions();
  if (View) View->viewport()->update();
}

void CRegisterWindow::OnContextMenuRequested(QPoint TablePos) {
  if (!View || !m_pModel || IsEmpty()) {
    return;
  }
  CPopupMenu Menu(this);
  const QModelIndex Index = CurrentSourceIndex();
  if (Index.isValid()) {
    if (REG_ItemOf(Index)) {
      // The Show actions are looked up by id and are not owned by this window, so their arguments
      // and visibility are set for the current row right before the menu offers them.
      UpdateActions();
      for (int Id : {ID_SHOW_SOURCE, ID_SHOW_DISASSEMBLY, ID_SHOW_DATA}) {
        if (QAction* p = ACTION_GetQAction(Id)) Menu.addAction(p);
      }
    }
    if (!Menu.isEmpty()) Menu.addSeparator();
    if (actionRefreshItem) Menu.addAction(actionRefreshItem);
    if (!Menu.isEmpty()) Menu.addSeparator();
  }
  // The window's formats only (the fields' own while a field is current): rows have none.
  CWindow::AddDisplayAllAsMenu(TablePos, &Menu);
  Menu.addSeparator();
  AddExpandCollapseActions(&Menu);
  Menu.addSeparator();
  Menu.addAction(m_pActionFilter);
  if (GetActionShowToolbar()) Menu.addAction(GetActionShowToolbar());
  if (!Menu.isEmpty()) {
    // For an item view the requested position is relative to the viewport, not to the view with
    // its header, hence the mapping through the viewport.
    MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
  }
}

void CRegisterWindow::OnActionFilterDialogTriggered() {
  // exec() runs a nested event loop in which the dialog may be destroyed along with its parent.
  // The guarded pointer is then null, and deleting it does nothing.
  QPointer<CRegisterFilterDialog> pDialog = new CRegisterFilterDialog(this);
  pDialog->LoadFromProxy(m_pProxy);
  const int Result = pDialog->exec();
  delete pDialog;
  if (Result == QDialog::Accepted) {
    emit ContentChanged();
    ExpandFirstGroup();
  }
  emit ContentChanged();
}

void CRegisterWindow::OnFilterSettingsChanged() {
  emit ContentChanged();
  ExpandFirstGroup();
}

void CRegisterWindow::SelectRegister(const QString& sName) {
  const QModelIndex Index = GetModelIndex(sName, Qt::CaseInsensitive);
  if (!Index.isValid()) {
    return;
  }
  const QModelIndex ViewIndex = MapFromSource(Index);
  // A register whose group is filtered out exists in the model but has no row in the view; the
  // selection then stays as it is.
  if (ViewIndex.isValid() && View) {
    View->scrollTo(ViewIndex);
    View->setCurrentIndex(ViewIndex);
  }
}

// ---------------------------------------------------------------------------------------
// Register services

QStringList CRegisterWindow::GetSvdFiles() {
  QStringList Out;
  CFileFinder* pFinder = CFileFinder::GetInstance();
  for (const QString& sFile : CProject::GetInstance()->GetSvdFiles()) {
    // A file that cannot be resolved is logged and left out, so the result keeps the project's
    // order but may be shorter than its list.
    const QString sPath = pFinder->ResolvePath(sFile);
    if (sPath.isEmpty()) {
      LogInfo(QStringLiteral("Register description file %1 not found").arg(sFile));
      continue;
    }
    Out << sPath;
  }
  return Out;
}

QString CRegisterWindow::GetDefaultCpuSvdFile() {
  return GetCpuSVDFileForCore(static_cast<int>(CDevice::GetInstance()->GetCoreId()));
}

QString CRegisterWindow::GetCpuSVDFileForCore(int TriloCoreID) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  char acName[2048] = {};
  // The plugin reports success with 0. A missing function, an error or an empty name all end in an
  // empty result.
  if (!pApi || !pApi->pfGetCpuSvdFileName || pApi->pfGetCpuSvdFileName(TriloCoreID, acName, sizeof(acName)) != 0 ||
      acName[0] == 0) {
    return QString();
  }
  // Guarantees a terminated string even if the plugin filled the buffer to its last byte.
  acName[sizeof(acName) - 1] = 0;
  CFileFinder* pFinder = CFileFinder::GetInstance();
  // A miss on the first attempt is normal and should not reach the log. The setting belongs to the
  // shared file finder, so every path from here on must reach the line that turns it on again.
  pFinder->SetResolutionLogging(false);
  const QString sName = QString::fromUtf8(acName);
  QString sPath = pFinder->ResolvePath(sName);
  if (sPath.isEmpty()) {
    // The second attempt looks for the name in the folder that holds the core plugin.
    const QString sPluginDir = QFileInfo(QString::fromUtf8(COREHOST_GetPluginPath())).absolutePath();
    sPath = pFinder->ResolvePath(sPluginDir + QLatin1Char('/') + sName);
  }
  const QString sAppDir = APP_GetAppDir();
  // Makes the path independent of the install location: with /opt/app as the application folder,
  // /opt/app/x.svd becomes $(InstallDir)/x.svd. An empty folder must be excluded, since
  // QString::replace() would insert the text between all characters.
  if (!sAppDir.isEmpty()) {
    sPath.replace(sAppDir, QStringLiteral("$(InstallDir)"));
  }
  pFinder->SetResolutionLogging(true);
  return sPath;
}

QStringList CRegisterWindow::GetRegNames(int TriloRegIdx) {
  return m_pModel && TriloRegIdx >= 0 ? m_pModel->GetRegNames(static_cast<U32>(TriloRegIdx)) : QStringList();
}

QModelIndex CRegisterWindow::GetModelIndex(const QString& sName, Qt::CaseSensitivity Case) {
  return m_pModel ? m_pModel->GetModelIndex(sName, Case) : QModelIndex();
}

QAddrRanges CRegisterWindow::GetPeriphRegAranges(const QString& sName, Qt::CaseSensitivity Case) {
  QAddrRanges Out;
  REG_ITEM* pItem = m_pModel ? m_pModel->FindItem(sName, Case) : nullptr;
  if (!pItem) {
    return Out;
  }
  // The name may denote a group as well as a single register. Registers without memory mapping or
  // without a known address contribute nothing, and the ranges are returned unmerged.
  for (const REG_ITEM* pReg : m_pModel->GetRegisters(pItem, true)) {
    if (!REG_IsMemoryMapped(pReg)) {
      continue;
    }
    bool HasAddr = false;
    const U64 Addr = m_pModel->GetItemAddress(pReg, &HasAddr);
    if (!HasAddr) {
      continue;
    }
    U64 Size = pReg->Size < 8 ? 0 : pReg->Size / 8;
    // An end that wraps past the top of the 64-bit space would lie below the start:
    // 0xFFFFFFFFFFFFFFFE plus 4 is 2. Such a range keeps its start but gets size 0.
    if (Addr + Size < Addr) {
      Size = 0;
    }
    Out.append(CAddrRange{Addr, Size});
  }
  return Out;
}

U32 CRegisterWindow::GetTriloRegIdx(const QString& sName, Qt::CaseSensitivity Case) {
  if (!m_pModel) {
    return 0xFFFFFFFFu;
  }
  const REG_ITEM* p = m_pModel->FindRegister(sName, Case);
  if (!p) {
    p = m_pModel->FindItem(sName, Case);
  }
  // Groups and fields have no probe index and give 0xFFFFFFFF, just as an unknown name does.
  // GetRegDataLoc() takes that value as the sign to look for address ranges instead.
  return p && p->Kind == RIT_REGISTER ? static_cast<U32>(p->Index) : 0xFFFFFFFFu;
}

ELF_SYM_LOC CRegisterWindow::GetRegDataLoc(const QString& sName, Qt::CaseSensitivity Case) {
  ELF_SYM_LOC Loc{};
  const U32 Idx = GetTriloRegIdx(sName, Case);
  if (Idx != 0xFFFFFFFFu) {
    Loc.NumPieces = 1;
    Loc.Pieces[0].Kind = LK_REGISTER;
    Loc.Pieces[0].Reg = Idx;
    // The size is in bytes and at least 1, so that a core with an unknown register size still
    // yields a piece that is not empty.
    Loc.Pieces[0].Size = std::max<U32>(CORE_GetStaticInfo().RegSize, 1);
    return Loc;
  }
  QAddrRanges Ranges = GetPeriphRegAranges(sName, Case);
  // The location is returned with no pieces, which tells the caller that the name was not found.
  if (Ranges.isEmpty()) {
    return Loc;
  }
  UTIL_MergeAddressRanges(Ranges, 0);
  Loc.NumPieces = 1;
  Loc.Pieces[0].Kind = LK_ADDRESS;
  // The result describes a single piece, so for a group spread over several ranges only the first
  // one after merging is returned and the log says so.
  Loc.Pieces[0].Address = Ranges.first().Start;
  Loc.Pieces[0].Size = Ranges.first().Size;
  if (Ranges.size() > 1) {
    LogInfo(QStringLiteral("this register group has multiple address ranges, selecting first"));
  }
  return Loc;
}

bool CRegisterWindow::HasCpuSvdFile(const QString& sFileName) {
  return m_pModel && m_pModel->HasCpuSvdFile(sFileName);
}

bool CRegisterWindow::HasPeripheralSvdFile(const QString& sFileName) {
  return m_pModel && m_pModel->HasPeripheralSvdFile(sFileName);
}

bool CRegisterWindow::ShowRegisterTooltip(const QString& sRegName, int DelayMS) {
  // The name must match a register exactly, including case, unlike in the lookups above that
  // ignore case by default.
  const REG_ITEM* p = m_pModel ? m_pModel->FindRegister(sRegName, Qt::CaseSensitive) : nullptr;
  if (!p) {
    return false;
  }
  m_pModel->GetTooltipText(p);
  CToolTip::GetInstance()->ShowAt(QCursor::pos(), DelayMS);
  return true;
}

bool CRegisterWindow::UpdateSVDFiles(QStringList& UpdatedSvdFiles) {
  const QStringList Files = GetSvdFiles();
  for (const QString& sFile : Files) {
    // Lists the project's files that the model has actually loaded, followed by the CPU file. The
    // entries are appended and later compared by position, so the caller has to pass in an empty
    // list.
    if (HasPeripheralSvdFile(sFile)) {
      UpdatedSvdFiles << sFile;
    }
  }
  UpdatedSvdFiles << GetCpuSVDFileForCore(static_cast<int>(CDevice::GetInstance()->GetCoreId()));
  // With no project files there is nothing to compare, and the result is true at once.
  if (Files.isEmpty()) {
    return true;
  }
  for (int i = 0; i < Files.size(); ++i) {
    // True means that the loaded files differ from the project's. With files A and B of which only
    // A is loaded, the list is A and the CPU file, so B meets the CPU file's name at position 1
    // and the result is true.
    const QString sUpdated = i < UpdatedSvdFiles.size() ? FILE_GetFileName(UpdatedSvdFiles.at(i)) : QString();
    if (FILE_GetFileName(Files.at(i)) != sUpdated) {
      return true;
    }
  }
  return false;
}

#include "moc_RegisterWindow.cpp"
