/*
 * Drives a debug target through a server that speaks the GDB remote protocol, turning register,
 * memory, run-control, breakpoint and flash requests into packets. Connecting runs a handshake
 * that learns the server's features, maps probe register indices to server registers and leaves
 * the target halted. After that m_running gates the work: register and memory access need a halted
 * core, while breakpoint changes halt it and resume it afterwards. Stop replies go through
 * WaitStop and OnStopReply, which clear the running flag and the register cache. A helper thread
 * watches the socket while the target runs and calls NotifyStop; it reads no packets itself, so
 * the stop is taken in by a later IsHalted.
 */
#include "platform/probe/GdbRemoteBackend.h"

#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/probe/ProbeApi.h"
#include "platform/xml/XmlNesting.h"

namespace probe {

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kMonitorTimeoutMs = 10000;
constexpr int kStepTimeoutMs = 5000;
constexpr int kHaltTimeoutMs = 3000;
// Cap of 1 MiB on the text ReadXfer gathers, so a server that keeps sending chunks cannot grow the
// string without end.
constexpr size_t kMaxDocument = 1u << 20;
// The top document has depth 0 and includes are followed down to depth 4; an include found inside
// a document at depth 4 is an error.
constexpr int kMaxIncludeDepth = 4;
// Target descriptions and memory maps nest a few levels; the parser and the
// walk over its tree recurse, so deeper documents are refused unparsed.
constexpr int kMaxXmlNesting = 64;
constexpr int kSigInt = 2;  // the stop signal of an interrupted target

// The position is the register number, x0 to x31. Number 8 is listed as fp, and GDB_ProbeRegIndex
// handles its other name s0 separately.
const char* const kRvAbiNames[32] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "fp", "s1", "a0",
                                     "a1",   "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                     "s6",   "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};

// With a start position of 0, rfind can match at index 0 alone, so the rest of a long string is
// not searched.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A missing attribute and an empty one both give an empty string. The size is passed along because
// the parser leaves values unterminated in the buffer.
std::string Attr(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_attribute<>* a = node->first_attribute(name);
  return a ? std::string(a->value(), a->value_size()) : std::string();
}

// Base 0 takes the notation from the prefix: "0x20" and "32" both give 32. The whole text must be
// consumed, so "32k" fails.
bool ParseNumberText(const std::string& text, U64& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 0);
  return end && *end == 0;
}

// Parses a document of the server into doc over buffer (which must outlive
// doc); false with the parser's reason.
bool ParseXml(const std::string& xml, std::vector<char>& buffer, rapidxml::xml_document<>& doc, std::string& error) {
  buffer.assign(xml.begin(), xml.end());
  // The parser reads up to a terminating zero, which assign does not copy.
  buffer.push_back(0);
  if (XML_IsNestedDeeperThan(buffer.data(), kMaxXmlNesting)) {
    error = "elements nested more than " + std::to_string(kMaxXmlNesting) + " deep";
    return false;
  }
  try {
    // Non-destructive parsing writes no terminators into the buffer and leaves entities
    // untranslated, which is why names and values are read together with their sizes everywhere.
    doc.parse<rapidxml::parse_non_destructive>(buffer.data());
  } catch (const rapidxml::parse_error& e) {
    error = e.what();
    return false;
  }
  return true;
}

// Calls itself for each included document. regs, architecture and next are shared by reference, so
// automatic numbering continues across includes in document order, while each level keeps its own
// buffer for its own tree.
bool CollectRegs(const std::string& xml, std::vector<GDB_REG>& regs, std::string& architecture, U32& next,
                 const std::function<bool(const std::string&, std::string&)>& fetch, int depth, std::string& error) {
  std::vector<char> buffer;
  rapidxml::xml_document<> doc;
  if (!ParseXml(xml, buffer, doc, error)) {
    error = "malformed target description: " + error;
    return false;
  }
  // Goes through the children in document order, which the automatic numbering depends on.
  // Elements without a branch of their own are just descended into, and a false from any depth
  // ends the whole walk with error set.
  std::function<bool(rapidxml::xml_node<>*)> walk = [&](rapidxml::xml_node<>* node) -> bool {
    for (auto* child = node->first_node(); child; child = child->next_sibling()) {
      const std::string name(child->name(), child->name_size());
      if (name == "architecture") {
        architecture.assign(child->value(), child->value_size());
      } else if (name == "xi:include") {
        const std::string href = Attr(child, "href");
        std::string text;
        if (depth >= kMaxIncludeDepth) {
          error = "target description includes nested too deeply";
          return false;
        }
        if (href.empty() || !fetch(href, text)) {
          error = "target description part \"" + href + "\" could not be read";
          return false;
        }
        if (!CollectRegs(text, regs, architecture, next, fetch, depth + 1, error)) return false;
      } else if (name == "reg") {
        // Takes the running number first; an explicit regnum below replaces it.
        GDB_REG reg{Attr(child, "name"), next, 0};
        U64 value = 0;
        // Even registers too wide for the probe need a true size, because BuildRegisterMap adds it
        // up to find the offsets of the registers that follow.
        if (!ParseNumberText(Attr(child, "bitsize"), value) || value == 0 || value > 4096) {
          error = "register \"" + reg.name + "\" without a valid size";
          return false;
        }
        reg.bits = static_cast<U32>(value);
        const std::string number = Attr(child, "regnum");
        if (!number.empty()) {
          if (!ParseNumberText(number, value) || value > 0xFFFF) {
            error = "register \"" + reg.name + "\" with an invalid number";
            return false;
          }
          reg.number = static_cast<U32>(value);
        }
        // Numbering goes on from an explicit number: a register without regnum that follows one
        // with regnum 25 becomes 26.
        next = reg.number + 1;
        regs.push_back(reg);
      } else if (!walk(child)) {
        return false;
      }
    }
    return true;
  };
  // The document is itself a node, so the walk sees the root element as its first child.
  return walk(&doc);
}

}  // namespace

// Clears both outputs before collecting. After a failure regs may still hold the registers found
// before the error, so use it only when the result is true.
bool GDB_ParseTargetDescription(const std::string& xml, std::vector<GDB_REG>& regs, std::string& architecture,
                                const std::function<bool(const std::string&, std::string&)>& fetch,
                                std::string& error) {
  regs.clear();
  architecture.clear();
  U32 next = 0;
  return CollectRegs(xml, regs, architecture, next, fetch, 0, error);
}

