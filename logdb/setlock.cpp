#include "logdb/setlock.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "logdb/recfile.h"
#include "platform/files.h"

namespace logdb {
namespace {

constexpr std::string_view kOpen = "open";
constexpr std::string_view kClosed = "closed";
constexpr std::string_view kReplacing = "replacing";
constexpr std::string_view kRenameFrom = "prefix-from=";
constexpr std::string_view kRenameTo = "prefix-to=";
constexpr std::string_view kDeferred = "indexes-deferred";
constexpr std::size_t kLongestPrefix = 5;

struct LockText {
  std::string holder;  // "tarvin 4711"
  std::string state;
  std::vector<std::pair<std::string, std::string>> renames;
  std::optional<PrefixRename> prefix_rename;
  bool indexes_deferred = false;
};

// What a journal may ask for: a new file of the set renamed over its old one, both in the
// current directory (NAME.new over NAME, the old name in any case). The lock file lies beside
// data that may come from anywhere; a journal naming other paths is not obeyed.
bool own_rename(const std::string& from, const std::string& to) {
  constexpr std::string_view kNew = ".new";
  if (from.find('/') != std::string::npos || to.find('/') != std::string::npos) return false;
  if (to.empty() || from.size() != to.size() + kNew.size() || !from.ends_with(kNew)) return false;
  return ::strncasecmp(from.c_str(), to.c_str(), to.size()) == 0;
}

LockText read_text(int fd) {
  std::string all;
  char buf[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0 && all.size() < 65536; at += n) all.append(buf, static_cast<std::size_t>(n));
  LockText t;
  std::istringstream in(all);
  std::getline(in, t.holder);
  std::getline(in, t.state);
  std::optional<std::string> rename_from, rename_to;
  for (std::string line; std::getline(in, line);) {
    // Taken as it stands after the marker (a prefix may hold blanks); longer than a prefix
    // can be, it is no prefix of ours.
    if (line.starts_with(kRenameFrom) && line.size() - kRenameFrom.size() <= kLongestPrefix) {
      rename_from = line.substr(kRenameFrom.size());
      continue;
    }
    if (line.starts_with(kRenameTo) && line.size() - kRenameTo.size() <= kLongestPrefix) {
      rename_to = line.substr(kRenameTo.size());
      continue;
    }
    if (line == kDeferred) {
      t.indexes_deferred = true;
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string from = line.substr(0, tab), to = line.substr(tab + 1);
    if (own_rename(from, to)) t.renames.emplace_back(std::move(from), std::move(to));
  }
  if (rename_from && rename_to && *rename_from != *rename_to)
    t.prefix_rename = PrefixRename{*rename_from, *rename_to};
  return t;
}

std::string me() {
  return std::string(program_invocation_short_name) + " " + std::to_string(::getpid());
}

// The lines of an unfinished change of prefix and of deferred indexes, kept after whatever
// state the text holds.
std::string pending_lines(const std::optional<PrefixRename>& rename, bool indexes_deferred) {
  std::string lines;
  if (rename) lines = std::string(kRenameFrom) + rename->from + "\n" + std::string(kRenameTo) + rename->to + "\n";
  if (indexes_deferred) lines += std::string(kDeferred) + "\n";
  return lines;
}
std::string pending_lines(const SetLock& lock) { return pending_lines(lock.prefix_rename, lock.indexes_deferred); }

// The text of this writer's mark `state`.
std::string marked(const SetLock& lock, std::string_view state) {
  return me() + "\n" + std::string(state) + "\n" + pending_lines(lock);
}

// `text` padded with a line of blanks to `size` bytes, when it is shorter.
std::string padded_to(const std::string& text, std::size_t size) {
  if (size <= text.size()) return text;
  return text + std::string(size - text.size() - 1, ' ') + "\n";
}

// The new text goes over the old in one write, padded with a line of blanks to the old length,
// and the file is never cut: a truncation first left, when the write after it did not happen (a
// kill in between, a full disk), an empty file, which reads as "closed", and the next open of a
// log left open skipped its repair. No line of the old text can outlive the new one either.
// A write that does not reach the disk whole (a full disk, a file size limit) may have left the
// new text cut short, which can read as another state ("op" is no "open"): the old text goes
// back over it, which needs no more room than the file has, and `failure` says why.
bool write_text(int fd, const std::string& text, std::string& failure) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failure = std::strerror(errno);
    return false;
  }
  const auto old_size = static_cast<std::size_t>(st.st_size);
  std::string old(old_size, '\0');
  int code = 0;
  const bool old_read = internal::read_at(fd, old.data(), old.size(), 0, code);
  const std::string padded = padded_to(text, old_size);
  if (internal::write_at(fd, padded.data(), padded.size(), 0, code) && ::fdatasync(fd) == 0) return true;
  failure = std::strerror(errno);
  if (old_read && ::fstat(fd, &st) == 0) {
    const std::string back = padded_to(old, static_cast<std::size_t>(st.st_size));
    if (internal::write_at(fd, back.data(), back.size(), 0, code)) ::fdatasync(fd);
  }
  return false;
}

// "tarvin 4711" as "tarvin (process 4711)".
std::string describe_holder(const std::string& holder) {
  const std::size_t blank = holder.rfind(' ');
  if (holder.empty() || blank == std::string::npos) return "another program";
  return holder.substr(0, blank) + " (process " + holder.substr(blank + 1) + ")";
}

// Renames what the journal still lists; true when nothing is left to do.
bool finish_renames(const LockText& t, const std::string& lock_file, std::string& failure) {
  for (const auto& [from, to] : t.renames) {
    if (::access(from.c_str(), F_OK) != 0) continue;  // renamed before the crash
    if (::rename(from.c_str(), to.c_str()) != 0) {
      failure = "cannot rename " + from + " to " + to + ": " + std::strerror(errno);
      return false;
    }
  }
  internal::sync_directory_of(lock_file);
  return true;
}

int open_lock_file(const std::string& name, bool create) {
  return ::open(name.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
}

LockResult no_lock_file(const std::string& file, std::string_view what) {
  const std::string reason = std::strerror(errno);
  return {LockOutcome::kNoLockFile,
          "Cannot make the lock file " + file + " (" + reason + "): " + std::string(what) + " is not opened for writing",
          reason};
}

// The writer's flock on an open lock file, taken at once; the refusal when another has it (the
// descriptor is then closed).
LockResult lock_exclusively(int fd, const std::string& file, std::string_view what) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  const LockText t = read_text(fd);
  ::close(fd);
  const std::string who = t.state == kClosed ? "another program reading it" : describe_holder(t.holder);
  return {LockOutcome::kHeld, std::string(what) + " is in use by " + who + " (" + file + "): it is not opened here", who};
}

}  // namespace

