// The GDB remote backend of the probe library: packet framing, the target
// description, a scripted server on a socket pair (including one that
// answers garbage), and the probe functions on QEMU's GDB server.
#include <ostream>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProbeSession.h"
#include "TestElf.h"
#include "platform/probe/GdbPacket.h"
#include "platform/probe/GdbRemoteBackend.h"
#include "platform/probe/GdbRemoteClient.h"
#include "platform/probe/ProbeApi.h"
#include "support/QemuServer.h"
#include "support/TestSupport.h"
#include "tests/base/FuzzBudget.h"

using namespace probe;

namespace {

// ---------------------------------------------------------------------------
// Framing

TEST(GdbPacket, FramesAndDecodesPayloads) {
  // The checksum is the sum of the payload bytes modulo 256 in two hex digits: 'O' 0x4f plus 'K'
  // 0x4b gives 0x9a.
  EXPECT_EQ(GDB_Frame("OK"), "$OK#9a");
  EXPECT_EQ(GDB_Frame("g"), "$g#67");
  const U8 binary[] = {'$', '#', '}', '*', 0, 0xFF};
  // A special byte becomes '}' followed by the byte XOR 0x20, so '$' (0x24) turns into "}\x04".
  // Four escaped pairs and two plain bytes make ten, and the length is passed because the text
  // holds a zero byte.
  EXPECT_EQ(GDB_EscapeBinary(binary, sizeof(binary)), std::string("}\x04}\x03}\x5d}\x0a\0\xff", 10));
  struct CASE {
    // Payload as it stands between '$' and '#'. The character after '*' encodes its code less 29
    // extra copies, so ' ' gives 3 and \x1d would give 0.
    std::string raw;
    std::string decoded;
    bool ok;
  } cases[] = {
      {"abc", "abc", true},
      {"0* ", "0000", true},      // ' ' is 32: three more
      {"x}\x5d", "x}", true},     // escaped '}'
      {"}", "", false},           // escape at the end
      {"*!", "", false},          // run without a character before it
      {"a*\x1d", "", false},      // run count below 3
  };
  for (const CASE& c : cases) {
    std::string out;
    EXPECT_EQ(GDB_Decode(c.raw, out), c.ok) << c.raw;
    // After a refused decode the content of out is left open, so it is compared on success alone.
    if (c.ok) {
      EXPECT_EQ(out, c.decoded) << c.raw;
    }
  }
}

TEST(GdbPacket, ReaderSplitsAcksPacketsAndErrors) {
  CGdbPacketReader reader;
  // "bad" sums to 0x62 + 0x61 + 0x64 = 0x127, so its checksum would be 27 and 00 is wrong; 4f is
  // right for the lone "O".
  const std::string stream = "+$OK#9a-$O#4f$bad#00%Stop:T05#xx";
  // Fed one byte at a time: the items do not depend on how the bytes arrive.
  for (char c : stream) reader.Feed(&c, 1);
  std::string payload;
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Ack);
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Packet);
  EXPECT_EQ(payload, "OK");
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Nak);
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Packet);
  EXPECT_EQ(payload, "O");
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Malformed);
  // For a malformed item the payload carries the reason instead of packet data.
  EXPECT_NE(payload.find("checksum"), std::string::npos);
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::Malformed);  // "xx" is no checksum
  EXPECT_EQ(reader.Next(payload), CGdbPacketReader::Item::None);
}

// Random and damaged byte streams through the packet reader, and random
// texts through the decoders and number parsers: every item is one of the
// reader's kinds, every parse answers, nothing reads out of bounds.
TEST(GdbPacket, RandomStreamsAndTextsNeverCrash) {
  // Valid traffic to start from, with an ack, a nak, a run, an escape and a notification, so that
  // small damage reaches code behind the first syntax checks.
  const std::string frames = GDB_Frame("T05thread:01;") + "+" + GDB_Frame("l<target/>") + "-" +
                             GDB_Frame(std::string("0*\x22}\x5d") + "OK") + "%" + "Stop:T05#00";
  // Rich in framing characters and hex digits, plus control and high bytes. The index below leaves
  // out the literal's closing zero byte.
  const char alphabet[] = "$#%+-}*0123456789abcdefABCDEF:;,xlmOKET\x03\x7f\x80\xff";
  // The fixed seed makes the sequence of inputs the same from run to run; the budget decides how
  // far into it the loop gets.
  std::mt19937 rng(7);
  CFuzzBudget budget(1000, 20000);
  while (budget.Next()) {
    std::string s = frames;
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
      const size_t at = rng() % s.size();
      const char c = alphabet[rng() % (sizeof(alphabet) - 1)];
      switch (rng() % 3) {
        case 0: s[at] = c; break;
        case 1: s.insert(at, 1, c); break;
        // The count may reach past the end; erase then stops at the end of the string.
        default: s.erase(at, 1 + rng() % 3); break;
      }
      // Erasing can empty the string, and the next "rng() % s.size()" would divide by zero. The
      // substr offset after the loop relies on this too.
      if (s.empty()) s = "$";
    }
    CGdbPacketReader reader;
    for (size_t at = 0; at < s.size();) {
      // Pieces of one to eight bytes, cut to what is left, so packet borders fall at varying
      // places within a Feed.
      const size_t n = std::min<size_t>(1 + rng() % 8, s.size() - at);
      reader.Feed(s.data() + at, n);
      at += n;
    }
    std::string payload;
    // Next is called until None, which also shows that the reader runs dry on damaged input
    // instead of returning items without end.
    for (CGdbPacketReader::Item item; (item = reader.Next(payload)) != CGdbPacketReader::Item::None;) {
      ASSERT_TRUE(item == CGdbPacketReader::Item::Ack || item == CGdbPacketReader::Item::Nak ||
                  item == CGdbPacketReader::Item::Packet || item == CGdbPacketReader::Item::Notification ||
                  item == CGdbPacketReader::Item::Malformed);
    }
    const std::string text = s.substr(rng() % s.size());
    std::string decoded;
    std::vector<U8> bytes;
    U64 value = 0;
    if (GDB_Decode(text, decoded)) {
      // A generous ceiling: a run takes two input bytes, and its count character of at most 255
      // adds no more than 255 - 29 = 226 copies.
      ASSERT_LE(decoded.size(), text.size() * 256);
    }
    if (GDB_FromHex(text, bytes)) {
      // Two digits make a byte, so success on a text of odd length would show up here.
      ASSERT_EQ(bytes.size() * 2, text.size());
    }
    // The results are ignored, since random text may or may not be a number; the calls just have
    // to return.
    GDB_ParseHexNumber(text, value);
    GDB_ParseRegisterHex(text, value);
  }
  // Guards against a budget that ends the loop almost at once and lets the test pass having tried
  // next to nothing.
  EXPECT_GT(budget.Runs(), 100);
}