// Translates a server's register name into the probe's index, ignoring case, and gives -1 for
// names the probe has no slot for. On RISC-V "X10" and "a0" both give 10.
int GDB_ProbeRegIndex(CoreArch arch, const std::string& rawName) {
  std::string name = rawName;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (arch == CoreArch::RiscV32) {
    for (int i = 0; i < 32; ++i) {
      if (name == kRvAbiNames[i] || name == "x" + std::to_string(i)) return i;
    }
    if (name == "s0") return 8;
    static const char* const csrs[] = {"pc", "mstatus", "misa", "mie", "mtvec", "mscratch",
                                       "mepc", "mcause", "mtval", "mip", "mcycle", "minstret"};
    // The position in the list is added to the index of the pc, so the list must keep the order of
    // the probe's indices: "mepc" gives VEZOVUZE_RV_REG_PC + 6.
    for (int i = 0; i < 12; ++i) {
      if (name == csrs[i]) return VEZOVUZE_RV_REG_PC + i;
    }
    return -1;
  }
  for (int i = 0; i <= 15; ++i) {
    if (name == "r" + std::to_string(i)) return i;
  }
  static const struct {
    const char* name;
    int index;
  } arm[] = {{"sp", VEZOVUZE_ARM_REG_SP},           {"lr", VEZOVUZE_ARM_REG_LR},
             {"pc", VEZOVUZE_ARM_REG_PC},           {"xpsr", VEZOVUZE_ARM_REG_XPSR},
             {"cpsr", VEZOVUZE_ARM_REG_XPSR},       {"msp", VEZOVUZE_ARM_REG_MSP},
             {"psp", VEZOVUZE_ARM_REG_PSP},         {"primask", VEZOVUZE_ARM_REG_PRIMASK},
             {"basepri", VEZOVUZE_ARM_REG_BASEPRI}, {"faultmask", VEZOVUZE_ARM_REG_FAULTMASK},
             {"control", VEZOVUZE_ARM_REG_CONTROL}, {"fpscr", VEZOVUZE_ARM_REG_FPSCR}};
  for (const auto& a : arm) {
    if (name == a.name) return a.index;
  }
  // "sp" has already returned above. The number must reach the end of the name and stay below 32,
  // so "s31" is accepted while "s32" falls through to -1.
  if (name.size() >= 2 && name[0] == 's') {
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == 0 && n >= 0 && n < 32) return VEZOVUZE_ARM_REG_S0 + static_cast<int>(n);
  }
  return -1;
}

// ---------------------------------------------------------------------------

CGdbRemoteBackend::CGdbRemoteBackend(const DEVICE_DESC& device, std::string server, std::string resetCommand,
                                     LogSink log)
    : m_device(device),
      m_server(std::move(server)),
      m_resetCommand(std::move(resetCommand)),
      m_resetCommandSet(!m_resetCommand.empty()),
      m_log(std::move(log)) {
  // Handshake refuses a server whose map leaves this slot empty, so run control can rely on a
  // readable program counter.
  m_pcIndex = m_device.arch == CoreArch::RiscV32 ? static_cast<U32>(VEZOVUZE_RV_REG_PC)
                                                  : static_cast<U32>(VEZOVUZE_ARM_REG_PC);
  // One slot per data unit of the device; a negative count becomes zero, and then SetDataWatch
  // refuses any unit.
  m_watches.resize(static_cast<size_t>(std::max(m_device.dataUnits, 0)));
}

CGdbRemoteBackend::~CGdbRemoteBackend() {
  // The helper thread must be gone before the client is closed and the members are destroyed. The
  // halt below calls EndStopWatch again, which returns at once when no thread is left.
  EndStopWatch(true);
  if (!m_client.IsLost()) {
    // Leave the target as found: breakpoints out, then detach (it runs on).
    std::string reply;
    bool wasRunning = false;
    if (HaltForChange(wasRunning)) {
      for (const auto& [addr, bp] : m_codeBps) {
        // The short timeout and the ignored reply keep a server that no longer answers from
        // holding up the shutdown for long.
        Exchange(SetBreakpointPacket('z', bp.first ? "1" : "0", addr, bp.second), reply, 1000);
      }
      for (const auto& w : m_watches) {
        if (w.used) Exchange(SetBreakpointPacket('z', w.type, w.addr, w.length), reply, 1000);
      }
      Exchange("D", reply, 1000);
    }
  }
  m_client.Close();
}

void CGdbRemoteBackend::Log(LogKind kind, const std::string& text) {
  if (m_log) m_log(kind, text);
}

// Arms one wait of the helper thread, starting the thread on first use. Go and IsHalted call it
// while the target runs.
void CGdbRemoteBackend::WatchForStop() {
  std::lock_guard<std::mutex> lock(m_watchMutex);
  if (!m_watchThread.joinable()) {
    // Non-blocking, so neither the write that wakes the thread nor the read that drains the
    // counter can stall.
    m_watchWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_watchWake < 0) return;  // no notice: the caller's poll finds the stop
    m_watchThread = std::thread([this] { StopWatchMain(); });
  }
  m_watchArmed = true;
  m_watchCv.notify_one();
}

// Disarms the helper thread, which may be asleep in either of two places: the eventfd write ends
// its poll and the notify ends its wait on the condition variable. With quit set the thread is
// also joined and the eventfd closed.
void CGdbRemoteBackend::EndStopWatch(bool quit) {
  {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    if (!m_watchThread.joinable()) return;
    m_watchArmed = false;
    m_watchQuit = m_watchQuit || quit;
    // An eventfd takes writes of 8 bytes, hence the U64.
    const U64 one = 1;
    [[maybe_unused]] const ssize_t n = write(m_watchWake, &one, sizeof one);
    m_watchCv.notify_one();
  }
  // Joined after the lock is released, since the thread needs the same mutex to see m_watchQuit
  // and leave.
  if (quit) {
    m_watchThread.join();
    close(m_watchWake);
    m_watchWake = -1;
  }
}

void CGdbRemoteBackend::StopWatchMain() {
  std::unique_lock<std::mutex> lock(m_watchMutex);
  for (;;) {
    m_watchCv.wait(lock, [&] { return m_watchQuit || m_watchArmed; });
    if (m_watchQuit) return;
    // The lock is not held during the poll; otherwise WatchForStop and EndStopWatch would block
    // until data arrived.
    lock.unlock();
    // Waits on a duplicate: the socket stays valid even if the connection
    // is closed meanwhile (closing shuts it down, which ends the wait).
    const int fd = m_client.DuplicateSocket();
    bool hasData = false;
    if (fd >= 0) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {m_watchWake, POLLIN, 0}};
      while (poll(fds, 2, -1) < 0 && errno == EINTR) {
      }
      // Hang-up and error events count as well as data, so a closed connection also leads to a
      // notice.
      hasData = fds[0].revents != 0;
      close(fd);
      // Draining resets the counter; left readable, it would end each later poll at once.
      if (fds[1].revents != 0) {
        U64 count = 0;
        [[maybe_unused]] const ssize_t n = read(m_watchWake, &count, sizeof count);
      }
    }
    lock.lock();
    // A wake written while the thread was idle ends the next poll early. The watch is then still
    // armed with no data seen, so the loop simply waits again. If the socket could not be
    // duplicated, the notice is sent anyway and the caller finds out the state by polling.
    if (!m_watchArmed || (fd >= 0 && !hasData)) continue;  // ended, or woken for nothing
    m_watchArmed = false;  // once per wait: IsHalted arms it again while running
    // Unlocked for the call, because a handler that leads back to WatchForStop or EndStopWatch
    // would deadlock on the mutex.
    lock.unlock();
    NotifyStop();
    lock.lock();
  }
}

