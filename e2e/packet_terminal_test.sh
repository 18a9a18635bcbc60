#!/usr/bin/env bash
# The packet terminal in the real logger under tmux at 80 x 25, with a stand-in TNC on a
# pseudo-terminal as COM1: traffic that arrives while a call sign is typed shows in the small
# "Packet Network" window and leaves the field alone; escape sequences from the line show as
# characters and neither clear the pane nor set its title; Alt-T shows the traffic full screen
# with the newest line at the bottom, typed keys reach the TNC, Esc returns to the form as it was.
# Answered N at "TNC Attached?", the logger leaves the line unopened.
# usage: packet_terminal_test.sh TARVIN TARVIN_DB PACKET_FAKE_TNC
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
fake_tnc=$3
harness_start packet
station="$work/station"
tncdir="$work/tnc"
mkdir -p "$station" "$tncdir"
tnc_pid=""
on_cleanup() {  # the TNC ends when its input closes
  exec 3>&- 2>/dev/null || true
  if [ -n "$tnc_pid" ]; then wait "$tnc_pid" 2>/dev/null || true; fi
}
on_fail() {
  echo "--- received by the TNC:"
  od -c "$tncdir/received" 2>/dev/null || true
}
tnc_sends() { printf '%b' "$1" >&3; }
wait_received() {  # wait_received TEXT: the TNC has got exactly TEXT (printf %b form)
  local want
  want=$(printf '%b' "$1" | od -An -c)
  for _ in $(seq 100); do
    [ "$(od -An -c "$tncdir/received" 2>/dev/null)" = "$want" ] && return 0
    sleep 0.1
  done
  fail "the TNC did not receive exactly: $1"
}

# The station: the operator N0CALL and a TNC on COM1 at 9600 baud.
packet_station "$station" "$tarvin_db"

mkfifo "$work/to_tnc"
"$fake_tnc" "$tncdir" <"$work/to_tnc" &
tnc_pid=$!
exec 3>"$work/to_tnc"
for _ in $(seq 50); do [ -s "$tncdir/tty" ] && break; sleep 0.1; done
[ -s "$tncdir/tty" ] || fail "the stand-in TNC did not start"
tty=$(cat "$tncdir/tty")
: >"$tncdir/received"

tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 TARVIN_COM1='$tty' '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSO Record" "the entry form"
wait_for "Packet Network" "the small packet window"
shows 18 5 "To enter Packet Mode Press ALT-T"
title=$(tm display-message -p -t logger '#{pane_title}')

# A call sign half typed; traffic arrives, among it a clear-screen and a set-title sequence.
keys A
type_text DL1
wait_for "Call: DL1" "the call being typed"
traffic='CQ DX de W1AW\r\n'
for i in $(seq -w 1 30); do traffic+="line $i\r\n"; done
traffic+='\033[2J\033]0;pwned\007 next\r\n'
tnc_sends "$traffic"
shows 19 5 "←[2J←]0;pwned• next " "the escape sequences as characters"
shows 18 5 "line 30 "
shows 17 5 "line 29 "
shows 10 5 "Call: DL1"  # the pane was not cleared, the field not disturbed
[ "$(tm display-message -p -t logger '#{pane_title}')" = "$title" ] || fail "the pane title changed"
type_text ABC
wait_for "Call: DL1ABC" "typing goes on in the field"

# Alt-T: the image, the newest line at the bottom; keys go to the TNC.
keys M-t
wait_row 24 "←[2J←]0;pwned• next" "the newest line at the bottom"
wait_row 23 "line 30"
wait_row 1 "line 08"
wait_row 25 ""
if screen | grep -q "QSO Record"; then fail "the form is still shown in the terminal"; fi
type_text "dx"
keys Enter
wait_received 'dx\r'
tnc_sends 'TNC reply\r\n'
wait_row 24 "TNC reply" "text arriving in the terminal"
wait_row 23 "←[2J←]0;pwned• next"

# Esc: the form exactly as it was, the cursor back in the call field; Esc was not sent.
keys Escape
wait_for "QSO Record" "the form after the terminal"
shows 10 5 "Call: DL1ABC"
shows 17 5 "line 29 "
shows 18 5 "line 30 "
type_text Q
wait_for "Call: DL1ABCQ" "the cursor back at the end of the call"
sleep 0.3
wait_received 'dx\r'

keys Escape
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the program"

# "TNC Attached? N": the logger runs beside the TNC's line without opening it, as an operator's
# device may be another program's.
printf 'LOGBOOK,%s/,1,9600,8,1,N,N,+00:00\r\n' "$station" >"$station/Tarvin.Cfg"
harness_new_server
tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 TARVIN_COM1='$tty' '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window without a TNC"
keys n
wait_for "Add new QSOs to the database" "the main menu without a TNC"
logger_pid=$(ps -o pid= --ppid "$(tm display-message -p -t logger '#{pane_pid}')" | tr -d ' ')
[ -d "/proc/$logger_pid/fd" ] || fail "no logger process under the pane"
if [ -n "$(find "/proc/$logger_pid/fd" -lname "$tty" 2>/dev/null)" ]; then
  fail "the logger opened $tty without a TNC"
fi
keys q
wait_for "EXIT:0" "the end of the program without a TNC"
echo "PASS"
