// The contest import against SQLite, in one run: N result-file lines into an empty log with the
// importer's 5-page cache, beside SQLite inserting the same rows with the same four indexes.
//
//   parse     reading the file, taking the fields and resolving every prefix (the same work on
//             both sides, done once here to show its share; each candidate prefix is looked up
//             once, as the import does it)
//   import    resload's whole import of the file (parse + store), against the parse + SQLite's
//             inserts in one transaction, committed and closed
//   store     (the side figures) the parsed QSOs into the log alone, and SQLite without syncs
//
// Like for like: both sides write each row once with the same key texts (the QSL index holds
// the entry each record calls for, here a card to print for every QSO; a partial index in
// SQLite), take one writer's lock for the whole run
// and make the result durable at the end (ours: the records, then each index it builds, then
// the close; SQLite's commit with its journal, which makes it atomic; ours is not). The cache: ours 5
// pages of 1853 bytes and what the record-file layer keeps beside them; SQLite with the same
// bytes (bench::like_sqlite_pages), the like-for-like figure, and with 5 pages, the wording.
// Our import into the empty log builds its indexes at the end in sort buffers of
// logdb::kBuildSortMemory beside that cache; SQLite given that total as its cache
// (bench::total_sqlite_pages) stores the rows twice more: its indexes kept up by the inserts, and
// made by CREATE INDEX after the rows in the same transaction (its sorter may use as many bytes
// again beside its cache). The same rows, keys and commit as above.
//
// The floor: the bytes the import's log ends with, written and synced without any index work
// (bench::write_floor), after the parse.
//
// Then the resload program itself imports the file into a new log in its own process: its time
// and peak memory, and `tarvin-db check` of the log it made (both from beside this program).
// Every log written here is checked.
//
// usage: resload_bench [N] [--no-side] [--no-program] [--like-only]     (default N = 1000000)
//   --no-side     without the store alone and SQLite without syncs (not in bench/run.sh's table)
//   --no-program  without the resload program (its peak memory does not change between runs)
//   --like-only   SQLite with our cache's bytes only, not with 5 pages nor with the total memory
// Call signs from /usr/share/hamradio-files/MASTER.SCP and prefixes from its cty.dat when they
// are there; otherwise generated calls and testdata/cty_small.dat.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "importer/import.h"
#include "importer/resline.h"
#include "importer/resload.h"
#include "logdb/bulkload.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "lookup/cty.h"
#include "platform/system.h"

