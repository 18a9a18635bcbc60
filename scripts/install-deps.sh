#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian machine; quiet when all is there.
# `install-deps.sh bench` adds what the benchmarks need besides (SQLite, their comparison).
set -euo pipefail
packages=(g++ cmake make libncurses-dev libgtest-dev tmux hamradio-files libhamlib-utils)
if [ "${1:-}" = bench ]; then
  packages+=(libsqlite3-dev)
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
