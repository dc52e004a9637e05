/*
 * Carries out the public probe calls on one process-wide object that selects a probe, opens it,
 * connects to a target and then passes memory, register, breakpoint and run-control requests to
 * the backend behind it. A session selects a host interface and a device, calls Open, then
 * Connect, which builds the backend. Requests to the target mostly go through Target(), which
 * gives null once the link is lost, so they fail cleanly then. Breakpoints and data events are
 * mirrored in tables here, and the tables change only after the backend has accepted the change.
 * The methods take no library lock themselves: CProbeCall holds it around a public call and
 * flushes the queued messages at the end.
 */
#include "platform/probe/ProbeLibrary.h"
#include "platform/probe/ProbeRecording.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/probe/EmuTarget.h"
#include "platform/probe/GdbRemoteBackend.h"

namespace probe {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Removes one pair of surrounding quotes. The size check keeps a lone quote from counting as both
// the opening and the closing one.
std::string Unquote(std::string s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// ReadItems checks this limit before it allocates its buffer.
constexpr U64 kMaxTransfer = 64u << 20;  // largest item read at once
constexpr int kMaxScriptDepth = 8;        // scripts that run scripts

bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Null, empty and "Default" in any letter case all mean the default memory zone, the one zone that
// the memory calls accept.
bool IsDefaultZone(const char* zone) {
  return !zone || !*zone || strcasecmp(zone, "Default") == 0;
}

// Commands that only configure features of real probes; accepted as they are.
const char* const kAcceptedCommands[] = {
    "HideDeviceSelection", "DisableAutoUpdateFW", "SuppressControlPanel", "SuppressBGThread",
    "SuppressEmuUSBDialog", "SupplyPower", "SetZYMAddr", "SetZYMSearchRanges", "ReadIntoTraceCache",
    "TraceSampleAdjust", "PortWidth", "TRACE_SetEnableTimestamps", "SelectTraceSource"};

}  // namespace

CProbeLibrary& CProbeLibrary::Instance() {
  static CProbeLibrary library;
  return library;
}

// At the end of the process: a call that another thread is still making (a session
// being closed) ends before the backend and the tables go.
CProbeLibrary::~CProbeLibrary() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_backend.reset();
}

// Only queues the message, under a mutex of its own, so code that does not hold the library's lock
// can log too. The handlers run later, in FlushLogs.
void CProbeLibrary::Log(LogKind kind, const std::string& text) {
  std::lock_guard<std::mutex> lk(m_logMutex);
  m_pendingLogs.emplace_back(kind, text);
}

void CProbeLibrary::FlushLogs() {
  std::vector<std::pair<LogKind, std::string>> logs;
  {
    std::lock_guard<std::mutex> lk(m_logMutex);
    // The swap empties the queue under the lock, and the handlers then run without it. A handler
    // that causes another Log call therefore does not deadlock; its message waits for the next
    // flush.
    logs.swap(m_pendingLogs);
  }
  for (const auto& [kind, text] : logs) {
    if (!m_logFile.empty()) {
      std::ofstream out(m_logFile, std::ios::app);
      // Indexed by the numeric value of LogKind, as m_handlers is, so the order here must match
      // the enum.
      static const char* const prefixes[] = {"I: ", "W: ", "E: "};
      out << prefixes[static_cast<int>(kind)] << text << '\n';
    }
    if (auto* handler = m_handlers[static_cast<int>(kind)]) handler(text.c_str());
  }
}

// A null handler silences that kind of message for the caller, but the log file still receives it.
void CProbeLibrary::SetHandler(LogKind kind, VEZOVUZE_LOG_HANDLER* handler) {
  m_handlers[static_cast<int>(kind)] = handler;
}

void CProbeLibrary::SetLogFile(const char* path) { m_logFile = path ? path : ""; }

// ---------------------------------------------------------------------------
// Probe selection

int CProbeLibrary::SelectUSB(int port) {
  if (port != 0) return -1;  // the emulated probe is the only USB probe
  m_hostIF = VEZOVUZE_HOSTIF_USB;
  return 0;
}

int CProbeLibrary::SelectBySerialNo(U32 serialNo) {
  if (serialNo != VEZOVUZE_EMU_SERIAL_NO) return -1;
  m_hostIF = VEZOVUZE_HOSTIF_USB;
  return 0;
}