// Can be called after any failure: it does nothing while the connection stands and logs the reason
// of a loss once.
void CGdbRemoteBackend::ReportLost() {
  if (m_client.IsLost() && !m_lostReported) {
    m_lostReported = true;
    Log(LogKind::Error, m_client.LostReason());
  }
}

// Sends a packet and waits for its reply; a negative timeout selects m_replyTimeoutMs. Console
// output that arrived meanwhile is logged even when the exchange fails. True means a reply came,
// not that the server accepted the request, so callers still check the text.
bool CGdbRemoteBackend::Exchange(const std::string& packet, std::string& reply, int timeoutMs) {
  const bool ok = m_client.Exchange(packet, reply, timeoutMs < 0 ? m_replyTimeoutMs : timeoutMs);
  const std::string output = m_client.TakeOutput();
  if (!output.empty()) Log(LogKind::Info, output);
  if (!ok) ReportLost();
  return ok;
}

// Returns an empty string on success, otherwise the message for the user; Handshake keeps the same
// convention.
std::string CGdbRemoteBackend::Connect() {
  std::string host;
  int port = 0;
  std::string error;
  if (!GDB_ParseServerAddress(m_server, host, port, error)) return error;
  error = m_client.Open(host, port, kConnectTimeoutMs);
  if (!error.empty()) return error;
  return Handshake();
}

// Starts from a socket that is already connected and then runs the same handshake as Connect.
std::string CGdbRemoteBackend::ConnectSocket(int fd) {
  m_client.Adopt(fd);
  return Handshake();
}

// The order matters: the feature list decides which later queries are sent, the register map must
// stand before anything reads the pc, and the target's state is asked last, so that a running
// target is halted with everything in place.
std::string CGdbRemoteBackend::Handshake() {
  std::string reply;
  auto lost = [&] {
    std::string reason = m_client.LostReason();
    m_lostReported = true;  // the caller reports the failed connect
    return reason.empty() ? std::string("The GDB server does not answer") : reason;
  };
  if (!m_client.Exchange("qSupported:swbreak+;hwbreak+;vContSupported+", reply, m_replyTimeoutMs)) return lost();
  // A server that stops a running target when a debugger attaches (QEMU)
  // reports that stop before anything else: it is no answer.
  while (IsStopReply(reply)) {
    if (m_client.Receive(reply, m_replyTimeoutMs) != 1) {
      m_client.MarkLost("No reply from the GDB server to \"qSupported\"");
      return lost();
    }
  }
  // Copied because reply is overwritten by the QStartNoAckMode exchange inside the loop.
  const std::string features = reply;
  size_t pos = 0;
  // Splits the list at semicolons. For "PacketSize=1000;QStartNoAckMode+" the first item ends at
  // 15 and sets 4096, as the number is hexadecimal; the second starts at 16. After the last item
  // pos lies one past the size, which ends the loop.
  while (pos <= features.size()) {
    const size_t end = std::min(features.find(';', pos), features.size());
    const std::string item = features.substr(pos, end - pos);
    U64 value = 0;
    if (StartsWith(item, "PacketSize=") && GDB_ParseHexNumber(item.substr(11), value)) {
      // The lower bound keeps later sums such as m_packetSize - 64 from wrapping around below
      // zero.
      m_packetSize = static_cast<size_t>(std::clamp<U64>(value, 64, 1 << 16));
    } else if (item == "qXfer:features:read+") {
      m_xferFeatures = true;
    } else if (item == "qXfer:memory-map:read+") {
      m_xferMemoryMap = true;
    } else if (item == "QStartNoAckMode+") {
      if (!m_client.Exchange("QStartNoAckMode", reply, m_replyTimeoutMs)) return lost();
      // Acknowledgements may stop only once the server has agreed with "OK".
      if (reply == "OK") m_client.SetNoAck(true);
    }
    pos = end + 1;
  }
  if (!m_client.Exchange("vCont?", reply, m_replyTimeoutMs)) return lost();
  // A server without vCont sends an empty reply. Continue and step then use the plain "c" and "s"
  // packets unless the matching flag is set.
  if (StartsWith(reply, "vCont")) {
    m_vContContinue = reply.find(";c") != std::string::npos;
    m_vContStep = reply.find(";s") != std::string::npos;
  }
  // A query specific to QEMU; servers answer packets they do not know with an empty reply.
  if (!m_client.Exchange("qqemu.sstepbits", reply, m_replyTimeoutMs)) return lost();
  m_isQemu = StartsWith(reply, "ENABLE=");
  // A command given to the constructor or through Command takes precedence over both defaults.
  if (!m_resetCommandSet) m_resetCommand = m_isQemu ? "system_reset" : "reset halt";

  // The registers: the server's description, else the classic layout.
  if (m_xferFeatures) {
    std::string xml;
    std::vector<GDB_REG> regs;
    std::string architecture;
    std::string error;
    auto fetch = [this](const std::string& annex, std::string& text) {
      return ReadXfer("features", annex, text);
    };
    // A refused read falls back to the classic layout, whereas a lost connection ends the
    // handshake. ReadXfer returns false for both, so IsLost tells them apart.
    if (!ReadXfer("features", "target.xml", xml)) {
      if (m_client.IsLost()) return lost();
      DefaultRegisterMap();
    } else if (!GDB_ParseTargetDescription(xml, regs, architecture, fetch, error)) {
      if (m_client.IsLost()) return lost();
      return "The GDB server's " + error;
    } else {
      const bool wantRiscV = m_device.arch == CoreArch::RiscV32;
      // Compares the prefix alone, so "riscv:rv32" suits a RISC-V device. A description that names
      // no architecture is accepted unchecked.
      if (!architecture.empty() && StartsWith(architecture, "riscv") != wantRiscV) {
        return "The GDB server's target is \"" + architecture + "\", not a " + PROBE_CoreName(m_device.core) + " core";
      }
      BuildRegisterMap(regs);
    }
  } else {
    DefaultRegisterMap();
  }
  if (!m_regs[m_pcIndex].present) return "The GDB server's target description has no program counter";
  if (m_xferMemoryMap) {
    std::string xml;
    // The memory map is optional: without it no flash regions are known and downloads go out as
    // plain memory writes.
    if (ReadXfer("memory-map", "", xml)) ParseMemoryMap(xml);
    if (m_client.IsLost()) return lost();
  }

  if (!m_client.Exchange("?", reply, m_replyTimeoutMs)) return lost();
  if (StartsWith(reply, "W") || StartsWith(reply, "X")) return "The GDB server's target has exited";
  // Any answer that is no stop reply is taken to mean that the target runs.
  m_running = !IsStopReply(reply);
  if (m_running) Halt();  // a known state: halted, as after attaching
  if (m_client.IsLost()) return lost();
  Log(LogKind::Info, "Connected to the GDB server at " + m_server + (m_isQemu ? " (QEMU)" : ""));
  return "";
}

