#pragma once
// Log operations: the changes to the log that keep its indexes in step with its records. Every
// program that adds, changes or deletes QSOs goes through these, so the rules live in one place:
//
//   add      ADDREC into DATF; date-time key; card-to-print key when QSLSENT is "Y"; call-sign
//            key; worked-prefix key
//   change   PUTREC; old call-sign key out, new in; old card-outstanding key out, or when that
//            was not there the old card-to-print key; new card-to-print key when QSLSENT is "Y",
//            or QSLRCVD is "Y" and QSLSENT "N"; old worked-prefix key out, new in; old date-time
//            key out, new in (not for a card received)
//   delete   call-sign, worked-prefix, card-to-print, card-outstanding and date-time keys out;
//            DELETEREC. The note stays.
//
// They work on the global handles of GLOBVAR and do not call FLUSHLOG; the caller does.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "logdb/globvar.h"

namespace logdb {

struct AddQsoResult {
  int32_t record = 0;
  bool date_time_key = true;  // OK of each ADDKEY
  bool qsl_key = true;
  bool call_key = true;
  bool worked_key = true;
  bool all_ok() const { return date_time_key && qsl_key && call_key && worked_key; }
};

AddQsoResult add_qso(const QSOREC& q);

// Writes `now` over record r and moves its keys from those of `old`. With `date_time` false
// (a card received) the date-time key is left alone. A QSO on the outstanding list that is
// still awaiting its card after the change stays on it.
void change_qso(int32_t r, const QSOREC& old, const QSOREC& now, bool date_time = true);

void delete_qso(int32_t r, const QSOREC& q);

// Removes r's QSL entry in whichever form it has (card outstanding first); true when one was.
bool remove_qsl_entry(int32_t r, const QSOREC& q);

// The label of QSO r (in `q`) was printed: its card-to-print entry goes, QSLSENT becomes "P",
// and while its card has not come in (QSLRCVD "N") it goes on the outstanding list; the record
// is written back. False, with nothing changed, when r had no card-to-print entry under the key
// its record gives.
bool mark_label_printed(int32_t r, QSOREC& q);

// The note of a QSO: ADDREC into DATFNOTES and its notes key. Returns the note's record number.
int32_t store_note(const NOTESREC& n, const QSOREC& q);
// Removes the entry (notes key of q, notes_record) and, when it was there, deletes the note.
bool remove_note(const QSOREC& q, int32_t notes_record);
// The note of QSO r after an edit from `old` to `now`: `note` (none when its text is empty) is
// stored under the key of `now`. The note read under the old key (record notes_record, 0 when
// there was none) moves with the QSO, except when the key changed and another QSO still has the
// old key (the same call at the same time of day on another date): that note then stays for it
// and the edited QSO gets its own copy.
void replace_note(int32_t r, const QSOREC& old, int32_t notes_record, const NOTESREC& note, const QSOREC& now);
// True when a live QSO other than r has the notes key of q.
bool shares_notes_key(const QSOREC& q, int32_t r);

// Which of the derivable indexes to fill from the records.
struct DerivedIndexes {
  bool call = false;
  bool date_time = false;
  bool worked = false;
  bool qsl = false;
};
// The derivable indexes of the log, in the order they are built: handle, file, flag.
struct DerivedIndex {
  INDEXFILE* idx;
  std::string_view ext;
  bool DerivedIndexes::*flag;
};
inline constexpr DerivedIndex kDerivedIndexes[] = {
    {&CALLINDEXFILE, kCallIndexExt, &DerivedIndexes::call},
    {&DATETIMEINDEXFILE, kDateTimeIndexExt, &DerivedIndexes::date_time},
    {&WORKPREFIXINDEXFILE, kWorkedIndexExt, &DerivedIndexes::worked},
    {&QSLPRINTINDEXFILE, kQslIndexExt, &DerivedIndexes::qsl},
};

// The keys of QSO q for the chosen indexes (the QSL entry as derived from QSLSENT/QSLRCVD), each
// handed to fn with the index it belongs in.
void derived_keys(const QSOREC& q, const DerivedIndexes& which,
                  const std::function<void(INDEXFILE&, std::string_view)>& fn);
// Adds the keys of QSO r to the chosen indexes.
void add_derived_keys(int32_t r, const QSOREC& q, const DerivedIndexes& which);

// Calls fn for every live record of DATF in record order, read from the file in large pieces;
// fn must not write DATF. A free list that leaves the file or runs in a circle is damage and
// takes the fatal path.
using QsoVisitor = std::function<void(int32_t, const QSOREC&)>;
void for_each_live_qso(const QsoVisitor& fn);

// The same walk in two steps, for walks in other threads: live_qsos (calling thread, the layer's
// calls) reads the free list; walk_live_qsos then reads the records with pread alone and touches
// no state of the layer, so several threads may walk one LiveQsos at once. DATF must not change
// meanwhile. A failed read is thrown as a HeldFailure.
struct LiveQsos {
  int fd = -1;
  std::string name;
  int32_t end = 0;             // records 1 .. end - 1
  std::vector<bool> is_free;
};
LiveQsos live_qsos();
void walk_live_qsos(const LiveQsos& live, const QsoVisitor& fn, std::size_t piece_bytes = 1u << 20);

}  // namespace logdb
