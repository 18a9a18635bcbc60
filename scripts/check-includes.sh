#!/usr/bin/env bash
# Fails when an include points the wrong way:
#   - a folder includes a folder above it (platform <- toolkit <- logdb <- {appkit, lookup} <- programs;
#     packet stands on toolkit and platform only; e2e/, bench/ and fuzz/ may use everything);
#   - a folder that the table below does not know holds C++ sources (add it to the table);
#   - modules include each other in a loop (a module is a header and its .cpp, e.g. logger/config);
#   - a file outside platform/ includes curses.h, term.h or termios.h.
set -euo pipefail
cd "$(dirname "$0")/.."

programs="platform toolkit logdb appkit lookup packet logger reports editors importer tools"
allowed_for() {
  case "$1" in
    platform) echo "platform" ;;
    toolkit) echo "platform toolkit" ;;
    logdb) echo "platform toolkit logdb" ;;
    appkit) echo "platform toolkit logdb appkit" ;;
    lookup) echo "platform toolkit logdb lookup" ;;
    packet) echo "platform toolkit packet" ;;
    logger | reports | editors | importer | tools) echo "$programs" ;;
    e2e | bench) echo "$programs e2e bench" ;;
    fuzz) echo "$programs fuzz" ;;
    *) echo "?" ;;
  esac
}

failed=0
fail() {
  echo "check-includes: $*" >&2
  failed=1
}

sources=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

for file in $sources; do
  file=${file#./}
  folder=${file%%/*}
  [ "$folder" = "$file" ] && { fail "$file: sources belong in a folder"; continue; }
  allowed=$(allowed_for "$folder")
  if [ "$allowed" = "?" ]; then
    fail "$file: folder $folder/ is not in the layer table of scripts/check-includes.sh"
    continue
  fi
  module=${file%.*}
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    to_folder=${target%%/*}
    [ "$to_folder" = "$target" ] && continue  # a same-folder include without a folder part
    case " $allowed " in
      *" $to_folder "*) ;;
      *) fail "$file includes $target: $folder/ must not stand on $to_folder/" ;;
    esac
    echo "$module ${target%.*}" >>"$edges"
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  if [ "$folder" != platform ] &&
     grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(n?curses|term|termios)\.h>' "$file"; then
    fail "$file: only platform/ includes curses.h, term.h or termios.h"
  fi
done

# Loops between modules: a depth-first walk over "module included-module" pairs.
loops=$(awk '
  $1 != $2 { adj[$1] = adj[$1] " " $2; nodes[$1] = 1; nodes[$2] = 1 }
  function visit(n,    i, parts, count, m) {
    state[n] = 1; path[++depth] = n
    count = split(adj[n], parts, " ")
    for (i = 1; i <= count; i++) {
      m = parts[i]
      if (state[m] == 1) {
        line = m
        for (k = depth; k >= 1 && path[k] != m; k--) line = path[k] " -> " line
        print m " -> " line
      } else if (state[m] == 0) visit(m)
    }
    depth--; state[n] = 2
  }
  END { for (n in nodes) if (state[n] == 0) visit(n) }
' "$edges")
if [ -n "$loops" ]; then
  while IFS= read -r loop; do fail "include loop: $loop"; done <<<"$loops"
fi

[ "$failed" -eq 0 ] && echo "check-includes: layers and modules in order"
exit "$failed"
