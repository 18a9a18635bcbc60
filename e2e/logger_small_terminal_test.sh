#!/usr/bin/env bash
# The logger on terminals smaller than its 80 x 25 screen, under tmux: at 80 x 24 it works, the
# last row showing the menu's help line (row 24) and, while it holds a message, the error line
# (row 25); on a terminal too small to show the screen q ends the program there with the files
# closed. The check passes on the log after each end.
# usage: logger_small_terminal_test.sh TARVIN TARVIN_DB
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
harness_start logger-small
station="$work/station"
mkdir -p "$station"
packet_station "$station" "$tarvin_db"
printf 'LOGBOOK,%s/,1,1200,8,1,N,N,+00:00\r\n' "$station" >"$station/Tarvin.Cfg"

start_logger() {  # start_logger ROWS
  harness_new_server
  tm new-session -d -s logger -x 80 -y "$1" \
    "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
}
check_log() {
  "$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 ||
    { cat "$work/check.out"; fail "check after $1"; }
}

# ---- 80 x 24 --------------------------------------------------------------------------------
start_logger 24
wait_for "Welcome to the Tarvin Logging Program" "the welcome window at 80 x 24"
keys n
wait_for "QSO Record" "the entry form"
shows 23 7 "Add" "the menu on row 23"
wait_for "Add new QSOs to the database" "the menu's help line on the last row"
shows 24 1 " Add new QSOs" "row 24 of the screen on the last row"
keys A
type_text DL1ABC; keys Enter
type_text 14; keys Enter
wait_for "Modes are CW, SSB, and ASK" "the error line's message on the last row"
if screen | grep -q "Add new QSOs to the database"; then fail "row 24 beside the error line's message"; fi
type_text c; keys Enter
wait_for "Not wkd before" "the entry goes on at 80 x 24"
keys Escape
wait_for "Add new QSOs to the database" "the help line back once the message is gone"
keys C-c
wait_for "EXIT:0" "Ctrl-C ends the logger at 80 x 24"
check_log "Ctrl-C at 80 x 24"

# ---- too small: q ends it there -------------------------------------------------------------
start_logger 25
wait_for "Welcome to the Tarvin Logging Program" "the welcome window at 80 x 25"
keys n
wait_for "QSO Record" "the entry form"
tm resize-window -t logger -x 70 -y 20
wait_for "Please enlarge the terminal to 80 x 24" "the request for a larger terminal"
wait_for "q ends" "the keys that end it"
keys q
wait_for "EXIT:0" "q ends the logger on a terminal too small"
wait_for "Ended while the terminal was smaller than 80 x 24." "the parting words"
check_log "q on a terminal too small"

echo "logger on small terminals: all checks passed"
