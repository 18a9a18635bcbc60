// Figures for ADIF export and import on a large log: the wall time and the peak memory (largest
// resident set) of the real tarvin-db commands, each in its own process, beside two baselines
// on the same files: the dump in date-time order (the same index walk and record reads as the
// export, written as CSV without the note, country and DXCC look-ups), and the import's dry run
// (reading, mapping and prefix look-ups without any write).
//
// usage: adif_bench [N] [--no-baselines]     (default N = 1000000; run in a scratch directory
//        with room for the log, a copy and the ADIF file, about 400 bytes a QSO; --no-baselines
//        measures the export and the import alone)
// The log is bench::build_station_log's (the shared add, a note on every tenth QSO); its prefix
// database comes from /usr/share/hamradio-files/cty.dat when it is there, so that the prefixes,
// countries and DXCC numbers are the real ones.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/station_log.h"

namespace {

using bench::Clock;
using Measured = bench::ToolRun;
using bench::run_tool;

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
  if (baselines) {
    bench::print_run("  baseline: import-adif --dry-run (no writes)",
                     run_tool(bin, {"import-adif", "Dry", "bench.adi", "--dry-run"}), n);
    bench::print_run("import-adif again, --skip-duplicates (all dupes)",
                     run_tool(bin, {"import-adif", "Copy", "bench.adi", "--skip-duplicates"}), n);
  }
  // The independent check of both logs this benchmark wrote.
  const bool sound = run_tool(bin, {"check", "Bench"}).status == 0 && run_tool(bin, {"check", "Copy"}).status == 0;
  std::printf("tarvin-db check of both logs: %s\n", sound ? "passed" : "FAILED");
  bench::figure("adif_logs_check_failed", sound ? 0 : 1);
  return sound && exported.status == 0 && imported.status == 0 ? 0 : 1;
}
