// The utilities menu from the main menu: its lines, the keys that leave it, the station record
// change with the new frame title and the Morse sign-off.
#include <gtest/gtest.h>

#include "logger/station.h"
#include "logger/tarvin.h"
#include "logger/windodef.h"
#include "platform/tone.h"
#include "reports/reports_fixture.h"
#include "reports/vxutil.h"
#include "toolkit/screen_probe.h"

namespace reports::testing {
namespace {

using platform::Tone;

class UtilitiesTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    make_log({qso("JA1ZZ", "JA", "14", "CW", "880101", "1200")});
  }
  // The menu's text area starts at column 22, row 5.
  std::string menu_line(int y) { return trimmed(screen(22, 4 + y, 52)); }
  bool menu_shown() { return menu_line(8) == "  Make a selection:"; }
  bool main_menu_shown() { return trimmed(row(24)) == " Add new QSOs to the database"; }
};

TEST_F(UtilitiesTest, TheMenuLinesAndTheKeysThatLeaveIt) {
  EXPECT_EQ(session("U"), -1);
  EXPECT_NE(screen(20, 4, 56).find(" Tarvin Utilities "), std::string::npos);
  const char* lines[] = {"   L)abels for QSL Cards",       "   P)rint Log sheets",
                         "   C)hange User ID, Lat & Long", "   O)utstanding QSL listing",
                         "   T)otal Confirmed for DXCCs",  "   E)xit and leave Utilities",
                         "",                               "  Make a selection:"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(menu_line(i + 1), lines[i]) << i;
  EXPECT_EQ(toolkit::attr_at(25, 5), toolkit::attr(15, 5));  // the key text in the window's colours

  for (const char* k : {"\x1b", "E", "e", "X", "\r", "\xc8"}) {  // Esc, E, e, X, Enter, Up
    SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(k[0])));
    TearDown();
    SetUp();
    EXPECT_EQ(session(std::string("U") + k), -1);
    EXPECT_TRUE(main_menu_shown());
    EXPECT_EQ(screen(1, 1, 80).find("Tarvin Utilities"), std::string::npos);  // the form again
  }
}

TEST_F(UtilitiesTest, EachChoiceInEitherCaseRunsItsReportAndTheMenuComesBack) {
  struct Case {
    const char* key;
    const char* shown;  // what the choice brings up
    const char* done;   // keys that finish it
  };
  const Case cases[] = {
      {"l", "Do you want to send labels to printer,", "S "},  // screen only; the queue is kept
      {"L", "file, or screen only? (P/F/S)", "S "},
      {"o", " Send list of Unanswered QSLs to the screen", "E"},
      {"O", " Send list of Unanswered QSLs to the screen", "E"},
      {"p", "Enter beginning Date-DDMMMYY ie 25Dec88", "\r\rS "},
      {"T", "Line by Line summary? - Y/N", "nnn "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TearDown();
    SetUp();
    EXPECT_EQ(session(std::string("U") + c.key), -1);
    EXPECT_TRUE(on_screen(c.shown));
    TearDown();
    SetUp();
    EXPECT_EQ(staged({std::string("U") + c.key, c.done}), -1);
    EXPECT_TRUE(menu_shown());
  }
}

TEST_F(UtilitiesTest, ChangingTheStationRetitlesTheFrameAndSendsTheSignOffOnce) {
  std::vector<std::string> calls;  // what the packet link is told, for a cluster's login
  logger::port_opener.station_call = [&](std::string_view call) { calls.emplace_back(call); };
  EXPECT_EQ(session("UCw9xyz\t40.1\t-88.2\r"), -1);  // back at the menu, which waits
  EXPECT_TRUE(menu_shown());
  EXPECT_EQ(logger::USERID, "W9XYZ");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "W9XYZ");
  logger::port_opener = logger::PortOpener{};
  EXPECT_DOUBLE_EQ(logger::USERSLATITUDE, 40.1);
  EXPECT_DOUBLE_EQ(logger::USERSLONGITUDE, -88.2);
  EXPECT_EQ(VXHEAD, "W9XYZ Tarvin Log");
  EXPECT_EQ(logger::FRAMEWINDOW.WTITLE, "W9XYZ Tarvin Log");
  EXPECT_EQ(platform::played_tones(), morse_tune("TUDEW9XY"));  // the call's first four

  TearDown();
  SetUp();
  EXPECT_EQ(staged({"UCw9xyz\t40.1\t-88.2\r", "E"}), -1);  // the form is drawn again
  EXPECT_NE(screen(1, 1, 80).find(" W9XYZ Tarvin Log "), std::string::npos) << screen(1, 1, 80);
  EXPECT_EQ(platform::played_tones().size(), morse_tune("TUDEW9XY").size());
}

TEST_F(UtilitiesTest, EscInTheStationEditorStillSignsOffWithTheStoredCall) {
  EXPECT_EQ(staged({"UCzz\x1b", "E"}), -1);
  EXPECT_EQ(logger::USERID, "K1ABC");
  EXPECT_EQ(logger::FRAMEWINDOW.WTITLE, "K1ABC Tarvin Log");
  EXPECT_NE(screen(1, 1, 80).find(" K1ABC Tarvin Log "), std::string::npos);
  EXPECT_EQ(platform::played_tones(), morse_tune("TUDEK1AB"));
}

TEST(MorseTune, ElementsAndGapsAsTimed) {
  const Tone dot{700, 50}, dash{700, 150}, gap{0, 50}, letter{0, 100};
  // T is one dash, U dot dot dash; every element ends in 50 ms and every character in 100 more.
  EXPECT_EQ(morse_tune("TU"), (std::vector<Tone>{dash, gap, letter, dot, gap, dot, gap, dash, gap, letter}));
  EXPECT_EQ(morse_tune("/"), (std::vector<Tone>{dash, gap, dot, gap, dot, gap, dash, gap, dot, gap, letter}));
  EXPECT_EQ(morse_tune("e 5"), morse_tune("E5"));  // lower case as upper; a blank has no sign
  EXPECT_EQ(morse_tune("0").size(), 11u);
}

}  // namespace
}  // namespace reports::testing
