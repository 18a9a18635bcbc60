// resload as a process: ended from outside in the middle of an import, by SIGKILL at a random
// moment (nothing of its own runs) and by SIGTERM (its exit chain closes the files); refused a
// log another program has open; ended by a fatal record-file error.
#include <signal.h>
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

  pid_t start_import() {
    const std::string bin = std::string(std::getenv("TARVIN_BIN")) + "/resload";
    const std::string where = dir_.path().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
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

TEST_F(KillTest, SigtermClosesTheLogWithEveryKeyInPlace) {
  const int status = interrupt_at(start_import(), kLines / 10, SIGTERM);
  if (WIFEXITED(status)) GTEST_SKIP() << "the import ended before the moment came";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  expect_check_passes("CONTEST");  // no repair needed
  const auto qsos = open_log("CONTEST");
  EXPECT_GE(static_cast<int32_t>(qsos.size()), kLines / 10);
  EXPECT_LT(static_cast<int32_t>(qsos.size()), kLines);
  expect_lines_stored(qsos);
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
