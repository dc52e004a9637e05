#pragma once
// The probe tests' session on the emulated probe: connect to a device,
// download a built program's loadable segments and reset halted.

#include <string>

#include "tests/platform/TestElf.h"

// Opens the probe library on the selected connection, picks the device, the
// target interface when Tif is not negative, and connects. Empty when it did,
// else the step that failed. The device's reply is stored in pReply when given.
std::string PROBE_OpenDevice(const std::string& Device, int Tif = -1, std::string* pReply = nullptr);

// PROBE_OpenDevice on the emulated probe (USB 0).
std::string PROBE_Connect(const std::string& Device, int Tif = -1, std::string* pReply = nullptr);

// Writes the program's loadable segments in the download bracket and resets
// the target halted. Empty when all went well, else the step that failed.
// EndMustBeZero asks the end of the download for exactly 0, not only success.
std::string PROBE_Download(const TestElf& Elf, bool EndMustBeZero = false);

// Waits until the target reports halted (true) or an error (false), polling the
// probe library every millisecond; false after TimeoutMs.
bool PROBE_WaitHalted(int TimeoutMs = 20000);
