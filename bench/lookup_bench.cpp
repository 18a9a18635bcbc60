// The lookups behind one QSO of the entry form, on a log of 1 000 000 QSOs in which one prefix
// holds 300 000: GETPREFIX, FINDTHEPREFIX (through GETLATLONG and GETPREFIXCOUNTRY), the
// confirmed bands, the need status and the worked-before probes. Prints the median and worst
// time of the whole set over 100 000 lookups and how much the process grew during them, the same
// with every entry of a prefix read, and the 18 confirmed-band probes with the need status
// against SQLite with equivalent indexes (locking_mode=EXCLUSIVE, as the logger holds its log),
// the 18 flags and the status compared one by one, both sides warmed alike and timed in the same
// rounds. Every tenth country is never worked, so one probe in ten is a miss ("Mixed").
//
//   lookup_bench [QSOS] [BIG_PREFIX_QSOS]     (default 1000000 300000)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/cty.h"
#include "lookup/pfxfind.h"
#include "lookup/worked.h"
#include "lookup/worked_reference.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
const char* const kModes[] = {"CW", "SSB", "ASK"};
const char* const kRowBands[] = {"1.8", "3.5", "7", "14", "21", "28", "10", "18", "24"};

struct Qso {
  std::string call, prefix, band, mode;
  bool confirmed;
};

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cty-format text of n made-up entities when no country file is at hand.
std::string made_up_countries() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    const std::string p = std::string(1, static_cast<char>('A' + i % 26)) +
                          std::string(1, static_cast<char>('A' + i / 26));
    text += "Land " + p + ": 1: 1: EU: " + std::to_string(i % 90) + ".0: " +
            std::to_string(i % 180) + ".0: 0: " + p + ":\n " + p + ";\n";
  }
  return text;
}

// Builds the log BENCH as a whole file set (opened with the reference files, as the logger
// opens it): records in order, then each index from its keys in key order (no QSO has a card
// to print or a note, so those indexes stay empty).
void build_log(const std::vector<Qso>& qsos) {
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "BENCH";
  logdb::OPENDATABASE();
  std::vector<std::pair<std::string, int32_t>> call_keys, worked_keys, date_keys;
  for (const Qso& q : qsos) {
    logdb::QSOREC r;
    r.CALL = q.call;
    r.PREFIX = q.prefix;
    r.BAND = q.band;
    r.MODE = q.mode;
    r.QSLRCVD = q.confirmed ? "Y" : "N";
    r.QSLSENT = "N";
    r.QSODATE = "880101";
    r.QSOTIME = "1200";
    int32_t n = 0;
    logdb::ADDREC(logdb::DATF, n, r);
    call_keys.emplace_back(logdb::call_sign_key(r).str().substr(0, logdb::kLogKeyLength), n);
    worked_keys.emplace_back(logdb::worked_prefix_key(r).str(), n);
    date_keys.emplace_back(logdb::date_time_key(r).str(), n);
  }
  for (auto* keys : {&call_keys, &worked_keys, &date_keys}) {
    std::sort(keys->begin(), keys->end());
    logdb::INDEXFILE& index = keys == &call_keys     ? logdb::CALLINDEXFILE
                              : keys == &worked_keys ? logdb::WORKPREFIXINDEXFILE
                                                     : logdb::DATETIMEINDEXFILE;
    for (const auto& [k, n] : *keys) {
      logdb::CODESTR key = std::string_view(k);
      logdb::ADDKEY(index, n, key);
    }
  }
}

