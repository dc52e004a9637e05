#pragma once
// The connection to a gdbserver: one TCP socket, packets sent and answered
// one exchange at a time, acknowledgements until no-ack mode is on, the
// interrupt byte, and stop replies read without blocking while the target
// runs. Any failure of the peer (a closed socket, silence, malformed or
// corrupt packets) makes the connection lost, with the reason kept.

#include <mutex>
#include <string>

#include "platform/probe/GdbPacket.h"

namespace probe {

// "host:port", "host" (default port) or ":port" (local host). False with the
// reason when the text names no server.
GDB_REMOTE_API bool GDB_ParseServerAddress(const std::string& text, std::string& host, int& port, std::string& error);
constexpr int kGdbDefaultPort = 3333;

class GDB_REMOTE_API CGdbRemoteClient {
 public:
  CGdbRemoteClient() = default;
  ~CGdbRemoteClient();
  CGdbRemoteClient(const CGdbRemoteClient&) = delete;
  CGdbRemoteClient& operator=(const CGdbRemoteClient&) = delete;

  // Connects to host:port within timeoutMs; "" on success, else the reason.
  std::string Open(const std::string& host, int port, int timeoutMs);
  // Takes an already connected socket (tests: one end of a socket pair).
  void Adopt(int fd);
  void Close();

  bool IsLost() const { return m_lost; }
  const std::string& LostReason() const { return m_lostReason; }
  // Closes the socket and records the reason; the first reason is kept.
  void MarkLost(const std::string& reason);

  // Sends one packet and waits for its reply; "O" console packets on the
  // way are handed to the output text. False when the connection is lost.
  bool Exchange(const std::string& packet, std::string& reply, int timeoutMs);
  // Sends a packet whose answer comes later (continue, step).
  bool Send(const std::string& packet);
  // The next packet from the server within timeoutMs (0: only what is
  // there). 1 got one, 0 nothing yet, -1 lost.
  int Receive(std::string& reply, int timeoutMs);
  // The interrupt byte of a running target.
  bool SendInterrupt();
  void SetNoAck(bool noAck) { m_noAck = noAck; }
  // Console output the server sent ("O" packets), taken by the caller.
  std::string TakeOutput();
  // A second descriptor of the socket, for a thread that waits until the
  // server has something to say (the caller closes it); -1 when closed.
  int DuplicateSocket();

 private:
  bool WriteAll(const std::string& data);
  // Reads what arrives within timeoutMs into the packet reader; false when lost.
  bool Fill(int timeoutMs);
  int ReceiveRaw(std::string& reply, int timeoutMs, bool skipConsole);

  std::recursive_mutex m_ioMutex;  // one exchange at a time
  int m_fd = -1;
  bool m_noAck = false;
  bool m_lost = false;
  std::string m_lostReason;
  std::string m_lastSent;
  std::string m_output;
  CGdbPacketReader m_reader;
};

}  // namespace probe
