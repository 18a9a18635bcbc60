#pragma once
// Inside the record-file layer: the entries of an index sorted in bounded memory, for building
// the index bottom-up. Entries gather in a buffer of a fixed size; a full buffer is sorted and
// written as a run to a scratch file beside the index (unlinked as soon as it is made, so that a
// kill leaves nothing behind), and the runs are merged as they are read back. A log whose
// entries fit in the buffer never touches the scratch file.
//
// The order is the index's own: key bytes as unsigned characters, a proper prefix first, then
// the record number.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/tabase.h"

namespace logdb::internal {

// One entry in 24 bytes read as three big-endian words: the key's 19 bytes padded with zeros,
// its length, the record number. Comparing the words compares the entries.
struct SortEntry {
  uint64_t w[3];

  static SortEntry of(std::string_view key, int32_t ref);  // key of at most MAXKEYLEN bytes
  int key_length() const { return static_cast<int>((w[2] >> 32) & 0xff); }
  // The key's bytes (key_length() of them are the key) into `out`, which has room for MAXKEYLEN.
  void key_bytes(uint8_t* out) const;
  int32_t ref() const { return static_cast<int32_t>(static_cast<uint32_t>(w[2])); }

  friend bool operator<(const SortEntry& a, const SortEntry& b) {
    if (a.w[0] != b.w[0]) return a.w[0] < b.w[0];
    if (a.w[1] != b.w[1]) return a.w[1] < b.w[1];
    return a.w[2] < b.w[2];
  }
  friend bool operator==(const SortEntry&, const SortEntry&) = default;
};

// What a failure to make, write or read the scratch file does: take the fatal path, or (for a
// sorter used outside the calling thread) throw a HeldFailure.
enum class SortFailures { fatal, thrown };

class EntrySorter {
 public:
  // `scratch` names the file the runs would go to (a name beside the index; the file itself is
  // made with a unique name and unlinked at once). `memory` bytes hold the buffer. A sorter
  // that throws its failures touches no state of the record-file layer.
  EntrySorter(std::string scratch, std::size_t memory, SortFailures failures = SortFailures::fatal);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  void add(std::string_view key, int32_t ref);
  int64_t size() const { return count_; }

  // After the last add: the entries in order, one a call; false after the last.
  bool next(SortEntry& e);

 private:
  struct Run;
  void spill();
  void start_merge();
  void refill(Run& run);              // the run's next piece from the scratch file
  bool later(int a, int b) const;     // run a's entry comes after run b's (the heap's order)
  void fail(int code) const;

  std::string scratch_;
  std::size_t capacity_;  // entries the buffer holds
  SortFailures failures_;
  std::vector<SortEntry> buffer_;
  int fd_ = -1;
  int64_t spilled_bytes_ = 0;
  int64_t count_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;  // the spilled runs and, last, the buffer's
  std::vector<int> heap_;                   // runs by their current entry, the least on top
  bool merging_ = false;
  // Entries added in order so far (a log in date order gives its date-time keys so): each run
  // is sorted as it stands and follows the one before, so nothing is sorted or merged.
  bool in_order_ = true;
  SortEntry last_{};
  std::size_t current_run_ = 0;  // in order: the run being read
};

}  // namespace logdb::internal
