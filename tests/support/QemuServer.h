#pragma once
// QEMU as a GDB server for the tests and benchmarks: the machine of a test
// core, halted at start, its gdbstub on a free loopback port that is
// listening before QEMU runs. The process ends with the object (and with the
// test process).

#include <string>
#include <vector>

#include <sys/types.h>

namespace TestSupport {

class CQemuServer {
public:
  CQemuServer() = default;
  ~CQemuServer();
  CQemuServer(const CQemuServer&) = delete;
  CQemuServer& operator=(const CQemuServer&) = delete;
  // Takes over the other's QEMU (which then has none).
  CQemuServer(CQemuServer&& Other) noexcept : m_Pid(Other.m_Pid), m_Port(Other.m_Port) { Other.m_Pid = -1; }

  // Whether QEMU for the core ("cm3", "rv32") is installed.
  static bool IsAvailable(const std::string& Core);
  // Starts QEMU for the core, with further arguments of its command line; false with the
  // reason in Error.
  bool Start(const std::string& Core, std::string& Error, const std::vector<std::string>& aExtraArgs = {});
  int Port() const { return m_Port; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_Port); }
  bool IsRunning() const { return m_Pid > 0; }
  // Ends QEMU at once, as a crash would.
  void Kill();

private:
  pid_t m_Pid = -1;
  int m_Port = 0;
};

}  // namespace TestSupport
