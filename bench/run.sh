#!/usr/bin/env bash
# The benchmarks in one table: builds them (Release, build/bench), runs each RUNS times
# interleaved on logs of QSOS QSOs, and prints every ratio to SQLite (and to the floor of the
# write workloads) as median [min..max] of the runs beside the goal it is held to.
#
#   bash bench/run.sh [QSOS] [RUNS] [ONLY]     (default 1000000 5 all; 20000 is a quick run)
#
# ONLY (or TARVIN_BENCH_ONLY) names the benchmarks to run, comma-separated, of: logdb (bulk
# load, probes, walk, check, rebuild, durable add), lookup (prefix status, the lookup set),
# resload (the contest import), adif (export and import memory), logger (the real logger's
# memory over 100,000 lookups on a pseudo-terminal). The figures that do not change from run to
# run (peak memory of the tools and the logger, dumps, ADIF) and the rows that are not judged
# (SQLite with its default cache, in DELETE journal mode, with the bulk import's total memory)
# are taken in the first run only.
#
# Each benchmark prints its own figures as well; they are kept in the scratch directory's
# run-N-NAME.log files (the directory is named at the end and left for reading). Set
# TARVIN_BENCH_KEEP=0 to remove it. Figures from a machine busy with other work say little.
set -euo pipefail
qsos=${1:-1000000}
runs=${2:-5}
only=${3:-${TARVIN_BENCH_ONLY:-logdb,lookup,resload,adif,logger}}
usage="usage: bash bench/run.sh [QSOS] [RUNS] [logdb,lookup,resload,adif,logger]"
case "$qsos$runs" in *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
[ "$qsos" -ge 1000 ] || { echo "bench/run.sh: QSOS must be 1000 or more" >&2; exit 2; }
[ "$runs" -ge 1 ] || { echo "bench/run.sh: RUNS must be 1 or more" >&2; exit 2; }
for b in ${only//,/ }; do
  case "$b" in logdb|lookup|resload|adif|logger) ;; *) echo "bench/run.sh: no benchmark '$b'; $usage" >&2; exit 2 ;; esac
done
wanted() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
bin=$build/bin

# TARVIN_BENCH_TABLE=DIR prints the table again from the run-N-NAME.log files an earlier run
# left in its scratch directory DIR (give the same QSOS, RUNS and ONLY); nothing is run.
again=${TARVIN_BENCH_TABLE:-}
if [ -n "$again" ]; then
  [ -d "$again" ] || { echo "bench/run.sh: $again is no directory" >&2; exit 2; }
  scratch=$again
  load_text="not measured again (the table of an earlier run, its output in $again)"
  elapsed=0