namespace {

using bench::Clock;
using bench::seconds_since;

constexpr const char* kCtyDat = "/usr/share/hamradio-files/cty.dat";

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// N lines of a long contest in time order; a fifth of the calls make four fifths of the QSOs.
void write_result_file(const std::string& name, const std::vector<std::string>& calls, std::size_t n) {
  std::mt19937 rng(42);
  const std::size_t popular = std::max<std::size_t>(1, calls.size() / 5);
  const char* const bands[] = {" 10", " 15", " 20", " 40", " 80", "160"};
  std::FILE* out = std::fopen(name.c_str(), "w");
  int minute = 0;
  for (std::size_t i = 0; i < n; ++i) {
    minute += static_cast<int>(rng() % 2);
    const int day = minute / 1440 % 336, in_day = minute % 1440;
    const std::string& call = calls[rng() % 5 ? rng() % popular : rng() % calls.size()];
    char date[12];
    std::snprintf(date, sizeof date, "%d/%d/%02d", 1 + day / 28, 1 + day % 28, 88 + minute / (1440 * 336) % 10);
    std::fprintf(out, "%-8s %02d%02d      %s %-14s %s\r\n", date, in_day / 60, in_day % 60, bands[rng() % 6],
                 call.c_str(), rng() % 2 ? "599" : "59 ");
  }
  std::fclose(out);
}

void make_reference_files(const std::filesystem::path& source_root) {
  std::string text = read_text(kCtyDat);
  if (text.empty()) text = read_text(source_root / "testdata" / "cty_small.dat");
  lookup::CtyImportOptions options;
  options.call = "N0CALL";
  options.latitude = "39.05";
  options.longitude = "95.68";
  const lookup::CtyImportReport r = lookup::import_cty(text, options);
  std::printf("prefix database: %d prefixes, %d translations\n", r.prefixes_written, r.translations_written);
}

void open_empty_log(const std::string& name) {
  bench::remove_log(name);
  logdb::INITTACCESS(importer::kPageStackSize);
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = name;
  logdb::OPENDATABASE();
}

// resload's import of the whole file into the log Import.
double tarvin_import(const std::string& file, int32_t& stored) {
  const auto t = Clock::now();
  open_empty_log("Import");
  importer::LogFile f;
  f.open(file);
  importer::ImportOptions options;
  options.qsl = true;  // every QSO with a card to print, as the prepared rows have it
  stored = importer::import_log(f, options).stored;
  importer::close_log_flushed();
  return seconds_since(t);
}

// The QSOs the import would store, read and resolved as it does it.
std::vector<logdb::QSOREC> prepare(const std::string& file, double& seconds) {
  open_empty_log("Prepare");  // the reference files, as the import has them
  const auto t = Clock::now();
  std::vector<logdb::QSOREC> out;
  importer::PrefixMemo memo;
  importer::LogFile f;
  f.open(file);
  for (std::string line; f.read_line(line);) {
    const importer::ParsedLine p = importer::parse_result_line(line);
    if (p.kind == importer::LineKind::kEnd) break;
    if (p.kind == importer::LineKind::kQso) out.push_back(importer::qso_to_store(p.qso, true, memo));
  }
  seconds = seconds_since(t);
  logdb::CLEANUPDATABASE();
  bench::remove_log("Prepare");
  return out;
}

// The prepared QSOs stored into the log Bench.
double tarvin_store(const std::vector<logdb::QSOREC>& qsos) {
  open_empty_log("Bench");
  const auto t = Clock::now();
  // As the import stores them into an empty log: the records first, the indexes at the end.
  const bool bulk = logdb::begin_bulk_load();
  for (const auto& q : qsos) {
    if (bulk) {
      logdb::bulk_add_qso(q);
    } else {
      logdb::add_qso(q);
    }
  }
  if (bulk) logdb::finish_bulk_load();
  importer::close_log_flushed();
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 1000000;
  bool side = true, program = true, all_caches = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--no-side") side = false;
    else if (a == "--no-program") program = false;
    else if (a == "--like-only") all_caches = false;
    else n = static_cast<std::size_t>(std::atol(argv[i]));
  }
  const std::filesystem::path source_root = std::filesystem::absolute(argv[0]).parent_path() / ".." / ".." / "..";
  const char* root = std::getenv("TARVIN_SOURCE");

  char tmpl[] = "/tmp/tarvin-resload-bench-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  std::filesystem::current_path(dir);
  platform::start_headless();

  bool real = false;
  const auto calls = bench::load_calls(real);
  std::printf("call signs: %zu %s\n", calls.size(), real ? "from MASTER.SCP" : "generated (MASTER.SCP not found)");
  make_reference_files(root != nullptr ? std::filesystem::path(root) : source_root);
  write_result_file("BENCH.RES", calls, n);
  std::printf("result file: %zu lines, %.1f MB; our page cache: %d pages\n\n", n,
              static_cast<double>(std::filesystem::file_size("BENCH.RES")) / 1e6, importer::kPageStackSize);

