/*
 * Asks a rig daemon over TCP for its frequency and mode and turns the answers into the log's band
 * and mode texts. read_rig sends both requests in one write, read_answers cuts the incoming bytes
 * into lines, and Answers takes them in the order they were asked. The connection and any
 * unfinished line stay in one static state between calls, without a lock, so calls must not
 * overlap. One deadline covers connecting, writing, reading and the second attempt.
 */
#include "packet/rig.h"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include "packet/bandplan.h"
#include "platform/tcp.h"

namespace packet {
namespace {

using Clock = std::chrono::steady_clock;

struct RigState {
  platform::TcpLinePtr line;
  std::string endpoint;  // what `line` was opened to
  std::string received;  // bytes of a line not yet complete
  void reset() { *this = RigState{}; }
};
RigState& state() {
  static RigState s;
  return s;
}

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool is_report(std::string_view line) { return line.substr(0, 4) == "RPRT"; }

// The whole text must be a number above zero: "14074000" passes, "0" and "14074000 Hz" do not. hz
// may be written even on failure, so the result decides whether it counts.
bool parse_hz(std::string_view text, double& hz) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hz);
  return ec == std::errc() && end == text.data() + text.size() && hz > 0;
}

// The answers to "f" and "m", line by line.
struct Answers {
  // The line expected next: 0 the frequency, 1 the mode, 2 the passband; 3 means finished.
  int step = 0;
  bool have_frequency = false;
  double hz = 0;
  std::string mode;

  void take(std::string_view line) {
    if (step == 0) {
      have_frequency = !is_report(line) && parse_hz(line, hz);
      step = 1;
    } else if (step == 1) {
      // A refused "m" is a single RPRT line with no passband after it, so waiting for one would
      // use up the time.
      if (is_report(line)) {
        step = 3;
        return;
      }
      mode = std::string(line);
      step = 2;
    } else {
      step = 3;  // the passband
    }
  }
  bool done() const { return step == 3; }
};

// Reads answer lines until both answers are in; false when the line failed or time ran out.
bool read_answers(platform::TcpLine& line, Answers& answers, Clock::time_point deadline) {
  RigState& s = state();
  while (!answers.done()) {
    const auto end = s.received.find('\n');
    if (end != std::string::npos) {
      // This view points into s.received, so take() has to copy what it keeps before the erase
      // below.
      std::string_view text(s.received.data(), end);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      answers.take(text);
      s.received.erase(0, end + 1);
      continue;
    }
    const int left = ms_left(deadline);
    if (left == 0) return false;
    uint8_t buf[256];
    const int n = platform::tcp_read(line, buf, sizeof buf, left);
    if (n < 0) return false;
    // A read of 0 bytes appends nothing and leads back to the deadline check.
    s.received.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string rig_setting() {
  const char* value = std::getenv("TARVIN_RIG");
  return value != nullptr ? value : "";
}

std::string_view log_mode_of(std::string_view rig_mode) {
  struct Row {
    std::string_view rig, log;
  };
  static constexpr Row kModes[] = {
      {"CW", "CW"},        {"CWR", "CW"},       {"CWN", "CW"},       {"USB", "SSB"},
      {"LSB", "SSB"},      {"AM", "SSB"},       {"FM", "SSB"},       {"AMN", "SSB"},
      {"AMS", "SSB"},      {"SAM", "SSB"},      {"SAL", "SSB"},      {"SAH", "SSB"},
      {"DSB", "SSB"},      {"FMN", "SSB"},      {"WFM", "SSB"},      {"ECSSUSB", "SSB"},
      {"ECSSLSB", "SSB"},  {"RTTY", "ASK"},     {"RTTYR", "ASK"},    {"PKTUSB", "ASK"},
      {"PKTLSB", "ASK"},   {"PKTFM", "ASK"},    {"PKTFMN", "ASK"},   {"PKTAM", "ASK"},
      {"PSK", "ASK"},      {"PSKR", "ASK"},     {"FAX", "ASK"},      {"DD", "ASK"},
  };
  for (const Row& r : kModes)
    if (r.rig == rig_mode) return r.log;
  return "";
}

RigReading read_rig(int budget_ms) {
  RigState& s = state();
  RigReading reading;
  const std::string setting = rig_setting();
  platform::Endpoint endpoint;
  if (!platform::parse_endpoint(setting, endpoint)) {
    reading.failure = "TARVIN_RIG is not HOST:PORT: " + setting;
    return reading;
  }
  // Set beforehand so that each early return below carries it; only a complete answer clears it.
  reading.failure = "No answer from the rig at " + setting;
  if (s.endpoint != setting) s.reset();

  const auto deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
  // A kept connection may have gone since (the daemon restarted): then one fresh one is tried.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool kept = s.line != nullptr;
    if (!kept) {
      platform::TcpConnectResult c = platform::tcp_connect(endpoint, ms_left(deadline));
      if (c.error != platform::TcpError::kNone) return reading;
      s.line = std::move(c.line);
      s.endpoint = setting;
      s.received.clear();
    }
    Answers answers;
    if (platform::tcp_write(*s.line, "f\nm\n", ms_left(deadline)) &&
        read_answers(*s.line, answers, deadline)) {
      reading.answered = true;
      reading.failure.clear();
      // 14074000 Hz becomes 14074 kHz and band "14". A refused or out-of-band frequency sets no
      // band, yet the reading still counts as answered.
      if (answers.have_frequency) {
        if (auto band = band_of_frequency(answers.hz / 1000.0)) reading.band = std::string(*band);
      }
      reading.mode = std::string(log_mode_of(answers.mode));
      return reading;
    }
    // After a time-out, late answers could still arrive on this line and be taken for those of the
    // next request.
    s.line.reset();  // out of step with the daemon, or gone: never reuse it
    if (!kept || ms_left(deadline) == 0) break;
  }
  return reading;
}

void reset_rig() { state().reset(); }

}  // namespace packet