// Reads a document in pieces. A reply starting with "m" means more follows and "l" marks the last
// piece. The text gathered so far gives the next offset: with a packet size of 4096 the requests
// ask for 0xFF8 bytes at 0, then at 0xFF8 if the first piece came full.
bool CGdbRemoteBackend::ReadXfer(const std::string& object, const std::string& annex, std::string& text) {
  text.clear();
  const size_t chunk = std::max<size_t>(m_packetSize - 8, 32);
  for (;;) {
    std::string reply;
    if (!Exchange("qXfer:" + object + ":read:" + annex + ":" + GDB_HexNumber(text.size()) + "," +
                      GDB_HexNumber(chunk),
                  reply)) {
      return false;
    }
    if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) return false;
    text.append(reply, 1, std::string::npos);
    if (text.size() > kMaxDocument) return false;
    if (reply[0] == 'l') return true;
    if (reply.size() == 1) return false;  // "m" without data would never end
  }
}

// Starts with every slot absent and fills those whose names GDB_ProbeRegIndex knows. If two server
// registers lead to the same slot, the one with the lower number keeps it.
void CGdbRemoteBackend::BuildRegisterMap(const std::vector<GDB_REG>& regs) {
  m_regs.assign(static_cast<size_t>(PROBE_NumRegs(m_device)), REG_SLOT{});
  std::vector<GDB_REG> sorted = regs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const GDB_REG& a, const GDB_REG& b) { return a.number < b.number; });
  // The "g" reply holds the registers in number order from 0 on, as far as
  // the numbers run without a gap.
  int offset = 0;
  U32 expect = 0;
  for (const GDB_REG& r : sorted) {
    // Once a number is missing, offset turns -1 and stays so. In the classic ARM layout r0 to r15
    // get offsets 0 to 60, but xpsr has number 25 where 16 is expected, so it gets -1 and is read
    // by itself with "p".
    const bool inG = offset >= 0 && r.number == expect;
    const int index = GDB_ProbeRegIndex(m_device.arch, r.name);
    if (index >= 0 && static_cast<size_t>(index) < m_regs.size() && !m_regs[static_cast<size_t>(index)].present &&
        r.bits <= 64) {
      REG_SLOT& slot = m_regs[static_cast<size_t>(index)];
      slot.present = true;
      slot.number = r.number;
      // Rounded up to whole bytes: a 1-bit register takes 1 byte and a 33-bit one takes 5.
      slot.bytes = (r.bits + 7) / 8;
      slot.gOffset = inG ? offset : -1;
    }
    // Also done for registers that got no slot, since they still take up space in the "g" reply.
    if (inG) {
      offset += static_cast<int>((r.bits + 7) / 8);
      expect = r.number + 1;
    } else {
      offset = -1;
    }
  }
}

// Stands in for a missing description by passing the conventional numbers through
// BuildRegisterMap, so names and offsets are worked out in the same way.
void CGdbRemoteBackend::DefaultRegisterMap() {
  std::vector<GDB_REG> regs;
  if (m_device.arch == CoreArch::RiscV32) {
    for (U32 i = 0; i < 32; ++i) regs.push_back({"x" + std::to_string(i), i, 32});
    regs.push_back({"pc", 32, 32});
  } else {
    for (U32 i = 0; i < 16; ++i) regs.push_back({"r" + std::to_string(i), i, 32});
    regs.push_back({"xpsr", 25, 32});
  }
  BuildRegisterMap(regs);
}

// Keeps the flash regions for WriteMem and FlashDownload. A malformed map costs a warning, not the
// connection.
void CGdbRemoteBackend::ParseMemoryMap(const std::string& xml) {
  std::vector<char> buffer;
  rapidxml::xml_document<> doc;
  std::string error;
  if (!ParseXml(xml, buffer, doc, error)) {
    Log(LogKind::Warning, "Ignoring the GDB server's malformed memory map: " + error);
    return;
  }
  auto* map = doc.first_node("memory-map");
  if (!map) return;
  for (auto* m = map->first_node("memory"); m; m = m->next_sibling("memory")) {
    if (Attr(m, "type") != "flash") continue;
    FLASH_REGION r{0, 0, 0};
    if (!ParseNumberText(Attr(m, "start"), r.start) || !ParseNumberText(Attr(m, "length"), r.length)) continue;
    for (auto* p = m->first_node("property"); p; p = p->next_sibling("property")) {
      if (Attr(p, "name") == "blocksize") ParseNumberText(std::string(p->value(), p->value_size()), r.blockSize);
    }
    // FlashDownload divides by the block size, so a region without one must not get into the list.
    if (r.length && r.blockSize) m_flash.push_back(r);
  }
}

// ---------------------------------------------------------------------------
// Run control

bool CGdbRemoteBackend::IsStopReply(const std::string& reply) const {
  return !reply.empty() && (reply[0] == 'T' || reply[0] == 'S');
}

// Brings the state in line with a stop: no longer running, helper thread disarmed, cached
// registers dropped. The two hex digits after the first letter are the signal, so "T05" gives 5; a
// reply too short to hold them gives 0.
void CGdbRemoteBackend::OnStopReply(const std::string& reply) {
  m_running = false;
  EndStopWatch(false);
  InvalidateCaches();
  U64 signal = 0;
  m_lastStopSignal = reply.size() >= 3 && GDB_ParseHexNumber(reply.substr(1, 2), signal) ? static_cast<int>(signal) : 0;
}

// Must run whenever the core may have executed or its registers may have changed behind the cache;
// otherwise ReadReg returns old values.
void CGdbRemoteBackend::InvalidateCaches() {
  m_regCache.clear();
  m_gRead = false;
}

