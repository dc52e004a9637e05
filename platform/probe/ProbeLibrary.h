#pragma once
// The state of the probe library behind its C functions: the selected probe,
// the open backend, the target configuration, the breakpoint and data-event
// tables with their handles, and the output handlers. One process-wide
// instance; every public function takes its lock.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/probe/ProbeApi.h"
#include "platform/probe/ProbeBackend.h"

namespace probe {

class CProbeLibrary {
 public:
  static CProbeLibrary& Instance();
  ~CProbeLibrary();

  std::recursive_mutex& Mutex() { return m_mutex; }
  // Hands the backend's queued messages to the output handlers (on the
  // caller's thread, at the end of each public call).
  void FlushLogs();
  void Log(LogKind kind, const std::string& text);

  // Probe selection and opening.
  int SelectUSB(int port);
  int SelectBySerialNo(U32 serialNo);
  int SelectIP(const char* host, int port);
  // The GDB servers that the probe list offers over TCP/IP: those named in the
  // environment variable TAVRO_GDB_SERVERS (separated by commas or blanks),
  // then those selected in this process, each once, as "host:port".
  std::vector<std::string> ConfiguredGdbServers() const;
  const char* Open();
  bool IsOpen() const { return m_open; }
  void Close();
  void SetHandler(LogKind kind, VEZOVUZE_LOG_HANDLER* handler);
  void SetLogFile(const char* path);
  int ExecCommand(const char* command, char* reply, int replySize);

  // Target link.
  int Connect();
  bool IsConnected() const;
  CProbeBackend* Target() const;  // the connected backend, or null
  const DEVICE_DESC* Device() const;
  void EnableSoftBPs(bool enable) { m_softBPs = enable; }
  void SetSpeed(U32 kHz) { m_speedKHz = kHz; }
  U32 GetSpeed() const { return m_speedKHz == 0 ? 4000 : m_speedKHz; }
  int SetEndian(int endian);
  int SetTargetInterface(int tif);

  // Breakpoints and data events.
  int SetBreakpoint(U64 addr, U32 mode);
  int FindBreakpoint(U32 addr) const;
  int ClearBreakpoint(U32 handle);
  int GetBreakpointInfo(int index, VEZOVUZE_BREAKPOINT_INFO* info) const;
  int SetDataEvent(const VEZOVUZE_DATA_EVENT* event, U32* handle);
  int ClearDataEvent(U32 handle);
  int GetDataEventInfo(int index, VEZOVUZE_WP_INFO* info) const;

  // Memory: items of 1, 2, 4 or 8 bytes, or blocks.
  int ReadItems(U64 addr, U32 count, U32 size, void* data, U8* status, const char* zone);
  int WriteItem(U64 addr, U32 size, U64 value, const char* zone);
  int ReadBlock(U64 addr, U32 n, void* data, U32 accessWidth, const char* zone);
  int WriteBlock(U64 addr, U32 n, const void* data, U32 accessWidth, const char* zone);
  int BeginDownload();
  int EndDownload();

  // Registers.
  int ReadRegs(const U32* indexes, U64* values, U8* status, U32 count);
  int WriteRegs(const U32* indexes, const U64* values, U8* status, U32 count);

  // Run control.
  int IsHalted() const;  // >0 halted, 0 running, <0 lost or not connected
  // Without the library's lock: the notice comes on the backend's threads.
  void SetHaltNotification(VEZOVUZE_HALT_NOTIFY* notify, void* context);
  int Reset(bool halt);
  void DropConnection();

 private:
  struct BREAKPOINT {
    U32 handle;
    U64 addr;
    U32 mode;
    U32 impFlags;
    bool hardware;
  };
  struct DATA_EVENT {
    U32 handle;
    VEZOVUZE_DATA_EVENT event;
    DATA_WATCH watch;
    int unit;
  };

  bool RunCommand(const std::string& command, std::string& error);
  bool RunScript(const std::string& path, std::string& error);
  U32 MemoryKind(U64 addr) const;  // VEZOVUZE_BP_FLAG_SW_RAM, _SW_FLASH or 0
  void ClearTables();
  std::unique_ptr<CProbeBackend> CreateBackend(const DEVICE_DESC& device);
  void ReleaseBackend();  // keeps the target's flash for the next connection

  std::recursive_mutex m_mutex;
  std::mutex m_logMutex;
  std::vector<std::pair<LogKind, std::string>> m_pendingLogs;
  VEZOVUZE_LOG_HANDLER* m_handlers[3] = {nullptr, nullptr, nullptr};
  std::string m_logFile;
  int m_scriptDepth = 0;
  bool m_errorHasLocation = false;

  int m_hostIF = VEZOVUZE_HOSTIF_USB;
  std::string m_ipHost;
  std::vector<std::string> m_selectedServers;
  std::string m_gdbResetCommand;  // "" : the server's usual one
  bool m_open = false;
  std::string m_openError;
  int m_deviceIndex = -1;
  int m_endian = 0;
  int m_tif = VEZOVUZE_TIF_SWD;
  U32 m_speedKHz = 0;
  bool m_softBPs = false;
  bool m_inDownload = false;
  std::mutex m_haltNotifyMutex;
  VEZOVUZE_HALT_NOTIFY* m_haltNotify = nullptr;
  void* m_haltNotifyContext = nullptr;
  std::unique_ptr<CProbeBackend> m_backend;
  int m_backendDevice = -1;  // device index of m_backend
  std::map<int, std::vector<U8>> m_nonVolatile;  // per device, between connections
  bool m_connected = false;

  std::vector<BREAKPOINT> m_breakpoints;
  std::vector<DATA_EVENT> m_dataEvents;
  U32 m_nextHandle = 1;
};

// Locks the library for one public call and flushes its messages at the end.
class CProbeCall {
 public:
  CProbeCall() : m_lib(CProbeLibrary::Instance()), m_lock(m_lib.Mutex()) {}
  ~CProbeCall() { m_lib.FlushLogs(); }
  CProbeLibrary* operator->() { return &m_lib; }
  CProbeLibrary& Lib() { return m_lib; }

 private:
  CProbeLibrary& m_lib;
  std::lock_guard<std::recursive_mutex> m_lock;
};

}  // namespace probe
