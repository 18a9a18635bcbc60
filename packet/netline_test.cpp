// The network line under the packet terminal, against a stand-in DX cluster on 127.0.0.1 that
// the test drives: telnet negotiation refused and kept out of the received text, the login
// sent once per connection at a real prompt only, typed bytes in their telnet form, the line
// shown when the connection closes and the connection made again with growing pauses.
#include "packet/netline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "packet/async.h"
#include "packet/telnet.h"
#include "platform/console.h"
#include "platform/loopback_server.h"
#include "platform/tcp.h"
#include "platform/system.h"

namespace packet {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ms_since;

std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

TEST(Telnet, NegotiationIsRefusedAndNeverData) {
  struct Case {
    const char* what;
    std::string in, data, reply;
  };
  const Case cases[] = {
      {"plain text", "DX de K1ABC:\r\n", "DX de K1ABC:\r\n", ""},
      {"DO is answered WONT", bytes({255, 253, 24}) + "a", "a", bytes({255, 252, 24})},
      {"WILL is answered DONT", bytes({255, 251, 1}) + "b", "b", bytes({255, 254, 1})},
      {"WONT and DONT need no answer", bytes({255, 252, 1, 255, 254, 3}) + "c", "c", ""},
      {"IAC IAC is 255", bytes({'x', 255, 255, 'y'}), bytes({'x', 255, 'y'}), ""},
      {"sub-negotiation dropped", bytes({255, 250, 24, 1, 255, 255, 7, 255, 240}) + "d", "d", ""},
      {"a command inside SB ends it", bytes({255, 250, 24, 255, 253, 31}) + "e", "e",
       bytes({255, 252, 31})},
      {"other commands dropped", bytes({255, 241, 255, 249, 'f'}), "f", ""},
      {"CR NUL is a CR", bytes({'g', 13, 0, 'h'}), "g\rh", ""},
      {"LF alone gets its CR", "one\ntwo\r\nthree\n", "one\r\ntwo\r\nthree\r\n", ""},
      {"NUL elsewhere stays", bytes({'i', 0}), bytes({'i', 0}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetDecoder d;
    std::string data, reply;
    for (char b : c.in) telnet_receive(d, static_cast<uint8_t>(b), data, reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
  // A command split over two reads: the decoder keeps its place.
  TelnetDecoder d;
  std::string data, reply;
  telnet_receive(d, 255, data, reply);
  telnet_receive(d, 253, data, reply);
  EXPECT_EQ(reply, "");
  telnet_receive(d, 1, data, reply);
  EXPECT_EQ(reply, bytes({255, 252, 1}));
  EXPECT_EQ(data, "");
}

TEST(Telnet, TypedBytesInTheirTelnetForm) {
  EXPECT_EQ(telnet_send_form('a'), "a");
  EXPECT_EQ(telnet_send_form(255), bytes({255, 255}));
  EXPECT_EQ(telnet_send_form(13), "\r\n");
  EXPECT_EQ(telnet_send_form(0), bytes({0}));
}

TEST(NetLineRules, LoginPromptsAndPauses) {
  struct Prompt {
    const char* line;
    bool prompt;
  };
  const Prompt prompts[] = {
      {"login:", true},          {"login: ", true},       {"Please enter your call:  \t", true},
      {"LOGIN:", true},          {"Your Call:", true},     {"login: please", false},
      {"call: or login: below", false},  {"", false},      {"login", false},
      {"recall:", true},  // only the end counts
  };
  for (const Prompt& p : prompts) EXPECT_EQ(is_login_prompt(p.line), p.prompt) << p.line;

  const int pauses[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reconnect_pause_ms(i), pauses[i]) << i;
  EXPECT_EQ(reconnect_pause_ms(1000), 60000);
}

TEST(NetLineRules, TheLoginCallKeepsOnlyCallSignCharacters) {
  set_login_call("N0CALL/P");
  EXPECT_EQ(login_call(), "N0CALL/P");
  set_login_call(" K1ABC\r\nset/page 0\xff");  // what a damaged station record might hold
  EXPECT_EQ(login_call(), "K1ABCset/page0");
  set_login_call("");
}

// A port whose device is the stand-in cluster.
class NetLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_exit_chain();
    platform::reset_console();
    reset_async();
    set_login_call("N0CALL");
    ASSERT_TRUE(cluster.ok());
    ::setenv("TARVIN_COM1", ("tcp:" + cluster.address()).c_str(), 1);
    ::setenv("TARVIN_COM2", "/nonexistent/tarvin-com2", 1);
  }
  void TearDown() override {
    reset_async();
    platform::reset_exit_chain();
    set_login_call("");
    ::unsetenv("TARVIN_COM1");
    ::unsetenv("TARVIN_COM2");
  }
  bool open_com1() { return ASYNC_OPEN(1, 9600, 'N', 8, 1); }

  // What the driver has received, until it ends in `end` or timeout_ms has passed.
  std::string received_until(const std::string& end, int timeout_ms = 10000) {
    const auto start = Clock::now();
    while (ms_since(start) < timeout_ms) {
      uint8_t c = 0;
      if (ASYNC_BUFFER_CHECK(c)) {
        got.push_back(static_cast<char>(c));
        if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0)
          break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::string all;
    all.swap(got);
    return all;
  }
  std::string received_for(int ms) { return received_until(std::string(1, '\x01') + "never", ms); }

  platform::LoopbackServer cluster;
  std::string got;
};

TEST_F(NetLineTest, NegotiationRefusedLoginOnceAndTypedBytes) {
  ASSERT_TRUE(open_com1());
  ASSERT_TRUE(cluster.accept_client());
  // Negotiation first, then a greeting with the words mid-line, then the real prompt.
  ASSERT_TRUE(cluster.send(bytes({255, 253, 24, 255, 251, 1, 255, 250, 24, 1, 255, 240})));
  EXPECT_EQ(cluster.receive(6), bytes({255, 252, 24, 255, 254, 1}));
  ASSERT_TRUE(cluster.send("Welcome! Give your call: or login: as you like\r\n"));
  EXPECT_EQ(cluster.receive_for(600), "");  // no prompt: the line went on and ended
  ASSERT_TRUE(cluster.send("Test cluster " + bytes({255, 255}) + "\r\nlogin: "));
  EXPECT_EQ(cluster.receive(8), "N0CALL\r\n");
  ASSERT_TRUE(cluster.send("\r\nHello N0CALL\r\nlogin: "));  // asked again: once per connection
  EXPECT_EQ(cluster.receive_for(600), "");

  EXPECT_EQ(received_until("N0CALL\r\nlogin: "),
            "Welcome! Give your call: or login: as you like\r\nTest cluster " + bytes({255}) +
                "\r\nlogin: \r\nHello N0CALL\r\nlogin: ");

  // Typed: a character, the byte 255, Enter.
  ASYNC_SEND('d');
  ASYNC_SEND(255);
  ASYNC_SEND(13);
  EXPECT_EQ(cluster.receive(5), bytes({'d', 255, 255, 13, 10}));
  EXPECT_EQ(platform::cursor_y(), 1);  // no time-out line
}

TEST_F(NetLineTest, AClosedConnectionShowsOneLineAndIsMadeAgain) {
  ASSERT_TRUE(open_com1());
  ASSERT_TRUE(cluster.accept_client());
  ASSERT_TRUE(cluster.send("login: "));
  EXPECT_EQ(cluster.receive(8), "N0CALL\r\n");
  EXPECT_EQ(received_until("login: "), "login: ");

  cluster.drop_client();
  const auto dropped = Clock::now();
  const std::string line = "*** Connection to " + cluster.address() + " closed, trying again\r\n";
  EXPECT_EQ(received_until(line), "\r" + line);  // on a line of its own
  // Sending while there is no connection: the byte is dropped with the time-out line.
  ASYNC_SEND('x');
  EXPECT_EQ(platform::cursor_y(), 2);

  ASSERT_TRUE(cluster.accept_client(10000));
  EXPECT_LT(ms_since(dropped), 4000);  // the first time within a few seconds
  ASSERT_TRUE(cluster.send("DXSpider login: "));
  EXPECT_EQ(cluster.receive(8), "N0CALL\r\n");  // a new connection logs in again
  EXPECT_EQ(received_until("login: "), "DXSpider login: ");
}

TEST_F(NetLineTest, AClusterThatDropsAtOnceIsNotCalledInALoop) {
  ASSERT_TRUE(open_com1());
  int connections = 0;
  const auto start = Clock::now();
  while (ms_since(start) < 3500) {
    if (cluster.accept_client(100)) {
      ++connections;
      cluster.drop_client();
    }
  }
  EXPECT_EQ(connections, 2);  // at once, and after 2 s; the next pause is 4 s
  // One line for each close, nothing more.
  const std::string line = "*** Connection to " + cluster.address() + " closed, trying again\r\n";
  EXPECT_EQ(received_for(200), line + line);
}

TEST_F(NetLineTest, NobodyListeningShowsOneLineAndTheLoginWaitsForTheCall) {
  std::string address;
  {
    platform::LoopbackServer gone;
    address = gone.address();
  }
  ::setenv("TARVIN_COM1", ("tcp:" + address).c_str(), 1);
  ASSERT_TRUE(open_com1());
  EXPECT_EQ(received_for(3000), "*** No connection to " + address + " yet, trying again\r\n");
  ASYNC_CLOSE();

  // Now a cluster that prompts before the station's call is known.
  set_login_call("");
  ::setenv("TARVIN_COM1", ("tcp:" + cluster.address()).c_str(), 1);
  ASSERT_TRUE(open_com1());
  ASSERT_TRUE(cluster.accept_client());
  ASSERT_TRUE(cluster.send("call: "));
  EXPECT_EQ(cluster.receive_for(600), "");
  set_login_call("G4XYZ");
  EXPECT_EQ(cluster.receive(7), "G4XYZ\r\n");
}

TEST_F(NetLineTest, AClusterThatDoesNotAnswerNeverHoldsUpTheForeground) {
  // Its queue holds one waiting connection; ours is the next, and its handshake hangs.
  platform::LoopbackServer busy(0);
  ASSERT_TRUE(busy.ok());
  platform::TcpConnectResult first = platform::tcp_connect({"127.0.0.1", busy.port}, 2000);
  ASSERT_EQ(first.error, platform::TcpError::kNone);
  ::setenv("TARVIN_COM1", ("tcp:" + busy.address()).c_str(), 1);

  auto start = Clock::now();
  ASSERT_TRUE(open_com1());
  uint8_t c = 0;
  EXPECT_FALSE(ASYNC_BUFFER_CHECK(c));
  ASYNC_SEND('x');  // not connected: dropped with the time-out line, at once
  EXPECT_EQ(platform::cursor_y(), 2);
  EXPECT_LT(ms_since(start), 1000);  // one connection attempt alone would be 10 s
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  start = Clock::now();
  ASYNC_CLOSE();  // the connection being made gives up at once
  EXPECT_LT(ms_since(start), 1000);
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
}

TEST_F(NetLineTest, PortChoiceAndNamesThatAreNoAddress) {
  ::setenv("TARVIN_COM2", ("tcp:" + cluster.address()).c_str(), 1);
  ::setenv("TARVIN_COM1", "/nonexistent/tarvin-com1", 1);
  ASSERT_TRUE(ASYNC_OPEN(2, 1200, 'E', 7, 1));
  EXPECT_EQ(ASYNC_PORT(), 2);
  EXPECT_TRUE(cluster.accept_client());
  ASYNC_CLOSE();
  EXPECT_TRUE(cluster.client_closed());

  for (const char* name : {"tcp:", "tcp:localhost", "tcp::23", "tcp:host:99999"}) {
    SCOPED_TRACE(name);
    ::setenv("TARVIN_COM1", name, 1);
    EXPECT_FALSE(open_com1());
    EXPECT_FALSE(ASYNC_OPEN_FLAG());
  }
}

}  // namespace
}  // namespace packet
