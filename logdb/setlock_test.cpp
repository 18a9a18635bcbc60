// One writer per log, files that may not be written, and writers killed at random moments.
#include "logdb/setlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::file_bytes;

QSOREC numbered_qso(int n) {
  QSOREC q;
  std::string call = "K";  // appended, not joined with +: GCC 12 warns falsely on the join
  call += std::to_string(n);
  q.CALL = call;
  q.PREFIX = "K";
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%02d%02d%02d", 80 + n / 100000 % 20, 1 + n / 2800 % 12, 1 + n / 100 % 28);
  std::snprintf(time, sizeof time, "%02d%02d", n / 60 % 24, n % 60);
  q.QSODATE = date;
  q.QSOTIME = time;
  q.BAND = n % 2 ? "14" : "7";
  q.MODE = "CW";
  q.RSTSENT = "599";
  q.RSTRCVD = "599";
  q.QSLSENT = n % 3 ? "Y" : "N";
  q.QSLRCVD = "N";
  return q;
}

class WriterTest : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    open_as("Rivodovu");
  }
  void TearDown() override {
    CLEANUPDATABASE();
    ScratchDir::TearDown();
  }
  // Handles forgotten, the layer started afresh and the log named: as a program starts.
  void open_as(const std::string& name) {
    reset_globvar();
    RADIDEZIFILENAME = name;
    said.clear();
    set_log_messages({[this](std::string_view text) { said += std::string(text) + "\n"; }, {}});
  }
  // In a child: opens the log and ends with 3 when it was refused (the refusal on stderr).
  [[noreturn]] void open_in_child() {
    open_as(RADIDEZIFILENAME.str());
    OPENDATABASE();
    std::fprintf(stderr, "%s", open_refusal().c_str());
    std::_Exit(open_refusal().empty() || is_open(DATF) ? 9 : 3);
  }
  // The files may be written, the directory may not: nothing can be made beside them.
  void close_the_directory() {
    namespace fs = std::filesystem;
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    for (const auto& e : fs::directory_iterator(dir_)) fs::permissions(e.path(), fs::perms::all);
  }
  // Root may write any file: a child that must meet the file modes gives up its rights first.
  static void drop_rights() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(8);
  }
  std::string said;
};

TEST_F(WriterTest, ASecondWriterIsRefusedNamingTheFileAndTheProcessAndTheFirstGoesOn) {
  OPENDATABASE();
  ASSERT_TRUE(open_refusal().empty());
  add_qso(numbered_qso(1));
  FLUSHLOG();
  EXPECT_EXIT(open_in_child(), ::testing::ExitedWithCode(3),
              "The log Rivodovu is in use by [a-z_]+ \\(process " + std::to_string(::getpid()) +
                  "\\) \\(Rivodovu.LCK\\): it is not opened here");
  add_qso(numbered_qso(2));
  FLUSHLOG();
  CLEANUPDATABASE();
  EXPECT_TRUE(check_log_set("Rivodovu").empty());
  EXPECT_EXIT(
      {
        open_as("Rivodovu");
        OPENDATABASE();
        std::_Exit(open_refusal().empty() && USEDRECS(DATF) == 2 ? 0 : 9);
      },
      ::testing::ExitedWithCode(0), "")
      << "once the first has closed the log, the next writer opens it";
}