TEST(GdbPacket, NumbersAndRegisters) {
  U64 v = 0;
  EXPECT_TRUE(GDB_ParseHexNumber("20400000", v));
  EXPECT_EQ(v, 0x20400000u);
  EXPECT_FALSE(GDB_ParseHexNumber("", v));
  // Seventeen hex digits need 68 bits and must be refused rather than cut to the 64 of a U64.
  EXPECT_FALSE(GDB_ParseHexNumber("12345678123456789", v));
  EXPECT_FALSE(GDB_ParseHexNumber("0x1", v));
  // Register values travel in target byte order, here little-endian: 0x20400000 is sent as the
  // bytes 00 00 40 20. Plain numbers such as addresses are written with the highest digit first,
  // as in the parse above.
  EXPECT_EQ(GDB_RegisterHex(0x20400000u, 4), "00004020");
  EXPECT_TRUE(GDB_ParseRegisterHex("00004020", v));
  EXPECT_EQ(v, 0x20400000u);
  EXPECT_FALSE(GDB_ParseRegisterHex("xxxxxxxx", v));  // unavailable register
}

TEST(GdbRemote, ServerAddresses) {
  // Host and port count just for accepted texts. A missing port falls back to the default and a
  // missing host to the loopback address; the brackets keep the colons of an IPv6 address apart
  // from the port's. 70000 is refused because a TCP port ends at 65535.
  struct CASE {
    const char* text;
    const char* host;
    int port;
    bool ok;
  } cases[] = {
      {"localhost:2331", "localhost", 2331, true},
      {"192.168.1.7", "192.168.1.7", kGdbDefaultPort, true},
      {":1234", "127.0.0.1", 1234, true},
      {"[::1]:3334", "::1", 3334, true},
      {" board.local:3333 ", "board.local", 3333, true},
      {"host:", "", 0, false},
      {"host:http", "", 0, false},
      {"host:70000", "", 0, false},
  };
  for (const CASE& c : cases) {
    std::string host;
    std::string error;
    int port = 0;
    ASSERT_EQ(GDB_ParseServerAddress(c.text, host, port, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      // The message has to quote the text as the user gave it.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

// ---------------------------------------------------------------------------
// Target description

const char kArmTarget[] =
    "<?xml version=\"1.0\"?><target><architecture>arm</architecture>"
    "<xi:include href=\"core.xml\"/></target>";
// Registers without a regnum count on from the one before, so r0 to pc get 0 to 15. xpsr and msp
// jump to 25 and 40, numbers that the scripted server below answers for or refuses.
const char kArmCore[] =
    "<feature name=\"org.gnu.gdb.arm.m-profile\">"
    "<reg name=\"r0\" bitsize=\"32\"/><reg name=\"r1\" bitsize=\"32\"/><reg name=\"r2\" bitsize=\"32\"/>"
    "<reg name=\"r3\" bitsize=\"32\"/><reg name=\"r4\" bitsize=\"32\"/><reg name=\"r5\" bitsize=\"32\"/>"
    "<reg name=\"r6\" bitsize=\"32\"/><reg name=\"r7\" bitsize=\"32\"/><reg name=\"r8\" bitsize=\"32\"/>"
    "<reg name=\"r9\" bitsize=\"32\"/><reg name=\"r10\" bitsize=\"32\"/><reg name=\"r11\" bitsize=\"32\"/>"
    "<reg name=\"r12\" bitsize=\"32\"/><reg name=\"sp\" bitsize=\"32\"/><reg name=\"lr\" bitsize=\"32\"/>"
    "<reg name=\"pc\" bitsize=\"32\"/><reg name=\"xpsr\" bitsize=\"32\" regnum=\"25\"/>"
    "<reg name=\"msp\" bitsize=\"32\" regnum=\"40\"/></feature>";

TEST(GdbRemote, TargetDescriptionRegistersAndNumbers) {
  std::vector<GDB_REG> regs;
  std::string arch;
  std::string error;
  // Stands in for reading an included part from the server; false means that there is no such
  // part.
  auto fetch = [](const std::string& annex, std::string& text) {
    if (annex != "core.xml") return false;
    text = kArmCore;
    return true;
  };
  ASSERT_TRUE(GDB_ParseTargetDescription(kArmTarget, regs, arch, fetch, error)) << error;
  EXPECT_EQ(arch, "arm");
  // Sixteen core registers plus xpsr and msp. Fatal, because the checks below index up to 17.
  ASSERT_EQ(regs.size(), 18u);
  EXPECT_EQ(regs[15].name, "pc");
  EXPECT_EQ(regs[15].number, 15u);
  EXPECT_EQ(regs[16].number, 25u);
  EXPECT_EQ(regs[17].number, 40u);

  // Maps a server's register name to the probe library's own index. "SP" and "xpsr" show that the
  // spelling's case does not matter, and a name without a counterpart, like "d0", gives -1.
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::CortexM, "SP"), VEZOVUZE_ARM_REG_SP);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::CortexM, "xpsr"), VEZOVUZE_ARM_REG_XPSR);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::CortexM, "s31"), VEZOVUZE_ARM_REG_S0 + 31);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::CortexM, "d0"), -1);
  // "fp" is the ABI name of x8, so alias and number names must lead to the same index space.
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::RiscV32, "fp"), 8);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::RiscV32, "x31"), 31);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::RiscV32, "pc"), VEZOVUZE_RV_REG_PC);
  EXPECT_EQ(GDB_ProbeRegIndex(CoreArch::RiscV32, "mcause"), VEZOVUZE_RV_REG_MCAUSE);

  // Broken documents: a clear reason, no registers taken for granted.
  const char* const broken[] = {"<target><reg name=\"r0\"/></target>", "<target><feature>", "<target><xi:include href=\"gone.xml\"/></target>"};
  // In turn: a register without a size, elements left open, and an include whose fetch returns
  // false.
  for (const char* xml : broken) {
    EXPECT_FALSE(GDB_ParseTargetDescription(xml, regs, arch, fetch, error)) << xml;
    EXPECT_FALSE(error.empty());
  }
  // An include of itself ends instead of recursing without end.
  auto self = [](const std::string&, std::string& text) {
    text = "<target><xi:include href=\"self.xml\"/></target>";
    return true;
  };
  EXPECT_FALSE(GDB_ParseTargetDescription("<target><xi:include href=\"self.xml\"/></target>", regs, arch, self, error));
}

