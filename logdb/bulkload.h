#pragma once
// A bulk load: many QSOs added to a log that holds none, as an import does. Adding them one at
// a time would put every QSO's keys into four B-trees of random order through a small page
// cache (a leaf read and written back per key); instead the records go in alone and the
// call-sign, date-time, worked-prefix and QSL indexes are built bottom-up from them at the end
// (logdb/bulkbuild.h), in bounded memory (kBuildSortMemory beside the page cache).
//
//   begin   only for the open log (OPENDATABASE, the writer's lock) when it holds no live QSO
//           and its four derivable indexes are empty; otherwise it says no and the caller adds
//           through add_qso as ever. Yes: the lock file says "indexes-deferred" on disk
//           before the first record goes in.
//   add     ADDREC into DATF and nothing else. A note goes into DATFNOTES; when the notes
//           index was empty at the begin its entry waits too, sorted for a build at the end,
//           and as NOTESREC holds no key the index could be made from, the note's pairing with
//           its QSO is journalled beside the log (logdb/notejournal.h) for the repair.
//           Otherwise the note gets its notes key at once (store_note).
//   sync    the journal on disk: with FLUSHFILE of DATF and DATFNOTES, what a program that
//           acknowledges the QSOs stored so far calls (FLUSHLOG does it too)
//   finish  DATF, the notes and the journal on disk, the notes index built from the entries
//           gathered and the journal removed, the four indexes built from the live records and
//           on disk, then the mark goes. A program that ends before that (a kill, the fatal
//           hook, the exit chain closing the files) leaves the mark, and the next writing open
//           makes the four indexes again from the records and gives the journalled notes their
//           entries (repair.h), whatever the lock says of the close.
//
// The entries are those that derived_keys gives the record, the same as add_qso stores in an
// empty log, except that a card sent and not received (QSLSENT "P", QSLRCVD "N") gets its
// card-outstanding entry, as import-adif adds it beside add_qso and as a repair derives it.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "logdb/globvar.h"

namespace logdb {

bool begin_bulk_load();
// True between a begin that said yes and its finish (or the log's close).
bool bulk_load_active();
// Returns the record number.
int32_t bulk_add_qso(const QSOREC& q);
// The note of QSO q, which bulk_add_qso stored as record qso_record. Returns the note's record.
int32_t bulk_add_note(const NOTESREC& n, const QSOREC& q, int32_t qso_record);
// Memory for the sort buffer of the waiting notes-index entries (more spill to a scratch file).
inline constexpr std::size_t kNoteSortMemory = 4u << 20;
void sync_bulk_notes();
// `progress` hears how many QSOs have had their keys taken, now and then.
void finish_bulk_load(const std::function<void(int64_t done, int64_t total)>& progress = {});

}  // namespace logdb
