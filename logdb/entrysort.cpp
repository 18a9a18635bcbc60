/*
 * Sorts pairs of key and record number by an external merge. Each pair is packed into three
 * integers whose plain comparison gives the order; add gathers them in a buffer, and spill writes
 * a full buffer out as a run. The first call of next turns what is left in the buffer into the
 * last run and sets up the merge. Nothing may be added after that, because the last run points
 * straight into the buffer. Input that arrives already in order skips both the sorting and the
 * heap.
 */
#include "logdb/entrysort.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logdb/recfile.h"
#include "logdb/taerror.h"

namespace logdb::internal {
namespace {

// Whole entries only: 65536 / 24 gives 2730, so each spilled run holds at most 65520 bytes in
// memory during the merge.
constexpr std::size_t kRunReadEntries = 64 * 1024 / sizeof(SortEntry);

uint64_t load_be(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// Writes the n highest bytes of v, n at most 8; with n = 3 only the key part of the last word
// comes out, without the length and record number below it.
void store_be(uint64_t v, uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

}  // namespace

// Key "AB" with ref 5 gives the words 0x4142000000000000, 0 and 0x0000000200000005. The length
// byte after the padded key puts "A" before "A" followed by a zero byte, whose padded bytes are
// equal. Bytes past MAXKEYLEN are dropped.
SortEntry SortEntry::of(std::string_view key, int32_t ref) {
  uint8_t b[24] = {};
  const std::size_t n = std::min<std::size_t>(key.size(), MAXKEYLEN);
  if (n != 0) std::memcpy(b, key.data(), n);
  b[MAXKEYLEN] = static_cast<uint8_t>(n);
  const auto r = static_cast<uint32_t>(ref);
  b[20] = static_cast<uint8_t>(r >> 24);
  b[21] = static_cast<uint8_t>(r >> 16);
  b[22] = static_cast<uint8_t>(r >> 8);
  b[23] = static_cast<uint8_t>(r);
  return {{load_be(b), load_be(b + 8), load_be(b + 16)}};
}

void SortEntry::key_bytes(uint8_t* out) const {
  store_be(w[0], out, 8);
  store_be(w[1], out + 8, 8);
  store_be(w[2], out + 16, MAXKEYLEN - 16);
}

// A sorted run: spilled ones are read back a piece at a time; the last one is the buffer itself.
struct EntrySorter::Run {
  int64_t offset = 0;     // where its unread entries start in the scratch file
  int64_t remaining = 0;  // entries not yet read from the file
  std::vector<SortEntry> piece;
  // at == end with nothing remaining means the run is used up. The pointers lead into piece, or
  // for the last run into the sorter's buffer, so neither vector may change while they are in use.
  const SortEntry* at = nullptr;
  const SortEntry* end = nullptr;

  const SortEntry& current() const { return *at; }
};

// However small `memory` is, the buffer holds at least 1024 entries (24 KiB).
EntrySorter::EntrySorter(std::string scratch, std::size_t memory, SortFailures failures)
    : scratch_(std::move(scratch)),
      capacity_(std::max<std::size_t>(memory / sizeof(SortEntry), 1024)),
      failures_(failures) {}

EntrySorter::~EntrySorter() {
  if (fd_ >= 0) ::close(fd_);
}

void EntrySorter::add(std::string_view key, int32_t ref) {
  // Spilling waits for the entry that no longer fits, so exactly capacity_ entries still need no
  // scratch file.
  if (buffer_.size() == capacity_) spill();
  // Taken whole at once: the system gives its pages as they are first written, so a small log
  // costs little, and the buffer never grows by copying (which held two of it for a moment).
  if (buffer_.capacity() == 0) buffer_.reserve(capacity_);
  const SortEntry e = SortEntry::of(key, ref);
  // last_ outlives a spill, so the comparison also covers the border between two runs. Equal
  // entries count as in order; once false, the flag stays false.
  if (in_order_ && count_ > 0 && e < last_) in_order_ = false;
  last_ = e;
  buffer_.push_back(e);
  ++count_;
}

void EntrySorter::spill() {
  if (fd_ < 0) {
    std::string name = scratch_ + ".XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) fail(os_code(errno, true));
    ::unlink(name.c_str());
  }
  // Runs written while in_order_ still held were sorted as they stood, so they remain valid for
  // the heap merge if a later entry breaks the order.
  if (!in_order_) std::sort(buffer_.begin(), buffer_.end());
  const std::size_t bytes = buffer_.size() * sizeof(SortEntry);
  int code = 0;
  if (!write_unseen(fd_, buffer_.data(), bytes, static_cast<off_t>(spilled_bytes_), code)) fail(code);
  auto run = std::make_unique<Run>();
  run->offset = spilled_bytes_;
  run->remaining = static_cast<int64_t>(buffer_.size());
  runs_.push_back(std::move(run));
  spilled_bytes_ += static_cast<int64_t>(bytes);
  buffer_.clear();
}

// Called only when the piece in memory is used up, since it is overwritten. A run of 5000 entries
// comes in as 2730 and then 2270.
void EntrySorter::refill(Run& run) {
  const std::size_t n = std::min<std::size_t>(kRunReadEntries, static_cast<std::size_t>(run.remaining));
  run.piece.resize(n);
  int code = 0;
  if (!read_at(fd_, run.piece.data(), n * sizeof(SortEntry), static_cast<off_t>(run.offset), code)) fail(code);
  run.offset += static_cast<int64_t>(n * sizeof(SortEntry));
  run.remaining -= static_cast<int64_t>(n);
  run.at = run.piece.data();
  run.end = run.at + n;
}

void EntrySorter::fail(int code) const {
  if (failures_ == SortFailures::thrown) throw HeldFailure{code, scratch_, 0, nullptr};
  fatal_error(code, scratch_, 0);
}

// The standard heap keeps its greatest element on top; comparing b with a the wrong way round
// brings the least entry there.
bool EntrySorter::later(int a, int b) const {
  return runs_[static_cast<std::size_t>(b)]->current() < runs_[static_cast<std::size_t>(a)]->current();
}

void EntrySorter::start_merge() {
  merging_ = true;
  if (!in_order_) std::sort(buffer_.begin(), buffer_.end());
  auto last = std::make_unique<Run>();
  last->at = buffer_.data();
  last->end = buffer_.data() + buffer_.size();
  runs_.push_back(std::move(last));
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    Run& run = *runs_[i];
    // Only spilled runs have entries remaining in the file; the buffer's run is complete as it is.
    // An empty run stays out of the heap, where current() would read past its end.
    if (run.remaining > 0) refill(run);
    if (run.at != run.end) heap_.push_back(static_cast<int>(i));
  }
  std::make_heap(heap_.begin(), heap_.end(), [this](int a, int b) { return later(a, b); });
}

bool EntrySorter::next(SortEntry& e) {
  if (!merging_) start_merge();
  if (in_order_) {
    // The runs one after another.
    while (current_run_ < runs_.size() && runs_[current_run_]->at == runs_[current_run_]->end) ++current_run_;
    if (current_run_ == runs_.size()) return false;
    Run& run = *runs_[current_run_];
    e = *run.at++;
    // Refilling before the return keeps the rule that at == end means a finished run, which the
    // skipping loop above relies on.
    if (run.at == run.end && run.remaining > 0) refill(run);
    return true;
  }
  if (heap_.empty()) return false;
  const auto cmp = [this](int a, int b) { return later(a, b); };
  // pop_heap moves the run with the least entry to the back, outside the heap's order, so its
  // position can advance; it is then pushed back under its new entry or dropped when finished.
  std::pop_heap(heap_.begin(), heap_.end(), cmp);
  Run& run = *runs_[static_cast<std::size_t>(heap_.back())];
  e = *run.at++;
  if (run.at == run.end && run.remaining > 0) refill(run);
  if (run.at == run.end) {
    heap_.pop_back();
  } else {
    std::push_heap(heap_.begin(), heap_.end(), cmp);
  }
  return true;
}

}  // namespace logdb::internal
