// Figures for the record-file layer against SQLite with equivalent indexes, in one run:
//   bulk insert of N QSOs with all four keys and a note on one QSO in ten (SQLite: a notes table
//   with the notes index), beside its floor (the same bytes written and synced without any index
//   work), 100 000 call-sign probes of which one in five is
//   a call not in the log (FINDKEY, then SEARCHKEY + NEXTKEY; the records found are compared
//   with SQLite's), a full walk in date-time order reading every record, `tarvin-db check`,
//   `rebuild` and `dump` of the log against SQLite's integrity check and REINDEX (time and peak
//   memory), the interactive durable add into a log of 100 000 QSOs against SQLite in WAL and
//   DELETE journal mode, and the tallest tree the position path allows.
//
// usage: logdb_bench [N...] [--pages P] [--no-tall] [--no-dumps] [--like-only] [--adds A]
//        (--like-only: SQLite with our cache's bytes only, not with its default cache nor with
//        the bulk import's total memory as well)
//        (default N = 100000 1000000, P = 34, A = 200)
// Call signs come from /usr/share/hamradio-files/MASTER.SCP when it is there (with repeats as
// real logs have them); otherwise plausible calls are generated. tarvin-db is run from beside
// this program when it is there.
//
// Cache: ours holds P pages of 1853 bytes and what the record-file layer keeps beside them. SQLite
// runs twice, with its default cache (2000 pages of 4096 bytes) and with the same bytes as ours
// (bench::like_sqlite_pages); the bulk load, probes, walk and the WAL add are given for both.
// SQLite's QSL index (a partial index) holds the entry each record calls for, as a bulk load into
// an empty log stores them (bench::QslEntries::kDerived); the number of entries is compared with
// ours. The durable add's log holds the cards to print only, as add_qso stores them.
// The bulk load into the empty log builds our indexes at the end in sort buffers of
// logdb::kBuildSortMemory beside the cache, so SQLite loads twice more with that total as its
// cache (bench::total_sqlite_pages): its indexes kept up by the inserts, and made by CREATE INDEX
// after the rows, in the same transaction, where its sorter may use as many bytes again beside
// its cache. The probes and walk run on each of SQLite's databases, their answers compared.
// The probes and walk of ours against SQLite with the same cache bytes (judged) and with its
// default cache are timed in the same rounds, alternating (paired_rounds), each side warmed by an
// untimed pass first; the rows with the bulk import's total memory run their probes alone, after
// an untimed pass as well.
//
// Our bulk load is the importers' into an empty log (logdb/bulkload.h): the records and notes
// first (the notes' index entries sorted aside, their pairing with the QSOs journalled), then
// the notes index built from those entries and the four derivable indexes from the records.
//
// Durability: our bulk load commits once at the end (each built index fdatasynced before it is
// renamed into place, every other file at the close);
// SQLite's commits its one transaction with synchronous=FULL and its rollback journal. The
// interactive add: ours FLUSHLOG after each QSO, which fdatasyncs the data file and, when the QSO
// changed it, the QSL index (the other indexes are rebuilt from the records by the repair at the
// next open, so they are not synced); SQLite commits each INSERT with synchronous=FULL (WAL: the
// WAL file synced; DELETE: journal and database synced). Both sides hold the log alone
// (SQLite locking_mode=EXCLUSIVE, ours the writer's lock) wherever they answer probes or add.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/readpair.h"
#include "platform/system.h"

namespace {

using bench::Clock;
using bench::check_sql;
using bench::load_calls;
using bench::seconds_since;

const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
const char* const kModes[] = {"CW", "SSB", "ASK"};

// N QSOs in time order; a fifth of the calls get four fifths of the QSOs.
std::vector<logdb::QSOREC> make_qsos(const std::vector<std::string>& calls, std::size_t n) {
  std::mt19937 rng(42);
  std::vector<logdb::QSOREC> out;
  out.reserve(n);
  const std::size_t popular = std::max<std::size_t>(1, calls.size() / 5);
  int minute = 0;
  for (std::size_t i = 0; i < n; ++i) {
    logdb::QSOREC q;
    const std::size_t pick = rng() % 5 ? rng() % popular : rng() % calls.size();
    q.CALL = calls[pick];
    q.PREFIX = q.CALL.view().substr(0, 2);
    minute += 1 + static_cast<int>(rng() % 3);
    const int day = minute / 1440, in_day = minute % 1440;
    char date[8], time[8];
    std::snprintf(date, sizeof date, "%02d%02d%02d", 80 + (day / 336) % 20, 1 + (day / 28) % 12, 1 + day % 28);
    std::snprintf(time, sizeof time, "%02d%02d", in_day / 60, in_day % 60);
    q.QSODATE = date;
    q.QSOTIME = time;
    q.BAND = kBands[rng() % 9];
    q.MODE = kModes[rng() % 3];
    q.RSTSENT = "599";
    q.RSTRCVD = "599";
    const unsigned s = rng() % 10;
    q.QSLSENT = s < 3 ? "Y" : (s < 6 ? "P" : "N");
    q.QSLRCVD = rng() % 3 ? "N" : "Y";
    out.push_back(q);
  }
  return out;
}

struct Figures {
  double bulk = 0, probes = 0, walk = 0;
  double heap_kib = 0;  // SQLite's heap at its peak during the bulk load
  int64_t qsl_entries = 0;  // entries of the QSL index, counted after the timed work
};

// The entries of index `idx`, walked in key order.
int64_t count_entries(logdb::INDEXFILE& idx) {
  int64_t count = 0;
  int32_t r = 0;
  logdb::TAKEYSTR key;
  logdb::CLEARKEY(idx);
  for (logdb::NEXTKEY(idx, r, key); logdb::OK; logdb::NEXTKEY(idx, r, key)) ++count;
  return count;
}

using bench::like_sqlite_pages;

// SQLite's cache: `pages` pages, or 0 for its default (2000 pages of 4096 bytes).
void set_cache(sqlite3* db, int pages) {
  if (pages == 0) return;
  const std::string pragma = "PRAGMA cache_size=" + std::to_string(pages);
  check_sql(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), db, "cache size");
}

