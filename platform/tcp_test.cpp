/*
 * Runs the endpoint parser and the TCP line functions against a LoopbackServer, whose port each
 * test reads from the object. The parsing test needs no connection; the others connect first, then
 * check the error code, the bytes or the time taken. Time limits are loose above, so a slow
 * machine does not fail them.
 */
#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_server.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

TEST(TcpEndpoint, HostAndPortAreReadOrRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1:4532", true, "127.0.0.1", 4532},
      {"dxc.example.org:7300", true, "dxc.example.org", 7300},
      {"[::1]:23", true, "::1", 23},
      {"localhost:65535", true, "localhost", 65535},
      {"localhost", false, "", 0},
      {":4532", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12ab", false, "", 0},
      {"host:-1", false, "", 0},
      {"::1:23", false, "", 0},  // an IPv6 address without its brackets
      {"[::1]23", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Endpoint e;
    ASSERT_EQ(parse_endpoint(c.text, e), c.ok);
    // Refused rows stop here, so their empty host and port 0 are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(e.host, c.host);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(endpoint_text(e), c.text);
  }
}

TEST(TcpLine, BytesGoBothWaysAndAClosedPeerIsSeen) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  for (const char* host : {"127.0.0.1", "localhost"}) {  // a number, and a name looked up
    SCOPED_TRACE(host);
    TcpConnectResult c = tcp_connect({host, server.port}, 5000);
    ASSERT_EQ(c.error, TcpError::kNone);
    ASSERT_TRUE(server.accept_client());

    // All 256 values, zero included, show that nothing is translated or cut short; the string
    // carries its length, so the leading zero byte does not end it.
    const std::string all_bytes = [] {
      std::string s;
      for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
      return s;
    }();
    ASSERT_TRUE(tcp_write(*c.line, all_bytes, 1000));
    EXPECT_EQ(server.receive(256), all_bytes);

    ASSERT_TRUE(server.send("hello"));
    uint8_t buf[16];
    std::string got;
    // TCP keeps no message borders: "hello" may come as 2 bytes and then 3. The assertion inside
    // ends the test on 0 or -1, so the loop cannot spin.
    while (got.size() < 5) {
      const int n = tcp_read(*c.line, buf, sizeof buf, 2000);
      ASSERT_GT(n, 0);
      got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(tcp_read(*c.line, buf, sizeof buf, 10), 0);  // nothing more yet

    server.drop_client();
    EXPECT_EQ(tcp_read(*c.line, buf, sizeof buf, 2000), -1);
    // Writing to a peer that has gone fails in the end, and never raises SIGPIPE.
    bool failed = false;
    // The first writes may succeed, because the system can take a byte before it learns that the
    // peer has gone.
    for (int i = 0; i < 100 && !failed; ++i) failed = !tcp_write(*c.line, "x", 100);
    EXPECT_TRUE(failed);
  }
}

TEST(TcpLine, NobodyListeningIsRefusedAtOnce) {
  uint16_t port = 0;
  {
    // The inner scope destroys the server before the connect; only its port number is kept.
    LoopbackServer gone;
    ASSERT_TRUE(gone.ok());
    port = gone.port;
  }
  const auto start = Clock::now();
  const TcpConnectResult c = tcp_connect({"127.0.0.1", port}, 5000);
  EXPECT_EQ(c.error, TcpError::kRefused);
  EXPECT_EQ(c.line, nullptr);
  EXPECT_LT(ms_since(start), 1000);
}

TEST(TcpLine, AConnectionThatHangsEndsAtItsTimeOrAtAStopRequest) {
  // The server's queue holds one waiting connection; the next one's handshake is not answered.
  LoopbackServer server(0);
  ASSERT_TRUE(server.ok());
  // Never accepted and kept in scope, so it goes on filling the queue for both attempts below.
  TcpConnectResult first = tcp_connect({"127.0.0.1", server.port}, 2000);
  ASSERT_EQ(first.error, TcpError::kNone);

  auto start = Clock::now();
  TcpConnectResult late = tcp_connect({"127.0.0.1", server.port}, 300);
  EXPECT_EQ(late.error, TcpError::kTimedOut);
  // 10 ms below the limit, to allow for rounding.
  EXPECT_GE(ms_since(start), 290);
  EXPECT_LT(ms_since(start), 1500);

  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  start = Clock::now();
  // With a 30000 ms limit, an end within 1500 ms must come from the stop request.
  late = tcp_connect({"127.0.0.1", server.port}, 30000, stop.get_token());
  stopper.join();
  EXPECT_EQ(late.error, TcpError::kStopped);
  EXPECT_LT(ms_since(start), 1500);
}

}  // namespace
}  // namespace platform