TEST_F(WriterTest, AReaderSeesTheWriterAndAWriterWaitsForNoReader) {
  OPENDATABASE();
  SetLock reader;
  const LockResult seen = lock_for_reading(reader, "Rivodovu", "The log Rivodovu");
  EXPECT_EQ(seen.outcome, LockOutcome::kHeld);
  EXPECT_NE(seen.message.find("is open for writing by"), std::string::npos) << seen.message;
  CLEANUPDATABASE();
  EXPECT_EQ(lock_for_reading(reader, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_FALSE(reader.left_open);
  EXPECT_EXIT(open_in_child(), ::testing::ExitedWithCode(3), "in use by another program reading it");
}

TEST_F(WriterTest, AReadOnlyLogIsRefusedAndNothingOfItIsCut) {
  OPENDATABASE();
  const QSOREC q = numbered_qso(7);
  add_qso(q);
  NOTESREC n;
  n.NOTES = "OLD DISK";
  store_note(n, q);
  FLUSHLOG();
  CLEANUPDATABASE();
  std::filesystem::remove("Rivodovu.LCK");  // copied from old media: no lock file came with it
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    before[e.path().filename().string()] = file_bytes(e.path().string());
  }
  EXPECT_EXIT(
      {
        drop_rights();
        open_in_child();
      },
      ::testing::ExitedWithCode(3), "Rivodovu.DAT may not be written \\(Permission denied\\): the log Rivodovu is not opened");
  for (const auto& [name, bytes] : before) EXPECT_EQ(file_bytes(name), bytes) << name;
}

TEST_F(WriterTest, ALogInADirectoryThatMayNotBeWrittenIsRefusedNamingTheLockFile) {
  OPENDATABASE();
  add_qso(numbered_qso(1));
  CLEANUPDATABASE();
  std::filesystem::remove("Rivodovu.LCK");
  close_the_directory();  // no lock file can be made beside the files
  EXPECT_EXIT(
      {
        drop_rights();
        open_in_child();
      },
      ::testing::ExitedWithCode(3),
      "Cannot make the lock file .*Rivodovu.LCK \\(Permission denied\\): The log Rivodovu is not opened for writing");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists("Rivodovu.LCK"));
}

