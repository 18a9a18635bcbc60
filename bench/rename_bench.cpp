// A prefix rename in the log: M of N QSOs move from AB1 to AB2 (their records, worked-prefix keys
// and card-to-print keys), as atlased does it, against SQLite with the same rows and indexes
// doing the same change in one transaction. Both flush at the end only (atlased flushes every
// changed file once, before its "fx Now" pause); neither side locks anything.
//
// The walk as the rename Part writes it starts again from the first key of the index after
// every change; its cost is measured on a small log and shown beside ours on the same log.
//
// usage: rename_bench [N M]     (default 1000000 100000; run it in a scratch directory)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editors/prefix_rename.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/prefix_move.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
const char* const kPrefixes[] = {"AB", "AB12", "DL", "G", "JA", "K", "VE3", "ZS", "UA", "I"};

// QSO i: one in every N / M is under AB1; the others spread over prefixes around it.
logdb::QSOREC make_qso(long i, long n, long m) {
  logdb::QSOREC q;
  const bool moved = i % (n / m) == 0;
  q.PREFIX = moved ? "AB1" : kPrefixes[i % 10];
  q.CALL = q.PREFIX.str() + std::to_string(i % 100000);
  q.BAND = kBands[i % 9];
  q.MODE = i % 2 ? "CW" : "SSB";
  char date[8], time[8];
  std::snprintf(date, sizeof date, "%02ld%02ld%02ld", 80 + i / 400000 % 20, 1 + i / 30000 % 12, 1 + i / 1000 % 28);
  std::snprintf(time, sizeof time, "%02ld%02ld", i / 60 % 24, i % 60);
  q.QSODATE = date;
  q.QSOTIME = time;
  q.RSTSENT = "599";
  q.RSTRCVD = "599";
  q.QSLSENT = i % 5 == 0 ? "Y" : "N";
  q.QSLRCVD = i % 3 == 0 ? "Y" : "N";
  return q;
}

void make_log(const std::string& name, long n, long m) {
  for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
    std::filesystem::remove(name + ext);
  logdb::INITTACCESS();
  logdb::RADIDEZIFILENAME = name;
  logdb::OPENDATABASE();
  logdb::CHANGESPERFLUSH = 255;
  for (long i = 0; i < n; ++i) logdb::add_qso(make_qso(i, n, m));
  logdb::CLEANUPDATABASE();
}

void open_log(const std::string& name) {
  logdb::INITTACCESS();
  logdb::OPENFILE(logdb::DATF, name + ".DAT", logdb::QSOREC::kSize);
  logdb::OPENINDEX(logdb::WORKPREFIXINDEXFILE, name + ".IXW", 19, logdb::DUPLICATES);
  logdb::OPENINDEX(logdb::QSLPRINTINDEXFILE, name + ".IXQ", 19, logdb::DUPLICATES);
}

void close_log() {
  logdb::FLUSHFILE(logdb::DATF);
  logdb::FLUSHINDEX(logdb::WORKPREFIXINDEXFILE);
  logdb::FLUSHINDEX(logdb::QSLPRINTINDEXFILE);
  logdb::CLOSEFILE(logdb::DATF);
  logdb::CLOSEINDEX(logdb::WORKPREFIXINDEXFILE);
  logdb::CLOSEINDEX(logdb::QSLPRINTINDEXFILE);
}

// The walk as the Part writes it: after each change, from the first key of the index again.
long literal_walk(std::string_view old_prefix, std::string_view new_prefix) {
  const std::string start = logdb::worked_prefix_start(old_prefix).str();
  long moved = 0;
  for (bool changed = true; changed;) {
    changed = false;
    logdb::CLEARKEY(logdb::WORKPREFIXINDEXFILE);
    logdb::TAKEYSTR key;
    int32_t r = 0;
    for (logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key); logdb::OK;
         logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key)) {
      if (key.view().substr(0, start.size()) != start) continue;
      logdb::TAKEYSTR gone = key;
      logdb::DELETEKEY(logdb::WORKPREFIXINDEXFILE, r, gone);
      logdb::TAKEYSTR added(std::string(new_prefix) + key.str().substr(old_prefix.size()));
      logdb::ADDKEY(logdb::WORKPREFIXINDEXFILE, r, added);
      ++moved;
      changed = true;
      break;
    }
  }
  return moved;
}

void check_sql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

