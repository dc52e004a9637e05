// The memory window's services for its hex editor, and the editor's host.
#include "views/memory/MemWinServices.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/LineQueries.h"
#include "expr/ExprEval.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "target/DeviceDataManager.h"

namespace {

// "Memory auto-refresh switched off: ..." (information).
constexpr int kMsgAutoRefreshWithoutBMA = 189;

// Which host asked for an editor's asynchronous reads.
QHash<const CHexEditor*, CHexEditorHost*>& Hosts() {
  static QHash<const CHexEditor*, CHexEditorHost*> s_Hosts;
  return s_Hosts;
}

// Writes posted for an editor and not yet answered: a refusal is reported once.
QList<std::pair<U64, U64>>& PostedWrites() {
  static QList<std::pair<U64, U64>> s_Writes;
  return s_Writes;
}

const char* ZoneOf(const HEXEDIT_REQUEST* pReq) { return pReq->sZone[0] ? pReq->sZone : nullptr; }

// While the target runs, a probe that reads memory meanwhile needs nothing more; one that
// emulates it, where that is permitted, halts the target briefly for each access.
U32 HaltFlagOfAccess() {
  const CDevice* pDevice = CDevice::GetInstance();
  const bool IsEmulated = pDevice->GetCapability(DEVICE_CAP_BMA) != 1 && pDevice->HasBMACapability();
  return IsEmulated ? static_cast<U32>(MAF_HALT) : 0u;
}

// Reads retry item by item what a transfer left unread; a forced read bypasses the cache.
U32 ReadFlagsOf(const HEXEDIT_REQUEST* pReq) {
  return MAF_ITEM_RETRY | HaltFlagOfAccess() | (pReq->IsCacheBypassed ? static_cast<U32>(MAF_NO_CACHE) : 0u);
}

// The address as "0x" and twice the target's address size in upper-case digits; the
// minimal digits while no program tells the address size.
void PerformShow(const char* sCommand, U64 Addr) {
  const int Id = ACTION_FindIdByCommandName(QLatin1String(sCommand));
  if (Id >= 0) {
    const ELF_FILE* pFile = ELF_GetLastOpenedFile();
    const int Digits = pFile ? 2 * pFile->AddrSize : 0;
    ACTION_Perform(Id, QStringLiteral("0x") + TEXT_FormatHex(Addr, Digits, false, false).toUpper());
  }
}

bool IsConnected() { return CDevice::GetInstance()->IsConnected(); }

int TargetAddressWidth() {
  const ELF_FILE* pFile = ELF_GetLastOpenedFile();
  return pFile ? pFile->AddrSize : 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// Callbacks

I32 MEMWIN_ReadMemory(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus) {
  if (!pReq || pReq->NumBytes == 0 || pReq->NumBytes > 0x7FFFFFFFull) {
    return -1;
  }
  return CDeviceDataManager::GetInstance()->ReadMem(pReq->Addr, ZoneOf(pReq), static_cast<U32>(pReq->NumBytes),
                                                     static_cast<U32>(pReq->ChunkSize),
                                                     static_cast<I8>(pReq->AccessWidth), ReadFlagsOf(pReq), paValues,
                                                     paStatus);
}

I32 MEMWIN_WriteMemory(const HEXEDIT_REQUEST* pReq, const U8* paValues) {
  if (!pReq || pReq->NumBytes == 0 || pReq->NumBytes > 0x7FFFFFFFull) {
    return -1;
  }
  const I32 r = CDeviceDataManager::GetInstance()->WriteMemAsync(
      pReq->Addr, static_cast<U32>(pReq->NumBytes), paValues, static_cast<U32>(pReq->ChunkSize),
      static_cast<I8>(pReq->AccessWidth), HaltFlagOfAccess(), ZoneOf(pReq));
  if (r >= 0 && IsConnected()) {
    PostedWrites().append({pReq->Addr, pReq->NumBytes});
  }
  return r < 0 ? -1 : 0;
}

I32 MEMWIN_GetZoneNames(char* pBuffer, I32 BufferSize) {
  if (!pBuffer || BufferSize <= 0) {
    return 0;
  }
  const CDevice* pDevice = CDevice::GetInstance();
  QByteArray Names;
  const int n = pDevice->GetNumMemZones();
  for (int i = 0; i < n; ++i) {
    if (i) {
      Names.append(',');
    }
    Names.append(pDevice->GetMemZoneName(i));
  }
  const qsizetype Len = std::min<qsizetype>(Names.size(), BufferSize - 1);
  std::memcpy(pBuffer, Names.constData(), static_cast<size_t>(Len));
  pBuffer[Len] = 0;
  return n;
}

void MEMWIN_Log(const QString& sText, I32 Type) {
  if (Type == 1) {
    LogInfo(sText);
  } else if (Type == 4) {
    LogError(sText);
  } else {
    LogWarning(sText);
  }
}

void MEMWIN_ShowDisassembly(U64 Addr) { PerformShow("Show.Disassembly", Addr); }

void MEMWIN_ShowSource(U64 Addr) { PerformShow("Show.Source", Addr); }

bool MEMWIN_HasSourceLocation(U64 Addr) { return ELFWRAP_GetAddrSrcLoc(Addr).IsValid(); }

void MEMWIN_SaveSettingList(const QString& sGroup, const QStringList& aKeys, const QVariantList& aValues) {
  const QStringList aGroups{QStringLiteral("AppData"), sGroup};
  for (int i = 0; i < aKeys.size() && i < aValues.size(); ++i) {
    SetSettingValue(aGroups, aKeys[i], aValues[i]);
  }
}

void MEMWIN_LoadSettingList(const QString& sGroup, const QStringList& aKeys, QVariantList* paValues) {
  const QStringList aGroups{QStringLiteral("AppData"), sGroup};
  for (const QString& sKey : aKeys) {
    paValues->append(HasSetting(aGroups, sKey) ? GetSettingValue(aGroups, sKey) : QVariant());
  }
}

I32 MEMWIN_ResolveAddress(const QString& sText, U64* pAddr, U32* pNumBytes) {
  U32 Size = 0;
  if (!EXPR_ResolveAddr(sText.trimmed(), pAddr, &Size)) {
    return -1;
  }
  *pNumBytes = Size;
  return 0;
}

void MEMWIN_ReadMemoryAsync(CHexEditor* pEditor, const HEXEDIT_REQUEST* pReq) {
  CHexEditorHost* pHost = Hosts().value(pEditor, nullptr);
  if (!pHost || !pReq || pReq->NumBytes == 0 || pReq->NumBytes > 0x7FFFFFFFull) {
    return;
  }
  // While a session starts (connect, reset, download) the device refuses such reads; the
  // window reads its memory at the halt that ends the start.
  // Nor can a target whose memory cannot be read while it runs (no background access) be read
  // after it resumed; a write's notice that comes after the resume leaves the bytes to the next halt.
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected() && (!pDevice->IsSessionStarted() || !pDevice->IsMemoryAccessible())) {
    return;
  }
  CDeviceDataManager::GetInstance()->ReadMemAsync(pHost, pReq->Addr, static_cast<U32>(pReq->NumBytes),
                                                  ZoneOf(pReq), static_cast<U32>(pReq->ChunkSize),
                                                  static_cast<I8>(pReq->AccessWidth), ReadFlagsOf(pReq));
}

// The box names the file without its folder. It answers 1 for Yes, 0 for No and 2 for
// a box closed with Escape.
I32 MEMWIN_ConfirmOverwrite(const QString& sFilePath) {
  if (!QFileInfo(sFilePath).isFile()) {
    return 1;
  }
  const int Answer = MSGBOX_AskOverwrite(FILE_GetFileName(sFilePath));
  return Answer == 1 ? 1 : Answer == 2 ? -1 : 0;
}

const HEXEDIT_CALLBACKS& MEMWIN_GetCallbacks() {
  static const HEXEDIT_CALLBACKS s_Callbacks = {
      MEMWIN_ReadMemory,        MEMWIN_WriteMemory,      MEMWIN_GetZoneNames,    MEMWIN_Log,
      MEMWIN_ShowDisassembly,   MEMWIN_ShowSource,       MEMWIN_HasSourceLocation, MEMWIN_SaveSettingList,
      MEMWIN_LoadSettingList,   MEMWIN_ResolveAddress,   MEMWIN_ReadMemoryAsync, MEMWIN_ConfirmOverwrite,
  };
  return s_Callbacks;
}

bool MEMWIN_IsSameNameOrDefault(const char* sName0, const char* sName1) {
  const QByteArray a = sName0 ? QByteArray(sName0) : QByteArray();
  const QByteArray b = sName1 ? QByteArray(sName1) : QByteArray();
  if (a.isEmpty() && b.isEmpty()) {
    return true;
  }
  if (a.isEmpty()) {
    return b == "Default";
  }
  if (b.isEmpty()) {
    return a == "Default";
  }
  return a == b;
}

// ---------------------------------------------------------------------------
// The host

CHexEditorHost::CHexEditorHost(const QString& sName, QWidget* pParent) : QWidget(pParent) {
  setObjectName(sName);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pEditor = new CHexEditor(this, Qt::Widget, sName, MEMWIN_GetCallbacks());
  m_pEditor->setWindowFlags(Qt::Widget);  // a main window of its own is a top-level window by default
  Hosts().insert(m_pEditor, this);
  m_pEditor->GetViewport()->installEventFilter(this);
  pLayout->addWidget(m_pEditor);
  m_pEditor->SetPeriodicRefresh(true);
  m_pEditor->ShowRefreshControls(true);
  CHexEditor::SetAddressWidth(static_cast<U8>(TargetAddressWidth()));
  m_pEditor->SetFont(GUI_GetFont(FONT_APP_MONO));
  m_pEditor->SetBigEndian(CDevice::GetInstance()->GetDataEndian() == 1);
  m_pEditor->EnableView(IsConnected());
}

CHexEditorHost::~CHexEditorHost() {
  Hosts().remove(m_pEditor);
  // The editor saves its settings while its callbacks still find their services.
  delete m_pEditor;
}

QString CHexEditorHost::GetEditorAddressText() const {
  return TEXT_FormatHex(m_PendingAddr.value_or(m_pEditor->GetFirstAddress()), 0, true, false);
}

bool CHexEditorHost::SetEditorAddressText(const QString& sText) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  bool Ok = false;
  const U64 Addr = s.toULongLong(&Ok, 16);
  if (!Ok || s.isEmpty()) {
    return false;
  }
  if (m_pEditor->GetVisibleByteCount() == 0) {
    m_PendingAddr = Addr;
    return true;
  }
  m_PendingAddr.reset();
  m_pEditor->GoToAddress(Addr, true, false);
  return true;
}