// What one probe found: the record of the exact key (0: none), then the records of the first
// two keys at or after the bare call (0: the index ended).
struct Found {
  int32_t exact = 0, first = 0, second = 0;
  bool operator==(const Found&) const = default;
};

// One probe of ours: FINDKEY of the call's key, then SEARCHKEY of the bare call and NEXTKEY.
// The two leaves they part for come in with one read where they lie side by side, as in the
// logger's look-up (lookup::find_worked_before).
Found probe_ours(const logdb::QSOREC& q) {
  Found found;
  logdb::TARVINCALLBANDMODE key = logdb::call_sign_key(q);
  int32_t r = 0;
  logdb::find_key_before_search(logdb::CALLINDEXFILE, r, key, q.CALL.view());
  if (logdb::OK) found.exact = r;
  logdb::CODESTR bare = q.CALL;
  logdb::SEARCHKEY(logdb::CALLINDEXFILE, r, bare);
  if (!logdb::OK) return found;
  found.first = r;
  logdb::NEXTKEY(logdb::CALLINDEXFILE, r, bare);
  if (logdb::OK) found.second = r;
  return found;
}

// Every record of the log in date-time order; returns how many.
std::size_t walk_ours() {
  std::size_t walked = 0;
  logdb::CLEARKEY(logdb::DATETIMEINDEXFILE);
  logdb::CODESTR key;
  int32_t r = 0;
  logdb::QSOREC q;
  for (logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key); logdb::OK; logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key)) {
    logdb::GETREC(logdb::DATF, r, q);
    ++walked;
  }
  return walked;
}

// Our bulk load into an empty log; the probes and the walk are timed beside SQLite's
// (paired_rounds), on the log this leaves.
Figures run_tarvin(const std::vector<logdb::QSOREC>& qsos, int pages) {
  Figures f;
  logdb::INITTACCESS(pages);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Bench";
  const auto t0 = Clock::now();
  logdb::OPENDATABASE();
  // The importers' path into an empty log: the records (and the notes with their keys) first,
  // the four derivable indexes built from the records at the end.
  const bool bulk = logdb::begin_bulk_load();
  for (std::size_t i = 0; i < qsos.size(); ++i) bench::add_with_note(qsos[i], i, bulk);
  if (bulk) logdb::finish_bulk_load();
  logdb::FLUSHLOG();
  logdb::CLEANUPDATABASE();
  f.bulk = seconds_since(t0);

  logdb::OPENDATABASE();
  f.qsl_entries = count_entries(logdb::QSLPRINTINDEXFILE);
  logdb::CLEANUPDATABASE();
  return f;
}

