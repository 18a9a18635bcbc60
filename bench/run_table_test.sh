#!/usr/bin/env bash
# The table of bench/run.sh from made-up figures of two runs (TARVIN_BENCH_TABLE: nothing is
# built or run): the script parses, each ratio is median [min..max] of the runs, a goal is met
# or not on the median, both limits of the bulk row count, a figure of run 1 alone says so, and
# one failed check of a log fails its benchmark's verdict. Runs in a second; part of
# scripts/test.sh (the benchmarks themselves never are).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "run_table_test: $*" >&2; echo "--- table:" >&2; cat "$dir/out" >&2; exit 1; }

# Run 1: bulk 0.40 of SQLite like for like and 2 x floor; run 2: 0.20 and 4 x floor.
cat >"$dir/run-1-logdb.log" <<'EOF'
some text the benchmark prints
@ bulk_ours_s 4
@ bulk_like_s 10
@ bulk_sqlite_s 8
@ bulk_floor_s 2
@ probe_ours_s 1
@ probe_like_s 4
@ probe_differing 0
@ peak_check_kib 20480
@ logdb_logs_check_failed 0
@ logdb_cache_pages_bytes 63002
@ logdb_cache_ours_bytes 1775130
@ logdb_cache_like_bytes 1777664
@ bulk_total_s 5
@ bulk_after_s 2
@ bulk_after_heap_kib 36864
@ logdb_total_ours_bytes 18552346
@ logdb_total_cache_bytes 1775130
@ logdb_sort_bytes 16777216
@ logdb_total_like_bytes 18554880
EOF
cat >"$dir/run-2-logdb.log" <<'EOF'
@ bulk_ours_s 4
@ bulk_like_s 20
@ bulk_floor_s 1
@ probe_ours_s 2
@ probe_like_s 4
@ probe_differing 0
@ peak_check_kib 40960
@ logdb_logs_check_failed 1
EOF
# The status timed in the same rounds: a run's own ratio (median of its rounds' ratios) is the
# one judged, not the ratio of its two medians (0.50 and 0.25 here, whose median 0.375 fails).
cat >"$dir/run-1-lookup.log" <<'EOF'
@ status_ours_us 20
@ status_like_us 40
@ status_like_ratio 0.33
EOF
cat >"$dir/run-2-lookup.log" <<'EOF'
@ status_ours_us 10
@ status_like_us 40
@ status_like_ratio 0.31
EOF
TARVIN_BENCH_TABLE=$dir bash "$here/run.sh" 1000 2 logdb >"$dir/out" 2>&1 || fail "exit status $?"

row() { grep -F -- "$1" "$dir/out" || fail "no row '$1'"; }
expect() {  # expect ROW-START TEXT...: the row holds each text
  local line
  line=$(row "$1")
  shift
  for text in "$@"; do
    grep -qF -- "$text" <<<"$line" || fail "row '$line' lacks '$text'"
  done
}
expect "bulk import, 4 keys + notes (same bytes)" "0.30 [0.20..0.40]" "3.00 [2.00..4.00]" "NOT MET"
expect "bulk import, 4 keys + notes (ours / 8 MB)" "0.50 (run 1)"
expect "worked-before probe, 1 in 5 a miss (same bytes)" "0.38 [0.25..0.50]" "met"
# The rows with SQLite given our sort buffers too are shown, never judged.
expect "bulk import, 4 keys + notes (same total)" "0.80 (run 1)" "(informational)"
expect "bulk import, 4 keys + notes (same total, indexes after)" "2.00 (run 1)" "(informational)"
grep -q "met" <<<"$(row "bulk import, 4 keys + notes (same total, indexes after)")" && fail "an informational row judged"
expect "SQLite heap peak, bulk import (same total, indexes after)" "36.0 MiB (run 1)"
expect "total memory of the bulk import, logdb_bench" "ours 18552346 bytes" "cache 1775130 bytes" \
  "sort buffers 16777216 bytes" "SQLite 18554880 bytes"
expect "prefix status, 18 exact + need (same bytes)" "0.32 [0.31..0.33]" "met"
expect "prefix status, ours" "15.0 [10.0..20.0] us"
expect "prefix status, SQLite (same bytes)" "40.0 [40.0..40.0] us"
expect "peak memory: tarvin-db check" "30.0 [20.0..40.0] MiB" "met"
expect "records found by each probe" "all equal"
expect "cache, logdb_bench" "ours 1775130 bytes" "page cache 63002 bytes" "SQLite 1777664 bytes"
expect "logdb_bench (bulk log" "FAILED"
grep -q "NOT MET" <<<"$(row "worked-before probe, 1 in 5 a miss (same bytes)")" &&
  fail "a median of 0.375 against <= 0.38 is met"
echo "run_table_test: the table of bench/run.sh as its figures say"