  int32_t stored = 0;
  const double import_t = tarvin_import("BENCH.RES", stored);
  const bench::Floor floor = bench::write_floor("Import");
  double prep = 0;
  const auto qsos = prepare("BENCH.RES", prep);
  if (static_cast<std::size_t>(stored) != qsos.size())
    std::printf("stored counts differ: import %d, prepared %zu\n", stored, qsos.size());
  const int like_pages = bench::like_sqlite_pages(importer::kPageStackSize);
  const auto against = [&](const char* what, double sqlite_store_s) {
    std::printf("  %-44s %8.3f s  ours / it %.2f\n", what, prep + sqlite_store_s, import_t / (prep + sqlite_store_s));
  };
  std::printf("parse and prefixes (both sides)                %8.3f s\n", prep);
  std::printf("resload's import, ours                         %8.3f s   (target: ours / SQLite <= 0.40)\n", import_t);
  const double store_like = bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = like_pages}).seconds;
  against(("parse + SQLite, " + std::to_string(like_pages) + " pages (our cache's bytes)").c_str(), store_like);
  bench::figure("import_like_s", prep + store_like);
  if (all_caches) {
    const double store_s = bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = importer::kPageStackSize}).seconds;
    against("parse + SQLite, 5 pages", store_s);
    bench::figure("import_sqlite_s", prep + store_s);
    const int total_pages = bench::total_sqlite_pages(importer::kPageStackSize);
    const std::string total = std::to_string(total_pages) + " pages (cache + sort buffers)";
    const bench::SqliteLoad with_rows = bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = total_pages});
    against(("parse + SQLite, " + total).c_str(), with_rows.seconds);
    const bench::SqliteLoad after_rows =
        bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = total_pages, .indexes = bench::SqliteIndexes::kAfterRows});
    against(("parse + SQLite, " + total + ", indexes after").c_str(), after_rows.seconds);
    std::printf("  SQLite heap peak: %.1f MiB with the indexes kept up, %.1f MiB making them after the rows\n",
                with_rows.heap_kib / 1024, after_rows.heap_kib / 1024);
    bench::figure("import_total_s", prep + with_rows.seconds);
    bench::figure("import_after_s", prep + after_rows.seconds);
    bench::figure("import_total_heap_kib", with_rows.heap_kib);
    bench::figure("import_after_heap_kib", after_rows.heap_kib);
  }
  if (side) {
    const double store_fast =
        bench::load_sqlite("bench.sqlite", qsos, {.cache_pages = importer::kPageStackSize, .durable = false}).seconds;
    against("parse + SQLite, 5 pages, no journal, no sync", store_fast);
    const double store_t = tarvin_store(qsos);
    std::printf("the store alone (no parse): ours %.3f s, SQLite 5 pages without syncs %.3f s\n", store_t,
                store_fast);
  }
  std::printf("floor of the import's log: %.3f s (%.1f MB written, 1 MiB writes, one fdatasync a file); import / "
              "(parse + floor) %.2f\n",
              floor.seconds, static_cast<double>(floor.bytes) / 1e6, import_t / (prep + floor.seconds));
  bench::print_cache("resload", importer::kPageStackSize);
  if (all_caches) {
    std::printf("SQLite also with 5 x 4096 bytes (as many pages as ours)\n");
    bench::print_total("resload", importer::kPageStackSize);
  }
  std::printf("\n%.2f us a QSO for the whole import\n", 1e6 * import_t / static_cast<double>(n));
  bench::figure("import_ours_s", import_t);
  bench::figure("import_floor_s", prep + floor.seconds);

  const std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
  const std::string tool = (bin / "tarvin-db").string();
  const auto check = [&](const char* log) {
    const bool passed = bench::run_tool(tool, {"-C", dir.string(), "check", log}).status == 0;
    std::printf("tarvin-db check of the log %s: %s\n", log, passed ? "passed" : "FAILED");
    return passed;
  };
  bool sound = std::filesystem::exists(tool) && check("Import") && (!side || check("Bench"));
  if (program && std::filesystem::exists(bin / "resload") && std::filesystem::exists(tool)) {
    const bench::ToolRun r =
        bench::run_tool((bin / "resload").string(), {"-C", dir.string(), "Whole", "BENCH.RES", "--qsl"});
    std::printf("resload program: %.3f s, peak %.1f MiB%s\n", r.seconds, static_cast<double>(r.peak_kib) / 1024,
                r.status == 0 ? "" : "  (exit status not 0)");
    bench::figure("peak_resload_kib", static_cast<double>(r.peak_kib));
    sound = r.status == 0 && check("Whole") && sound;
  } else if (program) {
    std::printf("resload or tarvin-db not found beside the benchmark: its peak memory not measured\n");
  }
  bench::figure("resload_log_check_failed", sound ? 0 : 1);

  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return sound ? 0 : 1;
}
