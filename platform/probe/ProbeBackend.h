#pragma once
// The backend interface of the probe library: what a probe must do for the
// library's public functions. The library itself keeps the breakpoint and
// data-event tables, the handles and the download bracket; a backend only
// drives one target (the emulated target, a GDB remote server, ...).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/probe/ProbeDevices.h"

namespace probe {

class IEmuRunObserver;

// One data watch as the backend gets it (the probe's data event).
struct DATA_WATCH {
  U32 addr;
  U32 addrMask;  // set bits are ignored (already widened by the access size)
  U32 data;
  U32 dataMask;  // set bits are ignored
  U8 access;     // VEZOVUZE_DE_ACCESS_... bits
  U8 accessMask; // set bits are ignored
};

// Severity of a backend message: the library hands it to the output handler
// of the caller's thread.
enum class LogKind { Info, Warning, Error };
using LogSink = std::function<void(LogKind, const std::string&)>;

class CProbeBackend {
 public:
  virtual ~CProbeBackend() = default;

  // Connects to the target of the device; "" on success, else the reason.
  virtual std::string Connect() = 0;
  // 1 halted, 0 running, negative: the connection is lost.
  virtual int IsHalted() = 0;
  virtual bool IsLost() const = 0;

  // Run control: 0 on success.
  virtual int Halt() = 0;
  virtual int Go() = 0;
  virtual int Step() = 0;
  virtual int Reset(bool haltAfterReset) = 0;

  // Memory: the number of bytes transferred from the start (0 to n), or
  // negative when the target cannot be reached now.
  virtual int ReadMem(U64 addr, U32 n, U8* data) = 0;
  virtual int WriteMem(U64 addr, U32 n, const U8* data) = 0;

  // Registers by probe index: 0 on success.
  virtual int ReadReg(U32 index, U64* value) = 0;
  virtual int WriteReg(U32 index, U64 value) = 0;
  virtual int NumRegs() const = 0;
  virtual const char* RegName(U32 index) const = 0;

  // Code breakpoints (hardware or software) and data watches by unit: 0 on success.
  virtual int SetCodeBreakpoint(U64 addr, bool hardware) = 0;
  virtual int ClearCodeBreakpoint(U64 addr, bool hardware) = 0;
  // 0, or the VEZOVUZE_DE_ERR_... code of the reason the watch cannot be set.
  virtual int SetDataWatch(int unit, const DATA_WATCH& watch) = 0;
  virtual int ClearDataWatch(int unit) = 0;

  // The flash download bracket: 0 on success.
  virtual int BeginDownload() { return 0; }
  virtual int EndDownload() { return 0; }

  // Background memory access: 0 none, 1 native, 2 emulated.
  virtual int BackgroundAccess() const = 0;
  // The core's clock and the cycles since reset (0 when unknown).
  virtual U32 CoreClock() const { return 0; }
  virtual U64 CycleCount() { return 0; }

  // A probe command the library does not know itself: "" when done, else
  // the error text.
  virtual std::string Command(const std::string& key, const std::string& value) {
    (void)value;
    return "Unknown command \"" + key + "\"";
  }

  // What survives a power cycle of the target (the emulated flash), kept by
  // the library between connections; empty when the backend keeps nothing.
  virtual std::vector<U8> NonVolatileImage() { return {}; }
  virtual void SetNonVolatileImage(const std::vector<U8>& image) { (void)image; }

  // Recording features (trace, SWO, sampling, power) follow the running core
  // through run observers (EmuTarget.h). A backend whose peer cannot report
  // its execution keeps the defaults: no observers, and the library answers
  // the recording functions as not supported. A null observer only asks.
  virtual bool AddRunObserver(IEmuRunObserver* observer) { (void)observer; return false; }
  virtual void RemoveRunObserver(IEmuRunObserver* observer) { (void)observer; }
  // Memory read from inside an observer's callback.
  virtual int ObserverRead(U64 addr, U32 n, U8* data) { (void)addr; (void)n; (void)data; return -1; }

  // Test hook: behave as if the cable had been pulled.
  virtual void DropConnection() = 0;

  // Called on any thread as soon as the backend learns that the resumed
  // core has stopped, so that a caller waiting for the halt can ask IsHalted
  // at once rather than at its next poll. Backends that cannot tell never
  // call it. The function must not call back into the backend.
  void SetStopNotify(std::function<void()> notify) {
    std::lock_guard<std::mutex> lock(m_stopNotifyMutex);
    m_stopNotify = std::move(notify);
  }

 protected:
  void NotifyStop() {
    std::lock_guard<std::mutex> lock(m_stopNotifyMutex);
    if (m_stopNotify) m_stopNotify();
  }

 private:
  std::mutex m_stopNotifyMutex;
  std::function<void()> m_stopNotify;
};

}  // namespace probe
