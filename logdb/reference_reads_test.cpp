#include "logdb/reference_reads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::file_bytes;

std::string code(int n) {
  std::string c = "P";
  return c.append(std::to_string(n));  // appended: GCC 12 mistakes "P" + text for an overlap
}

// Another program's handles on the prefix database, as atlased holds them: made when missing,
// every change flushed.
struct OtherWriter {
  SetLock lock;
  DATAFILE data;
  INDEXFILE index;

  explicit OtherWriter(bool take_lock = true, const std::string& data_name = std::string(kPrefixDataName),
                       const std::string& index_name = std::string(kPrefixIndexName)) {
    if (take_lock) {
      EXPECT_EQ(lock_for_writing(lock, kReferenceSetName, "The prefix database").outcome, LockOutcome::kTaken);
      EXPECT_TRUE(mark_open(lock));
    }
    OPENFILE(data, data_name, PREFIXREC::kSize);
    if (!OK) MAKEFILE(data, data_name, PREFIXREC::kSize);
    OPENINDEX(index, index_name, kPrefixKeyLength, DUPLICATES);
    if (!OK) MAKEINDEX(index, index_name, kPrefixKeyLength, DUPLICATES);
  }
  ~OtherWriter() {
    CLOSEFILE(data);
    CLOSEINDEX(index);
    mark_closed(lock);
  }
  void add(int from, int n) {
    for (int k = from; k < from + n; ++k) {
      PREFIXREC p;
      p.PREFIXCODE = code(k);
      p.ACTUALPREFIX = code(k);
      p.COUNTRY = "Land " + std::to_string(k);
      int32_t r = 0;
      ADDREC(data, r, p);
      FXCODESTR key = prefix_key(p);
      ADDKEY(index, r, key);
      FLUSHFILE(data);
      FLUSHINDEX(index);
    }
  }
  void remove(int k) {
    FXCODESTR key = prefix_key(code(k));
    int32_t r = 0;
    FINDKEY(index, r, key);
    ASSERT_TRUE(OK) << code(k);
    DELETEKEY(index, r, key);
    DELETEREC(data, r);
    FLUSHFILE(data);
    FLUSHINDEX(index);
  }
};

void write_prefixes(int from, int n) {
  OtherWriter w;
  w.add(from, n);
}

// The reference files written an hour ago, so that the look at them rests on their marks alone.
// The files' times moved away from now (an hour back by default; forward as on files from a
// machine whose clock ran ahead).
void age_reference_files(std::chrono::hours by = std::chrono::hours(-1)) {
  const auto then = std::filesystem::file_time_type::clock::now() + by;
  for (std::string_view name : {kPrefixDataName, kPrefixIndexName})
    if (std::filesystem::exists(name)) std::filesystem::last_write_time(name, then);
}

class ReferenceReadsTest : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    reset_globvar();
    RADIDEZIFILENAME = "Rivodovu";
    set_log_messages({[](std::string_view) {}, {}});
    set_look_interval(std::chrono::microseconds(0));  // every read looks, however soon after the last
  }
  void TearDown() override {
    watch_reference_files(false);
    CLEANUPDATABASE();
    set_look_interval(std::chrono::milliseconds(1));
    ScratchDir::TearDown();
  }
  // The logger's start: the files opened, the watch on.
  static void open_as_the_logger() {
    OPENDATABASE();
    watch_reference_files(true);
  }
  // The country of prefix code(k) as the logger reads it; "" when it finds none, "?" when the
  // read gave up.
  static std::string country_of(int k) {
    std::string country;
    const bool read = read_reference_files([&] {
      country.clear();
      if (!is_open(PREFIXINDEXFILE)) return;
      FXCODESTR key = prefix_key(code(k));
      int32_t r = 0;
      FINDKEY(PREFIXINDEXFILE, r, key);
      if (!OK) return;
      PREFIXREC p;
      GETREC(DATFPREFIX, r, p);
      country = p.COUNTRY.str();
    });
    return read ? country : "?";
  }
};

