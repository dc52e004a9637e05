/*
 * Builds and parses the packets of the GDB remote serial protocol. Outgoing payloads are escaped,
 * summed and wrapped by GDB_Frame. Incoming bytes pass through a state machine in
 * CGdbPacketReader::Feed, which collects a raw body, checks it against the two checksum digits,
 * decodes it and queues the result for Next. Bad input also becomes a queued item, so the caller
 * sees errors in stream order. The hex helpers turn numbers, bytes and register contents into
 * packet text and back.
 */
#include "platform/probe/GdbPacket.h"

namespace probe {

namespace {

const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpecial(U8 c) { return c == '$' || c == '#' || c == '}' || c == '*'; }

}  // namespace

U8 GDB_Checksum(const std::string& data) {
  unsigned sum = 0;
  for (char c : data) sum += static_cast<U8>(c);
  return static_cast<U8>(sum);
}

std::string GDB_EscapeBinary(const U8* data, size_t n) {
  std::string out;
  out.reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    if (IsSpecial(data[i])) {
      // The escaped byte is sent as '}' and the byte with bit 5 flipped, so '#' (0x23) becomes '}'
      // and 0x03; GDB_Decode flips the bit back.
      out += '}';
      out += static_cast<char>(data[i] ^ 0x20);
    } else {
      out += static_cast<char>(data[i]);
    }
  }
  return out;
}

std::string GDB_Frame(const std::string& payload) {
  std::string body;
  body.reserve(payload.size() + 8);
  for (char c : payload) {
    // Binary payloads come escaped already; escape what is left.
    if (c == '$' || c == '#') {
      // A '}' passes through unchanged, because escaping it here would escape the output of
      // GDB_EscapeBinary a second time.
      body += '}';
      body += static_cast<char>(c ^ 0x20);
    } else {
      body += c;
    }
  }
  // The sum covers the body as sent, after escaping. For "OK" it is 0x4f + 0x4b = 0x9a, which
  // gives "$OK#9a".
  const U8 sum = GDB_Checksum(body);
  std::string out = "$" + body + "#";
  out += kHexDigits[sum >> 4];
  out += kHexDigits[sum & 15];
  return out;
}

bool GDB_Decode(const std::string& raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '}') {
      if (++i >= raw.size()) return false;
      out += static_cast<char>(raw[i] ^ 0x20);
    } else if (c == '*') {
      // Run-length: the previous character repeated (count - 29) more times.
      if (out.empty() || ++i >= raw.size()) return false;
      // In "0* " the space is 32, so 3 more zeros follow and the result is "0000".
      const int repeat = static_cast<U8>(raw[i]) - 29;
      if (repeat < 3 || repeat > 97) return false;
      out.append(static_cast<size_t>(repeat), out.back());
      // Two encoded bytes can expand to 97, so without this limit a small body could demand many
      // times its size in memory.
      if (out.size() > kGdbMaxPacket * 2) return false;
    } else {
      out += c;
    }
  }
  return true;
}

std::string GDB_ToHex(const U8* data, size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHexDigits[data[i] >> 4];
    out += kHexDigits[data[i] & 15];
  }
  return out;
}

std::string GDB_ToHex(const std::string& text) {
  return GDB_ToHex(reinterpret_cast<const U8*>(text.data()), text.size());
}

// On a bad digit, out keeps the bytes converted before it, so callers must check the result.
bool GDB_FromHex(const std::string& hex, std::vector<U8>& out) {
  out.clear();
  if (hex.size() % 2) return false;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]);
    const int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<U8>(hi << 4 | lo));
  }
  return true;
}

bool GDB_ParseHexNumber(const std::string& text, U64& value) {
  // Sixteen digits fill 64 bits exactly, so the shift below never loses a digit.
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char c : text) {
    const int d = HexValue(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<U64>(d);
  }
  return true;
}