std::string lock_file_name(std::string_view set_name) { return platform::resolve_path(std::string(set_name) + ".LCK"); }

LockResult lock_for_writing(SetLock& lock, std::string_view set_name, std::string_view what) {
  release(lock);
  lock.file = lock_file_name(set_name);
  const int fd = open_lock_file(lock.file, true);
  if (fd < 0) return no_lock_file(lock.file, what);
  if (LockResult held = lock_exclusively(fd, lock.file, what); held.outcome != LockOutcome::kTaken) return held;
  lock.fd = fd;
  lock.exclusive = true;
  const LockText t = read_text(fd);
  if (t.state == kReplacing) {
    std::string failure;
    finish_renames(t, lock.file, failure);
  }
  lock.prefix_rename = t.prefix_rename;
  lock.indexes_deferred = t.indexes_deferred;
  lock.left_open = t.state == kOpen || t.state == kReplacing || t.prefix_rename || t.indexes_deferred;
  return {};
}

LockResult probe_for_writing(std::string_view set_name, std::string_view what) {
  const std::string file = lock_file_name(set_name);
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // None yet: the writer would make it, which its directory must allow.
    if (errno != ENOENT) return no_lock_file(file, what);
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    const std::string dir = parent.empty() ? std::string(".") : parent.string();
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return no_lock_file(file, what);
    return {};
  }
  LockResult held = lock_exclusively(fd, file, what);
  if (held.outcome == LockOutcome::kTaken) ::close(fd);
  return held;
}

LockResult make_lock_file(std::string_view set_name, std::string_view what) {
  const std::string file = lock_file_name(set_name);
  const int fd = open_lock_file(file, true);
  if (fd < 0) return no_lock_file(file, what);
  ::close(fd);
  internal::sync_directory_of(file);
  return {};
}