// Mutated target descriptions and included parts: a register list or a
// reason, never a crash.
TEST(GdbRemote, MutatedTargetDescriptionsParseOrFail) {
  // Markup characters together with the letters of the names in use, so that a mutation often
  // yields another plausible tag or attribute.
  const char alphabet[] = "<>/=\"' ?!-[]xi:includehrefregbitsize0123456789";
  std::mt19937 rng(11);
  auto mutate = [&](std::string s) {
    // The emptiness test stops before "rng() % s.size()" would divide by zero, as an erase can
    // remove the last characters.
    for (int n = 1 + static_cast<int>(rng() % 4); n > 0 && !s.empty(); --n) {
      const size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = alphabet[rng() % (sizeof(alphabet) - 1)]; break;
        case 1: s.insert(at, 1, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
        default: s.erase(at, 1 + rng() % 6); break;
      }
    }
    return s;
  };
  CFuzzBudget budget(1000, 20000);
  while (budget.Next()) {
    const std::string core = mutate(kArmCore);
    // Ignores the requested name, so a main document with a damaged href still gets the included
    // part parsed.
    auto fetch = [&](const std::string&, std::string& text) {
      text = core;
      return true;
    };
    std::vector<GDB_REG> regs;
    std::string arch;
    std::string error;
    if (!GDB_ParseTargetDescription(mutate(kArmTarget), regs, arch, fetch, error)) {
      ASSERT_FALSE(error.empty());
    } else {
      // A parse that succeeds vouches for its sizes: zero or absurdly wide registers must have
      // been refused, not handed on.
      for (const GDB_REG& r : regs) ASSERT_TRUE(r.bits > 0 && r.bits <= 4096);
    }
  }
  EXPECT_GT(budget.Runs(), 100);
}

// ---------------------------------------------------------------------------
// A scripted server on one end of a socket pair.

class CFakeServer {
 public:
  // Returns the raw bytes to send for a packet ("" sends nothing); the
  // interrupt byte comes as "\x03".
  using Handler = std::function<std::string(const std::string&)>;

  // Makes the connected pair and starts serving. The thread starts in the body, not in the
  // initialiser list, because Serve uses m_mutex and m_seen, which are declared after m_thread and
  // would not be constructed yet.
  explicit CFakeServer(Handler handler) : m_handler(std::move(handler)) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    m_fd = fds[0];
    m_clientFd = fds[1];
    m_thread = std::thread([this] { Serve(); });
  }
  ~CFakeServer() {
    // Wakes a recv that is blocked in Serve, which then gets 0 and returns; without it the join
    // would wait forever. The descriptor is closed after the join, so the thread cannot touch a
    // number that has been reused.
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    close(m_fd);
  }
  int TakeClientFd() { return m_clientFd; }  // the backend closes it
  // Ends the stream as a dying server would, while the descriptor itself stays open for the
  // destructor to close.
  void CloseNow() { shutdown(m_fd, SHUT_RDWR); }
  // Returns a copy under the lock, since the serving thread may be appending at the same time.
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  // Thread body: feeds received bytes to a packet reader, acknowledges complete packets and lets
  // Answer record and reply. It ends when recv reports the end of the stream or an error. Items
  // other than packets, such as the client's acks, are dropped.
  void Serve() {
    CGdbPacketReader reader;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        // Byte 3 is the interrupt request between packets but ordinary data inside one. Feeding
        // single bytes keeps InPacket() true to the current position, so binary flash data holding
        // a 3 is not taken for an interrupt.
        if (buffer[i] == '\x03' && !reader.InPacket()) {
          Answer("\x03");
        } else {
          reader.Feed(buffer + i, 1);
        }
      }
      std::string payload;
      CGdbPacketReader::Item item;
      while ((item = reader.Next(payload)) != CGdbPacketReader::Item::None) {
        if (item == CGdbPacketReader::Item::Packet) {
          if (!m_noAck) Send("+");
          // The request itself is still acknowledged with "+"; acks stop once its reply has gone
          // out, hence the separate flag.
          if (payload == "QStartNoAckMode") m_pendingNoAck = true;
          Answer(payload);
          if (m_pendingNoAck) m_noAck = true;
        }
      }
    }
  }
  void Answer(const std::string& packet) {
    {
      // The packet is recorded before its reply is sent, so a client call that has received the
      // reply finds its packet in Seen(). The inner scope frees the lock before the handler runs.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_seen.push_back(packet);
    }
    // The handler runs on the serving thread. Tests look at the target's state after a backend
    // call has returned, when the reply shows that the handler is done with that packet.
    Send(m_handler(packet));
  }
  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that would
    // end the test program. The result is dropped on purpose.
    if (!bytes.empty()) (void)!send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  Handler m_handler;
  int m_fd = -1;
  int m_clientFd = -1;
  // Both flags belong to the serving thread alone and need no lock.
  bool m_noAck = false;
  bool m_pendingNoAck = false;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_seen;
};

// Reply("") gives "$#00", the protocol's answer for an unsupported packet. That differs from a
// bare "", for which the server sends nothing.
std::string Reply(const std::string& payload) { return GDB_Frame(payload); }

