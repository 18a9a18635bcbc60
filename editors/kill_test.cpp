// transed killed at a random moment while entries are being added, again and again: the next
// start repairs the files, and every entry whose Add had come back is there. atlased killed at
// a random moment while it changes a prefix that many QSOs hold: the next program to open the
// log, or atlased's next start, finishes the change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "editors/atlased.h"
#include "editors/editor_fixture.h"
#include "editors/record_editor.h"
#include "editors/transed.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logdb/testutil.h"
#include "platform/console.h"
#include "platform/system.h"

namespace editors::testing {
namespace {

class KillTest : public EditorTest {};

// The child adds entries K<first>, K<first + 1>, ... until it is killed; after each Add has
// come back it writes the entry's name to "acked".
[[noreturn]] void add_until_killed(int first) {
  platform::start_headless();
  logdb::INITTACCESS();
  reset_editor();
  use_kind(translation_kind());
  SETUP();
  const int acked = ::open("acked", O_WRONLY | O_CREAT | O_APPEND, 0600);
  for (int i = first;; ++i) {
    std::string name = "K";  // appended, not joined with +: GCC 12 warns falsely on the join
    name += std::to_string(i);
    platform::push_keys(name + "\rG\r\x1b");
    ADD();
    const std::string line = name + "\n";
    if (::write(acked, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
  }
}

TEST_F(KillTest, EveryAcknowledgedAddSurvivesAKillAndTheNextStartRepairs) {
  std::mt19937 rng(16);
  int first = 0;
  for (int round = 0; round < 6; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) add_until_killed(first);
    // The kill falls at a random moment after the child's first Add of this round has come back,
    // so a slow (loaded or sanitized) start never leaves a round with nothing to look for.
    const std::size_t acked_before = read_file("acked").size();
    for (int waited = 0; read_file("acked").size() == acked_before && waited < 30000; ++waited)
      ::usleep(1000);
    ::usleep(static_cast<useconds_t>(rng() % 80000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next start: the files open, a stale index is rebuilt before anything else is done.
    platform::reset_console();
    logdb::INITTACCESS();
    reset_editor();
    use_kind(translation_kind());
    std::string refusal;
    translation_kind().open_database(refusal);
    close_files();

    std::set<std::string> stored;
    for (const auto& t : translations()) stored.insert(t.INPREFIX.str());
    std::istringstream acked(read_file("acked"));
    int count = 0;
    for (std::string name; std::getline(acked, name); ++count) EXPECT_TRUE(stored.count(name)) << name;
    ASSERT_GT(count, 0) << "round " << round << " stored nothing";
    expect_check_passes();
    first += 100000;  // the next round's entries are told apart from this one's
  }
}

// A kill after a record taken from the free list was written but before the header was: the
// header still lists the live record as free. The next start makes the list from the records,
// so the next Add does not write over it.
TEST_F(KillTest, ARecordWrittenBeforeItsHeaderIsNotTakenAgainAtTheNextStart) {
  make_translations({{"W", "K"}, {"VE", "VE"}, {"XE", "XE"}});
  logdb::DATAFILE f;
  logdb::OPENFILE(f, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::DELETEREC(f, 2);
  logdb::CLOSEFILE(f);
  const std::vector<uint8_t> header_with_2_free = [] {
    std::vector<uint8_t> b = logdb::testing::file_bytes(std::string(logdb::kTransDataName));
    b.resize(logdb::PREFIXTRANSREC::kSize);
    return b;
  }();
  logdb::OPENFILE(f, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::PREFIXTRANSREC ja;
  ja.PREFIXTRANSCODE = "JA";
  ja.INPREFIX = "JA";
  ja.OUTPREFIX = "JA";
  std::vector<uint8_t> image(logdb::PREFIXTRANSREC::kSize);
  ja.pack(image.data());
  int32_t r = 0;
  logdb::ADDREC(f, r, image);
  ASSERT_EQ(r, 2);
  logdb::CLOSEFILE(f);
  // The header as it was before that add, the record as the add wrote it.
  std::vector<uint8_t> bytes = logdb::testing::file_bytes(std::string(logdb::kTransDataName));
  std::copy(header_with_2_free.begin(), header_with_2_free.end(), bytes.begin());
  logdb::testing::write_bytes(std::string(logdb::kTransDataName), bytes);

  logdb::INITTACCESS();
  reset_editor();
  use_kind(translation_kind());
  platform::push_keys(" ");  // for the notice that the index (without JA's key) was rebuilt
  ASSERT_TRUE(SETUP());
  platform::push_keys("ZS\rG\r\x1b");
  ADD();
  close_files();

  std::set<std::string> stored;
  for (const auto& t : translations()) stored.insert(t.INPREFIX.str());
  EXPECT_EQ(stored, (std::set<std::string>{"W", "XE", "JA", "ZS"}));
  expect_check_passes();
}

class RenameKillTest : public EditorTest {
 protected:
  static constexpr int kMoving = 1500;  // QSOs under the prefix that changes
  static constexpr int kOthers = 150;   // under K1 and KB, which stay

  void SetUp() override {
    EditorTest::SetUp();
    make_prefixes({{"K", "K", "United States", "38.0", "97.0"}, {"K1", "K1", "Maine", "45.0", "69.0"},
                   {"KB", "KB", "Elsewhere", "10.0", "10.0"}});
    make_translations({{"W", "K"}});
    std::vector<QsoRow> rows;
    const char* bands[] = {"14", "7", "21", "28"};
    for (int i = 0; i < kMoving + kOthers; ++i) {
      const char* prefix = i < kMoving ? "K" : i % 2 ? "K1" : "KB";
      char call[16];
      std::snprintf(call, sizeof call, "%sX%d", prefix, i);
      // One in five waits for its card: a card-to-print key.
      rows.push_back({call, prefix, bands[i % 4], i % 3 ? "CW" : "SSB", i % 5 == 0 ? "Y" : "N"});
    }
    make_log(rows);
  }

  // atlased in a child, changing the prefix `from` to `to` and going on past "fx Now".
  [[noreturn]] void rename_in_child(const std::string& from, const std::string& to) {
    platform::start_headless();
    logdb::INITTACCESS();
    reset_editor();
    run(prefix_kind(), "F" + from + kEnter + "U" + to + kF2 + kEnter);
    ::_exit(0);
  }

  bool journal_in(const std::string& lock_file) { return read_file(lock_file).find("prefix-") != std::string::npos; }

  std::map<std::string, int> qsos_per_prefix() {
    std::map<std::string, int> per;
    for (const auto& q : qsos()) ++per[q.PREFIX.str()];
    return per;
  }

  std::map<std::string, int> all_under(const std::string& prefix) {
    return {{prefix, kMoving}, {"K1", kOthers / 2}, {"KB", kOthers / 2}};
  }
};

TEST_F(RenameKillTest, AChangeOfPrefixKilledAnywhereIsFinishedByTheNextOpen) {
  // Waits until a lock file names a change (the prefix database's, then the log's while the
  // QSOs move), or the child has ended.
  auto wait_for_journal = [&](pid_t child, const std::vector<std::string>& lock_files) {
    int status = 0;
    auto named = [&] {
      for (const std::string& f : lock_files)
        if (journal_in(f)) return true;
      return false;
    };
    for (int waited = 0; !named() && waited < 300000; ++waited) {
      if (::waitpid(child, &status, WNOHANG) == child) return;
      ::usleep(100);
    }
  };
  auto start_child = [&](const std::string& from, const std::string& to) {
    const pid_t child = ::fork();
    if (child == 0) rename_in_child(from, to);
    return child;
  };
  // How long a change takes here, from its journal to the child's end: the kills fall inside it.
  pid_t child = start_child("K", "KA");
  ASSERT_GT(child, 0);
  wait_for_journal(child, {"PFXlog.LCK", "TESTLOG.LCK"});
  const auto began = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(qsos_per_prefix(), all_under("KA"));

  std::mt19937 rng(71);
  std::string from = "KA", to = "K";
  int split = 0;
  // Until a few kills have fallen among the QSOs' moves (the odd rounds wait for the log's own
  // journal first, so most do).
  for (int round = 0; round < 40 && (round < 10 || split < 3); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ": " + from + " to " + to);
    child = start_child(from, to);
    ASSERT_GT(child, 0);
    wait_for_journal(child, round % 2 ? std::vector<std::string>{"TESTLOG.LCK"}
                                      : std::vector<std::string>{"PFXlog.LCK", "TESTLOG.LCK"});
    ::usleep(static_cast<useconds_t>(rng() % std::max<int64_t>(1, span.count())));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    const std::map<std::string, int> left = qsos_per_prefix();
    if (left.count(from) && left.count(to)) ++split;

    platform::reset_console();
    logdb::INITTACCESS();
    if (round % 4 < 2) {
      // The logger opens the log first: a change whose log part had begun is finished; one
      // that had not is left to atlased, with the log still whole under the old prefix.
      logdb::reset_globvar();
      logdb::RADIDEZIFILENAME = "TESTLOG";
      logdb::set_log_messages({[](std::string_view) {}, {}});
      logdb::OPENDATABASE();
      ASSERT_TRUE(logdb::open_refusal().empty()) << logdb::open_refusal();
      logdb::CLEANUPDATABASE();
      logdb::set_log_messages({});
      const std::map<std::string, int> after = qsos_per_prefix();
      EXPECT_TRUE(after == all_under(from) || after == all_under(to)) << "the log is split";
      EXPECT_FALSE(journal_in("TESTLOG.LCK"));
    }
    // atlased's next start.
    reset_editor();
    run(prefix_kind(), "");
    reset_editor();
    EXPECT_EQ(qsos_per_prefix(), all_under(to));
    std::set<std::string> prefixes_held;
    for (const auto& p : prefixes()) prefixes_held.insert(p.ACTUALPREFIX.str());
    EXPECT_EQ(prefixes_held, (std::set<std::string>{to, "K1", "KB"}));
    std::vector<std::string> trans;
    for (const auto& t : translations()) trans.push_back(t.INPREFIX.str() + ">" + t.OUTPREFIX.str());
    std::sort(trans.begin(), trans.end());
    // W gave K before the first change and follows it; the old prefix translates to the new.
    EXPECT_EQ(trans, (std::vector<std::string>{from + ">" + to, "W>" + to}));
    EXPECT_FALSE(journal_in("PFXlog.LCK"));
    EXPECT_FALSE(journal_in("TESTLOG.LCK"));
    expect_check_passes();
    std::swap(from, to);
  }
  EXPECT_GT(split, 0) << "no kill fell while QSOs were being moved";
}

}  // namespace
}  // namespace editors::testing
