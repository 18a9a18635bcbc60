#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian machine; quiet when all is there.
# `install-deps.sh bench` adds what the benchmarks need besides (SQLite, their comparison, and
# GNU time for the peak memory of each program).
set -euo pipefail
packages=(g++ cmake make libncurses-dev libgtest-dev tmux hamradio-files libhamlib-utils
          clang libclang-rt-14-dev)  # the fuzzers: clang and its libFuzzer runtime
if [ "${1:-}" = bench ]; then
  packages+=(libsqlite3-dev time)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# node and npm: the machine's own when it has them (an npm bundled with node), else Debian's.
node_missing=()
command -v node >/dev/null || node_missing+=(nodejs)
command -v npm >/dev/null || node_missing+=(npm)
if [ ${#node_missing[@]} -gt 0 ]; then
  echo "Installing: ${node_missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${node_missing[@]}"
fi

# An ADIF parser that this project did not write, which the tests read every export with. It goes
# into build/npm (ignored by git), pinned to one version.
adif_parser=adif-parser-ts@0.7.7
adif_dir="$(dirname "$0")/../build/npm"
if [ ! -f "$adif_dir/node_modules/adif-parser-ts/package.json" ] ||
   ! grep -q '"version": "0.7.7"' "$adif_dir/node_modules/adif-parser-ts/package.json"; then
  echo "Installing: $adif_parser (npm, into build/npm)"
  mkdir -p "$adif_dir"
  npm install --prefix "$adif_dir" --no-audit --no-fund --silent "$adif_parser"
fi