// A small Cortex-M server: 64 KiB of memory at 0, registers r0-r15 and xpsr,
// breakpoints accepted, a flash region in its memory map.
struct CSimpleTarget {
  std::vector<U8> memory = std::vector<U8>(0x10000, 0);
  // Indexed with [], so a register no one has set reads as 0.
  std::map<U32, U32> regs;
  bool withFlashMap = false;
  std::string resetSeen;
  // Address and data of the flash writes as received; they are not copied into memory, which lets
  // a test tell the two routes apart.
  std::vector<std::pair<U64, std::vector<U8>>> flashWrites;
  std::string targetXml = kArmTarget;
  // Flash covers 0 to 0x7fff in blocks of 0x400 and RAM the 32 KiB above it. It is advertised in
  // the qSupported reply just when withFlashMap is set.
  std::string memoryMap =
      "<memory-map><memory type=\"ram\" start=\"0x8000\" length=\"0x8000\"/>"
      "<memory type=\"flash\" start=\"0x0\" length=\"0x8000\"><property name=\"blocksize\">0x400</property>"
      "</memory></memory-map>";

  // Answers one decoded packet with the raw bytes to send back. Unknown packets fall through to
  // the empty reply at the end, which tells the client to do without them.
  std::string Handle(const std::string& p) {
    // Parses the hex number from a position up to a delimiter. If the delimiter is not found, the
    // count is huge and substr takes the rest of the packet, which is how the length of an "m"
    // packet is read.
    auto hexArg = [&](size_t from, char end, U64& v) {
      const size_t stop = p.find(end, from);
      return GDB_ParseHexNumber(p.substr(from, stop - from), v);
    };
    if (p.rfind("qSupported", 0) == 0) {
      // PacketSize is in hex: 0x400 is 1024 bytes, small enough that the larger transfers in the
      // tests must be split.
      return Reply(std::string("PacketSize=400;qXfer:features:read+;QStartNoAckMode+") +
                   (withFlashMap ? ";qXfer:memory-map:read+" : ""));
    }
    if (p == "QStartNoAckMode") return Reply("OK");
    if (p == "vCont?") return Reply("vCont;c;s");
    if (p == "?") return Reply("S05");
    if (p.rfind("qXfer:features:read:target.xml:", 0) == 0) return Reply("l" + targetXml);
    if (p.rfind("qXfer:features:read:core.xml:", 0) == 0) return Reply(std::string("l") + kArmCore);
    if (p.rfind("qXfer:memory-map:read::", 0) == 0) return Reply("l" + memoryMap);
    // r0 to r15 in order at eight digits each. xpsr is missing here, so the client has to fetch it
    // with a "p" packet.
    if (p == "g") {
      std::string out;
      for (U32 i = 0; i < 16; ++i) out += GDB_RegisterHex(regs[i], 4);
      return Reply(out);
    }
    if (p[0] == 'p') {
      U64 n = 0;
      GDB_ParseHexNumber(p.substr(1), n);
      // 25 is the regnum of xpsr in kArmCore; other numbers, such as 40 for msp, get an error.
      return Reply(n == 25 ? GDB_RegisterHex(0x01000000, 4) : "E01");
    }
    if (p[0] == 'P') {
      U64 n = 0;
      U64 v = 0;
      hexArg(1, '=', n);
      // The number before '=' is plain hex, while the value after it is in target byte order and
      // needs the other parser.
      GDB_ParseRegisterHex(p.substr(p.find('=') + 1), v);
      regs[static_cast<U32>(n)] = static_cast<U32>(v);
      return Reply("OK");
    }
    if (p[0] == 'm') {
      U64 a = 0;
      U64 n = 0;
      hexArg(1, ',', a);
      hexArg(p.find(',') + 1, '\0', n);
      // The start is checked first, so the subtraction below cannot wrap. A read that merely runs
      // past the end is shortened: 64 bytes at 0xfff0 return 16.
      if (a >= memory.size()) return Reply("E14");
      n = std::min<U64>(n, memory.size() - a);
      return Reply(GDB_ToHex(memory.data() + a, n));
    }
    if (p[0] == 'M') {
      U64 a = 0;
      hexArg(1, ',', a);
      std::vector<U8> bytes;
      GDB_FromHex(p.substr(p.find(':') + 1), bytes);
      // Unlike a read, a write that does not fit is refused whole and changes nothing.
      if (a + bytes.size() > memory.size()) return Reply("E14");
      std::copy(bytes.begin(), bytes.end(), memory.begin() + static_cast<long>(a));
      return Reply("OK");
    }
    if (p.rfind("vFlashErase:", 0) == 0 || p == "vFlashDone") return Reply("OK");
    if (p.rfind("vFlashWrite:", 0) == 0) {
      U64 a = 0;
      // 12 is the length of "vFlashWrite:". The search for the next ':' starts there as well, so
      // that it does not find the one in the name.
      hexArg(12, ':', a);
      const std::string data = p.substr(p.find(':', 12) + 1);  // the reader has undone the escapes
      flashWrites.emplace_back(a, std::vector<U8>(data.begin(), data.end()));
      return Reply("OK");
    }
    if (p.rfind("qRcmd,", 0) == 0) {
      std::vector<U8> bytes;
      GDB_FromHex(p.substr(6), bytes);
      resetSeen.assign(bytes.begin(), bytes.end());
      // Two packets: console output in hex behind an 'O', then the OK that completes the command.
      return Reply("O" + GDB_ToHex("resetting\n")) + Reply("OK");
    }
    if (p[0] == 'Z' || p[0] == 'z') return Reply("OK");
    // Resuming gets no reply until the target stops, here when the interrupt byte brings "T02".
    if (p == "vCont;c" || p == "c") return "";
    if (p == "vCont;s" || p == "s") {
      // Moves the pc by one 16-bit Thumb instruction.
      regs[15] += 2;
      return Reply("T05");
    }
    if (p == "\x03") return Reply("T02");
    return Reply("");
  }
};

// The function-local static lives to the end of the program, so references to it stay valid for
// the backends.
const DEVICE_DESC& Lm3s() {
  static const DEVICE_DESC device{"LM3S6965", "TI", VEZOVUZE_CORE_CORTEX_M3, CoreArch::CortexM, {{0x00000000, 0x00040000}},
                                  {{0x20000000, 0x00010000}}, 50000000, 0, 0, 6, 4};
  return device;
}