TEST_F(ReferenceReadsTest, ReadsWhatAnotherProgramStoredSinceTheFilesWereOpened) {
  // Each change another program may make while the logger runs: prefix k is found after it
  // ("" = gone), and the logger's reads write nothing of the handles they give up.
  struct Case {
    const char* what;
    std::function<void()> change;
    int gone;          // a prefix no longer held, or -1
    std::vector<int> found;
  } cases[] = {
      {"a few prefixes, no page split", [] { write_prefixes(3, 2); }, -1, {4}},
      {"many prefixes, pages past the length read at the start", [] { write_prefixes(3, 200); }, -1, {3, 100, 202}},
      {"a prefix deleted and another in its record: no length changes",
       [] {
         OtherWriter w;
         w.remove(1);
         w.add(7, 1);
       },
       1, {7}},
      {"the files replaced whole, as an import renames new ones over them",
       [] {
         SetLock lock;
         ASSERT_EQ(lock_for_writing(lock, kReferenceSetName, "The prefix database").outcome, LockOutcome::kTaken);
         const std::string data = std::string(kPrefixDataName), index = std::string(kPrefixIndexName);
         {
           OtherWriter fresh(false, data + ".new", index + ".new");
           fresh.add(10, 40);
         }
         std::string failure;
         ASSERT_TRUE(replace_files(lock, {{data + ".new", data}, {index + ".new", index}}, failure)) << failure;
         mark_closed(lock);
       },
       0, {10, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watch_reference_files(false);
    CLEANUPDATABASE();
    for (std::string_view name : {kPrefixDataName, kPrefixIndexName}) std::filesystem::remove(name);
    write_prefixes(0, 3);
    age_reference_files();
    open_as_the_logger();
    ASSERT_EQ(country_of(0), "Land 0");
    ASSERT_EQ(country_of(2), "Land 2");  // pages in the cache, the header in the handle
    c.change();
    const auto data = file_bytes(std::string(kPrefixDataName));
    const auto index = file_bytes(std::string(kPrefixIndexName));
    for (int k : c.found) EXPECT_EQ(country_of(k), "Land " + std::to_string(k)) << k;
    if (c.gone >= 0) {
      EXPECT_EQ(country_of(c.gone), "");
    }
    if (c.gone != 0) {
      EXPECT_EQ(country_of(0), "Land 0");
    }
    EXPECT_EQ(file_bytes(std::string(kPrefixDataName)), data);
    EXPECT_EQ(file_bytes(std::string(kPrefixIndexName)), index);
  }
}

TEST_F(ReferenceReadsTest, FilesThatAppearAfterTheStartAreOpened) {
  open_as_the_logger();
  ASSERT_FALSE(is_open(DATFPREFIX));
  EXPECT_EQ(country_of(1), "");
  write_prefixes(0, 3);
  EXPECT_EQ(country_of(1), "Land 1");
}

TEST_F(ReferenceReadsTest, UnchangedFilesAreNotOpenedAgain) {
  write_prefixes(0, 3);
  age_reference_files(std::chrono::hours(1));  // ahead of the clock
  open_as_the_logger();
  country_of(0);
  uint64_t opened = reference_reopenings();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(country_of(k % 3), "Land " + std::to_string(k % 3));
  EXPECT_EQ(reference_reopenings(), opened) << "files with times ahead of the clock";
  age_reference_files();
  country_of(0);  // their times changed: opened again once
  opened = reference_reopenings();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(country_of(k % 3), "Land " + std::to_string(k % 3));
  EXPECT_EQ(reference_reopenings(), opened);
  // Written a moment ago, the marks cannot tell a next write in the same tick of the file
  // clock: every read opens the files again.
  write_prefixes(3, 1);
  country_of(3);
  country_of(3);
  EXPECT_EQ(reference_reopenings(), opened + 2);
}

TEST_F(ReferenceReadsTest, WithoutTheWatchTheHandlesStayAsTheyWere) {
  write_prefixes(0, 3);
  OPENDATABASE();
  country_of(0);
  write_prefixes(3, 1);
  const uint64_t opened = reference_reopenings();
  EXPECT_EQ(country_of(3), "") << "the handle's header and pages are those of the start";
  EXPECT_EQ(reference_reopenings(), opened);
}

TEST_F(ReferenceReadsTest, OwnChangeUnderWayIsNotOpenedAgain) {
  write_prefixes(0, 3);
  open_as_the_logger();
  country_of(0);
  const ReferenceChange change;
  ASSERT_EQ(change.refusal(), "");
  const uint64_t opened = reference_reopenings();
  PREFIXREC p;
  p.PREFIXCODE = "P9";
  p.COUNTRY = "Land 9";
  int32_t r = 0;
  ADDREC(DATFPREFIX, r, p);
  FXCODESTR key = prefix_key(p);
  ADDKEY(PREFIXINDEXFILE, r, key);
  EXPECT_EQ(country_of(9), "Land 9") << "the change not flushed yet is read, not dropped";
  EXPECT_EQ(reference_reopenings(), opened);
}

// The root page of the prefix index overwritten with a page of 255 items: what a read may meet
// while another program is half way through a change.
void damage_the_root() {
  INDEXFILE x;
  OPENINDEX(x, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
  const int32_t root = x.RR;
  CLOSEINDEX(x);
  auto bytes = file_bytes(std::string(kPrefixIndexName));
  bytes[static_cast<std::size_t>(root) * index_record_length(kPrefixKeyLength)] = 255;
  testing::write_bytes(std::string(kPrefixIndexName), bytes);
}

TEST_F(ReferenceReadsTest, DamageWhileAnotherProgramWritesIsUnknownForNowThenReadAgain) {
  write_prefixes(0, 3);
  open_as_the_logger();
  ASSERT_EQ(country_of(1), "Land 1");
  const auto sound = file_bytes(std::string(kPrefixIndexName));
  {
    OtherWriter editor;  // holds the lock, as atlased does for its whole run
    damage_the_root();
    EXPECT_EQ(country_of(1), "?");
    EXPECT_EQ(country_of(2), "?") << "and again at the next read";
    testing::write_bytes(std::string(kPrefixIndexName), sound);
    EXPECT_EQ(country_of(1), "Land 1") << "the change finished, the lock still held";
    damage_the_root();
  }
  // The editor ended, its files sound again.
  testing::write_bytes(std::string(kPrefixIndexName), sound);
  EXPECT_EQ(country_of(2), "Land 2");
  EXPECT_EQ(OK, true);
}

TEST_F(ReferenceReadsTest, DamageWithNobodyElseWritingTakesTheFatalPath) {
  write_prefixes(0, 3);
  open_as_the_logger();
  ASSERT_EQ(country_of(1), "Land 1");
  damage_the_root();
  EXPECT_EXIT(country_of(1), ::testing::ExitedWithCode(1), "Error 100: Disk read error.*File: PFXlog.IXC");
}

}  // namespace
}  // namespace logdb
