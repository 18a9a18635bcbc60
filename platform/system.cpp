// Keys, clock, sound, the exit chain and signals, with the headless backend built in. The
// terminal backend (terminal.cpp) replaces the key and show functions when it starts.
#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/backend_table.h"
#include "platform/console.h"

namespace platform {
namespace {

struct ScriptedKey {
  uint8_t code;
  long long due_ms;  // virtual time from which the key is waiting
};

struct SystemState {
  std::deque<ScriptedKey> keys;
  int empty_polls = 0;
  int bells = 0;
  std::string parting_words;
  // Clock: either the real one, or a fixed start plus the time since (or virtual time headless).
  bool clock_set = false;
  std::time_t clock_base = 0;
  std::chrono::steady_clock::time_point clock_set_at{};
  long long virtual_ms = 0;
  std::vector<std::function<void()>> hooks;
  int chain_depth = 0;          // > 0 while hooks run
  bool atexit_linked = false;
  bool in_atexit = false;       // the normal end is under way: std::exit must not be re-entered
};

// Never destroyed: the exit chain runs from atexit, after static destructors may have begun.
SystemState& sys() {
  static SystemState& s = *new SystemState;
  return s;
}

// A program that polls for keys in a loop would spin for ever once a test's script is used up;
// after this many empty polls in a row the headless console gives up.
constexpr int kEmptyPollLimit = 200000;

void headless_show(const uint8_t*, int, int, bool) {}
void headless_bell() {}
bool key_due() { return !sys().keys.empty() && sys().keys.front().due_ms <= sys().virtual_ms; }
bool headless_key_pressed() {
  if (key_due()) {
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
bool headless_wait_key(int ms) {
  auto& st = sys();
  if (key_due()) return true;
  if (!st.keys.empty() && st.keys.front().due_ms <= st.virtual_ms + ms) {
    st.virtual_ms = st.keys.front().due_ms;  // the key comes during the wait
    return true;
  }
  st.virtual_ms += ms > 1 ? ms - 1 : 0;  // the poll adds the last millisecond
  return headless_key_pressed();
}
uint8_t headless_read_key() {
  if (sys().keys.empty()) throw NoMoreKeys();
  // A read waits: for a key typed later, the virtual clock runs on to it.
  if (sys().keys.front().due_ms > sys().virtual_ms) sys().virtual_ms = sys().keys.front().due_ms;
  const uint8_t k = sys().keys.front().code;
  sys().keys.pop_front();
  sys().empty_polls = 0;
  return k;
}
void headless_delay(int ms) { sys().virtual_ms += ms; }
void headless_stop() {}
bool headless_has_colours() { return true; }

constexpr BackendTable kHeadless{true,
                                 headless_show,
                                 headless_bell,
                                 headless_key_pressed,
                                 headless_wait_key,
                                 headless_read_key,
                                 headless_delay,
                                 headless_stop,
                                 headless_has_colours};

// ---- signal state: only these are touched by the handlers ------------------------------------
volatile std::sig_atomic_t g_pending_signal = 0;
volatile std::sig_atomic_t g_handling = 0;  // the exit chain runs for a signal or an exit
volatile std::sig_atomic_t g_resize = 0;
int g_wake[2] = {-1, -1};
void (*volatile g_emergency_restore)() = nullptr;

void at_normal_exit() {
  sys().in_atexit = true;
  g_handling = 1;
  run_exit_hooks();
  stop_backend();
}

void wake() {
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], &byte, 1);  // full pipe: already awake
  }
}

extern "C" void on_termination_signal(int sig) {
  const int saved_errno = errno;
  if (g_handling) {
    // The exit chain is running already; it ends the program when done.
  } else if (g_pending_signal != 0) {
    // Asked twice and no safe point reached: leave now, with the terminal put back.
    if (g_emergency_restore) g_emergency_restore();
    ::_exit(128 + sig);
  } else {
    g_pending_signal = sig;
    wake();
  }
  errno = saved_errno;
}

extern "C" void on_resize_signal(int) {
  const int saved_errno = errno;
  g_resize = 1;
  wake();
  errno = saved_errno;
}

extern "C" void on_crash_signal(int sig) {
  if (g_emergency_restore) g_emergency_restore();
  // SA_RESETHAND put the default action back; SA_NODEFER lets this raise take effect at once.
  ::raise(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

[[noreturn]] void die_by_signal(int sig) {
  run_exit_hooks();
  stop_backend();
  std::fflush(nullptr);
  set_handler(sig, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // the signal is ignored or caught elsewhere: still end
}

}  // namespace

BackendTable& backend() {
  static BackendTable table = kHeadless;
  return table;
}

void backend_show(const uint8_t* cells, int x, int y, bool cursor_visible) {
  backend().show(cells, x, y, cursor_visible);
}
void backend_bell() {
  ++sys().bells;
  backend().bell();
}

void start_headless() {
  backend() = kHeadless;
  sys().keys.clear();
  sys().empty_polls = 0;
  sys().bells = 0;
  sys().virtual_ms = 0;
  sys().parting_words.clear();
  clear_played_tones();
}

void stop_backend() { backend().stop(); }
bool is_headless() { return backend().headless; }
bool terminal_has_colours() { return backend().has_colours(); }

// Key reads, key polls and delays are the safe points for signals, and they show the screen
// first, so that what was drawn before the program waits is what the operator sees.
bool key_pressed() {
  handle_pending_signals();
  refresh();
  return backend().key_pressed();
}

bool wait_for_key(int ms) {
  handle_pending_signals();
  refresh();
  return backend().wait_key(ms < 0 ? 0 : ms);
}

uint8_t read_key() {
  handle_pending_signals();
  refresh();
  return backend().read_key();
}

void push_key(uint8_t code) { sys().keys.push_back({code, 0}); }
void push_keys(std::string_view codes) {
  for (char c : codes) sys().keys.push_back({static_cast<uint8_t>(c), 0});
}
void push_keys_later(int ms, std::string_view codes) {
  auto& st = sys();
  const long long due = st.virtual_ms + ms;
  for (char c : codes) st.keys.push_back({static_cast<uint8_t>(c), due});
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

int zone_minutes_east() {
  tzset();  // TZ may have changed since the last look
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<int>(tm.tm_gmtoff / 60);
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

void use_real_clock() { sys().clock_set = false; }

void delay_ms(int ms) {
  handle_pending_signals();
  if (ms <= 0) return;
  refresh();
  backend().delay(ms);
}

// The terminal has no tone generator: a tone is one bell, silence is nothing.
void sound(int) { backend_bell(); }
void no_sound() {}
int bell_count() { return sys().bells; }

void set_parting_words(std::string_view text) { sys().parting_words = std::string(text); }
const std::string& parting_words() { return sys().parting_words; }

// ---- exit chain -----------------------------------------------------------------------------

void add_exit_hook(std::function<void()> hook) {
  auto& s = sys();
  s.hooks.push_back(std::move(hook));
  link_normal_exit();
}

// Each hook is taken off the chain before it runs, so it runs once even when it ends the
// program itself (a hook that calls exit_program lets the rest of the chain run from there).
void run_exit_hooks() {
  auto& s = sys();
  ++s.chain_depth;
  while (!s.hooks.empty()) {
    auto hook = std::move(s.hooks.back());
    s.hooks.pop_back();
    hook();
  }
  --s.chain_depth;
}

void exit_program(int code) {
  g_handling = 1;  // a signal now can only wait for the chain to finish
  run_exit_hooks();
  stop_backend();
  if (sys().in_atexit) {
    std::fflush(nullptr);
    std::_Exit(code);  // std::exit is running already and must not be entered twice
  }
  std::exit(code);
}

void catch_termination_signals() { install_signal_handlers(); }
void signal_safe_point() { handle_pending_signals(); }

void reset_exit_chain() {
  sys().hooks.clear();
  sys().chain_depth = 0;
  g_pending_signal = 0;
  g_handling = 0;
}

void link_normal_exit() {
  if (!sys().atexit_linked) {
    sys().atexit_linked = true;
    std::atexit(at_normal_exit);
  }
}

// ---- signals --------------------------------------------------------------------------------

void install_signal_handlers() {
  if (g_wake[0] < 0) {
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  }
  // SA_RESTART: other code's blocking reads and writes go on; the key wait polls the pipe.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) set_handler(sig, on_termination_signal, SA_RESTART);
  set_handler(SIGWINCH, on_resize_signal, SA_RESTART);
  // A printer command that ends early must not kill the program with the terminal in raw mode
  // and the data files open: the write fails with EPIPE and the caller reports it.
  set_handler(SIGPIPE, SIG_IGN, 0);
}

int signal_wake_fd() { return g_wake[0]; }

void drain_signal_wake_fd() {
  char buf[64];
  if (g_wake[0] < 0) return;
  while (::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

void handle_pending_signals() {
  const int sig = g_pending_signal;
  if (sig == 0 || g_handling) return;
  g_handling = 1;
  die_by_signal(sig);
}

void end_by_signal(int sig) {
  if (g_handling || sys().chain_depth > 0) return;
  g_handling = 1;
  die_by_signal(sig);
}

bool exit_chain_running() { return g_handling || sys().chain_depth > 0; }

bool take_resize_signal() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

void set_emergency_restore(void (*restore)()) { g_emergency_restore = restore; }

void install_crash_handlers() {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    set_handler(sig, on_crash_signal, SA_RESETHAND | SA_NODEFER);
}

}  // namespace platform
