#!/usr/bin/env bash
# Builds the fuzzers (fuzz/, clang and libFuzzer) and runs each of them at once, in parallel, for
# FUZZ_SECONDS (default 60) from the seeds in fuzz/corpus. Fails when any fuzzer reports a crash,
# a leak, a sanitizer finding, a hang or a broken rule; the input that did it is kept in
# build/fuzz/findings/ and its path printed, to be replayed with
#   build/fuzz/bin/NAME_fuzz build/fuzz/findings/NAME-crash-...
# The seed folders are only read: what a run learns goes to build/fuzz/learned/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-60}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}"

mkdir -p "$build/findings" "$build/learned"
# A fuzzer writes its files in a scratch folder of its own; memory-backed where there is one.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
mapfile -t fuzzers < "$build/fuzzers.txt"
echo "== fuzzing: ${fuzzers[*]} (${seconds} s each, in parallel) =="
pids=()
for name in "${fuzzers[@]}"; do
  mkdir -p "$build/learned/$name"
  TMPDIR=$scratch "$build/bin/${name}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
      "$build/learned/$name" "$root/fuzz/corpus/$name" > "$build/$name.log" 2>&1 &
  pids+=($!)
done
passed=0
failed=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    echo "fuzz $name: ${runs:-?} inputs, no finding"
  else
    failed=$((failed + 1))
    echo "fuzz $name: FAILED (log: build/fuzz/$name.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z]+ fuzzer:|artifact_prefix|Test unit written)' "$build/$name.log" | head -20 || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
