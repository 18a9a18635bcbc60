#include "packet/netline.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "packet/telnet.h"
#include "platform/tcp.h"

namespace packet {

struct NetLine {
  platform::Endpoint endpoint;
  std::string name;  // HOST:PORT as configured
  // The reader thread alone replaces `connection`; a typed byte is written by the foreground.
  // Both hold the mutex for that, and the reader for its own writes (answers, the login).
  std::mutex mutex;
  platform::TcpLinePtr connection;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectMs = 10000;       // one attempt to connect
constexpr int kPollMs = 20;             // how soon the reader notices that it is to stop
constexpr int kAnswerMs = 1000;         // the reader's own writes
constexpr int kPromptQuietMs = 300;     // a prompt is the last thing for this long
constexpr auto kSteadyConnection = std::chrono::minutes(1);
constexpr std::size_t kPromptTail = 64;  // of a long line only its end can be a prompt
constexpr char kCr = 13, kLf = 10;

struct Settings {
  std::mutex mutex;
  std::string call;
};
Settings& settings() {
  static Settings s;
  return s;
}

bool ends_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  const std::string_view end = text.substr(text.size() - word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Waits ms, or less when stop is requested; false then.
bool pause(int ms, const std::stop_token& stop) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (stop.stop_requested()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return !stop.stop_requested();
}

bool write_locked(NetLine& n, std::string_view bytes, int timeout_ms) {
  std::lock_guard lock(n.mutex);
  return n.connection && platform::tcp_write(*n.connection, bytes, timeout_ms);
}

// Hands data on and keeps what the login needs to know of it.
struct Receiver {
  const std::function<void(uint8_t)>& deliver;
  bool at_line_start = true;
  std::string line;  // the end of the text received since the last line end

  void data(uint8_t c) {
    deliver(c);
    at_line_start = c == kCr || c == kLf;
    if (at_line_start) {
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
      if (line.size() > kPromptTail) line.erase(0, line.size() - kPromptTail);
    }
  }
  // One line of our own among the received text, on a line of its own.
  void say(const std::string& text) {
    if (!at_line_start) data(kCr);
    for (char c : text) data(static_cast<uint8_t>(c));
    data(kCr);
    data(kLf);
  }
};

// One connection, from its first byte until it closes or stop is requested.
void serve(NetLine& n, platform::TcpLine& connection, const std::stop_token& stop, Receiver& rx) {
  TelnetDecoder decoder;
  bool logged_in = false;
  auto last_data = Clock::now();
  std::string data, reply;
  uint8_t buf[512];
  while (!stop.stop_requested()) {
    const int got = platform::tcp_read(connection, buf, sizeof buf, kPollMs);
    if (got < 0) return;
    for (int i = 0; i < got; ++i) telnet_receive(decoder, buf[i], data, reply);
    if (!reply.empty()) {
      write_locked(n, reply, kAnswerMs);  // a failure shows as the next read's
      reply.clear();
    }
    if (!data.empty()) {
      for (char c : data) rx.data(static_cast<uint8_t>(c));
      data.clear();
      last_data = Clock::now();
    }
    if (!logged_in && Clock::now() - last_data >= std::chrono::milliseconds(kPromptQuietMs) &&
        is_login_prompt(rx.line)) {
      const std::string call = login_call();
      if (!call.empty()) {
        write_locked(n, call + "\r\n", kAnswerMs);
        logged_in = true;
      }
    }
  }
}

}  // namespace

bool is_network_line(std::string_view device) { return device.substr(0, kNetworkPrefix.size()) == kNetworkPrefix; }

int reconnect_pause_ms(int failures) {
  int ms = 2000;
  for (int i = 0; i < failures && ms < 60000; ++i) ms *= 2;
  return ms < 60000 ? ms : 60000;
}

bool is_login_prompt(std::string_view line) {
  const auto end = line.find_last_not_of(" \t");
  if (end == std::string_view::npos) return false;
  line = line.substr(0, end + 1);
  return ends_with_word(line, "login:") || ends_with_word(line, "call:");
}

void set_login_call(std::string_view call) {
  std::string kept;
  for (char c : call)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/')
      kept.push_back(c);
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  s.call = kept;
}

std::string login_call() {
  Settings& s = settings();
  std::lock_guard lock(s.mutex);
  return s.call;
}

void NetLineCloser::operator()(NetLine* line) const { delete line; }

NetLinePtr net_line_open(std::string_view device) {
  if (!is_network_line(device)) return nullptr;
  NetLinePtr n(new NetLine);
  n->name = std::string(device.substr(kNetworkPrefix.size()));
  if (!platform::parse_endpoint(n->name, n->endpoint)) return nullptr;
  return n;
}

void net_line_run(NetLine& n, std::stop_token stop, const std::function<void(uint8_t)>& deliver) {
  Receiver rx{deliver, true, {}};
  int failures = 0;
  bool outage_shown = false;
  while (!stop.stop_requested()) {
    platform::TcpConnectResult c = platform::tcp_connect(n.endpoint, kConnectMs, stop);
    if (c.error == platform::TcpError::kStopped) return;
    if (c.error != platform::TcpError::kNone) {
      if (!outage_shown) rx.say("*** No connection to " + n.name + " yet, trying again");
      outage_shown = true;
    } else {
      platform::TcpLine* connection = c.line.get();
      {
        std::lock_guard lock(n.mutex);
        n.connection = std::move(c.line);
      }
      outage_shown = false;
      const auto since = Clock::now();
      serve(n, *connection, stop, rx);
      {
        std::lock_guard lock(n.mutex);
        n.connection.reset();
      }
      if (stop.stop_requested()) return;
      rx.say("*** Connection to " + n.name + " closed, trying again");
      outage_shown = true;
      if (Clock::now() - since >= kSteadyConnection) failures = 0;
    }
    if (!pause(reconnect_pause_ms(failures), stop)) return;
    ++failures;
  }
}

bool net_line_send(NetLine& n, uint8_t byte, int timeout_ms) {
  return write_locked(n, telnet_send_form(byte), timeout_ms);
}

}  // namespace packet
