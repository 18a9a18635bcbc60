#!/usr/bin/env bash
# The packet link over the network in the real logger under tmux at 80 x 25: COM1 is
# tcp:127.0.0.1:PORT of a stand-in DX cluster. The logger refuses the cluster's telnet options
# and logs in with the station's call once; two QSOs with England on 14 MHz are logged; then,
# while a call is typed, a spot of a German station (needed) shows in the spot colours and one
# of an English station (worked in both modes) in the plain ones, and typing goes on; Alt-T
# shows the cluster's lines; a dropped connection shows its line, is made again and logs in
# again. Then a cluster that never answers the connection: start-up, typing and Quit all go on
# at once.
# usage: packet_cluster_test.sh TARVIN TARVIN_DB CLUSTER_STANDIN
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
standin=$3
harness_start cluster
station="$work/station"
cluster="$work/cluster"
mkdir -p "$station" "$cluster"
standin_pid=""
on_cleanup() {  # the stand-in ends when its input closes
  exec 3>&- 2>/dev/null || true
  if [ -n "$standin_pid" ]; then wait "$standin_pid" 2>/dev/null || true; fi
}
on_fail() {
  echo "--- received by the cluster:"
  od -c "$cluster/received" 2>/dev/null || true
  echo "--- colours of the packet window:"
  tm capture-pane -e -p -t logger 2>/dev/null | sed -n 16,22p | cat -v || true
}
cluster_sends() { printf '%s\n' "$@" >&3; }
wait_received() {  # wait_received TEXT: the cluster has got exactly TEXT (printf %b form)
  local want
  want=$(printf '%b' "$1" | od -An -c)
  for _ in $(seq 100); do
    [ "$(od -An -c "$cluster/received" 2>/dev/null)" = "$want" ] && return 0
    sleep 0.1
  done
  fail "the cluster did not receive exactly: $1"
}
# colours_of TEXT: the colours in force where TEXT starts on the screen, as "FG;BG" of the
# terminal's codes (97;42 is bright white on green).
colours_of() {
  tm capture-pane -e -p -t logger | grep -F -- "$1" | head -1 |
    sed -E "s/^(.*)$(printf '%s' "$1" | sed 's/[][\.*^$/]/\\&/g').*/\1/" |
    grep -oE $'\e\\[[0-9;]*m' | tr -d '\033[m' |
    awk -F';' '{ for (i = 1; i <= NF; i++) { c = $i + 0
                   if ($i == "0" || $i == "") { fg = ""; bg = "" }
                   else if ((c >= 30 && c <= 39) || (c >= 90 && c <= 97)) fg = c
                   else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) bg = c } }
               END { if (NR) print fg ";" bg }' || true
}

packet_station "$station" "$tarvin_db"

mkfifo "$work/to_cluster"
"$standin" "$cluster" <"$work/to_cluster" &
standin_pid=$!
exec 3>"$work/to_cluster"
for _ in $(seq 50); do [ -s "$cluster/port" ] && break; sleep 0.1; done
[ -s "$cluster/port" ] || fail "the stand-in cluster did not start"
port=$(cat "$cluster/port")

tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 TARVIN_COM1='tcp:127.0.0.1:$port' '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSO Record" "the entry form"
wait_for "Welcome to the stand-in cluster" "the cluster's greeting in the packet window"
shows 20 5 "login: " "the prompt"
# The options refused (WONT terminal type, DONT echo), nothing of them shown; the call sent once.
wait_received '\377\374\030\377\376\001N0CALL\r\n'
wait_for "Hello, this is the stand-in cluster" "the cluster's answer to the login"
if screen | grep -q $'\xff'; then fail "negotiation bytes on the screen"; fi
plain=$(colours_of "Welcome to the stand-in cluster")

# Two QSOs with England on 14 MHz, CW and SSB: England is no longer needed there.
keys a
wait_for "Call:" "the call field"
for entry in "G3ABC c" "G4ABC s"; do
  set -- $entry
  type_text "$1"
  keys Enter
  wait_for "Band:" "the band field"
  type_text 14
  keys Enter
  type_text "$2"
  keys F2
  wait_for "QSOs +[0-9]" "the record count"
