// The log listing run from the main menu on the headless console: the menus, the four orders,
// the screen and printer lines, pause and Esc, and a printer that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "reports/reports_fixture.h"
#include "toolkit/screen_probe.h"

namespace reports::testing {
namespace {

using toolkit::attr;
using toolkit::attr_at;

// Records 1 to 6; record 4 is deleted. Call order DL1AA, JA1ZZ, K1ZZ, KH6XX, VE3ABC/MM123;
// prefix order puts KH6 before K ("H" sorts before the key's "\"); in time the 2005 QSO is last.
const std::vector<QSOREC> kLog = {
    qso("JA1ZZ", "JA", "14", "CW", "880101", "1200"),
    qso("K1ZZ", "K", "7", "SSB", "880102", "0900", " 59", " 57"),
    qso("VE3ABC/MM123", "VE3", "1.8", "CW", "881225", "2359", "599", "599", "Y", "N"),
    qso("DL1AA", "DL", "21", "CW", "880102", "1500"),
    qso("KH6XX", "KH6", "10", "CW", "880103", "0800", "579", "559", "N", "Y"),
    qso("DL1AA", "DL", "14", "CW", "050606", "1010", "599", "599"),
};
const std::vector<Note> kNotes = {{"JA1ZZ", "1200", "Op Taro, 100 W"}, {"KH6XX", "0800", "QSL via bureau"}};

class ListingTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    make_log(kLog, {4}, kNotes);
  }
  // The listing window's text area starts at column 3 of row 2.
  std::string listed(int line) { return trimmed(screen(3, 1 + line, 75)); }
};

TEST_F(ListingTest, ExitInTheDeviceMenuReturnsExitInTheOrderMenuAsksTheDeviceAgain) {
  EXPECT_EQ(session("LE"), -1);
  EXPECT_EQ(trimmed(row(24)), " Add new QSOs to the database");  // the main menu again
  EXPECT_EQ(session("LSE"), -1);
  EXPECT_EQ(trimmed(row(24)), " Send list of QSOs to the screen");
  EXPECT_EQ(screen(10, 23, 8), " Screen ");
  EXPECT_EQ(attr_at(10, 23), attr(15, 2));  // item 1 highlighted again
  EXPECT_EQ(session("LSD"), -1);  // hot keys choose at once; the run waits at the closing prompt
  EXPECT_EQ(listed(1), "JA1ZZ        880101 1200 14 CW 599 579 N N Op Taro, 100 W");
}

TEST_F(ListingTest, ScreenLinesInCallOrderWithNotesAndTheClosingPrompt) {
  EXPECT_EQ(session("LSC"), -1);  // the keys run out at "Hit any key to continue"
  EXPECT_NE(screen(1, 1, 79).find(" LOG listing "), std::string::npos);
  EXPECT_EQ(listed(1), "DL1AA        050606 1010 14 CW 599 599 N N");
  EXPECT_EQ(listed(2), "JA1ZZ        880101 1200 14 CW 599 579 N N Op Taro, 100 W");
  EXPECT_EQ(listed(3), "K1ZZ         880102 0900 7  SSB  59  57 N N");
  EXPECT_EQ(listed(4), "KH6XX        880103 0800 10 CW 579 559 N Y QSL via bureau");
  // Twelve characters of call and one blank; the band of three shifts the rest one column.
  EXPECT_EQ(listed(5), "VE3ABC/MM123 881225 2359 1.8 CW 599 599 Y N");
  EXPECT_EQ(listed(6), "");
  EXPECT_EQ(trimmed(row(25)), "Hit any key to continue");
  EXPECT_EQ(attr_at(1, 25), attr(15, 4));
}

TEST_F(ListingTest, EachOrderListsEveryLiveQsoOnceAndUnsortedSkipsTheDeleted) {
  struct Case {
    const char* key;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"C", {"DL1AA", "JA1ZZ", "K1ZZ", "KH6XX", "VE3ABC/MM123"}},
      {"P", {"DL1AA", "JA1ZZ", "KH6XX", "K1ZZ", "VE3ABC/MM123"}},
      {"D", {"JA1ZZ", "K1ZZ", "KH6XX", "VE3ABC/MM123", "DL1AA"}},  // 1988, then 2005
      {"U", {"JA1ZZ", "K1ZZ", "VE3ABC/MM123", "KH6XX", "DL1AA"}},  // records 1 2 3 5 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TearDown();
    SetUp();
    EXPECT_EQ(session(std::string("LS") + c.key), -1);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(listed(static_cast<int>(i + 1)).substr(0, 13), (c.calls[i] + "             ").substr(0, 13));
    }
    EXPECT_EQ(listed(static_cast<int>(c.calls.size() + 1)), "");
  }
}

TEST_F(ListingTest, SpacePausesBeforeTheFirstLineAndExtendedKeysAreIgnored) {
  EXPECT_EQ(session("LSC "), -1);  // paused at once; the keys run out while it waits
  EXPECT_EQ(trimmed(row(25)), " SPACE - continue  Esc - Exit");
  EXPECT_EQ(listed(1), "");
  EXPECT_EQ(session("LSC  \xcb\xd3"), -1);  // resumed; Left and Del change nothing
  EXPECT_EQ(listed(5).substr(0, 12), "VE3ABC/MM123");
  EXPECT_EQ(trimmed(row(25)), "Hit any key to continue");
}

TEST_F(ListingTest, ThePrinterGetsEveryOrderAsWrittenByHand) {
  // The printer is appended to: four runs, then Quit, and the file holds all four listings.
  EXPECT_EQ(staged({"LPC", "LPP", "LPD", "LPU", "Q"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("listing_all_orders.prn"));
  expect_check_passes();
}

TEST_F(ListingTest, EscStopsAPrinterListingWithoutTheClosingPrompt) {
  EXPECT_EQ(session("LPC\x1b"), -1);
  EXPECT_EQ(trimmed(row(24)), " Add new QSOs to the database");  // straight back to the menu
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), "");
}

TEST_F(ListingTest, APrinterThatFailsIsReportedAndTheMenuComesBack) {
  for (const std::string& target : {std::string("lpt"), std::string("|false")}) {
    SCOPED_TRACE(target);
    TearDown();
    SetUp();
    std::filesystem::create_directories(dir / "lpt");
    setenv(platform::kPrinterVariable, target.c_str(), 1);
    EXPECT_EQ(session("LPC"), -1);  // the keys run out at the error line
    const std::string error = trimmed(row(25));
    EXPECT_EQ(error.rfind(" Error: Printer failed: ", 0), 0u) << error;
    EXPECT_NE(error.find(target[0] == '|' ? "status 1" : "Is a directory"), std::string::npos) << error;
    TearDown();
    SetUp();
    std::filesystem::create_directories(dir / "lpt");
    setenv(platform::kPrinterVariable, target.c_str(), 1);
    EXPECT_EQ(staged({"LPC", " Q"}), 0);  // a key clears it; the menu is back and Quit works
    expect_check_passes();
    reopen_log();
    EXPECT_EQ(logdb::USEDRECS(logdb::DATF), 5);
    logdb::CLEANUPDATABASE();
  }
}

}  // namespace
}  // namespace reports::testing
