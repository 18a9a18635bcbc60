// The fatal path of the record-file layer as an interactive program shows it: the report file,
// the error window, one key, the hook once, exit code 0.
#include "appkit/screen_reports.h"

#include <gtest/gtest.h>

#include <functional>

#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::file_bytes;
using testing::write_bytes;

// EXPECT_EXIT runs its statement in a child process, so these tests learn what happened there from
// the exit code and from the files the child leaves in the working directory.
class FatalTest : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    appkit::install_screen_reports();
  }
};

// ---- the fatal path ------------------------------------------------------------------------

// The hook leaves a mark in a file, so that the parent can count its calls.
void install_counting_hook() {
  TAERRORPROC = [] {
    // Appending makes a second call visible: two runs would leave "HH". The letter H also shows
    // that INHANDLER was set while the hook ran.
    std::FILE* f = std::fopen("HOOK.RUN", "a");
    std::fputc(INHANDLER ? 'H' : '?', f);
    std::fclose(f);
  };
}

// Splits at each newline, so the report's blank lines count as entries; text after the last
// newline would be dropped.
std::vector<std::string> report_file_lines() {
  std::vector<std::string> lines;
  std::string all = testing::text_file("TACCESS.ERR");
  std::size_t start = 0;
  for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

TEST_F(FatalTest, OtherRecordLengthEndsWith1003AndTheReport) {
  DATAFILE f;
  MAKEFILE(f, "T.DAT", 30);
  CLOSEFILE(f);
  // Queued before the child starts, so that the error window there finds its key.
  platform::push_key(13);
  install_counting_hook();
  // The file was made with records of 30 bytes and is opened here with 20.
  EXPECT_EXIT(OPENFILE(f, "T.DAT", 20), ::testing::ExitedWithCode(0), "");
  const auto lines = report_file_lines();
  ASSERT_EQ(lines.size(), 8u);
  const std::string stamp = "Turbo Access Fatal Error generated at  ";
  ASSERT_EQ(lines[0].rfind(stamp, 0), 0u) << lines[0];
  int h = -1, mi = -1, se = -1, mo = -1, d = -1, y = -1, end = 0;
  // %n stores the number of characters read without adding to the result, so 6 means that all six
  // numbers matched. The length check after it then proves that nothing follows the year.
  ASSERT_EQ(std::sscanf(lines[0].c_str() + stamp.size(), "%d:%d:%d %d/%d/%d%n", &h, &mi, &se, &mo, &d, &y, &end), 6)
      << lines[0];
  EXPECT_EQ(stamp.size() + static_cast<std::size_t>(end), lines[0].size());
  EXPECT_TRUE(h >= 0 && h < 24 && mi >= 0 && mi < 60 && mo >= 1 && mo <= 12 && d >= 1 && y >= 1000 && y <= 9999)
      << lines[0];
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Error 1003: Data File created with different record size");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "File: T.DAT");
  EXPECT_EQ(lines[5], "Record: 0");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "Error occured in procedure/function OpenFile");
  EXPECT_EQ(testing::text_file("HOOK.RUN"), "H") << "the hook ran once, inside the handler";
}

