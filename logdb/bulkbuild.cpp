#include "logdb/bulkbuild.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "logdb/codec.h"
#include "logdb/entrysort.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"
#include "platform/files.h"

namespace logdb {
namespace internal {
namespace {

// Pages go to the file a quarter of a megabyte at a time; the four derivable indexes are
// written at once, so together they hold the megabyte one index held alone.
constexpr std::size_t kWriteBytes = 256u << 10;

// The most entries a subtree of h levels holds: 67^h - 1.
constexpr int64_t most_entries(int h) {
  int64_t n = 1;
  for (int i = 0; i < h; ++i) n *= PAGESIZE + 1;
  return n - 1;
}

// Writes the pages with pwrite alone, so that it can run outside the calling thread: it reads
// the index's descriptor, name and sizes and touches nothing else of the layer. A failed write
// is thrown as a HeldFailure.
class TreeWriter {
 public:
  TreeWriter(const INDEXFILE& idx, EntrySorter& entries)
      : idx_(idx), entries_(entries), reclen_(idx.DATAF.ITEMSIZE), step_(idx.KEYL + ITEMOVERHEAD) {
    for (auto& p : pages_) p.assign(static_cast<std::size_t>(reclen_), 0);
    out_.reserve(kWriteBytes + static_cast<std::size_t>(reclen_));
  }

  // The root's page number (0 for no entries).
  int32_t write(int64_t n) {
    if (n == 0) return 0;
    int h = 1;
    while (most_entries(h) < n) ++h;
    const int32_t root = build(h, n, true);
    flush();
    return root;
  }

  int32_t pages_written() const { return next_page_ - 1; }

 private:
  // A subtree of h levels holding the next n entries; returns its top page.
  int32_t build(int h, int64_t n, bool root) {
    uint8_t* page = pages_[static_cast<std::size_t>(h)].data();
    std::memset(page, 0, static_cast<std::size_t>(reclen_));
    if (h == 1) {
      for (int i = 1; i <= n; ++i) put_next(page, i);
      page[0] = static_cast<uint8_t>(n);
      return emit(page);
    }
    // The fewest children that hold n, and at least what the page's item count must reach.
    const int64_t below = most_entries(h - 1) + 1;
    const int64_t children = std::max<int64_t>(root ? 2 : ORDER + 1, (n + 1 + below - 1) / below);
    const int64_t share = (n - (children - 1)) / children;
    const int64_t over = (n - (children - 1)) % children;
    for (int64_t j = 0; j < children; ++j) {
      const int32_t child = build(h - 1, share + (j < over ? 1 : 0), false);
      if (j == 0) {
        codec::put_i32(page + 1, child);
      } else {
        codec::put_i32(item(page, static_cast<int>(j)) + 4, child);
      }
      if (j + 1 < children) put_next(page, static_cast<int>(j + 1));
    }
    page[0] = static_cast<uint8_t>(children - 1);
    return emit(page);
  }

  uint8_t* item(uint8_t* page, int i) const { return page + PAGEOVERHEAD + (i - 1) * step_; }

  // The next entry in order as item i of the page (its page link still 0).
  void put_next(uint8_t* page, int i) {
    SortEntry e{};
    const bool more = entries_.next(e);
    assert(more && (!have_last_ || last_ < e));
    (void)more;
    last_ = e;
    have_last_ = true;
    uint8_t* it = item(page, i);
    codec::put_i32(it, e.ref());
    uint8_t key[MAXKEYLEN];
    e.key_bytes(key);
    const int len = std::min<int>(e.key_length(), idx_.KEYL);
    it[8] = static_cast<uint8_t>(len);
    std::memcpy(it + 9, key, static_cast<std::size_t>(len));
  }

  int32_t emit(const uint8_t* page) {
    out_.insert(out_.end(), page, page + reclen_);
    const int32_t number = next_page_++;
    if (out_.size() >= kWriteBytes) flush();
    return number;
  }

  void flush() {
    if (out_.empty()) return;
    int code = 0;
    if (!write_unseen(idx_.DATAF.F, out_.data(), out_.size(), static_cast<off_t>(first_unwritten_) * reclen_, code))
      throw HeldFailure{code, idx_.DATAF.NAME, first_unwritten_, "PutRec"};
    first_unwritten_ = next_page_;
    out_.clear();
  }

