#!/usr/bin/env bash
# demo-station.sh BINDIR DEMODIR: prepares the demo station in DEMODIR once (configuration,
# prefix database and translation table from the standard country file, a station record) and
# starts the logger there.
set -euo pipefail
bin="$1"
demo="$2"
cty=/usr/share/hamradio-files/cty.dat
# The demo operator: a placeholder call in the middle of the United States (west positive).
call=N0CALL
lat=39.05
lon=95.68

if [ ! -f "$demo/Tarvin.Cfg" ]; then
  mkdir -p "$demo"
  if [ ! -r "$cty" ]; then
    echo "The country file $cty is missing: install hamradio-files." >&2
    exit 1
  fi
  "$bin/tarvin-db" -C "$demo" import-cty "$cty" --call "$call" --lat "$lat" --lon "$lon"
  # Log DEMOLOG in the demo directory, no TNC, the clock taken as UTC.
  printf 'DEMOLOG,%s/,1,1200,8,1,N,N,+00:00\r\n' "$demo" > "$demo/Tarvin.Cfg"
fi
cd "$demo"
exec "$bin/tarvin"