// Collects log texts. The mutex allows for a sink that is called off the test's thread, and since
// the sink captures this object, the tests declare it before the backend so that it is destroyed
// later.
struct CLogs {
  std::mutex mutex;
  std::vector<std::string> texts;
  LogSink Sink() {
    return [this](LogKind, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      texts.push_back(text);
    };
  }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& t : texts) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(GdbRemote, ScriptedServerRegistersMemoryAndRunControl) {
  CSimpleTarget target;
  target.regs[15] = 0x100;
  target.regs[13] = 0x8000;
  // Declaration order matters: the backend goes first at the end of the test, then the server
  // joins its thread, and the target that the handler refers to goes last.
  CFakeServer server([&](const std::string& p) { return target.Handle(p); });
  CLogs logs;
  CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
  // An empty string means success; otherwise it is the reason for the failure.
  ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  EXPECT_EQ(backend.ResetCommand(), "reset halt");  // no QEMU: the common monitor spelling
  EXPECT_EQ(backend.IsHalted(), 1);
  EXPECT_EQ(backend.BackgroundAccess(), 2);  // emulated: by brief halts

  U64 value = 0;
  ASSERT_EQ(backend.ReadReg(VEZOVUZE_ARM_REG_PC, &value), 0);
  EXPECT_EQ(value, 0x100u);
  ASSERT_EQ(backend.ReadReg(VEZOVUZE_ARM_REG_XPSR, &value), 0);  // outside "g": read alone
  EXPECT_EQ(value, 0x01000000u);
  EXPECT_NE(backend.ReadReg(VEZOVUZE_ARM_REG_MSP, &value), 0);    // the server refuses it
  EXPECT_NE(backend.ReadReg(VEZOVUZE_ARM_REG_PRIMASK, &value), 0); // not described
  ASSERT_EQ(backend.WriteReg(0, 0x1234), 0);
  EXPECT_EQ(target.regs[0], 0x1234u);

  // A transfer larger than a packet, and one that runs off the memory's end.
  std::vector<U8> data(3000);
  // Steps of 7 modulo 256 repeat after 256 bytes, so a chunk put at a wrong offset shows up unless
  // it is off by a multiple of 256.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<U8>(i * 7);
  ASSERT_EQ(backend.WriteMem(0x100, static_cast<U32>(data.size()), data.data()), 3000);
  std::vector<U8> back(3000);
  // 3000 bytes are 6000 hex digits, so with packets of 1024 bytes the backend needs several "m"
  // requests and must join their replies in order.
  ASSERT_EQ(backend.ReadMem(0x100, 3000, back.data()), 3000);
  EXPECT_EQ(back, data);
  U8 edge[64];
  // The count returned is what the memory could deliver: 16 bytes lie between the start and the
  // end at 0x10000.
  EXPECT_EQ(backend.ReadMem(0x10000 - 16, 64, edge), 16);

  // Run, interrupt, step; no memory access while running.
  ASSERT_EQ(backend.Go(), 0);
  EXPECT_EQ(backend.IsHalted(), 0);
  EXPECT_LT(backend.ReadMem(0, 4, edge), 0);
  ASSERT_EQ(backend.Halt(), 0);
  EXPECT_EQ(backend.IsHalted(), 1);
  const U32 pc = target.regs[15];
  ASSERT_EQ(backend.Step(), 0);
  ASSERT_EQ(backend.ReadReg(VEZOVUZE_ARM_REG_PC, &value), 0);
  EXPECT_EQ(value, pc + 2u);

  // Reset through the monitor command the user sets; its output is logged.
  EXPECT_EQ(backend.Command("GDBResetCommand", "\"monitor_reset now\""), "");
  ASSERT_EQ(backend.Reset(true), 0);
  // The quotes around the configured value are gone, and the server got the bare text, hex-encoded
  // in qRcmd.
  EXPECT_EQ(target.resetSeen, "monitor_reset now");
  EXPECT_TRUE(logs.Has("resetting"));
  EXPECT_NE(backend.Command("NoSuchCommand", ""), "");
}

// The stop reply of a running target is noticed as it arrives: the caller
// asks IsHalted then, not at its next poll.
TEST(GdbRemote, AStopReplyWhileRunningIsNoticed) {
  CSimpleTarget target;
  target.regs[15] = 0x100;
  CFakeServer server([&](const std::string& p) {
    // Answers the continue at once with a stop, as if a breakpoint were hit right away; the rest
    // goes to the plain target.
    return p == "vCont;c" || p == "c" ? Reply("T05") : target.Handle(p);
  });
  CLogs logs;
  CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
  ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  // Atomic because the notification can come from a thread other than the test's.
  std::atomic<int> notices{0};
  backend.SetStopNotify([&] { ++notices; });
  ASSERT_EQ(backend.Go(), 0);
  // A notice that does not come must fail the test after a while, not hang it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (notices.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(notices.load(), 0);
  EXPECT_EQ(backend.IsHalted(), 1);
}