// The address that waits for rows goes into the view once the view shows some.
bool CHexEditorHost::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (m_PendingAddr && (pEvent->type() == QEvent::Show || pEvent->type() == QEvent::Resize) &&
      m_pEditor->GetVisibleByteCount() > 0) {
    const U64 Addr = *m_PendingAddr;
    m_PendingAddr.reset();
    m_pEditor->GoToAddress(Addr, true, false);
  }
  return QWidget::eventFilter(pWatched, pEvent);
}

void CHexEditorHost::StartAutoRefresh() {
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected() && !pDevice->IsHaltedPublished() && pDevice->HasBMACapability()) {
    m_pEditor->StartAutoUpdate();
  }
}

void CHexEditorHost::ShowReplacedMemory() {
  const CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->IsConnected() || pDevice->IsHaltedPublished()) {
    m_pEditor->ReloadView();
  }
}

void CHexEditorHost::SwitchAutoRefreshOff() {
  if (m_pEditor->GetRefreshInterval() <= 0) {
    return;
  }
  char acMsg[MSG_TEXT_SIZE];
  LogInfo(QString::fromLatin1(MSG_Format(kMsgAutoRefreshWithoutBMA, acMsg, sizeof(acMsg))));
  QComboBox* pRates = m_pEditor->GetForm().pRefreshRate;
  const int Off = pRates->findText(QStringLiteral("off"), Qt::MatchExactly | Qt::MatchCaseSensitive);
  pRates->setCurrentIndex(Off >= 0 ? Off : pRates->count() - 1);
}

