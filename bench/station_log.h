#pragma once
// A station's log for the benchmarks that run the real programs on it: the prefix database from
// the country file (the standard one when it is installed, else the source tree's small one),
// and a log of N QSOs with real prefixes, as the entry form would have stored them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "lookup/callview.h"
#include "lookup/cty.h"
#include "lookup/pfxfind.h"

namespace bench {

inline constexpr const char* kCtyDat = "/usr/share/hamradio-files/cty.dat";

// Imports the country file into the current directory; false when none was found (every
// prefix is then unknown). `user` gives the station record (none when its call is empty).
inline bool import_countries(const lookup::CtyImportOptions& user) {
  std::ifstream in(kCtyDat);
  if (!in) {
    const char* root = std::getenv("TARVIN_SOURCE");
    if (root != nullptr) in.open(std::filesystem::path(root) / "testdata" / "cty_small.dat");
  }
  if (!in) return false;
  lookup::import_cty(std::string(std::istreambuf_iterator<char>(in), {}), user);
  return true;
}

// The log `name` of n generated QSOs (generated_qso) with their prefixes looked up, a note on one
// in ten (note_text). Returns a sample of the calls it holds, one in every n / 1000.
inline std::vector<std::string> build_station_log(const std::string& name, long n) {
  static const char* const kPrefixes[] = {"DL", "K",  "W",  "N",  "JA", "G",  "F",  "I",  "EA",
                                          "VK", "VE", "PY", "UA", "SM", "OH", "ON", "PA", "OK",
                                          "SP", "HA", "LU", "ZS", "VU", "BY", "ZL", "YB", "9A"};
  static const char* const kSent[] = {"Y", "P", "P", "N"};
  static const char* const kRcvd[] = {"N", "N", "Y", "D"};
  logdb::INITTACCESS(1024);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = name;
  logdb::OPENDATABASE();
  std::vector<std::string> sample;
  const long every = std::max(1L, n / 1000);
  std::mt19937 rng(18);
  long minute = 0;
  for (long i = 0; i < n; ++i) {
    logdb::QSOREC q = generated_qso(rng, kPrefixes[rng() % std::size(kPrefixes)], minute);
    lookup::STR5 candidate;
    lookup::GETPREFIX(q.CALL.view(), candidate);
    q.PREFIX = lookup::resolve_prefix(candidate.view()).prefix;
    q.QSLSENT = kSent[rng() % 4];
    q.QSLRCVD = kRcvd[rng() % 4];
    add_with_note(q, static_cast<std::size_t>(i));
    if (i % every == 0) sample.push_back(q.CALL.str());
  }
  logdb::FLUSHLOG();
  logdb::CLEANUPDATABASE();
  return sample;
}

}  // namespace bench