// Returns true once the target has stopped. False means either a timeout or a lost connection,
// which callers tell apart with IsLost. The timeout applies to each packet, so console output or
// stray packets extend the total wait.
bool CGdbRemoteBackend::WaitStop(int timeoutMs, std::string& reply) {
  for (;;) {
    const int rc = m_client.Receive(reply, timeoutMs);
    const std::string output = m_client.TakeOutput();
    if (!output.empty()) Log(LogKind::Info, output);
    if (rc < 0) {
      ReportLost();
      return false;
    }
    if (rc == 0) return false;
    if (IsStopReply(reply)) {
      OnStopReply(reply);
      // Servers that stop before a watched access (QEMU) leave the access
      // undone: finish that one instruction, as the core's own watchpoint
      // units stop after it.
      if (reply.find("watch:") != std::string::npos && !m_finishingWatch) FinishWatchStop();
      // Finishing a watched access exchanges more packets and can itself lose the connection.
      return !m_client.IsLost();
    }
    if (StartsWith(reply, "W") || StartsWith(reply, "X")) {
      m_client.MarkLost("The GDB server's target has exited");
      ReportLost();
      return false;
    }
    // Anything else while running is out of place; wait on.
  }
}

// Takes all watchpoints out, steps one instruction and puts them back; with them in place the same
// access would stop the core again. StepRaw returns through WaitStop, so m_finishingWatch keeps
// that stop from starting another round.
void CGdbRemoteBackend::FinishWatchStop() {
  m_finishingWatch = true;
  std::string reply;
  for (const auto& w : m_watches) {
    if (w.used) Exchange(SetBreakpointPacket('z', w.type, w.addr, w.length), reply);
  }
  StepRaw();
  for (const auto& w : m_watches) {
    if (w.used) Exchange(SetBreakpointPacket('Z', w.type, w.addr, w.length), reply);
  }
  m_finishingWatch = false;
}

// Returns 1 for halted, 0 for running and -1 for a lost connection. A zero timeout takes in a stop
// that has already arrived without waiting for one.
int CGdbRemoteBackend::IsHalted() {
  if (m_client.IsLost()) {
    ReportLost();
    return -1;
  }
  if (!m_running) return 1;
  std::string reply;
  if (WaitStop(0, reply)) return 1;
  if (m_client.IsLost()) return -1;
  // Armed again because the last notice may have been caused by something other than a stop, such
  // as console output.
  WatchForStop();
  return 0;
}

int CGdbRemoteBackend::Halt() {
  if (m_client.IsLost()) return -1;
  if (!m_running) return 0;
  std::string reply;
  if (!m_client.SendInterrupt()) {
    ReportLost();
    return -1;
  }
  if (WaitStop(kHaltTimeoutMs, reply)) return 0;
  // Without a stop reply the target's state is unknown, so the connection is given up rather than
  // continued with a wrong m_running.
  if (!m_client.IsLost()) m_client.MarkLost("The GDB server did not stop the target within " +
                                            std::to_string(kHaltTimeoutMs) + " ms");
  ReportLost();
  return -1;
}

bool CGdbRemoteBackend::ReadPc(U64& pc) { return ReadReg(m_pcIndex, &pc) == 0; }

// Steps without regard to a breakpoint at the pc; LeaveStop deals with that beforehand. A step
// that does not end in time but can be halted counts as done.
int CGdbRemoteBackend::StepRaw() {
  InvalidateCaches();
  if (!m_client.Send(m_vContStep ? "vCont;s" : "s")) {
    ReportLost();
    return -1;
  }
  // Set before waiting, because Halt sends its interrupt only while m_running is true and is
  // needed if the step hangs.
  m_running = true;
  std::string reply;
  if (WaitStop(kStepTimeoutMs, reply)) return 0;
  if (m_client.IsLost()) return -1;
  Log(LogKind::Warning, "Single step did not finish; halting the target");
  return Halt() == 0 ? 0 : -1;
}

// Moves the core off a breakpoint at its pc. Returns 0 if there is none and nothing was executed,
// 1 if one instruction was stepped and -1 on failure; Go and Step depend on this difference.
int CGdbRemoteBackend::LeaveStop() {
  U64 pc = 0;
  if (!ReadPc(pc)) return -1;
  const auto bp = m_codeBps.find(pc);
  if (bp == m_codeBps.end()) return 0;
  // Step with the breakpoint that holds the core here taken out.
  std::string reply;
  const std::string type = bp->second.first ? "1" : "0";
  if (!Exchange(SetBreakpointPacket('z', type, pc, bp->second.second), reply)) return -1;
  const int rc = StepRaw();
  // Put back before the result of the step is looked at, so a failed step does not leave the
  // breakpoint out.
  if (!Exchange(SetBreakpointPacket('Z', type, pc, bp->second.second), reply)) return -1;
  return rc == 0 ? 1 : -1;
}

int CGdbRemoteBackend::Go() {
  if (m_client.IsLost()) return -1;
  if (m_running) return 0;
  const int left = LeaveStop();
  if (left < 0) return -1;
  if (left > 0) {
    // The step may have reached a breakpoint: that is a hit, the core stays.
    U64 pc = 0;
    if (!ReadPc(pc)) return -1;
    // Reports success with the core halted, and the next IsHalted gives 1. With breakpoints at
    // 0x100 and 0x102, going on from 0x100 over a 2-byte instruction ends here at 0x102.
    if (m_codeBps.count(pc)) return 0;
  }
  InvalidateCaches();
  if (!m_client.Send(m_vContContinue ? "vCont;c" : "c")) {
    ReportLost();
    return -1;
  }
  m_running = true;
  WatchForStop();
  return 0;
}

int CGdbRemoteBackend::Step() {
  if (m_client.IsLost() || m_running) return -1;
  const int left = LeaveStop();
  if (left < 0) return -1;
  // LeaveStop has already executed the one instruction asked for; a second step would skip past
  // it.
  if (left > 0) return 0;
  return StepRaw();
}

// A monitor command; its console output goes to the log.
int CGdbRemoteBackend::Monitor(const std::string& command) {
  std::string reply;
  // The protocol carries the command as hex digits, so "reset" travels as 7265736574. Such
  // commands may take long, hence the larger timeout.
  if (!Exchange("qRcmd," + GDB_ToHex(command), reply, kMonitorTimeoutMs)) return -1;
  if (reply.empty()) {
    Log(LogKind::Error, "The GDB server does not support monitor commands");
    return -1;
  }
  if (reply != "OK") {
    Log(LogKind::Error, "Monitor command \"" + command + "\" failed: " + reply);
    return -1;
  }
  return 0;
}

