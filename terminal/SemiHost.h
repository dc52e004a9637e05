#pragma once
// The semihosting service: answers the requests that the halted target
// makes of the host (host files, terminal output and input, clock, command
// line, exit, host-side printf) within the permissions of the semihosting
// settings, and owns the semihosting halt breakpoint and the settings
// dialog. One object on the GUI thread; the device hands each request over
// as device event kind 18 and takes the result back before its next job.

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "target/DeviceEventListener.h"

class CSemihostSettingsDialog;
class QFile;
class QWidget;

// Handles that stand for the terminal.
constexpr U32 SEMIHOST_TTY_HANDLE = 0xFFFFFF00u;

class CSemiHost : public CDeviceEventListener {
public:
  // The service, made on first use (the settings dialog gets the parent then).
  static CSemiHost* GetInstance(QWidget* pParent = nullptr);
  static bool Exists();
  ~CSemiHost() override;

  void OnDeviceConnectDone(CONNECT_MODES Mode) override;
  void OnDeviceResetDone(U64 NewPC, RESET_MODES Mode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceSemihostingRequest(U64 Operation, U64 ArgAddr) override;

  // Serves one request.
  void Dispatch(U64 Operation, U64 ArgAddr);
  // The text the user entered for a waiting read request.
  void DeliverInput(const QString& sText);
  // Hands a result over to the device.
  void CompleteOperation(int Operation, U64 Result);
  // Takes semihosting down: halt breakpoint, core plug-in support, printf tables. 0.
  int ClearHaltBreakpoint();
  // Sets semihosting up. 0.
  int Init();

  int GetCurrentOperation() const { return m_CurrentOp; }
  U64 GetHaltBreakpointAddr() const { return m_HaltBPAddr; }
  // The breakpoints on the program's semihosting trap instructions.
  const std::vector<U64>& GetTrapBreakpoints() const { return m_aTrapBPs; }
  int GetNumOpenFiles() const { return static_cast<int>(m_Files.size()); }
  // The settings dialog (made again under the main window when its parent went away).
  CSemihostSettingsDialog* GetSettingsDialog();
  // The host run-time error number that SysErrno returns.
  int GetErrno() const { return m_Errno; }
  static bool IsAborted();

private:
  explicit CSemiHost(QWidget* pParent);
  bool CanSetBreakpoints();
  void ClearBreakpoints();
  void AbandonRequest();
  void SetTrapBreakpoints(U64 HaltBPAddr);

  U32 WordSize() const;
  U32 MemFlags() const;
  bool ReadWord(U64 Addr, U64* pValue) const;
  bool ReadArgs(U64 ArgAddr, int Count, U64* paValues) const;
  bool ReadBytes(U64 Addr, U32 NumBytes, QByteArray* pOut) const;
  bool ReadName(U64 Addr, U64 Len, QString* pName) const;
  QString HostPath(const QString& sName) const;
  QFile* FindFile(U64 Handle);
  void WriteUserText(U64 Buffer, U64 Length, const QString& sText, U64* pResult);

  U64 SysOpen(U64 ArgAddr);
  U64 SysClose(U64 ArgAddr);
  U64 SysWriteC(U64 ArgAddr);
  U64 SysWrite0(U64 ArgAddr);
  U64 SysWrite(U64 ArgAddr);
  U64 SysRead(U64 ArgAddr, bool* pWaits);
  U64 SysReadC(bool* pWaits);
  U64 SysIsTty(U64 ArgAddr);
  U64 SysSeek(U64 ArgAddr);
  U64 SysFlen(U64 ArgAddr);
  U64 SysRemove(U64 ArgAddr);
  U64 SysRename(U64 ArgAddr);
  U64 SysGetCmdLine(U64 ArgAddr);
  U64 SysHeapInfo(U64 ArgAddr);
  U64 SysExit(U64 ArgAddr);
  U64 SysWriteF(U64 ArgAddr);

  int m_CurrentOp = -1;
  U64 m_PendingBuffer = ~0ull;
  U64 m_PendingLength = 0;
  U64 m_HaltBPAddr = ~0ull;
  std::vector<U64> m_aTrapBPs;
  QPointer<CSemihostSettingsDialog> m_pSettingsDialog;
  std::map<I64, std::unique_ptr<QFile>> m_Files;
  int m_Errno = 0;
};

// Sets semihosting up (halt breakpoint, core support plug-in, printf tables). 0.
int SemihostInit();
// Serves one request (the service's Dispatch).
void SemihostDispatch(U64 Operation, U64 ArgAddr);
