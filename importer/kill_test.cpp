// resload as a process: ended from outside in the middle of an import, by SIGKILL at a random
// moment (nothing of its own runs) and by SIGTERM (its exit chain closes the files); refused a
// log another program has open; ended by a fatal record-file error. An import into an empty
// log adds the records first and builds the indexes at the end: a kill during either, and a
// close by the exit chain or the fatal hook before the build, leave the indexes to the next
// writing open, which makes them from the records.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "importer/import_fixture.h"
#include "importer/resline.h"

namespace importer::testing {
namespace {

constexpr int kLines = 150000;

class KillTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    std::vector<std::string> lines;
    const char* const bands[] = {" 10", " 15", " 20", " 40", " 80", "160"};
    for (int i = 0; i < kLines; ++i) {
      const int minute = i % 1440;
      char date[12], time[8], call[16];
      std::snprintf(date, sizeof date, "%d/%d/88", 1 + i / 43200 % 12, 1 + i / 1440 % 30);
      std::snprintf(time, sizeof time, "%02d%02d", minute / 60, minute % 60);
      std::snprintf(call, sizeof call, "%s%d%c%c%c", i % 2 ? "DL" : "W", i % 10, 'A' + i / 10 % 26,
                    'A' + i / 260 % 26, 'A' + i / 6760 % 26);
      lines.push_back(res_line(date, time, bands[i % 6], call, i % 2 ? "599" : "59 "));
    }
    write_file("BIG.RES", lines);
    expected_ = lines;
  }

  // `file_limit` > 0: no file of the import may grow past that many bytes (a full disk).
  pid_t start_import(rlim_t file_limit = 0) {
    const std::string bin = std::string(std::getenv("TARVIN_BIN")) + "/resload";
    const std::string where = dir_.path().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      if (file_limit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        const struct rlimit limit {file_limit, file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execl(bin.c_str(), "resload", "-C", where.c_str(), "CONTEST", "BIG.RES", "--qsl", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // QSOs on disk: the data file's records past its header.
  int32_t records_on_disk() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(dir_.path() / "CONTEST.DAT", ec);
    return ec ? 0 : static_cast<int32_t>(size / logdb::QSOREC::kSize) - 1;
  }

  // Waits until at least `target` QSOs are on disk, then sends `sig`; the exit status.
  int interrupt_at(pid_t pid, int32_t target, int sig) {
    int status = 0;
    while (records_on_disk() < target) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;  // ended before the moment
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, sig);
    ::waitpid(pid, &status, 0);
    return status;
  }

  // Record i is line i of the file, whole: nothing lost, nothing half written.
  void expect_lines_stored(const std::vector<logdb::QSOREC>& qsos) {
    ASSERT_LE(qsos.size(), expected_.size());
    for (std::size_t i = 0; i < qsos.size(); ++i) {
      const ParsedLine p = parse_result_line(expected_[i]);
      ASSERT_EQ(qsos[i].CALL, p.qso.CALL) << "record " << i + 1;
      ASSERT_EQ(qsos[i].QSODATE, p.qso.QSODATE) << "record " << i + 1;
      ASSERT_EQ(qsos[i].QSOTIME, p.qso.QSOTIME) << "record " << i + 1;
      ASSERT_EQ(qsos[i].BAND, p.qso.BAND) << "record " << i + 1;
      ASSERT_EQ(qsos[i].QSLSENT.view(), "Y") << "record " << i + 1;
    }
  }

  bool deferred_mark() {
    return lookup::fixtures::read_file((dir_.path() / "CONTEST.LCK").string()).find("indexes-deferred") != std::string::npos;
  }
  bool building() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().extension() == ".new") return true;
    return false;
  }
  // After the next writing open every QSO on disk is in every index: the checker compares each
  // index with the keys of the records.
  void expect_repaired_whole(int32_t on_disk) {
    const auto qsos = open_log("CONTEST");
    EXPECT_EQ(static_cast<int32_t>(qsos.size()), on_disk);
    expect_lines_stored(qsos);
    logdb::CLEANUPDATABASE();
    EXPECT_FALSE(deferred_mark());
    EXPECT_EQ(static_cast<int32_t>(entries("CONTEST", logdb::kQslIndexExt).size()), on_disk);
    EXPECT_EQ(static_cast<int32_t>(entries("CONTEST", logdb::kDateTimeIndexExt).size()), on_disk);
    expect_check_passes("CONTEST");
  }

  std::vector<std::string> expected_;
};