// Halts the core, runs the reset command and, if the device has a start address, brings the core
// there before it stays halted or goes on.
int CGdbRemoteBackend::Reset(bool haltAfterReset) {
  if (m_client.IsLost()) return -1;
  if (m_running && Halt() != 0) return -1;
  if (Monitor(m_resetCommand) != 0) return -1;
  InvalidateCaches();
  // A core whose reset vector lies in a boot ROM runs to the program's entry.
  if (m_device.resetAddr != 0) {
    U64 pc = 0;
    if (!ReadPc(pc)) return -1;
    // Skipped if the core is already there, or if a breakpoint is already recorded at that
    // address, which the removal below would otherwise take out at the server. The core then stays
    // where the reset left it.
    if (pc != m_device.resetAddr && !m_codeBps.count(m_device.resetAddr)) {
      std::string reply;
      const std::string at = SetBreakpointPacket('Z', "1", m_device.resetAddr, 2);
      if (!Exchange(at, reply)) return -1;
      if (reply == "OK") {
        InvalidateCaches();
        if (!m_client.Send(m_vContContinue ? "vCont;c" : "c")) {
          ReportLost();
          return -1;
        }
        m_running = true;
        // If the address is not reached in time the core is halted where it is, so that the
        // temporary breakpoint is removed from a halted target.
        if (!WaitStop(kHaltTimeoutMs, reply) && Halt() != 0) return -1;
        Exchange(SetBreakpointPacket('z', "1", m_device.resetAddr, 2), reply);
        if (m_client.IsLost()) return -1;
      }
    }
  }
  return haltAfterReset ? 0 : Go();
}

// ---------------------------------------------------------------------------
// Registers

bool CGdbRemoteBackend::FillRegisterCache() {
  if (m_gRead) return true;
  std::string reply;
  if (!Exchange("g", reply)) return false;
  // Set even if the server refuses "g", so the packet is sent once per stop and not again for each
  // register.
  m_gRead = true;
  if (reply.empty() || reply[0] == 'E') return true;  // registers one by one then
  for (size_t i = 0; i < m_regs.size(); ++i) {
    const REG_SLOT& slot = m_regs[i];
    if (!slot.present || slot.gOffset < 0) continue;
    // Two hex digits per byte: a 4-byte register at offset 60 takes characters 120 to 127. A
    // register beyond the end of a short reply stays uncached, and ReadReg then asks for it with
    // "p".
    const size_t at = static_cast<size_t>(slot.gOffset) * 2;
    if (at + slot.bytes * 2 > reply.size()) continue;
    U64 value = 0;
    if (GDB_ParseRegisterHex(reply.substr(at, slot.bytes * 2), value)) m_regCache[static_cast<U32>(i)] = value;
  }
  return true;
}

// Looks in the cache first, then fills it with one "g" for registers that have an offset there,
// and finally asks for the single register with "p". Needs a halted core and a mapped index, else
// returns -1.
int CGdbRemoteBackend::ReadReg(U32 index, U64* value) {
  if (m_client.IsLost() || m_running || !value) return -1;
  if (index >= m_regs.size() || !m_regs[index].present) return -1;
  auto cached = m_regCache.find(index);
  if (cached == m_regCache.end() && m_regs[index].gOffset >= 0) {
    if (!FillRegisterCache()) return -1;
    cached = m_regCache.find(index);
  }
  if (cached != m_regCache.end()) {
    *value = cached->second;
    return 0;
  }
  std::string reply;
  if (!Exchange("p" + GDB_HexNumber(m_regs[index].number), reply)) return -1;
  U64 v = 0;
  if (reply.empty() || reply[0] == 'E' || !GDB_ParseRegisterHex(reply, v)) return -1;
  m_regCache[index] = v;
  *value = v;
  return 0;
}

int CGdbRemoteBackend::WriteReg(U32 index, U64 value) {
  if (m_client.IsLost() || m_running) return -1;
  if (index >= m_regs.size() || !m_regs[index].present) return -1;
  std::string reply;
  const REG_SLOT& slot = m_regs[index];
  if (!Exchange("P" + GDB_HexNumber(slot.number) + "=" + GDB_RegisterHex(value, slot.bytes), reply)) return -1;
  if (reply != "OK") {
    if (reply.empty()) Log(LogKind::Error, "The GDB server does not support writing single registers");
    return -1;
  }
  // Caches what fits the register: writing 0x123456789 to a 4-byte one keeps 0x23456789. Eight
  // bytes are handled apart because shifting a 64-bit value by 64 is undefined.
  m_regCache[index] = slot.bytes >= 8 ? value : value & ((1ull << (8 * slot.bytes)) - 1);
  return 0;
}

int CGdbRemoteBackend::NumRegs() const { return PROBE_NumRegs(m_device); }

const char* CGdbRemoteBackend::RegName(U32 index) const { return PROBE_RegName(m_device, index); }

// ---------------------------------------------------------------------------
// Memory

int CGdbRemoteBackend::ReadChunk(U64 addr, U32 n, U8* data) {
  std::string reply;
  if (!Exchange("m" + GDB_HexNumber(addr) + "," + GDB_HexNumber(n), reply)) return -1;
  std::vector<U8> bytes;
  if (reply.empty() || reply[0] == 'E' || !GDB_FromHex(reply, bytes)) return 0;
  const size_t got = std::min<size_t>(bytes.size(), n);
  std::memcpy(data, bytes.data(), got);
  return static_cast<int>(got);
}

// Returns the number of bytes read from addr on, which may be fewer than n, or -1 if the core runs
// or the connection fails before the first byte.
int CGdbRemoteBackend::ReadMem(U64 addr, U32 n, U8* data) {
  if (m_client.IsLost() || m_running) return -1;
  // Each byte takes two hex digits in the reply: a packet size of 4096 gives chunks of 2040 bytes.
  const U32 chunk = static_cast<U32>(std::max<size_t>((m_packetSize - 16) / 2, 16));
  U32 done = 0;
  // Suppose 16 bytes are wanted, 6 are readable and the server refuses mixed ranges. Sizes 16 and
  // 8 fail and 4 succeeds; from there 12, 6 and 3 fail and 1 succeeds, then once more 1. The next
  // single byte fails, and 6 is returned.
  while (done < n) {
    U32 want = std::min(chunk, n - done);
    int got = ReadChunk(addr + done, want, data + done);
    // An unreadable part: narrow down to where the readable bytes end.
    while (got == 0 && want > 1) {
      want /= 2;
      got = ReadChunk(addr + done, want, data + done);
    }
    if (got < 0) return done == 0 ? -1 : static_cast<int>(done);
    done += static_cast<U32>(got);
    if (got == 0 || static_cast<U32>(got) < want) break;
  }
  return static_cast<int>(done);
}