TEST(GdbRemote, WatchpointsAndUnsupportedValueMatching) {
  CSimpleTarget target;
  CFakeServer server([&](const std::string& p) { return target.Handle(p); });
  CLogs logs;
  CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
  ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  // The length in the packet is the address mask plus one: mask 3 watches 4 bytes, mask 0 one
  // byte. Z2 stops on writes, Z3 on reads and Z4 on both, the last chosen when the write bit is
  // masked out as irrelevant.
  struct CASE {
    U8 access;
    U8 accessMask;
    U32 addrMask;
    const char* packet;
  } cases[] = {
      {VEZOVUZE_DE_ACCESS_WRITE, 0, 3, "Z2,2000,4"},
      {0, 0, 0, "Z3,2000,1"},
      {0, VEZOVUZE_DE_ACCESS_WRITE, 1, "Z4,2000,2"},
  };
  for (const CASE& c : cases) {
    // Set bits in the data mask are ignored, so 0xFFFFFFFF compares no value at all.
    DATA_WATCH watch{0x2000, c.addrMask, 0, 0xFFFFFFFFu, c.access, c.accessMask};
    ASSERT_EQ(backend.SetDataWatch(0, watch), 0);
    EXPECT_EQ(server.Seen().back(), c.packet);
    ASSERT_EQ(backend.ClearDataWatch(0), 0);
    EXPECT_EQ(server.Seen().back()[0], 'z');
  }
  // With a data mask of 0 the whole value 0xCAFE would have to match, and a Z packet has no field
  // for a value.
  DATA_WATCH match{0x2000, 3, 0xCAFE, 0, VEZOVUZE_DE_ACCESS_WRITE, 0};
  // Each refusal with the code of its reason, which the device shows as its text.
  EXPECT_EQ(backend.SetDataWatch(0, match), VEZOVUZE_DE_ERR_VALUE_MASK);
  EXPECT_TRUE(logs.Has("not supported"));
  // Mask 5 is binary 101: it selects 0x2000, 0x2001, 0x2004 and 0x2005, which no single start and
  // length can describe.
  DATA_WATCH ragged{0x2000, 5, 0, 0xFFFFFFFFu, 0, 0};
  EXPECT_EQ(backend.SetDataWatch(0, ragged), VEZOVUZE_DE_ERR_ADDR_MASK);
}

// With flash in the server's memory map, a download goes through vFlash:
// the touched blocks erased, the bytes written, then done.
TEST(GdbRemote, DownloadToFlashUsesTheFlashPackets) {
  CSimpleTarget target;
  target.withFlashMap = true;
  CFakeServer server([&](const std::string& p) { return target.Handle(p); });
  CGdbRemoteBackend backend(Lm3s(), "fake", "", nullptr);
  ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  std::vector<U8> image(0x500);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<U8>(i);  // holds '#', '$', '}' and '*'
  const U8 ram[4] = {1, 2, 3, 4};
  ASSERT_EQ(backend.BeginDownload(), 0);
  ASSERT_EQ(backend.WriteMem(0x300, static_cast<U32>(image.size()), image.data()), 0x500);
  ASSERT_EQ(backend.WriteMem(0x9000, 4, ram), 4);  // RAM: written at once
  // Seen in memory before EndDownload, so the RAM part was not held back with the flash part.
  EXPECT_EQ(target.memory[0x9002], 3);
  const int endRc = backend.EndDownload();
  const auto seen = server.Seen();
  ASSERT_EQ(endRc, 0);
  std::vector<std::string> erases;
  for (const auto& p : seen) {
    if (p.rfind("vFlashErase:", 0) == 0) erases.push_back(p);
  }
  // The image covers 0x300 to 0x7ff and touches the blocks at 0 and 0x400, so one erase of 0x800
  // bytes from 0 is expected.
  EXPECT_EQ(erases, std::vector<std::string>{"vFlashErase:0,800"});
  EXPECT_EQ(seen.back(), "vFlashDone");
  std::vector<U8> written(0x500);
  size_t total = 0;
  for (const auto& [addr, bytes] : target.flashWrites) {
    // Checked before the subtraction, which would wrap for a lower address, and with the next line
    // it keeps the copy inside the buffer.
    ASSERT_GE(addr, 0x300u);
    ASSERT_LE(addr - 0x300 + bytes.size(), written.size());
    std::copy(bytes.begin(), bytes.end(), written.begin() + static_cast<long>(addr - 0x300));
    total += bytes.size();
  }
  // Together with the comparison below this rules out bytes sent twice, which overlapping writes
  // of equal data would hide.
  EXPECT_EQ(total, image.size());
  EXPECT_EQ(written, image);
}

// A server that fails in one way: the connection is lost with a reason,
// reported once, and every later call fails at once.
TEST(GdbRemote, BrokenServersLoseTheConnection) {
  // "$00#00" has a wrong checksum, since two '0' characters sum to 0x60. "endless" opens a packet
  // that gets no '#', so it does not complete and ends in the timeout just like silence.
  struct CASE {
    const char* name;
    std::function<std::string(const std::string&)> mgReply;  // the reply to "m"
    const char* reason;
  } cases[] = {
      {"checksum", [](const std::string&) { return std::string("$00#00"); }, "checksum"},
      {"silence", [](const std::string&) { return std::string(); }, "No reply"},
      {"garbage", [](const std::string&) { return std::string("hello"); }, "Malformed"},
      {"endless", [](const std::string&) { return std::string("$") + std::string(5000, 'a'); }, "No reply"},
  };
  for (const CASE& c : cases) {
    CSimpleTarget target;
    // Just the memory read is spoiled; connecting works as usual, so the failure falls on the
    // ReadMem below.
    CFakeServer server([&](const std::string& p) { return p[0] == 'm' ? c.mgReply(p) : target.Handle(p); });
    CLogs logs;
    CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
    // Two of the cases end by timeout, and the short limit keeps them quick.
    backend.SetReplyTimeout(200);
    ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "") << c.name;
    U8 data[4];
    EXPECT_LT(backend.ReadMem(0, 4, data), 0) << c.name;
    EXPECT_TRUE(backend.IsLost()) << c.name;
    EXPECT_LT(backend.IsHalted(), 0) << c.name;
    EXPECT_NE(backend.Go(), 0);
    EXPECT_TRUE(logs.Has(c.reason)) << c.name;
    // Taken after the last Has(), which locks the same non-recursive mutex and would deadlock
    // under this lock.
    std::lock_guard<std::mutex> lock(logs.mutex);
    EXPECT_EQ(logs.texts.size(), 2u) << c.name;  // connected, then lost once
  }
  // A server that closes while the target runs.
  CSimpleTarget target;
  CFakeServer server([&](const std::string& p) { return target.Handle(p); });
  CLogs logs;
  CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
  ASSERT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  ASSERT_EQ(backend.Go(), 0);
  server.CloseNow();
  // The backend may need a moment to notice the closed stream; IsHalted goes on returning 0, for
  // running, until then.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (backend.IsHalted() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_LT(backend.IsHalted(), 0);
  EXPECT_TRUE(logs.Has("closed"));
}

