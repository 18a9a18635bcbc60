#include "editors/prefix_rename.h"

#include <string>

#include "logdb/globvar.h"
#include "logdb/taccess.h"

namespace editors {
namespace {

using logdb::TAKEYSTR;

// The QSO behind worked-prefix key entry r moves to the new prefix, with its card-to-print key.
// A record that is not counted under the old prefix keeps what it has.
void move_qso(int32_t r, std::string_view old_prefix, std::string_view new_prefix) {
  if (r < 1 || r >= logdb::FILELEN(logdb::DATF)) return;
  logdb::QSOREC q;
  logdb::GETREC(logdb::DATF, r, q);
  if (q.QSOSTATUS != 0 || q.PREFIX != old_prefix) return;
  logdb::QSOREC moved = q;
  moved.PREFIX = new_prefix;
  logdb::PUTREC(logdb::DATF, r, moved);
  if (!logdb::is_open(logdb::QSLPRINTINDEXFILE)) return;
  logdb::TARVINCALLBANDMODE old_key = logdb::card_to_print_key(q);
  int32_t entry = r;
  logdb::DELETEKEY(logdb::QSLPRINTINDEXFILE, entry, old_key);
  if (!logdb::OK) return;  // no card to print for this QSO
  logdb::TARVINCALLBANDMODE new_key = logdb::card_to_print_key(moved);
  logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, r, new_key);
}

}  // namespace

bool drop_translation_of(std::string_view prefix) {
  TAKEYSTR key(prefix);
  int32_t r = 0;
  logdb::FINDKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  if (!logdb::OK) return false;
  logdb::DELETEKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  logdb::DELETEREC(logdb::TRANSDATF, r);
  return true;
}

int redirect_translations(std::string_view old_prefix, std::string_view new_prefix) {
  int redirected = 0;
  for (int32_t r = 1; r < logdb::FILELEN(logdb::TRANSDATF); ++r) {
    logdb::PREFIXTRANSREC t;
    logdb::GETREC(logdb::TRANSDATF, r, t);
    if (t.PREFIXTRANSSTATUS != 0 || t.OUTPREFIX != old_prefix) continue;
    t.OUTPREFIX = new_prefix;
    if (t.INPREFIX == new_prefix) continue;
    logdb::PUTREC(logdb::TRANSDATF, r, t);
    ++redirected;
  }
  logdb::PREFIXTRANSREC added;
  added.INPREFIX = old_prefix;
  added.OUTPREFIX = new_prefix;
  added.PREFIXTRANSCODE = logdb::translation_key(added.INPREFIX.view());
  int32_t r = 0;
  logdb::ADDREC(logdb::TRANSDATF, r, added);
  logdb::FXTRANSCODESTR key = added.PREFIXTRANSCODE;
  logdb::ADDKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  return redirected;
}

int move_log_prefix(std::string_view old_prefix, std::string_view new_prefix, const TraceLine& trace) {
  const std::string start = logdb::worked_prefix_start(old_prefix).str();  // "AB1\": not AB12
  auto starts_the_key = [&](const TAKEYSTR& k) { return k.view().substr(0, start.size()) == start; };
  trace("fx 769 temp=" + std::string(old_prefix));
  int moved = 0;
  int32_t r = 0;
  TAKEYSTR key(start);
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, key);
  if (logdb::OK) trace("fx 773 search key ok  Prefix found=" + key.str());
  while (logdb::OK && starts_the_key(key)) {
    trace("FX 782 INTO IF CYCLE");
    const std::string old_key = key.str();
    TAKEYSTR gone = key;
    logdb::DELETEKEY(logdb::WORKPREFIXINDEXFILE, r, gone);
    trace("fx 779 Key Deleted=" + old_key + "=");
    TAKEYSTR added(std::string(new_prefix) + old_key.substr(old_prefix.size()));
    trace("fx 787 temp=" + added.str());
    logdb::ADDKEY(logdb::WORKPREFIXINDEXFILE, r, added);
    trace("fx 788 Key Added=" + added.str() + "=" + (logdb::OK ? "TRUE" : "FALSE"));
    move_qso(r, old_prefix, new_prefix);
    ++moved;
    if (starts_the_key(added)) break;  // a new prefix that begins with the old one and a backslash
    key = start;
    logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, key);
  }
  return moved;
}

void list_worked_keys(const TraceLine& trace) {
  logdb::CLEARKEY(logdb::WORKPREFIXINDEXFILE);
  TAKEYSTR key;
  int32_t r = 0;
  for (logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key); logdb::OK;
       logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key))
    trace("fx 1152 D=" + std::to_string(r) + "=temp=" + key.str());
}

}  // namespace editors