void CHexEditorHost::_StopPeriodicRefresh() { m_pEditor->StopAutoUpdate(); }

void CHexEditorHost::OnDeviceConnectDone(CONNECT_MODES Mode) {
  CHexEditor::SetAddressWidth(static_cast<U8>(TargetAddressWidth()));
  m_pEditor->EnableView(true);
  _StopPeriodicRefresh();
  m_pEditor->InvalidateData();
  if (Mode == CM_ATTACH) {
    StartAutoRefresh();
  }
  m_pEditor->RefreshView();
  m_pEditor->ResolveAddressBoxText();
}

void CHexEditorHost::OnDeviceDisconnectDone() {
  _StopPeriodicRefresh();
  m_pEditor->RefreshView();
  m_pEditor->EnableView(false);
}

void CHexEditorHost::OnDeviceResumeDone(RESUME_MODES) {
  m_pEditor->InvalidateData();
  StartAutoRefresh();
}

void CHexEditorHost::OnDeviceHaltDone(U64, HALT_REASONS) {
  _StopPeriodicRefresh();
  if (isVisible()) {
    m_pEditor->RepaintAll();
    m_pEditor->ResolveAddressBoxText();
  }
  m_pEditor->RefreshView();
}

void CHexEditorHost::OnDeviceResetDone(U64, RESET_MODES) {
  _StopPeriodicRefresh();
  m_pEditor->InvalidateData();
  if (isVisible()) {
    m_pEditor->RefreshView();
  }
}

