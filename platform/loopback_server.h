#pragma once
// Tests only: a TCP server on 127.0.0.1 at a port the system picks, standing in for a DX
// cluster or any other peer. One client at a time; every wait is bounded. Closing it (the
// destructor) closes the client and the listening socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Milliseconds since `start`, for the time bounds the network tests check.
inline long ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

struct LoopbackServer {
  int listener = -1;
  int client = -1;
  uint16_t port = 0;

  // `backlog` 0 lets one connection wait unaccepted; every further one then hangs in connect.
  explicit LoopbackServer(int backlog = 8) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ::close(listener);
      listener = -1;
      return;
    }
    port = ntohs(a.sin_port);
  }
  ~LoopbackServer() {
    drop_client();
    if (listener >= 0) ::close(listener);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return listener >= 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  // Waits for the next client (the one before is dropped); false when none came in time.
  bool accept_client(int timeout_ms = 10000) {
    drop_client();
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return client >= 0;
  }
  void drop_client() {
    if (client >= 0) ::close(client);
    client = -1;
  }

  bool send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `count` bytes have come, the client has closed, or timeout_ms has passed.
  std::string receive(std::size_t count, int timeout_ms = 10000) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[512];
      const ssize_t n = ::recv(client, buf, sizeof buf < count - got.size() ? sizeof buf : count - got.size(), 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Everything that comes within ms.
  std::string receive_for(int ms) const { return receive(static_cast<std::size_t>(-1) / 2, ms); }

  // True once the client has closed its side (everything it sent before is read and dropped).
  bool client_closed(int timeout_ms = 5000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buf[512];
      if (::recv(client, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
  }
};

}  // namespace platform
