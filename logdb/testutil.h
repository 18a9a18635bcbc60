#pragma once
// Helpers for the record-file tests and the fixtures built on them: a scratch directory per
// test, the programs' station directory, file bytes, and a structural walk of an index that
// checks the page rules while it collects the entries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logdb/codec.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/menus.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace logdb::testing {

// A fresh empty directory that is the working directory while the object lives; the one before
// comes back and the directory goes at its end.
class EnteredDirectory {
 public:
  explicit EnteredDirectory(std::filesystem::path path) : old_(std::filesystem::current_path()), dir_(std::move(path)) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~EnteredDirectory() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EnteredDirectory(const EnteredDirectory&) = delete;
  EnteredDirectory& operator=(const EnteredDirectory&) = delete;

  // A name under `base` that no other directory has (`prefix` and six random characters).
  static std::filesystem::path unique(const std::filesystem::path& base, const std::string& prefix) {
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : (base / prefix).string();
  }
  const std::filesystem::path& path() const { return dir_; }
  const std::filesystem::path& previous() const { return old_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

// Makes a fresh directory, changes into it, and starts the layer and a headless console.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    entered_.emplace(scratch_path());
    dir_ = entered_->path();
    old_ = entered_->previous();
    platform::start_headless();
    platform::reset_console();
    platform::reset_exit_chain();
    INITTACCESS();
    set_fatal_handler(nullptr, 1);  // the report on standard error, as a program without its own
    set_log_messages({});
  }
  void TearDown() override { entered_.reset(); }
  // Where the scratch directory is made; a test that syncs a great deal may choose memory.
  virtual std::string scratch_base() const { return "/tmp"; }
  // The directory of the test: by default a new name under scratch_base().
  virtual std::filesystem::path scratch_path() const { return EnteredDirectory::unique(scratch_base(), "tarvin-logdb"); }
  std::filesystem::path dir_;
  std::filesystem::path old_;

 private:
  std::optional<EnteredDirectory> entered_;
};

// The station directory of the programs' screen tests (the logger's, the editors'): named
// after the test, so that what a failed test left is easy to find while it runs, with the
// screen state of the toolkit and the log's globals reset; every file of the log set is closed
// at the end.
class StationDir : public ScratchDir {
 protected:
  explicit StationDir(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    ScratchDir::SetUp();
    dir = dir_;
    old_cwd = old_;
    toolkit::reset_video();
    toolkit::reset_windowu();
    toolkit::reset_menus();
    reset_globvar();
  }
  void TearDown() override {
    watch_reference_files(false);
    CLEANUPDATABASE();
    platform::reset_exit_chain();
    ScratchDir::TearDown();
  }
  std::filesystem::path scratch_path() const override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() / (prefix_ + "-" + std::to_string(::getpid()) + "-" +
                                                     info->test_suite_name() + "-" + info->name());
  }

  void write_file(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read_file(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir;      // the station directory
  std::filesystem::path old_cwd;  // the working directory before it

 private:
  std::string prefix_;
};

inline std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string text_file(const std::string& name) {
  std::ifstream in(name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int32_t i32_at(const std::vector<uint8_t>& b, std::size_t off) { return codec::get_i32(b.data() + off); }

inline std::string hex(const std::vector<uint8_t>& b, std::size_t from, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = from; i < from + n && i < b.size(); ++i) {
    if (i > from) s += ' ';
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// An index of key length 5 holding the one entry "A" -> 1, closed.
inline void make_one_key_index(const std::string& name) {
  INDEXFILE x;
  MAKEINDEX(x, name, 5, DUPLICATES);
  TAKEYSTR key = "A";
  ADDKEY(x, 1, key);
  CLOSEINDEX(x);
}

// That index, cut in the middle of its only page, opened as if its length had been read
// before the cut: the first read of the page fails.
inline void open_index_cut_in_its_page(INDEXFILE& x, const std::string& name) {
  make_one_key_index(name);
  std::filesystem::resize_file(name, index_record_length(5) + 100);
  OPENINDEX(x, name, 5, DUPLICATES);
  ASSERT_TRUE(OK);
  x.DATAF.NUMREC = 2;
}

using Entry = std::pair<std::string, int32_t>;

// Walks the whole tree through the cache; fails the test on a broken page rule. Returns the
// entries in order and sets `height` to the depth of the leaves.
inline void walk_page(INDEXFILE& f, int32_t page, int depth, bool root, int& leaf_depth,
                      std::vector<Entry>& out) {
  ASSERT_LE(depth, MAXHEIGHT) << "tree deeper than " << MAXHEIGHT;
  const TAPAGE pg = read_page(f, page);
  const int m = pg.ITEMSONPAGE;
  if (root) {
    ASSERT_GE(m, 1) << "empty root page " << page;
  } else {
    ASSERT_GE(m, ORDER) << "page " << page << " holds " << m;
  }
  ASSERT_LE(m, PAGESIZE);
  const bool leaf = pg.BCKWPAGEREF == 0;
  if (leaf) {
    if (leaf_depth == 0) leaf_depth = depth;
    ASSERT_EQ(leaf_depth, depth) << "leaf " << page << " at another depth";
  } else {
    walk_page(f, pg.BCKWPAGEREF, depth + 1, false, leaf_depth, out);
  }
  for (int i = 0; i < m; ++i) {
    const TAITEM& it = pg.ITEMARRAY[i];
    if (leaf) {
      ASSERT_EQ(it.PAGEREF, 0);
    }
    out.emplace_back(it.KEY.str(), it.DATAREF);
    if (!leaf) {
      ASSERT_NE(it.PAGEREF, 0) << "inner page " << page << " item " << i + 1 << " without child";
      walk_page(f, it.PAGEREF, depth + 1, false, leaf_depth, out);
    }
  }
}

inline std::vector<Entry> walk_tree(INDEXFILE& f, int* height = nullptr) {
  std::vector<Entry> out;
  int leaf_depth = 0;
  if (f.RR != 0) walk_page(f, f.RR, 1, true, leaf_depth, out);
  if (height) *height = leaf_depth;
  return out;
}

}  // namespace logdb::testing
