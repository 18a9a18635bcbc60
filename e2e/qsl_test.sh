#!/usr/bin/env bash
# QSL cards in the logger under tmux at 80 x 25, on a log of 300 QSOs with labels queued and
# cards outstanding: the labels to a file, K to empty the queue, then the outstanding list
# printed through TARVIN_LPT1; the maintenance check passes at the end.
# usage: qsl_test.sh TARVIN TARVIN_DB FIND_MAKE_LOG
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
tarvin=$(realpath "$1")
tarvin_db=$(realpath "$2")
make_log=$(realpath "$3")
source "$(dirname "$0")/report_station.sh"
report_station qsl 300 cards
report_logger_start

# ---- labels to a file, then K --------------------------------------------------------------
keys u
wait_for "Make a selection:" "the utilities menu"
keys l
wait_for "file, or screen only\? \(P/F/S\)" "the device question"
keys f
wait_for "name will be erased\):" "the file name question"
type_text LABELS; keys Enter
wait_for "Do you want output formatted\? \(Y/N\)" "the format question"
keys n
wait_for "Press first letter of choice." "the choice after the labels"
labels=$((count / 5 * 2))
[ "$(wc -l <"$station/LABELS.QSL")" -eq $((labels + 7)) ] || fail "LABELS.QSL: $(wc -l <"$station/LABELS.QSL") lines"
[ "$(grep -c 'Confirming our QSO of' "$station/LABELS.QSL")" -eq "$labels" ] || fail "labels in the file"
grep -q '^W000 Confirming our QSO of 01Jan88 0000Z 7MHz CW 599 Tnx for QSO  Pse QSL   73$' "$station/LABELS.QSL" ||
  fail "the label of W000: $(grep '^W000 ' "$station/LABELS.QSL")"
grep -q '^W001 .*Tnx for QSO   73$' "$station/LABELS.QSL" || fail "the label of W001"
keys k
wait_for "Make a selection:" "the utilities menu after K"

# ---- the outstanding list to the printer ---------------------------------------------------
keys o
wait_for "Send list of Unanswered QSLs to the screen" "the device menu"
keys p
wait_for "Would you like to delete any entries\?" "the question after the list"
keys n
wait_for "Make a selection:" "the utilities menu after the list"
keys e
wait_for "Add new QSOs to the database" "the main menu"
keys q
wait_for "EXIT:0" "the end of the program"

# After K the cards not in (i mod 5 = 0) joined those outstanding before (i mod 5 = 2).
outstanding=$((count / 5 * 2))
[ "$(wc -l <"$printer")" -eq "$outstanding" ] || fail "printed list: $(wc -l <"$printer") lines"
[ "$(grep -c $'\r$' "$printer")" -eq "$outstanding" ] || fail "lines without CR LF"
[ "$(cut -c39-40 "$printer" | sort -u)" = "P " ] || fail "every listed card is marked P"
expected=$(for i in $(seq 0 $((count - 1))); do
  if [ $((i % 5)) -eq 0 ] || [ $((i % 5)) -eq 2 ]; then printf 'W%03d\n' "$i"; fi
done)
[ "$(cut -c1-13 "$printer" | tr -d ' ')" = "$expected" ] || fail "the calls on the printed list"
"$tarvin_db" -C "$station" check LOGBOOK >"$work/check.out" 2>&1 || { cat "$work/check.out"; fail "check"; }
echo "PASS"
