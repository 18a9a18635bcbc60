#pragma once
// What the benchmarks share: the clock, the call signs they log, and SQLite's side of the QSO
// table with the four indexes of a log.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/bulkbuild.h"
#include "logdb/bulkload.h"
#include "logdb/cachebytes.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"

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

// Like for like, SQLite's cache holds as many bytes as ours: the page cache (`pages` index
// pages) plus every buffer of file contents the record-file layer keeps beside it, rounded up
// to SQLite's whole 4096-byte pages.
inline constexpr int kSqlitePageBytes = 4096;
inline std::size_t page_cache_bytes(int pages) {
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(logdb::index_record_length(logdb::kLogKeyLength));
}
inline std::size_t our_cache_bytes(int pages) { return page_cache_bytes(pages) + logdb::cache_bytes_beside_pages(); }
inline int like_sqlite_pages(int pages) {
  return static_cast<int>((our_cache_bytes(pages) + kSqlitePageBytes - 1) / kSqlitePageBytes);
}
// Says what each side holds, and gives run.sh the bytes (`who`_cache_ours_bytes, _like_bytes).
inline void print_cache(std::string_view who, int pages) {
  std::printf("cache: ours %d pages x %d = %zu bytes + %zu kept upper index pages + %zu x %zu read-ahead + %zu x %zu"
              " append buffer = %zu bytes; SQLite like for like %d pages x %d = %zu bytes\n",
              pages, logdb::index_record_length(logdb::kLogKeyLength), page_cache_bytes(pages), logdb::kKeptPageBytes,
              logdb::kReadAheadWindows, logdb::kReadAheadWindowBytes, logdb::kAppendBuffers, logdb::kAppendBufferBytes,
              our_cache_bytes(pages), like_sqlite_pages(pages), kSqlitePageBytes,
              static_cast<std::size_t>(like_sqlite_pages(pages)) * kSqlitePageBytes);
  figure(std::string(who) + "_cache_pages_bytes", static_cast<double>(page_cache_bytes(pages)));
  figure(std::string(who) + "_cache_ours_bytes", static_cast<double>(our_cache_bytes(pages)));
  figure(std::string(who) + "_cache_like_bytes",
         static_cast<double>(static_cast<std::size_t>(like_sqlite_pages(pages)) * kSqlitePageBytes));
}