// SQLite's prepared probe: the record of the exact key, then the first two at or after the
// bare call, as probe_ours.
struct SqliteProbe {
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* search = nullptr;
  explicit SqliteProbe(sqlite3* db) {
    check_sql(sqlite3_prepare_v2(db, "SELECT rec FROM qso WHERE callkey = ? ORDER BY callkey, rec LIMIT 1", -1, &find,
                                 nullptr), db, "prepare find");
    check_sql(sqlite3_prepare_v2(db, "SELECT callkey, rec FROM qso WHERE callkey >= ? ORDER BY callkey, rec LIMIT 2",
                                 -1, &search, nullptr), db, "prepare search");
  }
  ~SqliteProbe() {
    sqlite3_finalize(find);
    sqlite3_finalize(search);
  }
  SqliteProbe(const SqliteProbe&) = delete;
  SqliteProbe& operator=(const SqliteProbe&) = delete;
  Found operator()(const logdb::QSOREC& q) {
    Found found;
    const auto key = logdb::call_sign_key(q);
    const std::string_view k = key.view().substr(0, 19);
    sqlite3_bind_blob(find, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    if (sqlite3_step(find) == SQLITE_ROW) found.exact = sqlite3_column_int(find, 0);
    sqlite3_reset(find);
    sqlite3_bind_blob(search, 1, q.CALL.data(), static_cast<int>(q.CALL.size()), SQLITE_STATIC);
    if (sqlite3_step(search) == SQLITE_ROW) {
      found.first = sqlite3_column_int(search, 1);
      if (sqlite3_step(search) == SQLITE_ROW) found.second = sqlite3_column_int(search, 1);
    }
    sqlite3_reset(search);
    return found;
  }
};

// Every row of SQLite's QSO table in date-time order, its fields read; returns how many.
std::size_t walk_sqlite(sqlite3* db) {
  sqlite3_stmt* walk = nullptr;
  check_sql(sqlite3_prepare_v2(db,
                               "SELECT rec, call, prefix, date, time, band, mode, rstsent, rstrcvd, qslsent, qslrcvd"
                               " FROM qso INDEXED BY ixt ORDER BY dtkey, rec", -1, &walk, nullptr), db, "prepare walk");
  std::size_t walked = 0, bytes = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    for (int c = 1; c <= 10; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(walk, c));
    ++walked;
  }
  sqlite3_finalize(walk);
  return walked;
}

// Ours and SQLite (connection `db`) on the same probes and walk, timed in the same rounds
// (bench::interleaved_rounds): the probes in blocks of 1000 after a warm-up pass of each side,
// then the walk, one of each side a round after a warm-up walk of each. A side's figure of a
// round is the sum of its blocks; of the run the median of its rounds, and the judged ratio the
// median of the rounds' ratios. Each side's answers are those of its warm-up pass in every round
// (a changed answer counts in `unstable`).
struct Paired {
  double probes_ours = 0, probes_like = 0, probes_ratio = 0;
  double walk_ours = 0, walk_like = 0, walk_ratio = 0;
  std::size_t unstable = 0;
  std::vector<double> probe_core;  // bench::core_probe_us in each round of the probes
};
constexpr int kProbeRounds = 5, kWalkRounds = 3;
Paired paired_rounds(sqlite3* db, const char* cache, const std::vector<logdb::QSOREC>& probes,
                     std::vector<Found>& found_t, std::vector<Found>& found_l, std::size_t& walked_t,
                     std::size_t& walked_l) {
  Paired p;
  logdb::OPENDATABASE();
  SqliteProbe sqlite_probe(db);
  found_t.assign(probes.size(), Found{});
  found_l.assign(probes.size(), Found{});
  std::vector<double> probe_time[2] = {std::vector<double>(kProbeRounds), std::vector<double>(kProbeRounds)};
  p.probe_core = bench::interleaved_rounds(2, probes.size(), 1000, kProbeRounds, [&](int side, int round, std::size_t first,
                                                                      std::size_t last) {
    std::vector<Found>& found = side == 0 ? found_t : found_l;
    const auto t = Clock::now();
    for (std::size_t i = first; i < last; ++i) {
      const Found got = side == 0 ? probe_ours(probes[i]) : sqlite_probe(probes[i]);
      if (round < 0) found[i] = got;
      else p.unstable += !(got == found[i]);
    }
    if (round >= 0) probe_time[side][static_cast<std::size_t>(round)] += seconds_since(t);
  });
  std::vector<double> walk_time[2] = {std::vector<double>(kWalkRounds), std::vector<double>(kWalkRounds)};
  bench::interleaved_rounds(2, 1, 1, kWalkRounds, [&](int side, int round, std::size_t, std::size_t) {
    const auto t = Clock::now();
    const std::size_t walked = side == 0 ? walk_ours() : walk_sqlite(db);
    if (round >= 0) walk_time[side][static_cast<std::size_t>(round)] = seconds_since(t);
    std::size_t& count = side == 0 ? walked_t : walked_l;
    if (round < 0) count = walked;
    else p.unstable += walked != count;
  });
  logdb::CLEANUPDATABASE();
  const auto line = [&](const char* what, const std::vector<double>& ours, const std::vector<double>& like) {
    std::printf("  %s, seconds of each round: ours", what);
    for (double s : ours) std::printf(" %.3f", s);
    std::printf(", SQLite");
    for (double s : like) std::printf(" %.3f", s);
    std::printf("; ratios' median %.2f\n", bench::paired_ratio(ours, like));
  };
  std::printf("ours beside SQLite with %s, timed in the same rounds after a warm-up of each:\n", cache);
  line("probes in blocks of 1000", probe_time[0], probe_time[1]);
  line("walks", walk_time[0], walk_time[1]);
  std::printf("  the core's state in each round of the probes (bench::core_probe_us):");
  for (double c : p.probe_core) std::printf(" %.1f", c);
  std::printf("\n");
  p.probes_ours = bench::median(probe_time[0]);
  p.probes_like = bench::median(probe_time[1]);
  p.probes_ratio = bench::paired_ratio(probe_time[0], probe_time[1]);
  p.walk_ours = bench::median(walk_time[0]);
  p.walk_like = bench::median(walk_time[1]);
  p.walk_ratio = bench::paired_ratio(walk_time[0], walk_time[1]);
  return p;
}

