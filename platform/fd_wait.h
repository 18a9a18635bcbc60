#pragma once
// Bounded waits on one open descriptor, for the line modules of this folder.
namespace platform {

// Waits at most timeout_ms for one of `events` (poll() flags) on fd, going on after signals
// until the time is used up. Returns the events seen, or 0 when the time ran out.
short wait_for_fd(int fd, short events, int timeout_ms);

}  // namespace platform
