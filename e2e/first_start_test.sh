#!/usr/bin/env bash
# The logger's first start in an empty directory under tmux at 80 x 25.
#   setup:   the welcome window, the set-up offer, Y: the installed country file is imported
#            (its progress shown) and the station editor takes the call and position; the entry
#            form then resolves a call to its country, bearing and distance; Quit, and the
#            maintenance check passes on the log.
#   missing: without the country file the window names it and says what to do; a key goes on
#            as the logger always did, with no prefix database made.
# usage: first_start_test.sh TARVIN TARVIN_DB [SECTION] (setup, missing; default both)
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
section=${3:-all}
case "$section" in
  all | setup | missing) ;;
  *) echo "unknown section: $section" >&2; exit 2 ;;
esac
harness_start "first-start-$section"
section_runs() { [ "$section" = all ] || [ "$section" = "$1" ]; }
cty=/usr/share/hamradio-files/cty.dat

# start_in DIR [ENV...]: the logger in DIR, in a new session "logger".
start_in() {
  local dir=$1
  shift
  harness_new_server
  tm new-session -d -s logger -x 80 -y 25 \
    "cd '$dir' && env TERM=xterm-256color LANG=C.UTF-8 $* '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
}

if section_runs setup; then
  [ -f "$cty" ] || fail "$cty is not installed (scripts/install-deps.sh installs hamradio-files)"
  station="$work/empty"
  mkdir -p "$station"
  start_in "$station"
  wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
  keys n
  wait_for "Setting up the Station" "the set-up window"
  wait_for "There is no prefix database \(PFXlOG.DAT\) in this directory" "why"
  wait_for "  $cty" "the country file named"
  wait_for "Set up the station now\? Y/N" "the question"
  keys y
  wait_for "Importing the country file: ([0-9]+) of \1" "the import's progress, done"
  wait_for "The prefix database holds [0-9]+ countries, the translation" "the import's report"
  wait_for "Press any key for your station record" "the way on"
  keys Space
  wait_for "Prefix Record" "the station editor"
  wait_for "Your Call:" "the call field"
  type_text pa3xyz; keys Enter
  type_text 52.1N; keys Enter
  type_text 5.1E; keys Enter
  wait_for " PA3XYZ Tarvin ver Beta-2 " "the frame with the new call"
  wait_for "Add new QSOs to the database" "the main menu"
  keys A
  type_text ja1abc; keys Enter
  wait_for "Cntry: Japan" "a call resolved to its country"
  wait_for "Az: +[0-9]+ " "its bearing"
  wait_for "Miles: +[0-9]+ " "its distance"
  keys Escape
  wait_for "Add new QSOs to the database" "the main menu again"
  keys q
  wait_for "EXIT:0" "the logger's end"
  ls "$station"/*.new >/dev/null 2>&1 && fail "files of the import were left: $(ls "$station")"
  "$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
  "$tarvin_db" -C "$station" lookup ja1abc >"$work/lookup.out" 2>&1 || { cat "$work/lookup.out"; fail "lookup"; }
  grep -q "Japan" "$work/lookup.out" || { cat "$work/lookup.out"; fail "the prefix database has no Japan"; }

  # The next start has the station: no offer, straight to the entry form.
  start_in "$station"
  wait_for "Welcome to the Tarvin Logging Program" "the welcome window of the second start"
  keys n
  wait_for " PA3XYZ Tarvin ver Beta-2 " "the second start's entry form"
  screen | grep -q "Setting up the Station" && fail "the set-up was offered again"
  keys q
  wait_for "EXIT:0" "the second start's end"
fi

if section_runs missing; then
  station="$work/missing"
  mkdir -p "$station"
  start_in "$station" "TARVIN_CTY='$work/no-such-cty.dat'"
  wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
  keys n
  wait_for "Setting up the Station" "the set-up window"
  wait_for "  $work/no-such-cty.dat" "the country file named"
  wait_for "is not installed. Install it with  apt-get install hamradio-files" "what to install"
  wait_for "tarvin-db import-cty FILE --call YOURCALL --lat LAT --lon LON" "the other way"
  wait_for "Press any key to go on without a prefix database." "the way on"
  keys Space
  wait_for "At least one PFXlog.xxx file failed to open" "as without the offer"
  wait_for "Add new QSOs to the database" "the main menu"
  keys q
  wait_for "EXIT:0" "the logger's end"
  ls "$station"/PFX* >/dev/null 2>&1 && fail "reference files were made: $(ls "$station")"
fi
echo "PASS"
