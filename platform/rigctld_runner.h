#pragma once
// Tests only: hamlib's rig daemon with its dummy rig, listening on 127.0.0.1 at a free port,
// started by the test and stopped by it (the destructor at the latest; should the test program
// die without it, the system stops the daemon too). TARVIN_RIGCTLD and TARVIN_RIGCTL are the
// programs' paths, given by the build.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_server.h"
#include "platform/tcp.h"

extern char** environ;

namespace platform {

inline int run_program(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rigctld {
  uint16_t port = 0;
  pid_t pid = -1;

  Rigctld() {
    LoopbackServer probe;  // a port nobody uses now
    port = probe.port;
  }
  ~Rigctld() { stop(); }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  // Starts the daemon and waits until it takes connections; false when it did not.
  bool start() {
    std::vector<std::string> args = {TARVIN_RIGCTLD, "-m", "1", "-T", "127.0.0.1",
                                     "-t", std::to_string(port)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // the test program's end is the daemon's end
      if (::getppid() != parent) ::_exit(1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (tcp_connect({"127.0.0.1", port}, 100).error == TcpError::kNone)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void stop() {
    if (pid < 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // rigctl against the daemon: "F 14025000", "M USB 2400".
  bool set(const std::string& command, const std::string& value, const std::string& more = "") {
    std::vector<std::string> args = {TARVIN_RIGCTL, "-m", "2", "-r", address(), command, value};
    if (!more.empty()) args.push_back(more);
    return run_program(args) == 0;
  }
};

}  // namespace platform
