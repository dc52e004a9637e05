#pragma once
// Framing of the GDB remote serial protocol: "$payload#cs" packets with
// their checksums, the escapes of binary data, run-length encoded replies,
// and the hex forms of numbers and bytes. Plain functions and a byte-wise
// reader that turns a stream from the server into acknowledgements and
// packets.

#include <string>
#include <vector>

#include "platform/probe/ProbeDevices.h"

// The protocol classes are visible outside the probe library for its tests.
#define GDB_REMOTE_API __attribute__((visibility("default")))

namespace probe {

// Largest packet the reader accepts; longer ones are malformed.
constexpr size_t kGdbMaxPacket = 1u << 20;

GDB_REMOTE_API U8 GDB_Checksum(const std::string& data);
// "$" + escaped payload + "#" + checksum. Payload bytes that are special
// ('$', '#', '}', '*') are escaped.
GDB_REMOTE_API std::string GDB_Frame(const std::string& payload);
// The binary form of X and vFlashWrite data: special bytes escaped.
GDB_REMOTE_API std::string GDB_EscapeBinary(const U8* data, size_t n);
// Undoes "}" escapes and "*" run-length encoding of a received packet body;
// false when the body is malformed.
GDB_REMOTE_API bool GDB_Decode(const std::string& raw, std::string& out);

GDB_REMOTE_API std::string GDB_ToHex(const U8* data, size_t n);
GDB_REMOTE_API std::string GDB_ToHex(const std::string& text);
// Whole-string hex to bytes; false on odd length or a non-hex digit.
GDB_REMOTE_API bool GDB_FromHex(const std::string& hex, std::vector<U8>& out);
// A hex number (no prefix, at most 16 digits); false when malformed.
GDB_REMOTE_API bool GDB_ParseHexNumber(const std::string& text, U64& value);
GDB_REMOTE_API std::string GDB_HexNumber(U64 value);
// Register contents in the target's (little-endian) byte order.
GDB_REMOTE_API std::string GDB_RegisterHex(U64 value, U32 bytes);
GDB_REMOTE_API bool GDB_ParseRegisterHex(const std::string& hex, U64& value);

// Reads the server's byte stream. Feed bytes, then take items until None.
class GDB_REMOTE_API CGdbPacketReader {
 public:
  enum class Item { None, Ack, Nak, Packet, Notification, Malformed };

  void Feed(const char* data, size_t n);
  // The next complete item; for Packet and Notification the decoded body is
  // in payload, for Malformed the reason.
  Item Next(std::string& payload);
  void Reset();
  bool InPacket() const { return m_state != State::Idle; }

 private:
  enum class State { Idle, Body, Check1, Check2 };
  struct ITEM {
    Item kind;
    std::string payload;
  };
  void Push(Item kind, std::string payload) { m_items.push_back(ITEM{kind, std::move(payload)}); }
  void FinishPacket();

  State m_state = State::Idle;
  bool m_notification = false;
  std::string m_body;
  char m_check[2] = {0, 0};
  std::vector<ITEM> m_items;
  size_t m_head = 0;
};

}  // namespace probe