// The IP host interface talks to a GDB server: "host:port", or a host with
// the given port (or the default one).
int CProbeLibrary::SelectIP(const char* host, int port) {
  if (!host || !*host) return 1;
  std::string server = host;
  std::string name;
  int parsedPort = 0;
  std::string error;
  // Parsed only to reject a malformed address before any state changes; the text itself is what
  // gets stored.
  if (!GDB_ParseServerAddress(server, name, parsedPort, error)) {
    Log(LogKind::Error, error);
    return 1;
  }
  // A port inside the text wins over the argument: "box" with port 3333 becomes "box:3333", while
  // "box:2331" stays as it is.
  if (port > 0 && server.find(':') == std::string::npos) server += ":" + std::to_string(port);
  m_hostIF = VEZOVUZE_HOSTIF_IP;
  m_ipHost = server;
  if (std::find(m_selectedServers.begin(), m_selectedServers.end(), server) == m_selectedServers.end()) {
    m_selectedServers.push_back(server);
  }
  return 0;
}

std::vector<std::string> CProbeLibrary::ConfiguredGdbServers() const {
  std::vector<std::string> servers;
  const char* named = std::getenv("TAVRO_GDB_SERVERS");
  std::string list = named ? named : "";
  // Commas become blanks so that the stream splits on both: "a:1,b:2 a:1" gives a:1 and b:2.
  // Duplicates are found by comparing text, so two spellings of one server both stay in the list.
  std::replace(list.begin(), list.end(), ',', ' ');
  std::istringstream words(list);
  for (std::string word; words >> word;) {
    if (std::find(servers.begin(), servers.end(), word) == servers.end()) servers.push_back(word);
  }
  for (const std::string& server : m_selectedServers) {
    if (std::find(servers.begin(), servers.end(), server) == servers.end()) servers.push_back(server);
  }
  return servers;
}

// Marks the probe as open without creating a backend; Connect does that. A null result means no
// error, and opening twice changes nothing.
const char* CProbeLibrary::Open() {
  if (m_open) return nullptr;
  m_open = true;
  if (m_hostIF == VEZOVUZE_HOSTIF_IP) {
    // The server is reached when the target connects.
    Log(LogKind::Info, "GDB remote probe opened for " + m_ipHost);
    return nullptr;
  }
  Log(LogKind::Info, "Emulated probe opened (S/N " + std::to_string(VEZOVUZE_EMU_SERIAL_NO) + ")");
  return nullptr;
}

// The flash image must be fetched before the backend is destroyed. It is filed under the device
// the backend was created for, and an empty image leaves an earlier saved one in place.
void CProbeLibrary::ReleaseBackend() {
  if (!m_backend) return;
  RECORDING_Detach(m_backend.get());
  std::vector<U8> image = m_backend->NonVolatileImage();
  if (!image.empty()) m_nonVolatile[m_backendDevice] = std::move(image);
  m_backend.reset();  // stops the target's thread
  m_backendDevice = -1;
}

// The saved flash images, the selected device and the handle counter survive, so a later session
// finds its flash contents again.
void CProbeLibrary::Close() {
  ReleaseBackend();
  m_connected = false;
  m_open = false;
  m_inDownload = false;
  ClearTables();
}

// Clears only the tables and sends nothing to a target. m_nextHandle keeps counting, so a handle
// left over from an earlier connection does not match a new entry unless the 32-bit counter wraps.
void CProbeLibrary::ClearTables() {
  m_breakpoints.clear();
  m_dataEvents.clear();
}

// ---------------------------------------------------------------------------
// Commands

int CProbeLibrary::ExecCommand(const char* command, char* reply, int replySize) {
  if (reply && replySize > 0) reply[0] = 0;
  std::string error;
  // Reset for each top-level command, so that RunScript can tell whether this run has already put
  // a file and line into the error.
  m_errorHasLocation = false;
  bool ok = command && RunCommand(command, error);
  if (!command) error = "No command";
  if (!ok && reply && replySize > 0) {
    // Long errors are cut to fit and terminated: with replySize 8, "Unknown device" arrives as
    // "Unknown" plus the final zero.
    std::strncpy(reply, error.c_str(), static_cast<size_t>(replySize) - 1);
    reply[replySize - 1] = 0;
  }
  return ok ? 0 : -1;
}

