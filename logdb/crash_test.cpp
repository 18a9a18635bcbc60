// A writer adds, notes and deletes QSOs as the logger does (each change ended by FLUSHLOG) and
// is killed with SIGKILL at random moments. After every kill the next open repairs the log,
// every rule of the format holds, and every QSO whose change was acknowledged is found by its
// call and by its date and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "logdb/bulkload.h"
#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

QSOREC crash_qso(int n) {
  QSOREC q;
  std::string call = "W";  // appended, not joined with +: GCC 12 warns falsely on the join
  call += std::to_string(n);
  q.CALL = call;
  q.PREFIX = "W";
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%02d%02d%02d", n / 40000 % 90 + 10, n / 1440 % 12 + 1, n / 48 % 28 + 1);
  std::snprintf(time, sizeof time, "%02d%02d", n / 60 % 24, n % 60);
  q.QSODATE = date;
  q.QSOTIME = time;
  q.BAND = n % 2 ? "21" : "3.5";
  q.MODE = n % 3 ? "CW" : "SSB";
  q.RSTSENT = "599";
  q.RSTRCVD = "579";
  q.QSLSENT = n % 4 ? "Y" : "N";
  q.QSLRCVD = "N";
  return q;
}

// What the writer reports: a QSO added (after its FLUSHLOG), a deletion about to start and a
// deletion done (after its FLUSHLOG). A change under way when the kill comes may or may not
// have happened; an acknowledged one has.
enum AckKind : int32_t { kAdded = 1, kDeleting = 2, kDeleted = 3 };
struct Ack {
  int32_t kind;
  int32_t number;
  int32_t record;
};

[[noreturn]] void writer(int ack_fd, int first, uint32_t seed) {
  INITTACCESS();
  reset_globvar();
  RADIDEZIFILENAME = "Crash";
  set_log_messages({[](std::string_view) {}, {}});
  OPENDATABASE();
  if (!open_refusal().empty()) std::_Exit(7);
  std::mt19937 rng(seed);
  std::vector<std::pair<int32_t, QSOREC>> mine;
  for (int n = first;; ++n) {
    Ack ack{};
    if (!mine.empty() && rng() % 6 == 0) {
      // A deletion frees a record that the next add takes again: the free list moves.
      const std::size_t pick = rng() % mine.size();
      const Ack intent{kDeleting, 0, mine[pick].first};
      if (::write(ack_fd, &intent, sizeof intent) != sizeof intent) std::_Exit(6);
      delete_qso(mine[pick].first, mine[pick].second);
      FLUSHLOG();
      ack = {kDeleted, 0, mine[pick].first};
      mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(pick));
    } else {
      const QSOREC q = crash_qso(n);
      if (rng() % 3 == 0) {
        NOTESREC note;
        note.NOTES = "NOTE " + std::to_string(n);
        store_note(note, q);  // stored at once, as the entry form does
      }
      const int32_t r = add_qso(q).record;
      FLUSHLOG();
      mine.emplace_back(r, q);
      ack = {kAdded, n, r};
    }
    if (::write(ack_fd, &ack, sizeof ack) != sizeof ack) std::_Exit(6);
  }
}