// Writes in chunks and stops at the first one refused. The result counts the bytes accepted, 0 if
// the first chunk was refused, and is -1 if the first exchange itself failed.
int CGdbRemoteBackend::WriteRaw(U64 addr, U32 n, const U8* data) {
  const U32 chunk = static_cast<U32>(std::max<size_t>((m_packetSize - 32) / 2, 16));
  U32 done = 0;
  while (done < n) {
    const U32 size = std::min(chunk, n - done);
    std::string reply;
    if (!Exchange("M" + GDB_HexNumber(addr + done) + "," + GDB_HexNumber(size) + ":" + GDB_ToHex(data + done, size),
                  reply)) {
      return done == 0 ? -1 : static_cast<int>(done);
    }
    if (reply != "OK") break;
    done += size;
  }
  return static_cast<int>(done);
}

// During a download, bytes that fall into flash are collected for EndDownload instead of being
// sent, so a returned count does not yet mean they are programmed. Other writes go straight to
// WriteRaw.
int CGdbRemoteBackend::WriteMem(U64 addr, U32 n, const U8* data) {
  if (m_client.IsLost() || m_running) return -1;
  InvalidateCaches();  // a write may reach memory-mapped core registers
  if (m_inDownload && !m_flash.empty()) {
    U32 done = 0;
    for (; done < n; ++done) {
      const U64 a = addr + done;
      const bool inFlash = std::any_of(m_flash.begin(), m_flash.end(),
                                       [&](const FLASH_REGION& r) { return a >= r.start && a - r.start < r.length; });
      if (!inFlash) break;
      m_flashBytes[a] = data[done];
    }
    if (done == n) return static_cast<int>(n);
    // The block starts in flash and leaves it: if 5 of 8 bytes were collected, the other 3 go
    // through the same decision again from their own address.
    if (done > 0) {
      const int rest = WriteMem(addr + done, n - done, data + done);
      return rest < 0 ? static_cast<int>(done) : static_cast<int>(done) + rest;
    }
  }
  return WriteRaw(addr, n, data);
}

int CGdbRemoteBackend::BeginDownload() {
  m_inDownload = true;
  m_flashBytes.clear();
  return 0;
}

// Flash errors show up here, not in WriteMem. The collected bytes are dropped whether or not
// programming succeeded, and a call without BeginDownload does nothing.
int CGdbRemoteBackend::EndDownload() {
  if (!m_inDownload) return 0;
  m_inDownload = false;
  if (m_flashBytes.empty()) return 0;
  const int rc = FlashDownload();
  m_flashBytes.clear();
  return rc;
}

