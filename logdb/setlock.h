#pragma once
// One writer per file set. A lock file beside the data (the set's name + ".LCK"; nothing is ever
// added inside the files of the old format) carries an advisory flock that the kernel drops when
// its process ends, however it ends, so no stale lock ever blocks a start after a crash. Its
// text says who took it and whether the files were closed cleanly:
//
//   line 1   the program's name and its process number ("tarvin 4711")
//   line 2   "open" while a writer works on the set, "closed" after it closed every file, or
//            "replacing" while it renames a new set of files over the old one; the lines
//            after "replacing" name the pairs "new-name<TAB>old-name" still to be renamed
//   "prefix-from=OLD" and "prefix-to=NEW", after line 2 in any state: a change of prefix that
//            its writer began in the set and has not finished; every mark keeps them until the
//            writer (or the next one) says it is done
//   "indexes-deferred", after line 2 in any state: a writer adds QSO records without their
//            call-sign, date-time, worked-prefix and QSL entries, which it builds at the end
//            (logdb/bulkload.h); until they are on disk the next writer makes them again from
//            the records, even after a clean close
//
// A writer holds the lock exclusively from its open to its close; a reader holds it shared
// while it reads, so that no writer starts under it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace logdb {

// A change of prefix (up to 5 characters each) that a set's lock file names as not finished.
struct PrefixRename {
  std::string from, to;
  bool operator==(const PrefixRename&) const = default;
};

// Held from a successful lock_for_writing or lock_for_reading until release or destruction.
struct SetLock {
  int fd = -1;
  std::string file;            // the lock file's name
  bool left_open = false;      // the last writer did not close the set cleanly
  bool exclusive = false;
  // Read by lock_for_writing and lock_for_reading; while set, every mark writes it back. A set
  // that names one counts as left open, so the files are made sound before it is finished.
  std::optional<PrefixRename> prefix_rename;
  // Read and written as prefix_rename; a set that says so counts as left open.
  bool indexes_deferred = false;
  // The system's reason the last mark did not reach the file ("No space left on device").
  std::string mark_failure;

  SetLock() = default;
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;
  ~SetLock();
};

enum class LockOutcome { kTaken, kHeld, kNoLockFile };

struct LockResult {
  LockOutcome outcome = LockOutcome::kTaken;
  std::string message;  // for kHeld and kNoLockFile: what to tell the operator
  std::string detail;   // kHeld: who holds it ("atlased (process 4711)"); kNoLockFile: the system's reason
};

// The lock file of the set whose files are `set_name` + an extension.
std::string lock_file_name(std::string_view set_name);

// The writer's lock, taken at once or refused (never waited for). `what` names the set in the
// message ("the log Rivodovu", "the prefix database"). A set left "replacing" is first finished.
LockResult lock_for_writing(SetLock& lock, std::string_view set_name, std::string_view what);
// What lock_for_writing would answer now, taking no lock and making no lock file: a program can
// refuse a set before it starts, and a set it then does not open leaves nothing behind.
LockResult probe_for_writing(std::string_view set_name, std::string_view what);
// The set's lock file made when it has none, taking no lock: kTaken, or kNoLockFile with the
// message lock_for_writing would give.
LockResult make_lock_file(std::string_view set_name, std::string_view what);
// A reader's lock: refused while a writer holds the set. A set without a lock file is taken
// (nothing has written it since locks came in), without making one.
LockResult lock_for_reading(SetLock& lock, std::string_view set_name, std::string_view what);

// The writer's marks: "open" before the first change, "closed" after the last file is closed,
// each on disk before the call returns. A mark that does not reach the file leaves the text
// before it as it was. A writer whose "open" is not written writes nothing: a set without a lock
// text reads as closed, and a kill would leave its unflushed changes unrepaired. A "closed" not
// written only makes the next writer repair a set that was sound.
[[nodiscard]] bool mark_open(SetLock& lock);
void mark_closed(SetLock& lock);
// What to tell the operator when mark_open failed: `what` ("The log Rivodovu") is not opened
// for writing, and why.
std::string mark_refusal(const SetLock& lock, std::string_view what);
// Renames each pair (new, old) after the journal of them is on disk; a crash on the way is
// finished by the next lock_for_writing or settle_set, so the set is the old or the new one.
// Done, it marks the set "open" again; when that is not written the journal stands, which
// reads as open too.
bool replace_files(SetLock& lock, const std::vector<std::pair<std::string, std::string>>& renames,
                   std::string& failure);
void release(SetLock& lock);

// Names a change of prefix in the lock file before its first change to the set, and drops it
// once every change is on disk; each is on disk before the call returns (the set is "open").
// An end that is not written leaves the change named, and the next writer does it again,
// finding nothing left to do: its writer may go on.
bool begin_prefix_rename(SetLock& lock, const PrefixRename& rename);
bool end_prefix_rename(SetLock& lock);
// The same for the derivable indexes: named as deferred before the first record goes in
// without its keys, and no longer once they are built and on disk.
bool begin_deferred_indexes(SetLock& lock);
bool end_deferred_indexes(SetLock& lock);

// Finishes a replacement that a killed writer left half done, when no writer holds the set.
void settle_set(std::string_view set_name);

}  // namespace logdb
