#include "toolkit/lister.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/console.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"
#include "toolkit/video.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

class ListerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    platform::set_clock({2026, 1, 1, 0, 0, 0});
    reset_video();
    reset_windowu();
    reset_menus();
    NEWWINDOW(main_window, "", 1, 1, 80, 25, 15, 0, 0, false);
    NEWWINDOW(list_window, "Lines ", 1, 1, 79, 24, 15, 0, 14, false);
    layout.main_window = &main_window;
    layout.list_window = &list_window;
    layout.pace_ms = 200;
    dir = fs::temp_directory_path() / ("tarvin-lister-" + std::to_string(getpid()));
    fs::create_directories(dir);
    unsetenv(platform::kPrinterVariable);
  }
  void TearDown() override {
    unsetenv(platform::kPrinterVariable);
    platform::use_real_clock();
    fs::remove_all(dir);
  }
  // A list of `count` lines "line 1" ...; every third entry is skipped. `at` runs before the
  // entry of that number is given (to press keys in the middle of the list).
  ListSource lines(int count, std::function<void(int)> at = {}) {
    return [this, count, at](int device, std::string& line) {
      ++asked;
      devices.push_back(device);
      if (at) at(asked);
      if (asked > count) return ListStep::kEnd;
      if (asked % 3 == 0) return ListStep::kSkip;
      line = "line " + std::to_string(asked);
      return ListStep::kLine;
    };
  }
  std::string row(int y) { return row_text(y, 3, 20); }  // inside the framed list window
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  WINDOWREC main_window, list_window;
  ListingLayout layout;
  int asked = 0;
  std::vector<int> devices;
  fs::path dir;
};

TEST_F(ListerTest, LinesRunByPacedToTheScreenSkippingWhatTheListLeavesOut) {
  const ListingRun run = run_listing(layout, SCREENDEV, lines(5));
  EXPECT_FALSE(run.stopped);
  EXPECT_TRUE(run.printer_failure.empty());
  EXPECT_EQ(row(2), "line 1            ");
  EXPECT_EQ(row(3), "line 2            ");
  EXPECT_EQ(row(4), "line 4            ");
  EXPECT_EQ(row(5), "line 5            ");
  EXPECT_EQ(row(6), std::string(18, ' '));
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(devices.front(), SCREENDEV);
  EXPECT_EQ(platform::local_now().second, 0);  // four lines of 200 ms: under a second
  // The running prompt on the bottom row.
  EXPECT_EQ(row_text(25, 1, 27), " SPACE - pause  Esc - Exit ");
  EXPECT_EQ(attr_at(1, 25), attr(0, 15));
  EXPECT_EQ(attr_at(16, 25), attr(15, 4));
  EXPECT_EQ(attr_at(28, 25), attr(15, 0));  // the rest of the row in the main window's colours
}

TEST_F(ListerTest, SpacePausesAndResumesEscStopsOtherKeysAreIgnored) {
  // One key is looked at before each entry: Left, "x" and Enter pass three entries by, then
  // Space pauses (nothing more is read) and Esc stops.
  ListingRun run = run_listing(layout, SCREENDEV, lines(20, [](int n) {
                                 if (n == 3) platform::push_keys("\xcb" "x\r" " \x1b");
                               }));
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(asked, 6);
  EXPECT_EQ(row_text(25, 1, 30), " SPACE - continue  Esc - Exit ");
  EXPECT_EQ(attr_at(19, 25), attr(15, 4));

  // Space twice: paused and running again to the end.
  platform::reset_console();
  asked = 0;
  run = run_listing(layout, SCREENDEV, lines(7, [](int n) {
                      if (n == 2) platform::push_keys("  ");
                    }));
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(asked, 8);
  EXPECT_EQ(row_text(25, 1, 27), " SPACE - pause  Esc - Exit ");
  EXPECT_EQ(row(6), "line 7            ");
}

TEST_F(ListerTest, MonochromePromptsAndTheClosingPrompt) {
  STYPE = MONO;
  run_listing(layout, SCREENDEV, lines(1));
  EXPECT_EQ(attr_at(16, 25), attr(15, 0));
  platform::push_keys("q");
  listing_exit(layout);
  EXPECT_EQ(platform::keys_left(), 0u);
  EXPECT_EQ(row_text(25), "Hit any key to continue" + std::string(56, ' ') + " ");
  EXPECT_EQ(attr_at(1, 25), attr(0, 15));
  EXPECT_EQ(attr_at(79, 25), attr(0, 15));
  EXPECT_NE(attr_at(80, 25), attr(0, 15));  // one short of the width
  layout.exit_mono_colors = {15, 0};
  platform::push_keys("q");
  listing_exit(layout);
  EXPECT_EQ(attr_at(1, 25), attr(15, 0));
  STYPE = COLOR;
  platform::push_keys("q");
  listing_exit(layout);
  EXPECT_EQ(attr_at(30, 25), attr(15, 4));
}

