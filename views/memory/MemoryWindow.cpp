// The memory window around its hex editor.
#include "views/memory/MemoryWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QToolButton>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "gui/DockWindow.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemWinServices.h"

namespace {
int s_NumInstances = 0;

constexpr int kUserSettingEditorAddress = 10;
const char* const kEditorAddressKey = "EditorAddress";

bool IsFocusOnToolControl() {
  const QWidget* pFocus = QApplication::focusWidget();
  return qobject_cast<const QToolButton*>(pFocus) || qobject_cast<const QComboBox*>(pFocus);
}
}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* pParent, const QString& sName) : CWindow(pParent, sName) {
  ++s_NumInstances;
  m_pHost = new CHexEditorHost(sName, this);
  setCentralWidget(m_pHost);
  setFocusProxy(m_pHost->GetEditor());
  m_pHost->setFocusProxy(m_pHost->GetEditor());
  SetFlag(WF_CLEAR_WHEN_HIDDEN, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  FollowBackgroundAccess();
  QFont Font = GUI_GetFont(FONT_APP_MONO);
  SetFont(FONT_APP_MONO, Font);
  SetWindowTitle(sName);
  connect(GetEditor(), &QWidget::windowTitleChanged, this, [this] { ShowEditorTitle(); });
  m_pHost->setVisible(true);
}

CMemoryWindow::~CMemoryWindow() { --s_NumInstances; }

int CMemoryWindow::GetInstanceCount() { return s_NumInstances; }

bool CMemoryWindow::IsMatched(const QString& sInput) {
  // "Memory" alone names the window whose number is the count of memory windows.
  static const QString s_sPrefix = QStringLiteral("Memory ");
  const QString sName = GetName();
  if (sInput == s_sPrefix.trimmed() && sName.startsWith(s_sPrefix)) {
    bool IsNumber = false;
    const int Number = QStringView(sName).mid(s_sPrefix.size()).toInt(&IsNumber);
    if (IsNumber && Number == s_NumInstances) {
      return true;
    }
  }
  return CWindow::IsMatched(sInput);
}

CHexEditor* CMemoryWindow::GetEditor() const { return m_pHost->GetEditor(); }

QString CMemoryWindow::GetDisplayName() {
  return GetName() + QStringLiteral(" @ ") + TEXT_FormatHex(GetEditor()->GetFirstAddress(), 0, true, true);
}

QString CMemoryWindow::GetWindowTitle() {
  const QString sTitle = GetEditor()->windowTitle();
  return sTitle.isEmpty() ? GetName() : sTitle;
}

void CMemoryWindow::ShowEditorTitle() {
  const QString sTitle = GetEditor()->windowTitle();
  SetWindowTitle(sTitle);
  CDockWindow* pDock = GetDock();
  const QString sDockTitle = QString(sTitle).replace(QLatin1Char('&'), QLatin1String("&&"));
  if (pDock != nullptr && pDock->windowTitle() != sDockTitle) {
    pDock->setWindowTitle(sDockTitle);
  }
}

// The dock takes the window's name when the window is placed in it: once shown, it
// takes the title.
void CMemoryWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    ShowEditorTitle();
  }
  CWindow::OnVisibilityChanged(Visible);
}

QPoint CMemoryWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  if (pEvent->reason() != QContextMenuEvent::Mouse) {
    return GetEditor()->mapTo(this, GetEditor()->GetCursorMenuPos());
  }
  return CWindow::GetContextMenuPos(pEvent);
}

void CMemoryWindow::ShowContextMenu(QPoint Pos) {
  GetEditor()->OnContextMenuRequested(QContextMenuEvent::Mouse, GetEditor()->mapFrom(this, Pos));
}

void CMemoryWindow::SetName(const QString& sName) {
  GetEditor()->setObjectName(sName);
  GetEditor()->UpdateInfoText();
  CWindow::SetName(sName);
  setObjectName(sName);
  if (parentWidget()) {
    parentWidget()->setObjectName(sName);
  }
}

void CMemoryWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP_MONO) {
    GetEditor()->SetFont(Font);
  }
  CWindow::SetFont(FontID, Font);
}

void CMemoryWindow::FollowBackgroundAccess() { SetFlag(WF_FOLLOW_TARGET, !CDevice::GetInstance()->HasBMACapability()); }

// With a probe that can read memory while the target runs (natively or by emulation)
// only the data view follows the activity; without it the view, its toolbar and address
// box are disabled together while the target runs.
void CMemoryWindow::SetActive(bool Active) {
  if (CDevice::GetInstance()->GetCapability(DEVICE_CAP_BMA) != 0) {
    GetEditor()->EnableDataView(Active);
  } else {
    GetEditor()->EnableView(Active);
  }
  CWindow::SetActive(Active);
}

// The probe's capability is known once it is connected.
void CMemoryWindow::OnDeviceConnectDone(CONNECT_MODES Mode) {
  FollowBackgroundAccess();
  CWindow::OnDeviceConnectDone(Mode);
}

// A loaded snapshot replaced the memory: the window shows what it holds now.
void CMemoryWindow::OnSessionFileLoaded() {
  m_pHost->ShowReplacedMemory();
  CWindow::OnSessionFileLoaded();
}

// The permission to emulate background memory access: the activity follows it, and a
// periodic refresh that cannot go on is switched off.
void CMemoryWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID != VAR_ALLOW_BMA_EMULATION) {
    CWindow::OnSysVarChanged(VarID, Value);
    return;
  }
  CDevice* pDevice = CDevice::GetInstance();
  const bool HasBMA = pDevice->HasBMACapability();
  FollowBackgroundAccess();
  SetActive(!pDevice->IsConnected() || pDevice->IsHaltedPublished() || HasBMA);
  if (!HasBMA) {
    m_pHost->SwitchAutoRefreshOff();
  }
  m_pHost->StartAutoRefresh();
}

void CMemoryWindow::Repaint() {
  GetEditor()->RepaintAll();
  CWindow::Repaint();
}

bool CMemoryWindow::IsEscapeKeyOpActive() { return GetEditor()->GetSelection().Size != 0 || IsFocusOnToolControl(); }

void CMemoryWindow::CancelOperation() {
  if (IsFocusOnToolControl()) {
    GetEditor()->setFocus();
    return;
  }
  GetEditor()->ClearSelection();
  Repaint();
}

bool CMemoryWindow::IsBackgrMemAccRequired() { return GetEditor()->IsAutoUpdateActive(); }

QList<int> CMemoryWindow::GetUserSettings() { return CWindow::GetUserSettings() << kUserSettingEditorAddress; }

int CMemoryWindow::GetUserSetting(const QString& sName) {
  return sName == QLatin1String(kEditorAddressKey) ? kUserSettingEditorAddress : CWindow::GetUserSetting(sName);
}

QString CMemoryWindow::GetUserSettingName(int Setting) {
  return Setting == kUserSettingEditorAddress ? QLatin1String(kEditorAddressKey) : CWindow::GetUserSettingName(Setting);
}

QString CMemoryWindow::GetUserSettingValueStr(int Setting) {
  return Setting == kUserSettingEditorAddress ? m_pHost->GetEditorAddressText() : CWindow::GetUserSettingValueStr(Setting);
}

// A text that is no hexadecimal number is refused and the view stays.
bool CMemoryWindow::SetUserSetting(const QString& sName, const QString& sValue) {
  if (GetUserSetting(sName) != kUserSettingEditorAddress) {
    return CWindow::SetUserSetting(sName, sValue);
  }
  return m_pHost->SetEditorAddressText(sValue);
}

#include "moc_MemoryWindow.cpp"
