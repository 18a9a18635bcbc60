#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo station in ./demo once and starts the logger.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
bin=build/release/bin
if [ ! -x "$bin/tarvin" ]; then
  echo "The logger is not built yet: the libraries and tests are, see README.md." >&2
  exit 1
fi
exec "$root/scripts/demo-station.sh" "$root/$bin" "$root/demo"
