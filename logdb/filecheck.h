#pragma once
// A checking reader for the record files: reads a data or index file a window at a time and
// validates every rule of its format before it trusts a page or a record, so that a cut, foreign
// or damaged file gives a list of problems, never a crash, a hang or the fatal path. The
// maintenance commands and the editors use it; it writes nothing. Its memory does not grow with
// the files: an index is walked in key order holding one page for each level of the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace logdb {

struct Problem {
  std::string file;
  std::string where;  // "header", "record 5", "page 3", "entry "K1A\14\CW" -> 7"
  std::string what;
};
std::string describe(const Problem& p);  // "file: where: what"
// A key as the problems show it: in double quotes, control characters as \xNN.
std::string quoted_key(std::string_view key);
// "entry "KEY" -> REF"
std::string entry_text(std::string_view key, int32_t ref);

// The bytes of a checked file: a regular file is read through a window (memory stays small
// whatever its size); anything else is read whole once.
class RecordSource {
 public:
  explicit RecordSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  explicit RecordSource(std::vector<uint8_t> whole) : whole_(std::move(whole)), size_(whole_.size()) {}
  ~RecordSource();
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;
  uint64_t size() const { return size_; }
  // n bytes at `offset`, inside the file; valid until the next call. A read outside the window
  // that goes on where the read before ended moves the window there; any other reads just its
  // own bytes, so records taken in the order of an index cost one small read each, not a window.
  const uint8_t* at(uint64_t offset, std::size_t n);
  // n bytes at `offset`, inside the file, into `into`, whatever the window holds.
  void read(uint64_t offset, std::size_t n, std::vector<uint8_t>& into);

 private:
  void fill(std::vector<uint8_t>& into, uint64_t offset, std::size_t n) const;

  int fd_ = -1;
  std::vector<uint8_t> whole_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;
  uint64_t last_end_ = 0;
  std::vector<uint8_t> single_;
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
  // The records `refs` (each 1 to numrec - 1, in any order) into `out`, reclen bytes each in the
  // order of `refs`, in few reads: taken in the order of the file, neighbours in one read.
  void read_records(std::span<const int32_t> refs, std::vector<uint8_t>& out) const;
  template <class F>
  void for_each_live(F&& f) const {
    for (std::size_t r = 1; r < on_free_list.size(); ++r)
      if (!on_free_list[r]) f(static_cast<int32_t>(r));
  }
};

struct IndexEntry {
  std::string key;
  int32_t ref = 0;
  auto operator<=>(const IndexEntry&) const = default;
};

// Each entry of an index in tree order; the key is valid during the call only.
using EntryVisitor = std::function<void(std::string_view key, int32_t ref)>;

struct CheckedIndex {
  std::string name;
  std::vector<IndexEntry> entries;  // in tree order, when the check was asked to collect them
  int height = 0;
  bool usable = false;              // the tree is sound: a walk meets every entry of the index
  // What a later walk or look-up reads.
  CheckedData pages;
  int key_length = 0;
  bool duplicates = false;
  int32_t root = 0;
};

// Missing files give std::nullopt and no problem; the caller decides whether that is one.
std::optional<CheckedData> check_data_file(std::string_view name, uint16_t reclen,
                                           std::vector<Problem>& problems);
// Checks the tree in one walk in key order and hands each entry to `visit` as it is met (as
// far as the tree can be followed; only a usable index is known to be whole).
std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems, const EntryVisitor& visit);
// The same, keeping every entry in `entries`: for the small files of the editors and tests.
std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems);
// Walks a usable index again in key order.
void walk_entries(const CheckedIndex& index, const EntryVisitor& visit);

// Finds keys in a usable index by descending its tree; the inner pages are kept once read.
class IndexLookup {
 public:
  explicit IndexLookup(const CheckedIndex& index) : index_(index) {}
  // The record of the entry of `key` with the lowest record number; none when there is none.
  std::optional<int32_t> first_ref(std::string_view key);

 private:
  const uint8_t* page(int32_t p);

  const CheckedIndex& index_;
  std::unordered_map<int32_t, std::vector<uint8_t>> inner_;
  int32_t leaf_number_ = 0;
  std::vector<uint8_t> leaf_;
};

// What a check of the log set may leave out: the derivable indexes (call-sign, date-time,
// worked-prefix, QSL), when the caller has just built them from the records it checks (the
// closing check of a rebuild). Everything else is checked as always.
struct CheckScope {
  bool derived_indexes = true;
};

// The memory the keys derived from the records may take in one pass over them (those of a
// million QSOs for one index take 11 to 13 MB); a log whose keys need more is compared with an
// index in several passes, each walking the index again.
inline constexpr std::size_t kCheckKeyBytes = 16u << 20;

// Every structural rule of the log set `log_name` (".DAT" ... ".ixt") and of the prefix and
// translation files when present, and every rule that keeps the indexes in step with the
// records. Each problem goes to `report` as it is found; returns how many there were.
std::size_t check_log_set(std::string_view log_name, const std::function<void(const Problem&)>& report,
                          const CheckScope& scope = {}, std::size_t key_bytes = kCheckKeyBytes);
// The same, gathered. No problems: all is well.
std::vector<Problem> check_log_set(std::string_view log_name, const CheckScope& scope = {});

}  // namespace logdb
