// The printer as a file, a device or a command's standard input.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.h"

extern char** environ;

namespace platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Writing into a pipe whose command has gone must fail with EPIPE, not end the program.
void ignore_broken_pipes() {
  struct sigaction old {};
  ::sigaction(SIGPIPE, nullptr, &old);
  if (old.sa_handler == SIG_DFL) {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
  }
}

}  // namespace

Printer::~Printer() {
  if (fd_ >= 0 || child_ > 0) close();
}

bool Printer::open() {
  const char* target = std::getenv(kPrinterVariable);
  return open(target ? target : "");
}

bool Printer::open(std::string_view target) {
  if (is_open()) close();
  failure_.clear();
  target_ = target.empty() ? kDefaultPrinterFile : std::string(target);
  if (target_[0] == '|') return open_pipe(target_.substr(1));
  return open_file(target_);
}

bool Printer::open_file(const std::string& path) {
  // Not blocking on the open itself (a FIFO nobody reads, a device that is not ready): such a
  // printer is reported instead of hanging the program. Writes then block as usual.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                        0644);
  if (fd < 0) {
    fail(path + ": " + errno_text(errno));
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool Printer::open_pipe(const std::string& command) {
  if (command.find_first_not_of(" \t") == std::string::npos) {
    fail("no printer command after '|'");
    return false;
  }
  ignore_broken_pipes();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    fail("printer command: " + errno_text(errno));
    return false;
  }
  // The command reads the pipe; what it prints itself (lp's request id, its complaints) would
  // land on the operator's screen, so its output goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* argv[] = {sh, dash_c, text.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(ends[0]);
  if (rc != 0) {
    ::close(ends[1]);
    fail("printer command: " + errno_text(rc));
    return false;
  }
  fd_ = ends[1];
  child_ = pid;
  return true;
}

void Printer::fail(std::string reason) {
  if (failure_.empty()) failure_ = std::move(reason);
}

bool Printer::write(std::string_view bytes) {
  if (failed()) return false;
  if (fd_ < 0) {
    fail("the printer is not open");
    return false;
  }
  const int err = write_all(fd_, bytes);
  if (err == EPIPE) {
    fail("the printer command stopped taking output");
  } else if (err != 0) {
    fail(target_ + ": " + errno_text(err));
  }
  return err == 0;
}

bool Printer::line(std::string_view text) {
  std::string out(text);
  out += "\r\n";
  return write(out);
}

bool Printer::close() {
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && child_ < 0) fail(target_ + ": " + errno_text(errno));
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(child_, &status, 0);
    } while (r < 0 && errno == EINTR);
    child_ = -1;
    // The exit status says more than a broken pipe does, so it takes the place of that reason.
    std::string reason;
    if (r < 0) {
      reason = "printer command: " + errno_text(errno);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      reason = "printer command ended with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      reason = "printer command ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (!reason.empty()) failure_ = reason;
  }
  return !failed();
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace platform