bool CProbeLibrary::RunCommand(const std::string& line, std::string& error) {
  std::string text = Trim(line);
  // Splits at the first '=' or blank. For "device = X" that is the blank, which leaves "= X" as
  // the value, so the '=' is removed in a second step. "device=X" splits at the '=' directly.
  size_t sep = text.find_first_of("= ");
  std::string key = Trim(text.substr(0, sep));
  std::string value = sep == std::string::npos ? "" : Trim(text.substr(sep + 1));
  if (!value.empty() && value[0] == '=') value = Trim(value.substr(1));
  if (key.empty()) {
    error = "Empty command";
    return false;
  }
  if (SameText(key, "device")) {
    std::string name = Unquote(value);
    int index = PROBE_FindDevice(name);
    if (index < 0) {
      error = "Unknown device \"" + name + "\"";
      return false;
    }
    // Selecting the current device again is accepted. m_connected stays set after a lost link, so
    // another device can be chosen only after Close.
    if (m_connected && index != m_deviceIndex) {
      error = "Device cannot be changed while connected";
      return false;
    }
    m_deviceIndex = index;
    return true;
  }
  if (SameText(key, "ScriptFile")) return RunScript(Unquote(value), error);
  if (SameText(key, "GDBResetCommand")) {
    // Kept for the next GDB server connection, and given to the current one.
    m_gdbResetCommand = Unquote(value);
    if (m_gdbResetCommand.empty()) {
      error = "GDBResetCommand needs a monitor command";
      return false;
    }
    // The backend's answer is not examined: the command succeeds once the value is stored.
    if (m_backend) m_backend->Command(key, m_gdbResetCommand);
    return true;
  }
  if (SameText(key, "EmuDropConnection")) {
    DropConnection();
    return true;
  }
  // A true result means the command was recognised; whether it worked shows in error.
  if (RECORDING_Command(key, value, error)) return error.empty();
  for (const char* accepted : kAcceptedCommands) {
    if (SameText(key, accepted)) return true;
  }
  // Names not handled above go to the backend, so which commands exist depends on the probe type
  // and on being connected.
  if (m_backend) {
    error = m_backend->Command(key, value);
    return error.empty();
  }
  error = "Unknown command \"" + key + "\"";
  return false;
}

