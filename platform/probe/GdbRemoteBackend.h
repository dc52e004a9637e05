#pragma once
// A probe backend that drives the target through a gdbserver (OpenOCD,
// pyOCD, QEMU's gdbstub) over the GDB remote serial protocol, in all-stop
// mode: registers from the server's target description mapped to the probe's
// register indexes, memory, breakpoints, watchpoints, run control from stop
// replies, reset through a monitor command, flash downloads through vFlash
// where the server's memory map has flash.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/GdbRemoteClient.h"
#include "platform/probe/ProbeBackend.h"

namespace probe {

// One register of the server's target description.
struct GDB_REG {
  std::string name;
  U32 number;  // the server's register number
  U32 bits;
};

// The registers of a target description document and the documents it
// includes (fetched through fetch); false with the reason on malformed XML.
GDB_REMOTE_API bool GDB_ParseTargetDescription(const std::string& xml, std::vector<GDB_REG>& regs, std::string& architecture,
                                const std::function<bool(const std::string&, std::string&)>& fetch,
                                std::string& error);
// The probe register index of a server register name for a core, or -1.
GDB_REMOTE_API int GDB_ProbeRegIndex(CoreArch arch, const std::string& name);

class GDB_REMOTE_API CGdbRemoteBackend : public CProbeBackend {
 public:
  CGdbRemoteBackend(const DEVICE_DESC& device, std::string server, std::string resetCommand, LogSink log);
  ~CGdbRemoteBackend() override;

  std::string Connect() override;
  // Tests: the same on a connected socket.
  std::string ConnectSocket(int fd);
  int IsHalted() override;
  bool IsLost() const override { return m_client.IsLost(); }

  int Halt() override;
  int Go() override;
  int Step() override;
  int Reset(bool haltAfterReset) override;

  int ReadMem(U64 addr, U32 n, U8* data) override;
  int WriteMem(U64 addr, U32 n, const U8* data) override;

  int ReadReg(U32 index, U64* value) override;
  int WriteReg(U32 index, U64 value) override;
  int NumRegs() const override;
  const char* RegName(U32 index) const override;

  int SetCodeBreakpoint(U64 addr, bool hardware) override;
  int ClearCodeBreakpoint(U64 addr, bool hardware) override;
  int SetDataWatch(int unit, const DATA_WATCH& watch) override;
  int ClearDataWatch(int unit) override;

  int BeginDownload() override;
  int EndDownload() override;

  // All-stop mode: memory is reached while the target runs only by halting it briefly
  // (emulated background access, used while the user allows it).
  int BackgroundAccess() const override { return 2; }
  std::string Command(const std::string& key, const std::string& value) override;
  void DropConnection() override;

  const std::string& ResetCommand() const { return m_resetCommand; }
  // How long a reply may take before the server counts as silent.
  void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

 private:
  struct REG_SLOT {
    bool present = false;
    U32 number = 0;
    U32 bytes = 4;
    int gOffset = -1;  // byte offset in the "g" reply, -1 when not in it
  };
  struct WATCH_SLOT {
    bool used = false;
    std::string type;  // "2", "3" or "4"
    U64 addr = 0;
    U32 length = 0;
  };
  struct FLASH_REGION {
    U64 start;
    U64 length;
    U64 blockSize;
  };

  std::string Handshake();
  bool ReadXfer(const std::string& object, const std::string& annex, std::string& text);
  void BuildRegisterMap(const std::vector<GDB_REG>& regs);
  void DefaultRegisterMap();
  void ParseMemoryMap(const std::string& xml);
  bool Exchange(const std::string& packet, std::string& reply, int timeoutMs = -1);
  // Waits for the stop reply of a resumed target; false when it did not come.
  bool WaitStop(int timeoutMs, std::string& reply);
  void OnStopReply(const std::string& reply);
  bool IsStopReply(const std::string& reply) const;
  int StepRaw();
  void FinishWatchStop();
  // Steps off a breakpoint at the PC; 1 when one was left, 0 when there is
  // none, -1 on failure. (Watchpoints stop after the access: nothing to leave.)
  int LeaveStop();
  bool ReadPc(U64& pc);
  bool FillRegisterCache();
  void InvalidateCaches();
  int Monitor(const std::string& command);
  int ReadChunk(U64 addr, U32 n, U8* data);
  int WriteRaw(U64 addr, U32 n, const U8* data);
  int FlashDownload();
  int BreakpointKind(U64 addr);
  std::string SetBreakpointPacket(char op, const std::string& type, U64 addr, U32 kind);
  bool HaltForChange(bool& wasRunning);
  void Log(LogKind kind, const std::string& text);
  void ReportLost();
  // The stop watch: while the resumed target runs, a thread waits until the
  // server sends something and then notifies the stop (ProbeBackend.h); the
  // caller's IsHalted reads it.
  void WatchForStop();
  void EndStopWatch(bool quit);
  void StopWatchMain();

  const DEVICE_DESC m_device;
  std::string m_server;
  std::string m_resetCommand;
  bool m_resetCommandSet = false;
  LogSink m_log;
  CGdbRemoteClient m_client;
  bool m_lostReported = false;
  int m_replyTimeoutMs = 5000;

  // What the server offers.
  size_t m_packetSize = 400;
  bool m_xferFeatures = false;
  bool m_xferMemoryMap = false;
  bool m_vContStep = false;
  bool m_vContContinue = false;
  bool m_isQemu = false;
  std::vector<FLASH_REGION> m_flash;

  std::vector<REG_SLOT> m_regs;  // by probe index
  U32 m_pcIndex = 0;
  bool m_running = false;
  int m_lastStopSignal = 0;
  bool m_finishingWatch = false;
  std::map<U32, U64> m_regCache;  // probe index -> value, while halted
  bool m_gRead = false;

  std::map<U64, std::pair<bool, U32>> m_codeBps;  // address -> hardware, kind
  std::vector<WATCH_SLOT> m_watches;
  bool m_inDownload = false;
  std::map<U64, U8> m_flashBytes;  // buffered flash writes of a download

  std::mutex m_watchMutex;
  std::condition_variable m_watchCv;
  std::thread m_watchThread;
  int m_watchWake = -1;  // eventfd that ends the watcher's wait
  bool m_watchArmed = false;
  bool m_watchQuit = false;
};

}  // namespace probe
