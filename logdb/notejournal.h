#pragma once
// The note journal of a bulk load (logdb/bulkload.h): a file beside the log (the log's name +
// ".NOJ", ours alone like the lock file) that pairs each note stored without its notes-index
// entry with the QSO it belongs to. A NOTESREC holds no key; its key is that of its QSO. The
// load builds the notes index at its end from entries it sorted on the way, and until that
// index is on disk the journal is what lets the repair after a kill find every note again.
//
//   contents   whole pairs of little-endian 32-bit numbers: note record, QSO record, in the
//              order the notes were stored; a kill may leave a part of a pair at the end,
//              which is not read
//   written    in pieces as it grows and at every sync, synced with the records
//              (sync_note_journal, by whoever acknowledges the QSOs stored so far)
//   lifetime   an earlier one removed (on disk) before the lock file names the deferred indexes,
//              made at the load's first note; removed once the notes index holds its entries,
//              before the name goes; one that the lock file does not name is stale and goes at
//              the next writing open, and so does one (with the mark) when that open makes a
//              new log because the log's files are gone; it goes with the log's other files
//              wherever they are moved or copied
//
// A pair is only a claim: the repair takes it when both records are live (logdb/repair.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace logdb {

inline constexpr std::string_view kNoteJournalExt = ".NOJ";

// Makes the log's journal empty and open for appending, its name on disk. False (nothing open)
// when it cannot be made.
bool start_note_journal();
bool note_journal_open();
void journal_note(int32_t note_record, int32_t qso_record);
// Every pair journalled so far written to the file, not synced.
void write_note_journal();
// Every pair journalled so far on disk (write and fdatasync); nothing when none came since.
void sync_note_journal();
// Synced and closed; the file stays.
void close_note_journal();
// Closed when open, and the file removed (on disk) when there is one.
void remove_note_journal();

// The whole pairs (note record, QSO record) of the log's journal on disk; none without one.
std::vector<std::pair<int32_t, int32_t>> read_note_journal();

}  // namespace logdb