  const INDEXFILE& idx_;
  EntrySorter& entries_;
  int reclen_;
  int step_;
  std::array<std::vector<uint8_t>, MAXHEIGHT + 1> pages_;  // the page being filled at each height
  std::vector<uint8_t> out_;
  int32_t next_page_ = 1;
  int32_t first_unwritten_ = 1;
  SortEntry last_{};
  bool have_last_ = false;
};

struct BuiltTree {
  int32_t root = 0;
  int32_t pages = 0;
};

// The tree of the sorted entries written into `idx` (open and empty) and on the disk: the part of
// a build that may run outside the calling thread.
BuiltTree write_pages(const INDEXFILE& idx, EntrySorter& entries) {
  TreeWriter writer(idx, entries);
  BuiltTree tree;
  tree.root = writer.write(entries.size());
  tree.pages = writer.pages_written();
  if (tree.pages > 0 && ::fdatasync(idx.DATAF.F) != 0) throw HeldFailure{kDiskWriteError, idx.DATAF.NAME, 0, "FlushIndex"};
  return tree;
}

// The calling thread's part once the pages are written: the layer learns of them, the header
// with the root goes to the file and the file is committed.
void settle_tree(INDEXFILE& idx, const BuiltTree& tree) {
  forget_copies(idx.DATAF.F);
  idx.RR = tree.root;
  idx.DATAF.NUMREC = tree.pages + 1;
  idx.DATAF.uncommitted = true;
  idx.PP = 0;
  FLUSHINDEX(idx);
}

}  // namespace

bool write_tree(INDEXFILE& idx, EntrySorter& entries) {
  if (entries.size() > kMostBuiltEntries) return false;
  BuiltTree tree;
  try {
    tree = write_pages(idx, entries);
  } catch (const HeldFailure& f) {
    report_held(f);
  }
  settle_tree(idx, tree);
  return true;
}

namespace {

// One index of a build of several at once, each in a thread of its own.
struct IndexBuild {
  INDEXFILE* idx = nullptr;
  DerivedIndexes only;  // this index alone
  std::unique_ptr<EntrySorter> sorter;
  std::atomic<int64_t> read{0};  // QSOs read so far, for the progress
  bool too_many = false;
  BuiltTree tree;
  std::optional<HeldFailure> failure;
  std::exception_ptr thrown;
};

std::vector<std::unique_ptr<IndexBuild>> index_builds(const DerivedIndexes& which, std::size_t memory) {
  std::vector<std::unique_ptr<IndexBuild>> builds;
  for (const DerivedIndex& d : kDerivedIndexes) {
    if (!(which.*d.flag)) continue;
    auto b = std::make_unique<IndexBuild>();
    b->idx = d.idx;
    b->only.*d.flag = true;
    builds.push_back(std::move(b));
  }
  for (auto& b : builds)
    b->sorter = std::make_unique<EntrySorter>(b->idx->DATAF.NAME + ".sort", memory / builds.size(), SortFailures::thrown);
  return builds;
}

void add_keys(IndexBuild& b, int32_t r, const QSOREC& q) {
  derived_keys(q, b.only, [&](INDEXFILE& idx, std::string_view key) { b.sorter->add(keyops::cut(idx, key), r); });
}

// The pages of b's sorted entries written and synced (in b's thread), the sorter freed after.
void write_build(IndexBuild& b) {
  b.too_many = b.sorter->size() > kMostBuiltEntries;
  if (!b.too_many) b.tree = write_pages(*b.idx, *b.sorter);
  b.sorter.reset();
}

// `work` done for every build at once, one thread each, while the calling thread does
// `meanwhile` once and then calls `waiting` now and then. Afterwards, in the calling thread, the
// first failure takes the fatal path (the threads have all ended by then), or else every tree
// is settled. False when an index had more entries than a tree holds; that index stays empty.
bool run_builds(std::vector<std::unique_ptr<IndexBuild>>& builds, const std::function<void(IndexBuild&)>& work,
                const std::function<void()>& meanwhile, const std::function<void()>& waiting) {
  std::mutex m;
  std::condition_variable ended;
  std::size_t running = builds.size();
  {
    std::vector<std::jthread> threads;
    threads.reserve(builds.size());
    for (auto& b : builds) {
      threads.emplace_back([&, build = b.get()] {
        try {
          work(*build);
        } catch (const HeldFailure& f) {
          build->failure = f;
        } catch (...) {
          build->thrown = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        --running;
        ended.notify_one();
      });
    }
    if (meanwhile) meanwhile();
    std::unique_lock<std::mutex> lock(m);
    while (running > 0) {
      ended.wait_for(lock, std::chrono::milliseconds(50));
      if (running > 0 && waiting) {
        lock.unlock();
        waiting();
        lock.lock();
      }
    }
  }  // joined
  for (auto& b : builds) {
    if (b->thrown) std::rethrow_exception(b->thrown);
    if (b->failure) report_held(*b->failure);
  }
  bool all = true;
  for (auto& b : builds) {
    if (b->too_many) {
      all = false;
    } else {
      settle_tree(*b->idx, b->tree);
    }
  }
  return all;
}

}  // namespace
}  // namespace internal

namespace {
constexpr int64_t kProgressStep = 20000;
// Each thread of a build reads the records for itself, a quarter of a megabyte at a time.
constexpr std::size_t kReadBytes = 256u << 10;
}  // namespace

bool fill_index(INDEXFILE& idx, const std::function<void(const EntrySink&)>& each_entry, std::size_t memory) {
  internal::EntrySorter sorter(idx.DATAF.NAME + ".sort", memory);
  each_entry([&](std::string_view key, int32_t ref) { sorter.add(keyops::cut(idx, key), ref); });
  return internal::write_tree(idx, sorter);
}

bool fill_derived_indexes(const DerivedIndexes& which, const std::function<void(const QsoVisitor&)>& each_qso,
                          std::size_t memory) {
  auto builds = internal::index_builds(which, memory);
  if (builds.empty()) return true;
  // One reader here; the sorting, merging and writing of the four go on at once.
  try {
    each_qso([&](int32_t r, const QSOREC& q) {
      for (auto& b : builds) internal::add_keys(*b, r, q);
    });
  } catch (const internal::HeldFailure& f) {
    internal::report_held(f);
  }
  return internal::run_builds(builds, internal::write_build, {}, {});
}

void begin_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length, int duplicates) {
  if (is_open(idx)) CLOSEINDEX(idx);
  MAKEINDEX(idx, name + ".new", key_length, duplicates);
}

void finish_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length, int duplicates) {
  const std::string made = idx.DATAF.NAME;
  CLOSEINDEX(idx);
  const std::string target = platform::resolve_path(name);
  if (::rename(platform::resolve_path(made).c_str(), target.c_str()) != 0)
    fatal_error(internal::os_code(errno, false), made, 0);
  internal::sync_directory_of(target);
  OPENINDEX(idx, name, key_length, duplicates);
  if (!OK) fatal_error(internal::kFileNotOpen, name, 0);
}

