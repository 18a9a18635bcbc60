#pragma once
// Reads of the reference files (prefix database and translation table) by a program that keeps
// them open for its whole run while other programs change them: the logger beside atlased,
// transed, an import of the country file or a second logger, each of which changes them under
// their lock (PFXlog.LCK) and flushes every change.
//
// The handles hold a header and cached pages from the time the files were opened, so a read
// first looks whether the files changed on disk since (an fstat of each: inode, links, size and
// the file times, against a stat of their names taken before they were opened), and opens them
// again when they did. A change in progress can still be met half way: what the read then takes
// for damage is tried again on files opened afresh.
#include <chrono>
#include <cstdint>
#include <functional>

namespace logdb {

// The reads below look at the files only while the watch is on: the logger turns it on once
// the files are open and off when it closes them. Off, they run the read as it is.
void watch_reference_files(bool on);

// Runs `read`, which reads the reference files and nothing that it must not read twice, on the
// files as they are on disk now: opened again first when another program changed them since.
// Damage that `read` meets in a reference file (a page or record past the length read, a page
// that does not parse) is first taken for another program's change in progress: the files are
// opened again and `read` runs again. When that fails too while another program holds their
// lock, the answer is false and the caller answers as for a file that is not open ("unknown"
// for now); with nobody else holding it the damage is real and takes the fatal path. A read
// inside another read, or within this program's own ReferenceChange, just runs.
bool read_reference_files(const std::function<void()>& read);

// The same look, for a program that is about to read the files without a `read` of its own.
void refresh_reference_files();

// Reads that follow one another within `interval` (1 ms) share one look at the files; tests
// that change the files between two reads set 0.
void set_look_interval(std::chrono::microseconds interval);

// While one lives, every read looks at the files, however soon after the last: for a walk that
// keeps its position in a reference index from one read to the next, whose cached pages would
// otherwise be mixed with pages another program wrote meanwhile.
class LookAtEveryRead {
 public:
  LookAtEveryRead();
  ~LookAtEveryRead();
  LookAtEveryRead(const LookAtEveryRead&) = delete;
  LookAtEveryRead& operator=(const LookAtEveryRead&) = delete;

 private:
  std::chrono::steady_clock::duration interval_;
};

// How often the reference files were opened again by the reads above: a position kept in one
// of their indexes means nothing after the count has moved.
uint64_t reference_reopenings();

}  // namespace logdb
