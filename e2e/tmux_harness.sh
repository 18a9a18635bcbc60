# Shared by the end-to-end scripts: one tmux server of its own (-L), a scratch directory, and
# bounded polling of capture-pane. Source it, then call harness_start NAME [PANE]; the server and
# the directory go at exit. PANE is the tmux session the script creates (default "logger").
#
# A script may define on_fail (more to show before a failure exits) and on_cleanup (its own
# things to stop once the server is gone, before the directory goes).
export LC_ALL=C.UTF-8  # character positions in the captured lines count characters

harness_start() {
  sock_base="tarvin-$1-$$"
  sock=$sock_base
  servers=0
  pane=${2:-logger}
  work=$(mktemp -d)
  trap harness_cleanup EXIT
}
# A fresh server on a socket of its own for the next session, the current one stopped first, so
# that a server still going away never collides with the next start.
harness_new_server() {
  harness_stop_server
  servers=$((servers + 1))
  sock="$sock_base-$servers"
}
harness_stop_server() {
  tm kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"  # the server may leave its socket behind
}
harness_cleanup() {
  harness_stop_server
  if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
  rm -rf "$work"
}
tm() { tmux -L "$sock" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t "$pane"; }
row() { screen | sed -n "$1p"; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen 2>/dev/null || true
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}
# wait_for PATTERN [what]: until the screen shows the pattern (grep -E), at most 10 s.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  fail "screen never showed: ${2:-$1}"
}
# shows ROW COL TEXT [what]: until row ROW shows TEXT from column COL (both from 1), at most 10 s.
shows() {
  local line=""
  for _ in $(seq 100); do
    line=$(row "$1")
    [ "${line:$(($2 - 1)):${#3}}" = "$3" ] && return 0
    sleep 0.1
  done
  fail "row $1 column $2: expected '$3', got '${line:$(($2 - 1)):${#3}}'${4:+ ($4)}"
}
# wait_row ROW TEXT [what]: until row ROW, blanks at its end removed, is exactly TEXT.
wait_row() {
  local line=""
  for _ in $(seq 100); do
    line=$(row "$1")
    [ "${line%"${line##*[! ]}"}" = "$2" ] && return 0
    sleep 0.1
  done
  fail "row $1 never was '$2'${3:+ ($3)}; it is '$line'"
}
# start_recorded SESSION COMMAND: a session of 80 x 25 that runs COMMAND a second after every byte
# it sends the terminal began to go to $work/SESSION.bytes (pipe-pane), so that a test can tell
# what was drawn before the first screen it waits for.
start_recorded() {
  tm new-session -d -s "$1" -x 80 -y 25 "sleep 1; $2"
  tm pipe-pane -t "$1" -o "cat >>'$work/$1.bytes'"
}
# wait_bytes SESSION TEXT [what]: until the bytes of SESSION hold TEXT (fixed), at most 10 s.
wait_bytes() {
  for _ in $(seq 100); do
    grep -qF -- "$2" "$work/$1.bytes" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "session $1 never wrote: ${3:-$2}"
}
# never_drawn SESSION: the program of SESSION never took the terminal: not one escape sequence.
never_drawn() {
  if grep -q $'\033' "$work/$1.bytes"; then fail "session $1 drew on the terminal: $(tr -c '[:print:]\n' '.' <"$work/$1.bytes" | head -c 400)"; fi
}
keys() { tm send-keys -t "$pane" "$@"; }
type_text() { tm send-keys -t "$pane" -l "$1"; }
# small_station DIR TARVIN_DB: the prefix database of a small country file (Germany, England, the
# United States) and the station record of N0CALL at 39.05 N 95.68 W, made in DIR.
small_station() {
  cat >"$work/cty.dat" <<'CTY'
Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:
    DA,DB,DC,DD,DE,DF,DG,DH,DI,DJ,DK,DL,DM,DN,DO,DP,DQ,DR;
England:                  14:  27:  EU:   52.77:     1.47:     0.0:  G:
    2E,G,M;
United States:            05:  08:  NA:   37.53:    91.67:     5.0:  K:
    AA,K,N,W;
CTY
  "$2" -C "$1" import-cty "$work/cty.dat" --call N0CALL --lat 39.05 --lon 95.68 \
    >"$work/import.out" 2>&1 || { cat "$work/import.out"; fail "import-cty"; }
}

# packet_station DIR TARVIN_DB: the station of the packet tests in DIR: the operator N0CALL,
# prefixes of Germany, England and the United States, the log LOGBOOK and a TNC on COM1 at
# 9600 baud.
packet_station() {
  small_station "$1" "$2"
  printf 'LOGBOOK,%s/,1,9600,8,1,N,Y,+00:00\r\n' "$1" >"$1/Tarvin.Cfg"
}