// The same worked-prefix entries in SQLite, with the indexes the probes need: loaded once into
// bench.sqlite, then read by connections of their own, each with its cache.
struct Sqlite {
  sqlite3* db = nullptr;
  sqlite3_stmt* exact = nullptr;   // a key exists
  sqlite3_stmt* any = nullptr;     // the prefix has a QSO
  sqlite3_stmt* band = nullptr;    // the prefix has this band
  sqlite3_stmt* mode = nullptr;    // the prefix has this mode
  static void load(const std::vector<Qso>& qsos) {
    sqlite3* db = nullptr;
    sqlite3_open("bench.sqlite", &db);
    // Loaded without a journal: the load is not measured, only the probes.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
                 "CREATE TABLE w(prefix TEXT, band TEXT, mode TEXT, conf TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO w VALUES(?,?,?,?)", -1, &ins, nullptr);
    for (const Qso& q : qsos) {
      sqlite3_bind_text(ins, 1, q.prefix.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 2, q.band.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 3, q.mode.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 4, q.confirmed ? "C" : "X", -1, SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE INDEX wpbm ON w(prefix, band, mode, conf);"
                 "CREATE INDEX wpm ON w(prefix, mode);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // A connection holding the file alone, as the logger holds its log, with `cache_pages` pages of
  // cache (0: SQLite's default, 2000 pages of 4096 bytes).
  void open(int cache_pages) {
    sqlite3_open("bench.sqlite", &db);
    std::string pragmas = "PRAGMA locking_mode=EXCLUSIVE;";
    if (cache_pages != 0) pragmas += " PRAGMA cache_size=" + std::to_string(cache_pages) + ";";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT 1 FROM w WHERE prefix=? AND band=? AND mode=? AND conf=? LIMIT 1",
                       -1, &exact, nullptr);
    sqlite3_prepare_v2(db, "SELECT 1 FROM w WHERE prefix=? LIMIT 1", -1, &any, nullptr);
    sqlite3_prepare_v2(db, "SELECT 1 FROM w WHERE prefix=? AND band=? LIMIT 1", -1, &band,
                       nullptr);
    sqlite3_prepare_v2(db, "SELECT 1 FROM w WHERE prefix=? AND mode=? LIMIT 1", -1, &mode,
                       nullptr);
  }
  void close() {
    for (sqlite3_stmt* s : {exact, any, band, mode}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  bool row(sqlite3_stmt* s, std::initializer_list<const char*> args) {
    int i = 1;
    for (const char* a : args) sqlite3_bind_text(s, i++, a, -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_reset(s);
    return found;
  }
  // The 18 confirmed-band probes and the need status, as FINDWORKEDPREFIXMODEBAND gives it.
  // `confirmed` gets one character a flag, CW then SSB for each band of kRowBands.
  std::string status(const std::string& p, const char* b, const char* m, std::string& confirmed) {
    confirmed.clear();
    for (const char* rb : kRowBands) {
      confirmed += row(exact, {p.c_str(), rb, "CW", "C"}) ? 'C' : '-';
      confirmed += row(exact, {p.c_str(), rb, "SSB", "C"}) ? 'C' : '-';
    }
    if (!row(any, {p.c_str()})) return "Mixed";
    if (row(exact, {p.c_str(), b, m, "C"})) return "Confirmed";
    const bool need_band = !row(band, {p.c_str(), b});
    const bool need_mode = !row(mode, {p.c_str(), m});
    if (need_band && need_mode) return "Band & Mode";
    if (need_band) return "Band";
    if (need_mode) return "Mode";
    return p;
  }
};

// Our 18 confirmed-band flags as they stand, in the order Sqlite::status gives them.
std::string our_confirmed() {
  const lookup::WorkedState& w = lookup::worked;
  const lookup::BandFlag* const flags[] = {&w.CW18, &w.SSB18, &w.CW35, &w.SSB35, &w.CW70, &w.SSB70,
                                           &w.CW14, &w.SSB14, &w.CW21, &w.SSB21, &w.CW28, &w.SSB28,
                                           &w.CW10, &w.SSB10, &w.CW17, &w.SSB17, &w.CW24, &w.SSB24};
  std::string out;
  for (const lookup::BandFlag* f : flags) out += f->view().empty() ? '-' : 'C';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int total = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int big = argc > 2 ? std::atoi(argv[2]) : 300000;

  std::string pattern = (std::filesystem::temp_directory_path() / "lookup-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  std::filesystem::current_path(dir);
  logdb::INITTACCESS();
  logdb::set_log_messages({[](std::string_view) {}, {}});

  const std::string cty_path = "/usr/share/hamradio-files/cty.dat";
  const std::string cty = std::filesystem::exists(cty_path) ? read_file(cty_path) : made_up_countries();
  lookup::CtyImportOptions user;
  user.call = "G3XYZ";
  user.latitude = "51.5";
  user.longitude = "0.13";
  const auto report = lookup::import_cty(cty, user);
  const auto parsed = lookup::parse_cty(cty);
  std::vector<std::string> prefixes;
  for (const auto& e : parsed.entities) {
    if (e.award && e.primary.find('/') == std::string::npos) prefixes.push_back(e.primary);
  }
  const std::string big_prefix = prefixes.size() > 1 ? "K" : prefixes.front();
  std::printf("prefix database: %d prefixes, %d translations\n", report.prefixes_written,
              report.translations_written);

  // The log: big_prefix holds `big` QSOs, the rest is spread over the other prefixes but every
  // tenth, which stays unworked.
  std::vector<std::string> worked_prefixes, unworked;
  for (std::size_t i = 0; i < prefixes.size(); ++i)
    (i % 10 == 9 && prefixes[i] != big_prefix ? unworked : worked_prefixes).push_back(prefixes[i]);
  if (unworked.empty()) unworked.push_back(worked_prefixes.back());
  std::mt19937 rng(42);
  std::vector<Qso> qsos;
  qsos.reserve(total);
  for (int i = 0; i < total; ++i) {
    Qso q;
    q.prefix = i < big ? big_prefix : worked_prefixes[rng() % worked_prefixes.size()];
    q.call = q.prefix + std::to_string(rng() % 10) + static_cast<char>('A' + rng() % 26) +
             static_cast<char>('A' + rng() % 26) + static_cast<char>('A' + rng() % 26);
    q.band = kBands[rng() % 9];
    q.mode = rng() % 10 == 0 ? "SSB" : "CW";  // no ASK at all: the mode walk reads everything
    q.confirmed = rng() % 4 == 0;
    qsos.push_back(q);
  }
  auto t0 = Clock::now();
  build_log(qsos);
  std::printf("log of %d QSOs built in %.1f s (%d of prefix %s)\n", total,
              micros(Clock::now() - t0) / 1e6, big, big_prefix.c_str());

  // The calls looked up: half of the big prefix, the rest from all over, on all bands and modes.
  std::vector<std::tuple<std::string, const char*, const char*>> probes;
  for (int i = 0; i < 2000; ++i) {
    const Qso& q = qsos[i % 2 ? rng() % big : big + rng() % (total - big)];
    std::string call = q.call;
    if (i % 10 == 4) call = unworked[rng() % unworked.size()] + "1ZZ";
    probes.emplace_back(call, kBands[rng() % 9], kModes[rng() % 3]);
  }

  bool every_entry = false;  // the status from every entry of the prefix, read one by one
  const auto one_qso = [&](const std::string& call, const char* band, const char* mode,
                           std::string& status) {
    lookup::STR5 candidate;
    lookup::GETPREFIX(std::string_view(call), candidate);
    double ulat = 0, ulon = 0, lat = 0, lon = 0;
    lookup::GETLATLONG("USER", ulat, ulon);
    lookup::STR13 wanted = candidate;
    lookup::GETLATLONG(wanted, lat, lon);
    lookup::STR5 prefix = candidate;
    std::string country;
    lookup::GETPREFIXCOUNTRY(prefix.view(), prefix, country);
    if (lat == lookup::kUnknownLatitude) prefix = lookup::kUnknownPrefix;
    lookup::LOOKUPBANDSCONFIRMED(prefix.view());
    status = prefix.str();
    std::string sent;
    if (every_entry) {
      status = lookup::reference::status(status, band, mode);
    } else {
      lookup::FINDWORKEDPREFIXMODEBAND(status, mode, band, call, "", "", sent);
    }
    lookup::find_worked_before(call, band, mode);
  };

  // A first pass fills the page cache and the process's own memory; the figures are of the next.
  for (const auto& [call, band, mode] : probes) {
    std::string status;
    one_qso(call, band, mode, status);
  }
  const long resident_before = bench::resident_kib();
  for (bool read_all : {false, true}) {
    every_entry = read_all;
    std::vector<double> times;
    const std::size_t n = every_entry ? 200 : 100000;
    times.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& [call, band, mode] = probes[i % probes.size()];
      std::string status;
      const auto s = Clock::now();
      one_qso(call, band, mode, status);
      times.push_back(micros(Clock::now() - s));
    }
    const bench::Spread f = bench::spread(times);
    std::printf("%-34s median %7.1f us  99%% %8.1f us  worst %9.1f us  (%zu QSOs)\n",
                every_entry ? "whole set, reading every entry:" : "whole set:", f.median, f.p99,
                f.worst, n);
    if (!every_entry) {
      const long growth = bench::resident_kib() - resident_before;
      std::printf("resident memory grew by %.1f MiB over the %zu lookups\n", static_cast<double>(growth) / 1024, n);
      bench::figure("lookup_set_median_us", f.median);
      bench::figure("lookup_set_p99_us", f.p99);
      bench::figure("lookup_set_worst_us", f.worst);
      bench::figure("lookup_growth_kib", static_cast<double>(growth));
    }
  }
  every_entry = false;

  // The same set as the logger runs it, each lookup first looking whether another program
  // changed the reference files (logdb/reference_reads.h), in blocks interleaved with blocks
  // without the look: like for like. Back to back as here, the sets of one millisecond share a
  // look; with no such sharing every read of the set looks (three of them: the upper bound,
  // where a typed QSO's set costs one).
  {
    std::vector<double> plain, shared, every;
    constexpr std::size_t kBlock = 1000;
    for (std::size_t i = 0; i < 150000; ++i) {
      const std::size_t kind = (i / kBlock) % 3;
      if (i % kBlock == 0) {
        logdb::watch_reference_files(kind != 0);
        logdb::set_look_interval(kind == 2 ? std::chrono::microseconds(0) : std::chrono::milliseconds(1));
        logdb::refresh_reference_files();  // the first look of a block opens the files again
      }
      const auto& [call, band, mode] = probes[i % probes.size()];
      std::string status;
      const auto s = Clock::now();
      one_qso(call, band, mode, status);
      (kind == 0 ? plain : kind == 1 ? shared : every).push_back(micros(Clock::now() - s));
    }
    logdb::watch_reference_files(false);
    logdb::set_look_interval(std::chrono::milliseconds(1));
    const bench::Spread p = bench::spread(plain), sh = bench::spread(shared), e = bench::spread(every);
    std::printf("whole set with the look at the reference files: median %.1f us sharing looks, %.1f us every read"
                " looking, %.1f us without (99%%: %.1f, %.1f, %.1f)\n",
                sh.median, e.median, p.median, sh.p99, e.p99, p.p99);
  }

  // The 18 confirmed-band probes with the need status, ours against SQLite, same answers. SQLite
  // reads with the bytes of our cache (pages and what the record-file layer keeps beside them),
  // the like-for-like figure, then in a connection of its own with its default cache (2000 pages
  // of 4096 bytes). Each is timed in the same rounds as ours (bench::interleaved_rounds), both
  // warmed by the same untimed round first: the two SQLite connections are not in the same rounds,
  // so that neither works beside the other's cache. A side's figure of a round is the median of
  // its probes there, of the run the median of its rounds, and the ratio the median of the
  // rounds' ratios.
  Sqlite::load(qsos);
  const int like_pages = bench::like_sqlite_pages(logdb::PAGESTACKSIZE);
  std::vector<std::string> prefixes_probed;
  for (const auto& [call, band, mode] : probes) {
    lookup::STR5 candidate;
    lookup::GETPREFIX(std::string_view(call), candidate);
    prefixes_probed.push_back(lookup::resolve_prefix(candidate.view()).prefix.str());
  }
  // Our answers of the first warm-up round are the ones both sides give in every round.
  std::vector<std::string> want_status(probes.size()), want_flags(probes.size());
  int disagreements = 0, misses = 0;
  constexpr std::size_t kBlock = 250;
  struct Rounds {
    std::vector<double> ours, theirs;  // the median of each round
    std::vector<double> core;          // bench::core_probe_us in each round
    double worst_ours = 0, worst_theirs = 0;
  };
  const auto compare = [&](int cache_pages, int rounds) {
    Sqlite sql;
    sql.open(cache_pages);
    Rounds r;
    std::vector<double> times[2];  // of the round under way
    r.core = bench::interleaved_rounds(2, probes.size(), kBlock, rounds, [&](int side, int round, std::size_t first,
                                                                    std::size_t last) {
      for (std::size_t i = first; i < last; ++i) {
        const auto& [call, band, mode] = probes[i];
        const std::string& prefix = prefixes_probed[i];
        std::string status, flags;
        double us = 0;
        if (side == 0) {
          // As the logger comes to these probes: the call's prefix looked up just before.
          lookup::STR5 candidate;
          lookup::GETPREFIX(std::string_view(call), candidate);
          (void)lookup::resolve_prefix(candidate.view());
          const auto s = Clock::now();
          lookup::LOOKUPBANDSCONFIRMED(prefix);
          status = prefix;
          std::string sent;
          lookup::FINDWORKEDPREFIXMODEBAND(status, mode, band, call, "", "", sent);
          us = micros(Clock::now() - s);
          flags = our_confirmed();
          if (round < 0 && want_status[i].empty()) {
            want_status[i] = status;
            want_flags[i] = flags;
            misses += status == lookup::kNeedMixed;
          }
        } else {
          const auto s = Clock::now();
          status = sql.status(prefix, band, mode, flags);
          us = micros(Clock::now() - s);
        }
        if (round < 0) continue;
        times[side].push_back(us);
        (side == 0 ? r.worst_ours : r.worst_theirs) = std::max(side == 0 ? r.worst_ours : r.worst_theirs, us);
        disagreements += status != want_status[i] || flags != want_flags[i];
      }
      if (round >= 0 && last == probes.size()) {
        (side == 0 ? r.ours : r.theirs).push_back(bench::median(times[side]));
        times[side].clear();
      }
    });
    sql.close();
    return r;
  };
  constexpr int kRounds = 7, kDefaultRounds = 3;
  const Rounds like = compare(like_pages, kRounds);
  const Rounds dflt = compare(0, kDefaultRounds);
  std::printf("confirmed bands + need status, ours and SQLite in the same rounds after a warm-up round of each,\n"
              "alternating in blocks of %zu probes; median of each round in us:\n", kBlock);
  const auto line = [](const char* what, const std::vector<double>& rounds, double worst) {
    std::printf("  %-40s", what);
    for (double m : rounds) std::printf(" %6.1f", m);
    std::printf("   median of rounds %6.1f, worst probe %7.1f\n", bench::median(rounds), worst);
  };
  line("ours", like.ours, like.worst_ours);
  line("SQLite, the same cache bytes", like.theirs, like.worst_theirs);
  line("ours (beside SQLite's default cache)", dflt.ours, dflt.worst_ours);
  line("SQLite, its default cache", dflt.theirs, dflt.worst_theirs);
  const auto core_line = [](const char* what, const std::vector<double>& rounds) {
    std::printf("  %-40s", what);
    for (double c : rounds) std::printf(" %6.1f", c);
    std::printf("\n");
  };
  core_line("the core's state, same-bytes rounds", like.core);
  core_line("the core's state, default-cache rounds", dflt.core);
  const double like_ratio = bench::paired_ratio(like.ours, like.theirs);
  const double default_ratio = bench::paired_ratio(dflt.ours, dflt.theirs);
  bench::print_cache("lookup", logdb::PAGESTACKSIZE);
  std::printf("ratio ours / SQLite (median of the rounds' ratios): %.2f with the same cache bytes (%d pages), %.2f with"
              " its default cache   (%zu probes, %d of them unworked; answers differing: %d)\n",
              like_ratio, like_pages, default_ratio, probes.size(), misses, disagreements);
  bench::figure("status_ours_us", bench::median(like.ours));
  bench::figure("status_sqlite_us", bench::median(dflt.theirs));
  bench::figure("status_like_us", bench::median(like.theirs));
  bench::figure("status_like_ratio", like_ratio);
  bench::figure("status_sqlite_ratio", default_ratio);
  bench::figure("status_core_us", bench::median(like.core));
  bench::figure("status_differing", disagreements);

  // The log this benchmark wrote, checked by the maintenance tool from beside it.
  logdb::CLEANUPDATABASE();
  const std::string tool = (std::filesystem::absolute(argv[0]).parent_path() / "tarvin-db").string();
  const bool sound = std::filesystem::exists(tool) && bench::run_tool(tool, {"check", "BENCH"}).status == 0;
  std::printf("tarvin-db check of the log: %s\n", sound ? "passed" : "FAILED");
  bench::figure("lookup_log_check_failed", sound ? 0 : 1);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return disagreements == 0 && sound ? 0 : 1;
}
