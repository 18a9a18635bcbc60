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
//   add     ADDREC into DATF and nothing else; a note still gets its notes key at once
//           (store_note), as NOTESREC holds no key the index could be made from.
//   finish  DATF and the notes on disk, the four indexes built from the live records and on
//           disk, then the mark goes. A program that ends before that (a kill, the fatal hook, the exit chain
//           closing the files) leaves the mark, and the next writing open makes the four
//           indexes again from the records (repair.h), whatever the lock says of the close.
//
// The entries are those that derived_keys gives the record, the same as add_qso stores in an
// empty log, except that a card sent and not received (QSLSENT "P", QSLRCVD "N") gets its
// card-outstanding entry, as import-adif adds it beside add_qso and as a repair derives it.
#include <cstdint>
#include <functional>

#include "logdb/globvar.h"

namespace logdb {

bool begin_bulk_load();
// True between a begin that said yes and its finish (or the log's close).
bool bulk_load_active();
// Returns the record number.
int32_t bulk_add_qso(const QSOREC& q);
// `progress` hears how many QSOs have had their keys taken, now and then.
void finish_bulk_load(const std::function<void(int64_t done, int64_t total)>& progress = {});

}  // namespace logdb