done
wait_for "QSOs     2" "two QSOs stored"

# A call half typed; the spots come.
type_text DL1
wait_for "Call: DL1" "the call being typed"
# (Shorter than a real cluster's lines, so that both fit the small window unwrapped.)
cluster_sends "DX de W3LPL:     14025.0  DL1ABC       CQ up 2              1234Z" \
              "DX de K1TTT:     14030.0  G3XYZ        CQ                   1235Z"
wait_for "14030.0  G3XYZ" "the second spot"
shows 10 5 "Call: DL1" "the field left alone"
needed=$(colours_of "DX de W3LPL:     14025.0  DL1ABC")
worked=$(colours_of "DX de K1TTT:     14030.0  G3XYZ")
[ "$plain" = "97;42" ] || fail "received text is not white on green ($plain)"
[ "$needed" = "93;41" ] || fail "the needed spot is not yellow on red ($needed)"
[ "$worked" = "$plain" ] || fail "the worked spot is not plain ($worked)"
type_text ABC
wait_for "Call: DL1ABC" "typing goes on in the field"

# Alt-T: the cluster's lines full screen, the needed spot still in its colours; Esc back.
keys M-t
wait_for "^DX de K1TTT:     14030.0  G3XYZ" "the cluster's lines in the terminal"
if screen | grep -q "QSO Record"; then fail "the form is still shown in the terminal"; fi
[ "$(colours_of "DX de W3LPL:     14025.0  DL1ABC")" = "$needed" ] || fail "the terminal lost the colours"
keys Escape
wait_for "QSO Record" "the form after the terminal"
shows 10 5 "Call: DL1ABC"

# The cluster drops the connection: one line, a new connection soon, and a login again.
cluster_sends "!drop"
wait_for "\*\*\* Connection to 127.0.0.1:$port closed, trying again" "the line about the drop"
for _ in $(seq 100); do [ "$(cat "$cluster/connections")" = 2 ] && break; sleep 0.1; done
[ "$(cat "$cluster/connections")" = 2 ] || fail "no new connection after the drop"
wait_received '\377\374\030\377\376\001N0CALL\r\n\377\374\030\377\376\001N0CALL\r\n'
shows 10 5 "Call: DL1ABC"

keys Escape
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the program"

# A cluster whose port takes no connection: the logger's handshake hangs in the background.
# One attempt would hold a blocking program for 10 s; 5 s leaves room for a loaded machine.
harness_new_server  # first, since the tmux server holds the stand-in's input open too
exec 3>&-
wait "$standin_pid" || true
hung="$work/hung"
mkdir -p "$hung"
"$standin" "$hung" --hang <"$work/to_cluster" &
standin_pid=$!
exec 3>"$work/to_cluster"
for _ in $(seq 50); do [ -s "$hung/port" ] && break; sleep 0.1; done
[ -s "$hung/port" ] || fail "the hanging stand-in did not start"
tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 TARVIN_COM1='tcp:127.0.0.1:$(cat "$hung/port")' '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
started=$(date +%s%N)
keys n
wait_for "QSOs     2" "the entry form"
[ $(( ($(date +%s%N) - started) / 1000000 )) -lt 5000 ] || fail "start-up waited for the cluster"
keys a
type_text DL7XYZ
started=$(date +%s%N)
wait_for "Call: DL7XYZ" "typing while the connection hangs"
[ $(( ($(date +%s%N) - started) / 1000000 )) -lt 5000 ] || fail "typing waited for the cluster"
keys Escape
wait_for "Add new QSOs to the database" "the main menu"
started=$(date +%s%N)
keys q
wait_for "EXIT:0" "the end of the program"
[ $(( ($(date +%s%N) - started) / 1000000 )) -lt 5000 ] || fail "Quit waited for the cluster"
echo "PASS"
