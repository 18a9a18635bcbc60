/*
 * Applies a prefix change to the translation table and the prefix database, and words the trace
 * lines for the log's key moves. The routines are separate steps on files the caller has opened.
 * Lookups report through the global logdb::OK, which has to be tested before another call changes
 * it.
 */
#include "editors/prefix_rename.h"

#include <string>

#include "logdb/globvar.h"
#include "logdb/taccess.h"

namespace editors {

using logdb::TAKEYSTR;

bool drop_translation_of(std::string_view prefix) {
  TAKEYSTR key(prefix);
  int32_t r = 0;
  logdb::FINDKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  if (!logdb::OK) return false;
  // The key goes before the record, so between the two calls the index does not lead to a freed
  // record.
  logdb::DELETEKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  logdb::DELETEREC(logdb::TRANSDATF, r);
  return true;
}

int redirect_translations(std::string_view old_prefix, std::string_view new_prefix) {
  int redirected = 0;
  bool have_it = false;
  // The index is keyed on INPREFIX, so finding an OUTPREFIX takes a pass over the records, which
  // start at 1 after the header.
  for (int32_t r = 1; r < logdb::FILELEN(logdb::TRANSDATF); ++r) {
    logdb::PREFIXTRANSREC t;
    logdb::GETREC(logdb::TRANSDATF, r, t);
    if (t.PREFIXTRANSSTATUS != 0) continue;
    if (t.INPREFIX == old_prefix && t.OUTPREFIX == new_prefix) have_it = true;
    if (t.OUTPREFIX != old_prefix) continue;
    t.OUTPREFIX = new_prefix;
    if (t.INPREFIX == old_prefix) have_it = true;
    // For K to KA, W>K is rewritten as W>KA, but KA>K would translate to itself, so its record is
    // left as it was and not counted.
    if (t.INPREFIX == new_prefix) continue;
    // The key is made from INPREFIX, which stays, so the index needs no change.
    logdb::PUTREC(logdb::TRANSDATF, r, t);
    ++redirected;
  }
  if (have_it) return redirected;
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

bool rekey_prefix_record(std::string_view old_prefix, std::string_view new_prefix) {
  TAKEYSTR wanted(new_prefix);
  int32_t r = 0;
  logdb::FINDKEY(logdb::PREFIXINDEXFILE, r, wanted);
  // OK here means the new prefix is taken; both lookups come before the first change, so a refusal
  // leaves everything untouched.
  if (logdb::OK) return false;
  TAKEYSTR held(old_prefix);
  logdb::FINDKEY(logdb::PREFIXINDEXFILE, r, held);
  if (!logdb::OK) return false;
  logdb::PREFIXREC p;
  logdb::GETREC(logdb::DATFPREFIX, r, p);
  logdb::DELETEKEY(logdb::PREFIXINDEXFILE, r, held);
  p.ACTUALPREFIX = new_prefix;
  p.PREFIXCODE = new_prefix;
  logdb::PUTREC(logdb::DATFPREFIX, r, p);
  logdb::ADDKEY(logdb::PREFIXINDEXFILE, r, wanted);
  return true;
}

logdb::PrefixMoveWatch trace_watch(const TraceLine& trace) {
  logdb::PrefixMoveWatch watch;
  // The callbacks hold their own copies of trace, so the watch may outlive the argument.
  watch.found = [trace](std::string_view key) { trace("fx 773 search key ok  Prefix found=" + std::string(key)); };
  watch.moved = [trace](std::string_view old_key, std::string_view new_key, bool added) {
    trace("FX 782 INTO IF CYCLE");
    trace("fx 779 Key Deleted=" + std::string(old_key) + "=");
    trace("fx 787 temp=" + std::string(new_key));
    trace("fx 788 Key Added=" + std::string(new_key) + "=" + (added ? "TRUE" : "FALSE"));
  };
  return watch;
}

void list_worked_keys(const TraceLine& trace) {
  // Listing moves the index's current position, so a caller stepping through it loses its place.
  logdb::CLEARKEY(logdb::WORKPREFIXINDEXFILE);
  TAKEYSTR key;
  int32_t r = 0;
  for (logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key); logdb::OK;
       logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key))
    trace("fx 1152 D=" + std::to_string(r) + "=temp=" + key.str());
}

}  // namespace editors