// An import into an empty log builds its indexes at the end in sort buffers of
// logdb::kBuildSortMemory beside its cache. SQLite given the same total memory gets the cache's
// bytes and those of the sort buffers as cache pages.
inline std::size_t our_total_bytes(int pages) { return our_cache_bytes(pages) + logdb::kBuildSortMemory; }
inline int total_sqlite_pages(int pages) {
  return static_cast<int>((our_total_bytes(pages) + kSqlitePageBytes - 1) / kSqlitePageBytes);
}
// Says what each side holds during a bulk import and gives run.sh the bytes (`who`_total_ours_bytes,
// _total_cache_bytes, _sort_bytes, _total_like_bytes).
inline void print_total(std::string_view who, int pages) {
  const std::size_t like = static_cast<std::size_t>(total_sqlite_pages(pages)) * kSqlitePageBytes;
  std::printf("total memory of a bulk import: ours %d pages x %d + %zu beside them = %zu bytes of cache + %zu of sort"
              " buffers = %zu bytes; SQLite the same total as %d pages x %d = %zu bytes of cache (its sorter may use"
              " as many bytes again for CREATE INDEX)\n",
              pages, logdb::index_record_length(logdb::kLogKeyLength), logdb::cache_bytes_beside_pages(),
              our_cache_bytes(pages), logdb::kBuildSortMemory, our_total_bytes(pages), total_sqlite_pages(pages),
              kSqlitePageBytes, like);
  figure(std::string(who) + "_total_cache_bytes", static_cast<double>(our_cache_bytes(pages)));
  figure(std::string(who) + "_sort_bytes", static_cast<double>(logdb::kBuildSortMemory));
  figure(std::string(who) + "_total_ours_bytes", static_cast<double>(our_total_bytes(pages)));
  figure(std::string(who) + "_total_like_bytes", static_cast<double>(like));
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

// The median of a set of values (0 when empty).
inline double median(std::vector<double> t) { return spread(std::move(t)).median; }

// Sides compared on the same work are timed in the same rounds, not one after the other: the
// machine's speed for this kind of work moves by up to a factor two from second to second
// (caches and memory shared with other work on the host), and a side timed alone for a fraction
// of a second catches whatever the machine did then. `run(side, round, first, last)` does items
// [first, last) for one side. One untimed round (round -1) warms every side the same way; then
// `rounds` rounds go through the items in blocks of `block`, every block done by each side in
// turn, the side that starts rotating from block to block and round to round. A block is long
// enough for a side to work from its own caches and short against the machine's swings.
//
// Returns, for each timed round, the median time of core_probe_us() taken before every block:
// what state the machine's core was in while the round ran.
inline double core_probe_us();
inline std::vector<double> interleaved_rounds(int sides, std::size_t items, std::size_t block, int rounds,
                               const std::function<void(int side, int round, std::size_t first, std::size_t last)>& run) {
  std::vector<double> core;
  for (int round = -1; round < rounds; ++round) {
    std::size_t b = 0;
    std::vector<double> probes;
    for (std::size_t first = 0; first < items; first += block, ++b) {
      const std::size_t last = std::min(items, first + block);
      if (round >= 0) probes.push_back(core_probe_us());
      for (int k = 0; k < sides; ++k)
        run(static_cast<int>((b + static_cast<std::size_t>(round + 1) + static_cast<std::size_t>(k)) %
                             static_cast<std::size_t>(sides)),
            round, first, last);
    }
    if (round >= 0) core.push_back(median(probes));
  }
  return core;
}

// A fixed piece of integer work of many independent steps, timed in microseconds. On a virtual
// machine whose host runs other work on the physical core under one of its processors, work like
// this, which needs the core's full width, takes about twice as long while the core is shared,
// and so does every instruction-bound part of a benchmark, while work that waits on memory or
// the kernel slows much less: the figure tells in which state a round ran, beside the other
// rounds of the run.
inline double core_probe_us() {
  const auto t = Clock::now();
  unsigned long a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
  for (unsigned long i = 0; i < 20000; ++i) {
    a += i; b ^= a; c += b >> 3; d ^= c; e += d << 1; f ^= e;
    asm volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f));
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// The figure of a run for two sides timed in the same rounds: the median of the ratios of the
// rounds, each round's ratio being of two times taken under the same conditions.
inline double paired_ratio(const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> r;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
    if (theirs[i] > 0) r.push_back(ours[i] / theirs[i]);
  return median(r);
}

// How a program or a piece of work run in a process of its own ended: wall time, peak resident
// memory and exit status (-1 when it did not exit).
struct ToolRun {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Waits for child `pid`, started at t0. The peak is the child's high-water mark as the kernel
// keeps it: a child forked from the benchmark starts from the benchmark's own resident pages, so
// it is an upper bound unless the child is a small program of its own (run_tool below).
inline ToolRun wait_child(pid_t pid, Clock::time_point t0) {
  ToolRun m;
  int st = 0;
  rusage usage{};
  ::wait4(pid, &st, 0, &usage);
  m.seconds = seconds_since(t0);
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return m;
}

// Runs `work` in a forked copy of this process and measures it; the copy exits 0 when the work
// returns.
inline ToolRun run_in_child(const std::function<void()>& work) {
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    std::fflush(stdout);
    ::_exit(0);
  }
  return wait_child(pid, t0);
}

// One run of a program to its end in its own process. The peak comes from /usr/bin/time, which
// starts the program from its own small process: a child forked from the benchmark itself would
// count the benchmark's memory as its own (Linux keeps the high-water mark across exec). Without
// /usr/bin/time it is the child's, an upper bound.
inline constexpr const char* kTimeProgram = "/usr/bin/time";
inline ToolRun run_tool(const std::string& bin, const std::vector<std::string>& args, const char* out = "/dev/null") {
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
  ToolRun m = wait_child(pid, t0);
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

// One line for a measured run: time, QSOs a second, peak memory and a failed exit.
inline void print_run(const char* what, const ToolRun& m, long qsos) {
  std::printf("%-48s %8.2f s %10.0f QSOs/s  peak %7.1f MiB%s\n", what, m.seconds,
              static_cast<double>(qsos) / m.seconds, static_cast<double>(m.peak_kib) / 1024.0,
              m.status == 0 ? "" : "  (exit status not 0)");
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

// Which QSOs have an entry in the QSL index: the cards to print only, as add_qso gives a QSO
// stored alone, or the entry the record itself calls for (logdb::derived_qsl_entry: a card to
// print, or a card sent and not received), as a bulk load into an empty log, import-adif and a
// rebuild store them. SQLite's side follows ours, so that both hold the same keys.
enum class QslEntries { kCardsToPrint, kDerived };

// Binds the 14 values of the QSO table's INSERT (below) for `q`: its fields and its four keys.
inline void bind_qso(sqlite3_stmt* ins, const logdb::QSOREC& q, QslEntries qsl = QslEntries::kCardsToPrint) {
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
  const logdb::QslEntry entry = qsl == QslEntries::kDerived ? logdb::derived_qsl_entry(q)
                                : q.QSLSENT == "Y"             ? logdb::QslEntry::kCardToPrint
                                                               : logdb::QslEntry::kNone;
  switch (entry) {
    case logdb::QslEntry::kCardToPrint: bind_key(14, logdb::card_to_print_key(q).view()); break;
    case logdb::QslEntry::kCardOutstanding: bind_key(14, logdb::card_outstanding_key(q).view()); break;
    case logdb::QslEntry::kNone: sqlite3_bind_null(ins, 14); break;
  }
}

// The files of a log set, and their removal.
inline constexpr const char* kLogExtensions[] = {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"};
inline void remove_log(const std::string& name) {
  for (const char* ext : kLogExtensions) std::filesystem::remove(name + ext);
}

// The note of the i-th QSO of a generated log: one QSO in ten has one, as a DX log holds a QSL
// manager, a name or a remark for some of its QSOs.
inline std::string note_text(std::size_t i) {
  if (i % 10 != 0) return {};
  static const char* const kNotes[] = {"QSL VIA BURO", "QSL VIA ", "TNX FB QSO", "OP ", "LOTW ONLY", "QRZ.COM "};
  std::string text = kNotes[i / 10 % std::size(kNotes)];
  if (text.back() == ' ') text += std::to_string(i % 100000);
  return text;
}

// The QSO i of a generated log stored with all its keys, and its note when note_text gives one;
// in a bulk load (logdb/bulkload.h, as the importers store into an empty log) the record alone,
// its keys built at the end.
inline void add_with_note(const logdb::QSOREC& q, std::size_t i, bool bulk = false) {
  const int32_t r = bulk ? logdb::bulk_add_qso(q) : logdb::add_qso(q).record;
  const std::string text = note_text(i);
  if (text.empty()) return;
  logdb::NOTESREC note;
  note.NOTES = text;
  if (bulk) {
    logdb::bulk_add_note(note, q, r);
  } else {
    logdb::store_note(note, q);
  }
}

// The next QSO of a generated station's log: a call of `prefix`, `minute` moved on by 1 to 19
// minutes from the first of January 1988 (across the century, as the window reads it), any
// band and mode with the reports for the mode. PREFIX and the QSL fields are the caller's.
inline logdb::QSOREC generated_qso(std::mt19937& rng, const char* prefix, long& minute) {
  static const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
  static const char* const kModes[] = {"CW", "SSB", "ASK"};
  logdb::QSOREC q;
  char call[16], date[8], time[8];
  std::snprintf(call, sizeof call, "%s%u%c%c%c", prefix, static_cast<unsigned>(rng() % 10),
                'A' + static_cast<char>(rng() % 26), 'A' + static_cast<char>(rng() % 26),
                'A' + static_cast<char>(rng() % 26));
  q.CALL = call;
  minute += 1 + static_cast<long>(rng() % 19);
  const long day = minute / 1440, in_day = minute % 1440;
  std::snprintf(date, sizeof date, "%02ld%02ld%02ld", (88 + day / 336) % 100, 1 + day / 28 % 12, 1 + day % 28);
  std::snprintf(time, sizeof time, "%02ld%02ld", in_day / 60, in_day % 60);
  q.QSODATE = date;
  q.QSOTIME = time;
  q.BAND = kBands[rng() % 9];
  q.MODE = kModes[rng() % 3];
  q.RSTSENT = q.MODE == "SSB" ? " 59" : "599";
  q.RSTRCVD = q.RSTSENT;
  return q;
}

// The QSO table and the notes table, and the log's four indexes on the one and the notes index
// on the other (the QSL index holds only the QSOs that have a QSL entry, as ours does: a partial
// index; the notes key is call + time, as ours).
inline constexpr const char* kSqliteTables =
    "CREATE TABLE qso(rec INTEGER PRIMARY KEY, call TEXT, prefix TEXT, date TEXT, time TEXT,"
    " band TEXT, mode TEXT, rstsent TEXT, rstrcvd TEXT, qslsent TEXT, qslrcvd TEXT,"
    " callkey BLOB, dtkey BLOB, wpkey BLOB, qslkey BLOB);"
    "CREATE TABLE note(rec INTEGER PRIMARY KEY, notes TEXT, manager TEXT, notekey BLOB);";
inline constexpr const char* kSqliteIndexes =
    "CREATE INDEX ixc ON qso(callkey, rec); CREATE INDEX ixt ON qso(dtkey, rec);"
    "CREATE INDEX ixw ON qso(wpkey, rec); CREATE INDEX ixq ON qso(qslkey, rec) WHERE qslkey IS NOT NULL;"
    "CREATE INDEX ixn ON note(notekey, rec);";

// When SQLite makes its indexes: kept up by every insert, or made by CREATE INDEX after all the
// rows are in (its own bulk path: each index sorted once by its sorter), in the same transaction.
enum class SqliteIndexes { kWithRows, kAfterRows };

// The tables filled in one transaction: `qsos`, and note_text(i) for each QSO that has one when
// `notes`; committed once at the end, the indexes whole then in either case.
inline void insert_qsos(sqlite3* db, const std::vector<logdb::QSOREC>& qsos, bool notes = false,
                        SqliteIndexes indexes = SqliteIndexes::kWithRows,
                        QslEntries qsl = QslEntries::kCardsToPrint) {
  check_sql(sqlite3_exec(db, kSqliteTables, nullptr, nullptr, nullptr), db, "tables");
  if (indexes == SqliteIndexes::kWithRows)
    check_sql(sqlite3_exec(db, kSqliteIndexes, nullptr, nullptr, nullptr), db, "indexes");
  check_sql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* note = nullptr;
  check_sql(sqlite3_prepare_v2(db, "INSERT INTO qso VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db,
            "prepare insert");
  check_sql(sqlite3_prepare_v2(db, "INSERT INTO note VALUES(NULL,?,'',?)", -1, &note, nullptr), db, "prepare note");
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    bind_qso(ins, qsos[i], qsl);
    check_sql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
    const std::string text = notes ? note_text(i) : std::string();
    if (text.empty()) continue;
    const logdb::CODESTR key = logdb::notes_key(qsos[i]);
    sqlite3_bind_text(note, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(note, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    check_sql(sqlite3_step(note), db, "insert note");
    sqlite3_reset(note);
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(note);
  if (indexes == SqliteIndexes::kAfterRows)
    check_sql(sqlite3_exec(db, kSqliteIndexes, nullptr, nullptr, nullptr), db, "create indexes");
  check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// SQLite's own count of the bytes it held at most (its page cache, its sorter's buffers and the
// rest of its heap) since the last call: what a run given some memory actually took.
inline double sqlite_heap_peak_kib() { return static_cast<double>(sqlite3_memory_highwater(1)) / 1024; }

// How SQLite stores a set of QSOs in a new database: its cache (0: its default of 2000 pages of
// 4096 bytes), the notes (note_text) or none, when it makes its indexes, which QSOs get a QSL
// entry, and `durable`: as SQLite comes (rollback journal, synchronous=FULL), otherwise
// journal_mode=OFF and synchronous=OFF, no sync at all.
struct SqliteStore {
  int cache_pages = 0;
  bool notes = false;
  SqliteIndexes indexes = SqliteIndexes::kWithRows;
  QslEntries qsl = QslEntries::kDerived;
  bool durable = true;
};
struct SqliteLoad {
  double seconds = 0;
  double heap_kib = 0;  // SQLite's heap at its peak
};
// `qsos` stored by insert_qsos into the new SQLite database `file`, held alone
// (locking_mode=EXCLUSIVE), then closed.
inline SqliteLoad load_sqlite(const std::string& file, const std::vector<logdb::QSOREC>& qsos, const SqliteStore& how) {
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  sqlite_heap_peak_kib();
  const auto t = Clock::now();
  check_sql(sqlite3_open(file.c_str(), &db), db, "open");
  std::string pragmas = "PRAGMA locking_mode=EXCLUSIVE;";
  if (how.cache_pages != 0) pragmas += " PRAGMA cache_size=" + std::to_string(how.cache_pages) + ";";
  if (!how.durable) pragmas += " PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;";
  check_sql(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db, "pragmas");
  insert_qsos(db, qsos, how.notes, how.indexes, how.qsl);
  sqlite3_close(db);
  SqliteLoad load;
  load.seconds = seconds_since(t);
  load.heap_kib = sqlite_heap_peak_kib();
  return load;
}

// The floor of a bulk write: the bytes log set `name` ends with (its data, notes and index
// files, read beforehand) written afresh into new files in 1 MiB writes, each file made durable
// by one fdatasync and closed, as the bulk load syncs each file once at the end. No index work
// and no record-by-record writing: what no writer of the same files can go below.
struct Floor {
  double seconds = 0;
  std::uintmax_t bytes = 0;
};
inline Floor write_floor(const std::string& name) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* ext : kLogExtensions) {
    std::ifstream in(name + ext, std::ios::binary);
    if (!in) continue;
    files.emplace_back("Floor" + std::string(ext), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  Floor f;
  const auto t0 = Clock::now();
  for (const auto& [file, bytes] : files) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(file.c_str());
      std::exit(1);
    }
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, bytes.size() - at);
      if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
        std::perror(file.c_str());
        std::exit(1);
      }
    }
    ::fdatasync(fd);
    ::close(fd);
    f.bytes += bytes.size();
  }
  f.seconds = seconds_since(t0);
  remove_log("Floor");
  return f;
}

}  // namespace bench
