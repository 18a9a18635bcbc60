#pragma once
// What the benchmarks share: the clock, the call signs they log, and SQLite's side of the QSO
// table with the four indexes of a log.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "logdb/globvar.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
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
  auto bind = [&](int i, std::string_view s) {
    sqlite3_bind_text(ins, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  };
  auto bind_key = [&](int i, std::string_view s) {
    sqlite3_bind_blob(ins, i, s.data(), static_cast<int>(std::min<std::size_t>(s.size(), 19)), SQLITE_TRANSIENT);
  };
  for (const auto& q : qsos) {
    bind(1, q.CALL); bind(2, q.PREFIX); bind(3, q.QSODATE); bind(4, q.QSOTIME); bind(5, q.BAND); bind(6, q.MODE);
    bind(7, q.RSTSENT); bind(8, q.RSTRCVD); bind(9, q.QSLSENT); bind(10, q.QSLRCVD);
    bind_key(11, logdb::call_sign_key(q).view());
    bind_key(12, logdb::date_time_key(q).view());
    bind_key(13, logdb::worked_prefix_key(q).view());
    if (q.QSLSENT == "Y") bind_key(14, logdb::card_to_print_key(q).view()); else sqlite3_bind_null(ins, 14);
    check_sql(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

}  // namespace bench