else
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if ! have libsqlite3-dev || ! have time; then bash "$root/scripts/install-deps.sh" bench; fi
cmake -S "$root" -B "$build" -DTARVIN_BENCH=ON -DTARVIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${TARVIN_BENCH_JOBS:-6}" >/dev/null
for b in logdb_bench lookup_bench resload_bench adif_bench logger_bench tarvin tarvin-db resload; do
  [ -x "$bin/$b" ] || { echo "bench/run.sh: $bin/$b was not built" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvin-bench-run-XXXXXX")
export TARVIN_SOURCE=$root
big=$((qsos * 3 / 10))
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
echo "Benchmarks ($only) on $qsos QSOs, $runs runs, load average now $load_start on $(nproc) cores" >&2
# bench NAME RUN COMMAND...: one benchmark's run in the scratch directory, its output kept.
bench() {
  local name=$1 run=$2 t0
  shift 2
  t0=$(date +%s)
  (cd "$scratch" && TMPDIR=$scratch "$@") >"$scratch/run-$run-$name.log" 2>&1 || true
  echo "  $name $(( $(date +%s) - t0 )) s" >&2
}
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs ($(( $(date +%s) - start )) s so far)" >&2
  first=$([ "$run" = 1 ] && echo yes || echo no)
  if wanted logdb; then
    if [ "$first" = yes ]; then bench logdb "$run" "$bin/logdb_bench" "$qsos" --no-tall
    else bench logdb "$run" "$bin/logdb_bench" "$qsos" --no-tall --no-dumps --like-only; fi
  fi
  if wanted lookup; then bench lookup "$run" "$bin/lookup_bench" "$qsos" "$big"; fi
  if wanted resload; then
    if [ "$first" = yes ]; then bench resload "$run" "$bin/resload_bench" "$qsos" --no-side
    else bench resload "$run" "$bin/resload_bench" "$qsos" --no-side --no-program --like-only; fi
  fi
  if [ "$first" = yes ] && wanted adif; then
    mkdir -p "$scratch/adif"
    bench adif "$run" sh -c "cd adif && exec '$bin/adif_bench' $qsos --no-baselines"
    rm -rf "$scratch/adif"
  fi
  if [ "$first" = yes ] && wanted logger; then bench logger "$run" "$bin/logger_bench" "$qsos" 100000; fi
done
elapsed=$(( $(date +%s) - start ))
load_text="$load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
fi

# Every "@ NAME VALUE" line of run N becomes "N NAME VALUE".
for f in "$scratch"/run-*.log; do
  n=${f##*/run-}; n=${n%%-*}
  sed -n "s/^@ /$n /p" "$f"
done >"$scratch/figures.txt"

awk -v runs="$runs" -v qsos="$qsos" -v elapsed="$elapsed" -v only="$only" \
    -v load="$load_text" '
  { v[$2, $1] = $3; seen[$2] = 1 }
  # median [min..max] of the n values in a[1..n] into med, lo, hi
  function spread(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    lo = a[1]; hi = a[n]
  }
  # num / den (or num * scale when den is empty) of every run that has both; 0 when none has.
  # A run that gives the figure `paired` (a ratio of its own: ours and SQLite timed in the same
  # rounds, the median of the rounds ratios) counts with that instead.
  function gather(num, den, scale, paired,    r, n, a) {
    n = 0
    for (r = 1; r <= runs; r++) {
      if (paired != "" && (paired, r) in v) { a[++n] = v[paired, r]; continue }
      if (!((num, r) in v)) continue
      if (den != "" && (!((den, r) in v) || v[den, r] == 0)) continue
      a[++n] = den == "" ? v[num, r] * scale : v[num, r] / v[den, r]
    }
    if (n == 0) return 0
    spread(a, n)
    got = n
    return 1
  }
  # "median [min..max]" of num / den, "-" when den is empty, "(no figures)" when none; sets ok_med
  function cell(num, den, paired) {
    ok_med = ""
    if (den == "") return "-"
    if (!gather(num, den, 1, paired)) return "(no figures)"
    ok_med = med
    if (got == 1 && runs > 1) return sprintf("%.2f (run 1)", med)
    return sprintf("%.2f [%.2f..%.2f]", med, lo, hi) (got < runs ? sprintf(" (%d runs)", got) : "")
  }
  # One row: the ratio to SQLite and to the floor, the goal, and whether both limits are met
  # (a limit of "" is none; a row without a limit is not judged).
  function row(what, num, den, fden, goal, fgoal, goaltext, paired,    a, b, ra, rf, verdict) {
    a = cell(num, den, paired); ra = ok_med
    b = cell(num, fden); rf = ok_med
    verdict = ""
    if (goal != "" || fgoal != "") {
      verdict = "met"
      if (goal != "" && (ra == "" || ra > goal + 0)) verdict = "NOT MET"
      if (fgoal != "" && (rf == "" || rf > fgoal + 0)) verdict = "NOT MET"
    }
    printf "%-56s %-22s %-22s %-26s %s\n", what, a, b, goaltext, verdict
  }
  function amount(what, name, scale, unit, goal, goaltext,    shown) {
    if (!gather(name, "", scale, "")) { printf "%-56s %-30s %-26s\n", what, "(no figures)", goaltext; return }
    shown = runs > 1 && got == 1 ? sprintf("%.1f %s (run 1)", med, unit) \
                                 : sprintf("%.1f [%.1f..%.1f] %s", med, lo, hi, unit)
    printf "%-56s %-30s %-26s %s\n", what, shown, goaltext, goal == "" ? "" : (med <= goal + 0 ? "met" : "NOT MET")
  }
  # What the like-for-like rows give each side, from the bytes the benchmarks report.
  function cache_line(who, a, b,    p) {
    p = ran(a "_cache_ours_bytes") ? a : (b != "" && ran(b "_cache_ours_bytes") ? b : "")
    if (p == "") return
    printf "cache, %s: ours %s (page cache %s + what the record files keep beside it), SQLite %s (same bytes)\n",
           who, bytes_of(p "_cache_ours_bytes"), bytes_of(p "_cache_pages_bytes"), bytes_of(p "_cache_like_bytes")
  }
  # What the "same total" rows give each side: our cache and the sort buffers of a bulk import.
  function total_line(who, p) {
    if (!ran(p "_total_ours_bytes")) return
    printf "total memory of the bulk import, %s: ours %s (cache %s + sort buffers %s), SQLite %s of cache (same total)\n",
           who, bytes_of(p "_total_ours_bytes"), bytes_of(p "_total_cache_bytes"), bytes_of(p "_sort_bytes"),
           bytes_of(p "_total_like_bytes")
  }
  function bytes_of(name,    r) {
    for (r = 1; r <= runs; r++) if ((name, r) in v) return sprintf("%d bytes", v[name, r])
    return "?"
  }
  function failed(name,    r, s) { s = 0; for (r = 1; r <= runs; r++) if ((name, r) in v) s += v[name, r]; return s }
  function ran(name,    r) { for (r = 1; r <= runs; r++) if ((name, r) in v) return 1; return 0 }
  function verdict_of(name, what) {
    if (!ran(name)) return what ": NOT RUN (or it stopped before the end)"
    return what ": " (failed(name) == 0 ? "passed" : "FAILED")
  }
  END {
    printf "\n%d QSOs, %d runs interleaved (%s), %d s; load average %s\n", qsos, runs, only, elapsed, load
    printf "ratio = ours / other, per run; shown as median [min..max] of the runs; a goal is met when the median\n"
    printf "meets it. The goals are set for 1,000,000 QSOs (the durable add always runs into 100,000). Where the\n"
    printf "sides cache differently the like-for-like row (SQLite given the bytes of our cache) is judged.\n"
    printf "Probes, status and walk: both sides timed in the same rounds (see below), the ratio of a run is the median of\n"
    printf "the ratios of its rounds.\n\n"
    printf "%-56s %-22s %-22s %-26s %s\n", "workload (cache: ours / SQLite)", "ours / SQLite", "ours / floor", "goal", ""
    row("bulk import, 4 keys + notes (ours / 8 MB)", "bulk_ours_s", "bulk_sqlite_s", "bulk_floor_s", "", "",
        "(judged on the row below)")
    row("bulk import, 4 keys + notes (same bytes)", "bulk_ours_s", "bulk_like_s", "bulk_floor_s", 0.30, 2.5,
        "<= 0.30 and <= 2.5 x floor")
    row("bulk import, 4 keys + notes (same total)", "bulk_ours_s", "bulk_total_s", "bulk_floor_s", "", "",
        "(informational)")
    row("bulk import, 4 keys + notes (same total, indexes after)", "bulk_ours_s", "bulk_after_s", "bulk_floor_s",
        "", "", "(informational)")
    row("worked-before probe, 1 in 5 a miss (ours / 8 MB)", "probe_ours_s", "probe_sqlite_s", "", "", "", "-",
        "probe_sqlite_ratio")
    row("worked-before probe, 1 in 5 a miss (same bytes)", "probe_ours_s", "probe_like_s", "", 0.38, "",
        "<= 0.38 (holds)", "probe_like_ratio")
    row("prefix status, 18 exact + need (ours / 8 MB)", "status_ours_us", "status_sqlite_us", "", "", "", "-",
        "status_sqlite_ratio")
    row("prefix status, 18 exact + need (same bytes)", "status_ours_us", "status_like_us", "", 0.35, "", "<= 0.35",
        "status_like_ratio")
    row("ordered walk, date-time, every record (ours / 8 MB)", "walk_ours_s", "walk_sqlite_s", "", "", "", "-",
        "walk_sqlite_ratio")
    row("ordered walk, date-time, every record (same bytes)", "walk_ours_s", "walk_like_s", "", 0.18, "",
        "<= 0.18 (holds)", "walk_like_ratio")
    row("durable add into 100k, median vs WAL (ours / 8 MB)", "add_ours_ms", "add_wal_ms", "add_floor_ms", "", "",
        "-")
    row("durable add into 100k, median vs WAL (same bytes)", "add_ours_ms", "add_wal_like_ms", "add_floor_ms",
        1.0, "", "<= 1.0")
    row("durable add into 100k, p90 vs WAL p90 (same bytes)", "add_ours_p90_ms", "add_wal_like_p90_ms",
        "add_floor_p90_ms", "", "", "-")
    row("durable add into 100k, median vs DELETE (ours / 8 MB)", "add_ours_ms", "add_delete_ms", "", "", "", "-")
    row("tarvin-db check vs integrity_check (not alike)", "tool_check_s", "check_sqlite_s", "", 0.45, "",
        "<= 0.45 (holds)")
    row("tarvin-db rebuild vs REINDEX (not alike)", "tool_rebuild_s", "rebuild_sqlite_s", "", 0.8, "", "<= 0.8")
    row("resload import vs parse + SQLite (ours / 5 pages)", "import_ours_s", "import_sqlite_s", "import_floor_s", "",
        "", "(judged on the row below)")
    row("resload import vs parse + SQLite (same bytes)", "import_ours_s", "import_like_s", "import_floor_s", 0.40,
        "", "<= 0.40 (issue 17)")
    row("resload import vs parse + SQLite (same total)", "import_ours_s", "import_total_s", "import_floor_s", "", "",
        "(informational)")
    row("resload import vs parse + SQLite (total, indexes after)", "import_ours_s", "import_after_s",
        "import_floor_s", "", "", "(informational)")
    row("import-adif vs dry run + SQLite (same total)", "adif_import_ours_s", "adif_total_s", "", "", "",
        "(informational)")
    row("import-adif vs dry run + SQLite (total, indexes after)", "adif_import_ours_s", "adif_after_s", "", "", "",
        "(informational)")
    cache_line("logdb_bench and lookup_bench", "logdb", "lookup")
    cache_line("resload_bench", "resload", "")
    total_line("logdb_bench", "logdb")
    total_line("resload_bench", "resload")
    total_line("adif_bench", "adif")
    printf "\n%-56s %-30s %-26s %s\n", "figure", "median [min..max]", "goal", ""
    amount("bulk import, floor: bytes written", "bulk_floor_mb", 1, "MB", "", "-")
    amount("durable add, ours median", "add_ours_ms", 1, "ms", "", "-")
    amount("durable add, ours p90", "add_ours_p90_ms", 1, "ms", "", "-")
    amount("durable add, floor median", "add_floor_ms", 1, "ms", "", "-")
    amount("durable add, SQLite WAL median (same bytes)", "add_wal_like_ms", 1, "ms", "", "-")
    amount("durable add, SQLite WAL p90 (same bytes)", "add_wal_like_p90_ms", 1, "ms", "", "-")
    amount("durable add, SQLite WAL median (8 MB cache)", "add_wal_ms", 1, "ms", "", "-")
    amount("durable add, SQLite DELETE median (8 MB cache)", "add_delete_ms", 1, "ms", "", "-")
    amount("durable add, SQLite DELETE p90 (8 MB cache)", "add_delete_p90_ms", 1, "ms", "", "-")
    amount("SQLite heap peak, bulk import (same total)", "bulk_total_heap_kib", 1 / 1024, "MiB", "", "-")
    amount("SQLite heap peak, bulk import (same total, indexes after)", "bulk_after_heap_kib", 1 / 1024, "MiB", "",
           "-")
    amount("SQLite heap peak, resload (same total)", "import_total_heap_kib", 1 / 1024, "MiB", "", "-")
    amount("SQLite heap peak, resload (same total, indexes after)", "import_after_heap_kib", 1 / 1024, "MiB", "", "-")
    amount("SQLite heap peak, import-adif (same total)", "adif_total_heap_kib", 1 / 1024, "MiB", "", "-")
    amount("SQLite heap peak, import-adif (same total, indexes after)", "adif_after_heap_kib", 1 / 1024, "MiB", "",
           "-")
    amount("worked-before probe, ours, 100,000 probes", "probe_ours_s", 1000, "ms", "", "-")
    amount("worked-before probe, SQLite (same bytes)", "probe_like_s", 1000, "ms", "", "-")
    amount("prefix status, ours", "status_ours_us", 1, "us", "", "-")
    amount("prefix status, SQLite (same bytes)", "status_like_us", 1, "us", "", "-")
    amount("state of the core in the probe rounds (see below)", "probe_core_us", 1, "us", "", "-")
    amount("state of the core in the status rounds (see below)", "status_core_us", 1, "us", "", "-")
    amount("lookup set for one QSO (lookup_bench), median", "lookup_set_median_us", 1, "us", "", "-")
    amount("lookup set for one QSO (lookup_bench), p99", "lookup_set_p99_us", 1, "us", "", "-")
    amount("lookup set for one QSO (lookup_bench), worst", "lookup_set_worst_us", 1, "us", "", "-")
    amount("tarvin on a pty: resident at the start", "logger_rss_start_kib", 1 / 1024, "MiB", "", "-")
    amount("tarvin on a pty: resident after 100,000 lookups", "logger_rss_end_kib", 1 / 1024, "MiB", 8, "< 8 MiB")
    amount("tarvin on a pty: growth over 100,000 lookups", "logger_growth_kib", 1 / 1024, "MiB", "", "-")
    amount("tarvin on a pty: peak (VmHWM)", "logger_peak_kib", 1 / 1024, "MiB", 8, "< 8 MiB")
    amount("tarvin on a pty: one lookup, typed and drawn", "logger_lookup_us", 1, "us", "", "-")
    split("check rebuild dump_call dump_prefix dump_datetime dump_record export_adif import_adif resload", tools, " ")
    for (i = 1; i <= 9; i++) {
      name = tools[i]; shown = name
      gsub("_", " ", shown); sub("^dump ", "dump --order ", shown); sub(" adif$", "-adif", shown)
      amount("peak memory: " (name == "resload" ? "resload" : "tarvin-db " shown), "peak_" name "_kib", 1 / 1024,
             "MiB", 32, "<= 32 MiB")
    }
    differ = failed("probe_differing") + failed("status_differing") + failed("adif_rows_differing")
    printf "\nanswers compared with SQLite (records found by each probe in each of its databases, QSL entries, 18 flags and status, both caches, QSOs import-adif stored): %s\n",
           differ == 0 ? "all equal" : "SOME DIFFER"
    printf "tarvin-db check of every log the benchmarks wrote:\n"
    if (only ~ /logdb/) printf "  %s\n", verdict_of("logdb_logs_check_failed", "logdb_bench (bulk log, every run; log added to)")
    if (only ~ /lookup/) printf "  %s\n", verdict_of("lookup_log_check_failed", "lookup_bench (its log, every run)")
    if (only ~ /resload/) printf "  %s\n", verdict_of("resload_log_check_failed", "resload_bench (the log of the import every run; of the resload program in run 1)")
    if (only ~ /adif/) printf "  %s\n", verdict_of("adif_logs_check_failed", "adif_bench (built log and the ADIF import)")
    if (only ~ /logger/) printf "  %s\n", verdict_of("logger_log_check_failed", "logger_bench (the log the logger added to; keys taken as typed)")
  }' "$scratch/figures.txt"

cat <<EOF

The floor of a write workload: the bytes its log ends with (data, notes and index files, read
  beforehand) written afresh into new files in 1 MiB writes with one fdatasync a file, as the
  bulk load syncs each file once; no index work and no record-by-record writing. For the durable
  add: each add's record appended and the data file's header rewritten with one fdatasync, and
  for a QSO with a card to print one index page and its header with a second (ours syncs the
  same files). For the resload row: the parse + the floor of the log it stored.
Cache (ours / SQLite): ours is the page cache (34 pages of 1853 bytes; resload 5 pages; rebuild
  4096 pages) plus what the record-file layer keeps beside it: copies of the index pages above
  the leaves, read-ahead windows for ascending record reads and the append buffers, each bounded
  (logdb::cache_bytes_beside_pages(); the lines "cache, ..." above give the bytes). SQLite's
  default is 2000 pages of 4096 bytes (8 MB). The rows "(same bytes)" give SQLite all of our
  cache's bytes, rounded up to whole 4096-byte pages.
  An import into an empty log (logdb_bench's bulk load, resload, import-adif) also has the sort
  buffers of the indexes it builds at the end (below), which the "(same bytes)" rows do not give
  SQLite: there ours has those bytes more (not alike, in our favour).
Total memory of a bulk import (the rows "(same total)", informational, not judged, run 1 only):
  ours stores the records, and the notes with their index, as it goes and builds the call,
  date-time, worked-prefix and QSL indexes at the end from entries sorted in at most
  logdb::kBuildSortMemory bytes of sort buffers beside its cache (the lines "total memory ..."
  above give the bytes; import-adif's cache is the one it asks for then, tools::kBulkCachePages).
  SQLite gets that total as its cache, in whole 4096-byte pages. "(same total)": its indexes kept
  up by every insert, as in the other rows. "(same total, indexes after)": SQLite's own bulk path,
  the rows into tables without the indexes, then CREATE INDEX for each in the same transaction;
  its sorter (one thread, PRAGMA threads 0) may hold up to cache_size x 4096 bytes of its own
  beside the cache and spills beyond that to temporary files in the scratch directory, so SQLite
  may hold up to twice the total there: in its favour. "SQLite heap peak" says what it took.
  The same rows, keys, durability and locking as the bulk and resload rows above. import-adif:
  ours is the whole tarvin-db run, SQLite's side the time of import-adif --dry-run (the same
  reading, mapping and prefix look-ups, nothing written) + SQLite storing the QSOs and notes of
  the log the file was exported from (the import's, field by field; their count compared), in
  the order they were made, where the import takes them in the file's date-time order.
  tarvin-db rebuild has 4096 pages (7.6 MB), that and its sort memory against SQLite's default:
  not alike. tarvin-db check reads through its own 256 KiB windows and lists; SQLite's integrity_check has
  its default cache: not alike.
What each side makes durable (the same on both: every stored QSO on the disk when acknowledged):
  bulk import: ours (the path of an import into an empty log) syncs the records and notes
    before it builds the four derivable indexes, each built index before it is renamed into
    place, and every file at the close; SQLite one transaction, synchronous=FULL, rollback
    journal (its default), whose commit is atomic (ours is not; a kill leaves ours a mark in the
    lock file by which the next open builds the four indexes again). Both store the same QSOs,
    four keys each and a note on one QSO in ten with its notes key. The QSL index (a partial
    index in SQLite) holds the entry each record calls for, a card to print or a card sent and
    not received, as a bulk load into an empty log and import-adif store them (the number of
    entries compared); in the durable add's log only the cards to print, as add_qso stores them.
  durable add: ours FLUSHLOG after each QSO (fdatasync of the data file, and of the QSL index
    when the QSO changed it; the other indexes are remade from the records by the repair at
    the next open after a crash); SQLite one INSERT a transaction, synchronous=FULL (WAL: the
    WAL synced at each commit; DELETE: the journal and the database synced). No notes.
  rebuild: ours syncs the indexes it writes; SQLite's REINDEX commits with synchronous=FULL.
  resload: as the bulk import (ours the same path; SQLite its one commit at the end).
  import-adif: ours flushes the log at least once a second and at the end; SQLite one
    transaction, synchronous=FULL, rollback journal, committed at the end.
  probes, walk, status, check: nothing written. SQLite runs in locking_mode=EXCLUSIVE wherever it
    answers probes or adds, as our programs hold the log under their own lock.
Not alike, stated: check and rebuild are timed as whole tarvin-db runs (the program's start
  included), SQLite's integrity_check and REINDEX inside the benchmark: on a small log the start
  dominates. Our probe's first search is the logger's look-up (find_key_before_search): where
  the call's entries run over a leaf boundary and the two leaves lie side by side in the file, as
  the bulk build lays them out, it reads both with one preadv; SQLite runs its three statements.
  Logs grown by interactive adds mostly have their leaves apart and read them one at a time.
  For the prefix status SQLite has a second index (prefix, mode) besides the one of
  our worked-prefix keys, which answers its mode probe without a walk: in SQLite's favour. The
  lookup set (median, p99, worst) is lookup_bench's, which runs the logger's lookups for one QSO
  in its own process; the logger's memory is the real tarvin's, driven on a pseudo-terminal of
  80 x 25 (call, Enter through band and mode, Esc and Enter back into Add; every 10,000th lookup
  stored with F2), VmRSS and VmHWM from /proc at the start and the end.
Timing of the probes, the prefix status and the walk: this machine's speed moves by up to a
  factor two within a second or two (the host shares the physical cores with other work: see
  "State of the core" below; caches and memory are shared as well), so a side timed alone in a
  pass of a fraction of a second catches whatever the machine did then. Both sides are therefore warmed the same way (one
  untimed pass each) and timed in the same rounds, alternating in blocks (probes: 1000 a block,
  5 rounds; status: 250 probes a block, 7 rounds; walk: one walk each a round, 3 rounds), the
  side that starts rotating. SQLite with its default cache (not judged) is timed beside ours in
  the same way afterwards, in rounds of its own (status: 3 rounds). A side's figure is the
  median of its rounds (a round: the sum of its blocks for the probes and the walk, the median of
  its probes for the status); the ratio of a run is the median of the rounds' ratios, each of two
  times taken under the same conditions. The figures "worked-before probe" and "prefix status"
  below give both sides' raw times.
  "State of the core": the median time of a fixed piece of wide integer work (bench::core_probe_us)
  taken before every block of those rounds. On this virtual machine it moves between levels as
  the host runs other threads on the physical core or not (13-21 us with the core mostly ours,
  22-36 us shared, as measured; the levels themselves moved from run to run). On a shared core
  instruction-bound work (most of SQLite's status and probes) takes up to twice as long and ours,
  more of which waits on the kernel's reads and on memory, less (1.3 to 1.7 times as measured):
  the ratios are lower in rounds run on a shared core. It tells the state of the rounds of one
  run; it is no exact scale across runs.
The goals marked (holds) keep the ratio measured when they were set. Figures taken in run 1
only (peak memory, the logger, the rows with SQLite's default cache, DELETE mode and the same total)
say "(run 1)".
EOF
if [ "${TARVIN_BENCH_KEEP:-1}" = 0 ]; then rm -rf "$scratch"; else echo "Each benchmark's own output: $scratch"; fi
