#pragma once
// Repair of a log set that its last writer did not close cleanly (a kill, a power cut): run by
// the next writing open on the open handles of GLOBVAR, before anything else touches the log.
//
//   data and notes files   cut to whole records (an append that the kill stopped half way); the
//                          free list made again from the records themselves (a live record
//                          has status 0, a free one the link to the next), since the header on
//                          disk may be from before the last additions and deletions
//   call-sign, date-time,  made afresh from the QSO records
//   worked-prefix indexes
//   QSL index              checked (its tree and that every entry is a QSL key of a live QSO,
//                          one at most a QSO); made afresh from the records only when damaged
//   notes index            checked; when damaged its entries for live notes are gathered from
//                          its pages and the tree made again; a note that no entry reaches (it
//                          was stored for a QSO that was never acknowledged) is freed
//
// Afterwards every QSO whose add had returned is in every index. With `indexes_deferred` (the
// lock file says a bulk load into the empty log had not built them, logdb/bulkload.h) the QSL
// index is made afresh from the records as well, sound or not: it misses the deferred QSOs; and
// the notes the load journalled (logdb/notejournal.h) whose note and QSO are both on disk get
// their notes-index entries, before the notes no entry reaches are freed.
#include <cstdint>
#include <functional>
#include <string>

#include "logdb/tabase.h"

namespace logdb {

struct RepairReport {
  int64_t qsos = 0;           // live QSOs the indexes were made from
  bool qsl_rebuilt = false;   // the QSL index was damaged and made afresh
  bool notes_rebuilt = false; // the notes index was damaged and gathered again
  int64_t notes_freed = 0;    // notes that no entry reached
  bool indexes_deferred = false;  // a bulk load's deferred indexes were made
  int64_t notes_journalled = 0;   // notes of a bulk load entered from its journal
};

// `progress` hears how many of the QSOs are done, now and then on a large log.
RepairReport repair_log_set(const std::function<void(int64_t done, int64_t total)>& progress,
                            bool indexes_deferred = false);

// One data file, open for writing, made sound after a writer of it was killed: cut to whole
// records, and its free list made again from the records when the header's list is not theirs
// (a kill between a record's write and its header's left a live record at the head of the
// list, which the next add would have written over). The log's repair does this for its data
// and notes; the writers of the reference files do it when their lock says they were left open.
void repair_data_file(DATAFILE& f);

// What was repaired, for the operator.
std::string repair_message(const std::string& log_name, const RepairReport& report);

}  // namespace logdb
