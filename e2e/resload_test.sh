#!/usr/bin/env bash
# resload's dialogue under tmux at 80 x 25 on a result file of 3000 lines: the texts, the
# answers, the count while it imports and the summary it leaves behind; then the maintenance
# check passes and the logger finds the imported QSOs by call and by date.
# usage: resload_test.sh RESLOAD TARVIN TARVIN_DB
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
resload=$(realpath "$1")
tarvin=$(realpath "$2")
tarvin_db=$(realpath "$3")
harness_start resload resload
station="$work/station"
mkdir -p "$station"

small_station "$station" "$tarvin_db"

# 3000 QSOs over three days, one a minute, every band and both kinds of report; DOS line ends.
awk 'BEGIN {
  split("DL G W K", pfx, " "); split(" 10| 15| 20| 40| 80|160", band, "|")
  for (i = 0; i < 3000; i++) {
    m = i % 1440
    call = sprintf("%s%d%c%c%c", pfx[i % 4 + 1], i % 10, 65 + int(i / 10) % 26, 65 + int(i / 260) % 26, 65 + i % 7)
    printf "11/%d/88 %02d%02d      %s %-14s %s\r\n", 26 + int(i / 1440), int(m / 60), m % 60, band[i % 6 + 1], call, (i % 2 ? "599" : "59 ")
  }
}' >"$station/CQ88WWSB.RES"
[ "$(wc -l <"$station/CQ88WWSB.RES")" = 3000 ] || fail "the result file"
first_call=$(sed -n 1p "$station/CQ88WWSB.RES" | cut -c24- | cut -d' ' -f1)
day2_call=$(sed -n 1441p "$station/CQ88WWSB.RES" | cut -c24- | cut -d' ' -f1)

tm new-session -d -s resload -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$resload'; echo \"EXIT:\$?\"; sleep 60"

wait_row 1 "Ver Beta1, compatable with Tarvin ver Beta1 Only"
wait_row 7 "with other versions is not assured."
wait_row 10 "files will be created."
type_text LOGBOOK; keys Enter
wait_row 12 "Enter name of .Res file to add to above RA Didezi files-to enter"
wait_row 13 "'CQ88WWSB.RES' type CQ88WWSB <CR>"
type_text cq88wwsb; keys Enter      # found without regard to case
wait_row 24 "Make a choice now that fits your fancy:"
wait_row 16 "eliminated from the Outstanding QSL Listing by selecting 'L'"
keys x                              # neither Y nor N: passed over, not echoed
wait_row 25 ""
keys y
wait_for "EXIT:0" "the end of the import"
screen | grep -qx "Processing QSO Number 3000 *" || fail "the last count"
screen | grep -q "^3000 QSOs from CQ88WWSB.RES stored in the log LOGBOOK" || fail "the summary"

for ext in DAT NOT IXC IXN IXQ IXW ixt; do
  [ -f "$station/LOGBOOK.$ext" ] || fail "LOGBOOK.$ext missing"
done
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
"$tarvin_db" -C "$station" dump LOGBOOK --order record >"$work/dump.out" 2>&1 || fail "dump"
[ "$(grep -c ',Y,N' "$work/dump.out")" = 3000 ] || fail "every QSO with a card to send: $(head -3 "$work/dump.out")"

# The logger finds them: by call, and by date.
pane=logger
harness_new_server
tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSOs  3000" "the record count"
keys c
type_text "$first_call"; keys Enter
shows 10 11 "$first_call" "found by call"
shows 11 12 "26Nov88"
shows 11 29 "0000"
keys e
keys d
type_text 27Nov88; keys Tab         # the day's first QSO
shows 10 11 "$day2_call" "found by date"
shows 11 12 "27Nov88"
shows 11 29 "0000"
keys e
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the logger"
echo "resload e2e: ok"
