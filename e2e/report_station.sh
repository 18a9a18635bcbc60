# Shared by the reports' end-to-end scripts, after tmux_harness.sh: a station of the small
# country file with N0CALL's record, a log made by find_make_log, and the logger started on it
# with the printer going to $printer, up to the main menu.
# report_station NAME COUNT [LAYOUT]   (with $tarvin, $tarvin_db and $make_log set)
report_station() {
  harness_start "$1"
  station="$work/station"
  printer="$work/printer.txt"
  count=$2
  mkdir -p "$station"
  "$tarvin_db" -C "$station" import-cty "$(dirname "${BASH_SOURCE[0]}")/../testdata/cty_small.dat" \
    --call N0CALL --lat 39.05 --lon 95.68 >"$work/import.out" 2>&1 || { cat "$work/import.out"; fail "import-cty"; }
  "$make_log" "$station" LOGBOOK "$count" ${3:+"$3"} || fail "making the log"
  prefixes=$(($(sed -n 's/^prefix records written: *//p' "$work/import.out") + 1))  # and USER
}
report_logger_start() {
  tm new-session -d -s logger -x 80 -y 25 \
    "cd '$station' && env TERM=xterm-256color LANG=C.UTF-8 TARVIN_LPT1='$printer' '$tarvin'; echo \"EXIT:\$?\"; sleep 60"
  wait_for "Welcome to the Tarvin Logging Program" "the welcome window"
  keys n
  wait_for "QSOs   $count" "the record count"
}