// A probe script: one command per line; empty lines and lines starting with
// "//" or "#" are skipped. Stops at the first failing command.
bool CProbeLibrary::RunScript(const std::string& path, std::string& error) {
  // The depth grows by one around each command run from a script. The outermost script starts at
  // 0, so eight levels run and a ninth is refused. A script that runs itself thus ends with an
  // error instead of using up the stack.
  if (m_scriptDepth >= kMaxScriptDepth) {
    error = "Script files nested too deeply at \"" + path + "\"";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = "Could not open script file \"" + path + "\"";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so the number matches what an editor shows.
    ++number;
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text.rfind("//", 0) == 0) continue;
    ++m_scriptDepth;
    bool ok = RunCommand(text, error);
    --m_scriptDepth;
    if (!ok) {
      if (!m_errorHasLocation) error = path + "(" + std::to_string(number) + "): " + error;
      m_errorHasLocation = true;  // the innermost script names the line
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Target link

int CProbeLibrary::Connect() {
  if (!m_open) {
    Log(LogKind::Error, "Connect: probe not open");
    return -1;
  }
  // A live link is kept along with its breakpoints and data events. A lost one falls through and
  // is rebuilt from scratch.
  if (m_connected && m_backend && !m_backend->IsLost()) return 0;
  if (m_deviceIndex < 0) {
    Log(LogKind::Error, "Connect: no target device selected");
    return -1;
  }
  // Must come before the lookup in m_nonVolatile below, because it stores the old target's flash
  // there. The tables go as well, since their entries belong to the released backend.
  ReleaseBackend();
  ClearTables();
  const DEVICE_DESC& device = PROBE_Devices()[static_cast<size_t>(m_deviceIndex)];
  std::unique_ptr<CProbeBackend> target = CreateBackend(device);
  if (!target) {
    Log(LogKind::Error, "Connect: no probe for this host interface");
    return -1;
  }
  auto saved = m_nonVolatile.find(m_deviceIndex);
  // The image is handed over before Connect, so the target starts with the flash contents of the
  // previous session.
  if (saved != m_nonVolatile.end()) target->SetNonVolatileImage(saved->second);
  std::string error = target->Connect();
  if (!error.empty()) {
    Log(LogKind::Error, "Connect: " + error);
    // The new backend is destroyed on return and m_backend stays null, so IsConnected gives false
    // even if m_connected is still set from before.
    return -1;
  }
  m_backend = std::move(target);
  // Runs on a backend thread and takes only the notification mutex. Waiting for the library's lock
  // here could block against a thread that holds it while stopping the target. The mutex is not
  // recursive, so the callback must not call SetHaltNotification.
  m_backend->SetStopNotify([this] {
    std::lock_guard<std::mutex> lock(m_haltNotifyMutex);
    if (m_haltNotify) m_haltNotify(m_haltNotifyContext);
  });
  m_backendDevice = m_deviceIndex;
  m_connected = true;
  if (m_hostIF == VEZOVUZE_HOSTIF_USB) Log(LogKind::Info, std::string("Connected to emulated ") + device.name);
  return 0;
}

// The backend of the selected host interface: the emulated target on USB,
// a client of the GDB remote protocol on TCP/IP.
std::unique_ptr<CProbeBackend> CProbeLibrary::CreateBackend(const DEVICE_DESC& device) {
  // The sink captures this, so the backend must not outlive the library object that owns it.
  LogSink log = [this](LogKind kind, const std::string& text) { Log(kind, text); };
  if (m_hostIF == VEZOVUZE_HOSTIF_IP) return std::make_unique<CGdbRemoteBackend>(device, m_ipHost, m_gdbResetCommand, log);
  if (m_hostIF != VEZOVUZE_HOSTIF_USB) return nullptr;
  return std::make_unique<CEmuTarget>(device, log);
}

bool CProbeLibrary::IsConnected() const { return m_connected && m_backend && !m_backend->IsLost(); }

// The pointer is borrowed and ends with the next ReleaseBackend, so use it only while holding the
// library's lock.
CProbeBackend* CProbeLibrary::Target() const { return IsConnected() ? m_backend.get() : nullptr; }

// Depends on the selection, not on the link. The index never returns to -1 once set, so code that
// has a non-null Target() can dereference the result without a check.
const DEVICE_DESC* CProbeLibrary::Device() const {
  return m_deviceIndex < 0 ? nullptr : &PROBE_Devices()[static_cast<size_t>(m_deviceIndex)];
}

int CProbeLibrary::SetEndian(int endian) {
  int previous = m_endian;
  m_endian = endian;
  return previous;
}

int CProbeLibrary::SetTargetInterface(int tif) {
  if (tif < 0 || tif > 7) return -1;
  m_tif = tif;
  return 0;
}

// The mutex is also held during the callback, so once this returns the old callback is no longer
// running and its context can be released.
void CProbeLibrary::SetHaltNotification(VEZOVUZE_HALT_NOTIFY* notify, void* context) {
  std::lock_guard<std::mutex> lock(m_haltNotifyMutex);
  m_haltNotify = notify;
  m_haltNotifyContext = context;
}

// Asks the backend even when the link is lost, so the backend's own state code reaches the caller.
int CProbeLibrary::IsHalted() const {
  if (!m_connected || !m_backend) return -1;
  return m_backend->IsHalted();
}

int CProbeLibrary::Reset(bool halt) {
  CProbeBackend* target = Target();
  if (!target) return -1;
  return target->Reset(halt);
}

void CProbeLibrary::DropConnection() {
  if (m_backend) m_backend->DropConnection();
}

// ---------------------------------------------------------------------------
// Breakpoints and data events

U32 CProbeLibrary::MemoryKind(U64 addr) const {
  const DEVICE_DESC* device = Device();
  if (!device) return 0;
  // Compares the offset rather than the end address, which could wrap in 32 bits. For flash at
  // 0x08000000 of size 0x10000, 0x0800FFFF has offset 0xFFFF and is inside; 0x08010000 is not.
  auto inside = [&](const MEM_REGION& r) { return addr >= r.addr && addr - r.addr < r.size; };
  // With a bootAlias of 0x10000, addresses 0 to 0xFFFF count as flash too. A size of 0 matches no
  // address.
  if (std::any_of(device->flash.begin(), device->flash.end(), inside) || addr < device->bootAlias) {
    return VEZOVUZE_BP_FLAG_SW_FLASH;
  }
  if (std::any_of(device->ram.begin(), device->ram.end(), inside)) return VEZOVUZE_BP_FLAG_SW_RAM;
  return 0;
}

// Returns the handle, or 0 on failure; handles start at 1.
int CProbeLibrary::SetBreakpoint(U64 addr, U32 mode) {
  CProbeBackend* target = Target();
  if (!target) return 0;
  // A second request for an address returns the existing handle and ignores the new mode. There is
  // no use count, so a single clear removes the breakpoint for both callers.
  for (const auto& bp : m_breakpoints) {
    if (bp.addr == addr) return static_cast<int>(bp.handle);
  }
  // Any mode bit from 8 up permits a hardware unit, and bits 4 to 7 permit software, provided soft
  // breakpoints are enabled. Hardware is tried first: with 6 units and both kinds permitted, the
  // seventh breakpoint becomes a software one if its address lies in known flash or RAM.
  bool hwAllowed = (mode & 0xFFFFFF00u) != 0;
  bool swAllowed = (mode & 0xF0u) != 0 && m_softBPs;
  int hwUsed = static_cast<int>(std::count_if(m_breakpoints.begin(), m_breakpoints.end(),
                                              [](const BREAKPOINT& bp) { return bp.hardware; }));
  BREAKPOINT bp{m_nextHandle, addr, mode, 0, false};
  if (hwAllowed && hwUsed < Device()->hwBreakpoints) {
    bp.hardware = true;
    bp.impFlags = VEZOVUZE_BP_FLAG_HW;
  } else if (swAllowed && MemoryKind(addr)) {
    bp.impFlags = MemoryKind(addr);
  } else {
    Log(LogKind::Warning, hwAllowed && !swAllowed ? "No hardware breakpoint unit available"
                                                  : "Breakpoint cannot be set at this address");
    return 0;
  }
  if (target->SetCodeBreakpoint(addr, bp.hardware) != 0) return 0;
  ++m_nextHandle;
  m_breakpoints.push_back(bp);
  return static_cast<int>(bp.handle);
}

int CProbeLibrary::FindBreakpoint(U32 addr) const {
  for (const auto& bp : m_breakpoints) {
    if (static_cast<U32>(bp.addr) == addr) return static_cast<int>(bp.handle);
  }
  return 0;
}

// An entry leaves the table only after the target has cleared it. Clearing all carries on past a
// failure and returns -1 if any entry remains; an unknown handle also gives -1.
int CProbeLibrary::ClearBreakpoint(U32 handle) {
  CProbeBackend* target = Target();
  if (!target) return -1;
  int result = 0;
  for (auto it = m_breakpoints.begin(); it != m_breakpoints.end();) {
    if (handle == VEZOVUZE_HANDLE_ALL || it->handle == handle) {
      if (target->ClearCodeBreakpoint(it->addr, it->hardware) != 0) {
        result = -1;
        ++it;
        continue;
      }
      it = m_breakpoints.erase(it);
      if (handle != VEZOVUZE_HANDLE_ALL) return 0;
    } else {
      ++it;
    }
  }
  return handle == VEZOVUZE_HANDLE_ALL ? result : -1;
}

// Null info just asks for the count. Index -1 searches by the handle the caller put into info, and
// other indexes address the table.
int CProbeLibrary::GetBreakpointInfo(int index, VEZOVUZE_BREAKPOINT_INFO* info) const {
  if (!info) return static_cast<int>(m_breakpoints.size());
  const BREAKPOINT* bp = nullptr;
  if (index >= 0 && static_cast<size_t>(index) < m_breakpoints.size()) {
    bp = &m_breakpoints[static_cast<size_t>(index)];
  } else if (index == -1) {
    for (const auto& b : m_breakpoints) {
      if (b.handle == info->Handle) bp = &b;
    }
  }
  if (!bp) return -1;
  VEZOVUZE_BREAKPOINT_INFO out{};
  out.SizeOfStruct = sizeof(out);
  out.Handle = bp->handle;
  out.Addr = static_cast<U32>(bp->addr);
  out.Type = bp->mode;
  out.ImpFlags = bp->impFlags;
  // Copies no more than the size the caller declared, so a shorter structure is not overrun; a
  // declared size of 0 means the full one.
  std::memcpy(info, &out, std::min<size_t>(sizeof(out), info->SizeOfStruct ? info->SizeOfStruct : sizeof(out)));
  return static_cast<int>(m_breakpoints.size());
}

int CProbeLibrary::SetDataEvent(const VEZOVUZE_DATA_EVENT* event, U32* handle) {
  CProbeBackend* target = Target();
  if (!event || event->SizeOfStruct < sizeof(VEZOVUZE_DATA_EVENT) || event->Type != VEZOVUZE_DE_TYPE_ADDR) {
    return VEZOVUZE_DE_ERR_UNKNOWN;
  }
  if (!target) return VEZOVUZE_DE_ERR_UNKNOWN;
  int unit = 0;
  // Finds the lowest free unit: with 0 and 2 in use it picks 1.
  while (std::any_of(m_dataEvents.begin(), m_dataEvents.end(), [&](const DATA_EVENT& d) { return d.unit == unit; })) {
    ++unit;
  }
  if (unit >= Device()->dataUnits) return VEZOVUZE_DE_ERR_NO_ADDR_UNITS;  // every watchpoint unit is in use
  DATA_WATCH watch{event->Addr, event->AddrMask, event->Data, event->DataMask, event->Access, event->AccessMask};
  // With bits 1 and 2 of accessMask both clear, the access size widens the address mask: a mask of
  // 0 becomes 1 for 16-bit and 3 for 32-bit accesses. GetDataEventInfo reports this widened mask.
  if (!(watch.accessMask & 0x06)) {
    if (watch.access & VEZOVUZE_DE_ACCESS_SIZE_16) watch.addrMask |= 1;
    if (watch.access & VEZOVUZE_DE_ACCESS_SIZE_32) watch.addrMask |= 3;
  }
  const int rc = target->SetDataWatch(unit, watch);
  // Negative codes pass through, while a positive one is replaced by the general error.
  if (rc != 0) return rc < 0 ? rc : VEZOVUZE_DE_ERR_UNKNOWN;
  // Handles come from the counter that breakpoints use as well. It advances only on success, and
  // *handle is left untouched on failure.
  DATA_EVENT d{m_nextHandle++, *event, watch, unit};
  m_dataEvents.push_back(d);
  if (handle) *handle = d.handle;
  return 0;
}

// Unlike ClearBreakpoint, this stops at the first failure: entries already cleared are gone and
// the rest stay. Erasing an entry also frees its unit, because SetDataEvent looks for free units
// in this table.
int CProbeLibrary::ClearDataEvent(U32 handle) {
  CProbeBackend* target = Target();
  if (!target) return -1;
  int result = handle == VEZOVUZE_HANDLE_ALL ? 0 : -1;
  for (auto it = m_dataEvents.begin(); it != m_dataEvents.end();) {
    if (handle == VEZOVUZE_HANDLE_ALL || it->handle == handle) {
      if (target->ClearDataWatch(it->unit) != 0) return -1;
      it = m_dataEvents.erase(it);
      result = 0;
    } else {
      ++it;
    }
  }
  return result;
}

int CProbeLibrary::GetDataEventInfo(int index, VEZOVUZE_WP_INFO* info) const {
  if (index == -1 || !info) return static_cast<int>(m_dataEvents.size());
  if (index < 0 || static_cast<size_t>(index) >= m_dataEvents.size()) return -1;
  const DATA_EVENT& d = m_dataEvents[static_cast<size_t>(index)];
  VEZOVUZE_WP_INFO out{};
  out.SizeOfStruct = sizeof(out);
  out.Handle = d.handle;
  out.Addr = d.watch.addr;
  out.AddrMask = d.watch.addrMask;
  out.Data = d.watch.data;
  out.DataMask = d.watch.dataMask;
  out.Ctrl = d.watch.access;
  out.CtrlMask = d.watch.accessMask;
  out.WPUnit = static_cast<U32>(d.unit);
  std::memcpy(info, &out, std::min<size_t>(sizeof(out), info->SizeOfStruct ? info->SizeOfStruct : sizeof(out)));
  return static_cast<int>(m_dataEvents.size());
}

// ---------------------------------------------------------------------------
// Memory

int CProbeLibrary::ReadItems(U64 addr, U32 count, U32 size, void* data, U8* status, const char* zone) {
  CProbeBackend* target = Target();
  // The product is formed in 64 bits: 0x40000000 items of 8 bytes would wrap to 0 in 32 bits and
  // pass the limit.
  if (!target || !data || !IsDefaultZone(zone) || static_cast<U64>(count) * size > kMaxTransfer) return -1;
  std::vector<U8> buffer(static_cast<size_t>(count) * size);
  int n = target->ReadMem(addr, static_cast<U32>(buffer.size()), buffer.data());
  if (n < 0) return -1;
  // Only whole items count, and size must not be 0. If 10 bytes arrive for four 4-byte items, two
  // are copied, the status becomes 0, 0, 1, 1 and the result is 2.
  U32 items = static_cast<U32>(n) / size;
  std::memcpy(data, buffer.data(), static_cast<size_t>(items) * size);
  if (status) {
    for (U32 i = 0; i < count; ++i) status[i] = i < items ? 0 : 1;
  }
  return static_cast<int>(items);
}

// Sends the first size bytes of value as the host stores them, so size must be at most 8. On a
// little-endian host, 0x12345678 with size 2 sends 78 56. A short write counts as a failure.
int CProbeLibrary::WriteItem(U64 addr, U32 size, U64 value, const char* zone) {
  CProbeBackend* target = Target();
  if (!target || !IsDefaultZone(zone)) return -1;
  U8 bytes[8];
  std::memcpy(bytes, &value, 8);
  return target->WriteMem(addr, size, bytes) == static_cast<int>(size) ? 0 : -1;
}

// Reads straight into the caller's memory, which must hold n bytes, and returns the backend's
// result unchanged.
int CProbeLibrary::ReadBlock(U64 addr, U32 n, void* data, U32 accessWidth, const char* zone) {
  CProbeBackend* target = Target();
  if (!target || !data || !IsDefaultZone(zone)) return -1;
  if (accessWidth != 0 && accessWidth != 1 && accessWidth != 2 && accessWidth != 4) return -1;
  return target->ReadMem(addr, n, static_cast<U8*>(data));
}

int CProbeLibrary::WriteBlock(U64 addr, U32 n, const void* data, U32 accessWidth, const char* zone) {
  CProbeBackend* target = Target();
  if (!target || !data || !IsDefaultZone(zone)) return -1;
  if (accessWidth != 0 && accessWidth != 1 && accessWidth != 2 && accessWidth != 4) return -1;
  return target->WriteMem(addr, n, static_cast<const U8*>(data));
}

int CProbeLibrary::BeginDownload() {
  CProbeBackend* target = Target();
  if (!target) return -1;
  // Set before the backend answers, so EndDownload still reaches the backend after a failed start.
  m_inDownload = true;
  return target->BeginDownload();
}

int CProbeLibrary::EndDownload() {
  CProbeBackend* target = Target();
  if (!target) return -1;
  // Ending a download that was not begun, or ending it twice, succeeds without touching the
  // target.
  if (!m_inDownload) return 0;
  m_inDownload = false;
  return target->EndDownload();
}

// ---------------------------------------------------------------------------
// Registers

int CProbeLibrary::ReadRegs(const U32* indexes, U64* values, U8* status, U32 count) {
  // Registers are read only while the target is halted. One that cannot be read yields 0 with
  // status 1, yet the call still returns 0, so callers need status to notice it.
  CProbeBackend* target = Target();
  if (!target || !indexes || !values || target->IsHalted() != 1) return -1;
  for (U32 i = 0; i < count; ++i) {
    U64 v = 0;
    bool ok = target->ReadReg(indexes[i], &v) == 0;
    values[i] = ok ? v : 0;
    if (status) status[i] = ok ? 0 : 1;
  }
  return 0;
}

// Carries on after a failed register, so a result of -1 can mean that some values were written;
// status tells which.
int CProbeLibrary::WriteRegs(const U32* indexes, const U64* values, U8* status, U32 count) {
  CProbeBackend* target = Target();
  if (!target || !indexes || !values || target->IsHalted() != 1) return -1;
  int result = 0;
  for (U32 i = 0; i < count; ++i) {
    bool ok = target->WriteReg(indexes[i], values[i]) == 0;
    if (status) status[i] = ok ? 0 : 1;
    if (!ok) result = -1;
  }
  return result;
}

}  // namespace probe
