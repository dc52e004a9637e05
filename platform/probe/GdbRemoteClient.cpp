/*
 * Carries GDB remote packets over one TCP socket. Opening resolves the host, tries its addresses
 * until one connects, and adopts that descriptor with fresh protocol state. A sent packet is
 * framed and kept for resending; receiving drains the packet reader before more bytes are read
 * from the socket. Socket and protocol failures mark the connection lost and close it, so later
 * socket reads and writes fail at once until a new connection is adopted. The recursive mutex lets
 * the methods call one another while a whole exchange stays undivided.
 */
#include "platform/probe/GdbRemoteClient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>

namespace probe {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // Clamped at 0 so that a passed deadline never becomes a negative poll timeout, which would wait
  // without end.
  return left < 0 ? 0 : static_cast<int>(left);
}

// An "O" packet with hex text is console output; "OK" is not.
bool IsConsoleOutput(const std::string& p) {
  // The shortest console packet is 'O' plus two hex digits: "O4869" carries "Hi", while text that
  // is not hex stays an ordinary reply.
  if (p.size() < 3 || p[0] != 'O' || p == "OK") return false;
  std::vector<U8> bytes;
  return GDB_FromHex(p.substr(1), bytes);
}

bool ConnectWithTimeout(int fd, const sockaddr* addr, socklen_t len, int timeoutMs) {
  // The socket is non-blocking only during the connect, so that poll can bound the wait. The saved
  // flags must go back afterwards, because WriteAll would take EAGAIN from a full send buffer for
  // a lost connection.
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, addr, len);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
    int err = 0;
    socklen_t errLen = sizeof(err);
    // A writable socket only means that the connect has ended; SO_ERROR tells whether it
    // succeeded, and its code goes into errno for Open's message.
    if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0)) {
      errno = err;
      rc = -1;
    } else if (rc != 0) {
      errno = ETIMEDOUT;
    }
  }
  fcntl(fd, F_SETFL, flags);
  return rc == 0;
}

}  // namespace

bool GDB_ParseServerAddress(const std::string& text, std::string& host, int& port, std::string& error) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(t.begin());
  port = kGdbDefaultPort;
  const size_t colon = t.rfind(':');
  // "[::1]:3333" and bracketed IPv6 hosts; a bare IPv6 address has several colons.
  const bool ipv6Bare = colon != std::string::npos && t.find(':') != colon && t.front() != '[';
  host = t;
  // With "::1" the first and last colon differ and no bracket leads, so the whole text is the host
  // and the default port stays; "box:4000" splits into "box" and 4000.
  if (colon != std::string::npos && !ipv6Bare) {
    host = t.substr(0, colon);
    const std::string p = t.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(p.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "33x" is refused through *end, as
    // are an empty port, 0 and 65536.
    if (p.empty() || *end || value <= 0 || value > 65535) {
      error = "Invalid port \"" + p + "\" in the GDB server address \"" + text + "\"";
      return false;
    }
    port = static_cast<int>(value);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  return true;
}

CGdbRemoteClient::~CGdbRemoteClient() { Close(); }

std::string CGdbRemoteClient::Open(const std::string& host, int port, int timeoutMs) {
  Close();
  m_lost = false;
  m_lostReason.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string where = host + ":" + std::to_string(port);
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    return "Unknown GDB server host \"" + host + "\"";
  }
  std::string error = "No GDB server reachable at " + where;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (ConnectWithTimeout(fd, a->ai_addr, a->ai_addrlen, timeoutMs)) {
      Adopt(fd);
      freeaddrinfo(found);
      return "";
    }
    error = "No GDB server reachable at " + where + ": " + std::strerror(errno);
    close(fd);
  }
  freeaddrinfo(found);
  return error;
}

void CGdbRemoteClient::Adopt(int fd) {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  Close();
  m_fd = fd;
  m_lost = false;
  m_lostReason.clear();
  // Acknowledgements are on again and half-read bytes are dropped, since both belong to the
  // previous connection; SetNoAck must therefore follow Adopt, not precede it.
  m_noAck = false;
  m_reader.Reset();
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));  // fails harmlessly on a socket pair
}

void CGdbRemoteClient::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  if (m_fd >= 0) {
    shutdown(m_fd, SHUT_RDWR);  // also ends a wait on a duplicate of the socket
    close(m_fd);
  }
  m_fd = -1;
}

int CGdbRemoteClient::DuplicateSocket() {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  return m_fd >= 0 ? fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
}

void CGdbRemoteClient::MarkLost(const std::string& reason) {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  if (!m_lost) {
    m_lost = true;
    m_lostReason = reason;
  }
  Close();
}

