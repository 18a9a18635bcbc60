#!/usr/bin/env bash
# Find in the logger under tmux at 80 x 25, on a log of 300 QSOs: by call and by date and time,
# paging both ways past both ends in both orders, one QSO updated and one deleted; then the
# maintenance check passes and the dump shows both changes.
# usage: find_test.sh TARVIN TARVIN_DB FIND_MAKE_LOG
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$(realpath "$1")
tarvin_db=$(realpath "$2")
make_log=$(realpath "$3")
harness_start find
station="$work/station"
mkdir -p "$station"

# The QSO in the form: call at row 10 column 11, band at column 32, date and time on row 11.
qso_shown() {
  shows 10 11 "$1"
  [ $# -lt 2 ] || shows 11 12 "$2"
  [ $# -lt 3 ] || shows 11 29 "$3"
}
error_shown() { shows 25 1 " Error: $1"; }

cat >"$work/cty.dat" <<'CTY'
United States:            05:  08:  NA:   37.53:    91.67:     5.0:  K:
    AA,K,N,W;
CTY
"$tarvin_db" -C "$station" import-cty "$work/cty.dat" --call N0CALL --lat 39.05 --lon 95.68 \
  >"$work/import.out" 2>&1 || { cat "$work/import.out"; fail "import-cty"; }
"$make_log" "$station" LOGBOOK 300 || fail "making the log"

tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSOs   300" "the record count"

# ---- by call -------------------------------------------------------------------------------
keys c
type_text W150; keys Enter
qso_shown W150 07Jan88 0600          # k = 37 * 150 mod 300 = 150
wait_for "Change fields in this entry" "the find menu"
keys n; qso_shown W151
keys Enter; qso_shown W152           # Enter repeats Next
keys p; qso_shown W151
keys p; qso_shown W150
keys e
wait_for "Add new QSOs to the database" "the main menu after Exit"

keys c
type_text W2985; keys Enter          # not in the log: the next key is W298's ("5" before "\")
qso_shown W298
keys n; qso_shown W299
keys n; error_shown "Last Call in the database, wrap to beginning"
keys Space; qso_shown W000 01Jan88 0000
keys n; qso_shown W001
keys p; qso_shown W000
keys p; error_shown "First code in the database, Wrap to End"
keys Space; qso_shown W299
keys e

keys c
type_text ZZ; keys Enter             # after every call: the last
qso_shown W299
keys e

# ---- by date and time ----------------------------------------------------------------------
keys d
shows 11 12 "$(date +%d%b%y)"        # today's date proposed
type_text 13Jan88; keys Enter
type_text 1100; keys Enter
qso_shown W227 13Jan88 1100          # the last in date order (k = 299)
keys n; error_shown "Last QSO in the database, wrap to beginning"
keys Space; qso_shown W000 01Jan88 0000
keys p; error_shown "First name in the database, Wrap to end"
keys Space; qso_shown W227 13Jan88 1100
keys p; qso_shown W154 13Jan88 1000  # k = 298
keys e

keys d
type_text 02Jan88; keys Tab          # the date alone: the day's first QSO (k = 24)
qso_shown W252 02Jan88 0000
keys p; qso_shown W179 01Jan88 2300  # k = 23
keys e

# ---- update one ----------------------------------------------------------------------------
keys c
type_text W100; keys Enter
qso_shown W100 05Jan88 0400          # k = 3700 mod 300 = 100
keys u
wait_for "Bands are 1.8, 3.5, 7, 10, 14, 18, 21, 24, and 28" "the band help"
type_text 28; keys Enter             # band
keys Enter Enter Enter               # mode, both reports
type_text 20Feb88; keys Enter
type_text 2359; keys F2
qso_shown W100 20Feb88 2359
shows 10 32 "28"
keys n; qso_shown W101               # Next goes on from the QSO just changed
keys e

# ---- delete one ----------------------------------------------------------------------------
keys d
type_text 03Jan88; keys Tab
qso_shown W204 03Jan88 0000          # k = 48
keys d
wait_for "QSOs   299" "the count after the delete"
qso_shown W277 03Jan88 0100          # what stood after it in date order (k = 49)
keys p; qso_shown W131 02Jan88 2300  # and before it (k = 47)
keys e
wait_for "Add new QSOs to the database" "the main menu"

keys q
wait_for "EXIT:0" "the end of the program"

"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
"$tarvin_db" -C "$station" dump LOGBOOK --order record >"$work/dump.out" 2>&1 || { cat "$work/dump.out"; fail "dump"; }
[ "$(($(wc -l <"$work/dump.out") - 1))" = 299 ] || fail "dump: $(wc -l <"$work/dump.out") lines"
grep -q "^101,W100,880220,2359,28,CW," "$work/dump.out" || fail "dump: W100 not updated: $(grep W100 "$work/dump.out")"
! grep -q ",W204," "$work/dump.out" || fail "dump: W204 still there"
"$tarvin_db" -C "$station" dump LOGBOOK --order datetime >"$work/dump-dt.out" 2>&1 || fail "dump by date"
[ "$(tail -1 "$work/dump-dt.out" | cut -d, -f2)" = W100 ] || fail "dump by date: W100 is not the last"
echo "find e2e: ok"
