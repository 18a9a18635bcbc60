#pragma once
// What the benchmarks share: the clock, the call signs they log, and SQLite's side of the QSO
// table with the four indexes of a log.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/globvar.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// One figure for bench/run.sh, which gathers the lines starting "@ " of every run into its table.
inline void figure(std::string_view name, double value) {
  std::printf("@ %.*s %.9g\n", static_cast<int>(name.size()), name.data(), value);
  std::fflush(stdout);
}

// Median, 90th and 99th percentile and worst of a set of times.
struct Spread {
  double median = 0, p90 = 0, p99 = 0, worst = 0;
};
inline Spread spread(std::vector<double> t) {
  if (t.empty()) return {};
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t[t.size() * 90 / 100], t[t.size() * 99 / 100], t.back()};
}

// One run of a program to its end in its own process: wall time, peak resident memory and
// exit status (-1 when it did not exit). The peak comes from /usr/bin/time, which starts the
// program from its own small process: a child forked from the benchmark itself would count the
// benchmark's memory as its own (Linux keeps the high-water mark across exec). Without
// /usr/bin/time it is the child's, an upper bound.
inline constexpr const char* kTimeProgram = "/usr/bin/time";
struct ToolRun {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};
inline ToolRun run_tool(const std::string& bin, const std::vector<std::string>& args, const char* out = "/dev/null") {
  ToolRun m;
  std::fflush(stdout);
  const bool timed = ::access(kTimeProgram, X_OK) == 0;
  char peak_file[] = "/tmp/tarvin-bench-peak-XXXXXX";
  const int peak_fd = timed ? ::mkstemp(peak_file) : -1;
  std::vector<std::string> command;
  if (peak_fd >= 0) command = {kTimeProgram, "-f", "%M", "-o", peak_file};
  command.push_back(bin);
  command.insert(command.end(), args.begin(), args.end());
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out, "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int st = 0;
  rusage usage{};
  ::wait4(pid, &st, 0, &usage);
  m.seconds = seconds_since(t0);
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (peak_fd >= 0) {
    std::ifstream in(peak_file);
    long kib = 0;
    // A program that failed leaves a "Command exited with non-zero status" line first.
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) kib = std::atol(line.c_str());
    if (kib > 0) m.peak_kib = kib;
    ::close(peak_fd);
    ::unlink(peak_file);
  }
  return m;
}

// The resident memory of this process now, in KiB (from /proc/self/statm).
inline long resident_kib() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

inline constexpr const char* kMasterScp = "/usr/share/hamradio-files/MASTER.SCP";

// The calls of MASTER.SCP when it is there (`real` true), otherwise 50 000 plausible ones.
inline std::vector<std::string> load_calls(bool& real) {
  std::vector<std::string> calls;
  std::ifstream in(kMasterScp);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.size() <= 12) calls.push_back(line);
  }
  real = !calls.empty();
  if (real) return calls;
  std::mt19937 rng(7);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 50000; ++i) {
    std::string c;
    c += letters[rng() % 26];
    if (rng() % 2) c += letters[rng() % 26];
    c += static_cast<char>('0' + rng() % 10);
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) c += letters[rng() % 26];
    calls.push_back(c);
  }
  return calls;
}

inline void check_sql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Binds the 14 values of the QSO table's INSERT (below) for `q`: its fields and its four keys.
inline void bind_qso(sqlite3_stmt* ins, const logdb::QSOREC& q) {
  auto bind = [&](int i, std::string_view s) {
    sqlite3_bind_text(ins, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  };
  auto bind_key = [&](int i, std::string_view s) {
    sqlite3_bind_blob(ins, i, s.data(), static_cast<int>(std::min<std::size_t>(s.size(), 19)), SQLITE_TRANSIENT);
  };
  bind(1, q.CALL); bind(2, q.PREFIX); bind(3, q.QSODATE); bind(4, q.QSOTIME); bind(5, q.BAND); bind(6, q.MODE);
  bind(7, q.RSTSENT); bind(8, q.RSTRCVD); bind(9, q.QSLSENT); bind(10, q.QSLRCVD);
  bind_key(11, logdb::call_sign_key(q).view());
  bind_key(12, logdb::date_time_key(q).view());
  bind_key(13, logdb::worked_prefix_key(q).view());
  if (q.QSLSENT == "Y") bind_key(14, logdb::card_to_print_key(q).view()); else sqlite3_bind_null(ins, 14);
}

// The QSO table with the log's four indexes (the QSL index holds only the cards to print, as
// ours does: a partial index), filled with `qsos` in one transaction.
inline void insert_qsos(sqlite3* db, const std::vector<logdb::QSOREC>& qsos) {
  check_sql(sqlite3_exec(db,
                         "CREATE TABLE qso(rec INTEGER PRIMARY KEY, call TEXT, prefix TEXT, date TEXT, time TEXT,"
                         " band TEXT, mode TEXT, rstsent TEXT, rstrcvd TEXT, qslsent TEXT, qslrcvd TEXT,"
                         " callkey BLOB, dtkey BLOB, wpkey BLOB, qslkey BLOB);"
                         "CREATE INDEX ixc ON qso(callkey, rec); CREATE INDEX ixt ON qso(dtkey, rec);"
                         "CREATE INDEX ixw ON qso(wpkey, rec);"
                         " CREATE INDEX ixq ON qso(qslkey, rec) WHERE qslkey IS NOT NULL;",
                         nullptr, nullptr, nullptr),
            db, "schema");
  check_sql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check_sql(sqlite3_prepare_v2(db, "INSERT INTO qso VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db,
            "prepare insert");
  for (const auto& q : qsos) {
    bind_qso(ins, q);
    check_sql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

}  // namespace bench
