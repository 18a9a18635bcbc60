#!/usr/bin/env bash
# The logger in a scratch station under tmux at 80 x 25: the first start without Tarvin.Cfg,
# three QSOs typed (the second to a station worked before, with a note; the third with a card
# to send), Quit; then the maintenance check passes on the files.
# usage: logger_add_test.sh TARVIN TARVIN_DB
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$1
tarvin_db=$2
harness_start logger-add
station="$work/station"
mkdir -p "$station"

small_station "$station" "$tarvin_db"

tm new-session -d -s logger -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$tarvin'; echo \"EXIT:\$?\"; sleep 60"

# First start: no Tarvin.Cfg, the welcome window with the defaults.
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
shows 8 21 "LOGBOOK"
shows 11 30 "+00:00"
keys n
wait_for "QSO Record" "the entry form"
[ -f "$station/Tarvin.Cfg" ] || fail "Tarvin.Cfg was not written"
grep -q '^LOGBOOK,.*,1,1200,8,1,N,N,+00:00' "$station/Tarvin.Cfg" || fail "Tarvin.Cfg: $(cat "$station/Tarvin.Cfg")"

# The frame title, the labels at their places and the record count.
wait_for " N0CALL Tarvin ver Beta-2 " "the frame title"
shows 10 5 "Call:"
shows 10 26 "Band:"
shows 10 37 "Mode:"
shows 11 5 "Date: "
shows 11 22 "Time: "
shows 11 35 "Send QSL: "
shows 12 43 "Notes: "
shows 2 5 "Log File Name: LOGBOOK"
shows 2 61 "QSOs     0"
shows 23 7 "Add"
# Colours as the terminal shows them: the title in white in the frame, the highlighted menu item
# white on green, its help line white on blue.
coloured=$(tm capture-pane -e -p -t logger)
grep -qE $'\e\\[(97|1;37)m N0CALL Tarvin ver Beta-2 ' <<<"$(sed -n 1p <<<"$coloured")" ||
  fail "the frame title in white"
grep -qE $'\e\\[([0-9;]*;)?42m Add ' <<<"$(sed -n 23p <<<"$coloured")" ||
  fail "Add highlighted on green"
grep -qE $'\e\\[([0-9;]*;)?44m Add new QSOs to the database' <<<"$(sed -n 24p <<<"$coloured")" ||
  fail "the help line on blue"

keys A
# 1: DL1ABC on 14 CW, every field typed, Enter after the note ends the entry.
type_text DL1ABC; keys Enter
type_text 14; keys Enter
wait_for "Modes are CW, SSB, and ASK" "the mode help"
type_text c; keys Enter
wait_for "Not wkd before"
keys Enter Enter
type_text 01Jan88; keys Enter
type_text 1200; keys Enter
type_text n; keys Enter
type_text n; keys Enter Enter
wait_for "QSOs     1" "the count after the first QSO"

# 2: the same station again: worked before; a note.
type_text DL1ABC; keys Enter
type_text 14; keys Enter
type_text c; keys Enter
wait_for "Wkd 14 CW 01Jan88" "the worked-before line"
keys Enter Enter
type_text 02Jan88; keys Enter
type_text 1300; keys Enter
type_text n; keys Enter
type_text n; keys Enter
type_text "worked before"; keys Enter
wait_for "QSOs     2" "the count after the second QSO"

# 3: G3ABC on 7 SSB with a card to send.
type_text G3ABC; keys Enter
wait_for "England" "the country"
type_text 7; keys Enter
type_text s; keys Enter
shows 10 57 " 59"
keys Enter Enter
type_text 03Jan88; keys Enter
type_text 0100; keys Enter
type_text y; keys Enter
type_text n; keys Enter Enter
wait_for "QSOs     3" "the count after the third QSO"

keys Escape
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "Always, Always Backup your files:" "the backup reminder"
wait_for "LOGBOOK\.\*\"" "the log name in the reminder"
wait_for "EXIT:0" "the end of the program"

for ext in DAT NOT IXC IXN IXQ IXW ixt; do
  [ -f "$station/LOGBOOK.$ext" ] || fail "LOGBOOK.$ext missing"
done
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
"$tarvin_db" -C "$station" dump LOGBOOK --order record >"$work/dump.out" 2>&1 || { cat "$work/dump.out"; fail "dump"; }
[ "$(grep -c 'DL1ABC' "$work/dump.out")" = 2 ] || { cat "$work/dump.out"; fail "two QSOs with DL1ABC"; }
grep 'G3ABC' "$work/dump.out" | grep -q ',Y,' || { cat "$work/dump.out"; fail "G3ABC with a card to send"; }
echo "PASS"
