#!/usr/bin/env bash
# Every program answers --help and --version without a terminal (exit 0, the usage line or
# "NAME VERSION" first), refuses an option it does not know with exit code 2, and
# `cmake --install` puts a manual page for each program in <prefix>/share/man/man1.
# Arguments: BUILD_DIR VERSION.
set -uo pipefail
build=$1
version=$2
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for program in tarvin tarvin-db atlased transed resload; do
  for flag in --help -h --version; do
    # No terminal at all: stdin from /dev/null, the output into a file.
    TERM=dumb "$bin/$program" "$flag" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq 0 ] || fail "$program $flag: exit code $rc ($(cat "$work/err"))"
    [ -s "$work/err" ] && fail "$program $flag wrote to standard error: $(cat "$work/err")"
    first=$(head -n 1 "$work/out")
    if [ "$flag" = --version ]; then
      expected="$program $version"
      [ "$first" = "$expected" ] || fail "$program $flag: first line '$first', expected '$expected'"
    else
      case $first in
        "usage: $program"*) ;;
        *) fail "$program $flag: first line '$first', expected 'usage: $program ...'" ;;
      esac
    fi
  done
  "$bin/$program" --no-such-option </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] || fail "$program --no-such-option: exit code $rc, expected 2"
  grep -q -- "--no-such-option" "$work/err" || fail "$program --no-such-option: not named on standard error"
done

# The screen programs take no other arguments; one given is refused before the terminal is taken.
for program in tarvin atlased transed; do
  "$bin/$program" LOGBOOK </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] || fail "$program LOGBOOK: exit code $rc, expected 2"
  grep -q "^usage: $program" "$work/err" || fail "$program LOGBOOK: no usage line on standard error"
done

cmake --install "$build" --prefix "$work/prefix" >"$work/install.out" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.out")"
for program in tarvin tarvin-db atlased transed resload; do
  page=$work/prefix/share/man/man1/$program.1
  if [ ! -f "$page" ]; then
    fail "no manual page $page"
    continue
  fi
  [ -x "$work/prefix/bin/$program" ] || fail "cmake --install did not put $program in bin"
  head -n 1 "$page" | sed 's/\\-/-/g' | grep -q "^\.TH ${program^^} 1 .*$version" ||
    fail "$page: .TH line $(head -n 1 "$page")"
  if command -v groff >/dev/null; then
    # The page renders without warnings and names its program in the NAME section.
    groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.err" || fail "$page does not render"
    [ -s "$work/groff.err" ] && fail "$page: groff warns: $(cat "$work/groff.err")"
    groff -man -Tascii "$page" 2>/dev/null | sed 's/.\x08//g' | grep -A1 '^NAME' | grep -q "$program - " ||
      fail "$page: the NAME section does not name $program"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "program options and manual pages: ok"
