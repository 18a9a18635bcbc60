#pragma once
// OPENLOG: opens, flushes and closes the log's file set and the reference files as a whole.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logdb/globvar.h"
#include "logdb/setlock.h"

namespace logdb {

// Opens the log named RADIDEZIFILENAME and the reference files into the handles of GLOBVAR.
// The log is opened under the writer's lock of its set (setlock.h); a log that its last writer
// did not close cleanly is repaired first (repair.h).
// A new log name gets its seven files made empty. When the log's data file exists, a missing
// index is never made afresh over the stored QSOs: the call-sign, date-time, worked-prefix and
// QSL indexes are rebuilt from the records, and a missing notes index is made empty (the notes
// file is left as it is), each with a message through the program's LogMessages (below).
// A change of prefix that the log's lock file names as not finished is finished once the log
// is sound, with a message.
void OPENDATABASE();

// The log's seven files alone, as OPENDATABASE opens them (lock, repair, an unfinished change
// of prefix finished), for a program that keeps the reference files itself; and their close.
void open_log_files();
void close_log_files();
// The writer's lock of the log that open_log_files took (held while the log is open).
SetLock& log_lock();

// What opening a log has to tell the operator, and how far long work has come; the program
// decides how it is shown (the logger writes each message at the cursor and pauses 2000 ms).
// Without a `say` of the program's own the messages go to standard error; without a
// `progress` none is shown.
struct LogMessages {
  std::function<void(std::string_view text)> say;
  std::function<void(std::string_view what, int64_t done, int64_t total)> progress;
};
void set_log_messages(LogMessages sink);
// Hands a step of long work to the program's `progress`.
void report_progress(std::string_view what, int64_t done, int64_t total);

// Empty when OPENDATABASE opened the log; else the message it gave for not opening it (another
// program has the log, a file of it may not be written, a new log would be made over files
// that exist). The log's handles then stay closed and the program should end.
const std::string& open_refusal();

// The refusal OPENDATABASE would give the log `name` now (another program has it, its lock file
// cannot be made, a file of it may not be written), or "" when it would open it for writing.
// Opens no file of the log and keeps no lock, so a program can refuse before it shows anything.
// A log that exists gets the lock file it lacks (copied from old media) now, so that a failure
// to make it (a full disk, a quota) is met here and not at the open; a new log's is left to
// its open, and a name that is then not opened leaves nothing behind.
std::string write_refusal(std::string_view name);

// Counts a change; at CHANGESPERFLUSH writes and commits DATF's header and QSLPRINTINDEXFILE.
void FLUSHLOG();

// Closes the eleven files, each only when it is open (the log's through close_log_files).
void CLEANUPDATABASE();

// Closes the reference files and opens them again, telling nothing: what another program stored
// since they were read, or the files an import put in their place. A file that fails to open
// stays closed.
void reopen_reference_files();

// One change of the reference files by a program that keeps them open for reading beside other
// writers: the logger, since two loggers on two logs of one directory share them, takes their
// writer's lock only while it changes them. The constructor takes the lock or is refused at once;
// taken, it opens the reference files again, as another writer may have changed them (or an
// import replaced them) since they were read. The destructor flushes them, marks the set closed
// and lets the lock go.
class ReferenceChange {
 public:
  ReferenceChange();
  ~ReferenceChange();
  ReferenceChange(const ReferenceChange&) = delete;
  ReferenceChange& operator=(const ReferenceChange&) = delete;

  // Empty when the lock was taken; else one line for the operator saying who holds the files
  // (or why no lock could be made) and that nothing was written.
  const std::string& refusal() const { return refusal_; }

  // Whether this program holds a change now (the reference files are then its own).
  static bool under_way();

 private:
  SetLock lock_;
  std::string refusal_;
};


// The messages of OPENDATABASE.
inline constexpr std::string_view kCreateFailedMessage =
    "Failed to create or open at least one RivOdovu.xxx file";
inline constexpr std::string_view kPrefixFailedMessage = "At least one PFXlog.xxx file failed to open";
inline constexpr std::string_view kTransFailedMessage = "At least one PFXTrans.xxx file failed to open";
std::string rebuilt_index_message(std::string_view index_name);
std::string empty_notes_index_message(std::string_view index_name, std::string_view notes_name);
std::string empty_notes_file_message(std::string_view notes_name);

}  // namespace logdb
