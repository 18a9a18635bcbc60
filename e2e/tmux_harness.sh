# Shared by the end-to-end scripts: one tmux server of its own (-L), a scratch directory, and
# bounded polling of capture-pane. Source it, then call harness_start NAME; the server and the
# directory go at exit.
export LC_ALL=C.UTF-8  # character positions in the captured lines count characters

harness_start() {
  sock="tarvin-$1-$$"
  work=$(mktemp -d)
  trap harness_cleanup EXIT
}
harness_cleanup() {
  tm kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"  # the server may leave its socket behind
  rm -rf "$work"
}
tm() { tmux -L "$sock" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t logger; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen 2>/dev/null || true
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
# shows ROW COL TEXT: until row ROW shows TEXT from column COL (both from 1), at most 10 s.
shows() {
  local line=""
  for _ in $(seq 100); do
    line=$(screen | sed -n "$1p")
    [ "${line:$(($2 - 1)):${#3}}" = "$3" ] && return 0
    sleep 0.1
  done
  fail "row $1 column $2: expected '$3', got '${line:$(($2 - 1)):${#3}}'"
}
keys() { tm send-keys -t logger "$@"; }
type_text() { tm send-keys -t logger -l "$1"; }
