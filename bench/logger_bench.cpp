// The logger's own memory over many lookups: the real tarvin on a pseudo-terminal of 80 x 25 in a
// station directory with a big log, driven as an operator drives it. Each lookup types a call
// into the entry form and Enter through the call, band and mode fields (the prefix, country,
// bearing, sun times, confirmed bands, need status and worked-before probe are resolved on the
// way), then Esc leaves the form and Enter opens Add again with an empty form. Every 10,000th
// lookup stores its QSO with F2 instead, so that the log shows afterwards that every key was
// taken as meant. Resident memory (VmRSS) and its peak (VmHWM) come from /proc/PID/status when
// the form first waits for a call and when the last lookup is done.
//
// usage: logger_bench [QSOS] [LOOKUPS]     (default 1000000 100000)
// tarvin and tarvin-db are run from beside this program; the log passes tarvin-db check at the
// end or the benchmark fails.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/station_log.h"

namespace {

using bench::Clock;
using bench::seconds_since;

constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEscEnter = "\x1b\r";  // Esc at once followed by Enter: both keys, no wait
constexpr std::string_view kF2 = "\x1bOQ";
constexpr long kStoreEvery = 10000;
constexpr const char* kStoredCall = "K0BNCH";

// The logger on the slave side of a pseudo-terminal. The master side types and reads; what the
// logger draws is kept as a tail for the waits on a text.
class Logger {
 public:
  bool start(const std::string& tarvin) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("TARVIN_RIG");
      ::execl(tarvin.c_str(), tarvin.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return pid_ > 0;
  }

  // Types `keys`, reading what the logger draws meanwhile so that it never waits on a full line.
  bool type(std::string_view keys) {
    const auto t0 = Clock::now();
    while (!keys.empty()) {
      const ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n > 0) {
        keys.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (seconds_since(t0) > 60) return false;
      pump(POLLOUT, 50);
    }
    return true;
  }

  // Reads until `text` has been drawn (true) or `seconds` have passed.
  bool wait_for(std::string_view text, double seconds) {
    const auto t0 = Clock::now();
    while (tail_.find(text) == std::string::npos) {
      if (seconds_since(t0) > seconds || !alive()) return false;
      pump(0, 50);
    }
    tail_.clear();
    return true;
  }

  // Reads until every key typed has been taken and the logger has drawn nothing for `quiet`
  // seconds: it then waits for the next key. False after `seconds`.
  bool wait_idle(double quiet, double seconds) {
    const auto t0 = Clock::now();
    auto last_output = Clock::now();
    for (;;) {
      if (pump(0, 20)) last_output = Clock::now();
      int queued = 0;
      ::ioctl(slave_, FIONREAD, &queued);
      if (queued == 0 && seconds_since(last_output) >= quiet) return true;
      if (seconds_since(t0) > seconds || !alive()) return false;
    }
  }

  // VmRSS and VmHWM of the logger, in KiB.
  void memory(long& rss, long& hwm) const {
    rss = hwm = 0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
      if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
  }

  bool alive() {
    if (pid_ <= 0) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      pid_ = 0;
      return false;
    }
    return true;
  }

  // Waits for the logger to end; a logger still running after `seconds` is killed. Its exit
  // status, -1 when it did not exit by itself.
  int finish(double seconds) {
    const auto t0 = Clock::now();
    while (alive() && seconds_since(t0) < seconds) pump(0, 50);
    if (alive()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
      status_ = -1;
    }
    ::close(master_);
    ::close(slave_);
    return status_;
  }

 private:
  // One wait for output (and for room to type when `events` asks for it); true when output came.
  bool pump(short events, int timeout_ms) {
    pollfd p{master_, static_cast<short>(POLLIN | events), 0};
    if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[65536];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    tail_.append(buf, static_cast<std::size_t>(n));
    if (tail_.size() > 1 << 16) tail_.erase(0, tail_.size() - (1 << 15));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string tail_;
};

double mib(long kib) { return static_cast<double>(kib) / 1024; }

}  // namespace