// Erases the flash blocks the download touches, writes the bytes in runs and
// lets the server finish with vFlashDone.
int CGdbRemoteBackend::FlashDownload() {
  if (m_client.IsLost() || m_running) return -1;
  std::string reply;
  std::vector<std::pair<U64, U64>> blocks;  // start, size
  for (const auto& [addr, byte] : m_flashBytes) {
    (void)byte;
    for (const FLASH_REGION& r : m_flash) {
      if (addr < r.start || addr - r.start >= r.length) continue;
      // Rounds down to the block's start, counted from the region's start. With a region at
      // 0x08000000 and blocks of 0x800, address 0x08001234 lies in block 2, which starts at
      // 0x08001000.
      const U64 start = r.start + (addr - r.start) / r.blockSize * r.blockSize;
      // Relies on ascending addresses: a start below the end of the last entry is already covered,
      // and one exactly at its end extends it. Blocks at 0x08001000 and 0x08001800 become one
      // erase of 0x1000 bytes. Whole blocks are erased, including bytes the download does not
      // supply.
      if (blocks.empty() || blocks.back().first + blocks.back().second <= start) {
        if (!blocks.empty() && blocks.back().first + blocks.back().second == start) {
          blocks.back().second += r.blockSize;
        } else {
          blocks.emplace_back(start, r.blockSize);
        }
      }
    }
  }
  for (const auto& [start, size] : blocks) {
    if (!Exchange("vFlashErase:" + GDB_HexNumber(start) + "," + GDB_HexNumber(size), reply, kMonitorTimeoutMs)) return -1;
    if (reply != "OK") {
      Log(LogKind::Error, "Flash erase at 0x" + GDB_HexNumber(start) + " failed: " + (reply.empty() ? "not supported" : reply));
      return -1;
    }
  }
  const size_t chunk = std::max<size_t>((m_packetSize - 64) / 2, 16);  // escapes may double a byte
  auto it = m_flashBytes.begin();
  while (it != m_flashBytes.end()) {
    const U64 start = it->first;
    std::vector<U8> run;
    // A run ends at the first gap in the addresses or at the chunk size, whichever comes first.
    while (it != m_flashBytes.end() && it->first == start + run.size() && run.size() < chunk) {
      run.push_back(it->second);
      ++it;
    }
    if (!Exchange("vFlashWrite:" + GDB_HexNumber(start) + ":" + GDB_EscapeBinary(run.data(), run.size()), reply,
                  kMonitorTimeoutMs)) {
      return -1;
    }
    if (reply != "OK") {
      Log(LogKind::Error, "Flash write at 0x" + GDB_HexNumber(start) + " failed: " + reply);
      return -1;
    }
  }
  // Must come last: a server may put off the actual programming until this packet, so its reply
  // also decides about the writes before it.
  if (!Exchange("vFlashDone", reply, kMonitorTimeoutMs)) return -1;
  if (reply != "OK") {
    Log(LogKind::Error, "Flash programming failed: " + reply);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Breakpoints and watchpoints

std::string CGdbRemoteBackend::SetBreakpointPacket(char op, const std::string& type, U64 addr, U32 kind) {
  // For example 'Z', "1", 0x8000100 and 2 give "Z1,8000100,2". 'Z' inserts and 'z' removes; type 0
  // is a software and 1 a hardware breakpoint.
  return std::string(1, op) + type + "," + GDB_HexNumber(addr) + "," + GDB_HexNumber(kind);
}

// Thumb code takes 2-byte breakpoints; RISC-V 2 for a compressed instruction, else 4.
int CGdbRemoteBackend::BreakpointKind(U64 addr) {
  if (m_device.arch != CoreArch::RiscV32) return 2;
  // The two lowest bits of an instruction tell its length: 0x13 ends in binary 11 and takes 4
  // bytes, 0x01 does not and takes 2. ReadMem needs a halted core, so callers halt first; an
  // unreadable address counts as 4.
  U8 low = 0;
  if (ReadMem(addr, 1, &low) != 1) return 4;
  return (low & 3) == 3 ? 4 : 2;
}

// All-stop servers take changes only from a halted core: halt it for them.
// wasRunning tells whether to resume afterwards: not when the core stopped
// on its own (a breakpoint) before the interrupt took effect.
bool CGdbRemoteBackend::HaltForChange(bool& wasRunning) {
  wasRunning = false;
  if (!m_running) return !m_client.IsLost();
  if (Halt() != 0) return false;
  // Signal 2 means the interrupt stopped the core, so it should go on. A breakpoint hit reported
  // as signal 5 leaves it halted for the user to see.
  wasRunning = m_lastStopSignal == kSigInt;
  return true;
}

int CGdbRemoteBackend::SetCodeBreakpoint(U64 addr, bool hardware) {
  bool wasRunning = false;
  if (!HaltForChange(wasRunning)) return -1;
  const U32 kind = static_cast<U32>(BreakpointKind(addr));
  std::string reply;
  int rc = -1;
  if (Exchange(SetBreakpointPacket('Z', hardware ? "1" : "0", addr, kind), reply)) {
    if (reply == "OK") {
      // Recorded after the server's "OK" alone. The kind is kept so that LeaveStop and the
      // destructor can name the same breakpoint when taking it out.
      m_codeBps[addr] = {hardware, kind};
      rc = 0;
    } else {
      Log(LogKind::Warning, std::string(hardware ? "Hardware" : "Software") + " breakpoint at 0x" +
                                GDB_HexNumber(addr) + (reply.empty() ? " not supported by the GDB server" : " refused: " + reply));
    }
  }
  // Resumes even if the breakpoint was refused. Should the core have been interrupted exactly at
  // addr, Go steps over the new breakpoint first.
  if (wasRunning) Go();
  return rc;
}

int CGdbRemoteBackend::ClearCodeBreakpoint(U64 addr, bool hardware) {
  const auto it = m_codeBps.find(addr);
  if (it == m_codeBps.end()) return -1;
  bool wasRunning = false;
  if (!HaltForChange(wasRunning)) return -1;
  std::string reply;
  // An empty reply also counts as removed, so the entry does not linger in the map.
  const bool ok = Exchange(SetBreakpointPacket('z', hardware ? "1" : "0", addr, it->second.second), reply) &&
                  (reply == "OK" || reply.empty());
  if (ok) m_codeBps.erase(it);
  if (wasRunning) Go();
  return ok ? 0 : -1;
}

// Returns 0 or one of the VEZOVUZE_DE_ERR codes. The parameters are checked before the core is
// halted, so a refused request does not disturb a running target.
int CGdbRemoteBackend::SetDataWatch(int unit, const DATA_WATCH& watch) {
  if (unit < 0 || static_cast<size_t>(unit) >= m_watches.size()) return VEZOVUZE_DE_ERR_NO_ADDR_UNITS;
  if (watch.dataMask != 0xFFFFFFFFu) {
    Log(LogKind::Warning, "Data breakpoints with a value to match are not supported by the GDB server");
    return VEZOVUZE_DE_ERR_VALUE_MASK;
  }
  // A mask of 3 gives length 4. A mask of 5 gives 6, which is no power of two and is refused.
  // Widening before the addition makes a mask of 0xFFFFFFFF give 0x100000000, which is too long,
  // instead of 0.
  const U64 length = static_cast<U64>(watch.addrMask) + 1;
  if ((length & (length - 1)) != 0 || length > 0x10000) {
    Log(LogKind::Warning, "Data breakpoint address masks must cover an aligned power-of-two range");
    return VEZOVUZE_DE_ERR_ADDR_MASK;
  }
  // The address is rounded down to the range: 0x20000006 with mask 3 becomes 0x20000004. A write
  // bit in accessMask means the direction does not matter and selects any access; otherwise the
  // write bit in access chooses between write and read.
  WATCH_SLOT slot;
  slot.used = true;
  slot.addr = watch.addr & ~watch.addrMask;
  slot.length = static_cast<U32>(length);
  // Type 2 write, 3 read, 4 any access.
  slot.type = (watch.accessMask & VEZOVUZE_DE_ACCESS_WRITE) ? "4" : (watch.access & VEZOVUZE_DE_ACCESS_WRITE) ? "2" : "3";
  bool wasRunning = false;
  if (!HaltForChange(wasRunning)) return VEZOVUZE_DE_ERR_UNKNOWN;
  std::string reply;
  int rc = VEZOVUZE_DE_ERR_UNKNOWN;
  if (Exchange(SetBreakpointPacket('Z', slot.type, slot.addr, slot.length), reply)) {
    if (reply == "OK") {
      m_watches[static_cast<size_t>(unit)] = slot;
      rc = 0;
    } else {
      Log(LogKind::Warning, "Data breakpoint at 0x" + GDB_HexNumber(slot.addr) +
                                (reply.empty() ? " not supported by the GDB server" : " refused: " + reply));
    }
  }
  if (wasRunning) Go();
  return rc;
}

int CGdbRemoteBackend::ClearDataWatch(int unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= m_watches.size() || !m_watches[static_cast<size_t>(unit)].used) return -1;
  WATCH_SLOT& slot = m_watches[static_cast<size_t>(unit)];
  bool wasRunning = false;
  if (!HaltForChange(wasRunning)) return -1;
  std::string reply;
  const bool ok = Exchange(SetBreakpointPacket('z', slot.type, slot.addr, slot.length), reply) &&
                  (reply == "OK" || reply.empty());
  // Freed only after the server's answer, so a failed removal keeps the slot in use and it can be
  // cleared again.
  if (ok) slot = WATCH_SLOT{};
  if (wasRunning) Go();
  return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------

std::string CGdbRemoteBackend::Command(const std::string& key, const std::string& value) {
  std::string v = value;
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (strcasecmp(key.c_str(), "GDBResetCommand") == 0) {
    if (v.empty()) return "GDBResetCommand needs a monitor command";
    m_resetCommand = v;
    // Keeps Handshake from replacing the command with its own default.
    m_resetCommandSet = true;
    return "";
  }
  if (strcasecmp(key.c_str(), "Monitor") == 0) {
    if (m_client.IsLost()) return "Connection to the GDB server lost";
    if (m_running) return "Monitor commands need a halted target";
    return Monitor(v) == 0 ? "" : "Monitor command \"" + v + "\" failed";
  }
  if (strcasecmp(key.c_str(), "GDBKill") == 0) {
    if (!m_client.IsLost()) {
      // Sent without waiting for a reply. Marking the connection lost makes later calls fail at
      // once and keeps the destructor from trying to halt and detach.
      m_client.Send("k");
      m_client.MarkLost("Target killed through the GDB server");
    }
    return "";
  }
  return "Unknown command \"" + key + "\"";
}

// With the connection marked lost, the destructor sends nothing more: breakpoints are not removed
// and no detach takes place.
void CGdbRemoteBackend::DropConnection() { m_client.MarkLost("Connection to the GDB server dropped"); }

}  // namespace probe
