// A stand-in TNC for the end-to-end test of the packet terminal: a pseudo-terminal pair whose
// slave side the logger opens as its serial port.
//
// usage: packet_fake_tnc DIR
//   writes the slave's path to DIR/tty once the pair exists;
//   every byte read on standard input is sent to the logger, at most one a millisecond (about
//   the pace of a 9600-baud line);
//   every byte the logger sends is appended to DIR/received as it comes.
// Ends when standard input ends.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/pty_pair.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  platform::PtyPair tnc;
  if (!tnc.ok()) {
    std::perror("packet_fake_tnc: pseudo-terminal");
    return 1;
  }
  {
    std::ofstream(dir + "/tty.new") << tnc.slave_path << "\n";
    std::rename((dir + "/tty.new").c_str(), (dir + "/tty").c_str());
  }
  std::FILE* received = std::fopen((dir + "/received").c_str(), "ab");
  if (received == nullptr) {
    std::perror("packet_fake_tnc: received");
    return 1;
  }

  bool input_open = true;
  for (;;) {
    pollfd fds[2] = {{tnc.master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int n = ::poll(fds, input_open ? 2 : 1, 20);
    if (n < 0) continue;
    if (fds[0].revents & POLLIN) {
      char buf[256];
      const ssize_t got = ::read(tnc.master, buf, sizeof buf);
      if (got > 0) {
        std::fwrite(buf, 1, static_cast<std::size_t>(got), received);
        std::fflush(received);
      }
    } else if (fds[0].revents & POLLHUP) {
      // Nobody has the slave open (yet, or any more): nothing to read.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (input_open && (fds[1].revents & (POLLIN | POLLHUP))) {
      char buf[64];
      const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got <= 0) {
        input_open = false;
        break;
      }
      for (ssize_t i = 0; i < got; ++i) {
        tnc.send(std::string_view(buf + i, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  std::fclose(received);
  return 0;
}