LockResult lock_for_reading(SetLock& lock, std::string_view set_name, std::string_view what) {
  release(lock);
  lock.file = lock_file_name(set_name);
  const int fd = open_lock_file(lock.file, false);
  if (fd < 0) return {};
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    const LockText t = read_text(fd);
    ::close(fd);
    const std::string who = describe_holder(t.holder);
    return {LockOutcome::kHeld,
            std::string(what) + " is open for writing by " + who + " (" + lock.file + "): what is on disk may not be its last state",
            who};
  }
  lock.fd = fd;
  lock.exclusive = false;
  const LockText t = read_text(fd);
  lock.prefix_rename = t.prefix_rename;
  lock.indexes_deferred = t.indexes_deferred;
  lock.left_open = t.state == kOpen || t.state == kReplacing || t.prefix_rename || t.indexes_deferred;
  return {};
}

bool mark_open(SetLock& lock) {
  if (lock.fd < 0 || !lock.exclusive) return false;
  return write_text(lock.fd, marked(lock, kOpen), lock.mark_failure);
}

std::string mark_refusal(const SetLock& lock, std::string_view what) {
  return "Cannot write the lock file " + lock.file + " (" + lock.mark_failure + "): " + std::string(what) +
         " is not opened for writing";
}

void mark_closed(SetLock& lock) {
  if (lock.fd >= 0 && lock.exclusive)
    write_text(lock.fd, marked(lock, kClosed), lock.mark_failure);
}

bool begin_prefix_rename(SetLock& lock, const PrefixRename& rename) {
  if (lock.fd < 0 || !lock.exclusive) return false;
  const std::optional<PrefixRename> before = std::exchange(lock.prefix_rename, rename);
  if (write_text(lock.fd, marked(lock, kOpen), lock.mark_failure)) return true;
  lock.prefix_rename = before;  // a change not named is not begun: no later mark may name it
  return false;
}

bool end_prefix_rename(SetLock& lock) {
  lock.prefix_rename.reset();
  return mark_open(lock);
}

bool begin_deferred_indexes(SetLock& lock) {
  if (lock.fd < 0 || !lock.exclusive) return false;
  lock.indexes_deferred = true;
  if (write_text(lock.fd, marked(lock, kOpen), lock.mark_failure)) return true;
  lock.indexes_deferred = false;
  return false;
}

bool end_deferred_indexes(SetLock& lock) {
  lock.indexes_deferred = false;
  return mark_open(lock);
}

bool replace_files(SetLock& lock, const std::vector<std::pair<std::string, std::string>>& renames,
                   std::string& failure) {
  std::string journal = me() + "\n" + std::string(kReplacing) + "\n";
  for (const auto& [from, to] : renames) journal += from + "\t" + to + "\n";
  journal += pending_lines(lock);
  if (lock.fd >= 0 && lock.exclusive && !write_text(lock.fd, journal, lock.mark_failure)) {
    failure = "cannot write " + lock.file + " (" + lock.mark_failure + ")";
    return false;
  }
  LockText t;
  t.renames = renames;
  if (!finish_renames(t, lock.file, failure)) return false;
  // Not written, the journal stays: the set reads as left open, and the next writer finds
  // every rename done.
  static_cast<void>(mark_open(lock));
  return true;
}

SetLock::~SetLock() { release(*this); }

void release(SetLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
  lock.exclusive = false;
  lock.prefix_rename.reset();
  lock.indexes_deferred = false;
}

void settle_set(std::string_view set_name) {
  const std::string file = lock_file_name(set_name);
  const int fd = open_lock_file(file, false);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const LockText t = read_text(fd);
    std::string failure;
    if (t.state == kReplacing && finish_renames(t, file, failure)) {
      const int wfd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      if (wfd >= 0) {
        // Not written, the journal stays: the next writer finds every rename done.
        write_text(wfd, t.holder + "\n" + std::string(kClosed) + "\n" + pending_lines(t.prefix_rename, t.indexes_deferred), failure);
        ::close(wfd);
      }
    }
  }
  ::close(fd);
}

}  // namespace logdb