// A writer started in a child process, its acknowledgements coming back through a pipe: the
// child's pid and the pipe's read end (the child never returns from `work`).
struct Child {
  pid_t pid = -1;
  int acks = -1;
};
Child start_writer(const std::function<void(int ack_fd)>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    work(fds[1]);
    std::_Exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Thousands of syncs: in memory where the machine has it, so that the kills stay many and fast.
class CrashTest : public testing::ScratchDir {
  std::string scratch_base() const override {
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  }
};

TEST_F(CrashTest, EveryAcknowledgedQsoSurvivesSixtyKills) {
  constexpr int kKills = 60;
  std::mt19937 rng(11);
  std::map<int32_t, int> live;  // record -> QSO number, as acknowledged
  std::vector<int> deleted;     // numbers of QSOs whose deletion was acknowledged
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round + 1));
    const Child child = start_writer([&](int fd) { writer(fd, round * 100000, static_cast<uint32_t>(rng())); });
    ASSERT_GE(child.pid, 0);
    const pid_t pid = child.pid;
    const int acks_fd = child.acks;
    // Let it work for 0.5 to 8 ms, then kill it wherever it is.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500 + rng() % 7500);
    std::vector<Ack> acks;
    auto drain = [&](int timeout_ms) {
      pollfd p{acks_fd, POLLIN, 0};
      while (::poll(&p, 1, timeout_ms) > 0) {
        Ack a;
        const ssize_t got = ::read(acks_fd, &a, sizeof a);
        if (got != sizeof a) return;
        acks.push_back(a);
        if (timeout_ms != 0 && std::chrono::steady_clock::now() >= until) return;
      }
    };
    while (std::chrono::steady_clock::now() < until) drain(1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    drain(0);
    ::close(acks_fd);
    int32_t in_doubt = 0;  // a deletion under way when the kill came
    for (const Ack& a : acks) {
      if (a.kind == kAdded) live[a.record] = a.number;
      if (a.kind == kDeleting) in_doubt = a.record;
      if (a.kind == kDeleted) {
        deleted.push_back(live[a.record]);
        live.erase(a.record);
        in_doubt = 0;
      }
    }

    // The next open repairs the log.
    INITTACCESS();
    reset_globvar();
    RADIDEZIFILENAME = "Crash";
    std::string said;
    set_log_messages({[&](std::string_view text) { said += std::string(text); }, {}});
    OPENDATABASE();
    ASSERT_TRUE(open_refusal().empty()) << open_refusal();
    if (!acks.empty()) {
      EXPECT_NE(said.find("was not closed cleanly"), std::string::npos) << said;
    }
    if (in_doubt != 0) {
      QSOREC stored;
      GETREC(DATF, in_doubt, stored);
      if (stored.QSOSTATUS != 0 || stored.CALL != crash_qso(live[in_doubt]).CALL) live.erase(in_doubt);
    }
    for (const auto& [record, number] : live) {
      const QSOREC q = crash_qso(number);
      QSOREC stored;
      GETREC(DATF, record, stored);
      ASSERT_EQ(stored.CALL, q.CALL) << "record " << record;
      TARVINCALLBANDMODE call_key = call_sign_key(q);
      int32_t found = 0;
      FINDKEY(CALLINDEXFILE, found, call_key);
      ASSERT_TRUE(OK && found == record) << "by call: " << q.CALL.str();
      CODESTR when = date_time_key(q);
      FINDKEY(DATETIMEINDEXFILE, found, when);
      ASSERT_TRUE(OK) << "by date: " << when.str();
    }
    // A QSO whose deletion was acknowledged never comes back.
    for (int number : deleted) {
      TARVINCALLBANDMODE call_key = call_sign_key(crash_qso(number));
      int32_t found = 0;
      FINDKEY(CALLINDEXFILE, found, call_key);
      ASSERT_FALSE(OK) << "deleted, found again: " << call_key.str();
    }
    // Only a QSO whose add was under way may be there besides the acknowledged ones.
    EXPECT_LE(USEDRECS(DATF), static_cast<int32_t>(live.size()) + round + 1);
    CLEANUPDATABASE();
    const std::vector<Problem> problems = check_log_set("Crash");
    for (const Problem& p : problems) ADD_FAILURE() << describe(p);
    if (problems.size() > 0) break;
  }
  EXPECT_GT(live.size(), 100u) << "the writers got work done between the kills";
}


// The entries of an index as the checker reads them; none when it is not usable.
std::size_t entry_count(const std::string& name) {
  std::vector<Problem> problems;
  const auto idx = check_index_file(name, kLogKeyLength, true, problems);
  return idx && idx->usable && problems.empty() ? idx->entries.size() : 0;
}

// An index whose header counts free pages its free list does not hold: damaged, its pages whole.
void damage_free_count(const std::string& name) {
  auto bytes = testing::file_bytes(name);
  bytes[4] = 5;
  testing::write_bytes(name, bytes);
}

