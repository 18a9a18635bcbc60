/*
 * Runs the printer against real files, /dev/full and shell commands, checking both the bytes that
 * arrive and the failure reasons. The fixture gives each test an empty working directory with the
 * printer variable unset, since the default file is a relative name. Output is read back only
 * after the printer has closed, because a command's file is complete only once its process has
 * been waited for.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd = fs::current_path();
    dir = fs::temp_directory_path() /
          ("tarvin-printer-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name holds the process id and the test, so only an earlier process with the same id can
    // have left files here.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    unsetenv(kPrinterVariable);
  }
  void TearDown() override {
    unsetenv(kPrinterVariable);
    // Leaves the directory before deleting it, so the process does not stay in a removed one.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir, old_cwd;
};

TEST_F(PrinterTest, UnsetAppendsToTheDefaultFileWithPrinterLineEnds) {
  std::ofstream(dir / kDefaultPrinterFile, std::ios::binary) << "earlier run\r\n";
  Printer p;
  ASSERT_TRUE(p.open()) << p.failure();
  EXPECT_TRUE(p.line("W1AW   880101"));
  // Control codes and bytes above 127 go out as they are.
  EXPECT_TRUE(p.write(std::string("\x1b\x0e" "DL1ABC\x14\xC4\x00", 11)));
  EXPECT_TRUE(p.line(""));
  EXPECT_TRUE(p.close());
  using namespace std::string_literals;
  // The s suffix keeps the NUL inside the expected text; as a plain C string it would end there
  // and lose the CR LF from line("").
  EXPECT_EQ(read(dir / kDefaultPrinterFile),
            "earlier run\r\nW1AW   880101\r\n\x1b\x0e" "DL1ABC\x14\xC4\x00\r\n"s);
}

TEST_F(PrinterTest, TheVariableNamesAFileOrACommand) {
  setenv(kPrinterVariable, (dir / "out.txt").c_str(), 1);
  {
    Printer p;
    ASSERT_TRUE(p.open());
    p.line("one");
  }  // closed on leaving
  EXPECT_EQ(read(dir / "out.txt"), "one\r\n");
  EXPECT_FALSE(fs::exists(dir / kDefaultPrinterFile));

  const std::string command = "|tr a-z A-Z > '" + (dir / "piped.txt").string() + "'";
  setenv(kPrinterVariable, command.c_str(), 1);
  Printer p;
  ASSERT_TRUE(p.open()) << p.failure();
  EXPECT_TRUE(p.line("k1abc"));
  EXPECT_TRUE(p.close()) << p.failure();  // waits for the command, so its file is complete
  EXPECT_EQ(read(dir / "piped.txt"), "K1ABC\r\n");
}

// Every way a printer fails comes back as a reason; none ends the program.
TEST_F(PrinterTest, FailuresAreReportedWithTheirReason) {
  fs::create_directories(dir / "adir");
  struct Case {
    std::string target;
    bool opens;
    std::string reason;
  };
  const Case cases[] = {
      {(dir / "adir").string(), false, "adir: Is a directory"},
      {(dir / "no/such/place").string(), false, "No such file or directory"},
      {"/dev/full", true, "/dev/full: No space left on device"},
      {"|false", true, "printer command ended with status 1"},
      {"|exit 3", true, "printer command ended with status 3"},
      {"|   ", false, "no printer command after '|'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Printer p;
    ASSERT_EQ(p.open(c.target), c.opens) << p.failure();
    if (c.opens) {
      // The command may still be starting: keep writing until the pipe breaks or it is done.
      for (int i = 0; i < 200 && p.line("QSO line"); ++i) usleep(1000);
      // With "|false" a write may already have met the broken pipe; close() replaces that reason
      // with the exit status, so the result does not hang on timing.
      EXPECT_FALSE(p.close());
    }
    EXPECT_TRUE(p.failed());
    EXPECT_NE(p.failure().find(c.reason), std::string::npos) << p.failure();
    EXPECT_FALSE(p.write("x"));  // a failed run stays failed
  }
}

TEST_F(PrinterTest, ACommandThatStopsReadingEarlyIsAFailureEvenWithStatusZero) {
  Printer p;
  ASSERT_TRUE(p.open("|head -c 1 >/dev/null"));
  // 64 blocks of 65536 bytes make 4 MiB, far more than a Linux pipe holds by default, so the
  // writes outlast head, which leaves after one byte.
  const std::string block(65536, 'x');
  bool wrote = true;
  for (int i = 0; i < 64 && wrote; ++i) wrote = p.write(block);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(p.close());
  // head exits with 0, so close() has no status to report and the reason from write() stands.
  EXPECT_EQ(p.failure(), "the printer command stopped taking output");
}

}  // namespace
}  // namespace platform
