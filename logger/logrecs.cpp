/*
 * Looks up log records and returns them as copies: a QSO directly by number, a note through the
 * notes index first.
 */
#include "logger/logrecs.h"

namespace logger {

logdb::QSOREC read_qso(int32_t recnum) {
  logdb::QSOREC q;
  logdb::GETREC(logdb::DATF, recnum, q);
  return q;
}

FoundNote find_note(std::string_view call, std::string_view time) {
  FoundNote found;
  logdb::CODESTR key = logdb::notes_key(call, time);
  int32_t recnum = 0;
  logdb::FINDKEY(logdb::NOTEINDEXFILE, recnum, key);
  // Without a match the note stays empty and recnum 0.
  if (logdb::OK) {
    logdb::GETREC(logdb::DATFNOTES, recnum, found.note);
    found.recnum = recnum;
  }
  return found;
}

}  // namespace logger