// The repair itself killed at any moment: a damaged QSL or notes index is made again aside, so
// that a kill never leaves a half-filled one that the next repair would take for sound (and
// lose the card list, or free the notes it no longer reaches).
TEST_F(CrashTest, ARepairKilledAnywhereLosesNoCardAndNoNote) {
  constexpr int kQsos = 20000;
  reset_globvar();
  RADIDEZIFILENAME = "Crash";
  set_log_messages({[](std::string_view) {}, {}});
  OPENDATABASE();
  std::size_t cards = 0, notes = 0;
  for (int n = 0; n < kQsos; ++n) {
    const QSOREC q = crash_qso(n);
    if (n % 3 == 0) {
      NOTESREC note;
      note.NOTES = "NOTE " + std::to_string(n);
      store_note(note, q);
      ++notes;
    }
    add_qso(q);
    cards += q.QSLSENT == "Y";
  }
  CLEANUPDATABASE();

  // Damaged indexes in a set its writer left open: the next open repairs it.
  const auto leave_damaged = [] {
    damage_free_count("Crash.IXQ");
    damage_free_count("Crash.IXN");
    SetLock lock;
    ASSERT_EQ(lock_for_writing(lock, "Crash", "The log Crash").outcome, LockOutcome::kTaken);
    ASSERT_TRUE(mark_open(lock));
    release(lock);
  };
  const auto repair_in_child = [](long micros) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      INITTACCESS();
      reset_globvar();
      RADIDEZIFILENAME = "Crash";
      set_log_messages({[](std::string_view) {}, {}});
      OPENDATABASE();
      CLEANUPDATABASE();
      std::_Exit(0);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start >= std::chrono::microseconds(micros)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(50);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  };
  leave_damaged();
  const long full = static_cast<long>(repair_in_child(60'000'000));
  std::mt19937 rng(3);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    leave_damaged();
    repair_in_child(static_cast<long>(rng() % static_cast<unsigned>(full + 1)));
    // The next open finishes the repair wherever the kill left it.
    INITTACCESS();
    reset_globvar();
    RADIDEZIFILENAME = "Crash";
    OPENDATABASE();
    CLEANUPDATABASE();
    ASSERT_EQ(entry_count("Crash.IXQ"), cards);
    ASSERT_EQ(entry_count("Crash.IXN"), notes);
  }
  const std::vector<Problem> problems = check_log_set("Crash");
  for (const Problem& p : problems) ADD_FAILURE() << describe(p);
}

// A bulk load into the empty log, with a note on one QSO in three, acknowledging the QSOs stored
// so far at every 5000th as import-adif does at its flushes (records, notes and the notes'
// journal on disk); then -1 once everything is on disk and the build begins.
[[noreturn]] void bulk_writer(int ack_fd, int count) {
  INITTACCESS(34);
  reset_globvar();
  RADIDEZIFILENAME = "Bulk";
  set_log_messages({[](std::string_view) {}, {}});
  OPENDATABASE();
  if (!open_refusal().empty() || !begin_bulk_load()) std::_Exit(7);
  const auto tell = [&](int32_t n) {
    if (::write(ack_fd, &n, sizeof n) != sizeof n) std::_Exit(6);
  };
  for (int n = 0; n < count; ++n) {
    const QSOREC q = crash_qso(n);
    const int32_t r = bulk_add_qso(q);
    if (n % 3 == 0) {
      NOTESREC note;
      note.NOTES = "NOTE " + std::to_string(n);
      bulk_add_note(note, q, r);
    }
    if ((n + 1) % 5000 == 0) {
      FLUSHFILE(DATF);
      FLUSHFILE(DATFNOTES);
      sync_bulk_notes();
      tell(n + 1);
    }
  }
  FLUSHFILE(DATF);
  FLUSHFILE(DATFNOTES);
  sync_bulk_notes();
  tell(-1);
  finish_bulk_load();
  CLEANUPDATABASE();
  std::_Exit(0);
}

