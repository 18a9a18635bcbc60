// Figures for the record-file layer against SQLite with equivalent indexes, in one run:
//   bulk insert of N QSOs with all four keys, 100 000 call-sign probes (FINDKEY, then
//   SEARCHKEY + NEXTKEY), a full walk in date-time order reading every record, an interactive
//   add with its FLUSHLOG, and the tallest tree the position path allows.
//
// usage: logdb_bench [N...] [--pages P]     (default N = 100000 1000000, P = 34)
// Call signs come from /usr/share/hamradio-files/MASTER.SCP when it is there (with repeats as
// real logs have them); otherwise plausible calls are generated.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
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
};

Figures run_tarvin(const std::vector<logdb::QSOREC>& qsos, const std::vector<std::size_t>& probes, int pages,
                   std::size_t& walked) {
  Figures f;
  logdb::INITTACCESS(pages);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Bench";
  const auto t0 = Clock::now();
  logdb::OPENDATABASE();
  for (const auto& q : qsos) logdb::add_qso(q);
  logdb::FLUSHLOG();
  logdb::CLEANUPDATABASE();
  f.bulk = seconds_since(t0);

  logdb::OPENDATABASE();
  const auto t1 = Clock::now();
  std::size_t hits = 0;
  for (std::size_t i : probes) {
    const auto& q = qsos[i];
    logdb::TARVINCALLBANDMODE key = logdb::call_sign_key(q);
    int32_t r = 0;
    logdb::FINDKEY(logdb::CALLINDEXFILE, r, key);
    hits += logdb::OK;
    logdb::CODESTR bare = q.CALL;
    logdb::SEARCHKEY(logdb::CALLINDEXFILE, r, bare);
    logdb::NEXTKEY(logdb::CALLINDEXFILE, r, bare);
  }
  f.probes = seconds_since(t1);
  if (hits != probes.size()) std::fprintf(stderr, "tarvin: only %zu of %zu probes found\n", hits, probes.size());

  const auto t2 = Clock::now();
  walked = 0;
  logdb::CLEARKEY(logdb::DATETIMEINDEXFILE);
  logdb::CODESTR key;
  int32_t r = 0;
  logdb::QSOREC q;
  for (logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key); logdb::OK; logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key)) {
    logdb::GETREC(logdb::DATF, r, q);
    ++walked;
  }
  f.walk = seconds_since(t2);
  logdb::CLEANUPDATABASE();
  return f;
}

Figures run_sqlite(const std::vector<logdb::QSOREC>& qsos, const std::vector<std::size_t>& probes, std::size_t& walked) {
  Figures f;
  std::filesystem::remove("bench.sqlite");
  sqlite3* db = nullptr;
  const auto t0 = Clock::now();
  check_sql(sqlite3_open("bench.sqlite", &db), db, "open");
  bench::insert_qsos(db, qsos);
  sqlite3_close(db);
  f.bulk = seconds_since(t0);

  check_sql(sqlite3_open("bench.sqlite", &db), db, "reopen");
  sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* search = nullptr;
  check_sql(sqlite3_prepare_v2(db, "SELECT rec FROM qso WHERE callkey = ? ORDER BY callkey, rec LIMIT 1", -1, &find,
                               nullptr), db, "prepare find");
  check_sql(sqlite3_prepare_v2(db, "SELECT callkey, rec FROM qso WHERE callkey >= ? ORDER BY callkey, rec LIMIT 2",
                               -1, &search, nullptr), db, "prepare search");
  const auto t1 = Clock::now();
  std::size_t hits = 0;
  for (std::size_t i : probes) {
    const auto& q = qsos[i];
    const auto key = logdb::call_sign_key(q);
    const std::string_view k = key.view().substr(0, 19);
    sqlite3_bind_blob(find, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    hits += sqlite3_step(find) == SQLITE_ROW;
    sqlite3_reset(find);
    sqlite3_bind_blob(search, 1, q.CALL.data(), static_cast<int>(q.CALL.size()), SQLITE_STATIC);
    while (sqlite3_step(search) == SQLITE_ROW) {
    }
    sqlite3_reset(search);
  }
  f.probes = seconds_since(t1);
  if (hits != probes.size()) std::fprintf(stderr, "sqlite: only %zu of %zu probes found\n", hits, probes.size());
  sqlite3_finalize(find);
  sqlite3_finalize(search);

  sqlite3_stmt* walk = nullptr;
  check_sql(sqlite3_prepare_v2(db,
                               "SELECT rec, call, prefix, date, time, band, mode, rstsent, rstrcvd, qslsent, qslrcvd"
                               " FROM qso INDEXED BY ixt ORDER BY dtkey, rec", -1, &walk, nullptr), db, "prepare walk");
  const auto t2 = Clock::now();
  walked = 0;
  std::size_t bytes = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    for (int c = 1; c <= 10; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(walk, c));
    ++walked;
  }
  f.walk = seconds_since(t2);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return f;
}

// Average time of one interactive add followed by FLUSHLOG (DATF header + QSL index, each
// committed with one fsync).
double interactive_add(const std::vector<logdb::QSOREC>& qsos, int pages) {
  logdb::INITTACCESS(pages);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Bench";
  logdb::OPENDATABASE();
  constexpr int kAdds = 50;
  const auto t = Clock::now();
  for (int i = 0; i < kAdds; ++i) {
    logdb::add_qso(qsos[static_cast<std::size_t>(i) % qsos.size()]);
    logdb::FLUSHLOG();
  }
  const double each = seconds_since(t) / kAdds;
  logdb::CLEANUPDATABASE();
  return each;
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
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pages" && i + 1 < argc) pages = std::atoi(argv[++i]);
    else if (a == "--no-tall") tall = false;
    else sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
  }
  if (sizes.empty()) sizes = {100000, 1000000};

  char tmpl[] = "/tmp/tarvin-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  std::filesystem::current_path(dir);
  platform::start_headless();

  bool real = false;
  const auto calls = load_calls(real);
  std::printf("call signs: %zu %s\npage cache: %d pages\n\n", calls.size(),
              real ? "from MASTER.SCP" : "generated (MASTER.SCP not found)", pages);
  std::printf("%9s  %-8s %10s %10s %10s\n", "QSOs", "", "bulk s", "probes s", "walk s");
  for (std::size_t n : sizes) {
    const auto qsos = make_qsos(calls, n);
    std::mt19937 rng(9);
    std::vector<std::size_t> probes(100000);
    for (auto& p : probes) p = rng() % n;
    std::size_t walked_t = 0, walked_s = 0;
    const Figures t = run_tarvin(qsos, probes, pages, walked_t);
    const Figures s = run_sqlite(qsos, probes, walked_s);
    std::printf("%9zu  %-8s %10.3f %10.3f %10.3f\n", n, "tarvin", t.bulk, t.probes, t.walk);
    std::printf("%9s  %-8s %10.3f %10.3f %10.3f\n", "", "sqlite", s.bulk, s.probes, s.walk);
    std::printf("%9s  %-8s %10.2f %10.2f %10.2f   (targets 0.40 0.50 0.50)\n", "", "ratio", t.bulk / s.bulk,
                t.probes / s.probes, t.walk / s.walk);
    if (walked_t != n || walked_s != n) std::printf("walk counts differ: %zu %zu\n", walked_t, walked_s);
    for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
      std::filesystem::remove(std::string("Bench") + ext);
  }
  std::printf("\ninteractive add + FLUSHLOG (2 fsyncs): %.2f ms\n",
              1000 * interactive_add(make_qsos(calls, 100), pages));
  if (tall) tallest_tree(pages);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