double sqlite_rename(long n, long m) {
  std::filesystem::remove("rename.sqlite");
  sqlite3* db = nullptr;
  check_sql(sqlite3_open("rename.sqlite", &db), db, "open");
  check_sql(sqlite3_exec(db,
                         "CREATE TABLE qso(rec INTEGER PRIMARY KEY, call TEXT, prefix TEXT, band TEXT, mode TEXT,"
                         " qslsent TEXT, qslrcvd TEXT, wpkey BLOB, qslkey BLOB);"
                         "CREATE INDEX ixw ON qso(wpkey, rec);"
                         "CREATE INDEX ixq ON qso(qslkey, rec) WHERE qslkey IS NOT NULL;",
                         nullptr, nullptr, nullptr),
            db, "schema");
  check_sql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  check_sql(sqlite3_prepare_v2(db, "INSERT INTO qso VALUES(NULL,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  for (long i = 0; i < n; ++i) {
    const logdb::QSOREC q = make_qso(i, n, m);
    const std::string wp = logdb::worked_prefix_key(q).str(), cp = logdb::card_to_print_key(q).str().substr(0, 19);
    sqlite3_bind_text(ins, 1, q.CALL.data(), static_cast<int>(q.CALL.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, q.PREFIX.data(), static_cast<int>(q.PREFIX.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, q.BAND.data(), static_cast<int>(q.BAND.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, q.MODE.data(), static_cast<int>(q.MODE.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, q.QSLSENT.data(), 1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, q.QSLRCVD.data(), 1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 7, wp.data(), static_cast<int>(wp.size()), SQLITE_TRANSIENT);
    if (q.QSLSENT == "Y") sqlite3_bind_blob(ins, 8, cp.data(), static_cast<int>(cp.size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(ins, 8);
    check_sql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  const auto t = Clock::now();
  // The same change: prefix, worked-prefix key ("AB1\" -> "AB2\"), card-to-print key.
  check_sql(sqlite3_exec(db,
                         "BEGIN;"
                         "UPDATE qso SET prefix = 'AB2', wpkey = CAST('AB2' || substr(CAST(wpkey AS TEXT), 4) AS BLOB),"
                         " qslkey = CASE WHEN qslkey IS NULL THEN NULL ELSE"
                         "  CAST(substr('SENDAB2' || call, 1, 19) AS BLOB) END"
                         " WHERE wpkey >= CAST('AB1\\' AS BLOB) AND wpkey < CAST('AB1]' AS BLOB) AND prefix = 'AB1';"
                         "COMMIT;",
                         nullptr, nullptr, nullptr),
            db, "update");
  const double s = seconds_since(t);
  sqlite3_close(db);
  std::filesystem::remove("rename.sqlite");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 2 ? std::atol(argv[1]) : 1000000;
  const long m = argc > 2 ? std::atol(argv[2]) : 100000;
  platform::start_headless();

  std::printf("log of %ld QSOs, %ld of them under AB1\n", n, m);
  const auto t0 = Clock::now();
  make_log("RENAME", n, m);
  std::printf("  building the log:                 %8.2f s\n", seconds_since(t0));
  open_log("RENAME");
  long lines = 0;
  const auto t1 = Clock::now();
  const int moved = logdb::move_log_prefix("AB1", "AB2", editors::trace_watch([&](std::string_view) { ++lines; }));
  close_log();
  const double ours = seconds_since(t1);
  std::printf("  atlased rename (walk + flush):    %8.2f s  (%d QSOs moved, %ld trace lines)\n", ours, moved, lines);
  // The same number of trace lines written into a record window of the headless console (the
  // terminal shows the cells once the program next waits for a key).
  platform::set_output_area(12, 4, 69, 19);
  const auto tw = Clock::now();
  for (long i = 0; i < lines; ++i) {
    platform::write("fx 788 Key Added=AB2\\14\\CW\\X=TRUE");
    platform::line_feed();
  }
  std::printf("  its trace on the screen:          %8.2f s\n", seconds_since(tw));
  const double sql = sqlite_rename(n, m);
  std::printf("  SQLite UPDATE in a transaction:   %8.2f s  (ratio %.2f)\n", sql, ours / sql);

  // The Part's walk from the first key after each change, beside ours, on a small log.
  const long small_n = 20000, small_m = 1000;
  make_log("LITERAL", small_n, small_m);
  open_log("LITERAL");
  const auto t2 = Clock::now();
  const long literal = literal_walk("AB1", "AB2");
  const double literal_s = seconds_since(t2);
  close_log();
  make_log("LITERAL", small_n, small_m);
  open_log("LITERAL");
  const auto t3 = Clock::now();
  logdb::move_log_prefix("AB1", "AB2", editors::trace_watch([](std::string_view) {}));
  const double ours_small = seconds_since(t3);
  close_log();
  std::printf("log of %ld QSOs, %ld under AB1, worked-prefix keys only:\n", small_n, small_m);
  std::printf("  walk from the first key each time: %7.3f s  (%ld keys moved)\n", literal_s, literal);
  std::printf("  walk re-positioned on the prefix:  %7.3f s  (ratio %.0f; records and cards moved too)\n", ours_small,
              literal_s / ours_small);
  for (const char* base : {"RENAME", "LITERAL"})
    for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
      std::filesystem::remove(std::string(base) + ext);
  return 0;
}