TEST_F(FatalTest, OtherKeyLengthEndsWith1004) {
  INDEXFILE x;
  MAKEINDEX(x, "T.IXC", 19, DUPLICATES);
  CLOSEINDEX(x);
  platform::push_key(13);
  // The index was made with key length 19 and is opened with 5.
  EXPECT_EXIT(OPENINDEX(x, "T.IXC", 5, DUPLICATES), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(report_file_lines().at(2), "Error 1004: Index File created with different key or page size");
}

TEST_F(FatalTest, InnerOperationIsNamedWithTheOneTheProgramCalled) {
  INDEXFILE x;
  testing::open_index_cut_in_its_page(x, "T.IXC");
  TAKEYSTR k = "A";
  platform::push_key(13);
  install_counting_hook();
  int32_t r = 0;
  EXPECT_EXIT(FINDKEY(x, r, k), ::testing::ExitedWithCode(0), "");
  const auto lines = report_file_lines();
  // One line more than in the report of a directly called operation: the ninth names the outer
  // call, FindKey, within which GetRec failed.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "Error 100: Disk read error");
  EXPECT_EQ(lines[4], "File: T.IXC");
  EXPECT_EQ(lines[5], "Record: 1");
  EXPECT_EQ(lines[7], "Error occured in procedure/function GetRec");
  EXPECT_EQ(lines[8], "As a result from a call to FindKey");
  EXPECT_EQ(testing::text_file("HOOK.RUN"), "H");
}

TEST_F(FatalTest, ErrorWindowShowsCodeAndHint) {
  DATAFILE f;
  platform::push_key(13);
  // The child checks the screen inside its hook, before the program ends.
  TAERRORPROC = [] {
    const uint8_t* mem = platform::display_memory();
    auto row = [&](int y) {
      std::string s;
      // A screen cell takes two bytes, the character and then its attribute, so a row is 160
      // bytes. Screen row 20 is row 2 inside the window, whose frame starts at row 18.
      for (int x = 1; x <= 80; ++x) s += static_cast<char>(mem[(y - 1) * 160 + (x - 1) * 2]);
      return s;
    };
    const bool title = row(18).find("Turbo Access Error") != std::string::npos;
    const bool code = row(20).find("103: File not open") != std::string::npos;
    const bool hint = row(22).find("See TACCESS.ERR for more information") != std::string::npos;
    // The cells checked are the window's corners as show_fatal_error places them, column 5 of row
    // 18 (offset 2728) and column 75 of row 23 (offset 3668).
    const bool frame = mem[(18 - 1) * 160 + (5 - 1) * 2] == 0xC9 && mem[(23 - 1) * 160 + (75 - 1) * 2] == 0xBC;
    const bool white = mem[(18 - 1) * 160 + (5 - 1) * 2 + 1] == 0x0F;
    // Leaving from inside the hook replaces the handler's own exit; 7 tells a wrong screen apart
    // from the expected 0.
    std::exit(title && code && hint && frame && white ? 0 : 7);
  };
  uint8_t buf[20];
  // f was never opened, which is what raises error 103.
  EXPECT_EXIT(GETREC(f, 1, buf), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(report_file_lines().at(2), "Error 103: File not open");
}

TEST_F(FatalTest, DamagedPagesNeverCrash) {
  struct Case {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The header record fills bytes 0 to 928, so page 1 starts at offset 929 with its item count,
  // and its first child link follows at 930. The root reference that the second case changes lies
  // in the header, at byte 8.
  const int kPageLength = 929;
  const std::vector<Case> cases = {
      {"item count 200", [&](std::vector<uint8_t>& b) { b[static_cast<std::size_t>(kPageLength)] = 200; }},
      {"root past the end", [&](std::vector<uint8_t>& b) { b[8] = 9; }},
      {"child link to itself",
       [&](std::vector<uint8_t>& b) {
         b[static_cast<std::size_t>(kPageLength) + 1] = 1;  // BCKWPAGEREF of page 1 := page 1
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    INITTACCESS();
    INDEXFILE x;
    testing::make_one_key_index("T.IXC");
    TAKEYSTR k = "A";
    auto bytes = file_bytes("T.IXC");
    c.damage(bytes);
    testing::write_bytes("T.IXC", bytes);
    OPENINDEX(x, "T.IXC", 5, DUPLICATES);
    // Opening must still succeed, since the damage is to be found only when a page is used.
    ASSERT_TRUE(OK);
    platform::push_key(13);
    int32_t r = 0;
    // Which of the three calls meets the damage is left open. If all of them return, the child
    // exits with 9 and the case fails.
    EXPECT_EXIT(
        {
          NEXTKEY(x, r, k);
          FINDKEY(x, r, k);
          ADDKEY(x, 2, k);
          std::exit(9);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(report_file_lines().at(2), "Error 100: Disk read error");
    // The child's exit leaves the parent's file open, so it is closed here before the next case
    // makes T.IXC again.
    CLOSEFILE(x.DATAF);
  }
}

// The first GETREC fails and starts the hook, whose own GETREC fails too. Exit code 0 instead of 5
// proves that the second error ended the program without returning to the hook.
TEST_F(FatalTest, ErrorInsideTheHookEndsAtOnce) {
  platform::push_key(13);
  TAERRORPROC = [] {
    DATAFILE none;
    uint8_t buf[20];
    GETREC(none, 1, buf);  // a second fatal error inside the hook
    std::exit(5);
  };
  DATAFILE f;
  uint8_t buf[20];
  EXPECT_EXIT(GETREC(f, 1, buf), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace logdb
