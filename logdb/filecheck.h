#pragma once
// A checking reader for the record files: reads a data or index file whole and validates every
// rule of its format before it trusts a page or a record, so that a cut, foreign or damaged file
// gives a list of problems, never a crash, a hang or the fatal path. The maintenance command
// uses it; it writes nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logdb {

struct Problem {
  std::string file;
  std::string where;  // "header", "record 5", "page 3", "entry "K1A\14\CW" -> 7"
  std::string what;
};
std::string describe(const Problem& p);  // "file: where: what"

// The bytes of a checked file: a regular file is read a window at a time (memory stays small
// whatever its size); anything else is read whole once.
class RecordSource {
 public:
  explicit RecordSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  explicit RecordSource(std::vector<uint8_t> whole) : whole_(std::move(whole)), size_(whole_.size()) {}
  ~RecordSource();
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;
  uint64_t size() const { return size_; }
  // n bytes at `offset`, inside the file; valid until the next call.
  const uint8_t* at(uint64_t offset, std::size_t n);

 private:
  int fd_ = -1;
  std::vector<uint8_t> whole_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;
};

struct CheckedData {
  std::string name;  // the name found on disk
  uint16_t reclen = 0;
  int32_t numrec = 0;
  std::shared_ptr<RecordSource> source;
  std::vector<bool> on_free_list;  // by record number
  bool usable = false;             // header and free list are sound: live records can be read

  bool live(int32_t r) const {
    return r >= 1 && static_cast<std::size_t>(r) < on_free_list.size() &&
           !on_free_list[static_cast<std::size_t>(r)];
  }
  // Record r (0 to numrec - 1), valid until the next record of this file is asked for.
  const uint8_t* record(int32_t r) const { return source->at(static_cast<uint64_t>(r) * reclen, reclen); }
  std::vector<int32_t> live_records() const;
};

struct IndexEntry {
  std::string key;
  int32_t ref = 0;
  auto operator<=>(const IndexEntry&) const = default;
};

struct CheckedIndex {
  std::string name;
  std::vector<IndexEntry> entries;  // in tree order, as far as the tree could be followed
  int height = 0;
  bool usable = false;              // the tree is sound: the entries are the whole index
};

// Missing files give std::nullopt and no problem; the caller decides whether that is one.
std::optional<CheckedData> check_data_file(std::string_view name, uint16_t reclen,
                                           std::vector<Problem>& problems);
std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems);

// What a check of the log set may leave out: the derivable indexes (call-sign, date-time,
// worked-prefix, QSL), when the caller has just built them from the records it checks (the
// closing check of a rebuild). Everything else is checked as always.
struct CheckScope {
  bool derived_indexes = true;
};

// Every structural rule of the log set `log_name` (".DAT" ... ".ixt") and of the prefix and
// translation files when present, and every rule that keeps the indexes in step with the
// records. No problems: all is well.
std::vector<Problem> check_log_set(std::string_view log_name, const CheckScope& scope = {});

}  // namespace logdb
