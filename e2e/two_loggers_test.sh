#!/usr/bin/env bash
# Two loggers started on one log under tmux at 80 x 25: the second refuses at once, before it
# draws anything, naming the log's lock file and the first logger's process; the first goes on, adds a QSO and quits; the
# log passes the maintenance check.
# usage: two_loggers_test.sh TARVIN TARVIN_DB
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
harness_start two-loggers first
station="$work/station"
mkdir -p "$station"
small_station "$station" "$tarvin_db"

start_logger() {
  tm new-session -d -s "$1" -x 80 -y 25 \
    "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
}

start_logger first
wait_for "Welcome to the Tarvin Logging Program" "the first logger's welcome window"
keys n
wait_for "QSO Record" "the first logger's entry form"
first_pid=$(cut -d' ' -f2 "$station/LOGBOOK.LCK" | head -1)

# The second is refused before it draws anything: no welcome window.
start_recorded second "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
pane=second
wait_for "The log LOGBOOK is in use by tarvin \(process $first_pid\) \(LOGBOOK.LCK\)" "the refusal"
wait_for "EXIT:1" "the second logger's end"
never_drawn second

pane=first
keys A
type_text DL1ABC; keys Enter
type_text 14; keys Enter
type_text c; keys Enter
wait_for "Not wkd before"
keys Enter Enter
type_text 01Jan88; keys Enter
type_text 1200; keys Enter
type_text n; keys Enter
type_text n; keys Enter Enter
wait_for "QSOs     1" "the first logger goes on"
keys Escape
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the first logger's end"

"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
grep -q "no problems found" "$work/check.out" || { cat "$work/check.out"; fail "check output"; }
echo "PASS"
