/*
 * Drives a target through the probe library in a fixed order: open, device command, optional
 * interface, connect, then download and reset. PROBE_Connect selects USB 0 and leaves the rest to
 * PROBE_OpenDevice. Failures come back as text naming the step, so an empty string means success.
 */
#include "tests/platform/ProbeSession.h"

#include <chrono>
#include <thread>

#include "platform/probe/ProbeApi.h"

std::string PROBE_OpenDevice(const std::string& Device, int Tif, std::string* pReply) {
  if (const char* sError = VEZOVUZE_Open()) {
    return std::string("open: ") + sError;
  }
  char acReply[256] = {};
  const std::string Command = "device = " + Device;
  const int r = VEZOVUZE_ExecCommand(Command.c_str(), acReply, sizeof(acReply));
  // The reply is handed over before r is checked, so the caller also gets it when the command
  // fails.
  if (pReply) {
    *pReply = acReply;
  }
  if (r != 0) {
    return "device: " + std::string(acReply);
  }
  if (Tif >= 0 && VEZOVUZE_TIF_Select(Tif) != 0) {
    return "interface " + std::to_string(Tif);
  }
  if (VEZOVUZE_Connect() != 0) {
    return "connect";
  }
  return {};
}

std::string PROBE_Connect(const std::string& Device, int Tif, std::string* pReply) {
  if (VEZOVUZE_SelectUSB(0) != 0) {
    return "select USB 0";
  }
  return PROBE_OpenDevice(Device, Tif, pReply);
}

std::string PROBE_Download(const TestElf& Elf, bool EndMustBeZero) {
  if (!Elf.ok) {
    return "program not loaded";
  }
  if (VEZOVUZE_BeginDownload(0) != 0) {
    return "begin download";
  }
  std::string Error;
  for (const TestElf::Segment& s : Elf.segments) {
    const int n = VEZOVUZE_WriteMemEx(s.addr, static_cast<VZ_U32>(s.bytes.size()), s.bytes.data(), 0);
    // Only the first error is kept and the loop goes on, so the download bracket is still closed
    // and the target still reset below.
    if (n != static_cast<int>(s.bytes.size()) && Error.empty()) {
      Error = "write segment at " + std::to_string(s.addr) + ": " + std::to_string(n);
    }
  }
  const int End = VEZOVUZE_EndDownload();
  if (Error.empty() && (EndMustBeZero ? End != 0 : End < 0)) {
    Error = "end download: " + std::to_string(End);
  }
  if (VEZOVUZE_Reset() != 0 && Error.empty()) {
    Error = "reset";
  }
  return Error;
}

bool PROBE_WaitHalted(int TimeoutMs) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (std::chrono::steady_clock::now() < End) {
    // Nonzero ends the wait; the second query separates halted (positive) from an error
    // (negative).
    if (VEZOVUZE_IsHalted() != 0) {
      return VEZOVUZE_IsHalted() > 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
