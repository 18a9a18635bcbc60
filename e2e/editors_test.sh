#!/usr/bin/env bash
# The two editors under tmux at 80 x 25 in a station with a log of 30 QSOs counted under K:
# atlased adds a prefix and renames K to KA, after which the maintenance check passes and the
# logger counts those QSOs under KA; transed adds, finds, pages, updates and deletes a
# translation, and tarvin-db lookup follows each change; the logger's Ctrl-T beside a running
# transed is refused, and stores once transed has ended.
# usage: editors_test.sh ATLASED TRANSED TARVIN TARVIN_DB FIND_MAKE_LOG
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
atlased=$(realpath "$1")
transed=$(realpath "$2")
tarvin=$(realpath "$3")
tarvin_db=$(realpath "$4")
make_log=$(realpath "$5")
harness_start editors atlased
station="$work/station"
mkdir -p "$station"

small_station "$station" "$tarvin_db"
"$make_log" "$station" LOGBOOK 30 || fail "making the log"
printf 'LOGBOOK,%s/,1,1200,8,1,N,N,+00:00\r\n' "$station" >"$station/Tarvin.Cfg"

check_files() {
  "$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check $1"; }
}
# lookup CALL PREFIX: tarvin-db lookup resolves CALL to PREFIX.
lookup() {
  local got
  got=$("$tarvin_db" -C "$station" lookup "$1" | cut -f3)
  [ "$got" = "$2" ] || fail "lookup $1: expected prefix $2, got '$got'"
}
start() {  # start NAME PROGRAM
  harness_new_server
  pane=$1
  tm new-session -d -s "$1" -x 80 -y 25 \
    "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$2'; echo \"EXIT:\$?\"; sleep 60"
}

# ---- atlased ---------------------------------------------------------------------------------
start atlased "$atlased"
wait_for "Prefix Database" "the frame"
shows 2 58 "    4 records "
shows 23 13 "Add"
keys a
wait_for "F2-Add Record" "the prompt bar"
type_text ab1; keys Enter
type_text "Abland"; keys Enter
type_text 10.5; keys Enter
type_text 20.25; keys Enter       # Enter in the last field stores
shows 2 58 "    5 records " "the count after Add"
type_text k; keys F2              # K is held: refused before anything is written
shows 25 1 " Error: Call taken by another record"
keys Space Escape
wait_for "Add a new record to the database" "the main menu after Add"
shows 2 58 "    5 records " "nothing stored by the refused Add"

