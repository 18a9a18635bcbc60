#include "logdb/prefix_move.h"

#include <string>

#include "logdb/globvar.h"
#include "logdb/taccess.h"

namespace logdb {
namespace {

// The QSO behind worked-prefix key entry r moves to the new prefix, with its card-to-print key.
// A record that is not counted under the old prefix keeps what it has.
void move_qso(int32_t r, std::string_view old_prefix, std::string_view new_prefix) {
  if (r < 1 || r >= FILELEN(DATF)) return;
  QSOREC q;
  GETREC(DATF, r, q);
  if (q.QSOSTATUS != 0 || q.PREFIX != old_prefix) return;
  QSOREC moved = q;
  moved.PREFIX = new_prefix;
  PUTREC(DATF, r, moved);
  if (!is_open(QSLPRINTINDEXFILE)) return;
  TARVINCALLBANDMODE old_key = card_to_print_key(q);
  int32_t entry = r;
  DELETEKEY(QSLPRINTINDEXFILE, entry, old_key);
  if (!OK) return;  // no card to print for this QSO
  TARVINCALLBANDMODE new_key = card_to_print_key(moved);
  ADDKEY(QSLPRINTINDEXFILE, r, new_key);
}

}  // namespace

int move_log_prefix(std::string_view old_prefix, std::string_view new_prefix, const PrefixMoveWatch& watch) {
  const std::string start = worked_prefix_start(old_prefix).str();  // "AB1\": not AB12
  auto starts_the_key = [&](const TAKEYSTR& k) { return k.view().substr(0, start.size()) == start; };
  int moved = 0;
  int32_t r = 0;
  TAKEYSTR key(start);
  SEARCHKEY(WORKPREFIXINDEXFILE, r, key);
  if (OK && watch.found) watch.found(key.view());
  while (OK && starts_the_key(key)) {
    const std::string old_key = key.str();
    TAKEYSTR gone = key;
    DELETEKEY(WORKPREFIXINDEXFILE, r, gone);
    TAKEYSTR added(std::string(new_prefix) + old_key.substr(old_prefix.size()));
    ADDKEY(WORKPREFIXINDEXFILE, r, added);
    if (watch.moved) watch.moved(old_key, added.view(), OK);
    move_qso(r, old_prefix, new_prefix);
    ++moved;
    if (starts_the_key(added)) break;  // a new prefix that begins with the old one and a backslash
    key = start;
    SEARCHKEY(WORKPREFIXINDEXFILE, r, key);
  }
  return moved;
}

}  // namespace logdb
