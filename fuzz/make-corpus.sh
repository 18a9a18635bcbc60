#!/usr/bin/env bash
# Rebuilds the seeds that are built from the readable texts in fuzz/seeds/: the log sets and
# index inputs (through make_seeds, which uses the record-file layer) and the key sequences.
# The seeds of the configuration, ADIF and contest log fuzzers are plain text files kept as they are.
#   bash fuzz/make-corpus.sh [BUILD_DIR]      (default build/fuzz, configured as scripts/fuzz.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target make_seeds -j "${FUZZ_JOBS:-8}" >/dev/null
rm -rf fuzz/corpus/logset fuzz/corpus/btree fuzz/corpus/keys
ASAN_OPTIONS=detect_leaks=0 "$build/bin/make_seeds" fuzz/seeds fuzz/corpus
mkdir -p fuzz/corpus/keys
while IFS= read -r line; do
  case "$line" in '#'*|'') continue ;; esac
  name=${line%%:*}
  printf '%b' "${line#*: }" > "fuzz/corpus/keys/$name"
done < fuzz/seeds/keys.txt
echo "seeds written to fuzz/corpus"
