/*
 * Runs a QEMU process as a gdb server for one of the known cores. Start opens a loopback socket,
 * forks, and lets the child become QEMU, which inherits that socket and holds the CPU halted until
 * gdb resumes it. The process id ties the calls together: Start, Kill and the destructor use it so
 * that one object has at most one QEMU.
 */
#include "QemuServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace TestSupport {

namespace {

struct MACHINE {
  const char* Core;
  const char* Program;
  const char* Machine;
};

const MACHINE kMachines[] = {
    {"cm3", "qemu-system-arm", "lm3s6965evb"},
    {"rv32", "qemu-system-riscv32", "sifive_e"},
};

const MACHINE* FindMachine(const std::string& Core) {
  for (const MACHINE& m : kMachines) {
    if (Core == m.Core) return &m;
  }
  return nullptr;
}

bool OnPath(const char* Program) {
  const char* Path = std::getenv("PATH");
  std::string Dirs = Path ? Path : "/usr/bin";
  size_t Pos = 0;
  while (Pos <= Dirs.size()) {
    // The last entry has no colon, so npos is cut to the size. For "/bin:/usr/bin" the entries are
    // 0 to 4 and 5 to 13, then Pos is 14 and the loop ends.
    const size_t End = std::min(Dirs.find(':', Pos), Dirs.size());
    const std::string File = Dirs.substr(Pos, End - Pos) + "/" + Program;
    if (access(File.c_str(), X_OK) == 0) return true;
    Pos = End + 1;
  }
  return false;
}

}  // namespace

CQemuServer::~CQemuServer() { Kill(); }

bool CQemuServer::IsAvailable(const std::string& Core) {
  const MACHINE* m = FindMachine(Core);
  return m && OnPath(m->Program);
}

bool CQemuServer::Start(const std::string& Core, std::string& Error, const std::vector<std::string>& aExtraArgs) {
  Kill();
  const MACHINE* m = FindMachine(Core);
  if (!m) {
    Error = "no QEMU machine for core " + Core;
    return false;
  }
  // The listening socket is made here and handed to QEMU: it accepts from
  // the first moment, on a port nobody else holds.
  const int Listen = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port lets the kernel choose one, which getsockname then reads back.
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof(Addr);
  if (Listen < 0 || bind(Listen, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 || listen(Listen, 1) != 0 ||
      getsockname(Listen, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0) {
    Error = std::string("no loopback port: ") + std::strerror(errno);
    if (Listen >= 0) close(Listen);
    return false;
  }
  m_Port = ntohs(Addr.sin_port);
  const std::string Chardev = "socket,id=gdb0,fd=" + std::to_string(Listen) + ",server=on,wait=off,nodelay=on";
  std::vector<std::string> Args = {m->Program, "-M",      m->Machine, "-nographic", "-monitor", "none",
                                   "-serial",  "null",    "-S",       "-chardev",   Chardev,    "-gdb",
                                   "chardev:gdb0"};
  Args.insert(Args.end(), aExtraArgs.begin(), aExtraArgs.end());
  // Everything the child needs is ready before the fork: other threads may
  // hold the allocator's lock.
  std::vector<char*> Argv;
  // These pointers lead into the strings of Args, which must not change from here on.
  for (auto& a : Args) Argv.push_back(a.data());
  Argv.push_back(nullptr);
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid == 0) {
    // QEMU ends with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would come; the changed parent id
    // reveals that.
    if (getppid() != Parent) _exit(127);
    const int Null = open("/dev/null", O_RDWR);
    dup2(Null, 0);
    dup2(Null, 1);
    dup2(Null, 2);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  close(Listen);
  if (Pid < 0) {
    Error = std::string("fork failed: ") + std::strerror(errno);
    return false;
  }
  // Success means that the fork worked; a failed exec shows only as the child's exit code 127.
  m_Pid = Pid;
  return true;
}

void CQemuServer::Kill() {
  // kill with 0 or -1 would signal a whole group of processes.
  if (m_Pid <= 0) return;
  kill(m_Pid, SIGKILL);
  // Reaping leaves no zombie behind.
  waitpid(m_Pid, nullptr, 0);
  m_Pid = -1;
}

}  // namespace TestSupport
