#pragma once
// Tests only: a pseudo-terminal pair standing in for a TNC on a serial port. The program under
// test opens the slave side by its name; the test talks through the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct PtyPair {
  int master = -1;
  std::string slave_path;

  PtyPair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) return;
    const char* name = nullptr;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || (name = ::ptsname(master)) == nullptr) {
      ::close(master);
      master = -1;
      return;
    }
    slave_path = name;
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0; }

  // Writes every byte, waiting while the line is full; false if that takes over timeout_ms.
  bool send(std::string_view bytes, int timeout_ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!bytes.empty()) {
      const ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    return true;
  }

  // Reads until `count` bytes have come or timeout_ms has passed; returns what came.
  std::string receive(std::size_t count, int timeout_ms = 10000) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) continue;
      char buf[512];
      const std::size_t want = count - got.size() < sizeof buf ? count - got.size() : sizeof buf;
      const ssize_t n = ::read(master, buf, want);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Fills the line from the slave side towards the master, which reads nothing, until it has
  // taken nothing more for quiet_ms; returns how many bytes are queued. The kernel keeps moving
  // data between the two sides for a while after a write is refused, hence the quiet time.
  std::size_t fill_towards_master(int quiet_ms = 200) const {
    const int fd = ::open(slave_path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    const char block[256] = {};
    std::size_t queued = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block, sizeof block);
      if (n > 0) {
        queued += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, quiet_ms) <= 0 || (p.revents & POLLOUT) == 0) break;
    }
    ::close(fd);
    return queued;
  }

  // True once nobody holds the slave side open any more (the master sees a hang-up).
  bool slave_released(int timeout_ms = 5000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && (p.revents & POLLHUP)) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
};

}  // namespace platform
