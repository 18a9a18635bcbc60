// A stand-in DX cluster for the end-to-end test of the network line: a telnet server on
// 127.0.0.1 only, at a port the system picks, one client at a time.
//
// usage: cluster_standin DIR [--hang]
//   writes the port to DIR/port once it listens;
//   greets every client with telnet negotiation (DO terminal type, WILL echo), a welcome line
//   and the prompt "login: ", and once the client's first line has come, with "Hello";
//   appends every byte a client sends to DIR/received as it comes, and counts connections in
//   DIR/connections;
//   sends each line read on standard input to the client with CR LF, except the line "!drop",
//   which closes the client's connection.
// With --hang it answers no connection at all: its queue holds one connection of its own, so a
// client's handshake is never completed.
// Ends when standard input ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/loopback_server.h"
#include "platform/tcp.h"

namespace {

const std::string kGreeting = std::string("\xff\xfd\x18\xff\xfb\x01", 6) +
                              "Welcome to the stand-in cluster\r\nlogin: ";

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path + ".new") << text << "\n";
  std::rename((path + ".new").c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool hang = argc == 3 && std::string(argv[2]) == "--hang";
  if (argc != 2 && !hang) {
    std::fprintf(stderr, "usage: %s DIR [--hang]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  platform::LoopbackServer server(hang ? 0 : 8);
  platform::TcpLinePtr own;  // --hang: the one connection the queue holds
  if (hang && server.ok()) own = platform::tcp_connect({"127.0.0.1", server.port}, 2000).line;
  if (!server.ok()) {
    std::perror("cluster_standin: listen");
    return 1;
  }
  std::FILE* received = std::fopen((dir + "/received").c_str(), "ab");
  if (received == nullptr) {
    std::perror("cluster_standin: received");
    return 1;
  }
  write_file(dir + "/connections", "0");
  write_file(dir + "/port", std::to_string(server.port));

  int connections = 0;
  bool logged_in = false;
  std::string input;
  for (;;) {
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {server.listener, POLLIN, 0}, {server.client, POLLIN, 0}};
    const nfds_t watched = hang ? 1 : server.client >= 0 ? 3 : 2;  // --hang: no accept at all
    if (::poll(fds, watched, 50) < 0) continue;
    if (fds[1].revents & POLLIN) {
      if (server.accept_client(0)) {
        write_file(dir + "/connections", std::to_string(++connections));
        server.send(kGreeting);
        logged_in = false;
      }
    }
    if (server.client >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
      char buf[256];
      const ssize_t got = ::read(server.client, buf, sizeof buf);
      if (got > 0) {
        std::fwrite(buf, 1, static_cast<std::size_t>(got), received);
        std::fflush(received);
        if (!logged_in && std::string(buf, static_cast<std::size_t>(got)).find('\n') != std::string::npos) {
          logged_in = true;
          server.send("\r\nHello, this is the stand-in cluster\r\n");
        }
      } else {
        server.drop_client();
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got <= 0) break;
      input.append(buf, static_cast<std::size_t>(got));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        const std::string line = input.substr(0, end);
        if (line == "!drop")
          server.drop_client();
        else if (server.client >= 0)
          server.send(line + "\r\n");
      }
    }
  }
  std::fclose(received);
  return 0;
}
