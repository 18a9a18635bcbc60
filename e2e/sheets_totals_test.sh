#!/usr/bin/env bash
# Log sheets and DXCC totals in the logger under tmux at 80 x 25, on a log of 300 QSOs spread
# over 1988 to 2026: sheets for 1999 to 2001 to a file (1999 first, then 2000 and 2001), then the
# totals to the printer through TARVIN_LPT1.
# usage: sheets_totals_test.sh TARVIN TARVIN_DB FIND_MAKE_LOG
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$(realpath "$1")
tarvin_db=$(realpath "$2")
make_log=$(realpath "$3")
source "$(dirname "$0")/report_station.sh"
report_station sheets 300 years
report_logger_start

# ---- log sheets for 1999 to 2001 to a file -------------------------------------------------
keys u
wait_for "Make a selection:" "the utilities menu"
keys p
wait_for "Enter beginning Date-DDMMMYY ie 25Dec88" "the first date question"
type_text 01Jan99; keys Enter
wait_for "Enter ending date using the same format." "the second date question"
type_text 31Dec01; keys Enter
wait_for "file, or screen only\? \(P/F/S\)" "the device question"
keys f
wait_for "name will be erased\):" "the file name question"
type_text SHEETS; keys Enter
wait_for "How many lines in a log page\?" "the page length question"
keys Enter
wait_for "Press any key to continue" "the end of the sheets"
keys Space
wait_for "Make a selection:" "the utilities menu after the sheets"

sheet="$station/SHEETS.LOG"
[ -f "$sheet" ] || fail "SHEETS.LOG was not written"
# QSO i is in 1999 to 2001 when i mod 39 is 11, 12 or 13.
expected=0
for i in $(seq 0 $((count - 1))); do
  case $((i % 39)) in 11 | 12 | 13) expected=$((expected + 1)) ;; esac
done
entries=$(grep -cE '^     [0-9]{4} ' "$sheet")
[ "$entries" -eq "$expected" ] || fail "sheet entries: $entries, expected $expected"
years=$(grep -oE '^     [0-9]{2}-[A-Z][a-z]{2}-[0-9]{2}$' "$sheet" | sed 's/.*-//' | uniq | tr '\n' ' ')
[ "$years" = "99 00 01 " ] || fail "the days' years in the sheet: $years"
head -1 "$sheet" | grep -q '^     Date        From the log of N0CALL$' || fail "sheet heading: $(head -1 "$sheet")"

# ---- DXCC totals to the printer -------------------------------------------------------------
keys t
wait_for "Line by Line summary\? - Y/N" "the first totals question"
keys n
wait_for "Create Mixed, SSB, and CW Needs Summary\? - Y/N" "the needs question"
keys n
wait_for "Print output\? - Y/N\?" "the printer question"
keys y
wait_for "Press Any Key To Continue" "the totals"
wait_for "Total Mixed Countries    2" "two countries confirmed on the screen"
keys Space
wait_for "Make a selection:" "the utilities menu after the totals"
keys e
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the program"

grep -q $'^ Total Mixed Countries    2\r$' "$printer" || { cat -A "$printer"; fail "the printed totals"; }
grep -q $'\f                     N0CALL DXCC Totals from Tarvin \r$' "$printer" || fail "the printed page title"
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
echo "PASS"