TEST_F(KillTest, AKilledImportLosesNoStoredQsoAndTheLogIsRepaired) {
  const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 rng(seed);
  const int32_t target = 1000 + static_cast<int32_t>(rng() % (kLines * 3 / 4));
  SCOPED_TRACE("killed once " + std::to_string(target) + " QSOs were on disk (seed " + std::to_string(seed) + ")");

  const int status = interrupt_at(start_import(), target, SIGKILL);
  const int32_t on_disk = records_on_disk();
  if (WIFEXITED(status)) GTEST_SKIP() << "the import ended before the moment came";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_GE(on_disk, target);
  EXPECT_TRUE(deferred_mark()) << "an import into a new log defers its indexes";

  // The next open for writing repairs the log its writer left open.
  const auto qsos = open_log("CONTEST");
  EXPECT_EQ(static_cast<int32_t>(qsos.size()), on_disk);
  expect_lines_stored(qsos);
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");

  // The repaired log takes the next import as any other.
  write_file("ONE.RES", {res_line("12/24/88", "2359", " 20", "ZS6ABC", "599")});
  ASSERT_EQ(run({"CONTEST", "ONE.RES"}), 0);
  EXPECT_EQ(open_log("CONTEST").size(), qsos.size() + 1);
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

// Killed while it builds the indexes at the end (at once, and later in the build).
TEST_F(KillTest, AKillDuringTheClosingBuildLeavesNoQsoOutOfAnIndex) {
  const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int killed = 0;
  for (const int most_us : {1, 50000, 200000}) {
    for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt", ".LCK"})
      std::filesystem::remove(dir_.path() / (std::string("CONTEST") + ext));
    const pid_t pid = start_import();
    int status = 0;
    bool ended = false;
    while (!building()) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % most_us));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) continue;  // the build was done before the kill came
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ++killed;
    EXPECT_TRUE(deferred_mark());
    EXPECT_EQ(records_on_disk(), kLines) << "every record is on disk before the build";
    expect_repaired_whole(kLines);
  }
  if (killed == 0) GTEST_SKIP() << "every build was done before its kill came";
}

// SIGTERM in an import into a log that holds QSOs: the exit chain closes it with every key in place.
TEST_F(KillTest, SigtermClosesTheLogWithEveryKeyInPlace) {
  write_file("ONE.RES", {res_line("12/24/88", "2359", " 20", "ZS6ABC", "599")});
  ASSERT_EQ(run({"CONTEST", "ONE.RES", "--qsl"}), 0);
  const int status = interrupt_at(start_import(), kLines / 10, SIGTERM);
  if (WIFEXITED(status)) GTEST_SKIP() << "the import ended before the moment came";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(deferred_mark());
  expect_check_passes("CONTEST");  // no repair needed
  auto qsos = open_log("CONTEST");
  EXPECT_GE(static_cast<int32_t>(qsos.size()), kLines / 10);
  EXPECT_LT(static_cast<int32_t>(qsos.size()), kLines);
  qsos.erase(qsos.begin());
  expect_lines_stored(qsos);
}

// SIGTERM in an import into a new log: the exit chain closes the files before the indexes are
// built; the mark in the lock file makes the next writing open build them.
TEST_F(KillTest, SigtermBeforeTheClosingBuildLeavesItToTheNextOpen) {
  const int status = interrupt_at(start_import(), kLines / 10, SIGTERM);
  if (WIFEXITED(status)) GTEST_SKIP() << "the import ended before the moment came";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(deferred_mark());
  std::string out;
  EXPECT_NE(run_tarvin_db("check CONTEST", out), 0) << "not sound before the next open: " << out;
  const int32_t on_disk = records_on_disk();
  EXPECT_GE(on_disk, kLines / 10);
  expect_repaired_whole(on_disk);
}

// A fatal record-file error (here a file that may grow no further, as on a full disk) in the
// middle of an import into a new log: the fatal hook closes the files, the next open builds the
// indexes from every whole record.
TEST_F(KillTest, AFatalEndInTheMiddleOfTheImportLeavesTheBuildToTheNextOpen) {
  const pid_t pid = start_import(1 << 20);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(deferred_mark());
  const int32_t on_disk = records_on_disk();
  EXPECT_GT(on_disk, 1000);
  EXPECT_LT(on_disk, kLines);
  expect_repaired_whole(on_disk);
}

// resload run as a program on this station: its exit code (-1 when it did not exit), its
// standard error in `err`.
int resload_process(const std::string& args, std::string& err) {
  const std::string bin = std::string(std::getenv("TARVIN_BIN")) + "/resload";
  const std::string file = (std::filesystem::current_path() / "err.out").string();
  const std::string command = bin + " " + args + " 2> '" + file + "'";
  const int status = std::system(command.c_str());
  err = lookup::fixtures::read_file(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A log that another program has open for writing (here this test, as the logger would) is not
// touched: the refusal on standard error, exit code 1.
TEST_F(StationTest, ALogOpenInAnotherProgramIsRefused) {
  write_file("ONE.RES", {res_line("12/24/88", "2359", " 20", "ZS6ABC", "599")});
  ASSERT_EQ(run({"CONTEST", "ONE.RES"}), 0);
  open_log("CONTEST");  // holds the writer's lock until it is closed
  std::string printed;
  EXPECT_EQ(resload_process("CONTEST ONE.RES", printed), 1);
  EXPECT_TRUE(printed.starts_with("resload: The log CONTEST")) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  logdb::CLEANUPDATABASE();
  EXPECT_EQ(open_log("CONTEST").size(), 1u);
}

// A log whose data file has another record length: the record-file layer's fatal path, which
// on the command line reports on standard error, closes the files and ends with exit code 1.
TEST_F(StationTest, AFatalRecordFileErrorEndsTheCommandLineImportWithOne) {
  logdb::DATAFILE wrong;
  logdb::MAKEFILE(wrong, "CONTEST.DAT", logdb::NOTESREC::kSize);
  logdb::CLOSEFILE(wrong);
  write_file("ONE.RES", {res_line("12/24/88", "2359", " 20", "ZS6ABC", "599")});
  std::string printed;
  EXPECT_EQ(resload_process("CONTEST ONE.RES", printed), 1);
  EXPECT_NE(printed.find("resload: record-file error, the import was stopped:"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Error 1003: Data File created with different record size"), std::string::npos) << printed;
}

}  // namespace
}  // namespace importer::testing
