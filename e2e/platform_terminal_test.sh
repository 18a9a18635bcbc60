#!/usr/bin/env bash
# The terminal backend on a real terminal: tmux at 80 x 25 runs the probe program, which draws a
# double-line frame and echoes decoded keys. Checks the code page 437 characters and colours on
# the screen, the key codes of real key sequences, the wait while the terminal is too small, and
# that the terminal is back in its normal state after every kind of end; a terminal type that
# cannot show a full screen is refused with a message before anything is drawn.
# usage: platform_terminal_test.sh PROBE [SECTION]
# SECTION is one of drawing, keys-poll, keys-read, ends, types, rows24 (the test run starts each on its own, in
# parallel); without it every section runs in turn.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.sh"
probe=$1
section=${2:-all}
case "$section" in
  all | drawing | keys-poll | keys-read | ends | types | rows24) ;;
  *) echo "unknown section: $section" >&2; exit 2 ;;
esac
harness_start "platform-$section" probe
section_runs() { [ "$section" = all ] || [ "$section" = "$1" ]; }

wait_file() {
  for _ in $(seq 50); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "no $1"
}
# The text written inside the frame (columns 7 to 42 of rows 6 to 9), as one line.
frame_text() {
  local rows line out=""
  rows=$(screen)
  for r in 6 7 8 9; do
    line=$(sed -n ${r}p <<<"$rows")
    out+="${line:6:36}"
  done
  echo "$out"
}
wait_for_keys() {
  for _ in $(seq 50); do
    frame_text | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  fail "the keys read were not: $1 (got: $(frame_text))"
}
keys_apart() {  # one tmux key at a time, so that Esc stands alone
  for k in "$@"; do
    keys "$k"
    sleep 0.15
  done
}

cat >"$work/run.sh" <<'SCRIPT'
#!/bin/sh
"$1" "$2/marker" "$2/pid" $3
echo "exit=$?" >"$2/status"
stty -a >"$2/stty"
echo SHELL-BACK
exec sleep 60
SCRIPT

mode=""
rows=25
start() {  # start [env assignments...]; $mode "poll" makes the probe poll for keys
  rm -f "$work/marker" "$work/pid" "$work/status" "$work/stty"
  harness_new_server  # each start gets its own tmux server
  tm new-session -d -s probe -x 80 -y "$rows" \
    "env LANG=C.UTF-8 $* sh '$work/run.sh' '$probe' '$work' $mode"
  wait_file "$work/pid"
  wait_for '╚═+╝' "the frame"
}

# The program has ended: exit status, exit chain, terminal modes, normal screen.
check_ended() {  # check_ended EXPECTED_STATUS what [crash]
  wait_file "$work/status"
  wait_file "$work/stty"
  grep -qx "exit=$1" "$work/status" || fail "$2: $(cat "$work/status"), expected exit=$1"
  if [ "${3:-}" != crash ]; then
    grep -qx "hooks ran" "$work/marker" 2>/dev/null || fail "$2: the exit chain did not run"
  fi
  local flag
  for flag in icanon echo isig icrnl opost; do  # not $mode, which the next start passes on
    grep -qE "(^| )$flag( |$)" "$work/stty" || fail "$2: terminal left with -$flag"
  done
  wait_for SHELL-BACK "$2: the shell after the program"
  if screen | grep -q '╔'; then fail "$2: the program's screen is still shown"; fi
}

# ---- drawing and colours ----------------------------------------------------------------------
if section_runs drawing; then
  start
  rows=$(screen)
  [ "$(sed -n 3p <<<"$rows")" = "    ╔══════════════ Probe ═════════════════╗" ] || fail "top frame line"
  [ "$(sed -n 10p <<<"$rows")" = "    ╚══════════════════════════════════════╝" ] || fail "bottom frame line"
  for r in 4 5 6 7 8 9; do
    line=$(sed -n ${r}p <<<"$rows")
    [ "${line:4:1}" = "║" ] && [ "${line:43:1}" = "║" ] || fail "side walls on row $r"
  done
  grep -q "Arrows ↑↓→← Enter ◄─┘" <<<"$rows" || fail "arrows and the Enter arrow"
  grep -q "COLOR" <<<"$rows" || fail "a colour terminal is COLOR"
  coloured=$(tm capture-pane -e -p -t probe)
  frame=$(sed -n 3p <<<"$coloured")
  grep -q $'\e\[[0-9;]*44m' <<<"$frame" || fail "blue background of the frame"
  grep -qE $'\e\\[(93|1;33|33)m' <<<"$frame" || fail "yellow frame"
  grep -q $'\e\[[0-9;]*47mCOLOR' <<<"$coloured" || fail "grey background behind COLOR"
  grep -qE $'\e\\[([0-9;]*;)?5[;m]([^\e]|\e\\[[0-9;]*m)*BLINK' <<<"$coloured" || fail "blinking text"
fi

# ---- keys, read by a blocking read and by polling ---------------------------------------------
all_keys=(Up F2 C-c M-t M-h M-c Escape Home End PageUp PageDown IC DC Left Right Down F1 F10
          BSpace Enter C-t a)
