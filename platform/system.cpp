// Keys, clock, sound and the exit chain, with the headless backend built in. The terminal
// backend (terminal.cpp) replaces the key and show functions when it starts.
#include "platform/system.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_table.h"

namespace platform {
namespace {

struct SystemState {
  std::deque<uint8_t> keys;
  int empty_polls = 0;
  int bells = 0;
  // Clock: either the real one, or a fixed start plus the time since (or virtual time headless).
  bool clock_set = false;
  std::time_t clock_base = 0;
  std::chrono::steady_clock::time_point clock_set_at{};
  long long virtual_ms = 0;
  std::vector<std::function<void()>> hooks;
  bool hooks_ran = false;
};

SystemState& sys() {
  static SystemState s;
  return s;
}

// A program that polls for keys in a loop would spin for ever once a test's script is used up;
// after this many empty polls in a row the headless console gives up.
constexpr int kEmptyPollLimit = 200000;

void headless_show(const uint8_t*, int, int, bool) {}
void headless_bell() { ++sys().bells; }
bool headless_key_pressed() {
  if (!sys().keys.empty()) {
    sys().empty_polls = 0;
    return true;
  }
  ++sys().virtual_ms;  // a poll takes a moment of virtual time, so timed waits end
  if (++sys().empty_polls > kEmptyPollLimit) {
    sys().empty_polls = 0;
    throw NoMoreKeys();
  }
  return false;
}
uint8_t headless_read_key() {
  if (sys().keys.empty()) throw NoMoreKeys();
  const uint8_t k = sys().keys.front();
  sys().keys.pop_front();
  sys().empty_polls = 0;
  return k;
}
void headless_delay(int ms) { sys().virtual_ms += ms; }
void headless_stop() {}

}  // namespace

BackendTable& backend() {
  static BackendTable table{true, headless_show, headless_bell, headless_key_pressed,
                            headless_read_key, headless_delay, headless_stop, [] { return true; }};
  return table;
}

void backend_show(const uint8_t* cells, int x, int y, bool cursor_visible) {
  backend().show(cells, x, y, cursor_visible);
}
void backend_bell() {
  ++sys().bells;
  if (!backend().headless) backend().bell();
}

void start_headless() {
  backend() = BackendTable{true, headless_show, headless_bell, headless_key_pressed,
                           headless_read_key, headless_delay, headless_stop,
                           [] { return true; }};
  sys().keys.clear();
  sys().empty_polls = 0;
  sys().bells = 0;
  sys().virtual_ms = 0;
}

void stop_backend() { backend().stop(); }
bool is_headless() { return backend().headless; }
bool terminal_has_colours() { return backend().has_colours(); }

bool key_pressed() { return backend().key_pressed(); }
uint8_t read_key() { return backend().read_key(); }

void push_key(uint8_t code) { sys().keys.push_back(code); }
void push_keys(std::string_view codes) {
  for (char c : codes) sys().keys.push_back(static_cast<uint8_t>(c));
}
std::size_t keys_left() { return sys().keys.size(); }

LocalTime local_now() {
  auto& s = sys();
  std::time_t t;
  if (s.clock_set) {
    long long elapsed_ms =
        backend().headless
            ? s.virtual_ms
            : std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - s.clock_set_at)
                  .count();
    t = s.clock_base + static_cast<std::time_t>(elapsed_ms / 1000);
  } else {
    t = std::time(nullptr);
  }
  std::tm tm{};
  if (s.clock_set) {
    gmtime_r(&t, &tm);  // the set clock is kept as a plain calendar time, free of time zones
  } else {
    localtime_r(&t, &tm);
  }
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void set_clock(const LocalTime& lt) {
  std::tm tm{};
  tm.tm_year = lt.year - 1900;
  tm.tm_mon = lt.month - 1;
  tm.tm_mday = lt.day;
  tm.tm_hour = lt.hour;
  tm.tm_min = lt.minute;
  tm.tm_sec = lt.second;
  auto& s = sys();
  s.clock_base = timegm(&tm);
  s.clock_set = true;
  s.clock_set_at = std::chrono::steady_clock::now();
  s.virtual_ms = 0;
}

void delay_ms(int ms) {
  if (ms > 0) backend().delay(ms);
}

// The terminal has no tone generator: a tone is one bell, silence is nothing.
void sound(int) { backend_bell(); }
void no_sound() {}
int bell_count() { return sys().bells; }

void add_exit_hook(std::function<void()> hook) { sys().hooks.push_back(std::move(hook)); }

void run_exit_hooks() {
  auto& s = sys();
  if (s.hooks_ran) return;
  s.hooks_ran = true;
  while (!s.hooks.empty()) {
    auto hook = std::move(s.hooks.back());
    s.hooks.pop_back();
    hook();
  }
}

void exit_program(int code) {
  run_exit_hooks();
  stop_backend();
  std::exit(code);
}

void reset_exit_chain() {
  sys().hooks.clear();
  sys().hooks_ran = false;
}

}  // namespace platform