// The check before a program starts makes the lock file a log lacks (copied from old media), so
// that its open cannot fail to make it afterwards: here the directory may no longer be written
// once the check is done, as a disk that fills up meanwhile. A new log gets none before its open.
TEST_F(WriterTest, TheCheckBeforeTheStartMakesTheLockFileAnExistingLogLacks) {
  EXPECT_EQ(write_refusal("Fresh"), "");
  EXPECT_FALSE(std::filesystem::exists("Fresh.LCK")) << "no log Fresh: nothing made";
  OPENDATABASE();
  add_qso(numbered_qso(1));
  CLEANUPDATABASE();
  std::filesystem::remove("Rivodovu.LCK");
  EXPECT_EQ(write_refusal("Rivodovu"), "");
  EXPECT_TRUE(std::filesystem::exists("Rivodovu.LCK"));
  close_the_directory();
  EXPECT_EXIT(
      {
        drop_rights();
        open_as("Rivodovu");
        OPENDATABASE();
        std::fprintf(stderr, "%s", open_refusal().c_str());
        std::_Exit(open_refusal().empty() && USEDRECS(DATF) == 1 ? 0 : 9);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
}

// The probe a program makes before it starts answers what the writer's lock would, and leaves
// no lock file behind: a name the operator then changes leaves nothing of itself.
TEST_F(WriterTest, TheProbeForAWriterAnswersAsTheWritersLockAndMakesNoLockFile) {
  const auto probe_then_lock = [] {
    const LockResult probed = probe_for_writing("Rivodovu", "The log Rivodovu");
    const bool made = std::filesystem::exists("Rivodovu.LCK");
    SetLock lock;
    const LockResult taken = lock_for_writing(lock, "Rivodovu", "The log Rivodovu");
    EXPECT_EQ(probed.outcome, taken.outcome);
    EXPECT_EQ(probed.message, taken.message);
    return std::pair{probed, made};
  };
  auto [free_and_none, made] = probe_then_lock();
  EXPECT_EQ(free_and_none.outcome, LockOutcome::kTaken);
  EXPECT_FALSE(made) << "no lock file before the writer's";
  EXPECT_EQ(probe_then_lock().first.outcome, LockOutcome::kTaken);  // its lock file there now
  {
    SetLock other;
    ASSERT_EQ(lock_for_writing(other, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
    ASSERT_TRUE(mark_open(other));
    std::string held = "The log Rivodovu is in use by ";  // appended: GCC 12 warns falsely on the join
    held += program_invocation_short_name;
    held += " (process " + std::to_string(::getpid()) + ") (" + lock_file_name("Rivodovu") + "): it is not opened here";
    EXPECT_EQ(probe_for_writing("Rivodovu", "The log Rivodovu").message, held);
  }
  // A directory that may not be written, no lock file in it.
  std::filesystem::remove("Rivodovu.LCK");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  EXPECT_EXIT(
      {
        drop_rights();
        const auto refused = probe_then_lock();
        std::fprintf(stderr, "%s", refused.first.message.c_str());
        std::_Exit(refused.first.outcome == LockOutcome::kNoLockFile && !refused.second ? 3 : 9);
      },
      ::testing::ExitedWithCode(3),
      "Cannot make the lock file .*Rivodovu.LCK \\(Permission denied\\): The log Rivodovu is not opened for writing");
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
}

TEST_F(WriterTest, ALogWhoseDataFileIsGoneIsNotMadeAgainOverItsNotes) {
  OPENDATABASE();
  const QSOREC q = numbered_qso(3);
  add_qso(q);
  NOTESREC n;
  n.NOTES = "KEEP ME";
  store_note(n, q);
  CLEANUPDATABASE();
  std::filesystem::remove("Rivodovu.DAT");
  const auto notes = file_bytes("Rivodovu.NOT");
  open_as("Rivodovu");
  OPENDATABASE();
  EXPECT_NE(open_refusal().find("Rivodovu.DAT is missing but Rivodovu.NOT exists"), std::string::npos) << open_refusal();
  EXPECT_FALSE(is_open(DATF));
  EXPECT_EQ(file_bytes("Rivodovu.NOT"), notes);
  EXPECT_FALSE(std::filesystem::exists("Rivodovu.DAT"));
}

// A lock file comes with the data (a copied folder, a shared disk): the journal it carries
// renames only a set's own NAME.new over NAME beside it, never another path it names.
TEST_F(WriterTest, AJournalLeftInTheLockFileRenamesOnlyTheSetsOwnNewFiles) {
  std::filesystem::create_directory("elsewhere");
  for (const char* name : {"elsewhere/precious", "precious", "Rivodovu.IXC.new", "Rivodovu.ixt.new"})
    testing::write_bytes(name, {'x'});
  testing::write_bytes("Rivodovu.LCK", [] {
    const std::string journal =
        "tarvin 1\nreplacing\n"
        "elsewhere/precious\tgone\n"       // out of another folder
        "precious\telsewhere/gone\n"       // into another folder
        "precious\tRivodovu.DAT\n"         // not a new file of the set
        "Rivodovu.IXC.new\tRivodovu.IXC\n"  // the set's own
        "Rivodovu.ixt.new\tRIVODOVU.IXT\n"; // the old name as an old disk spells it
    return std::vector<uint8_t>(journal.begin(), journal.end());
  }());
  SetLock lock;
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_TRUE(std::filesystem::exists("elsewhere/precious"));
  EXPECT_TRUE(std::filesystem::exists("precious"));
  EXPECT_FALSE(std::filesystem::exists("gone"));
  EXPECT_FALSE(std::filesystem::exists("elsewhere/gone"));
  EXPECT_FALSE(std::filesystem::exists("Rivodovu.DAT"));
  EXPECT_TRUE(std::filesystem::exists("Rivodovu.IXC"));
  EXPECT_FALSE(std::filesystem::exists("Rivodovu.IXC.new"));
  EXPECT_TRUE(std::filesystem::exists("RIVODOVU.IXT"));
  release(lock);
}

TEST_F(WriterTest, AReadOnlyReferenceFileIsOpenedForReading) {
  for (const char* name : {"PFXlOG.DAT", "PFXTrans.DAT"}) {
    DATAFILE d;
    MAKEFILE(d, name, std::string_view(name) == "PFXlOG.DAT" ? PREFIXREC::kSize : PREFIXTRANSREC::kSize);
    CLOSEFILE(d);
  }
  for (const char* name : {"PFXlog.IXC", "PFXTrans.IXC"}) {
    INDEXFILE x;
    MAKEINDEX(x, name, 5, DUPLICATES);
    CLOSEINDEX(x);
  }
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  for (const char* name : {"PFXlOG.DAT", "PFXlog.IXC", "PFXTrans.DAT", "PFXTrans.IXC"})
    std::filesystem::permissions(name, std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
  EXPECT_EXIT(
      {
        drop_rights();
        open_as("Rivodovu");
        OPENDATABASE();
        const bool read = is_open(DATFPREFIX) && DATFPREFIX.read_only && is_open(PREFIXINDEXFILE) &&
                          is_open(TRANSDATF) && is_open(PREFIXTRANSINDEXFILE);
        CLEANUPDATABASE();
        std::_Exit(read && said.empty() ? 0 : 9);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace logdb

namespace logdb {
namespace {

std::string lock_text(const std::string& file) {
  const std::vector<uint8_t> bytes = file_bytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// A change of prefix named in the lock file outlives every mark and a replacement of files, and
// the next writer and reader read it back; lines that cannot be ours are not taken for one.
TEST_F(WriterTest, AnUnfinishedChangeOfPrefixIsKeptByEveryMarkUntilItsEnd) {
  SetLock lock;
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  ASSERT_TRUE(begin_prefix_rename(lock, {"AB 1", "AB2"}));
  testing::write_bytes("Rivodovu.IXC.new", {'x'});
  std::string failure;
  ASSERT_TRUE(replace_files(lock, {{"Rivodovu.IXC.new", "Rivodovu.IXC"}}, failure)) << failure;
  mark_closed(lock);
  EXPECT_NE(lock_text("Rivodovu.LCK").find("\nclosed\nprefix-from=AB 1\nprefix-to=AB2\n"), std::string::npos);
  release(lock);

  SetLock reader;
  ASSERT_EQ(lock_for_reading(reader, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_TRUE(reader.left_open) << "an unfinished change is not a clean close";
  release(reader);
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  ASSERT_TRUE(lock.prefix_rename);
  EXPECT_EQ(*lock.prefix_rename, (PrefixRename{"AB 1", "AB2"}));
  EXPECT_TRUE(lock.left_open);
  end_prefix_rename(lock);
  mark_closed(lock);
  release(lock);
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_FALSE(lock.prefix_rename);
  EXPECT_FALSE(lock.left_open);
  release(lock);

  for (const char* text : {"tarvin 1\nclosed\nprefix-from=TOOLONG\nprefix-to=K\n",
                           "tarvin 1\nclosed\nprefix-from=K\n", "tarvin 1\nclosed\nprefix-from=K\nprefix-to=K\n"}) {
    const std::string t = text;
    testing::write_bytes("Rivodovu.LCK", std::vector<uint8_t>(t.begin(), t.end()));
    ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
    EXPECT_FALSE(lock.prefix_rename) << text;
    release(lock);
  }
}

// Every write of the process beyond the first `beyond` bytes of a file fails from here on, with
// EFBIG, as a full disk fails a write that needs a new block with ENOSPC; until files_may_grow
// (a death test's report on stderr is a file too).
void no_file_may_grow(rlim_t beyond) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = beyond;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}
void files_may_grow() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A mark that never reaches the file (here the file may not be written at all: a kill or a full
// disk at that moment does the same) leaves the mark before it, so a log left open is still
// repaired by the next writer; the lines of a longer text do not outlive a shorter one.
TEST_F(WriterTest, AMarkThatIsNotWrittenLeavesTheLastOneStanding) {
  SetLock lock;
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  ASSERT_TRUE(begin_deferred_indexes(lock));
  end_deferred_indexes(lock);
  EXPECT_EQ(lock_text("Rivodovu.LCK").find("indexes-deferred"), std::string::npos);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    no_file_may_grow(0);
    mark_closed(lock);  // the child shares the lock's descriptor
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_NE(lock_text("Rivodovu.LCK").find("\nopen\n"), std::string::npos) << lock_text("Rivodovu.LCK");
  release(lock);
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_TRUE(lock.left_open);
  EXPECT_FALSE(lock.indexes_deferred);
  mark_closed(lock);
  release(lock);
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_FALSE(lock.left_open);
  release(lock);
}

// A writer whose "open" cannot be written writes nothing: the log's writing open and a change of
// the reference files are refused with the reason, every file stays as it was, and the lock is
// let go. Going on would leave a set whose lock file reads as closed while its changes are not
// all on disk, and a kill then would leave it unrepaired.
TEST_F(WriterTest, AWriterWhoseOpenMarkIsNotWrittenIsRefusedAndWritesNothing) {
  OPENDATABASE();
  for (int n = 1; n <= 3; ++n) add_qso(numbered_qso(n));
  CLEANUPDATABASE();
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) before[e.path().filename()] = file_bytes(e.path());
  EXPECT_EXIT(
      {
        no_file_may_grow(0);
        open_as("Rivodovu");
        OPENDATABASE();
        files_may_grow();
        std::fprintf(stderr, "%s\n", open_refusal().c_str());
        SetLock again;
        const bool free = lock_for_writing(again, "Rivodovu", "The log Rivodovu").outcome == LockOutcome::kTaken;
        std::_Exit(!open_refusal().empty() && !is_open(DATF) && free ? 3 : 9);
      },
      ::testing::ExitedWithCode(3),
      "^Cannot write the lock file .*Rivodovu.LCK \\(File too large\\): The log Rivodovu is not opened for writing\n$");
  EXPECT_EXIT(
      {
        no_file_may_grow(0);
        bool refused = false;
        {
          const ReferenceChange change;
          files_may_grow();
          std::fprintf(stderr, "%s\n", change.refusal().c_str());
          refused = !change.refusal().empty() && !ReferenceChange::under_way();
        }
        SetLock again;
        const bool free =
            lock_for_writing(again, kReferenceSetName, "The prefix database").outcome == LockOutcome::kTaken;
        std::_Exit(refused && free ? 3 : 9);
      },
      ::testing::ExitedWithCode(3), "^Nothing written: cannot mark the prefix database open \\(File too large\\)\n$");
  for (const auto& [name, bytes] : before) EXPECT_EQ(file_bytes(name), bytes) << name;
}

// A mark cut short by a file that may not grow (as a disk that fills up while it is written)
// leaves the text before it, not its own first bytes: "replacing" cut to "repla" would read as
// a clean close of a set that is open. The same for the naming of a change of prefix.
TEST_F(WriterTest, AMarkCutShortLeavesTheTextBeforeIt) {
  SetLock lock;
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  ASSERT_TRUE(mark_open(lock));
  const std::string before = lock_text("Rivodovu.LCK");
  testing::write_bytes("Rivodovu.IXC.new", {'x'});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    no_file_may_grow(before.size());
    std::string failure;
    const bool replaced = replace_files(lock, {{"Rivodovu.IXC.new", "Rivodovu.IXC"}}, failure);
    // A change of prefix not named is not begun: no later mark names it.
    const bool begun = begin_prefix_rename(lock, {"K", "KA"}) || lock.prefix_rename;
    std::_Exit(!replaced && !begun && failure.find("File too large") != std::string::npos ? 3 : 9);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(lock_text("Rivodovu.LCK"), before);
  EXPECT_TRUE(std::filesystem::exists("Rivodovu.IXC.new")) << "nothing renamed";
  release(lock);
  ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
  EXPECT_TRUE(lock.left_open);
  release(lock);
}

// A writer that stopped half way through a change of prefix (here it ends without closing
// anything, as a kill would leave it): the next writing open repairs the log and moves the QSOs
// still under the old prefix, says so, and the log passes the check.
TEST_F(WriterTest, TheNextOpenFinishesAChangeOfPrefixLeftHalfDone) {
  EXPECT_EXIT(
      {
        open_as("Rivodovu");
        OPENDATABASE();
        for (int n = 1; n <= 40; ++n) add_qso(numbered_qso(n));
        FLUSHLOG();
        if (!begin_prefix_rename(log_lock(), {"K", "KA"})) std::_Exit(9);
        int moved = 0;
        for_each_live_qso([&](int32_t r, const QSOREC& q) {
          if (moved++ >= 15) return;
          QSOREC now = q;
          now.PREFIX = "KA";
          change_qso(r, q, now, false);
        });
        FLUSHLOG();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  open_as("Rivodovu");
  OPENDATABASE();
  ASSERT_TRUE(open_refusal().empty());
  EXPECT_NE(said.find("The change of prefix K to KA in the log Rivodovu had not been finished: done now, 25 more QSOs moved to KA"),
            std::string::npos) << said;
  int under_ka = 0;
  for_each_live_qso([&](int32_t, const QSOREC& q) { under_ka += q.PREFIX == "KA"; });
  EXPECT_EQ(under_ka, 40);
  CLEANUPDATABASE();
  EXPECT_TRUE(check_log_set("Rivodovu").empty());
  EXPECT_EQ(lock_text("Rivodovu.LCK").find("prefix-"), std::string::npos) << lock_text("Rivodovu.LCK");
}

}  // namespace
}  // namespace logdb