// The same load (QSOs and notes), probes and walk in SQLite with a cache of `cache_pages` (0: its
// default), its indexes kept up by the inserts or made after the rows. The probes run once
// untimed first (as every side is warmed before it is timed), then timed. With `beside_ours`, the
// probes and the walk are instead those of paired_rounds, which `beside_ours` runs on the open
// connection.
Figures run_sqlite(const std::vector<logdb::QSOREC>& qsos, const std::vector<logdb::QSOREC>& probes, int cache_pages,
                   std::vector<Found>& found, std::size_t& walked,
                   bench::SqliteIndexes indexes = bench::SqliteIndexes::kWithRows,
                   const std::function<void(sqlite3*)>& beside_ours = {}) {
  Figures f;
  const bench::SqliteLoad load =
      bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = cache_pages, .notes = true, .indexes = indexes});
  f.bulk = load.seconds;
  f.heap_kib = load.heap_kib;

  sqlite3* db = nullptr;
  check_sql(sqlite3_open("bench.sqlite", &db), db, "reopen");
  check_sql(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr), db, "locking mode");
  set_cache(db, cache_pages);
  if (beside_ours) {
    beside_ours(db);
  } else {
    SqliteProbe probe(db);
    found.assign(probes.size(), Found{});
    for (const auto& q : probes) probe(q);
    const auto t1 = Clock::now();
    for (std::size_t i = 0; i < probes.size(); ++i) found[i] = probe(probes[i]);
    f.probes = seconds_since(t1);
    const auto t2 = Clock::now();
    walked = walk_sqlite(db);
    f.walk = seconds_since(t2);
  }
  sqlite3_stmt* qsl = nullptr;
  check_sql(sqlite3_prepare_v2(db, "SELECT count(*) FROM qso WHERE qslkey IS NOT NULL", -1, &qsl, nullptr), db,
            "prepare count");
  if (sqlite3_step(qsl) == SQLITE_ROW) f.qsl_entries = sqlite3_column_int64(qsl, 0);
  sqlite3_finalize(qsl);
  sqlite3_close(db);
  return f;
}

// SQLite's counterparts of check and rebuild on the same rows: the integrity check and REINDEX
// (committed with synchronous=FULL, as our rebuild makes its indexes durable).
void sqlite_check_and_reindex(double& check, double& reindex) {
  sqlite3* db = nullptr;
  check_sql(sqlite3_open("bench.sqlite", &db), db, "open");
  check_sql(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr), db, "locking mode");
  auto t = Clock::now();
  std::string verdict;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &verdict, nullptr);
  check = seconds_since(t);
  if (verdict != "ok") std::printf("sqlite integrity check: %s\n", verdict.c_str());
  t = Clock::now();
  check_sql(sqlite3_exec(db, "REINDEX", nullptr, nullptr, nullptr), db, "reindex");
  reindex = seconds_since(t);
  sqlite3_close(db);
}

// tarvin-db's maintenance commands on the log "Bench": time and peak memory of each, printed
// and handed to run.sh. False when tarvin-db is not there or a command failed.
bool maintenance(const std::string& tool, bool report, bool dumps) {
  if (!std::filesystem::exists(tool)) {
    std::printf("tarvin-db not found beside the benchmark: check, rebuild and dump not measured\n");
    return false;
  }
  bool sound = true;
  const auto one = [&](const char* name, std::vector<std::string> args) {
    const bench::ToolRun m = bench::run_tool(tool, args);
    std::printf("  tarvin-db %-22s %8.3f s  peak %7.1f MiB%s\n", name, m.seconds, static_cast<double>(m.peak_kib) / 1024,
                m.status == 0 ? "" : "  (exit status not 0)");
    if (report) {
      bench::figure(std::string("tool_") + name + "_s", m.seconds);
      bench::figure(std::string("peak_") + name + "_kib", static_cast<double>(m.peak_kib));
    }
    sound = sound && m.status == 0;
  };
  one("check", {"check", "Bench"});
  one("rebuild", {"rebuild", "Bench"});
  for (const char* order : {"call", "prefix", "datetime", "record"})
    if (dumps) one((std::string("dump_") + order).c_str(), {"dump", "Bench", "--order", order});
  return sound;
}