// Random damage to the server's replies: every run ends with a connection
// or a clear reason, never a crash or a hang.
TEST(GdbRemote, RandomlyDamagedRepliesNeverHang) {
  std::mt19937 random(20261213);
  CFuzzBudget budget(60000, 80);
  while (budget.Next()) {
    // One seed per run, printed on failure, so that the damage of a single run can be produced
    // again.
    const unsigned seed = random();
    std::mt19937 damage(seed);
    std::mutex damageMutex;
    CSimpleTarget target;
    target.regs[15] = 0x40;
    CFakeServer server([&](const std::string& p) {
      std::string bytes = target.Handle(p);
      std::lock_guard<std::mutex> lock(damageMutex);
      // Three replies in four stay intact, so that many runs get past the connect. An empty reply
      // is returned as it is, because the modulo by its size would divide by zero.
      if (damage() % 4 != 0 || bytes.empty()) return bytes;
      switch (damage() % 5) {
        case 0: bytes[damage() % bytes.size()] = static_cast<char>(damage()); break;    // one byte changed
        case 1: bytes.resize(damage() % bytes.size()); break;                             // cut short
        case 2: bytes.insert(damage() % bytes.size(), 1, static_cast<char>(damage())); break;
        // The length may be 0, which leaves the client without a reply.
        case 3: bytes = std::string(damage() % 64, static_cast<char>(damage())); break;   // noise
        default: bytes += bytes; break;                                                   // said twice
      }
      return bytes;
    });
    CLogs logs;
    CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
    backend.SetReplyTimeout(30);
    const std::string error = backend.ConnectSocket(server.TakeClientFd());
    if (!error.empty()) continue;  // a refused connection with its reason
    U8 data[256];
    U64 value = 0;
    // Return values are ignored, since damage may fail a call or slip through as plausible data.
    // The point is that the calls return, and the loop stops once the connection is lost.
    for (int i = 0; i < 6 && !backend.IsLost(); ++i) {
      backend.ReadMem(0x80, sizeof(data), data);
      backend.ReadReg(VEZOVUZE_ARM_REG_PC, &value);
      backend.WriteMem(0x80, 16, data);
      backend.SetCodeBreakpoint(0x40, true);
      backend.Step();
    }
    if (backend.IsLost()) {
      EXPECT_FALSE(logs.texts.empty()) << "seed " << seed;
    }
  }
}

