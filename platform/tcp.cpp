// TCP lines over non-blocking sockets: connect() is started and then waited for in short
// slices (so that a stop request is seen at once), reads and writes wait in poll().
#include "platform/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/fd_wait.h"

namespace platform {

struct TcpLine {
  int fd = -1;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;  // how soon a wait notices a stop request

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A name lookup that may outlast its caller: the lookup thread and the caller share this, and
// whichever lets go last frees it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  addrinfo* result = nullptr;
  ~Lookup() {
    if (result != nullptr) ::freeaddrinfo(result);
  }
};

addrinfo hints(bool numeric) {
  addrinfo h{};
  h.ai_family = AF_UNSPEC;
  h.ai_socktype = SOCK_STREAM;
  h.ai_flags = AI_NUMERICSERV | (numeric ? AI_NUMERICHOST : 0);
  return h;
}

// The addresses of the endpoint, or null when the name is unknown or its lookup did not end
// by the deadline (or before a stop request).
std::shared_ptr<Lookup> look_up(const Endpoint& to, Clock::time_point deadline,
                                const std::stop_token& stop) {
  const std::string service = std::to_string(to.port);
  auto found = std::make_shared<Lookup>();
  const addrinfo numeric = hints(true);
  if (::getaddrinfo(to.host.c_str(), service.c_str(), &numeric, &found->result) == 0) return found;
  found->result = nullptr;

  // A name: the resolver may take as long as it likes, on a thread of its own.
  std::thread([found, host = to.host, service] {
    const addrinfo named = hints(false);
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &named, &result) != 0) result = nullptr;
    std::lock_guard lock(found->mutex);
    found->result = result;
    found->done = true;
    found->done_cv.notify_all();
  }).detach();
  std::unique_lock lock(found->mutex);
  while (!found->done) {
    if (stop.stop_requested() || Clock::now() >= deadline) return nullptr;
    found->done_cv.wait_for(lock, std::chrono::milliseconds(std::min(kSliceMs, ms_left(deadline) + 1)));
  }
  return found->result != nullptr ? found : nullptr;
}

// One address: the socket, or -1 with the error of this attempt.
int connect_one(const addrinfo& a, Clock::time_point deadline, const std::stop_token& stop,
                TcpError& error) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    error = TcpError::kRefused;
    return -1;
  }
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS && errno != EINTR) {
    ::close(fd);
    error = TcpError::kRefused;
    return -1;
  }
  for (;;) {
    if (stop.stop_requested()) {
      error = TcpError::kStopped;
      break;
    }
    const int left = ms_left(deadline);
    if (left == 0) {
      error = TcpError::kTimedOut;
      break;
    }
    const short seen = wait_for_fd(fd, POLLOUT, std::min(left, kSliceMs));
    if (seen == 0) continue;
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) {
      error = TcpError::kRefused;
      break;
    }
    const int on = 1;  // typed keys go out one by one, not gathered into fewer segments
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    error = TcpError::kNone;
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

bool parse_endpoint(std::string_view text, Endpoint& endpoint) {
  std::string_view host, port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return false;  // IPv6 needs its brackets
  }
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() ||
      number == 0 || number > 65535)
    return false;
  endpoint.host = std::string(host);
  endpoint.port = static_cast<uint16_t>(number);
  return true;
}

std::string endpoint_text(const Endpoint& endpoint) {
  const bool v6 = endpoint.host.find(':') != std::string::npos;
  return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

void TcpLineCloser::operator()(TcpLine* line) const {
  if (line == nullptr) return;
  if (line->fd >= 0) ::close(line->fd);
  delete line;
}

TcpConnectResult tcp_connect(const Endpoint& to, int timeout_ms, std::stop_token stop) {
  TcpConnectResult result;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::shared_ptr<Lookup> found = look_up(to, deadline, stop);
  if (!found) {
    result.error = stop.stop_requested() ? TcpError::kStopped : TcpError::kNoAddress;
    return result;
  }
  result.error = TcpError::kRefused;
  for (const addrinfo* a = found->result; a != nullptr; a = a->ai_next) {
    const int fd = connect_one(*a, deadline, stop, result.error);
    if (fd >= 0) {
      result.line.reset(new TcpLine{fd});
      return result;
    }
    if (result.error != TcpError::kRefused) break;  // out of time, or told to stop
  }
  return result;
}

int tcp_read(TcpLine& line, uint8_t* buffer, std::size_t max, int timeout_ms) {
  const short seen = wait_for_fd(line.fd, POLLIN, timeout_ms);
  if (seen == 0) return 0;
  const ssize_t n = ::recv(line.fd, buffer, max, 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;  // 0: the other side closed
}

bool tcp_write(TcpLine& line, std::string_view bytes, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone gives an error here, not a SIGPIPE for the program.
    const ssize_t n = ::send(line.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const short seen = wait_for_fd(line.fd, POLLOUT, ms_left(deadline));
    if ((seen & POLLOUT) == 0) return false;
  }
  return true;
}

}  // namespace platform
