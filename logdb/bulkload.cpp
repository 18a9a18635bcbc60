#include "logdb/bulkload.h"

#include <unistd.h>

#include <memory>

#include "logdb/bulkbuild.h"
#include "logdb/cachebytes.h"
#include "logdb/entrysort.h"
#include "logdb/logops.h"
#include "logdb/notejournal.h"
#include "logdb/openlog.h"
#include "logdb/recfile.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "logdb/taerror.h"

namespace logdb {
namespace {

// The notes-index entries of the notes stored while the notes index waits, sorted for its build.
std::unique_ptr<internal::EntrySorter>& note_entries() {
  static std::unique_ptr<internal::EntrySorter> sorter;
  return sorter;
}

// The notes index made from the entries gathered, aside and renamed into place (on disk).
void build_notes_index() {
  const std::string name = log_file_name(kNotesIndexExt);
  begin_aside(NOTEINDEXFILE, name, kLogKeyLength, DUPLICATES);
  // More entries than four levels hold would not have gone in one at a time either.
  internal::write_tree(NOTEINDEXFILE, *note_entries());
  finish_aside(NOTEINDEXFILE, name, kLogKeyLength, DUPLICATES);
  note_entries().reset();
}

}  // namespace

bool begin_bulk_load() {
  SetLock& lock = log_lock();
  if (lock.fd < 0 || !lock.exclusive || !is_open(DATF) || USEDRECS(DATF) != 0) return false;
  for (const DerivedIndex& d : kDerivedIndexes)
    if (!is_open(*d.idx) || d.idx->RR != 0) return false;
  // An empty notes index waits as well, its pairing of notes and QSOs journalled from the first
  // note on; one that holds entries (notes of deleted QSOs) takes the new ones as they come.
  note_entries().reset();
  remove_note_journal();
  if (!begin_deferred_indexes(lock)) return false;
  // A QSO reaches the file only after its note and the note's pairing (a note is stored after
  // its QSO, and both files append): a kill then leaves no QSO on disk whose note is missing
  // there. The larger buffer also writes the QSOs in fewer pieces.
  internal::begin_bulk_appends(DATF, kBulkAppendBufferBytes, [] {
    internal::write_held_records(DATFNOTES);
    write_note_journal();
  });
  if (is_open(DATFNOTES) && is_open(NOTEINDEXFILE) && NOTEINDEXFILE.RR == 0)
    note_entries() = std::make_unique<internal::EntrySorter>(NOTEINDEXFILE.DATAF.NAME + ".sort", kNoteSortMemory);
  return true;
}

bool bulk_load_active() {
  const SetLock& lock = log_lock();
  return lock.fd >= 0 && lock.indexes_deferred;
}

int32_t bulk_add_qso(const QSOREC& q) {
  int32_t r = 0;
  ADDREC(DATF, r, q);
  return r;
}

int32_t bulk_add_note(const NOTESREC& n, const QSOREC& q, int32_t qso_record) {
  // Without a journal (it cannot be made) the notes take their entries at once, as they would
  // into an index that holds some.
  if (!bulk_load_active()) return store_note(n, q);
  if (note_entries() && !note_journal_open() && !start_note_journal()) note_entries().reset();
  if (!note_entries()) return store_note(n, q);
  int32_t r = 0;
  ADDREC(DATFNOTES, r, n);
  notes_changed = true;
  note_entries()->add(keyops::cut(NOTEINDEXFILE, notes_key(q).view()), r);
  journal_note(r, qso_record);
  return r;
}

void sync_bulk_notes() { sync_note_journal(); }

void finish_bulk_load(const std::function<void(int64_t done, int64_t total)>& progress) {
  if (!bulk_load_active()) return;
  // The build reads the records from the file, those still waiting in the append buffer too;
  // with the notes (and their journal) on disk as well, a kill during the build loses nothing
  // that was added. The records reach the disk while the indexes are built.
  const bool records_due = write_out(DATF);
  internal::end_bulk_appends();
  if (notes_changed) {
    FLUSHFILE(DATFNOTES);
    FLUSHINDEX(NOTEINDEXFILE);
    notes_changed = false;
  }
  const bool journal = note_journal_open();
  if (journal) {
    sync_note_journal();
    build_notes_index();
  }
  note_entries().reset();
  // The records' sync is the calling thread's while the build's threads work.
  bool synced = !records_due;
  DerivedIndexes all;
  all.call = all.date_time = all.worked = all.qsl = true;
  remake_derived_indexes(all, progress, [&] { synced = synced || ::fdatasync(DATF.F) == 0; });
  if (!synced) internal::report_held({internal::kDiskWriteError, DATF.NAME, 0, "FlushFile"});
  DATF.uncommitted = false;
  // The notes index and the QSOs its notes belong to are on disk now; the journal goes before
  // the lock's mark does.
  if (journal) remove_note_journal();
  end_deferred_indexes(log_lock());
}

}  // namespace logdb