// Reads a whole data file. A file that cannot be opened gives an empty string, so the callers
// check for that first.
std::string DataText(const char* name) {
  std::ifstream file((TestSupport::DataDir() + "/" + name).toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Documents nested deeper than a description needs are refused before the
// recursive parser sees them: the kept inputs, and the server's largest
// document of 100,000 levels.
TEST(GdbRemote, DeeplyNestedDocumentsAreRefusedOnConnect) {
  // The inner elements stay open, yet the expected error is the one about nesting, so the depth
  // limit has to strike before the missing end tags matter.
  std::string deepest = "<target>";
  for (int i = 0; i < 100000; ++i) deepest += "<a>";
  deepest += "</target>";
  std::vector<std::pair<std::string, std::string>> targets = {{"deep-target.xml", DataText("gdb/deep-target.xml")},
                                                              {"100,000 levels", deepest}};
  for (const auto& [name, xml] : targets) {
    ASSERT_FALSE(xml.empty()) << name;
    CSimpleTarget target;
    target.targetXml = xml;
    CFakeServer server([&](const std::string& p) { return target.Handle(p); });
    CGdbRemoteBackend backend(Lm3s(), "fake", "", nullptr);
    const std::string error = backend.ConnectSocket(server.TakeClientFd());
    EXPECT_NE(error.find("target description: elements nested more than 64 deep"), std::string::npos) << name << ": " << error;
  }
  // A deep memory map is ignored with a warning; the connection stands.
  CSimpleTarget target;
  // Without this the server does not advertise a memory map, and the deep document would have no
  // effect.
  target.withFlashMap = true;
  target.memoryMap = DataText("gdb/deep-memory-map.xml");
  ASSERT_FALSE(target.memoryMap.empty());
  CFakeServer server([&](const std::string& p) { return target.Handle(p); });
  CLogs logs;
  CGdbRemoteBackend backend(Lm3s(), "fake", "", logs.Sink());
  EXPECT_EQ(backend.ConnectSocket(server.TakeClientFd()), "");
  EXPECT_TRUE(logs.Has("Ignoring the GDB server's malformed memory map: elements nested more than 64 deep"));
}

TEST(GdbRemote, ConnectFailsClearlyWithoutAServer) {
  // A port nobody listens on: bind one, then close it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which asks the system for a free one; getsockname then tells which it was.
  // Since listen is not called, a connect to it is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  close(fd);
  CGdbRemoteBackend backend(Lm3s(), "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "", nullptr);
  const std::string error = backend.Connect();
  EXPECT_NE(error.find("No GDB server reachable at 127.0.0.1:"), std::string::npos) << error;
  CGdbRemoteBackend bad(Lm3s(), "host:port", "", nullptr);
  EXPECT_NE(bad.Connect().find("Invalid port"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The probe functions on QEMU's GDB server.

struct QemuCase {
  // Picks the emulated machine and the program build; the device name goes to PROBE_OpenDevice,
  // and arm selects register numbers and symbol names.
  const char* core;
  const char* device;
  bool arm;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const QemuCase& c, std::ostream* pOs) {
  *pOs << "{" << (c.core ? c.core : "-") << ", " << (c.device ? c.device : "-") << "}";
}

class ProbeOnQemu : public ::testing::TestWithParam<QemuCase> {
 protected:
  // The server must be up before its address is selected, and the address selected before the
  // device is opened.
  void SetUp() override {
    if (!TestSupport::CQemuServer::IsAvailable(GetParam().core)) GTEST_SKIP() << "QEMU is not installed";
    std::string error;
    ASSERT_TRUE(m_qemu.Start(GetParam().core, error)) << error;
    ASSERT_EQ(VEZOVUZE_SelectIP(m_qemu.Address().c_str(), 0), 0);
    ASSERT_EQ(PROBE_OpenDevice(GetParam().device), "");
    VEZOVUZE_EnableSoftBPs(1);
  }
  void TearDown() override {
    // Runs even after a skipped or failed SetUp, so it may find no open connection. The selected
    // address is undone too, or a later test in this process would still point at this server.
    VEZOVUZE_Close();
    VEZOVUZE_SelectUSB(0);
  }

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void.
  TestElf Download(const char* program) {
    TestElf elf = TestElf::Load(TestSupport::ProgramPath(program, GetParam().core, "O0", 5));
    EXPECT_TRUE(elf.ok);
    EXPECT_EQ(PROBE_Download(elf, true), "");
    return elf;
  }
  VZ_U32 Pc() { return VEZOVUZE_ReadReg(GetParam().arm ? VZ_U32{VEZOVUZE_ARM_REG_PC} : VZ_U32{VEZOVUZE_RV_REG_PC}); }
  VZ_U32 ReadU32(VZ_U32 addr) {
    VZ_U32 v = 0;
    EXPECT_EQ(VEZOVUZE_ReadMemU32(addr, 1, &v, nullptr), 1);
    return v;
  }
  // Waits up to five seconds for the run to end. A timeout and a negative state, which means a
  // lost connection, both give false; zero means still running.
  bool WaitHalted() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (VEZOVUZE_IsHalted() != 0) return VEZOVUZE_IsHalted() > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  TestSupport::CQemuServer m_qemu;
};

TEST_P(ProbeOnQemu, ResetBreakpointStepAndDataBreakpoint) {
  TestElf elf = Download("basic");
  // After the download the core must stand at the program's entry, so the reset has taken effect.
  EXPECT_EQ(Pc(), elf.Addr(GetParam().arm ? "Reset_Handler" : "_start"));
  if (GetParam().arm) {
    // A Cortex-M loads its stack pointer from the vector table at reset; RISC-V has no such step,
    // so there is nothing to compare.
    EXPECT_EQ(VEZOVUZE_ReadReg(VEZOVUZE_ARM_REG_SP), elf.Addr("_estack"));
  }

  // A breakpoint at main, then single steps from it: the first leaves it.
  const int handle = TRILO_SetBPEx_64(elf.Addr("main"), VEZOVUZE_BP_IMP_ANY);
  ASSERT_NE(handle, 0);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(WaitHalted());
  ASSERT_EQ(Pc(), elf.Addr("main"));
  // The pc stands on an address with a breakpoint set; the step has to execute the instruction
  // there instead of stopping on it again.
  ASSERT_EQ(VEZOVUZE_Step(), 0);
  EXPECT_NE(Pc(), elf.Addr("main"));
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  ASSERT_EQ(VEZOVUZE_ClrBPEx(handle), 0);

  // A write of g_counter halts after the store.
  VEZOVUZE_DATA_EVENT event{};
  event.SizeOfStruct = sizeof(event);
  event.Type = VEZOVUZE_DE_TYPE_ADDR;
  event.Addr = elf.Addr("g_counter");
  // With the data mask all ones the value written does not matter.
  event.DataMask = 0xFFFFFFFF;
  event.Access = VEZOVUZE_DE_ACCESS_WRITE | VEZOVUZE_DE_ACCESS_SIZE_32;
  event.AccessMask = 0x10;
  VZ_U32 dataHandle = 0;
  ASSERT_EQ(VEZOVUZE_SetDataEvent(&event, &dataHandle), 0);
  // Read first, because start-up or the code before the halt may have changed the counter; the
  // checks below are relative to it.
  const VZ_U32 before = ReadU32(elf.Addr("g_counter"));
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(WaitHalted());
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), before + 1);
  VEZOVUZE_GoEx(0, 1);
  ASSERT_TRUE(WaitHalted());
  // One more increment for one more run: the halt comes once per store and does not repeat on the
  // one already reported.
  EXPECT_EQ(ReadU32(elf.Addr("g_counter")), before + 2);
  ASSERT_EQ(VEZOVUZE_ClrDataEvent(dataHandle), 0);

  // Value matching is more than the protocol carries.
  event.DataMask = 0;
  EXPECT_EQ(VEZOVUZE_SetDataEvent(&event, &dataHandle), VEZOVUZE_DE_ERR_VALUE_MASK);

  // Registers write through; a running target refuses memory access.
  const VZ_U32 r1 = GetParam().arm ? 1u : 11u;
  EXPECT_EQ(VEZOVUZE_WriteReg(r1, 0x5A5A5A5A), 0);
  EXPECT_EQ(VEZOVUZE_ReadReg(r1), 0x5A5A5A5Au);
  VEZOVUZE_GoEx(0, 1);
  EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
  VZ_U32 v = 0;
  // The return value counts the items read, so both 0 and an error code pass as a refusal.
  EXPECT_LT(VEZOVUZE_ReadMemU32(elf.Addr("g_counter"), 1, &v, nullptr), 1);
  EXPECT_EQ(VEZOVUZE_Halt(), 0);
  EXPECT_GT(VEZOVUZE_IsHalted(), 0);
  // The function is looked up by an index and comes back untyped, so the cast must name its exact
  // signature.
  auto bma = reinterpret_cast<TRILO_PF_GET_BMA_CAP>(TRILO_GetpFunc(TRILO_PFUNC_GET_BMA_CAP));
  ASSERT_NE(bma, nullptr);
  // The same value as in the scripted test: background access by brief halts.
  EXPECT_EQ(bma(), 2);
}

// Killing the server while the target runs loses the connection.
TEST_P(ProbeOnQemu, KilledServerLosesTheConnection) {
  Download("basic");
  VEZOVUZE_GoEx(0, 1);
  EXPECT_EQ(VEZOVUZE_IsHalted(), 0);
  m_qemu.Kill();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The loss is noticed with some delay, and until then the state still reads as running.
  while (VEZOVUZE_IsHalted() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(VEZOVUZE_IsHalted(), 0);
  EXPECT_FALSE(VEZOVUZE_IsConnected());
}

const QemuCase kQemuCases[] = {
    {"cm3", "LM3S6965", true},
    {"rv32", "FE310-G000", false},
};

// The core name becomes part of the test name, where googletest accepts just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cores, ProbeOnQemu, ::testing::ValuesIn(kQemuCases),
                         [](const ::testing::TestParamInfo<QemuCase>& info) { return std::string(info.param.core); });

}  // namespace