int main(int argc, char** argv) {
  const long qsos = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long lookups = argc > 2 ? std::atol(argv[2]) : 100000;
  const std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
  const std::string tarvin = (bin / "tarvin").string(), tarvin_db = (bin / "tarvin-db").string();
  if (!std::filesystem::exists(tarvin) || !std::filesystem::exists(tarvin_db)) {
    std::fprintf(stderr, "logger_bench: tarvin and tarvin-db must be built beside it\n");
    return 1;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "logger-bench-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  std::filesystem::current_path(dir);

  // The station: its record, the prefix database, the log and the configuration naming it.
  lookup::CtyImportOptions user;
  user.call = "N0CALL";
  user.latitude = "39.05";
  user.longitude = "95.68";
  const bool countries = bench::import_countries(user);
  const auto t0 = Clock::now();
  std::vector<std::string> calls = bench::build_station_log("BENCH", qsos);
  std::printf("station: %ld QSOs built in %.1f s; prefix database %s\n", qsos, seconds_since(t0),
              countries ? "from the country file" : "missing: every prefix unknown");
  // One call in five is not in the log: the worked-before probe misses.
  for (std::size_t i = 4; i < calls.size(); i += 5) {
    calls[i].insert(calls[i].begin(), 'Q');
    if (calls[i].size() > 12) calls[i].resize(12);
  }
  std::ofstream(dir / "Tarvin.Cfg") << "BENCH," << dir.string() << "/,1,1200,8,1,N,N,+00:00\r\n";

  Logger logger;
  bool ok = logger.start(tarvin) && logger.wait_for("Welcome to the Tarvin", 30) && logger.type("n") &&
            logger.wait_for("QSO Record", 30) && logger.type("A") && logger.wait_idle(0.5, 30);
  if (!ok) {
    std::printf("the logger did not come to its entry form\n");
    logger.finish(5);
    return 1;
  }
  long rss_start = 0, hwm_start = 0;
  logger.memory(rss_start, hwm_start);

  const auto t1 = Clock::now();
  long stored = 0;
  for (long i = 1; i <= lookups && ok; ++i) {
    const bool store = i % kStoreEvery == 0;
    std::string keys = store ? kStoredCall : calls[static_cast<std::size_t>(i) % calls.size()];
    keys += kEnter;  // the call: prefix, country, bearing, sun times, confirmed bands
    keys += kEnter;  // the band proposed
    keys += kEnter;  // the mode proposed: need status, worked before
    keys += store ? kF2 : kEscEnter;
    stored += store;
    ok = logger.type(keys);
  }
  ok = ok && logger.wait_idle(1.0, 600);
  const double seconds = seconds_since(t1);
  long rss_end = 0, hwm_end = 0;
  logger.memory(rss_end, hwm_end);

  // Esc to the menu, then (after the wait that tells a lone Esc from a sequence) Quit.
  ok = ok && logger.type("\x1b") && logger.wait_idle(0.3, 30) && logger.type("q");
  const int status = logger.finish(60);
  ok = ok && status == 0;

  // The QSOs the log holds now beyond those built: every one is a stored lookup's.
  const bool checked = bench::run_tool(tarvin_db, {"check", "BENCH"}).status == 0;
  bench::run_tool(tarvin_db, {"dump", "BENCH", "--order", "record"}, "dump.csv");
  long lines = 0, added = 0;
  std::ifstream dump("dump.csv");
  for (std::string line; std::getline(dump, line);) {
    ++lines;
    added += line.find(kStoredCall) != std::string::npos;
  }
  if (lines < qsos + added || lines > qsos + added + 1)  // a heading line or none
    std::printf("  the log holds %ld lines of QSOs, not %ld built and %ld stored\n", lines, qsos, added);
  ok = ok && lines >= qsos + added && lines <= qsos + added + 1;

  std::printf("tarvin on a pseudo-terminal, %ld lookups in %.1f s (%.0f us each, the screen drawn as well)\n",
              lookups, seconds, 1e6 * seconds / static_cast<double>(lookups));
  std::printf("  resident at the start %.1f MiB, at the end %.1f MiB, growth %.1f MiB, peak %.1f MiB\n",
              mib(rss_start), mib(rss_end), mib(rss_end - rss_start), mib(hwm_end));
  std::printf("  QSOs stored on the way: %ld of %ld; logger ended with status %d; tarvin-db check %s\n", added,
              stored, status, checked ? "passed" : "FAILED");
  const bool sound = ok && added == stored && checked;
  if (!sound) std::printf("  the run did not go as typed: its figures are not of %ld lookups\n", lookups);
  bench::figure("logger_rss_start_kib", static_cast<double>(rss_start));
  bench::figure("logger_rss_end_kib", static_cast<double>(rss_end));
  bench::figure("logger_growth_kib", static_cast<double>(rss_end - rss_start));
  bench::figure("logger_peak_kib", static_cast<double>(hwm_end));
  bench::figure("logger_lookup_us", 1e6 * seconds / static_cast<double>(lookups));
  bench::figure("logger_log_check_failed", sound ? 0 : 1);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return sound ? 0 : 1;
}
