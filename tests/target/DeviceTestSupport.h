#pragma once
// Helpers of the device tests: a listener that records what it hears, and
// pumping of device events on the test (GUI) thread.

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "target/Device.h"
#include "target/DeviceEventListener.h"
#include "target/DeviceEvents.h"

namespace DeviceTest {

struct Heard {
  std::string What;  // handler name
  U64 a = 0;
  U64 b = 0;
};

class CRecorder : public CDeviceEventListener {
public:
  std::vector<Heard> Events;
  std::vector<std::string> LogTexts;

  int Count(const std::string& What) const {
    int n = 0;
    for (const auto& e : Events) {
      n += e.What == What;
    }
    return n;
  }
  const Heard* Last(const std::string& What) const {
    for (auto it = Events.rbegin(); it != Events.rend(); ++it) {
      if (it->What == What) return &*it;
    }
    return nullptr;
  }
  void Clear() { Events.clear(); }

  void OnDeviceConnectDone(CONNECT_MODES m) override { Add("ConnectDone", m); }
  void OnDeviceConnectFailed(CONNECT_MODES m) override { Add("ConnectFailed", m); }
  void OnDeviceDisconnectDone() override { Add("DisconnectDone"); }
  void OnDeviceResumeDone(RESUME_MODES m) override { Add("ResumeDone", m); }
  void OnDeviceResumeFailed(RESUME_MODES m) override { Add("ResumeFailed", m); }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS r) override { Add("HaltDone", pc, static_cast<U64>(r)); }
  void OnDeviceResetDone(U64 pc, RESET_MODES m) override { Add("ResetDone", pc, static_cast<U64>(m)); }
  void OnDeviceResetFailed(U64 pc, RESET_MODES m) override { Add("ResetFailed", pc, static_cast<U64>(m)); }
  void OnDeviceRunToSymbolDone(U64 pc) override { Add("RunToSymbolDone", pc); }
  void OnDeviceStepInstDone(U64 pc) override { Add("StepInstDone", pc); }
  void OnDeviceEndDownloadDone(const char*, DOWNLOAD_MODES) override { Add("EndDownloadDone"); }
  void OnDeviceEndDownloadFailed(const char*, DOWNLOAD_MODES, int) override { Add("EndDownloadFailed"); }
  void OnDeviceWriteMemDone(U64 a, U32 n, U8*) override { Add("WriteMemDone", a, n); }
  void OnDeviceWriteMemFailed(U64 a, U32 n, U8*) override { Add("WriteMemFailed", a, n); }
  void OnDeviceReadMemDone(U64 a, U32 n, const char*, U8*, U8*) override { Add("ReadMemDone", a, n); }
  void OnDeviceReadMemFailed(U64 a, U32 n, const char*) override { Add("ReadMemFailed", a, n); }
  void OnDeviceSetBPDone(U64 a) override { Add("SetBPDone", a); }
  void OnDeviceSetBPFailed(U64 a) override { Add("SetBPFailed", a); }
  void OnDeviceResetBPsDone() override { Add("ResetBPsDone"); }
  void OnDeviceConfigureDone(const char*) override { Add("ConfigureDone"); }
  void OnDeviceSetConfigParamDone(int id, int v) override { Add("SetConfigParamDone", static_cast<U64>(id), static_cast<U64>(v)); }
  void OnDeviceSetConfigParamStrDone(int id, const char*) override { Add("SetConfigParamStrDone", static_cast<U64>(id)); }
  void OnDeviceExecTriloCmdDone(const char*) override { Add("ExecTriloCmdDone"); }
  void OnDeviceExecTriloCmdFailed(const char*, char*) override { Add("ExecTriloCmdFailed"); }
  void OnDeviceConnectionLost() override { Add("ConnectionLost"); }
  void OnDeviceAboutToResume(RESUME_MODES m) override { Add("AboutToResume", m); }
  void OnDeviceLogMsg(const char* s, MSG_FLAGS) override { LogTexts.emplace_back(s); }

private:
  void Add(const char* What, U64 a = 0, U64 b = 0) { Events.push_back(Heard{What, a, b}); }
};

// Delivers device events on this thread until Done() holds or the time is up. The time is
// a bound for a wait that never ends, not an expectation: a busy machine can hold a QEMU
// target or the emulator for seconds before it reaches what is waited for.
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    DEVEVT_Drain(1000);
    QCoreApplication::processEvents();
    if (Done()) return true;
    if (std::chrono::steady_clock::now() > End) return false;
    QThread::msleep(1);
  }
}

// Delivers what is in the ring now and for a little while after.
inline void PumpFor(int Ms) {
  PumpUntil([] { return false; }, Ms);
}

// Captures the texts of the log's console sink while it lives.
class CLogCapture : public ILogConsole {
public:
  CLogCapture() { LOG_SetConsole(this); }
  ~CLogCapture() override { LOG_SetConsole(nullptr); }
  void PostLogText(const QString& sText, LOG_COLORS) override { Texts.push_back(sText.toStdString()); }
  bool Has(const std::string& Part) const {
    for (const auto& t : Texts) {
      if (t.find(Part) != std::string::npos) return true;
    }
    return false;
  }
  int CountOf(const std::string& Part) const {
    int n = 0;
    for (const auto& t : Texts) n += t.find(Part) != std::string::npos;
    return n;
  }
  std::vector<std::string> Texts;
};

}  // namespace DeviceTest
