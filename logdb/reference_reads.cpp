#include "logdb/reference_reads.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/pagecache.h"
#include "logdb/setlock.h"
#include "logdb/taerror.h"
#include "platform/files.h"

namespace logdb {
namespace {

constexpr std::string_view kReferenceNames[] = {kPrefixDataName, kPrefixIndexName, kTransDataName, kTransIndexName};
constexpr std::size_t kFiles = std::size(kReferenceNames);

int64_t nanos(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// A file as stat finds it: a write changes its size or its times, a replacement (a rename over
// it) its inode, and the replaced file, still open here, loses a link.
struct FileMark {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  nlink_t links = 0;
  off_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileMark&) const = default;
};

FileMark mark_of(int result, const struct stat& sb) {
  if (result != 0) return {};
  return {true, sb.st_dev, sb.st_ino, sb.st_nlink, sb.st_size, nanos(sb.st_mtim), nanos(sb.st_ctim)};
}
FileMark path_mark(const std::string& path) {
  struct stat sb {};
  return mark_of(::stat(path.c_str(), &sb), sb);
}
FileMark handle_mark(int fd) {
  struct stat sb {};
  return mark_of(::fstat(fd, &sb), sb);
}

// File times come from a coarse clock (a tick of a few milliseconds; FAT keeps two seconds), so
// a write that follows another closely may leave them as they were. Marks taken that soon after
// a file's last write do not vouch for the next look, which opens the files again.
constexpr int64_t kCoarseTimeNanos = 3'000'000'000;

using Clock = std::chrono::steady_clock;

struct Watch {
  // Looks closer together than this are one: the reads of one lookup (the call's candidate, the
  // station, the prefix) cost one look, and a change that ends within it is read as one that
  // ends during the lookup would be.
  Clock::duration interval = std::chrono::milliseconds(1);
  Clock::time_point last_look{};
  bool on = false;
  bool marked = false;  // `marks` are of the files the handles were opened on
  bool recent = false;  // and were taken within kCoarseTimeNanos of a change of one of them
  int depth = 0;        // reads under way, the outermost one looking at the files
  uint64_t reopenings = 0;
  std::string paths[kFiles];
  FileMark marks[kFiles];
};
Watch& watch() {
  static Watch w;
  return w;
}

class ReadUnderWay {
 public:
  ReadUnderWay() { ++watch().depth; }
  ~ReadUnderWay() { --watch().depth; }
  ReadUnderWay(const ReadUnderWay&) = delete;
  ReadUnderWay& operator=(const ReadUnderWay&) = delete;
};

// The descriptor of the handle of kReferenceNames[i]; -1 when it is not open.
int handle_of(std::size_t i) {
  switch (i) {
    case 0: return DATFPREFIX.F;
    case 1: return PREFIXINDEXFILE.DATAF.F;
    case 2: return TRANSDATF.F;
    default: return PREFIXTRANSINDEXFILE.DATAF.F;
  }
}

// An open file is looked at through its handle (fstat costs less than a stat of its name); the
// marks are of the names, taken before the files were opened, so a file replaced in between
// shows as well.
bool files_changed() {
  Watch& w = watch();
  if (!w.marked) return true;
  const Clock::time_point now = Clock::now();
  if (now - w.last_look < w.interval) return false;
  w.last_look = now;
  if (w.recent) return true;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const int fd = handle_of(i);
    if (!((fd >= 0 ? handle_mark(fd) : path_mark(w.paths[i])) == w.marks[i])) return true;
  }
  return false;
}

// The handles are older than the disk and hold nothing to write (this program changes the
// files only within a ReferenceChange, whose end flushes them): they are closed without a
// write, their pages dropped and their headers not written.
void give_up_handles() {
  for (INDEXFILE* i : {&PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE})
    if (is_open(*i)) {
      internal::forget_pages(i->DATAF.F);
      i->DATAF.read_only = true;
    }
  for (DATAFILE* d : {&DATFPREFIX, &TRANSDATF})
    if (is_open(*d)) d->read_only = true;
}

// The marks are taken before the files are opened: whatever is written after them changes them.
void reopen() {
  Watch& w = watch();
  w.marked = false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  w.recent = false;
  for (std::size_t i = 0; i < kFiles; ++i) {
    w.paths[i] = platform::resolve_path(kReferenceNames[i]);
    w.marks[i] = path_mark(w.paths[i]);
    // Either side of now: a file time ahead of the clock (a copy from a machine whose clock ran
    // ahead) is no recent write, and would otherwise open the files again at every look.
    if (w.marks[i].present && std::llabs(nanos(now) - w.marks[i].modified) < kCoarseTimeNanos) w.recent = true;
  }
  give_up_handles();
  ++w.reopenings;
  reopen_reference_files();
  w.marked = true;
}

bool is_reference_file(std::string_view file) {
  return std::find(std::begin(kReferenceNames), std::end(kReferenceNames), file) != std::end(kReferenceNames);
}

// One read on the files as they are now; false when it met damage in one of them.
bool fresh_read(const std::function<void()>& read) {
  try {
    const internal::FatalDiversion diversion(is_reference_file);
    if (files_changed()) reopen();
    read();
    return true;
  } catch (const internal::DivertedFailure&) {
    watch().marked = false;
    return false;
  }
}

bool another_program_writes() {
  SetLock probe;
  return lock_for_reading(probe, kReferenceSetName, "The prefix database").outcome == LockOutcome::kHeld;
}

}  // namespace

void watch_reference_files(bool on) {
  watch().on = on;
  watch().marked = false;
}

bool read_reference_files(const std::function<void()>& read) {
  Watch& w = watch();
  if (!w.on || w.depth > 0 || ReferenceChange::under_way()) {
    read();
    return true;
  }
  const ReadUnderWay under_way;
  if (fresh_read(read) || fresh_read(read)) return true;
  if (another_program_writes()) return false;
  // Nobody else is changing the files, so the damage is their own: once more on files opened
  // afresh, with the fatal path as for any other file.
  reopen();
  read();
  return true;
}

void refresh_reference_files() {
  read_reference_files([] {});
}

uint64_t reference_reopenings() { return watch().reopenings; }

void set_look_interval(std::chrono::microseconds interval) { watch().interval = interval; }

LookAtEveryRead::LookAtEveryRead() : interval_(watch().interval) { watch().interval = Clock::duration::zero(); }
LookAtEveryRead::~LookAtEveryRead() { watch().interval = interval_; }

}  // namespace logdb