std::string CGdbRemoteClient::TakeOutput() {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  std::string out;
  out.swap(m_output);
  return out;
}

bool CGdbRemoteClient::WriteAll(const std::string& data) {
  if (m_lost || m_fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end the
    // process. send may take only part of the data, so the loop goes on from done.
    const ssize_t n = send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      MarkLost(std::string("Connection to the GDB server lost: ") + std::strerror(errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CGdbRemoteClient::Fill(int timeoutMs) {
  if (m_lost || m_fd < 0) return false;
  pollfd p{m_fd, POLLIN, 0};
  int rc = poll(&p, 1, timeoutMs);
  // True means only that the connection still stands: an interrupt or a timeout adds no bytes, and
  // ReceiveRaw checks its deadline again.
  if (rc < 0 && errno == EINTR) return true;
  if (rc < 0) {
    MarkLost(std::string("Connection to the GDB server lost: ") + std::strerror(errno));
    return false;
  }
  if (rc == 0) return true;
  char buffer[65536];
  const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    MarkLost(n == 0 ? std::string("Connection closed by the GDB server")
                    : std::string("Connection to the GDB server lost: ") + std::strerror(errno));
    return false;
  }
  m_reader.Feed(buffer, static_cast<size_t>(n));
  return true;
}

int CGdbRemoteClient::ReceiveRaw(std::string& reply, int timeoutMs, bool skipConsole) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int resends = 0;
  bool polled = false;
  for (;;) {
    std::string payload;
    CGdbPacketReader::Item item;
    // Packets already buffered come first; after one is returned, the rest stay in m_reader for
    // the next call.
    while ((item = m_reader.Next(payload)) != CGdbPacketReader::Item::None) {
      switch (item) {
        case CGdbPacketReader::Item::Ack:
        case CGdbPacketReader::Item::Notification:
          break;
        case CGdbPacketReader::Item::Nak:
          // The server saw our last packet corrupted: send it again, a few times.
          if (m_noAck || m_lastSent.empty() || ++resends > 3) {
            // Three resends are allowed; the fourth refusal within one call, or a refusal in
            // no-ack mode, ends the connection.
            MarkLost("The GDB server refused the packet \"" + m_lastSent.substr(0, 40) + "\"");
            return -1;
          }
          if (!WriteAll(m_lastSent)) return -1;
          break;
        case CGdbPacketReader::Item::Malformed:
          MarkLost("Malformed reply from the GDB server: " + payload);
          return -1;
        case CGdbPacketReader::Item::Packet:
          // The acknowledgement goes out before the packet is looked at, so console packets are
          // confirmed too.
          if (!m_noAck && !WriteAll("+")) return -1;
          if (skipConsole && IsConsoleOutput(payload)) {
            std::vector<U8> bytes;
            GDB_FromHex(payload.substr(1), bytes);
            m_output.append(bytes.begin(), bytes.end());
            break;
          }
          reply = std::move(payload);
          return 1;
        case CGdbPacketReader::Item::None:
          break;
      }
    }
    if (m_lost) return -1;
    if (timeoutMs == 0) {
      // Only what has arrived already.
      if (polled) return 0;
      polled = true;
      if (!Fill(0)) return -1;
      continue;
    }
    const int left = MsLeft(end);
    if (left == 0) return 0;
    if (!Fill(left)) return -1;
  }
}

int CGdbRemoteClient::Receive(std::string& reply, int timeoutMs) {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  return ReceiveRaw(reply, timeoutMs, true);
}

bool CGdbRemoteClient::Send(const std::string& packet) {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  m_lastSent = GDB_Frame(packet);
  return WriteAll(m_lastSent);
}

bool CGdbRemoteClient::Exchange(const std::string& packet, std::string& reply, int timeoutMs) {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  if (!Send(packet)) return false;
  const int rc = ReceiveRaw(reply, timeoutMs, true);
  // Silence ends the connection because a late answer would otherwise be read as the reply to the
  // next packet. The message names the packet up to its first separator, as in "m8000000" for
  // "m8000000,4".
  if (rc == 0) {
    MarkLost("No reply from the GDB server within " + std::to_string(timeoutMs) + " ms to \"" +
             packet.substr(0, packet.find_first_of(":,;")) + "\"");
  }
  return rc == 1;
}

bool CGdbRemoteClient::SendInterrupt() {
  std::lock_guard<std::recursive_mutex> lock(m_ioMutex);
  // Sent bare, without framing, and not kept in m_lastSent, so a later refusal still resends the
  // last real packet.
  return WriteAll(std::string(1, '\x03'));
}

}  // namespace probe
