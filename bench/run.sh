#!/usr/bin/env bash
# The benchmarks in one table: builds them (Release, build/bench), runs each RUNS times
# interleaved on logs of QSOS QSOs, and prints every ratio to SQLite as median [min..max] of the
# runs beside the goal it is held to.
#
#   bash bench/run.sh [QSOS] [RUNS]      (default 1000000 5; 20000 is a quick run of a minute or two)
#
# Each benchmark prints its own figures as well; they are kept in the scratch directory's
# run-N-NAME.log files (the directory is named at the end and left for reading). Set
# TARVIN_BENCH_KEEP=0 to remove it. Figures from a machine busy with other work say little.
set -euo pipefail
qsos=${1:-1000000}
runs=${2:-5}
case "$qsos$runs" in *[!0-9]*) echo "usage: bash bench/run.sh [QSOS] [RUNS]" >&2; exit 2 ;; esac
[ "$qsos" -ge 1000 ] || { echo "bench/run.sh: QSOS must be 1000 or more" >&2; exit 2; }
[ "$runs" -ge 1 ] || { echo "bench/run.sh: RUNS must be 1 or more" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
bin=$build/bin

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if ! have libsqlite3-dev || ! have time; then bash "$root/scripts/install-deps.sh" bench; fi
cmake -S "$root" -B "$build" -DTARVIN_BENCH=ON -DTARVIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${TARVIN_BENCH_JOBS:-8}" >/dev/null
for b in logdb_bench lookup_bench resload_bench adif_bench tarvin-db resload; do
  [ -x "$bin/$b" ] || { echo "bench/run.sh: $bin/$b was not built" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvin-bench-run-XXXXXX")
export TARVIN_SOURCE=$root
big=$((qsos * 3 / 10))
start=$(date +%s)
echo "Benchmarks on $qsos QSOs, $runs runs, load average now $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores" >&2
for run in $(seq 1 "$runs"); do
  echo "run $run of $runs ($(( $(date +%s) - start )) s so far)" >&2
  # Each benchmark makes its own scratch directory under TMPDIR; adif_bench works in the current one.
  (cd "$scratch" && TMPDIR=$scratch "$bin/logdb_bench" "$qsos" --no-tall) >"$scratch/run-$run-logdb.log" 2>&1 || true
  (cd "$scratch" && TMPDIR=$scratch "$bin/lookup_bench" "$qsos" "$big") >"$scratch/run-$run-lookup.log" 2>&1 || true
  (cd "$scratch" && TMPDIR=$scratch "$bin/resload_bench" "$qsos") >"$scratch/run-$run-resload.log" 2>&1 || true
  mkdir -p "$scratch/adif-$run"
  (cd "$scratch/adif-$run" && "$bin/adif_bench" "$qsos") >"$scratch/run-$run-adif.log" 2>&1 || true
  rm -rf "$scratch/adif-$run"
done
elapsed=$(( $(date +%s) - start ))

# Every "@ NAME VALUE" line of run N becomes "N NAME VALUE".
for f in "$scratch"/run-*.log; do
  n=${f##*/run-}; n=${n%%-*}
  sed -n "s/^@ /$n /p" "$f"
done >"$scratch/figures.txt"

awk -v runs="$runs" -v qsos="$qsos" -v elapsed="$elapsed" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
  { v[$2, $1] = $3; seen[$2] = 1 }
  # median [min..max] of the n values in a[1..n]; empty when a run lacks the figure
  function spread(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    lo = a[1]; hi = a[n]
  }
  function gather(num, den, scale,    r, n, a) {
    n = 0
    for (r = 1; r <= runs; r++) {
      if (!((num, r) in v)) continue
      if (den != "" && (!((den, r) in v) || v[den, r] == 0)) continue
      a[++n] = den == "" ? v[num, r] * scale : v[num, r] / v[den, r]
    }
    if (n == 0) return 0
    spread(a, n)
    got = n
    return 1
  }
  function verdict(goal) {
    if (goal == "") return ""
    return med <= goal + 0 ? "met" : "NOT MET"
  }
  function ratio(what, num, den, goal, goaltext) {
    if (!gather(num, den, 1)) { printf "%-48s %-24s %-16s %s\n", what, "(no figures)", goaltext, ""; return }
    printf "%-48s %-24s %-16s %s%s\n", what, sprintf("%.2f [%.2f..%.2f]", med, lo, hi), goaltext, verdict(goal),
           got < runs ? sprintf("  (%d of %d runs)", got, runs) : ""
  }
  function amount(what, name, scale, unit, goal, goaltext) {
    if (!gather(name, "", scale)) { printf "%-48s %-24s %-16s %s\n", what, "(no figures)", goaltext, ""; return }
    printf "%-48s %-24s %-16s %s%s\n", what, sprintf("%.1f [%.1f..%.1f] %s", med, lo, hi, unit), goaltext,
           verdict(goal), got < runs ? sprintf("  (%d of %d runs)", got, runs) : ""
  }
  function total(name,    r, s) { s = 0; for (r = 1; r <= runs; r++) s += ((name, r) in v) ? v[name, r] : 1; return s }
  END {
    printf "\n%d QSOs, %d runs interleaved, %d s; load average at the end %s\n", qsos, runs, elapsed, load
    printf "ratio = ours / SQLite, per run; shown as median [min..max] of the runs; a goal is met when the median\n"
    printf "meets it. The goals are set for 1,000,000 QSOs (the durable add always runs into 100,000).\n\n"
    printf "%-48s %-24s %-16s %s\n", "workload", "ours / SQLite", "goal", ""
    ratio("bulk import, all four keys (no notes)", "bulk_ours_s", "bulk_sqlite_s", 0.30, "<= 0.30")
    ratio("worked-before probe (1 in 5 a miss)", "probe_ours_s", "probe_sqlite_s", 0.38, "<= 0.38 (holds)")
    ratio("prefix status, 18 exact + need (1/10 unworked)", "status_ours_us", "status_sqlite_us", 0.35, "<= 0.35")
    ratio("ordered walk, date-time, every record", "walk_ours_s", "walk_sqlite_s", 0.18, "<= 0.18 (holds)")
    ratio("durable add into 100k, median vs WAL", "add_ours_ms", "add_wal_ms", 1.0, "<= 1.0")
    ratio("durable add into 100k, p90 vs WAL p90", "add_ours_p90_ms", "add_wal_p90_ms", "", "-")
    ratio("durable add into 100k, median vs DELETE", "add_ours_ms", "add_delete_ms", "", "-")
    ratio("tarvin-db check vs integrity_check", "tool_check_s", "check_sqlite_s", 0.45, "<= 0.45 (holds)")
    ratio("tarvin-db rebuild vs REINDEX", "tool_rebuild_s", "rebuild_sqlite_s", 0.8, "<= 0.8")
    ratio("resload import vs parse + SQLite inserts", "import_ours_s", "import_sqlite_s", "", "-")
    printf "\n%-48s %-24s %-16s %s\n", "figure", "median [min..max]", "goal", ""
    amount("durable add, ours median", "add_ours_ms", 1, "ms", "", "-")
    amount("durable add, ours p90", "add_ours_p90_ms", 1, "ms", "", "-")
    amount("durable add, SQLite WAL median", "add_wal_ms", 1, "ms", "", "-")
    amount("durable add, SQLite WAL p90", "add_wal_p90_ms", 1, "ms", "", "-")
    amount("durable add, SQLite DELETE median", "add_delete_ms", 1, "ms", "", "-")
    amount("durable add, SQLite DELETE p90", "add_delete_p90_ms", 1, "ms", "", "-")
    amount("whole lookup set for one QSO, median", "lookup_set_median_us", 1, "us", "", "-")
    amount("whole lookup set for one QSO, p99", "lookup_set_p99_us", 1, "us", "", "-")
    amount("whole lookup set for one QSO, worst", "lookup_set_worst_us", 1, "us", "", "-")
    amount("lookups: growth over 100,000", "lookup_growth_kib", 1 / 1024, "MiB", 8, "<= 8 MiB")
    split("check rebuild dump_call dump_prefix dump_datetime dump_record export_adif import_adif resload", tools, " ")
    for (i = 1; i <= 9; i++) {
      name = tools[i]; shown = name
      gsub("_", " ", shown); sub("^dump ", "dump --order ", shown); sub(" adif$", "-adif", shown)
      amount("peak memory: " (name == "resload" ? "resload" : "tarvin-db " shown), "peak_" name "_kib", 1 / 1024,
             "MiB", 32, "<= 32 MiB")
    }
    printf "\nanswers compared with SQLite (records found by each probe, 18 flags and status): %s\n",
           total("probe_differing") + total("status_differing") == 0 ? "all equal" : "SOME DIFFER"
    printf "tarvin-db check of every log the benchmarks wrote: %s\n",
           total("logdb_logs_check_failed") + total("adif_logs_check_failed") + total("resload_log_check_failed") == 0 \
             ? "passed" : "FAILED"
  }' "$scratch/figures.txt"

cat <<EOF

What each side makes durable (the same on both: every stored QSO on the disk when acknowledged):
  bulk import: ours syncs every file once at the close; SQLite one transaction, synchronous=FULL,
    rollback journal (its default). Our page cache is 34 pages of 1853 bytes, SQLite's its
    default 2000 pages of 4096 bytes.
  durable add: ours FLUSHLOG after each QSO (fdatasync of the data file, and of the QSL index
    when the QSO changed it; the other indexes are remade from the records by the repair at
    the next open after a crash); SQLite one INSERT a transaction, synchronous=FULL (WAL: the
    WAL synced at each commit; DELETE: the journal and the database synced).
  rebuild: ours syncs the indexes it writes; SQLite's REINDEX commits with synchronous=FULL.
  probes, walk, status, check: nothing written. SQLite runs in locking_mode=EXCLUSIVE wherever it
    answers probes or adds, as our programs hold the log under their own lock.
Not alike: check and rebuild are timed as whole tarvin-db runs (the program's start included),
SQLite's integrity_check and REINDEX inside the benchmark: on a small log the start dominates.
The lookup set and its growth are of lookup_bench, which runs the logger's lookups for one QSO.
The goals marked (holds) keep the ratio measured when they were set.
EOF
if [ "${TARVIN_BENCH_KEEP:-1}" = 0 ]; then rm -rf "$scratch"; else echo "Each benchmark's own output: $scratch"; fi
