#include "logdb/bulkbuild.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "logdb/codec.h"
#include "logdb/entrysort.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"
#include "platform/files.h"

namespace logdb {
namespace internal {
namespace {

constexpr std::size_t kWriteBytes = 1u << 20;  // pages go to the file a megabyte at a time

// The most entries a subtree of h levels holds: 67^h - 1.
constexpr int64_t most_entries(int h) {
  int64_t n = 1;
  for (int i = 0; i < h; ++i) n *= PAGESIZE + 1;
  return n - 1;
}

class TreeWriter {
 public:
  TreeWriter(INDEXFILE& idx, EntrySorter& entries)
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
    OpScope scope("PutRec");
    int code = 0;
    if (!write_at(idx_.DATAF.F, out_.data(), out_.size(), static_cast<off_t>(first_unwritten_) * reclen_, code))
      fatal_error(code, idx_.DATAF.NAME, first_unwritten_);
    first_unwritten_ = next_page_;
    out_.clear();
  }

  INDEXFILE& idx_;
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

}  // namespace

bool write_tree(INDEXFILE& idx, EntrySorter& entries) {
  if (entries.size() > kMostBuiltEntries) return false;
  TreeWriter writer(idx, entries);
  idx.RR = writer.write(entries.size());
  idx.DATAF.NUMREC = writer.pages_written() + 1;
  idx.DATAF.uncommitted = true;
  idx.PP = 0;
  FLUSHINDEX(idx);
  return true;
}

}  // namespace internal

namespace {
constexpr int64_t kProgressStep = 20000;
}  // namespace

bool fill_index(INDEXFILE& idx, const std::function<void(const EntrySink&)>& each_entry, std::size_t memory) {
  internal::EntrySorter sorter(idx.DATAF.NAME + ".sort", memory);
  each_entry([&](std::string_view key, int32_t ref) { sorter.add(keyops::cut(idx, key), ref); });
  return internal::write_tree(idx, sorter);
}

bool fill_derived_indexes(const DerivedIndexes& which, const std::function<void(const QsoVisitor&)>& each_qso,
                          std::size_t memory) {
  struct Build {
    INDEXFILE* idx;
    std::unique_ptr<internal::EntrySorter> sorter;
  };
  std::vector<Build> builds;
  for (const DerivedIndex& d : kDerivedIndexes)
    if (which.*d.flag) builds.push_back({d.idx, nullptr});
  if (builds.empty()) return true;
  for (Build& b : builds)
    b.sorter = std::make_unique<internal::EntrySorter>(b.idx->DATAF.NAME + ".sort", memory / builds.size());

  each_qso([&](int32_t r, const QSOREC& q) {
    derived_keys(q, which, [&](INDEXFILE& idx, std::string_view key) {
      for (Build& b : builds)
        if (b.idx == &idx) b.sorter->add(keyops::cut(idx, key), r);
    });
  });
  bool all = true;
  for (Build& b : builds) {
    all = internal::write_tree(*b.idx, *b.sorter) && all;
    b.sorter.reset();  // its memory goes before the next index is merged
  }
  return all;
}

void begin_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length) {
  if (is_open(idx)) CLOSEINDEX(idx);
  MAKEINDEX(idx, name + ".new", key_length, DUPLICATES);
}

void finish_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length) {
  const std::string made = idx.DATAF.NAME;
  CLOSEINDEX(idx);
  const std::string target = platform::resolve_path(name);
  if (::rename(platform::resolve_path(made).c_str(), target.c_str()) != 0)
    fatal_error(internal::os_code(errno, false), made, 0);
  internal::sync_directory_of(target);
  OPENINDEX(idx, name, key_length, DUPLICATES);
  if (!OK) fatal_error(internal::kFileNotOpen, name, 0);
}

bool remake_derived_indexes(const DerivedIndexes& which, const std::function<void(int64_t done, int64_t total)>& progress) {
  for (const DerivedIndex& d : kDerivedIndexes)
    if (which.*d.flag) begin_aside(*d.idx, log_file_name(d.ext), kLogKeyLength);
  const int64_t total = USEDRECS(DATF);
  const bool built = fill_derived_indexes(which, [&](const QsoVisitor& visit) {
    int64_t done = 0;
    for_each_live_qso([&](int32_t r, const QSOREC& q) {
      visit(r, q);
      if (progress && ++done % kProgressStep == 0) progress(done, total);
    });
    if (progress && total >= kProgressStep && done % kProgressStep != 0) progress(done, total);
  });
  for (const DerivedIndex& d : kDerivedIndexes)
    if (which.*d.flag) finish_aside(*d.idx, log_file_name(d.ext), kLogKeyLength);
  return built;
}

}  // namespace logdb