bool remake_derived_indexes(const DerivedIndexes& which, const std::function<void(int64_t done, int64_t total)>& progress,
                            const std::function<void()>& meanwhile) {
  for (const DerivedIndex& d : kDerivedIndexes)
    if (which.*d.flag) begin_aside(*d.idx, log_file_name(d.ext), kLogKeyLength, DUPLICATES);
  const int64_t total = USEDRECS(DATF);
  const LiveQsos live = live_qsos();
  auto builds = internal::index_builds(which, kBuildSortMemory);
  // Each index in a thread of its own, reading the records itself; the progress is that of the
  // slowest reader, told from here.
  int64_t told = 0;
  const auto tell = [&](int64_t done) {
    if (!progress || done / kProgressStep <= told / kProgressStep) return;
    told = done;
    progress(done - done % kProgressStep, total);
  };
  const auto slowest = [&] {
    int64_t least = total;
    for (auto& b : builds) least = std::min(least, b->read.load(std::memory_order_relaxed));
    return least;
  };
  const bool built = internal::run_builds(
      builds,
      [&](internal::IndexBuild& b) {
        int64_t n = 0;
        walk_live_qsos(
            live,
            [&](int32_t r, const QSOREC& q) {
              internal::add_keys(b, r, q);
              if (++n % 1024 == 0) b.read.store(n, std::memory_order_relaxed);
            },
            kReadBytes);
        b.read.store(n, std::memory_order_relaxed);
        internal::write_build(b);
      },
      meanwhile, [&] { tell(slowest()); });
  if (!builds.empty()) tell(slowest());
  if (progress && total >= kProgressStep && total % kProgressStep != 0) progress(total, total);
  for (const DerivedIndex& d : kDerivedIndexes)
    if (which.*d.flag) finish_aside(*d.idx, log_file_name(d.ext), kLogKeyLength, DUPLICATES);
  return built;
}

}  // namespace logdb