// The interactive add: `base` QSOs loaded in bulk, then each of `adds` QSOs stored alone and
// made durable before the next (ours add_qso + FLUSHLOG; SQLite one INSERT committed). Returns
// the time of each add in milliseconds.
std::vector<double> tarvin_adds(const std::vector<logdb::QSOREC>& base, const std::vector<logdb::QSOREC>& adds,
                                int pages) {
  bench::remove_log("Adds");
  logdb::INITTACCESS(pages);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Adds";
  logdb::OPENDATABASE();
  for (const auto& q : base) logdb::add_qso(q);
  logdb::FLUSHLOG();
  logdb::CLEANUPDATABASE();

  logdb::OPENDATABASE();
  std::vector<double> ms;
  for (const auto& q : adds) {
    const auto t = Clock::now();
    logdb::add_qso(q);
    logdb::FLUSHLOG();
    ms.push_back(1000 * seconds_since(t));
  }
  logdb::CLEANUPDATABASE();
  return ms;
}

// The interactive edit in the log tarvin_adds left: `edits` QSOs of it picked at random each
// take the call and date-time of another (every key of the QSO deleted and added again, as the
// logger stores a changed QSO) and are made durable before the next. Returns the time of each
// edit in milliseconds.
std::vector<double> tarvin_edits(const std::vector<logdb::QSOREC>& others, int pages) {
  logdb::INITTACCESS(pages);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Adds";
  logdb::OPENDATABASE();
  std::mt19937 rng(17);
  const auto records = static_cast<unsigned>(logdb::FILELEN(logdb::DATF) - 1);
  std::vector<double> ms;
  for (const auto& other : others) {
    const auto r = static_cast<int32_t>(1 + rng() % records);
    logdb::QSOREC old;
    logdb::GETREC(logdb::DATF, r, old);
    logdb::QSOREC now = old;
    now.CALL = other.CALL;
    now.QSODATE = other.QSODATE;
    now.QSOTIME = other.QSOTIME;
    const auto t = Clock::now();
    logdb::change_qso(r, old, now);
    logdb::FLUSHLOG();
    ms.push_back(1000 * seconds_since(t));
  }
  logdb::CLEANUPDATABASE();
  return ms;
}