codes="200 188 3 148 163 174 27 199 207 201 209 210 211 203 205 208 187 196 8 13 20 97"
if section_runs keys-poll; then
  mode=poll
  start
  keys_apart "${all_keys[@]}"
  wait_for_keys "^keys: $codes *$"
  keys_apart q
  check_ended 0 "exit_program while polling"
fi

if section_runs keys-read; then
  mode=""
  start
  keys_apart "${all_keys[@]}"
  wait_for_keys "^keys: $codes *$"

  # ---- too small, then large enough again -------------------------------------------------------
  tm resize-window -t probe -x 60 -y 20
  wait_for "Please enlarge the terminal to 80 x 24" "the request for a larger terminal"
  keys_apart z  # not taken while the screen cannot be shown
  tm resize-window -t probe -x 80 -y 25
  wait_for '╚═+╝' "the frame after the resize"
  keys_apart b
  wait_for_keys " 20 97 98 *$"

  # ---- an end after the resize
  kill -TERM "$(cat "$work/pid")"
  check_ended 143 "SIGTERM after a resize"
fi

# ---- every end restores the terminal ------------------------------------------------------------
if section_runs ends; then
  start
  kill -TERM "$(cat "$work/pid")"
  check_ended 143 SIGTERM

  start
  kill -HUP "$(cat "$work/pid")"
  check_ended 129 SIGHUP

  start
  keys_apart q
  check_ended 0 "exit_program"

  start
  keys_apart x
  check_ended 0 "return from main"

  start NO_COLOR=1
  grep -q "MONO" <<<"$(screen)" || fail "NO_COLOR makes the terminal MONO"
  plain=$(tm capture-pane -e -p -t probe)
  if grep -qE $'\e\\[[0-9;]*(4[0-7]|3[0-7]|9[0-7])m' <<<"$plain"; then fail "colours with NO_COLOR"; fi
  grep -qE $'\e\\[([0-9;]*;)?7[;m]MONO' <<<"$plain" || fail "a lit background shows reversed in MONO"
  keys_apart q
  check_ended 0 "exit_program without colours"

  start
  keys_apart '!'
  check_ended 134 "a crash" crash

  # Too small to show the screen: Ctrl-C, q and Esc still end the program.
  for way_out in C-c q Escape; do
    start
    tm resize-window -t probe -x 60 -y 20
    wait_for "Please enlarge the terminal to 80 x 24" "the request for a larger terminal"
    keys_apart "$way_out"
    check_ended 0 "$way_out while too small"
  done
fi

# ---- terminal types that cannot show the screen -------------------------------------------------
# refused TERM_SETTING MESSAGE: the probe ends with exit code 1 and MESSAGE on the first row,
# the terminal's modes untouched and nothing else drawn.
refused() {
  rm -f "$work/marker" "$work/pid" "$work/status" "$work/stty"
  harness_new_server
  tm new-session -d -s probe -x 80 -y 25 "env $1 LANG=C.UTF-8 sh '$work/run.sh' '$probe' '$work'"
  wait_file "$work/status"
  grep -qx "exit=1" "$work/status" || fail "$1: $(cat "$work/status"), expected exit=1"
  wait_for SHELL-BACK "$1: the shell after the program"
  shows 1 1 "$2" "$1: the message"
  if screen | grep -qE '╔|keys:'; then fail "$1: the program drew its screen"; fi
  [ ! -e "$work/marker" ] || fail "$1: the program went on after the refusal"
  local flag
  for flag in icanon echo isig icrnl opost; do
    grep -qE "(^| )$flag( |$)" "$work/stty" || fail "$1: terminal left with -$flag"
  done
}
if section_runs types; then
  refused TERM=dumb 'The terminal type "dumb" cannot place the cursor'
  refused TERM=no-such-terminal 'The terminal type "no-such-terminal" is unknown.'
  refused 'TERM=' 'TERM is not set'
  refused '-u TERM' 'TERM is not set'
  # A real terminal type still works, after the refusals, on the same machinery.
  start TERM=xterm-256color
  keys_apart q
  check_ended 0 "exit_program after the refusals"
fi

# ---- 80 x 24: rows 1 to 23 as they are, the last row shows the error line while it has a message
if section_runs rows24; then
  rows=24
  start
  [ "$(row 3)" = "    ╔══════════════ Probe ═════════════════╗" ] || fail "top frame line at 80 x 24"
  [ "$(row 24)" = "ROW 24 TEXT" ] || fail "row 24 on the last line (got: $(row 24))"
  keys_apart e
  wait_for "ON THE ERROR LINE" "the error line"
  [ "$(row 24)" = " Error: ON THE ERROR LINE" ] || fail "the error line on the last line (got: $(row 24))"
  keys_apart c
  wait_for "ROW 24 TEXT" "row 24 once the error line is empty"
  # A cursor waiting on the empty error line stands in the error line, not in row 24's text.
  keys_apart p
  wait_row 24 "" "the empty error line under the cursor"
  [ "$(tm display-message -p -t "$pane" '#{cursor_y} #{cursor_x}')" = "23 0" ] ||
    fail "the cursor at the start of the last line"
  keys_apart c
  wait_for "ROW 24 TEXT" "row 24 once the cursor has left the error line"
  keys_apart q
  check_ended 0 "exit_program at 80 x 24"
  rows=25
fi

echo "terminal backend ($section): all checks passed"
