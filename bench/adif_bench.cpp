// Figures for ADIF export and import on a large log: the wall time and the peak memory (largest
// resident set) of the real tarvin-db commands, each in its own process, beside two baselines
// on the same files: the dump in date-time order (the same index walk and record reads as the
// export, written as CSV without the note, country and DXCC look-ups), and the import's dry run
// (reading, mapping and prefix look-ups without any write).
//
// Beside the import, SQLite stores the QSOs of the file (read from the log it was exported from,
// in that log's order, each with its note) with the same indexes, after the dry run's time (the
// same reading, mapping and look-ups), given the same total memory as the import into the empty
// log: its page cache (tools::kBulkCachePages) and what the record-file layer keeps beside it,
// plus the sort buffers of the indexes built at the end (logdb::kBuildSortMemory), all as
// SQLite's cache (bench::total_sqlite_pages). Twice: its indexes kept up by the inserts, and made
// by CREATE INDEX after the rows in the same transaction (its sorter may use as many bytes again
// beside its cache). Both commit once at the end with synchronous=FULL and the rollback journal;
// the import flushes the log at least once a second and at its end.
//
// usage: adif_bench [N] [--no-baselines]     (default N = 1000000; run in a scratch directory
//        with room for the log, a copy and the ADIF file, about 400 bytes a QSO; --no-baselines
//        measures the export, the import, its dry run and SQLite's rows alone)
// The log is bench::build_station_log's (the shared add, a note on every tenth QSO); its prefix
// database comes from /usr/share/hamradio-files/cty.dat when it is there, so that the prefixes,
// countries and DXCC numbers are the real ones.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/station_log.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "tools/cmd_import_adif.h"

namespace {

using bench::Clock;
using Measured = bench::ToolRun;
using bench::run_tool;

// The live QSOs of log `name`, in the order of its records.
std::vector<logdb::QSOREC> read_log(const std::string& name) {
  logdb::INITTACCESS(logdb::PAGESTACKSIZE);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = name;
  logdb::OPENDATABASE();
  std::vector<logdb::QSOREC> qsos;
  logdb::for_each_live_qso([&](int32_t, const logdb::QSOREC& q) { qsos.push_back(q); });
  logdb::CLEANUPDATABASE();
  return qsos;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 1000000;
  bool baselines = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-baselines") baselines = false;
    else n = std::stol(argv[i]);
  }
  const std::string bin = (std::filesystem::path(argv[0]).parent_path() / "tarvin-db").string();
  if (!std::filesystem::exists(bin)) {
    std::fprintf(stderr, "adif_bench: %s not found (build tarvin-db beside the benchmark)\n", bin.c_str());
    return 1;
  }
  const auto t0 = Clock::now();
  const bool countries = bench::import_countries({});
  bench::build_station_log("Bench", n);
  std::printf("ADIF export and import, %ld QSOs (log built in %.1f s; prefix database %s)\n", n,
              std::chrono::duration<double>(Clock::now() - t0).count(),
              countries ? "from the country file" : "missing: every prefix UNK");

  const Measured exported = run_tool(bin, {"export-adif", "Bench", "-o", "bench.adi"});
  bench::print_run("export-adif", exported, n);
  bench::figure("peak_export_adif_kib", static_cast<double>(exported.peak_kib));
  if (baselines)
    bench::print_run("  baseline: dump --order datetime (CSV)", run_tool(bin, {"dump", "Bench", "--order", "datetime"}), n);
  const auto size = std::filesystem::file_size("bench.adi");
  std::printf("  ADIF file: %.1f MiB, %.0f bytes a QSO\n", static_cast<double>(size) / 1048576.0,
              static_cast<double>(size) / static_cast<double>(n));

  const Measured imported = run_tool(bin, {"import-adif", "Copy", "bench.adi"});
  bench::print_run("import-adif into an empty log", imported, n);
  bench::figure("peak_import_adif_kib", static_cast<double>(imported.peak_kib));
  bench::figure("adif_import_ours_s", imported.seconds);
  const Measured dry = run_tool(bin, {"import-adif", "Dry", "bench.adi", "--dry-run"});
  bench::print_run("  baseline: import-adif --dry-run (no writes)", dry, n);
  bench::figure("adif_dry_run_s", dry.seconds);

  // SQLite's rows: the QSOs of the log the file was exported from, the i-th with note_text(i) as
  // build_station_log stored it: what the import stores, field by field, though in the order of
  // the file (the date-time keys') where SQLite takes them in the order they were made.
  const auto stored = read_log("Bench");
  const std::size_t imported_count = read_log("Copy").size();
  const int total_pages = bench::total_sqlite_pages(tools::kBulkCachePages);
  // import-adif gives a card sent and not received its card-outstanding entry: SQLite's
  // QSL index holds the entries derived from the records, as ours.
  const bench::SqliteLoad with_rows =
      bench::load_sqlite("bench.sqlite", stored, {.cache_pages = total_pages, .notes = true});
  const bench::SqliteLoad after_rows = bench::load_sqlite(
      "bench.sqlite", stored,
      {.cache_pages = total_pages, .notes = true, .indexes = bench::SqliteIndexes::kAfterRows});
  std::filesystem::remove("bench.sqlite");
  std::printf("SQLite, %d pages of cache (the import's total memory), %zu QSOs with notes:\n", total_pages,
              stored.size());
  for (const auto& [what, load] : {std::pair{"indexes kept up by the inserts", with_rows},
                                   std::pair{"rows first, then CREATE INDEX", after_rows}})
    std::printf("  %-34s %8.2f s; with the dry run %8.2f s, ours / it %.2f; SQLite heap peak %.1f MiB\n", what,
                load.seconds, dry.seconds + load.seconds, imported.seconds / (dry.seconds + load.seconds),
                load.heap_kib / 1024);
  bench::figure("adif_total_s", dry.seconds + with_rows.seconds);
  bench::figure("adif_after_s", dry.seconds + after_rows.seconds);
  bench::figure("adif_total_heap_kib", with_rows.heap_kib);
  bench::figure("adif_after_heap_kib", after_rows.heap_kib);
  bench::print_total("adif", tools::kBulkCachePages);
  const bool rows_equal = stored.size() == static_cast<std::size_t>(n) && imported_count == stored.size();
  if (!rows_equal) std::printf("the import stored %zu QSOs, SQLite %zu, of %ld\n", imported_count, stored.size(), n);
  bench::figure("adif_rows_differing", rows_equal ? 0 : 1);

  if (baselines)
    bench::print_run("import-adif again, --skip-duplicates (all dupes)",
                     run_tool(bin, {"import-adif", "Copy", "bench.adi", "--skip-duplicates"}), n);
  // The independent check of both logs this benchmark wrote.
  const bool sound = run_tool(bin, {"check", "Bench"}).status == 0 && run_tool(bin, {"check", "Copy"}).status == 0;
  std::printf("tarvin-db check of both logs: %s\n", sound ? "passed" : "FAILED");
  bench::figure("adif_logs_check_failed", sound ? 0 : 1);
  return sound && exported.status == 0 && imported.status == 0 ? 0 : 1;
}
