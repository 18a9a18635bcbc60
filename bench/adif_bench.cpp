// Figures for ADIF export and import on a large log: the wall time and the peak memory (largest
// resident set) of the real tarvin-db commands, each in its own process, beside two baselines
// on the same files: the dump in date-time order (the same index walk and record reads as the
// export, written as CSV without the note, country and DXCC look-ups), and the import's dry run
// (reading, mapping and prefix look-ups without any write).
//
// usage: adif_bench [N]     (default N = 1000000; run in a scratch directory with room for
//                            the log, a copy and the ADIF file, about 400 bytes a QSO)
// The log is built here with the shared add and a note on every tenth QSO; its prefix database
// comes from /usr/share/hamradio-files/cty.dat when it is there, so that the prefixes, countries
// and DXCC numbers are the real ones.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "lookup/callview.h"
#include "lookup/cty.h"
#include "lookup/pfxfind.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCtyDat = "/usr/share/hamradio-files/cty.dat";
const char* const kPrefixes[] = {"DL", "K", "W", "N", "JA", "G", "F", "I", "EA", "VK", "VE", "PY", "UA", "SM",
                                 "OH", "ON", "PA", "OK", "SP", "HA", "LU", "ZS", "VU", "BY", "ZL", "YB", "9A"};
const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
const char* const kModes[] = {"CW", "SSB", "ASK"};
const char* const kSent[] = {"Y", "P", "P", "N"};
const char* const kRcvd[] = {"N", "N", "Y", "D"};

using Measured = bench::ToolRun;
using bench::run_tool;

void print(const char* what, const Measured& m, long qsos) {
  std::printf("%-48s %8.2f s %10.0f QSOs/s  peak %7.1f MiB%s\n", what, m.seconds,
              static_cast<double>(qsos) / m.seconds, static_cast<double>(m.peak_kib) / 1024.0,
              m.status == 0 ? "" : "  (exit status not 0)");
}

void build_log(long n) {
  std::ifstream cty(kCtyDat);
  if (cty) {
    std::stringstream text;
    text << cty.rdbuf();
    lookup::import_cty(text.str(), {});
  }
  logdb::INITTACCESS(1024);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = "Bench";
  logdb::OPENDATABASE();
  std::mt19937 rng(18);
  int minute = 0;
  for (long i = 0; i < n; ++i) {
    logdb::QSOREC q;
    char call[16], date[8], time[8];
    std::snprintf(call, sizeof call, "%s%u%c%c%c", kPrefixes[rng() % std::size(kPrefixes)], static_cast<unsigned>(rng() % 10),
                  'A' + static_cast<char>(rng() % 26), 'A' + static_cast<char>(rng() % 26),
                  'A' + static_cast<char>(rng() % 26));
    q.CALL = call;
    lookup::STR5 candidate;
    lookup::GETPREFIX(q.CALL.view(), candidate);
    q.PREFIX = lookup::resolve_prefix(candidate.view()).prefix;
    // 1988 to 2026: across the century, as the window reads it.
    minute += 1 + static_cast<int>(rng() % 19);
    const int day = minute / 1440, in_day = minute % 1440;
    std::snprintf(date, sizeof date, "%02d%02d%02d", (88 + day / 336) % 100, 1 + day / 28 % 12, 1 + day % 28);
    std::snprintf(time, sizeof time, "%02d%02d", in_day / 60, in_day % 60);
    q.QSODATE = date;
    q.QSOTIME = time;
    q.BAND = kBands[rng() % 9];
    q.MODE = kModes[rng() % 3];
    q.RSTSENT = q.MODE == "SSB" ? " 59" : "599";
    q.RSTRCVD = q.RSTSENT;
    q.QSLSENT = kSent[rng() % 4];
    q.QSLRCVD = kRcvd[rng() % 4];
    logdb::add_qso(q);
    if (i % 10 == 0) {
      logdb::NOTESREC note;
      note.NOTES = "QSL VIA BURO, TNX " + std::to_string(i);
      logdb::store_note(note, q);
    }
  }
  logdb::FLUSHLOG();
  logdb::CLEANUPDATABASE();
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::stol(argv[1]) : 1000000;
  const std::string bin = (std::filesystem::path(argv[0]).parent_path() / "tarvin-db").string();
  if (!std::filesystem::exists(bin)) {
    std::fprintf(stderr, "adif_bench: %s not found (build tarvin-db beside the benchmark)\n", bin.c_str());
    return 1;
  }
  const auto t0 = Clock::now();
  build_log(n);
  std::printf("ADIF export and import, %ld QSOs (log built in %.1f s; prefix database %s)\n", n,
              std::chrono::duration<double>(Clock::now() - t0).count(),
              std::filesystem::exists(kCtyDat) ? "from cty.dat" : "missing: every prefix UNK");

  const Measured exported = run_tool(bin, {"export-adif", "Bench", "-o", "bench.adi"});
  print("export-adif", exported, n);
  bench::figure("peak_export_adif_kib", static_cast<double>(exported.peak_kib));
  print("  baseline: dump --order datetime (CSV)", run_tool(bin, {"dump", "Bench", "--order", "datetime"}), n);
  const auto size = std::filesystem::file_size("bench.adi");
  std::printf("  ADIF file: %.1f MiB, %.0f bytes a QSO\n", static_cast<double>(size) / 1048576.0,
              static_cast<double>(size) / static_cast<double>(n));

  const Measured imported = run_tool(bin, {"import-adif", "Copy", "bench.adi"});
  print("import-adif into an empty log", imported, n);
  bench::figure("peak_import_adif_kib", static_cast<double>(imported.peak_kib));
  print("  baseline: import-adif --dry-run (no writes)", run_tool(bin, {"import-adif", "Dry", "bench.adi", "--dry-run"}), n);
  print("import-adif again, --skip-duplicates (all dupes)",
        run_tool(bin, {"import-adif", "Copy", "bench.adi", "--skip-duplicates"}), n);
  // The independent check of both logs this benchmark wrote.
  const bool sound = run_tool(bin, {"check", "Bench"}).status == 0 && run_tool(bin, {"check", "Copy"}).status == 0;
  std::printf("tarvin-db check of both logs: %s\n", sound ? "passed" : "FAILED");
  bench::figure("adif_logs_check_failed", sound ? 0 : 1);
  return sound && exported.status == 0 && imported.status == 0 ? 0 : 1;
}