keys f
type_text k; keys Enter
shows 4 31 "K    " "the record found"
shows 5 31 "United States"
keys u
type_text ka; keys F2
wait_for "fx Now" "the trace of the rename"
screen | grep -qF 'fx 779 Key Deleted=K\7\SSB\X=' || fail "the trace names the keys moved"
# Everything reached the disk before the pause: a copy of the files as they stand passes the
# check (atlased holds the writer's locks, so the check would not read the station's own).
mkdir -p "$work/snapshot"
cp "$station"/LOGBOOK.* "$station"/PFX* "$work/snapshot/"
rm -f "$work/snapshot"/*.LCK
"$tarvin_db" -C "$work/snapshot" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check at the fx Now pause"; }
keys Enter
shows 4 31 "KA   " "the renamed record"
keys e
wait_for "Search for a record on a Prefix" "the main menu after Find, on Find"
keys q
wait_for "EXIT:0" "atlased's end"

check_files "after the rename"
[ "$("$tarvin_db" -C "$station" dump LOGBOOK | grep -c ',KA,$')" = 30 ] || fail "every QSO under KA"
lookup W1AW KA
lookup AB1XY AB1

# ---- the logger counts the QSOs under KA -------------------------------------------------------
start logger "$tarvin"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSOs    30" "the record count"
# While the logger writes the log, atlased refuses to start and says who has it.
tm new-window -d -t logger \
  "cd '$station' && env TERM=xterm-256color '$atlased' 2>'$work/refusal.txt'; echo \$? >'$work/refusal.rc'"
for _ in $(seq 100); do [ -s "$work/refusal.rc" ] && break; sleep 0.1; done
[ "$(cat "$work/refusal.rc" 2>/dev/null)" = 1 ] || fail "atlased beside the logger did not refuse"
grep -q "The log .*LOGBOOK is in use by" "$work/refusal.txt" || fail "atlased's refusal: $(cat "$work/refusal.txt")"
keys a
type_text W001; keys Enter
shows 4 10 "KA   " "the prefix of the call"
type_text 14; keys Enter
type_text s; keys Enter
shows 4 65 "Worked" "the need status from the moved keys"
shows 12 14 "Wkd 14 SSB 01Jan88" "the QSO worked before"
keys Escape
wait_for "Add new QSOs to the database" "the logger's main menu"
keys q
wait_for "EXIT:0" "the logger's end"

# ---- transed ---------------------------------------------------------------------------------
start transed "$transed"
wait_for "Prefix Translation Database Example" "the frame"
keys a
type_text zz9; keys Enter
type_text g; keys Enter
keys Escape
wait_for "Add a new record to the database" "the main menu after Add"
lookup ZZ9AA G

keys f
type_text zz; keys Enter
shows 4 31 "ZZ9" "the entry found"
shows 5 31 "G    "
keys n
shows 25 1 " Error: Last Code in the database, wrap to beginning"
keys Space
shows 4 31 "2E " "the first entry after the wrap"
keys p
shows 25 1 " Error: First code in the database, Wrap to End"
keys Space
shows 4 31 "ZZ9" "the last entry after the wrap"
keys p
shows 4 31 "W  " "the entry before it"
keys n
shows 4 31 "ZZ9"
keys u
keys Enter
type_text dl; keys Enter
shows 5 31 "DL   " "the updated entry"
lookup ZZ9AA DL
keys d
shows 4 31 "W  " "the new last entry after Delete"
keys e q
wait_for "EXIT:0" "transed's end"
lookup ZZ9AA UNK
check_files "after transed"

# ---- the logger's translation window beside transed --------------------------------------------
# The logger keeps the reference files open and takes their lock only while Ctrl-T stores: its
# lookups read what an import and transed store while it runs; with transed running Ctrl-T says
# so and writes nothing; once transed has ended it stores, and both programs' translations are
# there.
start logger "$tarvin"
wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
keys n
wait_for "QSOs    30" "the record count"
# An import of a country file replaces the prefix database and the table whole: the logger
# reads the new files.
{ cat "$work/cty.dat"; printf 'Abtwoland:  1:  1:  EU:  10.50:  -20.25:  0.0:  AB2:\n    AB2;\n'; } >"$work/cty2.dat"
"$tarvin_db" -C "$station" import-cty "$work/cty2.dat" --call N0CALL --lat 39.05 --lon 95.68 \
  >"$work/import2.out" 2>&1 || { cat "$work/import2.out"; fail "import-cty beside the logger"; }
keys a
type_text ab2xy; keys Enter
wait_for "Abtwoland" "the logger's lookup of a country the import brought"
keys Escape
wait_for "Add new QSOs to the database" "the logger's main menu"
tm new-session -d -s transed -x 80 -y 25 \
  "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 '$transed'; echo \"EXIT:\$?\"; sleep 60"
pane=transed
wait_for "Prefix Translation Database Example" "transed beside the logger"
keys a
type_text zz8; keys Enter
type_text g; keys Enter
keys Escape
wait_for "Add a new record to the database" "transed's main menu after Add"
pane=logger
keys a
type_text zz8ab; keys Enter
wait_for "England" "the logger's lookup through the translation transed just stored"
keys Escape
wait_for "Add new QSOs to the database" "the logger's main menu"
keys a C-t
wait_for "Nothing written: prefix database in use by transed" "the logger's refusal while transed runs"
keys Space
pane=transed
keys q
wait_for "EXIT:0" "transed's end"
pane=logger
keys C-t
wait_for "Received Prefix" "the translation window"
type_text zz7; keys Enter
type_text dl; keys Enter
wait_for "Recalled data:ZZ7" "the translation stored"
keys Escape
wait_for "Add new QSOs to the database" "the logger's main menu"
keys q
wait_for "EXIT:0" "the logger's end"
check_files "after the logger beside transed"
lookup ZZ8AA G
lookup ZZ7AA DL
echo "editors e2e: ok"
