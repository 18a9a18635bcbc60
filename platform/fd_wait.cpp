/*
 * Polls one descriptor against a fixed steady-clock deadline, so that restarts after signals do
 * not lengthen the wait.
 */
#include "platform/fd_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace platform {

short wait_for_fd(int fd, short events, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return p.revents;
    // A poll failure other than an interruption returns POLLERR, which keeps it distinct from a
    // timeout.
    if (n == 0 || errno != EINTR) return n == 0 ? 0 : POLLERR;
  }
}

}  // namespace platform
