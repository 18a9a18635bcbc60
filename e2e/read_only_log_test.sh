#!/usr/bin/env bash
# The logger on a log it may not write, under tmux at 80 x 25, as an unprivileged user (the
# tests run as root, which ignores the modes): a directory that may not be written and log files
# that may not be written each end the program with one message naming the file and the
# reason, exit code 1, before anything is drawn on the terminal; no file changes. The same log
# made writable again opens.
# usage: read_only_log_test.sh TARVIN TARVIN_DB
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
harness_start read-only
chmod 755 "$work"
station="$work/station"
mkdir -p "$station"
small_station "$station" "$tarvin_db"
printf 'LOGBOOK,%s/,1,1200,8,1,N,N,+00:00\r\n' "$station" >"$station/Tarvin.Cfg"
cat >"$work/one.adi" <<'ADI'
<CALL:6>DL1ABC<QSO_DATE:8>20240101<TIME_ON:4>1200<BAND:3>20m<MODE:2>CW<EOR>
ADI
"$tarvin_db" -C "$station" import-adif LOGBOOK "$work/one.adi" >"$work/adif.out" 2>&1 ||
  { cat "$work/adif.out"; fail "import-adif"; }

as_nobody=""
[ "$(id -u)" = 0 ] && as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
# The data files as they are (lock files aside: making one is no change to the log).
fingerprint() { (cd "$station" && ls -l --time-style=+%s.%N --ignore='*.LCK' && md5sum $(ls --ignore='*.LCK')) }

# run_refused SESSION MESSAGE: the logger in the station ends with "tarvin: MESSAGE" and exit
# code 1, having drawn nothing, and the station's files are as they were.
run_refused() {
  local before
  before=$(fingerprint)
  start_recorded "$1" "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 $as_nobody '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
  pane=$1
  wait_bytes "$1" "EXIT:" "the logger's end"
  wait_bytes "$1" "tarvin: $2" "the refusal"
  wait_bytes "$1" "EXIT:1" "exit code 1"
  never_drawn "$1"
  [ "$(grep -c 'tarvin:' "$work/$1.bytes")" = 1 ] || fail "more than one message: $(cat "$work/$1.bytes")"
  [ "$(fingerprint)" = "$before" ] || fail "the station's files changed"
}

# A directory that may not be written, its files writable: no lock file can be made.
chown -R 65534:65534 "$station"
rm -f "$station"/*.LCK
chmod 555 "$station"
run_refused dir "Cannot make the lock file LOGBOOK.LCK (Permission denied): The log LOGBOOK is not opened for writing"
[ ! -e "$station/LOGBOOK.LCK" ] || fail "a lock file was made"

# A directory that may be written, the log's data file not.
chmod 755 "$station"
chmod 444 "$station/LOGBOOK.DAT"
run_refused files "LOGBOOK.DAT may not be written (Permission denied): the log LOGBOOK is not opened for writing"

# Writable again: the same user gets the welcome window and the log with its QSO.
chmod 644 "$station/LOGBOOK.DAT"
tm new-session -d -s open -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 $as_nobody '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
pane=open
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSOs     1" "the log with its QSO"
keys q
wait_for "EXIT:0" "the logger's end"
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
echo "PASS"
