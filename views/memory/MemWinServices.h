#pragma once
// What the memory window gives its hex editor: the twelve editor callbacks,
// served from the device data manager, the settings store, the log, the
// expression evaluator and the command table; and a small host widget that
// owns one editor and drives it from the device events as the memory window
// does (refresh on connect, halt, step, reset and writes; periodic refresh
// while the target runs and the probe can read memory meanwhile; answers of
// asynchronous reads merged into the view). GUI thread only.

#include <QWidget>

#include <optional>

#include "target/DeviceEventListener.h"
#include "views/memory/HexEditor.h"

// The twelve callbacks, in the editor's order.
I32 MEMWIN_ReadMemory(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus);
I32 MEMWIN_WriteMemory(const HEXEDIT_REQUEST* pReq, const U8* paValues);
I32 MEMWIN_GetZoneNames(char* pBuffer, I32 BufferSize);
void MEMWIN_Log(const QString& sText, I32 Type);
void MEMWIN_ShowDisassembly(U64 Addr);
void MEMWIN_ShowSource(U64 Addr);
bool MEMWIN_HasSourceLocation(U64 Addr);
void MEMWIN_SaveSettingList(const QString& sGroup, const QStringList& aKeys, const QVariantList& aValues);
void MEMWIN_LoadSettingList(const QString& sGroup, const QStringList& aKeys, QVariantList* paValues);
I32 MEMWIN_ResolveAddress(const QString& sText, U64* pAddr, U32* pNumBytes);
void MEMWIN_ReadMemoryAsync(CHexEditor* pEditor, const HEXEDIT_REQUEST* pReq);
I32 MEMWIN_ConfirmOverwrite(const QString& sFileName);

const HEXEDIT_CALLBACKS& MEMWIN_GetCallbacks();

// True when both zone names are empty, one is empty and the other "Default",
// or both are equal. Either may be null.
bool MEMWIN_IsSameNameOrDefault(const char* sName0, const char* sName1);

// The owner of one hex editor until the memory window takes that place.
class CHexEditorHost : public QWidget, public CDeviceEventListener {
  Q_OBJECT
public:
  explicit CHexEditorHost(const QString& sName = QStringLiteral("Memory"), QWidget* pParent = nullptr);
  ~CHexEditorHost() override;

  CHexEditor* GetEditor() const { return m_pEditor; }

  // The memory window's "EditorAddress" user setting: the first address as
  // "0x..." text; setting it goes to a hexadecimal address (false otherwise). While
  // the view shows no rows (a hidden window, as when a project's windows are
  // restored) the address waits for the rows.
  QString GetEditorAddressText() const;
  bool SetEditorAddressText(const QString& sText);

  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES Mode) override;
  void OnDeviceHaltDone(U64 NewPC, HALT_REASONS Reason) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceRunToSymbolDone(U64 PC) override;
  void OnDeviceWriteMemDone(U64 Addr, U32 Size, U8* paData) override;
  void OnDeviceWriteMemFailed(U64 Addr, U32 Size, U8* paData) override;
  void OnDeviceEndDownloadDone(const char* sFile, DOWNLOAD_MODES Mode) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnDeviceConfigParamChanged(int ParamID, int Value) override;
  void OnDeviceReadMemDone(U64 Addr, U32 Size, const char* sZone, U8* paData, U8* paStatus) override;

  // Starts the periodic refresh while the target runs and its memory can be read
  // meanwhile (after a resume, an attach and a changed permission to emulate that).
  void StartAutoRefresh();
  // Memory replaced as a whole (a snapshot loaded into the halted target, or into the
  // caches without one): the view shows it at once, without change marks.
  void ShowReplacedMemory();
  // Logs that the periodic refresh stops for want of background memory access and
  // chooses "off" in the refresh-rate box; nothing while the refresh is off already.
  void SwitchAutoRefreshOff();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void _StopPeriodicRefresh();

  CHexEditor* m_pEditor = nullptr;  // child widget
  std::optional<U64> m_PendingAddr;  // "EditorAddress" set while no rows showed
};