// The bulk load killed at random moments while it adds and while it builds the indexes at the
// end: after the next open every acknowledged QSO is found by its call, every QSO found (any that
// reached the disk) finds its own note by its key, every note left is reached from the notes
// index, and the log is sound.
TEST_F(CrashTest, AKilledBulkLoadKeepsTheNotesOfItsQsos) {
  constexpr int kQsos = 30000;
  std::mt19937 rng(std::random_device{}());
  int killed = 0;
  for (int round = 0; round < 24; ++round) {
    const bool in_build = round % 2 == 1;
    const int delay_us = static_cast<int>(rng() % (in_build ? 40000 : 15000));
    SCOPED_TRACE(::testing::Message() << "round " << round << (in_build ? " building" : " adding") << ", killed "
                                    << delay_us << " us later");
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().starts_with("Bulk.")) std::filesystem::remove(e.path());
    const Child child = start_writer([](int fd) { bulk_writer(fd, kQsos); });
    ASSERT_GE(child.pid, 0);
    const pid_t pid = child.pid;
    const int acks_fd = child.acks;
    int32_t acknowledged = 0;
    bool building = false, ended = false;
    const auto read_acks = [&](int timeout_ms) {
      pollfd p{acks_fd, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return;
      int32_t n = 0;
      const ssize_t got = ::read(acks_fd, &n, sizeof n);
      if (got == 0) ended = true;
      if (got != sizeof n) return;
      if (n < 0) building = true;
      acknowledged = n < 0 ? kQsos : n;
    };
    // From the first acknowledgement (or the start of the build) on, a random delay.
    while (!ended && !(in_build ? building : acknowledged > 0)) read_acks(100);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us);
    while (!ended && std::chrono::steady_clock::now() < until) read_acks(0);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (!ended) read_acks(0);
    ::close(acks_fd);
    if (!WIFSIGNALED(status)) continue;  // done before the kill came
    ++killed;

    INITTACCESS(34);
    reset_globvar();
    RADIDEZIFILENAME = "Bulk";
    set_log_messages({[](std::string_view) {}, {}});
    OPENDATABASE();
    ASSERT_TRUE(open_refusal().empty()) << open_refusal();
    int missing = 0, without_note = 0, wrong_note = 0;
    for (int n = 0; n < kQsos; ++n) {
      const QSOREC q = crash_qso(n);
      TARVINCALLBANDMODE call_key = call_sign_key(q);
      int32_t found = 0;
      FINDKEY(CALLINDEXFILE, found, call_key);
      if (!OK) {
        missing += n < acknowledged;
        continue;
      }
      CODESTR key = notes_key(q);
      int32_t note_record = 0;
      FINDKEY(NOTEINDEXFILE, note_record, key);
      if (OK) {
        NOTESREC note;
        GETREC(DATFNOTES, note_record, note);
        wrong_note += n % 3 != 0 || note.NOTES != "NOTE " + std::to_string(n);
      } else {
        without_note += n % 3 == 0;
      }
    }
    EXPECT_EQ(missing, 0) << "acknowledged QSOs not found by their call, of " << acknowledged;
    // Not only the acknowledged ones: a note and its pairing reach the files before their QSO.
    EXPECT_EQ(without_note, 0) << "QSOs found whose note is not found by its key";
    EXPECT_EQ(wrong_note, 0);
    EXPECT_EQ(static_cast<std::size_t>(USEDRECS(DATFNOTES)), entry_count("Bulk.IXN")) << "notes no entry reaches";
    CLEANUPDATABASE();
    EXPECT_FALSE(std::filesystem::exists("Bulk.NOJ"));
    const std::vector<Problem> problems = check_log_set("Bulk");
    for (const Problem& p : problems) ADD_FAILURE() << describe(p);
    if (HasFailure()) break;
  }
  if (killed == 0) GTEST_SKIP() << "every load ended before its kill came";
}

}  // namespace
}  // namespace logdb
