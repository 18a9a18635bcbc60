#include "logdb/openlog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "logdb/bulkbuild.h"
#include "logdb/logops.h"
#include "logdb/notejournal.h"
#include "logdb/prefix_move.h"
#include "logdb/repair.h"
#include "logdb/setlock.h"
#include "platform/files.h"

namespace logdb {
namespace {

constexpr std::string_view kSetExts[] = {kDataExt, kNotesExt, kCallIndexExt, kNotesIndexExt,
                                         kQslIndexExt, kWorkedIndexExt, kDateTimeIndexExt};

struct OpenState {
  SetLock lock;
  std::string refusal;
};
OpenState& open_state() {
  static OpenState s;
  return s;
}

// ReferenceChanges of this program that hold the lock now.
int changes_under_way = 0;

LogMessages& messages() {
  static LogMessages m;
  return m;
}

void say(std::string_view message) {
  if (messages().say) {
    messages().say(message);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
}

void make_log_index(INDEXFILE& idx, std::string_view ext) {
  MAKEINDEX(idx, log_file_name(ext), kLogKeyLength, DUPLICATES);
}

void create_new_log() {
  MAKEFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
  if (OK) make_log_index(NOTEINDEXFILE, kNotesIndexExt);
  MAKEFILE(DATF, log_file_name(kDataExt), QSOREC::kSize);
  if (!OK) {
    say(kCreateFailedMessage);
    return;
  }
  make_log_index(CALLINDEXFILE, kCallIndexExt);
  make_log_index(QSLPRINTINDEXFILE, kQslIndexExt);
  make_log_index(WORKPREFIXINDEXFILE, kWorkedIndexExt);
  make_log_index(DATETIMEINDEXFILE, kDateTimeIndexExt);
}

// The log's data file is open: open the rest of the set in the order of the set (notes file,
// then the call-sign, notes, QSL, worked-prefix and date-time indexes), making good what is
// missing without ever touching the stored QSOs or notes.
void open_existing_log() {
  OPENFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
  bool notes_made = false;
  if (!OK) {
    MAKEFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
    if (OK) {
      notes_made = true;
      say(empty_notes_file_message(log_file_name(kNotesExt)));
    }
  }

  DerivedIndexes missing;
  bool any = false;
  // A missing derivable index is made from the QSOs below, aside: a kill before it is whole
  // leaves it missing, so the next open makes it again (an empty one in its place would pass).
  auto open_derived = [&](INDEXFILE& idx, std::string_view ext, bool DerivedIndexes::*flag) {
    OPENINDEX(idx, log_file_name(ext), kLogKeyLength, DUPLICATES);
    if (OK) return;
    say(rebuilt_index_message(log_file_name(ext)));
    missing.*flag = true;
    any = true;
  };
  auto open_notes_index = [&] {
    if (!notes_made) OPENINDEX(NOTEINDEXFILE, log_file_name(kNotesIndexExt), kLogKeyLength, DUPLICATES);
    if (notes_made || !OK) {
      make_log_index(NOTEINDEXFILE, kNotesIndexExt);
      if (!notes_made)
        say(empty_notes_index_message(log_file_name(kNotesIndexExt), log_file_name(kNotesExt)));
    }
  };

  open_derived(CALLINDEXFILE, kCallIndexExt, &DerivedIndexes::call);
  open_notes_index();
  open_derived(QSLPRINTINDEXFILE, kQslIndexExt, &DerivedIndexes::qsl);
  open_derived(WORKPREFIXINDEXFILE, kWorkedIndexExt, &DerivedIndexes::worked);
  open_derived(DATETIMEINDEXFILE, kDateTimeIndexExt, &DerivedIndexes::date_time);
  if (any) remake_derived_indexes(missing);
}

}  // namespace

void set_log_messages(LogMessages sink) { messages() = std::move(sink); }

void report_progress(std::string_view what, int64_t done, int64_t total) {
  if (messages().progress) messages().progress(what, done, total);
}


std::string rebuilt_index_message(std::string_view index_name) {
  return "Index " + std::string(index_name) + " could not be opened: rebuilding it from the QSOs";
}
std::string empty_notes_index_message(std::string_view index_name, std::string_view notes_name) {
  return "Notes index " + std::string(index_name) + " could not be opened: made a new empty one, " +
         std::string(notes_name) + " left untouched";
}
std::string empty_notes_file_message(std::string_view notes_name) {
  return "Notes file " + std::string(notes_name) + " could not be opened: made a new empty one";
}

namespace {

void refuse(std::string message) {
  say(message);
  open_state().refusal = std::move(message);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool shorter_than_a_header(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size < static_cast<std::uintmax_t>(FILEHEADERSIZE);
}

// Nothing but a header (an index: its header and no root): the file holds nothing.
bool holds_nothing(const std::string& path, std::uintmax_t record_length) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size <= record_length;
}

// A writer killed while it made the files of a new log leaves some of them without their
// header, or the data file not made yet: such files never held anything. Without a data file
// (or one without its header) no QSO was ever stored: the files that hold nothing go and the
// set is made again. Otherwise only the cut files go, and the open makes them again.
void discard_cut_files() {
  const std::string data = platform::resolve_path(log_file_name(kDataExt));
  const bool no_log = !exists(data) || shorter_than_a_header(data);
  for (std::string_view ext : kSetExts) {
    const std::string path = platform::resolve_path(log_file_name(ext));
    if (!exists(path)) continue;
    const std::uintmax_t length = ext == kDataExt ? QSOREC::kSize : ext == kNotesExt ? NOTESREC::kSize
                                                                                    : index_record_length(kLogKeyLength);
    if (shorter_than_a_header(path) || (no_log && holds_nothing(path, length))) std::filesystem::remove(path);
  }
}

// The files of the log `name` that exist, in `present`; the refusal naming the first of them
// that may not be written, or "" when every one may.
std::string unwritable_file(const std::string& name, std::vector<std::string>& present) {
  for (std::string_view ext : kSetExts) {
    const std::string path = platform::resolve_path(name + std::string(ext));
    if (!exists(path)) continue;
    if (::access(path.c_str(), W_OK) != 0)
      return path + " may not be written (" + std::strerror(errno) + "): the log " + name + " is not opened for writing";
    present.push_back(path);
  }
  return {};
}

// A change of prefix that its program began in the log and did not finish (the lock file names
// it) is finished on the repaired log: the QSOs still under the old prefix move to the new one.
// The prefix database was changed before the log's part was named, so the two agree afterwards.
void finish_prefix_rename(SetLock& lock, const std::string& name) {
  if (!lock.prefix_rename) return;
  const PrefixRename rename = *lock.prefix_rename;
  if (is_open(WORKPREFIXINDEXFILE) && is_open(DATF)) {
    const int moved = move_log_prefix(rename.from, rename.to);
    FLUSHFILE(DATF);
    FLUSHINDEX(WORKPREFIXINDEXFILE);
    if (is_open(QSLPRINTINDEXFILE)) FLUSHINDEX(QSLPRINTINDEXFILE);
    say("The change of prefix " + rename.from + " to " + rename.to + " in the log " + name +
        " had not been finished: done now, " + std::to_string(moved) + " more QSOs moved to " + rename.to);
  }
  end_prefix_rename(lock);
}

// The log set under the writer's lock: refused when another program has it or a file of it
// may not be written; a new log only when none of its files exists; repaired when its last
// writer did not close it, and a change of prefix left half done finished.
void open_log_for_writing() {
  const std::string name = RADIDEZIFILENAME.str();
  SetLock& lock = open_state().lock;
  const LockResult taken = lock_for_writing(lock, name, "The log " + name);
  if (taken.outcome != LockOutcome::kTaken) return refuse(taken.message);
  if (lock.left_open) discard_cut_files();
  std::vector<std::string> present;
  if (std::string refusal = unwritable_file(name, present); !refusal.empty()) {
    release(lock);
    return refuse(std::move(refusal));
  }
  const bool repair = lock.left_open;
  if (!mark_open(lock)) {
    std::string refusal = mark_refusal(lock, "The log " + name);
    release(lock);
    return refuse(std::move(refusal));
  }
  OPENFILE(DATF, log_file_name(kDataExt), QSOREC::kSize);
  if (OK) {
    open_existing_log();
    if (repair) {
      const std::string what = "Repairing " + name;
      const bool deferred = lock.indexes_deferred;
      say(repair_message(name, repair_log_set([&](int64_t done, int64_t total) { report_progress(what, done, total); },
                                              deferred)));
      // Every index is on disk now: the bulk load that deferred them is over.
      if (deferred) {
        remove_note_journal();
        end_deferred_indexes(lock);
      }
    }
    // A note journal that no mark named is left from a load killed before it began.
    remove_note_journal();
    finish_prefix_rename(lock, name);
    return;
  }
  if (!present.empty()) {
    // Never a new log over files that hold something.
    release(lock);
    return refuse(platform::resolve_path(log_file_name(kDataExt)) + " is missing but " + present.front() +
                  " exists: no new log is made over it");
  }
  create_new_log();
  // A mark and journal left by a load into files that are gone (deleted beside their lock file)
  // name records of those files: the new log has nothing deferred, and the journal goes first.
  remove_note_journal();
  if (lock.indexes_deferred) end_deferred_indexes(lock);
}

// Files that fail to open stay closed; `tell` says so through the program's messages.
void open_reference_files(bool tell) {
  OPENFILE(DATFPREFIX, kPrefixDataName, PREFIXREC::kSize);
  if (OK) OPENINDEX(PREFIXINDEXFILE, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
  if (!OK && tell) say(kPrefixFailedMessage);

  OPENFILE(TRANSDATF, kTransDataName, PREFIXTRANSREC::kSize);
  if (OK) OPENINDEX(PREFIXTRANSINDEXFILE, kTransIndexName, kPrefixKeyLength, DUPLICATES);
  if (!OK && tell) say(kTransFailedMessage);
}

void close_reference_files() {
  for (DATAFILE* d : {&DATFPREFIX, &TRANSDATF})
    if (is_open(*d)) CLOSEFILE(*d);
  for (INDEXFILE* i : {&PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE})
    if (is_open(*i)) CLOSEINDEX(*i);
}

}  // namespace

void open_log_files() {
  open_state().refusal.clear();
  open_log_for_writing();
}

SetLock& log_lock() { return open_state().lock; }

void OPENDATABASE() {
  open_log_files();
  settle_set(kReferenceSetName);
  open_reference_files(true);
}

const std::string& open_refusal() { return open_state().refusal; }

std::string write_refusal(std::string_view name) {
  const std::string log(name);
  const LockResult taken = probe_for_writing(log, "The log " + log);
  if (taken.outcome != LockOutcome::kTaken) return taken.message;
  std::vector<std::string> present;
  if (std::string refusal = unwritable_file(log, present); !refusal.empty()) return refusal;
  if (!exists(platform::resolve_path(log + std::string(kDataExt)))) return {};
  return make_lock_file(log, "The log " + log).message;
}

void FLUSHLOG() {
  CHANGES += 1;
  if (CHANGES < CHANGESPERFLUSH) return;
  if (is_open(DATF)) FLUSHFILE(DATF);
  if (is_open(QSLPRINTINDEXFILE)) FLUSHINDEX(QSLPRINTINDEXFILE);
  // A note stored or removed since the last flush reaches the disk with the QSO it belongs to.
  if (notes_changed) {
    if (is_open(DATFNOTES)) FLUSHFILE(DATFNOTES);
    if (is_open(NOTEINDEXFILE)) FLUSHINDEX(NOTEINDEXFILE);
    sync_note_journal();  // a bulk load's notes that wait for their index
    notes_changed = false;
  }
  CHANGES = 0;
}

void CLEANUPDATABASE() {
  close_log_files();
  close_reference_files();
}

void reopen_reference_files() {
  close_reference_files();
  open_reference_files(false);
}

void close_log_files() {
  SetLock& lock = open_state().lock;
  const bool writer = lock.fd >= 0;
  // A writer commits every file before it marks the set closed: "closed" must be true on disk.
  for (DATAFILE* d : {&DATF, &DATFNOTES})
    if (is_open(*d)) {
      if (writer) FLUSHFILE(*d);
      CLOSEFILE(*d);
    }
  for (INDEXFILE* i : {&CALLINDEXFILE, &NOTEINDEXFILE, &QSLPRINTINDEXFILE, &WORKPREFIXINDEXFILE,
                       &DATETIMEINDEXFILE})
    if (is_open(*i)) {
      if (writer) FLUSHINDEX(*i);
      CLOSEINDEX(*i);
    }
  if (writer) {
    close_note_journal();
    mark_closed(lock);
    release(lock);
  }
}

ReferenceChange::ReferenceChange() {
  const LockResult taken = lock_for_writing(lock_, kReferenceSetName, "The prefix database");
  if (taken.outcome == LockOutcome::kHeld) {
    refusal_ = "Nothing written: prefix database in use by " + taken.detail;
    return;
  }
  if (taken.outcome == LockOutcome::kNoLockFile) {
    refusal_ = "Nothing written: cannot lock the prefix database (" + taken.detail + ")";
    return;
  }
  if (!mark_open(lock_)) {
    refusal_ = "Nothing written: cannot mark the prefix database open (" + lock_.mark_failure + ")";
    release(lock_);
    return;
  }
  ++changes_under_way;
  // What another writer stored, or the new files an import put in place, since they were read.
  // The callers tell of a file that is not there when they find nothing to change.
  reopen_reference_files();
  if (lock_.left_open)
    for (DATAFILE* d : {&DATFPREFIX, &TRANSDATF})
      if (is_open(*d) && !d->read_only) repair_data_file(*d);
}

ReferenceChange::~ReferenceChange() {
  if (!refusal_.empty()) return;
  for (DATAFILE* d : {&DATFPREFIX, &TRANSDATF})
    if (is_open(*d)) FLUSHFILE(*d);
  for (INDEXFILE* i : {&PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE})
    if (is_open(*i)) FLUSHINDEX(*i);
  mark_closed(lock_);
  release(lock_);
  --changes_under_way;
}

bool ReferenceChange::under_way() { return changes_under_way > 0; }

}  // namespace logdb
