/*
 * Exercises upper-casing, the bell, the program abort and blank trimming. The fixture puts the
 * console and the exit chain back to a known state before each of its tests; trimming draws
 * nothing and so stands outside it. ABORT ends the process, so it runs in a death-test child, and
 * what its exit hook saw reaches the parent only through a file or stderr.
 */
#include "toolkit/misctool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/str.h"

namespace toolkit {
namespace {

class MiscToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    platform::reset_exit_chain();
  }
};

TEST_F(MiscToolTest, UpcaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UPCASESTR("dl1abc/p"), "DL1ABC/P");
  // The characters {, ` and @ sit directly beside the letter ranges, so a range check that is off
  // by one would change them. The two bytes above 127 must also pass through.
  EXPECT_EQ(UPCASESTR("aZz{`@ \x84\xE1"), "AZZ{`@ \x84\xE1");
  EXPECT_EQ(UPCASESTR(""), "");
}

TEST_F(MiscToolTest, BeepRingsOncePerCall) {
  const int before = platform::bell_count();
  BEEP();
  BEEP();
  EXPECT_EQ(platform::bell_count(), before + 2);
}

TEST_F(MiscToolTest, AbortRunsTheExitChainAndExitsWithZero) {
  const std::string marker = ::testing::TempDir() + "abort_hook_ran";
  // A file left by an earlier run would let the test pass without the hook having run.
  std::remove(marker.c_str());
  EXPECT_EXIT(
      {
        platform::add_exit_hook([&] { std::ofstream(marker) << "closed"; });
        platform::set_output_area(10, 10, 20, 12);
        ABORT("Program terminated by user");
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(marker);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "closed");
  std::remove(marker.c_str());
}

TEST_F(MiscToolTest, AbortMessageOnTheBottomLineInLightGrey) {
  // The message is checked in the child before it exits: a hook reads the bottom line back.
  EXPECT_EXIT(
      {
        platform::set_output_area(10, 10, 20, 12);
        platform::set_text_attribute(0x1E);
        platform::add_exit_hook([] {
          // Row 25 starts after 24 rows of 160 bytes, at byte 3840. Characters are at even offsets
          // and attributes at odd ones, so row[1] and row[159] belong to the first and last cells.
          const uint8_t* row = platform::display_memory() + 24 * 160;
          std::string text;
          for (int x = 0; x < 80; ++x) text += static_cast<char>(row[x * 2]);
          const bool ok = text == "Bye" + std::string(77, ' ') && row[1] == 0x07 &&
                          row[159] == 0x07;
          std::fputs(ok ? "bottom line ok" : ("bottom line wrong: " + text).c_str(), stderr);
        });
        ABORT("Bye");
      },
      ::testing::ExitedWithCode(0), "bottom line ok");
}

TEST(TrimBlanks, DropsBlanksAtBothEndsOnly) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"  ea8qrz ", "ea8qrz"}, {"W1AW", "W1AW"}, {" A B ", "A B"}, {"   ", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(trim_blanks(c.in), c.out) << '"' << c.in << '"';
  Str<12> call;
  call = trim_blanks("    ");  // an empty result assigns cleanly
  EXPECT_TRUE(call.empty());
}

}  // namespace
}  // namespace toolkit
