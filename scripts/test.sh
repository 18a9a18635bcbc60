#!/usr/bin/env bash
# Installs what is missing, builds a Release and a sanitizer build and runs every test in both,
# then runs each fuzzer for a minute (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-includes.sh
bash bench/run_table_test.sh  # the benchmark table's arithmetic and verdicts; no benchmark runs
jobs=$(nproc)
for kind in release asan; do
  dir=build/$kind
  if [ "$kind" = asan ]; then
    # -O1 without debug information: the sanitizers' checks stay, the build takes half the time.
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DTARVIN_SANITIZE=ON >/dev/null
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $kind build =="
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" --timeout 300)
done
bash scripts/fuzz.sh