std::vector<double> sqlite_adds(const std::vector<logdb::QSOREC>& base, const std::vector<logdb::QSOREC>& adds,
                                const char* journal_mode, int cache_pages) {
  std::filesystem::remove("adds.sqlite");
  std::filesystem::remove("adds.sqlite-wal");
  std::filesystem::remove("adds.sqlite-journal");
  sqlite3* db = nullptr;
  check_sql(sqlite3_open("adds.sqlite", &db), db, "open");
  bench::insert_qsos(db, base);
  const std::string pragmas = std::string("PRAGMA journal_mode=") + journal_mode +
                              "; PRAGMA synchronous=FULL; PRAGMA locking_mode=EXCLUSIVE;";
  check_sql(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db, "pragmas");
  set_cache(db, cache_pages);
  sqlite3_stmt* ins = nullptr;
  check_sql(sqlite3_prepare_v2(db, "INSERT INTO qso VALUES(NULL,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db,
            "prepare insert");
  std::vector<double> ms;
  for (const auto& q : adds) {
    const auto t = Clock::now();
    bench::bind_qso(ins, q);
    check_sql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
    ms.push_back(1000 * seconds_since(t));
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return ms;
}

// The floor of the durable add: what each add must write and sync at the least, with the syncs
// ours makes: the record appended to a data file of the log's size and its header rewritten,
// one fdatasync; for a QSO with a card to print one index page and its header as well, and a
// second fdatasync. Returns the time of each add in milliseconds.
std::vector<double> floor_adds(const std::vector<logdb::QSOREC>& adds) {
  const auto data_size = static_cast<off_t>(std::filesystem::file_size("Adds.DAT"));
  const auto index_size = static_cast<off_t>(std::filesystem::file_size("Adds.IXQ"));
  const std::string record(logdb::QSOREC::kSize, 'Q');
  const std::string page(static_cast<std::size_t>(logdb::index_record_length(logdb::kLogKeyLength)), 'P');
  const std::string header(logdb::FILEHEADERSIZE, 'H');
  std::filesystem::copy_file("Adds.DAT", "Floor.DAT", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file("Adds.IXQ", "Floor.IXQ", std::filesystem::copy_options::overwrite_existing);
  const int data = ::open("Floor.DAT", O_WRONLY | O_CLOEXEC);
  const int index = ::open("Floor.IXQ", O_WRONLY | O_CLOEXEC);
  std::vector<double> ms;
  // The copies on the disk first, so that the first add does not pay for them.
  bool written = data >= 0 && index >= 0 && ::fsync(data) == 0 && ::fsync(index) == 0;
  for (std::size_t i = 0; i < adds.size() && written; ++i) {
    const auto t = Clock::now();
    const auto at = data_size + static_cast<off_t>(i * record.size());
    written = ::pwrite(data, record.data(), record.size(), at) == static_cast<ssize_t>(record.size()) &&
              ::pwrite(data, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
              ::fdatasync(data) == 0;
    if (adds[i].QSLSENT == "Y") {  // a page already in the file, as an entry mostly lands in one
      const auto page_at = std::max<off_t>(logdb::FILEHEADERSIZE, index_size - static_cast<off_t>(page.size()));
      written = written && ::pwrite(index, page.data(), page.size(), page_at) == static_cast<ssize_t>(page.size()) &&
                ::pwrite(index, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
                ::fdatasync(index) == 0;
    }
    ms.push_back(1000 * seconds_since(t));
  }
  if (!written) std::perror("floor of the durable add");
  if (data >= 0) ::close(data);
  if (index >= 0) ::close(index);
  bench::remove_log("Floor");
  return ms;
}

int tree_height(logdb::INDEXFILE& idx) {
  int h = 0;
  for (int32_t p = idx.RR; p != 0; p = logdb::read_page(idx, p).BCKWPAGEREF) ++h;
  return h;
}

void tallest_tree(int pages) {
  constexpr int32_t kEntries = 2672670;
  logdb::INITTACCESS(pages);
  logdb::INDEXFILE idx;
  logdb::MAKEINDEX(idx, "Tall.IX", 10, logdb::DUPLICATES);
  std::mt19937 rng(5);
  const auto t = Clock::now();
  int32_t refused = 0;
  for (int32_t i = 1; i <= kEntries; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%010u", static_cast<unsigned>(rng()));
    toolkit::Str<10> k = std::string_view(buf);
    logdb::ADDKEY(idx, i, k);
    refused += !logdb::OK;
  }
  logdb::CLEARKEY(idx);
  int32_t count = 0, r = 0;
  logdb::TAKEYSTR key;
  for (logdb::NEXTKEY(idx, r, key); logdb::OK; logdb::NEXTKEY(idx, r, key)) ++count;
  std::printf("tallest tree: %d random entries, height %d, %d walked back, %d refused, %.1f s\n", kEntries,
              tree_height(idx), count, refused, seconds_since(t));
  logdb::CLOSEINDEX(idx);
  std::filesystem::remove("Tall.IX");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  int pages = logdb::PAGESTACKSIZE;
  bool tall = true;
  bool dumps = true;
  bool all_caches = true;
  std::size_t add_count = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pages" && i + 1 < argc) pages = std::atoi(argv[++i]);
    else if (a == "--adds" && i + 1 < argc) add_count = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    else if (a == "--no-tall") tall = false;
    else if (a == "--no-dumps") dumps = false;
    else if (a == "--like-only") all_caches = false;
    else sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  const std::string tool = (std::filesystem::absolute(argv[0]).parent_path() / "tarvin-db").string();

  char tmpl[] = "/tmp/tarvin-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  std::filesystem::current_path(dir);
  platform::start_headless();
  // The logs here have no prefix database beside them; OPENDATABASE's word on that is no news.
  logdb::set_log_messages({[](std::string_view) {}, {}});

  bool real = false;
  const auto calls = load_calls(real);
  std::printf("call signs: %zu %s\npage cache: %d pages\n\n", calls.size(),
              real ? "from MASTER.SCP" : "generated (MASTER.SCP not found)", pages);
  bool sound = true;
  for (std::size_t n : sizes) {
    const auto qsos = make_qsos(calls, n);
    // One probe in five is a call the log does not hold: FINDKEY misses and SEARCHKEY lands on
    // the next call.
    std::mt19937 rng(9);
    std::vector<logdb::QSOREC> probes(100000);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      probes[i] = qsos[rng() % n];
      if (i % 5 == 4) {
        char miss[16];
        std::snprintf(miss, sizeof miss, "Q%u%.9s", static_cast<unsigned>(rng() % 10), probes[i].CALL.str().c_str());
        probes[i].CALL = std::string_view(miss);
      }
    }
    std::size_t walked_t = 0, walked_s = 0, walked_l = 0, walked_a = 0, walked_b = 0;
    std::vector<Found> found_t, found_s, found_l, found_a, found_b;
    Figures t = run_tarvin(qsos, pages);
    std::uintmax_t log_bytes = 0;
    for (const char* ext : bench::kLogExtensions)
      if (std::filesystem::exists(std::string("Bench") + ext)) log_bytes += std::filesystem::file_size(std::string("Bench") + ext);
    const bench::Floor floor = bench::write_floor("Bench");
    // Unless only the like-for-like figures are asked for: SQLite given our cache and our bulk
    // import's sort buffers, its indexes kept up by the inserts (a) or made after the rows (b);
    // before the like-for-like run, so that the integrity check and REINDEX below find the same
    // database as without them.
    const int total_pages = bench::total_sqlite_pages(pages);
    const Figures a = all_caches ? run_sqlite(qsos, probes, total_pages, found_a, walked_a) : Figures{};
    const Figures b = all_caches ? run_sqlite(qsos, probes, total_pages, found_b, walked_b,
                                              bench::SqliteIndexes::kAfterRows)
                                 : Figures{};
    // The judged probes and walk: ours beside SQLite with the same cache bytes on its database.
    Paired paired;
    Figures l = run_sqlite(qsos, probes, like_sqlite_pages(pages), found_l, walked_l, bench::SqliteIndexes::kWithRows,
                           [&](sqlite3* db) {
                             paired = paired_rounds(db, "the same cache bytes", probes, found_t, found_l, walked_t,
                                                    walked_l);
                           });
    t.probes = paired.probes_ours;
    t.walk = paired.walk_ours;
    l.probes = paired.probes_like;
    l.walk = paired.walk_like;
    // SQLite with its default cache as well, unless only the like-for-like figures are asked for:
    // its probes and walk beside ours again, whose answers must be those of the judged rounds.
    Paired paired_default;
    std::vector<Found> found_t_again;
    std::size_t walked_t_again = walked_t;
    Figures s = all_caches ? run_sqlite(qsos, probes, 0, found_s, walked_s, bench::SqliteIndexes::kWithRows,
                                        [&](sqlite3* db) {
                                          paired_default = paired_rounds(db, "its default cache", probes,
                                                                         found_t_again, found_s, walked_t_again,
                                                                         walked_s);
                                        })
                           : Figures{};
    s.probes = paired_default.probes_like;
    s.walk = paired_default.walk_like;
    if (!all_caches) {
      found_s = found_a = found_b = found_l;
      walked_s = walked_a = walked_b = walked_l;
    }
    std::size_t differing = paired.unstable + paired_default.unstable + (walked_t_again != walked_t), misses = 0;
    if (all_caches) differing += found_t_again != found_t;
    for (std::size_t i = 0; i < probes.size(); ++i) {
      for (const auto* other : {&found_s, &found_l, &found_a, &found_b}) differing += !(found_t[i] == (*other)[i]);
      misses += found_t[i].exact == 0;
    }
    // The same keys on both sides: the QSL index holds as many entries as SQLite's.
    for (const Figures* other : std::array<const Figures*, 4>{&l, &s, &a, &b}) {
      if (other->bulk == 0 || other->qsl_entries == t.qsl_entries) continue;
      std::printf("QSL index entries differ: ours %lld, SQLite %lld\n", static_cast<long long>(t.qsl_entries),
                  static_cast<long long>(other->qsl_entries));
      ++differing;
    }
    std::printf("%9zu QSOs, %zu notes %-8s %10s %10s %10s\n", n, (n + 9) / 10, "", "bulk s", "probes s", "walk s");
    std::printf("  %-34s %10.3f %10.3f %10.3f\n", "tarvin, its cache", t.bulk, t.probes, t.walk);
    const auto sqlite_line = [](const char* what, const Figures& f) {
      std::printf("  %-34s %10.3f %10.3f %10.3f   SQLite heap peak %.1f MiB\n", what, f.bulk, f.probes, f.walk,
                  f.heap_kib / 1024);
    };
    if (all_caches) sqlite_line("sqlite, its default cache", s);
    sqlite_line("sqlite, the same cache bytes", l);
    if (all_caches) {
      sqlite_line("sqlite, same total memory", a);
      sqlite_line("sqlite, same total, indexes after", b);
    }
    std::printf("  %-34s %10.3f  (%.1f MB written, 1 MiB writes, one fdatasync a file)\n", "floor: the same bytes",
                floor.seconds, static_cast<double>(floor.bytes) / 1e6);
    std::printf("  ours / sqlite same cache %.2f, ours / floor %.2f\n", t.bulk / l.bulk, t.bulk / floor.seconds);
    bench::print_cache("logdb", pages);
    std::printf("bulk load, while it adds, beside that: a %zu-byte append buffer and up to %zu bytes of notes-index "
                "entries, both freed before the closing build's %zu bytes of sort buffers\n",
                logdb::kBulkAppendBufferBytes, logdb::kNoteSortMemory, logdb::kBuildSortMemory);
    if (all_caches) bench::print_total("logdb", pages);
    std::printf("probes: %zu, %zu of them misses; records found differing from SQLite's: %zu\n", probes.size(), misses,
                differing);
    if (floor.bytes != log_bytes) std::printf("floor wrote %ju bytes, the log has %ju\n", floor.bytes, log_bytes);
    const bool walks_differ = walked_t != n || walked_s != n || walked_l != n || walked_a != n || walked_b != n;
    if (walks_differ)
      std::printf("walk counts differ: %zu %zu %zu %zu %zu\n", walked_t, walked_s, walked_l, walked_a, walked_b);
    const bool last = n == sizes.back();
    double check_s = 0, reindex_s = 0;
    sqlite_check_and_reindex(check_s, reindex_s);
    std::printf("  sqlite integrity_check            %8.3f s\n  sqlite REINDEX                     %8.3f s\n",
                check_s, reindex_s);
    sound = maintenance(tool, last, dumps) && sound;
    if (last) {
      bench::figure("bulk_ours_s", t.bulk);
      bench::figure("bulk_like_s", l.bulk);
      bench::figure("bulk_floor_s", floor.seconds);
      bench::figure("bulk_floor_mb", static_cast<double>(floor.bytes) / 1e6);
      bench::figure("probe_ours_s", t.probes);
      bench::figure("probe_like_s", l.probes);
      bench::figure("probe_like_ratio", paired.probes_ratio);
      bench::figure("probe_core_us", bench::median(paired.probe_core));
      bench::figure("probe_differing", static_cast<double>(differing + walks_differ));
      bench::figure("walk_ours_s", t.walk);
      if (all_caches) {
        bench::figure("bulk_total_s", a.bulk);
        bench::figure("bulk_after_s", b.bulk);
        bench::figure("bulk_total_heap_kib", a.heap_kib);
        bench::figure("bulk_after_heap_kib", b.heap_kib);
        bench::figure("bulk_sqlite_s", s.bulk);
        bench::figure("probe_sqlite_s", s.probes);
        bench::figure("probe_sqlite_ratio", paired_default.probes_ratio);
        bench::figure("walk_sqlite_s", s.walk);
        bench::figure("walk_sqlite_ratio", paired_default.walk_ratio);
      }
      bench::figure("walk_like_s", l.walk);
      bench::figure("walk_like_ratio", paired.walk_ratio);
      bench::figure("check_sqlite_s", check_s);
      bench::figure("rebuild_sqlite_s", reindex_s);
    }
    bench::remove_log("Bench");
    std::filesystem::remove("bench.sqlite");
  }

  // The durable add into a log of 100 000 QSOs, whatever the sizes above.
  constexpr std::size_t kAddBase = 100000;
  const auto all = make_qsos(calls, kAddBase + add_count);
  const std::vector<logdb::QSOREC> base(all.begin(), all.begin() + kAddBase);
  const std::vector<logdb::QSOREC> adds(all.begin() + kAddBase, all.end());
  const bench::Spread ours = bench::spread(tarvin_adds(base, adds, pages));
  const bench::Spread add_floor = bench::spread(floor_adds(adds));
  const bench::Spread wal_like = bench::spread(sqlite_adds(base, adds, "WAL", like_sqlite_pages(pages)));
  std::printf("\ndurable add into %zu QSOs (%zu adds)                  median ms    p90 ms\n", kAddBase, add_count);
  std::printf("  %-50s %7.3f %9.3f\n", "tarvin (FLUSHLOG: fdatasync DAT, IXQ when changed)", ours.median, ours.p90);
  std::printf("  %-50s %7.3f %9.3f\n", "floor (record + header, fdatasync; page for IXQ)", add_floor.median,
              add_floor.p90);
  std::printf("  %-50s %7.3f %9.3f\n", "sqlite WAL, synchronous=FULL, the same cache bytes", wal_like.median,
              wal_like.p90);
  bench::figure("add_ours_ms", ours.median);
  bench::figure("add_ours_p90_ms", ours.p90);
  bench::figure("add_floor_ms", add_floor.median);
  bench::figure("add_floor_p90_ms", add_floor.p90);
  bench::figure("add_wal_like_ms", wal_like.median);
  bench::figure("add_wal_like_p90_ms", wal_like.p90);
  const bench::Spread edits = bench::spread(tarvin_edits(adds, pages));
  std::printf("durable edit in %zu QSOs (%zu edits)                  median ms    p90 ms\n", kAddBase + add_count,
              add_count);
  std::printf("  %-50s %7.3f %9.3f\n", "tarvin (change_qso: each key deleted and added, FLUSHLOG)", edits.median,
              edits.p90);
  bench::figure("edit_ours_ms", edits.median);
  bench::figure("edit_ours_p90_ms", edits.p90);
  if (all_caches) {
    const bench::Spread wal = bench::spread(sqlite_adds(base, adds, "WAL", 0));
    const bench::Spread del = bench::spread(sqlite_adds(base, adds, "DELETE", 0));
    std::printf("  %-50s %7.3f %9.3f\n", "sqlite WAL, synchronous=FULL, default cache", wal.median, wal.p90);
    std::printf("  %-50s %7.3f %9.3f\n", "sqlite DELETE, synchronous=FULL, default cache", del.median, del.p90);
    bench::figure("add_wal_ms", wal.median);
    bench::figure("add_wal_p90_ms", wal.p90);
    bench::figure("add_delete_ms", del.median);
    bench::figure("add_delete_p90_ms", del.p90);
  }
  if (std::filesystem::exists(tool)) {
    const bool adds_sound = bench::run_tool(tool, {"check", "Adds"}).status == 0;
    std::printf("tarvin-db check of the log added to: %s\n", adds_sound ? "passed" : "FAILED");
    sound = sound && adds_sound;
  }
  bench::figure("logdb_logs_check_failed", sound ? 0 : 1);

  if (tall) tallest_tree(pages);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return sound ? 0 : 1;
}
