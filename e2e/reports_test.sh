#!/usr/bin/env bash
# List and Utilities in the logger under tmux at 80 x 25, on a log of 200 QSOs: the whole log
# listed in call order to the printer (TARVIN_LPT1 naming a file); then Utilities, C, a new call
# sign and position stored, the frame retitled, and the entry form showing the bearing from the
# new position; the maintenance check passes at the end.
# usage: reports_test.sh TARVIN TARVIN_DB FIND_MAKE_LOG
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$(realpath "$1")
tarvin_db=$(realpath "$2")
make_log=$(realpath "$3")
source "$(dirname "$0")/report_station.sh"
report_station reports 200
bearing_before=$("$tarvin_db" -C "$station" lookup DL1ABC | cut -f5)
report_logger_start

# ---- List to the printer in call order -----------------------------------------------------
keys l
wait_for "Send list of QSOs to the screen" "the device menu"
keys p
wait_for "Sort records by Call" "the order menu"
keys c
wait_for "SPACE - pause" "the running listing"
# Five lines a second: the whole log takes 40 s.
for _ in $(seq 900); do
  screen | grep -q "Add new QSOs to the database" && break
  sleep 0.1
done
wait_for "Add new QSOs to the database" "the main menu after the listing"
[ "$(wc -l <"$printer")" -eq "$count" ] || fail "printer lines: $(wc -l <"$printer")"
# Every line ends in CR LF; the calls come in order W000 ... W199.
[ "$(grep -c $'\r$' "$printer")" -eq "$count" ] || fail "lines without CR LF"
expected_calls=$(for i in $(seq 0 $((count - 1))); do printf 'W%03d\n' "$i"; done)
[ "$(cut -c1-13 "$printer" | tr -d ' ')" = "$expected_calls" ] || fail "calls out of order"
# W000: k = 0, so 1 January 1988 at 0000, on 7 CW.
first=$(head -1 "$printer")
want=$(printf '%-13s%-8s%-5s%-6s%-6s%-6s%-6s%-6s%-6s\r' W000 880101 0000 7 CW 599 599 N N)
[ "$first" = "$want" ] || fail "first printer line: '$first'"

# ---- Utilities: a new station --------------------------------------------------------------
keys u
wait_for "Make a selection:" "the utilities menu"
shows 7 22 "   C)hange User ID, Lat & Long"
keys c
wait_for "Prefix Database" "the station editor"
wait_for "N0CALL" "the stored call"
shows 2 57 "$(printf ' %5d records ' "$prefixes")"
type_text k1abc; keys Enter
type_text 42.36; keys Enter
type_text 71.06; keys Enter
wait_for "Make a selection:" "the utilities menu again"
keys e
wait_for " K1ABC Tarvin Log " "the new frame title"

keys a
type_text DL1ABC; keys Enter
wait_for "Fed. Rep. of Germany" "the country"
line=$(row 4)
bearing_shown=$(tr -d ' ' <<<"${line:54:3}")  # the bearing's field at column 55
keys Escape
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the program"

bearing_after=$("$tarvin_db" -C "$station" lookup DL1ABC | cut -f5)
[ "$bearing_shown" = "$bearing_after" ] ||
  fail "the form showed bearing $bearing_shown, the new station gives $bearing_after"
[ "$bearing_after" != "$bearing_before" ] || fail "the bearing did not change ($bearing_before)"
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
echo "PASS"