TEST_F(ListerTest, HeadingLinesWindowAndDel) {
  WINDOWREC sub;
  NEWWINDOW(sub, "", 3, 3, 78, 19, 15, 0, 0, false);
  layout.lines_window = &sub;
  layout.heading = "     Call        QSO";
  int dels = 0;
  layout.on_del = [&] {
    ++dels;
    platform::set_output_area(1, 1, 80, 25);  // a dialogue draws elsewhere
  };
  run_listing(layout, SCREENDEV, lines(4, [](int n) {
                if (n == 2) platform::push_keys("\xd3  ");
              }));
  EXPECT_EQ(dels, 1);
  EXPECT_EQ(row_text(2, 3, 22), "     Call        QSO");  // drawn again with each prompt
  // After the dialogue the lines start again at the top of their window: line 1 and line 2
  // were written over by line 4 (Del came before entry 3, the Spaces before 4 and 5).
  EXPECT_EQ(row_text(3, 3, 12), "line 4    ");
  EXPECT_EQ(row_text(4, 3, 12), "line 2    ");
  EXPECT_EQ(row_text(25, 1, 15), " SPACE - pause ");
}

TEST_F(ListerTest, ALineAsWideAsTheWindowTakesOneRow) {
  const std::string full(75, '=');  // the framed window's text area is 75 wide
  int n = 0;
  run_listing(layout, SCREENDEV, [&](int, std::string& line) {
    if (++n > 2) return ListStep::kEnd;
    line = full;
    return ListStep::kLine;
  });
  EXPECT_EQ(row_text(2, 3, 77), full);
  EXPECT_EQ(row_text(3, 3, 77), full);
  EXPECT_EQ(row_text(4, 3, 77), std::string(75, ' '));
}

TEST_F(ListerTest, ThePrinterGetsEachLineWithCrLfAndTheScreenShowsIt) {
  const fs::path out = dir / "printer.txt";
  setenv(platform::kPrinterVariable, out.c_str(), 1);
  const ListingRun run = run_listing(layout, PRINTERDEV, lines(4));
  EXPECT_TRUE(run.printer_failure.empty()) << run.printer_failure;
  EXPECT_EQ(read(out), "line 1\r\nline 2\r\nline 4\r\n");
  EXPECT_EQ(devices.front(), PRINTERDEV);
  EXPECT_EQ(row(4), "line 4            ");
}

TEST_F(ListerTest, APrinterThatFailsEndsTheRunWithItsReason) {
  platform::move_cursor(10, 10);
  platform::write("the form");
  setenv(platform::kPrinterVariable, dir.c_str(), 1);  // a directory
  ListingRun run = run_listing(layout, PRINTERDEV, lines(4));
  EXPECT_NE(run.printer_failure.find("Is a directory"), std::string::npos) << run.printer_failure;
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(row_text(10, 10, 17), "the form");  // nothing was drawn

  setenv(platform::kPrinterVariable, "|false", 1);
  run = run_listing(layout, PRINTERDEV, lines(1000, [](int) { usleep(200); }));
  EXPECT_FALSE(run.printer_failure.empty());
  EXPECT_LT(asked, 1000);  // given up at the first line the command did not take
}

TEST(ReportFields, PaddedAndRightAlignedFieldsAreNeverCut) {
  std::string line;
  pad_field(line, "W1AW", 6);
  pad_field(line, "123456", 6);   // as long as its width: one blank
  pad_field(line, "1234567", 6);  // longer: not cut, one blank
  pad_field(line, "", 2);
  right_field(line, "42", 5);
  right_field(line, "123456", 5);
  EXPECT_EQ(line, "W1AW  123456 1234567 " "  " "   42" "123456");
}

TEST_F(ListerTest, DeviceAndOrderMenusStartOnTheFirstItemAndExitIsFalse) {
  const MENUPROMPTS menu = {3, {{10, "Screen", "s"}, {30, "Printer", "p"}, {50, "Exit", "e"}}};
  int item = 3;
  platform::push_keys("\r");
  EXPECT_TRUE(select_item(main_window, menu, item, read_key_code));
  EXPECT_EQ(item, 1);
  platform::push_keys("P");
  EXPECT_TRUE(select_item(main_window, menu, item, read_key_code));
  EXPECT_EQ(item, 2);
  platform::push_keys("E");
  EXPECT_FALSE(select_item(main_window, menu, item, read_key_code));
}

}  // namespace
}  // namespace toolkit