std::string GDB_HexNumber(U64 value) {
  std::string out;
  // The loop body runs at least once so that zero gives "0" and not an empty string.
  do {
    out.insert(out.begin(), kHexDigits[value & 15]);
    value >>= 4;
  } while (value);
  return out;
}

std::string GDB_RegisterHex(U64 value, U32 bytes) {
  U8 data[8];
  // Lowest byte first: 0x20000100 with 4 bytes becomes "00010020". Widths above 8 are cut to 8.
  for (U32 i = 0; i < 8; ++i) data[i] = static_cast<U8>(value >> (8 * i));
  return GDB_ToHex(data, bytes > 8 ? 8 : bytes);
}

bool GDB_ParseRegisterHex(const std::string& hex, U64& value) {
  std::vector<U8> bytes;
  // "xx.." marks a register the server cannot read.
  if (!GDB_FromHex(hex, bytes) || bytes.empty()) return false;
  value = 0;
  // Bytes after the eighth are ignored, since they do not fit in value.
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) value |= static_cast<U64>(bytes[i]) << (8 * i);
  return true;
}

// ---------------------------------------------------------------------------

void CGdbPacketReader::Reset() {
  m_state = State::Idle;
  m_body.clear();
  m_items.clear();
  m_head = 0;
}

// The state lives in members, so a packet may arrive split over several calls at any byte.
void CGdbPacketReader::Feed(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = data[i];
    switch (m_state) {
      case State::Idle:
        if (c == '+') {
          Push(Item::Ack, "");
        } else if (c == '-') {
          Push(Item::Nak, "");
        } else if (c == '$' || c == '%') {
          m_notification = c == '%';
          m_body.clear();
          m_state = State::Body;
        } else {
          Push(Item::Malformed, "unexpected byte 0x" + GDB_ToHex(reinterpret_cast<const U8*>(&c), 1) +
                                    " outside a packet");
        }
        break;
      case State::Body:
        if (c == '#') {
          m_state = State::Check1;
        } else if (c == '$') {
          // A new start inside a packet: the old one is lost.
          Push(Item::Malformed, "packet start inside a packet");
          m_body.clear();
        } else if (m_body.size() >= kGdbMaxPacket) {
          // The limit counts raw bytes before decoding; a body of exactly kGdbMaxPacket bytes can
          // still be closed by '#'.
          Push(Item::Malformed, "packet longer than " + std::to_string(kGdbMaxPacket) + " bytes");
          m_state = State::Idle;
          m_body.clear();
        } else {
          m_body += c;
        }
        break;
      case State::Check1:
        m_check[0] = c;
        m_state = State::Check2;
        break;
      case State::Check2:
        m_check[1] = c;
        m_state = State::Idle;
        FinishPacket();
        break;
    }
  }
}

// Compares the checksum with the raw body before decoding, because the sender summed the escaped
// and run-length encoded bytes.
void CGdbPacketReader::FinishPacket() {
  U64 sum = 0;
  if (!GDB_ParseHexNumber(std::string(m_check, 2), sum)) {
    Push(Item::Malformed, "malformed packet checksum");
  } else if (sum != GDB_Checksum(m_body)) {
    Push(Item::Malformed, "packet checksum error");
  } else {
    std::string decoded;
    if (!GDB_Decode(m_body, decoded)) {
      Push(Item::Malformed, "malformed packet body");
    } else {
      Push(m_notification ? Item::Notification : Item::Packet, std::move(decoded));
    }
  }
  m_body.clear();
}

// Items are read by advancing m_head, and the storage is released for reuse only once all are
// taken. On None, payload is left as it was.
CGdbPacketReader::Item CGdbPacketReader::Next(std::string& payload) {
  if (m_head >= m_items.size()) {
    m_items.clear();
    m_head = 0;
    return Item::None;
  }
  ITEM& item = m_items[m_head++];
  payload = std::move(item.payload);
  return item.kind;
}

}  // namespace probe