void CHexEditorHost::OnDeviceStepped(U64) {
  _StopPeriodicRefresh();
  if (isVisible()) {
    m_pEditor->AgeChangeMarks();
    m_pEditor->ResolveAddressBoxText();
  }
  m_pEditor->RefreshView();
}

void CHexEditorHost::OnDeviceRunToSymbolDone(U64) { m_pEditor->InvalidateData(); }

void CHexEditorHost::OnDeviceWriteMemDone(U64 Addr, U32 Size, U8*) {
  PostedWrites().removeOne({Addr, static_cast<U64>(Size)});
  m_pEditor->RefreshView();
}

// A write that the target refused: reported once, and the view reads the
// target's bytes again in place of the typed ones.
void CHexEditorHost::OnDeviceWriteMemFailed(U64 Addr, U32 Size, U8*) {
  if (PostedWrites().removeOne({Addr, static_cast<U64>(Size)})) {
    MEMWIN_Log(QStringLiteral("failed to write target memory: %1 byte%2 at %3")
                   .arg(Size)
                   .arg(Size == 1 ? QString() : QStringLiteral("s"))
                   .arg(TEXT_FormatHex(Addr, 0, true, false)),
               2);
  }
  m_pEditor->RefreshView();
}

void CHexEditorHost::OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) { m_pEditor->RefreshView(); }

void CHexEditorHost::OnDeviceWriteAccess(bool IsRegAccess) {
  if (!IsRegAccess && isVisible()) {
    m_pEditor->RefreshView();
  }
}

void CHexEditorHost::OnDeviceConfigParamChanged(int ParamID, int Value) {
  if (ParamID == DCP_ENDIAN) {
    m_pEditor->SetBigEndian(Value != 0);
  }
}

void CHexEditorHost::OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) {
  if (!isVisible()) {
    return;
  }
  const QByteArray Zone = m_pEditor->GetMemZone().toLatin1();
  if (MEMWIN_IsSameNameOrDefault(sZone, Zone.constData())) {
    m_pEditor->MergeData(Addr, Size, paData, paStatus);
  }
}

#include "moc_MemWinServices.cpp"
